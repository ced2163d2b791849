// Bounds that the presolve's own arithmetic leaves a few units in the last
// place off an integer: a continuous column shifted by a fractional amount
// and scaled by a reciprocal factor keeps exact integer bounds, and a column
// made integer keeps the lowest integer its rounded lower bound stands for
// (a negative bound just above an integer must not be truncated upward).
#include <gtest/gtest.h>

#include <cmath>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_red_util.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// x = s + m x' over [lb, ub]: the new bounds, exact where the true value is
// an integer and left alone where it is not.
TEST(NearIntegralBounds, ShiftAndReciprocalScalingGiveExactIntegers) {
  struct Case {
    double lb, ub, s, m;  // column box and the substitution
    double elb, eub;      // bounds after it
  } cases[] = {
      {-0.5, 0.5, 0.1, 1.0 / 5, -3, 2},           // (-0.6) / 0.2 is -2.9999999999999996 in doubles
      {-1, -0.5, 1.0 / 6, 1.0 / 3, -3.5, -2},     // -2.0000000000000004 in doubles
      {-0.55, 0.45, 0, 1.0 / 5, -2.75, 2.25},     // fractional bounds stay fractional
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lb << ", " << c.ub << "] s " << c.s);
    auto d = make_dense_mip(2, 0, 1, {DenseRow{{-1, 5}, 'L', -2.5}});
    d.lb[1] = c.lb, d.ub[1] = c.ub;
    MipKernel k(d, {true, false});
    ASSERT_EQ(move_mul_j(&k.pd, 1, &k.lp, &k.ip, k.rhs.data(), k.cost.data(), c.s, c.m,
                         k.lb.data(), k.ub.data(), k.colcnt.data(), &k.par, k.stack()),
              0);
    EXPECT_NEAR(k.lb[1], c.elb, 1e-12);
    EXPECT_NEAR(k.ub[1], c.eub, 1e-12);
    if (std::round(c.elb) == c.elb) {
      EXPECT_EQ(k.lb[1], c.elb);
    }
    if (std::round(c.eub) == c.eub) {
      EXPECT_EQ(k.ub[1], c.eub);
    }
  }
}

// A continuous column made integer: its integer lower bound is the integer
// its rounded real bound lies on or just above, on both sides of zero.
TEST(NearIntegralBounds, MadeIntegerKeepsTheLowestValue) {
  struct Case {
    double lb, ub;
    int ilb, iub;  // integer bounds before the shift onto zero
  } cases[] = {
      {-2.9999999999999996, -2, -3, -2},
      {-2.999995, 0.5, -3, 0},
      {2.000001, 4, 2, 4},
      {-3.2, -0.7, -3, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lb << ", " << c.ub << "]");
    auto d = make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'L', 8}});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, true});
    ASSERT_EQ(mip_make_j_int(0, &k.pd, k.stack(), &k.par, &k.ps), 1);
    const int t = k.intmap[0];
    ASSERT_GE(t, 0);
    EXPECT_EQ(k.ub[0], c.iub - c.ilb) << "range of the integer column";
    ASSERT_EQ(k.stack()->inuse, 2) << "one shift record";
    EXPECT_DOUBLE_EQ(k.stack()->rstack[0], c.ilb) << "shift of the lower bound onto zero";
  }
}

TEST(NearIntegralBounds, SnapTouchesOnlyRoundingNoise) {
  struct Case {
    double v, want;
  } cases[] = {
      {1.9999999999999996, 2}, {-1.0000000000000002, -1}, {1e9 + 1e-7, 1e9 + 1e-7},
      {2.5, 2.5},              {1 + 1e-9, 1 + 1e-9},      {1e30, 1e30},
      {-1e30, -1e30},
  };
  for (const Case &c : cases) EXPECT_EQ(mipred::snap_integral(c.v), c.want) << c.v;
}

}  // namespace
