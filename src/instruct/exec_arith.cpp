// The arithmetic operators of the interpreter other than PLUS and MULTIPLY:
// MINUS, DIVIDE, POWER, PERCENT, POSATE and NEGATE, each in form analysis,
// at a point (value, forward tangent, reverse record, second-order vector)
// and over a box. Also the fallback for opcodes that no operator family
// evaluates: form analysis marks their operands nonlinear, point work
// answers 2029.
#include <cmath>

#include "env/param_records.h"
#include "global/bnb/gop.h"
#include "global/linearize/linearize.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/convexity.h"
#include "instruct/exec_ops.h"

namespace {

constexpr double kDivisorFloor = 1e-10;  // a near-zero divisor is moved to +-this

// Pops the right operand of a two-operand operator; p is the left one.
int pop2(ExecState &s, int *p) {
  // top is the index of the uppermost entry, so two operands need top >= 1. The right operand
  // stays readable at p + 1 after the pop, and the handlers rely on that.
  if (s.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  *p = --s.top;
  return 0;
}

// Nonlinear without the quadratic flag means that the row has already fallen back to the general
// nonlinear class; from then on its quadratic forms are no longer kept up.
bool may_be_quadratic(const ExecState &s) { return !(s.nonlin == 1 && s.quad == 0); }

// The chain ends at a negative index, so an empty form passes through unchanged. With linear_only,
// terms marked nonlinear keep their coefficient.
void scale_terms(TermPool &pool, int first, double c, bool linear_only) {
  for (int t = first; t >= 0; t = pool.next[t])
    if (!linear_only || pool.mark[t] == 0) pool.coef[t] *= c;
}

// Form analysis of DIVIDE; *done when the operator is finished.
int divide_forms(ExecState &s, int p, bool *done) {
  Instruction &st = *s.st;
  TermPool &pool = st.pool;
  const int q = p + 1;
  // For an operand with a linear form, value holds only the constant part; for a constant operand
  // it is the whole value.
  const double a = st.value[p], b = st.value[q], eps = st.reserved[4], inf = st.reserved[2];
  const bool const_divisor = st.lf[q] < 0 && st.qf[q] < 0;
  const bool tiny = std::fabs(b) < eps;
  *done = true;
  if (!const_divisor)
    st.conv[p] = kConvUnknown;
  else if (b < 0)
    st.conv[p] = convexity_negate(st.conv[p]);
  // A quadratic numerator over a tiny divisor ends the run here, while a linear one is carried on
  // below with infinite coefficients and an error count.
  if (s.quadchk && const_divisor && st.qf[p] >= 0 && s.quad) {
    if (tiny) return kInstDomainError;
    QCMult(st.qf[p], pool, 1.0 / b);
  }
  if (st.lf[q] >= 0) {
    // Clearing quad right after the release keeps nonlinear_pair from releasing the same forms
    // again.
    if (s.quadchk && s.quad) FreeQFstk(st.qf.data(), p + 1, pool);
    s.quad = 0;
    return nonlinear_pair(s, p, EP_DIVIDE);
  }
  if (tiny) ++st.err[p];
  // A linear form over a constant is finished here: (6x + 4) / 2 gets coefficient 3 and constant
  // 2. The point rule is skipped on this path, so the error count raised above for a tiny divisor
  // stands.
  if (st.lf[p] >= 0) {
    for (int t = st.lf[p]; t >= 0; t = pool.next[t])
      if (pool.mark[t] == 0)
        pool.coef[t] = tiny ? inf * sign_div_zero(pool.coef[t], b) : pool.coef[t] / b;
    st.value[p] = tiny ? inf * sign_div_zero(a, b) : a / b;
    return 0;
  }
  // A zero numerator wins over a tiny divisor: 0 / 0 becomes the constant 0 with its error count
  // cleared.
  if (a == 0.0) {
    st.value[p] = 0.0, st.err[p] = 0, st.strk[p] = 0, st.conv[p] = kConvConstant;
    return 0;
  }
  if (tiny) --st.err[p];  // counted again by the point rule
  *done = false;
  return 0;
}

// Form analysis of POWER; *done when the operator is finished.
int power_forms(ExecState &s, int p, bool *done) {
  Instruction &st = *s.st;
  const int q = p + 1;
  *done = true;
  if (st.value[q] == 1.0 && st.lf[q] < 0) return 0;  // x^1: the base as it is
  if (st.lf[p] < 0 && st.lf[q] < 0 && st.qf[p] < 0 && st.qf[q] < 0) {
    *done = false;  // two constants: folded by the point rule
    return 0;
  }
  // Saved because conv[p] is overwritten before the square case below reads the convexity of the
  // base.
  const int base = st.conv[p];
  if (st.lf[q] >= 0 || st.qf[q] >= 0)
    st.conv[p] = kConvUnknown;
  else
    st.conv[p] = power_convexity(base, st.value[q]);
  // The square of a linear form stays quadratic, provided the row is linear or quadratic so far.
  // For (x + 3)^2, LLQMult gets the form of x twice and the constant 3 twice; value[p] is cleared
  // afterwards because the constants went into that product.
  if (s.quadchk && (s.nonlin == 0 || s.quad == 1) && st.value[q] == 2.0 && st.lf[q] < 0 &&
      st.lf[p] >= 0 && st.qf[p] < 0) {
    if (int rc = LLQMult(st.lf[p], st.lf[p], &st.qf[p], st.pool, st.value[p], st.value[p]))
      return rc;
    hess_group_all(s, st.lf[p]);
    s.quad = 1;
    s.nonlin = 1;
    // Holds for this operator only: run_code clears merge before each instruction.
    s.merge = 1;
    st.conv[p] = base == kConvLinear                            ? kConvConvex
                 : base == kConvConstant || base == kConvConvex ? base
                                                                : kConvUnknown;
    ZQaddNLFncList(s.model, EP_POWER);
    if (int rc = MergExp(&s.merge, &st.lf[q], &st.lf[p], &st.lf[p], st.pool)) return rc;
    st.value[p] = 0.0;
    combine_counts(s, p, EP_POWER);
    return 0;
  }
  return nonlinear_pair(s, p, EP_POWER);
}

// Range rules of the global solver's modes 2 and -2 for a power whose base
// may be unbounded above (base upper bound before the operation in hi0).
void power_range_modes(ExecState &s, int p, double hi0, double el, double eh) {
  const GOPPam *gop = s.model->GOPPam_;
  // Without global solver parameters the mode counts as 1, and the range is left as computed.
  const int mode = gop ? gop->gop_opt_mode : 1;
  if (mode != 2 && mode != -2) return;
  Instruction &st = *s.st;
  double &lo = st.lower[p], &hi = st.upper[p];
  const double inf = 1e30;
  // A root of an unbounded base must stay unbounded: with exponent 0.5 and base bound 1e30, the
  // power 1e15 would look like a real limit, so hi is set back to 1e30.
  if (hi0 >= inf && el >= 0 && eh <= 1) hi = inf;
  // A range lying wholly at or beyond an infinity collapses to that infinity. Otherwise only mode
  // 2 cuts the ends to +-1e30; mode -2 leaves them.
  if (lo >= inf) {
    lo = hi = inf;
  } else if (hi <= -inf) {
    lo = hi = -inf;
  } else if (mode == 2) {
    hi = std::fmin(hi, inf);
    lo = std::fmax(lo, -inf);
  }
}

int power_point(ExecState &s, int p) {
  Instruction &st = *s.st;
  const int q = p + 1;
  const bool fwd = is_forward(s), rev = is_reverse(s);
  double r = 0, t = 0, pa = 0, pb = 0;
  // One call delivers the value r, the tangent t and the partials pa and pb by base and exponent.
  // The tangents passed in are 0 unless the run is forward.
  int rc = CalcPower(s.kind == kKindDeriv ? 2 : s.kind, st.reserved, &r, &t, &pa, &pb,
                     st.value[p], st.value[q], fwd ? st.deriv[p] : 0.0, fwd ? st.deriv[q] : 0.0);
  const int slots[2] = {p, q};
  // A domain error does not stop the run. 1e30 stands in for the value and the derivatives, and
  // the raised err count travels with the entry until exec_instruct turns it into a return code.
  if (rc == kInstDomainError) {
    st.value[p] = 1e30;
    if (fwd) st.deriv[p] = 1e30;
    if (rev)
      if (int rc2 = load_bkdev_stack_m2(s, 2, p, 1e30, 1e30)) return rc2;
    if (s.kind == kKindSecond) hes_flat(s, slots, 2, 1e30);
    combine_counts(s, p, EP_POWER);
    ++st.err[p];
    return 0;
  }
  if (rc) return rc;
  if (rev)
    if (int rc2 = load_bkdev_stack_m2(s, 2, p, pa, pb)) return rc2;
  if (s.kind == kKindSecond) {
    // Called while value[p] and value[q] still hold base and exponent; the result is stored in
    // value[p] only further down.
    if (int rc2 = calc_hes_2arg(s, p, q, EP_POWER, st.dw.level)) return rc2;
    // Entry 1 of a second-order vector holds the operand's value, so it has to agree with
    // value[p].
    st.dw.hes[static_cast<size_t>(p)][1] = r;
  }
  st.value[p] = r;
  if (fwd) st.deriv[p] = t;
  combine_counts(s, p, EP_POWER);
  return 0;
}

// Derivative work of a one-operand linear scaling (NEGATE, PERCENT).
int scale_derivs(ExecState &s, int p, double f) {
  // For f times v the first partial is f and the second derivative 0. The caller scales value[p]
  // itself afterwards.
  Instruction &st = *s.st;
  if (is_forward(s)) st.deriv[p] *= f;
  if (is_reverse(s)) return load_bkdev_stack_m2(s, 1, p, f, 0.0);
  if (s.kind == kKindSecond) {
    const double g[1] = {f}, h[1] = {0.0}, t[1] = {0.0};
    return calc_hes_general(s, &p, 1, st.dw.hes[static_cast<size_t>(p)][1] * f, {g, h, t},
                            st.dw.level);
  }
  return 0;
}

}  // namespace

int exec_minus(ExecState &s, const int *, int *, int) {
  int p;
  if (int rc = pop2(s, &p)) return rc;
  Instruction &st = *s.st;
  const int q = p + 1;
  // The difference is formed as p + (-q). For 5 - (2x + 3) the constant becomes -3 and the
  // coefficient -2, so merging and adding give -2x + 2.
  st.value[q] = -st.value[q];
  if (s.kind == kKindForms) st.conv[p] = convexity_add(st.conv[p], convexity_negate(st.conv[q]));
  if (s.kind == kKindForms && (st.lf[p] >= 0 || st.lf[q] >= 0 || st.qf[p] >= 0)) {
    scale_terms(st.pool, st.lf[q], -1.0, false);
    if (s.quadchk && (st.qf[p] >= 0 || st.qf[q] >= 0) && may_be_quadratic(s)) {
      if (st.qf[q] >= 0) QCMult(st.qf[q], st.pool, -1.0);
      if (int rc = QuadAdd(0, s.nonlin, s.quad, &st.qf[p], &st.qf[q], st.lf[p], st.value[p],
                           st.value[q], st.lf[q], st.pool))
        return rc;
      // QuadAdd has been handed both constants, so they are cleared to keep the addition below
      // from counting them again.
      st.value[p] = st.value[q] = 0.0;
    }
    if (int rc = MergExp(&s.merge, &st.lf[q], &st.lf[p], &st.lf[p], st.pool)) return rc;
  }
  if (s.kind >= 0) {
    // The partials refer to the right operand before its sign change, hence -1. For the same
    // reason the tangent below is subtracted: deriv[q] was never negated.
    if (is_reverse(s))
      if (int rc = load_bkdev_stack_m2(s, 2, p, 1.0, -1.0)) return rc;
    if (s.kind == kKindSecond)
      if (int rc = calc_hes_2arg(s, p, q, EP_MINUS, st.dw.level)) return rc;
    st.value[p] += st.value[q];
    if (is_forward(s)) st.deriv[p] -= st.deriv[q];
    combine_counts(s, p, EP_MINUS);
  }
  if (s.range >= 0)
    IntervalMinus(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[q], st.upper[q]);
  return 0;
}

int exec_divide(ExecState &s, const int *, int *, int) {
  int p;
  if (int rc = pop2(s, &p)) return rc;
  Instruction &st = *s.st;
  const int q = p + 1;
  // A run that asks only for a range has no point work, so it starts out as done and goes straight
  // to the interval step.
  bool done = s.kind < 0;
  if (s.kind == kKindForms)
    if (int rc = divide_forms(s, p, &done)) return rc;
  if (!done) {
    // A divisor below the zero threshold is a domain error and is moved to
    // +-1e-10; any larger divisor is used as it is.
    double b = st.value[q];
    const bool tiny = std::fabs(b) < st.reserved[4];
    // Zero counts as positive here: 3 / 0 is evaluated as 3 / 1e-10 = 3e10, with one error counted
    // below.
    if (tiny) b = b >= 0 ? kDivisorFloor : -kDivisorFloor;
    const double a = st.value[p];
    // The quotient rule uses the divisor after it was moved. With a = 6, b = 2 and tangents 1 and
    // 0 the result is 0.5.
    if (is_forward(s)) st.deriv[p] = st.deriv[p] / b - a / (b * b) * st.deriv[q];
    if (is_reverse(s))
      if (int rc = load_bkdev_stack_m2(s, 2, p, 1 / b, -a / (b * b))) return rc;
    if (s.kind == kKindSecond) {
      const int slots[2] = {p, q};
      // With a moved divisor the second-order vector is filled flat with the quotient instead of
      // being derived by the division rule.
      if (tiny)
        hes_flat(s, slots, 2, a / b);
      else if (int rc = calc_hes_2arg(s, p, q, EP_DIVIDE, st.dw.level))
        return rc;
    }
    st.value[p] = a / b;
    combine_counts(s, p, EP_DIVIDE);
    if (tiny) ++st.err[p];
  }
  if (s.range >= 0)
    IntervalDivide(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[q], st.upper[q]);
  return 0;
}

// Range rule of mode -3 for x^1 of an auxiliary variable x (the relaxation
// writes its defining powers that way): a range wider than the width
// tolerance is replaced by the bounds that optimization over x's defining
// row proves, with the relaxation switched off for that solve.
void power_optimized_range(ExecState &s, const int *code, int pc, int p, double el, double eh) {
  ZQmodel *m = s.model;
  const Equation &con = s.st->con;
  if (s.mode != -3 || m->has_instructions != 1 || con.gop_a < 0 || con.gop_b < 0) return;
  if (el != 1 || eh != 1 || pc < 4) return;
  // Matches the four code entries just before this POWER: push variable, its index, push number,
  // and -6, which execute_pushnum reads as the constant 1. The index must also be at least gop_b.
  if (code[pc - 4] != EP_PUSH_VAR || code[pc - 3] < con.gop_b || code[pc - 2] != EP_PUSH_NUM ||
      code[pc - 1] != -6)
    return;
  const GOPPam *gop = m->GOPPam_;
  double &lo = s.st->lower[p], &hi = s.st->upper[p];
  const double width = std::fabs(calc_gap(2, hi, lo, gop ? gop->gop_flttol : 1e-10));
  if (width <= (gop ? gop->gop_widtol : 1e-4) || !m->NLPPam_) return;
  // A reference into the model's parameters, so the switch acts on the nested solve. It must be
  // restored whether or not that solve succeeds.
  int &relax = m->NLPPam_->nlp_convexrelax;
  const int saved = relax;
  relax = 0;
  // The solve works on copies: if it fails, the interval result stays in force.
  double l = lo, h = hi;
  if (CalcOptVarBnd(m, code[pc - 3], &l, &h) == 0) lo = l, hi = h;
  relax = saved;
}

int exec_power(ExecState &s, const int *code, int *pc, int) {
  int p;
  if (int rc = pop2(s, &p)) return rc;
  Instruction &st = *s.st;
  const int q = p + 1;
  bool done = s.kind < 0;
  if (s.kind == kKindForms)
    if (int rc = power_forms(s, p, &done)) return rc;
  if (!done)
    if (int rc = power_point(s, p)) return rc;
  if (s.range >= 0) {
    // IntervalPower overwrites upper[p], but power_range_modes needs the bound of the base, so it
    // is saved first.
    const double hi0 = st.upper[p];
    if (int rc = IntervalPower(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[q],
                               st.upper[q]))
      return rc;
    // The optimized bounds come first so that the mode rules also apply to them.
    power_optimized_range(s, code, *pc, p, st.lower[q], st.upper[q]);
    power_range_modes(s, p, hi0, st.lower[q], st.upper[q]);
  }
  return 0;
}

int exec_percent(ExecState &s, const int *, int *, int) {
  if (s.top < 0) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int p = s.top;
  if (s.kind == kKindForms) {
    if (s.quadchk && st.qf[p] >= 0 && may_be_quadratic(s)) QCMult(st.qf[p], st.pool, 0.01);
    for (int t = st.lf[p]; t >= 0; t = st.pool.next[t]) st.pool.coef[t] /= 100;
  }
  if (s.kind >= 0)
    if (int rc = scale_derivs(s, p, 0.01)) return rc;
  if (s.kind >= 0) st.value[p] /= 100;
  if (s.range >= 0) st.lower[p] /= 100, st.upper[p] /= 100;
  return 0;
}

int exec_posate(ExecState &s, const int *, int *, int) {
  // The operand is left untouched in all kinds of work; only its presence is checked.
  return s.top < 0 ? ZQERR_INSTRUCTION_SYNTAX : 0;
}

int exec_negate(ExecState &s, const int *, int *, int) {
  if (s.top < 0) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int p = s.top;
  if (s.kind == kKindForms) {
    if (s.quadchk && st.qf[p] >= 0 && may_be_quadratic(s)) QCMult(st.qf[p], st.pool, -1.0);
    // The constant part of the form is negated separately, through value[p] below.
    scale_terms(st.pool, st.lf[p], -1.0, true);
    st.conv[p] = convexity_negate(st.conv[p]);
  }
  if (s.kind >= 0)
    if (int rc = scale_derivs(s, p, -1.0)) return rc;
  if (s.kind >= 0) st.value[p] = -st.value[p];
  // The ends swap roles: [2, 5] becomes [-5, -2].
  if (s.range >= 0) IntervalNegate(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p]);
  return 0;
}

int exec_pending(ExecState &s, const int *code, int *pc, int end) {
  const int op = code[*pc];
  int n = opcode_arity(op);
  // Arity -1 means that the operand count follows the opcode; pc moves onto it so that run_code
  // does not read it as an instruction.
  if (n == -1) {
    if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
    n = code[++*pc];
    // The count is in pairs here, so 3 means 6 stack entries. The limit is tested before doubling
    // to avoid integer overflow; the -1 then fails the count check below.
    if (op == EP_LOGSUMAEXP) n = n > (1 << 29) ? -1 : 2 * n;
  } else if (n < 1) {
    return ZQERR_NOT_SUPPORTED;  // layouts of their own
  }
  if (n < 0 || n > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  if (s.kind != kKindForms) return ZQERR_NOT_SUPPORTED;
  Instruction &st = *s.st;
  const int p = s.top - n + 1;
  bool all_constant = true;
  for (int k = p; k <= s.top; ++k) all_constant = all_constant && st.lf[k] < 0 && st.qf[k] < 0;
  // Constant operands would have to be folded into a number, and no value rule exists here for the
  // opcode.
  if (all_constant || n == 0) return ZQERR_NOT_SUPPORTED;
  if (s.quadchk && s.quad) FreeQFstk(st.qf.data(), s.top, st.pool);
  s.quad = 0;
  s.merge = 1;
  NonlCheckS(kKindForms, &s.nonlin, st.lf[p], st.pool);
  // Set again because NonlCheckS leaves the flag alone when the first operand has no terms.
  s.nonlin = 1;
  // Folds the operands from the top down into p, collecting terms, error counts and string state.
  // With one operand the loop does nothing.
  for (int k = s.top; k > p; --k) {
    if (int rc = MergExp(&s.merge, &st.lf[k], &st.lf[p], &st.lf[p], st.pool)) return rc;
    st.err[p] += st.err[k];
    st.strk[p] = DecideStrStk(st.strk[p], st.strk[k], op);
  }
  hess_group_all(s, st.lf[p]);
  ZQaddNLFncList(s.model, op);
  st.value[p] = 0.0;
  // Convexity is followed only through one-operand functions; several operands give unknown.
  st.conv[p] = n == 1 ? compose_convexity(op, st.conv[p]) : kConvUnknown;
  s.top = p;
  return 0;
}
