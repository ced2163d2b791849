// Branching settings against enumeration through the public MIP entry:
// small random models over binaries (with set-packing and set-partitioning
// rows, the rows GUB branching and the candidate checks work on) and a few
// general integers reach the brute-force optimum of the shared oracle under
// strong branching off and on, the default and the GUB branching rule, and
// the tree's cut level with and without its objective-cut bit; models whose
// costs take two magnitudes take the cut branching path too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"

namespace tarvo_test {
namespace {

constexpr int kTreeCutsDefault = 53246;  // ZQ_IPARAM_MIP_CUTLEVEL_TREE default
constexpr int kObjectiveCutBit = 0x800;

// n columns: the first nb binaries, the rest integers in [0, 3]. Two GUB
// rows (one <= 1, one = 1) over disjoint binaries, four knapsack rows over
// everything; the objective is maximised. With two_costs every cost is 3 or
// 5: the columns of one magnitude move the objective in whole steps, the
// split cut branching builds.
DenseMip random_gub_model(std::mt19937 &gen, int nb, int n, bool two_costs = false) {
  std::vector<DenseRow> rows;
  DenseRow pack{std::vector<double>(n, 0.0), 'L', 1};
  DenseRow part{std::vector<double>(n, 0.0), 'E', 1};
  for (int j = 0; j < nb; ++j) (j % 2 ? part : pack).coef[j] = gen() % 4 ? 1.0 : 0.0;
  part.coef[1] = 1.0;  // never empty
  rows.push_back(pack);
  rows.push_back(part);
  for (int i = 0; i < 4; ++i) {
    DenseRow r{std::vector<double>(n), 'L', 0};
    for (double &c : r.coef) c = static_cast<double>(1 + gen() % 9);
    r.rhs = 18.5 + static_cast<double>(gen() % 9);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost)
    c = two_costs ? (gen() % 2 ? 3.0 : 5.0) : static_cast<double>(2 + gen() % 11) + 0.25;
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost, -1);
  for (int j = nb; j < n; ++j) d.ub[j] = 3;
  return d;
}

class BranchingOracle : public EnvModelTest {};

TEST_F(BranchingOracle, EveryBranchingSettingKeepsTheEnumeratedOptimum) {
  struct Setting {
    int sbl, rule, tree_cuts;
  };
  std::vector<Setting> settings;
  for (int sbl : {0, 10})
    for (int rule : {0, 2})
      for (int cuts : {kTreeCutsDefault, kTreeCutsDefault & ~kObjectiveCutBit})
        settings.push_back({sbl, rule, cuts});
  std::mt19937 gen(8101);
  for (int t = 0; t < 10; ++t) {
    const DenseMip d = random_gub_model(gen, 14, t % 2 ? 16 : 14, t >= 6);
    const auto opt = oracle_optimum(d);
    for (const Setting &s : settings) {
      SCOPED_TRACE("model " + std::to_string(t) + " level " + std::to_string(s.sbl) + " rule " +
                   std::to_string(s.rule) + " tree cuts " + std::to_string(s.tree_cuts));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, s.sbl);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCHRULE, s.rule);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, s.tree_cuts);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);  // leave the work to the tree
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      int status = -1;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      if (!opt) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *opt, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
