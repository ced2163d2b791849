// Row services shared by the GUB-row structure passes (the focus-row check
// of the GUB pass, the GUB tightening stage and the GLB tightening stage):
// reading a binary +-1 row as a set of literals, checking that it really
// has the GUB or GLB form before any reasoning rests on it, extending a
// GUB row by literals in both matrix copies, and room for rewritten rows
// and columns with their capacity checked first.
//
// Literal codes: j for x_j, ~j (negative) for 1 - x_j.
#pragma once

#include <cmath>

#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/mip_red_util.h"

namespace kgub {

constexpr double kFormRhsTol = 1e-9;  // normalised right-hand sides are integers within this

// Orientation of a GUB row (class 15: -1) or a GLB row (class 22: -1).
inline int gub_sigma(const lpdata *lp, int r) { return lp->rowclass[r] == RCLS_SETPACK_R ? -1 : 1; }
inline int glb_sigma(const lpdata *lp, int r) { return lp->rowclass[r] == RCLS_COVER_R ? -1 : 1; }

// Whether entry (q) of the row-wise copy is live: nonzero on a column
// that is not removed. Inline: the passes test every entry they read.
inline bool live_entry(const predata *pd, int q) {
  const lmat *ar = pd->lp->arow;
  return ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0;
}

// Whether row r, read with orientation sg, states exactly "at most one
// literal is 1" (GUB form, want = +1) or "at least one literal is 1" (GLB
// form, want = -1): row live, the sense agrees with the orientation,
// every live entry a binary on [0, 1] with coefficient +-1 and the
// normalised right-hand side 1. The passes reason only on such rows.
bool gub_form(const predata *pd, int r, int sg);
bool glb_form(const predata *pd, int r, int sg);

// The row-level part of gub_form: row live and linear, sense agreeing.
bool gub_form_row(const predata *pd, int r, int sg);

// Row r read as literals (sg orients it): each(q) is called on every live
// entry q, in stored order, once it is found a unit binary, and answers
// false to end the reading. The normalised right-hand side (sg * rhs plus
// one for each complemented literal), or NaN when an entry is not a unit
// binary or the reading was ended.
template <class F>
double literal_rhs_each(const predata *pd, int r, int sg, F &&each) {
  const lmat *ar = pd->lp->arow;
  double b = sg * pd->rhs[r];
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (!mipred::is_int(pd, j) || pd->lb[j] != 0.0 || pd->ub[j] != 1.0 || std::fabs(a) != 1.0)
      return NAN;
    if (sg * a < 0) b += 1.0;
    if (!each(q)) return NAN;
  }
  return b;
}

// gub_form(pd, r, sg) read together with a pass of the caller's over the
// row: each(q) is called on every live entry q that passed the form's
// test, in stored order, and answers false to end the reading (the form
// then does not hold). gub_form is this with nothing else to do.
template <class F>
bool gub_form_each(const predata *pd, int r, int sg, F &&each) {
  if (!gub_form_row(pd, r, sg)) return false;
  return std::fabs(literal_rhs_each(pd, r, sg, each) - 1.0) <= kFormRhsTol;
}

// Sign of column j's literal in row r with orientation sg (a the entry).
inline int lit_sign(int sg, double a) { return sg * a > 0 ? 1 : -1; }

// Row r takes the k literals of lits (unsorted is fine; sorted on return),
// none already a live member, as a GUB row of class 3 or 15: both copies
// written, counts kept, the right-hand side lowered by the orientation
// for each complemented literal, row flag 2 set. Room in both copies is
// checked first: 0 with nothing changed when either is short. With marks,
// every live member of r gets mark ~position afterwards. 1 done.
int improve_gub_list(predata *pd, int r, int *marks, int *lits, int k, presize *ps);

// Row r of the row-wise copy gets at least u slots, taken from the first
// removed row with enough slots or from the spare capacity; slots from u
// on are cleared. 1 done, 0 (nothing moved) when neither can give them.
int make_room_rows2(lpdata *lp, int r, int u);

// Column c of the column-wise copy gets one more slot at its end, the
// later columns moving up. 1 done, 0 (nothing moved) without spare room.
int make_room_col3(lpdata *lp, int c);

// Writes value v for row r into column j's copy: over an existing
// nonzero entry of r, else into a slot of a removed row or a zero slot
// (column state and nonzero count + 1), else into a new slot. 0 when no
// slot could be found (nothing written).
int col_put(predata *pd, presize *ps, int j, int r, double v);

// Zeroes column j's literal of sign s (s > 0: x_j), appending j to the
// list when one is given. A column already fixed, or removed at its value,
// meets the deduction or proves the rows infeasible. With propagate the
// kernel removes j with its propagation (the binaries the fixing implies
// through the conflict graph and the consumed GUB rows go too); without,
// a chain of fixings cannot overwrite a value the caller's reasoning rests
// on. With through_graph the GUB and class-6 rows in which j's other
// literal is now 1 are first read as cardinality rows, and the kernel
// removes j with its propagation. 1 fixed, 0 already zero, 3 a push
// failed, -1 infeasible (also when the propagation met a conflict).
int zero_literal(predata *pd, poststack *st, presize *ps, int j, int s, int *list, int *nlist,
                 bool through_graph = false, bool propagate = false);

// Spare slots at the end of a matrix copy.
int spare_slots(const lmat *a);

}  // namespace kgub
