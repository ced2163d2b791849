// Child creation: the split values of positive and negative fractions, the
// single child of a fixed column, queueing (heap or dive list, never more
// than four in the dive list), strong-branching figures, and the split of a
// node without fractional columns in 64-bit arithmetic; the slack side node
// on either side of a one-sided slack keeps the optimum of the up child.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class Children : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    DenseMip d = make_dense_mip(3, -5, 5, {{{1, 1, 1}, 'L', 10}}, {1, 1, 1});
    d.ub[2] = 2000000;
    d.lb[2] = 0;
    build(d);
    bnb_->ip.pc_up[0] = 2.0f;
    bnb_->ip.pc_dn[0] = 4.0f;
  }
};

TEST_F(Children, SplitValuesForPositiveAndNegativeFractions) {
  struct Case {
    double x;
    int up_new, down_new;
    float up_frac, down_frac, up_est, down_est;
  };
  const Case cases[] = {{2.3, 3, 2, 0.3f, 0.7f, 0.7f * 2, 0.3f * 4},
                        {-2.3, -2, -3, 0.7f, 0.3f, 0.3f * 2, 0.7f * 4}};
  for (const Case &c : cases) {
    const int root = make_root();
    const int g = static_cast<int>(c.x);
    ASSERT_EQ(make_sons(bnb_.get(), root, 7, 0, g, c.x - g, nullptr, nullptr), 0);
    const Node &up = node(node(root).child1), &down = node(node(root).child2);
    EXPECT_EQ(up.mod.kind, MOD_INT_LB);
    EXPECT_EQ(up.mod.new_value, c.up_new);
    EXPECT_EQ(down.mod.kind, MOD_INT_UB);
    EXPECT_EQ(down.mod.new_value, c.down_new);
    EXPECT_FLOAT_EQ(up.frac, c.up_frac);
    EXPECT_FLOAT_EQ(down.frac, c.down_frac);
    EXPECT_FLOAT_EQ(up.estimate, c.up_est);
    EXPECT_FLOAT_EQ(down.estimate, c.down_est);
    EXPECT_EQ(up.nfrac, 7);
    EXPECT_TRUE(up.flags2 & NODE2_SPLIT);
    EXPECT_EQ(up.depth, 1);
  }
}

TEST_F(Children, QueueingNeverOverflowsTheDiveList) {
  bnb_->bnb_status = 3;  // with an incumbent the children go to the dive list
  const int root = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 0, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(bnb_->nlocal, 2);
  EXPECT_EQ(bnb_->dive[0], node(root).child1);  // up child first
  EXPECT_EQ(bnb_->open_nodes, 2);
  const int a = node(root).child1;
  ASSERT_EQ(make_sons(bnb_.get(), a, 1, 1, 0, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(bnb_->nlocal, 4);
  const int b = node(a).child1;
  ASSERT_EQ(make_sons(bnb_.get(), b, 1, 1, 0, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(bnb_->nlocal, 4);  // no room: the heap takes both
  EXPECT_EQ(bnb_->heap.count, 2);
  EXPECT_TRUE(node(node(b).child1).flags & NODE_IN_HEAP);
  // A fixed column gets one child; with a full list it goes to the heap too.
  bnb_->ip.ilb[1] = bnb_->ip.iub[1] = 3;
  ASSERT_EQ(make_sons(bnb_.get(), node(b).child2, 1, 1, 3, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(bnb_->heap.count, 3);
  EXPECT_EQ(bnb_->open_nodes, 7);
}

TEST_F(Children, WithoutIncumbentAboveTheReferenceBothGoToTheHeap) {
  bnb_->branch_ref_obj = 1.0;
  bnb_->best_bound = 0.0;
  const int root = make_root(2.0);
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 0, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(bnb_->heap.count, 2);
  EXPECT_EQ(bnb_->nlocal, 0);
}

TEST_F(Children, StrongBranchingFiguresGoToTheChildren) {
  bnb_->cutoff = 0.0;
  const int root = make_root(0.0);
  sb_result sb{};
  sb.up = {0, 1, 4, 0.0005, 0};
  sb.down = {0, 1, 9, 0.5, 0};
  ASSERT_EQ(make_sons(bnb_.get(), root, 20, 0, 0, 0.5, &sb, nullptr), 0);
  EXPECT_EQ(node(node(root).child1).nfrac, 4);
  EXPECT_EQ(node(node(root).child2).nfrac, 9);
  EXPECT_EQ(node(node(root).child1).bound, 0.0);  // 0.0005 is below the threshold
  EXPECT_EQ(node(node(root).child2).bound, 0.5);
}

TEST_F(Children, NoFractionSplitPoints) {
  struct Case {
    int col, lo, up, split;
  };
  for (const Case &c : {Case{0, -5, 5, 0}, Case{2, 0, 2000000, 1},
                        Case{1, -2147483647, 2147483646, 0}, Case{1, -999999, 2147483000, 1073241500}}) {
    for (int p = 0; p < 3; ++p) bnb_->ip.ilb[p] = bnb_->ip.iub[p] = 0;  // only c.col is open
    const int k = bnb_->ip.intmap[c.col];
    bnb_->ip.ilb[k] = c.lo;
    bnb_->ip.iub[k] = c.up;
    const int root = make_root();
    ASSERT_EQ(node_branchandSpawnChildren_no_fracs(root, bnb_.get()), 0);
    EXPECT_EQ(node(node(root).child2).mod.new_value, c.split) << c.lo << " " << c.up;
    EXPECT_EQ(node(node(root).child1).mod.new_value, int64_t{c.split} + 1);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

class SlackSide : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // x0 integer in [0, 5] with cost 1; s = x1 continuous in [0, inf); 2 x0 - s = 0.
    DenseMip d = make_dense_mip(2, 0, 5, {{{2, -1}, 'E', 0}}, {1, 0});
    d.ub[1] = 1e30;
    build(d, true, {1});
    bnb_->lp.colflags[0] |= 0x100;       // column with a slack link
    bnb_->lp.colflags[1] |= 0x80;        // the slack column
    bnb_->lp.rowflags[0] |= ROWF_ORIENT_LO;  // the row acts through its slack
  }
};

TEST_F(SlackSide, SplitAddsOneBoundNodeAboveTheUpChild) {
  const int root = make_root();
  ASSERT_EQ(do_the_branch(bnb_.get(), root, 0.5, 0.0, 1, 0, 2, nullptr, 1), 0);
  const int side = node(root).child1;  // the side node took the up child's place
  const int up = node(side).child1;
  ASSERT_NE(up, -1);
  EXPECT_EQ(node(up).parent, side);
  EXPECT_EQ(node(up).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(side).parent, root);
  EXPECT_EQ(node(side).mod.kind, MOD_CONT_UB);
  EXPECT_EQ(node(side).mod.index, 1);
  EXPECT_DOUBLE_EQ(mod_getd(node(side).mod.new_value), 2.0);
  EXPECT_EQ(node(node(root).child2).parent, root);
  // Moving into the up child applies the slack bound; leaving restores it.
  ASSERT_EQ(node_constructLP(root, up, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(model_->ub[1], 2.0);
  EXPECT_EQ(model_->lb[0], 3.0);
  ASSERT_EQ(node_constructLP(up, root, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(model_->ub[1], 1e30);
  EXPECT_EQ(model_->lb[0], 0.0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The slack side node on both sides of the slack: x0 integer in [0, 5] of
// cost 1, the row 2 x0 + D s = rhs with the slack s bounded on one side
// only, so that the row reads 2 x0 >= 7: the relaxation takes x0 = 3.5, the
// split at 3 leaves the down child empty and the optimum x0 = 4 in the up
// child. Moving x0 down by one unit would move s by F = 2 / |D| towards its
// finite bound; the side node holds s within F of that bound, which must
// keep the optimum.
class SlackSideBounds : public TreeTest {};

TEST_F(SlackSideBounds, TheUpChildKeepsTheOptimum) {
  struct Case {
    const char *name;
    double D, rhs, slb, sub;  // slack coefficient, right-hand side, slack bounds
    int kind;                 // the side node's change
    double bound;             // the slack bound it sets
  };
  const Case cases[] = {
      {"slack at its lower bound 0, falling", -1, 7, 0, 1e30, MOD_CONT_UB, 2},
      {"slack at its upper bound 0, rising", 1, 7, -1e30, 0, MOD_CONT_LB, -2},
      {"slack at its upper bound -1, rising", 1, 6, -1e30, -1, MOD_CONT_LB, -3},
      {"half a slack unit per step", 4, 7, -1e30, 0, MOD_CONT_LB, -0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(2, 0, 5, {{{2, c.D}, 'E', c.rhs}}, {1, 0});
    d.lb[1] = c.slb;
    d.ub[1] = c.sub;
    build(d, true, {1});
    bnb_->lp.colflags[0] |= 0x100;
    bnb_->lp.colflags[1] |= 0x80;
    bnb_->lp.rowflags[0] |= ROWF_ORIENT_LO;
    const int root = make_root();
    ASSERT_EQ(do_the_branch(bnb_.get(), root, 0.5, 0.0, 1, 0, 3, nullptr, 1), 0);
    const int side = node(root).child1;
    ASSERT_TRUE(node(side).flags & NODE_SIDE);
    EXPECT_EQ(node(side).mod.kind, c.kind);
    EXPECT_DOUBLE_EQ(mod_getd(node(side).mod.new_value), c.bound);
    const int up = node(side).child1;
    ASSERT_EQ(node_constructLP(root, up, bnb_.get(), nullptr, 0), 0);
    const double x0 = 4, s = (c.rhs - 2 * x0) / c.D;  // the optimum
    ASSERT_GE(s, c.slb);
    ASSERT_LE(s, c.sub);
    EXPECT_EQ(model_->lb[0], x0);
    EXPECT_GE(s, model_->lb[1]) << "the up child has lost the optimum";
    EXPECT_LE(s, model_->ub[1]) << "the up child has lost the optimum";
    ASSERT_EQ(node_constructLP(up, root, bnb_.get(), nullptr, 0), 0);
    EXPECT_EQ(model_->lb[1], c.slb);
    EXPECT_EQ(model_->ub[1], c.sub);
  }
}

}  // namespace
}  // namespace tarvo_test
