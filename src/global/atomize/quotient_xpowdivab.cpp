// Power over an affine denominator: w = a / b with a = c x^p (a power row
// of x and scaling link rows) and b = Q x + R (link rows) is w = c1 z with
// z = XPOWDIVAB(x, p, s) = x^p / (s - x), c1 = -c/Q and s = -R/Q. The
// function is defined for x >= 0 only, so the rewrite needs a base that
// cannot be negative; z gets the range of x^p / (s - x) over x's bounds
// (free when the pole s lies in them). The chain searches refuse a chain
// that comes back to one of its rows.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

constexpr double kInfinity = 1e30;

bool on_chain(const std::vector<int> &chain, int row) {
  return std::find(chain.begin(), chain.end(), row) != chain.end();
}

// The other entry of a two-entry linear row.
const std::pair<int, double> &other_entry(const AFWork &w, int r, int v) {
  const AFRow &row = w.rows[static_cast<size_t>(r)];
  return row.lin[0].first == v ? row.lin[1] : row.lin[0];
}

// v = Q x + R through link rows that end with v.
bool find_x(AFWork &w, int v, std::vector<int> &chain, int *x, double *Q, double *R) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(v)]) {
    if (on_chain(chain, r) || !af_linear_with(w, r, 2) || af_defined(w, r) != v) continue;
    const double o = af_coef(w, r, v), b = w.rows[static_cast<size_t>(r)].rhs;
    const auto [l, m] = other_entry(w, r, v);
    if (o == 0) continue;
    const double t = -m / o;
    if (std::fabs(b) >= w.tol) {
      *x = l, *Q = t, *R = b / o;
      w.cand.push_back(r);
      return true;
    }
    chain.push_back(r);
    double Q1 = 0, R1 = 0;
    const bool found = find_x(w, l, chain, x, &Q1, &R1);
    chain.pop_back();
    if (!found) continue;
    *Q = t * Q1, *R = t * R1;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

// v = c x^p through the power row of x and link rows without a constant.
bool find_xpow(AFWork &w, int v, int x, std::vector<int> &chain, double *p, double *c) {
  for (auto &[r, coef] : w.occ[static_cast<size_t>(v)]) {
    if (on_chain(chain, r) || af_defined(w, r) != v) continue;
    int base = 0, def = 0;
    double e = 0;
    if (w.rows[static_cast<size_t>(r)].nonlinear) {
      if (!af_power_row(w, r, &base, &e, &def) || base != x) continue;
      *p = e, *c = 1;
      w.cand.push_back(r);
      return true;
    }
    if (!af_linear_with(w, r, 2) || std::fabs(w.rows[static_cast<size_t>(r)].rhs) >= w.tol) continue;
    const double t = af_coef(w, r, v);
    const auto [m, o] = other_entry(w, r, v);
    if (t == 0) continue;
    chain.push_back(r);
    double c1 = 0;
    const bool found = find_xpow(w, m, x, chain, p, &c1);
    chain.pop_back();
    if (!found) continue;
    *c = (-o / t) * c1;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

// The range of x^p / (s - x) over x's bounds.
void quotient_range(const AFWork &w, int row, int x, double s, double *lo, double *hi) {
  *lo = -kInfinity, *hi = kInfinity;
  const double lx = w.st.vars.lb[static_cast<size_t>(x)], ux = w.st.vars.ub[static_cast<size_t>(x)];
  if (s >= lx && s <= ux) return;
  const Equation &con = w.st.con;
  const int b = con.start[static_cast<size_t>(row)], e = con.end[static_cast<size_t>(row)] - 3;
  const VariableTable &vars = w.st.vars;
  double val = 0, l = 0, h = 0;
  const std::vector<double> point = af_box_point(w);
  if (ZQexecuteInstruct(w.m, 3, 1, -1, 0, b, e, point.data(), vars.lb.data(), vars.ub.data(), &val,
                        nullptr, &l, &h) != 0 || !(l <= h))
    return;
  *lo = std::max(l, -kInfinity), *hi = std::min(h, kInfinity);
}

}  // namespace

int AF_XPOWDIVAB(AFWork &w, int row, int a, int b, int v, bool *matched) {
  *matched = false;
  w.cand.clear();
  std::vector<int> chain{row};
  int x = -1;
  double Q = 0, R = 0, p = 0, c = 0;
  if (!find_x(w, b, chain, &x, &Q, &R) || !find_xpow(w, a, x, chain, &p, &c) || std::fabs(Q) < w.tol ||
      w.st.vars.lb[static_cast<size_t>(x)] < 0)
    return w.cand.clear(), 0;
  int z = 0, nc = 0, np = 0, ns = 0, added = 0;
  const double s = -R / Q;
  if (int rc = af_new_variable(w, -kInfinity, kInfinity, &z)) return rc;
  if (int rc = af_num(w, -c / Q, &nc)) return rc;
  if (int rc = af_num(w, p, &np)) return rc;
  if (int rc = af_num(w, s, &ns)) return rc;
  if (int rc = af_append_row(w, {EP_PUSH_VAR, x, EP_PUSH_NUM, np, EP_PUSH_NUM, ns, EP_XPOWDIVAB, EP_PUSH_VAR, z,
                                 EP_MINUS},
                             'E', &added))
    return rc;
  double lo = 0, hi = 0;
  quotient_range(w, added, x, s, &lo, &hi);
  w.st.vars.lb[static_cast<size_t>(z)] = lo, w.st.vars.ub[static_cast<size_t>(z)] = hi;
  w.st.vars.start[static_cast<size_t>(z)] = std::max(lo, std::min(hi, 0.0));
  if (int rc = af_set_code(w, row, {EP_PUSH_NUM, nc, EP_PUSH_VAR, z, EP_MULTIPLY, EP_PUSH_VAR, v, EP_MINUS})) return rc;
  *matched = true;
  return AF_delete_cons(w);
}
