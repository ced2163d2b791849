// Random small models searched against an exhaustive enumeration of their
// column permutations: every generator must map the model onto itself, and
// the orbits must equal those of the full group found by enumeration.
#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "mip/sym/sym.h"
#include "mip_sym/sym_fixture.h"

namespace sym_test {
namespace {

// Signed coefficient (negated in 'G' rows) and signed right-hand side.
double sgn(const DenseMip &d, int i) { return d.sense[static_cast<size_t>(i)] == 'G' ? -1.0 : 1.0; }

bool column_empty(const DenseMip &d, int j) {
  for (int i = 0; i < d.m; ++i)
    if (d.at(i, j) != 0.0) return false;
  return true;
}

// Row i can be mapped onto row r under the column map sigma.
bool rows_match(const DenseMip &d, const std::vector<int> &sigma, int i, int r) {
  if ((d.sense[static_cast<size_t>(i)] == 'E') != (d.sense[static_cast<size_t>(r)] == 'E'))
    return false;
  if (sgn(d, i) * d.rhs[static_cast<size_t>(i)] != sgn(d, r) * d.rhs[static_cast<size_t>(r)])
    return false;
  for (int j = 0; j < d.n; ++j)
    if (sgn(d, i) * d.at(i, j) != sgn(d, r) * d.at(r, sigma[static_cast<size_t>(j)])) return false;
  return true;
}

bool find_row_map(const DenseMip &d, const std::vector<int> &sigma, int i, std::vector<int> &used) {
  if (i == d.m) return true;
  for (int r = 0; r < d.m; ++r) {
    if (used[static_cast<size_t>(r)] || !rows_match(d, sigma, i, r)) continue;
    used[static_cast<size_t>(r)] = 1;
    if (find_row_map(d, sigma, i + 1, used)) return true;
    used[static_cast<size_t>(r)] = 0;
  }
  return false;
}

// sigma maps the model onto itself (columns keep type, bounds and cost).
bool is_automorphism(const DenseMip &d, const std::vector<int> &sigma) {
  for (int j = 0; j < d.n; ++j) {
    const int k = sigma[static_cast<size_t>(j)];
    const size_t a = static_cast<size_t>(j), b = static_cast<size_t>(k);
    if (d.lb[a] != d.lb[b] || d.ub[a] != d.ub[b] || d.cost[a] != d.cost[b]) return false;
    if (k != j && column_empty(d, j)) return false;  // empty columns stand alone
  }
  std::vector<int> used(static_cast<size_t>(d.m), 0);
  return find_row_map(d, sigma, 0, used);
}

// What the rows holding column j or k say about the pair: sorted tuples
// (equality, signed rhs, signed a_ij, signed a_ik). Every automorphism keeps
// it, which prunes the enumeration of partial column maps.
using PairSig = std::vector<std::array<double, 4>>;

std::vector<PairSig> pair_signatures(const DenseMip &d) {
  std::vector<PairSig> sig(static_cast<size_t>(d.n) * d.n);
  for (int j = 0; j < d.n; ++j)
    for (int k = 0; k < d.n; ++k) {
      PairSig &p = sig[static_cast<size_t>(j) * d.n + k];
      for (int i = 0; i < d.m; ++i)
        if (d.at(i, j) != 0.0 || d.at(i, k) != 0.0)
          p.push_back({d.sense[static_cast<size_t>(i)] == 'E' ? 1.0 : 0.0,
                       sgn(d, i) * d.rhs[static_cast<size_t>(i)], sgn(d, i) * d.at(i, j),
                       sgn(d, i) * d.at(i, k)});
      std::sort(p.begin(), p.end());
    }
  return sig;
}

struct Enumerator {
  const DenseMip &d;
  std::vector<PairSig> sig;
  std::vector<int> sigma, used, root;
  int find(int x) {
    while (root[static_cast<size_t>(x)] != x) x = root[static_cast<size_t>(x)];
    return x;
  }
  const PairSig &at(int j, int k) const { return sig[static_cast<size_t>(j) * d.n + k]; }
  void extend(int j) {
    if (j == d.n) {
      if (!is_automorphism(d, sigma)) return;
      for (int t = 0; t < d.n; ++t) {
        const int a = find(t), b = find(sigma[static_cast<size_t>(t)]);
        if (a != b) root[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
      }
      return;
    }
    for (int k = 0; k < d.n; ++k) {
      if (used[static_cast<size_t>(k)]) continue;
      bool ok = true;
      for (int t = 0; t <= j && ok; ++t) {
        const int st = t == j ? k : sigma[static_cast<size_t>(t)];
        ok = at(t, j) == at(st, k);
      }
      if (!ok) continue;
      used[static_cast<size_t>(k)] = 1;
      sigma[static_cast<size_t>(j)] = k;
      extend(j + 1);
      used[static_cast<size_t>(k)] = 0;
    }
  }
};

std::set<std::vector<int>> brute_orbits(const DenseMip &d) {
  Enumerator e{d, pair_signatures(d), std::vector<int>(static_cast<size_t>(d.n)),
               std::vector<int>(static_cast<size_t>(d.n), 0),
               std::vector<int>(static_cast<size_t>(d.n))};
  std::iota(e.root.begin(), e.root.end(), 0);
  e.extend(0);
  std::vector<std::vector<int>> by_root(static_cast<size_t>(d.n));
  for (int j = 0; j < d.n; ++j) by_root[static_cast<size_t>(e.find(j))].push_back(j);
  std::set<std::vector<int>> out;
  for (auto &o : by_root)
    if (!o.empty()) out.insert(o);
  return out;
}

// Copies of one random block, shuffled, with optional linking row, extra
// column and broken cost, so that many draws are symmetric.
DenseMip random_model(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int copies = pick(2, 3), bn = copies == 2 ? pick(1, 3) : pick(1, 2), bm = pick(1, 2);
  const int extra = pick(0, 1), link = pick(0, 1);
  const bool values = pick(0, 1) == 1;  // coefficients 1 and 2, else all 1
  DenseMip d;
  d.n = copies * bn + extra;
  d.m = copies * bm + link;
  d.a.assign(static_cast<size_t>(d.n) * d.m, 0.0);
  std::vector<double> block(static_cast<size_t>(bn) * bm);
  for (double &v : block) v = pick(0, 2) == 0 ? 0.0 : (values ? pick(1, 2) : 1.0);
  std::vector<char> bsense(static_cast<size_t>(bm));
  std::vector<double> brhs(static_cast<size_t>(bm));
  for (int i = 0; i < bm; ++i) {
    bsense[static_cast<size_t>(i)] = "LGE"[pick(0, 2)];
    brhs[static_cast<size_t>(i)] = pick(1, 2);
  }
  std::vector<double> bcost(static_cast<size_t>(bn));
  for (double &c : bcost) c = pick(1, 2);
  std::vector<int> colperm(static_cast<size_t>(d.n)), rowperm(static_cast<size_t>(d.m));
  std::iota(colperm.begin(), colperm.end(), 0);
  std::iota(rowperm.begin(), rowperm.end(), 0);
  std::shuffle(colperm.begin(), colperm.end(), rng);
  std::shuffle(rowperm.begin(), rowperm.end(), rng);
  d.sense.assign(static_cast<size_t>(d.m), 'L');
  d.rhs.assign(static_cast<size_t>(d.m), 1.0);
  d.cost.assign(static_cast<size_t>(d.n), 1.0);
  d.lb.assign(static_cast<size_t>(d.n), 0.0);
  d.ub.assign(static_cast<size_t>(d.n), 1.0);
  for (int c = 0; c < copies; ++c) {
    for (int i = 0; i < bm; ++i) {
      const int r = rowperm[static_cast<size_t>(c * bm + i)];
      // A 'G' copy of the row is written mirrored, so it stays equivalent.
      const bool mirror = bsense[static_cast<size_t>(i)] != 'E' && pick(0, 1) == 1;
      const double s = mirror ? -1.0 : 1.0;
      char sense = bsense[static_cast<size_t>(i)];
      if (mirror) sense = sense == 'L' ? 'G' : 'L';
      d.sense[static_cast<size_t>(r)] = sense;
      d.rhs[static_cast<size_t>(r)] = s * brhs[static_cast<size_t>(i)];
      for (int j = 0; j < bn; ++j)
        d.at(r, colperm[static_cast<size_t>(c * bn + j)]) = s * block[static_cast<size_t>(i) * bn + j];
    }
    for (int j = 0; j < bn; ++j)
      d.cost[static_cast<size_t>(colperm[static_cast<size_t>(c * bn + j)])] = bcost[static_cast<size_t>(j)];
  }
  if (link) {
    const int r = rowperm[static_cast<size_t>(d.m - 1)];
    d.sense[static_cast<size_t>(r)] = 'L';
    d.rhs[static_cast<size_t>(r)] = copies;
    for (int j = 0; j < d.n; ++j) d.at(r, j) = values ? pick(1, 2) : 1.0;
  }
  if (pick(0, 3) == 0) d.cost[static_cast<size_t>(pick(0, d.n - 1))] += 1.0;
  return d;
}

// Vertex packing (columns are the vertices of a random graph, rows its
// edges) or edge incidence (columns are the edges, rows the vertices): the
// graph's own symmetry, with deep search trees on cycles and regular parts.
DenseMip random_graph_model(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nv = pick(4, 8);
  std::vector<std::pair<int, int>> edges;
  const bool cycle = pick(0, 2) == 0;
  for (int u = 0; u < nv; ++u)
    for (int v = u + 1; v < nv; ++v)
      if (cycle ? (v == u + 1 || (u == 0 && v == nv - 1)) : pick(0, 1) == 1) edges.push_back({u, v});
  const bool packing = pick(0, 1) == 1 || edges.size() > 8 || edges.empty();
  DenseMip d;
  d.n = packing ? nv : static_cast<int>(edges.size());
  d.m = packing ? static_cast<int>(edges.size()) : nv;
  d.a.assign(static_cast<size_t>(d.n) * d.m, 0.0);
  for (size_t e = 0; e < edges.size(); ++e) {
    if (packing) {
      d.at(static_cast<int>(e), edges[e].first) = 1.0;
      d.at(static_cast<int>(e), edges[e].second) = 1.0;
    } else {
      d.at(edges[e].first, static_cast<int>(e)) = 1.0;
      d.at(edges[e].second, static_cast<int>(e)) = 1.0;
    }
  }
  d.sense.assign(static_cast<size_t>(d.m), packing ? 'L' : 'G');
  d.rhs.assign(static_cast<size_t>(d.m), 1.0);
  d.lb.assign(static_cast<size_t>(d.n), 0.0);
  d.ub.assign(static_cast<size_t>(d.n), 1.0);
  d.cost.assign(static_cast<size_t>(d.n), 1.0);
  if (pick(0, 3) == 0) d.cost[static_cast<size_t>(pick(0, d.n - 1))] = 2.0;
  return d;
}

// Disjoint cycles of random lengths (for example a triangle beside a
// hexagon): every vertex looks alike to the refinement, so the search meets
// leaves that are not images of the first one.
DenseMip random_cycles_model(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<int> lengths;
  int total = 0;
  while (total < 6) {
    const int len = pick(3, 6);
    if (total + len > 11) break;
    lengths.push_back(len);
    total += len;
  }
  std::vector<std::pair<int, int>> edges;
  int base = 0;
  for (int len : lengths) {
    for (int t = 0; t < len; ++t) edges.push_back({base + t, base + (t + 1) % len});
    base += len;
  }
  DenseMip d;
  d.n = total;
  d.m = static_cast<int>(edges.size());
  d.a.assign(static_cast<size_t>(d.n) * d.m, 0.0);
  std::vector<int> perm(static_cast<size_t>(total));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  for (size_t e = 0; e < edges.size(); ++e) {
    d.at(static_cast<int>(e), perm[static_cast<size_t>(edges[e].first)]) = 1.0;
    d.at(static_cast<int>(e), perm[static_cast<size_t>(edges[e].second)]) = 1.0;
  }
  d.sense.assign(static_cast<size_t>(d.m), 'L');
  d.rhs.assign(static_cast<size_t>(d.m), 1.0);
  d.lb.assign(static_cast<size_t>(d.n), 0.0);
  d.ub.assign(static_cast<size_t>(d.n), 1.0);
  d.cost.assign(static_cast<size_t>(d.n), 1.0);
  if (pick(0, 2) == 0) d.cost[static_cast<size_t>(pick(0, d.n - 1))] = 2.0;
  return d;
}

TEST_F(SymModelTest, RandomModelsMatchExhaustiveEnumeration) {
  std::mt19937 rng(20261218);
  int symmetric = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const DenseMip d = trial % 3 == 0   ? random_model(rng)
                       : trial % 3 == 1 ? random_graph_model(rng)
                                        : random_cycles_model(rng);
    load(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
    int err = -1;
    ZQsymInfo *h = ZQIsearchSymInfo(model_, &err);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(err, 0) << trial;
    std::vector<int> g(static_cast<size_t>(d.n));
    for (int k = 0; k < ZQIgetNumberOfGenerators(h); ++k) {
      ASSERT_EQ(ZQIgetGenerator(h, k, g.data()), 0);
      EXPECT_TRUE(is_automorphism(d, g)) << "trial " << trial << " generator " << k;
    }
    EXPECT_EQ(ZQIgetGenerator(h, ZQIgetNumberOfGenerators(h), g.data()), ZQERR_INDEX_OUT_OF_RANGE);
    Orbits o;
    o.norb = ZQIgetNumberOfOrbits(h);
    o.starts.assign(h->orbit_start, h->orbit_start + o.norb);
    o.members.assign(h->orbit_members, h->orbit_members + d.n);
    const auto expect = brute_orbits(d);
    EXPECT_EQ(o.sets(), expect) << "trial " << trial;
    if (expect.size() < static_cast<size_t>(d.n)) ++symmetric;
    ZQIdeleteSymInfo(&h);
    EXPECT_EQ(h, nullptr);
  }
  EXPECT_GT(symmetric, 150);  // the draws do exercise the search
}

}  // namespace
}  // namespace sym_test
