// The push operators that the handler file does not cover: variables (one
// or a vector), strings (one or a vector), vector numbers and the marker
// word EP_USRCOD. A pushed slot is set up in every stack the run uses, so
// the operators above it find a consistent value, count, form and range.
#include "instruct/exec_ops.h"

namespace {

int push_variable(ExecState &s, int j) {
  Instruction &st = *s.st;
  if (j < 0 || j >= st.vars.count) return ZQERR_INSTRUCTION_SYNTAX;
  if (int rc = stack_realloc(s, s.top)) return rc;
  const int p = s.top + 1;
  st.err[p] = 0, st.strk[p] = 0;
  if (s.kind == kKindForms) {
    int t;
    if (int rc = GetSpace(&t, st.pool)) return rc;
    st.pool.coef[t] = 1.0, st.pool.var[t] = j, st.pool.mark[t] = 0;
    st.lf[p] = t, st.qf[p] = -1;
    st.value[p] = 0.0;
    st.conv[p] = 2;  // linear
  } else if (s.kind >= 1) {
    st.value[p] = s.x[j];
    if (is_forward(s)) st.deriv[p] = j == s.dvar ? 1.0 : 0.0;
    if (is_reverse(s)) st.qf[p] = j;
    if (s.kind == kKindSecond)
      if (int rc = hes_push(s, p, j, s.x[j])) return rc;
  }
  if (s.range >= 0) {
    st.lower[p] = s.kind == kKindForms ? 0.0 : s.lb[j];
    st.upper[p] = s.kind == kKindForms ? 0.0 : s.ub[j];
  }
  s.top = p;
  return 0;
}

int push_string(ExecState &s, int index) {
  Instruction &st = *s.st;
  if (index < 0 || index >= st.strs.count || index >= static_cast<int>(st.strs.values.size()))
    return ZQERR_INSTRUCTION_SYNTAX;
  if (int rc = stack_realloc(s, s.top)) return rc;
  const int p = ++s.top;
  const double v = st.strs.values[static_cast<size_t>(index)];
  st.value[p] = v, st.err[p] = 0, st.strk[p] = 1;
  if (s.kind == kKindForms) st.lf[p] = st.qf[p] = -1, st.conv[p] = 1;  // constant
  if (is_forward(s)) st.deriv[p] = 0.0;
  if (is_reverse(s)) st.qf[p] = -2;
  if (s.kind == kKindSecond)
    if (int rc = hes_push(s, p, -1, v)) return rc;
  if (s.range >= 0) st.lower[p] = st.upper[p] = v;
  return 0;
}

}  // namespace

int exec_push_var(ExecState &s, const int *code, int *pc, int end) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  return push_variable(s, code[++*pc]);
}

int exec_push_str(ExecState &s, const int *code, int *pc, int end) {
  if (code[*pc] == EP_PUSH_STR && s.model->string_state != 1) return ZQERR_STRING_NOT_LOADED;
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  return push_string(s, code[++*pc]);
}

int exec_vpush(ExecState &s, const int *code, int *pc, int end) {
  const int op = code[*pc];
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = code[++*pc];
  if (n <= 0 || n > end - *pc - 1) return ZQERR_INSTRUCTION_SYNTAX;
  for (int k = 0; k < n; ++k) {
    int rc;
    if (op == EP_VPUSH_NUM) {
      rc = execute_pushnum(s, 0, code, pc, end, nullptr);
    } else if (op == EP_VPUSH_VAR && code[*pc + 1] == ZQ_NUMOP_ZERO) {
      rc = execute_pushnum(s, 0, code, pc, end, nullptr);
    } else {
      const int w = code[++*pc];
      rc = op == EP_VPUSH_VAR ? push_variable(s, w) : push_string(s, w);
    }
    if (rc) return rc;
  }
  return 0;
}
