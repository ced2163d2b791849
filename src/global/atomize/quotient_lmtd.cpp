// Log-mean temperature difference: w = a / b where one of a, b is the
// difference X - Y and the other the log ratio ln(X / Y) of the same pair
// (Y a variable or a constant K) becomes w = LMTD(X, Y) when a is the
// difference, RLMTD(X, Y) when a is the log ratio. Differences come from
// two-variable rows with opposite coefficients (v = m - u) or three-variable
// rows v = l - h; log ratios from logarithm rows of a quotient, of a scaled
// variable, or from differences of two logarithms.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

constexpr int kDifference = 0;
constexpr int kLogRatio = 1;

struct Pair {
  int X = -1, Y = -1;  // Y -1: the constant K
  double K = 0;
  int form = kDifference;
};

// v = ln x (natural logarithm).
bool find_ln_x(AFWork &w, int v, int *x) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(v)]) {
    int op = 0, arg = 0, def = 0;
    if (!w.rows[static_cast<size_t>(r)].nonlinear || !af_log_row(w, r, &op, &arg, &def)) continue;
    if (op != EP_LN || def != v) continue;
    *x = arg;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

// t = X / Y through a quotient row, or t = h / K through a link row.
bool find_xy_divide(AFWork &w, int t, int skip, Pair *p) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(t)]) {
    if (r == skip) continue;
    int a = 0, b = 0, def = 0;
    if (w.rows[static_cast<size_t>(r)].nonlinear) {
      if (!af_quotient_row(w, r, &a, &b, &def) || def != t) continue;
      p->X = a, p->Y = b;
      w.cand.push_back(r);
      return true;
    }
    if (!af_linear_with(w, r, 2) || std::fabs(w.rows[static_cast<size_t>(r)].rhs) > w.tol) continue;
    const AFRow &row = w.rows[static_cast<size_t>(r)];
    const auto &other = row.lin[0].first == t ? row.lin[1] : row.lin[0];
    const double m = af_coef(w, r, t), l = other.second;
    if (std::fabs(l) < w.tol || other.first == t) continue;
    p->X = other.first, p->Y = -1, p->K = -m / l;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

// A logarithm row v = ln t with t a quotient.
bool log_of_quotient(AFWork &w, int v, int r, Pair *p) {
  int op = 0, t = 0, def = 0;
  if (!af_log_row(w, r, &op, &t, &def) || op != EP_LN || def != v) return false;
  const size_t mark = w.cand.size();
  if (!find_xy_divide(w, t, r, p)) return w.cand.resize(mark), false;
  p->form = kLogRatio;
  w.cand.push_back(r);
  return true;
}

// v = m' - u with a two-variable row of opposite coefficients.
bool shifted(AFWork &w, int v, int r, Pair *p) {
  if (!af_linear_with(w, r, 2)) return false;
  const AFRow &row = w.rows[static_cast<size_t>(r)];
  const auto &other = row.lin[0].first == v ? row.lin[1] : row.lin[0];
  const double t = af_coef(w, r, v), o = other.second;
  if (other.first == v || std::fabs(t + o) > w.tol || std::fabs(t) < w.tol) return false;
  const double u = row.rhs / o;
  int x = 0;
  w.cand.push_back(r);
  if (find_ln_x(w, other.first, &x)) {
    p->form = kLogRatio, p->X = x, p->Y = -1, p->K = std::exp(u);
  } else {
    p->form = kDifference, p->X = other.first, p->Y = -1, p->K = u;
  }
  return true;
}

// v = l - h with a three-variable row of equal magnitudes.
bool difference3(AFWork &w, int v, int r, Pair *p) {
  if (!af_linear_with(w, r, 3) || std::fabs(w.rows[static_cast<size_t>(r)].rhs) > w.tol) return false;
  const auto &lin = w.rows[static_cast<size_t>(r)].lin;
  const double mag = std::fabs(lin[0].second);
  int pos = 0;
  for (auto &[u, c] : lin) {
    if (std::fabs(std::fabs(c) - mag) > w.tol) return false;
    pos += c > 0;
  }
  if (pos != 1 && pos != 2) return false;
  const bool lone_positive = pos == 1;
  int l = -1, h = -1;
  for (auto &[u, c] : lin)
    if ((c > 0) == lone_positive) l = u;
  for (auto &[u, c] : lin)
    if ((c > 0) != lone_positive && u != v && h < 0) h = u;
  // v itself with the lone sign makes the row a sum, not a difference.
  if (l == v || h < 0) return false;
  w.cand.push_back(r);
  const size_t mark = w.cand.size();
  int x = 0, y = 0;
  const bool lx = find_ln_x(w, l, &x);
  if (lx && find_ln_x(w, h, &y)) {
    p->form = kLogRatio, p->X = x, p->Y = y;
    return true;
  }
  w.cand.resize(mark);  // l's logarithm row is not used
  p->form = kDifference, p->X = l, p->Y = h;
  return true;
}

bool find_xy(AFWork &w, int v, int qrow, Pair *p) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(v)]) {
    if (r == qrow) continue;
    const size_t mark = w.cand.size();
    if (w.rows[static_cast<size_t>(r)].nonlinear) {
      if (log_of_quotient(w, v, r, p)) return true;
    } else if (shifted(w, v, r, p) || difference3(w, v, r, p)) {
      return true;
    }
    w.cand.resize(mark);
  }
  return false;
}

}  // namespace

int AF_LMTD(AFWork &w, int row, int a, int b, int v, bool *matched) {
  *matched = false;
  w.cand.clear();
  Pair pa, pb;
  if (!find_xy(w, a, row, &pa) || !find_xy(w, b, row, &pb)) return w.cand.clear(), 0;
  const bool same = pa.X == pb.X && pa.Y == pb.Y && pa.form != pb.form &&
                    (pa.Y >= 0 || std::fabs(pa.K - pb.K) <= w.feastol);
  if (!same || pa.X < 0) return w.cand.clear(), 0;
  std::vector<int> code{EP_PUSH_VAR, pa.X};
  if (pa.Y >= 0) {
    code.insert(code.end(), {EP_PUSH_VAR, pa.Y});
  } else {
    int k = 0;
    if (int rc = af_num(w, pa.K, &k)) return rc;
    code.insert(code.end(), {EP_PUSH_NUM, k});
  }
  code.insert(code.end(), {pa.form == kDifference ? EP_LMTD : EP_RLMTD, EP_PUSH_VAR, v, EP_MINUS});
  if (int rc = af_set_code(w, row, code)) return rc;
  *matched = true;
  return AF_delete_cons(w);
}
