// The per-row dispatcher's entry and exits, and the families it runs once
// per call on structures of their own: perspective triples, soft-knapsack
// rows and the LP-rounding re-solves. Every filed cut is checked against
// the integer points it must keep.
#include <cmath>
#include <vector>

#include "mip/cuts/cut_point_families.h"
#include "mip_cuts/cut_fixture.h"
#include "model/side_records.h"
#include "tarvo/model.h"

namespace tarvo_test {
namespace {

class DispatchTest : public CutTest {
 protected:
  void TearDown() override {
    if (loaded_) {
      b_.lp.sk_col = saved_sk_;
      b_.lp.sk_count = 0;
    }
    if (model_) model_->persp_data = nullptr;
    delete_cutgenar(&cg_);
    dealloc_buffers(&bufs_);
    CutTest::TearDown();
  }
  void build(const DenseMip &d, const std::string &types) {
    load(d, types);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs_, 10, 100, 0, 0), 1);
    best_.ind = bi_.data(), best_.val = bv_.data();
    marks_.assign(d.n, 0);
    ctx_.col_pass = marks_.data();
    saved_sk_ = b_.lp.sk_col;
  }
  int run(int level, int budget, const std::vector<double> &x) {
    int count = 0, err = 0;
    budget_ = budget;
    const int rc = find_cuts(&ctx_, &bufs_, &count, &budget_, 1e-6, level, &st_, x.data(), &cg_,
                             &best_, &err);
    EXPECT_EQ(err, 0);
    count_ = count;
    return rc;
  }
  // Marks row 0 as a soft knapsack with soft column s.
  void soft_row(int s) {
    sk_.assign(b_.lp.m + 1, 0);
    sk_[0] = s;
    b_.lp.sk_col = sk_.data();
    b_.lp.rowsense[0] = 1;
    b_.lp.sk_count = 1;
  }
  cutgenar cg_{};
  bound_list bl_{};
  cut_buffers bufs_{};
  best_cut best_{};
  std::vector<int> bi_ = std::vector<int>(64);
  std::vector<double> bv_ = std::vector<double>(64);
  std::vector<unsigned char> marks_;
  std::vector<int> sk_;
  int *saved_sk_ = nullptr;
  cut_stats st_{};
  int budget_ = 0, count_ = 0;
};

TEST_F(DispatchTest, ZeroBudgetTouchesNothing) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 5}, 'L', 6}}, {-1, -1, -2});
  build(d, "BBB");
  for (int i = 0; i < d.m; ++i) cg_.row_used[i] = 7;
  cg_.row_marks[0] = 0x0c;
  marks_[1] = CUT_MARK_CLIQUE | CUT_MARK_DISAGG;
  EXPECT_EQ(run(57342, 0, {0.5, 0.5, 0.5}), 0);
  EXPECT_EQ(cg_.row_used[0], 7);
  EXPECT_EQ(cg_.row_marks[0], 0x0c);
  EXPECT_EQ(marks_[1], CUT_MARK_CLIQUE | CUT_MARK_DISAGG);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(DispatchTest, DominanceCutsRunUnderTheDisaggregationBitAndAreCounted) {
  // x0 (cost 2) helps -x0 + x1 + x2 <= 1 and burdens x0 + x3 <= 4: at
  // x0 = 2 the dominance cut -x0 + x1 + x2 >= 0 ("WH", class 20) is due.
  struct Case {
    int level;
    bool wh;
  };
  for (const Case &c : {Case{32, true}, Case{16, false}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    st_ = cut_stats{};
    DenseMip d = make_dense_mip(4, 0, 3, {{{-1, 1, 1, 0}, 'L', 1}, {{1, 0, 0, 1}, 'L', 4}},
                                {2, -1, -1, -1});
    build(d, "IIII");
    run(c.level, 100, {2, 0.5, 0, 1});
    bool wh = false;
    for (const pooled_cut &p : pooled_cuts()) wh |= p.cls == 20;
    EXPECT_EQ(wh, c.wh);
    if (c.wh) {
      EXPECT_GE(st_.disagg_cuts, 1u);
    }
  }
}

TEST_F(DispatchTest, BuffersTooSmallForTheWorkAreasAreLeftAlone) {
  // The terms of a row and the areas behind them need n + m + 1 ints and
  // 2 (n + 1) doubles; shorter buffers are not written at all.
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 5}, 'L', 6}}, {-1, -1, -2});
  build(d, "BBB");
  std::vector<int> ind(4, -7);
  std::vector<double> val(7, -7.0);
  cut_buffers small{ind.data(), 4, val.data(), 7};
  int count = 0, budget = 10, err = 0;
  const std::vector<double> x{1, 0.5, 0.7};
  EXPECT_EQ(find_cuts(&ctx_, &small, &count, &budget, 1e-6, 57342, &st_, x.data(), &cg_, &best_,
                      &err),
            0);
  EXPECT_EQ(ind, std::vector<int>(4, -7));
  EXPECT_EQ(val, std::vector<double>(7, -7.0));
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(DispatchTest, SingleBitMasksEndAfterTheirFamiliesWithTheCleanUp) {
  // A knapsack row the row walk would cut: masks of only bit 2 or only bit
  // 32768 run their own families and the clean-up, then stop with result 1.
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 5}, 'L', 6}}, {-1, -1, -2});
  for (int level : {2, 32768}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    build(d, "BBB");
    cg_.row_marks[0] = 0x0c | 0x40;
    marks_[1] = CUT_MARK_CLIQUE;
    EXPECT_EQ(run(level, 100, {1, 0.5, 0.7}), 1);
    EXPECT_EQ(cp_num_cuts(model_), 0);
    EXPECT_EQ(cg_.row_marks[0], 0x40);
    EXPECT_EQ(marks_[1], 0);
  }
}

TEST_F(DispatchTest, AFamilyStoppedByTheTimeLimitEndsTheCall) {
  // 210 rows of continuous columns that no family cuts: the mixed-row family
  // asks for the time after its first 100 rows. Column 0 is a binary that
  // bounds column 1 from below (x1 >= 4 y0), violated at the point, so the
  // simple variable-bound cuts at the end of the call file x1 - 4 y0 >= 0
  // when the call gets there.
  const int k = 210, n = k + 3;
  std::vector<DenseRow> rows;
  for (int i = 0; i < k; ++i) {
    DenseRow r{std::vector<double>(n, 0.0), 'L', 1};
    r.coef[2 + i] = 1, r.coef[3 + i] = 1;
    rows.push_back(r);
  }
  DenseMip d = make_dense_mip(n, 0, 5, rows);
  d.ub[0] = 1;
  std::string types(n, 'C');
  types[0] = 'B';
  std::vector<double> x(n, 0.5);
  x[0] = 0.5, x[1] = 0.1;
  struct {
    double limit;  // the search's time limit in seconds (-1 none)
    int err;       // error cell after the call
    int cuts;      // cuts filed
  } cases[] = {{-1, 0, 1}, {0, ZQERR_TIME_LIMIT, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    TearDown();
    SetUp();
    build(d, types);
    cg_.ivlb_coef[1] = 4, cg_.ivlb_link[1] = 1;  // x1 >= 4 y0
    b_.timlim2 = c.limit;
    st_ = cut_stats{};
    b_.start_time = lt_time{0, 0};
    int count = 0, err = 0;
    budget_ = 100;
    EXPECT_EQ(find_cuts(&ctx_, &bufs_, &count, &budget_, 1e-6, 32, &st_, x.data(), &cg_, &best_,
                        &err),
              0);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(cp_num_cuts(model_), c.cuts);
    EXPECT_EQ(st_.disagg_cuts, static_cast<unsigned>(c.cuts));
  }
}

TEST_F(DispatchTest, SimpleVariableBoundCutsTakeTheWholeBudget) {
  // x1 >= 4 y0 violated at the point: the simple variable-bound cut at the
  // end of the call is filed whatever part of the budget is held back for
  // the reserve families, up to the budget itself.
  DenseMip d = make_dense_mip(4, 0, 5, {{{0, 0, 1, 1}, 'L', 1}});
  d.ub[0] = 1;
  const std::vector<double> x{0.5, 0.1, 0.5, 0.5};
  struct {
    int budget, reserve, cuts;
  } cases[] = {{100, 0, 1}, {100, 100, 1}, {1, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " " << c.reserve);
    TearDown();
    SetUp();
    build(d, "BCCC");
    cg_.ivlb_coef[1] = 4, cg_.ivlb_link[1] = 1;
    st_ = cut_stats{};
    int count = 0, err = 0, reserve_round = 0, reserve = c.reserve;
    budget_ = c.budget;
    find_cuts(&ctx_, &bufs_, &count, &budget_, 1e-6, 32, &st_, x.data(), &cg_, &best_, &err,
              &reserve_round, &reserve);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cp_num_cuts(model_), c.cuts);
    EXPECT_EQ(st_.disagg_cuts, static_cast<unsigned>(c.cuts));
  }
}

TEST_F(DispatchTest, WideBinaryRowsAreScaledAndHandedOnAnonymously) {
  struct Case {
    std::vector<double> a;
    int nbin;
    bool scaled;
  };
  const Case cases[] = {
      {{2e6, 5e3}, 2, true},      // wide and above 1e3 throughout
      {{2e6, 5e2}, 2, false},     // a coefficient at or below 1e3
      {{9e5, 5e3}, 2, false},     // none beyond 1e6
      {{2e6, 5e3}, 1, false},     // a column that is not binary
  };
  for (const Case &c : cases) {
    std::vector<double> v = c.a;
    double rhs = 3e6;
    const double amin = std::fmin(v[0], v[1]), amax = std::fmax(v[0], v[1]);
    const int ref = dispatch_scale_row(2, c.nbin, amin, amax, v.data(), &rhs, 4);
    EXPECT_EQ(ref, c.scaled ? -1 : 4);
    EXPECT_EQ(rhs, c.scaled ? 3e4 : 3e6);
    EXPECT_EQ(v[0], c.scaled ? c.a[0] / 100 : c.a[0]);
  }
}

TEST_F(DispatchTest, PerspectiveTangentsOnlyAtFractionalIndicators) {
  // Columns x, t, z; the triple says t >= x^2 / 2z.
  DenseMip d = make_dense_mip(3, 0, 10, {{{1, 0, -10}, 'L', 0}});
  build(d, "CCB");
  int xs[1] = {0}, ts[1] = {1}, zs[1] = {2};
  double vs[1] = {0};
  ZQpersp_data P{1, 1, vs, xs, ts, zs};
  model_->persp_data = &P;
  struct Case {
    double z;
    bool cut;
  };
  // 0.5 is fractional; 1 - 1e-7 and 3.000002 count as integral; 0 is never used.
  const Case cases[] = {{0.5, true}, {1 - 1e-7, false}, {3.000002, false}, {0.0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.z);
    const int before = cp_num_cuts(model_);
    int count = 0;
    const std::vector<double> x{2, 0.1, c.z};
    EXPECT_EQ(find_perspective_cuts(&ctx_, &count, 10, x.data()), c.cut ? 1 : 0);
    EXPECT_EQ(cp_num_cuts(model_) - before, c.cut ? 1 : 0);
  }
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{2, -0.5, -4}));  // (w, -v, -w^2 / 2v)
  EXPECT_EQ(cuts[0].rhs, 0.0);
  // The dispatcher runs the family whenever the model has triples.
  run(57342, 100, {2, 0.1, 0.5});
  EXPECT_EQ(st_.perspective_cuts, 1u);
}

// Whether the cut keeps every binary point of the soft knapsack with its
// cheapest soft value.
bool keeps_soft_points(const pooled_cut &p, const std::vector<double> &a, double c, double b) {
  const int nb = static_cast<int>(a.size());
  for (int mask = 0; mask < (1 << nb); ++mask) {
    std::vector<double> x(nb + 1, 0);
    double load = 0;
    for (int j = 0; j < nb; ++j) x[j] = (mask >> j) & 1, load += a[j] * x[j];
    x[nb] = std::fmax(0.0, (load - b) / c);
    double act = 0;
    for (int j = 0; j <= nb; ++j) act += p.coef[j] * x[j];
    if (p.sense == 'L' ? act > p.rhs + 1e-7 : act < p.rhs - 1e-7) return false;
  }
  return true;
}

TEST_F(DispatchTest, SoftKnapsackCutsKeepEveryPointOfTheRow) {
  struct Case {
    std::vector<double> a;
    double c, b;
    std::vector<double> x;  // the binaries; the soft column at 0
  };
  const Case cases[] = {
      // Only the columns at one and the accepted ones carry T' (here C =
      // {y1, y2}, T' = 5): with T' on y3 and y4 too the cut would lose
      // y1 = y3 = y4 = 1.
      {{10, 10, 1, 1}, 1, 15, {0.7, 0.7, 0.5, 0.4}},
      {{6, 5, 4, 3}, 1, 9, {1, 0.6, 0.5, 0}},   // kind B with a column at one
      {{6, 5, 4, 3}, 2, 9, {1, 0.6, 0.5, 0}},   // a soft column of cost 2 per unit
      {{12, 3, 3, 2}, 1, 10, {0.4, 1, 1, 0.5}}, // kind C: one weight above the rhs
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    const int nb = static_cast<int>(c.a.size());
    std::vector<double> row = c.a;
    row.push_back(-c.c);
    DenseMip d = make_dense_mip(nb + 1, 0, 1, {{row, 'L', c.b}});
    d.ub[nb] = 100;
    build(d, std::string(nb, 'B') + "C");
    soft_row(nb);
    std::vector<double> x = c.x;
    x.push_back(0);
    std::vector<int> ind(nb + 2);
    std::vector<double> coef(nb + 2), work(nb + 1);
    int count = 0;
    const int got = find_soft_knapsack_cuts(&ctx_, &cg_, &count, 100, 1e-6, coef.data(), ind.data(),
                                            x.data(), work.data(), nb + 1);
    EXPECT_GT(got, 0);
    for (const pooled_cut &p : pooled_cuts()) EXPECT_TRUE(keeps_soft_points(p, c.a, c.c, c.b));
  }
}

// The soft-knapsack family is told the loop's second tolerance, not the
// round's: with the round's tolerance at 10 its cut of the point is filed
// under a second tolerance of 1e-6 and not under one of 10.
TEST_F(DispatchTest, SoftKnapsackFamilyTakesTheSecondTolerance) {
  for (double tol2 : {1e-6, 10.0}) {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(5, 0, 1, {{{10, 10, 1, 1, -1}, 'L', 15}});
    d.ub[4] = 100;
    build(d, "BBBBC");
    soft_row(4);
    const std::vector<double> x{0.7, 0.7, 0.5, 0.4, 0};
    st_ = cut_stats{};
    int count = 0, err = 0;
    budget_ = 100;
    EXPECT_EQ(find_cuts(&ctx_, &bufs_, &count, &budget_, 10, 32768, &st_, x.data(), &cg_, &best_,
                        &err, nullptr, nullptr, -1, tol2),
              1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count > 0, tol2 < 1) << "second tolerance " << tol2;
    EXPECT_EQ(st_.softknap_cuts, count);
  }
}

TEST_F(DispatchTest, StructuralSoftKnapsackCutsRunInTheFirstCallOnly) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{12, 3, 3, -1}, 'L', 10}});
  d.ub[3] = 100;
  build(d, "BBBC");
  soft_row(3);
  const std::vector<double> x{0, 0, 0, 0};  // nothing to cut at the point
  std::vector<int> ind(5);
  std::vector<double> coef(5), work(4);
  for (int call = 0; call < 2; ++call) {
    int count = 0;
    EXPECT_EQ(find_soft_knapsack_cuts(&ctx_, &cg_, &count, 100, 1e-6, coef.data(), ind.data(),
                                      x.data(), work.data(), 4),
              call == 0 ? 1 : 0);
  }
  EXPECT_EQ(b_.softknap_kind_c, 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{2, 0, 0, -1}));
  EXPECT_EQ(cuts[0].rhs, 0.0);
}

TEST_F(DispatchTest, LpRoundingCutsRoundTheReplacementMinimumUp) {
  // x (column 0) integer in [-5, 5] with the row x >= r and min x; five
  // further integer columns (fixed by their costs) make 0.19 of the integer
  // count reach one column per round.
  struct Case {
    double r;
    bool cut;
    double rhs;
  };
  const Case cases[] = {{2.3, true, 3}, {-2.3, true, -2}, {2.00001, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.r);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(6, 0, 1, {{{1, 0, 0, 0, 0, 0}, 'G', c.r}}, {1, 1, 1, 1, 1, 1});
    d.lb[0] = -5, d.ub[0] = 5;
    d.objconst = 7;
    build(d, "IIIIII");
    ASSERT_EQ(solve_relaxation(), 2);
    std::vector<double> dwork(5 * 6), val(7);
    std::vector<int> iwork(3 * 6), ind(7);
    int count = 0, inc = 0;
    const int got = find_lp_rounding_cuts(&ctx_, &count, 100, val.data(), ind.data(), dwork.data(),
                                          30, iwork.data(), 18, &inc);
    EXPECT_EQ(got, c.cut ? 1 : 0);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), c.cut ? 1u : 0u);
    if (c.cut) {
      EXPECT_EQ(cuts[0].sense, 'G');
      EXPECT_EQ(cuts[0].coef[0], 1.0);
      EXPECT_EQ(cuts[0].rhs, c.rhs);
    }
    // The objective and its constant are those loaded.
    int sense = 0;
    double constant = 0;
    std::vector<double> cost(6);
    ASSERT_EQ(ZQgetLPData(model_, &sense, &constant, cost.data(), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(constant, 7.0);
    EXPECT_EQ(cost, (std::vector<double>(6, 1.0)));
  }
}

TEST_F(DispatchTest, LpRoundingFilesNothingBelowTheRoot) {
  DenseMip d = make_dense_mip(6, 0, 1, {{{1, 0, 0, 0, 0, 0}, 'G', 2.3}}, {1, 1, 1, 1, 1, 1});
  d.ub[0] = 5;
  build(d, "IIIIII");
  ASSERT_EQ(solve_relaxation(), 2);
  ctx_.cur_depth = 3;
  std::vector<double> dwork(30), val(7);
  std::vector<int> iwork(18), ind(7);
  int count = 0, inc = 0;
  EXPECT_EQ(find_lp_rounding_cuts(&ctx_, &count, 100, val.data(), ind.data(), dwork.data(), 30,
                                  iwork.data(), 18, &inc),
            0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(DispatchTest, AOneTermCandidateOfTheWalkBecomesABoundAtTheRoot) {
  // 2 x0 + 3 x1 <= 8 with x1 fixed at 1 reads 2 x0 <= 5 after the fixed
  // column moves out; x0 = 2.5 gets the one-term candidate x0 <= 2. At the
  // root it tightens the bound instead of entering the pool, and a bound
  // that fixes x0 (lower bound 2) moves it into the row's right-hand side;
  // below the root it is filed as a cut.
  struct Case {
    int depth;
    double lb, ub_after, rhs_after;
  };
  for (const Case &c : {Case{0, 0, 2, 5}, Case{0, 2, 2, 1}, Case{1, 0, 4, 5}}) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << c.lb);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(2, 0, 1, {{{2, 3}, 'L', 8}}, {-1, 0});
    d.lb[0] = c.lb, d.ub[0] = 4;
    d.lb[1] = 1;
    build(d, "IC");
    ctx_.cur_depth = c.depth;
    ASSERT_DOUBLE_EQ(cg_.row_rhs[0], 5.0);
    run(57342, 100, {2.5, 1});
    EXPECT_EQ(b_.ub[0], c.ub_after);
    EXPECT_DOUBLE_EQ(cg_.row_rhs[0], c.rhs_after);
    if (c.depth == 0) {
      EXPECT_EQ(cp_num_cuts(model_), 0);
    } else {
      ASSERT_EQ(cp_num_cuts(model_), 1);
      const pooled_cut p = pooled_cuts()[0];
      // x0 <= 2 in either sense: it cuts off 2.5 and keeps 2.
      const double t = p.coef[0];
      ASSERT_NE(t, 0);
      EXPECT_DOUBLE_EQ(p.coef[1], 0);
      EXPECT_NEAR(p.rhs / t, 2.0, 1e-9);
      EXPECT_TRUE(p.sense == 'L' ? t * 2.5 > p.rhs : t * 2.5 < p.rhs);
    }
  }
}

TEST_F(DispatchTest, TheWalkReadsTheColumnsAgainAtEachCallsPoint) {
  // The walk's rows share the settledness verdicts of their columns over
  // one call. 2 z0 + 2 z1 <= 3 (z in [0, 3]) is settled at the integral
  // (1, 0); at (1.5, 0), written into the same array for the next call, the
  // rounding cut z0 + z1 <= 1 cuts the point off. A verdict kept from the
  // first call would take the row for settled and give nothing.
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 2}, 'L', 3}}, {-1, -1});
  build(d, "II");
  std::vector<double> x{1, 0};
  const int level = CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION | CUT_LEVEL_GCD;
  run(level, 100, x);
  EXPECT_EQ(count_, 0);
  x[0] = 1.5;
  run(level, 100, x);
  ASSERT_GE(count_, 1);
  bool cut_off = false;
  for (const pooled_cut &p : pooled_cuts()) {
    double act = 0;
    for (int j = 0; j < 2; ++j) act += p.coef[j] * x[j];
    cut_off |= p.sense == 'L' ? act > p.rhs + 1e-6 : act < p.rhs - 1e-6;
    // Every integer point of the row is kept.
    for (int z0 = 0; z0 <= 3; ++z0)
      for (int z1 = 0; z1 <= 3; ++z1) {
        if (2 * z0 + 2 * z1 > 3) continue;
        const double a = p.coef[0] * z0 + p.coef[1] * z1;
        EXPECT_TRUE(p.sense == 'L' ? a <= p.rhs + 1e-9 : a >= p.rhs - 1e-9);
      }
  }
  EXPECT_TRUE(cut_off);
}

}  // namespace
}  // namespace tarvo_test

#include <random>

#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Random small models of the shapes the disaggregation, plant-location and
// soft-knapsack families work on: switched capacity rows, plant rows, fixed
// charges with demand, soft knapsacks with their overflow column, and
// variable lower bounds from both binaries. Two
// binaries z0, z1, three continuous flows and one general integer.
DenseMip switched_model(std::mt19937 &rng, std::string *types) {
  std::uniform_int_distribution<int> c(1, 4), pick(0, 4);
  std::uniform_real_distribution<double> r(0.5, 3.5);
  // Columns: z0 z1 f0 f1 f2 g s (s the overflow of a soft knapsack).
  std::vector<DenseRow> rows;
  const int shape = pick(rng);
  const double U = c(rng) + 3;
  rows.push_back({{-U, 0, 1, double(c(rng)), 0, 0, 0}, 'L', 0});  // f0 + a f1 <= U z0
  rows.push_back({{0, -U, 0, 1, 1, 0, 0}, 'L', 0});               // f1 + f2 <= U z1
  if (shape == 0) rows.push_back({{0, 0, 1, 1, 1, 0, 0}, 'G', r(rng)});  // demand
  if (shape == 1) rows.push_back({{0, 0, 1, -1, 0, 1, 0}, 'E', 1});     // balance with g
  if (shape == 2) rows.push_back({{double(c(rng) + 2), double(c(rng) + 2), 0, 0, 0, 1, -1}, 'L', 4});
  if (shape == 3) rows.push_back({{1, 1, 0, 0, 0, 0, 0}, 'L', 1});
  if (shape == 4) {  // lower bounds of f2 from both binaries
    rows.push_back({{-double(c(rng)), 0, 0, 0, 1, 0, 0}, 'G', 0});
    rows.push_back({{0, 3, 0, 0, 1, 0, 0}, 'G', 3});
  }
  DenseMip d = make_dense_mip(7, 0, 1, rows, {3, 4, -1, -2, -1, -1, 2});
  d.ub = {1, 1, 4, 3, 4, 2, 6};
  *types = "BBCCCIC";
  return d;
}

class DispatchOracleTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    dealloc_buffers(&bufs_);
    CutTest::TearDown();
  }
  cutgenar cg_{};
  cut_buffers bufs_{};
  bound_list bl_{};
};

TEST_F(DispatchOracleTest, EveryCutOfAPassKeepsEveryFeasiblePoint) {
  std::mt19937 rng(7272);
  int total = 0;
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    std::string types;
    const DenseMip d = switched_model(rng, &types);
    load(d, types);
    if (solve_relaxation() != 2) continue;
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 50), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs_, 50, 100, 0, 0), 1);
    const int len = d.n + d.m + 1;
    std::vector<int> bi(len);
    std::vector<double> bv(len);
    best_cut best{};
    best.ind = bi.data(), best.val = bv.data();
    cut_stats st{};
    int count = 0, budget = 50, err = 0;
    find_cuts(&ctx_, &bufs_, &count, &budget, 1e-6, 57342 | 65536, &st, b_.relax.x, &cg_, &best,
              &err);
    EXPECT_EQ(err, 0);
    MixedOracle oracle(env_, d_, types);
    for (const pooled_cut &p : pooled_cuts()) {
      ++total;
      EXPECT_EQ(oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0);
    }
  }
  EXPECT_GT(total, 10);
}

// Knapsack rows over binaries, one of them with a continuous overflow
// column and one a covering row, some with wide coefficients that the walk
// scales: the rows the walk hands to the no-cover families (slicing, the
// flow covers and their second pass with the row's slack). Cuts are
// separated at the relaxation point and at random points of the box.
constexpr int kDominanceClass = 20;  // pool class of the dominance and implied cover cuts

DenseMip knapsack_model(std::mt19937 &rng, bool wide, std::string *types) {
  constexpr int kBin = 7;
  std::uniform_int_distribution<int> coef(2, 30), pick(0, 3);
  const double scale = wide ? 1e5 : 1;  // 1e5 x (2..30) gives rows beyond 1e6 above 1e3
  std::vector<DenseRow> rows;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> r(kBin + 1, 0.0);
    double sum = 0;
    for (int j = 0; j < kBin; ++j)
      if (pick(rng)) r[j] = coef(rng) * (k == 0 ? scale : 1), sum += r[j];
    if (k == 2) r[kBin] = -1;  // overflow bought at a price
    rows.push_back({r, 'L', std::floor(sum / 2) + 0.5 * (k == 1)});
  }
  std::vector<double> cover(kBin + 1, 0.0);
  for (int j = 0; j < kBin; ++j) cover[j] = pick(rng) ? 1 + pick(rng) : 0;
  rows.push_back({cover, 'G', 2});
  std::vector<double> cost(kBin + 1, 0.0);
  for (int j = 0; j < kBin; ++j) cost[j] = -coef(rng);
  cost[kBin] = 3;
  DenseMip d = make_dense_mip(kBin + 1, 0, 1, rows, cost);
  d.ub[kBin] = 20;
  *types = std::string(kBin, 'B') + "C";
  return d;
}

TEST_F(DispatchOracleTest, NoCoverCutsOfWalkedKnapsackRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(72123);
  int total = 0;
  for (int trial = 0; trial < 16; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    std::string types;
    const DenseMip d = knapsack_model(rng, trial % 4 == 3, &types);
    load(d, types);
    if (solve_relaxation() != 2) continue;
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 200), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs_, 200, 100, 0, 0), 1);
    const int len = d.n + d.m + 1;
    std::vector<int> bi(len);
    std::vector<double> bv(len);
    best_cut best{};
    best.ind = bi.data(), best.val = bv.data();
    cut_stats st{};
    std::vector<double> point(b_.relax.x, b_.relax.x + d.n);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 5; ++round) {
      if (round > 0)
        for (int j = 0; j < d.n; ++j) point[j] = d.lb[j] + u(rng) * (d.ub[j] - d.lb[j]);
      int count = 0, budget = 40, err = 0;
      find_cuts(&ctx_, &bufs_, &count, &budget, 1e-6, 57342, &st, point.data(), &cg_, &best, &err);
      EXPECT_EQ(err, 0);
    }
    MixedOracle oracle(env_, d_, types);
    for (const pooled_cut &p : pooled_cuts()) {
      if (p.cls == kDominanceClass) continue;  // they keep an optimum only (their own tests)
      ++total;
      EXPECT_EQ(oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0);
    }
  }
  EXPECT_GT(total, 10);
}

}  // namespace
}  // namespace tarvo_test
