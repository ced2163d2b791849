// Convexity codes: the sum rule, the composition rule with its mended case,
// and the codes rows get from the analysis.
#include <gtest/gtest.h>

#include "instruct/convexity.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// The expected sums are symmetric. Code 0 absorbs everything, 1 is neutral, and 6 wins over every
// code but 0. Codes 3 and 4 together give 0, while 2 gives way to either of them.
TEST(Convexity, SumRuleTable) {
  const int codes[] = {0, 1, 2, 3, 4, 6};
  const int want[6][6] = {{0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 6}, {0, 2, 2, 3, 4, 6},
                          {0, 3, 3, 3, 0, 6}, {0, 4, 4, 0, 4, 6}, {0, 6, 6, 6, 6, 6}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(convexity_add(codes[i], codes[j]), want[i][j]) << codes[i] << " + " << codes[j];
}

// An increasing convex function keeps 3 and loses 4, so EP_EXP of 3 stays 3 and of 4 becomes 0. A
// decreasing convex one turns 4 into 3, as EP_PSL does.
TEST(Convexity, CompositionRule) {
  const struct {
    int op, w, want;
  } cases[] = {
      {EP_EXP, 2, 3},
      {EP_LN, 2, 4},
      {EP_EXP, 4, 0},
      {EP_LN, 4, 4},
      {EP_SQRT, 3, 0},
      {EP_EXP, 3, 3},
      {EP_PSL, 4, 3},
      {EP_ACOS, 2, 0},
      {EP_NORMSINV, 3, 0},
      {EP_ATAN, 2, 0},
      {EP_EXP, 6, 6},
      {EP_EXP, 1, 1},
      // A concave non-increasing function of a convex argument is concave.
      {1097, 3, 4},
      // ln Gamma is convex but not monotone: of a convex argument nothing is known.
      {EP_LGM, 3, 0},
      {EP_LGM, 2, 3},
  };
  for (auto c : cases) EXPECT_EQ(compose_convexity(c.op, c.w), c.want) << c.op << " of " << c.w;
  EXPECT_EQ(operator_monotonicity(EP_LGM), 0);
}

// The base's sign is unknown here: a square of code 2 is 3, but its cube is 0. Squaring code 3
// also gives 0, since a convex base may go below zero.
TEST(Convexity, PowerRule) {
  const struct {
    int base;
    double p;
    int want;
  } cases[] = {{2, 0.5, 4}, {2, 1.5, 3}, {2, -0.5, 3}, {2, 2, 3}, {2, 3, 0}, {3, 1.5, 3},
               {3, 2, 0},   {4, 0.5, 4}, {4, -0.5, 3}, {4, 2, 0}, {1, 3, 1}, {2, 0, 1}};
  for (auto c : cases) EXPECT_EQ(power_convexity(c.base, c.p), c.want) << c.base << " ^ " << c.p;
}

TEST_F(ListsTest, RowsGetTheirConvexityAsProperty) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).c(2).op(EP_POWER).x(1).op(EP_MINUS);        // 3
  l.constraint('L').x(0).c(3).op(EP_POWER);                          // 0
  l.constraint('L').x(0).c(0.5).op(EP_POWER).c(-3).op(EP_MULTIPLY);  // 3
  l.constraint('L').x(0).op(EP_EXP).c(3).op(EP_MULTIPLY);            // 3
  l.constraint('G').x(0).op(EP_LN).x(0).op(EP_EXP).op(EP_MINUS);     // 4
  l.constraint('L').x(0).x(0).op(EP_MINUS);                          // 2
  l.constraint('L').x(0).x(1).op(EP_DIVIDE);                         // 0
  l.lb = {1, 1}, l.ub = {2, 2};
  ASSERT_EQ(l.load(model_), 0);
  // Row 0 is x0^2 - x1, that is 3 plus 2, hence 3. Row 2 is 4 times a negative constant, which
  // flips to 3. Row 5 stays 2 although its terms cancel.
  const int want[] = {3, 0, 3, 3, 4, 2, 0};
  for (int r = 0; r < 7; ++r) {
    int prop = -1;
    ASSERT_EQ(ZQgetConstraintProperty(model_, r, &prop), 0);
    EXPECT_EQ(prop, want[r]) << r;
  }
  // Row -1 is the objective. The start value -1 is no code, so an unwritten result shows.
  int prop = -1;
  ASSERT_EQ(ZQgetConstraintProperty(model_, -1, &prop), 0);
  EXPECT_EQ(prop, 2);
}

}  // namespace
