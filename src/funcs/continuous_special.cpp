// Continuous distributions built on special functions (beta, gamma,
// chi-square, exponential, F, Student t, Weibull, Pareto), with tail guards
// at the points where the density falls to 1e-13.
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"

namespace {

// Computes densities, cumulatives, quantiles and limiting points, mostly through log-gamma and
// log-beta so that large shapes do not overflow. Many functions check their parameters, compute a
// raw value and, if it lies in a tail, compare x with a limiting point to decide whether to
// flatten the value to 0 or 1. Limiting points come from a root search on the raw density, or from
// a closed form for exponential, Student t and Pareto. Gamma, F and Student t quantiles are found
// by searching the family's own cumulative. Chi-square and exponential delegate to gamma.
constexpr double kCdfLowGuard = 0.010000000000000009;  // 1 - 0.99 in doubles

// Turns the truncation code into success and passes other codes through unchanged.
inline int untrunc(int rc) { return rc == kDistTruncated ? 0 : rc; }

// For whole shapes up to 12 this uses gamma(k) = (k - 1)!, so k = 5 gives log(24), about 3.178.
// Adding 0.5 before floor picks the nearest integer when k is a hair below it.
double log_gamma_shape(double k) {
  if (ZQI_isNumberInteger(k) && k <= 12) {
    int n = static_cast<int>(std::floor(k + 0.5));
    return std::log(static_cast<double>(ZQI_getFactorial(n - 1)));
  }
  double v;
  ZQI_calcLogGama(&v, k);
  return v;
}

double lbeta(double a, double b) {
  double v;
  ZQI_calcLogBetaFunction(&v, a, b);
  return v;
}

// Guard of a density or cumulative value by the limiting points. upper() and
// lower() write a point and return a code; has_lower tells whether the
// family has an interior mode.
template <typename Up, typename Low>
int guard_pdf(double *out, double v, double x, bool has_lower, Up upper, Low lower) {
  // Limiting points sit where the density is 1e-13, a hundred times lower, so a value this large
  // cannot be beyond one. The early exit saves the root search for nearly the whole body of the
  // distribution.
  if (v >= 1e-11) {
    *out = v;
    return 0;
  }
  double hi;
  if (int rc = upper(&hi)) return rc;
  if (x > hi) {
    *out = 0;
    return 0;
  }
  // A family whose density only falls has no lower crossing; with has_lower false, lower is not
  // called.
  if (has_lower) {
    double lo;
    if (int rc = lower(&lo)) return rc;
    if (x < lo) {
      *out = 0;
      return 0;
    }
  }
  *out = v;
  return 0;
}

// Values between about 0.01 and 0.99 are returned without a search. With guard_low set, a value
// below the band triggers the upper search too, and then the lower one if has_lower is also set.
// Without it, a low value such as 0.001 is returned as computed, and only values above 0.99 are
// compared with the upper point.
template <typename Up, typename Low>
int guard_cdf(double *out, double v, double x, bool has_lower, bool guard_low, Up upper,
              Low lower) {
  if (v >= kCdfLowGuard && v <= 0.99) {
    *out = v;
    return 0;
  }
  if (v > 0.99 || guard_low) {
    double hi;
    if (int rc = upper(&hi)) return rc;
    if (x > hi) {
      *out = 1;
      return 0;
    }
  }
  if (has_lower && guard_low) {
    double lo;
    if (int rc = lower(&lo)) return rc;
    if (x < lo) {
      *out = 0;
      return 0;
    }
  }
  *out = v;
  return 0;
}

// Variant for the families whose upper point is searched without an interior
// mode (gamma with k <= 1, F with d1 <= 2): a failed search still leaves a
// point behind to compare with.
template <typename Up>
int guard_with_point(double *out, double v, double x, bool is_cdf, Up upper) {
  // Starting at 0 gives the comparison a defined value even if the search writes nothing.
  double hi = 0;
  int rc = upper(&hi);
  // Past the point the result counts as a success and the search's code is dropped. Otherwise the
  // raw value is written and the code is returned with it.
  if (x > hi) {
    *out = is_cdf ? 1.0 : 0.0;
    return 0;
  }
  *out = v;
  return rc;
}

}  // namespace

// ---- beta -------------------------------------------------------------------------------
// The density and the distribution are cut only outside [0, 1]; at the ends
// the density takes its limit.
int ZQcalcPdfBeta(double *out, double x, double a, double b) {
  if (a <= 0 || b <= 0) return kDistShapeRange;
  if (x < 0 || x > 1) {
    *out = 0;
    return 0;
  }
  // The logarithms below would be infinite at the ends, so each end takes its limit from the shape
  // that governs it: a at 0, b at 1. A shape under 1 means an unbounded density, given as 1e30; a
  // shape of 1 gives 1 / B(a, b), so a = 1, b = 3 yields 3 at x = 0.
  if (x == 0 || x == 1) {
    double s = x == 0 ? a : b, other = x == 0 ? b : a;
    if (s < 1)
      *out = 1e30;
    else if (s == 1)
      *out = std::exp(-lbeta(a, b)) * (other > 0 ? 1.0 : 0.0);
    else
      *out = 0;
    return 0;
  }
  *out = std::exp((a - 1) * std::log(x) - lbeta(a, b) + (b - 1) * std::log(1 - x));
  return 0;
}

int ZQcalcCdfBeta(double *out, double x, double a, double b) {
  if (a <= 0 || b <= 0) return kDistShapeRange;
  // Clipping both ends first means the incomplete beta routine receives only x strictly between 0
  // and 1.
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  if (x >= 1) {
    *out = 1;
    return 0;
  }
  double v;
  int rc = ZQI_calcRegIncompleteBetaFunction(&v, x, a, b);
  if (rc) return untrunc(rc);
  *out = v;
  return 0;
}

int ZQcalcCdfInverseBeta(double *out, double p, double a, double b) {
  if (a <= 0 || b <= 0) return kDistShapeRange;
  if (p < 0 || p > 1) return kDistProbInvalid;
  // The support is bounded, so the ends map to themselves and no limiting point is involved.
  if (p == 0 || p == 1) {
    *out = p;
    return 0;
  }
  double lb = lbeta(a, b);
  int fault = 0;
  // The routine takes its arguments by address and reports trouble through fault, which is handed
  // on as the return code; the output is written only when it is 0.
  double v = xinbta_(&a, &b, &lb, &p, &fault);
  if (fault) return fault;
  *out = v;
  return 0;
}

// ---- gamma ------------------------------------------------------------------------------
int ZQI_calcPdfGammaForLimit(double *out, double x, double theta, double k) {
  *out =
      x <= 0
          ? 0.0
          : std::exp((k - 1) * std::log(x) - log_gamma_shape(k) - x / theta - k * std::log(theta));
  return 0;
}

// A which of 2 asks for the lower point; other values give the upper one. The lower point exists
// only for k > 1, where the density rises from 0 to an interior mode; for smaller k an error code
// is returned and nothing is written.
int ZQcalcLimitingXGamma(double *out, double theta, double k, double which) {
  if (theta <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  // The search must use the raw density: ZQcalcPdfGamma may itself ask for a limiting point and
  // would call back into this function.
  auto pdf = [&](double x, double *v) { return ZQI_calcPdfGammaForLimit(v, x, theta, k); };
  double mode = (k - 1) * theta;
  if (which == 2) {
    if (k <= 1) return kDistNoLimitingPdf;
    return zqi_bounded_root(pdf, 1e-13, 0, mode, 0, 1e-12, out);
  }
  if (k <= 1) return zqi_bounded_root(pdf, 1e-13, 0, 1e15, k * theta, k * theta + 1, out);
  // The search starts to the right of the mode, on the falling side. With theta = 2 and k = 3 the
  // mode is 4 and the starting points are 5 and 6.
  return zqi_bounded_root(pdf, 1e-13, mode, 1e20, 1.25 * mode, 1.5 * mode, out);
}

int ZQcalcPdfGamma(double *out, double x, double theta, double k) {
  if (theta <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  double v;
  ZQI_calcPdfGammaForLimit(&v, x, theta, k);
  auto up = [&](double *p) { return ZQcalcLimitingXGamma(p, theta, k, 1); };
  auto low = [&](double *p) { return ZQcalcLimitingXGamma(p, theta, k, 2); };
  // Without an interior mode the tail goes to guard_with_point, whose code is returned as it is,
  // not passed through untrunc.
  if (k <= 1 && v < 1e-11) return guard_with_point(out, v, x, false, up);
  return untrunc(guard_pdf(out, v, x, k > 1, up, low));
}

int ZQcalcCdfGamma(double *out, double x, double theta, double k) {
  if (theta <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  // For huge shapes the normal curve with mean k * theta and deviation sqrt(k) * theta replaces
  // the series. ZQcalcCdfInverseGamma switches at the same 1e15; change both together or the two
  // stop being inverses.
  if (k >= 1e15) return ZQcalcCdfNormal(out, (x - k * theta) / (std::sqrt(k) * theta), 0, 1);
  // gamain_ works on the unit-scale variable, so x is divided by theta first, and it needs the
  // log-gamma of the shape supplied.
  double xs = x / theta, lg = log_gamma_shape(k);
  int fault = 0;
  double v = gamain_(&xs, &k, &lg, &fault);
  if (fault) return fault;
  auto up = [&](double *p) { return ZQcalcLimitingXGamma(p, theta, k, 1); };
  auto low = [&](double *p) { return ZQcalcLimitingXGamma(p, theta, k, 2); };
  bool in_band = v >= kCdfLowGuard && v <= 0.99;
  if (k <= 1 && !in_band) return guard_with_point(out, v, x, true, up);
  return untrunc(guard_cdf(out, v, x, k > 1, true, up, low));
}

int ZQcalcCdfInverseGamma(double *out, double p, double theta, double k) {
  if (theta <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  if (p < 0 || p > 1) return kDistProbInvalid;
  // For k > 1 the quantile at 0 is the lower limiting point, not 0, and p = 1 gives the upper
  // point because the true quantile is infinite.
  if (p == 0) {
    if (k <= 1) {
      *out = 0;
      return 0;
    }
    return ZQcalcLimitingXGamma(out, theta, k, 2);
  }
  if (p == 1) return ZQcalcLimitingXGamma(out, theta, k, 1);
  if (k >= 1e15) {
    double z;
    ZQcalcCdfInverseNormal(&z, p, 0, 1);
    *out = theta * (k + std::sqrt(k) * z);
    return 0;
  }
  auto cdf = [&](double x, double *v) { return ZQcalcCdfGamma(v, x, theta, k); };
  // Inverts the cumulative numerically between 0 and 9999999, starting from the mean k * theta.
  return untrunc(zqi_bounded_root(cdf, p, 0, 9999999, k * theta, k * theta + 1, out));
}

// ---- chi-square and exponential ------------------------------------------------------------
int ZQcalcPdfChiSquare(double *out, double x, double df) {
  if (df <= 0) return kDistParamsInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  // Chi-square is a gamma with scale 2 and shape df / 2. With df = 4 and x = 2 the density is 0.5
  // * exp(-1), about 0.184. Checking df beforehand makes a bad value report kDistParamsInvalid
  // instead of the gamma shape code.
  return ZQcalcPdfGamma(out, x, 2, df / 2);
}

int ZQcalcCdfChiSquare(double *out, double x, double df) {
  if (df <= 0) return kDistParamsInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  return ZQcalcCdfGamma(out, x, 2, df / 2);
}

int ZQcalcCdfInverseChiSquare(double *out, double p, double df) {
  if (df <= 0) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  return ZQcalcCdfInverseGamma(out, p, 2, df / 2);
}

int ZQcalcLimitingXChiSquare(double *out, double df, double which) {
  *out = 0;
  // The output has already been set to 0, so a rejected df leaves 0 behind.
  if (df <= 0) return kDistParamsInvalid;
  return ZQcalcLimitingXGamma(out, 2, df / 2, which);
}

// The density at 0 is the rate itself (the limit from the right).
int ZQcalcPdfExponential(double *out, double x, double rate) {
  if (rate <= 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  // The gamma density returns 0 for x <= 0, so this point must be answered before delegating.
  if (x == 0) {
    *out = rate;
    return 0;
  }
  return ZQcalcPdfGamma(out, x, 1 / rate, 1);
}

int ZQcalcCdfExponential(double *out, double x, double rate) {
  if (rate <= 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  return ZQcalcCdfGamma(out, x, 1 / rate, 1);
}

int ZQcalcCdfInverseExponential(double *out, double p, double rate) {
  if (rate <= 0) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  return ZQcalcCdfInverseGamma(out, p, 1 / rate, 1);
}

// Solves rate * exp(-rate * x) = 1e-13 directly: a rate of 1 gives about 29.93 and a rate of 2
// about 15.31.
int ZQcalcLimitingXExponential(double *out, double rate) {
  if (rate <= 0) return kDistParamsInvalid;
  *out = -std::log(1e-13 / rate) / rate;
  return 0;
}

// ---- F ------------------------------------------------------------------------------------
int ZQI_calcPdfFDistForLimit(double *out, double x, double d1, double d2) {
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  // The powers are combined as logarithms and halved together, so large degrees of freedom do not
  // overflow midway. With d1 = d2 = 2 and x = 1, t is 4 and the density is 0.25.
  double t = d2 + d1 * x;
  *out = std::exp(((std::log(d1 * x) - std::log(t)) * d1 + (std::log(d2) - std::log(t)) * d2) / 2 -
                  lbeta(d1 / 2, d2 / 2) - std::log(x));
  return 0;
}

// The selector comes first and the output second here, unlike ZQcalcLimitingXGamma. As there, 2
// means the lower point, which needs an interior mode and so d1 > 2.
int ZQcalcLimitingXFDist(int which, double *out, double d1, double d2) {
  if (d1 <= 0 || d2 <= 0) return kDistParamsInvalid;
  auto pdf = [&](double x, double *v) { return ZQI_calcPdfFDistForLimit(v, x, d1, d2); };
  // Positive only for d1 > 2; d1 = 4 and d2 = 6 give 12 / 32 = 0.375, and the upper search then
  // starts at 0.46875 and 0.5625.
  double mode = (d1 - 2) * d2 / ((2 + d2) * d1);
  if (which == 2) {
    if (d1 <= 2) return kDistNoLimitingPdf;
    return zqi_bounded_root(pdf, 1e-13, 0, mode, 0, 1e-12, out);
  }
  if (d1 <= 2) return zqi_bounded_root(pdf, 1e-13, 0, 1e15, 1, 2, out);
  return zqi_bounded_root(pdf, 1e-13, mode, 1e20, 1.25 * mode, 1.5 * mode, out);
}

int ZQcalcPdfFDist(double *out, double x, double d1, double d2) {
  if (d1 <= 0 || d2 <= 0) return kDistParamsInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  double v;
  ZQI_calcPdfFDistForLimit(&v, x, d1, d2);
  auto up = [&](double *p) { return ZQcalcLimitingXFDist(1, p, d1, d2); };
  auto low = [&](double *p) { return ZQcalcLimitingXFDist(2, p, d1, d2); };
  if (d1 <= 2 && v < 1e-11) return guard_with_point(out, v, x, false, up);
  return untrunc(guard_pdf(out, v, x, d1 > 2, up, low));
}

int ZQcalcCdfFDist(double *out, double x, double d1, double d2) {
  if (d1 <= 0 || d2 <= 0) return kDistParamsInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  // Maps x from (0, infinity) into (0, 1), where the cumulative is a regularized incomplete beta.
  // With d1 = d2 = 2, x = 1 gives y = 0.5 and a cumulative of 0.5.
  double y = d1 * x / (d2 + d1 * x), v;
  if (int rc = ZQI_calcRegIncompleteBetaFunction(&v, y, d1 / 2, d2 / 2)) return untrunc(rc);
  auto up = [&](double *p) { return ZQcalcLimitingXFDist(1, p, d1, d2); };
  auto low = [&](double *p) { return ZQcalcLimitingXFDist(2, p, d1, d2); };
  return untrunc(guard_cdf(out, v, x, d1 > 2, true, up, low));
}

int ZQcalcCdfInverseFDist(double *out, double p, double d1, double d2) {
  if (d1 <= 0 || d2 <= 0) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (p == 0) {
    if (d1 <= 2) {
      *out = 0;
      return 0;
    }
    return ZQcalcLimitingXFDist(2, out, d1, d2);
  }
  if (p == 1) return ZQcalcLimitingXFDist(1, out, d1, d2);
  // The upper limiting point bounds the search from above. The lower bound stays at 1e-10 unless
  // d1 > 3, when the lower limiting point replaces it.
  double hi, lo = 1e-10;
  if (int rc = ZQcalcLimitingXFDist(1, &hi, d1, d2)) return rc;
  if (d1 > 3) {
    if (int rc = ZQcalcLimitingXFDist(2, &lo, d1, d2)) return rc;
  }
  double mode = (d1 - 2) * d2 / ((2 + d2) * d1);
  double x0 = d1 > 2 ? mode : 1, x1 = d1 > 2 ? mode + 1 : 2;
  auto cdf = [&](double x, double *v) { return ZQcalcCdfFDist(v, x, d1, d2); };
  return untrunc(zqi_bounded_root(cdf, p, lo, hi, x0, x1, out));
}

// ---- Student t --------------------------------------------------------------------------------
int ZQcalcLimitingXStudentsT(double *lo, double *hi, double nu) {
  if (nu <= 0) return kDistParamsInvalid;
  // Solves density = 1e-13 for l = 1 + x^2 / nu, which gives two symmetric points. With nu = 1 the
  // beta value is pi, l is about 3.18e12 and X about 1784124, matching ZQcalcLimitingXCauchy.
  double l = std::exp(-2 / (nu + 1) * (lbeta(0.5, nu / 2) + std::log(1e-13) + 0.5 * std::log(nu)));
  double X = std::sqrt(nu * (l - 1));
  *lo = -X;
  *hi = X;
  return 0;
}

int ZQcalcPdfStudentsT(double *out, double x, double nu) {
  if (nu <= 0) return kDistParamsInvalid;
  double v =
      std::exp(-(1 + nu) / 2 * std::log(1 + x * x / nu) - lbeta(0.5, nu / 2) - 0.5 * std::log(nu));
  double lo, hi;
  // The return code can be ignored because nu, the only thing checked there, has already passed.
  ZQcalcLimitingXStudentsT(&lo, &hi, nu);
  auto up = [&](double *p) {
    *p = hi;
    return 0;
  };
  auto low = [&](double *p) {
    *p = lo;
    return 0;
  };
  // Both points are known in closed form and the lambdas return 0, so no truncation code can arise
  // and untrunc is not needed.
  return guard_pdf(out, v, x, true, up, low);
}

int ZQcalcCdfStudentsT(double *out, double x, double nu) {
  if (nu <= 0) return kDistParamsInvalid;
  double s = std::sqrt(x * x + nu), v;
  // Covers both signs of x in one formula: x = 0 gives y = 0.5, and negative x gives y below 0.5.
  // With nu = 1 and x = 1, y is about 0.854 and the cumulative is 0.75.
  double y = (x + s) / (2 * s);
  if (int rc = ZQI_calcRegIncompleteBetaFunction(&v, y, nu / 2, nu / 2)) return untrunc(rc);
  double lo, hi;
  ZQcalcLimitingXStudentsT(&lo, &hi, nu);
  auto up = [&](double *p) {
    *p = hi;
    return 0;
  };
  auto low = [&](double *p) {
    *p = lo;
    return 0;
  };
  return guard_cdf(out, v, x, true, true, up, low);
}

int ZQcalcCdfInverseStudentsT(double *out, double p, double nu) {
  if (nu <= 0) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  double lo, hi;
  ZQcalcLimitingXStudentsT(&lo, &hi, nu);
  if (p == 0) {
    *out = lo;
    return 0;
  }
  if (p == 1) {
    *out = hi;
    return 0;
  }
  auto cdf = [&](double x, double *v) { return ZQcalcCdfStudentsT(v, x, nu); };
  // The bounds are symmetric because the quantile is negative for p < 0.5; the search starts at
  // the centre.
  return untrunc(zqi_bounded_root(cdf, p, -9999999, 9999999, 0, 1, out));
}

// ---- Weibull -----------------------------------------------------------------------------------
int ZQI_calcPdfWeibullForLimit(double *out, double x, double lambda, double k) {
  if (x < 0) {
    *out = 0;
    return 0;
  }
  double y = x / lambda;
  *out = (k / lambda) * std::pow(y, k - 1) * std::exp(-std::pow(y, k));
  return 0;
}

int ZQcalcLimitingXWeibull(double *out, double lambda, double k) {
  if (lambda <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  double lg;
  ZQI_calcLogGama(&lg, 1 + 1 / k);
  // The search starts at the mean, lambda * gamma(1 + 1 / k); for k = 1 that is lambda itself.
  double x0 = lambda * std::exp(lg);
  auto pdf = [&](double x, double *v) { return ZQI_calcPdfWeibullForLimit(v, x, lambda, k); };
  return zqi_bounded_root(pdf, 1e-13, 0, 9999999, x0, x0 + 1, out);
}

int ZQcalcPdfWeibull(double *out, double x, double lambda, double k) {
  if (k <= 0) return kDistShapeRange;
  if (lambda < 0) return kDistScaleRange;
  // A zero scale is a point mass at 0. It must return here, since the density divides by lambda
  // and ZQcalcLimitingXWeibull rejects 0.
  if (lambda == 0) {
    *out = x == 0 ? 1e30 : 0.0;
    return 0;
  }
  if (x < 0) {
    *out = 0;
    return 0;
  }
  double v;
  ZQI_calcPdfWeibullForLimit(&v, x, lambda, k);
  auto up = [&](double *p) { return ZQcalcLimitingXWeibull(p, lambda, k); };
  // The second up only fills the parameter: with has_lower false it is not called.
  return untrunc(guard_pdf(out, v, x, false, up, up));
}

int ZQcalcCdfWeibull(double *out, double x, double lambda, double k) {
  if (k <= 0) return kDistShapeRange;
  if (lambda < 0) return kDistScaleRange;
  if (lambda == 0) {
    *out = x < 0 ? 0.0 : 1.0;
    return 0;
  }
  if (x < 0) {
    *out = 0;
    return 0;
  }
  double v = 1 - std::exp(-std::pow(x / lambda, k));
  auto up = [&](double *p) { return ZQcalcLimitingXWeibull(p, lambda, k); };
  // With both flags false the lower tail is returned as computed, and the upper point is searched
  // for only when the value exceeds 0.99.
  return untrunc(guard_cdf(out, v, x, false, false, up, up));
}

int ZQcalcCdfInverseWeibull(double *out, double p, double lambda, double k) {
  if (k <= 0) return kDistShapeRange;
  if (lambda < 0) return kDistScaleRange;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (lambda == 0 || p == 0) {
    *out = 0;
    return 0;
  }
  // Here log(1 - p) would be infinite, so the limiting point stands in for the unbounded quantile.
  // Other p use the closed form: lambda = 2, k = 1, p = 0.5 gives 2 * log(2), about 1.386.
  if (p == 1) return ZQcalcLimitingXWeibull(out, lambda, k);
  *out = lambda * std::pow(-std::log(1 - p), 1 / k);
  return 0;
}

int ZQcalcFirstPdfDerivativeWeibull(double *out, double x, double lambda, double k) {
  if (lambda <= 0) return kDistScaleRange;
  if (k <= 0) return kDistShapeRange;
  // Outside the support the density is constant 0.
  if (x < 0) {
    *out = 0;
    return 0;
  }
  // The last factor, k - 1 - k * h, sets the sign of the slope; for k > 1 it reaches 0 at h = (k -
  // 1) / k, the mode.
  double h = std::pow(x / lambda, k);
  *out = std::exp(-h) * k * (std::pow(x, k - 2) / std::pow(lambda, k)) * (k - 1 - k * h);
  return 0;
}

// ---- Pareto -------------------------------------------------------------------------------------
int ZQcalcLimitingXPareto(double *out, double xm, double alpha) {
  // Both parameters must be positive because their logarithms are taken. The result solves alpha *
  // xm^alpha / x^(alpha + 1) = 1e-13; with xm = alpha = 1 it is sqrt(1e13), about 3162278.
  if (xm <= 0) return kDistScaleRange;
  if (alpha <= 0) return kDistShapeRange;
  *out = std::exp((std::log(alpha) + alpha * std::log(xm) - std::log(1e-13)) / (alpha + 1));
  return 0;
}

int ZQcalcPdfPareto(double *out, double x, double xm, double alpha) {
  if (xm <= 0) return kDistScaleRange;
  if (alpha <= 0) return kDistShapeRange;
  if (x < xm) {
    *out = 0;
    return 0;
  }
  double v = std::exp(std::log(alpha) + alpha * std::log(xm) - (1 + alpha) * std::log(x));
  if (v < 1e-11) {
    double L;
    ZQcalcLimitingXPareto(&L, xm, alpha);
    if (x > L) {
      *out = 0;
      // The cut is reported to the caller: the 0 is a valid result, but it comes with
      // kDistTruncated, whereas guard_pdf returns 0 in the same situation.
      return kDistTruncated;
    }
  }
  *out = v;
  return 0;
}

int ZQcalcCdfPareto(double *out, double x, double xm, double alpha) {
  if (xm <= 0) return kDistScaleRange;
  if (alpha <= 0) return kDistShapeRange;
  if (x < xm) {
    *out = 0;
    return 0;
  }
  // This is 1 - (xm / x)^alpha, so xm = 1, alpha = 2 and x = 2 give 0.75. Past the limiting point
  // it becomes exactly 1 and, unlike the density, still returns 0.
  double v = 1 - std::exp((std::log(xm) - std::log(x)) * alpha);
  if (v > 0.99) {
    double L;
    ZQcalcLimitingXPareto(&L, xm, alpha);
    if (x > L) v = 1;
  }
  *out = v;
  return 0;
}

// Inverts the cumulative in closed form: xm = 1, alpha = 2 and p = 0.75 give exp(log(4) / 2) = 2.
// At p = 1 the logarithm would be infinite, so the limiting point is returned.
int ZQcalcCdfInversePareto(double *out, double p, double xm, double alpha) {
  if (xm <= 0) return kDistScaleRange;
  if (alpha <= 0) return kDistShapeRange;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (p == 0) {
    *out = xm;
    return 0;
  }
  if (p == 1) return ZQcalcLimitingXPareto(out, xm, alpha);
  *out = std::exp(std::log(xm) - std::log(1 - p) / alpha);
  return 0;
}
