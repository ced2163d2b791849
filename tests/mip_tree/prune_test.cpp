// Pruning against the incumbent: open nodes whose bound reaches the cutoff,
// or lies above the cutoff objective, leave the tree (only the latter are
// counted as cutoff-objective prunes); the least bound that stays, with the
// node being solved, raises the global bound and never lowers it.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class Prune : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1}));
    bnb_->in_tree = 1;
    const int root = make_root();
    EXPECT_EQ(make_sons(bnb_.get(), root, 1, 0, 4, 0.5, nullptr, nullptr), 0);
    a_ = node(root).child1, b_ = node(root).child2;
    EXPECT_EQ(make_sons(bnb_.get(), a_, 1, 1, 4, 0.5, nullptr, nullptr), 0);
    c_ = node(a_).child1, d_ = node(a_).child2;
    node(a_).bound = 3;  // the branched node still waits in the fixture's dive list
    bnb_->node_obj_min = 1e30;
  }
  int open() const { return bnb_->open_nodes; }
  int a_ = -1, b_ = -1, c_ = -1, d_ = -1;
};

TEST_F(Prune, CutoffAndCutoffObjectiveFathomAndTheLeastBoundStays) {
  const int open_before = open();
  node(b_).bound = 10;  // equals the cutoff: fathomed, not counted
  node(c_).bound = 8;   // below the cutoff, above the cutoff objective: counted
  node(d_).bound = 3;   // stays
  bnb_->cutoff = 10;
  bnb_->usecutoffobj = 1;
  bnb_->cutoffobj = 6;
  bnb_->best_bound = 1;
  ASSERT_EQ(bnb_prune_treebds(bnb_.get()), 0);
  EXPECT_EQ(open(), open_before - 2);
  EXPECT_EQ(bnb_->cutoffobj_prunes, 1);
  EXPECT_EQ(bnb_->best_bound, 3);
  // With the node being solved below every open node, the bound follows it.
  bnb_->node_obj_min = 2;
  bnb_->best_bound = 0;
  ASSERT_EQ(bnb_prune_treebds(bnb_.get()), 0);
  EXPECT_EQ(bnb_->best_bound, 2);
}

TEST_F(Prune, WithoutIncumbentNothingGoesAndTheBoundNeverFalls) {
  const int open_before = open();
  node(b_).bound = 4, node(c_).bound = 5, node(d_).bound = 6;
  bnb_->best_bound = 4.5;
  ASSERT_EQ(bnb_prune_treebds(bnb_.get()), 0);
  EXPECT_EQ(open(), open_before);
  EXPECT_EQ(bnb_->best_bound, 4.5);
}

}  // namespace
}  // namespace tarvo_test
