// Which rows and seeds the clique cuts over the conflict graph and the GUB
// rows look at: the general plant-location rows are the knapsack rows the
// classification marked as holding a pair of binaries that cannot both be
// 1, and the seed passes need a conflict graph.
#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"

namespace tarvo_test {
namespace {

class CliqueRulesTest : public CutTest {
 protected:
  void prepare(const DenseMip &d) {
    load(d);
    classify_rows_and_columns();
    setup_generator(&cg_);
    ctx_.cur_depth = 1;  // no three-GUB pass
  }
  // An empty conflict graph of the loaded record (released in TearDown).
  void empty_graph() {
    graph_ = cgraph_create(b_.lp.n, 10);
    ASSERT_NE(graph_, nullptr);
    b_.cgraph = graph_;
  }
  void release() {
    delete_cutgenar(&cg_);
    cg_ = cutgenar{};
    if (graph_) b_.cgraph = nullptr, cgraph_destroy(&graph_);
  }
  // A new model and search record for the next case of a table.
  void fresh() {
    release();
    ASSERT_TRUE(fresh_model());
    b_ = bnbdata{};
    count_ = 0;
  }
  void TearDown() override {
    release();
    CutTest::TearDown();
  }
  cutgenar cg_{};
  cgraph *graph_ = nullptr;
  int count_ = 0;
};

TEST_F(CliqueRulesTest, PlantLocationCliquesComeOnlyFromMarkedKnapsackRows) {
  // 7 y - 2 x1 - 3 x2 - 4 x3 >= 0: y is the only big term, so x1 - y <= 0
  // follows, violated by 0.6 at the point. The classification marks the
  // row; without its mark the row is not looked at.
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "mark cleared");
    prepare(make_dense_mip(4, 0, 1, {{{7, -2, -3, -4}, 'G', 0}}));
    ASSERT_EQ(b_.lp.rowclass[0], RCLS_KNAPSACK);
    ASSERT_NE(b_.lp.rowmark, nullptr);
    ASSERT_TRUE(b_.lp.rowmark[0] & ROWM_CONFLICT);
    if (!marked) b_.lp.rowmark[0] &= ~ROWM_CONFLICT;
    const std::vector<double> x{0.3, 0.9, 0, 0};
    EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr),
              marked ? 1 : 0);
    ASSERT_EQ(cp_num_cuts(model_), marked ? 1 : 0);
    if (marked) {
      EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{-1, 1, 0, 0}));
      EXPECT_EQ(pooled_cuts()[0].rhs, 0);
      expect_pool_valid();
    }
    fresh();
  }
}

TEST_F(CliqueRulesTest, SeedsAreTriedOnlyWithAConflictGraph) {
  // x0 + x1 <= 1, x1 + x2 <= 1, x0 + x2 <= 1 at (0.5, 0.5, 0.5): the
  // triangle x0 + x1 + x2 <= 1 is violated by 0.5 and lies in the GUB rows
  // alone, yet the seeds wait for the search's conflict graph.
  for (const bool graph : {false, true}) {
    SCOPED_TRACE(graph ? "empty graph" : "no graph");
    prepare(
        make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}));
    if (graph) empty_graph();
    const std::vector<double> x{0.5, 0.5, 0.5};
    EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr),
              graph ? 1 : 0);
    ASSERT_EQ(cp_num_cuts(model_), graph ? 1 : 0);
    if (graph) {
      EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{1, 1, 1}));
      expect_pool_valid();
    }
    fresh();
  }
}

TEST_F(CliqueRulesTest, PairRowsHoldExactlyTwoUnitBinaries) {
  // x0 + x1 + x2 <= 1 is no pair row: with x0 + x2 <= 1 and x1 + x2 <= 1
  // only two pairs have rows of their own, and the group gives nothing. With
  // x0 + x1 <= 1 as well the three pairs make the clique.
  struct row_case {
    const char *name;
    std::vector<DenseRow> rows;
    int filed;
  };
  const std::vector<row_case> cases{
      {"three unit binaries", {{{1, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, 0},
      {"every pair",
       {{{1, 1, 1}, 'L', 1}, {{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}},
       1},
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.name);
    load(make_dense_mip(3, 0, 1, c.rows));
    int err = 1, counter = 0;
    EXPECT_EQ(find_maximal_clique_cuts(&ctx_, &counter, 100, &err), c.filed);
    EXPECT_EQ(err, 0);
    if (c.filed) expect_pool_valid();
    fresh();
  }
}

TEST_F(CliqueRulesTest, SeedNextToALiteralFixedAtOneGrowsWithoutABestCutRecord) {
  // x0 + x2 <= 1 at x0 = 0.5, x2 = 0.95, and the graph's edge x0 = 1
  // against x1 = 1 with x1 fixed at 1. With a best-cut record x0 is fixed
  // at 0 there and no cut is filed; without one x0 is an ordinary seed and
  // files x0 + x2 <= 1 (x2 is too large to be a seed itself).
  for (const bool with_best : {true, false}) {
    SCOPED_TRACE(with_best ? "best-cut record" : "no record");
    DenseMip d = make_dense_mip(3, 0, 1, {{{1, 0, 1}, 'L', 1}, {{0, 1, 0}, 'L', 1}});
    d.lb[1] = 1;
    prepare(d);
    empty_graph();
    ASSERT_EQ(cgraph_add_edge(graph_, 0, 1, 1, 0), 1);
    best_cut best{};
    const std::vector<double> x{0.5, 1, 0.95};
    EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(),
                                   with_best ? &best : nullptr),
              with_best ? 0 : 1);
    ASSERT_EQ(cp_num_cuts(model_), with_best ? 0 : 1);
    if (with_best) {
      ASSERT_EQ(best.bounds.bound_count, 1);
      EXPECT_EQ(best.bounds.key[0], 0);  // the upper bound of x0
    } else {
      EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{1, 0, 1}));
      expect_pool_valid();
    }
    fresh();
  }
}

TEST_F(CliqueRulesTest, TheSwitchOfASwitchRowPairsWithItsUnitBinaries) {
  // x1 + x2 - 5 y <= 0 as a switch row at y = 0.5, x1 = 0.9, x2 = 0: only y
  // is a seed. Its complement 1 - y conflicts with x1 and x2, and the pair
  // with x1 gives x1 - y <= 0, violated by 0.4.
  prepare(make_dense_mip(3, 0, 1, {{{-5, 1, 1}, 'L', 0}}));
  b_.lp.rowclass[0] = RCLS_SWITCHK;
  empty_graph();
  const std::vector<double> x{0.5, 0.9, 0};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 1);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{-1, 1, 0}));
  EXPECT_EQ(pooled_cuts()[0].rhs, 0);
  expect_pool_valid();
}

TEST_F(CliqueRulesTest, AJoinedRowAddsOnlyColumnsTheMergedRowLacks) {
  // GUB rows A: x0 + x1 + x2 <= 1, D: (1 - x0) + (1 - x1) + x3 <= 1,
  // B: x1 + x4 <= 1, C: x2 + x4 <= 1. x0 joins A and D; D's 1 - x1 stays
  // out, as A holds x1, so no further row is joined through it. From the
  // merged row the search takes B and C and files x1 + x2 + x4 <= 1
  // (violated by 0.1).
  load(make_dense_mip(5, 0, 1,
                      {{{1, 1, 1, 0, 0}, 'L', 1},
                       {{-1, -1, 0, 1, 0}, 'L', -1},
                       {{0, 1, 0, 0, 1}, 'L', 1},
                       {{0, 0, 1, 0, 1}, 'L', 1}}));
  classify_rows_and_columns();
  for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = RCLS_SETPACK;
  setup_generator(&cg_);
  const std::vector<double> x{0.5, 0.3, 0.3, 0, 0.5};
  std::vector<int> marks;
  EXPECT_EQ(scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 0.05, x.data(), &marks), 1);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{0, 1, 1, 0, 1}));
  EXPECT_EQ(pooled_cuts()[0].rhs, 1);
  expect_pool_valid();
}

TEST_F(CliqueRulesTest, AnEqualitySwitchRowIsReadInItsLessOrEqualFormOnly) {
  // x1 + x2 - 2 y = 0 as a switch row at x1 = 0.5, x2 = y = 0.95: the <=
  // form pairs x1 with 1 - y (x1 - y <= 0, not violated); the >= form's
  // pair of 1 - x1 with y (y - x1 <= 0, violated by 0.45) is not read.
  prepare(make_dense_mip(3, 0, 1, {{{-2, 1, 1}, 'E', 0}}));
  b_.lp.rowclass[0] = RCLS_SWITCHK;
  empty_graph();
  const std::vector<double> x{0.95, 0.5, 0.95};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

}  // namespace
}  // namespace tarvo_test
