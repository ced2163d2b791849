// The Lua binding, the script runner, the option dictionary and the
// command-line splitter: argument checks, error reporting on standard
// error, the arg table of a command-line run, the host's SIGINT action
// after a run, and the answers of an environment without a Lua library
// (in a fresh process, since the binding is process-wide).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "ext/lua/lua_dyn.h"
#include "ext/nargv.h"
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
};

#define REQUIRE_LUA(e) \
  if (!(e).lua()) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine"

std::string run_capturing(ZQenv *env, const char *text, int *rc, bool file = false) {
  testing::internal::CaptureStderr();
  *rc = file ? ZQexecScriptFile(env, text) : ZQexecScript(env, text);
  return testing::internal::GetCapturedStderr();
}

struct SplitCase {
  const char *text;
  int error;
  std::vector<std::string> args;
  int errorIndex;
};

TEST(CommandLineSplitter, SplitsQuotesAndEscapesLikeAShell) {
  const SplitCase cases[] = {
      {"a\\ b", NARGV_OK, {"a b"}, 0},
      {"x\"y z\"w", NARGV_OK, {"xy zw"}, 0},
      {"'' a", NARGV_OK, {"", "a"}, 0},
      {"\"q\\\"n\\n\"", NARGV_OK, {"q\"n\\n"}, 0},
      {"   ", NARGV_OK, {}, 0},
      {"abc\\", NARGV_OK, {"abc"}, 0},
      {"s.lua a 'b c'", NARGV_OK, {"s.lua", "a", "b c"}, 0},
      {"a 'b", NARGV_ERR_SQUOTE, {}, 3},
      {"a \"b", NARGV_ERR_DQUOTE, {}, 3},
      {"", NARGV_ERR_EMPTY, {}, 0},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.text);
    NARGV *r = nargv_parse(c.text);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->error_code, c.error);
    if (c.error == NARGV_OK) {
      ASSERT_EQ(r->argc, static_cast<int>(c.args.size()));
      for (int i = 0; i < r->argc; i++) EXPECT_EQ(r->argv[i], c.args[i]);
      EXPECT_EQ(r->argv[r->argc], nullptr);
    } else {
      EXPECT_EQ(r->argv, nullptr);
      EXPECT_EQ(r->error_index, c.errorIndex);
    }
    nargv_free(r);
  }
  NARGV *r = nargv_parse(nullptr);
  EXPECT_EQ(r->error_code, NARGV_ERR_NULL);
  EXPECT_STREQ(r->error_message, "cannot parse null pointer");
  nargv_free(r);
  r = nargv_parse("a 'b");
  EXPECT_STREQ(r->error_message, "unterminated single quote");
  nargv_free(r);
}

TEST(ScriptRunner, NullArgumentsAnswer2010) {
  Env e;
  EXPECT_EQ(ZQexecScript(nullptr, "x=1"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQexecScript(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQrequireModule(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQexecScriptFile(e.env, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsetCLOptKVd(e.env, nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(ScriptRunner, CompileAndRunTimeErrorsAreReportedAnd2700) {
  Env e;
  REQUIRE_LUA(e);
  int rc = 0;
  std::string err = run_capturing(e.env, "x = 1 +", &rc);
  EXPECT_EQ(rc, ZQERR_SCRIPT);
  EXPECT_NE(err.find("ZVenvExecScript"), std::string::npos) << err;
  err = run_capturing(e.env, "error('boom')", &rc);
  EXPECT_EQ(rc, ZQERR_SCRIPT);
  const size_t boom = err.find("boom");
  ASSERT_NE(boom, std::string::npos) << err;
  EXPECT_NE(err.find("stack traceback", boom), std::string::npos) << err;
  EXPECT_EQ(run_capturing(e.env, "x = 1", &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ZQrequireModule(e.env, "string"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQrequireModule(e.env, "no_such_module_here"), ZQERR_SCRIPT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no_such_module_here"), std::string::npos);
}

TEST(OptionDictionary, ScriptsAndHostShareTheTableOfOneEnvironment) {
  Env e1, e2;
  REQUIRE_LUA(e1);
  ASSERT_TRUE(e2.lua());
  EXPECT_EQ(ZQexecScript(e1.env, "y=41"), 0);
  EXPECT_EQ(ZQexecScript(e1.env, "clOptDict.y=y+1"), 0);
  EXPECT_EQ(ZQgetCLOptKVd(e1.env, "y"), 42);
  EXPECT_EQ(ZQgetCLOptKVd(e2.env, "y"), -1e30);
  EXPECT_EQ(ZQsetCLOptKVd(e1.env, "tol", 1e-6), 0);
  EXPECT_EQ(ZQgetCLOptKVd(e1.env, "tol"), 1e-6);
  EXPECT_STREQ(ZQgetCLOptKVsz(e1.env, "tol"), "1e-06");
  EXPECT_EQ(ZQsetCLOptKVsz(e1.env, "n", "12"), 0);
  EXPECT_EQ(ZQgetCLOptKVd(e1.env, "n"), 12);
  EXPECT_EQ(ZQsetCLOptKVsz(e1.env, "n", nullptr), 0);  // removes the entry
  EXPECT_EQ(ZQgetCLOptKVsz(e1.env, "n"), nullptr);
  EXPECT_EQ(ZQexecScript(e1.env, "clOptDict.t = {}"), 0);
  EXPECT_EQ(ZQgetCLOptKVd(e1.env, "t"), -1e30);  // another type: the default
  EXPECT_EQ(ZQgetCLOptKVsz(e1.env, "never"), nullptr);
}

// A script file in the temporary folder, removed with the fixture.
struct ScriptFile {
  std::string path;
  explicit ScriptFile(const char *body) {
    char tmpl[] = "/tmp/tarvo_script_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    if (fd >= 0) {
      (void)!write(fd, body, std::strlen(body));
      close(fd);
    }
  }
  ~ScriptFile() { std::remove(path.c_str()); }
};

TEST(ScriptRunner, CommandLineRunsTheScriptWithItsArgTable) {
  Env e;
  REQUIRE_LUA(e);
  ScriptFile s(
      "clOptDict.a0 = arg[0]; clOptDict.a1 = arg[1]; clOptDict.a2 = arg[2];"
      " clOptDict.am1 = arg[-1]; clOptDict.n = select('#', ...)");
  int rc = -1;
  EXPECT_EQ(run_capturing(e.env, "", &rc, true), "");
  EXPECT_EQ(rc, 0);
  const std::string line = s.path + " a 'b c'";
  run_capturing(e.env, line.c_str(), &rc, true);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ZQgetCLOptKVsz(e.env, "a0"), s.path);
  EXPECT_STREQ(ZQgetCLOptKVsz(e.env, "a1"), "a");
  EXPECT_STREQ(ZQgetCLOptKVsz(e.env, "a2"), "b c");
  EXPECT_STREQ(ZQgetCLOptKVsz(e.env, "am1"), ".");
  EXPECT_EQ(ZQgetCLOptKVd(e.env, "n"), 2);
  // -e chunks run before the script; -v prints the banner.
  std::string err = run_capturing(e.env, "-e \"clOptDict.e = 7\" -v", &rc, true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ZQgetCLOptKVd(e.env, "e"), 7);
  EXPECT_EQ(err.rfind("Lua 5.1", 0), 0u) << err;
}

TEST(ScriptRunner, BadCommandLinesRunNothing) {
  Env e;
  REQUIRE_LUA(e);
  int rc = 0;
  std::string err = run_capturing(e.env, "-x", &rc, true);
  EXPECT_EQ(rc, ZQERR_SCRIPT);
  EXPECT_NE(err.find("usage: . [options] [script [args]]."), std::string::npos) << err;
  run_capturing(e.env, "-e 'clOptDict.q = 1", &rc, true);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(ZQgetCLOptKVd(e.env, "q"), -1e30);
  err = run_capturing(e.env, "/nonexistent/s.lua", &rc, true);
  EXPECT_EQ(rc, ZQERR_SCRIPT);
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

// Host handler for the SIGINT check below.
void host_handler(int) {}

TEST(ScriptRunner, HostInterruptHandlerSurvivesARun) {
  Env e;
  REQUIRE_LUA(e);
  struct sigaction host{}, before{}, after{};
  host.sa_handler = host_handler;
  sigemptyset(&host.sa_mask);
  sigaction(SIGINT, &host, &before);
  EXPECT_EQ(ZQexecScript(e.env, "local s = 0 for i = 1, 10 do s = s + i end"), 0);
  int rc = 0;
  run_capturing(e.env, "error('x')", &rc);
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, host_handler);
}

TEST(LuaBinding, StubsFormatAndReportMissingSymbols) {
  Env e;
  REQUIRE_LUA(e);
  using namespace tarvo_lua;
  auto *L = static_cast<lua_State *>(e.env->luaState);
  const int top = lua_gettop(L);
  EXPECT_STREQ(lua_pushfstring(L, "%s=%d", "k", 42), "k=42");
  lua_settop(L, top);
  // Debian's 5.1 build exports luaL_openlib only; the stub binds the
  // compatibility name luaI_openlib, so here it reports the miss.
  testing::internal::CaptureStderr();
  luaL_openlib(L, nullptr, nullptr, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  if (!err.empty()) {
    EXPECT_EQ(err, "\ndefault_failure_callback: the symbol luaI_openlib could not be found!");
  }
  EXPECT_EQ(lua_gettop(L), top);
}

// In a fresh process: an environment whose configured Lua library does not
// load is still made; scripts answer 2080, the dictionary its defaults and
// the JSON and tuner-loading calls 2015.
TEST(LuaBindingDeathTest, WithoutALuaLibraryScriptsAnswer2080) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("LUA_LIBRARY");
        int rc = 0;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        if (!env) std::_Exit(2);
        std::strcpy(env->commonPam->lua_lib, "/nonexistent/liblua.so");
        if (ZQexecScript(env, "x=1") != ZQERR_EXTSOLVER_LOAD) std::_Exit(3);
        if (ZQexecScriptFile(env, "") != ZQERR_EXTSOLVER_LOAD) std::_Exit(4);
        if (ZQrequireModule(env, "m") != ZQERR_EXTSOLVER_LOAD) std::_Exit(5);
        if (ZQsetCLOptKVd(env, "k", 1) != ZQERR_INTERNAL_ERROR) std::_Exit(6);
        if (ZQgetCLOptKVd(env, "k") != -1e30 || ZQgetCLOptKVsz(env, "k")) std::_Exit(7);
        // The JSON operations and the tuner loading need the state: 2015.
        const char *text = nullptr;
        if (ZQparseJsonString(env, "{}") != ZQERR_INTERNAL_ERROR) std::_Exit(8);
        if (ZQparseJsonFile(env, "t.json") != ZQERR_INTERNAL_ERROR) std::_Exit(9);
        if (ZQgetTunerConfigString(env, &text) != ZQERR_INTERNAL_ERROR || text) std::_Exit(10);
        if (ZQwriteTunerConfigString(env, nullptr, "t.json") != ZQERR_INTERNAL_ERROR) std::_Exit(11);
        if (ZQloadTunerConfigString(env, "{}") != ZQERR_INTERNAL_ERROR) std::_Exit(12);
        if (ZQloadTunerConfigFile(env, "t.json") != ZQERR_INTERNAL_ERROR) std::_Exit(13);
        ZQdeleteEnv(&env);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// In fresh processes: the search and first lookups are traced only with
// the trace switch set.
TEST(LuaBindingDeathTest, TracesFollowTheSwitch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DEBUG_LUA_DYNLOADER", "1", 1);
        int rc = 0;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        if (!env_lua_state(env)) std::_Exit(0);  // no runtime: nothing to trace
        std::_Exit(ZQexecScript(env, "x=1"));
      },
      ::testing::ExitedWithCode(0),
      "lzy_lua_load_library: Looking for a suitable library[.](.|\n)*"
      "load_symbol_or_err: successfully imported the symbol luaL_newstate[.]");
  EXPECT_EXIT(
      {
        setenv("DEBUG_LUA_DYNLOADER", "", 1);
        int rc = 0;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        testing::internal::CaptureStderr();
        env_lua_state(env);
        const int run = ZQexecScript(env, "x=1");
        const std::string err = testing::internal::GetCapturedStderr();
        std::_Exit(run == 0 && err.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
