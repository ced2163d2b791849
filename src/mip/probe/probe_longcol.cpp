// Conflict edges from long continuous columns. A continuous column x that
// many two-column rows tie to single binaries gets, from each such row, a
// bound that holds while the binary takes a value. When the bounds that two
// binary literals imply leave x no common value, the two literals cannot
// both hold, and the conflict graph gets that edge. Run once per column by
// the probing scan, before the candidate trials.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pool/cgraph.h"
#include "mip/probe/probe_internal.h"

namespace probe {

namespace {

constexpr int MIN_ROWS = 10;      // rows of the linking classes a column needs
constexpr int LONG_COLUMN = 100;  // a continuous column longer than this is examined
constexpr int MAX_COLUMNS = 100;  // more long columns than this: the step is skipped
constexpr int MAX_BINARIES = 400; // binaries of one column compared pairwise at most

struct ranges {
  int col;
  double lo[2] = {-INF, -INF}, up[2] = {INF, INF};  // implied bounds of x for the binary at 0 / 1
};

bool linking_class(int c) { return c == 7 || c == 12 || c == 19 || c == 27; }

// The bound of x that row i (M = +1 or -1 orientation) implies for each
// value of its binary.
void row_bounds(const bnbdata *b, double u, double f, double V, double M, ranges &r) {
  const double u2 = M * u, f2 = M * f;
  if (u2 == 0.0) return;
  const double N0 = M * V / u2, N1 = (M * V - f2) / u2;
  if (u2 > 0) {
    r.up[0] = std::min(r.up[0], N0), r.up[1] = std::min(r.up[1], N1);
  } else {
    r.lo[0] = std::max(r.lo[0], N0), r.lo[1] = std::max(r.lo[1], N1);
  }
  (void)b;
}

}  // namespace

int find_implicationer_col_j(bnbdata *b, int j) {
  const lpdata &lp = b->lp;
  const colview col = column(lp, j);
  int linking = 0;
  for (int t = 0; t < col.len; ++t) linking += linking_class(row_class(lp, col.idx[t]));
  if (linking < MIN_ROWS) return 0;
  std::vector<ranges> bins;
  std::vector<int> at(static_cast<size_t>(lp.n), -1);
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t], ty = lp.rowtype[i];
    if (row_class(lp, i) != 12 || ty == LPD_ROW_FREE || (lp.rowflags[i] & ROWF_REMOVED)) continue;
    const colview r = row(lp, i);
    int other = -1, others = 0;
    double f = 0;
    for (int q = 0; q < r.len; ++q)
      if (r.idx[q] != j && r.val[q] != 0.0) other = r.idx[q], f = r.val[q], ++others;
    if (others != 1 || ipos(b, other) < 0 || b->lb[other] != 0.0 || b->ub[other] != 1.0) continue;
    if (at[other] < 0) {
      if (static_cast<int>(bins.size()) >= MAX_BINARIES) continue;
      at[other] = static_cast<int>(bins.size());
      bins.push_back(ranges{});
      bins.back().col = other;
    }
    ranges &rg = bins[at[other]];
    const double u = col.val[t], V = b->rhs[i];
    row_bounds(b, u, f, V, ty == LPD_ROW_GE ? -1.0 : 1.0, rg);
    if (ty == LPD_ROW_EQ) row_bounds(b, u, f, V, -1.0, rg);
  }
  if (bins.size() < 2) return 0;
  cgraph *g = graph_of(b);
  if (!g) return 0;
  const double e = std::max(1e-5, b->feas_tol), n = lp.n;
  int added = 0;
  for (size_t p = 0; p < bins.size(); ++p)
    for (size_t q = p + 1; q < bins.size(); ++q)
      for (int v1 = 0; v1 < 2; ++v1)
        for (int v2 = 0; v2 < 2; ++v2) {
          const double lo = std::max({bins[p].lo[v1], bins[q].lo[v2], b->lb[j]});
          const double up = std::min({bins[p].up[v1], bins[q].up[v2], b->ub[j]});
          if (!(up < lo - (std::fabs(lo) + 1) * e)) continue;
          const int a = v1 == 1 ? bins[p].col : bins[p].col + static_cast<int>(n);
          const int c = v2 == 1 ? bins[q].col : bins[q].col + static_cast<int>(n);
          if (cgraph_exsist_egde(g, a, c)) continue;
          if (cgraph_add_edge(g, a, c, 0, 0) == 1) ++added;
        }
  return added;
}

void long_column_edges(scan &s) {
  bnbdata *b = s.b;
  const lpdata &lp = b->lp;
  std::vector<int> cols;
  for (int j = 0; j < s.n; ++j) {
    if (ipos(b, j) >= 0 || b->lb[j] == b->ub[j] || (lp.colflags[j] & COLF_PROBED)) continue;
    if (column(lp, j).len > LONG_COLUMN) cols.push_back(j);
  }
  const int c = static_cast<int>(cols.size());
  if (c == 0 || c > MAX_COLUMNS || s.n < LONG_COLUMN * c) return;
  for (int j : cols) {
    find_implicationer_col_j(b, j);
    b->lp.colflags[j] |= COLF_PROBED;
  }
}

}  // namespace probe
