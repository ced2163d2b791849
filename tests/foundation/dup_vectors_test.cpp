#include "foundation/dup_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "foundation/lmat.h"

namespace {

struct LmatDeleter {
  void operator()(lmat *a) const { lmat_destroy(&a); }
};
using LmatPtr = std::unique_ptr<lmat, LmatDeleter>;

using Vec = std::vector<std::pair<int, double>>;

LmatPtr make_sparse(const std::vector<Vec> &vecs) {
  int nnz = 0;
  for (const auto &v : vecs) nnz += static_cast<int>(v.size());
  const int n = static_cast<int>(vecs.size());
  LmatPtr a(lmat_make(n, n, nnz));
  int at = 0;
  for (int j = 0; j < n; ++j) {
    a->starts[j] = at;
    for (auto [i, x] : vecs[j]) {
      a->indices[at] = i;
      a->values[at++] = x;
    }
  }
  a->starts[n] = at;
  return a;
}

// Decodes the chains of a group array into sets of members (singles are
// groups of one); also checks that every vector is in exactly one chain.
std::set<std::vector<int>> groups_of(const std::vector<int> &g) {
  const int n = static_cast<int>(g.size());
  std::set<std::vector<int>> out;
  std::vector<int> seen(n, 0);
  for (int j = 0; j < n; ++j) {
    if (g[j] >= 0) continue;
    std::vector<int> members{j};
    seen[j]++;
    int e = g[j];
    if (e != -(j + 1)) {
      int k = -e - 1;
      for (;;) {
        members.push_back(k);
        seen[k]++;
        if (g[k] == 0) break;
        EXPECT_GT(g[k], 0) << "chain member " << k << " looks like a head";
        if (g[k] <= 0) break;
        k = g[k] - 1;
      }
    }
    std::sort(members.begin(), members.end());
    out.insert(members);
  }
  for (int j = 0; j < n; ++j) EXPECT_EQ(seen[j], 1) << "vector " << j;
  return out;
}

int run(const std::vector<Vec> &vecs, int m, std::vector<int> &group, int prop, double tol,
        const int *skip = nullptr) {
  LmatPtr a = make_sparse(vecs);
  const int n = static_cast<int>(vecs.size());
  std::vector<int> work(2 * m + 5 * n + 1, -7);
  group.assign(n, 12345);
  return lmat_same_col_struc(a.get(), m, work.data(), group.data(), skip, prop, tol);
}

TEST(DupVectors, PatternGroupsAsChains) {
  std::vector<Vec> cols = {{{1, 1}, {3, 2}}, {}, {{1, 2}, {3, 4}}, {{1, 1}, {3, 3}}, {}, {{2, 1}}};
  std::vector<int> g;
  EXPECT_EQ(run(cols, 4, g, 0, 0), 2);
  EXPECT_EQ(g, (std::vector<int>{-3, 0, 4, 0, -2, -6}));
}

TEST(DupVectors, ProportionalPassSplitsGroups) {
  std::vector<Vec> cols = {{{1, 1}, {3, 2}}, {}, {{1, 2}, {3, 4}}, {{1, 1}, {3, 3}}, {}, {{2, 1}}};
  std::vector<int> g;
  EXPECT_GT(run(cols, 4, g, 1, 1e-9), 0);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0, 2}, {1}, {3}, {4}, {5}}));
  EXPECT_EQ(g[0], -3);  // the lowest member heads
  EXPECT_EQ(g[2], 0);
}

TEST(DupVectors, ProportionalTestUsesRelativeTolerance) {
  std::vector<Vec> cols = {{{0, 2}, {1, 4}, {2, 6}},
                           {{0, 1}, {1, 2}, {2, 3.0000000001}},
                           {{0, 1}, {1, 2}, {2, 3.1}},
                           {{0, 4}, {1, 8}, {2, 12}}};
  std::vector<int> g;
  EXPECT_GT(run(cols, 3, g, 1, 1e-10), 0);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0, 1, 3}, {2}}));
}

TEST(DupVectors, OrderOfIndicesMattersAndSkipCountsExcludeTails) {
  // Same index sets in another order are different sequences; with the last
  // entry skipped, vectors 2 and 3 compare equal.
  std::vector<Vec> cols = {
      {{0, 1}, {2, 1}}, {{2, 1}, {0, 1}}, {{0, 1}, {1, 1}, {3, 1}}, {{0, 1}, {1, 1}, {2, 1}}};
  std::vector<int> g;
  run(cols, 4, g, 0, 0);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0}, {1}, {2}, {3}}));
  const int skip[] = {0, 0, 1, 1};
  run(cols, 4, g, 0, 0, skip);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0}, {1}, {2, 3}}));
  // Skipping everything makes vectors empty.
  const int all[] = {2, 2, 3, 3};
  EXPECT_EQ(run(cols, 4, g, 0, 0, all), 1);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0, 1, 2, 3}}));
}

TEST(DupVectors, RandomPatternsMatchBruteForce) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 60, m = 5;
    std::vector<Vec> cols(n);
    for (auto &c : cols)
      for (int i = 0; i < m; ++i)
        if (rng() % 3 == 0) c.emplace_back(i, 1.0);
    std::map<std::vector<int>, std::vector<int>> by_pattern;
    for (int j = 0; j < n; ++j) {
      std::vector<int> pat;
      for (auto &e : cols[j]) pat.push_back(e.first);
      by_pattern[pat].push_back(j);
    }
    std::set<std::vector<int>> expect;
    for (auto &[pat, members] : by_pattern) expect.insert(members);
    std::vector<int> g;
    int nonempty_groups = static_cast<int>(by_pattern.size() - by_pattern.count({}));
    EXPECT_EQ(run(cols, m, g, 0, 0), std::max(nonempty_groups, 1));
    ASSERT_EQ(groups_of(g), expect);
  }
}

TEST(DupVectors, LargeRunsOfLongVectorsAreDeclaredDistinct) {
  std::vector<Vec> cols(1000, Vec{{0, 1}, {1, 2}, {2, 3}});
  std::vector<int> g;
  EXPECT_GT(run(cols, 3, g, 1, 1e-9), 0);
  for (int j = 0; j < 1000; ++j) ASSERT_EQ(g[j], -(j + 1));
  // Below the limit the same vectors stay together.
  cols.resize(999);
  run(cols, 3, g, 1, 1e-9);
  EXPECT_EQ(groups_of(g).size(), 1u);
}

TEST(DupVectors, SingleEntryVectorsOnOneIndexAreAllProportional) {
  std::vector<Vec> cols = {{{2, 5}}, {{2, -1}}, {{1, 1}}, {{2, 0.5}}};
  std::vector<int> g;
  run(cols, 3, g, 1, 1e-9);
  EXPECT_EQ(groups_of(g), (std::set<std::vector<int>>{{0, 1, 3}, {2}}));
}

}  // namespace

#include "model/model.h"

namespace {

// The model form reads the model's own column arrays in place, with column
// starts and lengths that may leave free slots between columns.
TEST(DupVectors, ModelColumnsReadInPlace) {
  auto m = std::make_unique<ZQmodel>();
  int beg[] = {0, 3, 5, 8};
  int len[] = {2, 2, 2};  // one free slot after each column
  int rows[] = {0, 2, -1, 0, 2, 1, 2, -1, 0};
  double coef[] = {1, 2, 0, 3, 6, 1, 1, 0, 0};
  m->nvars = 3;
  m->acol_beg = beg;
  m->acol_len = len;
  m->arow = rows;
  m->acoef = coef;
  std::vector<int> work(2 * 3 + 5 * 3), g(3, 99);
  m->acol_sorted = 0;
  EXPECT_EQ(lmat_same_col_struc_prob(m.get(), 3, work.data(), g.data(), nullptr, 1, 1e-9), 0);
  EXPECT_EQ(g, (std::vector<int>{99, 99, 99}));
  m->acol_sorted = 1;
  EXPECT_GT(lmat_same_col_struc_prob(m.get(), 3, work.data(), g.data(), nullptr, 1, 1e-9), 0);
  EXPECT_EQ(g, (std::vector<int>{-2, 0, -3}));
}

}  // namespace

namespace {

// Explicit zeros as first entries make the ratio key infinite or undefined;
// the pass must still place every vector in exactly one chain.
TEST(DupVectors, ZeroFirstEntriesAreHandled) {
  std::vector<Vec> cols = {{{0, 0}, {1, 0}}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 2}},
                           {{0, 1}, {1, 2}}, {{0, 0}, {1, 0}}, {{0, 2}, {1, 4}}};
  std::vector<int> g;
  EXPECT_GT(run(cols, 2, g, 1, 1e-9), 0);
  std::set<std::vector<int>> groups = groups_of(g);
  EXPECT_TRUE(groups.count({3, 5})) << "proportional pair lost";
}

}  // namespace

namespace {

// Vectors built as exact multiples of a few base vectors that share their
// first-to-second ratio and differ further on, so candidates diverge from a
// leader at different positions; the groups must be exactly (pattern, base).
TEST(DupVectors, RandomProportionalGroupsMatchConstruction) {
  const std::vector<std::vector<double>> bases = {
      {1, 2, 3, 4}, {1, 2, 3, 9}, {1, 2, 5, 4}, {1, 2, 5, 9}, {2, 1, 1, 1}};
  const std::vector<std::vector<int>> patterns = {{0, 1, 2, 3}, {0, 2, 3, 5}, {1, 2, 4, 5}};
  std::mt19937 rng(8);
  for (int trial = 0; trial < 10; ++trial) {
    const int n = 80;
    std::vector<Vec> cols(n);
    std::map<std::pair<int, int>, std::vector<int>> expect_map;
    for (int j = 0; j < n; ++j) {
      const int p = static_cast<int>(rng() % patterns.size());
      const int b = static_cast<int>(rng() % bases.size());
      const double scale = std::ldexp(1.0, static_cast<int>(rng() % 7) - 3) * (rng() % 2 ? 1 : -1);
      for (int t = 0; t < 4; ++t) cols[j].emplace_back(patterns[p][t], scale * bases[b][t]);
      expect_map[{p, b}].push_back(j);
    }
    std::set<std::vector<int>> expect;
    for (auto &[key, members] : expect_map) expect.insert(members);
    std::vector<int> g;
    ASSERT_GT(run(cols, 6, g, 1, 1e-9), 0);
    ASSERT_EQ(groups_of(g), expect) << "trial " << trial;
  }
}

}  // namespace
