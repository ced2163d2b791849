// Tree-wide dual fixing from a cut-off node's duals: the bound of the duals
// is measured over the box the model had at load. Measured over the node's
// own box (where a branching fixed a costed column at 1) the gap looks
// smaller and columns the rest of the tree needs would be fixed.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/heap.h"

namespace tarvo_test {
namespace {

TEST_F(BnbTest, DualsOfANodeFixColumnsByTheLoadedBoxNotTheNodesBox) {
  // min 5 x0 + 3 x1 + 2 x2 + x3, x0 + x1 + x2 + x3 >= 1, binaries.
  std::vector<DenseRow> rows = {{{1, 1, 1, 1}, 'G', 1}};
  load(make_dense_mip(4, 0, 1, rows, {5, 3, 2, 1}));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  plain();
  bnbdata b{};
  char msg[1024];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg),
            0);
  bnb_solve(&b, 1);
  ASSERT_EQ(b.ip.nint, 4);
  // A tree in progress (the root settled this small model).
  heap_unload(&b.heap);
  node_destroy_NodePool(&b.pool);
  node_destroy_BasicPool(&b.bpool);
  ASSERT_EQ(bnb_init_loop(&b, 0), 0);
  ASSERT_GT(b.redcostfix_cutoff, 0);
  // An incumbent of value 4 and a node where x1 is fixed at 1.
  b.best_obj = 4, b.cutoff = 4, b.bnb_status = 3;
  const int k1 = b.ip.intmap[1];
  b.ip.ilb[k1] = 1, b.lb[1] = 1;
  for (int k = 0; k < 4; ++k) ASSERT_EQ(b.ip.iub[k], 1);
  // Duals: the reduced costs are the costs (the row's dual is 0).
  const double d[4] = {5, 3, 2, 1};
  const int fixed = bnb_try_fixe_on_tree_use_dual(&b, d, 0.0);
  // Over the loaded box the bound is 0: a gap of 4 fixes x0 (5) only. Over
  // the node's box (bound 3, gap 1) x2 (2) would go too.
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(b.ip.iub[b.ip.intmap[0]], 0);
  EXPECT_EQ(b.ip.iub[b.ip.intmap[2]], 1);
  EXPECT_EQ(b.ip.iub[b.ip.intmap[3]], 1);
  b.ip.ilb[k1] = 0, b.lb[1] = 0;
  b.bnb_status = 0;
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
