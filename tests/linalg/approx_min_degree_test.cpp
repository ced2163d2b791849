// Approximate minimum degree ordering: a permutation on every input shape,
// no fill where a perfect elimination order exists, fill close to the
// library AMD's on grids, random patterns and netlib KKT matrices, and the
// poll stopping it before the next pivot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linalg/approx_min_degree.h"
#include "netlib_reader.h"

extern "C" {
#include <amd.h>
}

namespace {

// A symmetric pattern in compressed columns (0-based).
struct Pattern {
  int n = 0;
  std::vector<int> p, i;
};

// From a list of edges (both directions are stored; loops and repeats kept
// as given, for the inputs that test them).
Pattern from_edges(int n, const std::vector<std::pair<int, int>> &edges, bool both = true) {
  std::vector<std::vector<int>> cols(n);
  for (auto [a, b] : edges) {
    cols[b].push_back(a);
    if (both && a != b) cols[a].push_back(b);
  }
  Pattern P;
  P.n = n;
  P.p.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) {
    std::sort(cols[j].begin(), cols[j].end());
    P.i.insert(P.i.end(), cols[j].begin(), cols[j].end());
    P.p[j + 1] = static_cast<int>(P.i.size());
  }
  return P;
}

// Entries of L below the diagonal for the elimination order perm (new to
// old), from the elimination tree of the permuted pattern.
long fill_of(const Pattern &P, const std::vector<int> &perm) {
  const int n = P.n;
  std::vector<int> pinv(n);
  for (int k = 0; k < n; ++k) pinv[perm[k]] = k;
  std::vector<std::vector<int>> cols(n);  // permuted, upper part: rows < col
  for (int j = 0; j < n; ++j)
    for (int k = P.p[j]; k < P.p[j + 1]; ++k) {
      const int a = pinv[P.i[k]], b = pinv[j];
      if (a < b) cols[b].push_back(a);
      if (b < a) cols[a].push_back(b);
    }
  std::vector<int> parent(n, -1), flag(n, -1);
  long lnz = 0;
  for (int k = 0; k < n; ++k) {
    flag[k] = k;
    for (int i : cols[k])
      for (; flag[i] != k; i = parent[i]) {
        if (parent[i] == -1) parent[i] = k;
        ++lnz;
        flag[i] = k;
      }
  }
  return lnz;
}

bool is_permutation(const std::vector<int> &perm, int n) {
  std::vector<int> seen(n, 0);
  for (int v : perm) {
    if (v < 0 || v >= n || seen[v]) return false;
    seen[v] = 1;
  }
  return static_cast<int>(perm.size()) == n;
}

std::vector<int> ours(const Pattern &P, double *lnz = nullptr) {
  std::vector<int> perm(P.n, -1);
  EXPECT_EQ(approximate_min_degree(P.n, P.p.data(), P.i.data(), perm.data(), nullptr, lnz), 0);
  return perm;
}

std::vector<int> library(const Pattern &P) {
  std::vector<int> perm(P.n);
  double control[AMD_CONTROL], info[AMD_INFO];
  amd_defaults(control);
  EXPECT_GE(amd_order(P.n, P.p.data(), P.i.data(), perm.data(), control, info), AMD_OK);
  return perm;
}

Pattern grid(int a, int b, int c) {
  auto id = [&](int x, int y, int z) { return (x * b + y) * c + z; };
  std::vector<std::pair<int, int>> e;
  for (int x = 0; x < a; ++x)
    for (int y = 0; y < b; ++y)
      for (int z = 0; z < c; ++z) {
        if (x + 1 < a) e.push_back({id(x, y, z), id(x + 1, y, z)});
        if (y + 1 < b) e.push_back({id(x, y, z), id(x, y + 1, z)});
        if (z + 1 < c) e.push_back({id(x, y, z), id(x, y, z + 1)});
      }
  return from_edges(a * b * c, e);
}

Pattern random_pattern(int n, int per_node, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> u(0, n - 1);
  std::vector<std::pair<int, int>> e;
  for (int v = 0; v < n; ++v)
    for (int k = 0; k < per_node; ++k) e.push_back({v, u(gen)});
  Pattern P = from_edges(n, e);
  // Repeats collapsed for the library ordering, which wants sorted unique
  // rows.
  Pattern Q;
  Q.n = n;
  Q.p.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) {
    std::vector<int> c(P.i.begin() + P.p[j], P.i.begin() + P.p[j + 1]);
    c.erase(std::unique(c.begin(), c.end()), c.end());
    Q.i.insert(Q.i.end(), c.begin(), c.end());
    Q.p[j + 1] = static_cast<int>(Q.i.size());
  }
  return Q;
}

// The KKT pattern [I A'; A I] of a netlib model.
bool kkt_pattern(const std::string &name, Pattern &P) {
  NetlibMatrix A;
  if (!read_netlib_matrix(std::string(TARVO_TEST_DATA_DIR) + "/netlib/" + name + ".mps.gz", A))
    return false;
  std::vector<std::pair<int, int>> e;
  for (int j = 0; j < A.n; ++j) {
    e.push_back({j, j});
    for (int k = A.colptr[j]; k < A.colptr[j + 1]; ++k) e.push_back({A.n + A.rowind[k], j});
  }
  for (int r = 0; r < A.m; ++r) e.push_back({A.n + r, A.n + r});
  P = from_edges(A.n + A.m, e);
  return true;
}

}  // namespace

// Every input gives a permutation of its nodes, and where a perfect
// elimination order exists (paths, trees, stars, an arrow whose hub is
// dense, cliques, isolated nodes) it finds one: no fill, and the
// count of L it reports says so. Loops, repeats, one triangle only and
// indices out of range are read as the header says.
TEST(ApproxMinDegree, PermutationOnEveryShapeAndNoFillWherePossible) {
  struct Case {
    const char *name;
    Pattern P;
    bool no_fill;
  };
  std::vector<Case> cases;
  cases.push_back({"single node", from_edges(1, {}), true});
  cases.push_back({"no edges", from_edges(7, {}), true});
  cases.push_back({"loops only", from_edges(5, {{0, 0}, {3, 3}, {4, 4}}), true});
  {
    std::vector<std::pair<int, int>> e;
    for (int v = 0; v + 1 < 40; ++v) e.push_back({v, v + 1});
    cases.push_back({"path", from_edges(40, e), true});
    cases.push_back({"path given by one triangle", from_edges(40, e, false), true});
    auto twice = e;
    twice.insert(twice.end(), e.begin(), e.end());
    cases.push_back({"path with repeated entries", from_edges(40, twice), true});
  }
  {
    std::vector<std::pair<int, int>> e;
    for (int v = 1; v < 63; ++v) e.push_back({(v - 1) / 2, v});
    cases.push_back({"binary tree", from_edges(63, e), true});
  }
  {
    std::vector<std::pair<int, int>> e;
    for (int v = 1; v < 12; ++v) e.push_back({0, v});
    cases.push_back({"small star", from_edges(12, e), true});
  }
  {
    // Hub joined to all 400 others (dense: ordered last), a path among them.
    std::vector<std::pair<int, int>> e;
    for (int v = 1; v <= 400; ++v) e.push_back({0, v});
    for (int v = 1; v < 400; ++v) e.push_back({v, v + 1});
    cases.push_back({"arrow with a path", from_edges(401, e), true});
  }
  {
    std::vector<std::pair<int, int>> e;
    for (int a = 0; a < 9; ++a)
      for (int b = a + 1; b < 9; ++b) e.push_back({a, b});
    cases.push_back({"clique", from_edges(9, e), true});
  }
  {
    // Two cliques sharing a node, and isolated nodes.
    std::vector<std::pair<int, int>> e;
    for (int a = 0; a < 6; ++a)
      for (int b = a + 1; b < 6; ++b) e.push_back({a, b}), e.push_back({a + 5, b + 5});
    cases.push_back({"two cliques and isolated nodes", from_edges(14, e), true});
  }
  {
    Pattern P = from_edges(6, {{0, 1}, {1, 2}, {2, 3}});
    // Row indices outside [0, n) are ignored.
    P.i.insert(P.i.begin() + P.p[1], {-3, 6, 99});
    for (int j = 1; j <= 6; ++j) P.p[j] += 3;
    cases.push_back({"indices out of range", P, true});
  }
  cases.push_back({"grid", grid(12, 9, 1), false});
  cases.push_back({"random", random_pattern(300, 3, 5), false});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> perm(c.P.n, -1);
    double lnz = -1;
    ASSERT_EQ(
        approximate_min_degree(c.P.n, c.P.p.data(), c.P.i.data(), perm.data(), nullptr, &lnz), 0);
    ASSERT_TRUE(is_permutation(perm, c.P.n));
    if (c.no_fill) {
      // No fill: L holds just the distinct pairs of the pattern (indices
      // out of range left out, as the ordering leaves them).
      Pattern in_range = c.P;
      in_range.i.clear();
      std::vector<std::pair<int, int>> pairs;
      for (int j = 0; j < c.P.n; ++j) {
        for (int k = c.P.p[j]; k < c.P.p[j + 1]; ++k) {
          const int r = c.P.i[k];
          if (r < 0 || r >= c.P.n) continue;
          in_range.i.push_back(r);
          if (r != j) pairs.push_back({std::min(r, j), std::max(r, j)});
        }
        in_range.p[j + 1] = static_cast<int>(in_range.i.size());
      }
      std::sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
      EXPECT_EQ(fill_of(in_range, perm), static_cast<long>(pairs.size()));
      EXPECT_EQ(lnz, static_cast<double>(pairs.size()));
    }
  }
  // n of 0 has nothing to order.
  EXPECT_EQ(approximate_min_degree(0, nullptr, nullptr, nullptr), 0);
}

// The fill of our ordering stays within a small factor of the library
// AMD's: grids in two and three dimensions, random patterns and the KKT
// matrices of netlib models (dense columns included: fit1p, fit2p). The
// count of L it reports is the fill of its order, or a bound on it where
// nodes were dense.
TEST(ApproxMinDegree, FillStaysCloseToTheLibraryOrdering) {
  struct Case {
    std::string name;
    Pattern P;
    bool dense;  // some node has more than 10 sqrt(n) neighbours
  };
  std::vector<Case> cases;
  cases.push_back({"grid 60x60", grid(60, 60, 1), false});
  cases.push_back({"grid 14x14x14", grid(14, 14, 14), false});
  cases.push_back({"random 2000x2", random_pattern(2000, 2, 1), false});
  cases.push_back({"random 3000x4", random_pattern(3000, 4, 2), false});
  for (const char *m :
       {"25fv47", "pilot", "fit1p", "fit2p", "d2q06c", "greenbea", "pilot87", "dfl001"}) {
    Pattern P;
    if (!kkt_pattern(m, P)) continue;
    int most = 0;
    for (int j = 0; j < P.n; ++j) most = std::max(most, P.p[j + 1] - P.p[j] - 1);
    cases.push_back({std::string("KKT of ") + m, P, most > 10 * std::sqrt(double(P.n))});
  }
  ASSERT_GE(cases.size(), 8u) << "netlib models missing";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double lnz = -1;
    const std::vector<int> a = ours(c.P, &lnz), b = library(c.P);
    ASSERT_TRUE(is_permutation(a, c.P.n));
    const long fa = fill_of(c.P, a), fb = fill_of(c.P, b);
    EXPECT_LE(fa, 1.1 * fb + 100) << "ours " << fa << ", library " << fb;
    if (c.dense)
      EXPECT_GE(lnz, fa);
    else
      EXPECT_EQ(lnz, fa);
  }
}

// The poll is asked before each pivot: a poll answering true at its k-th
// question stops the ordering then, and it is not asked again.
TEST(ApproxMinDegree, PollStopsTheOrderingAtTheQuestionPastTheLimit) {
  const Pattern P = grid(7, 6, 1);
  struct Counter {
    int asked = 0, stop_at = 1 << 30;
  };
  auto expired = [](void *d) {
    Counter *c = static_cast<Counter *>(d);
    return ++c->asked >= c->stop_at;
  };
  Counter all;
  xsf_poll poll{expired, &all};
  std::vector<int> perm(P.n);
  ASSERT_EQ(approximate_min_degree(P.n, P.p.data(), P.i.data(), perm.data(), &poll), 0);
  EXPECT_EQ(perm, ours(P));
  // At least one question per pivot, more than the nodes a pivot eliminates
  // with it could hide.
  EXPECT_GT(all.asked, P.n / 4);
  for (int k = 1; k <= all.asked; ++k) {
    Counter c;
    c.stop_at = k;
    xsf_poll pk{expired, &c};
    EXPECT_EQ(approximate_min_degree(P.n, P.p.data(), P.i.data(), perm.data(), &pk),
              kXsfStopped);
    EXPECT_EQ(c.asked, k);
  }
}
