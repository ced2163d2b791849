// ZQexecuteInstruct: the one evaluator of instruction lists. It checks the
// call, fixes the kind of work from the mode and the pointers given, runs
// the postfix code of one row or code stretch over the store's stacks with
// one indexed jump per instruction, and turns the slot left on the stack
// into the outputs: value, forward tangent, range, or the row's class in
// form analysis.
#include <algorithm>
#include <array>
#include <new>

#include "instruct/exec_ops.h"

namespace {

using OpFn = int (*)(ExecState &, const int *, int *, int);

int op_syntax(ExecState &, const int *, int *, int) { return ZQERR_INSTRUCTION_SYNTAX; }
int op_pushnum(ExecState &s, const int *c, int *pc, int end) {
  return execute_pushnum(s, 0, c, pc, end, nullptr);
}
int op_pushsvar(ExecState &s, const int *c, int *pc, int end) {
  return execute_pushsvar(s, c, pc, end);
}
int op_plus(ExecState &s, const int *, int *, int) {
  if (s.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  return execute_add(s, --s.top);
}
int op_multiply(ExecState &s, const int *, int *, int) {
  if (s.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  --s.top;
  return execute_multiply(s, s.top, s.top + 1);
}
int op_sum(ExecState &s, const int *c, int *pc, int end) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = c[++*pc];
  if (n < 1 || n > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  return n <= 999 ? execute_sum_0(s, n) : execute_sum_1(s, n);
}
// Operators of the function families; what none of them handles is only
// classified by form analysis.
int op_family(ExecState &s, const int *c, int *pc, int end) {
  const int op = c[*pc];
  int rc = 0;
  if (exec_logic(s, op, c, pc, end, &rc) || exec_elementary(s, op, c, pc, end, &rc) ||
      exec_special(s, op, c, pc, end, &rc) || exec_aggregate(s, op, c, pc, end, &rc) ||
      exec_distribution(s, op, c, pc, end, &rc) || exec_lookup(s, op, c, pc, end, &rc))
    return rc;
  return exec_pending(s, c, pc, end);
}
int op_usrcod(ExecState &, const int *, int *pc, int end) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  ++*pc;
  return 0;
}

// The handlers, and for every operator the index of its handler. The
// operator table holds small indices, not pointers: a table of 1191 function
// pointers would be fixed up by the loader at every load of the library,
// writing its pages in every process whether or not an instruction list is
// ever run.
enum Handler : unsigned char {
  kSyntax, kFamily, kPlus, kMinus, kMultiply, kDivide, kPower, kPercent, kPosate, kNegate,
  kSum, kPushNum, kPushVar, kPushSpar, kPushStr, kVpush, kUsrcod, kHandlers
};
constexpr OpFn kHandlerFns[kHandlers] = {
    op_syntax,     op_family,    op_plus,       exec_minus,  op_multiply, exec_divide,
    exec_power,    exec_percent, exec_posate,   exec_negate, op_sum,      op_pushnum,
    exec_push_var, op_pushsvar,  exec_push_str, exec_vpush,  op_usrcod};

constexpr std::array<unsigned char, 1191> build_table() {
  std::array<unsigned char, 1191> t{};
  for (auto &f : t) f = kSyntax;
  for (int k = 1001; k <= 1190; ++k) t[k] = kFamily;
  t[EP_PLUS] = kPlus, t[EP_MINUS] = kMinus, t[EP_MULTIPLY] = kMultiply;
  t[EP_DIVIDE] = kDivide, t[EP_POWER] = kPower, t[EP_PERCENT] = kPercent;
  t[EP_POSATE] = kPosate, t[EP_NEGATE] = kNegate, t[EP_SUM] = kSum;
  t[EP_PUSH_NUM] = kPushNum, t[EP_PUSH_VAR] = kPushVar, t[EP_PUSH_SPAR] = kPushSpar;
  t[EP_PUSH_STR] = kPushStr, t[EP_VPUSH_STR] = kPushStr;
  t[EP_VPUSH_NUM] = kVpush, t[EP_VPUSH_VAR] = kVpush;
  t[EP_VPUSH_STR] = kVpush, t[EP_USRCOD] = kUsrcod;
  // Never evaluated here: special constraints and the rows the linearizer
  // rewrites, and the unnamed 1099.
  for (int k : {EP_LSQ, 1099, EP_POSD, EP_SETS, EP_CARD, EP_ALLDIFF, EP_QUADPROD}) t[k] = kSyntax;
  return t;
}
constexpr std::array<unsigned char, 1191> kDispatch = build_table();

// Kind and flags from the mode and the pointers given.
void fix_kind(ExecState &s, int mode, const double *value, const double *deriv, const double *lower,
              const double *upper) {
  s.range = (s.lb && s.ub && (lower || upper)) ? 1 : -1;
  s.method = 0;
  if (mode == -3) mode = 3;
  if (mode == 0) {
    s.kind = kKindForms;
  } else if (mode == 4) {
    s.kind = s.x ? kKindSecond : kKindNone;
    s.method = s.dvar;
  } else if (mode > 0) {
    s.kind = s.x && value ? kKindValue : kKindNone;
    if (s.x && deriv) s.kind = kKindDeriv;
  } else if (mode == -2 && s.x) {
    s.kind = deriv ? kKindDeriv : kKindNone;
    s.method = deriv ? 1 : 0;
  } else {
    s.kind = kKindNone;
  }
}

int run_code(ExecState &s, const int *code, int first, int end) {
  for (int pc = first; pc < end; ++pc) {
    s.merge = 0;
    const int op = code[pc];
    if (op == 0) continue;
    if (op < 0 || op > 1190) return ZQERR_INSTRUCTION_SYNTAX;
    if (int rc = kHandlerFns[kDispatch[op]](s, code, &pc, end)) return rc;
  }
  return 0;
}

// Row class from the flags of form analysis (0 linear, 1 nonlinear, 2 quadratic).
int finish_forms(ExecState &s, Equation &eq, int row) {
  int cls = 0;
  if (s.quad && s.quadchk) {
    cls = 2;
  } else if (s.nonlin || s.quad) {
    if (s.quad) FreeQFstk(s.st->qf.data(), s.top, s.st->pool);
    s.nonlin = 1, s.quad = 0;
    cls = 1;
  }
  if (row >= 0) eq.cls[static_cast<size_t>(row)] = cls;
  return cls;
}

// Second-order set-up: the row's variable list (kept while the same row is
// evaluated again), the vector length of the level and the stack of vectors;
// a quadratic row's cached Hessian may stand for the whole run (*done).
int second_order_setup(ExecState &s, int row, int first, int end, bool *done) {
  Instruction &st = *s.st;
  DerivWork &dw = st.dw;
  const int key = row < 0 ? -3 : s.sel == 0 ? -1 - row : row + 1;
  if (key != st.cached_row_key || row < 0) {
    for (int p = 0; p < dw.nrowvars; ++p) {
      const int j = dw.rowvars[static_cast<size_t>(p)];
      if (j >= 0 && j < static_cast<int>(dw.pos.size())) dw.pos[static_cast<size_t>(j)] = -1;
    }
    dw.nrowvars = 0;
    st.cached_row_key = -2;
    int n = 0;
    if (int rc = setup_row_nlvar_vec(s.model, row, s.sel, first, end, s.x, &n)) return rc;
    dw.nrowvars = n;
    st.cached_row_key = key;
  }
  dw.level = s.method;
  if (int rc = setjust_hesvec_space(dw, 10, hes_length(dw.nrowvars, dw.level))) return rc;
  *done = false;
  if (dw.level >= 2 && row >= 0) {
    int found = 0;
    if (int rc = setup_row_qp2hesvec(s.model, row, s.sel, 1, &found)) return rc;
    *done = found != 0;
  }
  return 0;
}

// End of a second-order run: slot 0's vector becomes the row result, and at
// level 1 the row's gradient is assembled into the caller's vector.
int second_order_end(ExecState &s, int row, double *grad) {
  Instruction &st = *s.st;
  DerivWork &dw = st.dw;
  const int L = hes_length(dw.nrowvars, dw.level);
  std::copy(dw.hes[0].begin(), dw.hes[0].begin() + std::max(L, 0), dw.row_hes.begin());
  if (dw.level == 1 && grad)
    return load_rowhes2fundev_dev(s.model, s.sel == 0 ? 0 : 1, row < 0 ? 0 : row, grad);
  return 0;
}

int read_quadchk(ZQmodel *model) {
  int v = 1;
  if (model_get_int_param(model, ZQ_IPARAM_NLP_QUADCHK, &v)) v = 1;
  return v;
}

}  // namespace

int exec_instruct(ZQmodel *model, int mode, int list, int row, int var, int first, int end,
                  const double *x, const double *lb, const double *ub, double *value, double *deriv,
                  double *lower, double *upper, bool keep_forms) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction *st = model->instr;
  if (!model->has_instructions || !st) return ZQERR_INSTRUCT_NOT_LOADED;
  if (list != 0 && list != 1) return ZQERR_ERROR_IN_INPUT;
  Equation &eq = list ? st->con : st->obj;
  // The row is checked against the list it selects.
  if (row < -1 || row >= eq.nrows) return ZQERR_ERROR_IN_INPUT;
  if (row == -1 && (first > end || first < 0 || end > eq.code_len)) return ZQERR_ERROR_IN_INPUT;
  ExecState s{model, st, mode, list, 0, -1, 0, var, 0, x, lb, ub};
  fix_kind(s, mode, value, deriv, lower, upper);
  if (s.kind == kKindNone && s.range < 0) return ZQERR_ILLEGAL_NULL_POINTER;
  if (s.kind == kKindDeriv && (var < 0 || var >= st->vars.count)) return ZQERR_ERROR_IN_INPUT;
  if (s.kind == kKindSecond && (s.method < 0 || s.method > 3)) return ZQERR_ERROR_IN_INPUT;
  s.quadchk = s.kind == kKindForms ? read_quadchk(model) : 0;
  const int b = row >= 0 ? eq.start[static_cast<size_t>(row)] : first;
  const int e = row >= 0 ? eq.end[static_cast<size_t>(row)] : end;
  if (st->err.empty() || st->value.empty()) {
    try {
      st->value.assign(64, 0.0), st->deriv.assign(64, 0.0);
      st->lower.assign(64, 0.0), st->upper.assign(64, 0.0);
      st->err.assign(64, 0), st->strk.assign(64, 0), st->lf.assign(64, -1), st->qf.assign(64, -1);
      st->conv.assign(64, 0);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  bool quad_done = false;
  if (s.kind == kKindSecond)
    if (int rc = second_order_setup(s, row, first, end, &quad_done)) return rc;
  if (quad_done) return second_order_end(s, row, deriv);
  st->err[0] = 0, st->strk[0] = 0;
  int status = run_code(s, eq.code.data(), b, e);
  if (s.kind == kKindSecond && (status || s.top != 0)) hes_release_chains(*st, s.top);
  const bool range_only = s.range >= 0 && !value;
  // A string among the operands of a failing operator outweighs its failure.
  if (status == kInstDomainError && !range_only && s.top >= 0 && st->strk[s.top] != 0)
    return ZQERR_BAD_STRING_OPERATION;
  if (status) return status == kInstDomainError ? ZQERR_NUMERIC_INSTABILITY : status;
  if (s.top != 0) return ZQERR_INSTRUCTION_SYNTAX;
  const int p = s.top;
  if (!range_only && s.kind >= 0) {
    if (st->err[p] > 0) status = kInstDomainError;
    if (st->strk[p] != 0) status = ZQERR_BAD_STRING_OPERATION;
  }
  if (s.kind == kKindForms && status == 0) finish_forms(s, eq, row);
  if (s.kind == kKindSecond) {
    const int rc = second_order_end(s, row, deriv);
    hes_release_chains(*st, 0);
    if (rc) return rc;
  }
  if (deriv && is_reverse(s)) {
    const double saved = st->value[p];
    const int rc = calc_bkward_dev(*st, s.tape_top, deriv);
    st->value[p] = saved;
    if (rc) return rc == kInstDomainError ? ZQERR_NUMERIC_INSTABILITY : rc;
  }
  if (deriv && is_forward(s)) *deriv = st->deriv[p];
  if (value && s.kind >= 0) *value = st->value[p];
  if (lower && s.range >= 0) *lower = st->lower[p];
  if (upper && s.range >= 0) *upper = st->upper[p];
  if (s.kind == kKindForms && !keep_forms && p == 0) {
    FreeLF(st->lf[0], st->pool), FreeQF(&st->qf[0], st->pool);
    st->lf[0] = -1;
  }
  return status == kInstDomainError ? ZQERR_NUMERIC_INSTABILITY : status;
}

extern "C" ZQ_API int ZQexecuteInstruct(ZQmodel *model, int mode, int list, int row, int var,
                                        int first, int end, const double *x, const double *lb,
                                        const double *ub, double *value, double *deriv,
                                        double *lower, double *upper) {
  try {
    return exec_instruct(model, mode, list, row, var, first, end, x, lb, ub, value, deriv, lower,
                         upper, false);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
