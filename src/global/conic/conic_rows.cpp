// The conic rewrite of one instruction-list row: a walk over the postfix
// code with the class of every operand (constant, affine, quadratic)
// proves that the row is made of affine pieces, squares, products of
// affine pieces and the cone-representable operators (square root,
// logarithm, exponential, powers, reciprocals, absolute value), and
// rewrites each such operator in place: its application reads a new
// variable, a new equality row ties a copy of its argument to another new
// variable, and a cone ties the two. Anything else makes the row not conic.
// Every walk stops at the row's end.
#include <algorithm>
#include <cmath>

#include "global/atomize/store_build.h"
#include "global/conic/conic.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"

namespace {

// Classifies and rewrites one postfix row in a single left-to-right pass. ZQconicReformEquation
// builds a RowWalk and calls step until the row ends or fails. The shared operand stack holds each
// operand's start position and class (0 constant, 1 affine, 2 quadratic), and step passes
// operators to unary, binary or the counted case. A handler that meets a cone operator adds
// variables, appends a defining row, overwrites the operator's words and records a cone. The row
// keeps its length, since spare words become 0 and step passes over them. A row given up midway
// keeps its partial changes, so callers must work on a disposable store.
constexpr double kInfinity = 1e30;
constexpr double kTiny = 2.220446049250313e-16;
constexpr double kSqrt2 = 1.4142135623730951;

enum class Walk { go, not_conic, error };

// For a constraint row, eq and st.con are the same object, so appending a defining row grows the
// very code being walked.
struct RowWalk {
  ZQmodel *m;
  Instruction &st;
  int list;
  Equation &eq;  // the row's list
  OperandStack &stack;
  CONEdata &cones;
  double tol;
  int R = 1;      // the row is conic so far
  int rc = 0;     // error of a builder or the interpreter
};

// Looks the word up afresh on each use. A pointer into the code would not survive defining_row,
// which may reallocate it.
int &word(RowWalk &w, int at) { return w.eq.code[static_cast<size_t>(at)]; }

// range - v = 0 (or -range - v = 0) at the end of the constraint list.
int defining_row(RowWalk &w, int first, int end, int v, bool negate = false) {
  // The range is copied out first because, for a constraint row, it lies in con.code itself and
  // the resize below could move it.
  const std::vector<int> words(w.eq.code.begin() + first, w.eq.code.begin() + end);
  Equation &con = w.st.con;
  for (size_t k = 0; k < words.size();) {
    const int n = instruction_words(words.data(), static_cast<int>(k), static_cast<int>(words.size()));
    if (n < 0) return ZQERR_INSTRUCTION_SYNTAX;
    // Zero words left by inner rewrites are dropped. For sqrt(exp(x)) the exponential is already a
    // single pushed variable when the root's argument is copied.
    if (words[k] != 0) {
      const size_t need = static_cast<size_t>(con.code_len + n + 2);
      if (con.code.size() < need) con.code.resize(std::max(need, 2 * con.code.size()));
      std::copy(words.begin() + static_cast<long>(k), words.begin() + static_cast<long>(k) + n,
                con.code.begin() + con.code_len);
      con.code_len += n;
      con.code_cap = static_cast<int>(con.code.size());
    }
    k += static_cast<size_t>(n);
  }
  if (negate)
    if (int rc = PushInstruction(con, EP_NEGATE, 0)) return rc;
  if (int rc = PushInstruction(con, EP_PUSH_VAR, v)) return rc;
  if (int rc = PushInstruction(con, EP_MINUS, 0)) return rc;
  return AddConstraint(con, 'E');
}

// The operator at `op_at` whose first argument starts at `first` reads v.
void replace_by(RowWalk &w, int first, int op_at, int v) {
  // The push takes the argument's first two words. Blanking up to and including op_at also removes
  // the operator, so later passes see just a variable.
  word(w, first) = EP_PUSH_VAR, word(w, first + 1) = v;
  for (int k = first + 2; k <= op_at; ++k) word(w, k) = 0;
}

// Replaces operand idx and everything above it by one result. Keeping the start of operand idx
// lets a later rewrite overwrite the whole subexpression.
void pop_to(RowWalk &w, size_t idx, int cls) {
  const int start = w.stack[idx].start;
  w.stack.resize(idx);
  w.stack.push_back({start, cls});
}

// Runs the interpreter over one operand's words at the start point. With lo given it also gets the
// operand's range over the variable bounds; with lo null only the value is wanted, as for a
// constant exponent.
int evaluate(RowWalk &w, int first, int end, double *value, double *lo, double *hi) {
  const VariableTable &v = w.st.vars;
  return ZQexecuteInstruct(w.m, 1, w.list, -1, 0, first, end, v.start.data(), lo ? v.lb.data() : nullptr,
                           lo ? v.ub.data() : nullptr, value, nullptr, lo, hi);
}

// The third member of a stored 'P' cone pushed alone in [first, end).
int power_cone_of(RowWalk &w, int first, int end) {
  // Of the cones that power adds, those with 0 < p < 1 have the pushed variable as third member;
  // the other two forms push the first member and so do not match here.
  if (word(w, first) != EP_PUSH_VAR) return -1;
  for (int k = first + 2; k < end; ++k)
    if (word(w, k) != 0) return -1;
  const int v = word(w, first + 1);
  for (int k = 0; k < w.cones.count(); ++k)
    if (w.cones.types[static_cast<size_t>(k)] == 'P' &&
        w.cones.members[static_cast<size_t>(w.cones.begins[static_cast<size_t>(k)] + 2)] == v)
      return k;
  return -1;
}

// Multiplies by adding degrees: constant times quadratic stays quadratic, affine times affine
// becomes quadratic, and a sum above 2 is refused. The exception is a pair of power cones whose
// exponents add up to 1, which merges into one cone and stays affine.
Walk multiply(RowWalk &w, size_t idx, int op_at) {
  const int a = w.stack[idx].cls, b = w.stack[idx + 1].cls;
  if (a + b > 2) return Walk::not_conic;
  if (a != 1 || b != 1) return pop_to(w, idx, std::max(a, b)), Walk::go;
  const int s1 = w.stack[idx].start, s2 = w.stack[idx + 1].start;
  const int k1 = power_cone_of(w, s1, s2), k2 = power_cone_of(w, s2, op_at);
  if (k1 < 0 || k2 < 0 || k1 == k2 ||
      std::fabs(w.cones.powers[static_cast<size_t>(k1)] - 1 + w.cones.powers[static_cast<size_t>(k2)]) >= w.tol)
    return pop_to(w, idx, 2), Walk::go;
  const int k = std::min(k1, k2), K = std::max(k1, k2);
  const int bk = w.cones.begins[static_cast<size_t>(k)], bK = w.cones.begins[static_cast<size_t>(K)];
  // For x^0.3 * y^0.7 the cones {x, u, t} with power 0.3 and {y, u', t'} with power 0.7 become {x,
  // y, t} with power 0.3, that is x^0.3 y^0.7 >= |t|.
  w.cones.members[static_cast<size_t>(bk) + 1] = w.cones.members[static_cast<size_t>(bK)];
  const int t = w.cones.members[static_cast<size_t>(bk) + 2];
  // K is the higher index, so removing it does not shift the members or the index of cone k.
  w.cones.remove(K);
  word(w, s1 + 1) = t;
  for (int q = s2; q <= op_at; ++q) word(w, q) = 0;
  return pop_to(w, idx, 1), Walk::go;
}

// Turns c / g into c * r. With the fixed s = sqrt(2) the cone gives 2 d r >= 2, so r >= 1 / d; for
// d = 4, r is at least 0.25.
Walk reciprocal(RowWalk &w, size_t idx, int op_at) {
  const int s2 = w.stack[idx + 1].start;
  // The copy d of the divisor is non-negative: a divisor that may be
  // negative over the bounds is not conic here.
  double v = 0, lo = 0, hi = 0;
  if ((w.rc = evaluate(w, s2, op_at, &v, &lo, &hi))) return Walk::error;
  if (lo < 0) return Walk::not_conic;
  const int d = store_add_variable(w.st, 0, kInfinity), r = store_add_variable(w.st, 0, kInfinity);
  const int s = store_add_variable(w.st, kSqrt2, kSqrt2);
  if ((w.rc = defining_row(w, s2, op_at, d))) return Walk::error;
  // The push of r and the multiply take the place of the divisor and the divide; the numerator's
  // words before s2 stay as they are.
  word(w, s2) = EP_PUSH_VAR, word(w, s2 + 1) = r, word(w, s2 + 2) = EP_MULTIPLY;
  for (int q = s2 + 3; q <= op_at; ++q) word(w, q) = 0;
  w.cones.add('R', 0, {d, r, s});
  return pop_to(w, idx, 1), Walk::go;
}

// Handles an affine or quadratic base under a constant exponent, as binary settles the other
// pairings. Exponents 1, 0 and 2 are matched within tol first, because they need no cone and the
// cone powers below assume p is away from 0 and 1.
Walk power(RowWalk &w, size_t idx, int op_at) {
  const int first = w.stack[idx].start, e = w.stack[idx + 1].start, a = w.stack[idx].cls;
  double p = 0;
  if ((w.rc = evaluate(w, e, op_at, &p, nullptr, nullptr))) return Walk::error;
  if (std::fabs(p - 1) < w.tol) {
    for (int q = e; q <= op_at; ++q) word(w, q) = 0;
    return pop_to(w, idx, a), Walk::go;
  }
  if (std::fabs(p) < w.tol) {
    word(w, first) = EP_PUSH_NUM, word(w, first + 1) = ZQ_NUMOP_ONE;
    for (int q = first + 2; q <= op_at; ++q) word(w, q) = 0;
    return pop_to(w, idx, 0), Walk::go;
  }
  // The walk goes on to the row's end, but R = 0 makes the final answer not conic.
  if (a == 2) return w.R = 0, pop_to(w, idx, 2), Walk::go;
  if (std::fabs(p - 2) < w.tol) {
    // The one-word square replaces the exponent's first word, so the base stays in place and needs
    // no copy.
    word(w, e) = EP_SQR;
    for (int q = e + 1; q <= op_at; ++q) word(w, q) = 0;
    return pop_to(w, idx, 2), Walk::go;
  }
  double v = 0, lo = 0, hi = 0;
  if ((w.rc = evaluate(w, first, e, &v, &lo, &hi))) return Walk::error;
  const bool even = p == std::trunc(p) && std::fmod(p, 2.0) == 0;
  // The bounds pin the base to zero, so the power is the number zero. It is still classed as
  // affine, the more cautious class.
  if (hi < kTiny && lo > -kTiny && p > 0) {
    word(w, first) = EP_PUSH_NUM, word(w, first + 1) = ZQ_NUMOP_ZERO;
    for (int q = first + 2; q <= op_at; ++q) word(w, q) = 0;
    return pop_to(w, idx, 1), Walk::go;
  }
  // The copy x of the base keeps the base's sign: non-negative bases as
  // they are, non-positive ones negated under an even power, and a free
  // copy where the cone allows it (p > 1 with an even power).
  bool negate = false, free_copy = false;
  // Over a base range of [-3, 2], p = 4 takes a free copy, p = -2 is refused and p = 3 is refused.
  // Over [-3, -1], p = -2 works on the negated base.
  if (lo < 0) {
    if (!even) return Walk::not_conic;
    if (p > 1) free_copy = true;
    else if (hi <= 0) negate = true;
    else return Walk::not_conic;
  }
  const int t = store_add_variable(w.st, 0, kInfinity), u = store_add_variable(w.st, 1, 1);
  const int x = store_add_variable(w.st, free_copy ? -kInfinity : 0, kInfinity);
  if ((w.rc = defining_row(w, first, e, x, negate))) return Walk::error;
  replace_by(w, first, op_at, t);
  // With u fixed at 1 the three forms bound t by x^p. For p = 0.5, x = 9: t <= 3. For p = 3, x =
  // 2: t^(1/3) >= 2, so t >= 8. For p = -1, x = 4: t^0.5 * 4^0.5 >= 1, so t >= 0.25.
  if (p > 0 && p < 1) w.cones.add('P', p, {x, u, t});
  else if (p > 1) w.cones.add('P', 1 / p, {t, u, x});
  else w.cones.add('P', 1 / (1 - p), {t, x, u});
  return pop_to(w, idx, 1), Walk::go;
}

// The cone bounds t from one side, below for exp and above for sqrt and ln, so the rewrite relies
// on the curvature test made in rewrite_rows.
Walk one_argument_cone(RowWalk &w, int op, size_t idx, int op_at) {
  const int first = w.stack[idx].start;
  const bool ex = op == EP_EXP;
  const int a = store_add_variable(w.st, ex ? -kInfinity : 0, kInfinity);
  const int t = store_add_variable(w.st, ex ? 0 : -kInfinity, kInfinity);
  if ((w.rc = defining_row(w, first, op_at, a))) return Walk::error;
  replace_by(w, first, op_at, t);
  const double fv = op == EP_SQRT ? 0.5 : 1.0;
  const int f = store_add_variable(w.st, fv, fv);
  // With f = 0.5 the root cone reads a >= t^2, so a = 9 allows t up to 3. With f = 1 the others
  // read t >= exp(a) and a >= exp(t), the latter meaning t <= ln(a).
  if (op == EP_SQRT) w.cones.add('R', 0, {f, a, t});
  else if (ex) w.cones.add('E', 0, {t, f, a});
  else w.cones.add('E', 0, {a, f, t});
  return pop_to(w, idx, 1), Walk::go;
}

Walk absolute(RowWalk &w, size_t idx, int op_at) {
  const int first = w.stack[idx].start;
  const int a = store_add_variable(w.st, -kInfinity, kInfinity), t = store_add_variable(w.st, 0, kInfinity);
  if ((w.rc = defining_row(w, first, op_at, a))) return Walk::error;
  replace_by(w, first, op_at, t);
  // A two-member cone is simply t >= |a|; a is free because the argument may have either sign.
  w.cones.add('Q', 0, {t, a});
  return pop_to(w, idx, 1), Walk::go;
}

// Count of stack arguments of a counted operator (-1: not counted).
int counted_arguments(const int *c, int i) {
  const int w = c[i + 1];
  switch (c[i]) {
    case EP_USER: case EP_SUM: case EP_AVG: case EP_MIN: case EP_MAX: case EP_NPV: case EP_VAND:
    case EP_VOR: case EP_MULTINV: case EP_VMULT: case EP_STDEV: case EP_LOGSUMEXP:
      return w;
    case EP_SUMIF: case EP_MLTNMINV: return 2 * w + 1;
    case EP_QUADPROD: return w * w + w - 1;
    case EP_LOGSUMAEXP: return 2 * w;
    case EP_SUMPROD: return w * c[i + 2];
    case EP_VLOOKUP: return 2 * w + 1;
    default: return -1;
  }
}

// Constant operands pass through unchanged whatever the operator. Scaling and sign changes keep
// the class.
Walk unary(RowWalk &w, int op, int at) {
  const size_t idx = w.stack.size() - 1;
  const int a = w.stack[idx].cls;
  switch (op) {
    case EP_SQR:
      if (a == 2) return Walk::not_conic;
      w.stack[idx].cls = a == 1 ? 2 : 0;
      return Walk::go;
    case EP_SQRT: case EP_LN: case EP_EXP:
      if (a == 0) return Walk::go;
      return a == 2 ? Walk::not_conic : one_argument_cone(w, op, idx, at);
    case EP_ABS:
      if (a == 0) return Walk::go;
      return a == 2 ? Walk::not_conic : absolute(w, idx, at);
    case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_RADIANS: case EP_DEGREES:
      return Walk::go;
    default:
      return a == 0 ? Walk::go : Walk::not_conic;
  }
}

// A sum takes the higher class of its operands. Only a constant may be divided by a variable
// expression, and exponents must be constant.
Walk binary(RowWalk &w, int op, int at) {
  const size_t idx = w.stack.size() - 2;
  const int a = w.stack[idx].cls, b = w.stack[idx + 1].cls;
  switch (op) {
    case EP_PLUS: case EP_MINUS: return pop_to(w, idx, std::max(a, b)), Walk::go;
    case EP_MULTIPLY: return multiply(w, idx, at);
    case EP_DIVIDE:
      if (b == 0) return pop_to(w, idx, a), Walk::go;
      return a > 0 ? Walk::not_conic : reciprocal(w, idx, at);
    case EP_POWER:
      if (b > 0) return Walk::not_conic;
      return a == 0 ? (pop_to(w, idx, 0), Walk::go) : power(w, idx, at);
    default:
      return a == 0 && b == 0 ? (pop_to(w, idx, 0), Walk::go) : Walk::not_conic;
  }
}

// One instruction at *i; *i advances past it.
Walk step(RowWalk &w, int *i, int end) {
  // This pointer serves for reading only until a handler is called; the handlers may reallocate
  // the code and index it through word.
  const int *c = w.eq.code.data();
  const int op = c[*i];
  const int words = instruction_words(c, *i, end);
  if (words < 0) return w.rc = ZQERR_INSTRUCTION_SYNTAX, Walk::error;
  const int at = *i;
  *i += words;
  if (op == 0) return Walk::go;
  if (op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR || op == EP_PUSH_SPAR ||
      op == EP_PI || op == EP_FALSE || op == EP_TRUE)
    return w.stack.push_back({at, op == EP_PUSH_VAR ? 1 : 0}), Walk::go;
  if (op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR) {
    // A vector push yields one stack entry per element, starting at that element's own word.
    for (int k = 0; k < c[at + 1]; ++k) w.stack.push_back({at + 2 + k, op == EP_VPUSH_VAR ? 1 : 0});
    return Walk::go;
  }
  if (op == EP_USRCOD) return word(w, at) = 0, word(w, at + 1) = 0, Walk::go;
  const int arity = opcode_arity(op);
  if (arity >= 1) {
    // A short stack means malformed code, which is an error and not merely a row that is not
    // conic.
    if (static_cast<int>(w.stack.size()) < arity) return w.rc = ZQERR_INSTRUCTION_SYNTAX, Walk::error;
    if (arity == 1) return unary(w, op, at);
    if (arity == 2) return binary(w, op, at);
    const size_t idx = w.stack.size() - static_cast<size_t>(arity);
    for (size_t k = idx; k < w.stack.size(); ++k)
      if (w.stack[k].cls > 0) return Walk::not_conic;
    return pop_to(w, idx, 0), Walk::go;
  }
  const int n = counted_arguments(c, at);
  if (n < 1) return Walk::not_conic;  // operand lists and empty counts: settled as not conic
  if (static_cast<int>(w.stack.size()) < n) return w.rc = ZQERR_INSTRUCTION_SYNTAX, Walk::error;
  const size_t idx = w.stack.size() - static_cast<size_t>(n);
  int cls = 0;
  for (size_t k = idx; k < w.stack.size(); ++k) cls = std::max(cls, w.stack[k].cls);
  pop_to(w, idx, cls);
  if (op == EP_SUM || op == EP_AVG) return Walk::go;
  // Apart from sums and averages, a counted operator is accepted only when its arguments are all
  // constant.
  if (cls > 0) return w.R = 0, Walk::not_conic;
  return Walk::go;
}

}  // namespace

// Drops cone k and closes the gap. With begins {0, 3, 6, 9}, removing cone 1 erases members 3 to 5
// and leaves begins {0, 3, 6}.
void CONEdata::remove(int k) {
  const size_t u = static_cast<size_t>(k);
  const int b = begins[u], e = begins[u + 1];
  members.erase(members.begin() + b, members.begin() + e);
  types.erase(types.begin() + k), powers.erase(powers.begin() + k);
  begins.erase(begins.begin() + k + 1);
  for (size_t q = u + 1; q < begins.size(); ++q) begins[q] -= e - b;
}

int ZQconicReformEquation(ZQmodel *model, int list, int row, OperandStack &stack, CONEdata &cones,
                          int *conic) {
  *conic = 0;
  if (list != 0 && list != 1) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  if (row < 0 || row >= eq.nrows) return ZQERR_INSTRUCTION_SYNTAX;
  // The end is fixed before the walk, so definitions appended to the constraint list are not
  // walked.
  const int begin = eq.start[static_cast<size_t>(row)], end = eq.end[static_cast<size_t>(row)];
  if (begin >= end) return ZQERR_INSTRUCTION_SYNTAX;
  double tol = 1e-10;
  model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &tol);
  stack.clear();
  RowWalk w{model, st, list, eq, stack, cones, tol};
  Walk r = Walk::go;
  for (int i = begin; i < end && r == Walk::go;) r = step(w, &i, end);
  if (r == Walk::error) return w.rc;
  if (r == Walk::not_conic) return 0;
  // Well-formed postfix code leaves exactly one operand, the row's value.
  if (stack.size() != 1) return ZQERR_INSTRUCTION_SYNTAX;
  *conic = w.R && stack[0].cls <= 2 ? 1 : 0;
  return 0;
}
