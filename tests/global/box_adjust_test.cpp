// Box measures over the nonlinear variables and the adjustments box
// processing makes to a work box.
#include <gtest/gtest.h>

#include <cmath>

#include "global/box_fixture.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;

// Checks the helpers that measure and trim a work box. Each test fills a one-slot box through
// fill_box, calls a helper, and reads the result back from the box arrays or the out-parameters.
// The ratio test also needs a loaded model, since it compares the box with the model's own bounds.
class BoxAdjust : public tarvo_test::ListsTest {};

TEST_F(BoxAdjust, ReductionRatioIsTheGeometricMean) {
  tarvo_test::Lists l;
  l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {10, 4, 1};
  l.objective().x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  BoxPtr w(1, 3);
  fill_box(w, {2, 0, 0}, {3, 4, 0.5}, {2, 0, 0});
  // Widths 1 of 10 and 4 of 4 give sqrt(0.1 * 1); the halved third variable has flag 0 and does
  // not count.
  const int flags[3] = {1, 1, 0};
  double r = 0;
  ASSERT_EQ(calc_box_redR_NL(model_, w, flags, &r), 0);
  EXPECT_NEAR(r, std::sqrt(0.1), 1e-15);
  // With no variable flagged the ratio is 1, which reads as no reduction.
  const int none[3] = {0, 0, 0};
  ASSERT_EQ(calc_box_redR_NL(model_, w, none, &r), 0);
  EXPECT_EQ(r, 1.0);
}

TEST(BoxAdjustments, ObjectiveVariableCappedByIncumbentAndFlooredByBound) {
  BoxPtr w(1, 1);
  fill_box(w, {0}, {10}, {1}, 2.0);
  ASSERT_EQ(adjust_objvar_bnd(w, nullptr, nullptr, nullptr, 0, 1, 5, 3, 1e-4), 0);
  EXPECT_DOUBLE_EQ(w->box_lb[0], (3 - 1e-10) * (1 - 1e-4));
  EXPECT_DOUBLE_EQ(w->box_ub[0], 5 + 1e-10);
  // Maximisation: the roles of the two ends swap.
  fill_box(w, {-10}, {0}, {-1}, 2.0);
  // 5 and 3 are passed unchanged for both senses; with -1 the results are negated, so the
  // incumbent 5 now sets the lower end.
  ASSERT_EQ(adjust_objvar_bnd(w, nullptr, nullptr, nullptr, 0, -1, 5, 3, 1e-4), 0);
  EXPECT_DOUBLE_EQ(w->box_lb[0], -(5 + 1e-10));
  EXPECT_DOUBLE_EQ(w->box_ub[0], -(3 - 1e-10) * (1 - 1e-4));
}

TEST(BoxAdjustments, IntersectionKeepsThePointWhenAsked) {
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {10, 10}, {1, 5});
  // The second pair is crossed (6 > 4), yet the call returns 0 because the point 5 is kept.
  double lo[2] = {2, 6}, up[2] = {8, 4};
  EXPECT_EQ(adjust_box_bound(w, 1, nullptr, lo, up, 0, 0.1), 0);
  EXPECT_DOUBLE_EQ(w->box_lb[0], 0.9);  // stops at the point less e
  EXPECT_DOUBLE_EQ(w->box_ub[0], 8.1);
  EXPECT_EQ(lo[0], w->box_lb[0]);
  // Bounds beyond the box empty it even around the point: the fallback fixes it.
  const double fallback[2] = {0, 5};
  fill_box(w, {0, 0}, {10, 10}, {1, 12});
  double lo2[2] = {0, 11}, up2[2] = {10, 13};
  EXPECT_EQ(adjust_box_bound(w, 1, fallback, lo2, up2, 0, 0.1), 0);
  EXPECT_EQ(w->box_lb[1], 5.0);
  EXPECT_EQ(w->box_ub[1], 5.0);
  // The same crossed pair with the keep flag 0 is reported as empty by the return value 1.
  fill_box(w, {0, 0}, {10, 10}, {1, 5});
  double lo3[2] = {0, 6}, up3[2] = {10, 4};
  EXPECT_EQ(adjust_box_bound(w, 0, nullptr, lo3, up3, 0, 0.1), 1);
}

TEST(BoxAdjustments, PointIntoBox) {
  BoxPtr w(1, 2);
  // A miss of 1e-11 is snapped to the bound and the status stays 2.
  fill_box(w, {0, 0}, {1, 1}, {-1e-11, 0.5});
  w->pt_stat[0] = 2;
  ASSERT_EQ(set_point_in_box(w), 0);
  EXPECT_EQ(w->box_pt[0], 0.0);
  EXPECT_EQ(w->pt_stat[0], 2);
  // 3 is far outside [0, 1], so the coordinate moves to the middle and the slot's status drops to
  // 1.
  w->box_pt[1] = 3;
  ASSERT_EQ(set_point_in_box(w), 0);
  EXPECT_EQ(w->box_pt[1], 0.5);
  EXPECT_EQ(w->pt_stat[0], 1);
}

TEST(BoxAdjustments, WidestNonlinearVariable) {
  BoxPtr w(1, 3);
  fill_box(w, {0, 100, 0}, {4, 110, 9}, {0, 100, 0});
  const int flags[3] = {1, 1, 0};
  double v = 0;
  int at = -1;
  calc_box_maxwidth_NL(w, flags, &v, &at);
  EXPECT_EQ(v, 10.0);
  EXPECT_EQ(at, 1);
  calc_box_maxrelwidth_NL(w, flags, &v, &at);
  EXPECT_EQ(at, 0);  // 4 absolute beats 10 / 110 relative, and 4 > 10/110
}

}  // namespace
