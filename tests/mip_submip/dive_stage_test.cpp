// The solve stage of the guess-and-fix dives: when the packing-row rule
// drives a dive (gub_mode, the stretched limits and the go/no-go), the
// incumbent repair that gives blocking fixings back, the light nested
// sub-MIP of a few fixings that is not solved, the infeasible re-solve of
// the fractional rule, and the basis put back
// into the working model after a dive.
#include <cstdlib>
#include <map>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/solution.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class DiveStageTest : public SearchRecordTest {
 protected:
  DenseMip binaries(int n) {
    return make_dense_mip(n, 0, 1, {{std::vector<double>(static_cast<size_t>(n), 1.0), 'L', static_cast<double>(n)}},
                          std::vector<double>(static_cast<size_t>(n), 1.0));
  }
  // An incumbent at the given point.
  void set_incumbent(const std::vector<double> &x, double obj) {
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(static_cast<size_t>(d_.n) + 1, sizeof(double)));
    for (size_t j = 0; j < x.size(); ++j) b_.inc_x[j] = x[j];
    b_.has_incumbent = 1;
    b_.best_obj = b_.cutoff = obj;
  }
  void set_x(const std::vector<double> &x) {
    for (size_t j = 0; j < x.size(); ++j) b_.relax.x[j] = x[j];
  }
  // Mode 2 dive (fixings where relaxation and incumbent agree); the number
  // of sub-MIPs it solved.
  int agreement_dive(int *res, submip::dive_outputs *out) {
    const dive_run run = dive({2, 0, 0, 0, 1});
    EXPECT_EQ(run.err, 0);
    *res = run.res, *out = run.out;
    return run.solves;
  }
  std::vector<int> lower() const { return {b_.ip.ilb, b_.ip.ilb + b_.ip.nint}; }
  std::vector<int> upper() const { return {b_.ip.iub, b_.ip.iub + b_.ip.nint}; }
};

TEST_F(DiveStageTest, PackingRuleDrivesTheDiveAndStretchesShortLimits) {
  struct Case {
    int nfixed, result, light, depth, goal;
    bool drives, to_solve;
    double lim_lp, lim_work;  // after: from 5 s and 1000 s
  };
  // 60 integer columns: eleven fixings count as many only with a result of 2.
  const Case cases[] = {
      {10, 2, 0, 0, 10, false, false, 5, 1000},   // ten fixings never drive
      {11, 1, 0, 0, 10, false, false, 5, 1000},   // few against 60 columns, result below 2
      {11, 2, 0, 0, 10, true, true, 15, 1000},    // tripled; 1000 s stays
      {16, 0, 0, 0, 10, true, true, 15, 1000},    // 60 < 4 x 16
      {16, 0, 1, 0, 10, true, true, 10, 1000},    // light nested: doubled
      {16, 0, 0, 3, 20, true, false, 15, 1000},   // deep nesting below the goal: more rules first
      {16, 0, 0, 3, 16, true, true, 15, 1000},    // ... at the goal it goes to the sub-MIP
  };
  load(binaries(60), {RCLS_NONE});
  for (const Case &c : cases) {
    b_.nested = c.light;
    b_.sub_level = c.light ? 1 : 0;
    b_.nest_depth = c.depth;
    submip::dive_ctl C;
    C.lim_lp = 5, C.lim_work = 1000;
    int gub_mode = 0;
    const bool go = submip::gub_drives(&b_, c.nfixed, c.result, c.goal, C, &gub_mode);
    SCOPED_TRACE(testing::Message() << "nfixed " << c.nfixed << " result " << c.result << " light " << c.light);
    EXPECT_EQ(go, c.to_solve);
    EXPECT_EQ(gub_mode, c.drives ? 1 : 0);
    EXPECT_EQ(C.gub_flag, c.drives);
    EXPECT_EQ(C.boost, c.drives ? 1 : 0);
    EXPECT_DOUBLE_EQ(C.lim_lp, c.lim_lp);
    EXPECT_DOUBLE_EQ(C.lim_work, c.lim_work);
  }
}

TEST_F(DiveStageTest, IncumbentRepairGivesFewBlockingFixingsTheirSavedBoundsBack) {
  struct Case {
    int nfixed, blocking;  // columns fixed at 0, of which the incumbent has the first ones at 1
    int nf_after;
  };
  const Case cases[] = {
      {12, 1, 11},   // 10 x 1 < 12
      {12, 9, 3},    // under 100 columns: all but two may go back
      {12, 10, 12},  // too many block it: the fixings stay
      {3, 1, 3},     // 10 x 1 >= 3 and 1 = 3 - 2
  };
  for (const Case &c : cases) {
    fresh();
    load(binaries(12), {RCLS_NONE});
    std::vector<double> inc(12, 0.0);
    for (int j = 0; j < c.blocking; ++j) inc[static_cast<size_t>(j)] = 1;
    set_incumbent(inc, c.blocking);
    for (int j = 0; j < c.nfixed; ++j) fix(j, 0);
    SCOPED_TRACE(testing::Message() << "fixed " << c.nfixed << " blocking " << c.blocking);
    EXPECT_EQ(submip::repair_for_incumbent(&b_, saved_lb_.data(), saved_ub_.data(), c.nfixed), c.nf_after);
    const bool given_back = c.nf_after < c.nfixed;
    for (int j = 0; j < c.nfixed; ++j) {
      const bool freed = given_back && j < c.blocking;
      EXPECT_EQ(b_.ip.iub[pos(j)], freed ? 1 : 0) << "column " << j;
    }
    expect_activities_current();
  }
  // Without an incumbent nothing goes back.
  fresh();
  load(binaries(12), {RCLS_NONE});
  fix(0, 0);
  EXPECT_EQ(submip::repair_for_incumbent(&b_, saved_lb_.data(), saved_ub_.data(), 1), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}}));
}

// Below the root a dive whose rules fix nothing still solves its sub-MIP,
// which is then the whole model under the dive's limits (at the root such
// a dive solves nothing). Here the relaxation agrees with the incumbent
// (all ones) on no column, so the agreement dive fixes none, and the
// sub-MIP finds the optimum, all zeros.
TEST_F(DiveStageTest, BelowTheRootADiveThatFixesNothingSolvesTheWholeModel) {
  load(binaries(6), {RCLS_NONE});
  set_x(std::vector<double>(6, 0.5));
  set_incumbent(std::vector<double>(6, 1.0), 6);
  b_.best_bound = 0;
  submip::dive_outputs out;
  int res = 0;
  EXPECT_EQ(agreement_dive(&res, &out), 1);
  EXPECT_EQ(out.nfixed, 0);
  EXPECT_EQ(res, 1) << "the sub-MIP improved the incumbent";
  EXPECT_DOUBLE_EQ(b_.best_obj, 0);
  EXPECT_EQ(lower(), saved_lb_);
  EXPECT_EQ(upper(), saved_ub_);
}

TEST_F(DiveStageTest, FixedCountIsTakenBeforeTheIncumbentRepair) {
  // 40 binaries in two rows of 20 (none over every column); the
  // relaxation has 0 and 1 on the first twelve and 0.5 elsewhere, so the
  // fractional rule rounds those twelve onto their bounds (1 on 0..5). The
  // incumbent (1 on 2..5) is cut off by two of them, which the repair
  // gives back (2 < 12 - 2 below 100 columns): the dive reports the twelve
  // its rules fixed.
  std::vector<double> half(40, 0.0), other(40, 0.0);
  for (int j = 0; j < 20; ++j) half[static_cast<size_t>(j)] = 1, other[static_cast<size_t>(j + 20)] = 1;
  load(make_dense_mip(40, 0, 1, {{half, 'L', 20}, {other, 'L', 20}}, std::vector<double>(40, 1.0)),
       {RCLS_NONE, RCLS_NONE});
  std::vector<double> x(40, 0.5), inc(40, 0.0);
  for (int j = 0; j < 12; ++j) x[static_cast<size_t>(j)] = j < 6 ? 1 : 0;
  for (int j = 2; j < 6; ++j) inc[static_cast<size_t>(j)] = 1;
  set_x(x);
  for (int j = 0; j < 40; ++j) b_.relax.redcost[j] = 0;
  set_incumbent(inc, 4);
  b_.best_bound = 0;
  const dive_run run = dive({0, 0, 0, 0, 1});
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.out.nfixed, 12);
  EXPECT_EQ(lower(), saved_lb_);
  EXPECT_EQ(upper(), saved_ub_);
}

TEST_F(DiveStageTest, LightSubMipOfTenFixingsIsNotSolved) {
  // 120 columns; the relaxation agrees with the incumbent (all zero) on
  // the first ten, so the agreement dive fixes exactly those.
  load(binaries(120), {RCLS_NONE});
  std::vector<double> x(120, 0.5);
  for (int j = 0; j < 10; ++j) x[static_cast<size_t>(j)] = 0;
  set_x(x);
  set_incumbent(std::vector<double>(120, 0.0), 0);
  for (const int light : {1, 0}) {
    b_.nested = light;
    b_.sub_level = light;
    int res = -9;
    submip::dive_outputs out;
    const int solves = agreement_dive(&res, &out);
    SCOPED_TRACE(testing::Message() << "light " << light);
    EXPECT_EQ(out.nfixed, 10);
    EXPECT_EQ(solves, light ? 0 : 1);
    EXPECT_EQ(lower(), saved_lb_);
    EXPECT_EQ(upper(), saved_ub_);
    if (light) {
      EXPECT_EQ(res, 0);
    }
  }
  EXPECT_TRUE(submip::light_skip(&b_, 0) == false);  // not nested any more
  b_.nested = 1, b_.sub_level = 1;
  EXPECT_TRUE(submip::light_skip(&b_, 10));
  EXPECT_FALSE(submip::light_skip(&b_, 11));
  // Light means a heuristic's sub-MIP at any nesting depth; the search that
  // finishes the remaining problem (kind 2) is none.
  const struct {
    int sub_level, sub_kind;
    bool light;
  } kinds[] = {{1, 1, true}, {2, 1, true}, {3, 0, true}, {1, 2, false}, {2, 3, false}, {0, 1, false}};
  for (const auto &k : kinds) {
    b_.nested = 1, b_.sub_level = k.sub_level, b_.sub_kind = k.sub_kind;
    EXPECT_EQ(submip::light_skip(&b_, 10), k.light) << "level " << k.sub_level << " kind " << k.sub_kind;
  }
}

TEST_F(DiveStageTest, AllIntegerRowsAreThoseOverEveryIntegerColumn) {
  // Three binaries and a continuous column: a row over two of the binaries
  // alone has integer columns only but leaves one out; only a row over all
  // three counts, with or without the continuous column.
  const struct {
    std::vector<double> a;
    int want;
  } cases[] = {{{1, 1, 0, 0}, 0}, {{1, 1, 1, 0}, 1}, {{1, 1, 1, 1}, 1}, {{0, 0, 0, 1}, 0}};
  for (const auto &c : cases) {
    fresh();
    load(make_dense_mip(4, 0, 1, {{c.a, 'L', 2}, {{1, 0, 1, 0}, 'L', 1}}, {1, 1, 1, 1}), {RCLS_NONE, RCLS_NONE},
         "BBBC");
    EXPECT_EQ(submip::count_allint_rows(&b_), c.want) << c.a[1] << c.a[2] << c.a[3];
  }
}

TEST_F(DiveStageTest, BasisIsReloadedAfterTheDiveWithItsCutRows) {
  // The basis covers the pooled cut rows too, whether they are rows of the
  // model (in use) or were taken out after the solve: the saved statuses
  // of binding cuts must come back as they were, not be read from past
  // the model's own rows.
  struct Case {
    int ncuts;
    bool in_use;  // the cut rows stay in the model for the dive
  };
  for (const Case c : {Case{0, false}, Case{3, true}, Case{3, false}}) {
    const int ncuts = c.ncuts;
    SCOPED_TRACE(testing::Message() << ncuts << " cuts, in use " << c.in_use);
    fresh();
    load(binaries(20), {RCLS_NONE});
    // Binding cuts -x_j <= -1 on columns 12, 13, ...
    for (int k = 0; k < ncuts; ++k) {
      const int starts[2] = {0, 1}, cols[1] = {12 + k};
      const double vals[1] = {-1}, rhs[1] = {-1};
      const char sense = 'L', active = CP_ACTIVE;
      ASSERT_EQ(ZQaddCuts(model_, 1, &active, &sense, starts, vals, 1e-10, cols, rhs, 0, 10), 0);
    }
    if (ncuts > 0 && !cp_cuts_in_use(model_)) {
      ASSERT_EQ(ZQuseCuts(model_), 0);
    }
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    if (ncuts > 0 && !c.in_use) {
      ASSERT_EQ(ZQunuseCuts(model_), 0);
    }
    std::vector<int> before, after;
    ASSERT_EQ(bnb_get_basis_with_cuts(&b_, &before), 0);
    const std::vector<double> lb0(model_->lb, model_->lb + 20), ub0(model_->ub, model_->ub + 20);
    ASSERT_EQ(static_cast<int>(before.size()), 20 + b_.lp.m + ncuts + 1);
    std::vector<double> x(20, 0.5), inc(20, 0.0);
    for (int j = 0; j < 12; ++j) x[static_cast<size_t>(j)] = 0;
    for (int k = 0; k < ncuts; ++k) inc[static_cast<size_t>(12 + k)] = 1;
    set_x(x);
    set_incumbent(inc, ncuts);
    b_.start_state = START_NONE;
    int res = 0;
    submip::dive_outputs out;
    EXPECT_EQ(agreement_dive(&res, &out), 1);
    EXPECT_EQ(b_.start_state, START_USABLE);
    ASSERT_EQ(bnb_get_basis_with_cuts(&b_, &after), 0);
    EXPECT_EQ(after, before);
    // The fixings went to the working model for the sub-MIP and came off again.
    EXPECT_EQ(std::vector<double>(model_->lb, model_->lb + 20), lb0);
    EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + 20), ub0);
  }
}

TEST_F(DiveStageTest, FixingsThatPushTheRelaxationGoBackWhenEnoughStay) {
  struct Case {
    int fixed;     // columns 0 .. fixed-1 fixed, the first `pushing` against the relaxation
    int pushing;
    bool released;
  };
  const Case cases[] = {
      {25, 12, true},    // 13 stay (more than 9), 12 go back (more than 10)
      {25, 5, false},    // only 5 would go back
      {25, 16, false},   // only 9 would stay
      {21, 11, true},    // 10 stay, 11 go back: both just enough
      {21, 10, false},   // 11 stay but only 10 would go back
  };
  for (const Case &c : cases) {
    fresh();
    load(binaries(30), {RCLS_NONE});
    std::vector<double> x(30, 0.5);
    for (int j = 0; j < c.fixed; ++j) {
      // Half the pushing ones are fixed at 1 over a value near 0 (their
      // lower bound pushes), the rest at 0 over a value near 1.
      const bool push = j < c.pushing, at_one = push ? j % 2 == 0 : false;
      x[static_cast<size_t>(j)] = push ? (at_one ? 0.1 : 0.9) : 0.0;
      fix(j, at_one ? 1 : 0);
    }
    set_x(x);
    SCOPED_TRACE(testing::Message() << c.fixed << " fixed, " << c.pushing << " pushing");
    EXPECT_EQ(submip::release_pushing(&b_, saved_lb_, saved_ub_), c.released);
    for (int j = 0; j < c.fixed; ++j) {
      const bool freed = c.released && j < c.pushing;
      EXPECT_EQ(b_.ip.ilb[pos(j)] == b_.ip.iub[pos(j)], !freed) << "column " << j;
    }
    expect_activities_current();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The sub-MIP's limits of a dive: the time limit is capped by a hundred
// times the presolve and the longest relaxation together while ten or more
// integer columns stay free (the work limit by a hundred relaxations'
// work), and raised to three relaxations when fewer stay free.
TEST_F(DiveStageTest, SubMipTimeLimitIsCappedByPresolveAndRelaxationTogether) {
  struct Case {
    const char *label;
    int heulevel, nfixed;
    double presolve, lim_lp, lim_work;  // presolve seconds; limits after
  };
  // 60 binaries, the longest relaxation 0.2 s of work 0.5, limits 5 s and
  // 3 from the set-up, no time limit.
  const Case cases[] = {
      {"usual level", 3, 10, 1.0, 5, 3},
      {"highest level, presolve of 1 s", 11, 10, 1.0, 100, 60},       // cap 100 x 1.2 s
      {"highest level, presolve of 0.5 s", 11, 10, 0.5, 70, 60},      // cap 100 x 0.7 s
      {"highest level, no presolve time", 11, 10, 0.0, 60, 60},       // cap 60 s
      {"highest level, nine columns free", 11, 51, 1.0, 100, 100},    // no cap
  };
  load(binaries(60), {RCLS_NONE});
  ASSERT_NE(model_->mip, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    b_.heulevel = c.heulevel;
    b_.heu_budget = 0;
    b_.max_lp_time = lt_time{0, 200};
    b_.ref_work = 0.5;
    model_->mip->rs_mip_times[1] =
        lt_time{static_cast<int32_t>(c.presolve), static_cast<int32_t>(1000 * c.presolve) % 1000};
    submip::dive_ctl C;
    C.lim_lp = 5, C.lim_work = 3;
    const submip::dive_settings set{0, 0, 0, 1, 1};
    submip::dive_sub_limits(&b_, set, c.nfixed, 36000, 0, C);
    EXPECT_NEAR(C.lim_lp, c.lim_lp, 1e-9);
    EXPECT_NEAR(C.lim_work, c.lim_work, 1e-9);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// An infeasible neighbourhood lowers the adaptive fixing target only when
// the dive fixed without the set-row rules: those fix by the rows, and the
// size of their neighbourhood says nothing of the target.
TEST_F(DiveStageTest, InfeasibleNeighbourhoodLowersTheTargetOnlyWithoutTheSetRowRules) {
  for (const int nb_pass : {0, 1})
    for (const int max_cuts : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "nb_pass " << nb_pass << " max_cuts " << max_cuts);
      fresh();
      // 120 binaries of cost 1, one of the first 30 at 1; the relaxation
      // agrees with the incumbent (all zero) on those 30, which the
      // agreement dive fixes at 0: the sub-MIP has no point at all.
      std::vector<double> first(120, 0.0);
      for (int j = 0; j < 30; ++j) first[static_cast<size_t>(j)] = 1;
      load(make_dense_mip(120, 0, 1, {{std::vector<double>(120, 1.0), 'L', 120}, {first, 'G', 1}},
                          std::vector<double>(120, 1.0)),
           {RCLS_NONE, RCLS_NONE});
      std::vector<double> x(120, 0.5);
      for (int j = 0; j < 30; ++j) x[static_cast<size_t>(j)] = 0;
      set_x(x);
      set_incumbent(std::vector<double>(120, 0.0), 0);
      b_.best_bound = -10;  // the search itself has not proved it
      submip::dive_settings set{2, max_cuts, 0, 0, 1};
      set.nb_pass = nb_pass;
      const dive_run run = dive(set);
      EXPECT_EQ(run.err, 0);
      EXPECT_EQ(run.out.nfixed, 30);
      EXPECT_EQ(run.solves, 1);
      EXPECT_LT(run.res, 0) << "the neighbourhood holds nothing better";
      // Reported infeasible only where its contra cut would be made, with
      // room for a cut.
      EXPECT_EQ(run.out.infeas_flag, max_cuts > 0 ? 1 : 0);
      // min(120 / 2, 19 x 30 / 20) + 1 = 29 without the set-row rules.
      EXPECT_EQ(run.target, nb_pass ? 120 : 29);
    }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The unit-row rule of the dives without the set-row rules runs only on a
// model with a row over every integer column. Here the unit row x0 + x1 = 1
// is as long as the row count (and listed first by hand); without a row
// over all twelve binaries the rule stays out and the fixings are those of
// the cost rules.
TEST_F(DiveStageTest, UnitRowRuleNeedsARowOverEveryIntegerColumn) {
  for (const bool over_all : {false, true}) {
    SCOPED_TRACE(testing::Message() << "row over every integer column " << over_all);
    fresh();
    std::vector<double> unit(12, 0.0), rest(12, over_all ? 1.0 : 0.0);
    unit[0] = unit[1] = 1;
    for (int j = 2; j < 12; ++j) rest[static_cast<size_t>(j)] = 1;
    std::vector<double> cost(12, 1.0);
    load(make_dense_mip(12, 0, 1, {{unit, 'E', 1}, {rest, 'L', 11}}, cost),
         {RCLS_BIN_UNIT, RCLS_NONE});
    list_allint_rows({0});
    std::vector<double> x(12, 0.5);
    x[0] = 1, x[1] = 0;
    set_x(x);
    const dive_run run = dive({0, 0, 0, 0, 1});
    EXPECT_EQ(run.err, 0);
    // The rule fixes x0 at 1 and stops on a tenth of the integer columns;
    // the cost rules fix two columns here.
    EXPECT_EQ(run.out.nfixed, over_all ? 1 : 2);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The give-back retry after an infeasible neighbourhood follows a nonbasic
// rule (or the packing rule) only: a dive whose fixings came from the
// unit-row rule alone solves its sub-MIP once. The unit row runs over all
// five binaries (as long as the row count); the rule fixes x0 and x1 at 0,
// where the point handed to the dive puts them, and with x0 at 0 the rows
// x3 + x4 >= 1, x3 + x5 >= 1, x4 + x5 >= 1 and x3 + x4 + x5 <= 1 + x0 hold
// no point (nor does propagation over single rows see it). The nonbasic
// give-back would free x0 by its cost and search again.
TEST_F(DiveStageTest, NoGiveBackRetryAfterTheUnitRowRuleAlone) {
  // Columns x0, x1, x3, x4, x5 (indices 0..4).
  load(make_dense_mip(5, 0, 1,
                      {{{1, 1, 1, 1, 1}, 'L', 5},
                       {{0, 0, 1, 1, 0}, 'G', 1},
                       {{0, 0, 1, 0, 1}, 'G', 1},
                       {{0, 0, 0, 1, 1}, 'G', 1},
                       {{-1, 0, 1, 1, 1}, 'L', 1}},
                      std::vector<double>(5, 1.0)),
       {RCLS_BIN_UNIT, RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE});
  list_allint_rows({0});
  set_x({0, 0, 0.5, 0.5, 0.5});
  for (int j = 0; j < 5; ++j) b_.relax.redcost[j] = j < 2 ? 5 : 0.5;
  // The estimate half a unit above the bound: the rule's cost threshold is
  // twice that gap, which the costs of x0 and x1 pass.
  b_.best_bound = 0, b_.obj_estimate = 0.5;
  const dive_run run = dive({0, 0, 0, 0, 1});
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.out.nfixed, 2);
  EXPECT_LT(run.res, 0) << "the neighbourhood holds no point";
  EXPECT_EQ(run.out.infeas_flag, 0) << "no room for a cut";
  EXPECT_EQ(run.solves, 1);
}

TEST_F(DiveStageTest, BelowTheRootTheFractionalRuleRoundsTheNodeBasisFirst) {
  // Four equality rows over three binaries each and no objective: every
  // reduced cost is 0. The relaxation solved, its point is integral, one
  // column of each row basic at 1. Below the root (the relaxation is a
  // node's, root_lp 0) the fractional rule takes the basic columns as its
  // first group, as at the root, and rounds them onto their bounds; the
  // nonbasic columns wait. Without the statuses every column of no cost
  // would be in the first group and all twelve would be fixed, leaving a
  // sub-MIP with nothing free.
  const int n = 12;
  std::vector<DenseRow> rows;
  for (int g = 0; g < 4; ++g) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 3; ++k) a[static_cast<size_t>(3 * g + k)] = 1;
    rows.push_back({a, 'E', 1});
  }
  load(make_dense_mip(n, 0, 1, rows, std::vector<double>(static_cast<size_t>(n), 0.0)),
       {RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE});
  int st = 0;
  bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
  ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
  ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
  std::vector<int> cstat(static_cast<size_t>(n) + 1), rstat(static_cast<size_t>(b_.lp.m) + 1);
  ASSERT_EQ(ZQgetBasis(model_, cstat.data(), rstat.data()), 0);
  int basic = 0;
  for (int j = 0; j < n; ++j) basic += cstat[static_cast<size_t>(j)] >= 0;
  ASSERT_GT(basic, 0);
  ASSERT_LT(basic, n);
  for (const int root_lp : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "root_lp " << root_lp);
    submip::dive_settings set{0, 0, 0, root_lp, 1};
    set.light = 1;
    const dive_run run = dive(set, nullptr, n);
    EXPECT_EQ(run.err, 0);
    EXPECT_GE(run.out.nfixed, basic);
    EXPECT_LT(run.out.nfixed, n);
    EXPECT_EQ(lower(), saved_lb_);
    EXPECT_EQ(upper(), saved_ub_);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A dive whose fractional rule rounds x0 (at 0.98) to 1 and re-solves the
// root relaxation: with x0 at 1 the rows want two of x1, x2, x3 to sum to
// at least 1 pairwise but all three to at most 1.4, so the re-solve is
// infeasible. The dive then solves no sub-MIP and reports its
// neighbourhood infeasible, as the sequence reads it.
TEST_F(DiveStageTest, InfeasibleFractionalResolveMarksTheNeighbourhoodInfeasible) {
  load(make_dense_mip(5, 0, 1,
                      {{{-1, 1, 1, 0, 0}, 'G', 0},
                       {{-1, 0, 1, 1, 0}, 'G', 0},
                       {{-1, 1, 0, 1, 0}, 'G', 0},
                       {{1.6, 1, 1, 1, 1}, 'L', 3}},
                      {-1, -1, -1, -1, -1}),
       {RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE});
  set_x({0.98, 0.8, 0.5, 0.5, 0.5});
  for (int j = 0; j < 5; ++j) b_.relax.redcost[j] = 0;
  submip::dive_settings set{0, 0, 0, 1, 1};
  set.frac_tol = 0.05;
  const dive_run run = dive(set);
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.res, 0);
  EXPECT_EQ(run.solves, 0) << "no sub-MIP after the infeasible re-solve";
  EXPECT_EQ(run.out.infeas_flag, 1);
  EXPECT_EQ(lower(), saved_lb_);
  EXPECT_EQ(upper(), saved_ub_);
}

}  // namespace
}  // namespace tarvo_test
