// The optimizer layer built on its own (libtarvomsk) has no simplex: the
// simplex values of MSK_IPAR_OPTIMIZER answer that the optimizer is
// unavailable, while the interior point and its crossover still solve.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/msk/msk_api.h"

namespace {

// Next to the test binary's build tree: <build>/tests/platform_tests.
std::string build_file(const char *rel) {
  // readlink writes no terminating zero, so the path below is built from the returned length k and
  // not from a terminator.
  char exe[PATH_MAX] = {0};
  ssize_t k = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // If the link cannot be read, the relative name is returned and is then resolved against the
  // working directory.
  if (k <= 0) return rel;
  std::filesystem::path p(std::string(exe, k));
  // The first parent drops the binary's name and the second drops "tests", so
  // <build>/tests/platform_tests leads to <build>/src/platform/libtarvomsk.so.
  return (p.parent_path().parent_path() / rel).string();
}

// Callers take F from the header declaration with decltype, so the signature is checked at compile
// time while the address comes from the loaded library. A missing name gives null.
template <typename F>
F entry(void *lib, const char *name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

TEST(MskStandaloneOptimizer, SimplexValuesAreUnavailable) {
  const std::string path = build_file("src/platform/libtarvomsk.so");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "libtarvomsk.so not built at " << path;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the library's symbols from serving other lookups in the test process.
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto makeenv = entry<decltype(&MSK_makeenv)>(lib, "MSK_makeenv");
  auto maketask = entry<decltype(&MSK_maketask)>(lib, "MSK_maketask");
  auto inputdata = entry<decltype(&MSK_inputdata)>(lib, "MSK_inputdata");
  auto putint = entry<decltype(&MSK_putnaintparam)>(lib, "MSK_putnaintparam");
  auto optimize = entry<decltype(&MSK_optimize)>(lib, "MSK_optimize");
  auto solution = entry<decltype(&MSK_getsolution)>(lib, "MSK_getsolution");
  auto primalobj = entry<decltype(&MSK_getprimalobj)>(lib, "MSK_getprimalobj");
  auto deltask = entry<decltype(&MSK_deletetask)>(lib, "MSK_deletetask");
  auto delenv = entry<decltype(&MSK_deleteenv)>(lib, "MSK_deleteenv");
  // All pointers are checked before the first call, since calling through a null one would crash
  // the whole test binary.
  ASSERT_TRUE(makeenv && maketask && inputdata && putint && optimize && solution && primalobj &&
              deltask && delenv);
  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
  ASSERT_EQ(makeenv(&env, nullptr), MSK_RES_OK);
  ASSERT_EQ(maketask(env, 1, 2, &task), MSK_RES_OK);
  // min x0 + 2 x1, x0 + x1 >= 1, x >= 0
  double c[] = {1, 2}, val[] = {1, 1}, blc[] = {1}, buc[] = {1e30}, blx[] = {0, 0},
         bux[] = {1e30, 1e30};
  // The matrix is stored by column: column 0 owns entries [0, 1) and column 1 owns [1, 2). Both
  // entries lie in row 0 with coefficient 1.
  int ptrb[] = {0, 1}, ptre[] = {1, 2}, sub[] = {0, 0}, bkc[] = {MSK_BK_LO},
      bkx[] = {MSK_BK_LO, MSK_BK_LO};
  ASSERT_EQ(inputdata(task, 1, 2, 1, 2, c, 0, ptrb, ptre, sub, val, bkc, blc, buc, bkx, blx, bux),
            MSK_RES_OK);
  // The refusals come first and on the same task, so the solve that follows also shows that a
  // refused optimizer leaves the task usable.
  for (int opt : {MSK_OPTIMIZER_PRIMAL_SIMPLEX, MSK_OPTIMIZER_DUAL_SIMPLEX,
                  MSK_OPTIMIZER_FREE_SIMPLEX, MSK_OPTIMIZER_MIXED_INT}) {
    ASSERT_EQ(putint(task, "MSK_IPAR_OPTIMIZER", opt), MSK_RES_OK);
    EXPECT_EQ(optimize(task), MSK_RES_ERR_OPTIMIZER_UNAVAILABLE) << opt;
  }
  ASSERT_EQ(putint(task, "MSK_IPAR_OPTIMIZER", MSK_OPTIMIZER_INTPNT), MSK_RES_OK);
  ASSERT_EQ(optimize(task), MSK_RES_OK);
  int prosta = -1, solsta = -1;
  // The basic solution is requested without setting MSK_IPAR_INTPNT_BASIS, so this relies on
  // crossover running by default.
  ASSERT_EQ(solution(task, MSK_SOL_BAS, &prosta, &solsta, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_OK);
  EXPECT_EQ(solsta, MSK_SOL_STA_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(primalobj(task, MSK_SOL_BAS, &obj), MSK_RES_OK);
  // The cheaper variable covers the row alone: x = (1, 0) costs 1, while (0, 1) would cost 2.
  EXPECT_NEAR(obj, 1.0, 1e-9);
  // The task goes before its environment, and both before dlclose, because the deleting functions
  // themselves live in the library.
  deltask(&task);
  delenv(&env);
  dlclose(lib);
}
