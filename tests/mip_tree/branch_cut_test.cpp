// Branching on a cut over the columns of one cost magnitude: a first son
// (sum <= k) that is infeasible leaves the cut active as sum >= k + 1
// (result 2); sons whose gains only equal the column split's estimates are
// rejected and leave no cut in the pool, while better sons are taken; a
// point whose group sums are integral gets no cut; the sons carry the cut.
#include <gtest/gtest.h>

#include <vector>

#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class BranchCut : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->relax.x = nullptr;
    TreeTest::TearDown();
  }
  // Binaries x0..x3 with costs 1, 1, 2, 2 (minimised) and >= rows.
  void solve(const std::vector<DenseRow> &rows) {
    build(make_dense_mip(4, 0, 1, rows, {1, 1, 2, 2}));
    bnb_->zero_tol = 1e-10;
    root_ = make_root(-1e30);
    bnb_->cur_node = root_;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    x_.assign(model_->sol->x, model_->sol->x + 4);
    bnb_->relax.x = x_.data();
    e_ = model_->sol->pobj;
  }
  int check(const sb_result *sb) {
    err_ = 0;
    return check_cut_branch_use_obj(bnb_.get(), 2, sb, x_[2], e_, root_, &cut_, &rl_, &rg_, &ol_,
                                    &og_, &err_);
  }
  std::vector<double> x_;
  double e_ = 0, rl_ = 0, rg_ = 0, ol_ = 0, og_ = 0;
  int root_ = -1, cut_ = -1, err_ = 0;
};

TEST_F(BranchCut, InfeasibleFirstSonLeavesTheCutActiveAsTheOtherSide) {
  // x2 + x3 >= 1.5: the cost-2 group sums to 1.5, so sum <= 1 fails.
  solve({{{0, 0, 1, 1}, 'G', 1.5}});
  EXPECT_EQ(check(nullptr), 2);
  EXPECT_EQ(err_, 0);
  ASSERT_GE(cut_, 0);
  char st = 0, sense = 0, cls = 0;
  int nnz = 0, *cols = nullptr;
  double *vals = nullptr, rhs = 0;
  ZQgetCutPrt(model_, cut_, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
  EXPECT_NE(st, 0);  // active
  EXPECT_EQ(sense, 'G');
  EXPECT_DOUBLE_EQ(rhs, 2);
  EXPECT_EQ(nnz, 2);
}

TEST_F(BranchCut, GainsEqualToTheEstimatesAreRejectedBetterOnesTaken) {
  // x0 + x1 + 3 x2 + 3 x3 >= 4.5, x0 >= x2 / 2 and x0 + x1 <= 1.5: the
  // relaxation takes x3 = 1, x2 = 0.5, x0 = 0.25 (value 3.25); the son
  // sum <= 1 costs 3.5, the son sum >= 2 costs 4.5, both at fractional
  // points, and no integer point the sons' points round to is worth less
  // than 5 (which would cut the second son off).
  const std::vector<DenseRow> rows = {
      {{1, 1, 3, 3}, 'G', 4.5}, {{1, 0, -0.5, 0}, 'G', 0}, {{1, 1, 0, 0}, 'L', 1.5}};
  solve(rows);
  EXPECT_EQ(check(nullptr), 1);  // no estimates: any gain beats them
  EXPECT_DOUBLE_EQ(rl_, 1);
  EXPECT_DOUBLE_EQ(rg_, 2);
  EXPECT_NEAR(ol_, 3.5, 1e-9);
  EXPECT_NEAR(og_, 4.5, 1e-9);
  const double ol = ol_, og = og_;
  // The sons on the pool's cut carry it as their own change.
  int a = -1, b = -1;
  ASSERT_EQ(make_cut_sons(bnb_.get(), root_, cut_, 2, true, rl_, rg_, ol_, og_, &a, &b), 0);
  EXPECT_EQ(node(a).mod.kind, MOD_CUT_LE);
  EXPECT_EQ(node(b).mod.kind, MOD_CUT_GE);
  EXPECT_EQ(node(a).mod.index, cut_ + bnb_->lp.m);
  EXPECT_EQ(node(a).mod.new_value, 1);
  EXPECT_EQ(node(b).mod.new_value, 2);
  EXPECT_NEAR(node(b).bound, 4.5, 1e-9);
  // Estimates equal to those gains: rejected, and the cut leaves the pool.
  TearDown();
  SetUp();
  solve(rows);
  int before = 0;
  ZQgetCutsInfo(model_, &before, nullptr);
  sb_result sb{};
  sb.down = {2, 1, 0, ol, 0};
  sb.up = {2, 1, 0, og, 0};
  EXPECT_EQ(check(&sb), 0);
  EXPECT_EQ(cut_, -1);
  int after = 0;
  ZQgetCutsInfo(model_, &after, nullptr);
  int live = 0;
  std::vector<char> status(static_cast<size_t>(after) + 1);
  ZQgetCutsInfo(model_, &after, status.data());
  for (int i = 0; i < after; ++i) live += status[static_cast<size_t>(i)] != 0;
  EXPECT_EQ(live, 0);
}

TEST_F(BranchCut, FractionalSonPointsGoToTheRounding) {
  // The son sum <= 1 stops at x3 = 1 with x0 + x1 = 1.5 (value 3.5); its
  // point rounds to x0 = x1 = x3 = 1, an incumbent of value 4.
  solve({{{1, 1, 3, 3}, 'G', 4.5}, {{1, 0, -0.5, 0}, 'G', 0}});
  ASSERT_NE(bnb_->bnb_status, BNB_INCUMBENT);
  check(nullptr);
  EXPECT_EQ(err_, 0);
  EXPECT_EQ(bnb_->bnb_status, BNB_INCUMBENT);
  EXPECT_LE(bnb_->best_obj, 4 + 1e-9);
}

TEST_F(BranchCut, IntegralGroupSumsGiveNoCut) {
  // x2 + x3 >= 1 with x0 + x1 free of rows: both sums integral.
  solve({{{0, 0, 1, 1}, 'G', 1}});
  EXPECT_EQ(check(nullptr), 0);
  EXPECT_EQ(cut_, -1);
}

}  // namespace
}  // namespace tarvo_test
