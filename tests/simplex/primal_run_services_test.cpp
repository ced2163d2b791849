// Services around a primal run: the factor update that fails and is retried
// by a refactorisation, the way back from a singular basis, the profiler
// regions of the run, its entry line, the debug listing and dump, and the
// early end of the enumeration of alternative optima.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/small_lp.h"
#include "model/model.h"
#include "model/results.h"
#include "lu/slu.h"
#include "simplex/primal.h"
#include "simplex/primal_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::SmallLp;

constexpr double kInf = 1e30;

class PrimalRunServices : public tarvo_test::PrimalRecordTest {
 protected:
};

// max x0 + x1 + x2 s.t. x0 + x1 <= 4, x1 + x2 <= 6, x0 + x2 <= 5, x >= 0.
SmallLp three_row_lp() {
  SmallLp lp;
  lp.objsense = -1;
  lp.c = {1, 1, 1};
  lp.b = {4, 6, 5};
  lp.types = "LLL";
  lp.beg = {0, 2, 4, 6};
  lp.rows = {0, 2, 0, 1, 1, 2};
  lp.vals = {1, 1, 1, 1, 1, 1};
  lp.lb = {0, 0, 0};
  lp.ub = {kInf, kInf, kInf};
  return lp;
}

// Two parallel columns: a basis holding both is singular.
SmallLp parallel_lp() {
  SmallLp lp;
  lp.c = {-1, -1};
  lp.b = {4, 8};
  lp.types = "LL";
  lp.beg = {0, 2, 4};
  lp.rows = {0, 1, 0, 1};
  lp.vals = {1, 2, 2, 4};
  lp.lb = {0, 0};
  lp.ub = {kInf, kInf};
  return lp;
}

TEST_F(PrimalRunServices, FailedFactorUpdateIsRetriedByARefactorisation) {
  struct Row {
    int engine_state;  // what the factor update answers
    int code;          // of the basis update
    bool refactored;
  };
  const Row rows[] = {{SLU_SINGULAR, 0, true}, {SLU_NOMEM, 2, false}};
  build(parallel_lp());
  capture_log();
  model_->SplexPam_->lp_printlevel = 3;  // refactorisation requests are developer traces
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "state=" << r.engine_state);
    ASSERT_EQ(plpini(p_, nullptr), 0);
    ASSERT_EQ(pbasupd(p_), 0);  // the slack basis
    p_->wfact = WFACT_NO;       // as the value recomputation leaves it
    const int nfactor = p_->nfactor, nberr = p_->wfactcnt[WFACT_BUPERR];
    p_->prtfg = 1;
    p_->pivi = 0;
    p_->pivj = 0;
    p_->lu_pending = 1;
    p_->fiter = 1;
    ASSERT_NE(p_->slu, nullptr);
    ASSERT_NE(p_->slu->inv, nullptr);
    p_->slu->inv->state = r.engine_state;
    log_.clear();
    EXPECT_EQ(pbasupd(p_), r.code) << log_;
    EXPECT_EQ(p_->lu_pending, 0);
    EXPECT_EQ(p_->nfactor, nfactor + (r.refactored ? 1 : 0)) << log_;
    if (r.refactored) {
      EXPECT_EQ(p_->wfactcnt[WFACT_BUPERR], nberr + 1);
      const size_t at = log_.find("new wfact(12):");
      ASSERT_NE(at, std::string::npos) << log_;
      const size_t eol = log_.find('\n', at + 1);
      EXPECT_NE(
          log_.substr(at, eol == std::string::npos ? std::string::npos : eol - at).find("(*BERR)"),
          std::string::npos)
          << log_;
    } else {
      EXPECT_NE(log_.find(":**Out of memory (rtnval:2)."), std::string::npos) << log_;
    }
  }
  // Any other refactorisation request carries no such mark.
  log_.clear();
  preq_wfact(p_, WFACT_CHKOPT, __LINE__);
  EXPECT_NE(log_.find("new wfact(4):"), std::string::npos);
  EXPECT_EQ(log_.find("(*BERR)"), std::string::npos) << log_;
}

// A refactorisation request on factors just made for the same heading, with
// nothing changed since, keeps them; a change of the heading, of the pivot
// threshold or of the engine's mode, or an update in between, factorises.
TEST_F(PrimalRunServices, RefactorisationOfFreshFactorsKeepsThem) {
  struct Row {
    const char *change;
    bool factorises;
  };
  const Row rows[] = {{"none", false},
                      {"heading", true},
                      {"threshold", true},
                      {"candidates", true},
                      {"update", true},
                      {"mode", true}};
  build(three_row_lp());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.change);
    ASSERT_EQ(plpini(p_, nullptr), 0);
    ASSERT_EQ(primal_refactor(p_), 0);
    ASSERT_NE(p_->slu, nullptr);
    const std::string what = r.change;
    if (what == "heading") {
      std::swap(p_->head[0], p_->head[1]);
      p_->cbas[p_->head[0]] = 0;
      p_->cbas[p_->head[1]] = 1;
    } else if (what == "threshold") {
      double t = 0;
      ZQI_lu_get_dpar(p_, 1103, &t);
      ZQI_lu_set_dpar(p_, 1103, t + 0.02);
    } else if (what == "candidates") {
      ASSERT_EQ(pset_ratrange(p_, p_->ratrange + 1, "test", __LINE__), 0);
    } else if (what == "update") {
      p_->nupd = 1;
    } else if (what == "mode") {
      ZQI_lu_set_ipar(p_, 1007, 4);
    }
    const int attempts = p_->slu->ntot, nfactor = p_->nfactor;
    p_->fiter = 3;
    ASSERT_EQ(primal_refactor(p_), 0);
    EXPECT_EQ(p_->slu->ntot, attempts + (r.factorises ? 1 : 0));
    EXPECT_EQ(p_->nfactor, nfactor + 1);
    EXPECT_EQ(p_->fiter, 0);
    EXPECT_EQ(p_->nupd, 0);
    ZQI_lu_set_ipar(p_, 1007, 0);
  }
}

TEST_F(PrimalRunServices, SingularBasisGoesBackToTheFallbackBeforeTakingLogicals) {
  struct Row {
    int nused;         // times the fallback basis was put back already
    bool to_fallback;  // the slack basis comes back whole
  };
  const Row rows[] = {{0, true}, {7, true}, {8, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "nused=" << r.nused);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    build(parallel_lp());
    ASSERT_EQ(plpini(p_, nullptr), 0);
    ASSERT_EQ(pbasupd(p_), 0);  // the slack basis, saved as the fallback
    ASSERT_GE(p_->fbas.iter, 0);
    p_->fbas.nused = r.nused;
    p_->iter = 3;
    // Both structural columns basic: singular.
    p_->cbas = {0, 1, -1, -1};
    p_->head = {0, 1};
    p_->wfact = WFACT_INIT;
    ASSERT_EQ(pbasupd(p_), 0);
    int logicals = 0, structurals = 0;
    for (int i = 0; i < p_->m; ++i) (p_->head[i] >= p_->n ? logicals : structurals) += 1;
    if (r.to_fallback) {
      EXPECT_EQ(p_->fbas.nused, r.nused + 1);
      EXPECT_EQ(logicals, 2);
      EXPECT_TRUE(p_->spxflags & PSPX_RESTORED);
    } else {
      EXPECT_EQ(p_->fbas.nused, r.nused);
      EXPECT_EQ(structurals, 1);
      EXPECT_EQ(logicals, 1);
    }
    for (int i = 0; i < p_->m; ++i) EXPECT_EQ(p_->cbas[p_->head[i]], i);
  }
}

TEST_F(PrimalRunServices, ProfilerRegionsCountTheRunOnlyUnderTheProfilingBit) {
  const int regions[] = {PPROF_PCHUZC, PPROF_PCALCRDC, PPROF_BTRAN_DUALUPD, PPROF_PBASUPD,
                         PPROF_PCHECKTERM};
  for (int level : {0, 0x80}) {
    SCOPED_TRACE(testing::Message() << "level=" << level);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQIprofNew(model_), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, level), 0);
    build(three_row_lp());
    ASSERT_EQ(psimplex(p_), 0);
    ASSERT_EQ(p_->xstat, PXSTAT_OPT);
    for (int k : regions) {
      SCOPED_TRACE(model_->prof_regions[k].name);
      if (level) {
        EXPECT_GT(model_->prof_regions[k].ncalls, 0);
        EXPECT_GE(model_->prof_regions[k].t_total, 0.0);
      } else {
        EXPECT_EQ(model_->prof_regions[k].ncalls, 0);
      }
    }
    if (level) {
      EXPECT_STREQ(model_->prof_regions[PPROF_PBASUPD].name, "f_pbasupd");
      EXPECT_STREQ(model_->prof_regions[PPROF_PCHECKTERM].name, "f_pcheckterm");
      // One termination test per fresh factorisation at most.
      EXPECT_LE(model_->prof_regions[PPROF_PCHECKTERM].ncalls, p_->nfactor);
    }
  }
}

TEST_F(PrimalRunServices, EntryLineReportsIntegerColumnsAndModeBits) {
  tarvo_test::load_small_lp(model_, three_row_lp());
  ASSERT_EQ(ZQloadVarType(model_, "ICI"), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 6), 0);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr) << err;
  primal_own_work(p_);  // as the primal's first step finds it
  capture_log();
  p_->prtfg = 1;
  model_->SplexPam_->lp_printlevel = 3;  // the entry line carries a clock reading
  ASSERT_EQ(psimplex(p_), 0);
  EXPECT_NE(log_.find("Entering primal simplex."), std::string::npos) << log_;
  EXPECT_NE(log_.find("nint=2,"), std::string::npos) << log_;
  EXPECT_NE(log_.find("pertmode:6)"), std::string::npos) << log_;
}

TEST_F(PrimalRunServices, PivotHistoriesAreListedOnlyUnderTheirBit) {
  for (int flags : {1, 1 | 0x40}) {
    SCOPED_TRACE(testing::Message() << "prtfg=" << flags);
    primal_freeglp(p_);
    p_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    build(three_row_lp());
    log_.clear();
    capture_log();
    p_->prtfg = flags;
    ASSERT_EQ(psimplex(p_), 0);
    ASSERT_GT(p_->iter, 0);
    const bool listed = log_.find("PIVOT HISTORY (top:") != std::string::npos;
    EXPECT_EQ(listed, (flags & 0x40) != 0) << log_;
    if (flags & 0x40) {
      EXPECT_NE(log_.find("PROGRESS HISTORY (top:"), std::string::npos);
      EXPECT_NE(log_.find("HIST[000]"), std::string::npos);
    }
  }
}

// Runs in a scratch directory so that dumps land there.
class PrimalDump : public PrimalRunServices {
 protected:
  void SetUp() override {
    PrimalRunServices::SetUp();
    char tmpl[] = "/tmp/primal_dump_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir(old_) != 0) ADD_FAILURE() << "cannot return to " << old_;
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    PrimalRunServices::TearDown();
  }
  std::string dir_;
  char old_[4096] = {};
};

TEST_F(PrimalDump, RecordIsDumpedAtEntryOnlyUnderTheDumpBit) {
  build(three_row_lp());
  for (int flags : {1, 1 | 0x20000000}) {
    SCOPED_TRACE(testing::Message() << "prtfg=" << flags);
    p_->prtfg = flags;
    p_->xstat = PXSTAT_CONT;
    p_->coldstart = 1;
    ASSERT_EQ(psimplex(p_), 0);
    char name[64];
    std::snprintf(name, sizeof name, "glp%06d_ow_stat%02d_sc0.mps", p_->runno, PXSTAT_CONT);
    FILE *f = std::fopen(name, "r");
    EXPECT_EQ(f != nullptr, (flags & 0x20000000) != 0) << name;
    if (!f) continue;
    // The dump reads back as the same model: its optimum is the run's.
    std::fclose(f);
    int rc = 0;
    ZQmodel *back = ZQcreateModel(env_, &rc);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(ZQreadMPSFile(back, name, 0), 0);
    // The model itself through the same writer and reader.
    ASSERT_EQ(ZQwriteMPSFile(model_, "orig.mps", 0), 0);
    ZQmodel *orig = ZQcreateModel(env_, &rc);
    ASSERT_NE(orig, nullptr);
    ASSERT_EQ(ZQreadMPSFile(orig, "orig.mps", 0), 0);
    double obj[2] = {0, 0};
    ZQmodel *models[2] = {back, orig};
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      ASSERT_EQ(ZQoptimize(models[k], 0, &status), 0);
      ASSERT_EQ(ZQgetDouInfo(models[k], ZQ_DINFO_POBJ, &obj[k]), 0);
    }
    EXPECT_NEAR(obj[0], obj[1], 1e-9);
    EXPECT_NEAR(std::fabs(obj[0]), std::fabs(p_->objval), 1e-9);
    ZQdeleteModel(&back);
    ZQdeleteModel(&orig);
  }
}

TEST_F(PrimalRunServices, EnumerationLimitEndsTheRunWithoutExitLogs) {
  // Every basis is optimal with zero costs; the walk stops once it has
  // filed as many new bases as there are rows.
  SmallLp lp = three_row_lp();
  lp.c = {0, 0, 0};
  build(lp);
  int rc = 0;
  model_->kkt_objpool_lp = KKT_create_pool(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  model_->SplexPam_->altOptFlags |= 1 << 27;
  capture_log();
  p_->prtfg = 1;
  const double ceps = p_->ceps, reps = p_->reps, ptval = p_->ptval;
  p_->pvteps = 10 * p_->pvteps0;
  const int code = psimplex(p_);
  model_->SplexPam_->altOptFlags = 0;
  EXPECT_EQ(code, 11) << log_;
  EXPECT_EQ(log_.find("pinfmax ="), std::string::npos) << log_;
  EXPECT_DOUBLE_EQ(p_->ceps, ceps);
  EXPECT_DOUBLE_EQ(p_->reps, reps);
  EXPECT_DOUBLE_EQ(p_->ptval, ptval);
  EXPECT_DOUBLE_EQ(p_->pvteps, p_->pvteps0);
  EXPECT_EQ(p_->nshift, 0);
  for (int j = 0; j < p_->n + p_->m; ++j) EXPECT_GE(p_->cbas[j], -4);
}

}  // namespace
