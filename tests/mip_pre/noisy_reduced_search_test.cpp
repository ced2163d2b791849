// Reduced models as the presolve's arithmetic can leave them, a few units
// in the last place off an integer, solved with the presolve off: the
// search must keep the points that sit on such a bound or right-hand side
// within its tolerances. The presolve now hands over exact integers in
// these places; the search still loses the points when a host loads the
// same data directly, so the fixtures stay disabled until it does.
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
// the implied integer takes the upper bound to -2 instead of -1 (the
// negative side of the rounding misses a bound just below an integer), and
// the model is called infeasible.
TEST_F(PresolvedSolve, DISABLED_ImpliedIntegerWithAnUpperBoundJustBelowMinusOneStaysFeasible) {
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
// knapsack of the root over the equality reads the right-hand side as a
// capacity below 2, sets a cutoff of 3.75 and the model is called
// infeasible.
TEST_F(PresolvedSolve, DISABLED_EqualityJustBelowAnIntegerKeepsItsOnlyPoint) {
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
