// Method check of the global quadratic path: the quadratic branch and bound
// suits a model whose quadratic blocks are dense (at least twice as many
// terms as columns, over two columns or more) and show either a square on a
// non-binary column or a binary-like column, and whose equality rows carry
// no quadratic terms. Only the structure is looked at, never the values.
#include <vector>

#include "global/qpbox/qpbox.h"
#include "model/model.h"

namespace {

bool binary_like(const ZQmodel *m, int j, double lo) {
  const char t = m->vartype ? m->vartype[j] : 'C';
  return t == 'B' || (t == 'I' && m->lb[j] >= lo && m->ub[j] <= 1.1);
}

// True when block b passes; mark is cleared again before return.
bool block_passes(const ZQmodel *m, int b, std::vector<char> &mark, std::vector<int> &list) {
  int k = 0, l = 0;
  const int t = m->qc_cnt[b];
  for (int p = m->qc_beg[b]; p < m->qc_beg[b] + t; ++p) {
    const int i = m->qc_col1[p], j = m->qc_col2[p];
    if (i == j && !binary_like(m, i, 0.0)) ++l;
    for (int c : {i, j})
      if (!mark[c]) mark[c] = 1, list[k++] = c;
  }
  for (int q = 0; q < k; ++q) {
    if (binary_like(m, list[q], -0.9)) ++l;
    mark[list[q]] = 0;
  }
  return k > 1 && l > 0 && t >= 2 * k;
}

}  // namespace

int gop_check_quad_method(ZQmodel *model, int *method) {
  *method = 0;
  if (model->nqc_nnz <= 0 || model->nqcrows <= 0) return 0;
  std::vector<char> mark;
  std::vector<int> list;
  try {
    mark.assign(model->nvars, 0);
    list.assign(model->nvars, 0);
  } catch (...) {
    return 2001;
  }
  // The objective's block first, then the rows' blocks.
  std::vector<int> order;
  for (int b = 0; b < model->nqcrows; ++b)
    if (model->qc_row[b] < 0) order.push_back(b);
  for (int b = 0; b < model->nqcrows; ++b)
    if (model->qc_row[b] >= 0) order.push_back(b);
  for (int b : order) {
    if (model->qc_cnt[b] <= 0) continue;
    const int r = model->qc_row[b];
    if (r >= 0 && model->contype[r] == 'E') return 0;
    if (!block_passes(model, b, mark, list)) return 0;
  }
  *method = 1;
  return 0;
}
