// The primal's numerical safeguards: the wrong-sign step and the feasibility
// shifts of the basic-value update, the random ratio choice once the
// fallback basis had to be put back repeatedly, the saved bases, the
// tolerance schedules and the run's iteration log.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/small_lp.h"
#include "model/model.h"
#include "simplex/primal.h"
#include "simplex/primal_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::SmallLp;

constexpr double kInf = 1e30;

class PrimalSafeguards : public tarvo_test::PrimalRecordTest {
 protected:
};

// min -x0 - x1  s.t.  x0 + x1 <= 10,  x0 - x1 <= 4,  x >= 0
SmallLp two_row_lp() {
  SmallLp lp;
  lp.c = {-1, -1};
  lp.b = {10, 4};
  lp.types = "LL";
  lp.beg = {0, 2, 4};
  lp.rows = {0, 1, 0, 1};
  lp.vals = {1, 1, 1, -1};
  lp.lb = {0, 0};
  lp.ub = {kInf, kInf};
  return lp;
}

// The state the pivot step leaves for a basis change: x0 (at its lower bound
// 0, increasing) entered at position 0, whose logical (variable 2, bounds
// [0, inf)) leaves at its lower bound. Position 1 holds the other logical.
void pivot_state(pglp *p, double xb0, double xb1, double a1) {
  const int N = p->n + p->m;
  for (int j = 0; j < N; ++j) {
    p->lb[j] = p->lb0[j] = 0;
    p->ub[j] = p->ub0[j] = kInf;
    p->shiftamt[j] = 0;
    p->shiftflag[j] = 0;
  }
  p->nshift = 0;
  p->cbas = {0, -1, -1, 1};
  p->head = {0, 3};
  p->rowmark = {'L', 'L'};
  p->xb = {xb0, xb1};
  p->aq.assign(p->aq.size(), 0.0);
  p->aq[0] = 1;
  p->aq[1] = a1;
  p->aqind[0] = 0;
  p->aqind[1] = 1;
  p->aqtop = 2;
  p->alpharq = 1;
  p->pivi = 0;
  p->pivj = 0;
  p->vleave = 2;
  p->cbasin = -1;
  p->cbasout = -1;
  p->pdir = 0;
  p->fiter = 1;
  p->npinf = 0;
  p->xstat = PXSTAT_CONT;
}

TEST_F(PrimalSafeguards, WrongSignStepIsNudgedInsideWithABoundShift) {
  build(two_row_lp());
  struct Row {
    int pshiftok;
    double x_entering, x_other;
    int nshift;
    double lb_leaving;
  };
  // The step is -1e-14. With shifts the entering variable moves 1e-12 inside,
  // the other row follows that step and the leaving variable's lower bound
  // goes to where the step puts it; without them the entering variable stays
  // at its bound and the other row moves by the computed step.
  const Row rows[] = {
      {1, 1e-12, 5 - 2e-12, 1, -1e-14 - 1e-12},
      {0, 0.0, 5 + 2e-14, 0, 0.0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "pshiftok=" << r.pshiftok);
    pivot_state(p_, -1e-14, 5, 2);
    p_->pshiftok = r.pshiftok;
    pdrhs(p_);
    EXPECT_DOUBLE_EQ(p_->xb[0], r.x_entering);
    EXPECT_NEAR(p_->xb[1], r.x_other, 1e-16);
    EXPECT_EQ(p_->nshift, r.nshift);
    EXPECT_NEAR(p_->lb[2], r.lb_leaving, 1e-20);
    EXPECT_EQ(p_->shiftflag[2], r.nshift ? -1 : 0);
    EXPECT_EQ(p_->rowmark[0], 'L');
    EXPECT_EQ(p_->npinf, 0);
  }
}

TEST_F(PrimalSafeguards, FeasibilityShiftReplacesANewInfeasibilityOnceFeasible) {
  build(two_row_lp());
  struct Row {
    int pshiftfeas, feasible;
    char mark;
    int npinf, nshift;
  };
  // The nudged step drives position 1 to 1e-12 - 1e6 * 1e-12, about -1e-6,
  // below its lower bound by more than reps.
  const Row rows[] = {
      {1, 1, 'L', 0, 2},
      {1, 0, 'B', 1, 1},
      {0, 1, 'B', 1, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "pshiftfeas=" << r.pshiftfeas << " feas=" << r.feasible);
    pivot_state(p_, -1e-14, 1e-12, 1e6);
    p_->pshiftok = 1;
    p_->pshiftfeas = r.pshiftfeas;
    if (r.feasible)
      p_->spxflags |= PSPX_FEASIBLE;
    else
      p_->spxflags &= ~PSPX_FEASIBLE;
    pdrhs(p_);
    const double v = 1e-12 - 1e6 * 1e-12;
    EXPECT_NEAR(p_->xb[1], v, 1e-18);
    EXPECT_EQ(p_->rowmark[1], r.mark);
    EXPECT_EQ(p_->npinf, r.npinf);
    EXPECT_EQ(p_->nshift, r.nshift);
    if (r.mark == 'L') {
      EXPECT_DOUBLE_EQ(p_->lb[3], v + p_->reps);
      EXPECT_EQ(p_->shiftflag[3], -1);
    } else {
      EXPECT_EQ(p_->lb[3], 0.0);
    }
  }
}

// Ratio test on hand-made data: rows 0 and 1 block at the same ratio 1 with
// pivots 1 and 2; row 2 blocks only at ratio 100.
void ratio_state(pglp *p) {
  const int m = p->m;
  p->aq.assign(p->aq.size(), 0.0);
  const double a[] = {1, 2, 1};
  const double x[] = {1, 2, 100};
  for (int i = 0; i < m; ++i) {
    p->aq[i] = a[i];
    p->aqind[i] = i;
    p->xb[i] = x[i];
    p->head[i] = p->n + i;
    p->lb[p->n + i] = 0;
    p->ub[p->n + i] = kInf;
    p->rowmark[i] = 'N';
  }
  p->aqtop = m;
}

TEST_F(PrimalSafeguards, RatioChoiceIsRandomOnlyAfterRepeatedFallbackRestores) {
  SmallLp lp;
  lp.c = {-1};
  lp.b = {1, 2, 100};
  lp.types = "LLL";
  lp.beg = {0, 3};
  lp.rows = {0, 1, 2};
  lp.vals = {1, 2, 1};
  lp.lb = {0};
  lp.ub = {kInf};
  build(lp);
  capture_log();
  struct Row {
    int nused, ppartial, test;
    bool random;
  };
  const Row rows[] = {
      {5, 2, 2, false}, {6, 2, 2, true}, {6, -1, 2, false},
      {5, 2, 1, false}, {6, 2, 1, true}, {6, -1, 1, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "nused=" << r.nused << " ppartial=" << r.ppartial << " ratio" << r.test);
    p_->fbas.nused = r.nused;
    p_->ppartial = r.ppartial;
    p_->prtfg = 0x400;
    log_.clear();
    std::set<int> chosen;
    for (int k = 0; k < 64; ++k) {
      ratio_state(p_);
      double step = 0;
      const int pos = r.test == 2 ? ratio2(p_, p_->pvteps, &step) : ratio1(p_, p_->pvteps, &step);
      ASSERT_GE(pos, 0);
      EXPECT_DOUBLE_EQ(step, 1.0);
      chosen.insert(pos);
      for (int i = 0; i < p_->m; ++i) EXPECT_EQ(p_->rcand_r[i], 0.0);
    }
    // The far row never blocks first; a random choice reaches both tied rows.
    EXPECT_EQ(chosen.count(2), 0u);
    if (r.random) {
      EXPECT_EQ(chosen.size(), 2u);
      EXPECT_EQ(p_->npcand, 0);
      EXPECT_NE(log_.find(r.test == 1 ? "randomized pivot ratio-1 due to stalling: "
                                      : "randomized pivot ratio-2 due to stalling : "),
                std::string::npos);
    } else {
      EXPECT_EQ(chosen.size(), 1u);
      EXPECT_EQ(*chosen.begin(), r.ppartial == -1 ? 0 : 1);
      EXPECT_EQ(log_.find("randomized"), std::string::npos);
    }
  }
}

TEST_F(PrimalSafeguards, WrongSignRatioIsChosenAndTraced) {
  SmallLp lp;
  lp.c = {-1};
  lp.b = {1, 2, 100};
  lp.types = "LLL";
  lp.beg = {0, 3};
  lp.rows = {0, 1, 2};
  lp.vals = {1, 2, 1};
  lp.lb = {0};
  lp.ub = {kInf};
  build(lp);
  capture_log();
  // Row 0 sits half a tolerance below its lower bound: its exact ratio is
  // negative and it blocks first.
  for (int prtfg : {0x400, 0}) {
    SCOPED_TRACE(testing::Message() << "prtfg=" << prtfg);
    p_->prtfg = prtfg;
    p_->ppartial = 2;
    ratio_state(p_);
    p_->xb[0] = -0.5 * p_->reps;
    log_.clear();
    double step = 0;
    EXPECT_EQ(ratio2(p_, p_->pvteps, &step), 0);
    EXPECT_DOUBLE_EQ(step, -0.5 * p_->reps);
    EXPECT_EQ(log_.find(" : WARNING: rat1=") != std::string::npos, prtfg != 0) << log_;
  }
}

TEST_F(PrimalSafeguards, PerturbationRightHandSideIsKeptOnlyWithItsOption) {
  build(two_row_lp());
  ASSERT_EQ(plpini(p_, nullptr), 0);
  ASSERT_EQ(pbasupd(p_), 0);
  for (int oprfree : {0, 0x80}) {
    SCOPED_TRACE(testing::Message() << "oprfree=" << oprfree);
    p_->oprfree = oprfree;
    p_->pertflag = 0;
    p_->fiter = 0;
    p_->pshiftrhs[1] = 0.25;
    pdrhs(p_);
    EXPECT_EQ(p_->pshiftrhs[1], oprfree ? 0.25 : 0.0);
    // The values come from the true right-hand side either way.
    EXPECT_DOUBLE_EQ(p_->xb[1], 4.0);
  }
}

TEST_F(PrimalSafeguards, FallbackAndBestBasesAreSavedAndPutBack) {
  build(two_row_lp());
  ASSERT_EQ(plpini(p_, nullptr), 0);
  ASSERT_EQ(pbasupd(p_), 0);
  pdrhs(p_);
  pcalcrdc(p_);
  pcalcstat(p_, 1);
  // The factorisation saved the fallback basis; the first progress check is
  // a new best and saves the best basis.
  const std::vector<int> cbas = p_->cbas, head = p_->head;
  ASSERT_GE(p_->fbas.iter, 0);
  EXPECT_EQ(p_->fbas.stat, cbas);
  EXPECT_EQ(p_->savebas.iter, -1);
  pprogress(p_);
  EXPECT_EQ(p_->savebas.stat, cbas);
  EXPECT_EQ(p_->savebas.head, head);
  // A worse check saves nothing.
  p_->savebas.iter = 7;
  p_->sumpinf_r = p_->sumpinf_best + 1;
  p_->objmin += 1;
  pprogress(p_);
  EXPECT_EQ(p_->savebas.iter, 7);

  // Another basis, then the fallback basis is put back: statuses, heading
  // and state letters, counted, and marked until the next pivot.
  p_->cbas = {0, 1, -1, -1};
  p_->head = {0, 1};
  p_->spxflags &= ~PSPX_RESTORED;
  ASSERT_TRUE(prestore_bas(p_, &p_->fbas));
  EXPECT_EQ(p_->cbas, cbas);
  EXPECT_EQ(p_->head, head);
  EXPECT_EQ(p_->fbas.nused, 1);
  EXPECT_TRUE(p_->spxflags & PSPX_RESTORED);
  p_->pivj = 1;
  p_->pdir = 0;
  zqi_spx_ppivot_swing(p_);
  EXPECT_FALSE(p_->spxflags & PSPX_RESTORED);
  // Nothing saved: nothing restored, nothing counted.
  pglp::savbas none;
  EXPECT_FALSE(prestore_bas(p_, &none));
  EXPECT_EQ(none.nused, 0);
}

TEST_F(PrimalSafeguards, DualToleranceFollowsTheMultipliersOnlyWithItsOption) {
  build(two_row_lp());
  capture_log();
  p_->prtfg = 1;
  model_->SplexPam_->lp_printlevel = 3;  // tolerance changes are developer traces
  p_->ceps0 = 1e-7;
  p_->cepsmin = 1e-9;
  p_->cepsmax = 1e-5;
  struct Row {
    int oprfree;
    double ynorm, ceps;
  };
  const Row rows[] = {
      {0, 1e6, 1e-7},        // back to the base value
      {0x2000, 1e6, 1e-5},   // 1e6 * 1e-7 / 1000 = 1e-4, capped at cepsmax
      {0x2000, 5e3, 5e-7},   // 5e3 * 1e-7 / 1000
      {0x2000, 1e-3, 1e-7},  // at cepsmin: the base value stays
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "oprfree=" << r.oprfree << " ynorm=" << r.ynorm);
    p_->oprfree = r.oprfree;
    p_->ynorm = r.ynorm;
    p_->ceps = 3e-6;
    log_.clear();
    zqi_set_dynceps(p_);
    EXPECT_DOUBLE_EQ(p_->ceps, r.ceps);
    EXPECT_EQ(log_.find(" : set ceps:") != std::string::npos, r.ceps != 1e-7);
  }
}

TEST_F(PrimalSafeguards, ExpandingPrimalToleranceRunsItsCyclesThenStops) {
  build(two_row_lp());
  p_->reps0 = 1e-6;
  p_->expper = 10;
  p_->expmaxcyc = 2;
  p_->expand = 0;
  p_->reps = 1e-6;
  zqi_init_expcyc(p_);
  zqi_set_dynreps(p_);
  EXPECT_EQ(p_->reps, 1e-6) << "off: nothing moves";

  p_->expand = 1;
  p_->iter = 0;
  p_->fiter = 3;
  zqi_init_expcyc(p_);
  EXPECT_DOUBLE_EQ(p_->reps, 1e-8);
  for (int k = 0; k < 10; ++k) zqi_set_dynreps(p_);
  EXPECT_NEAR(p_->reps, 0.99e-6, 1e-15);
  // The cycle is complete; a new one starts only on a fresh factorisation,
  // which also removes the bound shifts.
  zqi_set_dynreps(p_);
  EXPECT_NEAR(p_->reps, 0.99e-6, 1e-15);
  p_->nshift = 1;
  p_->shiftflag[0] = -1;
  p_->lb[0] = -1;
  p_->fiter = 0;
  zqi_set_dynreps(p_);
  EXPECT_DOUBLE_EQ(p_->reps, 1e-8);
  EXPECT_EQ(p_->nshift, 0);
  EXPECT_EQ(p_->lb[0], p_->lb0[0]);
  // Past expmaxcyc periods the base value holds for the rest of the run.
  p_->iter = 31;
  zqi_set_dynreps(p_);
  EXPECT_EQ(p_->reps, 1e-6);
  EXPECT_EQ(p_->expand, 0);
}

TEST_F(PrimalSafeguards, ConditionBasedTolerancesLastUntilTheFirstTerminationTest) {
  build(two_row_lp());
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->pinfeas = model_->sol->dinfeas = 0;
  p_->reps = p_->reps0 = 1e-7;
  p_->ceps = p_->ceps0 = 1e-7;
  struct Row {
    int reopt;
    double cond1est, raised;
  };
  // 10^(floor(log10(1e12 * eps)) + 1) = 1e-3; a well-conditioned basis gives
  // a value below the tolerances and nothing changes.
  const Row rows[] = {{1, 1e12, 1e-3}, {0, 1e12, 0}, {1, 1e3, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "reopt=" << r.reopt << " cond1est=" << r.cond1est);
    p_->spxflags = r.reopt ? PSPX_REOPT : 0;
    p_->cond1est = r.cond1est;
    zqi_do_eps2cond(p_);
    if (r.raised > 0) {
      EXPECT_NEAR(p_->reps, r.raised, 1e-15);
      EXPECT_NEAR(p_->ceps, r.raised, 1e-15);
      EXPECT_TRUE(p_->spxflags & PSPX_EPS2COND);
    } else {
      EXPECT_EQ(p_->reps, 1e-7);
      EXPECT_FALSE(p_->spxflags & PSPX_EPS2COND);
    }
    // The fresh reduced-cost pass keeps the raised dual tolerance ...
    zqi_set_dynceps(p_);
    EXPECT_EQ(p_->ceps, r.raised > 0 ? p_->ceps : 1e-7);
    // ... and the termination test ends it, asking for a check of the basis
    // on the base tolerances.
    p_->ndinf = 1;
    p_->nsuper = 0;
    p_->altopt = 0;
    p_->xstat = PXSTAT_CONT;
    p_->wfact = WFACT_NO;
    EXPECT_EQ(pcheckterm(p_), 0);
    EXPECT_EQ(p_->reps, 1e-7);
    EXPECT_EQ(p_->ceps, 1e-7);
    EXPECT_FALSE(p_->spxflags & PSPX_EPS2COND);
    EXPECT_EQ(p_->wfact, r.raised > 0 ? WFACT_CHKFSB : WFACT_NO);
  }
}

TEST_F(PrimalSafeguards, RunLogHasTheHeaderLinesAndTheClosingReport) {
  build(two_row_lp());
  capture_log();
  struct Row {
    int prtfg, printlevel;
    const char *header, *line;
    bool report;
  };
  // Trace layout 1, trace layout 2 (its own header), and the host line from
  // print level 2 with the optimal mark in its first column.
  const Row rows[] = {
      {1, 0, "TRUE-OBJ", "\nP", true},
      {2, 0, "PERT-OBJ", "\nP", true},
      {0, 2, "Prim obj", "\n*", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "prtfg=" << r.prtfg);
    primal_freeglp(p_);
    p_ = nullptr;
    int err = 0;
    model_->SplexPam_->lp_printlevel = r.printlevel;
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr);
    p_->prtfg = r.prtfg;
    log_.clear();
    ASSERT_EQ(psimplex(p_), 0);
    ASSERT_EQ(p_->xstat, PXSTAT_OPT);
    EXPECT_NE(log_.find(r.header), std::string::npos) << log_;
    EXPECT_NE(log_.find(r.line), std::string::npos) << log_;
    const bool report = log_.find(" :*optimal value = -10.00000000") != std::string::npos;
    EXPECT_EQ(report, r.report) << log_;
    EXPECT_EQ(log_.find("cond1est_B = ") != std::string::npos, r.report);
  }
  // Print flag 0x10000 adds a line after every pivot.
  auto lines = [&](int prtfg) {
    primal_freeglp(p_);
    int err = 0;
    p_ = primal_lpini(model_, &err);
    p_->prtfg = prtfg;
    log_.clear();
    psimplex(p_);
    int cnt = 0;
    for (size_t at = log_.find("\nP"); at != std::string::npos; at = log_.find("\nP", at + 1))
      // "\nP%6d %8.0f " then the columns; a message has ':' there instead.
      if (at + 18 < log_.size() && std::isdigit(log_[at + 7]) && log_[at + 18] != ':') ++cnt;
    return cnt;
  };
  const int per_refactor = lines(1), per_pivot = lines(0x10001);
  EXPECT_GT(per_pivot, per_refactor);
  // A run that stops at its iteration limit reports it as not solved.
  p_->prtfg = 1;
  p_->ilim = 0;
  p_->xstat = PXSTAT_CONT;
  log_.clear();
  psimplex(p_);
  EXPECT_EQ(p_->xstat, PXSTAT_ITERLIM);
  EXPECT_NE(log_.find(" : model has not been solved, xstat:6, LP:"), std::string::npos) << log_;
}

}  // namespace
