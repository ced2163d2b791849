// The integral-row test and the step that makes a continuous column integer.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

// Result 1 means that the coefficients are all multiples of the smallest one, as 1.5 = 3 * 0.5,
// and 2 that they also share one absolute value. The result is 0 for 2 and 3, where neither
// divides the other, and for a row with a continuous column; the step is then reported as 1.
TEST(RowIntData, CommonStepOfIntegralRows) {
  struct Case {
    std::vector<double> coef;
    std::vector<bool> isint;
    int result;
    double smallest;
  } cases[] = {
      {{0.5, 1.5}, {true, true}, 1, 0.5},
      {{0.5, -0.5}, {true, true}, 2, 0.5},
      {{2, 2, -2}, {true, true, true}, 2, 2},
      {{2, 3}, {true, true}, 0, 1},
      {{1, 1}, {true, false}, 0, 1},
  };
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(static_cast<int>(c.coef.size()), 0, 5,
                                        {DenseRow{c.coef, 'E', 1}});
    MipKernel k(d, c.isint);
    double g = 0;
    int cnt = -1;
    EXPECT_EQ(test_row_int_data(&k.lp, &k.ip, nullptr, k.colcnt.data(), &g, 0, 1e-10, 1e-6, -1,
                                &cnt),
              c.result)
        << c.coef[1];
    EXPECT_DOUBLE_EQ(g, c.smallest) << c.coef[1];
  }
}

TEST(RowIntData, ImpliedIntegersAreCounted) {
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, -1}, 'E', 0}});
  MipKernel k(d, {true, false});
  // The mark makes the continuous column count as an integer, so the row reaches result 2. cnt
  // reports how many columns passed through such a mark, here one.
  k.impint_marks[1] = 1;
  double g = 0;
  int cnt = 0;
  EXPECT_EQ(test_row_int_data(&k.lp, &k.ip, k.impint_marks.data(), k.colcnt.data(), &g, 0, 1e-10,
                              1e-6, -1, &cnt),
            2);
  EXPECT_EQ(cnt, 1);
}

// Bounds are rounded inward and the lower one is then shifted to 0: [0.2, 3.7] becomes [1, 3] and
// ends as [0, 2] with a shift of 1. A bound within tolerance of an integer is read as that
// integer, so 2.0000001 becomes 2 and not 3.
TEST(MakeJInt, RoundsRegistersAndShifts) {
  struct Case {
    double lb, ub;
    int ilb, iub;   // integer bounds after registration, before the shift
    double shift;   // record 10 shift (0: none pushed)
  } cases[] = {{0.2, 3.7, 1, 3, 1}, {2.0000001, 5, 2, 5, 2}, {0, 1, 0, 1, 0}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'L', 8}});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, true});
    const int nint = k.ps.nint;
    ASSERT_EQ(mip_make_j_int(0, &k.pd, k.stack(), &k.par, &k.ps), 1) << c.lb;
    EXPECT_EQ(k.ps.nint, nint + 1);
    // intmap gives the column's slot in ilb and iub. It is negative for a column that is not
    // registered as an integer.
    const int t = k.intmap[0];
    ASSERT_GE(t, 0);
    EXPECT_EQ(k.ilb[t], 0);
    EXPECT_EQ(k.iub[t], c.iub - c.ilb);
    EXPECT_DOUBLE_EQ(k.ub[0], c.iub - c.ilb);
    if (c.shift != 0) {
      // A shift has to leave a record on the stack so that postsolve can add it back.
      ASSERT_EQ(k.stack()->inuse, 2);
      EXPECT_DOUBLE_EQ(k.stack()->rstack[0], c.shift);
    } else {
      // A column already on [0, 1] needs no shift and counts as binary. The other column has range
      // [0, 5], so the count of 1 comes from this one.
      EXPECT_EQ(k.ps.nbin, 1);
    }
    // Sums agree with a fresh set-up.
    const int nmin = k.row_nmin[0], nmax = k.row_nmax[0];
    const double mn = k.row_minres[0], mx = k.row_maxres[0];
    k.refresh(0);
    EXPECT_EQ(nmin, k.row_nmin[0]);
    EXPECT_EQ(nmax, k.row_nmax[0]);
    EXPECT_NEAR(mn, k.row_minres[0], 1e-9);
    EXPECT_NEAR(mx, k.row_maxres[0], 1e-9);
  }
}

// Result 0 refuses the conversion, -1 reports that no integer lies between the bounds, as in [0.3,
// 0.6]. The range up to 2e8 is refused even though the row limits x to 8, so the column's own
// bounds decide.
TEST(MakeJInt, RefusalsAndCrossing) {
  auto d = tarvo_test::make_dense_mip(1, 0, 5, {DenseRow{{1}, 'L', 8}});
  d.lb[0] = -1e9;
  MipKernel k(d, {false});
  EXPECT_EQ(mip_make_j_int(0, &k.pd, k.stack(), &k.par, &k.ps), 0);
  d.lb[0] = 0.3, d.ub[0] = 0.6;
  MipKernel k2(d, {false});
  EXPECT_EQ(mip_make_j_int(0, &k2.pd, k2.stack(), &k2.par, &k2.ps), -1);
  d.lb[0] = 0, d.ub[0] = 2e8;
  MipKernel k3(d, {false});
  EXPECT_EQ(mip_make_j_int(0, &k3.pd, k3.stack(), &k3.par, &k3.ps), 0);
  EXPECT_LT(k3.intmap[0], 0);
}

}  // namespace
