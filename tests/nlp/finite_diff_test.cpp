// Finite-difference partials of black-box rows: the steps taken (forward,
// backward at an upper bound, central), fixed columns, columns listed in any
// order, columns the row does not hold nonlinearly, and failed evaluations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

// Records every evaluation (changed column and its value); row 0 is
// x0^2 + x1^3 + x2, the objective exp(x0) + x1.
struct Recorder {
  std::vector<int> cols;
  std::vector<double> vals;
  int fail_col = -2;  // column whose moved evaluations fail
};

int funcalc(ZQmodel *, void *data, int row, double *x, int jdiff, double, double *v, void *) {
  auto *r = static_cast<Recorder *>(data);
  if (jdiff >= 0 && jdiff < 3) r->cols.push_back(jdiff), r->vals.push_back(x[jdiff]);
  *v = row < 0 ? std::exp(x[0]) + x[1] : x[0] * x[0] + x[1] * x[1] * x[1] + x[2];
  return jdiff == r->fail_col ? 1 : 0;
}

struct FdFixture : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  Recorder rec;
  std::vector<double> lb{-10, -10, -10}, ub{10, 10, 10};
  void SetUp() override {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    double cost[3] = {0, 0, 0}, rhs[1] = {5}, coef[3] = {0, 0, 1};
    int beg[4] = {0, 1, 2, 3}, len[3] = {1, 1, 1}, rows[3] = {0, 0, 0};
    char type[2] = "L";
    ASSERT_EQ(0, ZQloadLPData(model, 1, 3, 1, 0.0, cost, rhs, type, 3, beg, len, coef, rows,
                              lb.data(), ub.data()));
    // x2 enters row 0 linearly: only columns 0 and 1 are nonlinear there.
    int nbeg[4] = {0, 1, 2, 2}, nlen[3] = {1, 1, 0}, nrow[2] = {0, 0}, ocols[2] = {0, 1};
    double ncoef[2] = {0, 0}, ocoef[2] = {0, 0};
    ASSERT_EQ(0, ZQloadNLPData(model, nbeg, nlen, ncoef, nrow, 2, ocols, ocoef));
    ASSERT_EQ(0, ZQsetFuncalc(model, funcalc, &rec));
  }
  void TearDown() override {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
  // Partials of row `row` (0-based, -1 objective) at x for the listed columns.
  std::vector<double> partials(int row, std::vector<double> x, const std::vector<int> &cols,
                               int *fails, double fill = -99.0) {
    std::vector<double> d(3, fill);
    rec.cols.clear(), rec.vals.clear();
    compute_partials_finite_diff(model, 1, 0, x.data(), model->lb, model->ub, d.data(),
                                 static_cast<int>(cols.size()), cols.data(), row + 1, fails);
    return d;
  }
};

TEST_F(FdFixture, ForwardStepsFollowTheRelativeStepAndTurnAtTheUpperBound) {
  struct Case {
    double x0, ub0, step;
  } cases[] = {{0.0, 10, 5e-8}, {1000.0, 2000, 5e-4}, {10.0, 10, -5e-6}};
  for (int type : {0, 1, 2}) {
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, type);
    for (const Case &c : cases) {
      model->ub[0] = c.ub0;
      int fails = 0;
      const auto d = partials(0, {c.x0, 1, 1}, {0}, &fails);
      ASSERT_EQ(1u, rec.vals.size());
      EXPECT_DOUBLE_EQ(c.x0 + c.step, rec.vals[0]) << type << " " << c.x0;
      EXPECT_NEAR(2 * c.x0, d[0], 1e-3 * std::max(1.0, c.x0)) << c.x0;
      EXPECT_EQ(0, fails);
    }
  }
}

TEST_F(FdFixture, CentralStepsAndOneSidedAtABound) {
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
  int fails = 0;
  auto d = partials(0, {2, 1, 1}, {0}, &fails);
  ASSERT_EQ(2u, rec.vals.size());
  EXPECT_DOUBLE_EQ(2 + 2e-7, rec.vals[0]);
  EXPECT_DOUBLE_EQ(2 - 2e-7, rec.vals[1]);
  EXPECT_NEAR(4.0, d[0], 1e-8);
  model->ub[0] = 2;  // the upper side leaves the box: difference against the base value
  d = partials(0, {2, 1, 1}, {0}, &fails);
  ASSERT_EQ(1u, rec.vals.size());
  EXPECT_NEAR(4.0, d[0], 1e-5);
  EXPECT_EQ(0, fails);
}

TEST_F(FdFixture, ColumnsInAnyOrderFixedColumnsAndLinearEntries) {
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
  int fails = 0;
  // Listed in descending order: both nonlinear columns get fresh partials;
  // column 2 is linear in the row and keeps the caller's value.
  auto d = partials(0, {1, 2, 3}, {2, 1, 0}, &fails);
  EXPECT_NEAR(12.0, d[1], 1e-6);
  EXPECT_NEAR(2.0, d[0], 1e-6);
  EXPECT_EQ(-99.0, d[2]);
  // A fixed column gets 0 without an evaluation.
  model->lb[1] = model->ub[1] = 2;
  d = partials(0, {1, 2, 3}, {1}, &fails);
  EXPECT_EQ(0.0, d[1]);
  EXPECT_TRUE(rec.cols.empty());
  // The objective's own nonlinear columns.
  model->lb[1] = -10;
  d = partials(-1, {0, 2, 3}, {1, 0}, &fails);
  EXPECT_NEAR(1.0, d[0], 1e-6);
  EXPECT_NEAR(1.0, d[1], 1e-6);
  EXPECT_EQ(0, fails);
}

TEST_F(FdFixture, FailedEvaluationsCountAndLeaveThePartialUnwritten) {
  rec.fail_col = 1;
  int fails = 0;
  const auto d = partials(0, {1, 2, 3}, {0, 1}, &fails, 7.0);
  EXPECT_EQ(1, fails);
  EXPECT_EQ(7.0, d[1]);
  EXPECT_NEAR(2.0, d[0], 1e-5);
}

}  // namespace
