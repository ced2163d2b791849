// The cut time limit of the root phase under a search time limit: half of
// the time left for a run without a cut limit of its own, a tenth in a light
// nested run, unchanged with less than a second left; the search's own
// setting comes back after the phase.
#include "mip/bnb/bnb_services.h"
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

// The reduced problem before a loop call: nothing when out of reach or in a
// nested run; a round with it in use above a gap of 1e-4 on more than 100
// rows; otherwise the phase ends at once.
TEST(RootReducedStep, GapRowsAndNesting) {
  const struct {
    const char *what;
    root_reduced_facts f;
    int want;
  } cases[] = {
      {"out of reach", {false, false, 0.5, 400}, 0},
      {"nested", {true, true, 0.5, 400}, 0},
      {"in reach", {false, true, 0.5, 400}, 1},
      {"gap at 1e-4", {false, true, 1e-4, 400}, -1},
      {"100 rows", {false, true, 0.5, 100}, -1},
      {"101 rows", {false, true, 0.5, 101}, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(root_reduced_step(c.f), c.want) << c.what;
}

// The Gomory settings of an outer round: the short first round belongs to
// round 0 at a heuristic level above 1 without the reduced problem in use.
TEST(RootGomorySettings, ShortFirstRoundAndItsLimits) {
  const struct {
    const char *what;
    root_gomory_facts f;
    root_gomory_settings want;
  } cases[] = {
      {"short first round", {0, false, 2, false, 0, false, 0.3, false}, {true, 10, 300}},
      {"... many FS rows", {0, false, 2, false, 0, true, 0.3, false}, {true, 10, 600}},
      {"... quick relaxation counts as 0.1 s", {0, false, 2, false, 0, false, 0.01, false},
       {true, 10, 100}},
      {"... without the time switch", {0, false, 2, false, 0, false, 0.3, true}, {true, 10, -1}},
      {"reduced problem in use", {0, true, 2, false, 0, false, 0.3, false}, {false, 100, -1}},
      {"second round", {1, false, 2, false, 0, false, 0.3, false}, {false, 100, -1}},
      {"heuristic level 1", {0, false, 1, false, 0, false, 0.3, false}, {false, 100, -1}},
      {"light nested", {0, false, 2, true, 0, false, 0.3, false}, {true, 3, 300}},
      {"short columns", {0, false, 2, true, 2, false, 0.3, false}, {true, 0, 300}},
      {"short columns, reduced", {0, true, 2, false, 2, false, 0.3, false}, {false, 0, -1}},
      {"short columns, second round", {1, false, 2, false, 2, false, 0.3, false},
       {false, 100, -1}},
  };
  for (const auto &c : cases) {
    const root_gomory_settings g = root_gomory(c.f);
    EXPECT_EQ(g.short_first, c.want.short_first) << c.what;
    EXPECT_EQ(g.gomory_limit, c.want.gomory_limit) << c.what;
    EXPECT_EQ(g.gomory_time_mode, c.want.gomory_time_mode) << c.what;
  }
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


// Fourteen binaries under one knapsack row, more than half of them fixed
// at the top with an incumbent and a gap left: the search may go on with
// the reduced problem.
class RootReducedTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    std::vector<double> row, cost;
    for (int j = 0; j < 14; ++j) row.push_back(3 + j % 5), cost.push_back(5 + (7 * j) % 11);
    load(make_dense_mip(14, 0, 1, {{row, 'L', 20.5}}, cost, -1));
    ASSERT_EQ(solve_relaxation(), 2);
    b_.heulevel = 2;
    b_.bnb_status = 3;
    b_.best_obj = 1;  // a poor incumbent: a wide gap
  }
};

TEST_F(RootReducedTest, PhaseOnFewRowsEndsBeforeItsRounds) {
  b_.nfixed_top = 0;
  ASSERT_EQ(bnb_use_reduced_prg(&b_, 0), 0);
  int st = 0;
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  const int pooled = cp_num_cuts(model_), rounds = b_.cut_round_count;
  ASSERT_GT(pooled + rounds, 0);  // without it the rounds run and file cuts
  TearDown();
  SetUp();
  b_.nfixed_top = 8;
  ASSERT_EQ(bnb_use_reduced_prg(&b_, 0), 1);
  EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
  // One row: the phase ends before any loop call.
  EXPECT_EQ(b_.cut_round_count, 0);
  expect_pool_valid();
}

}  // namespace
}  // namespace tarvo_test
