// Absolute values on the convex side of linear inequalities: with w = |x|,
// a row c w + sum a_k v_k <= b with c > 0 (or >= b with c < 0) holds
// exactly when both c x + sum a_k v_k <= b and -c x + sum a_k v_k <= b
// hold, so the row reads x for w and a mirror row is appended. Equalities
// and rows with w on the other side keep w. The definition goes when no
// row uses w any more.
#include <cmath>

#include "global/atomize/atomic_work.h"

namespace {

// Row r's code with every push of w made a push of x.
std::vector<int> with_x_for_w(const AFWork &w, int r, int x, int v) {
  std::vector<int> c = af_words(w, r);
  for (size_t pc = 0; pc < c.size();) {
    const int n = instruction_words(c.data(), static_cast<int>(pc), static_cast<int>(c.size()));
    if (n < 1) break;
    if (c[pc] == EP_PUSH_VAR && c[pc + 1] == v) c[pc + 1] = x;
    pc += static_cast<size_t>(n);
  }
  return c;
}

// c x - sum a_k v_k + b, type 'G' for c > 0, 'L' for c < 0.
int mirror_row(AFWork &w, const AFRow &row, int x, int v, double c) {
  std::vector<int> code;
  int num = 0;
  if (int rc = af_num(w, c, &num)) return rc;
  code.insert(code.end(), {EP_PUSH_VAR, x, EP_PUSH_NUM, num, EP_MULTIPLY});
  for (auto &[u, a] : row.lin) {
    if (u == v) continue;
    if (int rc = af_num(w, a, &num)) return rc;
    code.insert(code.end(), {EP_PUSH_VAR, u, EP_PUSH_NUM, num, EP_MULTIPLY, EP_MINUS});
  }
  if (int rc = af_num(w, row.rhs, &num)) return rc;
  code.insert(code.end(), {EP_PUSH_NUM, num, EP_PLUS});
  int added = 0;
  return af_append_row(w, code, c > 0 ? 'G' : 'L', &added);
}

}  // namespace

int AF_ABS(AFWork &w, int row, int x, int v, bool *appended) {
  const std::vector<std::pair<int, double>> list = w.occ[static_cast<size_t>(v)];
  for (auto &[r, c0] : list) {
    const char t = w.st.con.type[static_cast<size_t>(r)];
    if (r == row || t == 'E' || w.rows[static_cast<size_t>(r)].nonlinear) continue;
    const double c = af_coef(w, r, v);
    if (!((c > w.tol && t == 'L') || (c < -w.tol && t == 'G'))) continue;
    // The mirror reads the row as it was: its other linear entries and b.
    const AFRow before = w.rows[static_cast<size_t>(r)];
    if (int rc = af_set_code(w, r, with_x_for_w(w, r, x, v))) return rc;
    if (int rc = mirror_row(w, before, x, v, c)) return rc;
    *appended = true;
  }
  w.cand.assign(1, row);
  return AF_delete_cons(w);
}
