// Symmetric alpha-stable law (location 0, unit scale) by numerical
// integration of its integral representation over an angle.
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"

namespace {

// Evaluates the distribution function, density and quantile of this law. The distribution function
// and the density pass the absolute value of x to one adaptive trapezoid integrator and rely on
// symmetry for negative x, while alpha close to 1 or 2 is handed to the Cauchy or normal routines.
// The quantile inverts the distribution function by bracketing and then bisecting on the positive
// side. Results go through the out pointer, and the return value is 0 or an error code.
constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

// Integrand at t in [0.5, 1]; density selects the density form.
double stable_integrand(double t, double alpha, double a, bool density) {
  double theta = kPi * t - kPi / 2;
  double c = std::cos(theta);
  if (!(c > 0)) c = 0;
  double d = std::cos((alpha - 1) * theta);
  if (!(d > 0)) d = 0;
  double S = std::sin(alpha * theta) * std::pow(d, (1 - alpha) / alpha);
  double w = std::pow(c, 1 / alpha);
  // Near t = 1 the cosine vanishes, so instead of dividing by it S is set to a value that makes R
  // about 600 whatever a is.
  bool big = density ? w > 1e-10 : w > 0;
  if (big)
    S = S / w;
  else
    S = 600 * a;
  double e = alpha / (1 - alpha);
  double R = S / a;
  double L = e * std::log(R);
  double g;
  if (R >= 1)
    g = std::exp(L < 600 ? L : 600);
  else
    g = L < 600 ? std::exp(L) : 40;
  if (density) return std::pow(S, e) * std::exp(-g);
  return alpha > 1 ? std::exp(-g) : 1 - std::exp(-g);
}

double stable_integral(double alpha, double a, bool density) {
  double hmax = 0.00390625, hmin = 0.0000152587890625;
  if (density && alpha >= 0.6 && alpha < 1) hmax = 0.00006103515625, hmin = 0.0000019073486328125;
  // P starts at 0 because both forms of the integrand tend to 0 at t = 0.5, so that end point is
  // never evaluated.
  double t = 0.5, step = hmax, P = 0, sum = 0;
  while (t < 1) {
    if (t + step > 1) step = 1 - t;
    double tn = t + step < 1 ? t + step : 1;
    double h = stable_integrand(tn, alpha, a, density);
    // A step is kept when the integrand moves by at most 1e-6 or the step is at its floor, which
    // guarantees progress; otherwise it is halved and retried from the same t.
    if (std::fabs(h - P) <= 1e-6 || step <= hmin) {
      sum += step * (P + h) / 2;
      if (std::fabs(h - P) <= 1e-11) step = std::fmin(2 * step, hmax);
      t = tn;
      P = h;
    } else {
      step = std::fmax(step / 2, hmin);
    }
  }
  return sum;
}

}  // namespace

int ZQcalcCdfStableParetian(double *out, double x, double alpha) {
  if (alpha < 0.02 || alpha > 2) return kDistParamsInvalid;
  if (std::fabs(1 - alpha) <= 1e-5) return ZQcalcCdfCauchy(out, x, 0, 1);
  // At alpha = 2 the unit-scale law is normal with variance 2, hence sqrt(2) as the standard
  // deviation.
  if (std::fabs(alpha - 2) <= 1e-5) return ZQcalcCdfNormal(out, x, 0, kSqrt2);
  if (std::fabs(x) < 1e-10) {
    *out = 0.5;
    return 0;
  }
  double sum = stable_integral(alpha, std::fabs(x), false);
  *out = x >= 0 ? 1 - sum : sum;
  return 0;
}

int ZQcalcPdfStableParetian(double *out, double x, double alpha) {
  if (alpha < 0.02 || alpha > 2) return kDistParamsInvalid;
  double am1 = std::fabs(alpha - 1);
  auto at_zero = [&]() {
    double lg;
    ZQI_calcLogGama(&lg, 1 / alpha + 1);
    *out = std::exp(lg) / kPi;
    return 0;
  };
  if (am1 > 0.02 && std::fabs(alpha - 2) > 1e-5) {
    if (std::fabs(x) < 1e-10) return at_zero();
    double a = std::fabs(x);
    double sum = stable_integral(alpha, a, true);
    *out = alpha * sum * std::pow(a, 1 / (alpha - 1)) / am1;
    return 0;
  }
  // In this band the density is a central difference of the distribution function; a is at least
  // 1e-10, so the lower point is not negative.
  if (am1 > 0.005000001 && am1 <= 0.02) {
    if (std::fabs(x) < 1e-10) return at_zero();
    double a = std::fabs(x), f1, f0;
    if (int rc = ZQcalcCdfStableParetian(&f1, a + 1e-10, alpha)) return rc;
    if (int rc = ZQcalcCdfStableParetian(&f0, a - 1e-10, alpha)) return rc;
    *out = (f1 - f0) / 2e-10;
    return 0;
  }
  if (am1 <= 0.005000001) return ZQcalcPdfCauchy(out, x, 0, 1);
  return ZQcalcPdfNormal(out, x, 0, kSqrt2);
}

int ZQcalcCdfInverseStableParetian(double *out, double p, double alpha) {
  if (alpha < 0.02 || alpha > 2) return kDistParamsInvalid;
  if (p < 0 || p > 1) return kDistValueInvalid;
  if (std::fabs(alpha - 1) <= 1e-5) return ZQcalcCdfInverseCauchy(out, p, 0, 1);
  if (std::fabs(alpha - 2) <= 1e-5) return ZQcalcCdfInverseNormal(out, p, 0, kSqrt2);
  if (std::fabs(p - 0.5) < 1e-10) {
    *out = 0;
    return 0;
  }
  double q = p >= 0.5 ? p : 1 - p;
  double sign = p >= 0.5 ? 1 : -1;
  auto F = [&](double x, double *v) { return ZQcalcCdfStableParetian(v, x, alpha); };
  double lo = 100, hi = 100, f;
  if (int rc = F(100, &f)) return rc;
  if (std::fabs(f - q) < 1e-10) {
    *out = sign * 100;
    return 0;
  }
  if (f > q) {
    do {
      lo /= 10;
      if (int rc = F(lo, &f)) return rc;
    } while (f >= q && lo > 1e-300);
  } else {
    // The upward search is bounded: for probabilities this close to 1 the
    // last bracket end is the answer.
    int steps = 0;
    // With p = 1 the condition f <= q keeps holding, so after 290 steps the result is about 1e292,
    // still inside the range of double.
    do {
      hi *= 10;
      if (int rc = F(hi, &f)) return rc;
    } while (f <= q && ++steps < 290);
    if (f <= q) {
      *out = sign * hi;
      return 0;
    }
  }
  double A = (lo + hi) / 2, width = std::fabs(hi - lo);
  while (width > 1e-10) {
    if (int rc = F(A, &f)) return rc;
    if (std::fabs(f - q) < 1e-10) break;
    if (f > q) {
      hi = A;
      width = std::fabs(A - lo);
      A = (lo + A) / 2;
    } else {
      lo = A;
      width = std::fabs(hi - A);
      A = (A + hi) / 2;
    }
  }
  *out = sign * A;
  return 0;
}
