// Scalar kernels of powers, composite operators, rounding and random numbers.
#include <cfloat>
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/scalar_kernels.h"

namespace {
constexpr double kMaxDouble = 1.7976931348623157e308;
}

int CalcPower(int mode, const double *numbers, double *value, double *d, double *dx, double *dp,
              double x, double p, double tx, double tp) {
  const double eps = numbers ? numbers[4] : 5e-15;
  const double L = std::log(kMaxDouble);
  if (std::fabs(x) <= eps) {
    if (p <= eps) return kKernelDomainError;
    *value = x > 0 ? std::pow(x, p) : 0.0;
    if (mode == 2) {
      if (p > 1) {
        if (d) *d = 0;
        if (dx) *dx = 0;
        if (dp) *dp = 0;
      } else {
        double slope = std::pow(eps, p) / eps;
        if (dx) *dx = std::fmin(slope, 1e30);
        if (dp) *dp = 0;
        if (d) *d = std::fmin(slope * tx, 1e30);
      }
    }
    return 0;
  }
  if (x < -eps) {
    double ip;
    if (std::modf(p, &ip) != 0.0) return kKernelDomainError;
  }
  if (std::fabs(p) > 1 && x > eps) {
    double y = x < 1 ? 1 / x : x;
    if (std::fabs(p) * (1 + y / 4) > L && std::fabs(p) * std::log(y) > L) {
      if (x < 1 && p > 1) {
        *value = 0;
        if (mode == 2) {
          if (d) *d = 0;
          if (dx) *dx = 0;
          if (dp) *dp = 0;
        }
        return 0;
      }
      *value = 0;
      if (mode == 0) return kKernelDomainError;
    }
  }
  double v = std::pow(x, p);
  if (v >= kMaxDouble) {
    *value = kMaxDouble;
    return kKernelDomainError;
  }
  if (v <= -kMaxDouble) {
    *value = -kMaxDouble;
    return kKernelDomainError;
  }
  *value = v;
  if (mode == 2) {
    double lam = x >= 0 ? std::log(x) : 0.0;
    if (dx) *dx = v * p / x;
    if (dp) *dp = lam * v;
    if (d) *d = (tx * p / x + lam * tp) * v;
  }
  return 0;
}

// The C library's inverse hyperbolic functions: the textbook logarithmic
// forms lose all accuracy (asinh gives -inf) for large negative arguments.
double ASinh(double x) { return std::asinh(x); }
double ACosh(double x) { return std::acosh(x); }
double ATanh(double x) { return std::atanh(x); }

double zqi_tanh(double x) { return std::tanh(x); }

// 1 - tanh^2 written through e^{-2|x|}, which neither overflows nor cancels.
double zqi_tanh_d1(double x) {
  double e = std::exp(-2 * std::fabs(x));
  double s = 1 + e;
  return 4 * e / (s * s);
}

double zqi_tanh_d2(double x) { return -2 * zqi_tanh(x) * zqi_tanh_d1(x); }

double PowerXN(int n, double x) {
  double r = 1;
  int k = n < 0 ? -n : n;
  for (int i = 0; i < k; ++i) r *= x;
  return n < 0 ? 1 / r : r;
}

double CalcSignPower(double x, double p) {
  const double t = 2.220446049250313e-15;
  if (x > t) return std::pow(x, p);
  if (x < -t) return -std::pow(-x, p);
  return 0;
}

double CalcXPOWDIVAB(double x, double a, double b) { return std::pow(x, a) / (b - x); }

double xpowdivab_inflection_point(double a, double b) {
  if (a <= 0 || a >= 1 || b <= 0) return 1e30;
  double g = 2 * a * b * (2 - a), q = (1 - a) * (2 - a), r = a * (a - 1) * b * b;
  return (std::sqrt(g * g - 4 * q * r) - g) / (2 * q);
}

double CalcLOGABEXPX(double x, double a, double b) { return std::log(a + b * std::exp(x)); }

double CalcEXPMODIV(double x) {
  if (std::fabs(x) <= 2.220446049250313e-14) return 1;
  return (std::exp(x) - 1) / x;
}

// For r = 1 the utility is ln x, which tends to minus infinity as x drops to
// 0: the floor value there is -1e30.
double CalcPowerUtility(double x, double r) {
  const double tau = 2.220446049250313e-14;
  if (x <= tau) {
    if (r == 1) return -1e30;
    x = tau;
  } else if (std::fabs(r - 1) <= tau) {
    return std::log(x);
  }
  return (std::pow(x, 1 - r) - 1) / (1 - r);
}

double CalcLMTD(double x, double y) {
  const double tau = 2.220446049250313e-12;
  if (std::fabs(x - y) <= tau) return (x + y) / 2;
  if (x < tau || y < tau) return 0;
  return (x - y) / (std::log(x) - std::log(y));
}

double CalcRLMTD(double x, double y) {
  const double tau = 2.220446049250313e-12;
  if (x < tau || y < tau) return 1e30;
  if (std::fabs(x - y) <= tau) return 2 / (x + y);
  return (std::log(x) - std::log(y)) / (x - y);
}

int CalcLMTD_inverse(int selector, double *point, double target, double y, double lower,
                     double upper) {
  auto F = [&](double x) { return (selector ? CalcRLMTD(x, y) : CalcLMTD(x, y)) - target; };
  if (*point < lower || *point > upper) *point = (lower + upper) / 2;
  double P[4] = {*point, lower, 0, 0}, V[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
  int Fl[4] = {0, 0, 0, 0};
  // Mirror image of the usual surrogate rule: the residual decreases in x.
  auto fill = [&](int i, bool is_lower) -> bool {
    double x = P[i];
    if (x < lower) {
      Fl[i] = 0, S[i] = x - lower;
      return false;
    }
    if (x > upper) {
      Fl[i] = 0, S[i] = x - upper;
      return false;
    }
    double r = F(x);
    V[i] = r;
    if (std::fabs(r) <= 1e-10) return true;
    if (r > 1e-10) {
      Fl[i] = -1, S[i] = x - upper;
    } else {
      Fl[i] = is_lower ? 0 : 1, S[i] = x - lower;
    }
    return false;
  };
  if (fill(0, false)) return 0;
  if (fill(1, true)) {
    *point = lower;
    return 0;
  }
  int count = 2;
  for (;;) {
    int status = rooter_(P, V, S, Fl);
    ++count;
    if (Fl[3] == 0) {
      *point = P[0];
      return status;
    }
    if (count >= 2000) return kDistRootIterLimit;
    if (fill(0, false)) {
      *point = P[0];
      return status;
    }
  }
}

int is_fraction(double x) {
  double ip;
  return std::modf(x, &ip) != 0.0 ? 1 : 0;
}

int CalcRand(int, double *seed, double *value) {
  double ip;
  *seed = std::modf(std::fabs(*seed), &ip);
  double sd = std::trunc(*seed * 2147483648.0);
  int64_t s = static_cast<int64_t>(sd);
  if (s <= 0 || s > 2147483646) s = 1;
  s = 21309 * (s % 100778) - 5245 * (s / 100778);
  if (s < 0) s += 2147483647;
  s = 34865 * (s % 61594) - 8837 * (s / 61594);
  if (s < 0) s += 2147483647;
  *value = static_cast<double>(s) * 4.656612873077393e-10;
  return 0;
}

namespace {
double floor_tolerance(double x) {
  double k = std::fabs(x) > 2.220446049250313e-16 ? std::trunc(std::log10(std::fabs(x))) : 0;
  return 1.1 * std::pow(10.0, k - 14);
}
}  // namespace

int CalcFloor(const double *px, double *value, double *flag) {
  double x = *px;
  double t = floor_tolerance(x);
  double n = std::trunc(x);
  if (x > 0 && (n + 1) - x < t) n += 1;
  if (x < 0 && x - (n - 1) < t) n -= 1;
  *value = n;
  if (flag) *flag = 1.0;
  return 0;
}

int CalcInt(const double *px, double *value, double *flag) {
  double x = *px;
  double n;
  CalcFloor(px, &n, flag);
  // A negative value that is not (within the snap tolerance) an integer has
  // its integer part one below the truncated one.
  if (x < 0 && std::fabs(x - n) >= floor_tolerance(x)) n -= 1;
  *value = n;
  return 0;
}

namespace {
int round_digits(double digits) {
  double d = digits < -14 ? -14 : (digits > 14 ? 14 : digits);
  d = d >= 0 ? d + 1e-8 : d - 1e-8;
  double n;
  CalcFloor(&d, &n, nullptr);
  return static_cast<int>(n);
}

double snap_floor(double v) {
  double r;
  CalcFloor(&v, &r, nullptr);
  return r;
}

int round_common(double *value, double x, double digits, bool up) {
  int n = round_digits(digits);
  double a = std::fabs(x);
  double w = std::floor(a);
  double f = n >= 0 ? a - w : w;
  double scale = std::pow(10.0, n);
  double m = snap_floor(f * scale) / scale;
  bool raise;
  if (up) {
    raise = std::fabs(m - f) > 1e-15;
  } else {
    double h = 5 * std::pow(10.0, -1 - n);
    raise = std::fabs((f - m) - h) < 1e-15 || f - m > h;
  }
  if (raise) {
    if (n > 0)
      m = (m * scale + 1) / scale;
    else
      m = m + std::pow(10.0, -n);
  }
  if (n >= 0) m = w + m;
  *value = x > 0 ? m : (x < 0 ? -m : 0.0);
  return 0;
}
}  // namespace

int CalcRound(double *value, double x, double digits) {
  return round_common(value, x, digits, false);
}

int CalcRoundUp(double *value, double x, double digits) {
  return round_common(value, x, digits, true);
}

int CalcRoundDown(double *value, double x, double digits) {
  int n = round_digits(digits);
  if (x == 0) {
    *value = 0;
    return 0;
  }
  double scale = std::pow(10.0, n);
  double m = snap_floor(std::fabs(x) * scale) / scale;
  *value = x > 0 ? m : -m;
  return 0;
}
