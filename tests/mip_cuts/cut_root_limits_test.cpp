// The cut time limit of the root phase under a search time limit: half of
// the time left for a run without a cut limit of its own, a tenth in a light
// nested run, unchanged with less than a second left; the search's own
// setting comes back after the phase.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

TEST(RootCutTimeLimit, ShareOfTheTimeLeft) {
  const struct {
    double saved, left;
    bool light;
    double want;
  } cases[] = {
      {-1, 100, false, 50},  // no limit of its own: half of what is left
      {30, 100, false, 30},  // a limit of its own stays
      {-1, 0.5, false, -1},  // under a second left: nothing changes
      {-1, 100, true, 10},   // light nested run: a tenth
      {0, 100, true, 10},
      {4, 100, true, 4},     // ... or its own limit when shorter
      {40, 100, true, 10},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(root_cut_time_limit(c.saved, c.left, c.light), c.want)
        << c.saved << " " << c.left << " " << c.light;
}

class RootLimitTest : public CutTest {};

TEST_F(RootLimitTest, TheSearchsCutTimeLimitComesBack) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  b_.has_timlim = 1, b_.timlim = 1000, b_.cuttimlim = -1;
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  EXPECT_EQ(b_.cuttimlim, -1);
  expect_pool_valid();
}

}  // namespace
}  // namespace tarvo_test
