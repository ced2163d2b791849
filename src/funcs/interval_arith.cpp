// Interval arithmetic with outward rounding, and the enclosures of the
// elementary, probability, queueing and finance operators.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {
constexpr double kDown = 0.9999999999999996;  // 1 - 2^-51
constexpr double kUp = 1.0000000000000004;    // 1 + 2^-51
// The smallest positive normal double. As an absolute step it still moves a bound outward among
// subnormals, where multiplying by kDown or kUp can round back to the same value.
constexpr double kTiny = 2.2250738585072014e-308;
// Stands for infinity: the rounding functions clamp at this magnitude, so an overflowed endpoint
// comes out as 1e300.
constexpr double kBig = 1e300;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// The endpoints arrive by value, so a caller may pass the same variables as input and output, as
// IntervalATan2 does.
inline void round_out(double *lo, double *hi, double l, double h) {
  *lo = interval_round_lo(l);
  *hi = interval_round_hi(h);
}
// Cuts toward zero, not down: -0.3 gives 0. The trigonometric enclosures therefore use separate
// formulas for negative arguments.
inline double ktrunc(double v) {
  double ip;
  std::modf(v, &ip);
  return ip;
}
}  // namespace

// Moves a lower bound down by a relative 2^-51 plus kTiny, so 1 becomes 0.9999999999999996. An
// exact 0 stays 0, which keeps sign tests such as c > 0 in IntervalDivide and xl == 0 in
// IntervalSign meaningful after rounding.
double interval_round_lo(double v) {
  if (v <= -kBig) return -kBig;
  if (v >= kBig) return kBig;
  if (v == 0) return 0;
  if (v > 0) {
    // A positive lower bound stops at 0 instead of turning negative: 1e-308 becomes 0. Otherwise a
    // divisor known to be non-negative would seem to change sign.
    double t = v * kDown - kTiny;
    return t > 0 ? t : 0;
  }
  if (v < 0) return v * kUp - kTiny;
  return 0;  // not a number
}

// Mirror image of interval_round_lo: upper bounds move up, and a negative one stops at 0.
double interval_round_hi(double v) {
  if (v <= -kBig) return -kBig;
  if (v >= kBig) return kBig;
  if (v == 0) return 0;
  if (v > 0) return v * kUp + kTiny;
  if (v < 0) {
    double t = v * kDown + kTiny;
    return t < 0 ? t : 0;
  }
  return 0;
}

void IntervalPlus(double *lo, double *hi, double al, double ah, double bl, double bh) {
  round_out(lo, hi, al + bl, ah + bh);
}

void IntervalMinus(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // For finite values the subtraction gives 0 anyway; the test matters for equal infinities, whose
  // difference would be NaN.
  double l = al == bh ? 0.0 : al - bh;
  double h = ah == bl ? 0.0 : ah - bl;
  round_out(lo, hi, l, h);
}

void IntervalMultiply(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // A product is linear in each factor, so its extremes lie at the corners: [-2, 3] times [4, 5]
  // gives -8, -10, 12 and 15, hence [-10, 15].
  double p[4] = {al * bl, al * bh, ah * bl, ah * bh};
  double l = interval_round_lo(p[0]), h = interval_round_hi(p[0]);
  for (int i = 1; i < 4; ++i) {
    // Rounding before comparing turns a NaN corner, such as 0 times infinity, into 0, so std::min
    // and std::max are not handed a NaN.
    l = std::min(l, interval_round_lo(p[i]));
    h = std::max(h, interval_round_hi(p[i]));
  }
  *lo = l;
  *hi = h;
}

void IntervalDivide(double *lo, double *hi, double al, double ah, double bl, double bh) {
  double a = al, b = ah, c = bl, d = bh;
  *lo = -kBig;
  double l, h;
  // The signs of the numerator and divisor pick the two extreme corners: [2, 6] / [1, 2] takes 2/2
  // and 6/1, while [2, 6] / [-2, -1] takes 6/-1 and 2/-2. A divisor interval that contains 0, even
  // just as an endpoint, yields the whole range.
  if (c > 0) {
    if (a >= 0)
      l = a / d, h = b / c;
    else if (b <= 0)
      l = a / c, h = b / d;
    else
      l = a / c, h = b / c;
  } else if (d < 0) {
    if (a >= 0)
      l = b / d, h = a / c;
    else if (b <= 0)
      l = b / c, h = a / d;
    else
      l = b / d, h = a / d;
  } else {
    *lo = -kBig;
    *hi = kBig;
    return;
  }
  round_out(lo, hi, l, h);
}

void IntervalNegate(double *lo, double *hi, double xl, double xh) {
  // Negation is exact, so the bounds swap without outward rounding.
  double l = -xh, h = -xl;
  *lo = l;
  *hi = h;
}

void IntervalSqr(double *lo, double *hi, double xl, double xh) {
  // Both factors are the same value, which IntervalMultiply cannot know: for [-2, 3] this gives
  // [0, 9], where the general product would give [-6, 9].
  if (xl >= 0)
    round_out(lo, hi, xl * xl, xh * xh);
  else if (xh <= 0)
    round_out(lo, hi, xh * xh, xl * xl);
  else
    round_out(lo, hi, 0, std::max(xl * xl, xh * xh));
}

int IntervalSqrt(double *lo, double *hi, double xl, double xh) {
  // A negative endpoint opens its own side: [-1, 4] gives about [-1e300, 2], and an entirely
  // negative operand gives the whole range. The status is 0 in every case.
  double h = xh > 0 ? std::sqrt(xh) : (xh == 0 ? 0 : kBig);
  double l = xl > 0 ? std::sqrt(xl) : (xl == 0 ? 0 : -kBig);
  round_out(lo, hi, l, h);
  return 0;
}

void IntervalExp(double *lo, double *hi, double xl, double xh) {
  // Overflow to infinity is clamped to 1e300 by the rounding, and underflow to 0 stays exactly 0.
  round_out(lo, hi, std::exp(xl), std::exp(xh));
}

namespace {
// Expects an increasing f and calls it on arguments above 0 and up to kBig. An upper end of
// exactly 0 maps to -1e300, a negative one to +1e300, so an entirely negative operand gives the
// whole range.
int log_common(double *lo, double *hi, double xl, double xh, double (*f)(double)) {
  double h = xh > kBig ? kBig : (xh > 0 ? f(xh) : (xh == 0 ? -kBig : kBig));
  double l = xl > kBig ? kBig : (xl > 0 ? f(xl) : -kBig);
  round_out(lo, hi, l, h);
  return 0;
}
}  // namespace

int IntervalLn(double *lo, double *hi, double xl, double xh) {
  return log_common(lo, hi, xl, xh, [](double v) { return std::log(v); });
}

int IntervalLog(double *lo, double *hi, double xl, double xh) {
  return log_common(lo, hi, xl, xh, [](double v) { return std::log10(v); });
}

void IntervalLogb(double *lo, double *hi, double xl, double xh, double bl, double bh) {
  double nl, nh, dl, dh, ql, qh;
  IntervalLn(&nl, &nh, xl, xh);
  IntervalLn(&dl, &dh, bl, bh);
  // A base interval containing 1 has a logarithm interval containing 0, and the quotient then
  // becomes the whole range.
  IntervalDivide(&ql, &qh, nl, nh, dl, dh);
  round_out(lo, hi, ql, qh);
}

void IntervalAbs(double *lo, double *hi, double xl, double xh) {
  double l, h;
  if (xl >= 0)
    l = xl, h = xh;
  else if (xh <= 0)
    l = -xh, h = -xl;
  else
    l = 0, h = std::max(-xl, xh);
  *lo = l;
  *hi = h;
}

void IntervalSign(double *lo, double *hi, double xl, double xh) {
  // Signs closer to 0 than this threshold are left undecided unless the endpoint is exactly 0: [0,
  // 5] gives [0, 1], but [1e-17, 5] gives [-1, 1].
  const double e = 2.220446049250313e-16;
  double l, h;
  if (xl > e)
    l = h = 1;
  else if (xh < -e)
    l = h = -1;
  else if (xl == 0 && xh == 0)
    l = h = 0;
  else if (xl == 0 && xh > e)
    l = 0, h = 1;
  else if (xl < -e && xh == 0)
    l = -1, h = 0;
  else
    l = -1, h = 1;
  *lo = l;
  *hi = h;
}

// ---- elementary functions -------------------------------------------------------
void IntervalSin(double *lo, double *hi, double xl, double xh) {
  // A full period takes in both extremes. The searches below each look at a single candidate
  // extreme.
  if (xh - xl >= kTwoPi) {
    *lo = -1, *hi = 1;
    return;
  }
  double k = ktrunc(xl * 0.5 / kPi);
  // Finds the first minimum of sin, at 3 pi / 2 plus whole periods, that is not below xl. If it
  // lies within the interval the lower bound is -1; otherwise the smaller endpoint value is the
  // minimum.
  double hpt = xl >= 0 ? (2 * k + 1.5) * kPi : (2 * k - 0.5) * kPi;
  if (xl > hpt) hpt += kTwoPi;
  double l = (xl <= hpt && hpt <= xh) ? -1 : std::min(std::sin(xl), std::sin(xh));
  k = ktrunc(xh * 0.5 / kPi);
  // Likewise the last maximum not above xh. For [1, 2] it is pi / 2, so the upper bound is 1,
  // while the next minimum, 4.71, lies outside and the lower bound is sin(1) = 0.841.
  double o = xh >= 0 ? (2 * k + 0.5) * kPi : (2 * k - 1.5) * kPi;
  if (o > xh) o -= kTwoPi;
  double h = (xl <= o && o <= xh) ? 1 : std::max(std::sin(xl), std::sin(xh));
  round_out(lo, hi, l, h);
}

void IntervalCos(double *lo, double *hi, double xl, double xh) {
  if (xh - xl >= kTwoPi) {
    *lo = -1, *hi = 1;
    return;
  }
  double k = ktrunc(xl * 0.5 / kPi);
  // The same search as in IntervalSin, with the minima of cos at odd multiples of pi and its
  // maxima at even ones.
  double hpt = xl >= 0 ? (2 * k + 1) * kPi : (2 * k - 1) * kPi;
  if (xl > hpt) hpt += kTwoPi;
  double l = (xl <= hpt && hpt <= xh) ? -1 : std::min(std::cos(xl), std::cos(xh));
  k = ktrunc(0.5 * xh / kPi);
  double o = 2 * k * kPi;
  if (o > xh) o -= kTwoPi;
  double h = (xl <= o && o <= xh) ? 1 : std::max(std::cos(xl), std::cos(xh));
  round_out(lo, hi, l, h);
}

namespace {
// Numbers the stretches between poles by the multiple of pi at their centre: 1 gives 0, 2 gives 1
// and -2 gives -1. Equal numbers mean that no pole separates two arguments.
double tan_branch(double v) {
  double n = ktrunc(v / kPi);
  if (v >= 0 && v >= kPi * n + kHalfPi) n += 1;
  if (v < 0 && v < kPi * n - kHalfPi) n -= 1;
  return n;
}
}  // namespace

void IntervalTan(double *lo, double *hi, double xl, double xh) {
  // A pole inside the interval leaves tan unbounded, reported as plus or minus 1e30 rather than
  // 1e300. Branch numbers are whole, so the tolerance merely tests equality. Within one branch tan
  // rises and the endpoints suffice.
  if (xh - xl >= kPi || std::fabs(tan_branch(xl) - tan_branch(xh)) >= 1e-6) {
    *lo = -1e30, *hi = 1e30;
    return;
  }
  round_out(lo, hi, std::tan(xl), std::tan(xh));
}

void IntervalASin(double *lo, double *hi, double xl, double xh) {
  auto f = [](double v) { return (v >= -1 && v <= 1) ? std::asin(v) : (v > 1 ? kBig : -kBig); };
  round_out(lo, hi, f(xl), f(xh));
}

void IntervalACos(double *lo, double *hi, double xl, double xh) {
  // Arc cosine falls, so the endpoints swap below and the out-of-domain values are swapped too:
  // [0, 2] gives a lower bound of -1e300 and an upper bound of about pi / 2.
  auto f = [](double v) { return (v >= -1 && v <= 1) ? std::acos(v) : (v > 1 ? -kBig : kBig); };
  round_out(lo, hi, f(xh), f(xl));
}

void IntervalATan(double *lo, double *hi, double xl, double xh) {
  round_out(lo, hi, std::atan(xl), std::atan(xh));
}

// The angle of the point with abscissa a and ordinate b. On the negative
// abscissa the angle jumps between -pi and pi; an ordinate interval that
// touches 0 there takes in the whole range.
void IntervalATan2(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al < 0 && bl <= 0 && bh >= 0) {
    round_out(lo, hi, -kPi, kPi);
    return;
  }
  double ql, qh;
  // The angle is atan(b / a) plus pi sign(b) (1 - sign(a)) / 2. For a = -1, b = 1 that is -pi / 4
  // + pi = 3 pi / 4; for positive a the correction vanishes.
  IntervalDivide(&ql, &qh, bl, bh, al, ah);
  double tl = std::atan(ql), th = std::atan(qh);
  double sl, sh, wl, wh;
  IntervalSign(&sl, &sh, al, ah);
  IntervalMinus(&wl, &wh, 1, 1, sl, sh);
  IntervalDivide(&wl, &wh, wl, wh, 2, 2);
  double bsl, bsh;
  IntervalSign(&bsl, &bsh, bl, bh);
  IntervalMultiply(&wl, &wh, wl, wh, bsl, bsh);
  IntervalMultiply(&wl, &wh, wl, wh, kPi, kPi);
  double rl, rh;
  IntervalPlus(&rl, &rh, tl, th, wl, wh);
  round_out(lo, hi, rl, rh);
}

void IntervalSinh(double *lo, double *hi, double xl, double xh) {
  round_out(lo, hi, std::sinh(xl), std::sinh(xh));
}

void IntervalCosh(double *lo, double *hi, double xl, double xh) {
  // cosh has its minimum 1 at 0, so an interval around 0 takes 1 below and the larger endpoint
  // value above.
  if (xl >= 0)
    round_out(lo, hi, std::cosh(xl), std::cosh(xh));
  else if (xh <= 0)
    round_out(lo, hi, std::cosh(xh), std::cosh(xl));
  else
    round_out(lo, hi, 1, std::max(std::cosh(xl), std::cosh(xh)));
}

void IntervalTanh(double *lo, double *hi, double xl, double xh) {
  round_out(lo, hi, zqi_tanh(xl), zqi_tanh(xh));
}

void IntervalASinh(double *lo, double *hi, double xl, double xh) {
  round_out(lo, hi, ASinh(xl), ASinh(xh));
}

void IntervalACosh(double *lo, double *hi, double xl, double xh) {
  // Arguments below 1 are outside the domain and open their side to plus or minus 1e300; exactly 1
  // gives 0 without calling the kernel.
  double h = xh > 1 ? ACosh(xh) : (xh == 1 ? 0 : kBig);
  double l = xl > 1 ? ACosh(xl) : (xl == 1 ? 0 : -kBig);
  round_out(lo, hi, l, h);
}

void IntervalATanh(double *lo, double *hi, double xl, double xh) {
  auto f = [](double v) { return (v >= -1 && v <= 1) ? ATanh(v) : (v > 1 ? kBig : -kBig); };
  round_out(lo, hi, f(xl), f(xh));
}

// ---- probability, queueing and finance ----------------------------------------------
namespace {
// CalcPSNrml fills up to three outputs; this and the next two wrappers each request one and pass
// null for the others.
double phi_cdf(double z) {
  double c;
  CalcPSNrml(&z, &c, nullptr, nullptr);
  return c;
}
double phi_pdf(double z) {
  double p;
  CalcPSNrml(&z, nullptr, &p, nullptr);
  return p;
}
double phi_loss(double z) {
  double l;
  CalcPSNrml(&z, nullptr, nullptr, &l);
  return l;
}
}  // namespace

void IntervalPsn(double *lo, double *hi, double xl, double xh) {
  // Beyond 8 in magnitude the bounds use monotonicity: an upper end past 8 gives 1, while a lower
  // end past 8 falls back to the value at 8, which is still a valid lower bound. Ends equal to 0
  // or 1 are stored unrounded.
  double l = xl < -8 ? 0 : (xl > 8 ? phi_cdf(8) : phi_cdf(xl));
  double h = xh > 8 ? 1 : (xh < -8 ? phi_cdf(-8) : phi_cdf(xh));
  *lo = (l > 0 && l < 1) ? interval_round_lo(l) : l;
  *hi = (h > 0 && h < 1) ? interval_round_hi(h) : h;
}

// The loss falls with x. Beyond about 5 the kernel's difference phi(x) -
// x (1 - Phi(x)) cancels: its values there lie between its floor 2^-1021 and
// phi(x), so those two bound that part of the box.
void IntervalPsl(double *lo, double *hi, double xl, double xh) {
  double a = phi_loss(xl), b = phi_loss(xh);
  double l = std::min(a, b), h = std::max(a, b);
  if (xh > 5) {
    l = std::min(l, 4.450147717014403e-308);
    // The density falls for positive arguments, so over the part beyond 5 it is largest at that
    // part's left end.
    h = std::max(h, phi_pdf(std::max(xl, 5.0)));
  }
  round_out(lo, hi, l, h);
}

void IntervalNormSDist(double *lo, double *hi, double xl, double xh) {
  // The density is symmetric with its peak at 0: it falls right of 0 and rises left of it. An
  // interval containing 0 takes the peak above and the lower endpoint value below.
  if (xl > 0)
    round_out(lo, hi, phi_pdf(xh), phi_pdf(xl));
  else if (xh < 0)
    round_out(lo, hi, phi_pdf(xl), phi_pdf(xh));
  else
    round_out(lo, hi, std::max(0.0, std::min(phi_pdf(xl), phi_pdf(xh))), phi_pdf(0));
}

void IntervalNormSInv(double *lo, double *hi, double pl, double ph) {
  // Works like interval_round_lo but with an absolute step of 1e-5, leaving room for the error of
  // the quantile kernel. widen_lo and widen_hi in the backward projections use the same steps.
  auto rlo = [](double v) {
    if (v <= -kBig) return -kBig;
    if (v >= kBig) return kBig;
    if (v > 0) {
      double t = v * kDown - 1e-5;
      return t > 0 ? t : 0.0;
    }
    if (v < 0) return v * kUp - 1e-5;
    return 0.0;
  };
  auto rhi = [](double v) {
    if (v <= -kBig) return -kBig;
    if (v >= kBig) return kBig;
    if (v > 0) return v * kUp + 1e-5;
    if (v < 0) {
      double t = v * kDown + 1e-5;
      return t < 0 ? t : 0.0;
    }
    return 0.0;
  };
  if (pl >= 1) {
    *lo = *hi = 1e30;
    return;
  }
  if (ph <= 0) {
    *lo = *hi = -1e30;
    return;
  }
  const double zero = 0, one = 1;
  // These limits survive when an endpoint is not strictly between 0 and 1 or when CalcNormInv
  // reports failure, so a failed call widens the result.
  double l = -1e30, h = 1e30, v;
  if (pl > 0 && CalcNormInv(1, &pl, &zero, &one, nullptr, nullptr, nullptr, &v, nullptr) == 0)
    l = v;
  if (ph < 1 && CalcNormInv(1, &ph, &zero, &one, nullptr, nullptr, nullptr, &v, nullptr) == 0)
    h = v;
  *lo = rlo(l);
  *hi = rhi(h);
}

void IntervalNormPDF(double *lo, double *hi, double xl, double xh, double ml, double mh, double sl,
                     double sh) {
  double dl, dh, zl, zh, pl, ph;
  // Standardises x, then divides the density by s. Because s enters twice, the enclosure can be
  // wider than the true range. An s interval containing 0 makes it unbounded.
  IntervalMinus(&dl, &dh, xl, xh, ml, mh);
  IntervalDivide(&zl, &zh, dl, dh, sl, sh);
  IntervalNormSDist(&pl, &ph, zl, zh);
  IntervalDivide(lo, hi, pl, ph, sl, sh);
}

void IntervalNormCDF(double *lo, double *hi, double xl, double xh, double ml, double mh, double sl,
                     double sh) {
  double dl, dh, zl, zh;
  // An s interval containing 0 standardises to the whole line, for which IntervalPsn returns [0,
  // 1].
  IntervalMinus(&dl, &dh, xl, xh, ml, mh);
  IntervalDivide(&zl, &zh, dl, dh, sl, sh);
  IntervalPsn(lo, hi, zl, zh);
}

void IntervalErf(double *lo, double *hi, double xl, double xh) {
  double l = xl < -8 ? -1 : ZQerf(std::min(xl, 8.0));
  double h = xh > 8 ? 1 : ZQerf(std::max(xh, -8.0));
  *lo = (l > -1 && l < 1) ? interval_round_lo(l) : l;
  *hi = (h > -1 && h < 1) ? interval_round_hi(h) : h;
}

int IntervalLgm(double *lo, double *hi, double xl, double xh) {
  // The position and value of the minimum of log gamma on the positive axis: the function falls
  // before xs and rises after it.
  const double xs = 1.4616321449653713, gs = -0.12148629054713904;
  auto L = [&](double v, bool upper) {
    double r;
    // When the kernel fails, the bound falls back to the loosest one: 1e300 above, the global
    // minimum gs below.
    if (CalcLogGama(1, &v, nullptr, &r, nullptr) != 0) return upper ? kBig : gs;
    return r;
  };
  double l, h;
  if (xl >= xs && xh - xl < 2.220446049250313e-14) {
    // For a nearly degenerate interval both bounds come from one evaluation at the midpoint,
    // followed by the outward rounding.
    double m = (xl + xh) / 2;
    l = L(m, false), h = L(m, true);
  } else if (xl >= xs) {
    l = L(xl, false), h = L(xh, true);
  } else if (xh == 0) {
    l = gs, h = kBig;
  } else if (xh < 0) {
    l = h = kBig;
  } else if (xh <= xs) {
    l = L(xh, false), h = L(xl, true);
  } else {
    // The interval contains the minimum, so gs is the lower bound and the larger endpoint value
    // the upper one.
    l = gs, h = std::max(L(xl, true), L(xh, true));
  }
  round_out(lo, hi, l, h);
  return 0;
}

namespace {
int xlogx(double *lo, double *hi, double xl, double xh, double (*f)(double)) {
  // v f(v) is least at 1/e for the natural logarithm, and for log10 too, which is a constant
  // multiple of it.
  const double m = std::exp(-1.0);
  auto g = [&](double v) { return v * f(v); };
  double l, h;
  if (xl >= m) {
    l = g(xl), h = g(xh);
  } else if (xh == 0) {
    l = h = 0;
  } else if (xh < 0) {
    l = h = -kBig;
  } else if (xh <= m) {
    // Left of 1/e the function falls, so the endpoints swap. As v approaches 0 the value tends to
    // 0, which replaces g when xl is not positive.
    l = g(xh), h = xl > 0 ? g(xl) : 0;
  } else {
    // For [0.1, 2] with the natural logarithm this gives -0.368 from 1/e and the larger of 1.386
    // and -0.230.
    l = g(m), h = std::max(g(xh), xl > 0 ? g(xl) : 0.0);
  }
  round_out(lo, hi, l, h);
  return 0;
}

// Clips to [0, 1e30]. On an empty intersection it returns false and leaves both bounds as they
// were.
bool intersect_nonneg(double *l, double *h) {
  double a = std::max(*l, 0.0), b = std::min(*h, 1e30);
  if (a > b) return false;
  *l = a, *h = b;
  return true;
}
}  // namespace

int IntervalLnx(double *lo, double *hi, double xl, double xh) {
  return xlogx(lo, hi, xl, xh, [](double v) { return std::log(v); });
}

int IntervalLogx(double *lo, double *hi, double xl, double xh) {
  return xlogx(lo, hi, xl, xh, [](double v) { return std::log10(v); });
}

void IntervalPeb(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // Drops the negative part of an interval reaching across 0; this must precede the case tests,
  // which read al <= 0 as load 0 being possible.
  if (al <= 0 && 0 <= ah) al = 0;
  if (bl <= 0 && 0 <= bh) bl = 0;
  double l, h;
  if (ah <= 0) {
    l = h = 0;
  } else if (bh <= 0 || al > bh) {
    // Without servers the probability is 1, except at load 0, where it is 0.
    l = (al <= 0) ? 0 : 1, h = 1;
  } else if (!intersect_nonneg(&al, &ah) || !intersect_nonneg(&bl, &bh)) {
    l = 0, h = 1;
  } else {
    double v;
    // The probability rises with the load and falls with the servers, so the lower bound pairs the
    // least load with the most servers and the upper bound the reverse. A kernel failure falls
    // back to 0 or 1.
    l = CalcErlngBus(1, &al, &bh, nullptr, nullptr, &v, nullptr) == 0 ? v : 0;
    h = CalcErlngBus(1, &ah, &bl, nullptr, nullptr, &v, nullptr) == 0 ? v : 1;
  }
  round_out(lo, hi, l, h);
}

// Uses the same corners as IntervalPeb but has no shortcut for a load above the servers, because
// the loss probability stays below 1 there.
void IntervalPel(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al <= 0 && 0 <= ah) al = 0;
  if (bl <= 0 && 0 <= bh) bl = 0;
  double l, h;
  if (ah <= 0) {
    l = h = 0;
  } else if (bh <= 0) {
    l = (al <= 0) ? 0 : 1, h = 1;
  } else if (!intersect_nonneg(&al, &ah) || !intersect_nonneg(&bl, &bh)) {
    l = 0, h = 1;
  } else {
    double v;
    l = CalcErlngLos(1, &al, &bh, nullptr, nullptr, &v, nullptr) == 0 ? v : 0;
    h = CalcErlngLos(1, &ah, &bl, nullptr, nullptr, &v, nullptr) == 0 ? v : 1;
  }
  round_out(lo, hi, l, h);
}

// The Poisson probability falls with the mean and rises with x; at a mean of
// 0 it is 1 for x >= 0, and a negative mean gives the kernel's penalty value
// 1000 mean - 0.5. The enclosure takes the extreme corners together with the
// mean 0 when the mean interval holds it, so every point value is inside.
void IntervalPps(double *lo, double *hi, double al, double ah, double bl, double bh) {
  double means[3] = {al, ah, 0};
  // Mean 0 is an extra candidate only when strictly inside the interval; otherwise it is an
  // endpoint or not in the interval at all.
  int nm = (al < 0 && ah > 0) ? 3 : 2;
  double xs[2] = {bl, bh};
  double l = kBig, h = -kBig;
  for (int i = 0; i < nm; ++i)
    for (double x : xs) {
      double m = means[i], c;
      CalcPoisDis(1, &m, &x, nullptr, nullptr, &c, nullptr, nullptr, nullptr);
      l = std::min(l, c), h = std::max(h, c);
    }
  round_out(lo, hi, l, h);
}

// Present value of an annuity (1 - (1 + i)^-n) / i (n at i = 0). On every
// line of fixed i or fixed n it is monotone, so its extremes over a box lie at
// the corners; rates at or below -1 leave it unbounded.
void IntervalFpa(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al <= -1) {
    *lo = -kBig, *hi = kBig;
    return;
  }
  // Written through expm1 and log1p: 1 - (1 + i)^-n cancels for small rates.
  auto f = [](double i, double n) { return i == 0 ? n : -std::expm1(-n * std::log1p(i)) / i; };
  // For rates [0, 0.1] and periods [1, 2] the corners are 1, 2, 0.909 and 1.736, giving [0.909,
  // 2].
  double c[4] = {f(al, bl), f(al, bh), f(ah, bl), f(ah, bh)};
  round_out(lo, hi, *std::min_element(c, c + 4), *std::max_element(c, c + 4));
}

// Present value of a lump sum (1 + i)^-n, monotone on every line as above.
void IntervalFpl(double *lo, double *hi, double al, double ah, double bl, double bh) {
  if (al <= -1) {
    *lo = -kBig, *hi = kBig;
    return;
  }
  auto f = [](double i, double n) { return (i == 0 || n == 0) ? 1.0 : std::pow(1 + i, -n); };
  // All four corners are needed because the sign of n reverses the effect of the rate: at i = 0.1,
  // n = 2 gives 0.826 but n = -1 gives 1.1.
  double c[4] = {f(al, bl), f(al, bh), f(ah, bl), f(ah, bh)};
  round_out(lo, hi, *std::min_element(c, c + 4), *std::max_element(c, c + 4));
}

void IntervalXEXPNAX(double *lo, double *hi, double al, double ah, double xl, double xh) {
  // Encloses X exp(-A / X) for a fixed A. X occurs twice, so a wide X interval can give more than
  // the exact range, while a single point stays tight.
  auto F = [](double A, double Xl, double Xh, double *l, double *h) {
    double ql, qh, el, eh;
    IntervalDivide(&ql, &qh, -A, -A, Xl, Xh);
    IntervalExp(&el, &eh, ql, qh);
    IntervalMultiply(l, h, Xl, Xh, el, eh);
  };
  double l1, h1, l2, h2;
  // For fixed x the value falls as a grows, its slope in a being -exp(-a / x). Each branch
  // therefore takes the lower bound from ah and the upper bound from al.
  if (xl >= -ah) {
    F(ah, xl, xl, &l1, &h1);
    F(al, xh, xh, &l2, &h2);
  } else if (al >= xh) {
    F(ah, xh, xh, &l1, &h1);
    F(al, xl, xl, &l2, &h2);
  } else {
    F(ah, xl, xh, &l1, &h1);
    F(al, xl, xh, &l2, &h2);
  }
  *lo = l1;
  *hi = h2;
}
