// The JSON operations of an environment: argument checks, malformed texts
// answered with 2700 and the error on standard error, the sample
// configuration written and read back, the decoded document as scripts see
// it, and the tuner data encoded back as JSON (numbers only where the whole
// text is one, set keys as texts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "env/env.h"
#include "env/env_internal.h"
#include "ext/lua/lua_dyn.h"
#include "tarvo.h"

namespace {

struct Env {
  ZQenv *env = nullptr;
  Env() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
  }
  ~Env() { ZQdeleteEnv(&env); }
  bool lua() { return env_lua_state(env) != nullptr; }
  int stack() { return tarvo_lua::lua_gettop(static_cast<tarvo_lua::lua_State *>(env->luaState)); }
  // A number a script computes, through the option dictionary.
  double eval(const std::string &expression) {
    const std::string script = "clOptDict.__r = " + expression;
    if (ZQexecScript(env, script.c_str()) != 0) return -12345;
    return ZQgetCLOptKVd(env, "__r");
  }
};

#define REQUIRE_LUA(e) \
  if (!(e).lua()) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine"

std::string temp_path(const char *name) { return ::testing::TempDir() + name; }

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(JsonBridge, NullArgumentsAnswer2010) {
  Env e;
  const char *text = nullptr;
  EXPECT_EQ(ZQparseJsonString(nullptr, "{}"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQparseJsonString(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQparseJsonFile(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteTunerConfigString(e.env, "{}", nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteTunerConfigString(nullptr, "{}", "f.json"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetTunerConfigString(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetTunerConfigString(nullptr, &text), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQloadTunerConfigString(nullptr, "{}"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQloadTunerConfigFile(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(JsonBridge, MalformedTextsAnswer2700WithTheErrorOnStandardError) {
  Env e;
  REQUIRE_LUA(e);
  const int top = e.stack();
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"{\"a\":", "unexpected end of text at line 1, column 6"},
      {"{\"a\": 1,\n \"b\" 2}", "':' expected at line 2, column 6"},
      {"{\"a\": 1} x", "text after the end"},
      {"{\"a\": \"\\q\"}", "bad escape"},
      {"{'a': 1}", "member name expected"},
      {"{\"a\": \"open}", "unterminated string"},
      {"[1, 2]", "not an object"},
      {"", "unexpected end of text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZQparseJsonString(e.env, c.text), ZQERR_SCRIPT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find("stack traceback"), std::string::npos) << err;
    EXPECT_EQ(e.stack(), top);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQparseJsonFile(e.env, "/nonexistent/tuner.json"), ZQERR_SCRIPT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/tuner.json"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQwriteTunerConfigString(e.env, "{\"a\": [1,}", temp_path("bad.json").c_str()), ZQERR_SCRIPT);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.stack(), top);
}

TEST(JsonBridge, TheSampleIsWrittenIndentedAndReadsBack) {
  Env e;
  REQUIRE_LUA(e);
  const std::string file = temp_path("tarvo_sample.json");
  ASSERT_EQ(ZQwriteTunerConfigString(e.env, nullptr, file.c_str()), 0);
  const std::string text = read_file(file);
  EXPECT_NE(text.find("{\n  \"instances\": [\n    \"$TARVOAPI_HOME/samples/data/bm23.mps.gz\","),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"ZQ_DPARAM_SOLVER_FEASTOL\": 1e-6"), std::string::npos);  // numbers as written
  ASSERT_EQ(ZQparseJsonFile(e.env, file.c_str()), 0);
  EXPECT_EQ(e.eval("#_args.zq_jsonfile.instances"), 4);
  EXPECT_EQ(e.eval("#_args.zq_jsonfile.zdynamic"), 8);
  const char *count_members =
      "function members(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end";
  ASSERT_EQ(ZQexecScript(e.env, count_members), 0);
  EXPECT_EQ(e.eval("members(_args.zq_jsonfile.options)"), 12);
  EXPECT_EQ(e.eval("members(_args.zq_jsonfile.zstatic)"), 3);
  for (const char *set : {"1", "2", "3"})
    EXPECT_EQ(e.eval(std::string("members(_args.zq_jsonfile.zstatic['") + set + "'])"), 3) << set;
  // A JSON text written as given, in the indented layout.
  ASSERT_EQ(ZQwriteTunerConfigString(e.env, "{\"a\":[],\"b\":{\"c\":[1,2]}}", file.c_str()), 0);
  EXPECT_EQ(read_file(file), "{\n  \"a\": [],\n  \"b\": {\n    \"c\": [\n      1,\n      2\n    ]\n  }\n}\n");
  std::remove(file.c_str());
}

TEST(JsonBridge, ScriptsSeeTheDecodedDocument) {
  Env e;
  REQUIRE_LUA(e);
  setenv("LUA_INIT", "error('LUA_INIT ran')", 1);  // only command-line runs run it
  const char *doc =
      R"({"a": [1, -2.5e3, "x\u00e9\ud83d\ude00", true, false], "s": "q\"\\\n/", "n": null,)"
      R"( "o": {"k": {}}, "e": []})";
  ASSERT_EQ(ZQparseJsonString(e.env, doc), 0);
  unsetenv("LUA_INIT");
  const struct {
    const char *expression;
    double value;
  } checks[] = {
      {"#_args.zq_jsonfile.a", 5},
      {"_args.zq_jsonfile.a[2]", -2500},
      {"_args.zq_jsonfile.a[3] == 'x\\195\\169\\240\\159\\152\\128' and 1 or 0", 1},
      {"(_args.zq_jsonfile.a[4] == true and _args.zq_jsonfile.a[5] == false) and 1 or 0", 1},
      {"_args.zq_jsonfile.s == 'q\"\\\\\\n/' and 1 or 0", 1},
      {"_args.zq_jsonfile.n == nil and 1 or 0", 1},
      {"type(_args.zq_jsonfile.o.k) == 'table' and 1 or 0", 1},
      {"_args[0] == 'zq_jsonfile' and 1 or 0", 1},
  };
  for (const auto &c : checks) EXPECT_EQ(e.eval(c.expression), c.value) << c.expression;
}

TEST(JsonBridge, TunerDataIsEncodedWithNumbersOnlyWhereTheWholeTextIsOne) {
  Env e;
  REQUIRE_LUA(e);
  const char *text = nullptr;
  ASSERT_EQ(ZQgetTunerConfigString(e.env, &text), 0);  // nothing configured: empty lists
  EXPECT_NE(std::string(text).find("\"instances\": []"), std::string::npos) << text;
  ASSERT_EQ(ZQresetTuner(e.env), 0);
  ASSERT_EQ(ZQaddTunerInstance(e.env, "a \"b\".mps"), 0);
  ASSERT_EQ(ZQaddTunerZDynamic(e.env, ZQ_IPARAM_LP_SCALE), 0);
  ASSERT_EQ(ZQaddTunerZStatic(e.env, 2, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQaddTunerStrOption(e.env, "outputlog", "/tmp/out.log"), 0);
  ASSERT_EQ(ZQaddTunerStrOption(e.env, "xdll", "*"), 0);
  ASSERT_EQ(ZQaddTunerStrOption(e.env, "wparbase", "12abc"), 0);
  ASSERT_EQ(ZQaddTunerOption(e.env, "max_parsets", 12), 0);
  ASSERT_EQ(ZQgetTunerConfigString(e.env, &text), 0);
  const std::string json = text;
  for (const char *piece : {"\"outputlog\": \"/tmp/out.log\"", "\"xdll\": \"*\"", "\"wparbase\": \"12abc\"",
                            "\"max_parsets\": 12", "\"2\": {\n      \"ZQ_DPARAM_SOLVER_FEASTOL\": 1e-06",
                            "\"a \\\"b\\\".mps\"", "\"zdynamic\": [\n    \"ZQ_IPARAM_LP_SCALE\""})
    EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
  // The text reads back as the same configuration.
  ASSERT_EQ(ZQparseJsonString(e.env, text), 0);
  EXPECT_EQ(e.eval("_args.zq_jsonfile.zstatic['2'].ZQ_DPARAM_SOLVER_FEASTOL"), 1e-6);
  EXPECT_EQ(e.eval("_args.zq_jsonfile.options.max_parsets"), 12);
}

}  // namespace
