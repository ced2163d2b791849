// Reduced-cost fixing at the root and in the tree, dual fixing, changes
// recorded in the tree (bin-node entries, merged modifications, exact
// continuous bounds) and undone with their node, the path markers, the
// compression of the tree top, gub_fixing and two-column row levels.
#include <gtest/gtest.h>

#include "mip/tighten/tight_internal.h"
#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class RcFixing : public TightTest {
 protected:
  // Root data of a relaxation whose objective is 0, with up cost K of column 0.
  void root_data(double K, double incumbent) {
    bnbdata &b = *bnb_;
    ASSERT_NE(tight_get(&b), nullptr);
    root_.assign(4 * d_.n + d_.m + 4, 0.0);
    b.root_down = reinterpret_cast<float *>(root_.data());
    b.root_up = b.root_down + d_.n;
    b.root_dj = root_.data() + d_.n;
    b.root_x = root_.data() + 2 * d_.n;
    b.root_obj = 0.0;
    b.have_root_data = 1;
    b.root_up[0] = static_cast<float>(K);
    b.best_obj = incumbent, b.cutoff = incumbent, b.bnb_status = 3;
  }
  std::vector<double> root_;
};

TEST_F(RcFixing, RootPassShortensTheRangeOrFixesByTheReducedCost) {
  struct Case {
    double K;
    int up;  // upper bound of column 0 after the pass
  };
  // gap 5, factor 0.9: moving 3 units costs 5.4 > 5 with K = 2; with K = 6
  // one unit already costs more than the gap
  for (const Case c : {Case{2, 2}, Case{6, 0}, Case{0.4, 10}}) {
    SCOPED_TRACE(c.K);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    d.cost = {0, 1};  // a costed objective; column 0's cost enters no objective row
    build(d);
    bnbdata &b = *bnb_;
    b.redcostfix_cutoff = 0.9;
    root_data(c.K, 5.0);
    const int before = b.nfixed_top;
    EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 0);
    EXPECT_EQ(iub(0), c.up);
    EXPECT_EQ(b.ub[0], double(c.up));
    EXPECT_EQ(model_->ub[0], double(c.up));
    EXPECT_EQ(b.nfixed_top - before, c.up == 0 ? 1 : 0);
    expect_activity_current(0);
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, RootPassBoundsAnIntegerWithoutUpperBound) {
  struct Case {
    double K;
    int up;  // upper bound of column 0 after the pass
  };
  // min K x0 + x1 with x0 unbounded above, incumbent 5 over the root's 0:
  // the objective as a row bounds x0 by 12 for K = 0.4 (the reduced-cost
  // range would stop at 13), the reduced cost cuts it for K = 2 and 6, and
  // for a tiny cost the row x0 + x1 <= 100 gives the bound
  for (const Case c : {Case{0.4, 12}, Case{2, 2}, Case{6, 0}, Case{1e-7, 100}}) {
    SCOPED_TRACE(c.K);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    d.cost = {c.K, 1};
    DenseMip solver = d;
    solver.ub[0] = 1e30;
    build(solver);
    bnbdata &b = *bnb_;
    ASSERT_GE(iub(0), 2147483645);
    b.redcostfix_cutoff = 0.9;
    root_data(c.K, 5.0);
    EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 0);
    EXPECT_EQ(iub(0), c.up);
    EXPECT_EQ(b.ub[0], double(c.up));
    EXPECT_EQ(model_->ub[0], double(c.up));
    expect_activity_current(0);
    // every point better than the incumbent keeps the new box (the row
    // bounds x0 by 100, so the bounded copy enumerates the same points)
    d.ub[0] = 100, d.ub[1] = 100;
    const std::vector<double> lo{b.lb[0], b.lb[1]}, hi{std::min(b.ub[0], 100.0), 100.0};
    const auto box = oracle_keeps_bounds(lo, hi);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &x) {
                  return oracle_objective(d, x) >= 5.0 - 1e-9 || box(x);
                }).empty());
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, RangeCutsRoundToTheLevelOfALinkedColumn) {
  // x0 >= level y and x0 <= 10 y, cost K on x0: gap 5 and factor 0.9 leave
  // x0 two units off its relaxation side, and the level rounds that range
  struct Case {
    bool tree;
    double K;
    double level;  // the record's level of x0, 0 for none
    int lo, up;    // x0's bounds after the pass
  };
  const Case cases[] = {
      {false, 2, 6, 0, 0},   {false, 2, 0, 0, 2},   {false, 2, 2, 0, 2},
      {false, -2, 9, 9, 10}, {false, -2, 0, 8, 10}, {true, 2, 6, 0, 0},
      {true, 2, 0, 0, 2},    {true, -2, 9, 9, 10},  {true, -2, 0, 8, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "tree " << c.tree << " K " << c.K << " level " << c.level);
    const double lev = c.level > 0 ? c.level : 1;
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, -lev}, 'G', 0}, {{1, -10}, 'L', 0}}, {c.K, 0});
    d.ub[1] = 1;
    build(d);
    bnbdata &b = *bnb_;
    b.redcostfix_cutoff = 0.9;
    b.prelevel_tree &= ~TIGHT_SIMPLE;  // no bounds from the rows or the objective
    tight_state *t = tight_get(&b);
    ASSERT_NE(t, nullptr);
    if (c.level > 0) {
      t->sc_level = static_cast<double *>(std::calloc(2, sizeof(double)));
      t->sc_bin = static_cast<int *>(std::calloc(2, sizeof(int)));
      t->sc_level[0] = c.level, t->sc_bin[0] = 2;
    }
    const double relax = c.K > 0 ? 0 : 10 * c.K, incumbent = relax + 5;
    std::vector<double> dj{c.K, 0}, x{c.K > 0 ? 0.0 : 10.0, c.K > 0 ? 0.0 : 1.0};
    int root = -1, child = -1;
    if (c.tree) {
      root = make_root(), child = make_child(root);
      b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = relax;
      b.best_obj = incumbent, b.cutoff = incumbent, b.bnb_status = 3;
      int changes = 0;
      ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
      b.relax.redcost = nullptr, b.relax.x = nullptr;
    } else {
      root_data(c.K, incumbent);
      b.root_obj = relax;
      EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 0);
    }
    EXPECT_EQ(ilb(0), c.lo);
    EXPECT_EQ(iub(0), c.up);
    // the points better than the incumbent stay inside
    const std::vector<double> lo{double(ilb(0)), 0}, hi{double(iub(0)), 1};
    const auto box = oracle_keeps_bounds(lo, hi);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  return oracle_objective(d, p) >= incumbent - 1e-9 || box(p);
                }).empty());
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, CountingTheRootFixingsChangesNothing) {
  struct Case {
    double K, cutoff;
    int count;
  };
  // against a cutoff 5 away one unit of K = 6 passes the gap, K = 2 does not;
  // a cutoff 7 away keeps K = 6 too
  for (const Case c : {Case{6, 5, 1}, Case{2, 5, 0}, Case{6, 7, 0}}) {
    SCOPED_TRACE(c.K + c.cutoff);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    d.cost = {0, 1};
    build(d);
    root_data(c.K, 5.0);
    EXPECT_EQ(bnb_count_rec_cost_fixing_ini(bnb_.get(), c.cutoff), c.count);
    EXPECT_EQ(iub(0), 10);
    EXPECT_EQ(model_->ub[0], 10.0);
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, NothingIsFixedWithoutIncumbentOrCutoff) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
  d.cost = {1, 1};
  build(d);
  root_data(6, 5.0);
  bnb_->best_obj = 1e30, bnb_->cutoff = 1e30, bnb_->bnb_status = 0;
  EXPECT_EQ(bnb_rec_cost_fixing_ini(bnb_.get(), 0, nullptr), 0);
  EXPECT_EQ(iub(0), 10);
}

// With the gate closed only the fixing-then-tighten mode runs the bound
// tightening (the row caps both columns at 3); the fixing-only mode and the
// tighten-after-a-fixing mode, which has no fixing to follow, leave the
// bounds alone.
TEST_F(RcFixing, ClosedGateTightensOnlyInTheFixThenTightenMode) {
  struct Case {
    int mode;
    bool tightens;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.mode);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 3}});
    d.cost = {-1, -1};  // both costs pull against the row: no dual fixing
    build(d);
    root_data(6, 5.0);
    bnb_->best_obj = 1e30, bnb_->cutoff = 1e30, bnb_->bnb_status = 0;
    const int r = bnb_rec_cost_fixing_ini(bnb_.get(), c.mode, nullptr);
    if (c.tightens) EXPECT_GT(r, 0);
    else EXPECT_EQ(r, 0);
    EXPECT_EQ(iub(0), c.tightens ? 3 : 10);
    EXPECT_EQ(model_->ub[0], c.tightens ? 3.0 : 10.0);
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, TreeChangesAreRecordedAboveTheNodeAndUndoneWithIt) {
  // x0 general integer in [0, 10], x1 binary; the reduced costs fix x1 and
  // shorten x0 at the child node only
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
  d.ub[1] = 1;
  d.cost = {1, 1};
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  std::vector<double> dj{2.0, 7.0}, x{0, 0};
  b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = 0.0;
  b.best_obj = 5.0, b.cutoff = 5.0, b.bnb_status = 3;
  ASSERT_NE(tight_get(&b), nullptr);
  int changes = 0;
  ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
  EXPECT_EQ(iub(1), 0);           // fixed at its relaxation side
  EXPECT_LT(iub(0), 10);          // range cut
  EXPECT_EQ(changes, 1);          // only fixings count
  EXPECT_EQ(b.ub[1], 1.0);        // the tree-wide bounds stay
  EXPECT_NE(node(child).parent, root);  // carried by nodes inserted above the child
  // a second pass with a larger cost merges into the same nodes
  const int used = b.pool.used;
  dj[0] = 4.0;
  ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
  EXPECT_EQ(b.pool.used, used);
  const int up0 = iub(0);
  // leaving the subtree restores every bound
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(iub(0), 10);
  EXPECT_EQ(iub(1), 1);
  EXPECT_EQ(model_->ub[1], 1.0);
  expect_activity_current(0);
  ASSERT_EQ(node_constructLP(root, child, &b, &inf, 0), 0);
  EXPECT_EQ(iub(0), up0);
  EXPECT_EQ(iub(1), 0);
  b.relax.redcost = nullptr, b.relax.x = nullptr;
}

TEST_F(RcFixing, TreePassUsesTheVariableUpperBoundLinksOfAContinuousColumn) {
  // x continuous in [0, 10] with x <= 10 y1 and x <= 10 y2; the node's
  // relaxation reduced costs are the LP's own (row duals 0)
  struct Case {
    std::vector<double> cost, x;
    double relax_obj, incumbent;
    double x_up;  // x's upper bound after the pass
    int y_lo;     // lower bound of both binaries after the pass
  };
  const Case cases[] = {
      // both binaries off and 3 + 3 > gap 5: x stays at 0
      {{1, 3, 3}, {0, 0, 0}, 0, 5, 0, 0},
      {{1, 2, 2}, {0, 0, 0}, 0, 5, 10, 0},
      // x at 10, dropping to 0 costs 10 > gap 5: x stays positive, both on
      {{-1, 0, 0}, {10, 1, 1}, -10, -5, 10, 1},
      {{-1, 0, 0}, {10, 1, 1}, -10, -0.5, 10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cost[1] + c.incumbent);
    DenseMip d = make_dense_mip(3, 0, 1, {{{1, -10, 0}, 'L', 0}, {{1, 0, -10}, 'L', 0}}, c.cost);
    d.ub[0] = 10;
    build(d, {0});
    bnbdata &b = *bnb_;
    const int root = make_root(), child = make_child(root);
    std::vector<int> links{2, 0, 0, 3, 0, 0};  // y1 = column 1, y2 = column 2, both plain
    b.ivb_col = links.data(), b.ivb_col2 = links.data() + 3;
    std::vector<double> dj = c.cost, x = c.x;
    b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = c.relax_obj;
    b.best_obj = c.incumbent, b.cutoff = c.incumbent, b.bnb_status = 3;
    ASSERT_NE(tight_get(&b), nullptr);
    int changes = 0;
    ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
    EXPECT_EQ(model_->ub[0], c.x_up);
    EXPECT_EQ(ilb(1), c.y_lo);
    EXPECT_EQ(ilb(2), c.y_lo);
    // every point better than the incumbent survives the node's new box
    const std::vector<double> lo{0, double(ilb(1)), double(ilb(2))}, hi{model_->ub[0], 1, 1};
    const auto box = oracle_keeps_bounds(lo, hi);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  return oracle_objective(d, p) >= c.incumbent - 1e-9 || box(p);
                }).empty());
    // leaving the subtree restores the bounds
    int inf = -1;
    ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
    EXPECT_EQ(model_->ub[0], 10.0);
    EXPECT_EQ(ilb(1), 0);
    b.ivb_col = b.ivb_col2 = nullptr;
    b.relax.redcost = nullptr, b.relax.x = nullptr;
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, ASwitchingBinaryPaysForItsColumnsLevel) {
  // x in [0, 10] with x >= 3 y and x <= 10 y; the binary y has no reduced
  // cost of its own, x has K: switching y costs x's move to its level
  struct Case {
    double K, incumbent_gap;
    int ylo, yup;  // y's bounds after the pass
  };
  // |K| level = 6 against gaps 5 and 7
  const Case cases[] = {{2, 5, 0, 0}, {2, 7, 0, 1}, {-2, 5, 1, 1}, {-2, 7, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "K " << c.K << " gap " << c.incumbent_gap);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, -3}, 'G', 0}, {{1, -10}, 'L', 0}}, {c.K, 0});
    d.ub[1] = 1;
    build(d, {0});
    bnbdata &b = *bnb_;
    SClink link{1, 0, 0, 1, 3.0};
    std::vector<int> colpos{1, 1};
    b.sclist.entries = &link, b.sclist.colpos = colpos.data(), b.sclist.count = 1;
    b.lp.colflags[1] |= COLF_SWITCH;
    const int root = make_root(), child = make_child(root);
    const double relax = c.K > 0 ? 0 : 10 * c.K, incumbent = relax + c.incumbent_gap;
    std::vector<double> dj{c.K, 0}, x{c.K > 0 ? 0.0 : 10.0, c.K > 0 ? 0.0 : 1.0};
    b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = relax;
    b.best_obj = incumbent, b.cutoff = incumbent, b.bnb_status = 3;
    int changes = 0;
    ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
    EXPECT_EQ(ilb(1), c.ylo);
    EXPECT_EQ(iub(1), c.yup);
    EXPECT_EQ(changes, c.ylo == c.yup ? 1 : 0);
    const std::vector<double> lo{0, double(ilb(1))}, hi{10, double(iub(1))};
    const auto box = oracle_keeps_bounds(lo, hi);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  return oracle_objective(d, p) >= incumbent - 1e-9 || box(p);
                }).empty());
    b.sclist = SClist{};
    b.relax.redcost = nullptr, b.relax.x = nullptr;
    TearDown();
    SetUp();
  }
}

TEST_F(RcFixing, BinaryFixedInTheTreeBecomesABinNodeEntry) {
  // x0 + x1 >= 2 over binaries at a child where x2 forced x0 and x1 up
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 1}, {{1, 0, 1}, 'L', 1}});
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  // the child's own change: x2 = 1
  node(child).mod.kind = MOD_INT_LB, node(child).mod.index = 2;
  node(child).mod.old_value = 0, node(child).mod.new_value = 1;
  ASSERT_EQ(apply_modification(child, &b, 0, 0, 1), 0);
  std::vector<int> colwork(8), lowslot(3), upslot(3);
  const int r = bnb_ip_tighing(&b, child, 0, nullptr, nullptr, colwork.data(), b.lb, b.ub,
                               iwork_.data(), lowslot.data(), upslot.data());
  EXPECT_GE(r, 1);
  EXPECT_EQ(iub(0), 0);  // x0 <= 1 - x2
  EXPECT_EQ(ilb(1), 1);  // then x1 >= 1
  EXPECT_GE(node(child).binhead, 0);
  EXPECT_EQ(node(child).parent, root);  // binaries need no inserted node
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(iub(0), 1);
  EXPECT_EQ(ilb(1), 0);
  EXPECT_EQ(ilb(2), 0);
  for (int i = 0; i < 2; ++i) expect_activity_current(i);
}

// Dual fixing below a node: binaries the working bounds leave free go into
// the node's bin-node list, a general integer into a node inserted above it,
// and leaving the node undoes both.
TEST_F(RcFixing, TreeDualFixingListsFreeBinariesAtTheNode) {
  DenseMip d = make_dense_mip(3, 0, 10, {{{1, 1, 1}, 'L', 100}});
  d.ub[0] = d.ub[1] = 1;
  d.cost = {1, 1, 1};
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  // one unit of any column costs 50 against a gap of 5
  std::vector<double> dj{50.0, 50.0, 50.0};
  b.best_obj = 5.0, b.cutoff = 5.0, b.bnb_status = 3;
  EXPECT_EQ(bnb_try_fixe_on_tree_use_dual(&b, dj.data(), child, nullptr, nullptr, 0.0), 3);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(iub(j), 0) << j;
  std::vector<int> listed;
  for (int e = node(child).binhead; e >= 0; e = b.pool.bin_nodes[e].next)
    listed.push_back(b.pool.bin_nodes[e].code);
  EXPECT_EQ(listed, (std::vector<int>{~1, ~0}));  // both binaries to 0, newest first
  const int carrier = node(child).parent;
  ASSERT_NE(carrier, root);
  EXPECT_EQ(node(carrier).parent, root);
  EXPECT_EQ(node(carrier).mod.kind, MOD_INT_UB);
  EXPECT_EQ(node(carrier).mod.index, 2);
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(iub(0), 1);
  EXPECT_EQ(iub(1), 1);
  EXPECT_EQ(iub(2), 10);
  expect_activity_current(0);
}

TEST_F(RcFixing, CompressionMakesAChangeBelowTheRootPermanent) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}});
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), leaf = make_child(root);
  // a recorded change above the leaf: x0 <= 0
  int out = -1;
  ASSERT_EQ(make_node_mod_bound(leaf, 1, 0, 0, &b, &out, 0.0, 0, 0, 1, 1), 0);
  const int carrier = node(leaf).parent;
  ASSERT_NE(carrier, root);
  const int fixed_before = b.tree.nfixed;
  bnb_compress_tree_top(&b);
  EXPECT_EQ(node(leaf).parent, root);
  EXPECT_EQ(b.ub[0], 0.0);
  EXPECT_EQ(iub(0), 0);
  EXPECT_EQ(model_->ub[0], 0.0);
  EXPECT_EQ(b.tree.nfixed, fixed_before);  // counted when the carrier was applied
  // a branching child (no recorded change) is left alone
  int inf = -1;
  ASSERT_EQ(node_constructLP(leaf, root, &b, &inf, 0), 0);
  EXPECT_EQ(iub(0), 0);  // permanent now
  bnb_compress_tree_top(&b);
  EXPECT_EQ(node(leaf).parent, root);
}

TEST_F(RcFixing, GubFixingPushesTheOtherSetMembers) {
  // x0 + x1 - x2 <= 0 is not a set row; x0 + x1 + x2 <= 1 is
  build(make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}}));
  bnbdata &b = *bnb_;
  ASSERT_EQ(static_cast<unsigned char>(b.lp.rowclass[0]), 3);
  const int k = b.ip.intmap[0];
  b.ip.ilb[k] = 1;
  lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub);
  int count = 0;
  ASSERT_EQ(gub_fixing(&b, 0, -1, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(iub(1), 0);
  EXPECT_EQ(iub(2), 0);
  EXPECT_EQ(iub(3), 1);
  EXPECT_EQ(b.ub[1], 0.0);
}

TEST_F(RcFixing, TopDualFixingReportsADualBoundBeyondTheCutoff) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}});
  d.cost = {1, 1};
  build(d);
  bnbdata &b = *bnb_;
  b.best_obj = 5.0, b.cutoff = 5.0, b.bnb_status = 3;
  std::vector<double> dj{0.0, 0.0};
  EXPECT_EQ(bnb_try_fixe_on_top_use_dual(&b, dj.data(), 5.0 + 2e-4), -1);
  dj = {10.0, 0.0};
  EXPECT_EQ(bnb_try_fixe_on_top_use_dual(&b, dj.data(), 0.0), 1);
  EXPECT_EQ(iub(0), 0);
  EXPECT_EQ(iub(1), 1);
}

// A semi-continuous column x0 in {0} or [2, 10], switched by the binary x1
// (x0 <= 10 x1), below an incumbent of 5. Sent up by its reduced cost from a
// dual constant of 20, x0 cannot be 0: x1 goes to 1; kept at 0 by a reduced
// cost of 3, its level 2 would cost 6: x1 goes to 0. At the top, over the
// search's own bounds and below a node alike.
TEST_F(RcFixing, DualFixingSetsTheSwitchOfASemiContinuousColumn) {
  struct Case {
    double dx, base;
    int lo, up;  // x1's bounds afterwards
  };
  const Case cases[] = {{-3.0, 20.0, 1, 1}, {3.0, 0.0, 0, 0}, {1.0, 0.0, 0, 1}};
  enum Where { TOP, LOCAL, TREE };
  for (const Case &c : cases)
    for (const Where w : {TOP, LOCAL, TREE}) {
      SCOPED_TRACE(testing::Message() << c.dx << " " << w);
      TearDown();
      SetUp();
      DenseMip d = make_dense_mip(2, 0, 10, {{{1, -10}, 'L', 0}});
      d.ub[1] = 1, d.cost = {1, 1};
      build(d, {0});
      bnbdata &b = *bnb_;
      SClink link{1, 0, -1, 0, 2.0};
      b.sclist.entries = &link, b.sclist.count = 1;
      b.best_obj = 5.0, b.cutoff = 5.0, b.bnb_status = 3;
      const std::vector<double> dj{c.dx, 0.0};
      const int fixes = c.lo == c.up ? 1 : 0;
      int child = -1;
      if (w == TOP) {
        EXPECT_EQ(bnb_try_fixe_on_top_use_dual(&b, dj.data(), c.base), fixes);
        EXPECT_EQ(b.lb[1], c.lo);
        EXPECT_EQ(b.ub[1], c.up);
      } else if (w == LOCAL) {
        EXPECT_EQ(
            bnb_try_fixe_on_local_use_dual(&b, dj.data(), b.ip.ilb, b.ip.iub, b.lb, b.ub, c.base),
            fixes);
      } else {
        child = make_child(make_root());
        EXPECT_EQ(bnb_try_fixe_on_tree_use_dual(&b, dj.data(), child, nullptr, nullptr, c.base),
                  fixes);
        EXPECT_EQ(node(child).binhead >= 0, fixes == 1);  // the switch is free: a list entry
      }
      EXPECT_EQ(ilb(1), c.lo);
      EXPECT_EQ(iub(1), c.up);
      expect_activity_current(0);
      b.sclist = SClist{};
    }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

class Markers : public TightTest {
 protected:
  // A single-change node inserted between node and its parent.
  int carrier(int below, int8_t kind, int col, int64_t oldv, int64_t newv) {
    int N = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &N), 0);
    node_initialize(&bnb_->pool, N, below, node(below).depth);
    node(N).mod = modification{};
    node(N).mod.kind = kind, node(N).mod.index = col;
    node(N).mod.old_value = oldv, node(N).mod.new_value = newv;
    node(N).flags |= NODE_SIDE;
    node_insert_parent(below, N, bnb_.get(), 0);
    return N;
  }
};

TEST_F(Markers, TwoChangesOfOneBoundOnAPathBecomeOne) {
  build(make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 20}}));
  const int root = make_root(), leaf = make_child(root);
  const int low = carrier(leaf, MOD_INT_UB, 0, 7, 5);  // nearer the leaf
  const int high = carrier(low, MOD_INT_UB, 0, 10, 7);
  ASSERT_EQ(node(high).parent, root);
  std::vector<int> lo(2), up(2);
  ASSERT_EQ(bnb_setup_node_markers(bnb_.get(), leaf, lo.data(), up.data(), nullptr, 0, 0, 0), 0);
  EXPECT_EQ(node(leaf).parent, low);
  EXPECT_EQ(node(low).parent, root);
  EXPECT_EQ(node(low).mod.new_value, 5);
  EXPECT_EQ(node(low).mod.old_value, 10);  // the upper node's old value
  EXPECT_EQ(up[bnb_->ip.intmap[0]], low + 1);
  EXPECT_EQ(lo[bnb_->ip.intmap[0]], 0);
}

TEST_F(Markers, ContinuousChangeAgainstTheWorkingBoundsMakesThePathInfeasible) {
  struct Case {
    double lb;
    int expected;
  };
  for (const Case c : {Case{2.2, -1}, Case{2.05, 0}}) {
    SCOPED_TRACE(c.lb);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 20}});
    build(d, {1});
    bnb_->lb[1] = c.lb;
    const int root = make_root(), leaf = make_child(root);
    const int g = carrier(leaf, MOD_INT_UB, 1, 10, 2);  // upper bound 2 of continuous x1
    std::vector<int> lo(1), up(1);
    EXPECT_EQ(bnb_setup_node_markers(bnb_.get(), leaf, lo.data(), up.data(), nullptr, 0, 0, 0),
              c.expected);
    if (c.expected == 0) EXPECT_EQ(node(leaf).parent, root);  // the node went
    else EXPECT_EQ(node(leaf).parent, g);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(TightTest, FixingFactorsOfZeroSwitchThePassesOff) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
  d.cost = {1, 1};
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  // gap 5 below an incumbent of 100, far from what the objective row implies
  std::vector<double> dj{50.0, 50.0}, x{0, 0};
  b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = 95.0;
  b.best_obj = 100.0, b.cutoff = 100.0, b.bnb_status = 3;
  b.redcostfix_cutoff_tree = 0.0;
  int changes = -1;
  EXPECT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(iub(0), 10);
  EXPECT_EQ(bnb_try_fixe_on_tree_use_dual(&b, dj.data(), child, nullptr, nullptr, 0.0), 0);
  EXPECT_EQ(iub(0), 10);
  b.redcostfix_cutoff_tree = 0.9;
  EXPECT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
  EXPECT_EQ(changes, 2);  // both columns fixed at 0 below the child
  EXPECT_EQ(iub(0), 0);
  b.relax.redcost = nullptr, b.relax.x = nullptr;
}

TEST_F(TightTest, TwoColumnRowsGiveTheirPartnerALevelWhenTheBinaryIsOn) {
  // x - 10 y <= 0 with y on at the child: a dual of 2 on the row and a gap of
  // 4 make x at least 10 - 4 / (2 * f)
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, -10}, 'L', 0}});
  d.ub[1] = 1;
  d.cost = {1, 1};
  build(d);
  bnbdata &b = *bnb_;
  ASSERT_EQ(static_cast<unsigned char>(b.lp.rowclass[0]), 12);
  const int root = make_root(), child = make_child(root);
  modification m{};
  m.kind = MOD_INT_LB, m.index = 1, m.old_value = 0, m.new_value = 1;
  node(child).mod = m;
  ASSERT_EQ(apply_modification(child, &b, 0, 0, 1), 0);
  b.best_obj = 5.0, b.bnb_status = 3;
  std::vector<double> dual{2.0};
  int err = -1;
  EXPECT_EQ(bnb_rec_cost_fixing_constraints(&b, dual.data(), child, &err, 4.0), 1);
  EXPECT_EQ(err, 0);
  EXPECT_GE(ilb(0), 7);  // (10 - 4 / (2 f)) / 1 rounded up, f < 1
  EXPECT_LE(ilb(0), 8);
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(ilb(0), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(RcFixing, AColumnTheRowsFixElsewhereGoesToThatValue) {
  // 4 <= x0 <= 4 by its rows while its bounds are [0, 10]: the root pass
  // fixes x0 at 4, the value the rows leave, not at the bound opposite its
  // relaxation side
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 0}, 'G', 4}, {{1, 0}, 'L', 4}});
  d.cost = {0, 1};
  build(d);
  bnbdata &b = *bnb_;
  root_data(2.0, 5.0);
  int lo = 0, up = 0;
  ASSERT_EQ(bnb_ip_fix_j(&b, 0, 0, &lo, &up, nullptr), 2);
  EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 1);
  EXPECT_EQ(ilb(0), 4);
  EXPECT_EQ(iub(0), 4);
  EXPECT_EQ(model_->lb[0], 4.0);
  EXPECT_EQ(model_->ub[0], 4.0);
}

TEST_F(RcFixing, ContinuousTreeChangeIsUndoneToTheExactBound) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
  d.ub[1] = 2.3000000000000003;
  build(d, {1});
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  ASSERT_EQ(tight::tree_record_cont(&b, child, true, 1, 1.7000000000000002), 0);
  EXPECT_EQ(model_->ub[1], 1.7000000000000002);
  const int carrier = node(child).parent;
  ASSERT_NE(carrier, root);
  EXPECT_EQ(node(carrier).mod.kind, MOD_CONT_UB);
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(model_->ub[1], 2.3000000000000003);  // bit for bit
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(TightTest, RootRowDualCapsTheColumnItLinks) {
  // x >= 10 y with a root dual of 2 and a gap of 4: a slack s costs 2 s, so
  // x <= 10 + 4 / (2 f) in any improving solution
  DenseMip d = make_dense_mip(2, 0, 100, {{{1, -10}, 'G', 0}});
  d.ub[1] = 1;
  build(d, {0});
  bnbdata &b = *bnb_;
  b.lp.rowclass[0] = 12;
  std::vector<float> dual{2.0f};
  int counter = 0;
  EXPECT_EQ(bnb_rec_cost_fixing_constraints_ini(&b, dual.data(), &counter, 4.0, 0.9), 1);
  EXPECT_NEAR(b.ub[0], 10 + 4 / 1.8, 1e-9);
  EXPECT_NEAR(model_->ub[0], 10 + 4 / 1.8, 1e-9);
  expect_activity_current(0);
  // a small dual proves nothing
  dual[0] = 0.0005f;
  EXPECT_EQ(bnb_rec_cost_fixing_constraints_ini(&b, dual.data(), &counter, 4.0, 0.9), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(TightTest, AFixingOnBothSidesOfTheRootHoldsForGood) {
  build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}));
  bnbdata &b = *bnb_;
  const int root = make_root(), left = make_child(root), right = make_second_child(root);
  // both children fix x0 to 1; only the left one fixes x1 to 0
  auto add = [&](int g, int code) {
    int e = -1;
    ASSERT_EQ(node_get_freebinNode(&b.pool, &e), 0);
    b.pool.bin_nodes[e].code = code;
    b.pool.bin_nodes[e].next = node(g).binhead;
    node(g).binhead = e;
  };
  add(left, 0);
  add(left, ~1);
  add(right, 0);
  b.cur_node = b.at_node = -1;
  bnb_compress_tree_top(&b);
  EXPECT_EQ(b.lb[0], 1.0);
  EXPECT_EQ(ilb(0), 1);
  EXPECT_EQ(model_->lb[0], 1.0);
  EXPECT_EQ(node(right).binhead, -1);
  ASSERT_GE(node(left).binhead, 0);  // the fixing of x1 stays with its side
  EXPECT_EQ(b.pool.bin_nodes[node(left).binhead].code, ~1);
  EXPECT_EQ(b.pool.bin_nodes[node(left).binhead].next, -1);
  EXPECT_EQ(b.ub[1], 1.0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A semi-continuous link x >= 5y (x <= 20y) whose lower row has root dual 2:
// with gap 5 and factor 0.9 an improving point keeps x - 5y below 5 / 1.8,
// so x <= 7.78 for good; an integer semi-continuous column whose range cut
// ends below its level 5 ends at 0.
TEST_F(RcFixing, SemiContinuousLinksCapTheColumnAndRoundItsRange) {
  for (const bool integer : {false, true}) {
    SCOPED_TRACE(integer);
    DenseMip d = make_dense_mip(3, 0, 20, {{{-5, 1, 0}, 'G', 0}, {{-20, 1, 0}, 'L', 0}});
    d.ub[0] = 1;
    d.cost = {1, 0, 1};  // x's reduced cost is set below; the objective row holds nothing on x
    build(d, integer ? std::vector<int>{} : std::vector<int>{1});
    bnbdata &b = *bnb_;
    root_data(0, 5.0);
    b.redcostfix_cutoff = 0.9;
    std::vector<float> duals{2.0f, 0.0f};
    b.root_row_dual = duals.data();
    SClink link{0, 1, 0, 1, 5.0};
    std::vector<int> colpos{0, 1, 0};
    b.sclist.entries = &link, b.sclist.colpos = colpos.data(), b.sclist.count = 1;
    b.lp.colflags[1] |= COLF_SEMICONT;
    // integer case: x's up cost 1.5 leaves it 3 units (5 / 1.35 = 3.7), below its level
    if (integer) b.root_up[1] = 1.5f;
    EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 0);
    if (integer) {
      EXPECT_EQ(iub(1), 0);
    } else {
      EXPECT_NEAR(b.ub[1], 5 + 5 / 1.8, 1e-9);
      EXPECT_NEAR(model_->ub[1], 5 + 5 / 1.8, 1e-9);
    }
    for (int i = 0; i < 2; ++i) expect_activity_current(i);
    b.sclist = SClist{};
    b.root_row_dual = nullptr;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The same link whose upper row x <= 20y has root dual 2: an improving point
// with y on keeps x above 20 - 5 / 1.8, so the level rises from 5 to that
// value and y's coefficient in the lower row follows (x >= 17.22y). Without
// the loaded matrix kept for the restore nothing changes.
TEST_F(RcFixing, SemiContinuousUpperLinkRaisesTheLevel) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    DenseMip d = make_dense_mip(3, 0, 20, {{{-5, 1, 0}, 'G', 0}, {{-20, 1, 0}, 'L', 0}});
    d.ub[0] = 1;
    d.cost = {1, 0, 1};
    build(d, {1});
    bnbdata &b = *bnb_;
    int dropped = 0;
    if (keep) b.lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    root_data(0, 5.0);
    b.redcostfix_cutoff = 0.9;
    std::vector<float> duals{0.0f, 2.0f};
    b.root_row_dual = duals.data();
    SClink link{0, 1, 0, 1, 5.0};
    std::vector<int> colpos{0, 1, 0};
    b.sclist.entries = &link, b.sclist.colpos = colpos.data(), b.sclist.count = 1;
    b.lp.colflags[1] |= COLF_SEMICONT;
    const double L = 20 - 5 / 1.8;
    EXPECT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), keep ? 1 : 0);
    double a = 0;
    for (int p = model_->acol_beg[0]; p < model_->acol_beg[0] + model_->acol_len[0]; ++p)
      if (model_->arow[p] == 0) a = model_->acoef[p];
    EXPECT_NEAR(a, keep ? -L : -5.0, 1e-9);
    EXPECT_NEAR(link.ratio, keep ? L : 5.0, 1e-9);
    for (int p = b.lp.arow->starts[0]; p < b.lp.arow->starts[1]; ++p)
      if (b.lp.arow->indices[p] == 0) { EXPECT_DOUBLE_EQ(b.lp.arow->values[p], a); }
    b.sclist = SClist{};
    b.root_row_dual = nullptr;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The bound of a box from reduced costs: a reduced cost that points at an
// infinite bound (beyond the 1e-7 noise level) makes the box unbounded, for
// a continuous column as for an integer one; finite bounds add their term.
TEST_F(TightTest, ReducedCostTowardsAnInfiniteBoundLeavesTheBoxUnbounded) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
  d.cost = {1, 1};
  build(d, {1});  // column 1 continuous
  bnbdata &b = *bnb_;
  ASSERT_LT(b.ip.intmap[1], 0);
  const int k0 = b.ip.intmap[0];
  ASSERT_GE(k0, 0);
  struct Case {
    int col;            // column with the reduced cost
    double dj;          // its reduced cost (minimisation)
    bool infinite;      // the bound it points at is infinite
    int nunb;           // expected unbounded count
    double value;       // expected bound when nunb is 0
  };
  const Case cases[] = {
      {1, -1e-6, true, 1, 0}, {1, 1e-6, true, 1, 0},  {1, -1e-6, false, 0, 5.0 - 5e-6},
      {1, 1e-6, false, 0, 5.0 - 2e-6}, {1, -1e-9, true, 0, 5.0}, {0, -1e-6, true, 1, 0},
      {0, -1e-6, false, 0, 5.0 - 5e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "col " << c.col << " dj " << c.dj << " inf " << c.infinite);
    std::vector<double> dj{0, 0}, lo{0, 0}, up{10, 10};
    std::vector<int> ilb(b.ip.ilb, b.ip.ilb + b.ip.nint), iub(b.ip.iub, b.ip.iub + b.ip.nint);
    dj[c.col] = c.dj;
    if (c.col == 1) {
      lo[1] = c.infinite ? -1e30 : -2.0;
      up[1] = c.infinite ? 1e30 : 5.0;
    } else {
      ilb[k0] = c.infinite ? -2147483647 : -2;
      iub[k0] = c.infinite ? 2147483647 : 5;
    }
    int nunb = -1;
    const double v =
        bnb_cal_var_dual_obj_local(&b, dj.data(), ilb.data(), iub.data(), lo.data(), up.data(), 5.0,
                                   &nunb);
    EXPECT_EQ(nunb, c.nunb);
    if (c.nunb == 0) EXPECT_NEAR(v, c.value, 1e-12);
    // The top-level bound over the working bounds answers the same way.
    const double keep[4] = {b.lb[0], b.ub[0], b.lb[1], b.ub[1]};
    b.lb[c.col] = c.col == 1 ? lo[1] : (c.infinite ? -1e30 : -2.0);
    b.ub[c.col] = c.col == 1 ? up[1] : (c.infinite ? 1e30 : 5.0);
    const double top = bnb_cal_dual_obj_top(&b, dj.data(), 5.0);
    b.lb[0] = keep[0], b.ub[0] = keep[1], b.lb[1] = keep[2], b.ub[1] = keep[3];
    if (c.nunb == 0) EXPECT_NEAR(top, c.value, 1e-12);
    else EXPECT_LE(top, -1e29);
  }
}

}  // namespace
}  // namespace tarvo_test
