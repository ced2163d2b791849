// How a call of the cut-round loop ends and what it leaves behind: counted
// rounds in the model's statistics (not in a light nested run), the settled
// point that ends a call whose answers needed checking, the rounding of the
// last point into an incumbent, and the Gomory round that opens the call on
// models with many short columns.
#include <cmath>

#include "mip/cuts/cut_loop.h"
#include "mip/mip_state.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

// max 10x1+13x2+7x3+8x4, 4x1+6x2+3x3+5x4 <= 10, binaries (optimum 23).
DenseMip knapsack() {
  return make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
}

// max x0+x1+x2 + x3+x4+x5, 2(x0+x1+x2) <= 5, 2(x3+x4+x5) <= 5, binaries: the
// row families close it with one cover per row.
DenseMip two_covers() {
  return make_dense_mip(6, 0, 1, {{{2, 2, 2, 0, 0, 0}, 'L', 5}, {{0, 0, 0, 2, 2, 2}, 'L', 5}},
                        {1, 1, 1, 1, 1, 1}, -1);
}

class LoopExitTest : public CutTest {
 protected:
  void fresh(const DenseMip &d) {
    TearDown();
    SetUp();
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
  }
  int basis_cuts() {
    int n = 0;
    for (const auto &c : pooled_cuts()) n += (c.flags & 0x10) != 0;
    return n;
  }
};

TEST_F(LoopExitTest, CountedRoundsReachTheModelStatisticsOutsideLightNestedRuns) {
  const struct {
    const char *what;
    int nested, sub_level;
    int want_model;  // rounds the model's statistics gain over two calls
  } cases[] = {
      {"top-level search", 0, 0, 2},
      {"light nested run", 1, 1, 0},
      {"nested run of level 2", 1, 2, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh(knapsack());
    b_.maxcutpass_top = 0;  // no round runs; each call counts the round before the first
    b_.nested = c.nested, b_.sub_level = c.sub_level;
    const int before = model_->mip->rs_mip_cut_rounds;
    for (int call = 0; call < 2; ++call) {
      int st = 0;
      EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    }
    b_.nested = b_.sub_level = 0;
    EXPECT_EQ(b_.cut_round_count, 2);
    EXPECT_EQ(model_->mip->rs_mip_cut_rounds - before, c.want_model);
  }
  // Rounds that run are counted in both places alike.
  fresh(two_covers());
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  EXPECT_GE(b_.cut_round_count, 1);
  EXPECT_EQ(model_->mip->rs_mip_cut_rounds, b_.cut_round_count);
}

TEST_F(LoopExitTest, SettledPointEndsTheCall) {
  fresh(knapsack());
  cut_loop L{};
  cut_loop_defaults(L);
  L.ctx = &ctx_;
  L.base_tol = 0.0055625;
  L.max_nonimp = 3;
  L.gap0 = L.gap = 1e30;
  b_.max_lp_time = lt_time{0, 200};  // a relaxation solve takes 0.2 s
  // Incumbent 23 (internal -23); model sense is maximisation.
  b_.bnb_status = 3;
  b_.best_obj = 23;
  const double s = b_.lp.objsign < 0 ? -1 : 1;
  const struct {
    const char *what;
    bool checked;
    int stop_status;
    int seconds_ago;  // phase start
    double obj;       // internal objective of the relaxation
    bool want;
  } cases[] = {
      {"settled", true, 1, 5, -23.1, true},
      {"answers were never checked", false, 1, 5, -23.1, false},
      {"stop status clear", true, 0, 5, -23.1, false},
      {"phase shorter than ten solves", true, 1, 1, -23.1, false},
      {"objective more than 1% from the target", true, 1, 5, -23.4, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    L.check_seen = c.checked;
    L.stop_status = c.stop_status;
    L.round_start = lt_get_realtime();
    L.round_start.seconds -= c.seconds_ago;
    b_.relax.obj = s * c.obj;
    EXPECT_EQ(round_settled(L), c.want);
    round_measure m{c.obj, 2, 3, 0, false, false};
    EXPECT_EQ(round_end_tests(L, m, false), c.want);
  }
  // Without an incumbent or a cutoff in use the target is the cutoff value.
  b_.bnb_status = 0;
  b_.cutoffobj = 23;
  L.check_seen = true, L.stop_status = 1;
  L.round_start.seconds = lt_get_realtime().seconds - 5;
  b_.relax.obj = s * (s * 23 + 0.1);
  EXPECT_TRUE(round_settled(L));
}

TEST_F(LoopExitTest, CallEndsByRoundingItsPointIntoAnIncumbent) {
  // No round runs: the root point (one fractional column) is rounded at the
  // end of the call when heuristics are on, and only then.
  for (int heu : {0, 1}) {
    SCOPED_TRACE(heu);
    fresh(knapsack());
    b_.maxcutpass_top = 0;
    b_.heulevel = heu;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    if (heu == 0) {
      EXPECT_LT(b_.bnb_status, 3);
    } else {
      ASSERT_GE(b_.bnb_status, 3);
      // The rounded point is a feasible one: at most the optimum 23.
      EXPECT_LE(b_.best_obj, 23 + 1e-9);
      EXPECT_GT(b_.best_obj, 0);
    }
  }
}

TEST_F(LoopExitTest, ManyShortColumnsOpenTheCallWithAGomoryRound) {
  const struct {
    const char *what;
    int cut_mode;
    int heu;
    bool want_basis;
  } cases[] = {
      // The row families close the model: no Gomory round is ever due.
      {"ordinary model", 0, 1, false},
      {"many short columns", 2, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh(two_covers());
    b_.cut_mode = c.cut_mode;
    b_.heulevel = c.heu;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    EXPECT_EQ(basis_cuts() > 0, c.want_basis);
    expect_pool_valid();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The basis state of the re-solve after a round: a re-optimisation from the
// stored basis after few cuts, a top solve from it after many, cold at the
// root of a very wide model with the barrier as top method.
TEST_F(LoopExitTest, TheRoundsReSolveStartsAsItsCutCountAndWidthSay) {
  const struct {
    int ncols, added, depth, topopt;
    uint32_t state;
  } cases[] = {
      {4, 2, 0, 0, START_USABLE},      {4, 3, 0, 0, START_INSTALLED},
      {30, 9, 0, 0, START_USABLE},     {30, 10, 0, 0, START_INSTALLED},  // (0 + 1) * 10 < 30
      {210, 12, 0, 3, START_NONE},     {210, 12, 1, 3, START_INSTALLED},
      {210, 2, 0, 0, START_USABLE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ncols << " columns, " << c.added << " cuts, depth "
                                    << c.depth << ", top method " << c.topopt);
    TearDown();
    SetUp();
    std::vector<double> row(c.ncols, 1.0), cost(c.ncols, 1.0);
    load(make_dense_mip(c.ncols, 0, 1, {{row, 'L', 2.5}}, cost, -1));
    b_.topopt = c.topopt;
    EXPECT_EQ(cut_round_start_state(&b_, c.added, c.depth), c.state);
  }
}

}  // namespace
}  // namespace tarvo_test
