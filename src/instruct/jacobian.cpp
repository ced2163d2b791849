// The Jacobian and Hessian structures that external nonlinear solvers take
// from a model: the compressed-row Jacobian of all rows (row 0 the
// objective, row r constraint r - 1) with the constant parts of its values
// and the entries that must be computed at a point, built once per model
// state; the exported Jacobian query that fills those entries through the
// quadratic data or the gradient callback; and the exported Hessian query,
// answered from the model's quadratic data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "instruct/deriv.h"

namespace {

constexpr double kCostFloor = 2.220446049250313e-16;  // smaller objective coefficients: no nonzero

// The Jacobian being built, before it replaces the model's cache.
struct JacBuild {
  std::vector<int> beg;       // [m + 2] row starts
  std::vector<int> col;       // nonzero columns
  std::vector<double> val;    // constant parts
  std::vector<int> nl_beg;    // [m + 2] nonlinear-entry row starts
  std::vector<int> nl_var;    // nonlinear-entry variables
  std::vector<int> nl_pos;    // nonlinear-entry nonzero positions
  std::vector<int> mark;      // [n] position + 1 of the variable's nonzero in this row
  std::vector<int> row_cols;  // columns marked in this row (cleared after it)
};

// The nonzero of variable j in the current row (added with value 0 when absent).
int nonzero_of(JacBuild &b, int j) {
  int &m = b.mark[static_cast<size_t>(j)];
  if (m == 0) {
    b.col.push_back(j), b.val.push_back(0.0);
    m = static_cast<int>(b.col.size());
    b.row_cols.push_back(j);
  }
  return m - 1;
}

void add_nonlinear(JacBuild &b, int j, bool zero_value) {
  const int k = nonzero_of(b, j);
  if (zero_value) b.val[static_cast<size_t>(k)] = 0.0;
  b.nl_var.push_back(j), b.nl_pos.push_back(k);
}

void add_constant(JacBuild &b, int j, double v) {
  const int k = nonzero_of(b, j);
  b.val[static_cast<size_t>(k)] = v;
}

// The quadratic block of model row r (-1 the objective), -1 when none.
int quad_block(const ZQmodel *m, int r) {
  if (!m->qc_rowmap || r + 1 >= m->qc_rowmap_len) return -1;
  return m->qc_rowmap[r + 1] - 1;
}

void add_quadratic(const ZQmodel *m, JacBuild &b, int block) {
  for (int t = m->qc_beg[block]; t < m->qc_beg[block] + m->qc_cnt[block]; ++t) {
    add_nonlinear(b, m->qc_col1[t], false);
    if (m->qc_col2[t] != m->qc_col1[t]) add_nonlinear(b, m->qc_col2[t], false);
  }
}

void end_row(JacBuild &b, int r) {
  for (int j : b.row_cols) b.mark[static_cast<size_t>(j)] = 0;
  b.row_cols.clear();
  b.beg[static_cast<size_t>(r) + 1] = static_cast<int>(b.col.size());
  b.nl_beg[static_cast<size_t>(r) + 1] = static_cast<int>(b.nl_var.size());
}

void build(const ZQmodel *m, JacBuild &b) {
  const int n = m->nvars, rows = m->ncons;
  b.beg.assign(static_cast<size_t>(rows) + 2, 0), b.nl_beg.assign(static_cast<size_t>(rows) + 2, 0);
  b.mark.assign(static_cast<size_t>(n), 0);
  // Objective.
  for (int j = 0; j < n && m->cost; ++j)
    if (std::fabs(m->cost[j]) > kCostFloor) add_constant(b, j, m->cost[j]);
  const int ob = m->nqc_nnz > 0 ? quad_block(m, -1) : -1;
  if (ob >= 0)
    add_quadratic(m, b, ob);
  else
    for (int k = 0; k < m->nnlp_obj_nnz && m->nlp_obj_col; ++k) add_nonlinear(b, m->nlp_obj_col[k], true);
  end_row(b, 0);
  // Constraint rows from the compressed-column matrix, columns ascending.
  std::vector<int> rbeg(static_cast<size_t>(rows) + 1, 0), rcol;
  std::vector<double> rval;
  for (int j = 0; j < n && m->acol_len; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) ++rbeg[m->arow[k] + 1];
  for (int r = 0; r < rows; ++r) rbeg[r + 1] += rbeg[r];
  rcol.resize(static_cast<size_t>(rbeg[rows])), rval.resize(static_cast<size_t>(rbeg[rows]));
  std::vector<int> fill(rbeg.begin(), rbeg.end() - 1);
  for (int j = 0; j < n && m->acol_len; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int at = fill[static_cast<size_t>(m->arow[k])]++;
      rcol[static_cast<size_t>(at)] = j, rval[static_cast<size_t>(at)] = m->acoef[k];
    }
  for (int r = 0; r < rows; ++r) {
    for (int k = rbeg[r]; k < rbeg[r + 1]; ++k) {
      if (rval[k] == 0.0)
        add_nonlinear(b, rcol[k], true);
      else
        add_constant(b, rcol[k], rval[k]);
    }
    const int qb = m->nqc_nnz > 0 ? quad_block(m, r) : -1;
    if (qb >= 0) add_quadratic(m, b, qb);
    end_row(b, r + 1);
  }
}

template <class T>
T *dup(const std::vector<T> &v) {
  T *p = static_cast<T *>(std::malloc(std::max<size_t>(v.size(), 1) * sizeof(T)));
  if (p && !v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

bool loaded(const ZQmodel *m) { return m->status != ZQ_STATUS_UNLOADED; }

}  // namespace

int ZQinitJac(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!loaded(model)) return ZQERR_MODEL_NOT_LOADED;
  if (model->jac.nnz != 0) return 0;
  JacBuild b;
  try {
    build(model, b);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQjacobian j{};
  j.nnz = static_cast<int>(b.col.size());
  j.nnz2 = static_cast<int>(b.nl_var.size());
  j.row_beg = dup(b.beg), j.col = dup(b.col), j.val = dup(b.val);
  bool ok = j.row_beg && j.col && j.val;
  if (j.nnz2 > 0) {
    j.aux1 = dup(b.nl_beg), j.aux2 = dup(b.nl_var), j.aux3 = dup(b.nl_pos);
    ok = ok && j.aux1 && j.aux2 && j.aux3;
  }
  if (!ok) {
    for (void *p : {static_cast<void *>(j.row_beg), static_cast<void *>(j.col),
                    static_cast<void *>(j.val), static_cast<void *>(j.aux1),
                    static_cast<void *>(j.aux2), static_cast<void *>(j.aux3)})
      std::free(p);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQdeleteJacobian(model);
  model->jac = j;
  return 0;
}

namespace {

// Values of the nonlinear entries of one row at x.
int fill_row(ZQmodel *m, int r, const double *x, double *values, std::vector<double> &scratch) {
  const ZQjacobian &jac = m->jac;
  const int b = jac.aux1[r], e = jac.aux1[r + 1];
  if (b == e) return 0;
  const int block = m->nqc_nnz > 0 ? quad_block(m, r - 1) : -1;
  if (block >= 0) {
    // The row's quadratic part is 0.5 x'Qx over the lower triangle stored:
    // its entries come last, in the terms' order (entries of zero matrix
    // coefficients before them keep their constant 0).
    int count = 0;
    for (int t = m->qc_beg[block]; t < m->qc_beg[block] + m->qc_cnt[block]; ++t)
      count += m->qc_col1[t] == m->qc_col2[t] ? 1 : 2;
    int k = std::max(b, e - count);
    for (int t = m->qc_beg[block]; t < m->qc_beg[block] + m->qc_cnt[block] && k < e; ++t) {
      const int i = m->qc_col1[t], j = m->qc_col2[t];
      const double c = m->qc_val[t];
      if (i == j) {
        values[jac.aux3[k++]] += c * x[i];
      } else {
        values[jac.aux3[k++]] += c * x[j];
        if (k < e) values[jac.aux3[k++]] += c * x[i];
      }
    }
    return 0;
  }
  const int cnt = e - b;
  scratch.resize(static_cast<size_t>(cnt));
  auto *grad = reinterpret_cast<ZQ_GRADCALC_FUNC>(m->cb_gradcalc);
  if (!grad) return ZQERR_INFO_NOT_AVAILABLE;
  const int rc = grad(m, m->cb_gradcalc_data, r - 1, const_cast<double *>(x), m->lb, m->ub, 1,
                      cnt, jac.aux2 + b, scratch.data());
  if (rc) return rc;
  for (int k = 0; k < cnt; ++k) values[jac.aux3[b + k]] = scratch[static_cast<size_t>(k)];
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQgetJac(ZQmodel *model, int *nnz, int *nnz_obj, int *row_beg, int *cols,
                               double *values, const double *x) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if ((!x && !nnz && !nnz_obj && !row_beg && !cols) || (x && !values))
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (model->jac.nnz == 0)
    if (int rc = ZQinitJac(model)) return model_fail(model, rc);
  const ZQjacobian &jac = model->jac;
  const int m = model->ncons;
  if (nnz) *nnz = jac.nnz;
  if (nnz_obj) *nnz_obj = jac.row_beg[1] - jac.row_beg[0];
  for (int i = 0; row_beg && i < m + 2; ++i) row_beg[i] = jac.row_beg[i];
  for (int k = 0; cols && k < jac.nnz; ++k) cols[k] = jac.col[k];
  for (int k = 0; values && k < jac.nnz; ++k) values[k] = jac.val[k];
  if (!x || jac.nnz2 == 0) return 0;
  try {
    std::vector<double> scratch;
    for (int r = 0; r <= m; ++r)
      if (int rc = fill_row(model, r, x, values, scratch)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

namespace {

int build_hessian(ZQmodel *m) {
  const int rows = m->ncons;
  ZQhessian h{};
  h.nnz = m->nqc_nnz;
  std::vector<int> flags(static_cast<size_t>(rows) + 1, 1), beg(static_cast<size_t>(rows) + 2, 0);
  std::vector<int> i1, i2;
  std::vector<double> v;
  for (int r = -1; r < rows; ++r) {
    const int b = quad_block(m, r);
    for (int t = b >= 0 ? m->qc_beg[b] : 0; b >= 0 && t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
      i1.push_back(m->qc_col1[t]), i2.push_back(m->qc_col2[t]), v.push_back(m->qc_val[t]);
    beg[static_cast<size_t>(r) + 2] = static_cast<int>(v.size());
  }
  h.nnz = static_cast<int>(v.size());
  h.beg1 = dup(flags), h.beg2 = dup(beg), h.idx1 = dup(i1), h.idx2 = dup(i2), h.val = dup(v);
  if (!h.beg1 || !h.beg2 || !h.idx1 || !h.idx2 || !h.val) {
    for (void *p : {static_cast<void *>(h.beg1), static_cast<void *>(h.beg2),
                    static_cast<void *>(h.idx1), static_cast<void *>(h.idx2),
                    static_cast<void *>(h.val)})
      std::free(p);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQdeleteHessian(m);
  m->hess = h;
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQgetHess(ZQmodel *model, int *nnz, int *row_beg, int *idx1, int *idx2,
                                double *values, const double *x) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (x && !values) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  ZQhessian &h = model->hess;
  try {
    if (h.nnz == 0 && model->nqc_nnz > 0)
      if (int rc = build_hessian(model)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  if (h.nnz == 0 && model->nqc_nnz == 0 && (model->nnlp_obj_nnz > 0 || model->nnlp_nnz > 0))
    return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  const int m = model->ncons;
  if (nnz) *nnz = h.nnz;
  for (int i = 0; row_beg && i < m + 2; ++i) row_beg[i] = h.beg2 ? h.beg2[i] : 0;
  for (int k = 0; k < h.nnz; ++k) {
    if (idx1) idx1[k] = h.idx1[k];
    if (idx2) idx2[k] = h.idx2[k];
    if (values) values[k] = h.val[k];
  }
  return 0;
}
