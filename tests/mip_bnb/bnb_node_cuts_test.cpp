// The node cut loop: cuts found at nodes below the root stay in the pool for
// the whole tree, so they must hold for every integer point, not only for
// the node that produced them. Knapsack, covering and pair rows over binaries
// and small general integers
// give the cut families work at every depth; with the root rounds off and a
// deep cut depth the cuts come from the tree drivers alone. The search must
// still reach the enumerated optimum, and the model must come back as loaded.
#include <cmath>
#include <random>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

DenseMip binary_rows_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(9, 11), nrow(3, 6), up(1, 3), w(1, 9), cost(-9, 9);
  const int n = ncol(gen), m = nrow(gen);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r;
    r.coef.assign(n, 0.0);
    const int kind = gen() % 3;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (gen() % 3 == 0) continue;
      r.coef[j] = kind == 2 ? 1 : w(gen);
      sum += r.coef[j];
    }
    if (kind == 0) {  // knapsack
      r.sense = 'L', r.rhs = std::floor(sum * 0.45);
    } else if (kind == 1) {  // weighted cover
      r.sense = 'G', r.rhs = std::floor(sum * 0.3);
    } else {  // at most two of the set
      r.sense = 'L', r.rhs = 2;
    }
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n; j += 2) d.ub[j] = up(gen);  // general integers among the binaries
  return d;
}

TEST_F(BnbTest, CutsFoundBelowTheRootKeepTheEnumeratedOptimum) {
  std::mt19937 gen(20261218);
  int branched = 0, with_cuts = 0;
  // Trial 961: an incumbent found by strong branching prunes as many open
  // nodes as the node's branching adds.
  for (int trial = 0; trial <= 961; ++trial) {
    const DenseMip d = binary_rows_mip(gen);
    if (trial >= 400 && trial != 961) continue;
    const auto opt = oracle_optimum(d);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, trial % 2 ? 0 : 3);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTDEPTH, 50);
    // The pump would settle many of the small trees at the root.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, trial % 3 ? 0 : 686);
    load(d);
    bnb_run r = run();
    ASSERT_EQ(r.rc, 0) << "trial " << trial;
    int cuts = 0;
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
    branched += r.branches > 1;
    with_cuts += cuts > 0;
    if (!opt) {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE) << "trial " << trial;
    } else {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "trial " << trial;
      EXPECT_NEAR(r.obj, *opt, 1e-6) << "trial " << trial;
      EXPECT_TRUE(oracle_feasible(d, r.x, 1e-6)) << "trial " << trial;
      EXPECT_NEAR(r.bound, *opt, 1e-6 * (1 + std::fabs(*opt))) << "trial " << trial;
    }
    EXPECT_EQ(model_->nvars, d.n);
    EXPECT_EQ(model_->ncons, d.m) << "trial " << trial;  // the search's cuts leave with it
    for (int j = 0; j < d.n; ++j) {
      EXPECT_EQ(model_->lb[j], d.lb[j]);
      EXPECT_EQ(model_->ub[j], d.ub[j]);
    }
  }
  // The sample must exercise the tree and the tree's cut drivers.
  EXPECT_GT(branched, 80);
  EXPECT_GT(with_cuts, 3) << "branched " << branched;
}

}  // namespace
}  // namespace tarvo_test
