// Min/max bound tightening on small linear boxes: the tightened box holds
// every feasible point (sampled on a grid) and is close to the true hull, the
// box is marked for another round when it shrank, the sub-solve iteration
// limit follows the model's size and its own limit, a nonlinear model is left
// alone, and the parameters changed for the sub-solves are restored.
#include <gtest/gtest.h>

#include <vector>

#include "box_fixture.h"
#include "global/process/box_process.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace tarvo_test {
namespace {

class MinmaxTest : public ListsTest {
 protected:
  // x0 + x1 <= 4, x1 >= 1, x0 - 2 x1 <= 1 on [0, 10]^2.
  void load_lp() {
    Lists l;
    l.nvars = 2;
    l.lb = {0, 0}, l.ub = {10, 10};
    l.objective().x(0).x(1).op(EP_PLUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
    l.constraint('G').x(1).c(1).op(EP_MINUS);
    l.constraint('L').x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  static bool feasible(double a, double b) {
    return a + b <= 4 && b >= 1 && a - 2 * b <= 1 && a >= 0 && b >= 0 && a <= 10 && b <= 10;
  }
};

TEST_F(MinmaxTest, TightenedBoxHoldsEveryFeasiblePointAndIsMarked) {
  load_lp();
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  std::vector<int> nl{1, 1};
  SolveCounts cnt;
  int status = -1, scale0 = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, &scale0);
  ASSERT_EQ(var_minmax(model_, w, &status, 2, nl.data(), "CC", 0, -1, 0, 0, &cnt, 0, nullptr, 0,
                       0, nullptr),
            0);
  EXPECT_EQ(status, 0);
  // True hull: x0 in [0, 3], x1 in [1, 4].
  const double want_lo[2] = {0, 1}, want_hi[2] = {3, 4};
  for (int j = 0; j < 2; ++j) {
    EXPECT_LE(w.lb(0, j), want_lo[j]) << j;
    EXPECT_GE(w.ub(0, j), want_hi[j]) << j;
    EXPECT_NEAR(w.lb(0, j), want_lo[j], 1e-4) << j;
    EXPECT_NEAR(w.ub(0, j), want_hi[j], 1e-4) << j;
    EXPECT_EQ(model_->lb[j], w.lb(0, j));
    EXPECT_EQ(model_->ub[j], w.ub(0, j));
  }
  for (int a = 0; a <= 100; ++a)
    for (int b = 0; b <= 100; ++b) {
      const double x = a * 0.1, y = b * 0.1;
      if (!feasible(x, y)) continue;
      ASSERT_TRUE(x >= w.lb(0, 0) && x <= w.ub(0, 0) && y >= w.lb(0, 1) && y <= w.ub(0, 1))
          << x << "," << y;
    }
  EXPECT_EQ(w->box_flag[0] & 1, 1);  // widths fell to about 0.3 of the store's
  EXPECT_GE(cnt.lp, 3);
  int scale1 = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, &scale1);
  EXPECT_EQ(scale1, scale0);
}

TEST_F(MinmaxTest, UnselectedVariablesAndNarrowBoxesAreNotSolvedFor) {
  load_lp();
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  // x0 linear and continuous: not selected; x1 selected.
  std::vector<int> nl{0, 1};
  SolveCounts cnt;
  int status = 0;
  ASSERT_EQ(var_minmax(model_, w, &status, 2, nl.data(), "CC", 0, -1, 0, 0, &cnt, 0, nullptr, 0,
                       0, nullptr),
            0);
  EXPECT_EQ(w.lb(0, 0), 0);
  EXPECT_EQ(w.ub(0, 0), 10);
  EXPECT_NEAR(w.ub(0, 1), 4, 1e-4);
}

TEST_F(MinmaxTest, AReferencePointStaysInsideTheBox) {
  load_lp();
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  std::vector<int> nl{1, 1};
  std::vector<double> ref{0, 6};
  SolveCounts cnt;
  int status = 0;
  ASSERT_EQ(var_minmax(model_, w, &status, 2, nl.data(), "CC", 0, -1, 0, 0, &cnt, 1, ref.data(),
                       0, 0, nullptr),
            0);
  EXPECT_GE(w.ub(0, 1), 6);
  EXPECT_NEAR(w.ub(0, 0), 3, 1e-4);
}

TEST_F(MinmaxTest, IterationLimitFollowsSizeAndTheModelsOwnLimit) {
  EXPECT_EQ(minmax_iter_limit(100, 50, -1), 10000);
  EXPECT_EQ(minmax_iter_limit(100, 50, 500), 500);
  EXPECT_EQ(minmax_iter_limit(3000, 20, -1), 30000);
}

TEST_F(MinmaxTest, ANonlinearModelIsLeftAlone) {
  Lists l;
  l.nvars = 2;
  l.lb = {0, 0}, l.ub = {10, 10};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_EXP).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  std::vector<int> nl{1, 1};
  SolveCounts cnt;
  int status = -1;
  ASSERT_EQ(var_minmax(model_, w, &status, 2, nl.data(), "CC", 0, -1, 0, 0, &cnt, 0, nullptr, 0,
                       0, nullptr),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w.ub(0, 0), 10);
  EXPECT_EQ(cnt.lp, 0);
}

TEST_F(MinmaxTest, ReductionRatioIsTheGeometricMeanOfWidthRatios) {
  load_lp();
  BoxPtr w(1, 2);
  fill_box(w, {0, 2}, {5, 7}, {0, 2});
  double ratio = 0;
  ASSERT_EQ(calc_box_redR(model_, 2, w, &ratio), 0);
  EXPECT_DOUBLE_EQ(ratio, 0.5);
  EXPECT_EQ(model_->instr->vars.ub[0], 5);  // the store takes the box's bounds
  // A fixed variable does not count; nothing wide gives 1.
  fill_box(w, {0, 3}, {1.25, 3}, {0, 3});
  ASSERT_EQ(calc_box_redR(model_, 2, w, &ratio), 0);
  EXPECT_DOUBLE_EQ(ratio, 0.25);
  fill_box(w, {1, 3}, {1, 3}, {1, 3});
  ASSERT_EQ(calc_box_redR(model_, 2, w, &ratio), 0);
  EXPECT_EQ(ratio, 1);
}

}  // namespace
}  // namespace tarvo_test
