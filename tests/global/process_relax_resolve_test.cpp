// Relaxation re-solve classification and atomic-model repairs: numerical
// trouble of the LP never reads as infeasibility, auxiliary variables get
// the range of their defining rows (or stay free when a row cannot be
// evaluated, without looping), and the magnitude limit of wide variables.
#include <gtest/gtest.h>

#include <vector>

#include "global/process/box_process.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace tarvo_test {
namespace {

TEST(LpResolveClass, NumericalTroubleIsNeverInfeasible) {
  struct Case {
    int rc, ms;
    double pinf, dinf;
    int mode, core;
    double bnd;
    int want;
  } cases[] = {
      {0, 1, 1e4, 0, 0, 0, 0, 11},      // twice optimal, huge primal infeasibility
      {0, 2, 1e4, 1e10, 0, 0, 0, 12},   // ... and a huge dual one
      {0, 1, 5, 2000, 0, 0, 0, 11},
      {0, 1, 1e4, 0, 2, 0, 0, 1},       // the unboundedness search keeps the status
      {0, 1, 1, 1, 0, 0, 0, 1},
      {0, 3, 0, 0, 0, 0, 0, 3},         // a solver's own proof stands
      {2019, 0, 0, 0, 0, 0, 0, 11},
      {2019, 0, 0, 0, 2, 2, -1e30, 4},
      {2016, 0, 0, 0, 0, 0, 0, 12},
  };
  for (const Case &c : cases) {
    int st = -1;
    EXPECT_EQ(classify_lp_resolve(c.rc, c.ms, c.pinf, c.dinf, c.mode, c.core, c.bnd, &st), 0);
    EXPECT_EQ(st, c.want) << c.rc << " " << c.ms << " " << c.pinf;
    EXPECT_NE(st == 3, c.ms != 3) << "infeasible only from the solver's status";
  }
  int st = -1;
  EXPECT_EQ(classify_lp_resolve(ZQERR_ILLEGAL_NULL_POINTER, 0, 0, 0, 0, 0, 0, &st),
            ZQERR_ILLEGAL_NULL_POINTER);
}

class AmodelRepairTest : public ListsTest {};

TEST_F(AmodelRepairTest, AuxiliaryBoundsComeFromTheirDefiningRows) {
  // x0 in [1, 2], x1 in [-1, 3]; x2 = x0 * x1, x3 = x2 + x0, x4 = log(x1 - 5)
  // (evaluable nowhere on the box).
  Lists l;
  l.nvars = 5;
  l.lb = {1, -1, -1e30, -1e30, -1e30}, l.ub = {2, 3, 1e30, 1e30, 1e30};
  l.objective().x(3).x(4).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.constraint('E').x(2).x(0).op(EP_PLUS).x(3).op(EP_MINUS);
  l.constraint('E').x(1).c(5).op(EP_MINUS).op(EP_LOG).x(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(eval_amodel_bnd(model_, 2, 0), 0);
  const VariableTable &v = model_->instr->vars;
  EXPECT_LE(v.lb[2], -2);
  EXPECT_GE(v.ub[2], 6);
  EXPECT_GT(v.lb[2], -2.01);
  EXPECT_LE(v.lb[3], -1);
  EXPECT_GE(v.ub[3], 8);
  EXPECT_LE(v.lb[4], -1e30);
  EXPECT_GE(v.ub[4], 1e30);
  EXPECT_EQ(model_->lb[3], v.lb[3]);
  // Sampled: every point of the box has its auxiliary values inside.
  for (int a = 0; a <= 10; ++a)
    for (int b = 0; b <= 10; ++b) {
      const double x0 = 1 + a * 0.1, x1 = -1 + b * 0.4, x2 = x0 * x1;
      ASSERT_TRUE(x2 >= v.lb[2] && x2 <= v.ub[2]);
      ASSERT_TRUE(x2 + x0 >= v.lb[3] && x2 + x0 <= v.ub[3]);
    }
  std::vector<double> x{1.5, 2, 0, 0, 7};
  ASSERT_EQ(ajdust_pt2amodel(model_, 0, x.data()), 0);
  EXPECT_DOUBLE_EQ(x[2], 3);
  EXPECT_DOUBLE_EQ(x[3], 4.5);
  EXPECT_EQ(x[4], 7);  // the failing row leaves the value
}

TEST_F(AmodelRepairTest, MagnitudeLimitOfWideVariables) {
  Lists l;
  l.nvars = 2;
  l.lb = {-1e10, 0}, l.ub = {1e10, 1};
  l.objective().x(0).x(1).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  std::vector<int> f{1, 0};
  double g = 0;
  EXPECT_EQ(chk_logfnc_Am_wid_bnd(model_, 2, 0, f.data(), nullptr, &g), 1);
  EXPECT_EQ(g, 1e8);
  std::vector<double> x{5e6, 0.5};  // a point beyond the limit with a point given
  EXPECT_EQ(chk_logfnc_Am_wid_bnd(model_, 2, 1, f.data(), x.data(), &g), 0);
  EXPECT_EQ(g, 1e6);
  ASSERT_EQ(adj_logfnc_Am_wid_bnd(model_, 2, f.data(), 1e8), 0);
  EXPECT_EQ(model_->instr->vars.lb[0], -1e8);
  EXPECT_EQ(model_->ub[0], 1e8);
  EXPECT_EQ(model_->ub[1], 1);
}

}  // namespace
}  // namespace tarvo_test
