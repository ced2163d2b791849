// Points offered to the search's incumbent with integer columns a hair off
// their integers: the stored point has them on their integers (and its
// columns back in their boxes) when that is no worse on the rows and bounds,
// with the objective of the stored point; otherwise the point is stored as
// offered.
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/mip_state.h"
#include "mip_pre_fixture.h"
#include "model/model.h"

namespace mippre_test {
namespace {

TEST_F(PresolvedSolve, OfferedPointIsStoredOnItsIntegersWhenNoWorse) {
  // x integer in [0, 3], y continuous in [0, 10]; minimise 2 x + y.
  struct Case {
    const char *what;
    char sense;
    double rhs, a_y;      // the one row: x + a_y y (sense) rhs
    double x, y;          // offered point
    double sx, sy, sobj;  // stored point and objective
  } cases[] = {
      {"rows slack: x rounded", 'L', 10, 1, 1.0000005, 0.5, 1, 0.5, 2.5},
      {"row ties y to x: kept", 'E', 0, -1, 1.0000005, 1.0000005, 1.0000005, 1.0000005, 3.0000015},
      {"y under its bound: both moved", 'E', 1, 1, 1.0000005, -5e-7, 1, 0, 2},
      {"beyond the integrality tolerance: kept", 'L', 10, 1, 1.00002, 0.5, 1.00002, 0.5, 2.50004},
      {"integral already: kept", 'L', 10, 1, 1, 0.25, 1, 0.25, 2.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    Spec s;
    s.rows = {{1, c.a_y}};
    s.sense = std::string(1, c.sense);
    s.rhs = {c.rhs};
    s.lb = {0, 0}, s.ub = {3, 10}, s.cost = {2, 1}, s.types = "IC";
    ASSERT_EQ(load(s), 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, 1e-6);
    if (!model_->mipsol) {
      ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    }
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    const double x[2] = {c.x, c.y};
    int st = 0;
    EXPECT_EQ(bnb_update_ipsol(&b, x, -1, 0, 0, 2 * c.x + c.y, -1.0, &st, 4), 0);
    ASSERT_NE(b.inc_x, nullptr);
    EXPECT_EQ(b.inc_x[0], c.sx);
    EXPECT_EQ(b.inc_x[1], c.sy);
    EXPECT_NEAR(b.best_obj, c.sobj, 1e-12);
    // The model's MIP block and the host's image hold the stored point.
    EXPECT_EQ(model_->mipsol->mip_x[0], c.sx);
    EXPECT_EQ(b.inc_image[0], c.sx);
    EXPECT_NEAR(model_->mipsol->mip_obj, c.sobj, 1e-12);
    bnb_unload(&b);
  }
}

}  // namespace
}  // namespace mippre_test
