// Scan-back after dead nodes: with the scan-back switched on for every dead
// node, random integer programs still reach their enumerated optimum under
// every node rule and come back with their bounds as loaded, and the sample
// really moves complements up the tree and reopens failed sides with a
// better bound; with the scan-back switched off nothing moves.
#include <cmath>
#include <cstdlib>
#include <random>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

// General-integer rows with fractional sides: deep enough trees that dead
// nodes share their cause with their ancestors.
DenseMip scan_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(5, 9), nrow(2, 5), coef(-5, 7), cost(-6, 6), ub(1, 4);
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
    r.rhs = std::floor(act * 0.35) + 0.5;
    if (r.sense == 'G') r.rhs = -r.rhs / 3;
    if (r.sense == 'E') r.rhs = std::floor(r.rhs / 2);
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n; ++j) d.ub[j] = ub(gen);
  return d;
}

struct ScanCase {
  int mode;           // ZQ_IPARAM_MIP_TREEREORDERMODE
  int level;          // ZQ_IPARAM_MIP_TREEREORDERLEVEL
  bool expect_moves;  // the sample must move complements
};

class ScanBack : public BnbTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanBack, DeadNodesKeepTheEnumeratedOptimum) {
  const ScanCase sc = GetParam();
  // TARVO_SCAN_HUNT_SEED / TARVO_SCAN_HUNT_TRIALS widen the sample by hand.
  const char *seed_env = std::getenv("TARVO_SCAN_HUNT_SEED");
  const char *trials_env = std::getenv("TARVO_SCAN_HUNT_TRIALS");
  std::mt19937 gen(seed_env ? static_cast<unsigned>(std::atoi(seed_env)) : 7117u);
  const int trials = trials_env ? std::atoi(trials_env) : 120;
  int moves = 0, splits = 0, branched = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const DenseMip d = scan_mip(gen);
    const auto opt = oracle_optimum(d);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 1 + trial % 7);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERMODE, sc.mode);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, sc.level);
    plain();
    load(d);
    const bnb_run r = run();
    ASSERT_EQ(r.rc, 0) << "trial " << trial;
    moves += r.scanback_moves;
    splits += r.scanback_splits;
    branched += r.branches > 1;
    if (!opt) {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE) << "trial " << trial;
    } else {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "trial " << trial;
      EXPECT_NEAR(r.obj, *opt, 1e-6) << "trial " << trial;
      EXPECT_TRUE(oracle_feasible(d, r.x, 1e-6)) << "trial " << trial;
      EXPECT_NEAR(r.bound, *opt, 1e-6 * (1 + std::fabs(*opt))) << "trial " << trial;
    }
    for (int j = 0; j < d.n; ++j) {
      EXPECT_EQ(model_->lb[j], d.lb[j]) << "trial " << trial;
      EXPECT_EQ(model_->ub[j], d.ub[j]) << "trial " << trial;
    }
  }
  EXPECT_GT(branched, 20);
  if (sc.expect_moves) EXPECT_GT(moves, 0);
  else EXPECT_EQ(moves, 0);
  RecordProperty("scanback_moves", moves);
  RecordProperty("scanback_splits", splits);
  // Node bases are kept in the pool: the scan solves the regions from the
  // basis stored with the dead node, and some failed side reopens higher up
  // with a better bound.
  if (!sc.expect_moves) {
    EXPECT_EQ(splits, 0);
  } else if (!seed_env) {
    EXPECT_GT(splits, 0);  // the default sample has some
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScanBack,
                         ::testing::Values(ScanCase{4, 10, true}, ScanCase{2, 10, true},
                                           ScanCase{3, 10, false}, ScanCase{4, 0, false},
                                           ScanCase{1, 10, false}));

}  // namespace
}  // namespace tarvo_test
