// Branching on a cut over one objective-cost class. A best-bound search
// whose every branching goes through the branching step with the column
// split's estimates at zero (so a class cut is taken wherever one is
// built, and sons marked for a column split are split at once) reaches the
// enumerated optimum on random models of three cost classes over binaries
// and small integers, and does branch on class cuts; solves of such models
// through the MIP entry keep it too, under every branching setting.
// A first son whose right-hand side is the cut's least value fixes the
// terms instead of holding the cut: the first term as its own change, the
// 0/1 terms as bin-node entries, a general integer by a node chained above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class BranchCutClass : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      std::free(bnb_->obj_class);
      bnb_->obj_class = nullptr;
    }
    TreeTest::TearDown();
  }
  void load(const DenseMip &d) {
    build(d);
    bnb_->zero_tol = 1e-10;
    bnb_->cut_round = -1;
    bnb_->strongbranchlevel = 10;  // cut branching tried down to depth 10
    submip::objective_analysis(bnb_.get());
    for (int j = 0; j < d.n; ++j)
      bnb_->int_cost_max = std::max(bnb_->int_cost_max, std::fabs(d.cost[j]));
  }
  // Branches node k at the loaded relaxation point on its most fractional
  // column, with zero column estimates.
  void branch(int k) {
    bnbdata *b = bnb_.get();
    const int nint = b->ip.nint;
    b->cut_round = -1;
    std::vector<int> cols(b->lp.n + 1), ints(b->lp.n + 1);
    std::vector<double> fracs(b->lp.n + 1);
    int nsecond = 0, nfixfrac = 0;
    int n = ipdata_x_vio_list(&b->ip, b->relax.x, cols.data(), &nsecond, &nfixfrac, 0, b->inttol,
                              b->relinttol);
    ASSERT_GT(n, 0);
    ipdata_compute_fracs(&b->ip, b->relax.x, &n, cols.data(), ints.data(), fracs.data(), 0);
    int pick = 0;
    for (int i = 1; i < n; ++i)
      if (std::fabs(std::fabs(fracs[i]) - 0.5) < std::fabs(std::fabs(fracs[pick]) - 0.5))
        pick = i;
    for (int i = 0; i < nint; ++i) b->ip.pc_dn[i] = b->ip.pc_up[i] = 0;
    ASSERT_EQ(do_the_branch(b, k, fracs[pick], b->relax.obj, n, cols[pick], ints[pick], nullptr, 0),
              0);
  }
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
        // Solved with the pool's cuts, as a solve inside the search is.
        int st = 0;
        EXPECT_EQ(ZQuseCuts(model_), 0);
        bnb_optimizeLP(b, &st, 0, node(k).bound, 0);
        ZQunuseCuts(model_);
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
            branch(k);
          }
        }
      }
      // Sons solved with the cut offer integral points to the incumbent
      // update; this loop keeps its own best value.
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
    if (best >= 1e30) return std::nullopt;
    return sense * best;
  }
};

// n columns: the first half binaries, the rest integers in [0, 3]; three
// knapsack rows and one cover row; costs from three classes (one of them
// negative in the minimised sense).
DenseMip random_class_model(std::mt19937 &gen, int n, int objsense) {
  std::vector<DenseRow> rows;
  for (int i = 0; i < 3; ++i) {
    DenseRow r{std::vector<double>(n), 'L', 0};
    for (double &c : r.coef) c = static_cast<double>(1 + gen() % 7);
    r.rhs = 9.5 + static_cast<double>(gen() % 8);
    rows.push_back(r);
  }
  DenseRow cover{std::vector<double>(n), 'G', 2.5};
  for (double &c : cover.coef) c = gen() % 3 ? 1.0 : 0.0;
  rows.push_back(cover);
  const double classes[3] = {3, 5, -2};
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[j] = -objsense * classes[j % 3];
  std::shuffle(cost.begin(), cost.end(), gen);
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost, objsense);
  for (int j = n / 2; j < n; ++j) d.ub[j] = 3;
  return d;
}

TEST_F(BranchCutClass, SearchBranchingOnClassCutsKeepsTheEnumeratedOptimum) {
  std::mt19937 gen(8122);
  int cut_sons = 0, solved = 0;
  for (int t = 0; t < 40; ++t) {
    const DenseMip d = random_class_model(gen, 8 + t % 3, t % 2 ? -1 : 1);
    const auto expected = oracle_optimum(d);
    TearDown();
    SetUp();
    load(d);
    ASSERT_EQ(bnb_->obj_nclasses, 3);
    const auto got = search();
    ASSERT_EQ(got.has_value(), expected.has_value()) << "model " << t;
    if (expected) {
      EXPECT_NEAR(*got, *expected, 1e-6) << "model " << t;
      ++solved;
    }
    cut_sons += bnb_->cut_branch_count;
  }
  EXPECT_GT(solved, 25);
  EXPECT_GT(cut_sons, 0);
}

// k sites: y_j binary opens site j (cost 7 or 11), x_j in [0, 3] ships
// from it (cost 2 or 3) only when open (x_j <= 3 y_j); the shipments meet
// a demand and two capacity rows.
DenseMip random_site_model(std::mt19937 &gen, int k) {
  const int n = 2 * k;
  std::vector<DenseRow> rows;
  for (int j = 0; j < k; ++j) {
    DenseRow link{std::vector<double>(n, 0.0), 'L', 0};
    link.coef[k + j] = 1;
    link.coef[j] = -3;
    rows.push_back(link);
  }
  DenseRow demand{std::vector<double>(n, 0.0), 'G', 0};
  for (int j = 0; j < k; ++j) demand.coef[k + j] = 1;
  demand.rhs = 4.5 + static_cast<double>(gen() % 5);
  rows.push_back(demand);
  for (int i = 0; i < 2; ++i) {
    DenseRow cap{std::vector<double>(n, 0.0), 'L', 0};
    for (int j = 0; j < k; ++j) cap.coef[k + j] = static_cast<double>(1 + gen() % 4);
    cap.rhs = 12.5 + static_cast<double>(gen() % 8);
    rows.push_back(cap);
  }
  std::vector<double> cost(n);
  for (int j = 0; j < k; ++j) {
    cost[j] = gen() % 2 ? 7 : 11;
    cost[k + j] = gen() % 2 ? 2 : 3;
  }
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost, 1);
  for (int j = k; j < n; ++j) d.ub[j] = 3;
  return d;
}

TEST_F(BranchCutClass, SolvesThroughTheMipEntryKeepTheEnumeratedOptimum) {
  constexpr int kTreeCutsDefault = 53246;  // ZQ_IPARAM_MIP_CUTLEVEL_TREE default
  constexpr int kObjectiveCutBit = 0x800;
  struct Setting {
    int sbl, rule, tree_cuts;
  };
  std::vector<Setting> settings;
  for (int sbl : {0, 10})
    for (int rule : {0, 2})
      for (int cuts : {kTreeCutsDefault, kTreeCutsDefault & ~kObjectiveCutBit})
        settings.push_back({sbl, rule, cuts});
  std::mt19937 gen(8123);
  for (int t = 0; t < 24; ++t) {
    const DenseMip d = t < 16 ? random_class_model(gen, 11 + t % 3, t % 2 ? -1 : 1)
                              : random_site_model(gen, 6);
    const auto expected = oracle_optimum(d);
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
      if (!expected) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *expected, 1e-6);
    }
  }
}

TEST_F(BranchCutClass, FirstSonAtTheLeastValueFixesEveryTerm) {
  // x0, x1 binaries, x2 in [0, 3]; the cut x0 - x1 + x2 has least value -1.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 4}}, {1, -1, 1});
  d.ub[2] = 3;
  struct Case {
    double rhs_le;
    bool fixes;
  };
  for (const Case c : {Case{-1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.rhs_le);
    TearDown();
    SetUp();
    load(d);
    const int root = make_root(0);
    bnb_->cur_node = root;
    const int lits[3] = {0, ~1, 2};
    int cut = -1;
    ASSERT_EQ(add_cut_son(bnb_.get(), 3, lits, &cut), 1);
    cut_branch_marks marks;
    marks.fix_le = 1;
    int a = -1, b = -1;
    ASSERT_EQ(make_cut_sons(bnb_.get(), root, cut, 2, true, c.rhs_le, c.rhs_le + 1, 0, 0, &a, &b,
                            &marks),
              0);
    EXPECT_EQ(node(b).mod.kind, MOD_CUT_GE);
    if (!c.fixes) {
      EXPECT_EQ(node(a).mod.kind, MOD_CUT_LE);
      EXPECT_EQ(node(a).binhead, -1);
      EXPECT_EQ(node(a).parent, root);
      continue;
    }
    // x0 to 0 as the son's own change, x1 to 1 by a bin-node entry, x2 to
    // 0 by a node between the root and the son.
    EXPECT_EQ(node(a).mod.kind, MOD_INT_UB);
    EXPECT_EQ(node(a).mod.index, 0);
    EXPECT_EQ(node(a).mod.new_value, 0);
    ASSERT_GE(node(a).binhead, 0);
    EXPECT_EQ(bnb_->pool.bin_nodes[node(a).binhead].code, 1);
    EXPECT_EQ(bnb_->pool.bin_nodes[node(a).binhead].next, -1);
    const int chain = node(a).parent;
    ASSERT_NE(chain, root);
    EXPECT_EQ(node(chain).parent, root);
    EXPECT_EQ(node(root).child1, chain);
    EXPECT_EQ(node(chain).child1, a);
    EXPECT_EQ(node(chain).mod.kind, MOD_INT_UB);
    EXPECT_EQ(node(chain).mod.index, 2);
    EXPECT_EQ(node(chain).mod.old_value, 3);
    EXPECT_EQ(node(chain).mod.new_value, 0);
    // Moving to the son puts every term at its least-value bound.
    int inf = -1;
    ASSERT_EQ(node_constructLP(root, a, bnb_.get(), &inf, 0), 0);
    EXPECT_EQ(model_->ub[0], 0);
    EXPECT_EQ(model_->lb[1], 1);
    EXPECT_EQ(model_->ub[2], 0);
    ASSERT_EQ(node_constructLP(a, root, bnb_.get(), &inf, 0), 0);
    EXPECT_EQ(model_->ub[2], 3);
  }
}

TEST_F(BranchCutClass, SonMarkedForAColumnSplitIsLeftOutOfTheQueues) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {1, -1, 1});
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "first son marked" : "second son marked");
    TearDown();
    SetUp();
    load(d);
    const int root = make_root(0);
    bnb_->cur_node = root;
    const int lits[2] = {0, 2};
    int cut = -1;
    ASSERT_EQ(add_cut_son(bnb_.get(), 2, lits, &cut), 1);
    cut_branch_marks marks;
    (le ? marks.split_le : marks.split_ge) = 1;
    int a = -1, b = -1;
    ASSERT_EQ(make_cut_sons(bnb_.get(), root, cut, 2, true, 0, 1, 0, 0, &a, &b, &marks), 0);
    const int marked = le ? a : b, queued = le ? b : a;
    // Only the other son waits; the marked one is a side node of the tree
    // that the branching step splits on the column.
    EXPECT_EQ(bnb_->open_nodes, 1);
    EXPECT_EQ(bnb_->heap.count, 1);
    EXPECT_EQ(bnb_->heap.slots[0], queued);
    EXPECT_TRUE(node(marked).flags & NODE_SIDE);
    EXPECT_FALSE(node(marked).flags & (NODE_IN_LIST | NODE_IN_HEAP));
    EXPECT_EQ(node(marked).parent, root);
  }
}

}  // namespace
}  // namespace tarvo_test
