// Moving the working model between nodes: on random trees (splits, side nodes
// inserted above nodes, chains of one depth) every move leaves the integer
// bounds, the model's bounds and the row activity sums equal to applying the
// target's path from the root; the small cases of a move; nodes of two
// different trees are refused before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class NodeMove : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // 6 integer columns in [0, 9], two rows with mixed signs.
    build(make_dense_mip(6, 0, 9,
                         {{{1, 2, -1, 0, 3, 1}, 'L', 20}, {{0, 1, 1, -2, 1, 1}, 'G', -5}},
                         {1, 1, 1, 1, 1, 1}));
  }

  // Expected integer bounds at node k: the root's, tightened by every change
  // on the path from the root down to k.
  void expected_bounds(int k, std::vector<int> &lo, std::vector<int> &up) {
    std::vector<int> path;
    for (int t = k; t >= 0; t = node(t).parent) path.push_back(t);
    const int n = bnb_->ip.nint;
    lo.assign(n, 0);
    up.assign(n, 9);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const Node &nd = node(*it);
      if (nd.parent < 0) continue;
      for (int e = nd.binhead; e >= 0; e = bnb_->pool.bin_nodes[e].next) ADD_FAILURE();
      const int kk = bnb_->ip.intmap[nd.mod.index];
      if (nd.mod.kind == MOD_INT_UB) up[kk] = std::min<int>(up[kk], mod_int(nd.mod.new_value));
      if (nd.mod.kind == MOD_INT_LB) lo[kk] = std::max<int>(lo[kk], mod_int(nd.mod.new_value));
    }
  }

  void expect_state_of(int k) {
    std::vector<int> lo, up;
    expected_bounds(k, lo, up);
    for (int p = 0; p < bnb_->ip.nint; ++p) {
      const int j = bnb_->ip.intlist[p];
      ASSERT_EQ(bnb_->ip.ilb[p], lo[p]) << "node " << k << " col " << j;
      ASSERT_EQ(bnb_->ip.iub[p], up[p]) << "node " << k << " col " << j;
      ASSERT_EQ(model_->lb[j], lo[p]);
      ASSERT_EQ(model_->ub[j], up[p]);
    }
    // Activity sums kept incrementally equal a set-up from scratch.
    lpdata fresh{};
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &fresh, 0, 0, 1e-9, 0, 0, 1), 0);
    ASSERT_EQ(lpdata_setup_rowbounds(&fresh, model_, work_.data(), 0, bnb_->ip.intmap,
                                     bnb_->ip.ilb, bnb_->ip.iub), 1);
    for (int i = 0; i < fresh.m; ++i) {
      EXPECT_EQ(bnb_->lp.row_nmin[i], fresh.row_nmin[i]);
      EXPECT_EQ(bnb_->lp.row_nmax[i], fresh.row_nmax[i]);
      EXPECT_NEAR(bnb_->lp.row_minres[i], fresh.row_minres[i], 1e-9);
      EXPECT_NEAR(bnb_->lp.row_maxres[i], fresh.row_maxres[i], 1e-9);
    }
    lpdata_delete(&fresh);
  }

  int at_ = -1;
  void move_to(int k) {
    int inf = -2;
    ASSERT_EQ(node_constructLP(at_, k, bnb_.get(), &inf, 0), 0);
    at_ = k;
  }
};

TEST_F(NodeMove, RandomTreesMatchThePathFromTheRoot) {
  std::mt19937 rng(5);
  const int root = make_root();
  at_ = root;
  std::vector<int> nodes{root}, leaves{root};
  for (int step = 0; step < 400; ++step) {
    const int r = static_cast<int>(rng() % 10);
    if (r < 4 && !leaves.empty()) {
      // Split a random leaf on a random unfixed column.
      const size_t li = rng() % leaves.size();
      const int leaf = leaves[li];
      move_to(leaf);
      std::vector<int> open;
      for (int p = 0; p < bnb_->ip.nint; ++p)
        if (bnb_->ip.ilb[p] < bnb_->ip.iub[p]) open.push_back(p);
      if (open.empty()) continue;
      const int p = open[rng() % open.size()];
      const int l = bnb_->ip.ilb[p], u = bnb_->ip.iub[p];
      const int g = l + static_cast<int>(rng() % (u - l));
      bnb_->nlocal = 0;
      ASSERT_EQ(make_sons(bnb_.get(), leaf, 3, bnb_->ip.intlist[p], g, 0.5, nullptr, nullptr), 0);
      leaves.erase(leaves.begin() + static_cast<long>(li));
      for (int c : {node(leaf).child1, node(leaf).child2}) {
        nodes.push_back(c);
        leaves.push_back(c);
      }
    } else if (r < 6 && nodes.size() > 1) {
      // Record a tighter bound above a random node (a chain of one depth).
      const int x = nodes[1 + rng() % (nodes.size() - 1)];
      move_to(x);
      const int p = static_cast<int>(rng() % bnb_->ip.nint);
      const int l = bnb_->ip.ilb[p], u = bnb_->ip.iub[p];
      if (l >= u) continue;
      const int upper = static_cast<int>(rng() % 2);
      const int before = bnb_->pool.used;
      int out = -1;
      ASSERT_EQ(make_node_mod_bound(x, upper, bnb_->ip.intlist[p], upper ? u - 1 : l + 1,
                                    bnb_.get(), &out, 0, 1, 0, 1, 1), 0);
      ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
      if (bnb_->pool.used > before) nodes.push_back(node(x).parent);
      expect_state_of(x);
    } else {
      move_to(nodes[rng() % nodes.size()]);
      expect_state_of(at_);
    }
  }
}

TEST_F(NodeMove, SmallMovesTouchOnlyThePathBetweenTheNodes) {
  const int root = make_root();
  at_ = root;
  ASSERT_EQ(make_sons(bnb_.get(), root, 2, 0, 4, 0.5, nullptr, nullptr), 0);
  const int up = node(root).child1, down = node(root).child2;
  move_to(up);
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 5);
  move_to(down);  // siblings: one undone, the other applied
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 4);
  move_to(root);  // child to parent: undo only
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 9);
  // The same node twice, or -1: only the queue is pushed.
  int inf = 7;
  EXPECT_EQ(node_constructLP(root, root, bnb_.get(), &inf, 0), 0);
  EXPECT_EQ(inf, -1);
  EXPECT_EQ(node_constructLP(-1, up, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 9);
}

TEST_F(NodeMove, InfeasibleNodeOnTheWayDownIsReported) {
  const int root = make_root();
  at_ = root;
  ASSERT_EQ(make_sons(bnb_.get(), root, 2, 1, 4, 0.5, nullptr, nullptr), 0);
  const int up = node(root).child1;  // x1 >= 5
  ASSERT_EQ(make_sons(bnb_.get(), up, 2, 2, 2, 0.5, nullptr, nullptr), 0);
  const int leaf = node(up).child2;  // x2 <= 2
  node(leaf).mod.index = 1;          // turn it into x1 <= 2: crosses x1 >= 5
  int inf = -2;
  ASSERT_EQ(node_constructLP(root, leaf, bnb_.get(), &inf, 0), 0);
  EXPECT_EQ(inf, leaf);
}

TEST_F(NodeMove, NodesOfDifferentTreesAreRefusedUnchanged) {
  const int a = make_root();
  at_ = a;
  ASSERT_EQ(make_sons(bnb_.get(), a, 2, 0, 4, 0.5, nullptr, nullptr), 0);
  move_to(node(a).child1);
  const int b = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), b, 2, 3, 1, 0.5, nullptr, nullptr), 0);
  const std::vector<int> lo(bnb_->ip.ilb, bnb_->ip.ilb + 6), up(bnb_->ip.iub, bnb_->ip.iub + 6);
  EXPECT_EQ(node_constructLP(at_, node(b).child2, bnb_.get(), nullptr, 0), 2015);
  EXPECT_EQ(std::vector<int>(bnb_->ip.ilb, bnb_->ip.ilb + 6), lo);
  EXPECT_EQ(std::vector<int>(bnb_->ip.iub, bnb_->ip.iub + 6), up);
  EXPECT_EQ(node_constructLP(a, b, bnb_.get(), nullptr, 0), 2015);
}

}  // namespace
}  // namespace tarvo_test
