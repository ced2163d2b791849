// The optimizer layer built on its own (libtarvomsk) exports every MSK_
// entry point and solves through them when loaded by name; libtarvo64 keeps
// them hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/msk/msk_api.h"

namespace {

// Next to the test binary's build tree: <build>/tests/platform_tests.
std::string build_file(const char *rel) {
  // The buffer is filled up to one byte short of its size, and only the k bytes that readlink
  // reports are used afterwards.
  char exe[PATH_MAX] = {0};
  ssize_t k = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // Zero and negative results both fall back to the plain relative name, which works only when the
  // test is started from the build root.
  if (k <= 0) return rel;
  std::filesystem::path p(std::string(exe, k));
  // Two steps up from the binary reach the build root, so "libtarvo64.so" is looked for directly
  // in <build>.
  return (p.parent_path().parent_path() / rel).string();
}

// These are plain C names, looked up at run time as strings, so a misspelt or removed entry shows
// up only when the test runs. An entry point added to the layer is covered by this test only once
// it is listed here.
const char *kEntryPoints[] = {"MSK_makeenv",
                              "MSK_deleteenv",
                              "MSK_getversion",
                              "MSK_checkversion",
                              "MSK_putexitfunc",
                              "MSK_linkfunctoenvstream",
                              "MSK_makeenv6",
                              "MSK_putcallbackfunc6",
                              "MSK_maketask",
                              "MSK_deletetask",
                              "MSK_puttaskname",
                              "MSK_getenv",
                              "MSK_getnumcon",
                              "MSK_getnumvar",
                              "MSK_putnaintparam",
                              "MSK_putnadouparam",
                              "MSK_getnaintparam",
                              "MSK_getnadouparam",
                              "MSK_putintparam",
                              "MSK_inputdata",
                              "MSK_putobjsense",
                              "MSK_putmaxnumqnz",
                              "MSK_putqobj",
                              "MSK_putqcon",
                              "MSK_putmaxnumcone",
                              "MSK_appendcone",
                              "MSK_appendbarvars",
                              "MSK_appendsparsesymmat",
                              "MSK_putbarcj",
                              "MSK_putbaraij",
                              "MSK_chgvarbound",
                              "MSK_putvarboundlist",
                              "MSK_putconbound",
                              "MSK_putconboundlist",
                              "MSK_putaij",
                              "MSK_putaijlist",
                              "MSK_putclist",
                              "MSK_putcfix",
                              "MSK_getvarbound",
                              "MSK_getconbound",
                              "MSK_optimize",
                              "MSK_putcallbackfunc",
                              "MSK_linkfunctotaskstream",
                              "MSK_getsolution",
                              "MSK_solutiondef",
                              "MSK_getprimalobj",
                              "MSK_getdualobj",
                              "MSK_getnadouinf",
                              "MSK_getnaintinf",
                              "MSK_getlintinf",
                              "MSK_getbarxj",
                              "MSK_getbarsj",
                              "MSK_putsolution",
                              "MSK_initbasissolve",
                              "MSK_solvewithbasis",
                              "MSK_writedata"};

}  // namespace

// Two things are tested on one handle: first that the names can be found, then that a small LP can
// be carried from environment to objective using nothing but looked-up functions.
TEST(MskSharedLibrary, ExportsEveryEntryPointAndSolvesThroughThem) {
  std::string path = build_file("src/platform/libtarvomsk.so");
  // A library that was not built skips the test, but one that exists and does not load fails it at
  // the assertion after dlopen.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "libtarvomsk.so not built at " << path;
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // EXPECT_ is used so that one run reports every missing name and not just the first.
  for (const char *name : kEntryPoints) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Internal helpers stay hidden.
  EXPECT_EQ(dlsym(lib, "_ZN9tarvo_ipm5solveERKNS_7ProblemERKNS_8SettingsE"), nullptr);

  // decltype only reads the type of the header declaration and makes no reference to the function,
  // so the calls below go to the library behind the handle and not to a copy linked into the test.
  auto makeenv = reinterpret_cast<decltype(&MSK_makeenv)>(dlsym(lib, "MSK_makeenv"));
  auto maketask = reinterpret_cast<decltype(&MSK_maketask)>(dlsym(lib, "MSK_maketask"));
  auto inputdata = reinterpret_cast<decltype(&MSK_inputdata)>(dlsym(lib, "MSK_inputdata"));
  auto optimize = reinterpret_cast<decltype(&MSK_optimize)>(dlsym(lib, "MSK_optimize"));
  auto primalobj = reinterpret_cast<decltype(&MSK_getprimalobj)>(dlsym(lib, "MSK_getprimalobj"));
  auto deltask = reinterpret_cast<decltype(&MSK_deletetask)>(dlsym(lib, "MSK_deletetask"));
  auto delenv = reinterpret_cast<decltype(&MSK_deleteenv)>(dlsym(lib, "MSK_deleteenv"));
  // Both handles start as null and are filled in through their addresses; the task is created from
  // the environment, so the environment has to exist first.
  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
  ASSERT_EQ(makeenv(&env, nullptr), MSK_RES_OK);
  ASSERT_EQ(maketask(env, 1, 2, &task), MSK_RES_OK);
  // min x0 + 2 x1, x0 + x1 >= 1, x >= 0
  double c[] = {1, 2}, val[] = {1, 1}, blc[] = {1}, buc[] = {1e30}, blx[] = {0, 0},
         bux[] = {1e30, 1e30};
  // Begin and end positions are given per column. Column 0 is entry 0 and column 1 is entry 1,
  // both in row 0, which gives the single constraint x0 + x1 >= 1.
  int ptrb[] = {0, 1}, ptre[] = {1, 2}, sub[] = {0, 0}, bkc[] = {MSK_BK_LO},
      bkx[] = {MSK_BK_LO, MSK_BK_LO};
  ASSERT_EQ(inputdata(task, 1, 2, 1, 2, c, 0, ptrb, ptre, sub, val, bkc, blc, buc, bkx, blx, bux),
            MSK_RES_OK);
  // No parameter is set before this call, so the defaults must both solve the LP and leave a basic
  // solution for the objective query below.
  ASSERT_EQ(optimize(task), MSK_RES_OK);
  double obj = 0;
  ASSERT_EQ(primalobj(task, MSK_SOL_BAS, &obj), MSK_RES_OK);
  // The optimum is x = (1, 0) with cost 1 * 1 + 2 * 0 = 1. Covering the row with x1 instead would
  // give 2.
  EXPECT_NEAR(obj, 1.0, 1e-9);
  // Handles are released from the inside out, task then environment, while the library is still
  // mapped; after dlclose these function pointers would be dangling.
  deltask(&task);
  delenv(&env);
  dlclose(lib);
}

// The counterpart of the export test: the main library must not offer these names to a process
// that loads it, where they could clash with another library exporting the same ones.
TEST(MskSharedLibrary, MainLibraryKeepsTheEntryPointsHidden) {
  std::string path = build_file("libtarvo64.so");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "libtarvo64.so not built at " << path;
  // Lazy binding is enough because nothing in the library is called, only looked up. A failed load
  // skips the test, unlike for the standalone library, as the subject here is visibility and not
  // loading.
  void *lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!lib) GTEST_SKIP() << "cannot open " << path << ": " << dlerror();
  // A lookup through a handle also searches the libraries it depends on, so null means that
  // neither the main library nor a dependency of it exports the name. Two names stand as samples
  // for the whole set.
  EXPECT_EQ(dlsym(lib, "MSK_optimize"), nullptr);
  EXPECT_EQ(dlsym(lib, "MSK_makeenv"), nullptr);
  dlclose(lib);
}
