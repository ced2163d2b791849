// GUB cover cuts and cardinality cuts: the knapsack of a row whose heavy
// binaries share a GUB row, the link substitution of linked rows, the
// lifting capacity, cardinality trials proved by re-solves, and random
// small binary models of GUB, pair, clause and knapsack rows on which every
// cut of these families keeps every feasible point.
#include <cmath>
#include <random>

#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"

namespace tarvo_test {
namespace {

class GubCoverTest : public CutTest {
 protected:
  // Row classes as the search's set-up gives them.
  void classify() { classify_rows_and_columns(); }
  // The generator arrays, and an empty conflict graph when the record has
  // none (the clique seeds are tried only with a graph).
  void setup_cg() {
    setup_generator(&cg_);
    if (!b_.cgraph) {
      graph_ = cgraph_create(b_.lp.n, 10);
      ASSERT_NE(graph_, nullptr);
      b_.cgraph = graph_;
    }
  }
  void release_graph() {
    if (b_.cgraph == graph_) b_.cgraph = nullptr;
    if (graph_) cgraph_destroy(&graph_);
  }
  void TearDown() override {
    delete_cutgenar(&cg_);
    release_graph();
    CutTest::TearDown();
  }
  void fresh() {
    delete_cutgenar(&cg_);
    release_graph();
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }
  cutgenar cg_{};
  cgraph *graph_ = nullptr;
  int count_ = 0;
};

// max 5x1 + 5x2 + 4x3 + 4x4, 3x1 + 3x2 + 2x3 + 2x4 <= 5, x1 + x2 <= 1.
DenseMip heavy_pair_model() {
  return make_dense_mip(4, 0, 1, {{{3, 3, 2, 2}, 'L', 5}, {{1, 1, 0, 0}, 'L', 1}}, {5, 5, 4, 4}, -1);
}

TEST_F(GubCoverTest, KnapsackWithAGubPairGivesAValidViolatedCut) {
  load(heavy_pair_model());
  classify();
  ASSERT_EQ(b_.lp.rowclass[1], RCLS_SETPACK);
  b_.lp.rowflags[0] |= ROWF_MANYGUB;
  setup_cg();
  ASSERT_EQ(solve_relaxation(), RLX_BASIC_OPTIMAL);
  const std::vector<double> x(b_.relax.x, b_.relax.x + 4);  // (1/3, 0, 1, 1)
  const int filed = bnb_gub(&ctx_, &cg_, x.data(), 100, &count_, 1e-3, 1e-3);
  ASSERT_GE(filed, 1);
  EXPECT_TRUE(b_.lp.rowflags[0] & ROWF_GUBOVERLAP);
  for (const pooled_cut &p : pooled_cuts()) {
    double act = 0;
    for (int j = 0; j < 4; ++j) act += p.coef[j] * x[j];
    EXPECT_GT(act, p.rhs + 1e-3);  // violated at the point
  }
  expect_pool_valid();
}

TEST_F(GubCoverTest, DispatcherRunsTheCoversOnlyWhenItsCallerLetsThem) {
  // The knapsack above gives a GUB cover at its relaxation point; through
  // the dispatcher (mask of the GUB bit alone) the covers run only on the
  // root driver's first loop call, with the tolerance not just lowered and
  // GUB rows or pooled cliques counted.
  struct Case {
    int repeat_call, find_flag, tol_cut, gub_rows;
    bool covers;
  };
  const Case cases[] = {{0, 1, 0, 1, true},  {1, 1, 0, 1, false}, {0, 0, 0, 1, false},
                        {0, 1, 1, 1, false}, {0, 1, 0, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.repeat_call << c.find_flag << c.tol_cut << c.gub_rows);
    TearDown();
    SetUp();
    load(heavy_pair_model());
    classify();
    b_.lp.rowflags[0] |= ROWF_MANYGUB;
    b_.n_knap_gub_rows = c.gub_rows;
    bound_list bl{};
    cg_.bounds = &bl;
    setup_cg();
    ASSERT_EQ(solve_relaxation(), RLX_BASIC_OPTIMAL);
    const std::vector<double> x(b_.relax.x, b_.relax.x + 4);
    cut_buffers bufs{};
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 10, 100, 0, 0), 1);
    std::vector<int> bi(64);
    std::vector<double> bv(64);
    best_cut best{};
    best.ind = bi.data(), best.val = bv.data();
    cut_stats st{};
    int count = 0, budget = 100, err = 0;
    EXPECT_EQ(find_cuts(&ctx_, &bufs, &count, &budget, 1e-3, CUT_LEVEL_GUB_COVER, &st, x.data(),
                        &cg_, &best, &err, nullptr, nullptr, -1, 1e-3, c.tol_cut, c.repeat_call,
                        c.find_flag),
              1);
    dealloc_buffers(&bufs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(st.gub_cuts > 0, c.covers);
    expect_pool_valid();
  }
}

TEST_F(GubCoverTest, GubCoverIsUnusedWithoutAFlaggedRow) {
  load(heavy_pair_model());
  setup_cg();
  const std::vector<double> x{0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(bnb_gub(&ctx_, &cg_, x.data(), 100, &count_, 1e-3, 1e-3), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(GubCoverTest, LiftedTotalAtTheTableLimitGivesUp) {
  load(heavy_pair_model());
  classify();
  setup_cg();
  gub_index gi;
  bnb_gub_index(&ctx_, &cg_, &gi);
  ASSERT_EQ(gi.ids.size(), 1u);
  const std::vector<int> cols{0, 1, 2, 3}, marker{1, 2, 3, 4};
  const std::vector<double> a{3, 3, 2, 2}, x{1.0 / 3, 0, 1, 1};
  gubcov_out out;
  // The table limit 2: the lifted left-hand side reaches it.
  EXPECT_EQ(gubcov(&ctx_, 4, cols.data(), a.data(), 5, 1e-3, 1e-3, 1, x.data(), &gi, cg_.col_lb,
                   cg_.col_ub, 2, 10, marker.data(), 1, &out),
            -1);
  for (int c : gi.count) EXPECT_EQ(c, 0);
  for (int w : gi.weight) EXPECT_EQ(w, 0);
  EXPECT_EQ(gubcov(&ctx_, 4, cols.data(), a.data(), 5, 1e-3, 1e-3, 1, x.data(), &gi, cg_.col_lb,
                   cg_.col_ub, 200, 10, marker.data(), 1, &out),
            1);
  // x1 + x2 <= 1 and no three of the four fit: x1 + x2 + x3 + x4 <= 2.
  EXPECT_EQ(out.cols, cols);
  EXPECT_EQ(out.coef, (std::vector<double>{1, 1, 1, 1}));
  EXPECT_DOUBLE_EQ(out.rhs, 2);
}

TEST_F(GubCoverTest, LinkedContinuousColumnsAreReplacedByTheirBinaries) {
  // Columns: y (binary), x (continuous in [0, 20]), z (binary).
  struct link_case {
    const char *name;
    bool complemented;
    double y_coef;  // expected coefficient of y
    double rhs;     // expected right-hand side
  };
  const std::vector<link_case> cases{{"x <= 20 y", false, -60, 4}, {"x <= 20 (1 - y)", true, 60, 64}};
  for (const link_case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(3, 0, 1, {{{0, -3, 4}, 'L', 4}});
    d.ub[1] = 20;
    load(d, "BCB");
    setup_cg();
    cg_.ivub_link[1] = c.complemented ? 1 + 3 : 1;  // y is column 0
    std::vector<int> cols{1, 2};
    std::vector<double> a{-3, 4};
    double b = 4;
    ASSERT_EQ(gen_knapsack_cov2(&ctx_, &cols, &a, &b, &cg_, nullptr), 0);
    ASSERT_EQ(cols.size(), 2u);
    const int ky = cols[0] == 0 ? 0 : 1;
    EXPECT_EQ(cols[ky], 0);
    EXPECT_DOUBLE_EQ(a[ky], c.y_coef);
    EXPECT_DOUBLE_EQ(b, c.rhs);
    fresh();
  }
}

TEST_F(GubCoverTest, RowsOfBinariesOnlyAreLeftToTheDirectPass) {
  load(heavy_pair_model());
  setup_cg();
  std::vector<int> cols{0, 1, 2, 3};
  std::vector<double> a{3, 3, 2, 2};
  double b = 5;
  EXPECT_EQ(gen_knapsack_cov2(&ctx_, &cols, &a, &b, &cg_, nullptr), 2);
}

TEST_F(GubCoverTest, LiftedGubCoversOfRandomKnapsacksKeepEveryFeasiblePoint) {
  // Knapsacks of mixed-sign weights over seven binaries with one or two GUB
  // rows (overlapping or not), at random points, in both modes: every cut
  // gubcov returns keeps every binary point of the knapsack side and the GUB
  // rows.
  std::mt19937 rng(7171);
  std::uniform_int_distribution<int> wt(-4, 9), col(0, 6);
  std::uniform_real_distribution<double> val(0.0, 1.0);
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 7;
    std::vector<double> a(n);
    double pos = 0;
    for (double &w : a) w = wt(rng), pos += w > 0 ? w : 0;
    // Every third knapsack is the >= side of an equality (mode 2).
    const int mode = trial % 3 == 2 ? 2 : 1;
    std::vector<DenseRow> rows{{a, mode == 2 ? 'G' : 'L', std::floor(pos / 2)}};
    for (int g = 0; g < 1 + trial % 2; ++g) {
      std::vector<double> r(n, 0.0);
      for (int t = 0; t < 3; ++t) r[col(rng)] = rng() % 4 == 0 ? -1 : 1;
      double neg = 0;
      for (double v : r) neg += v < 0;
      rows.push_back({r, 'L', 1 - neg});
    }
    load(make_dense_mip(n, 0, 1, rows));
    classify();
    setup_cg();
    gub_index gi;
    bnb_gub_index(&ctx_, &cg_, &gi);
    std::vector<double> x(n);
    for (double &v : x) v = rng() % 3 == 0 ? static_cast<double>(rng() % 2) : val(rng);
    const std::vector<int> cols{0, 1, 2, 3, 4, 5, 6}, marker{1, 2, 3, 4, 5, 6, 7};
    gubcov_out out;
    const int rc = gubcov(&ctx_, n, cols.data(), a.data(), rows[0].rhs, 1e-6, 1e-3, mode, x.data(), &gi,
                          cg_.col_lb, cg_.col_ub, 200, 10, marker.data(), 1, &out);
    for (int c : gi.count) EXPECT_EQ(c, 0);
    if (rc == 1) {
      ++cuts;
      std::vector<double> coef(n, 0.0);
      for (size_t t = 0; t < out.cols.size(); ++t) coef[out.cols[t]] = out.coef[t];
      const auto lost = oracle_lost_points(d_, oracle_keeps_cut(coef, 'L', out.rhs, 1e-7));
      EXPECT_TRUE(lost.empty()) << "the cut loses " << lost.size() << " points, first " << lost[0];
    }
    fresh();
  }
  EXPECT_GT(cuts, 20);
}

// ---- Cardinality cuts ----------------------------------------------------------------

TEST_F(GubCoverTest, CardinalityTrialOfThreeHighMembersFilesAtMostTwo) {
  // max x1 + x2 + x3 with 10 (x1 + x2 + x3) <= 23: the point sums to 2.3.
  load(make_dense_mip(3, 0, 1, {{{10, 10, 10}, 'L', 23}}, {1, 1, 1}, -1));
  ASSERT_EQ(solve_relaxation(), RLX_BASIC_OPTIMAL);
  double sum = 0;
  for (int j = 0; j < 3; ++j) sum += b_.relax.x[j];
  ASSERT_NEAR(sum, 2.3, 1e-9);
  std::vector<int> cols;
  std::vector<double> coef;
  double rhs = 0;
  ASSERT_EQ(card_prove_set(&ctx_, {0, 1, 2}, {-1, -1, -1}, &cols, &coef, &rhs), 0);
  EXPECT_EQ(cols, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(coef, (std::vector<double>{-1, -1, -1}));
  EXPECT_DOUBLE_EQ(rhs, -2);
  EXPECT_EQ(cp_num_cuts(model_), 0);  // the trial cut is gone
  // The relaxation re-solved from the reloaded basis gives the same point.
  ASSERT_EQ(solve_relaxation(), RLX_BASIC_OPTIMAL);
  double again = 0;
  for (int j = 0; j < 3; ++j) again += b_.relax.x[j];
  EXPECT_NEAR(again, 2.3, 1e-9);
}

TEST_F(GubCoverTest, CardinalityFindsNoCutWithFewBinariesAndAZeroAtTheBottom) {
  // Fewer than 11 binaries: every bucket bound is 0, the lowest value is 0.
  load(make_dense_mip(3, 0, 1, {{{10, 10, 10}, 'L', 23}}, {1, 1, 0.5}, -1));
  ASSERT_EQ(solve_relaxation(), RLX_BASIC_OPTIMAL);
  int filed = -1;
  EXPECT_EQ(drive_cardinal_gub_cut(&ctx_, 10, 10, &filed), -1);
  EXPECT_EQ(filed, 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

// ---- Three-GUB and conflict-graph cliques -------------------------------------------------

TEST_F(GubCoverTest, ThreeGubRowsOverlappingPairwiseGiveTheClique) {
  struct three_case {
    const char *name;
    std::vector<DenseRow> rows;
    size_t cuts;
  };
  const std::vector<three_case> cases{
      {"three pair rows", {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}, 1},
      {"two of the three", {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, 0},
  };
  for (const three_case &c : cases) {
    SCOPED_TRACE(c.name);
    load(make_dense_mip(3, 0, 1, c.rows));
    classify();
    setup_cg();
    const std::vector<double> x{0.5, 0.5, 0.5};
    std::vector<int> marks;
    const int got = scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 0.1, x.data(), &marks);
    ASSERT_EQ(static_cast<size_t>(cp_num_cuts(model_)), c.cuts);
    EXPECT_EQ(got, c.cuts ? 1 : 0);
    if (c.cuts) {
      const auto cuts = pooled_cuts();
      EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 1}));
      EXPECT_EQ(cuts[0].rhs, 1);
      EXPECT_EQ(cuts[0].cls, cut_tag_class("CLIQUE"));
      EXPECT_EQ(marks, (std::vector<int>{2, 2, 2}));
    }
    fresh();
  }
}

TEST_F(GubCoverTest, FirstRowJoinsOnlyTheRowOfItsLiteralsComplement) {
  // x1 + x2 + y <= 1 and x3 <= y merge into "at most one of x1, x2, x3";
  // with x3 + x4 <= 1 and x1 + x4 <= 1 the clique x1 + x3 + x4 <= 1 follows,
  // which no three of the rows give by themselves at this point. With
  // x3 + y <= 1 in place of x3 <= y nothing merges: x1 = x3 = 1 is feasible.
  struct join_case {
    const char *name;
    double y_coef, rhs;
    bool clique;
  };
  const std::vector<join_case> cases{{"complement row", -1, 0, true},
                                     {"row of the literal itself", 1, 1, false}};
  for (const join_case &c : cases) {
    SCOPED_TRACE(c.name);
    load(make_dense_mip(5, 0, 1,
                        {{{1, 1, 0, 0, 1}, 'L', 1},
                         {{0, 0, 1, 0, c.y_coef}, 'L', c.rhs},
                         {{0, 0, 1, 1, 0}, 'L', 1},
                         {{1, 0, 0, 1, 0}, 'L', 1}}));
    classify();
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = RCLS_SETPACK;
    setup_cg();
    const std::vector<double> x{0.4, 0.2, 0.45, 0.45, 0.5};
    std::vector<int> marks;
    scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 0.1, x.data(), &marks);
    bool found = false;
    for (const pooled_cut &p : pooled_cuts())
      found |= p.coef == std::vector<double>{1, 0, 1, 1, 0} && p.rhs == 1;
    EXPECT_EQ(found, c.clique);
    expect_pool_valid();
    fresh();
  }
}

TEST_F(GubCoverTest, TightCardinalityRowWithOnesTakesTheFirstRowsPlace) {
  // x1 + ... + x5 <= 3 with x1 = x2 = 1 leaves room for one of x3, x4, x5;
  // with the GUB rows x3 + x6 <= 1 and x4 + x6 <= 1 the clique x3 + x4 + x6
  // <= 1 follows, extended by x1 + x2 with its rhs raised by 2. The row
  // x7 + x8 <= 1 only makes three rows listed.
  load(make_dense_mip(8, 0, 1,
                      {{{1, 1, 1, 1, 1, 0, 0, 0}, 'L', 3},
                       {{0, 0, 1, 0, 0, 1, 0, 0}, 'L', 1},
                       {{0, 0, 0, 1, 0, 1, 0, 0}, 'L', 1},
                       {{0, 0, 0, 0, 0, 0, 1, 1}, 'L', 1}}));
  classify();
  ASSERT_EQ(b_.lp.rowclass[0], RCLS_BIN_UNIT);
  setup_cg();
  const std::vector<double> x{1, 1, 0.5, 0.5, 0, 0.5, 0.5, 0.5};
  std::vector<int> marks;
  EXPECT_EQ(scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 0.1, x.data(), &marks), 1);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  const pooled_cut c = pooled_cuts()[0];
  EXPECT_EQ(c.coef, (std::vector<double>{1, 1, 1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(c.rhs, 3);
  EXPECT_EQ(c.cls, cut_tag_class("GUB"));
  expect_pool_valid();
}

TEST_F(GubCoverTest, CliquesGrowOverGubRowsAndTheirComplements) {
  // x1 + x2 <= 1, x2 + x3 <= 1, x1 + x3 <= 1 and x3 + (1 - x4) <= 1.
  load(make_dense_mip(4, 0, 1,
                      {{{1, 1, 0, 0}, 'L', 1}, {{0, 1, 1, 0}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1},
                       {{0, 0, 1, -1}, 'L', 0}}));
  classify();
  setup_cg();
  ctx_.cur_depth = 1;  // no three-GUB pass
  const std::vector<double> x{0.5, 0.5, 0.5, 0.6};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 1);
  ASSERT_GE(cp_num_cuts(model_), 1);
  const auto cuts = pooled_cuts();
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 1, 0}));
  expect_pool_valid();
}

TEST_F(GubCoverTest, CliquesTakeTheLiteralsOfARowSharedWithEveryMember) {
  // x1 + x2 + x3 + x4 <= 1 and x1 + x2 + x5 <= 1 at x1 = x2 = 0.6: the clique
  // {x1, x2} grows by the zero-valued literals of one common row.
  load(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 0, 1}, 'L', 1}}));
  classify();
  setup_cg();
  ctx_.cur_depth = 1;
  const std::vector<double> x{0.6, 0.6, 0, 0, 0};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 1);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{1, 1, 1, 1, 0}));
  expect_pool_valid();
}

TEST_F(GubCoverTest, SeedInConflictWithALiteralFixedAtOneIsFixedInstead) {
  // Conflict graph: x0 = 1 excludes x1 = 1, and x1 is fixed at 1.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}});
  d.lb[1] = 1;
  load(d);
  classify();
  setup_cg();
  cgraph *g = cgraph_create(3, 10);
  ASSERT_EQ(cgraph_add_edge(g, 0, 1, 1, 0), 1);
  b_.cgraph = g;
  ctx_.cur_depth = 1;
  best_cut best{};
  const std::vector<double> x{0.5, 1, 0.5};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), &best), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  ASSERT_EQ(best.bounds.bound_count, 1);
  EXPECT_EQ(best.bounds.key[0], 0);  // the upper bound of x0
  EXPECT_EQ(best.bounds.value[0], 0.0);
  b_.cgraph = nullptr;
  cgraph_destroy(&g);
}

TEST_F(GubCoverTest, OneGubRowCliqueTakesOnlyTheSeedsNeighbours) {
  // x0 pairs with x1, x2 and x3; x1 + x2 + x3 + x4 <= 1 holds them with x4,
  // which x0 = 1 allows: the clique from the row is x0 + x1 + x2 + x3 <= 1.
  load(make_dense_mip(5, 0, 1,
                      {{{1, 1, 0, 0, 0}, 'L', 1}, {{1, 0, 1, 0, 0}, 'L', 1},
                       {{1, 0, 0, 1, 0}, 'L', 1}, {{0, 1, 1, 1, 1}, 'L', 1}}));
  classify();
  setup_cg();
  ctx_.cur_depth = 1;
  const std::vector<double> x{0.5, 0.3, 0.3, 0.3, 0.1};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 1);
  ASSERT_GE(cp_num_cuts(model_), 1);
  EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{1, 1, 1, 1, 0}));
  expect_pool_valid();
}

TEST_F(GubCoverTest, SwitchRowsGiveTheSwitchAsANeighbourOnlyWhenTheRowForbidsThePair) {
  // x1 + x2 - 5y + w <= r over binaries, marked as a switch row: with r = 0,
  // x1 = 1 needs y = 1 and the cut x1 - y <= 0 holds; with r = 1 the pair
  // x1 = 1, y = 0 is feasible and no cut may come from the row, also when
  // w is fixed at 1 and r = 2 (the right-hand side is net of w).
  struct switch_case {
    const char *name;
    std::vector<double> coef;
    char sense;
    double rhs;
    bool w_at_one;
    bool cut;
  };
  const std::vector<switch_case> cases{
      {"forbidding row", {1, 1, -5, 0}, 'L', 0, false, true},
      {"the same row reversed", {-1, -1, 5, 0}, 'G', 0, false, true},
      {"loose row", {1, 1, -5, 0}, 'L', 1, false, false},
      {"loose row with a fixed column", {1, 1, -5, 1}, 'L', 2, true, false},
  };
  for (const switch_case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(4, 0, 1, {{c.coef, c.sense, c.rhs}});
    if (c.w_at_one) d.lb[3] = 1;
    load(d);
    classify();
    b_.lp.rowclass[0] = RCLS_SWITCHK;
    setup_cg();
    ctx_.cur_depth = 1;
    const std::vector<double> x{0.6, 0, 0.2, c.w_at_one ? 1.0 : 0.0};
    EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr),
              c.cut ? 1 : 0);
    if (c.cut) {
      ASSERT_GE(cp_num_cuts(model_), 1);
      EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{1, 0, -1, 0}));
      EXPECT_EQ(pooled_cuts()[0].rhs, 0);
    }
    expect_pool_valid();
    fresh();
  }
}

// ---- Random small binary models --------------------------------------------------------

// GUB rows, pair rows, clause rows, cardinality rows and knapsack rows over
// n binaries.
DenseMip random_binary_model(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> col(0, n - 1), wt(1, 9), kind(0, 4);
  std::vector<DenseRow> rows;
  const int m = 4 + static_cast<int>(rng() % 5);
  for (int r = 0; r < m; ++r) {
    std::vector<double> a(n, 0.0);
    switch (kind(rng)) {
      case 0:  // GUB row of three or four binaries
        for (int t = 0; t < 3 + static_cast<int>(rng() % 2); ++t) a[col(rng)] = 1;
        rows.push_back({a, 'L', 1});
        break;
      case 1: {  // pair row
        const int p = col(rng), q = (p + 1 + static_cast<int>(rng() % (n - 1))) % n;
        a[p] = a[q] = 1;
        rows.push_back({a, 'L', 1});
        break;
      }
      case 2: {  // clause row over three literals
        double neg = 0;
        for (int t = 0; t < 3; ++t) {
          const int j = col(rng);
          a[j] = rng() % 3 == 0 ? -1 : 1;
        }
        for (double v : a) neg += v < 0;
        rows.push_back({a, 'G', 1 - neg});
        break;
      }
      case 3: {  // cardinality row: at most two of four or five literals
        for (int t = 0; t < 4 + static_cast<int>(rng() % 2); ++t) a[col(rng)] = 1;
        rows.push_back({a, 'L', 2});
        break;
      }
      default: {  // knapsack row
        double sum = 0;
        for (int j = 0; j < n; ++j)
          if (rng() % 2) a[j] = wt(rng), sum += a[j];
        rows.push_back({a, 'L', std::floor(sum / 2)});
      }
    }
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = 1 + static_cast<double>(rng() % 7);
  return make_dense_mip(n, 0, 1, rows, cost, -1);
}

TEST_F(GubCoverTest, EveryFamilyKeepsEveryFeasiblePointOfRandomBinaryModels) {
  std::mt19937 rng(71);
  int cuts = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    load(random_binary_model(rng, 6 + trial % 4));
    classify();
    if (solve_relaxation() != RLX_BASIC_OPTIMAL) { fresh(); continue; }
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowflags[i] |= ROWF_MANYGUB;
    setup_cg();
    const double *x = b_.relax.x;
    int err = 0;
    bnb_gub(&ctx_, &cg_, x, 100, &count_, 1e-3, 1e-3);
    bnb_check_for_CROSS_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x);
    find_maximal_clique_cuts(&ctx_, &count_, 100, &err);
    find_complementary_maximal_clique_cuts(&ctx_, &count_, 100, &err);
    bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x, nullptr);
    for (int i = 0; i < b_.lp.m; ++i)
      if (b_.lp.rowclass[i] == RCLS_KNAPSACK)
        gen_cuts_gen_plant_loc_row(i, &ctx_, &cg_, cg_.row_rhs, &count_, 1e-3, 100, x, 1, -1);
    cuts += cp_num_cuts(model_);
    expect_pool_valid();
    fresh();
  }
  EXPECT_GT(cuts, 0);
}

// GUB rows over random literals (a column or its complement), so that
// columns enter some rows with both signs and first rows join.
DenseMip random_literal_gub_model(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> col(0, n - 1);
  std::vector<DenseRow> rows;
  const int m = 8 + static_cast<int>(rng() % 6);
  for (int r = 0; r < m; ++r) {
    std::vector<double> a(n, 0.0);
    double neg = 0;
    for (int t = 0; t < 2 + static_cast<int>(rng() % 3); ++t) a[col(rng)] = rng() % 3 ? 1 : -1;
    for (double v : a) neg += v < 0;
    rows.push_back({a, 'L', 1 - neg});
  }
  return make_dense_mip(n, 0, 1, rows);
}

TEST_F(GubCoverTest, ThreeGubCutsOverLiteralRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(7108);
  std::uniform_real_distribution<double> frac(0.05, 0.95);
  int cuts = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 6 + trial % 3;
    load(random_literal_gub_model(rng, n));
    classify();
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = RCLS_SETPACK;
    setup_cg();
    std::vector<double> x(n);
    for (double &v : x) v = frac(rng);
    std::vector<int> marks;
    scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), &marks);
    cuts += cp_num_cuts(model_);
    expect_pool_valid();
    fresh();
  }
  EXPECT_GT(cuts, 0);
}

// Switch rows sum x - K y <= r with a random r, GUB and pair rows; every row
// with one large coefficient is marked a switch row whatever its right-hand
// side, so only the row's own activity may justify a neighbour.
DenseMip random_switch_model(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> col(0, n - 2), big(2, 5), rhs(-1, 2);
  std::vector<DenseRow> rows;
  const int m = 3 + static_cast<int>(rng() % 4);
  for (int r = 0; r < m; ++r) {
    std::vector<double> a(n, 0.0);
    if (rng() % 2) {
      for (int t = 0; t < 3; ++t) a[col(rng)] = 1;
      a[n - 1 - static_cast<int>(rng() % 2)] = -big(rng);
      rows.push_back({a, 'L', static_cast<double>(rhs(rng))});
    } else {
      for (int t = 0; t < 2 + static_cast<int>(rng() % 3); ++t) a[col(rng)] = 1;
      rows.push_back({a, 'L', 1});
    }
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = 1 + static_cast<double>(rng() % 7);
  return make_dense_mip(n, 0, 1, rows, cost, -1);
}

TEST_F(GubCoverTest, CliquesOverSwitchRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(7110);
  int cuts = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    load(random_switch_model(rng, 6 + trial % 3));
    classify();
    if (solve_relaxation() != RLX_BASIC_OPTIMAL) { fresh(); continue; }
    for (int i = 0; i < b_.lp.m; ++i) {
      bool has_big = false;
      for (int p = b_.lp.arow->starts[i]; p < b_.lp.arow->starts[i + 1]; ++p)
        has_big |= std::fabs(b_.lp.arow->values[p]) > 1.5;
      if (has_big) b_.lp.rowclass[i] = RCLS_SWITCHK;
    }
    setup_cg();
    ctx_.cur_depth = trial % 2;
    bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, b_.relax.x, nullptr);
    cuts += cp_num_cuts(model_);
    expect_pool_valid();
    fresh();
  }
  EXPECT_GT(cuts, 0);
}

}  // namespace
}  // namespace tarvo_test
