// Orbital fixing in the slaves at several thread counts: random models of
// identical bins whose items repeat (the group swaps bins and equal items),
// without presolve, root cuts and heuristics (which leave no tree to
// share), orbital fixing forced on, short rounds and the tree split
// from its first nodes, so that slaves split from slaves
// fix orbits below branchings made by the master and by other slaves. The
// optimum is the enumeration's at 2, 3 and 4 threads alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/mip_oracle.h"
#include "mip_para/para_solve_info.h"
#include "tarvo.h"

using namespace tarvo_test;

namespace {

// Items i = 0..I-1 into bins k = 0..K-1, column i * K + k: each item in at
// most one bin, each bin within its capacity, profit maximal.
DenseMip bins(std::mt19937 &rng, int items, int nbins) {
  std::uniform_int_distribution<int> kind(0, 2), cap(24, 34);
  const int weight[] = {7, 10, 13}, profit[] = {9, 12, 17};
  DenseMip d;
  d.n = items * nbins, d.m = items + nbins;
  d.a.assign(static_cast<size_t>(d.m) * d.n, 0.0);
  d.lb.assign(d.n, 0.0), d.ub.assign(d.n, 1.0), d.cost.assign(d.n, 0.0);
  const int c = cap(rng);
  for (int i = 0; i < items; ++i) {
    const int t = kind(rng);
    for (int k = 0; k < nbins; ++k) {
      const int j = i * nbins + k;
      d.at(i, j) = 1.0, d.at(items + k, j) = weight[t], d.cost[j] = profit[t];
    }
    d.rhs.push_back(1.0), d.sense.push_back('L');
  }
  for (int k = 0; k < nbins; ++k) d.rhs.push_back(c), d.sense.push_back('L');
  d.objsense = -1;
  return d;
}

// The optimum by enumerating every item's bin (or none).
double enumerated(const DenseMip &d, int items, int nbins) {
  std::vector<int> at(static_cast<size_t>(items), 0);
  double best = 0;
  for (;;) {
    std::vector<double> load(static_cast<size_t>(nbins), 0.0);
    double value = 0;
    bool ok = true;
    for (int i = 0; i < items && ok; ++i) {
      const int k = at[static_cast<size_t>(i)] - 1;
      if (k < 0) continue;
      const int j = i * nbins + k;
      load[static_cast<size_t>(k)] += d.at(items + k, j);
      ok = load[static_cast<size_t>(k)] <= d.rhs[static_cast<size_t>(items + k)];
      value += d.cost[static_cast<size_t>(j)];
    }
    if (ok) best = std::max(best, value);
    int i = 0;
    while (i < items && ++at[static_cast<size_t>(i)] > nbins) at[static_cast<size_t>(i++)] = 0;
    if (i == items) return best;
  }
}

TEST(ParaOrbitalThreads, IdenticalBinsKeepTheEnumeratedOptimumAtEveryThreadCount) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(11);
  int with_rounds = 0;
  for (int trial = 0; trial < 3; ++trial) {
    const int items = 12, nbins = 3;
    const DenseMip d = bins(rng, items, nbins);
    const double best = enumerated(d, items, nbins);
    for (int threads : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", threads " << threads);
      ZQmodel *m = ZQcreateModel(env, &rc);
      ASSERT_NE(m, nullptr);
      ASSERT_EQ(load_dense_mip(m, d, true), 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_SYMMETRY_MODE, 2);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
      ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
      ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);
      int status = 0;
      EXPECT_EQ(ZQsolveMIP(m, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      double obj = 0;
      ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, best, 1e-6);
      with_rounds += rounds_ran(m);
      ZQdeleteModel(&m);
    }
  }
  EXPECT_GT(with_rounds, 0);  // slaves searched
  ZQdeleteEnv(&env);
}

}  // namespace
