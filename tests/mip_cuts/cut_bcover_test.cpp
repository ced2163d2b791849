// Binary covers of demand rows: x1 + x2 + x3 >= 6 over x_i in [0, 4]
// switched by y_i (x_i <= 4 y_i, or x3 <= 4 (1 - y3)) needs two of the
// switches on; a column at its upper bound supplies its range. Every cut
// keeps every feasible point; rows without the binary-cover flag are not
// read.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Columns x1 x2 x3 y1 y2 y3.
const std::string kTypes = "CCCBBB";

class BcoverTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(bool comp3, bool flag = true) {
    std::vector<DenseRow> rows{{{1, 1, 1, 0, 0, 0}, 'G', 6}};
    for (int i = 0; i < 3; ++i) {
      std::vector<double> r(6, 0.0);
      r[i] = 1, r[3 + i] = comp3 && i == 2 ? 4 : -4;
      rows.push_back({r, 'L', comp3 && i == 2 ? 4.0 : 0.0});
    }
    DenseMip d = make_dense_mip(6, 0, 1, rows);
    d.ub[0] = d.ub[1] = d.ub[2] = 4;
    load(d, kTypes);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < 6; ++j) cg_.ivub_link[j] = 0;
    for (int i = 0; i < 3; ++i) cg_.ivub_link[i] = 3 + i + 1 + (comp3 && i == 2 ? 6 : 0);
    for (int r = 0; r < 4; ++r) cg_.row_used[r] = 0;
    if (flag) b_.lp.rowflags[0] |= 0x20000;
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(BcoverTest, DemandRowNeedsEnoughSwitchesOn) {
  struct Case {
    const char *name;
    bool comp3;
    std::vector<double> x;
    int filed;
    std::vector<double> want;  // the >= cut over the columns
    double want_rhs;
  };
  const Case cases[] = {
      {"two of three", false, {2, 2, 2, 0.5, 0.5, 0.5}, 1, {0, 0, 0, 1, 1, 1}, 2},
      {"point meets the cover", false, {2, 2, 2, 0.7, 0.7, 0.7}, 0, {}, 0},
      {"complemented switch", true, {2, 2, 2, 0.5, 0.5, 0.5}, 1, {0, 0, 0, 1, 1, -1}, 1},
      {"a column at its bound supplies its range", false, {4, 1, 1, 1, 0.3, 0.3}, 1,
       {0, 0, 0, 0, 1, 1}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(c.comp3);
    int count = 0;
    EXPECT_EQ(check_bcover_rows(&ctx_, &cg_, c.x.data(), 100, &count, 1e-6), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, c.want);
    EXPECT_EQ(cuts[0].rhs, c.want_rhs);
    EXPECT_EQ(cuts[0].sense, 'G');
    EXPECT_EQ(cuts[0].cls, 8);  // "COFR"
    MixedOracle oracle(env_, d_, kTypes);
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

TEST_F(BcoverTest, UnflaggedRowsAndGeneralSwitchesGiveNothing) {
  const std::vector<double> x{2, 2, 2, 0.5, 0.5, 0.5};
  build(false, false);
  int count = 0;
  EXPECT_EQ(check_bcover_rows(&ctx_, &cg_, x.data(), 100, &count, 1e-6), 0);
  // A switch that is not a binary blocks the cover.
  TearDown();
  SetUp();
  build(false);
  cg_.col_ub[5] = 2;
  EXPECT_EQ(check_bcover_rows(&ctx_, &cg_, x.data(), 100, &count, 1e-6), 0);
  EXPECT_TRUE(pooled_cuts().empty());
}

// One row over switched columns x_i <= u_i y_i read straight from the model.
class BcoverRowTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Columns: the switched ones, their binaries (in the same order; column
  // i is switched by binary partner[i], by default the i-th), then `extra`
  // continuous columns of the row only.
  int run(const std::vector<double> &caps, const std::vector<double> &row, char sense, double rhs,
          const std::vector<double> &x, double extra_ub = 0, std::vector<int> partner = {},
          double extra_lb = 0) {
    const int k = static_cast<int>(caps.size()), extra = extra_ub > 0 ? 1 : 0, n = 2 * k + extra;
    if (partner.empty())
      for (int i = 0; i < k; ++i) partner.push_back(i);
    std::vector<DenseRow> rows{{row, sense, rhs}};
    for (int i = 0; i < k; ++i) {
      std::vector<double> r(n, 0.0);
      r[i] = 1, r[k + partner[i]] = -caps[i];
      rows.push_back({r, 'L', 0});
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (int i = 0; i < k; ++i) d.ub[i] = caps[i];
    if (extra) d.ub[n - 1] = extra_ub, d.lb[n - 1] = extra_lb;
    types_ = std::string(k, 'C') + std::string(k, 'B') + std::string(extra, 'C');
    load(d, types_);
    cg_.bounds = &bl_;
    EXPECT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < n; ++j) cg_.ivub_link[j] = j < k ? k + partner[j] + 1 : 0;
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (row[j] != 0) ind.push_back(j), val.push_back(row[j]);
    const int type = sense == 'L' ? LPD_ROW_LE : (sense == 'G' ? LPD_ROW_GE : LPD_ROW_EQ);
    int count = 0;
    return check_bcover_row(&ctx_, &cg_, x.data(), 100, &count, static_cast<int>(ind.size()), rhs,
                            1e-6, ind.data(), val.data(), 0, type);
  }
  void expect_all_valid() {
    MixedOracle oracle(env_, d_, types_);
    for (const pooled_cut &p : pooled_cuts())
      EXPECT_EQ(oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0);
  }
  cutgenar cg_{};
  bound_list bl_{};
  std::string types_;
};

TEST_F(BcoverRowTest, LiteralsOnThatCannotMeetTheDemandKeepTheCountOfTheWholeDemand) {
  // x1 + x2 + x3 >= 10 with capacities 3, 4, 4: only all three on meet it.
  // y1 is on and its capacity cannot meet the demand, but one more literal
  // on is not enough either: y2 + y3 >= 4 (the count of the whole demand on
  // the other literals) would leave no point at all.
  EXPECT_EQ(run({3, 4, 4}, {1, 1, 1, 0, 0, 0}, 'G', 10, {2.5, 0, 0, 1, 0, 0}), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 0, 0, 1, 2, 2}));
  EXPECT_EQ(cuts[0].rhs, 4);
  expect_all_valid();
}

TEST_F(BcoverRowTest, CapacityRowsBoundAColumnByItsSwitchBesideTheColumnsAtTheirBound) {
  struct Case {
    const char *name;
    char sense;
    double extra_ub;  // an unlinked column -s in the row, 0 none
    int filed;
  };
  // x1 + x2 + x3 (- s) <= 6, caps 4: x1 at 4 leaves 2 for x2 at y2 = 0.5,
  // so x1 + x2 - 2 y2 <= 4. With s in [0, 2] the room is 8, not 6, and
  // that cut would lose x1 = x2 = 4, s = 2.
  const Case cases[] = {
      {"capacity row", 'L', 0, 1},
      {"equality row (also the cover y2 + y3 >= 1)", 'E', 0, 2},
      {"a moving unlinked column", 'L', 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<double> row{1, 1, 1, 0, 0, 0}, x{4, 2, 0, 1, 0.5, 0};
    if (c.extra_ub > 0) row.push_back(-1), x.push_back(0);
    EXPECT_EQ(run({4, 4, 4}, row, c.sense, 6, x, c.extra_ub), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    expect_all_valid();
    if (!c.filed) continue;
    EXPECT_EQ(cuts.back().coef, (std::vector<double>{1, 1, 0, 0, -2, 0}));
    EXPECT_EQ(cuts.back().rhs, 4);
    EXPECT_EQ(cuts.back().sense, 'L');
  }
}

TEST_F(BcoverRowTest, AHalfUsedColumnSuppliesItsRangeWhenTwoLiteralsMustBeOn) {
  // x1 + x2 + x3 >= 8 with capacities 5, 2.5, 5: two switches on, and
  // x2, more than half used at y2 = 0.8, is taken at its range; the 5.5
  // left then needs both other switches: y1 + y3 >= 2 (y1 + y2 + y3 >= 2
  // without the step).
  EXPECT_EQ(run({5, 2.5, 5}, {1, 1, 1, 0, 0, 0}, 'G', 8, {1.5, 2, 0, 0.3, 0.8, 0}), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(cuts[0].rhs, 2);
  expect_all_valid();
}

TEST_F(BcoverRowTest, ColumnsOnOneSwitchCountAsOneCapacity) {
  // x1 + x2 + x3 >= 6, capacities 4, x1 and x2 both on y1: y1 alone can
  // meet the demand, y3 cannot, so 2 y1 + y3 >= 2.
  EXPECT_EQ(run({4, 4, 4}, {1, 1, 1, 0, 0, 0}, 'G', 6, {2, 2, 2, 0.5, 0, 0.5}, 0, {0, 0, 2}), 1);
  auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 0, 0, 2, 0, 1}));
  EXPECT_EQ(cuts[0].rhs, 2);
  expect_all_valid();
  // x1 at its bound supplies 4 on its own; x2 keeps y1 in the cover with
  // its 4, and the 2 left need one of y1, y3: y1 + y3 >= 1.
  TearDown();
  SetUp();
  EXPECT_EQ(run({4, 4, 4}, {1, 1, 1, 0, 0, 0}, 'G', 6, {4, 0, 0, 0.4, 0, 0.3}, 0, {0, 0, 2}), 1);
  cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(cuts[0].rhs, 1);
  expect_all_valid();
}

TEST_F(BcoverRowTest, FixedColumnsThatMeetTheDemandLeaveNoCover) {
  // x1 + x2 + x3 + s >= 6.5 with x1, x2 switched (caps 3.5), s fixed: the
  // demand left after s decides. With s = 9 nothing is left, and the cover
  // y1 + y2 >= 1 would lose x = y = 0, s = 9; with s = 5 some literal must
  // still be on; with s = 6.495 the 0.005 left is below the least demand.
  struct Case {
    const char *name;
    double s;
    int filed;
  };
  const Case cases[] = {
      {"fixed column meets the demand", 9, 0},
      {"fixed column leaves a demand", 5, 1},
      {"fixed column leaves less than the least demand", 6.495, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::vector<double> x{0.75, 0.75, 0.25, 0.25, c.s};
    EXPECT_EQ(run({3.5, 3.5}, {1, 1, 0, 0, 1}, 'G', 6.5, x, c.s, {}, c.s), c.filed);
    EXPECT_EQ(static_cast<int>(pooled_cuts().size()), c.filed);
    expect_all_valid();
  }
}

// Four arcs x4..x7 switched by y0..y3; the search fixes x7 at 9 by its
// reduced cost, after which x4 + x5 + x7 >= 6.5 has no demand left. Its
// cover y0 >= 1 cut off the optimum 14.75 (y0 = 0) and the search ended at
// 17.5. Flow covers alone at the root, and the default levels.
TEST_F(CutTest, FixedArcThatMeetsADemandRowKeepsTheOptimum) {
  const std::vector<DenseRow> rows = {
      {{-4, 0, 0, 0, 1, 0, 0, 0}, 'L', 0}, {{0, -4, 0, 0, 0, 1, 0, 0}, 'L', 0},
      {{0, 0, -8, 0, 0, 0, 1, 0}, 'L', 0}, {{0, 0, 0, -9, 0, 0, 0, 1}, 'L', 0},
      {{0, 0, 0, 0, 1, 1, 0, 1}, 'G', 6.5}, {{0, 0, 0, 0, 1, -1, 1, 0}, 'E', 1},
      {{0, 0, 0, 0, 1, 1, 1, 0}, 'E', 3.5}};
  DenseMip d = make_dense_mip(8, 0, 1, rows, {9, 2, 4, 3, 1, 1, 2, 0});
  d.ub = {1, 1, 1, 1, 4, 4, 8, 9};
  const std::string types = "BBBBCCCC";
  MixedOracle oracle(env_, d, types);
  ASSERT_NEAR(oracle.optimum().value_or(0), 14.75, 1e-9);
  for (int level : {4, -1}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    if (level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
    int st = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, 14.75, 1e-6);
  }
}

// The rows are read as the search holds them. x + 4 z >= b over x in
// [0, 4] switched by y (x <= 4 y) and an integer z in [2, 3]; the root may
// tighten the row x + 4 z >= 11.5 to x + 3.5 z >= 10.5 (the same points),
// which leaves x no demand at z = 3. Read with its loaded side 11.5, the
// tightened terms left a demand of 1 and the cover y >= 1, which loses
// x = y = 0, z = 3. A row that leaves a demand at z = 3 keeps its cover.
TEST_F(BcoverTest, HeldRowIsReadWithItsHeldRightHandSide) {
  struct Case {
    const char *name;
    double rhs;         // loaded side of x + 4 z >= rhs
    double held_coef;   // z's coefficient as the search holds the row
    double held_rhs;
    int filed;
  };
  const Case cases[] = {
      {"tightened at the root: no demand left", 11.5, 3.5, 10.5, 0},
      {"as loaded: x must supply 0.5 at z = 3", 12.5, 4, 12.5, 1},
  };
  const std::string types = "CIB";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::vector<DenseRow> rows = {{{1, 4, 0}, 'G', c.rhs}, {{1, 0, -4}, 'L', 0}};
    DenseMip d = make_dense_mip(3, 0, 1, rows);
    d.ub = {4, 3, 1}, d.lb = {0, 2, 0};
    load(d, types);
    // z's term in the row copy (row 0) and in the column copy (column 1).
    const auto hold = [&](lmat *a, int vec, int other) {
      for (int q = a->starts[vec]; q < a->starts[vec + 1]; ++q)
        if (a->indices[q] == other) a->values[q] = c.held_coef;
    };
    hold(b_.lp.arow, 0, 1);
    hold(b_.lp.acol, 1, 0);
    b_.rhs[0] = c.held_rhs;
    b_.lp.rowflags[0] |= ROWF_BINCOVER;
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    cg_.ivub_link[0] = 3, cg_.ivub_link[1] = cg_.ivub_link[2] = 0;
    cg_.row_used[0] = cg_.row_used[1] = 0;
    const std::vector<double> x{0, 3, 0};
    int count = 0;
    EXPECT_EQ(check_bcover_rows(&ctx_, &cg_, x.data(), 100, &count, 1e-6), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    MixedOracle oracle(env_, d_, types);
    for (const pooled_cut &p : cuts)
      EXPECT_EQ(oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0);
  }
}

TEST_F(BcoverRowTest, RandomDemandRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(72);
  std::uniform_int_distribution<int> cap(1, 6), len(2, 4);
  std::uniform_real_distribution<double> u(0, 1);
  int filed = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int k = len(rng);
    std::vector<double> caps(k), row(2 * k, 0.0), x(2 * k);
    double total = 0;
    for (int i = 0; i < k; ++i) caps[i] = cap(rng) * (u(rng) < 0.3 ? 0.5 : 1), total += caps[i];
    for (int i = 0; i < k; ++i) {
      row[i] = 1;
      x[k + i] = u(rng) < 0.2 ? 1 : u(rng);
      x[i] = caps[i] * x[k + i] * (u(rng) < 0.3 ? 1 : u(rng));
    }
    const double rhs = std::floor(total * (0.3 + 0.6 * u(rng))) + 0.5;
    const char sense = u(rng) < 0.7 ? 'G' : 'E';
    // Every other row has random switches, several columns sharing some.
    std::vector<int> partner;
    for (int i = 0; i < k; ++i) partner.push_back(trial % 2 ? i : static_cast<int>(rng() % k));
    for (int i = 0; i < k; ++i) x[k + partner[i]] = std::fmax(x[k + partner[i]], x[k + i]);
    const int got = run(caps, row, sense, rhs, x, 0, partner);
    ASSERT_GE(got, 0);
    filed += got;
    expect_all_valid();
  }
  EXPECT_GT(filed, 0);
}

}  // namespace
}  // namespace tarvo_test
