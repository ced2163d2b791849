// ZQconvexrelaxEquation: relaxes one row by walking its postfix code with an
// operand stack. Pushes record where each operand starts and whether it
// depends on a variable; at a nonlinear operator over variable-dependent
// operands the walk calls the operator's member (relax/ops/), or the frame
// alone while the operator has none, which replaces the operator's code by a
// push of its result; operators it leaves alone merge their operands. The
// rule of every opcode is one entry of the table below.
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

enum class Rule {
  error,      // opcode the relaxation cannot read: 2067
  push,       // one operand (with its operand words)
  vpush,      // a count n, then n operands
  plminus,    // sums: looked up at level -1 only
  multiply,   // both operands variable-dependent
  divide,     // the denominator variable-dependent
  one,        // one operand, relaxed when it depends on a variable
  two,        // two operands, relaxed when either does
  counted,    // n operands (n fixed or in the next word), relaxed when any does
  three,      // three operands, relaxed at any level >= 1
  logsum,     // n (or 2n) operands in the next word, relaxed at any level >= 1
  always,     // three operands, the member is called at every level
  pass,       // leaves the stack as it is
  usrcod,     // passed over with its operand word
  cond,       // IF
  merge,      // k operands merged
  merge_n,    // n operands, n the next word
  sumif,      // 2n + 1 operands, n the next word
  vlookup,    // 2n + 1 operands, n the first of two operand words
  sumprod,    // the product of its two operand words
  quadprod,   // n (n + 1) operands, n the next word
};

struct OpRule {
  Rule rule;
  int k;  // operands of fixed-arity rules
};

bool in(int op, int lo, int hi) { return op >= lo && op <= hi; }

OpRule rule_of(int op) {
  switch (op) {
    case EP_PLUS: case EP_MINUS: return {Rule::plminus, 2};
    case EP_MULTIPLY: return {Rule::multiply, 2};
    case EP_DIVIDE: return {Rule::divide, 2};
    case EP_AND: case EP_OR: return {Rule::counted, 2};
    case EP_VAND: case EP_VOR: case EP_MIN: case EP_MAX: case EP_STDEV: return {Rule::counted, 0};
    case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_RAND: case EP_RADIANS:
    case EP_DEGREES: return {Rule::pass, 0};
    case EP_IF: return {Rule::cond, 3};
    case EP_EXPMODIV: return {Rule::one, 1};
    case EP_XPOWDIVAB: case EP_LOGABEXPX: return {Rule::three, 3};
    case EP_LOGSUMEXP: case EP_LOGSUMAEXP: return {Rule::logsum, 0};
    case EP_NORMPDF: case EP_NORMCDF: return {Rule::always, 3};
    case EP_PPL: case EP_PTD: case EP_PCX: case EP_EXPOINV: case EP_PSS: return {Rule::merge, 2};
    case EP_PBNO: case EP_PFS: case EP_PFD: case EP_NORMINV: case EP_UNIFINV: case EP_PBN:
      return {Rule::merge, 3};
    case EP_PHG: case EP_TRIAINV: return {Rule::merge, 4};
    case EP_USER: case EP_SUM: case EP_AVG: case EP_NPV: case EP_MULTINV: case EP_VMULT:
      return {Rule::merge_n, 0};
    case EP_SUMIF: return {Rule::sumif, 0};
    case EP_VLOOKUP: return {Rule::vlookup, 0};
    case EP_SUMPROD: return {Rule::sumprod, 0};
    case EP_QUADPROD: return {Rule::quadprod, 0};
    case EP_PI: case EP_FALSE: case EP_TRUE: case EP_PUSH_NUM: case EP_PUSH_VAR: case EP_PUSH_STR:
    case EP_PUSH_SPAR: return {Rule::push, 0};
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: return {Rule::vpush, 0};
    case EP_USRCOD: return {Rule::usrcod, 0};
    default: break;
  }
  // One-operand operators relaxed when their operand depends on a variable.
  if (op == EP_NOT || in(op, EP_ABS, EP_LN) || in(op, EP_SIN, EP_TAN) || in(op, EP_ATAN, EP_EXP) ||
      op == EP_PSN || op == EP_PSL || op == EP_LGM || op == EP_SIGN || op == EP_FLOOR ||
      op == EP_NORMDENS || op == EP_SQR || in(op, EP_SINH, EP_ATANH) || op == EP_LOGX ||
      op == EP_LNX || op == EP_NORMSINV || op == EP_INT || op == 1096 || op == 1097 ||
      op == EP_ERF || op == EP_LOGIT)
    return {Rule::one, 1};
  if (op == EP_POWER || in(op, EP_EQUAL, EP_GTHAN) || op == EP_ATAN2 || op == EP_ATAN2R ||
      op == EP_LOGB || op == EP_TRUNC || in(op, EP_ROUND, EP_ROUNDDOWN) ||
      op == EP_POWERUTILITY || op == EP_MOD || op == EP_WRAP || in(op, EP_FPA, EP_PPS) ||
      op == EP_XEXPNAX || op == EP_LMTD || op == EP_RLMTD)
    return {Rule::two, 2};
  return {Rule::error, 0};
}

// The walk's state over one row.
struct Walk {
  ZQmodel *model;
  int list, row, level;
  RelaxStack &stack;
  int top;
  Equation &eq;
};

int push(Walk &w, int at, int mark) {
  if (int rc = relax_stack_reserve(w.stack, w.top)) return rc;
  ++w.top;
  w.stack.pos[static_cast<size_t>(w.top)] = at;
  w.stack.mark[static_cast<size_t>(w.top)] = mark;
  return 0;
}

int merge(Walk &w, int k) {
  if (k < 1) return 0;
  if (w.top - k + 1 < 0) return ZQERR_INSTRUCTION_SYNTAX;
  int sum = 0;
  for (int i = w.top - k + 1; i <= w.top; ++i) sum += w.stack.mark[static_cast<size_t>(i)];
  w.top -= k - 1;
  w.stack.mark[static_cast<size_t>(w.top)] = sum;
  return 0;
}

bool any_mark(const Walk &w, int k) {
  for (int i = w.top - k + 1; i <= w.top; ++i)
    if (w.stack.mark[static_cast<size_t>(i)] != 0) return true;
  return false;
}

// Calls the operator's member, or the frame alone; records the opcode. A
// member takes all k operands of its occurrence, however many the count
// word of a counted operator gives.
int relax_op(Walk &w, int op, int op_at, int p, int k, bool record) {
  if (w.top - k + 1 < 0) return ZQERR_INSTRUCTION_SYNTAX;
  const relax_member *m = relax_member_of(op);
  int rc = 0;
  if (m && m->relax)
    rc = m->relax(w.model, w.list, w.row, p, w.stack, &w.top, w.level);
  else if (op == EP_POWER && relax_hooks_table().power)
    rc = relax_hooks_table().power(w.model, w.list, w.row, p, w.stack, &w.top, w.level);
  else
    rc = relax_frame_only(w.model, w.list, w.row, op_at, p, k, w.stack, &w.top, w.level);
  if (rc) return rc;
  if (record && w.level >= 2) ZQaddCONVFFncList(w.model, op);
  return 0;
}

// EP_IF whose condition holds no variable: the branch it selects decides.
int constant_condition(Walk &w) {
  if (w.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
  const int c0 = w.stack.pos[static_cast<size_t>(w.top - 2)];
  const int c1 = w.stack.pos[static_cast<size_t>(w.top - 1)];
  VariableTable &v = w.model->instr->vars;
  double value = 0;
  if (int rc = exec_instruct(w.model, 1, w.list, -1, 0, c0, c1, v.start.data(), v.lb.data(),
                             v.ub.data(), &value, nullptr, nullptr, nullptr, false))
    return rc;
  w.top -= 2;
  const bool holds = value != 0 || value != value;
  w.stack.mark[static_cast<size_t>(w.top)] =
      w.stack.mark[static_cast<size_t>(w.top) + (holds ? 1 : 2)];
  return 0;
}

int word(const Walk &w, int q) { return q < w.eq.code_len ? w.eq.code[static_cast<size_t>(q)] : 0; }

// One opcode at *q; moves *q to its last word.
int step(Walk &w, int *q) {
  const int op = word(w, *q), at = *q;
  const OpRule r = rule_of(op);
  switch (r.rule) {
    case Rule::error: return ZQERR_INSTRUCTION_SYNTAX;
    case Rule::push: {
      const int rc = push(w, at, op == EP_PUSH_VAR ? 1 : 0);
      *q += argument_count(w.eq.code.data(), at) - 1;
      return rc;
    }
    case Rule::vpush: {
      const int n = word(w, at + 1);
      *q = at + 1 + std::max(n, 0);
      for (int i = 0; i < n; ++i)
        if (int rc = push(w, at + 2 + i, op == EP_VPUSH_VAR ? 1 : 0)) return rc;
      return 0;
    }
    case Rule::usrcod: ++*q; return 0;
    case Rule::pass: return w.top < 0 ? ZQERR_INSTRUCTION_SYNTAX : 0;
    case Rule::plminus:
      if (w.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level == kLevelSums && any_mark(w, 1) && w.stack.mark[static_cast<size_t>(w.top) - 1])
        return relax_op(w, op, at, at, 2, false);
      return merge(w, 2);
    case Rule::multiply:
      if (w.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && w.stack.mark[static_cast<size_t>(w.top)] &&
          w.stack.mark[static_cast<size_t>(w.top) - 1])
        return relax_op(w, op, at, at, 2, true);
      return merge(w, 2);
    case Rule::divide:
      if (w.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && w.stack.mark[static_cast<size_t>(w.top)])
        return relax_op(w, op, at, at, 2, true);
      return merge(w, 2);
    case Rule::one:
      if (w.top < 0) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && any_mark(w, 1)) return relax_op(w, op, at, at, 1, true);
      return 0;
    case Rule::two:
      if (w.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && any_mark(w, 2)) return relax_op(w, op, at, at, 2, true);
      return merge(w, 2);
    case Rule::counted: {
      int n = r.k;
      if (n == 0) n = word(w, ++*q);
      if (n < 1 || w.top - n + 1 < 0) return n < 1 ? 0 : ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && any_mark(w, n)) return relax_op(w, op, at, *q, n, true);
      return merge(w, n);
    }
    case Rule::three:
      if (w.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1) return relax_op(w, op, at, at, 3, true);
      return merge(w, 3);
    case Rule::logsum: {
      const int n = word(w, ++*q), k = op == EP_LOGSUMAEXP ? 2 * n : n;
      if (k < 1 || w.top - k + 1 < 0) return k < 1 ? 0 : ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1) return relax_op(w, op, at, *q, k, true);
      return merge(w, k);
    }
    case Rule::always:
      if (w.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1) return relax_op(w, op, at, at, 3, false);
      return merge(w, 3);
    case Rule::cond:
      if (w.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level >= 1 && w.stack.mark[static_cast<size_t>(w.top) - 2])
        return relax_op(w, op, at, at, 3, true);
      return constant_condition(w);
    case Rule::merge: return merge(w, r.k);
    case Rule::merge_n: return merge(w, word(w, ++*q));
    case Rule::sumif: return merge(w, 2 * word(w, ++*q) + 1);
    case Rule::vlookup: {
      const int n = word(w, at + 1);
      *q = at + 2;
      return merge(w, 2 * n + 1);
    }
    case Rule::sumprod: {
      const int k = word(w, at + 1) * word(w, at + 2);
      *q = at + 2;
      return merge(w, k);
    }
    case Rule::quadprod: {
      const int n = word(w, ++*q);
      return merge(w, n * (n + 1));
    }
  }
  return 0;
}

}  // namespace

int ZQconvexrelaxEquation(ZQmodel *model, int list, int row, int start, int end, RelaxStack &stack,
                          int top, int level) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  if (row >= eq.nrows) return ZQERR_INDEX_OUT_OF_RANGE;
  if (row >= 0) start = eq.start[static_cast<size_t>(row)], end = eq.end[static_cast<size_t>(row)];
  if (level == kLevelNone) return 0;
  // A linear model keeps no code in its store: nothing to relax.
  if (static_cast<int>(eq.code.size()) < eq.code_len) return 0;
  if (int rc = relax_rows_ready(st.con)) return rc;
  if (int rc = relax_rows_ready(st.obj)) return rc;
  const int rows0 = st.con.nrows, top0 = top;
  Walk w{model, list, row, level, stack, top, eq};
  bool has_code = false;
  for (int q = start; q < end; ++q) {
    const int op = eq.code[static_cast<size_t>(q)];
    if (op == 0) continue;
    has_code = true;
    if (op < 1001 || op > 1190) return ZQERR_INSTRUCTION_SYNTAX;
    if (int rc = step(w, &q)) return rc;
  }
  if (has_code && w.top != top0 + 1) return ZQERR_INSTRUCTION_SYNTAX;
  if (row >= 0 && list == 1) {
    const int f = st.con.flags[static_cast<size_t>(row)];
    for (int r = rows0; r < st.con.nrows; ++r) st.con.flags[static_cast<size_t>(r)] += f;
  } else if (row >= 0) {
    const int f = st.obj.flags[static_cast<size_t>(row)];
    for (int r = rows0; r < st.con.nrows; ++r) st.con.flags[static_cast<size_t>(r)] += f;
  }
  return 0;
}

const relax_member *relax_member_of(int opcode) {
  static const std::vector<const relax_member *> table = [] {
    std::vector<const relax_member *> t(1191, nullptr);
    for (auto family : {relax_ops_convex1, relax_ops_abs, relax_ops_logb_plminus,
                        relax_ops_xpowdivab, relax_ops_if, relax_ops_compare, relax_ops_step,
                        relax_ops_and_or, relax_ops_minmax, relax_ops_atan2, relax_ops_rounding,
                        relax_ops_trig, relax_ops_inverse_trig, relax_ops_stdev,
                        relax_ops_power_utility, relax_ops_product, relax_ops_quotient,
                        relax_ops_mod_wrap, relax_ops_fixed_curvature,
                        relax_ops_inflection, relax_ops_logsumexp, relax_ops_normal,
                        relax_ops_two_arg, relax_ops_erlang, relax_ops_poisson_pv}) {
      int n = 0;
      const relax_member *rows = family(&n);
      for (int k = 0; k < n; ++k) t[static_cast<size_t>(rows[k].opcode)] = &rows[k];
    }
    return t;
  }();
  return opcode >= 0 && opcode <= 1190 ? table[static_cast<size_t>(opcode)] : nullptr;
}
