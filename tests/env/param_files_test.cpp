#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "env/env.h"
#include "env/param_files.h"
#include "env/param_items.h"
#include "tarvo.h"

namespace {

namespace fs = std::filesystem;

class ParamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("env_par_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    int rc;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override {
    ZQdeleteEnv(&env);
    fs::remove_all(dir);
  }
  std::string path(const char *name) { return (dir / name).string(); }
  std::string slurp(const std::string &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string &p, const std::string &body) { std::ofstream(p) << body; }
  fs::path dir;
  ZQenv *env = nullptr;
};

TEST_F(ParamFiles, CompanionNameTakesExtensionFromFileNameOnly) {
  struct {
    const char *in, *out;
  } cases[] = {{"run.par", "run.param.csv"},
               {"run", "run.param.csv"},
               {"dir.v2/run", "dir.v2/run.param.csv"},
               {"dir.v2/run.par", "dir.v2/run.param.csv"},
               {"C:\\a.b\\run", "C:\\a.b\\run.param.csv"},
               {"1", "1.param.csv"}};
  for (auto &c : cases) EXPECT_EQ(env_param_companion_path(c.in), c.out) << c.in;
}

TEST_F(ParamFiles, FreshEnvironmentWritesOnlyDifferingLinesActive) {
  ASSERT_EQ(ZQwriteEnvParameter(env, path("fresh.par").c_str()), 0);
  std::string text = slurp(path("fresh.par"));
  ASSERT_EQ(text.rfind(std::string(79, '!') +
                           "\n!\n! This is the parameter file for use with TARVO API. Each",
                       0),
            0u);
  // Only values that differ from the catalogue's own value are active.
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> active;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '!') active.push_back(line.substr(0, line.find(' ')));
  for (const std::string &a : active) SCOPED_TRACE(a);
  EXPECT_NE(std::find(active.begin(), active.end(), "ZQ_IPARAM_SOLVER_DUALSOL"), active.end());
  EXPECT_NE(std::find(active.begin(), active.end(), "ZQ_IPARAM_NLP_QP_REFORM_LEVEL"), active.end());
  EXPECT_EQ(std::find(active.begin(), active.end(), "ZQ_IPARAM_LP_SCALE"), active.end());
  EXPECT_EQ(text.find("ZQ_IPARAM_VER_MAJOR"), std::string::npos);
  EXPECT_EQ(text.find("ZQ_IPARAM_OBJSENSE "), std::string::npos);  // model-only
  EXPECT_TRUE(fs::exists(path("fresh.param.csv")));
  std::string csv = slurp(path("fresh.param.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);

  // Reading the file back into another environment changes nothing commented.
  int rc;
  ZQenv *other = ZQcreateEnv(&rc, nullptr);
  EXPECT_EQ(ZQreadEnvParameter(other, path("fresh.par").c_str()), 0);
  int v;
  ZQgetEnvIntParameter(other, ZQ_IPARAM_LP_SCALE, &v);
  int w;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &w);
  EXPECT_EQ(v, w);
  ZQdeleteEnv(&other);
}

TEST_F(ParamFiles, ChangedValueRoundTripsThroughTheFile) {
  ASSERT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_NODESELRULE, 4), 0);
  ASSERT_EQ(ZQwriteEnvParameter(env, path("run.par").c_str()), 0);
  std::string text = slurp(path("run.par"));
  char expect[128];
  std::snprintf(expect, sizeof expect, "\n%-42s = %g\n", "ZQ_DPARAM_SOLVER_FEASTOL", 1e-6);
  EXPECT_NE(text.find(expect), std::string::npos);
  int rc;
  ZQenv *other = ZQcreateEnv(&rc, nullptr);
  EXPECT_EQ(ZQreadEnvParameter(other, path("run.par").c_str()), 0);
  double d;
  int i;
  ZQgetEnvDouParameter(other, ZQ_DPARAM_SOLVER_FEASTOL, &d);
  ZQgetEnvIntParameter(other, ZQ_IPARAM_MIP_NODESELRULE, &i);
  EXPECT_EQ(d, 1e-6);
  EXPECT_EQ(i, 4);
  ZQdeleteEnv(&other);
}

TEST_F(ParamFiles, ReaderLineFormsAndFirstAssignment) {
  write(path("a.par"),
        "ZQ_IPARAM_LP_SCALE=1\n"
        "   ZQ_IPARAM_MIP_NODESELRULE   =   2\n"
        "zq_iparam_mip_prelevel = 9\n"     // letter case differs: ignored
        "!ZQ_IPARAM_MIP_HEULEVEL = 3\n"    // comment
        "ZQ_IPARAM_MIP_NODESELRULE = 5\n"  // second assignment: ignored
        "ZQ_IPARAM_MIP_TIMLIMX = 5\n");    // not a parameter
  int prelevel0;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_PRELEVEL, &prelevel0);
  EXPECT_EQ(ZQreadEnvParameter(env, path("a.par").c_str()), 0);
  int v;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &v);
  EXPECT_EQ(v, 1);
  ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_NODESELRULE, &v);
  EXPECT_EQ(v, 2);
  ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_PRELEVEL, &v);
  EXPECT_EQ(v, prelevel0);
  int iv = 0;
  EXPECT_EQ(load_int_keystring(path("a.par").c_str(), &iv, "ZQ_IPARAM_MIP_NODESELRULE"), 1);
  EXPECT_EQ(iv, 2);
  EXPECT_EQ(load_int_keystring(path("a.par").c_str(), &iv, "ZQ_IPARAM_MIP_HEULEVEL"), -1);
  EXPECT_EQ(load_int_keystring(path("none.par").c_str(), &iv, "ZQ_IPARAM_LP_SCALE"), -2);
}

TEST_F(ParamFiles, ReaderReportsFirstFailureAndKeepsGoing) {
  // Catalogue order: 1254 (refused), 4029 (accepted), 5304 (refused).
  write(path("bad.par"),
        "ZQ_DPARAM_SOLVER_FEASTOL = 0.5\n"
        "ZQ_IPARAM_LP_SCALE = 0\n"
        "ZQ_IPARAM_MIP_NODESELRULE = 99\n");
  double feas0;
  ZQgetEnvDouParameter(env, ZQ_DPARAM_SOLVER_FEASTOL, &feas0);
  EXPECT_EQ(ZQreadEnvParameter(env, path("bad.par").c_str()), ZQERR_PARAMETER_OUT_OF_RANGE);
  int v;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &v);
  EXPECT_EQ(v, 0);
  double d;
  ZQgetEnvDouParameter(env, ZQ_DPARAM_SOLVER_FEASTOL, &d);
  EXPECT_EQ(d, feas0);
  EXPECT_EQ(ZQreadEnvParameter(env, path("missing.par").c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadEnvParameter(env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteEnvParameter(env, path("no/such/dir/x.par").c_str()), ZQERR_CANNOT_OPEN_FILE);
}

TEST_F(ParamFiles, ItemListLinesSkipOutOfRangeAndConvertIntegers) {
  // An integer written to a double field is converted, and an out-of-range
  // line is reported but not applied.
  write(path("items.txt"),
        "! comment\n"
        "ZQ_IPARAM_MIP_TIMLIM = 30\n"
        "ZQ_IPARAM_LP_SCALE = 17\n"
        "ZQ_DPARAM_SOLVER_FEASTOL = 0.5\n"
        "unknown_key = 4\n");
  int scale0 = env->splexPam->lp_scale;
  double feas0 = env->splexPam->solver_feastol;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQI_ReadParFile(env->AllPamItems, path("items.txt").c_str()), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(env->bandbPam->mip_timlim, 30.0);
  EXPECT_EQ(env->splexPam->lp_scale, scale0);
  EXPECT_EQ(env->splexPam->solver_feastol, feas0);
  EXPECT_NE(out.find("'ZQ_IPARAM_LP_SCALE = 17' out of range"), std::string::npos);
  EXPECT_NE(out.find("'ZQ_DPARAM_SOLVER_FEASTOL = 0.5' out of range"), std::string::npos);
  EXPECT_EQ(ZQI_ReadParFile(env->AllPamItems, path("missing").c_str()), ZQERR_CANNOT_OPEN_FILE);
}

// An integer parameter takes a whole integer value: "1e10" (beyond int) and
// "2.5" are refused, not read as 1 and 2; "1e0" is the integer 1.
TEST_F(ParamFiles, IntegerParametersTakeWholeIntegers) {
  int scale0 = -1;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &scale0);
  for (const char *value : {"1e10", "2.5", "-3000000000", "7x"}) {
    SCOPED_TRACE(value);
    write(path("i.par"), std::string("ZQ_IPARAM_LP_SCALE = ") + value + "\n");
    EXPECT_EQ(ZQreadEnvParameter(env, path("i.par").c_str()), ZQERR_PARAMETER_OUT_OF_RANGE);
    int v = -1;
    ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &v);
    EXPECT_EQ(v, scale0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZQI_ReadParFile(env->AllPamItems, path("i.par").c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not an integer"), std::string::npos);
  }
  write(path("i.par"), "ZQ_IPARAM_LP_SCALE = 1e0\n");
  EXPECT_EQ(ZQreadEnvParameter(env, path("i.par").c_str()), 0);
  int v = -1;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_LP_SCALE, &v);
  EXPECT_EQ(v, 1);
}

TEST_F(ParamFiles, DescriptionsAndMacroLookups) {
  char buf[2048] = "untouched";
  EXPECT_EQ(ZQgetParamMacroName(env, 4029, buf), 0);
  EXPECT_STREQ(buf, "ZQ_IPARAM_LP_SCALE");
  EXPECT_STREQ(ZQgetParamShortDescPtr(env, 1563), "Not Implemented");
  EXPECT_EQ(ZQgetParamMacroNamePtr(env, 12345), nullptr);
  // An identifier no parameter has is refused by every copying form.
  std::strcpy(buf, "untouched");
  EXPECT_EQ(ZQgetParamLongDesc(env, 12345, buf), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQgetParamShortDesc(env, 12345, buf), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQgetParamMacroName(env, INT_MIN, buf), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(ZQgetParamLongDesc(nullptr, 4029, buf), ZQERR_ILLEGAL_NULL_POINTER);
  int type = 0, id = 0;
  EXPECT_EQ(ZQgetParamMacroID(env, "zq_iparam_lp_scale", &type, &id), 0);
  EXPECT_EQ(id, 4029);
  EXPECT_EQ(ZQgetParamMacroID(env, "ZQ_IPARAM_SPLEX_SCALE", &type, &id), 0);
  EXPECT_EQ(id, 4029);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(ZQgetParamMacroID(env, "ZQ_IPARAM_SCALE", &type, &id), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQgetParamCount(env, 0), 458);
  EXPECT_EQ(ZQgetParamCount(env, 1), 458);
  EXPECT_EQ(ZQgetParamCount(nullptr, 0), 0);
}

TEST_F(ParamFiles, KeywordSearchIteratesTheCatalogue) {
  int pos = 0, id = 0;
  ASSERT_EQ(ZQsearchParamHasKeyword(env, "MIP_", &pos, &id), 0);
  EXPECT_EQ(id, 5300);
  pos++;
  ASSERT_EQ(ZQsearchParamHasKeyword(env, "MIP_", &pos, &id), 0);
  EXPECT_EQ(id, 5301);
  int count = 2;
  while (id != -1) {
    pos++;
    ZQsearchParamHasKeyword(env, "MIP_", &pos, &id);
    if (id != -1) count++;
  }
  EXPECT_EQ(pos, 458);
  EXPECT_GT(count, 100);
  pos = 0;
  EXPECT_EQ(ZQsearchParamHasKeyword(env, "4029", &pos, &id), 0);
  EXPECT_EQ(id, 4029);
  pos = 458;
  EXPECT_EQ(ZQsearchParamHasKeyword(env, "4029", &pos, &id), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(ParamFiles, AsciiDocTable) {
  ASSERT_EQ(ZQwriteParameterAsciiDoc(env, path("p.adoc").c_str()), 0);
  std::string t = slurp(path("p.adoc"));
  EXPECT_EQ(
      t.rfind("[cols=\"3*\", options=\"header\"] \n|===\n|Name |Available for| Description \n", 0),
      0u);
  EXPECT_NE(t.find("|ZQ_IPARAM_OBJSENSE\n|Model\n|\n"), std::string::npos);
  EXPECT_NE(t.find("|ZQ_IPARAM_DEFAULT_SEED\n|Environment\n|\n"), std::string::npos);
  EXPECT_NE(t.find("|ZQ_IPARAM_IIS_NUM_THREADS\n|\n"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 5), "|===\n");
}

TEST_F(ParamFiles, WriteParListsLiveValues) {
  env->splexPam->lp_scale = 2;
  FILE *fp = std::tmpfile();
  ASSERT_EQ(ZQI_WritePar(env->AllPamItems, fp), 0);
  std::rewind(fp);
  char line[256];
  bool seen = false;
  char expect[128];
  std::snprintf(expect, sizeof expect, "!%-42s = %g\n", "ZQ_IPARAM_LP_SCALE", 2.0);
  while (std::fgets(line, sizeof line, fp)) seen |= std::strcmp(line, expect) == 0;
  std::fclose(fp);
  EXPECT_TRUE(seen);
}

}  // namespace

namespace {

void collect(ZQenv *, const char *t, void *u) { *static_cast<std::string *>(u) += t; }

TEST_F(ParamFiles, ReaderLogsThroughTheEnvironmentLog) {
  std::string log;
  env->logFunc = collect;
  env->logData = &log;
  write(path("l.par"), "ZQ_IPARAM_LP_SCALE = 0\nZQ_DPARAM_SOLVER_FEASTOL = 0.5\n");
  EXPECT_EQ(ZQreadEnvParameter(env, path("l.par").c_str()), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(log.rfind("\nReading environment parameters from ", 0), 0u);
  EXPECT_NE(log.find("*** Warning: Env failed to set ZQ_DPARAM_SOLVER_FEASTOL to 0.5\n"
                     "Specified parameter is out of range."),
            std::string::npos);
  EXPECT_NE(log.find(": error=2024"), std::string::npos);
  EXPECT_NE(log.find(std::string("\n") + ZQgetParamShortDescPtr(env, ZQ_IPARAM_LP_SCALE) + ": 0"),
            std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 2), "\n\n");
}

TEST_F(ParamFiles, ExternalLibraryChoiceIsLoggedAtPrintLevel) {
  std::string log;
  env->logFunc = collect;
  env->logData = &log;
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_PRINTLEVEL, 0), 0);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 10, "libconopt4.so"), 0);
  EXPECT_EQ(log.find("Set external library"), std::string::npos);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_PRINTLEVEL, 1), 0);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 10, "libconopt4.so"), 0);
  EXPECT_NE(log.find("\nSet external library #10 'xdll=libconopt4.so'\n"), std::string::npos);
  // A file that is no Gurobi library (no GRBloadenv) does not load.
  EXPECT_EQ(ZQsetXSolverLibrary(env, 4, "libz.so.1"), ZQERR_EXTSOLVER_LOAD);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 2, nullptr), ZQERR_EXTSOLVER_LOAD);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 1, nullptr), 0);
  EXPECT_NE(log.find("Mosek dllname was not specified"), std::string::npos);
}

}  // namespace
