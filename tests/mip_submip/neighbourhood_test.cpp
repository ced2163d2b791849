// The neighbourhood heuristics of the top-of-tree sequence on a loaded
// search record, each on a small fixture that makes it run: the no-good cut
// removes exactly its neighbourhood and is never filed while the incumbent
// lies inside; RINS fixes the binaries at their preferred bounds and solves
// the rest; the one-member set-packing rule fixes a one-fixing neighbourhood
// solved in full for good; knapsack fixing solves its sub-MIP only with 80 %
// of the integer columns fixed and compares the fixed objective in the
// objective's own sense; binary agreement fixes where relaxation and
// incumbent agree; the relaxed general-integer heuristic leaves unbalanced
// models alone and gives every column type back. After every call the
// record's integer bounds, the model's bounds and types and its heuristic
// level are as they were at entry, and every incumbent is a feasible point
// of the oracle. The relaxed general-integer heuristic also leaves the
// working model's basis as it found it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

// What a heuristic must leave as it found it.
struct entry_state {
  std::vector<int> ilb, iub;
  std::vector<double> lb, ub;
  std::string types;
  int heulevel = 0;
  bool operator==(const entry_state &o) const {
    return ilb == o.ilb && iub == o.iub && lb == o.lb && ub == o.ub && types == o.types && heulevel == o.heulevel;
  }
};

class NeighbourhoodTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d, int heulevel = 3) {
    d_ = d;
    ASSERT_EQ(load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, heulevel);
    tarvo_test::keep_tree_search(model_);
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_),
              0);
    loaded_ = true;
    b_.general_mode = 0;  // time-measured budgets
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  entry_state state() const {
    entry_state s;
    s.ilb.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint);
    s.iub.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    s.lb.assign(model_->lb, model_->lb + d_.n);
    s.ub.assign(model_->ub, model_->ub + d_.n);
    s.types.assign(model_->vartype, model_->vartype + d_.n);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &s.heulevel);
    return s;
  }
  void set_relaxation(const std::vector<double> &x) {
    for (int j = 0; j < d_.n; ++j) b_.relax.x[j] = x[static_cast<size_t>(j)];
  }
  void classify(int row, int cls) { b_.lp.rowclass[row] = static_cast<char>(cls); }
  // The incumbent of a sub-MIP over the whole model (no fixings): the
  // oracle's optimum.
  void solve_whole() {
    std::vector<double> x(static_cast<size_t>(d_.n) + 1);
    int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
    submip::call_mip_red_prob(&b_, x.data(), 0, &err, &solved, &optimal, 10, 10, 100, 100, &stopped, &infeasible,
                              &improved, &pre, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceDive);
    ASSERT_GT(b_.has_incumbent, 0);
    ASSERT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
  }
  // The same under the record's current fixings.
  void solve_whole_fixed() {
    std::vector<double> x(static_cast<size_t>(d_.n) + 1);
    int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
    submip::call_mip_red_prob(&b_, x.data(), 0, &err, &solved, &optimal, 10, 10, 100, 100, &stopped, &infeasible,
                              &improved, &pre, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceDive);
    ASSERT_GT(b_.has_incumbent, 0);
  }
  std::vector<double> incumbent() const { return std::vector<double>(b_.inc_x, b_.inc_x + d_.n); }
  void expect_incumbent_feasible() {
    if (b_.has_incumbent <= 0) return;
    std::vector<double> x = incumbent();
    EXPECT_TRUE(oracle_feasible(d_, x, kTol));
    EXPECT_NEAR(oracle_objective(d_, x), b_.best_obj, kTol);
  }
  // Every pooled cut keeps every feasible point better than the incumbent.
  void expect_cuts_keep_better_points() {
    const int n = cp_num_cuts(model_);
    oracle_enumerate(d_, [&](const std::vector<double> &x) {
      if (d_.objsense * oracle_objective(d_, x) >= d_.objsense * b_.best_obj - kTol) return true;
      for (int j = 0; j < d_.n; ++j)
        EXPECT_TRUE(x[static_cast<size_t>(j)] >= model_->lb[j] - kTol && x[static_cast<size_t>(j)] <= model_->ub[j] + kTol)
            << "the bounds of column " << j << " remove a better point";
      for (int c = 0; c < n; ++c) EXPECT_TRUE(cut_holds(c, x)) << "cut " << c << " removes a better point";
      return true;
    });
  }
  // Pooled cut c holds at the point x.
  bool cut_holds(int c, const std::vector<double> &x) const {
    int nnz = 0;
    std::vector<int> idx(static_cast<size_t>(d_.n));
    std::vector<double> val(static_cast<size_t>(d_.n));
    double rhs = 0;
    char st = 0, flags = 0, cls = 0, sense = 0;
    ZQgetCut(model_, c, &st, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs);
    double act = 0;
    for (int t = 0; t < nnz; ++t) act += val[static_cast<size_t>(t)] * x[static_cast<size_t>(idx[static_cast<size_t>(t)])];
    return sense == 'L' ? act <= rhs + kTol : sense == 'G' ? act >= rhs - kTol : std::fabs(act - rhs) <= kTol;
  }
  // Every pooled cut holds at the point x.
  void expect_point_meets_cuts(const std::vector<double> &x) const {
    for (int c = 0; c < cp_num_cuts(model_); ++c) {
      EXPECT_TRUE(cut_holds(c, x)) << "cut " << c;
    }
  }
  DenseMip d_;
  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024];
};

// ---- The no-good cut and its filing rule ------------------------------------------------

TEST(NoGoodCut, RemovesExactlyItsNeighbourhood) {
  const DenseMip box = make_dense_mip(8, 0, 1, {});
  const std::vector<std::vector<submip::bin_fixing>> cases = {
      {{3, 1}, {7, 0}}, {{0, 1}}, {{2, 0}}, {{1, 1}, {4, 1}, {6, 0}, {5, 0}}};
  for (const auto &fix : cases) {
    const submip::no_good_cut cut = submip::make_no_good(fix);
    std::vector<double> dense(8, 0.0);
    for (size_t k = 0; k < cut.cols.size(); ++k) dense[static_cast<size_t>(cut.cols[k])] = cut.coef[k];
    for (const auto &p : oracle_points(box)) {
      bool inside = true;
      for (const auto &f : fix) inside = inside && p[static_cast<size_t>(f.col)] == f.value;
      EXPECT_EQ(oracle_keeps_cut(dense, 'G', cut.rhs)(p), !inside);
      EXPECT_EQ(submip::no_good_slack(cut, p.data()) < 0, inside);
    }
  }
  // x3 fixed at 1 and x7 at 0: -x3 + x7 >= 0.
  const submip::no_good_cut cut = submip::make_no_good({{3, 1}, {7, 0}});
  EXPECT_EQ(cut.cols, (std::vector<int>{3, 7}));
  EXPECT_EQ(cut.coef, (std::vector<double>{-1, 1}));
  EXPECT_EQ(cut.rhs, 0);
}

// Six binaries: two packing rows and a covering row.
DenseMip packing_model() {
  return make_dense_mip(6, 0, 1,
                        {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 1}, 'L', 1}, {{1, 0, 0, 1, 0, 0}, 'G', 1}},
                        {5, 3, 4, 6, 2, 7});
}

TEST_F(NeighbourhoodTest, NoGoodIsFiledAlsoWhenTheIncumbentLiesInside) {
  load(packing_model());
  solve_whole();  // the optimum x0 = 1, nothing else
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  int ncuts = 0;
  const int pool0 = cp_num_cuts(model_);
  // Without a context or with the quota spent nothing is filed.
  EXPECT_EQ(submip::file_no_good(&b_, nullptr, submip::make_no_good({{3, 1}}), 10, &ncuts), 0);
  EXPECT_EQ(submip::file_no_good(&b_, &ctx, submip::make_no_good({{3, 1}}), 0, &ncuts), 0);
  EXPECT_EQ(cp_num_cuts(model_), pool0);
  // The incumbent has x0 = 1 and x4 = 0: a neighbourhood searched around it
  // holds nothing better and is cut off, the incumbent with it (the
  // neighbourhoods of RINS and GUB RINS agree with the incumbent).
  EXPECT_EQ(submip::file_no_good(&b_, &ctx, submip::make_no_good({{0, 1}, {4, 0}}), 10, &ncuts), 1);
  // A neighbourhood the incumbent lies outside of is cut off too.
  EXPECT_EQ(submip::file_no_good(&b_, &ctx, submip::make_no_good({{3, 1}, {5, 0}}), 10, &ncuts), 1);
  EXPECT_EQ(cp_num_cuts(model_), pool0 + 2);
  EXPECT_EQ(ncuts, 2);
}

// ---- RINS on binaries --------------------------------------------------------------------

// Twelve binaries with one knapsack row and one packing row.
DenseMip rins_model() {
  return make_dense_mip(12, 0, 1,
                        {{{4, 3, 5, 2, 6, 3, 4, 5, 2, 3, 4, 6}, 'L', 20}, {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 'L', 2}},
                        {-6, -5, -7, -3, -8, -4, -5, -6, -2, -4, -5, -7});
}

TEST_F(NeighbourhoodTest, RinsFixesBinariesAtTheirPreferredBoundAndSolvesTheRest) {
  load(rins_model());
  // Eleven binaries at their preferred bound 1 (weight 0), one half-way.
  std::vector<double> x(12, 1.0);
  x[5] = 0.5;
  set_relaxation(x);
  const entry_state s0 = state();
  const int runs0 = submip::runs().rins;
  int ncuts = 0, err = 0, done = -1;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int res = submip::do_fix_bin_heu_rins(&b_, &ctx, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().rins, runs0 + 1);
  EXPECT_EQ(state(), s0);
  // Every column at 1 breaks the rows: the neighbourhood is infeasible, and
  // with no incumbent that proves nothing beyond it, so its no-good is filed.
  EXPECT_EQ(res, 1);
  EXPECT_EQ(ncuts, 1);
  expect_incumbent_feasible();
}

TEST_F(NeighbourhoodTest, RinsLeavesModelsWhoseRelaxationIsFarFromTheBounds) {
  load(rins_model());
  set_relaxation(std::vector<double>(12, 0.5));
  const entry_state s0 = state();
  const int runs0 = submip::runs().rins;
  int ncuts = 0, err = 0, done = -1;
  EXPECT_EQ(submip::do_fix_bin_heu_rins(&b_, nullptr, &ncuts, 10, 1, &err, &done), 0);
  // Disabled: nothing either.
  set_relaxation(std::vector<double>(12, 1.0));
  EXPECT_EQ(submip::do_fix_bin_heu_rins(&b_, nullptr, &ncuts, 10, 0, &err, &done), 0);
  EXPECT_EQ(submip::runs().rins, runs0);
  EXPECT_EQ(state(), s0);
}

TEST_F(NeighbourhoodTest, RinsCutKeepsTheIncumbentAndEveryBetterPoint) {
  load(rins_model());
  solve_whole();
  const std::vector<double> inc = incumbent();
  // A relaxation at 1 everywhere: the incumbent disagrees with five or more
  // of the twelve fixings, so none is left free and the neighbourhood (no
  // point at all) excludes the incumbent.
  set_relaxation(std::vector<double>(12, 1.0));
  const entry_state s0 = state();
  const int pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0, done = -1;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  EXPECT_EQ(submip::do_fix_bin_heu_rins(&b_, &ctx, &ncuts, 10, 1, &err, &done), 1);
  EXPECT_GE(ncuts, 1);
  EXPECT_EQ(cp_num_cuts(model_), pool0 + ncuts);
  EXPECT_EQ(state(), s0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
  // Every filed cut holds at the incumbent (and so at the optimum).
  for (int c = pool0; c < cp_num_cuts(model_); ++c) {
    int nnz = 0;
    std::vector<int> idx(12);
    std::vector<double> val(12);
    double rhs = 0;
    char status = 0, flags = 0, cls = 0, sense = 0;
    ASSERT_EQ(ZQgetCut(model_, c, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs), 0);
    double act = 0;
    for (int k = 0; k < nnz; ++k) act += val[static_cast<size_t>(k)] * inc[static_cast<size_t>(idx[static_cast<size_t>(k)])];
    EXPECT_TRUE(sense == 'G' ? act >= rhs - kTol : act <= rhs + kTol) << "cut " << c;
  }
}

// ---- One-member set-packing neighbourhood ---------------------------------------------------

TEST_F(NeighbourhoodTest, OneFixingNeighbourhoodSolvedInFullFixesItsColumnForGood) {
  // x0 + x1 + x2 = 1 with x0 dear; x3..x5 under a knapsack row.
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'E', 1}, {{0, 1, 0, 2, 3, 4}, 'L', 5}},
                      {20, 1, 2, -3, -4, -5}));
  classify(0, 3);
  solve_whole();
  ASSERT_LT(b_.inc_x[0], 0.5);
  set_relaxation({1, 0, 0, 0.5, 0.5, 0.5});
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().gub_one, good0 = submip::runs().fixed_for_good;
  int ncuts = 0, err = 0, done = -1;
  EXPECT_EQ(submip::do_gub_heu_rins_one(&b_, &ctx, &ncuts, 10, 1, &err, &done), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().gub_one, runs0 + 1);
  EXPECT_EQ(submip::runs().fixed_for_good, good0 + 1);
  // x0 is fixed at 0 for good, in the record and the model; nothing else moved.
  const int p0 = b_.ip.intmap[0];
  EXPECT_EQ(b_.ip.iub[p0], 0);
  EXPECT_EQ(model_->ub[0], 0);
  for (int j = 1; j < 6; ++j) {
    EXPECT_EQ(b_.ip.ilb[b_.ip.intmap[j]], 0) << j;
    EXPECT_EQ(b_.ip.iub[b_.ip.intmap[j]], 1) << j;
  }
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
}

TEST_F(NeighbourhoodTest, OneMemberRuleLeavesARowWhoseIncumbentTakesTheFixedValue) {
  // The same model, with the relaxation preferring the member the incumbent
  // takes: the neighbourhood holds the incumbent, so the member is not
  // fixed for good and no cut removes the incumbent.
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'E', 1}, {{0, 1, 0, 2, 3, 4}, 'L', 5}},
                      {20, 1, 2, -3, -4, -5}));
  classify(0, 3);
  solve_whole();
  std::vector<double> x = {0, 0, 0, 0.5, 0.5, 0.5};
  for (int j = 0; j < 3; ++j) x[static_cast<size_t>(j)] = b_.inc_x[j];
  set_relaxation(x);
  const entry_state s0 = state();
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int good0 = submip::runs().fixed_for_good, pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0, done = -1;
  submip::do_gub_heu_rins_one(&b_, &ctx, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(submip::runs().fixed_for_good, good0);
  EXPECT_EQ(cp_num_cuts(model_), pool0);
  EXPECT_EQ(state(), s0);
}

TEST_F(NeighbourhoodTest, OneMemberRuleFixesRowMatesOnlyFromALiteralOfOne) {
  // x2 + x3 + x4 = 1 and x0 + x1 + x2 = 1. The second row, taken first,
  // fixes x0 at 1 and so x2 at 0; the first row's choice x2 is then fixed at
  // literal 0, which says nothing about x3 and x4: they stay free and the
  // neighbourhood holds points (fixing them at 0 as well would leave none).
  load(make_dense_mip(5, 0, 1, {{{0, 0, 1, 1, 1}, 'E', 1}, {{1, 1, 1, 0, 0}, 'E', 1}}, {1, 2, 3, 4, 5}));
  classify(0, 3), classify(1, 3);
  set_relaxation({1, 0, 0.95, 0.05, 0});
  const entry_state s0 = state();
  const int runs0 = submip::runs().gub_one;
  int ncuts = 0, err = 0, done = -1;
  submip::do_gub_heu_rins_one(&b_, nullptr, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().gub_one, runs0 + 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, 5, kTol);  // x0 = x3 = 1
  EXPECT_EQ(state(), s0);
}

// Packing rows x(i,0) + x(i,1) + x(i,2) <= 1 over the first 3 * rows of n
// binaries, of costs 1, 2 and 0 in each row and -1 elsewhere; the
// relaxation sits at x(i,lead) in each row and at 0.2 elsewhere.
struct PackingRows {
  std::vector<DenseRow> rows;
  std::vector<double> cost, relax;
};
PackingRows packing_rows(int rows, int n, int lead) {
  PackingRows P;
  P.cost.assign(static_cast<size_t>(n), -1.0);
  P.relax.assign(static_cast<size_t>(n), 0.2);
  for (int i = 0; i < rows; ++i) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 3; ++k) {
      const size_t j = static_cast<size_t>(3 * i + k);
      a[j] = 1;
      P.cost[j] = k == 0 ? 1 : k == 1 ? 2 : 0;
      P.relax[j] = k == lead ? 1 : 0;
    }
    P.rows.push_back({a, 'L', 1});
  }
  return P;
}

TEST_F(NeighbourhoodTest, OneMemberRuleWidensWithTheIncumbentAfterAnImprovement) {
  // Twelve packing rows x(i,0) + x(i,1) + x(i,2) <= 1 and twelve free-standing
  // binaries y of cost -1 (maximise). The relaxation prefers x(i,0): its
  // neighbourhood gives 12. The incumbent's own neighbourhood fixes the y at
  // 0 where the relaxation (0.2) agrees and leaves the rows free: 24, the
  // optimum, found only by that second solve.
  const int rows = 12, n = 4 * rows;
  const PackingRows P = packing_rows(rows, n, 0);
  const std::vector<double> &relax = P.relax;
  load(make_dense_mip(n, 0, 1, P.rows, P.cost, -1));
  for (int i = 0; i < rows; ++i) classify(i, 3);
  set_relaxation(relax);
  const entry_state s0 = state();
  const int runs0 = submip::runs().gub_one;
  int ncuts = 0, err = 0, done = -1;
  submip::do_gub_heu_rins_one(&b_, nullptr, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().gub_one, runs0 + 2);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, 24, kTol);
  expect_incumbent_feasible();
  EXPECT_EQ(state(), s0);
}

TEST_F(NeighbourhoodTest, OneMemberNoGoodRaisesTheGlobalBoundThroughItsFollowUp) {
  // Six packing rows x(i,0) + x(i,1) + x(i,2) <= 1 of costs 1, 2, 0
  // (maximise), the relaxation at x(i,0): the rule fixes every column, the
  // neighbourhood's point (6) is the first incumbent and its no-good is
  // filed. The follow-up solves the relaxation with the cut (12, the
  // optimum) and, though the gap is still wide, the bound follows it; a
  // bare re-solve left the entry bound (-30) in place.
  const int rows = 6, n = 3 * rows;
  const PackingRows P = packing_rows(rows, n, 0);
  load(make_dense_mip(n, 0, 1, P.rows, P.cost, -1));
  for (int i = 0; i < rows; ++i) classify(i, 3);
  set_relaxation(P.relax);
  b_.best_bound = -30;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().gub_one, pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0, done = -1;
  submip::do_gub_heu_rins_one(&b_, &ctx, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(submip::runs().gub_one, runs0 + 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, 6, kTol);
  EXPECT_EQ(cp_num_cuts(model_), pool0 + 1);
  ASSERT_TRUE(oracle_optimum(d_).has_value());
  EXPECT_NEAR(b_.best_bound, -*oracle_optimum(d_), kTol);  // minimising inside the search
  expect_incumbent_feasible();
  // The follow-up's tightening may fix the free members at 0 (they gain
  // nothing), but the optimum, x(i,1) = 1, stays within the bounds and cuts.
  const std::vector<double> best = packing_rows(rows, n, 1).relax;
  for (int j = 0; j < n; ++j)
    EXPECT_TRUE(best[static_cast<size_t>(j)] >= model_->lb[j] - kTol &&
                best[static_cast<size_t>(j)] <= model_->ub[j] + kTol) << j;
  expect_point_meets_cuts(best);
}

TEST_F(NeighbourhoodTest, SequenceGoesOnAfterASetPackingNeighbourhoodClosesTheGap) {
  // Twelve packing rows x(i,0) + x(i,1) + x(i,2) <= 1 of costs 1, 2, 0 and
  // nine free-standing binaries y of cost -1 (maximise), the relaxation at
  // x(i,1) and y = 0.2: the one-member rule finds the optimum, 24, which
  // is the bound's value. The run does not end there: the dives' checks
  // send it on to the closing dive.
  const int rows = 12, ny = 9, n = 3 * rows + ny;
  const PackingRows P = packing_rows(rows, n, 1);
  const std::vector<double> &relax = P.relax;
  load(make_dense_mip(n, 0, 1, P.rows, P.cost, -1));
  for (int i = 0; i < rows; ++i) classify(i, 3);
  b_.gub_disjoint = 1;
  set_relaxation(relax);
  b_.best_bound = -24;  // the optimum, minimising
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int gub0 = submip::runs().gub_one, closing0 = submip::runs().closing;
  int ncuts = 0, err = 0, stop = 0;
  submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 10, 1, 1, &err, &stop, 0, 1);
  EXPECT_EQ(err, 0);
  EXPECT_GE(submip::runs().gub_one - gub0, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, 24, kTol);
  expect_incumbent_feasible();
  EXPECT_EQ(submip::runs().closing - closing0, 1);
}

TEST_F(NeighbourhoodTest, IncumbentNeighbourhoodAroundADivesFixings) {
  // The dive fixed x3 (left free here); the incumbent x0 = 1 fixes x0 and,
  // through the packing row, x1 and x2: three fixings, so the rest is solved.
  load(packing_model());
  classify(0, 3), classify(1, 3), classify(2, 4);
  solve_whole();
  set_relaxation(incumbent());
  const entry_state s0 = state();
  const int runs0 = submip::runs().stored_point;
  int err = 0;
  EXPECT_EQ(submip::fixe_no_fixed_using_mipsol_heu(&b_, {~3}, b_.inc_x, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().stored_point, runs0 + 1);
  EXPECT_EQ(state(), s0);
  expect_incumbent_feasible();
  // Without set-packing rows holding a quarter of the integer columns nothing is solved.
  for (int r = 0; r < 3; ++r) classify(r, 0);
  EXPECT_EQ(submip::fixe_no_fixed_using_mipsol_heu(&b_, {~3}, b_.inc_x, &err), 0);
  EXPECT_EQ(submip::runs().stored_point, runs0 + 1);
  EXPECT_EQ(state(), s0);
}

// ---- GUB RINS ----------------------------------------------------------------------------------

// Three set-partitioning rows of four members and a knapsack row across them.
DenseMip partitioning_model() {
  const int n = 12;
  std::vector<DenseRow> rows;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 4; ++k) a[static_cast<size_t>(4 * r + k)] = 1;
    rows.push_back({a, 'E', 1});
  }
  rows.push_back({{3, 1, 4, 1, 5, 2, 6, 2, 5, 3, 1, 4}, 'L', 9});
  return make_dense_mip(n, 0, 1, rows, {4, 9, 2, 7, 3, 8, 1, 6, 5, 2, 9, 3});
}

TEST_F(NeighbourhoodTest, GubRinsFreesTheRowsWhereRelaxationAndIncumbentDisagree) {
  load(partitioning_model());
  for (int r = 0; r < 3; ++r) classify(r, 3);
  // A poor incumbent: row 0 takes its dearest member x1.
  const entry_state s0 = state();
  {
    submip::saved_int_bounds keep(&b_);
    const int one = 1;
    submip::fixe_bounds2(&b_, 1, &one);
    solve_whole_fixed();
  }
  const double poor = b_.best_obj;
  ASSERT_GT(poor, *oracle_optimum(d_) + 0.5);
  // The relaxation agrees with the incumbent on rows 1 and 2 and spreads row 0.
  std::vector<double> x = incumbent();
  x[0] = x[1] = x[2] = x[3] = 0.25;
  set_relaxation(x);
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().gub_rins, goods0 = submip::runs().no_goods;
  int ncuts = 0, err = 0, done = -1;
  EXPECT_EQ(submip::do_gub_heu_rins(&b_, &ctx, nullptr, &ncuts, 10, 1, &err, &done), 0);
  EXPECT_EQ(err, 0);
  EXPECT_GE(submip::runs().gub_rins - runs0, 1);
  // The fixings are undone; reduced-cost fixing and probing after a cut
  // may tighten bounds for good (checked against better points below).
  const entry_state s1 = state();
  EXPECT_EQ(s1.heulevel, s0.heulevel);
  EXPECT_EQ(s1.types, s0.types);
  for (size_t j = 0; j < s0.lb.size(); ++j) EXPECT_TRUE(s1.lb[j] >= s0.lb[j] && s1.ub[j] <= s0.ub[j]) << j;
  // Rows 1 and 2 kept, row 0 chosen anew: at least the best such point
  // (the neighbourhood solved, its no-good filed, later passes search
  // smaller ones and may find better).
  DenseMip sub = d_;
  for (int j = 4; j < 12; ++j) sub.lb[static_cast<size_t>(j)] = sub.ub[static_cast<size_t>(j)] = x[static_cast<size_t>(j)];
  EXPECT_LE(b_.best_obj, *oracle_optimum(sub) + kTol);
  EXPECT_GE(b_.best_obj, *oracle_optimum(d_) - kTol);
  EXPECT_LT(b_.best_obj, poor);
  expect_incumbent_feasible();
  // The solved neighbourhoods are cut off, the incumbent with them; no cut
  // removes a point better than the incumbent.
  EXPECT_GT(submip::runs().no_goods, goods0);
  expect_cuts_keep_better_points();
}

TEST_F(NeighbourhoodTest, GubRinsFilesNoGoodsOutsideALightSearchOnly) {
  // The neighbourhood of the test above, searched from searches of several
  // kinds: a heuristic's sub-MIP at any depth files no no-good; the top
  // search and the search that finishes the remaining problem do.
  const struct {
    int nested, sub_level, sub_kind;
    bool cuts;
  } kinds[] = {{0, 0, 0, true}, {1, 1, 2, true}, {1, 1, 1, false}, {1, 2, 1, false}};
  for (const auto &k : kinds) {
    if (loaded_) bnb_unload(&b_);
    b_ = bnbdata{}, loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    load(partitioning_model());
    for (int r = 0; r < 3; ++r) classify(r, 3);
    {
      submip::saved_int_bounds keep(&b_);
      const int one = 1;
      submip::fixe_bounds2(&b_, 1, &one);
      solve_whole_fixed();
    }
    std::vector<double> x = incumbent();
    x[0] = x[1] = x[2] = x[3] = 0.25;
    set_relaxation(x);
    b_.nested = k.nested, b_.sub_level = k.sub_level, b_.sub_kind = k.sub_kind;
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int goods0 = submip::runs().no_goods;
    int ncuts = 0, err = 0, done = -1;
    submip::do_gub_heu_rins(&b_, &ctx, nullptr, &ncuts, 10, 1, &err, &done);
    SCOPED_TRACE(testing::Message() << "level " << k.sub_level << " kind " << k.sub_kind);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(submip::runs().no_goods > goods0, k.cuts);
    expect_incumbent_feasible();
  }
}

TEST_F(NeighbourhoodTest, GubRinsFixesByReducedCostAndProbingAfterANoGoodAtTheRootOnly) {
  // The neighbourhood of the tests above: at the root the relaxation with
  // the no-good is followed by reduced-cost fixing and probing, which
  // tighten bounds for good (against the incumbent: no better point is
  // lost); below the root the relaxation is only solved again and every
  // bound is as it was.
  for (const bool root : {true, false}) {
    if (loaded_) bnb_unload(&b_);
    b_ = bnbdata{}, loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    load(partitioning_model());
    for (int r = 0; r < 3; ++r) classify(r, 3);
    const entry_state s0 = state();
    {
      submip::saved_int_bounds keep(&b_);
      const int one = 1;
      submip::fixe_bounds2(&b_, 1, &one);
      solve_whole_fixed();
    }
    std::vector<double> x = incumbent();
    x[0] = x[1] = x[2] = x[3] = 0.25;
    set_relaxation(x);
    if (!root) b_.cur_node = b_.at_node = b_.root_node + 7;
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int goods0 = submip::runs().no_goods;
    int ncuts = 0, err = 0, done = -1;
    submip::do_gub_heu_rins(&b_, &ctx, nullptr, &ncuts, 10, 1, &err, &done);
    SCOPED_TRACE(testing::Message() << (root ? "root" : "node"));
    EXPECT_EQ(err, 0);
    EXPECT_GT(submip::runs().no_goods, goods0);
    const entry_state s1 = state();
    if (root) {
      EXPECT_NE(s1, s0);
    } else {
      EXPECT_EQ(s1, s0);
    }
    expect_incumbent_feasible();
    expect_cuts_keep_better_points();
  }
}

// Six set-partitioning rows of four members, member 0 the cheapest of each.
DenseMip six_partitioning_rows() {
  const int rows = 6, n = 4 * rows;
  std::vector<DenseRow> P;
  std::vector<double> cost(static_cast<size_t>(n));
  for (int r = 0; r < rows; ++r) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 4; ++k) {
      a[static_cast<size_t>(4 * r + k)] = 1;
      cost[static_cast<size_t>(4 * r + k)] = k == 0 ? 1 : 4 + k;
    }
    P.push_back({a, 'E', 1});
  }
  return make_dense_mip(n, 0, 1, P, cost);
}

TEST_F(NeighbourhoodTest, GubRinsShrinksANeighbourhoodSolvedWithoutGain) {
  // The incumbent takes the dearest member in rows 1, 4 and 5; the
  // relaxation agrees with it everywhere but in row 0. The first
  // neighbourhood fixes the fifteen zeros of rows 1 to 5 and finds nothing
  // better; two smaller ones follow, 7 then 3 of the same fixings (rows 4
  // and 5 come free in the first and improve), and each one's no-good
  // takes the place of the last. The cap then falls below 0 and the passes
  // end.
  load(six_partitioning_rows());
  for (int r = 0; r < 6; ++r) classify(r, 3);
  const entry_state s0 = state();
  {
    submip::saved_int_bounds keep(&b_);
    const int dear[3] = {4 * 1 + 3, 4 * 4 + 3, 4 * 5 + 3};
    submip::fixe_bounds2(&b_, 3, dear);
    solve_whole_fixed();
  }
  ASSERT_NEAR(b_.best_obj, 3 * 1 + 3 * 7, kTol);
  std::vector<double> x = incumbent();
  x[0] = x[1] = x[2] = x[3] = 0.25;
  set_relaxation(x);
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().gub_rins, shrink0 = submip::runs().gub_shrink,
            goods0 = submip::runs().no_goods;
  int ncuts = 0, err = 0, done = -1;
  submip::do_gub_heu_rins(&b_, &ctx, nullptr, &ncuts, 10, 1, &err, &done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().gub_rins - runs0, 1);
  EXPECT_EQ(submip::runs().gub_shrink - shrink0, 2);
  EXPECT_EQ(submip::runs().no_goods - goods0, 3);
  // Rows 4 and 5 improved; row 1 stays fixed in every neighbourhood.
  EXPECT_NEAR(b_.best_obj, 5 * 1 + 7, kTol);
  expect_incumbent_feasible();
  // At most the last no-good is left: three terms, row 1's zeros.
  ASSERT_LE(cp_num_cuts(model_), 1);
  if (cp_num_cuts(model_) == 1) {
    int nnz = 0;
    std::vector<int> idx(24);
    std::vector<double> val(24);
    double rhs = 0;
    char st = 0, flags = 0, cls = 0, sense = 0;
    ZQgetCut(model_, 0, &st, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs);
    EXPECT_EQ(nnz, 3);
  }
  expect_cuts_keep_better_points();
  const entry_state s1 = state();
  EXPECT_EQ(s1.heulevel, s0.heulevel);
  for (size_t j = 0; j < s0.lb.size(); ++j) EXPECT_TRUE(s1.lb[j] >= s0.lb[j] && s1.ub[j] <= s0.ub[j]) << j;
}

TEST_F(NeighbourhoodTest, GubRinsNeedsAnIncumbentAndSetPackingRows) {
  load(partitioning_model());
  set_relaxation(std::vector<double>(12, 0.0));
  const int runs0 = submip::runs().gub_rins;
  int ncuts = 0, err = 0, done = -1;
  EXPECT_EQ(submip::do_gub_heu_rins(&b_, nullptr, nullptr, &ncuts, 10, 1, &err, &done), 0);  // no incumbent
  solve_whole();
  set_relaxation(incumbent());
  EXPECT_EQ(submip::do_gub_heu_rins(&b_, nullptr, nullptr, &ncuts, 10, 1, &err, &done), 0);  // rows unclassified
  EXPECT_EQ(submip::runs().gub_rins, runs0);
}

// ---- Knapsack fixing ----------------------------------------------------------------------

// Maximise over two knapsack rows with switches (a x - b y <= 0), the
// objective on the items only, plus a constant.
DenseMip knapsack_model(int extra) {
  const int n = 8 + extra;
  std::vector<DenseRow> rows;
  std::vector<double> r1(n, 0.0), r2(n, 0.0);
  r1 = {3, 5, 4, 0, 0, 0, -9, 0};
  r2 = {0, 0, 0, 2, 6, 5, 0, -10};
  r1.resize(static_cast<size_t>(n), 0.0), r2.resize(static_cast<size_t>(n), 0.0);
  rows.push_back({r1, 'L', 0});
  rows.push_back({r2, 'L', 0});
  std::vector<double> cost = {4, 6, 5, 3, 7, 6, -2, -3};
  if (extra) {
    std::vector<double> r3(static_cast<size_t>(n), 0.0);
    for (int j = 8; j < n; ++j) r3[static_cast<size_t>(j)] = 1, cost.push_back(1);
    rows.push_back({r3, 'L', 1});
  }
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost, -1);
  d.objconst = 100;
  return d;
}

TEST_F(NeighbourhoodTest, KnapsackFixingSolvesWhenFourFifthsAreFixed) {
  load(knapsack_model(0));
  classify(0, 2), classify(1, 2);
  const entry_state s0 = state();
  const int runs0 = submip::runs().knapsack;
  int err = 0;
  EXPECT_EQ(submip::bnb_knapsack_fix_heu(&b_, &err, 1), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().knapsack, runs0 + 1);
  EXPECT_EQ(state(), s0);
  expect_incumbent_feasible();
  // Both switches are fixed at 1 with items chosen: the incumbent uses them.
  EXPECT_GT(b_.inc_x[6], 0.5);
  EXPECT_GT(b_.inc_x[7], 0.5);
}

TEST_F(NeighbourhoodTest, KnapsackFixingWithFewerFixedSolvesNothing) {
  // Four binaries outside the knapsack rows: 8 of 12 fixed is under 80 %.
  load(knapsack_model(4));
  classify(0, 2), classify(1, 2);
  const entry_state s0 = state();
  const int runs0 = submip::runs().knapsack;
  int err = 0;
  EXPECT_EQ(submip::bnb_knapsack_fix_heu(&b_, &err, 1), 0);
  EXPECT_EQ(submip::runs().knapsack, runs0);
  EXPECT_EQ(state(), s0);
  EXPECT_LE(b_.has_incumbent, 0);
}

TEST_F(NeighbourhoodTest, KnapsackFixingFollowsItsFixingsThroughPackingRows) {
  // Three binaries outside the knapsack rows, each in a packing row with an
  // item the knapsack solves choose (x1, x2 and x4): the chosen items force
  // them to 0, so all 11 columns are fixed and the sub-MIP runs; without
  // following the fixings 8 of 11 would be under 80 %.
  DenseMip d = knapsack_model(3);
  d.a.resize(static_cast<size_t>(2 * d.n));
  d.rhs.resize(2), d.sense.resize(2), d.m = 2;
  for (const auto &[item, extra] : std::vector<std::pair<int, int>>{{1, 8}, {4, 9}, {2, 10}}) {
    std::vector<double> row(static_cast<size_t>(d.n), 0.0);
    row[static_cast<size_t>(item)] = row[static_cast<size_t>(extra)] = 1;
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back('L'), d.rhs.push_back(1), ++d.m;
  }
  load(d);
  classify(0, 2), classify(1, 2);
  for (int r = 2; r < 5; ++r) classify(r, 3);
  const entry_state s0 = state();
  const int runs0 = submip::runs().knapsack;
  int err = 0;
  submip::bnb_knapsack_fix_heu(&b_, &err, 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().knapsack, runs0 + 1);
  EXPECT_EQ(state(), s0);
  expect_incumbent_feasible();
}

TEST_F(NeighbourhoodTest, KnapsackFixingEndsAtTheTimeLimitWithoutFixingFromItsPoint) {
  // The knapsack solver stops at the spent time limit: its point is not
  // read, the code reaches the caller and nothing is solved.
  load(knapsack_model(0));
  classify(0, 2), classify(1, 2);
  b_.has_timlim = 1;
  b_.timlim = 0;
  const entry_state s0 = state();
  const int runs0 = submip::runs().knapsack;
  int err = 0;
  EXPECT_EQ(submip::bnb_knapsack_fix_heu(&b_, &err, 1), 0);
  EXPECT_EQ(err, ZQERR_TIME_LIMIT);
  EXPECT_EQ(submip::runs().knapsack, runs0);
  EXPECT_EQ(state(), s0);
}

TEST_F(NeighbourhoodTest, KnapsackFixingComparesTheFixedObjectiveInItsSense) {
  // Maximisation with a constant: once the incumbent is the optimum, fixing
  // every objective column cannot beat it, so no sub-MIP is solved.
  load(knapsack_model(0));
  classify(0, 2), classify(1, 2);
  solve_whole();
  const int runs0 = submip::runs().knapsack;
  int err = 0;
  EXPECT_EQ(submip::bnb_knapsack_fix_heu(&b_, &err, 1), 0);
  EXPECT_EQ(submip::runs().knapsack, runs0);
}

// Five column-disjoint knapsack rows of four binaries each, maximised.
DenseMip disjoint_knapsacks() {
  const int n = 20;
  std::vector<DenseRow> rows;
  const double w[4] = {3, 4, 5, 6};
  for (int r = 0; r < 5; ++r) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 4; ++k) a[static_cast<size_t>(4 * r + k)] = w[(k + r) % 4];
    rows.push_back({a, 'L', 9});
  }
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 2 + (j * 5) % 7;
  return make_dense_mip(n, 0, 1, rows, cost, -1);
}

TEST_F(NeighbourhoodTest, KnapsackPairsImproveAPoorIncumbentAndStopAtTheBudget) {
  load(disjoint_knapsacks());
  ASSERT_EQ(ZQloadVarType(model_, std::string(20, 'B').c_str()), 0);
  // A poor incumbent: the best point with x0..x7 at 0.
  std::vector<int> zero;
  for (int j = 0; j < 8; ++j) zero.push_back(~j);
  const entry_state s0 = state();
  {
    submip::saved_int_bounds keep(&b_);
    submip::fixe_bounds2(&b_, 8, zero.data());
    solve_whole_fixed();
  }
  ASSERT_EQ(state(), s0);
  const double poor = b_.best_obj;
  const int runs0 = submip::runs().knapsack_pairs;
  int err = 0, proven = 0, asked = 0;
  // A budget spent after three pairs.
  EXPECT_EQ(submip::bnb_knapsack_fix_heu2(&b_, &err, &proven, 1, [&] { return ++asked > 3; }), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().knapsack_pairs - runs0, 3);
  EXPECT_GT(b_.best_obj, poor);
  EXPECT_EQ(state(), s0);
  expect_incumbent_feasible();
  // Without a budget the sweeps run to the end and reach the optimum here.
  submip::bnb_knapsack_fix_heu2(&b_, &err, &proven, 1, {});
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
  EXPECT_EQ(state(), s0);
}

TEST_F(NeighbourhoodTest, KnapsackPairsNeedAnIncumbentAndTwoRows) {
  load(disjoint_knapsacks());
  ASSERT_EQ(ZQloadVarType(model_, std::string(20, 'B').c_str()), 0);
  const int runs0 = submip::runs().knapsack_pairs;
  int err = 0, proven = 0;
  EXPECT_EQ(submip::bnb_knapsack_fix_heu2(&b_, &err, &proven, 1, {}), 0);  // no incumbent
  EXPECT_EQ(submip::runs().knapsack_pairs, runs0);
  // With 'I' types the rows hold no binaries of type 'B': none is picked.
  bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load(disjoint_knapsacks());
  solve_whole();
  EXPECT_EQ(submip::bnb_knapsack_fix_heu2(&b_, &err, &proven, 1, {}), 0);
  EXPECT_EQ(submip::runs().knapsack_pairs, runs0);
}

// ---- Objective bisection ------------------------------------------------------------------------

// Every pooled cut from `first` on holds at every feasible point of d (an
// objective cut at every one better than the model's incumbent).
void expect_cuts_keep_every_point(ZQmodel *model, const DenseMip &d, int first) {
  double incumbent = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &incumbent);
  for (int c = first; c < cp_num_cuts(model); ++c) {
    int nnz = 0;
    std::vector<int> idx(static_cast<size_t>(d.n));
    std::vector<double> val(static_cast<size_t>(d.n)), dense(static_cast<size_t>(d.n), 0.0);
    double rhs = 0;
    char status = 0, flags = 0, cls = 0, sense = 0;
    ASSERT_EQ(ZQgetCut(model, c, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs), 0);
    for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(idx[static_cast<size_t>(k)])] = val[static_cast<size_t>(k)];
    const auto keeps = cp_is_objective_cut(model, c) ? oracle_keeps_objective_cut(d, dense, sense, rhs, incumbent)
                                                     : oracle_keeps_cut(dense, sense, rhs);
    for (const auto &p : oracle_points(d)) EXPECT_TRUE(keeps(p)) << "cut " << c;
  }
}

TEST_F(NeighbourhoodTest, BisectionSearchesLevelsOfAGridObjectiveAndLosesNoPoint) {
  DenseMip d = rins_model();
  for (double &c : d.cost) c *= 3;
  load(d);
  // A poor incumbent (three of the dearest columns held at 0) and a bound
  // two steps below the optimum.
  {
    submip::saved_int_bounds keep(&b_);
    const int list[] = {~4, ~11, ~2};
    submip::fixe_bounds2(&b_, 3, list);
    solve_whole_fixed();
  }
  const double opt = *oracle_optimum(d_);
  ASSERT_GT(b_.best_obj, opt + 0.5);
  b_.best_bound = opt - 6;
  const entry_state s0 = state();
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().bisection, pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0;
  const int res = submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1);
  EXPECT_EQ(err, 0);
  EXPECT_GE(res, 1);
  EXPECT_GT(submip::runs().bisection, runs0);
  EXPECT_EQ(b_.bisection_done, 1);
  EXPECT_EQ(state(), s0);
  EXPECT_LT(b_.best_obj, opt + 6.5);  // a level below the poor incumbent held a better point
  expect_incumbent_feasible();
  expect_cuts_keep_every_point(model_, d_, pool0);
  // Once per search.
  const int runs1 = submip::runs().bisection;
  EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), 0);
  EXPECT_EQ(submip::runs().bisection, runs1);
}

TEST_F(NeighbourhoodTest, BisectionClosesAnEmptyLevelWithAnObjectiveCut) {
  // The incumbent is optimal and the bound one step (3) below it: the level
  // at the bound holds no point, so every point lies at the optimum or
  // above, and the cut says so without losing one.
  DenseMip d = rins_model();
  for (double &c : d.cost) c *= 3;
  load(d);
  solve_whole();
  b_.best_bound = b_.best_obj - 3;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const entry_state s0 = state();
  const int pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0;
  EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), 2);
  EXPECT_EQ(ncuts, 1);
  EXPECT_EQ(cp_num_cuts(model_), pool0 + 1);
  EXPECT_EQ(state(), s0);
  expect_cuts_keep_every_point(model_, d_, pool0);
  // The cut is the scaled objective row at the next level: the costs divided
  // by their divisor 3, tight at the optimum.
  int nnz = 0;
  std::vector<int> idx(12);
  std::vector<double> val(12), dense(12, 0.0);
  double rhs = 0;
  char status = 0, flags = 0, cls = 0, sense = 0;
  ASSERT_EQ(ZQgetCut(model_, pool0, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs), 0);
  for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(idx[static_cast<size_t>(k)])] = val[static_cast<size_t>(k)];
  EXPECT_EQ(sense, 'G');
  for (int j = 0; j < 12; ++j) EXPECT_NEAR(dense[static_cast<size_t>(j)], d.cost[static_cast<size_t>(j)] / 3, kTol) << j;
  EXPECT_NEAR(rhs, b_.best_obj / 3, kTol);
}

TEST_F(NeighbourhoodTest, BisectionEndsOnARegionSolvedToItsOptimum) {
  // The first level (the midpoint) holds the optimum: its sub-MIP finds and
  // proves it, which settles the region; the cut at the next level would
  // break the new incumbent, so nothing is filed and no level follows.
  DenseMip d = rins_model();
  for (double &c : d.cost) c *= 3;
  load(d);
  {
    submip::saved_int_bounds keep(&b_);
    const int list[] = {~4, ~11, ~2};
    submip::fixe_bounds2(&b_, 3, list);
    solve_whole_fixed();
  }
  const double opt = *oracle_optimum(d_);
  b_.best_bound = opt - 3;
  const double U = b_.best_obj / 3, L = b_.best_bound / 3;
  ASSERT_EQ(std::floor((U + L) / 2), opt / 3);  // the midpoint level holds the optimum
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int runs0 = submip::runs().bisection, pool0 = cp_num_cuts(model_);
  int ncuts = 0, err = 0;
  EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().bisection, runs0 + 1);
  EXPECT_EQ(ncuts, 0);
  EXPECT_EQ(cp_num_cuts(model_), pool0);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
  expect_incumbent_feasible();
}

TEST_F(NeighbourhoodTest, BisectionLevelLeavesTheCutoffToTheIncumbent) {
  // One level searched on its own: the region a.x <= K (a = the costs over
  // 3), a row of the sub-MIP's model. The search's cutoff afterwards is the one its incumbent gives it,
  // whatever the region held: the point inside it, or nothing (the optimum
  // then lying above the region, between it and the incumbent).
  DenseMip d = rins_model();
  for (double &c : d.cost) c *= 3;
  const double opt = *oracle_optimum(d);
  const struct {
    double level;  // K, relative to the optimum's level
    bool finds;    // the region holds a better point
  } cases[] = {{0, true}, {-1, false}, {-2, false}};
  for (const auto &c : cases) {
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(d);
    {
      submip::saved_int_bounds keep(&b_);
      const int list[] = {~4, ~11, ~2};
      submip::fixe_bounds2(&b_, 3, list);
      solve_whole_fixed();
    }
    b_.best_bound = opt - 6;
    const double poor = b_.best_obj, c0 = b_.cutoff;
    ASSERT_GT(poor, opt + 3 * c.level + 1);  // the incumbent lies above the region
    ASSERT_GT(c0, opt);
    const entry_state s0 = state();
    int err = 0;
    const submip::neighbourhood_result r = submip::bisection_level(&b_, opt / 3 + c.level, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(state(), s0);
    EXPECT_NE(r.solved, 0) << c.level;  // a region this small is searched to its end
    EXPECT_EQ(r.improved != 0, c.finds) << c.level;
    if (c.finds) {
      // Inside the region, at or below its level; the cutoff is the new
      // incumbent's.
      EXPECT_LE(b_.best_obj, opt + 3 * c.level + kTol) << c.level;
      const double after = b_.cutoff;
      bnb_cutoff_from_incumbent(&b_, c0);
      EXPECT_EQ(after, b_.cutoff) << c.level;
      EXPECT_LT(after, b_.best_obj) << c.level;
    } else {
      // The region's sub-MIP holds no point at all (the incumbent lies
      // above the region's row), and the cutoff stays where the poor
      // incumbent put it, above the optimum the search has still to find.
      EXPECT_EQ(r.solved, 2) << c.level;
      EXPECT_EQ(r.infeasible, 1) << c.level;
      EXPECT_EQ(b_.best_obj, poor) << c.level;
      EXPECT_EQ(b_.cutoff, c0) << c.level;
    }
    expect_incumbent_feasible();
  }
}

// Thirteen unit-cost binaries covering the triples {i, j, k} with
// i + j + k = 0 (mod 13), and two more, each alone in a row 100 y >= 1 (so
// 0.01 in the relaxation and 1 in every feasible point).
DenseMip triples_and_two_forced() {
  constexpr int n = 13, N = n + 2;
  std::vector<DenseRow> rows;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int k = (2 * n - i - j) % n;
      if (k <= j) continue;
      std::vector<double> a(N, 0.0);
      a[static_cast<size_t>(i)] = a[static_cast<size_t>(j)] = a[static_cast<size_t>(k)] = 1;
      rows.push_back({a, 'G', 1});
    }
  for (int t = 0; t < 2; ++t) {
    std::vector<double> a(N, 0.0);
    a[static_cast<size_t>(n + t)] = 100;
    rows.push_back({a, 'G', 1});
  }
  return make_dense_mip(N, 0, 1, rows, std::vector<double>(N, 1.0));
}

TEST_F(NeighbourhoodTest, BisectionBranchesOnThePairOfTheRelaxationBelowTheLastLevel) {
  // Every level's sub-MIP stops at its branch limit (one branch), so no
  // level settles and pair branching follows at the last level K = 7. The
  // relaxation with the row a.x <= 7 has the two forced columns at 0.01,
  // the smallest values (the search's own relaxation point, set here, has
  // two others smaller): the three combinations with one of them at 0 hold
  // no point, (1,1) is not settled, so the cut is a.x + 8 y13 >= 8.
  const DenseMip d = triples_and_two_forced();
  load(d);
  {
    submip::saved_int_bounds keep(&b_);
    std::vector<int> list;
    for (int j = 0; j < d.n; ++j) list.push_back(j);
    submip::fixe_bounds2(&b_, d.n, list.data());  // the incumbent: every column at 1
    solve_whole_fixed();
  }
  const double opt = *oracle_optimum(d_);
  ASSERT_EQ(opt, 9);
  b_.best_bound = opt - 2;
  std::vector<double> x(static_cast<size_t>(d.n), 1.0 / 3);
  x[2] = 0.1, x[5] = 0.2, x[13] = x[14] = 0.5;
  set_relaxation(x);
  b_.heu_mode = 2;  // work-limited sub-MIPs under the branch limit below
  b_.polish_max_branch_count = 1;
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const entry_state s0 = state();
  const int pool0 = cp_num_cuts(model_), rows0 = model_->ncons;
  int ncuts = 0, err = 0;
  EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), 2);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(state(), s0);
  EXPECT_EQ(model_->ncons, rows0);
  ASSERT_EQ(cp_num_cuts(model_), pool0 + 1);  // the relaxation's row is gone again
  EXPECT_EQ(ncuts, 1);
  int nnz = 0;
  std::vector<int> idx(static_cast<size_t>(d.n));
  std::vector<double> val(static_cast<size_t>(d.n)), dense(static_cast<size_t>(d.n), 0.0);
  double rhs = 0;
  char status = 0, flags = 0, cls = 0, sense = 0;
  ASSERT_EQ(ZQgetCut(model_, pool0, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs), 0);
  for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(idx[static_cast<size_t>(k)])] = val[static_cast<size_t>(k)];
  std::vector<double> want(static_cast<size_t>(d.n), 1.0);
  want[13] = 9;
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(dense, want);
  EXPECT_EQ(rhs, 8);
  expect_cuts_keep_every_point(model_, d_, pool0);
  expect_incumbent_feasible();
}

TEST_F(NeighbourhoodTest, BisectionLeavesWideGapsPendingAndOddObjectivesForGood) {
  struct row {
    double scale;      // of the integer costs
    double bound_gap;  // bound below the incumbent
    int done;          // bisection_done afterwards
  } rows[] = {{1, 40, 0}, {0.0137, 0.5, 1}};
  for (const row &r : rows) {
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    DenseMip d = rins_model();
    for (size_t j = 0; j < d.cost.size(); ++j) d.cost[j] = d.cost[j] * r.scale + (r.scale < 1 ? 1e-4 * j : 0);
    load(d);
    solve_whole();
    b_.best_bound = b_.best_obj - r.bound_gap;
    const int runs0 = submip::runs().bisection;
    int ncuts = 0, err = 0;
    EXPECT_EQ(submip::bnb_branching_heu(&b_, nullptr, &ncuts, 10, nullptr, &err, 1), 0) << r.scale;
    EXPECT_EQ(submip::runs().bisection, runs0) << r.scale;
    EXPECT_EQ(b_.bisection_done, r.done) << r.scale;
  }
}

// ---- Binary agreement and relaxed general integers ---------------------------------------------

// nb binaries and ng integers in [0, 3] under two mixed rows.
DenseMip mixed_model(int nb, int ng) {
  const int n = nb + ng;
  std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), c(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    a[static_cast<size_t>(j)] = 1 + (j * 7) % 5;
    b[static_cast<size_t>(j)] = j < nb ? 2.0 : -1.0;
    c[static_cast<size_t>(j)] = -(1 + (j * 3) % 7);
  }
  DenseMip d = make_dense_mip(n, 0, 1, {{a, 'L', 2.0 * n / 3}, {b, 'G', -2}}, c);
  for (int j = nb; j < n; ++j) d.ub[static_cast<size_t>(j)] = 3;
  return d;
}

TEST_F(NeighbourhoodTest, AgreementFixesWhereRelaxationAndIncumbentAgree) {
  load(mixed_model(6, 4));
  int err = 0;
  const int runs0 = submip::runs().agreement;
  // No incumbent: nothing.
  set_relaxation(std::vector<double>(10, 0.0));
  EXPECT_EQ(submip::do_gint_heu_bin(&b_, 1, &err), 0);
  EXPECT_EQ(submip::runs().agreement, runs0);
  solve_whole();
  std::vector<double> x = incumbent();
  x[0] = 0.5, x[1] = 0.5;  // two binaries disagree
  set_relaxation(x);
  const entry_state s0 = state();
  EXPECT_EQ(submip::do_gint_heu_bin(&b_, 1, &err), 0);  // the incumbent is optimal already
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().agreement, runs0 + 1);
  EXPECT_EQ(state(), s0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
}

TEST_F(NeighbourhoodTest, RelaxedGeneralIntegersLeaveUnbalancedModelsAlone) {
  load(mixed_model(10, 3), 5);
  const int r0 = submip::runs().relaxed, g0 = submip::runs().gint_stage;
  int err = 0;
  EXPECT_EQ(submip::bnb_relaxgin_heu(&b_, &err, 1), 0);
  EXPECT_EQ(submip::runs().relaxed, r0);
  EXPECT_EQ(submip::runs().gint_stage, g0);
}

TEST_F(NeighbourhoodTest, RelaxedGeneralIntegersGiveEveryTypeBack) {
  struct row {
    int level;
    int sollim;       // 1 makes the relaxed sub-MIP end with an error
    bool relaxed, binary_stage;
  } rows[] = {{5, -1, true, true}, {5, 1, true, false}, {4, -1, false, true}, {2, -1, false, false}};
  for (const row &r : rows) {
    if (loaded_) bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // One binary-like column with bounds 2 and 3 among the general integers:
    // the binary stage fixes it at 2 or 3, never at 0 or 1.
    DenseMip d = mixed_model(6, 6);
    d.lb[11] = 2;
    load(d, r.level);
    if (r.level < 5) solve_whole();
    b_.sollim = r.sollim;
    // The working model's relaxation is solved; its next solve starts from
    // the same basis after the heuristic, with no simplex iteration.
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    std::vector<int> cb0(static_cast<size_t>(d_.n)), rb0(static_cast<size_t>(b_.lp.m) + 2);
    ASSERT_EQ(ZQgetBasis(model_, cb0.data(), rb0.data()), 0);
    const entry_state s0 = state();
    const int r0 = submip::runs().relaxed, g0 = submip::runs().gint_stage;
    int err = 0;
    submip::bnb_relaxgin_heu(&b_, &err, 1);
    EXPECT_EQ(state(), s0) << "level " << r.level << " sollim " << r.sollim;
    std::vector<int> cb1(cb0.size()), rb1(rb0.size());
    ASSERT_EQ(ZQgetBasis(model_, cb1.data(), rb1.data()), 0);
    EXPECT_EQ(cb1, cb0) << "level " << r.level;
    EXPECT_EQ(rb1, rb0) << "level " << r.level;
    const double it0 = b_.iter_sim;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    EXPECT_EQ(b_.iter_sim, it0) << "level " << r.level << ": the next solve started cold";
    EXPECT_EQ(submip::runs().relaxed - r0, r.relaxed ? 1 : 0) << "level " << r.level;
    EXPECT_EQ(submip::runs().gint_stage - g0, r.binary_stage ? 1 : 0) << "level " << r.level;
    expect_incumbent_feasible();
  }
}

}  // namespace
}  // namespace tarvo_test
