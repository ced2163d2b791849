// Atomization, the row walk: a stack of operand classes (constant, linear,
// quadratic) follows the postfix code; sums and linear or quadratic
// products stay in the row, every other operator gets atomic arguments and
// is replaced by a variable (atomize_args.cpp). Squares, powers and
// quotients have rules of their own, and so have the vector products
// (atomize_vector.cpp); a
// quotient of two linear functions of one variable u becomes
// r + rest/(d + c u). Rows are
// rewritten in place with erased words and packed at the end; every walk
// stops at the row's end.
#include <cmath>

#include "global/atomize/atomize_args.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"

namespace {

// The spacing of doubles just above 1. A denominator slope below it counts as zero, and ten times
// it is the smallest bound gap at which a quotient is rewritten.
constexpr double kEps = 2.220446049250313e-16;
constexpr double kInfinity = 1e30;

// Looks the word up by index each time. Do not hold the reference across PushInstruction or
// AddConstraint: when the walked row is itself a constraint, they append to the same code vector
// and may move it.
int &word(AtomRow &r, int at) { return r.eq.code[static_cast<size_t>(at)]; }

// Replaces the entries from idx upwards by one of class cls that begins where the leftmost operand
// began. The start is read first because the resize destroys that entry.
void pop_to(AtomRow &r, size_t idx, int cls) {
  const int start = r.stack[idx].start;
  r.stack.resize(idx);
  r.stack.push_back({start, cls});
}

// The class goes in by address, so the check works on the stack entry itself; the caller's later
// class decisions rest on the reported constant flag.
int check(AtomRow &r, size_t k, int op_at, bool *constant, int *operand) {
  return argument_check(r, &r.stack[k].cls, r.stack[k].start, arg_end(r, k, op_at), constant, operand);
}

// Atomic arguments, then the application becomes a variable or a number.
int atomize_operator(AtomRow &r, int k, int op_at, int q) {
  // These counts are taken before the arguments are touched, since making one atomic may append
  // variables and defining rows to the store.
  const int nvars = r.st.vars.count, nadded = r.st.vars.nadded, nrows = r.st.con.nrows;
  // With k = 0 this selects the single entry that counted_operator pushed for the operator itself,
  // so the start used below exists.
  const size_t first = r.stack.size() - static_cast<size_t>(std::max(k, 1));
  int rc = 0;
  for (size_t j = first; k > 0 && j < r.stack.size() && !rc; ++j) {
    bool c = false;
    int operand = 0;
    rc = check(r, j, op_at, &c, &operand);
  }
  if (!rc) rc = operator_substitution(r, first, r.stack[first].start, q);
  // On failure the counts go back to their old values, so variables and rows appended for this
  // operator no longer belong to the store.
  if (rc) r.st.vars.count = nvars, r.st.vars.nadded = nadded, r.st.con.nrows = nrows;
  return rc;
}

int rule_multiply(AtomRow &r, int at) {
  const size_t i = r.stack.size() - 2;
  const int a = r.stack[i].cls, b = r.stack[i + 1].cls;
  bool c = false;
  int v = 0;
  // The class acts as a degree: constant times quadratic gives 0 + 2 = 2 and linear times linear
  // gives 1 + 1 = 2, so both stay in the row. Only sums of 3 or 4 need an atomic operand.
  if (a + b <= 2) return pop_to(r, i, a + b), 0;
  // Linear times quadratic: the right operand is reduced. If it proves constant the product is
  // linear, otherwise it is a product of a linear function and a variable, hence quadratic.
  if (a == 1) {
    if (int rc = check(r, i + 1, at, &c, &v)) return rc;
    return pop_to(r, i, c ? 1 : 2), 0;
  }
  if (int rc = check(r, i, at, &c, &v)) return rc;
  // A constant left factor leaves the right operand's class as it is, so a quadratic right operand
  // need not be made atomic.
  if (c) return pop_to(r, i, b), 0;
  if (b == 1) return pop_to(r, i, 2), 0;
  if (int rc = check(r, i + 1, at, &c, &v)) return rc;
  return pop_to(r, i, c ? 1 : 2), 0;
}

// Non-negative operands index the number table. The three named codes are tested before the
// reserved table, which takes the remaining negative codes, -1 - j standing for entry j.
double operand_value(const AtomRow &r, int operand) {
  if (operand >= 0) return r.st.nums.values[static_cast<size_t>(operand)];
  return operand == ZQ_NUMOP_ONE ? 1 : operand == ZQ_NUMOP_MINUS_ONE ? -1 : operand == ZQ_NUMOP_ZERO ? 0 : r.st.reserved[-operand - 1];
}

// x SQR for an atomic argument at s (c^2 for a constant one), erased through `last`.
int square_of_checked(AtomRow &r, size_t i, int last, bool constant) {
  const int s = r.stack[i].start;
  if (constant) {
    // Relies on the check having left a two-word push at s, with the operand in its second word.
    // For the constant 3, that word becomes the index of a new number 9 and the rest is erased.
    const double c = operand_value(r, word(r, s + 1));
    int index = 0;
    if (int rc = AddNumber(r.st.nums, &index, c * c)) return rc;
    word(r, s + 1) = index;
    erase_range(r, s + 2, last + 1);
    return pop_to(r, i, 0), 0;
  }
  // The variable's push fills s and s + 1, so the operator goes directly behind it and the old
  // words up to `last` are cleared.
  word(r, s + 2) = EP_SQR;
  erase_range(r, s + 3, last + 1);
  return pop_to(r, i, 2), 0;
}

int rule_sqr(AtomRow &r, int at) {
  const size_t i = r.stack.size() - 1;
  // The square of a linear function is already quadratic, so the words stay unchanged and only the
  // class rises. Constants and quadratics go through the check.
  if (r.stack[i].cls == 1) return r.stack[i].cls = 2, 0;
  bool c = false;
  int v = 0;
  if (int rc = check(r, i, at, &c, &v)) return rc;
  return square_of_checked(r, i, at, c);
}

int rule_power(AtomRow &r, int at) {
  const size_t i = r.stack.size() - 2;
  bool c = false, cb = false;
  int v = 0, vb = 0;
  // The exponent is settled first, because its value decides whether the base must become atomic
  // at all.
  if (int rc = check(r, i + 1, at, &c, &v)) return rc;
  const int e = r.stack[i + 1].start;
  const double p = c ? operand_value(r, v) : 0;
  if (c && p == 1) {
    // x^1 is x: exponent and operator vanish, while the base keeps its words and its class, even a
    // quadratic one.
    erase_range(r, e, at + 1);
    return pop_to(r, i, r.stack[i].cls), 0;
  }
  if (c && p == 2) {
    if (r.stack[i].cls == 1) {
      // The square operator overwrites the first word of the exponent, directly behind the
      // untouched linear base.
      word(r, e) = EP_SQR;
      erase_range(r, e + 1, at + 1);
      return pop_to(r, i, 2), 0;
    }
    if (int rc = check(r, i, at, &cb, &vb)) return rc;
    return square_of_checked(r, i, at, cb);
  }
  if (int rc = check(r, i, at, &cb, &vb)) return rc;
  return operator_substitution(r, i, r.stack[i].start, at);
}

// The one variable pushed in [s, e), -1 when there are none or several pushes.
int only_variable(AtomRow &r, int s, int e, int must_be) {
  int found = -1, pushes = 0;
  for (int pc = s; pc < e;) {
    const int n = instruction_words(r.eq.code.data(), pc, e);
    if (n < 0) return -1;
    if (word(r, pc) == EP_PUSH_VAR) {
      ++pushes, found = word(r, pc + 1);
      if (must_be >= 0 && found != must_be) return -1;
    }
    pc += n;
  }
  return must_be >= 0 ? (pushes > 0 ? must_be : -1) : (pushes == 1 ? found : -1);
}

// Evaluates the words [s, e) at the start point with u set to `at`. The other entries do not
// matter here, since the callers pass ranges that push no variable but u.
int value_at(AtomRow &r, int s, int e, int u, double at, double *f) {
  std::vector<double> x = r.st.vars.start;
  x[static_cast<size_t>(u)] = at;
  return ZQexecuteInstruct(r.m, 3, r.list, -1, 0, s, e, x.data(), nullptr, nullptr, f, nullptr, nullptr, nullptr);
}

// N/D with N and D linear in one variable u: true when rewritten.
int linear_fractional(AtomRow &r, int at, bool *applied) {
  *applied = false;
  const size_t i = r.stack.size() - 2;
  const int s1 = r.stack[i].start, s2 = r.stack[i + 1].start;
  const int u = only_variable(r, s1, s2, -1);
  // The numerator must push u once, while the denominator may push it several times.
  if (u < 0 || only_variable(r, s2, at, u) < 0) return 0;
  const size_t uu = static_cast<size_t>(u);
  if (atom_gap(r.st.vars.ub[uu], r.st.vars.lb[uu], r.flttol) < kEps * 10) return 0;
  double b = 0, d = 0, n1 = 0, d1 = 0;
  if (int rc = value_at(r, s1, s2, u, 0, &b)) return rc;
  if (int rc = value_at(r, s2, at, u, 0, &d)) return rc;
  if (int rc = value_at(r, s1, s2, u, 1, &n1)) return rc;
  if (int rc = value_at(r, s2, at, u, 1, &d1)) return rc;
  // Two evaluations fix a linear function: the value at 0 is the intercept and the difference to
  // the value at 1 is the slope. For (2u + 3)/(u + 1), b = 3, n1 = 5 and a = 2; d = 1, d1 = 2 and
  // c = 1.
  const double a = n1 - b, c = d1 - d;
  *applied = true;
  int index = 0;
  // The denominator does not depend on u, as in u - u + 4. It is replaced by its value d and the
  // divide operator stays, leaving a linear quotient.
  if (std::fabs(c) < kEps) {
    if (int rc = AddNumber(r.st.nums, &index, d)) return rc;
    word(r, s2) = EP_PUSH_NUM, word(r, s2 + 1) = index;
    erase_range(r, s2 + 2, at);
    return pop_to(r, i, 1), 0;
  }
  // In the example above ratio = 2 and rest = 3 - 1 * 2 = 1, so the quotient is 2 + 1/(1 + u).
  const double ratio = a / c, rest = b - d * ratio;
  if (int rc = AddNumber(r.st.nums, &index, ratio)) return rc;
  // The numerator is a multiple of the denominator, as in (2u + 2)/(u + 1), so the quotient
  // becomes the number 2, of class 0.
  if (rest == 0) {
    word(r, s1) = EP_PUSH_NUM, word(r, s1 + 1) = index;
    erase_range(r, s1 + 2, at + 1);
    return pop_to(r, i, 0), 0;
  }
  Equation &con = r.st.con;
  // y stands for the denominator through the row d + c*u - y = 0, and z for the remaining quotient
  // through rest/y - z = 0.
  const int y = store_add_variable(r.st, -kInfinity, kInfinity);
  int id = 0, ic = 0, ir = 0;
  if (AddNumber(r.st.nums, &id, d) || AddNumber(r.st.nums, &ic, c) || AddNumber(r.st.nums, &ir, rest))
    return ZQERR_OUT_OF_MEMORY;
  for (auto [op, arg] : {std::pair{EP_PUSH_NUM, id}, {EP_PUSH_NUM, ic}, {EP_PUSH_VAR, u}, {EP_MULTIPLY, 0},
                         {EP_PLUS, 0}, {EP_PUSH_VAR, y}, {EP_MINUS, 0}})
    if (int rc = PushInstruction(con, op, arg)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  const int z = store_add_variable(r.st, -kInfinity, kInfinity);
  for (auto [op, arg] : {std::pair{EP_PUSH_NUM, ir}, {EP_PUSH_VAR, y}, {EP_DIVIDE, 0}, {EP_PUSH_VAR, z},
                         {EP_MINUS, 0}})
    if (int rc = PushInstruction(con, op, arg)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  // AddConstraint has already counted the new row, so it is the last one. Only this second row
  // holds an operator; the row for y is linear.
  con.cls[static_cast<size_t>(con.nrows) - 1] = kFormOperator;
  // The old quotient's words now hold ratio + z, five words in all, and the leftovers up to and
  // including the divide are erased.
  word(r, s1) = EP_PUSH_NUM, word(r, s1 + 1) = index, word(r, s1 + 2) = EP_PUSH_VAR;
  word(r, s1 + 3) = z, word(r, s1 + 4) = EP_PLUS;
  erase_range(r, s1 + 5, at + 1);
  return pop_to(r, i, 1), 0;
}

int rule_divide(AtomRow &r, int at) {
  const size_t i = r.stack.size() - 2;
  const int a = r.stack[i].cls, b = r.stack[i + 1].cls;
  // The replacement ratio + z needs five words, and the test makes sure the quotient has room for
  // them. u/u, with only four words before the operator, takes the general path.
  if (a == 1 && b == 1 && at - r.stack[i].start >= 5) {
    bool applied = false;
    if (int rc = linear_fractional(r, at, &applied)) return rc;
    if (applied) return 0;
  }
  bool c = false;
  int v = 0;
  if (int rc = check(r, i + 1, at, &c, &v)) return rc;
  // Division by a constant keeps the dividend's class, so a quadratic dividend can stay in the row
  // without being made atomic.
  if (c) return pop_to(r, i, a), 0;
  if (int rc = check(r, i, at, &c, &v)) return rc;
  return operator_substitution(r, i, r.stack[i].start, at);
}

int counted_operator(AtomRow &r, int op, int at, int words) {
  const int w = word(r, at + 1);
  int k = -1;
  switch (op) {
    case EP_USER: case EP_MIN: case EP_MAX: case EP_NPV: case EP_VAND: case EP_VOR:
    case EP_MULTINV: case EP_STDEV:
      k = w;
      break;
    // A count w means w pairs and one further argument: w = 3 takes 7 entries from the stack.
    case EP_VLOOKUP: k = 2 * w + 1; break;
    default: return ZQERR_INSTRUCTION_SYNTAX;
  }
  if (k > static_cast<int>(r.stack.size())) return ZQERR_INSTRUCTION_SYNTAX;
  // An operator without arguments gets an entry of its own, starting at the operator, for
  // atomize_operator to replace.
  if (k <= 0) r.stack.push_back({at, 0});
  return atomize_operator(r, k, at, at + words - 1);
}

int sum_entries(AtomRow &r, int count) {
  if (count < 1 || count > static_cast<int>(r.stack.size())) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t i = r.stack.size() - static_cast<size_t>(count);
  int cls = 0;
  // A sum is as high in class as its highest term: linear plus quadratic gives 2. No operand needs
  // rewriting.
  for (size_t k = i; k < r.stack.size(); ++k) cls = std::max(cls, r.stack[k].cls);
  return pop_to(r, i, cls), 0;
}

int step(AtomRow &r, int *pc, int end) {
  const int at = *pc, op = word(r, at);
  const int words = instruction_words(r.eq.code.data(), at, end);
  if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
  *pc += words;
  const int have = static_cast<int>(r.stack.size());
  auto need = [&](int k) { return have >= k; };
  switch (op) {
    case 0: case EP_USRCOD: return 0;
    // These unary operators change neither the class nor the start of their operand, so the stack
    // stays as it is.
    case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_RADIANS: case EP_DEGREES:
      return need(1) ? 0 : ZQERR_INSTRUCTION_SYNTAX;
    case EP_PI: case EP_FALSE: case EP_TRUE: case EP_PUSH_NUM: case EP_PUSH_STR: case EP_PUSH_SPAR:
      return r.stack.push_back({at, 0}), 0;
    case EP_PUSH_VAR: return r.stack.push_back({at, 1}), 0;
    case EP_PLUS: case EP_MINUS: return need(2) ? sum_entries(r, 2) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_SUM: case EP_AVG: return sum_entries(r, word(r, at + 1));
    case EP_MULTIPLY: return need(2) ? rule_multiply(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_DIVIDE: return need(2) ? rule_divide(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_POWER: return need(2) ? rule_power(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_SQR: return need(1) ? rule_sqr(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_VMULT: return words == 2 ? atomize_vmult(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_SUMPROD: return words == 3 ? atomize_sumprod(r, at) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: return ZQERR_INTERNAL_ERROR;
    default: break;
  }
  const int arity = opcode_arity(op);
  if (arity >= 1 && arity <= 4 && op != EP_VMULT) {
    if (!need(arity)) return ZQERR_INSTRUCTION_SYNTAX;
    return atomize_operator(r, arity, at, at + words - 1);
  }
  if (op == EP_USER || op == EP_MIN || op == EP_MAX || op == EP_NPV || op == EP_VAND || op == EP_VOR ||
      op == EP_MULTINV || op == EP_STDEV || op == EP_VLOOKUP)
    return counted_operator(r, op, at, words);
  return ZQERR_INSTRUCTION_SYNTAX;
}

}  // namespace

int ZQmolecularizeEquation(ZQmodel *model, int list, int row, OperandStack &stack) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  double flttol = 1e-10;
  int subout = 0;
  model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &flttol);
  model_get_int_param(model, ZQ_IPARAM_GOP_SUBOUT_MODE, &subout);
  // The index of the first appended constraint row: with 12 rows of which 5 were added, it is 7.
  const int first_relax = st.con.nrows - st.con.rows_added;
  AtomRow r{model, st, list, eq, stack, flttol, subout, first_relax};
  stack.clear();
  // The limits are read once. Rows appended during the walk go behind the existing ones and do not
  // extend it.
  const int begin = eq.start[static_cast<size_t>(row)], end = eq.end[static_cast<size_t>(row)];
  if (begin >= end) return eq.cls[static_cast<size_t>(row)] = kFormLinear, 0;
  for (int pc = begin; pc < end;)
    if (int rc = step(r, &pc, end)) return rc;
  // Well-formed postfix code leaves exactly one result; anything else means missing or surplus
  // operands.
  if (stack.size() != 1) return ZQERR_INSTRUCTION_SYNTAX;
  eq.cls[static_cast<size_t>(row)] = stack[0].cls == 2 ? kFormQuadratic : kFormLinear;
  return 0;
}

// Copies the live instructions of all rows into a new vector, so that rows follow each other
// without gaps. Erased words and EP_USRCOD instructions are left out: a push of two words followed
// by three erased ones ends with length 2.
int PackEqnInstruction(Equation &eq) {
  std::vector<int> out;
  out.reserve(static_cast<size_t>(eq.code_len));
  for (int i = 0; i < eq.nrows; ++i) {
    const size_t r = static_cast<size_t>(i);
    // The old limits are saved before start is overwritten with the row's position in the new
    // code.
    const int b = eq.start[r], e = eq.end[r];
    eq.start[r] = static_cast<int>(out.size());
    for (int pc = b; pc < e;) {
      const int n = instruction_words(eq.code.data(), pc, e);
      if (n < 1) break;
      const int op = eq.code[static_cast<size_t>(pc)];
      if (op != 0 && op != EP_USRCOD) out.insert(out.end(), eq.code.begin() + pc, eq.code.begin() + pc + n);
      pc += n;
    }
    eq.end[r] = static_cast<int>(out.size());
    eq.len[r] = eq.end[r] - eq.start[r];
  }
  // The start table has one entry more than there are rows, marking the end of the last row.
  eq.start[static_cast<size_t>(eq.nrows)] = static_cast<int>(out.size());
  eq.code_len = static_cast<int>(out.size());
  // At least one word is kept, so the buffer is never empty; code_len, set before, may still be 0.
  out.resize(std::max<size_t>(out.size(), 1));
  eq.code.swap(out);
  eq.code_cap = static_cast<int>(eq.code.size());
  eq.erased = 0;
  return 0;
}
