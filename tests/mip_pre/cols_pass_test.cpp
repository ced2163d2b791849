// The column pass of the simple stage on working records: what it shifts
// or removes keeps the model's optimum through the postsolve replay.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_pre.h"

namespace {

using tarvo_test::make_dense_mip;

TEST(ColumnPassShift, SingletonWithALargeLowerBoundStartsAtZero) {
  // min x0 + 2 x1 + 3 x2 over integers, x0 in [150, 400] only in
  //   r0: x0 + x1 + x2 >= 200, beside r1: x1 + x2 <= 150.
  // x0 = 150 + x0' with x0' in [0, 250]: r0 reads x0' + x1 + x2 >= 50 and
  // the objective gains the constant 150.
  auto d = make_dense_mip(3, 0, 100, {{{1, 1, 1}, 'G', 200}, {{0, 1, 1}, 'L', 150}}, {1, 2, 3});
  d.lb[0] = 150, d.ub[0] = 400;
  MipKernel k(d, std::vector<bool>(3, true));
  const int before = k.stack()->inuse;
  int cand = 0;
  EXPECT_GT(check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand), 0);
  ASSERT_TRUE(k.present(0));
  EXPECT_EQ(k.lb[0], 0.0);
  EXPECT_EQ(k.ub[0], 250.0);
  EXPECT_EQ(k.rhs[0], 50.0);
  EXPECT_EQ(k.lp.objconst, 150.0);
  EXPECT_GT(k.stack()->inuse, before);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(ColumnPassShift, ShiftNeedsAUnitCoefficientAndARoomyRightHandSide) {
  // Table of rows for the singleton x0 in [150, 400]: a coefficient of 2,
  // a right-hand side that the shift would more than reverse, and a lower
  // bound of exactly 100 all leave x0 where it is.
  struct row_case {
    double a, rhs, lb;
  };
  for (const row_case t : {row_case{2, 400, 150}, row_case{1, 60, 150}, row_case{1, 200, 100}}) {
    auto d = make_dense_mip(3, 0, 100, {{{t.a, 1, 1}, 'G', t.rhs}, {{0, 1, 1}, 'L', 150}},
                            {1, 2, 3});
    d.lb[0] = t.lb, d.ub[0] = 400;
    MipKernel k(d, std::vector<bool>(3, true));
    int cand = 0;
    check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand);
    if (k.present(0)) EXPECT_EQ(k.lb[0], t.lb) << t.a << " " << t.rhs;
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

}  // namespace
