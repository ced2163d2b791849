// Derivative tables of the operators that the second-order kind
// differentiates exactly: the one-argument functions (value and the first
// three derivatives) and the two-argument operators (value and every
// partial up to the third). Comparisons are differentiated as smooth
// substitutes: a Gaussian bump phi(a - b) for EQUAL and NOT_EQUAL, and for
// the four order comparisons the step T(a - b) whose slope is
// (|D| + s)/s^2 exp(-(|D| + s)^2/(2 s^2)), s = 0.05. The same substitutes give
// the first partials of the forward and reverse kinds, so all three
// gradient methods see one function.
#include <cmath>

#include "funcs/scalar_kernels.h"
#include "instruct/deriv.h"
#include "instruct/smooth.h"

namespace {

constexpr double kSigma = 0.05;

// (e^x - 1)/x and its first two derivatives, by series near 0.
void expmodiv(double x, double *f) {
  if (std::fabs(x) < 0.5) {
    double term = 1.0, f0 = 0, f1 = 0, f2 = 0;  // term = x^k/(k+1)!
    double p = 1.0;                              // x^k
    double fact = 1.0;                           // (k+1)!
    for (int k = 0; k < 30; ++k) {
      fact *= (k + 1);
      term = p / fact;
      f0 += term;
      if (k >= 1) f1 += k * (p / x) / fact;
      if (k >= 2) f2 += k * (k - 1) * (p / (x * x)) / fact;
      p *= x;
      if (x == 0.0) {
        f0 = 1.0, f1 = 0.5, f2 = 1.0 / 3.0;
        break;
      }
    }
    f[0] = f0, f[1] = f1, f[2] = f2;
    return;
  }
  const double e = std::exp(x);
  f[0] = CalcEXPMODIV(x);
  f[1] = (1 - (1 - x) * e) / (x * x);
  f[2] = (e * ((1 - x) * (1 - x) + 1) - 2) / (x * x * x);
}

}  // namespace

void step_smooth(double d, double *s) {
  const double u = std::fabs(d) + kSigma, s2 = kSigma * kSigma;
  const double e = std::exp(-u * u * 0.5 / s2);
  const double sg = d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
  s[0] = u / s2 * e;
  s[1] = sg * (1 / s2 - u * u / (s2 * s2)) * e;
  s[2] = (u * u * u / (s2 * s2 * s2) - 3 * u / (s2 * s2)) * e;
}

void bump_smooth(double d, double *s) {
  const double s2 = kSigma * kSigma;
  const double phi = std::exp(-0.5 * d * d / s2);
  s[0] = -d / s2 * phi;
  s[1] = (d * d - s2) / (s2 * s2) * phi;
  s[2] = d * (3 * s2 - d * d) / (s2 * s2 * s2) * phi;
}

int hes_1arg_derivs(int op, double x, double *f) {
  const double ln10 = std::log(10.0);
  switch (op) {
    case EP_ABS:
      f[0] = std::fabs(x), f[1] = x > 0 ? 1 : x < 0 ? -1 : 0, f[2] = f[3] = 0;
      return 3;
    case EP_SQRT: {
      const double r = std::sqrt(x);
      f[0] = r, f[1] = 0.5 / r, f[2] = -0.25 / (x * r), f[3] = 3 / (8 * x * x * r);
      return 3;
    }
    case EP_LOG:
      f[0] = std::log(x) / ln10, f[1] = 1 / (x * ln10), f[2] = -1 / (x * x * ln10);
      f[3] = 2 / (x * x * x * ln10);
      return 3;
    case EP_LN:
      f[0] = std::log(x), f[1] = 1 / x, f[2] = -1 / (x * x), f[3] = 2 / (x * x * x);
      return 3;
    case EP_SIN:
      f[0] = std::sin(x), f[1] = std::cos(x), f[2] = -f[0], f[3] = -f[1];
      return 3;
    case EP_COS:
      f[0] = std::cos(x), f[1] = -std::sin(x), f[2] = -f[0], f[3] = -f[1];
      return 3;
    case EP_TAN: {
      const double t = std::tan(x), s = 1 / std::cos(x);
      f[0] = t, f[1] = s * s, f[2] = 2 * t * s * s, f[3] = 2 * s * s * s * s + 4 * t * t * s * s;
      return 3;
    }
    case EP_ATAN: {
      const double q = 1 + x * x;
      f[0] = std::atan(x), f[1] = 1 / q, f[2] = -2 * x / (q * q), f[3] = (6 * x * x - 2) / (q * q * q);
      return 3;
    }
    case EP_ASIN:
    case EP_ACOS: {
      const double q = 1 - x * x, sg = op == EP_ASIN ? 1.0 : -1.0;
      f[0] = op == EP_ASIN ? std::asin(x) : std::acos(x);
      f[1] = sg / std::sqrt(q), f[2] = sg * x / std::pow(q, 1.5);
      f[3] = sg * (1 + 2 * x * x) / std::pow(q, 2.5);
      return 3;
    }
    case EP_EXP:
      f[0] = f[1] = f[2] = f[3] = std::exp(x);
      return 3;
    case EP_SQR:
      f[0] = x * x, f[1] = 2 * x, f[2] = 2, f[3] = 0;
      return 3;
    case EP_SINH:
    case EP_COSH: {
      const double sh = std::sinh(x), ch = std::cosh(x);
      f[0] = op == EP_SINH ? sh : ch, f[1] = op == EP_SINH ? ch : sh;
      f[2] = f[0], f[3] = f[1];
      return 3;
    }
    case EP_TANH: {
      // In terms of t = tanh x, which stays finite for any x.
      const double t = zqi_tanh(x), c = 1 - t * t;
      f[0] = t, f[1] = c, f[2] = -2 * t * c, f[3] = c * (6 * t * t - 2);
      return 3;
    }
    case EP_ASINH: {
      const double q = 1 + x * x;
      f[0] = ASinh(x), f[1] = 1 / std::sqrt(q), f[2] = -x / std::pow(q, 1.5);
      f[3] = (2 * x * x - 1) / std::pow(q, 2.5);
      return 3;
    }
    case EP_ACOSH: {
      const double q = x * x - 1;
      f[0] = ACosh(x), f[1] = 1 / ((x + 1) * std::sqrt((x - 1) / (x + 1)));
      f[2] = -x / std::pow(q, 1.5), f[3] = (2 * x * x + 1) / std::pow(q, 2.5);
      return 3;
    }
    case EP_ATANH: {
      const double q = 1 - x * x;
      f[0] = ATanh(x), f[1] = 1 / q, f[2] = 2 * x / (q * q), f[3] = (2 + 6 * x * x) / (q * q * q);
      return 3;
    }
    case EP_LOGX:
      f[0] = x == 0 ? 0 : x * std::log(x) / ln10, f[1] = (std::log(x) + 1) / ln10;
      f[2] = 1 / (x * ln10), f[3] = -1 / (x * x * ln10);
      return 3;
    case EP_LNX:
      f[0] = x == 0 ? 0 : x * std::log(x), f[1] = std::log(x) + 1, f[2] = 1 / x, f[3] = -1 / (x * x);
      return 3;
    case EP_ERF:
      f[0] = ZQerf(x), f[1] = 1.1283791670955126 * std::exp(-x * x), f[2] = -2 * x * f[1];
      f[3] = (4 * x * x - 2) * f[1];
      return 2;
    case EP_LOGIT:
      f[0] = -std::log(1 / x - 1), f[1] = 1 / x + 1 / (1 - x);
      f[2] = 1 / ((1 - x) * (1 - x)) - 1 / (x * x), f[3] = 0;
      return 2;
    case EP_EXPMODIV:
      expmodiv(x, f), f[3] = 0;
      return 2;
    default:
      return -1;
  }
}

int calc_hes_1arg(ExecState &s, int slot, int opcode, int level) {
  Instruction &st = *s.st;
  std::vector<double> &v = st.dw.hes[static_cast<size_t>(slot)];
  if (level < 0) return v[0] = 1.0, 0;
  double f[4];
  const int max = hes_1arg_derivs(opcode, v[1], f);
  if (max < 0 || level > max) return ZQERR_INSTRUCTION_SYNTAX;
  const double g[1] = {f[1]}, h[1] = {f[2]}, t[1] = {f[3]};
  return calc_hes_general(s, &slot, 1, f[0], {g, h, t}, level);
}

int hes_2arg_partials(int op, double a, double b, double *v, double *d) {
  for (int k = 0; k < 9; ++k) d[k] = 0.0;
  // d: f_a f_b f_aa f_ab f_bb f_aaa f_aab f_abb f_bbb
  switch (op) {
    case EP_PLUS:
      *v = a + b, d[0] = d[1] = 1;
      return 0;
    case EP_MINUS:
      *v = a - b, d[0] = 1, d[1] = -1;
      return 0;
    case EP_MULTIPLY:
      *v = a * b, d[0] = b, d[1] = a, d[3] = 1;
      return 0;
    case EP_AND:
      *v = a > 0 && b > 0, d[0] = b, d[1] = a, d[3] = 1;
      return 0;
    case EP_OR:
      *v = a > 0 || b > 0, d[0] = d[1] = 1;
      return 0;
    case EP_DIVIDE:
      *v = a / b, d[0] = 1 / b, d[1] = -a / (b * b), d[3] = -1 / (b * b), d[4] = 2 * a / (b * b * b);
      d[7] = 2 / (b * b * b), d[8] = -6 * a / (b * b * b * b);
      return 0;
    case EP_POWER: {
      const double p = std::pow(a, b), lam = a > 0 ? std::log(a) : 0.0;
      const double p1 = std::pow(a, b - 1), p2 = std::pow(a, b - 2), p3 = std::pow(a, b - 3);
      *v = p, d[0] = b * p1, d[1] = p * lam, d[2] = b * (b - 1) * p2, d[3] = p1 * (1 + b * lam);
      d[4] = p * lam * lam, d[5] = b * (b - 1) * (b - 2) * p3;
      d[6] = p2 * (2 * b - 1 + b * (b - 1) * lam), d[7] = p1 * lam * (2 + b * lam);
      d[8] = p * lam * lam * lam;
      return 0;
    }
    case EP_ATAN2: {
      const double r = a * a + b * b, r2 = r * r, r3 = r2 * r;
      *v = std::atan2(b, a), d[0] = -b / r, d[1] = a / r, d[2] = 2 * a * b / r2;
      d[3] = (b * b - a * a) / r2, d[4] = -2 * a * b / r2;
      d[5] = 2 * b * (b * b - 3 * a * a) / r3, d[6] = 2 * a * (a * a - 3 * b * b) / r3;
      d[7] = 2 * b * (3 * a * a - b * b) / r3, d[8] = -2 * a * (a * a - 3 * b * b) / r3;
      return 0;
    }
    case EP_LOGB: {
      const double la = std::log(a), lb = std::log(b);
      *v = la / lb, d[0] = 1 / (a * lb), d[1] = -la / (b * lb * lb), d[2] = -1 / (a * a * lb);
      d[3] = -1 / (a * b * lb * lb), d[4] = la * (lb + 2) / (b * b * lb * lb * lb);
      d[5] = 2 / (a * a * a * lb), d[6] = 1 / (a * a * b * lb * lb);
      d[7] = (lb + 2) / (a * b * b * lb * lb * lb);
      d[8] = -la * (2 * lb * lb + 6 * lb + 6) / (b * b * b * lb * lb * lb * lb);
      return 0;
    }
    case EP_EQUAL:
    case EP_NOT_EQUAL:
    case EP_LTOREQ:
    case EP_GTOREQ:
    case EP_LTHAN:
    case EP_GTHAN: {
      double sm[3];
      double sign = 1.0;
      if (op == EP_EQUAL || op == EP_NOT_EQUAL) {
        bump_smooth(a - b, sm);
        if (op == EP_NOT_EQUAL) sign = -1.0;
      } else {
        step_smooth(a - b, sm);
        if (op == EP_LTOREQ || op == EP_LTHAN) sign = -1.0;
      }
      *v = compare_values(op, a, b, 5e-15);
      d[0] = sign * sm[0], d[1] = -d[0];
      d[2] = sign * sm[1], d[3] = -d[2], d[4] = d[2];
      d[5] = sign * sm[2], d[6] = -d[5], d[7] = d[5], d[8] = -d[5];
      return 0;
    }
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

int calc_hes_2arg(ExecState &s, int a, int b, int opcode, int level) {
  Instruction &st = *s.st;
  DerivWork &dw = st.dw;
  if (int rc = setjust_hesvec_space(dw, std::max(a, b) + 1, dw.hes_len)) return rc;
  double v, d[9];
  if (int rc = hes_2arg_partials(opcode, dw.hes[static_cast<size_t>(a)][1],
                                 dw.hes[static_cast<size_t>(b)][1], &v, d))
    return rc;
  const double g[2] = {d[0], d[1]}, h[4] = {d[2], d[3], d[3], d[4]};
  // Full third-order tensor over (a, b).
  const double t[8] = {d[5], d[6], d[6], d[7], d[6], d[7], d[7], d[8]};
  const int slots[2] = {a, b};
  return calc_hes_general(s, slots, 2, v, {g, h, t}, level);
}
