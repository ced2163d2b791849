// The LP presolve driver on whole models: outcomes it decides itself, the
// worth test, the mapped basis and values, and the presolved model output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/lp_shapes.h"
#include "model/model.h"
#include "presolve/dense_model.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "tarvo.h"

namespace {

using Env = tarvo_test::DenseModel;

prep_control control(int prelp = 2) { return prep_control{prelp, 10, 1, 1, 2}; }

// The mapped basis and values of the presolve of md by the given method,
// which must have reduced the model; the caller frees both.
void mapped_basis(ZQmodel *md, int method, int **bas, double **x, int *done, int *prestat) {
  prep_control ctl = control();
  ASSERT_EQ(prepOptimize(md, method, bas, x, done, prestat, nullptr, &ctl), 0);
  ASSERT_EQ(ctl.prelp, 2) << "the presolve judged the reduction not worth it";
  ASSERT_NE(*bas, nullptr);
}

TEST(LpPresolveDriver, ContradictionReportsInfeasibleOrUnbounded) {
  Env e;
  // x0 + x1 <= -1 with x >= 0.
  e.load(1, 2, {1, 1}, {1, 1}, {-1}, "L", {0, 0}, {5, 5});
  for (int predual : {1, 0}) {
    prep_control ctl = control();
    ctl.predual = predual;
    int *bas = nullptr, done = 0, prestat = -1;
    double *x = nullptr;
    ASSERT_EQ(prepOptimize(e.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(bas, nullptr);
    int status = 0;
    ZQgetInfo(e.md, ZQ_IINFO_MODEL_STATUS, &status);
    EXPECT_EQ(status, predual ? ZQ_STATUS_INFORUNB : ZQ_STATUS_INFEASIBLE);
  }
}

TEST(LpPresolveDriver, PresolveOffOrNotWorthItLeavesTheFullSolve) {
  Env e;
  // Nothing to reduce: min -x - y, x + 2y <= 4, 2x + y <= 4.
  e.load(2, 2, {1, 2, 2, 1}, {-1, -1}, {4, 4}, "LL", {0, 0}, {10, 10});
  for (int prelp : {0, 2}) {
    prep_control ctl = control(prelp);
    int *bas = nullptr, done = 0, prestat = -1;
    double *x = nullptr;
    ASSERT_EQ(prepOptimize(e.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ctl.prelp, 0);
    EXPECT_EQ(bas, nullptr);
  }
}

TEST(LpPresolveDriver, MaximisationKeepsItsSense) {
  // max x0 + 2 x1 + x2 + x3: x0 <= 2 (singleton row), x0 + x1 + x3 <= 4,
  // x1 + x2 - x3 <= 3, 2 x1 + x3 <= 5, x2 fixed at 1.
  const std::vector<double> a{1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, -1, 0, 2, 0, 1};
  Env full, ref;
  full.load(4, 4, a, {1, 2, 1, 1}, {2, 4, 3, 5}, "LLLL", {0, 0, 1, 0}, {10, 10, 1, 10}, -1);
  ref.load(4, 4, a, {1, 2, 1, 1}, {2, 4, 3, 5}, "LLLL", {0, 0, 1, 0}, {10, 10, 1, 10}, -1);
  ASSERT_EQ(ZQsplexOptimize(ref.md, 1), 0);
  double refobj = 0;
  ASSERT_EQ(ZQgetInfo(ref.md, ZQ_DINFO_POBJ, &refobj), 0);

  prep_control ctl = control();
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ZQmodel *pre = nullptr;
  ASSERT_EQ(prepOptimize(full.md, 1, &bas, &x, &done, &prestat, &pre, &ctl), 0);
  ASSERT_NE(pre, nullptr);
  EXPECT_EQ(pre->objsense, -1);
  EXPECT_LT(pre->nvars, 4);
  ASSERT_EQ(ZQsplexOptimize(pre, 1), 0);
  double preobj = 0;
  ASSERT_EQ(ZQgetInfo(pre, ZQ_DINFO_POBJ, &preobj), 0);
  EXPECT_NEAR(preobj, refobj, 1e-9);
  ZQdeleteModel(&pre);

  ASSERT_EQ(prepOptimize(full.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
  ASSERT_NE(x, nullptr);
  double obj = 0;
  for (int j = 0; j < 4; ++j) obj += full.md->cost[j] * x[j];
  EXPECT_NEAR(obj, refobj, 1e-9);
  std::free(bas);
  std::free(x);
}

// The chain x_i - x_{i+1} <= r_i, x in [0, 10]: bound tightening gives
// most columns a tighter bound, the bound relaxation can give back only
// every other one of a chain of implied bounds, and the presolved optimum
// leaves many columns on a tightened bound that no row of the full model
// holds at the point. The basis carries statuses only, so such a column
// must keep the side the presolved solve left it on: a superbasic status
// would put it on the bound nearer zero. The finishing solve then reaches
// the optimum of the solve without presolve.
TEST(LpPresolveDriver, ChainColumnsOnTightenedBoundsKeepTheirSide) {
  const tarvo_test::ShapeLp chain = tarvo_test::shape_chain(300);
  Env full, ref, route;
  ASSERT_EQ(chain.load(full.md), 0);
  ASSERT_EQ(chain.load(ref.md), 0);
  ASSERT_EQ(chain.load(route.md), 0);
  const int m = full.md->ncons, n = full.md->nvars;
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_NO_FATAL_FAILURE(mapped_basis(full.md, 2, &bas, &x, &done, &prestat));
  int nbasic = 0, inside = 0;
  for (int j = 0; j < n + m; ++j) nbasic += bas[j] >= 0;
  for (int j = 0; j < n; ++j) {
    EXPECT_NE(bas[j], ZQ_BASTYPE_SBAS) << "column " << j;
    if (bas[j] < 0 && x[j] > 1e-6 && x[j] < 10 - 1e-6) ++inside;
  }
  EXPECT_EQ(nbasic, m);
  EXPECT_GT(inside, 0) << "no column rests on a tightened bound: the case is not exercised";
  std::free(bas);
  std::free(x);

  ASSERT_EQ(ZQsplexOptimize(ref.md, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(route.md, ZQ_IPARAM_LP_PRELEVEL, 8192 | 254), 0);
  ASSERT_EQ(ZQsplexOptimize(route.md, 2), 0);
  double refobj = 0, obj = 0;
  int status = 0;
  ASSERT_EQ(ZQgetInfo(ref.md, ZQ_DINFO_POBJ, &refobj), 0);
  ASSERT_EQ(ZQgetInfo(route.md, ZQ_DINFO_POBJ, &obj), 0);
  ASSERT_EQ(ZQgetInfo(route.md, ZQ_IINFO_MODEL_STATUS, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(obj, refobj, 1e-9 * std::max(1.0, std::fabs(refobj)));
}

class LpPresolveDriverNetlib : public testing::TestWithParam<const char *> {};

TEST_P(LpPresolveDriverNetlib, MappedPointAndPresolvedModel) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/netlib/" + GetParam() + ".mps.gz";
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
  Env full, ref;
  ASSERT_EQ(ZQreadMPSFile(full.md, path.c_str(), 1), 0);
  ASSERT_EQ(ZQreadMPSFile(ref.md, path.c_str(), 1), 0);
  ASSERT_EQ(ZQsplexOptimize(ref.md, 1), 0);
  double refobj = 0;
  ASSERT_EQ(ZQgetInfo(ref.md, ZQ_DINFO_POBJ, &refobj), 0);
  const int m = full.md->ncons, n = full.md->nvars;

  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_NO_FATAL_FAILURE(mapped_basis(full.md, 1, &bas, &x, &done, &prestat));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(prestat, 2);
  double obj = full.md->objconst;
  int nbasic = 0;
  for (int j = 0; j < n; ++j) {
    obj += full.md->cost[j] * x[j];
    nbasic += bas[j] >= 0;
  }
  for (int i = 0; i < m; ++i) nbasic += bas[n + i] >= 0;
  // The mapped values respect the full model's bounds. (A nonbasic status
  // may name a bound only the presolved LP had; the finishing solve treats
  // such a column as superbasic at its value.)
  for (int j = 0; j < n; ++j) {
    const double l = full.md->lb[j], u = full.md->ub[j];
    EXPECT_GE(x[j], l - 1e-7 * (1 + std::fabs(l))) << "column " << j;
    EXPECT_LE(x[j], u + 1e-7 * (1 + std::fabs(u))) << "column " << j;
  }
  EXPECT_NEAR(obj, refobj, 1e-6 * std::max(1.0, std::fabs(refobj)));
  EXPECT_EQ(nbasic, m);
  std::free(bas);
  std::free(x);

  // Model output: the presolved LP as a model with the same optimum.
  ZQmodel *pre = nullptr;
  prep_control ctl = control();
  ASSERT_EQ(prepOptimize(full.md, 1, &bas, &x, &done, &prestat, &pre, &ctl), 0);
  ASSERT_NE(pre, nullptr);
  EXPECT_LT(pre->ncons + pre->nvars, m + n);
  ASSERT_EQ(ZQsplexOptimize(pre, 1), 0);
  double preobj = 0;
  ASSERT_EQ(ZQgetInfo(pre, ZQ_DINFO_POBJ, &preobj), 0);
  EXPECT_NEAR(preobj, refobj, 1e-6 * std::max(1.0, std::fabs(refobj)));
  ZQdeleteModel(&pre);
}

INSTANTIATE_TEST_SUITE_P(Models, LpPresolveDriverNetlib,
                         testing::Values("afiro", "sc50a", "blend", "sc105", "recipe", "adlittle",
                                         "kb2", "israel"));

}  // namespace
