// Finite-difference partials of one row (or the objective) of a black-box
// model over its function callback. The general evaluation wrapper that
// ZQsetFuncalc installs calls this whenever partials are asked for and the
// host gave no gradient callback. The relative step and the difference type
// come from the model's NLP parameters: forward differences for types 0, 1
// and 2 (the step turns negative when it would pass the upper bound),
// central differences otherwise (a side that would leave the bounds is
// replaced by the base value). Listed columns are looked up in the row's
// nonlinear pattern in any order; a column that the row does not hold
// nonlinearly keeps the caller's value. A model that declares no nonlinear
// structure at all is a pure black box: every listed column is differenced. Every failed evaluation adds one to
// the caller's error counter and leaves that partial unwritten.
#include <algorithm>
#include <cmath>

#include "foundation/lmat.h"
#include "model/model_lmat.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

struct FdRow {
  ZQmodel *m;          // the model
  ZQ_FUNCALC_FUNC f;   // host function callback
  int row;             // 0-based row, -1 the objective
  const lmat *pattern; // row-wise nonlinear pattern, null: column path
};

// Position of column j in row r of the pattern (sorted ascending), -1 absent.
int pattern_find(const lmat *a, int r, int j) {
  const int *beg = a->indices + a->starts[r], *end = a->indices + a->starts[r + 1];
  const int *p = std::lower_bound(beg, end, j);
  return p != end && *p == j ? static_cast<int>(p - a->indices) : -1;
}

// Matrix entry of column j in row r that is stored as nonlinear, -1 absent.
int column_find(const ZQmodel *m, int r, int j) {
  if (!m->nlp_beg || !m->nlp_len || !m->nlp_pos) return -1;
  for (int q = m->nlp_beg[j]; q < m->nlp_beg[j] + m->nlp_len[j]; ++q) {
    const int k = m->acol_beg[j] + m->nlp_pos[q];
    if (m->arow[k] == r) return k;
  }
  return -1;
}

// One function value with column j moved to v (restored afterwards); false
// when the callback reported an error.
bool value_at(const FdRow &fr, double *x, int j, double v, double *out) {
  const double old = x[j];
  x[j] = v;
  const int rc = fr.f(fr.m, fr.m->cb_funcalc_data, fr.row, x, j, old, out, nullptr);
  x[j] = old;
  return rc == 0;
}

// Forward (or, at the upper bound, backward) difference.
bool forward_partial(const FdRow &fr, double *x, int j, double p, double f0, double up,
                     double *d) {
  const double xj = x[j];
  double step = std::max(0.1 * p, p * std::fabs(xj));
  if (step > up - xj) step = -step;
  double f1 = 0.0;
  if (!value_at(fr, x, j, xj + step, &f1)) return false;
  *d = (f1 - f0) / step;
  return true;
}

// Central difference, one-sided where a side would leave the bounds.
bool central_partial(const FdRow &fr, double *x, int j, double p, double f0, double lo, double up,
                     double *d) {
  const double xj = x[j];
  const double h = std::max(0.1 * p, p * std::fabs(xj) / 5.0);
  double fp = f0, fm = f0;
  const bool plus = xj + h <= up, minus = xj - h >= lo;
  if (plus && !value_at(fr, x, j, xj + h, &fp)) return false;
  if (minus && !value_at(fr, x, j, xj - h, &fm)) return false;
  *d = plus && minus ? (fp - fm) / (2.0 * h) : plus || minus ? (fp - fm) / h : 0.0;
  return true;
}

// Whether the row holds column j nonlinearly; on the column path (no
// pattern) *entry receives the matrix entry.
bool holds_nonlinearly(const FdRow &fr, int j, int *entry) {
  const ZQmodel *m = fr.m;
  if (fr.row < 0) return m->nlp_obj_mark && m->nlp_obj_mark[j] > 0;
  if (fr.pattern) return pattern_find(fr.pattern, fr.row, j) >= 0;
  *entry = column_find(m, fr.row, j);
  return *entry >= 0;
}

const lmat *row_pattern(ZQmodel *m) {
  if (!m->nlp_rowmat && m->ncons > 0) m->nlp_rowmat = lmat_get_arow_model_nlp(m, 0);
  return m->nlp_rowmat;
}

}  // namespace

void compute_partials_finite_diff(ZQmodel *m, int new_point, int base, double *x,
                                  const double *lb, const double *ub, double *partials,
                                  int count, const int *cols, int fcode, int *nfail) {
  auto f = reinterpret_cast<ZQ_FUNCALC_FUNC>(m->cb_funcalc);
  const int row = fcode - 1 - base;
  if (!f) {
    ++*nfail;
    return;
  }
  const bool declared = m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0;
  FdRow fr{m, f, row, row >= 0 && declared ? row_pattern(m) : nullptr};
  double f0 = 0.0;
  if (f(m, m->cb_funcalc_data, row, x, new_point ? -1 : m->nvars, 0.0, &f0, nullptr)) ++*nfail;
  const NLPPam *np = m->NLPPam_;
  const double p = np ? np->nlp_pstep_finitediff : 5e-7;
  const int type = np ? np->nlp_deriv_difftype : 0;
  const bool forward = type == 0 || type == 1 || type == 2;
  const bool black_box = m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0;
  const bool linear_row =
      !black_box && row >= 0 && (!m->nlp_rowcnt || m->nlp_rowcnt[row] == 0);
  for (int i = 0; i < count; ++i) {
    const int j = cols[i] - base;
    if (j < 0 || j >= m->nvars) continue;
    int entry = -1;  // matrix entry on the column path
    if (!black_box && !holds_nonlinearly(fr, j, &entry)) continue;
    if (!(lb[j] < ub[j])) {
      partials[j] = 0.0;
      continue;
    }
    if (linear_row) {
      partials[j] = entry >= 0 ? m->acoef[entry] : 0.0;
      continue;
    }
    double d = 0.0;
    const bool ok = forward ? forward_partial(fr, x, j, p, f0, ub[j], &d)
                            : central_partial(fr, x, j, p, f0, lb[j], ub[j], &d);
    if (!ok) {
      ++*nfail;
      continue;
    }
    partials[j] = d;
    if (entry >= 0) m->acoef[entry] = d;
  }
}
