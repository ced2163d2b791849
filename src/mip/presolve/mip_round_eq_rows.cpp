// The equality-row stages of the rounded bound tightening. A slack partner
// lets an equality row behave like a ranged row, so dual arguments still
// hold for a column j in it. With one such row and inequality rows that
// lock j one way only, other columns of the row that nothing else holds
// back in the needed direction (followers) can absorb a move of j: j's
// bound on the side the objective does not prefer comes to where the
// followers reach their bounds, and j is fixed when one can absorb without
// limit. When every equality row of j has a slack partner, the values the
// rows give j with each partner at a bound cap j where the partners' costs
// allow.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr double kLow = -1000, kHigh = 1000;  // new bounds stay on this side unless they fix j
constexpr double kFar = 1e6;
constexpr double kRoundMax = 1e8;
constexpr double kContInf = 1e28;

// A copy of one side of a row's activity bounds.
struct side {
  double res;  // rhs minus the finite part
  int nfin;    // finite contributions
};

// The term b * bound of column k and whether that bound is finite.
bool bound_term(const predata *pd, int k, double b, bool upper, double *t) {
  const bool fin = upper ? rbt::hi_finite(pd, k) : rbt::lo_finite(pd, k);
  *t = fin ? b * (upper ? rbt::hi(pd, k) : rbt::lo(pd, k)) : 0.0;
  return fin;
}

// Takes column k's term (coefficient b) out of side d, where it sits at
// its lower (at_upper false) or upper bound.
void take_out(const predata *pd, int k, double b, bool at_upper, side &d) {
  double t = 0.0;
  if (bound_term(pd, k, b, at_upper, &t)) d.res += t, --d.nfin;
}
// Puts it in at the other bound; false when that bound is infinite.
bool put_in(const predata *pd, int k, double b, bool at_upper, side &d) {
  double t = 0.0;
  if (!bound_term(pd, k, b, at_upper, &t)) return false;
  d.res -= t, ++d.nfin;
  return true;
}

double round_up_int(const rbt_ctx &c, double D, double ub) {
  if (!(kLow < D && D < ub - c.min_gain && D < kRoundMax)) return D;
  double t = std::trunc(D + c.round_tol);
  if (D - c.ztol > t) t += 1;
  return t;
}
double round_down_int(const rbt_ctx &c, double U) {
  double t = std::trunc(U + c.round_tol);
  if (t > U + c.ztol) t -= 1;
  return t;
}

// Fixes j at v: the other bound moves onto it, then the column goes.
int fix_at(rbt_ctx &c, int j, double v) {
  if (rbt::hi(c.pd, j) != v) rbt::move_ub(c, j, v);
  if (rbt::lo(c.pd, j) != v) rbt::move_lb(c, j, v);
  return rbt::remove_if_fixed(c, j, true) == PRESOLVE_PASS_NOMEM ? PRESOLVE_PASS_NOMEM : 0;
}

// The follower visit of the equality-row stage for one direction (down:
// j's upper bound). Moves the followers' terms on the side d that j's
// bound is read from; *mode becomes negative when a follower can absorb
// without limit. *dearest gets the largest cost per unit of j's move that
// a follower asks (down; the least hk going up), never one that gains.
// The number of followers.
int followers(rbt_ctx &c, int j, int e, double a, bool down, int *mode, side &d,
              double *dearest) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  const double hj = rbt::dir_cost(pd, j);
  int count = 0;
  for (int q = ar->starts[e]; q < ar->starts[e + 1]; ++q) {
    const int k = ar->indices[q];
    const double b = ar->values[q];
    if (k == j || b == 0.0 || pd->colcnt[k] < 0 || col_nl(pd->lp, k)) continue;
    // An integer follower moves in whole units only: it can absorb the
    // moves of an integer j with a coefficient of the same size, not the
    // arbitrary moves of a continuous j.
    if (is_int(pd, k) && (!is_int(pd, j) || std::fabs(std::fabs(b) - std::fabs(a)) > c.ztol))
      continue;
    // k moves up when j goes down and a b > 0, or j goes up and a b < 0.
    const bool k_up = down == (a * b > 0);
    const bool free_way = k_up ? pd->colcnt[k] == c.dn_locks[k] + 1
                               : pd->colcnt[k] == c.up_locks[k] + 1;
    if (!free_way) continue;
    const double hk = pd->lp->objsign * a * pd->cost[k] / b;
    if (down ? !(hj >= hk) : !(hj <= hk)) continue;
    *dearest = down ? std::max(*dearest, hk) : std::min(*dearest, hk);
    ++count;
    // On side d the term of k sits at the bound it moves away from.
    take_out(pd, k, b, !k_up, d);
    if (!put_in(pd, k, b, k_up, d)) *mode = -std::abs(*mode);
  }
  return count;
}

}  // namespace

namespace rbt {

int eq_row_stage(rbt_ctx &c, int j, const col_scan &s) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int e = s.last_eq;
  const double a = s.eq_coef, h = dir_cost(pd, j);
  int ub_mode = h >= 0 ? (s.n_dn > 0 ? 2 : 1) : 0;
  int lb_mode = h <= 0 ? (s.n_dn == 0 ? 2 : 1) : 0;
  fresh_row(pd, e);
  side mn{lp->row_minres[e], lp->row_nmin[e]}, mx{lp->row_maxres[e], lp->row_nmax[e]};
  // j's upper bound is read from the minimum side when a > 0, its lower
  // bound from the maximum side (the other way round for a < 0).
  side &ub_side = a > 0 ? mn : mx, &lb_side = a > 0 ? mx : mn;
  // A move of j that followers absorb in row e is paid for out of j's
  // objective gain: a paid partner move in j's inequality rows gets only
  // what is left (x4 going down is paid back exactly by its follower, so a
  // partner of its other row can take nothing).
  double dear_dn = 0.0, dear_up = 0.0;
  int n = 0;
  if (ub_mode) n += followers(c, j, e, a, true, &ub_mode, ub_side, &dear_dn);
  if (lb_mode) n += followers(c, j, e, a, false, &lb_mode, lb_side, &dear_up);
  const bool lf = lo_finite(pd, j), uf = hi_finite(pd, j);
  if (lb_mode == -1) {
    if (ub_mode == -1 && lf) return fix_at(c, j, lo(pd, j));
    if (uf) return fix_at(c, j, hi(pd, j));
  } else if (ub_mode == -1 && lf) {
    return fix_at(c, j, lo(pd, j));
  }
  if (n == 0) return 0;
  // j's own terms out of the copy.
  take_out(pd, j, a, a < 0, mn);
  take_out(pd, j, a, a > 0, mx);
  const double p = mn.res / a, q = mx.res / a;
  const int nt = lp->row_nnz[e];
  const bool integer = is_int(pd, j);
  if (ub_mode) {
    const bool fin = a > 0 ? nt == mn.nfin + 1 : nt == mx.nfin + 1;
    if (fin || ub_mode < 0) {
      double value = ub_mode < 0 ? lo(pd, j) : (a > 0 ? p : q);
      if (std::abs(ub_mode) == 2) value = std::max(value, find_max_ub_j(c, j, h - dear_dn));
      const double lb = lo(pd, j), ub = hi(pd, j);
      double v = std::max(lb, value);
      if (integer) v = round_up_int(c, v, ub);
      if (v < ub - c.min_gain && v < kFar && (v > kLow || std::fabs(lb - v) <= c.ztol)) {
        move_ub(c, j, v);
        if (remove_if_fixed(c, j, false) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
        if (pd->colcnt[j] < 0) return 0;
      }
    }
  }
  if (lb_mode) {
    const bool fin = a > 0 ? nt == mx.nfin + 1 : nt == mn.nfin + 1;
    if (fin || lb_mode < 0) {
      double value = lb_mode < 0 ? hi(pd, j) : (a > 0 ? q : p);
      if (std::abs(lb_mode) == 2) value = std::min(value, find_min_lb_j(c, j, h - dear_up));
      const double lb = lo(pd, j), ub = hi(pd, j);
      double v = std::min(ub, value);
      if (integer) v = round_down_int(c, v);
      if (v > lb + c.min_gain && v > -kFar && (v < kHigh || std::fabs(ub - v) <= c.ztol)) {
        move_lb(c, j, v);
        if (remove_if_fixed(c, j, false) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
      }
    }
  }
  return 0;
}

namespace {

// What one slack-partnered equality row gives j in the slack-equality
// stage.
struct slack_row {
  bool ok = false;       // the partner and the needed sums exist
  double hi = -1e30;     // greatest value of j the row gives
  double lo = 1e30;      // least value
  double q = 0.0;        // the partner's cost per unit of j
};

slack_row slack_values(rbt_ctx &c, int j, int e) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  slack_row out;
  double g = 0.0;
  const int s = partner(c, e, j, &g);
  if (s < 0) return out;
  const double a = coef_in_row(pd, e, j);
  fresh_row(pd, e);
  side mn{lp->row_minres[e], lp->row_nmin[e]}, mx{lp->row_maxres[e], lp->row_nmax[e]};
  for (auto [k, b] : {std::pair<int, double>{s, g}, {j, a}}) {
    take_out(pd, k, b, b < 0, mn);
    take_out(pd, k, b, b > 0, mx);
  }
  const int rest = lp->row_nnz[e] - 2;
  // s where g s is largest with the rest at its minimum; s at the other
  // bound with the rest at its maximum.
  const double big = g > 0 ? pd->ub[s] : pd->lb[s], small = g > 0 ? pd->lb[s] : pd->ub[s];
  bool any = false;
  for (int pass = 0; pass < 2; ++pass) {
    const double sv = pass == 0 ? big : small;
    const side &d = pass == 0 ? mn : mx;
    if (!(std::fabs(sv) < kContInf)) continue;
    if (d.nfin != rest) return out;
    const double v = (d.res - g * sv) / a;
    out.hi = std::max(out.hi, v), out.lo = std::min(out.lo, v);
    any = true;
  }
  if (!any) return out;
  out.ok = true;
  out.q = lp->objsign * a * pd->cost[s] / g;
  return out;
}

}  // namespace

int slack_eq_stage(rbt_ctx &c, int j, const col_scan &s) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const double h = dir_cost(pd, j);
  double A = -1e30, Z = 1e30;
  bool all_ub = true, all_lb = true, first_ub = true, first_lb = true;
  // Every partner moves with j, at q per unit of j's move down (-q going
  // up), and is paid out of j's gain h before a partner of j's inequality
  // rows may take the rest; a partner that gains adds nothing.
  double paid_dn = 0.0, paid_up = 0.0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int e = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, e) || lp->rowtype[e] != LPD_ROW_EQ) continue;
    const slack_row r = slack_values(c, j, e);
    if (!r.ok) return 0;
    A = std::max(A, r.hi), Z = std::min(Z, r.lo);
    const double a = ac->values[p];
    const double t = (a > 0 ? h : -h) - r.q;
    const bool for_ub = t >= -c.ztol && (first_ub || r.q <= 0);
    const bool for_lb = t <= c.ztol && (first_lb || r.q >= 0);
    if (for_ub) first_ub = false, paid_dn += std::max(r.q, 0.0);
    if (for_lb) first_lb = false, paid_up += std::min(r.q, 0.0);
    all_ub &= for_ub, all_lb &= for_lb;
  }
  const int n_dn = s.n_dn, n_up = s.n_up;
  const bool integer = is_int(pd, j);
  if (h >= 0 && all_ub && (n_dn == 0 || n_up == 0)) {
    const double lb = lo(pd, j), ub = hi(pd, j);
    double v = std::max(lb, A);
    if (n_dn > 0) v = std::max(v, find_max_ub_j(c, j, h - paid_dn));
    if (integer) v = round_up_int(c, v, ub);
    if (v < ub - c.min_gain && v < kFar && (v > kLow || std::fabs(v - lb) <= c.ztol))
      move_ub(c, j, v);
  }
  if (h <= 0 && all_lb && (n_up == 0 || n_dn == 0)) {
    const double lb = lo(pd, j), ub = hi(pd, j);
    double v = std::min(ub, Z);
    if (n_up > 0) v = std::min(v, find_min_lb_j(c, j, h - paid_up));
    if (integer) v = round_down_int(c, v);
    if (v > lb + c.min_gain && v > -kFar && (v < kHigh || std::fabs(ub - v) <= c.ztol)) {
      move_lb(c, j, v);
      if (remove_if_fixed(c, j, true) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
    }
  }
  return 0;
}

}  // namespace rbt
