// Disaggregation and plant-location member cuts: the cases of single rows,
// the off-value rule that decides whether a member is forced to 0, and the
// family on random switched rows against every integer point; a small
// plant-location model through the MIP entry under each cut level.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_loop.h"
#include "mip/data/lpdata_classify.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class DisaggTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const DenseMip &d, const std::string &types) {
    load(d, types);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    marks_.assign(d.n, 0);
    ctx_.col_pass = marks_.data();
  }
  // Row 0 of the model in <= form over all its columns.
  void row0(std::vector<int> &ind, std::vector<double> &val) {
    ind.clear(), val.clear();
    for (int j = 0; j < d_.n; ++j)
      if (d_.at(0, j) != 0) ind.push_back(j), val.push_back(d_.sense[0] == 'G' ? -d_.at(0, j) : d_.at(0, j));
  }
  cutgenar cg_{};
  bound_list bl_{};
  std::vector<unsigned char> marks_;
};

TEST_F(DisaggTest, PlantLocationRowGivesOneMemberCutPerUnitColumn) {
  // x1 + x2 + x3 - 3y <= 0: x_i - y <= 0 for each i.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, -3}, 'L', 0}});
  build(d, "BBBB");
  std::vector<int> ind;
  std::vector<double> val;
  row0(ind, val);
  int count = 0;
  EXPECT_EQ(make_all_planloc_row(&ctx_, 100, &count, 4, ind.data(), val.data(), 0, 1, cg_.col_lb,
                                 cg_.col_ub),
            CUT_FILED);
  EXPECT_EQ(count, 3);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    std::vector<double> want(4, 0.0);
    want[i] = 1, want[3] = -1;
    EXPECT_EQ(cuts[i].coef, want);
    EXPECT_EQ(cuts[i].rhs, 0.0);
  }
  expect_pool_valid();
  // Two coefficients of magnitude other than 1: no plant, no cut.
  val[0] = 2;
  EXPECT_EQ(make_all_planloc_row(&ctx_, 100, &count, 4, ind.data(), val.data(), 0, 1, cg_.col_lb,
                                 cg_.col_ub),
            0);
}

TEST_F(DisaggTest, RootMemberCutsOnlyForMembersBelowTheSwitchAndWithPoolFlagTwo) {
  struct Case {
    double ub1;
    int cuts;  // x1 + x2 - 10y <= 0, x2 in [0, 4]
  };
  for (const Case &c : {Case{4, 2}, Case{10, 1}}) {
    SCOPED_TRACE(c.ub1);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, -10}, 'L', 0}});
    d.ub[0] = c.ub1, d.ub[1] = 4;
    build(d, "CCB");
    std::vector<int> ind;
    std::vector<double> val;
    row0(ind, val);
    int count = 0;
    EXPECT_EQ(add_all_disagg_cut(&ctx_, 100, &count, 3, ind.data(), val.data(), 0, cg_.col_lb,
                                 cg_.col_ub),
              c.cuts);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.cuts);
    for (const pooled_cut &p : cuts) {
      EXPECT_EQ(p.flags & 2, 2);
      EXPECT_EQ(p.coef[2], -4.0);
    }
    EXPECT_EQ(cuts.back().coef[1], 1.0);  // x2 - 4y <= 0 always
    expect_pool_valid();
  }
}

TEST_F(DisaggTest, RootPassDeletesItsSlackMemberCutsAndGivesTheirRoomBack) {
  // Two sites y0, y1 of capacity 6 serving three customers (x0..x2 from
  // site 0 at cost 1, x3..x5 from site 1 at cost 2), at least 1.5 sites
  // open: the relaxation opens y0 = 1 and y1 = 0.5. The pass files the six
  // member cuts x_i <= y without a violation test; after its re-solve the
  // three of site 1 (x = 0 below y1 = 0.5) are slack and must be gone, with
  // their room back in the budget, and the three binding ones stay.
  // clang-format off
  DenseMip d = make_dense_mip(8, 0, 1,
      {{{-6, 0, 1, 1, 1, 0, 0, 0}, 'L', 0},
       {{0, -6, 0, 0, 0, 1, 1, 1}, 'L', 0},
       {{0, 0, 1, 0, 0, 1, 0, 0}, 'G', 1},
       {{0, 0, 0, 1, 0, 0, 1, 0}, 'G', 1},
       {{0, 0, 0, 0, 1, 0, 0, 1}, 'G', 1},
       {{1, 1, 0, 0, 0, 0, 0, 0}, 'G', 1.5}},
      {10, 10, 1, 1, 1, 2, 2, 2});
  // clang-format on
  build(d, "BBCCCCCC");
  classify_rows();  // the row classes, as the search's set-up gives them
  ASSERT_EQ(solve_relaxation(), 2);
  cut_stats stats{};
  cut_loop L{};
  cut_loop_defaults(L);
  L.ctx = &ctx_;
  L.cg = &cg_;
  L.stats = &stats;
  L.cut_level = CUT_LEVEL_DISAGGREGATION;
  L.budget = 10;
  int st = 0;
  ASSERT_EQ(bnb_add_all_disagg(L, &st), 0);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  EXPECT_NEAR(std::fabs(b_.relax.obj), 18.0, 1e-7);  // y0 = 1 carries x0..x2: 10 + 5 + 3
  const auto cuts = pooled_cuts();
  int slack = 0;
  for (const pooled_cut &p : cuts) {
    double act = 0;
    for (int j = 0; j < d.n; ++j) act += p.coef[j] * b_.relax.x[j];
    if (p.sense == 'L' && act < p.rhs - 1e-6) ++slack;
  }
  EXPECT_EQ(slack, 0) << "slack member cuts left in the pool";
  EXPECT_EQ(static_cast<int>(cuts.size()), 3);
  EXPECT_EQ(L.budget, 10 - static_cast<int>(cuts.size()));
  EXPECT_EQ(L.committed, static_cast<int>(cuts.size()));
  expect_pool_valid();
}

TEST_F(DisaggTest, MemberCutsNeedTheSwitchOffToForceTheMemberToZero) {
  // Columns x1, x2 in [0, 5] and z; the row read as <=, the point x1 = x2 = 2,
  // z = 0.3. Only rows where z off forces x_j to 0 give x_j <= 5z.
  struct Case {
    std::vector<double> a;
    char sense;
    double rhs;
    int cuts;
  };
  const Case cases[] = {
      {{1, 1, -5}, 'L', 0, 2},   // both forced
      {{1, 1, -5}, 'L', 0, -1},  // both forced, the funnel refuses (budget spent)
      {{1, -1, -5}, 'L', 0, 0},  // x2 may be positive with z at 0, and x1 with it
      {{1, 1, -5}, 'L', 1, 0},   // room left at z = 0
      {{1, 1, 5}, 'L', 5, 2},    // complemented switch: x_j + 5z <= 5
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(3, 0, 1, {{c.a, c.sense, c.rhs}});
    d.ub[0] = d.ub[1] = 5;
    build(d, "CCB");
    std::vector<int> ind;
    std::vector<double> val;
    row0(ind, val);
    const double z = c.a[2] > 0 ? 0.7 : 0.3;
    const std::vector<double> x{2, 2, z};
    int count = 0;
    const int got = add_disagg_cut(&ctx_, c.cuts < 0 ? 0 : 100, &count, 3, ind.data(), val.data(),
                                   c.rhs, 1e-6, x.data(), cg_.col_lb, cg_.col_ub, nullptr, 0);
    if (c.cuts < 0) {
      EXPECT_EQ(got, CUT_REFUSED);
      EXPECT_EQ(marks_[0] | marks_[1], 0);
      continue;
    }
    EXPECT_EQ(count, c.cuts) << c.a[1] << " " << c.rhs;
    expect_pool_valid();
    // A member whose cut the funnel refused stays unmarked; a member that got
    // its cut is marked and gets no second one.
    for (int j = 0; j < 2; ++j) EXPECT_EQ(marks_[j] & CUT_MARK_DISAGG, j < c.cuts ? CUT_MARK_DISAGG : 0);
    int again = 0;
    add_disagg_cut(&ctx_, 100, &again, 3, ind.data(), val.data(), c.rhs, 1e-6, x.data(),
                   cg_.col_lb, cg_.col_ub, nullptr, 0);
    EXPECT_EQ(again, 0);
  }
}

// The cheap pass of a tree node turns the root's stored upper links into
// two-term cuts where the node's point breaks them: x0 <= 5 y1 (plain
// link) and x3 <= 4 (1 - y2) (complemented link), each only when x_j lies
// above ub_j times the literal by more than the tolerance, and only under
// the disaggregation bit.
TEST_F(DisaggTest, TreeNodeFilesTheBrokenStoredUpperLinks) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 0, 0, 1}, 'L', 9}});
  d.ub = {5, 1, 1, 4};
  struct {
    double x0, y1, x3, y2;
    int level;
    bool plain_cut, complemented_cut;
  } cases[] = {
      {1.5, 0.2, 2.0, 0.7, 53246, true, true},    // 1.5 > 1.0 and 2 > 1.2
      {1.0, 0.2, 1.2, 0.7, 53246, false, false},  // both at their link
      {1.5, 0.2, 0.5, 0.7, 53246, true, false},
      {1.5, 0.2, 2.0, 0.7, 53246 & ~32, false, false},  // no disaggregation bit
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y1 << " " << c.x3 << " " << c.y2);
    load(d, "CBBC");
    ASSERT_EQ(solve_relaxation(), 2);
    std::vector<int> links = {2, 0, 0, d.n + 2 + 1};  // y1 + 1; n + y2 + 1
    b_.stored_ivub_link = links.data();
    b_.own_rhs = 3;
    b_.relax.x[0] = c.x0, b_.relax.x[1] = c.y1, b_.relax.x[2] = c.y2, b_.relax.x[3] = c.x3;
    int added = 0, err = 0, st = 0;
    bnb_add_simple_cuts_tree(&b_, &added, nullptr, 1000, 1000, 1, c.level, &err, &st, -1);
    EXPECT_EQ(err, 0);
    const auto cuts = pooled_cuts();
    int plain = 0, complemented = 0;
    for (const auto &p : cuts) {
      if (p.coef == std::vector<double>{1, -5, 0, 0} && p.rhs == 0 && p.sense == 'L') ++plain;
      if (p.coef == std::vector<double>{0, 0, 4, 1} && p.rhs == 4 && p.sense == 'L') ++complemented;
    }
    EXPECT_EQ(plain, c.plain_cut ? 1 : 0);
    EXPECT_EQ(complemented, c.complemented_cut ? 1 : 0);
    EXPECT_EQ(static_cast<int>(cuts.size()), plain + complemented);
    b_.stored_ivub_link = nullptr;
    TearDown();
    SetUp();
  }
}

TEST_F(DisaggTest, StaircaseOfVariableLowerBounds) {
  // x >= 2 y1, x >= 5 y2 and x + 3 y3 >= 3 (x >= 3 (1 - y3)): at x = 1 the
  // staircase -x + 2 y1 - y3 + 2 y2 <= -1 is violated by 0.9. With the last
  // two rows gone a single bound is left and no staircase is built.
  const std::vector<DenseRow> rows{{{1, -2, 0, 0}, 'G', 0}, {{1, 0, -5, 0}, 'G', 0},
                                   {{1, 0, 0, 3}, 'G', 3}};
  for (int nrows : {3, 1}) {
    SCOPED_TRACE(nrows);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(4, 0, 1, std::vector<DenseRow>(rows.begin(), rows.begin() + nrows));
    d.ub[0] = 10;
    build(d, "CBBB");
    for (int i = 0; i < nrows; ++i) b_.lp.rowclass[i] = 12;
    cg_.ivlb_link[0] = 2;
    const std::vector<double> x{1, 0.5, 0.3, 0.7};
    int count = 0;
    EXPECT_EQ(find_ivbndlb_xj_cuts(&ctx_, &cg_, 100, &count, 1e-6, x.data()), nrows == 3 ? 1 : 0);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), nrows == 3 ? 1u : 0u);
    if (nrows == 1) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{-1, 2, 2, -1}));
    EXPECT_EQ(cuts[0].rhs, -1.0);
    MixedOracle oracle(env_, d_, "CBBB");
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

TEST_F(DisaggTest, StaircaseTakesTheBoundOfAOneBinaryRow) {
  // x >= 2 y1 (two-column row) and x - w - 4 y2 >= 0 (one binary, x the
  // only term that lifts the row: x >= 4 y2): at x = 1 the staircase
  // -x + 2 y1 + 2 y2 <= 0 is violated by 0.6. With a second positive term
  // (x + w - 4 y2 >= 0) the row gives no bound and no staircase is built.
  for (double wsign : {-1.0, 1.0}) {
    SCOPED_TRACE(wsign);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(4, 0, 1, {{{1, -2, 0, 0}, 'G', 0}, {{1, 0, -4, wsign}, 'G', 0}});
    d.ub[0] = 10, d.ub[3] = 10;
    build(d, "CBBC");
    b_.lp.rowclass[0] = 12, b_.lp.rowclass[1] = 8;
    cg_.ivlb_link[0] = 2;
    const std::vector<double> x{1, 0.5, 0.3, 0};
    int count = 0;
    EXPECT_EQ(find_ivbndlb_xj_cuts(&ctx_, &cg_, 100, &count, 1e-6, x.data()), wsign < 0 ? 1 : 0);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), wsign < 0 ? 1u : 0u);
    if (wsign > 0) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{-1, 2, 2, 0}));
    MixedOracle oracle(env_, d_, "CBBC");
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

TEST_F(DisaggTest, LooseSwitchRowGivesTheAggregatedCutOfOnePartner) {
  // x1 + x2 + x3 - 10 z <= 0 (a loose row: the ranges sum to 15), x1, x2 in
  // [0, 6] with x_i <= 6 q, x3 in [0, 3]. At x3 = 2 the selection of x3
  // gives x1 + x2 + x3 - 7 q - 3 z <= 0; at x3 = 0 nothing is gained from
  // it and the plain group cut x1 + x2 - 10 q <= 0 is filed.
  struct Case {
    double x3, z;
    std::vector<double> want;
  };
  const Case cases[] = {{2, 0.8, {1, 1, 1, -3, -7}}, {0, 0.6, {1, 1, 0, 0, -10}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x3);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, -10, 0}, 'L', 0}, {{1, 0, 0, 0, -6}, 'L', 0},
                                          {{0, 1, 0, 0, -6}, 'L', 0}});
    d.ub[0] = d.ub[1] = 6, d.ub[2] = 3;
    build(d, "CCCBB");
    b_.lp.rowclass[0] = 27, b_.lp.rowclass[1] = b_.lp.rowclass[2] = 12;
    for (int i = 0; i < 3; ++i) cg_.row_order[i] = i, cg_.row_used[i] = 0;
    for (int j = 0; j < 5; ++j) cg_.ivub_link[j] = 0, cg_.col_flags[j] = 0;
    cg_.ivub_link[0] = cg_.ivub_link[1] = 5;
    const std::vector<double> x{3, 3, c.x3, c.z, 0.5};
    int count = 0;
    EXPECT_EQ(find_disagg_cuts(&ctx_, &cg_, nullptr, 100, &count, 1e-6, x.data(), 0), 1);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].coef, c.want);
    EXPECT_EQ(cuts[0].rhs, 0.0);
    MixedOracle oracle(env_, d_, "CCCBB");
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

// The scan walks every row of its range for the recorded bounds of its
// columns, whatever the row's class or whether the row was used; only the
// switch rows then give their own cuts, and the first row of another class
// that is walked to its end stops the scan. Row 0: x0 + x1 - 12 z <= 0
// (x0, x1 in [0, 6]); row 1: x0 + x1 + z + q + y <= 20. At x0 = 5, z = 0.5
// row 0 gives x0 - 6 z <= 0; with x0's recorded bound x0 <= 6 q and q =
// 0.25 the walk gives x0 - 6 q <= 0 (and x0 gets no second cut).
TEST_F(DisaggTest, ScanWalksEveryRowAndStopsAtTheFirstRowOfAnotherClass) {
  const std::vector<double> vub_z{1, 0, -6, 0, 0}, vub_q{1, 0, 0, -6, 0};
  struct Case {
    const char *name;
    int cls0, cls1;
    std::vector<int> order;
    bool used0, link;
    double ylb;
    std::vector<std::vector<double>> want;
    char x0type = 'C';
  };
  const Case cases[] = {
      {"switch row before another row", 7, 9, {0, 1}, false, false, 0, {vub_z}},
      {"another row ends the scan", 7, 9, {1, 0}, false, false, 0, {}},
      {"an abandoned row does not end it", 7, 9, {1, 0}, false, false, 1, {vub_z}},
      {"recorded bound in a class-8 row", 8, 9, {0, 1}, false, true, 0, {vub_q}},
      {"recorded bound in a used row", 7, 9, {0, 1}, true, true, 0, {vub_q}},
      {"recorded bound in the row that ends the scan", 9, 7, {0, 1}, false, true, 0, {vub_q}},
      {"recorded bound of a general integer", 9, 7, {0, 1}, false, true, 0, {vub_q}, 'I'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, -12, 0, 0}, 'L', 0}, {{1, 1, 1, 1, 1}, 'L', 20}});
    d.ub[0] = d.ub[1] = 6, d.ub[4] = 5, d.lb[4] = c.ylb;
    build(d, std::string(1, c.x0type) + "CBBC");
    b_.lp.rowclass[0] = static_cast<char>(c.cls0), b_.lp.rowclass[1] = static_cast<char>(c.cls1);
    for (int i = 0; i < 2; ++i) cg_.row_order[i] = c.order[i], cg_.row_used[i] = 0;
    cg_.row_used[0] = c.used0;
    for (int j = 0; j < 5; ++j) {
      cg_.ivub_link[j] = 0, cg_.col_flags[j] = 0;
      if (cg_.ivub_coef) cg_.ivub_coef[j] = 0;
    }
    if (c.link) cg_.ivub_link[0] = 4;
    const std::vector<double> x{5, 1, 0.5, 0.25, c.ylb};
    int count = 0;
    find_disagg_cuts(&ctx_, &cg_, nullptr, 100, &count, 1e-6, x.data(), 0);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), c.want.size());
    for (size_t q = 0; q < cuts.size(); ++q) {
      EXPECT_EQ(cuts[q].coef, c.want[q]);
      EXPECT_EQ(cuts[q].rhs, 0.0);
    }
  }
}

// The dispatcher runs the disaggregation family of the switch rows only in a
// round whose tolerance did not just fall for lack of cuts (tol_cut 0): the
// row above, offered as a kind-1 row, gives its cut then and not after a
// lowered tolerance.
TEST_F(DisaggTest, DispatcherLeavesTheRangeFamiliesOutAfterALoweredTolerance) {
  for (int tol_cut = 0; tol_cut < 2; ++tol_cut) {
    SCOPED_TRACE(tol_cut);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, -10, 0}, 'L', 0}, {{1, 0, 0, 0, -6}, 'L', 0},
                                          {{0, 1, 0, 0, -6}, 'L', 0}});
    d.ub[0] = d.ub[1] = 6, d.ub[2] = 3;
    build(d, "CCCBB");
    b_.lp.rowclass[0] = 27, b_.lp.rowclass[1] = b_.lp.rowclass[2] = 12;
    for (int i = 0; i < 3; ++i) cg_.row_order[i] = i, cg_.row_used[i] = 0;
    cg_.n_order_kind2 = 0, cg_.n_order_kind1 = 3;
    const std::vector<double> x{3, 3, 2, 0.8, 0.5};
    setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
    cut_buffers bufs{};
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 100, 100, 0, 0), 1);
    std::vector<int> bi(16);
    std::vector<double> bv(16);
    best_cut best{};
    best.ind = bi.data(), best.val = bv.data();
    cut_stats st{};
    int count = 0, budget = 100, err = 0;
    find_cuts(&ctx_, &bufs, &count, &budget, 1e-6, 32, &st, x.data(), &cg_, &best, &err, nullptr,
              nullptr, -1, -1, tol_cut);
    dealloc_buffers(&bufs);
    EXPECT_EQ(err, 0);
    bool group_cut = false;
    for (const pooled_cut &c : pooled_cuts())
      group_cut |= c.coef == std::vector<double>{1, 1, 1, -3, -7};
    EXPECT_EQ(group_cut, tol_cut == 0);
  }
}

TEST_F(DisaggTest, RandomSwitchedRowsKeepEveryIntegerPoint) {
  std::mt19937 rng(72);
  std::uniform_int_distribution<int> coef(-2, 4), rhs(0, 2);
  int filed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    TearDown();
    SetUp();
    std::vector<double> a{double(coef(rng)), double(coef(rng)), double(coef(rng)), -6};
    if (trial % 3 == 0) a[3] = 6;
    const double b = trial % 3 == 0 ? 6 + rhs(rng) - 1 : rhs(rng) - 1 + (trial % 2);
    DenseMip d = make_dense_mip(4, 0, 2, {{a, 'L', b}});
    d.ub[3] = 1;
    build(d, "IIIB");
    std::vector<int> ind;
    std::vector<double> val;
    row0(ind, val);
    std::uniform_real_distribution<double> u(0, 2);
    const std::vector<double> x{u(rng), u(rng), u(rng), u(rng) / 2};
    int count = 0;
    add_disagg_cut(&ctx_, 100, &count, static_cast<int>(ind.size()), ind.data(), val.data(), b,
                   1e-6, x.data(), cg_.col_lb, cg_.col_ub, nullptr, 0);
    add_all_disagg_cut(&ctx_, 100, &count, static_cast<int>(ind.size()), ind.data(), val.data(), b,
                       cg_.col_lb, cg_.col_ub);
    filed += count;
    expect_pool_valid();
  }
  EXPECT_GT(filed, 5);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Two plants (fixed costs 10 and 12) serve three customers; x_ij in [0, 1]
// with sum_i x_ij = 1 and sum_j x_ij - 3 y_i <= 0. Opening plant 1 alone
// costs 10 + 1 + 2 + 5 = 18, the optimum. Columns y1, y2, x11..x13, x21..x23.
DenseMip plant_location(int objsense) {
  const double s = objsense;
  std::vector<DenseRow> rows;
  for (int j = 0; j < 3; ++j) {
    std::vector<double> r(8, 0.0);
    r[2 + j] = r[5 + j] = 1;
    rows.push_back({r, 'E', 1});
  }
  for (int i = 0; i < 2; ++i) {
    std::vector<double> r(8, 0.0);
    r[i] = -3;
    for (int j = 0; j < 3; ++j) r[2 + 3 * i + j] = 1;
    rows.push_back({r, 'L', 0});
  }
  DenseMip d = make_dense_mip(8, 0, 1, rows, {10, 12, 1, 2, 5, 4, 2, 1}, objsense);
  for (double &c : d.cost) c *= s;
  return d;
}

class PlantSolveTest : public EnvModelTest {};

TEST_F(PlantSolveTest, OptimumUnderEveryCutLevelInBothSenses) {
  for (int sense : {1, -1}) {
    for (int level : {0, -1, 4, 32, 32768, 65536}) {
      SCOPED_TRACE(std::to_string(sense) + " level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr);
      ASSERT_EQ(load_dense_mip(model_, plant_location(sense), true), 0);
      ASSERT_EQ(ZQloadVarType(model_, "BBCCCCCC"), 0);
      if (level >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, 18 * sense, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Capacitated facility models: plants y_i (fixed cost f_i, capacity K_i),
// flows x_ij in [0, d_j] with sum_i x_ij >= d_j and sum_j x_ij - K_i y_i <= 0;
// every other model also has the links x_ij - d_j y_i <= 0. Columns y1..y3,
// then x_ij by plant.
DenseMip random_facility(std::mt19937 &rng, bool links) {
  std::uniform_int_distribution<int> cost(1, 9), fixed(5, 30), dem(1, 4), cap(4, 9);
  const int P = 3, Q = 4, n = P + P * Q;
  std::vector<double> d(Q), c(n, 0.0);
  for (double &v : d) v = dem(rng);
  std::vector<DenseRow> rows;
  for (int j = 0; j < Q; ++j) {
    std::vector<double> r(n, 0.0);
    for (int i = 0; i < P; ++i) r[P + i * Q + j] = 1;
    rows.push_back({r, 'G', d[j]});
  }
  for (int i = 0; i < P; ++i) {
    std::vector<double> r(n, 0.0);
    r[i] = -cap(rng);
    for (int j = 0; j < Q; ++j) r[P + i * Q + j] = 1;
    rows.push_back({r, 'L', 0});
    c[i] = fixed(rng);
    for (int j = 0; j < Q; ++j) {
      c[P + i * Q + j] = cost(rng);
      if (!links) continue;
      std::vector<double> l(n, 0.0);
      l[P + i * Q + j] = 1, l[i] = -d[j];
      rows.push_back({l, 'L', 0});
    }
  }
  DenseMip m = make_dense_mip(n, 0, 1, rows, c);
  for (int i = 0; i < P; ++i)
    for (int j = 0; j < Q; ++j) m.ub[P + i * Q + j] = d[j];
  return m;
}

class FacilitySolveTest : public EnvModelTest {};

TEST_F(FacilitySolveTest, RandomFacilityModelsKeepTheirOptimumUnderTheDisaggregationFamilies) {
  std::mt19937 rng(7272);
  const std::string types = "BBBCCCCCCCCCCCC";
  for (int trial = 0; trial < 8; ++trial) {
    const DenseMip d = random_facility(rng, trial % 2 == 1);
    MixedOracle oracle(env_, d, types);
    const auto best = oracle.optimum();
    ASSERT_TRUE(best.has_value());
    for (int level : {-1, 32, 48, 36}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d, true), 0);
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
      if (level >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *best, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
