// The event tree and the scenario tree: node numbering, parents and child
// ranges, node and scenario probabilities, paths, siblings and parent
// scenarios, the collection of stochastic elements that precedes them, the
// refusals (continuous events, too many scenarios, a stage without
// stochastic elements, mixed numberings) and counts that saturate instead of
// overflowing.
#include <climits>

#include "stoch/event_tree.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// T stages, one row and one column per stage: row t reads x(t-1) + x(t) >= 1
// (row 0 only x0), so every stage has a right-hand side to make random.
DenseLp chain_lp(int T) {
  DenseLp lp;
  lp.m = lp.n = T;
  lp.a.assign(static_cast<size_t>(T * T), 0.0);
  for (int t = 0; t < T; ++t) {
    lp.a[static_cast<size_t>(t * T + t)] = 1;
    if (t > 0) lp.a[static_cast<size_t>(t * T + t - 1)] = 1;
  }
  lp.rhs.assign(static_cast<size_t>(T), 1.0);
  lp.types.assign(static_cast<size_t>(T), 'G');
  lp.cost.assign(static_cast<size_t>(T), 1.0);
  lp.lb.assign(static_cast<size_t>(T), 0.0);
  lp.ub.assign(static_cast<size_t>(T), 100.0);
  return lp;
}

std::vector<int> iota(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  return v;
}

class EventTree : public StochTest {
 protected:
  // A chain of T stages, split.
  void chain(int T) {
    ASSERT_EQ(load(chain_lp(T)), 0);
    ASSERT_EQ(staged(T, iota(T), iota(T)), 0);
  }
  // A discrete event on the right-hand side of row `row`.
  int rhs_event(int row, std::vector<double> probs, std::vector<double> values) {
    return ZQaddDiscreteIndep(model_, row, -5, -1, static_cast<int>(probs.size()), probs.data(),
                              values.data(), 0);
  }
  int scenario(int j, int parent, int stage, double prob, std::vector<int> rows, std::vector<double> v) {
    std::vector<int> cols(rows.size(), -5);
    return ZQaddScenario(model_, j, parent, stage, prob, static_cast<int>(rows.size()), rows.data(),
                         cols.data(), nullptr, v.data(), 0);
  }
  void fresh() {
    TearDown();
    log_.clear();
    SetUp();
  }
  SPData &data() { return *model_->spdata; }
  int build() { return ZOV_buildEventTree(model_->spdata); }
  std::vector<int> path(int s) {
    std::vector<int> nodes(16, -7);
    int len = 0;
    EXPECT_EQ(ZQgetNodeListByScenario(model_, s, nodes.data(), &len), 0);
    nodes.resize(static_cast<size_t>(len));
    return nodes;
  }
  double scen_prob(int s) {
    double p = -1;
    EXPECT_EQ(ZQgetProbabilityByScenario(model_, s, &p), 0);
    return p;
  }
  std::vector<double> stage_probs(int t) {
    std::vector<double> p;
    for (const SPScenarioNode *n : events().scenarios->stageNodes[static_cast<size_t>(t)]) p.push_back(n->prob);
    return p;
  }
};

TEST_F(EventTree, ThreeStagesNumberNodesStageByStage) {
  chain(3);
  ASSERT_EQ(rhs_event(1, {0.2, 0.3, 0.5}, {1, 2, 3}), 0);
  ASSERT_EQ(rhs_event(2, {0.6, 0.4}, {4, 5}), 0);
  ASSERT_EQ(build(), 0);
  const SPEventTree &ev = events();
  EXPECT_EQ(ev.stageStart, (std::vector<int>{0, 1, 4, 10}));
  EXPECT_EQ(ev.childStart[0], 1);
  EXPECT_EQ(ev.childStart[1], 4);  // node 1: children 4, 5
  EXPECT_EQ(ev.childStart[3], 8);  // node 3: children 8, 9
  EXPECT_EQ(ev.childStart[4], 10);
  EXPECT_EQ(ev.parent[9], 3);
  EXPECT_EQ(ev.parent[0], -1);
  EXPECT_EQ(ev.parent[10], -99);
  // Scenario 5 ends at node 9: value 2 of the first event, value 1 of the second.
  EXPECT_EQ(path(5), (std::vector<int>{9, 3, 0}));
  double p9 = 0;
  ASSERT_EQ(ZQgetProbabilityByNode(model_, 9, &p9), 0);
  EXPECT_DOUBLE_EQ(p9, 0.5 * 0.4);
  EXPECT_DOUBLE_EQ(scen_prob(5), p9);
  double sum = 0;
  for (int s = 0; s < 6; ++s) sum += scen_prob(s);
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(data().info.numTreeScenarios, 6);
  EXPECT_TRUE(data().flags & SP_FLAG_TREE_BUILT);
  // Node queries outside the tree.
  double p = 0;
  EXPECT_EQ(ZQgetProbabilityByNode(model_, -1, &p), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetProbabilityByNode(model_, 10, &p), ZQERR_INTERNAL_ERROR);
  int len = 0;
  EXPECT_EQ(ZQgetNodeListByScenario(model_, 6, nullptr, &len), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetProbabilityByScenario(model_, -1, &p), ZQERR_INTERNAL_ERROR);
  // The tree is initialised once.
  EXPECT_EQ(ZOV_initEventTree(model_->spdata), ZQERR_SP_STOCHASTIC_TREE_INITIALIZED);
}

TEST_F(EventTree, OneStageHasARootAndLeafPerValue) {
  chain(1);
  ASSERT_EQ(rhs_event(0, {0.1, 0.2, 0.3, 0.4}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(build(), 0);
  const SPEventTree &ev = events();
  EXPECT_EQ(ev.stageStart, (std::vector<int>{0, 4}));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ev.parent[static_cast<size_t>(k)], -1);
    EXPECT_EQ(ev.childStart[static_cast<size_t>(k)], 4);
    EXPECT_DOUBLE_EQ(scen_prob(k), 0.1 * (k + 1));
  }
  // Stage 0 is warned about, not refused.
  EXPECT_NE(log_.find("Stage-0 is not expecting any stochastic parameters"), std::string::npos);
}

TEST_F(EventTree, LaterEventsOfAStageVaryFastest) {
  DenseLp lp = chain_lp(2);
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(2, {0, 1}, {0, 1}), 0);
  ASSERT_EQ(rhs_event(1, {0.25, 0.75}, {1, 2}), 0);
  const double p3[] = {0.5, 0.3, 0.2}, v3[] = {7, 8, 9};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -3, 1, -1, 3, p3, v3, 0), 0);  // upper bound of x1
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(events().stageStart[2], 7);
  // Local index 4 (node 5) is outcome 1 of the first event and 1 of the second.
  double p = 0;
  ASSERT_EQ(ZQgetProbabilityByNode(model_, 5, &p), 0);
  EXPECT_DOUBLE_EQ(p, 0.75 * 0.3);
}

TEST_F(EventTree, ExplicitScenariosAreNumberedAndNormalised) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    if (scale > 1) fresh();
    chain(3);
    // The second branches from the first at stage 1, the third from the second at stage 2.
    ASSERT_EQ(scenario(0, -1, 0, 0.2 * scale, {1, 2}, {1, 1}), 0);
    ASSERT_EQ(scenario(1, 0, 1, 0.3 * scale, {1, 2}, {2, 2}), 0);
    ASSERT_EQ(scenario(2, 1, 2, 0.5 * scale, {2}, {3}), 0);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(stage_probs(0), (std::vector<double>{1.0}));
    EXPECT_EQ(stage_probs(1).size(), 2u);
    EXPECT_NEAR(stage_probs(1)[0], 0.2, 1e-12);
    EXPECT_NEAR(stage_probs(1)[1], 0.8, 1e-12);
    EXPECT_EQ(events().stageStart, (std::vector<int>{0, 1, 3, 6}));
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(scen_prob(s), (std::vector<double>{0.2, 0.3, 0.5})[static_cast<size_t>(s)], 1e-12);
    EXPECT_EQ(path(2), (std::vector<int>{5, 2, 0}));
  }
}

TEST_F(EventTree, SiblingsCycleThroughTheScenariosOfANode) {
  chain(3);
  // Scenarios 0 and 1 share the first stage-1 node, 2 and 3 the second.
  ASSERT_EQ(scenario(0, -1, 0, 0.25, {1, 2}, {1, 1}), 0);
  ASSERT_EQ(scenario(1, 0, 2, 0.25, {2}, {2}), 0);
  ASSERT_EQ(scenario(2, 0, 1, 0.25, {1, 2}, {3, 3}), 0);
  ASSERT_EQ(scenario(3, 2, 2, 0.25, {2}, {4}), 0);
  ASSERT_EQ(build(), 0);
  const SPEventTree &ev = events();
  EXPECT_EQ(ev.siblingScen[1], (std::vector<int>{1, 0, 3, 2}));
  EXPECT_EQ(ev.siblingScen[0], (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(ev.siblingScen[2], (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ev.siblingScenInv[0], (std::vector<int>{3, 0, 1, 2}));
  int sib = 0;
  EXPECT_EQ(ZOV_getSiblingScenario(model_->spdata, 4, 1, &sib), ZQERR_PARAMETER_OUT_OF_RANGE);
}

TEST_F(EventTree, ParentScenarioAndBranchingStage) {
  chain(4);
  for (int t = 1; t < 4; ++t) ASSERT_EQ(rhs_event(t, {0.5, 0.5}, {1, 2}), 0);
  ASSERT_EQ(build(), 0);
  struct {
    int scen, parent, stage;
  } cases[] = {{0, -1, 1}, {4, -1, 1}, {5, 4, 3}, {6, 4, 2}, {1, 0, 3}, {3, 2, 3}};
  for (const auto &c : cases) {
    int parent = -7, stage = -7;
    ASSERT_EQ(ZOV_getParentScenario(model_->spdata, c.scen, &parent, &stage), 0);
    EXPECT_EQ(parent, c.parent) << c.scen;
    EXPECT_EQ(stage, c.stage) << c.scen;
  }
  int parent = 0, stage = 0;
  EXPECT_EQ(ZOV_getParentScenario(model_->spdata, 8, &parent, &stage), ZQERR_PARAMETER_OUT_OF_RANGE);
}

TEST_F(EventTree, RefusalsLeaveTheTreeUnbuilt) {
  // A stage after the first without stochastic elements.
  chain(3);
  ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  EXPECT_EQ(build(), ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_ASSIGNED_STAGES);
  EXPECT_FALSE(data().flags & SP_FLAG_TREE_LOADED);
  EXPECT_NE(log_.find("No stochastic parameters were found in stage 2"), std::string::npos);
  EXPECT_NE(log_.find("\nError 2374 occured.\n"), std::string::npos);
}

TEST_F(EventTree, ScenarioLimitRefusesTheBuildOnly) {
  chain(2);
  ASSERT_EQ(rhs_event(1, {1.0}, {2}), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, 0), 0);
  ASSERT_EQ(ZOV_initEventTree(model_->spdata), 0);
  EXPECT_EQ(build(), ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
  EXPECT_FALSE(data().flags & SP_FLAG_TREE_BUILT);
  EXPECT_EQ(log_.find("occured"), std::string::npos);  // refused silently
}

TEST_F(EventTree, ContinuousEventsNeedSampling) {
  chain(3);
  ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  const double normal[] = {0, 1};
  ASSERT_EQ(ZQaddParamDistIndep(model_, 2, -5, -1, 811, 2, normal, 0), 0);
  ASSERT_EQ(ZOV_initEventTree(model_->spdata), 0);
  EXPECT_TRUE(data().flags & SP_FLAG_CONTINUOUS);
  EXPECT_NE(log_.find("Continuous stochastic parameters exist"), std::string::npos);
  EXPECT_EQ(build(), ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
  double p = 0;
  EXPECT_EQ(ZQgetProbabilityByNode(model_, 1, &p), 0);  // stage 1 has discrete events only
  EXPECT_DOUBLE_EQ(p, 0.5);
  EXPECT_EQ(ZQgetProbabilityByNode(model_, 3, &p), ZQERR_SP_NODE_PROBABILITY_CANNOT_COMPUTED_DUE_PRESENCE);
  int len = 0;
  EXPECT_EQ(ZQgetNodeListByScenario(model_, 0, nullptr, &len), ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
}

TEST_F(EventTree, NodeCountsSaturateAtTheLargestInt) {
  chain(2);
  // 40 binary events on one element: 2^40 scenarios.
  for (int k = 0; k < 40; ++k) ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  ASSERT_EQ(ZOV_initEventTree(model_->spdata), 0);
  EXPECT_EQ(sp_num_scenarios(model_->spdata), INT_MAX);
  EXPECT_EQ(events().stageStart[2], INT_MAX);
  EXPECT_DOUBLE_EQ(events().stageStartD[2], 1.0 + 1099511627776.0);
  EXPECT_EQ(build(), ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
  // Without a limit the tree still cannot be laid out in ints.
  fresh();
  chain(2);
  for (int k = 0; k < 40; ++k) ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, -1), 0);
  EXPECT_EQ(build(), ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
}

TEST_F(EventTree, ScenariosMixedWithEventsShareOneNumberingOrAreRefused) {
  // Scenarios branch at stage 1 and the events sit at stage 2: one numbering.
  chain(3);
  ASSERT_EQ(scenario(0, -1, 0, 0.5, {1}, {1}), 0);
  ASSERT_EQ(scenario(1, 0, 1, 0.5, {1}, {2}), 0);
  ASSERT_EQ(rhs_event(2, {0.4, 0.6}, {1, 2}), 0);
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(events().stageStart, (std::vector<int>{0, 1, 3, 7}));
  for (int s = 0; s < 4; ++s) {
    const std::vector<int> p = path(s);
    EXPECT_EQ(p[1], 1 + s / 2);
    double q = 0;
    ASSERT_EQ(ZQgetProbabilityByNode(model_, p[0], &q), 0);
    EXPECT_DOUBLE_EQ(q, 0.5 * (s % 2 ? 0.6 : 0.4));
  }
  // An event at stage 1 and scenarios branching at stage 2 would number
  // the last stage two ways.
  fresh();
  chain(3);
  ASSERT_EQ(scenario(0, -1, 0, 0.5, {2}, {1}), 0);
  ASSERT_EQ(scenario(1, 0, 2, 0.5, {2}, {2}), 0);
  ASSERT_EQ(rhs_event(1, {0.4, 0.6}, {1, 2}), 0);
  EXPECT_EQ(build(), ZQERR_NOT_SUPPORTED);
  EXPECT_FALSE(data().flags & SP_FLAG_TREE_LOADED);
}

// ---------------------------------------------------------------------------
// Collection of the stochastic elements

TEST_F(EventTree, ElementsAreCollectedOnceInAFixedOrder) {
  chain(2);
  ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {3, 4}), 0);  // the same element again
  const double p[] = {0.5, 0.5}, v[] = {5, 6};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -4, 1, -1, 2, p, v, 0), 0);   // both bounds of x1
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, 0, -1, 2, p, v, 0), 0);    // coefficient (1, 0)
  ASSERT_EQ(ZOV_initEventTree(model_->spdata), 0);
  const SPSpar &sp = *core().spar;
  ASSERT_EQ(sp.numSpars, 4);
  // Coefficients first, then lower, upper, cost by column, then right-hand sides.
  EXPECT_EQ(sp.sparCode[0], SP_KIND_COEF);
  EXPECT_EQ(sp.sparCode[1], SP_ADDR_LOWER);
  EXPECT_EQ(sp.sparCode[2], SP_ADDR_UPPER);
  EXPECT_EQ(sp.sparCode[3], SP_ADDR_RHS);
  EXPECT_EQ(sp.sparValue[3], 1.0);
  EXPECT_EQ(sp.sparStage[0], 1);
  const SPInfo &info = data().info;
  EXPECT_EQ(info.numCoefPars, 1);
  EXPECT_EQ(info.numLowerPars, 1);
  EXPECT_EQ(info.numUpperPars, 1);
  EXPECT_EQ(info.numRhsPars, 1);
  EXPECT_EQ(info.numStocPars, 4);
  EXPECT_EQ(events().stageParCount, (std::vector<int>{0, 4}));
  // Row 1 holds the coefficient and the right-hand side.
  const SPSrow &sr = *core().srow;
  EXPECT_EQ(sr.numSrows, 1);
  EXPECT_EQ(sr.numEqSrows, 0);
  ASSERT_NE(sr.rowVec[1], nullptr);
  EXPECT_EQ(sr.rowVec[1]->length, 2);
  EXPECT_EQ(sr.rowVec[1]->tag, 1);
  EXPECT_EQ(sr.rowVec[1]->values[1], -5.0);
  // A stochastic coefficient makes the block-column copy of every nonzero.
  EXPECT_EQ(core().coefResetCount, ZOV_getBlockColCnt(&core(), 2, 2));
  int nonzeros = 0;
  for (const SPRealz &r : core().coefReset) nonzeros += r.count;
  EXPECT_EQ(nonzeros, 3);
  ASSERT_NE(data().diff.rhsDiff, nullptr);
  EXPECT_EQ(data().diff.rhsDiff->capacity, 1);
  EXPECT_EQ(data().diff.objDiff, nullptr);
  EXPECT_EQ(core().stageLoadedNode, (std::vector<int>{-1, -1}));
  EXPECT_NE(log_.find("\nParsed 4 stochastic parameters into spar list."), std::string::npos);
  EXPECT_NE(log_.find("\nParsed 1 stochastic rows into srow list (#eq:0)."), std::string::npos);
}

TEST_F(EventTree, RightHandSidesAloneMakeNoBlockColumnCopy) {
  chain(2);
  ASSERT_EQ(rhs_event(1, {0.5, 0.5}, {1, 2}), 0);
  ASSERT_EQ(ZOV_initEventTree(model_->spdata), 0);
  EXPECT_TRUE(core().coefReset.empty());
  EXPECT_EQ(core().coefResetCount, 0);
}

TEST(BlockColumns, LayoutFollowsBlocksByRowThenColumnStage) {
  SPCore c;
  c.stageCols = {3, 2};
  EXPECT_EQ(ZOV_getBlockColCnt(&c, 1, 0), 3);
  EXPECT_EQ(ZOV_getBlockColCnt(&c, 1, 1), 6);
  EXPECT_EQ(ZOV_getBlockColCnt(&c, 2, 0), 8);
  EXPECT_EQ(ZOV_getBlockColCnt(&c, 2, 2), 13);
}

}  // namespace
}  // namespace stoch_test
