// The scan-back on a tree built by hand, where the cause of a dead node is
// known: a change that fails over the whole model becomes a bound of the
// whole tree (the walk reaches the root), one that fails only under an
// ancestor's branching is kept as a node above that ancestor's subtree, and
// no scan happens when the incumbent leaves no gap at the parent.
//
// Fixture: x0..x5 in [0, 3]; x0 + x1 >= 2 (x0 = 0 fails under x1 <= 1),
// x4 + x5 >= 4 (x4 = 0 fails everywhere). Tree: root R split on x1 (A: x1
// <= 1), A split on x2 (N: x2 <= 1), N split on the column under test (D
// its down side, the dead node).
#include <gtest/gtest.h>

#include "mip/bnb/bnb_internal.h"
#include "mip_tree/tree_fixture.h"

namespace tarvo_test {
namespace {

class ScanBackTree : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(6, 0, 3,
                         {{{1, 1, 0, 0, 0, 0}, 'G', 2},
                          {{0, 0, 1, 1, 0, 0}, 'G', 2},
                          {{0, 0, 0, 0, 1, 1}, 'G', 4}},
                         {1, 1, 1, 1, 1, 1}));
    bnb_->treereorderlevel = 2;
    R = make_root();
    A = split(R, 1, 1);
    N = split(A, 2, 1);
  }

  // Splits `at` on column j at g and moves the working model to its down
  // side (x_j <= g), which is returned.
  int split(int at, int j, int g) {
    EXPECT_EQ(make_sons(bnb_.get(), at, 1, j, g, 0.5, nullptr, nullptr), 0);
    const int down = node(at).child2;
    EXPECT_EQ(node_constructLP(at, down, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = down;
    return down;
  }

  // Every live child link of the tree points back to its parent.
  void expect_links_consistent() {
    std::vector<int> stack{bnb_->root_node};
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (int side = 0; side < 2; ++side) {
        if (!(node(v).flags & (side ? NODE_CHILD2 : NODE_CHILD1))) continue;
        const int c = side ? node(v).child2 : node(v).child1;
        ASSERT_GE(c, 0);
        EXPECT_EQ(node(c).parent, v) << "child " << c << " of " << v;
        stack.push_back(c);
      }
    }
  }

  int R = -1, A = -1, N = -1;
};

TEST_F(ScanBackTree, ConflictThatHoldsAtTheRootBecomesAGlobalBound) {
  const int D = split(N, 4, 0);  // x4 <= 0: infeasible with x5 <= 3 everywhere
  int err = 0;
  EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), 1);
  ASSERT_EQ(err, 0);
  const int k = bnb_->ip.intmap[4];
  EXPECT_EQ(bnb_->ip.ilb[k], 1) << "the complement holds for the whole tree";
  EXPECT_EQ(bnb_->lb[4], 1.0);
  EXPECT_TRUE(bnb_->ip.iflags[k] & IPF_TREE_TIGHTENED);
  // The dead node keeps its change (its fathoming undoes it) and its place.
  EXPECT_EQ(node(D).parent, N);
  EXPECT_EQ(node(N).parent, A);
  EXPECT_EQ(node(A).parent, R);
  expect_links_consistent();
}

TEST_F(ScanBackTree, ConflictOfAnAncestorsBranchingStaysAboveItsSubtree) {
  const int D = split(N, 0, 0);  // x0 <= 0 fails only under x1 <= 1 (A)
  int err = 0;
  EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), 1);
  ASSERT_EQ(err, 0);
  const int C = node(A).parent;
  ASSERT_NE(C, R) << "a node with the complement goes above A";
  EXPECT_EQ(node(C).parent, R);
  EXPECT_EQ(node(C).mod.index, 0);
  EXPECT_EQ(node(C).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(C).mod.new_value, 1);
  EXPECT_EQ(bnb_->lb[0], 0.0) << "not made tree-wide";
  expect_links_consistent();
}

TEST_F(ScanBackTree, NoScanWhenTheParentsGapIsClosed) {
  const int D = split(N, 4, 0);
  bnb_->cutoff = node(N).bound + 1e-6;  // within 1e-5 (|d| + 1) of the parent's bound
  const int used = bnb_->pool.used - bnb_->pool.free_count;
  int err = 0;
  EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[4]], 0);
  EXPECT_EQ(bnb_->pool.used - bnb_->pool.free_count, used);
  EXPECT_EQ(node(D).parent, N);
}

// In a search split into trees (every column here in the current tree; the
// other tree has only its bound) the dead node is scanned too: its tree's
// root stands for the whole tree, so the complement goes above A, the
// highest ancestor below it, and the gap is judged with the other tree's
// bound.
TEST_F(ScanBackTree, SearchSplitIntoTreesScansBelowTheTreesRoot) {
  for (const double other : {0.0, 1e6}) {
    SCOPED_TRACE(other);
    TearDown();
    SetUp();
    const int D = split(N, 4, 0);  // x4 <= 0: infeasible everywhere
    std::vector<int> col_tree{1, 1, 1, 1, 1, 1}, tree_cols{0, 1, 2, 3, 4, 5}, tree_end{6, 6};
    std::vector<double> tree_bound{0.0, other};
    bnb_->ntrees = 2;
    bnb_->cur_tree = 0;
    bnb_->col_tree = col_tree.data();
    bnb_->tree_cols = tree_cols.data();
    bnb_->tree_col_end = tree_end.data();
    bnb_->tree_bound = tree_bound.data();
    bnb_->tree_bound_offset = 0;
    bnb_->cutoff = 100.0;  // closed by the other tree's bound 1e6
    int err = 0;
    const int r = bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err);
    bnb_->ntrees = 0;
    bnb_->cur_tree = -1;
    bnb_->col_tree = bnb_->tree_cols = bnb_->tree_col_end = nullptr;
    bnb_->tree_bound = nullptr;
    ASSERT_EQ(err, 0);
    if (other > 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(node(A).parent, R);
      continue;
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(bnb_->lb[4], 0.0) << "not made tree-wide";
    const int C = node(A).parent;
    ASSERT_NE(C, R);
    EXPECT_EQ(node(C).parent, R);
    EXPECT_EQ(node(C).mod.index, 4);
    EXPECT_EQ(node(C).mod.kind, MOD_INT_LB);
    expect_links_consistent();
  }
}

// The basis stored with the dead node decides first: when it holds the
// node's column nonbasic at its lower bound, the node's own change (an
// upper bound lowered) cuts nothing off there and no walk is made; with the
// column at its upper bound the walk runs and reaches the root as above.
TEST_F(ScanBackTree, StoredBasisThatKeepsTheChangeAlreadyStopsTheScan) {
  for (const int status : {-1, -2}) {
    SCOPED_TRACE(status);
    TearDown();
    SetUp();
    const int D = split(N, 4, 0);  // x4 <= 0: infeasible everywhere
    node_destroy_BasicPool(&bnb_->bpool);
    ASSERT_EQ(node_create_BasicPool(&bnb_->bpool, 100, bnb_->lp.n, bnb_->lp.m, 16), 0);
    std::vector<int> cstat(6, -1), rstat(3, 0);  // the slack basis
    cstat[4] = status;
    ASSERT_EQ(ZQloadBasis(model_, cstat.data(), rstat.data()), 0);
    ASSERT_GE(bnb_storebasic_pool(bnb_.get(), D), 0);
    int err = 0;
    EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), status == -1 ? 0 : 1);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[4]], status == -1 ? 0 : 1);
    EXPECT_EQ(node(D).parent, N);
  }
}

// The depth limit reads the node's depth above its single-child ancestors:
// with N's other child gone, the dead node sits one below A, the first
// ancestor with two live children. Depths stand for a long path (L = 1:
// depth 12 is too deep, 5 is not); the node is scanned exactly when A is
// shallow enough, however deep the single-child chain above the node.
TEST_F(ScanBackTree, DepthLimitReadsTheDepthAboveSingleChildAncestors) {
  struct Case {
    int a_depth, scans;
  };
  for (const Case c : {Case{4, 1}, Case{11, 0}}) {
    SCOPED_TRACE(c.a_depth);
    TearDown();
    SetUp();
    const int D = split(N, 4, 0);  // x4 <= 0: infeasible everywhere
    bnb_->treereorderlevel = 1;
    node(N).flags &= static_cast<uint8_t>(~NODE_CHILD1);  // N's up side is gone
    node(A).depth = c.a_depth;
    node(N).depth = 11;
    node(D).depth = 12;
    int err = 0;
    EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), c.scans);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[4]], c.scans);
  }
}

// A conflict that only bound tightening finds: under x4 <= 0 the row
// x4 - x3 >= 0 forces x3 to 0 and x3 + x5 >= 4 then fails, while each row
// alone still reaches its side. At reorder level 2 the tightening proves it
// over the whole tree; at level 1 a dead node's scan without usable duals
// tests regions by rows only and finds nothing.
class ScanBackTightening : public ScanBackTree {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(
        6, 0, 3,
        {{{1, 1, 0, 0, 0, 0}, 'G', 2}, {{0, 0, 0, -1, 1, 0}, 'G', 0}, {{0, 0, 0, 1, 0, 1}, 'G', 4}},
        {1, 1, 1, 1, 1, 1}));
    bnb_->prelevel_tree |= 2;
    R = make_root();
    A = split(R, 1, 1);
    N = split(A, 2, 1);
  }
};

TEST_F(ScanBackTightening, LevelOneScanOfADeadNodeTestsRowsOnly) {
  for (const int level : {2, 1}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    bnb_->treereorderlevel = level;
    const int D = split(N, 4, 0);
    int err = 0;
    EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), level == 2 ? 1 : 0);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[4]], level == 2 ? 1 : 0);
    EXPECT_EQ(node(D).parent, N);
  }
}

}  // namespace
}  // namespace tarvo_test
