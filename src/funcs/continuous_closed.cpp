// Continuous distributions with closed forms: normal, lognormal, Cauchy,
// Gumbel, Laplace, logistic, uniform and triangular.
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"
#include "funcs/scalar_kernels.h"

namespace {

// Evaluates densities, cumulatives, quantiles, slopes and tail points, writing answers through
// pointers and returning 0 or a kDist code. Normal, Cauchy, Gumbel, Laplace and logistic share
// ls_pdf, ls_cdf and ls_inverse, which reduce x to z = (x - loc) / scale and take the formulas
// from a constant LocScale table. Lognormal applies the normal formulas to log(x), while uniform
// and triangular are computed directly. Parameters are checked before anything is written, so a
// call rejected for its parameters leaves the output as it was.
constexpr double kPi = 3.141592653589793;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kSqrt2 = 1.4142135623730951;
// Shared by the normal table and the lognormal functions, so both families cut at the same z; the
// standard normal density there is about 1e-15.
constexpr double kNormalCut = 8.199980227013494;

// One location-scale family: standardized density, cumulative, quantile
// of p in (0, 1), and the cut-offs.
struct LocScale {
  // Both cut-offs are stored as positive distances from 0: the kept range is -zlow to zhigh, and a
  // negative zlow would turn the tests around.
  double zlow, zhigh;
  // Code returned for a negative scale, kept per family because the normal reports sigma while the
  // others report the scale range.
  int scale_code;
  double (*pdf)(double z);  // density of the standard family
  double (*cdf)(double z);
  double (*quantile)(double p);
  double point;  // point-mass location offset (Gumbel)
};

// A zero scale is accepted as a point mass: 1e30 stands in for the infinite density at loc. It has
// to be handled before the division that forms z.
int ls_pdf(const LocScale &f, double *out, double x, double loc, double scale) {
  if (scale < 0) return f.scale_code;
  if (scale == 0) {
    *out = x == loc ? 1e30 : 0.0;
    return 0;
  }
  double z = (x - loc) / scale;
  *out = (z < -f.zlow || z > f.zhigh) ? 0.0 : f.pdf(z) / scale;
  return 0;
}

// The point mass becomes a step that already counts loc itself, so x == loc gives 1. Beyond the
// cut-offs the result is exactly 0 or 1, without calling the family function.
int ls_cdf(const LocScale &f, double *out, double x, double loc, double scale) {
  if (scale < 0) return f.scale_code;
  if (scale == 0) {
    *out = x < loc ? 0.0 : 1.0;
    return 0;
  }
  double z = (x - loc) / scale;
  if (z < -f.zlow) {
    *out = 0;
  } else if (z > f.zhigh) {
    *out = 1;
  } else {
    *out = f.cdf(z);
  }
  return 0;
}

// The ends p = 0 and p = 1 give the finite cut-off points, because the quantile formulas would run
// to infinity there. For the normal with loc 10 and scale 2, p = 0 gives 10 - 8.19998 * 2, about
// -6.4. The probability is checked before the zero-scale case, so p = 2 is an error even for a
// point mass.
int ls_inverse(const LocScale &f, double *out, double p, double loc, double scale) {
  if (scale < 0) return f.scale_code;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (scale == 0) {
    *out = loc;
    return 0;
  }
  if (p == 0) {
    *out = loc - f.zlow * scale;
  } else if (p == 1) {
    *out = loc + f.zhigh * scale;
  } else {
    *out = loc + scale * f.quantile(p);
  }
  return 0;
}

const LocScale kNormal = {kNormalCut,
                          kNormalCut,
                          kDistSigmaInvalid,
                          [](double z) { return std::exp(-z * z / 2) / kSqrt2Pi; },
                          [](double z) { return 0.5 * ZQerf(z / kSqrt2) + 0.5; },
                          [](double p) { return ZQnormsinv(p); },
                          0};
// The tails fall only as 1 / z^2, which is why this cut lies millions of scales out while the
// normal one is near 8.
const LocScale kCauchy = {17841241.161529936,
                          17841241.161529936,
                          kDistScaleRange,
                          [](double z) { return 1 / (kPi * (z * z + 1)); },
                          [](double z) { return std::atan(z) * kInvPi + 0.5; },
                          [](double p) { return std::tan((p - 0.5) * kPi); },
                          0};
// The cut is lopsided because the left tail falls as exp(-exp(-z)): at z = -3.64 the exponent is
// already about -38, while the right tail falls only as exp(-z).
const LocScale kGumbel = {3.643261368614092,
                          34.35820154965546,
                          kDistScaleRange,
                          [](double z) { return std::exp(-z) * std::exp(-std::exp(-z)); },
                          [](double z) { return std::exp(-std::exp(-z)); },
                          [](double p) { return -std::log(-std::log(p)); },
                          0};
// Cumulative and quantile each switch formula at the centre, where both branches agree on 0.5 and
// 0. For example p = 0.25 gives log(0.5) = -0.693 and p = 0.75 gives +0.693.
const LocScale kLaplace = {
    35.23192357547063,
    35.23192357547063,
    kDistScaleRange,
    [](double z) { return std::exp(-std::fabs(z)) / 2; },
    [](double z) { return z < 0 ? 0.5 * std::exp(z) : 1 - 0.5 * std::exp(-z); },
    [](double p) { return p < 0.5 ? std::log(2 * p) : -std::log(2 - 2 * p); },
    0};
const LocScale kLogistic = {34.538776394910684,
                            34.538776394910684,
                            kDistScaleRange,
                            [](double z) {
                              // ls_pdf calls this only inside the cut, so e stays near 1e15 at
                              // most and the squared denominator cannot overflow.
                              double e = std::exp(-z);
                              return e / ((1 + e) * (1 + e));
                            },
                            [](double z) { return 1 / (1 + std::exp(-z)); },
                            [](double p) { return std::log(p / (1 - p)); },
                            0};

}  // namespace

int ZQcalcPdfNormal(double *o, double x, double m, double s) { return ls_pdf(kNormal, o, x, m, s); }
int ZQcalcCdfNormal(double *o, double x, double m, double s) { return ls_cdf(kNormal, o, x, m, s); }
int ZQcalcCdfInverseNormal(double *o, double p, double m, double s) {
  return ls_inverse(kNormal, o, p, m, s);
}
int ZQcalcPdfCauchy(double *o, double x, double l, double s) { return ls_pdf(kCauchy, o, x, l, s); }
int ZQcalcCdfCauchy(double *o, double x, double l, double s) { return ls_cdf(kCauchy, o, x, l, s); }
int ZQcalcCdfInverseCauchy(double *o, double p, double l, double s) {
  return ls_inverse(kCauchy, o, p, l, s);
}
int ZQcalcPdfGumbel(double *o, double x, double l, double s) { return ls_pdf(kGumbel, o, x, l, s); }
int ZQcalcCdfGumbel(double *o, double x, double l, double s) { return ls_cdf(kGumbel, o, x, l, s); }
int ZQcalcCdfInverseGumbel(double *o, double p, double l, double s) {
  return ls_inverse(kGumbel, o, p, l, s);
}
int ZQcalcPdfLaplace(double *o, double x, double l, double s) {
  return ls_pdf(kLaplace, o, x, l, s);
}
int ZQcalcCdfLaplace(double *o, double x, double l, double s) {
  return ls_cdf(kLaplace, o, x, l, s);
}
int ZQcalcCdfInverseLaplace(double *o, double p, double l, double s) {
  return ls_inverse(kLaplace, o, p, l, s);
}
int ZQcalcPdfLogistic(double *o, double x, double l, double s) {
  return ls_pdf(kLogistic, o, x, l, s);
}
int ZQcalcCdfLogistic(double *o, double x, double l, double s) {
  return ls_cdf(kLogistic, o, x, l, s);
}
int ZQcalcCdfInverseLogistic(double *o, double p, double l, double s) {
  return ls_inverse(kLogistic, o, p, l, s);
}

// Slope of the density in x. Unlike the density itself, a zero scale is refused, since a point
// mass has no slope. With loc 0, scale 1 and x = 1, q is 2 and the result is -2 / (4 * pi), about
// -0.159.
int ZQcalcFirstPdfDerivativeCauchy(double *out, double x, double loc, double scale) {
  if (scale <= 0) return kDistScaleRange;
  double d = x - loc, q = d * d + scale * scale;
  *out = -2 * scale * d / (kPi * q * q);
  return 0;
}

int ZQcalcFirstPdfDerivativeGumbel(double *out, double x, double loc, double scale) {
  if (scale <= 0) return kDistScaleRange;
  // With h = exp(-z) the density is h * exp(-h) / scale. Its slope changes sign at h = 1, that is
  // at x = loc, where the peak lies.
  double h = std::exp((loc - x) / scale);
  *out = h * (h - 1) * std::exp(-h) / (scale * scale);
  return 0;
}

int ZQcalcFirstPdfDerivativeLaplace(double *out, double x, double loc, double scale) {
  if (scale <= 0) return kDistScaleRange;
  // The density has a corner at loc, with slopes of opposite sign on its two sides. The code is
  // returned and the output left unwritten.
  if (x == loc) return kDistNoDerivative;
  if (x < loc)
    *out = std::exp(-(loc - x) / scale) / (2 * scale * scale);
  else
    *out = -std::exp((loc - x) / scale) / (2 * scale * scale);
  return 0;
}

int ZQcalcFirstPdfDerivativeLogistic(double *out, double x, double loc, double scale) {
  if (scale <= 0) return kDistScaleRange;
  // The density is h / (scale * (1 + h)^2), so the factor h - 1 makes the slope 0 at loc, positive
  // below it and negative above.
  double h = std::exp((loc - x) / scale);
  *out = h * (h - 1) / (scale * scale * (1 + h) * (1 + h) * (1 + h));
  return 0;
}

// Sigma must be strictly positive here; there is no point-mass case as in the normal. The x <= 0
// exit comes before the logarithm is taken.
int ZQcalcPdfLogNormal(double *out, double x, double mu, double sigma) {
  if (sigma <= 0) return kDistSigmaInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  double u = std::log(x) - mu;
  *out = std::fabs(u / sigma) > kNormalCut
             ? 0.0
             : std::exp(-u * u / (2 * sigma * sigma)) / (sigma * x * kSqrt2Pi);
  return 0;
}

int ZQcalcCdfLogNormal(double *out, double x, double mu, double sigma) {
  if (sigma <= 0) return kDistSigmaInvalid;
  if (x <= 0) {
    *out = 0;
    return 0;
  }
  double z = (std::log(x) - mu) / sigma;
  if (z < -kNormalCut)
    *out = 0;
  else if (z > kNormalCut)
    *out = 1;
  else
    *out = 0.5 * ZQerf(z / kSqrt2) + 0.5;
  return 0;
}

// The normal quantile carried through exp, so the ends stay finite and positive: with mu 0 and
// sigma 1, p = 0 gives about 0.000275 and p = 1 about 3641.
int ZQcalcCdfInverseLogNormal(double *out, double p, double mu, double sigma) {
  if (sigma <= 0) return kDistSigmaInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (p == 0)
    *out = std::exp(mu - kNormalCut * sigma);
  else if (p == 1)
    *out = std::exp(mu + kNormalCut * sigma);
  else
    *out = std::exp(mu + sigma * ZQnormsinv(p));
  return 0;
}

// Here x <= 0 is an error, not a 0 result, and it is tested before sigma. The slope is 0 where
// log(x) = mu - sigma^2, which is the mode.
int ZQcalcFirstPdfDerivativeLogNormal(double *out, double x, double mu, double sigma) {
  if (x <= 0) return kDistValueInvalid;
  if (sigma <= 0) return kDistSigmaInvalid;
  double u = std::log(x) - mu;
  *out = std::exp(-u * u / (2 * sigma * sigma)) * (mu - std::log(x) - sigma * sigma) /
         (x * x * sigma * sigma * sigma * kSqrt2Pi);
  return 0;
}

int ZQcalcPdfUniform(double *out, double x, double a, double b) {
  if (a > b) return kDistParamsInvalid;
  if (a == b)
    *out = x == a ? 1e30 : 0.0;
  else
    *out = (x >= a && x <= b) ? 1 / (b - a) : 0.0;
  return 0;
}

int ZQcalcCdfUniform(double *out, double x, double a, double b) {
  if (a > b) return kDistParamsInvalid;
  if (a == b)
    *out = x < a ? 0.0 : 1.0;
  else
    *out = x <= a ? 0.0 : (x >= b ? 1.0 : (x - a) / (b - a));
  return 0;
}

// No special cases are needed: p = 0 gives a, p = 1 gives b, and a zero width gives a for each
// valid p.
int ZQcalcCdfInverseUniform(double *out, double p, double a, double b) {
  if (a > b) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  *out = a + p * (b - a);
  return 0;
}

namespace {
// The order is minimum a, maximum b, mode c, with the mode last. The mode may sit on either end,
// and a == b forces c to the same value.
bool tri_bad(double a, double b, double c) { return a > b || a > c || c > b; }
}  // namespace

int ZQcalcPdfTriangular(double *out, double x, double a, double b, double c) {
  if (tri_bad(a, b, c)) return kDistParamsInvalid;
  if (a == b) {
    *out = x == c ? 1e30 : 0.0;
    return 0;
  }
  // The end tests also protect the divisions. If c == a, an x above a is already past c, so c - a
  // is not used as a divisor; if c == b, the last branch is not reached.
  if (x <= a || x >= b)
    *out = 0;
  else if (x <= c)
    *out = 2 * (x - a) / ((b - a) * (c - a));
  else
    *out = 2 * (b - x) / ((b - a) * (b - c));
  return 0;
}

int ZQcalcCdfTriangular(double *out, double x, double a, double b, double c) {
  if (tri_bad(a, b, c)) return kDistParamsInvalid;
  if (a == b) {
    *out = x < c ? 0.0 : 1.0;
    return 0;
  }
  if (x <= a)
    *out = 0;
  else if (x <= c)
    *out = (x - a) * (x - a) / ((b - a) * (c - a));
  else if (x < b)
    *out = 1 - (b - x) * (b - x) / ((b - a) * (b - c));
  else
    *out = 1;
  return 0;
}

int ZQcalcCdfInverseTriangular(double *out, double p, double a, double b, double c) {
  if (tri_bad(a, b, c)) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistProbInvalid;
  if (a == b) {
    *out = c;
    return 0;
  }
  // The split is the probability mass left of the mode. For a = 0, b = 4, c = 1 it is 0.25: p =
  // 0.0625 gives sqrt(0.25) = 0.5, and p = 0.25 takes the other branch, 4 - sqrt(9) = 1, so both
  // meet at c.
  if (p < (c - a) / (b - a))
    *out = a + std::sqrt(p * (b - a) * (c - a));
  else
    *out = b - std::sqrt((1 - p) * (b - a) * (b - c));
  return 0;
}

int ZQcalcFirstPdfDerivativeTriangular(double *out, double x, double a, double b, double c) {
  if (tri_bad(a, b, c)) return kDistParamsInvalid;
  // Tested first so the branches below see only the straight sides. Unlike the Laplace slope, this
  // writes 0 along with the error code.
  if (x == c) {
    *out = 0;
    return kDistNoDerivative;
  }
  if (a < x && x < c)
    *out = 2 / ((b - a) * (c - a));
  else if (c < x && x < b)
    *out = -2 / ((b - a) * (b - c));
  else
    *out = 0;
  return 0;
}

// These limits are constants on the standard scale and ignore location and scale; they are tighter
// than the cut of the LocScale table, 7.62 against 8.2.
int ZQcalcLimitingXNormal(double *lo, double *hi) {
  *lo = -7.617698822573379, *hi = 7.617698822573379;
  return 0;
}
int ZQcalcLimitingXCauchy(double *lo, double *hi) {
  *lo = -1784124.116152491, *hi = 1784124.116152491;
  return 0;
}
int ZQcalcLimitingXLogistic(double *lo, double *hi) {
  *lo = -29.933606208922395, *hi = 29.933606208922395;
  return 0;
}
// The positive point is written first and the negative second, the reverse of the normal, Cauchy
// and logistic versions, so the arguments must not be read as low and high.
int ZQcalcLimitingXLaplace(double *first, double *second) {
  *first = 30.626753389482538, *second = -30.626753389482538;
  return 0;
}

int ZQI_calcLimitingXGumbelWithRooter(double *out, double x0, double x1, double lo, double hi) {
  auto pdf = [](double x, double *v) {
    *v = std::exp(-x) * std::exp(-std::exp(-x));
    return 0;
  };
  // The root finder takes the bounds before the two starting points, while this function receives
  // the starting points first.
  return zqi_bounded_root(pdf, 1e-13, lo, hi, x0, x1, out);
}

// The standard density peaks at 0, rising before and falling after it, so each side holds one
// crossing and is searched separately from 0 outwards. If the second search fails, the upper point
// has already been written.
int ZQcalcLimitingXGumbel(double *lo, double *hi) {
  double up, down;
  if (int rc = ZQI_calcLimitingXGumbelWithRooter(&up, 0, 1, 0, 9999999)) return rc;
  *hi = up;
  if (int rc = ZQI_calcLimitingXGumbelWithRooter(&down, 0, -1, -9999999, 0)) return rc;
  *lo = down;
  return 0;
}
