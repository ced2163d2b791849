// Global solves through the shared library with the model's default
// settings (the loader's own linearization and reformulations on), at one
// and at four box workers: every model must end with result 0, global
// status 1, its known optimum within 1e-6 and a best bound that closes the
// gap to the tolerances without passing the optimum. The cheap classes
// (convex, conic, linear-fractional, convex quadratic, linear, MILP) report
// what their path promises: the class, the message, the status kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "global/global_models_fixture.h"
#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;
using namespace tarvo_test::global_models;

constexpr int kInfoSolvedClass = 12956;  // the class the global entry solved the model as

// ---- models ----------------------------------------------------------------------

// cosh(x - 1) on [-5, 5], the objective declared convex (code 3).
void cosh_min(Lists &l) {
  l.nvars = 1, l.lb = {-5}, l.ub = {5};
  l.objective().x(0).c(1).op(EP_MINUS).op(EP_COSH);
  l.constraint('L').x(0).c(5).op(EP_MINUS);
}

void cosh_max(Lists &l) {
  cosh_min(l);
  l.sense[0] = ZQ_MAX;
}

// (2x + y + 1) / (x + 3y + 2), x, y >= 0, x + y <= 4.
void fraction(Lists &l) {
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1e30, 1e30};
  l.objective().x(0).c(2).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(1).op(EP_PLUS);
  l.x(0).x(1).c(3).op(EP_MULTIPLY).op(EP_PLUS).c(2).op(EP_PLUS).op(EP_DIVIDE);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
}

// x / y, x in [1, 2], y in [-2, -1]: a denominator negative throughout.
void negative_fraction(Lists &l) {
  l.nvars = 2, l.lb = {1, -2}, l.ub = {2, -1};
  l.objective().x(0).x(1).op(EP_DIVIDE);
  l.constraint('L').x(0).c(2).op(EP_MINUS);
}

// max sqrt(x) - x / 4 on [0, 100], declared concave (code 4).
void sqrt_max(Lists &l) {
  l.nvars = 1, l.lb = {0}, l.ub = {100};
  l.objective(ZQ_MAX).x(0).op(EP_SQRT).x(0).c(4).op(EP_DIVIDE).op(EP_MINUS);
  l.constraint('L').x(0).c(100).op(EP_MINUS);
}

struct Case {
  const char *name;
  std::function<void(Lists &)> build;
  double objective;
  std::vector<double> point;  // empty: not checked; -1e30: that column not checked
  int objective_code = -1;    // ZQsetConstraintProperty of the objective, when >= 0
  int quadchk = -1;           // ZQ_IPARAM_NLP_QUADCHK, when >= 0
  int solved_class = -1;      // the class reported afterwards, when >= 0
  const char *message = nullptr;
  bool basic_ok = false;      // a crossover's status 2 (basic optimal) stands for 1
};

const Case kCases[] = {
    {"sin_line", sin_line, -0.533765, {}},
    {"x_sin_x", x_sin_x, -4.814470, {}},
    {"camel", camel, -1.031628, {}},
    {"concave", concave, -8.0, {3, 0}},
    {"concave_noquadchk", concave, -8.0, {3, 0}, -1, 0},
    {"haverly", haverly, -400.0, {}},
    {"cos_minlp", cos_minlp, -0.953723, {6, -1e30}},
    {"bilinear_minlp", bilinear_minlp, -12.0, {4, 0}},
    {"convex_cosh", cosh_min, 1.0, {1}, 3, -1, -1, "\nThe problem is convex NLP\n"},
    {"maximised_cosh", cosh_max, 201.715636, {-5}, 3},
    {"fraction", fraction, 5.0 / 14.0, {0, 4}},
    {"negative_denominator", negative_fraction, -2.0, {2, -1}},
    // The conic route keeps the barrier's status: 2 after its crossover.
    {"conic_sqrt", sqrt_max, 1.0, {4}, 4, 0, ZQ_MODEL_CLASS_CONIC, nullptr, true},
};

class GlobalApi : public tarvo_test::EnvModelTest {
 protected:
  static int collect(ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }
  int info_int(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetInfo(model_, id, &v), 0) << id;
    return v;
  }
  double info_dou(int id) {
    double v = -12345;
    EXPECT_EQ(ZQgetInfo(model_, id, &v), 0) << id;
    return v;
  }
  // Objective and best bound of a solved model: within 1e-6 of the
  // optimum, the bound on the right side of it and within the tolerances.
  // Objectives far from 1 are held to 1e-7 relative (cosh(6) = 201.7: the
  // local solver's end point may sit 1e-7 inside the bound that holds it).
  void expect_solved(double optimum, int sense, bool basic_ok = false) {
    const int st = info_int(ZQ_IINFO_GOP_STATUS);
    if (basic_ok && st == ZQ_STATUS_BASIC_OPTIMAL) {
      SUCCEED();
    } else {
      EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
    }
    const double obj = info_dou(ZQ_DINFO_GOP_OBJ), bound = info_dou(ZQ_DINFO_GOP_BESTBOUND);
    EXPECT_NEAR(obj, optimum, std::max(1e-6, 1e-7 * std::fabs(optimum)));
    EXPECT_LE(sense * bound, sense * optimum + 1e-6);
    double rel = 0, abs = 0;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_GOP_RELOPTTOL, &rel);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_GOP_ABSOPTTOL, &abs);
    EXPECT_LE(std::fabs(obj - bound), std::max(abs, rel * std::fabs(obj)) + 1e-9)
        << "objective " << obj << " bound " << bound;
  }
};

class GlobalApiTable : public GlobalApi,
                       public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(GlobalApiTable, SolvedToItsGlobalOptimumWithADefaultModel) {
  const Case &k = kCases[std::get<0>(GetParam())];
  const int threads = std::get<1>(GetParam());
  Lists l;
  k.build(l);
  ASSERT_EQ(l.load(model_), 0);
  if (k.objective_code >= 0) {
    ASSERT_EQ(ZQsetConstraintProperty(model_, -1, k.objective_code), 0);
  }
  if (k.quadchk >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, k.quadchk);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, threads);
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  if (!(k.basic_ok && status == ZQ_STATUS_BASIC_OPTIMAL)) {
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  }
  expect_solved(k.objective, l.sense[0] == ZQ_MAX ? -1 : 1, k.basic_ok);
  if (k.solved_class >= 0) {
    EXPECT_EQ(info_int(kInfoSolvedClass), k.solved_class);
  }
  if (k.message) {
    EXPECT_NE(log.find(k.message), std::string::npos) << log.substr(0, 600);
  }
  if (!k.point.empty()) {
    const bool integer = l.vartypes.find_first_of("IB") != std::string::npos;
    // The loader may have added columns (a linearization at load).
    const int n = info_int(ZQ_IINFO_NUM_VARS);
    ASSERT_GE(n, l.nvars);
    std::vector<double> x(n);
    ASSERT_EQ(integer ? ZQgetMIPPrimalSolution(model_, x.data()) : ZQgetPrimalSolution(model_, x.data()), 0);
    for (size_t j = 0; j < k.point.size(); ++j)
      if (k.point[j] > -1e29) {
        EXPECT_NEAR(x[j], k.point[j], 1e-5) << j;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, GlobalApiTable,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))),
                                            ::testing::Values(1, 4)),
                         [](const auto &info) {
                           return std::string(kCases[std::get<0>(info.param)].name) + "_t" +
                                  std::to_string(std::get<1>(info.param));
                         });

class GlobalApiThreads : public GlobalApi, public ::testing::WithParamInterface<int> {
 protected:
  // x + 2y (min) or 3x + 2y (max) on one row with two columns.
  void load_lp(int sense, const char *type, double rhs_value, const double *c, double ub) {
    const double rhs[] = {rhs_value}, a[] = {1, 1}, lb[] = {0, 0}, up[] = {ub, ub};
    const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, sense, 0, c, rhs, type, 2, beg, len, a, rows, lb, up), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, GetParam());
  }
};

TEST_P(GlobalApiThreads, ConvexQuadraticProgramIsClassTwenty) {
  // min x^2 + y^2, x + y >= 1: 0.5 at (0.5, 0.5).
  const double rhs[] = {1}, c[] = {0, 0}, a[] = {1, 1}, lb[] = {-10, -10}, ub[] = {10, 10};
  const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, c, rhs, "G", 2, beg, len, a, rows, lb, ub), 0);
  const int qr[] = {-1, -1}, q1[] = {0, 1}, q2[] = {0, 1};
  const double qv[] = {2, 2};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, qv), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, GetParam());
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  expect_solved(0.5, 1);
  EXPECT_EQ(info_int(kInfoSolvedClass), 20);
}

TEST_P(GlobalApiThreads, LinearProgramKeepsTheStatusOfItsOptimize) {
  const double c[] = {1, 2};
  load_lp(ZQ_MIN, "G", 1, c, 10);
  int lp_status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &lp_status), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, lp_status);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), lp_status);
  EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), 1.0, 1e-9);
}

TEST_P(GlobalApiThreads, MilpLeavesTheMipToleranceEqualToTheGlobalOne) {
  // max 3x + 2y, x + y <= 3.5, x, y integer in [0, 3]: 9 at (3, 0).
  const double c[] = {3, 2};
  load_lp(ZQ_MAX, "L", 3.5, c, 3);
  ASSERT_EQ(ZQloadVarType(model_, "II"), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_RELOPTTOL, 2.5e-4), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), 9.0, 1e-9);
  double mip = 0, gop = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, &mip);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_GOP_RELOPTTOL, &gop);
  EXPECT_EQ(mip, gop);
}

TEST_P(GlobalApiThreads, InfeasibleRowEndsWithStatusThreeAndANullStatusPointerWorks) {
  // min x, sin x >= 1.5, x in [0, 10].
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {1};
  l.objective().x(0);
  l.constraint('G').x(0).op(EP_SIN).c(1.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, GetParam());
  ASSERT_EQ(ZQsolveGOP(model_, nullptr), 0);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), ZQ_STATUS_INFEASIBLE);
}

TEST_P(GlobalApiThreads, NetPresentValueIsRefused) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0.05}, l.ub = {10, 0.2};
  l.objective().x(1).x(0).x(0).words({EP_NPV, 3});
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(10).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, GetParam());
  int status = -1;
  EXPECT_EQ(ZQsolveGOP(model_, &status), ZQERR_GOP_FUNC_NOT_SUPPORTED);
}

INSTANTIATE_TEST_SUITE_P(Threads, GlobalApiThreads, ::testing::Values(1, 4));

}  // namespace
