// Interval comparisons, logic, IF and set operations.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"

// Returns a tolerance that follows the decimal magnitude of v, about 14 digits below its leading
// one: 1234 has k = 3 and gets 1e-11. Values up to 5e-15, including 0, use k = 0, which keeps
// log10 away from 0.
double interval_cmp_tol(double v) {
  double a = std::fabs(v);
  double k = a > 5e-15 ? std::trunc(std::log10(a)) : 0.0;
  return std::pow(10.0, k - 14);
}

namespace {
inline void put(double *lo, double *hi, double l, double h) {
  *lo = l;
  *hi = h;
}
// The largest tolerance any value of [l, h] gets.
inline double tol_max(double l, double h) {
  return interval_cmp_tol(std::max(std::fabs(l), std::fabs(h)));
}
// An interval that fits neither this test nor exactly_zero can be true or false, and the logic
// functions below answer [0, 1] for it.
bool excludes_zero(double l, double h) { return l > 0 || h < 0; }
bool exactly_zero(double l, double h) { return l == 0 && h == 0; }
}  // namespace

// Comparisons answer [1, 1] for surely true, [0, 0] for surely false and [0, 1] for undecided.
// Here [3, 5] >= [1, 3] is surely true, since the smallest a still reaches the largest b.
void IntervalGtoreq(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al >= bh)
    put(lo, hi, 1, 1);
  else if (ah < bl)
    put(lo, hi, 0, 0);
  else
    put(lo, hi, 0, 1);
}

// The point evaluation takes a > b as a >= b + 1.1 e(b): true on the whole
// box only when the margin holds for the largest b.
void IntervalGthan(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // At b = 1 the margin is 1.1e-14, so a = 1 + 1e-14 lies above b but is still undecided.
  if (al > bh && al >= bh + 1.1 * tol_max(bl, bh))
    put(lo, hi, 1, 1);
  else if (ah <= bl)
    put(lo, hi, 0, 0);
  else
    put(lo, hi, 0, 1);
}

void IntervalLtoreq(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (ah <= bl)
    put(lo, hi, 1, 1);
  else if (al > bh)
    put(lo, hi, 0, 0);
  else
    put(lo, hi, 0, 1);
}

// a < b is evaluated as b >= a + 1.1 e(a).
void IntervalLthan(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (ah < bl && bl >= ah + 1.1 * tol_max(al, ah))
    put(lo, hi, 1, 1);
  else if (al >= bh)
    put(lo, hi, 0, 0);
  else
    put(lo, hi, 0, 1);
}

// a = b is evaluated as b <= a + 0.5 e(a) and a <= b + 1.1 e(b): values
// closer than that count as equal, so only a wider gap proves inequality.
void IntervalEqual(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if ((al > bh && al > bh + 1.1 * tol_max(bl, bh)) || (ah < bl && bl > ah + 0.5 * tol_max(al, ah)))
    put(lo, hi, 0, 0);
  else if (al == bl && bl == ah && ah == bh)
    put(lo, hi, 1, 1);
  else
    put(lo, hi, 0, 1);
}

void IntervalNotequal(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al > bh || ah < bl)
    put(lo, hi, 1, 1);
  else
    put(lo, hi, 0, 1);
}

void IntervalNot(double *lo, double *hi, double xl, double xh) {
  if (excludes_zero(xl, xh))
    put(lo, hi, 0, 0);
  else if (exactly_zero(xl, xh))
    put(lo, hi, 1, 1);
  else
    put(lo, hi, 0, 1);
}

// One operand that is surely nonzero decides the result, whatever was seen before it, so the loop
// stops there. With n = 0 the result is [0, 0], while IntervalExtAnd gives [1, 1].
void IntervalExtOr(const double *l, const double *h, int n, double *lo, double *hi) {
  bool open = false;
  for (int i = 0; i < n; ++i) {
    if (excludes_zero(l[i], h[i])) {
      put(lo, hi, 1, 1);
      return;
    }
    if (!exactly_zero(l[i], h[i])) open = true;
  }
  put(lo, hi, 0, open ? 1 : 0);
}

void IntervalExtAnd(const double *l, const double *h, int n, double *lo, double *hi) {
  bool open = false;
  for (int i = 0; i < n; ++i) {
    if (exactly_zero(l[i], h[i])) {
      put(lo, hi, 0, 0);
      return;
    }
    if (!excludes_zero(l[i], h[i])) open = true;
  }
  if (open)
    put(lo, hi, 0, 1);
  else
    put(lo, hi, 1, 1);
}

void IntervalOr(double *lo, double *hi, double al, double ah, double bl, double bh) {
  double l[2] = {al, bl}, h[2] = {ah, bh};
  IntervalExtOr(l, h, 2, lo, hi);
}

void IntervalAnd(double *lo, double *hi, double al, double ah, double bl, double bh) {
  double l[2] = {al, bl}, h[2] = {ah, bh};
  IntervalExtAnd(l, h, 2, lo, hi);
}

// Gives the hull, so a gap between the operands is included: [1, 2] and [5, 6] give [1, 6].
void IntervalUnion(double *lo, double *hi, double al, double ah, double bl, double bh) {
  put(lo, hi, std::min(al, bl), std::max(ah, bh));
}

void IntervalIf(const double *tol, double *lo, double *hi, double cl, double ch, double al,
                double ah, double bl, double bh) {
  double t = tol ? *tol : 0.0;
  // A null, zero or negative tolerance is raised to this minimum, so that t is positive and a
  // condition of exactly 0 selects the b branch. A condition such as [0, 1] fits neither test and
  // gives the hull of both branches.
  if (t < 2.220446049250313e-16) t = 2.220446049250313e-16;
  if (cl >= t || ch <= -t)
    put(lo, hi, al, ah);
  else if (ch < t && cl > -t)
    put(lo, hi, bl, bh);
  else
    put(lo, hi, std::min(al, bl), std::max(ah, bh));
}

int IntervalIntersect(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al > bh) {
    // Gaps of up to 1e-10, relative to the larger end or to 1, count as touching. [1 + 5e-11, 2]
    // and [0, 1] meet in the single point 1 + 5e-11.
    double g = (bh - al) / std::max({1.0, std::fabs(bh), std::fabs(al)});
    if (g >= -1e-10) bh = al;
  }
  if (bl > ah) {
    double g = (ah - bl) / std::max({1.0, std::fabs(ah), std::fabs(bl)});
    if (g >= -1e-10) bl = ah;
  }
  // The outputs are left unwritten on an empty result, and either pointer may be null.
  if (al > bh || bl > ah) return kIntervalEmpty;
  if (lo) *lo = std::max(al, bl);
  if (hi) *hi = std::min(ah, bh);
  return 0;
}

// Only an end of x can be trimmed, as the result is one interval: [0, 10] without [-1, 4] is [4,
// 10], but without [3, 5] it stays [0, 10].
int IntervalExclude(double *lo, double *hi, double xl, double xh, double el, double eh) {
  double l = xl, h = xh;
  if (xl >= el) {
    if (eh >= xh) return kIntervalEmpty;
    if (eh >= xl) l = eh;
  }
  if (el <= xh && xh <= eh) h = el;
  if (l > h) return kIntervalEmpty;
  put(lo, hi, l, h);
  return 0;
}

int IntervalVectIntersect(int n, const double *al, const double *ah, const double *bl,
                          const double *bh, double *ol, double *oh) {
  // Stops at the first empty component; the components before it have already been written.
  for (int i = 0; i < n; ++i)
    if (IntervalIntersect(&ol[i], &oh[i], al[i], ah[i], bl[i], bh[i])) return kIntervalEmpty;
  return 0;
}

void IntervalVectUnion(int n, const double *al, const double *ah, const double *bl,
                       const double *bh, double *ol, double *oh) {
  for (int i = 0; i < n; ++i) IntervalUnion(&ol[i], &oh[i], al[i], ah[i], bl[i], bh[i]);
}

int IntervalOverlap(double al, double ah, double bl, double bh) {
  return IntervalIntersect(nullptr, nullptr, al, ah, bl, bh) == 0 ? 5 : 1;
}

// The order of the tests decides the code. Single-point meetings come first, so a = [2, 2] inside
// [1, 3] gives 6, not 9. Equality comes before the containment tests because equal intervals pass
// both of them. Partial overlap, such as [1, 4] with [2, 6], is left for 4.
int IntervalRelation(double al, double ah, double bl, double bh) {
  double ml, mh;
  if (IntervalIntersect(&ml, &mh, al, ah, bl, bh)) return bh < al ? 2 : 3;
  if (ml == mh && ml == al) return 6;
  if (ml == mh && ml == ah) return 7;
  if (al == bl && ah == bh) return 8;
  if (al >= bl && ah <= bh) return 9;
  if (bl >= al && bh <= ah) return 10;
  return 4;
}
