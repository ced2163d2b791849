// Node solves start from a basis. Top solves (no basis in the working model)
// of a wide binary model go to the barrier by the size rule, so a node that
// is left without a basis shows as barrier iterations in the tree. Every
// node either goes on from the basis in place or loads its stored one: a
// child taken from the dive list after its sibling was cut off (the tree is
// cut back above it), or after a sibling ended without an optimal basis,
// starts warm like any other.
#include <random>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

// Two knapsack rows over n binaries (n > 7 rows + 7 and every column a
// binary: the size rule sends top solves to the barrier).
DenseMip multi_knapsack(unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(3, 40), c(5, 60);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 2; ++i) {
    std::vector<double> a(n);
    double sum = 0;
    for (double &v : a) sum += v = w(rng);
    rows.push_back({a, 'L', std::floor(sum / 3)});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = -c(rng);
  return make_dense_mip(n, 0, 1, rows, cost);
}

class NodeWarmStart : public BnbTest {
 protected:
  // One search under the branch limit (-1 none); returns its barrier
  // iterations, the nodes solved and the incumbent objective.
  void search(int branch_limit, double *ipm, int *branches, double *obj) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 0);
    // The binary enumeration heuristic settles some of these models at the
    // root; the nodes are what is looked at here.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
    plain();
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    const int rc = bnb_solve(&b, 1);
    EXPECT_TRUE(rc == 0 || (branch_limit >= 0 && rc == ZQERR_BRANCH_LIMIT)) << rc;
    *ipm = b.iter_ipm, *branches = b.branches;
    *obj = b.best_obj;
    bnb_unload(&b);
  }
};

TEST_F(NodeWarmStart, TreeNodesNeverFallBackToATopSolve) {
  int trees = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const DenseMip d = multi_knapsack(seed, 22);
    const std::optional<double> want = oracle_optimum(d);
    ASSERT_TRUE(want.has_value());
    if (seed > 1) {  // a fresh model for each seed, set up as the fixture's
      int rc = 0;
      ZQdeleteModel(&model_);
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
      keep_tree_search(model_);
    }
    load(d);
    double root_ipm = 0, ipm = 0, obj = 0;
    int root_branches = 0, branches = 0;
    search(0, &root_ipm, &root_branches, &obj);
    search(-1, &ipm, &branches, &obj);
    EXPECT_GT(root_ipm, 0) << "the root is a top solve by the barrier";
    EXPECT_EQ(ipm, root_ipm) << "a node after the root was solved by the barrier (" << branches
                             << " nodes)";
    EXPECT_NEAR(obj, *want, 1e-6);
    if (branches >= 9) ++trees;
  }
  EXPECT_GE(trees, 4) << "the models must make trees";
}

}  // namespace
}  // namespace tarvo_test
