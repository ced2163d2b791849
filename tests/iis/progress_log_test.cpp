// What an analysis tells: the banner with the library's version, the pass
// lines, the summary title and the member listing in the model log; the
// progress callback's answers; the counters the information items report.
#include <gtest/gtest.h>

#include <string>

#include "common/env_model_fixture.h"
#include "iis/iis.h"
#include "iis/iis_fixture.h"

namespace {

using iis_test::Dense;

// Runs the infeasibility analysis on one small LP and checks what comes back as logged text,
// return codes and queried counters. Each test loads lp1 and solves it to status 3 before it calls
// ZQfindIIS. The two log tests install collect after that solve, so the string starts with the
// analysis and not with solver output; collect appends, which keeps the text of earlier calls.
int collect(ZQmodel *, const char *text, void *data) {
  static_cast<std::string *>(data)->append(text);
  return 0;
}

// Row 0 asks x <= 1 and row 1 asks x >= 2, so these two conflict whatever the bounds. Row 2, x + y
// <= 10, conflicts with neither, hence the expected counts of 2.
Dense lp1() {
  Dense d;
  d.c = {1, 2};
  d.a = {{1, 0}, {1, 0}, {1, 1}};
  d.types = std::string("LGL");
  d.b = {1, 2, 10};
  d.lb = {0, 0};
  d.ub = {1e30, 1e30};
  return d;
}

class ProgressLog : public tarvo_test::EnvModelTest {};

TEST_F(ProgressLog, BannerPassesSummaryAndListing) {
  ASSERT_EQ(iis_test::load(model_, lp1()), 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 3);
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  ASSERT_EQ(ZQfindIIS(model_, ZQ_NECESSARY_ROWS | ZQ_SUFFICIENT_ROWS), 0);
  // The expected version is read at run time, so the banner check follows the library without an
  // edit here.
  char version[256] = {0}, build[256] = {0};
  ZQgetVersionInfo(version, build);
  EXPECT_NE(log.find(std::string("IIS finder version ..........: ") + version), std::string::npos) << log;
  EXPECT_NE(log.find("Analysis method .............: Deletion Filter"), std::string::npos);
  EXPECT_NE(log.find("Infeasibility norm ..........: L-one (obj)"), std::string::npos);
  EXPECT_NE(log.find("\n\nSearching for necessary constraints.\n"), std::string::npos);
  EXPECT_NE(log.find("\n\nIsolated 2 IIS constraints.\n"), std::string::npos);
  EXPECT_NE(log.find("\n\nIsolated 2 sufficient constraints in the IIS.\n"), std::string::npos);
  EXPECT_NE(log.find("***  IIS final results    ***"), std::string::npos);
  EXPECT_NE(log.find("\nIIS Rows: 2"), std::string::npos);
  EXPECT_NE(log.find("(S)"), std::string::npos);
  // Both start at values that fail the checks below, so a query that writes nothing is noticed.
  int lp = 0, secs = -1;
  ZQgetInfo(model_, ZQ_IINFO_IIS_LPCOUNT, &lp);
  ZQgetInfo(model_, ZQ_IINFO_IIS_TOT_TIME, &secs);
  EXPECT_GT(lp, 2);
  EXPECT_GE(secs, 0);
  int active = -1;
  ZQgetInfo(model_, ZQ_IINFO_IIS_ACT_NODE, &active);
  EXPECT_EQ(active, 0);  // read outside a run
}

TEST_F(ProgressLog, CallbackAnswersWithoutAndWithRecord) {
  ASSERT_EQ(iis_test::load(model_, lp1()), 0);
  EXPECT_EQ(fn_call_back(model_, 0, nullptr), -1);
  ASSERT_EQ(iis_test::solve_status(model_, false), 3);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  // Between runs the record has no work record: nothing printed, 0.
  for (int location : {0, 3, 7, 11}) EXPECT_EQ(fn_call_back(model_, location, nullptr), 0);
}

TEST_F(ProgressLog, PartialTitleOnAnError) {
  ASSERT_EQ(iis_test::load(model_, lp1()), 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 3);
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 1);
  // Set after the solve, so the limit of 0 cannot keep that solve from reaching status 3.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_ITER_LIMIT, 0);
  EXPECT_EQ(ZQfindIIS(model_, 1), ZQERR_ITER_LIMIT);
  EXPECT_NE(log.find("IIS (partial) results"), std::string::npos) << log;
  // The partial title does not contain this text, so the two searches tell the titles apart.
  EXPECT_EQ(log.find("IIS final results"), std::string::npos);
}

}  // namespace
