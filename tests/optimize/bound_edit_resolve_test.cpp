// Re-solves after column bound edits: a model solved once and then edited
// with ZQmodifyLowerBounds / ZQmodifyUpperBounds (several edits between
// solves, tightening and loosening, as a tree search does) must reach the
// optimum of a fresh copy loaded with the same bounds, whatever the presolve
// level and simplex method of the re-solves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/mip_oracle.h"
#include "tarvo.h"

namespace {

struct Outcome {
  bool optimal = false;
  double obj = 0;
};

class BoundEditResolve : public ::testing::TestWithParam<std::tuple<int /*presolve level, -1 default*/, int /*method*/>> {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    for (ZQmodel *&m : models_) ZQdeleteModel(&m);
    ZQdeleteEnv(&env_);
  }
  ZQmodel *load(const tarvo_test::DenseMip &d) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    models_.push_back(m);
    EXPECT_EQ(tarvo_test::load_dense_mip(m, d, false), 0);
    if (const int level = std::get<0>(GetParam()); level >= 0) {
      EXPECT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, level), 0);
    }
    return m;
  }
  Outcome solve(ZQmodel *m) {
    Outcome o;
    int st = -1;
    EXPECT_EQ(ZQoptimize(m, std::get<1>(GetParam()), &st), 0);
    o.optimal = st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL;
    if (o.optimal) {
      EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_POBJ, &o.obj), 0);
    }
    return o;
  }
  ZQenv *env_ = nullptr;
  std::vector<ZQmodel *> models_;
};

// A random LP with <= and >= rows; x = 2 (every column) satisfies every row,
// so the model is feasible until edits cut that point off.
tarvo_test::DenseMip random_lp(std::mt19937 &rng, int n, int m) {
  std::uniform_int_distribution<int> coef(-4, 6), cost(-5, 5);
  std::vector<tarvo_test::DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    tarvo_test::DenseRow r{std::vector<double>(n, 0.0), i % 3 == 2 ? 'G' : 'L', 0.0};
    double at2 = 0;
    for (int j = 0; j < n; ++j)
      if (rng() % 3) r.coef[j] = coef(rng), at2 += 2 * r.coef[j];
    r.rhs = r.sense == 'L' ? at2 + 1 + rng() % 8 : at2 - 1 - static_cast<double>(rng() % 8);
    rows.push_back(r);
  }
  std::vector<double> c(n);
  for (double &v : c) v = cost(rng);
  return tarvo_test::make_dense_mip(n, 0, 10, rows, c, rng() % 2 ? 1 : -1);
}

TEST_P(BoundEditResolve, WarmResolvesMatchColdSolvesAfterEveryEditBatch) {
  std::mt19937 rng(2024);
  int infeasible_seen = 0, checks = 0;
  for (int trial = 0; trial < 6; ++trial) {
    const tarvo_test::DenseMip d = random_lp(rng, 7, 5);
    ZQmodel *warm = load(d);
    ASSERT_TRUE(solve(warm).optimal);
    std::vector<double> lb(d.lb), ub(d.ub);
    for (int step = 0; step < 12; ++step) {
      // One to three edits between two solves; every third batch loosens.
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        int j = static_cast<int>(rng() % d.n);
        const bool lower = rng() % 2;
        double v = static_cast<double>(rng() % 11);
        if (step % 3 == 2) v = lower ? d.lb[j] : d.ub[j];
        if (lower) {
          v = std::fmin(v, ub[j]);
          lb[j] = v;
          ASSERT_EQ(ZQmodifyLowerBounds(warm, 1, &j, &v), 0);
        } else {
          v = std::fmax(v, lb[j]);
          ub[j] = v;
          ASSERT_EQ(ZQmodifyUpperBounds(warm, 1, &j, &v), 0);
        }
      }
      const Outcome w = solve(warm);
      tarvo_test::DenseMip now = d;
      now.lb = lb, now.ub = ub;
      const Outcome c = solve(load(now));
      ++checks;
      infeasible_seen += !c.optimal;
      ASSERT_EQ(w.optimal, c.optimal) << "trial " << trial << " step " << step;
      if (c.optimal) {
        ASSERT_NEAR(w.obj, c.obj, 1e-7 * (1 + std::fabs(c.obj)))
            << "trial " << trial << " step " << step;
      }
    }
  }
  // The sequence visits both outcomes, so a stale record cannot hide.
  EXPECT_GT(infeasible_seen, 0);
  EXPECT_LT(infeasible_seen, checks);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndMethods, BoundEditResolve,
                         ::testing::Combine(::testing::Values(0, -1),
                                            ::testing::Values(ZQ_METHOD_DSIMPLEX,
                                                              ZQ_METHOD_PSIMPLEX)));

}  // namespace
