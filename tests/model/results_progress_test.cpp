// Information read from inside a progress callback and after a solve.
#include <cstring>

#include "results_fixture.h"

namespace results_test {
namespace {

using Progress = ResultsTest;

TEST_F(Progress, MipCallbackItems) {
  solve_mip(ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetMIPCallbackInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_EQ(obj, 11.0);
  double buf = 0;
  // The item of the plain objective is refused here, not answered with the MIP objective 11.0.
  EXPECT_EQ(ZQgetMIPCallbackInfo(model_, ZQ_DINFO_POBJ, &buf), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetMIPCallbackInfo(nullptr, ZQ_DINFO_MIP_OBJ, &buf), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Progress, GenerationAndPresolveLocations) {
  load_small();
  double pct = 0;
  int cnt = 0;
  // The generation figures are set by hand, so the test depends on which field each location reads
  // and not on a real generator run.
  model_->rs_gen_percent = 40.0;
  model_->rs_gen_counts[2] = 7;
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_GEN_PROCESSING, ZQ_DINFO_GEN_PERCENT, &pct), 0);
  EXPECT_EQ(pct, 40.0);
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_GEN_END, ZQ_IINFO_GEN_ROW_NL, &cnt), 0);
  EXPECT_EQ(cnt, 7);
  // The model is loaded and has variables, yet a generation location does not answer for the
  // model's size.
  EXPECT_EQ(ZQgetCallbackInfo(model_, ZQLOC_GEN_START, ZQ_IINFO_NUM_VARS, &cnt),
            ZQERR_INFO_NOT_AVAILABLE);
  // Presolve counters only while presolve runs.
  model_->rs_presolve_counts[0] = 3;
  // The counter already holds 3, so the refusal comes from `presolve_running` being 0 and not from
  // a missing value.
  for (int item : {11900, ZQ_IINFO_NUM_VARS})
    EXPECT_EQ(ZQgetCallbackInfo(model_, ZQLOC_MIP_PRESOLVE, item, &cnt), ZQERR_INFO_NOT_AVAILABLE);
  model_->presolve_running = 1;
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_MIP_PRESOLVE, 11900, &cnt), 0);
  EXPECT_EQ(cnt, 3);
  model_->presolve_running = 0;
  EXPECT_EQ(ZQgetCallbackInfo(nullptr, ZQLOC_MIP, 11300, &cnt), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Progress, InnerSolverCountsAreAddedWhereTheyRun) {
  // Both solution blocks are needed: the LP block supplies 12 simplex and 3 barrier iterations,
  // the MIP block the rest.
  solve_lp();
  solve_mip(ZQ_STATUS_FEASIBLE);
  // A count far from the LP block's 12 makes it plain whether a result is the MIP count alone
  // (100) or the sum (112).
  model_->mipsol->sim_iter = 100;
  SplexPam *sp = model_->SplexPam_;
  int it = 0;
  // Outside a MIP search the MIP block's count stands alone.
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_MIP_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 100);
  // A local solve inside a MIP search adds the LP block's count (12).
  sp->inMIP = 1;
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_MIP_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 112);
  double d = 0;
  // The barrier location adds the LP block's count in the same way, and this item is delivered as
  // a double.
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_BARRIER, 11362, &d), 0);
  EXPECT_EQ(d, 112.0);
  // At the MIP location itself the value is plain.
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_MIP, ZQ_IINFO_MIP_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 100);
  // Progress of a running MIP: iterations of all kinds (100 + 12, 3 barrier).
  int cur = 0;
  ASSERT_EQ(ZQgetProgressInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_CUR_ITER, &cur), 0);
  EXPECT_EQ(cur, 112 + 3);  // simplex 100 + 12, barrier 0 + 3
  double best = 0;
  ASSERT_EQ(ZQgetProgressInfo(model_, ZQLOC_MIP, ZQ_DINFO_CUR_BEST_BOUND, &best), 0);
  EXPECT_EQ(best, 10.0);
  sp->inMIP = 0;
}

TEST_F(Progress, MultistartReportsItsOwnStatus) {
  solve_lp();
  // The multistart status is made different from the block's own optimal status, so each answer
  // below shows which field was read.
  model_->sol->msw_status = ZQ_STATUS_LOCAL_OPTIMAL;
  int st = 0;
  // While `inMultistart` is 0 the multistart status is ignored, even though it is set.
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_MODEL_STATUS, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  model_->SplexPam_->inMultistart = 1;
  ASSERT_EQ(ZQgetCallbackInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_MODEL_STATUS, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_LOCAL_OPTIMAL);
  // The quickback query follows the same flag as the callback query.
  ASSERT_EQ(ZQgetQuickbackInfo(model_, ZQLOC_LOCAL_NLP, ZQ_IINFO_CUR_STATUS, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_LOCAL_OPTIMAL);
  model_->SplexPam_->inMultistart = 0;
}

// With no solver running, a progress query at a simplex location must give the same return code
// and the same value as the final query, item by item.
TEST_F(Progress, NothingRunningReadsLikeTheFinalInfo) {
  solve_lp();
  model_->sol->solve_time.seconds = 4;
  const int items[] = {ZQ_DINFO_SUB_OBJ,          ZQ_DINFO_SUB_PINF,       ZQ_DINFO_CUR_OBJ,
                       ZQ_IINFO_CUR_ITER,         ZQ_DINFO_CUR_BEST_BOUND, ZQ_IINFO_CUR_STATUS,
                       ZQ_IINFO_CUR_ACTIVE_COUNT, ZQ_DINFO_CUR_TIME,       ZQ_IINFO_CUR_LP_COUNT};
  for (int item : items) {
    // Some items write an int and others a double into these buffers. Starting both from zero
    // keeps the bytes an int item leaves alone equal, so the byte comparison below works for
    // either type.
    double a = 0, b = 0;
    const int ra = ZQgetProgressInfo(model_, ZQLOC_PRIMAL_SIMPLEX, item, &a);
    const int rb = ZQgetFinalInfo(model_, item, &b);
    // The codes must agree for refused items too; the values are compared only when the query
    // succeeded.
    EXPECT_EQ(ra, rb) << item;
    if (!ra) {
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << item;
    }
  }
  double t = 0, obj = 0;
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_DINFO_CUR_TIME, &t), 0);
  EXPECT_EQ(t, 4.0);
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_DINFO_CUR_OBJ, &obj), 0);
  EXPECT_EQ(obj, 7.5);
  int iters = 0;
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_IINFO_CUR_ITER, &iters), 0);
  // The 12 simplex and 3 barrier iterations of the LP block, added together.
  EXPECT_EQ(iters, 15);
  double bound = 0;
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_DINFO_CUR_BEST_BOUND, &bound), 0);
  EXPECT_EQ(bound, 7.25);  // the dual objective of a plain solve
}

TEST_F(Progress, AnalysisStatusesAreThreeAndFour) {
  load_small();
  // Nothing has been solved, so the status can come only from the analysis block; allocating it is
  // enough to get 3.
  ASSERT_EQ(ZQallocateIISInfo(model_), 0);
  int st = 0;
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_IINFO_CUR_STATUS, &st), 0);
  EXPECT_EQ(st, 3);
  // The flag stays set until both analysis kinds have been queried through the quickback call; the
  // final query gives the same codes without it.
  model_->IISPam_->inIIS = 1;
  ASSERT_EQ(ZQgetQuickbackInfo(model_, ZQLOC_IIS_IUS, ZQ_IINFO_CUR_STATUS, &st), 0);
  EXPECT_EQ(st, 3);
  // The first block is removed before the second is allocated, so the 4 below cannot be mixed up
  // with the earlier 3.
  ZQdeleteIISInfo(&model_->iisinfo);
  ASSERT_EQ(ZQallocateIUSInfo(model_), 0);
  ASSERT_EQ(ZQgetQuickbackInfo(model_, ZQLOC_IIS_IUS, ZQ_IINFO_CUR_STATUS, &st), 0);
  EXPECT_EQ(st, 4);
  model_->IISPam_->inIIS = 0;
  ASSERT_EQ(ZQgetFinalInfo(model_, ZQ_IINFO_CUR_STATUS, &st), 0);
  EXPECT_EQ(st, 4);
}

}  // namespace
}  // namespace results_test
