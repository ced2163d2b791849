// The simplex values of MSK_IPAR_OPTIMIZER run the library's simplex and
// write the basic solution: on LPs with one optimal basis it is the basis
// the interior point and crossover find; infeasible and unbounded tasks get
// certificates; iteration limits, hot starts and the values the layer refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "msk_fixture.h"
#include "netlib_mps.h"
#include "platform/msk/msk_task.h"

using msk_test::kInf;
using msk_test::MskTask;

namespace {

const int kSimplexValues[] = {MSK_OPTIMIZER_PRIMAL_SIMPLEX, MSK_OPTIMIZER_DUAL_SIMPLEX,
                              MSK_OPTIMIZER_FREE_SIMPLEX};

class MskSimplex : public MskTask {
 protected:
  void SetUp() override {
    msk_simplex_hook_install();
    MskTask::SetUp();
  }

  // Interior point with basis identification, as the reference.
  Sol crossover() {
    EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", MSK_OPTIMIZER_INTPNT), MSK_RES_OK);
    EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 1), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(task), MSK_RES_OK);
    return solution(MSK_SOL_BAS);
  }

  // A cold simplex run of the given optimizer value.
  Sol simplex(int opt, int *response = nullptr) {
    EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", opt), MSK_RES_OK);
    EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_SIM_HOTSTART", 0), MSK_RES_OK);
    int r = MSK_optimize(task);
    if (response)
      *response = r;
    else
      EXPECT_EQ(r, MSK_RES_OK);
    return solution(MSK_SOL_BAS);
  }

  static void expect_same(const Sol &a, const Sol &b, const std::string &what) {
    EXPECT_EQ(a.solsta, b.solsta) << what;
    EXPECT_EQ(a.skc, b.skc) << what;
    EXPECT_EQ(a.skx, b.skx) << what;
    auto near = [&](const std::vector<double> &u, const std::vector<double> &v, const char *name) {
      ASSERT_EQ(u.size(), v.size()) << what << " " << name;
      for (size_t k = 0; k < u.size(); ++k)
        EXPECT_NEAR(u[k], v[k], 1e-7 * (1 + std::fabs(v[k])))
            << what << " " << name << "[" << k << "]";
    };
    near(a.xc, b.xc, "xc");
    near(a.xx, b.xx, "xx");
    near(a.y, b.y, "y");
    near(a.slc, b.slc, "slc");
    near(a.suc, b.suc, "suc");
    near(a.slx, b.slx, "slx");
    near(a.sux, b.sux, "sux");
    EXPECT_NEAR(a.pobj, b.pobj, 1e-8 * (1 + std::fabs(b.pobj))) << what;
  }
};

// Small LPs with a single optimal basis (primal and dual nondegenerate).
struct SmallLp {
  const char *name;
  int m, n;
  std::vector<double> c, a;  // a row-major
  std::vector<int> bkc;
  std::vector<double> blc, buc;
  std::vector<int> bkx;
  std::vector<double> blx, bux;
  int sense;
  double obj;
};

const SmallLp kLps[] = {
    // max 3x0 + 5x1: x0 <= 4, 2x1 <= 12, 3x0 + 2x1 <= 18; optimum (2, 6).
    {"product_mix_max",
     3,
     2,
     {3, 5},
     {1, 0, 0, 2, 3, 2},
     {MSK_BK_UP, MSK_BK_UP, MSK_BK_UP},
     {-kInf, -kInf, -kInf},
     {4, 12, 18},
     {MSK_BK_LO, MSK_BK_LO},
     {0, 0},
     {kInf, kInf},
     MSK_OBJECTIVE_SENSE_MAXIMIZE,
     36},
    // min -x0 - x2 + 0.5x3 with x0 <= 3 (upper only), x1 = 2, x2 free,
    // x3 in [0, 10]; 1 <= x0 + x2 <= 5 (ends at its upper end), x2 - x3 = 1,
    // x0 - x3 >= -1, x0 + x1 free; optimum x = (3, 2, 2, 1).
    {"ranged_fixed_free",
     4,
     4,
     {-1, 0, -1, 0.5},
     {1, 0, 1, 0, 0, 0, 1, -1, 1, 0, 0, -1, 1, 1, 0, 0},
     {MSK_BK_RA, MSK_BK_FX, MSK_BK_LO, MSK_BK_FR},
     {1, 1, -1, -kInf},
     {5, 1, kInf, kInf},
     {MSK_BK_UP, MSK_BK_FX, MSK_BK_FR, MSK_BK_RA},
     {-kInf, 2, -kInf, 0},
     {3, 2, kInf, 10},
     MSK_OBJECTIVE_SENSE_MINIMIZE,
     -4.5},
    // min 2x0 + 4x1 + x2: x0 + x1 >= 2, x1 + x2 >= 3, x0 - x2 = -0.5 with
    // x in [0, 5]; optimum (2.5, 0, 3).
    {"equality_and_cover",
     3,
     3,
     {2, 4, 1},
     {1, 1, 0, 0, 1, 1, 1, 0, -1},
     {MSK_BK_LO, MSK_BK_LO, MSK_BK_FX},
     {2, 3, -0.5},
     {kInf, kInf, -0.5},
     {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA},
     {0, 0, 0},
     {5, 5, 5},
     MSK_OBJECTIVE_SENSE_MINIMIZE,
     8.0},
};

}  // namespace

TEST_F(MskSimplex, SimplexValuesGiveTheCrossoverBasis) {
  for (const SmallLp &lp : kLps) {
    load(lp.m, lp.n, lp.c, lp.a, lp.bkc, lp.blc, lp.buc, lp.bkx, lp.blx, lp.bux);
    ASSERT_EQ(MSK_putobjsense(task, lp.sense), MSK_RES_OK);
    Sol ref = crossover();
    ASSERT_EQ(ref.solsta, MSK_SOL_STA_OPTIMAL) << lp.name;
    EXPECT_NEAR(ref.pobj, lp.obj, 1e-8) << lp.name;
    for (int opt : kSimplexValues) {
      Sol s = simplex(opt);
      expect_same(s, ref, std::string(lp.name) + " optimizer " + std::to_string(opt));
      EXPECT_EQ(s.prosta, MSK_PRO_STA_PRIM_AND_DUAL_FEAS) << lp.name;
      // The basis solves run on the simplex basis.
      std::vector<int> head(lp.m);
      EXPECT_EQ(MSK_initbasissolve(task, head.data()), MSK_RES_OK) << lp.name;
    }
  }
}

TEST_F(MskSimplex, InfeasibleAndUnboundedTasksGetCertificates) {
  for (int opt : kSimplexValues) {
    // x0 + x1 <= 1 and x0 + x1 >= 2 with x >= 0.
    load(2, 2, {1, 1}, {1, 1, 1, 1}, {MSK_BK_UP, MSK_BK_LO}, {-kInf, 2}, {1, kInf},
         {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf});
    Sol s = simplex(opt);
    EXPECT_EQ(s.prosta, MSK_PRO_STA_PRIM_INFEAS) << opt;
    EXPECT_EQ(s.solsta, MSK_SOL_STA_PRIM_INFEAS_CER) << opt;
    EXPECT_GT(2 * s.slc[1] - 1 * s.suc[0], 1e-6) << opt;

    // min -x0 with x0 - x1 <= 1, x >= 0: unbounded along (1, 1).
    load(1, 2, {-1, 0}, {1, -1}, {MSK_BK_UP}, {-kInf}, {1}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
         {kInf, kInf});
    s = simplex(opt);
    EXPECT_EQ(s.prosta, MSK_PRO_STA_DUAL_INFEAS) << opt;
    EXPECT_EQ(s.solsta, MSK_SOL_STA_DUAL_INFEAS_CER) << opt;
    EXPECT_GT(s.xx[0], 1e-6) << opt;
  }
}

TEST_F(MskSimplex, HotStartFromTheOptimalKeys) {
  const SmallLp &lp = kLps[0];
  load(lp.m, lp.n, lp.c, lp.a, lp.bkc, lp.blc, lp.buc, lp.bkx, lp.blx, lp.bux);
  ASSERT_EQ(MSK_putobjsense(task, lp.sense), MSK_RES_OK);
  Sol s = simplex(MSK_OPTIMIZER_PRIMAL_SIMPLEX);
  ASSERT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
  int iters = -1;
  ASSERT_EQ(MSK_getnaintinf(task, "MSK_IINF_SIM_PRIMAL_ITER", &iters), MSK_RES_OK);
  EXPECT_GT(iters, 0);
  // A hot start from the optimal keys needs no iteration.
  for (int opt : kSimplexValues) {
    ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", opt), MSK_RES_OK);
    ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_SIM_HOTSTART", 2), MSK_RES_OK);
    ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
    int p = -1, d = -1;
    MSK_getnaintinf(task, "MSK_IINF_SIM_PRIMAL_ITER", &p);
    MSK_getnaintinf(task, "MSK_IINF_SIM_DUAL_ITER", &d);
    EXPECT_EQ(p + d, 0) << opt;
    EXPECT_EQ(solution(MSK_SOL_BAS).solsta, MSK_SOL_STA_OPTIMAL) << opt;
  }
}

TEST_F(MskSimplex, RefusedOptimizerValues) {
  // The mixed-integer optimizer is not offered.
  load(1, 1, {1}, {1}, {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_LO}, {0}, {kInf});
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", MSK_OPTIMIZER_MIXED_INT), MSK_RES_OK);
  EXPECT_EQ(MSK_optimize(task), MSK_RES_ERR_OPTIMIZER_UNAVAILABLE);
  // A quadratic objective is no task for the simplex.
  int qi = 0;
  double qv = 1;
  ASSERT_EQ(MSK_putqobj(task, 1, &qi, &qi, &qv), MSK_RES_OK);
  for (int opt : kSimplexValues) {
    ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", opt), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(task), MSK_RES_ERR_SOLVER_PROBTYPE) << opt;
  }
  // Without a runner (the standalone library) the simplex values answer
  // that they are unavailable.
  const tarvo_msk::SimplexRunner saved = tarvo_msk::simplex_runner();
  tarvo_msk::set_simplex_runner(nullptr);
  load(1, 1, {1}, {1}, {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_LO}, {0}, {kInf});
  for (int opt : kSimplexValues) {
    ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", opt), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(task), MSK_RES_ERR_OPTIMIZER_UNAVAILABLE) << opt;
  }
  tarvo_msk::set_simplex_runner(saved);
}

TEST_F(MskSimplex, IterationLimitStopsTheRunWithItsBasis) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib";
  netlib_mps::Model mod;
  if (!netlib_mps::read(dir + "/afiro.mps.gz", mod)) GTEST_FAIL() << "afiro not found in " << dir;
  ASSERT_EQ(netlib_mps::load(task, mod), MSK_RES_OK);
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_SIM_MAX_ITERATIONS", 3), MSK_RES_OK);
  for (int opt : kSimplexValues) {
    int r = -1;
    Sol s = simplex(opt, &r);
    EXPECT_EQ(r, MSK_RES_TRM_MAX_ITERATIONS) << opt;
    EXPECT_NE(s.solsta, MSK_SOL_STA_OPTIMAL) << opt;
    int basic = 0;
    for (int k : s.skc) basic += k == MSK_SK_BAS;
    for (int k : s.skx) basic += k == MSK_SK_BAS;
    EXPECT_EQ(basic, mod.m) << opt;
    int p = -1, d = -1;
    MSK_getnaintinf(task, "MSK_IINF_SIM_PRIMAL_ITER", &p);
    MSK_getnaintinf(task, "MSK_IINF_SIM_DUAL_ITER", &d);
    EXPECT_EQ(p + d, 3) << opt;
  }
}

TEST_F(MskSimplex, SmallNetlibModelsReachThePublishedOptimum) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib";
  if (!std::filesystem::exists(dir + "/optima.tsv"))
    GTEST_FAIL() << "netlib models not found under " << dir;
  const auto optima = netlib_mps::optima(dir);
  for (const char *name : {"afiro", "sc105", "adlittle", "boeing2"}) {
    netlib_mps::Model mod;
    ASSERT_TRUE(netlib_mps::read(dir + "/" + name + ".mps.gz", mod)) << name;
    ASSERT_EQ(netlib_mps::load(task, mod), MSK_RES_OK) << name;
    for (int opt : kSimplexValues) {
      Sol s = simplex(opt);
      EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL) << name << " " << opt;
      EXPECT_LE(msk_test::rel_err(s.pobj, optima.at(name)), 1e-7) << name << " " << opt;
    }
  }
}
