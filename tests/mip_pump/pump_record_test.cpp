// What the pump reads of the search record beyond the integer data: the
// duplicate-column chains made at load and the projection objective they
// strengthen, the signed column groups of the GUB rows and the joint group
// flip of a stall, and the stored points once reduced-cost fixing has fixed
// columns under a running pump.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/pump/pump_run.h"
#include "mip/tighten/tighten.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

// Columns 0 and 1 are continuous and equal, column 2 continuous and twice
// column 0 (a multiple), column 3 continuous with another pattern, columns
// 4 and 5 binaries with equal columns of their own.
DenseMip duplicate_columns() {
  return make_dense_mip(6, 0, 1,
                        {{{1, 1, 2, 1, 3, 3}, 'L', 4}, {{2, 2, 4, 0, 1, 1}, 'L', 3}},
                        {1, 2, 3, 4, 5, 6}, -1);
}

TEST_F(PumpTest, LoadLinksEqualAndMultipleColumnsIntoChains) {
  load(duplicate_columns(), "CCCCBB");
  ASSERT_NE(b_.dup_cols, nullptr);
  for (int j : {0, 1, 2, 4, 5}) EXPECT_TRUE(bnb_has_dup_partner(&b_, j)) << j;
  EXPECT_FALSE(bnb_has_dup_partner(&b_, 3));
  // Chains run both ways, counted from 1.
  for (int j = 0; j < 6; ++j) {
    const int next = b_.dup_cols[2 * j + 1];
    if (next > 0) {
      EXPECT_EQ(b_.dup_cols[2 * (next - 1)], j + 1) << j;
    }
  }
}

TEST_F(PumpTest, ALoadWithoutDuplicatesKeepsNoChains) {
  load(make_dense_mip(3, 0, 1, {{{1, 2, 3}, 'L', 4}, {{3, 1, 2}, 'L', 4}}, {1, 1, 1}, -1), "CCB");
  EXPECT_EQ(b_.dup_cols, nullptr);
}

// The projection's objective term of a continuous column with a duplicate
// partner is ten times the plain one while the objective scale is below
// 0.1 and no split columns are in use; otherwise it is the plain one.
TEST_F(PumpTest, DuplicateContinuousColumnsTakeATenfoldObjectiveTermWhileTheScaleIsSmall) {
  load(duplicate_columns(), "CCCCBB");
  const int n = 6;
  const std::vector<double> c = {1, 2, 3, 4, 5, 6}, xlp(n, 0.5), w(n, 1.0);
  std::vector<double> xr(static_cast<size_t>(b_.ip.nint), 0.0), cost(n);
  struct Case {
    double alpha, nu;
    int gint;
    double factor;  // of the plain term on the duplicate columns
  } cases[] = {{0.1, 100.0, 0, 10.0}, {0.9, 1.0, 0, 1.0}, {0.1, 100.0, 1, 1.0}};
  for (const Case &k : cases) {
    double constant = 0;
    const double s = compute_costn(&b_, cost.data(), c.data(), w.data(), xr.data(), xlp.data(), k.alpha, k.nu,
                                   0.0, k.gint, 0, &constant, nullptr, nullptr, 1, nullptr);
    ASSERT_GT(s, 0.0);
    for (int j : {0, 1, 2}) EXPECT_DOUBLE_EQ(cost[j], k.factor * s * c[j]) << "alpha " << k.alpha << " col " << j;
    EXPECT_DOUBLE_EQ(cost[3], s * c[3]) << "no partner";
  }
}

// Two GUB rows x0 + x1 + x2 <= 1 and x3 + x4 + x5 <= 1 over six binaries;
// the pump run state around a stall at the projected point x.
class PumpGroupTest : public PumpTest {
 protected:
  void SetUp() override {
    PumpTest::SetUp();
    load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 1}, 'L', 1}},
                        {5, 4, 3, 5, 4, 3}, -1));
    ASSERT_NE(b_.colrow_work, nullptr);
    for (int j = 0; j < 6; ++j) b_.colrow_work[j] = j < 3 ? 1 : 2;
    b_.group_mode = 1;
    R_.bnb = &b_, R_.n = 6, R_.nrows = 2, R_.nint = b_.ip.nint;
    R_.w.assign(6, 1.0);
  }
  // Sets x, rounds it to the nearest integer and makes that the target.
  void at(const std::vector<double> &x) {
    x_ = x;
    R_.sol.x = x_.data();
    R_.xr.assign(static_cast<size_t>(R_.nint), 0.0);
    for (int p = 0; p < R_.nint; ++p) R_.xr[static_cast<size_t>(p)] = std::round(x_[b_.ip.intlist[p]]);
    R_.xt = R_.xr;
  }
  double target(int j) const { return R_.xt[static_cast<size_t>(pos(j))]; }
  pump_run R_{};
  std::vector<double> x_;
};

TEST_F(PumpGroupTest, LeadersAskingForMoreThanTheirGroupsGiveAreSentToTheirLowerBounds) {
  at({0.6, 0.3, 0, 0.55, 0.2, 0});  // leaders 0.6 and 0.55: 1 - 2 + 1.15 > 0.1
  ASSERT_TRUE(pump_group_flips(R_));
  EXPECT_EQ(target(0), 0.0);
  EXPECT_EQ(target(3), 0.0);
  EXPECT_EQ(target(1), 0.0);  // not a leader: unchanged
  EXPECT_EQ(R_.w[0], 10.0);
  EXPECT_EQ(R_.w[3], 10.0);
  EXPECT_EQ(R_.w[1], 1.0);
}

TEST_F(PumpGroupTest, NoJointFlipUnlessEveryConditionHolds) {
  struct Case {
    const char *what;
    std::vector<double> x;
    int outside;  // column without a group, -1 none
    int mode;
  } cases[] = {
      {"leaders within what the groups give", {0.5, 0.3, 0, 0.55, 0.2, 0}, -1, 1},
      {"one group only", {0.6, 0.3, 0, 0, 0, 0}, -1, 1},
      {"a differing position outside every group", {0.6, 0.3, 0, 0.55, 0.2, 0}, 4, 1},
      {"group mode off", {0.6, 0.3, 0, 0.55, 0.2, 0}, -1, 0},
  };
  for (const Case &k : cases) {
    for (int j = 0; j < 6; ++j) b_.colrow_work[j] = j < 3 ? 1 : 2;
    if (k.outside >= 0) b_.colrow_work[k.outside] = 0;
    b_.group_mode = k.mode;
    at(k.x);
    const std::vector<double> before = R_.xt;
    EXPECT_FALSE(pump_group_flips(R_)) << k.what;
    EXPECT_EQ(R_.xt, before) << k.what;
  }
}

// A member of negative sign counts from its upper bound and is sent there.
TEST_F(PumpGroupTest, AMemberOfNegativeSignCountsFromItsUpperBound) {
  b_.colrow_work[3] = -2;
  at({0.6, 0.3, 0, 0.4, 0.2, 0});  // leaders 0.6 and 1 - 0.4 = 0.6
  ASSERT_TRUE(pump_group_flips(R_));
  EXPECT_EQ(target(0), 0.0);
  EXPECT_EQ(target(3), 1.0);
}

// Three equality rows over nine binaries, x0 + x1 + x2 = 1 and so on, and
// a stall in which four positions lie 0.01 from their rounding (F = 0.04).
// Without an incumbent, a model whose rows are mostly GUB rows gets these
// few positions flipped from the tenth iteration on; any other model, or
// one with an incumbent, waits for the fiftieth.
TEST_F(PumpTest, FewNearlyIntegralPositionsOfAGubModelAreFlippedFromTheTenthIteration) {
  load(make_dense_mip(9, 0, 1,
                      {{{1, 1, 1, 0, 0, 0, 0, 0, 0}, 'E', 1},
                       {{0, 0, 0, 1, 1, 1, 0, 0, 0}, 'E', 1},
                       {{0, 0, 0, 0, 0, 0, 1, 1, 1}, 'E', 1}},
                      {1, 1, 1, 1, 1, 1, 1, 1, 1}, -1),
       "BBBBBBBBB");
  ASSERT_NE(b_.lp.rowclass, nullptr);
  std::vector<double> x = {0.99, 0.01, 0, 0.99, 0.01, 0, 1, 0, 0};
  struct Case {
    const char *what;
    int k, row_class, status;
    bool flips;
  } cases[] = {
      {"GUB rows, iteration 20", 20, 15, 0, true},
      {"GUB rows, iteration 10", 10, 3, 0, true},
      {"GUB rows, iteration 9", 9, 15, 0, false},
      {"other rows, iteration 20", 20, 0, 0, false},
      {"GUB rows with an incumbent", 20, 15, BNB_INCUMBENT, false},
      {"other rows, iteration 50", 50, 0, 0, true},
  };
  for (const Case &c : cases) {
    for (int i = 0; i < 3; ++i) b_.lp.rowclass[i] = static_cast<char>(c.row_class);
    if (b_.lp.colclass)
      for (int j = 0; j < 9; ++j) b_.lp.colclass[j] = 0;
    b_.bnb_status = c.status;
    b_.group_mode = 0;
    pump_run R{};
    R.bnb = &b_, R.n = 9, R.nrows = 3, R.nint = b_.ip.nint, R.k = c.k, R.s = 0, R.F = 0.04;
    R.w.assign(9, 1.0), R.flips.assign(9, 0);
    R.sol.x = x.data();
    R.xr.assign(static_cast<size_t>(R.nint), 0.0);
    for (int p = 0; p < R.nint; ++p) R.xr[static_cast<size_t>(p)] = std::round(x[b_.ip.intlist[p]]);
    R.xt = R.xr;
    const std::vector<double> before = R.xt;
    EXPECT_EQ(pump_stall_flips(R), c.flips) << c.what;
    EXPECT_EQ(R.xt != before, c.flips) << c.what;
    R.sol.x = nullptr;
  }
}

// After a fixing the stored points drop the entries of the columns now
// fixed at their value, so the same rounding is still found as a repeat.
TEST_F(PumpTest, StoredPointsFollowAFixingSoARepeatIsStillFound) {
  load(knapsack({1, 1, 1, 1}, 3, {1, 1, 1, 1}));
  store_sols pool;
  ASSERT_EQ(create_store_sols(&pool, 10, 40), 1);
  std::vector<int> work(8);
  std::vector<double> xr = {1, 0, 1, 1};
  double f = 0, s = 0;
  ASSERT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0.5, 2.0, 0), 0);
  const int p = pos(0);
  b_.ip.ilb[p] = 1;  // column 0 fixed at 1
  EXPECT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0.5, 2.0, 0), 0) << "missed before";
  pool.count = 1, pool.start[1] = 3;  // forget the copy just stored
  store_sols_follow_fixings(&b_, &pool);
  EXPECT_EQ(pool.start[1] - pool.start[0], 2);
  EXPECT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0.25, 1.0, 0), 1);
  EXPECT_EQ(f, 0.5);
  b_.ip.ilb[p] = 0;
  delete_store_sols(&pool);
}

// The fixing runs only while the integer list keeps its positions: the
// pump's arrays are kept by position.
TEST_F(PumpTest, ReducedCostFixingWaitsForFrozenPositions) {
  load(knapsack({1, 1, 1, 1}, 3, {1, 1, 1, 1}));
  std::vector<double> c = {1, 1, 1, 1};
  tight_freeze_int_list(&b_, 0);
  EXPECT_EQ(run_rc_fixing(&b_, nullptr, c.data()), 0);
  int was = -1;
  ASSERT_TRUE(pump_freeze_positions(&b_, &was));
  EXPECT_EQ(was, 0);
  EXPECT_EQ(tight_get(&b_)->int_list_frozen, 1);
  EXPECT_EQ(compress_int_vars(&b_), 0);
  pump_thaw_positions(&b_, was);
  EXPECT_EQ(tight_get(&b_)->int_list_frozen, 0);
}

}  // namespace
}  // namespace tarvo_test
