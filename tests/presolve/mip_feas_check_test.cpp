// Feasibility measures of points in the model as loaded: the rounding rule,
// the rounded-point measure (which never hides a bound violation behind a
// clamp) and the check of the stored MIP point with its repair.
#include <gtest/gtest.h>

#include <vector>

#include "../common/mip_oracle.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

struct FeasTest : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  void SetUp() override {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    m = ZQcreateModel(env, &err);
    // x0 + x1 <= 4, x0 - x1 >= -1; x0 integer in [0, 3], x1 continuous in [0, 5].
    auto d = tarvo_test::make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 4}, {{1, -1}, 'G', -1}}, {-1, -1});
    d.ub[1] = 5;
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d, false), 0);
    ASSERT_EQ(ZQloadVarType(m, "IC"), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  void store(std::vector<double> x, double obj) {
    ASSERT_EQ(ZQmipallocateSolution(m), 0);
    for (size_t j = 0; j < x.size(); ++j) m->mipsol->mip_x[j] = x[j];
    m->mipsol->mip_obj = obj;
  }
};

TEST(MipRoundHalf, TiesGoUp) {
  const double cases[][2] = {{2.5, 3}, {2.49, 2}, {-2.5, -2}, {-2.51, -3}, {-0.4, 0}, {7, 7}};
  for (const auto &c : cases) EXPECT_EQ(mip_round_half(c[0]), c[1]) << c[0];
}

TEST_F(FeasTest, RoundedPointIsClampedAndTheClampIsReported) {
  const double x[] = {5.2, 1.0};
  double xr[2], viol = -1, obj = 0;
  int errs = -1;
  ASSERT_EQ(mip_cal_round_feas_model(m, x, xr, &viol, &obj, &errs), 1);
  EXPECT_EQ(xr[0], 3.0);         // clamped into [0, 3], not 4
  EXPECT_GE(viol, 5.0 - 3.0);    // the bound violation stays visible
  EXPECT_DOUBLE_EQ(obj, -4.0);
  const double ok[] = {1.4, 2.0};
  ASSERT_EQ(mip_cal_round_feas_model(m, ok, xr, &viol, nullptr, nullptr), 1);
  EXPECT_EQ(xr[0], 1.0);
  EXPECT_EQ(viol, 0.0);
}

TEST_F(FeasTest, StoredPointMeasuresAndRepair) {
  int mismatch = -1, errs = -1;
  double feas = -1, integ = -1;
  // Feasible point with its objective.
  store({1, 2}, -3);
  ASSERT_EQ(mip_check_feas_omodel(m, &feas, &integ, &errs, 0, 0, &mismatch), 1);
  EXPECT_EQ(feas, 0.0);
  EXPECT_EQ(integ, 0.0);
  EXPECT_EQ(mismatch, 0);
  // Fractional integer, wrong stored objective, no repair: measured as is.
  store({1.3, 2}, -1);
  ASSERT_EQ(mip_check_feas_omodel(m, &feas, &integ, &errs, 0, 0, &mismatch), 1);
  EXPECT_NEAR(integ, 0.3, 1e-12);
  EXPECT_EQ(mismatch, 1);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_obj, -3.3);  // the computed objective is stored
  // With repair the rounded point (objective -3 > -3.3: worse) is refused.
  store({1.3, 2}, -3.3);
  ASSERT_EQ(mip_check_feas_omodel(m, &feas, &integ, &errs, 1, 0, &mismatch), 1);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_x[0], 1.3);
  // A point just outside a bound at an unchanged objective is repaired.
  const int col0 = 0;
  const double zero = 0.0;
  ASSERT_EQ(ZQmodifyObjective(m, 1, &col0, &zero), 0);  // x0 no longer in the objective
  store({1.0 + 1e-9, 2}, -2);
  ASSERT_EQ(mip_check_feas_omodel(m, &feas, &integ, &errs, 1, 0, &mismatch), 1);
  EXPECT_EQ(m->mipsol->mip_x[0], 1.0);
  EXPECT_EQ(integ, 0.0);
  // Row violation: x0 - x1 >= -1 broken by 2.
  store({0, 3}, -3);
  ASSERT_EQ(mip_check_feas_omodel(m, &feas, &integ, &errs, 0, 0, &mismatch), 1);
  EXPECT_DOUBLE_EQ(feas, 2.0);
}

}  // namespace
