// The greedy fixing of single-row models: columns proven at their full
// range or at zero are fixed, every other shape is left alone, and random
// single-row integer models keep their optimum through the fixings.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_simple_redu.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

TEST(OneRowKnapsack, FixesWhatTheBoundProves) {
  // max 10 x0 + 6 x1 + x2, 2 x0 + 3 x1 + 3 x2 <= 7 over binaries: the
  // greedy takes x0 and x1 (S = 16); x2 is critical (2/3 of it fits,
  // ratio 1/3), so U = 16 2/3; without x0 the bound is at most
  // 16 2/3 - 10 + 2/3, without x1 at most 16 2/3 - 6 + 1, both below 16:
  // x0 and x1 are fixed at 1.
  auto d = make_dense_mip(3, 0, 1, {{{2, 3, 3}, 'L', 7}}, {10, 6, 1}, -1);
  MipKernel k(d, {true, true, true});
  ASSERT_EQ(mip_pre_one_row_knap(&k.pd, &k.ps), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.present(1));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(OneRowKnapsack, OtherShapesAreLeftAlone) {
  struct Case {
    const char *what;
    tarvo_test::DenseMip d;
    std::vector<bool> ints;
  } cases[] = {
      {"an equality row", make_dense_mip(2, 0, 3, {{{1, 2}, 'E', 4}}, {-1, -1}), {true, true}},
      {"a continuous column", make_dense_mip(2, 0, 3, {{{1, 2}, 'L', 4}}, {-1, -1}), {true, false}},
      {"two rows", make_dense_mip(2, 0, 3, {{{1, 2}, 'L', 4}, {{1, -1}, 'L', 2}}, {-1, -1}),
       {true, true}},
      {"a negative shifted capacity", make_dense_mip(2, 1, 3, {{{1, 2}, 'L', 2}}, {-1, -1}),
       {true, true}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints);
    EXPECT_EQ(mip_pre_one_row_knap(&k.pd, &k.ps), 0);
    EXPECT_EQ(k.ps.nvars, c.d.n);
  }
  // An infinite lower bound.
  auto d = make_dense_mip(2, 0, 3, {{{1, 2}, 'L', 4}}, {-1, -1});
  d.lb[0] = -1e30;
  MipKernel k(d, {true, true});
  EXPECT_EQ(mip_pre_one_row_knap(&k.pd, &k.ps), 0);
}

TEST(OneRowKnapsack, RandomSingleRowModelsKeepTheirOptimum) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coef(-3, 5), rhs(0, 12), ub(1, 3), c(-4, 4);
  int fixed = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 5;
    DenseRow r{std::vector<double>(n), t % 3 ? 'L' : 'G', static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = coef(rng);
    if (r.sense == 'G') r.rhs = -r.rhs;
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    auto d = make_dense_mip(n, 0, 1, {r}, cost, t % 2 ? -1 : 1);
    for (int j = 0; j < n; ++j) d.ub[j] = ub(rng);
    MipKernel k(d, std::vector<bool>(n, true));
    const int res = mip_pre_one_row_knap(&k.pd, &k.ps);
    ASSERT_GE(res, 0);
    ASSERT_LE(res, 1);
    fixed += n - k.ps.nvars;
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(fixed, 200);
}

}  // namespace
