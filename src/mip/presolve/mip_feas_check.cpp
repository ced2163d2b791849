// Feasibility of points in the model as loaded. The model is read once per
// call through the model data interface into a column-wise copy; slacks and
// objective are the linear ones. The integrality measure uses the rounding
// of mip_round_half; integer columns at or beyond 1e8 in magnitude are not
// measured.
#include "mip/presolve/mip_feas_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

// The linear data of the model as loaded.
struct loaded_lp {
  // ---- Sizes and objective ----
  int n = 0, m = 0, nnz = 0;  // columns, rows, nonzeros
  int objsense = 1;           // 1 minimise, -1 maximise
  double objconst = 0.0;      // objective constant
  // ---- Columns ----
  std::vector<double> cost, lb, ub, val;  // per column; val per nonzero
  std::vector<int> beg, len, row;         // column starts, lengths, row of each nonzero
  std::vector<char> vtype;                // 'C', 'B', 'I' per column
  // ---- Rows ----
  std::vector<double> rhs;   // right-hand sides
  std::vector<char> rtype;   // 'E', 'L', 'G', 'N'
};

bool read_loaded(ZQmodel *model, loaded_lp *d) {
  if (ZQgetDimensions(model, &d->n, &d->m, nullptr, &d->nnz, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr))
    return false;
  d->cost.resize(d->n + 1), d->lb.resize(d->n + 1), d->ub.resize(d->n + 1);
  d->beg.resize(d->n + 1), d->len.resize(d->n + 1), d->vtype.assign(d->n + 1, 'C');
  d->val.resize(d->nnz + 1), d->row.resize(d->nnz + 1);
  d->rhs.resize(d->m + 1), d->rtype.resize(d->m + 1);
  if (ZQgetLPData(model, &d->objsense, &d->objconst, d->cost.data(), d->rhs.data(),
                  d->rtype.data(), d->beg.data(), d->len.data(), d->val.data(), d->row.data(),
                  d->lb.data(), d->ub.data()))
    return false;
  if (d->n) ZQgetVarType(model, d->vtype.data());
  return true;
}

bool is_integer(const loaded_lp &d, int j) { return d.vtype[j] != 'C'; }

double objective(const loaded_lp &d, const double *x) {
  double g = d.objconst;
  for (int j = 0; j < d.n; ++j) g += d.cost[j] * x[j];
  return g;
}

void slacks_of(const loaded_lp &d, const double *x, std::vector<double> *s) {
  s->assign(d.rhs.begin(), d.rhs.begin() + d.m);
  for (int j = 0; j < d.n; ++j)
    for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) (*s)[d.row[p]] -= d.val[p] * x[j];
}

double row_violation(const loaded_lp &d, const std::vector<double> &s) {
  double v = 0.0;
  for (int i = 0; i < d.m; ++i) {
    switch (d.rtype[i]) {
      case 'N': break;
      case 'E': v = std::max(v, std::fabs(s[i])); break;
      case 'L': v = std::max(v, -s[i]); break;
      default: v = std::max(v, s[i]); break;
    }
  }
  return v;
}

// Integer bounds of column j rounded inward with tolerance tol.
double int_lb(const loaded_lp &d, int j, double tol) { return std::ceil(d.lb[j] - tol); }
double int_ub(const loaded_lp &d, int j, double tol) { return std::floor(d.ub[j] + tol); }

double int_tol_of(ZQmodel *model) {
  double t = 1e-6;
  if (model_get_dou_param(model, ZQ_DPARAM_MIP_INTTOL, &t) || !(t > 0)) t = 1e-6;
  return t;
}

}  // namespace

double mip_round_half(double v) {
  const double t = std::trunc(v);
  if (v - t >= 0.5) return t + 1.0;
  if (v - t < -0.5) return t - 1.0;
  return t;
}

double do_slack_feas_prob(const double *slacks, ZQmodel *model) {
  loaded_lp d;
  if (!slacks || !read_loaded(model, &d)) return 0.0;
  return row_violation(d, std::vector<double>(slacks, slacks + d.m));
}

int mip_cal_round_feas_model(ZQmodel *model, const double *x, double *x_rounded,
                             double *max_infeas, double *objective_out, int *eval_errors) {
  if (max_infeas) *max_infeas = 0.0;
  if (eval_errors) *eval_errors = 0;
  loaded_lp d;
  if (!model || !x || !read_loaded(model, &d)) return -1;
  std::vector<double> y(x, x + d.n), s;
  double bound_viol = 0.0;
  for (int j = 0; j < d.n; ++j) {
    if (!is_integer(d, j) || !(std::fabs(x[j]) < 1e8)) continue;
    double r = mip_round_half(x[j]);
    // The rounded value stays inside the bounds; what the clamp removes
    // is reported as a bound violation, so no out-of-bound point passes.
    if (r < d.lb[j]) bound_viol = std::max(bound_viol, d.lb[j] - r), r = std::ceil(d.lb[j]);
    if (r > d.ub[j]) bound_viol = std::max(bound_viol, r - d.ub[j]), r = std::floor(d.ub[j]);
    y[j] = r;
  }
  slacks_of(d, y.data(), &s);
  if (max_infeas) *max_infeas = std::max(bound_viol, row_violation(d, s));
  if (objective_out) *objective_out = objective(d, y.data());
  if (x_rounded) std::copy(y.begin(), y.end(), x_rounded);
  return 1;
}

int mip_check_feas_omodel(ZQmodel *model, double *max_infeas, double *int_infeas,
                          int *eval_errors, int repair, int /*unused*/, int *obj_mismatch) {
  *max_infeas = 0.0, *int_infeas = 0.0;
  if (eval_errors) *eval_errors = 0;
  if (obj_mismatch) *obj_mismatch = 0;
  loaded_lp d;
  ZQmipsol *ms = model ? model->mipsol : nullptr;
  if (!ms || !ms->mip_x || !read_loaded(model, &d)) return 0;
  double *x = ms->mip_x;
  const double itol = int_tol_of(model);
  const double g = objective(d, x);
  if (std::fabs(g - ms->mip_obj) > (1.0 + std::fabs(g)) * 1e-6 && obj_mismatch) *obj_mismatch = 1;
  std::vector<double> y(x, x + d.n), s;
  double bound_viol = 0.0;
  bool changed = false;
  for (int j = 0; j < d.n; ++j) {
    if (x[j] < d.lb[j])
      y[j] = d.lb[j], changed = true, bound_viol = std::max(bound_viol, d.lb[j] - x[j]);
    else if (x[j] > d.ub[j])
      y[j] = d.ub[j], changed = true, bound_viol = std::max(bound_viol, x[j] - d.ub[j]);
    if (is_integer(d, j) && std::fabs(x[j]) < 1e8) {
      y[j] = std::min(std::max(int_lb(d, j, itol), mip_round_half(x[j])), int_ub(d, j, itol));
      if (y[j] != x[j]) changed = true;
    }
  }
  slacks_of(d, x, &s);
  ms->mip_obj = g;
  const double V = std::max(bound_viol, row_violation(d, s));
  *max_infeas = V;
  if (changed && repair) {
    const double g2 = objective(d, y.data());
    slacks_of(d, y.data(), &s);
    const double R = row_violation(d, s);
    const double sign = d.objsense < 0 ? -1.0 : 1.0;
    const double ztol = model->BandBPam_ ? model->BandBPam_->mip_zero_tol : 1e-10;
    if (R <= V && sign * g2 <= sign * g + ztol * std::fabs(g)) {
      *max_infeas = R;
      std::copy(y.begin(), y.end(), x);
      ms->mip_obj = g2;
    }
  }
  for (int j = 0; j < d.n; ++j) {
    if (!is_integer(d, j) || !(std::fabs(x[j]) < 1e8)) continue;
    const double v =
        int_lb(d, j, itol) > int_ub(d, j, itol) ? 1.0 : std::fabs(x[j] - mip_round_half(x[j]));
    *int_infeas = std::max(*int_infeas, v);
  }
  return 1;
}
