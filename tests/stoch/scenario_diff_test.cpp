// Scenario models moved by differences: a model moved from the average to
// a scenario, from scenario to scenario and back holds exactly the data of
// a model built afresh for that scenario (matrix coefficients, more than
// five of them in one column, right-hand sides, costs, upper bounds and
// both bounds at once); stages shared by two scenarios are not reset; a
// move to the scenario held records nothing; a failed move leaves every
// stage marked for a reset. Then the scenario solve's iteration budget and
// a wait-and-see run with an infeasible scenario.
#include <cmath>
#include <vector>

#include "stoch/event_tree.h"
#include "stoch/scenario_diff.h"
#include "stoch/spdata.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

constexpr int kRows = 8, kCols = 3;

// x0 (stage 0); y0, y1 (stage 1).  r0: x0 <= 10 (stage 0);
// r_k: a_k x0 + y0 + y1 >= b_k (k = 1..7, stage 1).
DenseLp seven_rows() {
  DenseLp lp;
  lp.m = kRows, lp.n = kCols;
  lp.a.assign(kRows * kCols, 0);
  lp.a[0] = 1;
  for (int k = 1; k < kRows; ++k) lp.a[k * kCols] = k, lp.a[k * kCols + 1] = 1, lp.a[k * kCols + 2] = 1;
  lp.rhs.assign(kRows, 1);
  lp.rhs[0] = 10;
  lp.types = "LGGGGGGG";
  lp.cost = {1, 2, 3};
  lp.lb = {0, 0, 0};
  lp.ub = {100, 100, 100};
  return lp;
}

// All the data of a linear model, for comparison.
struct lp_data {
  std::vector<double> cost, rhs, lb, ub, dense;
  explicit lp_data(ZQmodel *m) {
    cost.resize(kCols), rhs.resize(kRows), lb.resize(kCols), ub.resize(kCols), dense.assign(kRows * kCols, 0);
    std::vector<int> beg(kCols + 1), len(kCols), rows(kRows * kCols);
    std::vector<double> vals(kRows * kCols);
    std::vector<char> types(kRows + 1);
    EXPECT_EQ(ZQgetLPData(m, nullptr, nullptr, cost.data(), rhs.data(), types.data(), beg.data(), len.data(),
                          vals.data(), rows.data(), lb.data(), ub.data()),
              0);
    for (int j = 0; j < kCols; ++j)
      for (int e = beg[j]; e < beg[j] + len[j]; ++e) dense[static_cast<size_t>(rows[e] * kCols + j)] += vals[e];
  }
  bool operator==(const lp_data &o) const {
    return cost == o.cost && rhs == o.rhs && lb == o.lb && ub == o.ub && dense == o.dense;
  }
};

class ScenarioDiffTest : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(seven_rows()), 0);
    ASSERT_EQ(staged(2, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1}), 0);
    // Two joint outcomes in stage 1: the seven x0 coefficients, the rhs of
    // r1, the cost of y0, the upper bound of y1 and both bounds of y0.
    std::vector<int> rows, cols, starts = {0};
    std::vector<double> vals;
    for (int r = 0; r < 2; ++r) {
      for (int k = 1; k < kRows; ++k) rows.push_back(k), cols.push_back(0), vals.push_back(10 * (r + 1) + k);
      rows.push_back(1), cols.push_back(-5), vals.push_back(r + 3);
      rows.push_back(-1), cols.push_back(1), vals.push_back(r + 7);
      rows.push_back(-3), cols.push_back(2), vals.push_back(r + 20);
      rows.push_back(-4), cols.push_back(1), vals.push_back(r + 0.5);
      starts.push_back(static_cast<int>(rows.size()));
    }
    std::vector<int> stvs(rows.size(), -1);
    const double probs[] = {0.25, 0.75};
    ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, starts.data(), rows.data(), cols.data(), stvs.data(),
                                  vals.data(), 0),
              0);
    ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&moved_);
    StochTest::TearDown();
  }
  lp_data fresh(int scenario) {
    int rc = -1;
    ZQmodel *m = ZQgetScenarioModel(model_, scenario, &rc);
    EXPECT_EQ(rc, 0);
    lp_data out(m);
    ZQdeleteModel(&m);
    return out;
  }
  SPData &d() { return *model_->spdata; }
  ZQmodel *moved_ = nullptr;
};

TEST_F(ScenarioDiffTest, MovedModelsHoldTheScenarioData) {
  double p = -1;
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, -2, &p), 0);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(d().diff.stageNode, (std::vector<int>{-2, -2}));
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 0, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.25);
  // From the average every stage is put back first.
  EXPECT_EQ(d().diff.stageReset, (std::vector<int>{1, 1}));
  // The seven coefficients of x0 sit in one column list.
  ASSERT_NE(d().diff.columnDiff[0], nullptr);
  EXPECT_EQ(d().diff.columnDiff[0]->length, 7);
  EXPECT_TRUE(lp_data(moved_) == fresh(0));
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 1, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.75);
  // Both scenarios pass through the root: stage 0 is left alone.
  EXPECT_EQ(d().diff.stageReset, (std::vector<int>{0, 1}));
  EXPECT_TRUE(lp_data(moved_) == fresh(1));
  // Both bounds of y0 took the outcome's value.
  const lp_data now(moved_);
  EXPECT_EQ(now.lb[1], 1.5);
  EXPECT_EQ(now.ub[1], 1.5);
  // Asked for the scenario it holds, nothing is recorded.
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 1, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.75);
  EXPECT_EQ(d().diff.columnDiff[0]->length, 0);
  EXPECT_EQ(d().diff.stageReset, (std::vector<int>{0, 0}));
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 0, &p), 0);
  EXPECT_TRUE(lp_data(moved_) == fresh(0));
  EXPECT_EQ(ZOV_buildScenarioModel(&d(), &moved_, -1, &p), ZQERR_MODEL_ALREADY_LOADED);
}

TEST_F(ScenarioDiffTest, AFailedMoveResetsEveryStageOnTheNextOne) {
  double p = 0;
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 1, &p), 0);
  // A model without the rows the differences address refuses the move.
  int rc = 0;
  ZQmodel *empty = ZQcreateModel(env_, &rc);
  EXPECT_NE(ZOV_buildScenarioModel(&d(), &empty, 0, &p), 0);
  ZQdeleteModel(&empty);
  // The marks no longer claim scenario 0's nodes, so the real model is
  // moved in full, not left holding scenario 1.
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 0, &p), 0);
  EXPECT_EQ(d().diff.stageReset, (std::vector<int>{1, 1}));
  EXPECT_TRUE(lp_data(moved_) == fresh(0));
}

TEST_F(ScenarioDiffTest, IterationBudgetOfAScenarioSolve) {
  double p = 0, obj = 0, pinf = 0;
  ASSERT_EQ(ZOV_buildScenarioModel(&d(), &moved_, 0, &p), 0);
  ASSERT_EQ(ZQsetModelIntParameter(moved_, ZQ_IPARAM_SOLVER_IUSOL, 0), 0);
  d().spPam->stoc_iter_lim = 5;
  d().info.simIter = 6;
  int status = -1, iters = 0;
  EXPECT_EQ(ZOV_solveScenarioModel(&d(), moved_, 0, 0, &status, &iters, &obj, &pinf, nullptr), ZQERR_ITER_LIMIT);
  EXPECT_EQ(iters, 0);
  d().spPam->stoc_iter_lim = -1;
  d().info.simIter = 0;
  ASSERT_EQ(ZOV_solveScenarioModel(&d(), moved_, 0, 0, &status, &iters, &obj, &pinf, nullptr), 0);
  EXPECT_TRUE(sp_status_solved(status)) << status;
  int iusol = -1;
  ASSERT_EQ(ZQgetModelIntParameter(moved_, ZQ_IPARAM_SOLVER_IUSOL, &iusol), 0);
  EXPECT_EQ(iusol, 0);
}

// ---------------------------------------------------------------------------

class WaitAndSeeThreads : public StochTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaitAndSeeThreads, AnInfeasibleScenarioEndsTheSolveWithStatus3) {
  // min x - 3y, x <= 10, y - x <= 0, y <= d with d in {-1, 3}: y >= 0 makes
  // the first scenario infeasible.
  DenseLp lp;
  lp.m = 3, lp.n = 2;
  lp.a = {1, 0, -1, 1, 0, 1};
  lp.rhs = {10, 0, 1};
  lp.types = "LLL";
  lp.cost = {1, -3};
  lp.lb = {0, 0};
  lp.ub = {1e30, 1e30};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
  const double probs[] = {0.5, 0.5}, values[] = {-1, 3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, probs, values, 0), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, GetParam()), 0);
  int status = -1;
  ZQsolveSP(model_, &status);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  int fail = -1;
  ASSERT_EQ(ZQgetStocInfo(model_, 13286, -1, &fail), 0);
  EXPECT_EQ(fail, 0);
  double evpi = -1;
  EXPECT_NE(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVPI, -1, &evpi), 0);
  EXPECT_EQ(model_->spdata->info.evpi, 0);
  EXPECT_EQ(model_->spdata->info.evObj, 1e30);
  if (GetParam() <= 1) {
    EXPECT_NE(log_.find("Wait-See model is infeasible due to scenario 0"), std::string::npos);
  }
  // The closing lines carry no objective values.
  EXPECT_NE(log_.find("\nStatus          : 3\nTime"), std::string::npos);
  EXPECT_EQ(log_.find("EVOBJ           :"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SerialAndParallel, WaitAndSeeThreads, ::testing::Values(1, 4));

}  // namespace
}  // namespace stoch_test
