// The quick scan of row loading: one pass over a row's code with a small
// operand stack that only tracks where each operand's code begins and
// whether it depends on variables, stopping at the first word that asks for
// the rewriting copier (vector and list operators, distributions, rounding,
// arctangents, double negations, and under the relaxation settings zero
// sums, squares written as products, divisions by constants, negations,
// x-log patterns, fixed variables and strings). Rows that need nothing go
// into their list word by word.
#include <algorithm>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"
#include "model/model_access.h"

namespace {

struct Scan {
  ZQmodel *model;
  const Instruction &st;
  const int *code;
  int start, end;
  PrereformStack &stk;
  int relax, alg, subout;
  double flttol;
  int top = -1;

  int push(int src, int kind) {
    if (int rc = prereform_stack_room(stk, top)) return rc;
    ++top;
    stk.src[static_cast<size_t>(top)] = src, stk.kind[static_cast<size_t>(top)] = kind;
    return 0;
  }
  // A function of n operands: one entry of the largest kind, above 0 made 2.
  void function(int n) {
    if (n < 1) return;
    const int first = std::max(0, top - n + 1);
    int k = 0;
    for (int i = first; i <= top; ++i) k = std::max(k, stk.kind[static_cast<size_t>(i)]);
    top = first;
    stk.kind[static_cast<size_t>(top)] = k > 0 ? 2 : 0;
  }
  void max_merge() {
    if (top < 1) return;
    stk.kind[static_cast<size_t>(top - 1)] =
        std::max(stk.kind[static_cast<size_t>(top - 1)], stk.kind[static_cast<size_t>(top)]);
    --top;
  }
  void pop_keep_first() {
    if (top >= 1) --top;
  }
  bool algebraic() const { return relax > 0 && alg != 0; }
  bool folds() const { return relax == 1 || relax < 0; }
  // An operand whose code is exactly EP_PUSH_NUM of 0, over [b, e).
  bool literal_zero(int b, int e) const {
    return e - b == 2 && code[b] == EP_PUSH_NUM &&
           nums_numval(st.nums, st.reserved, code[b + 1]) == 0.0;
  }
  bool next_is(int p, int op) const { return p + 1 < end && code[p + 1] == op; }
  bool xlog_pattern(int i) const;
  int step(int *p, bool *flag);
};

bool Scan::xlog_pattern(int i) const {
  const int d = end - i;
  if (d < 2) return false;
  if (i - 4 >= start && code[i - 4] == EP_PUSH_VAR && code[i - 2] == EP_PUSH_VAR &&
      code[i - 3] == code[i - 1] && code[i + 1] == EP_MULTIPLY)
    return true;
  return d >= 4 && i - 2 >= start && code[i - 2] == EP_PUSH_VAR && code[i + 1] == EP_PUSH_VAR &&
         code[i + 2] == code[i - 1] && code[i + 3] == EP_MULTIPLY;
}

// Opcodes whose rows always go through the copier.
bool always_rewritten(int op) {
  switch (op) {
    case EP_ATAN2: case EP_ATAN2R: case EP_LOGB: case EP_TRUNC: case EP_ROUND:
    case EP_ROUNDUP: case EP_ROUNDDOWN: case EP_SUMPROD: case EP_SUMIF: case EP_VLOOKUP:
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: case EP_VMULT: case EP_QUADPROD:
    case EP_LSQ: case EP_POSD: case EP_SETS: case EP_CARD: case EP_ALLDIFF:
      return true;
    default:
      return prereform_group(op) == PrereformGroup::kDistribution;
  }
}

// One instruction at *p; *p ends on its last word. Returns an error or 0;
// *flag set asks for the copier; *p = end stops the walk.
int Scan::step(int *p, bool *flag) {
  const int i = *p, op = code[i];
  if (always_rewritten(op)) return *flag = true, 0;
  switch (prereform_group(op)) {
    case PrereformGroup::kErased:
      return 0;
    case PrereformGroup::kRefused:
      *p = end;
      return 0;
    case PrereformGroup::kPush: {
      const bool operand = op != EP_PI && op != EP_FALSE && op != EP_TRUE;
      if (int rc = push(i, op == EP_PUSH_VAR ? 1 : 0)) return rc;
      if (!operand) return 0;
      if (i + 1 >= end) return *p = end, 0;
      const int w = code[++*p];
      if (op == EP_PUSH_STR && folds()) *flag = true;
      if (op == EP_PUSH_VAR && subout && folds() && w >= 0 && w < st.vars.count &&
          prereform_gap(st.vars.ub[static_cast<size_t>(w)], st.vars.lb[static_cast<size_t>(w)],
                        flttol) < flttol)
        *flag = true;
      return 0;
    }
    case PrereformGroup::kFunction:
      function(prereform_arity(op));
      return 0;
    case PrereformGroup::kCounted: {
      if (i + 1 >= end) return *p = end, 0;
      const int n = code[++*p];
      function(op == EP_LOGSUMAEXP ? 2 * n : n);
      return 0;
    }
    default:
      break;
  }
  switch (op) {
    case EP_PLUS:
    case EP_MINUS:
      if (algebraic() && top >= 1) {
        const int a = stk.src[static_cast<size_t>(top - 1)], b = stk.src[static_cast<size_t>(top)];
        if (literal_zero(a, b) || literal_zero(b, i)) *flag = true;
      }
      max_merge();
      return 0;
    case EP_MULTIPLY:
      if (algebraic() && top >= 1) {
        const int a = stk.src[static_cast<size_t>(top - 1)], b = stk.src[static_cast<size_t>(top)];
        if (prereform_same_code(st, code, a, b, code, b, i)) *flag = true;
      }
      max_merge();
      return 0;
    case EP_DIVIDE:
      if (algebraic() && top >= 1 && stk.kind[static_cast<size_t>(top - 1)] != 0 &&
          stk.kind[static_cast<size_t>(top)] == 0)
        *flag = true;
      pop_keep_first();
      return 0;
    case EP_POWER:
    case EP_SIGNPOWER:
      if (op == EP_SIGNPOWER && relax > 0) *flag = true;
      pop_keep_first();
      return 0;
    case EP_NEGATE:
      if (algebraic()) *flag = true;
      return 0;
    case EP_POSATE:
      return 0;
    case EP_NOT:
      if (next_is(i, EP_NOT)) *flag = true;
      function(1);
      return 0;
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN:
      if (next_is(i, EP_NOT)) *flag = true;
      function(2);
      return 0;
    case EP_LOG:
    case EP_LN:
      if (relax > 0 && xlog_pattern(i)) *flag = true;
      return 0;
    case EP_USRCOD:
      ++*p;
      return 0;
    default:
      *p = end;  // not accepted: the row is copied unchanged
      return 0;
  }
}

}  // namespace

int PrereformCheck(ZQmodel *model, const int *code, int start, int end, PrereformStack &stack,
                   int *flag) {
  *flag = 0;
  int relax = 0, alg = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_CONVEXRELAX, &relax)) return rc;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_CR_ALG_REFORM, &alg)) return rc;
  if (end <= start) return 0;
  const GOPPam *g = model->GOPPam_;
  Scan s{model, *model->instr, code, start, end, stack, relax, alg,
         g ? g->gop_subout_mode : 1, g ? g->gop_flttol : 1e-10};
  bool found = false;
  for (int p = start; p < end && !found; ++p)
    if (int rc = s.step(&p, &found)) return rc;
  *flag = found ? 1 : 0;
  return 0;
}
