// Small models whose duplicate or dominated columns the presolve reduces,
// solved through ZQsolveMIP with the duplicate passes on (3070) and off
// (3070 - 32): the optimum, and a point that meets every loaded row,
// bound and integrality.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

constexpr int kPreLevel = 3070;   // the default presolve with its duplicate passes
constexpr int kNoDupBit = 32;     // the bit of the duplicate and dual passes
constexpr double kTol = 1e-6;

struct SolveCase {
  const char *what;
  Spec spec;
  int status;       // expected ZQ_STATUS_*
  double optimum;   // when optimal
};

std::vector<SolveCase> cases() {
  std::vector<SolveCase> v;
  {
    Spec s;  // max x1 + x2: twins of bounds [0, 3] and [0, 4] merge
    s.rows = {{1, 1}};
    s.sense = "L", s.rhs = {6};
    s.lb = {0, 0}, s.ub = {3, 4}, s.cost = {1, 1}, s.types = "II", s.objsense = ZQ_MAX;
    v.push_back({"merged integer twins", s, ZQ_STATUS_OPTIMAL, 6});
  }
  {
    Spec s;  // max c + e: c dominated in the first row, cut to 1
    s.rows = {{2, 1}, {1, 1}};
    s.sense = "LL", s.rhs = {12, 15};
    s.lb = {0, 0}, s.ub = {10, 10}, s.cost = {1, 1}, s.types = "II", s.objsense = ZQ_MAX;
    v.push_back({"dominated general integer", s, ZQ_STATUS_OPTIMAL, 11});
  }
  {
    Spec s;  // min -x - z, x unbounded above
    s.rows = {{1, 1}};
    s.sense = "G", s.rhs = {1};
    s.lb = {0, 0}, s.ub = {1e30, 1}, s.cost = {-1, -1}, s.types = "CB";
    v.push_back({"unbounded continuous column", s, ZQ_STATUS_UNBOUNDED, 0});
  }
  {
    Spec s;  // min z: continuous twins x1, x2 merge
    s.rows = {{1, 1, 1}, {-1, 1, 1}};
    s.sense = "EG", s.rhs = {7, 6};
    s.lb = {0, 0, 0}, s.ub = {1, 5, 5}, s.cost = {1, 0, 0}, s.types = "BCC";
    v.push_back({"continuous twins beside a binary", s, ZQ_STATUS_OPTIMAL, 0});
  }
  {
    // Twins x5, x6 of sum y; with x2 at -1 (the equality's gcd) the rows
    // read x4 + y <= 2, y - x3 = 1 and -2 x4 + y <= 0. The pass pushes x5
    // to 1, which fixes x4 at 1 and leaves the cover row as x6 <= 0 and
    // the switching row as x6 <= 1; read with their old classes, the
    // duplicate-row pass dropped x6 <= 0 and the search returned y = 2
    // (5.5, infeasible).
    Spec s;
    s.rows = {{0, 0, 1, 0, 2, 2, 2}, {0, 0, 1, -4, 0, 4, 4}, {0, 0, 1, 0, -4, 1, 1}};
    s.sense = "LEL", s.rhs = {3, 3, -1};
    s.lb = {0, 0, -1, 0, 0, 0, 0}, s.ub = {1, 1, 0, 1, 1, 1, 1};
    s.cost = {3, -3, -2.5, 1, -3, 1, 1}, s.types = "BBIBBBB", s.objsense = ZQ_MAX;
    v.push_back({"twin fixed beside a cover row", s, ZQ_STATUS_OPTIMAL, 3.5});
  }
  return v;
}

TEST_F(PresolvedSolve, DuplicateColumnModelsSolveWithAndWithoutThePasses) {
  for (const SolveCase &c : cases()) {
    for (int level : {kPreLevel, kPreLevel - kNoDupBit}) {
      SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(c.spec), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      EXPECT_EQ(status, c.status);
      if (c.status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), c.optimum, kTol);
      const Loaded d = read_loaded(model_);
      const std::vector<double> x = mip_x();
      const Violation viol = violation(d, x);
      EXPECT_LE(viol.rows_bounds, kTol);
      EXPECT_LE(viol.integrality, kTol);
      EXPECT_NEAR(objective(d, x), c.optimum, kTol);
    }
  }
}

}  // namespace
}  // namespace mippre_test
