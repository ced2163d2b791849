// A host's view of the event tree through the public header only: node and
// scenario counts and paths, probabilities from events and from explicit
// scenarios, scenario models and the refusals that reach the host.
#include <gtest/gtest.h>

#include <vector>

#include "tarvo.h"

namespace {

// Three stages with one row and one column each:
//   r0: x0 >= 1,  r1: x0 + x1 >= 1,  r2: x1 + x2 >= 1.
class StochTreeApi : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    double c[] = {1, 1, 1}, b[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {10, 10, 10};
    // Column starts in compressed form: column 0 owns entries 0-1 (rows 0 and 1), column 1 entries
    // 2-3 (rows 1 and 2), column 2 entry 4 (row 2). The last start, 5, equals the nonzero count
    // passed to the call.
    int beg[] = {0, 2, 4, 5}, rows[] = {0, 1, 1, 2, 2};
    double vals[] = {1, 1, 1, 1, 1};
    ASSERT_EQ(ZQloadLPData(model_, 3, 3, ZQ_MIN, 0, c, b, "GGG", 5, beg, nullptr, vals, rows, lb, ub), 0);
    // Row i and column i both belong to stage i, so one array serves as both stage lists.
    const int st[] = {0, 1, 2};
    ASSERT_EQ(ZQloadStageData(model_, 3, st, st), 0);
    ASSERT_EQ(ZQloadStocParData(model_, nullptr, nullptr), 0);
  }
  // Tests also call this in mid-body, followed by SetUp, to get a fresh model. The model goes
  // before the environment it was created in.
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  int info(int item, int index = -1) {
    // The -1 survives a failed query, so the caller's comparison fails as well. EXPECT is used
    // because a gtest ASSERT cannot stand in a function that returns a value.
    int v = -1;
    EXPECT_EQ(ZQgetStocInfo(model_, item, index, &v), 0) << item;
    return v;
  }
  int scenario(int j, int parent, int stage, double prob, int row, double value) {
    // Column -5 addresses the right-hand side of the row: values given with it come back as
    // constraint right-hand sides in EventsMakeTheTree.
    const int rows[] = {row}, cols[] = {-5};
    return ZQaddScenario(model_, j, parent, stage, prob, 1, rows, cols, nullptr, &value, 0);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

TEST_F(StochTreeApi, EventsMakeTheTree) {
  const double p1[] = {0.2, 0.3, 0.5}, v1[] = {1, 2, 3}, p2[] = {0.6, 0.4}, v2[] = {4, 5};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 3, p1, v1, 0), 0);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p2, v2, 0), 0);
  // Three outcomes at r1 times two at r2 give 6 scenarios. The nodes are 1 root + 3 + 6 = 10,
  // numbered stage by stage: 0, then 1-3, then 4-9.
  EXPECT_EQ(info(ZQ_IINFO_STOC_NUM_SCENARIOS), 6);
  EXPECT_EQ(info(ZQ_IINFO_STOC_NUM_NODES), 10);
  EXPECT_EQ(info(ZQ_IINFO_STOC_NUM_NODES_STAGE, 1), 3);
  EXPECT_EQ(info(ZQ_IINFO_STOC_STAGE_BY_NODE, 9), 2);
  int nodes[3] = {}, len = 0;
  ASSERT_EQ(ZQgetNodeListByScenario(model_, 5, nodes, &len), 0);
  ASSERT_EQ(len, 3);
  // The path runs from the leaf up to the root: leaf 9, its parent 3, node 0.
  EXPECT_EQ(std::vector<int>(nodes, nodes + 3), (std::vector<int>{9, 3, 0}));
  double pn = 0, ps = 0;
  ASSERT_EQ(ZQgetProbabilityByNode(model_, 9, &pn), 0);
  ASSERT_EQ(ZQgetProbabilityByScenario(model_, 5, &ps), 0);
  // Scenario 5 takes the last outcome of both events, 0.5 * 0.4 = 0.2. One scenario ends in each
  // leaf, so the node and the scenario have the same probability.
  EXPECT_DOUBLE_EQ(pn, 0.5 * 0.4);
  EXPECT_DOUBLE_EQ(ps, pn);
  // Unnamed scenarios are named by their index.
  char name[256];
  // Index 7 lies past the last scenario, 5; the name is still built from the number.
  ASSERT_EQ(ZQgetScenarioName(model_, 7, name), 0);
  EXPECT_STREQ(name, "_SC000007");
  // Scenario 4's model: the second value of r1, the first of r2.
  int rc = 0;
  ZQmodel *m = ZQgetScenarioModel(model_, 4, &rc);
  ASSERT_EQ(rc, 0);
  double b[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZQgetLPConstraintDatai(m, i, nullptr, &b[i], nullptr, nullptr, nullptr), 0);
  // The r2 event varies fastest, so scenario 4 = 2 * 2 + 0 takes v1[2] = 3 and v2[0] = 4. Row r0
  // has no event and keeps its 1.
  EXPECT_EQ(std::vector<double>(b, b + 3), (std::vector<double>{1, 3, 4}));
  ZQdeleteModel(&m);
}

TEST_F(StochTreeApi, ExplicitScenarioProbabilities) {
  // With scale 2 the given probabilities add up to 2, and the reported ones must still be 0.2, 0.3
  // and 0.5, for example 0.4 / 2 = 0.2.
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    TearDown();
    SetUp();
    // Scenario 0 hangs from the root (parent -1), 1 branches off 0 at stage 1, and 2 off 1 at
    // stage 2; each parent is added before its child.
    ASSERT_EQ(scenario(0, -1, 0, 0.2 * scale, 1, 2), 0);
    ASSERT_EQ(scenario(1, 0, 1, 0.3 * scale, 1, 3), 0);
    ASSERT_EQ(scenario(2, 1, 2, 0.5 * scale, 2, 4), 0);
    double sum = 0;
    for (int s = 0; s < 3; ++s) {
      double p = 0;
      ASSERT_EQ(ZQgetProbabilityByScenario(model_, s, &p), 0);
      EXPECT_NEAR(p, (std::vector<double>{0.2, 0.3, 0.5})[static_cast<size_t>(s)], 1e-12);
      sum += p;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(info(ZQ_IINFO_STOC_NUM_EXPLICIT_SCENARIOS), 3);
  }
}

TEST_F(StochTreeApi, RefusalsReachTheHost) {
  const double p1[] = {0.5, 0.5}, v1[] = {1, 2}, normal[] = {0, 1};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, p1, v1, 0), 0);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p1, v1, 0), 0);
  // A limit of 0 lies below the 2 * 2 = 4 scenarios of this tree.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, 0), 0);
  int rc = 0;
  ZQmodel *m = ZQgetScenarioModel(model_, 0, &rc);
  EXPECT_EQ(rc, ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
  // The refusal still hands back a model, which the caller has to delete.
  ASSERT_NE(m, nullptr);
  char type = 0;
  EXPECT_NE(ZQgetLPConstraintDatai(m, 0, &type, nullptr, nullptr, nullptr, nullptr), 0);  // empty
  ZQdeleteModel(&m);
  // A continuous event at stage 2.
  TearDown();
  SetUp();
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, p1, v1, 0), 0);
  ASSERT_EQ(ZQaddParamDistIndep(model_, 2, -5, -1, 811, 2, normal, 0), 0);
  int nodes[3], len = 0;
  EXPECT_EQ(ZQgetNodeListByScenario(model_, 0, nodes, &len), ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
  double p = 0;
  // Node 0 is the root and 1 and 2 are the outcomes of stage 1, so node 3 would fall under the
  // continuous event.
  EXPECT_EQ(ZQgetProbabilityByNode(model_, 3, &p), ZQERR_SP_NODE_PROBABILITY_CANNOT_COMPUTED_DUE_PRESENCE);
  EXPECT_EQ(ZQgetProbabilityByNode(nullptr, 0, &p), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
