// Probing steps on hand-made models: slack probing of GUB rows, binary and
// general-integer trials, GUB-row trials, the candidate score and order,
// the step rounding of bounds and the two-column rule after a probe.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "mip/bnb/bnb_sort.h"
#include "mip/pool/cgraph.h"
#include "mip/probe/probe.h"
#include "mip_tighten/tight_fixture.h"

namespace tarvo_test {
namespace {

class ProbeUnit : public TightTest {
 protected:
  // Builds d and probes once from the point x with row slacks s.
  int probe(const DenseMip &d, std::vector<double> x, std::vector<double> s,
            int level = 686, const std::vector<int> &continuous = {}) {
    build(d, continuous);
    classify_columns();
    bnbdata &b = *bnb_;
    if (prepare_) prepare_(b);
    b.timlim = 1e30;
    b.prelevel_tree = level;
    refs_.assign(static_cast<size_t>(d.n + d.m) + 1, 0);
    for (int i = 0; i < d.m; ++i) {
      const int c = static_cast<unsigned char>(b.lp.rowclass[i]);
      if (c == 3 || c == 15)
        for (int j = 0; j < d.n; ++j)
          if (d.at(i, j) != 0) refs_[j] = i + 1;
    }
    b.colrow_work = refs_.data();
    x_ = std::move(x), s_ = std::move(s);
    s_.resize(d.m, 0.0);
    b.relax.x = x_.data(), b.relax.slack = s_.data();
    int nf = 0, err = 0, st = 0;
    result_ = bnb_do_probe(&b, 1, 0, 0, 1, &nf, &err, &st);
    b.relax.x = nullptr, b.relax.slack = nullptr;
    EXPECT_EQ(err, 0);
    return nf;
  }
  void TearDown() override {
    if (bnb_) bnb_->colrow_work = nullptr;
    TightTest::TearDown();
  }
  double lb(int j) { return bnb_->lb[j]; }
  double ub(int j) { return bnb_->ub[j]; }
  char type(int i) { return model_->contype[i]; }

  std::function<void(bnbdata &)> prepare_;  // root data set after the build, or empty
  std::vector<int> refs_;
  std::vector<double> x_, s_;
  int result_ = 0;
};

TEST_F(ProbeUnit, SlackProbingMakesEqualitiesAndRemovesImpliedRows) {
  // x1 + x2 + x3 <= 1 with its members out leaves x1 + x2 = 1 empty: tight.
  probe(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, 1, 0}, 'E', 1}}), {1, 0, 0},
        {0.3, 0});
  EXPECT_EQ(type(0), 'E');
  EXPECT_TRUE(bnb_->lp.rowflags[0] & ROWF_EQLIKE);
  EXPECT_EQ(result_, 1);
  TearDown(), SetUp();
  // x1 + x2 <= 1 is slack when x1 + x2 + x3 <= 1 has its members out: implied.
  probe(make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 1, 1}, 'L', 1}}), {1, 0, 0},
        {0.0, 0.3});
  EXPECT_EQ(type(0), 'N');
  EXPECT_EQ(type(1), 'L');
  TearDown(), SetUp();
  // a row with a member outside the probed row stays
  probe(make_dense_mip(4, 0, 1, {{{1, 0, 0, 1}, 'L', 1}, {{1, 1, 1, 0}, 'L', 1}}), {1, 0, 0, 0},
        {0.0, 0.3});
  EXPECT_EQ(type(0), 'L');
  EXPECT_EQ(type(1), 'L');
  EXPECT_EQ(result_, 0);
}

TEST_F(ProbeUnit, BinaryTrialsFixAndCombine) {
  // x0 = 1 leaves x1 + x2 no room in 2x0 + 2x1 + 2x2 <= 3: fixed to 0
  int nf = probe(make_dense_mip(3, 0, 1, {{{2, 2, 2}, 'L', 3}, {{0, 1, 1}, 'G', 1}}),
                 {0.5, 1, 0}, {});
  EXPECT_EQ(ub(0), 0.0);
  EXPECT_GE(nf, 1);
  EXPECT_EQ(model_->ub[0], 0.0);
  TearDown(), SetUp();
  // both sides of x0 force x2 to 0 (x0 + x2 <= 1 and 3 x2 - 2 x0 <= 1):
  // fixed for good, counted once
  nf = probe(make_dense_mip(3, 0, 1, {{{1, 0, 1}, 'L', 1}, {{-2, 0, 3}, 'L', 1},
                                      {{1, 1, 0}, 'L', 2}}),
             {0.5, 1, 0}, {});
  EXPECT_EQ(ub(2), 0.0);
  EXPECT_EQ(ub(0), 1.0);
  EXPECT_EQ(lb(0), 0.0);
  EXPECT_EQ(nf, 1);
}

TEST_F(ProbeUnit, ConflictEdgesOnlyWhereNoSetRowSaysIt) {
  struct Case {
    DenseRow row;
    bool edge;
  } cases[] = {{{{1, 1}, 'L', 1}, false},  // set row: the row already says it
               {{{2, 2}, 'L', 3}, true}};  // knapsack row: a new edge x0 = 1 -> x1 = 0
  for (const Case &c : cases) {
    SCOPED_TRACE(c.edge);
    probe(make_dense_mip(2, 0, 1, {c.row, {{1, 1}, 'L', 2}}), {0.5, 0}, {}, 686 & ~128);
    const cgraph *g = static_cast<const cgraph *>(bnb_->cgraph);
    EXPECT_EQ(g != nullptr && cgraph_exsist_egde(g, 0, 1) != 0, c.edge);
    EXPECT_EQ(ub(1), 1.0);  // the trial's fixing is not global
    TearDown(), SetUp();
  }
}

TEST_F(ProbeUnit, GeneralIntegersSplitAtTheirValueAndShave) {
  struct Case {
    double x;        // relaxation value
    DenseRow row;    // the only row
    double lo, up;   // bounds after probing
  } cases[] = {
      {3.7, {{2, 0}, 'L', 5}, 0, 2},     // x >= 4 fails, shaving x >= 3 fails too
      {3.7, {{2, 0}, 'G', 7}, 4, 10},    // x <= 3 fails
      {-2.5, {{2, 0}, 'L', -3}, -5, -2}, // split at -2: x >= -1 fails
      {-2.5, {{2, 0}, 'G', -3}, -1, 5},  // x <= -2 fails
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    DenseMip d = make_dense_mip(2, 0, 10, {c.row, {{1, 1}, 'L', 30}});
    if (c.x < 0) d.lb[0] = -5, d.ub[0] = 5;
    probe(d, {c.x, 0.5}, {});
    EXPECT_EQ(lb(0), c.lo);
    EXPECT_EQ(ub(0), c.up);
    TearDown(), SetUp();
  }
}

TEST_F(ProbeUnit, GubRowsOfAtMostTenTermsAreProbedMemberByMember) {
  // members x0..x(k-1) with sum = 1; x_i + y <= 1 for every member: each
  // member at 1 forces y to 0, so y = 0 holds everywhere. Only the GUB-row
  // trial sees it (y sits at 0 in the point and is no candidate).
  for (int k : {10, 11}) {
    SCOPED_TRACE(k);
    const int n = k + 1;
    std::vector<DenseRow> rows;
    std::vector<double> eq(n, 1.0);
    eq[k] = 0;
    rows.push_back({eq, 'E', 1});
    for (int i = 0; i < k; ++i) {
      std::vector<double> a(n, 0.0);
      a[i] = a[k] = 1;
      rows.push_back({a, 'L', 1});
    }
    std::vector<double> x(n, 1.0 / k);
    x[k] = 0;
    probe(make_dense_mip(n, 0, 1, rows), x, {}, 686 & ~128);
    EXPECT_EQ(ub(k), k == 10 ? 0.0 : 1.0);
    TearDown(), SetUp();
  }
}

TEST_F(ProbeUnit, ScoreCountsSharedSetRowsAndLength) {
  // column 0 in 150 rows; six set rows meet two fractional columns each
  const int m = 150;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) rows.push_back({{1, i < 6 ? 1.0 : 0.0, 0}, 'L', i < 6 ? 1.0 : 5.0});
  build(make_dense_mip(3, 0, 1, rows));
  std::vector<int> count(m, 0);
  for (int i = 0; i < 6; ++i) count[i] = 2;
  std::vector<double> slack(m, 1.0);
  const float s = cal_score_active_constraints_j(bnb_.get(), 0, nullptr, slack.data(), count.data(),
                                                 1e-7);
  EXPECT_NEAR(s, 12 * 10 * std::sqrt(6.0), 1e-4);
  EXPECT_EQ(cal_score_active_constraints_j(bnb_.get(), 2, nullptr, slack.data(), count.data(), 1e-7),
            0.0f);
}

TEST_F(ProbeUnit, CandidatesOrderByDistanceAcrossTheLineAndByScoreWithin) {
  auto first = [](bnb_iff_el a, bnb_iff_el b) { return compare_if_sort2(&a, &b) < 0; };
  // 0.005 and 0.3: the larger distance first, whatever the scores
  EXPECT_TRUE(first({1, 1.0f, 0.3f}, {2, 50.0f, 0.005f}));
  EXPECT_FALSE(first({2, 50.0f, 0.005f}, {1, 1.0f, 0.3f}));
  // 0.2 and 0.3: the higher score first
  EXPECT_TRUE(first({1, 9.0f, 0.2f}, {2, 1.0f, 0.3f}));
  // equal scores fall back to the distance
  EXPECT_TRUE(first({1, 2.0f, 0.3f}, {2, 2.0f, 0.2f}));
}

TEST(ProbeStep, BoundsMoveInwardToStepMultiples) {
  struct Case {
    int a, d, lo, up, want_lo, want_up;
  } cases[] = {
      {3, 4, 1, 9, 4, 8},          // 3x a multiple of 4: x in {4, 8}
      {3, 4, -5, -1, -4, -4},      // negative bounds
      {3000, 7, 700001, 700013, 700007, 700007},  // 3000 x near the 32-bit limit
      {3000, 7, 800001, 800006, 800001, 800006},  // 3000 x beyond 32 bits: left alone
      {2, 4, INT_MIN + 1, INT_MAX, INT_MIN + 1, INT_MAX},  // infinite bounds stay
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lo);
    int lo = c.lo, up = c.up;
    bnb_improve_bound_use_frac2(nullptr, 0, c.a, c.d, &lo, &up, c.lo, c.up);
    EXPECT_EQ(lo, c.want_lo);
    EXPECT_EQ(up, c.want_up);
  }
}

TEST_F(ProbeUnit, TwoColumnRuleMovesThePartnerPastTheRoundedValue) {
  // j = x0 (integer, cost -1 wants up), R: x0 + x1 <= 8, a down row -x0 + x2 <= 5.
  // After the down probe x0 <= 3, x1 <= 4 would let x0 = 4 pay: x1 >= 5.
  struct Case {
    int mode, x0_up, x1_lo, want_lo, want_rc;
  } cases[] = {
      {1, 3, 0, 5, 1},   // moved to V + 1 = 5
      {1, 3, 6, 6, 0},   // V rounded lies below the bound: never loosened
      {0, 3, 0, 0, 0},   // up probe: the rule is for the other case
      {1, 10, 0, 0, 0},  // x0 at its own upper bound: no unit left
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x1_lo);
    DenseMip d = make_dense_mip(3, 0, 10, {{{1, 1, 0}, 'L', 8}, {{-1, 0, 1}, 'L', 5}},
                                {-1, 0, 0});
    d.lb[1] = c.x1_lo;
    build(d);
    bnbdata &b = *bnb_;
    const int k0 = b.ip.intmap[0], k1 = b.ip.intmap[1];
    lpdata_update_row_ubound(&b.lp, 0, b.ip.iub[k0], c.x0_up);
    b.ip.iub[k0] = c.x0_up;
    std::vector<double> lo(b.lb, b.lb + 3), hi(b.ub, b.ub + 3);
    EXPECT_EQ(check_im_round_bounds(0, c.mode, &b, lo.data(), nullptr, lo.data(), hi.data()),
              c.want_rc);
    EXPECT_EQ(b.ip.ilb[k1], c.want_lo);
    expect_activity_current(0);
    TearDown(), SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(ProbeUnit, ConflictGraphLossesCountEachNeighbourOnceUnderMarks) {
  // x0 = 1 conflicts with x1 = 1; x1's reduced cost -2 wants it at 1, so
  // moving x0 up costs 2 more. Marks let a column count only once.
  build(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  bnbdata &b = *bnb_;
  cgraph *g = cgraph_create(2, 10);
  ASSERT_NE(g, nullptr);
  b.cgraph = g;
  ASSERT_EQ(cgraph_add_edge(g, 0, 1, 1, 0), 1);
  const double d[2] = {0.0, -2.0};
  double down = 0, up = 0;
  improve_rc_use_probe_graph(&b, 0, nullptr, d, &down, &up, 1e-5, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(down, 0.0);
  EXPECT_EQ(up, 2.0);
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    int marks[2] = {0, 0}, list[2] = {0, 0}, count = 0;
    down = up = 0;
    improve_rc_use_probe_graph(&b, 0, nullptr, d, &down, &up, 1e-5, marks, list, &count, type);
    improve_rc_use_probe_graph(&b, 0, nullptr, d, &down, &up, 1e-5, marks, list, &count, type);
    EXPECT_EQ(up, 2.0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], 1);
  }
}

TEST_F(ProbeUnit, WorkArraysStayWithoutPooledCuts) {
  build(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  bnbdata &b = *bnb_;
  b.iwork_len = b.dwork_len = 1;
  ASSERT_EQ(bnb_increase_work(&b), 0);
  EXPECT_EQ(b.iwork_len, 1);
  EXPECT_EQ(b.dwork_len, 1);
  b.iwork_len = static_cast<int>(iwork_.size()), b.dwork_len = static_cast<int>(dwork_.size());
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(ProbeUnit, GeneralIntegerWithNoValueLeftEndsTheScanInfeasible) {
  // 2x <= 5 and 2x >= 7: x >= 4 fails (upper bound 3), then x <= 3 fails
  // too, so no value is left. The count is -1 and the answer "changed".
  const int nf = probe(make_dense_mip(1, 0, 10, {{{2}, 'L', 5}, {{2}, 'G', 7}}), {3.7}, {});
  EXPECT_EQ(nf, -1);
  EXPECT_EQ(result_, 1);
  EXPECT_LE(lb(0), ub(0));  // no crossing bounds were written
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(ProbeUnit, ProbingRefusesToRunBelowTheRoot) {
  // the model of the binary fixing, but with a node below the root installed
  build(make_dense_mip(3, 0, 1, {{{2, 2, 2}, 'L', 3}, {{0, 1, 1}, 'G', 1}}));
  bnbdata &b = *bnb_;
  b.timlim = 1e30;
  make_child(make_root());
  std::vector<double> x = {0.5, 1, 0}, s(2, 0.0);
  b.relax.x = x.data(), b.relax.slack = s.data();
  int nf = 7, err = 0, st = 0;
  EXPECT_EQ(bnb_do_probe(&b, 1, 0, 0, 1, &nf, &err, &st), 0);
  b.relax.x = nullptr, b.relax.slack = nullptr;
  EXPECT_EQ(nf, 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ub(0), 1.0);
  EXPECT_EQ(model_->ub[0], 1.0);
}

}  // namespace
}  // namespace tarvo_test

#include "mip/probe/probe_internal.h"

namespace tarvo_test {
namespace {

TEST_F(ProbeUnit, LongContinuousColumnsJoinBinariesThatForceDisjointRanges) {
  // x in [0, 100] continuous; x >= 50 y and x <= 100 b_i: y = 1 and b_i = 0
  // leave x no value, so each pair is a conflict edge. With fewer than ten
  // such rows the column is not examined.
  for (int nb : {10, 8}) {
    SCOPED_TRACE(nb);
    const int n = nb + 2;
    std::vector<DenseRow> rows;
    std::vector<double> a(n, 0.0);
    a[0] = 1, a[1] = -50;
    rows.push_back({a, 'G', 0});
    for (int i = 0; i < nb; ++i) {
      std::vector<double> r(n, 0.0);
      r[0] = 1, r[2 + i] = -100;
      rows.push_back({r, 'L', 0});
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    d.ub[0] = 100;
    build(d, {0});
    bnbdata &b = *bnb_;
    for (int i = 0; i < d.m; ++i) b.lp.rowclass[i] = 12;
    const int added = probe::find_implicationer_col_j(&b, 0);
    const cgraph *g = static_cast<const cgraph *>(b.cgraph);
    if (nb == 10) {
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(added, nb);
      for (int i = 0; i < nb; ++i) EXPECT_TRUE(cgraph_exsist_egde(g, 1, 2 + i + n));
      EXPECT_FALSE(cgraph_exsist_egde(g, 1 + n, 2 + n));  // y = 0 with b = 0 leaves x = 0
    } else {
      EXPECT_EQ(added, 0);
    }
    TearDown(), SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(ProbeUnit, InfiniteIntegerBoundsStayInfinite) {
  // x0 and x1 free integers, x1 at -2.5, 2 x0 + 2 x1 <= 6: the up side of x1
  // caps x0 at 4 and leaves its lower bound infinite, the down side says
  // nothing of x0 (2 x3 - 2 x1 <= 20 caps x3 at 8); the combination must not
  // turn x0's infinite lower bound into a finite one. x2 in [0, inf) at 3.7
  // with 2 x2 <= 5 gets bound 2.
  DenseMip d = make_dense_mip(4, 0, 1, {{{2, 2, 0, 0}, 'L', 6}, {{0, 0, 2, 0}, 'L', 5},
                                        {{0, -2, 0, 2}, 'L', 20}});
  d.lb[0] = d.lb[1] = -1e30, d.ub[0] = d.ub[1] = d.ub[2] = 1e30, d.ub[3] = 10;
  probe(d, {0.5, -2.5, 3.7, 5}, {});
  for (int j : {0, 1}) {
    SCOPED_TRACE(j);
    EXPECT_LE(lb(j), -1e29);
    EXPECT_LE(model_->lb[j], -1e29);
  }
  EXPECT_GE(ub(1), 1e29);
  EXPECT_LE(ub(0), 13.0);  // x1 >= x3 - 10 >= -10 bounds x0 by 13 (a valid cap)
  EXPECT_EQ(lb(2), 0.0);
  EXPECT_EQ(ub(2), 2.0);
}

// x0 <= x1 with x1 costing 2: the side x0 = 1 forces x1 up, so the root's
// dual bound over that side says x0 = 1 costs 2. x1's sides force nothing
// that costs, and a side that forces nothing measures nothing.
TEST_F(ProbeUnit, SidesRaiseTheUpAndDownCostEstimates) {
  struct Case {
    const char *what;
    double y1;          // x1's cost in the objective
    float up0, down1;   // estimates after probing
  };
  const Case cases[] = {
      {"x1 costs 2 a unit", 2, 2, 0},
      // with x1 paid for going down (x1 at 1 in the root), x1 = 0 forces x0
      // to 0 for free and x0 = 1 costs nothing
      {"x1 pays 2 a unit", -2, 0, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> est(4, 0.0f);
    std::vector<double> dj{0, c.y1};
    prepare_ = [&](bnbdata &b) {
      b.root_down = est.data(), b.root_up = est.data() + 2;
      b.root_dj = dj.data(), b.have_root_data = 1, b.root_obj = c.y1 < 0 ? c.y1 : 0;
      tight_state *t = tight_get(&b);
      ASSERT_NE(t, nullptr);
      t->root_dual_ok = 1, t->root_dual_obj = 0;
    };
    probe(make_dense_mip(2, 0, 1, {{{1, -1}, 'L', 0}}, {0, c.y1}), {0.5, 0.5}, {});
    bnbdata &b = *bnb_;
    EXPECT_FLOAT_EQ(b.root_up[0], c.up0);
    EXPECT_FLOAT_EQ(b.root_down[1], c.down1);
    b.root_dj = nullptr, b.root_down = b.root_up = nullptr, b.have_root_data = 0;
    prepare_ = nullptr;
    TearDown(), SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
