// Lifted flow cover cuts of single rows: the lifting functions, the cover of
// a fixed-charge row and its lifted form, the rows that give nothing, the
// implied bounds the arcs take at the root, the substitution of tight
// variable lower bounds, and on random fixed-charge, single-node flow and
// lot-sizing models every cut of both builders and of the rows without a
// cover checked by the oracle over all integer assignments.
#include <cmath>
#include <cstdio>
#include <random>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

class FlowCoverTest : public CutTest {
 protected:
  void TearDown() override {
    if (cg_.int_block) {
      EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    }
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void prepare(const DenseMip &d, const std::string &types) {
    load(d, types);
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_EQ(bnb_init_solve(&b_), 0);
    setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(b_.lp.n) + b_.lp.m + 1);
    agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-6, 4, 1000, &filed_);
  }
  // A trial of a random run on a fresh model: false when its relaxation has
  // no optimum and the trial is passed over. fresh_best: the pass's derived
  // bounds start empty.
  bool start_trial(const DenseMip &d, const std::string &types, bool fresh_best = false) {
    TearDown();
    SetUp();
    load(d, types);
    if (solve_relaxation() != 2) return false;
    loaded_ = true;
    if (bnb_init_solve(&b_) != 0) {
      ADD_FAILURE() << "bnb_init_solve failed";
      return false;
    }
    if (fresh_best) best_ = best_cut{};
    setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(b_.lp.n) + b_.lp.m + 1);
    agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-6, 4, 1000, &filed_);
    return true;
  }
  // Row i of d_ as <= (a >= row negated, an equality in direction dir).
  void row(int i, int dir, std::vector<int> *idx, std::vector<double> *val, double *rhs) {
    const double s = d_.sense[i] == 'G' ? -1.0 : dir;
    idx->clear(), val->clear();
    for (int j = 0; j < d_.n; ++j)
      if (d_.at(i, j) != 0) idx->push_back(j), val->push_back(s * d_.at(i, j));
    *rhs = s * d_.rhs[i];
  }
  // lgflow filing directly; the cut's term count.
  int file_row(int i, int dir) {
    std::vector<int> idx;
    std::vector<double> val;
    double rhs = 0;
    row(i, dir, &idx, &val, &rhs);
    int cut_nnz = 0;
    lgflow(E_, 1, static_cast<int>(idx.size()), idx.data(), val.data(), rhs, 1e-6, 1e-6, nullptr,
           1, i, &cut_nnz);
    return cut_nnz;
  }
  // gen_flow_cover_sep_cut on the row; its candidate is filed. 1 when filed.
  int separate_row(int i, int dir) {
    std::vector<int> idx;
    std::vector<double> val;
    double rhs = 0;
    row(i, dir, &idx, &val, &rhs);
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    gen_flow_cover_sep_cut(E_, b_.relax.slack, static_cast<int>(idx.size()), 1, rhs, 1e-6, 1e-6,
                           idx.data(), val.data(), &best_);
    if (best_.sense == 0) return 0;
    EXPECT_STREQ(best_.tag, "FLOS");
    return bnb_add_cut(&ctx_, 1000, best_.sense, best_.nnz, best_.ind, best_.val, 1e-10,
                       best_.rhs, &filed_, 0, nullptr, 0, best_.tag) == CUT_FILED;
  }
  // Every pooled cut keeps each integer-feasible point of the model (column
  // types `types`) and cuts the point x.
  void expect_cuts_valid_and_cutting(const char *types, const std::vector<double> &x) {
    for (const pooled_cut &k : pooled_cuts()) {
      MixedOracle oracle(env_, d_, types);
      EXPECT_EQ(oracle.violated_assignments(k.coef, k.sense, k.rhs, 1e-7), 0);
      double act = -k.rhs;
      for (size_t t = 0; t < x.size(); ++t) act += k.coef[t] * x[t];
      EXPECT_GT(k.sense == 'G' ? -act : act, 1e-6);  // cuts the point
    }
  }
  cutgenar cg_{};
  cut_stats stats_{};
  best_cut best_{};
  std::vector<int> bind_;
  std::vector<double> bval_;
  agg_env E_;
  int filed_ = 0;
};

TEST(FlowLifting, LiftingFunctionsOnTheirPieces) {
  // Capacities 6 and 4 above lambda 2: prefix sums 6, 10.
  const double M[] = {6, 10};
  struct { double z, want; } cases[] = {
      {0, 0},     // below M_0 - lambda: nothing lost
      {3, 0},     // still on the first flat piece
      {5, -1},    // on the slope of the first capacity
      {7, -2},    // the second flat piece
      {9, -3},    // the slope of the second
      {12, -6},   // beyond the sum: the last slope continues
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(liftc2(M, nullptr, 2, c.z, 100, 2, 1e-6), c.want)
      << "z " << c.z;
  EXPECT_DOUBLE_EQ(liftc2(M, nullptr, 2, 50, 20, 2, 1e-6), 10 - 20 - 4);  // capped at v
  // An inflow of capacity 5 with its own binary at 0.5 carrying 4.
  lift_pair p = liftc1(M, 2, 5, 0.5, 4, 100, 2, 1e-6);
  EXPECT_DOUBLE_EQ(p.flow, 1);
  EXPECT_DOUBLE_EQ(p.bin, -4);  // y - 4 x: the slope through (6, 2) at z 5 gives -(6 - 2)
  // No gain at the point: the pair is dropped.
  p = liftc1(M, 2, 5, 1.0, 3, 100, 2, 1e-6);
  EXPECT_DOUBLE_EQ(p.flow, 0);
  EXPECT_DOUBLE_EQ(p.bin, 0);
}

// min 10 y1 + 10 y2 + x1 + x2 + s, x1 - s = 3, s + x2 = 4, x_t <= 10 y_t:
// at x1 = 3, y1 = 0.3 the first row read as x1 <= 3 + s is a flow set
// whose cover is x1 alone (lambda 7): the cut x1 - 3 y1 <= s.
DenseMip lot_sizing() {
  // columns y1 y2 x1 x2 s
  DenseMip d = make_dense_mip(5, 0, 1,
                              {{{0, 0, 1, 0, -1}, 'E', 3},
                               {{0, 0, 0, 1, 1}, 'E', 4},
                               {{-10, 0, 1, 0, 0}, 'L', 0},
                               {{0, -10, 0, 1, 0}, 'L', 0}},
                              {10, 10, 1, 1, 1});
  d.ub = {1, 1, 10, 10, 10};
  return d;
}

TEST_F(FlowCoverTest, FirstLotSizingRowGivesTheFlowCut) {
  prepare(lot_sizing(), "BBCCC");
  ASSERT_NEAR(b_.relax.x[0], 0.3, 1e-9);
  ASSERT_EQ(cg_.ivub_link[2], 1);  // x1 <= 10 y1
  ASSERT_GT(file_row(0, 1), 0);
  ASSERT_EQ(stats_.flow_cuts, 1u);
  const pooled_cut c = pooled_cuts().at(0);
  // x1 - 3 y1 - s <= 0 up to scaling.
  const double k = c.coef[2];
  ASSERT_GT(k, 0);
  EXPECT_NEAR(c.coef[0] / k, -3, 1e-9);
  EXPECT_NEAR(c.coef[4] / k, -1, 1e-9);
  EXPECT_NEAR(c.rhs / k, 0, 1e-9);
  MixedOracle oracle(env_, d_, "BBCCC");
  EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0);
}

// x1 + x2 <= 15 with x_t <= 10 y_t: at x = (10, 5), y = (1, 0.5) the cover
// {x1, x2} (excess 5) gives x1 + x2 + 5 (1 - y1) + 5 (1 - y2) <= 15, cut
// by 2.5 and kept by every feasible point. With y2 at 1, or at 0 with x2 at
// 0, no indicator is fractional and the row separates nothing.
TEST_F(FlowCoverTest, SeparationNeedsAFractionalIndicator) {
  // columns y1 y2 x1 x2
  DenseMip d = make_dense_mip(
      4, 0, 1, {{{-10, 0, 1, 0}, 'L', 0}, {{0, -10, 0, 1}, 'L', 0}, {{0, 0, 1, 1}, 'L', 15}},
      {1, 1, -1, -1});
  d.ub = {1, 1, 10, 10};
  struct {
    double y2, x2;
    bool cut;
  } cases[] = {{0.5, 5, true}, {1, 5, false}, {0, 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.y2);
    prepare(d, "BBCC");
    ASSERT_EQ(cg_.ivub_link[2], 1);  // x1 <= 10 y1
    ASSERT_EQ(cg_.ivub_link[3], 2);  // x2 <= 10 y2
    const double x[] = {1, c.y2, 10, c.x2};
    std::copy(x, x + 4, b_.relax.x);
    EXPECT_EQ(separate_row(2, 1), c.cut ? 1 : 0);
    expect_cuts_valid_and_cutting("BBCC", std::vector<double>(x, x + 4));
    TearDown();
    SetUp();
  }
}

// x + 4 z <= 12 with x <= 10 y: at y = 1, z = 0.5, x = 10 the switch of x
// is integral, yet beside the fractional binary term z the cover {x, z}
// (excess 2) gives x + 4 z + 8 (1 - y) + 2 (1 - z) <= 12, cut by 1: a row
// is given up early only without a fractional switch and without a binary
// term next to a switched arc. With z at 0 as well nothing is cut.
TEST_F(FlowCoverTest, IntegralSwitchBesideAFractionalBinaryTermGivesTheCut) {
  // columns y z x
  DenseMip d = make_dense_mip(3, 0, 1, {{{-10, 0, 1}, 'L', 0}, {{0, 4, 1}, 'L', 12}}, {1, -1, -1});
  d.ub = {1, 1, 10};
  struct {
    double z;
    bool cut;
  } cases[] = {{0.5, true}, {0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.z);
    prepare(d, "BBC");
    ASSERT_EQ(cg_.ivub_link[2], 1);  // x <= 10 y
    const double x[] = {1, c.z, 10};
    std::copy(x, x + 3, b_.relax.x);
    EXPECT_EQ(file_row(1, 1) > 0, c.cut);
    expect_cuts_valid_and_cutting("BBC", std::vector<double>(x, x + 3));
    TearDown();
    SetUp();
  }
}

// A disaggregation cut x1 <= 10 y1 filed earlier in the pass (the pass mark
// on x1) that the point still violates leaves the row to the re-solve: the
// first row read as -x1 + s <= -3 (x1 consumed) gives no flow cut then,
// while without the mark the same point gives one.
TEST_F(FlowCoverTest, RowWaitsForTheFiledVariableBoundCutItViolates) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    prepare(lot_sizing(), "BBCCC");
    ASSERT_EQ(cg_.ivub_link[2], 1);  // x1 <= 10 y1
    b_.relax.x[0] = 0.1;             // x1 = 3 > 10 * 0.1
    if (marked) ctx_.col_pass[2] |= CUT_MARK_DISAGG;
    EXPECT_EQ(vub_cut_filed(&ctx_, 2), marked);
    EXPECT_FALSE(vub_cut_filed(&ctx_, d_.n));  // a slack column carries no mark
    EXPECT_EQ(file_row(0, -1) > 0, !marked);
    ctx_.col_pass[2] = 0;
    TearDown();
    SetUp();
  }
}

TEST_F(FlowCoverTest, TightRowsGetASecondPassWithTheirSlack) {
  prepare(lot_sizing(), "BBCCC");
  std::vector<double> slack(b_.relax.slack, b_.relax.slack + d_.m);
  E_.slack = slack.data();
  ASSERT_NEAR(slack[2], 0, 1e-9);  // x1 <= 10 y1 is tight at the point
  // The second pass appends the row's slack in the spare entry of the arrays.
  struct {
    int row;          // model row, or -1 for a derived row
    double row_slack;
    int second_pass;
    bool twice;
    const char *why;
  } cases[] = {
      {2, 0, 1, true, "a tight row is read again with its slack as >="},
      {2, 1e-6, 1, false, "a slack of 1e-6 is above the feasibility tolerance"},
      {-1, 0, 1, false, "a derived row has no slack of its own"},
      {2, 0, 0, false, "the caller may forbid the second pass"},
  };
  for (const auto &c : cases) {
    slack[2] = c.row_slack;
    std::vector<int> idx;
    std::vector<double> val;
    double rhs = 0;
    row(2, 1, &idx, &val, &rhs);
    const int nnz = static_cast<int>(idx.size());
    idx.push_back(-7), val.push_back(0);
    try_cut_no_cov(E_, c.row, rhs, 1e-6, nnz, idx.data(), val.data(), 4 | 256 | 512,
                   c.second_pass, 0);
    EXPECT_EQ(idx[nnz] == d_.n + 2, c.twice) << c.why;
    if (c.twice) {
      EXPECT_DOUBLE_EQ(val[nnz], 1) << c.why;
    }
  }
}

// Two rows that share a flow and its switch, or one row offered again
// before the relaxation is solved, give the same cut: it is filed once.
TEST_F(FlowCoverTest, TheSameCutIsFiledOnce) {
  prepare(lot_sizing(), "BBCCC");
  std::vector<int> idx;
  std::vector<double> val;
  double rhs = 0;
  row(0, 1, &idx, &val, &rhs);
  const int nnz = static_cast<int>(idx.size());
  idx.push_back(0), val.push_back(0);
  auto offer = [&] {
    std::vector<int> i2 = idx;
    std::vector<double> v2 = val;
    return try_cut_no_cov(E_, 0, rhs, 1e-6, nnz, i2.data(), v2.data(), 4, 0, 1);
  };
  ASSERT_EQ(offer(), 1);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  cg_.row_used[0] = 0;
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(filed_, 1);
  EXPECT_EQ(cg_.row_used[0], 1);  // the row still counts as one that gave its cut
}

TEST_F(FlowCoverTest, PoolLookupMatchesActiveCutsOnly) {
  prepare(lot_sizing(), "BBCCC");
  // x1 - 3 y1 - s <= 0 in the pool.
  const int ind[] = {0, 2, 4};
  const double val[] = {-3, 1, -1};
  ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, 3, ind, val, 1e-10, 0, &filed_, 0, nullptr, 0, "FLOW"),
            CUT_FILED);
  struct {
    int sense;
    std::vector<int> ind;
    std::vector<double> val;
    double rhs;
    bool found;
    const char *why;
  } cases[] = {
      {1, {0, 2, 4}, {-3, 1, -1}, 0, true, "the same cut"},
      {1, {4, 0, 2}, {-1, -3, 1}, 0, true, "its terms in another order"},
      {1, {0, 1, 2, 4}, {-3, 1e-12, 1, -1}, 0, true, "a tiny term is no term"},
      {1, {0, 2, 4}, {-3, 1, -1}, 1, false, "another right-hand side"},
      {-1, {0, 2, 4}, {-3, 1, -1}, 0, false, "another sense"},
      {1, {0, 2}, {-3, 1}, 0, false, "a term fewer"},
      {1, {0, 2, 4}, {-2.5, 1, -1}, 0, false, "another coefficient"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cut_in_pool(&ctx_, c.sense, static_cast<int>(c.ind.size()), c.ind.data(),
                          c.val.data(), c.rhs),
              c.found)
        << c.why;
  // An inactive pooled cut is not in the relaxation: a point that violates
  // it may file it again.
  const int first = 0;
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &first), 0);
  EXPECT_FALSE(cut_in_pool(&ctx_, 1, 3, ind, val, 0));
}

TEST_F(FlowCoverTest, CoverInflowTakesItsCapacityBeyondTheExcessOnItsBinary) {
  // x <= 10 y, x <= 7 (as a row), min -x + y: LP x = 7, y = 0.7. Cover
  // capacity 10 over rhs 7: lambda 3, the binary gets -(10 - 3) = -7 and
  // the right-hand side 7 - 7: x - 7 y <= 0.
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, -10}, 'L', 0}, {{1, 0}, 'L', 7}}, {-1, 1});
  d.ub = {10, 1};
  prepare(d, "CB");
  // The cut x - 7 y <= 0 is violated by V = 7 - 7 * 0.7 at the point: it
  // needs more than a quarter of the caller's violation.
  const double V = 7 + -7 * 0.7;
  std::vector<double> point = {7, 0.7};
  E_.x = point.data();
  int idx[] = {0};
  double val[] = {1};
  int cut_nnz = 0;
  EXPECT_EQ(lgflow(E_, 1, 1, idx, val, 7, 1e-6, 4 * V, nullptr, 1, 1, &cut_nnz), 0);
  EXPECT_EQ(filed_, 0);
  EXPECT_EQ(lgflow(E_, 1, 1, idx, val, 7, 1e-6, 4 * V * (1 - 1e-9), nullptr, 1, 1, &cut_nnz), 1);
  const pooled_cut c = pooled_cuts().at(0);
  EXPECT_NEAR(c.coef[0], 1, 1e-9);
  EXPECT_NEAR(c.coef[1], -7, 1e-9);
  EXPECT_NEAR(c.rhs, 0, 1e-9);
}

// x1 - o1 - o2 <= 8 with x1 <= 10 y1 and both outflows on one binary,
// o_t <= 4 z. At x1 = 8.3, y1 = 0.83, z = 0.1, o1 = o2 = 0.15 the cover is
// x1 with both outflows left out of C2 (excess 2). Neither outflow carries
// z's share of the excess (0.15 < 0.1 * 2), so neither is in L- and
// nothing is joined into one: the cut keeps both flows,
// x1 - 8 y1 - o1 - o2 <= 0, where the two read as one arc (flow 0.3) would
// have been in L- and given x1 - 8 y1 - 2 z <= 0.
TEST_F(FlowCoverTest, OutflowsOnOneBinaryJoinOnlyIntoAnOutflowOfLMinus) {
  // columns x1 o1 o2 y1 z
  DenseMip d = make_dense_mip(5, 0, 1,
                              {{{1, -1, -1, 0, 0}, 'L', 8},
                               {{1, 0, 0, -10, 0}, 'L', 0},
                               {{0, 1, 0, 0, -4}, 'L', 0},
                               {{0, 0, 1, 0, -4}, 'L', 0}},
                              {-1, 0, 0, 1, 1});
  d.ub = {10, 4, 4, 1, 1};
  prepare(d, "CCCBB");
  ASSERT_EQ(cg_.ivub_link[0], 4);
  ASSERT_EQ(cg_.ivub_link[1], 5);
  ASSERT_EQ(cg_.ivub_link[2], 5);
  std::vector<double> point = {8.3, 0.15, 0.15, 0.83, 0.1};
  E_.x = point.data();
  ASSERT_GT(file_row(0, 1), 0);
  const pooled_cut c = pooled_cuts().at(0);
  const double k = c.coef[0];
  ASSERT_GT(k, 0);
  EXPECT_NEAR(c.coef[1] / k, -1, 1e-9);
  EXPECT_NEAR(c.coef[2] / k, -1, 1e-9);
  EXPECT_NEAR(c.coef[3] / k, -8, 1e-9);
  EXPECT_NEAR(c.coef[4] / k, 0, 1e-9);
  EXPECT_NEAR(c.rhs / k, 0, 1e-9);
  expect_cuts_valid_and_cutting("CCCBB", point);
}

// The same row at o1 = 0.25, o2 = 0.05: o1 now carries z's share of the
// excess (0.25 >= 0.1 * 2) and is in L-, so o2, on the same binary, is
// joined into it after the base inequality and leaves the cut, which reads
// x1 - 8 y1 - 2 z <= 0 (without the join, x1 - 8 y1 - 2 z - o2 <= 0). With
// o2 switched by a binary of its own, w, nothing is joined and o2 keeps
// its flow term.
TEST_F(FlowCoverTest, OutflowOnTheBinaryOfAnOutflowOfLMinusIsJoinedIntoIt) {
  struct variant {
    int o2_switch;   // column whose binary switches o2 (4: z, 5: w)
    double o2_coef;  // o2's coefficient in the cut, over x1's
  };
  for (const variant v : {variant{4, 0.0}, variant{5, -1.0}}) {
    SCOPED_TRACE(v.o2_switch);
    // columns x1 o1 o2 y1 z w
    std::vector<double> o2_row = {0, 0, 1, 0, 0, 0};
    o2_row[v.o2_switch] = -4;
    DenseMip d = make_dense_mip(6, 0, 1,
                                {{{1, -1, -1, 0, 0, 0}, 'L', 8},
                                 {{1, 0, 0, -10, 0, 0}, 'L', 0},
                                 {{0, 1, 0, 0, -4, 0}, 'L', 0},
                                 {o2_row, 'L', 0}},
                                {-1, 0, 0, 1, 1, 1});
    d.ub = {10, 4, 4, 1, 1, 1};
    if (!start_trial(d, "CCCBBB")) {
      ADD_FAILURE() << "no relaxation optimum";
      continue;
    }
    ASSERT_EQ(cg_.ivub_link[2], v.o2_switch + 1);
    std::vector<double> point = {8.3, 0.25, 0.05, 0.83, 0.1, 0.1};
    E_.x = point.data();
    ASSERT_GT(file_row(0, 1), 0);
    const pooled_cut c = pooled_cuts().at(0);
    const double k = c.coef[0];
    ASSERT_GT(k, 0);
    EXPECT_NEAR(c.coef[1] / k, 0, 1e-9);
    EXPECT_NEAR(c.coef[2] / k, v.o2_coef, 1e-9);
    EXPECT_NEAR(c.coef[3] / k, -8, 1e-9);
    EXPECT_NEAR(c.coef[4] / k, -2, 1e-9);
    EXPECT_NEAR(c.coef[5] / k, 0, 1e-9);
    EXPECT_NEAR(c.rhs / k, 0, 1e-9);
    expect_cuts_valid_and_cutting("CCCBBB", point);
  }
}

TEST_F(FlowCoverTest, RowsWithoutAUsableFlowSetGiveNothing) {
  // Columns x0 x1 continuous in [0, 10], y binary; x0 <= 10 y.
  DenseMip d = make_dense_mip(3, 0, 10,
                              {{{1, 0, -10}, 'L', 0}, {{1, 1, 0}, 'L', 6}, {{0, 0, 1}, 'L', 1}},
                              {-1, -1, 5});
  d.ub = {10, 10, 1};
  prepare(d, "CCB");
  struct { const char *what; std::vector<int> idx; std::vector<double> val; double rhs; } rows[] = {
      {"only binaries", {2}, {1}, 1},
      {"a continuous column without a switch", {1}, {1}, 6},
      {"a lower bound of minus infinity", {0, 1}, {1, 1}, 6},
  };
  const double lb1 = cg_.col_lb[1];
  for (auto &r : rows) {
    if (std::string(r.what).find("infinity") != std::string::npos) cg_.col_lb[1] = -1e30;
    int cut_nnz = -1;
    EXPECT_EQ(lgflow(E_, 1, static_cast<int>(r.idx.size()), r.idx.data(), r.val.data(), r.rhs,
                     1e-6, 1e-6, nullptr, 1, -1, &cut_nnz),
              0)
        << r.what;
    EXPECT_EQ(cut_nnz, 0) << r.what;
    cg_.col_lb[1] = lb1;
  }
  EXPECT_EQ(filed_, 0);
}

TEST_F(FlowCoverTest, ImpliedBoundsOfAColumnFromItsRows) {
  // x + y <= 10 with y in [2, 5]: x <= 8; a row with a free column says nothing.
  DenseMip d = make_dense_mip(3, 0, 5, {{{1, 1, 0}, 'L', 10}, {{1, 0, -1}, 'L', 1}}, {-1, 0, 0});
  d.lb = {0, 2, 0};
  d.ub = {1e30, 5, 1e30};
  load(d, "CCI");
  ASSERT_TRUE(b_.lb != nullptr);
  double lo = b_.lb[0], hi = b_.ub[0];
  EXPECT_EQ(bnb_best_bounds_j(&b_, b_.lb, b_.ub, 0, &lo, &hi), BEST_BOUND_UPPER);
  EXPECT_DOUBLE_EQ(hi, 8);
  EXPECT_DOUBLE_EQ(lo, 0);
}

// The lot-sizing model with the stock s unbounded above: at the root the
// separation reads x1 - s <= 3 with the bound s <= 4 of the row s + x2 = 4,
// so s leaves at that bound and the cover x1 (excess 3) gives x1 - 7 y1 <= 0,
// cut by 0.9 at x1 = 3, y1 = 0.3. Below the root the row is given up.
TEST_F(FlowCoverTest, SeparationTakesTheRootBoundOfAnUnboundedColumnFromItsRows) {
  DenseMip d = lot_sizing();
  d.ub[4] = 1e30;
  for (const int depth : {0, 1}) {
    SCOPED_TRACE(depth);
    prepare(d, "BBCCC");
    ASSERT_NEAR(b_.relax.x[2], 3, 1e-9);
    ASSERT_NEAR(b_.relax.x[0], 0.3, 1e-9);
    ASSERT_GE(cg_.col_ub[4], 1e8);
    ctx_.cur_depth = depth;
    ASSERT_EQ(separate_row(0, 1), depth == 0 ? 1 : 0);
    if (depth == 0) {
      const pooled_cut c = pooled_cuts().at(0);
      const double k = c.coef[2];
      ASSERT_GT(k, 0);
      EXPECT_NEAR(c.coef[0] / k, -7, 1e-9);
      EXPECT_NEAR(c.coef[1] / k, 0, 1e-9);
      EXPECT_NEAR(c.coef[3] / k, 0, 1e-9);
      EXPECT_NEAR(c.coef[4] / k, 0, 1e-9);
      EXPECT_NEAR(c.rhs / k, 0, 1e-9);
      expect_cuts_valid_and_cutting("BBCCC", std::vector<double>(b_.relax.x, b_.relax.x + 5));
    }
    TearDown();
    SetUp();
  }
}

// x1 + x <= 7 with x1 <= 10 y1 (y1 binary) and x <= 3 z (z integer in
// [0, 2], x in [0, 5]): the bound of x has a coefficient of its own, so x
// stays a flow without indicator. At x = 0, x1 = 7, y1 = 0.7 the knapsack
// takes x first (weight 0) and then x1: the cover {x, x1} (excess 8) gives
// x1 + x - 2 y1 <= 5, cut by 0.6.
TEST_F(FlowCoverTest, SeparationKeepsAColumnWhoseBoundHasItsOwnCoefficient) {
  // columns x1 x y1 z
  DenseMip d = make_dense_mip(
      4, 0, 1, {{{1, 1, 0, 0}, 'L', 7}, {{1, 0, -10, 0}, 'L', 0}, {{0, 1, 0, -3}, 'L', 0}},
      {-1, -1, 1, 6});
  d.ub = {10, 5, 1, 2};
  prepare(d, "CCBI");
  ASSERT_NEAR(b_.relax.x[0], 7, 1e-9);
  ASSERT_NEAR(b_.relax.x[1], 0, 1e-9);
  ASSERT_NEAR(b_.relax.x[2], 0.7, 1e-9);
  ASSERT_EQ(cg_.ivub_link[0], 3);  // x1 <= 10 y1
  ASSERT_EQ(cg_.ivub_link[1], 4);  // x <= 3 z, on its own coefficient
  ASSERT_TRUE(cg_.col_flags[1] & 2);
  ASSERT_EQ(separate_row(0, 1), 1);
  const pooled_cut c = pooled_cuts().at(0);
  const double k = c.coef[0];
  ASSERT_GT(k, 0);
  EXPECT_NEAR(c.coef[1] / k, 1, 1e-9);
  EXPECT_NEAR(c.coef[2] / k, -2, 1e-9);
  EXPECT_NEAR(c.coef[3] / k, 0, 1e-9);
  EXPECT_NEAR(c.rhs / k, 5, 1e-9);
  expect_cuts_valid_and_cutting("CCBI", std::vector<double>(b_.relax.x, b_.relax.x + 4));
}

TEST_F(FlowCoverTest, TightVariableLowerBoundsBecomeTheirBinary) {
  // 3x + 2y <= 5 with x >= 0.5 z (z binary) and y <= 4 w (w binary).
  // columns x y z w
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{3, 2, 0, 0}, 'L', 5},
                               {{1, 0, -0.5, 0}, 'G', 0},
                               {{0, 1, 0, -4}, 'L', 0}},
                              {-1, -1, 1, 1});
  d.ub = {1, 4, 1, 1};
  prepare(d, "CCBB");
  ASSERT_EQ(cg_.ivlb_link[0], 3);
  ASSERT_NEAR(cg_.ivlb_coef[0], 0.5, 1e-12);
  ASSERT_NE(cg_.ivub_link[1], 0);
  struct { double x, z; bool rewritten; } cases[] = {{0.25, 0.5, true}, {0.4, 0.5, false}};
  std::vector<double> point(b_.relax.x, b_.relax.x + 4);
  for (const auto &c : cases) {
    point[0] = c.x, point[2] = c.z;
    E_.x = point.data();
    int idx[] = {0, 1};
    double val[] = {3, 2}, rhs = 5;
    int nnz = 2;
    const int rc = gen_int_lo_cov_bou(E_, &nnz, 1, idx, val, 1e-4, &rhs);
    if (!c.rewritten) {
      EXPECT_EQ(rc, -1) << c.x;
      EXPECT_EQ(nnz, 0);
      continue;
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(nnz, 2);
    EXPECT_EQ(idx[0], 2);
    EXPECT_DOUBLE_EQ(val[0], 1.5);
    EXPECT_EQ(idx[1], 1);
    EXPECT_DOUBLE_EQ(val[1], 2);
    EXPECT_DOUBLE_EQ(rhs, 5);
  }
}

// ---- Random fixed-charge, single-node flow and lot-sizing models ----------------------------

struct FlowModel {
  DenseMip d;
  std::string types;
};

FlowModel random_flow_model(std::mt19937 &rng, int shape) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int T = pick(2, 3);  // arcs (or periods), each x_t <= U_t y_t
  const int extra = shape == 2 ? T : 0;  // stock columns of the lot-sizing shape
  const int n = 2 * T + extra;
  FlowModel F{make_dense_mip(n, 0, 1, {}), std::string(T, 'B') + std::string(T + extra, 'C')};
  // Shape 3 switches some arcs by the binary of the arc before (joined arcs).
  auto binary_of = [&](int t) { return shape == 3 && t > 0 && pick(0, 1) ? t - 1 : t; };
  DenseMip &d = F.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  for (int t = 0; t < T; ++t) {
    const double U = pick(2, 9);
    d.ub[T + t] = pick(0, 1) ? U : U + pick(1, 3);
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[binary_of(t)] = -U;
    add(r, 'L', 0);
    d.cost[t] = pick(3, 12), d.cost[T + t] = pick(0, 2) - (shape == 0 ? 3 : 0);
  }
  if (shape == 2) {  // x_t + s_(t-1) - s_t = demand_t
    for (int t = 0; t < T; ++t) {
      d.ub[2 * T + t] = 20, d.cost[2 * T + t] = 1;
      std::vector<double> r(n, 0.0);
      r[T + t] = 1, r[2 * T + t] = -1;
      if (t > 0) r[2 * T + t - 1] = 1;
      add(r, 'E', pick(1, 5) + 0.5 * pick(0, 1));
    }
  } else {  // one node: inflows minus outflows against a demand or a capacity
    std::vector<double> r(n, 0.0);
    for (int t = 0; t < T; ++t) r[T + t] = (t == T - 1 || shape == 3) && pick(0, 1) ? -1 : 1;
    for (int t = 0; t < T; ++t) r[T + t] *= shape == 3 ? pick(1, 3) : 1;
    const char s = shape == 0 ? 'L' : (pick(0, 1) ? 'G' : 'E');
    add(r, s, pick(2, 8) + 0.5 * pick(0, 1));
  }
  return F;
}

TEST_F(FlowCoverTest, CutsOfEveryRowKeepEveryFeasiblePoint) {
  std::mt19937 rng(20261219);
  int models = 0, cuts = 0, separated = 0;
  for (int trial = 0; trial < 80 && models < 32; ++trial) {
    const FlowModel F = random_flow_model(rng, trial % 4);
    if (!start_trial(F.d, F.types)) continue;
    ++models;
    // The shared tables the families read are as they were after every call.
    const std::vector<int> links(cg_.ivub_link, cg_.ivub_link + d_.n + d_.m);
    const std::vector<int> lower_links(cg_.ivlb_link, cg_.ivlb_link + d_.n + d_.m);
    const std::vector<double> lbs(cg_.col_lb, cg_.col_lb + d_.n), ubs(cg_.col_ub, cg_.col_ub + d_.n);
    // A cut's validity does not depend on the point it was separated at:
    // besides the relaxation point, random points in the box give more cuts.
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    for (int round = 0; round < 6; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] = d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      for (int i = 0; i < d_.m; ++i) {
        file_row(i, 1);
        separated += separate_row(i, 1);
        if (d_.sense[i] == 'E') file_row(i, -1), separated += separate_row(i, -1);
      }
    }
    // The whole no-cover family at the relaxation point (its second pass
    // reads tight rows with their slack), with the rounding of the slicing.
    E_.x = b_.relax.x;
    for (int i = 0; i < d_.m; ++i) {
      std::vector<int> idx;
      std::vector<double> val;
      double rhs = 0;
      row(i, 1, &idx, &val, &rhs);
      idx.push_back(0), val.push_back(0);  // room for the slack term
      try_cut_no_cov(E_, i, rhs, 1e-6, static_cast<int>(idx.size()) - 1, idx.data(), val.data(),
                     4 | 256 | 512, 1, 1);
    }
    EXPECT_EQ(links, std::vector<int>(cg_.ivub_link, cg_.ivub_link + d_.n + d_.m));
    EXPECT_EQ(lower_links, std::vector<int>(cg_.ivlb_link, cg_.ivlb_link + d_.n + d_.m));
    EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    MixedOracle oracle(env_, d_, F.types);
    // One-term cuts became bound changes in the funnel: each new bound is a
    // cut of its own.
    for (int j = 0; j < d_.n; ++j) {
      std::vector<double> e(d_.n, 0.0);
      e[j] = 1;
      if (cg_.col_lb[j] > lbs[j]) {
        ++cuts;
        EXPECT_EQ(oracle.violated_assignments(e, 'G', cg_.col_lb[j], 1e-7), 0) << "lb " << j;
      }
      if (cg_.col_ub[j] < ubs[j]) {
        ++cuts;
        EXPECT_EQ(oracle.violated_assignments(e, 'L', cg_.col_ub[j], 1e-7), 0) << "ub " << j;
      }
    }
    for (const pooled_cut &c : pooled_cuts()) {
      ++cuts;
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
          << "model " << trial << " shape " << trial % 4;
    }
  }
  std::printf("%d models, %d flow cuts checked (%d by the separation)\n", models, cuts,
              separated);
  EXPECT_GE(models, 16);
  EXPECT_GT(cuts, 0);
}

// One node whose four to six arcs x_t <= U_t y_b(t) share two binaries,
// inflows and outflows mixed: the arcs on one binary are joined in C1, in
// C2 and outside C2.
FlowModel random_shared_switch_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int B = 2, T = pick(4, 6), n = B + T;
  FlowModel F{make_dense_mip(n, 0, 1, {}), std::string(B, 'B') + std::string(T, 'C')};
  DenseMip &d = F.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  std::vector<double> node(n, 0.0);
  for (int t = 0; t < T; ++t) {
    const double U = pick(2, 6);
    d.ub[B + t] = U;
    std::vector<double> r(n, 0.0);
    r[B + t] = 1, r[pick(0, B - 1)] = -U;
    add(r, 'L', 0);
    node[B + t] = (pick(0, 1) ? 1 : -1) * pick(1, 2);
    d.cost[B + t] = pick(-3, 1);
  }
  for (int b = 0; b < B; ++b) d.cost[b] = pick(1, 8);
  add(node, pick(0, 1) ? 'L' : 'E', pick(1, 8) + 0.5 * pick(0, 1));
  return F;
}

TEST_F(FlowCoverTest, CutsOfArcsOnSharedBinariesKeepEveryFeasiblePoint) {
  std::mt19937 rng(20270103);
  int models = 0, cuts = 0;
  for (int trial = 0; trial < 60 && models < 30; ++trial) {
    const FlowModel F = random_shared_switch_model(rng);
    if (!start_trial(F.d, F.types)) continue;
    ++models;
    // Cuts are valid whatever the point: random points of the box give
    // covers of every shape.
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    const int node = d_.m - 1;
    for (int round = 0; round < 12; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] =
              d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      file_row(node, 1);
      if (d_.sense[node] == 'E') file_row(node, -1);
    }
    EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    MixedOracle oracle(env_, d_, F.types);
    // A one-term cut became a bound change in the funnel.
    for (int j = 0; j < d_.n; ++j) {
      std::vector<double> e(d_.n, 0.0);
      e[j] = 1;
      if (cg_.col_lb[j] > d_.lb[j]) {
        ++cuts;
        EXPECT_EQ(oracle.violated_assignments(e, 'G', cg_.col_lb[j], 1e-7), 0) << "lb " << j;
      }
      if (cg_.col_ub[j] < d_.ub[j]) {
        ++cuts;
        EXPECT_EQ(oracle.violated_assignments(e, 'L', cg_.col_ub[j], 1e-7), 0) << "ub " << j;
      }
    }
    for (const pooled_cut &c : pooled_cuts()) {
      ++cuts;
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0) << "model " << trial;
    }
  }
  std::printf("%d models, %d cuts checked\n", models, cuts);
  EXPECT_GE(models, 20);
  EXPECT_GT(cuts, 0);
}

// ---- GUB lifting ----------------------------------------------------------------------------

// One node with T arcs x_t <= U_t y_t in and out, the switches in GUB rows
// y_0 + y_1 <= 1 (and y_2 + y_3 <= 1).
FlowModel random_gub_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int T = pick(3, 4), n = 2 * T;
  FlowModel F{make_dense_mip(n, 0, 1, {}), std::string(T, 'B') + std::string(T, 'C')};
  DenseMip &d = F.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  for (int t = 0; t < T; ++t) {
    const double U = pick(2, 9);
    d.ub[T + t] = U;
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[t] = -U;
    add(r, 'L', 0);
    d.cost[t] = pick(1, 6), d.cost[T + t] = pick(-4, 1);
  }
  for (int g = 0; g + 1 < T; g += 2) {
    std::vector<double> r(n, 0.0);
    r[g] = r[g + 1] = 1;
    // Or y_g + y_(g+1) <= y_h: the pair is a set with the complement of y_h.
    if (pick(0, 2) == 0)
      r[(g + 2) % T] = -1, add(r, 'L', 0);
    else
      add(r, 'L', 1);
  }
  std::vector<double> node(n, 0.0);
  for (int t = 0; t < T; ++t) node[T + t] = pick(0, 2) ? 1 : -1;
  add(node, pick(0, 1) ? 'L' : 'E', pick(2, 8) + 0.5 * pick(0, 1));
  return F;
}

// The lifting's GUB sets: rows that read as literals summing to at most 1,
// with the binaries that enter as themselves; a complemented member and a
// row that is no such sum are left out.
TEST_F(FlowCoverTest, GubSetsOfTheLiftingHoldThePlainMembersOfGubRows) {
  // columns y0 y1 y2 y3 x; x <= 5 y0 keeps every model a flow model
  struct {
    std::vector<double> row;
    char sense;
    double rhs;
    std::vector<int> want;  // per binary: 1 in the set, 0 none
    const char *why;
  } cases[] = {
      {{1, 1, 1, 0, 0}, 'L', 1, {1, 1, 1, 0}, "a set-packing row"},
      {{-1, -1, 0, 0, 0}, 'G', -1, {1, 1, 0, 0}, "the same row as >="},
      {{1, 1, -1, 0, 0}, 'L', 0, {1, 1, 0, 0}, "y0 + y1 <= y2: y2 enters complemented"},
      {{0, 1, 1, 1, 0}, 'E', 1, {0, 1, 1, 1}, "an equality"},
      {{1, 2, 0, 0, 0}, 'L', 2, {0, 0, 0, 0}, "a coefficient 2 is no literal"},
      {{1, 1, 0, 0, 0}, 'L', 2, {0, 0, 0, 0}, "two may be 1 at once"},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(5, 0, 1, {{c.row, c.sense, c.rhs}, {{-5, 0, 0, 0, 1}, 'L', 0}},
                                {1, 1, 1, 1, -1});
    d.ub = {1, 1, 1, 1, 10};
    prepare(d, "BBBBC");
    flow_gub_table(E_);
    std::vector<int> got(4, 0);
    if (!E_.flow.col_gub.empty())
      for (int j = 0; j < 4; ++j) got[j] = E_.flow.col_gub[j] > 0 ? 1 : 0;
    EXPECT_EQ(got, c.want) << c.why;
  }
}

TEST_F(FlowCoverTest, GubLiftedCutsKeepEveryFeasiblePoint) {
  std::mt19937 rng(5151);
  int models = 0, cuts = 0, lifted = 0;
  for (int trial = 0; trial < 120 && models < 40; ++trial) {
    const FlowModel F = random_gub_model(rng);
    if (!start_trial(F.d, F.types, true)) continue;
    flow_gub_table(E_);
    ASSERT_FALSE(E_.flow.col_gub.empty());
    ++models;
    MixedOracle oracle(env_, d_, F.types);
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    // The cut of the node row with and without the GUB sets: both keep
    // every point, and the sets change some of them.
    auto cut_of = [&](int dir, std::vector<double> *dense, double *rhs) {
      std::vector<int> idx;
      std::vector<double> val;
      double b = 0;
      row(d_.m - 1, dir, &idx, &val, &b);
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      int cut_nnz = 0;
      lgflow(E_, 1, static_cast<int>(idx.size()), idx.data(), val.data(), b, 1e-6, -1e30, &best_,
             1, d_.m - 1, &cut_nnz);
      if (best_.sense == 0) return false;
      dense->assign(d_.n, 0.0);
      for (int t = 0; t < best_.nnz; ++t) (*dense)[best_.ind[t]] += best_.val[t];
      *rhs = best_.rhs;
      return true;
    };
    for (int round = 0; round < 6; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] = d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      for (int dir : {1, -1}) {
        if (dir < 0 && d_.sense[d_.m - 1] != 'E') continue;
        std::vector<double> with, without;
        double rw = 0, ro = 0;
        const bool got = cut_of(dir, &with, &rw);
        const std::vector<int> sets = E_.flow.col_gub;
        E_.flow.col_gub.clear();
        const bool got0 = cut_of(dir, &without, &ro);
        E_.flow.col_gub = sets;
        if (got) {
          ++cuts;
          EXPECT_EQ(oracle.violated_assignments(with, 'L', rw, 1e-7), 0) << "model " << trial;
        }
        if (got && got0 && (with != without || rw != ro)) ++lifted;
      }
    }
    EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
  }
  std::printf("%d models, %d cuts checked, %d changed by the GUB sets\n", models, cuts, lifted);
  EXPECT_GE(models, 20);
  EXPECT_GT(lifted, 0);
}

// ---- Cuts not violated enough --------------------------------------------------------------

// One node with T switched arcs x_t <= U_t y_t in or out and B binary
// inflows c_b z_b, whose lifted coefficients the cut may take.
FlowModel random_binary_inflow_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int T = pick(2, 4), B = pick(1, 2), n = 2 * T + B;
  FlowModel F{make_dense_mip(n, 0, 1, {}),
              std::string(T, 'B') + std::string(T, 'C') + std::string(B, 'B')};
  DenseMip &d = F.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  std::vector<double> node(n, 0.0);
  for (int t = 0; t < T; ++t) {
    const double U = pick(2, 9);
    d.ub[T + t] = U;
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[t] = -U;
    add(r, 'L', 0);
    node[T + t] = pick(0, 2) ? 1 : -1;
    d.cost[t] = pick(1, 6), d.cost[T + t] = pick(-4, 1);
  }
  for (int b = 0; b < B; ++b) node[2 * T + b] = pick(1, 9), d.cost[2 * T + b] = pick(-3, 2);
  add(node, 'L', pick(2, 8) + 0.5 * pick(0, 1));
  return F;
}

// The builder leaves out a cut only when it cannot be violated by more than
// the threshold: with the threshold just below the violation of the cut it
// writes without one, it writes the same cut, and well above it writes none.
TEST_F(FlowCoverTest, ThresholdOnlyLeavesOutCutsViolatedByNoMore) {
  std::mt19937 rng(7321);
  int models = 0, kept = 0, left_out = 0;
  for (int trial = 0; trial < 180 && models < 60; ++trial) {
    const FlowModel F = trial % 6 == 5   ? random_binary_inflow_model(rng)
                        : trial % 6 == 4 ? random_gub_model(rng)
                                         : random_flow_model(rng, trial % 4);
    if (!start_trial(F.d, F.types)) continue;
    ++models;
    flow_work &W = E_.flow;
    W.ready(W.cap);
    // The cut of the row at the threshold: its terms, rhs and violation.
    struct cut {
      std::vector<int> ind;
      std::vector<double> val;
      double rhs = 0, viol = 0;
    };
    auto build = [&](const std::vector<int> &idx, const std::vector<double> &val, double b,
                     double threshold) {
      cut c;
      int w = static_cast<int>(idx.size());
      glsgfc(E_, W, &w, idx.data(), val.data(), b, 1e-6, &c.rhs, threshold);
      EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
      c.ind.assign(W.cut_ind.begin(), W.cut_ind.begin() + w);
      c.val.assign(W.cut_val.begin(), W.cut_val.begin() + w);
      c.viol = -c.rhs;
      for (int t = 0; t < w; ++t) c.viol += c.val[t] * E_.x[c.ind[t]];
      return c;
    };
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    for (int round = 0; round < 6; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] =
              d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      for (int i = 0; i < d_.m; ++i)
        for (int dir : {1, -1}) {
          if (dir < 0 && d_.sense[i] != 'E') continue;
          std::vector<int> idx;
          std::vector<double> val;
          double b = 0;
          row(i, dir, &idx, &val, &b);
          const cut full = build(idx, val, b, -HUGE_VAL);
          if (full.ind.empty()) continue;
          const cut below = build(idx, val, b, full.viol - 1e-9 * (1 + std::fabs(full.viol)));
          EXPECT_EQ(below.ind, full.ind) << "model " << trial << " row " << i;
          EXPECT_EQ(below.val, full.val) << "model " << trial << " row " << i;
          EXPECT_EQ(below.rhs, full.rhs) << "model " << trial << " row " << i;
          ++kept;
          if (build(idx, val, b, full.viol + 1 + std::fabs(full.viol)).ind.empty()) ++left_out;
        }
    }
  }
  std::printf("%d models, %d cuts kept below their violation, %d left out above it\n", models, kept,
              left_out);
  EXPECT_GE(models, 30);
  EXPECT_GT(left_out, kept / 4);
}

// ---- Work arrays sized by the rows met ---------------------------------------------------------

// A node of T switched inflows x_t <= U_t y_t whose capacities exceed the
// node's: the node row is longer than the first sizing of the arc arrays.
FlowModel wide_node_model(std::mt19937 &rng, int T) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = 2 * T;
  FlowModel F{make_dense_mip(n, 0, 1, {}), std::string(T, 'B') + std::string(T, 'C')};
  DenseMip &d = F.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  double total = 0;
  std::vector<double> node(n, 0.0);
  for (int t = 0; t < T; ++t) {
    const double U = pick(2, 9);
    d.ub[T + t] = U, total += U;
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[t] = -U;
    add(r, 'L', 0);
    node[T + t] = 1;
    d.cost[t] = pick(3, 12), d.cost[T + t] = -pick(2, 4);
  }
  add(node, 'L', std::floor(total / 2) + 0.5);
  return F;
}

// The cut of the node row is the same whether the arc arrays first took a
// two-term row and grew for the node row, or were sized for the whole
// capacity before it.
TEST_F(FlowCoverTest, GrownArcArraysGiveTheCutOfFullOnes) {
  std::mt19937 rng(7331);
  int cuts = 0;
  for (int T : {70, 90, 130}) {
    const FlowModel F = wide_node_model(rng, T);
    struct cut {
      std::vector<int> ind;
      std::vector<double> val;
      double rhs = 0;
      bool operator==(const cut &) const = default;
    };
    auto cut_of = [&](bool grown) {
      cut c;
      if (!start_trial(F.d, F.types, true)) return c;
      // Arrays of no earlier trial.
      const int cap = E_.flow.cap;
      E_.flow = flow_work{};
      E_.flow.size_for(cap);
      std::vector<int> idx;
      std::vector<double> val;
      double rhs = 0;
      int cut_nnz = 0;
      if (grown) {
        row(0, 1, &idx, &val, &rhs);
        lgflow(E_, 1, static_cast<int>(idx.size()), idx.data(), val.data(), rhs, 1e-6, -1e30,
               &best_, 1, 0, &cut_nnz, true);
        EXPECT_GT(E_.flow.sized, 0);
        EXPECT_LT(E_.flow.sized, T);
      } else {
        E_.flow.ready(E_.flow.cap);
      }
      row(d_.m - 1, 1, &idx, &val, &rhs);
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      lgflow(E_, 1, static_cast<int>(idx.size()), idx.data(), val.data(), rhs, 1e-6, -1e30, &best_,
             1, d_.m - 1, &cut_nnz);
      EXPECT_GE(E_.flow.sized, T);
      if (best_.sense == 0) return c;
      c.ind.assign(best_.ind, best_.ind + best_.nnz);
      c.val.assign(best_.val, best_.val + best_.nnz);
      c.rhs = best_.rhs;
      return c;
    };
    const cut grown = cut_of(true), full = cut_of(false);
    EXPECT_TRUE(grown == full) << T << " arcs";
    if (!full.ind.empty()) ++cuts;
  }
  EXPECT_GT(cuts, 0);
}

}  // namespace
}  // namespace tarvo_test
