// The sub-MIP engine and the services of the neighbourhood heuristics on a
// loaded search record: fixings and their restore keep the row activity
// bounds exact, the engine's budget and child parameters, an engine call
// with no time left, a neighbourhood solved to its optimum (the incumbent
// is the oracle's optimum under the fixings; with the copy source the
// caller's incumbent is left alone), an infeasible neighbourhood, the
// point check, the contra cut (checked against every feasible point) and
// the growth of the work arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_engine_internal.h"
#include "mip/submip/submip_repeat.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

// Eight binaries: two packing rows, one covering row, a knapsack row.
DenseMip fixture_model() {
  return make_dense_mip(8, 0, 1,
                        {{{1, 1, 1, 0, 0, 0, 0, 0}, 'L', 1},
                         {{0, 0, 1, 1, 1, 0, 0, 0}, 'L', 1},
                         {{0, 0, 0, 0, 1, 1, 1, 1}, 'G', 1},
                         {{3, 5, 2, 4, 6, 1, 2, 3}, 'L', 10}},
                        {-4, -6, -3, -5, -7, 2, 1, 3});
}

class SubmipEngineTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    d_ = fixture_model();
    ASSERT_EQ(load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    tarvo_test::keep_tree_search(model_);
    now_ = lt_get_realtime();
    ASSERT_EQ(reload(), 0);
  }
  // Loads the record from the model, always with the same start.
  int reload() {
    if (loaded_) bnb_unload(&b_);
    b_ = bnbdata{};
    const int rc = bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now_, 0, 0,
                            now_, nullptr, msg_);
    loaded_ = rc == 0;
    return rc;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  std::vector<double> activity() const {
    std::vector<double> v;
    for (int i = 0; i < b_.lp.m; ++i) {
      v.push_back(b_.lp.row_minres[i]);
      v.push_back(b_.lp.row_maxres[i]);
      v.push_back(b_.lp.row_nmin[i]);
      v.push_back(b_.lp.row_nmax[i]);
    }
    return v;
  }
  // Fixes the listed entries in the record and in the model.
  void fix(const std::vector<int> &list) {
    lb0_.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint);
    ub0_.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    submip::fixe_bounds2(&b_, static_cast<int>(list.size()), list.data());
    bnb_apply_int_bounds(&b_, lb0_.data(), ub0_.data(), b_.ip.ilb, b_.ip.iub, nullptr, nullptr);
  }
  // The oracle's optimum with the fixings of fix().
  std::optional<double> fixed_optimum() const {
    DenseMip d = d_;
    for (int i = 0; i < b_.ip.nint; ++i) {
      const int j = b_.ip.intlist[i];
      d.lb[j] = b_.ip.ilb[i], d.ub[j] = b_.ip.iub[i];
    }
    return oracle_optimum(d);
  }
  struct engine_out {
    int err = 0, solved = -1, optimal = -1, stopped = -1, infeasible = -1, improved = 0, pre = -1;
  };
  // The engine's outputs of two calls agree field by field.
  static void expect_same_outputs(const engine_out &a, const engine_out &b) {
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.solved, b.solved);
    EXPECT_EQ(a.optimal, b.optimal);
    EXPECT_EQ(a.stopped, b.stopped);
    EXPECT_EQ(a.infeasible, b.infeasible);
    EXPECT_EQ(a.pre, b.pre);
    EXPECT_EQ(a.improved, b.improved);
  }
  engine_out call(double time_left, int source, std::vector<double> *x, int mode = 0) {
    engine_out o;
    x->assign(static_cast<size_t>(d_.n), 0.0);
    submip::call_mip_red_prob(&b_, x->data(), 3, &o.err, &o.solved, &o.optimal, 10, 10, 100,
                              time_left, &o.stopped, &o.infeasible, &o.improved, &o.pre, nullptr,
                              nullptr, nullptr, mode, nullptr, 0, 0, source);
    return o;
  }
  DenseMip d_;
  lt_time now_{};
  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024];
  std::vector<int> lb0_, ub0_;
};

TEST_F(SubmipEngineTest, FixingsAndTheirRestoreKeepActivityBoundsExact) {
  const std::vector<double> before = activity();
  std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  // Column 1 at 1, column 3 at 0, column 1 again the other way (already fixed).
  const int list[] = {1, ~3, ~1};
  submip::fixe_bounds2(&b_, 3, list);
  const int i1 = b_.ip.intmap[1], i3 = b_.ip.intmap[3];
  EXPECT_EQ(b_.ip.ilb[i1], 1);
  EXPECT_EQ(b_.ip.iub[i1], 1);
  EXPECT_EQ(b_.ip.ilb[i3], 0);
  EXPECT_EQ(b_.ip.iub[i3], 0);
  EXPECT_NE(activity(), before);
  submip::restore_bounds(&b_, lb0.data(), ub0.data());
  EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), lb0);
  EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), ub0);
  EXPECT_EQ(activity(), before);
  // Restoring the current bounds changes nothing.
  submip::restore_bounds(&b_, lb0.data(), ub0.data());
  EXPECT_EQ(activity(), before);
}

TEST_F(SubmipEngineTest, BudgetAndChildParameters) {
  // Time-measured heuristics (the default general mode is deterministic).
  b_.general_mode = 0;
  b_.heu_mode = 0;
  // Least heuristic time 10, limit 3, cap 100: budget min(75, max(8, 3)) = 8,
  // the child's limit 10 s and its cut time 0.8 s.
  EXPECT_DOUBLE_EQ(submip::engine_budget(&b_, 3, 100, 10), 8);
  EXPECT_DOUBLE_EQ(submip::engine_child_time_limit(&b_, 8, 100), 10);
  EXPECT_DOUBLE_EQ(submip::engine_budget(&b_, 3, 100, -1), 3);
  // Deterministic mode: no budget, and so no time limit for the child
  // (never the budget plus the slack).
  b_.general_mode |= 2;
  EXPECT_DOUBLE_EQ(submip::engine_budget(&b_, 3, 100, 10), -1);
  EXPECT_LT(submip::engine_child_time_limit(&b_, -1, 100), 0);
  // The work-limited heuristic mode gives the child the cap as its time.
  b_.heu_mode = 2;
  EXPECT_DOUBLE_EQ(submip::engine_child_time_limit(&b_, -1, 100), 100);
  b_.general_mode &= ~2;
  // Local branches 1..20 become 5; root cut passes above 7 become 7.
  struct row {
    int localbranch, expect, passes, expect_passes;
  } rows[] = {{20, 5, 100, 7}, {1, 5, 8, 7}, {21, 21, 7, 7}, {0, 0, 3, 3}};
  for (const row &r : rows) {
    ZQmodel *copy = submip::bnb_copy_prob(model_);
    ASSERT_NE(copy, nullptr);
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_LOCALBRANCHNUM, r.localbranch);
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, r.passes);
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0x7fff);
    submip::engine_child_parameters(&b_, copy, 8, 10);
    int v = 0;
    double t = 0;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_LOCALBRANCHNUM, &v);
    EXPECT_EQ(v, r.expect) << r.localbranch;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, &v);
    EXPECT_EQ(v, r.expect_passes) << r.passes;
    ZQgetModelDouParameter(copy, ZQ_DPARAM_MIP_CUTTIMLIM, &t);
    EXPECT_DOUBLE_EQ(t, 0.8);
    ZQgetModelDouParameter(copy, ZQ_DPARAM_MIP_HEUMINTIMLIM, &t);
    EXPECT_DOUBLE_EQ(t, 5);
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_CUTLEVEL_TREE, &v);
    EXPECT_EQ(v, 0x7fff & ~0x7cb0);
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, &v);
    EXPECT_EQ(v, 0);
    ZQdeleteModel(&copy);
  }
  // The caller's model keeps its own values.
  int v = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, &v);
  EXPECT_NE(v, 0);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, &v);
  EXPECT_EQ(v, 100);
}

// In the work-limited heuristic mode a neighbourhood's child stops at its
// branch limit, twice the caller's node limit (2000 when none is given)
// past the search's branches; the search that finishes the remaining
// problem gets no work budget of its own but keeps the host's branch and
// iteration limits, which it spends with the search's own counters.
TEST_F(SubmipEngineTest, WorkLimitedChildrenStopAtTheirBranchLimitTheFinishingSearchAtTheHosts) {
  b_.heu_mode = 2;
  b_.branches = 300;
  struct row {
    int source, node_limit;
    int budget_mode, branch_limit;
  } rows[] = {{submip::kSourceDive, 2000, 2, 2 * (2000 + 300)},
              {9, 0, 2, 2 * (2000 + 300)},
              {19, 50, 2, 2 * (50 + 300)},
              {submip::kSourceFinish, 0, 0, -1}};
  for (const row &r : rows) {
    const internal_bnb_settings s =
        submip::child_settings(&b_, -1, 36000, 36000, 0, r.node_limit, r.source);
    EXPECT_EQ(s.budget_mode, r.budget_mode) << r.source;
    EXPECT_EQ(s.branch_limit, r.branch_limit) << r.source;
  }
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 5);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ITRLIM, 50);
  for (bool finishing : {false, true}) {
    ZQmodel *copy = submip::bnb_copy_prob(model_);
    ASSERT_NE(copy, nullptr);
    submip::engine_child_parameters(&b_, copy, -1, -1, finishing);
    int branches = 0;
    double iters = 0;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_BRANCH_LIMIT, &branches);
    ZQgetModelDouParameter(copy, ZQ_DPARAM_MIP_ITRLIM, &iters);
    EXPECT_EQ(branches, 5) << finishing;
    EXPECT_DOUBLE_EQ(iters, 50) << finishing;
    ZQdeleteModel(&copy);
  }
}

// The search that finishes the remaining problem presolves its copy (every
// default pass but the similar rows); a neighbourhood's child, in either
// heuristic mode, is searched as its fixings left it.
TEST_F(SubmipEngineTest, OnlyTheFinishingSearchPresolvesItsChild) {
  struct row {
    int heu_mode, source, prelevel;
  } rows[] = {{2, submip::kSourceFinish, 1022},
              {0, submip::kSourceFinish, 1022},
              {2, submip::kSourceDive, 0},
              {0, submip::kSourceDive, 0},
              {2, 7, 0},
              {2, 19, 0},
              {2, submip::kSourceBinaryStage, 0}};
  for (const row &r : rows) {
    b_.heu_mode = r.heu_mode;
    const internal_bnb_settings s = submip::child_settings(&b_, -1, 36000, 36000, 0, 0, r.source);
    EXPECT_EQ(s.prelevel, r.prelevel) << r.heu_mode << " " << r.source;
  }
}

// The child takes the search's feasibility-pump choice, but in the tree
// only the choices 0, 4 and 5 go through; any other becomes 1.
TEST_F(SubmipEngineTest, ChildPumpChoiceInTheTreeIsOneUnlessZeroFourOrFive) {
  for (const int in_tree : {0, 1}) {
    for (int f = 0; f <= 5; ++f) {
      b_.in_tree = in_tree;
      b_.fp_heu_mode = f;
      const int expect = in_tree && f != 0 && f != 4 && f != 5 ? 1 : f;
      for (const int source : {submip::kSourceDive, 19, submip::kSourceBinaryStage}) {
        const internal_bnb_settings s = submip::child_settings(&b_, -1, 36000, 36000, 0, 0, source);
        EXPECT_EQ(s.fp_choice, expect) << "in_tree " << in_tree << " choice " << f;
      }
    }
  }
  b_.in_tree = 0;
  b_.fp_heu_mode = 0;
}

// The work-limited child's branch limit is capped by the search's own
// branch limit, before it is doubled; in a light sub-MIP, whose own limit
// is the work-limited one its caller gave it, by the host's branch limit
// that its model carries instead (none when the host set none).
TEST_F(SubmipEngineTest, WorkLimitedChildBranchLimitIsCappedByTheSearchsLimit) {
  b_.heu_mode = 2;
  b_.branches = 300;
  struct row {
    const char *what;
    int sub_level, sub_kind, branch_limit, host_limit;
    int expect;
  } rows[] = {
      {"no limit", 0, 0, -1, -1, 2 * (2000 + 300)},
      {"the search's limit", 0, 0, 500, 500, 2 * 500},
      {"a limit above the node limit's reach", 0, 0, 9000, 9000, 2 * (2000 + 300)},
      {"a light sub-MIP without a host limit", 1, 1, 4600, -1, 2 * (2000 + 300)},
      {"a light sub-MIP under a host limit", 1, 1, 4600, 800, 2 * 800},
      {"a sub-MIP that shares as a top search", 1, 2, 500, -1, 2 * 500},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    b_.sub_level = r.sub_level, b_.sub_kind = r.sub_kind, b_.branch_limit = r.branch_limit;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, r.host_limit);
    const internal_bnb_settings s =
        submip::child_settings(&b_, -1, 36000, 36000, 0, 2000, submip::kSourceDive);
    EXPECT_EQ(s.branch_limit, r.expect);
  }
  b_.sub_level = b_.sub_kind = 0, b_.branch_limit = -1;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, -1);
}

// The child's approximate stop. A budget above 600 s (or none) sets the
// rule mark and, without an allowance of the caller's, takes the relative
// optimality tolerance's share: twice it at 1e-6, 0.03 at 0.05. It never
// takes the cutoff's distance itself (a twentieth here), at which the search
// that finishes the remaining problem, whose budget is the time left, would
// report an optimum proved a few percent short of it. A shorter budget
// without an allowance, or mode 2, gives no approximate stop; a light
// child's allowance is handed on with its time and gap; the block mode keeps
// its 0.005 without a cutoff.
TEST_F(SubmipEngineTest, ChildApproximateStopFollowsTheBudgetAndTheCallersAllowance) {
  struct row {
    const char *what;
    double budget, relopttol, cutoff;
    int mode, sub_level, ntrees;
    double approx_time, approx_gap;
    double time, gap;
  } rows[] = {
      {"a long budget", 700, 1e-6, 100, 0, 0, 0, -1, 0, 5, 2e-6},
      {"a long budget, tolerance 0.05", 700, 0.05, 100, 0, 0, 0, -1, 0, 5, 0.03},
      {"no limit", -1, 1e-6, 100, 0, 0, 0, -1, 0, 5, 2e-6},
      {"a short budget", 30, 1e-6, 100, 0, 0, 0, -1, 0, -1, 1e-5},
      {"mode 2", 700, 1e-6, 100, 2, 0, 0, -1, 0, -1, 1e-5},
      {"a light child's allowance", 30, 1e-6, 100, 0, 1, 0, 8, 1e-3, 8, 1e-3},
      {"the block mode without a cutoff", 30, 1e-6, 1e30, 0, 0, 2, -1, 0, 5, 0.005},
  };
  const bnbdata saved = b_;
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    b_.relopttol = r.relopttol, b_.cutoff = r.cutoff, b_.best_bound = 0;
    b_.sub_level = r.sub_level, b_.sub_kind = r.sub_level ? 1 : 0, b_.ntrees = r.ntrees;
    b_.approx_time = r.approx_time, b_.approx_gap = r.approx_gap;
    b_.max_lp_time = lt_time{};
    const submip::child_aopt a = submip::child_approx_opt(&b_, r.budget, r.mode);
    EXPECT_DOUBLE_EQ(a.time, r.time);
    EXPECT_DOUBLE_EQ(a.gap, r.gap);
  }
  b_.relopttol = saved.relopttol, b_.cutoff = saved.cutoff, b_.best_bound = saved.best_bound;
  b_.sub_level = saved.sub_level, b_.sub_kind = saved.sub_kind, b_.ntrees = saved.ntrees;
  b_.approx_time = saved.approx_time, b_.approx_gap = saved.approx_gap;
  b_.max_lp_time = saved.max_lp_time;
}

// A work-limited child's work budget is capped at twice the work estimate
// of the reference relaxation solve and the counted iterations, the
// estimate capped by the caller's own iteration limit when it has one (a
// search nested in a work-limited child); none for the finishing search and
// the ordinary mode; the caller's simplex, nonlinear and barrier limits go
// with it. The nested solve keeps a sixth of the capped budget as the
// child's limit, counted on from the caller's iterations: a caller whose
// limit leaves no iteration past the counted ones gets a child that
// searches nothing, one with a larger limit a child that searches; without
// a limit the estimate alone bounds the child, and counted far past it the
// child searches nothing -- at the root: the tree of a serial search gives
// its child the estimate's budget of its own iterations.
TEST_F(SubmipEngineTest, WorkLimitedChildStopsAtTheCallersIterationLimit) {
  // A reference solve of 58 simplex iterations and 900 counted: the work
  // estimate is 100 x 50 + 900; a caller's limit below it takes its place.
  b_.ref_iter_sim = 58, b_.ref_iter_ipm = 0, b_.ref_iter_nlp = 0;
  b_.iter_sim = 900, b_.iter_ipm = b_.iter_nlp = 0;
  struct cap_case {
    int heu_mode, source;
    double itrlim, cap;
  } caps[] = {{2, submip::kSourceDive, -1, 11800},  {2, submip::kSourceDive, 5000, 10000},
              {2, submip::kSourceDive, 9000, 11800}, {2, 19, 1234, 2468},
              {2, submip::kSourceFinish, 5000, -1},  {0, submip::kSourceDive, 5000, -1}};
  for (const cap_case &c : caps) {
    b_.heu_mode = c.heu_mode, b_.itrlim = c.itrlim;
    const double more = c.itrlim < 0 ? 0 : 1;  // distinct limits where there are any
    b_.itrlim_sim = c.itrlim, b_.itrlim_nlp = c.itrlim + more, b_.itrlim_ipm = c.itrlim + 2 * more;
    const internal_bnb_settings s = submip::child_settings(&b_, -1, 36000, 36000, 0, 0, c.source);
    EXPECT_DOUBLE_EQ(s.budget_cap, c.cap) << c.heu_mode << " " << c.source << " " << c.itrlim;
    // The caller's simplex, nonlinear and barrier limits go with it.
    const bool has = c.cap >= 0 && c.itrlim >= 0;
    EXPECT_DOUBLE_EQ(s.simplex_iter_limit, has ? c.itrlim : -1) << c.source;
    EXPECT_DOUBLE_EQ(s.nlp_iter_limit, has ? c.itrlim + 1 : -1) << c.source;
    EXPECT_DOUBLE_EQ(s.barrier_iter_limit, has ? c.itrlim + 2 : -1) << c.source;
  }
  b_.itrlim_sim = b_.itrlim_nlp = b_.itrlim_ipm = -1;
  fix({~5, ~6, 7, 0});
  ASSERT_TRUE(fixed_optimum().has_value());
  struct run_case {
    double itrlim;
    int solved, improved;
  } runs[] = {{1000, 0, 0},   // spent
              {3000, 0, 0},   // a third of it is the counted iterations
              {9000, 1, 1},   // the estimate's third leaves 1000
              {-1, 2, 0}};    // the estimate alone: the child proves nothing better is left
  b_.heu_mode = 2;
  b_.ref_iter_sim = 0;  // the work estimate: 5000 iterations on top of the counted ones
  b_.iter_sim = 1000;  // the caller's iterations so far
  // Source 13 (a reduced-cost neighbourhood): its outcomes are not kept, so
  // every run is searched again.
  for (const run_case &r : runs) {
    b_.itrlim = r.itrlim;
    std::vector<double> x;
    const engine_out o = call(30, 13, &x);
    EXPECT_EQ(o.err, 0) << r.itrlim;
    EXPECT_EQ(o.solved, r.solved) << r.itrlim;
    EXPECT_EQ(o.improved, r.improved) << r.itrlim;
    EXPECT_EQ(b_.iter_sim, 1000) << "the child counts in copies of the caller's counters";
  }
  // Counted far past the reference solve's estimate, the caller gets a
  // child whose budget is spent before it starts: it searches nothing.
  b_.itrlim = -1;
  b_.iter_sim = 20000;
  std::vector<double> x;
  const engine_out o = call(30, 13, &x);
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.solved, 0);
  EXPECT_EQ(o.improved, 0);
  // In the tree of a serial search the child counts its own iterations:
  // the estimate alone caps it, and the same call searches its
  // neighbourhood to the end. A caller's own limits become the room they
  // leave past its counted iterations.
  b_.in_tree = 1;
  EXPECT_DOUBLE_EQ(submip::child_work_estimate(&b_), 5000);
  const engine_out t = call(30, 13, &x);
  EXPECT_EQ(t.err, 0);
  EXPECT_EQ(t.solved, 2);
  EXPECT_EQ(b_.iter_sim, 20000);
  struct room_case {
    double itrlim, sim_limit, cap, sim_room;
  } rooms[] = {{-1, -1, 10000, -1}, {23000, 21000, 6000, 1000}, {21000, 19000, 2000, 0}};
  for (const room_case &c : rooms) {
    b_.itrlim = c.itrlim, b_.itrlim_sim = c.sim_limit;
    const internal_bnb_settings s = submip::child_settings(&b_, -1, 36000, 36000, 0, 0, 13);
    EXPECT_DOUBLE_EQ(s.budget_cap, c.cap) << c.itrlim;
    EXPECT_DOUBLE_EQ(s.simplex_iter_limit, c.sim_room) << c.itrlim;
  }
  b_.itrlim = b_.itrlim_sim = -1;
  // A search in parallel rounds keeps counting on from its iterations.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4);
  EXPECT_DOUBLE_EQ(submip::child_work_estimate(&b_), 25000);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  b_.in_tree = 0;
  b_.iter_sim = 0;
}

// The work estimate by the kind of the reference solve, on top of the
// counted iterations.
TEST_F(SubmipEngineTest, WorkEstimateScalesTheReferenceSolve) {
  struct estimate_case {
    int sim, ipm, nlp, nlrows;
    double counted, expect;
  } cases[] = {
      {58, 0, 0, 0, 0, 5000},                     // at least 100 iterations' worth
      {300, 0, 0, 0, 40, 300 * 50 + 40},          // simplex
      {-1, 200, 0, 0, 0, 201 * 2 * 50},           // barrier: times the root of the 4 rows
      {5, 0, 10, 0, 7, 15 * 200 + 7},             // nonlinear iterations
      {5, 30, 0, 3, 0, 30 * 200},                 // nonlinear rows
  };
  const int nlrows = b_.lp.nnlrow;
  ASSERT_EQ(b_.lp.m, 4);
  for (const estimate_case &c : cases) {
    b_.ref_iter_sim = c.sim, b_.ref_iter_ipm = c.ipm, b_.ref_iter_nlp = c.nlp;
    b_.lp.nnlrow = c.nlrows;
    b_.iter_sim = c.counted, b_.iter_ipm = b_.iter_nlp = 0;
    EXPECT_DOUBLE_EQ(submip::child_work_estimate(&b_), c.expect) << c.sim << " " << c.ipm;
  }
  b_.lp.nnlrow = nlrows;
  b_.ref_iter_sim = b_.ref_iter_ipm = b_.ref_iter_nlp = 0;
  b_.iter_sim = 0;
}

// The child's root method: the barrier when the parent's node solves moved
// there and the caller left the method open, unless the child has at most
// 1000 rows, which solves its root by the dual simplex; a method the caller
// chose stays.
TEST_F(SubmipEngineTest, ChildRootMethodFollowsTheNodeSolvesUnlessTheChildIsSmall) {
  struct method_case {
    int node_method, topopt, extra_rows, expect;
  } cases[] = {{3, 0, 0, 2}, {3, 0, 1000, 3}, {2, 0, 1000, 0}, {-1, 0, 0, 0}, {3, 1, 1000, 1},
               {3, 1, 0, 1}};
  for (const method_case &c : cases) {
    ZQmodel *copy = submip::bnb_copy_prob(model_);
    ASSERT_NE(copy, nullptr);
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_TOPOPT, c.topopt);
    if (c.extra_rows > 0) {
      // Rows x0 <= 1, enough to pass the small-child size (4 rows already).
      const int k = c.extra_rows;
      std::vector<int> beg(k + 1), cols(k, 0);
      std::vector<double> coefs(k, 1.0), rhs(k, 1.0);
      for (int i = 0; i <= k; ++i) beg[i] = i;
      const std::string types(static_cast<size_t>(k), 'L');
      ASSERT_EQ(ZQaddConstraints(copy, k, types.c_str(), nullptr, beg.data(), coefs.data(),
                                 cols.data(), rhs.data()),
                0);
    }
    b_.node_lp_method = c.node_method;
    b_.topopt = c.topopt;
    submip::engine_child_parameters(&b_, copy, 8, 10);
    int v = -1;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_TOPOPT, &v);
    EXPECT_EQ(v, c.expect) << c.node_method << " " << c.topopt << " " << copy->ncons;
    ZQdeleteModel(&copy);
  }
}

// A child with at most 20 free integer columns gets no root cuts; one with
// more keeps the caller's cut level. Fixed columns and continuous columns
// do not count as free.
TEST_F(SubmipEngineTest, ChildWithFewFreeIntegersSeparatesNoRootCuts) {
  // 22 binaries and 3 continuous columns in one knapsack row.
  const int nbin = 22, n = 25;
  std::vector<double> row(n, 1.0), cost(n, -1.0);
  const DenseMip wide = make_dense_mip(n, 0, 1, {{row, 'L', 10}}, cost);
  int rc = 0;
  ZQmodel *model = ZQcreateModel(env_, &rc);
  ASSERT_NE(model, nullptr) << rc;
  ASSERT_EQ(load_dense_mip(model, wide), 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0x1ff);
  struct row_case {
    int fixed;  // binaries fixed at 0 in the copy
    int expect_free, expect_level;
  } cases[] = {{0, 22, 0x1ff}, {1, 21, 0x1ff}, {2, 20, 0}, {22, 0, 0}};
  for (const row_case &c : cases) {
    ZQmodel *copy = submip::bnb_copy_prob(model);
    ASSERT_NE(copy, nullptr);
    for (int j = nbin; j < n; ++j) copy->vartype[j] = 'C';
    const double zero = 0;
    for (int j = 0; j < c.fixed; ++j) ZQmodifyUpperBounds(copy, 1, &j, &zero);
    EXPECT_EQ(submip::child_free_ints(copy), c.expect_free) << c.fixed;
    submip::engine_child_parameters(&b_, copy, 8, 10);
    int v = -1;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_CUTLEVEL_TOP, &v);
    EXPECT_EQ(v, c.expect_level) << c.fixed;
    ZQdeleteModel(&copy);
  }
  // The caller's model keeps its cut level.
  int v = -1;
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_CUTLEVEL_TOP, &v);
  EXPECT_EQ(v, 0x1ff);
  ZQdeleteModel(&model);
}

TEST_F(SubmipEngineTest, WideChildSeparatesThreeRootPassesUnlessItFinishesTheSearch) {
  // 502 binaries in one knapsack row; the model allows 20 root passes.
  const int n = 502;
  std::vector<double> row(n, 1.0), cost(n, -1.0);
  const DenseMip wide = make_dense_mip(n, 0, 1, {{row, 'L', 100}}, cost);
  int rc = 0;
  ZQmodel *model = ZQcreateModel(env_, &rc);
  ASSERT_NE(model, nullptr) << rc;
  ASSERT_EQ(load_dense_mip(model, wide), 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, 20);
  struct pass_case {
    int fixed;        // binaries fixed at 0 in the copy
    bool finishing;   // the child finishes the remaining problem
    int passes;       // the model's root passes
    int expect;
  } cases[] = {{0, false, 20, 3},  {1, false, 20, 3}, {2, false, 20, 7},
               {0, true, 20, 7},   {0, false, 2, 2},  {400, false, 20, 7}};
  for (const pass_case &c : cases) {
    ZQmodel *copy = submip::bnb_copy_prob(model);
    ASSERT_NE(copy, nullptr);
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, c.passes);
    const double zero = 0;
    for (int j = 0; j < c.fixed; ++j) ZQmodifyUpperBounds(copy, 1, &j, &zero);
    submip::engine_child_parameters(&b_, copy, 8, 10, c.finishing);
    int v = -1;
    ZQgetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, &v);
    EXPECT_EQ(v, c.expect) << c.fixed << " fixed, finishing " << c.finishing;
    ZQdeleteModel(&copy);
  }
  // The caller's model keeps its passes.
  int v = -1;
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, &v);
  EXPECT_EQ(v, 20);
  ZQdeleteModel(&model);
}

TEST_F(SubmipEngineTest, NoTimeLeftSolvesNothing) {
  std::vector<double> x;
  const int lps = b_.lp_solves;
  const engine_out o = call(0, submip::kSourceDive, &x);
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.solved, 0);
  EXPECT_EQ(o.optimal, 0);
  EXPECT_EQ(o.stopped, 0);
  EXPECT_EQ(o.infeasible, 0);
  EXPECT_EQ(o.improved, 0);
  EXPECT_EQ(b_.lp_solves, lps);
  EXPECT_LE(b_.has_incumbent, 0);
}

TEST_F(SubmipEngineTest, SolvedNeighbourhoodBecomesTheIncumbent) {
  fix({~5, ~6, 7, 0});  // x5 = x6 = 0, x7 = 1, x0 = 1
  const auto opt = fixed_optimum();
  ASSERT_TRUE(opt.has_value());
  int local0 = 0, nonimp0 = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_LOCALBRANCHNUM, &local0);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, &nonimp0);
  std::vector<double> x;
  const engine_out o = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.solved, 1);
  EXPECT_EQ(o.optimal, 1);
  EXPECT_EQ(o.improved, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *opt, 1e-9);
  EXPECT_TRUE(oracle_feasible(d_, x));
  // The caller's parameters are untouched.
  int local = -1, nonimp = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_LOCALBRANCHNUM, &local);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, &nonimp);
  EXPECT_EQ(local, local0);
  EXPECT_EQ(nonimp, nonimp0);
  // A second call finds nothing better than the incumbent it just made.
  // The first search proved nothing closer to its point than its
  // optimality tolerances, and the cutoff lies above that: it is searched
  // again and found empty below the cutoff.
  const engine_out again = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(again.improved, 0);
  EXPECT_EQ(again.solved, 2);
  EXPECT_EQ(again.infeasible, 1);
  EXPECT_NEAR(b_.best_obj, *opt, 1e-9);
}

// A neighbourhood searched to its end is not searched again while its
// bounds stay as they were (or tighten) and the cutoff does not rise; a
// higher cutoff or another problem in the same record (same address, same
// start) is searched.
TEST_F(SubmipEngineTest, ARepeatedNeighbourhoodGetsTheEarlierOutcomeUntilSomethingMoves) {
  submip::forget_neighbourhoods();
  auto &skipped = submip::runs().repeats_skipped;
  fix({~5, ~6, 7, 0});
  std::vector<double> x;
  ASSERT_EQ(call(30, submip::kSourceDive, &x).improved, 1);
  // (The search that found the point would answer the next call itself.)
  submip::forget_neighbourhoods();
  const double work0 = b_.submip_work;
  const engine_out first = call(30, submip::kSourceDive, &x);
  ASSERT_EQ(first.solved, 2);
  const int skips = skipped.load();
  const double work = b_.submip_work;
  const engine_out again = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(skipped.load(), skips + 1);
  // The same child again: its work counts again, as a second search's would.
  EXPECT_EQ(b_.submip_work - work, work - work0);
  EXPECT_EQ(again.err, first.err);
  EXPECT_EQ(again.solved, first.solved);
  EXPECT_EQ(again.optimal, first.optimal);
  EXPECT_EQ(again.stopped, first.stopped);
  EXPECT_EQ(again.infeasible, first.infeasible);
  EXPECT_EQ(again.pre, first.pre);
  EXPECT_EQ(again.improved, 0);
  // Another caller with other limits gets the completed search too.
  std::vector<double> y(static_cast<size_t>(d_.n), 0.0);
  engine_out other;
  submip::call_mip_red_prob(&b_, y.data(), 3, &other.err, &other.solved, &other.optimal, 1, 1, 100,
                            30, &other.stopped, &other.infeasible, &other.improved, &other.pre,
                            nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceFinish + 8);
  EXPECT_EQ(skipped.load(), skips + 2);
  EXPECT_EQ(other.solved, first.solved);

  // Nothing below the cutoff means nothing below a lower one; a higher
  // cutoff is searched again.
  const double cutoff = b_.cutoff;
  b_.cutoff = cutoff - 0.5;
  EXPECT_EQ(call(30, submip::kSourceDive, &x).solved, 2);
  EXPECT_EQ(skipped.load(), skips + 3);
  b_.cutoff = cutoff + 0.5;  // the incumbent itself lies below it
  EXPECT_EQ(call(30, submip::kSourceDive, &x).solved, 1);
  EXPECT_EQ(skipped.load(), skips + 3);
  b_.cutoff = cutoff;
  // A neighbourhood inside it (one more fixing) holds nothing below the
  // cutoff either: it is answered without a search, by the search that
  // proved it empty below the cutoff (solved 2); the later one that found
  // the incumbent again proved nothing closer to it than its tolerances.
  fix({~1});
  const engine_out inside = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(inside.solved, 2);
  EXPECT_EQ(inside.improved, 0);
  EXPECT_EQ(skipped.load(), skips + 4);

  // Another objective in the same record: the same bounds and cutoff hold a
  // better point now, and the engine must find it.
  const int all[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const double cost[] = {-40, -6, -3, -5, -7, 2, 1, 3};
  ASSERT_EQ(ZQmodifyObjective(model_, 8, all, cost), 0);
  ASSERT_EQ(reload(), 0);
  fix({~5, ~6, 7, 0});
  b_.cutoff = cutoff;
  const engine_out fresh = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(skipped.load(), skips + 4);
  EXPECT_EQ(fresh.improved, 1);
  EXPECT_LT(b_.best_obj, cutoff);
  submip::forget_neighbourhoods();
}

// The engine's modes 0 and 1 (and 2 and 3) build the same child outside
// the block mode: searched from the same record, each gives what the other
// gives (outputs, point, work and incumbent), which is what lets a search of
// one that stopped at a limit answer the other.
TEST_F(SubmipEngineTest, ModesThatBuildTheSameChildGiveTheSameOutcome) {
  struct result {
    engine_out o;
    std::vector<double> x;
    double work, best;
    int has_incumbent;
  };
  auto run = [&](int mode, const std::vector<int> &fixings, double cutoff) {
    submip::forget_neighbourhoods();
    EXPECT_EQ(reload(), 0);
    fix(fixings);
    b_.heu_mode = 2;
    b_.cutoff = cutoff;
    result r;
    r.o = call(30, submip::kSourceDive, &r.x, mode);
    r.work = b_.submip_work, r.best = b_.best_obj, r.has_incumbent = b_.has_incumbent;
    return r;
  };
  for (const auto &[first, second] : {std::pair{0, 1}, std::pair{2, 3}}) {
    for (const double cutoff : {1e30, -3.5}) {
      SCOPED_TRACE(::testing::Message()
                   << "modes " << first << ", " << second << " cutoff " << cutoff);
      const result a = run(first, {~5, ~6, 7, 0}, cutoff);
      const result b = run(second, {~5, ~6, 7, 0}, cutoff);
      expect_same_outputs(a.o, b.o);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.work, b.work);
      EXPECT_EQ(a.best, b.best);
      EXPECT_EQ(a.has_incumbent, b.has_incumbent);
    }
  }
  submip::forget_neighbourhoods();
}

// A call that meets the very child of an earlier one (same neighbourhood,
// cutoff, limits and counters; the engine's modes 0 and 1 build the same
// child) is answered with what a second search of that child gives: the
// same outputs and the same work counted into the search's sub-MIP work.
// Each answer is checked against that second search, run after the memo
// is dropped.
TEST_F(SubmipEngineTest, TheSameChildAgainIsAnsweredAsItsSecondSearchWouldBe) {
  auto &skipped = submip::runs().repeats_skipped;
  struct outcome {
    engine_out o;
    double work;
    double best;
  };
  auto run = [&](int mode) {
    std::vector<double> x;
    const double w0 = b_.submip_work;
    outcome r;
    r.o = call(30, submip::kSourceDive, &x, mode);
    r.work = b_.submip_work - w0, r.best = b_.best_obj;
    return r;
  };
  auto expect_same = [](const outcome &a, const outcome &b) {
    expect_same_outputs(a.o, b.o);
    EXPECT_EQ(a.work, b.work);
    EXPECT_EQ(a.best, b.best);
  };
  // A second call may give its child other settings (a parameter of the
  // working model set for it, as the callers set the heuristic level): it
  // is then searched, not answered.
  struct setting {
    int id = 0, value = 0;
  };
  struct row {
    const char *what;
    int first, second;
    std::vector<int> fixings;
    setting second_setting;
  } rows[] = {
      {"mode 0, then mode 1: the optimum of the whole model is the cutoff", 0, 1, {}, {}},
      {"mode 1, then mode 0: x5 fixed", 1, 0, {~5}, {}},
      {"mode 0 twice", 0, 0, {}, {}},
      {"modes 2 and 3", 2, 3, {}, {}},
      {"nothing reaches the cutoff with x7 fixed", 0, 1, {7}, {}},
      {"the second child at heuristic level 1", 1, 0, {}, {ZQ_IPARAM_MIP_HEULEVEL, 1}},
      {"the second child without root heuristics", 0, 0, {~5}, {ZQ_IPARAM_MIP_HEULEVEL, 0}},
      {"the second child with strong branching", 1, 1, {}, {ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 3}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    submip::forget_neighbourhoods();
    ASSERT_EQ(reload(), 0);
    b_.work_w_sim = 1;  // a simplex iteration is a unit of work
    fix(r.fixings);
    const auto opt = fixed_optimum();
    b_.cutoff = opt.has_value() ? *opt : 1e30;  // nothing better than the cutoff: no point
    const outcome first = run(r.first);
    ASSERT_EQ(first.o.improved, 0);
    ASSERT_GT(first.work, 0);
    const bool other = r.second_setting.id != 0;
    int before = 0;
    if (other) {
      ASSERT_EQ(ZQgetModelIntParameter(model_, r.second_setting.id, &before), 0);
      ASSERT_NE(before, r.second_setting.value);
      ZQsetModelIntParameter(model_, r.second_setting.id, r.second_setting.value);
    }
    const int skips = skipped.load();
    const outcome answered = run(r.second);
    EXPECT_EQ(skipped.load(), skips + (other ? 0 : 1));
    submip::forget_neighbourhoods();
    const outcome searched = run(r.second);
    EXPECT_EQ(skipped.load(), skips + (other ? 0 : 1));
    if (other) ZQsetModelIntParameter(model_, r.second_setting.id, before);
    expect_same(answered, searched);
    if (!other) expect_same(answered, first);
  }
  submip::forget_neighbourhoods();
}

// A search run to its end answers for the neighbourhoods inside its own.
// The child of x5 = x6 = 0, x7 = x0 = 1 finds that neighbourhood's optimum
// (x3 = 1, objective -6) and proves it. Afterwards the same neighbourhood
// or one with more fixings, at or against the optimum's values, is answered
// without a search under any cutoff up to the child's bound, and the answer
// is true (the oracle finds nothing there below the cutoff); a larger
// neighbourhood, or a cutoff above the child's bound (where the optimum
// itself would be a better point), is searched.
TEST_F(SubmipEngineTest, ANeighbourhoodInsideOneSearchedToItsEndIsAnsweredByThatSearch) {
  struct row {
    const char *what;
    std::vector<int> fixings;
    double cutoff;  // relative to the first child's optimum
    bool answered;
  };
  const std::vector<int> first = {~5, ~6, 7, 0};
  const row rows[] = {
      {"the same neighbourhood, the cutoff left by its point", first, -1, true},
      {"x3 fixed at the optimum's value", {~5, ~6, 7, 0, 3}, -1, true},
      {"x3 fixed against it", {~5, ~6, 7, 0, ~3}, -1, true},
      {"x3 and x4 fixed", {~5, ~6, 7, 0, 3, ~4}, -1, true},
      {"a cutoff below the child's bound", {~5, ~6, 7, 0, 3}, -0.5, true},
      // Its optimality test may have closed it within its tolerances of
      // its point: at the point's value nothing is proved.
      {"a cutoff at the child's point", {~5, ~6, 7, 0, 3}, 0, false},
      {"a cutoff above the child's bound", {~5, ~6, 7, 0, 3}, 0.5, false},
      {"x0 free again: a larger neighbourhood", {~5, ~6, 7}, -1, false},
  };
  auto reset = [&] {
    for (int j = 0; j < d_.n; ++j) {
      const double lo = d_.lb[j], up = d_.ub[j];
      ZQmodifyLowerBounds(model_, 1, &j, &lo);
      ZQmodifyUpperBounds(model_, 1, &j, &up);
    }
    ASSERT_EQ(reload(), 0);
  };
  auto &skipped = submip::runs().repeats_skipped;
  auto &inside = submip::runs().inside_skipped;
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    submip::forget_neighbourhoods();
    reset();
    fix(first);
    const auto opt = fixed_optimum();
    ASSERT_TRUE(opt.has_value());
    std::vector<double> x;
    const engine_out o = call(30, submip::kSourceDive, &x);
    ASSERT_EQ(o.solved, 1);
    ASSERT_EQ(o.improved, 1);
    ASSERT_NEAR(b_.best_obj, *opt, 1e-9);
    // The record reloaded (same address, start and search number) is the
    // same search; a load alone makes a new one.
    const uint64_t search = b_.search_id;
    reset();
    b_.search_id = search;
    fix(r.fixings);
    b_.cutoff = *opt + r.cutoff;
    const double cutoff = b_.cutoff;
    const int skips = skipped.load(), insides = inside.load();
    const double work = b_.submip_work;
    const engine_out again = call(30, submip::kSourceDive, &x);
    EXPECT_EQ(again.err, 0);
    EXPECT_EQ(skipped.load() - skips, r.answered ? 1 : 0);
    EXPECT_EQ(inside.load() - insides, r.answered ? 1 : 0);
    const auto here = fixed_optimum();
    if (r.answered) {
      EXPECT_EQ(b_.submip_work, work);
      EXPECT_EQ(again.solved, 1);
      EXPECT_EQ(again.optimal, 1);
      EXPECT_EQ(again.infeasible, 0);
      EXPECT_EQ(again.improved, 0);
      EXPECT_TRUE(!here.has_value() || *here >= cutoff - 1e-9);
    } else if (here.has_value() && *here < cutoff - 1e-9) {
      EXPECT_EQ(again.improved, 1);
      EXPECT_NEAR(b_.best_obj, *here, 1e-9);
    }
  }
  submip::forget_neighbourhoods();
}

// The kept outcomes by what they proved: an answer for a neighbourhood
// inside a kept one needs a search run to its end, the same problem, and a
// cutoff no higher than the value below which that search proved the
// neighbourhood empty (its bound, not its point); an outcome with a point
// passed up answers no repeat of its own neighbourhood beyond that.
TEST(SubmipRepeatMemo, InsideAnswersFollowWhatTheSearchProved) {
  bnbdata owner{};
  owner.solve_start = lt_get_realtime();
  auto key = [](std::vector<double> lb, std::vector<double> ub, double cutoff, uint64_t problem) {
    submip::neighbourhood_key k;
    k.problem = problem, k.lb = std::move(lb), k.ub = std::move(ub), k.cutoff = cutoff;
    k.source = submip::kSourceDive;
    return k;
  };
  const std::vector<double> lb = {0, 0, 1, 0}, ub = {1, 1, 1, 0};
  struct row {
    const char *what;
    bool complete, point;      // the kept search: run to its end, passed a point up
    int solved;                // its solved output
    double empty_below;        // what it proved
    std::vector<double> qlb, qub;
    double qcutoff;
    uint64_t qproblem;
    int expect;                // -1 no answer, else the solved output answered
  };
  const row rows[] = {
      {"inside, cutoff at the bound", true, true, 1, -6, {1, 0, 1, 0}, ub, -6, 7, 1},
      {"inside, cutoff below the bound", true, true, 1, -6, {1, 0, 1, 0}, ub, -7, 7, 1},
      {"inside, cutoff above the bound", true, true, 1, -6, {1, 0, 1, 0}, ub, -5.9, 7, -1},
      {"the same bounds after a point", true, true, 1, -6, lb, ub, -6, 7, 1},
      {"the same bounds, cutoff above", true, true, 1, -6, lb, ub, -5.5, 7, -1},
      {"a looser bound", true, true, 1, -6, {0, 0, 0, 0}, ub, -7, 7, -1},
      {"another problem", true, true, 1, -6, {1, 0, 1, 0}, ub, -7, 8, -1},
      {"a search stopped at a limit", false, false, 0, -1e30, {1, 0, 1, 0}, ub, -7, 7, -1},
      {"inside one empty below its cutoff", true, false, 2, -4, {0, 0, 1, 0}, {0, 1, 1, 0}, -4, 7, 2},
      {"inside one whose optimum is no better", true, false, 1, -4, {0, 0, 1, 0}, ub, -4.5, 7, 1},
      {"that one under a higher cutoff", true, false, 1, -4, {0, 0, 1, 0}, ub, -3.5, 7, -1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    submip::forget_neighbourhoods();
    submip::neighbourhood_outcome o{r.solved, r.solved == 1, r.complete ? 0 : 1, r.solved == 2,
                                    0, r.complete};
    o.empty_below = r.empty_below, o.point_passed = r.point;
    submip::remember_neighbourhood(&owner, key(lb, ub, -4, 7), o);
    const submip::neighbourhood_outcome *a =
        submip::searched_before(&owner, key(r.qlb, r.qub, r.qcutoff, r.qproblem));
    if (r.expect < 0) {
      EXPECT_EQ(a, nullptr);
    } else {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->solved, r.expect);
    }
  }
  submip::forget_neighbourhoods();
}

// A kept child with rows added (contra cuts of neighbourhoods found empty
// below the cutoff of their time) answers for the neighbourhoods inside its
// own of the same model with other rows or none, below its own cutoff: the
// points its rows cut off lie in those empty neighbourhoods. A child of
// another model, or one without such rows under another fingerprint,
// answers nothing.
TEST(SubmipRepeatMemo, AChildWithContraRowsAnswersInsideItWithOtherRows) {
  bnbdata owner{};
  owner.solve_start = lt_get_realtime();
  const std::vector<double> lb = {0, 0, 1, 0}, ub = {1, 1, 1, 0}, inner = {1, 0, 1, 0};
  auto key = [](std::vector<double> l, std::vector<double> u, double cutoff, uint64_t base,
                uint64_t problem, bool rows) {
    submip::neighbourhood_key k;
    k.base = base, k.problem = problem, k.rows = rows;
    k.lb = std::move(l), k.ub = std::move(u), k.cutoff = cutoff;
    k.source = submip::kSourceDive;
    return k;
  };
  struct row {
    const char *what;
    bool kept_rows;      // the kept child had rows added
    int solved;          // its solved output (2 empty, 1 optimum no better)
    double empty_below;  // what it proved, with its rows
    uint64_t qbase, qproblem;
    bool qrows;
    double qcutoff;
    int expect;  // -1 no answer, else the solved output answered
  };
  const row rows[] = {
      {"other rows, at its cutoff", true, 2, -4, 5, 9, true, -4, 2},
      {"no rows, below its cutoff", true, 2, -4, 5, 5, false, -4.5, 2},
      {"optimum above its cutoff, other rows at it", true, 1, -3, 5, 9, true, -4, 1},
      {"optimum above its cutoff, other rows above it", true, 1, -3, 5, 9, true, -3.5, -1},
      {"another model", true, 2, -4, 6, 9, true, -4, -1},
      {"kept without rows, the later one with rows", false, 2, -4, 5, 9, true, -4, 2},
      {"kept without rows, another model with rows", false, 2, -4, 6, 9, true, -4, -1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    submip::forget_neighbourhoods();
    submip::neighbourhood_outcome o{r.solved, r.solved == 1, 0, r.solved == 2, 0, true};
    o.empty_below = r.empty_below;
    submip::remember_neighbourhood(&owner, key(lb, ub, -4, 5, r.kept_rows ? 7 : 5, r.kept_rows), o);
    const submip::neighbourhood_outcome *a =
        submip::searched_before(&owner, key(inner, ub, r.qcutoff, r.qbase, r.qproblem, r.qrows));
    if (r.expect < 0) {
      EXPECT_EQ(a, nullptr);
    } else {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->solved, r.expect);
    }
  }
  submip::forget_neighbourhoods();
}

// A search stopped at a limit answers the same neighbourhood under the same
// limits only while the caller's counters leave a new child no more room:
// no more branches past the search's (a work-limited child's branch limit
// lies a fixed count past them) and no fewer iterations counted already (its
// iteration limit shrinks as they grow).
TEST(SubmipRepeatMemo, AStoppedSearchAnswersOnlyCallsWhoseChildHasNoMoreRoom) {
  bnbdata owner{};
  owner.solve_start = lt_get_realtime();
  // The rest of the room: the work cap past the iterations, the time cap
  // and the child's settings.
  struct more {
    double cap_room = 1e300, time_cap = 50;
    uint64_t settings = 3;
  };
  auto key = [](int branch_room, double iterations, const more &m) {
    submip::neighbourhood_key k;
    k.problem = 7, k.lb = {0, 0, 1, 0}, k.ub = {1, 1, 1, 0}, k.cutoff = -4;
    k.source = submip::kSourceDive, k.node_limit = 2000, k.time_limit = 5, k.work_time = 11;
    k.branch_room = branch_room, k.iterations = iterations;
    k.cap_room = m.cap_room, k.time_cap = m.time_cap, k.settings = m.settings;
    return k;
  };
  struct row {
    const char *what;
    int kept_room;
    double kept_iterations;
    int room;
    double iterations;
    bool answered;
    more kept_more, asked_more;
  };
  const row rows[] = {
      {"the same counters", 4000, 900, 4000, 900, true, {}, {}},
      {"more iterations counted: less room", 4000, 900, 4000, 2500, true, {}, {}},
      {"more branches past the search's", 4000, 900, 4300, 2500, false, {}, {}},
      {"fewer iterations counted than the kept call", 4000, 900, 4000, 500, false, {}, {}},
      {"no branch limit before", -1, 900, 4300, 900, true, {}, {}},
      {"no branch limit now, one before", 4000, 900, -1, 900, false, {}, {}},
      // A larger work estimate (the reference relaxation's iterations grew)
      // gives the later child a larger iteration limit.
      {"a larger work cap past the iterations", 4000, 900, 4000, 900, false, {6e4}, {8e4}},
      {"a smaller work cap past them", 4000, 900, 4000, 900, true, {8e4}, {6e4}},
      {"a work cap now, none before", 4000, 900, 4000, 900, true, {}, {6e4}},
      {"no work cap now, one before", 4000, 900, 4000, 900, false, {6e4}, {}},
      {"more time", 4000, 900, 4000, 900, false, {1e300, 30}, {1e300, 60}},
      {"less time", 4000, 900, 4000, 900, true, {1e300, 60}, {1e300, 30}},
      {"other settings of the child", 4000, 900, 4000, 900, false, {1e300, 50, 3}, {1e300, 50, 4}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    submip::forget_neighbourhoods();
    // Stopped at a limit without a point.
    const submip::neighbourhood_outcome limited{0, 0, 0, 0, 0, false};
    submip::remember_neighbourhood(&owner, key(r.kept_room, r.kept_iterations, r.kept_more),
                                   limited);
    const submip::neighbourhood_outcome *a =
        submip::searched_before(&owner, key(r.room, r.iterations, r.asked_more));
    EXPECT_EQ(a != nullptr, r.answered);
    // Stopped with a point the working model refused: only the very same
    // child again is answered, since with less room it may stop before
    // that point.
    submip::forget_neighbourhoods();
    const submip::neighbourhood_outcome refused{0, 0, 1, 0, 0, false};
    submip::remember_neighbourhood(&owner, key(r.kept_room, r.kept_iterations, r.kept_more),
                                   refused);
    const bool same = r.kept_room == r.room && r.kept_iterations == r.iterations &&
                      r.kept_more.cap_room == r.asked_more.cap_room &&
                      r.kept_more.time_cap == r.asked_more.time_cap &&
                      r.kept_more.settings == r.asked_more.settings;
    EXPECT_EQ(submip::searched_before(&owner, key(r.room, r.iterations, r.asked_more)) != nullptr,
              same);
  }
  submip::forget_neighbourhoods();
}

// A search stopped at a limit answers a caller of the other mode that
// builds the same child (0 and 1, or 2 and 3), never one across 2.
TEST_F(SubmipEngineTest, AStoppedSearchAnswersTheModesThatBuildTheSameChild) {
  bnbdata &owner = b_;
  auto key = [&](int mode) {
    submip::neighbourhood_key k =
        submip::make_neighbourhood_key(model_, model_, -4, submip::kSourceDive, mode, 2000, 5, 11);
    k.branch_room = 4000, k.iterations = 900;
    return k;
  };
  struct row {
    int kept, asked;
    bool answered;
  } rows[] = {{0, 1, true}, {1, 0, true}, {2, 3, true}, {1, 2, false}, {2, 1, false}};
  for (const row &r : rows) {
    SCOPED_TRACE(::testing::Message() << r.kept << " then " << r.asked);
    submip::forget_neighbourhoods();
    const submip::neighbourhood_outcome stopped{0, 0, 1, 0, 0, false};
    submip::remember_neighbourhood(&owner, key(r.kept), stopped);
    EXPECT_EQ(submip::searched_before(&owner, key(r.asked)) != nullptr, r.answered);
  }
  submip::forget_neighbourhoods();
}

// What a child proved under another heuristic's temporary cut holds under
// that cut only: an equality cut in the pool is part of the problem, and the
// callers that solve under such cuts keep nothing.
TEST_F(SubmipEngineTest, ANeighbourhoodEmptyUnderATemporaryEqualityCutIsSearchedWithoutIt) {
  submip::forget_neighbourhoods();
  auto &skipped = submip::runs().repeats_skipped;
  const int skips = skipped.load();
  fix({~5, ~6, 7, 0});
  // x1 + x2 + x3 + x4 = 5 has no binary point: the neighbourhood is empty.
  const int starts[2] = {0, 4}, cols[4] = {1, 2, 3, 4};
  const double vals[4] = {1, 1, 1, 1}, rhs = 5;
  const char status = CP_ACTIVE, sense = 'E';
  ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0), 0);
  ASSERT_EQ(ZQuseCuts(model_), 0);  // the pool's cuts are rows of the search's model
  std::vector<double> x;
  const engine_out under = call(30, submip::kSourceDive, &x);
  ASSERT_EQ(under.solved, 2);
  ASSERT_EQ(under.improved, 0);
  // The owner takes its cut away; the same bounds and cutoff now hold the
  // neighbourhood's optimum.
  const int pos = 0;
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &pos), 0);
  const engine_out free = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(skipped.load(), skips);
  EXPECT_EQ(free.improved, 1);
  ASSERT_TRUE(fixed_optimum().has_value());
  EXPECT_NEAR(b_.best_obj, *fixed_optimum(), 1e-9);
  // A caller outside the bound-only heuristics (the reduced-cost closing
  // heuristic's code) is searched every time.
  for (int k = 0; k < 2; ++k) {
    std::vector<double> y(static_cast<size_t>(d_.n), 0.0);
    engine_out o;
    submip::call_mip_red_prob(&b_, y.data(), 3, &o.err, &o.solved, &o.optimal, 10, 10, 100, 30,
                              &o.stopped, &o.infeasible, &o.improved, &o.pre, nullptr, nullptr,
                              nullptr, 0, nullptr, 0, 0, 15);
    EXPECT_EQ(o.solved, 2);
  }
  EXPECT_EQ(skipped.load(), skips);
  ZQunuseCuts(model_);
  submip::forget_neighbourhoods();
}

// The pool's active cuts are rows of every child, whether or not the
// working model holds them as rows at the time of the call: an active cut
// that leaves the neighbourhood no point makes it empty for the child, an
// inactive one restricts nothing.
TEST_F(SubmipEngineTest, PoolCutsRestrictTheChildWhileActive) {
  submip::forget_neighbourhoods();
  fix({~5, ~6, 7, 0});
  ASSERT_TRUE(fixed_optimum().has_value());
  // x1 + x2 + x3 + x4 >= 5 has no binary point.
  const int starts[2] = {0, 4}, cols[4] = {1, 2, 3, 4};
  const double vals[4] = {1, 1, 1, 1}, rhs = 5;
  const char status = CP_ACTIVE, sense = 'G';
  ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0), 0);
  ASSERT_EQ(cp_cuts_in_use(model_), 0);
  const int ncons = model_->ncons;
  std::vector<double> x;
  const engine_out under = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(under.solved, 2);
  EXPECT_EQ(under.infeasible, 1);
  EXPECT_EQ(under.improved, 0);
  EXPECT_LE(b_.has_incumbent, 0);
  EXPECT_EQ(model_->ncons, ncons);  // the working model is left as it was
  const int pos = 0;
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &pos), 0);
  const engine_out free = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(free.solved, 1);
  EXPECT_EQ(free.improved, 1);
  EXPECT_NEAR(b_.best_obj, *fixed_optimum(), 1e-9);
  submip::forget_neighbourhoods();
}

// Which pooled cuts a child takes, each as rows coefs . x >= rhs.
TEST_F(SubmipEngineTest, PoolRowsOfAChild) {
  // c0: x0 + x1 <= 1 (active), c1: x2 >= 1 (inactive), c2: x3 - x4 = 0
  // (active), c3: x5 + x6 >= 1 (active).
  const int starts[5] = {0, 2, 3, 5, 7}, cols[7] = {0, 1, 2, 3, 4, 5, 6};
  const double vals[7] = {1, 1, 1, 1, -1, 1, 1}, rhs[4] = {1, 1, 0, 1};
  const char status[4] = {CP_ACTIVE, CP_INACTIVE, CP_ACTIVE, CP_ACTIVE};
  const char sense[4] = {'L', 'G', 'E', 'G'};
  ASSERT_EQ(ZQaddCuts(model_, 4, status, sense, starts, vals, 0.0, cols, rhs, 0, 0), 0);
  auto rows = submip::pool_rows_for_child(&b_);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cols, (std::vector<int>{0, 1}));
  EXPECT_EQ(rows[0].coefs, (std::vector<double>{-1, -1}));
  EXPECT_EQ(rows[0].rhs, -1);
  // The equality is both of its inequalities.
  EXPECT_EQ(rows[1].coefs, (std::vector<double>{-1, 1}));
  EXPECT_EQ(rows[1].rhs, 0);
  EXPECT_EQ(rows[2].coefs, (std::vector<double>{1, -1}));
  EXPECT_EQ(rows[3].cols, (std::vector<int>{5, 6}));
  EXPECT_EQ(rows[3].rhs, 1);
  struct {
    int objcut_pos, in_tree, cuts_at_open;
    size_t rows;
  } const cases[] = {
      {4, 0, 0, 3},  // the search's objective cut stays out
      {0, 1, 1, 1},  // in the tree only the root's cuts
      {0, 1, 4, 4},
  };
  for (const auto &c : cases) {
    b_.objcut_pos = c.objcut_pos, b_.in_tree = c.in_tree, b_.cuts_at_open = c.cuts_at_open;
    EXPECT_EQ(submip::pool_rows_for_child(&b_).size(), c.rows)
        << c.objcut_pos << " " << c.in_tree << " " << c.cuts_at_open;
  }
  b_.objcut_pos = 0, b_.in_tree = 0, b_.cuts_at_open = 0;
  // Cuts the working model holds as rows reach the copy as its own rows.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_TRUE(submip::pool_rows_for_child(&b_).empty());
  ZQunuseCuts(model_);
}

// Rows handed to the engine for one search record become rows of that
// record's children only, and only while their scope lasts (an inner scope
// hides them until it ends): with a no-good
// row over the neighbourhood's optimum the child finds the oracle's best
// point of the neighbourhood with that row; for another record, or once the
// scope has ended, it finds the optimum itself.
TEST_F(SubmipEngineTest, RowsForOneRecordRestrictItsChildrenOnly) {
  submip::forget_neighbourhoods();
  const std::vector<int> fixings = {~5, ~6, 7};  // x5 = x6 = 0, x7 = 1
  fix(fixings);
  const auto opt = fixed_optimum();
  ASSERT_TRUE(opt.has_value());
  std::vector<double> best;
  {
    bnbdata other{};
    submip::child_rows_scope scope(&other);
    scope.add({{0, 1, 2, 3, 4}, {-1, -1, -1, -1, -1}, 0.5});  // would leave no point at all
    std::vector<double> x;
    const engine_out o = call(30, submip::kSourceDive, &x);
    EXPECT_EQ(o.improved, 1);
    EXPECT_NEAR(b_.best_obj, *opt, 1e-9);
    best = x;
  }
  // The no-good row over the free columns at the optimum: sum of the
  // columns at 0 plus (1 - x) of those at 1 is at least 1.
  submip::child_row row;
  row.rhs = 1;
  for (int j = 0; j < 5; ++j) {
    row.cols.push_back(j);
    row.coefs.push_back(best[static_cast<size_t>(j)] > 0.5 ? -1.0 : 1.0);
    if (best[static_cast<size_t>(j)] > 0.5) row.rhs -= 1;
  }
  DenseMip d = d_;
  for (int i = 0; i < b_.ip.nint; ++i) {
    const int j = b_.ip.intlist[i];
    d.lb[j] = b_.ip.ilb[i], d.ub[j] = b_.ip.iub[i];
  }
  std::vector<double> a(static_cast<size_t>(d.n), 0.0);
  for (size_t t = 0; t < row.cols.size(); ++t) a[static_cast<size_t>(row.cols[t])] = row.coefs[t];
  d.a.insert(d.a.end(), a.begin(), a.end());
  d.rhs.push_back(row.rhs);
  d.sense.push_back('G');
  ++d.m;
  const auto second = oracle_optimum(d);
  ASSERT_TRUE(second.has_value());
  ASSERT_GT(*second, *opt + 1e-9);
  ASSERT_EQ(reload(), 0);
  fix(fixings);
  {
    submip::child_rows_scope scope(&b_);
    scope.add(row);
    scope.add({});  // a row without terms is left out
    EXPECT_EQ(submip::child_rows_for(&b_).size(), 1u);
    {
      // A scope opened inside (a child's own search) hides the rows and
      // gives them back when it ends.
      bnbdata inner{};
      submip::child_rows_scope nested(&inner);
      EXPECT_TRUE(submip::child_rows_for(&b_).empty());
      EXPECT_TRUE(submip::child_rows_for(&inner).empty());
    }
    ASSERT_EQ(submip::child_rows_for(&b_).size(), 1u);
    std::vector<double> x;
    const engine_out o = call(30, submip::kSourceDive, &x);
    EXPECT_EQ(o.err, 0);
    EXPECT_EQ(o.improved, 1);
    EXPECT_NEAR(b_.best_obj, *second, 1e-9);
    EXPECT_TRUE(oracle_feasible(d, x));
  }
  EXPECT_TRUE(submip::child_rows_for(&b_).empty());
  // Without the row the same neighbourhood gives the optimum again.
  const engine_out o = call(30, submip::kSourceDive, &best);
  EXPECT_EQ(o.improved, 1);
  EXPECT_NEAR(b_.best_obj, *opt, 1e-9);
  submip::forget_neighbourhoods();
}

TEST_F(SubmipEngineTest, CopySourceLeavesTheIncumbentToTheCaller) {
  fix({~5, ~6, 7, 0});
  const auto opt = fixed_optimum();
  std::vector<double> x;
  const engine_out o = call(30, submip::kSourceCopy, &x);
  EXPECT_EQ(o.improved, 1);
  EXPECT_LE(b_.has_incumbent, 0);
  EXPECT_NEAR(oracle_objective(d_, x), *opt, 1e-9);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(SubmipEngineTest, InfeasibleNeighbourhoodIsReportedNotAnError) {
  // x0 = x1 = 1 breaks the first packing row.
  fix({0, 1});
  ASSERT_FALSE(fixed_optimum().has_value());
  std::vector<double> x;
  const engine_out o = call(30, submip::kSourceDive, &x);
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.solved, 2);
  EXPECT_EQ(o.infeasible, 1);
  EXPECT_EQ(o.improved, 0);
  EXPECT_LE(b_.has_incumbent, 0);
}

TEST_F(SubmipEngineTest, PointCheckMeasuresBoundsRowsAndIntegrality) {
  struct row {
    std::vector<double> x;
    double bound, integ;
  } rows[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0}, 0, 0},        // feasible
      {{1, 1, 0, 0, 1, 0, 0, 0}, 4, 0},        // knapsack row over by 4
      {{0.5, 0, 0, 0, 1, 0, 0, 0}, 0, 0.5},    // fractional
      {{0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},        // covering row short by 1
  };
  for (const row &r : rows) {
    double bv = -1, iv = -1;
    int serr = -1;
    ASSERT_EQ(submip::bnb_check_int_feas_prob(&b_, r.x.data(), &bv, &iv, &serr), 1);
    EXPECT_EQ(serr, 0);
    EXPECT_NEAR(bv, r.bound, 1e-12);
    EXPECT_NEAR(iv, r.integ, 1e-12);
  }
}

TEST_F(SubmipEngineTest, ContraCutKeepsEveryPointOutsideTheFixings) {
  std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  const int list[] = {2, ~4, ~6};
  submip::fixe_bounds2(&b_, 3, list);
  std::vector<int> cols(static_cast<size_t>(d_.n));
  std::vector<double> coef(static_cast<size_t>(d_.n));
  double rhs = 0;
  int nnz = 0;
  submip::make_contra_cut(&b_, &rhs, b_.ip.ilb, b_.ip.iub, lb0.data(), ub0.data(), &nnz,
                          coef.data(), cols.data());
  ASSERT_EQ(nnz, 3);
  std::vector<double> dense(static_cast<size_t>(d_.n), 0.0);
  for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(cols[static_cast<size_t>(k)])] = coef[static_cast<size_t>(k)];
  // The same cut as a row for a later child of the search.
  const submip::child_row row = submip::fixings_row(&b_, lb0.data(), ub0.data());
  ASSERT_EQ(row.cols.size(), 3u);
  std::vector<double> dense_row(static_cast<size_t>(d_.n), 0.0);
  for (size_t k = 0; k < row.cols.size(); ++k)
    dense_row[static_cast<size_t>(row.cols[k])] = row.coefs[k];
  // The cut removes exactly the points that keep all three fixings.
  for (const auto &p : oracle_points(d_)) {
    const bool inside = p[2] == 1 && p[4] == 0 && p[6] == 0;
    EXPECT_EQ(oracle_keeps_cut(dense, 'G', rhs)(p), !inside);
    EXPECT_EQ(oracle_keeps_cut(dense_row, 'G', row.rhs)(p), !inside);
  }
  submip::restore_bounds(&b_, lb0.data(), ub0.data());
}

TEST_F(SubmipEngineTest, ContraCutWithAGubRowLeavesOutTheImpliedFixings) {
  // Row 0 is the set-packing row x0 + x1 + x2 <= 1: with x1 fixed at 1 the
  // row holds x0 and x2 at 0, so the cut only asks x1 to move. The class is
  // the one the root set-up gives the row (the load leaves rows unclassified).
  b_.lp.rowclass[0] = 3;
  std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  const int list[] = {1, ~0, ~2, ~6};
  submip::fixe_bounds2(&b_, 4, list);
  std::vector<int> cols(static_cast<size_t>(d_.n));
  std::vector<double> coef(static_cast<size_t>(d_.n));
  double rhs = 0;
  int nnz = 0;
  submip::make_contra_cut(&b_, &rhs, b_.ip.ilb, b_.ip.iub, lb0.data(), ub0.data(), &nnz,
                          coef.data(), cols.data());
  ASSERT_EQ(nnz, 2);  // x1 and x6
  std::vector<double> dense(static_cast<size_t>(d_.n), 0.0);
  for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(cols[static_cast<size_t>(k)])] = coef[static_cast<size_t>(k)];
  EXPECT_EQ(dense[1], -1);
  EXPECT_EQ(dense[6], 1);
  // Still exactly the points of the neighbourhood are removed.
  for (const auto &p : oracle_points(d_)) {
    const bool inside = p[1] == 1 && p[0] == 0 && p[2] == 0 && p[6] == 0;
    EXPECT_EQ(oracle_keeps_cut(dense, 'G', rhs)(p), !inside);
  }
  submip::restore_bounds(&b_, lb0.data(), ub0.data());
}

TEST_F(SubmipEngineTest, WorkArraysGrowToRowsAndCuts) {
  // with no pooled cut nothing changes, however short the arrays are
  const int ilen = b_.iwork_len, dlen = b_.dwork_len;
  if (cp_num_cuts(model_) == 0) {
    b_.iwork_len = b_.dwork_len = 0;
    ASSERT_EQ(bnb_increase_work(&b_), 0);
    EXPECT_EQ(b_.iwork_len, 0);
    EXPECT_EQ(b_.dwork_len, 0);
    b_.iwork_len = ilen, b_.dwork_len = dlen;
    const int starts[2] = {0, 1}, cols[1] = {0};
    const double vals[1] = {1}, rhs = 1;
    const char status = 1, sense = 'L';
    ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0), 0);
  }
  const int need = b_.lp.m + cp_num_cuts(model_);
  b_.iwork_len = b_.dwork_len = 0;
  ASSERT_EQ(bnb_increase_work(&b_), 0);
  EXPECT_GE(b_.iwork_len, need);
  EXPECT_GE(b_.dwork_len, need);
  b_.iwork[need - 1] = 7;
  b_.dwork[need - 1] = 7;
}

// Maximise x + y, x binary, y continuous with 2y <= 5: the engine's child
// treats an objective column flagged as implied integer as an integer column
// when the objective is granular and its bounds fit an integer column, and
// no other one.
TEST(SubmipEngineObjective, ImpliedIntegerObjectiveColumnsAreIntegerInTheChild) {
  struct objective_case {
    const char *name;
    bool flagged;
    double unit;
    double y_ub;
    double y;
  };
  const objective_case cases[] = {
      {"flagged on a granular objective", true, 1, 2.5, 2},
      {"not flagged", false, 1, 2.5, 2.5},
      {"no objective step", true, 0, 2.5, 2.5},
      {"no finite upper bound", true, 1, 1e30, 2.5},
  };
  for (const objective_case &c : cases) {
    SCOPED_TRACE(c.name);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 10}, {{0, 2}, 'L', 5}}, {1, 1}, -1);
    d.ub[1] = c.y_ub;
    ASSERT_EQ(load_dense_mip(model, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model, "BC"), 0);
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model, nullptr, model->BandBPam_, model->BandBPam_, now, 0, 0, now, nullptr, msg), 0);
    b.obj_unit = c.unit;
    b.relopttol = 1e-4, b.lp_opttol = 1e-7;
    if (c.flagged) b.lp.colflags[1] |= COLF_IMPLINT;
    std::vector<double> x(3);
    int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
    submip::call_mip_red_prob(&b, x.data(), 0, &err, &solved, &optimal, 10, 10, 100, 100, &stopped, &infeasible,
                              &improved, &pre, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, submip::kSourceDive);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(improved, 1);
    EXPECT_NEAR(b.inc_x[1], c.y, 1e-9);
    EXPECT_EQ(model->vartype[1], 'C');  // the working model keeps its types
    bnb_unload(&b);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A child solved to its end whose point the caller refuses proves nothing
// about the caller's neighbourhood. In the model below (a random hunt's,
// and its presolved form with the presolve's near-tolerance coefficients)
// the objective lift fixed x0 = 1 at the root; the child found the optimum
// -14.5 with x2 = -3e-7, which leaves the second row 1.2e-6 short in the
// working model. The engine refused the point yet reported the
// neighbourhood solved, the lift's contra cut then fixed x0 = 0, and the
// search closed at -9.5.
class SubmipRefusedChildPoint : public EnvModelTest {
 protected:
  void solve_and_expect(const DenseMip &d, const char *types, int prelevel, double optimum) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    if (prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
    int status = 0;
    double obj = 0, bound = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &bound);
    EXPECT_NEAR(obj, optimum, 1e-5);
    EXPECT_LE(bound, optimum + 1e-5);
  }
};

TEST_F(SubmipRefusedChildPoint, LeavesTheNeighbourhoodOpen) {
  DenseMip full = make_dense_mip(8, 0, 1,
                                 {{{-1, -1, 0, 1, -1, 0, -1, -4}, 'G', -1},
                                  {{5, 0, 4, 1, 0, -1, -4, 1}, 'G', 10}},
                                 {-0.5, -2, 3, -1.5, -3.5, 4.5, 1.5, 1.5});
  full.lb = {0, 0, 0, -1, -3, -1.5, -1, -2};
  full.ub = {1, 1, 1, 1, 0, 2.5, 1.5, 2};
  {
    SCOPED_TRACE("the hunt's model, default presolve");
    solve_and_expect(full, "BBBIICCC", -1, -14.5);
  }
  // Its presolved form: x3, x5, x6 at 1, -1.5, -1, x4 at 0, x7 shifted by
  // one half; the objective constant 10.5 is the fixed columns' share.
  DenseMip pre = make_dense_mip(4, 0, 1,
                                {{{-3.9999997999999994, -1, 0, -4}, 'G', -1.0000003999999993},
                                 {{5, 0, 4, 1}, 'G', 4}},
                                {-0.5, -2, 3, 1.5});
  pre.lb[3] = -1.5, pre.ub[3] = 2.5;
  pre.objconst = -10.5;
  {
    SCOPED_TRACE("its presolved form, no presolve");
    solve_and_expect(pre, "BBBC", 0, -14.5);
  }
}

}  // namespace
}  // namespace tarvo_test
