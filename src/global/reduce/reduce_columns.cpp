// Column eliminations of a model reduction. A free column singleton whose
// row can always be satisfied through it takes the row out of the model; a
// zero-cost slack column of an equality turns the equality into an
// inequality; a variable of a two-variable linear equality is expressed
// through the other one. Only variables that enter their rows linearly are
// eliminated. Two-variable substitutions may chain into cycles; the cycle
// check keeps one member of each and puts its defining row back.
#include <algorithm>
#include <cmath>

#include "global/reduce/reduce_work.h"

namespace {

int column_row(const ReduceWork &w, int j) { return w.crow[static_cast<size_t>(w.cbeg[static_cast<size_t>(j)])]; }
double column_coef(const ReduceWork &w, int j) { return w.cval[static_cast<size_t>(w.cbeg[static_cast<size_t>(j)])]; }

// The range of row i's code over the current bounds with variable j at 0.
bool row_range(ReduceWork &w, int i, int j, double *lo, double *hi) {
  std::vector<double> lb = w.lb, ub = w.ub;
  lb[static_cast<size_t>(j)] = ub[static_cast<size_t>(j)] = 0.0;
  const Instruction &st = *w.m->instr;
  std::vector<double> x = st.vars.start.size() >= static_cast<size_t>(w.n)
                              ? std::vector<double>(st.vars.start.begin(), st.vars.start.begin() + w.n)
                              : w.val;
  for (int q = 0; q < w.n; ++q) x[static_cast<size_t>(q)] = std::clamp(x[static_cast<size_t>(q)], lb[static_cast<size_t>(q)], ub[static_cast<size_t>(q)]);
  double f = 0;
  return ZQexecuteInstruct(w.m, 1, 1, i, 0, 0, 0, x.data(), lb.data(), ub.data(), &f, nullptr, lo,
                           hi) == 0;
}

// Whether the rest of row i stays within what a·x_j can balance over the bounds of j.
bool implied_bounds_hold(ReduceWork &w, int i, int j, double a, char type) {
  double lo = 0, hi = 0;
  if (!row_range(w, i, j, &lo, &hi)) return false;
  const double l = w.lb[static_cast<size_t>(j)], u = w.ub[static_cast<size_t>(j)], phi = w.phi;
  const bool linf = reduce_infinite(l), uinf = reduce_infinite(u);
  switch (type) {
    case 'L': return a > 0 ? !linf && a * l + hi <= phi : !uinf && a * u + hi <= phi;
    case 'G': return a > 0 ? !uinf && a * u + lo >= -phi : !linf && a * l + lo >= -phi;
    case 'E':
      if (a > 0) return (uinf || a * u + lo >= -phi) && (linf || a * l + hi <= phi);
      return (linf || a * l + lo >= -phi) && (uinf || a * u + hi <= phi);
    default: return false;
  }
}

bool check_SFV(ReduceWork &w, int i, int j, double a) {
  const size_t u = static_cast<size_t>(j);
  if (w.is_int[u]) return false;
  const bool linf = reduce_infinite(w.lb[u]), uinf = reduce_infinite(w.ub[u]);
  if (linf && uinf) return true;
  const char t = w.type[static_cast<size_t>(i)];
  if (t == 'L' && ((a < 0 && uinf) || (a > 0 && linf))) return true;
  if (t == 'G' && ((a < 0 && linf) || (a > 0 && uinf))) return true;
  return implied_bounds_hold(w, i, j, a, t);
}

bool singleton_candidate(const ReduceWork &w, int j) {
  const size_t u = static_cast<size_t>(j);
  if (w.ccnt[u] != 1 || w.cost[u] != 0.0 || w.is_int[u] || w.obj_nl[u] || w.nl_var[u] ||
      w.state[u] != kKept)
    return false;
  return w.kind[static_cast<size_t>(column_row(w, j))] == kRowKept && column_coef(w, j) != 0.0;
}

void substitute(ReduceWork &w, int j, int i, double a, RowKind kind) {
  w.state[static_cast<size_t>(j)] = w.n + static_cast<int>(w.subst.size());
  w.subst.push_back({j, i, a});
  w.kind[static_cast<size_t>(i)] = kind;
}

// Tests the candidate j; true when its row went on the stack.
bool try_singleton(ReduceWork &w, int j, std::vector<int> &stack) {
  const int i = column_row(w, j);
  const double a = column_coef(w, j);
  if (check_SFV(w, i, j, a)) {
    substitute(w, j, i, a, kRowSingleton);
  } else {
    const size_t u = static_cast<size_t>(j);
    const bool upper_free = w.lb[u] == 0.0 && reduce_infinite(w.ub[u]) && w.ub[u] > 0;
    const bool lower_free = w.ub[u] == 0.0 && reduce_infinite(w.lb[u]) && w.lb[u] < 0;
    if (w.type[static_cast<size_t>(i)] != 'E' || !(upper_free || lower_free)) return false;
    w.type[static_cast<size_t>(i)] = (upper_free == (a > 0)) ? 'L' : 'G';
    substitute(w, j, i, a, kRowSlack);
  }
  stack.push_back(i);
  return true;
}

// Row i leaves the column copies of its active entries.
void release_row(ReduceWork &w, int i, std::vector<int> &stack) {
  for (int k = w.rbeg[static_cast<size_t>(i)]; k < w.rbeg[static_cast<size_t>(i)] + w.rcnt[static_cast<size_t>(i)]; ++k) {
    const int j = w.rcol[static_cast<size_t>(k)];
    const int b = w.cbeg[static_cast<size_t>(j)];
    int &cnt = w.ccnt[static_cast<size_t>(j)];
    for (int q = b; q < b + cnt; ++q) {
      if (w.crow[static_cast<size_t>(q)] != i) continue;
      std::rotate(w.crow.begin() + q, w.crow.begin() + q + 1, w.crow.begin() + b + cnt);
      std::rotate(w.cval.begin() + q, w.cval.begin() + q + 1, w.cval.begin() + b + cnt);
      --cnt;
      break;
    }
    if (singleton_candidate(w, j)) try_singleton(w, j, stack);
  }
}

}  // namespace

void reduce_singleton_columns(ReduceWork &w) {
  std::vector<int> stack;
  for (int j = 0; j < w.n; ++j)
    if (singleton_candidate(w, j)) try_singleton(w, j, stack);
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (w.kind[static_cast<size_t>(i)] == kRowSingleton) release_row(w, i, stack);
  }
}

namespace {

bool pair_linked(const ReduceWork &w, int x, int y) {
  const int s = w.state[static_cast<size_t>(x)];
  if (s < w.n || s >= 2 * w.n) return false;
  const ElimEntry &e = w.subst[static_cast<size_t>(s - w.n)];
  return w.kind[static_cast<size_t>(e.row)] == kRowPair && e.other == y;
}

// The rest of row i when both its active variables are 0.
bool pair_rhs(ReduceWork &w, int i, double *r) {
  if (!w.row_nl[static_cast<size_t>(i)]) return *r = w.rhs[static_cast<size_t>(i)], true;
  double f = 0;
  if (reduce_row_value(w, i, -1, 0.0, &f)) return false;
  return *r = -f, true;
}

bool try_pair(ReduceWork &w, int i, int x, double a, int y, double b) {
  const size_t u = static_cast<size_t>(x);
  if (w.state[u] != kKept || w.is_int[u]) return false;
  if (!(reduce_infinite(w.lb[u]) && reduce_infinite(w.ub[u])) && !implied_bounds_hold(w, i, x, a, 'E'))
    return false;
  double r = 0;
  if (!pair_rhs(w, i, &r)) return false;
  substitute(w, x, i, a, kRowPair);
  ElimEntry &e = w.subst.back();
  e.r = r, e.other = y, e.other_coef = b;
  return true;
}

void pair_row(ReduceWork &w, int i) {
  const int k = w.rbeg[static_cast<size_t>(i)];
  int x1 = w.rcol[static_cast<size_t>(k)], x2 = w.rcol[static_cast<size_t>(k) + 1];
  double a1 = w.rval[static_cast<size_t>(k)], a2 = w.rval[static_cast<size_t>(k) + 1];
  if (x1 > x2) std::swap(x1, x2), std::swap(a1, a2);
  const bool nl1 = w.nl_var[static_cast<size_t>(x1)], nl2 = w.nl_var[static_cast<size_t>(x2)];
  if (nl1 && nl2) return;
  if (nl1 || nl2) {
    if (nl1) try_pair(w, i, x2, a2, x1, a1);
    else try_pair(w, i, x1, a1, x2, a2);
    return;
  }
  const bool first2 = w.ccnt[static_cast<size_t>(x2)] <= w.ccnt[static_cast<size_t>(x1)];
  const int f = first2 ? x2 : x1, s = first2 ? x1 : x2;
  const double fa = first2 ? a2 : a1, sa = first2 ? a1 : a2;
  if (try_pair(w, i, f, fa, s, sa)) return;
  if (pair_linked(w, f, s)) return;
  try_pair(w, i, s, sa, f, fa);
}

}  // namespace

void reduce_two_variable_rows(ReduceWork &w) {
  for (int i = 0; i < w.nrows && !w.error; ++i) {
    if (w.kind[static_cast<size_t>(i)] != kRowKept || w.rcnt[static_cast<size_t>(i)] != 2 ||
        w.m->contype[i] != 'E')
      continue;
    const int k = w.rbeg[static_cast<size_t>(i)];
    if (w.rval[static_cast<size_t>(k)] == 0.0 || w.rval[static_cast<size_t>(k) + 1] == 0.0) continue;
    pair_row(w, i);
  }
}

void reduce_break_cycles(ReduceWork &w) {
  // next[x]: the variable that x is expressed through, when that one is
  // itself substituted through a two-variable equality.
  auto next = [&](int x) {
    const int s = w.state[static_cast<size_t>(x)];
    if (s < w.n || s >= 2 * w.n) return -1;
    const ElimEntry &e = w.subst[static_cast<size_t>(s - w.n)];
    if (w.kind[static_cast<size_t>(e.row)] != kRowPair) return -1;
    return e.other;
  };
  std::vector<int> walk_of(static_cast<size_t>(w.n), -1);
  for (int start = 0; start < w.n; ++start) {
    if (walk_of[static_cast<size_t>(start)] >= 0 || next(start) < 0) continue;
    int x = start;
    while (x >= 0 && walk_of[static_cast<size_t>(x)] < 0 && next(x) >= 0)
      walk_of[static_cast<size_t>(x)] = start, x = next(x);
    if (x < 0 || walk_of[static_cast<size_t>(x)] != start) continue;
    // x closes a cycle of this walk: keep its member of the largest column count.
    int keep = x;
    for (int y = next(x); y != x; y = next(y))
      if (w.ccnt[static_cast<size_t>(y)] > w.ccnt[static_cast<size_t>(keep)]) keep = y;
    ElimEntry &e = w.subst[static_cast<size_t>(w.state[static_cast<size_t>(keep)] - w.n)];
    e.dropped = true;
    w.kind[static_cast<size_t>(e.row)] = kRowKept;
    w.state[static_cast<size_t>(keep)] = kKept;
  }
}
