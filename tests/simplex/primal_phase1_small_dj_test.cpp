// The primal's phase one on unscaled data whose only way to feasibility runs
// along a column with a reduced cost below the pricing tolerance: a tiny
// coefficient on a column without an upper bound (or a wide one) still
// removes the whole infeasibility with a long step, so the run must not
// stop with a false infeasible verdict. The dual, and the primal on scaled
// data, are the references.
#include <cmath>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

struct Case {
  double a, u1;
  int method;  // 1 primal, 2 dual
  int scale;
};

class PrimalPhase1SmallDj : public SimplexTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PrimalPhase1SmallDj, FeasibleAlongATinyReducedCost) {
  const Case c = GetParam();
  ASSERT_EQ(load(tiny_coef_lp(c.a, c.u1)), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, c.scale), 0);
  int st = -1;
  ASSERT_EQ(ZQoptimize(model_, c.method, &st), 0);
  ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)
      << "status " << st << " a " << c.a << " method " << c.method << " scale " << c.scale;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 1 / c.a, 1e-6 / c.a);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrimalPhase1SmallDj,
    ::testing::Values(Case{5e-8, 1e30, 1, 0}, Case{2e-8, 1e30, 1, 0}, Case{5e-8, 1e9, 1, 0},
                      Case{5e-8, 1e30, 2, 0}, Case{5e-8, 1e30, 1, 1}, Case{1e-3, 1e30, 1, 0}));

}  // namespace
}  // namespace spx_test
