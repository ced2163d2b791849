// The time limit of a call holds through every phase of a solve that goes
// through the explicit dual: the dual model's presolve and solve, and the
// reoptimization of the model afterwards, share the one limit of the call
// instead of each starting it again. The backlog staircase of the scale
// benchmark is sent that way by the problem parameter: its own presolve
// empties it, but its explicit dual's leaves 10^5 rows at 10^5 periods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

int collect_log(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

// The limits of the simplex runs of a solve, read from their "Optimizing
// model" lines.
std::vector<double> run_limits(const std::string &log) {
  std::vector<double> limits;
  for (size_t at = log.find("timlim:"); at != std::string::npos; at = log.find("timlim:", at + 1))
    limits.push_back(std::atof(log.c_str() + at + 7));
  return limits;
}

class ShapeTimeLimit : public tarvo_test::EnvModelTest {};

// Through the explicit dual, the dual's reduced solve and the model's
// reoptimization each get what is left of the call's limit: every run's
// limit is below the call's, and the last run (the reoptimization) has the
// least of them.
TEST_F(ShapeTimeLimit, ExplicitDualRunsShareTheCallsLimit) {
  const auto lp = tarvo_test::shape_backlog(3000);
  ASSERT_EQ(lp.load(model_), 0);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model_, &collect_log, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROB_TO_SOLVE, 2), 0);
  const double limit = 1000;
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, limit), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_NE(log.find("Constructing the explicit dual model"), std::string::npos);
  const std::vector<double> limits = run_limits(log);
  ASSERT_GE(limits.size(), 2u) << log;
  for (double v : limits) {
    EXPECT_LT(v, limit);
    EXPECT_GT(v, limit - 100);
  }
  EXPECT_LE(limits.back(), limits.front());
  double kept = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, &kept), 0);
  EXPECT_EQ(kept, limit);
}

// A limit far below what the dual's presolve and solve of a mid-size
// backlog need: the call answers the time limit, with no optimal status.
TEST_F(ShapeTimeLimit, SmallLimitThroughTheExplicitDual) {
  const auto lp = tarvo_test::shape_backlog(100000);
  ASSERT_EQ(lp.load(model_), 0);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model_, &collect_log, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROB_TO_SOLVE, 2), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.2), 0);
  int status = -1;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), ZQERR_TIME_LIMIT);
  EXPECT_NE(log.find("Constructing the explicit dual model"), std::string::npos);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
  for (double v : run_limits(log)) EXPECT_LT(v, 0.2);
}

}  // namespace
