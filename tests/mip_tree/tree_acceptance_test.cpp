// The relaxation snapshot's cleaning of tiny reduced costs (by the basis, by
// the tolerances when the interior-point solution is asked for, and with the
// signs reversed when maximising), the diagnostics of node moves going to
// the model log and never to standard output, and continuous bound changes
// of node modifications applied at full double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// min s*(x0 - x1 - 2 x3) over [0, 5] with x2 fixed at 2:
//   x1 + x3 <= 7, x0 + x2 >= 1.
// The optimum has x0 at its lower bound, x1 = 2 basic, x2 fixed, x3 = 5 at
// its upper bound. The maximising copy (s = -1) has the same point.
class Snapshot : public TreeTest {
 protected:
  void solve_relaxation(int objsense) {
    DenseMip d = make_dense_mip(4, 0, 5, {{{0, 1, 0, 1}, 'L', 7}, {{1, 0, 1, 0}, 'G', 1}},
                                {1.0 * objsense, -1.0 * objsense, 0, -2.0 * objsense}, objsense);
    d.lb[2] = d.ub[2] = 2;
    build(d);
    ASSERT_EQ(solution_initialize(&bnb_->relax, 4, 2, 0, 0), 0);
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_NEAR(model_->sol->x[0], 0.0, 1e-9);
    ASSERT_NEAR(model_->sol->x[1], 2.0, 1e-9);
    ASSERT_NEAR(model_->sol->x[3], 5.0, 1e-9);
    std::vector<int> rb(2);
    ASSERT_EQ(ZQgetBasis(model_, basis_.data(), rb.data()), 0);
    ASSERT_EQ(basis_[0], -1);  // at lower
    ASSERT_GE(basis_[1], 0);   // basic
    ASSERT_EQ(basis_[3], -2);  // at upper
  }
  // Loads the snapshot after the solve's reduced costs were replaced by dj.
  std::vector<double> cleaned(const std::vector<double> &dj) {
    for (int j = 0; j < 4; ++j) model_->sol->dj[j] = dj[j];
    std::vector<int> cb(4);
    EXPECT_EQ(solution_load(&bnb_->relax, bnb_.get(), 1, cb.data()), 0);
    return std::vector<double>(bnb_->relax.redcost, bnb_->relax.redcost + 4);
  }
  std::vector<int> basis_ = std::vector<int>(4);
};

TEST_F(Snapshot, TinyReducedCostsKeepOnlyTheSignTheirBoundStatusAllows) {
  const double t = 5e-9;
  struct Case {
    const char *what;
    int objsense;
    int ipmsol;  // 1: the tolerance rule, no basis read
    std::vector<double> dj, expected;
  };
  const Case cases[] = {
      // x0 at lower, x1 basic, x2 fixed, x3 at upper
      {"basis rule, right signs", 1, 0, {t, t, t, -t}, {t, 0, t, -t}},
      {"basis rule, wrong signs", 1, 0, {-t, -t, -t, t}, {0, 0, -t, 0}},
      {"basis rule, larger values stay", 1, 0, {-2e-8, 3e-8, 1, 2e-8}, {-2e-8, 3e-8, 1, 2e-8}},
      {"basis rule, maximising", -1, 0, {-t, t, t, t}, {-t, 0, t, t}},
      {"basis rule, maximising, wrong signs", -1, 0, {t, t, t, -t}, {0, 0, t, 0}},
      {"tolerance rule, right signs", 1, 1, {t, t, 0, -t}, {t, 0, 0, -t}},
      {"tolerance rule, wrong signs", 1, 1, {-t, -t, 0, t}, {0, 0, 0, 0}},
      {"tolerance rule, maximising", -1, 1, {-t, t, 0, t}, {-t, 0, 0, t}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    solve_relaxation(c.objsense);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, c.ipmsol);
    const std::vector<double> got = cleaned(c.dj);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(got[j], c.expected[j]) << "column " << j;
    TearDown();
    SetUp();
  }
}

class MoveLog : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1}));
    ZQsetModelLogfunc(model_, collect, &log_);
  }
  void TearDown() override {
    if (model_) ZQsetModelLogfunc(model_, nullptr, nullptr);
    TreeTest::TearDown();
  }
  std::string log_;
};

TEST_F(MoveLog, NodesOfTwoTreesAreReportedInTheModelLogOnly) {
  const int a = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), a, 2, 0, 4, 0.5, nullptr, nullptr), 0);
  const int b = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), b, 2, 1, 4, 0.5, nullptr, nullptr), 0);
  ASSERT_EQ(node_constructLP(a, node(a).child1, bnb_.get(), nullptr, 0), 0);
  log_.clear();
  ::testing::internal::CaptureStdout();
  const int rc = node_constructLP(node(a).child1, node(b).child2, bnb_.get(), nullptr, 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 2015);
  EXPECT_EQ(out, "");
  EXPECT_NE(log_.find("both have parent=-1"), std::string::npos) << log_;
}

TEST_F(MoveLog, EachMoveIsLoggedAboveMipPrintLevelTen) {
  const int root = make_root();
  ASSERT_EQ(make_sons(bnb_.get(), root, 2, 0, 4, 0.5, nullptr, nullptr), 0);
  const int up = node(root).child1;
  for (int level : {10, 11}) {
    SCOPED_TRACE(level);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, level);
    log_.clear();
    ::testing::internal::CaptureStdout();
    int inf = 0;
    ASSERT_EQ(node_constructLP(root, up, bnb_.get(), &inf, 0), 0);
    ASSERT_EQ(node_constructLP(up, root, bnb_.get(), &inf, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const std::string line = "\nApplied node specific modifications, current:" +
                             std::to_string(up) + ", prev:" + std::to_string(root) +
                             ", num_infeas:-1";
    EXPECT_EQ(log_.find(line) != std::string::npos, level == 11) << log_;
  }
}

class ContinuousKinds : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    DenseMip d = make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 8}}, {1, 1});
    d.lb[1] = 0.1;
    d.ub[1] = 7.3;
    build(d, true, {1});
  }
};

TEST_F(ContinuousKinds, BoundsAreAppliedAndRestoredAtFullPrecision) {
  struct Case {
    int8_t kind;
    double old_value, new_value;
  };
  const double third = 1.0 / 3.0, tenth_plus = 0.1 + 1e-13;
  for (const Case c : {Case{MOD_CONT_UB, 7.3, 6 + third}, Case{MOD_CONT_LB, 0.1, third},
                       Case{MOD_CONT_LB, 0.1, tenth_plus}}) {
    SCOPED_TRACE(int(c.kind));
    const int root = make_root();
    int k;
    ASSERT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, root, 1);
    modification m{};
    m.kind = c.kind;
    m.index = 1;
    m.old_value = mod_setd(c.old_value);
    m.new_value = mod_setd(c.new_value);
    node(k).mod = m;
    apply_modification(k, bnb_.get(), 0, 1, 1);
    EXPECT_EQ(c.kind == MOD_CONT_UB ? model_->ub[1] : model_->lb[1], c.new_value);
    undo_modification(k, bnb_.get(), 0, 1, 1);
    EXPECT_EQ(model_->lb[1], 0.1);
    EXPECT_EQ(model_->ub[1], 7.3);
  }
}

// Pruning that empties a whole subtree: each dead leaf's fathom climbs and
// frees its ancestors while the prune still walks its own list of dead nodes.
class DeepPrune : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 9, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1}));
    bnb_->in_tree = 1;
    bnb_->node_obj_min = 1e30;
  }
  // Takes node k out of the heap or dive list, as the loop does before it
  // solves and splits the node.
  void take(int k) {
    bnbdata &b = *bnb_;
    if (node(k).flags & NODE_IN_HEAP) {
      ASSERT_EQ(heap_find_and_remove(&b.heap, k, &b.pool), 0);
      --b.open_nodes;
    } else if (node(k).flags & NODE_IN_LIST) {
      for (int i = 0; i < b.nlocal; ++i)
        if (b.dive[i] == k) {
          for (int t = i; t + 1 < b.nlocal; ++t) b.dive[t] = b.dive[t + 1];
          --b.nlocal;
          break;
        }
      node(k).flags &= static_cast<uint8_t>(~NODE_IN_LIST);
      --b.open_nodes;
    }
  }
  std::pair<int, int> split(int k, int col) {
    take(k);
    EXPECT_EQ(make_sons(bnb_.get(), k, 1, col, 4, 0.5, nullptr, nullptr), 0);
    return {node(k).child1, node(k).child2};
  }
};

TEST_F(DeepPrune, DeadSubtreesLeaveTheTreeWholeAndTheRestStays) {
  // root -> (a, b); a -> (c, d); c -> (e, f); b -> (g, h); open leaves e f d g h
  const int root = make_root();
  auto [a, b] = split(root, 0);
  auto [c, d] = split(a, 1);
  auto [e, f] = split(c, 2);
  auto [g, h] = split(b, 1);
  for (int k : {root, a, b, c}) node(k).bound = 1;
  node(e).bound = 11, node(f).bound = 12, node(d).bound = 13;  // all of a's subtree dies
  node(g).bound = 3, node(h).bound = 15;
  ASSERT_EQ(bnb_->open_nodes, 5);
  const int free_before = bnb_->pool.free_count;
  bnb_->cutoff = 10;
  bnb_->best_bound = 1;
  ASSERT_EQ(bnb_prune_treebds(bnb_.get()), 0);
  EXPECT_EQ(bnb_->open_nodes, 1);
  EXPECT_EQ(bnb_->heap.count + bnb_->nlocal, 1);
  EXPECT_EQ(bnb_->pool.free_count - free_before, 6);  // e f d h and the emptied c and a
  EXPECT_EQ(bnb_->best_bound, 3);
  // Only g is left under the root, through b.
  EXPECT_EQ(node(root).flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD2);
  EXPECT_EQ(node(root).child2, b);
  EXPECT_EQ(node(b).flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1);
  EXPECT_EQ(node(b).child1, g);
  int out = -1;
  if (bnb_->heap.count) {
    ASSERT_EQ(heap_extractBest(&bnb_->heap, &out, &bnb_->pool), 0);
  } else {
    out = bnb_->dive[0];
  }
  EXPECT_EQ(out, g);
  (void)e, (void)f, (void)d, (void)h;
}

}  // namespace
}  // namespace tarvo_test
