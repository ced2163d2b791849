// Point evaluation: the one place where a point becomes row slacks, an
// objective value or a dual objective, for linear, quadratic and nonlinear
// models alike. Nonlinear rows and objectives are valued through the
// model's general evaluation callback (whole-row values); evaluation errors
// are counted, never returned. Nothing is allocated.
#include <algorithm>
#include <cmath>

#include "model/model_access.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

// x'Q x of one quadratic block (one triangle stored; an off-diagonal entry
// stands for both positions).
double quad_form(const ZQmodel *m, int block, const double *x) {
  double s = 0.0;
  const int beg = m->qc_beg[block], end = beg + m->qc_cnt[block];
  for (int k = beg; k < end; ++k) {
    const int i = m->qc_col1[k], j = m->qc_col2[k];
    s += (i == j ? 1.0 : 2.0) * m->qc_val[k] * x[i] * x[j];
  }
  return s;
}

bool has_quadratic(const ZQmodel *m) { return m->nqc_nnz > 0 && m->nqcrows > 0 && m->qc_row; }

int row_nonlinear_count(const ZQmodel *m, int row) {
  return m->nlp_rowcnt ? m->nlp_rowcnt[row] : 0;
}

}  // namespace

// The model keeps no per-row flag array apart from its nonlinear counts, so
// set_flags has nothing to write.
void ZQcalSlacks(ZQmodel *model, const double *x, double *slacks, int *errors, int /*set_flags*/,
                 int linear_only) {
  if (errors) *errors = 0;
  const int m = model->ncons;
  if (m <= 0) return;
  std::copy(model->rhs, model->rhs + m, slacks);
  for (int j = 0; j < model->nvars; ++j) {
    const int beg = model->acol_beg[j], end = beg + model->acol_len[j];
    for (int k = beg; k < end; ++k) slacks[model->arow[k]] -= model->acoef[k] * x[j];
  }
  if (has_quadratic(model))
    for (int b = 0; b < model->nqcrows; ++b)
      if (model->qc_row[b] >= 0) slacks[model->qc_row[b]] -= 0.5 * quad_form(model, b, x);
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(model->cb_fde);
  if (!fde || linear_only) return;
  int newpt = 1;
  for (int i = 0; i < m; ++i) {
    if (row_nonlinear_count(model, i) < 1) continue;
    double value = 0.0;
    int nfail = 0;
    fde(model, model->cb_fde_data, 0, i, 1, const_cast<double *>(x), newpt, nullptr, 0, &value,
        nullptr, &nfail);
    newpt = 0;
    slacks[i] = model->rhs[i] - value;
    if (nfail > 0 && errors) ++*errors;
  }
}

double ZQcalObjective(ZQmodel *model, const double *x, int *errors) {
  *errors = 0;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(model->cb_fde);
  if (fde && model->nnlp_obj_nnz > 0) {
    double value = 0.0;
    fde(model, model->cb_fde_data, 1, 0, 1, const_cast<double *>(x), 1, nullptr, 0, &value, nullptr,
        errors);
    return value + model->objconst;
  }
  double s = model->objconst;
  for (int j = 0; j < model->nvars; ++j) s += model->cost[j] * x[j];
  if (has_quadratic(model))
    for (int b = 0; b < model->nqcrows; ++b)
      if (model->qc_row[b] < 0) s += 0.5 * quad_form(model, b, x);
  return s;
}

// Every finite bound enters the bound term, as in the usual dual objective
// of a bounded LP; the sense makes a maximisation's reduced costs count with
// the opposite sign.
double ZQcalDualObjective(ZQmodel *model, const double *x, const double *y, const double *d,
                          int *errors) {
  *errors = 0;
  if (model->cb_fde && model->nnlp_obj_nnz > 0) return 0.0;
  double s = model->objconst;
  for (int i = 0; i < model->ncons; ++i) s += model->rhs[i] * y[i];
  double zerotol = 1e-10;
  model_get_dou_param(model, ZQ_DPARAM_LP_AIJ_ZEROTOL, &zerotol);
  const double tol = std::max(1e-10, zerotol);
  const double sense = model->objsense == -1 ? -1.0 : 1.0;
  for (int j = 0; j < model->nvars; ++j) {
    const double dj = sense * d[j];
    if (dj > tol && model->lb[j] > -1e30) s += d[j] * model->lb[j];
    if (dj < -tol && model->ub[j] < 1e30) s += d[j] * model->ub[j];
  }
  if (has_quadratic(model))
    for (int b = 0; b < model->nqcrows; ++b) {
      const int r = model->qc_row[b];
      s += (r < 0 ? -0.5 : 0.5 * y[r]) * quad_form(model, b, x);
    }
  return s;
}

double do_slack_feas2(ZQmodel *model, const double *slacks, int *count) {
  const double tol = model->NLPPam_ ? model->NLPPam_->nlp_feastol : 1e-6;
  double v = 0.0;
  int cnt = 0;
  for (int i = 0; i < model->ncons; ++i) {
    const char t = model->contype[i];
    const double e = t == 'E'   ? std::fabs(slacks[i])
                     : t == 'L' ? -slacks[i]
                     : t == 'G' ? slacks[i]
                                : 0.0;
    if (e > tol) ++cnt;
    v = std::max(v, e);
  }
  if (count) *count = cnt;
  return v;
}
