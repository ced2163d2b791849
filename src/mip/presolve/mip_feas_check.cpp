// Feasibility of points in the model as loaded. The model is read once per
// call through the model data interface into a column-wise copy; slacks and
// objective are the linear ones. The integrality measure uses the rounding
// of mip_round_half; integer columns at or beyond 1e8 in magnitude are not
// measured. Cones are measured at the point as they are loaded (the
// quadratic ones in squared form); a cone whose data cannot be read is
// passed over.
#include "mip/presolve/mip_feas_check.h"

#include <algorithm>
#include <cmath>
#include <new>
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

// Violation of one cone at x: the right side minus the left side when the
// right side is larger (the quadratic cones in squared form), else 0, also
// when a side is not a number.
double cone_violation(char type, double a, const int *c, int k, const double *x) {
  double L = 0.0, R = 0.0;
  switch (type) {
    case 'Q':
      L = x[c[0]] * x[c[0]];
      for (int i = 1; i < k; ++i) R += x[c[i]] * x[c[i]];
      break;
    case 'R':
      L = 2.0 * x[c[0]] * x[c[1]];
      for (int i = 2; i < k; ++i) R += x[c[i]] * x[c[i]];
      break;
    case 'E':
      L = x[c[0]];
      R = x[c[1]] * std::exp(x[c[2]] / x[c[1]]);
      break;
    case 'P':
      L = std::pow(x[c[0]], a) * std::pow(x[c[1]], 1.0 - a);
      R = std::fabs(x[c[2]]);
      break;
    default:
      return 0.0;
  }
  return R > L ? R - L : 0.0;  // false for a side that is not a number
}

}  // namespace

double do_slack_feas_cones(ZQmodel *model, const double *x, int *err) {
  if (err) *err = 0;
  if (!model || !x || model->ncones <= 0) return 0.0;
  std::vector<int> members;
  try {
    members.resize(static_cast<size_t>(model->nvars) + 1);
  } catch (const std::bad_alloc &) {
    if (err) *err = ZQERR_OUT_OF_MEMORY;
    return 0.0;
  }
  double v = 0.0;
  for (int k = 0; k < model->ncones; ++k) {
    char type = 0;
    double a = 0.0;
    int cnt = 0;
    if (ZQgetConeDatai(model, k, &type, &a, &cnt, members.data()) != 0) continue;
    const bool sized = (type == 'Q' && cnt >= 1) || (type == 'R' && cnt >= 2) ||
                       ((type == 'E' || type == 'P') && cnt == 3);
    if (sized) v = std::max(v, cone_violation(type, a, members.data(), cnt, x));
  }
  return v;
}

double do_slack_feas_rhs(ZQmodel *model, const double *slacks, double *relative) {
  if (relative) *relative = 0.0;
  loaded_lp d;
  if (!slacks || !read_loaded(model, &d)) return 0.0;
  double largest = 0.0, viol2 = 0.0, rhs2 = 0.0;
  for (int i = 0; i < d.m; ++i) {
    double v = 0.0;
    switch (d.rtype[i]) {
      case 'N': break;
      case 'E': v = std::fabs(slacks[i]); break;
      case 'L': v = -slacks[i]; break;
      default: v = slacks[i]; break;
    }
    largest = std::max(largest, v);
    if (v > 0) viol2 += v * v;
    rhs2 += d.rhs[i] * d.rhs[i];
  }
  if (relative) *relative = std::sqrt(viol2) / (std::sqrt(rhs2) + 1.0);
  return largest;
}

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
  int cerr = 0;
  const double cones = do_slack_feas_cones(model, y.data(), &cerr);
  if (max_infeas) *max_infeas = std::max({bound_viol, row_violation(d, s), cerr ? 0.0 : cones});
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
  int cerr = 0;
  const double cones = do_slack_feas_cones(model, x, &cerr);
  if (!cerr) *max_infeas = std::max(*max_infeas, cones);
  return 1;
}
