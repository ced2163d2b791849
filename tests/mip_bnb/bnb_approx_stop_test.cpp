// The nested caller's approximate stop rule of the stopping test: the gap it
// asks for, the tree size that makes the rule apply, the trust in the bound
// of a nonconvex relaxation, and the gap it is measured by.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "foundation/lt_time.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/bnb/search_codes.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct approx_case {
  const char *what;
  int open_nodes;
  double approx_gap;
  double model_relopttol;  // read from the model by the rule
  int nonconvex;           // a nonlinear relaxation not known convex
  double cutoff;
  int sub_kind;  // 1: the gap out is measured against parent_bound
  int expect;
};

class ApproxStopTest : public EnvModelTest {};

TEST_F(ApproxStopTest, CallerRuleNeedsItsGapTreeSizeAndTrustedBound) {
  // Incumbent 100, global bound 99: the plain gap is 1/100.
  const approx_case cases[] = {
      {"large tree", 501, 0.02, 1e-6, 0, 99.5, 0, 2},
      {"mid tree, gap far from the tolerance", 51, 0.02, 1e-6, 0, 99.5, 0, 0},
      {"mid tree, gap near the tolerance", 51, 0.02, 0.01, 0, 99.5, 0, 2},
      {"tiny tree", 50, 0.02, 0.01, 0, 99.5, 0, 0},
      {"gap not met", 501, 0.005, 1e-6, 0, 99.5, 0, 0},
      {"nonconvex, cutoff well below the bound", 501, 0.02, 1e-6, 1, 90.0, 0, 0},
      {"nonconvex, cutoff above the bound", 501, 0.02, 1e-6, 1, 99.5, 0, 2},
      {"parent's bound lower: plain gap decides", 501, 0.02, 1e-6, 0, 99.5, 1, 2},
  };
  for (const approx_case &c : cases) {
    ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, c.model_relopttol), 0);
    bnbdata b{};
    b.model = model_;
    b.lp.objsign = 1;
    b.bnb_status = BNB_INCUMBENT;
    b.best_obj = 100.0;
    b.best_bound = 99.0;
    b.parent_bound = 90.0;
    b.sub_kind = c.sub_kind;
    b.cutoff = c.cutoff;
    b.relopttol = 1e-9;
    b.aopttimlim = -1;
    b.obj_threshold = -1e30;
    b.lastsol_timlim = -1;
    b.approx_gap = c.approx_gap;
    b.approx_time = 0;
    b.start_time = lt_get_realtime();
    b.open_nodes = c.open_nodes;
    b.lp.is_nonlinear = c.nonconvex;
    b.lp.nlp_convex = c.nonconvex ? 0 : 1;
    double gap = 0, left = 0;
    EXPECT_EQ(bnb_check_approx_opt(&b, &gap, &left), c.expect) << c.what;
    EXPECT_EQ(left, -1.0) << c.what;
  }
}

}  // namespace
}  // namespace tarvo_test
