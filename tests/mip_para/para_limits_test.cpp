// The search's branch and iteration limits in the parallel rounds: every
// slave counts only its own work, so each round deals out what is left of
// a limit over the slaves that hold nodes, and the master ends the search
// once their work together spent it. A solve at four threads under a limit
// then does about the work one thread would, not up to four times as much.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/para/para.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// A record with the given counters and a count of open nodes on its local
// list (the counts alone are read).
struct fake_record {
  bnbdata b{};
  fake_record(int branches, double sim, double ipm, double nlp, int open) {
    b.branches = branches, b.iter_sim = sim, b.iter_ipm = ipm, b.iter_nlp = nlp;
    b.branch_limit = -1, b.itrlim = b.itrlim_sim = b.itrlim_ipm = b.itrlim_nlp = -1;
    b.nlocal = open;
  }
};

TEST(ParaLimits, WhatIsLeftOfEachLimitIsDealtOverTheSlavesWithNodes) {
  fake_record M(100, 5000, 0, 0, 0);
  M.b.branch_limit = 130;   // 30 branches left
  M.b.itrlim_sim = 9000;    // 4000 simplex iterations left
  M.b.itrlim = 5001;        // 1 iteration left in all: at least one each
  fake_record a(40, 2000, 0, 0, 3), c(70, 2500, 0, 0, 5), dry(90, 3000, 0, 0, 0);
  std::vector<para_slot> slots(4);
  slots[0].b = &a.b, slots[1].b = &c.b, slots[2].b = &dry.b;  // slot 3 empty
  std::vector<para_share> share(4);
  para_deal_shares(&M.b, slots.data(), 4, share.data());
  // Two slaves hold nodes: each takes half of what is left (rounded up).
  EXPECT_EQ(share[0].branches, 40 + 15);
  EXPECT_EQ(share[1].branches, 70 + 15);
  EXPECT_EQ(share[0].iter_sim, 2000 + 2000);
  EXPECT_EQ(share[0].iter, 2000 + 1);
  EXPECT_EQ(share[0].iter_ipm, -1);  // no limit, no part
  EXPECT_EQ(share[0].iter_nlp, -1);
  EXPECT_EQ(share[3].branches, -1);  // the empty slot gets nothing
  // The slaves' own limits take all that is left: none stops inside a node
  // before the search's limit is spent.
  EXPECT_EQ(a.b.branch_limit, 40 + 30);
  EXPECT_EQ(c.b.itrlim_sim, 2500 + 4000);
  EXPECT_EQ(a.b.itrlim, 2000 + 1);
  EXPECT_EQ(a.b.itrlim_ipm, -1);
}

TEST(ParaLimits, TheMasterSeesWhichLimitIsSpent) {
  struct Case {
    int branches, branch_limit;
    double sim, sim_limit, total_limit;
    int want;
  };
  const Case cases[] = {
      {10, -1, 100, -1, -1, 0},
      {10, 11, 100, -1, -1, 0},
      {11, 11, 100, -1, -1, ZQERR_BRANCH_LIMIT},
      {10, 11, 100, 100, -1, ZQERR_ITER_LIMIT},
      {10, 11, 100, 101, 100, ZQERR_ITER_LIMIT},
      {10, 11, 100, 101, 101, 0},
      {12, 11, 100, 100, -1, ZQERR_BRANCH_LIMIT},
  };
  for (const Case &k : cases) {
    fake_record M(k.branches, k.sim, 0, 0, 0);
    M.b.branch_limit = k.branch_limit, M.b.itrlim_sim = k.sim_limit, M.b.itrlim = k.total_limit;
    EXPECT_EQ(para_limits_spent(&M.b), k.want) << k.branches << " " << k.sim;
  }
}

// Three knapsack rows over binaries whose costs follow their weights: a
// tree of some hundred nodes.
DenseMip three_rows(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(20, 40), noise(-3, 3);
  DenseMip d;
  d.n = n, d.m = 3;
  d.a.assign(static_cast<size_t>(3 * n), 0.0);
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  std::vector<double> sum(3, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < 3; ++i) d.at(i, j) = w(rng), sum[i] += d.at(i, j);
    d.cost[j] = d.at(0, j) + noise(rng);
  }
  for (int i = 0; i < 3; ++i) d.rhs.push_back(std::floor(sum[i] / 2) + 0.5);
  d.sense = {'L', 'L', 'L'};
  d.objsense = -1;
  return d;
}

struct limited {
  int rc = -1, branches = 0;
  double sim = 0;
};

// One solve with `threads` threads and the given limits (-1 none).
limited solve_limited(ZQenv *env, const DenseMip &d, int threads, int branch_limit,
                      double sim_limit) {
  limited out;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d, true)) return out;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
  // No rounding try before the node cut rounds either: it finds these
  // models' optima in the first nodes and the tree stays small.
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_ENUM_HEUMODE, 1);
  int mode = 0;  // cut branching off: it settles these models in few nodes
  ZQgetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, mode | 0x10);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.05);
  if (branch_limit >= 0) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
  if (sim_limit >= 0) ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_ITRLIM_SIM, sim_limit);
  int status = 0;
  out.rc = ZQsolveMIP(m, &status);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &out.branches);
  ZQgetInfo(m, ZQ_IINFO_MIP_SIM_ITER, &out.sim);
  ZQdeleteModel(&m);
  return out;
}

TEST(ParaLimits, FourThreadsStopNearTheLimitsOneThreadStopsAt) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  const DenseMip d = three_rows(120, 7);
  // A four-thread tree differs from run to run (under load a lucky split
  // proves the optimum in a tenth of the nodes of another run), so the
  // limits sit far below the tree of this first run.
  const limited full = solve_limited(env, d, 4, -1, -1);
  ASSERT_EQ(full.rc, 0);
  ASSERT_GT(full.branches, 80);  // a tree well beyond the limits below
  const int blim = 20;
  const limited b = solve_limited(env, d, 4, blim, -1);
  EXPECT_EQ(b.rc, ZQERR_BRANCH_LIMIT);
  EXPECT_GE(b.branches, blim);
  // A slave may finish the node step it started: one per slave beyond it.
  EXPECT_LE(b.branches, blim + 4);
  const double ilim = std::floor(full.sim / 40);
  const limited it = solve_limited(env, d, 4, -1, ilim);
  EXPECT_EQ(it.rc, ZQERR_ITER_LIMIT);
  EXPECT_GE(it.sim, ilim);
  // Each slave's last solve may run on to the limit: well below the four
  // times the limit that slaves each spending all of it would reach.
  EXPECT_LE(it.sim, 1.5 * ilim);
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
