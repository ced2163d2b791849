// Row operations shared by the two halves of the focus-row check: the
// pairwise checks with the cover (gub_focus.cpp) and the search over the
// rows that hold all of the focus row R but one member (gub_nonhit.cpp).
// They read rows against R's members as gub_focus_load marked them
// (mark -(k+1) for the member at list position k) and change the model
// only through the fixing, deletion and extension services.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "mip/presolve/gub/gub_focus.h"
#include "mip/presolve/gub/gub_rows.h"

namespace kgub::fop {

// A status meaning "no decision here, go on with the next row".
constexpr int kGoOn = -2;

// One candidate row read against R's members.
struct row_view {
  int nsame = 0, nopp = 0, nout = 0;
  int opp[3] = {-1, -1, -1};  // the first opposite members (columns)
};

// A live GUB row of the exact GUB form (binary +-1 entries, rhs 1).
bool usable(const focus_call &c, int i);

// usable(c, i), with row i read against R's members in the same pass
// (v holds the counts when it is).
bool read_usable(const focus_call &c, int i, row_view &v);

inline bool is_eq(const focus_call &c, int i) { return c.pd->lp->rowtype[i] == LPD_ROW_EQ; }

// The literal sign of column j in a list of (column, literal sign) sorted
// by column, 0 when absent.
inline int sign_in(const std::vector<std::pair<int, int>> &l, int j) {
  auto it = std::lower_bound(l.begin(), l.end(), std::make_pair(j, -2));
  return it != l.end() && it->first == j ? it->second : 0;
}

// The literal code of column j with sign s: j, or ~j for the complement.
inline int lit_code(int j, int s) { return s > 0 ? j : ~j; }

// A status that ends the check: a failed push or infeasibility.
inline bool fails(int z) { return z == KG_NOMEM || z < 0; }

// How a fixing is made. The row-level fixings (a row's literals zeroed
// by its relation to R: outside it, inside it, sharing its literals)
// take the kernel's propagation; the single fixings that the checks
// deduce one column at a time do not.
constexpr int kPlain = 0, kPropagate = 1;

// Zeroes column j's literal of sign s (1 fixed, 0 already zero, 3, -1),
// with the kernel's propagation when prop is kPropagate.
int zero_lit(focus_call &c, int j, int s, int prop);

// Row i's live entries that pred accepts, as (column, literal sign in i).
template <class Pred>
void row_targets(const focus_call &c, int i, Pred pred, std::vector<std::pair<int, int>> &t) {
  const lmat *ar = c.pd->lp->arow;
  const int sg = gub_sigma(c.pd->lp, i);
  t.clear();
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (live_entry(c.pd, q) && pred(ar->indices[q]))
      t.emplace_back(ar->indices[q], lit_sign(sg, ar->values[q]));
}

// Zeroes the listed literals in turn: 1 when one was fixed (restricted
// mode: newly proposed), 0, or a failing status at once.
inline int zero_targets(focus_call &c, const std::vector<std::pair<int, int>> &t, int prop) {
  int done = 0;
  for (auto [j, s] : t) {
    const int z = zero_lit(c, j, s, prop);
    if (fails(z)) return z;
    done |= z;
  }
  return done;
}

// Zeroes, in row i, the literal of every live column that pred accepts
// (0, or a failing status). The targets are listed first, so that each is
// checked even when an earlier fixing removed its column.
template <class Pred>
int zero_in_row(focus_call &c, int i, Pred pred, int prop) {
  row_targets(c, i, pred, c.w->targets);
  const int z = zero_targets(c, c.w->targets, prop);
  return fails(z) ? z : 0;
}

// The fixings of a partner row P against R's members, each zeroing the
// literals of one row with the kernel's propagation (the columns listed as
// zero_literal lists them; restricted mode only proposes). A column
// already fixed is checked at its value. 3 a push failed, -1 infeasible;
// otherwise, in restricted mode, 1 when a proposal was newly listed.
//  - fixe_grow_pos_irow: R's members that P holds with their literal in
//    R, zeroed in P; 1 when P holds an open member of R (either literal).
//  - fixe_irow_not_grow: R's members that P does not hold, zeroed in R;
//    1 when a column was fixed.
//  - fixe_grow_not_irow: P's columns that are not members of R (a column
//    marked as a member for the call is left alone), zeroed in P; 1 when
//    a column was fixed.
int fixe_grow_pos_irow(focus_call &c, int R, int P);
int fixe_irow_not_grow(focus_call &c, int R, int P);
int fixe_grow_not_irow(focus_call &c, int R, int P);

// Deletes row i, retiring its set. A kernel status outside 0 .. 2, or 0.
int drop_row(focus_call &c, int i);

// Marks (with a fresh stamp) the members of R that row i holds.
int stamp_members_of(focus_call &c, int i);

// Adds the conflict edge between the literals (u, su) and (v, sv).
void add_edge(focus_call &c, int u, int su, int v, int sv);

// R's members that are still live and unfixed.
int live_members(const focus_call &c);

// The literal code of member j of R as its literal in R (or the complement).
int member_code(const focus_call &c, int j, bool complement);

// A row i holding, besides columns it keeps, one column G (literal sign
// sg) whose literal conflicts with the complement of flip's literal.
struct outside_one {
  int G = -1, sg = 0;        // the column kept and its literal sign in the row
  int stamp = 0;             // stamp of the row's members of R
  std::vector<int> lits;     // R's literals outside the row that conflict with gamma
  int flip = -1, flip_s = 0; // the column whose complement conflicts with gamma, its sign
};

// Row i becomes G's literal plus the literal (flip, flip_s): every other
// entry leaves it. Both copies need a spare slot first; false (nothing
// done) otherwise.
bool replace_by_edge(focus_call &c, int i, const outside_one &o);

// An extension candidate of the near-miss search: P's columns outside R
// whose literals in P conflict with lit(z) through the recorded rows
// (each holds lit(z) and some of them); with P's shared part they all
// conflict with every member of R.
struct near_record {
  int p = -1;
  int z = -1, sz = 0;     // the member of R that P left out, its literal sign in R
  bool covered = false;   // every column of P outside R is listed
  std::vector<int> lits;  // the listed literals as in P: j or ~j
  std::vector<int> rows;  // the rows that listed them
};

// Applies the candidates best first (covered ones, then fewer literals):
// R takes the first one's literals; each later one extends R, P or a
// recorded row where the rows then in place allow it. result is the
// search's status so far; the new status is returned (2 once R took
// literals, 1 for other changes, 3 or -1 at once).
int apply_near_records(focus_call &c, int r, std::vector<near_record> &recs, int result);

// The search over the near-miss rows of R listed in the work arrays
// (rows holding all of R but one member, with R's literals). 0 nothing,
// 1 changed, 2 R is gone or was rewritten, 3 a push failed, -1
// infeasible.
int check_nonenhit(focus_call &c, int r, std::vector<int> &near);

}  // namespace kgub::fop
