// Sparse matrices of a model, built with counting passes and running sums.
#include "model/model_lmat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/lmat.h"
#include "model/model.h"

namespace {

// Copies a loaded model's coefficient matrix into a new lmat, by columns or by rows. The column
// builder streams the entries once with a running position. The row builders first count the
// entries of each row, turn the counts into starts by a running sum, then place entries column by
// column, so the indices within a row ascend. With dropping on, entries no larger than tol are
// left out unless they occur nonlinearly. The builders share one access check and destroy a
// half-built lmat when work memory runs out.
bool readable(const ZQmodel *m) {
  return m && m->status != ZQ_STATUS_UNLOADED && m->cb_access >= 0;
}

// The ascending rows in which column j occurs nonlinearly.
int nlp_rows_of(const ZQmodel *m, int j, int *rows) {
  if (!m->nlp_len || !m->nlp_beg || !m->nlp_pos) return 0;
  const int k = m->nlp_len[j];
  // nlp_pos holds offsets within the column, not row numbers: with acol_beg[j] = 10 and an offset
  // of 2, the row is arow[12].
  for (int t = 0; t < k; ++t) rows[t] = m->arow[m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + t]];
  return k;
}

}  // namespace

lmat *lmat_get_acol_model(ZQmodel *m, int extra_vecs, int extra_nnz, int nlp_as_one, int drop,
                          int *ndropped, double tol) {
  if (ndropped) *ndropped = 0;
  if (!readable(m) || m->nvars <= 0) return nullptr;
  const int n = m->nvars;
  lmat *a = lmat_make(n, n + extra_vecs, m->nnz_used + extra_nnz);
  if (!a) return nullptr;
  std::vector<int> nlrows;
  try {
    nlrows.resize(static_cast<size_t>(m->ncons) + 1);
  } catch (...) {
    lmat_destroy(&a);
    return nullptr;
  }
  int at = 0, dropped = 0;
  for (int j = 0; j < n; ++j) {
    a->starts[j] = at;
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    const int nk = nlp_rows_of(m, j, nlrows.data());
    int q = 0;  // forward cursor into the column's nonlinear rows
    // The cursor does not step back, so the merge needs the column's own rows to ascend too.
    for (int k = beg; k < beg + len; ++k) {
      const int r = m->arow[k];
      double v = m->acoef[k];
      while (q < nk && nlrows[q] < r) ++q;
      const bool nonlinear = q < nk && nlrows[q] == r;
      // The bound is inclusive, so with tol = 0 the stored exact zeros still qualify.
      if (drop && std::fabs(v) <= tol) {
        if (!nonlinear) {
          ++dropped;
          continue;
        }
        // A nonlinear position must survive even with a tiny coefficient; the 1.0 keeps it from
        // looking like a zero.
        if (nlp_as_one) v = 1.0;
      }
      a->indices[at] = r;
      a->values[at] = v;
      ++at;
    }
  }
  a->starts[n] = at;
  if (ndropped) *ndropped = dropped;
  return a;
}

lmat *lmat_get_arow_model(ZQmodel *m, int extra_vecs, int extra_nnz, int with_values, int drop,
                          double tol) {
  if (!readable(m)) return nullptr;
  const int rows = m->ncons, n = m->nvars;
  const int cap = m->nnz_used + extra_nnz;
  lmat *a = with_values ? lmat_make(rows, rows + extra_vecs, cap)
                        : lmat_make_novals(rows, rows + extra_vecs, cap);
  if (!a) return nullptr;
  std::vector<int> fill, nlrows;
  try {
    fill.assign(static_cast<size_t>(rows) + 1, 0);
    nlrows.resize(static_cast<size_t>(rows) + 1);
  } catch (...) {
    lmat_destroy(&a);
    return nullptr;
  }
  // Counts sit one slot up, so row r is counted in fill[r + 1]. Rows with 2, 0 and 3 entries give
  // starts 0, 2, 2, 5.
  for (int j = 0; j < n; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) fill[m->arow[k] + 1]++;
  a->starts[0] = 0;
  for (int i = 0; i < rows; ++i) a->starts[i + 1] = a->starts[i] + fill[i + 1];
  // From here on fill[i] is the next free position of row i.
  for (int i = 0; i < rows; ++i) fill[i] = a->starts[i];
  bool any_dropped = false;
  const bool has_nlp = m->nnlp_nnz > 0;
  for (int j = 0; j < n; ++j) {
    const int nk = (drop && has_nlp) ? nlp_rows_of(m, j, nlrows.data()) : 0;
    int q = 0;
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int r = m->arow[k];
      const double v = m->acoef[k];
      if (drop && std::fabs(v) <= tol) {
        while (q < nk && nlrows[q] < r) ++q;
        if (!(q < nk && nlrows[q] == r)) {
          any_dropped = true;
          continue;
        }
      }
      // Dropped entries do not advance fill, so fill[r] ends at the row's true end, possibly short
      // of starts[r + 1].
      int p = fill[r]++;
      a->indices[p] = j;
      if (with_values) a->values[p] = v;
    }
  }
  if (any_dropped) {
    // Close the gaps left by dropped entries.
    int at = 0;
    for (int i = 0; i < rows; ++i) {
      const int beg = a->starts[i], end = fill[i];
      a->starts[i] = at;
      // Moving forward in place works because at never exceeds p. With starts 0, 3, 5 and one drop
      // in row 0, row 1 moves from 3 to 2 and the starts become 0, 2, 4.
      for (int p = beg; p < end; ++p, ++at) {
        a->indices[at] = a->indices[p];
        if (with_values) a->values[at] = a->values[p];
      }
    }
    a->starts[rows] = at;
  }
  return a;
}

lmat *lmat_get_arow_model_nlp(ZQmodel *m, int with_values) {
  if (!readable(m) || m->ncons <= 0) return nullptr;
  const int rows = m->ncons, n = m->nvars;
  const int cap = m->nnz_used;
  lmat *a = with_values ? lmat_make(rows, rows, cap) : lmat_make_novals(rows, rows, cap);
  if (!a) return nullptr;
  std::vector<int> fill;
  try {
    fill.assign(static_cast<size_t>(rows) + 1, 0);
  } catch (...) {
    lmat_destroy(&a);
    return nullptr;
  }
  // Without the nonlinear arrays both passes are skipped and the result has its rows but no
  // entries.
  const bool have = m->nlp_len && m->nlp_beg && m->nlp_pos;
  for (int j = 0; have && j < n; ++j)
    for (int t = 0; t < m->nlp_len[j]; ++t)
      fill[m->arow[m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + t]] + 1]++;
  a->starts[0] = 0;
  for (int i = 0; i < rows; ++i) a->starts[i + 1] = a->starts[i] + fill[i + 1];
  for (int i = 0; i < rows; ++i) fill[i] = a->starts[i];
  for (int j = 0; have && j < n; ++j)
    for (int t = 0; t < m->nlp_len[j]; ++t) {
      const int k = m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + t];
      const int p = fill[m->arow[k]]++;
      a->indices[p] = j;
      if (with_values) a->values[p] = m->acoef[k];
    }
  return a;
}
