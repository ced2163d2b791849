// Rules of one relaxation-solve call: the approximate-optimality time is
// renewed at the entry of every call; the model status of an answer maps to
// the relaxation status (a numerical error counts as a local infeasibility);
// the consistency check of a node answer below the global bound measures
// the point against the rows from the point itself, and a point that
// misses them still has its low bound judged (solved again unscaled first);
// which answers that check judges; a barrier solve runs under what is left
// of the search's iteration budget.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/mip_state.h"

namespace tarvo_test {
namespace {

class RelaxRules : public BnbTest {
 protected:
  // min x + 2 y, x + y >= 1.5, x - y <= 4, x integer in [0, 5], y
  // continuous in [0, 5]: loaded and taken to the root by a branch limit of 0.
  void root(bnbdata &b) {
    std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}, {{1, -1}, 'L', 4}};
    ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 5, rows, {1, 2})), 0);
    const int y = 1;
    const char c = 'C';
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    load_to_root(b);
  }
};

TEST_F(RelaxRules, EveryCallRenewsTheApproximateOptimalityTime) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ZQmipsol *ms = model_->mipsol;
  ASSERT_NE(ms, nullptr);
  // An incumbent at the global bound: the gap is closed, so the rule of the
  // approximate-optimality time applies and leaves its time to the block.
  b.bnb_status = BNB_INCUMBENT, b.best_obj = 1.5, b.best_bound = 1.5;
  b.aopttimlim = 1000, b.peropttol = 0.5;
  ms->aopt_time_to_stop = -1;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_GT(ms->aopt_time_to_stop, 900);
  EXPECT_LE(ms->aopt_time_to_stop, 1000);
  // Without the rule a stale time is cleared, not kept as a deadline.
  b.aopttimlim = -1;
  ms->aopt_time_to_stop = 5;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(ms->aopt_time_to_stop, -1);
  b.bnb_status = 0, b.best_bound = -1e30;
  bnb_unload(&b);
}

TEST_F(RelaxRules, ModelStatusOfAnAnswerMapsToTheRelaxationStatus) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ZQsol *sol = model_->sol;
  ZQmipsol *ms = model_->mipsol;
  ASSERT_NE(sol, nullptr);
  ASSERT_NE(ms, nullptr);
  const int kept = sol->model_status;
  struct Case {
    int model_status, relax_status, local;
  };
  const Case cases[] = {
      {ZQ_STATUS_BASIC_OPTIMAL, RLX_BASIC_OPTIMAL, 0},
      {ZQ_STATUS_INFEASIBLE, RLX_INFEASIBLE, 0},
      {ZQ_STATUS_INFORUNB, RLX_INFEASIBLE, 0},
      {ZQ_STATUS_LOCAL_INFEASIBLE, RLX_INFEASIBLE, 1},
      {ZQ_STATUS_NUMERICAL_ERROR, RLX_INFEASIBLE, 1},
      {ZQ_STATUS_UNBOUNDED, RLX_UNBOUNDED, 0},
      {ZQ_STATUS_CUTOFF, RLX_CUTOFF, 0},
      {ZQ_STATUS_UNKNOWN, RLX_UNDECIDED, 0},
  };
  relax_call c{};
  for (const Case &k : cases) {
    sol->model_status = k.model_status;
    ms->local_opt = 0;
    EXPECT_EQ(relax_map_result(&b, c, 0), k.relax_status) << k.model_status;
    EXPECT_EQ(ms->local_opt, k.local) << k.model_status;
  }
  // A failed solve proves nothing, whatever status the answer still carries.
  sol->model_status = ZQ_STATUS_INFEASIBLE;
  EXPECT_EQ(relax_map_result(&b, c, ZQERR_NUMERIC_INSTABILITY), RLX_UNDECIDED);
  // An optimal objective that reaches the attempt's cutoff is cut off.
  sol->model_status = ZQ_STATUS_BASIC_OPTIMAL;
  c.cutoff_active = true, c.cutoff_val = sol->pobj;
  EXPECT_EQ(relax_map_result(&b, c, 0), RLX_CUTOFF);
  sol->model_status = kept;
  ms->local_opt = 0;
  bnb_unload(&b);
}

TEST_F(RelaxRules, ConsistencyCheckMeasuresThePointNotTheSolversSlacks) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ZQsol *sol = model_->sol;
  ASSERT_NE(sol, nullptr);
  ASSERT_NE(sol->x, nullptr);
  // The answer (1.5) lies below the node's inherited bound (20) and the
  // global bound (10), so the point is measured.
  b.best_bound = 10;
  relax_call c{};
  c.check = 1, c.level = 1, c.node_bound = 20;
  b.lp_infeas = 0;
  // A sound point: nothing is violated, the low bound alone is doubted.
  EXPECT_EQ(relax_consistency_check(&b, c, RLX_BASIC_OPTIMAL), RLX_UNDECIDED);
  EXPECT_EQ(c.checked, 1);
  EXPECT_LT(b.lp_infeas, 1e-9);
  // A point that misses x + y >= 1.5 by 1.5 while the solver's slacks still
  // agree with the answer: the miss is found and the answer is undecided.
  const double x0 = sol->x[0], y0 = sol->x[1];
  sol->x[0] = 0, sol->x[1] = 0;
  relax_call d{};
  d.check = 1, d.level = 1, d.node_bound = 20;
  b.lp_infeas = 0;
  EXPECT_EQ(relax_consistency_check(&b, d, RLX_BASIC_OPTIMAL), RLX_UNDECIDED);
  EXPECT_EQ(d.checked, 1);
  EXPECT_NEAR(b.lp_infeas, 1.5, 1e-9);
  sol->x[0] = x0, sol->x[1] = y0;
  b.best_bound = -1e30;
  bnb_unload(&b);
}

TEST_F(RelaxRules, APointThatMissesTheRowsStillHasItsLowBoundJudged) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ZQsol *sol = model_->sol;
  ASSERT_NE(sol, nullptr);
  ASSERT_NE(sol->x, nullptr);
  b.best_bound = 10;
  const double x0 = sol->x[0], y0 = sol->x[1];
  sol->x[0] = 0, sol->x[1] = 0;  // misses x + y >= 1.5
  for (int level : {0, 1}) {
    relax_call c{};
    c.check = 1, c.level = level, c.node_bound = 20;
    b.lp_infeas = 0;
    // First time: the bound retry is marked (the same method, unscaled).
    EXPECT_EQ(relax_consistency_check(&b, c, RLX_BASIC_OPTIMAL), RLX_UNDECIDED) << level;
    EXPECT_EQ(c.retry_mark, 1) << level;
    // Again after the retry: still undecided, not unreliable, so the next
    // attempt takes the other method.
    b.lp_infeas = 0;
    EXPECT_EQ(relax_consistency_check(&b, c, RLX_BASIC_OPTIMAL), RLX_UNDECIDED) << level;
  }
  // A sound point below the global bound twice at level 1 is unreliable.
  sol->x[0] = x0, sol->x[1] = y0;
  relax_call c{};
  c.check = 1, c.level = 1, c.node_bound = 20;
  EXPECT_EQ(relax_consistency_check(&b, c, RLX_BASIC_OPTIMAL), RLX_UNDECIDED);
  EXPECT_EQ(relax_consistency_check(&b, c, RLX_BASIC_OPTIMAL), RLX_UNRELIABLE);
  b.best_bound = -1e30;
  bnb_unload(&b);
}

TEST_F(RelaxRules, ConsistencyCheckJudgesOptimalFirstSimplexAnswersOfANode) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  struct Case {
    int check, attempt, cap_kind, barrier, st;
    bool repaired, judged;
  };
  const Case cases[] = {
      {1, 0, 0, 0, RLX_BASIC_OPTIMAL, false, true},  {1, 0, 2, 0, RLX_OPTIMAL, false, true},
      {1, 0, 0, 0, RLX_BASIC_OPTIMAL, true, true},  // a repaired dual is still judged
      {0, 0, 0, 0, RLX_BASIC_OPTIMAL, false, false}, {1, 1, 0, 0, RLX_BASIC_OPTIMAL, false, false},
      {1, 0, 3, 0, RLX_BASIC_OPTIMAL, false, false}, {1, 0, 0, 1, RLX_BASIC_OPTIMAL, false, false},
      {1, 0, 0, 0, RLX_CUTOFF, false, false},        {1, 0, 0, 0, RLX_INFEASIBLE, false, false},
  };
  for (const Case &k : cases) {
    relax_call c{};
    c.check = k.check, c.cap_kind = k.cap_kind, c.barrier_switch = k.barrier;
    c.dual_repaired = k.repaired;
    EXPECT_EQ(relax_wants_consistency_check(&b, c, k.attempt, k.st), k.judged)
        << k.check << k.attempt << k.cap_kind << k.barrier << k.st << k.repaired;
  }
  bnb_unload(&b);
}

TEST_F(RelaxRules, BarrierSolveRunsUnderTheRestOfTheIterationBudget) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  b.topopt = 3, b.reopt = 3;  // solves by the barrier
  int status = 0;
  double before = b.iter_ipm;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ASSERT_EQ(b.opt_type, 3);
  ASSERT_GT(b.iter_ipm - before, 1) << "the barrier needs more than one iteration here";
  // One iteration left in the search's budget: the barrier stops after it.
  b.itrlim = b.iter_sim + b.iter_ipm + b.iter_nlp + 1;
  before = b.iter_ipm;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_EQ(status, ZQERR_ITER_LIMIT);
  EXPECT_LE(b.iter_ipm - before, 1);
  EXPECT_EQ(model_->SplexPam_->ipm_max_iterations, 1000) << "the host's cap is left as it was";
  b.itrlim = -1;
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
