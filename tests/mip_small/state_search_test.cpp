// The state-space search on loaded search records: random small integer
// models (bounds 0..3, a slack column on some rows) against the oracle, and
// the shapes it refuses or stops on (a bound above 7, more open rows than a
// state holds, an infeasible equality system).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/small/state_search.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

struct DpAnswer {
  int rc = -1, status = -1;
  double obj = 0;
  std::vector<double> x;
};

class StateSearchTest : public PumpTest {
 protected:
  DpAnswer run(int factor = 1) {
    const int n = b_.lp.n, m = b_.lp.m;
    std::vector<double> rhs(b_.rhs, b_.rhs + m), lb(b_.lb, b_.lb + n), ub(b_.ub, b_.ub + n);
    DpAnswer a;
    a.x.assign(static_cast<size_t>(n), -99);
    a.rc = zqlvdpa(-1.0, &b_, lb.data(), ub.data(), rhs.data(), model_->cost, a.x.data(), &a.obj,
                   factor, &a.status);
    return a;
  }
  void reset() {
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
};

TEST_F(StateSearchTest, RandomIntegerModelsMatchTheOracle) {
  std::mt19937 rng(3103);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int solved = 0;
  for (int t = 0; t < 60; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    const int n = pick(2, 7);
    DenseMip d = make_dense_mip(n, 0, pick(1, 3), {});
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) point[j] = pick(0, static_cast<int>(d.ub[j])), d.cost[j] = pick(-6, 6);
    add_rows_around(rng, d, point, pick(1, 5), 6, -3, 4);
    if (t % 5 == 4) d.rhs[0] += 0.5;  // an equality row may become unreachable
    d.objsense = pick(0, 1) ? 1 : -1;
    load(d);
    const DpAnswer a = run(t % 10 == 0 ? 10 : 1);
    ASSERT_EQ(a.rc, 0);
    const std::optional<double> best = oracle_optimum(d);
    if (a.status == DP_SOLVED) {
      ASSERT_TRUE(best.has_value());
      EXPECT_TRUE(oracle_feasible(d, a.x, 1e-7));
      EXPECT_NEAR(a.obj, *best, 1e-9);
      ++solved;
    } else if (a.status == DP_INFEASIBLE) {
      EXPECT_FALSE(best.has_value());
    } else {
      ADD_FAILURE() << "status " << a.status << " on a model it suits";
    }
    reset();
  }
  EXPECT_GT(solved, 30);
}

// A slack column turns an equality into an inequality; its value comes
// from the row and its finite bound.
TEST_F(StateSearchTest, SlackColumnsCloseEqualities) {
  // max 3x1 + 2x2 + 4x3, 2x1 + x2 + 3x3 + s = 6, s >= 1; x in 0..3
  DenseMip d = make_dense_mip(4, 0, 3, {{{2, 1, 3, 1}, 'E', 6}}, {3, 2, 4, 0}, -1);
  d.lb[3] = 1, d.ub[3] = 1e30;
  load(d, "IIIC");
  const DpAnswer a = run();
  ASSERT_EQ(a.rc, 0);
  ASSERT_EQ(a.status, DP_SOLVED);
  // best integer point with 2x1 + x2 + 3x3 <= 5: x2 = 3, x1 = 1 (value 9)
  EXPECT_DOUBLE_EQ(a.obj, 9);
  EXPECT_NEAR(2 * a.x[0] + a.x[1] + 3 * a.x[2] + a.x[3], 6, 1e-9);
  EXPECT_GE(a.x[3], 1 - 1e-9);
}

TEST_F(StateSearchTest, RefusedAndStoppedShapes) {
  // one column of bound 7 in x = 5: one state survives
  load(make_dense_mip(1, 0, 7, {{{1}, 'E', 5}}, {1}));
  DpAnswer a = run();
  EXPECT_EQ(a.status, DP_SOLVED);
  EXPECT_EQ(a.x[0], 5);
  reset();
  // a bound of 8 does not suit
  load(make_dense_mip(1, 0, 8, {{{1}, 'E', 5}}, {1}));
  EXPECT_EQ(run().status, DP_NOT_SUITED);
  reset();
  // 2x1 + 2x2 = 3 has no integer point
  load(make_dense_mip(2, 0, 3, {{{2, 2}, 'E', 3}}, {1, 1}));
  EXPECT_EQ(run().status, DP_INFEASIBLE);
  reset();
  // nine equalities over the first and the last column keep 18 slots open
  DenseMip wide = make_dense_mip(10, 0, 1, {}, std::vector<double>(10, 1.0));
  for (int i = 0; i < 9; ++i) {
    std::vector<double> row(10, 0.0);
    row[0] = 1, row[static_cast<size_t>(i) + 1] = 1, row[9] += 1;
    if (i == 8) row[9] = 1;
    wide.a.insert(wide.a.end(), row.begin(), row.end());
    wide.sense.push_back('L'), wide.rhs.push_back(2), ++wide.m;
  }
  load(wide);
  EXPECT_EQ(run().status, DP_SOLVED);  // one slot per inequality: 9 fit
  reset();
  for (char &c : wide.sense) c = 'E';
  for (double &r : wide.rhs) r = 1;
  load(wide);
  EXPECT_EQ(run().status, DP_TOO_MANY_ROWS);
  const DpAnswer big = run(10);  // 80 slots: the system is decided
  EXPECT_EQ(big.status, DP_SOLVED);
  EXPECT_DOUBLE_EQ(big.obj, 1);
}

}  // namespace
}  // namespace tarvo_test
