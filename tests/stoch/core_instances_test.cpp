// Core instances and what is read through them: scenario models (default,
// average, median, probe and scenario instances), the instance state that
// keeps loaded stages from being written again, scenario names, and the
// scenario and node solutions read back from a scenario-wise equivalent.
// The equivalent here is a test-only one: the scenario instances of a
// two-stage model side by side, tied by non-anticipativity rows, weighted
// by the scenario probabilities and solved with ZQoptimize.
#include <cmath>
#include <string>

#include "stoch/core_instances.h"
#include "stoch/event_tree.h"
#include "stoch/solutions.h"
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
