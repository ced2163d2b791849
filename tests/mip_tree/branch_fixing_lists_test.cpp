// Branching on fixing lists and on GUB rows with fixing lists: the fixing
// test's results (infeasible with the list cut to the rows' proof, solved,
// integral) with the bounds put back after each; the lists picked from the
// point's near-integral binaries and from weighted candidates; the sons of
// the list and cut branching and of the GUB list branchings (kinds,
// bin-node codes, flags, counters); the GUB fixing list grown by solves;
// the GUB-row branching as a whole; and the weighted GUB partition.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class FixingLists : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      bnb_->row_work = nullptr;
      bnb_->gub_stat = nullptr;
      bnb_->relax.x = nullptr;
    }
    TreeTest::TearDown();
  }
  void make(const DenseMip &d) {
    build(d);
    bnb_->zero_tol = 1e-10;
    bnb_->feas_tol = 1e-7;
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    root_ = make_root(-1e30);
    bnb_->cur_node = bnb_->at_node = root_;
  }
  // Integer and model bounds of every column, to see that a call put them back.
  std::vector<double> bounds() const {
    std::vector<double> v;
    for (int k = 0; k < bnb_->ip.nint; ++k) {
      const int j = bnb_->ip.intlist[k];
      v.push_back(bnb_->ip.ilb[k]), v.push_back(bnb_->ip.iub[k]);
      v.push_back(model_->lb[j]), v.push_back(model_->ub[j]);
    }
    return v;
  }
  std::vector<int> codes(int son) const {
    std::vector<int> out;
    for (int e = bnb_->pool.nodes[son].binhead; e >= 0; e = bnb_->pool.bin_nodes[e].next)
      out.push_back(bnb_->pool.bin_nodes[e].code);
    return out;
  }
  int root_ = -1;
};

// Five binaries, minimise their sum: x0 + x1 + x2 >= 1 and x3 + x4 >= 1.
DenseMip two_covers() {
  return make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'G', 1}, {{0, 0, 0, 1, 1}, 'G', 1}},
                        {1, 1, 1, 1, 1});
}

TEST_F(FixingLists, FixingResultsAndTheBoundsPutBack) {
  make(two_covers());
  const std::vector<double> before = bounds();
  struct Case {
    std::vector<int> lits;
    int result;
    std::vector<int> kept;  // the list after an infeasible fixing
  };
  // x0 = x1 = x2 = 0 is infeasible whatever x3 does: the list shrinks to
  // the first row's literals (or stays whole when no shorter proof holds).
  // x0 = 1 (complemented literal) with x3 = 0 leaves an integral point.
  for (const Case &c : {Case{{3, 0, 1, 2}, -1, {0, 1, 2}}, Case{{~0, 3}, 2, {}}, Case{{0}, 2, {}}}) {
    SCOPED_TRACE(c.lits.size());
    bnb_->cutoff = bnb_->best_obj = 1e30;  // an earlier case's incumbent would cut this one off
    std::vector<int> lits = c.lits;
    int n = static_cast<int>(lits.size()), err = 0;
    double obj = 0;
    EXPECT_EQ(node_compute_lp_fixe_list(bnb_.get(), &n, lits.data(), false, &obj, &err), c.result);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bounds(), before);
    if (c.result == -1) {
      lits.resize(n);
      std::sort(lits.begin(), lits.end());
      EXPECT_EQ(lits, c.kept);  // the row proof names exactly the first row's columns
    } else {
      EXPECT_NEAR(obj, 2, 1e-9);
    }
  }
}

TEST_F(FixingLists, RelaxationProofKeepsTheLiteralsItTouches) {
  // x0 + x1 >= 1 and x0 + x1 - 10 x2 <= 0.5: with x2 = 0 no single row is
  // violated by the bounds, but the relaxation is infeasible; x3 takes no
  // part in the proof and leaves the list.
  make(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'G', 1}, {{1, 1, -10, 0}, 'L', 0.5}},
                      {1, 1, 1, 1}));
  const std::vector<double> before = bounds();
  std::vector<int> lits{3, 2};
  int n = 2, err = 0;
  double obj = 0;
  EXPECT_EQ(node_compute_lp_fixe_list(bnb_.get(), &n, lits.data(), false, &obj, &err), -1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(bounds(), before);
  // The list is only ever cut to a fixing that is infeasible on its own.
  ASSERT_GE(n, 1);
  EXPECT_EQ(lits[n - 1], 2);
  EXPECT_EQ(n, 1);
}

TEST_F(FixingLists, InfeasibleListsAreInfeasibleOnRandomModels) {
  // Random 0/1 programs and random literal lists: whenever a fixing is
  // reported infeasible, no integer point meets the list as it is handed
  // back (the branching cut that forbids it cuts off nothing feasible); an
  // integral answer is a point that meets the list; the bounds are put back.
  std::mt19937 gen(120224);
  std::uniform_int_distribution<int> coef(-4, 6), len(3, 6), col(0, 7), side(0, 1);
  int infeasible = 0, shrunk = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const DenseMip d = make_dense_mip(8, 0, 1, three_random_rows(gen, 8, coef),
                                      {1, -2, 3, -1, 2, 1, -3, 2});
    make(d);
    const std::vector<double> before = bounds();
    std::vector<int> lits;
    const int want = len(gen);
    while (static_cast<int>(lits.size()) < want) {
      const int c = col(gen);
      bool seen = false;
      for (int l : lits) seen |= (l >= 0 ? l : ~l) == c;
      if (!seen) lits.push_back(side(gen) ? c : ~c);
    }
    int n = want, err = 0;
    double obj = 0;
    const int r = node_compute_lp_fixe_list(bnb_.get(), &n, lits.data(), side(gen), &obj, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bounds(), before);
    auto meets = [&](const std::vector<double> &x) {
      for (int i = 0; i < n; ++i)
        if (lits[i] >= 0 ? x[lits[i]] != 0 : x[~lits[i]] != 1) return false;
      return true;
    };
    bool any = false;
    oracle_enumerate(d, [&](const std::vector<double> &x) {
      any |= meets(x);
      return !any;
    });
    if (r == -1) {
      ++infeasible, shrunk += n < want;
      EXPECT_FALSE(any) << "a feasible point meets the list reported infeasible";
    }
    if (r == 2) EXPECT_TRUE(any);
  }
  EXPECT_GT(infeasible, 10);
  EXPECT_GT(shrunk, 0);
}

TEST_F(FixingLists, FractionalFixingRelaxationIsSolved) {
  // 2 x0 + 2 x1 + 2 x2 >= 3 with x0 = 0: x1 = 1, x2 = 0.5.
  make(make_dense_mip(3, 0, 1, {{{2, 2, 2}, 'G', 3}}, {1, 1, 1}));
  const std::vector<double> before = bounds();
  std::vector<int> lits{0};
  int n = 1, err = 0;
  double obj = 0;
  EXPECT_EQ(node_compute_lp_fixe_list(bnb_.get(), &n, lits.data(), true, &obj, &err), 1);
  EXPECT_NEAR(obj, 1.5, 1e-9);
  EXPECT_EQ(bounds(), before);
}

TEST_F(FixingLists, RoundingListOfTheLeastFractionalBinaries) {
  make(two_covers());
  // Candidates other than j = 0 by fractionality: x4 (0.05 from 1, so
  // complemented), x3 (0.1), x2 (0.2), x1 (0.3): the sum passes 0.49 at x1.
  const std::vector<int> cols{0, 1, 2, 3, 4};
  const std::vector<double> vals{0.5, 0.3, 0.2, 0.1, 0.95};
  std::vector<int> lits(8, 0);
  int n = 0, err = 0;
  const int r = check_cut_branch_use_fracs(bnb_.get(), &n, lits.data(), 0, 0, 5, cols.data(),
                                           vals.data(), root_, &err);
  EXPECT_EQ(err, 0);
  // x4 = 1, x3 = 0, x2 = 0 leave x0 + x1 >= 1: solved at an integral point.
  EXPECT_EQ(r, 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<int>(lits.begin(), lits.begin() + 3), (std::vector<int>{~4, 3, 2}));
  // With x3 near 0 and x4 near 0 as well the rounding breaks the second
  // row: infeasible, the list cut to the two literals of that row.
  const std::vector<double> vals2{0.5, 0.3, 0.2, 0.1, 0.05};
  n = 0;
  EXPECT_EQ(check_cut_branch_use_fracs(bnb_.get(), &n, lits.data(), 0, 0, 5, cols.data(),
                                       vals2.data(), root_, &err),
            -1);
  std::vector<int> kept(lits.begin(), lits.begin() + n);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<int>{3, 4}));
  // Fewer than two candidates: no list.
  n = 0;
  EXPECT_EQ(check_cut_branch_use_fracs(bnb_.get(), &n, lits.data(), 0, 0, 2, cols.data(),
                                       vals.data(), root_, &err),
            0);
  EXPECT_EQ(n, 0);
}

TEST_F(FixingLists, WeightedCandidateList) {
  make(two_covers());
  const std::vector<int> cols{1, 2, 3, 4, 0};
  const std::vector<float> vals{0.5f, -2.0f, 1e-7f, 1.0f, 9.0f};  // j = 0 is never a candidate
  std::vector<int> lits;
  // Largest weight first, complemented for a negative value; x3's weight
  // is below the floor.
  EXPECT_EQ(check_cut_branch(bnb_.get(), 0, nullptr, 0.5, 0, 5, cols.data(), vals.data(),
                             nullptr, &lits),
            3);
  EXPECT_EQ(lits, (std::vector<int>{~2, 4, 1}));
  // A point with x4 at 1 already leaves literal +x4 by more than 0.5.
  const std::vector<double> x{0.5, 0, 1, 0, 1};
  lits.clear();
  check_cut_branch(bnb_.get(), 0, nullptr, 0.5, 0, 5, cols.data(), vals.data(), x.data(), &lits);
  EXPECT_EQ(lits, (std::vector<int>{~2, 1}));
  // Estimates of the column split above every weight: nothing.
  sb_result sb{};
  sb.down = {0, 1, 0, 10, 0};
  sb.up = {0, 1, 0, 10, 0};
  lits.clear();
  EXPECT_EQ(check_cut_branch(bnb_.get(), 0, &sb, 0.5, 0, 5, cols.data(), vals.data(), nullptr,
                             &lits),
            0);
  EXPECT_TRUE(lits.empty());
}

TEST_F(FixingLists, ListSonAndCutSon) {
  // A general integer column 2 (0..3) and binaries 0, 1, 3.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'G', 1}}, {1, 1, 1, 1});
  d.ub[2] = 3;
  make(d);
  const int lits[3] = {0, ~1, 2};
  const int open = bnb_->open_nodes, cbc = bnb_->cut_branch_count;
  int A = -1, B = -1, ncuts0 = 0;
  ZQgetCutsInfo(model_, &ncuts0, nullptr);
  ASSERT_EQ(make_list_son_and_cut_son(bnb_.get(), root_, 0, 3, lits, false, 4, &A, &B), 1);
  EXPECT_EQ(bnb_->open_nodes, open + 2);
  EXPECT_EQ(bnb_->cut_branch_count, cbc + 1);
  int ncuts = 0;
  ZQgetCutsInfo(model_, &ncuts, nullptr);
  ASSERT_EQ(ncuts, ncuts0 + 1);
  char st = 1, sense = 0, cls = 0;
  int nnz = 0, *cc = nullptr;
  double *vv = nullptr, rhs = 0;
  ZQgetCutPrt(model_, ncuts - 1, &st, &sense, &cls, &nnz, &cc, &vv, &rhs);
  EXPECT_EQ(st, 0);  // inactive until the son activates it
  EXPECT_EQ(sense, 'G');
  EXPECT_DOUBLE_EQ(rhs, 1 - 1);  // 1 + 0 (x0 at 0) - 1 (x1 at 1) + 0 (x2 at 0)
  // The cut son activates the cut; the fixing son fixes the literals.
  EXPECT_EQ(node(B).mod.kind, MOD_ROWTYPE);
  EXPECT_EQ(node(B).mod.index, ncuts - 1 + bnb_->lp.m);
  EXPECT_EQ(node(B).mod.old_value, -2);
  EXPECT_EQ(node(B).mod.new_value, 0);
  EXPECT_TRUE(node(B).flags & NODE_SIDE);
  EXPECT_EQ(codes(A), (std::vector<int>{1, ~0}));  // x1 to 1, x0 to 0
  EXPECT_EQ(node(A).mod.kind, MOD_INT_UB);          // x2 to its lower bound 0
  EXPECT_EQ(node(A).mod.index, 2);
  EXPECT_EQ(node(A).mod.new_value, 0);
  EXPECT_EQ(node(A).depth, 1);
  // Asked for one son: only the cut son.
  const int open2 = bnb_->open_nodes;
  ASSERT_EQ(make_list_son_and_cut_son(bnb_.get(), root_, 0, 3, lits, true, 4, &A, &B), 1);
  EXPECT_EQ(A, -1);
  EXPECT_GE(B, 0);
  EXPECT_EQ(bnb_->open_nodes, open2 + 1);
}

TEST_F(FixingLists, GubListSons) {
  make(two_covers());
  const int lits[3] = {0, ~1, 2};
  int A = -1, B = -1;
  ASSERT_EQ(make_list_bin_branches_gub(bnb_.get(), root_, 3, lits, 3.0, 1.0, 2, &A, &B), 1);
  EXPECT_EQ(node(A).mod.kind, MOD_INT_UB);
  EXPECT_EQ(node(A).mod.index, 0);
  EXPECT_EQ(codes(A), (std::vector<int>{~2, 1}));
  EXPECT_FLOAT_EQ(node(A).estimate, 2.0f);
  EXPECT_FLOAT_EQ(node(A).frac, 0.5f);
  EXPECT_EQ(node(B).mod.kind, MOD_NONE);
  EXPECT_TRUE(node(B).flags & NODE_SIDE);
  EXPECT_FLOAT_EQ(node(B).estimate, 0.0f);
  EXPECT_EQ(bnb_->open_nodes, 2);
}

TEST_F(FixingLists, GubSetSonsSwapTheListsAndCarryTheSlack) {
  // Row 0: x0 + x1 + x2 + x3 + x4 <= 1, a set-packing inequality.
  make(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 1}}, {-1, -1, -1, -1, -1}));
  bnb_->lp.rowclass[0] = RCLS_SETPACK;
  int A = -1, B = -1;
  ASSERT_EQ(make_list_bin_branches(bnb_.get(), root_, 0, {0, 1}, {2, 3, 5}, 2, 7.0, &A, &B), 1);
  EXPECT_EQ(node(A).mod.kind, MOD_SET);
  EXPECT_EQ(node(A).mod.index, ~0);
  EXPECT_EQ(node(B).mod.index, ~0 - 1);
  EXPECT_EQ(codes(A), (std::vector<int>{5 + 0, ~3, ~2}));  // the second list with the slack
  EXPECT_EQ(codes(B), (std::vector<int>{~1, ~0}));
  EXPECT_DOUBLE_EQ(node(A).bound, 7.0);
  EXPECT_EQ(bnb_->nlocal + bnb_->heap.count, 2);
}

// Row 0: x0 + ... + x5 <= 1 (GUB), maximise 2 x0 + x1 + ... with a second
// row 2 x1 + 2 x2 + 2 x3 <= 3 that leaves members fractional.
DenseMip gub_model() {
  return make_dense_mip(6, 0, 1,
                        {{{1, 1, 1, 1, 1, 1}, 'L', 1}, {{0, 1, 1, 1, 0, 0}, 'L', 0.9}},
                        {-1, -1.5, -1.5, -1.5, -1, -1});
}

TEST_F(FixingLists, GubFixingListGrowsWithTheFractionalMembers) {
  make(gub_model());
  bnb_->lp.rowclass[0] = RCLS_SETPACK;
  const std::vector<double> before = bounds();
  std::vector<int> list{0};
  double obj = 0;
  int err = 0;
  const int r = node_compute_lp_fixe_list_gub(bnb_.get(), 0, &list, 0.001, &obj, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(r, 0);
  EXPECT_GT(list.size(), 1u);  // members left fractional were added, each at its zero side
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i], 0);
  EXPECT_EQ(bounds(), before);
}

TEST_F(FixingLists, GubRowBranchingMakesSons) {
  make(gub_model());
  bnb_->lp.rowclass[0] = RCLS_SETPACK;
  std::vector<int> row_work{1, 0};
  std::vector<clique_stat> st(1);
  st[0].ncand = 3, st[0].vmax = 0.5f;
  bnb_->row_work = row_work.data();
  bnb_->gub_stat = st.data();
  bnb_->n_gub_sel = 1;
  int err = 0;
  const int open = bnb_->open_nodes;
  EXPECT_EQ(check_gub_cut_branch(bnb_.get(), 0, nullptr, 0.5, 0, root_, 3, 1, &err), 3);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(bnb_->open_nodes, open + 2);
  // A record below type 3 does not compete.
  st[0].ncand = 2;
  EXPECT_EQ(check_gub_cut_branch(bnb_.get(), 0, nullptr, 0.5, 0, root_, 3, 1, &err), 0);
  // Nor does the row when j is fixed.
  st[0].ncand = 3;
  bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
  EXPECT_EQ(check_gub_cut_branch(bnb_.get(), 0, nullptr, 0.5, 0, root_, 3, 1, &err), 0);
}

TEST_F(FixingLists, GubPartitionBalancesFractionalMembers) {
  make(make_dense_mip(7, 0, 1, {{{1, 1, 1, 1, 1, 1, 1}, 'L', 1}}, {1, 1, 1, 1, 1, 1, 1}));
  bnb_->lp.rowclass[0] = RCLS_SETPACK;
  const std::vector<double> x{0.2, 0.3, 0.25, 0.15, 0.1, 0, 0};
  const std::vector<double> dj{0, 0, 0, 0, 0, 5, 0};
  const std::vector<double> y{0.5};
  bnb_->best_bound = 0;  // gap 1e-4
  std::vector<int> sides;
  int slack = 0;
  double est = 0;
  ASSERT_EQ(partition_gub2_2(bnb_.get(), 0, 0, 0, x.data(), dj.data(), y.data(), &sides, &slack,
                             &est),
            1);
  ASSERT_EQ(sides.size(), 7u);
  EXPECT_EQ(sides[0], 1);  // j first
  double s1 = 0, s2 = 0;
  for (int q = 1; q < 5; ++q) (sides[q] > 0 ? s1 : s2) += x[q];
  EXPECT_LE(std::fabs(s1 - s2), 0.3 + 1e-12);  // no side takes every fractional member
  EXPECT_EQ(sides[5], 1);   // weighty integral member (reduced cost above the gap)
  EXPECT_EQ(sides[6], -1);  // a light one
  EXPECT_EQ(slack, 1);
  EXPECT_GT(est, 0);
  // Fewer than five members assigned: no partition.
  TearDown();
  SetUp();
  make(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 1}}, {1, 1, 1, 1}));
  bnb_->lp.rowclass[0] = RCLS_SETPACK;
  EXPECT_EQ(partition_gub2_2(bnb_.get(), 0, 0, 0, x.data(), dj.data(), nullptr, &sides, &slack,
                             &est),
            0);
}

}  // namespace
}  // namespace tarvo_test
