// Local nonlinear solves through ZQoptimize on black-box models: classic
// problems with known optima, the statuses, slacks and duals they leave,
// and the point evaluation services on the same models.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "nlp/nlp.h"
#include "nlp/nlp_fixture.h"
#include "tarvo.h"

namespace {

using namespace nlp_test;

TEST(NlpLocalSolve, ClassicProblemsReachKnownOptima) {
  for (const auto &c : classics()) {
    SCOPED_TRACE(c.name);
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    // Central differences: partials accurate enough for a tight optimum.
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ASSERT_EQ(0, ZQloadVarStartPoint(fx.model, c.start.data()));
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_EQ(8, status);
    double obj = 0;
    ZQgetObjective(fx.model, &obj);
    EXPECT_NEAR(c.obj, obj, 1e-6);
    const auto x = fx.x();
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(c.xopt[j], x[j], 1e-5);
    int iters = 0;
    ZQgetInfo(fx.model, ZQ_IINFO_NLP_ITER, &iters);
    EXPECT_GT(iters, 0);
    // Slacks are right-hand side minus the row's value at the solution.
    std::vector<double> s(c.types.size());
    ZQgetSlacks(fx.model, s.data());
    for (size_t i = 0; i < s.size(); ++i)
      EXPECT_NEAR(c.rhs[i] - c.f(static_cast<int>(i), x.data()), s[i], 1e-9);
  }
}

// Forward differences leave gradient errors of about 1e-4 on Rosenbrock's
// valley, which the engine cannot push below its tolerance: the solve must
// still end, by the stall limit, near the optimum.
TEST(NlpLocalSolve, InexactPartialsEndByTheStallLimit) {
  const auto c = classics()[0];
  for (int stall : {100, 15}) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_STALL_ITRLMT, stall);
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_TRUE(status == 8 || status == 5) << status;
    const auto x = fx.x();
    EXPECT_NEAR(1.0, x[0], 1e-2);
    EXPECT_NEAR(1.0, x[1], 2e-2);
    int iters = 0;
    ZQgetInfo(fx.model, ZQ_IINFO_NLP_ITER, &iters);
    EXPECT_LT(iters, 5 * (60 + stall)) << stall;
  }
}

TEST(NlpLocalSolve, DualsOfActiveRowsPriceTheRightHandSide) {
  // max x + y on the circle x^2 + y^2 <= r: objective sqrt(2 r), so its
  // derivative by r at r = 1 is 1 / sqrt(2).
  const auto c = classics()[2];
  NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
  ZQloadVarStartPoint(fx.model, c.start.data());
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
  double y = 0;
  ZQgetDualSolution(fx.model, &y);
  EXPECT_NEAR(1 / std::sqrt(2.0), y, 1e-5);
}

TEST(NlpLocalSolve, UnavailableSolverChoicesAnswerNotSupported) {
  const auto c = classics()[0];
  for (int solver : {5}) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_SOLVER, solver);
    int status = 0;
    EXPECT_EQ(ZQERR_NOT_SUPPORTED, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status)) << solver;
  }
}

TEST(NlpPointEval, SlacksObjectiveAndViolationOfABlackBoxModel) {
  const auto c = classics()[1];
  NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
  const double x[4] = {1, 2, 3, 4};
  double s[2];
  int errors = -1;
  ZQcalSlacks(fx.model, x, s, &errors, 0, 0);
  EXPECT_EQ(0, errors);
  EXPECT_DOUBLE_EQ(25 - 24, s[0]);
  EXPECT_DOUBLE_EQ(40 - 30, s[1]);
  // Linear only: the stored (zero) coefficients give the right-hand sides.
  ZQcalSlacks(fx.model, x, s, &errors, 0, 1);
  EXPECT_DOUBLE_EQ(25, s[0]);
  EXPECT_DOUBLE_EQ(0 + 40, s[1]);
  EXPECT_DOUBLE_EQ(1 * 4 * 6 + 3, ZQcalObjective(fx.model, x, &errors));
  const double viol[2] = {1.0, -0.5};  // G row by 1, E row by 0.5
  int count = 0;
  EXPECT_DOUBLE_EQ(1.0, do_slack_feas2(fx.model, viol, &count));
  EXPECT_EQ(2, count);
}

}  // namespace
