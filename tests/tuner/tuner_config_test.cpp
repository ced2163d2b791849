// Tuner configuration: option storage and lookups, marks and counts of the
// tuned parameters, refusals, loading a JSON configuration and expanding
// its instance list.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "optimize/tuner.h"
#include "tuner/tuner_fixture.h"

namespace {

using tuner_test::TunerTest;

TEST_F(TunerTest, OptionsKeepTheirTextAndRefuseUnknownNames) {
  ASSERT_EQ(ZQresetTuner(env_), 0);
  // The number is stored as text with six significant digits, so 123456789 does not survive
  // exactly.
  ASSERT_EQ(ZQaddTunerOption(env_, "time_limit", 123456789), 0);
  EXPECT_EQ(env_->tuner->options["time_limit"], "1.23457e+08");
  // Adding never overwrites: a name already present is refused even though the new value is
  // different.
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
  // The call above refused the name as an effective option, yet the text is still kept in the
  // option map.
  EXPECT_EQ(env_->tuner->options["colour"], "red");
  // Text options that do not fit their field are refused, never cut.
  const std::string longer(255, 'a');
  EXPECT_EQ(ZQsetTunerStrOption(env_, "tracelog", longer.c_str()), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQaddTunerStrOption(env_, "outputlog", longer.c_str()), ZQERR_ERROR_IN_INPUT);
  // The field still reads as empty after the refusal, so no part of the long text was stored.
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
  // The same parameter may be listed as dynamic and as static; this succeeds and does not add to
  // the count.
  ASSERT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_OPTTOL, 1e-6), 0);
  // Within one static set a parameter can be given only once, so the second value is refused
  // instead of replacing the first.
  EXPECT_EQ(ZQaddTunerZStatic(env_, 1, ZQ_DPARAM_SOLVER_OPTTOL, 1e-5), ZQERR_STRING_ALREADY_LOADED);
  EXPECT_EQ(ZQprintTuner(env_), 0);
  EXPECT_NE(log_.find("Tuner static parameters:"), std::string::npos);
  int count = 0;
  // With a null array the call reports just the count, which then sizes the array for the second
  // call.
  ASSERT_EQ(ZQgetTunerSpace(env_, nullptr, &count), 0);
  EXPECT_EQ(count, 2);  // listed twice, counted once
  std::vector<int> ids(count);
  ASSERT_EQ(ZQgetTunerSpace(env_, ids.data(), &count), 0);
  EXPECT_EQ(ids, (std::vector<int>{ZQ_DPARAM_SOLVER_FEASTOL, ZQ_DPARAM_SOLVER_OPTTOL}));
  EXPECT_EQ(ZQgetTunerSpace(env_, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // First marked dynamic, it stays dynamic; the static one keeps its bit.
  PamItem *feas = tun_item_by_name(env_, "ZQ_DPARAM_SOLVER_FEASTOL");
  // The bit tells which listing came first: FEASTOL was added as dynamic before it was added as
  // static, OPTTOL only as static.
  PamItem *opt = tun_item_by_name(env_, "ZQ_DPARAM_SOLVER_OPTTOL");
  EXPECT_FALSE(feas->xxx_class & TUN_CLASS_STATIC);
  EXPECT_TRUE(opt->xxx_class & TUN_CLASS_STATIC);
  // A later configuration still sees the marks of the earlier one.
  ASSERT_EQ(ZQresetTuner(env_), 0);
  ASSERT_EQ(ZQaddTunerZDynamic(env_, ZQ_IPARAM_LP_SCALE), 0);
  // The marks live in the environment's parameter table, which the reset does not clear. The two
  // from before and the new LP_SCALE make 3.
  EXPECT_EQ(zqtun_mark_param(env_, &count, 0), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(TunerTest, JsonConfigurationFillsTheTuner) {
  // The JSON text is decoded by the Lua engine, so without its library there is nothing to test.
  if (!env_lua_state(env_)) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine";
  const char *json = R"({
    "instances": ["a.mps", "b.lp", {"nested": 1}, "after.mps"],
    "zdynamic": ["ZQ_IPARAM_LP_SCALE", "ZQ_IPARAM_SPLEX_PPRICING", "ZQ_IPARAM_NO_SUCH_PARAM", true],
    "zstatic": {"1": {"ZQ_DPARAM_SOLVER_FEASTOL": 1e-6}, "2": {"ZQ_DPARAM_SOLVER_FEASTOL": 1e-5},
                "3": 7},
    "options": {"max_parsets": 4, "wparbase": "tuned\u0021", "__comment": "*", "inner": {"a": 1}}
  })";
  ASSERT_EQ(ZQloadTunerConfigString(env_, json), 0);
  TunerData *t = env_->tuner;
  // A nested value ends the instance list; the names before it are kept.
  ASSERT_EQ(t->instances.size(), 2u);
  EXPECT_EQ(t->instances[1].key, "b.lp");
  EXPECT_EQ(t->zdynamic, (std::vector<std::string>{"ZQ_IPARAM_LP_SCALE"}));
  // Unknown names are dropped; names that cannot be tuned are listed too.
  EXPECT_EQ(t->zignored, (std::vector<std::string>{"ZQ_IPARAM_SPLEX_PPRICING"}));
  EXPECT_NE(log_.find("\nWarning: ZQ_IPARAM_NO_SUCH_PARAM is dropped, parameter is not valid."),
            std::string::npos);
  EXPECT_NE(log_.find("\nWarning: ZQ_IPARAM_SPLEX_PPRICING is dropped, parameter not eligible for tuning."),
            std::string::npos);
  // Numbers keep the text the Lua engine gives them.
  EXPECT_EQ(t->zstatic.size(), 2u);
  EXPECT_EQ(t->zstatic["2"]["ZQ_DPARAM_SOLVER_FEASTOL"], "1e-05");
  EXPECT_EQ(t->options, (std::map<std::string, std::string>{
                            {"__comment", "*"}, {"max_parsets", "4"}, {"wparbase", "tuned!"}}));
  // LP_SCALE and FEASTOL make two; FEASTOL stands in two static sets but is counted once.
  EXPECT_EQ(t->nparxxx, 2);

  // The first text ends after a comma. It is 60 characters long, so column 61 is the place just
  // past its end where the next name should begin. The second is valid JSON of the wrong shape.
  // The last three decode well but leave no instances or no tunable parameters, and so get the
  // setup code and not the script code.
  struct Case {
    const char *text;
    int code;
    const char *line;  // expected in the log
  } cases[] = {
      {R"({"instances": ["a.mps"], "zdynamic": ["ZQ_IPARAM_LP_SCALE"],)", ZQERR_SCRIPT,
       "member name expected at line 1, column 61"},
      {"[1, 2]", ZQERR_SCRIPT, "not an object"},
      {R"({"zdynamic": ["ZQ_IPARAM_LP_SCALE"]})", ZQERR_TUNER_NOT_SETUP, "no instances"},
      {R"({"instances": [], "zdynamic": ["ZQ_IPARAM_LP_SCALE"]})", ZQERR_TUNER_NOT_SETUP, "no instances"},
      {R"({"instances": ["a.mps"], "zdynamic": ["ZQ_IPARAM_SPLEX_PPRICING"]})", ZQERR_TUNER_NOT_SETUP,
       "\nError: no tunable parameters have been specified"},
  };
  for (const Case &c : cases) {
    // The log is emptied so that a line from an earlier case cannot satisfy this one.
    log_.clear();
    // Messages on the error stream are expected here and kept out of the test output. gtest allows
    // one capture at a time, so each must be ended before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZQloadTunerConfigString(env_, c.text), c.code) << c.text;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(log_.find(c.line), std::string::npos) << c.text << "\n" << log_;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQloadTunerConfigFile(env_, "/nonexistent/tuner.json"), ZQERR_SCRIPT);
  testing::internal::GetCapturedStderr();
  // A failed decode leaves the tuner as the last load left it.
  ASSERT_EQ(ZQloadTunerConfigString(env_, zqtun_sample_jsonstream()), 0);
  EXPECT_EQ(env_->tuner->instances.size(), 4u);
  testing::internal::CaptureStderr();
  // The text breaks off before a value. Decoding has to succeed before the tuner is cleared, so
  // the sample's counts checked above and below stay the same.
  EXPECT_EQ(ZQloadTunerConfigString(env_, "{\"instances\": "), ZQERR_SCRIPT);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(env_->tuner->instances.size(), 4u);
  EXPECT_EQ(env_->tuner->zstatic.size(), 3u);
  EXPECT_EQ(env_->tuner->options.size(), 12u);
  EXPECT_EQ(env_->tuner->options["max_parsets"], "12");
}

TEST_F(TunerTest, EncodedConfigurationLoadsBackUnchanged) {
  if (!env_lua_state(env_)) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine";
  // The sample names its instances through this variable. It is needed for the first load only:
  // the names are stored expanded, so the encoded text no longer refers to it.
  setenv("TARVOAPI_HOME", "/opt/tarvo", 1);
  ASSERT_EQ(ZQloadTunerConfigString(env_, zqtun_sample_jsonstream()), 0);
  unsetenv("TARVOAPI_HOME");
  // This has to be a copy, because the second load replaces the contents of the same tuner.
  const TunerData before = *env_->tuner;
  EXPECT_EQ(before.instances[0].key, "/opt/tarvo/samples/data/bm23.mps.gz");
  const char *text = nullptr;
  ASSERT_EQ(ZQgetTunerConfigString(env_, &text), 0);
  // The returned pointer belongs to the environment and the next load clears its text, so the
  // string is copied before it is passed back in.
  const std::string json = text;
  ASSERT_EQ(ZQloadTunerConfigString(env_, json.c_str()), 0);
  const TunerData &after = *env_->tuner;
  // The sizes must agree before the loop indexes both lists.
  ASSERT_EQ(after.instances.size(), before.instances.size());
  for (size_t i = 0; i < after.instances.size(); ++i)
    EXPECT_EQ(after.instances[i].key, before.instances[i].key);
  EXPECT_EQ(after.zdynamic, before.zdynamic);
  EXPECT_EQ(after.zstatic, before.zstatic);
  EXPECT_EQ(after.options, before.options);
  EXPECT_EQ(after.options.at("outputlog"), "output.log");
  EXPECT_EQ(after.zstatic.at("3").at("ZQ_DPARAM_MIP_RELINTTOL"), "0.001");
  // The text is the environment's until the tuner is cleared.
  EXPECT_EQ(after.config_text, "");
}

// A folder in the temporary directory with the files a test puts there.
struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a string literal. On failure the path stays empty, which the test checks
    // before it uses the folder.
    char tmpl[] = "/tmp/tarvo_tuner_XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "";
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete when
  // the tuner reads it.
  void put(const std::string &name, const std::string &body) const {
    std::ofstream(path + "/" + name) << body;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

std::vector<std::string> instance_names(const TunerData *t) {
  std::vector<std::string> names;
  for (const TunerInstance &in : t->instances) names.push_back(in.key);
  return names;
}

TEST_F(TunerTest, InstanceNamesExpandVariablesAndListFiles) {
  if (!env_lua_state(env_)) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine";
  TempFolder d;
  ASSERT_FALSE(d.path.empty());
  // A name this long shows that list lines are not cut to a short fixed length.
  const std::string longName(300, 'm');
  // The blank line gives no instance, and the spaces and carriage return around b.mps are trimmed.
  // Relative names are taken from the folder of the list file, while the absolute one stays as it
  // is.
  d.put("x.list", "a.mps\n\n   b.mps  \r\n" + longName + ".mps\n/abs/c.mps\n");
  // Only the compressed file exists, so b.mps becomes b.mps.gz; a.mps exists in neither form and
  // keeps its name.
  d.put("b.mps.gz", "");
  setenv("ZZV", "/d", 1);
  setenv("ZZW", "sub", 1);
  unsetenv("ZZV_UNSET");
  const std::string json = R"({"instances": ["$ZZV/m.mps", "data/$ZZW/n.mps", "$ZZV_UNSET/m.mps", "$ZZV",)"
                           R"( ")" + d.path + R"(/x.list", "/nonexistent/y.list", "last.mps"],)"
                           R"( "zdynamic": ["ZQ_IPARAM_LP_SCALE"]})";
  // Names from list files are added after all direct entries, which is why last.mps comes before
  // a.mps below although the list stands earlier in the configuration.
  ASSERT_EQ(ZQloadTunerConfigString(env_, json.c_str()), 0);
  // The name ends at the first separator after the "$", even after an
  // earlier separator; unset variables and names without a separator stay.
  // Both list entries leave the list, the one that does not open too.
  EXPECT_EQ(instance_names(env_->tuner),
            (std::vector<std::string>{"/d/m.mps", "data/sub/n.mps", "$ZZV_UNSET/m.mps", "$ZZV",
                                      "last.mps", d.path + "/a.mps",
                                      d.path + "/b.mps.gz", d.path + "/" + longName + ".mps",
                                      "/abs/c.mps"}));
  // The file that cannot be opened is still numbered and counted among the two list files; the
  // four instances all come from the first.
  const std::vector<std::string> lines = {
      "\nWarning: 'ZZV_UNSET' is not a system variable, skipping..",
      "\nWarning: cannot open specified list file '/nonexistent/y.list', skipping ..",
      "\n%Model list file #0: " + d.path + "/x.list",
      "\n%Model list file #1: /nonexistent/y.list",
      "\nAdded 4 instances from 2 model list file(s)",
      "\nWarning: Found 1 instances to have .gz suffix on file system and added .."};
  for (const std::string &line : lines)
    EXPECT_NE(log_.find(line), std::string::npos) << line << "\n" << log_;
  unsetenv("ZZV");
  unsetenv("ZZW");
}

}  // namespace
