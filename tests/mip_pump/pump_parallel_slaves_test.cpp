// The parallel pump on a loaded search record: its slaves are the slave
// copier's (one per task, at most nine), what a slave finds (incumbent,
// bound, work counters) reaches the master, and a master proven optimal
// during the run ends it with 0; random small models checked against brute
// force with the same optimum at one and four threads.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/mixed_box_model.h"
#include "common/netlib_data.h"
#include "common/tree_search.h"
#include "mip/bnb/bnb_services.h"
#include "mip/para/para_copy_count.h"
#include "mip/pump/pump.h"
#include "mip/pump/pump_parallel.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Ten binaries in three knapsack rows, maximised: the root is fractional.
DenseMip knapsacks() {
  return make_dense_mip(10, 0, 1,
                        {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                         {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                         {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'L', 16.5}},
                        {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
}

bool has_incumbent(const bnbdata &b) {
  return b.bnb_status == BNB_INCUMBENT || b.bnb_status == BNB_OPTIMAL || b.bnb_status == BNB_TOL_MET;
}

class PumpParallelSlavesTest : public PumpTest {
 protected:
  void threads(int t, int mode) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, t);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_FP, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_FP_MODE, mode);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  }
  // The master's root relaxation; its point.
  std::vector<double> root() {
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    EXPECT_TRUE(st == 1 || st == 2) << st;
    std::vector<double> x(static_cast<size_t>(b_.lp.n));
    ZQgetPrimalSolution(model_, x.data());
    return x;
  }
  int para_pump(const std::vector<double> &x) {
    int st = 0;
    return bnb_para_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, -1, -1, -1, 0, 0, nullptr, 0, nullptr);
  }
  double objective_at(const DenseMip &d, const double *x) const {
    double v = 0;
    for (int j = 0; j < d.n; ++j) v += d.cost[static_cast<size_t>(j)] * x[j];
    return v;
  }
};

TEST_F(PumpParallelSlavesTest, EveryTaskRunsOnASlaveOfTheSlaveCopierAtMostNine) {
  struct row {
    int threads, mode, tasks;
  } table[] = {{2, 0, 2}, {4, 0, 4}, {4, 1, 4}, {12, 0, 9}};
  for (const row &r : table) {
    if (loaded_) bnb_unload(&b_), b_ = bnbdata{}, loaded_ = false;
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    keep_tree_search(model_);
    threads(r.threads, r.mode);
    ASSERT_NO_FATAL_FAILURE(load(knapsacks()));
    const std::vector<double> x = root();
    const long copies = bnb_para_copy_count();
    const para_fp_stats before = bnb_para_fp_stats();
    EXPECT_EQ(para_pump(x), 0) << r.threads << " threads, mode " << r.mode;
    EXPECT_EQ(bnb_para_copy_count() - copies, r.tasks) << r.threads << " threads";
    EXPECT_EQ(bnb_para_fp_stats().slaves - before.slaves, r.tasks) << r.threads << " threads";
    int t = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, &t);
    EXPECT_EQ(t, r.threads);
  }
}

TEST_F(PumpParallelSlavesTest, ASlaveIncumbentBoundAndWorkReachTheMaster) {
  threads(4, 0);
  const DenseMip d = knapsacks();
  ASSERT_NO_FATAL_FAILURE(load(d));
  const std::vector<double> x = root();
  ASSERT_FALSE(has_incumbent(b_));
  const int lps = b_.lp_solves;
  const double bound = b_.best_bound;
  const para_fp_stats before = bnb_para_fp_stats();
  ASSERT_EQ(para_pump(x), 0);
  // The master holds a slave's point, whole and feasible, as its incumbent.
  ASSERT_TRUE(has_incumbent(b_)) << b_.bnb_status;
  EXPECT_GE(bnb_para_fp_stats().taken - before.taken, 1);
  ASSERT_NE(b_.inc_x, nullptr);
  double intviol = 0;
  EXPECT_LE(bnb_point_violation(&b_, b_.inc_x, &intviol), 1e-6);
  EXPECT_LE(intviol, 1e-6);
  EXPECT_NEAR(objective_at(d, b_.inc_x), b_.best_obj, 1e-6);
  // Its solution block, cutoff and bounds follow.
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_NEAR(model_->mipsol->mip_obj, b_.best_obj, 1e-6);
  EXPECT_LE(b_.cutoff, -b_.best_obj + 1e-6);
  EXPECT_GE(b_.best_bound, bound);
  EXPECT_LE(b_.best_bound, -b_.best_obj + 1e-6);  // minimisation sense: bound below the incumbent
  EXPECT_GT(b_.lp_solves, lps);
}

// x0 + x1 <= 1 with costs 2 and 1, maximised: the root is integral and
// optimal, so the first merge proves the master optimal and every task stops.
TEST_F(PumpParallelSlavesTest, AMasterProvenOptimalStopsEveryTaskAndTheRunReturnsZero) {
  threads(4, 0);
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1.5}}, {2, 1, 0.5}, -1);
  ASSERT_NO_FATAL_FAILURE(load(d));
  std::vector<double> x = root();
  x[0] = 0.5, x[1] = 0.5;  // a fractional start, so that the pump has work
  const para_fp_stats before = bnb_para_fp_stats();
  EXPECT_EQ(para_pump(x), 0);
  EXPECT_EQ(b_.bnb_status, BNB_OPTIMAL);
  EXPECT_NEAR(b_.best_obj, 2.5, 1e-9);
  EXPECT_EQ(bnb_para_fp_stats().closed - before.closed, 1);
}

// Whole solves: the random mixed models reach the brute-force optimum with
// the parallel pump at four threads as at one thread.
TEST_F(PumpParallelSlavesTest, RandomModelsGiveTheSameOptimumAtOneAndFourThreads) {
  std::mt19937 rng(33107u);
  const long runs = bnb_para_fp_stats().runs;
  for (int t = 0; t < 16; ++t) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    double obj[2] = {0, 0};
    int status[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
      keep_tree_search(model_);
      ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      if (k == 1) threads(4, t % 2);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
      ASSERT_EQ(ZQsolveMIP(model_, &status[k]), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj[k]);
    }
    EXPECT_EQ(status[0], status[1]) << "model " << t << "\n" << describe(M);
    if (!opt) {
      EXPECT_EQ(status[1], ZQ_STATUS_INFEASIBLE) << "model " << t;
      continue;
    }
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(obj[k], *opt, 1e-6 * std::fmax(1.0, std::fabs(*opt))) << "model " << t << " k " << k << "\n"
                                                                          << describe(M);
  }
  EXPECT_GT(bnb_para_fp_stats().runs, runs);  // the parallel pump did run in the solves
}

// Published models without the presolve, at one and at four threads.
TEST_F(PumpParallelSlavesTest, PublishedModelsGiveTheSameOptimumAtOneAndFourThreads) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const long runs = bnb_para_fp_stats().runs;
  for (const char *name : {"p0033", "p0201", "stein27", "enigma"}) {
    for (int t : {1, 4}) {
      ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
      keep_tree_search(model_);
      ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
      if (t > 1) threads(t, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
      int st = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &st), 0) << name;
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_EQ(st, ZQ_STATUS_OPTIMAL) << name << " at " << t;
      EXPECT_NEAR(obj, optima.at(name), 1e-6 * std::fmax(1.0, std::fabs(optima.at(name)))) << name << " at " << t;
    }
  }
  EXPECT_GT(bnb_para_fp_stats().runs, runs);
}

}  // namespace
}  // namespace tarvo_test
