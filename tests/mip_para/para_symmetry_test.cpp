// Symmetric models in the parallel search: random models with identical
// bins (and repeated items), whose symmetry group swaps bins and items,
// searched with orbital fixing forced on at 1 and 8 threads with short
// rounds, against the optimum found by enumerating every item's bin. The
// master fixes orbits in its serial phase and the slaves go on below those
// fixings; the optimum must survive both.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/hunt_env.h"
#include "common/mip_oracle.h"
#include "mip_pump/pump_fixture.h"
#include "mip_para/para_solve_info.h"
#include "tarvo.h"

using namespace tarvo_test;

namespace {

// Items i = 0..I-1 into bins k = 0..K-1, column i * K + k: each item in at
// most one bin, each bin's weight within its capacity, profit maximal.
// Weights are drawn from a few values so that items repeat.
DenseMip bins_model(std::mt19937 &rng, int items, int bins) {
  std::uniform_int_distribution<int> kind(0, 3), cap(30, 40);
  const int weight[] = {7, 9, 11, 13}, profit[] = {8, 11, 13, 16};
  DenseMip d;
  d.n = items * bins;
  d.m = items + bins;
  d.a.assign(static_cast<size_t>(d.m) * d.n, 0.0);
  d.lb.assign(d.n, 0.0), d.ub.assign(d.n, 1.0), d.cost.assign(d.n, 0.0);
  const int c = cap(rng);
  for (int i = 0; i < items; ++i) {
    const int t = kind(rng);
    for (int k = 0; k < bins; ++k) {
      const int j = i * bins + k;
      d.at(i, j) = 1.0;
      d.at(items + k, j) = weight[t];
      d.cost[j] = profit[t];
    }
    d.rhs.push_back(1.0), d.sense.push_back('L');
  }
  for (int k = 0; k < bins; ++k) d.rhs.push_back(c), d.sense.push_back('L');
  d.objsense = -1;
  return d;
}

// The optimum by enumerating every item's bin (or none).
double bins_optimum(const DenseMip &d, int items, int bins) {
  std::vector<int> at(static_cast<size_t>(items), 0);
  double best = 0;
  for (;;) {
    std::vector<double> load(static_cast<size_t>(bins), 0.0);
    double value = 0;
    bool ok = true;
    for (int i = 0; i < items && ok; ++i) {
      const int k = at[static_cast<size_t>(i)] - 1;
      if (k < 0) continue;
      const int j = i * bins + k;
      load[static_cast<size_t>(k)] += d.at(items + k, j);
      ok = load[static_cast<size_t>(k)] <= d.rhs[static_cast<size_t>(items + k)];
      value += d.cost[static_cast<size_t>(j)];
    }
    if (ok) best = std::max(best, value);
    int i = 0;
    while (i < items && ++at[static_cast<size_t>(i)] > bins) at[static_cast<size_t>(i++)] = 0;
    if (i == items) return best;
  }
}

struct SymRun {
  int rc = -1, status = 0;
  double obj = 0;
  bool rounds = false;
  int branches = 0;  // nodes solved
};

SymRun solve(ZQenv *env, const DenseMip &d, int threads) {
  SymRun r;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d, true)) return r;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);  // keep a tree to share out
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_SYMMETRY_MODE, 2);  // orbital fixing on
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);  // short rounds
  r.rc = ZQsolveMIP(m, &r.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &r.obj);
  r.rounds = rounds_ran(m);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
  ZQdeleteModel(&m);
  return r;
}

TEST(ParaSymmetry, IdenticalBinsKeepTheOptimumWithOrbitalFixingInTheSlaves) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  // TARVO_PARA_SYM_SEED and TARVO_PARA_SYM_MODELS change the hunt outside the suite.
  std::mt19937 rng(static_cast<unsigned>(env_int("TARVO_PARA_SYM_SEED", 5)));
  const int models = env_int("TARVO_PARA_SYM_MODELS", 6);
  int with_rounds = 0;
  for (int trial = 0; trial < models; ++trial) {
    const int items = 12, bins = 3;
    const DenseMip d = bins_model(rng, items, bins);
    const double best = bins_optimum(d, items, bins);
    const SymRun serial = solve(env, d, 1);
    ASSERT_EQ(serial.rc, 0);
    EXPECT_NEAR(serial.obj, best, 1e-6) << trial;
    const SymRun par = solve(env, d, 8);
    ASSERT_EQ(par.rc, 0) << trial;
    EXPECT_EQ(par.status, ZQ_STATUS_OPTIMAL) << trial;
    EXPECT_NEAR(par.obj, best, 1e-6) << trial;
    with_rounds += par.rounds;
  }
  EXPECT_GT(with_rounds, 0);  // the slaves searched
  ZQdeleteEnv(&env);
}

}  // namespace
