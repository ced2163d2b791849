// Atomization of the vector products. EP_VMULT multiplies its c factors:
// after every factor is made atomic, the constants fold into one
// coefficient K and the variables are multiplied out, a chain of product
// definitions w = (running product)*v taking every variable past the
// second, so the application becomes K, K*x, K*x*y or K*w. EP_SUMPROD
// sums over its h terms the product of one entry of each of its k vectors
// (entry j of vector v is argument j + v*h): the arguments are made atomic
// and a term with more than two variable factors gets the same chain for
// all but its last variable (the chained factors read 1), so every term is
// at most a product of two variables and the application's class (0, 1 or
// 2) is what its terms make it. Every walk stays inside the application's
// words; a count that the stack cannot hold is a syntax error.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/atomize/atomize_args.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"

namespace {

int &word(AtomRow &r, int at) { return r.eq.code[static_cast<size_t>(at)]; }

void pop_to(AtomRow &r, size_t idx, int cls) {
  const int start = r.stack[idx].start;
  r.stack.resize(idx);
  r.stack.push_back({start, cls});
}

// w = x*y through the row x y * w - = 0 ('E', quadratic form), w's bounds
// the interval product of the factors' bounds.
int product_definition(AtomRow &r, int x, int y, int *w) {
  const VariableTable &v = r.st.vars;
  const size_t a = static_cast<size_t>(x), b = static_cast<size_t>(y);
  double lo = -1e30, hi = 1e30;
  IntervalMultiply(&lo, &hi, v.lb[a], v.ub[a], v.lb[b], v.ub[b]);
  lo = std::max(lo, -1e30), hi = std::min(hi, 1e30);
  const double start = v.start[a] * v.start[b];
  *w = store_add_variable(r.st, lo, hi);
  r.st.vars.start[static_cast<size_t>(*w)] = std::max(lo, std::min(hi, start));
  Equation &con = r.st.con;
  for (auto [op, arg] : {std::pair{EP_PUSH_VAR, x}, {EP_PUSH_VAR, y}, {EP_MULTIPLY, 0}, {EP_PUSH_VAR, *w},
                         {EP_MINUS, 0}})
    if (int rc = PushInstruction(con, op, arg)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  con.cls[static_cast<size_t>(con.nrows) - 1] = kFormQuadratic;
  return 0;
}

// The product of vars[0..count) as one variable, by chained definitions.
int chain_product(AtomRow &r, const std::vector<int> &vars, size_t count, int *out) {
  int run = vars[0];
  for (size_t k = 1; k < count; ++k) {
    int w = 0;
    if (int rc = product_definition(r, run, vars[k], &w)) return rc;
    run = w;
  }
  *out = run;
  return 0;
}

// Makes stack entries [first, first + n) atomic; the constants' product in
// *K, the variables in order in vars, per entry its operand in operands
// and whether it is constant in constant.
int check_factors(AtomRow &r, size_t first, size_t n, int op_at, std::vector<int> &operands,
                  std::vector<char> &constant) {
  operands.assign(n, 0), constant.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const size_t e = first + k;
    bool c = false;
    if (int rc = argument_check(r, &r.stack[e].cls, r.stack[e].start, arg_end(r, e, op_at), &c, &operands[k]))
      return rc;
    constant[k] = c;
  }
  return 0;
}

// Writes the words at p onward, erases the rest through `last`.
int write_words(AtomRow &r, int p, int last, std::initializer_list<int> words) {
  if (p + static_cast<int>(words.size()) > last + 1) return ZQERR_INTERNAL_ERROR;
  int at = p;
  for (int w : words) word(r, at++) = w;
  erase_range(r, at, last + 1);
  return 0;
}

int vmult_result(AtomRow &r, size_t first, int p, int last, double K, const std::vector<int> &vars) {
  int kidx = 0;
  if (K != 1 || vars.empty())
    if (int rc = AddNumber(r.st.nums, &kidx, K)) return rc;
  if (vars.empty()) return pop_to(r, first, 0), write_words(r, p, last, {EP_PUSH_NUM, kidx});
  int x = vars[0], rc = 0;
  if (vars.size() == 2 && (K == 1 || last - 1 - p >= 7)) {
    pop_to(r, first, 2);
    if (K == 1) return write_words(r, p, last, {EP_PUSH_VAR, x, EP_PUSH_VAR, vars[1], EP_MULTIPLY});
    return write_words(r, p, last, {EP_PUSH_NUM, kidx, EP_PUSH_VAR, x, EP_MULTIPLY, EP_PUSH_VAR, vars[1],
                                    EP_MULTIPLY});
  }
  if (vars.size() >= 2 && (rc = chain_product(r, vars, vars.size(), &x))) return rc;
  pop_to(r, first, 1);
  if (K == 1) return write_words(r, p, last, {EP_PUSH_VAR, x});
  return write_words(r, p, last, {EP_PUSH_NUM, kidx, EP_PUSH_VAR, x, EP_MULTIPLY});
}

}  // namespace

int atomize_vmult(AtomRow &r, int at) {
  const int c = word(r, at + 1);
  if (c < 1 || c > static_cast<int>(r.stack.size())) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t first = r.stack.size() - static_cast<size_t>(c);
  const int p = r.stack[first].start;
  std::vector<int> operands;
  std::vector<char> constant;
  if (int rc = check_factors(r, first, static_cast<size_t>(c), at, operands, constant)) return rc;
  double K = 1;
  std::vector<int> vars;
  for (size_t k = 0; k < operands.size(); ++k) {
    if (constant[k]) K *= atom_number(r.st, operands[k]);
    else vars.push_back(operands[k]);
  }
  return vmult_result(r, first, p, at + 1, K, vars);
}

int atomize_sumprod(AtomRow &r, int at) {
  const int h = word(r, at + 1), k = word(r, at + 2);
  if (h < 1 || k < 1 || static_cast<long long>(h) * k > static_cast<long long>(r.stack.size()))
    return ZQERR_INSTRUCTION_SYNTAX;
  const size_t n = static_cast<size_t>(h) * static_cast<size_t>(k), first = r.stack.size() - n;
  std::vector<int> operands;
  std::vector<char> constant;
  if (int rc = check_factors(r, first, n, at, operands, constant)) return rc;
  int cls = 0;
  for (int j = 0; j < h; ++j) {
    std::vector<size_t> at_var;  // stack offsets of the term's variable factors
    for (int v = 0; v < k; ++v) {
      const size_t i = static_cast<size_t>(j) + static_cast<size_t>(v) * static_cast<size_t>(h);
      if (!constant[i]) at_var.push_back(i);
    }
    if (at_var.size() > 2) {
      std::vector<int> vars;
      for (size_t i : at_var) vars.push_back(operands[i]);
      int w = 0;
      if (int rc = chain_product(r, vars, vars.size() - 1, &w)) return rc;
      word(r, r.stack[first + at_var[0]].start + 1) = w;
      for (size_t q = 1; q + 1 < at_var.size(); ++q) {
        const int s = r.stack[first + at_var[q]].start;
        word(r, s) = EP_PUSH_NUM, word(r, s + 1) = ZQ_NUMOP_ONE;
      }
      at_var.resize(2);
    }
    cls = std::max(cls, static_cast<int>(at_var.size()));
  }
  pop_to(r, first, cls);
  return 0;
}
