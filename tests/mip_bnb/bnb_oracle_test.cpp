// Random small integer programs against brute-force enumeration: for every
// node-selection rule, with and without root cut rounds, the search must
// reach the enumerated optimum (or prove infeasibility), and the model must
// come back with its bounds as loaded.
#include <cmath>
#include <random>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

DenseMip random_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(2, 6), nrow(1, 4), coef(-4, 6), cost(-5, 5), ub(1, 3);
  const int n = ncol(gen), m = nrow(gen);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r;
    double act = 0;
    for (int j = 0; j < n; ++j) {
      r.coef.push_back(coef(gen));
      act += std::fabs(r.coef.back());
    }
    const int kind = gen() % 3;
    r.sense = kind == 0 ? 'L' : (kind == 1 ? 'G' : 'E');
    // Right-hand sides near the middle of the activity range, often fractional.
    r.rhs = std::floor(act * 0.4) + (gen() % 2 ? 0.5 : 0.0);
    if (r.sense == 'G') r.rhs = -r.rhs / 2;
    if (r.sense == 'E') r.rhs = std::floor(r.rhs / 2);
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n; ++j) d.ub[j] = ub(gen);
  return d;
}

TEST_F(BnbTest, RandomModelsMatchEnumerationUnderEveryNodeRule) {
  std::mt19937 gen(20261217);
  int branched = 0, infeasible = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const DenseMip d = random_mip(gen);
    const auto opt = oracle_optimum(d);
    const int rule = 1 + trial % 7;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, rule);
    if (trial % 2) {  // half of the trials without root cut rounds and root probing
      plain();
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 & ~4);
      // no enumeration before the tree
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    }
    load(d);
    bnb_run r = run();
    ASSERT_EQ(r.rc, 0) << "trial " << trial;
    branched += r.branches > 0;
    infeasible += !opt;
    if (!opt) {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE) << "trial " << trial << " rule " << rule;
    } else {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "trial " << trial << " rule " << rule;
      EXPECT_NEAR(r.obj, *opt, 1e-6) << "trial " << trial << " rule " << rule;
      EXPECT_TRUE(oracle_feasible(d, r.x, 1e-6)) << "trial " << trial;
      for (double v : r.x) EXPECT_NEAR(v, std::round(v), 1e-6) << "trial " << trial;
      EXPECT_NEAR(r.bound, *opt, 1e-6 * (1 + std::fabs(*opt))) << "trial " << trial;
    }
    for (int j = 0; j < d.n; ++j) {
      EXPECT_EQ(model_->lb[j], d.lb[j]);
      EXPECT_EQ(model_->ub[j], d.ub[j]);
    }
  }
  // The sample must exercise the tree and both outcomes.
  EXPECT_GE(branched, 12);  // root cuts and the re-solve after tightening close many at the root
  EXPECT_GT(infeasible, 3);
  EXPECT_LT(infeasible, 80);
}

}  // namespace
}  // namespace tarvo_test
