// Affine substitution of one column, x_j = s + m x'_j, over the whole
// working model (shift a bound to zero, scale fractional coefficients to
// integers), recorded for postsolve; and the row gcd tests that tell
// whether a row's integer columns carry integral coefficients and what
// their common divisor is.
#include <cmath>
#include <cstdint>

#include "foundation/fast_round.h"
#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

bool int_lo_inf(int v) { return v <= LPD_IINF_LO; }
bool int_up_inf(int v) { return v >= LPD_IINF_UP; }

// The integer bounds of column j follow x = s + m x'.
void move_int_bounds(ipdata *ip, int t, double s, double m) {
  int &lo = ip->ilb[t], &up = ip->iub[t];
  const int r = static_cast<int>(s >= 0 ? std::trunc(s + 1e-6) : std::trunc(s - 1e-6));
  if (!int_lo_inf(lo)) lo -= r;
  if (!int_up_inf(up)) up -= r;
  if (m < 0) {
    const int q = static_cast<int>(std::trunc(m - 1e-6));
    const int nlo = int_up_inf(up) ? LPD_IINF_LO_STORE : up / q;
    const int nup = int_lo_inf(lo) ? LPD_IINF_UP_STORE : lo / q;
    lo = nlo, up = nup;
    return;
  }
  // x' = x / q keeps the integers of [lo, up] that are multiples of q:
  // lo rounds up and up rounds down, on both sides of zero (a truncating
  // division rounded a negative lower bound up past its multiple, -2 / 2
  // became 0, and a negative upper bound up as well).
  const int q = static_cast<int>(std::trunc(m + 1e-6));
  if (!int_lo_inf(lo)) lo = static_cast<int>(std::ceil(static_cast<double>(lo) / q));
  if (!int_up_inf(up)) up = static_cast<int>(std::floor(static_cast<double>(up) / q));
}

// The integer factor of an integer column's scaling, 0 when m is not one.
int int_factor(double m) {
  const double q = m < 0 ? std::trunc(m - 1e-6) : std::trunc(m + 1e-6);
  return std::fabs(q - m) <= 1e-6 ? static_cast<int>(q) : 0;
}

}  // namespace

int move_mul_j(predata *pd, int j, lpdata *lp, ipdata *ip, double *rhs, double *cost, double s,
               double m, double *lb, double *ub, int *colcnt, const prepar * /*par*/,
               poststack *st) {
  const int t = ip->intmap ? ip->intmap[j] : -1;
  // An integer column stays integer only under a nonzero integer factor.
  if (t >= 0 && int_factor(m) == 0) return 1;
  if (m == 0.0) return 1;
  if (!store_post_mul_bound_move(j, st, s, m)) return 3;
  pd->bndmoved = 1;
  cgraph_delete_vertex(pd->cg, j, 1);
  const lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(lp, i)) continue;
    ac->values[p] = a * m;
    rhs[i] -= s * a;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->indices[q] == j && ar->values[q] != 0.0) {
        ar->values[q] *= m;
        break;
      }
    flag_unsafe(lp, i);
    lp->rowclass[i] = RCLS_MIXED;
  }
  double l = lb[j], u = ub[j];
  if (l > -LPD_INF) l = snap_integral((l - s) / m);
  if (u < LPD_INF) u = snap_integral((u - s) / m);
  if (m < 0) {
    const double nl = u < LPD_INF ? u : -LPD_INF, nu = l > -LPD_INF ? l : LPD_INF;
    l = nl, u = nu;
  }
  lb[j] = l, ub[j] = u;
  if (t < 0) {
    if (pd->impint) pd->impint[j] = 0;
  } else {
    move_int_bounds(ip, t, s, m);
    if (!int_lo_inf(ip->ilb[t])) lb[j] = ip->ilb[t];
    if (!int_up_inf(ip->iub[t])) ub[j] = ip->iub[t];
  }
  lp->objconst += s * cost[j];
  cost[j] *= m;
  (void)colcnt;
  return 0;
}

namespace {

// A zero as +0 (trunc_fast): none of the uses, magnitudes and differences
// with a non-zero coefficient, tells it from -0.
double round_tol(double a, double e) { return a >= -e ? trunc_fast(a + e) : trunc_fast(a - e); }

bool int_typed(const int *intmap, const char *impint, int j) {
  return (intmap && intmap[j] >= 0) || (impint && impint[j]);
}

// Shared body of both gcd tests; opts carries the variant's differences.
struct gcd_opts {
  double d = 1.0;               // divisor of every coefficient
  const double *lb = nullptr;   // skip fixed columns when given
  const double *ub = nullptr;   //
  int skip = -1;                // column left out
  bool bounds_variant = false;  // huge rows keep their result
  int *ncont = nullptr;         // counts the entries of columns not integral-typed
};

int row_gcd(const lpdata *lp, const ipdata *ip, const int *colcnt, int *gcd, double *rgcd, int i,
            double c, double e, int *count, const char *impint, const gcd_opts &o) {
  // Without rgcd the real divisor is not wanted: its steps are left out.
  const bool want_real = rgcd != nullptr;
  *gcd = 1, *count = 0;
  if (want_real) *rgcd = 1.0;
  if (o.ncont) *o.ncont = 0;
  if (row_nl(lp, i)) return 0;
  const lmat *ar = lp->arow;
  bool first = true, huge = false, all_int = true;
  int result = 0;
  // The scan reads the row and the options through locals and keeps its
  // answers in locals, stored once at the end.
  const int *idx = ar->indices, *intmap = ip->intmap;
  const double *val = ar->values, *lb = o.lb, *ub = o.ub;
  const double d = o.d;
  const int skip = o.skip;
  int g = 1, cnt = 0, ncont = 0;
  double rg = 1.0;
  for (int q = ar->starts[i], end = ar->starts[i + 1]; q < end; ++q) {
    const int j = idx[q];
    double a = val[q];
    if (a == 0.0 || colcnt[j] < 0 || j == skip) continue;
    if (lb && lb[j] == ub[j]) continue;
    if (d != 1.0) a /= d;
    const double r = round_tol(a, e);
    const int ri = static_cast<int>(std::fabs(r) < 2e9 ? std::fabs(r) : 2e9);
    if (first)
      g = ri, rg = std::fabs(a);
    else {
      // A divisor of 1 stays 1 whatever the next coefficient.
      if (g != 1) g = zqgcde(g, ri);
      if (want_real && rg != 0.0) rg = zqgcdf(rg, std::fabs(a), 1e-7);
    }
    first = false;
    if (std::fabs(a) > 1e8) huge = true;
    if (!int_typed(intmap, impint, j)) {
      all_int = false;
      ++ncont;
      continue;
    }
    if (std::fabs(a - r) > (std::fabs(r) + 1.0) * c) result = -1;
    else
      ++cnt;
  }
  *count = cnt;
  if (o.ncont) *o.ncont = ncont;
  if (huge && o.bounds_variant) g = 0, rg = 0.0;
  *gcd = g;
  if (want_real) *rgcd = rg;
  if (!all_int) return result;
  if (huge && !o.bounds_variant) {
    *gcd = 1;
    if (want_real) *rgcd = 0.0;
    return 0;
  }
  return result < 0 ? -1 : 1;
}

}  // namespace

int test_row_int_gcd(const lpdata *lp, const ipdata *ip, const int *colcnt, int *gcd, double *rgcd,
                     int i, double c, double e, int *count, const char *impint, int *ncont) {
  gcd_opts o;
  o.ncont = ncont;
  return row_gcd(lp, ip, colcnt, gcd, rgcd, i, c, e, count, impint, o);
}

int test_row_int_gcd_bounds(const lpdata *lp, const ipdata *ip, const int *colcnt, int *gcd,
                            double *rgcd, int i, double d, double /*c*/, double e, int *count,
                            const char *impint, const double *lb, const double *ub, int skip) {
  gcd_opts o;
  o.d = d, o.lb = lb, o.ub = ub, o.skip = skip, o.bounds_variant = true;
  // The bounds form rounds and tests integrality with its rounding tolerance.
  return row_gcd(lp, ip, colcnt, gcd, rgcd, i, e, e, count, impint, o);
}
