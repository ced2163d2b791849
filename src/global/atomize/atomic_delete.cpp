// Deleting definitions that a rewrite left unused. A candidate row goes
// when it is a nonlinear definition of a variable that no other row and no
// objective uses, or a linear row with such a variable in its linear part.
// The row then says nothing about the other variables only when the lone
// variable can always take the value the row asks for: it must be
// continuous and its bounds must hold the range of its defining expression
// over the box (for an inequality, one side of it). Otherwise the row
// stays. Rows the model was loaded with are never deleted, and passes
// repeat until one deletes nothing.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

constexpr double kInfinity = 1e30;
constexpr double kSlack = 1e-9;  // relative room when bounds are compared with a range

bool inside_lower(double lo, double bound) { return lo >= bound - kSlack * std::max(1.0, std::fabs(bound)); }
bool inside_upper(double hi, double bound) { return hi <= bound + kSlack * std::max(1.0, std::fabs(bound)); }

bool unused_elsewhere(const AFWork &w, int v, int row) {
  if (v < 0 || static_cast<size_t>(v) >= w.occ.size()) return false;
  const auto &list = w.occ[static_cast<size_t>(v)];
  return list.size() == 1 && list[0].first == row && w.obj[static_cast<size_t>(v)] < w.tol &&
         w.st.vars.types[static_cast<size_t>(v)] == 'C';
}

// The range of row i's code before its last three live words (the
// expression that defines v): true when it could be evaluated.
bool expression_range(const AFWork &w, int i, double *lo, double *hi) {
  const Equation &con = w.st.con;
  const int b = con.start[static_cast<size_t>(i)];
  int e = con.end[static_cast<size_t>(i)], live = 0;
  while (e > b && live < 3)
    if (con.code[static_cast<size_t>(--e)] != 0) ++live;
  if (live < 3) return false;
  const VariableTable &vars = w.st.vars;
  double val = 0;
  *lo = -kInfinity, *hi = kInfinity;
  const std::vector<double> x = af_box_point(w);
  return ZQexecuteInstruct(w.m, 3, 1, -1, 0, b, e, x.data(), vars.lb.data(), vars.ub.data(), &val, nullptr, lo,
                           hi) == 0;
}

// f - v (type) 0 with v free of every other use: does v's box hold f?
bool definition_free(const AFWork &w, int i, int v) {
  const std::vector<int> c = af_words(w, i);
  int pushes = 0;
  for (size_t k = 0; k + 1 < c.size(); ++k)
    if (c[k] == EP_PUSH_VAR && c[k + 1] == v) ++pushes;
  double lo = 0, hi = 0;
  if (pushes != 1) return false;
  if (!expression_range(w, i, &lo, &hi)) return false;
  const double lv = w.st.vars.lb[static_cast<size_t>(v)], uv = w.st.vars.ub[static_cast<size_t>(v)];
  const char t = w.st.con.type[static_cast<size_t>(i)];
  const bool low = inside_lower(lo, lv), up = inside_upper(hi, uv);
  return t == 'E' ? low && up : t == 'L' ? up : t == 'G' ? low : true;
}

// a v + rest (type) b with v free of every other use.
bool linear_free(const AFWork &w, int i, int v) {
  const AFRow &r = w.rows[static_cast<size_t>(i)];
  const VariableTable &vars = w.st.vars;
  double a = 0, lo = 0, hi = 0;
  for (auto &[u, c] : r.lin) {
    if (u == v) {
      a = c;
      continue;
    }
    const double l = vars.lb[static_cast<size_t>(u)], h = vars.ub[static_cast<size_t>(u)];
    lo += c > 0 ? c * l : c * h, hi += c > 0 ? c * h : c * l;
  }
  if (a == 0 || std::fabs(lo) >= kInfinity || std::fabs(hi) >= kInfinity) return false;
  // a v must reach [b - hi, b - lo] ('E'), below b - hi ('L'), above b - lo ('G').
  const double lv = vars.lb[static_cast<size_t>(v)], uv = vars.ub[static_cast<size_t>(v)];
  const double avl = std::min(a * lv, a * uv), avh = std::max(a * lv, a * uv);
  const double need_lo = r.rhs - hi, need_hi = r.rhs - lo;
  switch (w.st.con.type[static_cast<size_t>(i)]) {
    case 'E': return inside_lower(need_lo, avl) && inside_upper(need_hi, avh);
    case 'L': return inside_lower(need_lo, avl);
    case 'G': return inside_upper(need_hi, avh);
    default: return true;
  }
}

bool deletable(const AFWork &w, int i) {
  if (i < w.first || i >= w.st.con.nrows) return false;
  const AFRow &r = w.rows[static_cast<size_t>(i)];
  if (r.vars.empty()) return false;
  if (r.nonlinear) {
    const int v = af_defined(w, i);
    return unused_elsewhere(w, v, i) && definition_free(w, i, v);
  }
  for (auto &[v, c] : r.lin)
    if (unused_elsewhere(w, v, i) && linear_free(w, i, v)) return true;
  return false;
}

}  // namespace

int AF_delete_cons(AFWork &w) {
  std::vector<char> done(w.cand.size(), 0);
  for (bool again = true; again;) {
    again = false;
    for (size_t k = 0; k < w.cand.size(); ++k) {
      if (done[k] || !deletable(w, w.cand[k])) continue;
      done[k] = 1, again = true;
      if (int rc = af_erase_row(w, w.cand[k])) return rc;
    }
  }
  return 0;
}
