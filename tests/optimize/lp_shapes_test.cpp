// Small instances of the generated shapes of the scale benchmark: each solves to one optimum by the dual and the
// primal simplex, with the presolve on and off, and by the barrier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

class LpShapes : public tarvo_test::EnvModelTest {
 protected:
  double solve(const tarvo_test::ShapeLp &lp, int method, int prelevel) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    EXPECT_EQ(lp.load(model_), 0);
    if (prelevel >= 0) {  // else the default presolve
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, prelevel), 0);
    }
    int status = 0;
    EXPECT_EQ(ZQoptimize(model_, method, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    return obj;
  }
};

TEST_F(LpShapes, EveryRouteReachesTheSameOptimum) {
  const tarvo_test::ShapeLp shapes[] = {tarvo_test::shape_chain(300),
                                        tarvo_test::shape_staircase(150),
                                        tarvo_test::shape_transport(150),
                                        tarvo_test::shape_eqchain(300),
                                        tarvo_test::shape_anchored(300),
                                        tarvo_test::shape_backlog(300)};
  for (const auto &lp : shapes) {
    SCOPED_TRACE(lp.name);
    const double ref = solve(lp, ZQ_METHOD_DSIMPLEX, 0);
    const double tol = 1e-7 * (1 + std::fabs(ref));
    EXPECT_NEAR(solve(lp, ZQ_METHOD_DSIMPLEX, -1), ref, tol);
    EXPECT_NEAR(solve(lp, ZQ_METHOD_PSIMPLEX, 0), ref, tol);
    EXPECT_NEAR(solve(lp, ZQ_METHOD_PSIMPLEX, -1), ref, tol);
    EXPECT_NEAR(solve(lp, ZQ_METHOD_BARRIER, 0), ref, tol);
  }
}

// The explicit dual of each shape gives the same optimum: the dual's
// presolve meets other structure (columns that eliminations make long,
// classes of rows that share one column).
TEST_F(LpShapes, ExplicitDualRouteReachesTheSameOptimum) {
  const tarvo_test::ShapeLp shapes[] = {
      tarvo_test::shape_chain(300),   tarvo_test::shape_staircase(150),
      tarvo_test::shape_eqchain(300), tarvo_test::shape_anchored(300),
      tarvo_test::shape_backlog(300)};
  for (const auto &lp : shapes) {
    SCOPED_TRACE(lp.name);
    const double ref = solve(lp, ZQ_METHOD_DSIMPLEX, 0);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(lp.load(model_), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROB_TO_SOLVE, 2), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, ref, 1e-7 * (1 + std::fabs(ref)));
  }
}

// The time limit bounds the whole call: the reduced model's solve is given
// what the presolve left of it, not the whole limit again. The model is
// large enough that its presolve takes milliseconds, which the clock sees.
int collect_log(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

TEST_F(LpShapes, ReducedSolveGetsWhatThePresolveLeftOfTheTimeLimit) {
  const auto lp = tarvo_test::shape_staircase(5000);
  ASSERT_EQ(lp.load(model_), 0);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model_, &collect_log, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  const double limit = 1000;
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, limit), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  std::vector<double> limits;  // of the "Optimizing model" lines: the reduced model's solve
  for (size_t at = log.find("timlim:"); at != std::string::npos; at = log.find("timlim:", at + 1))
    limits.push_back(std::atof(log.c_str() + at + 7));
  ASSERT_EQ(limits.size(), 1u) << log;
  EXPECT_LT(limits[0], limit);
  EXPECT_GT(limits[0], limit - 100);
  double kept = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, &kept), 0);
  EXPECT_EQ(kept, limit);
}

// A limit the presolve uses up ends the call before the reduced model is
// solved; the resident reduced model then serves a call with time to spare.
TEST_F(LpShapes, LimitUsedUpByThePresolveEndsTheCallAndKeepsTheReducedModel) {
  const auto lp = tarvo_test::shape_transport(150);
  const double ref = solve(lp, ZQ_METHOD_DSIMPLEX, 0);
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  ASSERT_EQ(lp.load(model_), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.0), 0);
  int status = 0;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), ZQERR_TIME_LIMIT);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, -1.0), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, ref, 1e-7 * (1 + std::fabs(ref)));
}

// The generator gives the same model for the same size.
TEST(LpShapeGenerator, SameSizeSameModel) {
  const auto a = tarvo_test::shape_transport(40), b = tarvo_test::shape_transport(40);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.nrows(), 80);
  EXPECT_EQ(a.ncols(), 160);
}

}  // namespace
