// The binary enumeration heuristic inside whole searches: random all-binary
// models (knapsack and cover rows, costs on a 0.5 grid) solved with the
// heuristic at its default mode, where the root cut rounds file its
// exclusion cuts, and the search's result compared with the brute-force
// optimum. An exclusion cut filed for an assignment whose completions the
// enumerator did not all see shows up here as an optimum cut off.
// TARVO_ENUM_HUNT_SEED and TARVO_ENUM_HUNT_MODELS set longer hunts.
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "common/env_model_fixture.h"
#include "common/hunt_env.h"
#include "common/mip_oracle.h"
#include "common/tree_search.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

DenseMip random_binary_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(12, 16), m = pick(2, 4);
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    double sum = 0;
    for (double &a : row)
      if (pick(0, 3) != 0) a = pick(1, 9), sum += a;
    const char sense = pick(0, 2) == 0 ? 'G' : 'L';
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(std::floor(sum * (sense == 'G' ? 0.3 : 0.5)) + 0.5);
    ++d.m;
  }
  for (double &c : d.cost) c = 0.5 * pick(-20, 20);
  d.objsense = pick(0, 1) ? 1 : -1;
  return d;
}

class EnumBinHunt : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    keep_tree_search(env_), keep_tree_search(model_);
  }
};

TEST_F(EnumBinHunt, SearchesWithTheHeuristicMeetTheBruteForceOptimum) {
  const int seed = env_int("TARVO_ENUM_HUNT_SEED", 120);
  const int models = env_int("TARVO_ENUM_HUNT_MODELS", 200);
  std::mt19937 rng(static_cast<unsigned>(seed));
  int wrong = 0;
  for (int t = 0; t < models; ++t) {
    const DenseMip d = random_binary_model(rng);
    const std::optional<double> opt = oracle_optimum(d);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    // The model reaches the root as loaded (all binary), without the
    // enumeration before the tree, which settles it whole.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 4);
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    const bool right = opt ? status == ZQ_STATUS_OPTIMAL && std::fabs(obj - *opt) < 1e-6
                           : status == ZQ_STATUS_INFEASIBLE;
    wrong += !right;
    EXPECT_TRUE(right) << "seed " << seed << " model " << t << ": status " << status << " obj "
                       << obj << ", brute force "
                       << (opt ? std::to_string(*opt) : std::string("infeasible"));
  }
  std::printf("enum hunt seed %d: %d models, %d wrong\n", seed, models, wrong);
}

}  // namespace
}  // namespace tarvo_test
