// Cost-based bound of one column under a probe side. A column of positive
// cost whose rows are all inequalities wants to be as small as its
// down-locking rows allow; once it reaches the point where every such row
// is satisfied whatever the other columns do within their current bounds,
// lowering it further never costs feasibility and always gains cost. So on
// this side every optimal point has the column at or below that point,
// which becomes its upper bound (a negative cost gives the mirror lower
// bound). Only a column without a bound on that side is bounded so, and
// only the column classes the classification marks for such
// arguments (3, 4 and 6) are asked.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"

namespace {

// Costs within this of zero give no direction.
constexpr double kCostTol = 1e-10;
// A bound beyond these magnitudes is not taken (the argument is there to
// bound columns near their useful range, not to shave huge ones).
constexpr double kNearLimit = 1000.0;
constexpr double kFarLimit = 1e6;
// Integer rounding: the integer part is taken after this lift, and a value
// more than the zero tolerance beyond it goes to the next integer.
constexpr double kRoundLift = 1e-4;
// An integer column needs more than this range for the argument to pay.
constexpr double kMinIntRange = 1.99;
// Placeholders of "no point found" and "a row never becomes redundant".
constexpr double kNone = 1e30;

bool dual_class(const lpdata *lp, int k) {
  if (!lp->colclass) return false;
  const int cls = lp->colclass[k];
  return cls == 3 || cls == 4 || cls == 6;
}

// Threshold below which a bound move does not count.
double move_tol(const predata *pd) {
  return 10.0 * std::min(std::max(pd->par.feastol, 1e-8), 1e-6);
}

// The row's residual and finite count without column k, on the side of the
// activity that bounds k from below (lower = true) or from above.
struct without_k {
  double res;
  int count;
};
without_k residual(const predata *pd, const probe_scratch *exact, int i, int k, double a,
                   bool minside) {
  mipred::row_wo r = mipred::row_without(pd, i, k, a);
  if (exact) probe_exact_residuals(pd, exact, i, k, a, &r.minres, &r.maxres);
  return minside ? without_k{r.minres, r.nmin} : without_k{r.maxres, r.nmax};
}

// Where the rows that block k's cheaper direction all become redundant:
// the smallest value (positive cost) or largest (negative cost); kNone
// when some such row never does, or when k sits in an equality or
// nonlinear row. *live counts k's inequality rows.
double redundancy_point(predata *pd, const probe_scratch *exact, int k, double c, int *live) {
  lpdata *lp = pd->lp;
  const lmat *acol = lp->acol;
  double point = c > 0 ? -kNone : kNone;
  for (int p = acol->starts[k]; p < acol->starts[k + 1]; ++p) {
    const int i = acol->indices[p];
    const double a = acol->values[p];
    if (a == 0.0 || !mipred::row_live(lp, i) || lp->rowtype[i] == LPD_ROW_FREE) continue;
    if (mipred::row_nl(lp, i) || lp->rowtype[i] == 0) return kNone;
    ++*live;
    if (lp->rowflags[i] & ROWF_UNSAFE) mipred::refresh_row(pd, i);
    const bool downlock = lp->rowtype[i] * a < 0;
    if (c > 0 && downlock) {
      const without_k w = residual(pd, exact, i, k, a, a >= 0);
      if (w.count != lp->row_nnz[i] - 2) return kNone;
      point = std::max(point, std::max(pd->lb[k], w.res / a));
    } else if (c < 0 && !downlock) {
      const without_k w = residual(pd, exact, i, k, a, a < 0);
      if (w.count != lp->row_nnz[i] - 2) return -kNone;
      point = std::min(point, std::min(pd->ub[k], w.res / a));
    }
  }
  return point;
}

}  // namespace

probe_dual_result probe_dual_bound(predata *pd, int k, const probe_scratch *exact) {
  probe_dual_result out{false, false, pd->lb[k], pd->ub[k]};
  const lpdata *lp = pd->lp;
  if (!dual_class(lp, k) || mipred::col_nl(lp, k)) return out;
  const bool integer = mipred::is_int(pd, k);
  if (integer && !(pd->ub[k] - pd->lb[k] > kMinIntRange)) return out;
  const double c = pd->cost[k] * lp->objsign;
  if (std::fabs(c) <= kCostTol) return out;
  // The argument bounds a column only on the side where it has no bound
  // yet: a finite bound on that side (the loaded one or one the rows gave
  // it) is left as it is.
  if (c > 0 ? mipred::up_fin(pd, k) : mipred::lo_fin(pd, k)) return out;
  int live = 0;
  const double e = redundancy_point(pd, exact, k, c, &live);
  if (live == 0) return out;
  const double tol = move_tol(pd), eps = pd->par.ztol;
  if (c > 0) {
    if (!(e > -kNearLimit && e < pd->ub[k] - tol && e < kFarLimit)) return out;
    double v = e;
    if (integer) {
      v = std::trunc(e + kRoundLift);
      if (e - eps > v) v += 1.0;
    }
    v = std::max(v, pd->lb[k]);
    if (v < pd->ub[k]) out.has_ub = true, out.ub = v;
    return out;
  }
  if (!(e < kNearLimit && e > pd->lb[k] + tol && e > -kFarLimit)) return out;
  double v = e;
  if (integer) {
    v = std::trunc(e + kRoundLift);
    if (v > e + eps) v -= 1.0;
  }
  v = std::min(v, pd->ub[k]);
  if (v > pd->lb[k]) out.has_lb = true, out.lb = v;
  return out;
}
