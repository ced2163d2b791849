// The root probing loop hands the fractional point of its re-solve to the
// rounding heuristics when the search has a heuristic level: on a knapsack
// whose relaxation is fractional the loop leaves an incumbent that meets the
// row; without a heuristic level it leaves none. Unforced, the loop re-solves
// only when something changed, a finished block of the block search counting
// as a change, and the reduced-cost fixing after a re-solve is what a later
// pass's probing leaves standing as that change.
#include <gtest/gtest.h>

#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class ProbeLoopRound : public PumpTest {
 protected:
  const std::vector<double> a_ = {5, 7, 4, 3, 6, 8, 2, 9};
  const std::vector<double> c_ = {8, 11, 6, 4, 9, 12, 3, 13};
  // A fresh search on the knapsack a x <= 17.5 (max c x), its fractional
  // root relaxation solved and loaded.
  void fractional_root() {
    if (loaded_) {
      bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
      fresh_model(env_, &model_);
    }
    load(knapsack(a_, 17.5, c_));
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
    ASSERT_EQ(b_.bnb_status, BNB_NO_RESULT);
  }
};

TEST_F(ProbeLoopRound, AFractionalReSolveIsRoundedWithAHeuristicLevel) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    ASSERT_NO_FATAL_FAILURE(fractional_root());
    b_.heulevel = level;
    int err = -1;
    // One pass, its re-solve forced.
    do_probe_bound_loop(&b_, 0, 0, 1, &err, msg_);
    EXPECT_EQ(err, 0);
    if (level == 0) {
      EXPECT_NE(b_.bnb_status, BNB_INCUMBENT);
      continue;
    }
    ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT);
    double w = 0;
    for (int j = 0; j < 8; ++j) w += a_[j] * b_.inc_x[j];
    EXPECT_LE(w, 17.5);
  }
}

TEST_F(ProbeLoopRound, AFinishedBlockLetsTheUnforcedLoopReSolve) {
  for (int finished : {0, 1}) {
    SCOPED_TRACE(finished);
    ASSERT_NO_FATAL_FAILURE(fractional_root());
    b_.heulevel = 1;
    submip_blocks blocks;
    blocks.nblk = 2;
    blocks.blk_of_col.assign(8, 0);
    for (int j = 0; j < 8; ++j) blocks.blk_of_col[j] = 1 + j % 2;
    blocks.blk_status = {finished ? submip_blocks::kFinished : 0, 0};
    b_.blocks = &blocks, b_.blocks_owned = 0;
    int err = -1;
    do_probe_bound_loop(&b_, 0, 0, 0, &err, msg_);
    b_.blocks = nullptr;
    EXPECT_EQ(err, 0);
    // The re-solve's fractional point is what the rounding turns into an
    // incumbent: without it the loop leaves none.
    EXPECT_EQ(b_.bnb_status == BNB_INCUMBENT, finished == 1) << b_.bnb_status;
  }
}

// Two small covering models (eight integers in [0, 3], two >= rows, min):
// the loop runs three passes and the last pass's probing finds nothing, so
// whether it re-solves is up to the answer of the reduced-cost fixing after
// the pass before's re-solve. With a cutoff that fixing finds nothing and the
// last pass must not re-solve on the first pass's older tightening result;
// with the incumbent found by the rounding it fixes columns, and the last
// pass re-solves on them.
TEST_F(ProbeLoopRound, TheFixingAfterAReSolveDecidesTheNextPassesReSolve) {
  struct covering {
    std::vector<double> r1, r2;
    double b1, b2;
    std::vector<double> c;
    double cutoff;  // 0: none, the rounding finds the incumbent
    int solves;     // relaxation solves of the loop
  };
  const std::vector<covering> cases = {
      {{6, 12, 6, 3, 9, 7, 11, 12},
       {7, 6, 6, 5, 9, 11, 2, 4},
       38.5,
       29.5,
       {3, 18, 14, 12, 4, 6, 16, 6},
       18.86,
       2},
      {{6, 1, 1, 4, 4, 6, 9, 7},
       {10, 7, 11, 5, 3, 1, 3, 5},
       22.5,
       26.5,
       {9, 19, 5, 19, 6, 4, 14, 5},
       0,
       3},
  };
  for (size_t t = 0; t < cases.size(); ++t) {
    SCOPED_TRACE(t);
    const covering &cv = cases[t];
    if (loaded_) {
      bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
      fresh_model(env_, &model_);
    }
    load(make_dense_mip(8, 0, 3, {{cv.r1, 'G', cv.b1}, {cv.r2, 'G', cv.b2}}, cv.c, 1), "IIIIIIII");
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
    b_.heulevel = cv.cutoff > 0 ? 0 : 1;
    if (cv.cutoff > 0) b_.cutoffobj = cv.cutoff, b_.usecutoffobj = 1;
    const int s0 = b_.own_lp_solves;
    int err = -1;
    EXPECT_EQ(do_probe_bound_loop(&b_, 3, 1, 0, &err, msg_), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b_.own_lp_solves - s0, cv.solves);
  }
}

}  // namespace
}  // namespace tarvo_test
