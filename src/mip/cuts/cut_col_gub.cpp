// The per-column GUB set table of the cut families.
//
// Every GUB row (one that reads as a sum of literals at most 1, see
// gub_row_signs) is a set, numbered in row order; a column belongs to the
// first set that holds it: +(k+1) when it enters set k as itself, -(k+1)
// when its complement does, 0 when no set holds it. Built once per call of
// a family from the current bounds.
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"

void build_col_gub(cut_ctx *ctx, const cutgenar *cg, std::vector<int> *col_gub) {
  const lpdata &lp = *ctx->view.lp;
  col_gub->assign(lp.n, 0);
  std::vector<signed char> sign;
  gub_row_signs(ctx, cg, &sign);
  int sets = 0;
  for (int i = 0; i < lp.m; ++i) {
    if (!sign[i]) continue;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j] || (*col_gub)[j] != 0) continue;
      (*col_gub)[j] = sign[i] * lp.arow->values[p] > 0 ? sets + 1 : -(sets + 1);
    }
    ++sets;
  }
}
