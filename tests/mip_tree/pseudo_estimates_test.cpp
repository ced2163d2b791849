// Structural pseudo-cost estimates: a fractional column's own cost and the
// cost of the column linked to it make its estimates; a link whose column is
// already fixed on the side it needs is left out; other problem classes only
// clear the estimates; the best positive estimates are found, none when all
// are 0 or negative; the candidates of a GUB row through a column fixed on
// its zero side are brought to the front; GUB rows shared by candidates get
// their statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class PseudoEstimates : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->ivb_col = nullptr;
    TreeTest::TearDown();
  }
  // min 2 y - 3 x, y binary, x continuous in [0, 5] linked to y (x <= 5 y).
  void make() {
    DenseMip d = make_dense_mip(2, 0, 1, {{{-5, 1}, 'L', 0}}, {2, -3});
    d.ub[1] = 5;
    build(d, true, {1});
    ivb_ = {0, 1};  // x's link names y (1-based)
    bnb_->ivb_col = ivb_.data();
    bnb_->zero_tol = 1e-10;
  }
  int k() { return bnb_->ip.intmap[0]; }
  std::vector<int> ivb_;
};

TEST_F(PseudoEstimates, OwnCostAndLinkedCostMakeTheEstimates) {
  make();
  bnb_->prob_class = 11;
  const int cols[1] = {0};
  const double x[2] = {0.4, 2};
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  ASSERT_NE(bnb_->ip.alt_up, nullptr);
  EXPECT_EQ(bnb_->ip.use_alt, 1);
  EXPECT_FLOAT_EQ(bnb_->ip.alt_up[k()], 0.6f * 2 - 3 * (5 - 2));  // -7.8
  EXPECT_FLOAT_EQ(bnb_->ip.alt_dn[k()], -2 * 0.4f + 2 * 3);       // 5.2
  int dn = 0, up = 0;
  double dv = 0, uv = 0;
  find_best_est_up_dn(bnb_.get(), 1, cols, &dn, &up, &dv, &uv);
  EXPECT_EQ(dn, 0);
  EXPECT_EQ(up, -1);  // only positive estimates count
  EXPECT_FLOAT_EQ(static_cast<float>(dv), 5.2f);
  // y fixed at 0: the link needs y free at 0, so x's cost is left out.
  bnb_->ip.iub[k()] = 0;
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  EXPECT_FLOAT_EQ(bnb_->ip.alt_dn[k()], -2 * 0.4f);
  find_best_est_up_dn(bnb_.get(), 1, cols, &dn, &up, &dv, &uv);
  EXPECT_EQ(dn, -1);
  EXPECT_EQ(up, 0);  // (1 - 0.4) 2 alone
}

TEST_F(PseudoEstimates, OtherClassesOnlyClearTheEstimates) {
  make();
  bnb_->prob_class = 11;
  const int cols[1] = {0};
  const double x[2] = {0.4, 2};
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  bnb_->prob_class = 0;
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  EXPECT_EQ(bnb_->ip.alt_up[k()], 0.0f);
  EXPECT_EQ(bnb_->ip.alt_dn[k()], 0.0f);
  EXPECT_EQ(bnb_->ip.use_alt, 1);  // the switch stays as it was
  EXPECT_EQ(bnb_->ip.iflags[k()] & (IPF_ALT_UP_OBJ | IPF_ALT_DN_OBJ), 0);
}

// Binaries 0..5: x0 + x1 + x2 + x3 <= 1 (row 0), x4 + x5 + x0 <= 2 (row 1).
class GubParent : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->iwork2 = nullptr;
    TreeTest::TearDown();
  }
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 0, 0}, 'L', 1}, {{1, 0, 0, 0, 1, 1}, 'L', 2}}));
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    bnb_->lp.rowclass[0] = RCLS_SETPACK;
    bnb_->lp.rowclass[1] = RCLS_KNAPSACK;
    marks_.assign(6 + 2 + 1, 0);
    bnb_->iwork2 = marks_.data();
  }
  std::vector<int> marks_;
};

TEST_F(GubParent, CandidatesOfTheFixedColumnsOnlyGubRowComeFirst) {
  struct Case {
    const char *what;
    char cls1;                // class of row 1
    int ilb0, iub0;           // integer bounds of column 0
    std::vector<int> cols;    // candidates
    std::vector<int> front;   // expected at the front (empty: result 0, list unchanged)
  };
  const std::vector<Case> cases = {
      {"zero side", RCLS_KNAPSACK, 0, 0, {4, 1, 5, 2, 3}, {1, 2, 3}},
      {"not fixed", RCLS_KNAPSACK, 0, 1, {4, 1, 5, 2, 3}, {}},
      {"fixed on its one side", RCLS_KNAPSACK, 1, 1, {4, 1, 5, 2, 3}, {}},
      {"two candidates in the row", RCLS_KNAPSACK, 0, 0, {4, 1, 5, 2}, {}},
      {"two GUB rows", RCLS_SETPACK, 0, 0, {4, 1, 5, 2, 3}, {}},
  };
  const int k = bnb_->ip.intmap[0];
  for (const Case &c : cases) {
    bnb_->lp.rowclass[1] = c.cls1;
    bnb_->ip.ilb[k] = c.ilb0;
    bnb_->ip.iub[k] = c.iub0;
    std::vector<int> cols = c.cols, ints(cols.size(), 0);
    std::vector<double> fracs(cols.begin(), cols.end());  // the column as its tag
    const int n = static_cast<int>(cols.size());
    const int r = look_fracs_jparent(bnb_.get(), 0, n, cols.data(), fracs.data(), ints.data());
    ASSERT_EQ(r, static_cast<int>(c.front.size())) << c.what;
    if (c.front.empty()) {
      EXPECT_EQ(cols, c.cols) << c.what;
    }
    EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + r), c.front) << c.what;
    for (int i = 0; i < n; ++i) EXPECT_EQ(fracs[i], cols[i]) << c.what;
    EXPECT_EQ(std::count(marks_.begin(), marks_.end(), 0), static_cast<long>(marks_.size()))
        << c.what;
  }
}

// Binaries 0..4: GUB rows x0 + x1 + x2 + x3 <= 1 (row 0) and x3 + x4 <= 1
// (row 1), numbered 1 and 2; candidates 0, 1 (row 0) and 4 (row 1).
class CliqueStats : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 0}, 'L', 1}, {{0, 0, 0, 1, 1}, 'L', 1}}));
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    bnb_->lp.rowclass[0] = bnb_->lp.rowclass[1] = RCLS_SETPACK;
    bnb_->n_gub = 2;
    row_work_ = {1, 2};
    gub_rows_ = {0, 1};
    colrow_ = {1, 1, 1, 1, 2, 0, 0};
    stat_.assign(2, clique_stat{});
    val_.assign(2, -1.0);
    sel_.assign(2, -1);
    mark_.assign(5, -1);
    bnb_->row_work = row_work_.data();
    bnb_->gub_rows = gub_rows_.data();
    bnb_->colrow_work = colrow_.data();
    bnb_->gub_stat = stat_.data();
    bnb_->gub_val = val_.data();
    bnb_->gub_sel = sel_.data();
    bnb_->gub_col_mark = mark_.data();
    bnb_->relax.redcost = redcost_.data();
    bnb_->relax.slack = slack_.data();
    bnb_->relax.rowdual = dual_.data();
  }
  void TearDown() override {
    if (bnb_) {
      bnb_->row_work = bnb_->gub_rows = bnb_->colrow_work = bnb_->gub_sel = nullptr;
      bnb_->gub_col_mark = nullptr;
      bnb_->gub_stat = nullptr;
      bnb_->gub_val = nullptr;
      bnb_->relax.redcost = bnb_->relax.slack = bnb_->relax.rowdual = nullptr;
    }
    TreeTest::TearDown();
  }
  std::vector<int> row_work_, gub_rows_, colrow_, sel_, mark_;
  std::vector<clique_stat> stat_;
  std::vector<double> val_, redcost_ = {0, 0, 0.7, 0.4, 0}, slack_ = {0, 0.5},
                            dual_ = {0.25, 0};
};

TEST_F(CliqueStats, SharedGubRowsGetTheirCandidatesFreeMembersAndPrice) {
  struct Case {
    const char *what;
    double slack0;     // row 0's slack in the snapshot
    bool fix2;         // column 2 fixed at 0
    int nfree;
    double bound;
  };
  const Case cases[] = {
      {"tight row: its dual", 0, false, 2, 0.25},
      {"slack row: the smallest reduced cost", 0.5, false, 2, 0.4},
      {"a fixed member is not free", 0.5, true, 1, 0.4},
  };
  const int cols[3] = {0, 1, 4};
  const double fracs[3] = {0.3, 0.6, 0.5};
  const int k2 = bnb_->ip.intmap[2];
  for (const Case &c : cases) {
    slack_[0] = c.slack0;
    bnb_->ip.iub[k2] = c.fix2 ? 0 : 1;
    setup_clique_frac_reduced(bnb_.get(), 3, cols, fracs, 0);
    ASSERT_EQ(bnb_->n_gub_sel, 1) << c.what << ": only row 0 holds two candidates";
    EXPECT_EQ(sel_[0], 0) << c.what;
    EXPECT_EQ(stat_[0].ncand, 2) << c.what;
    EXPECT_FLOAT_EQ(stat_[0].vmax, 0.6f) << c.what;
    EXPECT_EQ(stat_[0].nfree, c.nfree) << c.what;
    EXPECT_DOUBLE_EQ(val_[0], c.bound) << c.what;
    EXPECT_EQ(stat_[1].ncand, 1) << c.what;
    EXPECT_EQ(mark_, (std::vector<int>{1, 2, 0, 0, 3})) << c.what;
  }
}

}  // namespace
}  // namespace tarvo_test
