// Folding at load, the row rewrite: every row is re-emitted instruction by
// instruction into its own list while a stack records which operands are
// constants. A fixed variable becomes its value, an operation on constants
// its value, products with a zero factor and zero numerators become 0,
// added and subtracted zeros vanish, (a*x)^p becomes a^p*x^p (only where
// a^p is defined for every x: an integer power or a > 0), and like power
// terms a*x^p + b*x^p merge. Rows are rewritten in place from a copy.
#include <cmath>

#include "global/atomize/fold.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"
#include "simplex/glp.h"

namespace {

// Ten times the spacing of doubles at 1. A variable whose bounds lie no further apart than this,
// by the measure of calc_gap2, counts as fixed.
constexpr double kFixedGap = 2.220446049250313e-15;
constexpr double kPi = 3.141592653589793;

// The smaller of the plain and the relative difference of a and b.
double calc_gap2(double a, double b, double floor) {
  const double d = a - b, scale = std::max(std::fabs(a), std::fabs(b));
  // Below `floor` the division is skipped, so two bounds near zero are compared by their plain
  // difference. Above it, bounds of about 1e6 that differ by 1e-9 give about 1e-15, which passes
  // as fixed although the plain difference would not.
  const double rel = floor > scale ? d : d / scale;
  return std::fabs(d) < std::fabs(rel) ? d : rel;
}

// Arguments the operator at old[pc] takes; -1 when it has no arity.
int argument_count(const std::vector<int> &old, int pc) {
  const int op = old[static_cast<size_t>(pc)];
  const int arity = opcode_arity(op);
  if (arity >= 1) return arity;
  const int w = old[static_cast<size_t>(pc) + 1];
  switch (op) {
    case EP_USER: case EP_SUM: case EP_AVG: case EP_MIN: case EP_MAX: case EP_NPV: case EP_VAND:
    case EP_VOR: case EP_MULTINV: case EP_VMULT: case EP_STDEV: case EP_LOGSUMEXP: case EP_MLTNMINV:
      return w;
    case EP_SUMIF: return 2 * w + 1;
    case EP_LOGSUMAEXP: return 2 * w;
    // The two operand words are multiplied: 3 and 4 mean 12 arguments on the stack.
    case EP_SUMPROD: return w * old[static_cast<size_t>(pc) + 2];
    case EP_VLOOKUP: return 2 * w + 1;
    default: return -1;
  }
}

// State of one row's rewrite. New code is appended to eq while old, a separate copy, is read, so
// overwriting eq cannot disturb the input. The code of a stack entry runs from its start to the
// start of the next entry, or to code_len for the top one, and a constant entry is exactly two
// words, EP_PUSH_NUM and its operand.
struct Row {
  ZQmodel *m;
  int list;
  Equation &eq;
  const std::vector<int> &old;
  FoldStack &stack;
  int row_start;  // first word of the row's new code
  int end;        // end of the row's old code
  double flttol;
};

bool is_num(const Equation &eq, int at) { return eq.code[static_cast<size_t>(at)] == EP_PUSH_NUM; }
int word(const Equation &eq, int at) { return eq.code[static_cast<size_t>(at)]; }

// Closes the gap by shifting the tail left; only code_len shrinks, not the vector. Stack entries
// that start behind `at` become stale, so the caller must collapse them.
void erase_words(Equation &eq, int at, int count) {
  std::copy(eq.code.begin() + at + count, eq.code.begin() + eq.code_len, eq.code.begin() + at);
  eq.code_len -= count;
}

int push_leaf(Row &r, int op, int operand) {
  Instruction &st = *r.m->instr;
  const int at = r.eq.code_len;
  if (op == EP_PUSH_VAR) {
    // The operand indexes the bounds below, so it is checked first.
    if (operand < 0 || operand >= st.vars.count) return ZQERR_INSTRUCTION_SYNTAX;
    const size_t j = static_cast<size_t>(operand);
    if (calc_gap2(st.vars.ub[j], st.vars.lb[j], r.flttol) <= kFixedGap) {
      const double v = 0.5 * (st.vars.lb[j] + st.vars.ub[j]);
      // The start point takes the same value, so that it agrees with the number now standing in
      // the code.
      if (j < st.vars.start.size()) st.vars.start[j] = v;
      if (int rc = fold_emit_number(r.m, r.eq, v)) return rc;
      r.stack.push_back({at, true, v});
      return 0;
    }
    fold_emit(r.eq, {op, operand});
    r.stack.push_back({at, false, 0.0});
    return 0;
  }
  fold_emit(r.eq, {op, operand});
  // String and EP_PUSH_SPAR leaves are recorded as not constant, which keeps an operator that uses
  // them from being evaluated here.
  const bool num = op == EP_PUSH_NUM;
  r.stack.push_back({at, num, num ? fold_number(st, operand) : 0.0});
  return 0;
}

// Evaluates an operator whose arguments are all constants. The operator is appended behind its
// operands, the finished stretch from `first` is executed, and the stretch is then cut off and
// replaced by one number. For 2 + 3 the five words of two pushes and EP_PLUS become the two words
// that push 5.
int fold_all_constant(Row &r, size_t idx, int pc, int words) {
  const int first = r.stack[idx].start;
  r.eq.code.resize(std::max<size_t>(r.eq.code.size(), static_cast<size_t>(r.eq.code_len + words)));
  for (int k = 0; k < words; ++k) fold_emit(r.eq, {r.old[static_cast<size_t>(pc + k)]});
  const Instruction &st = *r.m->instr;
  double v = 0;
  if (int rc = ZQexecuteInstruct(r.m, 1, r.list, -1, 0, first, r.eq.code_len, st.vars.start.data(),
                                 nullptr, nullptr, &v, nullptr, nullptr, nullptr))
    return rc;
  r.eq.code_len = first;
  if (int rc = fold_emit_number(r.m, r.eq, v)) return rc;
  r.stack.resize(idx);
  r.stack.push_back({first, true, v});
  return 0;
}

// Replaces the entries from idx up by one for the result, which starts where the first argument
// started. The code must already be in its final form.
void collapse(Row &r, size_t idx, bool constant, double value) {
  const int first = r.stack[idx].start;
  r.stack.resize(idx);
  r.stack.push_back({first, constant, value});
}

// (a*x)^p just written: split into a^p * x^p, folding a leading constant
// factor c when a multiplication by it follows. True when rewritten.
bool split_scaled_power(Row &r, size_t idx, int *pc) {
  Equation &eq = r.eq;
  const int first = r.stack[idx].start, end = eq.code_len;
  // Eight words are a, x and EP_MULTIPLY (five), the exponent (two) and EP_POWER (one); a base of
  // any other size is left alone.
  if (end - first != 8 || end - r.row_start < 8 || !r.stack[idx + 1].constant) return false;
  int x = -1, a_op = 0;
  if (is_num(eq, first) && word(eq, first + 2) == EP_PUSH_VAR && word(eq, first + 4) == EP_MULTIPLY)
    a_op = word(eq, first + 1), x = word(eq, first + 3);
  else if (word(eq, first) == EP_PUSH_VAR && is_num(eq, first + 2) && word(eq, first + 4) == EP_MULTIPLY)
    x = word(eq, first + 1), a_op = word(eq, first + 3);
  if (x < 0 || !is_num(eq, first + 5)) return false;
  const Instruction &st = *r.m->instr;
  const double a = fold_number(st, a_op), p = r.stack[idx + 1].value;
  // The operands are read out before code_len is cut back, because the new words overwrite them.
  // The exponent keeps its operand and needs no new number.
  const int p_op = word(eq, first + 6);
  // (4*x)^0.5 becomes 2*x^0.5 and (-2*x)^3 becomes -8*x^3, but (-2*x)^0.5 stays as it is.
  if (!(a > 0 || p == std::trunc(p))) return false;
  const double q = std::pow(a, p);
  // The entry just below must be a lone number and the next old instruction the multiplication
  // that joins the two. Then 3*(2*x)^2 becomes 12*x^2 in one go, in the eight-word shape that
  // power_term_at recognises.
  const bool with_c = idx >= 1 && r.stack[idx - 1].constant && first - r.stack[idx - 1].start == 2 &&
                      first - r.row_start >= 2 && *pc < r.end &&
                      r.old[static_cast<size_t>(*pc)] == EP_MULTIPLY;
  if (with_c) {
    const size_t ci = idx - 1;
    const double c = r.stack[ci].value * q;
    eq.code_len = r.stack[ci].start;
    if (fold_emit_number(r.m, eq, c)) return false;
    fold_emit(eq, {EP_PUSH_VAR, x, EP_PUSH_NUM, p_op, EP_POWER, EP_MULTIPLY});
    ++*pc;  // the old multiplication is consumed
    collapse(r, ci, false, 0.0);
    return true;
  }
  eq.code_len = first;
  if (fold_emit_number(r.m, eq, q)) return false;
  fold_emit(eq, {EP_PUSH_VAR, x, EP_PUSH_NUM, p_op, EP_POWER, EP_MULTIPLY});
  collapse(r, idx, false, 0.0);
  return true;
}

// Whether eq[at, at + 8) is EP_PUSH_NUM a, EP_PUSH_VAR x, EP_PUSH_NUM p, EP_POWER, EP_MULTIPLY.
bool power_term_at(const Equation &eq, int at, int *a, int *x, int *p) {
  if (!is_num(eq, at) || word(eq, at + 2) != EP_PUSH_VAR || !is_num(eq, at + 4) ||
      word(eq, at + 6) != EP_POWER || word(eq, at + 7) != EP_MULTIPLY)
    return false;
  *a = word(eq, at + 1), *x = word(eq, at + 3), *p = word(eq, at + 5);
  return true;
}

// a*x^p + b*x^p just written (the first term possibly the last addend of
// an earlier sum): merged into (a + b)*x^p.
void merge_like_terms(Row &r) {
  Equation &eq = r.eq;
  const Instruction &st = *r.m->instr;
  const int end = eq.code_len;
  // With gap 0 the two terms are the whole operands of the sum (8 + 8 + 1 words). With gap 1 an
  // earlier EP_PLUS stands between them, as in u + a*x^p + b*x^p.
  for (int gap : {0, 1}) {
    const int need = 17 + gap;
    if (end - r.row_start < need || word(eq, end - 1) != EP_PLUS) continue;
    const int t1 = end - need, t2 = t1 + 8 + gap;
    if (gap && word(eq, t1 + 8) != EP_PLUS) continue;
    int a, x, p, b, y, q;
    if (!power_term_at(eq, t1, &a, &x, &p) || !power_term_at(eq, t2, &b, &y, &q) || x != y) continue;
    // Equal exponents may sit under different operands, so the values decide.
    if (p != q && fold_number(st, p) != fold_number(st, q)) continue;
    int index = 0;
    // The sum is stored as a number of its own instead of changing a's entry, which other code may
    // share. If that fails, the unmerged sum stays and is still valid.
    if (AddNumber(r.m->instr->nums, &index, fold_number(st, a) + fold_number(st, b))) return;
    eq.code[static_cast<size_t>(t1) + 1] = index;
    // Drops the second term and its EP_PLUS, nine words. 2*x^3 + 5*x^3 keeps the first term with 7
    // as its factor; with gap 1 the earlier EP_PLUS is kept as the last word.
    eq.code_len = end - 9;
    if (gap) eq.code[static_cast<size_t>(eq.code_len) - 1] = EP_PLUS;
    return;
  }
}

// Applies one operator to the top h entries, trying the cheapest result first: a value, then a
// zero, then a dropped addend, and only then the operator itself.
int apply_operator(Row &r, int *pc) {
  const int op = r.old[static_cast<size_t>(*pc)];
  const int words = instruction_words(r.old.data(), *pc, r.end);
  const int h = argument_count(r.old, *pc);
  if (h < 0 || words < 0) return ZQERR_INSTRUCTION_SYNTAX;
  // Computed signed, so that a stack with too few operands shows up as negative instead of
  // wrapping around.
  const long idx_signed = static_cast<long>(r.stack.size()) - h;
  if (idx_signed < 0) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t idx = static_cast<size_t>(idx_signed);
  bool all_constant = h > 0;
  for (size_t k = idx; k < r.stack.size(); ++k) all_constant = all_constant && r.stack[k].constant;
  if (all_constant) {
    const int rc = fold_all_constant(r, idx, *pc, words);
    *pc += words;
    return rc;
  }
  // The position is saved because *pc moves on before the rewrite: split_scaled_power looks at the
  // instruction after the power and may consume it.
  const int at = *pc;
  *pc += words;
  auto zero = [&](size_t k) { return r.stack[k].constant && r.stack[k].value == 0.0; };
  // One zero factor is enough, even if the other operand holds variables; the code of both
  // operands is discarded.
  if ((op == EP_MULTIPLY && (zero(idx) || zero(idx + 1))) || (op == EP_DIVIDE && zero(idx))) {
    r.eq.code_len = r.stack[idx].start;
    fold_emit(r.eq, {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    collapse(r, idx, true, 0.0);
    return 0;
  }
  // A zero on the right can go for both operators. On the left only EP_PLUS allows it, since 0 - y
  // is not y.
  if ((op == EP_PLUS || op == EP_MINUS) && zero(idx + 1)) {
    erase_words(r.eq, r.stack[idx + 1].start, 2);
    collapse(r, idx, false, 0.0);
    return 0;
  }
  if (op == EP_PLUS && zero(idx)) {
    // The second operand slides down to where the zero began, which is the start that the
    // collapsed entry keeps.
    erase_words(r.eq, r.stack[idx].start, 2);
    collapse(r, idx, false, 0.0);
    return 0;
  }
  for (int k = 0; k < words; ++k) fold_emit(r.eq, {r.old[static_cast<size_t>(at + k)]});
  // Runs before the collapse, as it needs the separate entries of base and exponent; on success it
  // has collapsed them itself.
  if (op == EP_POWER && split_scaled_power(r, idx, pc)) return 0;
  collapse(r, idx, false, 0.0);
  if (op == EP_PLUS) merge_like_terms(r);
  return 0;
}

int step(Row &r, int *pc, int end) {
  const int op = r.old[static_cast<size_t>(*pc)];
  const int words = instruction_words(r.old.data(), *pc, end);
  if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
  // These instructions are left out of the new code and leave no stack entry.
  if (op == 0 || op == EP_USRCOD) return *pc += words, 0;
  if (op == EP_PI || op == EP_TRUE || op == EP_FALSE) {
    const int at = r.eq.code_len;
    const double v = op == EP_PI ? kPi : op == EP_TRUE ? 1.0 : 0.0;
    if (int rc = fold_emit_number(r.m, r.eq, v)) return rc;
    r.stack.push_back({at, true, v});
    return *pc += words, 0;
  }
  if (op == EP_PUSH_VAR || op == EP_PUSH_NUM || op == EP_PUSH_STR || op == EP_PUSH_SPAR) {
    const int rc = push_leaf(r, op, r.old[static_cast<size_t>(*pc) + 1]);
    return *pc += words, rc;
  }
  // A vector push is broken into single pushes so that each element has its own entry and a fixed
  // variable among them can be folded. Five words with three elements become six, so new code can
  // be longer than old.
  if (op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR) {
    const int single = op == EP_VPUSH_NUM ? EP_PUSH_NUM : op == EP_VPUSH_VAR ? EP_PUSH_VAR : EP_PUSH_STR;
    for (int k = 2; k < words; ++k)
      if (int rc = push_leaf(r, single, r.old[static_cast<size_t>(*pc + k)])) return rc;
    return *pc += words, 0;
  }
  return apply_operator(r, pc);
}

}  // namespace

void fold_emit(Equation &eq, std::initializer_list<int> words) {
  const size_t need = static_cast<size_t>(eq.code_len) + words.size();
  // Growth at least doubles the size, and `need` also covers a vector that is still empty.
  // Resizing may move the words, so positions are kept as indexes, not pointers.
  if (eq.code.size() < need) eq.code.resize(std::max(need, 2 * eq.code.size()));
  for (int w : words) eq.code[static_cast<size_t>(eq.code_len++)] = w;
  eq.code_cap = static_cast<int>(eq.code.size());
}

int fold_emit_number(ZQmodel *model, Equation &eq, double value) {
  int index = 0;
  if (int rc = AddNumber(model->instr->nums, &index, value)) return rc;
  fold_emit(eq, {EP_PUSH_NUM, index});
  return 0;
}

// Operands from zero up index the number table; negative ones are the three named constants or,
// down to -5, a reserved slot, where operand k reads reserved[-k - 1]. Anything outside reads as
// 0.
double fold_number(const Instruction &st, int operand) {
  if (operand >= 0) return operand < st.nums.count ? st.nums.values[static_cast<size_t>(operand)] : 0.0;
  switch (operand) {
    case ZQ_NUMOP_ONE: return 1.0;
    case ZQ_NUMOP_MINUS_ONE: return -1.0;
    case ZQ_NUMOP_ZERO: return 0.0;
    default: return operand >= -5 ? st.reserved[-operand - 1] : 0.0;
  }
}

int ZQsuboutEquation(ZQmodel *model, int list, Equation &eq, const std::vector<int> &old, int begin,
                     int end, FoldStack &stack) {
  if (begin >= end) return 0;
  double flttol = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &flttol);
  // The row begins at the current end of the list; the pattern checks use this start so as not to
  // reach back into the row before.
  Row r{model, list, eq, old, stack, eq.code_len, end, flttol};
  stack.clear();
  for (int pc = begin; pc < end;)
    if (int rc = step(r, &pc, end)) return rc;
  // A well-formed row leaves exactly one value. Leftover operands or an empty stack are a syntax
  // error.
  return stack.size() == 1 ? 0 : ZQERR_INSTRUCTION_SYNTAX;
}
