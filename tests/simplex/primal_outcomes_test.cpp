// The primal simplex on small LPs: every outcome (optimal, infeasible,
// unbounded in either sense), limits, the signs of duals and reduced costs
// for "G" rows, maximisation and columns with only an upper bound, the
// phase-1 mode, and the install rules (an inconsistent basis is an error, a
// read of the record never changes it).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "common/small_lp.h"
#include "model/model.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

using tarvo_test::SmallLp;

constexpr double kInf = 1e30;

class PrimalOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    fresh();
  }
  void TearDown() override {
    primal_freeglp(p_);
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  void fresh() {
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  void load(const SmallLp &lp) { tarvo_test::load_small_lp(model_, lp); }
  int status() {
    int s = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &s), 0);
    return s;
  }
  double pobj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
  bool load_netlib(const char *name) {
    std::string path = tarvo_test::netlib_path(name);
    if (!std::filesystem::exists(path)) return false;
    return ZQreadMPSFile(model_, path.c_str(), 1) == 0;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  pglp *p_ = nullptr;
};

// min x + y  s.t.  x + y >= 2 (G),  x - y <= 1 (L)
SmallLp g_row_lp() {
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {2, 1};
  lp.types = "GL";
  lp.beg = {0, 2, 4};
  lp.rows = {0, 1, 0, 1};
  lp.vals = {1, 1, 1, -1};
  lp.lb = {0, 0};
  lp.ub = {kInf, kInf};
  return lp;
}

struct OutcomeCase {
  const char *name;
  SmallLp lp;
  int method;
  int iusol;
  int status;
  double obj;
};

std::vector<OutcomeCase> outcome_cases() {
  std::vector<OutcomeCase> v;
  v.push_back({"g_row_min", g_row_lp(), 1, 0, ZQ_STATUS_BASIC_OPTIMAL, 2.0});
  v.push_back({"g_row_phase1_mode", g_row_lp(), 1, 1, ZQ_STATUS_BASIC_OPTIMAL, 2.0});
  {
    // max x + 2y  s.t.  x + y <= 4,  x <= 3  -> 8
    SmallLp lp;
    lp.objsense = -1;
    lp.c = {1, 2};
    lp.b = {4, 3};
    lp.types = "LL";
    lp.beg = {0, 2, 3};
    lp.rows = {0, 1, 0};
    lp.vals = {1, 1, 1};
    lp.lb = {0, 0};
    lp.ub = {kInf, kInf};
    v.push_back({"max", lp, 1, 0, ZQ_STATUS_BASIC_OPTIMAL, 8.0});
  }
  {
    // x + y <= 1 and x + y >= 3: infeasible
    SmallLp lp;
    lp.c = {1, 1};
    lp.b = {1, 3};
    lp.types = "LG";
    lp.beg = {0, 2, 4};
    lp.rows = {0, 1, 0, 1};
    lp.vals = {1, 1, 1, 1};
    lp.lb = {0, 0};
    lp.ub = {kInf, kInf};
    v.push_back({"infeasible", lp, 1, 0, ZQ_STATUS_INFEASIBLE, 0.0});
    v.push_back({"infeasible_phase1_mode", lp, 1, 1, ZQ_STATUS_INFEASIBLE, 0.0});
  }
  {
    // min 1e9 x + 1e9 y  s.t.  x + y >= 2: the costs outweigh the weight of
    // the infeasibility, so the composite objective rests at the infeasible
    // start; a feasibility run shows the model feasible -> 2e9.
    SmallLp lp = g_row_lp();
    lp.c = {1e9, 1e9};
    v.push_back({"costs_outweigh_infeasibility", lp, 1, 0, ZQ_STATUS_BASIC_OPTIMAL, 2e9});
  }
  {
    // min -x - y, 0 <= x <= 2, x + y <= 10: x reaches its upper bound by a
    // bound flip (the row would allow 10), y takes the rest.
    SmallLp lp;
    lp.c = {-1, -1};
    lp.b = {10};
    lp.types = "L";
    lp.beg = {0, 1, 2};
    lp.rows = {0, 0};
    lp.vals = {1, 1};
    lp.lb = {0, 0};
    lp.ub = {2, kInf};
    v.push_back({"bound_flip", lp, 1, 0, ZQ_STATUS_BASIC_OPTIMAL, -10.0});
  }
  {
    // min -x  s.t.  x - y <= 1: unbounded below
    SmallLp lp;
    lp.c = {-1, 0};
    lp.b = {1};
    lp.types = "L";
    lp.beg = {0, 1, 2};
    lp.rows = {0, 0};
    lp.vals = {1, -1};
    lp.lb = {0, 0};
    lp.ub = {kInf, kInf};
    v.push_back({"unbounded_min", lp, 1, 0, ZQ_STATUS_UNBOUNDED, -1e30});
    lp.objsense = -1;
    lp.c = {1, 0};
    v.push_back({"unbounded_max", lp, 1, 0, ZQ_STATUS_UNBOUNDED, 1e30});
  }
  {
    // min -x + z  s.t.  x + z >= -10 (G), x <= 5 with no lower bound, z free,
    // x - z = 1 (E)  -> x = 5, z = 4, objective -1
    SmallLp lp;
    lp.c = {-1, 1};
    lp.b = {-10, 1};
    lp.types = "GE";
    lp.beg = {0, 2, 4};
    lp.rows = {0, 1, 0, 1};
    lp.vals = {1, 1, 1, -1};
    lp.lb = {-kInf, -kInf};
    lp.ub = {5, kInf};
    v.push_back({"upper_only_and_free", lp, 1, 0, ZQ_STATUS_BASIC_OPTIMAL, -1.0});
  }
  {
    // an empty column with a bounded range and negative cost: it goes to its
    // upper bound without any pivot; a column 0 <= y <= 5 with cost -1 in a
    // row y <= 3 moves to its bound by a flip or a pivot.
    SmallLp lp;
    lp.c = {-2, -1};
    lp.b = {3};
    lp.types = "L";
    lp.beg = {0, 0, 1};
    lp.rows = {0};
    lp.vals = {1};
    lp.lb = {0, 0};
    lp.ub = {1, 5};
    v.push_back({"empty_column_and_bound", lp, 1, 0, ZQ_STATUS_BASIC_OPTIMAL, -5.0});
  }
  return v;
}

TEST_F(PrimalOutcomes, EachOutcomeIsInstalledWithItsStatus) {
  for (const OutcomeCase &c : outcome_cases()) {
    SCOPED_TRACE(c.name);
    fresh();
    load(c.lp);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, c.iusol), 0);
    EXPECT_EQ(ZQsplexOptimize(model_, c.method), 0);
    EXPECT_EQ(status(), c.status);
    if (c.status == ZQ_STATUS_BASIC_OPTIMAL || c.status == ZQ_STATUS_UNBOUNDED) {
      EXPECT_NEAR(pobj(), c.obj, 1e-7 * std::max(1.0, std::fabs(c.obj)));
    }
  }
}

TEST_F(PrimalOutcomes, OptimalSlackBasisNeedsNoPivot) {
  // min x + y, x + y <= 5: the slack basis is optimal.
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {5};
  lp.types = "L";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, 1};
  lp.lb = {0, 0};
  lp.ub = {kInf, kInf};
  load(lp);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(status(), ZQ_STATUS_BASIC_OPTIMAL);
  int it = -1;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 0);
  std::vector<int> cb(2), rb(1);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  EXPECT_EQ(cb[0], -1);
  EXPECT_EQ(cb[1], -1);
  EXPECT_EQ(rb[0], 0);
}

TEST_F(PrimalOutcomes, RepeatedSolvesCountTheirOwnTime) {
  // A second solve with a time limit is not cut short by the first one's
  // start time.
  load(g_row_lp());
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  ASSERT_NE(model_->sol, nullptr);
  model_->sol->solve_time.seconds -= 1000;  // a stamp from long ago
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 100.0), 0);
  EXPECT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(status(), ZQ_STATUS_BASIC_OPTIMAL);
}

TEST_F(PrimalOutcomes, DualsFollowTheRowSenseAndTheObjectiveSense) {
  // min x + y, x + y >= 2 binding: the "G" row's dual is +1, slack 0.
  load(g_row_lp());
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  std::vector<double> y(2), s(2), dj(2), x(2);
  ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
  ASSERT_EQ(ZQgetSlacks(model_, s.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, dj.data()), 0);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  EXPECT_NEAR(y[0], 1.0, 1e-9);
  EXPECT_NEAR(s[0], 0.0, 1e-9);
  EXPECT_NEAR(s[1], 1.0 - (x[0] - x[1]), 1e-9);
  EXPECT_NEAR(dj[0], 1.0 - y[0] - y[1], 1e-9);

  // The same model maximising -x - y: every dual and reduced cost changes sign.
  fresh();
  SmallLp lp = g_row_lp();
  lp.objsense = -1;
  lp.c = {-1, -1};
  load(lp);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_NEAR(pobj(), -2.0, 1e-9);
  std::vector<double> y2(2), dj2(2);
  ASSERT_EQ(ZQgetDualSolution(model_, y2.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, dj2.data()), 0);
  EXPECT_NEAR(y2[0], -y[0], 1e-9);
  EXPECT_NEAR(y2[1], -y[1], 1e-9);
  EXPECT_NEAR(dj2[0], -dj[0], 1e-9);
  EXPECT_NEAR(dj2[1], -dj[1], 1e-9);
}

TEST_F(PrimalOutcomes, UpperOnlyColumnReportsItsOwnValueAndStatus) {
  // min -x, x <= 5 without lower bound, one row x + z >= -10 with z >= 0.
  SmallLp lp;
  lp.c = {-1, 0};
  lp.b = {-10};
  lp.types = "G";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, 1};
  lp.lb = {-kInf, 0};
  lp.ub = {5, kInf};
  load(lp);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  std::vector<double> x(2), dj(2);
  std::vector<int> cb(2), rb(1);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, dj.data()), 0);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  EXPECT_NEAR(x[0], 5.0, 1e-9);
  EXPECT_EQ(cb[0], -2);  // at its upper bound
  EXPECT_NEAR(dj[0], -1.0, 1e-9);
}

TEST_F(PrimalOutcomes, IterationLimitInBothParameterForms) {
  if (!load_netlib("afiro")) GTEST_FAIL() << "model data not found";
  // The integer form writes the limit, the double form reads it back.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, 3), 0);
  double d = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_LP_ITRLMT, &d), 0);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(ZQsplexOptimize(model_, 1), ZQERR_ITER_LIMIT);
  EXPECT_EQ(status(), ZQ_STATUS_LOADED);
  int it = 0, ps = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 3);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_PRIMAL_STATUS, &ps), 0);
  EXPECT_EQ(ps, 12);

  // The double form writes, the integer form reads; a zero limit stops after
  // the first iteration's tests.
  fresh();
  ASSERT_TRUE(load_netlib("afiro"));
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_LP_ITRLMT, 0.0), 0);
  int i = -5;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(ZQsplexOptimize(model_, 1), ZQERR_ITER_LIMIT);
}

TEST_F(PrimalOutcomes, TimeLimitStopsTheRun) {
  if (!load_netlib("adlittle")) GTEST_FAIL() << "model data not found";
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.0), 0);
  EXPECT_EQ(ZQsplexOptimize(model_, 1), ZQERR_TIME_LIMIT);
  EXPECT_EQ(status(), ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->err_optim, ZQERR_TIME_LIMIT);
}

TEST_F(PrimalOutcomes, SiftingMethodRestoresTheHostsModeBit) {
  load(g_row_lp());
  int x0 = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &x0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, x0 & ~0x10), 0);
  EXPECT_EQ(ZQsplexOptimize(model_, 11), 0);
  EXPECT_NEAR(pobj(), 2.0, 1e-9);
  int x1 = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &x1), 0);
  EXPECT_EQ(x1 & 0x10, 0);
  // A bit the host set stays set.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, x0 | 0x10), 0);
  EXPECT_EQ(ZQsplexOptimize(model_, 11), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &x1), 0);
  EXPECT_EQ(x1 & 0x10, 0x10);
  EXPECT_EQ(model_->ncons, 2);
  EXPECT_EQ(model_->nvars, 2);  // no column was added to the model
}

TEST_F(PrimalOutcomes, InstallLeavesTheRecordUnchanged) {
  load(g_row_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr) << err;
  ASSERT_EQ(psimplex(p_), 0);
  ASSERT_EQ(p_->xstat, PXSTAT_OPT);
  const std::vector<double> dual = p_->dual, dj = p_->dj;
  p_->pord = 1;  // as after a dual run
  ASSERT_EQ(zqi_spx_install_sol(p_, model_), 0);
  std::vector<double> y1(model_->sol->y, model_->sol->y + 2);
  ASSERT_EQ(zqi_spx_install_sol(p_, model_), 0);
  std::vector<double> y2(model_->sol->y, model_->sol->y + 2);
  EXPECT_EQ(p_->dual, dual);
  EXPECT_EQ(p_->dj, dj);
  EXPECT_EQ(y1, y2);
}

TEST_F(PrimalOutcomes, InconsistentBasisAtInstallIsAnError) {
  load(g_row_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr) << err;
  ASSERT_EQ(psimplex(p_), 0);
  ASSERT_EQ(p_->xstat, PXSTAT_OPT);
  // Take a basic variable out of the basis without a replacement.
  p_->cbas[p_->head[0]] = -1;
  EXPECT_EQ(zqi_spx_install_sol(p_, model_), 2015);
  EXPECT_EQ(model_->err_optim, 2015);
}

TEST_F(PrimalOutcomes, ReturnCodesMapToErrorsAndStatuses) {
  load(g_row_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  struct Row {
    int code, error;
  };
  for (const Row &r : {Row{2, 2001}, Row{3, 2019}, Row{9, 2023}, Row{10, 2088}}) {
    model_->sol->model_status = 2;
    model_->err_optim = 0;
    EXPECT_EQ(zqi_spx_ret2err(p_, r.code), r.error);
    EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_LOADED);
    EXPECT_EQ(model_->err_optim, r.error);
  }
  for (int code : {0, 1, 11, 12}) {
    model_->sol->model_status = 2;
    model_->err_optim = 0;
    EXPECT_EQ(zqi_spx_ret2err(p_, code), 0);
    EXPECT_EQ(model_->sol->model_status, 2);
    EXPECT_EQ(model_->err_optim, 0);
  }
  // The switch loop does nothing unless the run asked for a switch.
  p_->xstat = PXSTAT_OPT;
  EXPECT_EQ(zqi_spx_switch_loop(p_), 0);
  EXPECT_EQ(p_->pord, 0);
}

TEST_F(PrimalOutcomes, SolveStatisticsCountCallsWhileProfiling) {
  load(g_row_lp());
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 0x800), 0);
  if (!model_->prof_counters) {
    ASSERT_EQ(ZQIprofNew(model_), 0);
  }
  ASSERT_NE(model_->prof_counters, nullptr);
  const int before = model_->prof_counters[11].count;
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(model_->prof_counters[11].count, before + 2);
  // Without the bit nothing is counted.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 0), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(model_->prof_counters[11].count, before + 2);
}

TEST_F(PrimalOutcomes, UnexpectedExitStatusIsRefused) {
  load(g_row_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  p_->xstat = 42;
  EXPECT_EQ(zqi_spx_install_sol(p_, model_), 2015);
}

TEST_F(PrimalOutcomes, PricingClassesStayInsideTheirSlots) {
  load(g_row_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  const double values[] = {0.0, 1e-300, -1e-300, 1e300, -1e300, 3e-8, -3e-8, 1.0, -1.0};
  for (int s : {-1, -2, -3}) {
    for (double d : values) {
      p_->cbas[0] = s;
      p_->dj[0] = d;
      for (double t : {1e-7, 1e-30, 0.0}) {
        int a = pclass_a(p_, 0, t, true);
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 100);
      }
      int b = pclass_b(p_, 0);
      EXPECT_GE(b, 0);
      EXPECT_LE(b, 100);
    }
  }
  // Attractive magnitudes rank above unattractive ones.
  p_->cbas[0] = -1;
  p_->dj[0] = -4.0;
  int hi = pclass_a(p_, 0, 1e-7, false);
  p_->dj[0] = 4.0;
  int lo = pclass_a(p_, 0, 1e-7, false);
  EXPECT_GT(hi, lo);
}

TEST_F(PrimalOutcomes, HarrisPassPrefersTheLargerPivotAmongNearTies) {
  // Two L rows, both blocking the entering column at nearly the same step;
  // the second has the larger pivot and is within the relaxed minimum.
  SmallLp lp;
  lp.c = {-1};
  lp.b = {1, 2};
  lp.types = "LL";
  lp.beg = {0, 2};
  lp.rows = {0, 1};
  lp.vals = {1, 2};
  lp.lb = {0};
  lp.ub = {kInf};
  load(lp);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  pset_slackbasis(p_);
  // Logical values 1 and 2 + 1e-8: ratios 1 and 1 + 5e-9.
  p_->xb = {1.0, 2.0 + 1e-8};
  p_->rowmark = {'N', 'N'};
  p_->aq.assign(3, 0.0);
  p_->aq[0] = 1.0;
  p_->aq[1] = 2.0;
  p_->aqind = {0, 1, 0};
  p_->aqtop = 2;
  p_->npinf = 0;
  double step = 0;
  EXPECT_EQ(ratio2(p_, 1e-9, &step), 1);
  EXPECT_NEAR(step, 1.0 + 5e-9, 1e-15);
  // Outside the relaxation the smaller ratio wins.
  p_->xb[1] = 2.0 + 1e-3;
  EXPECT_EQ(ratio2(p_, 1e-9, &step), 0);
  EXPECT_NEAR(step, 1.0, 1e-15);
}

TEST_F(PrimalOutcomes, CrashPutsAFreeSingletonIntoItsEqualityRow) {
  // x free appears only in the equality row; y >= 0 in both rows.
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {3, 10};
  lp.types = "EL";
  lp.beg = {0, 1, 3};
  lp.rows = {0, 0, 1};
  lp.vals = {1, 1, 1};
  lp.lb = {-kInf, 0};
  lp.ub = {kInf, kInf};
  load(lp);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  ASSERT_EQ(plpini(p_, nullptr), 0);
  EXPECT_EQ(p_->cbas[0], 0);
  EXPECT_EQ(p_->head[0], 0);
  EXPECT_EQ(p_->cbas[p_->n + 0], -4);
  EXPECT_EQ(p_->coldstart, 0);
}

// x + y = 1 (E), x - z <= 4 (L); z fixed at 1: a fixed column and an
// equality row's logical, both nonbasic at the optimum.
SmallLp fixed_column_lp() {
  SmallLp lp;
  lp.c = {2, 3, -5};
  lp.b = {1, 4};
  lp.types = "EL";
  lp.beg = {0, 2, 3, 4};
  lp.rows = {0, 1, 0, 1};
  lp.vals = {1, 1, 1, -1};
  lp.lb = {0, 0, 1};
  lp.ub = {1, 1, 1};
  return lp;
}

// Starting statuses that put a variable with equal bounds at one of them
// (a re-solve hands fixed columns over as at lower; an equality row's
// logical comes as at a bound) are taken as fixed: the pricer must not see
// them as dual infeasible.
TEST_F(PrimalOutcomes, StartingStatusesOfFixedVariablesAreFixed) {
  load(fixed_column_lp());
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  primal_own_work(p_);  // as the primal's first step finds it
  const int n = p_->n;
  struct Case {
    int given_z, given_row0, want_y;  // statuses of z, of row 0's logical; y's status after
  } cases[] = {{-1, -1, -1}, {-2, -2, -1}, {-3, -1, -1}, {-4, -2, -1}};
  for (const Case &c : cases) {
    // x basic in row 0, row 1's logical basic in row 1.
    std::vector<int> stat = {0, -1, c.given_z, c.given_row0, 1};
    ASSERT_EQ(plpini(p_, stat.data()), 0);
    EXPECT_EQ(p_->cbas[2], -4) << c.given_z;
    EXPECT_EQ(p_->cbas[n + 0], -4) << c.given_row0;
    EXPECT_EQ(p_->cbas[1], c.want_y);
    EXPECT_GE(p_->cbas[0], 0);
    EXPECT_GE(p_->cbas[n + 1], 0);
  }
}

TEST_F(PrimalOutcomes, WarmStartFromAnOptimalBasisWithFixedColumnsNeedsNoPivot) {
  // The same LP solved by the dual, then by the primal from its basis: the
  // fixed column (cost -5, looks improvable upwards) and the equality row's
  // logical (its dual has the sign that looks improvable) stay nonbasic.
  load(fixed_column_lp());
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_EQ(status(), ZQ_STATUS_BASIC_OPTIMAL);
  const double obj = pobj();
  EXPECT_NEAR(obj, 2 - 5, 1e-12);
  std::vector<int> cb(3), rb(2);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &st), 0);
  EXPECT_EQ(status(), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(), obj, 1e-12);
  int it = -1;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &it), 0);
  EXPECT_EQ(it, 0);
}

}  // namespace
