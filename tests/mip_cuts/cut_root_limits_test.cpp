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

// The round window of the root loop: 10 nested, else 30 at a gap strictly
// inside (0.001, 0.9) and 15 otherwise; 50 with many FS rows (at least
// max(rows / 10, 10)) or the short-column mode, nested runs too; 5 more
// when five times the FS and disaggregation rows exceed max(rows, 100).
TEST(RootRoundWindow, GapRowsAndModes) {
  const struct {
    const char *what;
    root_window_facts f;
    int want;
  } cases[] = {
      {"root, mid gap", {false, 0.5, 0, 0, 400, 0}, 30},
      {"root, no incumbent", {false, 1e30, 0, 0, 400, 0}, 15},
      {"root, gap at 0.001", {false, 0.001, 0, 0, 400, 0}, 15},
      {"root, gap at 0.9", {false, 0.9, 0, 0, 400, 0}, 15},
      {"nested", {true, 0.5, 0, 0, 400, 0}, 10},
      {"many FS rows", {false, 0.5, 40, 0, 400, 0}, 50},
      {"many FS rows, nested", {true, 0.5, 40, 0, 400, 0}, 50},
      {"nine FS rows of 50 are not many", {false, 0.5, 9, 0, 50, 0}, 30},
      {"ten are", {false, 0.5, 10, 0, 50, 0}, 50},
      {"short-column mode", {true, 0.5, 0, 0, 400, 2}, 50},
      {"short-column mode 1 is not enough", {false, 0.5, 0, 0, 400, 1}, 30},
      // 5 x (39 + 42) = 405 > 400: 5 more; 5 x (39 + 41) = 400 is not.
      {"FS and disaggregation rows over a fifth", {false, 0.5, 39, 42, 400, 0}, 35},
      {"... exactly a fifth", {false, 0.5, 39, 41, 400, 0}, 30},
      {"... nested", {true, 0.5, 0, 81, 400, 0}, 15},
      {"... no incumbent", {false, 1e30, 0, 81, 400, 0}, 20},
      // Few rows count as 100: 5 x 21 = 105 > 100.
      {"few rows", {false, 0.5, 0, 21, 30, 0}, 35},
      {"few rows, 20 disaggregation rows", {false, 0.5, 0, 20, 30, 0}, 30},
  };
  for (const auto &c : cases) EXPECT_EQ(root_round_window(c.f), c.want) << c.what;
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
