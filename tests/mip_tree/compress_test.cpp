// Tree compression below the current node: a one-child chain is merged only
// while the child's change is already carried by the working model; a plain
// child takes the current node's place (its parent link, change and bin
// list), a side child hands its own children up and leaves the pool; the
// tree root, other nodes and children that still fix a free binary are left
// alone.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class Compress : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {1, 1, 1}));
    root_ = make_root();
    cur_ = add_child(root_, MOD_INT_UB, 0, 0);  // x0 <= 0
    bnb_->cur_node = bnb_->at_node = cur_;
  }
  // A closed child of p with the given change.
  int add_child(int p, int kind, int col, int value, bool second = false) {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, p, node(p).depth + 1);
    Node &n = node(k);
    n.mod = modification{};
    n.mod.kind = static_cast<int8_t>(kind);
    n.mod.index = col;
    n.mod.old_value = 1;
    n.mod.new_value = value;
    n.flags = NODE_SIDE;
    if (second) {
      node(p).child2 = k;
      node(p).flags |= NODE_CHILD2;
    } else {
      node(p).child1 = k;
      node(p).flags |= NODE_CHILD1;
    }
    return k;
  }
  int root_ = -1, cur_ = -1;
};

TEST_F(Compress, PlainChildWithoutChangeTakesTheCurrentNodesPlace) {
  const int e = add_child(cur_, MOD_NONE, -1, 0);
  node(e).flags = NODE_IN_LIST;  // waits in the dive list
  node(e).bound = 7.5;
  const int free_before = bnb_->pool.free_count;
  bnb_compress_tree(bnb_.get(), cur_);
  EXPECT_EQ(bnb_->cur_node, e);
  EXPECT_EQ(bnb_->at_node, e);
  EXPECT_EQ(node(e).parent, root_);
  EXPECT_EQ(node(root_).child1, e);
  EXPECT_EQ(node(e).mod.kind, MOD_INT_UB);  // the change of the node it replaced
  EXPECT_EQ(node(e).mod.index, 0);
  EXPECT_EQ(node(e).flags, NODE_IN_LIST);  // its own state stays
  EXPECT_EQ(node(e).bound, 7.5);
  EXPECT_EQ(node(e).depth, 1);
  EXPECT_EQ(bnb_->pool.free_count, free_before + 1);
}

TEST_F(Compress, SideChildHandsItsChildrenUp) {
  const int side = add_child(cur_, MOD_SET, -1, 0);
  const int a = add_child(side, MOD_NONE, -1, 0), b = add_child(side, MOD_NONE, -1, 0, true);
  bnb_compress_tree(bnb_.get(), cur_);
  EXPECT_EQ(bnb_->cur_node, cur_);
  EXPECT_EQ(node(cur_).child1, a);
  EXPECT_EQ(node(cur_).child2, b);
  EXPECT_EQ(node(a).parent, cur_);
  EXPECT_EQ(node(b).parent, cur_);
  EXPECT_EQ(node(cur_).flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
}

TEST_F(Compress, NothingMergesWhereTheChangeIsNotCarriedOrTheNodeIsNotCurrent) {
  // x1 <= 0 still has to fix a free binary.
  const int e = add_child(cur_, MOD_INT_UB, 1, 0);
  bnb_compress_tree(bnb_.get(), cur_);
  EXPECT_EQ(bnb_->cur_node, cur_);
  EXPECT_EQ(node(cur_).child1, e);
  // A child without change below the tree root, or below a node that is not
  // current, stays too.
  const int f = add_child(root_, MOD_NONE, -1, 0, true);
  node(root_).flags &= static_cast<uint8_t>(~NODE_CHILD1);
  bnb_->cur_node = bnb_->at_node = root_;
  bnb_compress_tree(bnb_.get(), root_);
  EXPECT_EQ(node(root_).child2, f);
  bnb_->cur_node = cur_;
  bnb_compress_tree(bnb_.get(), f);
  EXPECT_EQ(node(f).parent, root_);
}

}  // namespace
}  // namespace tarvo_test
