// Quotient bounds: when the denominator b of w = a / b keeps one sign over
// its bounds, a linear bound w (dir) R, given by a one-variable row or
// through a chain of two-variable equalities from one, is the linear row
// a - R b (dir) 0, the direction exchanged for a negative denominator. The
// row that gave the bound takes the new code; the chain rows and the
// quotient row go when nothing else uses their variables. The chain search
// refuses a chain that comes back to one of its rows.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

char exchanged(char d) { return d == 'L' ? 'G' : d == 'G' ? 'L' : d; }

bool on_chain(const std::vector<int> &chain, int row) {
  return std::find(chain.begin(), chain.end(), row) != chain.end();
}

// A bound v (dir) R; the row that gives it is the first candidate pushed.
bool find_w(AFWork &w, int v, std::vector<int> &chain, double *R, char *dir) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(v)]) {
    const AFRow &row = w.rows[static_cast<size_t>(r)];
    const char t = w.st.con.type[static_cast<size_t>(r)];
    if (row.nonlinear || on_chain(chain, r) || t == 'N') continue;
    if (row.lin.size() == 1 && row.lin[0].first == v) {
      const double k = row.lin[0].second;
      if (std::fabs(k) <= w.tol) continue;
      *R = row.rhs / k, *dir = k <= -w.tol ? exchanged(t) : t;
      w.cand.push_back(r);
      return true;
    }
    if (t != 'E' || row.lin.size() != 2) continue;
    const auto &other = row.lin[0].first == v ? row.lin[1] : row.lin[0];
    const double u = af_coef(w, r, v), tt = other.second;
    if (other.first == v || std::fabs(u) < w.tol || std::fabs(tt) < w.tol) continue;
    chain.push_back(r);
    double Ro = 0;
    char d = 'E';
    const bool found = find_w(w, other.first, chain, &Ro, &d);
    chain.pop_back();
    if (!found) continue;
    *R = (row.rhs - Ro * tt) / u, *dir = u / tt >= w.tol ? exchanged(d) : d;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

}  // namespace

int AF_DIVIDE_singlet(AFWork &w, int row, int a, int b, int v, bool *matched) {
  *matched = false;
  const double lb = w.st.vars.lb[static_cast<size_t>(b)], ub = w.st.vars.ub[static_cast<size_t>(b)];
  if (lb < 0 && ub > 0) return 0;
  *matched = true;
  for (int round = 0; round <= w.st.con.nrows; ++round) {
    w.cand.clear();
    std::vector<int> chain{row};
    double R = 0;
    char dir = 'E';
    if (!find_w(w, v, chain, &R, &dir)) break;
    const int s = w.cand.front();
    w.cand.erase(w.cand.begin());
    int nr = 0;
    if (int rc = af_num(w, R, &nr)) return rc;
    if (int rc = af_erase_row(w, s)) return rc;
    if (int rc = af_set_code(w, s, {EP_PUSH_VAR, a, EP_PUSH_NUM, nr, EP_PUSH_VAR, b, EP_MULTIPLY, EP_MINUS}))
      return rc;
    w.st.con.type[static_cast<size_t>(s)] = ub <= 0 ? exchanged(dir) : dir;
    if (int rc = AF_delete_cons(w)) return rc;
  }
  w.cand.assign(1, row);
  return AF_delete_cons(w);
}
