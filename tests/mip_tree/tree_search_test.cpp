// The tree machinery end to end on small random MIPs: a plain best-bound
// search built only from the tree operations (node moves, the branching step,
// fathoming) and the search's relaxation solve reaches the brute-force
// optimum of the shared oracle, and leaves the working model at the root's
// bounds when the tree is exhausted.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class TreeSearch : public TreeTest {
 protected:
  // Best objective found (model sense), or nullopt when infeasible.
  std::optional<double> search() {
    bnbdata *b = bnb_.get();
    EXPECT_EQ(solution_initialize(&b->relax, b->lp.n, b->lp.m, 0, 0), 0);
    const double sense = b->lp.objsign;
    double best = 1e30;
    const int root = make_root(-1e30);
    int at = root;
    EXPECT_EQ(heap_insert(&b->heap, root, &b->pool), 0);
    b->open_nodes = 1;
    int guard = 0;
    while ((!heap_isEmpty(&b->heap) || b->nlocal > 0) && ++guard < 20000) {
      int k;
      if (b->nlocal > 0) {
        k = b->dive[--b->nlocal];
        node(k).flags &= static_cast<uint8_t>(~NODE_IN_LIST);
      } else {
        EXPECT_EQ(heap_extractBest(&b->heap, &k, &b->pool), 0);
      }
      --b->open_nodes;
      int inf = -1;
      EXPECT_EQ(node_constructLP(at, k, b, &inf, 0), 0);
      at = k;
      b->cur_node = k;
      bool done = inf >= 0 || node(k).bound >= best - 1e-9;
      if (!done) {
        int st = 0;
        bnb_optimizeLP(b, &st, 0, node(k).bound, 0);
        done = !(st == 1 || st == 2);
        if (!done) {
          const double z = sense * model_->sol->pobj;
          node(k).bound = std::max(node(k).bound, z);
          if (z >= best - 1e-9) {
            done = true;
          } else if (ipdata_is_x_int(&b->ip, model_->sol->x, nullptr, 0, 1e-6, 1e-6)) {
            best = z;
            done = true;
          } else {
            EXPECT_EQ(solution_load(&b->relax, b, 0, nullptr), 0);
            int resolve = 0, finished = 0;
            EXPECT_EQ(node_branchandSpawnChildren(k, b, &resolve, 0, &finished, 0), 0);
            done = finished != 0;
            if (resolve) {  // a column was fixed for this subtree: solve the node again
              EXPECT_EQ(heap_insert(&b->heap, k, &b->pool), 0);
              ++b->open_nodes;
            }
          }
        }
      }
      // Strong-branching trials offer integral points to the search's incumbent
      // update; this loop keeps its own best value and hands the record back
      // without an incumbent (the incumbent bookkeeping is the driver's).
      if (b->bnb_status == 3) {
        best = std::min(best, sense * b->best_obj);
        b->bnb_status = 0;
      }
      if (done && k != root) {
        EXPECT_EQ(node_fathom_dead(k, b), 0);
        at = b->cur_node;
      }
    }
    EXPECT_LT(guard, 20000);
    EXPECT_EQ(b->open_nodes, 0);
    // Back at the root: every integer bound is the root's.
    EXPECT_EQ(node_constructLP(at, root, b, nullptr, 0), 0);
    for (int j = 0; j < b->lp.n; ++j) {
      EXPECT_EQ(model_->lb[j], lb_[j]);
      EXPECT_EQ(model_->ub[j], ub_[j]);
    }
    if (best >= 1e30) return std::nullopt;
    return sense * best;
  }
};

DenseMip random_mip(std::mt19937 &rng, int objsense) {
  const int n = 5, m = 3;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), i == 2 ? 'G' : 'L', 0};
    for (double &c : r.coef) c = static_cast<double>(static_cast<int>(rng() % 11) - 3);
    r.rhs = i == 2 ? -4.0 : 7.0 + static_cast<double>(rng() % 9);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = static_cast<double>(static_cast<int>(rng() % 13) - 6) + 0.5;
  return make_dense_mip(n, 0, 3, rows, cost, objsense);
}

TEST_F(TreeSearch, RandomMipsReachTheBruteForceOptimumWithAndWithoutStrongBranching) {
  for (int sbl : {0, 10}) {
    std::mt19937 rng(17);
    int branched = 0, trials = 0;
    for (int t = 0; t < 12; ++t) {
      const DenseMip d = random_mip(rng, t % 2 ? -1 : 1);
      const auto expected = oracle_optimum(d);
      TearDown();
      SetUp();
      build(d);
      bnb_->strongbranchlevel = sbl;
      const auto got = search();
      ASSERT_EQ(got.has_value(), expected.has_value()) << "model " << t << " level " << sbl;
      if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-6) << "model " << t << " level " << sbl;
      }
      branched += bnb_->pool.used > 3;
      for (int k = 0; k < bnb_->ip.nint; ++k) trials += bnb_->tree.pc.up_trials[k];
    }
    EXPECT_GT(branched, 3) << sbl;
    if (sbl) EXPECT_GT(trials, 0);
    else EXPECT_EQ(trials, 0);
  }
}

}  // namespace
}  // namespace tarvo_test
