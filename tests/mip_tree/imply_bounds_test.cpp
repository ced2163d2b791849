// Bounds implied by a strong-branching trial against the incumbent: the line
// through the node's value at floor + f and the trial's value bounds the
// relaxation further out, so the column cannot pass the point where that
// line reaches the incumbent's value.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ImplyBounds : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 5}}, {1, 1}));
    bnb_->bnb_status = 3;
    bnb_->best_obj = 13;  // minimisation: the incumbent's value
  }
  int ilb(int j) { return bnb_->ip.ilb[bnb_->ip.intmap[j]]; }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
};

TEST_F(ImplyBounds, UpTrialLowersTheUpperBoundAtTheTop) {
  // floor 0, f 0.5, node 10, up trial 12, incumbent 13: t = 0.5 + 3 * 0.5 / 2 = 1.25.
  int node = -1;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 1);
  EXPECT_EQ(iub(0), 1);
  EXPECT_EQ(model_->ub[0], 1);
  EXPECT_EQ(ilb(0), 0);
}

TEST_F(ImplyBounds, DownTrialRaisesTheLowerBound) {
  // floor 2, f 0.5, down trial 12: t = 2.5 - 3 * 0.5 / 2 = 1.75, so x >= 2.
  int node = -1;
  EXPECT_EQ(bnb_find_imply_lb(12, 10, 0.5, bnb_.get(), 1, 2, &node), 1);
  EXPECT_EQ(ilb(1), 2);
  EXPECT_EQ(iub(1), 3);
}

TEST_F(ImplyBounds, NothingMovesWithoutReferenceOrSlope) {
  int node = -1;
  struct Case {
    const char *name;
    int status;      // search status (3: incumbent)
    double v, z, f;  // trial value, node value, fraction
  } cases[] = {
      {"no incumbent", 0, 12, 10, 0.5},
      {"trial no worse than the node", 3, 10, 10, 0.5},
      {"incumbent reached only beyond the bound", 3, 10.5, 10, 0.5},
      {"integral value", 3, 12, 10, 0},
  };
  for (const Case &c : cases) {
    bnb_->bnb_status = c.status;
    EXPECT_EQ(bnb_find_imply_ub(c.v, c.z, c.f, bnb_.get(), 0, 0, &node), 0) << c.name;
    EXPECT_EQ(iub(0), 3) << c.name;
  }
}

}  // namespace
}  // namespace tarvo_test
