// Linking-column heuristic (bnb_link_col_heu): on a model split into blocks
// joined by a few linking columns, when the relaxation point holds every
// linking column but one at a bound, those are fixed there, the remaining
// continuous column's rows give a step on which its value keeps them
// integral, and sub-MIPs are solved with the column first bounded at its
// rounded value, then fixed at successive multiples of the step in the
// direction its rows allow. When the sweep ends without a failing sub-MIP
// and the other linking columns are dominated, the free column is fixed at a
// bound for the rest of the search. Every trial bound goes to the working
// model only and comes back from the search record's bounds; the basis is
// reloaded at the end.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pump/pump_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/tree.h"
#include "model/model_access.h"

namespace {

constexpr double kInside = 1e-6;      // distance that counts as inside a bound
constexpr double kLowestLb = -1e8;    // the free column needs a lower bound above this
constexpr double kMinFrac = 0.1;      // a scale from a smaller fractional part gives up
constexpr double kGcdTol = 1e-7;      // tolerance of the gcd
constexpr double kMinGcd = 0.01;      // a gcd at or below this gives up
constexpr double kRoundEps = 1e-6;    // slack of the step rounding
constexpr double kNoLimitBudget = 500;// budget without a time limit
constexpr int kMaxSteps = 100;        // values a sweep may cover beyond the first
constexpr int kBranchLimit = 2000;    // branch limit of each sub-MIP
constexpr int kSkipRowClass = 10;     // rows of this class are passed over
constexpr int kImpliedInt = 0x8;      // column flag: takes integral values
constexpr int kSrcFirst = 21, kSrcDown = 22, kSrcUp = 23;  // sub-MIP caller codes

struct link_run {
  bnbdata *bnb;
  const double *x;
  int j = -1;                   // the free linking column
  std::vector<int> others;      // the other linking columns
  std::vector<char> is_link;    // per column
  std::vector<double> res;      // residual right-hand sides
  std::vector<double> scale;    // per row of j
  double step = 0;
  double time_limit;
};

void model_lb(bnbdata *b, int j, double v) { bnb_ZQmodifyLowerBounds(b, 1, &j, &v); }
void model_ub(bnbdata *b, int j, double v) { bnb_ZQmodifyUpperBounds(b, 1, &j, &v); }
bool at_lower(const bnbdata *b, const double *x, int k) { return x[k] <= b->lb[k] + kInside; }
bool continuous(const bnbdata *b, int k) {
  return b->ip.intmap[k] < 0 && !(b->lp.colflags && (b->lp.colflags[k] & kImpliedInt));
}
bool skip_row(const bnbdata *b, int i) { return pump_rowclass(b, i) == kSkipRowClass; }

// Step 2: the free column, or false when the heuristic does not apply.
bool pick_free(link_run &R) {
  bnbdata *b = R.bnb;
  for (int t = 0; t < b->nlink; ++t) {
    const int k = b->link_cols[t], cl = pump_colclass(b, k);
    if (cl != 3 && cl != 4) return false;
    const bool inside = R.x[k] > b->lb[k] + kInside && R.x[k] < b->ub[k] - kInside;
    if (!inside) { R.others.push_back(k); continue; }
    if (R.j >= 0) return false;
    R.j = k;
  }
  return R.j >= 0 && b->lb[R.j] > kLowestLb;
}

// Step 3: the other linking columns fixed at their bound in the working
// model, their share taken from the residuals.
void fix_others(link_run &R) {
  bnbdata *b = R.bnb;
  R.res.assign(b->rhs, b->rhs + b->lp.m);
  for (int k : R.others) {
    R.is_link[k] = 1;
    const double v = at_lower(b, R.x, k) ? b->lb[k] : b->ub[k];
    if (at_lower(b, R.x, k)) model_ub(b, k, v);
    else model_lb(b, k, v);
    const pump_span c = pump_col(b, k);
    for (int t = c.b; t < c.e; ++t)
      if (c.idx[t] < b->lp.m) R.res[c.idx[t]] -= v * c.val[t];
  }
}

// Step 5 for row i of j (coefficient a): the row's step, or 0 to give up.
double row_step(link_run &R, int i, double a, double sc) {
  bnbdata *b = R.bnb;
  const double tol = b->lp.tol;
  double g = 0;
  bool any = false;
  const pump_span r = pump_row(b, i);
  for (int t = r.b; t < r.e; ++t) {
    const int k = r.idx[t];
    if (R.is_link[k] || k == R.j) continue;
    if (continuous(b, k)) return 0;
    g = any ? zqgcdf(g, std::fabs(r.val[t]), kGcdTol) : std::fabs(r.val[t]);
    any = true;
  }
  if (std::fabs(R.res[i]) > tol) g = zqgcdf(any ? g : 1.0, std::fabs(R.res[i]), kGcdTol);
  if (!(g > kMinGcd)) return 0;
  return g / (sc * std::fabs(a));
}

// Steps 4 and 5: the step of j, or false to give up.
bool find_step(link_run &R) {
  bnbdata *b = R.bnb;
  const int j = R.j;
  if (!continuous(b, j)) return false;
  const double lbj = b->lb[j], tol = b->lp.tol;
  const pump_span c = pump_col(b, j);
  R.scale.assign(b->lp.m, 0);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= b->lp.m || skip_row(b, i)) continue;
    if (lbj != 0) R.res[i] -= lbj * c.val[t];
    const double sc = link_scale(c.val[t], tol);
    if (sc == 0) return false;
    R.scale[i] = sc;
  }
  const bool up = pump_colclass(b, j) == 4;
  double step = 0;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= b->lp.m || skip_row(b, i)) continue;
    const double s = row_step(R, i, c.val[t], R.scale[i]);
    if (s == 0) return false;
    step = step == 0 ? s : (up ? std::fmax(step, s) : std::fmin(step, s));
  }
  R.step = step;
  return step > 0;
}

// Time budget of a sub-MIP.
double budget(const link_run &R) {
  if (R.time_limit < 0) return kNoLimitBudget;
  const double T = R.time_limit - bnb_seconds_since(R.bnb->start_time);
  return T > 0 ? T : 0;
}

// One sub-MIP; false on an error or without a result.
bool solve_sub(link_run &R, int source, int *err) {
  bnbdata *b = R.bnb;
  const double T = budget(R);
  std::vector<double> xs(static_cast<size_t>(b->lp.n) + 1);
  int solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
  submip::call_mip_red_prob(b, xs.data(), b->nlink, err, &solved, &optimal, T / 10, T / 10, T, T,
                            &stopped, &infeasible, &improved, &pre, nullptr, nullptr, nullptr, 0,
                            nullptr, 0, kBranchLimit, source);
  return *err == 0 && (solved || stopped || improved);
}

// Step 9: the sweep over multiples of the step; false when a sub-MIP failed.
bool sweep(link_run &R, double v, int *err) {
  bnbdata *b = R.bnb;
  const int j = R.j;
  const bool down = pump_colclass(b, j) == 3;
  double q = std::floor(v / R.step + kRoundEps);
  if (std::fabs(q * R.step - v) <= kInside) q += down ? -1 : 1;
  else if (!down) q += 1;
  double w = q * R.step;
  if (std::trunc((w - b->lb[j]) / R.step + kRoundEps) > kMaxSteps) return true;
  while (w >= b->lb[j] && w <= b->ub[j]) {
    model_lb(b, j, w), model_ub(b, j, w);
    if (!solve_sub(R, down ? kSrcDown : kSrcUp, err)) return false;
    w += down ? -R.step : R.step;
  }
  return true;
}

// Step 10: whether every other linking column is dominated by j.
bool dominated(const link_run &R) {
  bnbdata *b = R.bnb;
  const int j = R.j;
  const double s = pump_sense(b), tol = b->lp.tol, cj = b->model->cost[j];
  const double sj = pump_colclass(b, j) == 4 ? -1 : 1;
  const pump_span cj_rows = pump_col(b, j);
  std::vector<double> aj(b->lp.m, 0);
  std::vector<char> in(b->lp.m, 0);
  for (int t = cj_rows.b; t < cj_rows.e; ++t)
    if (cj_rows.idx[t] < b->lp.m) in[cj_rows.idx[t]] = 1, aj[cj_rows.idx[t]] = cj_rows.val[t];
  for (int k : R.others) {
    const int cl = pump_colclass(b, k);
    if (!continuous(b, k) || cl != (at_lower(b, R.x, k) ? 3 : 4)) return false;
  }
  for (int k : R.others) {
    const int cl = pump_colclass(b, k);
    const double ck = b->model->cost[k] * s;
    if (!((cl == 4 && ck > tol) || (cl == 3 && ck < -tol))) continue;
    const pump_span ck_rows = pump_col(b, k);
    if (ck_rows.e - ck_rows.b < cj_rows.e - cj_rows.b || cj == 0) return false;
    const double r = std::fabs(ck / cj), sk = cl == 3 ? 1 : -1;
    int met = 0;
    for (int t = ck_rows.b; t < ck_rows.e; ++t) {
      const int i = ck_rows.idx[t];
      if (i >= b->lp.m || !in[i]) continue;
      ++met;
      const double ti = b->lp.rowtype[i];
      if (aj[i] * sj * r * ti > ck_rows.val[t] * sk * ti + tol) return false;
    }
    int rows_j = 0;
    for (int i = 0; i < b->lp.m; ++i) rows_j += in[i];
    if (met < rows_j) return false;
  }
  return true;
}

// Fixes j at a bound in the search record for the rest of the search.
void fix_for_good(link_run &R) {
  bnbdata *b = R.bnb;
  const int j = R.j;
  if (pump_colclass(b, j) == 4) {
    if (b->lp.row_nmin) lpdata_update_row_lp_ubound(&b->lp, j, b->ub[j], b->lb[j]);
    b->ub[j] = b->lb[j];
  } else {
    if (b->lp.row_nmin) lpdata_update_row_lp_lbound(&b->lp, j, b->lb[j], b->ub[j]);
    b->lb[j] = b->ub[j];
  }
}

// Steps 6 to 11 once the step is known; the last sub-MIP's error.
int run_subs(link_run &R) {
  bnbdata *b = R.bnb;
  const int j = R.j;
  const bool up = pump_colclass(b, j) == 4;
  const double v = std::clamp(std::trunc(R.x[j] / R.step + kRoundEps) * R.step, b->lb[j], b->ub[j]);
  if (up) model_ub(b, j, v);
  else model_lb(b, j, v);
  int level = 0;
  model_get_int_param(b->model, ZQ_IPARAM_MIP_HEULEVEL, &level);
  if (level > 1) ZQsetModelIntParameter(b->model, ZQ_IPARAM_MIP_HEULEVEL, 1);
  int err = 0;
  if (solve_sub(R, kSrcFirst, &err)) {
    const bool clean = sweep(R, v, &err);
    model_lb(b, j, b->lb[j]), model_ub(b, j, b->ub[j]);
    if (clean && dominated(R)) fix_for_good(R);
  }
  if (level > 1) ZQsetModelIntParameter(b->model, ZQ_IPARAM_MIP_HEULEVEL, level);
  model_lb(b, j, b->lb[j]), model_ub(b, j, b->ub[j]);
  return err;
}

}  // namespace

double link_scale(double a, double tol) {
  const double m = std::fabs(a);
  if (m == 0) return 0;
  if (std::fabs(m - std::round(m)) <= tol) return 1;
  const double inv = 1 / m;
  if (std::fabs(inv - std::round(inv)) <= tol) return inv;
  const double f = inv - std::floor(inv);
  if (f < kMinFrac) return 0;
  const double g = 1 / f;
  if (std::fabs(g - std::round(g)) <= tol) return inv * std::round(g);
  return 0;
}

int bnb_link_col_heu(bnbdata *bnb, const double *x, int *improved, double time_limit) {
  if (improved) *improved = 0;
  if (!bnb || !x || bnb->nlink <= 0 || !bnb->link_cols || !pump_has_matrix(bnb)) return 0;
  ZQmodel *m = bnb->model;
  const double cutoff0 = bnb->cutoff;
  const int nrows_all = m->ncons + (m->mip->cutpool ? m->mip->cutpool->ncuts : 0);
  std::vector<int> cbas(static_cast<size_t>(m->nvars) + 1),
      rbas(static_cast<size_t>(nrows_all) + 1);
  const bool saved = !bnb->is_nlp && ZQgetBasis(m, cbas.data(), rbas.data()) == 0;
  link_run R;
  R.bnb = bnb, R.x = x, R.time_limit = time_limit;
  R.is_link.assign(bnb->lp.n, 0);
  int err = 0;
  if (pick_free(R)) {
    fix_others(R);
    if (find_step(R)) err = run_subs(R);
    for (int k : R.others) model_lb(bnb, k, bnb->lb[k]), model_ub(bnb, k, bnb->ub[k]);
  }
  if (err == ZQERR_TIME_LIMIT) err = 0;
  if (improved && bnb->cutoff < cutoff0) *improved = 1;
  if (saved) {
    ZQloadBasis(m, cbas.data(), rbas.data());
    bnb->start_state = START_USABLE;
  }
  return err;
}
