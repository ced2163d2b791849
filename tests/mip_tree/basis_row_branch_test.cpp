// Strong branching on basis rows: work arrays one element short change
// nothing; group A is capped at ten candidates while nodes are open; a
// candidate whose up move is blocked and whose down move has no entering
// column is returned with the penalties (0, gap); a row whose node lower
// bound crosses its tree-wide upper bound proves the node infeasible and
// removes the subtrees off the path below the scan-back ancestor; the
// reordering of the candidates a fixing nominated.
#include <gtest/gtest.h>

#include <vector>

#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

struct prepass_out {
  int pick = -1, outcome = 0, counter = 0, error = 0;
  float lo = -1, hi = -1;
  double score = 0;
};

class BasisRowBranch : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->relax.x = nullptr;
    TreeTest::TearDown();
  }
  // Builds d (the listed columns continuous) and solves its relaxation at
  // the root; the snapshot's point and value are the model's.
  void solve(const DenseMip &d, const std::vector<int> &continuous = {}) {
    build(d, true, continuous);
    bnb_->zero_tol = 1e-10;
    root_ = make_root(-1e30);
    bnb_->cur_node = root_;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    bnb_->relax.x = model_->sol->x;
    bnb_->relax.obj = model_->sol->pobj;
  }
  int rows() const { return bnb_->lp.m + (cp_cuts_in_use(model_) ? cp_num_cuts(model_) : 0); }
  // The pre-pass over the given candidates (nA of group A) with work arrays
  // of the needed size less `short_by` ints.
  prepass_out run(const std::vector<int> &cols, int nA, int J = -1, int short_by = 0) {
    const int n = bnb_->lp.n, R = rows();
    const int U = 3 * n + 2 * R - short_by, V = std::max(n, bnb_->lp.m) + n + 2 * R;
    iw_.assign(static_cast<size_t>(U), 0);
    dw_.assign(static_cast<size_t>(V), 0.0);
    std::vector<int> fl;
    std::vector<double> f;
    for (int j : cols) {
      const double x = model_->sol->x[j];
      fl.push_back(static_cast<int>(std::floor(x)));
      f.push_back(x - std::floor(x));
    }
    prepass_out o;
    const int N = static_cast<int>(cols.size());
    o.pick = node_pstrong_basis_branch(bnb_.get(), nA, N - nA, cols.data(), fl.data(), f.data(),
                                       0.01, bnb_->ip.pc_dn, bnb_->ip.pc_up, nullptr, iw_.data(),
                                       dw_.data(), 0, U, V, 1, &o.lo, &o.hi, &o.outcome, J, nullptr,
                                       nullptr, &o.counter, &o.score, &o.error);
    return o;
  }
  int flags(int j) { return bnb_->ip.iflags[bnb_->ip.intmap[j]]; }
  std::vector<int> iw_;
  std::vector<double> dw_;
  int root_ = -1;
};

// max sum x_i, 2 x_i <= 1 for twelve 0/1 columns: every x_i is basic at 0.5.
DenseMip twelve_halves() {
  std::vector<DenseRow> rows;
  for (int i = 0; i < 12; ++i) {
    std::vector<double> a(12, 0.0);
    a[static_cast<size_t>(i)] = 2;
    rows.push_back({a, 'L', 1});
  }
  return make_dense_mip(12, 0, 1, rows, std::vector<double>(12, 1.0), -1);
}

TEST_F(BasisRowBranch, ShortWorkChangesNothingAndGroupAIsCappedAtTenWithOpenNodes) {
  solve(twelve_halves());
  std::vector<int> cols(12);
  for (int j = 0; j < 12; ++j) cols[static_cast<size_t>(j)] = j;
  const std::vector<float> up0(bnb_->ip.pc_up, bnb_->ip.pc_up + 12);
  const std::vector<int> ilb0(bnb_->ip.ilb, bnb_->ip.ilb + 12), iub0(bnb_->ip.iub, bnb_->ip.iub + 12);
  const prepass_out s = run(cols, 12, -1, 1);
  EXPECT_EQ(s.pick, -1);
  EXPECT_EQ(s.counter, 0);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(flags(j) & (IPF_BASIS_SEEN | IPF_PC_SEEDED), 0) << j;
  EXPECT_EQ(std::vector<float>(bnb_->ip.pc_up, bnb_->ip.pc_up + 12), up0);
  EXPECT_EQ(std::vector<int>(bnb_->ip.ilb, bnb_->ip.ilb + 12), ilb0);
  EXPECT_EQ(std::vector<int>(bnb_->ip.iub, bnb_->ip.iub + 12), iub0);
  // With open nodes only ten of the twelve group-A rows are looked at; with
  // none, P = min(nB, 1000) leaves group A alone, so all twelve as group B.
  bnb_->open_nodes = 3;
  const prepass_out o = run(cols, 12);
  EXPECT_EQ(o.error, 0);
  int seen = 0;
  for (int j = 0; j < 12; ++j) seen += (flags(j) & IPF_BASIS_SEEN) != 0;
  EXPECT_EQ(seen, 10);
  for (int j = 0; j < 12; ++j) bnb_->ip.iflags[bnb_->ip.intmap[j]] &= ~IPF_BASIS_SEEN;
  bnb_->open_nodes = 0;
  run(cols, 0);
  seen = 0;
  for (int j = 0; j < 12; ++j) seen += (flags(j) & IPF_BASIS_SEEN) != 0;
  EXPECT_EQ(seen, 12);
  // The down move of each x_i enters its row's slack at a positive cost:
  // the unobserved pseudo-costs are seeded from that penalty.
  for (int j = 0; j < 12; ++j) {
    EXPECT_NE(flags(j) & IPF_PC_SEEDED, 0) << j;
    EXPECT_GT(bnb_->ip.pc_dn[bnb_->ip.intmap[j]], 0) << j;
  }
}

TEST_F(BasisRowBranch, BlockedUpMoveWithoutADownColumnIsReturnedWithZeroAndTheGap) {
  // min x_j, x_j - c = 2.00005, j integer in [2, 10], c continuous in
  // [0, 0.2]: j is basic at 2.00005, no column lowers it (the row implies
  // no node bound: 2.00005 rounds to 2) and only c raises it, by at most
  // 0.2 < 1 - f.
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, -1}, 'E', 2.00005}}, {1, 0});
  d.lb[0] = 2, d.ub[1] = 0.2;
  solve(d, {1});
  bnb_->cutoff = 10;
  bnb_->bnb_status = BNB_INCUMBENT;
  const prepass_out o = run({0}, 0);  // group B: without open nodes group A is not taken
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(o.outcome, 0);
  EXPECT_EQ(o.pick, 0);
  EXPECT_EQ(o.lo, 0.0f);
  EXPECT_FLOAT_EQ(o.hi, static_cast<float>(10 - 2.00005));
}

TEST_F(BasisRowBranch, CrossingRowAtANodeRemovesTheSubtreesOffThePathBelowItsAncestor) {
  // min x_j, x_j - c = 0.3, c in [0, 0.2]: the row gives j >= 1 at the node
  // and j <= 0 for the whole tree. The tree splits on x2 and x3, which the
  // row does not hold, so the scan-back ancestor is the root and the node's
  // sibling goes; the root's other child stays.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, -1, 0, 0}, 'E', 0.3}, {{0, 0, 1, 1}, 'L', 2}},
                              {1, 0, 0, 0});
  d.ub[0] = 10, d.ub[1] = 0.2;
  solve(d, {1});
  ASSERT_EQ(make_sons(bnb_.get(), root_, 1, 2, 0, 0.5, nullptr, nullptr), 0);
  const int a = node(root_).child1, other = node(root_).child2;
  ASSERT_EQ(make_sons(bnb_.get(), a, 1, 3, 0, 0.5, nullptr, nullptr), 0);
  const int J = node(a).child1, sib = node(a).child2;
  std::vector<int> marks(static_cast<size_t>(bnb_->lp.n + bnb_->lp.m + bnb_->ip.nint + 8), 0);
  bnb_->iwork2 = marks.data();
  const prepass_out o = run({0}, 1, J);
  bnb_->iwork2 = nullptr;
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(o.outcome, 2);
  EXPECT_EQ(o.pick, -1);
  EXPECT_EQ(node(a).child1 == sib || node(a).child2 == sib, false);
  EXPECT_TRUE(node(root_).child1 == other || node(root_).child2 == other);
  EXPECT_EQ(node(J).parent, a);
  // At the node itself (no split ancestor) the outcome is 1, without a
  // current node 3.
  EXPECT_EQ(run({0}, 1, -1).outcome, 3);
}

TEST_F(BasisRowBranch, NominatedCandidatesMoveToTheFrontOfTheTailInTheirOrder) {
  solve(twelve_halves());
  // order holds list positions; map gives their columns. Columns 5 and 2
  // are nominated; 7 is nominated but fixed and stays where it is.
  bnb_->ip.ilb[bnb_->ip.intmap[7]] = bnb_->ip.iub[bnb_->ip.intmap[7]];
  const std::vector<int> map = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<int> order = {0, 1, 7, 3, 5, 4, 2, 6};
  const int nominated[3] = {5, 2, 7};
  change_sort_order_list(bnb_.get(), 3, nominated, 8, 1, order.data(), map.data());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 5, 2, 7, 3, 4, 6}));
  // Nothing after the last position: unchanged.
  change_sort_order_list(bnb_.get(), 3, nominated, 8, 7, order.data(), map.data());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 5, 2, 7, 3, 4, 6}));
}

}  // namespace
}  // namespace tarvo_test
