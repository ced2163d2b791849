// Early tightening of a fresh child: reduced-cost fixing at the child is
// recorded there (a bin-node entry for a 0/1 column) and the working model
// comes back to the node it reflected; a child whose own change is
// infeasible records nothing.
//
// Fixture: min 5 x0 + x1 + x2 + x3, x0 + x1 >= 1, x2 + x3 >= 1, binaries,
// and x4 free of rows and cost; the children split x4. The relaxation
// x1 = x2 = 1 has row duals 1, 1 and reduced costs (4, 0, 0, 0, 0); with the
// incumbent 5.5 the reduced cost of x0 proves x0 = 0 wherever that dual bound
// holds, while the objective row alone does not.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ChildTightening : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(5, 0, 1, {{{1, 1, 0, 0, 0}, 'G', 1}, {{0, 0, 1, 1, 0}, 'G', 1}}, {5, 1, 1, 1, 0}));
    R = make_root();
    ASSERT_EQ(make_sons(bnb_.get(), R, 1, 4, 0, 0.5, nullptr, nullptr), 0);
    up = node(R).child1;    // x4 >= 1
    down = node(R).child2;  // x4 <= 0
    bnb_->cur_node = bnb_->at_node = R;
    rc_ = {4.0, 0.0, 0.0, 0.0, 0.0};
  }
  void with_dual_data() {
    bnb_->best_obj = 5.5;
    bnb_->cutoff = 5.5;
    bnb_->bnb_status = 3;
    bnb_->redcostfix_cutoff = 1;
    bnb_->rc_saved = rc_.data();
    bnb_->rc_dualobj = 2;
    bnb_->rc_kept = 1;
  }
  void TearDown() override {
    if (bnb_) bnb_->rc_saved = nullptr;
    TreeTest::TearDown();
  }
  int R = -1, up = -1, down = -1;
  std::vector<double> rc_;
};

TEST_F(ChildTightening, ReducedCostFixingIsRecordedAtTheChild) {
  with_dual_data();
  EXPECT_EQ(do_dual_tig_node(bnb_.get(), up, 1), 1);
  EXPECT_EQ(bnb_->at_node, R);
  EXPECT_EQ(bnb_->cur_node, R);
  EXPECT_EQ(model_->ub[0], 1.0);  // the model is back at R
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 1);
  ASSERT_GE(node(up).binhead, 0);
  EXPECT_EQ(bnb_->pool.bin_nodes[node(up).binhead].code, ~0);
  ASSERT_EQ(node_constructLP(R, up, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(model_->ub[0], 0.0);
  EXPECT_EQ(node(down).binhead, -1);
}

TEST_F(ChildTightening, WithoutReducedCostDataNothingIsKept) {
  EXPECT_EQ(do_dual_tig_node(bnb_.get(), up, 1), 0);
  EXPECT_EQ(node(up).binhead, -1);
  EXPECT_EQ(model_->lb[4], 0.0);
}

TEST_F(ChildTightening, ChildWhoseChangeIsInfeasibleRecordsNothing) {
  with_dual_data();
  ASSERT_EQ(change_int_bounds(bnb_.get(), 4, 1, 1, nullptr, nullptr, -1, 0, -1), 1);
  EXPECT_EQ(do_dual_tig_node(bnb_.get(), down, 1), 0);
  EXPECT_EQ(node(down).binhead, -1);
  EXPECT_EQ(bnb_->at_node, R);
  EXPECT_EQ(model_->lb[4], 1.0);
  EXPECT_EQ(model_->ub[0], 1.0);
}

// The branching step tightens both children when strong branching lifted
// their bounds: a change recorded at the up child does not end the step
// before the down child had its turn.
class BranchTightening : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(5, 0, 1, {{{1, 1, 0, 0, 0}, 'G', 1}, {{0, 0, 1, 1, 0}, 'G', 1}},
                         {5, 1, 1, 1, 0}));
    R = make_root(2.0);
    bnb_->cur_node = bnb_->at_node = R;
    bnb_->general_mode |= 0x10;  // no cut branching
    bnb_->best_obj = 5.5;
    bnb_->cutoff = 5.5;
    bnb_->bnb_status = 3;
    bnb_->redcostfix_cutoff = 1;
    bnb_->rc_saved = rc_.data();
    bnb_->rc_dualobj = 2;
    bnb_->rc_kept = 1;
  }
  void TearDown() override {
    if (bnb_) bnb_->rc_saved = nullptr;
    TreeTest::TearDown();
  }
  static sb_half half(double obj, int nfix) { return sb_half{4, 1, 1, obj, nfix}; }
  int R = -1;
  std::vector<double> rc_{4.0, 0.0, 0.0, 0.0, 0.0};
};

TEST_F(BranchTightening, BothChildrenKeepTheirFixings) {
  // Either direction lifted by strong branching, with or without fixings of
  // its own: each child gets x0 = 0 from the reduced cost of x0.
  for (const int nfix : {0, 1}) {
    SCOPED_TRACE(nfix);
    TearDown();
    SetUp();
    const sb_result sb{half(3.0, nfix), half(3.0, nfix)};
    ASSERT_EQ(do_the_branch(bnb_.get(), R, 0.5, 2.0, 1, 4, 0, &sb, 1), 0);
    const int up = node(R).child1, down = node(R).child2;
    ASSERT_GE(up, 0);
    ASSERT_GE(down, 0);
    ASSERT_GE(node(up).binhead, 0);
    EXPECT_EQ(bnb_->pool.bin_nodes[node(up).binhead].code, ~0);
    ASSERT_GE(node(down).binhead, 0);
    EXPECT_EQ(bnb_->pool.bin_nodes[node(down).binhead].code, ~0);
    EXPECT_EQ(bnb_->at_node, R);
    EXPECT_EQ(model_->ub[0], 1.0);  // the model is back at R
  }
}

}  // namespace
}  // namespace tarvo_test
