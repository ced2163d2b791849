// Implied integer detection: propagation, shifting and scaling in mode 1,
// lattice alignment of equality rows and bound rounding, with replays.
#include <cmath>

#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

int scan(MipKernel &k, int mode) {
  std::vector<int> cnt(k.m), work(k.n + k.m);
  return mip_find_ints_scale(&k.pd, k.stack(), &k.par, &k.ps, k.impint_marks.data(), cnt.data(),
                             work.data(), mode);
}

TEST(ImpliedInts, UnitRowMarksInBothModes) {
  for (int mode : {0, 1}) {
    auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, -1}, 'E', 0}});
    MipKernel k(d, {false, true});
    EXPECT_EQ(scan(k, mode), 1) << mode;
    EXPECT_EQ(k.impint_marks[0], 1) << mode;
    EXPECT_EQ(k.pd.intsdone, 1);
  }
}

TEST(ImpliedInts, HalfCoefficientNeedsScaling) {
  // max x, x - 0.5y = 0, y integer in [0, 5], x in [0, 2.6]: optimum 2.5.
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, -0.5}, 'E', 0}}, {1, 0}, -1);
  d.ub[0] = 2.6;
  MipKernel k0(d, {false, true});
  scan(k0, 0);
  EXPECT_EQ(k0.impint_marks[0], 0);
  MipKernel k1(d, {false, true});
  EXPECT_GE(scan(k1, 1), 1);
  EXPECT_EQ(k1.impint_marks[0], 1);
  EXPECT_DOUBLE_EQ(k1.ub[0], 5);  // x = 0.5 x', x' in [0, 5.2] rounded down
  const auto r0 = k1.row(0);
  ASSERT_EQ(r0.size(), 2u);
  EXPECT_DOUBLE_EQ(r0[0].second, 1);
  EXPECT_DOUBLE_EQ(r0[1].second, -1);
  expect_replay(k1, 2.5);
}

TEST(ImpliedInts, FractionalRightHandSideIsShiftedAway) {
  // max x, x - y = 0.5, y integer in [0, 4], x in [0, 10]: optimum 4.5.
  auto d = tarvo_test::make_dense_mip(2, 0, 4, {DenseRow{{1, -1}, 'E', 0.5}}, {1, 0}, -1);
  d.ub[0] = 10;
  MipKernel k(d, {false, true});
  EXPECT_GE(scan(k, 1), 1);
  EXPECT_EQ(k.impint_marks[0], 1);
  EXPECT_NEAR(k.rhs[0], 0, 1e-12);
  expect_replay(k, 4.5);
}

TEST(ImpliedInts, LatticeAlignmentMakesTheColumnOdd) {
  // min x, 2y1 + 4y2 + x = -1, y in [-10, 10], x in [0, 10]: x odd in [1, 9].
  auto d = tarvo_test::make_dense_mip(3, -10, 10, {DenseRow{{2, 4, 1}, 'E', -1}}, {0, 0, 1});
  d.lb[2] = 0;
  MipKernel k(d, {true, true, false});
  EXPECT_GE(scan(k, 0), 1);
  EXPECT_EQ(k.impint_marks[2], 1);
  EXPECT_DOUBLE_EQ(k.lb[2], 1);
  EXPECT_DOUBLE_EQ(k.ub[2], 9);
  expect_replay(k, 1.0);
}

TEST(ImpliedInts, LatticeAlignmentReadsABoundJustBelowAnIntegerAsThatInteger) {
  // min -x, 5y - x = 8, y binary: x lies on -8, -3, 2, ... The upper bound
  // -3 an ulp low (as a division leaves it) still holds -3, the lower
  // bound -6 rises to it; cut to -4 first, the bound fell to -8 and crossed.
  for (const double ub : {-3.0, std::nextafter(-3.0, -4.0), -3.5}) {
    SCOPED_TRACE(ub);
    auto d = tarvo_test::make_dense_mip(2, 0, 1, {DenseRow{{5, -1}, 'E', 8}}, {0, -1});
    d.lb[1] = -6, d.ub[1] = ub;
    MipKernel k(d, {true, false});
    EXPECT_GE(scan(k, 0), 1);
    EXPECT_EQ(k.impint_marks[1], 1);
    if (ub < -3.25) {  // only -8 is left, below the lower bound
      EXPECT_GT(k.lb[1], k.ub[1]);
      continue;
    }
    EXPECT_DOUBLE_EQ(k.lb[1], -3);
    EXPECT_NEAR(k.ub[1], -3, 1e-12);
    expect_replay(k, 3.0);
  }
}

TEST(ImpliedInts, BoundsOfImpliedIntegersAreRounded) {
  struct Case {
    double lb, ub, elb, eub;
  } cases[] = {{0.3, 4.7, 1, 4}, {0, 4.99995, 0, 4.99995}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, -1}, 'E', 0}});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, true});
    scan(k, 0);
    EXPECT_DOUBLE_EQ(k.lb[0], c.elb) << c.ub;
    EXPECT_DOUBLE_EQ(k.ub[0], c.eub) << c.ub;
  }
}

TEST(ImpliedInts, PropagationThroughAChainAndSlacks) {
  // z continuous follows x which follows y; the <= row's slack is integral.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 5, {DenseRow{{0, 1, -1}, 'E', 0}, DenseRow{{1, -2, 0}, 'E', 0}, DenseRow{{1, 1, 0}, 'L', 7}});
  MipKernel k(d, {false, false, true});
  EXPECT_GE(scan(k, 0), 1);
  EXPECT_EQ(k.impint_marks[0], 1);
  EXPECT_EQ(k.impint_marks[1], 1);
  EXPECT_EQ(k.impint_marks[3 + 2], 1);  // slack of row 2
}

TEST(ImpliedInts, StructuralTestMarksASlackLikeColumn) {
  // y1 + y2 + x <= 5, x continuous in [0.5, 4]: minimising -x pushes x up to
  // an integral value (the row or its integral upper bound); minimising +x
  // would leave it at 0.5.
  for (double cx : {-1.0, 1.0}) {
    auto d = tarvo_test::make_dense_mip(3, 0, 3, {DenseRow{{1, 1, 1}, 'L', 5}}, {0, 0, cx});
    d.lb[2] = 0.5, d.ub[2] = 4;
    MipKernel k(d, {true, true, false});
    int scaled = 0, status = 0;
    std::vector<int> cnt(k.m);
    for (int j = 0; j < k.n; ++j) k.impint_marks[j] = k.isint[j];
    const int found = mip_zq_int_test(&k.pd, k.stack(), &k.par, &k.ps, k.impint_marks.data(),
                                      cnt.data(), nullptr, 0, &scaled, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(found, cx < 0 ? 1 : 0) << cx;
    EXPECT_EQ(k.impint_marks[2], cx < 0 ? 1 : 0) << cx;
  }
  // Through the whole detection: the bound is rounded and the optimum kept.
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {DenseRow{{1, 1, 1}, 'L', 5}}, {0, 0, -1});
  d.lb[2] = 0.5, d.ub[2] = 4;
  MipKernel k(d, {true, true, false});
  EXPECT_GE(scan(k, 0), 1);
  EXPECT_DOUBLE_EQ(k.lb[2], 1);
  expect_replay(k, -4.0);
}

TEST(ImpliedInts, StructuralTestNeedsIntegralRows) {
  // x1 - x2 = 0.5 between two continuous columns is not integral.
  auto d = tarvo_test::make_dense_mip(3, 0, 3,
                                      {DenseRow{{1, -1, 0}, 'E', 0.5}, DenseRow{{0, 1, 1}, 'L', 3}});
  MipKernel k(d, {false, false, true});
  int scaled = 0, status = 0;
  std::vector<int> cnt(k.m);
  EXPECT_EQ(mip_zq_int_test(&k.pd, k.stack(), &k.par, &k.ps, k.impint_marks.data(), cnt.data(),
                            nullptr, 0, &scaled, &status),
            0);
  EXPECT_EQ(k.impint_marks[0], 0);
  EXPECT_EQ(k.impint_marks[1], 0);
}

}  // namespace
