// Limits and host callbacks of a search: the branch limit, the time limit
// with an incumbent, the solution limit, an incumbent callback that stops the
// search, and what progress callbacks see while the search runs.
#include <chrono>
#include <cmath>
#include <thread>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

// max sum c_j x_j, sum 2 x_j <= 2k + 1 over binaries with costs off any
// grid: the first incumbent comes at once, the proof takes many nodes.
DenseMip odd_knapsack(int n) {
  DenseRow row{std::vector<double>(n, 2.0), 'L', static_cast<double>(n - 1)};
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(1.0 + 0.001 * std::sqrt(j + 2.0));
  return make_dense_mip(n, 0, 1, {row}, c, -1);
}

struct seen {
  int calls = 0;        // incumbent callback calls
  double obj = 0;       // objective handed to it
  int len_ok = 0;       // the vector had the loaded model's length (read in full)
  int stop = 0;         // answer of the incumbent callback
  int progress = 0;     // progress callback calls
  int bound_below = 0;  // progress calls that saw the bound below the incumbent (maximising)
  int newipsol_one = 0; // progress calls with NEWIPSOL 1
};

int on_incumbent(ZQmodel *model, void *data, double obj, double *x) {
  seen *s = static_cast<seen *>(data);
  ++s->calls;
  s->obj = obj;
  double sum = 0;
  for (int j = 0; j < model->nvars; ++j) sum += x[j];
  s->len_ok = std::isfinite(sum);
  return s->stop;
}

int on_progress(ZQmodel *model, int, void *data) {
  seen *s = static_cast<seen *>(data);
  ZQmipsol *b = model->mipsol;
  if (!b) return 0;
  ++s->progress;
  if (b->MIPstatus == ZQ_STATUS_FEASIBLE && b->mip_bestbound < b->mip_obj - 1e-9) ++s->bound_below;
  if (b->new_ipsol == 1) ++s->newipsol_one;
  return 0;
}

TEST_F(BnbTest, BranchLimitZeroStopsAfterTheRoot) {
  load(odd_knapsack(12));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  bnb_run r = run();
  EXPECT_EQ(r.rc, ZQERR_BRANCH_LIMIT);
  EXPECT_EQ(r.branches, 0);
}

// The first incumbent's callback outlasts the time limit.
int slow_incumbent(ZQmodel *, void *data, double, double *) {
  if ((*static_cast<int *>(data))++ == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  return 0;
}

TEST_F(BnbTest, TimeLimitKeepsTheIncumbentAsFeasible) {
  load(odd_knapsack(24));
  // Rounding at the root finds the optimum of this model at once and closes
  // the tree; plain search (no rounding before the root either) is long
  // enough to meet the time limit. The first incumbent is the zero point of
  // the driver's structure heuristics, whose slow callback outlasts the limit.
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  int calls = 0;
  ZQsetMIPCallback(model_, slow_incumbent, &calls);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 1.0);
  bnb_run r = run();
  ASSERT_GE(calls, 1);
  EXPECT_EQ(r.rc, ZQERR_TIME_LIMIT);
  EXPECT_EQ(r.stop_reason, 1u);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_FEASIBLE);
  EXPECT_GE(r.obj, 0.0);
}

TEST_F(BnbTest, SolutionLimitOneEndsAtTheFirstIncumbent) {
  load(odd_knapsack(20));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLLIM, 1);
  bnb_run r = run();
  EXPECT_EQ(r.rc, ZQERR_SOL_LIMIT);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_FEASIBLE);
}

TEST_F(BnbTest, IncumbentCallbackStopsTheSearch) {
  load(odd_knapsack(20));
  seen s;
  s.stop = 1;
  ZQsetMIPCallback(model_, on_incumbent, &s);
  bnb_run r = run();
  EXPECT_EQ(r.rc, ZQERR_USER_INTERRUPT);
  EXPECT_EQ(r.stop_reason, 2u);
  ASSERT_EQ(s.calls, 1);
  EXPECT_DOUBLE_EQ(s.obj, r.obj);
  EXPECT_EQ(s.len_ok, 1);
}

TEST_F(BnbTest, ProgressCallbacksSeeTheBoundAboveTheIncumbentWhenMaximising) {
  load(odd_knapsack(14));
  seen s;
  ZQsetMIPCallback(model_, on_incumbent, &s);
  ZQsetCallback(model_, on_progress, &s);
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_GE(s.calls, 1);
  EXPECT_GT(s.progress, 0);
  EXPECT_EQ(s.bound_below, 0);
  EXPECT_GE(s.newipsol_one, 1);
  EXPECT_GE(r.bound, r.obj - 1e-9);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BnbTest, ExhaustedIterationBudgetEndsWithoutASolve) {
  load(odd_knapsack(12));
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ITRLIM, 0);
  double before = 0;
  ZQgetModelDouParameter(model_, ZQ_IPARAM_LP_ITRLMT, &before);
  bnb_run r = run();
  EXPECT_EQ(r.rc, ZQERR_ITER_LIMIT);
  EXPECT_EQ(r.stop_reason, 7u);
  double after = 0;
  ZQgetModelDouParameter(model_, ZQ_IPARAM_LP_ITRLMT, &after);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Solver parameters a host may read from a progress callback while the
// search solves its relaxations. The search hands each relaxation its own
// limits, tolerances and method choices, so every read sees the host's value.
struct host_param {
  int id;        // parameter id
  bool dou;      // read through the double getter
  double value;  // the host's value (set when `set`, else the default)
  bool set;      // the host sets the value before the solve
};
const host_param kHostParams[] = {
    {ZQ_DPARAM_SOLVER_TIMLMT, true, 777.0, true},
    {ZQ_DPARAM_LP_ITRLMT, true, 500000.0, true},
    {ZQ_IPARAM_SPLEX_PPRICING, false, 3, true},
    {ZQ_IPARAM_SPLEX_DPRICING, false, 5, true},
    {ZQ_IPARAM_LP_SCALE, false, -1, false},
    {ZQ_IPARAM_LP_PRELEVEL, false, 254, false},
    {ZQ_IPARAM_IPM_CHECK_CONVEXITY, false, 1, false},
    {ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE, false, 0, false},
};
constexpr int kHostParamCount = sizeof kHostParams / sizeof kHostParams[0];

struct param_reads {
  int calls = 0;                         // progress calls
  int other[kHostParamCount] = {};       // reads that differed from the host's value, by row
  double last_other[kHostParamCount] = {};  // the last such value
};

double read_param(ZQmodel *model, const host_param &p) {
  if (p.dou) {
    double v = 0;
    ZQgetModelDouParameter(model, p.id, &v);
    return v;
  }
  int v = 0;
  ZQgetModelIntParameter(model, p.id, &v);
  return v;
}

int on_progress_read_params(ZQmodel *model, int, void *data) {
  auto *r = static_cast<param_reads *>(data);
  ++r->calls;
  for (int k = 0; k < kHostParamCount; ++k) {
    const double v = read_param(model, kHostParams[k]);
    if (v != kHostParams[k].value) ++r->other[k], r->last_other[k] = v;
  }
  return 0;
}

class HostParamsDuringSearch : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    load(odd_knapsack(14));
    for (const host_param &p : kHostParams) {
      if (!p.set) continue;
      if (p.dou) ASSERT_EQ(ZQsetModelDouParameter(model_, p.id, p.value), 0) << p.id;
      else ASSERT_EQ(ZQsetModelIntParameter(model_, p.id, static_cast<int>(p.value)), 0) << p.id;
    }
    // A search time limit gives every relaxation a limit of its own.
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 1000.0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
    ZQsetCallback(model_, on_progress_read_params, &reads_);
  }
  void expect_host_values_throughout() {
    ASSERT_GT(reads_.calls, 0);
    for (int k = 0; k < kHostParamCount; ++k) {
      EXPECT_EQ(reads_.other[k], 0) << "parameter " << kHostParams[k].id << " read "
                                    << reads_.last_other[k];
      EXPECT_EQ(read_param(model_, kHostParams[k]), kHostParams[k].value) << kHostParams[k].id;
    }
  }
  param_reads reads_;
};

TEST_F(HostParamsDuringSearch, RelaxationSolvesLeaveTheHostsParameters) {
  plain();
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_GT(r.lp_solves, 1);
  expect_host_values_throughout();
}

TEST_F(HostParamsDuringSearch, TheMipEntryLeavesTheHostsParameters) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);  // the search runs on this model
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  expect_host_values_throughout();
}

}  // namespace
}  // namespace tarvo_test
