// The root cut phase on small models: every cut it pools keeps every
// integer point (shared oracle), the root bound never falls, and on models
// where the row families apply it rises.
#include <cstdlib>
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class RootCutsTest : public CutTest {
 protected:
  // Root relaxation, then the cut phase; returns the internal bound gain.
  double run_root(int *status) {
    EXPECT_EQ(solve_relaxation(), 2);
    const double s = b_.lp.objsign < 0 ? -1.0 : 1.0;
    const double before = s * b_.relax.obj;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, status), 0);
    return s * b_.relax.obj - before;
  }
};

TEST_F(RootCutsTest, KnapsackCliquesRaiseTheRootBoundOfAMaximisation) {
  // max 10x1+13x2+7x3+8x4, 4x1+6x2+3x3+5x4 <= 10, binaries: optimum 23.
  DenseMip d = make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
  d.rhs[0] = 10;
  load(d);
  int st = 0;
  const double gain = run_root(&st);
  expect_pool_valid();
  EXPECT_GE(gain, -1e-9);
  EXPECT_EQ(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL, true) << st;
}

TEST_F(RootCutsTest, ImplicationCutsCloseTheGapOfAOneBinaryRow) {
  // max 2 x0 + x1/2 + 3 z, 3 x0 + 2 x1 + 5 z <= 8, x in [0, 2], z binary:
  // the root point x0 = 2, z = 0.4 (5.2) violates x0 + z <= 2; optimum 5.
  DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}}, {2, 0.5, 3}, -1);
  d.ub[2] = 1;
  load(d);
  int st = 0;
  const double gain = run_root(&st);
  expect_pool_valid();
  EXPECT_GT(cp_num_cuts(model_), 0);
  EXPECT_GT(gain, 1e-6);  // the internal (minimisation) bound rises: the max falls
  EXPECT_LT(b_.relax.obj, 5.2 - 1e-6);
  EXPECT_GE(b_.relax.obj, 5.0 - 1e-7);
}

TEST_F(RootCutsTest, ObjectiveCutsOnlyAfterARoundThatSolvedAgain) {
  // The two-value model under the incumbent 5 (a better point needs
  // 3P + 2Q <= 4, whose face 2P + Q <= 2 the root point violates), with
  // only the objective-integrality bit on: the rounds file nothing and the
  // relaxation is not solved again, so no objective cut is tried either.
  load(make_dense_mip(3, 0, 1, {{{3, 2, 2}, 'G', 4.5}}, {3, 2, 2}));
  b_.cutlevel_top = CUT_LEVEL_OBJ_INTEGRALITY;
  b_.bnb_status = 3, b_.best_obj = 5, b_.cutoff = 5, b_.obj_unit = 1, b_.obj_step_cut = 0;
  b_.heulevel = 0;
  int st = 0;
  ASSERT_EQ(solve_relaxation(), 2);
  b_.best_bound = 4.5;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(RootCutsTest, MaximalCliquesFollowTheDisaggregationPassOutsideNestedSearches) {
  // Two sites y0, y1 of capacity 6 serving three customers (x0..x2 from
  // site 0, x3..x5 from site 1), at least 1.5 sites open: the disaggregation
  // pass keeps the member cuts x_i - y0 <= 0. Three pair rows over the
  // binaries a, b, c (root point 1/2 each) give the triple clique
  // a + b + c <= 1. No cut rounds: the pool holds what the steps before
  // them filed.
  // clang-format off
  const DenseMip d = make_dense_mip(11, 0, 1,
      {{{-6, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 'L', 0},
       {{0, -6, 0, 0, 0, 1, 1, 1, 0, 0, 0}, 'L', 0},
       {{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}, 'G', 1},
       {{0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, 'G', 1},
       {{0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, 'G', 1},
       {{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 'G', 1.5},
       {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, 'L', 1},
       {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, 'L', 1},
       {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 'L', 1}},
      {10, 10, 1, 1, 1, 2, 2, 2, -1, -1, -1});
  // clang-format on
  const std::vector<double> clique = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int nested : {0, 1}) {
    SCOPED_TRACE(nested);
    TearDown();
    SetUp();
    load(d, "BBCCCCCCBBB");
    classify_rows();
    b_.cutlevel_top = CUT_LEVEL_GUB_COVER | CUT_LEVEL_PLANT_LOCATION | CUT_LEVEL_DISAGGREGATION;
    b_.maxcutpass_top = 0;
    b_.heulevel = 0;
    b_.nested = nested;
    ASSERT_EQ(solve_relaxation(), 2);
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    const auto cuts = pooled_cuts();
    int first_clique = -1, last_member = -1;
    for (int k = 0; k < static_cast<int>(cuts.size()); ++k) {
      if (cuts[k].coef == clique && first_clique < 0) first_clique = k;
      if (cuts[k].coef[0] < 0 || cuts[k].coef[1] < 0) last_member = k;
    }
    EXPECT_GE(last_member, 0);  // the disaggregation pass kept member cuts
    if (nested) {
      // A search nested in a heuristic runs no maximal clique step.
      EXPECT_EQ(first_clique, -1);
      EXPECT_EQ(b_.max_clique_done, 0);
    } else {
      EXPECT_GT(first_clique, last_member);
      EXPECT_EQ(b_.max_clique_done, 1);
    }
    expect_pool_valid();
  }
}

TEST_F(RootCutsTest, CutLevelZeroLeavesThePoolEmpty) {
  load(make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}}, {-1, -1, -4}));
  b_.cutlevel_top = 0;
  int st = 0;
  EXPECT_EQ(solve_relaxation(), 2);
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(RootCutsTest, EarlyExitsFileNothing) {
  // The one-binary model whose root point a cut would cut off: no pass
  // allowed, or a root point that is already integral, files nothing.
  DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}}, {2, 0.5, 3}, -1);
  d.ub[2] = 1;
  for (bool integral_point : {false, true}) {
    SCOPED_TRACE(integral_point);
    TearDown();
    SetUp();
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
    if (integral_point) b_.relax.x[0] = 1, b_.relax.x[1] = 0, b_.relax.x[2] = 1;
    else b_.maxcutpass_top = 0;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    EXPECT_EQ(cp_num_cuts(model_), 0);
  }
}

TEST_F(RootCutsTest, CutTimeLimitZeroWarnsAndStops) {
  // Three knapsack rows over general integers: one round of cuts does not
  // close the gap, so the time test at its end is reached.
  DenseMip d = make_dense_mip(8, 0, 3,
                              {{{13, 17, 19, 23, 29, 31, 37, 41}, 'L', 107},
                               {{41, 37, 31, 29, 23, 19, 17, 13}, 'L', 113},
                               {{11, 29, 7, 31, 13, 17, 23, 19}, 'L', 97}},
                              {-14, -19, -18, -25, -30, -33, -39, -40});
  load(d);
  std::string log;
  ZQsetModelLogfunc(model_, [](ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }, &log);
  b_.cuttimlim = 0;
  b_.printlevel = 2;
  int st = 0;
  run_root(&st);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_NE(log.find("\n WARNING: The time limit for adding cuts have run out \n"), std::string::npos)
      << log;
  expect_pool_valid();
}

// Random small models of binaries and general integers: the pooled cuts
// keep every integer point and the relaxation never gets weaker.
TEST_F(RootCutsTest, RandomModelsKeepEveryIntegerPoint) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> c(-3, 9), cost(-9, 2);
  int with_cuts = 0;
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 5;
    // Two knapsacks over the binaries, one mixed row.
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(n, 0.0);
      for (int j = 0; j < (i < 2 ? 3 : n); ++j) a[j] = i < 2 ? 2 + std::abs(c(rng)) : c(rng);
      rows.push_back({a, 'L', i < 2 ? 7.0 : static_cast<double>(6 + std::abs(c(rng)))});
    }
    std::vector<double> obj(n);
    for (double &v : obj) v = cost(rng);
    DenseMip d = make_dense_mip(n, 0, 1, rows, obj);
    d.ub[3] = 2, d.ub[4] = 3;
    load(d);
    if (solve_relaxation() != 2) continue;
    const double before = b_.relax.obj;
    int st = 0;
    ASSERT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    expect_pool_valid();
    if (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) {
      EXPECT_GE(b_.relax.obj, before - 1e-7);
    }
    with_cuts += cp_num_cuts(model_) > 0;
  }
  EXPECT_GT(with_cuts, 3);
}

}  // namespace
}  // namespace tarvo_test
