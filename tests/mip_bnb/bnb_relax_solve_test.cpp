// Relaxation solves of the search: a continuous bound that the node asks for
// (in the record's lb/ub) but the working model does not hold yet is pushed
// to the model when the relaxation point violates it, and the relaxation is
// solved again within the same call, a pass of its own from its entry to its
// closing; the model gets its bound back when the
// search ends. The dual checks confirm a sound answer and catch a
// wrong-signed reduced cost; the solver settings a call changes are put
// back; a simplex solve stopped by the size cap of the first solve is
// finished by the barrier, which then stays the node method. A node answer
// below the global bound is solved once more without scaling and is then
// unreliable; pooled cuts a node's point violates are switched on and the
// node solved again; a concurrent mode makes one barrier-led solve, and the
// barrier's answer after a capped simplex is not judged as a simplex one. The time
// caps of a simplex attempt never fall below their least value, also when
// the reference solve read 0 on the millisecond clock. The call that makes
// the measuring solve sets the reference work from the whole call, and a
// barrier solve leaves the longest simplex time alone; a capped solve on a
// grown model refreshes the reference from its own work.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/mip_state.h"
#include "mip/bnb/bnb_dual_check.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

TEST_F(BnbTest, ContinuousNodeBoundMissingFromTheModelIsPushedAndSolvedAgain) {
  // min x + 2 y, x + y >= 1.5, x integer in [0, 5], y continuous in [0, 10]:
  // the root point is x = 1.5, y = 0.
  std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}};
  DenseMip d = make_dense_mip(2, 0, 5, rows, {1, 2});
  d.ub[1] = 10;
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const int y = 1;
  const char c = 'C';
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);  // no rounding before the root
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  // The node's box says y >= 0.7; the working model still says y >= 0.
  b.lb[y] = 0.7;
  int status = 0;
  const int solves = b.lp_solves, calls = b.lp_call_count;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(b.model->lb[y], 0.7);
  // The new box is a pass of its own, counted from its entry to its closing.
  EXPECT_EQ(b.lp_solves, solves + 2);
  EXPECT_EQ(b.lp_call_count, calls + 2);
  ASSERT_NE(b.model->sol, nullptr);
  EXPECT_NEAR(b.model->sol->x[y], 0.7, 1e-9);
  EXPECT_NEAR(b.model->sol->pobj, 0.8 + 1.4, 1e-9);
  // A bound the point already meets is left to the record.
  b.ub[y] = 9;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_EQ(b.model->ub[y], 10);
  EXPECT_EQ(b.lp_solves, solves + 3);
  EXPECT_EQ(b.lp_call_count, calls + 3);
  bnb_unload(&b);
  EXPECT_EQ(model_->lb[y], 0);
  EXPECT_EQ(model_->ub[y], 10);
}

class RelaxSolve : public BnbTest {
 protected:
  // min x + 2 y, x + y >= 1.5, x integer in [0, 5], y continuous >= 0 (no
  // upper bound): loaded and taken to the root by a branch limit of 0.
  void root(bnbdata &b) {
    std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}, {{1, -1}, 'L', 4}};
    ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 5, rows, {1, 2})), 0);
    const int y = 1;
    const char c = 'C';
    const double inf = 1e30;
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &y, &inf), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    load_to_root(b);
  }
};

TEST_F(RelaxSolve, DualChecksConfirmASoundAnswerAndCatchAWrongSignedReducedCost) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ZQsol *sol = b.model->sol;
  double D = 0, H = 1;
  EXPECT_EQ(make_dual_feas(&b, &D, &H, 0, 0), 1);
  EXPECT_NEAR(D, sol->pobj, 1e-9);
  EXPECT_LT(H, 1e-7);
  EXPECT_LE(cal_rel_dual_feas(&b), b.lp_opttol + 1e-12);
  // y rests at its lower bound 0 with no upper bound: a negative reduced
  // cost means the objective could still fall along y.
  const double keep = sol->dj[1];
  sol->dj[1] = -0.5;
  EXPECT_EQ(make_dual_feas(&b, &D, &H, 0, 0), 0);
  EXPECT_GE(H, 0.5);
  EXPECT_GE(cal_rel_dual_feas(&b), 0.5);
  // An active cutoff the recomputed bound reaches confirms a sound answer
  // even when the bound differs from the objective.
  sol->dj[1] = keep;
  EXPECT_EQ(make_dual_feas(&b, &D, &H, 1, sol->pobj - 10), 1);
  bnb_unload(&b);
}

TEST_F(RelaxSolve, CallPutsBackTheSolverSettingsItChanges) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  SplexPam *sp = model_->SplexPam_;
  model_->SolverPam_->solver_timlmt = 123;
  sp->lp_prelevel = 7, sp->lp_scale = 1, sp->prob_to_solve = 0, sp->solver_usecutoffval = 0;
  const double cutoffval = sp->solver_cutoffval;
  b.has_timlim = 1, b.timlim = 1000;
  b.bnb_status = 3, b.cutoff = 100;  // a cutoff in force
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 1);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(model_->SolverPam_->solver_timlmt, 123);
  EXPECT_EQ(sp->lp_prelevel, 7);
  EXPECT_EQ(sp->lp_scale, 1);
  EXPECT_EQ(sp->solver_usecutoffval, 0);
  EXPECT_EQ(sp->solver_cutoffval, cutoffval);
  EXPECT_EQ(sp->lp_itrlmt, -1);
  // An objective at the cutoff is a cut-off node.
  b.cutoff = 0.5;
  bnb_optimizeLP(&b, &status, 4, -1e30, 1);
  EXPECT_EQ(status, RLX_CUTOFF);
  b.bnb_status = 0, b.has_timlim = 0;
  bnb_unload(&b);
}

TEST_F(RelaxSolve, NodeAnswerBelowTheGlobalBoundIsSolvedAgainUnscaledThenUnreliable) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  SplexPam *sp = model_->SplexPam_;
  sp->lp_scale = 1;
  // The root relaxation gives 1.5; a global bound of 10 makes that answer
  // doubtful twice (once more without scaling), so it is unreliable.
  b.best_bound = 10;
  const int checks = b.lp_check_count;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, 20, 0);
  EXPECT_EQ(status, RLX_UNRELIABLE);
  EXPECT_EQ(b.lp_check_count, checks + 1);
  EXPECT_EQ(sp->lp_scale, 1);
  // Below the node's inherited bound but not below the global one: it stands.
  b.best_bound = 1;
  bnb_optimizeLP(&b, &status, 4, 20, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  // A root call (no inherited bound) is never checked.
  b.best_bound = 10;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  b.best_bound = -1e30;
  bnb_unload(&b);
}

TEST_F(RelaxSolve, NodeAnswerOfTheBarrierAfterACappedSimplexIsNotCheckedAsASimplexOne) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  // The node solve is the measuring one again, and a tiny switch factor caps
  // its simplex at no iterations: the barrier finishes it. A global bound
  // above the answer (1.5) would make the consistency check of a simplex
  // answer doubt it; the barrier's answer is not judged by that check.
  b.best_bound = 10;
  b.switchfac_sim_ipm_iter = 1e-3;
  b.switchfac_sim_ipm_time = 0;
  b.node_lp_method = -1;
  const int checks = b.lp_check_count;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, 20, 0);
  EXPECT_EQ(b.node_lp_method, 3);
  EXPECT_EQ(b.opt_type, 3);
  EXPECT_EQ(b.lp_check_count, checks);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_NEAR(model_->sol->pobj, 1.5, 1e-6);
  b.best_bound = -1e30;
  bnb_unload(&b);
}

TEST_F(RelaxSolve, NodeSolveSwitchesOnThePooledCutsItsPointViolates) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  // An inactive pooled cut -x <= -2 that the root point x = 1.5 violates.
  const int starts[2] = {0, 1}, cols[1] = {0};
  const double vals[1] = {-1}, rhs[1] = {-2};
  const char sense = 'L', inactive = CP_INACTIVE;
  ASSERT_EQ(ZQaddCuts(model_, 1, &inactive, &sense, starts, vals, 1e-10, cols, rhs, 0, 10), 0);
  if (!cp_cuts_in_use(model_)) {
    ASSERT_EQ(ZQuseCuts(model_), 0);
  }
  int status = 0;
  for (const int cut_list : {0, 1}) {
    SCOPED_TRACE(cut_list);
    bnb_optimizeLP_node(&b, &status, 4, 5, 0, cut_list);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_NEAR(model_->sol->pobj, cut_list ? 2.0 : 1.5, 1e-9);
    EXPECT_EQ(model_->mip->cutpool->status[0], cut_list ? CP_ACTIVE : CP_INACTIVE);
  }
  bnb_unload(&b);
}

TEST_F(RelaxSolve, ConcurrentModeRunsOneBarrierLedSolveAndIsSwitchedOffAfter) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  SplexPam *sp = model_->SplexPam_;
  sp->solver_concurrent_optmode = 0;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_NE(b.opt_type, 3);
  b.concurrent_reoptmode = 2;  // a mode above 1 is used as it is
  const int solves = b.lp_call_count;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(b.opt_type, 3);
  EXPECT_EQ(b.lp_call_count, solves + 1);
  EXPECT_EQ(sp->solver_concurrent_optmode, 0);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_NEAR(model_->sol->pobj, 1.5, 1e-6);
  bnb_unload(&b);
}

TEST_F(BnbTest, FirstSolveStoppedByItsSizeCapIsFinishedByTheBarrier) {
  // A knapsack-like model whose root needs a few simplex iterations; a tiny
  // positive switch factor caps the first solve at no iterations.
  std::vector<DenseRow> rows = {{{3, 5, 4, 2, 6, 3}, 'L', 11.5}, {{1, 1, 1, 1, 1, 1}, 'G', 1.5}};
  const DenseMip d = make_dense_mip(6, 0, 1, rows, {-5, -4, -6, -3, -7, -2});
  const std::optional<double> want = oracle_optimum(d);
  ASSERT_TRUE(want.has_value());
  load(d);
  for (const double factor : {0.0, 1e-3}) {
    SCOPED_TRACE(factor);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_ITER, factor);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_TIME, 0);
    plain();
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    EXPECT_EQ(bnb_solve(&b, 1), 0);
    EXPECT_EQ(b.node_lp_method, factor > 0 ? 3 : 2);
    EXPECT_EQ(b.bnb_status, 4);
    bnb_unload(&b);
    ASSERT_NE(model_->mipsol, nullptr);
    EXPECT_NEAR(model_->mipsol->mip_obj, *want, 1e-6);
  }
}

// Without time events the search's first solve leaves its weighted work as
// the reference work (read by the pumps' stall limit, the sub-MIP budgets
// and the caps), once; with time events the reference is a time and the
// work stays unrecorded. Left at 0 it gave every pump the least stall work.
TEST_F(BnbTest, TheMeasuringSolveRecordsTheReferenceWorkWithoutTimeEvents) {
  std::vector<DenseRow> rows = {{{3, 5, 4, 2, 6, 3}, 'L', 11.5}, {{1, 1, 1, 1, 1, 1}, 'G', 1.5}};
  load(make_dense_mip(6, 0, 1, rows, {-5, -4, -6, -3, -7, -2}));
  for (const int mode : {2, 0}) {
    SCOPED_TRACE(mode);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, mode);
    plain();
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    ASSERT_EQ(b.ref_work, 0);
    int status = 0;
    bnb_optimizeLP(&b, &status, 2, -1e30, 1);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
    const double work = b.iter_sim * b.work_w_sim + b.iter_ipm * b.work_w_ipm;
    ASSERT_GT(work, 0);
    EXPECT_DOUBLE_EQ(b.ref_work, mode & 0x2 ? work : 0.0);
    // A later solve is no measuring solve.
    bnb_optimizeLP(&b, &status, 4, -1e30, 0);
    EXPECT_DOUBLE_EQ(b.ref_work, mode & 0x2 ? work : 0.0);
    bnb_unload(&b);
  }
}

// Time limits the caps give a first simplex attempt, from the reference time
// T (read off a millisecond clock: under a millisecond it reads 0) and the
// time left L. A limit of 0 would stop the attempt at its first poll.
TEST(RelaxTimeCaps, NoCapFallsBelowASecondWhateverTheReferenceReads) {
  struct Case {
    const char *what;
    int node_method;  // 2: simplex node method (time cap), 3: barrier (switch-factor cap)
    int ms;           // reference time T in milliseconds
    double left;      // L, -1 none
    int rows;         // current rows against 10 at the reference
    int coef_changes;
    double want;      // -1: no cap, the limit stays L
  };
  const Case cases[] = {
      {"reference under the clock's millisecond, no limit", 2, 0, -1, 10, 0, 1.0},
      {"reference under the clock's millisecond, time left", 2, 0, 100, 10, 0, 1.0},
      {"ten short references stay at the least cap", 2, 20, 100, 10, 0, 1.0},
      {"row growth doubles the cap", 2, 80, -1, 30, 0, 1.6},
      {"ten times a long reference", 2, 200, -1, 10, 0, 2.0},
      {"time left short of twenty references: no cap", 2, 200, 3.2, 10, 0, -1},
      {"time left above twice the cap", 2, 200, 4.2, 10, 0, 2.0},
      {"time left below the least cap", 2, 0, 0.5, 10, 0, 0.5},
      {"row growth above ten times the reference rows", 2, 200, 100, 110, 0, 8.0},
      {"switch-factor cap of a zero reference", 3, 0, -1, 10, 0, 1.0},
      {"switch-factor cap after coefficient changes", 3, 0, -1, 10, 1, 1.0},
      {"switch-factor cap of a long reference", 3, 3000, -1, 10, 0, 6.0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    bnbdata b{};
    b.node_lp_method = k.node_method;
    b.switchfac_sim_ipm_time = -1;
    b.switchfac_sim_ipm_iter = 0;
    b.start_state = START_IN_PLACE;
    b.max_lp_time = lt_time{k.ms / 1000, k.ms % 1000};
    b.nrows_root = 10;
    b.coef_changes = k.coef_changes;
    relax_call c{};
    c.method = 2;
    c.barrier_avail = true;
    c.rows = k.rows;
    c.time_left = k.left;
    c.settings.solver_timlmt = k.left;
    relax_apply_caps(&b, c, 0);
    ASSERT_TRUE(c.settings.solver_timlmt.has_value());
    if (k.want < 0) {
      EXPECT_EQ(*c.settings.solver_timlmt, k.left);
      EXPECT_EQ(c.switch_mark, 0);
    } else {
      EXPECT_DOUBLE_EQ(*c.settings.solver_timlmt, k.want);
      EXPECT_EQ(c.switch_mark, k.node_method == 3 ? 1 : 2);
    }
  }
}

TEST_F(BnbTest, NodeSolveAfterAReferenceUnderAMillisecondStaysWithTheSimplex) {
  // A covering model of 12 columns and 8 rows with fractional demands: the
  // node below forbids every column the root point uses, so its dual
  // re-solve takes several pivots (and polls the clock between them).
  std::vector<DenseRow> rows;
  for (int i = 0; i < 8; ++i) {
    std::vector<double> a(12, 0.0);
    for (int k = 0; k < 4; ++k) a[(i * 5 + k * 3) % 12] = 1 + (i + k) % 3;
    rows.push_back({a, 'G', 1.5 + 0.3 * i});
  }
  std::vector<double> cost;
  for (int j = 0; j < 12; ++j) cost.push_back(3 + (j * 7) % 5);
  load(make_dense_mip(12, 0, 4, rows, cost));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  // Time mode: the caps of the relaxation solves are wall-clock limits.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, 0);
  plain();
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  ASSERT_TRUE(b.node_lp_method == 1 || b.node_lp_method == 2) << b.node_lp_method;
  ASSERT_NE(model_->sol, nullptr);
  std::vector<int> used;
  for (int j = 0; j < 12; ++j)
    if (model_->sol->x[j] > 1e-9) used.push_back(j);
  ASSERT_FALSE(used.empty());
  const std::vector<double> zero(used.size(), 0.0);
  const int nused = static_cast<int>(used.size());
  ASSERT_EQ(bnb_ZQmodifyUpperBounds(&b, nused, used.data(), zero.data()), 0);
  // Every relaxation so far read under the clock's millisecond.
  b.max_lp_time = lt_time{0, 0};
  const double sim = b.iter_sim, ipm = b.iter_ipm;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL || status == RLX_INFEASIBLE)
      << status;
  EXPECT_NE(b.opt_type, 3);
  EXPECT_EQ(b.iter_ipm, ipm);
  EXPECT_GT(b.iter_sim, sim + 1);
  bnb_unload(&b);
}

// The call that makes the search's measuring solve sets the reference from
// the whole call: in work mode the largest work is the call's weighted
// iterations, whichever method solved it.
TEST_F(RelaxSolve, MeasuringCallSetsTheReferenceWorkOfTheWholeCall) {
  for (const int topopt : {2, 3}) {
    SCOPED_TRACE(topopt);
    bnbdata b{};
    if (topopt == 2) ASSERT_NO_FATAL_FAILURE(root(b));
    else ASSERT_NO_FATAL_FAILURE(load_to_root(b));
    b.general_mode |= 0x2;
    b.node_lp_method = -1;
    b.ref_work = 0;
    b.topopt = topopt;
    b.start_state = START_NONE;
    b.switchfac_sim_ipm_iter = 0;  // no size cap: one solve, no capped re-solve
    const double sim = b.iter_sim, ipm = b.iter_ipm, nlp = b.iter_nlp;
    int status = 0;
    bnb_optimizeLP(&b, &status, 2, -1e30, 0);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
    EXPECT_EQ(b.node_lp_method, topopt == 3 ? 3 : 2);
    const double want = (b.iter_sim - sim) * b.work_w_sim + (b.iter_ipm - ipm) * b.work_w_ipm +
                        (b.iter_nlp - nlp) * b.work_w_nlp;
    EXPECT_GT(want, 0);
    EXPECT_DOUBLE_EQ(b.ref_work, want);
    // A later call is not the measuring one: the reference stays.
    b.ref_work = 0.5 * want;
    bnb_optimizeLP(&b, &status, 4, -1e30, 0);
    EXPECT_DOUBLE_EQ(b.ref_work, 0.5 * want);
    bnb_unload(&b);
  }
}

// Once the barrier is the node method, a capped simplex that finishes on a
// model grown past the reference's rows refreshes the reference from its
// own work, unless it started from the start installed at the root.
TEST_F(RelaxSolve, CappedSolveOnAGrownModelRefreshesTheReferenceWork) {
  for (const int start : {int(START_IN_PLACE), int(START_INSTALLED)}) {
    SCOPED_TRACE(start);
    bnbdata b{};
    if (start == START_IN_PLACE) ASSERT_NO_FATAL_FAILURE(root(b));
    else ASSERT_NO_FATAL_FAILURE(load_to_root(b));
    b.general_mode |= 0x2;
    b.node_lp_method = 3;  // the barrier was measured faster: switch-factor caps
    b.reopt = 2;
    b.ref_work = 0;
    b.ref_iter_sim = 0;    // no reference cap below the switch-factor one
    b.nrows_root = 0;      // every row is a new one against the reference
    // Coefficient changes since the last solve would halve the zero
    // reference's cap to nothing and send the node to the barrier at once.
    b.coef_changes = b.coef_changes2 = 0;
    // A node below the root starts from the basis its parent's solve left.
    b.start_state = static_cast<uint32_t>(start);
    // The node moves x off the root point 1.5: the dual simplex pivots.
    const int x = 0;
    const double one = 1;
    ASSERT_EQ(bnb_ZQmodifyUpperBounds(&b, 1, &x, &one), 0);
    const double sim = b.iter_sim;
    int status = 0;
    bnb_optimizeLP(&b, &status, 4, -1e30, 0);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
    ASSERT_NE(b.opt_type, 3);
    ASSERT_GT(b.iter_sim, sim);
    if (start == START_IN_PLACE) {
      EXPECT_DOUBLE_EQ(b.ref_work, (b.iter_sim - sim) * b.work_w_sim);
      EXPECT_EQ(b.nrows_root, b.lp.m);
    } else {
      EXPECT_EQ(b.ref_work, 0);
      EXPECT_EQ(b.nrows_root, 0);
    }
    bnb_unload(&b);
  }
}

// A covering relaxation of 240 columns and 160 rows, large enough for a
// barrier solve to take milliseconds.
DenseMip covering_model() {
  const int n = 240, m = 160;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 30; ++k) a[(i * 37 + k * 11) % n] = 1 + (i + 3 * k) % 5;
    rows.push_back({a, 'G', 2.5 + (i % 7)});
  }
  std::vector<double> cost;
  for (int j = 0; j < n; ++j) cost.push_back(2 + (j * 13) % 9);
  return make_dense_mip(n, 0, 10, rows, cost);
}

// The longest solve time bounds later simplex attempts: a barrier node solve
// does not raise it.
TEST_F(BnbTest, BarrierNodeSolveLeavesTheLongestSimplexTimeAlone) {
  load(covering_model());
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, 0);
  plain();
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  ASSERT_NE(b.node_lp_method, -1);
  b.topopt = b.reopt = 3;
  b.switchfac_sim_ipm_time = b.switchfac_sim_ipm_iter = 0;
  b.max_lp_time = lt_time{0, 0};
  const double spent = lt_get_dsec(b.opt_time), ipm = b.iter_ipm;
  int status = 0;
  ZQfreeSolverMemory(b.model);
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(b.opt_type, 3);
  EXPECT_GT(b.iter_ipm, ipm);
  if (lt_get_dsec(b.opt_time) <= spent) GTEST_SKIP() << "the barrier solve read 0 ms";
  EXPECT_EQ(lt_get_dsec(b.max_lp_time), 0.0);
  bnb_unload(&b);
}

// The relaxation time is the calls' time: the search's total and its
// solution block's grow alike, by no more than the calls lasted; a call that
// finds no time left returns before it and adds nothing: no count, no
// figures read, no dual bound.
TEST_F(BnbTest, RelaxationTimeGrowsByTheCallsInTheSearchAndItsSolutionBlock) {
  load(covering_model());
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  plain();
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  ZQmipsol *ms = b.model->mipsol;
  ASSERT_NE(ms, nullptr);
  const auto ms_of = [](lt_time t) { return 1000LL * t.seconds + t.milliseconds; };
  const long long search0 = ms_of(b.opt_time), block0 = ms_of(ms->opt_time);
  const int calls = 12;
  const lt_time t0 = lt_get_realtime();
  int status = 0;
  for (int k = 0; k < calls; ++k) {
    ZQfreeSolverMemory(b.model);  // each call solves from scratch
    bnb_optimizeLP(&b, &status, 4, -1e30, 0);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  }
  lt_time t1 = lt_get_realtime();
  const long long wall = ms_of(lt_diff_time(&t1, &t0));
  const long long grown = ms_of(b.opt_time) - search0;
  EXPECT_EQ(ms_of(ms->opt_time) - block0, grown);
  EXPECT_LE(grown, wall + calls);
  if (wall >= 4 * calls) {
    EXPECT_GT(grown, 0) << "the calls took " << wall << " ms";
  }
  // No time left: the call returns at its first attempt and adds nothing:
  // it is not counted, and the last solve's figures and dual bound stay.
  const lt_time before = b.opt_time;
  const int counted = b.lp_call_count, checks = b.lp_check_count;
  b.lp_bty = 12345, b.lp_infeas = 0.5, b.lp_dual_infeas = 1e-9, b.lp_pobj = -7;
  b.has_timlim = 1, b.timlim = 1e-9;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_EQ(status, ZQERR_TIME_LIMIT);
  EXPECT_EQ(ms_of(b.opt_time), ms_of(before));
  EXPECT_EQ(b.lp_call_count, counted);
  EXPECT_EQ(b.lp_check_count, checks);
  EXPECT_EQ(b.lp_bty, 12345);
  EXPECT_EQ(b.lp_infeas, 0.5);
  EXPECT_EQ(b.lp_pobj, -7);
  EXPECT_EQ(ms->new_ipsol, 0);
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Coefficient changes counted before a solve are cleared by the solve that
// succeeds, so the halved switch-factor cap holds for that solve alone.
TEST_F(BnbTest, ASuccessfulSolveClearsTheCoefficientChangeCounts) {
  std::vector<DenseRow> rows = {{{3, 5, 4, 2}, 'L', 7.5}, {{1, 1, 1, 1}, 'G', 1.5}};
  load(make_dense_mip(4, 0, 1, rows, {-5, -4, -6, -3}));
  plain();
  bnbdata b{};
  char msg[1024];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg),
            0);
  b.coef_changes = 3, b.coef_changes2 = 1;
  int status = 0;
  bnb_optimizeLP(&b, &status, 2, -1e30, 1);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(b.coef_changes, 0);
  EXPECT_EQ(b.coef_changes2, 0);
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
