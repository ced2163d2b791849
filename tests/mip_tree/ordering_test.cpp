// Node comparators, branching-variable selection and objective-step rounding:
// the decisive steps of each comparator on small node pairs, the main
// selection's tie rule and its equality with the most-fractional rule under
// branching rule 2, the sort order of weights (near an incumbent: the
// fall-backs to the plain sort and the incumbent's side), and the lattice
// roundings.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class Ordering : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(4, 0, 3, {{{1, 1, 1, 1}, 'L', 6}}, {1, 1, 1, 1}));
    bnb_->pool.ref_bound = 0.0;
    bnb_->best_bound = 0.0;
  }
  Node nd(double bound, int depth, int nfrac = 1, float frac = 0.5f, uint8_t flags = 0) {
    Node n{};
    n.bound = bound;
    n.depth = depth;
    n.nfrac = static_cast<int16_t>(nfrac);
    n.frac = frac;
    n.flags = flags;
    n.parent = 0;
    return n;
  }
  NodePool *pool() { return &bnb_->pool; }
};

TEST_F(Ordering, SmallestBoundTiesDecideByDepthFractionsAndDirection) {
  NodePool *p = pool();
  // Tie within eps: bounds 10 and 10.00000005 with tol 1e-6.
  Node a = nd(10.00000005, 3, 1, 0.7f), b = nd(10, 3, 1, 0.3f);
  EXPECT_EQ(node_smallestBound(&a, &b, p), 1);  // the larger fraction decides
  EXPECT_EQ(node_smallestBound(&b, &a, p), 0);
  // A clear difference decides by bound.
  Node c = nd(9, 5);
  EXPECT_EQ(node_smallestBound(&c, &a, p), 1);
  // Tie at the global bound: shallower first; above it: deeper first.
  Node s0 = nd(0, 2), s1 = nd(0, 4);
  EXPECT_EQ(node_smallestBound(&s0, &s1, p), 1);
  Node t0 = nd(5, 2), t1 = nd(5, 4);
  EXPECT_EQ(node_smallestBound(&t1, &t0, p), 1);
  // Fraction step: 30 vs 14 (k = 5) decides; 40 vs 30 (k = 15) does not.
  Node f14 = nd(5, 4, 14), f30 = nd(5, 4, 30);
  EXPECT_EQ(node_smallestBound(&f14, &f30, p), 1);
  EXPECT_EQ(node_smallestBound(&f30, &f14, p), 0);
  Node g30 = nd(5, 4, 30, 0.7f), g40 = nd(5, 4, 40, 0.3f);
  EXPECT_EQ(node_smallestBound(&g30, &g40, p), 1);  // decided by the larger fraction
  EXPECT_EQ(node_smallestBound(&g40, &g30, p), 0);
}

TEST_F(Ordering, BenignNodesComeAfterOthersWhereTheRuleSaysSo) {
  NodePool *p = pool();
  Node good = nd(9, 1), benign = nd(1, 1, 1, 0.5f, NODE_BENIGN);
  for (auto cmp : {node_largestBound, node_smallestBound2, node_bestEstimate, node_worstEstimate,
                   node_naiveComparison}) {
    EXPECT_EQ(cmp(&good, &benign, p), 1);
    EXPECT_EQ(cmp(&benign, &good, p), 0);
  }
  EXPECT_EQ(node_smallestBound(&benign, &good, p), 1);  // no benign step here
}

TEST_F(Ordering, LargestBoundNearTheCutoffAndEstimates) {
  NodePool *p = pool();
  bnb_->cutoff = 100;
  Node a = nd(99.996, 1), b = nd(99.99, 1);
  EXPECT_EQ(node_largestBound(&b, &a, p), 1);
  EXPECT_EQ(node_largestBound(&a, &b, p), 0);
  Node deep = nd(5, 6), shallow = nd(5, 2);
  deep.estimate = 1;
  shallow.estimate = 1;
  EXPECT_EQ(node_bestEstimate(&deep, &shallow, p), 1);
  EXPECT_EQ(node_worstEstimate(&deep, &shallow, p), 0);
}

TEST_F(Ordering, SiblingsFollowTheIncumbentUnderDirectionThree) {
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ASSERT_NE(model_->mipsol->mip_x, nullptr);
  model_->mipsol->mip_x[1] = 3;
  bnb_->branchdir = 3;
  bnb_->bnb_status = 3;
  Node down = nd(5, 2), up = nd(5, 2);
  down.mod = modification{0, 3, 1, 0, MOD_INT_UB};
  up.mod = modification{0, 4, 1, 0, MOD_INT_LB};
  EXPECT_EQ(node_smallestBound(&down, &up, pool()), 1);
  EXPECT_EQ(node_smallestBound(&up, &down, pool()), 0);
}

TEST_F(Ordering, SelectionRulesAndSortOrder) {
  const int cols[3] = {0, 1, 2}, ints[3] = {1, 1, 1};
  const double fracs[3] = {0.2, 0.45, 0.3};
  EXPECT_EQ(node_naiveSelectVar2(0, cols, fracs, ints, bnb_.get(), nullptr, 0, 0), -1);
  EXPECT_EQ(node_naiveSelectVar_feas(0, cols, fracs, bnb_.get()), -1);
  bnb_->branchrule = 2;
  EXPECT_EQ(node_naiveSelectVar2(3, cols, fracs, ints, bnb_.get(), nullptr, 0, 0),
            node_naiveSelectVar_feas(3, cols, fracs, bnb_.get()));
  EXPECT_EQ(node_naiveSelectVar_feas(3, cols, fracs, bnb_.get()), 1);  // most fractional
  bnb_->branchrule = 0;
  // With equal pseudo-costs the most fractional scores best.
  for (int k = 0; k < 4; ++k) bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 1.0f;
  EXPECT_EQ(node_naiveSelectVar2(3, cols, fracs, ints, bnb_.get(), nullptr, 0, 0), 1);
  sort_pair pairs[3] = {{0, 2.0f}, {1, 5.0f}, {2, 5.0f}};
  std::qsort(pairs, 3, sizeof pairs[0], compare_w_sort_desc);
  EXPECT_EQ(pairs[0].pos, 1);
  EXPECT_EQ(pairs[1].pos, 2);
  EXPECT_EQ(pairs[2].pos, 0);
}

// Without pseudo-costs the main score is the fractionality over the root of
// the range, halved (in integers) when the value lies at least half the
// range from both ends: a general integer at 1.5 in [0, 3] counts a range of
// 1 and wins over a binary at 0.35, one at 0.5 in [0, 3] keeps its range
// and loses, one at 2.5 in [0, 4] halves it and wins over a binary at 0.34,
// and a range of 5 is halved to 2, not to 2.5.
TEST_F(Ordering, MainSelectionHalvesTheRangeInIntegers) {
  struct Case {
    int ub0, I0;  // range of column 0 (from 0) and its integer part (fraction 0.5)
    double f1;    // fraction of column 1, a binary
    int expect;   // list position chosen
  } cases[] = {
      {3, 1, 0.35, 0},  // 0.5 / sqrt(1) = 0.5 > 0.35
      {3, 0, 0.35, 1},  // 0.5 / sqrt(3) = 0.289 < 0.35
      {4, 2, 0.34, 0},  // 0.5 / sqrt(2) = 0.354 > 0.34
      {5, 2, 0.33, 0},  // 0.5 / sqrt(2) = 0.354 > 0.33 (halved to 2.5: 0.316)
  };
  ipdata &ip = bnb_->ip;
  for (const Case &c : cases) {
    for (int k = 0; k < 4; ++k) ip.pc_up[k] = ip.pc_dn[k] = 0.0f;
    ip.iub[ip.intmap[0]] = c.ub0;
    ip.iub[ip.intmap[1]] = 1;
    const int cols[2] = {0, 1}, ints[2] = {c.I0, 0};
    const double fracs[2] = {0.5, c.f1};
    EXPECT_EQ(node_naiveSelectVar2(2, cols, fracs, ints, bnb_.get(), nullptr, 0, 0), c.expect)
        << "range " << c.ub0 << " at " << c.I0 + 0.5;
  }
}

TEST_F(Ordering, KnownPseudoCostSelectionsMoveTheUnknownToTheEnd) {
  int cols[3] = {0, 1, 2}, ints[3] = {1, 1, 1}, moved = -1;
  double fracs[3] = {0.5, 0.5, 0.5};
  EXPECT_EQ(node_naiveSelectVar3(0, cols, fracs, ints, bnb_.get(), &moved, 1.0), -1);
  EXPECT_EQ(moved, 0);
  const int both = IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
  bnb_->ip.iflags[bnb_->ip.intmap[0]] |= IPF_PC_UP_SEEN;  // one side only
  bnb_->ip.iflags[bnb_->ip.intmap[1]] |= both;
  bnb_->ip.iflags[bnb_->ip.intmap[2]] |= both;
  bnb_->ip.pc_up[bnb_->ip.intmap[2]] = bnb_->ip.pc_dn[bnb_->ip.intmap[2]] = 3.0f;
  bnb_->ip.pc_up[bnb_->ip.intmap[1]] = bnb_->ip.pc_dn[bnb_->ip.intmap[1]] = 1.0f;
  const int pick = node_naiveSelectVar3(3, cols, fracs, ints, bnb_.get(), &moved, 1.0);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(cols[2], 0);  // the column without both pseudo-costs went to the end
  ASSERT_GE(pick, 0);
  EXPECT_EQ(cols[pick], 2);
  bnb_->cutoff = 10;
  const int qp = node_naiveSelectVar_qp3(3, cols, fracs, ints, bnb_.get(), &moved, 0.0);
  ASSERT_GE(qp, 0);
  EXPECT_EQ(cols[qp], 2);
}

TEST_F(Ordering, WeightedSortPutsCostlyCandidatesFirst) {
  const int cols[3] = {0, 1, 2}, ints[3] = {1, 1, 1};
  const double fracs[3] = {0.5, 0.5, 0.5};
  bnb_->ip.pc_up[bnb_->ip.intmap[1]] = bnb_->ip.pc_dn[bnb_->ip.intmap[1]] = 8.0f;
  bnb_->ip.pc_up[bnb_->ip.intmap[2]] = bnb_->ip.pc_dn[bnb_->ip.intmap[2]] = 2.0f;
  sort_pair pairs[3];
  node_sortlist_useweigth(3, fracs, cols, ints, bnb_.get(), pairs, 1.0, 0.0, 0);
  const int *order = reinterpret_cast<const int *>(pairs);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 0);
}

TEST_F(Ordering, SortNearAnIncumbentFallsBackToThePlainSortOrScalesByTheIncumbent) {
  // Candidate 0 is nearly integral with costly pseudo-costs, candidate 1
  // half-way with cheap ones: a large gap puts candidate 1 first, gap 1
  // candidate 0, so the fall-backs show which gap they used.
  const int cols[2] = {0, 1}, ints[2] = {1, 1};
  const double fracs[2] = {0.05, 0.5};
  const int k0 = bnb_->ip.intmap[0], k1 = bnb_->ip.intmap[1];
  bnb_->ip.pc_up[k0] = bnb_->ip.pc_dn[k0] = 40.0f;
  bnb_->ip.pc_up[k1] = bnb_->ip.pc_dn[k1] = 0.01f;
  auto order_of = [&](auto sort) {
    sort_pair pairs[2];
    sort(pairs);
    const int *o = reinterpret_cast<const int *>(pairs);
    return std::vector<int>(o, o + 2);
  };
  auto plain = [&](double gap) {
    return order_of([&](sort_pair *p) {
      node_sortlist_useweigth(2, fracs, cols, ints, bnb_.get(), p, gap, 5.0, 0);
    });
  };
  auto qp = [&](int usegap) {
    return order_of([&](sort_pair *p) {
      node_sortlist_useweigth_qp(2, fracs, cols, ints, bnb_.get(), p, 5.0, usegap, 0);
    });
  };
  ASSERT_NE(plain(1.0), plain(1e4));  // the pair tells the two gaps apart
  struct Case {
    const char *what;
    double cutoff;
    int status, rule, usegap;
    double gap;  // of the plain sort it must equal
  };
  const Case cases[] = {
      {"no cutoff", 1e30, 0, 0, 0, 1.0},
      {"cutoff without incumbent", 1e4 + 5, 0, 0, 0, 1.0},
      {"incumbent, usegap", 1e4 + 5, 3, 0, 1, 1e4},
      {"incumbent, rule 1", 1e4 + 5, 3, 1, 0, 1e4},
  };
  for (const Case &c : cases) {
    bnb_->cutoff = bnb_->best_obj = c.cutoff;
    bnb_->bnb_status = c.status;
    bnb_->pseudocost_rule = c.rule;
    EXPECT_EQ(qp(c.usegap), plain(c.gap)) << c.what;
  }
}

TEST_F(Ordering, SortNearAnIncumbentFavoursLeavingTheIncumbentsValue) {
  // Two candidates alike but for the incumbent's values: column 1 sits at
  // 2 there (above its lower bound), column 0 at 0, so column 1's branch
  // moves further from the incumbent and goes first.
  const int cols[2] = {0, 1}, ints[2] = {1, 1};
  const double fracs[2] = {0.3, 0.3};
  for (int j = 0; j < 2; ++j) bnb_->ip.pc_up[j] = bnb_->ip.pc_dn[j] = 1.0f;
  bnb_->cutoff = bnb_->best_obj = 10.0;
  bnb_->bnb_status = 3;
  bnb_->pseudocost_rule = 0;
  std::vector<double> inc = {0, 2, 0, 0};
  ZQmipsol sol{};
  ZQmipsol *saved = model_->mipsol;
  model_->mipsol = &sol;
  auto first = [&]() {
    sort_pair pairs[2];
    node_sortlist_useweigth_qp(2, fracs, cols, ints, bnb_.get(), pairs, 5.0, 0, 0);
    return reinterpret_cast<const int *>(pairs)[0];
  };
  EXPECT_EQ(first(), 0) << "without an incumbent point the tie keeps list order";
  sol.mip_x = inc.data();
  EXPECT_EQ(first(), 1);
  inc = {2, 0, 0, 0};
  EXPECT_EQ(first(), 0);
  model_->mipsol = saved;
}

// Near an incumbent a column whose objective move alone passes four times
// the distance to the incumbent counts both directions at its larger
// estimate, but the balance bonus keeps the mean of its two estimates.
// Column 0 (cost 100, up estimate 1, down 0) against column 1 (cost 1, both
// estimates 0.95): with the mean 0.5 column 1 weighs more; a mean taken
// after the lift (1) would put column 0 first.
TEST_F(Ordering, SortNearAnIncumbentKeepsTheMeanEstimateOfALiftedColumn) {
  const int cols[2] = {0, 1}, ints[2] = {1, 1};
  const double fracs[2] = {0.5, 0.5};
  const int k0 = bnb_->ip.intmap[0], k1 = bnb_->ip.intmap[1];
  bnb_->ip.pc_up[k0] = 2.0f, bnb_->ip.pc_dn[k0] = 0.0f;
  bnb_->ip.pc_up[k1] = bnb_->ip.pc_dn[k1] = 1.9f;
  model_->cost[0] = 100;
  bnb_->cutoff = bnb_->best_obj = 12.0;  // 12 from the node value 0
  bnb_->bnb_status = 3;
  bnb_->pseudocost_rule = 0;
  sort_pair pairs[2];
  node_sortlist_useweigth_qp(2, fracs, cols, ints, bnb_.get(), pairs, 0.0, 0, 0);
  const int *order = reinterpret_cast<const int *>(pairs);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 0);
}

TEST_F(Ordering, ObjectiveStepRounding) {
  bnb_->inttol = 1e-5;
  struct Case {
    double step, in, out;
  };
  for (const Case &c : {Case{0.25, 1.1, 1.25}, Case{0.25, 1.00002, 1.00002}, Case{0.25, 1e9, 1e9},
                        Case{0.0001, 1.1, 1.1}})
    EXPECT_DOUBLE_EQ(bnb_local_bound_obj_objstep(c.in, bnb_.get(), c.step), c.out) << c.in;
  bnb_->obj_step_cut = 1;
  bnb_->obj_unit = 0.5;
  for (const Case &c : {Case{0.5, 3.2, 3.5}, Case{0.5, 3.5, 3.5}, Case{0.5, 3.5000001, 3.5000001},
                        Case{0.5, 2e8, 2e8}})
    EXPECT_DOUBLE_EQ(bnb_local_bound_obj(bnb_.get(), c.in), c.out) << c.in;
  // The global rounding only snaps a bound just below a lattice point.
  EXPECT_DOUBLE_EQ(bnb_global_bound_obj(3.49999, bnb_.get()), 3.5);
  EXPECT_DOUBLE_EQ(bnb_global_bound_obj(3.2, bnb_.get()), 3.2);
  EXPECT_DOUBLE_EQ(bnb_global_bound_obj(-3.00001, bnb_.get()), -3.0);
}

TEST_F(Ordering, PseudoCostUpdates) {
  const int root = make_root(10.0);
  ASSERT_EQ(make_sons(bnb_.get(), root, 1, 0, 1, 0.0, nullptr, nullptr), 0);
  const int up = node(root).child1;
  const int k = bnb_->ip.intmap[0];
  // Zero branching distance divides by 1e-5, not by 0.
  node(up).frac = 0.0f;
  node(up).bound = 10.00001;
  node_update_pseudocosts(up, bnb_.get(), 0);
  EXPECT_NEAR(bnb_->ip.pc_up[k], 1.0, 1e-3);
  EXPECT_TRUE(bnb_->ip.iflags[k] & IPF_PC_UP_SEEN);
  // The first infeasible child without incumbent or cutoff changes nothing.
  const int down = node(root).child2;
  const float before = bnb_->ip.pc_dn[k];
  node_update_pseudocosts(down, bnb_.get(), -1);
  EXPECT_EQ(bnb_->ip.pc_dn[k], before);
  EXPECT_FALSE(bnb_->ip.iflags[k] & IPF_PC_DN_SEEN);
  // A strong-branching trial: first observation takes the value at weight 1.
  node_update_pseudocosts2(10.0, 11.0, 0.25, 0.5, bnb_.get(), k, 1);
  EXPECT_FLOAT_EQ(bnb_->ip.pc_dn[k], 4.0f);
  EXPECT_EQ(bnb_->tree.pc.down_trials[k], 1);
}

TEST_F(Ordering, SetBranchPseudoCostsPerRowAndSide) {
  // Children of a set branch on row 0: ~0 is side 1, ~(0 + rows) side 2.
  const int root = make_root(10.0);
  const int m = bnb_->lp.m;
  auto child = [&](int code, double bound) {
    int c = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &c), 0);
    node_initialize(&bnb_->pool, c, root, 1);
    node(c).mod = modification{0, 0, ~code, 0, MOD_SET};
    node(c).bound = bound;
    return c;
  };
  const int a = child(0, 12.0), b = child(m, 9.0);
  // Without incumbent, an infeasible first child teaches nothing.
  node_update_pseudocosts(a, bnb_.get(), -1);
  const int slot = bnb_->tree.pc.set_slot[0];
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(bnb_->tree.pc.set_flags[0], 0);
  // First observations are stored as they are (a fall counts 0).
  node_update_pseudocosts(a, bnb_.get(), 0);
  node_update_pseudocosts(b, bnb_.get(), 0);
  EXPECT_FLOAT_EQ(bnb_->tree.pc.set_side1[0], 2.0f);
  EXPECT_FLOAT_EQ(bnb_->tree.pc.set_side2[0], 0.0f);
  EXPECT_EQ(bnb_->tree.pc.set_flags[0], 3);
  // Later ones are smoothed with the weight 0.5.
  node(a).bound = 14.0;
  node_update_pseudocosts(a, bnb_.get(), 0);
  EXPECT_FLOAT_EQ(bnb_->tree.pc.set_side1[0], 3.0f);
  EXPECT_EQ(bnb_->tree.pc.nset, 1);
}

}  // namespace
}  // namespace tarvo_test
