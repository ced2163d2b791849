// The zero rounding program: an equality singleton asking a fractional
// value of an integer column ends it with 0, and puts a continuous column at
// its exact value; on success the slacks are rhs - A x recomputed and the
// point holds every row; the scratch arrays are all zero on every return;
// on random models every point it reports is integral and feasible.
#include <random>

#include "mip/data/lpdata_classify.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

int run_zero(RoundRecord &r) {
  round_ctx c = r.ctx();
  std::fill(r.colstate.begin(), r.colstate.end(), 7);  // the program clears them on return
  std::fill(r.rowstate.begin(), r.rowstate.end(), 7);
  const int got = try_get_mip_sol_zero_round_prg(c, r.colstate.data(), r.rowstate.data());
  EXPECT_TRUE(r.scratch_clear());
  return got;
}

void expect_slacks_recomputed(RoundRecord &r) {
  const round_ctx c = r.ctx();
  for (int i = 0; i < r.k.m; ++i) {
    double act = 0;
    for (int j = 0; j < r.k.n; ++j) act += r.k.d.at(i, j) * c.x[j];
    EXPECT_NEAR(c.resid[i], r.k.rhs[i] - act, 1e-9) << "row " << i;
  }
}

TEST(PreroundZero, FractionalSingletonEqualityEndsTheProgram) {
  DenseMip d = make_dense_mip(2, 0, 5, {{{2, 0}, 'E', 5}, {{1, 1}, 'L', 6}});
  RoundRecord r(d, {true, true});
  r.set_row_classes({RCLS_SINGLETON, RCLS_MIXED});
  EXPECT_EQ(run_zero(r), 0);
  r.k.rhs[0] = 6;  // 2x = 6 fixes x at 3
  EXPECT_EQ(run_zero(r), 1);
  EXPECT_EQ(r.ctx().x[0], 3.0);
  expect_slacks_recomputed(r);
}

// A singleton equality puts a continuous column at its exact value, also
// when that lies within feastol below its bound: clipping it to the bound
// would leave the row short by ten times the gap, past feastol.
TEST(PreroundZero, SingletonEqualityTakesTheExactValueNearABound) {
  DenseMip d = make_dense_mip(2, 0, 5, {{{10, 0}, 'E', 9.9999995}, {{1, 1}, 'L', 6}});
  RoundRecord r(d, {false, true});
  r.k.lb[0] = 1;
  r.set_row_classes({RCLS_SINGLETON, RCLS_MIXED});
  ASSERT_EQ(run_zero(r), 1);
  EXPECT_DOUBLE_EQ(r.ctx().x[0], 0.99999995);
  EXPECT_NEAR(r.ctx().resid[0], 0.0, 1e-12);
  expect_slacks_recomputed(r);
  // Further out than feastol the program ends with 0.
  r.k.rhs[0] = 9.99999;
  EXPECT_EQ(run_zero(r), 0);
}

TEST(PreroundZero, PolishingMovesCostlyColumnsWhileEveryRowHolds) {
  // max x0 + 2 x1 + x2 over packing rows: the zero point holds every row.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, {1, 2, 1}, -1);
  RoundRecord r(d, {true, true, true});
  r.set_row_classes({RCLS_MIXED, RCLS_MIXED});
  r.set_col_classes({3, 3, 3});
  ASSERT_EQ(run_zero(r), 1);
  const round_ctx c = r.ctx();
  std::vector<double> x(c.x, c.x + 3);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d, x));
  EXPECT_GT(tarvo_test::oracle_objective(d, x), 0.0);
  expect_slacks_recomputed(r);
}

TEST(PreroundZero, ReportedPointsOfRandomModelsAreIntegralAndFeasible) {
  std::mt19937 g(5619);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(-1, 4), sense(0, 2), cost(-4, 4);
  int reported = 0;
  for (int t = 0; t < 300; ++t) {
    DenseMip d = make_dense_mip(4, 0, 2, {});
    const char senses[] = {'L', 'G', 'E'};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) d.a.push_back(coef(g));
      d.sense.push_back(senses[sense(g)]), d.rhs.push_back(rhs(g)), ++d.m;
    }
    for (double &c : d.cost) c = cost(g);
    RoundRecord r(d, {true, true, false, true});
    r.set_row_classes({RCLS_MIXED, RCLS_MIXED, RCLS_MIXED});
    r.set_col_classes({6, 3, 4, 6});
    if (run_zero(r) != 1) continue;
    ++reported;
    const round_ctx c = r.ctx();
    std::vector<double> x(c.x, c.x + 4);
    for (int j : {0, 1, 3}) EXPECT_EQ(x[j], std::round(x[j])) << "model " << t;
    for (int i = 0; i < d.m; ++i) {
      double act = 0;
      for (int j = 0; j < 4; ++j) act += d.at(i, j) * x[j];
      const double s = d.rhs[i] - act;
      const bool ok = d.sense[i] == 'L' ? s >= -1e-7 : d.sense[i] == 'G' ? s <= 1e-7 : std::fabs(s) <= 1e-7;
      EXPECT_TRUE(ok) << "model " << t << " row " << i;
    }
    for (int j = 0; j < 4; ++j) {
      EXPECT_GE(x[j], d.lb[j] - 1e-7);
      EXPECT_LE(x[j], d.ub[j] + 1e-7);
    }
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace preround_test

namespace preround_test {
namespace {

TEST(PreroundZero, LadderGivesUpAtOneViolatedRowInTenOrMoreThanAHundred) {
  struct Case {
    int violated, m;
    bool gives_up;
  };
  const Case cases[] = {{10, 100, true}, {9, 100, false}, {1, 10, true}, {0, 5, false},
                        {100, 5000, false}, {101, 5000, true}};
  for (const Case &k : cases)
    EXPECT_EQ(zero_ladder_gives_up(k.violated, k.m), k.gives_up) << k.violated << " of " << k.m;
}

}  // namespace
}  // namespace preround_test
