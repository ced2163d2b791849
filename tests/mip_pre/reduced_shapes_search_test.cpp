// Shapes of reduced models that the presolve hands to the search and the
// search must solve with the presolve off too (a host can load the same
// data); the presolve side of each is sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// A model without rows: every column goes to its cheap bound. The
// eliminator alone (level bit 16) leaves such a reduced model behind when
// it substitutes every row away (mixed-box hunt seed 40005, model 39);
// the search answered 2015 reading duals of no rows.
TEST_F(PresolvedSolve, ModelWithoutRowsIsSolved) {
  Spec s;
  s.lb = {0, 0, 0, 2.4, -2}, s.ub = {1, 1, 1, 3, 1};
  s.cost = {4.5, 2.5, -4, -2, -1.5};
  s.types = "BBICC";
  ASSERT_EQ(load(s), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -11.5, 1e-9);
}

// The reduced model of mixed-box hunt seed 40003 model 37761 under simple
// presolving (bit 2): min 1.5 x0 + 0.5 x1 - 4.5 x2 - 2 x3 - 4.5 with
// -4 x0 - x2 - x3 >= -2, -x0 - x1 - x3 = 0, -2 x0 + x1 + 4 x3 <= -1,
// -x1 - 3 x2 + x3 >= 3; x0, x1 binary, x2 on [-2, -1.5], x3 on [-1, 0].
// Optimum 5.5 at (0, 1, -5/3, -1). At default settings the search called it
// infeasible (root cuts on; with the cut level at 0 it was right): a net
// right-hand side left stale after the root cleanup fixed a column.
TEST_F(PresolvedSolve, ReducedMixedModelKeepsItsOptimumUnderRootCuts) {
  Spec s;
  s.rows = {{-4, 0, -1, -1}, {-1, -1, 0, -1}, {-2, 1, 0, 4}, {0, -1, -3, 1}};
  s.sense = "GELG";
  s.rhs = {-2, 0, -1, 3};
  s.lb = {0, 0, -2, -1}, s.ub = {1, 1, -1.5, 0};
  s.cost = {1.5, 0.5, -4.5, -2};
  s.objconst = -4.5;
  s.types = "BBCC";
  ASSERT_EQ(load(s), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  if (status == ZQ_STATUS_OPTIMAL) {
    EXPECT_NEAR(mip_obj(), 5.5, 1e-6);
  }
}

}  // namespace
}  // namespace mippre_test
