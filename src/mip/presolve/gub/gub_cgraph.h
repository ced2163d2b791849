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

// The pass. A holds alen ints (at least 3m + 3n + 1), B blen ints (at least
// 3m + n + 1); shorter arrays skip the pass. Pass status: 0, 1 or 2
// changed, 3 a push failed, 4 interrupt, 5 time limit, -1 infeasible, or a
// kernel status outside 0 .. 2.
int mip_check_cgraph(predata *pd, poststack *st, const prepar *par, presize *ps, int *A, int alen,
                     int *B, int blen, int reclassify, int lifting);

// What the pass loop keeps about the conflict graph across sweeps.
struct sgc_loop_state {
  int slots_seen = 0;  // edge slots in use at the last run
};

// The pass as a stage: work arrays of the model's size, the matrices
// compacted after a change. Pass status.
int cgraph_stage(predata *pd, presize *ps, int reclassify, sgc_loop_state *s);

// Whether the graph grew by more than 1000 edge slots since the last run.
bool cgraph_grew(const predata *pd, const sgc_loop_state &s);

}  // namespace kgub
