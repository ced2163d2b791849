// The general column stage of the rounded bound tightening: a column that
// is neither one-sided class has its rows scanned; with inequality rows
// only, the objective's preferred direction lets the bound on the other
// side come to the greatest down limit (or least up limit) of its rows,
// since pushing the column there keeps every row and costs nothing; integer
// columns are rounded outward, continuous ones kept a margin away from the
// other bound. Columns with slack-partnered equality rows go to the
// equality stages, columns with one row locking them in the preferred
// direction to the single-row dominance stage, and the two-row or step
// stage follows.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr int kMaxEqTerms = 100;    // an equality row longer than this is left to the slack stage
constexpr double kLow = -1000;      // new upper bounds stay above it
constexpr double kHigh = 1000;      // new lower bounds stay below it
constexpr double kFar = 1e6;        // and within it on the other side
constexpr double kRoundMax = 1e8;   // integer limits beyond it are not rounded
constexpr double kContGain = 1e-6;  // a continuous upper bound moves by more than this
constexpr double kNone = 1e30;

// Step 1: the rows of j counted; false when the column is left (a
// nonlinear row, or an equality row after a pure equality row).
bool scan_rows(rbt_ctx &c, int j, rbt::col_scan &s) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(lp, i)) continue;
    if (row_nl(lp, i)) return false;
    const int sense = lp->rowtype[i];
    if (sense == LPD_ROW_EQ) {
      if (s.n_pure_eq > 0) return false;
      s.last_eq = i, s.eq_coef = a;
      if (c.slack_col[i] != 0) {
        ++s.n_slack_eq;
        continue;
      }
      ++s.n_pure_eq, ++s.n_up, ++s.n_dn;
      s.sum_up_terms += lp->row_nnz[i], s.sum_dn_terms += lp->row_nnz[i];
      continue;
    }
    if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
    if (sense * a > 0) ++s.n_up, s.sum_up_terms += lp->row_nnz[i] - 1, s.last_up = i;
    else ++s.n_dn, s.sum_dn_terms += lp->row_nnz[i] - 1, s.last_dn = i;
  }
  return true;
}

bool unmarked_cont(const predata *pd, int j) { return !rbt::int_or_marked(pd, j); }

// Step 4: the upper bound from D. Pass status.
int upper_from_D(rbt_ctx &c, int j, double D, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j), h = rbt::dir_cost(pd, j);
  const bool integer = is_int(pd, j);
  if (unmarked_cont(pd, j) && h >= 0 && kLow < D && D < ub - c.step_tol) {
    const double gap = std::fabs(lb - D);
    if (c.ztol < gap && gap < (std::fabs(D) + 1) * c.step_tol) D += D < kHigh ? 1.0 : D / 1000;
  }
  if (D > -kNone) D = std::max(lb, D);
  if (integer && kLow < D && D < ub - c.min_gain && D < kRoundMax) {
    double t = std::trunc(D + c.round_tol);
    if (D - c.ztol > t) t += 1;
    D = t;
  }
  const bool in_range = kLow < D && D < ub - c.min_gain && D < kFar;
  if (h >= 0 && in_range) {
    if (integer ? std::trunc(D) < rbt::hi(pd, j) : D < ub - kContGain) rbt::move_ub(c, j, D);
    return 0;
  }
  if (h < 0 && s.n_up == 1 && in_range) return rbt::single_row_upper(c, j, s.last_up, D);
  return 0;
}

// Step 5: the lower bound from U. Pass status.
int lower_from_U(rbt_ctx &c, int j, double U, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j), h = rbt::dir_cost(pd, j);
  const bool integer = is_int(pd, j);
  if (unmarked_cont(pd, j) && h <= 0 && U < kHigh && U > lb + c.step_tol) {
    const double gap = std::fabs(ub - U);
    if (c.ztol < gap && gap < (std::fabs(U) + 1) * c.step_tol)
      U -= U > kLow ? 1.0 : std::fabs(U) / 1000;
  }
  if (U < kNone) U = std::min(ub, U);
  if (integer && U < kNone) {
    double t = std::trunc(U + c.round_tol);
    if (t > U + c.ztol) t -= 1;
    U = t;
  }
  if (h <= 0 && U < kHigh && U > lb + c.min_gain && U > -kFar) {
    if (integer && !(std::trunc(U) > rbt::lo(pd, j))) return 0;
    rbt::move_lb(c, j, U);
    const int r = rbt::remove_if_fixed(c, j, true);
    return r == PRESOLVE_PASS_NOMEM ? r : 0;
  }
  if (h > 0 && s.n_dn == 1 && lb + c.min_gain < U && U < kHigh && U > -kFar)
    return rbt::single_row_lower(c, j, s.last_dn, U);
  return 0;
}

// Steps 3 to 5 and the two-row or step stage. Pass status.
int dual_bounds(rbt_ctx &c, int j, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double h = rbt::dir_cost(pd, j);
  const bool want_D = h >= 0 || s.n_up == 1;
  const bool want_U = h <= 0 || s.n_dn == 1;
  const double D = want_D ? rbt::find_max_ub_j(c, j) : kNone;
  const double U = want_U ? rbt::find_min_lb_j(c, j) : -kNone;
  if (want_D) PRESOLVE_TRY(upper_from_D(c, j, D, s));
  if (pd->colcnt[j] < 0) return 0;
  if (want_U) PRESOLVE_TRY(lower_from_U(c, j, U, s));
  if (pd->colcnt[j] < 0) return 0;
  bool ran = false;
  if (is_int(pd, j) && pd->colcnt[j] == 2) PRESOLVE_TRY(rbt::two_row_stage(c, j, &ran));
  if (ran) return 0;
  return rbt::step_stage(c, j, s);
}

}  // namespace

namespace rbt {

int general_column(rbt_ctx &c, int j, bool *next) {
  predata *pd = c.pd;
  *next = false;
  if (is_int(pd, j) && hi(pd, j) - lo(pd, j) <= 1) return *next = true, 0;
  col_scan s;
  if (!scan_rows(c, j, s)) return *next = true, 0;
  const int n_eq = s.n_pure_eq + s.n_slack_eq;
  if (n_eq == 1 && s.n_slack_eq == 1 && pd->lp->row_nnz[s.last_eq] <= kMaxEqTerms &&
      (s.n_up == 0 || s.n_dn == 0))
    return eq_row_stage(c, j, s);
  if (s.n_pure_eq == 0 && s.n_slack_eq >= 1) {
    if (pd->lp->objsign > 0) return slack_eq_stage(c, j, s);
    return *next = true, 0;
  }
  if (s.n_pure_eq > 0) return *next = true, 0;
  if (s.n_up + s.n_dn == 0) return 0;
  return dual_bounds(c, j, s);
}

}  // namespace rbt
