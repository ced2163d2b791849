// The path tidying above a node in a tree that a parallel slave shares with
// other slaves: a branching child whose sibling went to another slave has a
// single live child in this copy, yet its branching must stay a node of the
// path (orbital fixing reads the path's branchings up to the root); in a
// tree of its own the same node becomes a bin-node entry of the node below.
#include <gtest/gtest.h>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class CopiedTreeMarkers : public TightTest {};

TEST_F(CopiedTreeMarkers, ABranchingOfACopiedTreeStaysOnThePath) {
  struct Case {
    bool copied;
    bool kept;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.copied);
    build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}));
    const int root = make_root(), up = make_child(root), leaf = make_child(up);
    // x0 branched to 1 below the root; its sibling x0 = 0 lives elsewhere.
    node(up).mod.kind = MOD_INT_LB, node(up).mod.index = 0;
    node(up).mod.old_value = 0, node(up).mod.new_value = 1;
    node(up).flags2 |= NODE2_SPLIT;
    if (c.copied) node(root).flags2 |= NODE2_COPIED, node(up).flags2 |= NODE2_COPIED;
    std::vector<int> lo(3), hi(3);
    ASSERT_EQ(bnb_setup_node_markers(bnb_.get(), leaf, lo.data(), hi.data(), nullptr, 0, 0, 0), 0);
    if (c.kept) {
      EXPECT_EQ(node(leaf).parent, up);
      EXPECT_EQ(node(up).mod.kind, MOD_INT_LB);
      EXPECT_EQ(node(up).mod.index, 0);
      EXPECT_NE(node(up).flags2 & NODE2_SPLIT, 0);
      EXPECT_LT(node(leaf).binhead, 0);
    } else {
      EXPECT_EQ(node(leaf).parent, root);  // the fixing travels with the leaf
      EXPECT_GE(node(leaf).binhead, 0);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
