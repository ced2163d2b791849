// Doubleton equations and equality rows of two binaries: eliminations,
// lattice shrinking of integer ranges, substitution into a second row with
// both matrices kept sorted, and the set-row reductions; each checked by
// replaying the reduced optimum through the postsolve stack.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

int eli(MipKernel &k, int r, std::vector<int> *list = nullptr) {
  return mip_eli_doubleton(&k.pd, k.stack(), &k.par, &k.ps, r, nullptr, nullptr,
                           list ? list->data() : nullptr, list ? static_cast<int>(list->size()) : 0,
                           1, 0);
}

void classify_all(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
}

TEST(TestNewEl, Classes) {
  EXPECT_EQ(test_new_el(3, 1e-8, 1, 1e-10, 1e-7, 100), 0);
  EXPECT_EQ(test_new_el(3, 1e-16, 1, 1e-10, 1e-7, 100), 2);
  EXPECT_EQ(test_new_el(3, 0.5, 1, 1e-10, 1e-7, 100), 1);
  EXPECT_EQ(test_new_el(4, 2000, 1, 1e-10, 1e-7, 100), 0);  // long row, large growth
  EXPECT_EQ(test_new_el(3, 2000, 1, 1e-10, 1e-7, 100), 1);  // short row keeps it
}

TEST(Doubleton, IntegerRatioShrinksKeptColumnToLattice) {
  // 2x + 3y = 6: x = 3 - 1.5y needs y even.
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {DenseRow{{2, 3}, 'E', 6}}, {1, 1});
  d.lb[1] = 1, d.ub[1] = 9;
  MipKernel k(d, {true, true});
  EXPECT_EQ(eli(k, 0), 1);
  EXPECT_EQ(k.ilb[1], 2);
  EXPECT_EQ(k.iub[1], 8);
  EXPECT_DOUBLE_EQ(k.lb[1], 2);
  EXPECT_EQ(k.colcnt[0], 1);  // nothing eliminated
  expect_replay(k, 2.0);
}

TEST(Doubleton, ReplayOfTheLatticeModel) {
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {DenseRow{{2, 3}, 'E', 6}}, {1, 1});
  MipKernel k(d, {true, true});
  EXPECT_GE(eli(k, 0), 0);
  expect_replay(k, 2.0);
}

TEST(Doubleton, RatioLimitAndRolesOfTheColumns) {
  // x + 10y = 5 with x the singleton: |10| > 5|1| + 1, nothing happens.
  auto d1 = tarvo_test::make_dense_mip(2, 0, 1, {DenseRow{{1, 10}, 'E', 5}});
  d1.ub[0] = 10;
  MipKernel k1(d1, {false, true});
  EXPECT_EQ(eli(k1, 0), 0);
  EXPECT_EQ(k1.stack()->inuse, 0);
  // 10x + y = 5, x continuous in [0, 1]: x goes, y gets [0, 5].
  auto d2 = tarvo_test::make_dense_mip(2, 0, 10, {DenseRow{{10, 1}, 'E', 5}}, {0, -1});
  d2.ub[0] = 1;
  MipKernel k2(d2, {false, true});
  EXPECT_EQ(eli(k2, 0), 2);
  EXPECT_LT(k2.colcnt[0], 0);
  EXPECT_EQ(k2.iub[k2.intmap[1]], 5);
  EXPECT_DOUBLE_EQ(k2.ub[1], 5);
  EXPECT_TRUE(k2.rowflags[0] & ROWF_REMOVED);
  expect_replay(k2, -5.0);
}

TEST(Doubleton, InequalityRowIsNeverEliminated) {
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {DenseRow{{1, 1}, 'L', 5}});
  MipKernel k(d, {true, true});
  EXPECT_EQ(eli(k, 0), 0);
  EXPECT_EQ(k.stack()->inuse, 0);
}

TEST(Doubleton, SubstitutionIntoSecondRowKeepsMatricesSorted) {
  // a + d = 4; a also in 2a + b + c <= 10; d also in d - c >= 0.
  auto dm = tarvo_test::make_dense_mip(
      4, 0, 5,
      {DenseRow{{1, 0, 0, 1}, 'E', 4}, DenseRow{{2, 1, 1, 0}, 'L', 10},
       DenseRow{{0, 0, -1, 1}, 'G', 0}},
      {1, -2, -1, 1});
  MipKernel k(dm, {true, true, true, true});
  const int nnz0 = k.ps.nnzA;
  const auto opt = tarvo_test::oracle_optimum(dm);
  ASSERT_TRUE(opt);
  EXPECT_EQ(eli(k, 0), 2);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_EQ(k.ps.nnzA, nnz0 - 2);
  EXPECT_EQ(check_arow_nnz(&k.pd, "test"), 0);
  const auto r1 = k.row(1);
  ASSERT_EQ(r1.size(), 3u);
  EXPECT_EQ(r1[0].first, 1);
  EXPECT_EQ(r1[1].first, 2);
  EXPECT_EQ(r1[2].first, 3);
  EXPECT_DOUBLE_EQ(r1[2].second, -2);
  EXPECT_DOUBLE_EQ(k.rhs[1], 2);
  const auto cd = k.column(3);
  std::vector<int> rows;
  for (auto [i, v] : cd)
    if (k.row_on(i)) rows.push_back(i);
  EXPECT_EQ(rows, (std::vector<int>{1, 2}));
  EXPECT_EQ(k.colcnt[3], 2);
  EXPECT_EQ(k.iub[3], 4);  // d = 4 - a with a in [0, 5]
  // Activity sums match a fresh set-up.
  for (int i = 1; i < 3; ++i) {
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i], nnz = k.row_nnz[i];
    const double mn = k.row_minres[i], mx = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(nmin, k.row_nmin[i]);
    EXPECT_EQ(nmax, k.row_nmax[i]);
    EXPECT_EQ(nnz, k.row_nnz[i]);
    EXPECT_NEAR(mn, k.row_minres[i], 1e-9);
    EXPECT_NEAR(mx, k.row_maxres[i], 1e-9);
  }
  expect_replay(k, *opt);
}

TEST(Doubleton, BinaryPairThroughEliminationAndSetRows) {
  // max 2z + x, x + y = 1, x + y + z <= 1: optimum 1 (z must be 0).
  auto dm = tarvo_test::make_dense_mip(3, 0, 1,
                                       {DenseRow{{1, 1, 0}, 'E', 1}, DenseRow{{1, 1, 1}, 'L', 1}},
                                       {1, 0, 2}, -1);
  {
    MipKernel k(dm, {true, true, true});
    classify_all(k);
    std::vector<int> marks(k.m, 0);
    EXPECT_EQ(mip_doubleton_sparse(&k.pd, k.stack(), &k.par, &k.ps, 0, nullptr, nullptr,
                                   marks.data(), k.m),
              1);
    EXPECT_LT(k.colcnt[2], 0);
    EXPECT_DOUBLE_EQ(k.ub[2], 0);
    EXPECT_TRUE(k.rowflags[1] & ROWF_REMOVED);
    expect_replay(k, 1.0);
  }
  {
    MipKernel k(dm, {true, true, true});
    classify_all(k);
    EXPECT_EQ(eli(k, 0), 2);
    expect_replay(k, 1.0);
  }
}

TEST(BinaryDoubleton, SetRowCases) {
  struct Case {
    const char *name;
    std::vector<double> row0;  // the doubleton equality over x, y, w
    double rhs0;
    std::vector<double> row1;
    char sense1;
    double rhs1;
    int col;       // column checked afterwards
    double value;  // its fixed value (or -1: present)
    bool row1_removed;
    double rhs1_after;
  } cases[] = {
      {"both false", {1, 1, 0}, 0, {1, 1, 1}, 'L', 2, 0, 0, false, 2},
      {"complemented packing", {1, 1, 0}, 1, {1, -1, 0}, 'L', 0, 1, 1, false, 1},
      {"proportional pair", {1, 1, 0}, 1, {2, 2, 1}, 'L', 5, 2, -1, false, 3},
  };
  for (const Case &c : cases) {
    auto dm = tarvo_test::make_dense_mip(
        3, 0, 1, {DenseRow{c.row0, 'E', c.rhs0}, DenseRow{c.row1, c.sense1, c.rhs1}});
    dm.ub[2] = 3;
    MipKernel k(dm, {true, true, true});
    classify_all(k);
    // x + y = 0 keeps the packing class it had before its other columns
    // were fixed at 0.
    if (c.rhs0 == 0) k.rowclass[0] = 3;
    ASSERT_TRUE(k.rowclass[0] == 3 || k.rowclass[0] == 15) << c.name;
    std::vector<int> marks(k.m, 0);
    const auto before = tarvo_test::oracle_points(dm);
    EXPECT_EQ(mip_doubleton_sparse(&k.pd, k.stack(), &k.par, &k.ps, 0, nullptr, nullptr,
                                   marks.data(), k.m),
              1)
        << c.name;
    if (c.value >= 0) {
      EXPECT_LT(k.colcnt[c.col], 0) << c.name;
      EXPECT_DOUBLE_EQ(k.lb[c.col], c.value) << c.name;
    }
    if (!(k.rowflags[1] & ROWF_REMOVED)) {
      EXPECT_NEAR(k.rhs[1], c.rhs1_after, 1e-12) << c.name;
    }
    // Every original point maps onto the reduced model's box and rows.
    const auto red = k.reduced();
    for (const auto &x : before) {
      std::vector<double> xr = x;
      for (int j = 0; j < k.n; ++j)
        if (!k.present(j)) xr[j] = 0;
      EXPECT_TRUE(tarvo_test::oracle_feasible(red, xr))
          << c.name << " point " << x[0] << "," << x[1] << "," << x[2] << " m=" << red.m
          << " ub2=" << red.ub[2] << " rhs=" << (red.m ? red.rhs[0] : 0);
    }
  }
}

TEST(BinaryDoubleton, NeedsMarksCoveringTheRows) {
  auto dm = tarvo_test::make_dense_mip(2, 0, 1, {DenseRow{{1, 1}, 'E', 0}});
  MipKernel k(dm, {true, true});
  classify_all(k);
  EXPECT_EQ(mip_doubleton_sparse(&k.pd, k.stack(), &k.par, &k.ps, 0, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(k.colcnt[0], 1);
}

}  // namespace

namespace {

// An infeasible model whose doubleton equation -3x1 - 2x4 = -1 carries the
// contradiction: x1 in [-1, -0.5] (from 4x1 <= -2) leaves no binary x4.
// Eliminating x1 into 4x1 <= -2 fixes x4 at 1 and must then see the row
// 4(1 - 2x4)/3 <= -2 fail, not drop it.
tarvo_test::DenseMip infeasible_doubleton_model() {
  auto d = tarvo_test::make_dense_mip(5, 0, 1,
                                      {DenseRow{{0, -3, 0, 0, -2}, 'E', -1},
                                       DenseRow{{1, 0, -1, 0, 0}, 'E', 4},
                                       DenseRow{{0, 0, 4, 3, 0}, 'L', 5},
                                       DenseRow{{-1, 0, -3, 0, 0}, 'L', 5},
                                       DenseRow{{0, 4, 0, 0, 0}, 'L', -2},
                                       DenseRow{{0, 0, 2, 0, 2}, 'L', -1}},
                                      {1, -1, 2, 1, -2});
  d.lb = {-1, -1, -2, 0, 0};
  d.ub = {4, 0, -1, 1, 1};
  return d;
}

}  // namespace

TEST(Doubleton, InfeasibleEquationIsNotReducedAway) {
  const auto d = infeasible_doubleton_model();
  MipKernel k(d, {false, false, true, true, true});
  classify_all(k);
  std::vector<int> list(64);
  // The substituted row 4 needs x4 >= 1.25 while x4 is fixed at 1.
  EXPECT_EQ(eli(k, 0, &list), -1);
}
