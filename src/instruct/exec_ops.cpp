// The driver of the function operators: operand check, form analysis
// (classification or constant folding through the point rule, so a folded
// constant is exactly the value the interpreter gives at that point), the
// point value with its domain count and string kind, the derivative work of
// the run's kind and the range over the box. A run that asks only for a
// range does no point work at all, so it never fails on a kernel.
#include "instruct/exec_ops.h"

#include <cmath>

#include "instruct/convexity.h"

bool is_forward(const ExecState &s) { return s.kind == kKindDeriv && s.method == 0; }
bool is_reverse(const ExecState &s) { return s.kind == kKindDeriv && s.method == 1; }

bool any_form(const ExecState &s, int p, int n) {
  for (int k = p; k < p + n; ++k)
    if (s.st->lf[k] >= 0 || s.st->qf[k] >= 0) return true;
  return false;
}

void fold_counts(ExecState &s, int p, int n, int op) {
  Instruction &st = *s.st;
  for (int k = p + 1; k < p + n; ++k) {
    st.err[p] += st.err[k];
    st.strk[p] = DecideStrStk(st.strk[p], st.strk[k], op);
  }
}

int classify_nonlinear(ExecState &s, int op, int p, int n) {
  Instruction &st = *s.st;
  const int top = p + n - 1;
  if (s.quadchk && s.quad) FreeQFstk(st.qf.data(), top, st.pool);
  s.quad = 0;
  s.merge = 1;
  for (int k = top; k > p; --k) {
    if (st.lf[k] < 0) continue;
    if (int rc = MergExp(&s.merge, &st.lf[k], &st.lf[p], &st.lf[p], st.pool)) return rc;
    st.lf[k] = -1;
  }
  NonlCheckS(kKindForms, &s.nonlin, st.lf[p], st.pool);
  hess_group_all(s, st.lf[p]);
  s.nonlin = 1;
  ZQaddNLFncList(s.model, op);
  st.conv[p] = n == 1 ? compose_convexity(op, st.conv[p]) : kConvUnknown;
  fold_counts(s, p, n, op);
  st.value[p] = 0.0;
  return 0;
}

int apply_partials_n(ExecState &s, const int *slots, int n, double f, const double *g,
                     const double *h, const double *t, bool flat) {
  Instruction &st = *s.st;
  const int p = slots[0];
  if (is_forward(s)) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
      if (g[k] != 0.0) sum += g[k] * st.deriv[slots[k]];
    st.deriv[p] = sum;
  } else if (is_reverse(s)) {
    return tape_record(s, slots, n, g);
  } else if (s.kind == kKindSecond) {
    if (flat) return hes_flat(s, slots, n, f), 0;
    return calc_hes_general(s, slots, n, f, {g, h, t}, st.dw.level);
  }
  return 0;
}

int apply_partials(ExecState &s, const int *slots, int n, const PointResult &r) {
  return apply_partials_n(s, slots, n, r.f, r.g, r.has_h ? r.h : nullptr, r.has_t ? r.t : nullptr,
                          r.flat);
}

namespace {

// Second partials as central differences of the analytic first partials.
void difference_h(ExecState &s, int op, const double *x, int n, PointRule rule, PointResult &r) {
  double y[4];
  for (int k = 0; k < n; ++k) y[k] = x[k];
  for (int k = 0; k < n; ++k) {
    const double step = 1e-5 * (std::fabs(x[k]) + 1);
    PointResult up, dn;
    y[k] = x[k] + step;
    const int a = rule(s, op, y, n, up);
    y[k] = x[k] - step;
    const int b = rule(s, op, y, n, dn);
    y[k] = x[k];
    if (a || b || up.domain || dn.domain) return;
    for (int l = 0; l < n; ++l) r.h[k * n + l] = (up.g[l] - dn.g[l]) / (2 * step);
  }
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < k; ++l) r.h[k * n + l] = r.h[l * n + k] = (r.h[k * n + l] + r.h[l * n + k]) / 2;
  r.has_h = true;
}

}  // namespace

int exec_fixed(ExecState &s, int op, int n, PointRule rule, RangeRule range) {
  if (s.top + 1 < n) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int p = s.top - n + 1;
  if (s.kind == kKindForms && any_form(s, p, n)) {
    s.top = p;
    return classify_nonlinear(s, op, p, n);
  }
  if (s.kind >= 0) {
    double x[4];
    int slots[4];
    for (int k = 0; k < n; ++k) x[k] = st.value[p + k], slots[k] = p + k;
    PointResult r;
    const int rc = rule(s, op, x, n, r);
    if (rc) {
      if (rc == kInstDomainError) {
        fold_counts(s, p, n, op);
        st.value[p] = 1e30, ++st.err[p];
        if (s.kind == kKindSecond) hes_flat(s, slots, n, 1e30);
        s.top = p;
      }
      return rc;
    }
    if (s.kind == kKindSecond && st.dw.level >= 2 && !r.has_h && r.h_by_diff && !r.flat &&
        !r.domain)
      difference_h(s, op, x, n, rule, r);
    const int own = st.err[p];
    fold_counts(s, p, n, op);
    if (r.keep_count) st.err[p] = own;
    st.err[p] += r.domain;
    if (int rc2 = apply_partials(s, slots, n, r)) return rc2;
    st.value[p] = r.f;
    if (s.kind == kKindForms) st.conv[p] = kConvConstant;
  }
  if (s.range >= 0 && range)
    if (int rc = range(s, op, p, n)) return rc;
  s.top = p;
  return 0;
}
