// The compression of the tree top: every change a single recorded-change
// child of the root carries (its own change of any kind and its bin-node
// list) is made for good, the child leaves the tree, and the change stays
// when the working model climbs back to the root.
#include <gtest/gtest.h>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class TreeTop : public TightTest {
 protected:
  // root -> carrier (a recorded change, flag 0x20) -> leaf, the working model
  // at the leaf with the carrier's changes applied.
  void chain(const modification &m, const std::vector<int> &codes) {
    root_ = make_root();
    carrier_ = make_child(root_);
    node(carrier_).flags |= NODE_SIDE;
    node(carrier_).mod = m;
    for (int code : codes) {
      int e = -1;
      ASSERT_EQ(node_get_freebinNode(&bnb_->pool, &e), 0);
      bnb_->pool.bin_nodes[e].code = code;
      bnb_->pool.bin_nodes[e].next = node(carrier_).binhead;
      node(carrier_).binhead = e;
    }
    apply_modification(carrier_, bnb_.get(), 0, 0, 1);
    leaf_ = make_child(carrier_);
  }
  // A bin-node code: row 0 made an equality.
  int n_code() const { return d_.n; }
  int root_ = -1, carrier_ = -1, leaf_ = -1;
};

TEST_F(TreeTop, EveryKindOfARootChildIsMadePermanent) {
  // rows: x0 + x1 + x2 <= 2, x0 - x1 >= -1
  struct Case {
    const char *name;
    int8_t kind;
    int index;
    int new_value;
    std::vector<int> codes;  // bin-node list of the child
    double rhs0;             // right-hand side of row 0 afterwards
    char type0, type1;       // row types afterwards
    double ub2;              // upper bound of x2 afterwards
  };
  const int n = 3;
  const Case cases[] = {
      {"right-hand side", MOD_RHS, 0, 1, {}, 1.0, 'L', 'G', 1.0},
      {"row type", MOD_ROWTYPE, 1, 0, {}, 2.0, 'L', 'E', 1.0},
      {"row entry", MOD_NONE, 0, 0, {n + 1}, 2.0, 'L', 'E', 1.0},
      {"row entry and fixing", MOD_RHS, 0, 1, {~2, n + 0}, 1.0, 'E', 'G', 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}, {{1, -1, 0}, 'G', -1}}));
    bnbdata &b = *bnb_;
    modification m{};
    m.kind = c.kind, m.index = c.index;
    m.old_value = static_cast<int64_t>(b.rhs[c.index]), m.new_value = c.new_value;
    chain(m, c.codes);
    const int fixed_top = b.nfixed_top;
    bnb_compress_tree_top(&b);
    EXPECT_EQ(node(leaf_).parent, root_);
    EXPECT_EQ(node(root_).child1, leaf_);
    EXPECT_EQ(b.nfixed_top - fixed_top, c.ub2 == 0.0 ? 1 : 0);
    // nothing of it is undone on the way back to the root
    int inf = -1;
    ASSERT_EQ(node_constructLP(leaf_, root_, &b, &inf, 0), 0);
    EXPECT_EQ(model_->rhs[0], c.rhs0);
    EXPECT_EQ(b.rhs[0], c.rhs0);
    EXPECT_EQ(model_->contype[0], c.type0);
    EXPECT_EQ(model_->contype[1], c.type1);
    EXPECT_EQ(b.ub[2], c.ub2);
    EXPECT_EQ(model_->ub[2], c.ub2);
    EXPECT_EQ(iub(2), static_cast<int>(c.ub2));
    if (c.rhs0 != 2.0) EXPECT_NE(b.lp.rowflags[0] & ROWF_UNSAFE, 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The path tidying above a node: a branching node without a change of its
// own under a parent with no other child is folded into that parent, which
// takes its two children and its bin-node list; the walk goes on above it.
TEST_F(TreeTop, AVoidBranchingUnderASingleChildParentIsFoldedIntoIt) {
  struct Case {
    const char *name;
    int8_t kind;  // the branching node's own change
    int old_value, new_value;
    bool folded;
  };
  const Case cases[] = {
      {"no change", MOD_NONE, 0, 0, true},
      {"void bound change", MOD_INT_UB, 5, 5, true},
      {"bound change", MOD_INT_UB, 5, 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}));
    bnbdata &b = *bnb_;
    // root -> up (x1 <= 7) -> g (branching) -> {leaf (x0 <= 3), other (x0 >= 4)}
    const int root = make_root(), up = make_child(root), g = make_child(up);
    node(up).flags |= NODE_SIDE;
    node(up).mod.kind = MOD_INT_UB, node(up).mod.index = 1;
    node(up).mod.old_value = 9, node(up).mod.new_value = 7;
    node(g).mod.kind = c.kind, node(g).mod.index = 2;
    node(g).mod.old_value = c.old_value, node(g).mod.new_value = c.new_value;
    int e = -1;
    ASSERT_EQ(node_get_freebinNode(&b.pool, &e), 0);
    b.pool.bin_nodes[e] = binNode{n_code(), -1};
    node(g).binhead = e;
    const int leaf = make_child(g);
    int other = -1;
    ASSERT_EQ(node_get_freeNode(&b.pool, &other), 0);
    node_initialize(&b.pool, other, g, node(g).depth + 1);
    node(other).mod = modification{};
    node(g).flags |= NODE_CHILD2, node(g).child2 = other;
    node(leaf).mod.kind = MOD_INT_UB, node(leaf).mod.index = 0;
    node(leaf).mod.old_value = 9, node(leaf).mod.new_value = 3;
    std::vector<int> lo(3), hi(3);
    ASSERT_EQ(bnb_setup_node_markers(&b, leaf, lo.data(), hi.data(), nullptr, 0, 1, 0), 0);
    const int top = c.folded ? up : g;
    EXPECT_EQ(node(leaf).parent, top);
    EXPECT_EQ(node(other).parent, top);
    EXPECT_EQ(node(top).child1, leaf);
    EXPECT_EQ(node(top).child2, other);
    ASSERT_GE(node(top).binhead, 0);
    EXPECT_EQ(b.pool.bin_nodes[node(top).binhead].code, n_code());
    EXPECT_EQ(node(up).parent, root);
    EXPECT_EQ(node(up).mod.new_value, 7);
    EXPECT_EQ(node(leaf).depth, node(top).depth + 1);
    EXPECT_EQ(hi[b.ip.intmap[0]], leaf + 1);
    EXPECT_EQ(hi[b.ip.intmap[1]], 0);  // the walk stops at the branching
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A change recorded above the root of a tree (as above the root of one
// block's tree) leaves the root the root: the tidying never folds it away.
TEST_F(TreeTop, TheRootOfATreeStaysWithAChangeAboveIt) {
  build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}));
  bnbdata &b = *bnb_;
  const int above = make_root(), root = make_child(above);
  node(above).flags |= NODE_SIDE;
  node(above).mod.kind = MOD_INT_UB, node(above).mod.index = 1;
  node(above).mod.old_value = 9, node(above).mod.new_value = 7;
  const int leaf = make_child(root);
  int other = -1;
  ASSERT_EQ(node_get_freeNode(&b.pool, &other), 0);
  node_initialize(&b.pool, other, root, node(root).depth + 1);
  node(other).mod = modification{};
  node(root).flags |= NODE_CHILD2, node(root).child2 = other;
  b.root_node = root;
  std::vector<int> lo(3), hi(3);
  ASSERT_EQ(bnb_setup_node_markers(&b, leaf, lo.data(), hi.data(), nullptr, 0, 1, 0), 0);
  EXPECT_EQ(node(leaf).parent, root);
  EXPECT_EQ(node(other).parent, root);
  EXPECT_EQ(node(root).parent, above);
  EXPECT_EQ(node(above).child1, root);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Below a root with two subtrees, what the first path of each subtree both
// do holds for good: a fixing of one side that the other makes by its own
// bound change, or two bound changes of one integer (the weaker holds).
TEST_F(TreeTop, ChangesMadeInBothSubtreesOfTheRootHoldForGood) {
  struct Case {
    const char *name;
    modification left;           // own change of the left node (above the left leaf), or of the
                                 // left leaf itself when the right node fixes x0 in its list
    modification right;          // own change of the right node (above the right leaf)
    int right_code;              // bin-node entry of the right node, or 0 for none
    int lb0, ub1;                // working bounds afterwards
    bool left_kept, right_kept;  // the nodes still in the tree
  };
  auto mod = [](int8_t kind, int j, int o, int n) {
    modification m{};
    m.kind = kind, m.index = j, m.old_value = o, m.new_value = n;
    return m;
  };
  const Case cases[] = {
      {"fixing against a bound change", mod(MOD_INT_LB, 0, 0, 1), mod(MOD_NONE, 0, 0, 0), 0, 1, 9,
       false, true},
      {"two upper bounds", mod(MOD_INT_UB, 1, 9, 5), mod(MOD_INT_UB, 1, 9, 7), 0, 0, 7, true,
       false},
      {"bounds of two columns", mod(MOD_INT_UB, 1, 9, 5), mod(MOD_INT_UB, 2, 9, 7), 0, 0, 9, true,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}});
    d.ub[0] = 1;
    build(d);
    bnbdata &b = *bnb_;
    const int root = make_root(), left = make_child(root), leaf_l = make_child(left);
    const int right = make_second_child(root);
    int leaf_r = -1;
    ASSERT_EQ(node_get_freeNode(&b.pool, &leaf_r), 0);
    node_initialize(&b.pool, leaf_r, right, 2);
    node(right).flags |= NODE_CHILD1, node(right).child1 = leaf_r;
    node(leaf_r).mod = modification{};
    node(c.left.kind == MOD_INT_LB ? leaf_l : left).mod = c.left;
    node(right).mod = c.right;
    if (c.left.kind == MOD_INT_LB) {  // the other side fixes x0 to 1 in its list
      int e = -1;
      ASSERT_EQ(node_get_freebinNode(&b.pool, &e), 0);
      b.pool.bin_nodes[e] = binNode{0, -1};
      node(right).binhead = e;
    }
    b.cur_node = b.at_node = root;
    bnb_compress_tree_top(&b);
    EXPECT_EQ(b.lb[0], double(c.lb0));
    EXPECT_EQ(ilb(0), c.lb0);
    EXPECT_EQ(model_->lb[0], double(c.lb0));
    EXPECT_EQ(b.ub[1], double(c.ub1));
    EXPECT_EQ(iub(1), c.ub1);
    EXPECT_EQ(model_->ub[1], double(c.ub1));
    EXPECT_EQ(node(leaf_l).parent, c.left_kept ? left : root);
    EXPECT_EQ(node(leaf_r).parent, c.right_kept ? right : root);
    if (c.right_kept) EXPECT_EQ(node(right).binhead, -1);
    if (c.left.kind == MOD_INT_LB) EXPECT_EQ(node(leaf_l).mod.kind, MOD_NONE);
    if (c.left_kept) {
      // what is left of the change below the new bound
      EXPECT_EQ(node(left).mod.old_value, c.ub1);
      EXPECT_EQ(node(left).mod.new_value, 5);
    }
    // the subtrees still reach their leaves with the changes they keep
    int inf = -1;
    ASSERT_EQ(node_constructLP(root, leaf_l, &b, &inf, 0), 0);
    EXPECT_EQ(iub(1), c.left.kind == MOD_INT_UB ? 5 : c.ub1);
    ASSERT_EQ(node_constructLP(leaf_l, leaf_r, &b, &inf, 0), 0);
    EXPECT_EQ(iub(1), c.ub1);
    EXPECT_EQ(iub(2), c.right.index == 2 ? 7 : 9);
    EXPECT_EQ(ilb(0), c.lb0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// In the tree, one bound change made alike on the path of a node and at the
// head of the other subtree of its branching ancestor b moves above b; made
// differently, both stay where they are.
TEST_F(TreeTop, AChangeMadeAlikeInBothSubtreesMovesAboveTheirBranching) {
  for (const int right_new : {5, 6}) {
    SCOPED_TRACE(right_new);
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}));
    bnbdata &b = *bnb_;
    // root -> top (x2 >= 3) -> br (x0 <= 4) -> {m (x1 <= 5) -> s, v (x1 <= right_new) -> w}
    const int root = make_root(), top = make_child(root), br = make_child(top);
    node(top).mod.kind = MOD_INT_LB, node(top).mod.index = 2;
    node(top).mod.old_value = 0, node(top).mod.new_value = 3;
    node(br).mod.kind = MOD_INT_UB, node(br).mod.index = 0;
    node(br).mod.old_value = 9, node(br).mod.new_value = 4;
    const int m = make_child(br);
    int v = -1, w = -1;
    ASSERT_EQ(node_get_freeNode(&b.pool, &v), 0);
    node_initialize(&b.pool, v, br, node(br).depth + 1);
    node(br).flags |= NODE_CHILD2, node(br).child2 = v;
    ASSERT_EQ(node_get_freeNode(&b.pool, &w), 0);
    node_initialize(&b.pool, w, v, node(v).depth + 1);
    node(w).mod = modification{};
    node(v).flags |= NODE_CHILD1, node(v).child1 = w;
    for (const int k : {m, v}) {
      node(k).mod.kind = MOD_INT_UB, node(k).mod.index = 1;
      node(k).mod.old_value = 9, node(k).mod.new_value = k == m ? 5 : right_new;
    }
    const int s = make_child(m);
    int inf = -1;
    b.at_node = root;
    ASSERT_EQ(node_constructLP(root, s, &b, &inf, 0), 0);
    b.cur_node = b.at_node = s;
    std::vector<int> lo(3), hi(3);
    ASSERT_EQ(bnb_setup_node_markers(&b, s, lo.data(), hi.data(), nullptr, 0, 0, 0), 0);
    if (right_new == 5) {
      const int N = node(br).parent;
      ASSERT_NE(N, top);
      EXPECT_EQ(node(N).parent, top);
      EXPECT_EQ(node(N).mod.kind, MOD_INT_UB);
      EXPECT_EQ(node(N).mod.index, 1);
      EXPECT_EQ(node(N).mod.old_value, 9);
      EXPECT_EQ(node(N).mod.new_value, 5);
      EXPECT_EQ(node(s).parent, br);
      EXPECT_EQ(node(w).parent, br);
      EXPECT_EQ(hi[b.ip.intmap[1]], 0);
    } else {
      EXPECT_EQ(node(br).parent, top);
      EXPECT_EQ(node(s).parent, m);
      EXPECT_EQ(node(w).parent, v);
      EXPECT_EQ(node(v).mod.new_value, 6);
      EXPECT_EQ(hi[b.ip.intmap[1]], m + 1);
    }
    // the leaves see the same bounds as before
    EXPECT_EQ(iub(1), 5);
    ASSERT_EQ(node_constructLP(s, w, &b, &inf, 0), 0);
    EXPECT_EQ(iub(1), right_new);
    EXPECT_EQ(ilb(2), 3);
    ASSERT_EQ(node_constructLP(w, s, &b, &inf, 0), 0);
    EXPECT_EQ(iub(1), 5);
    ASSERT_EQ(node_constructLP(s, root, &b, &inf, 0), 0);
    EXPECT_EQ(iub(1), 9);
    EXPECT_EQ(ilb(2), 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A compression while the current node is already branched leaves the
// working model at the root, the current node being the root.
TEST_F(TreeTop, ABranchedCurrentNodeLeavesTheModelAtTheRoot) {
  for (const bool branched : {true, false}) {
    SCOPED_TRACE(branched);
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}));
    bnbdata &b = *bnb_;
    const int root = make_root(), left = make_child(root), right = make_second_child(root);
    node(left).mod.kind = MOD_INT_UB, node(left).mod.index = 1;
    node(left).mod.old_value = 9, node(left).mod.new_value = 5;
    apply_modification(left, &b, 0, 0, 1);
    if (branched) make_child(left);
    b.cur_node = b.at_node = left;
    bnb_compress_tree_top(&b);
    EXPECT_EQ(b.cur_node, branched ? root : left);
    EXPECT_EQ(b.at_node, branched ? root : left);
    EXPECT_EQ(iub(1), branched ? 9 : 5);
    EXPECT_EQ(model_->ub[1], branched ? 9.0 : 5.0);
    EXPECT_EQ(b.ub[1], 9.0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
