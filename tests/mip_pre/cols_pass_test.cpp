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
  EXPECT_GT(check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, 0), 0);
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
    auto d =
        make_dense_mip(3, 0, 100, {{{t.a, 1, 1}, 'G', t.rhs}, {{0, 1, 1}, 'L', 150}}, {1, 2, 3});
    d.lb[0] = t.lb, d.ub[0] = 400;
    MipKernel k(d, std::vector<bool>(3, true));
    int cand = 0;
    check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, 0);
    if (k.present(0)) EXPECT_EQ(k.lb[0], t.lb) << t.a << " " << t.rhs;
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(ColumnPassSingleton, EqualitySlackIsReportedAndRemovedOnlyWhenAllowed) {
  // x0 in [0, 10] only in r0: x0 + x1 + x2 = 5, beside r1: x1 + x2 <= 4.
  // The row bounds x0 above by 5, so x0 can be the slack of r0 (r0 turns
  // into x1 + x2 <= 5); without leave to substitute, it is only reported.
  for (const int allow : {0, 1}) {
    auto d = make_dense_mip(3, 0, 10, {{{1, 1, 1}, 'E', 5}, {{0, 1, 1}, 'L', 4}}, {1, -1, -2});
    MipKernel k(d, std::vector<bool>(3, true));
    int cand = 0;
    const int r = check_for_empty_and_singleton_cols(&k.pd, &k.ps, allow, &cand, 0);
    EXPECT_EQ(cand, 1) << allow;
    EXPECT_EQ(k.present(0), allow == 0) << allow;
    EXPECT_EQ(k.rowtype[0] == LPD_ROW_EQ, allow == 0) << allow;
    if (allow == 0) EXPECT_EQ(r, 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(ColumnPassSingleton, RowThatCannotTakeTheSingletonAsSlackIsTestedForForcing) {
  // x0 (cost -1) only in r0: x0 + x1 + x2 <= 0 over integers in [0, 5]:
  // the row is at its least activity, so every column of it sits at 0.
  auto d = make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 0}, {{0, 1, 1}, 'G', 0}}, {-1, 1, 1});
  MipKernel k(d, std::vector<bool>(3, true));
  int cand = 0;
  EXPECT_EQ(check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, 0), 2);
  EXPECT_EQ(cand, 0);
  for (int j = 0; j < 3; ++j)
    if (k.present(j)) EXPECT_EQ(k.ub[j], 0.0) << j;
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(ColumnPassSingleton, TwoTermEqualityIsEliminatedOnlyUnderTheEliminationBit) {
  // x0 in [0, 10] only in r0: x0 + x1 = 5 with x1 in [-20, 20] (the row
  // implies neither bound of x0), x1 also in r1: x1 + x2 <= 12: the
  // doubleton elimination takes r0 when the level has bit 16, and the row
  // stays otherwise.
  for (const int level : {0, 16}) {
    auto d = make_dense_mip(3, 0, 10, {{{1, 1, 0}, 'E', 5}, {{0, 1, 1}, 'L', 12}}, {1, 2, -1});
    d.lb[1] = -20, d.ub[1] = 20;
    MipKernel k(d, std::vector<bool>(3, true));
    int cand = 0;
    check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, level);
    EXPECT_EQ(k.row_on(0), level == 0) << level;
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(ColumnPassSingleton, RowsLeftByAFixedSingletonAreCheckedAtOnce) {
  // x0 (cost 1) only in r0: x0 + x1 <= 10 goes to 0, which leaves r0 the
  // singleton row x1 <= 10: it becomes x1's bound in the same pass.
  auto d = make_dense_mip(3, 0, 20, {{{1, 1, 0}, 'L', 10}, {{0, 1, 1}, 'G', 1}}, {1, -1, 1});
  MipKernel k(d, std::vector<bool>(3, true));
  int cand = 0;
  EXPECT_EQ(check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, 0), 2);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.row_on(0));
  EXPECT_EQ(k.ub[1], 10.0);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(ColumnPassSingleton, SubstitutionReducesEarlierColumnsItLeavesAlone) {
  // x1 (implied free by r0: x0 + x1 = 4, x0 in [0, 3]) is substituted
  // through r0, which leaves x0, already visited, alone in r1:
  // x0 + x2 <= 5; it is reduced at once (cost 1: it goes to 0).
  auto d = make_dense_mip(4, 0, 10,
                          {{{1, 1, 0, 0}, 'E', 4}, {{1, 0, 1, 0}, 'L', 5}, {{0, 0, 1, 1}, 'G', 1}},
                          {1, 0, -1, 1});
  d.ub[0] = 3;
  MipKernel k(d, std::vector<bool>(4, true));
  int cand = 0;
  EXPECT_EQ(check_for_empty_and_singleton_cols(&k.pd, &k.ps, 1, &cand, 0), 2);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_FALSE(k.present(0));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

}  // namespace
