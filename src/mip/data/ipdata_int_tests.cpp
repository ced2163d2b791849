// Integrality tests of the ipdata integer view: whether a point is integral
// (and inside the integer bounds), how many integer columns are fractional,
// which ones with their integer parts and fractions, and the ordered
// violation lists that branching and cuts read (clearly fractional columns
// first in list order, slightly fractional ones after them in reverse
// order, and for the basis variant the integral basic columns last).
//
// A value x has fraction f = |x - trunc(x)| (0 beyond 2147483646) and
// distance d = min(f, 1 - f); it is integral when d <= atol and
// d / (|x| + 1) <= rtol, and for a big-M column also d <= the tight limit.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"

namespace {

// Most values of a relaxation point of 0/1 columns are 0 or 1: those are
// answered before the truncation.
bool zero_or_one(double x) { return x == 0.0 || x == 1.0; }

double distance(double x) {
  if (zero_or_one(x) || std::fabs(x) > 2147483646.0) return 0.0;
  const double f = std::fabs(x - std::trunc(x));
  return std::min(f, 1.0 - f);
}

double bigm_limit(double atol) { return std::max(1e-16, std::min(1e-10, atol * atol)); }

bool is_bigm(const ipdata *ip, int j) {
  return ip->colflags_ref && (ip->colflags_ref[j] & COLF_BIGM);
}

bool integral(double x, double d, double atol, double rtol, bool bigm) {
  return d <= atol && d / (std::fabs(x) + 1.0) <= rtol && (!bigm || d <= bigm_limit(atol));
}

// Distance of integer position k under the bound test: 0.5 when outside.
double bounded_distance(const ipdata *ip, int k, double x, double atol) {
  const int l = ip->ilb[k], u = ip->iub[k];
  if ((lpd_ilb_finite(l) && x < l - atol) || (lpd_iub_finite(u) && x > u + atol)) return 0.5;
  return distance(x);
}

// Fraction used by the violation lists (threshold rule of istep).
double list_fraction(const ipdata *ip, int k, int j, double x, double d) {
  if (!ip->istep || (ip->colflags_ref && (ip->colflags_ref[j] & COLF_SEMICONT))) return d;
  const double s = ip->istep[k];
  return s > 1 && x < s ? (s - x) / s : d;
}

bool slightly_fractional(double x, double d, double atol, double rtol, bool bigm, double limit) {
  const bool band =
      d <= std::min(1e-4, 100 * atol) || d / (std::fabs(x) + 1) <= std::min(1e-4, 100 * rtol);
  return band && !(bigm && d > limit);
}

}  // namespace

int ipdata_value_is_int(double x, double atol, double rtol, int bigm) {
  return integral(x, distance(x), atol, rtol, bigm != 0);
}

int ipdata_is_x_int(const ipdata *ip, const double *x, double *sum, int, double atol, double rtol) {
  int ok = 1;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    const double d = bounded_distance(ip, k, x[j], atol);
    if (d != 0.5 && integral(x[j], d, atol, rtol, is_bigm(ip, j))) continue;
    ok = 0;
    if (!sum) return 0;
    *sum += d;
  }
  return ok;
}

int ipdata_is_x_int3(const ipdata *ip, const double *x, int *count, double atol, double rtol) {
  int bad = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    const double d = bounded_distance(ip, k, x[j], atol);
    if (d == 0.5 || !integral(x[j], d, atol, rtol, is_bigm(ip, j))) ++bad;
  }
  if (count) *count = bad;
  return bad == 0;
}

int ipdata_numfrac_x(const ipdata *ip, const double *x, double atol, double rtol) {
  // A value that is a whole number has distance 0, which passes every
  // test exactly when the tolerances are not negative.
  const bool whole_ok = integral(0.0, 0.0, atol, rtol, false);
  int bad = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    const double v = x[j];
    if (zero_or_one(v) || v == std::trunc(v)) {
      bad += !whole_ok;
      continue;
    }
    bad += !integral(v, distance(v), atol, rtol, is_bigm(ip, j));
  }
  return bad;
}

int ipdata_is_x_int2(const ipdata *ip, const double *x, double atol, double rtol) {
  return ipdata_numfrac_x(ip, x, atol, rtol);
}

void ipdata_vio_ints(const ipdata *ip, const double *x, int *count, int *cols, int *ints,
                     double *fracs, double atol, double rtol, int *strong) {
  const double la = strong ? atol / 10 : atol, lr = strong ? rtol / 10 : rtol;
  int cnt = 0, st = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    const double v = x[j], d = distance(v);
    const bool bigm = is_bigm(ip, j);
    if (integral(v, d, la, lr, bigm)) continue;
    cols[cnt] = j;
    if (v < ip->ilb[k]) ints[cnt] = ip->ilb[k], fracs[cnt] = std::fabs(v - std::trunc(v));
    else if (v > ip->iub[k]) ints[cnt] = ip->iub[k] - 1, fracs[cnt] = std::fabs(v - std::trunc(v));
    else ints[cnt] = static_cast<int>(std::trunc(v)), fracs[cnt] = v - std::trunc(v);
    ++cnt;
    if ((d > atol && d / (std::fabs(v) + 1) > rtol) || (bigm && d > bigm_limit(la))) ++st;
  }
  *count = cnt;
  if (strong) *strong = st;
}

void ipdata_compute_fracs(const ipdata *ip, const double *x, int *count, int *cols, int *ints,
                          double *fracs, int at_bound_only) {
  int w = 0;
  for (int t = 0; t < *count; ++t) {
    const int j = cols[t], k = ip->intmap[j];
    const double v = x[j], part = std::fabs(v - std::trunc(v));
    const bool at_bound = v == ip->iub[k] || v == ip->ilb[k];
    if (v == ip->iub[k]) ints[t] = ip->iub[k] - 1, fracs[t] = 0.001;
    else if (v == ip->ilb[k]) ints[t] = ip->ilb[k], fracs[t] = 0.999;
    else if (v < ip->ilb[k]) ints[t] = ip->ilb[k], fracs[t] = std::max(1e-5, part);
    else if (v > ip->iub[k]) ints[t] = ip->iub[k] - 1, fracs[t] = std::max(1e-5, part);
    else ints[t] = static_cast<int>(std::trunc(v)), fracs[t] = v - std::trunc(v);
    if (at_bound_only && !at_bound) continue;
    cols[w] = cols[t], ints[w] = ints[t], fracs[w] = fracs[t];
    ++w;
  }
  if (at_bound_only) *count = w;
}

int ipdata_x_vio_list(const ipdata *ip, const double *x, int *list, int *nsecond, int *nfixfrac,
                      int, double atol, double rtol) {
  int first = 0, second = 0, fixfrac = 0;
  const double limit = bigm_limit(atol);
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    const double v = x[j], d = distance(v);
    const bool bigm = is_bigm(ip, j);
    const bool ok = integral(v, d, atol, rtol, bigm);
    if (ip->ilb[k] == ip->iub[k]) {
      fixfrac += !ok;
      continue;
    }
    if (ok) continue;
    const double f = list_fraction(ip, k, j, v, d);
    if (slightly_fractional(v, f, atol, rtol, bigm, limit))
      list[ip->nint - 1 - second++] = j;  // second group fills from the back
    else
      list[first++] = j;
  }
  // Move the second group right behind the first; filling from the back left
  // it in reverse list order already.
  for (int t = 0; t < second; ++t) list[first + t] = list[ip->nint - second + t];
  if (nsecond) *nsecond = second;
  if (nfixfrac) *nfixfrac = fixfrac;
  return first + second;
}

namespace {

// Group of a basic integer position for the basis-aware list: 0 skipped,
// 1 clearly fractional, 2 slightly fractional, 3 integral; fixed positions
// count in *fixfrac when their value is not integral.
int basis_group(const ipdata *ip, int k, const int *status, const double *x, double atol,
                double rtol, int *fixfrac) {
  const int j = ip->intlist[k];
  if (status[j] < 0) return 0;
  const double v = x[j], w = std::max({atol, 1e-5, rtol});
  const int l = ip->ilb[k], u = ip->iub[k];
  const bool out = v < l - (std::abs(l) + 1.0) * w || v > u + (std::abs(u) + 1.0) * w;
  const double d = out ? 0.5 : distance(v);
  const bool bigm = is_bigm(ip, j);
  const bool ok = !out && integral(v, d, atol, rtol, bigm);
  if (l == u) {
    if (fixfrac) *fixfrac += !ok;
    return 0;
  }
  if (ok) return 3;
  const double f = list_fraction(ip, k, j, v, d);
  return !out && slightly_fractional(v, f, atol, rtol, bigm, bigm_limit(atol)) ? 2 : 1;
}

}  // namespace

int ipdata_x_vio_list_basis(const ipdata *ip, const int *status, const double *x, int *list,
                            int *nsecond, int *nthird, double atol, double rtol, int *nfixfrac) {
  // The three groups are filled in three orders; each position's group is
  // found once (a search calls this at every node).
  static thread_local std::vector<unsigned char> group;
  group.resize(static_cast<size_t>(std::max(ip->nint, 0)));
  int at = 0, fixfrac = 0, n2 = 0, n3 = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int g = basis_group(ip, k, status, x, atol, rtol, &fixfrac);
    group[k] = static_cast<unsigned char>(g);
    if (g == 1) list[at++] = ip->intlist[k];
    n2 += g == 2, n3 += g == 3;
  }
  const int first = at;
  if (n2 > 0)
    for (int k = ip->nint - 1; k >= 0; --k)
      if (group[k] == 2) list[at++] = ip->intlist[k];
  const int second = at - first;
  if (n3 > 0)
    for (int k = 0; k < ip->nint; ++k)
      if (group[k] == 3) list[at++] = ip->intlist[k];
  if (nsecond) *nsecond = second;
  if (nthird) *nthird = at - first - second;
  if (nfixfrac) *nfixfrac = fixfrac;
  return first + second;
}
