// The GUB fixing pass through ZQsolveMIP on binary models, at the full
// presolve level and without the binary-row bit (128): an equality inside
// a GUB row, contradictory GUB rows, and a binary of three rows that the
// pass eliminates. The returned point meets every loaded row (its slacks
// read through ZQgetMIPSlacks), and a change of the pass shows in the size
// table as an "sgs" row.
#include <gtest/gtest.h>

#include <cmath>

#include "mip_pre/mip_pre_fixture.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kNoBinRows = 3070 - 128;

class GubFixSolve : public PresolvedSolve {
 protected:
  // Solves s at both levels; expects the status and (when optimal) the
  // objective, with the point meeting every row and its slacks.
  void run(const Spec &s, int want_status, double want_obj) {
    for (const int level : {kFull, kNoBinRows}) {
      SCOPED_TRACE(level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, want_status);
      if (want_status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), want_obj, 1e-6);
      const std::vector<double> x = mip_x();
      const Loaded d = read_loaded(model_);
      const Violation v = violation(d, x);
      EXPECT_LE(v.rows_bounds, 1e-9);
      EXPECT_LE(v.integrality, 1e-9);
      std::vector<double> slack(static_cast<size_t>(d.m) + 1, 0.0);
      ASSERT_EQ(ZQgetMIPSlacks(model_, slack.data()), 0);
      std::vector<double> act(d.m, 0.0);
      for (int j = 0; j < d.n; ++j)
        for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) act[d.row[p]] += d.val[p] * x[j];
      for (int i = 0; i < d.m; ++i) {
        EXPECT_NEAR(slack[i], d.rhs[i] - act[i], 1e-9) << "row " << i;
        if (d.rtype[i] == 'E') {
          EXPECT_NEAR(act[i], d.rhs[i], 1e-9) << "row " << i;
        }
      }
      last_x_ = x;
    }
  }
  std::vector<double> last_x_;
};

TEST_F(GubFixSolve, EqualityInsideAGubRow) {
  Spec s{{{1, 1, 1, 0}, {1, 1, 1, 1}}, "EL", {1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1},
         {-1, 0, 0, -1}, "BBBB"};
  run(s, ZQ_STATUS_OPTIMAL, -1);
  EXPECT_EQ(last_x_[3], 0.0);
}

TEST_F(GubFixSolve, ContradictoryGubRowsAreInfeasible) {
  Spec s{{{1, 1, 1}, {-1, -1, -1}}, "EL", {1, -2}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, "BBB"};
  run(s, ZQ_STATUS_INFEASIBLE, 0);
}

// Columns x1 x2 x3 y z w v.
Spec three_row_binary() {
  return Spec{{{1, 1, 1, 0, 0, 0, 0}, {1, 1, 0, -1, -1, 0, 0}, {1, 0, 0, 0, 0, 1, 1}},
              "EEL",
              {1, 0, 2},
              std::vector<double>(7, 0.0),
              std::vector<double>(7, 1.0),
              {-3, 0, 0, 0, 0, -1, -1},
              "BBBBBBB"};
}

TEST_F(GubFixSolve, BinaryOfThreeRowsLeavesAndComesBack) {
  run(three_row_binary(), ZQ_STATUS_OPTIMAL, -4);
}

// x0 in [-1, 0], x2 and x3 in [-2, 2], the rest binary; the presolve
// brings every column to a binary, with a set row x2 + x3 + (1 - x5) <= 1
// and a complemented one (1 - x0) + (1 - x2) + (1 - x3) <= 1 that share
// x2 and x3 with opposite literals. Fixing x0 at 1 forces x2 to 0 through
// the conflict graph, so the first row is left with x3 and x5 only; x5 must
// still be fixed at 1 before that row goes (it was skipped for the row's
// length, and the search returned x5 = 0 at -13.5, infeasible).
TEST_F(GubFixSolve, SharedColumnsFixTheOtherLiteralsAfterAForcedSwitch) {
  const Spec s{{{0, 0, 4, 4, 0, -2}, {-4, 0, -3, -3, 1, 0}, {1, 2, 4, 1, 0, 0}},
               "LLE",
               {-1, 2, -4},
               {-1, 0, -2, -2, 0, 0},
               {0, 1, 2, 2, 1, 1},
               {3.5, 1.5, 3.5, -4, -3.5, -2.5},
               "IBIIBB",
               ZQ_MAX};
  run(s, ZQ_STATUS_OPTIMAL, -16);
  EXPECT_EQ(last_x_[5], 1.0);
}

TEST_F(GubFixSolve, APassThatChangedTheModelPrintsItsRow) {
  ASSERT_EQ(load(three_row_binary()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(kFull, &status), 0);
  EXPECT_NE(log_.find("sgs"), std::string::npos) << log_;
}

// At the level of the simple and binary-row bits alone, the row checks
// after a cost-dominance fixing turn the continuous x5 into an integer; the
// next dominance round gave the new integer column a record past the ones
// it had sized at the start, and the overrun ended the process (the mixed
// box hunt's seed 10106, model 42031). The optimum -2.5 is at x0 = 1,
// x1 = 1, x4 = -1, x5 = -1.5, the rest 0.
TEST_F(GubFixSolve, ColumnMadeIntegerBetweenCostDominanceRoundsIsRecorded) {
  Spec s{{{3, 1, 0, 0, -1, 0}, {1, 3, 1, 1, 4, 1}, {0, 0, 0, -1, 0, 1}},
         "EGE",
         {5, -7.5, -1.5},
         {0, 0, 0, 0, -3, -2},
         {1, 1, 1, 2, 0, 0},
         {2.5, -3, 4.5, 2, 2, 0},
         "BBBIIC"};
  // Three solves at that level: the allocator does not always catch one
  // overrun, it did catch three every time.
  for (const int level : {2 | 128, 2 | 128, 2 | 128, kFull}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -2.5, 1e-6);
    const Violation v = violation(read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-9);
    EXPECT_LE(v.integrality, 1e-9);
  }
}

}  // namespace
}  // namespace mippre_test
