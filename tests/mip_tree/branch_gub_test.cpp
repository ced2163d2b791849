// GUB branching: the partition of a GUB row's members (fractional members
// alternating by distance from an integer, integral free members on the
// other side, the slack's son), the rows that give no split, the sons'
// bin-node lists, and the branching step's three-way split.
#include <gtest/gtest.h>

#include <vector>

#include "mip/data/lpdata_classify.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class BranchGub : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->colrow_work = nullptr;
    TreeTest::TearDown();
  }
  // Column 0 is j, columns 1..n-1 the other members of the GUB row 0
  // (sum <= 1); row 1 holds every column so that each has a second row.
  void make(int n) {
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 1},
                                          {std::vector<double>(n, 2.0), 'L', 2.0 * n}});
    build(d);
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    bnb_->lp.rowclass[0] = RCLS_SETPACK;
    bnb_->lp.rowclass[1] = RCLS_KNAPSACK;
    colrow_.assign(2 * n + 2, 1);
    bnb_->colrow_work = colrow_.data();
    bnb_->inttol = 1e-6;
  }
  int find(const std::vector<double> &x) {
    return find_gub_frac_feas(bnb_.get(), 0, x.data(), &sides_, &slack_, &down_);
  }
  std::vector<int> colrow_, sides_;
  int slack_ = 0, down_ = 0;
};

TEST_F(BranchGub, SixFractionalMembersAlternateByDistance) {
  make(7);
  EXPECT_EQ(find({0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.2}), 0);
  EXPECT_EQ(sides_, (std::vector<int>{0, 1, -1, -1, 1, -1, 1}));
  EXPECT_EQ(down_, 1);
  EXPECT_EQ(slack_, -1);  // p = 3, m = 3
}

TEST_F(BranchGub, IntegralFreeMembersGoToTheOtherSide) {
  // Two fractional and three integral free members: the fractional ones on
  // side +1, the integral ones on side -1, the slack with side -1.
  make(6);
  EXPECT_EQ(find({0.5, 0.3, 0, 0.2, 0, 0}), 0);
  EXPECT_EQ(sides_, (std::vector<int>{0, 1, -1, 1, -1, -1}));
  EXPECT_EQ(slack_, -1);
}

TEST_F(BranchGub, RowsThatGiveNoSplit) {
  struct Case {
    int n;
    std::vector<double> x;
    bool fix_j;
  };
  // Four other free binaries; one other fractional member; j fixed.
  for (const Case &c : {Case{5, {0.5, 0.3, 0.2, 0.1, 0.1}, false},
                        Case{7, {0.5, 0.3, 0, 0, 0, 0, 0}, false},
                        Case{7, {0.5, 0.3, 0.2, 0.1, 0.1, 0.1, 0.1}, true}}) {
    SCOPED_TRACE(c.n);
    TearDown();
    SetUp();
    make(c.n);
    if (c.fix_j) bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
    EXPECT_EQ(find(c.x), -1);
  }
}

TEST_F(BranchGub, SonsPutTheirSideAtItsZeroSide) {
  make(7);
  const int root = make_root();
  ASSERT_EQ(find({0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.2}), 0);
  const int open = bnb_->open_nodes;
  ASSERT_EQ(make_gub_sons(bnb_.get(), root, 6, 0, 0, sides_, 0, 0, 1), 0);
  EXPECT_EQ(bnb_->open_nodes, open + 2);
  const Node &P = node(root);
  ASSERT_EQ(P.flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
  auto codes = [&](int son) {
    std::vector<int> out;
    for (int e = node(son).binhead; e >= 0; e = bnb_->pool.bin_nodes[e].next)
      out.push_back(bnb_->pool.bin_nodes[e].code);
    return out;
  };
  // Prepended: the last member first; the slack (ncols + row 0) last of all.
  EXPECT_EQ(codes(P.child1), (std::vector<int>{7, ~6, ~4, ~1}));
  EXPECT_EQ(codes(P.child2), (std::vector<int>{~5, ~3, ~2}));
  EXPECT_EQ(node(P.child1).mod.kind, MOD_SET);
  EXPECT_EQ(node(P.child1).mod.index, ~0);
  EXPECT_EQ(node(P.child2).mod.index, ~0 - 2);
}

TEST_F(BranchGub, ThreeWaySplitOfTheDownChild) {
  // Rule 2 on j = column 0 at 0.5: the down child leaves the dive list and
  // becomes the parent of the two GUB sons; the up child stays queued.
  make(7);
  const int root = make_root();
  std::vector<double> x{0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.2};
  bnb_->relax.x = x.data();
  bnb_->branchrule = 2;
  const int rc = do_the_branch(bnb_.get(), root, 0.5, 0, 7, 0, bnb_->ip.intmap[0], nullptr, 1);
  bnb_->relax.x = nullptr;
  ASSERT_EQ(rc, 0);
  const Node &P = node(root);
  const int up = P.child1, down = P.child2;
  EXPECT_EQ(node(up).flags & NODE_IN_LIST, NODE_IN_LIST);
  EXPECT_EQ(node(down).flags & (NODE_IN_LIST | NODE_SIDE), NODE_SIDE);
  EXPECT_EQ(node(down).flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
  EXPECT_EQ(node(down).basis, -1);
  EXPECT_EQ(bnb_->open_nodes, 3);
  EXPECT_EQ(bnb_->nlocal, 3);
  EXPECT_EQ(node(node(down).child1).mod.kind, MOD_SET);
}

}  // namespace
}  // namespace tarvo_test
