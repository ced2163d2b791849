// The older-release back end against our stand-in older library. The
// binding is process-wide, so each case runs in a fresh process. Covered:
// installing id 99 with the version the loaded file reports, a file that
// does not load, one LP solve through the relays with its arguments passed
// unchanged and the log and progress bridges, the get-solution emulation
// without ZQgetSolution2, and the miss values of functions the release
// lacks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/env.h"
#include "ext/xsolver/older_release.h"
#include "model/external_solver.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

std::string fake(const char *name) { return std::string(TARVO_FAKE_LIB_DIR) + "/" + name; }

// Leaves a child process at the first failed check. The codes differ within a body, so the exit
// status in the failure report names the check, and the condition text goes to stderr. std::_Exit
// skips destructors and exit handlers, so nothing that runs at exit can change the status.
#define REQUIRE_OR_EXIT(cond, code)                \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #cond); \
      std::_Exit(code);                            \
    }                                              \
  } while (0)

// The environment keeps the address of env_log as its callback data, so a Child must not be copied
// or moved once built. There is no destructor: a body deletes env itself or leaves it to the end
// of the process.
struct Child {
  ZQenv *env = nullptr;
  std::string env_log;
  Child() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ZQsetEnvLogfunc(
        env, [](ZQenv *, const char *t, void *d) { *static_cast<std::string *>(d) += t; },
        &env_log);
  }
};

std::string older_log(const char *library) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking for the
  // log can't load it. If the back end has not loaded it, the result is an empty string, which
  // fails the caller's search. The text is copied before dlclose gives back the reference taken
  // here.
  void *h = dlopen(fake(library).c_str(), RTLD_NOW | RTLD_NOLOAD);
  std::string text = h ? reinterpret_cast<const char *(*)()>(dlsym(h, "fakeolder_log"))() : "";
  if (h) dlclose(h);
  return text;
}

// Other text may stand between the expected lines, since only their relative order counts.
bool in_order(const std::string &text, const std::vector<std::string> &lines) {
  size_t at = 0;
  for (const std::string &l : lines) {
    at = text.find(l, at);
    if (at == std::string::npos) {
      std::fprintf(stderr, "'%s' missing in order from:\n%s\n", l.c_str(), text.c_str());
      return false;
    }
    // Moving past the match keeps one occurrence from serving two expected lines.
    at += l.size();
  }
  return true;
}

// `data` is the int registered with ZQsetCallback, which must live as long as the solve.
int count_progress(ZQmodel *, int, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

// min x0 + x1 + 2.5 with x0 + x1 >= 1 and x >= 0. The optimum is 3.5 anywhere on x0 + x1 = 1, so
// x[0] == 1.0 in the callers picks one of several optimal points. The constant is not zero so that
// it can be recognised in the logged arguments.
ZQmodel *small_lp(ZQenv *env) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  const double cost[] = {1, 1}, rhs[] = {1}, coef[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ZQloadLPData(m, 1, 2, 1, 2.5, cost, rhs, "G", 2, beg, nullptr, coef, rows, lb, ub);
  // The callers expect the full size to arrive, and a reduction beforehand would change the logged
  // numbers.
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
  // Must be the id that the caller installed with ZQsetXSolverLibrary.
  ZQsetModelIntParameter(m, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 99);
  return m;
}

void missing_file_body() {
  Child c;
  REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 99, "/nonexistent/libtarvo11.so") == ZQERR_EXTSOLVER_LOAD, 2);
  REQUIRE_OR_EXIT(c.env_log.find("failed to load or does not exist (error:2080)") != std::string::npos, 3);
  // A failed load may leave no record or one of another solver, but not one with id 99.
  REQUIRE_OR_EXIT(!c.env->xsolver || c.env->xsolver->solver_id != 99, 4);
  std::_Exit(0);
}

void solve_body() {
  Child c;
  // The file's own version (11) decides, whatever its name suggests.
  const std::string file = fake("libfakeolder.so");
  REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 99, file.c_str()) == 0, 2);
  REQUIRE_OR_EXIT(c.env->xsolver && c.env->xsolver->solver_id == 99, 3);
  // Both messages arrive during the load, which is why Child sets the log function before any
  // library is chosen.
  REQUIRE_OR_EXIT(c.env_log.find("TARVO API 11.0.77 is loaded") != std::string::npos, 4);
  REQUIRE_OR_EXIT(c.env_log.find("older env says hello") != std::string::npos, 5);
  ZQmodel *m = small_lp(c.env);
  std::string model_log;
  ZQsetModelLogfunc(
      m,
      [](ZQmodel *, const char *t, void *d) {
        *static_cast<std::string *>(d) += t;
        return 0;
      },
      &model_log);
  // The log function and the callback are set before ZQoptimize, and their targets are locals that
  // outlive it.
  int calls = 0;
  ZQsetCallback(m, count_progress, &calls);
  int status = 0;
  REQUIRE_OR_EXIT(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status) == 0, 6);
  REQUIRE_OR_EXIT(status == ZQ_STATUS_BASIC_OPTIMAL, 7);
  // The load line reads 1 row, 2 columns, sense 1, constant 2.5 and 2 nonzeros, the values
  // small_lp passed in.
  REQUIRE_OR_EXIT(in_order(older_log("libfakeolder.so"),
                           {"ZQcreateModel", "ZQloadLPData 1 2 1 2.5 2",
                            "ZQsetModelDouParameter 1254 1e-07", "ZQoptimize 1",
                            "ZQgetSolution2 0", "ZQgetInfo 11227"}),
                  8);
  REQUIRE_OR_EXIT(m->sol->sim_iter == 4.0 && m->sol->x[0] == 1.0, 9);
  REQUIRE_OR_EXIT(model_log.find("older solving") != std::string::npos && calls > 0, 10);
  // A relay passes doubles on unchanged and ignores its leading handle.
  REQUIRE_OR_EXIT(tarvo_older::ZQmodifyObjConstantRelay(nullptr, static_cast<ZQmodel *>(m->ext_model), 3.25) == 0, 11);
  // The log is fetched again because older_log returns a copy, and an earlier one would lack this
  // call.
  REQUIRE_OR_EXIT(older_log("libfakeolder.so").find("ZQmodifyObjConstant 3.25") != std::string::npos, 12);
  // The one body here that deletes the environment, so a crash while it is torn down also spoils
  // the exit status. It comes after the last read of the library's log.
  ZQdeleteEnv(&c.env);
  std::_Exit(0);
}

void emulation_body() {
  Child c;
  REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 99, fake("libfakeolder_nosolution2.so").c_str()) == 0, 2);
  ZQmodel *m = small_lp(c.env);
  int status = 0;
  REQUIRE_OR_EXIT(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status) == 0, 3);
  REQUIRE_OR_EXIT(status == ZQ_STATUS_BASIC_OPTIMAL, 4);
  // The number after the blank matters: a bare ZQgetSolution would also match inside
  // ZQgetSolutionInfo.
  REQUIRE_OR_EXIT(in_order(older_log("libfakeolder_nosolution2.so"),
                           {"ZQgetSolutionInfo", "ZQgetInfo 11205", "ZQgetBasis", "ZQgetSolution 11",
                            "ZQgetSolution 12", "ZQgetSolution 13", "ZQgetSolution 14"}),
                  5);
  REQUIRE_OR_EXIT(m->sol->x[0] == 1.0, 6);
  // The MIP kind asks for the MIP vectors.
  double x[2] = {0, 0};
  int ms = 0, ps = 0, ds = 0, bs = 0;
  // Only x is asked for, and the other vectors are null. The log still holds the queries 11 to 14
  // of the LP solve, so 15 is what tells this call apart.
  REQUIRE_OR_EXIT(tarvo_older::ZQgetSolution2Relay(m, static_cast<ZQmodel *>(m->ext_model), -1, &ms, &ps, &ds, &bs, nullptr, nullptr, x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0, 7);
  REQUIRE_OR_EXIT(older_log("libfakeolder_nosolution2.so").find("ZQgetSolution 15") != std::string::npos, 8);
  std::_Exit(0);
}

// The library is loaded here, and the answer follows the return type: an error code for int, 1e30
// for double, null for a pointer.
void miss_values_body() {
  Child c;
  REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 99, fake("libfakeolder.so").c_str()) == 0, 2);
  using namespace tarvo_older;
  REQUIRE_OR_EXIT(ZQwriteMPSFileRelay(nullptr, nullptr, "x.mps", 0) == ZQERR_NOT_SUPPORTED, 3);
  REQUIRE_OR_EXIT(ZQdateScalarSecRelay(1, 2.0) == 1e30, 4);
  REQUIRE_OR_EXIT(ZQcreateRGRelay(nullptr, nullptr, 1) == nullptr, 5);
  int err = 0;
  // The relay also reports through err when it gets one, and the next check passes null for it. &&
  // evaluates the call first, so err is read after it was written.
  REQUIRE_OR_EXIT(ZQsampCreateRelay(nullptr, nullptr, 1, &err) == nullptr && err == ZQERR_NOT_SUPPORTED, 6);
  REQUIRE_OR_EXIT(ZQsampCreateRelay(nullptr, nullptr, 1, nullptr) == nullptr, 7);
  int v = 0;
  // The opposite case, a call that succeeds. v starts at 0, so the 7 shows that the result was
  // written through the pointer.
  REQUIRE_OR_EXIT(ZQgetEnvIntParameterRelay_tarvo_dyn(nullptr, _gptrTarvoAPI->older_env, 7, &v) == 0 && v == 7, 8);
  std::_Exit(0);
}

// Both variables are set before the load and replace inherited values. The result is ignored
// because the fixed path may or may not exist on the machine; the test reads the order of the
// tries from stderr.
void search_order_body() {
  setenv("TARVO_DYN_LOADER_DEBUG", "1", 1);
  setenv("XSOLVER_XTARVO", "/nonexistent/libtarvo-variable.so", 1);
  Child c;
  ZQsetXSolverLibrary(c.env, 99, "/nonexistent/libtarvo11.so");
  std::_Exit(0);
}

class OlderReleaseDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary again for the child instead of going on from a plain
  // fork, so no library bound in the parent is carried over. googletest restores its flags after a
  // test, hence the setting in SetUp.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OlderReleaseDeathTest, FileThatDoesNotLoadIsReported) {
  // The empty pattern matches any stderr text, so the exit code alone decides.
  EXPECT_EXIT(missing_file_body(), ::testing::ExitedWithCode(0), "");
}
TEST_F(OlderReleaseDeathTest, ConfiguredFileAndVariableComeBeforeTheFixedPath) {
  // Here stderr decides as well: the configured file, the variable's file and the fixed path must
  // appear in this order.
  EXPECT_EXIT(search_order_body(), ::testing::ExitedWithCode(0),
              "libtarvo11.so ...[^\\n]*\n.*libtarvo-variable.so ...[^\\n]*\n.*/usr/lib/libtarvo.so");
}
TEST_F(OlderReleaseDeathTest, LpSolvesThroughTheRelays) {
  EXPECT_EXIT(solve_body(), ::testing::ExitedWithCode(0), "");
}
TEST_F(OlderReleaseDeathTest, SeparateQueriesStandInForTheCombinedSolution) {
  EXPECT_EXIT(emulation_body(), ::testing::ExitedWithCode(0), "");
}
TEST_F(OlderReleaseDeathTest, MissingFunctionsAnswerTheirMissValues) {
  EXPECT_EXIT(miss_values_body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
