// The two- and three-operand mathematical operators outside the arithmetic
// core: angles (ATAN2, ATAN2R), MOD, logarithm to a base, rounding to a
// number of decimals, the engineering and utility terms (x e^(-x/y), the
// log-mean temperature difference and its reciprocal, signed power, power
// utility, x^a/(b - x), ln(a + b e^x)) and the normal density and
// distribution function with mean and deviation.
#include <cmath>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/exec_ops.h"

namespace {

// Result written for an operand outside the domain, except by the log-mean, reciprocal log-mean
// and power-utility terms, which write 0.
constexpr double kBig = 1e30;
// Absolute, not relative, threshold: lmtd uses it for temperatures that meet, the signed power for
// a base treated as zero.
constexpr double kTiny = 2.220446049250313e-15;

// Stores the symmetric 2 by 2 second partials, the mixed one in both off-diagonal places, and
// marks them as known.
void set_h2(PointResult &r, double aa, double ab, double bb) {
  r.h[0] = aa, r.h[1] = r.h[2] = ab, r.h[3] = bb, r.has_h = true;
}

int rule_angle_log(ExecState &s, int op, const double *x, int, PointResult &r) {
  const double a = x[0], b = x[1];
  double d[9];
  switch (op) {
    case EP_ATAN2:
    case EP_ATAN2R: {
      if (a == 0 && b == 0) return r.f = kBig, r.g[0] = r.g[1] = kBig, r.domain = 1, r.flat = true, 0;
      // ATAN2 is the angle of (a, b); ATAN2R that of (b, a).
      const bool rev = op == EP_ATAN2R;
      // For ATAN2R the operands go in swapped, so the partials come back swapped: d[0] and d[2]
      // then belong to b, d[1] and d[4] to a. The mixed partial d[3] is the same either way.
      hes_2arg_partials(EP_ATAN2, rev ? b : a, rev ? a : b, &r.f, d);
      r.g[0] = rev ? d[1] : d[0], r.g[1] = rev ? d[0] : d[1];
      set_h2(r, rev ? d[4] : d[2], d[3], rev ? d[2] : d[4]);
      return 0;
    }
    case EP_LOGB:
      // A base of 1 has logarithm zero and would divide by it, so it is refused along with
      // non-positive operands.
      if (a <= 0 || b <= 0 || b == 1) {
        r.f = kBig, r.g[0] = r.g[1] = kBig, r.domain = 1, r.flat = true, r.keep_count = true;
        return 0;
      }
      hes_2arg_partials(EP_LOGB, a, b, &r.f, d);
      r.g[0] = d[0], r.g[1] = d[1], set_h2(r, d[2], d[3], d[4]);
      return 0;
    case EP_MOD: {
      if (std::fabs(b) < s.st->reserved[4])
        return r.f = kBig, r.g[0] = kBig, r.domain = 1, r.flat = true, 0;
      const double tol = s.model->GOPPam_ ? s.model->GOPPam_->gop_flttol : 1e-10;
      // The tolerance moves a away from zero, so a quotient that rounding left just under a whole
      // number still truncates to it. With a = 7, b = 3 the quotient is about 2.33, k = 2 and the
      // result 1 plus the tolerance; with a = -7 truncation gives -2, k becomes -3 and the result
      // is 2 less the tolerance.
      const double a1 = a > 0 ? a + tol : a < 0 ? a - tol : a;
      const double q = a1 / b, k0 = std::trunc(q), k = q < 0 ? k0 - 1 : k0;
      r.f = a1 - k * b, r.g[0] = 1, r.g[1] = -k0, r.has_h = true;
      return 0;
    }
    default: {  // rounding to y decimals
      double v = 0;
      if (op == EP_ROUND)
        CalcRound(&v, a, b);
      else if (op == EP_ROUNDUP)
        CalcRoundUp(&v, a, b);
      else
        CalcRoundDown(&v, a, b);
      // Rounding is a step function, but it is differentiated as if its slope were 1, which gives
      // 1 by a and (a - v) ln 10 by the decimals. Rounding 2.37 to one decimal gives v = 2.4 and a
      // second partial of about -0.069.
      r.f = v, r.g[0] = 1, r.g[1] = (a - v) * std::log(10.0), r.has_h = true;
      return 0;
    }
  }
}

// LMTD, RLMTD and their limits where the two temperatures meet.
void lmtd(int op, double x, double y, PointResult &r) {
  // Here both L and d go to zero and the formulas below would be 0/0. At x = y = 2 the limits are
  // 0.5 for LMTD and -0.125 for RLMTD. The caller has already set r.f and ensured that both
  // operands are positive.
  if (std::fabs(x - y) <= kTiny) {
    r.g[0] = r.g[1] = op == EP_LMTD ? 0.5 : -1 / (2 * x * x);
    return;
  }
  const double q = y / x, L = std::log(q), d = x - y;
  if (op == EP_LMTD)
    r.g[0] = (q - 1 - L) / (L * L), r.g[1] = (1 / q - 1 + L) / (L * L);
  else
    r.g[0] = (1 + L - q) / (d * d), r.g[1] = (1 - L - 1 / q) / (d * d);
}

int rule_terms(ExecState &, int op, const double *x, int, PointResult &r) {
  const double a = x[0], b = x[1];
  // Differencing is requested up front for the second partials; the branches with closed forms
  // also fill them in and set has_h.
  r.h_by_diff = true;
  switch (op) {
    case EP_XEXPNAX: {
      // A zero divisor yields 0 and is not counted as a violation.
      if (b == 0) return r.f = 0, r.has_h = true, 0;
      const double e = std::exp(-a / b);
      r.f = b * e, r.g[0] = -e, r.g[1] = (a / b + 1) * e;
      set_h2(r, e / b, -a / (b * b) * e, a * a / (b * b * b) * e);
      return 0;
    }
    case EP_LMTD:
    case EP_RLMTD:
      if (a <= 0 || b <= 0) return r.f = 0, r.domain = 1, r.flat = true, 0;
      r.f = op == EP_LMTD ? CalcLMTD(a, b) : CalcRLMTD(a, b);
      lmtd(op, a, b, r);
      return 0;
    case EP_SIGNPOWER: {
      r.f = CalcSignPower(a, b);
      // Leaves before the logarithm and the powers b - 1 and b - 2, which can be infinite at zero.
      if (std::fabs(a) <= kTiny) return r.has_h = true, 0;
      const double m = std::fabs(a), sg = a > 0 ? 1.0 : -1.0, lm = std::log(m);
      const double p1 = std::pow(m, b - 1), p2 = std::pow(m, b - 2);
      // The slope by a is even in a and so carries no sign, while the second partial does: a = -3,
      // b = 2 gives value -9, slope 6 and second partial -2.
      r.g[0] = b * p1, r.g[1] = lm * r.f;
      set_h2(r, sg * b * (b - 1) * p2, p1 * (1 + b * lm), lm * lm * r.f);
      return 0;
    }
    case EP_POWERUTILITY: {
      if (a <= 0) return r.f = 0, r.domain = 1, r.flat = true, 0;
      r.f = CalcPowerUtility(a, b);
      if (a > 2.220446049250313e-16) {
        const double p = std::pow(a, 1 - b), w = 1 - b;
        // As b nears 1 the general formula divides by w squared, so the limits 1/a and -(ln a)^2 /
        // 2 replace it. Away from 1, a = 4, b = 0.5 gives p = 2, w = 0.5 and partials 0.5 and
        // about -1.545.
        if (std::fabs(w) <= 2.220446049250313e-14)
          r.g[0] = 1 / a, r.g[1] = -std::log(a) * std::log(a) / 2;
        else
          r.g[0] = p / a, r.g[1] = (-p * (w * std::log(a) - 1) - 1) / (w * w);
      }
      return 0;
    }
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

int rule_three(ExecState &, int op, const double *v, int, PointResult &r) {
  const double x = v[0], a = v[1], b = v[2];
  r.h_by_diff = true;
  switch (op) {
    case EP_XPOWDIVAB:
      if (x < 0) return r.f = kBig, r.domain = 1, r.flat = true, 0;
      r.f = CalcXPOWDIVAB(x, a, b);
      // At x = 0 the logarithm and a negative power would be infinite, so only the value is set
      // there. For x = 2, a = 2, b = 4 the value is 2 and the partials by x and b are 3 and -1.
      if (x > 0) {
        const double d = b - x;
        r.g[0] = (a * b + (1 - a) * x) * std::pow(x, a - 1) / (d * d);
        r.g[1] = std::log(x) * r.f, r.g[2] = -r.f / d;
      }
      return 0;
    case EP_LOGABEXPX: {
      const double e = std::exp(x), q = a + b * e;
      r.f = CalcLOGABEXPX(x, a, b);
      r.g[0] = b * e / q, r.g[1] = 1 / q, r.g[2] = e / q;
      return 0;
    }
    default: {  // NORMPDF, NORMCDF with z = (x - mean)/deviation
      if (b <= 0) return r.f = kBig, r.domain = 1, r.flat = true, 0;
      const double z = (x - a) / b;
      double Phi = 0, phi = 0;
      CalcPSNrml(&z, &Phi, &phi, nullptr);
      if (op == EP_NORMPDF) {
        // Only x - mean enters, so the partial by the mean is the negated one by x. The partial by
        // the deviation vanishes at z = 1 or -1, for example x = 12, mean 10, deviation 2.
        r.f = phi / b, r.g[0] = -z * phi / (b * b), r.g[1] = -r.g[0];
        r.g[2] = phi * (z * z - 1) / (b * b);
      } else {
        r.f = Phi, r.g[0] = phi / b, r.g[1] = -phi / b, r.g[2] = -z * phi / b;
      }
      return 0;
    }
  }
}

int range_special(ExecState &s, int op, int p, int n) {
  Instruction &st = *s.st;
  double *lo = &st.lower[p], *hi = &st.upper[p];
  // The result overwrites the first operand's slot, so its bounds are copied before an interval
  // routine writes through lo and hi.
  const double al = *lo, ah = *hi, bl = st.lower[p + 1], bh = st.upper[p + 1];
  const double cl = n > 2 ? st.lower[p + 2] : 0, ch = n > 2 ? st.upper[p + 2] : 0;
  switch (op) {
    case EP_ATAN2: IntervalATan2(lo, hi, al, ah, bl, bh); break;
    case EP_ATAN2R: IntervalATan2(lo, hi, bl, bh, al, ah); break;
    case EP_MOD: IntervalMod(lo, hi, al, ah, bl, bh); break;
    case EP_LOGB: IntervalLogb(lo, hi, al, ah, bl, bh); break;
    case EP_TRUNC: IntervalTrunc(lo, hi, al, ah, bl, bh); break;
    case EP_ROUNDDOWN: IntervalRoundDown(lo, hi, al, ah, bl, bh); break;
    case EP_ROUND: IntervalRound(lo, hi, al, ah, bl, bh); break;
    case EP_ROUNDUP: IntervalRoundUp(lo, hi, al, ah, bl, bh); break;
    case EP_XEXPNAX: IntervalXEXPNAX(lo, hi, al, ah, bl, bh); break;
    case EP_LMTD: IntervalLMTD(lo, hi, al, ah, bl, bh); break;
    case EP_RLMTD: IntervalRLMTD(lo, hi, al, ah, bl, bh); break;
    case EP_SIGNPOWER: IntervalSignPower(lo, hi, al, ah, bl, bh); break;
    case EP_POWERUTILITY: IntervalPowerUtility(lo, hi, al, ah, bl, bh); break;
    case EP_XPOWDIVAB: IntervalXPOWDIVAB(lo, hi, al, ah, bl, bh, cl, ch); break;
    // The coefficients are passed as single numbers; a fixed one, with bounds 3 and 3, gives
    // exactly 3.
    case EP_LOGABEXPX: IntervalLOGABEXPX(lo, hi, al, ah, (bl + bh) / 2, (cl + ch) / 2); break;
    case EP_NORMPDF: IntervalNormPDF(lo, hi, al, ah, bl, bh, cl, ch); break;
    case EP_NORMCDF: IntervalNormCDF(lo, hi, al, ah, bl, bh, cl, ch); break;
    // Every operator dispatched by exec_special has its own case above; one added without a case
    // gets this open range.
    default: *lo = -1e30, *hi = 1e30; break;
  }
  return 0;
}

}  // namespace

// Returns false, with rc untouched, for an operator of another family; true means handled, with
// any failure in rc. The grouping must match the rules, because rule_angle_log treats an operator
// it does not name as rounding down and rule_three treats one as the normal distribution function.
bool exec_special(ExecState &s, int op, const int *, int *, int, int *rc) {
  switch (op) {
    case EP_ATAN2: case EP_ATAN2R: case EP_LOGB: case EP_MOD: case EP_TRUNC:
    case EP_ROUNDDOWN: case EP_ROUND: case EP_ROUNDUP:
      *rc = exec_fixed(s, op, 2, rule_angle_log, range_special);
      return true;
    case EP_XEXPNAX: case EP_LMTD: case EP_RLMTD: case EP_SIGNPOWER: case EP_POWERUTILITY:
      *rc = exec_fixed(s, op, 2, rule_terms, range_special);
      return true;
    case EP_XPOWDIVAB: case EP_LOGABEXPX: case EP_NORMPDF: case EP_NORMCDF:
      *rc = exec_fixed(s, op, 3, rule_three, range_special);
      return true;
    default:
      return false;
  }
}
