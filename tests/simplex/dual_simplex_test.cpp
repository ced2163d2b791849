// The dual simplex end to end on the primal's work record: netlib models
// against their known optima with both ratio tests, and small LPs for the
// outcomes other than optimal (infeasible, dual infeasible, cutoff,
// iteration limit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "common/small_lp.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

using tarvo_test::read_optima;
using tarvo_test::SmallLp;

class DualTest : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    primal_freeglp(p_);
    EnvModelTest::TearDown();
  }
  void load(const SmallLp &lp) { tarvo_test::load_small_lp(model_, lp); }
  int run() {
    int err = 0;
    primal_freeglp(p_);
    p_ = primal_lpini(model_, &err);
    EXPECT_NE(p_, nullptr) << err;
    if (!p_) return -1;
    return dsimplex(p_);
  }
  // Structural values in the model's space.
  std::vector<double> solution() const {
    std::vector<double> x(p_->n);
    for (int j = 0; j < p_->n; ++j) {
      int s = p_->cbas[j];
      double v = s >= 0 ? p_->xb[s] : s == -2 ? p_->ub[j] : (s == -1 || s == -4) ? p_->lb[j] : 0.0;
      x[j] = p_->mirror[j] ? -v : v;
    }
    return x;
  }
  // Largest bound or row violation of x for the model's data.
  double max_violation(const std::vector<double> &x) const {
    const ZQmodel *md = model_;
    double worst = 0;
    std::vector<double> act(md->ncons, 0.0);
    for (int j = 0; j < md->nvars; ++j) {
      worst = std::max({worst, md->lb[j] - x[j], x[j] - md->ub[j]});
      int len = md->acol_len ? md->acol_len[j] : md->acol_beg[j + 1] - md->acol_beg[j];
      for (int k = md->acol_beg[j]; k < md->acol_beg[j] + len; ++k)
        act[md->arow[k]] += md->acoef[k] * x[j];
    }
    for (int i = 0; i < md->ncons; ++i) {
      double r = md->rhs[i], a = act[i], scale = 1.0 + std::fabs(r);
      double R = md->rng_val ? md->rng_val[i] : 0.0;
      char t = md->contype[i];
      double lo = -1e30, hi = 1e30;
      if (t == 'L') hi = r, lo = R != 0 ? r - std::fabs(R) : -1e30;
      if (t == 'G') lo = r, hi = R != 0 ? r + std::fabs(R) : 1e30;
      if (t == 'E') lo = hi = r, (R > 0 ? hi = r + R : lo = r + R);
      worst = std::max({worst, (lo - a) / scale, (a - hi) / scale});
    }
    return worst;
  }
  pglp *p_ = nullptr;
};

struct NetlibCase {
  const char *name;
  int dratio;     // 1 bound flipping, 0 Harris
  int phase = 0;  // 3: artificial bounds instead of the auxiliary phase 1
};

class DualNetlib : public DualTest, public ::testing::WithParamInterface<NetlibCase> {};

TEST_P(DualNetlib, ReachesKnownOptimum) {
  const NetlibCase c = GetParam();
  TARVO_READ_NETLIB(model_, c.name, 0);
  auto optima = read_optima();
  ASSERT_TRUE(optima.count(c.name));
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_DRATIO, c.dratio), 0);
  if (c.phase) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_DUAL_PHASE, c.phase), 0);
  }
  ASSERT_EQ(run(), 0);
  // A perturbed run that ends primal feasible hands the true costs' last
  // dual infeasibilities to the primal: the method switch finishes it.
  if (p_->xstat == PXSTAT_SWITCH) {
    ASSERT_EQ(zqi_spx_switch_loop(p_), 0);
  }
  ASSERT_EQ(p_->xstat, PXSTAT_OPT) << pxstat_name(p_->xstat);
  double opt = optima[c.name];
  EXPECT_NEAR(p_->objval, opt, 1e-6 * (1.0 + std::fabs(opt)));
  std::vector<double> x = solution();
  EXPECT_LT(max_violation(x), 1e-6);
  // Reported objective equals the objective of the reported point.
  double obj = model_->objconst;
  for (int j = 0; j < model_->nvars; ++j) obj += model_->cost[j] * x[j];
  EXPECT_NEAR(obj, p_->objval, 1e-7 * (1.0 + std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(
    Models, DualNetlib,
    ::testing::Values(NetlibCase{"afiro", 1}, NetlibCase{"sc50a", 1}, NetlibCase{"sc50b", 1},
                      NetlibCase{"adlittle", 1}, NetlibCase{"blend", 1}, NetlibCase{"sc105", 1},
                      NetlibCase{"share2b", 1}, NetlibCase{"kb2", 1}, NetlibCase{"recipe", 1},
                      NetlibCase{"boeing2", 1}, NetlibCase{"stocfor1", 1}, NetlibCase{"israel", 1},
                      NetlibCase{"scagr7", 1}, NetlibCase{"brandy", 1}, NetlibCase{"bore3d", 1},
                      NetlibCase{"afiro", 0}, NetlibCase{"adlittle", 0}, NetlibCase{"share2b", 0},
                      NetlibCase{"boeing2", 0}, NetlibCase{"afiro", 1, 3},
                      NetlibCase{"israel", 1, 3}, NetlibCase{"boeing2", 1, 3},
                      NetlibCase{"scfxm1", 1, 3}),
    [](const ::testing::TestParamInfo<NetlibCase> &i) {
      return std::string(i.param.name) + (i.param.dratio ? "_flip" : "_harris") +
             (i.param.phase == 3 ? "_artificial" : "");
    });

}  // namespace

namespace {

// min  x0 + x1   s.t.  x0 + x1 >= lo (row 0),  x0 - x1 <= 1 (row 1),  0 <= x <= 10
SmallLp two_by_two(double lo) {
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {lo, 1};
  lp.types = "GL";
  lp.beg = {0, 2, 4};
  lp.rows = {0, 1, 0, 1};
  lp.vals = {1, 1, 1, -1};
  lp.lb = {0, 0};
  lp.ub = {10, 10};
  return lp;
}

TEST_F(DualTest, InfeasibleRowIsProven) {
  SmallLp lp = two_by_two(25);  // x0 + x1 <= 20 by the bounds
  load(lp);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_INF) << pxstat_name(p_->xstat);
}

TEST_F(DualTest, RowWithinToleranceIsNotInfeasible) {
  // x0 + x1 >= 20 + 5e-8 with x0, x1 <= 10: violated by less than the
  // feasibility tolerance, so the answer is optimal, not infeasible.
  SmallLp lp = two_by_two(20 + 5e-8);
  load(lp);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT) << pxstat_name(p_->xstat);
  EXPECT_NEAR(p_->objval, 20.0, 1e-6);
}

TEST_F(DualTest, DualInfeasibleModelIsReported) {
  // min -x0 - x1, x0 - x1 <= 1, x0, x1 >= 0 unbounded above: unbounded.
  SmallLp lp;
  lp.c = {-1, -1};
  lp.b = {1};
  lp.types = "L";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, -1};
  lp.lb = {0, 0};
  lp.ub = {1e30, 1e30};
  load(lp);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_INFORUNB) << pxstat_name(p_->xstat);
}

// Free and one-sided columns with wrong-signed costs need phase 1; a
// maximisation reports in its own sense.
TEST_F(DualTest, PhaseOneAndMaximisation) {
  // max x0 + 2 x1 + x2,  x0 + x1 + x2 <= 4,  x1 - x2 <= 1,  x0 <= 3,
  // x0 free, x1 >= 0, x2 in [0, 2]. Lowering x0 pays for x1 and x2 up to
  // x2 = 2, x1 = 3, x0 = -1: objective 7.
  SmallLp lp;
  lp.objsense = -1;
  lp.c = {1, 2, 1};
  lp.b = {4, 1, 3};
  lp.types = "LLL";
  lp.beg = {0, 2, 4, 6};
  lp.rows = {0, 2, 0, 1, 0, 1};
  lp.vals = {1, 1, 1, 1, 1, -1};
  lp.lb = {-1e30, 0, 0};
  lp.ub = {1e30, 1e30, 2};
  load(lp);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(p_->xstat, PXSTAT_OPT) << pxstat_name(p_->xstat);
  EXPECT_NEAR(p_->objval, 7.0, 1e-9);
  EXPECT_LT(max_violation(solution()), 1e-9);
}

TEST_F(DualTest, CutoffStopsTheRunAndLeavesTheHostSettingAlone) {
  // min x0 + x1, x0 >= 4, x1 >= 4: the first pivot lifts the dual bound to
  // 4 while row 1 is still infeasible.
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {4, 4};
  lp.types = "GG";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 1};
  lp.vals = {1, 1};
  lp.lb = {0, 0};
  lp.ub = {1e30, 1e30};
  load(lp);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 1), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_CUTOFFVAL, 3.0), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_CUTOFF) << pxstat_name(p_->xstat);
  EXPECT_GT(p_->objval, 3.0);
  int use = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_SOLVER_USECUTOFFVAL, &use), 0);
  EXPECT_EQ(use, 1);
  // A second run on the same record does not apply it again.
  ASSERT_EQ(dsimplex(p_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT);
  EXPECT_NEAR(p_->objval, 8.0, 1e-9);
  // A new solve (new record) on the same settings stops again; a cutoff
  // above the optimum does not stop it.
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_CUTOFF);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_CUTOFFVAL, 9.0), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT);
  EXPECT_NEAR(p_->objval, 8.0, 1e-9);
}

TEST_F(DualTest, IterationLimitCountsLikeThePrimal) {
  SmallLp lp = two_by_two(8);
  load(lp);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, 0), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_ITERLIM);
  EXPECT_EQ(p_->iter, 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, 1), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_ITERLIM);
  EXPECT_EQ(p_->iter, 1);
}

TEST_F(DualTest, ArtificialBoundInTheFinalBasisHandsOverToThePrimal) {
  // min -x0 with x0 free and in no row: with artificial bounds the dual ends
  // with x0 on +bndinf, which is no solution; x0 leaves it as free.
  SmallLp lp;
  lp.c = {-1, 0};
  lp.b = {1};
  lp.types = "L";
  lp.beg = {0, 0, 1};
  lp.rows = {0};
  lp.vals = {1};
  lp.lb = {-1e30, 0};
  lp.ub = {1e30, 1e30};
  load(lp);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_DUAL_PHASE, 3), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_SWITCH) << pxstat_name(p_->xstat);
  EXPECT_EQ(p_->cbas[0], -3);
}

TEST_F(DualTest, TimeLimitStopsTheRun) {
  SmallLp lp = two_by_two(8);
  load(lp);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.0), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_TIMELIM) << pxstat_name(p_->xstat);
}

TEST_F(DualTest, RecoverNegatesLogicalsAtLowerOrFixedOnly) {
  SmallLp lp = two_by_two(8);
  load(lp);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr);
  // Column 0 basic, column 1 at lower, logical 0 at lower, logical 1 at upper.
  p_->cbas = {0, -1, -1, -2};
  std::vector<double> v = {1, 2, 3, 4};
  drecover(p_, v.data());
  EXPECT_EQ(v, (std::vector<double>{1, 2, -3, 4}));
  p_->cbas = {0, -1, -4, 1};
  v = {1, 2, 3, 4};
  drecover(p_, v.data());
  EXPECT_EQ(v, (std::vector<double>{1, 2, -3, 4}));
}

}  // namespace

namespace {

// A dynamic objective that swaps the two costs of the model below and
// counts its calls.
int swap_costs(pglp *p, int mode) {
  EXPECT_EQ(mode, 0);
  ++*static_cast<int *>(p->dynobj_data);
  p->cost[0] = 1;
  p->cost[1] = 2;
  return 0;
}

TEST_F(DualTest, DynamicObjectiveRewritesTheCostsTheRunOptimises) {
  // min 2 x0 + x1, x0 + x1 >= 1, both in [0, 1]: x1 = 1 on the model's own
  // costs, x0 = 1 once the hook has swapped them.
  SmallLp lp;
  lp.c = {2, 1};
  lp.b = {1};
  lp.types = "G";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, 1};
  lp.lb = {0, 0};
  lp.ub = {1, 1};
  load(lp);
  for (bool hooked : {false, true}) {
    SCOPED_TRACE(hooked ? "hooked" : "plain");
    int err = 0, calls = 0;
    primal_freeglp(p_);
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr) << err;
    if (hooked) {
      p_->dynobj = swap_costs;
      p_->dynobj_data = &calls;
    }
    ASSERT_EQ(dsimplex(p_), 0);
    ASSERT_EQ(p_->xstat, PXSTAT_OPT) << pxstat_name(p_->xstat);
    const std::vector<double> x = solution();
    EXPECT_NEAR(x[0], hooked ? 1 : 0, 1e-9);
    EXPECT_NEAR(x[1], hooked ? 0 : 1, 1e-9);
    EXPECT_NEAR(p_->objval, 1.0, 1e-9);
    if (hooked) {
      EXPECT_GE(calls, 1);
    }
  }
}

}  // namespace

namespace {

// A column that no pivot can reach (empty) keeps the reduced cost the dual
// perturbation gave it: the end of the auxiliary problem must judge the
// model at its true costs, never call a bounded feasible model "infeasible
// or unbounded".
TEST_F(DualTest, ColumnsNoPivotReachesLeaveAFeasibleModelOptimal) {
  // min 3 c0 + c1 (+ 0 c2); 2 c0 = 10; 3 c0 + 2 c1 = 21; c0 and c2 free,
  // c2 without entries: optimum 18 at (5, 3).
  const struct {
    const char *what;
    double lb2, ub2, cost2;
  } cases[] = {{"empty free column", -1e30, 1e30, 0},
               {"empty column bounded below", 0, 1e30, 0},
               {"empty column bounded above", -1e30, 0, 0}};
  for (const auto &c : cases) {
    for (int method : {ZQ_METHOD_DSIMPLEX, ZQ_METHOD_FREE}) {
      SCOPED_TRACE(std::string(c.what) + ", method " + std::to_string(method));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
      const double cost[] = {3, 1, c.cost2}, rhs[] = {10, 21};
      const double lb[] = {-1e30, 0, c.lb2}, ub[] = {1e30, 1e30, c.ub2};
      const int beg[] = {0, 2, 3, 3}, rows[] = {0, 1, 1};
      const double val[] = {2, 3, 2};
      ASSERT_EQ(ZQloadLPData(model_, 2, 3, 1, 0, cost, rhs, "EE", 3, beg, nullptr, val, rows, lb,
                             ub),
                0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
      int st = -1;
      ASSERT_EQ(ZQoptimize(model_, method, &st), 0);
      EXPECT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
      EXPECT_NEAR(obj, 18, 1e-9);
    }
  }
}

}  // namespace
