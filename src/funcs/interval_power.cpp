// Interval powers, integer parts, decimal rounding, modulo and list
// operators.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {
// Stands for an unbounded end throughout these functions. An empty result is written as the
// reversed pair lo = 1e300, hi = -1e300.
constexpr double kBig = 1e300;
constexpr double kEps = 2.220446049250313e-16;

inline void round_out(double *lo, double *hi, double l, double h) {
  *lo = interval_round_lo(l);
  *hi = interval_round_hi(h);
}
inline bool is_int(double v) { return std::trunc(v) == v; }
// The fabs is needed because fmod keeps the sign of its first argument: for -3 it would give -1,
// not 1.
inline bool is_odd_int(double v) { return is_int(v) && std::fmod(std::fabs(v), 2.0) == 1.0; }
double rp(bool upper, double x, double n) { return RPowerXN(upper ? 1 : -1, x, n); }
}  // namespace

// Returns one end of an enclosure of x^n, the upper one when which is 1 and the lower one
// otherwise. The exponent is truncated first. A negative exponent multiplies an enclosure of 1/x
// instead of x, so x = 2, n = -3 multiplies 0.5 three times and gives 0.125. For n = 0 no
// multiplication runs and the result is 1.
double RPowerXN(int which, double x, double n) {
  n = std::trunc(n);
  double fl, fh;
  if (n > 0)
    fl = fh = x;
  else
    IntervalDivide(&fl, &fh, 1, 1, x, x);
  double l, h;
  // Repeated multiplication keeps both bounds but takes |n| steps, so from 10000 on a single pow
  // call is used and its result is capped at the unbounded mark.
  if (static_cast<float>(std::fabs(n)) < 10000.0f) {
    l = h = 1;
    long k = static_cast<long>(std::fabs(n));
    for (long i = 0; i < k; ++i) IntervalMultiply(&l, &h, l, h, fl, fh);
  } else {
    double p = std::pow(x, n);
    if (p <= -kBig)
      l = h = -kBig;
    else if (p >= kBig)
      l = h = kBig;
    else if (p == 0)
      l = h = 0;
    else
      l = interval_round_lo(p), h = interval_round_hi(p);
  }
  return which == 1 ? h : l;
}

namespace {

// Point negative base, exponent interval: only integer exponents give real
// values. Small ranges are enumerated; wider ones take the extreme
// exponents of each parity.
void neg_base_interval_exp(double *lo, double *hi, double x, double yl, double yh) {
  // Keeps only the integers inside the exponent range: [1.2, 3.7] leaves 2 and 3, while [1.2, 1.8]
  // leaves 2 > 1, which is the empty case.
  double nl = std::ceil(yl), nh = std::floor(yh);
  if (nl > nh) {
    *lo = kBig, *hi = -kBig;  // no real value at all
    return;
  }
  double l = kBig, h = -kBig;
  if (nh - nl <= 64) {
    for (double k = nl; k <= nh; k += 1) {
      l = std::min(l, rp(false, x, k));
      h = std::max(h, rp(true, x, k));
    }
  } else {
    // |x|^k is monotone in k, so each parity has its extremes at its own smallest and largest
    // exponent. Two neighbours at each end of the range cover both parities.
    for (double k : {nl, nl + 1, nh - 1, nh}) {
      l = std::min(l, rp(false, x, k));
      h = std::max(h, rp(true, x, k));
    }
  }
  round_out(lo, hi, l, h);
}

}  // namespace

// The order of the cases matters: exponents of exactly 0 or 1 come first, then a point base, then
// a point exponent, and last two real intervals. Later cases rely on what the earlier ones have
// taken out, for example that xl and xh differ. An exponent of exactly 0 gives 1 even when the
// base contains 0.
int IntervalPower(double *lo, double *hi, double xl, double xh, double yl, double yh) {
  if (yl == 0 && yh == 0) {
    round_out(lo, hi, 1, 1);
    return 0;
  }
  if (yl == 1 && yh == 1) {
    round_out(lo, hi, xl, xh);
    return 0;
  }
  if (xl == xh) {
    double x = xl;
    if (yl == yh) {
      double y = yl;
      double v = is_int(y) ? rp(false, x, y) : std::pow(x, y);
      if (is_int(y)) {
        round_out(lo, hi, rp(false, x, y), rp(true, x, y));
      } else {
        round_out(lo, hi, v, v);
      }
      return 0;
    }
    if (std::fabs(x) <= kEps) {
      // The point evaluation treats such a base as zero: x^y for a positive
      // x, 0 otherwise.
      if (yl < 0) {
        round_out(lo, hi, -kBig, kBig);
      } else if (x > 0) {
        double a = std::pow(x, yl), b = std::pow(x, yh);
        round_out(lo, hi, std::min({a, b, 0.0}), std::max(a, b));
      } else {
        // Here yl is 0 or more. An exponent range starting at 0 includes 0^0, which counts as 1,
        // so the upper end must be 1.
        round_out(lo, hi, 0, yl <= 0 ? 1.0 : 0.0);
      }
      return 0;
    }
    if (x > 0) {
      // For a fixed positive base the power is monotone in y, so the two ends are enough. The min
      // and max are needed for bases below 1: 0.5^[1, 2] has ends 0.5 and 0.25.
      double a = std::pow(x, yl), b = std::pow(x, yh);
      round_out(lo, hi, std::min(a, b), std::max(a, b));
      return 0;
    }
    neg_base_interval_exp(lo, hi, x, yl, yh);
    return 0;
  }
  if (yl == yh) {
    double y = yl;
    // Even positive powers fall to 0 and rise again, so a base that straddles 0 has its minimum
    // inside: [-3, 2]^2 is [0, 9], not [4, 9].
    if (is_int(y) && y > 0 && !is_odd_int(y)) {
      if (xl < 0 && 0 < xh) {
        *lo = 0;
        *hi = std::max(rp(true, xl, y), rp(true, xh, y));
      } else if (xh <= 0) {
        *lo = rp(false, xh, y), *hi = rp(true, xl, y);
      } else {
        *lo = rp(false, xl, y), *hi = rp(true, xh, y);
      }
      return 0;
    }
    if (!is_int(y) && xl < 0) {
      double ip;
      double fr = std::modf(y, &ip);
      // Recognises exponents of the form 1/q, positive or negative, with q a whole number of at
      // least 2. For y = 0.5, q is 2 and the root is even; for y = 1.0/3, the division rounds back
      // to exactly 3 and the root is odd.
      double q = fr != 0 ? 1 / std::fabs(fr) : 0;
      bool root = ip == 0 && q >= 2 && q == std::trunc(q);
      if (root && std::fmod(q, 2.0) == 0) {
        // An even root has no real value for a negative base, so that part is cut off and the code
        // below handles the rest: [-4, 9]^0.5 continues as [0, 9] and gives [0, 3].
        xl = 0;
        if (xh < 0) {
          *lo = kBig, *hi = -kBig;
          return 0;
        }
      } else if (root && y > 0) {
        // An odd root is increasing and symmetric about 0. Since pow can't take a negative base
        // with a fractional exponent, the sign is moved outside: [-8, 27]^(1/3) gives [-2, 3]
        // before rounding.
        if (xh < 0) {
          *lo = -std::pow(-xl, y), *hi = -std::pow(-xh, y);
        } else {
          *lo = -std::pow(-xl, y), *hi = std::pow(xh, y);
        }
        // Rounded outward so that the root of each end stays inside.
        *lo = interval_round_lo(*lo);
        *hi = interval_round_hi(*hi);
        return 0;
      } else if (root) {
        // Odd root with a negative exponent: decreasing on each side of 0.
        if (xh < 0)
          round_out(lo, hi, -std::pow(-xh, y), -std::pow(-xl, y));
        else
          round_out(lo, hi, -kBig, kBig);
        return 0;
      } else {
        // For other fractional exponents the negative part of the base is dropped if the interval
        // reaches 0: [-1, 4]^1.5 gives [0, 8] before rounding.
        if (xh >= 0 && y < 0)
          round_out(lo, hi, std::pow(xh, y), kBig);
        else if (xh >= 0)
          round_out(lo, hi, 0, std::pow(xh, y));
        else
          round_out(lo, hi, -kBig, 0);
        return 0;
      }
    }
    // Negative powers have a pole at 0, so bases that touch or straddle it must be handled before
    // the end-point formulas below. [0, 2]^-1 runs from 0.5 to the unbounded mark.
    if (y < 0) {
      if (xl == 0) {
        *lo = is_int(y) ? rp(false, xh, y) : interval_round_lo(std::pow(xh, y));
        *hi = kBig;
        return 0;
      }
      if (xh == 0) {
        *lo = -kBig;
        // Even negative powers grow without bound toward 0 from the left.
        if (is_int(y) && !is_odd_int(y))
          *hi = kBig, *lo = rp(false, xl, y);
        else
          *hi = is_odd_int(y) ? rp(true, xl, y) : interval_round_hi(std::pow(xl, y));
        return 0;
      }
      if (xl < 0 && 0 < xh) {
        *lo = -kBig, *hi = kBig;
        return 0;
      }
    }
    if (is_int(y)) {
      // What is left is monotone over the whole base interval: odd positive powers, and negative
      // powers on one side of 0. The min and max put decreasing cases in order, as in [2, 4]^-1,
      // where the ends give 0.5 and 0.25.
      double a = interval_round_lo(rp(false, xl, y)), b = interval_round_lo(rp(false, xh, y));
      double c = interval_round_hi(rp(true, xl, y)), d = interval_round_hi(rp(true, xh, y));
      *lo = std::min(a, b), *hi = std::max(c, d);
      return 0;
    }
    double a = std::pow(xl, y), b = std::pow(xh, y);
    round_out(lo, hi, std::min(a, b), std::max(a, b));
    return 0;
  }
  // Interval base and interval exponent.
  if (yh - yl < 1 && std::trunc(yl) == std::trunc(yh)) {
    // With a narrow exponent range, the negative part of a base that reaches 0 is ignored, and the
    // shortened interval goes on to the cases below.
    if (xl < 0 && 0 <= xh) {
      xl = 0;
    } else if (xh < 0) {
      // A range such as [-0.2, 0.3] has 0 as its only integer, and x^0 is 1. Other narrow ranges
      // give the whole line.
      if (yl <= 0 && 0 <= yh)
        round_out(lo, hi, 1, 1);
      else
        *lo = -kBig, *hi = kBig;
      return 0;
    }
  }
  if (xl >= kEps) {
    // For a positive base the power is monotone in x and in y separately, so its extremes lie at
    // the four corners. [2, 3]^[-1, 2] has corners 0.5, 4, 1/3 and 9, which gives [1/3, 9].
    double c[4] = {std::pow(xl, yl), std::pow(xl, yh), std::pow(xh, yl), std::pow(xh, yh)};
    // Rounded outward so that the library's own rounding stays inside.
    round_out(lo, hi, *std::min_element(c, c + 4), *std::max_element(c, c + 4));
    return 0;
  }
  if (xh <= -kEps) {
    // The sign depends on the exponent's parity, so only the magnitude is bounded and used on both
    // sides: [-3, -2]^[1, 2] gives [-9, 9].
    double M =
        std::max({interval_round_hi(std::pow(-xl, yl)), interval_round_hi(std::pow(-xl, yh)),
                  interval_round_hi(std::pow(-xh, yl)), interval_round_hi(std::pow(-xh, yh))});
    *lo = -M, *hi = M;
    return 0;
  }
  if (yl < 0) {
    *lo = -kBig, *hi = kBig;
    return 0;
  }
  double l = std::min(interval_round_lo(-std::pow(-xl, yl)), interval_round_lo(-std::pow(-xl, yh)));
  // The term -l mirrors the negative end, because an even exponent turns it positive: [-2, 1]^[1,
  // 3] has l = -8 and so needs h = 8.
  double h = std::max({-l, interval_round_hi(std::pow(std::max(xh, 0.0), yl)),
                       interval_round_hi(std::pow(std::max(xh, 0.0), yh))});
  if (xl >= 0) l = 0;
  *lo = l, *hi = h;
  return 0;
}

// Computes x * |x|^(p - 1), which keeps the sign of x. For x = -3, p = 2 this is -3 * 3 = -9.
void IntervalSignPower(double *lo, double *hi, double xl, double xh, double pl, double ph) {
  double al, ah, ql, qh, ml, mh;
  IntervalAbs(&al, &ah, xl, xh);
  // p - 1 is rounded outward as well: an exponent off by one rounding step
  // moves a large base's power by far more than one.
  IntervalPower(&ql, &qh, al, ah, interval_round_lo(pl - 1), interval_round_hi(ph - 1));
  IntervalMultiply(&ml, &mh, xl, xh, ql, qh);
  // A power that reached the unbounded mark stays unbounded after the
  // product, whatever factor multiplies it.
  if (qh >= kBig) {
    if (xh > 0) mh = kBig;
    if (xl < 0) ml = -kBig;
  }
  round_out(lo, hi, ml, mh);
}

// Bounds go through the point kernels themselves (both nondecreasing), so the
// enclosure holds exactly the values the point evaluation gives, its snap to
// nearby integers included.
void IntervalFloor(double *lo, double *hi, double xl, double xh) {
  double l, h;
  CalcFloor(&xl, &l, nullptr);
  CalcFloor(&xh, &h, nullptr);
  if (lo) *lo = l;
  if (hi) *hi = h;
}

// The inputs are passed by value, so a caller may use the same variables for input and output, as
// IntervalMod does. A null lo or hi is skipped.
void IntervalInt(double *lo, double *hi, double xl, double xh) {
  double l, h;
  CalcInt(&xl, &l, nullptr);
  CalcInt(&xh, &h, nullptr);
  if (lo) *lo = l;
  if (hi) *hi = h;
}

namespace {
// Rounding kernels are monotone in x for fixed digits, but not in the digit
// count: every integer digit count the interval can produce is visited.
void round_enclosure(double *lo, double *hi, double xl, double xh, double dl, double dh,
                     int (*k)(double *, double, double)) {
  auto clampd = [](double d) { return std::min(14.0, std::max(-14.0, d)); };
  // The clamp bounds the loop to integers from -15 to 15 however wide the digit range is. The
  // exact ends dl and dh are visited separately, so the loop takes only integers strictly between
  // them: [0.5, 2.2] adds 1 and 2.
  double a = std::floor(clampd(dl)) - 1, b = std::ceil(clampd(dh)) + 1;
  double l = kBig, h = -kBig;
  auto visit = [&](double d) {
    double v1, v2;
    k(&v1, xl, d);
    k(&v2, xh, d);
    l = std::min({l, v1, v2});
    h = std::max({h, v1, v2});
  };
  visit(dl);
  visit(dh);
  for (double d = a; d <= b; d += 1)
    if (d > dl && d < dh) visit(d);
  round_out(lo, hi, l, h);
}
}  // namespace

void IntervalRound(double *lo, double *hi, double xl, double xh, double dl, double dh) {
  round_enclosure(lo, hi, xl, xh, dl, dh, CalcRound);
}
void IntervalRoundUp(double *lo, double *hi, double xl, double xh, double dl, double dh) {
  round_enclosure(lo, hi, xl, xh, dl, dh, CalcRoundUp);
}
void IntervalRoundDown(double *lo, double *hi, double xl, double xh, double dl, double dh) {
  round_enclosure(lo, hi, xl, xh, dl, dh, CalcRoundDown);
}

// Computes floor(x * 10^d) / 10^d with d floored first: x = 3.14159, d = 2 goes through 314 to
// 3.14.
void IntervalTrunc(double *lo, double *hi, double xl, double xh, double dl, double dh) {
  double fl, fh, pl, ph, ml, mh, gl, gh, ql, qh;
  IntervalFloor(&fl, &fh, dl, dh);
  IntervalPower(&pl, &ph, 10, 10, fl, fh);
  IntervalMultiply(&ml, &mh, xl, xh, pl, ph);
  IntervalFloor(&gl, &gh, ml, mh);
  IntervalDivide(&ql, &qh, gl, gh, pl, ph);
  round_out(lo, hi, ql, qh);
}

// Computes a - b * int(a / b). For [7, 8] and 3 the quotient's integer part is 2, which gives [1,
// 2].
void IntervalMod(double *lo, double *hi, double al, double ah, double bl, double bh) {
  double ql, qh, ml, mh, rl, rh;
  IntervalDivide(&ql, &qh, al, ah, bl, bh);
  IntervalInt(&ql, &qh, ql, qh);
  IntervalMultiply(&ml, &mh, bl, bh, ql, qh);
  IntervalMinus(&rl, &rh, al, ah, ml, mh);
  // Using a and b more than once widens the result, but a remainder can't exceed the largest |b|.
  // [5, 7] with 3 first gives [-1, 4], then [-1, 3]. If the intersection is empty, the wider
  // result is kept.
  double m = std::max(std::fabs(bl), std::fabs(bh));
  double il, ih;
  if (IntervalIntersect(&il, &ih, rl, rh, -m, m) == 0) rl = il, rh = ih;
  if (lo) *lo = rl;
  if (hi) *hi = rh;
}

// Maps x into 1..n through mod(x - 1, n) + 1: with n = 4, 4 stays 4 and 5 becomes 1.
void IntervalWrap(double *lo, double *hi, double xl, double xh, double nl, double nh) {
  double al, ah, ml, mh, rl, rh;
  IntervalMinus(&al, &ah, xl, xh, 1, 1);
  IntervalMod(&ml, &mh, al, ah, nl, nh);
  IntervalPlus(&rl, &rh, ml, mh, 1, 1);
  if (lo) *lo = rl;
  if (hi) *hi = rh;
}

void IntervalSum(const double *l, const double *h, int n, double *lo, double *hi) {
  double sl = 0, sh = 0;
  for (int i = 0; i < n; ++i) IntervalPlus(&sl, &sh, sl, sh, l[i], h[i]);
  *lo = sl;
  *hi = sh;
}

void IntervalAvg(const double *l, const double *h, int n, double *lo, double *hi) {
  double sl = 0, sh = 0;
  for (int i = 0; i < n; ++i) IntervalPlus(&sl, &sh, sl, sh, l[i], h[i]);
  double al, ah;
  IntervalDivide(&al, &ah, sl, sh, n, n);
  *lo = al;
  *hi = ah;
}

// Sample deviation with divisor n - 1; fewer than two operands give 0. For the points 1 and 3 the
// mean is 2, the squares add up to 2, and the result is the root of 2 / 1.
void IntervalStdev(const double *l, const double *h, int n, double *lo, double *hi) {
  if (n < 2) {
    *lo = 0, *hi = 0;
    return;
  }
  double ml, mh, sl = 0, sh = 0;
  IntervalAvg(l, h, n, &ml, &mh);
  for (int i = 0; i < n; ++i) {
    double dl, dh, ql, qh;
    IntervalMinus(&dl, &dh, l[i], h[i], ml, mh);
    IntervalSqr(&ql, &qh, dl, dh);
    IntervalPlus(&sl, &sh, sl, sh, ql, qh);
  }
  double vl, vh, rl, rh;
  IntervalDivide(&vl, &vh, sl, sh, n - 1, n - 1);
  IntervalSqrt(&rl, &rh, vl, vh);
  // Equal operands have deviation 0, so the lower bound is not raised above
  // 0: it only stays at 0 or above.
  if (rl < 0) rl = 0;
  *lo = rl;
  *hi = rh;
}

// The ends are independent: [1, 5] and [2, 3] give [2, 5]. With n = 0 both ends keep the starting
// value -1e30.
void IntervalMax(const double *l, const double *h, int n, double *lo, double *hi) {
  double a = -1e30, b = -1e30;
  for (int i = 0; i < n; ++i) a = std::max(a, l[i]), b = std::max(b, h[i]);
  *lo = a;
  *hi = b;
}

void IntervalMin(const double *l, const double *h, int n, double *lo, double *hi) {
  double a = 1e30, b = 1e30;
  for (int i = 0; i < n; ++i) a = std::min(a, l[i]), b = std::min(b, h[i]);
  *lo = a;
  *hi = b;
}
