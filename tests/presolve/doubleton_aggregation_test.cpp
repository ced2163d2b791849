// Aggregation of doubleton equalities with fill: sorted matrices, exact
// counts and sums, carried bounds, integrality, numerics refusals, and the
// work-array limits; replays through the postsolve stack.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

int aggregate(MipKernel &k, std::vector<int> rows, int cap = -1) {
  std::vector<int> marks(2 * k.n);
  if (cap < 0) cap = k.n + 4 * k.m + 4 * 16;
  std::vector<int> work(cap);
  return mip_elim_doubleton_cons(&k.pd, marks.data(), work.data(), cap, &k.par, k.stack(), &k.ps,
                                 rows.data(), static_cast<int>(rows.size()));
}

bool sorted(const lmat *a) {
  for (int v = 0; v < a->nvec; ++v)
    for (int p = a->starts[v] + 1; p < a->starts[v + 1]; ++p)
      if (a->indices[p - 1] >= a->indices[p]) return false;
  return true;
}

void expect_fresh_sums(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i], nnz = k.row_nnz[i];
    const double mn = k.row_minres[i], mx = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(nnz, k.row_nnz[i]) << "row " << i;
    EXPECT_EQ(nmin, k.row_nmin[i]) << "row " << i;
    EXPECT_EQ(nmax, k.row_nmax[i]) << "row " << i;
    EXPECT_NEAR(mn, k.row_minres[i], 1e-9) << "row " << i;
    EXPECT_NEAR(mx, k.row_maxres[i], 1e-9) << "row " << i;
  }
}

TEST(Aggregation, FillKeepsMatricesSortedAndCountsExact) {
  // x + y = 1; x in three other rows, y in two rows without x.
  auto d = tarvo_test::make_dense_mip(
      4, 0, 3,
      {DenseRow{{1, 1, 0, 0}, 'E', 1}, DenseRow{{1, 0, 1, 0}, 'L', 3},
       DenseRow{{1, 0, 0, 1}, 'G', 1}, DenseRow{{1, 0, -1, 0}, 'L', 1},
       DenseRow{{0, 1, 1, 0}, 'L', 2}, DenseRow{{0, 2, 0, 1}, 'L', 3}},
      {1, -2, -1, 1});
  MipKernel k(d, {true, true, true, true}, 16);
  const auto opt = tarvo_test::oracle_optimum(d);
  const int nnz0 = k.ps.nnzA;
  ASSERT_EQ(aggregate(k, {0}), 1);
  EXPECT_LT(k.colcnt[1], 0);
  EXPECT_EQ(k.ps.nnzA, nnz0 - 2);
  EXPECT_EQ(k.colcnt[0], 5);
  EXPECT_TRUE(sorted(k.lp.acol));
  EXPECT_TRUE(sorted(k.lp.arow));
  EXPECT_EQ(check_arow_nnz(&k.pd, "aggregation"), 0);
  EXPECT_DOUBLE_EQ(k.ub[0], 1);  // x = 1 - y with y in [0, 3]
  EXPECT_DOUBLE_EQ(k.rhs[4], 1);
  EXPECT_DOUBLE_EQ(k.rhs[5], 1);
  expect_fresh_sums(k);
  expect_replay(k, opt);
}

TEST(Aggregation, NumericsOfTheNewCoefficient) {
  struct Case {
    double b;        // y's coefficient in the second row (x has 1 there)
    int result;
    bool x_in_row1;  // x keeps an entry in row 1
  } cases[] = {{1 - 1e-7, 0, true}, {1 - 1e-5, 1, true}, {1, 1, false}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(
        3, 0, 3, {DenseRow{{1, 1, 0}, 'E', 1}, DenseRow{{1, c.b, 1}, 'L', 3}, DenseRow{{1, 0, 1}, 'L', 4}});
    MipKernel k(d, {false, false, false}, 8);
    EXPECT_EQ(aggregate(k, {0}), c.result) << c.b;
    if (!c.result) continue;
    bool found = false;
    for (auto [i, v] : k.column(0)) found |= i == 1 && k.row_on(1);
    EXPECT_EQ(found, c.x_in_row1) << c.b;
    EXPECT_EQ(check_arow_nnz(&k.pd, "numerics"), 0);
    expect_fresh_sums(k);
  }
}

TEST(Aggregation, IntegerColumnNeedsIntegralRatios) {
  // x + 2y = 3: y = (3 - x) / 2 is not integral for every integer x.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 3, {DenseRow{{1, 2, 0}, 'E', 3}, DenseRow{{1, 0, 1}, 'L', 3}, DenseRow{{1, 0, -1}, 'L', 1}});
  MipKernel k(d, {true, true, true}, 8);
  EXPECT_EQ(aggregate(k, {0}), 0);
  EXPECT_EQ(k.colcnt[1], 1);
  // 2x + 2y = 4 keeps y = 2 - x integral, with y's bounds carried onto x.
  auto d2 = tarvo_test::make_dense_mip(
      3, 0, 3, {DenseRow{{2, 2, 0}, 'E', 4}, DenseRow{{1, 0, 1}, 'L', 3}, DenseRow{{1, 1, -1}, 'L', 1}},
      {0, -1, 0});
  MipKernel k2(d2, {true, true, true}, 8);
  const auto opt = tarvo_test::oracle_optimum(d2);
  EXPECT_EQ(aggregate(k2, {0}), 1);
  expect_replay(k2, opt);
}

TEST(Aggregation, WorkArrayLimits) {
  auto d = tarvo_test::make_dense_mip(
      3, 0, 3, {DenseRow{{1, 1, 0}, 'E', 1}, DenseRow{{1, 0, 1}, 'L', 3}, DenseRow{{0, 1, 1}, 'L', 4}});
  MipKernel k(d, {true, true, true}, 8);
  EXPECT_EQ(aggregate(k, {0}, k.n + 2 * k.m - 1), 0);
  // Room for the row maps but not for a single fill record.
  EXPECT_EQ(aggregate(k, {0}, 4 * k.m + 3), 0);
  EXPECT_EQ(k.colcnt[1], 2);
  EXPECT_EQ(aggregate(k, {0}, 4 * k.m + 8), 0);  // two records: not below two entries
  EXPECT_EQ(aggregate(k, {0}, 4 * k.m + 12), 1);
}

}  // namespace
