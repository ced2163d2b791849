// Small and medium netlib models through the optimizer layer, against the
// published optima; the larger ones are left to the benchmark.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "netlib_mps.h"

namespace {

std::string netlib_dir() { return std::string(TARVO_TEST_DATA_DIR) + "/netlib"; }

// Both codes start at -1, which is neither MSK_RES_OK nor an optimal status, so a field that was
// never filled in cannot pass the checks. The basic count covers rows and columns together.
struct NetlibRun {
  int response = -1, solsta = -1, iterations = 0, basic = 0;
  double pobj = 0;
};

// Runs one model from file to results in an environment and task of its own, so no state passes
// between models. Checks in here are EXPECT_ rather than ASSERT_, because the fatal forms only
// compile in functions returning void.
NetlibRun solve(const std::string &name, bool basis) {
  NetlibRun run;
  netlib_mps::Model mod;
  EXPECT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod)) << name;
  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
  MSK_makeenv(&env, nullptr);
  MSK_maketask(env, mod.m, mod.n, &task);
  EXPECT_EQ(netlib_mps::load(task, mod), MSK_RES_OK);
  // With 1 the interior point is followed by crossover to a basis; with 0 it stops at the interior
  // solution. The same flag must pick the solution read below.
  MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", basis ? 1 : 0);
  run.response = MSK_optimize(task);
  int which = basis ? MSK_SOL_BAS : MSK_SOL_ITR, prosta = 0;
  std::vector<int> skc(mod.m), skx(mod.n);
  // Only the statuses and the status keys are fetched; the null arguments stand for the activities
  // and dual values, which no test here looks at.
  MSK_getsolution(task, which, &prosta, &run.solsta, skc.data(), skx.data(), nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A row counts as basic when its slack is in the basis, so rows and columns have to be added up
  // together to get the size of the basis.
  for (int k : skc) run.basic += k == MSK_SK_BAS;
  for (int k : skx) run.basic += k == MSK_SK_BAS;
  MSK_getprimalobj(task, which, &run.pobj);
  MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &run.iterations);
  MSK_deletetask(&task);
  MSK_deleteenv(&env);
  return run;
}

// The parameter is the bare model name, used both for the file name and as the key into the table
// of optima.
class MskNetlib : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    // Missing data is a failure and not a skip. A fatal failure in SetUp also keeps the test body
    // from running, so the lookup of the optimum is not reached without its table.
    if (!std::filesystem::exists(netlib_dir() + "/optima.tsv"))
      GTEST_FAIL() << "netlib models not found under " << netlib_dir();
  }
};

TEST_P(MskNetlib, InteriorSolutionMatchesThePublishedOptimum) {
  std::string name = GetParam();
  double ref = netlib_mps::optima(netlib_dir()).at(name);
  NetlibRun r = solve(name, false);
  EXPECT_EQ(r.response, MSK_RES_OK) << name;
  EXPECT_EQ(r.solsta, MSK_SOL_STA_OPTIMAL) << name;
  // The error is relative for large optima and absolute for small ones: an optimum of 500 allows a
  // gap of 5e-4, while one of 0.1 allows 1e-6 because the divisor never drops below 1.
  EXPECT_LE(std::fabs(r.pobj - ref) / std::max(1.0, std::fabs(ref)), 1e-6) << name;
  EXPECT_LT(r.iterations, 100) << name;  // runaway guard; speed lives in the benchmark
}

INSTANTIATE_TEST_SUITE_P(SmallAndMedium, MskNetlib,
                         ::testing::Values("afiro", "adlittle", "blend", "sc50a", "sc105", "sc205",
                                           "share2b", "stocfor1", "kb2", "scagr7", "recipe",
                                           "boeing1", "israel", "brandy", "e226", "capri", "agg",
                                           "bandm", "scorpion", "grow7", "lotfi", "vtp-base",
                                           "finnis", "degen2", "beaconfd", "forplan", "tuff",
                                           "perold", "pilot4", "fffff800",
                                           // large x: the dual residual must not move the objective
                                           "modszk1",
                                           // large x along a near-null direction: the late
                                           // solves lose accuracy
                                           "greenbeb"),
                         [](const auto &info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "vtp-base" is listed as "vtp_base". The parameter itself
                           // keeps its dash, which the file name needs.
                           std::string s = info.param;
                           for (char &c : s)
                             if (c == '-') c = '_';
                           return s;
                         });

// A type of its own lets the crossover test have a shorter model list, while the data check in
// SetUp is inherited.
class MskNetlibBasis : public MskNetlib {};

TEST_P(MskNetlibBasis, CrossoverEndsInAnOptimalBasis) {
  std::string name = GetParam();
  double ref = netlib_mps::optima(netlib_dir()).at(name);
  NetlibRun r = solve(name, true);
  // The model is read again because solve() keeps its copy local and the row count is needed
  // below.
  netlib_mps::Model mod;
  ASSERT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod));
  EXPECT_EQ(r.response, MSK_RES_OK) << name;
  EXPECT_EQ(r.solsta, MSK_SOL_STA_OPTIMAL) << name;
  // A basis has one basic member per row, slacks included, so any other count means the keys do
  // not describe a basis.
  EXPECT_EQ(r.basic, mod.m) << name;
  // The bound is a hundred times tighter than for the interior solution, since a basic solution is
  // fixed by its active bounds and not by where an iteration stopped.
  EXPECT_LE(std::fabs(r.pobj - ref) / std::max(1.0, std::fabs(ref)), 1e-8) << name;
}

INSTANTIATE_TEST_SUITE_P(Small, MskNetlibBasis,
                         ::testing::Values("afiro", "adlittle", "blend", "share2b", "stocfor1",
                                           "kb2", "boeing1", "brandy", "e226", "capri", "sc105"));

}  // namespace
