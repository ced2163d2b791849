// The IIS and IUS report files: the text report of a linear IIS (header
// counts, row labels, only the IIS rows), names patched for the text format,
// an integer model's report as MPS under the name with its extension
// changed after the last '/', refused calls and over-long names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/env_model_fixture.h"
#include "iis/iis_fixture.h"

namespace {

using iis_test::Dense;

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string joined(const std::string &a, const std::string &b) {
  std::string s(a);
  s.append(b);
  return s;
}

std::string temp_dir() {
  char tmpl[] = "/tmp/iis_reportXXXXXX";
  const char *d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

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

class ReportFiles : public tarvo_test::EnvModelTest {
 protected:
  void analyse(const Dense &d, int level = 1) {
    ASSERT_EQ(iis_test::load(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    ASSERT_EQ(iis_test::solve_status(model_, iis_test::is_mip(d)), 3);
    ASSERT_EQ(ZQfindIIS(model_, level), 0);
  }
  std::string dir_ = temp_dir();
};

TEST_F(ReportFiles, LinearIISBecomesATextModelOfItsRows) {
  analyse(lp1());
  const std::string path = joined(dir_, "/lp1.tvf");
  ASSERT_EQ(ZQwriteIIS(model_, path.c_str()), 0);
  const std::string text = slurp(path);
  EXPECT_NE(text.find("! Necessary rows       : 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("R0000000)\n   +1.000000 C0000000\n   < 1.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("R0000001)\n   +1.000000 C0000000\n   > 2.000000\n"), std::string::npos);
  EXPECT_EQ(text.find("R0000002"), std::string::npos);
  EXPECT_NE(text.find("MINIMIZE  DUMMY\n"), std::string::npos);
  // The report reads back as a model that is infeasible.
  int rc = 0;
  ZQmodel *back = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQreadTARVOFile(back, path.c_str()), 0);
  EXPECT_EQ(iis_test::solve_status(back, false), 3);
  ZQdeleteModel(&back);
}

// The reduced copy keeps the set's rows and the columns they touch: LP1's
// rows 0 and 1 over x, without r2 and y; it reads back infeasible.
TEST_F(ReportFiles, ReducedCopyHoldsTheRowsAndColumnsOfTheSet) {
  EXPECT_EQ(ZQwriteIIS1(nullptr, "x.tvf"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteIIS1(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  const std::string path = joined(dir_, "/lp1_reduced.tvf");
  EXPECT_EQ(ZQwriteIIS1(model_, path.c_str()), ZQERR_INFO_NOT_AVAILABLE);  // no analysis yet
  analyse(lp1());
  ASSERT_EQ(ZQwriteIIS1(model_, path.c_str()), 0);
  int rc = 0;
  ZQmodel *back = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQreadTARVOFile(back, path.c_str()), 0);
  int m = 0, n = 0;
  ZQgetInfo(back, ZQ_IINFO_NUM_CONS, &m);
  ZQgetInfo(back, ZQ_IINFO_NUM_VARS, &n);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(iis_test::solve_status(back, false), 3);
  ZQdeleteModel(&back);
  // The model itself keeps its three rows and two columns.
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
  ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(n, 2);
}

TEST_F(ReportFiles, NamesArePatchedForTheTextFormat) {
  Dense d = lp1();
  ASSERT_EQ(iis_test::load(model_, d), 0);
  char r0[] = "a-b.c", r1[] = "r[1]", r2[] = "r2", c0[] = "7x", c1[] = "y";
  char *rows[] = {r0, r1, r2}, *cols[] = {c0, c1};
  ASSERT_EQ(ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 3);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  const std::string path = joined(dir_, "/named.tvf");
  ASSERT_EQ(ZQwriteIIS(model_, path.c_str()), 0);
  const std::string text = slurp(path);
  EXPECT_NE(text.find("a_b_c)   +1.000000 C7x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("r_1_)"), std::string::npos);
}

TEST_F(ReportFiles, IntegerModelIsWrittenAsMpsUnderItsNewExtension) {
  Dense d;
  d.c = {0};
  d.a = {{2}};
  d.types = std::string("E");
  d.b = {1};
  d.lb = {0};
  d.ub = {1};
  d.vtypes = std::string("I");
  analyse(d, ZQ_NECESSARY_ROWS | ZQ_IIS_INTS);
  const std::string sub = joined(dir_, "/d.x");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(ZQwriteIIS(model_, joined(sub, "/iis.out").c_str()), 0);
  EXPECT_FALSE(slurp(joined(sub, "/iis.mps")).empty());
  // A dot in a folder name is not an extension.
  ASSERT_EQ(ZQwriteIIS(model_, joined(sub, "/iis").c_str()), 0);
  EXPECT_FALSE(slurp(joined(sub, "/iis.mps")).empty());
  const std::string longname = joined(joined(dir_, "/"), joined(std::string(300, 'n'), ".out"));
  EXPECT_EQ(ZQwriteIIS(model_, longname.c_str()), ZQERR_ERROR_IN_INPUT);
}

TEST_F(ReportFiles, RefusedCalls) {
  EXPECT_EQ(ZQwriteIIS(nullptr, "x"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteIIS(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(iis_test::load(model_, lp1()), 0);
  EXPECT_EQ(ZQwriteIIS(model_, (joined(dir_, "/none.tvf")).c_str()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQwriteIUS(model_, (joined(dir_, "/none.tvf")).c_str()), ZQERR_INFO_NOT_AVAILABLE);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 3);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(ZQwriteIIS(model_, "/nonexistent-folder/x.tvf"), ZQERR_CANNOT_OPEN_FILE);
}

}  // namespace
