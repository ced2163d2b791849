// Feasibility-based bound tightening on linear and quadratic rows and the
// objective against the best known value, and the checks of the exported
// bound reduction.
#include <gtest/gtest.h>

#include <vector>

#include "common/env_model_fixture.h"
#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"

namespace {

class BoundReduction : public tarvo_test::EnvModelTest {
 protected:
  // One quadratic row x^2 (type) rhs over one variable; no linear entries.
  void load_square(char type, double rhs) {
    const double cost[1] = {0}, b[1] = {rhs}, lb[1] = {-10}, ub[1] = {10};
    const char types[2] = {type, 0};
    const int beg[2] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 1, 1, 0, cost, b, types, 0, beg, nullptr, nullptr, nullptr,
                           lb, ub),
              0);
    const int rows[1] = {0}, c1[1] = {0}, c2[1] = {0};
    const double q[1] = {2.0};  // the term stands for x^2
    ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, q), 0);
  }
  int reduce(double *l, double *u) {
    infeasible_ = -1;
    return bound_reduction_LP(model_, l, u, &infeasible_);
  }
  int infeasible_ = -1;
};

TEST_F(BoundReduction, SquareEqualityTightensToItsRoots) {
  load_square('E', 4);
  double l = -10, u = 10;
  ASSERT_EQ(reduce(&l, &u), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_NEAR(l, -2, 1e-9);
  EXPECT_NEAR(u, 2, 1e-9);
  EXPECT_LE(l, -2 + 1e-12);  // never inside the exact range
  EXPECT_GE(u, 2 - 1e-12);
  l = 0, u = 10;
  ASSERT_EQ(reduce(&l, &u), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_NEAR(l, 2, 1e-9);
  EXPECT_NEAR(u, 2, 1e-9);
}

TEST_F(BoundReduction, SquareBelowZeroIsInfeasible) {
  load_square('L', -1);
  double l = -10, u = 10;
  ASSERT_EQ(reduce(&l, &u), 0);
  EXPECT_EQ(infeasible_, 1);
}

TEST_F(BoundReduction, LinearRowsObjectiveAndSnapBack) {
  // x + y <= 12, x - y >= -1e20 (loose), x, y in [0, 1e30]; min x + y.
  const double cost[2] = {1, 1}, b[2] = {12, -1e20}, lb[2] = {0, 0}, ub[2] = {1e30, 10};
  const int beg[3] = {0, 2, 4}, rows[4] = {0, 1, 0, 1};
  const double a[4] = {1, 1, 1, -1};
  ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0, cost, b, "LG", 4, beg, nullptr, a, rows, lb, ub), 0);
  double l[2] = {0, 0}, u[2] = {1e30, 10};
  ASSERT_EQ(reduce(l, u), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_NEAR(u[0], 12, 1e-9);
  // With a best known objective of 5 the objective row caps x too.
  ASSERT_EQ(ZQgopallocateSolution(model_), 0);
  model_->gopsol->gop_obj = 5;
  double l2[2] = {0, 0}, u2[2] = {1e30, 10};
  ASSERT_EQ(reduce(l2, u2), 0);
  EXPECT_NEAR(u2[0], 5, 1e-9);
  EXPECT_NEAR(u2[1], 5, 1e-9);
  model_->gopsol->gop_obj = 1e30;
  double l3[2] = {0, 0}, u3[2] = {1e30, 10};
  ASSERT_EQ(reduce(l3, u3), 0);
  EXPECT_NEAR(u3[0], 12, 1e-9);
}

// The incumbent counts the objective constant, the objective's terms do not:
// min x - 5 (and max -x + 5) on [0, 10] with incumbent -3 (+3) at x = 2 leaves
// x in [0, 2]; read with the constant the cut x <= -3 proved the box empty.
TEST_F(BoundReduction, ObjectiveCutTakesTheConstantOutOfTheIncumbent) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const double cost[1] = {1.0 * sense}, lb[1] = {0}, ub[1] = {10};
    const int beg[2] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 0, 1, sense, -5.0 * sense, cost, nullptr, nullptr, 0, beg,
                           nullptr, nullptr, nullptr, lb, ub),
              0);
    ASSERT_EQ(ZQgopallocateSolution(model_), 0);
    model_->gopsol->gop_obj = -3.0 * sense;
    double l = 0, u = 10;
    ASSERT_EQ(reduce(&l, &u), 0);
    EXPECT_EQ(infeasible_, 0);
    EXPECT_NEAR(l, 0, 1e-9);
    EXPECT_NEAR(u, 2, 1e-9);
  }
}

TEST_F(BoundReduction, IntegerWithoutIntegerValueIsInfeasible) {
  const double cost[1] = {1}, b[1] = {5}, lb[1] = {0.3}, ub[1] = {0.7};
  const int beg[2] = {0, 1}, rows[1] = {0};
  const double a[1] = {1};
  ASSERT_EQ(ZQloadLPData(model_, 1, 1, 1, 0, cost, b, "L", 1, beg, nullptr, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "I"), 0);
  double l = 0.3, u = 0.7;
  ASSERT_EQ(reduce(&l, &u), 0);
  EXPECT_EQ(infeasible_, 1);
}

TEST(IntegerTests, FractionAndRange) {
  EXPECT_EQ(is_integerM(2.9999999, 1e-6, 1e5), 0);
  EXPECT_EQ(is_integerM(3.0000001, 1e-6, 1e5), 1);
  EXPECT_EQ(is_integerM(1e5, 1e-6, 1e5), 0);
  EXPECT_EQ(is_integerM(-1e5, 1e-6, 1e5), 0);
  EXPECT_EQ(getGCD(12, 18), 6);
  EXPECT_EQ(getGCD(0, 0), 0);
}

// 2 x1 + 3 x2 - y = rhs over x1, x2 integer and y continuous (coefficient on y given).
struct ImpliedCase {
  const char *what;
  double rhs, ycoef;
  char want;
};

class ImpliedIntegers : public tarvo_test::EnvModelTest {};

TEST_F(ImpliedIntegers, EqualitiesWithIntegerData) {
  const ImpliedCase cases[] = {{"integer data", 4, -1, 'I'},
                               {"half coefficient", 4, 0.5, 'C'},
                               {"fractional right-hand side", 4.5, -1, 'C'}};
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    const double cost[3] = {0, 0, 0}, b[1] = {c.rhs}, lb[3] = {0, 0, 0}, ub[3] = {9, 9, 99};
    const int beg[4] = {0, 1, 2, 3}, rows[3] = {0, 0, 0};
    const double a[3] = {2, 3, c.ycoef};
    ASSERT_EQ(ZQloadLPData(model_, 1, 3, 1, 0, cost, b, "E", 3, beg, nullptr, a, rows, lb, ub), 0);
    ASSERT_EQ(ZQloadVarType(model_, "IIC"), 0);
    ASSERT_EQ(intvar_prop(model_), 0);
    EXPECT_EQ(model_->vartype[2], c.want) << c.what;
  }
}

TEST_F(ImpliedIntegers, RetypingEnablesTheNextRow) {
  // x0 integer; row 0: y1 - z2 = 0 (two continuous: nothing yet);
  // row 1: x0 - y1 = 1 makes y integer, then row 0 makes z integer.
  const double cost[3] = {0, 0, 0}, b[2] = {0, 1}, lb[3] = {0, 0, 0}, ub[3] = {9, 9, 9};
  const int beg[4] = {0, 1, 3, 4}, rows[4] = {1, 0, 1, 0};
  const double a[4] = {1, 1, -1, -1};
  ASSERT_EQ(ZQloadLPData(model_, 2, 3, 1, 0, cost, b, "EE", 4, beg, nullptr, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "ICC"), 0);
  ASSERT_EQ(intvar_prop(model_), 0);
  EXPECT_EQ(model_->vartype[1], 'I');
  EXPECT_EQ(model_->vartype[2], 'I');
}

class BoundReductionEntry : public tarvo_test::ListsTest {};

TEST_F(BoundReductionEntry, Checks) {
  double l[2], u[2];
  int status = -1;
  EXPECT_EQ(ZQboundReduction(nullptr, l, u, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQboundReduction(model_, nullptr, nullptr, &status), 0);
  EXPECT_EQ(ZQboundReduction(model_, l, u, &status), ZQERR_NOT_SUPPORTED);  // no lists
  tarvo_test::Lists lists;
  lists.nvars = 2, lists.lb = {0, 0}, lists.ub = {10, 10};
  lists.objective().x(0).x(1).op(EP_MULTIPLY);
  ASSERT_EQ(lists.load(model_), 0);
  // The bounding run is not available yet: 2029 after the checks.
  EXPECT_EQ(ZQboundReduction(model_, l, u, &status), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(status, ZQ_STATUS_UNKNOWN);
}

}  // namespace
