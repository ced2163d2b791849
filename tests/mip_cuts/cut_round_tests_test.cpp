// The cut-round loop's counters and the tests it runs after a round: the
// rounds counted in the search record (also when no round runs), the
// improvement verdicts that move the tolerance, ask for Gomory rounds or end
// the call, the end-of-round tests (time limit with its warning, the early
// stop of a short call, stalling, a bound that stopped moving), and the
// re-solve after a round that moved a bound past the point without filing a
// cut; the gate of the heuristic sequence after a loop call and the time
// limit that sequence reaches.
#include <cmath>
#include <string>
#include <vector>

#include "mip/cuts/cut_loop.h"
#include "mip/pool/cutpool_internal.h"
#include "mip/submip/submip.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

// max 10x1+13x2+7x3+8x4, 4x1+6x2+3x3+5x4 <= 10, binaries (optimum 23).
DenseMip knapsack() {
  return make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
}

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class RoundCountTest : public CutTest {};

TEST_F(RoundCountTest, CountedRoundsAddUpInTheSearchRecord) {
  const struct {
    const char *what;
    int passes;     // root pass limit
    int cut_level;  // root cut level
    bool integral;  // the relaxation point is integral
    int want;       // counted rounds after two calls of the phase
  } cases[] = {
      // No round runs, yet the round before the first counts as one that
      // added cuts: one counted round per call.
      {"no passes", 0, 57342, false, 2},
      {"cut level 0", 5, 0, false, 0},
      {"integral point", 5, 57342, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DenseMip d = knapsack();
    if (c.integral) d.rhs[0] = 18;  // every item fits: the point is integral
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
    b_.maxcutpass_top = c.passes;
    b_.cutlevel_top = c.cut_level;
    for (int call = 0; call < 2; ++call) {
      int st = 0;
      EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    }
    EXPECT_EQ(b_.cut_round_count, c.want);
    if (c.passes == 0) {
      EXPECT_EQ(cp_num_cuts(model_), 0);
    }
  }
}

TEST_F(RoundCountTest, RoundThatMovesABoundPastThePointSolvesAgain) {
  // min -x0 - x1 - x2, x0 + x1 + x2 <= 2.5, x in [0, 2] integer: the root
  // point has a fractional column. A bound moved past it (as a one-term cut
  // does) leaves the point stale; a phase whose families find nothing must
  // still solve again.
  load(make_dense_mip(3, 0, 2, {{{1, 1, 1}, 'L', 2.5}}, {-1, -1.01, -1.02}));
  ASSERT_EQ(solve_relaxation(), 2);
  int j = -1;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(b_.relax.x[k] - std::round(b_.relax.x[k])) > 0.1) j = k;
  ASSERT_GE(j, 0);
  const double v = std::floor(b_.relax.x[j]);
  ASSERT_EQ(cut_apply_int_bound(&ctx_, j, true, v, nullptr), 1);
  b_.cutlevel_top = 2048;  // only the objective cut: no family separates
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(b_.relax.x[k], b_.ub[k] + 1e-7) << k;
    EXPECT_GE(b_.relax.x[k], b_.lb[k] - 1e-7) << k;
  }
}

TEST_F(RoundCountTest, SearchConfinedToOneBlockReactivatesNoPooledCut) {
  // max 10x1+13x2+7x3+8x4 under the knapsack row, with a pooled cut that the
  // root point violates, out of use.
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block ? "in one block" : "whole model");
    TearDown();
    SetUp();
    load(knapsack());
    ASSERT_EQ(solve_relaxation(), 2);
    std::vector<int> ind{0, 1, 2, 3};
    std::vector<double> val{1, 1, 1, 1};
    int filed = 0;
    ASSERT_EQ(bnb_add_cut(&ctx_, 100, 1, 4, ind.data(), val.data(), 1e-10, 1.0, &filed, 0, nullptr,
                          0, "GMRY"),
              CUT_FILED);
    int first = 0;
    ASSERT_EQ(ZQunsetCutsActive(model_, 1, &first), 0);
    std::vector<int> col_tree(4, 1), tree_status(1, 0);
    if (block) {
      b_.ntrees = 1, b_.cur_tree = 0;
      b_.col_tree = col_tree.data(), b_.tree_status = tree_status.data();
    }
    b_.cutlevel_top = 2048;  // only the objective cut: no family separates
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    const cutpool *p = model_->mip->cutpool;
    ASSERT_GE(p->ncuts, 1);
    EXPECT_EQ(p->status[0] == CP_INACTIVE, block);
    b_.ntrees = 0, b_.cur_tree = -1, b_.col_tree = nullptr, b_.tree_status = nullptr;
  }
}

// A loop record on the fixture's search record, at the settings of the root.
class RoundVerdictTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    load(knapsack());
    ASSERT_EQ(solve_relaxation(), 2);
    cut_loop_defaults(L);
    L.ctx = &ctx_;
    L.base_tol = 0.0055625;
    L.max_nonimp = 3;
    L.cut_level = 4096;
    L.update_bounds = 1;
    L.tol = 0.25;
    L.gap0 = L.gap = 1e30;
    L.round_start = lt_get_realtime();
  }
  // Puts the relaxation's internal objective at obj.
  void set_obj(double obj) { b_.relax.obj = b_.lp.objsign < 0 ? -obj : obj; }

  cut_loop L{};
};

TEST_F(RoundVerdictTest, ImprovementVerdicts) {
  const struct {
    const char *what;
    double obj_start, obj;  // internal objective at the round's start and after it
    bool basis;             // a Gomory round gave the cuts
    int cuts, nonimp, request_before;
    double tol;
    round_verdict want;
    int want_nonimp, want_request;
    double want_tol;
  } cases[] = {
      {"improved: tolerance up", -20, -19, true, 3, 2, 0, 0.02, round_verdict::go_on, 0, 0, 0.08},
      {"flat Gomory round within the limit", -20, -20, true, 2, 0, 0, 0.25, round_verdict::go_on, 1,
       0, 0.025},
      {"flat Gomory round, requests left", -20, -20, true, 12, 3, 1, 0.0055625,
       round_verdict::go_on, 4, 2, 0.0055625},
      {"flat Gomory round, requests spent", -20, -20, true, 12, 3, 4, 0.0055625,
       round_verdict::end_counted, 4, 0, 0.0055625},
      {"flat family round asks for a Gomory round", -20, -20, false, 3, 1, 2, 0.25,
       round_verdict::go_on, 1, 3, 0.25},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    L.nonimp = c.nonimp, L.tol = c.tol, L.gomory_request = 0, L.stall = 0;
    set_obj(c.obj);
    round_measure m{c.obj_start, c.cuts, 1, c.request_before, c.basis, false};
    EXPECT_EQ(round_improvement(L, m), c.want);
    EXPECT_EQ(L.nonimp, c.want_nonimp);
    EXPECT_EQ(L.gomory_request, c.want_request);
    EXPECT_DOUBLE_EQ(L.tol, c.want_tol);
  }
  // With the call's Gomory rounds spent, a flat family round counts instead
  // of asking for a round that cannot run.
  L.gomory_limit = 2, L.gomory_calls = 2, L.nonimp = 0, L.tol = 0.25, L.gomory_request = 0;
  set_obj(-20);
  round_measure m{-20, 3, 1, 0, false, false};
  EXPECT_EQ(round_improvement(L, m), round_verdict::go_on);
  EXPECT_EQ(L.nonimp, 1);
  EXPECT_EQ(L.gomory_request, 0);
}

TEST_F(RoundVerdictTest, IncumbentTargetEndsTheCall) {
  // The search holds an incumbent of 20 (internal -20).
  b_.bnb_status = 3;
  b_.best_obj = 20;
  // At a tree node whose relaxation the incumbent already beats: prune.
  ctx_.cur_depth = 2;
  set_obj(-19);
  round_measure m{-23, 2, 1, 0, false, false};
  EXPECT_EQ(round_improvement(L, m), round_verdict::end);
  EXPECT_EQ(L.stop_status, 2);
  // At the root a bound at the target that hardly moved ends the call.
  ctx_.cur_depth = 0, L.stop_status = 0;
  L.gap0 = 0.5;
  set_obj(-20);
  m.obj_start = -20 - 1e-8;
  EXPECT_EQ(round_improvement(L, m), round_verdict::end_counted);
  EXPECT_EQ(L.stop_status, 0);
}

TEST_F(RoundVerdictTest, EndOfRoundTests) {
  round_measure m{-20, 2, 3, 0, false, false};
  set_obj(-20);
  // Nothing to end: no limit, early stops off, no stall.
  EXPECT_FALSE(round_end_tests(L, m, false));
  // The early stop of a short call waits for the window of counted rounds.
  L.gomory_time_mode = 100, L.round_window = 15;
  b_.cut_round_count = 14;
  EXPECT_FALSE(round_end_tests(L, m, false));
  b_.cut_round_count = 15;
  EXPECT_TRUE(round_end_tests(L, m, false));
  EXPECT_EQ(L.stop_reason, 1);
  // Stalling asks for one Gomory round, then ends the call.
  L.gomory_time_mode = -1, L.stop_reason = 0;
  L.stall = 6;
  EXPECT_FALSE(round_end_tests(L, m, false));
  EXPECT_EQ(L.gomory_request, 1);
  EXPECT_TRUE(round_end_tests(L, m, false));
  // A global bound that did not move over the last ten passes ends it.
  L.stall = 0, L.gomory_request = 0, L.cut_level = 0;
  L.bound_saved = b_.best_bound;
  m.done = 30;
  EXPECT_TRUE(round_end_tests(L, m, false));
  EXPECT_EQ(L.stop_reason, -1);
  // ... but it is not looked at in the call's first round.
  L.stop_reason = 0;
  EXPECT_FALSE(round_end_tests(L, m, true));
}

// Once more than one root round fell below the global bound, the call ends
// when the search may go on with the reduced problem (fourteen binaries,
// eight fixed at the top, an incumbent with a wide gap).
TEST_F(RoundVerdictTest, DeepRoundsEndTheCallWhenTheReducedProblemIsInReach) {
  TearDown();
  CutTest::SetUp();
  std::vector<double> row, cost;
  for (int j = 0; j < 14; ++j) row.push_back(3 + j % 5), cost.push_back(5 + (7 * j) % 11);
  load(make_dense_mip(14, 0, 1, {{row, 'L', 20.5}}, cost, -1));
  ASSERT_EQ(solve_relaxation(), 2);
  b_.heulevel = 2, b_.bnb_status = 3, b_.best_obj = 1, b_.nfixed_top = 8;
  round_measure m{-20, 2, 3, 0, false, false};
  L.deep = 1;
  EXPECT_FALSE(round_end_tests(L, m, false));
  L.deep = 2;
  EXPECT_TRUE(round_end_tests(L, m, false));
  // Out of reach: the same rounds go on.
  b_.nfixed_top = 0;
  EXPECT_FALSE(round_end_tests(L, m, false));
  // Not at tree nodes.
  b_.nfixed_top = 8, ctx_.cur_depth = 1;
  EXPECT_FALSE(round_end_tests(L, m, false));
}

TEST_F(RoundVerdictTest, RoomOfARoundWhenTheBudgetRanOut) {
  // The pool is empty: no slack cut can make room.
  const struct {
    const char *what;
    int budget, reserve, depth, time_mode;
    bool prev_added, prev_reactivated;
    int want;
  } cases[] = {
      {"budget left", 5, 2, 0, -1, true, false, 1},
      {"after a reactivation", 0, 0, 0, -1, false, true, 1},
      {"tree node, budget in the reserve", 3, 3, 2, -1, false, false, 1},
      {"tree node, budget spent", 0, 0, 2, -1, true, false, -1},
      {"root, the reserve families still add cuts", 2, 3, 0, -1, true, false, 1},
      {"root, budget spent, nothing to delete", 0, 0, 0, -1, false, false, -1},
      {"root, overdrawn budget goes on", -2, 0, 0, -1, false, false, 1},
      {"early-stop tests on: no deletion", 1, 1, 0, 10, false, false, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    L.budget = c.budget, L.reserve = c.reserve, L.gomory_time_mode = c.time_mode;
    L.initial_budget = -1, L.cut_level = 4096;
    ctx_.cur_depth = c.depth;
    EXPECT_EQ(make_room(L, c.prev_added, c.prev_reactivated), c.want);
    EXPECT_EQ(L.budget, c.budget);
  }
  ctx_.cur_depth = 0;
}

TEST_F(RoundVerdictTest, CutTimeLimitEndsTheCallWithItsWarning) {
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  b_.printlevel = 2;
  b_.cuttimlim = 0;
  L.warn_time = 1;
  round_measure m{-20, 0, 0, 0, false, false};
  EXPECT_TRUE(round_end_tests(L, m, false));
  EXPECT_EQ(L.time_out, 1);
  EXPECT_NE(log.find("\n WARNING: The time limit for adding cuts have run out \n"), std::string::npos);
  // Without the caller's leave the warning stays out of the log.
  log.clear();
  L.warn_time = 0, L.time_out = 0;
  EXPECT_TRUE(round_end_tests(L, m, false));
  EXPECT_EQ(L.time_out, 1);
  EXPECT_EQ(log, "");
  ZQsetModelLogfunc(model_, nullptr, nullptr);
}

TEST(RootOuterRounds, SecondRoundFollowsAShortFirstRound) {
  const struct {
    const char *what;
    root_round_facts f;
    bool want;
  } cases[] = {
      {"short first round", {0, false, 0, true, 100, 50, true, 100}, true},
      {"full first round", {0, false, 0, false, 100, 50, false, 0}, false},
      {"never a third round", {1, false, 1, true, 100, 50, false, 0}, false},
      {"time out or settled", {0, true, 0, true, 100, 50, false, 0}, false},
      {"bound stopped moving", {0, false, -1, true, 100, 50, false, 0}, false},
      {"one pass below the limit", {0, false, 1, true, 7, 6, false, 0}, true},
      {"passes at the limit", {0, false, 1, true, 7, 7, false, 0}, false},
      {"the loop's pass past the limit", {0, false, 1, true, 7, 8, false, 0}, false},
      {"no passes allowed", {0, false, 1, true, 0, 0, false, 0}, false},
  };
  for (const auto &c : cases) EXPECT_EQ(root_second_round(c.f), c.want) << c.what;
}

TEST(RootOuterRounds, RepeatCallIsNeverClearedOnceSet) {
  // Sequences of loop calls by their stop reasons: the first call is never a
  // repeat; a call ending other than by the early stop makes every later
  // call a repeat, an early stop after it included.
  const struct {
    const char *what;
    std::vector<int> stop_reasons;
    std::vector<int> want;  // repeat_call before each later call
  } cases[] = {
      {"early stop first", {1, 0, 1}, {0, 1, 1}},
      {"plain call then early stop", {0, 1, 1}, {1, 1, 1}},
      {"bound stopped moving then early stop", {-1, 1}, {1, 1}},
      {"early stops only", {1, 1}, {0, 0}},
  };
  for (const auto &c : cases) {
    int repeat = 0;
    for (size_t k = 0; k < c.stop_reasons.size(); ++k) {
      repeat = root_repeat_call(repeat, c.stop_reasons[k]);
      EXPECT_EQ(repeat, c.want[k]) << c.what << ", after call " << k;
    }
  }
}

// The gate's facts with one change made by `change`.
template <class Change>
root_top_gate_facts changed_facts(root_top_gate_facts f, Change change) {
  change(f);
  return f;
}

TEST(RootOuterRounds, SequenceOfTheRoundsFollowsTheTopGate) {
  // Heuristic level 3 on a 200-row model with a few FS rows and no
  // objective step: the base every case changes.
  const root_top_gate_facts base{3, false, 10, 200, 0};
  auto with = [&](auto change) { return changed_facts(base, change); };
  using F = root_top_gate_facts;
  const struct {
    const char *what;
    root_top_gate_facts f;
    bool want;
  } cases[] = {
      {"level 3", base, true},
      {"level 2", with([](F &f) { f.heu_level = 2; }), true},
      {"level 1 keeps the rounding only", with([](F &f) { f.heu_level = 1; }), false},
      {"a gap below two objective steps", with([](F &f) { f.tight_gap = true; }), false},
      // Up to max(rows / 5, 10) + 1 FS rows leave the gate open.
      {"41 FS rows of 200", with([](F &f) { f.fs_rows = 41; }), true},
      {"42 FS rows of 200", with([](F &f) { f.fs_rows = 42; }), false},
      {"11 FS rows of 20", with([](F &f) { f.n_rows = 20, f.fs_rows = 11; }), true},
      {"12 FS rows of 20", with([](F &f) { f.n_rows = 20, f.fs_rows = 12; }), false},
      {"many short columns", with([](F &f) { f.cut_pool_mode = 2; }), false},
      {"level 2, short columns", with([](F &f) { f.heu_level = 2, f.cut_pool_mode = 1; }), false},
  };
  for (const auto &c : cases) EXPECT_EQ(root_top_heuristics(c.f), c.want) << c.what;
}

TEST(RootOuterRounds, TopGateAtLevelTwoAboveATenthGapReadsTheModel) {
  // A top-level search at heuristic level 2 and a 20% gap without an
  // incumbent: 200 integer columns of 1000, 500 rows, 300 SB rows, a short
  // relaxation. The size rules skip it (short solve, not every integer column
  // a set member); every case changes a fact or two.
  root_top_gate_facts base{2, false, 10, 500, 0};
  base.gap = 0.2, base.n_int = 200, base.n_cols = 1000, base.sb_rows = 300, base.lp_time = 0.1;
  auto with = [&](auto change) { return changed_facts(base, change); };
  using F = root_top_gate_facts;
  const struct {
    const char *what;
    root_top_gate_facts f;
    bool want;
  } cases[] = {
      {"short solve", base, false},
      {"below a tenth gap", with([](F &f) { f.gap = 0.05, f.sb_rows = 0; }), true},
      {"level 3", with([](F &f) { f.heu_level = 3, f.sb_rows = 0; }), true},
      {"relaxation above 100 s", with([](F &f) { f.lp_time = 150; }), true},
      {"50 s relaxation, 20 s load", with([](F &f) { f.lp_time = 50, f.load_time = 20; }), true},
      {"50 s relaxation, 5 s load", with([](F &f) { f.lp_time = 50, f.load_time = 5; }), false},
      {"the rounding found a point", with([](F &f) { f.rounding_found = true; }), true},
      {"20 integer columns", with([](F &f) { f.n_int = 20; }), true},
      {"5 integer columns", with([](F &f) { f.n_int = 5; }), false},
      {"fewer columns than rows", with([](F &f) { f.n_cols = 400; }), true},
      {"square, many continuous", with([](F &f) { f.n_cols = 550; }), true},
      {"square, many FS rows", with([](F &f) { f.n_cols = 550, f.fs_many = true; }), false},
      {"set members, wide, rows within the reserve",
       with([](F &f) { f.set_cols = 200, f.n_cols = 2000, f.reserve_limit = 600; }), true},
      {"set members, wide, rows beyond the reserve",
       with([](F &f) { f.set_cols = 200, f.n_cols = 2000, f.reserve_limit = 400; }), false},
      {"fewer SB rows than integer columns", with([](F &f) { f.sb_rows = 100, f.lp_time = 150; }),
       false},
      {"few SB rows after barrier iterations",
       with([](F &f) { f.sb_rows = 100, f.barrier_iters = true; }), true},
      {"late disaggregation", with([](F &f) { f.early_disagg = false; }), true},
      {"incumbent, no rounding point", with([](F &f) { f.incumbent = true, f.lp_time = 150; }),
       false},
      {"incumbent and a rounding point", with([](F &f) { f.incumbent = true, f.rounding_found = true; }),
       true},
      {"light nested, little time left",
       with([](F &f) { f.nested = f.light = true, f.heu_level = 3, f.time_left = 0.5; }), true},
      {"light nested, time left", with([](F &f) { f.nested = f.light = true, f.heu_level = 3; }),
       false},
      {"light nested, incumbent at a small gap",
       with([](F &f) {
         f.nested = f.light = true, f.incumbent = f.rounding_found = true;
         f.gap = 0.0005, f.time_left = 0.5;
       }),
       false},
  };
  for (const auto &c : cases) EXPECT_EQ(root_top_heuristics(c.f), c.want) << c.what;
}

TEST(RootOuterRounds, SequenceAfterTheLoopFollowsTheGate) {
  // A fresh first round with an incumbent at a 5% gap, cuts since, no GUB
  // sets: the base every case changes in one or two facts.
  const root_heur_gate_facts base{0, false, false, true, false, 0, 0.01, 0, true, false, 0, 0.05};
  auto with = [&](auto change) {
    root_heur_gate_facts f = base;
    change(f);
    return f;
  };
  using F = root_heur_gate_facts;
  const struct {
    const char *what;
    root_heur_gate_facts f;
    bool want;
  } cases[] = {
      {"fresh first round", base, true},
      {"no bound gain before", with([](F &f) { f.no_bound_gain = true; }), false},
      {"the loop's own time limit", with([](F &f) { f.time_out = true; }), false},
      {"round 0: a result and no new cuts",
       with([](F &f) { f.heur_result = 1, f.cuts_since = false; }), false},
      {"round 0: a result and new cuts", with([](F &f) { f.heur_result = 2; }), true},
      {"round 0: no result, no new cuts", with([](F &f) { f.cuts_since = false; }), true},
      {"round 0: gap at 1e-4", with([](F &f) { f.gap = 1e-4; }), false},
      {"round 0: gap just above 1e-4", with([](F &f) { f.gap = 2e-4; }), true},
      // Round 1 runs the sequence only to find a first point.
      {"round 1 with an incumbent", with([](F &f) { f.round = 1; }), false},
      {"round 1, GUB sets, with an incumbent",
       with([](F &f) { f.round = 1, f.gub_sets = true; }), false},
      {"round 1 without an incumbent",
       with([](F &f) { f.round = 1, f.incumbent = false, f.gap = 1e30; }), true},
      {"round 1: no new cuts",
       with([](F &f) { f.round = 1, f.incumbent = false, f.cuts_since = false; }), false},
      {"round 1: heuristics took 30 s",
       with([](F &f) { f.round = 1, f.incumbent = false, f.heu_time = 30; }), false},
      {"round 1: 29 s", with([](F &f) { f.round = 1, f.incumbent = false, f.heu_time = 29; }), true},
      // The cap never falls below 30 s, however short the relaxation.
      {"round 1: no relaxation time",
       with([](F &f) { f.round = 1, f.incumbent = false, f.lp_time = 0, f.heu_time = 1; }), true},
      {"round 1: ten relaxations above 30 s",
       with([](F &f) { f.round = 1, f.incumbent = false, f.lp_time = 5, f.heu_time = 45; }), true},
      {"round 1: ten relaxations reached",
       with([](F &f) { f.round = 1, f.incumbent = false, f.lp_time = 5, f.heu_time = 50; }),
       false},
      // With GUB sets only the result rule counts new cuts.
      {"round 1, GUB sets: long heuristics",
       with([](F &f) { f.round = 1, f.incumbent = false, f.gub_sets = true, f.heu_time = 100; }),
       true},
      {"round 1, GUB sets: no new cuts",
       with([](F &f) { f.round = 1, f.incumbent = false, f.gub_sets = true, f.cuts_since = false; }),
       true},
      {"round 1, GUB sets: a result, no new cuts",
       with([](F &f) {
         f.round = 1, f.incumbent = false, f.gub_sets = true, f.cuts_since = false,
         f.heur_result = 1;
       }),
       false},
      // Without an incumbent a cutoff in use brings the gap rules only with a result.
      {"cutoff, no result",
       with([](F &f) {
         f.round = 1, f.incumbent = false, f.cutoff_in_use = true, f.gap = 0.005;
       }),
       true},
      {"cutoff and a result",
       with([](F &f) {
         f.round = 1, f.incumbent = false, f.cutoff_in_use = true, f.gap = 0.005, f.heur_result = 1;
       }),
       false},
      // A usable objective step with the reduced problem in reach: no gap
      // rules, and round 1 without GUB sets neither needs new cuts nor
      // minds the time; a result still waits for new cuts, and round 1
      // still runs only without an incumbent.
      {"step: round 0 at a gap of 1e-4",
       with([](F &f) { f.step_reduced = true, f.gap = 1e-4; }), true},
      {"step: round 1 with an incumbent",
       with([](F &f) { f.step_reduced = true, f.round = 1; }), false},
      {"step: round 1, cutoff and a result at a gap of 0.005",
       with([](F &f) {
         f.step_reduced = true, f.round = 1, f.incumbent = false, f.cutoff_in_use = true,
         f.gap = 0.005, f.heur_result = 1;
       }),
       true},
      {"step: round 1, no new cuts",
       with([](F &f) {
         f.step_reduced = true, f.round = 1, f.incumbent = false, f.gap = 1e30,
         f.cuts_since = false;
       }),
       true},
      {"step: round 1, heuristics took 30 s",
       with([](F &f) {
         f.step_reduced = true, f.round = 1, f.incumbent = false, f.gap = 1e30, f.heu_time = 30;
       }),
       true},
      {"step: a result and no new cuts",
       with([](F &f) {
         f.step_reduced = true, f.round = 1, f.incumbent = false, f.gap = 1e30,
         f.cuts_since = false, f.heur_result = 1;
       }),
       false},
      {"step: no bound gain before",
       with([](F &f) { f.step_reduced = true, f.no_bound_gain = true; }), false},
  };
  for (const auto &c : cases) EXPECT_EQ(root_post_loop_heuristics(c.f), c.want) << c.what;
}

TEST_F(RoundCountTest, TimeLimitReachedInsideTheSequenceEndsTheRootPhase) {
  // A knapsack whose sequence polls the search's clock: with the limit
  // already passed the sequence hands the time-limit code to the phase
  // instead of letting the rounds go on.
  load(knapsack());
  ASSERT_EQ(solve_relaxation(), 2);
  b_.heulevel = 3;
  b_.has_timlim = 1;
  b_.timlim = 0;
  b_.start_time = lt_get_realtime();
  cut_stats stats{};
  cut_loop L{};
  cut_loop_defaults(L);
  L.ctx = &ctx_, L.stats = &stats, L.update_bounds = 1, L.heu_level = 3;
  EXPECT_EQ(root_heuristic_sequence(L, 1), ZQERR_TIME_LIMIT);
}

TEST_F(RoundCountTest, ClosingSequenceRunsOnlyInARootPhaseTheTreeRepeats) {
  // The first root phase ends after its rounds; a phase the tree repeats
  // (an open tree: its root node exists) closes with the sequence of raised
  // budgets. Both keep every integer point in the pool.
  for (int root : {-1, 0}) {
    SCOPED_TRACE(root);
    TearDown();
    SetUp();
    load(make_dense_mip(6, 0, 1, {{{3, 2, 2, 4, 1, 5}, 'L', 8}, {{1, 1, 0, 1, 0, 1}, 'L', 2}},
                        {5, 4, 3, 6, 2, 7}, -1));
    ASSERT_EQ(solve_relaxation(), 2);
    b_.heulevel = 3;
    b_.root_node = root;
    const int closing0 = submip::runs().root_closing_sequences;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    // The closing sequence needs an optimal relaxation after the rounds.
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << "status " << st;
    EXPECT_EQ(submip::runs().root_closing_sequences - closing0, root < 0 ? 0 : 1);
    expect_pool_valid();
    b_.root_node = -1;
  }
}

TEST_F(RoundCountTest, TwoOuterRoundsKeepEveryPointAndNeverLowerTheBound) {
  // Heuristics at level 3 (a short first round, then the full one) against
  // level 1 (one round): the pool holds every integer point either way.
  for (int heu : {1, 3}) {
    SCOPED_TRACE(heu);
    TearDown();
    SetUp();
    // max 5x0+4x1+3x2+6x3+2x4, 3x0+2x1+2x2+4x3+x4 <= 7, x0+x1+x3 <= 2, binaries.
    load(make_dense_mip(5, 0, 1, {{{3, 2, 2, 4, 1}, 'L', 7}, {{1, 1, 0, 1, 0}, 'L', 2}},
                        {5, 4, 3, 6, 2}, -1));
    ASSERT_EQ(solve_relaxation(), 2);
    const double before = -b_.relax.obj;
    b_.heulevel = heu;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    expect_pool_valid();
    if (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) {
      EXPECT_GE(-b_.relax.obj, before - 1e-9);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
