// Simple dual fixing on working records: the columns it fixes sit at the
// bound their cost favours in some optimal point (the reduced model's
// optimum replays to the enumerated one), and a costed column that nothing
// holds back is reported as an unbounded direction, never as an unbounded
// model, since the rows may still admit no point at all.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_simple_redu.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

TEST(SimpleDualFix, FixesOnlyColumnsNoRowHoldsBack) {
  // min x0 - x1 + x2 + 0 x3 on [0, 3]:
  //   x0 + x1 + x2 <= 5  (blocks increases of all three)
  //   x1 - x2 >= -1      (blocks a decrease of x1, an increase of x2)
  //   x3 - x2 = 0        (x2 and x3 locked both ways)
  // x0 has no row blocking a decrease and a positive cost: fixed at 0.
  // x1 is blocked both ways, x2 and x3 sit in an equality: left alone.
  auto d = make_dense_mip(4, 0, 3,
                          {{{1, 1, 1, 0}, 'L', 5}, {{0, 1, -1, 0}, 'G', -1}, {{0, 0, -1, 1}, 'E', 0}},
                          {1, -1, 1, 0});
  MipKernel k(d, std::vector<bool>(4, true));
  ASSERT_EQ(simple_dual_fix(&k.pd, &k.ps), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_TRUE(k.present(1));
  EXPECT_TRUE(k.present(2));
  EXPECT_TRUE(k.present(3));
  EXPECT_EQ(simple_dual_fix(&k.pd, &k.ps), 0);  // nothing left to fix
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(SimpleDualFix, MaximisationFixesAtTheUpperBound) {
  // max 2 x0 + x1 with x0 only in a >= row: raising x0 never hurts.
  auto d = make_dense_mip(2, 0, 4, {{{1, 1}, 'G', 2}, {{0, 1}, 'L', 3}}, {2, 1}, -1);
  MipKernel k(d, std::vector<bool>(2, true));
  ASSERT_EQ(simple_dual_fix(&k.pd, &k.ps), 1);
  EXPECT_FALSE(k.present(0));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(SimpleDualFix, CostedColumnWithAnInfiniteFavouredBoundIsOnlyADirection) {
  // min -y with y unbounded above and only in y - x0 >= 0; the rows
  // x0 + x1 >= 3 over binaries admit no point, so the model is infeasible.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 3}, {{-1, 0, 1}, 'G', 0}}, {0, 0, -1});
  d.ub[2] = 1e30;
  MipKernel k(d, {true, true, false});
  EXPECT_EQ(simple_dual_fix(&k.pd, &k.ps), PRESOLVE_PASS_INFORUNB);
  // A negligible cost leaves the column alone instead (x1, held back only
  // from below and without cost, still goes to its upper bound).
  auto d2 = d;
  d2.cost[2] = -1e-11;
  MipKernel k2(d2, {true, true, false});
  EXPECT_EQ(simple_dual_fix(&k2.pd, &k2.ps), 1);
  EXPECT_FALSE(k2.present(1));
  EXPECT_TRUE(k2.present(2));
}

// Random all-integer models: after dual fixing the reduced optimum replays
// to the enumerated optimum of the model.
TEST(SimpleDualFix, RandomModelsKeepTheirOptimum) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> sense(0, 3), rhs(0, 4), bit(0, 2), coef(-2, 2), c(-3, 3);
  int fixed = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 5, m = 3;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "LLGE"[sense(rng)], static_cast<double>(rhs(rng))};
      for (int j = 0; j < n; ++j)
        if (bit(rng) == 0) r.coef[j] = coef(rng);
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(n, 0, 2, rows, cost, t % 2 ? -1 : 1);
    MipKernel k(d, std::vector<bool>(n, true));
    const int r = simple_dual_fix(&k.pd, &k.ps);
    ASSERT_GE(r, 0) << "model " << t;
    fixed += r;
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(fixed, 50);  // the family does exercise the fixing
}

}  // namespace
