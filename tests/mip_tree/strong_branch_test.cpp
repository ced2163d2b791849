// Strong branching and its trials: a trial leaves the working model exactly
// as it found it (integer bounds, model bounds, tree-wide bounds, activity
// sums); a side whose
// rows become infeasible is answered without a solve; trial values teach the
// pseudo-costs; a node whose candidate fails on both sides is infeasible;
// top-node trials teach the conflict graph what their propagation fixed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/pool/cgraph.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class StrongBranch : public TreeTest {
 protected:
  // A fresh search over columns a, b, ua, va, ub, vb: a - ua + va = 0.5 and
  // b - ub + vb = 0.5, costs 0, 0, 2, 2, 1, 8, a and b the integer columns; its root node
  // is the current node with bound 0.
  int fresh_two_column_root() {
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(
        make_dense_mip(6, 0, 1, {{{1, 0, -1, 1, 0, 0}, 'E', 0.5}, {{0, 1, 0, 0, -1, 1}, 'E', 0.5}},
                       {0, 0, 2, 2, 1, 8}),
        true, {2, 3, 4, 5});
    const int root = make_root(0);
    bnb_->cur_node = root;
    bnb_->best_bound = 0;
    return root;
  }
  // A root node made the current node and its relaxation solved into the
  // record's snapshot.
  void solve_root(int *root) {
    *root = make_root(-1e30);
    bnb_->cur_node = *root;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_EQ(solution_load(&bnb_->relax, bnb_.get(), 0, nullptr), 0);
  }
  struct State {
    std::vector<double> lb, ub, minres, maxres, tree_lb, tree_ub;
    std::vector<int> ilb, iub;
    bool operator==(const State &) const = default;
  };
  State state() {
    State s;
    s.lb.assign(model_->lb, model_->lb + model_->nvars);
    s.ub.assign(model_->ub, model_->ub + model_->nvars);
    s.tree_lb.assign(bnb_->lb, bnb_->lb + model_->nvars);  // tree-wide bounds of the search
    s.tree_ub.assign(bnb_->ub, bnb_->ub + model_->nvars);
    s.minres.assign(bnb_->lp.row_minres, bnb_->lp.row_minres + bnb_->lp.m);
    s.maxres.assign(bnb_->lp.row_maxres, bnb_->lp.row_maxres + bnb_->lp.m);
    s.ilb.assign(bnb_->ip.ilb, bnb_->ip.ilb + bnb_->ip.nint);
    s.iub.assign(bnb_->ip.iub, bnb_->ip.iub + bnb_->ip.nint);
    return s;
  }
  void SetUp() override {
    TreeTest::SetUp();
    // max 5a + 4b + 3c  s.t. 2a + 3b + c <= 5, 4a + b + 2c <= 11, 3a + 4b + 2c <= 8, binaries-ish [0,2].
    build(make_dense_mip(3, 0, 2,
                         {{{2, 3, 1}, 'L', 5}, {{4, 1, 2}, 'L', 11}, {{3, 4, 2}, 'L', 8}},
                         {-5, -4, -3}));
  }
};

TEST_F(StrongBranch, TrialsLeaveTheWorkingModelAsTheyFoundIt) {
  const State before = state();
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  // Without and with the propagation of the trial bound (tree level bit 2,
  // which works in the record's double work array).
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data();
  bnb_->dwork_len = 64;
  for (int level : {0, 2})
    for (int side : {0, 1, 2})
      for (int fix : {0, 1, 2}) {
        bnb_->prelevel_tree = level;
        double v;
        int nf, err;
        const int r = node_compute_lp_fixe_j(&v, bnb_.get(), 0, fix, side, &nf, &err);
        EXPECT_GE(r, -2) << level << " " << side << " " << fix;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(state(), before) << level << " " << side << " " << fix;
      }
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
}

class StrongBranchMixed : public StrongBranch {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // The same rows with c continuous: the propagation refreshes rows whose
    // activity involves the continuous column's bounds.
    build(make_dense_mip(3, 0, 2,
                         {{{2, 3, 1}, 'L', 5}, {{4, 1, 2}, 'L', 11}, {{3, 4, 2}, 'L', 8}},
                         {-5, -4, -3}),
          true, {2});
  }
};

TEST_F(StrongBranchMixed, PropagatedTrialsOverContinuousColumnsLeaveTheModelAsFound) {
  const State before = state();
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data();
  bnb_->dwork_len = 64;
  bnb_->prelevel_tree = 2;
  for (int side : {0, 1})
    for (int fix : {0, 1, 2}) {
      double v;
      int nf, err;
      node_compute_lp_fixe_j(&v, bnb_.get(), 0, fix, side, &nf, &err);
      EXPECT_EQ(err, 0);
      EXPECT_EQ(state(), before) << side << " " << fix;
    }
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
}

TEST_F(StrongBranch, InfeasibleRowsNeedNoSolve) {
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  const int solves = bnb_->lp_solves;
  double v;
  int nf, err;
  // a >= 2 and b >= 2 leave 2a + 3b <= 5 without a point.
  modification m{0, 2, 1, 0, MOD_INT_LB};
  int inf;
  lowerbound_apply(&m, bnb_.get(), 0, 0, &inf);
  EXPECT_EQ(node_compute_lp_fixe_j(&v, bnb_.get(), 0, 2, 0, &nf, &err), -1);
  EXPECT_EQ(bnb_->lp_solves, solves);
  lowerbound_undo(&m, bnb_.get(), 0, 0);
}

TEST_F(StrongBranch, TopNodeTrialsTeachTheConflictsTheirPropagationFound) {
  // Binaries a, b, c: a + b <= 1 and c <= a. a = 1 fixes b to 0 (b = 1
  // conflicts with a = 1); a = 0 fixes c to 0 (c = 1 conflicts with a = 0).
  // d + e <= 1.5 keeps every trial point fractional, so no trial makes an
  // incumbent whose cutoff would close a later one.
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(5, 0, 1,
                       {{{1, 1, 0, 0, 0}, 'L', 1}, {{-1, 0, 1, 0, 0}, 'L', 0},
                        {{0, 0, 0, 1, 1}, 'L', 1.5}},
                       {1, -1, -1, -1, -1}));
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data();
  bnb_->dwork_len = 64;
  bnb_->prelevel_tree = 2;
  const int n = 5, root = make_root(-1e30);
  auto trials = [&]() {
    double v;
    int nf, err;
    for (int side : {0, 1}) {
      node_compute_lp_fixe_j(&v, bnb_.get(), 0, side == 0 ? 1 : 0, side, &nf, &err);
      EXPECT_EQ(err, 0);
    }
  };
  // Below the top node the propagation ran on local bounds: nothing learnt.
  ASSERT_EQ(make_sons(bnb_.get(), root, 2, 1, 0, 0.5, nullptr, nullptr), 0);
  bnb_->cur_node = node(root).child1;
  trials();
  EXPECT_EQ(bnb_->cgraph, nullptr);
  bnb_->cur_node = root;
  trials();
  const cgraph *g = static_cast<const cgraph *>(bnb_->cgraph);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(cgraph_exsist_egde(g, 0, 1), 1) << "a = 1 and b = 1";
  EXPECT_EQ(cgraph_exsist_egde(g, n + 0, 2), 1) << "a = 0 and c = 1";
  EXPECT_EQ(cgraph_num_egdes(g), 2 * 2);
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
}

TEST_F(StrongBranch, PicksACandidateAndLearnsPseudoCosts) {
  // max 8a + 11b + 6c + 4d, 5a + 7b + 4c + 3d <= 14, binaries: the relaxation is fractional.
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(4, 0, 1, {{{5, 7, 4, 3}, 'L', 14}}, {8, 11, 6, 4}, -1));
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  node(root).bound = bnb_->lp.objsign * model_->sol->pobj;
  int cols[4], ints[4], nsecond = 0, nfix = 0;
  double fracs[4];
  int n = ipdata_x_vio_list(&bnb_->ip, model_->sol->x, cols, &nsecond, &nfix, 0, 1e-6, 1e-6);
  ASSERT_GT(n, 0);
  ipdata_compute_fracs(&bnb_->ip, model_->sol->x, &n, cols, ints, fracs, 0);
  sb_result sb;
  int finished = 0, err = 0, resolve = 0;
  const State before = state();
  const std::vector<double> lb0 = lb_, ub0 = ub_;
  const int pick =
      node_strong_branch(bnb_.get(), root, n, cols, fracs, ints, 4, &sb, &finished, &err, &resolve);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(finished, 0);
  if (resolve) {
    // A side failed at the root: the column keeps the other side in the whole tree.
    EXPECT_EQ(pick, -1);
    EXPECT_NE(std::make_pair(lb_, ub_), std::make_pair(lb0, ub0));
  } else {
    ASSERT_GE(pick, 0);
    EXPECT_EQ(sb.up.column, cols[pick]);
    EXPECT_EQ(sb.down.evaluated, 1);
    EXPECT_EQ(state(), before);
  }
  int trials = 0;
  for (int k = 0; k < 4; ++k) trials += bnb_->tree.pc.down_trials[k] + bnb_->tree.pc.up_trials[k];
  EXPECT_GT(trials, 0);
}

// Two binaries a and b at 0.5, each with its own row x - u + v = 0.5 whose
// continuous u and v price the two trials: a's children cost 1 on either
// side, b's 4 down and 0.5 up. With the pseudo-cost weight w = 6.25, a's
// score (w + 1) beats b's (0.5 w + 4); near an incumbent (rules 0 and 3)
// the larger child's share of the gap counts as well, and b, whose larger
// child closes 40% of a gap of 10, wins.
TEST_F(StrongBranch, LargerChildCountsByItsShareOfTheGapNearAnIncumbent) {
  struct Case {
    int rule;
    bool incumbent;
    int column;  // the pick
  };
  for (const Case c : {Case{0, true, 1}, Case{3, true, 1}, Case{1, true, 0}, Case{0, false, 0}}) {
    const int root = fresh_two_column_root();
    bnb_->pseudocost_rule = c.rule;
    if (c.incumbent) {
      bnb_->bnb_status = BNB_INCUMBENT;
      bnb_->best_obj = bnb_->cutoff = 10;
    }
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_NEAR(model_->sol->x[0], 0.5, 1e-9);
    ASSERT_NEAR(model_->sol->x[1], 0.5, 1e-9);
    std::vector<int> cols = {0, 1}, ints = {0, 0};
    std::vector<double> fracs = {0.5, 0.5};
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick = node_strong_branch(bnb_.get(), root, 2, cols.data(), fracs.data(), ints.data(),
                                        4, &sb, &finished, &err, &resolve);
    EXPECT_EQ(err, 0);
    ASSERT_GE(pick, 0) << c.rule << " " << c.incumbent;
    EXPECT_EQ(cols[pick], c.column) << c.rule << " " << c.incumbent;
    EXPECT_EQ(sb.down.evaluated, 1);
  }
}

// A node whose inherited bound lies above its relaxation value (0 here, the
// bound 0.75): the trials rise from the relaxation value. Measured from the
// bound, a's children (1 and 1) would rise by 0.25 and b's up child (0.5)
// not at all, so b would be picked and a's pseudo-costs learnt at a quarter
// of their size, b's up one at half.
TEST_F(StrongBranch, TrialsRiseFromTheRelaxationValueBelowAnInheritedBound) {
  const int root = fresh_two_column_root();
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  ASSERT_EQ(solution_initialize(&bnb_->relax, 6, 2, 0, 0), 0);
  ASSERT_EQ(solution_load(&bnb_->relax, bnb_.get(), 0, nullptr), 0);
  ASSERT_NEAR(bnb_->relax.obj, 0.0, 1e-9);
  node(root).bound = 0.75;
  std::vector<int> cols = {0, 1}, ints = {0, 0};
  std::vector<double> fracs = {0.5, 0.5};
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0;
  const int pick = node_strong_branch(bnb_.get(), root, 2, cols.data(), fracs.data(), ints.data(),
                                      4, &sb, &finished, &err, &resolve);
  EXPECT_EQ(err, 0);
  ASSERT_GE(pick, 0);
  EXPECT_EQ(cols[pick], 0);
  const int a = bnb_->ip.intmap[0], b = bnb_->ip.intmap[1];
  EXPECT_NEAR(bnb_->ip.pc_dn[a], 2.0, 1e-6);  // (1 - 0) / 0.5
  EXPECT_NEAR(bnb_->ip.pc_up[a], 2.0, 1e-6);
  EXPECT_NEAR(bnb_->ip.pc_dn[b], 8.0, 1e-6);  // (4 - 0) / 0.5
  EXPECT_NEAR(bnb_->ip.pc_up[b], 1.0, 1e-6);  // (0.5 - 0) / 0.5
}

// On an objective grid of step 1 with the cutoff at 1.95 (an incumbent of
// value 2.95), a trial value of 1.2 can only lead to 2: that side is cut
// off like one whose relaxation reached the cutoff. Fixture: a and b at 0.5
// as above, b's up side priced 1.2 and its down side 4 (cut off by the
// solve): b fails on both sides, so the node is infeasible; a's sides (1
// and 1) stay open.
TEST_F(StrongBranch, SideWhoseNextGridValueReachesTheCutoffIsCutOff) {
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(6, 0, 1, {{{1, 0, -1, 1, 0, 0}, 'E', 0.5}, {{0, 1, 0, 0, -1, 1}, 'E', 0.5}},
                       {0, 0, 2, 2, 2.4, 8}),
        true, {2, 3, 4, 5});
  const int root = make_root(0);
  bnb_->cur_node = root;
  bnb_->best_bound = 0;
  bnb_->obj_unit = 1;
  bnb_->obj_step_cut = 0.999;
  bnb_->bnb_status = BNB_INCUMBENT;
  bnb_->best_obj = 2.95;
  bnb_->cutoff = 1.95;
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  std::vector<int> cols = {0, 1}, ints = {0, 0};
  std::vector<double> fracs = {0.5, 0.5};
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0;
  node_strong_branch(bnb_.get(), root, 2, cols.data(), fracs.data(), ints.data(), 4, &sb,
                     &finished, &err, &resolve);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(finished, 1);
}

// Above print level 10 a finished strong branching leaves one trace line:
// the pick, the cap, the re-solve request, the fewest-fractional count, the
// pick's own count and the two scores. Fixture: a and b at 0.5 as above,
// no incumbent, so a (score w + 1 = 7.25, one fractional column left in each
// child) is the pick; at print level 10 the line stays out.
// A candidate switched by a binary is tried before that binary, whatever
// their weights: the trace of the trials shows the order.
TEST_F(StrongBranch, SwitchedCandidateIsTriedBeforeItsSwitch) {
  auto first_trial = [&](const std::vector<int> &link) {
    const int root = fresh_two_column_root();
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    EXPECT_TRUE(st == 1 || st == 2);
    std::vector<int> links = link;
    bnb_->sb_link_col = links.empty() ? nullptr : links.data();
    std::string log;
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *u) {
          *static_cast<std::string *>(u) += line;
          return 0;
        },
        &log);
    model_->BandBPam_->mip_printlevel = 11;
    std::vector<int> cols = {0, 1}, ints = {0, 0};
    std::vector<double> fracs = {0.5, 0.5};
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    node_strong_branch(bnb_.get(), root, 2, cols.data(), fracs.data(), ints.data(), 4, &sb,
                       &finished, &err, &resolve);
    model_->BandBPam_->mip_printlevel = 0;
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    bnb_->sb_link_col = nullptr;
    EXPECT_EQ(err, 0);
    const size_t at = log.find("Solving node, var:");
    EXPECT_NE(at, std::string::npos) << log;
    return at == std::string::npos ? -1 : log[at + 18] - '0';
  };
  const int first = first_trial({});
  ASSERT_TRUE(first == 0 || first == 1);
  const int other = 1 - first;
  for (bool complemented : {false, true}) {
    std::vector<int> link(6, 0);
    link[other] = complemented ? first + 6 + 1 : first + 1;
    EXPECT_EQ(first_trial(link), other) << "complemented " << complemented;
  }
}

TEST_F(StrongBranch, CompletionTraceAbovePrintLevelTen) {
  for (const int level : {10, 11}) {
    const int root = fresh_two_column_root();
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    std::string log;
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *u) {
          *static_cast<std::string *>(u) += line;
          return 0;
        },
        &log);
    model_->BandBPam_->mip_printlevel = level;
    std::vector<int> cols = {0, 1}, ints = {0, 0};
    std::vector<double> fracs = {0.5, 0.5};
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick = node_strong_branch(bnb_.get(), root, 2, cols.data(), fracs.data(), ints.data(),
                                        4, &sb, &finished, &err, &resolve);
    model_->BandBPam_->mip_printlevel = 0;
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(pick, 0);
    const std::string line =
        "SB completed, b_index=0, max_tc=4, lift=0 mfn=1 cmfn=1 bs=7.250000e+00 mfs=7.250000e+00 ";
    if (level > 10) {
      EXPECT_NE(log.find(line), std::string::npos) << log;
      EXPECT_NE(log.find("Solving node, var:0, fix_at:0"), std::string::npos);
    } else {
      EXPECT_EQ(log.find("SB completed"), std::string::npos) << log;
    }
  }
}

TEST_F(StrongBranch, PickWhoseRowsImplyATighterBoundIsRecordedAndTheNodeSolvedAgain) {
  // max j + 3y, j + 2y <= 6.5, y <= 2.3, j and y integer in [0, 10]: the
  // relaxation has j = 1.9, y = 2.3. With j the only candidate both trials
  // are feasible and fractional, so nothing fails; but the first row allows
  // j only up to 6. That bound is recorded (at the top node: for the whole
  // search) and the node is solved again before it is branched; the next
  // round keeps the pick.
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(2, 0, 10, {{{1, 2}, 'L', 6.5}, {{0, 1}, 'L', 2.3}}, {1, 3}, -1));
  bnb_->prelevel_tree = TIGHT_SIMPLE;
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  ASSERT_NEAR(model_->sol->x[0], 1.9, 1e-9);
  node(root).bound = bnb_->lp.objsign * model_->sol->pobj;
  int cols[1] = {0}, ints[1], n = 1;
  double fracs[1];
  ipdata_compute_fracs(&bnb_->ip, model_->sol->x, &n, cols, ints, fracs, 0);
  sb_result sb;
  int finished = 0, err = 0, resolve = 0;
  EXPECT_EQ(node_strong_branch(bnb_.get(), root, n, cols, fracs, ints, 4, &sb, &finished, &err,
                               &resolve),
            -1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_NE(resolve, 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 6);
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 0);
  EXPECT_EQ(ub_[0], 6.0);
  EXPECT_EQ(node_strong_branch(bnb_.get(), root, n, cols, fracs, ints, 4, &sb, &finished, &err,
                               &resolve),
            0);
  EXPECT_EQ(resolve, 0);
  EXPECT_EQ(finished, 0);
}

TEST_F(StrongBranch, BoundsBothTrialsImplyAreRecordedAtTheNodeWhichIsSolvedAgain) {
  // max c + d / 100, c - a <= 2, c + a <= 3, d + e <= 1.5,
  // d - e <= 0.5, every column integer in [0, 3]: the relaxation has
  // a = 0.5, c = 2.5 (and e = 0.5 keeps every trial point fractional),
  // and the rows alone leave c up to 3.
  // The propagation of either trial of a (a <= 0, a >= 1) bounds c by 2, so
  // c <= 2 holds at the node whichever side a takes: it is recorded (for
  // the whole search at the top node, below it for the node's subtree) and
  // the node is solved again instead of branched. Without the propagation
  // (no work array) nothing is learnt and a is the pick.
  struct Case {
    bool top;
    bool propagate;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.propagate));
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(make_dense_mip(4, 0, 3,
                         {{{-1, 1, 0, 0}, 'L', 2},
                          {{1, 1, 0, 0}, 'L', 3},
                          {{0, 0, 1, 1}, 'L', 1.5},
                          {{0, 0, 1, -1}, 'L', 0.5}},
                         {0, 1, 0.01, 0}, -1));
    bnb_->prelevel_tree = TIGHT_SIMPLE;
    std::vector<double> dwork(64, 0.0);
    if (c.propagate) bnb_->dwork = dwork.data(), bnb_->dwork_len = 64;
    const int root = make_root(-1e30);
    int at = root;
    if (!c.top) {
      ASSERT_EQ(node_get_freeNode(&bnb_->pool, &at), 0);
      node_initialize(&bnb_->pool, at, root, 1);
      node(at).mod = modification{};
    }
    bnb_->cur_node = at;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_NEAR(model_->sol->x[0], 0.5, 1e-9);
    ASSERT_NEAR(model_->sol->x[1], 2.5, 1e-9);
    node(at).bound = bnb_->lp.objsign * model_->sol->pobj;
    int cols[1] = {0}, ints[1], n = 1;
    double fracs[1];
    ipdata_compute_fracs(&bnb_->ip, model_->sol->x, &n, cols, ints, fracs, 0);
    sb_result sb;
    int finished = 0, err = 0, resolve = 0;
    const int pick =
        node_strong_branch(bnb_.get(), at, n, cols, fracs, ints, 4, &sb, &finished, &err, &resolve);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(finished, 0);
    const int kc = bnb_->ip.intmap[1];
    if (c.propagate) {
      EXPECT_EQ(pick, -1);
      EXPECT_NE(resolve, 0);
      EXPECT_EQ(bnb_->ip.iub[kc], 2);
      EXPECT_EQ(model_->ub[1], 2.0);
      EXPECT_EQ(ub_[1], c.top ? 2.0 : 3.0) << "the whole search's bound";
    } else {
      EXPECT_EQ(pick, 0);
      EXPECT_EQ(resolve, 0);
      EXPECT_EQ(bnb_->ip.iub[kc], 3);
    }
    bnb_->dwork = nullptr;
    bnb_->dwork_len = 0;
  }
}

TEST_F(StrongBranch, BoundsBothTrialsImplyThatKeepThePointLetTheRoundGoOn) {
  // min 2a + 3y - d / 100, a + y >= 0.5, c - a <= 2, c + a <= 3,
  // d + e <= 1.5, d - e <= 0.5, y continuous, the others integer in
  // [0, 3]: the relaxation has a = 0.5, y = 0 and c = 0. Both trials of a
  // bound c by 2 again, which is recorded at the node; the point keeps its
  // place inside, so the node needs no new solve and a stays the pick.
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(5, 0, 3,
                       {{{1, 1, 0, 0, 0}, 'G', 0.5},
                        {{-1, 0, 1, 0, 0}, 'L', 2},
                        {{1, 0, 1, 0, 0}, 'L', 3},
                        {{0, 0, 0, 1, 1}, 'L', 1.5},
                        {{0, 0, 0, 1, -1}, 'L', 0.5}},
                       {2, 3, 0, -0.01, 0}),
        true, {1});
  bnb_->prelevel_tree = TIGHT_SIMPLE;
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data(), bnb_->dwork_len = 64;
  ASSERT_EQ(solution_initialize(&bnb_->relax, 5, 5, 0, 0), 0);
  int root = -1;
  ASSERT_NO_FATAL_FAILURE(solve_root(&root));
  ASSERT_NEAR(bnb_->relax.x[0], 0.5, 1e-9);
  ASSERT_NEAR(bnb_->relax.x[2], 0.0, 1e-9);
  node(root).bound = bnb_->lp.objsign * bnb_->relax.obj;
  int cols[1] = {0}, ints[1], n = 1;
  double fracs[1];
  ipdata_compute_fracs(&bnb_->ip, bnb_->relax.x, &n, cols, ints, fracs, 0);
  sb_result sb;
  int finished = 0, err = 0, resolve = 0;
  EXPECT_EQ(
      node_strong_branch(bnb_.get(), root, n, cols, fracs, ints, 4, &sb, &finished, &err, &resolve),
      0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(resolve, 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[2]], 2);
  EXPECT_EQ(ub_[2], 2.0);
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
}

TEST_F(StrongBranch, SideFailedAtTheTopFixesWhatTheRowsThenImplyForTheOtherCandidates) {
  // min a - 2b, a >= 1.5, a + b <= 3.7, b <= 2.2, a and b integer in [0, 3]:
  // the relaxation has a = 1.5, b = 2.2. Every down trial of a and the up
  // trial of b fail on their rows, so a >= 2 and b <= 2 hold for the whole
  // search; the first row then gives b <= 1 at once (the point (2, 1) is
  // the optimum, so nothing feasible is lost), through the follow-up at the
  // top node or, without it, through the tree fixing's check of the other
  // candidates.
  for (const int follow : {1, 0}) {
    SCOPED_TRACE(follow);
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(make_dense_mip(2, 0, 3, {{{1, 0}, 'G', 1.5}, {{1, 1}, 'L', 3.7}, {{0, 1}, 'L', 2.2}},
                         {1, -2}));
    bnb_->prelevel_tree = TIGHT_SIMPLE;
    bnb_->sb_top_follow = follow;
    ASSERT_EQ(solution_initialize(&bnb_->relax, 2, 3, 0, 0), 0);
    int root = -1;
    ASSERT_NO_FATAL_FAILURE(solve_root(&root));
    ASSERT_NEAR(bnb_->relax.x[0], 1.5, 1e-9);
    ASSERT_NEAR(bnb_->relax.x[1], 2.2, 1e-9);
    node(root).bound = bnb_->lp.objsign * bnb_->relax.obj;
    int cols[2] = {0, 1}, ints[2], n = 2;
    double fracs[2];
    ipdata_compute_fracs(&bnb_->ip, bnb_->relax.x, &n, cols, ints, fracs, 0);
    ASSERT_EQ(n, 2);
    sb_result sb;
    int finished = 0, err = 0, resolve = 0, kept = -1, settled = -1;
    node_strong_branch(bnb_.get(), root, n, cols, fracs, ints, 4, &sb, &finished, &err, &resolve,
                       0, nullptr, 1, -1, &kept, &settled);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(finished, 0);
    const int ka = bnb_->ip.intmap[0], kb = bnb_->ip.intmap[1];
    EXPECT_EQ(bnb_->ip.ilb[ka], 2);
    EXPECT_EQ(bnb_->ip.iub[kb], 1);
    // a was fixed by its own failed side, b (floor 2 above its new upper
    // bound) settled by a's fixing: nothing is left to branch on.
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(settled, 1);
    EXPECT_NE(resolve, 0);
    EXPECT_TRUE(sb_wants_resolve(bnb_.get(), root, n, kept, settled));
    // Whole-search bounds reach the model.
    EXPECT_EQ(model_->lb[0], 2.0);
    if (follow) EXPECT_EQ(model_->ub[1], 1.0);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

class StrongBranchEffort : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // max a + b, 4a + 2b <= 5, 2a + 4b <= 5 in [0, 3]: the relaxation is
    // a = b = 5/6 and each of the four trials is feasible and fractional (a
    // trial that found an incumbent would cut its own side off, and a node
    // whose every side is cut off is closed without a trial counted).
    build(make_dense_mip(2, 0, 3, {{{4, 2}, 'L', 5}, {{2, 4}, 'L', 5}}, {1, 1}, -1));
    ASSERT_EQ(solution_initialize(&bnb_->relax, 2, 2, 0, 0), 0);
  }
  // Branches a node of the given depth; returns the strong-branching trials made.
  int branch_at_depth(int depth) {
    const int root = make_root(-1e30);
    int k;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, root, depth);
    node(k).mod = modification{};
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    EXPECT_EQ(solution_load(&bnb_->relax, bnb_.get(), 0, nullptr), 0);
    node(k).bound = bnb_->lp.objsign * bnb_->relax.obj;
    EXPECT_GE(ipdata_numfrac_x(&bnb_->ip, bnb_->relax.x, 1e-6, 1e-6), 2);
    int resolve = 0, finished = 0;
    EXPECT_EQ(node_branchandSpawnChildren(k, bnb_.get(), &resolve, 0, &finished, 0), 0);
    int trials = 0;
    for (int p = 0; p < bnb_->ip.nint; ++p)
      trials += bnb_->tree.pc.up_trials[p] + bnb_->tree.pc.down_trials[p];
    return trials;
  }
};

TEST_F(StrongBranchEffort, CostlyTrialsSkipStrongBranchingBelowDepthThree) {
  bnb_->strongbranchlevel = 10;
  bnb_->bnb_status = 3;  // an incumbent: few fractional columns do not force it
  bnb_->best_obj = -1e30;
  // Columns whose pseudo-costs are known and trusted: a cheap round, which
  // runs where strong branching does not, has nothing to try on them.
  for (int k = 0; k < bnb_->ip.nint; ++k) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
  }
  const int trusted = 2 * 20 * bnb_->ip.nint;
  bnb_->strongbranchdonum = 3;    // a normal round tries its first candidates all the same
  bnb_->tree.sb_avg_iter = 1000;  // above 250 for a model with n <= 50 m
  EXPECT_EQ(branch_at_depth(5), trusted);
  EXPECT_EQ(bnb_->tree.sb_avg_iter, 500);
  bnb_->tree.sb_avg_iter = 100;
  EXPECT_GT(branch_at_depth(5), trusted);
}

// Below the strong-branching depth (an incumbent in force, so the few
// fractional columns do not force it) the columns never observed still get
// their first pseudo-costs from trials; once both sides of every column are
// known and trusted, the node is branched without a trial.
TEST_F(StrongBranchEffort, DeepNodesTryOnlyColumnsNeverObserved) {
  // max a + b, 4a + 2b <= 5, 2a + 4b <= 5 in [0, 3]: a = b = 5/6, and each
  // of the four trials is feasible and fractional.
  TreeTest::TearDown();
  TreeTest::SetUp();
  build(make_dense_mip(2, 0, 3, {{{4, 2}, 'L', 5}, {{2, 4}, 'L', 5}}, {1, 1}, -1));
  ASSERT_EQ(solution_initialize(&bnb_->relax, 2, 2, 0, 0), 0);
  bnb_->strongbranchlevel = 10;
  bnb_->bnb_status = 3;
  bnb_->best_obj = -1e30;
  EXPECT_GT(branch_at_depth(15), 0);
  for (int k = 0; k < bnb_->ip.nint; ++k) {
    EXPECT_EQ(bnb_->ip.iflags[k] & (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN),
              IPF_PC_UP_SEEN | IPF_PC_DN_SEEN)
        << k;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
  }
  EXPECT_EQ(branch_at_depth(15), 2 * 20 * bnb_->ip.nint);
}

// Past the strong-branching depth a node with a candidate never observed is
// branched by a full strong branching in the main search: its first
// candidates get trials even when their pseudo-costs are trusted. A nested
// search keeps the depth limit there and makes no trial at all.
TEST_F(StrongBranchEffort, PastTheDepthTheMainSearchStrongBranchesWhileACandidateIsUntrusted) {
  TreeTest::TearDown();
  TreeTest::SetUp();
  // max a + b, 4a + 2b <= 5, 2a + 4b <= 5 in [0, 3]: a = b = 5/6.
  build(make_dense_mip(2, 0, 3, {{{4, 2}, 'L', 5}, {{2, 4}, 'L', 5}}, {1, 1}, -1));
  ASSERT_EQ(solution_initialize(&bnb_->relax, 2, 2, 0, 0), 0);
  bnb_->strongbranchlevel = 10;
  bnb_->strongbranchdonum = 3;
  bnb_->bnb_status = 3;
  bnb_->best_obj = -1e30;
  const int a = bnb_->ip.intmap[0], b = bnb_->ip.intmap[1];
  struct Case {
    int sub_level;
    bool trusted_tried;  // the trusted column a gets trials too
    bool new_tried;      // the column b never observed gets trials
  };
  for (const Case c : {Case{0, true, true}, Case{1, false, false}}) {
    bnb_->sub_level = c.sub_level;
    for (int k : {a, b}) {
      bnb_->ip.iflags[k] &= ~(IPF_PC_UP_SEEN | IPF_PC_DN_SEEN);
      bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 0;
    }
    bnb_->ip.iflags[a] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->tree.pc.up_trials[a] = bnb_->tree.pc.down_trials[a] = 20;
    branch_at_depth(15);
    EXPECT_EQ(bnb_->tree.pc.up_trials[a] > 20, c.trusted_tried) << c.sub_level;
    EXPECT_EQ(bnb_->tree.pc.up_trials[b] > 0, c.new_tried) << c.sub_level;
  }
}

// The strong-branching depth does not grow with the tree: with trusted
// pseudo-costs a node below the depth is branched without trials however
// many nodes are open, and one above it is strong-branched.
TEST_F(StrongBranchEffort, StrongBranchingDepthStaysAsTheTreeGrows) {
  struct Case {
    int open, depth;
    bool trials;
  };
  for (const Case c : {Case{0, 5, true}, Case{0, 15, false}, Case{15000, 15, false},
                       Case{25000, 25, false}, Case{15000, 5, true}, Case{25000, 5, true}}) {
    TreeTest::TearDown();
    SetUp();  // a fresh model: a strong branching may record bounds for the whole search
    bnb_->strongbranchlevel = 10;
    bnb_->strongbranchdonum = 3;
    bnb_->bnb_status = 3;  // an incumbent: few fractional columns do not force it
    bnb_->best_obj = -1e30;
    for (int k = 0; k < bnb_->ip.nint; ++k) {
      bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
      bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
    }
    bnb_->open_nodes = c.open;
    const int trusted = 2 * 20 * bnb_->ip.nint;
    EXPECT_EQ(branch_at_depth(c.depth) > trusted, c.trials) << c.open << " open, depth " << c.depth;
  }
}

// A round is long once it took 2 or more and at least min(100, the
// search's own), or more than three times the search's (thirty times in
// work). A long round ends once more than two candidates had trials; on a
// nonlinear model below strong-branching level 11 it ends at once, and
// otherwise goes on with shorter trials.
TEST_F(StrongBranchEffort, LongRoundEndsAtOnceOnNonlinearModelsBelowLevelEleven) {
  struct Long {
    double sb, search;
    bool by_work, long_round;
  };
  for (const Long c : {Long{1.9, 1.9, false, false}, Long{2.0, 2.0, false, true},
                       Long{2.5, 4.0, false, false}, Long{60, 100, false, false},
                       Long{99, 150, false, false}, Long{100, 1000, false, true},
                       Long{1.0, 0.3, false, true}, Long{1.0, 0.3, true, false},
                       Long{1.5, 0.04, true, true}, Long{2.5, 4.0, true, false},
                       Long{100, 5000, true, true}})
    EXPECT_EQ(sb_long_round(c.sb, c.search, c.by_work), c.long_round)
        << c.sb << " of " << c.search << (c.by_work ? " work" : " s");
  struct Case {
    bool nonlinear;
    int level, with_trials;
    bool ends;
  };
  for (const Case c : {Case{false, 10, 1, false}, Case{false, 10, 2, false},
                       Case{false, 10, 3, true}, Case{true, 10, 1, true}, Case{true, 0, 2, true},
                       Case{true, 11, 2, false}, Case{true, 11, 3, true}}) {
    bnb_->lp.is_nonlinear = c.nonlinear;
    bnb_->strongbranchlevel = c.level;
    EXPECT_EQ(sb_long_round_ends(bnb_.get(), c.with_trials), c.ends)
        << c.nonlinear << " level " << c.level << " with " << c.with_trials;
  }
  bnb_->lp.is_nonlinear = 0;
}

TEST_F(StrongBranchEffort, LevelZeroNeverRunsStrongBranching) {
  bnb_->strongbranchlevel = 0;
  EXPECT_EQ(branch_at_depth(0), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Six columns in [0, 3] under one row with even coefficients and an odd
// right-hand side: every candidate split (x <= 1 or x >= 2) has two feasible
// sides, and no relaxation point is integral.
class StrongBranchTrials : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(6, 0, 3, {{{2, 2, 2, 2, 2, 2}, 'L', 11}}, {-1, -2, -3, -4, -5, -6}));
    root_ = make_root(-1e30);
    bnb_->cur_node = root_;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    node(root_).bound = bnb_->lp.objsign * model_->sol->pobj;
  }
  // Columns whose strong-branching trial counts moved in one call over all
  // six columns (values 1.5).
  int columns_tried() {
    std::vector<int> before(bnb_->tree.pc.up_trials, bnb_->tree.pc.up_trials + 6);
    std::vector<int> cols = {0, 1, 2, 3, 4, 5}, ints(6, 1);
    std::vector<double> fracs(6, 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    node_strong_branch(bnb_.get(), root_, 6, cols.data(), fracs.data(), ints.data(), 12, &sb,
                       &finished, &err, &resolve);
    EXPECT_EQ(err, 0);
    int moved = 0;
    for (int k = 0; k < 6; ++k) moved += bnb_->tree.pc.up_trials[k] != before[k];
    return moved;
  }
  int root_ = -1;
};

TEST_F(StrongBranchTrials, ReliableColumnsGetTrialsOnlyAmongTheFirstDonumCandidates) {
  for (int k = 0; k < 6; ++k) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 1.0f + k;
  }
  for (int donum : {0, 3}) {
    bnb_->strongbranchdonum = donum;
    EXPECT_EQ(columns_tried(), donum) << donum;
  }
}

// A candidate settled before its turn (fixed, or its split outside its
// bounds) is skipped without being counted: the first donum candidates that
// are still open get their trials, whichever column is settled.
TEST_F(StrongBranch, BranchingStepSolvesTheNodeAgainAfterManyFixingsOrNoneLeft) {
  const int root = fresh_two_column_root();
  int below = -1;
  ASSERT_EQ(node_get_freeNode(&bnb_->pool, &below), 0);
  node_initialize(&bnb_->pool, below, root, 1);
  bnb_->root_node = root;
  // c candidates, t kept, l settled: c - t - l were fixed by a failed side.
  const struct {
    bool top;
    int c, t, l, pool_used;
    bool again;
  } cases[] = {
      {false, 20, 5, 2, 10, true},      // 13 fixed in a young tree
      {false, 20, 5, 2, 200000, false}, // ... in a large one
      {true, 20, 5, 2, 200000, true},   // ... at the top node
      {false, 20, 1, 2, 10, false},     // one kept: not the many-fixings case
      {false, 5, 3, 0, 10, false},      // two fixed below the top: branch on
      {true, 5, 3, 0, 10, true},        // two fixed at the top
      {true, 5, 4, 0, 10, false},       // one fixed at the top
      {false, 5, 0, 3, 10, true},       // nothing left
      {false, 5, 5, 0, 10, false},      // nothing fixed or settled
  };
  const int used = bnb_->pool.used;
  for (const auto &k : cases) {
    bnb_->pool.used = k.pool_used;
    EXPECT_EQ(sb_wants_resolve(bnb_.get(), k.top ? root : below, k.c, k.t, k.l), k.again)
        << k.top << " " << k.c << " " << k.t << " " << k.l << " " << k.pool_used;
  }
  bnb_->pool.used = used;
}

TEST_F(StrongBranchTrials, SettledCandidatesDoNotUseUpTheFirstDonumTrials) {
  for (int k = 0; k < 6; ++k) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 1.0f + k;
  }
  bnb_->strongbranchdonum = 3;
  for (int settled = 0; settled < 6; ++settled) {
    for (const bool fixed : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << settled << (fixed ? " fixed" : " split out"));
      const int k = bnb_->ip.intmap[settled];
      const int lo = bnb_->ip.ilb[k], up = bnb_->ip.iub[k];
      bnb_->ip.iub[k] = 1;  // the up side (>= 2) lies outside
      if (fixed) bnb_->ip.ilb[k] = 1;
      const int before = bnb_->tree.pc.up_trials[k];
      EXPECT_EQ(columns_tried(), 3);
      EXPECT_EQ(bnb_->tree.pc.up_trials[k], before);
      bnb_->ip.ilb[k] = lo, bnb_->ip.iub[k] = up;
    }
  }
}

// In a run without time-driven events the long-round test counts the
// weighted work of the round against the search's: a round that is all of
// the search's work so far (2 or more) ends after its third candidate with
// trials; counted in seconds the same round is short and tries all six.
TEST_F(StrongBranchTrials, LongRoundInWorkEndsAfterTheThirdCandidateWithTrials) {
  struct Case {
    int general_mode;
    int tried;
  };
  for (const Case c : {Case{0, 6}, Case{2, 3}}) {
    for (int k = 0; k < 6; ++k) {
      bnb_->ip.iflags[k] &= ~(IPF_PC_UP_SEEN | IPF_PC_DN_SEEN);
      bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 0;
      bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 0;
    }
    bnb_->strongbranchdonum = 10;  // no stop for want of a new leader
    bnb_->general_mode = c.general_mode;
    bnb_->work_w_sim = 1;  // one unit of work per simplex iteration
    bnb_->iter_sim = bnb_->iter_ipm = bnb_->iter_nlp = 0;
    EXPECT_EQ(columns_tried(), c.tried) << c.general_mode;
  }
  bnb_->general_mode = 0;
}

// With every column trusted, a normal round may still pick by pseudo-costs
// alone; a cheap round (mode 2) decides only from trials and leaves such a
// pick to the caller.
TEST_F(StrongBranchTrials, CheapRoundLeavesAPseudoCostPickToTheCaller) {
  for (int k = 0; k < 6; ++k) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 20;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 1.0f + k;
  }
  bnb_->strongbranchdonum = 0;
  struct Case {
    int mode;
    bool picks;
  };
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    std::vector<int> cols = {0, 1, 2, 3, 4, 5}, ints(6, 1);
    std::vector<double> fracs(6, 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick =
        node_strong_branch(bnb_.get(), root_, 6, cols.data(), fracs.data(), ints.data(), 4, &sb,
                           &finished, &err, &resolve, 0, nullptr, c.mode);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(resolve, 0);
    EXPECT_EQ(pick >= 0, c.picks) << c.mode;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(bnb_->tree.pc.up_trials[k], 20) << c.mode << " " << k;
  }
}

// The basis pre-pass of a first pass seeds the pseudo-costs of a column never
// observed; when they make its pick a clear choice, a cheap round (mode 2)
// takes it at once, however few the candidates, without trials. A normal
// round with no more candidates than twice the trial count setting goes on
// to the trials.
class StrongBranchPrepass : public TreeTest {};

TEST_F(StrongBranchPrepass, CheapRoundTakesAClearPickWithoutTrials) {
  // max 6 x0 + 5 x1 + 4 x2 over 2 (x0 + x1 + x2) <= 11, x in [0, 3]:
  // x0 = 3, x1 = 2.5, and either branch of x1 costs 0.5.
  build(make_dense_mip(3, 0, 3, {{{2, 2, 2}, 'L', 11}}, {-6, -5, -4}));
  // Node bases are kept: the pre-pass runs.
  node_destroy_BasicPool(&bnb_->bpool);
  ASSERT_EQ(node_create_BasicPool(&bnb_->bpool, 4, 3, 1, 0), 0);
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  int st = 0;
  bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  ASSERT_NEAR(model_->sol->x[1], 2.5, 1e-9);
  node(root).bound = bnb_->lp.objsign * model_->sol->pobj;
  bnb_->relax.x = model_->sol->x;
  bnb_->relax.redcost = model_->sol->dj;
  bnb_->relax.obj = model_->sol->pobj;
  bnb_->strongbranchdonum = 3;
  struct Case {
    int mode;
    bool trials;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    const int k = bnb_->ip.intmap[1];
    bnb_->ip.iflags[k] &= ~(IPF_PC_UP_SEEN | IPF_PC_DN_SEEN);
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = 0;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = 0;
    int cols[] = {1}, ints[] = {2};
    double fracs[] = {0.5};
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick = node_strong_branch(bnb_.get(), root, 1, cols, fracs, ints, 4, &sb, &finished,
                                        &err, &resolve, 1, nullptr, c.mode);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(resolve, 0) << c.mode;
    EXPECT_EQ(pick, 0) << c.mode;
    EXPECT_EQ(bnb_->tree.pc.up_trials[k] > 0, c.trials) << c.mode;
    EXPECT_EQ(sb.down.evaluated != 0, c.trials) << c.mode;
  }
  bnb_->relax.x = nullptr;
  bnb_->relax.redcost = nullptr;
}

// Each trial starts from the node's optimal basis: a strong-branching round
// over several candidates spends exactly the iterations that the same trials
// spend one by one, each started from the node's basis. A trial started from
// where the previous one ended first undoes that trial's bound change.
TEST_F(StrongBranch, EveryTrialStartsFromTheNodesBasis) {
  struct Case {
    const char *name;
    int n;
    std::vector<DenseRow> rows;
    std::vector<double> cost;  // maximised
  };
  // Blocks of the knapsack 5a + 7b + 4c + 3d <= r, max 8a + 11b + 6c + 4d,
  // one fractional column each; a trial leaves the other blocks fractional,
  // so no trial point is integral and every trial is solved.
  const auto blocks = [](const std::vector<double> &rhs) {
    const int nb = static_cast<int>(rhs.size());
    Case c{"", 4 * nb, {}, {}};
    for (int k = 0; k < nb; ++k) {
      std::vector<double> a(static_cast<size_t>(4 * nb), 0.0);
      const double w[4] = {5, 7, 4, 3}, p[4] = {8, 11, 6, 4};
      for (int q = 0; q < 4; ++q) a[static_cast<size_t>(4 * k + q)] = w[q];
      c.rows.push_back({a, 'L', rhs[static_cast<size_t>(k)]});
      c.cost.insert(c.cost.end(), p, p + 4);
    }
    return c;
  };
  std::vector<Case> cases = {blocks({14, 13}), blocks({14, 13, 15})};
  cases[0].name = "two blocks", cases[1].name = "three blocks";
  for (const Case &c : cases) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(make_dense_mip(c.n, 0, 1, c.rows, c.cost, -1));
    bnbdata *b = bnb_.get();
    const int root = make_root(-1e30);
    b->cur_node = root;
    int st = 0;
    bnb_optimizeLP(b, &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2) << c.name;
    node(root).bound = b->lp.objsign * model_->sol->pobj;
    const size_t N = static_cast<size_t>(c.n);
    std::vector<int> cols(N), ints(N);
    std::vector<double> fracs(N);
    int nsecond = 0, nfix = 0;
    int n = ipdata_x_vio_list(&b->ip, model_->sol->x, cols.data(), &nsecond, &nfix, 0, 1e-6, 1e-6);
    ASSERT_GE(n, 2) << c.name;
    ipdata_compute_fracs(&b->ip, model_->sol->x, &n, cols.data(), ints.data(), fracs.data(), 0);
    std::vector<int> basis;
    ASSERT_EQ(bnb_get_basis_with_cuts(b, &basis), 0);
    const auto from_node_basis = [&] {
      ASSERT_EQ(ZQloadBasis(model_, basis.data(), basis.data() + c.n), 0);
      b->start_state = START_USABLE;
    };
    // One by one, each side from the node's basis.
    double alone = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
      for (int side : {1, 0}) {
        from_node_basis();
        double v = 0;
        int nf = 0, err = 0;
        const double it0 = b->iter_sim;
        // Both sides feasible and fractional (result 0): each was solved.
        EXPECT_EQ(node_compute_lp_fixe_j(&v, b, cols[i], side == 1 ? ints[i] : ints[i] + 1, side,
                                         &nf, &err),
                  0)
            << c.name;
        ASSERT_EQ(err, 0) << c.name;
        alone += b->iter_sim - it0;
      }
    ASSERT_GT(alone, 0) << c.name;
    // The round: every candidate gets trials (none observed yet) and no side
    // fails, so nothing but the trials is solved.
    from_node_basis();
    b->strongbranchdonum = n;
    const double it0 = b->iter_sim;
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    node_strong_branch(b, root, n, cols.data(), fracs.data(), ints.data(), 2 * n, &sb, &finished,
                       &err, &resolve);
    EXPECT_EQ(err, 0) << c.name;
    ASSERT_EQ(resolve, 0) << c.name;
    int tried = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      const int k = b->ip.intmap[cols[i]];
      tried += b->tree.pc.down_trials[k] > 0 && b->tree.pc.up_trials[k] > 0;
    }
    ASSERT_EQ(tried, n) << c.name;
    EXPECT_EQ(b->iter_sim - it0, alone) << c.name;
  }
}

TEST_F(StrongBranchTrials, TrialStoppedByItsOwnLimitBoundsItsSideByItsDualsOrIsUnsolved) {
  const std::vector<double> lb(model_->lb, model_->lb + 6), ub(model_->ub, model_->ub + 6);
  const double lim = model_->SplexPam_->lp_itrlmt;
  const double z = node(root_).bound;
  double full = 0;
  int nf = 0, err = 0;
  ASSERT_EQ(node_compute_lp_fixe_j(&full, bnb_.get(), 5, 1, 1, &nf, &err), 0);
  // Stopped before its first pivot from the node's basis, whose duals stay
  // feasible: the trial keeps the bound they prove (between the node's value
  // and the trial's optimum). With no dual tolerance to admit them it is
  // unsolved.
  const struct {
    double relopttol;
    int result;
  } cases[] = {{1e-6, 2}, {0.0, -4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.relopttol);
    bnb_->relopttol = c.relopttol;
    bnb_->tree.trial_itlim = 0;
    double v = -1e30;
    EXPECT_EQ(node_compute_lp_fixe_j(&v, bnb_.get(), 5, 1, 1, &nf, &err), c.result);
    EXPECT_EQ(err, 0);
    if (c.result == 2) {
      EXPECT_GE(v, z - 1e-9);
      EXPECT_LE(v, full + 1e-9);
      EXPECT_GT(nf, 0);
    }
    EXPECT_EQ(model_->SplexPam_->lp_itrlmt, lim);  // the model's own limit is back
    EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + 6), ub);
    EXPECT_EQ(std::vector<double>(model_->lb, model_->lb + 6), lb);
  }
  bnb_->relopttol = 1e-6;
  // The search's own budget spent: a stop of the whole search.
  bnb_->itrlim_sim = 0;
  EXPECT_EQ(node_compute_lp_fixe_j(&full, bnb_.get(), 5, 1, 1, &nf, &err), -3);
  EXPECT_EQ(err, ZQERR_ITER_LIMIT);
  bnb_->itrlim_sim = -1;
  bnb_->tree.trial_itlim = -1;
  EXPECT_EQ(node_compute_lp_fixe_j(&full, bnb_.get(), 5, 1, 1, &nf, &err), 0);
  EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + 6), ub);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Binaries a, b, c (and d) at 0.5, each priced by its own row
// x - u + v = 0.5: a's and d's children cost 10 down and 1 up, b's 4 and
// 0.5, c's 3 and 0.75. With an incumbent whose cutoff is 8, a's (and d's)
// down side is cut off, so the column is fixed up at the node below the
// root and the node solved again in the round (value 1, or 2 with d); b's
// and c's sides stay open from there.
class StrongBranchInRoundFixing : public TreeTest {
 protected:
  int at_ = -1;
  // With bounded_c, one more binary c (the last column) with c - b <= 0.5
  // and c + b <= 1: each of b's trials bounds c by 0 through the rows, and
  // the node's optimum has c = 0.
  void build_halves(int ncand, bool bounded_c = false) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    const double price[4][2] = {{2, 20}, {1, 8}, {1.5, 6}, {2, 20}};
    const int n = 3 * ncand + (bounded_c ? 1 : 0);
    std::vector<DenseRow> rows;
    std::vector<double> cost(static_cast<size_t>(n), 0.0);
    std::vector<int> cont;
    for (int x = 0; x < ncand; ++x) {
      std::vector<double> a(static_cast<size_t>(n), 0.0);
      const int u = ncand + 2 * x, v = u + 1;
      a[static_cast<size_t>(x)] = 1, a[static_cast<size_t>(u)] = -1, a[static_cast<size_t>(v)] = 1;
      rows.push_back({a, 'E', 0.5});
      cost[static_cast<size_t>(u)] = price[x][0], cost[static_cast<size_t>(v)] = price[x][1];
      cont.push_back(u), cont.push_back(v);
    }
    if (bounded_c) {
      std::vector<double> a(static_cast<size_t>(n), 0.0);
      a[static_cast<size_t>(n - 1)] = 1, a[1] = -1;
      rows.push_back({a, 'L', 0.5});
      a[1] = 1;
      rows.push_back({a, 'L', 1});
    }
    build(make_dense_mip(n, 0, 1, rows, cost), true, cont);
    ASSERT_EQ(solution_initialize(&bnb_->relax, n, static_cast<int>(rows.size()), 0, 0), 0);
    bnb_->strongbranchlevel = 10;
    bnb_->bnb_status = BNB_INCUMBENT;
    bnb_->best_obj = bnb_->cutoff = 8;
    const int root = make_root(0);
    ASSERT_EQ(node_get_freeNode(&bnb_->pool, &at_), 0);
    node_initialize(&bnb_->pool, at_, root, 1);
    node(at_).mod = modification{};
    bnb_->cur_node = at_;
    bnb_->best_bound = 0;
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_EQ(solution_load(&bnb_->relax, bnb_.get(), 0, nullptr), 0);
    ASSERT_NEAR(bnb_->relax.obj, 0.0, 1e-9);
    node(at_).bound = 0;
  }
};

// The round goes on after the fixing: the fixed candidate leaves the
// caller's arrays (the others keep their order in front) and the pick is a
// position in the shortened arrays. The node's bound stays the value of the
// point the fractions come from, and so does the value b's trials (5 down,
// 1.5 up with a fixed up) are measured from: its pseudo-costs are the rises
// from 0 over b's distances from that point, 10 and 3, not the rises from
// the value solved again (1) over those same distances.
TEST_F(StrongBranchInRoundFixing, FixedCandidateLeavesTheArraysAndTheNodeKeepsItsPoint) {
  ASSERT_NO_FATAL_FAILURE(build_halves(3));
  int cols[3] = {0, 1, 2}, ints[3] = {0, 0, 0};
  double fracs[3] = {0.5, 0.5, 0.5};
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0, kept = -1, settled = -1;
  const int pick = node_strong_branch(bnb_.get(), at_, 3, cols, fracs, ints, 4, &sb, &finished,
                                      &err, &resolve, 1, nullptr, 1, 3, &kept, &settled);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(resolve, 0);
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 1);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(cols[0], 1);
  EXPECT_EQ(cols[1], 2);
  ASSERT_GE(pick, 0);
  ASSERT_LT(pick, 2);
  EXPECT_EQ(sb.up.column, cols[pick]);
  EXPECT_NEAR(node(at_).bound, 0.0, 1e-9);
  const int kb = bnb_->ip.intmap[1];
  EXPECT_NEAR(bnb_->ip.pc_dn[kb], 10.0, 1e-5);
  EXPECT_NEAR(bnb_->ip.pc_up[kb], 3.0, 1e-5);
}

// The node's stored basis follows the relaxation solved again in the round:
// the children of the branching start from the node's optimum with a fixed
// up (a at its bound, its u basic), not from the one strong branching began
// with (a basic at 0.5), which would make every child undo the fixing first.
TEST_F(StrongBranchInRoundFixing, NodeBasisInThePoolIsTheOneSolvedAgain) {
  ASSERT_NO_FATAL_FAILURE(build_halves(3));
  node_destroy_BasicPool(&bnb_->bpool);
  ASSERT_EQ(node_create_BasicPool(&bnb_->bpool, 100, bnb_->lp.n, bnb_->lp.m, 16), 0);
  ASSERT_GE(bnb_storebasic_pool(bnb_.get(), at_), 0);
  const int n = bnb_->lp.n, m = bnb_->lp.m, ua = 3;
  auto stored = [&](std::vector<int> &cs, std::vector<int> &rs) {
    cs.assign(static_cast<size_t>(n), -1), rs.assign(static_cast<size_t>(m), -1);
    int got = 0;
    return node_unpack_basic(&bnb_->bpool, node(at_).basis, cs.data(), rs.data(), m, n, &got,
                             bnb_->model) != 0;
  };
  std::vector<int> cs, rs;
  ASSERT_TRUE(stored(cs, rs));
  const int basic = 0;  // status of a basic entry in the pool's statuses
  ASSERT_EQ(cs[0], basic);  // a basic at the node's first optimum
  ASSERT_NE(cs[ua], basic);
  int cols[3] = {0, 1, 2}, ints[3] = {0, 0, 0};
  double fracs[3] = {0.5, 0.5, 0.5};
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0, kept = -1, settled = -1;
  node_strong_branch(bnb_.get(), at_, 3, cols, fracs, ints, 4, &sb, &finished, &err, &resolve, 0,
                     nullptr, 1, 3, &kept, &settled);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(finished, 0);
  ASSERT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 1);
  ASSERT_GE(node(at_).basis, 0);
  ASSERT_TRUE(stored(cs, rs));
  EXPECT_NE(cs[0], basic);
  EXPECT_EQ(cs[ua], basic);
}

// The branching step after such a round: with four candidates, a and d
// fixed, b and c are left, at most half the node's fractional columns, so
// the node is solved again rather than branched; with three, b and c are
// left too and the pick (a binary) is branched on: the node keeps its bound
// and its children start from their trial values, which the fixing of a
// raised past the node's value solved again.
TEST_F(StrongBranchInRoundFixing, BranchingStepSolvesAgainWhenAtMostHalfTheCandidatesAreLeft) {
  for (const int ncand : {4, 3}) {
    SCOPED_TRACE(ncand);
    ASSERT_NO_FATAL_FAILURE(build_halves(ncand));
    int resolve = -1, finished = -1;
    ASSERT_EQ(node_branchandSpawnChildren(at_, bnb_.get(), &resolve, 0, &finished, 0), 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 1);
    EXPECT_NEAR(node(at_).bound, 0.0, 1e-9);
    const int both = NODE_CHILD1 | NODE_CHILD2;
    if (ncand == 4) {
      EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[3]], 1);
      EXPECT_EQ(resolve, 1);
      EXPECT_NE(node(at_).flags & both, both);
    } else {
      EXPECT_EQ(resolve, 0);
      ASSERT_EQ(node(at_).flags & both, both);
      EXPECT_GE(node(node(at_).child1).bound, 1.0 - 1e-7);
      EXPECT_GE(node(node(at_).child2).bound, 1.0 - 1e-7);
    }
  }
}

// A bound both trials of a later candidate imply is tested against the
// node's optimum as the round last solved it: after a's fixing the node was
// solved again (a = 1), and b's trials give c <= 0, which that point keeps
// (c = 0), so the round goes on and branches. The point the round began
// with (a = 0.5) lies outside a's new bound, and taking it for the node's
// optimum would send the node back to be solved again for nothing.
TEST_F(StrongBranchInRoundFixing, BoundsBothTrialsImplyAreTestedAgainstThePointSolvedAgain) {
  ASSERT_NO_FATAL_FAILURE(build_halves(3, true));
  bnb_->prelevel_tree = TIGHT_SIMPLE;
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data(), bnb_->dwork_len = 64;
  const int kc = bnb_->ip.intmap[bnb_->lp.n - 1];
  ASSERT_NEAR(bnb_->relax.x[bnb_->lp.n - 1], 0.0, 1e-9);
  int cols[3] = {0, 1, 2}, ints[3] = {0, 0, 0};
  double fracs[3] = {0.5, 0.5, 0.5};
  sb_result sb{};
  int finished = 0, err = 0, resolve = 0, kept = -1, settled = -1;
  const int pick = node_strong_branch(bnb_.get(), at_, 3, cols, fracs, ints, 4, &sb, &finished,
                                      &err, &resolve, 1, nullptr, 1, 3, &kept, &settled);
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
  ASSERT_EQ(err, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(bnb_->ip.ilb[bnb_->ip.intmap[0]], 1);
  EXPECT_EQ(bnb_->ip.iub[kc], 0);
  EXPECT_EQ(resolve, 0);
  EXPECT_GE(pick, 0);
}

}  // namespace
}  // namespace tarvo_test
