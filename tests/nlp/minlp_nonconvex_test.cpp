// Mixed-integer searches of nonconvex nonlinear models: a row with
// nonlinear terms that is not convex (here an equality through a logarithm)
// must not feed the cut families through its stored linearisation, which
// cuts off the feasible points, and a search whose relaxations were solved
// by a local method never ends with a proof of infeasibility (status 3).
// The public reliability model ex1224 and a small model of its shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;

bool has_point(int status) {
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_LOCAL_OPTIMAL ||
         status == ZQ_STATUS_FEASIBLE;
}

class NonconvexMinlp : public tarvo_test::EnvModelTest {
 protected:
  int solve(double *obj) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    int status = -1;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, obj);
    return status;
  }
};

TEST_F(NonconvexMinlp, ReliabilityModelEndsWithItsOptimum) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/minlp/ex1224.nl";
  ASSERT_EQ(ZQreadNLFile(model_, path.c_str()), 0);
  double obj = 0;
  const int status = solve(&obj);
  ASSERT_TRUE(has_point(status)) << "status " << status;
  EXPECT_NEAR(obj, -0.943470548, 1e-6);
}

// One stage of the same shape: -ln(1 - x) = 2.3 b1 + 1.6 b2 + 1.9 b3 (a
// concave function held at a value: not convex), at least one binary, a
// budget 3 b1 + 2 b2 + b3 <= 4, maximise x. The relaxation is fractional
// (b1 = 1/3), and the row read by its stored coefficients alone says
// 2.3 b1 + 1.6 b2 + 1.9 b3 = 0, which no point with a binary set meets.
// Optimum b1 = b3 = 1, x = 1 - exp(-4.2).
void one_stage(Lists &l) {
  l.nvars = 4;
  l.vartypes = "CBBB";
  l.lb = {0, 0, 0, 0};
  l.ub = {0.999, 1, 1, 1};
  l.objective(-1).x(0);
  l.constraint('E').c(1).x(0).op(EP_MINUS).op(EP_LN).op(EP_NEGATE);
  l.c(2.3).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1.6).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(1.9).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('G').x(1).x(2).op(EP_PLUS).x(3).op(EP_PLUS).c(1).op(EP_MINUS);
  l.constraint('L').c(3).x(1).op(EP_MULTIPLY).c(2).x(2).op(EP_MULTIPLY).op(EP_PLUS);
  l.x(3).op(EP_PLUS).c(4).op(EP_MINUS);
}

TEST_F(NonconvexMinlp, StageWhoseLinearisationCutsOffEveryPointKeepsItsOptimum) {
  Lists l;
  one_stage(l);
  ASSERT_EQ(l.load(model_), 0);
  double obj = 0;
  const int status = solve(&obj);
  ASSERT_NE(status, ZQ_STATUS_INFEASIBLE);
  ASSERT_TRUE(has_point(status)) << "status " << status;
  EXPECT_NEAR(obj, 1 - std::exp(-4.2), 1e-5);
  double x[4] = {0, 0, 0, 0};
  ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[1], 1, 1e-6);
  EXPECT_NEAR(x[2], 0, 1e-6);
  EXPECT_NEAR(x[3], 1, 1e-6);
}

// With the budget too small for any binary the model is infeasible, but the
// search only knows it from local solves of a nonconvex relaxation.
TEST_F(NonconvexMinlp, InfeasibleNonconvexModelEndsLocallyInfeasible) {
  Lists l;
  one_stage(l);
  l.cons.back().clear();
  l.row = &l.cons.back();
  l.c(3).x(1).op(EP_MULTIPLY).c(2).x(2).op(EP_MULTIPLY).op(EP_PLUS);
  l.x(3).op(EP_PLUS).c(0.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  double obj = 0;
  const int status = solve(&obj);
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_INFEASIBLE);
}

}  // namespace
