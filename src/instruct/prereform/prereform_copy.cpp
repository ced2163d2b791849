// The rewriting copier of row loading. It walks a row's source code with an
// operand stack whose entries know where their rewritten code begins in the
// target list, copies what needs no change, and replaces recognised
// patterns by equivalent code the interpreter, the linearization and the
// relaxation handle better: zero sums vanish, negated comparisons flip,
// constant divisors become factors, equal factors become squares, x log x
// becomes one operator, fixed variables and strings become numbers. The
// vector, rounding, arctangent, distribution and list families are in their
// own files; this file holds the stack helpers and the walk.
#include <algorithm>
#include <cmath>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"
#include "model/model_access.h"

namespace {

// Two equal factors are only compared from this many words on: short
// products cost one comparison.
constexpr int kMinSquareWords = 5;
// Bounds this close (as a gap) fix a variable whatever the settings.
constexpr double kFixedGap = 2.220446049250313e-15;
// The strictness constant under the consistent-rounding setting (2^-51).
constexpr double kConsistentEps = 4.440892098500626e-16;

// With the model's instruction-list flag set for the call, the value of a
// code range of the target list at the start point.
int evaluate_range(PrereformCopy &c, int b, int e, double *value) {
  const int saved = c.model->has_instructions;
  c.model->has_instructions = 1;
  const int rc = exec_instruct(c.model, 1, c.list, -1, 0, b, e, c.st.vars.start.data(), nullptr,
                               nullptr, value, nullptr, nullptr, nullptr, false);
  c.model->has_instructions = saved;
  return rc;
}

int copy_words(PrereformCopy &c, int n) {
  for (int k = 0; k < n; ++k)
    if (int rc = c.word(c.code[c.pos + k])) return rc;
  c.pos += n - 1;
  return 0;
}

// A push, folded to a number where the settings allow.
int push_operand(PrereformCopy &c, int op) {
  if (op == EP_PI || op == EP_FALSE || op == EP_TRUE) {
    if (int rc = c.push_entry(c.pos, 0)) return rc;
    return c.word(op);
  }
  if (c.pos + 1 >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
  const int w = c.code[c.pos + 1];
  if (int rc = c.push_entry(c.pos, op == EP_PUSH_VAR ? 1 : 0)) return rc;
  ++c.pos;
  const bool folds = c.relax == 1 || c.relax < 0;
  if (op == EP_PUSH_STR && folds && w >= 0 && w < static_cast<int>(c.st.strs.values.size()))
    return PushNumber(c.eq, c.st.nums, c.st.strs.values[static_cast<size_t>(w)]);
  if (op == EP_PUSH_VAR && folds && w >= 0 && w < c.st.vars.count) {
    const double lo = c.st.vars.lb[static_cast<size_t>(w)], up = c.st.vars.ub[static_cast<size_t>(w)];
    const double g = prereform_gap(up, lo, c.flttol);
    if (g <= kFixedGap || (c.subout && g < c.flttol))
      return PushNumber(c.eq, c.st.nums, (lo + up) * 0.5);
  }
  if (int rc = c.word(op)) return rc;
  return c.word(w);
}

// x + 0, 0 + x, x - 0 and 0 - x.
int plus_minus(PrereformCopy &c, int op) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int a = c.top - 1, b = c.top;
  if (c.is_literal_zero(b)) {
    c.eq.code_len = c.out_begin(b);
    --c.top;
    return 0;
  }
  if (c.is_literal_zero(a)) {
    const int from = c.out_begin(b), to = c.out_begin(a), n = c.eq.code_len - from;
    std::copy(c.eq.code.begin() + from, c.eq.code.begin() + from + n, c.eq.code.begin() + to);
    c.eq.code_len = to + n;
    c.stk.kind[static_cast<size_t>(a)] = c.kind(b);
    --c.top;
    if (op == EP_PLUS) return 0;
    if (int rc = c.number(-1)) return rc;
    return c.word(EP_MULTIPLY);
  }
  c.merge(2);
  return c.word(op);
}

// (A)(A) as A squared and (A)(rA) as r A squared, for long operands.
int multiply(PrereformCopy &c) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int a = c.top - 1, b = c.top;
  const int ab = c.out_begin(a), ae = c.out_end(a), bb = c.out_begin(b), be = c.out_end(b);
  if (c.relax > 0 && ae - ab >= kMinSquareWords && be - bb >= kMinSquareWords) {
    const int *w = c.eq.code.data();
    double r = 0;
    if (prereform_same_code(c.st, w, ab, ae, w, bb, be)) {
      r = 1;
    } else if (!compare_lnkod(c.model, w, w, ab, ae, bb, be, &r)) {
      c.merge(2);
      return c.word(EP_MULTIPLY);
    }
    c.eq.code_len = bb;
    c.merge(2);
    if (r == 0) {
      c.eq.code_len = ab;
      return c.number(0);
    }
    if (int rc = c.word(EP_SQR)) return rc;
    if (r == 1) return 0;
    if (r == -1) return c.word(EP_NEGATE);
    if (int rc = c.number(r)) return rc;
    return c.word(EP_MULTIPLY);
  }
  c.merge(2);
  return c.word(EP_MULTIPLY);
}

// A / d with a constant d as A * (1/d); a divisor of 0 or one whose
// reciprocal is not finite keeps the division.
int divide(PrereformCopy &c) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int a = c.top - 1, b = c.top;
  if (c.relax > 0 && c.kind(a) != 0 && c.kind(b) == 0) {
    double d = 0;
    if (int rc = evaluate_range(c, c.out_begin(b), c.out_end(b), &d)) return rc;
    const double inv = 1.0 / d;
    if (d != 0 && std::isfinite(d) && std::isfinite(inv)) {
      c.eq.code_len = c.out_begin(b);
      --c.top;
      if (int rc = c.number(inv)) return rc;
      return c.word(EP_MULTIPLY);
    }
  }
  c.merge(2);
  return c.word(EP_DIVIDE);
}

int opposite_comparison(int op) {
  switch (op) {
    case EP_LTHAN: return EP_GTOREQ;
    case EP_GTHAN: return EP_LTOREQ;
    case EP_LTOREQ: return EP_GTHAN;
    case EP_GTOREQ: return EP_LTHAN;
    case EP_NOT_EQUAL: return EP_EQUAL;
    default: return EP_NOT_EQUAL;
  }
}

bool next_is(const PrereformCopy &c, int op) { return c.pos + 1 < c.end && c.code[c.pos + 1] == op; }

// x x LOG * and x LOG x * as one x-log operator.
int logarithm(PrereformCopy &c, int op) {
  const int to = op == EP_LOG ? EP_LOGX : EP_LNX;
  const int d = c.end - c.pos, n = c.eq.code_len;
  const int *w = c.eq.code.data();
  if (c.relax > 0 && d >= 2 && c.top >= 1 && n >= 4 && w[n - 4] == EP_PUSH_VAR &&
      w[n - 2] == EP_PUSH_VAR && w[n - 3] == w[n - 1] && c.out_begin(c.top) == n - 2 &&
      c.out_begin(c.top - 1) == n - 4 && c.code[c.pos + 1] == EP_MULTIPLY) {
    --c.top;
    c.eq.code_len = n - 2;
    ++c.pos;
    return c.word(to);
  }
  if (c.relax > 0 && d >= 4 && c.top >= 0 && n >= 2 && w[n - 2] == EP_PUSH_VAR &&
      c.out_begin(c.top) == n - 2 && c.code[c.pos + 1] == EP_PUSH_VAR &&
      c.code[c.pos + 2] == w[n - 1] && c.code[c.pos + 3] == EP_MULTIPLY) {
    c.pos += 3;
    return c.word(to);
  }
  c.merge(1);
  return c.word(op);
}

// Two-operand operators written with elementary ones under the relaxation.
int signpower_logb(PrereformCopy &c, int op) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  if (c.relax <= 0) {
    if (op == EP_SIGNPOWER) --c.top;  // the result keeps A's kind
    else c.merge(2);
    return c.word(op);
  }
  std::vector<int> at;
  if (int rc = c.take_operands(c.top - 1, at)) return rc;
  c.merge(2);
  int rc = 0;
  if (op == EP_LOGB) {
    if (!rc) rc = c.piece(at, 0);
    if (!rc) rc = c.word(EP_LOG);
    if (!rc) rc = c.piece(at, 1);
    if (!rc) rc = c.word(EP_LOG);
    if (!rc) rc = c.word(EP_DIVIDE);
    return rc;
  }
  for (int k : {0, 0}) rc = rc ? rc : c.piece(at, k);
  if (!rc) rc = c.word(EP_ABS);
  if (!rc) rc = c.piece(at, 1);
  if (!rc) rc = c.number(1);
  for (int w : {EP_MINUS, EP_POWER, EP_MULTIPLY}) rc = rc ? rc : c.word(w);
  return rc;
}

int counted(PrereformCopy &c, int op) {
  if (c.pos + 1 >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = c.code[c.pos + 1];
  const int operands = op == EP_LOGSUMAEXP ? 2 * n : n;
  if (n < 1 || operands > c.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  c.merge(operands);
  return copy_words(c, 2);
}

int function(PrereformCopy &c, int op) {
  const int n = prereform_arity(op);
  if (n > c.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  c.merge(n);
  return c.word(op);
}

// Everything that is neither a push, a function of a group nor a family.
int special(PrereformCopy &c, int op) {
  switch (op) {
    case EP_PLUS:
    case EP_MINUS:
      return plus_minus(c, op);
    case EP_MULTIPLY:
      return multiply(c);
    case EP_DIVIDE:
      return divide(c);
    case EP_POWER:
      if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      c.merge(2);
      return c.word(op);
    case EP_NEGATE:
      if (c.relax > 0 && c.alg != 0) {
        if (int rc = c.number(-1)) return rc;
        return c.word(EP_MULTIPLY);
      }
      return c.word(op);
    case EP_POSATE:
      return c.word(op);
    case EP_USRCOD:
      if (c.pos + 1 >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
      return copy_words(c, 2);
    case EP_NOT:
      if (c.relax > 0 && next_is(c, EP_NOT)) return ++c.pos, 0;
      c.merge(1);
      return c.word(op);
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN:
      if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
      c.merge(2);
      if (c.relax > 0 && next_is(c, EP_NOT)) return ++c.pos, c.word(opposite_comparison(op));
      return c.word(op);
    case EP_LOG:
    case EP_LN:
      return logarithm(c, op);
    case EP_SIGNPOWER:
    case EP_LOGB:
      return signpower_logb(c, op);
    case EP_ATAN2:
    case EP_ATAN2R:
      return prereform_arctangent(c, op);
    case EP_TRUNC: case EP_ROUND: case EP_ROUNDUP: case EP_ROUNDDOWN:
      return prereform_rounding(c, op);
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: case EP_VMULT: case EP_SUMPROD:
    case EP_SUMIF: case EP_VLOOKUP: case EP_QUADPROD:
      return prereform_vector_op(c, op);
    case EP_LSQ: case EP_POSD: case EP_SETS: case EP_CARD: case EP_ALLDIFF:
      return prereform_list_op(c, op);
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

int read_settings(PrereformCopy &c) {
  if (int rc = model_get_int_param(c.model, ZQ_IPARAM_NLP_CONVEXRELAX, &c.relax)) return rc;
  if (int rc = model_get_int_param(c.model, ZQ_IPARAM_NLP_CR_ALG_REFORM, &c.alg)) return rc;
  int consistent = 0;
  model_get_int_param(c.model, ZQ_IPARAM_NLP_LINEARZ_WB_CONSISTENT, &consistent);
  if (const GOPPam *g = c.model->GOPPam_) c.subout = g->gop_subout_mode, c.flttol = g->gop_flttol;
  c.eps = consistent ? kConsistentEps : c.st.reserved[1];
  return 0;
}

}  // namespace

double PrereformCopy::num(int operand) const { return nums_numval(st.nums, st.reserved, operand); }

bool PrereformCopy::is_literal_zero(int k) const {
  const int b = out_begin(k);
  return out_end(k) - b == 2 && eq.code[static_cast<size_t>(b)] == EP_PUSH_NUM &&
         num(eq.code[static_cast<size_t>(b) + 1]) == 0.0;
}

int PrereformCopy::push_entry(int src, int kind) {
  if (int rc = prereform_stack_room(stk, top)) return rc;
  ++top;
  const size_t t = static_cast<size_t>(top);
  stk.src[t] = src, stk.kind[t] = kind, stk.out[t] = eq.code_len;
  return 0;
}

void PrereformCopy::merge(int n) {
  if (n < 1) return;
  const int first = std::max(0, top - n + 1);
  int k = 0;
  for (int i = first; i <= top; ++i) k = std::max(k, stk.kind[static_cast<size_t>(i)]);
  top = first;
  stk.kind[static_cast<size_t>(top)] = k;
}

int PrereformCopy::word(int w) { return PushInstKode(eq, w); }

int PrereformCopy::number(double v) {
  int index = 0;
  if (int rc = AddNumber(st.nums, &index, v)) return rc;
  if (int rc = word(EP_PUSH_NUM)) return rc;
  return word(index);
}

int PrereformCopy::take_operands(int first, std::vector<int> &at) {
  const int base = out_begin(first), n = eq.code_len - base;
  if (int rc = prereform_buffer_room(buf, n)) return rc;
  try {
    at.clear();
    for (int k = first; k <= top; ++k) at.push_back(out_begin(k) - base);
    at.push_back(n);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  std::copy(eq.code.begin() + base, eq.code.begin() + eq.code_len, buf.words.begin());
  eq.code_len = base;
  return 0;
}

int PrereformCopy::piece(const std::vector<int> &at, int k) {
  return PushInstExpr(buf.words.data(), eq, at[static_cast<size_t>(k)],
                      at[static_cast<size_t>(k) + 1]);
}

int ExecPrereform(ZQmodel *model, int row, int list, const int *code, int start, int end,
                  PrereformStack &stack, PrereformBuffer &buffer) {
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  PrereformCopy c{model, st, eq, list, row, code, start, end, stack, buffer};
  if (int rc = read_settings(c)) return rc;
  const size_t r = static_cast<size_t>(row);
  eq.start[r] = eq.code_len;
  for (c.pos = start; c.pos < end; ++c.pos) {
    const int op = code[c.pos];
    int rc = 0;
    switch (prereform_group(op)) {
      case PrereformGroup::kErased: continue;
      case PrereformGroup::kPush: rc = push_operand(c, op); break;
      case PrereformGroup::kFunction: rc = function(c, op); break;
      case PrereformGroup::kCounted: rc = counted(c, op); break;
      case PrereformGroup::kDistribution: rc = prereform_distribution(c, op); break;
      case PrereformGroup::kSpecial: rc = special(c, op); break;
      case PrereformGroup::kRefused:
        eq.end[r] = eq.code_len;
        return ZQERR_INSTRUCTION_SYNTAX;
    }
    if (rc) return rc;
  }
  eq.end[r] = eq.code_len;
  return 0;
}
