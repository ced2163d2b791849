// Implied cover cuts: the cut of one costly binary whose helped row another
// binary already covers, the lifted form over the group, the cases that give
// none (a row the point leaves uncovered, a cover as costly as the pivot, a
// non-binary column whose smallest contribution the cover must carry),
// random binary models on which every optimal point keeps every cut, the
// binaries the cheap tree pass takes (those a node fixed against their
// cost), and searches through that pass that keep the optimum.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"
#include "mip_cuts/cut_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class ImplyCoverTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const DenseMip &d) {
    load(d);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    std::memset(cg_.row_used, 0, sizeof(int) * d.m);
  }
  // The cut of row r for the group `members` at x.
  int run(int r, const std::vector<int> &members, const std::vector<double> &x) {
    std::vector<int> mark(d_.n, 0);
    for (int j : members) mark[j] = -1;
    const imply_cover_view V{cg_.col_lb, cg_.col_ub, cg_.row_rhs, mark.data()};
    int count = 0;
    return check_for_imply_cover_cut(&ctx_, r, V, x.data(), 100, &count, 1e-6, cg_.row_used);
  }
  void expect_optima_kept() {
    const auto best = oracle_optimum(d_);
    ASSERT_TRUE(best.has_value());
    for (const pooled_cut &p : pooled_cuts()) {
      auto keeps = oracle_keeps_cut(p.coef, p.sense, p.rhs, 1e-9);
      for (const auto &pt : oracle_points(d_)) {
        if (std::fabs(oracle_objective(d_, pt) - *best) < 1e-9) {
          EXPECT_TRUE(keeps(pt));
        }
      }
    }
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(ImplyCoverTest, CasesOfOneRow) {
  // N: x0 + x1 + x2 + x3 >= 1 (as -x <= -1) helped by the costly x0 (and
  // x3 when it is costly); x0 and x3 also burden P: x0 + x3 + x4 <= 2.
  struct Case {
    const char *name;
    std::vector<double> cost;
    std::vector<int> group;
    std::vector<double> x;
    int filed;
    std::vector<double> coef;  // of the >= cut
    double rhs;
  };
  const Case cases[] = {
      {"x1 on covers N: x0 + x1 <= 1", {5, 0, 0, 0, 0}, {0}, {0.5, 1, 0, 0, 0}, 1,
       {-1, -1, 0, 0, 0}, -1},
      {"the cheaper fractional item covers", {5, 0, 0, 0, 0}, {0}, {0.9, 0.6, 0.7, 0, 0}, 1,
       {-1, 0, -1, 0, 0}, -1},
      {"lifted with the second member", {5, 0, 0, 4, 0}, {0, 3}, {0.5, 1, 0, 0.4, 0}, 1,
       {-1, -1, 0, -1, 0}, -1},
      {"nothing covers N", {5, 0, 0, 0, 0}, {0}, {0.6, 0, 0, 0, 0}, 0, {}, 0},
      {"cover as costly as the pivot", {5, 0, 0, 0, 0}, {0}, {0.3, 0.7, 0, 0, 0}, 0, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(make_dense_mip(5, 0, 1, {{{-1, -1, -1, -1, 0}, 'L', -1}, {{1, 0, 0, 1, 1}, 'L', 2}},
                         c.cost));
    EXPECT_EQ(run(0, c.group, c.x), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, c.coef);
    EXPECT_DOUBLE_EQ(cuts[0].rhs, c.rhs);
    EXPECT_EQ(cuts[0].sense, 'G');
    EXPECT_EQ(cg_.row_used[0], 1);
    expect_optima_kept();
  }
}

TEST_F(ImplyCoverTest, AnIntegerColumnOfTheRowCountsAtItsSmallestContribution) {
  // x0 + x1 - y >= 0, y in 0..2 with cost -10: the optimum has y = 2 and
  // x0 = x1 = 1. Counted at its largest contribution (y = 0) nothing would
  // be needed and x0 <= 0 would cut that optimum off; at its smallest the
  // row needs 2, which x1 alone does not give.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, -1}, 'G', 0}}, {5, 0, -10});
  d.ub[2] = 2;
  build(d);
  EXPECT_EQ(run(0, {0}, {0.5, 1, 1}), 0);
  EXPECT_TRUE(pooled_cuts().empty());
}

TEST_F(ImplyCoverTest, RandomBinaryModelsKeepEveryOptimalPoint) {
  // A covering row helped by two or three costly binaries, the rest random.
  std::mt19937 rng(22033);
  std::uniform_int_distribution<int> w(1, 4), coef(-1, 2), cost(-3, 3), pos(1, 4);
  std::uniform_real_distribution<double> u(0, 1);
  int filed = 0;
  for (int trial = 0; trial < 150; ++trial) {
    TearDown();
    SetUp();
    const int n = 6;
    std::vector<double> a(n), p(n), c(n);
    for (int k = 0; k < n; ++k) a[k] = -w(rng), p[k] = coef(rng), c[k] = cost(rng);
    const int members = 2 + trial % 2;
    for (int k = 0; k < members; ++k) c[k] = pos(rng), p[k] = 1;
    DenseMip d = make_dense_mip(n, 0, 1, {{a, 'L', -double(w(rng) + 2)}, {p, 'L', 3}}, c);
    if (!oracle_optimum(d)) continue;
    build(d);
    std::vector<double> x(n);
    for (double &v : x) v = u(rng) < 0.3 ? 1.0 : u(rng);
    std::vector<int> group;
    for (int k = 0; k < members; ++k) group.push_back(k);
    filed += run(0, group, x);
    expect_optima_kept();
  }
  EXPECT_GT(filed, 10);
}

TEST_F(ImplyCoverTest, TreePassTakesTheBinariesTheNodeFixedAgainstTheirCost) {
  // N: 3 x0 + 2 x1 + 2 x2 + 2 x3 >= 3 is the only row of x0; x1 and x2 on
  // cover it, so x0 on (its cost rejects it) gives x0 + x1 + x2 <= 2. The
  // tree pass takes x0 only when the node's bounds hold it at the value its
  // cost rejects.
  struct Case {
    const char *name;
    double cost;
    int node_lb, node_ub;
    std::vector<double> x;
    int filed;
  };
  const Case cases[] = {
      {"on at the node against a positive cost", 5, 1, 1, {1, 1, 1, 0}, 1},
      {"free at the node", 5, 0, 1, {0.5, 1, 1, 0}, 0},
      {"off at the node, as its cost wants", 5, 0, 0, {0, 1, 1, 0}, 0},
      {"on at the node with a negative cost", -5, 1, 1, {1, 1, 1, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(make_dense_mip(4, 0, 1, {{{3, 2, 2, 2}, 'G', 3}}, {c.cost, 0, 0, 0}));
    classify_rows_and_columns();
    ASSERT_EQ(b_.lp.rowclass[0], RCLS_KNAPSACK);
    const int k = b_.ip.intmap[0];
    ASSERT_GE(k, 0);
    b_.ip.ilb[k] = c.node_lb, b_.ip.iub[k] = c.node_ub;
    int added = 0;
    EXPECT_EQ(bnb_check_cut_cols_in_tree(&b_, &added, 100, c.x.data(), 1e-6, -1), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{-1, -1, -1, 0}));
    EXPECT_DOUBLE_EQ(cuts[0].rhs, -2);
    EXPECT_EQ(cuts[0].sense, 'G');
    expect_optima_kept();
  }
}

class ImplyCoverSolveTest : public EnvModelTest {};

TEST_F(ImplyCoverSolveTest, SearchesWithTheImpliedCoverBitsKeepTheOptimum) {
  // Covering models with costly binaries, solved with the implied cover
  // cuts of the tree pass (bit 8) and the root round (bit 32).
  std::mt19937 rng(22034);
  std::uniform_int_distribution<int> w(1, 5), cost(1, 6), coef(0, 1);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(8);
      for (double &v : a) v = -w(rng) * coef(rng);
      rows.push_back({a, 'L', -double(w(rng) + 3)});
    }
    std::vector<double> c(8);
    for (double &v : c) v = cost(rng);
    const DenseMip d = make_dense_mip(8, 0, 1, rows, c);
    const auto best = oracle_optimum(d);
    if (!best) continue;
    for (int level : {-1, 8, 32, 40}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d, true), 0);
      if (level >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *best, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
