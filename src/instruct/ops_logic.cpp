// Comparisons, logical connectives, the logical and numeric constants and
// the conditional IF. Values are exact (comparisons within a tolerance
// relative to the operands' magnitude); derivatives are those of smooth
// substitutes, the same in the forward, reverse and second-order kinds: a
// Gaussian bump for EQUAL and NOT_EQUAL, a smooth step for the order
// comparisons, the product for AND, the sum for OR and c (u - w) + w for IF.
#include <cmath>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "instruct/convexity.h"
#include "instruct/exec_ops.h"
#include "instruct/smooth.h"

double compare_tol(double v, double c, double eps) {
  const double a = std::fabs(v);
  const double k = a > eps ? std::trunc(std::log10(a)) : 0.0;
  return c * std::pow(10.0, k - 14);
}

double compare_values(int op, double a, double b, double eps) {
  switch (op) {
    case EP_EQUAL:
      return b <= a + compare_tol(a, 0.5, eps) && a <= b + compare_tol(b, 1.1, eps);
    case EP_NOT_EQUAL:
      return !(b <= a + compare_tol(a, 1.1, eps) && a <= b + compare_tol(b, 1.1, eps));
    case EP_LTOREQ:
      return a <= b + compare_tol(b, 1.1, eps);
    case EP_GTOREQ:
      return b <= a + compare_tol(a, 0.5, eps);
    case EP_LTHAN:
      return b >= a + compare_tol(a, 1.1, eps);
    case EP_GTHAN:
      return a >= b + compare_tol(b, 1.1, eps);
    default:
      return 0;
  }
}

namespace {

int rule_compare(ExecState &s, int op, const double *x, int, PointResult &r) {
  double d[9];
  if (int rc = hes_2arg_partials(op, x[0], x[1], &r.f, d)) return rc;
  if (op >= EP_EQUAL && op <= EP_GTHAN) r.f = compare_values(op, x[0], x[1], s.st->reserved[4]);
  r.g[0] = d[0], r.g[1] = d[1];
  r.h[0] = d[2], r.h[1] = r.h[2] = d[3], r.h[3] = d[4], r.has_h = true;
  const double t[8] = {d[5], d[6], d[6], d[7], d[6], d[7], d[7], d[8]};
  for (int k = 0; k < 8; ++k) r.t[k] = t[k];
  r.has_t = true;
  return 0;
}

int range_compare(ExecState &s, int op, int p, int) {
  Instruction &st = *s.st;
  double *lo = &st.lower[p], *hi = &st.upper[p];
  const double al = *lo, ah = *hi, bl = st.lower[p + 1], bh = st.upper[p + 1];
  switch (op) {
    case EP_EQUAL: IntervalEqual(lo, hi, al, ah, bl, bh); break;
    case EP_NOT_EQUAL: IntervalNotequal(lo, hi, al, ah, bl, bh); break;
    case EP_LTOREQ: IntervalLtoreq(lo, hi, al, ah, bl, bh); break;
    case EP_GTOREQ: IntervalGtoreq(lo, hi, al, ah, bl, bh); break;
    case EP_LTHAN: IntervalLthan(lo, hi, al, ah, bl, bh); break;
    case EP_GTHAN: IntervalGthan(lo, hi, al, ah, bl, bh); break;
    case EP_AND:
    case EP_OR: {
      double l, h;
      (op == EP_AND ? IntervalExtAnd : IntervalExtOr)(&st.lower[p], &st.upper[p], 2, &l, &h);
      *lo = l, *hi = h;
      break;
    }
    default: *lo = -1e30, *hi = 1e30; break;
  }
  return 0;
}

// A push of a constant without operand words.
int push_constant(ExecState &s, double v) {
  return execute_pushnum(s, 1, nullptr, nullptr, 0, &v);
}

double if_tolerance(const ExecState &s) {
  return s.model->GOPPam_ ? s.model->GOPPam_->gop_deltatol : 1e-30;
}

// IF in form analysis: a variable condition makes the result nonlinear in
// all three; a constant one selects the chosen branch's forms.
int if_forms(ExecState &s, int p) {
  Instruction &st = *s.st;
  if (st.lf[p] >= 0 || st.qf[p] >= 0) {
    const int ec = st.err[p], et = st.err[p + 1], ef = st.err[p + 2];
    const int kc = st.strk[p], kt = st.strk[p + 1], kf = st.strk[p + 2];
    if (int rc = classify_nonlinear(s, EP_IF, p, 3)) return rc;
    st.err[p] = ec + (et != 0 && ef != 0 ? et + ef : 0);
    st.strk[p] = kc != 0 ? -1 : (kt == 1 && kf == 1) ? 1 : (kt == 0 && kf == 0) ? 0 : -1;
    return 0;
  }
  const int pick = st.value[p] != 0.0 ? p + 1 : p + 2, drop = pick == p + 1 ? p + 2 : p + 1;
  FreeLF(st.lf[drop], st.pool), FreeQF(&st.qf[drop], st.pool);
  st.lf[drop] = -1;
  st.err[p] += st.err[pick];
  st.strk[p] = st.strk[p] != 0 ? -1 : st.strk[pick];
  st.lf[p] = st.lf[pick], st.qf[p] = st.qf[pick], st.conv[p] = st.conv[pick];
  st.lf[pick] = st.qf[pick] = -1;
  st.value[p] = st.value[pick];
  return 0;
}

int exec_if(ExecState &s) {
  if (s.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int p = s.top - 2;
  s.top = p;
  if (s.kind == kKindForms) return if_forms(s, p);
  if (s.kind >= 0) {
    const double c = st.value[p], u = st.value[p + 1], w = st.value[p + 2];
    const int pick = c != 0.0 ? p + 1 : p + 2;
    PointResult r;
    r.f = st.value[pick];
    r.g[0] = u - w, r.g[1] = c, r.g[2] = 1 - c;
    r.h[1] = r.h[3] = 1, r.h[2] = r.h[6] = -1, r.has_h = true;  // h_cu = 1, h_cw = -1
    const int slots[3] = {p, p + 1, p + 2};
    const int err = st.err[p] + st.err[pick];
    const int kind = st.strk[p] != 0 ? -1 : st.strk[pick];
    if (int rc = apply_partials(s, slots, 3, r)) return rc;
    st.value[p] = r.f, st.err[p] = err, st.strk[p] = kind;
  }
  if (s.range >= 0) {
    const double tol = if_tolerance(s);
    IntervalIf(&tol, &st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[p + 1],
               st.upper[p + 1], st.lower[p + 2], st.upper[p + 2]);
  }
  return 0;
}

// VAND and VOR: the connective applied n - 1 times to the top two entries.
int exec_vlogic(ExecState &s, int op, const int *code, int *pc, int end) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = code[++*pc];
  if (n > s.top + 1 || n < 0) return ZQERR_INSTRUCTION_SYNTAX;
  const int pair = op == EP_VAND ? EP_AND : EP_OR;
  for (int k = 1; k < n; ++k)
    if (int rc = exec_fixed(s, pair, 2, rule_compare, range_compare)) return rc;
  return 0;
}

}  // namespace

bool exec_logic(ExecState &s, int op, const int *code, int *pc, int end, int *rc) {
  switch (op) {
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN: case EP_AND: case EP_OR:
      *rc = exec_fixed(s, op, 2, rule_compare, range_compare);
      return true;
    case EP_IF:
      *rc = exec_if(s);
      return true;
    case EP_VAND:
    case EP_VOR:
      *rc = exec_vlogic(s, op, code, pc, end);
      return true;
    case EP_TRUE:
    case EP_FALSE:
    case EP_PI:
      *rc = push_constant(s, op == EP_TRUE ? 1.0 : op == EP_FALSE ? 0.0 : 3.141592653589793);
      return true;
    default:
      return false;
  }
}
