// Reduced-problem solves and tree polishing on a loaded search record. The
// rules: the heuristic level of the nested search that finishes the
// problem, the node search's budget and levels, the first objective level
// on a grid. The node search keeps an incumbent nothing beats, finds the
// optimum from a poor one, and reads its five parameters back as they were;
// the finishing search settles a problem with or without an incumbent or
// integer point, and spends the search's own counters and branch limit.
// Tree polishing picks the stored solution agreeing most with the node's
// point, passes over the ones served in the current round, and opens a new
// round once all have served.
#include <cmath>
#include <optional>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "mip_submip/record_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

TEST(ReducedProblemRules, HeuristicLevelOfTheFinishingSearch) {
  struct Case {
    int H;
    double gap;
    bool light;
    int level;
  };
  const Case cases[] = {
      {6, 0.05, false, 9},    // 6 + 1 + 1 + 1
      {4, 0.0005, false, 3},  // unchanged, capped at 2, + 1
      {4, 0.00005, false, 3}, // 4 - 1, capped at 2, + 1
      {3, 0.05, true, 2},     // a light sub-MIP with a small gap: 1, + 1
      {1, 0.5, false, 1},     // a low level is handed on
  };
  for (const Case &c : cases)
    EXPECT_EQ(submip::reduced_problem_heulevel(c.H, c.gap, c.light), c.level) << c.H << " " << c.gap;
}

TEST(ReducedProblemRules, NodeBudgetAndObjectiveLevels) {
  EXPECT_DOUBLE_EQ(submip::node_search_budget(true, 600), 20);
  EXPECT_DOUBLE_EQ(submip::node_search_budget(true, 3000), 100);
  EXPECT_DOUBLE_EQ(submip::node_search_budget(true, 9000), 100);
  EXPECT_DOUBLE_EQ(submip::node_search_budget(false, 0), 100);
  // With the step 2: 8 stays, 7 goes up to 8, -7 up to -6; a level a hair
  // above a step counts as that step.
  const double tol = 1e-6;
  EXPECT_EQ(submip::objective_cut_level(8, 2, tol), 8);
  EXPECT_EQ(submip::objective_cut_level(7, 2, tol), 8);
  EXPECT_EQ(submip::objective_cut_level(-7, 2, tol), -6);
  EXPECT_EQ(submip::objective_cut_level(8 + 1e-7, 2, tol), 8);
}

// Twelve binaries under a knapsack row and a packing row.
DenseMip knapsack_model() {
  return make_dense_mip(12, 0, 1,
                        {{{4, 3, 5, 2, 6, 3, 4, 5, 2, 3, 4, 6}, 'L', 20}, {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 'L', 2}},
                        {-6, -5, -7, -3, -8, -4, -5, -6, -2, -4, -5, -7});
}

class NodeSearchTest : public SearchRecordTest {
 protected:
  // An incumbent with the listed columns held at 0.
  void incumbent_without(const std::vector<int> &held) {
    submip::saved_int_bounds keep(&b_);
    for (const int j : held) fix(j, 0);
    std::vector<double> x(static_cast<size_t>(d_.n) + 1);
    int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
    submip::call_mip_red_prob(&b_, x.data(), 0, &err, &solved, &optimal, 10, 10, 100, 100, &stopped, &infeasible,
                              &improved, &pre, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceDive);
  }
  std::vector<int> params() {
    const int ids[] = {ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, ZQ_IPARAM_MIP_TREEREORDERLEVEL,
                       ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE};
    std::vector<int> v;
    for (const int id : ids) {
      int x = 0;
      ZQgetModelIntParameter(model_, id, &x);
      v.push_back(x);
    }
    return v;
  }
};

TEST_F(NodeSearchTest, LevelsOfARequestAndParametersReadBack) {
  load(knapsack_model(), {RCLS_NONE, RCLS_NONE});
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 5);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, 4);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 7);
  const std::vector<int> p0 = params();
  // Request 1: level 1, strong branching and reordering at most 1, no tree cuts.
  submip::node_search_levels(model_, 3, 1);
  EXPECT_EQ(params(), (std::vector<int>{1, 1, 1, p0[3], 0}));
  // No request at level 3: one level more, nothing else.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 5);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, 4);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 7);
  submip::node_search_levels(model_, 3, -1);
  EXPECT_EQ(params(), (std::vector<int>{4, 5, 4, p0[3], 7}));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
  // The search itself reads all five back as they were.
  int state = -1;
  submip::bnb_solve_reduced_problem_node(&b_, &state, 1);
  EXPECT_EQ(params(), p0);
}

TEST_F(NodeSearchTest, KeepsAnIncumbentNothingBeatsAndImprovesAPoorOne) {
  load(knapsack_model(), {RCLS_NONE, RCLS_NONE});
  const double opt = *oracle_optimum(d_);
  // A poor incumbent: the search finds the optimum.
  incumbent_without({4, 11, 2});
  ASSERT_GT(b_.has_incumbent, 0);
  ASSERT_GT(b_.best_obj, opt + 0.5);
  int state = -1;
  EXPECT_EQ(submip::bnb_solve_reduced_problem_node(&b_, &state, 1), 0);
  EXPECT_EQ(state, 0);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
  // At the optimum nothing better exists: the incumbent and its point stay.
  const std::vector<double> inc(b_.inc_x, b_.inc_x + d_.n);
  EXPECT_EQ(submip::bnb_solve_reduced_problem_node(&b_, &state, 1), 0);
  EXPECT_EQ(state, 0);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
  EXPECT_EQ(std::vector<double>(b_.inc_x, b_.inc_x + d_.n), inc);
  EXPECT_TRUE(oracle_feasible(d_, inc, kTol));
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, opt, kTol);
  expect_activities_current();
  EXPECT_TRUE(fixed().empty());
}

// The finishing search settles the problem from a poor incumbent, from
// none, and on a model without integer points; the heuristic level and the
// pool are as before, and the point it settles on is the oracle's.
TEST_F(NodeSearchTest, FinishingSearchSettlesTheProblem) {
  struct Case {
    const char *what;
    bool infeasible;            // the row asks for an odd sum of even terms
    std::vector<int> held;      // columns held at 0 for the incumbent
    bool incumbent;
  };
  const Case cases[] = {
      {"poor incumbent", false, {4, 11, 2}, true},
      {"no incumbent", false, {}, false},
      {"no integer point", true, {}, false},
  };
  for (const Case &c : cases) {
    fresh();
    DenseMip d = knapsack_model();
    if (c.infeasible) d = make_dense_mip(6, 0, 1, {{{2, 2, 2, 2, 2, 2}, 'E', 3}}, {1, 2, 3, 4, 5, 6});
    load(d, std::vector<int>(static_cast<size_t>(d.m), RCLS_NONE));
    if (c.incumbent) incumbent_without(c.held);
    ASSERT_EQ(b_.has_incumbent > 0, c.incumbent) << c.what;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    const int pool0 = cp_num_cuts(model_);
    int finished = -1;
    EXPECT_EQ(submip::bnb_solve_reduced_problem(&b_, &finished), 0) << c.what;
    EXPECT_EQ(finished, 1) << c.what;
    const std::optional<double> opt = oracle_optimum(d_);
    if (opt) {
      ASSERT_GT(b_.has_incumbent, 0) << c.what;
      EXPECT_NEAR(b_.best_obj, *opt, kTol) << c.what;
      EXPECT_TRUE(oracle_feasible(d_, std::vector<double>(b_.inc_x, b_.inc_x + d_.n), kTol)) << c.what;
      // The nested search's bound comes back: it proved the optimum.
      EXPECT_NEAR(b_.best_bound, *opt, kTol) << c.what;
    } else {
      EXPECT_LE(b_.has_incumbent, 0) << c.what;
    }
    int H = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &H);
    EXPECT_EQ(H, 3) << c.what;
    EXPECT_EQ(cp_num_cuts(model_), pool0) << c.what;
    EXPECT_EQ(cp_cuts_in_use(model_), 0) << c.what;
    EXPECT_TRUE(fixed().empty()) << c.what;
  }
}

// Two equality rows over 36 binaries with scattered weights (a small
// market split): neither presolve nor the root settles it, so the search
// that finishes it branches.
DenseMip split_model() {
  return make_dense_mip(36, 0, 1,
                        {{{40, 48, 23, 60, 71, 29, 21, 18, 12, 61, 80, 47, 17, 38, 76, 78, 56, 45,
                           32, 23, 43, 37, 13, 92, 43, 44, 34, 31, 49, 47, 90, 57, 21, 87, 53, 95},
                          'E',
                          855},
                         {{59, 74, 41, 32, 41, 70, 45, 21, 80, 48, 10, 47, 83, 49, 75, 34, 62, 64,
                           86, 46, 65, 67, 30, 39, 49, 43, 15, 20, 15, 69, 90, 45, 76, 78, 92, 70},
                          'E',
                          965}},
                        {6, 3, 4, 2, 7, 4, 8, 5, 3, 6, 7, 6, 9, 4, 6, 2, 1, 4,
                         5, 4, 2, 6, 3, 5, 8, 1, 1, 6, 2, 5, 6, 1, 6, 5, 6, 3});
}

// The finishing search does the search's own work: its branches and
// relaxations come back into the search's counters (the log and the MIP
// block report them), and the host's branch limit, counted over the whole
// solve, stops it.
TEST_F(NodeSearchTest, FinishingSearchCountsItsWorkAndStopsAtTheHostsBranchLimit) {
  struct Case {
    const char *what;
    int limit_past;  // branches allowed past the search's own; -1 none
  };
  const Case cases[] = {{"no branch limit", -1}, {"two branches left", 2}};
  for (const Case &c : cases) {
    fresh();
    load(split_model(), {RCLS_NONE, RCLS_NONE});
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    b_.branches = 7, b_.lp_solves = 11;
    const double iters0 = b_.iter_sim;
    if (c.limit_past >= 0)
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, b_.branches + c.limit_past);
    int finished = -1;
    const int rc = submip::bnb_solve_reduced_problem(&b_, &finished);
    if (c.limit_past < 0) {
      EXPECT_EQ(rc, 0) << c.what;
      EXPECT_EQ(finished, 1) << c.what;
      EXPECT_GT(b_.branches, 7 + 2) << c.what;
      ASSERT_GT(b_.has_incumbent, 0) << c.what;
    } else {
      EXPECT_EQ(rc, ZQERR_BRANCH_LIMIT) << c.what;
      EXPECT_EQ(finished, 0) << c.what;
      EXPECT_EQ(b_.branches, 7 + c.limit_past) << c.what;
    }
    EXPECT_GT(b_.lp_solves, 11) << c.what;
    EXPECT_GT(b_.iter_sim, iters0) << c.what;
  }
}

// ---- Tree polishing ------------------------------------------------------------------------------

class TreePolishingTest : public SearchRecordTest {};

TEST_F(TreePolishingTest, RoundsMoveThroughTheStoredSolutions) {
  const int n = 20;
  load(make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', static_cast<double>(n)}},
                      std::vector<double>(n, 1.0)),
       {RCLS_NONE});
  b_.maxnum_mip_sol_storage = 5;
  // Three stored points: all 0, 1 on the last 4, 1 on the last 10.
  for (const int ones : {10, 4, 0}) {
    std::vector<double> p(n, 0.0);
    for (int j = n - ones; j < n; ++j) p[static_cast<size_t>(j)] = 1;
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, p.data(), ones), 0);
  }
  ASSERT_EQ(b_.nsol_pool, 3);
  // The point agrees with all-0 and with the 4-ones point on 18 columns
  // each, with the 10-ones point on 12; the most recent of a tie comes first.
  std::vector<double> x(n, 0.0);
  x[18] = x[19] = 1;
  int k = 0;
  const int first = submip::pick_polishing_slot(&b_, x.data(), 1e-6, &k);
  EXPECT_EQ(first, b_.pool_order[0]);
  EXPECT_EQ(k, 18);
  const int heu_mode0 = b_.heu_mode;
  int err = 0, ran = 0;
  const int runs0 = submip::runs().polishing;
  submip::bnb_polishing_heu_tree(&b_, x.data(), 1, &err, 0.5, &ran);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(submip::runs().polishing, runs0 + 1);
  EXPECT_EQ(b_.polish_round, 1);
  EXPECT_TRUE(fixed().empty());
  expect_activities_current();
  // The other point that agrees on 18 keeps 16 of the 18 fixings, exactly
  // the 18 - 2 needed, and served too: both are passed over in this round,
  // and the 10-ones point comes next.
  const int second = submip::pick_polishing_slot(&b_, x.data(), 1e-6, &k);
  EXPECT_EQ(second, b_.pool_order[2]);
  EXPECT_EQ(k, 12);
  // The work-limited mode was set for the solve only.
  int heu_mode = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEU_MODE, &heu_mode);
  EXPECT_EQ(heu_mode, 0);
  EXPECT_EQ(b_.heu_mode, heu_mode0);
  // Once every solution has served in the round a new round starts.
  for (int o = 0; o < b_.nsol_pool; ++o) b_.pool_stamp[b_.pool_order[o]] = b_.polish_round;
  EXPECT_EQ(submip::bnb_polishing_heu_tree(&b_, x.data(), 1, &err, 0.5, &ran), 0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(b_.polish_round, 2);
  // Too little agreement: nothing is solved.
  EXPECT_EQ(submip::bnb_polishing_heu_tree(&b_, x.data(), 1, &err, 0.95, &ran), 0);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tarvo_test
