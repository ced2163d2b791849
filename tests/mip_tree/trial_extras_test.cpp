// Extras of the fixed-column trials.
// The explicit-slack bound of an up trial: imposed only where every point
// it cuts off is beaten by a point one unit lower, so the enumerated optimum
// of the node survives (on the trial's side within the bound, or on the
// other side); a column whose cost favours going up, a slack whose cost
// rises toward its bound, or another row that lowering would break get no
// bound; the trial gives the bound back exactly.
// Reduced-cost effects at the top node: the per-unit effect taken from a
// trial bounds the objective of every enumerated point on that side.
// Implied-bound cuts at a capacity row hold at every enumerated point and
// cut off the trial point that asked for them; a trial that files one grows
// the work arrays for it, and stops with 2001 when they cannot grow.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

// Columns x (integer, [0, 3]), y (integer, [0, 3]) and s (the explicit slack
// of row 0, continuous, one side infinite). Row 0 (oriented, the slack's
// row): 3x + y + a_s s = 4; row 1: x + y (other) 3.
struct SlackCase {
  const char *name;
  double cost_x, cost_s;
  int objsense;
  double a_s;          // -1: s is a surplus in [0, inf); +1: s in (-inf, 0]
  char row1;           // 'L': lowering x keeps row 1; 'G': it may break it
  bool second_entry;   // s also appears in row 1
  bool bounded;        // the bound is imposed
};

class TrialSlack : public TreeTest {
 protected:
  static constexpr int kX = 0, kY = 1, kS = 2;

  DenseMip library_model(const SlackCase &c) {
    const double s_in_row1 = c.second_entry ? 1.0 : 0.0;
    DenseMip d = make_dense_mip(3, 0, 3,
                                {{{3, 1, c.a_s}, 'E', 4},
                                 {{1, 1, s_in_row1}, c.row1, c.row1 == 'L' ? 3.0 : 1.0}},
                                {c.cost_x, 1, c.cost_s}, c.objsense);
    if (c.a_s < 0) d.lb[kS] = 0, d.ub[kS] = 1e30;
    else d.lb[kS] = -1e30, d.ub[kS] = 0;
    return d;
  }
  // The same model for the enumeration: s integer in a box it never reaches
  // (with unit slack coefficients and integral data s is integral anyway).
  DenseMip oracle_model(const SlackCase &c) {
    DenseMip d = library_model(c);
    if (c.a_s < 0) d.ub[kS] = 20;
    else d.lb[kS] = -20;
    return d;
  }
  void load(const SlackCase &c) {
    build(library_model(c), true, {kS});
    bnb_->lp.colflags[kX] |= COLF_ONEDIR180;
    bnb_->lp.colflags[kS] |= COLF_BYFIRSTROW;
    bnb_->lp.rowflags[0] |= c.a_s < 0 ? ROWF_ORIENT_LO : ROWF_ORIENT_UP;
  }
  std::vector<double> model_bounds() {
    std::vector<double> v(model_->lb, model_->lb + 3);
    v.insert(v.end(), model_->ub, model_->ub + 3);
    return v;
  }
  // Everything a trial must give back: model and tree-wide bounds, integer
  // bounds and row activity bounds.
  std::vector<double> state() {
    std::vector<double> v = model_bounds();
    v.insert(v.end(), bnb_->lb, bnb_->lb + 3);
    v.insert(v.end(), bnb_->ub, bnb_->ub + 3);
    v.insert(v.end(), bnb_->ip.ilb, bnb_->ip.ilb + bnb_->ip.nint);
    v.insert(v.end(), bnb_->ip.iub, bnb_->ip.iub + bnb_->ip.nint);
    v.insert(v.end(), bnb_->lp.row_minres, bnb_->lp.row_minres + bnb_->lp.m);
    v.insert(v.end(), bnb_->lp.row_maxres, bnb_->lp.row_maxres + bnb_->lp.m);
    return v;
  }
};

const SlackCase kSlackCases[] = {
    {"positive cost, surplus", 2, 0, 1, -1, 'L', false, true},
    {"maximised negative cost", -2, 0, -1, -1, 'L', false, true},
    {"slack below zero", 2, 0, 1, 1, 'L', false, true},
    {"negative cost", -2, 0, 1, -1, 'L', false, false},
    {"slack cost rises toward its bound", 2, -1, 1, -1, 'L', false, false},
    {"lowering breaks another row", 2, 0, 1, -1, 'G', false, false},
    {"slack in two rows", 2, 0, 1, -1, 'L', true, false},
};

TEST_F(TrialSlack, BoundOnlyWhereTheNodeOptimumSurvivesAndGivenBackExactly) {
  for (const SlackCase &c : kSlackCases) {
    SCOPED_TRACE(c.name);
    TreeTest::TearDown();
    TreeTest::SetUp();
    load(c);
    const DenseMip od = oracle_model(c);
    const auto node_opt = oracle_optimum(od);
    ASSERT_TRUE(node_opt.has_value());
    for (int fix_at = 1; fix_at <= 3; ++fix_at) {
      SCOPED_TRACE("x >= " + std::to_string(fix_at));
      const std::vector<double> before = model_bounds();
      modification m{0, fix_at, kX, 0, MOD_INT_LB};
      int inf = 0;
      lowerbound_apply(&m, bnb_.get(), 0, 0, &inf);
      eks_slack_bound b;
      const int r = do_eks_slack_branch(bnb_.get(), kX, 1, &b);
      EXPECT_EQ(r == 1, c.bounded);
      DenseMip up = od, down = od;
      up.lb[kX] = fix_at;
      down.ub[kX] = fix_at - 1;
      if (r == 1) {
        ASSERT_EQ(b.column, kS);
        // Integral data: the slack's integer values within the bound.
        if (b.side == 1) up.ub[kS] = std::floor(model_->ub[kS]);
        else up.lb[kS] = std::ceil(model_->lb[kS]);
      }
      const auto up_opt = oracle_optimum(up), down_opt = oracle_optimum(down);
      ASSERT_TRUE(up_opt || down_opt);
      const double s = od.objsense;
      double best = up_opt ? *up_opt : *down_opt;
      if (up_opt && down_opt) best = s * std::min(s * *up_opt, s * *down_opt);
      EXPECT_NEAR(best, *node_opt, 1e-9);
      undo_eks_slack_bound(bnb_.get(), b);
      lowerbound_undo(&m, bnb_.get(), 0, 0);
      EXPECT_EQ(model_bounds(), before);
    }
  }
}

TEST_F(TrialSlack, DownTrialsAndUnraisedBoundsGetNoSlackBound) {
  load(kSlackCases[0]);
  eks_slack_bound b;
  EXPECT_EQ(do_eks_slack_branch(bnb_.get(), kX, 0, &b), 0);
  EXPECT_EQ(b.column, -1);
  // An up trial at the node's own lower bound leaves no point below it in
  // the node: a trial run there bounds nothing.
  double v;
  int nf, err;
  node_compute_lp_fixe_j(&v, bnb_.get(), kX, 0, 0, &nf, &err);
  EXPECT_EQ(bnb_->tree.trial_propagated & 2, 0);
}

TEST_F(TrialSlack, TrialsReportTheBoundAndLeaveTheModelAsFound) {
  // Positive cost: x >= 3 leaves the slack at 5 at best, beyond 3, so the
  // bounded side is empty (x <= 2 holds the optimum 3 at x = y = 1).
  load(kSlackCases[0]);
  const int root = make_root(-1e30);
  bnb_->cur_node = root;
  // With the propagation of the trial bound on as well.
  std::vector<double> dwork(64, 0.0);
  bnb_->dwork = dwork.data();
  bnb_->dwork_len = 64;
  bnb_->prelevel_tree = 2;
  const std::vector<double> before = state();
  double v;
  int nf, err;
  EXPECT_EQ(node_compute_lp_fixe_j(&v, bnb_.get(), kX, 3, 0, &nf, &err), -1);
  EXPECT_EQ(err, 0);
  EXPECT_NE(bnb_->tree.trial_propagated & 2, 0);
  EXPECT_EQ(state(), before);
  for (int fix_at : {1, 2}) {
    node_compute_lp_fixe_j(&v, bnb_.get(), kX, fix_at, 0, &nf, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NE(bnb_->tree.trial_propagated & 2, 0) << fix_at;
    EXPECT_EQ(state(), before) << fix_at;
  }
  bnb_->dwork = nullptr;
  bnb_->dwork_len = 0;
  // Negative cost: x = 3 is the optimum (-6 with y = 0, s = 5); the trial
  // must find it rather than bound the slack away from it.
  TreeTest::TearDown();
  TreeTest::SetUp();
  load(kSlackCases[3]);
  bnb_->cur_node = make_root(-1e30);
  const int r = node_compute_lp_fixe_j(&v, bnb_.get(), kX, 3, 0, &nf, &err);
  EXPECT_EQ(r, 1);
  EXPECT_NEAR(v, -6.0, 1e-9);
  EXPECT_EQ(bnb_->tree.trial_propagated & 2, 0);
}

// Random models x0..x2 integer in [0, 3], s the explicit slack of the
// equality row 0 (unit coefficient, one side infinite, no cost), two more
// random rows and random costs. The slack marks come from the load's own
// finder; every integer column may try the bound (the function checks the
// rows itself). For every up and down trial of every column: an infeasible
// trial holds no enumerated point of its side (within the slack bound when
// one was set) better than the incumbent, a solved trial's value lies at or
// below that side's enumerated optimum, the bound keeps the node's optimum, and the trial
// gives back everything it moved.
TEST_F(TrialSlack, RandomModelsTrialsNeverCutOffTheNodeOptimum) {
  constexpr int kSlack = 3;
  // Model, tree-wide and integer bounds and row activity bounds of four columns.
  auto all_state = [&] {
    std::vector<double> v(model_->lb, model_->lb + 4);
    v.insert(v.end(), model_->ub, model_->ub + 4);
    v.insert(v.end(), bnb_->lb, bnb_->lb + 4);
    v.insert(v.end(), bnb_->ub, bnb_->ub + 4);
    v.insert(v.end(), bnb_->ip.ilb, bnb_->ip.ilb + bnb_->ip.nint);
    v.insert(v.end(), bnb_->ip.iub, bnb_->ip.iub + bnb_->ip.nint);
    v.insert(v.end(), bnb_->lp.row_minres, bnb_->lp.row_minres + bnb_->lp.m);
    v.insert(v.end(), bnb_->lp.row_maxres, bnb_->lp.row_maxres + bnb_->lp.m);
    return v;
  };
  std::mt19937 rng(20261220);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(-3, 5), cost(-3, 3), coin(0, 1);
  int bounded = 0, solved = 0;
  for (int trial_model = 0; trial_model < 300; ++trial_model) {
    SCOPED_TRACE("model " + std::to_string(trial_model));
    TreeTest::TearDown();
    TreeTest::SetUp();
    const double a_s = coin(rng) ? 1.0 : -1.0;
    std::vector<DenseRow> rows;
    // Coefficients of three in the slack's row: one unit of x moves s by 3, 6
    // or 9, so a slack bound that is too tight cuts off integral points.
    rows.push_back({{3.0 * coef(rng), 3.0 * coef(rng), 3.0 * coef(rng), a_s}, 'E',
                    double(rhs(rng))});
    for (int i = 0; i < 2; ++i)
      rows.push_back({{double(coef(rng)), double(coef(rng)), double(coef(rng)), 0},
                      coin(rng) ? 'L' : 'G', double(rhs(rng))});
    DenseMip d = make_dense_mip(4, 0, 3, rows,
                                {double(cost(rng)), double(cost(rng)), double(cost(rng)), 0},
                                coin(rng) ? 1 : -1);
    if (a_s < 0) d.lb[kSlack] = 0, d.ub[kSlack] = 1e30;
    else d.lb[kSlack] = -1e30, d.ub[kSlack] = 0;
    // For the enumeration: |s| <= 3 * 27 + 5 at every point, a box it never reaches.
    DenseMip od = d;
    if (a_s < 0) od.ub[kSlack] = 90;
    else od.lb[kSlack] = -90;
    const auto node_opt = oracle_optimum(od);
    if (!node_opt) continue;
    build(d, true, {kSlack});
    find_slack_vars(bnb_.get());
    for (int j = 0; j < 3; ++j) bnb_->lp.colflags[j] |= COLF_ONEDIR180;
    bnb_->cur_node = make_root(-1e30);
    std::vector<double> dwork(64, 0.0);
    bnb_->dwork = dwork.data();
    bnb_->dwork_len = 64;
    bnb_->prelevel_tree = coin(rng) ? 2 : 0;
    const std::vector<double> before = all_state();
    const double sense = d.objsense;
    for (int j = 0; j < 3; ++j)
      for (int fix_at = 0; fix_at <= 3; ++fix_at)
        for (int side : {0, 1}) {
          if ((side == 0 && fix_at == 0) || (side == 1 && fix_at == 3)) continue;
          SCOPED_TRACE("x" + std::to_string(j) + (side == 0 ? " >= " : " <= ") +
                       std::to_string(fix_at));
          DenseMip region = od;
          (side == 0 ? region.lb : region.ub)[j] = fix_at;
          // The bound the up trial sets, read where the trial would set it.
          if (side == 0) {
            modification m{0, fix_at, j, 0, MOD_INT_LB};
            int inf = 0;
            lowerbound_apply(&m, bnb_.get(), 0, 0, &inf);
            eks_slack_bound b;
            if (do_eks_slack_branch(bnb_.get(), j, 1, &b) == 1) {
              ++bounded;
              if (b.side == 1) region.ub[kSlack] = std::floor(model_->ub[kSlack] + 1e-9);
              else region.lb[kSlack] = std::ceil(model_->lb[kSlack] - 1e-9);
              DenseMip down = od;
              down.ub[j] = fix_at - 1;
              const auto up_opt = oracle_optimum(region), down_opt = oracle_optimum(down);
              ASSERT_TRUE(up_opt || down_opt);
              double best = up_opt ? *up_opt : *down_opt;
              if (up_opt && down_opt) best = sense * std::min(sense * *up_opt, sense * *down_opt);
              EXPECT_NEAR(best, *node_opt, 1e-9);
            }
            undo_eks_slack_bound(bnb_.get(), b);
            lowerbound_undo(&m, bnb_.get(), 0, 0);
          }
          double v = 0;
          int nf = 0, err = 0;
          const int r = node_compute_lp_fixe_j(&v, bnb_.get(), j, fix_at, side, &nf, &err);
          ASSERT_EQ(err, 0);
          EXPECT_EQ(all_state(), before);
          const auto opt = oracle_optimum(region);
          if (r == -1) {
            // Infeasible, or cut off by an incumbent an earlier trial found.
            const bool cut_off = opt && bnb_->bnb_status == BNB_INCUMBENT &&
                                 sense * *opt >= sense * bnb_->best_obj - 1e-6;
            EXPECT_TRUE(!opt || cut_off) << "an infeasible trial side holds " << *opt;
          } else if ((r == 0 || r == 1 || r == 2) && opt) {
            ++solved;
            EXPECT_LE(v, sense * *opt + 1e-6);
          }
        }
    bnb_->dwork = nullptr;
    bnb_->dwork_len = 0;
  }
  EXPECT_GT(bounded, 0);
  EXPECT_GT(solved, 0);
}

// Reduced-cost effects at the top node from the trials of the general
// integers of max 5a + 4b + 3c over three knapsack rows, a, b, c in [0, 2].
class TrialRedcostTop : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    d_ = make_dense_mip(3, 0, 2, {{{2, 3, 1}, 'L', 5}, {{4, 1, 2}, 'L', 11}, {{3, 4, 2}, 'L', 8}},
                        {5, 4, 3}, -1);
    build(d_);
    up_.assign(3, 0.0f);
    down_.assign(3, 0.0f);
    bnb_->root_up = up_.data();
    bnb_->root_down = down_.data();
    bnb_->have_root_data = 1;
  }
  void TearDown() override {
    bnb_->root_up = bnb_->root_down = nullptr;
    TreeTest::TearDown();
  }
  DenseMip d_;
  std::vector<float> up_, down_;
};

TEST_F(TrialRedcostTop, EffectsFromTrialsBoundEveryPointOnTheirSide) {
  bnb_->cur_node = make_root(-1e30);
  // Base: 24 = 5·2 + 4·2 + 3·2 bounds the maximised objective, so -24 lies
  // below every trial value in minimisation sense.
  bnb_->root_obj = 24;
  const double base = bnb_->lp.objsign * bnb_->root_obj;
  const auto points = oracle_points(d_);
  int replaced = 0;
  for (int j = 0; j < 3; ++j)
    for (int side : {0, 1}) {
      const int fix_at = 1;  // one unit off the bound: 0 below (up side), 2 above (down side)
      double v;
      int nf, err;
      const int r = node_compute_lp_fixe_j(&v, bnb_.get(), j, fix_at, side, &nf, &err);
      ASSERT_EQ(err, 0);
      if (r != 0 && r != 1) continue;
      replaced += do_imply_redcost_top(base, v, bnb_.get(), j, side, fix_at);
    }
  EXPECT_GT(replaced, 0);
  for (const auto &x : points) {
    const double z = -oracle_objective(d_, x);  // minimisation sense
    for (int j = 0; j < 3; ++j) {
      if (x[j] >= 1) {
        EXPECT_GE(z + 1e-6, base + up_[j] * x[j]) << j;
      }
      if (x[j] <= 1) {
        EXPECT_GE(z + 1e-6, base - down_[j] * (2 - x[j])) << j;
      }
    }
  }
}

TEST_F(TrialRedcostTop, OnlyOneUnitMovesAboveTheNodeValueReplaceALargerEffect) {
  struct Case {
    const char *name;
    int side, fix_at;
    double z, v;
    float before;
    int replaced;
    float after;
  };
  // Base 2 (minimisation sense), range 2: effect (v - 2) / 2.
  const Case cases[] = {
      {"up, one unit", 0, 1, 5, 10, 0.5f, 1, 4.0f},
      {"up, smaller than recorded", 0, 1, 5, 10, 6.0f, 0, 6.0f},
      {"up, two units", 0, 2, 5, 10, 0.5f, 0, 0.5f},
      {"up, not above the node", 0, 1, 10, 10, 0.5f, 0, 0.5f},
      {"down, one unit", 1, 1, 5, 10, -0.5f, 1, -4.0f},
      {"down, smaller than recorded", 1, 1, 5, 10, -7.0f, 0, -7.0f},
  };
  bnb_->root_obj = -2.0;  // maximised model: 2 in minimisation sense
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float &e = c.side == 0 ? up_[0] : down_[0];
    e = c.before;
    EXPECT_EQ(do_imply_redcost_top(c.z, c.v, bnb_.get(), 0, c.side, c.fix_at), c.replaced);
    EXPECT_FLOAT_EQ(e, c.after);
  }
  bnb_->have_root_data = 0;
  up_[0] = 0;
  EXPECT_EQ(do_imply_redcost_top(5, 10, bnb_.get(), 0, 0, 1), 0);
}


// Binaries y1, y2 switching x1, x2 in [0, 4] (x_i <= 4 y_i, the one-binary
// rows), w in [0, 3], and the capacity row x1 + x2 + w <= 5.
class TrialCuts : public TreeTest {
 protected:
  static constexpr int kY1 = 0, kY2 = 1, kX1 = 2, kX2 = 3, kW = 4;
  void SetUp() override {
    TreeTest::SetUp();
    d_ = make_dense_mip(5, 0, 1,
                        {{{-4, 0, 1, 0, 0}, 'L', 0}, {{0, -4, 0, 1, 0}, 'L', 0},
                         {{0, 0, 1, 1, 1}, 'L', 5}},
                        {0, 0, -1, -1, -1});
    install(&d_);
  }
  // Loads d with the boxes of x1, x2 and w, the capacity row (row 2) marked
  // as a cover row, the one-binary rows and the links of x1, x2 to y1, y2.
  void install(DenseMip *d) {
    d->ub[kX1] = d->ub[kX2] = 4;
    d->ub[kW] = 3;
    build(*d, true, {kX1, kX2});
    bnb_->lp.rowflags[2] |= ROWF_BINCOVER;
    bnb_->lp.rowclass[0] = bnb_->lp.rowclass[1] = RCLS_VARBOUND;
    links_.assign(5, 0);
    links_[kX1] = kY1 + 1;
    links_[kX2] = kY2 + 1;
    bnb_->ivb_col = links_.data();
    bnb_->zero_tol = 1e-10;
  }
  void TearDown() override {
    if (bnb_) bnb_->ivb_col = nullptr;
    TreeTest::TearDown();
  }
  DenseMip d_;
  std::vector<int> links_;
};

TEST_F(TrialCuts, CapacityCutHoldsAtEveryPointAndCutsOffTheTrialPoint) {
  // A trial on y1 left x1 at 0; in x1's capacity row w nearly at its bound
  // leaves x2 about 2, which y2 = 0.5075 pays only half for. x2 itself sits
  // at neither bound: a trial on y2 looks at no row.
  const std::vector<double> x = {0, 0.5075, 0, 2.03, 2.97};
  const int before = cp_num_cuts(model_);
  EXPECT_EQ(check_slack_bcover_cuts(bnb_.get(), kY2, x.data()), 0);
  ASSERT_EQ(check_slack_bcover_cuts(bnb_.get(), kY1, x.data()), 1);
  ASSERT_EQ(cp_num_cuts(model_), before + 1);
  char st, sense, cls;
  int nnz = 0, *cols = nullptr;
  double *vals = nullptr, rhs = 0;
  ZQgetCutPrt(model_, before, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
  ASSERT_EQ(sense, 'L');
  std::vector<double> coef(5, 0.0);
  for (int t = 0; t < nnz; ++t) coef[cols[t]] = vals[t];
  const auto keeps = oracle_keeps_cut(coef, 'L', rhs);
  EXPECT_TRUE(oracle_lost_points(d_, keeps).empty());
  EXPECT_FALSE(keeps(x)) << "the point that asked for the cut";
  // The same point with y2 paying for x2 asks for nothing.
  const std::vector<double> paid = {0, 1, 0, 2.03, 2.97};
  EXPECT_EQ(check_slack_bcover_cuts(bnb_.get(), kY1, paid.data()), 0);
  EXPECT_EQ(cp_num_cuts(model_), before + 1);
}

// The same rows with a price on y2 (x2 is still worth its switch) and w
// held at 2.97 by a row of its own: a down trial on y1 leaves the point of
// the test above, which the capacity cut removes, so the trial files it and
// grows the search's work arrays for the new row before solving again.
class TrialCutsPriced : public TrialCuts {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    d_ = make_dense_mip(5, 0, 1,
                        {{{-4, 0, 1, 0, 0}, 'L', 0}, {{0, -4, 0, 1, 0}, 'L', 0},
                         {{0, 0, 1, 1, 1}, 'L', 5}, {{0, 0, 0, 0, 1}, 'L', 2.97}},
                        {0, 1.5, -1, -1, -1});
    install(&d_);
  }
  // The down trial on y1: its result, error and the cuts it filed.
  void down_trial(int *result, int *error, int *filed) {
    const int before = cp_num_cuts(model_);
    double v = 0;
    int nf = 0;
    *result = node_compute_lp_fixe_j(&v, bnb_.get(), kY1, 0, 1, &nf, error);
    *filed = cp_num_cuts(model_) - before;
  }
};

// A trial that files a cut and cannot grow the work arrays for it stops
// with 2001, as every later step sized by the rows would write past them.
// The growth is made too large for a limit on the address space of a child
// process (the limit does not mix with the sanitizer's reserved shadow
// memory, which skips the case).
TEST_F(TrialCutsPriced, TrialFilesTheCapacityCutAndStopsWhenTheArraysCannotGrow) {
  int result = -9, error = -9, filed = 0;
  down_trial(&result, &error, &filed);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(filed, 1);
  EXPECT_GE(bnb_->dwork_len, bnb_->lp.m + 1);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limit under the sanitizer";
#else
  TearDown();
  SetUp();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child: room for the trial's solves, not for the arrays that a
  // search with 10^8 integer columns taken out of its list would need.
  auto starved_trial = [this] {
    bnb_->ip.nint_dropped = 100000000;
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256L << 20);
    const rlimit lim{room, room};
    if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(3);
    int result = 0, error = 0, filed = 0;
    down_trial(&result, &error, &filed);
    std::_Exit(result == -3 && error == ZQERR_OUT_OF_MEMORY && filed == 1 ? 0 : 1);
  };
  EXPECT_EXIT(starved_trial(), ::testing::ExitedWithCode(0), "");
#endif
}

// Random capacity rows over two switched columns (x1 <= U1 y1, and x2 <= U2 y2
// or x2 <= U2 (1 - y2)) and a general integer w, read as <= or written as >=,
// at random points of the trials on y1 and y2: every cut filed holds at every
// enumerated point (unit coefficients on x1 and x2 and integral data keep the
// vertices integral) and cuts off the point that asked for it.
class TrialCutsRandom : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->ivb_col = nullptr;
    TreeTest::TearDown();
  }
  std::vector<int> links_;
};

TEST_F(TrialCutsRandom, FiledCutsHoldAtEveryPointAndCutOffTheirPoint) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cap(2, 4), rhs(2, 8), wc(0, 2), coin(0, 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int filed = 0;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("model " + std::to_string(round));
    const double U1 = cap(rng), U2 = cap(rng), b = rhs(rng), cw = wc(rng);
    const bool comp = coin(rng), ge = coin(rng);
    const double o = ge ? -1.0 : 1.0;
    DenseMip d = make_dense_mip(
        5, 0, 1,
        {{{-U1, 0, 1, 0, 0}, 'L', 0},
         {{0, comp ? U2 : -U2, 0, 1, 0}, 'L', comp ? U2 : 0},
         {{0, 0, o, o, o * cw}, ge ? 'G' : 'L', o * b}},
        {0, 0, -1, -1, -1});
    d.ub[2] = U1, d.ub[3] = U2, d.ub[4] = 3;
    TearDown();
    SetUp();
    build(d, true, {2, 3});
    bnbdata &bb = *bnb_;
    bb.lp.rowflags[2] |= ROWF_BINCOVER;
    bb.lp.rowclass[0] = bb.lp.rowclass[1] = RCLS_VARBOUND;
    links_ = {0, 0, 1, comp ? 5 + 1 + 1 : 1 + 1, 0};
    bb.ivb_col = links_.data();
    bb.zero_tol = 1e-10;
    for (int pt = 0; pt < 6; ++pt) {
      // A trial point: the trial column at a bound, the rest anywhere in
      // their boxes, x1 and x2 often at their upper bounds.
      std::vector<double> x = {unit(rng), unit(rng), 0, 0, 3 * unit(rng)};
      x[2] = coin(rng) ? U1 : U1 * unit(rng);
      x[3] = coin(rng) ? U2 : U2 * unit(rng);
      const int j = coin(rng);
      x[j] = coin(rng);
      const int before = cp_num_cuts(model_);
      const int added = check_slack_bcover_cuts(&bb, j, x.data());
      ASSERT_EQ(cp_num_cuts(model_), before + added);
      for (int c = before; c < before + added; ++c) {
        char st, sense, cls;
        int nnz = 0, *cols = nullptr;
        double *vals = nullptr, crhs = 0;
        ZQgetCutPrt(model_, c, &st, &sense, &cls, &nnz, &cols, &vals, &crhs);
        std::vector<double> coef(5, 0.0);
        for (int t = 0; t < nnz; ++t) coef[cols[t]] = vals[t];
        const auto keeps = oracle_keeps_cut(coef, sense, crhs);
        EXPECT_TRUE(oracle_lost_points(d, keeps).empty());
        EXPECT_FALSE(keeps(x)) << "the point that asked for the cut";
        ++filed;
      }
    }
  }
  EXPECT_GT(filed, 0);
}

}  // namespace
}  // namespace tarvo_test
