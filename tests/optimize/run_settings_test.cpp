// The call-scoped settings record: scopes merge and put the outer record
// back, the work record and model copies take the values in force, and the
// routes that steer a solver (explicit dual, low-memory presolve, barrier
// threads) reach it while the host's parameters read the same during the
// call and after it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

class RunSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    md_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(md_, nullptr) << rc;
  }
  void TearDown() override {
    if (md_) ZQdeleteModel(&md_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // min -x0 - 2 x1 with x0 + x1 <= 4, x0 - x1 >= -2, 0 <= x <= 3: optimum -7
  // at (1, 3).
  void load_small() {
    double c[] = {-1, -2}, b[] = {4, -2}, lb[] = {0, 0}, ub[] = {3, 3};
    double a[] = {1, 1, 1, -1};
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(md_, 2, 2, ZQ_MIN, 0.0, c, b, "LG", 4, beg, len, a, rows, lb, ub), 0);
  }
  int param(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetModelIntParameter(md_, id, &v), 0);
    return v;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *md_ = nullptr;
};

TEST_F(RunSettingsTest, NestedScopesMergeAndPutTheOuterRecordBack) {
  load_small();
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_SCALE, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_PRELEVEL, 6), 0);
  {
    lp_run_settings outer;
    outer.lp_scale = 0;
    outer.lp_prelevel = 0;
    const run_settings_scope a(md_, outer);
    {
      lp_run_settings inner;
      inner.lp_scale = 1;
      const run_settings_scope b(md_, inner);
      EXPECT_EQ(run_lp_scale(md_), 1);
      EXPECT_EQ(run_lp_prelevel(md_), 0) << "the outer override holds where the inner keeps";
      EXPECT_EQ(run_prob_to_solve(md_), 0);
    }
    EXPECT_EQ(run_lp_scale(md_), 0);
    EXPECT_EQ(run_lp_prelevel(md_), 0);
    // The host's parameters are never written.
    EXPECT_EQ(param(ZQ_IPARAM_LP_SCALE), 3);
    EXPECT_EQ(param(ZQ_IPARAM_LP_PRELEVEL), 6);
  }
  EXPECT_EQ(md_->run_settings, nullptr);
  EXPECT_EQ(run_lp_scale(md_), 3);
  EXPECT_EQ(run_lp_prelevel(md_), 6);
}

// Copies made while a steered call runs (presolved children, dual models,
// concurrent racers) run as the call does; outside a call they take the
// host's values.
TEST_F(RunSettingsTest, CopiesTakeTheValuesInForce) {
  load_small();
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_PRELEVEL, 6), 0);
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_NLP_PRELEVEL, 0), 0);
  int rc = 0;
  ZQmodel *during = nullptr;
  {
    lp_run_settings s;
    s.lp_prelevel = 0;
    s.nlp_prelevel = 2;
    s.in_concurrent = 1;
    const run_settings_scope scope(md_, s);
    during = ZQcopyModel(md_, &rc);
  }
  ZQmodel *after = ZQcopyModel(md_, &rc);
  ASSERT_NE(during, nullptr) << rc;
  ASSERT_NE(after, nullptr) << rc;
  EXPECT_EQ(during->SplexPam_->lp_prelevel, 0);
  EXPECT_EQ(during->NLPPam_->nlp_prelevel, 2);
  EXPECT_EQ(during->SplexPam_->inConcurrent, 1);
  EXPECT_EQ(during->run_settings, nullptr) << "the record stays with the model it was handed to";
  EXPECT_EQ(after->SplexPam_->lp_prelevel, 6);
  EXPECT_EQ(after->NLPPam_->nlp_prelevel, 0);
  EXPECT_EQ(after->SplexPam_->inConcurrent, 0);
  ZQdeleteModel(&during);
  ZQdeleteModel(&after);
}

// The scaling a retry hands down reaches the work record it builds.
TEST_F(RunSettingsTest, WorkRecordTakesTheHandedDownScaling) {
  load_small();
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_SCALE, 1), 0);
  int err = 0;
  glp *plain = spx_lpini_model(md_, &err);
  ASSERT_NE(plain, nullptr) << err;
  EXPECT_EQ(plain->scale, 1);
  freeglp(plain);
  lp_run_settings s;
  s.lp_scale = 0;
  const run_settings_scope scope(md_, s);
  glp *unscaled = spx_lpini_model(md_, &err);
  ASSERT_NE(unscaled, nullptr) << err;
  EXPECT_EQ(unscaled->scale, 0);
  freeglp(unscaled);
}

// The limits of one solve merge like the other fields (an empty double keeps
// the outer value), reach copies made during the scope and the work record
// built under it, and leave the host's parameters as set.
TEST_F(RunSettingsTest, SolveLimitsMergeReachCopiesAndTheWorkRecord) {
  load_small();
  ASSERT_EQ(ZQsetModelDouParameter(md_, ZQ_DPARAM_SOLVER_TIMLMT, 500.0), 0);
  ASSERT_EQ(ZQsetModelDouParameter(md_, ZQ_DPARAM_LP_ITRLMT, 9000.0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_SPLEX_DPRICING, 1), 0);
  int rc = 0;
  ZQmodel *during = nullptr;
  {
    lp_run_settings outer;
    outer.solver_timlmt = 7.0;
    outer.lp_itrlmt = 40.0;
    const run_settings_scope a(md_, outer);
    lp_run_settings inner;
    inner.lp_itrlmt = 30.0;
    inner.splex_dpricing = 2;
    inner.solver_usecutoffval = 0;
    const run_settings_scope b(md_, inner);
    EXPECT_EQ(run_solver_timlmt(md_), 7.0) << "the outer limit holds where the inner keeps";
    EXPECT_EQ(run_lp_itrlmt(md_), 30.0);
    EXPECT_EQ(run_splex_dpricing(md_), 2);
    EXPECT_TRUE(run_steers_cutoff(md_));
    EXPECT_EQ(run_solver_feastol(md_), md_->SplexPam_->solver_feastol);
    int err = 0;
    glp *g = spx_lpini_model(md_, &err);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_EQ(g->timlim, 7.0);
    EXPECT_EQ(g->itrlim, 30.0);
    EXPECT_EQ(g->dpricing, 2);
    freeglp(g);
    during = ZQcopyModel(md_, &rc);
  }
  ASSERT_NE(during, nullptr) << rc;
  EXPECT_EQ(during->SolverPam_->solver_timlmt, 7.0);
  EXPECT_EQ(during->SplexPam_->lp_itrlmt, 30.0);
  EXPECT_EQ(during->SplexPam_->splex_dpricing, 2);
  ZQdeleteModel(&during);
  EXPECT_FALSE(run_steers_cutoff(md_));
  EXPECT_EQ(run_solver_timlmt(md_), 500.0);
  double v = 0;
  ASSERT_EQ(ZQgetModelDouParameter(md_, ZQ_DPARAM_LP_ITRLMT, &v), 0);
  EXPECT_EQ(v, 9000.0);
  EXPECT_EQ(param(ZQ_IPARAM_SPLEX_DPRICING), 1);
}

// A handed-down optimality tolerance reaches the work record built under
// it, an inner scope that keeps it sees the outer one, and the host's
// parameter stays as set.
TEST_F(RunSettingsTest, WorkRecordTakesTheHandedDownOptimalityTolerance) {
  load_small();
  ASSERT_EQ(ZQsetModelDouParameter(md_, ZQ_DPARAM_SOLVER_OPTTOL, 1e-6), 0);
  EXPECT_EQ(run_solver_opttol(md_), 1e-6);
  int err = 0;
  {
    lp_run_settings s;
    s.solver_opttol = 1e-8;
    const run_settings_scope outer(md_, s);
    lp_run_settings keep;
    keep.lp_scale = 0;
    const run_settings_scope inner(md_, keep);
    EXPECT_EQ(run_solver_opttol(md_), 1e-8);
    glp *g = spx_lpini_model(md_, &err);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_EQ(g->ceps0, 1e-8);
    freeglp(g);
    double v = 0;
    ASSERT_EQ(ZQgetModelDouParameter(md_, ZQ_DPARAM_SOLVER_OPTTOL, &v), 0);
    EXPECT_EQ(v, 1e-6);
  }
  EXPECT_EQ(run_solver_opttol(md_), 1e-6);
  glp *g = spx_lpini_model(md_, &err);
  ASSERT_NE(g, nullptr) << err;
  EXPECT_EQ(g->ceps0, 1e-6);
  freeglp(g);
}

// What a progress callback reads of the host model's steered parameters, on
// every call on that model (models the route builds, like the explicit dual,
// pass the callback on with settings of their own).
struct ParamReads {
  ZQmodel *host = nullptr;
  std::vector<int> scale, prelevel, prob, ipm_threads;
};

int read_params(ZQmodel *model, int, void *data) {
  auto *r = static_cast<ParamReads *>(data);
  if (model != r->host) return 0;
  int v = 0;
  ZQgetModelIntParameter(model, ZQ_IPARAM_LP_SCALE, &v);
  r->scale.push_back(v);
  ZQgetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, &v);
  r->prelevel.push_back(v);
  ZQgetModelIntParameter(model, ZQ_IPARAM_PROB_TO_SOLVE, &v);
  r->prob.push_back(v);
  ZQgetModelIntParameter(model, ZQ_IPARAM_IPM_NUM_THREADS, &v);
  r->ipm_threads.push_back(v);
  return 0;
}

// Each steered route solves the model right and leaves the host's values
// in place for a callback during the call and a getter after it.
TEST_F(RunSettingsTest, SteeredRoutesLeaveTheHostParametersAsSet) {
  struct Case {
    const char *name;
    int method, scale, prelevel, prob, threads;
  };
  const Case cases[] = {
      {"explicit dual", ZQ_METHOD_FREE, 3, 6, 2, 1},
      {"low-memory presolve", ZQ_METHOD_FREE, -1, 8192 | 6, 0, 1},
      {"barrier with settled threads", ZQ_METHOD_BARRIER, -1, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load_small();
    ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_SCALE, c.scale), 0);
    ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_LP_PRELEVEL, c.prelevel), 0);
    ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_PROB_TO_SOLVE, c.prob), 0);
    ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_IPM_NUM_THREADS, c.threads), 0);
    if (c.method == ZQ_METHOD_BARRIER) {
      ASSERT_EQ(ZQsetModelIntParameter(md_, ZQ_IPARAM_NUM_THREADS, 3), 0);
    }
    ParamReads reads;
    reads.host = md_;
    ASSERT_EQ(ZQsetCallback(md_, read_params, &reads), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(md_, c.method, &status), 0);
    EXPECT_TRUE(status == ZQ_STATUS_BASIC_OPTIMAL || status == ZQ_STATUS_OPTIMAL) << status;
    EXPECT_NEAR(md_->sol->pobj, -7.0, 1e-6);
    ASSERT_FALSE(reads.scale.empty()) << "no progress callback during the call";
    for (size_t k = 0; k < reads.scale.size(); ++k) {
      EXPECT_EQ(reads.scale[k], c.scale);
      EXPECT_EQ(reads.prelevel[k], c.prelevel);
      EXPECT_EQ(reads.prob[k], c.prob);
      EXPECT_EQ(reads.ipm_threads[k], c.threads);
    }
    EXPECT_EQ(param(ZQ_IPARAM_LP_SCALE), c.scale);
    EXPECT_EQ(param(ZQ_IPARAM_LP_PRELEVEL), c.prelevel);
    EXPECT_EQ(param(ZQ_IPARAM_PROB_TO_SOLVE), c.prob);
    EXPECT_EQ(param(ZQ_IPARAM_IPM_NUM_THREADS), c.threads);
    EXPECT_EQ(md_->run_settings, nullptr);
    // The settings did reach the solvers: the low-memory route keeps no
    // continuous presolve, the barrier ran with the settled thread count.
    if (c.prelevel & 8192) {
      EXPECT_EQ(md_->prep_stack, nullptr);
    }
    if (c.method == ZQ_METHOD_BARRIER) {
      EXPECT_EQ(md_->sol->bar_threads, 3);
    }
  }
}

}  // namespace
