// Candidate checks after a bound change: a GUB row used up by its column
// at 1 fixes the other fractional members (at the node or for the whole
// search), a binary equality row with residual 0 fixes its members, a
// residual below -0.5 proves the node infeasible, a row that forces nothing
// nominates its member, and the list check passes over what it must.
#include <gtest/gtest.h>

#include <vector>

#include "mip/data/lpdata_classify.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class CandidateChecks : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->relax.x = nullptr;
    TreeTest::TearDown();
  }
  // One row over four 0/1 columns with the given class.
  void make(const std::vector<double> &coef, char sense, double rhs, int cls) {
    DenseMip d = make_dense_mip(4, 0, 1, {{coef, sense, rhs}});
    build(d);
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    bnb_->lp.rowclass[0] = static_cast<char>(cls);
    bnb_->inttol = 1e-6;
    bnb_->zero_tol = 1e-10;
    root_ = make_root();
  }
  void point(const std::vector<double> &x) {
    x_ = x;
    bnb_->relax.x = x_.data();
  }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
  int ilb(int j) { return bnb_->ip.ilb[bnb_->ip.intmap[j]]; }
  std::vector<double> x_;
  int root_ = -1;
};

TEST_F(CandidateChecks, UsedUpGubRowFixesItsFractionalMembers) {
  // x0 + x1 + x2 + x3 <= 1 with x0 at 1: x1 (0.3) and x3 (0.6) go to 0; x2
  // at 0.0 stays free. At the node the fixings are bin-node entries of it,
  // for the whole search tree-wide bounds.
  for (bool global : {false, true}) {
    SCOPED_TRACE(global);
    TearDown();
    SetUp();
    make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
    bnb_->ip.ilb[bnb_->ip.intmap[0]] = 1;
    point({1, 0.3, 0.0, 0.6});
    EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, global ? -1 : root_, nullptr, nullptr,
                                          nullptr),
              2);
    EXPECT_EQ(iub(1), 0);
    EXPECT_EQ(iub(2), 1);
    EXPECT_EQ(iub(3), 0);
    EXPECT_EQ(ub_[1], global ? 0.0 : 1.0);
    int entries = 0;
    for (int e = node(root_).binhead; e >= 0; e = bnb_->pool.bin_nodes[e].next) ++entries;
    EXPECT_EQ(entries, global ? 0 : 2);
  }
}

TEST_F(CandidateChecks, BinaryEqualityRows) {
  // x0 fixed at 0 and x1..x3 free: -x1 - x2 - x3 = 0 fixes the members to 0;
  // x1 + x2 + x3 = -0.7 cannot be met; = -0.3 forces nothing.
  struct Case {
    double sign, rhs;
    int result;
    int ub1;
  };
  for (const Case c : {Case{-1, 0, 3, 0}, Case{1, -0.7, -1, 1}, Case{1, -0.3, 0, 1}}) {
    SCOPED_TRACE(c.rhs);
    TearDown();
    SetUp();
    make({1, c.sign, c.sign, c.sign}, 'E', c.rhs, RCLS_BIN_UNIT);
    bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
    point({0, 0.5, 0.2, 0.4});
    EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, root_, nullptr, nullptr, nullptr),
              c.result);
    EXPECT_EQ(iub(1), c.ub1);
  }
}

TEST_F(CandidateChecks, RowThatForcesNothingNominatesAMember) {
  // x0 at 0 leaves the GUB row open: the first fractional member (x1,
  // distance 0.4) gives way to x3 (distance 0.2, above 0.1); x2 at 0.05 is
  // too near to count.
  make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
  bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
  point({0, 0.4, 0.05, 0.2});
  std::vector<int> list(4, -1);
  int len = 0;
  EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, root_, nullptr, &len, list.data()), 0);
  ASSERT_EQ(len, 1);
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(iub(3), 1);
}

TEST_F(CandidateChecks, ListCheckPassesOverDroppedFixedAndSkippedEntries) {
  make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
  bnb_->ip.iub[bnb_->ip.intmap[2]] = 0;
  point({0.5, 0.5, 0, 0.5});
  const std::vector<int> cols{~0, 1, 2}, floors{0, 0, 0};
  EXPECT_EQ(strong_check_frac_list(bnb_.get(), root_, 1, 3, cols.data(), floors.data(), nullptr), 0);
  EXPECT_EQ(ilb(1), 0);
  EXPECT_EQ(iub(1), 1);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The branching step's candidate list: more than five weakly fractional
// columns behind more than five listed and at least one clearly fractional
// one leave the list; in block mode the weak ones are counted again among
// the current block's columns.
TEST_F(TreeTest, WeaklyFractionalCandidatesLeaveTheListWhenMoreThanFive) {
  build(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 2}}));
  struct Case {
    int n, c, kept;
  };
  const Case cases[] = {
      {10, 6, 4},   // six weak behind four clear: only the clear ones
      {7, 6, 1},    // one clear column is enough
      {6, 6, 6},    // no clear column: all stay
      {10, 5, 10},  // five weak stay
      {5, 5, 5},    // too short a list
      {12, 0, 12},  // nothing weak
  };
  for (const Case &k : cases) {
    std::vector<int> cols(static_cast<size_t>(k.n));
    for (int i = 0; i < k.n; ++i) cols[static_cast<size_t>(i)] = i;
    EXPECT_EQ(branch_candidates(bnb_.get(), cols.data(), k.n, k.c), k.kept) << k.n << " " << k.c;
    for (int i = 0; i < k.kept; ++i) EXPECT_EQ(cols[static_cast<size_t>(i)], i);
  }
  // Block mode, the current block holding the odd columns: of six clear
  // (0..5) and six weak (6..11) three of each remain and all six stay; of
  // four clear (0..3) and twelve weak (4..15) two clear and six weak remain
  // and the weak ones leave.
  std::vector<int> col_tree(16), status(2, 0);
  for (int j = 0; j < 16; ++j) col_tree[static_cast<size_t>(j)] = j % 2 ? 1 : 2;
  bnb_->ntrees = 2, bnb_->cur_tree = 0;
  bnb_->col_tree = col_tree.data(), bnb_->tree_status = status.data();
  std::vector<int> cols(12);
  for (int i = 0; i < 12; ++i) cols[static_cast<size_t>(i)] = i;
  EXPECT_EQ(branch_candidates(bnb_.get(), cols.data(), 12, 6), 6);
  EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + 6),
            (std::vector<int>{1, 3, 5, 7, 9, 11}));
  cols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(branch_candidates(bnb_.get(), cols.data(), 16, 12), 2);
  EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + 2), (std::vector<int>{1, 3}));
  bnb_->ntrees = 0, bnb_->cur_tree = -1;
  bnb_->col_tree = nullptr, bnb_->tree_status = nullptr;
}

}  // namespace
}  // namespace tarvo_test
