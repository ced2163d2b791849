// Crossover on medium netlib models: the basic solution is checked against
// the model data itself (a basis of m entries that factorises, primal and
// dual feasibility, complementarity of the keys) and against the published
// optimum. The crossover finishes through the library's simplex when its own
// clean-up stalls; the OwnCleanUp cases run without it, as the optimizer
// library built on its own does, on models whose clean-up is degenerate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "netlib_mps.h"
#include "platform/msk/msk_task.h"

namespace {

std::string netlib_dir() { return std::string(TARVO_TEST_DATA_DIR) + "/netlib"; }

struct BasicRun {
  int response = -1, solsta = -1, prosta = -1;
  std::vector<int> skc, skx;
  std::vector<double> xc, xx, y;
  double pobj = 0;
  int init_basis = -1;
  int64_t clean_iters = -1;  // steps after the pushes (own clean-up and simplex)
  int64_t push_iters = -1;   // pivots of the pushes
};

// gap > 0: the interior point stops at that relative gap.
BasicRun crossover(const netlib_mps::Model &mod, double gap = -1) {
  BasicRun r;
  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
  MSK_makeenv(&env, nullptr);
  MSK_maketask(env, mod.m, mod.n, &task);
  EXPECT_EQ(netlib_mps::load(task, mod), MSK_RES_OK);
  MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 1);
  if (gap > 0) MSK_putnadouparam(task, "MSK_DPAR_INTPNT_TOL_REL_GAP", gap);
  r.response = MSK_optimize(task);
  r.skc.resize(mod.m);
  r.skx.resize(mod.n);
  r.xc.resize(mod.m);
  r.xx.resize(mod.n);
  r.y.resize(mod.m);
  MSK_getsolution(task, MSK_SOL_BAS, &r.prosta, &r.solsta, r.skc.data(), r.skx.data(), nullptr,
                  r.xc.data(), r.xx.data(), r.y.data(), nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  MSK_getprimalobj(task, MSK_SOL_BAS, &r.pobj);
  MSKint64t clean = -1;
  MSK_getlintinf(task, MSK_LIINF_BI_CLEAN_PRIMAL_ITER, &clean);
  r.clean_iters = clean;
  MSKint64t push = -1;
  MSK_getlintinf(task, MSK_LIINF_BI_PRIMAL_ITER, &push);
  r.push_iters = push;
  std::vector<int> head(mod.m);
  r.init_basis = MSK_initbasissolve(task, head.data());
  MSK_deletetask(&task);
  MSK_deleteenv(&env);
  return r;
}

bool has_lo(int bk) { return bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool has_up(int bk) { return bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX; }

class CrossoverNetlib : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(netlib_dir() + "/optima.tsv"))
      GTEST_FAIL() << "netlib models not found under " << netlib_dir();
    msk_simplex_hook_install();
  }
  // Returns the steps after the pushes.
  int64_t check_optimal_vertex(const std::string &name, double gap = -1);
};

// The same without the simplex runner.
class CrossoverOwnCleanUp : public CrossoverNetlib {
 protected:
  void SetUp() override {
    CrossoverNetlib::SetUp();
    saved_ = tarvo_msk::simplex_runner();
    tarvo_msk::set_simplex_runner(nullptr);
  }
  void TearDown() override { tarvo_msk::set_simplex_runner(saved_); }
  tarvo_msk::SimplexRunner saved_ = nullptr;
};

TEST_P(CrossoverNetlib, BasicSolutionIsAnOptimalVertex) { check_optimal_vertex(GetParam()); }

TEST_P(CrossoverOwnCleanUp, BasicSolutionIsAnOptimalVertex) { check_optimal_vertex(GetParam()); }

// From an interior point stopped at a coarser gap the pushes leave many dual
// infeasibilities: the primal clean-up then wandered for many times m steps
// and the primal simplex after it needed about a cold solve's iterations
// (dfl001 at 1e-6: 59,388 steps after the pushes, 45 s), while the dual
// simplex from the dual push's basis finishes in a few hundred. The steps
// after the pushes stay below the rows.
class CrossoverCoarsePoint : public CrossoverNetlib {};

TEST_P(CrossoverCoarsePoint, FinishesInFewStepsAgainstTheRows) {
  const std::string name = GetParam();
  const int64_t steps = check_optimal_vertex(name, 1e-6);
  netlib_mps::Model mod;
  ASSERT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod));
  EXPECT_GE(steps, 0) << name;
  EXPECT_LE(steps, mod.m) << name << " with " << mod.m << " rows";
}

// Starting from the interior duals, the pushes leave a basis that is nearly
// dual feasible: the clean-up after them takes a small share of m steps (a
// basis padded with items of large reduced cost took about m on these).
// maros-r7's primal push moves every item to a bound at once; pilot87's
// moves most of its 4,000 items in groups around the few that pivot.
class CrossoverCleanUpSteps : public CrossoverNetlib {};

TEST_P(CrossoverCleanUpSteps, AreFewAgainstTheRows) {
  const std::string name = GetParam();
  netlib_mps::Model mod;
  ASSERT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod));
  BasicRun r = crossover(mod);
  ASSERT_EQ(r.response, MSK_RES_OK) << name;
  EXPECT_EQ(r.solsta, MSK_SOL_STA_OPTIMAL) << name;
  ASSERT_GE(r.clean_iters, 0) << name;
  EXPECT_LE(r.clean_iters, mod.m / 20) << name << " with " << mod.m << " rows";
}

// On these models the items the interior point puts farthest inside their
// bounds form an ill-conditioned basis (basic values 1e10 and more past
// their bounds), and the crossover starts from a triangular basis of those
// items instead: its pushes and clean-up take at most 1.5 m steps in all
// (d2q06c 0.7 m, perold 1.3 m), where from the logicals they took 2.4 m.
class CrossoverIllConditionedStart : public CrossoverNetlib {};

TEST_P(CrossoverIllConditionedStart, AllStepsAreFewAgainstTheRows) {
  const std::string name = GetParam();
  netlib_mps::Model mod;
  ASSERT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod));
  BasicRun r = crossover(mod);
  ASSERT_EQ(r.response, MSK_RES_OK) << name;
  EXPECT_EQ(r.solsta, MSK_SOL_STA_OPTIMAL) << name;
  ASSERT_GE(r.push_iters, 0) << name;
  ASSERT_GE(r.clean_iters, 0) << name;
  EXPECT_LE(r.push_iters + r.clean_iters, 1.5 * mod.m)
      << name << ": " << r.push_iters << " + " << r.clean_iters << " with " << mod.m << " rows";
}

int64_t CrossoverNetlib::check_optimal_vertex(const std::string &name, double gap) {
  netlib_mps::Model mod;
  EXPECT_TRUE(netlib_mps::read(netlib_dir() + "/" + name + ".mps.gz", mod));
  if (mod.m == 0) return -1;
  const double ref = netlib_mps::optima(netlib_dir()).at(name);
  BasicRun r = crossover(mod, gap);
  EXPECT_EQ(r.response, MSK_RES_OK) << name;
  if (r.response != MSK_RES_OK) return -1;
  EXPECT_EQ(r.solsta, MSK_SOL_STA_OPTIMAL) << name;
  EXPECT_LE(std::fabs(r.pobj - ref) / std::max(1.0, std::fabs(ref)), 1e-6) << name;

  // m basic entries forming a regular basis matrix; an item between its
  // bounds off the basis may only be a free one that nothing blocks.
  int basic = 0, superbasic = 0;
  for (int i = 0; i < mod.m; ++i) {
    basic += r.skc[i] == MSK_SK_BAS;
    superbasic += r.skc[i] == MSK_SK_SUPBAS && mod.bkc[i] != MSK_BK_FR;
  }
  for (int j = 0; j < mod.n; ++j) {
    basic += r.skx[j] == MSK_SK_BAS;
    superbasic += r.skx[j] == MSK_SK_SUPBAS && mod.bkx[j] != MSK_BK_FR;
  }
  EXPECT_EQ(basic, mod.m) << name;
  EXPECT_EQ(superbasic, 0) << name;
  EXPECT_EQ(r.init_basis, MSK_RES_OK) << name;

  // Primal: xc = A xx, every item within its bounds and on the bound its
  // nonbasic key names.
  std::vector<double> act(mod.m, 0.0);
  double cmax = 0;
  for (int j = 0; j < mod.n; ++j) {
    cmax = std::max(cmax, std::fabs(mod.c[j]));
    for (int k = mod.colstart[j]; k < mod.colstart[j + 1]; ++k)
      act[mod.rowidx[k]] += mod.vals[k] * r.xx[j];
  }
  auto ptol = [](double b) { return 1e-7 * (1 + std::fabs(b)); };
  int bad_primal = 0;
  auto check_item = [&](int bk, double lo, double up, int key, double x) {
    if (has_lo(bk) && x < lo - ptol(lo)) ++bad_primal;
    if (has_up(bk) && x > up + ptol(up)) ++bad_primal;
    if ((key == MSK_SK_LOW || key == MSK_SK_FIX) && std::fabs(x - lo) > ptol(lo)) ++bad_primal;
    if (key == MSK_SK_UPR && std::fabs(x - up) > ptol(up)) ++bad_primal;
  };
  for (int i = 0; i < mod.m; ++i) {
    if (std::fabs(act[i] - r.xc[i]) > ptol(r.xc[i])) ++bad_primal;
    check_item(mod.bkc[i], mod.blc[i], mod.buc[i], r.skc[i], r.xc[i]);
  }
  for (int j = 0; j < mod.n; ++j) check_item(mod.bkx[j], mod.blx[j], mod.bux[j], r.skx[j], r.xx[j]);
  EXPECT_EQ(bad_primal, 0) << name;

  // Dual (minimisation): reduced costs d = c - A'y vanish on basic items and
  // have the sign their bound asks for on nonbasic ones; a constraint's dual
  // is y itself.
  const double dtol = 1e-6 * (1 + cmax);
  int bad_dual = 0;
  auto check_dual = [&](int key, double d) {
    if (key == MSK_SK_BAS && std::fabs(d) > dtol) ++bad_dual;
    if (key == MSK_SK_LOW && d < -dtol) ++bad_dual;
    if (key == MSK_SK_UPR && d > dtol) ++bad_dual;
  };
  for (int j = 0; j < mod.n; ++j) {
    double d = mod.c[j];
    for (int k = mod.colstart[j]; k < mod.colstart[j + 1]; ++k)
      d -= mod.vals[k] * r.y[mod.rowidx[k]];
    check_dual(r.skx[j], d);
  }
  for (int i = 0; i < mod.m; ++i) check_dual(r.skc[i], r.y[i]);
  EXPECT_EQ(bad_dual, 0) << name;
  return r.clean_iters;
}

std::string case_name(const ::testing::TestParamInfo<const char *> &info) {
  std::string s = info.param;
  for (char &c : s)
    if (c == '-') c = '_';
  return s;
}

// greenbea stalls in the interior point's first pass, whose linear-program
// directions are refined to the looser ceiling; the second pass solves it.
INSTANTIATE_TEST_SUITE_P(Medium, CrossoverNetlib,
                         ::testing::Values("25fv47", "bnl1", "bnl2", "80bau3b", "cycle", "d2q06c",
                                           "d6cube", "degen2", "greenbea", "greenbeb", "fit2p",
                                           "pilotnov", "perold", "woodw", "maros-r7", "pilot87"),
                         case_name);

INSTANTIATE_TEST_SUITE_P(Medium, CrossoverCleanUpSteps,
                         ::testing::Values("cycle", "d6cube", "pilotnov", "woodw", "maros-r7",
                                           "pilot87"),
                         case_name);

INSTANTIATE_TEST_SUITE_P(Medium, CrossoverIllConditionedStart,
                         ::testing::Values("d2q06c", "perold"),
                         case_name);

INSTANTIATE_TEST_SUITE_P(Large, CrossoverCoarsePoint, ::testing::Values("dfl001"), case_name);

INSTANTIATE_TEST_SUITE_P(Medium, CrossoverOwnCleanUp,
                         ::testing::Values("cycle", "d6cube", "degen3"), case_name);

}  // namespace
