// The conflict-graph reductions of the knapsack-GUB family and the row
// edits they share with the GUB-row passes: one coefficient of the
// row-wise copy, a row replaced by a two-member GUB row, a GLB row cut down
// to two literals.
#pragma once

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

// Stores v in the first nonzero entry of column k in row r of the row-wise
// copy (none: nothing) and flags the row's activity data; v = 0 also
// lowers the row's entry count, the nonzero count and k's column state.
// The caller writes the column-wise copy. Returns v.
double set_arow_aij(int k, int r, predata *pd, presize *ps, double v);

// Row r becomes cj x_j + ck x_k <= rhs, a GUB row; every other entry goes
// from both copies (each lowering the counts and the nonzero count once).
void replace_row_gub(predata *pd, presize *ps, int r, int j, int k, double cj, double ck,
                     double rhs);

// GLB row r (orientation sigma) keeps only its entries of j and k; the
// right-hand side takes the complemented literals that leave.
void delete_els_glb(predata *pd, presize *ps, int r, int j, int k, double sigma);

// What one visit of the pass on binary j lends the implication
// strengthening: the row marks (column-list position + 1, 0 unmarked), the
// neighbour flags (2: x_j = 1 forces x_k to 0, 4: to 1; 8: x_j = 0 forces
// x_k to 0, 16: to 1), the per-row pair counts of each setting, the
// fixed-column list and the pass's two change flags.
struct cg_visit_view {
  predata *pd = nullptr;
  poststack *st = nullptr;
  const prepar *par = nullptr;
  presize *ps = nullptr;
  int *mark = nullptr;
  const int *flags = nullptr;
  const int *cnt1 = nullptr, *cnt0 = nullptr;
  int *fixed = nullptr, *nfixed = nullptr;
  int *changed = nullptr, *matrix = nullptr;
};

// Reads each short row of j under x_j = 1 and x_j = 0 with the neighbours
// the graph forces: a setting that breaks the row fixes j at the other
// value; otherwise j's coefficient (and for x_j = 0 the side) is
// strengthened where the row leaves room. A stop status, or 0.
int cg_implication_strengthening(cg_visit_view &v, int j);

// Column j's literal joins the GUB rows of the n candidates (row V: x_j
// joins it, ~V: 1 - x_j, with the right-hand side lowered by the row's
// orientation), whose every literal conflicts with it. Only where the
// slots are already there: j's column needs a free slot per row and each
// row two beyond its entry count. With *room 0 or -1 what is short is asked
// for in predata's room requests (when it has them), *room becomes -1 and
// nothing is merged: the pass inserts the room and sweeps again. With
// *room 1 (that second sweep) a short row gives the call up and a short
// column takes the first rows that fit. Rows no longer of the GUB form are
// left; the candidates are rewritten in place. 1 when j joined a row.
int lift_gubs_from_list(predata *pd, presize *ps, int j, int n, int *cand, int *room);

// The pass. A holds alen ints (at least 3m + 3n + 1), B blen ints (at least
// 3m + n + 1); shorter arrays skip the pass. Pass status: 0, 1 or 2
// changed, 3 a push failed, 4 interrupt, 5 time limit, -1 infeasible, or a
// kernel status outside 0 .. 2.
int mip_check_cgraph(predata *pd, poststack *st, const prepar *par, presize *ps, int *A, int alen,
                     int *B, int blen, int reclassify, int lifting);

// What the pass loop keeps about the conflict graph across sweeps.
struct sgc_loop_state {
  int slots_seen = 0;  // edge slots in use at the last run
  // GUB rows take conflicting literals (on once the GLB tightening found nothing)
  int lifting = 0;
};

// The pass as a stage: work arrays of the model's size, the matrices
// compacted after a change. Pass status.
int cgraph_stage(predata *pd, presize *ps, int reclassify, sgc_loop_state *s);

// Whether the graph grew by more than 1000 edge slots since the last run.
bool cgraph_grew(const predata *pd, const sgc_loop_state &s);

}  // namespace kgub
