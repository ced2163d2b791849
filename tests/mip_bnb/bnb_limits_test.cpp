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
  if ((*static_cast<int *>(data))++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  return 0;
}

TEST_F(BnbTest, TimeLimitKeepsTheIncumbentAsFeasible) {
  load(odd_knapsack(24));
  // Rounding at the root finds the optimum of this model at once and closes
  // the tree; plain search (no rounding before the root either: its zero
  // point would be the first incumbent) is long enough to meet the time
  // limit.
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
  EXPECT_GE(r.obj, 1.0);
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
