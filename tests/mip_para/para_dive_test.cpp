// The dive of the parallel search's node step: which nodes it settles below
// them (a table over the free columns, the node's place in the gap and the
// count of earlier reduced searches), and whole solves at 2 and 4 threads
// that reach the rounds (start threshold 2 open nodes) with the dive on:
// the enumerator settles nodes of pure binary models and the reduced
// search nodes of mixed models, and every answer is the brute-force
// optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/mip_oracle.h"
#include "common/mixed_box_model.h"
#include "mip/bnb/bnb_services.h"
#include "mip_pump/pump_fixture.h"
#include "mip/para/para.h"
#include "tarvo.h"

using namespace tarvo_test;

namespace {

// A node with bound 0 and cutoff 100 (V = 25, W = 0.1 at gap weight 0.5).
para_dive_in node(int fb, int fi, double s, bool enum_ok, int calls = 0) {
  para_dive_in in;
  in.fb = fb, in.fi = fi, in.s = s, in.enum_ok = enum_ok, in.calls = calls;
  in.nint = 30, in.root = false;
  in.V = 25, in.W = 0.1, in.best_bound = 0, in.inttol = 1e-6;
  return in;
}

TEST(ParaDive, TheDecisionWeighsFreeColumnsGapAndEarlierSearches) {
  struct Case {
    const char *what;
    para_dive_in in;
    bool want;
  } cases[] = {
      {"quick case near the bound, enumerable", node(3, 1, 10, true), true},
      {"quick case, not enumerable: depth rule, first calls, wider column left",
       node(3, 1, 10, false), false},
      {"wider columns and many binaries: depth rule gives up", node(11, 1, 0.05, true), false},
      {"few binaries near the bound, enumerable", node(12, 0, 10, true), true},
      {"few binaries near the bound, not enumerable: depth rule gives up at 12",
       node(12, 0, 10, false), false},
      {"far from the bound, under ten binaries, enumerable", node(9, 0, 50, true), true},
      {"far from the bound, not enumerable, first calls, above W", node(9, 0, 50, false), false},
      {"far from the bound, not enumerable, first calls, below W", node(9, 0, 0.05, false), true},
      {"call-count rule: ten calls with eight binaries", node(8, 0, 0.05, false, 10), true},
      {"call-count rule: a hundred calls with eight binaries", node(8, 0, 0.05, false, 100),
       false},
      {"call-count rule: a hundred calls with seven binaries", node(7, 0, 0.05, false, 100),
       true},
      {"call-count rule: a thousand calls", node(7, 0, 0.05, false, 1000), false},
      {"on the global bound with 15 binaries, enumerable", node(15, 0, 1e-9, true), true},
      {"15 binaries off the bound: depth rule gives up", node(15, 0, 30, true), false},
      {"ten binaries near the bound, first calls, below W", node(10, 0, 0.05, false, 0), true},
      {"ten binaries near the bound after three calls", node(10, 0, 0.05, false, 3), false},
  };
  for (const Case &c : cases) EXPECT_EQ(para_dive_wanted(c.in), c.want) << c.what;
  // The quick case needs more than 20 integer columns, a node below the
  // root and no restricted tree; without them the same node takes the
  // depth rule and its wider column keeps it from the improvement test.
  para_dive_in q = node(3, 1, 10, true);
  q.nint = 20;
  EXPECT_FALSE(para_dive_wanted(q));
  q = node(3, 1, 10, true), q.root = true;
  EXPECT_FALSE(para_dive_wanted(q));
  q = node(3, 1, 10, true), q.restricted = 1;
  EXPECT_FALSE(para_dive_wanted(q));
}

// The decision's inputs are read off the record: the node's place in the
// gap in minimisation sense, whether it is the root, and the restricted
// level of a nested search (its nesting level, either sign), which moves
// the quick case and the binary thresholds.
TEST(ParaDive, TheInputsComeFromTheRecordAndTheNestingLevel) {
  Node nodes[2] = {};
  nodes[0].parent = -1, nodes[1].parent = 0;
  bnbdata b{};
  b.pool.nodes = nodes;
  b.lp.objsign = -1;  // maximisation: the relaxation's objective is negated
  b.relax.obj = -10, b.cutoff = 100, b.best_bound = 0, b.half = 0.5;
  b.ip.nint = 30, b.inttol = 1e-6;
  bnb_dive_io io;
  io.nbinfree = 3, io.ngen = 1, io.enum_ok = true;
  para_dive_in in = para_dive_inputs(&b, 1, io, 7);
  EXPECT_EQ(in.fb, 3);
  EXPECT_EQ(in.fi, 1);
  EXPECT_TRUE(in.enum_ok);
  EXPECT_FALSE(in.root);
  EXPECT_EQ(in.calls, 7);
  EXPECT_DOUBLE_EQ(in.s, 10);
  EXPECT_DOUBLE_EQ(in.V, 25);
  EXPECT_DOUBLE_EQ(in.W, 0.1);
  EXPECT_EQ(in.restricted, 0);
  EXPECT_TRUE(para_dive_wanted(in));  // the quick case at the top level
  EXPECT_TRUE(para_dive_inputs(&b, 0, io, 0).root);
  for (int level : {1, -2}) {
    SCOPED_TRACE(level);
    b.sub_level = level;
    in = para_dive_inputs(&b, 1, io, 7);
    EXPECT_EQ(in.restricted, std::abs(level));
    EXPECT_FALSE(para_dive_wanted(in));  // no quick case inside a nested search
  }
}

struct Result {
  int rc = -1, status = 0;
  double obj = 0;
  std::vector<double> x;
};

Result solve(ZQenv *env, const DenseMip &d, const std::string &types, int threads, int mode) {
  Result r;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d, types.empty())) return r;
  if (!types.empty() && ZQloadVarType(m, types.c_str())) return r;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);  // keep a tree to share out
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_ENUM_HEUMODE, mode);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);  // short rounds
  r.rc = ZQsolveMIP(m, &r.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &r.obj);
  std::vector<double> x(static_cast<size_t>(d.n) + 1);
  if (ZQgetMIPPrimalSolution(m, x.data()) == 0) r.x.assign(x.begin(), x.begin() + d.n);
  ZQdeleteModel(&m);
  return r;
}

// Two knapsack rows and a cover row over 20 binaries, costs near the
// weights: deep nodes with a dozen free binaries that the enumerator takes.
DenseMip binary_model(std::mt19937 &rng) {
  const int n = 20;
  std::uniform_int_distribution<int> w(10, 30), noise(-4, 4);
  DenseMip d;
  d.n = n, d.m = 3;
  d.a.assign(static_cast<size_t>(d.m * n), 0.0);
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  double s0 = 0, s1 = 0;
  for (int j = 0; j < n; ++j) {
    d.at(0, j) = w(rng), d.at(1, j) = w(rng), d.at(2, j) = 1;
    s0 += d.at(0, j), s1 += d.at(1, j);
    d.cost[j] = d.at(0, j) + noise(rng);
  }
  d.rhs = {std::floor(s0 / 2) + 0.5, std::floor(s1 / 2) + 0.5, 4};
  d.sense = {'L', 'L', 'G'};
  d.objsense = -1;
  return d;
}

// The same rows over 14 binaries of equal cost and three continuous columns
// in two rows each (so the enumerator declines every node): many nodes keep
// the global bound deep into the tree, where the reduced search takes them
// with a few free binaries left.
BoxModel mixed_model(std::mt19937 &rng) {
  const int nb = 14, nc = 3, n = nb + nc;
  std::uniform_int_distribution<int> w(10, 30), noise(-4, 4), cw(1, 6);
  BoxModel M;
  DenseMip &d = M.d;
  d.n = n, d.m = 3;
  d.a.assign(static_cast<size_t>(d.m * n), 0.0);
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  double s0 = 0, s1 = 0;
  for (int j = 0; j < nb; ++j) {
    d.at(0, j) = w(rng), d.at(1, j) = w(rng), d.at(2, j) = 1;
    s0 += d.at(0, j), s1 += d.at(1, j);
    d.cost[j] = 10;
  }
  for (int j = nb; j < n; ++j) {
    d.ub[j] = 4;
    d.at(0, j) = cw(rng), d.at(1, j) = cw(rng);
    d.cost[j] = 0.5 * (d.at(0, j) + d.at(1, j)) + noise(rng) * 0.25;
  }
  d.rhs = {std::floor(s0 / 2) + 0.5, std::floor(s1 / 2) + 0.5, 3};
  d.sense = {'L', 'L', 'G'};
  d.objsense = -1;
  M.types = std::string(nb, 'B') + std::string(nc, 'C');
  return M;
}

double best_of(const DenseMip &d) {
  double best = 0;
  bool any = false;
  oracle_enumerate(d, [&](const std::vector<double> &x) {
    if (!oracle_feasible(d, x)) return true;
    const double f = oracle_objective(d, x);
    if (!any || f > best) best = f, any = true;
    return true;
  });
  EXPECT_TRUE(any);
  return best;
}

TEST(ParaDive, EnumeratorDivesKeepTheOptimumAtTwoAndFourThreads) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(8312);
  const para_dive_counts before = para_dive_stats();
  // How many dives settle their node depends on how the rounds interleave,
  // and the tree's own enumeration often closes these small models first:
  // models are drawn until a dive has settled one (at least six, at most 36).
  for (int trial = 0; trial < 36; ++trial) {
    if (trial >= 6 && para_dive_stats().settled > before.settled) break;
    const DenseMip d = binary_model(rng);
    const double best = best_of(d);
    for (int mode : {2, 4})
      for (int threads : {2, 4}) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << " mode " << mode << " threads "
                                        << threads);
        const Result r = solve(env, d, "", threads, mode);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(r.obj, best, 1e-6);
        ASSERT_EQ(r.x.size(), static_cast<size_t>(d.n));
        EXPECT_TRUE(oracle_feasible(d, r.x));
      }
  }
  const para_dive_counts after = para_dive_stats();
  EXPECT_GT(after.enumerations, before.enumerations);
  EXPECT_GT(after.settled, before.settled);
  ZQdeleteEnv(&env);
}

TEST(ParaDive, ReducedSearchDivesKeepTheOptimumOfMixedModels) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(8313);
  const para_dive_counts before = para_dive_stats();
  // Reduced-search dives run in the searches of only a few of these models
  // (most are settled at the root or close before a node qualifies), and
  // which ones depends on the threads' timing: on a busy machine a run of
  // eight models can meet none. So at least eight models are drawn, and
  // more (up to 48) until a reduced search has settled a node.
  for (int trial = 0; trial < 48; ++trial) {
    if (trial >= 8 && para_dive_stats().settled > before.settled &&
        para_dive_stats().reduced > before.reduced)
      break;
    const BoxModel M = mixed_model(rng);
    const std::optional<double> best = box_brute_force(env, M);
    // Each solve thrice: which slave meets which node depends on timing.
    for (int threads : {2, 2, 2, 4, 4, 4}) {
      const Result r = solve(env, M.d, M.types, threads, 4);
      if (!best) {
        EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL) << describe(M);
        continue;
      }
      ASSERT_EQ(r.rc, 0) << describe(M);
      EXPECT_NEAR(r.obj, *best, 1e-6) << describe(M);
      EXPECT_EQ(box_point_breach(M, r.x), "") << describe(M);
    }
  }
  const para_dive_counts after = para_dive_stats();
  EXPECT_GT(after.reduced, before.reduced);
  EXPECT_GT(after.settled, before.settled);
  ZQdeleteEnv(&env);
}

}  // namespace
