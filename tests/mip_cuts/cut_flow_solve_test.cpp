// Flow cover cuts through the public MIP entry on a two-period lot-sizing
// model: the optimum with the cut levels 0, 4 (flow covers alone) and the
// default, and a root bound with the flow covers above the LP bound.
#include <cmath>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// min 10 y1 + 10 y2 + x1 + x2 + s, x1 - s = 3, s + x2 = 4, x_t <= 10 y_t:
// the LP bound is 14 (y1 = 0.3, x1 = 3, y2 = 0.4, x2 = 4); the optimum 21
// makes period 1 produce for both (x1 = 7, s = 4, y1 = 1).
DenseMip lot_sizing() {
  DenseMip d = make_dense_mip(5, 0, 1,
                              {{{0, 0, 1, 0, -1}, 'E', 3},
                               {{0, 0, 0, 1, 1}, 'E', 4},
                               {{-10, 0, 1, 0, 0}, 'L', 0},
                               {{0, -10, 0, 1, 0}, 'L', 0}},
                              {10, 10, 1, 1, 1});
  d.ub = {1, 1, 10, 10, 10};
  return d;
}

class FlowSolveTest : public EnvModelTest {
 protected:
  void load_model(int cutlevel, int branch_limit) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, lot_sizing(), true), 0);
    ASSERT_EQ(ZQloadVarType(model_, "BBCCC"), 0);
    // The presolve would settle the model on its own; the cuts are under test.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    // no enumeration before the tree
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    if (cutlevel >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
    }
    if (branch_limit >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
  }
};

TEST_F(FlowSolveTest, OptimumHoldsUnderEveryCutLevel) {
  for (int level : {0, 4, -1}) {
    load_model(level, -1);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << level;
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, 21, 1e-6) << "cut level " << level;
  }
}

TEST_F(FlowSolveTest, FlowCoversRaiseTheRootBoundAboveTheRelaxation) {
  load_model(4, 1);
  // Without the root's simple tightening: its re-solve settles the model
  // before the cuts.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 & ~2);
  int status = 0;
  ZQsolveMIP(model_, &status);
  double bound = 0;
  int cuts = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
  EXPECT_GT(cuts, 0);
  EXPECT_GT(bound, 14 + 1e-6);
  EXPECT_LE(bound, 21 + 1e-6);
}

}  // namespace
}  // namespace tarvo_test
