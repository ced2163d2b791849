#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "env/env.h"
#include "tarvo.h"

namespace {

namespace fs = std::filesystem;

class ModelParams : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("env_mpar_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    int rc;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
  }
  void TearDown() override {
    ZQdeleteEnv(&env);
    fs::remove_all(dir);
  }
  std::string path(const char *n) { return (dir / n).string(); }
  fs::path dir;
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
};

TEST_F(ModelParams, IntegerRanges) {
  struct {
    int id, mn, mx, rc;
  } cases[] = {
      {ZQ_IPARAM_MIP_NODESELRULE, 0, 6, 0},
      {ZQ_IPARAM_TUNER_PRINT_LEVEL, 0, INT_MAX, 0},
      {ZQ_IPARAM_NLP_CONVEXRELAX, INT_MIN, INT_MAX, 0},
      {ZQ_IPARAM_LP_OPRFREE, 0, 255, 0},
      {ZQ_IPARAM_DEFAULT_SEED, 0, INT_MAX, 0},  // explicit branch: catalogue bounds
      {ZQ_IPARAM_GA_SEED, 0, INT_MAX, 0},       // item path
      {ZQ_IPARAM_SAMP_NCM_METHOD + 1000, 0, 0, ZQERR_INFO_NOT_AVAILABLE},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.id);
    int mn = -7, mx = -7;
    EXPECT_EQ(ZQgetIntParameterRange(model, c.id, &mn, &mx), c.rc);
    EXPECT_EQ(mn, c.mn);
    EXPECT_EQ(mx, c.mx);
  }
  EXPECT_EQ(ZQgetIntParameterRange(model, ZQ_IPARAM_LP_SCALE, nullptr, nullptr), 0);
  int mn = -7, mx = -7;
  EXPECT_EQ(ZQgetIntParameterRange(nullptr, ZQ_IPARAM_LP_SCALE, &mn, &mx),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(mn, 0);
}

TEST_F(ModelParams, DoubleRanges) {
  const double eps = std::numeric_limits<double>::epsilon();
  struct {
    int id;
    double mn, mx;
    int rc;
  } cases[] = {
      {ZQ_DPARAM_SOLVER_FEASTOL, 1e-10, 1e-4, 0},
      {ZQ_DPARAM_LU_EPS_PIVREL, eps, 1 - eps, 0},
      {ZQ_DPARAM_MIP_INTTOL, 1e-10, 0.49999999999999, 0},
      {ZQ_DPARAM_GA_CXOVER_PROB, 0, 1, 0},
      {ZQ_DPARAM_SAMP_CDSINC, 0, 1 - eps, 0},
      {99999, -5, -5, ZQERR_INFO_NOT_AVAILABLE},  // outputs left as they were
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.id);
    double mn = -5, mx = -5;
    EXPECT_EQ(ZQgetDouParameterRange(model, c.id, &mn, &mx), c.rc);
    EXPECT_EQ(mn, c.mn);
    EXPECT_EQ(mx, c.mx);
  }
  double mn = -5, mx = -5;
  EXPECT_EQ(ZQgetDouParameterRange(model, ZQ_DPARAM_GOP_ABSOPTTOL, &mn, &mx), 0);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, -5);  // no maximum is written
}

TEST_F(ModelParams, ModelFileRoundTripAndNumericPath) {
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NODESELRULE, 5), 0);
  ASSERT_EQ(ZQwriteModelParameter(model, path("m.par").c_str()), 0);
  std::ifstream in(path("m.par"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  char expect[128];
  std::snprintf(expect, sizeof expect, "\n%-42s = %d\n", "ZQ_IPARAM_MIP_NODESELRULE", 5);
  EXPECT_NE(text.find(expect), std::string::npos);
  // The environment-only seed is listed, commented out.
  std::snprintf(expect, sizeof expect, "\n!%-42s = %d\n", "ZQ_IPARAM_DEFAULT_SEED", 1031);
  EXPECT_NE(text.find(expect), std::string::npos);
  EXPECT_FALSE(fs::exists(path("m.param.csv")));

  int rc;
  ZQmodel *other = ZQcreateModel(env, &rc);
  EXPECT_EQ(ZQreadModelParameter(other, path("m.par").c_str()), 0);
  int v = 0;
  ZQgetModelIntParameter(other, ZQ_IPARAM_MIP_NODESELRULE, &v);
  EXPECT_EQ(v, 5);

  // A number as the path writes only the companion file, once.
  fs::current_path(dir);
  EXPECT_EQ(ZQwriteModelParameter(model, "1"), 0);
  EXPECT_TRUE(fs::exists(path("1.param.csv")));
  EXPECT_FALSE(fs::exists(path("1")));
  fs::current_path(fs::temp_directory_path());
}

TEST_F(ModelParams, ModelReaderReturnsFirstFailure) {
  std::ofstream(path("bad.par")) << "ZQ_DPARAM_SOLVER_FEASTOL = 0.5\n"
                                    "ZQ_IPARAM_DEFAULT_SEED = 7\n"  // not a model's: ignored
                                    "ZQ_IPARAM_LP_SCALE = 0\n"
                                    "ZQ_IPARAM_MIP_NODESELRULE = 99\n";
  EXPECT_EQ(ZQreadModelParameter(model, path("bad.par").c_str()), ZQERR_PARAMETER_OUT_OF_RANGE);
  int v = -1;
  ZQgetModelIntParameter(model, ZQ_IPARAM_LP_SCALE, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQreadModelParameter(model, path("none.par").c_str()), ZQERR_CANNOT_OPEN_FILE);
}

TEST_F(ModelParams, FormattedInfoFormatFilesAreChecked) {
  struct {
    const char *line;
    int rc;
  } bad[] = {
      {"nodesel %s%s ZQ_IPARAM_MIP_NODESELRULE\n", ZQERR_ERROR_IN_INPUT},
      {"nodesel %n ZQ_IPARAM_MIP_NODESELRULE\n", ZQERR_ERROR_IN_INPUT},
      {"nodesel %*d ZQ_IPARAM_MIP_NODESELRULE\n", ZQERR_ERROR_IN_INPUT},
      {"nodesel %g ZQ_IPARAM_MIP_NODESELRULE\n", ZQERR_ERROR_IN_INPUT},    // wrong type
      {"feastol %d ZQ_DPARAM_SOLVER_FEASTOL\n", ZQERR_ERROR_IN_INPUT},     // wrong type
      {"nodesel text ZQ_IPARAM_MIP_NODESELRULE\n", ZQERR_ERROR_IN_INPUT},  // no conversion
      {"a %d ZQ_IPARAM_LP_SCALE extra\n", ZQERR_INTERNAL_ERROR},           // fourth token
  };
  char titles[1024], values[1024];
  for (auto &b : bad) {
    SCOPED_TRACE(b.line);
    std::ofstream(path("f.fmt")) << b.line;
    EXPECT_EQ(ZQgetFormattedInfo(model, path("f.fmt").c_str(), titles, values, 0), b.rc);
  }
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NODESELRULE, 3);
  std::ofstream(path("ok.fmt")) << "nodesel %6d ZQ_IPARAM_MIP_NODESELRULE\n"
                                   "feastol %%%10.2e ZQ_DPARAM_SOLVER_FEASTOL\n";
  ASSERT_EQ(ZQgetFormattedInfo(model, path("ok.fmt").c_str(), titles, values, 0), 0);
  EXPECT_STREQ(values, "     3%  1.00e-07");
  // Titles take the value's width and precision.
  EXPECT_STREQ(titles, "nodesel%        fe");
  EXPECT_EQ(ZQgetFormattedInfo(model, path("none.fmt").c_str(), titles, values, 0),
            ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQgetFormattedInfo(model, nullptr, titles, values, 17), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetFormattedInfo(nullptr, nullptr, titles, values, 0), ZQERR_ILLEGAL_NULL_POINTER);
}

// The progress items of the current-run table (11700-11713) are read after
// the solve like the other items: the objective line shows the optimum.
TEST_F(ModelParams, FormattedInfoReadsTheFinalProgressItems) {
  const double cost[] = {-1, -2}, rhs[] = {4}, coef[] = {1, 1}, lb[] = {0, 0}, ub[] = {3, 3};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model, 1, 2, ZQ_MIN, 0, cost, rhs, "L", 2, beg, nullptr, coef, rows, lb,
                         ub),
            0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &status), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_POBJ, &obj), 0);
  ASSERT_DOUBLE_EQ(obj, -7.0);
  char titles[4096], values[4096];
  ASSERT_EQ(ZQgetFormattedInfo(model, nullptr, titles, values, 16), 0);
  EXPECT_NE(std::string(values).find("-7,"), std::string::npos) << values;
}

TEST_F(ModelParams, FormattedParameterList) {
  char titles[8192], values[8192];
  ASSERT_EQ(ZQgetFormattedInfo(model, nullptr, titles, values, 10), 0);
  EXPECT_EQ(std::string(titles).rfind("ZQ_IPARAM_DECOMPOSITION_TYPE, ZQ_IPARAM_LP_SCALE", 0), 0u);
  std::string t = titles;
  EXPECT_EQ(t.substr(t.size() - 24), "ZQ_DPARAM_LP_PIV_ZEROTOL");
  // The unsupported 6435 cannot be read and is left out.
  EXPECT_EQ(t.find("ZQ_DPARAM_GOP_PEROPTTOL"), std::string::npos);
}

}  // namespace

namespace {

TEST(EnvModels, LogModelAndNameRelease) {
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *a = ZQcreateModel(env, &rc);
  ZQmodel *b = ZQcreateModel(env, &rc);
  EXPECT_EQ(ZQgetEnvLogModel(env), nullptr);
  ZQsetModelLogfunc(
      b, [](ZQmodel *, const char *, void *) { return 0; }, nullptr);
  EXPECT_EQ(ZQgetEnvLogModel(env), b);
  EXPECT_EQ(ZQgetEnvLogModel(nullptr), nullptr);
  // A small LP with names: after the release, name lookups find nothing
  // (and touch no released store).
  double cost[2] = {1, 1}, rhs[1] = {1}, coef[2] = {1, 1}, lb[2] = {0, 0}, ub[2] = {1, 1};
  int beg[3] = {0, 1, 2}, rows[2] = {0, 0};
  ASSERT_EQ(ZQloadLPData(a, 1, 2, 1, 0, cost, rhs, "L", 2, beg, nullptr, coef, rows, lb, ub), 0);
  char r0[] = "r0", x0[] = "x0", x1[] = "x1";
  char *rn[] = {r0}, *cn[] = {x0, x1};
  ASSERT_EQ(ZQloadNameData(a, "t", nullptr, nullptr, nullptr, nullptr, rn, cn, nullptr), 0);
  int col = -1;
  ASSERT_EQ(ZQgetVariableIndex(a, "x1", &col), 0);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(ZQfreeNameData(a), 0);
  EXPECT_NE(ZQgetVariableIndex(a, "x1", &col), 0);
  EXPECT_EQ(ZQfreeNameData(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_NE(ZQsampCreate(env, 801, &rc), nullptr);
  ASSERT_NE(ZQsampCreate(env, 702, &rc), nullptr);
  // Deleting the environment deletes the models and samplers it still holds.
  EXPECT_EQ(ZQdeleteEnv(&env), 0);
  EXPECT_EQ(env, nullptr);
}

}  // namespace
