// Folding with cone rows: a variant of the folding at load in which an
// objective that is a sum of power terms c*(a + b*x)^p becomes linear in
// new variables z, one per term, each tied to its base y = a + b*x by a
// chain of rotated quadratic rows over new variables that encode
// z^d <= y^n for a rational n/d close to p. The chain bounds z by y^p from
// above, so only terms whose optimisation pushes z up are written this
// way (0 < p < 1, with c > 0 maximised or c < 0 minimised); every other
// term keeps its power form. Constraint rows are folded as at load.
#include <cmath>
#include <new>

#include "funcs/interval.h"
#include "global/atomize/fold.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"
#include "simplex/glp.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr int kMaxDenominator = 1024;
constexpr int kOne = -2;    // the constant 1 in a triple
constexpr int kEqual = -1;  // third entry of an equality triple
constexpr double kInfinity = 1e30;

struct Triple {
  int i, j, k;
};

// e^n <= h^g * m^l (the other n - g - l factors 1) as triples; `next` is
// the next index of a new variable.
void decompose(int n, int e, int g, int h, int l, int m, int *next, std::vector<Triple> &out) {
  for (;;) {
    if (g == n) return out.push_back({e, h, kEqual});
    if (l == n) return out.push_back({e, m, kEqual});
    if (g == 0 && l == 0) return out.push_back({e, kOne, kEqual});
    if (n == 2) {
      if (g == 0) return out.push_back({e, m, kOne});
      if (l == 0) return out.push_back({e, h, kOne});
      return out.push_back({e, h, m});
    }
    const int o = (*next)++, r = (*next)++;
    out.push_back({e, o, r});
    n /= 2;
    if (g >= n) {
      out.push_back({o, h, kEqual});
      g -= n;
    } else if (l >= n) {
      out.push_back({o, m, kEqual});
      l -= n;
    } else {
      decompose(n, o, g, h, 0, 0, next, out);
      g = 0, h = 0;
    }
    e = r;
  }
}

int push_var_or_one(Equation &con, int v) {
  return v == kOne ? PushInstruction(con, EP_PUSH_NUM, ZQ_NUMOP_ONE) : PushInstruction(con, EP_PUSH_VAR, v);
}

// z^d <= y^n as rows over new variables in [0, 1e30].
int convert_cone(Instruction &st, int z, int y, int n, int d) {
  int N = 1;
  while (N < d) N *= 2;
  std::vector<Triple> triples;
  const int first_new = st.vars.count;
  int next = first_new;
  decompose(N, z, n, y, N - d, z, &next, triples);
  for (int v = first_new; v < next; ++v) store_add_variable(st, 0, kInfinity);
  Equation &con = st.con;
  for (const Triple &t : triples) {
    if (int rc = PushInstruction(con, EP_PUSH_VAR, t.i)) return rc;
    if (t.k == kEqual) {
      if (int rc = push_var_or_one(con, t.j)) return rc;
      if (int rc = PushInstruction(con, EP_MINUS, 0)) return rc;
      if (int rc = AddConstraint(con, 'E')) return rc;
      continue;
    }
    if (int rc = PushInstruction(con, EP_SQR, 0)) return rc;
    if (int rc = push_var_or_one(con, t.j)) return rc;
    if (int rc = push_var_or_one(con, t.k)) return rc;
    for (int op : {EP_MULTIPLY, EP_MINUS})
      if (int rc = PushInstruction(con, op, 0)) return rc;
    if (int rc = AddConstraint(con, 'L')) return rc;
  }
  return 0;
}

// Adds a term to x's list, merging like terms within `tol`.
void combine2(const Instruction &st, PowerTermRead t, std::vector<PowerTermList> &terms, double *K,
              double tol) {
  const size_t j = static_cast<size_t>(t.var);
  if (std::fabs(t.b) < kEps) return void(*K += t.c * std::pow(t.a, t.p));
  if (std::fabs(t.p) < kEps) return void(*K += t.c);
  if (std::fabs(t.c) < kEps) return;
  double lo = 0, hi = 0;
  IntervalMultiply(&lo, &hi, t.b, t.b, st.vars.lb[j], st.vars.ub[j]);
  if (std::min(std::fabs(lo), std::fabs(hi)) * 2.220446049250313e-15 > std::fabs(t.a)) t.a = 0;
  const bool splits = t.b > 0 || t.p == std::trunc(t.p);
  for (PowerTerm &l : terms[j]) {
    if (std::fabs(t.a) < kEps && std::fabs(l.a) < kEps && l.b == 1 && std::fabs(t.p - l.p) < tol && splits)
      return void(l.c += std::pow(t.b, t.p) * t.c);
    if (std::fabs(t.a - l.a) < tol && std::fabs(t.b - l.b) < tol && std::fabs(t.p - l.p) < tol)
      return void(l.c += t.c);
    if (std::fabs(t.p - 1) < tol && std::fabs(l.p - 1) < tol) {
      l.a = t.a * t.c + l.a * l.c, l.b = t.b * t.c + l.b * l.c, l.c = 1;
      return;
    }
  }
  if (std::fabs(t.a) < kEps && splits) terms[j].push_back({0, 1, std::pow(t.b, t.p) * t.c, t.p});
  else if (std::fabs(t.p - 1) < tol) terms[j].push_back({t.a * t.c, t.b * t.c, 1, 1});
  else terms[j].push_back({t.a, t.b, t.c, t.p});
}

// One kept term of the objective through z and its cone rows.
int emit_cone_term(ZQmodel *model, Equation &eq, const PowerTerm &t, int x) {
  Instruction &st = *model->instr;
  double bl = 0, bh = 0, yl = 0, yh = 0, zl = 0, zh = 0;
  IntervalMultiply(&bl, &bh, t.b, t.b, st.vars.lb[static_cast<size_t>(x)], st.vars.ub[static_cast<size_t>(x)]);
  IntervalPlus(&yl, &yh, t.a, t.a, bl, bh);
  IntervalPower(&zl, &zh, yl, yh, t.p, t.p);
  const int y = store_add_variable(st, yl, yh);
  Equation &con = st.con;
  int ia = 0, ib = 0;
  if (int rc = AddNumber(st.nums, &ia, t.a)) return rc;
  if (int rc = AddNumber(st.nums, &ib, t.b)) return rc;
  for (auto [op, arg] : {std::pair{EP_PUSH_VAR, y}, {EP_PUSH_NUM, ia}, {EP_MINUS, 0},
                         {EP_PUSH_NUM, ib}, {EP_PUSH_VAR, x}, {EP_MULTIPLY, 0}, {EP_MINUS, 0}})
    if (int rc = PushInstruction(con, op, arg)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  const int z = store_add_variable(st, zl, zh);
  fold_emit(eq, {EP_PUSH_VAR, z});
  if (int rc = fold_emit_number(model, eq, t.c)) return rc;
  fold_emit(eq, {EP_MULTIPLY, EP_PLUS});
  int n = 0, d = 1;
  decimal2rational(&n, &d, t.p);
  return convert_cone(st, z, y, n, d);
}

int emit_power_term(ZQmodel *model, Equation &eq, const PowerTerm &t, int x) {
  if (int rc = fold_emit_number(model, eq, t.c)) return rc;
  if (t.a == 0 && t.b == 1) {
    fold_emit(eq, {EP_PUSH_VAR, x});
  } else {
    if (int rc = fold_emit_number(model, eq, t.a)) return rc;
    if (int rc = fold_emit_number(model, eq, t.b)) return rc;
    fold_emit(eq, {EP_PUSH_VAR, x, EP_MULTIPLY, EP_PLUS});
  }
  if (int rc = fold_emit_number(model, eq, t.p)) return rc;
  fold_emit(eq, {EP_POWER, EP_MULTIPLY, EP_PLUS});
  return 0;
}

int ZQsuboutEquation_combineTerm2(ZQmodel *model, int list, Equation &eq, const std::vector<int> &old,
                                  int begin, int end, FoldStack &stack,
                                  std::vector<PowerTermList> &terms, double tol, int sense) {
  for (PowerTermList &t : terms) t.clear();
  if (begin >= end) return 0;
  const Instruction &st = *model->instr;
  std::vector<PowerTermRead> read;
  PowerTermRead t;
  for (int pc = begin; pc < end;) {
    if (!checkPowerTerm(st, old, &pc, end, read.empty(), &t))
      return ZQsuboutEquation(model, list, eq, old, begin, end, stack);
    read.push_back(t);
  }
  double K = 0;
  for (const PowerTermRead &r : read) combine2(st, r, terms, &K, tol);
  if (int rc = fold_emit_number(model, eq, K)) return rc;
  double U = std::fabs(K);
  for (size_t j = 0; j < terms.size(); ++j)
    for (const PowerTerm &p : terms[j]) {
      double l = 0, u = 0;
      evaluatePowerTerm(&l, &u, p.a, p.b, p.c, p.p, model->instr->vars.lb[j], model->instr->vars.ub[j]);
      if (tol * U > std::max(std::fabs(l), std::fabs(u))) continue;
      U += std::min(std::fabs(l), std::fabs(u));
      const bool upward = (sense == ZQ_MAX) == (p.c > 0);
      const int x = static_cast<int>(j);
      const int rc = p.p > 0 && p.p < 1 && upward ? emit_cone_term(model, eq, p, x)
                                                  : emit_power_term(model, eq, p, x);
      if (rc) return rc;
    }
  return 0;
}

int rewrite_list2(ZQmodel *model, int list, FoldStack &stack, std::vector<PowerTermList> &terms,
                  double tol) {
  Equation &eq = list ? model->instr->con : model->instr->obj;
  const std::vector<int> old(eq.code.begin(), eq.code.begin() + eq.code_len);
  const int rows = eq.nrows;  // rows appended by the cone terms keep their code
  eq.code_len = 0;
  for (int i = 0; i < rows; ++i) {
    const size_t r = static_cast<size_t>(i);
    const int b = eq.start[r], e = eq.end[r];
    eq.start[r] = eq.code_len;
    const int prop = r < eq.props.size() ? eq.props[r] : 0;
    const int sense = eq.type[r] == 'G' ? ZQ_MAX : ZQ_MIN;
    const int rc = list == 0 && prop != 2
                       ? ZQsuboutEquation_combineTerm2(model, list, eq, old, b, e, stack, terms, tol, sense)
                       : ZQsuboutEquation(model, list, eq, old, b, e, stack);
    eq.end[r] = eq.code_len;
    eq.len[r] = eq.end[r] - eq.start[r];
    if (rc) return rc;
  }
  eq.start[static_cast<size_t>(rows)] = eq.code_len;
  eq.erased = 0;
  return 0;
}

}  // namespace

void decimal2rational(int *n, int *d, double value) {
  // The exact binary fraction num / den of the value.
  double num = value, den = 1;
  while (num != std::floor(num) && den < 1e300) num *= 2, den *= 2;
  long long h2 = 0, h1 = 1, k2 = 1, k1 = 0;
  double x = num, y = den;
  while (y != 0) {
    const double q = std::floor(x / y);
    const long long a = static_cast<long long>(q);
    const long long k = a * k1 + k2;
    if (k > kMaxDenominator) {
      const long long semi = k1 > 0 ? (kMaxDenominator - k2) / k1 : 0;
      if (2 * semi >= a && semi > 0) h1 = semi * h1 + h2, k1 = semi * k1 + k2;
      break;
    }
    const long long h = a * h1 + h2;
    h2 = h1, h1 = h, k2 = k1, k1 = k;
    const double rest = x - q * y;
    x = y, y = rest;
  }
  *n = static_cast<int>(h1), *d = static_cast<int>(k1 > 0 ? k1 : 1);
}

int ZQsuboutModel2(ZQmodel *model) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  double tol = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &tol);
  const int before = st.obj.code_len + st.con.code_len;
  try {
    FoldStack stack;
    std::vector<PowerTermList> terms(static_cast<size_t>(st.vars.count));
    for (int list : {0, 1})
      if (int rc = rewrite_list2(model, list, stack, terms, tol)) return rc;
    if (int rc = ZQpackNums(model)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (ZQI_max_printlevel(model))
    ZQlogmod(model, 1, "\nZQsuboutModel reduce instructions from %d to %d\n", before,
             st.obj.code_len + st.con.code_len);
  return 0;
}
