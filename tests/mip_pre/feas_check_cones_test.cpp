// The cone measure of the point checks against the model as loaded: each
// cone type's violation at a point (right side minus left side, quadratic
// cones squared, a side that is not a number counts as met), and the check
// of a stored MIP point raises its largest violation to its worst cone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../common/mip_oracle.h"
#include "mip/presolve/mip_feas_check.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct FeasConesTest : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  void SetUp() override {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  // Three free columns, one row x0 + x1 + x2 <= 100, and one cone over them.
  void load(char type, double alpha) {
    ZQdeleteModel(&m);
    int err = 0;
    m = ZQcreateModel(env, &err);
    ASSERT_NE(m, nullptr);
    auto d = tarvo_test::make_dense_mip(3, -100, 100, {{{1, 1, 1}, 'L', 100}}, {1, 0, 0});
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d, false), 0);
    const int beg[2] = {0, 3}, cols[3] = {0, 1, 2};
    const char types[2] = {type, 0};
    ASSERT_EQ(ZQloadConeData(m, 1, types, &alpha, beg, cols), 0);
  }
};

TEST_F(FeasConesTest, EachConeTypeMeasuresItsViolation) {
  struct Case {
    char type;
    double alpha;
    std::vector<double> x;
    double viol;
  } cases[] = {
      {'Q', 0, {5, 3, 4}, 0.0},                  // on the cone
      {'Q', 0, {1, 1, 1}, 1.0},                  // 1 + 1 against 1
      {'R', 0, {1, 1, 2}, 2.0},                  // 4 against 2
      {'R', 0, {2, 1, 2}, 0.0},
      {'E', 0, {1, 1, 0}, 0.0},                  // 1 against exp(0)
      {'E', 0, {1, 1, 1}, std::exp(1.0) - 1.0},  // e against 1
      {'E', 0, {1, 0, 1}, 0.0},                  // x1 = 0: not a number, met
      {'P', 0.5, {4, 1, 3}, 1.0},                // 3 against sqrt(4)
      {'P', 0.5, {4, 1, -1}, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " at " << c.x[0] << "," << c.x[1] << "," << c.x[2]);
    load(c.type, c.alpha);
    int err = -1;
    EXPECT_NEAR(do_slack_feas_cones(m, c.x.data(), &err), c.viol, 1e-12);
    EXPECT_EQ(err, 0);
  }
}

TEST_F(FeasConesTest, TheMipPointCheckCountsTheWorstCone) {
  load('Q', 0);
  ASSERT_EQ(ZQmipallocateSolution(m), 0);
  ASSERT_NE(m->mipsol, nullptr);
  struct Case {
    std::vector<double> x;
    double viol;
  } cases[] = {{{5, 3, 4}, 0.0}, {{2, 3, 4}, 21.0}, {{-5, 3, 4}, 0.0}};
  for (const Case &c : cases) {
    for (int j = 0; j < 3; ++j) m->mipsol->mip_x[j] = c.x[j];
    m->mipsol->mip_obj = c.x[0];
    double pinf = -1, iinf = -1;
    int errs = -1;
    ASSERT_EQ(mip_check_feas_omodel(m, &pinf, &iinf, &errs, 0, 0, nullptr), 1);
    EXPECT_NEAR(pinf, c.viol, 1e-12) << c.x[0];
    EXPECT_EQ(errs, 0);
  }
  // The rounding measure sees the cones too.
  const double x[3] = {2, 3, 4};
  double viol = -1;
  ASSERT_EQ(mip_cal_round_feas_model(m, x, nullptr, &viol, nullptr, nullptr), 1);
  EXPECT_NEAR(viol, 21.0, 1e-12);
}

TEST_F(FeasConesTest, RowViolationsAndTheirRelativeNorm) {
  load('Q', 0);
  // Slacks rhs - activity of the one 'L' row (rhs 100): -3 breaks it by 3.
  struct Case {
    double slack, largest, relative;
  } cases[] = {{5, 0, 0}, {-3, 3, 3.0 / 101.0}};
  for (const Case &c : cases) {
    double rel = -1;
    EXPECT_NEAR(do_slack_feas_rhs(m, &c.slack, &rel), c.largest, 1e-12) << c.slack;
    EXPECT_NEAR(rel, c.relative, 1e-12) << c.slack;
  }
}

}  // namespace
