// The parallel branch and bound: the node dealing order, and whole solves
// at 2 and 4 threads that reach the rounds (the start threshold is 2 open
// nodes) on random knapsack-style models, against the brute-force optimum
// and the serial search; the thread parameters read their earlier values
// afterwards.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/mip_oracle.h"
#include "mip/para/para.h"
#include "tarvo.h"

using namespace tarvo_test;

namespace {

TEST(ParaDealing, SortNodeOrdersByBoundThenFractionalCountThenDepth) {
  struct Case {
    para_node_entry a, b;
    int want;
  } cases[] = {
      {{0, 1.0, 0, 5, 1}, {1, 2.0, 0, 1, 9}, -1},  // smaller bound first
      {{0, 3.0, 0, 1, 1}, {1, 2.0, 0, 1, 1}, 1},
      {{0, 2.0, 0, 1, 4}, {1, 2.0, 0, 1, 2}, -1},  // more fractional columns first
      {{0, 2.0, 0, 7, 3}, {1, 2.0, 0, 2, 3}, 1},   // then shallower
      {{0, 2.0, 0, 2, 3}, {1, 2.0, 0, 2, 3}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(SortNode(&c.a, &c.b), c.want);
}

TEST(ParaDealing, SerpentineDealsEightNodesOverThreeSlaves) {
  std::vector<para_node_entry> e(8);
  para_serpentine(e.data(), 8, 3);
  const int want[] = {0, 1, 2, 0, 1, 0, 1, 2};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(e[k].owner, want[k]) << k;
  std::vector<para_node_entry> two(5);
  para_serpentine(two.data(), 5, 2);
  const int want2[] = {0, 1, 0, 0, 1};  // best, 2nd to 1, worst to 1, 2nd worst to 0, 3rd best to 0
  for (int k = 0; k < 5; ++k) EXPECT_EQ(two[k].owner, want2[k]) << k;
}

// A random maximisation knapsack with a side row, all integer, small boxes.
DenseMip random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> w(1, 9), c(1, 12);
  DenseMip d;
  d.n = 12, d.m = 2;
  d.a.assign(static_cast<size_t>(d.m * d.n), 0.0);
  d.lb.assign(d.n, 0.0), d.ub.assign(d.n, 1.0), d.cost.resize(d.n);
  double sum0 = 0, sum1 = 0;
  for (int j = 0; j < d.n; ++j) {
    d.at(0, j) = w(rng), d.at(1, j) = w(rng), d.cost[j] = c(rng);
    sum0 += d.at(0, j), sum1 += d.at(1, j);
    if (j % 4 == 0) d.ub[j] = 2;
  }
  d.rhs = {std::floor(sum0 / 3), std::floor(sum1 / 3)};
  d.sense = {'L', 'L'};
  d.objsense = -1;
  return d;
}

struct Solved {
  int rc = -1, status = 0;
  double obj = 0;
  std::vector<int> params;
  bool rounds = false;  // some thread other than the first did slave work
};

constexpr int kThreadLoadInfo = 11368;  // per-thread shares of the MIP search's work
constexpr int kThreadIds[] = {5398, 1048, 1047, 3168, 2543, 6438, 6648, 8014, 8523, 1049};

Solved solve(ZQenv *env, const DenseMip &d, int threads) {
  Solved s;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d)) return s;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);  // keep a tree to share out
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);  // short rounds
  s.rc = ZQsolveMIP(m, &s.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &s.obj);
  char load[256] = "";
  ZQgetInfo(m, kThreadLoadInfo, load);
  const std::string text(load);
  s.rounds = text.find("|0%|") != 0 && text.find("|100%|") == std::string::npos && threads > 1;
  for (int id : kThreadIds) {
    int v = -1;
    ZQgetModelIntParameter(m, id, &v);
    s.params.push_back(v);
  }
  ZQdeleteModel(&m);
  return s;
}

TEST(ParaSearch, RandomModelsGiveTheOptimumAtTwoAndFourThreads) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(83);
  int with_rounds = 0;
  for (int trial = 0; trial < 12; ++trial) {
    const DenseMip d = random_model(rng);
    double best = 0;
    bool any = false;
    oracle_enumerate(d, [&](const std::vector<double> &x) {
      if (!oracle_feasible(d, x)) return true;
      const double f = oracle_objective(d, x);
      if (!any || f > best) best = f, any = true;
      return true;
    });
    ASSERT_TRUE(any);
    const Solved serial = solve(env, d, 1);
    ASSERT_EQ(serial.rc, 0);
    EXPECT_NEAR(serial.obj, best, 1e-6) << trial;
    for (int threads : {2, 4}) {
      const Solved s = solve(env, d, threads);
      ASSERT_EQ(s.rc, 0) << trial << " threads " << threads;
      EXPECT_EQ(s.status, ZQ_STATUS_OPTIMAL) << trial;
      EXPECT_NEAR(s.obj, best, 1e-6) << trial << " threads " << threads;
      with_rounds += s.rounds;
      // Every thread parameter reads its earlier value.
      ASSERT_EQ(s.params.size(), serial.params.size());
      EXPECT_EQ(s.params[0], threads);
      for (size_t k = 1; k < s.params.size(); ++k) EXPECT_EQ(s.params[k], serial.params[k]) << k;
    }
  }
  // Most models are big enough for the search to switch to rounds (how
  // many depends on when the slaves run dry: the rounds end by timing).
  EXPECT_GE(with_rounds, 8) << "too few solves reached the rounds";
  ZQdeleteEnv(&env);
}

}  // namespace
