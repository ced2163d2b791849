// The primal's decisions around its iterations: the alternative termination
// test, the cycling reactions of the progress check (column exclusion and the
// LU pivot-candidate count), the repeated bound flip, the conditioning check
// of the starting basis and the walk over alternative optimal bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "common/small_lp.h"
#include "model/model.h"
#include "model/results.h"
#include "simplex/primal.h"
#include "simplex/primal_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::SmallLp;

constexpr double kInf = 1e30;

class PrimalTermination : public tarvo_test::PrimalRecordTest {
 protected:
  void TearDown() override {
    if (model_) ZQfreeObjPool(model_);
    PrimalRecordTest::TearDown();
  }
  // Installs the statuses, factorises and prices as the main loop does after
  // a refactorisation.
  void start(std::vector<int> stat) {
    ASSERT_EQ(plpini(p_, stat.data()), 0);
    ASSERT_EQ(pbasupd(p_), 0);
    pdrhs(p_);
    pcalcrdc(p_);
  }
  int lu_ratrange() {
    int v = -1;
    EXPECT_EQ(ZQI_lu_get_ipar(p_, 1000, &v), 0);
    return v;
  }
  double lu_threshold() {
    double v = -1;
    EXPECT_EQ(ZQI_lu_get_dpar(p_, 1103, &v), 0);
    return v;
  }
};

// min c0 x0 + c1 x1  s.t.  x0 + x1 <= 10,  0 <= x0 <= u0,  x1 >= 0
SmallLp one_row_lp(double c0, double c1, double u0) {
  SmallLp lp;
  lp.c = {c0, c1};
  lp.b = {10};
  lp.types.push_back('L');
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, 1};
  lp.lb = {0, 0};
  lp.ub = {u0, kInf};
  return lp;
}

TEST_F(PrimalTermination, CheckRdcDecidesOnAFreshFactorisationOnly) {
  build(one_row_lp(-1, 0, kInf));
  // x0, x1 nonbasic at their lower bounds, the logical basic.
  struct Row {
    bool dinf;
    int fiter, npinf, pertflag, dpswitch;
    int result, xstat, wfact;
  };
  const Row rows[] = {
      // Dual infeasible.
      {true, 0, 0, 0, 1, 2, PXSTAT_SWITCH, WFACT_NO},
      {true, 0, 2, 0, 1, 1, PXSTAT_INF, WFACT_NO},
      {true, 3, 0, 0, 1, 0, PXSTAT_CONT, WFACT_CHKOPT},
      {true, 3, 1, 0, 1, 0, PXSTAT_CONT, WFACT_CHKFSB},
      // Dual feasible with a perturbation in force.
      {false, 0, 0, 1, 1, 0, PXSTAT_CONT, WFACT_ENDPERT},
      {false, 0, 1, 1, 1, 2, PXSTAT_SWITCH, WFACT_NO},
      {false, 0, 1, 1, 0, 0, PXSTAT_CONT, WFACT_ENDPERT},
      // Dual feasible.
      {false, 0, 0, 0, 1, 1, PXSTAT_OPT, WFACT_NO},
      {false, 0, 1, 0, 1, 1, PXSTAT_INF, WFACT_NO},
      {false, 2, 0, 0, 1, 0, PXSTAT_CONT, WFACT_CHKOPT},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "dinf=" << r.dinf << " fiter=" << r.fiter
                                    << " npinf=" << r.npinf << " pert=" << r.pertflag);
    p_->cbas = {-1, -1, 0};
    p_->head = {2};
    p_->dj = {r.dinf ? -1.0 : 1.0, 0.0, 0.0};
    p_->fiter = r.fiter;
    p_->npinf = r.npinf;
    p_->pertflag = r.pertflag;
    p_->dpswitch = r.dpswitch;
    p_->xstat = PXSTAT_CONT;
    p_->wfact = WFACT_NO;
    EXPECT_EQ(check_rdc(p_), r.result);
    EXPECT_EQ(p_->xstat, r.xstat);
    EXPECT_EQ(p_->wfact, r.wfact);
    EXPECT_EQ(p_->ndinf, r.dinf ? 1 : 0);
    if (r.wfact == WFACT_ENDPERT) {
      EXPECT_EQ(p_->pertflag, 0);
    }
  }
}

// Rows left infeasible and no reduced cost beyond the tolerance, but x0
// (unbounded above) has a phase-one reduced cost of a twentieth of it: the
// tolerance drops once, to a hundredth, and the run goes on; the next test
// of the same run, with a candidate below even the lowered tolerance, ends
// infeasible, also where the minimum would allow another drop.
TEST_F(PrimalTermination, CheckRdcLowersTheToleranceOnceForASmallPhaseOneCandidate) {
  build(one_row_lp(-1, 0, kInf));
  for (const double ceps : {1e-7, 1e-5}) {
    SCOPED_TRACE(testing::Message() << "ceps=" << ceps);
    p_->ceps = ceps;
    p_->p1ceps = false;
    p_->cbas = {-1, -1, 0};
    p_->head = {2};
    p_->fiter = 0;
    p_->npinf = 1;
    p_->pertflag = 0;
    p_->xstat = PXSTAT_CONT;
    p_->wfact = WFACT_NO;
    const double tol = pprice_tol(p_);
    p_->dj = {-0.05 * tol, 0.0, 0.0};
    EXPECT_EQ(check_rdc(p_), 0);
    EXPECT_EQ(p_->xstat, PXSTAT_CONT);
    EXPECT_DOUBLE_EQ(p_->ceps, std::max(p_->cepsmin, 1e-3 * ceps));
    EXPECT_TRUE(p_->p1ceps);
    p_->dj = {-0.2 * pprice_tol(p_), 0.0, 0.0};
    EXPECT_EQ(check_rdc(p_), 1);
    EXPECT_EQ(p_->xstat, PXSTAT_INF);
  }
}

TEST_F(PrimalTermination, CyclingColumnIsExcludedAndTheCandidateCountFollows) {
  build(one_row_lp(-1, 0, kInf));
  struct Row {
    int ratrange, ratrange0, expect;
  };
  // Down to 3 candidates while above 2 (and not 3 already); back to 4 when
  // the count had fallen to 2 or below and the start allowed more than 3.
  const Row rows[] = {{4, 4, 3}, {3, 4, 3}, {2, 4, 4}, {2, 3, 2}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "ratrange=" << r.ratrange << " ratrange0=" << r.ratrange0);
    ASSERT_EQ(ZQI_lu_set_ipar(p_, 1000, r.ratrange), 0);
    p_->ratrange = r.ratrange;
    p_->ratrange0 = r.ratrange0;
    p_->colflag.assign(3, 0);
    p_->nexclude = 0;
    p_->kcycle = 5;
    p_->iter = 100;
    p_->simhist.reset(64);
    // Column 1 entered five times among the last fifteen pivots.
    for (int k = 0; k < 15; ++k) {
      phist_entry e;
      e.iter = 80 + k;
      e.pivj = (k % 3 == 2) ? 1 : 0;
      e.pivi = 0;
      e.vleave = 2;
      p_->simhist.push(e);
    }
    EXPECT_EQ(pprogress(p_), 0);
    EXPECT_EQ(p_->colflag[1] & PCOL_EXCLUDED, PCOL_EXCLUDED);
    EXPECT_EQ(p_->colflag[0], 0);
    EXPECT_EQ(p_->nexclude, 1);
    EXPECT_EQ(p_->kcycle, 6);
    EXPECT_EQ(p_->ratrange, r.expect);
    EXPECT_EQ(lu_ratrange(), r.expect);
  }
}

TEST_F(PrimalTermination, CyclingThresholdAndSteadyImprovement) {
  build(one_row_lp(-1, 0, kInf));
  // The cycling threshold ends the run: a switch while one is left,
  // numerical difficulties otherwise.
  p_->kcycle = 20;
  p_->dpswitch = 0;
  EXPECT_EQ(pprogress(p_), 3);
  p_->dpswitch = 1;
  EXPECT_EQ(pprogress(p_), 2);

  // After more than thirty improving checks the candidate count climbs back
  // by one towards its value at the start.
  p_->kcycle = 5;
  p_->simhist.reset(64);
  ASSERT_EQ(ZQI_lu_set_ipar(p_, 1000, 3), 0);
  p_->ratrange = 3;
  p_->ratrange0 = 4;
  p_->nimprove = 30;
  p_->sumpinf_r = 0;
  p_->sumpinf_last = 5;
  p_->sumpinf_best = 5;
  EXPECT_EQ(pprogress(p_), 0);
  EXPECT_EQ(p_->nimprove, 31);
  EXPECT_EQ(lu_ratrange(), 4);
  // It never climbs past the starting value.
  p_->sumpinf_r = 0;
  p_->sumpinf_last = 5;
  p_->sumpinf_best = 5;
  EXPECT_EQ(pprogress(p_), 0);
  EXPECT_EQ(lu_ratrange(), 4);
}

TEST_F(PrimalTermination, RepeatedBoundFlipOnAFreshFactorisation) {
  // x0 in [0, 1] flips (the row allows a step of 10); the history says it
  // just did the same flip.
  struct Row {
    double c1;
    int fiter;
  };
  for (const Row r : {Row{0, 0}, Row{-0.5, 0}, Row{0, 1}}) {
    SCOPED_TRACE(testing::Message() << "c1=" << r.c1 << " fiter=" << r.fiter);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    build(one_row_lp(-1, r.c1, 1));
    start({-1, -1, 0});
    ASSERT_LT(p_->dj[0], 0);
    phist_entry e;
    e.pivj = 0;
    e.pivi = -1;
    p_->simhist.push(e);
    p_->fiter = r.fiter;
    const int dps = p_->dpswitch;
    const int res = pgetpj(p_);
    if (r.fiter > 0) {
      // Updates since the factorisation: refactorise first.
      EXPECT_EQ(res, 0);
      EXPECT_EQ(p_->wfact, WFACT_CYCLING);
      EXPECT_EQ(p_->cbas[0], -1);
    } else if (r.c1 < 0) {
      // Another candidate exists: it enters instead.
      EXPECT_EQ(res, 0);
      EXPECT_EQ(p_->pivj, 1);
      EXPECT_EQ(p_->cbas[1], 0);
      EXPECT_NE(p_->cbas[0], -2);
    } else {
      // Nothing else can move: no final status is claimed from this basis.
      EXPECT_EQ(res, 2);
      EXPECT_EQ(p_->xstat, PXSTAT_SWITCH);
      EXPECT_EQ(p_->dpswitch, dps + 1);
      EXPECT_EQ(p_->cbas[0], -1);
    }
  }
}

TEST_F(PrimalTermination, StartingBasisConditionRaisesTheThreshold) {
  struct Row {
    double a0, a1, expect;
  };
  // Two structurals basic on a diagonal: cond = a0 / a1.
  for (const Row r : {Row{1e4, 1e-7, 0.375}, Row{1, 3e-8, 0.1825}, Row{1, 1, 0.01}}) {
    SCOPED_TRACE(testing::Message() << "a0=" << r.a0 << " a1=" << r.a1);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    SmallLp lp;
    lp.c = {1, 1};
    lp.b = {1, 1};
    lp.types = "LL";
    lp.beg = {0, 1, 2};
    lp.rows = {0, 1};
    lp.vals = {r.a0, r.a1};
    lp.lb = {0, 0};
    lp.ub = {kInf, kInf};
    build(lp);
    ASSERT_EQ(ZQI_lu_set_dpar(p_, 1103, 0.01), 0);
    std::vector<int> stat = {0, 1, -1, -1};
    ASSERT_EQ(plpini(p_, stat.data()), 0);
    EXPECT_EQ(p_->coldstart, 0);
    EXPECT_EQ(p_->cbas[0], 0);
    EXPECT_EQ(p_->cbas[1], 1);
    EXPECT_NEAR(lu_threshold(), r.expect, 1e-12);
  }
}

// Three rows, x0 basic in row 0, the other positions held by logicals.
class PrimalOptPool : public PrimalTermination {
 protected:
  void SetUp() override {
    PrimalTermination::SetUp();
    SmallLp lp;
    lp.c = {1, 1};
    lp.b = {10, 10, 10};
    lp.types = "LLL";
    lp.beg = {0, 2, 4};
    lp.rows = {0, 1, 1, 2};
    lp.vals = {1, 1, 1, 1};
    lp.lb = {0, 0};
    lp.ub = {10, 10};
    build(lp);
    p_->cbas = {0, -1, -1, 1, 2};
    p_->head = {0, 3, 4};
    p_->xb = {1, 0, 0};
    p_->dj = {0, 0, 0, 0, 0};
    p_->rowmark = {'N', 'L', 'L'};
    p_->xstat = PXSTAT_CONT;
    p_->altopt = 2;
    p_->pivj = 0;
    p_->pivi = 0;
    // As while the next-basic-solution enumeration runs: the pool files a
    // basis it already holds as a re-hit.
    model_->SplexPam_->altOptFlags |= 1 << 27;
  }
  void TearDown() override {
    model_->SplexPam_->altOptFlags = 0;
    PrimalTermination::TearDown();
  }
  int pool_size() { return KKT_getSize(model_->kkt_objpool_lp); }
};

TEST_F(PrimalOptPool, UniqueOptimumOffersNothing) {
  int rc = 0;
  model_->kkt_objpool_lp = KKT_create_pool(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  p_->dj = {0, 2, 3, 0, 0};  // every nonbasic reduced cost away from zero
  int nfound = 0, ncalls = 0;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT);
  EXPECT_EQ(pool_size(), 0);
  // The termination test leaves an optimal basis to the walk.
  p_->xstat = PXSTAT_CONT;
  p_->dj = {0, 0, 0, 0, 0};
  p_->ndinf = 0;
  p_->npinf = 0;
  p_->fiter = 0;
  p_->nsuper = 0;
  EXPECT_EQ(pcheckterm(p_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
}

TEST_F(PrimalOptPool, StopsAfterAsManyNewBasesAsRows) {
  int rc = 0;
  model_->kkt_objpool_lp = KKT_create_pool(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  p_->optpool = {1, 2, 1, 2, 1};  // five degrees of freedom: min(2^5, m = 3, limit)
  int nfound = 0, ncalls = 0;
  p_->xb[0] = 1;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  p_->xb[0] = 2;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  EXPECT_EQ(nfound, 2);
  EXPECT_EQ(pool_size(), 2);
  // A basis met before resets the run of new ones.
  p_->xb[0] = 1;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  EXPECT_EQ(nfound, 0);
  EXPECT_EQ(pool_size(), 2);
  for (double x : {3.0, 4.0}) {
    p_->xb[0] = x;
    EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  }
  p_->xb[0] = 5;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 11);
  EXPECT_EQ(pool_size(), 5);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
  // A known basis while the pool is at its limit: the pool is full.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLPOOL_LIM, 5), 0);
  p_->xb[0] = 2;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 10);
  // No pivot yet: nothing is offered.
  p_->xb[0] = 6;
  p_->pivj = -1;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  EXPECT_EQ(pool_size(), 5);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
}

TEST_F(PrimalOptPool, WithoutAPoolTheWalkEndsOptimal) {
  // Nowhere to file bases: the walk does not start going round.
  p_->optpool = {1, 2};
  int nfound = 0, ncalls = 0;
  EXPECT_EQ(zqi_check_optpool(p_, &nfound, &ncalls), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT);
  EXPECT_EQ(ncalls, 0);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
}

TEST_F(PrimalOptPool, EveryOfferCountsTowardsTheCallLimit) {
  int rc = 0;
  model_->kkt_objpool_lp = KKT_create_pool(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  p_->optpool = {1, 2};
  int nfound = 0, ncalls = 0, last = -1;
  // The same basis over and over: the walk ends at 10 m offers.
  for (int k = 0; k < 40 && last != 12; ++k) last = zqi_check_optpool(p_, &nfound, &ncalls);
  EXPECT_EQ(last, 12);
  EXPECT_EQ(ncalls, 30);
  EXPECT_EQ(pool_size(), 1);
}

TEST_F(PrimalTermination, NextBasicSolutionWalksTheOptimalFace) {
  // min -x - y + 2  s.t.  x + y <= 4,  0 <= x, y <= 3: the optimal face is the
  // edge from (1, 3) to (3, 1).
  double c[] = {-1, -1}, rhs[] = {4}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1};
  int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 2.0, c, rhs, "L", 2, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  std::set<std::pair<double, double>> seen;
  auto point = [&]() {
    double x[2] = {0, 0};
    EXPECT_EQ(ZQgetPrimalSolution(model_, x), 0);
    EXPECT_NEAR(x[0] + x[1], 4.0, 1e-7);
    return std::make_pair(std::round(x[0] * 1e6) / 1e6, std::round(x[1] * 1e6) / 1e6);
  };
  seen.insert(point());
  int status = -7;
  ASSERT_EQ(ZQgetNextBestSol(model_, &status), 0);
  seen.insert(point());
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_NEAR(model_->sol->pobj, -2.0, 1e-7);
  EXPECT_EQ(model_->SplexPam_->altOptFlags & (1 << 27), 0);
}

}  // namespace

namespace {

class PrimalSuperbasic : public PrimalTermination {
 protected:
  // Slack basis with x0 superbasic at v; the run starts from these statuses.
  void run_from(double v) {
    p_->coldstart = 0;
    p_->cbas = {-3, -1, 0};
    p_->head = {2};
    p_->superlist = {0};
    p_->superval = {v};
    p_->nsuper = 1;
    ASSERT_EQ(psimplex(p_), 0);
  }
};

TEST_F(PrimalSuperbasic, EntersFirstAgainstItsReducedCost) {
  // min x0 - x1 with x0 + x1 <= 10, 0 <= x0 <= 8: x0 at 5 has d = 1 > 0 and
  // decreases; the row would allow 10 more, so it flips to its lower bound.
  build(one_row_lp(1, -1, 8));
  p_->cbas = {-3, -1, 0};
  p_->head = {2};
  p_->superlist = {0};
  p_->superval = {5};
  p_->nsuper = 1;
  ASSERT_EQ(plpini(p_, p_->cbas.data()), 0);
  EXPECT_EQ(p_->cbas[0], -3);
  ASSERT_EQ(pbasupd(p_), 0);
  pdrhs(p_);
  EXPECT_DOUBLE_EQ(p_->xb[0], 5.0);  // the slack holds 10 - 5
  pcalcrdc(p_);
  pcalcstat(p_, 1);
  EXPECT_DOUBLE_EQ(p_->objmin, 5.0);
  EXPECT_EQ(pchuzc(p_), 0);
  EXPECT_EQ(p_->pdir, 1);
  EXPECT_DOUBLE_EQ(p_->rdcj, 1.0);
  EXPECT_EQ(pgetpj(p_), 0);
  EXPECT_EQ(p_->pivi, -1);
  EXPECT_EQ(p_->nsuper, 0);
  EXPECT_EQ(p_->cbas[0], -1);
  pdrhs(p_);
  EXPECT_DOUBLE_EQ(p_->xb[0], 10.0);
}

TEST_F(PrimalSuperbasic, RunsToTheOptimumFromASuperbasicStart) {
  struct Row {
    double c0, c1, u0, v, obj;
  };
  // Superbasic x0 flips down; pivots into the basis (the row blocks first);
  // flips up to its upper bound.
  for (const Row r : {Row{1, -1, 8, 5, -10}, Row{-1, 0, 20, 4, -10}, Row{-1, 0, 8, 3, -8}}) {
    SCOPED_TRACE(testing::Message() << "c0=" << r.c0 << " u0=" << r.u0 << " v=" << r.v);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    build(one_row_lp(r.c0, r.c1, r.u0));
    run_from(r.v);
    EXPECT_EQ(p_->xstat, PXSTAT_OPT);
    EXPECT_EQ(p_->nsuper, 0);
    EXPECT_NEAR(p_->objval, r.obj, 1e-9);
  }
}

}  // namespace
