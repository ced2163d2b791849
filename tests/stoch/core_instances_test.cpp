// Core instances and what is read through them: scenario models (default,
// average, median, probe and scenario instances), the instance state that
// keeps loaded stages from being written again, scenario names, and the
// scenario and node solutions read back from a scenario-wise equivalent.
// The equivalent here is a test-only one: the scenario instances of a
// two-stage model side by side, tied by non-anticipativity rows, weighted
// by the scenario probabilities and solved with ZQoptimize.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/reform_lists.h"
#include "model/results.h"

#include "stoch/core_instances.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/solutions.h"
#include "stoch/sparse_cut_pool.h"
#include "stoch/stoc_info.h"
#include "stoch/stoc_reports.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// min x + 1.5 y  s.t.  x <= 10 (stage 0),  x + y >= d (stage 1), d in {4, 6, 8}.
// Columns are loaded y first, so the core is reordered by stage.
DenseLp newsvendor_lp() {
  DenseLp lp;
  lp.m = 2, lp.n = 2;
  lp.a = {0, 1,  // r0:       x <= 10
          1, 1};  // r1: y + x >= d
  lp.rhs = {10, 4};
  lp.types = "LG";
  lp.cost = {1.5, 1};
  lp.lb = {0, 0};
  lp.ub = {100, 100};
  return lp;
}

class CoreInstances : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(newsvendor_lp()), 0);
    ASSERT_EQ(staged(2, {0, 1}, {1, 0}), 0);
  }
  void demand(std::vector<double> probs, std::vector<double> values = {4, 6, 8}) {
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, static_cast<int>(probs.size()), probs.data(),
                                 values.data(), 0),
              0);
  }
  // The right-hand side of the stage-1 row of an instance.
  double instance_rhs(int code, int *rc_out = nullptr) {
    int rc = -1;
    ZQmodel *m = ZQgetScenarioModel(model_, code, &rc);
    EXPECT_NE(m, nullptr);
    if (rc_out) {
      *rc_out = rc;
    } else {
      EXPECT_EQ(rc, 0) << code;
    }
    double rhs = -1;
    char type = 0;
    if (rc == 0) {
      EXPECT_EQ(ZQgetLPConstraintDatai(m, 1, &type, &rhs, nullptr, nullptr, nullptr), 0);
    }
    ZQdeleteModel(&m);
    return rhs;
  }
  void fresh_with(std::vector<double> probs) {
    TearDown();
    log_.clear();
    SetUp();
    demand(probs);
  }
  SPData &data() { return *model_->spdata; }
};

TEST_F(CoreInstances, ScenarioAverageMedianAndDefaultInstances) {
  demand({0.2, 0.3, 0.5});
  for (int s = 0; s < 3; ++s) EXPECT_EQ(instance_rhs(s), 4.0 + 2 * s);
  EXPECT_EQ(instance_rhs(SP_SCEN_DEFAULT), 4.0);
  EXPECT_NEAR(instance_rhs(SP_SCEN_AVERAGE), 0.2 * 4 + 0.3 * 6 + 0.5 * 8, 1e-12);
  EXPECT_EQ(instance_rhs(SP_SCEN_MEDIAN), 6.0);  // running sum 0.2, then 0.5 at scenario 1
  // Asked one after the other, each applies its own values.
  EXPECT_NEAR(instance_rhs(SP_SCEN_AVERAGE), 6.6, 1e-12);
  EXPECT_EQ(instance_rhs(1), 6.0);
  EXPECT_EQ(instance_rhs(SP_SCEN_PROBE), 6.0);  // the core as it stands
  int rc = 0;
  instance_rhs(-5, &rc);
  EXPECT_EQ(rc, ZQERR_INDEX_OUT_OF_RANGE);
  // The instance is in core (stage) order: x first.
  ZQmodel *m = ZQgetScenarioModel(model_, 0, &rc);
  ASSERT_EQ(rc, 0);
  double cost = 0;
  ASSERT_EQ(ZQgetLPVariableDataj(m, 0, nullptr, &cost, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cost, 1.0);
  ZQdeleteModel(&m);
}

TEST_F(CoreInstances, MedianIsTheFirstScenarioReachingHalf) {
  demand({0.3, 0.3, 0.4});
  EXPECT_EQ(instance_rhs(SP_SCEN_MEDIAN), 6.0);
  fresh_with({0.5, 0.2, 0.3});
  EXPECT_EQ(instance_rhs(SP_SCEN_MEDIAN), 4.0);
}

TEST_F(CoreInstances, LoadedStagesAreNotWrittenAgain) {
  demand({0.2, 0.3, 0.5});
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  SPCore &c = data().core;
  double p = 0;
  ASSERT_EQ(ZOV_modifyCoreByScenario(&c, &data().stoc, 0, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.2);
  EXPECT_EQ(c.stageLoadedNode, (std::vector<int>{0, 1}));
  // Scribble on the stage-1 right-hand side: loading the same scenario
  // again touches nothing.
  c.blocks[2].rhs[0] = -1;
  ASSERT_EQ(ZOV_modifyCoreByScenario(&c, &data().stoc, 0, &p), 0);
  EXPECT_EQ(c.blocks[2].rhs[0], -1);
  // Scenario 1 keeps stage 0 and rewrites stage 1.
  ASSERT_EQ(ZOV_modifyCoreByScenario(&c, &data().stoc, 1, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.3);
  EXPECT_EQ(c.stageLoadedNode, (std::vector<int>{0, 2}));
  EXPECT_EQ(c.blocks[2].rhs[0], 6);
  // Defaults, then the same scenario once more: written again.
  ASSERT_EQ(ZOV_setCoreToDefaultByStage(&c, 1), 0);
  EXPECT_EQ(c.blocks[2].rhs[0], 4);
  ASSERT_EQ(ZOV_modifyCoreByScenario(&c, &data().stoc, 1, &p), 0);
  EXPECT_EQ(c.blocks[2].rhs[0], 6);
}

TEST_F(CoreInstances, ScenarioModelRefusalsStillHandBackAModel) {
  demand({0.2, 0.3, 0.5});
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, 0), 0);
  int rc = 0;
  ZQmodel *m = ZQgetScenarioModel(model_, 0, &rc);
  EXPECT_EQ(rc, ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nvars, 0);
  EXPECT_EQ(m->ncons, 0);
  ZQdeleteModel(&m);
  EXPECT_EQ(ZQgetScenarioModel(nullptr, 0, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(CoreInstances, ScenarioNamesDefaultToTheirIndex) {
  demand({0.2, 0.3, 0.5});
  char name[256];
  ASSERT_EQ(ZQgetScenarioName(model_, 7, name), 0);
  EXPECT_STREQ(name, "_SC000007");
  int index = 0;
  EXPECT_EQ(ZQgetScenarioIndex(model_, "_SC000001", &index), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(index, -1);
}

// ---------------------------------------------------------------------------
// Solutions through a scenario-wise equivalent

class ScenarioSolutions : public CoreInstances {
 protected:
  // A one-row, three-column model: not the size of the newsvendor.
  int load_into(ZQmodel *m) {
    double c[] = {1, 1, 1}, b[] = {1}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1}, v[] = {1, 1, 1};
    int beg[] = {0, 1, 2, 3}, rows[] = {0, 0, 0};
    return ZQloadLPData(m, 1, 3, ZQ_MIN, 0, c, b, "G", 3, beg, nullptr, v, rows, lb, ub);
  }
  // The scenario instances side by side, weighted by their probabilities,
  // with x of every scenario tied to scenario 0's.
  ZQmodel *explicit_equivalent() {
    const int S = 3, n = 2, m = 2;
    std::vector<double> cost, lb, ub, rhs, vals;
    std::vector<int> beg, rows;
    std::string types;
    std::vector<std::vector<std::pair<int, double>>> colEntries(static_cast<size_t>(S * n));
    for (int s = 0; s < S; ++s) {
      int rc = 0;
      double p = 0;
      EXPECT_EQ(ZQgetProbabilityByScenario(model_, s, &p), 0);
      ZQmodel *inst = ZQgetScenarioModel(model_, s, &rc);
      EXPECT_EQ(rc, 0);
      for (int j = 0; j < n; ++j) {
        double c = 0, l = 0, u = 0, a[4];
        int nz = 0, r[4];
        EXPECT_EQ(ZQgetLPVariableDataj(inst, j, nullptr, &c, &l, &u, &nz, r, a), 0);
        cost.push_back(p * c), lb.push_back(l), ub.push_back(u);
        for (int k = 0; k < nz; ++k) colEntries[static_cast<size_t>(s * n + j)].push_back({s * m + r[k], a[k]});
      }
      for (int i = 0; i < m; ++i) {
        char t = 0;
        double b = 0;
        EXPECT_EQ(ZQgetLPConstraintDatai(inst, i, &t, &b, nullptr, nullptr, nullptr), 0);
        rhs.push_back(b), types.push_back(t);
      }
      ZQdeleteModel(&inst);
    }
    for (int s = 1; s < S; ++s) {  // x_0 - x_s = 0
      const int row = S * m + s - 1;
      colEntries[0].push_back({row, 1.0});
      colEntries[static_cast<size_t>(s * n)].push_back({row, -1.0});
      rhs.push_back(0), types.push_back('E');
    }
    for (auto &col : colEntries) {
      beg.push_back(static_cast<int>(rows.size()));
      for (auto &e : col) rows.push_back(e.first), vals.push_back(e.second);
    }
    beg.push_back(static_cast<int>(rows.size()));
    int rc = 0;
    ZQmodel *E = ZQcreateModel(env_, &rc);
    EXPECT_EQ(ZQloadLPData(E, static_cast<int>(rhs.size()), S * n, ZQ_MIN, 0, cost.data(), rhs.data(),
                           types.c_str(), static_cast<int>(rows.size()), beg.data(), nullptr, vals.data(),
                           rows.data(), lb.data(), ub.data()),
              0);
    int status = 0;
    EXPECT_EQ(ZQoptimize(E, 0, &status), 0);
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
    return E;
  }
};

TEST_F(ScenarioSolutions, ScenarioGettersReadTheEquivalentInLoadedOrder) {
  demand({0.2, 0.3, 0.5});
  double x[2] = {-1, -1}, obj = 0;
  EXPECT_EQ(ZQgetScenarioPrimalSolution(model_, 0, x, &obj), ZQERR_INFO_NOT_AVAILABLE);  // tree not built
  ZQmodel *E = explicit_equivalent();
  data().stoc.deteqExplicit = E;
  // x = 6 covers the first two demands; the last one buys y = 2.
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 2, x, &obj), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-7);  // y, loaded first
  EXPECT_NEAR(x[1], 6.0, 1e-7);
  EXPECT_NEAR(obj, 6 + 1.5 * 2, 1e-7);
  double o = 0;
  ASSERT_EQ(ZQgetScenarioObjective(model_, 0, &o), 0);
  EXPECT_NEAR(o, 6.0, 1e-7);
  std::vector<double> es(8), ey(8), edj(6);
  ASSERT_EQ(ZQgetSlacks(E, es.data()), 0);
  ASSERT_EQ(ZQgetDualSolution(E, ey.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(E, edj.data()), 0);
  for (int s = 0; s < 3; ++s) {
    double sl[2], y[2], dj[2];
    ASSERT_EQ(ZQgetScenarioSlacks(model_, s, sl), 0);
    ASSERT_EQ(ZQgetScenarioDualSolution(model_, s, y), 0);
    ASSERT_EQ(ZQgetScenarioReducedCost(model_, s, dj), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(sl[i], es[static_cast<size_t>(2 * s + i)]);  // rows keep their order
      EXPECT_EQ(y[i], ey[static_cast<size_t>(2 * s + i)]);
    }
    EXPECT_EQ(dj[0], edj[static_cast<size_t>(2 * s + 1)]);  // y comes back first
    EXPECT_EQ(dj[1], edj[static_cast<size_t>(2 * s)]);
  }
  EXPECT_NEAR(es[5], 0.0, 1e-7);  // scenario 2's demand row is tight
  // Node values need the node-wise equivalent or the decomposition's arrays.
  double node[2];
  EXPECT_EQ(ZQgetNodePrimalSolution(model_, 0, 0, node), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetNodePrimalSolution(model_, 0, 2, node), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetScenarioPrimalSolution(model_, 3, x, &obj), ZQERR_INDEX_OUT_OF_RANGE);
  // Outcomes of the stochastic parameter under each scenario.
  double v = 0, p = 0;
  ASSERT_EQ(ZQgetStocParOutcomes(model_, 1, &v, &p), 0);
  EXPECT_EQ(v, 6.0);
  EXPECT_DOUBLE_EQ(p, 0.3);
}

TEST_F(ScenarioSolutions, RobustPairLeavesTheHostSolutionAlone) {
  demand({0.2, 0.3, 0.5});
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  double before[2], after[2];
  ASSERT_EQ(ZQgetPrimalSolution(model_, before), 0);
  data().stoc.deteqExplicit = explicit_equivalent();
  double x[2], s[2], obj = 0;
  // A model of another size is refused before anything is made.
  int rc = 0;
  ZQmodel *other = ZQcreateModel(env_, &rc);
  ASSERT_EQ(load_into(other), 0);
  EXPECT_EQ(ZQgetRCCPScenarioPrimalSolution(model_, other, 0, x, s, &obj), ZQERR_INTERNAL_ERROR);
  ZQdeleteModel(&other);
  EXPECT_EQ(ZQgetRCCPScenarioPrimalSolution(model_, nullptr, 0, x, s, &obj), ZQERR_ILLEGAL_NULL_POINTER);
  // The values are installed in a copy and carried to the scenario model:
  // the scenario's own values come back, and the host's solution stays.
  double xs[2], ss[2], os = 0;
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 2, xs, &os), 0);
  ASSERT_EQ(ZQgetScenarioSlacks(model_, 2, ss), 0);
  ASSERT_EQ(ZQgetRCCPScenarioPrimalSolution(model_, model_, 2, x, s, &obj), 0);
  EXPECT_EQ(x[0], xs[0]);
  EXPECT_EQ(x[1], xs[1]);
  EXPECT_EQ(s[0], ss[0]);
  EXPECT_EQ(obj, os);
  // A dual solution alone leaves the scenario model without a point to read.
  EXPECT_EQ(ZQgetRCCPScenarioDualSolution(model_, model_, 2, x, s), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQgetPrimalSolution(model_, after), 0);
  EXPECT_EQ(before[0], after[0]);
  EXPECT_EQ(before[1], after[1]);
}

TEST_F(ScenarioSolutions, MipSlacksFollowTheLastSolveOfTheEquivalent) {
  demand({0.2, 0.3, 0.5});
  ZQmodel *E = explicit_equivalent();
  ASSERT_EQ(ZQloadVarType(E, "ICICIC"), 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(E, &status), 0);
  data().stoc.deteqExplicit = E;
  double s[2];
  ASSERT_EQ(ZQgetScenarioSlacks(model_, 2, s), 0);
  EXPECT_NEAR(s[0], 10 - 6, 1e-7);  // x <= 10 at x = 6
  EXPECT_TRUE(data().flags & SP_FLAG_SLACKS_EXPLICIT);
  // Dearer recourse moves x to 8; the cached slacks follow the new point.
  const int ys[] = {1, 3, 5};
  const double cy[] = {0.2 * 3, 0.3 * 3, 0.5 * 3};
  ASSERT_EQ(ZQmodifyObjective(E, 3, ys, cy), 0);
  ASSERT_EQ(ZQsolveMIP(E, &status), 0);
  ASSERT_EQ(ZQgetScenarioSlacks(model_, 2, s), 0);
  EXPECT_NEAR(s[0], 10 - 8, 1e-7);
  sp_drop_equivalents(model_->spdata);
  EXPECT_FALSE(data().flags & (SP_FLAG_SLACKS_EXPLICIT | SP_FLAG_SLACKS_IMPLICIT));
  EXPECT_EQ(ZQgetScenarioSlacks(model_, 2, s), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(ScenarioSolutions, NodeGettersReadTheNodeArrays) {
  demand({0.2, 0.3, 0.5});
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  // Node n's values at its offset: stage 0 node 0 at 0, stage-1 nodes at 1, 2, 3.
  data().nodePrimal = {6, 0, 0, 2};
  data().nodeDual = {0.1, 0.2, 0.3, 0.4};
  double x = -1, y = -1;
  ASSERT_EQ(ZQgetNodePrimalSolution(model_, 2, 1, &x), 0);
  EXPECT_EQ(x, 2.0);
  ASSERT_EQ(ZQgetNodePrimalSolution(model_, 2, 0, &x), 0);
  EXPECT_EQ(x, 6.0);
  ASSERT_EQ(ZQgetNodeDualSolution(model_, 1, 1, &y), 0);
  EXPECT_EQ(y, 0.3);
  EXPECT_EQ(ZQgetNodeReducedCost(model_, 1, 1, &y), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetNodeSlacks(model_, 1, 1, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // The scenario primal walks the same arrays, stage after stage.
  double xs[2];
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 2, xs, nullptr), 0);
  EXPECT_EQ(xs[0], 2.0);
  EXPECT_EQ(xs[1], 6.0);
}

// ---------------------------------------------------------------------------
// Reports, the size display and the progress items on the same equivalent

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string temp_path(const char *suffix) {
  return ::testing::TempDir() + "coreinst_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
         suffix;
}

TEST_F(ScenarioSolutions, ScenarioReportOfTheEquivalent) {
  demand({0.2, 0.3, 0.5});
  const std::string path = temp_path(".sol");
  std::remove(path.c_str());
  // Without a solution: the getter's code, and no file.
  EXPECT_EQ(ZQwriteScenarioSolutionFile(model_, 0, path.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_FALSE(std::ifstream(path).good());
  data().stoc.deteqExplicit = explicit_equivalent();
  EXPECT_EQ(ZQwriteScenarioSolutionFile(model_, 3, path.c_str()), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQwriteScenarioSolutionFile(model_, 2, path.c_str()), 0) << log_;
  const std::string text = slurp(path);
  EXPECT_EQ(text.rfind("\n!" + std::string(65, '/') + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nScenario 2 <_SC000002>, Probability = 0.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nObjective Value = 9\n"), std::string::npos) << text;
  char header[128];
  std::snprintf(header, sizeof header, "\n%12s %16s %16s %16s\n\n", "Period", "Variable", "Value/Activity",
                "Reduced Cost");
  EXPECT_NE(text.find(header), std::string::npos) << text;
  // The parameter's outcome, then y (stage 1, loaded first) at 2 and x at 6.
  EXPECT_NE(text.find("\nStochastic Parameters\n"), std::string::npos);
  EXPECT_NE(text.find("           0         SP000000     8.0000000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    TIME0001         C0000000     2.0000000000"), std::string::npos) << text;
  EXPECT_NE(text.find("    TIME0000         C0000001     6.0000000000"), std::string::npos) << text;
  EXPECT_NE(text.find("    0.0000000000"), std::string::npos) << text;  // the tight demand row's slack
  std::remove(path.c_str());
}

TEST_F(ScenarioSolutions, NodeReportListsOneStage) {
  demand({0.2, 0.3, 0.5});
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  data().nodePrimal = {6, 0, 0, 12345.678};
  data().nodeDual = {0.1, 0.2, 0.3, 0.4};
  const std::string path = temp_path(".node");
  EXPECT_EQ(ZQwriteNodeSolutionFile(model_, 2, 2, path.c_str()), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQwriteNodeSolutionFile(model_, 2, 1, path.c_str()), 0) << log_;
  const std::string text = slurp(path);
  EXPECT_EQ(text.rfind("\nScenario 2 <_SC000002>, Stage 1 <TIME0001>\n", 0), 0u) << text;
  EXPECT_NE(text.find("    TIME0001         C0000000     12345.678000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("C0000001"), std::string::npos) << text;  // x belongs to stage 0
  EXPECT_NE(text.find("    TIME0001         R0000001     0.4000000000\n"), std::string::npos) << text;
  std::remove(path.c_str());
}

// The size display logs what the size items give; at print level 1 it is
// silent. A tree whose counts do not fit an int is refused.
TEST_F(ScenarioSolutions, SizeDisplayFollowsTheSizeItems) {
  demand({0.2, 0.3, 0.5});
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 1), 0);
  ASSERT_EQ(ZOV_dispStocStats(model_->spdata), 0);
  EXPECT_EQ(log_.find("Event tree has"), std::string::npos);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 2), 0);
  ASSERT_EQ(ZOV_dispStocStats(model_->spdata), 0);
  double rowsE = 0, colsE = 0, rowsI = 0, colsI = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_NUM_ROWS_DETEQE, -1, &rowsE), 0);
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_NUM_COLS_DETEQE, -1, &colsE), 0);
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_NUM_ROWS_DETEQI, -1, &rowsI), 0);
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_NUM_COLS_DETEQI, -1, &colsI), 0);
  char line[256];
  EXPECT_NE(log_.find("\nEvent tree has 3 scenarios over 4 nodes."), std::string::npos) << log_;
  std::snprintf(line, sizeof line, "\nimplicit deteq would have %g cons, %g vars.", rowsI, colsI);
  EXPECT_NE(log_.find(line), std::string::npos) << log_;
  std::snprintf(line, sizeof line, "\nexplicit deteq would have %g cons, %g vars.", rowsE, colsE);
  EXPECT_NE(log_.find(line), std::string::npos) << log_;
  std::snprintf(line, sizeof line, "\nwait&see model would have %g cons, %g vars.", 3.0 * 2, colsE);
  EXPECT_NE(log_.find(line), std::string::npos) << log_;
}

// Before a stochastic solve runs the progress items are the equivalent's
// final ones; during one, the work model's request is forwarded once (the
// links are restored after it) and the sub-model iterations are added.
TEST_F(ScenarioSolutions, ProgressItemsOfAWorkModel) {
  demand({0.2, 0.3, 0.5});
  ZQmodel *E = explicit_equivalent();
  data().stoc.deteqExplicit = E;
  double obj = 0, final_obj = 0;
  ASSERT_EQ(ZQgetFinalInfo(E, ZQ_DINFO_CUR_OBJ, &final_obj), 0);
  ASSERT_EQ(ZOV_getStocQuickBackInfo(model_->spdata, E, ZQLOC_PRIMAL_SIMPLEX, ZQ_DINFO_CUR_OBJ, &obj), 0);
  EXPECT_DOUBLE_EQ(obj, final_obj);
  EXPECT_EQ(ZOV_getStocFinalInfo(nullptr, 0, ZQ_DINFO_CUR_OBJ, &obj), ZQERR_ILLEGAL_NULL_POINTER);

  int base = 0, iter = 0;
  ASSERT_EQ(ZQgetQuickbackInfo(E, ZQLOC_PRIMAL_SIMPLEX, ZQ_IINFO_CUR_ITER, &base), 0);
  E->sp_link = model_->spdata;
  E->sp_solving = 1;
  data().info.simIter = 5, data().info.barIter = 2;
  ASSERT_EQ(ZQgetQuickbackInfo(E, ZQLOC_PRIMAL_SIMPLEX, ZQ_IINFO_CUR_ITER, &iter), 0);
  EXPECT_EQ(iter, base + 7);
  EXPECT_EQ(E->sp_link, model_->spdata);
  EXPECT_EQ(data().info.quickBackActive, 0);
  constexpr int kStochasticLocation = 16;
  ASSERT_EQ(ZQgetQuickbackInfo(E, kStochasticLocation, ZQ_IINFO_CUR_ITER, &iter), 0);
  EXPECT_EQ(iter, 7);
  // The callback items read the equivalent the solve runs on once the
  // owning model is marked; before that, the final ones.
  ASSERT_EQ(ZOV_getStocCallbackInfo(model_->spdata, ZQLOC_PRIMAL_SIMPLEX, ZQ_DINFO_CUR_OBJ, &obj), 0);
  EXPECT_DOUBLE_EQ(obj, final_obj);
  E->sp_link = nullptr;
  E->sp_solving = 0;
}

// The substitution lists of a reformulated model go to another model whole.
TEST_F(StochTest, RecoveryListsAreCopied) {
  int rc = 0;
  ZQmodel *target = ZQcreateModel(env_, &rc);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(ZQcopyRawIMData(model_, target), 0);  // nothing to copy
  EXPECT_EQ(target->reform, nullptr);
  model_->reform = new reform_lists();
  model_->reform->primal2 = {2, {4, 5}, {1, 2}, {0.5, -1}};
  model_->reform->dual = {1, {3}, {0}, {2}};
  ASSERT_EQ(ZQcopyRawIMData(model_, target), 0);
  ASSERT_NE(target->reform, nullptr);
  EXPECT_EQ(target->reform->primal1.count, 0);
  EXPECT_EQ(target->reform->primal2.count, 2);
  EXPECT_EQ(target->reform->primal2.second, (std::vector<int>{1, 2}));
  EXPECT_EQ(target->reform->primal2.coef, (std::vector<double>{0.5, -1}));
  EXPECT_EQ(target->reform->dual.first, (std::vector<int>{3}));
  EXPECT_EQ(ZQcopyRawIMData(nullptr, target), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteModel(&target);
}

// Equality rows of a model enter a pool as 'L' cuts with flipped signs;
// other rows add nothing. A pool grows by a fifth over what it needs.
TEST_F(StochTest, EqualityRowsBecomeCuts) {
  ASSERT_EQ(load(two_stage_lp()), 0);  // r0 'L', r1 'G', r2 'E': x1 + 3 x3 = 5
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  int rc = 0;
  SparseCutPool *pool = ZOV_newSparseCutPool(1, 1, &rc);
  ASSERT_NE(pool, nullptr);
  const int lg[] = {0, 1}, all[] = {0, 1, 2};
  ASSERT_EQ(ZOV_appendEQRows2Cutpool(model_->spdata, pool, model_, lg, 2, nullptr), 0);
  EXPECT_EQ(pool->nCuts, 0);
  char name[] = "eq";
  char *names[] = {nullptr, nullptr, name};
  ASSERT_EQ(ZOV_appendEQRows2Cutpool(model_->spdata, pool, model_, all, 3, names), 0);
  ASSERT_EQ(pool->nCuts, 1);
  EXPECT_EQ(pool->sense[0], 'L');
  EXPECT_EQ(pool->rhs[0], -5);
  EXPECT_EQ(pool->name[0], "eq");
  ASSERT_EQ(pool->nNonzeros, 2);
  EXPECT_EQ(pool->colIndex[0], 1);
  EXPECT_EQ(pool->coef[0], -1);
  EXPECT_EQ(pool->coef[1], -3);
  EXPECT_EQ(pool->nzCapacity, 2);
  EXPECT_EQ(pool->cutCapacity, 1);
  EXPECT_EQ(ZOV_appendEQRows2Cutpool(model_->spdata, nullptr, model_, all, 3, nullptr), 0);
  EXPECT_EQ(ZOV_appendEQRows2Cutpool(nullptr, pool, model_, all, 3, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZOV_newSparseCutPool(0, 1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ERROR_IN_INPUT);
  ZOV_deleteSparseCutPool(&pool);
  EXPECT_EQ(pool, nullptr);
}

}  // namespace
}  // namespace stoch_test

namespace stoch_test {
namespace {

TEST_F(StochTest, CoresWithConesMakeNoInstances) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  const int beg[] = {0, 2}, cols[] = {0, 1};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, beg, cols), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  const double p[] = {0.5, 0.5}, v[] = {3, 4};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, p, v, 0), 0);
  int rc = 0;
  ZQmodel *m = ZQgetScenarioModel(model_, 0, &rc);
  EXPECT_EQ(rc, ZQERR_NOT_SUPPORTED);
  ZQdeleteModel(&m);
}

}  // namespace
}  // namespace stoch_test
