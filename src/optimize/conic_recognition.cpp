// Recognition of simple conic shapes among the quadratic blocks of a model:
// a sum of squares (code 1, or 2 in a row with linear terms), squares
// against one square (4, second-order cone form) and squares against one
// product of two columns (5, rotated form). A code is negated when all
// scaled coefficients of the block have one magnitude. The model keeps a
// code per block and the count of recognised blocks (-1: none).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "optimize/mosek.h"

namespace {

// The code of block b, given the linear nonzero counts of the rows (empty
// when they could not be counted).
int block_code(const ZQmodel *m, int b, const std::vector<int> &rowcnt) {
  const int row = m->qc_row[b], beg = m->qc_beg[b], cnt = m->qc_cnt[b];
  if (cnt <= 0) return 0;
  const bool objective = row < 0;
  const bool no_linear = !rowcnt.empty() && !objective && rowcnt[row] == 0;
  auto scaled = [&](int p) {
    return m->qc_col1[p] == m->qc_col2[p] ? m->qc_val[p] : 2 * m->qc_val[p];
  };
  const double ref = std::fabs(scaled(beg));
  int D = 0, Nd = 0, O = 0, E = 0;
  for (int p = beg; p < beg + cnt; ++p) {
    const double v = scaled(p);
    if (std::fabs(std::fabs(v) - ref) < 1e-10) ++E;
    if (m->qc_col1[p] == m->qc_col2[p]) {
      ++D;
      if (m->qc_val[p] < 0) ++Nd;
    } else {
      if (!(m->qc_val[p] < 0 && !rowcnt.empty() && (objective || no_linear))) return 0;
      ++O;
    }
  }
  if (D > 0 && Nd == 0 && O == 0) return (objective || no_linear ? 1 : 2) * (E == D ? -1 : 1);
  if (D > 0 && Nd == 1 && O == 0 && no_linear) return E == D ? -4 : 4;
  if (Nd == 0 && O == 1 && no_linear) return E == D + 1 ? -5 : 5;
  return 0;
}

}  // namespace

void test_if_conic(ZQmodel *m) {
  if (!m || m->qc_conic_test != 0) return;
  std::vector<int> rowcnt;
  try {
    if (m->ncons > 0) {
      rowcnt.assign(static_cast<size_t>(m->ncons), 0);
      for (int j = 0; j < m->nvars; ++j)
        for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) ++rowcnt[m->arow[p]];
    }
  } catch (const std::bad_alloc &) {
    rowcnt.clear();
  }
  if (!m->qc_conic && m->nqcrows > 0)
    m->qc_conic = static_cast<int *>(std::calloc(static_cast<size_t>(std::max(m->nqcrows, m->nqcrows_alloc)), sizeof(int)));
  int count = 0;
  for (int b = 0; b < m->nqcrows; ++b) {
    const int code = block_code(m, b, rowcnt);
    if (m->qc_conic) m->qc_conic[b] = code;
    if (code != 0) ++count;
  }
  m->qc_conic_test = count == 0 ? -1 : count;
}
