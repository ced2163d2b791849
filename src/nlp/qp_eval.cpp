// Evaluation of quadratic models for the nonlinear solvers: the value and
// the partials of a quadratic row (or objective) from the model's quadratic
// blocks and linear data, served as the model's function and full-partial
// gradient callbacks for the length of one nonlinear solve. A constraint
// row's value is -b + a'x + x'Qx/2, so its right-hand side is handed to the
// solver as 0; the objective's is c'x + x'Q0x/2. The evaluation record
// lists each block's columns, each column's quadratic rows and each
// quadratic row's linear entries; it lives as long as the solve. A row
// without a quadratic block is not served: the callbacks answer an error.
#include <algorithm>
#include <new>
#include <vector>

#include "nlp/nlp.h"
#include "nlp/qp_eval.h"
#include "tarvo.h"

namespace {

QpEval *eval_of(void *data) { return static_cast<QpEval *>(data); }

}  // namespace

// w = Q_b x over the block's columns (w zero elsewhere on entry; the
// block's columns are cleared first).
void qp_block_times(const ZQmodel *m, const QpEval &e, int b, const double *x, double *w) {
  for (int j : e.block_cols[b]) w[j] = 0.0;
  const int beg = m->qc_beg[b], end = beg + m->qc_cnt[b];
  for (int k = beg; k < end; ++k) {
    const int i = m->qc_col1[k], j = m->qc_col2[k];
    const double q = m->qc_val[k];
    w[i] += q * x[j];
    if (i != j) w[j] += q * x[i];
  }
}

int qp_eval_build(ZQmodel *m, QpEval *e) {
  try {
    const int n = m->nvars, nb = m->nqcrows;
    e->block_of_row.assign(static_cast<size_t>(m->ncons) + 1, -1);
    e->block_cols.assign(nb, {});
    e->col_rows.assign(n, {});
    e->row_lin.assign(nb, {});
    e->w.assign(n, 0.0);
    std::vector<int> mark(n, -1);
    for (int b = 0; b < nb; ++b) {
      e->block_of_row[m->qc_row[b] + 1] = b;
      const int beg = m->qc_beg[b], end = beg + m->qc_cnt[b];
      for (int k = beg; k < end; ++k)
        for (int j : {m->qc_col1[k], m->qc_col2[k]})
          if (mark[j] != b) mark[j] = b, e->block_cols[b].push_back(j);
      std::sort(e->block_cols[b].begin(), e->block_cols[b].end());
      for (int j : e->block_cols[b]) e->col_rows[j].push_back(m->qc_row[b]);
    }
    for (int j = 0; j < n; ++j)
      for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
        const int b = e->block_of_row[m->arow[k] + 1];
        if (b >= 0) e->row_lin[b].push_back({j, m->acoef[k]});
      }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int QP_Funcalc(ZQmodel *m, void *data, int row, double *x, int, double, double *value, void *) {
  QpEval &e = *eval_of(data);
  *value = 0.0;
  const int b = row >= -1 && row < m->ncons ? e.block_of_row[row + 1] : -1;
  if (b < 0) return 1;
  double s = 0.0;
  if (row < 0) {
    for (int j = 0; j < m->nvars; ++j) s += m->cost[j] * x[j];
  } else {
    s = -m->rhs[row];
    for (const auto &t : e.row_lin[b]) s += t.coef * x[t.col];
  }
  qp_block_times(m, e, b, x, e.w.data());
  double quad = 0.0;
  for (int j : e.block_cols[b]) quad += x[j] * e.w[j];
  *value = s + 0.5 * quad;
  return 0;
}

int QP_Gradcalc(ZQmodel *m, void *data, int row, double *x, double *lb, double *ub, int,
                int count, int *cols, double *partials) {
  QpEval &e = *eval_of(data);
  for (int p = 0; p < count; ++p) partials[cols[p]] = 0.0;
  const int b = row >= -1 && row < m->ncons ? e.block_of_row[row + 1] : -1;
  if (b < 0) return 1;
  std::fill(e.w.begin(), e.w.end(), 0.0);
  qp_block_times(m, e, b, x, e.w.data());
  for (int p = 0; p < count; ++p) {
    const int j = cols[p];
    if (!(lb[j] < ub[j])) continue;
    double lin = 0.0;
    if (row < 0) {
      lin = m->cost[j];
    } else {
      const auto &r = e.row_lin[b];
      auto it = std::lower_bound(r.begin(), r.end(), j,
                                 [](const QpEval::LinTerm &t, int c) { return t.col < c; });
      if (it != r.end() && it->col == j) lin = it->coef;
    }
    partials[j] = e.w[j] + lin;
  }
  return 0;
}

QpCallbackGuard::QpCallbackGuard(ZQmodel *m, QpEval *e) : m_(m) {
  saved_ = {m->cb_funcalc, m->cb_funcalc_data, m->cb_fde,         m->cb_fde_data,
            m->cb_gradcalc, m->cb_gradcalc_fp, m->cb_gradcalc_data};
  saved_mask_ = m->grad_avail;
  saved_mask_len_ = m->rs_grad_mask_len;
  m->grad_avail = nullptr, m->rs_grad_mask_len = 0;
  ZQsetFuncalc(m, QP_Funcalc, e);
  m->cb_gradcalc = nullptr;
  m->cb_gradcalc_fp = reinterpret_cast<void *>(&QP_Gradcalc);
  m->cb_gradcalc_data = e;
}

QpCallbackGuard::~QpCallbackGuard() {
  m_->cb_funcalc = saved_[0], m_->cb_funcalc_data = saved_[1];
  m_->cb_fde = saved_[2], m_->cb_fde_data = saved_[3];
  m_->cb_gradcalc = saved_[4], m_->cb_gradcalc_fp = saved_[5];
  m_->cb_gradcalc_data = saved_[6];
  m_->grad_avail = saved_mask_, m_->rs_grad_mask_len = saved_mask_len_;
}
