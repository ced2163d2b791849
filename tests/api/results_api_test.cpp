// A host reads results, information items and identification through the
// public header only, before any solve has filled the solution blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

// Checks what the result getters answer before a solve, after the host has loaded a solution of
// its own, and with no model at all. No test here runs the optimizer, so the values in the second
// test come from the loaders, and this callback serves only as something to register. Several
// outputs start at a marker value, so that a getter that writes can be told from one that leaves
// its output alone.
int progress(ZQmodel *, int, void *) { return 0; }

TEST(ResultsApi, HostAsksForResultsOfAnUnsolvedModel) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr) << rc;

  // Before loading nothing about the model is known.
  int n = -1;
  EXPECT_EQ(ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &n), ZQERR_INFO_NOT_AVAILABLE);

  // max 3x + 2y  s.t.  x + y <= 4,  x >= 1
  const double cost[] = {3, 2}, rhs[] = {4, 1};
  const int beg[] = {0, 2, 3}, rows[] = {0, 1, 0};
  const double vals[] = {1, 1, 1};
  const double lb[] = {0, 0}, ub[] = {10, 10};
  ASSERT_EQ(
      ZQloadLPData(model, 2, 2, ZQ_MAX, 0, cost, rhs, "LG", 3, beg, nullptr, vals, rows, lb, ub),
      0);
  ASSERT_EQ(ZQgetIntInfo(model, ZQ_IINFO_NUM_VARS, &n), 0);
  EXPECT_EQ(n, 2);
  int dims[11];
  ASSERT_EQ(ZQgetDimensions(model, &dims[0], &dims[1], &dims[2], &dims[3], &dims[4], &dims[5],
                            &dims[6], &dims[7], &dims[8], &dims[9], &dims[10]),
            0);
  EXPECT_EQ(dims[1], 2);
  // Three nonzeros: x appears in both rows, y only in the first.
  EXPECT_EQ(dims[3], 3);

  // No solve yet: a maximisation's missing objective reads -1e30.
  double pobj = 0;
  // The getter writes its output even though it returns an error, so pobj changes from 0 to -1e30.
  EXPECT_EQ(ZQgetDouInfo(model, ZQ_DINFO_POBJ, &pobj), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(pobj, -1e30);
  // The -3.0 fill shows that, unlike the objective query, failed vector getters leave the caller's
  // buffer as it was.
  std::vector<double> x(2, -3.0);
  EXPECT_EQ(ZQgetPrimalSolution(model, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetSolution(model, 99, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(x[0], -3.0);
  int status = -1;
  EXPECT_EQ(ZQgetMIPSolutionStatus(model, &status), ZQERR_INFO_NOT_AVAILABLE);
  char model_class[256];
  // This item is text, written through the same untyped pointer as the numeric items, so the
  // caller must pass a character buffer.
  ASSERT_EQ(ZQgetInfo(model, 11242, model_class), 0);
  EXPECT_STREQ(model_class, "LP");

  // Callbacks are stored; null models are refused.
  EXPECT_EQ(ZQsetCallback(model, progress, &n), 0);
  EXPECT_EQ(ZQsetCallback(nullptr, progress, &n), ZQERR_ILLEGAL_NULL_POINTER);
  double result = 0;
  // No solve is in progress, so there is no callback information to give.
  EXPECT_EQ(ZQgetCallbackInfo(model, ZQLOC_MIP_PRESOLVE, 11900, &result), ZQERR_INFO_NOT_AVAILABLE);

  int line = -1;
  char text[1024];
  EXPECT_EQ(ZQgetFileError(model, &line, text), 0);
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(text, "");

  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// A solution installed by the host's own loaders reads back through the
// result getters and information items.
TEST(ResultsApi, LoadedSolutionReadsBack) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr) << rc;
  // min x + y  s.t.  x + y >= 2,  x - y <= 1
  const double cost[] = {1, 1}, rhs[] = {2, 1};
  const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
  const double vals[] = {1, 1, 1, -1};
  const double lb[] = {0, 0}, ub[] = {10, 10};
  ASSERT_EQ(
      ZQloadLPData(model, 2, 2, ZQ_MIN, 0, cost, rhs, "GL", 4, beg, nullptr, vals, rows, lb, ub),
      0);
  const int optimal = ZQ_STATUS_OPTIMAL, none = 0;
  const double x[] = {1.5, 0.5};
  // Only a status and x are supplied. The slacks and the objective checked below therefore have to
  // follow from x and the model data: 1.5 + 0.5 gives the objective 2.0, and both rows are tight.
  ASSERT_EQ(ZQloadPrimalSolution(model, &optimal, nullptr, x, nullptr, nullptr), 0);
  // The model status is loaded separately from the solution, and both status getters below must
  // return it.
  ASSERT_EQ(ZQloadModelStatus(model, &optimal, &none), 0);
  std::vector<double> got(2), slack(2);
  ASSERT_EQ(ZQgetPrimalSolution(model, got.data()), 0);
  EXPECT_EQ(got, (std::vector<double>{1.5, 0.5}));
  ASSERT_EQ(ZQgetSlacks(model, slack.data()), 0);
  EXPECT_DOUBLE_EQ(slack[0], 0.0);  // 2 - (1.5 + 0.5)
  EXPECT_DOUBLE_EQ(slack[1], 0.0);  // 1 - (1.5 - 0.5)
  double pobj = 0;
  ASSERT_EQ(ZQgetDouInfo(model, ZQ_DINFO_POBJ, &pobj), 0);
  EXPECT_DOUBLE_EQ(pobj, 2.0);
  int status = 0;
  ASSERT_EQ(ZQgetInfo(model, ZQ_IINFO_MODEL_STATUS, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_EQ(ZQgetSolutionStatus(model, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

TEST(ResultsApi, LibraryIdentification) {
  char version[64], arch[64], code = 0;
  // The return value is the length of the text, not an error code, so success is not 0 here. The
  // second output may be null.
  EXPECT_EQ(ZQgetVersionInfo(version, nullptr), static_cast<int>(std::strlen("14.0.5099.149")));
  EXPECT_STREQ(version, "14.0.5099.149");
  const int len = ZQgetLibArch(arch, &code);
  EXPECT_EQ(len, static_cast<int>(std::strlen(arch)));
  EXPECT_STREQ(arch, "Linux 64x86");
  EXPECT_EQ(code, 'D');
  int build = 0;
  // Version items need no model, so null is accepted. The build number equals the third part of
  // the version string.
  EXPECT_EQ(ZQgetInfo(nullptr, ZQ_IINFO_VER_BUILD, &build), 0);
  EXPECT_EQ(build, 5099);
  // The type is answered as a size in bytes: 8 for a double item, 4 for an integer one.
  EXPECT_EQ(ZQgetDataType(nullptr, ZQ_DINFO_MIP_OBJ), 8);
  EXPECT_EQ(ZQgetDataType(nullptr, ZQ_IINFO_MIP_STATUS), 4);
}

}  // namespace
