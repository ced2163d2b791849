// The pieces of the objective-lift heuristic: the budget of a round's
// sub-MIP (a small first round, a later round's boost, the level a target
// at a bound asks for, the limits a solved round leaves to the heuristics
// after it) and its contra cuts (the cut over a candidate list,
// a one-term cut that becomes a bound, and the same filed as a cut while
// node cuts are marked).
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

submip::lift_budget_inputs small_first_round() {
  submip::lift_budget_inputs in;
  in.m = 300, in.ncols = 400, in.nint = 200, in.nbin = 200, in.c = 0, in.nscuts = 0;
  in.W = 0.01, in.L = 0.01, in.P = 0.1, in.h = 3, in.H = 5, in.k = 50;
  return in;
}

TEST(LiftBudget, SmallModelFirstRoundGetsTheLeastLimits) {
  // A = 7 becomes 0.1, B = 7 + 10 + 50 = 67 becomes 0.67; both are raised to 1.
  const submip::lift_budget b = submip::lift_round_budget(small_first_round());
  EXPECT_DOUBLE_EQ(b.work_time, 1);
  EXPECT_DOUBLE_EQ(b.time_limit, 1);
  EXPECT_EQ(b.heulevel, -1);
}

TEST(LiftBudget, LaterRoundsAndLowLevels) {
  submip::lift_budget_inputs in = small_first_round();
  // A later round multiplies the short limits by the time factor.
  in.round = 1, in.time_factor = 3;
  submip::lift_budget b = submip::lift_round_budget(in);
  EXPECT_DOUBLE_EQ(b.work_time, 3);
  EXPECT_DOUBLE_EQ(b.time_limit, 3);
  // A model level below 4 on a model that is not small and plain raises
  // the sub-MIP's level and gives it ten seconds more.
  in = small_first_round();
  in.H = 3;
  b = submip::lift_round_budget(in);
  EXPECT_EQ(b.heulevel, 4);
  EXPECT_DOUBLE_EQ(b.work_time, 11);
  EXPECT_DOUBLE_EQ(b.time_limit, 11);
  // With the target at a bound a later round runs its sub-MIP at level 1.
  in.round = 1, in.target_is_bound = 1;
  EXPECT_EQ(submip::lift_round_budget(in).heulevel, 1);
}

TEST(LiftBudget, SolvedRoundLowersItsLimitsByWhatItUsedDownToFive) {
  const struct {
    const char *what;
    double time, work;            // the round's limits
    double time_used, work_used;  // what its sub-MIP used
    double want_time, want_work;
  } cases[] = {
      {"both lowered", 40, 30, 12, 8, 28, 22},
      {"never below five", 40, 30, 38, 29, 5, 5},
      {"five and below stay", 5, 3, 2, 2, 5, 3},
      {"nothing used", 12, 9, 0, 0, 12, 9},
      {"one lowered, one kept", 8, 4, 1, 1, 7, 4},
  };
  for (const auto &c : cases) {
    submip::lift_budget b;
    b.time_limit = c.time, b.work_time = c.work, b.heulevel = 4;
    const submip::lift_budget a = submip::lift_budget_after_round(b, c.time_used, c.work_used);
    EXPECT_DOUBLE_EQ(a.time_limit, c.want_time) << c.what;
    EXPECT_DOUBLE_EQ(a.work_time, c.want_work) << c.what;
    EXPECT_EQ(a.heulevel, 4) << c.what;
  }
}

class LiftCutTest : public SearchRecordTest {};

TEST_F(LiftCutTest, ContraCutOverACandidateList) {
  DenseMip d = make_dense_mip(8, 0, 1, {{std::vector<double>(8, 1.0), 'L', 8}});
  d.ub[7] = 4;
  load(d, {RCLS_NONE});
  const std::vector<int> list = {3, ~5};
  double rhs = 0, coefs[8];
  int cols[8], nterms = -1;
  submip::make_contra_cut2(&b_, &rhs, 2, list.data(), saved_lb_.data(), saved_ub_.data(), &nterms, coefs, cols);
  ASSERT_EQ(nterms, 2);
  EXPECT_EQ(cols[0], 3);
  EXPECT_EQ(cols[1], 5);
  EXPECT_EQ(coefs[0], 1);
  EXPECT_EQ(coefs[1], -1);
  EXPECT_EQ(rhs, 0);  // x3 - x5 >= 0
  submip::make_contra_cut2(&b_, &rhs, 0, list.data(), saved_lb_.data(), saved_ub_.data(), &nterms, coefs, cols);
  EXPECT_EQ(nterms, 0);
  EXPECT_EQ(rhs, 1);
}

TEST_F(LiftCutTest, OneTermCutBecomesABoundUnlessNodeCutsAreMarked) {
  DenseMip d = make_dense_mip(8, 0, 1, {{std::vector<double>(8, 1.0), 'L', 8}});
  d.ub[7] = 4;
  load(d, {RCLS_NONE});
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const std::vector<int> list = {~7};
  double rhs = 0, coef = 0;
  int col = 0, nterms = 0;
  submip::make_contra_cut2(&b_, &rhs, 1, list.data(), saved_lb_.data(), saved_ub_.data(), &nterms, &coef, &col);
  EXPECT_EQ(rhs, -3);  // -x7 >= -3
  int ncuts = 0, status = 0, finished = 0, nfixed = 0, cut_pos = 0;
  const int pool0 = cp_num_cuts(model_);
  EXPECT_EQ(submip::add_cut_red_heu(&ctx, rhs, 10, &ncuts, nterms, &col, &coef, &status, &finished, 0, 0, &nfixed,
                                    &cut_pos, 0, 0),
            1);
  EXPECT_EQ(b_.ip.iub[pos(7)], 3);
  EXPECT_EQ(model_->ub[7], 3);
  EXPECT_EQ(cut_pos, -1);
  EXPECT_EQ(cp_num_cuts(model_), pool0);
  // While node cuts are marked the same term goes to the pool as a cut.
  EXPECT_EQ(submip::add_cut_red_heu(&ctx, -2, 10, &ncuts, 1, &col, &coef, &status, &finished, 0, 0, &nfixed, &cut_pos,
                                    1, 0),
            2);
  EXPECT_EQ(cp_num_cuts(model_), pool0 + 1);
  EXPECT_EQ(cut_pos, pool0);
  EXPECT_EQ(ncuts, 1);
  // A filed contra cut holds only at points better than the incumbent: it
  // is marked so, and sits out the solves that need every feasible point.
  EXPECT_EQ(cp_is_objective_cut(model_, cut_pos), 1);
  auto status_of = [&](int c) {
    int n = 0;
    std::vector<char> st(static_cast<size_t>(cp_num_cuts(model_)) + 1);
    ZQgetCutsInfo(model_, &n, st.data());
    return st[static_cast<size_t>(c)];
  };
  {
    const cp_objective_cuts_off off(model_);
    EXPECT_EQ(off.count(), 1);
    EXPECT_EQ(status_of(cut_pos), CP_INACTIVE);
  }
  EXPECT_EQ(status_of(cut_pos), CP_ACTIVE);
  // With the room spent nothing is filed.
  EXPECT_EQ(submip::add_cut_red_heu(&ctx, -1, 1, &ncuts, 1, &col, &coef, &status, &finished, 0, 0, &nfixed, &cut_pos,
                                    1, 0),
            0);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarvo_test
