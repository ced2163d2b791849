// The OSI wrapper back end against our stand-in wrapper library. The
// binding is process-wide, so every case runs in a fresh process: the
// stand-in is opened there by path, and the back end's search by the
// wrapper's name then finds it. Covered: the choice of the solver from the
// library name, the missing wrapper, the record's ids, the version line,
// the relay calls of one external solve in order, the get-solution relay
// without the wrapper's combined entry, and the model log bridge.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/env.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

std::string fake(const char *name) { return std::string(TARVO_FAKE_LIB_DIR) + "/" + name; }

// Ends the child process with `code` when the condition fails, saying why.
#define REQUIRE_OR_EXIT(cond, code)                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      std::fprintf(stderr, "failed: %s\n", #cond);                   \
      std::_Exit(code);                                              \
    }                                                                \
  } while (0)

// Opens the fake wrapper, if one is named, before the environment exists. The handle stays open
// until the process ends, so log() and ids() can look up their symbols at any point. The
// environment holds the address of env_log, so a Child must stay where it was built.
struct Child {
  void *fake = nullptr;
  ZQenv *env = nullptr;
  std::string env_log;
  explicit Child(const char *library) {
    // The member `fake` hides the function of the same name, hence the `::`. With a null library
    // the handle stays null, and log() and ids() must not be called.
    if (library) fake = dlopen(::fake(library).c_str(), RTLD_NOW | RTLD_GLOBAL);
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ZQsetEnvLogfunc(
        env, [](ZQenv *, const char *t, void *d) { *static_cast<std::string *>(d) += t; },
        &env_log);
  }
  // Returns a copy of the calls recorded so far, so it has to be fetched after the step under
  // test.
  std::string log() const {
    return reinterpret_cast<const char *(*)()>(dlsym(fake, "fakeosi_log"))();
  }
  void ids(int *backend, int *vendor) const {
    reinterpret_cast<void (*)(int *, int *)>(dlsym(fake, "fakeosi_ids"))(backend, vendor);
  }
};

// Whether the lines appear in the text in this order.
bool in_order(const std::string &text, const std::vector<std::string> &lines) {
  size_t at = 0;
  for (const std::string &l : lines) {
    // The search resumes where the last match ended, so other lines may lie between the expected
    // ones but a swapped pair fails. For example, 11227 followed by 11226 passes only in that
    // order.
    at = text.find(l, at);
    if (at == std::string::npos) {
      std::fprintf(stderr, "'%s' missing in order from:\n%s\n", l.c_str(), text.c_str());
      return false;
    }
    at += l.size();
  }
  return true;
}

// min x0 + x1 with x0 + x1 >= 1 and x >= 0: the optimum is 1, reached at any point of x0 + x1 = 1.
// `vendor` must be the id installed with ZQsetXSolverLibrary, since it selects the external solver
// for the simplex.
ZQmodel *small_lp(ZQenv *env, int vendor) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  const double cost[] = {1, 1}, rhs[] = {1}, coef[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ZQloadLPData(m, 1, 2, 1, 0, cost, rhs, "G", 2, beg, nullptr, coef, rows, lb, ub);
  // The solve test expects the load call to show 1 row and 2 columns, which a reduction beforehand
  // could change.
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SPLEX_USE_EXTERNAL, vendor);
  return m;
}

void SolverNameAndMissingWrapperAreRefused_body() {
    // No wrapper is opened, so the two error codes show which step refused: foo.so names no known
    // solver, while cbc.dll gets past the name and fails at the load.
    Child c(nullptr);
    REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 7, "foo.so") == ZQERR_NOT_SUPPORTED, 2);
    REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 7, "cbc.dll") == ZQERR_EXTSOLVER_LOAD, 3);
    std::_Exit(0);
}

void RecordCarriesTheSolverChosenByNameAndTheVendor_body() {
    Child c("libfaketarvoosi.so");
    REQUIRE_OR_EXIT(c.fake, 2);
    REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 7, "my_cbc.so") == 0, 3);
    // Both texts are logged while the library is being set, so they are checked before a model
    // exists.
    REQUIRE_OR_EXIT(c.env_log.find("Loaded tarvoosi version fake-1.0") != std::string::npos, 4);
    REQUIRE_OR_EXIT(c.env_log.find("wrapper says hello") != std::string::npos, 5);
    ZQmodel *m = small_lp(c.env, 7);
    int status = 0;
    REQUIRE_OR_EXIT(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status) == 0, 6);
    // Both start at 0, so the check fails unless the wrapper fills them in. The name my_cbc.so
    // gives back end 12, while the vendor stays 7, the id passed in; the two differ, so a mix-up
    // would show.
    int backend = 0, vendor = 0;
    c.ids(&backend, &vendor);
    REQUIRE_OR_EXIT(backend == 12 && vendor == 7, 7);
    // The one body here that deletes the environment, with the model still in it. A crash during
    // this would end the process with another status and fail the test.
    ZQdeleteEnv(&c.env);
    std::_Exit(0);
}

void OneExternalSolveMakesTheRelayCallsInOrder_body() {
    Child c("libfaketarvoosi.so");
    // Id 5 is accepted without a library name, unlike the cases that choose the solver by name.
    REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 5, nullptr) == 0, 2);
    ZQmodel *m = small_lp(c.env, 5);
    // The model keeps this address as callback data, so the string is declared ahead of the solve
    // and outlives it.
    std::string model_log;
    ZQsetModelLogfunc(
        m,
        [](ZQmodel *, const char *t, void *d) {
          *static_cast<std::string *>(d) += t;
          return 0;
        },
        &model_log);
    int status = 0;
    REQUIRE_OR_EXIT(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status) == 0, 3);
    REQUIRE_OR_EXIT(status == ZQ_STATUS_BASIC_OPTIMAL, 4);
    // Parameters have to reach the wrapper's model after it is loaded and before it is optimized;
    // the solution and the info items can be read only afterwards.
    REQUIRE_OR_EXIT(in_order(c.log(), {"ZQcreateModelOsiRelay", "ZQloadLPDataOsiRelay 1 2",
                                       "ZQsetModelIntParameterOsiRelay 1261",
                                       "ZQsetModelDouParameterOsiRelay 1254",
                                       "ZQsetModelIntParameterOsiRelay 5300",
                                       "ZQoptimizeOsiRelay 1", "ZQgetSolution2OsiRelay 0",
                                       "ZQgetInfoOsiRelay 11227", "ZQgetInfoOsiRelay 11226"}),
                    5);
    // sim_iter is a double, but 3 is represented exactly, so == is sound.
    REQUIRE_OR_EXIT(m->sol->sim_iter == 3.0, 6);
    // A line that starts with blanks and text gets its own newline first.
    REQUIRE_OR_EXIT(model_log.find("\n  line with leading blanks") != std::string::npos, 7);
    std::_Exit(0);
}

void WithoutTheCombinedEntriesTheSeparateOnesAnswer_body() {
    Child c("libfaketarvoosi_minimal.so");
    REQUIRE_OR_EXIT(ZQsetXSolverLibrary(c.env, 12, "cbc.dll") == 0, 2);
    // A `?` in place of the version does not stop the load, which has already returned 0.
    REQUIRE_OR_EXIT(c.env_log.find("Loaded tarvoosi version ?") != std::string::npos, 3);
    ZQmodel *m = small_lp(c.env, 12);
    int status = 0;
    REQUIRE_OR_EXIT(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status) == 0, 4);
    REQUIRE_OR_EXIT(status == ZQ_STATUS_BASIC_OPTIMAL, 5);
    // The status queries come first, then the basis, then the four vectors one at a time. The rest
    // of the solve gives the same kind of result as with the combined entry: a basic optimal
    // status and a filled x.
    REQUIRE_OR_EXIT(in_order(c.log(), {"ZQgetSolutionInfoOsiRelay", "ZQgetInfoOsiRelay 11205",
                                       "ZQgetBasisOsiRelay", "ZQgetSolutionOsiRelay 11",
                                       "ZQgetSolutionOsiRelay 12", "ZQgetSolutionOsiRelay 13",
                                       "ZQgetSolutionOsiRelay 14"}),
                    6);
    REQUIRE_OR_EXIT(m->sol->x[0] == 1.0, 7);
    std::_Exit(0);
}

class OsiDeathTest : public ::testing::Test {
 protected:
  // With this style the child starts the test binary afresh and runs only the one test, so a
  // wrapper opened elsewhere can't be found by its search.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OsiDeathTest, SolverNameAndMissingWrapperAreRefused) {
  // Only the exit code is compared, as an empty pattern accepts any stderr text. A failing body
  // prints its condition there, and googletest shows it with the mismatch.
  EXPECT_EXIT(SolverNameAndMissingWrapperAreRefused_body(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OsiDeathTest, RecordCarriesTheSolverChosenByNameAndTheVendor) {
  EXPECT_EXIT(RecordCarriesTheSolverChosenByNameAndTheVendor_body(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OsiDeathTest, OneExternalSolveMakesTheRelayCallsInOrder) {
  EXPECT_EXIT(OneExternalSolveMakesTheRelayCallsInOrder_body(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OsiDeathTest, WithoutTheCombinedEntriesTheSeparateOnesAnswer) {
  EXPECT_EXIT(WithoutTheCombinedEntriesTheSeparateOnesAnswer_body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
