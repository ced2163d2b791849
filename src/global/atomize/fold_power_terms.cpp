// Folding at load, rows that are sums of power terms c*(a + b*x)^p: the
// terms are read, combined per variable (like terms add up, linear terms
// of one variable merge, constants collect in K), and written back as
// K + the terms that are not negligible over the variable's bounds. A row
// of any other shape is folded instruction by instruction instead.
// (b*x)^p is read as b^p * x^p only where that is defined for every x: an
// integer power or b > 0.
#include <cmath>

#include "funcs/interval.h"
#include "global/atomize/fold.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52

bool splits(double b, double p) { return b > 0 || p == std::trunc(p); }

// Matches the opcodes `shape` (0 for an operand word of a number, -1 of a
// variable) at old[pc]; fills the numbers and the variable.
bool match(const std::vector<int> &old, int pc, int end, std::initializer_list<int> shape,
           const Instruction &st, std::vector<double> &nums, int *var) {
  if (pc + static_cast<int>(shape.size()) > end) return false;
  nums.clear();
  int k = pc;
  for (int w : shape) {
    const int at = old[static_cast<size_t>(k)];
    if (w == 0) nums.push_back(fold_number(st, at));
    else if (w == -1) *var = at;
    else if (at != w) return false;
    ++k;
  }
  return true;
}

}  // namespace

// One term at *pc; after the first term, its EP_PLUS (or, for a constant,
// EP_MINUS, which negates it) is consumed too. 1 when a term was read.
int checkPowerTerm(const Instruction &st, const std::vector<int> &old, int *pc, int end, bool first,
                   PowerTermRead *t) {
  constexpr int N = EP_PUSH_NUM, V = EP_PUSH_VAR, M = EP_MULTIPLY, P = EP_PLUS, W = EP_POWER;
  std::vector<double> n;
  int var = 0, used = 0;
  if (match(old, *pc, end, {N, 0, N, 0, V, -1, M, N, 0, W, M}, st, n, &var)) {
    *t = {0, n[1], n[0], n[2], var}, used = 11;
  } else if (match(old, *pc, end, {N, 0, N, 0, N, 0, V, -1, M, P, N, 0, W, M}, st, n, &var)) {
    *t = {n[1], n[2], n[0], n[3], var}, used = 14;
  } else if (match(old, *pc, end, {N, 0, N, 0, V, -1, M, N, 0, P, N, 0, W, M}, st, n, &var)) {
    *t = {n[2], n[1], n[0], n[3], var}, used = 14;
  } else if (match(old, *pc, end, {N, 0, V, -1, N, 0, W, M}, st, n, &var)) {
    *t = {0, 1, n[0], n[1], var}, used = 8;
  } else if (match(old, *pc, end, {N, 0}, st, n, &var)) {
    *t = {1, 1, n[0], 0, 0}, used = 2;
  } else {
    return 0;
  }
  if (var < 0 || var >= st.vars.count) return 0;
  int after = *pc + used;
  if (!first) {
    if (after >= end) return 0;
    const int op = old[static_cast<size_t>(after)];
    if (op == EP_MINUS && used == 2) t->c = -t->c;
    else if (op != EP_PLUS) return 0;
    ++after;
  }
  *pc = after;
  return 1;
}

void evaluatePowerTerm(double *lo, double *hi, double a, double b, double c, double p, double xl,
                       double xh) {
  double bl = 0, bh = 0, sl = 0, sh = 0, pl = 0, ph = 0;
  IntervalMultiply(&bl, &bh, b, b, xl, xh);
  IntervalPlus(&sl, &sh, a, a, bl, bh);
  IntervalPower(&pl, &ph, sl, sh, p, p);
  IntervalMultiply(lo, hi, c, c, pl, ph);
}

namespace {

// Adds one term to x's list (or to K).
void combine(const Instruction &st, PowerTermRead t, std::vector<PowerTermList> &terms, double *K) {
  const size_t j = static_cast<size_t>(t.var);
  double lo = 0, hi = 0;
  IntervalMultiply(&lo, &hi, t.b, t.b, st.vars.lb[j], st.vars.ub[j]);
  const double m = std::min(std::fabs(lo), std::fabs(hi)), M = std::max(std::fabs(lo), std::fabs(hi));
  if (kEps * m > std::fabs(t.a)) t.a = 0;
  else if (M <= std::fabs(t.a) * kEps) t.b = 0;
  if (t.b == 0) return void(*K += t.c * std::pow(t.a, t.p));
  if (std::fabs(t.p) < kEps) return void(*K += t.c);
  if (t.c == 0) return;
  for (PowerTerm &l : terms[j]) {
    if (t.a == 0 && l.a == 0 && l.b == 1 && std::fabs(t.p - l.p) < kEps && splits(t.b, t.p))
      return void(l.c += std::pow(t.b, t.p) * t.c);
    if (std::fabs(t.a - l.a) < kEps && std::fabs(t.b - l.b) < kEps && std::fabs(t.p - l.p) < kEps)
      return void(l.c += t.c);
    if (std::fabs(t.p - 1) < kEps && std::fabs(l.p - 1) < kEps) {
      l.a = t.a * t.c + l.a * l.c, l.b = t.b * t.c + l.b * l.c, l.c = 1;
      return;
    }
  }
  if (t.a != 0 && std::fabs(t.p - 1) < kEps) terms[j].push_back({t.a * t.c, t.b * t.c, 1, 1});
  else if (t.a != 0 || !splits(t.b, t.p)) terms[j].push_back({t.a, t.b, t.c, t.p});
  else terms[j].push_back({0, 1, std::pow(t.b, t.p) * t.c, t.p});
}

int emit_terms(ZQmodel *model, Equation &eq, const std::vector<PowerTermList> &terms, double K) {
  const Instruction &st = *model->instr;
  if (int rc = fold_emit_number(model, eq, K)) return rc;
  double U = std::fabs(K);
  for (size_t j = 0; j < terms.size(); ++j)
    for (const PowerTerm &t : terms[j]) {
      double l = 0, u = 0;
      evaluatePowerTerm(&l, &u, t.a, t.b, t.c, t.p, st.vars.lb[j], st.vars.ub[j]);
      if (kEps * U > std::max(std::fabs(l), std::fabs(u))) continue;
      U += std::min(std::fabs(l), std::fabs(u));
      if (int rc = fold_emit_number(model, eq, t.c)) return rc;
      if (t.a == 0 && t.b == 1) {
        fold_emit(eq, {EP_PUSH_VAR, static_cast<int>(j)});
      } else {
        if (int rc = fold_emit_number(model, eq, t.a)) return rc;
        if (int rc = fold_emit_number(model, eq, t.b)) return rc;
        fold_emit(eq, {EP_PUSH_VAR, static_cast<int>(j), EP_MULTIPLY, EP_PLUS});
      }
      if (int rc = fold_emit_number(model, eq, t.p)) return rc;
      fold_emit(eq, {EP_POWER, EP_MULTIPLY, EP_PLUS});
    }
  return 0;
}

}  // namespace

int ZQsuboutEquation_combineTerm(ZQmodel *model, int list, Equation &eq, const std::vector<int> &old,
                                 int begin, int end, FoldStack &stack,
                                 std::vector<PowerTermList> &terms) {
  for (PowerTermList &t : terms) t.clear();
  if (begin >= end) return 0;
  const Instruction &st = *model->instr;
  double K = 0;
  PowerTermRead t;
  std::vector<PowerTermRead> read;
  for (int pc = begin; pc < end;) {
    if (!checkPowerTerm(st, old, &pc, end, read.empty(), &t))
      return ZQsuboutEquation(model, list, eq, old, begin, end, stack);
    read.push_back(t);
  }
  for (const PowerTermRead &r : read) combine(st, r, terms, &K);
  return emit_terms(model, eq, terms, K);
}
