// Symmetry in the branch and bound: the modes of ZQ_IPARAM_MIP_SYMMETRY_MODE,
// orbital fixing against enumeration on small symmetric MIPs, and stein27.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "common/netlib_data.h"
#include "mip_sym/sym_fixture.h"

namespace sym_test {
namespace {

struct MipRun {
  int rc = -1, status = -1, branches = -1, mask = -1, level = -99;
  double obj = 0.0;
};

constexpr int kDefaultMode = -1;  // the default; hosts set 0, 1 or 2

MipRun solve(ZQmodel *m, int mode) {
  MipRun r;
  if (mode != kDefaultMode) {
    EXPECT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_SYMMETRY_MODE, mode), 0);
  }
  r.rc = ZQsolveMIP(m, &r.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &r.obj);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
  ZQgetInfo(m, ZQ_IINFO_MIP_STRATEGY_MASK, &r.mask);
  ZQgetModelIntParameter(m, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, &r.level);
  return r;
}

// n identical binaries in k identical knapsack-like rows with random
// weights shared by columns in groups: a symmetric MIP with a known optimum.
DenseMip symmetric_mip(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int groups = pick(2, 3), per = pick(2, 3);
  const int n = groups * per, m = pick(2, 3);
  DenseMip d;
  d.n = n;
  d.m = m;
  d.a.assign(static_cast<size_t>(n) * m, 0.0);
  std::vector<double> gcost(static_cast<size_t>(groups));
  for (double &c : gcost) c = -pick(1, 5);
  for (int i = 0; i < m; ++i) {
    std::vector<double> w(static_cast<size_t>(groups));
    for (double &x : w) x = pick(0, 4);
    for (int j = 0; j < n; ++j) d.at(i, j) = w[static_cast<size_t>(j / per)];
  }
  d.sense.assign(static_cast<size_t>(m), 'L');
  d.rhs.assign(static_cast<size_t>(m), 0.0);
  for (int i = 0; i < m; ++i) d.rhs[static_cast<size_t>(i)] = pick(3, 9);
  // A covering row keeps the optimum away from the all-zero point.
  if (pick(0, 1)) {
    for (int j = 0; j < n; ++j) d.at(m - 1, j) = -1.0;
    d.rhs[static_cast<size_t>(m - 1)] = -pick(1, 3);
  }
  d.lb.assign(static_cast<size_t>(n), 0.0);
  d.ub.assign(static_cast<size_t>(n), 1.0);
  d.cost.assign(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) d.cost[static_cast<size_t>(j)] = gcost[static_cast<size_t>(j / per)];
  return d;
}

TEST_F(SymModelTest, OrbitalFixingKeepsTheOptimumOfSymmetricMips) {
  std::mt19937 rng(31);
  int fixed_runs = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const DenseMip d = symmetric_mip(rng);
    const auto best = tarvo_test::oracle_optimum(d);
    for (int mode : {0, 2, 1}) {
      load(d);
      // Plain search, so the tree (not the root steps) has to prove it.
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      const MipRun r = solve(model_, mode);
      ASSERT_EQ(r.rc, 0) << trial << " mode " << mode;
      if (!best) {
        EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL) << trial;
        continue;
      }
      ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL) << trial << " mode " << mode;
      EXPECT_NEAR(r.obj, *best, 1e-6) << trial << " mode " << mode;
      if (mode == 2 && (r.mask & 1)) ++fixed_runs;
    }
  }
  EXPECT_GT(fixed_runs, 20);
}

TEST_F(SymModelTest, NodeBranchedWhileAnIncumbentPrunesTheTreeKeepsItsChildren) {
  // Two groups of three interchangeable binaries. With orbital fixing the
  // search reaches a node whose strong branching finds an incumbent that
  // prunes open nodes while the node gets its children: the open count then
  // stays level, and the node must not be split a second time (its first
  // children would be left without a parent link: error 2015).
  DenseMip d = binaries(6, {{1, 1, 1, 3, 3, 3}, {3, 3, 3, 1, 1, 1}, {-1, -1, -1, -1, -1, -1}},
                        {'L', 'L', 'L'}, {9, 6, -1});
  d.cost = {-1, -1, -1, -2, -2, -2};
  const auto best = tarvo_test::oracle_optimum(d);
  ASSERT_TRUE(best);
  for (int mode : {0, 2}) {
    load(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    const MipRun r = solve(model_, mode);
    ASSERT_EQ(r.rc, 0) << "mode " << mode;
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, *best, 1e-9) << "mode " << mode;
  }
}

TEST_F(SymModelTest, ModesDecideOnTheSearchAndLeaveTheHostLevel) {
  // Six interchangeable binaries: x0 + ... + x5 <= 3, maximise their sum.
  DenseMip d = binaries(6, {{1, 1, 1, 1, 1, 1}}, {'L'}, {3}, -1.0);
  struct Case {
    int mode;
    int mask;
  } cases[] = {{0, 0}, {2, 1}, {kDefaultMode, 1}, {1, 0}};
  for (const Case &c : cases) {
    load(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);  // the presolve merges twins
    ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, -1);
    const MipRun r = solve(model_, c.mode);
    ASSERT_EQ(r.rc, 0) << c.mode;
    EXPECT_NEAR(r.obj, -3.0, 1e-9) << c.mode;
    EXPECT_EQ(r.mask & 1, c.mask) << c.mode;
    EXPECT_EQ(r.level, -1) << c.mode;  // the tree's search runs at level 2 on its own
  }
  // Mode -1 keeps away from models with more nonzeros than the limit.
  load(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SYMMETRY_NONZ, 5);
  EXPECT_EQ(solve(model_, kDefaultMode).mask & 1, 0);
}

TEST_F(SymModelTest, SymmetryCutsKeepAnImageOfEveryOptimum) {
  // The only symmetry swaps x0 with x1 and x2 with x3 together. The optima
  // (1,0,0,1) and (0,1,1,0) are images of each other; chains x0 <= x1 and
  // x2 <= x3 filed on both orbits independently would cut off both.
  DenseMip d;
  d.n = 4;
  d.m = 3;
  d.a = {1, 2, 1, 2, 2, 1, 2, 1, 1, 1, 0, 0};
  d.sense = {'L', 'L', 'L'};
  d.rhs = {3, 3, 1};
  d.lb.assign(4, 0.0);
  d.ub.assign(4, 1.0);
  d.cost = {-3, -3, -2, -2};
  for (int mode : {1, 0}) {
    load(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    const MipRun r = solve(model_, mode);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, -5.0, 1e-9) << "mode " << mode;
  }
}

TEST(SymStein27, OrbitalFixingProvesTheSameOptimum) {
  const std::string path = tarvo_test::data_dir() + "/miplib3/stein27.mps.gz";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) GTEST_FAIL() << "no model data";
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  MipRun runs[2];
  const int modes[2] = {2, 0};
  for (int t = 0; t < 2; ++t) {
    ZQmodel *m = ZQcreateModel(env, &err);
    ASSERT_EQ(ZQreadMPSFile(m, path.c_str(), 0), 0);
    runs[t] = solve(m, modes[t]);
    ZQdeleteModel(&m);
    ASSERT_EQ(runs[t].rc, 0);
    EXPECT_EQ(runs[t].status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(runs[t].obj, 18.0, 1e-6);
  }
  EXPECT_EQ(runs[0].mask & 1, 1);
  EXPECT_EQ(runs[1].mask & 1, 0);
  std::printf("stein27 branches: mode 2 %d, mode 0 %d\n", runs[0].branches, runs[1].branches);
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace sym_test
