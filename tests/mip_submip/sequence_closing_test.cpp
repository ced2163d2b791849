// The closing dive of the top-of-tree sequence runs after at most one dive
// of the run, also after one that improved the incumbent and also when the
// checks between dives find the search approximately optimal; the point
// the run found stays feasible and optimal. Its settings: the threshold
// rule at the main dives' depth, a widened objective slack, the scan capped
// at two thirds of the integer columns, the engine's mode 1.
#include <cstdlib>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 12;
constexpr int kSiteAfterRounds = 2;

class SequenceClosingTest : public SearchRecordTest {
 protected:
  // The twelve-binary knapsack of the fixture (optimum 42, relaxation 46).
  void load_model(bool optimal) { load_twelve_binary_knapsack(optimal, &x_); }
  // The same knapsack beside a continuous column of no cost under a row of
  // its own (c <= 1): wide enough for the main dives' set-row rules, so
  // that no dive before the closing dive keeps it out.
  void load_wide_model(bool optimal) {
    std::vector<double> cost(kN + 1, 0.0), ones(kN + 1, 1.0), cont(kN + 1, 0.0);
    for (int j = 0; j < kN; ++j) cost[static_cast<size_t>(j)] = 1 + j;
    ones[kN] = 0, cont[kN] = 1;
    DenseMip d = make_dense_mip(kN + 1, 0, 1, {{ones, 'L', 4.5}, {cont, 'L', 1}}, cost, -1);
    load(d, {RCLS_BIN_UNIT, 0}, "BBBBBBBBBBBBC");
    static int searches = 0;
    b_.solve_start.seconds += 1000 + ++searches;
    x_.assign(kN + 1, 0.0);
    for (int j = kN - 4; j < kN; ++j) x_[static_cast<size_t>(j)] = 1;
    x_[kN - 5] = 0.5;
    b_.relax.obj = 46;
    b_.best_bound = -46;
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(kN + 2, sizeof(double)));
    for (int j = 0; j < kN; ++j)
      b_.inc_x[j] = j >= (optimal ? kN - 4 : 2) && j < (optimal ? kN : 6) ? 1 : 0;
    b_.inc_x[kN] = 0;
    b_.has_incumbent = 1;
    b_.bnb_status = BNB_INCUMBENT;
    b_.best_obj = optimal ? 42 : 18;
    b_.cutoff = -b_.best_obj;
  }
  // One run of the sequence after the rounds with no room for cuts (a dive
  // that improves the incumbent then files none and returns 1, so the
  // sequence goes on); the sub-MIPs its dives solved.
  int dive_solves(int *result, int *closing = nullptr) {
    for (size_t j = 0; j < x_.size(); ++j) b_.relax.x[j] = x_[j];
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int before = submip::runs().dive_solves, closing0 = submip::runs().closing;
    int ncuts = 0, err = 0, stop = 0;
    *result = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 0, 1, 1, &err, &stop, 1,
                                           kSiteAfterRounds);
    EXPECT_EQ(err, 0);
    if (closing) *closing = submip::runs().closing - closing0;
    return submip::runs().dive_solves - before;
  }
  std::vector<double> x_;
};

TEST_F(SequenceClosingTest, ClosingDiveRunsAfterAtMostOneDive) {
  // Nothing to find: the reduced-cost dive and then the closing dive solve.
  load_model(true);
  int res = -1;
  const int idle = dive_solves(&res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(idle, 2) << "the reduced-cost dive and the closing dive";
  EXPECT_DOUBLE_EQ(b_.cutoff, -42);

  // The reduced-cost dive improves the incumbent of 18: the closing dive
  // follows it all the same, and the point found is the optimum.
  fresh();
  load_wide_model(false);
  int closing = 0;
  dive_solves(&res, &closing);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(closing, 1) << "one dive before it: the closing dive runs";
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-6);
  std::vector<double> x(b_.inc_x, b_.inc_x + kN + 1);  // the binaries and the continuous column
  EXPECT_TRUE(oracle_feasible(d_, x));
}

TEST_F(SequenceClosingTest, ChecksBetweenDivesGoOnToTheClosingDive) {
  // The bound is the optimum's: once the reduced-cost dive finds 42 the
  // search is approximately optimal, and the check sends the run on to the
  // closing dive instead of ending it.
  load_wide_model(false);
  b_.best_bound = -42;
  int res = -1, closing = 0;
  dive_solves(&res, &closing);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-6);
  EXPECT_EQ(closing, 1);
}

TEST_F(SequenceClosingTest, PartialStartThatClosesTheGapGoesOnToTheClosingDive) {
  // The host's partial start holds the optimum's four columns; its sub-MIP
  // finds 42, the bound's value, and the check after it sends the run to
  // the closing dive alone (no reduced-cost dive before it).
  load_wide_model(false);
  b_.best_bound = -42;
  std::vector<int> cols, vals;
  for (int j = 0; j < kN; ++j) cols.push_back(j), vals.push_back(j >= kN - 4 ? 1 : 0);
  ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, kN, cols.data(), vals.data()), 0);
  b_.use_partialsol_level = 2;
  const int parsol0 = submip::runs().parsol;
  int res = -1, closing = 0;
  const int solves = dive_solves(&res, &closing);
  EXPECT_EQ(submip::runs().parsol - parsol0, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-6);
  EXPECT_EQ(closing, 1);
  EXPECT_EQ(solves, 1) << "the closing dive alone";
  EXPECT_GE(res, 1);
}

TEST_F(SequenceClosingTest, ClosingDiveSettings) {
  load_model(true);
  struct row {
    int depth_mode;
  };
  for (const row c : {row{1}, row{2}, row{3}}) {
    const submip::dive_settings s = submip::sequence_closing_settings(&b_, 7, 1, 1, c.depth_mode);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.max_cuts, 7);
    EXPECT_DOUBLE_EQ(s.gap_add, 10);
    EXPECT_EQ(s.solve_mode, 1);
    EXPECT_EQ(s.fix_limit, 2 * kN / 3);
    EXPECT_EQ(s.depth, c.depth_mode);
    EXPECT_EQ(s.nb_pass, 0);
    EXPECT_EQ(s.no_nb, 0);
    EXPECT_EQ(s.light, 0);
    EXPECT_EQ(s.pump_list, 0);
  }
}

// The dives that start from a point of their own: the pump's partial point
// and the incumbent fix with the set-row rules first and the sorted sweep,
// on any relaxation (the fractional rule past its share stop without the
// root's); the block dive takes the threshold rule at depth 2 with the
// slack widened, no set-row rules, its scan capped at half the latest
// dive's fixings, the engine's block solves.
TEST_F(SequenceClosingTest, OwnPointDiveSettings) {
  load_model(true);
  using submip::sequence_dive;
  struct row {
    const char *label;
    sequence_dive kind;
    int root_lp, nfixed;
    int mode, pump_list, no_nb, nb_pass, light, depth, fix_limit, solve_mode;
    double gap_add;
  };
  const row rows[] = {
      {"pump, root", sequence_dive::pump, 1, 0, 1, 1, 1, 1, 0, -1, -1, 0, 0},
      {"pump, below the root", sequence_dive::pump, 0, 0, 1, 1, 1, 1, 1, -1, -1, 0, 0},
      {"incumbent, root", sequence_dive::incumbent, 1, 9, 2, 0, 1, 1, 0, -1, -1, 0, 0},
      {"incumbent, below the root", sequence_dive::incumbent, 0, 9, 2, 0, 1, 1, 1, -1, -1, 0, 0},
      {"blocks", sequence_dive::blocks, 1, 9, 0, 0, 0, 0, 0, 2, 4, 2, 10},
      {"blocks, nothing fixed before", sequence_dive::blocks, 1, 0, 0, 0, 0, 0, 0, 2, 0, 2, 10},
  };
  for (const row &c : rows) {
    const submip::dive_settings s =
        submip::sequence_dive_settings(&b_, c.kind, 7, c.root_lp, 1, c.nfixed);
    EXPECT_EQ(s.mode, c.mode) << c.label;
    EXPECT_EQ(s.max_cuts, 7) << c.label;
    EXPECT_EQ(s.root_lp, c.root_lp) << c.label;
    EXPECT_EQ(s.pump_list, c.pump_list) << c.label;
    EXPECT_EQ(s.no_nb, c.no_nb) << c.label;
    EXPECT_EQ(s.nb_pass, c.nb_pass) << c.label;
    EXPECT_EQ(s.light, c.light) << c.label;
    EXPECT_EQ(s.depth, c.depth) << c.label;
    EXPECT_EQ(s.fix_limit, c.fix_limit) << c.label;
    EXPECT_EQ(s.solve_mode, c.solve_mode) << c.label;
    EXPECT_DOUBLE_EQ(s.gap_add, c.gap_add) << c.label;
  }
}

}  // namespace
}  // namespace tarvo_test
