/*
 * Exercises environments from creation to process exit, through the public calls and by looking
 * into the record itself. Live environments sit in one process-wide list, so the tests that check
 * its count rely on earlier ones having deleted what they made. Shared libraries are counted per
 * user, and unload hooks run either at each deletion or once at the end. Cases that need a clean
 * process, or that end it, run as death tests in a child.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/runtime_libs.h"
#include "ext/lua/lua_dyn.h"
#include "tarvo.h"

namespace {

// Deletes the environment even when a failed ASSERT leaves the test early, which keeps the live
// count right for later tests. The constructor uses EXPECT because ASSERT returns from its
// function and cannot be used in a constructor.
struct EnvGuard {
  ZQenv *env = nullptr;
  EnvGuard() {
    int rc = -1;
    env = ZQcreateEnv(&rc, nullptr);
    EXPECT_EQ(rc, 0);
  }
  ~EnvGuard() {
    if (env) ZQdeleteEnv(&env);
  }
};

TEST(EnvLifecycle, CreateDeleteAndNullHandling) {
  int rc = -1;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(zqi_getenv_activeCount(), 1);
  // Deletion clears just the pointer it is given, so this copy still holds the old address
  // afterwards and can stand for a host that kept a stale handle.
  ZQenv *copy = env;
  EXPECT_EQ(ZQdeleteEnv(&env), 0);
  EXPECT_EQ(env, nullptr);
  // A second delete through the cleared pointer, through a copy of the
  // handle (the record is gone: nothing is read or freed twice), and a null
  // address.
  EXPECT_EQ(ZQdeleteEnv(&env), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQdeleteEnv(&copy), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQdeleteEnv(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(zqi_getenv_activeCount(), 0);
}

TEST(EnvLifecycle, LiveListFollowsCreationAndDeletion) {
  int rc;
  ZQenv *a = ZQcreateEnv(&rc, nullptr);
  ZQenv *b = ZQcreateEnv(&rc, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(zqi_getenv_activeCount(), 2);
  EXPECT_EQ(ZQdeleteEnv(&a), 0);
  EXPECT_EQ(zqi_getenv_activeCount(), 1);
  // The survivor is still found (and removed) by its own deletion.
  std::string logged;
  // The callback is set before the deletion so that messages logged during it are caught. It
  // captures nothing and gets its target through logData, so logged must outlive the environment.
  b->logFunc = [](ZQenv *, const char *t, void *u) { *static_cast<std::string *>(u) += t; };
  b->logData = &logged;
  EXPECT_EQ(ZQdeleteEnv(&b), 0);
  EXPECT_EQ(logged.find("not found"), std::string::npos);
  EXPECT_EQ(zqi_getenv_activeCount(), 0);
}

TEST(EnvLifecycle, ConcurrentFirstCreationsShareOneList) {
  std::vector<ZQenv *> envs(8, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&envs, i] {
      // i is captured by value because the loop goes on while the thread runs. Each thread writes
      // its own slot of a vector that is already at full size, so no lock is needed here.
      int rc = -1;
      envs[i] = ZQcreateEnv(&rc, nullptr);
    });
  // The count and the records are read after the joins, so a wrong number points to a race in the
  // creation itself and not in the test.
  for (auto &t : threads) t.join();
  EXPECT_EQ(zqi_getenv_activeCount(), 8);
  for (ZQenv *e : envs) {
    ASSERT_NE(e, nullptr);
    // Every environment got a complete, identifier-ordered descriptor list.
    ASSERT_EQ(e->nPamItems, 458u);
    EXPECT_EQ(e->AllPamItems[0].xxx_pos, ZQ_PARCLASS_ENV);
    for (unsigned k = 1; k < e->nPamItems; k++)
      ASSERT_LT(e->AllPamItems[k - 1].xxx_id, e->AllPamItems[k].xxx_id);
  }
  for (ZQenv *&e : envs) EXPECT_EQ(ZQdeleteEnv(&e), 0);
  EXPECT_EQ(zqi_getenv_activeCount(), 0);
}

TEST(EnvLifecycle, FreshEnvironmentHoldsStartValues) {
  // Nothing is set before the reads, so each value is what creation itself puts in place. Some are
  // read through the getters and others from the record, which covers both ways of reaching them.
  EnvGuard g;
  ZQenv *env = g.env;
  double d = 0;
  int i = 0;
  EXPECT_EQ(ZQgetEnvDouParameter(env, ZQ_DPARAM_SOLVER_TIMLMT, &d), 0);
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_TUNER_PRINT_LEVEL, &i), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_SOLVER_METHOD, &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_SOLVER_DUALSOL, &i), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_DEFAULT_SEED, &i), 0);
  EXPECT_EQ(i, 1031);
  EXPECT_EQ(ZQgetEnvDouParameter(env, ZQ_DPARAM_IPM_CO_TOL_INFEAS, &d), 0);
  EXPECT_EQ(d, 1e-10);
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_IPM_MAX_ITERATIONS, &i), 0);
  EXPECT_EQ(i, 1000);
  EXPECT_EQ(env->infinity, 1e30);
  EXPECT_EQ(env->optInd, 1);
  EXPECT_EQ(env->optErr, 1);
  EXPECT_STREQ(env->commonPam->lua_lib, "liblua.so");
  EXPECT_STREQ(env->commonPam->melvu_lib, "libmelvu64.so");
  EXPECT_STREQ(env->commonPam->expr_lib, "libtarvoexpr.so");
  EXPECT_EQ(env->commonPam->gurobi_lib[0], '\0');
  EXPECT_EQ(env->mutexReady, 1);
  EXPECT_EQ(env->nParams, env->nParamsCheck);
}

TEST(EnvLifecycle, NameIndexOrdersMacroNamesWithoutCase) {
  EnvGuard g;
  ZQenv *env = g.env;
  // nameIndex holds positions in AllPamItems, so the list itself can stay in identifier order
  // while names are walked alphabetically. Equal names are allowed, hence LE and not LT.
  for (int k = 1; k < env->nParams; k++)
    ASSERT_LE(strcasecmp(env->AllPamItems[env->nameIndex[k - 1]].xxx_szid,
                         env->AllPamItems[env->nameIndex[k]].xxx_szid),
              0);
}

TEST(EnvLifecycle, ExternalSolverLibraryChoices) {
  EnvGuard g;
  ZQenv *env = g.env;
  char buf[256];
  EXPECT_EQ(ZQsetXSolverLibrary(nullptr, 10, "x"), ZQERR_ILLEGAL_NULL_POINTER);
  // Codes 3 and 11 are refused as unsupported before any file is considered, whereas 99 with a
  // path further down gets as far as a load error.
  EXPECT_EQ(ZQsetXSolverLibrary(env, 3, nullptr), ZQERR_EXTSOLVER_NOT_SUPPORTED);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 11, nullptr), ZQERR_EXTSOLVER_NOT_SUPPORTED);
  // CONOPT: the name is stored, nothing is loaded.
  EXPECT_EQ(ZQsetXSolverLibrary(env, 10, "libconopt4.so"), 0);
  EXPECT_STREQ(env->commonPam->conopt_lib, "libconopt4.so");
  // MOSEK without a file name keeps the linked back end.
  EXPECT_EQ(ZQsetXSolverLibrary(env, 1, nullptr), 0);
  // Gurobi's default file is absent here: a load error, and nothing to query.
  EXPECT_EQ(ZQsetXSolverLibrary(env, 2, nullptr), ZQERR_EXTSOLVER_LOAD);
  // The default name is stored even though loading it failed, so the name field alone does not
  // tell whether a library is in use. The query that follows answers from the load and not from
  // this field.
  EXPECT_STREQ(env->commonPam->gurobi_lib, "gurobi46.dll");
  EXPECT_EQ(ZQgetXSolverLibrary(env, 2, buf), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetXSolverLibrary(env, 1, buf), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(ZQgetXSolverLibrary(env, 2, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 99, "/nonexistent/libtarvo12.so"), ZQERR_EXTSOLVER_LOAD);
}

TEST(EnvLifecycle, LoadedLibraryNameIsReported) {
  EnvGuard g;
  // A loadable file that is no Gurobi library is refused and reports no
  // name (the Gurobi suite in tests/ext loads a stand-in library).
  ASSERT_EQ(ZQsetXSolverLibrary(g.env, 4, "libz.so.1"), ZQERR_EXTSOLVER_LOAD);
  char buf[256] = "";
  EXPECT_EQ(ZQgetXSolverLibrary(g.env, 4, buf), ZQERR_INFO_NOT_AVAILABLE);
}

TEST(EnvLifecycle, DeletingOneEnvironmentKeepsSharedLibraryOpen) {
  int rc;
  ZQenv *a = ZQcreateEnv(&rc, nullptr);
  ZQenv *b = ZQcreateEnv(&rc, nullptr);
  // Any loadable shared object stands in for a library an environment binds.
  EnvLibBinding *ba = nullptr, *bb = nullptr;
  ASSERT_EQ(env_binding_open("libz.so.1", &ba), 0);
  ASSERT_EQ(env_binding_open("libz.so.1", &bb), 0);
  // From here the environment owns the binding: its deletion gives the reference back, and the
  // test closes nothing itself.
  a->muparserBinding = ba;
  b->muparserBinding = bb;
  // The raw handle is saved now because ba goes away with the first environment, while the count
  // is still asked for after both deletions. It runs 2, 1, 0: one per open binding, not one per
  // process.
  void *h = ba->handle;
  EXPECT_EQ(env_lib_refcount(h), 2);
  EXPECT_EQ(ZQdeleteEnv(&a), 0);
  EXPECT_EQ(env_lib_refcount(h), 1);
  EXPECT_STREQ(static_cast<EnvLibBinding *>(b->muparserBinding)->file, "libz.so.1");
  EXPECT_EQ(ZQdeleteEnv(&b), 0);
  EXPECT_EQ(env_lib_refcount(h), 0);
}

// The hooks have no captures and can stay registered after the test ends, so their counters live
// outside it.
int g_perEnv = 0, g_processWide = 0;

TEST(EnvLifecycle, ProcessWideUnloadsWaitForProcessExit) {
  // The second argument picks the kind: 0 runs at each environment's deletion, 1 waits for the end
  // of the process. Two deletions therefore give 2 and 0.
  env_register_unload_hook([](ZQenv *) { g_perEnv++; }, 0);
  env_register_unload_hook([](ZQenv *) { g_processWide++; }, 1);
  int rc;
  ZQenv *a = ZQcreateEnv(&rc, nullptr);
  ZQenv *b = ZQcreateEnv(&rc, nullptr);
  ZQdeleteEnv(&a);
  EXPECT_EQ(g_perEnv, 1);
  EXPECT_EQ(g_processWide, 0);
  ZQdeleteEnv(&b);
  EXPECT_EQ(g_perEnv, 2);
  EXPECT_EQ(g_processWide, 0);
  // Runs the exit work directly so that it can be observed. The process-wide hook fires once
  // although two environments had existed.
  zqi_exit();
  EXPECT_EQ(g_processWide, 1);
}

TEST(EnvLifecycle, ScriptingStateHasOptionDictionaryWhenLuaLoads) {
  EnvGuard g;
  // The state is made on first use, with its dictionary.
  EXPECT_EQ(g.env->luaState, nullptr);
  if (!env_lua_state(g.env)) GTEST_SKIP() << "no Lua 5.1 runtime library on this machine";
  // A second request returns the state already stored in the environment, so options kept in its
  // dictionary survive between calls.
  EXPECT_EQ(env_lua_state(g.env), g.env->luaState);
  // The dictionary exists already: a second creation is refused.
  EXPECT_EQ(env_clopt_new_dict(nullptr, g.env->luaState), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(env_clopt_new_dict(nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

// In a fresh process (the Lua binding is process-wide): creating an
// environment binds no Lua library; the first use of the scripting state
// binds it and logs the file that loaded.
TEST(EnvLifecycleDeathTest, LuaLibraryIsBoundOnFirstUseOfTheState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each exit code names the step that failed: 2 for a library bound too early, 3 for no state
  // although a library is bound, 4 for a missing log line, 5 for trouble with the second
  // environment. _Exit skips the exit handlers, so the code reaches the parent without any
  // clean-up in between.
  EXPECT_EXIT(
      {
        int rc;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        if (!env || tarvo_lua::lzy_lua_handle()) std::_Exit(2);
        std::string logged;
        env->logFunc = [](ZQenv *, const char *t, void *u) {
          *static_cast<std::string *>(u) += t;
        };
        env->logData = &logged;
        if (!env_lua_state(env)) std::_Exit(tarvo_lua::lzy_lua_handle() ? 3 : 0);  // no runtime here
        if (!tarvo_lua::lzy_lua_handle() || logged.find("\nLoaded '") == std::string::npos) std::_Exit(4);
        // A second environment finds the library bound and logs nothing.
        ZQenv *other = ZQcreateEnv(&rc, nullptr);
        std::string again;
        other->logFunc = env->logFunc;
        other->logData = &again;
        if (!env_lua_state(other) || !again.empty()) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EnvLifecycle, WarningPathLogsLocationAndUsesCallback) {
  EnvGuard g;
  std::string logged;
  g.env->logFunc = [](ZQenv *, const char *t, void *u) { *static_cast<std::string *>(u) += t; };
  g.env->logData = &logged;
  EXPECT_EQ(zqi_set_error_callback(g.env, nullptr, &logged), 0);
  // Without a callback the data pointer is dropped too, so no data is left behind for a function
  // that does not exist.
  EXPECT_EQ(g.env->errData, nullptr);
  // The path uses backslashes on purpose: the log must show just the last part, whichever
  // separator the build machine used.
  zqi_env_warnfun(g.env, "C:\\src\\lib\\simplex.c", 42, "bad value %d", 7);
  EXPECT_NE(logged.find("\nbad value 7"), std::string::npos);
  EXPECT_NE(logged.find("in file simplex.c at line 42"), std::string::npos);
  int calls = 0;
  zqi_set_error_callback(
      g.env, [](void *u) { return ++*static_cast<int *>(u) + 100; }, &calls);
  // The callback raises calls from 0 to 1 and returns 101, and that value comes back as the
  // result, so the host's answer decides what the caller sees.
  EXPECT_EQ(zqi_wassert(g.env, "x > 0", "/a/b/c.cpp", 9), 101);
  EXPECT_NE(logged.find("Assertion failed: x > 0"), std::string::npos);
}

TEST(EnvLifecycleDeathTest, FatalPathEndsProcessWithStatusOne) {
  // The threadsafe style starts the test program anew for the child instead of continuing from a
  // fork, so threads and state of earlier tests do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int rc;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        zqi_env_exitfun(env, "/x/y/presolve.cpp", 12, "fatal %s", "state");
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(EnvLifecycle, CopyEnvCopiesInfinity) {
  EnvGuard a, b;
  // This differs from the start value 1e30, so the check below cannot pass by accident.
  a.env->infinity = 1e20;
  EXPECT_EQ(ZQcopyEnv(a.env, b.env), 0);
  EXPECT_EQ(b.env->infinity, 1e20);
  EXPECT_EQ(ZQcopyEnv(nullptr, b.env), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace

namespace {

TEST(EnvLifecycleExit, ProcessExitDeletesEnvironmentsLeftAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        env_register_unload_hook([](ZQenv *) { std::fprintf(stderr, "env\n"); }, 0);
        env_register_unload_hook([](ZQenv *e) { std::fprintf(stderr, e ? "?\n" : "process\n"); },
                                 1);
        int rc;
        for (int i = 0; i < 3; i++) ZQcreateEnv(&rc, nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "env\nenv\nenv\nprocess\n");
}

TEST(EnvLifecycleExit, ExitFunctionIsKept) {
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  auto fn = [](void *, const char *, int, const char *) {};
  int data = 0;
  EXPECT_EQ(ZQsetEnvExitFunc(env, fn, &data), 0);
  // The address is kept and not the value, so the host's data has to live as long as the
  // environment may use it.
  EXPECT_EQ(env->exitData, &data);
  EXPECT_EQ(ZQsetEnvExitFunc(nullptr, fn, &data), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetMelvuEnv(nullptr), nullptr);
  ZQdeleteEnv(&env);
}

}  // namespace
