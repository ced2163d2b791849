// Iteration and factorisation counts of the LP route: the factorisation
// counters read from a work record's engine, and the running totals that
// the optimize entry clears and an explicit-dual solve keeps.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "lu/lu.h"
#include "optimize/optimize.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

class LpCounters : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // min -x - y with x + y <= 4, x - y <= 1, 0 <= x, y <= 3.
    double c[] = {-1, -1}, b[] = {4, 1}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1, 1, -1};
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, ZQ_MIN, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  }
  void TearDown() override {
    if (record_) freeglp(record_);
    EnvModelTest::TearDown();
  }
  glp *record_ = nullptr;
};

TEST_F(LpCounters, FactorisationCountersComeFromTheEngine) {
  int rc = 0;
  record_ = spx_lpini_model(model_, &rc);
  ASSERT_NE(record_, nullptr) << rc;
  // Without an LP block nothing is counted (and nothing breaks).
  EXPECT_EQ(update_lufact_count(model_, record_), 0);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ZQsol *s = model_->sol;
  ZQI_spx_set_biden(record_, record_->cbas, record_->rbas);
  ASSERT_EQ(spx_factor(record_), 0);
  ASSERT_EQ(spx_factor(record_), 0);
  int ok = -1, stb = -1, all = -1;
  ASSERT_EQ(ZQI_lu_get_iinfo(record_, 21500, &ok), 0);
  ASSERT_EQ(ZQI_lu_get_iinfo(record_, 21501, &stb), 0);
  ASSERT_EQ(ZQI_lu_get_iinfo(record_, 21502, &all), 0);
  ASSERT_GE(all, 2);
  s->nfact_ok = 1;  // counts of an earlier attempt of the same call
  EXPECT_EQ(update_lufact_count(model_, record_), 0);
  EXPECT_EQ(s->nfact_ok, ok + 1);
  EXPECT_EQ(s->nfact_stb, stb);
  EXPECT_EQ(s->nfact, all);
  EXPECT_EQ(s->run_nfact, 0);
  EXPECT_EQ(update_lubase_count(model_, record_), 0);
  EXPECT_EQ(update_lubase_count(model_, record_), 0);
  EXPECT_EQ(s->run_nfact_ok, 2 * ok);
  EXPECT_EQ(s->run_nfact, 2 * all);
  EXPECT_EQ(update_lufact_count(model_, nullptr), 0);
  EXPECT_EQ(s->nfact, all);
}

// The solve's factorisations are counted even though the work record itself
// factorises its final basis only when something reads the factors.
TEST_F(LpCounters, ASolveCountsItsFactorisations) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, nullptr), 0);
  int ok = -1, all = -1;
  ASSERT_EQ(ZQgetInfo(model_, 21500, &ok), 0);
  ASSERT_EQ(ZQgetInfo(model_, 21502, &all), 0);
  EXPECT_GE(ok, 1);
  EXPECT_GE(all, ok);
}

TEST_F(LpCounters, RunningTotalsCollectAttemptsAndTheEntryClearsThem) {
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ZQsol *s = model_->sol;
  s->sim_iter = 5;
  s->bar_iter = 2;
  s->nlp_iter = 1;
  s->nfact_ok = s->nfact_stb = 1;
  s->nfact = 3;
  opt_totals_add_current(s);
  opt_totals_add_current(s);
  EXPECT_EQ(s->run_sim_iter, 10);
  EXPECT_EQ(s->run_bar_iter, 4);
  EXPECT_EQ(s->run_nlp_iter, 2);
  EXPECT_EQ(s->run_nfact, 6);
  EXPECT_EQ(s->run_nfact_stb, 2);
  // A reoptimization inside an explicit-dual solve continues from them: its
  // iteration count includes the carried total, which is then used up.
  model_->SplexPam_->inDual = 1;
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  model_->SplexPam_->inDual = 0;
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_GT(s->sim_iter, 10);
  EXPECT_EQ(s->run_sim_iter, 0);
  EXPECT_EQ(s->run_nfact, 6);
  // The host's own call starts from nothing.
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  EXPECT_EQ(s->run_sim_iter, 0);
  EXPECT_EQ(s->run_bar_iter, 0);
  EXPECT_EQ(s->run_nlp_iter, 0);
  EXPECT_EQ(s->run_nfact_ok + s->run_nfact_stb + s->run_nfact, 0);
}

// Each call counts its own iterations: a warm re-solve on the resident
// record does not report the iterations of the call before it.
TEST_F(LpCounters, EachCallCountsItsOwnIterations) {
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  const double first = model_->sol->sim_iter;
  EXPECT_GT(first, 0);
  ASSERT_NE(model_->glp_, nullptr);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_LT(model_->sol->sim_iter, first);
  EXPECT_EQ(model_->sol->run_sim_iter, 0);
}

}  // namespace
