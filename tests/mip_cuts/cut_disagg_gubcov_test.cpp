// Cuts of a column that covers the flow of columns switched by the
// binaries of one GUB: the equality cut of one row (with a non-zero
// constant, where the room left to the literals is u_j - rho / kappa), the
// cut over several rows of one column, directly or through a partner
// column that bounds the covering columns, the record-room and done-row
// gates, and random models whose every cut is checked against every
// integer point.
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

constexpr int kGubFlag = 0x10000;

class FlowCoverColumnTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // links: per column the binary that switches it (-1 none); cover_rows
  // get the GUB-cover row flag.
  void build(const DenseMip &d, const std::string &types, const std::vector<int> &links,
             const std::vector<int> &cover_rows) {
    load(d, types);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < d.n; ++j) cg_.ivub_link[j] = links[j] >= 0 ? links[j] + 1 : 0;
    // Rows that read as a sum of binaries at most 1 are the GUB rows, the
    // others mixed rows.
    for (int i = 0; i < d.m; ++i) {
      bool gub = d.sense[i] == 'L' && d.rhs[i] == 1;
      for (int j = 0; j < d.n; ++j) gub = gub && (d.at(i, j) == 0 || (types[j] == 'B' && d.at(i, j) == 1));
      b_.lp.rowclass[i] = gub ? RCLS_SETPACK : RCLS_MIXED;
    }
    for (int r : cover_rows) b_.lp.rowflags[r] |= kGubFlag;
  }
  int run(const std::vector<double> &x, int room = 400) {
    int count = 0;
    return find_GUBCOV_ivbndlb_xj_cuts(&ctx_, &cg_, 100, &count, 1e-6, x.data(), room);
  }
  void expect_valid(const std::string &types) {
    MixedOracle oracle(env_, d_, types);
    for (const auto &c : pooled_cuts())
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0);
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(FlowCoverColumnTest, EqualityRowGivesTheThresholdCut) {
  // Columns j, x1, x2, y1, y2: x1 + x2 - j = -rho, x_k <= 5 y_k, y1 + y2 <=
  // 1, j <= 4. With x2 the threshold entry the cut is j - x2 + (4 - rho) y2
  // <= 4: with y2 on j - x2 = rho, with y2 off j <= 4. Taking the room
  // 4 + rho instead cuts off y2 = 1 when rho > 0.
  struct Case {
    double rho, x1, x2, j;
  };
  for (const Case c : {Case{0, 2.5, 1, 3.5}, Case{1, 2, 0.5, 3.5}}) {
    SCOPED_TRACE(c.rho);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(6, 0, 1,
                                {{{-1, 1, 1, 0, 0, 0}, 'E', -c.rho},
                                 {{0, 1, 1, 0, 0, -1}, 'L', 0},
                                 {{0, 1, 0, -5, 0, 0}, 'L', 0},
                                 {{0, 0, 1, 0, -5, 0}, 'L', 0},
                                 {{0, 0, 0, 1, 1, 0}, 'L', 1}});
    d.ub[0] = 4, d.ub[1] = d.ub[2] = 5, d.ub[5] = 10;
    // The second row (a second record, which the family needs) covers a
    // column at 0 and gives nothing.
    build(d, "CCCBBC", {-1, 3, 4, -1, -1, -1}, {0, 1});
    EXPECT_EQ(run({c.j, c.x1, c.x2, 0.5, 0.5, 0}), 1);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 0, -1, 0, 4 - c.rho, 0}));
    EXPECT_EQ(cuts[0].rhs, 4.0);
    expect_valid("CCCBBC");
  }
}

// Columns j, x1..x4, y1..y4, p: j >= x1 + x2 + 1 and j >= x3 + x4 + 2 over
// one GUB of y1..y4, x_k <= 5 y_k. Variant 0 has both rows on j; variant 1
// splits them over j and a second column j2, both bounded by p (j <= p,
// j2 <= p), so that the rows meet on p.
DenseMip two_row_model(int variant) {
  std::vector<DenseRow> rows{{{-1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 'L', -1},
                             {{-1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, 'L', -2},
                             {{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, 'L', 1}};
  if (variant == 1) {
    rows[1].coef[0] = 0, rows[1].coef[10] = -1;
    rows.push_back({{1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0}, 'L', 0});
    rows.push_back({{0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1}, 'L', 0});
  }
  for (int k = 0; k < 4; ++k) {
    std::vector<double> c(11, 0);
    c[1 + k] = 1, c[5 + k] = -5;
    rows.push_back({c, 'L', 0});
  }
  DenseMip d = make_dense_mip(11, 0, 1, rows);
  for (int k = 1; k <= 4; ++k) d.ub[k] = 5;
  d.ub[0] = d.ub[9] = d.ub[10] = 20;
  return d;
}

TEST_F(FlowCoverColumnTest, RowsOfOneColumnInOneGubGiveTheSteppedCut) {
  // The cut x1 + x2 + x3 + x4 + y3 + y4 - c <= -1 (c = j, or p through the
  // partner rows) is violated by 0.5 at j = 2, x1 = 1, y1 = 0.2, y3 = 0.5.
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant);
    TearDown();
    SetUp();
    const DenseMip d = two_row_model(variant);
    const std::string types = "CCCCCBBBBCC";
    build(d, types, {-1, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1}, {0, 1});
    std::vector<double> x(11, 0);
    x[0] = x[10] = x[9] = 2, x[1] = 1, x[5] = 0.2, x[7] = 0.5;
    EXPECT_EQ(run(x), 1);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    std::vector<double> want{0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0};
    want[variant == 0 ? 0 : 9] = -1;
    EXPECT_EQ(cuts[0].coef, want);
    EXPECT_EQ(cuts[0].rhs, -1.0);
    expect_valid(types);
  }
}

TEST_F(FlowCoverColumnTest, RecordRoomAndDoneRowsGateTheFamily) {
  // 399 doubles hold 99 records: nothing; a done row keeps its column's
  // group out.
  struct Case {
    int room;
    bool done;
    int want;
  };
  for (const Case c : {Case{399, false, 0}, Case{400, false, 1}, Case{400, true, 0}}) {
    SCOPED_TRACE(c.room);
    TearDown();
    SetUp();
    build(two_row_model(0), "CCCCCBBBBCC", {-1, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1}, {0, 1});
    if (c.done) cg_.row_used[1] = 1;
    std::vector<double> x(11, 0);
    x[0] = 2, x[1] = 1, x[5] = 0.2, x[7] = 0.5;
    EXPECT_EQ(run(x, c.room), c.want);
  }
}

TEST_F(FlowCoverColumnTest, RandomCoverRowsKeepEveryIntegerPoint) {
  // Two covering rows over four switched flows in one GUB, random senses,
  // constants, capacities and a random partner bound; every cut filed at a
  // random point must hold at every integer point.
  std::mt19937 rng(72);
  std::uniform_real_distribution<double> u01(0, 1);
  int filed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    DenseMip d = two_row_model(trial % 2);
    d.sense[0] = u01(rng) < 0.5 ? 'E' : 'L';
    d.sense[1] = u01(rng) < 0.5 ? 'E' : 'L';
    d.rhs[0] = -static_cast<double>(rng() % 4) + 1;
    d.rhs[1] = -static_cast<double>(rng() % 4);
    for (int k = 1; k <= 4; ++k) {
      d.at(0, k) *= 1 + static_cast<double>(rng() % 2);
      d.at(1, k) *= 1 + static_cast<double>(rng() % 2);
      d.ub[k] = 2 + static_cast<double>(rng() % 5);
      d.at(d.m - 4 + k - 1, 4 + k) = -d.ub[k];
    }
    d.ub[0] = 3 + static_cast<double>(rng() % 10);
    const std::string types = "CCCCCBBBBCC";
    build(d, types, {-1, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1}, {0, 1});
    std::vector<double> x(11, 0);
    for (int j = 0; j < 11; ++j) x[j] = d.lb[j] + u01(rng) * (d.ub[j] - d.lb[j]);
    run(x);
    filed += static_cast<int>(pooled_cuts().size());
    expect_valid(types);
  }
  EXPECT_GT(filed, 5);
}

}  // namespace
}  // namespace tarvo_test
