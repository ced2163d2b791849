// Services on a MIP solution: slacks, rounding with and without the
// re-solve of the continuous columns, the duals of the model with its
// integers fixed, and the fixing of continuous set members around them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "mip/entry/mip_solution_services.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

class MipServices : public tarvo_test::EnvModelTest {
 protected:
  // Dense rows; one type letter per column.
  void load(const std::vector<double> &c, const std::vector<std::vector<double>> &a,
            const char *sense, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub, const char *types) {
    const int m = static_cast<int>(a.size()), n = static_cast<int>(c.size());
    std::vector<int> beg{0}, rows;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        if (a[i][j] != 0) rows.push_back(i), vals.push_back(a[i][j]);
      beg.push_back(static_cast<int>(rows.size()));
    }
    ASSERT_EQ(ZQloadLPData(model_, m, n, 1, 0.0, c.data(), b.data(), sense,
                           static_cast<int>(vals.size()), beg.data(), nullptr, vals.data(),
                           rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  }
  void capture() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *text) {
          *static_cast<std::string *>(text) += line;
          return 0;
        },
        &log_);
  }
  // min -x0 - x1 - 2 y over 2 x0 + 2 x1 + y <= 7.5, x0 - x1 + y <= 2.5,
  // y <= 1.5; x integer in [0, 3], y continuous in [0, 10].
  void small_mip() {
    load({-1, -1, -2}, {{2, 2, 1}, {1, -1, 1}, {0, 0, 1}}, "LLL", {7.5, 2.5, 1.5}, {0, 0, 0},
         {3, 3, 10}, "IIC");
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  }
  std::string log_;
};

TEST_F(MipServices, SlacksOfTheIncumbentAndTheirGate) {
  load({1, 1, 0}, {{1, 1, 1}}, "G", {2.5}, {0, 0, 0}, {5, 5, 5}, "IIC");
  std::vector<double> s(1);
  EXPECT_EQ(ZQgetMIPSlacks(model_, s.data()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetMIPSlacks(nullptr, s.data()), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  small_mip();
  std::vector<double> x(3), slacks(3);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  ASSERT_EQ(ZQgetMIPSlacks(model_, slacks.data()), 0);
  EXPECT_NEAR(slacks[0], 7.5 - (2 * x[0] + 2 * x[1] + x[2]), 1e-9);
  EXPECT_NEAR(slacks[1], 2.5 - (x[0] - x[1] + x[2]), 1e-9);
  EXPECT_NEAR(slacks[2], 1.5 - x[2], 1e-9);
}

TEST_F(MipServices, RoundingWithoutResolve) {
  load({1, 2, 3}, {{1, 1, 1}}, "L", {10}, {-5, -5, -5}, {5, 5, 5}, "IIC");
  const double x[] = {2.5, -1.5, 0.7};
  double xr[3], obj = 0, viol = -1;
  int status = 0;
  ASSERT_EQ(ZQgetRoundMIPsolution(model_, x, xr, &obj, &viol, &status, 0), 0);
  EXPECT_EQ(xr[0], 3);
  EXPECT_EQ(xr[1], -1);
  EXPECT_EQ(xr[2], 0.7);
  EXPECT_EQ(status, 5);
  EXPECT_NEAR(obj, 3 - 2 + 2.1, 1e-12);
  EXPECT_EQ(viol, 0);
  // The resident solution is needed when no point is given.
  EXPECT_EQ(ZQgetRoundMIPsolution(model_, nullptr, xr, &obj, &viol, &status, 0),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(MipServices, RoundingWithResolveOfTheContinuousColumns) {
  // min y - x0 with x0 + y >= 2.4, y in [0, 10]: x0 = 1.6 rounds to 2 and
  // the re-solve moves y to 0.4.
  load({-1, 1}, {{1, 1}}, "G", {2.4}, {0, 0}, {5, 10}, "IC");
  const double x[] = {1.6, 0.8};
  double xr[2], obj = 0, viol = -1;
  int status = 0;
  ASSERT_EQ(ZQgetRoundMIPsolution(model_, x, xr, &obj, &viol, &status, 1), 0);
  EXPECT_EQ(xr[0], 2);
  EXPECT_NEAR(xr[1], 0.4, 1e-9);
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
  EXPECT_NEAR(obj, -2 + 0.4, 1e-9);
  // The bounds are back.
  double lb[2], ub[2];
  ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, lb, ub),
            0);
  EXPECT_EQ(lb[0], 0);
  EXPECT_EQ(ub[0], 5);
  // An infeasible restriction: x0 + y >= 12.4 needs x0 >= 2.4 with y <= 10,
  // so x0 at 2 has no continuous completion.
  const int row = 0;
  const double rhs = 12.4;
  ASSERT_EQ(ZQmodifyRHS(model_, 1, &row, &rhs), 0);
  const double x2[] = {2.2, 10};
  EXPECT_EQ(ZQgetRoundMIPsolution(model_, x2, xr, &obj, &viol, &status, 1),
            ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
}

TEST_F(MipServices, DualsOfTheFixedModelAndWhatStaysUnchanged) {
  small_mip();
  std::vector<double> mx(3);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, mx.data()), 0);
  double feastol = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
  ZQsol *sol = model_->sol;
  ZQmipsol *mipsol = model_->mipsol;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<double> x(3), y(3), dj(3);
    std::vector<int> cbas(3), rbas(3);
    ASSERT_EQ(ZQgetDualMIPsolution(model_, x.data(), y.data(), dj.data(), cbas.data(),
                                   rbas.data()),
              0);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], mx[j], 1e-9);
    // Reduced costs are c - A'y, and y is 0 on rows with slack.
    const double a[3][3] = {{2, 2, 1}, {1, -1, 1}, {0, 0, 1}}, c[3] = {-1, -1, -2};
    for (int j = 0; j < 3; ++j) {
      double r = c[j];
      for (int i = 0; i < 3; ++i) r -= a[i][j] * y[i];
      EXPECT_NEAR(dj[j], r, 1e-9) << j;
    }
    std::vector<double> s(3);
    ASSERT_EQ(ZQgetMIPSlacks(model_, s.data()), 0);
    for (int i = 0; i < 3; ++i)
      if (std::fabs(s[i]) > 1e-7) {
        EXPECT_NEAR(y[i], 0, 1e-9) << i;
      }
    // The continuous column is basic or at a bound; statuses are filled.
    EXPECT_NE(cbas[2], -99);
    // Bounds, parameters and blocks as before.
    double lb[3], ub[3];
    ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, lb, ub),
              0);
    EXPECT_EQ(lb[0], 0);
    EXPECT_EQ(ub[0], 3);
    EXPECT_EQ(ub[1], 3);
    double ft = 0;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &ft);
    EXPECT_EQ(ft, feastol);
    EXPECT_EQ(model_->sol, sol);
    EXPECT_EQ(model_->mipsol, mipsol);
  }
}

TEST_F(MipServices, DualsNeedAnOptimalOrFeasibleMipSolution) {
  EXPECT_EQ(ZQgetDualMIPsolution(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // Infeasible: 2 x0 + 2 x1 = 3 over integers.
  load({1, 1}, {{2, 2}}, "E", {3}, {0, 0}, {5, 5}, "II");
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_INFEASIBLE);
  capture();
  EXPECT_EQ(ZQgetDualMIPsolution(model_, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_NE(log_.find("\nComputation of dual MIP solution FAILED (2009)\n"), std::string::npos)
      << log_;
}

// A re-solve of the fixed model that the solver's cutoff stops gives no
// values: the call fails (2019) instead of answering 0 with the outputs
// left as they were.
TEST_F(MipServices, DualsOfAResolveStoppedByTheCutoffAreAnError) {
  small_mip();
  // The dual simplex of the fixed model meets the solver's cutoff at once.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 1);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_CUTOFFVAL, -100);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
  ZQmipsol *mipsol = model_->mipsol;
  std::vector<double> x(3, 77.0);
  EXPECT_EQ(ZQgetDualMIPsolution(model_, x.data(), nullptr, nullptr, nullptr, nullptr),
            ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(x, std::vector<double>(3, 77.0));
  EXPECT_EQ(model_->mipsol, mipsol);
  EXPECT_EQ(model_->ub[0], 3);
}

// Slacks come from the model's evaluation of each row: a nonlinear row the
// evaluator cannot compute makes the call fail.
TEST_F(MipServices, SlacksReportARowTheModelCannotEvaluate) {
  load({-1, -1, -2}, {{2, 2, 1}, {1, -1, 1}, {0, 0, 1}}, "LLL", {7.5, 2.5, 1.5}, {0, 0, 0},
       {3, 3, 10}, "IIC");
  // Row 0 is served by the evaluator in column 0 (the same linear form).
  const int beg[] = {0, 1, 1, 1}, cnt[] = {1, 0, 0}, rows[] = {0};
  const double coef[] = {0.0};
  ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, coef, rows, 0, nullptr, nullptr), 0);
  static int fail;
  ASSERT_EQ(ZQsetFDECallback(
                model_,
                [](ZQmodel *, void *, int, int, int, double *x, int, int *, int, double *value,
                   double *, int *nfail) {
                  *value = 2 * x[0] + 2 * x[1] + x[2];
                  if (fail) ++*nfail;
                  return 0;
                },
                nullptr),
            0);
  const double mx[] = {1, 2, 1.5}, obj = -6;
  const int status = ZQ_STATUS_FEASIBLE;
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ASSERT_EQ(ZQloadMIPSolutionInfo(model_, mx, &status, &obj, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  std::vector<double> s(3);
  fail = 0;
  ASSERT_EQ(ZQgetMIPSlacks(model_, s.data()), 0);
  EXPECT_NEAR(s[0], 7.5 - (2 + 4 + 1.5), 1e-9);
  EXPECT_NEAR(s[1], 2.5 - (1 - 2 + 1.5), 1e-9);
  fail = 1;
  EXPECT_EQ(ZQgetMIPSlacks(model_, s.data()), ZQERR_NUMERIC_INSTABILITY);
}

TEST_F(MipServices, ContinuousSetMembersAndSemicontinuousColumnsAreFixedAndRestored) {
  // Columns 0-2 form an SOS1 of continuous members; column 3 is
  // semicontinuous with l = 2.
  load({1, 1, 1, 1}, {{1, 1, 1, 1}}, "L", {20}, {0, 0, 0, 2}, {5, 5, 5, 8}, "CCCC");
  const int sbeg[] = {0, 3}, scols[] = {0, 1, 2}, card[] = {1};
  const char types[] = {1, 0};
  ASSERT_EQ(ZQloadSETSData(model_, 1, types, card, sbeg, scols), 0);
  const int sc = 3;
  const double scl = 2, scu = 8;
  ASSERT_EQ(ZQloadSemiContData(model_, 1, &sc, &scl, &scu), 0);
  struct Case {
    const char *what;
    std::vector<double> x, lb, ub;
  } cases[] = {
      {"member 1 used, sc off", {0, 4, 0, 0}, {0, 0, 0, 0}, {0, 5, 0, 0}},
      {"sc on", {3, 0, 0, 5}, {0, 0, 0, 2}, {5, 0, 0, 8}},
      {"sc just below l", {3, 0, 0, 1.5}, {0, 0, 0, 0}, {5, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SavedSetBounds saved;
    set_vars_for_sets(model_, c.x.data(), &saved, 0);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(model_->lb[j], c.lb[j]) << j;
      EXPECT_EQ(model_->ub[j], c.ub[j]) << j;
    }
    set_vars_for_sets(model_, c.x.data(), &saved, 1);
    // A semicontinuous column keeps 0 as its bound below: l lives beside it.
    const double lb[] = {0, 0, 0, 0}, ub[] = {5, 5, 5, 8};
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(model_->lb[j], lb[j]) << j;
      EXPECT_EQ(model_->ub[j], ub[j]) << j;
    }
  }
}

TEST(MipIntegerWindow, FixingIntervalsAroundAValue) {
  const struct {
    double v, lb, ub;
    bool smooth;
    double lo, up;
  } cases[] = {
      {3.0000000, 0, 10, false, 3, 3},
      {2.6, 0, 10, false, 2, 2.6},
      {-2.6, -10, 10, false, -2.6, -2},
      {2.6, 0, 10, true, 1.999999, 2.6},
      {4.00000000001, 0, 10, false, 4, 4},
      {2.6, 2.5, 10, false, 2.5, 2.6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.v);
    double lo = 0, up = 0;
    mip_integer_window(c.v, c.lb, c.ub, c.smooth, 1e-6, 1e-10, &lo, &up);
    EXPECT_NEAR(lo, c.lo, 1e-12);
    EXPECT_NEAR(up, c.up, 1e-12);
  }
}

}  // namespace
