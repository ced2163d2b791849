// Maximal clique cuts from pair rows, run once at the root.
//
// Many models state a clique pairwise: x_a + x_b <= 1 for every pair of
// binaries that exclude each other, or x_a + x_b - z_ab <= 1 with a product
// column z_ab. The pair rows are grouped into the connected groups of
// binaries they join; a group of F >= 3 binaries in which every pair has a
// pair row of its own is a clique and gets its clique cut, and a product
// group (every pair with its own product column) gets the cuts
// K sum x - sum z <= K(K+1)/2 for K = 1..min(F-1, 4): with t binaries at 1
// the product columns sum to at least t(t-1)/2 and K t - t(t-1)/2 never
// exceeds K(K+1)/2. The complementary form does the same on x_a + x_b >= 1
// (the complements form a clique).
//
// A row is a pair row only when exactly two of its binaries carry the unit
// coefficient of the form and nothing in it can loosen the pair: a third
// term must be a product column (continuous, coefficient -1, lower bound
// 0, in no earlier pair row) or a term that is never negative over its
// bounds (x_a + x_b + 2w <= 1 with w in [-1, 0] lets both binaries be 1).
// Rows counted twice on one pair do not stand in for a missing pair.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"

namespace {

constexpr int kMaxK = 4;           // largest multiplier of the product-group cuts
constexpr double kExact = 1e-12;   // coefficients and right-hand sides read as exact

struct pair_row {
  int a, b;  // the two binaries, a < b
  int z;     // product column, -1 none
};

bool int_binary(const search_view &sv, int j) {
  const int p = sv.ip->intmap[j];
  if (p < 0) return false;
  const int l = sv.ip->ilb[p], u = sv.ip->iub[p];
  return (l == 0 || l == 1) && (u == 0 || u == 1);
}

bool near(double v, double t) { return std::fabs(v - t) <= kExact; }

// Least value of a*w over the column's bounds (-inf when unbounded that way).
double least_term(const search_view &sv, int j, double a) {
  const double lo = a > 0 ? sv.lb[j] : sv.ub[j];
  if (!std::isfinite(lo) || std::fabs(lo) >= LPD_INF_TEST) return -HUGE_VAL;
  return a * lo;
}

// Reads row i as a pair row of the form (sign -1: the complemented form,
// binaries at -1 in the <= form). True with the pair and its product column.
bool read_pair_row(const search_view &sv, int i, int form, const std::vector<char> &z_taken,
                   pair_row *pr) {
  const lpdata &lp = *sv.lp;
  const int t = lp.rowtype[i];
  if (t != LPD_ROW_LE && t != LPD_ROW_GE) return false;
  const lmat *ar = lp.arow;
  const int len = ar->starts[i + 1] - ar->starts[i];
  if (len < 2 || len > 3) return false;
  if (!near(t * sv.rhs[i], form)) return false;
  int bins[2], nb = 0, z = -1;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = t * ar->values[p];
    if (near(a, form) && int_binary(sv, j)) {
      if (nb == 2) return false;  // exactly two binaries make the pair
      bins[nb++] = j;
    } else if (near(a, -1) && sv.ip->intmap[j] < 0 && z < 0 && !z_taken[j] && sv.lb[j] >= 0) {
      z = j;
    } else if (least_term(sv, j, a) < 0) {
      return false;  // the term can loosen the pair
    }
  }
  if (nb != 2) return false;
  pr->a = std::min(bins[0], bins[1]);
  pr->b = std::max(bins[0], bins[1]);
  pr->z = z;
  return true;
}

int find_root(std::vector<int> &parent, int v) {
  while (parent[v] != v) v = parent[v] = parent[parent[v]];
  return v;
}

// One group of binaries joined by pair rows.
struct group {
  std::vector<int> bins;      // binaries, ascending
  std::vector<int> products;  // product columns
  int rows = 0;               // pair rows
  int plain_rows = 0;         // pair rows without a product column
  bool every_pair = false;    // each pair of binaries has a row of its own
};

std::vector<group> build_groups(const search_view &sv, const std::vector<pair_row> &rows) {
  const int n = sv.lp->n;
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  for (const pair_row &r : rows) parent[find_root(parent, r.a)] = find_root(parent, r.b);
  std::vector<int> gid(n, -1);
  std::vector<group> groups;
  std::vector<char> in_row(n, 0);
  for (const pair_row &r : rows) in_row[r.a] = in_row[r.b] = 1;
  for (int j = 0; j < n; ++j) {
    if (!in_row[j]) continue;
    const int root = find_root(parent, j);
    if (gid[root] < 0) gid[root] = static_cast<int>(groups.size()), groups.emplace_back();
    groups[gid[root]].bins.push_back(j);
  }
  std::vector<std::vector<long long>> keys(groups.size());
  for (const pair_row &r : rows) {
    const int k = gid[find_root(parent, r.a)];
    group &g = groups[k];
    ++g.rows;
    if (r.z >= 0) g.products.push_back(r.z);
    else ++g.plain_rows;
    keys[k].push_back(static_cast<long long>(r.a) * n + r.b);
  }
  // Distinct pairs per group.
  for (size_t k = 0; k < groups.size(); ++k) {
    std::vector<long long> &v = keys[k];
    std::sort(v.begin(), v.end());
    const size_t distinct = static_cast<size_t>(std::unique(v.begin(), v.end()) - v.begin());
    const size_t F = groups[k].bins.size();
    groups[k].every_pair = F >= 3 && distinct == F * (F - 1) / 2;
  }
  return groups;
}

// Files one cut over the group; false when the funnel refused it.
bool file(cut_ctx *ctx, int *counter, int limit, std::vector<int> &ind, std::vector<double> &val,
          double rhs, int *filed) {
  const int got = bnb_add_cut(ctx, limit, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                              ctx->view.zero_tol, rhs, counter, 0, nullptr, 0, "CLIQUE");
  if (got == CUT_FILED) ++*filed;
  return got != CUT_REFUSED;
}

// Cuts of one qualifying group; false when the funnel refused one.
bool group_cuts(cut_ctx *ctx, const group &g, int form, int *counter, int limit, int *filed) {
  const int F = static_cast<int>(g.bins.size());
  std::vector<int> ind(g.bins);
  for (int z : g.products) ind.push_back(z);
  std::vector<double> val(ind.size());
  const bool product = !g.products.empty();
  if (form < 0) {  // complements: -sum x (- sum z) <= 1 - F
    std::fill(val.begin(), val.end(), -1.0);
    return file(ctx, counter, limit, ind, val, 1.0 - F, filed);
  }
  if (!product) {
    std::fill(val.begin(), val.end(), 1.0);
    return file(ctx, counter, limit, ind, val, 1.0, filed);
  }
  for (int K = 1; K < F && K <= kMaxK; ++K) {
    for (size_t t = 0; t < ind.size(); ++t) val[t] = t < g.bins.size() ? K : -1.0;
    if (!file(ctx, counter, limit, ind, val, K * (K + 1) / 2.0, filed)) return false;
  }
  return true;
}

bool qualifies(const group &g) {
  const size_t F = g.bins.size();
  if (!g.every_pair) return false;
  const size_t pairs = F * (F - 1) / 2;
  if (g.products.empty()) return true;
  return g.plain_rows == 0 && g.products.size() == pairs && static_cast<size_t>(g.rows) == pairs;
}

int maximal_clique_cuts(cut_ctx *ctx, int form, int *counter, int limit, int *err) {
  *err = 0;
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow || lp.n == 0) return 0;
  std::vector<char> z_taken(lp.n, 0);
  std::vector<pair_row> rows;
  for (int i = 0; i < lp.m; ++i) {
    pair_row pr;
    if (!read_pair_row(sv, i, form, z_taken, &pr)) continue;
    if (pr.z >= 0) z_taken[pr.z] = 1;
    rows.push_back(pr);
  }
  if (rows.empty()) return 0;
  int filed = 0;
  for (const group &g : build_groups(sv, rows)) {
    if (!qualifies(g)) continue;
    if (!group_cuts(ctx, g, form, counter, limit, &filed)) break;
  }
  return filed;
}

}  // namespace

int find_maximal_clique_cuts(cut_ctx *ctx, int *counter, int limit, int *err) {
  return maximal_clique_cuts(ctx, 1, counter, limit, err);
}

int find_complementary_maximal_clique_cuts(cut_ctx *ctx, int *counter, int limit, int *err) {
  return maximal_clique_cuts(ctx, -1, counter, limit, err);
}
