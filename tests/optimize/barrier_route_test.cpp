// The barrier route of ZQoptimize: LPs solved by the interior point with a
// loaded basis after crossover (or the interior point only), infeasible and
// unbounded LPs, progress callbacks during the barrier, the time limit and
// the iteration-limit clamp, and the export of the task.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/dense_lp.h"
#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "model/model.h"
#include "model/results.h"
#include "optimize/mosek.h"
#include "optimize/mosek_solve_state.h"
#include "tarvo.h"

namespace {

// Solves netlib models and tiny hand-made LPs with the barrier method, then checks what the model
// holds afterwards: statuses, basis, objective and iteration counts. Each BarrierRoute test fills
// the fixture's model_, from netlib data or through load, sets parameters before the solve they
// must affect, and reads results back through the info helpers. Tests that loop over several
// problems delete and recreate model_ within env_. The callback tests share a Seen record with
// record_progress, while the acceptance and mapping tests call internal functions directly on
// values set by hand.
constexpr double kInf = 1e30;

class BarrierRoute : public tarvo_test::EnvModelTest {
 protected:
  // Dense rows (see common/dense_lp.h).
  void load(int sense, const std::vector<double> &c, const std::vector<std::vector<double>> &a,
            const char *types, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub) {
    // A fatal assertion returns only from this helper, so after a failed load the calling test
    // still runs on.
    ASSERT_EQ(tarvo_test::load_dense_lp(model_, sense, c, a, types, b, lb, ub), 0);
  }
  int info_i(int item) {
    // A failed query leaves -99, which matches no value the tests expect, so the caller's own
    // check fails along with this one.
    int v = -99;
    EXPECT_EQ(ZQgetInfo(model_, item, &v), 0) << item;
    return v;
  }
  double info_d(int item) {
    double v = -99;
    EXPECT_EQ(ZQgetInfo(model_, item, &v), 0) << item;
    return v;
  }
  // Entries of zero or more count as basic, for columns and rows alike, so slack variables are
  // included in the total.
  int basic_count() {
    // ZQgetBasis receives bare pointers without lengths, so both buffers must have the model's
    // full dimensions beforehand.
    std::vector<int> cb(ncols()), rb(nrows());
    EXPECT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
    int k = 0;
    for (int s : cb) k += s >= 0;
    for (int s : rb) k += s >= 0;
    return k;
  }
  int nrows() { return info_i(ZQ_IINFO_NUM_CONS); }
  int ncols() { return info_i(ZQ_IINFO_NUM_VARS); }
};

TEST_F(BarrierRoute, NetlibModelsReachTheirOptimaWithALoadedBasis) {
  const auto optima = tarvo_test::read_optima();
  for (const char *name : {"afiro", "adlittle", "sc50a", "blend", "share2b", "kb2"}) {
    SCOPED_TRACE(name);
    // A new model for each name keeps the solution, basis and parameters of the previous problem
    // out of the next solve.
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    TARVO_READ_NETLIB(model_, name, 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_EQ(info_i(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_GT(info_i(ZQ_IINFO_BAR_ITER), 0);
    // A simplex basis holds exactly one basic variable per row, so a crossover that loaded an
    // incomplete basis would show up here.
    EXPECT_EQ(basic_count(), nrows());
    const double opt = optima.at(name);
    // The tolerance is relative for large optima and absolute below 1: an optimum near -464.75
    // allows an error of about 4.6e-4, one of 0.5 allows 1e-6.
    EXPECT_NEAR(info_d(ZQ_DINFO_POBJ), opt, 1e-6 * std::max(1.0, std::fabs(opt)));
  }
}

TEST_F(BarrierRoute, InteriorPointOnlyLeavesNoBasis) {
  TARVO_READ_NETLIB(model_, "afiro", 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, 1), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  // OPTIMAL, not BASIC_OPTIMAL, is the mark of an interior solution; the basis status must agree
  // by staying UNLOADED.
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(info_i(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_UNLOADED);
  EXPECT_NEAR(info_d(ZQ_DINFO_POBJ), -464.7531428571, 1e-5);
}

TEST_F(BarrierRoute, InfeasibleAndUnboundedLpsGetTheirStatuses) {
  struct Case {
    const char *what;
    int sense;
    std::vector<double> c;
    int expect;
  };
  // x0 - x1 <= 1 with x >= 0 is feasible; max x0 is unbounded.
  for (const Case &k : {Case{"unbounded min", 1, {-1, 0}, ZQ_STATUS_UNBOUNDED},
                        Case{"unbounded max", -1, {1, 0}, ZQ_STATUS_UNBOUNDED}}) {
    SCOPED_TRACE(k.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // The LP route's presolve would settle these before the barrier runs.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
    // The points (t + 1, t) satisfy the row for every t >= 0, so x0 grows without end. The two
    // cases state this same problem once as min -x0 and once as max x0, which checks that the
    // sense does not swap the status.
    load(k.sense, k.c, {{1, -1}}, "L", {1}, {0, 0}, {kInf, kInf});
    int status = 0;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
    EXPECT_EQ(status, k.expect);
  }
  // x0 + x1 <= -1 with x >= 0.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
  // The bounds keep x0 + x1 at 0 or above while the row demands -1 or less, so no point satisfies
  // both.
  load(1, {1, 1}, {{1, 1}}, "L", {-1}, {0, 0}, {kInf, kInf});
  int status = 0;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
}

struct Seen {
  std::vector<int> locations;
  int max_iter = 0;
  double last_pobj = 0;
  int stop_after = -1;  // stop at this barrier call (-1: never)
  int calls = 0;
};

// The data pointer is the Seen object given to ZQsetCallback, so that object has to outlive the
// solve.
int record_progress(ZQmodel *m, int loc, void *data) {
  Seen *s = static_cast<Seen *>(data);
  s->locations.push_back(loc);
  if (loc == ZQLOC_BARRIER) {
    int it = 0;
    // The maximum changes only when the query succeeds, so a refused query cannot feed a made-up
    // iteration count into the test.
    if (ZQgetCallbackInfo(m, loc, ZQ_IINFO_BAR_ITER, &it) == 0) s->max_iter = std::max(s->max_iter, it);
    ZQgetCallbackInfo(m, loc, ZQ_DINFO_POBJ, &s->last_pobj);
    // The counter rises before the comparison: with stop_after at 2, the first two barrier calls
    // return 0 and the third returns -1. A negative stop_after skips the counting altogether.
    if (s->stop_after >= 0 && ++s->calls > s->stop_after) return -1;
  }
  return 0;
}

TEST_F(BarrierRoute, ProgressCallbackSeesTheRunningIterate) {
  TARVO_READ_NETLIB(model_, "adlittle", 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  Seen seen;
  ASSERT_EQ(ZQsetCallback(model_, record_progress, &seen), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);
  const auto has = [&](int l) {
    return std::find(seen.locations.begin(), seen.locations.end(), l) != seen.locations.end();
  };
  EXPECT_TRUE(has(ZQLOC_BARRIER));
  EXPECT_TRUE(has(ZQLOC_BARRIER_BASIS));
  // A count above 1 shows that the callback saw the iterations advance, not just the starting
  // point.
  EXPECT_GT(seen.max_iter, 1);
  EXPECT_TRUE(std::isfinite(seen.last_pobj));
}

TEST_F(BarrierRoute, CallbackStopEndsWithInterruptAndLoadedStatus) {
  TARVO_READ_NETLIB(model_, "adlittle", 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);  // a solution to replace
  // The callback is installed only after the first solve has finished; otherwise it would stop
  // that one too, and there would be no earlier solution to replace.
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  Seen seen;
  seen.stop_after = 2;
  ASSERT_EQ(ZQsetCallback(model_, record_progress, &seen), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), ZQERR_USER_INTERRUPT);
  // LOADED proves that the interrupted solve discarded the earlier result; a stale optimal status
  // would fail here.
  EXPECT_EQ(info_i(ZQ_IINFO_PRIMAL_STATUS), ZQ_STATUS_LOADED);
}

// The limit is checked at every progress call of the barrier; a model that
// takes some CPU time passes a limit of a nanosecond at once.
TEST_F(BarrierRoute, TimeLimitEndsTheSolveWithItsCodeAndLoadedStatus) {
  TARVO_READ_NETLIB(model_, "25fv47", 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);  // a solution to replace
  // The limit is set between the two solves because the first must run to its end.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 1e-9), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), ZQERR_TIME_LIMIT);
  EXPECT_EQ(info_i(ZQ_IINFO_PRIMAL_STATUS), ZQ_STATUS_LOADED);
}

TEST_F(BarrierRoute, IterationLimitBeyondTheIntRangeIsClamped) {
  TARVO_READ_NETLIB(model_, "afiro", 0);
  // The value 1e12 lies far above the largest 32-bit int, 2147483647, and converting an
  // out-of-range double to int is undefined in C++.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_LP_ITRLMT, 1e12), 0);
  int status = 0;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
}

TEST_F(BarrierRoute, TaskFileWritesTheModelAndItsListing) {
  TARVO_READ_NETLIB(model_, "afiro", 0);
  // One folder per process: suites of several builds may run at once.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarvo_barrier_task_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string lp = (dir / "m.lp").string(), opf = (dir / "m.opf").string();
  // Removing a file that does not exist is no error, and clearing leftovers means the existence
  // checks below can only be met by this solve.
  std::filesystem::remove(lp), std::filesystem::remove(opf);
  // Only the .lp path is handed over; the .opf listing is expected beside it under the same stem.
  ASSERT_EQ(ZQsetTaskFile(model_, lp.c_str()), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(lp));
  EXPECT_TRUE(std::filesystem::exists(opf));
  std::filesystem::remove_all(dir);
}

// Near-optimal acceptance of a solution that is only primal or dual
// feasible: inside a MIP with the interior solution wanted, small
// infeasibilities and a finite relative gap of at most 10 x OPTTOL.
TEST_F(BarrierRoute, NearOptimalAcceptanceNeedsAFiniteSmallGap) {
  // Minimizing x with x >= 1 is just a cheap way to get a solution block, whose values are
  // overwritten below.
  load(1, {1}, {{1}}, "G", {1}, {0}, {kInf});
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);  // a solution block
  SplexPam *sp = model_->SplexPam_;
  ZQsol *sol = model_->sol;
  ASSERT_NE(sol, nullptr);
  sp->inMIP = 1;
  sp->inNLPsub = 0;
  sp->solver_ipmsol = 1;
  sp->solver_feastol = 1e-7;
  sp->solver_opttol = 1e-7;
  // Value initialization zeroes the fields not set here. The model and parameters are held by
  // pointer, so later writes through sol and sp are seen by the next near_optimal call.
  tarvo_ipm::Solve s{};
  s.model = model_;
  s.sp = sp;
  s.solsta = MSK_SOL_STA_PRIM_FEAS;
  const double nan = std::nan("");
  // With OPTTOL at 1e-7 the gap limit is 1e-6; the tight case has 5e-6 on an objective of 10,
  // about 5e-7, and passes. The two infeasibilities have different limits: 5e-5 is accepted on the
  // primal side, while 1e-5 is refused on the dual side. NaN needs its own case because every
  // ordered comparison with it is false.
  const struct {
    const char *what;
    double pobj, dobj, pinf, dinf;
    bool accepted;
  } cases[] = {
      {"tight", 10, 10 + 5e-6, 1e-7, 1e-7, true},
      {"gap of 11 x OPTTOL", 10, 10 + 11e-6 * 11, 1e-7, 1e-7, false},
      {"gap not a number", nan, 10, 1e-7, 1e-7, false},
      {"infinite dual objective", 10, INFINITY, 1e-7, 1e-7, false},
      {"primal looser within 1e-4", 10, 10, 5e-5, 1e-8, true},
      {"dual infeasible", 10, 10, 1e-7, 1e-5, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sol->pobj = c.pobj;
    sol->dobj = c.dobj;
    sol->pinfeas = c.pinf;
    sol->dinfeas = c.dinf;
    EXPECT_EQ(tarvo_ipm::near_optimal(s), c.accepted);
  }
  // Outside a MIP, or with the basic solution wanted, nothing is accepted.
  sol->pobj = sol->dobj = 10;
  sol->pinfeas = sol->dinfeas = 0;
  // This accepted baseline comes first so that each refusal below is due to the one flag changed;
  // solver_ipmsol is put back to 1 before inMIP is cleared for the same reason.
  EXPECT_TRUE(tarvo_ipm::near_optimal(s));
  sp->solver_ipmsol = 0;
  EXPECT_FALSE(tarvo_ipm::near_optimal(s));
  sp->solver_ipmsol = 1;
  sp->inMIP = 0;
  EXPECT_FALSE(tarvo_ipm::near_optimal(s));
}

// MOSEKerrormap answers 0 both for success and for errors it does not list, so its 0 alone proves
// nothing. mosek_error_code closes that gap: 1200 maps to 0 but ends as 2015, and 1502 maps to 0
// but ends as 2029.
TEST(MosekResponses, ErrorsEndTheOperationWithALibraryCode) {
  struct Case {
    int response, mapped, ending;
  };
  for (const Case &c : {Case{1051, 2001, 2001}, Case{1259, 2018, 2018}, Case{1293, 2018, 2018},
                        Case{1500, 2018, 2018}, Case{1266, 2044, 2044}, Case{1415, 2015, 2015},
                        Case{3000, 2015, 2015}, Case{10000, 2016, 2016}, Case{10001, 2017, 2017},
                        Case{10025, 2019, 2019}, Case{2032, 2032, 2032},
                        // Unlisted errors are never success.
                        Case{1200, 0, 2015}, Case{1502, 0, 2029}, Case{4999, 0, 2015}}) {
    EXPECT_EQ(MOSEKerrormap(c.response), c.mapped) << c.response;
    EXPECT_EQ(mosek_error_code(c.response), c.ending) << c.response;
  }
  EXPECT_EQ(MOSEKerrormap(0), 0);
  EXPECT_EQ(MOSEKerrormap(5000), 0);
}

// The codes of the two locations interleave, so no single threshold separates them: 10 gives 2, 29
// gives 3, 52 gives 2, 56 gives 3, and the neighbours 91 and 92 differ.
TEST(MosekProgress, CallbackCodesMapToLocations) {
  for (int code : {0, 29, 56, 91}) EXPECT_EQ(mosek_callback_location(code), 3) << code;
  for (int code : {10, 52, 92, 100}) EXPECT_EQ(mosek_callback_location(code), 2) << code;
}

}  // namespace
