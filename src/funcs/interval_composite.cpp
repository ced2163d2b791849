// Composite operators over intervals (LMTD, logit, x^a/(b - x),
// ln(a + b e^x), (e^x - 1)/x, power utility) and univariate polynomials.
#include <algorithm>
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {
constexpr int kEmpty = kIntervalEmpty;
constexpr double kBig = 1e300;

inline void round_out(double *lo, double *hi, double l, double h) {
  *lo = interval_round_lo(l);
  *hi = interval_round_hi(h);
}

// How far a root found to a residual of 1e-10 can lie from the exact one,
// plus a few rounding steps: the bound is moved outward by that much.
template <typename F>
double slack(F f, double x, double residual = 4e-10) {
  // The step grows with |x| so that x + h and x - h stay distinct doubles for large x.
  double h = 1e-7 * (1 + std::fabs(x));
  double d = std::fabs(f(x + h) - f(x - h)) / (2 * h);
  // Dividing the residual by the slope turns an error in f into an error in x. With slope 2 at x =
  // 3 the result is 2e-10 + 4e-11 = 2.4e-10. A slope that is zero or NaN fails the comparison and
  // gives kBig.
  double s = d > 1e-300 ? residual / d : kBig;
  return std::min(s, kBig) + 1e-11 * (1 + std::fabs(x));
}

// The bounded root search with the residual tolerance 1e-10 and the call
// cap of the inverse points.
template <typename F>
int inverse_point(F f, double *out, double start, double target, double lower, double upper,
                  bool tolerant) {
  // Slot 0 is the point to evaluate next and slot 1 starts at the lower end. The four arrays are
  // the state that rooter_ carries from call to call, so they must outlive the loop.
  double P[4] = {start, lower, 0, 0}, V[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
  int Fl[4] = {0, 0, 0, 0};
  double found = 0;
  // Evaluates slot i and returns true once that point is accepted as the root. A point outside
  // [lower, upper] is never passed to f; it gets flag 0 and its signed distance past the limit.
  auto fill = [&](int i) -> bool {
    double x = P[i];
    if (x < lower) {
      Fl[i] = 0, S[i] = x - lower;
      return false;
    }
    if (x > upper) {
      Fl[i] = 0, S[i] = x - upper;
      return false;
    }
    double v = f(x) - target;
    V[i] = v;
    // Without tolerant only an exact zero stops the search here, and otherwise rooter_ decides
    // when it has converged.
    if (v == 0 || (tolerant && std::fabs(v) <= 1e-10)) {
      found = x;
      return true;
    }
    Fl[i] = v > 0 ? 1 : -1;
    // The sign of S says on which side the point lies, taking f as increasing. On [0, 10] at x =
    // 4, a positive residual stores 4 and a negative one stores -6.
    S[i] = v > 0 ? x - lower : x - upper;
    return false;
  };
  if (fill(0) || fill(1)) {
    *out = found;
    return 0;
  }
  for (int calls = 1; calls < 1998; ++calls) {
    int st = rooter_(P, V, S, Fl);
    // A zero flag in slot 3 means rooter_ has finished: P[0] is its answer and st tells whether
    // that answer is usable.
    if (Fl[3] == 0) {
      *out = P[0];
      return st;
    }
    if (fill(0)) {
      *out = found;
      return 0;
    }
  }
  // *out is left unwritten here. Callers read any nonzero code as "no root" and keep the bound
  // they had.
  return kDistRootIterLimit;
}
}  // namespace

// ---- LMTD ----------------------------------------------------------------------------------
void IntervalLMTD(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // The kernel is taken as increasing in both arguments, so the two low ends give the minimum and
  // the two high ends the maximum.
  round_out(lo, hi, CalcLMTD(al, bl), CalcLMTD(ah, bh));
}

void IntervalRLMTD(double *lo, double *hi, double al, double ah, double bl, double bh) {
  // This kernel is taken as decreasing in both arguments, hence the high ends produce the lower
  // bound.
  round_out(lo, hi, CalcRLMTD(ah, bh), CalcRLMTD(al, bl));
}

namespace {
// Solves F(x, other) = target over [l, u] for x; the solution is returned
// through *x, already moved outward (down when down is set).
int lmtd_solve(int sel, double target, double other, double l, double u, double *x, bool down) {
  // p goes in as the starting guess and comes back as the root.
  double p = (l + u) / 2;
  int rc = CalcLMTD_inverse(sel, &p, target, other, l, u);
  // On failure *x stays unset, so callers must test the return code before reading it.
  if (rc) return rc;
  auto F = [&](double v) { return sel ? CalcRLMTD(v, other) : CalcLMTD(v, other); };
  double s = slack(F, p);
  *x = down ? p - s : p + s;
  return 0;
}
}  // namespace

int BackProjLMTD(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double x;
  // With F increasing, the smallest a that can still reach rl is found with b at its top. For a in
  // [2, 5], a solution of 3 raises *al to 3, while 6 proves that no a fits.
  if (lmtd_solve(0, rl, *bh, *al, *ah, &x, true) == 0) {
    if (x > *ah) return kEmpty;
    *al = std::max(*al, x);
  }
  if (lmtd_solve(0, rl, *ah, *bl, *bh, &x, true) == 0) {
    if (x > *bh) return kEmpty;
    *bl = std::max(*bl, x);
  }
  // The upper bounds come from rh with the other variable at its low end. Running these after the
  // two steps above lets them use the raised *al and *bl. If a later step returns kEmpty, earlier
  // changes remain in the outputs.
  if (lmtd_solve(0, rh, *bl, *al, *ah, &x, false) == 0) {
    if (x < *al) return kEmpty;
    *ah = std::min(*ah, x);
  }
  if (lmtd_solve(0, rh, *al, *bl, *bh, &x, false) == 0) {
    if (x < *bl) return kEmpty;
    *bh = std::min(*bh, x);
  }
  return 0;
}

int BackProjRLMTD(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double x;
  // F falls in both arguments here, so the pairing is reversed: the low result rl limits a and b
  // from above, with the other variable at its low end.
  if (lmtd_solve(1, rl, *bl, *al, *ah, &x, false) == 0) {
    if (x < *al) return kEmpty;
    *ah = std::min(*ah, x);
  }
  if (lmtd_solve(1, rl, *al, *bl, *bh, &x, false) == 0) {
    if (x < *bl) return kEmpty;
    *bh = std::min(*bh, x);
  }
  // The high result rh limits from below, using the *ah and *bh just lowered.
  if (lmtd_solve(1, rh, *bh, *al, *ah, &x, true) == 0) {
    if (x > *ah) return kEmpty;
    *al = std::max(*al, x);
  }
  if (lmtd_solve(1, rh, *ah, *bl, *bh, &x, true) == 0) {
    if (x > *bh) return kEmpty;
    *bl = std::max(*bl, x);
  }
  return 0;
}

// ---- logit ------------------------------------------------------------------------------------
void IntervalLogit(double *lo, double *hi, double xl, double xh) {
  double tl, th;
  // Computes -ln(1/x - 1), which equals ln(x/(1 - x)) but mentions x once, so the interval steps
  // do not widen it through a repeated variable. For x in [0.5, 0.8]: [1.25, 2], then [0.25, 1],
  // then [-1.386, 0], negated to [0, 1.386].
  IntervalDivide(&tl, &th, 1, 1, xl, xh);
  IntervalMinus(&tl, &th, tl, th, 1, 1);
  IntervalLn(&tl, &th, tl, th);
  IntervalMinus(lo, hi, 0, 0, tl, th);
}

// ---- x^a / (b - x)
// -------------------------------------------------------------------------------
void IntervalXPOWDIVAB(double *lo, double *hi, double xl, double xh, double al, double ah,
                       double bl, double bh) {
  // For 0 <= x < b and a fixed a >= 0 the value rises with x and falls with b, so two corners
  // suffice. With x in [1, 2], a = 2, b in [4, 5] they give 1/4 and 4/2.
  if (xh < bl && xl >= 0 && al >= 0 && al == ah) {
    round_out(lo, hi, CalcXPOWDIVAB(xl, al, bh), CalcXPOWDIVAB(xh, al, bl));
    return;
  }
  double pl, ph, dl, dh;
  // The general case treats numerator and denominator as independent, which encloses the range but
  // can be wider. With a = -1, b = 4, x in [1, 2] it yields [1/6, 1/2], while the values lie in
  // [1/4, 1/3].
  IntervalPower(&pl, &ph, xl, xh, al, ah);
  IntervalMinus(&dl, &dh, bl, bh, xl, xh);
  IntervalDivide(lo, hi, pl, ph, dl, dh);
}

int CalcXPOWDIVAB_InversePoint(double *out, double start, double a, double b, double target,
                               double lower, double upper) {
  auto f = [&](double x) { return CalcXPOWDIVAB(x, a, b); };
  return inverse_point(f, out, start, target, lower, upper, false);
}

int BackProjXPOWDIVAB(double *xl, double *xh, double *al, double *ah, double *bl, double *bh,
                      double rl, double rh) {
  // Narrowing needs the monotone case with a and b both single points. Otherwise it returns 0 with
  // all bounds unchanged. Only x is ever narrowed.
  if (!(*xh < *bl && *xl >= 0 && *al >= 0 && *al == *ah && *bl == *bh)) return 0;
  const double a = *al, b = *bl;
  auto f = [&](double x) { return CalcXPOWDIVAB(x, a, b); };
  double m = (*xl + *xh) / 2, x;
  // The solve runs only if rl exceeds the value already attained at *xl; otherwise rl cannot raise
  // that bound.
  if (rl >= f(*xl) + 1e-10 && CalcXPOWDIVAB_InversePoint(&x, m, a, b, rl, *xl, *xh) == 0) {
    x -= slack(f, x);
    if (x >= *xh + 1e-10) return kEmpty;
    *xl = std::max(*xl, x);
    // The old midpoint may now lie below the raised *xl, so the second solve needs a fresh start.
    m = (*xl + *xh) / 2;
  }
  if (f(*xh) >= rh + 1e-10 && CalcXPOWDIVAB_InversePoint(&x, m, a, b, rh, *xl, *xh) == 0) {
    x += slack(f, x);
    if (*xl >= x + 1e-10) return kEmpty;
    *xh = std::min(*xh, x);
  }
  return 0;
}

// ---- ln(a + b e^x)
// -----------------------------------------------------------------------------------
void IntervalLOGABEXPX(double *lo, double *hi, double xl, double xh, double a, double b) {
  double fl = CalcLOGABEXPX(xl, a, b), fh = CalcLOGABEXPX(xh, a, b);
  // Where a + b e^x is not positive the logarithm has left its domain; the
  // value falls to -infinity at that edge.
  if (std::isnan(fl)) fl = b >= 0 ? -kBig : kBig;
  // A NaN at xh becomes the extreme matching the role of fh: the upper value when b >= 0, the
  // lower one when b < 0.
  if (std::isnan(fh)) fh = b >= 0 ? kBig : -kBig;
  // For b < 0 the function falls with x. With a = 3, b = -1, x in [0, 1], fl is ln 2 = 0.693 and
  // fh is about -1.267, so they swap.
  if (b >= 0)
    round_out(lo, hi, fl, fh);
  else
    round_out(lo, hi, fh, fl);
}

double CalcLOGABEXPX_InversePoint(double y, double a, double b) {
  // Solves y = ln(a + b e^x) for x. With a = 1, b = 2, y = ln 5 this is ln((5 - 1)/2) = ln 2. A
  // negative quotient gives NaN and a zero one -infinity, so the result must be tested with
  // isfinite.
  return std::log((std::exp(y) - a) / b);
}

int BackProjLOGABEXPX(double *xl, double *xh, double rl, double rh, double a, double b) {
  // For b < 0 the high end of the result belongs to the low end of x, so rl and rh trade places.
  double L = CalcLOGABEXPX_InversePoint(b >= 0 ? rl : rh, a, b);
  double H = CalcLOGABEXPX_InversePoint(b >= 0 ? rh : rl, a, b);
  // The point value carries the rounding of the logarithm's argument, which
  // the inverse magnifies where the function is flat: move the candidates
  // outward by what that rounding allows.
  auto F = [&](double x) { return CalcLOGABEXPX(x, a, b); };
  // A non-finite candidate means that this end of the result puts no limit on x, and the old bound
  // stays.
  if (std::isfinite(L)) *xl = std::max(*xl, L - slack(F, L, 4e-15 * (1 + std::fabs(rl))));
  if (std::isfinite(H)) *xh = std::min(*xh, H + slack(F, H, 4e-15 * (1 + std::fabs(rh))));
  return *xl >= *xh + 1e-10 ? kEmpty : 0;
}

// ---- (e^x - 1)/x
// ---------------------------------------------------------------------------------
void IntervalEXPMODIV(double *lo, double *hi, double xl, double xh) {
  round_out(lo, hi, CalcEXPMODIV(xl), CalcEXPMODIV(xh));
}

int CalcEXPMODIV_InversePoint(double *out, double start, double target, double lower,
                              double upper) {
  // The tolerant mode accepts a start or lower end whose residual is already within 1e-10, so a
  // bound that fits is returned without iterating.
  return inverse_point(CalcEXPMODIV, out, start, target, lower, upper, true);
}

int BackProjEXPMODIV(double *xl, double *xh, double rl, double rh) {
  double x;
  // Each solve starts from the bound it may move. A failure here only skips the lower bound; the
  // upper one is still tried.
  if (CalcEXPMODIV_InversePoint(&x, *xl, rl, *xl, *xh) == 0) {
    x -= slack(CalcEXPMODIV, x);
    *xl = std::max(*xl, x);
    if (*xl >= *xh + 1e-10) return kEmpty;
  }
  if (CalcEXPMODIV_InversePoint(&x, *xh, rh, *xl, *xh) != 0) return 0;
  x += slack(CalcEXPMODIV, x);
  *xh = std::min(*xh, x);
  return *xh <= *xl - 1e-10 ? kEmpty : 0;
}

// ---- power utility
// -----------------------------------------------------------------------------------
void IntervalPowerUtility(double *lo, double *hi, double xl, double xh, double rl, double rh) {
  // Utility rises with x and falls with r, so the minimum pairs xl with rh. At x = 4, r = 0 gives
  // 3 and r = 0.5 gives 2.
  round_out(lo, hi, CalcPowerUtility(xl, rh), CalcPowerUtility(xh, rl));
}

void CalcPowerUtility_InversePoint_c(double *out, double u, double r) {
  // Near r = 1 the utility tends to ln x, and the general formula would divide by a vanishing 1 -
  // r. Away from it, u = 2 and r = 0.5 give exp(ln 2 / 0.5) = 4.
  if (std::fabs(1 - r) <= 2.220446049250313e-14)
    *out = std::exp(u);
  else
    *out = std::exp(std::log(u * (1 - r) + 1) / (1 - r));
}

int CalcPowerUtility_InversePoint_e(double *inout, double u, double x, double rl, double rh) {
  // Solves for r. With l = ln x and t = (1 - r) l, the utility is l (e^t - 1)/t, so t solves (e^t
  // - 1)/t = u/l. For x = 4, u = 2: u/l = 1.443, t = 0.693, r = 0.5. x must be positive and not 1,
  // since l is a divisor.
  double l = std::log(x);
  double tl, th;
  IntervalMinus(&tl, &th, 1, 1, rl, rh);
  IntervalMultiply(&tl, &th, tl, th, l, l);
  // *inout doubles as the starting guess; one outside [rl, rh] is replaced by the midpoint. On
  // failure it keeps its old value.
  double s = (*inout >= rl && *inout <= rh) ? *inout : (rl + rh) / 2;
  double t;
  int rc = CalcEXPMODIV_InversePoint(&t, (1 - s) * l, u / l, tl, th);
  if (rc == 0) *inout = 1 - t / l;
  return rc;
}

int BackProjPowerUtility(double *xl, double *xh, double *rl, double *rh, double ul, double uh) {
  // The closed-form inverse cancels where the utility is flat in x: every
  // bound is moved outward by what a residual of the kernel allows.
  double x;
  const double r_lo = *rl, r_hi = *rh;
  // The smallest x that reaches ul is found at the smallest r, where utility is highest; the
  // largest x allowed by uh is found at the largest r.
  CalcPowerUtility_InversePoint_c(&x, ul, r_lo);
  if (std::isfinite(x)) {
    x -= slack([&](double v) { return CalcPowerUtility(v, r_lo); }, x);
    *xl = std::max(*xl, x);
    if (*xl >= *xh + 1e-10) return kEmpty;
  }
  CalcPowerUtility_InversePoint_c(&x, uh, r_hi);
  if (std::isfinite(x)) {
    x += slack([&](double v) { return CalcPowerUtility(v, r_hi); }, x);
    *xh = std::min(*xh, x);
    if (*xh <= *xl - 1e-10) return kEmpty;
  }
  double r = (*rl + *rh) / 2;
  auto U_lo = [&](double v) { return CalcPowerUtility(*xl, v); };
  // Utility falls with r, so uh at the lowest x limits r from below. This uses the *xl narrowed
  // above, and the guard keeps ln(*xl) finite and nonzero.
  if (*xl > 0 && *xl != 1 && CalcPowerUtility_InversePoint_e(&r, uh, *xl, *rl, *rh) == 0) {
    // The exponent comes from a solve in (e^t - 1)/t, whose residual the
    // logarithm of x scales.
    r -= slack(U_lo, r, 4e-10 * std::max(1.0, std::fabs(std::log(*xl))));
    *rl = std::max(*rl, r);
    if (*rl >= *rh + 1e-10) return kEmpty;
  }
  r = (*rl + *rh) / 2;
  auto U_hi = [&](double v) { return CalcPowerUtility(*xh, v); };
  // The mirror step: ul at the highest x limits r from above. If it cannot be solved, *rh stays
  // and the narrowing done so far is kept.
  if (!(*xh > 0 && *xh != 1) || CalcPowerUtility_InversePoint_e(&r, ul, *xh, *rl, *rh) != 0)
    return 0;
  r += slack(U_hi, r, 4e-10 * std::max(1.0, std::fabs(std::log(*xh))));
  *rh = std::min(*rh, r);
  return *rh <= *rl - 1e-10 ? kEmpty : 0;
}

// ---- univariate polynomials
// -------------------------------------------------------------------------
namespace {
// An absolute threshold, not scaled to the other coefficients: at or near this size a leading or
// constant coefficient is handled as a special case.
constexpr double kTiny = 2.220446049250313e-15;
}

double CalcUnivariatePolynomial(int n, const double *c, double x) {
  // Horner's scheme; c holds n + 1 coefficients with c[i] belonging to x^i. For c = {1, 2, 3} and
  // x = 2, p runs 3, 8, 17.
  double p = c[n];
  for (int i = n - 1; i >= 0; --i) p = p * x + c[i];
  return p;
}

void CalcUnivariatePolynomial_interval(int n, const double *c, double *lo, double *hi, double xl,
                                       double xh) {
  // x enters at each step, so a wide interval is overestimated: x^2 - x on [0, 1] gives [-1, 0]
  // although its minimum is -0.25. With xl == xh only rounding widens the result.
  double l = c[n], h = c[n];
  for (int i = n - 1; i >= 0; --i) {
    IntervalMultiply(&l, &h, l, h, xl, xh);
    IntervalPlus(&l, &h, l, h, c[i], c[i]);
  }
  *lo = l, *hi = h;
}

int linear_equation_root(double *roots, double a, double b) {
  // The return value is the number of roots written. A vanishing slope reports none, even when b
  // is zero too.
  if (std::fabs(a) <= kTiny) return 0;
  roots[0] = -b / a;
  return 1;
}

int quadratic_equation_root(double *roots, double a, double b, double c) {
  if (std::fabs(a) <= kTiny) return linear_equation_root(roots, b, c);
  // With no constant term x factors out, leaving a x + b. For b = 0 the root 0 is stored twice.
  if (std::fabs(c) <= kTiny) {
    int k = linear_equation_root(roots, a, b);
    roots[k] = 0;
    return k + 1;
  }
  double D = b * b - 4 * a * c;
  if (D > 0) {
    double s = std::sqrt(D);
    // x^2 - 3x + 2 has D = 1 and yields 2, then 1. The order depends on the sign of a, so callers
    // must not expect sorted roots.
    roots[0] = (s - b) * 0.5 / a;
    roots[1] = -(b + s) * 0.5 / a;
    return 2;
  }
  if (D < 0) return 0;
  roots[0] = -b * 0.5 / a;
  return 1;
}

int cubic_equation_root(double *roots, double a, double b, double c, double d) {
  // roots needs room for three values, as the deflated quadratic below may add two to the zero
  // root.
  if (std::fabs(a) <= kTiny) return quadratic_equation_root(roots, b, c, d);
  if (std::fabs(d) <= kTiny) {
    int k = quadratic_equation_root(roots, a, b, c);
    roots[k] = 0;
    return k + 1;
  }
  // Substituting x = y - beta/3 removes the square term and leaves y^3 + 3Qy - 2R = 0; the sign of
  // D then tells how many real roots there are.
  double beta = b / a;
  double Q = (3 * c / a - beta * beta) / 9;
  double R = ((9 * c / a - 2 * beta * beta) * beta - 27 * d / a) / 54;
  double D = Q * Q * Q + R * R;
  if (D > 0) {
    double sd = std::sqrt(D);
    roots[0] = std::cbrt(R + sd) + std::cbrt(R - sd) - beta / 3;
    return 1;
  }
  if (D < 0) {
    // D < 0 forces Q < 0, so the roots of -Q are real. x^3 - 7x + 6 has Q = -7/3, R = -3, D about
    // -3.7, and its three roots are 1, 2 and -3.
    double theta = std::acos(R / std::pow(-Q, 1.5));
    for (int j = 0; j < 3; ++j)
      roots[j] = 2 * std::sqrt(-Q) * std::cos((theta + 2 * 3.141592653589793 * j) / 3) - beta / 3;
    return 3;
  }
  // D = 0 means a repeated root. x^3 - 3x + 2 has Q = R = -1, so cr = -1 and the roots are -2 and
  // the double root 1.
  double cr = std::cbrt(R);
  roots[0] = 2 * cr - beta / 3;
  roots[1] = -cr - beta / 3;
  return 2;
}

namespace {
// Hull of the end values and the values at stationary points inside.
void hull_with_stationary(int n, const double *c, double *lo, double *hi, double xl, double xh,
                          const double *roots, int nr) {
  double l, h, a, b;
  // Evaluating at a point through the interval version keeps the rounding error of each value
  // inside the hull.
  CalcUnivariatePolynomial_interval(n, c, &l, &h, xl, xl);
  CalcUnivariatePolynomial_interval(n, c, &a, &b, xh, xh);
  l = std::min(l, a), h = std::max(h, b);
  for (int i = 0; i < nr; ++i) {
    // The ends are already covered, so only interior points count. Order and duplicates among the
    // roots do not matter.
    if (roots[i] > xl && roots[i] < xh) {
      CalcUnivariatePolynomial_interval(n, c, &a, &b, roots[i], roots[i]);
      l = std::min(l, a), h = std::max(h, b);
    }
  }
  *lo = l, *hi = h;
}
}  // namespace

void IntervalUnivariatePolynomial_2(const double *c, double *lo, double *hi, double xl, double xh) {
  double l, h, t1, t2;
  // Completing the square would divide by a vanishing c[2], so the terms are summed separately;
  // the tiny square term is still included.
  if (std::fabs(c[2]) < kTiny) {
    IntervalSqr(&l, &h, xl, xh);
    IntervalMultiply(&l, &h, l, h, c[2], c[2]);
    IntervalMultiply(&t1, &t2, xl, xh, c[1], c[1]);
    IntervalPlus(&l, &h, l, h, t1, t2);
  } else {
    // Writes the polynomial as c2 (x + hh)^2 + k + c0, where x appears once. For x^2 - 4x + 3 on
    // [0, 3]: hh = -2, the shifted interval [-2, 1] squares to [0, 4], k = -4, and the result is
    // [-1, 3].
    double hh = c[1] / (2 * c[2]);
    IntervalPlus(&l, &h, xl, xh, hh, hh);
    IntervalSqr(&l, &h, l, h);
    IntervalMultiply(&l, &h, l, h, c[2], c[2]);
    double k = hh * (-c[1] / 2);
    // The constant term of the completed square is rounded outward too.
    IntervalPlus(&l, &h, l, h, interval_round_lo(k), interval_round_hi(k));
  }
  IntervalPlus(lo, hi, l, h, c[0], c[0]);
}

void IntervalUnivariatePolynomial_3(const double *c, double *lo, double *hi, double xl, double xh) {
  // A negligible cubic term is enclosed on its own and added to the quadratic part, which avoids
  // searching for stationary points with a near-zero leading coefficient.
  if (std::fabs(c[3]) < kTiny) {
    double l, h, sl, sh;
    IntervalUnivariatePolynomial_2(c, &l, &h, xl, xh);
    IntervalSqr(&sl, &sh, xl, xh);
    IntervalMultiply(&sl, &sh, sl, sh, xl, xh);
    IntervalMultiply(&sl, &sh, sl, sh, c[3], c[3]);
    IntervalPlus(lo, hi, l, h, sl, sh);
    return;
  }
  double roots[3];
  // The coefficients are those of the derivative, 3 c3 x^2 + 2 c2 x + c1, whose roots are the
  // candidate extremes.
  int nr = quadratic_equation_root(roots, 3 * c[3], 2 * c[2], c[1]);
  hull_with_stationary(3, c, lo, hi, xl, xh, roots, nr);
}

void IntervalUnivariatePolynomial_4(const double *c, double *lo, double *hi, double xl, double xh) {
  if (std::fabs(c[4]) < kTiny) {
    double l, h, sl, sh;
    IntervalUnivariatePolynomial_3(c, &l, &h, xl, xh);
    IntervalSqr(&sl, &sh, xl, xh);
    // Squaring twice gives x^4 without the negative values that a plain product of an interval
    // spanning zero would produce.
    IntervalSqr(&sl, &sh, sl, sh);
    IntervalMultiply(&sl, &sh, sl, sh, c[4], c[4]);
    IntervalPlus(lo, hi, l, h, sl, sh);
    return;
  }
  double roots[3];
  // The derivative of a quartic is a cubic, so up to three stationary points come back.
  int nr = cubic_equation_root(roots, 4 * c[4], 3 * c[3], 2 * c[2], c[1]);
  hull_with_stationary(4, c, lo, hi, xl, xh, roots, nr);
}

void IntervalUnivariatePolynomial(int n, const double *c, double *lo, double *hi, double xl,
                                  double xh) {
  // A negative degree leaves *lo and *hi unwritten.
  if (n < 0) return;
  if (n == 0) {
    *lo = *hi = c[0];
    return;
  }
  if (n == 1) {
    double l, h;
    IntervalMultiply(&l, &h, xl, xh, c[1], c[1]);
    IntervalPlus(lo, hi, l, h, c[0], c[0]);
    return;
  }
  if (n == 2) return IntervalUnivariatePolynomial_2(c, lo, hi, xl, xh);
  if (n == 3) return IntervalUnivariatePolynomial_3(c, lo, hi, xl, xh);
  double l, h;
  // Covers c[0] to c[4]; higher terms are added below in blocks of up to five coefficients, each
  // block being a polynomial of degree at most 4 times x^k.
  IntervalUnivariatePolynomial_4(c, &l, &h, xl, xh);
  if (n > 4) {
    double x5l, x5h, ml = 1, mh = 1;
    IntervalPower(&x5l, &x5h, xl, xh, 5, 5);
    for (int k = 5; k <= n; k += 5) {
      // The last block may be short. For n = 7 and k = 5 the degree is 2, covering c5 + c6 x + c7
      // x^2, so the recursive call goes only one level deep.
      int deg = std::min(k + 4, n) - k;
      double bl, bh;
      IntervalUnivariatePolynomial(deg, c + k, &bl, &bh, xl, xh);
      // ml and mh must be advanced before they are used: they enclose x^5 for the first block,
      // x^10 for the next. Block enclosures are summed independently, so the total can exceed the
      // true range.
      IntervalMultiply(&ml, &mh, ml, mh, x5l, x5h);
      IntervalMultiply(&bl, &bh, bl, bh, ml, mh);
      IntervalPlus(&l, &h, l, h, bl, bh);
    }
  }
  *lo = l, *hi = h;
}
