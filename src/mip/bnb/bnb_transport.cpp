// Transport-problem test of the root set-up. A model whose rows (apart from
// switching rows x <= U y of a binary y) have non-negative integral
// right-hand sides in less-or-equal form, and whose other columns start at 0
// and appear in exactly two such rows with coefficients +1 or -1, is a
// transport problem when its rows can be split in two sides so that every
// column either joins rows of different sides with equal signs or rows of
// one side with opposite signs: scaling one side by -1 then leaves one +1 and
// one -1 per column, a network matrix, which is totally unimodular. Only
// then do its continuous columns take integral values at every vertex once
// the binaries are integral, and only then are they marked implied integer
// (column flag 0x8). Without the side test an odd cycle of rows (a triangle
// of +1 pairs) would be marked while its vertices are fractional.
#include <cmath>
#include <numeric>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"

namespace {

constexpr int kSwitchRowClass = 12;  // a row of one binary and one other column
constexpr int kImpliedInteger = 0x8;

struct signed_sides {  // union-find over rows with the parity to the root
  std::vector<int> up;
  std::vector<int> parity;
  explicit signed_sides(int m) : up(static_cast<size_t>(m)), parity(static_cast<size_t>(m), 0) {
    std::iota(up.begin(), up.end(), 0);
  }
  int find(int i, int *par) {
    int p = 0;
    while (up[i] != i) p ^= parity[i], i = up[i];
    *par = p;
    return i;
  }
  // Rows i and k on different sides (diff 1) or the same side (diff 0).
  bool join(int i, int k, int diff) {
    int pi, pk;
    const int a = find(i, &pi), b = find(k, &pk);
    if (a == b) return (pi ^ pk) == diff;
    up[a] = b;
    parity[a] = pi ^ pk ^ diff;
    return true;
  }
};

bool is_fixed(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap ? bnb->ip.intmap[j] : -1;
  return k >= 0 ? bnb->ip.ilb[k] == bnb->ip.iub[k] : bnb->lb[j] == bnb->ub[j];
}

bool is_binary(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap ? bnb->ip.intmap[j] : -1;
  return k >= 0 && bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1;
}

// A switching row x <= U y (or x <= U (1 - y)) that passes the shape test:
// 1 marked, 0 not a switching row of that shape, -1 not a transport problem.
int switching_row(bnbdata *bnb, int i, std::vector<int> &count) {
  const lpdata &lp = bnb->lp;
  const double sgn = lp.rowtype[i] == -1 ? -1.0 : 1.0, tol = bnb->zero_tol;
  double r = sgn * bnb->rhs[i], b = 0, c = 0;
  int y = -1, x = -1, others = 0;
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
    const int j = lp.arow->indices[p];
    const double a = sgn * lp.arow->values[p];
    if (is_fixed(bnb, j)) {
      r -= a * bnb->lb[j];
    } else if (y < 0 && is_binary(bnb, j)) {
      y = j, b = a;
    } else {
      x = j, c = a, ++others;
    }
  }
  if (y < 0 || others != 1) return 0;
  if (!(c > 0 && bnb->lb[x] == 0 &&
        ((std::fabs(r) < tol && b < 0) || (b > 0 && std::fabs(r - b) < tol))))
    return 0;
  const double U = std::fabs(b / c);
  if (U < bnb->ub[x] && std::fabs(std::trunc(U + tol) - U) > tol) return -1;
  ++count[y];
  return 1;
}

// Entries of column j in unmarked rows: exactly two, each +1 or -1, and the
// two rows put on sides that keep the pattern a network matrix.
bool two_entries(bnbdata *bnb, int j, const std::vector<char> &marked, signed_sides &sides) {
  const ZQmodel *m = bnb->model;
  const double u = bnb->ub[j], tol = bnb->zero_tol;
  if (!(u >= BNB_INF || (u <= 1e8 && std::fabs(u - std::round(u)) <= tol))) return false;
  int rows[2], n = 0;
  double coef[2];
  const int beg = m->acol_beg[j], len = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - beg;
  for (int t = beg; t < beg + len; ++t) {
    const int i = m->arow[t];
    if (marked[i]) continue;
    const double a = m->acoef[t] * (bnb->lp.rowtype[i] == -1 ? -1.0 : 1.0);
    if (std::fabs(std::fabs(a) - 1.0) > tol || n == 2) return false;
    rows[n] = i, coef[n++] = a;
  }
  return n == 2 && sides.join(rows[0], rows[1], coef[0] == coef[1] ? 1 : 0);
}

}  // namespace

int test_for_transport_problem(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  const ZQmodel *m = bnb->model;
  if (lp.is_nonlinear || !lp.arow || !lp.rowtype || !lp.colflags || !bnb->lb || !m->acol_beg)
    return 0;
  const double tol = bnb->zero_tol;
  std::vector<char> marked(static_cast<size_t>(lp.m), 0);
  std::vector<int> count(static_cast<size_t>(lp.n), 0);
  for (int i = 0; i < lp.m; ++i) {
    const int type = lp.rowtype[i];
    if (type < -1 || type > 1) continue;
    if (lp.rowclass && lp.rowclass[i] == kSwitchRowClass && type != 0) {
      const int s = switching_row(bnb, i, count);
      if (s < 0) return 0;
      if (s > 0) {
        marked[i] = 1;
        continue;
      }
    }
    // The right-hand side in less-or-equal form (-rhs for a greater-or-equal
    // row) must be non-negative and integral: a row and its negation are
    // judged alike.
    const double r = type == -1 ? -bnb->rhs[i] : bnb->rhs[i];
    if (r < -tol || std::fabs(std::trunc(r + tol) - r) > tol) return 0;
  }
  signed_sides sides(lp.m);
  for (int j = 0; j < lp.n; ++j) {
    if (bnb->lb[j] != 0) return 0;
    const int k = bnb->ip.intmap ? bnb->ip.intmap[j] : -1;
    const int len = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - m->acol_beg[j];
    if (k >= 0 && bnb->ub[j] == 1) {
      if (len != count[j]) return 0;
    } else if (!two_entries(bnb, j, marked, sides)) {
      return 0;
    }
  }
  for (int j = 0; j < lp.n; ++j)
    if (!bnb->ip.intmap || bnb->ip.intmap[j] < 0) lp.colflags[j] |= kImpliedInteger;
  bnb->is_transport = 1;
  bnb->prob_class = 11;
  return 1;
}
