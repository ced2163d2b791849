// The run-time-loaded kit: our stand-in library exports every entry name,
// refuses calls on a null instance, loads once per environment by absolute
// path and solves like the linked kit; a file that does not open answers
// 2080 with one log line, and later solves of the environment answer 2080
// without a new attempt.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "env/env.h"
#include "nlp/conopt4.h"
#include "nlp/kit_state.h"
#include "nlp/nlp_fixture.h"
#include "tarvo.h"

namespace {

using namespace nlp_test;

// Tests the nonlinear solver kit that is loaded at run time, both directly through dlopen and
// through ZQoptimize. The library is located from the running program's own path: /b/tests/t leads
// to /b/src/platform/libtarvoconopt4.so. Tests that need the real file skip when it is not built,
// while those for missing files, overlong names and failed initialisation work without it. The
// path is set on the environment, but the library is opened only when a model asking for version 4
// is solved.
std::string standin_path() {
  char exe[PATH_MAX] = {0};
  // readlink adds no terminator and returns -1 on failure, so the length is passed on explicitly
  // and a failure becomes an empty path.
  const ssize_t k = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::filesystem::path p(std::string(exe, k > 0 ? k : 0));
  return (p.parent_path().parent_path() / "src/platform/libtarvoconopt4.so").string();
}

// Declares the path in the caller's scope and may return from the test, so it must stand as its
// own statement directly in a TEST body.
#define REQUIRE_STANDIN(path)                                     \
  const std::string path = standin_path();                        \
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "not built: " << path

TEST(Conopt4Library, ExportsEveryEntryAndRefusesANullInstance) {
  REQUIRE_STANDIN(path);
  // RTLD_NOW makes an unresolved symbol fail here and not at the first call; RTLD_LOCAL keeps the
  // library's names from serving other lookups.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, h) << dlerror();
  for (const char *name : kConopt4SlotNames) EXPECT_NE(nullptr, dlsym(h, name)) << name;
  auto create = reinterpret_cast<coi4_create_fn>(dlsym(h, "coiCreate"));
  auto release = reinterpret_cast<coi4_free_fn>(dlsym(h, "coiFree"));
  auto numvar = reinterpret_cast<coi4_def_int_fn>(dlsym(h, "C__COIDEF_NumVar"));
  auto square = reinterpret_cast<coi4_def_int_fn>(dlsym(h, "C__COIDEF_Square"));
  auto solve = reinterpret_cast<coi4_solve_fn>(dlsym(h, "C__COI_Solve"));
  EXPECT_NE(0, numvar(nullptr, 3));
  EXPECT_NE(0, square(nullptr, 1));
  EXPECT_NE(0, solve(nullptr));
  coi4_handle inst = nullptr;
  char msg[256];
  ASSERT_EQ(0, create(&inst, msg, 256));
  EXPECT_EQ(0, numvar(inst, 3));
  EXPECT_EQ(0, square(inst, 1));  // a name that sets nothing answers 0
  EXPECT_NE(0, solve(inst));      // no callbacks registered
  // Takes the address of the handle because it also sets the handle to null.
  EXPECT_EQ(0, release(&inst));
  EXPECT_EQ(nullptr, inst);
  dlclose(h);
}

TEST(Conopt4Library, LoadsOncePerEnvironmentAndSolvesLikeTheLinkedKit) {
  REQUIRE_STANDIN(path);
  const auto c = classics()[1];  // Hock-Schittkowski 71
  std::vector<double> x3;
  // Version 3 must run first: its solution is stored in x3 and is the reference for version 4.
  for (int ver : {3, 4}) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_CONOPT_VER, ver);
    ASSERT_EQ(0, ZQsetXSolverLibrary(fx.env, 10, path.c_str()));
    for (int solve = 0; solve < 2; ++solve) {
      // Reloaded each time so that both solves begin at the same point.
      ASSERT_EQ(0, ZQloadVarStartPoint(fx.model, c.start.data()));
      int status = 0;
      ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status)) << ver;
      EXPECT_EQ(8, status) << ver;
      const Conopt4Lib *lib = conopt4_lib(fx.env);
      if (ver == 3) {
        // The path is set for version 3 too, yet nothing is loaded, because the linked kit does
        // the work.
        EXPECT_EQ(nullptr, lib);
        if (solve == 0) x3 = fx.x();
        continue;
      }
      ASSERT_NE(nullptr, lib);
      // Static so that the pointer lasts from the first solve to the second. It is set again at
      // solve 0, so a repeated run does not compare with an earlier environment.
      static const Conopt4Lib *first = nullptr;
      if (solve == 0) first = lib;
      EXPECT_EQ(first, lib);  // the second solve found it loaded
      EXPECT_STREQ(path.c_str(), ZQgetConoptDllName(fx.env));
      const auto x = fx.x();
      for (int j = 0; j < c.n; ++j) EXPECT_NEAR(x3[j], x[j], 1e-7);
    }
    char name[300] = {0};
    if (ver == 4) {
      ASSERT_EQ(0, ZQgetXSolverLibrary(fx.env, 10, name));
      EXPECT_EQ(path, name);
    }
  }
}

TEST(Conopt4Library, AMissingFileAnswers2080AndIsNotRetried) {
  const auto c = classics()[0];
  NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
  std::string envlog;
  ZQsetEnvLogfunc(fx.env, collect_env_line, &envlog);
  ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_CONOPT_VER, 4);
  // Setting the path succeeds without opening the file; the error appears only in the solve.
  ASSERT_EQ(0, ZQsetXSolverLibrary(fx.env, 10, "/nonexistent/dir/libnothing.so"));
  int status = 0;
  EXPECT_EQ(ZQERR_EXTSOLVER_LOAD, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(1, count_of(envlog, "Failed loading /nonexistent/dir/libnothing.so"));
  EXPECT_EQ(ZQERR_EXTSOLVER_LOAD, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
  // Counts every load failure whatever the path, so a second attempt would raise it to 2.
  EXPECT_EQ(1, count_of(envlog, "Failed loading"));
  // The record exists with a null handle, which is how a failed attempt differs from none.
  EXPECT_EQ(nullptr, conopt4_lib(fx.env)->handle);
}

TEST(Conopt4Library, NamesThatDoNotFitAreRefused) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  const std::string longname(300, 'a');
  EXPECT_EQ(ZQERR_VALUE_OUT_OF_RANGE, ZQsetXSolverLibrary(env, 10, longname.c_str()));
  // The refused name leaves the field empty, not filled with a shortened copy.
  EXPECT_STREQ("", env->commonPam->conopt_lib);
  EXPECT_EQ(0, ZQsetXSolverLibrary(env, 10, "/abs/libx.so"));
  EXPECT_STREQ("/abs/libx.so", env->commonPam->conopt_lib);
  ZQdeleteEnv(&env);
}

int failing_create(coi4_handle *handle, char *, int) {
  *handle = nullptr;
  return 1;
}
int never_solve(coi4_handle) { return 0; }

// A library whose instance cannot be created ends the initialisation with
// 2015; one without coiCreate with 2080.
TEST(Conopt4Library, InitialisationFailuresOfTheLibrary) {
  const auto c = classics()[0];
  NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
  // Built by hand with every slot null, so no file is opened. With only the solve slot filled the
  // answer is the load error; once a create function is there it is called, and its failure gives
  // the internal error.
  Conopt4Lib lib{};
  lib.owner = fx.env;
  lib.slot[C4_SOLVE] = reinterpret_cast<void *>(&never_solve);
  NlpKitState st{};
  st.model = fx.model;
  EXPECT_EQ(ZQERR_EXTSOLVER_LOAD, coitar_init_conopt4(&st, &lib));
  lib.slot[C4_CREATE] = reinterpret_cast<void *>(&failing_create);
  EXPECT_EQ(ZQERR_INTERNAL_ERROR, coitar_init_conopt4(&st, &lib));
  EXPECT_EQ(nullptr, st.coi4);
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, coitar_init_conopt4(&st, nullptr));
}

// The loaded kit's message lines: the status line above print level 5, the
// detail line after it above 10.
TEST(Conopt4Library, MessageLinesByPrintLevel) {
  REQUIRE_STANDIN(path);
  const auto c = classics()[1];
  // The levels lie on both sides of the two limits: 5 prints neither line, 6 only the status line,
  // 11 both.
  for (int level : {5, 6, 11}) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    std::string log;
    ZQsetModelLogfunc(fx.model, collect_line, &log);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRINTLEVEL, level);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_CONOPT_VER, 4);
    ASSERT_EQ(0, ZQsetXSolverLibrary(fx.env, 10, path.c_str()));
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_EQ(level > 5 ? 1 : 0, count_of(log, "\n ** Locally optimal solution.")) << level;
    EXPECT_EQ(level > 10 ? 1 : 0, count_of(log, "\n    Iterations: ")) << level;
  }
}

}  // namespace
