// Scan-back services: the climb stops at the first node whose change concerns
// a marked column and reports the last ancestor with two live children; row
// kinds always stop it; the equality bracket of the heuristics.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ScanBack : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}, {{1, -1, 0}, 'G', -3}}, {1, 1, 1}));
    marks_.assign(3 + 2 + 3 + 3, 0);
    bnb_->iwork2 = marks_.data();
  }
  void TearDown() override {
    bnb_->iwork2 = nullptr;
    TreeTest::TearDown();
  }
  std::vector<int> marks_;
};

TEST_F(ScanBack, ClimbStopsAtAMarkedChangeAndReportsTheSplitAncestor) {
  const int root = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 4, 0.5, nullptr, nullptr), 0);  // split on x0
  const int a = node(root).child1;
  ASSERT_EQ(make_sons(bnb_.get(), a, 1, 1, 4, 0.5, nullptr, nullptr), 0);  // split on x1
  const int b = node(a).child2;
  const int cols[1] = {1};
  const double values[3] = {0, 2.0, 0};
  int child = 0;
  // b's own change concerns x1: the climb stops at once.
  EXPECT_EQ(find_scan_back_node(bnb_.get(), 1, cols, values, 1e-6, b, &child), b);
  EXPECT_EQ(child, -2);
  // Marking x2 only: the climb passes a (two children) and root (two children).
  const int cols2[1] = {2};
  const double values2[3] = {0, 0, 1.0};
  EXPECT_EQ(find_scan_back_node(bnb_.get(), 1, cols2, values2, 1e-6, b, &child), root);
  EXPECT_EQ(child, a);
  for (int v : marks_) EXPECT_EQ(v, 0);  // marks are cleared
  EXPECT_EQ(find_scan_back_node(bnb_.get(), 1, cols2, values2, 1e-6, -1, &child), -1);
  // Row kinds always reject; kind 0 accepts.
  node(b).mod.kind = MOD_ROWTYPE;
  EXPECT_EQ(check_node(b, bnb_.get(), marks_.data()), 0);
  node(b).mod.kind = MOD_NONE;
  EXPECT_EQ(check_node(b, bnb_.get(), marks_.data()), 1);
}

TEST_F(ScanBack, EqualityBracketOnlyTouchesFlaggedRows) {
  EXPECT_EQ(bnb_restore_sc_constrains(bnb_.get()), 0);
  bnb_->lp.rowflags[1] |= ROWF_EQLIKE;
  bnb_setup_sc_constrains(bnb_.get());
  EXPECT_EQ(model_->contype[1], 'E');
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(bnb_restore_sc_constrains(bnb_.get()), 1);
  EXPECT_EQ(model_->contype[1], 'G');
}

}  // namespace
}  // namespace tarvo_test
