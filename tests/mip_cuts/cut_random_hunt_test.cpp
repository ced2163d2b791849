// Random small models through the whole MIP search at its default settings
// (MIP presolve, root and tree cuts, tightening, heuristics all on), each
// checked against the brute-force optimum. The models mix binaries with a
// few small general integers (some with negative lower bounds), equality and
// inequality rows with fractional right-hand sides and an objective on a 0.5
// grid: the shapes on which a cut valid only for a reordered, presolved or
// node-bounded form of a row shows up as an optimum one grid step short or a
// feasible model called infeasible.
//
// The suite runs a fixed set of models. For longer hunts outside the suite,
// TARVO_CUT_HUNT_SEED, TARVO_CUT_HUNT_MODELS and TARVO_CUT_HUNT_LEVEL (a cut
// level for both the root and the tree instead of the defaults) set the run.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/hunt_env.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// One random model; feasible more often than not (most equalities are met by
// a random point of the box, inequalities by it with some room).
DenseMip random_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(6, 10), m = pick(2, 4);
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int j = 0, general = 0; j < n; ++j) {
    if (general < 3 && pick(0, 3) == 0) {
      ++general;
      d.lb[j] = -pick(0, 2);
      d.ub[j] = d.lb[j] + pick(2, 4);
    }
  }
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) point[j] = pick(static_cast<int>(d.lb[j]), static_cast<int>(d.ub[j]));
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(n, 0.0);
    double act = 0;
    for (int j = 0; j < n; ++j) {
      // Many unit coefficients: rows with one larger term among unit ones
      // (plant-location and clique shapes) come up often.
      if (pick(0, 9) < 6) row[j] = pick(0, 9) < 4 ? 2 * pick(0, 1) - 1 : pick(-4, 7);
      act += row[j] * point[j];
    }
    const int kind = pick(0, 9);
    const char sense = kind < 4 ? 'E' : (kind < 8 ? 'L' : 'G');
    const double room = 0.5 * pick(0, 5);
    // One equality in six misses the point (and maybe every point).
    const double miss = sense == 'E' && pick(0, 5) == 0 ? pick(-1, 1) : 0;
    const double rhs = sense == 'E' ? act + miss : (sense == 'L' ? act + room : act - room);
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(rhs);
    ++d.m;
  }
  for (double &c : d.cost) c = 0.5 * pick(-12, 12);
  d.objsense = pick(0, 3) == 0 ? -1 : 1;
  return d;
}

class CutRandomHunt : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    tarvo_test::keep_tree_search(env_), tarvo_test::keep_tree_search(model_);
  }
};

TEST_F(CutRandomHunt, DefaultSearchMeetsTheBruteForceOptimum) {
  const int seed = env_int("TARVO_CUT_HUNT_SEED", 22);
  const int models = env_int("TARVO_CUT_HUNT_MODELS", 600);
  const int level = env_int("TARVO_CUT_HUNT_LEVEL", -1);
  std::mt19937 rng(static_cast<unsigned>(seed));
  int feasible = 0, cut_models = 0, wrong = 0;
  for (int t = 0; t < models; ++t) {
    const DenseMip d = random_model(rng);
    const std::optional<double> opt = oracle_optimum(d);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    // no root probing: it settles a share of these models before the cuts
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 & ~4);
    // nor the enumeration before the tree, which settles the small ones
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    if (level >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
    }
    int status = 0, cuts = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
    cut_models += cuts > 0;
    const bool right = opt ? status == ZQ_STATUS_OPTIMAL && std::fabs(obj - *opt) < 1e-6
                           : status == ZQ_STATUS_INFEASIBLE;
    if (opt) ++feasible;
    if (!right) ++wrong;
    EXPECT_TRUE(right) << "seed " << seed << " model " << t << ": status " << status << " obj "
                       << obj << ", brute force "
                       << (opt ? std::to_string(*opt) : std::string("infeasible"));
  }
  std::printf("cut hunt seed %d level %d: %d models, %d feasible, %d with cuts, %d wrong\n", seed,
              level, models, feasible, cut_models, wrong);
  // The fixed set exercises the cuts on feasible and infeasible models
  // (the presolve's coefficient stages, its GUB passes, the conflict-graph
  // stage and the substitutions of probing's implied equations settle many
  // of them before the root, and the rounding of the root point many of the
  // rest before the cut rounds: 15 of the 600 reach the cuts, and the guard
  // keeps that at a fiftieth or more).
  if (models >= 600 && level < 0) {
    EXPECT_GT(feasible, models / 2);
    EXPECT_LT(feasible, models);
    EXPECT_GT(cut_models, models / 50);
  }
}

// max -x2 - x6 over integers (x3 in [2, 3], x4 in [-1, 2], x7 fixed at 2,
// the rest binary) with three equalities: x0 + 2x1 - 3x3 - x4 + 2x7 + 4x8 = 0,
// 6x1 + 6x2 + 6x3 - x4 + x5 + x6 = 25, 2x2 - 2x3 - x4 + 7x7 + 3x8 = 11. The
// optimum is -2; root cut level 4872 (4096, 512, 256 and 8) with the node
// presolve at its default and the presolve, tree cuts and heuristics off
// calls the model infeasible. The unshrunk model (seed 33116 model 16126,
// main at 6c711c3) is called infeasible at default settings.
TEST_F(CutRandomHunt, RootRoundsKeepAFeasibleEqualityModelFeasible) {
  DenseMip d = make_dense_mip(9, 0, 1,
                              {{{1, 2, 0, -3, -1, 0, 0, 2, 4}, 'E', 0},
                               {{0, 6, 6, 6, -1, 1, 1, 0, 0}, 'E', 25},
                               {{0, 0, 2, -2, -1, 0, 0, 7, 3}, 'E', 11}},
                              {0, 0, -1, 0, 0, 0, -1, 0, 0}, -1);
  d.lb[3] = 2, d.ub[3] = 3, d.lb[4] = -1, d.ub[4] = 2, d.lb[7] = d.ub[7] = 2;
  ASSERT_EQ(oracle_optimum(d), std::optional<double>(-2.0));
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 4096 | 512 | 256 | 8);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  int status = 0;
  double obj = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, -2.0, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
