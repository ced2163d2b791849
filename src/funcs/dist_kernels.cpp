// Further scalar kernels: Student t, binomial, F, chi-square and
// hypergeometric cumulative probabilities for real parameters, quantile
// operators, and inverses of the Erlang loss probability.
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/scalar_kernels.h"

namespace {

// Reads an input's tangent, the derivative that is pushed through the kernels. It counts as 0
// outside mode 2 or when the pointer is null, so callers may pass nullptr for an input that does
// not vary.
inline double tan_of(const double *t, int mode) { return (mode == 2 && t) ? *t : 0.0; }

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

// Interpolation in a real degree-of-freedom parameter between its integer
// neighbours n and n + 1.
template <typename F>
int interpolate_dof(int mode, double nu, double tnu, double *value, double *d, F kernel) {
  // With f = nu - n, a nu of 5.25 and n = 5 gives 0.25 * v1 + 0.75 * v0, so the result runs
  // continuously from one integer to the next.
  int n = funcs_int_trans(nu);
  double f = nu - n;
  double v0 = 0, v1 = 0, d0 = 0, d1 = 0;
  // A neighbour whose weight is no more than 1e-8 is not evaluated. Mode 2 needs both regardless,
  // because the slope in nu is v1 - v0 even when nu is an integer.
  bool need1 = f > 1e-8 || mode == 2, need0 = 1 - f > 1e-8 || mode == 2;
  // A nonzero code from the kernel is passed straight back, leaving *value and *d unwritten.
  if (need1)
    if (int rc = kernel(static_cast<double>(n) + 1, &v1, &d1)) return rc;
  if (need0)
    if (int rc = kernel(static_cast<double>(n), &v0, &d0)) return rc;
  if (!need1)
    *value = v0;
  else if (!need0)
    *value = v1;
  else
    *value = f * v1 + (1 - f) * v0;
  // Product rule on f * v1 + (1 - f) * v0: the neighbours' own derivatives are blended, and the
  // change of f with nu adds (v1 - v0) * tnu.
  if (mode == 2 && d) *d = f * d1 + (1 - f) * d0 + (v1 - v0) * tnu;
  return 0;
}

double t_pdf(double x, double n) {
  // The density is built from logarithms because the gamma values themselves overflow a double for
  // large n, while their difference stays moderate. log1p keeps precision when x * x / n is tiny.
  return std::exp(std::lgamma((n + 1) / 2) - std::lgamma(n / 2) - 0.5 * std::log(n * M_PI) -
                  (n + 1) / 2 * std::log1p(x * x / n));
}

double chi_pdf(double x, double n) {
  // Returns before log(x) is taken, so x at or below 0 has density 0.
  if (x <= 0) return 0;
  return std::exp((n / 2 - 1) * std::log(x) - x / 2 - (n / 2) * std::log(2.0) - std::lgamma(n / 2));
}

}  // namespace

// Finds A = P(|T| <= |x|) from a finite trigonometric series that depends on the parity of n, then
// turns it into the one-sided probability. The degrees of freedom have no tangent here;
// interpolate_dof adds that part for real values.
int CalcIPTD(int mode, const double *px, const double *pn, const double *tx, const double *,
             double *value, double *d) {
  double x = *px, n = *pn;
  if (n <= 0) return kKernelDomainError;
  // From here on the normal distribution stands in for Student t, which also bounds the series
  // below, whose length grows as n / 2.
  if (n >= 100000) {
    *value = phi_cdf(x);
    if (mode == 2 && d) *d = phi_pdf(x) * tan_of(tx, mode);
    return 0;
  }
  double theta = std::atan(std::fabs(x) / std::sqrt(n));
  double c2 = std::cos(theta) * std::cos(theta), s = std::sin(theta);
  long ni = static_cast<long>(n);
  double A;
  // Even n: A = sin(theta) * (1 + 1/2 cos^2 + (1*3)/(2*4) cos^4 + ...), ending at the power n - 2.
  // For n = 2 the loop does not run and A is just sin(theta).
  if (ni % 2 == 0) {
    double term = 1, sum = 1;
    for (long i = 1; 2 * i <= ni - 2; ++i) {
      term *= (2.0 * i - 1) / (2.0 * i) * c2;
      sum += term;
    }
    A = s * sum;
  } else {
    double inner = 0;
    // Odd n adds a similar series to the angle itself. For n = 1 the series is absent: x = 1 gives
    // theta = 0.7854, A = 0.5, g = 0.5 and a result of 0.75.
    if (ni > 1) {
      double term = 1, sum = 1;
      for (long i = 1; 2 * i + 1 <= ni - 2; ++i) {
        term *= (2.0 * i) / (2.0 * i + 1) * c2;
        sum += term;
      }
      inner = s * std::cos(theta) * sum;
    }
    A = 0.6366197723675814 * (theta + inner);
  }
  double g = 1 - A;
  // Rounding can push A just above 1, which would otherwise give a negative tail.
  if (g < 0) g = 0;
  *value = x >= 0 ? 1 - g / 2 : g / 2;
  if (mode == 2 && d) *d = t_pdf(x, n) * tan_of(tx, mode);
  return 0;
}

int CalcRPTD(int mode, const double *px, const double *pnu, const double *tx, const double *tnu,
             double *value, double *d) {
  double nu = *pnu;
  // Must come before interpolate_dof, which holds the integer part of nu in an int. Values between
  // 100000 and this limit still reach the normal form, inside CalcIPTD.
  if (nu >= 214748000) {
    *value = phi_cdf(*px);
    if (mode == 2 && d) *d = phi_pdf(*px) * tan_of(tx, mode);
    return 0;
  }
  if (nu < 1) {
    *value = nu - 1;
    if (mode == 2 && d) *d = 0;
    return 0;
  }
  // The tangent of x travels through the kernel and that of nu through the interpolation, so the
  // kernel gets nullptr for the latter and nothing is counted twice.
  return interpolate_dof(
      mode, nu, tan_of(tnu, mode), value, d,
      [&](double n, double *v, double *dv) { return CalcIPTD(mode, px, &n, tx, nullptr, v, dv); });
}

// ACM Algorithm 299: upper tail of the chi-square distribution.
int CalcIPCX(int mode, const double *px, const double *pn, const double *tx, const double *,
             double *value, double *d) {
  double x = *px, n = *pn;
  if (n <= 0) return kKernelDomainError;
  // Shared by all three exits, so the derivative comes from the density even where the probability
  // has been cut to 0 or 1.
  auto deriv = [&]() {
    if (mode == 2 && d) *d = chi_pdf(x, n) * tan_of(tx, mode);
  };
  // Chi-square has mean n and variance 2n; beyond five standard deviations on either side the
  // result is set to exactly 0 or 1 and the series is skipped.
  if (x <= 0 || x <= n - 5 * std::sqrt(2 * n)) {
    *value = 0;
    deriv();
    return 0;
  }
  if (x >= n + 5 * std::sqrt(2 * n)) {
    *value = 1;
    deriv();
    return 0;
  }
  long ni = static_cast<long>(n);
  double a = 0.5 * x;
  bool even = ni % 2 == 0;
  double y = ni > 1 ? std::exp(-a) : 0;
  // s collects the upper tail and starts with its closed form for 2 degrees of freedom (even) or 1
  // (odd). The loops add one term for each further pair of degrees, and the value returned is the
  // lower tail 1 - s.
  double s = even ? y : 2 * phi_cdf(-std::sqrt(x));
  if (ni > 2) {
    double xh = 0.5 * (ni - 1), z = even ? 1 : 0.5;
    // For large a, exp(-a) becomes very small while the powers of a become very large, so each
    // term is formed as one exponential of summed logarithms.
    if (a > 20) {
      double e = even ? 0 : 0.572364942925, c = std::log(a);
      while (z <= xh) {
        e += std::log(z);
        s += std::exp(c * z - a - e);
        z += 1;
      }
    } else {
      // The direct form gets each term from the last by a factor a / z. With x = 2 and n = 4, a =
      // 1 and one pass gives c = 1, so s = 2 * exp(-1) = 0.7358 and the result is 0.2642.
      double e = even ? 1 : 0.564189583548 / std::sqrt(a), c = 0;
      while (z <= xh) {
        e = e * a / z;
        c += e;
        z += 1;
      }
      s = c * y + s;
    }
  }
  *value = 1 - s;
  deriv();
  return 0;
}

int CalcRPCX(int mode, const double *px, const double *pnu, const double *tx, const double *tnu,
             double *value, double *d) {
  double nu = *pnu, x = *px;
  // For many degrees of freedom x is standardised with mean nu and variance 2 * nu, and the normal
  // distribution replaces the interpolation.
  if (nu >= 200) {
    double z = (x - nu) / std::sqrt(2 * nu);
    *value = phi_cdf(z);
    if (mode == 2 && d) *d = phi_pdf(z) * tan_of(tx, mode) / std::sqrt(2 * nu);
    return 0;
  }
  if (nu < 1) {
    *value = nu - 1;
    if (mode == 2 && d) *d = 0;
    return 0;
  }
  return interpolate_dof(
      mode, nu, tan_of(tnu, mode), value, d,
      [&](double n, double *v, double *dv) { return CalcIPCX(mode, px, &n, tx, nullptr, v, dv); });
}

// Sums binomial terms relative to the one at m, near the mean, so no binomial coefficient or power
// is computed. T is the sum of all terms visited, C of those up to nx, and K is the term at nx +
// 1; dividing by T normalises. A fractional x adds its share of K.
int CalcIBinDis(int mode, const double *pp, const double *pN, const double *px, const double *,
                const double *, const double *tx, double *value, double *d) {
  double p = *pp, N = *pN, x = *px;
  if (mode == 2 && d) *d = 0;
  if (x < 0) {
    *value = 0;
    return 0;
  }
  if (x > N) {
    *value = 1;
    return 0;
  }
  int m = funcs_int_trans(N * p);
  int nx = static_cast<int>(std::floor(x));
  double T = 1, C = m <= nx ? 1 : 0, K = m == nx + 1 ? 1 : 0;
  double t = 1;
  // Walks down from m with the ratio p(k - 1) / p(k) and stops once a term is negligible. With N =
  // 2, p = 0.5, x = 0.5 and m = 1, the two walks give T = 2, C = 0.5 and K = 1, hence (0.5 + 0.5 *
  // 1) / 2 = 0.5.
  for (int k = m; k > 0 && t > 1e-8; --k) {
    t = t * k / (N - k + 1) * (1 - p) / p;
    T += t;
    if (k - 1 <= nx) C += t;
    if (k - 1 == nx + 1) K = t;
  }
  // t goes back to 1 because the upward walk also starts from the term at m, which T already
  // contains.
  t = 1;
  for (int k = m + 1; k <= N && t > 1e-8; ++k) {
    t = t * (N - k + 1) / k * p / (1 - p);
    T += t;
    if (k <= nx) C += t;
    if (k == nx + 1) K = t;
  }
  *value = (C + (x - nx) * K) / T;
  if (mode == 2 && d) *d = K / T * tan_of(tx, mode);
  return 0;
}

int CalcRBinDis(int mode, const double *pp, const double *pn, const double *px, const double *tp,
                const double *tn, const double *tx, double *value, double *d) {
  double p = *pp, n = *pn, x = *px;
  if (mode == 2 && d) *d = 0;
  if (p >= 1) {
    *value = 1;
    return 0;
  }
  double v = n * p * (1 - p);
  // Uses the normal form when five standard deviations above the mean passes 1048576. Requiring v
  // > 0 keeps the division by sqrt(v) valid.
  if (v > 0 && n * p + 5 * std::sqrt(v) > 1048576) {
    double z = (x - n * p) / std::sqrt(v);
    *value = phi_cdf(z);
    if (mode == 2 && d) *d = phi_pdf(z) * tan_of(tx, mode) / std::sqrt(v);
    return 0;
  }
  double N = n >= 1048576 ? n : funcs_int_trans(n);
  double F0 = 0, F1 = 0, d0 = 0, d1 = 0;
  CalcIBinDis(mode, pp, &N, px, tp, tn, tx, &F0, &d0);
  // The second evaluation at N + 1 is needed when n has a fraction or when n has a tangent, since
  // F1 - F0 serves as the slope in n.
  bool upper = N < n || (mode == 2 && tan_of(tn, mode) != 0);
  if (upper) {
    double N1 = N + 1;
    CalcIBinDis(mode, pp, &N1, px, tp, tn, tx, &F1, &d1);
  }
  *value = upper ? (N + 1 - n) * F0 + (n - N) * F1 : F0;
  if (mode == 2 && d)
    *d = upper ? (N + 1 - n) * d0 + (n - N) * d1 + (F1 - F0) * tan_of(tn, mode) : d0;
  return 0;
}

// The F distribution for integer degrees of freedom, through the regularized
// incomplete beta function (the closed series of each parity sum to it).
int CalcIFDis(int mode, int k1, int k2, double *value, double *d, double x, double tx) {
  if (x <= 0) {
    *value = 0;
    if (mode == 2 && d) *d = 0;
    return 0;
  }
  // Maps x to y = k1 * x / (k2 + k1 * x), which lies between 0 and 1. For k1 = k2 = 2 and x = 1, y
  // = 0.5 and a = b = 1, so the probability is 0.5.
  double a = k1 / 2.0, b = k2 / 2.0, y = k1 * x / (k2 + k1 * x);
  double lb = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
  int fault = 0;
  *value = betain_(&y, &a, &b, &lb, &fault);
  if (mode == 2 && d) {
    // The density in logarithms, reusing lb; the same example gives exp(2 * log(0.5)) = 0.25.
    double pdf = std::exp(((std::log(k1 * x) - std::log(k2 + k1 * x)) * k1 +
                           (std::log(static_cast<double>(k2)) - std::log(k2 + k1 * x)) * k2) /
                              2 -
                          lb - std::log(x));
    *d = pdf * tx;
  }
  return 0;
}

// Picks a limiting form for extreme degrees of freedom and otherwise interpolates between integer
// pairs. The tests are ordered: the normal form is tried before the two chi-square ones, so those
// are reached only when at least one degree is below 500.
int CalcRFDis(int mode, const double *pd1, const double *pd2, const double *px, const double *t1,
              const double *t2, const double *ptx, double *value, double *d) {
  double n1 = *pd1, n2 = *pd2, x = *px, tx = tan_of(ptx, mode);
  if (mode == 2 && d) *d = 0;
  if (x <= 0) {
    *value = 0;
    return 0;
  }
  // With so many degrees F is treated as concentrated at 1, so the result is a step there and the
  // derivative stays at the 0 set above.
  if (n1 > 9999999 || n2 > 9999999) {
    *value = x > 1 ? 1 : 0;
    return 0;
  }
  if (n1 >= 500 && n2 >= 500) {
    double s = std::sqrt(2 / n1 + 2 / n2), z = (x - 1) / s;
    *value = phi_cdf(z);
    if (mode == 2 && d) *d = phi_pdf(z) * tx / s;
    return 0;
  }
  // With a very large denominator degree, n1 * F behaves like a chi-square variable with n1
  // degrees, so x and its tangent are both scaled by n1.
  if (n2 >= 750 * n1) {
    double y = n1 * x, ty = n1 * tx;
    return CalcRPCX(mode, &y, pd1, &ty, t1, value, d);
  }
  if (n1 >= 750 * n2) {
    // The limit of F for large numerator degrees is that of n2 / chi2(n2):
    // P(F <= x) = 1 - P(chi2 <= n2 / x).
    double y = n2 / x, ty = -n2 / (x * x) * tx, v, dv = 0;
    int rc = CalcRPCX(mode, &y, pd2, &ty, t2, &v, &dv);
    *value = 1 - v;
    if (mode == 2 && d) *d = -dv;
    return rc;
  }
  int k1 = funcs_int_trans(n1), k2 = funcs_int_trans(n2);
  double f1 = n1 - k1, f2 = n2 - k2;
  double w00, w10 = 0, w01 = 0, w11 = 0, d00, d10 = 0, d01 = 0, d11 = 0;
  CalcIFDis(mode, k1, k2, &w00, &d00, x, tx);
  bool all = mode == 2;
  // A corner skipped here stays 0, which hardly matters because its weight f1 or f2 is tiny.
  if (f1 > 1e-8 || all) CalcIFDis(mode, k1 + 1, k2, &w10, &d10, x, tx);
  if (f2 > 1e-8 || all) CalcIFDis(mode, k1, k2 + 1, &w01, &d01, x, tx);
  double s = f1 + f2;
  // Below the diagonal f1 + f2 = 1 the value lies on the plane through three corners. f1 = 0.25
  // and f2 = 0.5 give weights 0.25 for w00, 0.25 for w10 and 0.5 for w01.
  if (s <= 0.99999999) {
    *value = w00 + f1 * (w10 - w00) + f2 * (w01 - w00);
    if (mode == 2 && d)
      *d = d00 + f1 * (d10 - d00) + f2 * (d01 - d00) + (w10 - w00) * tan_of(t1, mode) +
           (w01 - w00) * tan_of(t2, mode);
  } else if (s <= 1.00000001) {
    *value = (f1 * w10 + f2 * w01) / s;
    if (mode == 2 && d) *d = (f1 * d10 + f2 * d01) / s;
  } else {
    // Above the diagonal the far corner takes over from w00. f1 = f2 = 0.75 gives s = 1.5 and
    // weights 0.5 for w11 and 0.25 each for w10 and w01, which sum to 1.
    CalcIFDis(mode, k1 + 1, k2 + 1, &w11, &d11, x, tx);
    *value = (s - 1) * w11 + (2 - s) * (f1 * w10 + f2 * w01) / s;
    if (mode == 2 && d) *d = (s - 1) * d11 + (2 - s) * (f1 * d10 + f2 * d01) / s;
  }
  return 0;
}

// Hypergeometric terms walked from the most probable count, for real
// population size N and number of successes D.
int CalcIHypGeo(int mode, int n, double *value, double *d, double N, double D, double x, double,
                double, double tx) {
  if (mode == 2 && d) *d = 0;
  if (x < 0) {
    *value = 0;
    return 0;
  }
  if (x >= n || x >= D) {
    *value = 1;
    return 0;
  }
  // The possible counts run from max(0, n + D - N) to min(n, D). The 1e-9 slack keeps rounding in
  // a real N or D from moving a bound by a whole count.
  double lo = std::max(0.0, std::ceil(n + D - N - 1e-9)),
         hi = std::min(static_cast<double>(n), std::floor(D + 1e-9));
  if (lo > hi) {
    *value = 1;
    return 0;
  }
  // Terms are relative to the one at mode_k, as in CalcIBinDis. For N = 10, D = 4, n = 3 and x = 1
  // the start is floor(20 / 12) = 1, the terms for counts 0 to 3 are 1/3, 1, 0.6 and 1/15, T = 2
  // and the result is 0.6667.
  double mode_k = std::floor((n + 1) * (D + 1) / (N + 2));
  // Clamping keeps the start inside the possible counts, so both walks begin from a valid term.
  mode_k = std::min(hi, std::max(lo, mode_k));
  int nx = static_cast<int>(std::floor(x));
  double T = 1, C = mode_k <= nx ? 1 : 0, K = mode_k == nx + 1 ? 1 : 0, t = 1;
  for (double k = mode_k; k > lo && t > 1e-12; k -= 1) {
    // p(k - 1) / p(k)
    t = t * k * (N - D - n + k) / ((D - k + 1) * (n - k + 1));
    T += t;
    if (k - 1 <= nx) C += t;
    if (k - 1 == nx + 1) K = t;
  }
  t = 1;
  for (double k = mode_k + 1; k <= hi && t >= 1e-12; k += 1) {
    t = t * (D - k + 1) * (n - k + 1) / (k * (N - D - n + k));
    T += t;
    if (k <= nx) C += t;
    if (k == nx + 1) K = t;
  }
  *value = (C + (x - nx) * K) / T;
  if (mode == 2 && d) *d = K / T * tx;
  return 0;
}

int CalcRHypGeo(int mode, const double *pN, const double *pD, const double *pn, const double *px,
                const double *tN, const double *tD, const double *tn, const double *tx,
                double *value, double *d) {
  double n = *pn;
  int k0 = funcs_int_trans(n);
  double F0, F1 = 0, d0 = 0, d1 = 0;
  CalcIHypGeo(mode, k0, &F0, &d0, *pN, *pD, *px, tan_of(tN, mode), tan_of(tD, mode),
              tan_of(tx, mode));
  // Only the number of draws is interpolated between k0 and k0 + 1; N and D go through as real
  // numbers.
  bool upper = n != k0 || (mode == 2 && tan_of(tn, mode) != 0);
  if (upper)
    CalcIHypGeo(mode, k0 + 1, &F1, &d1, *pN, *pD, *px, tan_of(tN, mode), tan_of(tD, mode),
                tan_of(tx, mode));
  *value = upper ? (k0 + 1 - n) * F0 + (n - k0) * F1 : F0;
  if (mode == 2 && d)
    *d = upper ? (k0 + 1 - n) * d0 + (n - k0) * d1 + (F1 - F0) * tan_of(tn, mode) : d0;
  return 0;
}

int CalcExpoInv(int mode, const double *pp, const double *pm, const double *tp, const double *tm,
                double *value, double *d) {
  // bad adds up how far each argument is out of range, so *value shows the size of the violation
  // next to the error code: m = -2 with p = 1.5 gives -2.5.
  double p = *pp, m = *pm, bad = 0;
  bool err = false;
  if (m < 0) bad += m, err = true;
  if (p < 0) bad += p, err = true;
  if (p > 1) bad += 1 - p, err = true;
  if (err) {
    *value = bad;
    return kKernelDomainError;
  }
  double q = 1 - p;
  // p = 1 would need log(0). The replacement caps the result at about 25.33 * m and also keeps the
  // division by q in the derivative finite.
  if (q == 0) q = 1e-11;
  *value = -m * std::log(q);
  if (mode == 2 && d) *d = -tan_of(tm, mode) * std::log(q) + m * tan_of(tp, mode) / q;
  return 0;
}

int CalcUnifInv(int mode, const double *pp, const double *pa, const double *pb, const double *tp,
                const double *ta, const double *tb, double *value, double *d) {
  double p = *pp, a = *pa, b = *pb, bad = 0;
  bool err = false;
  // a equal to b is accepted, and the result is then a for any valid p.
  if (b < a) bad += b - a, err = true;
  if (p < 0) bad += p, err = true;
  if (p > 1) bad += 1 - p, err = true;
  if (err) {
    *value = bad;
    return kKernelDomainError;
  }
  *value = a + (b - a) * p;
  if (mode == 2 && d)
    *d = (b - a) * tan_of(tp, mode) + tan_of(ta, mode) + (tan_of(tb, mode) - tan_of(ta, mode)) * p;
  return 0;
}

int CalcTriaInv(int mode, const double *pp, const double *pa, const double *pc, const double *pb,
                const double *tp, const double *ta, const double *tc, const double *tb,
                double *value, double *d) {
  double p = *pp, a = *pa, c = *pc, b = *pb, bad = 0;
  bool err = false;
  if (c < a) bad += a - c, err = true;
  if (c > b) bad += b - c, err = true;
  if (p < 0) bad += p, err = true;
  if (p > 1) bad += 1 - p, err = true;
  // Handled before the division by b - a below; a distribution of zero width has b as its only
  // value.
  if (b == a) {
    *value = b;
    return err ? kKernelDomainError : 0;
  }
  if (err) {
    *value = bad;
    return kKernelDomainError;
  }
  double P = tan_of(tp, mode), A = tan_of(ta, mode), Cc = tan_of(tc, mode), B = tan_of(tb, mode);
  // (c - a) / (b - a) is the probability at the peak c and selects the side to invert. With a = 0,
  // c = 2, b = 4 and p = 0.125 the limit is 0.5, s = sqrt(2 * 4 * 0.125) = 1 and the result is 1.
  if (p <= (c - a) / (b - a)) {
    double s = std::sqrt((c - a) * (b - a) * p);
    *value = a + s;
    if (mode == 2 && d) {
      double ds =
          s > 0 ? ((Cc - A) * (b - a) * p + (c - a) * (B - A) * p + (c - a) * (b - a) * P) / (2 * s)
                : 0;
      *d = A + ds;
    }
  } else {
    double s = std::sqrt((1 - p) * (b - a) * (b - c));
    *value = b - s;
    if (mode == 2 && d) {
      double ds = s > 0 ? (-P * (b - a) * (b - c) + (1 - p) * (B - A) * (b - c) +
                           (1 - p) * (b - a) * (B - Cc)) /
                              (2 * s)
                        : 0;
      *d = B - ds;
    }
  }
  return 0;
}

namespace {
// Root search over [lower, upper] as for the LMTD inverse; mirror selects the
// mirror-image sign rule used for the servers (the loss falls with them).
int erlang_inverse(double *point, double lower, double upper, bool mirror,
                   double (*res)(double, const double *), const double *ctx) {
  // A start outside the range is replaced by the midpoint. Slot 0 then holds the trial point and
  // slot 1 the lower end, and both are evaluated before the first call of rooter_.
  if (*point < lower || *point > upper) *point = (lower + upper) / 2;
  double P[4] = {*point, lower, 0, 0}, V[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
  int F[4] = {0, 0, 0, 0};
  // Evaluates slot i and returns true if it is already a root. Outside the range the residual is
  // not computed: F = 0 marks the value as missing and S holds the signed distance past the bound,
  // which rooter_ uses to find its way back.
  auto fill = [&](int i, int which) -> bool {
    double x = P[i];
    if (x < lower) {
      F[i] = 0, S[i] = x - lower;
      return false;
    }
    if (x > upper) {
      F[i] = 0, S[i] = x - upper;
      return false;
    }
    double r = res(x, ctx);
    V[i] = r;
    bool done = mirror && which == 0 ? r == 0 : std::fabs(r) <= 1e-10;
    if (done) return true;
    if (!mirror) {
      F[i] = r > 0 ? 1 : -1;
      S[i] = r > 0 ? x - lower : x - upper;
    } else {
      F[i] = r > 0 ? -1 : (which == 1 ? 0 : 1);
      S[i] = r > 0 ? x - upper : x - lower;
    }
    return false;
  };
  if (fill(0, 0)) return 0;
  if (fill(1, 1)) {
    *point = lower;
    return 0;
  }
  for (int count = 2;;) {
    // rooter_ writes the next trial into P[0] and reports the end through F[3] = 0, not through
    // its return value. V, S and F must be refilled for slot 0 before the next call.
    int st = rooter_(P, V, S, F);
    ++count;
    if (F[3] == 0) {
      *point = P[0];
      return st;
    }
    // Counting starts at 2 for the two evaluations made above; at the limit *point keeps its
    // starting value.
    if (count >= 2000) return kDistRootIterLimit;
    if (fill(0, 2)) {
      *point = P[0];
      return st;
    }
  }
}

// Residual for the search on load: ctx[0] is the target loss and ctx[1] the fixed number of
// servers. Mode 1 with null tangents asks for the value alone.
double loss_by_load(double a, const double *ctx) {
  double v = 0, c = ctx[1];
  CalcErlngLos(1, &a, &c, nullptr, nullptr, &v, nullptr);
  return v - ctx[0];
}
double loss_by_servers(double c, const double *ctx) {
  double v = 0, a = ctx[1];
  CalcErlngLos(1, &a, &c, nullptr, nullptr, &v, nullptr);
  return v - ctx[0];
}
}  // namespace

int CalcErlngLos_Load_Inverse(double *point, double target, double servers, double lower,
                              double upper) {
  // *point is the starting guess on entry and the answer on success. ctx is a local array, which
  // suffices because the search finishes before this returns.
  double ctx[2] = {target, servers};
  return erlang_inverse(point, lower, upper, false, loss_by_load, ctx);
}

int CalcErlngLos_Server_Inverse(double *point, double target, double load, double lower,
                                double upper) {
  double ctx[2] = {target, load};
  return erlang_inverse(point, lower, upper, true, loss_by_servers, ctx);
}
