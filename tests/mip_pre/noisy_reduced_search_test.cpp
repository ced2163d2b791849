// Reduced models as the presolve's arithmetic can leave them, a few units
// in the last place off an integer, solved with the presolve off: the
// search must keep the points that sit on such a bound or right-hand side
// within its tolerances. The presolve hands over exact integers in these
// places; a host can load the same data directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// -4 x0 + 4 x1 - x2 = 1, x0 and x1 binary, x2 continuous on
// [-2.5000000000000004, -1.0000000000000002]; the row makes x2 integral
// (an implied integer) and its only feasible values are x2 = -1 at
// (1, 1) and (0, 0), 2e-16 beyond the upper bound. Rounding the box of
// the implied integer must take the upper bound to -1, not -2 (which
// called the model infeasible).
TEST_F(PresolvedSolve, ImpliedIntegerWithAnUpperBoundJustBelowMinusOneStaysFeasible) {
  Spec s;
  s.rows = {{-4, 4, -1}};
  s.sense = "E";
  s.rhs = {1};
  s.lb = {0, 0, -2.5000000000000004}, s.ub = {1, 1, -1.0000000000000002};
  s.cost = {0, 0, 0};
  s.types = "BBC";
  int status = 0;
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(solve(0, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
}

// min 4 x1 + 3.5 x2; 3 x1 + x2 <= 3, x0 + 2 x1 + 1.3333333333333333 x2 =
// 1.9999999999999996; all binary. The only feasible point is (0, 1, 0),
// objective 4, which meets the equality within 4e-16. The objective
// knapsack of the root over the equality must read the capacity with the
// feasibility tolerance (below 2 it set a cutoff of 3.75 and the model was
// called infeasible).
TEST_F(PresolvedSolve, EqualityJustBelowAnIntegerKeepsItsOnlyPoint) {
  Spec s;
  s.rows = {{0, 3, 1}, {1, 2, 1.3333333333333333}};
  s.sense = "LE";
  s.rhs = {3, 1.9999999999999996};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 1};
  s.cost = {0, 4, 3.5};
  s.types = "BBB";
  int status = 0;
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(solve(0, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  if (status == ZQ_STATUS_OPTIMAL) {
    EXPECT_NEAR(mip_obj(), 4.0, 1e-9);
  }
}

}  // namespace
}  // namespace mippre_test
