// The root probing loop hands the fractional point of its re-solve to the
// rounding heuristics when the search has a heuristic level: on a knapsack
// whose relaxation is fractional the loop leaves an incumbent that meets the
// row; without a heuristic level it leaves none. Unforced, the loop re-solves
// only when something changed, a finished block of the block search counting
// as a change.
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

}  // namespace
}  // namespace tarvo_test
