// The row passes through ZQsolveMIP: contradictory duplicate rows make the
// model infeasible, a range pair keeps both optima (the slack column it may
// add stays invisible in the returned point), a GUB row against a knapsack
// row keeps the optimum, and a one-binary group with a cardinality row
// keeps it too. Each model is solved at the full level and with the
// duplicate and dual stages (bits 32 and 2048) off.
#include <gtest/gtest.h>

#include "mip_pre/mip_pre_fixture.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kNoDup = 3070 - 2048 - 32;

struct Expect {
  int status;
  double obj;
};

class DupRowsSolve : public PresolvedSolve {
 protected:
  void run(const Spec &s, Expect e) {
    for (const int level : {kFull, kNoDup}) {
      SCOPED_TRACE(level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0);
      EXPECT_EQ(status, e.status);
      if (e.status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), e.obj, 1e-6);
      const std::vector<double> x = mip_x();
      ASSERT_EQ(x.size(), s.cost.size());
      const Violation v = violation(read_loaded(model_), x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      EXPECT_NEAR(objective(read_loaded(model_), x), e.obj, 1e-6);
    }
  }
};

TEST_F(DupRowsSolve, ContradictoryRowsAreInfeasible) {
  Spec eqs{{{1, 1, 1}, {1, 1, 1}}, "EE", {3, 4}, {0, 0, 0}, {5, 5, 5}, {1, 1, 1}, "III"};
  run(eqs, {ZQ_STATUS_INFEASIBLE, 0});
  Spec range{{{1, 1}, {1, 1}}, "LG", {3, 4}, {0, 0}, {10, 10}, {1, 1}, "II"};
  run(range, {ZQ_STATUS_INFEASIBLE, 0});
}

TEST_F(DupRowsSolve, RangePairKeepsBothOptima) {
  Spec s{{{1, 1}, {1, 1}}, "LG", {5, 3}, {0, 0}, {10, 10}, {1, 1}, "II", ZQ_MAX};
  run(s, {ZQ_STATUS_OPTIMAL, 5});
  s.objsense = ZQ_MIN;
  run(s, {ZQ_STATUS_OPTIMAL, 3});
}

TEST_F(DupRowsSolve, GubRowAgainstKnapsackRow) {
  Spec s{{{1, 1, 1}, {3, 4, 5}}, "LG", {1, 4}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, "BBB"};
  run(s, {ZQ_STATUS_OPTIMAL, 2});
}

// b1 => x1 + x2 >= 3, b2 => x1 + x2 >= 5, b1 + b2 >= 1; x continuous.
TEST_F(DupRowsSolve, OneBinaryGroupWithCardinalityRow) {
  Spec s{{{-3, 0, 1, 1}, {0, -5, 1, 1}, {1, 1, 0, 0}},
         "GGG",
         {0, 0, 1},
         {0, 0, 0, 0},
         {1, 1, 10, 10},
         {1, 0.5, 1, 1.25},
         "BBCC"};
  run(s, {ZQ_STATUS_OPTIMAL, 4});
  s.cost = {3, 0.5, 1, 1};  // b2 is the cheaper literal
  run(s, {ZQ_STATUS_OPTIMAL, 5.5});
}

}  // namespace
}  // namespace mippre_test
