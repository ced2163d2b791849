// Local nonlinear solves through ZQoptimize on black-box models: classic
// problems with known optima, the statuses, slacks and duals they leave,
// and the point evaluation services on the same models.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

using RowFn = std::function<double(int row, const double *x)>;

struct BlackBox {
  RowFn f;  // row -1 is the objective
};

int funcalc(ZQmodel *, void *data, int row, double *x, int, double, double *value, void *) {
  *value = static_cast<BlackBox *>(data)->f(row, x);
  return std::isfinite(*value) ? 0 : 1;
}

// A nonlinear model whose every row and the objective depend nonlinearly on
// every column.
struct NlpFixture {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  BlackBox box;
  NlpFixture(int n, const std::vector<char> &types, const std::vector<double> &rhs,
             std::vector<double> lb, std::vector<double> ub, int sense, RowFn f) {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    const int m = static_cast<int>(types.size());
    std::vector<int> beg(n + 1), len(n, m), rows;
    std::vector<double> coef(static_cast<size_t>(n) * m, 0.0), cost(n, 0.0);
    for (int j = 0; j < n; ++j) {
      beg[j] = j * m;
      for (int i = 0; i < m; ++i) rows.push_back(i);
    }
    beg[n] = n * m;
    std::vector<char> ct(types);
    ct.push_back('\0');
    EXPECT_EQ(0, ZQloadLPData(model, m, n, sense, 0.0, cost.data(), const_cast<double *>(rhs.data()),
                              ct.data(), n * m, beg.data(), len.data(), coef.data(), rows.data(),
                              lb.data(), ub.data()));
    std::vector<int> objcols(n);
    for (int j = 0; j < n; ++j) objcols[j] = j;
    std::vector<double> objcoef(n, 0.0);
    if (m == 0)
      EXPECT_EQ(0, ZQloadNLPObjectiveData(model, n, objcols.data(), objcoef.data()));
    else
      EXPECT_EQ(0, ZQloadNLPData(model, beg.data(), len.data(), coef.data(), rows.data(), n,
                                 objcols.data(), objcoef.data()));
    box.f = std::move(f);
    EXPECT_EQ(0, ZQsetFuncalc(model, funcalc, &box));
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  ~NlpFixture() {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
  std::vector<double> x() {
    std::vector<double> v(model->nvars);
    ZQgetPrimalSolution(model, v.data());
    return v;
  }
};

const double kInf = 1e30;

struct KnownOptimum {
  const char *name;
  int n;
  std::vector<char> types;
  std::vector<double> rhs, lb, ub, start, xopt;
  int sense;
  double obj;
  RowFn f;
};

std::vector<KnownOptimum> classics() {
  return {
      {"rosenbrock", 2, {}, {}, {-10, -10}, {10, 10}, {-1.2, 1}, {1, 1}, 1, 0.0,
       [](int, const double *x) {
         return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
       }},
      {"hs71", 4, {'G', 'E'}, {25, 40}, {1, 1, 1, 1}, {5, 5, 5, 5}, {1, 5, 5, 1},
       {1.0, 4.74299963, 3.82114998, 1.37940829}, 1, 17.0140173,
       [](int r, const double *x) {
         if (r == -1) return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
         if (r == 0) return x[0] * x[1] * x[2] * x[3];
         return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
       }},
      {"circle_max", 2, {'L'}, {1}, {-kInf, -kInf}, {kInf, kInf}, {0.1, 0.2},
       {std::sqrt(0.5), std::sqrt(0.5)}, -1, std::sqrt(2.0),
       [](int r, const double *x) { return r == -1 ? x[0] + x[1] : x[0] * x[0] + x[1] * x[1]; }},
      {"bounded_log", 2, {'E'}, {3}, {0.1, 0.1}, {1, 10}, {1, 1}, {1, 2}, 1,
       -std::log(2.0),
       [](int r, const double *x) {
         return r == -1 ? -std::log(x[0]) - std::log(x[1]) : x[0] + x[1];
       }},
  };
}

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
  for (int solver : {5, 8}) {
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
