// Fixings of a model reduction: variables whose bounds meet, one-variable
// rows (equalities fix their variable, inequalities tighten a bound), and
// the propagation that takes fixed variables out of their rows until no
// equality is left with one free variable. A variable is fixed by a row
// only when it enters that row linearly: a row such as x + x^2 = 2 never
// fixes x. Infeasibility stops the phases and leaves the rows that prove
// it in the work record.
#include <cmath>

#include "global/reduce/reduce_work.h"

namespace {

bool is_fixed(const ReduceWork &w, int j) {
  return w.state[static_cast<size_t>(j)] >= 0 && w.state[static_cast<size_t>(j)] < w.n;
}
bool is_protected(const ReduceWork &w, int j) { return w.state[static_cast<size_t>(j)] == 2 * w.n; }

void fix_variable(ReduceWork &w, int j, double v, int row, double coef) {
  const size_t u = static_cast<size_t>(j);
  w.state[u] = static_cast<int>(w.fixed.size());
  w.val[u] = w.lb[u] = w.ub[u] = v;
  w.fix_row[u] = row;
  w.fixed.push_back({j, row, coef});
  w.fix_stack.push_back(j);
  if (row >= 0) w.kind[static_cast<size_t>(row)] = kRowFixing;
}

void infeasible(ReduceWork &w, std::vector<int> rows) {
  w.infeasible = true;
  for (int r : rows)
    if (r >= 0) {
      bool seen = false;
      for (int q : w.iis) seen = seen || q == r;
      if (!seen) w.iis.push_back(r);
    }
}

// The row and, through the fixed variables among its entries, the rows
// that fixed them, and so on; each variable is visited once.
void infeasible_chain(ReduceWork &w, int row) {
  std::vector<int> rows{row}, stack{row};
  std::vector<char> seen(static_cast<size_t>(w.n), 0);
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    for (int k = w.rbeg[static_cast<size_t>(i)]; k < w.rbeg[static_cast<size_t>(i) + 1]; ++k) {
      const int j = w.rcol[static_cast<size_t>(k)];
      if (seen[static_cast<size_t>(j)] || !is_fixed(w, j)) continue;
      seen[static_cast<size_t>(j)] = 1;
      const int r = w.fix_row[static_cast<size_t>(j)];
      if (r >= 0) rows.push_back(r), stack.push_back(r);
    }
  }
  infeasible(w, rows);
}

// Removes column j from the active entries of row i; the coefficient, or
// nothing when j is no longer active there.
bool remove_from_row(ReduceWork &w, int i, int j, double *coef) {
  const int b = w.rbeg[static_cast<size_t>(i)];
  int &cnt = w.rcnt[static_cast<size_t>(i)];
  for (int k = b; k < b + cnt; ++k) {
    if (w.rcol[static_cast<size_t>(k)] != j) continue;
    *coef = w.rval[static_cast<size_t>(k)];
    const int c = w.rcol[static_cast<size_t>(k)];
    const double v = w.rval[static_cast<size_t>(k)];
    const char nl = w.rnl[static_cast<size_t>(k)];
    for (int q = k; q + 1 < b + cnt; ++q) {
      w.rcol[static_cast<size_t>(q)] = w.rcol[static_cast<size_t>(q) + 1];
      w.rval[static_cast<size_t>(q)] = w.rval[static_cast<size_t>(q) + 1];
      w.rnl[static_cast<size_t>(q)] = w.rnl[static_cast<size_t>(q) + 1];
    }
    --cnt;
    w.rcol[static_cast<size_t>(b + cnt)] = c, w.rval[static_cast<size_t>(b + cnt)] = v;
    w.rnl[static_cast<size_t>(b + cnt)] = nl;
    return true;
  }
  return false;
}

// The value w of the one active variable j of row i (coefficient a) that
// satisfies the row; false when j does not enter the row linearly there.
bool single_value(ReduceWork &w, int i, int k, double *value) {
  const double a = w.rval[static_cast<size_t>(k)];
  const int j = w.rcol[static_cast<size_t>(k)];
  if (w.rnl[static_cast<size_t>(k)]) return false;
  if (!w.row_nl[static_cast<size_t>(i)]) return *value = w.rhs[static_cast<size_t>(i)] / a, true;
  double f0 = 0, f1 = 0;
  if (int rc = reduce_row_value(w, i, j, 0.0, &f0)) {
    if (rc == kInstDomainError) {
      std::vector<int> rows;
      for (const ElimEntry &e : w.fixed) rows.push_back(e.row);
      infeasible(w, rows);
    } else {
      w.error = rc;
    }
    return false;
  }
  *value = -f0 / a;
  if (reduce_row_value(w, i, j, *value, &f1) != 0 || std::fabs(f1) > w.tau) return false;
  return true;
}

void single_equality(ReduceWork &w, int i, int j, double a, double v) {
  const size_t u = static_cast<size_t>(j);
  if (is_fixed(w, j)) {
    if (std::fabs(w.lb[u] - v) > w.tau)
      return infeasible(w, {w.fix_row[u], i});
    w.kind[static_cast<size_t>(i)] = kRowFixing;
    w.rcnt[static_cast<size_t>(i)] = 0;
    return;
  }
  if (is_protected(w, j)) return;
  if (v < w.lb[u] - w.tau || v > w.ub[u] + w.tau || (w.is_int[u] && reduce_is_fractional(w, v)))
    return infeasible(w, {i});
  fix_variable(w, j, v, i, a);
}

void single_inequality(ReduceWork &w, int i, int j, double a, double v) {
  const size_t u = static_cast<size_t>(j);
  const bool upper = (w.type[static_cast<size_t>(i)] == 'L') == (a > 0);
  if (upper)
    w.ub[u] = std::min(w.ub[u], v);
  else
    w.lb[u] = std::max(w.lb[u], v);
  if (w.ub[u] - w.lb[u] < -w.tau) return infeasible(w, {i});
  if (w.ub[u] - w.lb[u] > w.tau || is_fixed(w, j) || is_protected(w, j)) return;
  double at = v;
  if (w.is_int[u]) {
    at = 0.5 * (w.lb[u] + w.ub[u]);
    if (reduce_is_fractional(w, at)) return infeasible(w, {i});
  }
  fix_variable(w, j, at, i, a);
}

}  // namespace

void reduce_fix_by_bounds(ReduceWork &w) {
  for (int j = 0; j < w.n; ++j) {
    const size_t u = static_cast<size_t>(j);
    if (w.ub[u] - w.lb[u] <= w.tau) fix_variable(w, j, 0.5 * (w.lb[u] + w.ub[u]), -1, 0.0);
  }
}

void reduce_single_rows(ReduceWork &w) {
  for (int i = 0; i < w.nrows && !w.infeasible && !w.error; ++i) {
    const int k = w.rbeg[static_cast<size_t>(i)];
    if (w.rcnt[static_cast<size_t>(i)] != 1 || w.rval[static_cast<size_t>(k)] == 0.0) continue;
    const char t = w.type[static_cast<size_t>(i)];
    if (t != 'E' && t != 'L' && t != 'G') continue;
    double v = 0;
    if (!single_value(w, i, k, &v)) continue;
    const int j = w.rcol[static_cast<size_t>(k)];
    const double a = w.rval[static_cast<size_t>(k)];
    if (t == 'E')
      single_equality(w, i, j, a, v);
    else
      single_inequality(w, i, j, a, v);
  }
}

namespace {

// Row i has one active entry left after a fixing.
void settle_row(ReduceWork &w, int i) {
  const int k = w.rbeg[static_cast<size_t>(i)];
  const double a = w.rval[static_cast<size_t>(k)];
  if (w.kind[static_cast<size_t>(i)] != kRowKept || w.type[static_cast<size_t>(i)] != 'E' || a == 0.0)
    return;
  double v = 0;
  if (!single_value(w, i, k, &v)) return;
  const int j = w.rcol[static_cast<size_t>(k)];
  const size_t u = static_cast<size_t>(j);
  if (is_fixed(w, j)) {
    double f = 0;
    if (std::fabs(w.val[u] - v) > w.tau) {
      if (int rc = reduce_row_value(w, i, -1, 0.0, &f)) return void(w.error = rc);
      if (std::fabs(f) > w.tau) return infeasible_chain(w, i);
    }
    w.kind[static_cast<size_t>(i)] = kRowFixing;
    return;
  }
  if (is_protected(w, j)) return;
  if (v < w.lb[u] - w.tau || v > w.ub[u] + w.tau || (w.is_int[u] && reduce_is_fractional(w, v)))
    return infeasible_chain(w, i);
  fix_variable(w, j, v, i, a);
}

}  // namespace

void reduce_propagate(ReduceWork &w) {
  while (!w.fix_stack.empty() && !w.infeasible && !w.error) {
    const int j = w.fix_stack.back();
    w.fix_stack.pop_back();
    const double x = w.val[static_cast<size_t>(j)];
    for (int k = w.cbeg[static_cast<size_t>(j)]; k < w.cbeg[static_cast<size_t>(j) + 1] && !w.infeasible; ++k) {
      const int i = w.crow[static_cast<size_t>(k)];
      double coef = 0;
      if (!remove_from_row(w, i, j, &coef)) continue;
      w.rhs[static_cast<size_t>(i)] -= x * coef;
      if (w.rcnt[static_cast<size_t>(i)] == 1) settle_row(w, i);
    }
  }
}
