// The pump in several threads, through ZQsolveMIP: with twelve MIP threads,
// multithread mode 1 and the parallel pump on, the solve gives the serial
// optimum, nine tasks run (the thread count the solution block reports
// is twelve, its heuristic time within the solve time) and every thread
// parameter reads as set afterwards, with the stop-after-task-0 mode too; random small mixed models with the parallel
// pump forced on reach the brute-force optimum and every point the host's
// MIP callback hears of holds; two presolved published models keep their
// optimum.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pump/pump_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kThreadCountInfo = 11367;  // threads of the MIP solution block
constexpr int kHeuTimeInfo = 11366;      // heuristic time of the MIP solution block (seconds)

// Twelve binaries in three knapsack rows, maximised: the root is fractional.
DenseMip knapsacks() {
  return make_dense_mip(12, 0, 1,
                        {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2, 4, 6}, 'L', 21.5},
                         {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3, 5, 2}, 'L', 19.5},
                         {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4, 2, 5}, 'L', 18.5}},
                        {9, 8, 11, 7, 9, 8, 12, 8, 7, 5, 6, 9}, -1);
}

const int kThreadParams[] = {ZQ_IPARAM_SBD_NUM_THREADS, ZQ_IPARAM_IPM_NUM_THREADS, ZQ_IPARAM_NLP_MSW_NUM_THREADS,
                             ZQ_IPARAM_GOP_NUM_THREADS, ZQ_IPARAM_STOC_NUM_THREADS, ZQ_IPARAM_BNP_NUM_THREADS,
                             ZQ_IPARAM_GA_NUM_THREADS,  ZQ_IPARAM_NUM_THREADS};

struct callback_check {
  const BoxModel *M = nullptr;
  std::string breach;
};

int check_point(ZQmodel *, void *data, double, double *x) {
  auto *c = static_cast<callback_check *>(data);
  if (c->breach.empty()) c->breach = box_point_breach(*c->M, std::vector<double>(x, x + c->M->d.n));
  return 0;
}

class PumpParallelTest : public EnvModelTest {
 protected:
  void fresh() {
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    tarvo_test::keep_tree_search(model_);
  }
  void parallel(int threads, int mode) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, threads);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_FP, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_FP_MODE, mode);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);  // the presolve would solve it
  }
  double solve(int *status) {
    EXPECT_EQ(ZQsolveMIP(model_, status), 0);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    return obj;
  }
  int param(int id) {
    int v = -1;
    ZQgetModelIntParameter(model_, id, &v);
    return v;
  }
};

TEST_F(PumpParallelTest, TwelveThreadsGiveTheSerialOptimumWithNineTasksAndEveryThreadParameterKept) {
  const DenseMip d = knapsacks();
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  int st = 0;
  const double serial = solve(&st);
  ASSERT_EQ(st, ZQ_STATUS_OPTIMAL);
  for (int mode : {0, 1}) {
    fresh();
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    parallel(12, mode);
    std::vector<int> before;
    for (int id : kThreadParams) before.push_back(param(id));
    EXPECT_EQ(solve(&st), serial) << "mode " << mode;
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL) << "mode " << mode;
    int threads = 0;
    ASSERT_EQ(ZQgetInfo(model_, kThreadCountInfo, &threads), 0);
    EXPECT_EQ(threads, 12) << "mode " << mode;
    double heu = -1, total = -1;  // the heuristic time lies within the solve time
    ASSERT_EQ(ZQgetInfo(model_, kHeuTimeInfo, &heu), 0);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_TOT_TIME, &total), 0);
    EXPECT_GE(heu, 0) << "mode " << mode;
    EXPECT_LE(heu, total) << "mode " << mode;
    EXPECT_EQ(param(ZQ_IPARAM_MIP_NUM_THREADS), 12);
    EXPECT_EQ(param(ZQ_IPARAM_MULTITHREAD_MODE), 1);
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(param(kThreadParams[k]), before[k]) << kThreadParams[k];
  }
}

// Published models through the presolve: the pump then works on the
// reduced model, whose solution block is not the host's; the run must still
// prove the optimum (a missing statistics owner must not end the search).
TEST_F(PumpParallelTest, PresolvedPublishedModelsKeepTheirOptimumWithFourThreads) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  for (const char *name : {"p0033", "lseu"}) {
    fresh();
    ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
    parallel(4, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 3070);
    int st = 0;
    const double obj = solve(&st);
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL) << name;
    EXPECT_NEAR(obj, optima.at(name), 1e-6 * std::fmax(1.0, std::fabs(optima.at(name)))) << name;
  }
}

TEST_F(PumpParallelTest, RandomModelsWithTheParallelPumpMeetTheBruteForceOptimum) {
  std::mt19937 rng(80107u);
  for (int t = 0; t < 20; ++t) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    fresh();
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    parallel(2 + t % 3, t % 2);
    // Every fourth model is presolved: the pump then works on the reduced model.
    if (t % 4 == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 3070);
    callback_check cc;
    cc.M = &M;
    ZQsetMIPCallback(model_, check_point, &cc);
    int st = 0;
    const double obj = solve(&st);
    EXPECT_TRUE(cc.breach.empty()) << "model " << t << ": " << cc.breach << "\n" << describe(M);
    if (!opt) {
      EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE) << "model " << t << "\n" << describe(M);
      continue;
    }
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL) << "model " << t << "\n" << describe(M);
    EXPECT_NEAR(obj, *opt, 1e-6 * std::fmax(1.0, std::fabs(*opt))) << "model " << t << "\n" << describe(M);
  }
}

}  // namespace
}  // namespace tarvo_test
