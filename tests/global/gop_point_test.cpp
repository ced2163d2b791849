// Point tests of the global search on small instruction-list models: the
// rigorous interval test around a point, the floating-point test with its
// model-dependent tolerance, integrality checks, the objective enclosure
// and the classification of a box against the incumbent.
#include <gtest/gtest.h>

#include <vector>

#include "global/bnb/gop.h"
#include "instruct/lists_fixture.h"

namespace {

// Loads a two-variable model, writes a point straight into one of its solution blocks and asks the
// feasibility and objective routines about it, without running a solver. The selector given to
// set_point must match the one given to the routine, since it picks the block that is read. The
// infeasibility measures take their point as an array instead, and the box classification works on
// plain numbers without a model.
class PointTests : public tarvo_test::ListsTest {
 protected:
  // min x0 + x1 s.t. x0 * x0 - 1 = 0, x0 + x1 <= 3, x in [-5, 5]; types as given.
  void load(const char *types = "CC") {
    tarvo_test::Lists l;
    l.nvars = 2, l.vartypes = types, l.lb = {-5, -5}, l.ub = {5, 5};
    l.objective().x(0).x(1).op(EP_PLUS);
    // Right-hand sides are folded into the instruction list, so a row's value is its residual:
    // this one must be 0, the 'L' row at most 0.
    l.constraint('E').x(0).x(0).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  // Selector 0 fills the continuous block, 1 the mixed-integer block and any other value the
  // global one. The block is allocated before its array is taken, and x must not hold more values
  // than the model has variables.
  void set_point(int selector, std::vector<double> x) {
    double *dst = nullptr;
    if (selector == 0) {
      ASSERT_EQ(ZQallocateSolution(model_), 0);
      dst = model_->sol->x;
    } else if (selector == 1) {
      ASSERT_EQ(ZQmipallocateSolution(model_), 0);
      dst = model_->mipsol->mip_x;
    } else {
      ASSERT_EQ(ZQgopallocateSolution(model_), 0);
      dst = model_->gopsol->gop_x;
    }
    for (size_t i = 0; i < x.size(); ++i) dst[i] = x[i];
  }
};

TEST_F(PointTests, EqualityMetOnlyApproximatelyPassesFloatingButFailsRigorous) {
  load();
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BOXTOL, 1e-12);
  set_point(0, {1 + 5e-10, 0});  // the 'E' row is met to 1e-9
  // Starts at a value that is no row index, so the 0 expected below must have been written by the
  // test.
  int at = -2;
  double viol = 0;
  EXPECT_EQ(FP_feas_sol_test(model_, 0, &at, &viol), 1);
  EXPECT_EQ(at, 0);
  EXPECT_NEAR(viol, 1e-9, 1e-12);
  EXPECT_EQ(IA_feas_sol_test(model_, 0), 0);  // the row's enclosure excludes 0
  // At exactly x0 = 1 the equality's enclosure contains 0 and the other row is 1 + 0 - 3 = -2, so
  // the rigorous test passes too.
  set_point(0, {1, 0});
  EXPECT_EQ(IA_feas_sol_test(model_, 0), 1);
}

TEST_F(PointTests, RigorousTestFailsAViolatedInequality) {
  load();
  set_point(0, {1, 2.5});  // x0 + x1 - 3 = 0.5 > 0 on the whole tiny box
  EXPECT_EQ(IA_feas_sol_test(model_, 0), 0);
  EXPECT_EQ(FP_feas_sol_test(model_, 0, nullptr, nullptr), 0);
}

TEST_F(PointTests, IntegralityOfTheTestedPoint) {
  load("CI");
  const struct {
    double x1;
    // Both rows hold in each case, so integrality alone decides: the second value is 5e-11 from -3
    // and passes, the third is 0.5 from an integer.
    int want;
  } cases[] = {{-3, 1}, {-2.99999999995, 1}, {-2.5, 0}};
  for (const auto &c : cases) {
    set_point(1, {1, c.x1});
    EXPECT_EQ(IA_feas_sol_test(model_, 1), c.want) << c.x1;
  }
  // The continuous block's point is never checked for integrality.
  set_point(0, {1, -2.5});
  EXPECT_EQ(IA_feas_sol_test(model_, 0), 1);
}

TEST_F(PointTests, BinaryAtTwoFails) {
  tarvo_test::Lists l;
  l.nvars = 1, l.vartypes = "B", l.lb = {0}, l.ub = {1};
  l.objective().x(0);
  ASSERT_EQ(l.load(model_), 0);
  // 2 is a whole number and the model has no rows, so only the 0 to 1 range of a binary can reject
  // it.
  set_point(1, {2});
  EXPECT_EQ(IA_feas_sol_test(model_, 1), 0);
}

TEST_F(PointTests, FloatingTestChecksIntegersOfNonlinearModels) {
  load("CI");
  set_point(0, {1, -2.7});
  int at = -1;
  double viol = 0;
  EXPECT_EQ(FP_feas_sol_test(model_, 0, &at, &viol), 0);
  // Here the index is a column, not a row, and the violation is signed: nearest integer minus
  // value, -3 - (-2.7) = -0.3.
  EXPECT_EQ(at, 1);
  EXPECT_NEAR(viol, -0.3, 1e-12);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, 1e-6);
  // 1e-7 away from -3, within the tolerance of 1e-6 just set.
  set_point(0, {1, -2.9999999});
  EXPECT_EQ(FP_feas_sol_test(model_, 0, &at, &viol), 1);
}

TEST_F(PointTests, ObjectiveEnclosure) {
  load();
  set_point(2, {1, 0.5});
  double up = 0, lo = 0;
  ASSERT_EQ(IA_sol_obj_eval(model_, &up, &lo, 2, 0), 0);
  EXPECT_DOUBLE_EQ(up, 1.5);
  EXPECT_DOUBLE_EQ(lo, 1.5);
  // With a last argument of 1 the bounds may spread around 1 + 0.5 = 1.5 but must still enclose
  // it; with 0 both equal it.
  ASSERT_EQ(IA_sol_obj_eval(model_, &up, &lo, 2, 1), 0);
  EXPECT_LE(lo, 1.5);
  EXPECT_GE(up, 1.5);
}

TEST_F(PointTests, InfeasibilityMeasures) {
  load("CI");
  double x[2] = {2, 2.25};  // rows: 3 (E), 1.25 (L)
  double avg = 0, maxv = 0, obj = 0;
  int row = -2, col = -2;
  calc_pt_infeas(model_, -1, -1, x, &avg, &maxv, &row, &obj);
  // The mean over both rows, (3 + 1.25) / 2; the maximum and its index come from row 0.
  EXPECT_DOUBLE_EQ(avg, 2.125);
  EXPECT_DOUBLE_EQ(maxv, 3);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(obj, -1e30);
  calc_pt_int_inf(model_, x, &maxv, &col);
  EXPECT_DOUBLE_EQ(maxv, 0.25);
  EXPECT_EQ(col, 1);
}

TEST(BoxClassification, AgainstTheIncumbent) {
  const struct {
    const char *what;
    int mode, inc, inc_in_box, width_mode;
    double a, b, width, width_tol;
    // Here a is the incumbent's value and b the box's bound. The two cases without an incumbent
    // differ only in mode, which turns -1 into 0. The narrow box gets -2 with its width of 1e-6
    // under the width tolerance of 1e-4.
    int want;
  } cases[] = {
      {"converged", 1, 1, 0, 0, 10, 10 - 1e-9, 1, 0, 1},
      {"bound above the incumbent", 1, 1, 0, 1, 10, 11, 1, 0, -1},
      {"no incumbent, positive bound, mode 0", 0, 0, 0, 0, 1e30, 5, 1, 0, -1},
      {"no incumbent, positive bound, mode 1", 1, 0, 0, 0, 1e30, 5, 1, 0, 0},
      {"narrow box near the incumbent", 1, 1, 0, 1, 10, 10 - 5e-5, 1e-6, 1e-4, -2},
      {"open", 1, 1, 0, 0, 10, 5, 1, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gop_check_optimality(1, c.mode, c.inc, c.inc_in_box, c.width_mode, c.a, c.b, 1e-6,
                                   1e-5, 1e-10, c.width, c.width_tol),
              c.want)
        << c.what;
}

}  // namespace
