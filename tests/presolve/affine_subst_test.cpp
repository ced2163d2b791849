// Affine column substitution and the row gcd tests.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

// Substitutes x = 2 + x' in column 0. Bounds [2, 7] become [0, 5], the cost of 3 adds 6 to the
// objective constant, and the right-hand sides become 20 - 2 * 2 = 16 and 0 + 1 * 2 = 2.
TEST(MoveMulJ, ShiftMovesBoundsRowsAndObjective) {
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {DenseRow{{2, 1}, 'L', 20}, DenseRow{{-1, 1}, 'G', 0}},
                                      {3, 1});
  d.lb[0] = 2, d.ub[0] = 7;
  MipKernel k(d, {false, false});
  ASSERT_EQ(move_mul_j(&k.pd, 0, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), 2, 1, k.lb.data(),
                       k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
            0);
  EXPECT_DOUBLE_EQ(k.lb[0], 0);
  EXPECT_DOUBLE_EQ(k.ub[0], 5);
  EXPECT_DOUBLE_EQ(k.lp.objconst, 6);
  EXPECT_DOUBLE_EQ(k.rhs[0], 16);
  EXPECT_DOUBLE_EQ(k.rhs[1], 2);
  EXPECT_EQ(k.pd.bndmoved, 1);
  const poststack *st = k.stack();
  ASSERT_EQ(st->inuse, 2);
  EXPECT_EQ(st->istack[0], 0);
  EXPECT_EQ(st->istack[1], 10);
  // The shift and then the factor are saved on the stack, as undoing the substitution needs both.
  EXPECT_DOUBLE_EQ(st->rstack[0], 2);
  EXPECT_DOUBLE_EQ(st->rstack[1], 1);
  EXPECT_TRUE(k.rowflags[0] & ROWF_UNSAFE);
}

// New bounds are (bound - s) / m, rounded inwards to integers: [3, 9] over 2 is [1.5, 4.5], hence
// [2, 4]. A negative factor also swaps the two ends, so [0, 4] turns into [-4, 0].
TEST(MoveMulJ, IntegerBoundsUnderScalingAndNegation) {
  struct Case {
    double lb, ub, s, m, elb, eub;
  } cases[] = {{3, 9, 0, 2, 2, 4}, {0, 4, 0, -1, -4, 0}, {2, 7, 2, 1, 0, 5}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(1, c.lb, c.ub, {DenseRow{{1}, 'L', 100}});
    MipKernel k(d, {true});
    ASSERT_EQ(move_mul_j(&k.pd, 0, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), c.s, c.m,
                         k.lb.data(), k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
              0);
    // The integer and the double copies of the bounds must stay in step.
    EXPECT_EQ(k.ilb[0], c.elb) << c.m;
    EXPECT_EQ(k.iub[0], c.eub) << c.m;
    EXPECT_DOUBLE_EQ(k.lb[0], c.elb);
    EXPECT_DOUBLE_EQ(k.ub[0], c.eub);
  }
}

TEST(MoveMulJ, ContinuousNegationSwapsInfiniteBounds) {
  auto d = tarvo_test::make_dense_mip(1, 0, 4, {DenseRow{{1}, 'L', 100}});
  d.ub[0] = 1e30;
  MipKernel k(d, {false});
  // Set by hand so that the last check can show the call clears it.
  k.impint_marks[0] = 1;
  ASSERT_EQ(move_mul_j(&k.pd, 0, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), 0, -1, k.lb.data(),
                       k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
            0);
  // The infinite upper bound turns into an infinite lower one, while the finite 0 moves to the
  // upper side.
  EXPECT_LE(k.lb[0], -1e30);
  EXPECT_DOUBLE_EQ(k.ub[0], 0);
  EXPECT_EQ(k.impint_marks[0], 0);
}

TEST(MoveMulJ, IntegerColumnRefusesNonIntegerFactor) {
  // A factor of 0.5 would divide the integer bounds by trunc(0.5) = 0.
  auto d = tarvo_test::make_dense_mip(1, 0, 4, {DenseRow{{1}, 'L', 3}}, {1});
  MipKernel k(d, {true});
  EXPECT_EQ(move_mul_j(&k.pd, 0, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), 0, 0.5, k.lb.data(),
                       k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
            1);
  // A refusal must leave everything as it was: nothing on the stack, and cost and bounds
  // unchanged.
  EXPECT_EQ(k.stack()->inuse, 0);
  EXPECT_DOUBLE_EQ(k.cost[0], 1);
  EXPECT_EQ(k.iub[0], 4);
}

TEST(MoveMulJ, ReplayMapsTheShiftedPointBack) {
  // min x + y, x + y >= 5, x in [2, 7]: shift x by 2 and solve reduced.
  auto d = tarvo_test::make_dense_mip(2, 0, 7, {DenseRow{{1, 1}, 'G', 5}}, {1, 2});
  d.lb[0] = 2;
  MipKernel k(d, {true, true});
  ASSERT_EQ(move_mul_j(&k.pd, 0, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), 2, 1, k.lb.data(),
                       k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
            0);
  // With costs 1 and 2 the optimum is x = 5, y = 0, worth 5. In shifted terms the row asks for x'
  // + y >= 3, so x' = 3 costs 3 and the constant adds the other 2.
  expect_replay(k, 5.0);
}

// The result is 1 for integral coefficients on integer columns, 0 when a continuous column joins
// them, and -1 once a coefficient is fractional.
TEST(RowGcd, IntegralRowsAndFractionalCoefficients) {
  struct Case {
    std::vector<double> coef;
    std::vector<bool> isint;
    int result, gcd;
  } cases[] = {
      {{2, 4}, {true, true}, 1, 2},
      {{2, 4.5}, {true, true}, -1, 0},
      {{2, 4}, {true, false}, 0, 2},
      {{2.5, 4}, {true, false}, -1, 0},
  };
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{c.coef, 'L', 10}});
    MipKernel k(d, c.isint);
    int g = 0, cnt = 0;
    double rg = 0;
    EXPECT_EQ(test_row_int_gcd(&k.lp, &k.ip, k.colcnt.data(), &g, &rg, 0, 1e-9, 1e-6, &cnt,
                               nullptr),
              c.result)
        << c.coef[1];
    // A gcd of 0 in the table means the value is not checked, as in the rows that return -1.
    if (c.gcd) {
      EXPECT_EQ(g, c.gcd);
    }
  }
}

// Column 2 is fixed at 1, so its coefficient 3 is left out; divided by 2 it would be fractional.
// The others give 4 / 2 = 2 and 6 / 2 = 3, whose gcd is 1, and the count is 2.
TEST(RowGcd, BoundsFormSkipsFixedAndDivides) {
  auto d = tarvo_test::make_dense_mip(3, 0, 5, {DenseRow{{4, 6, 3}, 'L', 10}});
  d.lb[2] = d.ub[2] = 1;
  MipKernel k(d, {true, true, true});
  int g = 0, cnt = 0;
  double rg = 0;
  EXPECT_EQ(test_row_int_gcd_bounds(&k.lp, &k.ip, k.colcnt.data(), &g, &rg, 0, 2, 1e-9, 1e-6,
                                    &cnt, nullptr, k.lb.data(), k.ub.data(), -1),
            1);
  EXPECT_EQ(g, 1);  // 2 and 3
  EXPECT_EQ(cnt, 2);
}

}  // namespace
