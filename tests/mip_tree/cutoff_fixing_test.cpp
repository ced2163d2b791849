// Cut-off fixing in the tree: a column whose one side failed at a node keeps
// the other side above the highest ancestor at which the failed side still
// fails (or for the whole tree when that is the root, or at the node alone),
// and the working model ends at the node's state plus the fixing, with every
// later move agreeing with the path from the root.
//
// Fixture: x0..x5 in [0, 3]; x0 + x1 >= 2 (x0 = 0 fails under x1 <= 1),
// x3 + x2 >= 2 (x3 = 0 fails under x2 <= 1), x4 + x5 >= 4 (x4 = 0 fails
// everywhere). Tree: root R split on x1 (A: x1 <= 1, B: x1 >= 2); A split on
// x2 (N: x2 <= 1, S: x2 >= 2). The fixings are made at N.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class CutoffFixing : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(6, 0, 3,
                         {{{1, 1, 0, 0, 0, 0}, 'G', 2},
                          {{0, 0, 1, 1, 0, 0}, 'G', 2},
                          {{0, 0, 0, 0, 1, 1}, 'G', 4}},
                         {1, 1, 1, 1, 1, 1}));
    bnb_->treereorderlevel = 10;
    R = make_root();
    ASSERT_EQ(make_sons(bnb_.get(), R, 1, 1, 1, 0.5, nullptr, nullptr), 0);
    A = node(R).child2;  // x1 <= 1
    B = node(R).child1;  // x1 >= 2
    ASSERT_EQ(node_constructLP(R, A, bnb_.get(), nullptr, 0), 0);
    ASSERT_EQ(make_sons(bnb_.get(), A, 1, 2, 1, 0.5, nullptr, nullptr), 0);
    N = node(A).child2;  // x2 <= 1
    S = node(A).child1;  // x2 >= 2
    ASSERT_EQ(node_constructLP(A, N, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = N;
  }

  std::vector<int> lower() { return {bnb_->ip.ilb, bnb_->ip.ilb + bnb_->ip.nint}; }
  std::vector<int> upper() { return {bnb_->ip.iub, bnb_->ip.iub + bnb_->ip.nint}; }
  std::vector<double> model_lower() { return {model_->lb, model_->lb + model_->nvars}; }
  std::vector<double> activity() {
    std::vector<double> a(bnb_->lp.row_minres, bnb_->lp.row_minres + bnb_->lp.m);
    a.insert(a.end(), bnb_->lp.row_maxres, bnb_->lp.row_maxres + bnb_->lp.m);
    return a;
  }

  // Fixes column j at lower bound 1 at N (its down side x_j <= 0 failed).
  int fix_up(int j, int *err) { return do_cutoff_branch_tree(bnb_.get(), N, j, 1, 0, err); }

  // The lower bounds the working model holds after moving from N to `to`,
  // and back at N again.
  std::vector<int> lower_at(int to) {
    EXPECT_EQ(node_constructLP(N, to, bnb_.get(), nullptr, 0), 0);
    std::vector<int> l = lower();
    EXPECT_EQ(node_constructLP(to, N, bnb_.get(), nullptr, 0), 0);
    return l;
  }

  int R = -1, A = -1, B = -1, N = -1, S = -1;
};

TEST_F(CutoffFixing, FixingGoesAboveTheHighestAncestorWhereTheFailedSideFails) {
  const std::vector<int> ub0 = upper();
  int err = 0;
  EXPECT_EQ(fix_up(0, &err), 1);
  ASSERT_EQ(err, 0);
  // x0 = 0 fails under x1 <= 1 (A) but not at the root: the fixing sits
  // between R and A and covers S too, not B.
  const int F = node(A).parent;
  ASSERT_NE(F, R);
  EXPECT_EQ(node(F).parent, R);
  EXPECT_EQ(node(R).child2, F);
  EXPECT_EQ(node(F).child1, A);
  EXPECT_EQ(node(F).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(F).mod.index, 0);
  EXPECT_EQ(node(F).mod.new_value, 1);
  EXPECT_EQ(node(F).mod.old_value, 0);
  EXPECT_EQ(node(F).depth, node(A).depth);
  EXPECT_EQ(node(N).parent, A);
  // The working model is N's state plus the fixing, pushed to the model.
  EXPECT_EQ(lower()[0], 1);
  EXPECT_EQ(model_->lb[0], 1.0);
  EXPECT_EQ(upper(), ub0);
  EXPECT_EQ(lower_at(S)[0], 1);
  EXPECT_EQ(lower_at(B)[0], 0);
  EXPECT_EQ(lower_at(R)[0], 0);
  EXPECT_EQ(lower()[0], 1);
  EXPECT_EQ(bnb_->lb[0], 0.0);  // not made tree-wide
}

TEST_F(CutoffFixing, FixingThatHoldsAtTheRootBecomesTreeWide) {
  int err = 0;
  const int used = bnb_->pool.used - bnb_->pool.free_count;
  EXPECT_EQ(fix_up(4, &err), 1);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(bnb_->lb[4], 1.0);
  EXPECT_TRUE(bnb_->ip.iflags[bnb_->ip.intmap[4]] & IPF_TREE_TIGHTENED);
  EXPECT_EQ(bnb_->pool.used - bnb_->pool.free_count, used);  // no node kept
  EXPECT_EQ(node(N).parent, A);
  EXPECT_EQ(node(A).parent, R);
  EXPECT_EQ(lower_at(B)[4], 1);
  EXPECT_EQ(lower_at(R)[4], 1);
}

TEST_F(CutoffFixing, FixingStaysAtTheNodeWhenItsParentsRegionIsFeasible) {
  const std::vector<double> act0 = activity();
  int err = 0;
  EXPECT_EQ(fix_up(3, &err), 1);
  ASSERT_EQ(err, 0);
  const int F = node(N).parent;
  ASSERT_NE(F, A);
  EXPECT_EQ(node(F).parent, A);
  EXPECT_EQ(node(F).mod.index, 3);
  EXPECT_EQ(lower()[3], 1);
  EXPECT_EQ(lower_at(S)[3], 0);
  EXPECT_NE(activity(), act0);  // the fixing counts in the activity sums
}

TEST_F(CutoffFixing, WithoutTreeReorderingTheFixingSitsAboveTheNode) {
  bnb_->treereorderlevel = 0;
  int err = 0;
  EXPECT_EQ(fix_up(0, &err), 1);
  ASSERT_EQ(err, 0);
  const int F = node(N).parent;
  ASSERT_NE(F, A);
  EXPECT_EQ(node(F).parent, A);
  EXPECT_EQ(node(F).mod.index, 0);
  EXPECT_EQ(lower_at(S)[0], 0);
}

TEST_F(CutoffFixing, ScanLeavesEveryOtherBoundAsFound) {
  // The fixing of x0 at A's level, then of x0's already excluded side: the
  // integer bounds, model bounds and activity sums differ from the node's
  // own only by the fixing.
  const std::vector<int> lb0 = lower(), ub0 = upper();
  const std::vector<double> mlb0 = model_lower();
  int err = 0;
  ASSERT_EQ(fix_up(0, &err), 1);
  std::vector<int> expect = lb0;
  expect[0] = 1;
  EXPECT_EQ(lower(), expect);
  EXPECT_EQ(upper(), ub0);
  std::vector<double> mexpect = mlb0;
  mexpect[0] = 1;
  EXPECT_EQ(model_lower(), mexpect);
  const std::vector<double> act = activity();
  EXPECT_EQ(fix_up(0, &err), 0);  // excluded already: nothing recorded
  EXPECT_EQ(activity(), act);
}

TEST_F(CutoffFixing, GeneralIntegerFixingChecksTheOtherCandidatesAtTheNode) {
  // x0 is no binary: the candidates' implied bounds are checked again. x3's
  // lower bound 1 follows from x2 <= 1 at N, so it is recorded for N's
  // subtree only; the position passed over (x1) and the fixed column stay.
  bnb_->prelevel_tree = 2;  // implied-bound fixings
  const int cols[] = {1, 3, 0};
  int err = 0;
  EXPECT_GE(do_cutoff_branch_tree(bnb_.get(), N, 0, 1, 0, &err, 3, cols, 2), 2);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(lower()[3], 1);
  EXPECT_EQ(lower()[1], 0);
  EXPECT_EQ(lower_at(S)[3], 0);
  EXPECT_EQ(bnb_->lb[3], 0.0);
  // Without a candidate list nothing but the fixing moves.
  int err2 = 0;
  EXPECT_EQ(do_cutoff_branch_tree(bnb_.get(), N, 5, 2, 0, &err2), 1);
  EXPECT_EQ(lower()[3], 1);
}

TEST_F(CutoffFixing, CandidatesTheFixingDecidesAreSettledAndCounted) {
  // As above, x0's fixing gives x3 the lower bound 1 at N: x3's floor 0 now
  // lies below it, so x3 is settled; x1 (floor 0 in [0, 1]) and the fixed
  // column's own position stay.
  bnb_->prelevel_tree = 2;
  int marks[] = {1, 3, 0};
  const int floors[] = {0, 0, 0};
  sb_settle st;
  st.marks = marks;
  st.floors = floors;
  st.unsettled = 3;
  int err = 0;
  EXPECT_GE(do_cutoff_branch_tree(bnb_.get(), N, 0, 1, 0, &err, 3, nullptr, 2, &st), 2);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(lower()[3], 1);
  EXPECT_EQ((std::vector<int>(marks, marks + 3)), (std::vector<int>{1, ~3, 0}));
  EXPECT_EQ(st.unsettled, 2);
  EXPECT_EQ(st.settled, 1);
  // A fixing that was in force already settles nothing.
  EXPECT_EQ(do_cutoff_branch_tree(bnb_.get(), N, 0, 1, 0, &err, 3, nullptr, 2, &st), 0);
  EXPECT_EQ(st.unsettled, 2);
  EXPECT_EQ(st.settled, 1);
}

TEST_F(CutoffFixing, SettlingTakesFixedColumnsAndFloorsOutsideTheBounds) {
  // At N: x1 in [0, 1], x2 in [0, 1], the others in [0, 3]; x5 fixed at 2.
  int err = 0;
  ASSERT_EQ(do_cutoff_branch_tree(bnb_.get(), N, 5, 2, 0, &err), 1);
  ASSERT_EQ(do_cutoff_branch_tree(bnb_.get(), N, 5, 2, 1, &err), 1);
  ASSERT_EQ(lower()[5], 2);
  ASSERT_EQ(upper()[5], 2);
  const struct {
    int col, floor;
    bool settled;
  } cases[] = {
      {1, 1, false},  // floor at the upper bound: still inside
      {2, 2, true},   // floor above the upper bound
      {5, 1, true},   // fixed column
      {0, 0, false},
      {3, -1, true},  // floor below the lower bound
      {4, 0, false},  // position passed over (skip)
  };
  const int n = 6;
  std::vector<int> marks, floors;
  for (const auto &c : cases) marks.push_back(c.col), floors.push_back(c.floor);
  marks[3] = ~0;  // settled before: left alone and not counted again
  sb_settle st;
  st.marks = marks.data();
  st.floors = floors.data();
  st.unsettled = n - 1;
  EXPECT_EQ(settle_candidates(bnb_.get(), n, 5, &st), 3);
  EXPECT_EQ(st.unsettled, 2);
  EXPECT_EQ(st.settled, 3);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(marks[i], i == 3 || cases[i].settled ? ~cases[i].col : cases[i].col) << i;
}

TEST_F(CutoffFixing, LocalDualBoundOfTheNodeProvesTheFailedSideUpToTheRoot) {
  // The node's duals bound every box by 10 + (-10) x3; with x3 <= 0 imposed
  // that reaches the cutoff 9 at A and at the root, where the rows, the
  // tightening and the relaxation (value 8 at A) all leave the region
  // feasible: the fixing x3 >= 1 becomes tree-wide.
  solution &r = bnb_->relax;
  if (!r.redcost) ASSERT_EQ(solution_initialize(&r, 6, 3, 0, 0), 0);
  ASSERT_NE(r.redcost, nullptr);
  ASSERT_EQ(r.ncols, 6);
  for (int j = 0; j < 6; ++j) r.redcost[j] = 0.0;
  r.redcost[3] = -10.0;
  r.dualobj = 10.0;
  r.dualflag = 0;
  r.dinfeas = 0.0;
  bnb_->cutoff = 9.0;
  int err = 0;
  EXPECT_GE(fix_up(3, &err), 1);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(bnb_->lb[3], 1.0);
  EXPECT_EQ(lower_at(B)[3], 1);
  // Duals that are not dual feasible prove nothing: x5's fixing stays low.
  r.redcost[5] = -10.0;
  r.redcost[3] = 0.0;
  r.dinfeas = 1e-3;
  EXPECT_GE(do_cutoff_branch_tree(bnb_.get(), N, 2, 0, 1, &err), 1);
  EXPECT_EQ(bnb_->ub[2], 3.0);
}

TEST_F(CutoffFixing, RelaxationWithAClearlyBetterBoundSplitsTheAncestor) {
  // x3 = 0 fails at N but not at A, where its relaxation is worth 8 against
  // N's bound 5, within half the gap to the cutoff 10 and above the global
  // bound: A gets the fixing x3 >= 1 over its old children and a new open
  // child x3 <= 0 with bound 8.
  node(N).bound = 5.0;
  bnb_->best_bound = 5.0;
  bnb_->cutoff = 10.0;
  const int open = bnb_->open_nodes;
  int err = 0, st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 1);  // a basis for the scan to go back to
  ASSERT_TRUE(st == 1 || st == 2);
  std::vector<int> before;
  ASSERT_EQ(bnb_get_basis_with_cuts(bnb_.get(), &before), 0);
  EXPECT_GE(fix_up(3, &err), 1);
  ASSERT_EQ(err, 0);
  std::vector<int> after;
  ASSERT_EQ(bnb_get_basis_with_cuts(bnb_.get(), &after), 0);
  EXPECT_EQ(after, before);  // the scan's solves leave the node's basis in place
  const int C = node(A).child1, F = node(A).child2;
  ASSERT_EQ(node(C).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(C).mod.index, 3);
  EXPECT_EQ(node(N).parent, C);
  EXPECT_EQ(node(S).parent, C);
  ASSERT_EQ(node(F).mod.kind, MOD_INT_UB);
  EXPECT_EQ(node(F).mod.index, 3);
  EXPECT_EQ(node(F).mod.new_value, 0);
  EXPECT_NEAR(node(F).bound, 8.0, 1e-6);
  EXPECT_TRUE(node(F).flags & NODE_IN_HEAP);
  EXPECT_EQ(bnb_->open_nodes, open + 1);
  EXPECT_EQ(lower()[3], 1);
  EXPECT_EQ(lower_at(S)[3], 1);
  EXPECT_EQ(lower_at(B)[3], 0);
}

// The split case in a search split into two trees, x2 and x3 the current
// tree's columns and the others the second tree's: node bounds hold the
// tree's part of the objective. At A with x3 = 0 the tree's part is 2 (x2 =
// 2) against N's bound 1 and the tree's bound 1, and the whole relaxation's
// 8 lies within half the gap between the cutoff 8.5 and N's bound with the
// other tree's 6: the new open node gets the tree's part, 2.
TEST_F(CutoffFixing, RelaxationProofInASearchSplitIntoTreesUsesTheTreesPart) {
  std::vector<int> col_tree{2, 2, 1, 1, 2, 2}, tree_cols{2, 3, 0, 1, 4, 5}, tree_end{2, 6};
  std::vector<double> tree_bound{1.0, 6.0};
  bnb_->ntrees = 2;
  bnb_->cur_tree = 0;
  bnb_->col_tree = col_tree.data();
  bnb_->tree_cols = tree_cols.data();
  bnb_->tree_col_end = tree_end.data();
  bnb_->tree_bound = tree_bound.data();
  bnb_->tree_bound_offset = 0;
  node(N).bound = 1.0;
  bnb_->best_bound = 7.0;
  bnb_->cutoff = 8.5;
  const int open = bnb_->open_nodes;
  int err = 0, st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 1);  // a basis for the scan to go back to
  ASSERT_TRUE(st == 1 || st == 2);
  const int moved = fix_up(3, &err);
  bnb_->ntrees = 0;
  bnb_->cur_tree = -1;
  bnb_->col_tree = bnb_->tree_cols = bnb_->tree_col_end = nullptr;
  bnb_->tree_bound = nullptr;
  EXPECT_GE(moved, 1);
  ASSERT_EQ(err, 0);
  const int C = node(A).child1, F = node(A).child2;
  ASSERT_EQ(node(C).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(C).mod.index, 3);
  EXPECT_EQ(node(N).parent, C);
  ASSERT_EQ(node(F).mod.kind, MOD_INT_UB);
  EXPECT_EQ(node(F).mod.index, 3);
  EXPECT_NEAR(node(F).bound, 2.0, 1e-6);
  EXPECT_EQ(bnb_->open_nodes, open + 1);
}

// x4 = 0 fails everywhere, but a saved basis of the working model that holds
// x4 nonbasic at its upper bound keeps the fixing x4 >= 1 already: no walk
// is made and the fixing sits directly above N. (The relaxation at N has one
// of x4, x5 basic and the other at its upper bound 3.)
TEST_F(CutoffFixing, SavedBasisThatKeepsTheFixingLeavesItAtTheNode) {
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 1);
  ASSERT_TRUE(st == 1 || st == 2);
  std::vector<int> basis;
  ASSERT_EQ(bnb_get_basis_with_cuts(bnb_.get(), &basis), 0);
  const int j = basis[4] == -2 ? 4 : 5;
  ASSERT_EQ(basis[static_cast<size_t>(j)], -2);
  int err = 0;
  EXPECT_EQ(fix_up(j, &err), 1);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(bnb_->lb[j], 0.0) << "not made tree-wide";
  const int F = node(N).parent;
  ASSERT_NE(F, A);
  EXPECT_EQ(node(F).parent, A);
  EXPECT_EQ(node(F).mod.index, j);
  EXPECT_EQ(node(F).mod.kind, MOD_INT_LB);
  EXPECT_EQ(lower()[j], 1);
}

// The fixing of the split case above without a saved basis for the scan's
// solves: none in the working model, or node bases kept in the pool (the
// scan then saves none). The ancestor's region is left unsolved, so the
// fixing sits directly above N and no node opens.
class CutoffFixingBasis : public CutoffFixing, public ::testing::WithParamInterface<bool> {};

TEST_P(CutoffFixingBasis, ScanSolvesNothingWithoutASavedBasis) {
  const bool pooled = GetParam();
  node(N).bound = 5.0;
  bnb_->best_bound = 5.0;
  bnb_->cutoff = 10.0;
  if (pooled) {
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 1);
    ASSERT_TRUE(st == 1 || st == 2);
    node_destroy_BasicPool(&bnb_->bpool);
    ASSERT_EQ(node_create_BasicPool(&bnb_->bpool, 100, bnb_->lp.n, bnb_->lp.m, 16), 0);
    ASSERT_GE(bnb_storebasic_pool(bnb_.get(), N), 0);
  }
  const int open = bnb_->open_nodes;
  int err = 0;
  EXPECT_GE(fix_up(3, &err), 1);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(bnb_->open_nodes, open);
  const int C = node(N).parent;
  EXPECT_EQ(node(C).parent, A);
  EXPECT_EQ(node(C).mod.kind, MOD_INT_LB);
  EXPECT_EQ(node(C).mod.index, 3);
  EXPECT_EQ(lower()[3], 1);
}

INSTANTIATE_TEST_SUITE_P(Basis, CutoffFixingBasis, ::testing::Bool());

// Switching partners with step data after a fixing. Fixture: x0, y1, z2 in
// [0, 7]; x0 - 7 y1 <= 0 (y1 switches x0), z2 <= 7 alone. Step data: x0
// even (3 x0 = 0 mod 2), z2 even too but no partner of anything. Root R
// split on z2; the fixings are made at N (z2 <= 3).
class PartnerSteps : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 7, {{{1, -7, 0}, 'L', 0}, {{0, 0, 1}, 'L', 7}}, {1, 1, 1}));
    R = make_root();
    ASSERT_EQ(make_sons(bnb_.get(), R, 1, 2, 3, 0.5, nullptr, nullptr), 0);
    N = node(R).child2;  // z2 <= 3
    S = node(R).child1;  // z2 >= 4
    ASSERT_EQ(node_constructLP(R, N, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = N;
    tight_state *t = tight_get(bnb_.get());
    ASSERT_NE(t, nullptr);
    t->step_a = static_cast<int *>(std::calloc(6, sizeof(int)));
    t->step_d = t->step_a + 3;
    t->step_a[0] = 3, t->step_d[0] = 2;
    t->step_a[2] = 1, t->step_d[2] = 2;
    bnb_->sb_link_col = static_cast<int *>(std::calloc(3, sizeof(int)));
    bnb_->sb_link_col[0] = 1 + 1;  // x0 switched by y1
  }
  void TearDown() override {
    std::free(bnb_->sb_link_col);
    bnb_->sb_link_col = nullptr;
    TreeTest::TearDown();
  }
  std::pair<int, int> range(int j) {
    const int k = bnb_->ip.intmap[j];
    return {bnb_->ip.ilb[k], bnb_->ip.iub[k]};
  }
  int R = -1, N = -1, S = -1;
};

TEST_F(PartnerSteps, FixingRoundsTheSwitchedColumnsBoundsToItsSteps) {
  // x0 in [1, 5] at N: fixing its switch y1 rounds it to [2, 4] for N's
  // subtree; z2 (in [0, 3], odd upper bound) is nobody's partner and stays.
  ASSERT_EQ(change_int_bounds(bnb_.get(), 0, 1, 5, nullptr, nullptr, N, 0, -1), 1);
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 1), 1);
  EXPECT_EQ(range(0), std::make_pair(2, 4));
  EXPECT_EQ(range(2), std::make_pair(0, 3));
  EXPECT_EQ(bnb_->lb[0], 0.0);  // nothing tree-wide
  EXPECT_EQ(model_->lb[0], 2.0);  // the working model holds N's bounds
  ASSERT_EQ(node_constructLP(N, S, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(range(0), std::make_pair(0, 7));
  ASSERT_EQ(node_constructLP(S, N, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(range(0), std::make_pair(2, 4));
  // Rounded already: nothing more.
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 1), 0);
}

TEST_F(PartnerSteps, OnlyLinkedPartnersWithStepsMoveAndAnEmptyRangeIsReported) {
  ASSERT_EQ(change_int_bounds(bnb_.get(), 0, 1, 5, nullptr, nullptr, N, 0, -1), 1);
  // x0's own partner y1 has no step data; z2 is linked to nothing.
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 0), 0);
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 2), 0);
  EXPECT_EQ(range(0), std::make_pair(1, 5));
  // Without links nothing is a partner.
  std::free(bnb_->sb_link_col);
  bnb_->sb_link_col = nullptr;
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 1), 0);
  EXPECT_EQ(range(0), std::make_pair(1, 5));
  // x0 in [1, 1] holds no even value: the node is infeasible.
  bnb_->sb_link_col = static_cast<int *>(std::calloc(3, sizeof(int)));
  bnb_->sb_link_col[0] = 1 + 1;
  ASSERT_EQ(change_int_bounds(bnb_.get(), 0, 1, 1, nullptr, nullptr, N, 0, -1), 1);
  EXPECT_EQ(round_partner_steps(bnb_.get(), N, 1), -1);
}

}  // namespace
}  // namespace tarvo_test
