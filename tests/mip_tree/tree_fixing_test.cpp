// Recording bound changes in the tree: folding into a node's own change,
// merging two changes when a node is inserted above another, 0/1 columns as
// bin-node entries, changes for the whole tree, and a tightening recorded at
// a node.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class TreeFixing : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    DenseMip d = make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1});
    d.ub[2] = 1;  // column 2 is a 0/1 column
    build(d);
  }
  int at(int j, bool upper) {
    const int k = bnb_->ip.intmap[j];
    return upper ? bnb_->ip.iub[k] : bnb_->ip.ilb[k];
  }
};

TEST_F(TreeFixing, FoldingAndMergingKeepOneChange) {
  const int root = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 6, 0.5, nullptr, nullptr), 0);
  const int down = node(root).child2;  // x0 <= 6
  ASSERT_EQ(node_constructLP(root, down, bnb_.get(), nullptr, 0), 0);
  const int used = bnb_->pool.used;
  int out = -1;
  ASSERT_EQ(make_node_mod_bound(down, 1, 0, 4, bnb_.get(), &out, 0, 1, 0, 1, 1), 0);
  ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
  EXPECT_EQ(out, down);
  EXPECT_EQ(bnb_->pool.used, used);  // no node made
  EXPECT_EQ(node(down).mod.new_value, 4);
  EXPECT_EQ(at(0, true), 4);
  EXPECT_EQ(model_->ub[0], 4.0);
  // Inserting above with merge: new values 5 (inserted) and 3 (below).
  int a, b;
  ASSERT_EQ(node_get_freeNode(&bnb_->pool, &a), 0);
  ASSERT_EQ(node_get_freeNode(&bnb_->pool, &b), 0);
  node_initialize(&bnb_->pool, a, root, 1);
  node_initialize(&bnb_->pool, b, -1, 1);
  node(root).child1 = a;
  node(a).mod = modification{9, 3, 1, 0, MOD_INT_UB};
  node(b).mod = modification{9, 5, 1, 0, MOD_INT_UB};
  node_insert_parent(a, b, bnb_.get(), 1);
  EXPECT_EQ(node(b).mod.new_value, 3);
  EXPECT_EQ(node(a).mod.old_value, 3);
  EXPECT_EQ(node(a).mod.new_value, 3);
  EXPECT_EQ(node(root).child1, b);
  EXPECT_EQ(node(b).child1, a);
}

TEST_F(TreeFixing, ZeroOneColumnsAndWholeTreeChanges) {
  const int root = make_root();
  // Whole tree, 0/1 column: the tree-wide bound changes and no entry is kept.
  EXPECT_EQ(change_int_bounds(bnb_.get(), 2, 1, 1, nullptr, nullptr, -1, 0, -1), 1);
  EXPECT_EQ(lb_[2], 1.0);
  EXPECT_EQ(model_->lb[2], 1.0);
  EXPECT_EQ(bnb_->pool.bin_free_count, 1);
  // Whole tree, general column: the seed node is freed, the bound tightened.
  EXPECT_EQ(change_int_bounds(bnb_.get(), 0, 2, 9, nullptr, nullptr, -1, 0, -1), 1);
  EXPECT_EQ(lb_[0], 2.0);
  EXPECT_EQ(bnb_->pool.free_count, 1);
  EXPECT_EQ(change_int_bounds(bnb_.get(), 0, 2, 9, nullptr, nullptr, -1, 0, -1), 0);  // nothing new
  // At a node: the upper bound of column 1 goes into a side node above it.
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 5, 0.5, nullptr, nullptr), 0);
  const int up = node(root).child1;
  ASSERT_EQ(node_constructLP(root, up, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(change_int_bounds(bnb_.get(), 1, 0, 7, nullptr, nullptr, up, 0, -1), 1);
  const int side = node(up).parent;
  EXPECT_NE(side, root);
  EXPECT_EQ(node(side).parent, root);
  EXPECT_EQ(node(side).mod.kind, MOD_INT_UB);
  EXPECT_EQ(node(side).depth, node(up).depth);
  EXPECT_TRUE(node(side).flags & NODE_SIDE);
}

TEST_F(TreeFixing, TighteningRecordedAtANode) {
  const int root = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 5, 0.5, nullptr, nullptr), 0);
  const int up = node(root).child1;  // x0 >= 6
  ASSERT_EQ(node_constructLP(root, up, bnb_.get(), nullptr, 0), 0);
  const int n = bnb_->ip.nint;
  std::vector<int> rlo(bnb_->ip.ilb, bnb_->ip.ilb + n), rup(bnb_->ip.iub, bnb_->ip.iub + n);
  std::vector<int> flo = rlo, fup = rup;
  flo[bnb_->ip.intmap[0]] = 7;  // folds into the node's own lower bound change
  fup[bnb_->ip.intmap[1]] = 4;  // a side node above
  flo[bnb_->ip.intmap[2]] = 1;  // a bin-node entry
  EXPECT_EQ(do_tree_fixing(bnb_.get(), up, rlo.data(), rup.data(), flo.data(), fup.data()), 3);
  ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
  EXPECT_EQ(node(up).mod.new_value, 7);
  EXPECT_EQ(node(up).mod.old_value, 0);
  EXPECT_NE(node(up).binhead, -1);
  EXPECT_EQ(model_->lb[0], 7.0);
  EXPECT_EQ(model_->ub[1], 4.0);
  EXPECT_EQ(model_->lb[2], 1.0);
  // Moving away and back reproduces the same bounds.
  ASSERT_EQ(node_constructLP(up, root, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(model_->lb[0], 0.0);
  EXPECT_EQ(model_->ub[1], 9.0);
  EXPECT_EQ(model_->lb[2], 0.0);
  ASSERT_EQ(node_constructLP(root, up, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(model_->lb[0], 7.0);
  EXPECT_EQ(model_->ub[1], 4.0);
  EXPECT_EQ(model_->lb[2], 1.0);
}

}  // namespace
}  // namespace tarvo_test
