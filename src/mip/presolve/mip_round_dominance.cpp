// The single-row dominance stage of the rounded bound tightening. A column
// j whose objective prefers one direction and which exactly one row r holds
// back that way needs no more of r's room than the other columns of r
// leave when they take it first: those held back by r alone and at least
// as good as j (in cost and in coefficient, per unit of room). Pushing them
// to their bounds in row order, the room left caps j: when it runs out, j's
// bound on the preferred side comes to the value D (U) of the general
// stage; otherwise to D plus the room over j's coefficient. The stage only
// moves bounds; it never removes a column.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr double kContLo = 1e28;   // a continuous bound beyond it does not count on the near side
constexpr double kContInf = 1e30;  // nor beyond it on the far side

// Whether column k of row r takes part: live, not the row's slack partner,
// and held back by r alone in one direction. An integer k beside a
// continuous j does not: k gives up room in whole units only, so the room
// it cannot take in a unit is j's to use, and j's bound may not move for it.
bool takes_part(const rbt_ctx &c, int r, int k, int j) {
  const predata *pd = c.pd;
  if (k == j || pd->colcnt[k] < 0 || c.slack_col[r] == k + 1 || col_nl(pd->lp, k)) return false;
  if (is_int(pd, k) && !is_int(pd, j)) return false;
  return pd->colcnt[k] == c.dn_locks[k] + 1 || pd->colcnt[k] - 1 == c.up_locks[k];
}

// The term c * bound of column k, when that bound counts (continuous: the
// near-side bound inside 1e28, the far-side one inside 1e30; integer: a
// finite integer bound).
double term(const predata *pd, int k, double c, bool upper, bool near) {
  if (is_int(pd, k)) {
    const bool fin = upper ? rbt::hi_finite(pd, k) : rbt::lo_finite(pd, k);
    return fin ? c * (upper ? rbt::hi(pd, k) : rbt::lo(pd, k)) : 0.0;
  }
  const double v = upper ? pd->ub[k] : pd->lb[k];
  const double lim = near ? kContLo : kContInf;
  return (upper ? v < lim : v > -lim) ? c * v : 0.0;
}

// The row's room for j, in the orientation of the form; false when the
// other terms are not all finite on the side read.
bool room(const rbt_ctx &c, int j, int r, bool upper, double *a, double *sigma, double *s) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  rbt::fresh_row(c.pd, r);
  *a = rbt::coef_in_row(pd, r, j);
  const bool fin = upper ? rbt::lo_finite(pd, j) : rbt::hi_finite(pd, j);
  const double own = fin ? *a * (upper ? rbt::lo(pd, j) : rbt::hi(pd, j)) : 0.0;
  const int f = fin ? 1 : 0;
  // Upper form: less-or-equal view of r, the room at the others' minimum.
  // Lower form: greater-or-equal view, the room at the others' maximum.
  const bool le = lp->rowtype[r] == LPD_ROW_LE;
  const bool min_side = le;
  *sigma = upper == le ? 1.0 : -1.0;
  const int nfin = min_side ? lp->row_nmin[r] : lp->row_nmax[r];
  if (lp->row_nnz[r] != 1 + nfin - f) return false;
  const double res = (min_side ? lp->row_minres[r] : lp->row_maxres[r]) + own;
  *s = *sigma * res;
  *a *= *sigma;
  return true;
}

}  // namespace

namespace rbt {

int single_row_upper(rbt_ctx &c, int j, int r, double D) {
  predata *pd = c.pd;
  double a = 0, sigma = 0, s = 0;
  if (!room(c, j, r, true, &a, &sigma, &s)) return 0;
  s -= a * D;
  const double hj = dir_cost(pd, j);
  const lmat *ar = pd->lp->arow;
  bool stopped = false;
  for (int q = ar->starts[r]; q < ar->starts[r + 1] && !stopped; ++q) {
    const int k = ar->indices[q];
    const double cf = sigma * ar->values[q];
    if (cf == 0.0 || !takes_part(c, r, k, j)) continue;
    const double hk = dir_cost(pd, k);
    const bool kcont = !is_int(pd, k);
    double s2 = 0.0;
    if (cf > 0 && pd->colcnt[k] == c.dn_locks[k] + 1) {
      if (!((hj >= hk && a >= cf) || (kcont && hj >= hk * a / cf))) continue;
      s2 = s + term(pd, k, cf, false, true) - term(pd, k, cf, true, false);
      stopped = !hi_finite(pd, k) || s2 <= c.ztol;
    } else if (cf < 0 && pd->colcnt[k] - 1 == c.up_locks[k]) {
      if (!((hj >= -hk && a >= -cf) || (kcont && hj >= hk * a / cf))) continue;
      s2 = s + term(pd, k, cf, true, true) - term(pd, k, cf, false, false);
      stopped = !lo_finite(pd, k) || s2 <= c.ztol;
    } else {
      continue;
    }
    if (!stopped) s = s2;
  }
  const bool integer = is_int(pd, j);
  if (stopped) {
    if (!integer) move_ub(c, j, D);
    else if (std::trunc(D) < hi(pd, j)) move_ub(c, j, std::trunc(D));
    return 0;
  }
  const double D2 = D + s / a;
  if (!(pd->ub[j] > D2 + c.feastol)) return 0;
  if (!integer) return move_ub(c, j, D2), 0;
  double t = std::trunc(D2);
  if (D2 - c.ztol > t) t += 1;
  if (t < hi(pd, j)) move_ub(c, j, t);
  return 0;
}

int single_row_lower(rbt_ctx &c, int j, int r, double U) {
  predata *pd = c.pd;
  double a = 0, sigma = 0, t = 0;
  if (!room(c, j, r, false, &a, &sigma, &t)) return 0;
  t -= a * U;
  const double hj = dir_cost(pd, j);
  const lmat *ar = pd->lp->arow;
  bool stopped = false;
  for (int q = ar->starts[r]; q < ar->starts[r + 1] && !stopped; ++q) {
    const int k = ar->indices[q];
    const double cf = sigma * ar->values[q];
    if (cf == 0.0 || !takes_part(c, r, k, j)) continue;
    const double hk = dir_cost(pd, k);
    const bool kcont = !is_int(pd, k);
    double t2 = 0.0;
    if (cf > 0 && pd->colcnt[k] - 1 == c.up_locks[k]) {
      if (!((hj <= hk && a >= cf) || (kcont && hj <= hk * a / cf))) continue;
      t2 = t + term(pd, k, cf, true, true) - term(pd, k, cf, false, false);
      stopped = !lo_finite(pd, k) || t2 >= -c.ztol;
    } else if (cf < 0 && pd->colcnt[k] == c.dn_locks[k] + 1) {
      if (!((hj <= -hk && a >= -cf) || (kcont && hj <= hk * a / cf))) continue;
      t2 = t + term(pd, k, cf, false, true) - term(pd, k, cf, true, false);
      stopped = !hi_finite(pd, k) || t2 >= -c.ztol;
    } else {
      continue;
    }
    if (!stopped) t = t2;
  }
  const bool integer = is_int(pd, j);
  if (stopped) {
    if (!integer) move_lb(c, j, U);
    else if (std::trunc(U) > lo(pd, j)) move_lb(c, j, std::trunc(U));
    return 0;
  }
  const double U2 = U + t / a;
  if (!(pd->lb[j] < U2 - c.feastol)) return 0;
  if (!integer) return move_lb(c, j, U2), 0;
  double u = std::trunc(U2);
  if (u > U2 + c.ztol) u -= 1;
  if (u > lo(pd, j)) move_lb(c, j, u);
  return 0;
}

}  // namespace rbt
