// The one-argument functions of the interpreter: the elementary functions,
// hyperbolic and inverse hyperbolic functions, logarithms and entropy
// terms, the error function, logit, (e^x - 1)/x, the log-gamma function,
// sign and the integer parts, and the standard normal operators. Each is a
// point rule (domain rule first, then value, first and second derivative)
// run by the common operator driver, and a range rule over the operand's
// interval.
#include <cmath>
#include <limits>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/convexity.h"
#include "instruct/exec_ops.h"
#include "instruct/smooth.h"

namespace {

// Stands in for infinity: the value and slope at most points outside a domain, and the bound of an
// unlimited range.
constexpr double kBig = 1e30;
// Finite slope for points inside the domain where the true derivative is infinite, such as SQRT at
// 0.
constexpr double kHuge = 1e15;
// Natural logarithm of the largest double; exp of anything above it overflows.
constexpr double kExpMax = 709.782712893384;
constexpr double kDblMax = std::numeric_limits<double>::max();

// Derivatives of ln Gamma beyond the first: the trigamma function for x > 0.
double trigamma(double x) {
  // The series below is accurate only for large x, so the recurrence trigamma(x) = trigamma(x + 1)
  // + 1/x^2 first moves x to 6 or more. For x = 4.5 it adds 1/4.5^2 and 1/5.5^2, then evaluates
  // the series at 6.5. The argument must be positive: zero would divide by zero.
  double r = 0;
  while (x < 6) r += 1 / (x * x), x += 1;
  const double x2 = 1 / (x * x);
  // Asymptotic series 1/x + 1/(2x^2) + 1/(6x^3) - 1/(30x^5) + 1/(42x^7) - 1/(30x^9), nested in
  // powers of 1/x^2.
  return r + 1 / x + x2 / 2 + (1 / x) * x2 * (1.0 / 6 - x2 * (1.0 / 30 - x2 * (1.0 / 42 - x2 / 30)));
}

// Fills the result from one table call. The call returns the highest derivative order it supplies,
// so the third derivative counts only when has_t is set.
void from_table(int op, double x, PointResult &r) {
  double f[4];
  const int max = hes_1arg_derivs(op, x, f);
  r.f = f[0], r.g[0] = f[1], r.h[0] = f[2], r.has_h = true;
  r.t[0] = f[3], r.has_t = max >= 3;
}

// A violation is reported through the domain flag, not the return code: the rules call this and
// still return 0, so evaluation goes on with the substitute value and slope.
void violation(PointResult &r, double value, double slope) {
  r.f = value, r.g[0] = slope, r.domain = 1, r.flat = true;
}

// Each domain test comes before the table call, so the table is not asked for a value outside the
// domain. Boundary points do go through it where only the slope needs replacing afterwards.
int rule_table(ExecState &s, int op, const double *px, int, PointResult &r) {
  const double x = px[0];
  switch (op) {
    case EP_SQRT:
      if (x < 0) return violation(r, kBig, kBig), 0;
      from_table(op, x, r);
      if (r.f == 0) r.g[0] = kHuge;
      return 0;
    case EP_LOG:
    case EP_LN:
      if (x < 0) return violation(r, kBig, kBig), 0;
      // Negative x has already returned, so this catches zero, and also NaN because the test is
      // negated. No violation is raised: the value is -1e30 with a steep positive slope.
      if (!(x > 0)) return r.f = -kBig, r.g[0] = kHuge, r.flat = true, 0;
      return from_table(op, x, r), 0;
    case EP_ASIN:
    case EP_ACOS: {
      // ASIN rises and ACOS falls, so the substitutes take the sign of the slope: x = 1.5 gives
      // 1e30 for ASIN and -1e30 for ACOS.
      const double sg = op == EP_ASIN ? 1.0 : -1.0;
      if (std::fabs(x) > 1) return violation(r, sg * kBig, sg * kBig), 0;
      from_table(op, x, r);
      if (std::fabs(x) == 1) r.g[0] = sg * kBig;
      return 0;
    }
    case EP_EXP:
      if (x > kExpMax) return violation(r, kDblMax, kDblMax), 0;
      return from_table(op, x, r), 0;
    case EP_ACOSH:
      if (x < 1) return violation(r, kBig, kBig), 0;
      from_table(op, x, r);
      if (x == 1) r.g[0] = kBig;
      return 0;
    case EP_ATANH:
      if (x < -1 || x > 1) return violation(r, kBig, kBig), 0;
      from_table(op, x, r);
      if (std::fabs(x) == 1) r.g[0] = kBig;
      return 0;
    case EP_LOGX:
    case EP_LNX:
      if (x < 0) return violation(r, kBig, kBig), 0;
      if (x == 0) return r.f = 0, r.g[0] = kHuge, r.flat = true, 0;
      return from_table(op, x, r), 0;
    case EP_LOGIT:
      // A folded constant outside (0, 1) is the function's limit there; a
      // point outside is a violation that leaves the operand in place.
      if ((x <= 0 || x >= 1) && s.kind == kKindForms) return r.f = x >= 1 ? kBig : -kBig, r.flat = true, 0;
      if (x <= 0 || x >= 1) return violation(r, x, 0.0), 0;
      return from_table(op, x, r), 0;
    default:
      return from_table(op, x, r), 0;
  }
}

int rule_misc(ExecState &s, int op, const double *px, int, PointResult &r) {
  double x = px[0];
  switch (op) {
    // The first call settles the domain, and any other nonzero code is passed up as an error. The
    // slope is read only after the second call.
    case EP_LGM: {
      double v = 0, d = 0, t = 1.0;
      const int rc = CalcLogGama(1, &x, &t, &v, &d);
      if (rc == kKernelDomainError) return violation(r, kBig, kBig), 0;
      if (rc) return rc;
      CalcLogGama(2, &x, &t, &v, &d);
      r.f = v, r.g[0] = d;
      // The trigamma helper needs a positive argument, so elsewhere has_h is left unset.
      if (x > 0) r.h[0] = trigamma(x), r.has_h = true;
      return 0;
    }
    case EP_SIGN:
      // A step has zero derivative wherever it has one. Reporting 1 instead lets the operand's own
      // derivative pass through the chain rule; FLOOR and INT do the same.
      r.f = x > 0 ? 1 : x < 0 ? -1 : 0, r.g[0] = 1, r.has_h = true;
      return 0;
    case EP_FLOOR: {
      double flag = 1;
      CalcFloor(&x, &r.f, &flag);
      r.g[0] = 1, r.has_h = true;
      return 0;
    }
    case EP_INT: {
      double flag = 1;
      CalcInt(&x, &r.f, &flag);
      r.g[0] = 1, r.has_h = true;
      return 0;
    }
    case EP_RADIANS:
      r.f = x / 57.29577951308232, r.g[0] = 0.017453292519943295, r.has_h = true;
      return 0;
    case EP_DEGREES:
      r.f = x / 0.017453292519943295, r.g[0] = 57.29577951308232, r.has_h = true;
      return 0;
    case EP_NOT:
      // The comparison with zero is exact, so an operand of 1e-20 gives 0.
      r.f = x == 0 ? 1 : 0, r.flat = true;
      return 0;
    default:
      (void)s;
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

// The standard normal operators. Second derivatives follow from
// phi' = -x phi.
int rule_normal(ExecState &, int op, const double *px, int, PointResult &r) {
  double x = px[0], Phi = 0, phi = 0, loss = 0;
  if (op == EP_NORMSINV) {
    if (x < 0 || x > 1) return violation(r, kBig, kBig), 0;
    const double mean = 0, sd = 1, one = 1, zero = 0;
    double v = 0, d = 0;
    if (int rc = CalcNormInv(2, &x, &mean, &sd, &one, &zero, &zero, &v, &d)) return rc;
    // The density at the quantile v is needed because the inverse has slope 1/phi(v) and second
    // derivative v/phi(v)^2. For x = 0.5, v = 0 and phi = 0.3989, so the slope is 2.5066 and the
    // second derivative 0.
    CalcPSNrml(&v, nullptr, &phi, nullptr);
    r.f = v, r.g[0] = d, r.h[0] = v / (phi * phi), r.has_h = true;
    return 0;
  }
  if (int rc = CalcPSNrml(&x, &Phi, &phi, &loss)) return rc;
  r.has_h = true;
  switch (op) {
    case EP_PSN:
      r.f = Phi, r.g[0] = phi, r.h[0] = -x * phi;
      break;
    case EP_PSL:
      // The loss is phi - x (1 - Phi); differentiating cancels the phi terms and leaves Phi - 1.
      // At x = 0 the value is 0.3989 and the slope -0.5.
      r.f = loss, r.g[0] = Phi - 1, r.h[0] = phi;
      break;
    case EP_NORMDENS:
      r.f = phi, r.g[0] = -x * phi, r.h[0] = (x * x - 1) * phi;
      break;
    // Value ln Phi. With g = phi/Phi the second derivative is -x g - g^2, so g[0] must be set
    // before h[0]. At x = 0, g = 0.7979 and h = -0.6366.
    case 1096:
      r.f = std::log(Phi), r.g[0] = phi / Phi;
      r.h[0] = -x * phi / Phi - r.g[0] * r.g[0];
      break;
    default:  // 1097
      r.f = std::log(1 - Phi), r.g[0] = -phi / (1 - Phi);
      r.h[0] = x * phi / (1 - Phi) - r.g[0] * r.g[0];
      break;
  }
  // These three functions cannot be negative, so a clearly negative value is reset to 0 and
  // flagged. The logarithms are left out because they are legitimately negative.
  if ((op == EP_PSN || op == EP_PSL || op == EP_NORMDENS) && r.f <= -5e-15)
    r.f = 0, r.domain = 1, r.flat = true;
  return 0;
}

// ---- ranges ------------------------------------------------------------------------

// Clamps of SQRT, LOG and LN by the global solver's mode.
void log_clamps(ExecState &s, int op, double &lo, double &hi, double hi0) {
  // Without global solver parameters the mode is 1, which matches neither branch and leaves the
  // bounds alone.
  const int mode = s.model->GOPPam_ ? s.model->GOPPam_->gop_opt_mode : 1;
  const double inf = 1e30;
  if (mode == 2) {
    // Uses the operand's bound, not the result's: SQRT over [0, 1e30] would end at 1e15, but an
    // unbounded operand must give an unbounded result.
    if (hi0 >= inf) hi = inf;
    if (lo >= inf) lo = hi = inf;
    if (hi > inf) hi = inf;
    if (hi <= -inf) lo = hi = -inf;
    if (lo < -inf) lo = -inf;
  } else if (mode == -2 && op != EP_SQRT) {
    // Floor equal to the logarithm of 1e-30: -30 for LOG and about -69.08 for LN. A LOG range of
    // [-1e30, 2] becomes [-30, 2], and a range wholly below the floor collapses onto it.
    const double F = op == EP_LOG ? std::log10(1e-30) : std::log(1e-30);
    if (lo >= inf) lo = hi = inf;
    if (hi > inf) hi = inf;
    if (hi <= F) lo = hi = F;
    if (lo <= F) lo = F;
  }
}

int range_one(ExecState &s, int op, int p, int) {
  Instruction &st = *s.st;
  double &lo = st.lower[p], &hi = st.upper[p];
  // lo and hi refer to the slots being overwritten, so the operand's bounds are copied first.
  const double l = lo, h = hi;
  int rc = 0;
  switch (op) {
    case EP_ABS: IntervalAbs(&lo, &hi, l, h); break;
    case EP_SQRT: rc = IntervalSqrt(&lo, &hi, l, h); break;
    case EP_LOG: rc = IntervalLog(&lo, &hi, l, h); break;
    case EP_LN: rc = IntervalLn(&lo, &hi, l, h); break;
    case EP_SIN: IntervalSin(&lo, &hi, l, h); break;
    case EP_COS: IntervalCos(&lo, &hi, l, h); break;
    case EP_TAN: IntervalTan(&lo, &hi, l, h); break;
    case EP_ATAN: IntervalATan(&lo, &hi, l, h); break;
    case EP_ASIN: IntervalASin(&lo, &hi, l, h); break;
    case EP_ACOS: IntervalACos(&lo, &hi, l, h); break;
    case EP_EXP: IntervalExp(&lo, &hi, l, h); break;
    case EP_SQR: IntervalSqr(&lo, &hi, l, h); break;
    case EP_SINH: IntervalSinh(&lo, &hi, l, h); break;
    case EP_COSH: IntervalCosh(&lo, &hi, l, h); break;
    case EP_TANH: IntervalTanh(&lo, &hi, l, h); break;
    case EP_ASINH: IntervalASinh(&lo, &hi, l, h); break;
    case EP_ACOSH: IntervalACosh(&lo, &hi, l, h); break;
    case EP_ATANH: IntervalATanh(&lo, &hi, l, h); break;
    case EP_LOGX: rc = IntervalLogx(&lo, &hi, l, h); break;
    case EP_LNX: rc = IntervalLnx(&lo, &hi, l, h); break;
    case EP_ERF: IntervalErf(&lo, &hi, l, h); break;
    case EP_LOGIT: IntervalLogit(&lo, &hi, l, h); break;
    case EP_LGM: rc = IntervalLgm(&lo, &hi, l, h); break;
    case EP_SIGN: IntervalSign(&lo, &hi, l, h); break;
    case EP_FLOOR: IntervalFloor(&lo, &hi, l, h); break;
    case EP_INT: IntervalInt(&lo, &hi, l, h); break;
    case EP_NOT: IntervalNot(&lo, &hi, l, h); break;
    case EP_PSN: IntervalPsn(&lo, &hi, l, h); break;
    case EP_PSL: IntervalPsl(&lo, &hi, l, h); break;
    case EP_NORMDENS: IntervalNormSDist(&lo, &hi, l, h); break;
    case EP_NORMSINV: IntervalNormSInv(&lo, &hi, l, h); break;
    case 1096:
      IntervalPsn(&lo, &hi, l, h), rc = IntervalLn(&lo, &hi, lo, hi);
      break;
    case 1097:
      // Since 1 - Phi(x) = Phi(-x), the interval is mirrored. For [1, 2], Phi over [-2, -1] gives
      // about [0.0228, 0.1587], and the logarithm then gives [-3.78, -1.84].
      IntervalPsn(&lo, &hi, -h, -l), rc = IntervalLn(&lo, &hi, lo, hi);
      break;
    case EP_RADIANS: lo = l / 57.29577951308232, hi = h / 57.29577951308232; break;
    case EP_DEGREES: lo = l / 0.017453292519943295, hi = h / 0.017453292519943295; break;
    case EP_EXPMODIV: IntervalEXPMODIV(&lo, &hi, l, h); break;
    default: lo = -1e30, hi = 1e30; break;
  }
  // Passes the saved h, because hi already holds the result.
  if (op == EP_SQRT || op == EP_LOG || op == EP_LN) log_clamps(s, op, lo, hi, h);
  return rc;
}

// Linear scaling operators keep forms linear.
int scale_forms(ExecState &s, int op) {
  Instruction &st = *s.st;
  const int p = s.top;
  // f and div are reciprocals: the quadratic part is multiplied by one, the linear coefficients
  // and constant divided by the other. All three must scale alike. RADIANS of 90x + 180 becomes
  // about 1.5708x + 3.1416.
  const double f = op == EP_RADIANS ? 0.017453292519943295 : 57.29577951308232;
  const double div = op == EP_RADIANS ? 57.29577951308232 : 0.017453292519943295;
  if (s.quadchk && st.qf[p] >= 0 && !(s.nonlin == 1 && s.quad == 0)) QCMult(st.qf[p], st.pool, f);
  for (int t = st.lf[p]; t >= 0; t = st.pool.next[t])
    if (st.pool.mark[t] == 0) st.pool.coef[t] /= div;
  st.value[p] /= div;
  return 0;
}

// SQR may keep a row quadratic: the operand's form times itself.
int sqr_forms(ExecState &s) {
  Instruction &st = *s.st;
  const int p = s.top;
  // Requires quadratic detection to be on, an operand with a linear but no quadratic form, and a
  // row that is not already nonlinear without being quadratic. Otherwise the operator is
  // classified as nonlinear below.
  if (s.quadchk && st.qf[p] < 0 && st.lf[p] >= 0 && !(s.nonlin == 1 && s.quad == 0)) {
    // Both factors carry the constant as well as the form, since squaring 2x + 3 also yields the
    // cross term 12x and the constant 9.
    if (int rc = LLQMult(st.lf[p], st.lf[p], &st.qf[p], st.pool, st.value[p], st.value[p]))
      return rc;
    NonlCheckS(kKindForms, &s.nonlin, st.lf[p], st.pool);
    hess_group_all(s, st.lf[p]);
    s.quad = 1;
    ZQaddNLFncList(s.model, EP_SQR);
    // The constant has gone into the product through both factors, so the slot's own copy is
    // cleared.
    st.value[p] = 0.0;
    st.conv[p] = power_convexity(st.conv[p], 2.0);
    return 0;
  }
  return classify_nonlinear(s, EP_SQR, p, 1);
}

}  // namespace

// Returns whether the operator belongs to this group; the outcome of running it goes to *rc, which
// is left untouched when the answer is false.
bool exec_elementary(ExecState &s, int op, const int *, int *, int, int *rc) {
  switch (op) {
    case EP_ABS: case EP_SQRT: case EP_LOG: case EP_LN: case EP_SIN: case EP_COS:
    case EP_TAN: case EP_ATAN: case EP_ASIN: case EP_ACOS: case EP_EXP: case EP_SINH:
    case EP_COSH: case EP_TANH: case EP_ASINH: case EP_ACOSH: case EP_ATANH: case EP_LOGX:
    case EP_LNX: case EP_ERF: case EP_LOGIT: case EP_EXPMODIV:
      // In form analysis a constant operand too large for EXP, such as 710, stops with an error
      // here instead of being folded to the substitute value of rule_table.
      if (op == EP_EXP && s.kind == kKindForms && s.top >= 0 && !any_form(s, s.top, 1) &&
          s.st->value[s.top] > kExpMax)
        return *rc = kInstDomainError, true;
      *rc = exec_fixed(s, op, 1, rule_table, range_one);
      return true;
    case EP_SQR:
      // Only an operand that carries a form needs symbolic squaring; a constant goes through the
      // common driver. The check on s.top keeps an empty stack from being indexed.
      if (s.kind == kKindForms && s.top >= 0 && any_form(s, s.top, 1))
        return *rc = sqr_forms(s), true;
      *rc = exec_fixed(s, op, 1, rule_table, range_one);
      return true;
    case EP_RADIANS:
    case EP_DEGREES:
      if (s.kind == kKindForms && s.top >= 0 && any_form(s, s.top, 1))
        return *rc = scale_forms(s, op), true;
      *rc = exec_fixed(s, op, 1, rule_misc, range_one);
      return true;
    case EP_LGM: case EP_SIGN: case EP_FLOOR: case EP_INT: case EP_NOT:
      *rc = exec_fixed(s, op, 1, rule_misc, range_one);
      return true;
    case EP_PSN: case EP_PSL: case EP_NORMDENS: case EP_NORMSINV: case 1096: case 1097:
      *rc = exec_fixed(s, op, 1, rule_normal, range_one);
      return true;
    default:
      return false;
  }
}
