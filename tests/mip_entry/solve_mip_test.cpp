// The MIP entry: results and statuses of small models, argument errors, the
// restore of everything a solve changes, the thread settling, the
// branch-and-bound parameter record and the external back-end relay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "env/env.h"
#include "mip/data/lpdata_classify.h"
#include "mip/entry/mip_entry.h"
#include "model/model_fixture.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace model_test {
namespace {

class SolveMipTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  // min c.x, one row a.x (sense) b, integer columns in [lb, ub].
  void load_mip(std::vector<double> c, std::vector<double> a, char sense, double b,
                std::vector<double> lb, std::vector<double> ub, int objsense = ZQ_MIN) {
    const int n = static_cast<int>(c.size());
    std::vector<int> beg(n + 1), len(n, 1), rows(n, 0);
    for (int j = 0; j <= n; ++j) beg[j] = j;
    const char types[2] = {sense, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, n, objsense, 0.0, c.data(), &b, types, n, beg.data(),
                           len.data(), a.data(), rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, std::string(n, 'I').c_str()), 0);
  }
  // The model's log lines are appended to *log until the log function is
  // set again.
  void capture_log(std::string *log) {
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *u) {
          *static_cast<std::string *>(u) += line;
          return 0;
        },
        log);
  }
  int mip_status() {
    int st = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
    return st;
  }
  double mip_obj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v), 0);
    return v;
  }
};

TEST_F(SolveMipTest, SmallModelsGiveTheirStatuses) {
  struct Case {
    const char *name;
    std::vector<double> c, a;
    char sense;
    double b;
    std::vector<double> ub;
    int status;
    double obj;
  } cases[] = {
      {"optimal", {1, 1}, {1, 1}, 'G', 1.5, {5, 5}, ZQ_STATUS_OPTIMAL, 2},
      {"infeasible", {1, 1}, {2, 2}, 'E', 3, {5, 5}, ZQ_STATUS_INFEASIBLE, 0},
      // An unbounded relaxation proves the MIP unbounded once an integer
      // point is known (here the relaxation's own point); without one the
      // answer stays open (unbounded_root_test.cpp settles it). The row
      // x0 - x1 >= 0.5 is rounded to x0 - x1 >= 1 before the root
      // relaxation, whose point is then integral.
      {"unbounded", {-1, 1}, {1, -1}, 'G', 1, {1e30, 1e30}, ZQ_STATUS_UNBOUNDED, 0},
      {"unbounded, row rounded", {-1, 1}, {1, -1}, 'G', 0.5, {1e30, 1e30}, ZQ_STATUS_UNBOUNDED,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    load_mip(c.c, c.a, c.sense, c.b, {0, 0}, c.ub);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(mip_status(), c.status);
    if (c.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(mip_obj(), c.obj, 1e-9);
    }
  }
}

TEST_F(SolveMipTest, ArgumentErrors) {
  int status = 0;
  EXPECT_EQ(ZQsolveMIP(nullptr, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsolveMIPSerial(nullptr, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsolveMIPSerial(model_, &status), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(ZQsetParModel(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsetParModel(nullptr, model_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQbnbSolve(nullptr, "x.sol"), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(SolveMipTest, FailedSolveWritesNoSolutionFile) {
  const std::string path = ::testing::TempDir() + "bnb_failed.sol";
  std::remove(path.c_str());
  EXPECT_EQ(ZQbnbSolve(model_, path.c_str()), ZQERR_MODEL_NOT_LOADED);  // nothing loaded
  EXPECT_FALSE(std::ifstream(path).good());
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  EXPECT_EQ(ZQbnbSolve(model_, path.c_str()), 0);
  EXPECT_TRUE(std::ifstream(path).good());
  std::remove(path.c_str());
}

// The MIP summary reads the search's current values while it runs and the
// solution block's once it has ended: the report written after a solve
// carries the solved objective (it used to print the current value of a
// search that had not run on the host's model, 0).
TEST_F(SolveMipTest, SummaryAndReportCarryTheSolvedObjective) {
  const std::string path = ::testing::TempDir() + "bnb_summary.sol";
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  ASSERT_EQ(ZQbnbSolve(model_, path.c_str()), 0);
  int st = 0;
  double obj = -1;
  ASSERT_EQ(ZQgetCurrentMIPSolutionInfo(model_, &st, &obj, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
            0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, 2.0, 1e-9);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("*    1)                 2.000000000"), std::string::npos) << text;
  std::remove(path.c_str());
}

int stop_at_first(ZQmodel *, void *, double, double *) { return 1; }

// The stop is an interrupt, and its error line is logged once, only when the
// print level asks for it.
TEST_F(SolveMipTest, CallbackStopIsAnInterrupt) {
  for (const int printlevel : {0, 1}) {
    SCOPED_TRACE(printlevel);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    load_mip({-1, -2, -3}, {3, 4, 5}, 'L', 11.5, {0, 0, 0}, {3, 3, 3});
    ASSERT_EQ(ZQsetMIPCallback(model_, stop_at_first, nullptr), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, printlevel), 0);
    std::string log;
    capture_log(&log);
    EXPECT_EQ(ZQsolveMIP(model_, nullptr), ZQERR_USER_INTERRUPT);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    const std::string said = "Error " + std::to_string(ZQERR_USER_INTERRUPT) + ":";
    size_t count = 0;
    for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++count;
    EXPECT_EQ(count, printlevel > 0 ? 1u : 0u) << log;
  }
}

// Reads the environment's barrier switch while the solve runs.
int note_barrier_switch(ZQmodel *m, void *data, double, double *) {
  *static_cast<int *>(data) = m->env->barrierAllowed;
  return 0;
}

// With bit value 2 of the profiler level the solve is timed in "mip main
// bnb loop" and its presolve, when one runs, in "mip preprocessing" (one
// call per solve each), and the printed table shows them; without the bit
// nothing is timed.
TEST_F(SolveMipTest, ProfilerTimesTheSolveAndItsPresolve) {
  struct Case {
    int level, prelevel, solve_calls, pre_calls;
  } cases[] = {{2, 0, 1, 0}, {2, 3070, 1, 1}, {0, 3070, 0, 0}, {128, 0, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.prelevel);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    std::string log;
    capture_log(&log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, c.prelevel);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, c.level);
    load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    int calls = -1, pre = -1;
    double secs = -1;
    ASSERT_EQ(ZQgetProfilerInfo(model_, ZQ_PROFILER_REGION_BASE + 110, &calls, &secs), 0);
    ASSERT_EQ(ZQgetProfilerInfo(model_, ZQ_PROFILER_REGION_BASE + 106, &pre, nullptr), 0);
    EXPECT_EQ(calls, c.solve_calls);
    EXPECT_EQ(pre, c.pre_calls);
    EXPECT_GE(secs, 0);
    EXPECT_EQ(log.find("mip main bnb loop") != std::string::npos, c.solve_calls > 0);
  }
  // A model the presolve reduces: the reduced search shares the table, so
  // the solve is still counted once, and the presolve is timed apart from
  // the search that follows it.
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/sample/p0033.mps";
  if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 2);
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  int red_cols = 0, red_rows = 0, red_nnz = 0, red_ints = 0;
  ASSERT_EQ(ZQgetReducedDim(model_, &red_cols, &red_rows, &red_nnz, &red_ints), 0);
  EXPECT_LT(red_cols, model_->nvars);  // the search ran on a reduced model
  int calls = 0, pre = 0, lp_calls = 0;
  double secs = 0, pre_secs = 0;
  ASSERT_EQ(ZQgetProfilerInfo(model_, ZQ_PROFILER_REGION_BASE + 110, &calls, &secs), 0);
  ASSERT_EQ(ZQgetProfilerInfo(model_, ZQ_PROFILER_REGION_BASE + 106, &pre, &pre_secs), 0);
  (void)lp_calls;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pre, 1);
  EXPECT_LE(pre_secs, secs);
}

TEST_F(SolveMipTest, SolveMarksHoldForTheCallOnly) {
  load_mip({-1, -2, -3}, {3, 4, 5}, 'L', 11.5, {0, 0, 0}, {3, 3, 3});
  // ZQ_MIP_MODE_NO_LP_BARRIER: the barrier is off in the environment while
  // the solve runs (even with the barrier asked for the relaxations), and on
  // again after it.
  int seen = -1;
  ASSERT_EQ(ZQsetMIPCallback(model_, note_barrier_switch, &seen), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, 32), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 3), 0);
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(model_->env->barrierAllowed, 1);
  // A stop flag left by an earlier interrupted solve does not stop the next
  // one; an interrupt raises it and the entry clears it on the way out.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, 0), 0);
  model_->stop_flag = 1;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_EQ(ZQsetMIPCallback(model_, stop_at_first, nullptr), 0);
  EXPECT_EQ(ZQsolveMIP(model_, nullptr), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(model_->stop_flag, 0);
  // The dual, reduced-cost and basis arrays of an earlier result are gone.
  ZQmipsol *s = model_->mipsol;
  ASSERT_NE(s, nullptr);
  s->mip_dj = static_cast<double *>(std::calloc(3, sizeof(double)));
  s->mip_y = static_cast<double *>(std::calloc(1, sizeof(double)));
  s->mip_cbas = static_cast<int *>(std::calloc(3, sizeof(int)));
  s->mip_rbas = static_cast<int *>(std::calloc(1, sizeof(int)));
  ASSERT_EQ(ZQsetMIPCallback(model_, nullptr, nullptr), 0);
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  EXPECT_EQ(model_->mipsol->mip_dj, nullptr);
  EXPECT_EQ(model_->mipsol->mip_y, nullptr);
  EXPECT_EQ(model_->mipsol->mip_cbas, nullptr);
  EXPECT_EQ(model_->mipsol->mip_rbas, nullptr);
}

TEST_F(SolveMipTest, SolveLeavesParametersAndContinuousSolutionAsTheyWere) {
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  int lpstatus = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &lpstatus), 0);  // the relaxation: 1.5
  const ZQsol *sol = model_->sol;
  const double lp_obj = sol->pobj;
  const BandBPam bandb = *model_->BandBPam_;
  const SolverPam solver = *model_->SolverPam_;
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  EXPECT_EQ(model_->sol, sol);
  EXPECT_DOUBLE_EQ(model_->sol->pobj, lp_obj);
  EXPECT_EQ(std::memcmp(&bandb, model_->BandBPam_, sizeof bandb), 0);
  EXPECT_EQ(std::memcmp(&solver, model_->SolverPam_, sizeof solver), 0);
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
  double cutoff = 0;
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cutoff),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(SolveMipTest, ObjectivePoolPassKeepsTheSolveResult) {
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  const double other[] = {2, 1};
  ASSERT_EQ(ZQaddObjPool(model_, other, ZQ_MIN, 1, 0.0), 0);
  ASSERT_NE(model_->kkt_objpool_mip, nullptr);
  EXPECT_EQ(ZQsolveMIP(model_, nullptr), 0);
  // A failed solve stays failed: successive linear programming with a
  // spent time limit stops after its first iteration.
  model_->NLPPam_->nlp_solver = 8;
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 0.0), 0);
  EXPECT_EQ(ZQsolveMIP(model_, nullptr), ZQERR_TIME_LIMIT);
}

// --- Parameter record ---------------------------------------------------------

TEST_F(SolveMipTest, ParameterRecordDefaultsAndCutoffRules) {
  const BandBPam *b = model_->BandBPam_;
  EXPECT_EQ(b->mip_cutlevel_top, 57342);
  EXPECT_EQ(b->mip_cutlevel_tree, 53246);
  EXPECT_EQ(b->mip_prelevel, 3070);
  EXPECT_EQ(b->node_pool_size, 32000);
  EXPECT_EQ(b->mip_preheu_tc_iterlim, 20000000);
  EXPECT_EQ(b->mip_fp_heu_mode, 1);
  EXPECT_EQ(b->branch_weight_a, -1.0);
  EXPECT_EQ(b->mip_zero_tol, 1e-10);
  EXPECT_EQ(b->mip_cutoffobj, 1e30);
  double v = 0;
  int u = -1;
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &v), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 100), 0);
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &v), 0);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &u), 0);
  EXPECT_EQ(u, 1);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 0), 0);
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &v), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1), 0);
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &v), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TIMLIM, -5), 0);
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &v), 0);
  EXPECT_EQ(v, -1);
  // A model keeps its copy; a later model copies the environment's change.
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 7), 0);
  EXPECT_EQ(model_->BandBPam_->mip_cutlevel_top, 57342);
  int rc = 0;
  ZQmodel *later = ZQcreateModel(env_, &rc);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->BandBPam_->mip_cutlevel_top, 7);
  ZQdeleteModel(&later);
}

// --- No-objective heuristic ------------------------------------------------------

// With the heuristic asked for, a zero-objective copy is searched first: its
// point starts the search (the optimum is unchanged), and a copy without
// points proves the model infeasible.
TEST_F(SolveMipTest, NoObjectiveHeuristicStartsTheSearchOrProvesInfeasibility) {
  struct Case {
    const char *name;
    std::vector<double> c, a;
    char sense;
    double b;
    int status;
    double obj;
    const char *said;
  } cases[] = {
      {"feasible", {3, 2, 4}, {2, 3, 5}, 'G', 7.5, ZQ_STATUS_OPTIMAL, 6.0, "(current solution)"},
      {"infeasible", {1, 1, 1}, {2, 4, 6}, 'E', 5, ZQ_STATUS_INFEASIBLE, 0, "Problem found infeasible"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    load_mip(c.c, c.a, c.sense, c.b, {0, 0, 0}, {3, 3, 3});
    std::string log;
    capture_log(&log);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEU_DROP_OBJ, 1), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    EXPECT_EQ(status, c.status);
    if (c.status == ZQ_STATUS_OPTIMAL) EXPECT_NEAR(mip_obj(), c.obj, 1e-9);
    EXPECT_NE(log.find("Starting heu with objective replaced off"), std::string::npos) << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
  }
}

// The pre-relaxation heuristic runs once a solve, before the presolve: the
// search of the model the presolve reduced is the rest of the same solve.
TEST_F(SolveMipTest, PreRelaxationRunsOnceBeforeThePresolve) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/sample/p0033.mps";
  if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
  std::string log;
  capture_log(&log);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, 1), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 3089, 1e-6);
  int red_cols = 0, red_rows = 0, red_nnz = 0, red_ints = 0;
  ASSERT_EQ(ZQgetReducedDim(model_, &red_cols, &red_rows, &red_nnz, &red_ints), 0);
  EXPECT_LT(red_cols, model_->nvars);  // the search ran on a reduced model
  const std::string begins = "pre_relax heuristic of level 1 begins";
  const size_t at = log.find(begins);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(begins, at + 1), std::string::npos) << log;
}

// The heuristic searches linear models only: on a model with a quadratic
// row it says once that it is skipped, and the search still answers.
TEST_F(SolveMipTest, NoObjectiveHeuristicSaysOnceThatItSkipsANonlinearModel) {
  load_mip({3, 2, 4}, {2, 3, 5}, 'G', 7.5, {0, 0, 0}, {3, 3, 3});
  int qr[] = {0}, qa[] = {0}, qb[] = {0};
  double qv[] = {1};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, qa, qb, qv), 0);
  std::string log;
  capture_log(&log);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEU_DROP_OBJ, 1), 0);
  int status = -1;
  EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  const std::string said = "objective replaced off skipped: the model is not linear";
  const size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("Starting heu with objective replaced off"), std::string::npos) << log;
}

// --- External back end -----------------------------------------------------------

// A relay whose MIP slot records the thread parameter, then answers canned
// values (mode 1) or fails (mode 2).
struct Relay {
  static inline int mode = 1;
  static inline int threads_seen = -1;
  static inline int solves = 0;
  static inline ZQmodel *solved_model = nullptr;  // the model the MIP slot last solved
  static inline int solved_nvars = -1;
  static void *create(ZQmodel *, void *, int *err) {
    *err = 0;
    return &mode;
  }
  static int del(void **m) {
    *m = nullptr;
    return 0;
  }
  static int load(ZQmodel *, void *, int, int, int, double, const double *, const double *,
                  const char *, int, const int *, const int *, const double *, const int *,
                  const double *, const double *) {
    return 0;
  }
  static int vartype(ZQmodel *, void *, const char *) { return 0; }
  static int set_int(ZQmodel *, void *, int, int) { return 0; }
  static int set_dou(ZQmodel *, void *, int, double) { return 0; }
  static int load_basis(ZQmodel *, void *, const int *, const int *) { return 0; }
  static int solve(ZQmodel *, void *, int, int *) { return ZQERR_NOT_SUPPORTED; }
  static int solve_mip(ZQmodel *model, void *, int *status) {
    ++solves;
    solved_model = model, solved_nvars = model->nvars;
    ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, &threads_seen);
    if (mode == 2) return ZQERR_NUMERIC_INSTABILITY;
    if (status) *status = ZQ_STATUS_BASIC_OPTIMAL;
    return 0;
  }
  static int solution(ZQmodel *model, void *, int *status, int *, int *, double *x, double *,
                      double *, double *, double *pobj, double *) {
    *status = ZQ_STATUS_BASIC_OPTIMAL;
    for (int j = 0; j < model->nvars; ++j) x[j] = 1;
    *pobj = 2;
    return 0;
  }
  static int info(ZQmodel *, void *, int item, void *out) {
    switch (item) {
      case ZQ_IINFO_MIP_STATUS:
        *static_cast<int *>(out) = ZQ_STATUS_BASIC_OPTIMAL;
        return 0;
      case ZQ_DINFO_MIP_OBJ:
      case ZQ_DINFO_MIP_BESTBOUND:
        *static_cast<double *>(out) = 2;
        return 0;
      case ZQ_IINFO_MIP_BRANCHCOUNT:
        *static_cast<int *>(out) = 7;
        return 0;
      default:
        return ZQERR_INFO_NOT_AVAILABLE;
    }
  }
};

class ExternalMipTest : public SolveMipTest {
 protected:
  void install(bool with_mip_slot) {
    Relay::solves = 0;
    Relay::threads_seen = -1;
    ASSERT_EQ(ZQinstalExternalSolver(
                  env_, 4, &Relay::mode, nullptr, Relay::create, Relay::del, Relay::load, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, Relay::load_basis, Relay::set_int, Relay::set_dou,
                  Relay::solve, Relay::info,
                  Relay::solution, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, with_mip_slot ? Relay::solve_mip : nullptr, Relay::vartype),
              0);
    // The relay itself: the model goes to it as loaded, without the presolve.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
  }
  void TearDown() override {
    ZQdeleteExternalSolver(env_);
    SolveMipTest::TearDown();
  }
};

TEST_F(ExternalMipTest, BackEndsForContinuousSolvesLeaveTheMipToUs) {
  install(true);
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  for (int vendor : {1, 2, 5}) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, vendor), 0);
    ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
    EXPECT_EQ(Relay::solves, 0) << vendor;
    EXPECT_NEAR(mip_obj(), 2.0, 1e-9);
  }
  // MIP back end off, continuous back end 2: still ours; 4: the relay.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 2), 0);
  EXPECT_EQ(zqi_xsolve_get_mip_vendor(model_), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 4), 0);
  EXPECT_EQ(zqi_xsolve_get_mip_vendor(model_), 4);
}

TEST_F(ExternalMipTest, RelayResultsAreLoadedAndBasicOptimalReadsOptimal) {
  install(true);
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, 4), 0);
  Relay::mode = 1;
  int status = -1;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  EXPECT_EQ(Relay::solves, 1);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_DOUBLE_EQ(mip_obj(), 2.0);
  int branches = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches), 0);
  EXPECT_EQ(branches, 7);
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
  // A failing MIP slot is reported, not the getter's success.
  Relay::mode = 2;
  EXPECT_EQ(ZQsolveMIP(model_, &status), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
}

// With a MIP presolve level the back end solves the model the library's
// presolve reduced (a fixed column gone); without one, the model itself.
TEST_F(ExternalMipTest, ThePresolvedModelGoesToTheBackEnd) {
  install(true);
  Relay::mode = 1;
  load_mip({1, 1, 3}, {1, 1, 1}, 'G', 1.5, {0, 0, 0}, {5, 5, 0});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
  EXPECT_EQ(Relay::solves, 1);
  EXPECT_EQ(Relay::solved_model, model_);
  EXPECT_EQ(Relay::solved_nvars, 3);
  // The presolve either decides this small model alone (the back end is
  // not called) or hands it the reduced model.
  Relay::solved_model = nullptr;
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 3070), 0);
  ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
  EXPECT_NE(Relay::solved_model, model_);
  if (Relay::solved_model) EXPECT_LT(Relay::solved_nvars, 3);
  EXPECT_NEAR(mip_obj(), 2.0, 1e-9);
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
}

TEST_F(ExternalMipTest, RelayWithoutMipSlotAnswers2083) {
  install(false);
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, 4), 0);
  EXPECT_EQ(ZQsolveMIP(model_, nullptr), ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED);
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
}

TEST_F(ExternalMipTest, ThreadSettlingAroundTheSolve) {
  install(true);
  load_mip({1, 1}, {1, 1}, 'G', 1.5, {0, 0}, {5, 5});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_XSOLVER, 4), 0);
  Relay::mode = 1;
  struct Case {
    int mip_threads, threads, mode, decomposition;
    int seen;
  } cases[] = {
      {1, 4, -1, 0, 4},  // raised for the solve
      {1, 4, 0, 0, 1},   // explicit mode: not changed
      {1, 2, 0, 2, 2},   // total decomposition forces mode 2
      {3, 1, 4, 0, 3},   // already above 1
  };
  for (const Case &c : cases) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, c.mip_threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, c.threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, c.mode), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, c.decomposition), 0);
    ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
    EXPECT_EQ(Relay::threads_seen, c.seen) << c.threads << " " << c.mode;
    int after = -1;
    ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, &after), 0);
    EXPECT_EQ(after, c.mip_threads);
  }
}

// --- Public models -----------------------------------------------------------------

TEST_F(SolveMipTest, SmallPublicModelsReachTheirOptima) {
  const std::string dir = TARVO_TEST_DATA_DIR;
  struct Case {
    std::string path;
    double optimum;
  } cases[] = {
      {dir + "/sample/p0033.mps", 3089},
      {dir + "/miplib3/flugpl.mps.gz", 1201500},
      {dir + "/miplib3/stein27.mps.gz", 18},
  };
  for (const Case &c : cases) {
    if (!std::ifstream(c.path).good()) GTEST_FAIL() << "model folder lacks " << c.path;
    SCOPED_TRACE(c.path);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ASSERT_EQ(ZQreadMPSFile(model_, c.path.c_str(), 1), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), c.optimum, 1e-6 * std::fabs(c.optimum));
    // Work records freed during the solve may hand their solver records on
    // to the next one on the thread, but none is kept past the solve.
    EXPECT_EQ(glp_bridge_spare(), nullptr);
    // Nor the column classification's memo of the last pass.
    EXPECT_FALSE(lpdata_colcla_memo_held());
  }
}

}  // namespace
}  // namespace model_test
