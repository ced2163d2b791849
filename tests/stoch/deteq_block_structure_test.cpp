// Block structure of the deterministic equivalents: the scenario-wise form
// with its non-anticipativity rows linking, the node-wise form in two
// aggregated stages with baskets of subtrees, the default scheme a deeper
// tree stores, refusals that load nothing, the basket count, and the
// stage-aggregation entry points.
#include <algorithm>
#include <string>
#include <vector>

#include "stoch/deteq/deteq.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

class DeteqBlocks : public StochTest {
 protected:
  // N: x (stage 0), y (stage 1); r0 x <= 10; r1 y - x <= 0; r2 y <= d.
  void load_n() {
    DenseLp lp;
    lp.m = 3, lp.n = 2;
    lp.a = {1, 0, -1, 1, 0, 1};
    lp.rhs = {10, 0, 1};
    lp.types = "LLL";
    lp.cost = {1, -3};
    lp.lb = {0, 0};
    lp.ub = {1e30, 1e30};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    std::vector<double> p = {0.5, 0.5}, d = {1, 3};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
  }
  // A chain of T stages, x_t <= x_{t-1} and x_t <= d_t, d_t in {1, 3}.
  void load_chain(int T) {
    DenseLp lp;
    lp.m = 2 * T - 1, lp.n = T;
    lp.a.assign(static_cast<size_t>(lp.m * lp.n), 0);
    lp.a[0] = 1;
    for (int t = 1; t < T; ++t) {
      lp.a[static_cast<size_t>((2 * t - 1) * T + t - 1)] = -1, lp.a[static_cast<size_t>((2 * t - 1) * T + t)] = 1;
      lp.a[static_cast<size_t>(2 * t * T + t)] = 1;
    }
    lp.rhs.assign(static_cast<size_t>(lp.m), 0), lp.rhs[0] = 10;
    for (int t = 1; t < T; ++t) lp.rhs[static_cast<size_t>(2 * t)] = 1;
    lp.types.assign(static_cast<size_t>(lp.m), 'L');
    lp.cost.assign(static_cast<size_t>(T), -1), lp.cost[0] = 1;
    lp.lb.assign(static_cast<size_t>(T), 0), lp.ub.assign(static_cast<size_t>(T), 1e30);
    ASSERT_EQ(load(lp), 0);
    std::vector<int> rows(static_cast<size_t>(lp.m)), cols(static_cast<size_t>(T));
    rows[0] = 0;
    for (int t = 1; t < T; ++t) rows[static_cast<size_t>(2 * t - 1)] = rows[static_cast<size_t>(2 * t)] = t;
    for (int t = 0; t < T; ++t) cols[static_cast<size_t>(t)] = t;
    ASSERT_EQ(staged(T, rows, cols), 0);
    std::vector<double> p = {0.5, 0.5}, d = {1, 3};
    for (int t = 1; t < T; ++t) ASSERT_EQ(ZQaddDiscreteIndep(model_, 2 * t, -5, -1, 2, p.data(), d.data(), 0), 0);
  }
  ZQmodel *deteq(int type) {
    int rc = -1;
    ZQmodel *m = ZQgetDeteqModelPtr(model_, type, &rc);
    EXPECT_EQ(rc, 0);
    return m;
  }
  void blocks(ZQmodel *m, int *nb, std::vector<int> &rows, std::vector<int> &cols, int *type) {
    int r = 0, c = 0;
    ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &r), ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &c);
    rows.assign(static_cast<size_t>(r), -1), cols.assign(static_cast<size_t>(c), -1);
    ASSERT_EQ(ZQgetBlockStructure(m, nb, rows.data(), cols.data(), type), 0);
  }
};

TEST_F(DeteqBlocks, Refusals) {
  EXPECT_EQ(ZQsetDeteqBlockStructure(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsetDeteqBlockStructure(model_), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const int scheme[] = {1, 1, 2};
  EXPECT_EQ(ZQaggregateStages(nullptr, scheme, 3), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQaggregateStages(model_, nullptr, 3), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQaggregateStages(model_, scheme, 3), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int n = 0;
  EXPECT_EQ(ZQgetStageAggScheme(model_, nullptr, &n), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
}

TEST_F(DeteqBlocks, AggregationSchemeReadsBack) {
  load_n();
  int n = 0;
  EXPECT_EQ(ZQgetStageAggScheme(model_, nullptr, &n), ZQERR_INFO_NOT_AVAILABLE);
  const int scheme[] = {1, 1, 2};
  EXPECT_EQ(ZQaggregateStages(model_, scheme, -1), ZQERR_ERROR_IN_INPUT);
  ASSERT_EQ(ZQaggregateStages(model_, scheme, 3), 0);
  int got[3] = {0, 0, 0};
  ASSERT_EQ(ZQgetStageAggScheme(model_, got, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>({1, 1, 2}));
}

TEST_F(DeteqBlocks, ScenarioWiseThenNodeWiseForm) {
  load_n();
  ZQmodel *e = deteq(1);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(ZQsetDeteqBlockStructure(model_), 0) << log_;
  int nb = 0, type = 0;
  std::vector<int> rows, cols;
  blocks(e, &nb, rows, cols, &type);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(rows, std::vector<int>({1, 1, 1, 2, 2, 2, 0}));
  EXPECT_EQ(cols, std::vector<int>({1, 1, 2, 2}));
  // The solve keeps the node-wise form, which takes precedence.
  int status = 0;
  ASSERT_EQ(ZQsolveSP(model_, &status), 0);
  ASSERT_EQ(ZQsetDeteqBlockStructure(model_), 0) << log_;
  ZQmodel *i = deteq(0);
  blocks(i, &nb, rows, cols, &type);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(rows, std::vector<int>({0, 1, 1, 2, 2}));
  EXPECT_EQ(cols, std::vector<int>({0, 1, 2}));
}

TEST_F(DeteqBlocks, BasketCount) {
  struct Case {
    int units, param, baskets;
  } cases[] = {{10, -1, 4}, {10000, -1, 48}, {3, 5, 3}, {2, -1, 2}, {1, -1, 2}, {10, 1, 4}};
  for (const Case &k : cases) EXPECT_EQ(sp_deteq_basket_count(k.units, k.param), k.baskets) << k.units << " " << k.param;
}

TEST_F(DeteqBlocks, FourStagesStoreTheDefaultScheme) {
  load_chain(4);
  ASSERT_NE(deteq(0), nullptr);
  ASSERT_EQ(ZQsetDeteqBlockStructure(model_), 0) << log_;
  EXPECT_NE(log_.find("Using default aggregation scheme"), std::string::npos);
  int got[2] = {0, 0}, n = 0;
  ASSERT_EQ(ZQgetStageAggScheme(model_, got, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(got[1], 1);
  // Every node above the last stage links; the 8 leaves fill 3 baskets.
  int nb = 0, type = 0;
  std::vector<int> rows, cols;
  blocks(deteq(0), &nb, rows, cols, &type);
  EXPECT_EQ(nb, 4);
  EXPECT_EQ(std::count(cols.begin(), cols.end(), 0), 1 + 2 + 4);
}

// With {1, T - 1} each stage-1 node brings its subtree as one block: the
// two subtrees of a three-stage chain become two blocks of one child and
// its two leaves each.
TEST_F(DeteqBlocks, SubtreesOfTheSecondAggregatedStageStayTogether) {
  load_chain(3);
  const int scheme[] = {1, 2};
  ASSERT_EQ(ZQaggregateStages(model_, scheme, 2), 0);
  ZQmodel *i = deteq(0);
  ASSERT_EQ(ZQsetDeteqBlockStructure(model_), 0) << log_;
  int nb = 0, type = 0;
  std::vector<int> rows, cols;
  blocks(i, &nb, rows, cols, &type);
  EXPECT_EQ(nb, 3);
  // Nodes: 0 | 1 2 | 3 4 (children of 1) 5 6 (children of 2).
  EXPECT_EQ(cols, std::vector<int>({0, 1, 2, 1, 1, 2, 2}));
}

TEST_F(DeteqBlocks, ASchemeNotCoveringTheStagesLoadsNothing) {
  load_chain(3);
  const int scheme[] = {2, 2};
  ASSERT_EQ(ZQaggregateStages(model_, scheme, 2), 0);
  ZQmodel *i = deteq(0);
  EXPECT_NE(ZQsetDeteqBlockStructure(model_), 0);
  EXPECT_NE(log_.find("Invalid aggregation scheme"), std::string::npos);
  int nb = -1, type = -1;
  std::vector<int> rows(5), cols(7);
  EXPECT_NE(ZQgetBlockStructure(i, &nb, rows.data(), cols.data(), &type), 0);
}

}  // namespace
}  // namespace stoch_test
