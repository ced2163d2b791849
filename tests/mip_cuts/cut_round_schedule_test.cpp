// When the cut rounds run the Gomory round: not in a round whose row
// families already found two or more cuts, but as a second chance when they
// found at most one, and on request after rounds that stalled. A round whose
// families found one cut solves with it before that second chance.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class RoundScheduleTest : public CutTest {
 protected:
  int basis_cuts() {
    int n = 0;
    for (const auto &c : pooled_cuts()) n += (c.flags & 0x10) != 0;
    return n;
  }
};

TEST_F(RoundScheduleTest, RowFamiliesWithTwoCutsLeaveTheGomoryRoundOut) {
  // max x0+x1+x2 + x3+x4+x5, 2(x0+x1+x2) <= 5, 2(x3+x4+x5) <= 5, binaries:
  // the root point takes 2.5 in each row; the cover of each row closes it
  // and the re-solved point is integral, so no Gomory round is ever due.
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{2, 2, 2, 0, 0, 0}, 'L', 5}, {{0, 0, 0, 2, 2, 2}, 'L', 5}},
                              {1, 1, 1, 1, 1, 1}, -1);
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  ASSERT_GE(cp_num_cuts(model_), 2);
  EXPECT_EQ(basis_cuts(), 0);
  expect_pool_valid();
}

TEST_F(RoundScheduleTest, GomoryRoundIsTheSecondChanceWhenTheRowFamiliesFindNothing) {
  // The same model with only the Gomory round switched on.
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{2, 2, 2, 0, 0, 0}, 'L', 5}, {{0, 0, 0, 2, 2, 2}, 'L', 5}},
                              {1, 1, 1, 1, 1, 1}, -1);
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  b_.cutlevel_top = 4096;
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  EXPECT_GE(basis_cuts(), 1);
  expect_pool_valid();
}

TEST_F(RoundScheduleTest, OneCutRoundSolvesWithItEvenWithNoGomoryRoundLeft) {
  // max 3x0+5.2x1+4.1x2 + 3x3+5.3x4+4.2x5, 3x0+5x1+4x2 <= 8,
  // 3x3+5x4+4x5 <= 9.5, binaries. The first round's families find one
  // cover, x1 + x2 <= 1 (violated by 0.75); the second row's cover is
  // violated by 1/6 only, below the first round's tolerance. A model of
  // many short columns (cut mode 2, heuristics at level 2) allows no Gomory
  // round in the first call, yet the round solves with its cut first and
  // once more at its end: one solve more than with the Gomory bit off, which
  // leaves the second chance out.
  const DenseMip d =
      make_dense_mip(6, 0, 1, {{{3, 5, 4, 0, 0, 0}, 'L', 8}, {{0, 0, 0, 3, 5, 4}, 'L', 9.5}},
                     {3, 5.2, 4.1, 3, 5.3, 4.2}, -1);
  int solves[2] = {0, 0};
  for (const bool basis_bit : {false, true}) {
    SCOPED_TRACE(basis_bit ? "Gomory bit on" : "Gomory bit off");
    TearDown();
    SetUp();
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
    b_.cut_mode = 2;
    b_.heulevel = 2;
    b_.maxcutpass_top = 3;
    b_.cutlevel_top = 2 | 4 | 8 | 16 | 32 | (basis_bit ? 4096 : 0);
    const int before = b_.lp_call_count;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    solves[basis_bit] = b_.lp_call_count - before;
    EXPECT_EQ(basis_cuts(), 0);
    EXPECT_EQ(cp_num_cuts(model_), 2);  // both covers, the second in a later round
    expect_pool_valid();
  }
  EXPECT_EQ(solves[1], solves[0] + 1);
}

}  // namespace
}  // namespace tarvo_test
