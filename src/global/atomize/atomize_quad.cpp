// Atomization, quadratic splitting and the driver. A quadratic row is read
// as a polynomial of degree 2 (constant, linear terms, products); every
// product gets one product variable w = x*y (w = x^2, w >= 0, for a
// square), shared by every row that uses it, and the row becomes one
// linear row over the variables and the product variables. On a
// relaxation model the products are recorded in the quadratic term list
// and the semidefinite blocks are built at the end.
#include <cmath>
#include <map>

#include "global/atomize/atomize.h"
#include "global/atomize/quad_term_list.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"

namespace {

// Coefficients smaller than this in magnitude are dropped when a row is split.
constexpr double kEps = 2.220446049250313e-16;
constexpr double kInfinity = 1e30;

// A polynomial of degree at most 2: keys -1 (constant), v (linear),
// and n + x*n + y for the product of x >= y.
using Poly = std::map<long, double>;

// With n = 10 the product of variables 7 and 3 has key 10 + 7*10 + 3 = 83, and 83 - 10 = 73 splits
// back into 7 and 3. Keys are meaningful only with the n they were built with.
struct PolyWalk {
  const Instruction &st;
  long n;
  bool ok = true;
  long key(int x, int y) const { return n + static_cast<long>(std::max(x, y)) * n + std::min(x, y); }
  int degree(long k) const { return k < 0 ? 0 : k < n ? 1 : 2; }
  // The result is built separately, so both arguments may be the same polynomial, as in a square.
  // Degree is judged by the keys present, even those whose coefficient has cancelled to 0; above 2
  // the walk is marked failed and the partial result must not be used.
  Poly product(const Poly &a, const Poly &b) {
    Poly out;
    for (auto &[ka, va] : a)
      for (auto &[kb, vb] : b) {
        if (degree(ka) + degree(kb) > 2) return ok = false, out;
        long k = -1;
        if (ka < 0) k = kb;
        else if (kb < 0) k = ka;
        else k = key(static_cast<int>(ka), static_cast<int>(kb));
        // Equal keys add up: (x + y) squared reaches the key of x*y twice and gets coefficient 2.
        out[k] += va * vb;
      }
    return out;
  }
};

// Neither the table index nor the reserved slot is range-checked, so the operand must come from a
// well-formed row.
double number(const Instruction &st, int operand) {
  if (operand >= 0) return st.nums.values[static_cast<size_t>(operand)];
  return operand == ZQ_NUMOP_ONE ? 1 : operand == ZQ_NUMOP_MINUS_ONE ? -1 : operand == ZQ_NUMOP_ZERO ? 0 : st.reserved[-operand - 1];
}

// Cancelled terms are ignored, so x - x + 2 counts as the constant 2, and an empty polynomial as
// 0.
bool constant_of(const Poly &p, double *c) {
  for (auto &[k, v] : p)
    if (k >= 0 && v != 0) return false;
  auto it = p.find(-1);
  *c = it == p.end() ? 0 : it->second;
  return true;
}

// Sums, averages and sums of products over the top entries: `count`
// entries (SUMPROD: h terms of k factors, factor v of term j at j + v h).
bool counted_polynomial(PolyWalk &w, std::vector<Poly> &stack, int op, int count, int k) {
  // The entry count is formed in 64 bits, so a large pair of SUMPROD counts cannot overflow before
  // it is compared with the stack size.
  const long long n = op == EP_SUMPROD ? static_cast<long long>(count) * k : count;
  if (count < 1 || k < 1 || n > static_cast<long long>(stack.size())) return false;
  const size_t p = stack.size() - static_cast<size_t>(n);
  Poly out;
  // For a SUMPROD with h = 2 and k = 2 over entries a0 a1 b0 b1, term 0 is a0*b0 and term 1 is
  // a1*b1.
  for (int j = 0; j < (op == EP_SUMPROD ? count : static_cast<int>(n)); ++j) {
    Poly term = stack[p + static_cast<size_t>(j)];
    for (int v = 1; op == EP_SUMPROD && v < k; ++v)
      term = w.product(term, stack[p + static_cast<size_t>(j) + static_cast<size_t>(v) * count]);
    for (auto &[key, val] : term) out[key] += op == EP_AVG ? val / static_cast<double>(n) : val;
  }
  stack.resize(p);
  stack.push_back(std::move(out));
  return w.ok;
}

// The row's polynomial; false when the row is not of degree 2 in this form.
bool read_polynomial(const Instruction &st, const Equation &eq, int row, Poly *out) {
  // Runs the postfix code on a stack of polynomials instead of numbers. *out is written only on
  // success, so a caller can leave the row as it is when this returns false.
  PolyWalk w{st, st.vars.count};
  std::vector<Poly> stack;
  const int end = eq.end[static_cast<size_t>(row)];
  for (int pc = eq.start[static_cast<size_t>(row)]; pc < end && w.ok;) {
    const int n = instruction_words(eq.code.data(), pc, end);
    if (n < 0) return false;
    const int op = eq.code[static_cast<size_t>(pc)], arg = n > 1 ? eq.code[static_cast<size_t>(pc) + 1] : 0;
    // Advancing first puts an instruction's last word at pc - 1, which is where the SUMPROD case
    // below finds its factor count.
    pc += n;
    // Erased words and these two codes leave the stack as it is.
    if (op == 0 || op == EP_USRCOD || op == EP_POSATE) continue;
    if (op == EP_PUSH_NUM) { stack.push_back({{-1, number(st, arg)}}); continue; }
    if (op == EP_PUSH_VAR) { stack.push_back({{arg, 1.0}}); continue; }
    if (op == EP_NEGATE || op == EP_SQR) {
      if (stack.empty()) return false;
      if (op == EP_NEGATE) for (auto &[k, v] : stack.back()) v = -v;
      else stack.back() = w.product(stack.back(), stack.back());
      continue;
    }
    if (op == EP_SUM || op == EP_AVG || op == EP_SUMPROD) {
      if (!counted_polynomial(w, stack, op, arg, n > 2 ? eq.code[static_cast<size_t>(pc) - 1] : 1)) return false;
      continue;
    }
    if (stack.size() < 2) return false;
    // The right operand is copied before the pop destroys it; the left one then sits on top and is
    // updated in place.
    Poly b = stack.back();
    stack.pop_back();
    Poly &a = stack.back();
    double c = 0;
    switch (op) {
      case EP_PLUS: for (auto &[k, v] : b) a[k] += v; break;
      case EP_MINUS: for (auto &[k, v] : b) a[k] -= v; break;
      case EP_MULTIPLY: a = w.product(a, b); break;
      case EP_DIVIDE:
        // Division keeps the polynomial form only for a nonzero constant divisor.
        if (!constant_of(b, &c) || c == 0) return false;
        for (auto &[k, v] : a) v /= c;
        break;
      case EP_POWER:
        // Only the constant exponents 1 and 2 are accepted, and exponent 1 leaves the base
        // unchanged.
        if (!constant_of(b, &c) || (c != 2 && c != 1)) return false;
        if (c == 2) a = w.product(a, a);
        break;
      default: return false;
    }
  }
  if (!w.ok || stack.size() != 1) return false;
  *out = stack[0];
  return true;
}

// An existing definition x*y - w (or x SQR - w) in the constraint list.
int check_repeat_bilinear_term(const Equation &con, int x, int y) {
  // Rows are matched on their raw words: x*y - w takes 8 words with w at position 6, a square 6
  // words with w at position 4. The factors of a product may stand in either order.
  for (int i = 0; i < con.nrows; ++i) {
    const int *c = con.code.data() + con.start[static_cast<size_t>(i)];
    const int len = con.end[static_cast<size_t>(i)] - con.start[static_cast<size_t>(i)];
    if (x != y && len == 8 && c[0] == EP_PUSH_VAR && c[2] == EP_PUSH_VAR && c[4] == EP_MULTIPLY &&
        c[5] == EP_PUSH_VAR && c[7] == EP_MINUS && ((c[1] == x && c[3] == y) || (c[1] == y && c[3] == x)))
      return c[6];
    if (x == y && len == 6 && c[0] == EP_PUSH_VAR && c[1] == x && c[2] == EP_SQR && c[3] == EP_PUSH_VAR &&
        c[5] == EP_MINUS)
      return c[4];
  }
  return -1;
}

// When the row being split is itself a plain definition of x*y, the lookup finds that row and
// nothing is appended.
int product_variable(ZQmodel *model, int x, int y, int *w) {
  Instruction &st = *model->instr;
  *w = check_repeat_bilinear_term(st.con, x, y);
  if (*w < 0) {
    *w = store_add_variable(st, x == y ? 0 : -kInfinity, kInfinity);
    Equation &con = st.con;
    if (int rc = PushInstruction(con, EP_PUSH_VAR, x)) return rc;
    if (x != y) {
      if (int rc = PushInstruction(con, EP_PUSH_VAR, y)) return rc;
      if (int rc = PushInstruction(con, EP_MULTIPLY, 0)) return rc;
    } else if (int rc = PushInstruction(con, EP_SQR, 0)) {
      return rc;
    }
    if (int rc = PushInstruction(con, EP_PUSH_VAR, *w)) return rc;
    if (int rc = PushInstruction(con, EP_MINUS, 0)) return rc;
    if (int rc = AddConstraint(con, 'E')) return rc;
    con.cls[static_cast<size_t>(con.nrows) - 1] = kFormQuadratic;
  }
  // Reused variables are offered too, so products defined before this call also reach the term
  // list.
  if (model->relax_mark) quad_terms_offer(st, x, y, *w);
  return 0;
}

// Adds coef*var to a sum already begun in the open row: the closing EP_PLUS needs a left operand,
// so something must have been pushed before the first call.
int push_term(Instruction &st, double coef, int var) {
  int index = 0;
  if (int rc = AddNumber(st.nums, &index, coef)) return rc;
  for (auto [op, arg] : {std::pair{EP_PUSH_NUM, index}, {EP_PUSH_VAR, var}, {EP_MULTIPLY, 0}, {EP_PLUS, 0}})
    if (int rc = PushInstruction(st.con, op, arg)) return rc;
  return 0;
}

}  // namespace

int atomizeQuadEquation(ZQmodel *model, int list, int row) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  Poly poly;
  // A row that cannot be read as such a polynomial is left unchanged and reported as success.
  if (!read_polynomial(st, eq, row, &poly)) return 0;
  // Taken before any product variable is added, so it equals the n used for the keys; a later
  // count would decode the products wrongly.
  const long n = st.vars.count;
  double c0 = 0;
  std::vector<std::pair<int, double>> linear;
  std::vector<std::pair<std::pair<int, int>, double>> bilinear;
  for (auto &[k, v] : poly) {
    if (std::fabs(v) < kEps) continue;
    if (k < 0) c0 += v;
    else if (k < n) linear.push_back({static_cast<int>(k), v});
    else bilinear.push_back({{static_cast<int>((k - n) / n), static_cast<int>((k - n) % n)}, v});
  }
  if (model->relax_mark)
    if (int rc = quad_terms_ensure(st)) return rc;
  std::vector<int> w(bilinear.size());
  for (size_t t = 0; t < bilinear.size(); ++t)
    if (int rc = product_variable(model, bilinear[t].first.first, bilinear[t].first.second, &w[t])) return rc;
  // Tested only after the loop above, so that a definition's product is still offered to the term
  // list on a relaxation model.
  if (bilinear.size() == 1 && linear.size() == 1 && c0 == 0 && linear[0].second == -1 &&
      st.vars.tags[static_cast<size_t>(linear[0].first)] < 0)
    return 0;  // already a definition
  // Kept as positions, not pointers, because appending rows may move the code of the constraint
  // list.
  const int b = eq.start[static_cast<size_t>(row)], e = eq.end[static_cast<size_t>(row)];
  int k = -1;
  // k is the variable that the row defines, looked for only among the last rows_added constraints.
  // For x*y + 2x - k the appended row reads 0 + 2x + 1*w - k = 0, with k's own term skipped in the
  // sum because it is pushed at the end.
  if (list == 1 && row >= st.con.nrows - st.con.rows_added && e - b >= 3 && eq.code[static_cast<size_t>(e) - 1] == EP_MINUS &&
      eq.code[static_cast<size_t>(e) - 3] == EP_PUSH_VAR)
    k = eq.code[static_cast<size_t>(e) - 2];
  int index = 0;
  if (int rc = AddNumber(st.nums, &index, c0)) return rc;
  // The constant is pushed even when it is 0, since it starts the sum that each push_term adds to.
  if (int rc = PushInstruction(st.con, EP_PUSH_NUM, index)) return rc;
  for (auto &[v, a] : linear)
    if (v != k)
      if (int rc = push_term(st, a, v)) return rc;
  for (size_t t = 0; t < bilinear.size(); ++t)
    if (int rc = push_term(st, bilinear[t].second, w[t])) return rc;
  // Without such a k, a new free variable z takes the polynomial's value: x*y + 3x gives 0 + 3x +
  // 1*w - z = 0, and the row keeps its type but reads just z.
  const int z = k >= 0 ? k : store_add_variable(st, -kInfinity, kInfinity);
  if (int rc = PushInstruction(st.con, EP_PUSH_VAR, z)) return rc;
  if (int rc = PushInstruction(st.con, EP_MINUS, 0)) return rc;
  if (int rc = AddConstraint(st.con, 'E')) return rc;
  st.con.cls[static_cast<size_t>(st.con.nrows) - 1] = kFormLinear;
  // The row now reads z (or, for a definition of k, the constant 0: the new row replaces it).
  Equation &own = list ? st.con : st.obj;
  own.code[static_cast<size_t>(b)] = k >= 0 ? EP_PUSH_NUM : EP_PUSH_VAR;
  own.code[static_cast<size_t>(b) + 1] = k >= 0 ? ZQ_NUMOP_ZERO : z;
  for (int q = b + 2; q < e; ++q) own.code[static_cast<size_t>(q)] = 0;
  return 0;
}

int ZQmolecularizeModel(ZQmodel *model) {
  if (!model || !model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  OperandStack stack;
  stack.reserve(64);
  // The counts are fixed here, so rows appended during the walk are not walked themselves.
  const int nobj = st.obj.nrows, ncon = st.con.nrows;
  st.obj.marks.assign(static_cast<size_t>(nobj) + 1, 0);
  st.con.marks.assign(static_cast<size_t>(st.con.row_cap) + 1, 0);
  for (int list : {0, 1})
    for (int i = 0; i < (list ? ncon : nobj); ++i) {
      const int before = st.con.nrows;
      if (int rc = ZQmolecularizeEquation(model, list, i, stack)) return rc;
      // Growth of the constraint list is the sign that this row needed definitions, for objective
      // rows as well.
      if (st.con.nrows > before) (list ? st.con : st.obj).marks[static_cast<size_t>(i)] = 1;
    }
  // Packing waits until the walk is over, because it closes the gaps left by erased words and so
  // shifts code positions.
  PackEqnInstruction(st.obj);
  return PackEqnInstruction(st.con);
}

int ZQatomizeModel(ZQmodel *model) {
  if (!model || !model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  // Row counts before anything is appended; they later separate the model's own rows from the
  // auxiliary ones.
  const int R_obj = st.obj.nrows, R_con = st.con.nrows;
  // This step runs first because operators and compound arguments must be replaced before the
  // remaining quadratic rows are split by their form in cls.
  if (int rc = ZQmolecularizeModel(model)) return rc;
  int quadchk = 1;
  model_get_int_param(model, ZQ_IPARAM_NLP_QUADCHK, &quadchk);
  // The parameter is held at 1 while rows are split and put back at the end, also when a step
  // fails.
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, 1);
  int rc = 0;
  // Includes the rows appended by the first step, which may be quadratic, but not those the loop
  // below appends.
  const int C1 = st.con.nrows;
  // The resize keeps the marks already set and gives the added rows 0.
  st.con.marks.resize(static_cast<size_t>(std::max(st.con.row_cap, C1)) + 1, 0);
  for (int list : {0, 1})
    for (int i = 0; i < (list ? C1 : st.obj.nrows) && !rc; ++i) {
      Equation &eq = list ? st.con : st.obj;
      if (eq.cls[static_cast<size_t>(i)] != kFormQuadratic) continue;
      const int before = st.con.nrows;
      rc = atomizeQuadEquation(model, list, i);
      Equation &own = list ? st.con : st.obj;
      // Only rows the model had on entry are marked; a split auxiliary row is not.
      if (!rc && st.con.nrows > before && i < (list ? R_con : R_obj)) own.marks[static_cast<size_t>(i)] = 1;
    }
  // Must follow the loop, once the products of all quadratic rows have been offered to the term
  // list.
  if (!rc && model->relax_mark) rc = initializeSDPcut(model);
  if (!rc) PackEqnInstruction(st.con), PackEqnInstruction(st.obj);
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, quadchk);
  return rc;
}

std::vector<int> atomize_relaxed_rows(const Instruction &st, int list) {
  const Equation &eq = list ? st.con : st.obj;
  std::vector<int> rows;
  // The marks may be longer than the list, having been sized by capacity, so the row count limits
  // the scan too.
  for (size_t i = 0; i < eq.marks.size() && static_cast<int>(i) < eq.nrows; ++i)
    if (eq.marks[i]) rows.push_back(static_cast<int>(i));
  return rows;
}
