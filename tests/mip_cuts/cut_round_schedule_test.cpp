// When the cut rounds run the Gomory round: not in a round whose row
// families already found two or more cuts, but as a second chance when they
// found at most one, and on request after rounds that stalled.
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

}  // namespace
}  // namespace tarvo_test
