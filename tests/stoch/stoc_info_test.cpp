// Stochastic information items: which items count the tree first, the
// counts by stage and their index checks, the sizes of the equivalents
// against a hand count, node offsets and non-anticipativity rows, the
// gated results of a solve, the thread-load text and the chance-set counts;
// and the model-level entry reaching them.
#include <cstring>

#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// Two stages: rows 0-1 and columns 0-2 in stage 0, rows 2-5 and columns
// 3-7 in stage 1. Row i of stage 1 reads x(i-2) + x(i+1) (+ x7 for row 2).
DenseLp offsets_lp() {
  DenseLp lp;
  lp.m = 6, lp.n = 8;
  lp.a.assign(48, 0.0);
  auto at = [&](int i, int j) -> double & { return lp.a[static_cast<size_t>(i * 8 + j)]; };
  at(0, 0) = at(0, 1) = 1;
  at(1, 1) = at(1, 2) = 1;
  for (int i = 2; i < 6; ++i) at(i, i - 2) = at(i, i + 1) = 1;
  at(2, 7) = 2;
  lp.rhs.assign(6, 1.0);
  lp.types = "LLGGGE";
  lp.cost.assign(8, 1.0);
  lp.lb.assign(8, 0.0);
  lp.ub.assign(8, 10.0);
  return lp;
}

class StocInfo : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(offsets_lp()), 0);
    ASSERT_EQ(staged(2, {0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1}), 0);
  }
  void three_outcomes() {
    const double p[] = {0.2, 0.3, 0.5}, v[] = {1, 2, 3};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 3, p, v, 0), 0);
  }
  int ival(int item, int index = -1, int *rc = nullptr) {
    int v = -12345;
    const int r = ZQgetStocInfo(model_, item, index, &v);
    if (rc) {
      *rc = r;
    } else {
      EXPECT_EQ(r, 0) << item;
    }
    return v;
  }
  double dval(int item, int index = -1, int *rc = nullptr) {
    double v = -12345;
    const int r = ZQgetStocInfo(model_, item, index, &v);
    if (rc) {
      *rc = r;
    } else {
      EXPECT_EQ(r, 0) << item;
    }
    return v;
  }
  SPData &data() { return *model_->spdata; }
};

TEST_F(StocInfo, SizesOfTheCoreDoNotCountTheTree) {
  three_outcomes();
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_STAGES), 2);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_COLS_CORE), 8);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_ROWS_CORE), 6);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_COLS_STAGE, 1), 5);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_ROWS_STAGE, 0), 2);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_EXPLICIT_SCENARIOS), 0);
  EXPECT_FALSE(data().flags & SP_FLAG_TREE_LOADED);
  int rc = 0;
  ival(ZQ_IINFO_STOC_NUM_ROWS_STAGE, 2, &rc);
  EXPECT_EQ(rc, ZQERR_INDEX_OUT_OF_RANGE);
  // The scenario count initialises the tree (and only initialises it).
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_SCENARIOS), 3);
  EXPECT_TRUE(data().flags & SP_FLAG_TREE_LOADED);
  EXPECT_FALSE(data().flags & SP_FLAG_TREE_BUILT);
}

TEST_F(StocInfo, TreeCountsOffsetsAndEquivalentSizesMatchAHandCount) {
  three_outcomes();
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_NODES), 4);
  EXPECT_DOUBLE_EQ(dval(ZQ_DINFO_STOC_NUM_NODES), 4.0);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_NODES_STAGE, 1), 3);
  EXPECT_DOUBLE_EQ(dval(ZQ_DINFO_STOC_NUM_SCENARIOS), 3.0);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_STAGE_BY_NODE, 3), 1);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_STAGE_BY_NODE, -4), -1);
  int rc = 0;
  EXPECT_EQ(ival(ZQ_IINFO_STOC_STAGE_BY_NODE, 4, &rc), -1);
  EXPECT_EQ(rc, ZQERR_INTERNAL_ERROR);
  // Node 2, the second stage-1 node, starts at row 2 + 4 and column 3 + 5.
  EXPECT_EQ(ival(ZQ_IINFO_STOC_DETEQ_ROW_OFFSET, 2), 6);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_DETEQ_COL_OFFSET, 2), 8);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_DETEQ_COL_OFFSET, 0), 0);
  // Node-wise: 3 + 3 * 5 columns, 2 + 3 * 4 rows; scenario-wise: 3 copies
  // of the core and (3 - 1) * 3 non-anticipativity rows.
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_COLS_DETEQI), 18);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_ROWS_DETEQI), 14);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_NAC), 6);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_COLS_DETEQE), 24);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_ROWS_DETEQE), 6 + 18);
  EXPECT_DOUBLE_EQ(dval(ZQ_DINFO_STOC_NUM_ROWS_DETEQE), 24.0);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_COLS_SCENARIOS), 24);
  // 13 nonzeros in the core: 3 copies plus both sides of every tie.
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_NONZ_DETEQE), 3 * 13 + 2 * 6);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_INDEP_EVENTS), 1);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_CONT_DETEQE), 24);
  // Stochastic elements and rows.
  EXPECT_EQ(ival(ZQ_IINFO_NUM_SPARS), 1);
  EXPECT_EQ(ival(ZQ_IINFO_NUM_SPARS, 1), 1);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_RHS_PARS), 1);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_RHS_PARS, 0), 0);
  ival(ZQ_IINFO_STOC_NUM_RHS_PARS, 2, &rc);
  EXPECT_EQ(rc, ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_STOC_ROWS), 1);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_STOC_EQ_ROWS), 0);
  // The implicit equivalent's own items need the built model; the explicit
  // one's build it on demand.
  ival(ZQ_IINFO_STOC_NUM_NONZ_DETEQI, -1, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  ival(ZQ_IINFO_STOC_DETEQE_11006, -1, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(model_->spdata->stoc.deteqExplicit, nullptr);
  // Through the model-level entry.
  int v = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_STOC_NUM_NODES, &v), 0);
  EXPECT_EQ(v, 4);
}

TEST_F(StocInfo, ResultsWaitForASolve) {
  three_outcomes();
  int rc = 0;
  EXPECT_EQ(dval(ZQ_DINFO_STOC_EVOBJ, -1, &rc), 1e30);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(dval(ZQ_DINFO_STOC_BEST_BOUND, -1, &rc), -1e30);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_STATUS), 12);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_WS_FAIL_SCENARIO), -5);
  EXPECT_EQ(dval(ZQ_DINFO_STOC_WS_OBJ), 1e30);
  data().core.objSense = -1;
  EXPECT_EQ(dval(ZQ_DINFO_STOC_EVOBJ, -1, &rc), -1e30);
  data().info.status = 1;
  data().info.evObj = 42;
  EXPECT_EQ(dval(ZQ_DINFO_STOC_EVOBJ), 42);
  data().info.status = 3;
  EXPECT_EQ(dval(ZQ_DINFO_STOC_PINFEAS), 0);
  dval(ZQ_DINFO_STOC_EVPI, -1, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  ival(ZQ_IINFO_STOC_SPARE_3, -1, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  char text[256] = {};
  EXPECT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_STOC_FILENAME, -1, text), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_CORE_FILENAME, -1, text), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(StocInfo, ThreadLoadText) {
  char text[256] = {};
  EXPECT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_STOC_THREAD_LOAD, -1, text), ZQERR_INFO_NOT_AVAILABLE);
  data().threadLoad = {5};
  data().info.numThreads = 1;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_STOC_THREAD_LOAD, -1, text), 0);
  EXPECT_STREQ(text, "|100%|");
  data().threadLoad = {1, 3};
  data().info.numThreads = 2;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_STOC_THREAD_LOAD, -1, text), 0);
  EXPECT_STREQ(text, "|25%|75%|");
  // Many threads stop before the text outgrows its buffer.
  data().threadLoad.assign(200, 1.0);
  data().info.numThreads = 200;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_SINFO_STOC_THREAD_LOAD, -1, text), 0);
  EXPECT_LT(std::strlen(text), 256u);
}

TEST_F(StocInfo, WithoutStochasticDataOrModel) {
  int v = 0;
  EXPECT_EQ(ZQgetStocInfo(nullptr, ZQ_IINFO_STOC_NUM_STAGES, -1, &v), ZQERR_ILLEGAL_NULL_POINTER);
  ZQmodel *plain = ZQcreateModel(env_, &v);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(ZQgetStocInfo(plain, ZQ_IINFO_STOC_NUM_STAGES, -1, &v), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetInfo(plain, ZQ_IINFO_STOC_NUM_STAGES, &v), ZQERR_INFO_NOT_AVAILABLE);
  ZQdeleteModel(&plain);
}

TEST_F(StocInfo, AnEquivalentAnswersItsOwnItemsAndUnknownOnes) {
  three_outcomes();
  // Stand in for a built node-wise equivalent with a copy of the core.
  int rc = 0;
  data().stoc.deteqImplicit = ZQcopyModel(model_, &rc);
  ASSERT_NE(data().stoc.deteqImplicit, nullptr);
  EXPECT_EQ(ival(ZQ_IINFO_STOC_NUM_NONZ_DETEQI), 13);
  EXPECT_EQ(ival(ZQ_IINFO_NUM_CONS), 6);  // not a stochastic item: the equivalent's
  sp_drop_equivalents(model_->spdata);
  EXPECT_EQ(data().stoc.deteqImplicit, nullptr);
}

// A single-stage model with two chance sets.
class ChanceInfo : public StochTest {};

TEST_F(ChanceInfo, RowCountsBySet) {
  DenseLp lp = two_stage_lp();
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(1, {0, 0, 0}, {0, 0, 0, 0}), 0);
  const int set0[] = {0, 2}, set1[] = {1};
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'G', 2, set0, 0.9, 0), 0);
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'L', 1, set1, 0.8, 0), 0);
  int v = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_CHANCE_SETS, -1, &v), 0);
  EXPECT_EQ(v, 2);
  struct {
    int item, index, rc, value;
  } cases[] = {{ZQ_IINFO_STOC_NUM_CHANCE_ROWS, -1, 0, 3},   {ZQ_IINFO_STOC_NUM_CHANCE_ROWS, 0, 0, 2},
               {ZQ_IINFO_STOC_NUM_CHANCE_ROWS, 2, ZQERR_PARAMETER_OUT_OF_RANGE, -1},
               {ZQ_IINFO_STOC_NUM_CHANCE_EQ_ROWS, -1, 0, 1}, {ZQ_IINFO_STOC_NUM_CHANCE_EQ_ROWS, 1, 0, 0},
               {ZQ_IINFO_STOC_NUM_CHANCE_EQ_ROWS, 2, 0, 0}};
  for (const auto &c : cases) {
    v = -1;
    EXPECT_EQ(ZQgetStocInfo(model_, c.item, c.index, &v), c.rc) << c.item << " " << c.index;
    EXPECT_EQ(v, c.value) << c.item << " " << c.index;
  }
}

}  // namespace
}  // namespace stoch_test
