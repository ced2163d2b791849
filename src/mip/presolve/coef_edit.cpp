// Coefficient edits shared by the coefficient stages: one entry rewritten in
// both matrix copies, or a whole row divided by a positive number, with the
// row's activity sums recomputed from scratch so no later test reads sums
// from before the edit.
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"

namespace {

// Position of column j in row i of the row copy, -1 when absent.
int row_pos(const lmat *ar, int i, int j) {
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j && ar->values[q] != 0.0) return q;
  return -1;
}

// Position of row i in column j of the column copy, -1 when absent.
int col_pos(const lmat *ac, int i, int j) {
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) return p;
  return -1;
}

}  // namespace

void coef_stage_set(predata *pd, presize *ps, int i, int j, double v) {
  lpdata *lp = pd->lp;
  const int q = row_pos(lp->arow, i, j), p = col_pos(lp->acol, i, j);
  if (q >= 0) lp->arow->values[q] = v;
  if (p >= 0) lp->acol->values[p] = v;
  if (v == 0.0 && (q >= 0 || p >= 0)) {
    if (pd->colcnt[j] > 0) --pd->colcnt[j];
    if (ps) --ps->nnzA;
  }
  mipred::refresh_row(pd, i);
}

void coef_stage_divide_row(predata *pd, int i, double d) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    const int p = col_pos(ac, i, j);
    ar->values[q] /= d;
    if (p >= 0) ac->values[p] = ar->values[q];
  }
  pd->rhs[i] /= d;
  mipred::refresh_row(pd, i);
}
