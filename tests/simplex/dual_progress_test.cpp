// Progress tests of the dual's auxiliary phase (on the sum of the dual
// infeasibilities), of the ordinary phase and of the artificial-bound phase
// (on the objective, with the confirmation of an optimum at the entry
// tolerance), the best basis they save, the cost pre-perturbation, the
// degeneracy watch after each scan, the termination test of the
// artificial-bound phase, and infeasibility claims made under a
// perturbation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dual_work_fixture.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// min x0 + x1 + 2 x2 subject to x0 + x1 + x2 >= 1 with x0 in [0, 1], x1
// free and x2 >= 0; the slack basis, every column nonbasic and dual
// degenerate (reduced costs set to 0).
class DualProgressTest : public dual_test::DualWorkTest {
 protected:
  void SetUp() override {
    log_.clear();
    make_model();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ZQsetModelLogfunc(model_, collect_log, &log_), 0);
    double c[] = {1, 1, 2}, b[] = {1}, lb[] = {0, -1e30, 0}, ub[] = {1, 1e30, 1e30},
           a[] = {1, 1, 1};
    int beg[] = {0, 1, 2, 3}, len[] = {1, 1, 1}, rows[] = {0, 0, 0};
    start(1, 3, c, b, "G", 3, beg, len, a, rows, lb, ub, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(primal_refactor(p_), 0);
    p_->ratrange0 = 4;
    ASSERT_EQ(pset_ratrange(p_, 4, "set", __LINE__), 0);
    p_->wfact = 0;
    p_->xstat = PXSTAT_CONT;
    p_->iter = 100;  // past the pre-perturbation
    p_->nnoimp = p_->nworse = p_->badnum = 0;
    p_->ceps = p_->ceps0 = 1e-7;
    p_->cepsmin = 1e-9;
    p_->cepsmax = 1e-5;
    for (int j = 0; j < 3; ++j) p_->dj[j] = 0;
  }
  // The next check after `iters` iterations, `degenerate` of them degenerate.
  void advance(int iters, int degenerate) {
    p_->olditer = p_->iter;
    p_->olddeg = p_->toldeg;
    p_->iter += iters;
    p_->toldeg += degenerate;
  }
  double total_shift() const {
    double s = 0;
    for (double v : w_.cshift) s += std::fabs(v);
    return s;
  }
  std::string log_;
};

// One check of a table row: the state before, the figures of the check and
// what must hold after.
struct ProgressCase {
  const char *name;
  int phase;  // DPHASE_AUX, DPHASE_ORD or DPHASE_ART
  int nnoimp, nworse, badnum, toldeg0;
  int iters, degenerate;
  double last, now;  // phase 1: sumdinf at the last and this check; phases 2, 3: curobj
  int nnoimp_after, nworse_after, badnum_after;
  int xstat_after;
  bool perturbs;
  int ratrange_after;
};

const ProgressCase kProgressCases[] = {
    // Phase 1, judged on the dual infeasibility sum.
    {"1: first stall", DPHASE_AUX, 0, 0, 0, 5, 10, 0, 2, 2, 1, 0, 0, PXSTAT_CONT, false, 4},
    {"1: 11th stall, not degenerate", DPHASE_AUX, 10, 0, 0, 5, 10, 0, 2, 2, 0, 0, 1, PXSTAT_CONT,
     true, 3},
    {"1: 11th stall, no degenerate pivot yet", DPHASE_AUX, 10, 0, 0, 0, 10, 0, 2, 2, 11, 0, 0,
     PXSTAT_CONT, true, 4},
    {"1: 11th stall, degenerate", DPHASE_AUX, 10, 0, 0, 5, 10, 10, 2, 2, 11, 0, 0, PXSTAT_CONT,
     true, 4},
    {"1: 6th stall, all degenerate", DPHASE_AUX, 5, 0, 0, 5, 10, 10, 2, 2, 6, 0, 0, PXSTAT_CONT,
     true, 4},
    {"1: 6th stall, some progress", DPHASE_AUX, 5, 0, 0, 5, 10, 9, 2, 2, 6, 0, 0, PXSTAT_CONT,
     false, 4},
    {"1: fifth bad stall", DPHASE_AUX, 20, 0, 4, 5, 10, 0, 2, 2, 0, 0, 5, PXSTAT_SWITCH, true, 3},
    {"1: new best sum", DPHASE_AUX, 7, 3, 2, 5, 10, 0, 2, 1, 0, 0, 0, PXSTAT_CONT, false, 4},
    // Phase 2, judged on the objective (the true objective moves with it).
    {"2: first stall", DPHASE_ORD, 0, 0, 0, 5, 10, 0, 7, 7, 1, 0, 0, PXSTAT_CONT, false, 4},
    {"2: 6th stall, all degenerate", DPHASE_ORD, 5, 0, 0, 5, 10, 10, 7, 7, 6, 0, 0, PXSTAT_CONT,
     true, 4},
    {"2: 6th stall, some progress", DPHASE_ORD, 5, 0, 0, 5, 10, 9, 7, 7, 6, 0, 0, PXSTAT_CONT,
     false, 4},
    {"2: 11th stall, not degenerate", DPHASE_ORD, 10, 0, 0, 5, 10, 0, 7, 7, 0, 0, 1, PXSTAT_CONT,
     true, 3},
    {"2: 11th stall, degenerate", DPHASE_ORD, 10, 0, 0, 5, 10, 10, 7, 7, 11, 0, 0, PXSTAT_CONT,
     true, 4},
    {"2: 101st stall, degenerate", DPHASE_ORD, 100, 0, 0, 5, 10, 10, 7, 7, 0, 0, 1, PXSTAT_CONT,
     true, 3},
    {"2: fifth bad stall", DPHASE_ORD, 20, 0, 4, 5, 10, 0, 7, 7, 0, 0, 5, PXSTAT_SWITCH, true, 3},
    {"2: worse", DPHASE_ORD, 0, 3, 0, 5, 10, 0, 7, 6, 0, 4, 0, PXSTAT_CONT, false, 4},
    {"2: 11th worse", DPHASE_ORD, 0, 10, 0, 5, 10, 0, 7, 6, 0, 0, 1, PXSTAT_CONT, true, 3},
    {"2: a worse stall is no stall", DPHASE_ORD, 10, 0, 0, 5, 10, 0, 7, 6, 10, 1, 0, PXSTAT_CONT,
     false, 4},
    {"2: new best objective", DPHASE_ORD, 7, 3, 2, 5, 10, 0, 7, 8, 0, 0, 0, PXSTAT_CONT, false, 4},
    // Phase 3, judged on the objective.
    {"3: 11th stall, not degenerate", DPHASE_ART, 10, 0, 0, 5, 10, 0, 7, 7, 0, 0, 1, PXSTAT_CONT,
     true, 3},
    {"3: 6th stall never perturbs", DPHASE_ART, 5, 0, 0, 5, 10, 10, 7, 7, 6, 0, 0, PXSTAT_CONT,
     false, 4},
    {"3: worse", DPHASE_ART, 0, 3, 0, 5, 10, 0, 7, 6, 0, 4, 0, PXSTAT_CONT, false, 4},
    {"3: 21st worse", DPHASE_ART, 0, 20, 0, 5, 10, 0, 7, 6, 0, 0, 1, PXSTAT_CONT, true, 3},
};

TEST_F(DualProgressTest, CountersPerturbationAndPivotCandidatesFollowTheTable) {
  for (const ProgressCase &c : kProgressCases) {
    SCOPED_TRACE(c.name);
    TearDown();  // a fresh fixture for every row
    SetUp();
    w_.dphase = c.phase;
    p_->nnoimp = c.nnoimp;
    p_->nworse = c.nworse;
    p_->badnum = c.badnum;
    p_->toldeg = c.toldeg0;
    p_->npinf = 1;  // keeps the phase-3 confirmation out of the way
    p_->sumpinf = 1;
    advance(c.iters, c.degenerate);
    if (c.phase == DPHASE_AUX) {
      w_.sumdinf_best = 2;
      w_.sumdinf_last = c.last;
      w_.sumdinf = c.now;
      check_progress_phase1(w_);
    } else {
      w_.sumpinf_last = w_.sumpinf_best = 1;
      w_.npinf_last = w_.npinf_best = 1;
      w_.sumdinf_last = w_.sumdinf = 0;
      w_.curobj_best = w_.truobj = w_.curobj_last = c.last;
      w_.curobj = c.now;
      if (c.phase == DPHASE_ORD) {
        w_.truobj = c.now;
        check_progress_phase2(w_);
      } else {
        check_progress_phase3(w_, p_->ceps);
      }
    }
    EXPECT_EQ(p_->nnoimp, c.nnoimp_after);
    EXPECT_EQ(p_->nworse, c.nworse_after);
    EXPECT_EQ(p_->badnum, c.badnum_after);
    EXPECT_EQ(p_->xstat, c.xstat_after);
    EXPECT_EQ(total_shift() > 0, c.perturbs);
    EXPECT_EQ(p_->ratrange, c.ratrange_after);
    // The check's figures are the next check's reference.
    if (c.phase == DPHASE_AUX) {
      EXPECT_EQ(w_.sumdinf_last, c.now);
    } else {
      EXPECT_EQ(w_.curobj_last, c.now);
    }
  }
}

TEST_F(DualProgressTest, PhaseOneGivesUpAfterFiveBadStallsWithItsLogLine) {
  p_->prtfg = 1;
  w_.dphase = DPHASE_AUX;
  w_.sumdinf = 3;
  p_->toldeg = 1;
  int checks = 0;
  while (p_->xstat == PXSTAT_CONT && checks < 200) {
    advance(10, 0);
    check_progress_phase1(w_);
    ++checks;
  }
  EXPECT_EQ(p_->xstat, PXSTAT_SWITCH);
  EXPECT_EQ(p_->badnum, 5);
  EXPECT_EQ(checks, 1 + 5 * 11);  // the first check sets the best sum
  const size_t at = log_.find("badnum threshold reached (cnt=5)");
  ASSERT_NE(at, std::string::npos) << log_;
  const size_t set = log_.find("check progress have set stat=7");
  ASSERT_NE(set, std::string::npos) << log_;
  EXPECT_LT(at, set);
}

TEST_F(DualProgressTest, ImprovementsSaveTheBestBasis) {
  // Phase 1: a lower dual infeasibility sum.
  w_.dphase = DPHASE_AUX;
  w_.sumdinf = 5;
  check_progress_phase1(w_);
  ASSERT_EQ(p_->savebas.iter, p_->iter);
  EXPECT_EQ(p_->savebas.stat, p_->cbas);
  EXPECT_EQ(p_->savebas.head, std::vector<int>(p_->head.begin(), p_->head.begin() + p_->m));
  EXPECT_EQ(w_.sumdinf_best, 5);
  // A worse sum saves nothing.
  p_->cbas[0] = -2;
  advance(10, 0);
  w_.sumdinf = 6;
  check_progress_phase1(w_);
  EXPECT_NE(p_->savebas.stat, p_->cbas);

  // Phase 3: a better true objective, with the shifts saved along.
  w_.dphase = DPHASE_ART;
  p_->npinf = 1;
  w_.cshift[1] = 0.25;
  w_.pertflag = 1;
  w_.truobj = w_.curobj = 4;
  advance(10, 0);
  check_progress_phase3(w_, p_->ceps);
  EXPECT_EQ(p_->savebas.iter, p_->iter);
  EXPECT_EQ(p_->savebas.stat, p_->cbas);
  EXPECT_EQ(w_.cshiftsave, w_.cshift);
  EXPECT_EQ(w_.curobj_best, 4);
}

TEST_F(DualProgressTest, PhaseThreeConfirmsAnOptimumAtTheEntryTolerance) {
  struct Case {
    const char *name;
    int ndinf, ncinf;
    double ceps;  // the tolerance now; the run started at 1e-7
    double dj0;   // reduced cost of x0 (at its lower bound)
    int xstat;
  };
  const Case cases[] = {
      {"clean", 0, 0, 1e-7, 0, PXSTAT_OPT},
      {"dual infeasible", 1, 0, 1e-7, 0, PXSTAT_SWITCH},
      {"rows waiting", 0, 1, 1e-7, 0, PXSTAT_SWITCH},
      {"raised tolerance, feasible at entry", 0, 0, 1e-5, -5e-8, PXSTAT_OPT},
      {"raised tolerance, infeasible at entry", 0, 0, 1e-5, -1e-6, PXSTAT_SWITCH},
      {"infeasible within the same tolerance", 0, 0, 1e-7, -1e-6, PXSTAT_OPT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    p_->xstat = PXSTAT_CONT;
    w_.dphase = DPHASE_ART;
    p_->npinf = 0;
    p_->sumpinf = 0;
    w_.ndinf = c.ndinf;
    w_.ncinf = c.ncinf;
    p_->ceps = c.ceps;
    p_->cbas[0] = -1;
    p_->dj[0] = c.dj0;
    advance(10, 0);
    check_progress_phase3(w_, 1e-7);
    EXPECT_EQ(p_->xstat, c.xstat);
  }
  // A primal infeasible basis is not confirmed.
  p_->xstat = PXSTAT_CONT;
  p_->npinf = 1;
  w_.ndinf = w_.ncinf = 0;
  check_progress_phase3(w_, p_->ceps);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
}

TEST_F(DualProgressTest, PhaseThreeStallRaisesTheDualTolerance) {
  w_.dphase = DPHASE_ART;
  p_->npinf = 1;
  p_->sumpinf = 1;
  w_.sumpinf_last = w_.sumpinf_best = 1;
  w_.npinf_last = w_.npinf_best = 1;
  w_.sumdinf_last = w_.sumdinf = 0;
  w_.curobj_last = w_.curobj = w_.curobj_best = w_.truobj = 2;
  const double steps[] = {1e-6, 1e-5, 1e-5};  // never past cepsmax
  for (double expect : steps) {
    p_->nnoimp = 10;
    advance(10, 0);
    check_progress_phase3(w_, 1e-7);
    EXPECT_DOUBLE_EQ(p_->ceps, expect);
    EXPECT_DOUBLE_EQ(p_->ceps0, expect);
  }
}

TEST_F(DualProgressTest, PrePerturbationOnlyBeforeTheFirstIteration) {
  struct Case {
    const char *name;
    double iter;
    int nfactor, umode, usecutoff;
    bool perturbs;
  };
  const Case cases[] = {
      {"fresh record", 0, 1, 30, 0, true},        {"dual bit off", 0, 1, 30 & ~0x8, 0, false},
      {"after an iteration", 1, 1, 30, 0, false}, {"after a refactorisation", 0, 2, 30, 0, false},
      {"cutoff watched", 0, 1, 30, 1, false},
  };
  for (int phase : {DPHASE_AUX, DPHASE_ORD, DPHASE_ART}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in phase " + std::to_string(phase));
      std::fill(w_.cshift.begin(), w_.cshift.end(), 0.0);
      std::fill(p_->dj.begin(), p_->dj.end(), 0.0);
      w_.pertflag = 0;
      log_.clear();
      p_->prtfg = 2;
      p_->xstat = PXSTAT_CONT;
      p_->npinf = 1;
      p_->iter = c.iter;
      p_->nfactor = c.nfactor;
      p_->umode = c.umode;
      w_.usecutoff = c.usecutoff;
      w_.dphase = phase;
      // The first check of a run: an improvement in every phase.
      w_.sumdinf_best = w_.sumdinf_last = w_.sumpinf_last = w_.sumpinf_best = 1e30;
      w_.curobj_last = w_.curobj_best = -1e50;
      w_.sumdinf = 1;
      w_.curobj = w_.truobj = 1;
      if (phase == DPHASE_AUX)
        check_progress_phase1(w_);
      else if (phase == DPHASE_ORD)
        check_progress_phase2(w_);
      else
        check_progress_phase3(w_, p_->ceps);
      EXPECT_EQ(total_shift() > 0, c.perturbs);
      EXPECT_EQ(log_.find("Dual pre-perturbation...") != std::string::npos, c.perturbs);
    }
  }
}

TEST_F(DualProgressTest, CostPrePerturbationTakesColumnsWithAFiniteLowerBound) {
  p_->umode = 30 | 0x100;
  p_->maxoc = 2;
  const double ceps = p_->ceps;
  // x0 and x2 have finite lower bounds, the free x1 none; x2 is made basic.
  p_->cbas[2] = 0;
  p_->cbas[3] = -1;
  p_->head[0] = 2;
  p_->rng.seed(7);
  dperturb(w_, -1);
  EXPECT_EQ(w_.pertflag, 1);
  const std::vector<double> first = w_.cshift;
  EXPECT_EQ(first[1], 0.0);
  EXPECT_EQ(first[3], 0.0);  // logicals are never perturbed
  for (int j : {0, 2}) {
    EXPECT_GT(first[j], 0.0);
    EXPECT_LT(first[j], 10 * ceps + 1e-7 * 2 + 1e-5 * p_->cost[j]);
  }
  EXPECT_EQ(p_->dj[0], first[0]);  // nonbasic: the reduced cost moves along
  EXPECT_EQ(p_->dj[2], 0.0);       // basic: zero until the next recompute

  // The same seed with a finite lower bound on x1 as well: x1 now takes a
  // shift, and the others the very same ones (one draw per column).
  std::fill(w_.cshift.begin(), w_.cshift.end(), 0.0);
  p_->lb[1] = -5;
  p_->rng.seed(7);
  EXPECT_EQ(zqi_prepert_obj(w_, w_.cshift.data(), p_->dj.data(), ceps), 3);
  EXPECT_GT(w_.cshift[1], 0.0);
  EXPECT_EQ(w_.cshift[0], first[0]);
  EXPECT_EQ(w_.cshift[2], first[2]);
}

// The perturbation against degeneracy outside the artificial-bound phase:
// each dual degenerate variable at a bound moves into its feasible side by
// ceps + h^2 (|c_j| + 1) (N + u) / N, u uniform in 0..N-1, where the step h
// is the smallest reduced cost above the tolerance kept within
// [5e-4, 0.05]. x2 carries the reduced cost that sets h and is left alone.
// (The crash makes the free singleton x1 basic.)
TEST_F(DualProgressTest, PerturbationStepFollowsTheSmallestReducedCost) {
  struct Case {
    const char *name;
    int phase;
    int x0_status;  // -1 at lower, -2 at upper
    double dj2;     // reduced cost of x2 (0: none above the tolerance)
    double h;       // expected step
    bool x0_shifted;
  };
  const Case cases[] = {
      {"step inside the range", DPHASE_ORD, -1, 1e-2, 1e-2, true},
      {"small step raised", DPHASE_ORD, -1, 1e-6, 5e-4, true},
      {"large step cut", DPHASE_ORD, -1, 3.0, 0.05, true},
      {"no reduced cost above the tolerance", DPHASE_ORD, -1, 0.0, 0.05, true},
      {"at upper moves down", DPHASE_ORD, -2, 1e-2, 1e-2, true},
      {"unchosen phase", DPHASE_NONE, -1, 1e-2, 1e-2, true},
      // The auxiliary problem pins the box of x0 to zero: nothing to move.
      {"auxiliary box", DPHASE_AUX, -1, 1e-2, 1e-2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.phase == DPHASE_AUX) dual_set_phase_bounds(w_, DPHASE_AUX);
    w_.dphase = c.phase;
    p_->cbas[0] = c.x0_status;
    const double ceps = p_->ceps, N = w_.N;
    // x0 has cost 1: its shift lies in [ceps + 2 h^2, ceps + 2 h^2 (2N - 1) / N].
    const double lo = ceps + 2 * c.h * c.h, hi = ceps + 2 * c.h * c.h * (2 * N - 1) / N;
    for (int seed = 1; seed <= 20; ++seed) {
      std::fill(w_.cshift.begin(), w_.cshift.end(), 0.0);
      for (int j = 0; j < w_.N; ++j)
        if (j != 2) p_->dj[j] = 0.0;
      p_->dj[2] = c.dj2;
      w_.pertflag = 0;
      p_->rng.seed(seed);
      dperturb(w_, 0);
      const double v = c.x0_status == -1 ? w_.cshift[0] : -w_.cshift[0];
      if (c.x0_shifted) {
        EXPECT_GE(v, lo * (1 - 1e-12));
        EXPECT_LE(v, hi * (1 + 1e-12));
        EXPECT_EQ(p_->dj[0], w_.cshift[0]);  // the reduced cost moves along
      } else {
        EXPECT_EQ(v, 0.0);
      }
      if (c.dj2 != 0.0) {
        EXPECT_EQ(w_.cshift[2], 0.0);
      }
      EXPECT_EQ(w_.pertflag, 1);
    }
  }
}

// A run whose costs took no shift keeps them as the true costs.
TEST_F(DualProgressTest, PerturbationWithNothingDegenerateLeavesTheCostsTrue) {
  w_.dphase = DPHASE_ORD;
  for (int j = 0; j < w_.N; ++j)
    if (p_->cbas[j] < 0) p_->dj[j] = p_->cbas[j] == -2 ? -1.0 : 1.0;
  dperturb(w_, 0);
  EXPECT_EQ(total_shift(), 0.0);
  EXPECT_EQ(w_.pertflag, 0);
}

TEST_F(DualProgressTest, DegeneracyWatchFollowsThePhase) {
  struct Case {
    const char *name;
    int phase, nfactor;
    int ndinf, ndinf_last, scanshift;
    int iters, degenerate;
    int ratrange, wfact;
    bool perturbs;
    int ndegen_after, ratrange_after;
    double ceps_after;
  };
  const Case cases[] = {
      // Phase 2: shifts made by the scan in a degenerate window perturb.
      {"2: shifted, degenerate", DPHASE_ORD, 3, 0, 0, 1, 10, 10, 4, 0, true, 5, 4, 1e-7},
      {"2: shifted, some progress", DPHASE_ORD, 3, 0, 0, 1, 10, 9, 4, 0, false, 5, 4, 1e-7},
      {"2: nothing shifted", DPHASE_ORD, 3, 0, 0, 0, 10, 10, 4, 0, false, 5, 4, 1e-7},
      {"2: even factorisation count", DPHASE_ORD, 4, 0, 0, 1, 10, 10, 4, 0, false, 5, 4, 1e-7},
      // Phases 0 and 1 never act.
      {"0: shifted, degenerate", DPHASE_NONE, 3, 0, 0, 1, 10, 10, 4, 0, false, 5, 4, 1e-7},
      {"1: dual infeasible, degenerate", DPHASE_AUX, 3, 20, 0, 1, 10, 10, 4, 0, false, 5, 4, 1e-7},
      // Phase 3: dual infeasibilities restart the degenerate-pivot count.
      {"3: dual infeasible, degenerate", DPHASE_ART, 3, 2, 2, 0, 10, 10, 4, 0, true, 0, 4, 1e-7},
      {"3: dual infeasible, some progress", DPHASE_ART, 3, 2, 2, 0, 10, 9, 4, 0, false, 0, 4, 1e-7},
      {"3: dual infeasible, even count", DPHASE_ART, 4, 2, 2, 0, 10, 10, 4, 0, false, 0, 4, 1e-7},
      {"3: dual feasible", DPHASE_ART, 3, 0, 0, 0, 10, 10, 4, 0, false, 5, 4, 1e-7},
      // ... and a jump in their number shrinks the pivot candidates and the
      // dual tolerance, keeping at least 3 candidates.
      {"3: jump", DPHASE_ART, 4, 15, 2, 0, 10, 0, 4, 0, false, 0, 3, 1e-8},
      {"3: jump, two candidates", DPHASE_ART, 4, 15, 2, 0, 10, 0, 2, 0, false, 0, 3, 1e-8},
      {"3: jump of ten", DPHASE_ART, 4, 12, 2, 0, 10, 0, 4, 0, false, 0, 4, 1e-7},
      {"3: jump at an optimality check", DPHASE_ART, 4, 15, 2, 0, 10, 0, 4, WFACT_CHKOPT, false, 0,
       4, 1e-7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(pset_ratrange(p_, c.ratrange, "set", __LINE__), 0);
    w_.dphase = c.phase;
    p_->nfactor = c.nfactor;
    w_.ndinf = c.ndinf;
    w_.ndinf_last = c.ndinf_last;
    w_.scanshift = c.scanshift;
    w_.ndegen = 5;
    p_->wfact = c.wfact;
    advance(c.iters, c.degenerate);
    check_degeneracy(w_);
    EXPECT_EQ(total_shift() > 0, c.perturbs);
    EXPECT_EQ(w_.ndegen, c.ndegen_after);
    EXPECT_EQ(p_->ratrange, c.ratrange_after);
    EXPECT_DOUBLE_EQ(p_->ceps, c.ceps_after);
  }
  // Never once the run has given up.
  TearDown();
  SetUp();
  w_.dphase = DPHASE_ART;
  p_->xstat = PXSTAT_SWITCH;
  w_.ndinf = 15;
  w_.ndinf_last = 0;
  check_degeneracy(w_);
  EXPECT_EQ(p_->ratrange, 4);
}

// The termination test of the artificial-bound phase on the fixture model
// with the slack basis: x0 in [0, 1] and x2 >= 0 at their lower bounds, x1
// free.
TEST_F(DualProgressTest, ArtificialBoundTerminationDecidesOnAnEmptyCandidateList) {
  struct Case {
    const char *name;
    int fiter, pertflag, ndinf, npinf, ncinf, dpickrow;
    double shift0, shift2, shiftbasic;  // cost shifts of x0, x2 and the basic logical
    int xstat, wfact, pertflag_after;
    int status0;  // x0's status after the test
  };
  const Case cases[] = {
      {"updates in the factors", 3, 0, 0, 0, 0, 1, 0, 0, 0, PXSTAT_CONT, WFACT_CHKOPT, 0, -1},
      {"updates, perturbed", 3, 1, 0, 0, 0, 1, 1e-3, 0, 0, PXSTAT_CONT, WFACT_CHKOPT, 0, -1},
      {"optimal", 0, 0, 0, 0, 0, 1, 0, 0, 0, PXSTAT_OPT, 0, 0, -1},
      {"list walk", 0, 0, 0, 0, 0, 0, 0, 0, 0, PXSTAT_OPT, 0, 0, -1},
      {"primal infeasible", 0, 0, 0, 1, 0, 1, 0, 0, 0, PXSTAT_INF, 0, 0, -1},
      {"dual infeasible", 0, 0, 1, 0, 0, 1, 0, 0, 0, PXSTAT_SWITCH, 0, 0, -1},
      {"rows waiting", 0, 0, 0, 0, 2, 1, 0, 0, 0, PXSTAT_CONT, 0, 0, -1},
      {"randomised row choice", 0, 0, 0, 0, 0, 2, 0, 0, 0, PXSTAT_CONT, 0, 0, -1},
      {"perturbed, dual feasible", 0, 1, 0, 0, 0, 1, 1e-3, 0, 0, PXSTAT_SWITCH, 0, 1, -1},
      // A bounded column held at zero only by its shift moves to its other
      // bound with its true reduced cost, and the outcome is rechecked.
      {"perturbed, shifted column moves", 0, 1, 1, 0, 0, 1, 1e-3, 0, 0, PXSTAT_CONT, WFACT_CHKOPT,
       1, -2},
      {"perturbed, small shift stays", 0, 1, 1, 0, 0, 1, 1e-8, 0, 0, PXSTAT_INF, 0, 0, -1},
      // Nothing to move: infeasible. With shifts on nonbasic columns only
      // they are taken out in place and the claim stands; a shifted basic
      // variable sends the run on with the true costs instead.
      {"perturbed, unbounded column shifted", 0, 1, 1, 0, 0, 1, 0, 1e-3, 0, PXSTAT_INF, 0, 0, -1},
      {"perturbed, basic variable shifted", 0, 1, 1, 0, 0, 1, 0, 1e-3, 1e-3, PXSTAT_CONT,
       WFACT_CHKOPT, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    w_.dphase = DPHASE_ART;
    dual_set_phase_bounds(w_, DPHASE_ART);
    p_->cbas = {-1, -3, -1, 0};
    p_->head[0] = 3;
    p_->fiter = c.fiter;
    w_.pertflag = c.pertflag;
    w_.ndinf = c.ndinf;
    p_->npinf = c.npinf;
    w_.ncinf = c.ncinf;
    w_.dpickrow = c.dpickrow;
    w_.cshift = {c.shift0, 0, c.shift2, c.shiftbasic};
    p_->dj = {0, 0.5, 0.5, 0};
    p_->bigM = 1e6;
    EXPECT_EQ(check_terminate_phase3(w_), 0);
    EXPECT_EQ(p_->xstat, c.xstat);
    EXPECT_EQ(p_->wfact, c.wfact);
    EXPECT_EQ(w_.pertflag, c.pertflag_after);
    EXPECT_EQ(p_->cbas[0], c.status0);
    if (c.status0 == -2) {
      EXPECT_EQ(p_->dj[0], -c.shift0);  // dual feasible at the upper bound
      EXPECT_EQ(w_.cshift[0], 0.0);
    }
    if (!w_.pertflag && c.pertflag) {
      // The shifts are gone, from the nonbasic reduced costs too.
      EXPECT_EQ(total_shift(), 0.0);
      if (c.xstat == PXSTAT_INF) {
        EXPECT_DOUBLE_EQ(p_->dj[2], 0.5 - c.shift2);
      }
    }
    // An infeasibility without a bounded column to move raises big-M.
    EXPECT_EQ(p_->bigM, c.pertflag && c.ndinf > 0 && c.status0 == -1 ? 1e7 : 1e6);
  }
}

// The end of a perturbed run (phase 2, or phase 1 with real dual
// infeasibilities left) on a fresh factorisation with no row listed: the
// refactorisation it asks for is a check of what is left (dual
// infeasibilities, then primal ones, else the optimum), the phase is chosen
// again, and a feasibility check counts towards the switch after more than
// 100 of them. The progress test is skipped while the refactorisation is
// pending, so the next one compares with the figures of this decision.
TEST_F(DualProgressTest, PerturbedEndAsksForTheCheckOfWhatIsLeft) {
  struct Case {
    const char *name;
    int dphase, ndinf, npinf, wfact;
  };
  const Case cases[] = {
      {"dual infeasible", DPHASE_ORD, 2, 1, WFACT_CHKUNB},
      {"primal infeasible", DPHASE_ORD, 0, 1, WFACT_CHKFSB},
      {"feasible", DPHASE_ORD, 0, 0, WFACT_CHKOPT},
      {"phase 1, dual infeasible", DPHASE_AUX, 3, 2, WFACT_CHKUNB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    w_.dphase = c.dphase;
    p_->fiter = 0;
    w_.ncinf = 0;
    w_.pertflag = 1;
    w_.cshift = {1e-3, 0, 2e-3, 0};
    w_.ndinf = c.ndinf;
    w_.sumdinf = 0.25 * c.ndinf;
    w_.curobj = 7.5;
    p_->npinf = c.npinf;
    p_->sumpinf = 0.5 * c.npinf;
    w_.npinf_last = w_.ndinf_last = 99;
    w_.sumpinf_last = w_.sumdinf_last = w_.curobj_last = 99;
    // One short of a count that is 1 modulo 11 above 100.
    p_->wfactcnt[WFACT_CHKFSB] = 110;
    EXPECT_EQ(check_terminate_phase12(w_), 0);
    EXPECT_EQ(p_->wfact, c.wfact);
    EXPECT_EQ(p_->wfactcnt[c.wfact], c.wfact == WFACT_CHKFSB ? 111 : 1);
    EXPECT_EQ(w_.pertflag, 0);
    // The phase is chosen again on the true costs.
    EXPECT_EQ(w_.dphase, DPHASE_NONE);
    EXPECT_EQ(total_shift(), 0.0);
    EXPECT_EQ(p_->xstat, PXSTAT_CONT);
    EXPECT_EQ(w_.npinf_last, c.npinf);
    EXPECT_EQ(w_.sumpinf_last, 0.5 * c.npinf);
    EXPECT_EQ(w_.ndinf_last, c.ndinf);
    EXPECT_EQ(w_.sumdinf_last, 0.25 * c.ndinf);
    EXPECT_EQ(w_.curobj_last, 7.5);
    // The next check on fresh factors: only the 111th feasibility check
    // hands the run over.
    p_->wfact = 0;
    w_.ncinf = 1;
    EXPECT_EQ(check_terminate_phase12(w_), 0);
    EXPECT_EQ(p_->xstat, c.wfact == WFACT_CHKFSB ? PXSTAT_SWITCH : PXSTAT_CONT);
  }
}

// The verdict of an unperturbed phase-2 run on a fresh factorisation with no
// row listed: dual infeasibilities first, then rows beyond their bounds
// (never an optimum with rows infeasible), else the optimum; with updates in
// the factors it is only asked for after a refactorisation.
TEST_F(DualProgressTest, UnperturbedVerdictOnAnEmptyCandidateList) {
  struct Case {
    const char *name;
    int fiter, ndinf, npinf;
    int xstat, wfact;
  };
  const Case cases[] = {
      {"dual infeasible", 0, 1, 1, PXSTAT_INFORUNB, WFACT_NO},
      {"primal infeasible", 0, 0, 2, PXSTAT_INF, WFACT_NO},
      {"optimal", 0, 0, 0, PXSTAT_OPT, WFACT_NO},
      {"updates in the factors", 3, 0, 2, PXSTAT_CONT, WFACT_CHKFSB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    w_.dphase = DPHASE_ORD;
    p_->fiter = c.fiter;
    w_.ncinf = 0;
    w_.pertflag = 0;
    w_.ndinf = c.ndinf;
    p_->npinf = c.npinf;
    p_->sumpinf = c.npinf * 0.5;
    EXPECT_EQ(check_terminate_phase12(w_), 0);
    EXPECT_EQ(p_->xstat, c.xstat);
    EXPECT_EQ(p_->wfact, c.wfact);
    EXPECT_EQ(w_.dphase, DPHASE_ORD);
    EXPECT_EQ(p_->sumpinf_last, c.npinf * 0.5);
    EXPECT_EQ(w_.sumpinf_last, c.npinf * 0.5);
    EXPECT_EQ(w_.npinf_last, c.npinf);
  }
}

TEST_F(DualProgressTest, ArtificialBoundTerminationLimits) {
  w_.dphase = DPHASE_ART;
  w_.ncinf = 1;
  p_->iter = 5;
  p_->iter0 = 3;
  p_->ilim = 7;
  EXPECT_EQ(check_terminate_phase3(w_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_ITERLIM);
  // A pending refactorisation or a decided status leaves the test at once.
  p_->xstat = PXSTAT_CONT;
  p_->wfact = WFACT_INIT;
  EXPECT_EQ(check_terminate_phase3(w_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
  p_->wfact = 0;
  p_->xstat = PXSTAT_OPT;
  EXPECT_EQ(check_terminate_phase3(w_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_OPT);
  // The limit also applies while a switch is pending.
  p_->xstat = PXSTAT_SWITCH;
  EXPECT_EQ(check_terminate_phase3(w_), 0);
  EXPECT_EQ(p_->xstat, PXSTAT_ITERLIM);
}

}  // namespace

namespace {

// A whole run that starts in the auxiliary phase: the slack basis leaves
// both columns (no upper bounds) dual infeasible, so phase 1 makes the first
// progress check, which pre-perturbs on a fresh record; the run still ends
// at the true optimum with the perturbation gone.
TEST(DualProgressRun, AuxiliaryPhasePrePerturbsAndEndsAtTheTrueOptimum) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model, collect_log, &log), 0);
  // min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x >= 0: optimum -2.8 at
  // (1.6, 1.2).
  double c[] = {-1, -1}, b[] = {4, 6}, lb[] = {0, 0}, ub[] = {1e30, 1e30}, a[] = {1, 3, 2, 1};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRTFG, 2), 0);
  int err = 0;
  pglp *p = primal_lpini(model, &err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_EQ(dsimplex(p), 0);
  EXPECT_EQ(p->xstat, PXSTAT_OPT) << log;
  EXPECT_NEAR(p->objval, -2.8, 1e-9);
  const size_t phase1 = log.find("Phase 1 started");
  ASSERT_NE(phase1, std::string::npos) << log;
  const size_t prepert = log.find("Dual pre-perturbation...");
  ASSERT_NE(prepert, std::string::npos) << log;
  EXPECT_GT(prepert, phase1);
  EXPECT_GE(p->savebas.iter, 0);  // the first check saved its basis
  primal_freeglp(p);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// The pre-perturbation belongs to a run on a record with at most one
// factorisation behind it: a fresh record, or one whose basis was loaded
// anew. A warm re-solve of the resident record after a bound edit starts
// from the factors of the last solve and solves the true costs.
TEST(DualProgressRun, WarmResolveOfTheResidentRecordDoesNotPrePerturb) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model, collect_log, &log), 0);
  // min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, 0 <= x <= 10: optimum
  // -2.8 at (1.6, 1.2); x1 <= 1 then moves it to (5/3, 1), -8/3.
  double c[] = {-1, -1}, b[] = {4, 6}, lb[] = {0, 0}, ub[] = {10, 10}, a[] = {1, 3, 2, 1};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRTFG, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  int status = -1;
  ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_DSIMPLEX, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_NE(log.find("Dual pre-perturbation..."), std::string::npos) << log;
  const glp *record = model->glp_;
  ASSERT_NE(record, nullptr);
  const int col = 1;
  const double one = 1;
  ASSERT_EQ(ZQmodifyUpperBounds(model, 1, &col, &one), 0);
  ASSERT_EQ(model->glp_, record);  // the edit went into the resident record
  log.clear();
  ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NE(log.find("Reoptimizing model"), std::string::npos) << log;
  EXPECT_EQ(log.find("Dual pre-perturbation..."), std::string::npos) << log;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -8.0 / 3, 1e-9);
  // A basis loaded anew starts the record's factorisations afresh: the next
  // run pre-perturbs again.
  const double ten = 10;
  ASSERT_EQ(ZQmodifyUpperBounds(model, 1, &col, &ten), 0);
  int cbas[2] = {-1, -1}, rbas[2] = {0, 1};  // the slack basis
  ASSERT_EQ(ZQloadBasis(model, cbas, rbas), 0);
  log.clear();
  ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NE(log.find("Dual pre-perturbation..."), std::string::npos) << log;
  ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -2.8, 1e-9);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// x0 + x1 >= 25 and x0 - x1 <= 1 with x0, x1 in [0, 10], without costs:
// the first progress check pre-perturbs every column, so the first row the
// dual takes cannot reach its bound while the costs carry shifts.
void load_costless_infeasible(ZQmodel *model) {
  double c[] = {0, 0}, b[] = {25, 1}, lb[] = {0, 0}, ub[] = {10, 10}, a[] = {1, 1, 1, -1};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "GL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRTFG, 2), 0);
}

// With the Harris test the infeasibility proved on perturbed costs is not
// reported: the run ends the perturbation and hands over, and the next run
// on the record, unperturbed, reports it.
TEST(DualProgressRun, InfeasibilityUnderPerturbationIsRecheckedWithoutIt) {
  for (int budget : {1, 51}) {
    SCOPED_TRACE(budget);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
    std::string log;
    ASSERT_EQ(ZQsetModelLogfunc(model, collect_log, &log), 0);
    load_costless_infeasible(model);
    ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_DRATIO, 0), 0);
    int err = 0;
    pglp *p = primal_lpini(model, &err);
    ASSERT_NE(p, nullptr) << err;
    p->dpswitch = budget;
    const int result = dsimplex(p);
    ASSERT_NE(log.find("Dual pre-perturbation..."), std::string::npos) << log;
    if (budget > 50) {
      // Too many hand-overs on this record: numerical trouble, not a claim.
      EXPECT_EQ(result, 3);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(p->xstat, PXSTAT_SWITCH) << log;
      EXPECT_NE(log.find("Ending perturbation. wfact=0, stat=7"), std::string::npos) << log;
      EXPECT_EQ(p->dpswitch, budget + 1);
      log.clear();
      EXPECT_EQ(dsimplex(p), 0);
      EXPECT_EQ(p->xstat, PXSTAT_INF) << log;
      EXPECT_EQ(log.find("Dual pre-perturbation..."), std::string::npos) << log;
      // The whole solve with the dual reports the infeasibility.
      int status = -1;
      EXPECT_EQ(ZQoptimize(model, ZQ_METHOD_DSIMPLEX, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
    }
    primal_freeglp(p);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

// The bound-flipping test (the default) meets that row with the shifts in
// force on a fresh factorisation: it ends the perturbation and takes the row
// again at the true costs, where the run proves the infeasibility itself
// instead of handing it over to the primal.
TEST(DualProgressRun, BoundFlippingTestEndsThePerturbationAndProvesTheInfeasibility) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model, collect_log, &log), 0);
  load_costless_infeasible(model);
  int err = 0;
  pglp *p = primal_lpini(model, &err);
  ASSERT_NE(p, nullptr) << err;
  const int budget = p->dpswitch;
  EXPECT_EQ(dsimplex(p), 0);
  EXPECT_NE(log.find("Dual pre-perturbation..."), std::string::npos) << log;
  EXPECT_NE(log.find("Ending perturbation. psize_=0, wfact=5"), std::string::npos) << log;
  EXPECT_EQ(p->xstat, PXSTAT_INF) << log;
  EXPECT_EQ(p->dpswitch, budget);
  primal_freeglp(p);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
