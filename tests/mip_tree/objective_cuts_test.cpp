// Objective cuts from the root's strong-branching log: the two-term cut over
// the one objective column and a binary, the global bound raised by the
// branching column's smaller child (strictly more than 1% of |z| + 1 above
// the node), nothing below the root or without known objective steps; and
// the recording of a list of integer bound changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ObjectiveCuts : public TreeTest {
 protected:
  sb_log log_of(int column, double down, double up) {
    sb_log log;
    sb_log_add(&log, column, 0, 0.5f, down, up);
    return log;
  }
};

TEST_F(ObjectiveCuts, SmallerChildRaisesTheGlobalBoundOnlyAtTheRootAndClearlyAbove) {
  // min x0 + 2 x1 + 3 x2 over integers in [0, 5]: three objective terms of
  // more than one magnitude.
  struct Case {
    int depth;
    double down;  // the branching column's down child (model sense)
    double step;  // obj_step_cut
    bool raised;
  };
  const double z = 10, exact = (std::fabs(z) + 1) * 0.01 + z;  // exactly 1% above: not used
  const Case cases[] = {{0, 10.5, 1, true}, {0, exact, 1, false}, {1, 10.5, 1, false},
                        {0, 10.5, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << " " << c.down << " " << c.step);
    TearDown();
    SetUp();
    build(make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 12}}, {1, 2, 3}));
    make_root();
    bnb_->best_bound = z;
    bnb_->obj_step_cut = c.step;
    const sb_log log = log_of(0, c.down, 12);
    EXPECT_EQ(add_obj_cut(bnb_.get(), bnb_->root_node, &log, 0, c.depth, z), 0);
    EXPECT_EQ(bnb_->best_bound, c.raised ? c.down : z);
  }
}

TEST_F(ObjectiveCuts, OneObjectiveColumnAndABinaryGiveTheTwoTermCut) {
  // min z, z - 3k >= 0 with k binary: k's children bound z at 2 (k = 0)
  // and 5 (k = 1), so z - 3k >= 2 holds for the whole search.
  for (int depth : {0, 1}) {
    SCOPED_TRACE(depth);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(2, 0, 1, {{{1, -3}, 'G', 0}}, {1, 0});
    d.ub[0] = 100;
    build(d, true, {0});
    make_root();
    bnb_->obj_step_cut = 1;
    bnb_->zero_tol = 1e-10;
    const sb_log log = log_of(1, 2, 5);
    const int before = cp_num_cuts(model_);
    EXPECT_EQ(add_obj_cut(bnb_.get(), bnb_->root_node, &log, 1, depth, 1.0), depth == 0 ? 1 : 0);
    ASSERT_EQ(cp_num_cuts(model_), before + (depth == 0 ? 1 : 0));
    if (depth != 0) continue;
    char st, sense, cls;
    int nnz = 0, *cols = nullptr;
    double *vals = nullptr, rhs = 0;
    ZQgetCutPrt(model_, before, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
    ASSERT_EQ(nnz, 2);
    EXPECT_EQ(sense, 'G');
    EXPECT_DOUBLE_EQ(rhs, 2);
    EXPECT_EQ(cols[0], 0);
    EXPECT_DOUBLE_EQ(vals[0], 1);
    EXPECT_EQ(cols[1], 1);
    EXPECT_DOUBLE_EQ(vals[1], -3);
  }
}

TEST_F(ObjectiveCuts, BoundListRecordsEachMovedSideAtTheNodeOrForTheWholeSearch) {
  for (bool global : {false, true}) {
    SCOPED_TRACE(global);
    TearDown();
    SetUp();
    build(make_dense_mip(2, 0, 9, {{{1, 1}, 'L', 12}}, {1, 1}));
    const int root = make_root();
    ASSERT_EQ(make_sons(bnb_.get(), root, 1, 1, 4, 0.5, nullptr, nullptr), 0);
    const int node = global ? -1 : this->node(root).child1;
    const int k0 = bnb_->ip.intmap[0], k1 = bnb_->ip.intmap[1];
    const int lo1 = bnb_->ip.ilb[k1], up1 = bnb_->ip.iub[k1];
    // Column 0: [0, 9] -> [2, 7]; column 1: its own bounds again.
    const int ints[2] = {k0, k1};
    const int pairs[4] = {2, 7, lo1, up1};
    int err = 0;
    EXPECT_EQ(change_bounds_list(bnb_.get(), 2, ints, pairs, node, nullptr, 0, &err), 2);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bnb_->ip.ilb[k0], 2);
    EXPECT_EQ(bnb_->ip.iub[k0], 7);
    EXPECT_EQ(bnb_->ip.ilb[k1], lo1);
    EXPECT_EQ(bnb_->ip.iub[k1], up1);
    EXPECT_EQ(lb_[0], global ? 2.0 : 0.0);  // tree-wide bounds move only for the whole search
    EXPECT_EQ(ub_[0], global ? 7.0 : 9.0);
  }
}

}  // namespace
}  // namespace tarvo_test
