// Ways a presolved solve through ZQsolveMIP ends that the other suites do
// not reach: a time limit that runs out inside the presolve of the top-level
// solve (the presolve is dropped and the search goes on with the model as
// loaded), the branch and iteration limits of the search after a presolve
// that wrote a bound into the loaded model, and the pre-relaxation entry
// with the exact integer tolerance.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// 3 rows, 4 columns; the relaxation's optimum (1, 5, 0, 0) is integral, so
// the search settles the model at its root. Optimum -6.
Spec integral_root_model() {
  Spec s;
  s.rows = {{1, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, -1}};
  s.sense = "LGL";
  s.rhs = {6, 1, 4};
  s.lb = {0, 0, 0, 0}, s.ub = {1, 5, 10, 10};
  s.cost = {-1, -1, 1, 1};
  s.types = "BICC";
  return s;
}

// Spends time at the first call from the presolve location, so the clock
// passes the presolve's share of the time limit.
int slow_presolve(ZQmodel *, int location, void *data) {
  int *calls = static_cast<int *>(data);
  if (location == ZQLOC_MIP_PRESOLVE && (*calls)++ == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  return 0;
}

// The presolve of a top-level solve has half of the MIP time limit; when it
// runs out the presolve is dropped and the search solves the model as
// loaded, within the time left.
TEST_F(PresolvedSolve, TopLevelTimeLimitDropsThePresolveAndTheSearchGoesOn) {
  ASSERT_EQ(load(integral_root_model()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 2.0), 0);
  int calls = 0;
  ASSERT_EQ(ZQsetCallback(model_, &slow_presolve, &calls), 0);
  int status = 0;
  const int rc = solve(3070, &status);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -6.0, 1e-9);
  EXPECT_GE(calls, 2);
  // The table stops at the stage after the delay and closes; no stage ran
  // after it.
  const size_t head = log_.find("\n ini           3          4            7         2        1 ");
  ASSERT_NE(head, std::string::npos) << log_;
  const size_t end = log_.find("\n\n", head);
  ASSERT_NE(end, std::string::npos) << log_;
  EXPECT_EQ(log_.find("\n sp1 ", head), std::string::npos) << log_;
  // The search ran on the model as loaded.
  int nvars = 0, ncons = 0, nnz = 0, nints = 0;
  ASSERT_EQ(ZQgetReducedDim(model_, &nvars, &ncons, &nnz, &nints), 0);
  EXPECT_EQ(nvars, 4);
  EXPECT_EQ(ncons, 3);
  EXPECT_EQ(nnz, 7);
  const Loaded back = read_loaded(model_);
  const Spec s = integral_root_model();
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(back.lb[j], s.lb[j]) << j;
    EXPECT_EQ(back.ub[j], s.ub[j]) << j;
  }
}

// min -x0 - 2x1 + x2 with x0 integer on [0.5, 10]: the presolve writes the
// rounded bound 1 into the loaded model; the relaxation is fractional, so
// the search branches (the first row's right-hand side rounds to 17, which
// leaves the relaxation fractional). Optimum -12 at (2, 5, 0).
Spec rounded_bound_model() {
  Spec s;
  s.rows = {{3, 2, 1e-13}, {1, -1, 1}, {0, 1, 1}};
  s.sense = "LGL";
  s.rhs = {17.5, -3, 9};
  s.lb = {0.5, 0, 0}, s.ub = {10, 10, 10};
  s.cost = {-1, -2, 1};
  s.types = "IIC";
  return s;
}

// The search's own limits end a presolved solve early; the bound the
// presolve wrote into the loaded model is given back either way.
TEST_F(PresolvedSolve, SearchLimitsGiveBackTheLoadedBounds) {
  struct Case {
    const char *what;
    int param;
    double value;
    bool dbl;
    int rc;
  } cases[] = {
      {"branch limit 1", ZQ_IPARAM_MIP_BRANCH_LIMIT, 1, false, ZQERR_BRANCH_LIMIT},
      {"iteration limit 1", ZQ_DPARAM_MIP_ITRLIM, 1, true, ZQERR_ITER_LIMIT},
  };
  // Probing is off (3070 - 4): it settles this model in the presolve,
  // leaving the search nothing to branch on.
  for (const Case &c : cases)
    for (int level : {3070 - 4, 2}) {
      SCOPED_TRACE(testing::Message() << c.what << ", level " << level);
      fresh_model();
      ASSERT_EQ(load(rounded_bound_model()), 0);
      const Loaded loaded = read_loaded(model_);
      ASSERT_EQ(c.dbl ? ZQsetModelDouParameter(model_, c.param, c.value)
                      : ZQsetModelIntParameter(model_, c.param, static_cast<int>(c.value)),
                0);
      // Without cuts and heuristics the search must branch.
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0), 0);
      int status = 0;
      EXPECT_EQ(solve(level, &status), c.rc);
      const Loaded back = read_loaded(model_);
      EXPECT_EQ(back.lb, loaded.lb);
      EXPECT_EQ(back.ub, loaded.ub);
      EXPECT_EQ(back.rhs, loaded.rhs);
      EXPECT_EQ(back.val, loaded.val);
    }
}

// 2x0 + 3x1 + x2 <= 20 and two more integral rows over integers: the
// pre-relaxation entry solves the presolved model with the exact integer
// tolerance and leaves the host's tolerances as they were.
TEST_F(PresolvedSolve, PreRelaxationLeavesTheHostsIntegerTolerances) {
  Spec s;
  s.rows = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
  s.sense = "LLL";
  s.rhs = {20, 21, 25};
  s.lb = {0, 0, 0}, s.ub = {4, 10, 10};
  s.cost = {5, 4, 3};
  s.types = "III";
  s.objsense = ZQ_MAX;
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_INT_ZERO_TOL, 1), 0);
  double inttol = 0, relinttol = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &inttol), 0);
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, &relinttol), 0);
  ASSERT_GT(inttol, 1e-9);
  for (int relax : {1, 3}) {
    SCOPED_TRACE(relax);
    int found = -1;
    ASSERT_EQ(ZQPreRelaxMIP(model_, relax, 3070, -1, &found), 0);
    double after = 0;
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &after), 0);
    EXPECT_EQ(after, inttol);
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, &after), 0);
    EXPECT_EQ(after, relinttol);
  }
}

}  // namespace
}  // namespace mippre_test
