// Flow cover cuts through the public MIP entry on a six-period lot-sizing
// model: the optimum with the cut levels 0, 4 (flow covers alone) and the
// default, and a root bound with the flow covers above the LP bound.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Uncapacitated lot sizing over six periods: min sum_t 10 y_t + x_t + s_t
// with s_{t-1} + x_t - s_t = d_t (s_0 = 0) and x_t <= 21 y_t, 21 being the
// whole demand. The big coefficient leaves the relaxation weak (each y_t
// at d_t / 21); the flow covers of the rows x_t <= 21 y_t lift it. Six
// binaries keep the root's cut rounds on.
constexpr int kPeriods = 6;
constexpr double kDemand[kPeriods] = {3, 4, 2, 5, 3, 4};
constexpr double kSetup = 10, kBigM = 21;

DenseMip lot_sizing() {
  const int T = kPeriods, n = 3 * T;  // y_t, x_t, s_t
  std::vector<DenseRow> rows;
  for (int t = 0; t < T; ++t) {
    std::vector<double> bal(n, 0.0), cap(n, 0.0);
    if (t > 0) bal[2 * T + t - 1] = 1;
    bal[T + t] = 1, bal[2 * T + t] = -1;
    rows.push_back({bal, 'E', kDemand[t]});
    cap[T + t] = 1, cap[t] = -kBigM;
    rows.push_back({cap, 'L', 0});
  }
  std::vector<double> cost(n, 1.0);
  for (int t = 0; t < T; ++t) cost[t] = kSetup;
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  for (int j = T; j < n; ++j) d.ub[j] = kBigM;
  return d;
}

// The optimum by the classic recursion: the cheapest plan for the first t
// periods ends with a setup in some period i that produces for i..t-1.
double lot_sizing_optimum() {
  double best[kPeriods + 1] = {0};
  for (int t = 1; t <= kPeriods; ++t) {
    best[t] = 1e30;
    for (int i = 0; i < t; ++i) {
      double c = best[i] + kSetup;
      for (int k = i; k < t; ++k) c += kDemand[k] * (1 + (k - i));  // production and holding
      best[t] = std::min(best[t], c);
    }
  }
  return best[kPeriods];
}

// The relaxation's bound: every y_t at d_t / 21, each demand produced in
// its own period.
double lot_sizing_lp_bound() {
  double v = 0;
  for (double dt : kDemand) v += dt + kSetup * dt / kBigM;
  return v;
}

class FlowSolveTest : public EnvModelTest {
 protected:
  void load_model(int cutlevel, int branch_limit) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, lot_sizing(), true), 0);
    const std::string types = std::string(kPeriods, 'B') + std::string(2 * kPeriods, 'C');
    ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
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
    EXPECT_NEAR(obj, lot_sizing_optimum(), 1e-6) << "cut level " << level;
  }
}

// The root bound after one branch, without cuts and with the flow covers
// alone: the covers must lift it beyond what the root's own tightening and
// the branch reach.
TEST_F(FlowSolveTest, FlowCoversRaiseTheRootBoundAboveTheRelaxation) {
  double bound[2] = {0, 0};
  int cuts[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    load_model(k == 0 ? 0 : 4, 1);
    // Without the root's simple tightening: its re-solve settles the model
    // before the cuts.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 & ~2);
    int status = 0;
    ZQsolveMIP(model_, &status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &bound[k]);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts[k]);
  }
  EXPECT_EQ(cuts[0], 0);
  EXPECT_GT(cuts[1], 0);
  EXPECT_GT(bound[0], lot_sizing_lp_bound() - 1e-6);
  EXPECT_GT(bound[1], bound[0] + 1);
  EXPECT_LE(bound[1], lot_sizing_optimum() + 1e-6);
}

}  // namespace
}  // namespace tarvo_test
