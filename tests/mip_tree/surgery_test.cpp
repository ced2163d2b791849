// Tree surgery: fathoming keeps the heap, the dive and backtrack lists, the
// open-node count and the free list consistent; dead branches are removed
// upward to an ancestor with another live child; large subtrees are removed
// without recursion; a node leaves a chain with its children handed to its
// parent; a bad child link is answered by 2015.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class Surgery : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1}));
  }
  // Splits `k` on column j at g (children to the heap without incumbent).
  std::pair<int, int> split(int k, int j = 0, int g = 4) {
    EXPECT_EQ(make_sons(bnb_.get(), k, 1, j, g, 0.5, nullptr, nullptr), 0);
    return {node(k).child1, node(k).child2};
  }
};

TEST_F(Surgery, FathomDeadClimbsToAnAncestorWithAnotherChild) {
  const int root = make_root();
  auto [a, b] = split(root);
  auto [c, d] = split(a, 1);
  const int free_before = bnb_->pool.free_count;
  // Remove d, then c: c's removal leaves a without live children, so a goes too.
  ASSERT_EQ(node_fathom_dead(d, bnb_.get()), 0);
  EXPECT_EQ(bnb_->pool.free_count, free_before + 1);
  ASSERT_EQ(node_fathom_dead(c, bnb_.get()), 0);
  EXPECT_EQ(bnb_->pool.free_count, free_before + 3);
  EXPECT_FALSE(node(root).flags & NODE_CHILD1);
  EXPECT_TRUE(node(root).flags & NODE_CHILD2);
  EXPECT_EQ(bnb_->open_nodes, 1);  // only b still waits
  EXPECT_EQ(bnb_->heap.count + bnb_->nlocal, 1);
  // The root itself is never removed this way.
  ASSERT_EQ(node_fathom_dead(b, bnb_.get()), 0);
  EXPECT_EQ(node(root).parent, -1);
  EXPECT_EQ(bnb_->open_nodes, 0);
}

TEST_F(Surgery, RemovingWaitingAndCurrentNodes) {
  const int root = make_root();
  auto [a, b] = split(root);
  bnb_->nlocal = 0;  // move both from the dive list into the backtrack list
  node(a).flags = static_cast<uint8_t>((node(a).flags & ~NODE_IN_HEAP) | NODE_IN_LIST);
  node(b).flags = static_cast<uint8_t>((node(b).flags & ~NODE_IN_HEAP) | NODE_IN_LIST);
  bnb_->backtrack[0] = a;
  bnb_->backtrack[1] = b;
  bnb_->nbacktrack = 2;
  ASSERT_EQ(node_removeChild(root, a, &bnb_->pool), 0);
  node_remove(a, bnb_.get());
  EXPECT_EQ(bnb_->nbacktrack, 1);
  EXPECT_EQ(bnb_->backtrack[0], b);
  EXPECT_EQ(bnb_->open_nodes, 1);
  // The current node: its change is undone and its parent becomes current.
  int inf;
  ASSERT_EQ(node_constructLP(root, b, bnb_.get(), &inf, 0), 0);
  EXPECT_EQ(model_->ub[0], 4.0);
  bnb_->cur_node = b;
  ASSERT_EQ(node_removeChild(root, b, &bnb_->pool), 0);
  node_remove(b, bnb_.get());
  ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
  EXPECT_EQ(model_->ub[0], 9.0);
  EXPECT_EQ(bnb_->cur_node, root);
  EXPECT_EQ(bnb_->start_state, 3u);
}

TEST_F(Surgery, LargeSubtreeIsRemovedChildrenFirst) {
  const int root = make_root();
  int k = root;
  for (int i = 0; i < 2500; ++i) k = split(k, i % 3, 0).first;  // a deep path of 5000 nodes
  bnb_->iwork_len = 0;
  const int used = bnb_->pool.used;
  ASSERT_EQ(node_fathom(node(root).child1, bnb_.get()), 0);
  ASSERT_EQ(node_fathom(node(root).child2, bnb_.get()), 0);
  EXPECT_EQ(bnb_->pool.free_count, used - 1);
  EXPECT_EQ(bnb_->open_nodes, 0);
  EXPECT_EQ(bnb_->heap.count, 0);
  EXPECT_GE(bnb_->iwork_len, 1000);
}

TEST_F(Surgery, DeleteFromTreeHandsChildrenToTheParent) {
  const int root = make_root();
  auto [a, b] = split(root);
  auto [c, d] = split(a, 1);
  // a with only a second child, a being root's first child: d goes to root's first link.
  node(a).flags &= static_cast<uint8_t>(~NODE_CHILD1);
  node(a).child1 = -1;
  EXPECT_EQ(node_delete_from_tree(a, bnb_.get()), 1);
  EXPECT_EQ(node(root).child1, d);
  EXPECT_EQ(node(d).parent, root);
  EXPECT_EQ(node(a).parent, -1);
  EXPECT_EQ(node_delete_from_tree(root, bnb_.get()), 0);  // a root is refused
  (void)b;
  (void)c;
}

TEST_F(Surgery, InconsistentChildLinkIsAnError) {
  const int root = make_root();
  auto [a, b] = split(root);
  ASSERT_EQ(node_removeChild(root, a, &bnb_->pool), 0);
  EXPECT_EQ(node_removeChild(root, a, &bnb_->pool), 2015);
  EXPECT_EQ(node_fathom(a, bnb_.get()), 2015);  // a's parent no longer lists it
  (void)b;
}

TEST_F(Surgery, BoundClimbReportsTheCutoffAncestor) {
  const int root = make_root(90);
  auto [a, b] = split(root);
  node(a).bound = 95;
  node(b).bound = 97;
  bnb_->best_obj = 100;  // incumbent 100, gap 0.01: bounds from 99 on reach the cutoff
  bnb_->relopttol = 0.01;
  bnb_->best_bound = 100;
  int top = -2;
  node(a).bound = 99.5;  // a solved: the sibling b at 97 holds the parent down
  EXPECT_EQ(bound_updateLocalBounds(bnb_.get(), a, &top, 99.5), 0);
  EXPECT_EQ(top, -1);
  EXPECT_EQ(node(root).bound, 97);
  node(b).bound = 99.2;
  EXPECT_EQ(bound_updateLocalBounds(bnb_.get(), b, &top, 99.2), 0);
  EXPECT_EQ(top, root);
  EXPECT_EQ(node(root).bound, 99.2);
  // A bound that does not raise the parent changes nothing.
  EXPECT_EQ(bound_updateLocalBounds(bnb_.get(), b, &top, 50), 0);
  EXPECT_EQ(top, -1);
  EXPECT_EQ(node(root).bound, 99.2);
  // Values beyond 1e30 are stored as 1e30.
  node(a).bound = node(b).bound = 1e40;
  bnb_->best_obj = 1e30;
  EXPECT_EQ(bound_updateLocalBounds(bnb_.get(), a, &top, 1e40), 1);  // the global bound rose
  EXPECT_EQ(node(root).bound, 1e30);
}

}  // namespace
}  // namespace tarvo_test
