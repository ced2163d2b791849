// The parallel branch and bound: the node dealing order, and whole solves
// at 2 and 4 threads that reach the rounds (the start threshold is 2 open
// nodes) on random knapsack-style models, against the brute-force optimum
// and the serial search; the thread parameters read their earlier values
// afterwards.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "common/hunt_env.h"
#include "common/mip_oracle.h"
#include "common/mixed_box_model.h"
#include "mip_pump/pump_fixture.h"
#include "mip/para/para.h"
#include "mip_para/para_solve_info.h"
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

// Three knapsack rows over binaries (a few with room for 2) whose costs
// follow their weights: a weak relaxation and a tree of some hundred nodes.
DenseMip random_model(std::mt19937 &rng, int n = 15) {
  std::uniform_int_distribution<int> w(20, 40), noise(-3, 3);
  DenseMip d;
  d.n = n, d.m = 3;
  d.a.assign(static_cast<size_t>(d.m * d.n), 0.0);
  d.lb.assign(d.n, 0.0), d.ub.assign(d.n, 1.0), d.cost.resize(d.n);
  std::vector<double> sum(3, 0.0);
  for (int j = 0; j < d.n; ++j) {
    for (int i = 0; i < 3; ++i) d.at(i, j) = w(rng), sum[i] += d.at(i, j);
    d.cost[j] = d.at(0, j) + noise(rng);
    if (j % 5 == 0) d.ub[j] = 2;
  }
  for (int i = 0; i < 3; ++i) d.rhs.push_back(std::floor(sum[i] / 2) + 0.5);
  d.sense = {'L', 'L', 'L'};
  d.objsense = -1;
  return d;
}

struct Solved {
  int rc = -1, status = 0;
  double obj = 0;
  std::vector<int> params;
  bool rounds = false;  // some thread other than the first did slave work
  std::vector<double> x;  // the incumbent
  int branches = 0;       // nodes solved
};

constexpr int kNoCutBranching = 0x10;  // general-mode bit of the MIP search

// A tree kept to share out among four threads (no presolve, no root
// cuts, no cut branching), switched to the team early, in short rounds that
// end by each slave's own budget (iteration mode 0).
void set_mode_zero_team(ZQmodel *m) {
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, 4);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PARA_ITR_MODE, 0);
  int mode = 0;
  ZQgetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, mode | kNoCutBranching);
}

Solved solve(ZQenv *env, const DenseMip &d, int threads, const std::string &types = "",
             int polish_every = -1, bool cut_branching = true, int iter_mode = -1) {
  Solved s;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d, types.empty())) return s;
  if (!types.empty() && ZQloadVarType(m, types.c_str())) return s;
  std::vector<double> x(static_cast<size_t>(d.n));
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);  // keep a tree to share out
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);  // short rounds
  if (polish_every >= 0) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_POLISH_NUM_BRANCH_NEXT, polish_every);
  if (iter_mode >= 0) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PARA_ITR_MODE, iter_mode);
  if (!cut_branching) {
    int mode = 0;
    ZQgetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, mode | kNoCutBranching);
  }
  s.rc = ZQsolveMIP(m, &s.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &s.obj);
  if (ZQgetMIPPrimalSolution(m, x.data()) == 0) s.x = x;
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &s.branches);
  s.rounds = rounds_ran(m);
  s.params = thread_params(m);
  ZQdeleteModel(&m);
  return s;
}

TEST(ParaSearch, RandomModelsGiveTheOptimumAtTwoAndFourThreads) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  // TARVO_PARA_SEED and TARVO_PARA_MODELS change the hunt outside the suite.
  std::mt19937 rng(static_cast<unsigned>(env_int("TARVO_PARA_SEED", 83)));
  const int models = env_int("TARVO_PARA_MODELS", 12);
  for (int trial = 0; trial < models; ++trial) {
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
      // Every thread parameter reads its earlier value.
      ASSERT_EQ(s.params.size(), serial.params.size());
      EXPECT_EQ(s.params[0], threads);
      for (size_t k = 1; k < s.params.size(); ++k) EXPECT_EQ(s.params[k], serial.params[k]) << k;
    }
  }
  ZQdeleteEnv(&env);
}

}  // namespace

namespace {

TEST(ParaSearch, MixedBoxModelsMeetTheBruteForceOptimumAtFourThreads) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(static_cast<unsigned>(env_int("TARVO_PARA_SEED", 1983)));
  const int models = env_int("TARVO_PARA_MODELS", 25);
  for (int trial = 0; trial < models; ++trial) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> best = box_brute_force(env, M);
    for (int threads : {2, 4}) {
      const Solved s = solve(env, M.d, threads, M.types);
      if (!best) {
        EXPECT_NE(s.status, ZQ_STATUS_OPTIMAL) << describe(M);
        continue;
      }
      ASSERT_EQ(s.rc, 0) << describe(M);
      EXPECT_NEAR(s.obj, *best, 1e-6) << describe(M);
      EXPECT_EQ(box_point_breach(M, s.x), "") << describe(M);
    }
  }
  ZQdeleteEnv(&env);
}

// A search started inside another parallel region gets a team of one
// thread: every slave of a round then runs on the calling thread, one after
// the other, and the search still ends at the serial optimum (two such
// searches side by side, each on its own model).
TEST(ParaSearch, ASearchInsideAnotherRegionRunsEverySlaveOnTheCallingThread) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(3383);
  std::vector<DenseMip> models;
  std::vector<double> serial;
  for (int trial = 0; trial < 40 && models.size() < 2; ++trial) {
    const DenseMip d = random_model(rng, 34);
    const Solved s = solve(env, d, 1, "", -1, false);
    ASSERT_EQ(s.status, ZQ_STATUS_OPTIMAL);
    if (s.branches < 30) continue;  // settled near the root
    models.push_back(d), serial.push_back(s.obj);
  }
  ASSERT_EQ(models.size(), 2u);
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  const para_round_counts before = para_round_stats();
  Solved got[2];
#pragma omp parallel for num_threads(2)
  for (int k = 0; k < 2; ++k) got[k] = solve(env, models[static_cast<size_t>(k)], 4, "", -1, false);
  const para_round_counts after = para_round_stats();
  omp_set_max_active_levels(levels);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(got[k].rc, 0) << k;
    EXPECT_EQ(got[k].status, ZQ_STATUS_OPTIMAL) << k;
    EXPECT_NEAR(got[k].obj, serial[static_cast<size_t>(k)], 1e-6 * std::fabs(serial[static_cast<size_t>(k)])) << k;
    EXPECT_FALSE(got[k].rounds) << k;  // no thread but the caller's did slave work
  }
  EXPECT_GT(after.rounds, before.rounds);
  EXPECT_GT(after.busy_s, before.busy_s);
  ZQdeleteEnv(&env);
}

TEST(ParaSearch, ATreeExhaustedBeforeTheSwitchMakesNoSlave) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  // max x0 + x1 + x2, x0 + x1 + x2 <= 2: the root is integral.
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {1, 1, 1}, -1);
  const Solved s = solve(env, d, 4);
  EXPECT_EQ(s.rc, 0);
  EXPECT_NEAR(s.obj, 2, 1e-9);
  EXPECT_FALSE(s.rounds);
  ZQdeleteEnv(&env);
}

}  // namespace

namespace {

// Models whose serial tree has some dozens of nodes: every solve at 4
// threads runs rounds on several threads and ends at the serial optimum.
// Cut branching stays off here: it settles most of these models in a few
// nodes, leaving no tree to share out.
// (Cut branching settles most of these models in a few nodes, so the
// trials go on until three larger trees are met.)
TEST(ParaSearch, LargerTreesRunRoundsAndMeetTheSerialOptimum) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(3383);
  int tested = 0;
  for (int trial = 0; trial < 40 && tested < 3; ++trial) {
    const DenseMip d = random_model(rng, 34);
    const Solved serial = solve(env, d, 1, "", -1, false);
    ASSERT_EQ(serial.rc, 0);
    ASSERT_EQ(serial.status, ZQ_STATUS_OPTIMAL);
    if (serial.branches < 30) continue;  // settled near the root
    ++tested;
    const para_round_counts before = para_round_stats();
    const Solved s = solve(env, d, 4, "", -1, false);
    const para_round_counts after = para_round_stats();
    ASSERT_EQ(s.rc, 0) << trial;
    EXPECT_EQ(s.status, ZQ_STATUS_OPTIMAL) << trial;
    EXPECT_NEAR(s.obj, serial.obj, 1e-6 * std::fabs(serial.obj)) << trial;
    EXPECT_TRUE(s.rounds) << trial;
    // The time counts saw the rounds: the slaves used no more thread time
    // than the teams offered, and no team offered more than four threads.
    EXPECT_GE(after.searches, before.searches + 1) << trial;
    EXPECT_GT(after.rounds, before.rounds) << trial;
    const double region = after.region_s - before.region_s, team = after.team_s - before.team_s;
    const double busy = after.busy_s - before.busy_s;
    EXPECT_GT(busy, 0) << trial;
    EXPECT_LE(busy, team + 1e-6) << trial;
    EXPECT_LE(team, 4 * region + 1e-6) << trial;
    EXPECT_GE(after.between_s, before.between_s) << trial;
    // The finer counts add up: a worker's waking, the calling thread's
    // posting and any thread's wait at the end are offered time it did not
    // spend on slaves, and a busy thread ran no longer than it was busy.
    const double wake = after.wake_s - before.wake_s, tail = after.tail_s - before.tail_s;
    const double slack = 1e-6 * static_cast<double>(after.rounds - before.rounds + 1);
    EXPECT_GE(wake, 0) << trial;
    EXPECT_GE(tail, 0) << trial;
    const double post = after.post_s - before.post_s;
    EXPECT_GE(post, 0) << trial;
    EXPECT_LE(wake + post + tail, team - busy + slack) << trial;
    EXPECT_LE(after.busy_cpu_s - before.busy_cpu_s, busy + 1e-3) << trial;
    EXPECT_LE(after.spread_s - before.spread_s, region + slack) << trial;
  }
  EXPECT_EQ(tested, 3);
  ZQdeleteEnv(&env);
}

}  // namespace

namespace {

// With a short polish interval the stored solutions are polished from the
// top inside the slaves (sub-searches on each slave's own model) between
// their nodes: the optimum stays the serial one in both iteration modes,
// and the sub-searches' work is counted in the slaves' rounds.
//
// Whether a slave polishes depends on how many nodes it has solved since
// its last polish and on its stored solutions. In iteration mode 1 a round
// ends for every slave once one of them runs dry, at whatever node the
// others have reached by then, so the slaves' trees (and whether any of
// them polishes with work) change from run to run: about one run in twenty
// polished with no work on all three models. In iteration mode 0 every
// slave's round ends at its own budget, and only the last round can be cut
// short by a slave at the optimum stopping the others; the second model
// here polishes with work in six rounds of mode 0, so its sub-search work
// is certain.
TEST(ParaSearch, PolishingInsideTheSlavesKeepsTheSerialOptimum) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(3383);
  int tested = 0;
  double submip_units = 0;
  long submip_rounds = 0;
  for (int trial = 0; trial < 40 && tested < 3; ++trial) {
    const DenseMip d = random_model(rng, 34);
    const Solved serial = solve(env, d, 1, "", -1, false);
    ASSERT_EQ(serial.rc, 0);
    if (serial.branches < 30) continue;
    ++tested;
    for (int mode : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", iteration mode " << mode);
      const para_round_counts before = para_round_stats();
      const Solved s = solve(env, d, 4, "", 1, false, mode);
      const para_round_counts after = para_round_stats();
      ASSERT_EQ(s.rc, 0);
      EXPECT_EQ(s.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(s.obj, serial.obj, 1e-6 * std::fabs(serial.obj));
      if (mode != 0) continue;
      submip_units += after.slave_submip_units - before.slave_submip_units;
      submip_rounds += after.submip_rounds - before.submip_rounds;
    }
  }
  EXPECT_EQ(tested, 3);
  EXPECT_GT(submip_units, 0) << "no slave ran a sub-search";
  // More than the last round, which a stop may cut short.
  EXPECT_GE(submip_rounds, 2);
  ZQdeleteEnv(&env);
}

// In iteration mode 0 every slave's round ends at its own budget and the
// search's branch limit is dealt over the slaves by their counts, so a
// search that the limit ends before any slave met the optimum (the only
// event that cuts another slave short at a point set by the scheduling)
// repeats exactly: its nodes, relaxations, iterations, rounds, splits and
// the slaves' polishing work. A rule that read which slave got there first,
// or a clock, would change them between runs.
TEST(ParaSearch, ModeZeroSearchesCutOffByABranchLimitRepeat) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  struct Counts {
    int rc = -1, branches = 0, lps = 0, iters = 0;
    double obj = 0, bound = 0, submip = 0;
    long rounds = 0, splits = 0, submip_rounds = 0;
    bool operator==(const Counts &) const = default;
  };
  auto run = [&](const DenseMip &d) {
    Counts c;
    ZQmodel *m = ZQcreateModel(env, &rc);
    if (!m || load_dense_mip(m, d, true)) return c;
    set_mode_zero_team(m);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_POLISH_NUM_BRANCH_NEXT, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, 150);
    const para_round_counts before = para_round_stats();
    int status = 0;
    c.rc = ZQsolveMIP(m, &status);
    const para_round_counts after = para_round_stats();
    ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &c.branches);
    ZQgetInfo(m, ZQ_IINFO_MIP_LPCOUNT, &c.lps);
    ZQgetInfo(m, ZQ_IINFO_MIP_SIM_ITER, &c.iters);
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &c.obj);
    ZQgetInfo(m, ZQ_DINFO_MIP_BESTBOUND, &c.bound);
    c.rounds = after.rounds - before.rounds, c.splits = after.splits - before.splits;
    c.submip = after.slave_submip_units - before.slave_submip_units;
    c.submip_rounds = after.submip_rounds - before.submip_rounds;
    ZQdeleteModel(&m);
    return c;
  };
  std::mt19937 rng(3383);
  int tested = 0;
  bool polished = false;
  for (int trial = 0; trial < 40 && tested < 2; ++trial) {
    const DenseMip d = random_model(rng, 34);
    const Counts first = run(d);
    if (first.rc != ZQERR_BRANCH_LIMIT) continue;  // settled within the limit
    ++tested;
    ASSERT_GT(first.rounds, 2) << trial;
    polished = polished || first.submip > 0;
    for (int again = 0; again < 3; ++again) {
      const Counts c = run(d);
      EXPECT_EQ(c.rc, first.rc) << trial;
      EXPECT_EQ(c.branches, first.branches) << trial;
      EXPECT_EQ(c.lps, first.lps) << trial;
      EXPECT_EQ(c.iters, first.iters) << trial;
      EXPECT_EQ(c.rounds, first.rounds) << trial;
      EXPECT_EQ(c.splits, first.splits) << trial;
      // Read as differences of process-wide sums: equal but for the
      // rounding of those sums.
      EXPECT_NEAR(c.submip, first.submip, 1e-9) << trial;
      EXPECT_EQ(c.submip_rounds, first.submip_rounds) << trial;
      EXPECT_EQ(c.obj, first.obj) << trial;
      EXPECT_EQ(c.bound, first.bound) << trial;
    }
  }
  EXPECT_EQ(tested, 2);
  EXPECT_TRUE(polished) << "no slave polished with work under the limit";
  ZQdeleteEnv(&env);
}

}  // namespace

// A search that shared its tree among threads logs the per-thread shares at
// print level 1 and up; a serial one logs none.
TEST(ParaSearch, AParallelRunLogsItsWorkloadTable) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  // Trees of some dozens of nodes (cut branching off, as above).
  std::mt19937 rng(3383);
  int shared_runs = 0;
  for (int trial = 0; trial < 40 && shared_runs < 1; ++trial) {
    const DenseMip d = random_model(rng, 34);
    for (int threads : {1, 4}) {
      if (threads == 1 && trial > 0) continue;
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", threads " << threads);
      ZQmodel *m = ZQcreateModel(env, &rc);
      ASSERT_NE(m, nullptr);
      ASSERT_EQ(load_dense_mip(m, d, true), 0);
      std::string log;
      ZQsetModelLogfunc(
          m,
          [](ZQmodel *, const char *line, void *u) {
            *static_cast<std::string *>(u) += line;
            return 0;
          },
          &log);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 2);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
      ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
      ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);
      int mode = 0;
      ZQgetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_GENERAL_MODE, mode | kNoCutBranching);
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(m, &status), 0);
      const size_t at = log.find("Parallel MIP workload: ");
      if (threads == 1) {
        EXPECT_EQ(at, std::string::npos);
      } else if (rounds_ran(m)) {
        ++shared_runs;
        ASSERT_NE(at, std::string::npos);
        // The header, the ten column labels and one share per thread.
        const std::string table = log.substr(at);
        EXPECT_NE(table.find("  9 "), std::string::npos) << table;
        EXPECT_NE(table.find("0:|"), std::string::npos) << table;
        size_t shares = 0;
        for (size_t p = table.find("%|"); p != std::string::npos; p = table.find("%|", p + 1))
          ++shares;
        EXPECT_EQ(shares, 4u) << table;
      }
      ZQdeleteModel(&m);
    }
  }
  EXPECT_GT(shared_runs, 0) << "no search reached its parallel rounds";
  ZQdeleteEnv(&env);
}

namespace {

// The slaves' trees pruned between rounds on the team or on the calling
// thread alone: the same search. In iteration mode 0 every slave's round
// ends at its own budget, so a search's nodes, relaxations and iterations
// hardly depend on how the threads were scheduled, and both ways of
// pruning must give the same counts (a block that skipped a slave, pruned
// one twice or lost a result would change them or the optimum).
struct ModeZeroRun {
  int rc = -1, status = 0, branches = 0, lps = 0, iters = 0;
  double obj = 0;
};

ModeZeroRun solve_mode_zero(ZQenv *env, const DenseMip &d) {
  ModeZeroRun r;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m || load_dense_mip(m, d, true)) return r;
  set_mode_zero_team(m);
  r.rc = ZQsolveMIP(m, &r.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &r.obj);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
  ZQgetInfo(m, ZQ_IINFO_MIP_LPCOUNT, &r.lps);
  ZQgetInfo(m, ZQ_IINFO_MIP_SIM_ITER, &r.iters);
  ZQdeleteModel(&m);
  return r;
}

TEST(ParaSearch, TreesPrunedOnTheTeamGiveTheSameModeZeroSearch) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(3383);
  const int threshold = para_set_team_prune_nodes(-1);
  int tested = 0;
  for (int trial = 0; trial < 40 && tested < 3; ++trial) {
    const DenseMip d = random_model(rng, 34);
    para_set_team_prune_nodes(threshold);
    const para_round_counts c0 = para_round_stats();
    const ModeZeroRun calling = solve_mode_zero(env, d);
    const para_round_counts c1 = para_round_stats();
    ASSERT_EQ(calling.rc, 0) << trial;
    if (calling.branches < 30 || c1.rounds - c0.rounds < 3) continue;  // little tree to prune
    ++tested;
    EXPECT_EQ(c1.team_prunes, c0.team_prunes) << trial;  // small trees: the calling thread
    // On a heavily loaded machine a slave that reaches the master's optimum
    // can stop the others at a point that depends on the scheduling, so the
    // same search may end with other counts now and then, pruned either
    // way: the team's counts must be among those the calling thread's runs
    // give, and the answer the same in every run. One of the models ends
    // in over a dozen ways under load, so the runs go on until the team's
    // counts meet one the calling thread gave.
    std::vector<std::array<int, 3>> seen;
    bool same = false;
    for (int attempt = 0; attempt < 30 && !same; ++attempt) {
      para_set_team_prune_nodes(threshold);
      const ModeZeroRun ref = attempt == 0 ? calling : solve_mode_zero(env, d);
      seen.push_back({ref.branches, ref.lps, ref.iters});
      const para_round_counts c1b = para_round_stats();
      para_set_team_prune_nodes(0);  // every pruning on the team
      const ModeZeroRun team = solve_mode_zero(env, d);
      const para_round_counts c2 = para_round_stats();
      ASSERT_EQ(team.rc, 0) << trial;
      EXPECT_GT(c2.team_prunes, c1b.team_prunes) << trial;
      EXPECT_EQ(team.status, ref.status) << trial;
      EXPECT_EQ(team.obj, ref.obj) << trial;
      const std::array<int, 3> got{team.branches, team.lps, team.iters};
      same = std::find(seen.begin(), seen.end(), got) != seen.end();
    }
    EXPECT_TRUE(same) << trial;
  }
  para_set_team_prune_nodes(threshold);
  EXPECT_EQ(tested, 3);
  ZQdeleteEnv(&env);
}

}  // namespace
