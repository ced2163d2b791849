// The deep dives and the last dive of the top-of-tree sequence. The model
// is the odd cycle of the second-dive tests: three binaries a, b, c in
// equalities a + b + D = 1, b + c + D = 1, a + c + D = 1, D the sum of five
// escape columns of costs 10..50, twelve idle columns beside them (of no
// cost unless a test prices them). Below the root (the call after the
// tree, root_lp 0) without a point and without a cutoff the sequence goes
// on to the deep dives and ends with the engine's first mode; at the root
// with a point it does not. The structure dive on a model of one-sided
// integer columns belongs to the first call of a search alone.
#include <cstdlib>
#include <string>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 20;
constexpr int kSiteRounds = 1, kSiteClosing = 3;

class SequenceDeepDiveTest : public SearchRecordTest {
 protected:
  // Without escapes the cycle has no integer point (its relaxation
  // still takes a = b = c = 1/2).
  void load_cycle(bool escapes = true, double idle_cost = 0) {
    const double e = escapes ? 1 : 0;
    std::vector<double> cost = {0, 0, 0, 10, 20, 30, 40, 50};
    std::vector<double> ab = {1, 1, 0, e, e, e, e, e}, bc = {0, 1, 1, e, e, e, e, e},
                        ac = {1, 0, 1, e, e, e, e, e};
    for (auto *v : {&ab, &bc, &ac}) v->resize(kN, 0.0);
    cost.resize(kN, idle_cost);
    const DenseMip d = make_dense_mip(kN, 0, 1, {{ab, 'E', 1}, {bc, 'E', 1}, {ac, 'E', 1}}, cost, 1);
    load(d, {RCLS_NONE, RCLS_NONE, RCLS_NONE});
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    b_.best_bound = b_.relax.obj;
  }
  struct counts {
    int deep = 0, last = 0, solves = 0;  // deep dive runs, last dives, sub-MIPs
    int structure = 0;                   // structure dives
  };
  counts run(int root_lp, int site, int *result) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int deep0 = submip::runs().deep_dives, last0 = submip::runs().last_block_dive,
              solves0 = submip::runs().dive_solves, struct0 = submip::runs().structure_dives;
    int ncuts = 0, err = 0, stop = 0;
    *result = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, root_lp ? 10 : 0, root_lp,
                                           1, &err, &stop, 0, site);
    EXPECT_EQ(err, 0);
    return {submip::runs().deep_dives - deep0, submip::runs().last_block_dive - last0,
            submip::runs().dive_solves - solves0, submip::runs().structure_dives - struct0};
  }
  void expect_incumbent_feasible() {
    ASSERT_GT(b_.has_incumbent, 0);
    std::vector<double> x(b_.inc_x, b_.inc_x + kN);
    EXPECT_TRUE(oracle_feasible(d_, x));
    EXPECT_GE(b_.best_obj, *oracle_optimum(d_) - 1e-6);
  }
};

TEST_F(SequenceDeepDiveTest, BelowTheRootWithoutAPointTheDeepAndLastDivesRun) {
  for (const bool cutoff : {false, true}) {
    SCOPED_TRACE(cutoff ? "with a cutoff" : "without a cutoff");
    fresh();
    load_cycle(false);
    b_.usecutoffobj = cutoff ? 1 : 0;
    int res = 0;
    const counts c = run(0, kSiteClosing, &res);
    EXPECT_LE(b_.has_incumbent, 0);
    EXPECT_EQ(c.deep, cutoff ? 0 : 1);
    EXPECT_EQ(c.last, cutoff ? 0 : 1);
  }
}

// The deep dives aim at a looser estimate; the sequence puts the search's
// estimate back at its exit, also after they ran.
TEST_F(SequenceDeepDiveTest, DeepDivesLoosenTheEstimateAndTheSequenceRestoresIt) {
  load_cycle(false);
  b_.obj_estimate = 37.5;
  int res = 0;
  const counts c = run(0, kSiteClosing, &res);
  EXPECT_EQ(c.deep, 1);
  EXPECT_DOUBLE_EQ(b_.obj_estimate, 37.5);
  struct Case {
    int sense;
    double estimate, loosened;  // minimisation sense
  };
  const Case cases[] = {
      {1, 5, 50}, {1, -5, -0.5}, {1, 0, 0},  // minimising: ten times, a tenth when negative
      {-1, 5, 0.5}, {-1, -5, -50},          // maximising: by the model-sense value
  };
  for (const Case &k : cases) {
    b_.lp.objsign = k.sense;
    b_.obj_estimate = k.estimate;
    EXPECT_DOUBLE_EQ(submip::deep_dive_estimate(&b_), k.loosened)
        << "sense " << k.sense << " estimate " << k.estimate;
  }
  b_.lp.objsign = 1;
}

// A dive's target: the incumbent's cutoff, else the estimate; an enforced
// user cutoff below either replaces it and counts as a bound.
TEST_F(SequenceDeepDiveTest, DiveTargetIsTheCutoffOrTheEstimateOrAUserCutoffBelow) {
  load_cycle();
  struct Case {
    bool incumbent;
    int use_user, sense;
    double user, target;
    int bound;
  };
  // cutoff 30 with an incumbent, estimate 50 (minimisation sense)
  const Case cases[] = {
      {false, 0, 1, 0, 50, 0},   {true, 0, 1, 0, 30, 1},
      {false, 1, 1, 40, 40, 1},  {false, 1, 1, 60, 50, 0},  // a user cutoff above: the estimate
      {true, 1, 1, 20, 20, 1},   {true, 1, 1, 35, 30, 1},
      {false, 1, -1, -40, 40, 1},  // maximising: the user's value in model sense
      {false, 1, -1, -45, 45, 1}, {false, 1, -1, -55, 50, 0},
  };
  for (const Case &k : cases) {
    b_.has_incumbent = k.incumbent ? 1 : 0;
    b_.cutoff = k.incumbent ? 30 : 1e30;
    b_.obj_estimate = 50;
    b_.usecutoffobj = k.use_user;
    b_.cutoffobj = k.user;
    b_.lp.objsign = k.sense;
    int bound = -1;
    EXPECT_DOUBLE_EQ(submip::dive_target(&b_, &bound), k.target)
        << "incumbent " << k.incumbent << " user " << k.use_user << " " << k.user;
    EXPECT_EQ(bound, k.bound);
  }
  b_.lp.objsign = 1, b_.usecutoffobj = 0, b_.has_incumbent = 0, b_.cutoff = 1e30;
}

// On independent blocks with a point the block dive replaces the other
// dives of the run; binary agreement on one-sided general integers comes
// after the block and incumbent dives, not before them.
TEST_F(SequenceDeepDiveTest, AgreementFollowsTheBlockDive) {
  fresh();
  // x0 + x1 + x2 + g3 <= 2 and x4 + x5 + x6 + g7 <= 2, g one-sided in [0, 3]
  DenseMip d = make_dense_mip(8, 0, 1, {{{1, 1, 1, 1, 0, 0, 0, 0}, 'L', 2}, {{0, 0, 0, 0, 1, 1, 1, 1}, 'L', 2}},
                              {3, 5, 4, 1, 2, 6, 1, 1}, -1);
  d.ub[3] = d.ub[7] = 3;
  load(d, {RCLS_NONE, RCLS_NONE});
  static int searches = 0;
  b_.solve_start.seconds += 5000 + ++searches;
  for (int j : {3, 7}) b_.lp.colclass[j] = 3;
  int st = 0;
  bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
  ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
  ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
  b_.best_bound = -b_.relax.obj;
  // A poor point that agrees with the relaxation on some binaries.
  if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(9, sizeof(double)));
  for (int j = 0; j < 8; ++j) b_.inc_x[j] = std::round(b_.relax.x[j]) == 1 && j != 1 && j != 5 ? 1 : 0;
  b_.has_incumbent = 1;
  b_.bnb_status = BNB_INCUMBENT;
  b_.best_obj = 0;
  for (int j = 0; j < 8; ++j) b_.best_obj += d.cost[static_cast<size_t>(j)] * b_.inc_x[j];
  b_.cutoff = -b_.best_obj;
  submip_blocks blocks;
  blocks.nblk = 2;
  blocks.blk_of_col = {1, 1, 1, 1, 2, 2, 2, 2};
  blocks.blk_status = {0, 0};
  blocks.blk_best_obj = {0, 0};
  b_.blocks = &blocks;
  const int agree0 = submip::runs().agreement, blocks0 = submip::runs().block_solves;
  int res = 0;
  run(1, kSiteRounds, &res);
  b_.blocks = nullptr;
  EXPECT_GT(submip::runs().block_solves, blocks0) << "the block dive ran";
  // The block dive reaches the optimum; agreement, whose turn comes after
  // it, has nothing left to do (run first, it searched the poor point's
  // neighbourhood for nothing).
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-9);
  EXPECT_EQ(submip::runs().agreement - agree0, 0);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_TRUE(oracle_feasible(d_, std::vector<double>(b_.inc_x, b_.inc_x + d_.n)));
}

// Below the root the rules read the node's basis: a, b and c are basic,
// every other column is nonbasic at 0, and the fractional rule rounds the
// nonbasic columns of largest reduced cost onto their bound. With idle
// columns of no cost those are the escapes, and the cycle is left without
// its point; idle columns dearer than any escape are the ones fixed, and
// the first dive's sub-MIP finds the point among the escapes.
TEST_F(SequenceDeepDiveTest, BelowTheRootTheMainDivesFindThePointFirst) {
  load_cycle(true, 100);
  int res = 0;
  const counts c = run(0, kSiteClosing, &res);
  expect_incumbent_feasible();
  EXPECT_EQ(c.deep, 0);
  EXPECT_EQ(c.last, 0);
}

TEST_F(SequenceDeepDiveTest, AtTheRootWithAPointNeitherRuns) {
  load_cycle();
  int res = 0;
  run(1, kSiteRounds, &res);  // finds the point
  expect_incumbent_feasible();
  // Again from the same relaxation with the point known: the main dives
  // find nothing better, and no deep or last dive follows.
  b_.solve_start.seconds += 1000;
  const counts c = run(1, kSiteRounds, &res);
  EXPECT_EQ(c.deep, 0);
  EXPECT_EQ(c.last, 0);
  expect_incumbent_feasible();
}

TEST_F(SequenceDeepDiveTest, StructureDiveRunsOnTheFirstCallOfASearchAlone) {
  for (const bool onesided : {true, false}) {
    SCOPED_TRACE(onesided ? "one-sided columns" : "two-sided columns");
    fresh();
    load_cycle();
    ASSERT_NE(b_.lp.colclass, nullptr);
    for (int j = 0; j < kN; ++j) b_.lp.colclass[j] = onesided ? 3 : 0;
    int res = 0;
    EXPECT_EQ(run(1, kSiteRounds, &res).structure, onesided ? 1 : 0);
    // The same search again, from another start: no structure dive.
    b_.cutoff = 1e20;
    EXPECT_EQ(run(1, kSiteRounds, &res).structure, 0);
    // A new search on the same record: its first call has it again.
    b_.solve_start.seconds += 1000;
    EXPECT_EQ(run(1, kSiteRounds, &res).structure, onesided ? 1 : 0);
  }
}

}  // namespace
}  // namespace tarvo_test
