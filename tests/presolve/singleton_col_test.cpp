// Singleton columns: dual arguments, implied free columns removed with
// their row, integer singletons, slack removal, dual fixing of short
// columns, and row deletion handing new singletons to the reduction.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

int sing(MipKernel &k, int j, int allowslack = 1) {
  std::vector<int> list(k.n + 1);
  return mip_check_singleton_col(&k.pd, k.stack(), &k.par, &k.ps, allowslack, j, 1,
                                 static_cast<int>(list.size()), list.data(), nullptr, nullptr);
}

TEST(SingletonCol, FreeColumnInLessRowGoesWithItsRow) {
  // x free, x + y + z <= 4, y, z in [0, 5]; zero cost on x.
  auto d = tarvo_test::make_dense_mip(3, 0, 5, {DenseRow{{1, 1, 1}, 'L', 4}, DenseRow{{0, 1, 1}, 'G', 1}},
                                      {0, 1, 2});
  d.lb[0] = -1e30, d.ub[0] = 1e30;
  MipKernel k(d, {false, true, true});
  EXPECT_EQ(sing(k, 0), 2);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_TRUE(k.rowflags[0] & ROWF_REMOVED);
  EXPECT_DOUBLE_EQ(k.cost[1], 1);
  EXPECT_DOUBLE_EQ(k.lp.objconst, 0);
  EXPECT_EQ(k.colcnt[1], 1);
  // The oracle cannot enumerate the free original column: min y + 2z with
  // y + z >= 1 is 1.
  expect_replay(k, 1.0);
}

TEST(SingletonCol, DualArgumentsOnAnUnboundedColumn) {
  // min -x, x continuous in [0, inf): coefficient -1 in a <= row leaves x
  // free to grow (infeasible or unbounded); +1 makes the row an equality.
  for (double a : {-1.0, 1.0}) {
    auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{a, 1}, 'L', 4}}, {-1, 0});
    d.ub[0] = 1e30;
    MipKernel k(d, {false, true});
    const int s = sing(k, 0, 0);
    if (a < 0) {
      EXPECT_EQ(s, PRESOLVE_PASS_INFORUNB);
    } else {
      EXPECT_EQ(k.rowtype[0], 0);
      EXPECT_EQ(k.row_nnz[0], 2);
      EXPECT_GE(s, 1);
    }
  }
}

TEST(SingletonCol, DualArgumentFixesAtABound) {
  // min x - y, x integer in [1, 4] only in x + y <= 6: lowering x never
  // hurts the row and helps the objective, so x is fixed at 1.
  auto d = tarvo_test::make_dense_mip(2, 1, 4, {DenseRow{{1, 1}, 'L', 6}}, {1, -1});
  MipKernel k(d, {true, true});
  const auto opt = tarvo_test::oracle_optimum(d);
  EXPECT_EQ(sing(k, 0), 2);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_DOUBLE_EQ(k.ub[0], 1);
  expect_replay(k, opt);
}

TEST(SingletonCol, IntegerImpliedFreeNeedsEqualMagnitudes) {
  // 2x + 2y - 2z = 4 eliminates the free integer x; 2x + 3y + 3z = 4 does not.
  struct Case {
    std::vector<double> coef;
    bool eliminated;
  } cases[] = {{{2, 2, -2}, true}, {{2, 3, 3}, false}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(3, 0, 3, {DenseRow{c.coef, 'E', 4}}, {0, 1, 1});
    d.lb[0] = -1e30, d.ub[0] = 1e30;
    MipKernel k(d, {true, true, true});
    const int s = sing(k, 0, 0);
    EXPECT_EQ(k.colcnt[0] < 0, c.eliminated) << c.coef[1];
    if (c.eliminated) {
      EXPECT_EQ(s, 2);
      expect_replay(k, 0.0);
    }
  }
}

TEST(SingletonCol, EqualityWithOneImpliedBoundBecomesAnInequality) {
  // x + y + z = 4 with x continuous in [0, 10], y, z in [0, 5]: the row
  // implies x <= 4 but not x >= 0, so x becomes the row's slack: y + z <= 4.
  auto d = tarvo_test::make_dense_mip(3, 0, 5, {DenseRow{{1, 1, 1}, 'E', 4}}, {0, -1, -1});
  d.ub[0] = 10;
  MipKernel k(d, {false, true, true});
  const double minres = k.row_minres[0];
  EXPECT_EQ(sing(k, 0), 1);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_EQ(k.rowtype[0], 1);
  EXPECT_DOUBLE_EQ(k.rhs[0], 4);
  EXPECT_DOUBLE_EQ(k.row_minres[0], minres);
  const int nmin = k.row_nmin[0], nmax = k.row_nmax[0];
  const double mx = k.row_maxres[0];
  k.refresh(0);
  EXPECT_EQ(nmin, k.row_nmin[0]);
  EXPECT_EQ(nmax, k.row_nmax[0]);
  EXPECT_DOUBLE_EQ(minres, k.row_minres[0]);
  EXPECT_DOUBLE_EQ(mx, k.row_maxres[0]);
  expect_replay(k, -4.0);
}

TEST(SingletonCol, DualFixingByColumnClass) {
  // Column 0 in two <= rows with positive coefficients (class 3).
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'L', 6}, DenseRow{{2, 1}, 'L', 8}},
                                      {1, -1});
  MipKernel k(d, {true, true});
  const auto opt = tarvo_test::oracle_optimum(d);
  EXPECT_EQ(sing(k, 0), 2);
  EXPECT_EQ(k.colclass[0], 3);
  EXPECT_DOUBLE_EQ(k.ub[0], 0);
  expect_replay(k, opt);
  // Class 4 with cost -1 and an infinite upper bound: no fixing at infinity.
  auto d2 = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{-1, 1}, 'L', 6}, DenseRow{{-2, 1}, 'L', 8}},
                                       {-1, 0});
  d2.ub[0] = 1e30;
  MipKernel k2(d2, {true, true});
  EXPECT_EQ(sing(k2, 0), PRESOLVE_PASS_INFORUNB);
  // More than 20 nonzeros: nothing, class not written.
  std::vector<DenseRow> rows(21, DenseRow{{1}, 'L', 3});
  auto d3 = tarvo_test::make_dense_mip(1, 0, 5, rows, {1});
  MipKernel k3(d3, {true});
  k3.colclass[0] = 1;
  EXPECT_EQ(sing(k3, 0), 0);
  EXPECT_EQ(k3.colclass[0], 1);
}

TEST(SingletonCol, RowDeletionOffersNewSingletons) {
  // y sits in rows 0 and 1; deleting row 1 leaves y a singleton of row 0,
  // where the dual argument fixes it.
  auto d = tarvo_test::make_dense_mip(2, 0, 3, {DenseRow{{1, 1}, 'L', 5}, DenseRow{{0, 1}, 'L', 9}},
                                      {0, 1});
  MipKernel k(d, {true, true});
  std::vector<int> work(k.n + 1), list(k.n + 1);
  int len = 0;
  EXPECT_EQ(delete_row(1, &k.pd, &k.ps, 1, static_cast<int>(work.size()), work.data(), &len,
                       list.data(), 0, "test"),
            0);
  EXPECT_LT(k.colcnt[1], 0);
  ASSERT_GE(len, 1);
  EXPECT_EQ(list[0], 1);
}

TEST(SingletonCol, CascadeOverTheSingletonsOfARow) {
  // Row 0 holds the singletons x0 (cost 1) and x1 (cost 1) beside x2; both
  // are fixed at their lower bounds by the dual argument, columns from
  // jlimit on are left to the caller.
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {DenseRow{{1, 1, 1}, 'L', 5}, DenseRow{{0, 0, 1}, 'G', 1}},
                                      {1, 1, 1});
  MipKernel k(d, {true, true, true});
  std::vector<int> list(k.n + 1), removed(k.m + 1);
  int nrem = 0;
  EXPECT_EQ(mip_check_cols_in_row(0, &k.pd, &k.ps, static_cast<int>(list.size()), list.data(), &nrem,
                                  removed.data(), 0, 1),
            1);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_EQ(k.colcnt[1], 1);  // at or beyond jlimit
  EXPECT_EQ(mip_check_cols_in_row(0, &k.pd, &k.ps, static_cast<int>(list.size()), list.data(), &nrem,
                                  removed.data(), 0, 3),
            1);
  EXPECT_LT(k.colcnt[1], 0);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

}  // namespace
