// The objective lift and its reduced-cost neighbourhoods. Pieces on a loaded
// search record: the candidate list (directions and weights by where the
// relaxation puts a column), the fix-count walk, the filter of fixings the
// incumbent disagrees with, the selections of the reduced-cost heuristics
// and their gates, and the lifting of a contra cut. Then the lift itself on
// a record with a poor incumbent: it files contra cuts that cut off feasible
// points no better than the incumbent (marked as objective cuts), loses no
// better point, gives every fixing back, and the optimum still holds.
// Whole solves of a table of models on which the lift files cuts end at the
// oracle's optimum with the overridden parameters read back as loaded, and
// the lift's root calls follow the heuristic level.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "mip_submip/record_fixture.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

class LiftPiecesTest : public SearchRecordTest {
 protected:
  // Root penalties set by hand (up >= 0, down <= 0) and the root data on.
  void penalties(const std::vector<float> &up, const std::vector<float> &down) {
    for (int j = 0; j < d_.n; ++j) b_.root_up[j] = up[static_cast<size_t>(j)], b_.root_down[j] = down[static_cast<size_t>(j)];
    b_.have_root_data = 1;
  }
};

TEST_F(LiftPiecesTest, CandidateListTakesDirectionsAndWeightsFromTheRelaxation) {
  // Columns 0-4 binary, 5 general in [0, 10].
  DenseMip d = make_dense_mip(6, 0, 1, {{std::vector<double>(6, 1.0), 'L', 20}});
  d.ub[5] = 10;
  load(d, {RCLS_NONE});
  penalties({2.5f, 0.5f, 0.00005f, 0.00002f, 2, 1}, {0, -4, -0.00005f, -0.00002f, -1, -5});
  // x0 at 0 (up penalty 2.5), x1 at 1 (down penalty 4), x2 at 0 with a
  // negligible penalty (dropped), x3 halfway with negligible penalties
  // (skipped), x4 halfway (2 * 0.5 against 1 * 0.5: up wins), x5 at 0.4 of
  // 10 (down penalty times 0.6, upper-bound marker).
  const std::vector<double> x = {0, 1, 0, 0.5, 0.5, 0.4};
  std::vector<int> list;
  int skipped = -1;
  submip::sort_reduced_cost2(&b_, x.data(), &list, &skipped);
  EXPECT_EQ(skipped, 1);
  ASSERT_EQ(list, (std::vector<int>{~1, ~5, 0, 4}));
  EXPECT_NEAR(submip::lift_walk_weight(&b_, ~5), 5, 1e-6);  // the walk reads the plain penalty
  // Without root data there is no list.
  b_.have_root_data = 0;
  submip::sort_reduced_cost2(&b_, x.data(), &list, &skipped);
  EXPECT_TRUE(list.empty());
}

TEST(LiftFixCount, WalkTakesTheStrongCandidatesAndStopsAtTheTail) {
  struct Case {
    const char *what;
    std::vector<double> w;
    int nint;
    double obj_gcd;
    int target_is_bound;
    double dist;
    int k;
  };
  const Case cases[] = {
      // 5 > 2 * 1 makes the last one small; with nint < 10p it starts the
      // tail and 2 * 1 does not exceed 8.
      {"small tail", {10, 9, 8, 1}, 8, 0, 1, 5, 3},
      // Equal weights are taken together.
      {"ties", {4, 4, 4}, 6, 0, 1, 100, 3},
      // With many integer columns every candidate is taken (nint >= 10p).
      {"many columns", {10, 9, 8, 1}, 100, 0, 1, 5, 4},
      // A granular objective at a bound: small means the gap exceeds 2w.
      {"granular", {10, 9, 2, 1}, 8, 1, 1, 5, 2},
  };
  for (const Case &c : cases) {
    submip::lift_fix_inputs in;
    in.nint = c.nint, in.obj_gcd = c.obj_gcd, in.target_is_bound = c.target_is_bound, in.dist = c.dist;
    const submip::lift_fix_count r = submip::lift_fix_count_rule(in, c.w);
    EXPECT_EQ(r.k, c.k) << c.what;
    EXPECT_EQ(r.w_last, c.w[static_cast<size_t>(r.k - 1)]) << c.what;
  }
}

// The outcome that decides a second pass of the lift (2 or more): a
// contra cut left current by rounds that ended because nothing could be
// freed counts 1 and must not repeat the same neighbourhoods; the round
// limit counts only with the cut still current.
TEST(LiftRoundOutcome, SecondPassNeedsTwoOfFixingCurrentCutAndRoundLimit) {
  struct Case {
    const char *what;
    bool fixed, current, limit;
    int outcome;
  };
  const Case cases[] = {
      {"nothing", false, false, false, 0},
      {"a current cut alone", false, true, false, 1},
      {"a fixing alone", true, false, false, 1},
      {"the round limit without a current cut", false, false, true, 0},
      {"a fixing and the round limit without a current cut", true, false, true, 1},
      {"a fixing and a current cut", true, true, false, 2},
      {"a current cut at the round limit", false, true, true, 2},
      {"all three", true, true, true, 3},
  };
  for (const Case &c : cases) {
    const int r = submip::lift_round_outcome(c.fixed, c.current, c.limit);
    EXPECT_EQ(r, c.outcome) << c.what;
  }
}

TEST(LiftSecondPass, NeedsAMovedIncumbentOrBoundOrAFixingBesideTheOutcome) {
  struct Case {
    const char *what;
    int outcome;
    bool moved, fixed;
    bool second;
  };
  const Case cases[] = {
      {"outcome 1, the incumbent moved", 1, true, false, false},
      {"outcome 2, nothing moved or fixed: the same neighbourhoods again", 2, false, false, false},
      {"outcome 2, the incumbent or the bound moved", 2, true, false, true},
      {"outcome 2 with a fixing", 2, false, true, true},
      {"outcome 3, everything", 3, true, true, true},
      {"outcome 0", 0, true, true, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(submip::lift_second_pass(c.outcome, c.moved, c.fixed), c.second) << c.what;
}

TEST_F(LiftPiecesTest, FixingsTheIncumbentDisagreesWithGoToTheBack) {
  DenseMip d = make_dense_mip(6, 0, 1, {{std::vector<double>(6, 1.0), 'L', 20}});
  load(d, {RCLS_NONE});
  std::vector<int> list = {0, ~1, 2, ~3, 4};
  const std::vector<double> ref = {0, 0, 0, 1, 0, 0};  // disagrees with ~1 only
  EXPECT_EQ(submip::count_diff_fixe_bounds_list(&b_, 5, list.data(), ref.data()), 1);
  int n = 5;
  submip::remove_diff_fixe_bounds_list(&b_, &n, list.data(), ref.data());
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list, (std::vector<int>{0, 2, ~3, 4, ~1}));
  // Fixing the kept four puts each at its bound and nothing else.
  submip::fixe_bounds_list(&b_, n, list.data());
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}, {2, 0}, {3, 1}, {4, 0}}));
  expect_activities_current();
  restore_all();
}

TEST_F(LiftPiecesTest, ReducedCostSelections) {
  DenseMip d = make_dense_mip(4, 0, 1, {{std::vector<double>(4, 1.0), 'L', 20}});
  d.lb[3] = 2, d.ub[3] = 5;
  load(d, {RCLS_NONE});
  // Magnitudes 5, 4, 1 with gap 8 at the share ceiling: 4 + 1 < 8 / 0.99999.
  std::vector<double> dj = {5, -4, 1, 0};
  submip::redcost_pick p = submip::select_redcost_binaries(&b_, dj.data(), {0, 1, 2}, 0.99999, 8);
  EXPECT_EQ(p.cols, (std::vector<int>{0, 1}));
  EXPECT_EQ(p.coefs, (std::vector<double>{1, -1}));
  EXPECT_EQ(p.rhs, 0);  // x0 - x1 = 1 - 1: exactly one move
  EXPECT_TRUE(p.equality);
  // A general integer in [2, 5] at its upper bound, gap 20, share 0.75:
  // d = -3 covers neither 15 nor (with its range 3) the gap; d = -7 covers
  // the gap with its range and is scaled by q = 3.
  const int list[] = {~3};
  dj = {0, 0, 0, -3};
  EXPECT_TRUE(submip::select_redcost_candidates(&b_, dj.data(), list, 1, 0.75, 20).cols.empty());
  dj[3] = -7;
  p = submip::select_redcost_candidates(&b_, dj.data(), list, 1, 0.75, 20);
  ASSERT_EQ(p.cols, (std::vector<int>{3}));
  EXPECT_EQ(p.scale[0], 3);
  EXPECT_NEAR(p.coefs[0], -1.0 / 3, 1e-12);
  EXPECT_NEAR(p.rhs, 1 - 5.0 / 3, 1e-12);  // (5 - x3) / 3 >= 1
  EXPECT_FALSE(p.equality);
  // The closing heuristic needs 11 of 100 integer columns, 10 do not do.
  EXPECT_TRUE(submip::closing_selection_enough(11, 100));
  EXPECT_FALSE(submip::closing_selection_enough(10, 100));
  EXPECT_FALSE(submip::closing_selection_enough(10, 50));
}

// ---- The lift on a record with a poor incumbent --------------------------------------------

// Eight binaries under two knapsack rows (costs without a common step,
// so the relaxation's gap stays open above the optimum), and free binaries
// of no cost beside them: with those the reduced-cost heuristic that runs
// before the rounds finds too few strong columns and leaves them alone.
DenseMip knapsack_pair(size_t core, int padding) {
  const std::vector<double> a = {4, 3, 5, 2, 6, 3, 4, 5, 2, 3, 4, 6, 5, 3, 2, 4};
  const std::vector<double> b = {2, 5, 1, 4, 3, 6, 2, 3, 5, 1, 4, 2, 3, 4, 6, 2};
  std::vector<double> c = {-6.13, -5.31, -7.72, -3.27, -8.93, -4.41, -5.66, -6.37,
                           -2.11, -4.79, -5.23, -7.43, -6.61, -3.97, -4.33, -5.89};
  std::vector<double> ra(a.begin(), a.begin() + core), rb(b.begin(), b.begin() + core);
  c.resize(core);
  ra.resize(core + static_cast<size_t>(padding), 0.0);
  rb.resize(core + static_cast<size_t>(padding), 0.0);
  c.resize(ra.size(), 0.0);
  return make_dense_mip(static_cast<int>(ra.size()), 0, 1, {{ra, 'L', 12}, {rb, 'L', 11}}, c);
}

class LiftRecordTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d) {
    d_ = d;
    ASSERT_EQ(load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
    loaded_ = true;
    b_.general_mode = 0;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  // An incumbent with the listed columns held at 0, then the root
  // relaxation and its penalties.
  void poor_incumbent_and_root(const std::vector<int> &held, bool root = true) {
    {
      submip::saved_int_bounds keep(&b_);
      for (const int j : held) submip::fix_int_at(&b_, b_.ip.intmap[j], 0);
      std::vector<double> x(static_cast<size_t>(d_.n) + 1);
      int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
      submip::call_mip_red_prob(&b_, x.data(), 0, &err, &solved, &optimal, 10, 10, 100, 100, &stopped, &infeasible,
                                &improved, &pre, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceDive);
    }
    ASSERT_GT(b_.has_incumbent, 0);
    if (!root) return;
    int err = 0;
    ASSERT_EQ(submip::resolve_after_cut(&b_, &err), submip::relaxation_outcome::solved);
    b_.best_bound = b_.relax.obj * bnb_sense(&b_);
    bnb_setup_ini_data(&b_, b_.iwork, b_.dwork, b_.iwork_len, b_.dwork_len, 1);
    ASSERT_TRUE(b_.have_root_data);
  }
  DenseMip d_;
  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024];
};

TEST_F(LiftRecordTest, ContraCutsCutOffOnlyPointsNoBetterThanTheIncumbent) {
  load(knapsack_pair(8, 9));
  const double opt = *oracle_optimum(d_);
  poor_incumbent_and_root({});
  const double inc0 = b_.best_obj;
  ASSERT_NEAR(inc0, opt, kTol);
  ASSERT_LT(b_.best_bound, inc0 * bnb_sense(&b_) - 0.1);  // the relaxation leaves a gap
  const std::vector<int> ilb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), iub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  int heu0 = 0, sb0 = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &heu0);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &sb0);
  const int rounds0 = submip::runs().lift_rounds, cuts0 = submip::runs().contra_cuts;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  int added = 0, status = 0, finished = -1;
  submip::bnb_lift_obj_heu(&b_, &ctx, &added, 100, 1, 1, &status, &finished, 0);
  EXPECT_EQ(status, 0);
  EXPECT_GT(submip::runs().lift_rounds, rounds0);
  // The incumbent never gets worse, and the search's best point is the
  // optimum or the lift proved it.
  EXPECT_LE(b_.best_obj, inc0 + kTol);
  EXPECT_GE(b_.best_obj, opt - kTol);
  // Fixings are given back: every bound is the one at entry or a
  // tightening no better point contradicts.
  std::vector<double> best;
  oracle_optimum(d_, &best);
  for (int p = 0; p < b_.ip.nint; ++p) {
    EXPECT_GE(b_.ip.ilb[p], ilb0[static_cast<size_t>(p)]);
    EXPECT_LE(b_.ip.iub[p], iub0[static_cast<size_t>(p)]);
    if (b_.best_obj > opt + kTol) {
      const double v = best[static_cast<size_t>(b_.ip.intlist[p])];
      EXPECT_TRUE(v >= b_.ip.ilb[p] && v <= b_.ip.iub[p]) << "a tightening cuts off the optimum";
    }
  }
  int heu = 0, sb = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &heu);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &sb);
  EXPECT_EQ(heu, heu0);
  EXPECT_EQ(sb, sb0);
  // Every pooled cut keeps every feasible point, an objective cut every one
  // better than the incumbent the cut was filed against (the entry's, at
  // worst); at least one contra cut removes feasible points.
  int objective_cuts = 0, removing = 0;
  for (int c = 0; c < cp_num_cuts(model_); ++c) {
    int nnz = 0;
    std::vector<int> idx(static_cast<size_t>(d_.n));
    std::vector<double> val(static_cast<size_t>(d_.n)), dense(static_cast<size_t>(d_.n), 0.0);
    double rhs = 0;
    char st = 0, flags = 0, cls = 0, sense = 0;
    ZQgetCut(model_, c, &st, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs);
    for (int t = 0; t < nnz; ++t) dense[static_cast<size_t>(idx[static_cast<size_t>(t)])] += val[static_cast<size_t>(t)];
    const bool objective = cp_is_objective_cut(model_, c);
    objective_cuts += objective;
    const auto keeps = objective ? oracle_keeps_objective_cut(d_, dense, sense, rhs, b_.best_obj, 1e-7)
                                 : oracle_keeps_cut(dense, sense, rhs, 1e-7);
    const auto lost = oracle_lost_points(d_, keeps);
    EXPECT_TRUE(lost.empty()) << "cut " << c << " loses " << lost.size() << ", first " << lost[0];
    if (objective && !oracle_lost_points(d_, oracle_keeps_cut(dense, sense, rhs, 1e-7)).empty()) ++removing;
  }
  EXPECT_GT(submip::runs().contra_cuts, cuts0);
  EXPECT_GT(added, 0);
  EXPECT_GT(objective_cuts, 0);
  EXPECT_GT(removing, 0);
  // The relaxation with the contra cuts has no point left: the incumbent,
  // the optimum, is proven.
  EXPECT_EQ(finished, 1);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
}

// The strong-branching level and count and the top node's aggregation cut
// limit the working model holds when a point found by a sub-MIP reaches the
// search.
struct branch_settings {
  int level, count, agg, heu;
};
int record_settings(ZQmodel *model, void *data, double, double *) {
  branch_settings s{};
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_HEULEVEL, &s.heu);
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &s.level);
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, &s.count);
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, &s.agg);
  static_cast<std::vector<branch_settings> *>(data)->push_back(s);
  return 0;
}

// With the incumbent at 0 the lift's rounds find the better points; their
// sub-MIPs branch with strong branching at most at level 3 on no candidates
// and aggregate at most 3 rows at their top node, the first round's runs at
// the heuristic level of the call (3 here; the reduced-cost heuristics and
// the later rounds against the incumbent run at 1), and the model's own
// settings come back afterwards.
TEST_F(LiftRecordTest, RoundSubMipsRunWithTheirBranchingSettingsAndHeuristicLevel) {
  std::vector<branch_settings> seen;
  ZQsetMIPCallback(model_, record_settings, &seen);
  load(knapsack_pair(8, 9));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 12);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, 7);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, 4);
  std::vector<double> best;
  const double opt = *oracle_optimum(d_, &best);
  std::vector<int> held;
  for (int j = 0; j < d_.n; ++j)
    if (best[static_cast<size_t>(j)] > 0.5) held.push_back(j);
  poor_incumbent_and_root(held);
  ASSERT_GT(b_.best_obj, opt + 0.1);
  seen.clear();
  const int rounds0 = submip::runs().lift_rounds;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  int added = 0, status = 0, finished = -1;
  submip::bnb_lift_obj_heu(&b_, &ctx, &added, 100, 1, 1, &status, &finished, 0);
  EXPECT_EQ(status, 0);
  EXPECT_GT(submip::runs().lift_rounds, rounds0);
  EXPECT_LT(b_.best_obj, opt + 0.1);
  ASSERT_FALSE(seen.empty());
  int at_call_level = 0;
  for (const branch_settings &s : seen) {
    EXPECT_LE(s.level, 3);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.agg, 3);
    EXPECT_TRUE(s.heu == 1 || s.heu == 3) << "heuristic level " << s.heu;
    at_call_level += s.heu == 3;
  }
  EXPECT_GT(at_call_level, 0);
  int v = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &v);
  EXPECT_EQ(v, 12);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, &v);
  EXPECT_EQ(v, 7);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, &v);
  EXPECT_EQ(v, 4);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &v);
  EXPECT_EQ(v, 3);
}

// A contra cut sum x >= 1 over n binaries of positive cost with the
// incumbent at 0: held as an equality, no sub-MIP finds a better point, so
// a cut of ten terms or more rises twice; a shorter one is left alone.
// The driver's root calls lift at the usual heuristic levels only while the
// relative gap is at least a tenth; at the highest level (11) always. The
// record's incumbent is the optimum, its gap below a tenth unless the bound
// is lowered (a weaker bound is still a bound).
TEST_F(LiftRecordTest, RootCallsLiftOnlyWithAWideGapBelowTheHighestLevel) {
  struct Case {
    int level;
    double gap;  // relative gap to set, 0: the relaxation's own
    bool lifts;
  };
  const Case cases[] = {{3, 0, false}, {3, 0.099, false}, {3, 0.1, true},
                        {10, 0, false}, {11, 0, true},    {2, 0.3, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " gap " + std::to_string(c.gap));
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(knapsack_pair(8, 9));
    const double opt = *oracle_optimum(d_);
    poor_incumbent_and_root({});
    ASSERT_NEAR(b_.best_obj, opt, kTol);
    const double own = std::fabs(b_.best_bound - b_.cutoff) / (std::fabs(b_.cutoff) + 1);
    ASSERT_GT(own, 1e-3);
    ASSERT_LT(own, 0.09) << "the table needs a narrow gap of its own";
    if (c.gap > 0) b_.best_bound = b_.cutoff - c.gap * (std::fabs(b_.cutoff) + 1);
    b_.heulevel = c.level;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, c.level);
    EXPECT_EQ(submip::lift_at_root_pays(&b_), c.lifts);
    const int rounds0 = submip::runs().lift_rounds, cuts0 = cp_num_cuts(model_);
    int finished = -1;
    EXPECT_EQ(submip::lift_at_root(&b_, &finished, 1, 1), 0);
    EXPECT_EQ(submip::runs().lift_rounds > rounds0, c.lifts);
    if (!c.lifts) {
      EXPECT_EQ(finished, 0);
      EXPECT_EQ(cp_num_cuts(model_), cuts0);
    }
    EXPECT_NEAR(b_.best_obj, opt, kTol);
  }
}

TEST_F(LiftRecordTest, ContraCutOfTenTermsIsLiftedNineAreNot) {
  for (const int n : {9, 10}) {
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    std::vector<double> cost(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 1 + j / 7.0;
    load(make_dense_mip(n, 0, 1, {{std::vector<double>(static_cast<size_t>(n), 1.0), 'L', 5}}, cost));
    poor_incumbent_and_root({}, false);  // at the optimum the relaxation is cut off
    ASSERT_NEAR(b_.best_obj, 0, kTol);
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    std::vector<int> list(static_cast<size_t>(n)), cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) list[static_cast<size_t>(j)] = j;
    std::vector<double> coefs(static_cast<size_t>(n));
    std::vector<int> lb(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    double rhs = 0;
    int nterms = 0, added = 0, status = 0, finished = 0, nfixed = 0, pos = -1;
    submip::make_contra_cut2(&b_, &rhs, n, list.data(), lb.data(), ub.data(), &nterms, coefs.data(), cols.data());
    submip::add_cut_red_heu(&ctx, rhs, 10, &added, nterms, cols.data(), coefs.data(), &status, &finished, 0, 0,
                            &nfixed, &pos, 0, 0);
    ASSERT_GE(pos, 0);
    int lifted = -1;
    EXPECT_EQ(submip::bnb_do_redcost_cut_lift(10, 10, &b_, pos, &lifted), 0);
    double now = 0;
    char sense = 0;
    ZQgetCutsRHS(model_, 1, &pos, &now);
    ZQgetCutsConsType(model_, 1, &pos, &sense);
    EXPECT_EQ(sense, 'G') << n;
    EXPECT_EQ(lifted, n >= 10 ? 2 : 0) << n;
    EXPECT_EQ(now, n >= 10 ? 3 : 1) << n;
  }
}

// The early reduced-cost heuristic: binaries whose move costs the share of
// the gap and a general integer in [2, 5] that needs its whole range (scale
// 3). The sub-MIP under the cut finds nothing better; the binaries are fixed
// at their bounds, but not the general integer: a move of one or two units
// lies outside the region the cut let the sub-MIP search (the optimum moves
// it by one).
TEST_F(LiftRecordTest, EarlyHeuristicFixesOnlyColumnsOfScaleOne) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{2, 2, 2, 2}, 'G', 5}}, {10, 10, 10, 3});
  d.lb[3] = 2, d.ub[3] = 5;
  load(d);
  poor_incumbent_and_root({});
  ASSERT_NEAR(b_.best_obj, 9, kTol);  // x3 = 3; the relaxation has 7.5
  b_.root_obj = -11;  // a weak but valid bound: the gap is 20
  const double dj[] = {15, 15, 15, 7};
  for (int j = 0; j < 4; ++j) b_.root_dj[j] = dj[j];
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int pool0 = cp_num_cuts(model_), runs0 = submip::runs().redcost;
  const int list[] = {0, 1, 2, 3};
  int res = -5;
  EXPECT_EQ(submip::bnb_dob_redcost_heu2(0.75, &b_, &ctx, &res, list, 4), 0);
  EXPECT_EQ(submip::runs().redcost, runs0 + 1);
  EXPECT_NE(res, 0);  // fixed (reduced-cost fixing then finds nothing better than 9: -1)
  for (int j = 0; j < 3; ++j) EXPECT_EQ(b_.ip.iub[b_.ip.intmap[j]], 0) << j;
  // Fixed at its lower bound 2 with the binaries at 0 the row would have no
  // point, the optimum x3 = 3 among them.
  EXPECT_LE(b_.ip.ilb[b_.ip.intmap[3]], 3);
  EXPECT_GE(b_.ip.iub[b_.ip.intmap[3]], 3);
  EXPECT_EQ(cp_num_cuts(model_), pool0);  // the restricting cut is gone
  // and its integral slack left the integer map with it
  const int slot = b_.lp.n + b_.lp.m + pool0;
  ASSERT_LT(slot, b_.ip.map_cap);
  EXPECT_EQ(b_.ip.intmap[slot], -1);
}

// The mid-round reduced-cost heuristic on twelve binaries of costs 10 + j
// under the row 2 sum x >= 1: the root relaxation takes half of x0 (value
// 5), the others sit at 0 with reduced costs j; with a gap of 5 or 6 any two
// of x3..x11 cost more than the gap, so a better point moves at most one.
// Each case checks the gates, the fixings (never cutting off a point better
// than the incumbent), the restricting cut gone and the saved bounds.
TEST_F(LiftRecordTest, MidRoundHeuristicFixesTheSelectionOrProvesTheIncumbent) {
  struct Case {
    const char *what;
    std::vector<int> held;  // columns held at 0 for the incumbent
    int ncand;              // candidates of the lift
    int room;               // cut room left
    int cut_pos;            // a current contra cut (-1 none)
    int res;                // expected: 0 untouched, 1 fixed, -1 proven
  };
  const Case cases[] = {
      {"optimal incumbent", {}, 12, 5, -1, 1},
      {"poor incumbent", {0}, 12, 5, -1, 1},
      {"poor incumbent, second stage finds the optimum", {0}, 12, 5, 0, -1},
      {"too many candidates", {}, 18, 5, -1, 0},
      {"no cut room", {}, 12, 0, -1, 0},
  };
  for (const Case &c : cases) {
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const int n = 12;
    std::vector<double> cost(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 10 + j;
    load(make_dense_mip(n, 0, 1, {{std::vector<double>(static_cast<size_t>(n), 2.0), 'G', 1}}, cost));
    const double opt = *oracle_optimum(d_);
    poor_incumbent_and_root(c.held);
    const double inc0 = b_.best_obj;
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    std::vector<int> slb(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), sub(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    // Positions at entry: reduced-cost fixing may take fixed columns out of
    // the integer list.
    const std::vector<int> pos0(b_.ip.intmap, b_.ip.intmap + n);
    const int pool0 = cp_num_cuts(model_), runs0 = submip::runs().redcost;
    int added = 0, status = 0, dob_done = 0, res = -5;
    const submip::mid_round_args a{&added, c.room, c.cut_pos, &status, 10, 10, c.ncand,
                                   slb.data(), sub.data(), 0, &dob_done};
    EXPECT_EQ(submip::do_dob_redcost_heu(&b_, &ctx, &res, a), 0) << c.what;
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(c.res > 0 ? res > 0 : res == c.res, true) << c.what << ": res " << res;
    EXPECT_EQ(added, 0) << c.what;
    EXPECT_EQ(cp_num_cuts(model_), pool0) << c.what;  // the restricting cut is gone
    const int slot = b_.lp.n + b_.lp.m + pool0;
    if (c.res != 0 && slot < b_.ip.map_cap) {
      EXPECT_EQ(b_.ip.intmap[slot], -1) << c.what << ": the map still names the gone cut";
    }
    EXPECT_EQ(dob_done, c.res != 0) << c.what;
    EXPECT_EQ(submip::runs().redcost, runs0 + (c.res != 0)) << c.what;
    EXPECT_LE(b_.best_obj, inc0 + kTol) << c.what;
    if (c.res < 0) {
      EXPECT_NEAR(b_.best_obj, opt, kTol) << c.what;
    }
    std::vector<double> best;
    oracle_optimum(d_, &best);
    for (int j = c.res == 0 ? 0 : 3; j < n; ++j) {  // reduced-cost fixing may add to the selection's
      if (c.res == 0) {
        EXPECT_EQ(b_.ub[j], 1) << c.what << " " << j;
        continue;
      }
      EXPECT_EQ(b_.ub[j], 0) << c.what << " " << j;  // fixed where it sits
      EXPECT_EQ(sub[static_cast<size_t>(pos0[static_cast<size_t>(j)])], 0) << c.what;  // and the saved bounds
    }
    // x0 to x2 are not in the selection: the optimum stays within the bounds.
    for (int j = 0; j < n; ++j) {
      const double v = best[static_cast<size_t>(j)];
      EXPECT_TRUE(v >= b_.lb[j] && v <= b_.ub[j]) << c.what << ": the optimum is cut off at " << j;
    }
  }
}

// ---- Whole solves --------------------------------------------------------------------------

// Binaries under overlapping knapsack rows with a tight relaxation: many
// columns at their bounds with clear penalties.
DenseMip random_knapsacks(std::mt19937 &g, int n) {
  std::uniform_int_distribution<int> w(2, 9), p(300, 1500);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 3; ++i) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    double sum = 0;
    for (int j = 0; j < n; ++j)
      if ((j + i) % 3 != 0) sum += a[static_cast<size_t>(j)] = w(g);
    rows.push_back({a, 'L', std::floor(sum / 3)});
  }
  std::vector<double> cost(static_cast<size_t>(n));
  for (double &v : cost) v = -p(g) / 100.0;  // no common step
  return make_dense_mip(n, 0, 1, rows, cost);
}

int on_point(ZQmodel *, void *data, double obj, double *x) {
  auto *s = static_cast<std::pair<const DenseMip *, std::vector<std::string>> *>(data);
  std::vector<double> p(x, x + s->first->n);
  for (double &v : p) v = std::round(v);
  if (!oracle_feasible(*s->first, p, kTol)) s->second.push_back("point breaks a row or bound");
  if (std::fabs(oracle_objective(*s->first, p) - obj) > kTol * (1 + std::fabs(obj)))
    s->second.push_back("objective does not match the point");
  return 0;
}

class LiftSolveTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    tarvo_test::keep_tree_search(env_), tarvo_test::keep_tree_search(model_);
  }
  // Solves d on a fresh model at heuristic level `level`: the search must end
  // optimal at opt (failures name `what`).
  void solve_at_level(const DenseMip &d, int level, double opt, const std::string &what) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0) << what;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, level);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << what;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << what;
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, opt, kTol * (1 + std::fabs(opt))) << what;
  }
};

TEST_F(LiftSolveTest, TableEndsAtTheOracleOptimum) {
  std::mt19937 g(78);
  const int cuts0 = submip::runs().contra_cuts;
  for (int trial = 0; trial < 8; ++trial) {
    DenseMip d = random_knapsacks(g, 18);
    if (trial % 2) {
      d.objsense = -1;
      for (double &c : d.cost) c = -c;
    }
    const double opt = *oracle_optimum(d);
    // At the default level the root calls lift only on a wide gap, which
    // these tight relaxations seldom leave; at the highest they always do.
    for (int level : {3, 11})
    for (int prelevel : {0, -1}) {
      const std::string what = "trial " + std::to_string(trial) + (prelevel ? " presolve" : " no presolve") +
                               " level " + std::to_string(level);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, level);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 12);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, 7);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, 4);
      if (prelevel == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      std::pair<const DenseMip *, std::vector<std::string>> seen{&d, {}};
      ZQsetMIPCallback(model_, on_point, &seen);
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << what;
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << what;
      double obj = 0;
      std::vector<double> x(static_cast<size_t>(d.n));
      ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0) << what;
      EXPECT_NEAR(obj, opt, kTol * (1 + std::fabs(opt))) << what;
      for (const std::string &f : seen.second) ADD_FAILURE() << what << ": " << f;
      int v = 0;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &v);
      EXPECT_EQ(v, level) << what;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &v);
      EXPECT_EQ(v, 12) << what;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, &v);
      EXPECT_EQ(v, 7) << what;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, &v);
      EXPECT_EQ(v, 4) << what;
      int nv = 0, nc = 0;
      ZQgetDimensions(model_, &nv, &nc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
      EXPECT_EQ(nv, d.n) << what;
      EXPECT_EQ(nc, d.m) << what;
    }
  }
  // The table is made for the lift: it files contra cuts on it.
  EXPECT_GT(submip::runs().contra_cuts, cuts0);
}

// Where the lift runs at the root of a top search: at the usual heuristic
// levels once per root tightening pass (at most two passes) and never as a
// first call before the cut rounds; at the highest levels also that first
// call, at most once per solve. A first call after the cut rounds at the
// usual levels ran the whole lift twice in a row for the same
// neighbourhoods. Optima hold at both levels.
TEST_F(LiftSolveTest, RootLiftRunsOnceAtTheUsualLevelsAndFirstOnlyAtTheHighest) {
  std::mt19937 g(78);
  int repeats = 0, firsts = 0;
  for (int trial = 0; trial < 4; ++trial) {
    const DenseMip d = random_knapsacks(g, 18);
    const double opt = *oracle_optimum(d);
    for (int level : {3, 11}) {
      const std::string what = "trial " + std::to_string(trial) + " level " + std::to_string(level);
      const int first0 = submip::runs().root_lifts_first;
      const int repeat0 = submip::runs().root_lifts_tightening;
      ASSERT_NO_FATAL_FAILURE(solve_at_level(d, level, opt, what));
      const int first = submip::runs().root_lifts_first - first0;
      const int repeat = submip::runs().root_lifts_tightening - repeat0;
      EXPECT_LE(repeat, 2) << what;
      if (level < 11) {
        EXPECT_EQ(first, 0) << what;
        repeats += repeat;
      } else {
        EXPECT_LE(first, 1) << what;
        firsts += first;
      }
    }
  }
  // The table reaches the lift at both levels.
  EXPECT_GT(repeats, 0);
  EXPECT_GT(firsts, 0);
}

// The root's top-of-tree sequences (the one of the cut rounds, the gated
// ones after each loop call, the lift in the tightening passes with its
// lowered limits) never cost an optimum: larger knapsacks at heuristic
// levels 2, 3 and 5 end at the oracle's, and the table reaches both kinds of
// sequence.
TEST_F(LiftSolveTest, RootSequencesKeepTheOracleOptimumAtEveryLevel) {
  std::mt19937 g(91);
  auto &R = submip::runs();
  const int during0 = R.root_round_sequences[0];
  const int after0 = R.root_after_sequences[0] + R.root_after_sequences[1];
  for (int trial = 0; trial < 6; ++trial) {
    const DenseMip d = random_knapsacks(g, 22);
    const double opt = *oracle_optimum(d);
    for (int level : {2, 3, 5}) {
      const std::string what = "trial " + std::to_string(trial) + " level " + std::to_string(level);
      ASSERT_NO_FATAL_FAILURE(solve_at_level(d, level, opt, what));
    }
  }
  // The table reaches both kinds of sequence.
  EXPECT_GT(R.root_round_sequences[0] - during0, 0);
  EXPECT_GT(R.root_after_sequences[0] + R.root_after_sequences[1] - after0, 0);
}

}  // namespace
}  // namespace tarvo_test
