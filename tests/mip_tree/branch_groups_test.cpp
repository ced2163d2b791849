// The branching step's candidate handling: priority groups placed at the end
// of the list, candidates fixed by implications before branching (recorded
// at the node, or tree-wide at the root, and a node left without candidates
// solved again), and rule 5's pick of the candidate with the most fixed
// neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class PriorityGroups : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(5, 0, 9, {{{1, 1, 1, 1, 1}, 'L', 30}}, {1, 1, 1, 1, 1}));
  }
};

TEST_F(PriorityGroups, GroupOfTheHighestFractionalPriorityGoesToTheEnd) {
  struct Case {
    const char *what;
    std::vector<int> prio;        // per column, empty: no priorities
    std::vector<double> fracs;    // per candidate (candidates are columns 0..4)
    std::vector<int> group;       // columns expected in the group (any order)
  };
  const std::vector<Case> cases = {
      {"no priorities", {}, {.5, .5, .5, .5, .5}, {0, 1, 2, 3, 4}},
      {"one priority", {2, 2, 2, 2, 2}, {.5, .5, .5, .5, .5}, {0, 1, 2, 3, 4}},
      {"top two", {1, 3, 0, 3, 2}, {.5, .5, .5, .5, .5}, {1, 3}},
      {"integral top passed over", {1, 3, 0, 3, 2}, {.5, .00005, .5, .99995, .5}, {4}},
      {"negative value counts", {1, 0, 5, 0, 0}, {.5, .5, -.25, .5, .5}, {2}},
  };
  for (const Case &c : cases) {
    std::vector<int> cols = {0, 1, 2, 3, 4}, ints = {1, 1, 1, 1, 1};
    std::vector<double> fracs = c.fracs;
    int count = -1, end = -1;
    put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), c.prio.empty() ? nullptr : c.prio.data(),
                   &count, &end, bnb_.get(), 0);
    ASSERT_EQ(count, static_cast<int>(c.group.size())) << c.what;
    EXPECT_EQ(end, 0) << c.what;
    std::vector<int> got(cols.end() - count, cols.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.group) << c.what;
    // The three arrays moved together.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fracs[i], c.fracs[cols[i]]) << c.what;
  }
}

TEST_F(PriorityGroups, LaterPassesMoveFixedEntriesToTheGroupsEnd) {
  const std::vector<int> prio = {0, 4, 4, 4, 1};
  const int k = bnb_->ip.intmap[2];
  bnb_->ip.ilb[k] = bnb_->ip.iub[k] = 3;  // column 2 fixed meanwhile
  std::vector<int> cols = {0, 1, 2, 3, 4}, ints(5, 1);
  std::vector<double> fracs(5, 0.5);
  int count = 0, end = 0;
  put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), prio.data(), &count, &end, bnb_.get(), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(cols[4], 2);
}

// x0, x1 in [0, 3]: x0 + x1 <= 3; x2 in [0, 3] free of the row.
class CandidateFixing : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(3, 0, 3, {{{1, 1, 0}, 'L', 3}, {{0, 0, 1}, 'L', 3}}, {-1, -1, -1}));
    bnb_->prelevel_tree = 2;  // implied-bound fixings
    R = make_root();
    ASSERT_EQ(make_sons(bnb_.get(), R, 1, 1, 2, 0.5, nullptr, nullptr), 0);
    N = node(R).child1;  // x1 >= 3
    ASSERT_EQ(node_constructLP(R, N, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = N;
  }
  int R = -1, N = -1;
};

TEST_F(CandidateFixing, ImpliedFixingIsRecordedAtTheNodeAndTheCandidateLeaves) {
  std::vector<int> cols = {2, 0}, ints = {1, 0};
  std::vector<double> fracs = {0.5, 0.5};
  int n = 2, fixed = 0;
  EXPECT_EQ(check_fixe_fracs(bnb_.get(), &n, cols.data(), fracs.data(), ints.data(), N, &fixed), 1);
  EXPECT_EQ(fixed, 1);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(cols[0], 2);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 0);
  EXPECT_EQ(model_->ub[0], 0.0);
  EXPECT_EQ(ub_[0], 3.0);  // not tree-wide
  // The change belongs to N's subtree: the root's state has x0 free again.
  ASSERT_EQ(node_constructLP(N, R, bnb_.get(), nullptr, 0), 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 3);
}

TEST_F(CandidateFixing, NothingToFixLeavesTheListAsItWas) {
  std::vector<int> cols = {2}, ints = {1};
  std::vector<double> fracs = {0.5};
  int n = 1, fixed = 0;
  EXPECT_EQ(check_fixe_fracs(bnb_.get(), &n, cols.data(), fracs.data(), ints.data(), N, &fixed), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(fixed, 0);
}

TEST_F(CandidateFixing, AtTheRootTheFixingIsTreeWide) {
  ASSERT_EQ(node_constructLP(N, R, bnb_.get(), nullptr, 0), 0);
  // Raise x1 to 3 for the whole tree first; x0 then follows at the root.
  ASSERT_EQ(change_int_bounds(bnb_.get(), 1, 3, 3, nullptr, nullptr, -1, 0, -1), 1);
  std::vector<int> cols = {0}, ints = {0};
  std::vector<double> fracs = {0.5};
  int n = 1, fixed = 0;
  const int used = bnb_->pool.used - bnb_->pool.free_count;
  EXPECT_EQ(check_fixe_fracs(bnb_.get(), &n, cols.data(), fracs.data(), ints.data(), R, &fixed), 1);
  EXPECT_EQ(ub_[0], 0.0);
  EXPECT_EQ(bnb_->pool.used - bnb_->pool.free_count, used);  // no node made
}

TEST_F(CandidateFixing, NodeWhoseEveryCandidateIsFixedIsSolvedAgain) {
  ASSERT_EQ(solution_initialize(&bnb_->relax, 3, 2, 0, 0), 0);
  bnb_->relax.x[0] = 0.5;  // the point of a relaxation before x0 <= 0 was known
  bnb_->relax.x[1] = 3;
  bnb_->relax.x[2] = 3;
  bnb_->relax.obj = -6.5;
  node(N).bound = -6.5;
  int resolve = 0, finished = 0;
  const int used = bnb_->pool.used;
  EXPECT_EQ(node_branchandSpawnChildren(N, bnb_.get(), &resolve, 0, &finished, 0), 0);
  EXPECT_EQ(resolve, 1);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(node(N).flags & (NODE_CHILD1 | NODE_CHILD2));
  EXPECT_GE(bnb_->pool.used, used);
  EXPECT_EQ(model_->ub[0], 0.0);
}

// Rule 5: x0..x3 in [0, 3]; rows x0 + x2 + x3 <= 9, x1 + x2 <= 9 and
// x1 + x2 <= 10. The node was branched on x2: x0 shares one row with it and
// meets x3, x1 shares two rows with it.
class RuleFive : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(4, 0, 3,
                         {{{1, 0, 1, 1}, 'L', 9}, {{0, 1, 1, 0}, 'L', 9}, {{0, 1, 1, 0}, 'L', 10}},
                         {-1, -1, -1, 0}));
    bnb_->branchrule = 5;
    ASSERT_EQ(solution_initialize(&bnb_->relax, 4, 3, 0, 0), 0);
  }
  // The column the children of a node below R are split on.
  int split_column(bool fix_x3) {
    const int R = make_root();
    if (fix_x3) {
      EXPECT_EQ(change_int_bounds(bnb_.get(), 3, 0, 0, nullptr, nullptr, -1, 0, -1), 1);
    }
    EXPECT_EQ(make_sons(bnb_.get(), R, 1, 2, 1, 0.5, nullptr, nullptr), 0);
    const int N = node(R).child1;  // x2 >= 2
    EXPECT_EQ(node_constructLP(R, N, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = N;
    const double x[4] = {1.5, 1.5, 2, 0};
    std::copy(x, x + 4, bnb_->relax.x);
    bnb_->relax.obj = -5;
    int resolve = 0, finished = 0;
    EXPECT_EQ(node_branchandSpawnChildren(N, bnb_.get(), &resolve, 0, &finished, 0), 0);
    EXPECT_TRUE(node(N).flags & NODE_CHILD1);
    return node(node(N).child1).mod.index;
  }
};

TEST_F(RuleFive, MostFixedNeighboursWin) {
  EXPECT_EQ(split_column(true), 0);  // x3 fixed: x0 has one fixed neighbour
}

TEST_F(RuleFive, WithoutFixedNeighboursTheRowsSharedWithTheBranchedColumnDecide) {
  EXPECT_EQ(split_column(false), 1);
}

TEST_F(RuleFive, BranchedNodeKeepsItsReducedCostsWhenTheyAreDualFeasible) {
  std::vector<double> saved(4, -7.0);
  bnb_->rc_saved = saved.data();
  bnb_->redcostfix_cutoff_tree = 1;
  bnb_->feas_tol = 1e-7;
  const double rc[4] = {0.5, 0.25, 0, 2};
  std::copy(rc, rc + 4, bnb_->relax.redcost);
  bnb_->relax.dualobj = -4;
  for (int dualflag : {1, 0}) {
    bnb_->relax.dualflag = dualflag;
    bnb_->relax.dinfeas = 0;
    split_column(false);
    if (dualflag) {
      EXPECT_EQ(bnb_->rc_kept, 0);  // the dual objective does not hold for the rows alone
      EXPECT_EQ(saved[0], -7.0);
    } else {
      EXPECT_EQ(bnb_->rc_kept, 1);
      EXPECT_EQ(saved, std::vector<double>(rc, rc + 4));
      EXPECT_EQ(bnb_->rc_dualobj, -4);
    }
  }
  bnb_->rc_saved = nullptr;
}

}  // namespace
}  // namespace tarvo_test
