// Feasibility check of the LP solution block's point in the model as
// loaded. The model's linear data is read through the model data
// interface; slacks and objective are the linear ones, and the row
// violation is the one the MIP point checks use (do_slack_feas_prob).
// Unlike the MIP point check there is no integrality measure or rounding:
// the only repair is clipping into the bounds.
#include "mip/presolve/mip_feas_check_lp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

// The linear data of the model as loaded that the check reads.
struct lp_copy {
  // ---- Sizes and objective ----
  int n = 0, m = 0, nnz = 0;  // columns, rows, nonzeros
  int objsense = 1;           // 1 minimise, -1 maximise
  double objconst = 0.0;      // objective constant
  // ---- Columns ----
  std::vector<double> cost, lb, ub, val;  // per column; val per nonzero
  std::vector<int> beg, len, row;         // column starts, lengths, row of each nonzero
  // ---- Rows ----
  std::vector<double> rhs;  // right-hand sides
  std::vector<char> rtype;  // row-type letters
};

bool read_copy(ZQmodel *model, lp_copy *d) {
  if (ZQgetDimensions(model, &d->n, &d->m, nullptr, &d->nnz, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr))
    return false;
  d->cost.resize(d->n + 1), d->lb.resize(d->n + 1), d->ub.resize(d->n + 1);
  d->beg.resize(d->n + 1), d->len.resize(d->n + 1);
  d->val.resize(d->nnz + 1), d->row.resize(d->nnz + 1);
  d->rhs.resize(d->m + 1), d->rtype.resize(d->m + 1);
  return ZQgetLPData(model, &d->objsense, &d->objconst, d->cost.data(), d->rhs.data(),
                     d->rtype.data(), d->beg.data(), d->len.data(), d->val.data(), d->row.data(),
                     d->lb.data(), d->ub.data()) == 0;
}

double objective_of(const lp_copy &d, const double *x) {
  double g = d.objconst;
  for (int j = 0; j < d.n; ++j) g += d.cost[j] * x[j];
  return g;
}

// Largest row violation of x under the model's row types.
double row_violation(ZQmodel *model, const lp_copy &d, const double *x, std::vector<double> &s) {
  s.assign(d.rhs.begin(), d.rhs.begin() + d.m);
  for (int j = 0; j < d.n; ++j)
    for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) s[d.row[p]] -= d.val[p] * x[j];
  return d.m ? do_slack_feas_prob(s.data(), model) : 0.0;
}

}  // namespace

int mip_check_feas_omodel2(ZQmodel *model, double *max_infeas, int *eval_errors) {
  *max_infeas = 0.0;
  if (eval_errors) *eval_errors = 0;
  lp_copy d;
  ZQsol *sol = model ? model->sol : nullptr;
  if (!sol || !sol->x || !read_copy(model, &d) || sol->ncols_alloc < d.n) return 0;
  double *x = sol->x;
  const double g = objective_of(d, x);
  std::vector<double> y(x, x + d.n), s;
  double bound_viol = 0.0;
  bool changed = false;
  for (int j = 0; j < d.n; ++j) {
    if (x[j] < d.lb[j])
      y[j] = d.lb[j], changed = true, bound_viol = std::max(bound_viol, d.lb[j] - x[j]);
    else if (x[j] > d.ub[j])
      y[j] = d.ub[j], changed = true, bound_viol = std::max(bound_viol, x[j] - d.ub[j]);
  }
  sol->pobj = g;
  const double V = std::max(bound_viol, row_violation(model, d, x, s));
  *max_infeas = V;
  if (!changed) return 1;
  // The clipped point: kept when its rows violate no more and its
  // objective is no worse (an unchanged objective counts as no worse).
  const double g2 = objective_of(d, y.data());
  const double R = row_violation(model, d, y.data(), s);
  const double sign = d.objsense < 0 ? -1.0 : 1.0;
  const double ztol = model->BandBPam_ ? model->BandBPam_->mip_zero_tol : 1e-10;
  if (R <= V && sign * g2 <= sign * g + ztol * std::fabs(g)) {
    *max_infeas = R;
    std::copy(y.begin(), y.end(), x);
    sol->pobj = g2;
  }
  return 1;
}
