// The re-solve of a cut round: reduced-cost fixing on the re-solved root
// point (the fixed columns leave the net right-hand sides and the relaxation
// is solved again), the barrier re-solve of a doubtful root answer with the
// stronger answer check, and the root's fixing and tightening right after
// the round's derived bounds are applied.
#include <vector>

#include "mip/cuts/cut_loop.h"
#include "mip/mip_state.h"
#include "mip/tighten/tighten.h"
#include "mip_cuts/cut_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// max 10x1+13x2+7x3+8x4, 4x1+6x2+3x3+5x4 <= 10, binaries (optimum 23 at
// x1 = x2 = 1). The relaxation (23.5) takes x1 = x3 = 1, x2 = 1/2 with the
// row's dual 13/6. Against an incumbent of 22.5 the reduced costs fix x1 at
// 1 (4/3 to move) and x4 at 0 (17/6), and x2 = 0 would leave 21.8: x2 is
// fixed at 1 and x3 at 0, and the re-solve finds the optimum.
DenseMip knapsack() {
  return make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
}

class ResolveTest : public CutTest {
 protected:
  void fresh() {
    TearDown();
    SetUp();
    load(knapsack());
    ASSERT_EQ(solve_relaxation(), 2);
    L_ = cut_loop{};
    cut_loop_defaults(L_);
    L_.ctx = &ctx_;
    L_.update_bounds = 1;
  }
  void TearDown() override {
    delete_cutgenar(&cg_);
    cg_ = cutgenar{};
    CutTest::TearDown();
  }
  cut_loop L_{};
  cutgenar cg_{};
};

TEST_F(ResolveTest, RootReSolveFixesByReducedCostAndSolvesAgain) {
  const struct {
    const char *what;
    int depth, update_bounds;
    bool incumbent, want_fixed;
  } cases[] = {
      {"root with an incumbent 1 below the bound", 0, 1, true, true},
      {"no incumbent: nothing to fix against", 0, 1, false, false},
      {"tree node", 1, 1, true, false},
      {"not the search's own root record", 0, 0, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    ASSERT_EQ(cg_.row_rhs[0], 10.0);
    L_.cg = &cg_;
    L_.update_bounds = c.update_bounds;
    ctx_.cur_depth = c.depth;
    if (c.incumbent) b_.bnb_status = 3, b_.best_obj = 22.5, b_.cutoff = -22.5;  // internal sense
    const int calls = b_.lp_call_count;
    int st = 0;
    ASSERT_EQ(resolve_round(L_, &st), 0);
    EXPECT_EQ(st, 2);
    if (c.want_fixed) {
      const double want[4] = {1, 1, 0, 0};
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(b_.lb[j], want[j]) << j;
        EXPECT_EQ(b_.ub[j], want[j]) << j;
      }
      EXPECT_EQ(cg_.row_rhs[0], 0.0);  // x1 = x2 = 1 moved out
      EXPECT_EQ(b_.lp_call_count - calls, 2);  // the fixing solves again
      // The fixed point is integral: the optimum becomes the incumbent.
      EXPECT_EQ(L_.stop_status, 1);
      EXPECT_GE(b_.bnb_status, 3);
      EXPECT_NEAR(b_.best_obj, 23, 1e-9);
    } else {
      EXPECT_EQ(L_.stop_status, 0);
      for (int j = 0; j < 4; ++j) EXPECT_LT(b_.lb[j], b_.ub[j]) << j;
      EXPECT_EQ(cg_.row_rhs[0], 10.0);
      EXPECT_EQ(b_.lp_call_count - calls, 1);
    }
  }
  // A round's undo never fixes.
  fresh();
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
  load_lb_ub_rhs(&ctx_, &cg_);
  L_.cg = &cg_;
  b_.bnb_status = 3, b_.best_obj = 22.5, b_.cutoff = -22.5;
  int st = 0;
  ASSERT_EQ(resolve_round(L_, &st, false), 0);
  EXPECT_LT(b_.lb[0], b_.ub[0]);
  EXPECT_LT(b_.lb[3], b_.ub[3]);
}

// x2 = x4 = 1 needs 11 > 10: the relaxation is infeasible.
void force_infeasible(ZQmodel *m) {
  const int cols[2] = {1, 3};
  const double one[2] = {1, 1};
  ASSERT_EQ(ZQmodifyLowerBounds(m, 2, cols, one), 0);
}

TEST_F(ResolveTest, DoubtfulRootAnswerIsSolvedAgainByTheBarrierWithTheStrongerCheck) {
  const struct {
    const char *what;
    int depth;
    bool checked;   // a solve of the call needed its answer checked
    bool want;      // the barrier solves once more
  } cases[] = {
      {"infeasible after a checked answer", 0, true, true},
      {"infeasible, no answer checked", 0, false, false},
      {"tree node", 1, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    force_infeasible(model_);
    ctx_.cur_depth = c.depth;
    L_.check_seen = c.checked;
    b_.start_state = START_USABLE;
    const int topopt = b_.topopt, calls = b_.lp_call_count;
    int st = 0;
    ASSERT_EQ(resolve_round(L_, &st), 0);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(L_.stop_status, 1);
    EXPECT_EQ(b_.topopt, topopt);  // the top method comes back at once
    EXPECT_EQ(b_.lp_call_count - calls, c.want ? 2 : 1);
    EXPECT_EQ(L_.check_level, c.want ? 2 : -1);
    if (c.want) {
      EXPECT_EQ(b_.opt_type, 3);
    }
  }
}

// The derived bounds of a round go through the root's tightening at once:
// x2 >= 1 leaves 4 for 5x4 (x4 at 0), x2 = x4 = 1 needs 11 > 10. At a tree
// node the bounds are the node's alone and nothing follows.
TEST_F(ResolveTest, DerivedBoundsAreTightenedAtTheRootAtOnce) {
  const struct {
    const char *what;
    int depth;
    std::vector<int> lower;  // columns given the derived lower bound 1
    int want_rc;
    double want_ub3;
    int want_link;  // the link of x1 (left binary) afterwards
  } cases[] = {
      {"root: x2 >= 1 fixes x4 at 0", 0, {1}, 0, 0.0, 0},
      {"root: x2 = x4 = 1 leaves no point", 0, {1, 3}, 1, 1.0, -1},
      {"tree node: the node's bound alone", 1, {1}, 0, 1.0, 1},
      {"no derived bound: nothing runs", 0, {}, 0, 1.0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    bnb_setup_ini_data(&b_, b_.iwork, b_.dwork, b_.iwork_len, b_.dwork_len, 1);
    best_cut best{};
    L_.cg = &cg_;
    L_.best = &best;
    ctx_.cur_depth = c.depth;
    cg_.ivub_link[0] = 1;
    for (int j : c.lower)
      best.bounds.key[best.bounds.bound_count] = ~j, best.bounds.value[best.bounds.bound_count++] = 1;
    EXPECT_EQ(round_bound_list(L_), c.want_rc);
    EXPECT_EQ(L_.bounds_inserted, static_cast<int>(c.lower.size()));
    EXPECT_EQ(best.bounds.bound_count, 0);
    if (c.want_rc) continue;
    EXPECT_EQ(cg_.ivub_link[0], c.want_link);
    if (c.depth != 0) continue;
    EXPECT_EQ(b_.ub[3], c.want_ub3);
    // The net right-hand side follows the row as the tightening left it.
    double net = ctx_.view.rhs[0];
    const lmat *ac = b_.lp.acol;
    for (int j = 0; j < 4; ++j)
      if (b_.lb[j] == b_.ub[j])
        for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) net -= ac->values[p] * b_.lb[j];
    EXPECT_EQ(cg_.row_rhs[0], net);
    if (c.lower.empty()) {
      EXPECT_EQ(cg_.row_rhs[0], 10.0);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
