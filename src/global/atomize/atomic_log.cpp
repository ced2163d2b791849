// Logarithm patterns. With w = ln x (or log10 x), a product row z = x w
// becomes z = LNX(x) (or LOGX(x)). With w = ln x and x = A + B exp(y)
// through equality rows (an exponential row and a chain of two-variable
// linear rows), w becomes LOGABEXPX(y, A, B), ln B + y when A is
// negligible against B exp(y) over y's interval, or the constant ln A when
// B exp(y) is negligible against A there; a constant without a logarithm
// (A or B not positive) keeps the rows as they are. The chain search
// refuses a chain that comes back to one of its rows.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

bool on_chain(const std::vector<int> &chain, int row) {
  return std::find(chain.begin(), chain.end(), row) != chain.end();
}

// v = A + B exp(y): the rows used are pushed on the candidate list.
bool find_abz(AFWork &w, int v, std::vector<int> &chain, double *A, double *B, int *y) {
  const std::vector<std::pair<int, double>> list = w.occ[static_cast<size_t>(v)];
  for (auto &[r, c] : list) {
    if (w.st.con.type[static_cast<size_t>(r)] != 'E' || on_chain(chain, r)) continue;
    int arg = 0, def = 0;
    if (af_exp_row(w, r, &arg, &def)) {
      if (def != v) continue;
      *A = 0, *B = 1, *y = arg;
      w.cand.push_back(r);
      return true;
    }
    if (!af_linear_with(w, r, 2) || af_defined(w, r) != v) continue;
    const AFRow &row = w.rows[static_cast<size_t>(r)];
    const auto &other = row.lin[0].first == v ? row.lin[1] : row.lin[0];
    const double m = af_coef(w, r, v), k = other.second, b = row.rhs;
    if (m == 0) continue;
    chain.push_back(r);
    double A1 = 0, B1 = 0;
    const bool found = find_abz(w, other.first, chain, &A1, &B1, y);
    chain.pop_back();
    if (!found) continue;
    const double ratio = k / m;
    *A = b / m - A1 * ratio, *B = -ratio * B1;
    w.cand.push_back(r);
    return true;
  }
  return false;
}

// A product row z = x v (either factor order) other than the logarithm row.
bool find_bilinear(const AFWork &w, int x, int v, int log_row, int *z, int *row) {
  for (auto &[r, c] : w.occ[static_cast<size_t>(v)]) {
    if (r == log_row || !w.rows[static_cast<size_t>(r)].nonlinear) continue;
    int p = 0, q = 0, d = 0;
    if (!af_product_row(w, r, &p, &q, &d)) continue;
    if ((p == x && q == v) || (p == v && q == x)) return *z = d, *row = r, true;
  }
  return false;
}

}  // namespace

int AF_LNX(AFWork &w, int row, int op, int x, int v, bool *matched) {
  *matched = false;
  int z = 0, prod = 0;
  if (!find_bilinear(w, x, v, row, &z, &prod)) return 0;
  if (int rc = af_set_code(w, prod, {EP_PUSH_VAR, x, op == EP_LN ? EP_LNX : EP_LOGX, EP_PUSH_VAR, z, EP_MINUS}))
    return rc;
  *matched = true;
  w.cand.assign(1, row);
  return AF_delete_cons(w);
}

int AF_LOGABEXPX(AFWork &w, int row, int x, int v, bool *matched) {
  *matched = false;
  w.cand.clear();
  std::vector<int> chain{row};
  double A = 0, B = 0;
  int y = 0;
  if (!find_abz(w, x, chain, &A, &B, &y)) return w.cand.clear(), 0;
  const double ly = w.st.vars.lb[static_cast<size_t>(y)], uy = w.st.vars.ub[static_cast<size_t>(y)];
  const double emax = uy >= 1e30 ? HUGE_VAL : std::exp(uy), emin = ly <= -1e30 ? 0 : std::exp(ly);
  const bool drop_exp = std::fabs(B) * emax < w.tol * std::max(1.0, std::fabs(A));
  const bool drop_const = std::fabs(A) < w.tol * std::fabs(B) * emin;
  int num = 0;
  if (drop_exp) {
    if (A <= 0) return w.cand.clear(), 0;
    if (int rc = af_num(w, std::log(A), &num)) return rc;
    if (int rc = af_set_code(w, row, {EP_PUSH_NUM, num, EP_PUSH_VAR, v, EP_MINUS})) return rc;
  } else {
    if (B <= 0 || (!drop_const && A <= 0)) return w.cand.clear(), 0;
    std::vector<int> code;
    if (drop_const) {
      if (int rc = af_num(w, std::log(B), &num)) return rc;
      code = {EP_PUSH_NUM, num, EP_PUSH_VAR, y, EP_PLUS, EP_PUSH_VAR, v, EP_MINUS};
    } else {
      int na = 0, nb = 0;
      if (int rc = af_num(w, A, &na)) return rc;
      if (int rc = af_num(w, B, &nb)) return rc;
      code = {EP_PUSH_VAR, y, EP_PUSH_NUM, na, EP_PUSH_NUM, nb, EP_LOGABEXPX, EP_PUSH_VAR, v, EP_MINUS};
    }
    int added = 0;
    if (int rc = af_append_row(w, code, 'E', &added)) return rc;
    if (int rc = af_erase_row(w, row)) return rc;
  }
  *matched = true;
  return AF_delete_cons(w);
}
