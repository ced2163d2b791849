// The infeasible exits of the dual (no entering column for a leaving row)
// and of the primal on unscaled data whose only way to feasibility runs
// along a column with a tiny coefficient and a long range: the entry is
// below the dual's pivot tolerance (the primal's phase-one reduced cost
// below its pricing tolerance), yet a long step on the column makes the row
// feasible, so neither may end with a false infeasible verdict.
#include <cmath>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

struct Case {
  double a, u1;
  int method;  // 1 primal, 2 dual
  int dratio;  // ratio test of the dual: 1 bound flipping, 0 Harris
};

class SmallEntryExits : public SimplexTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SmallEntryExits, FeasibleAlongATinyEntry) {
  const Case c = GetParam();
  ASSERT_EQ(load(tiny_coef_lp(c.a, c.u1)), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_DRATIO, c.dratio), 0);
  int st = -1;
  ASSERT_EQ(ZQoptimize(model_, c.method, &st), 0);
  ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)
      << "status " << st << " a " << c.a << " u1 " << c.u1 << " method " << c.method
      << " dratio " << c.dratio;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 1 / c.a, 1e-6 / c.a);
}

// Entries down to the dual's least pivot tolerance (1e-10), an unbounded and
// a wide column, both ratio tests; the primal at 5e-9 for reference.
INSTANTIATE_TEST_SUITE_P(Cases, SmallEntryExits,
                         ::testing::Values(Case{5e-9, 1e30, 2, 1}, Case{2e-9, 1e30, 2, 1},
                                           Case{5e-10, 1e30, 2, 1}, Case{5e-9, 1e12, 2, 1},
                                           Case{5e-9, 1e30, 2, 0}, Case{5e-9, 1e30, 1, 1}));

// An entry whose whole range moves the row by less than its infeasibility
// keeps the infeasible verdict: a range too short for the tolerance to
// drop, and one long enough (5e-9 * 1e8 = 0.5 of the 1 needed) after the
// drop.
TEST_F(SimplexTest, SmallEntryThatCannotReachTheBoundStaysInfeasible) {
  for (const double u1 : {1.0, 1e8}) {
    SCOPED_TRACE(testing::Message() << "u1 " << u1);
    renew();
    ASSERT_EQ(load(tiny_coef_lp(5e-9, u1)), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
    int st = -1;
    ASSERT_EQ(ZQoptimize(model_, 2, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
  }
}

}  // namespace
}  // namespace spx_test
