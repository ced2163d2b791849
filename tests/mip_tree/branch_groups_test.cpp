// The branching step's candidate handling: priority groups placed at the end
// of the list, candidates fixed by implications before branching (recorded
// at the node, or tree-wide at the root, and a node left without candidates
// solved again), rule 5's pick of the candidate with the most fixed
// neighbours, and the first call's filters of the group (dominated GUB
// members, transport rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mip/data/lpdata_classify.h"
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
      {"negative remainder is no fraction", {1, 0, 5, 0, 0}, {.5, .5, -.25, .5, .5}, {0}},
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

// Semi-continuous candidates whose value lies below their link's lower ratio
// stand in front of the groups: they never join the strong-branching group,
// however high their priority.
TEST_F(PriorityGroups, SemicontinuousCandidatesBelowTheirRatioStayOutOfTheGroup) {
  struct Case {
    const char *what;
    double ratio;            // lower ratio of column 3's link
    std::vector<int> group;  // columns expected in the group (any order)
  };
  const std::vector<Case> cases = {
      {"value below the ratio", 4.0, {0, 1}},
      {"ratio just under an integer", 1.999999, {0, 1}},
      {"value at the ratio", 1.0, {0, 1, 3}},
  };
  for (const Case &c : cases) {
    std::vector<SClink> links = {{4, 3, -1, -1, c.ratio}};
    std::vector<int> colpos(5, 0);
    colpos[3] = 1;
    bnb_->sclist.entries = links.data();
    bnb_->sclist.colpos = colpos.data();
    bnb_->sclist.count = 1;
    ASSERT_NE(bnb_->lp.colflags, nullptr);
    bnb_->lp.colflags[3] |= COLF_SEMICONT;
    const std::vector<int> prio = {3, 3, 0, 3, 0};
    std::vector<int> cols = {0, 1, 2, 3, 4}, ints(5, 1);
    std::vector<double> fracs(5, 0.5);
    int count = -1, end = -1;
    put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), prio.data(), &count, &end, bnb_.get(),
                   0);
    bnb_->lp.colflags[3] &= ~COLF_SEMICONT;
    bnb_->sclist = SClist{};
    ASSERT_EQ(count, static_cast<int>(c.group.size())) << c.what;
    std::vector<int> got(cols.end() - count, cols.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.group) << c.what;
    if (c.group.size() == 2) EXPECT_EQ(cols[0], 3) << c.what;
  }
}

// With nothing fractional left in the list, the column-class-16 candidates
// still form the group under the branch-priority rules that count them.
TEST_F(PriorityGroups, ClassSixteenCandidatesFormTheGroupWhenNothingIsFractional) {
  ASSERT_NE(bnb_->lp.colclass, nullptr);
  const int saved = bnb_->branch_prio;
  bnb_->branch_prio = 0;
  bnb_->lp.colclass[2] = 16;
  const std::vector<int> prio = {0, 1, 1, 1, 1};
  std::vector<int> cols = {0, 1, 2, 3, 4}, ints(5, 1);
  std::vector<double> fracs(5, 0.00005);
  int count = -1, end = -1;
  put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), prio.data(), &count, &end, bnb_.get(),
                 0);
  bnb_->lp.colclass[2] = 0;
  bnb_->branch_prio = saved;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(cols[4], 2);
}

// Filters of the first call: GUB members dominated by a nearly full member
// of their row, and the transport rows' linked columns.
class GroupFilters : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      bnb_->iwork2 = nullptr;
      bnb_->relax.x = nullptr;  // the test's own point
      bnb_->knap_rows = nullptr;
      bnb_->colrow_work = nullptr;
      bnb_->ivb_col = nullptr;
    }
    TreeTest::TearDown();
  }
  void make(const DenseMip &d) {
    build(d);
    marks_.assign(d.n + d.m + 1, 0);
    bnb_->iwork2 = marks_.data();
  }
  // Binaries 0..4: x0 + x1 + x2 <= 1 (row 0), x3 + x4 <= 1 (row 1), both GUB
  // rows listed after one other row of the implied-integer list.
  void make_gub() {
    make(make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1}, 'L', 1}}));
    bnb_->lp.rowclass[0] = bnb_->lp.rowclass[1] = RCLS_SETPACK;
    knap_ = {1, 0, 1};
    bnb_->knap_rows = knap_.data();
    bnb_->n_knap_rows = 1;
    bnb_->n_knap_gub_rows = 2;
  }
  std::vector<int> marks_, knap_, ivb_;
};

TEST_F(GroupFilters, MembersOfANearlyFullGubRowArePassedOver) {
  struct Case {
    const char *what;
    char cls0;
    std::vector<double> x;
    std::vector<int> kept;  // in list order; empty: nothing dropped
  };
  const std::vector<Case> cases = {
      {"leader at 0.92", RCLS_SETPACK, {0.92, 0.05, 0.03, 0.5, 0.5}, {0, 3, 4}},
      {"leader later in the row", RCLS_SETPACK, {0.04, 0.06, 0.9, 0.5, 0.5}, {2, 3, 4}},
      {"no member at 0.9", RCLS_SETPACK, {0.85, 0.1, 0.05, 0.5, 0.5}, {}},
      {"row not a GUB class", RCLS_KNAPSACK, {0.92, 0.05, 0.03, 0.5, 0.5}, {}},
  };
  make_gub();
  for (const Case &c : cases) {
    bnb_->lp.rowclass[0] = c.cls0;
    std::vector<int> cols = {0, 1, 2, 3, 4}, ints(5, 0);
    std::vector<double> fracs = c.x;
    const int r =
        find_max_frac_on_gubs(bnb_.get(), 5, cols.data(), ints.data(), fracs.data(), c.x.data());
    ASSERT_EQ(r, static_cast<int>(c.kept.size())) << c.what;
    if (c.kept.empty()) {
      EXPECT_EQ(cols, (std::vector<int>{0, 1, 2, 3, 4})) << c.what;
    }
    EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + r), c.kept) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fracs[i], c.x[cols[i]]) << c.what;
    EXPECT_EQ(std::count(marks_.begin(), marks_.end(), 0), static_cast<long>(marks_.size()))
        << c.what << ": marks left behind";
  }
}

TEST_F(GroupFilters, FirstCallGroupHoldsOnlyTheGubFiltersKeptCandidates) {
  make_gub();
  std::vector<double> x = {0.92, 0.05, 0.03, 0.5, 0.5};
  bnb_->relax.x = x.data();
  std::vector<int> colrow(5 + 2, 1), prio(5, 1);
  bnb_->colrow_work = colrow.data();
  for (int mode : {0, 1}) {
    std::vector<int> cols = {0, 1, 2, 3, 4}, ints(5, 0);
    std::vector<double> fracs = x;
    int count = 0, end = 0;
    put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), prio.data(), &count, &end,
                   bnb_.get(), mode);
    if (mode == 0) {
      ASSERT_EQ(count, 3);
      EXPECT_EQ(std::vector<int>(cols.end() - 3, cols.end()), (std::vector<int>{0, 3, 4}));
    } else {
      EXPECT_EQ(count, 5) << "later calls keep the whole group";
    }
  }
}

TEST_F(GroupFilters, TransportRowsKeepTheirCostliestLinkedColumn) {
  // Row 0 is a cover row over columns 0, 1, 2; 0 links to column 3 (cost
  // 10, open share 0.5: score 5) and 1 to column 4 (cost 20, value 0.9:
  // score 2 in plain form, 18 complemented); 2 has no link.
  struct Case {
    const char *what;
    int link1;
    std::vector<int> kept;
  };
  const int n = 6;
  const std::vector<Case> cases = {
      {"plain links", 5, {3, 5}},
      {"complemented link", n + 5, {4, 5}},
  };
  make(make_dense_mip(n, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}}, {1, 1, 1, 10, 20, 1}));
  bnb_->lp.rowflags[0] |= ROWF_BINCOVER;
  std::vector<double> x = {0.5, 0.5, 0.5, 0.5, 0.9, 0.5};
  bnb_->relax.x = x.data();
  bnb_->is_transport = 1;
  for (const Case &c : cases) {
    ivb_ = {4, c.link1, 0, 0, 0, 0};
    bnb_->ivb_col = ivb_.data();
    std::vector<int> cols = {0, 1, 3, 4, 5}, ints(5, 0);
    std::vector<double> fracs(5, 0.5);
    int count = 0, end = 0;
    put_maxpri_end(5, cols.data(), fracs.data(), ints.data(), nullptr, &count, &end, bnb_.get(),
                   0);
    ASSERT_EQ(count, static_cast<int>(c.kept.size())) << c.what;
    EXPECT_EQ(std::vector<int>(cols.end() - count, cols.end()), c.kept) << c.what;
    EXPECT_EQ(std::count(marks_.begin(), marks_.end(), 0), static_cast<long>(marks_.size()))
        << c.what << ": marks left behind";
  }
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

// Once the implications fixed something, the last relaxation's reduced
// costs fix below the node too when that answer was dual feasible: x2's
// reduced cost 100 against a gap of 5 to the incumbent fixes it at 0, and
// it leaves the list. A doubtful answer proves nothing.
TEST_F(CandidateFixing, FixingsAreFollowedByReducedCostFixingBelowTheNode) {
  struct Case {
    double dual_infeas;
    int left, x2_ub;
  } cases[] = {{0.0, 0, 0}, {1e-3, 1, 3}};
  for (const Case &c : cases) {
    if (&c != cases) TearDown(), SetUp();
    ASSERT_EQ(solution_initialize(&bnb_->relax, 3, 2, 0, 0), 0);
    solution &r = bnb_->relax;
    ASSERT_NE(r.redcost, nullptr);
    r.redcost[0] = r.redcost[1] = 0.0;
    r.redcost[2] = 100.0;
    r.dualobj = -6.0;
    r.dualflag = 0;
    r.dinfeas = c.dual_infeas;
    bnb_->lp_dual_infeas = c.dual_infeas;
    bnb_->best_obj = bnb_->cutoff = -1.0;
    bnb_->bnb_status = BNB_INCUMBENT;
    bnb_->redcostfix_cutoff_tree = 1.0;
    std::vector<int> cols = {2, 0}, ints = {1, 0};
    std::vector<double> fracs = {0.5, 0.5};
    int n = 2, fixed = 0;
    EXPECT_EQ(check_fixe_fracs(bnb_.get(), &n, cols.data(), fracs.data(), ints.data(), N, &fixed),
              1);
    EXPECT_EQ(n, c.left) << "dual infeasibility " << c.dual_infeas;
    EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[2]], c.x2_ub) << "dual infeasibility " << c.dual_infeas;
    EXPECT_EQ(ub_[2], 3.0);  // below the node only
  }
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

namespace tarvo_test {
namespace {

// The plain pseudo-cost choice gives way to the column its switching link
// names (the binary that switches it) when that column is a candidate too:
// x0..x3 in [0, 3] with the rows of the rule-5 fixture, no strong
// branching, every candidate fractional.
class SwitchingPartner : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(4, 0, 3,
                         {{{1, 0, 1, 1}, 'L', 9}, {{0, 1, 1, 0}, 'L', 9}, {{0, 1, 1, 0}, 'L', 10}},
                         {-1, -1, -1, -1}));
    bnb_->strongbranchlevel = 0;
    ASSERT_EQ(solution_initialize(&bnb_->relax, 4, 3, 0, 0), 0);
  }
  int split_column() {
    const int R = make_root();
    bnb_->cur_node = bnb_->at_node = R;
    const double x[4] = {1.5, 1.25, 1.5, 0.5};
    std::copy(x, x + 4, bnb_->relax.x);
    bnb_->relax.obj = -4.75;
    int resolve = 0, finished = 0;
    EXPECT_EQ(node_branchandSpawnChildren(R, bnb_.get(), &resolve, 0, &finished, 0), 0);
    EXPECT_TRUE(node(R).flags & NODE_CHILD1);
    return node(node(R).child1).mod.index;
  }
};

TEST_F(SwitchingPartner, SwitchingBinaryOfThePickIsBranchedOnInstead) {
  const int plain = split_column();
  ASSERT_GE(plain, 0);
  ASSERT_LT(plain, 4);
  const int other = (plain + 1) % 4;
  for (bool complemented : {false, true}) {
    TearDown(), SetUp();
    std::vector<int> link(4, 0);
    link[plain] = complemented ? other + 4 + 1 : other + 1;
    bnb_->sb_link_col = link.data();
    EXPECT_EQ(split_column(), other) << "complemented " << complemented;
    bnb_->sb_link_col = nullptr;
  }
}

}  // namespace
}  // namespace tarvo_test
