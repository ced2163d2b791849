// Propagation over linear rows and the objective cut on small
// instruction-list models: the derived bounds enclose the exact ones from
// outside by a few units in the last place, empty boxes are proved, and
// flagged rows and narrow ranges are left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/box_fixture.h"
#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;

class LinearPropagation : public tarvo_test::ListsTest {
 protected:
  // min cost . x  s.t. x0 + x1 - 1 <= 0, x0 x1 - 100 <= 0 (never binding;
  // it keeps the model's instruction lists), x in [0, 10].
  void load(std::vector<double> cost = {0, 0}) {
    tarvo_test::Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {10, 10};
    l.objective().c(cost[0]).x(0).op(EP_MULTIPLY).c(cost[1]).x(1).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
    l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(100).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  int run(Box *w, int sense, double bound, double min_width = 1e-6) {
    infeasible_ = -1;
    return cons_prob(model_, w, sense, &bound, &infeasible_, 0, min_width);
  }
  int infeasible_ = -1;
};

TEST_F(LinearPropagation, RowBoundsEncloseTheExactOnes) {
  load();
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {5, 5});
  ASSERT_EQ(run(w, 1, 1e30), 0);
  EXPECT_EQ(infeasible_, 0);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(w->box_lb[j], 0.0);
    EXPECT_GE(w->box_ub[j], 1.0);
    EXPECT_LE(w->box_ub[j], 1.0 + 1e-14);
    EXPECT_EQ(model_->ub[j], w->box_ub[j]);  // the model receives the result
  }
  // Sampled feasible points stay inside.
  for (double x = 0; x <= 1; x += 0.125)
    EXPECT_LE(x, w->box_ub[0]);
}

TEST_F(LinearPropagation, ObjectiveCutAndEmptyBoxes) {
  load({1, 1});
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  ASSERT_EQ(run(w, 1, 0.5), 0);  // x0 + x1 <= 0.5 + flttol
  EXPECT_EQ(infeasible_, 0);
  EXPECT_GE(w->box_ub[0], 0.5);
  EXPECT_LE(w->box_ub[0], 0.5 + 1e-9);
  // An objective range wholly above the incumbent: empty, model untouched.
  fill_box(w, {2, 0}, {10, 10}, {2, 0});
  const double ub_before = model_->ub[0];
  ASSERT_EQ(run(w, 1, 1.0), 0);
  EXPECT_EQ(infeasible_, 1);
  EXPECT_EQ(model_->ub[0], ub_before);
  // Maximisation: the cut bounds from below and is rounded outward too.
  fill_box(w, {0, 0}, {10, 10}, {0, 0});
  ASSERT_EQ(run(w, -1, -0.75), 0);  // x0 + x1 >= 0.75 - flttol with x0 + x1 <= 1
  EXPECT_EQ(infeasible_, 0);
  EXPECT_LE(w->box_lb[0], 0.0);
}

TEST_F(LinearPropagation, CrossingRowProvesTheBoxEmpty) {
  load();
  BoxPtr w(1, 2);
  fill_box(w, {0.7, 0.7}, {10, 10}, {1, 1});
  ASSERT_EQ(run(w, 0, 1e30), 0);
  EXPECT_EQ(infeasible_, 1);
}

TEST_F(LinearPropagation, FlaggedRowsAndNarrowRangesAreLeftAlone) {
  load();
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {5, 5});
  ASSERT_EQ(run(w, 1, 1e30, 100), 0);  // min_width beyond every range
  EXPECT_EQ(w->box_ub[0], 10.0);
  EXPECT_EQ(model_->ub[0], 10.0);
  model_->instr->con.flags[0] |= 0x40;
  fill_box(w, {0, 0}, {10, 10}, {5, 5});
  ASSERT_EQ(run(w, 1, 1e30), 0);
  EXPECT_EQ(w->box_ub[1], 10.0);
}

TEST(PropagationRounding, OutwardAndRecovered) {
  EXPECT_GT(prop_round_up(1.0), 1.0);
  EXPECT_LT(prop_round_down(1.0), 1.0);
  EXPECT_GT(prop_round_up(-1.0), -1.0);
  EXPECT_LT(prop_round_down(-1.0), -1.0);
  EXPECT_EQ(prop_round_up(0.0), 0.0);
  EXPECT_EQ(prop_round_up(2e300), 1e300);
  double lo = -5, up = 5e17;
  bound_recover(&lo, &up, -5, 1e30, 1e16, 1e-10);
  EXPECT_EQ(up, 1e30);
  up = 5e15;
  bound_recover(&lo, &up, -5, 1e30, 1e16, 1e-10);
  EXPECT_EQ(up, 5e15);
}

}  // namespace
