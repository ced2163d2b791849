// The GUB tightening stage of the MIP presolve ("sg2") and the GLB
// tightening stage ("sg3"): groups of GUB rows replaced by fewer, stronger
// rows (star rows over a shared binary, merged clique rows), GLB rows
// deleted, cut down or merged into stronger knapsack rows. The loop state
// that decides when they run lives here too.
#pragma once

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

constexpr int KG_OPT_STAR = 256;  // presolve option bit: star aggregation of two-member GUB rows

// The work arrays of one merge call (all zero between calls).
struct tight_marks {
  int *mult = nullptr;     // [n] member multiplicity, signed by the member's literal
  int *rowmark = nullptr;  // [m] 2 focus (merging: found usable; 3 with its counts kept), 1 listed,
                           // -1 dropped, 0 not listed
  int *fpos = nullptr;     // [n] stored position in the focus row + 1
  int *members = nullptr;  // [n] member list
  int *rows = nullptr;     // [m] row list (focus first, selected rows at the front)
  int *room = nullptr;     // [2] slots rewritten rows lacked: total, largest (or null)
};

// Star aggregation from the two-member GUB row f: the GUB rows of f's
// columns (of f's row type) are taken one at a time, the one with the
// fewest new columns first, as long as each shares exactly one column with
// the group, with its literal, and from the second row on always the same
// one (the hub). Five or more two-member rows h + x_i <= 1 (or = 1) become
// the single row k h + sum x_i <= k over f (class 9), the others deleted.
// 0 nothing, 1 rows replaced, 2 the star row kept spare slots.
int kgub_tight2(predata *pd, int f, presize *ps, const tight_marks &w);

// Merging around GUB row f: rows that hold one literal of f and the
// complement of another zero the first; dominated GUB rows go (with
// fixings where the smaller row is an equality); a group of GUB rows in
// which every member lies in the same number t of rows, with fewer than
// 2t rows, is a clique and becomes one GUB row over the union; with s
// rows and k = s / t >= 2 (t k < s, not restricted) a two-member row goes
// into another and its slot takes sum <= k. An all-equality group whose
// t does not divide s has no point: -1. 0 nothing, 1 changed,
// 2 a rewritten row kept spare slots, 3 a push failed, -1 infeasible.
// D is the fewest GUB rows that hold a member of f.
int kgub_tight(predata *pd, int f, int D, poststack *st, presize *ps, const tight_marks &w,
               int restricted);

// The merge section's one-time growth of the row-wise copy: due once the
// rewritten rows lacked more than 500 slots, and more than 10 per focus
// row up to row r or more than 1000 in all (room = total, largest).
bool room_step_due(const int *room, int r);

// Gives every live GUB row from r on K = 3/2 of the largest lack (4 to
// 30) spare slots in one step, then keeps at least 1000 free slots; req
// is m ints of scratch, zero on return. False when the copy could not grow.
bool grow_later_rows(predata *pd, int r, const int *room, int *req);

// The stage. A holds alen ints (at least 2m + 2n + 1), B blen ints (at
// least max(m, 3 ni + 1)); shorter arrays skip the stage (0), and so does a
// model whose last full row classification counted no rows of class 3, 15
// or 14 (ipdata's nset_pack), whatever the classes are now. mode 0 runs
// no merging, 1 restricted merging, 2 all of it; option bit 256 (or
// force) switches the star section on. 0 nothing, 2 changed, 3 no
// memory, 4 interrupt, 5 time limit, -1 infeasible.
int mip_gub_tightning(predata *pd, poststack *st, const prepar *par, presize *ps, int *A,
                      int alen, int *B, int blen, int classify, int optbits, int mode,
                      int force);

// GLB tightening ("sg3"): GLB rows (at least one literal is 1) that
// another implies go, two rows differing in one literal's sign lose that
// literal, rows differing in one literal each merge into one knapsack row.
// 0 nothing, 2 changed, 3 no memory, -1 infeasible.
int mip_glb_tightning(predata *pd, poststack *st, const prepar *par, presize *ps,
                      int reclassify);

// The GLB tightening of row p (mode 0 first pass, 1 second pass with the
// single-candidate rewrite). 0 nothing, 1 a row deleted or a literal
// removed, 2 a row rewritten as a knapsack row.
struct glb_marks {
  int *sign = nullptr;     // [n] literal sign marks
  int *rowmark = nullptr;  // [m]
  int *count = nullptr;    // [n] column counters
  int *work = nullptr;     // [n + m] column list, then row list
};
int kglb_tight(predata *pd, int p, presize *ps, const glb_marks &w, int mode);

// What the loop keeps about the two stages across sweeps.
// The loop sets dirty and first_in_state before each run from the
// presolve's record of changes since the last GLB tightening.
struct tight_loop_state {
  int sg2_changes = 0;         // "sg2" runs that changed the model
  bool dirty = true;           // the model changed since the last GLB tightening
  bool first_in_state = true;  // no "sg2" run of this loop call on that change yet
};

// The two stages as the loop runs them after "sgc" found nothing: "sg2"
// while fewer than five of its runs changed the model, "sg3" when "sg2"
// was not tried or found nothing; the matrices compacted and the size
// table row written after a change. A pass status (1 when changed), or
// the size table's stop verdict.
int tight_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                tight_loop_state &s);

}  // namespace kgub
