// The node loop's finish after the gap closed prunes the tree: nodes whose
// bound reaches the cutoff leave it, and the global bound rises to the least
// bound that stays.
#include <gtest/gtest.h>

#include "mip_para/para_record_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

// The search record with its tree opened, as the parallel search tests load it.
class LoopFinish : public ParaRecord {};

// min -x0 - 2 x1 - 3 x2, 2 x0 + 3 x1 + 4 x2 <= 5 over binaries: the tree
// holds its root. An incumbent whose value the global bound already reaches
// closes the gap; the root's bound reaches the cutoff.
TEST_F(LoopFinish, ClosedGapPrunesTheTreeBeforeTheLoopEnds) {
  open(make_dense_mip(3, 0, 1, {{{2, 3, 4}, 'L', 5}}, {-1, -2, -3}));
  ASSERT_EQ(b_.open_nodes, 1);
  ASSERT_FALSE(bnb_tree_empty(&b_));
  const int root = b_.root_node;
  b_.bnb_status = BNB_INCUMBENT;
  b_.best_obj = -4;
  b_.cutoff = -4;
  b_.best_bound = -4;
  b_.pool.nodes[root].bound = -4;
  bnb_step_state *st = bnb_step_begin(&b_, -1);
  ASSERT_NE(st, nullptr);
  int done = 0;
  EXPECT_EQ(bnb_node_step(&b_, st, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(bnb_tree_empty(&b_));  // the root left the tree
  EXPECT_EQ(b_.branches, 0);         // and was never solved
  EXPECT_EQ(bnb_step_end(&b_, st, 0), 0);
  bnb_step_free(st);
}

}  // namespace
}  // namespace tarvo_test
