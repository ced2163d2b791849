// The column eliminator: quick exits, consistency of both matrix copies
// and of the activity sums after the light and the full mode, and replays
// of the reduced optimum on fixed and on random small models.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

struct ElimResult {
  int result, infeasible, timestat;
};

ElimResult eliminate(MipKernel &k, int mode, int sepcontlen = 0, int maxfill = 100) {
  ElimResult r{};
  prestate_rec *prs = &k.pd.prestate;
  std::vector<int> rowpref(k.m, 0);
  r.result = mip_eliminator(&k.pd, &k.lp, &k.ip, k.lb.data(), k.ub.data(), k.cost.data(),
                            k.rhs.data(), k.colcnt.data(), nullptr, nullptr, &k.par, prs, &k.ps,
                            rowpref.data(), k.impint_marks.data(), 1, mode, 0, maxfill,
                            &r.infeasible, sepcontlen, &r.timestat);
  return r;
}

// Both copies compact, sorted and transposes of each other; counts and
// sums agree with a fresh set-up.
void expect_consistent(MipKernel &k) {
  const lmat *ac = k.lp.acol, *ar = k.lp.arow;
  EXPECT_EQ(check_arow_nnz(&k.pd, "eliminator"), 0);
  int nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    const int len = ac->starts[j + 1] - ac->starts[j];
    if (k.colcnt[j] < 0) {
      EXPECT_EQ(len, 0) << "removed column " << j;
      continue;
    }
    EXPECT_EQ(len, k.colcnt[j]) << "column " << j;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      EXPECT_NE(ac->values[p], 0.0);
      EXPECT_TRUE(k.row_on(ac->indices[p]));
      if (p > ac->starts[j]) {
        EXPECT_LT(ac->indices[p - 1], ac->indices[p]);
      }
    }
    nnz += len;
  }
  EXPECT_EQ(ar->starts[k.m], nnz);
  EXPECT_EQ(k.ps.nnzA, nnz);
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i], rn = k.row_nnz[i];
    const double mn = k.row_minres[i], mx = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(rn, k.row_nnz[i]) << "row " << i;
    EXPECT_EQ(nmin, k.row_nmin[i]) << "row " << i;
    EXPECT_EQ(nmax, k.row_nmax[i]) << "row " << i;
    EXPECT_NEAR(mn, k.row_minres[i], 1e-7) << "row " << i;
    EXPECT_NEAR(mx, k.row_maxres[i], 1e-7) << "row " << i;
  }
}

tarvo_test::DenseMip model_a() {
  return tarvo_test::make_dense_mip(
      5, 0, 4,
      {DenseRow{{1, 1, 0, 0, 0}, 'E', 3}, DenseRow{{0, 1, 1, 1, 0}, 'L', 6},
       DenseRow{{1, 0, -1, 0, 1}, 'G', 0}, DenseRow{{0, 0, 1, 1, 1}, 'E', 5}},
      {1, -1, 2, -1, 1});
}

TEST(Eliminator, QuickExits) {
  // No doubleton equality and no short column: mode 1 does nothing.
  std::vector<DenseRow> rows(3, DenseRow{{1, 1, 1}, 'L', 2});
  auto d = tarvo_test::make_dense_mip(3, 0, 1, rows);
  MipKernel k(d, {true, true, true}, 20);
  EXPECT_EQ(eliminate(k, 1).result, 0);
  EXPECT_EQ(k.stack()->inuse, 0);
  // No spare room in the matrices.
  MipKernel k2(model_a(), std::vector<bool>(5, true), 0);
  EXPECT_EQ(eliminate(k2, 0).result, 0);
  EXPECT_EQ(k2.stack()->inuse, 0);
}

TEST(Eliminator, BothModesKeepCopiesConsistentAndReplay) {
  const auto d = model_a();
  const auto opt = tarvo_test::oracle_optimum(d);
  ASSERT_TRUE(opt);
  for (int mode : {1, 0}) {
    MipKernel k(d, std::vector<bool>(5, true), 30);
    const ElimResult r = eliminate(k, mode);
    EXPECT_EQ(r.infeasible, 0);
    EXPECT_EQ(r.result, 1) << "mode " << mode;
    EXPECT_LT(k.ps.nvars, 5) << "mode " << mode;
    expect_consistent(k);
    expect_replay(k, opt);
  }
}

TEST(Eliminator, FreeContinuousColumnGoesWithItsRow) {
  // x5 = x0 + x1 is a continuous column that only defines itself.
  auto d = model_a();
  auto full = tarvo_test::make_dense_mip(
      6, 0, 4,
      {DenseRow{{1, 1, 0, 0, 0, 0}, 'E', 3}, DenseRow{{0, 1, 1, 1, 0, 0}, 'L', 6},
       DenseRow{{1, 0, -1, 0, 1, 0}, 'G', 0}, DenseRow{{0, 0, 1, 1, 1, 0}, 'E', 5},
       DenseRow{{-1, -1, 0, 0, 0, 1}, 'E', 0}},
      {1, -1, 2, -1, 1, 0});
  full.lb[5] = -100, full.ub[5] = 100;
  const auto opt = tarvo_test::oracle_optimum(d);
  MipKernel k(full, {true, true, true, true, true, false}, 30);
  EXPECT_EQ(eliminate(k, 1).result, 1);
  EXPECT_LT(k.colcnt[5], 0);
  expect_consistent(k);
  expect_replay(k, opt);
}

TEST(Eliminator, MeetingImpliedBoundsFixTheColumn) {
  // x <= 3.0000001 - y and x >= 2.9999999 + z with y, z in [0, 1]: the
  // integer column x is fixed at 3 rather than substituted.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 1, {DenseRow{{1, 1, 0}, 'L', 3.0000001}, DenseRow{{1, 0, -1}, 'G', 2.9999999}},
      {1, -1, 1});
  d.ub[0] = 10;
  MipKernel k(d, {true, true, true}, 20);
  const auto opt = tarvo_test::oracle_optimum(d);
  EXPECT_EQ(eliminate(k, 0).result, 1);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_DOUBLE_EQ(k.lb[0], 3);
  expect_consistent(k);
  expect_replay(k, opt);
}

TEST(Eliminator, TwoEntryPivotRowCarriesBounds) {
  // j + o = 4 with j in [0, 10] and o in [0, 10]: substituting j leaves
  // o in [0, 4]; with o in [0, 3] nothing changes.
  for (double oub : {10.0, 3.0}) {
    auto d = tarvo_test::make_dense_mip(
        3, 0, 10, {DenseRow{{1, 1, 0}, 'E', 4}, DenseRow{{1, 0, 1}, 'L', 12}}, {-1, 0, -1});
    d.ub[1] = oub;
    MipKernel k(d, {true, true, true}, 20);
    const auto opt = tarvo_test::oracle_optimum(d);
    EXPECT_EQ(eliminate(k, 0).result, 1);
    ASSERT_LT(k.colcnt[0], 0) << oub;
    EXPECT_DOUBLE_EQ(k.lb[1], 0) << oub;
    EXPECT_DOUBLE_EQ(k.ub[1], std::min(oub, 4.0)) << oub;
    expect_consistent(k);
    expect_replay(k, opt);
  }
}

TEST(Eliminator, RandomSmallModelsKeepTheirOptimum) {
  std::mt19937 rng(7);
  // Mostly unit coefficients and equality rows, so that many substitutions
  // pass the integrality test.
  std::uniform_int_distribution<int> coef(-2, 2), sense(0, 3), rhs(0, 4), bit(0, 2);
  const double units[] = {-1, 1, 1, 2, -1};
  std::uniform_int_distribution<int> unit(0, 4);
  int eliminated = 0;
  for (int t = 0; t < 150; ++t) {
    const int n = 6, m = 5;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "EELG"[sense(rng)], static_cast<double>(rhs(rng))};
      for (int j = 0; j < n; ++j)
        if (bit(rng) == 0) r.coef[j] = units[unit(rng)];
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    const auto d = tarvo_test::make_dense_mip(n, 0, 2, rows, cost);
    const auto opt = tarvo_test::oracle_optimum(d);
    for (int mode : {1, 0}) {
      MipKernel k(d, std::vector<bool>(n, true), 40);
      const ElimResult r = eliminate(k, mode);
      if (r.infeasible) {
        EXPECT_FALSE(opt.has_value()) << "model " << t;
        continue;
      }
      ASSERT_NE(r.result, 3);
      eliminated += n - k.ps.nvars;
      expect_consistent(k);
      expect_replay(k, opt);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "model " << t << " mode " << mode;
        return;
      }
    }
  }
  EXPECT_GT(eliminated, 0);
}

}  // namespace
