// The expression library binding of an environment, on Debian's muParser
// reached through a "libtarvoexpr.so" link in a test folder: the load with
// its miss lines and version line, a second load that opens nothing, the
// unload through an empty name, and the refusals (no environment, no name,
// a file that does not open, a library without a working parser).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "env/env.h"
#include "ext/muparser_binding.h"
#include "tarvo.h"

namespace {

const char kDebianMuParser[] = "/usr/lib/x86_64-linux-gnu/libmuparser.so.2";

void collect(ZQenv *, const char *line, void *data) { static_cast<std::string *>(data)->append(line); }

struct ExprEnv {
  ZQenv *env = nullptr;
  std::string log;
  std::string folder;
  ExprEnv() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ZQsetEnvLogfunc(env, collect, &log);
    char tmpl[] = "/tmp/tarvo_expr_XXXXXX";
    folder = mkdtemp(tmpl) ? tmpl : "";
  }
  ~ExprEnv() {
    ZQdeleteEnv(&env);
    std::filesystem::remove_all(folder);
  }
  void name(const std::string &file) {
    std::snprintf(env->commonPam->expr_lib, sizeof env->commonPam->expr_lib, "%s", file.c_str());
  }
  // ZQloadMuParser with what it writes to standard output.
  int load(std::string *out) {
    testing::internal::CaptureStdout();
    const int rc = ZQloadMuParser(env);
    *out = testing::internal::GetCapturedStdout();
    return rc;
  }
};

TEST(MuParserBinding, LoadsOnceReportsMissingFunctionsAndUnloads) {
  if (access(kDebianMuParser, R_OK) != 0) GTEST_SKIP() << "Debian's libmuparser.so.2 is absent";
  ExprEnv e;
  const std::string link = e.folder + "/libtarvoexpr.so";
  ASSERT_EQ(symlink(kDebianMuParser, link.c_str()), 0);
  e.name(link);
  std::string out;
  ASSERT_EQ(e.load(&out), 0);
  EXPECT_EQ(out,
            "\nProcess failed to load function 'mupDumpRPN'"
            "\nProcess failed to load function 'mupGetMPIData'"
            "\nProcess failed to load function 'mupGetVarOrderByName'"
            "\nProcess failed to load function 'mupGetVarNameByOrder'"
            "\nProcess failed to load function 'mupSetExprSep'"
            "\nProcess failed to load function 'mupEnableDebugDump'"
            "\nProcess failed to load function 'mupEnableOrderInex'");
  EXPECT_NE(e.log.find("\nLoaded '" + link + "' version 2.3.3"), std::string::npos) << e.log;
  EXPECT_STREQ(ZQgetMuParserDllName(e.env), link.c_str());
  auto *lib = static_cast<MuParserLibrary *>(e.env->muparserBinding);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->env, e.env);
  EXPECT_NE(lib->entry[MUP_mupEval], nullptr);
  EXPECT_EQ(lib->entry[MUP_mupGetMPIData], nullptr);
  // The same name again opens nothing.
  const void *handle = lib->handle;
  ASSERT_EQ(e.load(&out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(static_cast<MuParserLibrary *>(e.env->muparserBinding)->handle, handle);
  // An empty name unloads; asked again it answers that no name is set.
  e.name("");
  EXPECT_EQ(e.load(&out), 0);
  EXPECT_EQ(e.env->muparserBinding, nullptr);
  EXPECT_EQ(ZQgetMuParserDllName(e.env), nullptr);
  EXPECT_EQ(e.load(&out), ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED);
  EXPECT_EQ(ZQunloadMuParser(e.env), 0);  // nothing bound: nothing to do
  // Loaded again, the environment's deletion removes the record.
  e.name(link);
  ASSERT_EQ(e.load(&out), 0);
}

TEST(MuParserBinding, RefusalsLeaveNoRecord) {
  ExprEnv e;
  EXPECT_EQ(ZQloadMuParser(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  std::string out;
  e.name(e.folder + "/missing.so");
  EXPECT_EQ(e.load(&out), ZQERR_EXTSOLVER_LOAD);
  EXPECT_EQ(e.env->muparserBinding, nullptr);
  // A library that opens but has none of the functions: every name is
  // reported, in order, and without a parser the load fails.
  e.name("libz.so.1");
  EXPECT_EQ(e.load(&out), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(e.env->muparserBinding, nullptr);
  EXPECT_EQ(out.rfind("\nProcess failed to load function 'mupCreate'", 0), 0u) << out;
  size_t lines = 0;
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(MUP_ENTRY_COUNT));
  EXPECT_EQ(MUP_ENTRY_COUNT, 76);
  EXPECT_NE(out.find("'mupReleaseVar'"), std::string::npos);
}

}  // namespace
