// The incumbent update: an objective at zero within noise, and when a new
// incumbent prunes the tree. A point found at a node (an
// integral relaxation, strong branching) prunes the open nodes against the
// cutoff at once, even when it is not taken; a point found away from a node
// (a heuristic between nodes, a try at the top, a nested search) only counts
// in root_incumbents, and the outcome of the next node that is solved
// prunes. Checked on stopped searches of random binary models with their
// enumerated optimum offered from outside.
#include <cmath>
#include <random>
#include <vector>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

class IncumbentUpdate : public BnbTest {
 protected:
  // A plain search of d stopped at its branch limit (b loaded and solved).
  void stopped_search(const DenseMip &d, bnbdata *b) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 4);
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    bnb_solve(b, 1);
  }
};

// An objective within 1e-10 of zero is taken at no better than the global
// bound (minimisation sense), in either sense; a larger one as it is.
TEST_F(IncumbentUpdate, ObjectiveAtZeroWithinNoiseIsTakenAtNoBetterThanTheBound) {
  struct Case {
    int sense;          // 1 minimise, -1 maximise
    double obj, bound;  // offered objective (model sense), best_bound
    double taken;       // best_obj afterwards
  } cases[] = {{1, -3e-11, 5, 5},
               {1, 3e-11, -1, 3e-11},
               {-1, 3e-11, 5, -5},
               {-1, -3e-11, -1, -3e-11},
               {1, -2e-10, 5, -2e-10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "sense " << c.sense << ", objective " << c.obj << ", bound " << c.bound);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(
        load_dense_mip(model_, make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {1, 2, 3}, c.sense)),
        0);
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    b.best_bound = c.bound;
    const double x[3] = {0, 0, 0};
    int st = 0;
    bnb_update_ipsol(&b, x, -1, 0, 0, c.obj, -1.0, &st, 4);
    EXPECT_EQ(b.bnb_status, BNB_INCUMBENT);
    EXPECT_EQ(b.best_obj, c.taken);
    bnb_unload(&b);
  }
}

DenseMip binary_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(10, 13), coef(3, 40), cost(5, 60);
  const int n = ncol(gen);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 2; ++r) {
    DenseRow k;
    double sum = 0;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen)), sum += k.coef.back();
    k.sense = 'L', k.rhs = std::floor(0.4 * sum) + 0.5;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(-cost(gen));
  return make_dense_mip(n, 0, 1, rows, c, 1);
}

// Open nodes (in the lists, the heap or its delay pool) whose bound reaches the cutoff.
int cut_off_waiting(const bnbdata &b) {
  int count = 0;
  auto see = [&](int k) { count += b.pool.nodes[k].bound >= b.cutoff; };
  for (int t = 0; t < b.nlocal; ++t) see(b.dive[t]);
  for (int t = 0; t < b.nbacktrack; ++t) see(b.backtrack[t]);
  for (int t = 0; t < b.heap.count; ++t) see(b.heap.slots[t]);
  for (int t = 0; t < b.heap.delay_count; ++t) see(b.heap.delay[t].node);
  return count;
}

TEST_F(IncumbentUpdate, AwayFromANodeTheNextNodeOutcomePrunesAtANodeAtOnce) {
  std::mt19937 gen(8311);
  int deferred = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const DenseMip d = binary_mip(gen);
    std::vector<double> best;
    const auto opt = oracle_optimum(d, &best);
    if (!opt) continue;
    for (const bool at_node : {false, true}) {
      SCOPED_TRACE(at_node ? "offered again from a node" : "the next node outcome");
      bnbdata b{};
      ASSERT_NO_FATAL_FAILURE(stopped_search(d, &b));
      const bool improves = b.bnb_status == BNB_NO_RESULT ||
                            (b.bnb_status == BNB_INCUMBENT && b.best_obj > *opt + 1e-6);
      if (b.open_nodes < 2 || !improves) {
        bnb_unload(&b);
        continue;
      }
      const int open = b.open_nodes, pending = b.root_incumbents;
      int st = 0;
      bnb_update_ipsol(&b, best.data(), -1, 0, 0, *opt, -1.0, &st, 4);
      ASSERT_EQ(st, 0) << trial;
      ASSERT_EQ(b.best_obj, *opt) << trial;
      EXPECT_EQ(b.root_incumbents, pending + 1) << trial;
      EXPECT_EQ(b.open_nodes, open) << trial << ": the point pruned the tree at once";
      if (cut_off_waiting(b) == 0) {
        bnb_unload(&b);
        continue;
      }
      ++deferred;
      if (at_node) {
        // Not taken (no better than the incumbent), yet found at a node: the
        // tree is pruned.
        bnb_update_ipsol(&b, best.data(), b.root_node, 0, 0, *opt, -1.0, &st, 3);
        EXPECT_EQ(b.best_obj, *opt) << trial;
      } else {
        // Nodes cut off are dropped one by one as they come up; the first
        // node solved prunes the rest.
        b.branch_limit = -1;
        bnb_step_state *step = bnb_step_begin(&b, -1);
        ASSERT_NE(step, nullptr);
        int done = 0;
        for (int k = 0; k < 100 && !done && b.root_incumbents > 0; ++k)
          ASSERT_EQ(bnb_node_step(&b, step, &done), 0) << trial;
        EXPECT_EQ(bnb_step_end(&b, step, 0), 0);
        bnb_step_free(step);
        if (!done) {
          EXPECT_EQ(b.root_incumbents, 0) << trial;
        }
      }
      EXPECT_EQ(cut_off_waiting(b), 0) << trial;
      bnb_unload(&b);
    }
  }
  RecordProperty("deferred", deferred);
  EXPECT_GT(deferred, 6) << "too few stopped searches held nodes the optimum cuts off";
}

}  // namespace
}  // namespace tarvo_test
