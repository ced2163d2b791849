// Two-member GUB merging and GUB lifting through ZQsolveMIP: models made
// of pairwise conflicts (with a few equalities and complemented literals)
// solved at the full presolve level and without the binary-row bit (128).
// The merged rows are appended behind the loaded rows, so the returned
// point and its slacks are checked against every loaded row, and the
// objective against the enumerated optimum.
#include <gtest/gtest.h>

#include <random>

#include "mip_pre/mip_pre_fixture.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kNoBinRows = 3070 - 128;

// The best objective over all 0/1 points of s (minimisation).
double enumerate(const Spec &s) {
  const int n = static_cast<int>(s.cost.size());
  double best = 1e30;
  for (int mask = 0; mask < (1 << n); ++mask) {
    bool ok = true;
    for (size_t i = 0; i < s.rows.size() && ok; ++i) {
      double act = 0.0;
      for (int j = 0; j < n; ++j) act += s.rows[i][j] * ((mask >> j) & 1);
      const char t = s.sense[i];
      ok = t == 'L' ? act <= s.rhs[i] + 1e-9 : t == 'G' ? act >= s.rhs[i] - 1e-9
                                                        : std::fabs(act - s.rhs[i]) <= 1e-9;
    }
    if (!ok) continue;
    double obj = 0.0;
    for (int j = 0; j < n; ++j) obj += s.cost[j] * ((mask >> j) & 1);
    best = std::min(best, obj);
  }
  return best;
}

// Pair rows over the edges of a random graph on n binaries (dense enough
// for triangles), some complemented, a few equalities.
Spec pair_model(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> coin(0, 9), cost(-9, 3);
  Spec s;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      if (coin(rng) > 4) continue;
      std::vector<double> r(n, 0.0);
      r[a] = 1, r[b] = coin(rng) == 0 ? -1 : 1;
      const bool eq = coin(rng) == 0 && r[b] > 0;
      s.rows.push_back(r);
      s.sense += eq ? 'E' : 'L';
      s.rhs.push_back(r[b] > 0 ? 1 : 0);
    }
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.types.assign(n, 'B');
  for (int j = 0; j < n; ++j) s.cost.push_back(cost(rng));
  return s;
}

class GubMergeSolve : public PresolvedSolve {};

TEST_F(GubMergeSolve, PairModelsKeepTheOptimumAndTheirSlacks) {
  std::mt19937 rng(6363);
  int solved = 0;
  for (int t = 0; t < 40; ++t) {
    const Spec s = pair_model(rng, 9);
    if (s.rows.empty()) continue;
    const double opt = enumerate(s);
    for (const int level : {kFull, kNoBinRows}) {
      SCOPED_TRACE(::testing::Message() << "model " << t << " level " << level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0);
      if (opt >= 1e29) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), opt, 1e-6);
      const std::vector<double> x = mip_x();
      const Loaded d = read_loaded(model_);
      const Violation v = violation(d, x);
      EXPECT_LE(v.rows_bounds, 1e-9);
      EXPECT_LE(v.integrality, 1e-9);
      std::vector<double> slack(static_cast<size_t>(d.m) + 1, 0.0);
      ASSERT_EQ(ZQgetMIPSlacks(model_, slack.data()), 0);
      std::vector<double> act(d.m, 0.0);
      for (int j = 0; j < d.n; ++j)
        for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) act[d.row[p]] += d.val[p] * x[j];
      for (int i = 0; i < d.m; ++i) EXPECT_NEAR(slack[i], d.rhs[i] - act[i], 1e-9) << "row " << i;
      ++solved;
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(solved, 40);
}

// Sixty disjoint triangles of pairs: sixty merged rows are appended, more
// than the renumbering threshold, so the rows move to the front inside the
// presolve. The optimum takes the cheapest column of each triangle.
TEST_F(GubMergeSolve, ManyMergesRenumberTheRows) {
  const int tri = 60, n = 3 * tri;
  Spec s;
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> cost(-9, -1);
  double opt = 0.0;
  for (int t = 0; t < tri; ++t) {
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b) {
        std::vector<double> r(n, 0.0);
        r[3 * t + a] = r[3 * t + b] = 1;
        s.rows.push_back(r);
        s.sense += 'L';
        s.rhs.push_back(1);
      }
    double best = 0.0;
    for (int a = 0; a < 3; ++a) {
      s.cost.push_back(cost(rng));
      best = std::min(best, s.cost.back());
    }
    opt += best;
  }
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.types.assign(n, 'B');
  for (const int level : {kFull, kNoBinRows}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), opt, 1e-6);
    const std::vector<double> x = mip_x();
    const Loaded d = read_loaded(model_);
    EXPECT_LE(violation(d, x).rows_bounds, 1e-9);
    std::vector<double> slack(static_cast<size_t>(d.m) + 1, 0.0);
    ASSERT_EQ(ZQgetMIPSlacks(model_, slack.data()), 0);
    std::vector<double> act(d.m, 0.0);
    for (int j = 0; j < d.n; ++j)
      for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) act[d.row[p]] += d.val[p] * x[j];
    for (int i = 0; i < d.m; ++i) EXPECT_NEAR(slack[i], d.rhs[i] - act[i], 1e-9) << "row " << i;
  }
}

}  // namespace
}  // namespace mippre_test
