// Random small mixed-integer models solved with the presolve off and on:
// the status and the optimum must agree, and the presolved point must meet
// every loaded row, bound and integrality.
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

Spec random_model(std::mt19937 &rng, int nmax = 10, int mmax = 7) {
  std::uniform_int_distribution<int> nd(3, nmax), md(2, mmax), coef(-4, 4), kind(0, 5), bnd(0, 4);
  Spec s;
  const int n = nd(rng), m = md(rng);
  for (int j = 0; j < n; ++j) {
    const int k = kind(rng);
    s.types += k < 2 ? 'C' : k < 4 ? 'I' : 'B';
    const double lo = s.types.back() == 'B' ? 0 : -bnd(rng) / 2;
    const double hi = s.types.back() == 'B' ? 1 : lo + 1 + bnd(rng);
    s.lb.push_back(lo), s.ub.push_back(hi);
    s.cost.push_back(coef(rng) + (s.types.back() == 'C' ? 0.5 : 0.0));
  }
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(n);
    for (double &a : row) a = coef(rng) * (kind(rng) < 3 ? 1.0 : 0.0);
    s.rows.push_back(row);
    const int t = kind(rng);
    s.sense += t < 3 ? 'L' : t < 5 ? 'G' : 'E';
    s.rhs.push_back(coef(rng) + 2);
  }
  s.objsense = kind(rng) < 3 ? ZQ_MIN : ZQ_MAX;
  return s;
}

// TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen the run.
TEST_F(PresolvedSolve, RandomModelsAgreeWithAndWithoutPresolve) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 rng(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 2026);
  const int count = count_env ? std::atoi(count_env) : 400;
  int optimal = 0;
  for (int t = 0; t < count; ++t) {
    const Spec s = random_model(rng);
    SCOPED_TRACE(t);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << "pass " << pass;
      if (status[pass] != ZQ_STATUS_OPTIMAL) continue;
      obj[pass] = mip_obj();
      if (!pass) continue;
      const Loaded loaded = read_loaded(model_);
      const std::vector<double> x = mip_x();
      const Violation v = violation(loaded, x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      EXPECT_NEAR(objective(loaded, x), obj[1], 1e-6);
    }
    EXPECT_EQ(status[1], status[0]);
    if (status[0] == ZQ_STATUS_OPTIMAL && status[1] == ZQ_STATUS_OPTIMAL) {
      ++optimal;
      EXPECT_NEAR(obj[1], obj[0], 1e-6);
    }
  }
  EXPECT_GT(optimal, 30);  // the family is not all infeasible
}

// A larger family (up to 12 columns and 9 rows) through the search with the
// presolve off and on: every solve returns without an error (a search that
// lost track of its nodes stops with a fatal error), and both agree.
TEST_F(PresolvedSolve, LargerRandomModelsSolveWithoutFatalStops) {
  std::mt19937 rng(7);
  int optimal = 0;
  for (int t = 0; t < 3000; ++t) {
    const Spec s = random_model(rng, 12, 9);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0) << "model " << t;
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << "model " << t << " pass " << pass;
      if (status[pass] == ZQ_STATUS_OPTIMAL) obj[pass] = mip_obj();
    }
    ASSERT_EQ(status[1], status[0]) << "model " << t;
    if (status[0] != ZQ_STATUS_OPTIMAL) continue;
    ++optimal;
    ASSERT_NEAR(obj[1], obj[0], 1e-6) << "model " << t;
  }
  EXPECT_GT(optimal, 300);
}

// The family above with one or two columns repeated (the same entries in
// every row and the same cost, the copy's bounds drawn afresh), so that the
// duplicate-column pass merges them: with the cuts, heuristics, tree
// presolve and reduced-cost fixing off, the status and the optimum with the
// presolve must agree with those without it, and both points must meet
// the loaded model. TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen the run.
Spec random_twin_model(std::mt19937 &rng) {
  Spec s = random_model(rng, 7, 4);
  std::uniform_int_distribution<int> bnd(0, 3), pick(0, 9);
  const int copies = pick(rng) < 7 ? 1 : 2;
  for (int c = 0; c < copies; ++c) {
    const int j = std::uniform_int_distribution<int>(0, static_cast<int>(s.cost.size()) - 1)(rng);
    const char t = s.types[j];
    for (auto &row : s.rows) row.push_back(row[j]);
    s.cost.push_back(s.cost[j]);
    s.types += t;
    const double lo = t == 'B' ? 0 : pick(rng) < 7 ? 0 : -bnd(rng) / 2;
    s.lb.push_back(lo);
    s.ub.push_back(t == 'B' ? 1 : lo + 1 + bnd(rng));
  }
  // About half the rows become equalities.
  for (char &c : s.sense)
    if (pick(rng) < 3) c = 'E';
  return s;
}

TEST_F(PresolvedSolve, RandomModelsWithTwinsAgreeWithAndWithoutPresolve) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 rng(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 91);
  const int count = count_env ? std::atoi(count_env) : 1500;
  int optimal = 0;
  for (int t = 0; t < count; ++t) {
    const Spec s = random_twin_model(rng);
    const std::string where = "model " + std::to_string(t);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0) << where;
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.0);
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << where;
      if (status[pass] != ZQ_STATUS_OPTIMAL) continue;
      obj[pass] = mip_obj();
      const Violation v = violation(read_loaded(model_), mip_x());
      EXPECT_LE(v.rows_bounds, 1e-6) << where << " pass " << pass;
      EXPECT_LE(v.integrality, 1e-6) << where << " pass " << pass;
    }
    EXPECT_EQ(status[1], status[0]) << where;
    if (status[0] == ZQ_STATUS_OPTIMAL && status[1] == ZQ_STATUS_OPTIMAL) {
      ++optimal;
      EXPECT_NEAR(obj[1], obj[0], 1e-6 * (1 + std::fabs(obj[0]))) << where;
    }
  }
  EXPECT_GT(optimal, count / 10);
}

// An infeasible find of the random family (seed 14551, model 15434). The
// conflict-graph stage rightly derives x5 = 1, x0 = 1 - x4 and x1 = 1 - x3;
// substituted, the third row keeps no free column and its constant
// contradicts the right-hand side (-4 >= -2 over the presolve's scaled
// copy). The row was deleted as redundant, and the presolved model had an
// optimum (-1.25 at a point two units outside that row).
TEST_F(PresolvedSolve, RowsEmptiedByImpliedPairsKeepTheModelInfeasible) {
  Spec s;
  s.rows = {{4, 0, -1, 0, 3, 2},
            {2, 1, 4, 0, 0, 1},
            {-4, -4, 0, -3, -4, 3},
            {0, 0, 0, -4, 0, 0},
            {0, -3, 2, -4, 0, 0}};
  s.sense = "GLGLE";
  s.rhs = {4, 2, 1, 2, -1};
  s.lb = {0, -1, -1, -2, 0, 0};
  s.ub = {1, 0, 0, 3, 1, 1};
  s.cost = {3, 3, 0.5, -3, -4, -4};
  s.types = "BICIBB";
  s.objsense = ZQ_MAX;
  for (int level : {0, 138, 3070}) expect_infeasible_at(s, level);
}

// A find of the random family (seed 9001, model 6666). A cut-round
// relaxation point holds both binaries' columns x2 and x6 at 1.0000005
// (inside the integrality tolerance) and x3 at -2.0000003, a hair under its
// bound in the presolved model. There the equality row carries x2 with a
// tightened coefficient (1 instead of 4), so the point met it exactly; the
// postsolve put the loaded coefficient back and the reported point missed
// the loaded row 4 x2 + 2 x3 - 3 x4 + 2 x5 = -2 by 1.6e-6. With the integer
// columns on their integers and x3 back in its box the point is exact.
TEST_F(PresolvedSolve, NearIntegralIncumbentIsReportedOnItsIntegers) {
  Spec s;
  s.rows = {{-2, -1, -3, -2, 1, 0, 0, 0},
            {-4, 0, 3, 0, 0, 1, 0, -4},
            {0, 0, 4, 2, -3, 2, 0, 0},
            {-1, -1, 0, 0, 0, -4, -2, 2},
            {0, 3, 3, -3, 0, -4, -2, -2}};
  s.sense = "GGEGL";
  s.rhs = {4, 2, -2, -1, 4};
  s.lb = {-1, 0, 0, -2, -1, -1, 0, 0};
  s.ub = {1, 5, 2, 3, 2, 4, 1, 1};
  s.cost = {0, -3, 0, -2.5, 2, 0.5, -3, 0};
  s.types = "IIICICBB";
  s.objsense = ZQ_MAX;
  for (int level : {0, 3070}) {
    SCOPED_TRACE(level);
    expect_optimum_at(s, level, 4.25);
    const Loaded loaded = read_loaded(model_);
    const std::vector<double> x = mip_x();
    const Violation v = violation(loaded, x);
    EXPECT_LE(v.rows_bounds, 1e-9);
    EXPECT_EQ(v.integrality, 0.0);
    EXPECT_NEAR(objective(loaded, x), mip_obj(), 1e-9);
  }
}

}  // namespace
}  // namespace mippre_test
