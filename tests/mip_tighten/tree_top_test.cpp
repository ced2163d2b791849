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
