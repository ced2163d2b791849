// Strong branching's learning rule on hand-built candidate lists: how much a
// trial teaches the pseudo-costs of a column, by what the search has already
// observed of it.
//
// The fixture is two binaries a and b at 0.5, each in its own row
// x - u + v = 0.5 whose continuous u and v price the two trials: the down
// trial of a column costs half its v's cost, the up trial half its u's.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

// Over n columns (n >= 12): the four candidates x0..x3 split at 1/2 by
// x_k - u_k + v_k = 0.5 (u_k, v_k the columns 4 + 2k and 5 + 2k), and the
// rows x0 + x3 <= 1 and x1 + x2 <= 1; columns past 12 in no row.
std::vector<DenseRow> four_halves_rows(int n) {
  std::vector<DenseRow> rows;
  for (int x = 0; x < 4; ++x) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    a[static_cast<size_t>(x)] = 1, a[static_cast<size_t>(4 + 2 * x)] = -1,
    a[static_cast<size_t>(5 + 2 * x)] = 1;
    rows.push_back({a, 'E', 0.5});
  }
  std::vector<double> r1(static_cast<size_t>(n), 0.0), r2(static_cast<size_t>(n), 0.0);
  r1[0] = r1[3] = 1, r2[1] = r2[2] = 1;
  rows.push_back({r1, 'L', 1});
  rows.push_back({r2, 'L', 1});
  return rows;
}

class StrongBranchRules : public TreeTest {
 protected:
  // cost: the objective of a, b, ua, va, ub, vb.
  void build_pair(const std::vector<double> &cost) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(
        make_dense_mip(6, 0, 1, {{{1, 0, -1, 1, 0, 0}, 'E', 0.5}, {{0, 1, 0, 0, -1, 1}, 'E', 0.5}},
                       cost),
        true, {2, 3, 4, 5});
    root_ = make_root(0);
    bnb_->cur_node = root_;
    bnb_->best_bound = 0;
    bnb_->strongbranchdonum = 0;
    solve_node();
  }
  void solve_node() {
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_NEAR(model_->sol->x[0], 0.5, 1e-9);
    ASSERT_NEAR(model_->sol->x[1], 0.5, 1e-9);
  }
  void observe(int k, float pc, int trials) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = pc;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = trials;
  }
  // Strong branching at `at` over the given candidates (all at 0.5); the
  // pick's column, or -1.
  int branch(int at, std::vector<int> cols, int cap = 4, int mode = 1) {
    std::vector<int> ints(cols.size(), 0);
    std::vector<double> fracs(cols.size(), 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick =
        node_strong_branch(bnb_.get(), at, static_cast<int>(cols.size()), cols.data(),
                           fracs.data(), ints.data(), cap, &sb, &finished, &err, &resolve, 0,
                           nullptr, mode);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(resolve, 0);
    return pick < 0 ? -1 : cols[static_cast<size_t>(pick)];
  }
  int root_ = -1;
};

// a's trials rise by 1 on either side, 2 per unit. A column never observed
// learns that in full; an observed one counts the trials towards its
// reliability and blends them into the pseudo-costs its children taught
// with the small weight 0.1.
TEST_F(StrongBranchRules, TrialsOfAnObservedColumnAreBlendedInWithASmallWeight) {
  struct Case {
    const char *name;
    double cost;    // of ua and va
    bool observed;  // both sides observed before, pseudo-costs 100, no trials
    double pc;      // both pseudo-costs after the round
  };
  for (const Case c : {Case{"never observed", 2, false, 2.0}, Case{"observed", 2, true, 90.2}}) {
    build_pair({0, 0, c.cost, c.cost, 1, 1});
    if (c.observed) observe(0, 100, 0);
    EXPECT_EQ(branch(root_, {0}), 0) << c.name;
    EXPECT_NEAR(bnb_->ip.pc_up[0], c.pc, 1e-4 * c.pc) << c.name;
    EXPECT_NEAR(bnb_->ip.pc_dn[0], c.pc, 1e-4 * c.pc) << c.name;
    EXPECT_EQ(bnb_->tree.pc.up_trials[0], 1) << c.name;
    EXPECT_EQ(bnb_->tree.pc.down_trials[0], 1) << c.name;
  }
}

// The child summary of the pick counts, per side, the round's other
// candidates that side's propagation fixed (the child builder's early
// tightening of that child reads it). Binaries a, b, c, f at 0.5, each
// priced by its own row x - u + v = 0.5 (costs 1 for a, 2 for b, 0.1 for c
// and f), a + f <= 1 and b + c <= 1: the up trial of b fixes c, the up trial
// of a fixes f, the down trials fix nothing. b leads on its costs.
TEST_F(StrongBranchRules, PickCountsTheCandidatesEachSideFixed) {
  struct Case {
    const char *name;
    std::vector<int> cands;
    int up_fixed;  // b's up side: c fixed, counted when c is a candidate
  };
  for (const Case &c : {Case{"c a candidate", {0, 1, 2}, 1}, Case{"c not a candidate", {0, 1}, 0}}) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    const std::vector<DenseRow> rows = four_halves_rows(12);
    build(make_dense_mip(12, 0, 1, rows, {0, 0, 0, 0, 1, 1, 2, 2, 0.1, 0.1, 0.1, 0.1}), true,
          {4, 5, 6, 7, 8, 9, 10, 11});
    std::vector<double> dwork(128, 0.0);
    bnb_->dwork = dwork.data();
    bnb_->dwork_len = 128;
    bnb_->prelevel_tree = 2;
    bnb_->strongbranchdonum = 0;
    const int root = make_root(0);
    bnb_->cur_node = root;
    bnb_->best_bound = 0;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2) << c.name;
    for (int x = 0; x < 4; ++x) ASSERT_NEAR(model_->sol->x[x], 0.5, 1e-9) << c.name;
    std::vector<int> ints(c.cands.size(), 0);
    std::vector<double> fracs(c.cands.size(), 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    std::vector<int> cands = c.cands;
    const int pick = node_strong_branch(bnb_.get(), root, static_cast<int>(cands.size()),
                                        cands.data(), fracs.data(), ints.data(), 4, &sb,
                                        &finished, &err, &resolve, 0, nullptr, 1);
    EXPECT_EQ(err, 0) << c.name;
    EXPECT_EQ(resolve, 0) << c.name;
    ASSERT_EQ(pick, 1) << c.name;
    EXPECT_EQ(sb.up.column, 1) << c.name;
    EXPECT_EQ(sb.up.nfix, c.up_fixed) << c.name;
    EXPECT_EQ(sb.down.nfix, 0) << c.name;
    bnb_->dwork = nullptr;
    bnb_->dwork_len = 0;
  }
}

// Below the top node, two candidates of equal score whose children leave
// equally many fractional columns: the one whose trials fixed more of the
// other candidates' fractionality is branched on. Binaries a, b, c, f at
// 0.5, each priced by its row x - u + v = 0.5 (costs 1 for a and b, 0.1 for
// c and f), a + f <= 1 and b + c <= 1, and g (no row) to branch the root
// on: a's up trial fixes f, b's fixes the candidate c, with the same values
// and fractional counts.
TEST_F(StrongBranchRules, EqualCandidatesGoToTheOneWhoseTrialsFixedCandidates) {
  const std::vector<DenseRow> rows = four_halves_rows(13);
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(13, 0, 1, rows, {0, 0, 0, 0, 1, 1, 1, 1, 0.1, 0.1, 0.1, 0.1, 0}), true,
        {4, 5, 6, 7, 8, 9, 10, 11});
  std::vector<double> dwork(128, 0.0);
  bnb_->dwork = dwork.data();
  bnb_->dwork_len = 128;
  bnb_->prelevel_tree = 2;
  bnb_->strongbranchdonum = 0;
  const int root = make_root(0);
  bnb_->best_bound = 0;
  ASSERT_EQ(make_sons(bnb_.get(), root, 4, 12, 0, 0.5, nullptr, nullptr), 0);
  const int child = node(root).child1;
  bnb_->cur_node = child;
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  for (int x = 0; x < 4; ++x) ASSERT_NEAR(model_->sol->x[x], 0.5, 1e-9);
  node(child).bound = 0;
  std::vector<int> cols = {0, 1, 2}, ints(3, 0);
  std::vector<double> fracs(3, 0.5);
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0;
  const int pick = node_strong_branch(bnb_.get(), child, 3, cols.data(), fracs.data(),
                                      ints.data(), 4, &sb, &finished, &err, &resolve, 0, nullptr,
                                      1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(resolve, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(pick, 1);
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
}

// Below the top node, two candidates of equal score: a leaves 23 of the
// node's 24 fractional columns in each child, b (whose value x2 and x3
// follow) 21. A child leaves few fractional columns below max(20, the
// node's fractional count + 3) = 27, so b, with fewer, is branched on; with
// the bar set by the call's two candidates (20) both children count as many
// and the first candidate, a, keeps the lead.
TEST_F(StrongBranchRules, FewestFractionalLeaderIsJudgedByTheNodesFractionalCount) {
  // x0..x23 binaries; x2 = x1 and x3 = x1; every other x_i at 0.5 by
  // x_i - u_i + v_i = 0.5 with u_i, v_i of cost 1; g (no row) the root's
  // branching column.
  constexpr int F = 24;
  std::vector<int> own;
  for (int i = 0; i < F; ++i)
    if (i != 2 && i != 3) own.push_back(i);
  const int n = F + 2 * static_cast<int>(own.size()) + 1, g = n - 1;
  std::vector<DenseRow> rows;
  std::vector<double> cost(static_cast<size_t>(n), 0.0);
  std::vector<int> cont;
  for (size_t t = 0; t < own.size(); ++t) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    const int u = F + 2 * static_cast<int>(t), v = u + 1;
    a[static_cast<size_t>(own[t])] = 1, a[static_cast<size_t>(u)] = -1, a[static_cast<size_t>(v)] = 1;
    cost[static_cast<size_t>(u)] = cost[static_cast<size_t>(v)] = 1;
    cont.push_back(u), cont.push_back(v);
    rows.push_back({a, 'E', 0.5});
  }
  for (int follower : {2, 3}) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    a[1] = 1, a[static_cast<size_t>(follower)] = -1;
    rows.push_back({a, 'E', 0});
  }
  struct Case {
    int nfrac0;
    int pick;
  };
  for (const Case c : {Case{F, 1}, Case{2, 0}, Case{-1, 0}}) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(make_dense_mip(n, 0, 1, rows, cost), true, cont);
    bnb_->strongbranchdonum = 0;
    const int root = make_root(0);
    bnb_->best_bound = 0;
    ASSERT_EQ(make_sons(bnb_.get(), root, F, g, 0, 0.5, nullptr, nullptr), 0);
    const int child = node(root).child1;
    bnb_->cur_node = child;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    for (int x = 0; x < F; ++x) ASSERT_NEAR(model_->sol->x[x], 0.5, 1e-9) << x;
    node(child).bound = 0;
    std::vector<int> cols = {0, 1}, ints(2, 0);
    std::vector<double> fracs(2, 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick = node_strong_branch(bnb_.get(), child, 2, cols.data(), fracs.data(),
                                        ints.data(), 4, &sb, &finished, &err, &resolve, 0,
                                        nullptr, 1, c.nfrac0);
    EXPECT_EQ(err, 0) << c.nfrac0;
    EXPECT_EQ(resolve, 0) << c.nfrac0;
    EXPECT_EQ(finished, 0) << c.nfrac0;
    ASSERT_GE(pick, 0) << c.nfrac0;
    EXPECT_EQ(cols[static_cast<size_t>(pick)], c.pick) << c.nfrac0;
    EXPECT_EQ(std::min(sb.down.nfrac, sb.up.nfrac), c.pick == 1 ? F - 3 : F - 1) << c.nfrac0;
  }
}

}  // namespace
}  // namespace tarvo_test
