// Tuner configuration: option storage and lookups, marks and counts of the
// tuned parameters, refusals, and the JSON reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "optimize/tuner.h"
#include "tuner/tuner_fixture.h"

namespace {

using tuner_test::TunerTest;

TEST_F(TunerTest, OptionsKeepTheirTextAndRefuseUnknownNames) {
  ASSERT_EQ(ZQresetTuner(env_), 0);
  ASSERT_EQ(ZQaddTunerOption(env_, "time_limit", 123456789), 0);
  EXPECT_EQ(env_->tuner->options["time_limit"], "1.23457e+08");
  EXPECT_EQ(ZQaddTunerOption(env_, "time_limit", 5), ZQERR_STRING_ALREADY_LOADED);
  // Effective options: six numeric names (any case), four text names.
  EXPECT_EQ(ZQsetTunerOption(env_, "SEED", 9), 0);
  EXPECT_EQ(option("seed"), 9);
  EXPECT_EQ(ZQsetTunerOption(env_, "xdll", 1), ZQERR_INVALID_PARAMETER_ID);
  double v = 0;
  EXPECT_EQ(ZQgetTunerOption(env_, "seed", nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetTunerOption(env_, "nosuch", &v), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQsetTunerStrOption(env_, "WParBase", "base"), 0);
  char text[256];
  EXPECT_EQ(ZQgetTunerStrOption(env_, "wparbase", text), 0);
  EXPECT_STREQ(text, "base");
  EXPECT_EQ(ZQsetTunerStrOption(env_, "colour", "red"), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(env_->tuner->options["colour"], "red");
  // Text options that do not fit their field are refused, never cut.
  const std::string longer(255, 'a');
  EXPECT_EQ(ZQsetTunerStrOption(env_, "tracelog", longer.c_str()), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQaddTunerStrOption(env_, "outputlog", longer.c_str()), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQgetTunerStrOption(env_, "tracelog", text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(ZQgetTunerStrOption(env_, "tracelog", nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQresetTuner(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(TunerTest, ParametersAreMarkedOnceAndCounted) {
  ASSERT_EQ(ZQresetTuner(env_), 0);
  EXPECT_EQ(ZQaddTunerZDynamic(env_, 999999), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQaddTunerZStatic(env_, 1, 999999, 1.0), ZQERR_INVALID_PARAMETER_ID);
  ASSERT_EQ(ZQaddTunerZDynamic(env_, ZQ_DPARAM_SOLVER_FEASTOL), 0);
  ASSERT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_OPTTOL, 1e-6), 0);
  EXPECT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_OPTTOL, 1e-5), ZQERR_STRING_ALREADY_LOADED);
  EXPECT_EQ(ZQprintTuner(env_), 0);
  EXPECT_NE(log_.find("Tuner static parameters:"), std::string::npos);
  int count = 0;
  ASSERT_EQ(ZQgetTunerSpace(env_, nullptr, &count), 0);
  EXPECT_EQ(count, 2);  // listed twice, counted once
  std::vector<int> ids(count);
  ASSERT_EQ(ZQgetTunerSpace(env_, ids.data(), &count), 0);
  EXPECT_EQ(ids, (std::vector<int>{ZQ_DPARAM_SOLVER_FEASTOL, ZQ_DPARAM_SOLVER_OPTTOL}));
  EXPECT_EQ(ZQgetTunerSpace(env_, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // First marked dynamic, it stays dynamic; the static one keeps its bit.
  PamItem *feas = tun_item_by_name(env_, "ZQ_DPARAM_SOLVER_FEASTOL");
  PamItem *opt = tun_item_by_name(env_, "ZQ_DPARAM_SOLVER_OPTTOL");
  EXPECT_FALSE(feas->xxx_class & TUN_CLASS_STATIC);
  EXPECT_TRUE(opt->xxx_class & TUN_CLASS_STATIC);
  // A later configuration still sees the marks of the earlier one.
  ASSERT_EQ(ZQresetTuner(env_), 0);
  ASSERT_EQ(ZQaddTunerZDynamic(env_, ZQ_IPARAM_LP_SCALE), 0);
  EXPECT_EQ(zqtun_mark_param(env_, &count, 0), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(TunerTest, JsonConfigurationFillsTheTuner) {
  const char *json = R"({
    "instances": ["a.mps", "b.lp"],
    "zdynamic": ["ZQ_IPARAM_LP_SCALE", "ZQ_IPARAM_SPLEX_PPRICING", "ZQ_NO_SUCH_PARAM"],
    "zstatic": {"1": {"ZQ_DPARAM_SOLVER_FEASTOL": 1e-6}, "2": {"ZQ_DPARAM_SOLVER_FEASTOL": 1e-5}},
    "options": {"max_parsets": 4, "wparbase": "tuned\u0021", "__comment": "*"}
  })";
  ASSERT_EQ(ZQloadTunerConfigString(env_, json), 0);
  TunerData *t = env_->tuner;
  ASSERT_EQ(t->instances.size(), 2u);
  EXPECT_EQ(t->instances[1].key, "b.lp");
  EXPECT_EQ(t->zdynamic, (std::vector<std::string>{"ZQ_IPARAM_LP_SCALE"}));
  EXPECT_EQ(t->zignored, (std::vector<std::string>{"ZQ_IPARAM_SPLEX_PPRICING", "ZQ_NO_SUCH_PARAM"}));
  EXPECT_EQ(t->zstatic["2"]["ZQ_DPARAM_SOLVER_FEASTOL"], "1e-5");
  EXPECT_EQ(t->options["wparbase"], "tuned!");
  EXPECT_EQ(t->nparxxx, 2);

  struct Case {
    const char *text;
    int code;
  } cases[] = {
      {R"({"instances": ["a.mps"], "zdynamic": ["ZQ_IPARAM_LP_SCALE"],)", ZQERR_SCRIPT},
      {"[1, 2]", ZQERR_SCRIPT},
      {R"({"zdynamic": ["ZQ_IPARAM_LP_SCALE"]})", ZQERR_TUNER_NOT_SETUP},
      {R"({"instances": ["a.mps"], "zdynamic": ["ZQ_IPARAM_SPLEX_PPRICING"]})", ZQERR_TUNER_NOT_SETUP},
  };
  for (const Case &c : cases) EXPECT_EQ(ZQloadTunerConfigString(env_, c.text), c.code) << c.text;
  EXPECT_EQ(ZQloadTunerConfigFile(env_, "/nonexistent/tuner.json"), ZQERR_CANNOT_OPEN_FILE);
  // The sample configuration parses with the reader.
  ASSERT_EQ(ZQloadTunerConfigString(env_, zqtun_sample_jsonstream()), 0);
  EXPECT_EQ(env_->tuner->instances.size(), 4u);
  EXPECT_EQ(env_->tuner->zstatic.size(), 3u);
  EXPECT_EQ(env_->tuner->options["max_parsets"], "12");
}

}  // namespace
