// Flow cuts of tableau rows: the worked one-binary row and its refusals, and
// random equations (bounded integer and continuous columns, negative lower
// bounds, columns at their upper bounds) whose cuts must keep every point of
// the equation (with the variable upper bound x_bv <= u y for the
// implied-bound cut).
#include <random>

#include "mip/cuts/cut_basis.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

class FlowCutTest : public CutTest {
 protected:
  // A model of the given column types and bounds (one empty-ish row) and the
  // arrays the builders read.
  void build(const std::string &types, const std::vector<double> &lb,
             const std::vector<double> &ub) {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    if (built_) {
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
    }
    built_ = true;
    const int n = static_cast<int>(types.size());
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 1e6}});
    d.lb = lb, d.ub = ub;
    load(d, types);
    lb_ = lb, ub_ = ub;
    ivlb_.assign(n + 1, 0), ivub_.assign(n + 1, 0), marks_.assign(n + 1, 0);
    cg_ = cutgenar{};
    cg_.col_lb = lb_.data(), cg_.col_ub = ub_.data();
    cg_.ivlb_link = ivlb_.data(), cg_.ivub_link = ivub_.data();
    cg_.row_marks = marks_.data(), cg_.col_flags = marks_.data() + 1;
    scratch_.assign(n + 1, 0);
    cg_.col_scratch = scratch_.data();
  }
  std::vector<double> dense(int k, double fill = 0) const {
    std::vector<double> c(lb_.size(), fill);
    for (int t = 0; t < k; ++t) c[ind_[t]] += val_[t];
    return c;
  }
  cutgenar cg_{};
  std::vector<double> lb_, ub_;
  std::vector<int> ivlb_, ivub_;
  std::vector<unsigned char> marks_;
  std::vector<int> scratch_;
  int ind_[16] = {};
  double val_[16] = {};
  bool built_ = false;
};

TEST_F(FlowCutTest, OneBinaryRowGivesTheFlowCut) {
  // x_bv + 2 x1 - 0.8 z = 0.3 (x1 in [0, 3], z in [0, 5]): 0.7 x_bv - 0.8 z <= 0.
  build("BCC", {0, 0, 0}, {1, 3, 5});
  const int ind[] = {0, 1, 2};
  const double a[] = {1, 2, -0.8};
  double rhs = 1;
  const int k = flow_cut_one_binary(&b_, &cg_, 3, ind, a, 0.3, 0, ind_, val_, &rhs);
  ASSERT_EQ(k, 2);
  const auto c = dense(k);
  EXPECT_NEAR(c[0], 0.7, 1e-12);
  EXPECT_NEAR(c[2], -0.8, 1e-12);
  EXPECT_EQ(rhs, 0);
  // b 0.99 or more, two non-positive terms, or a coefficient of bv not 1: no cut.
  EXPECT_EQ(flow_cut_one_binary(&b_, &cg_, 3, ind, a, 0.99, 0, ind_, val_, &rhs), 0);
  const double two_neg[] = {1, -2, -0.8};
  EXPECT_EQ(flow_cut_one_binary(&b_, &cg_, 3, ind, two_neg, 0.3, 0, ind_, val_, &rhs), 0);
  const double not_unit[] = {2, 2, -0.8};
  EXPECT_EQ(flow_cut_one_binary(&b_, &cg_, 3, ind, not_unit, 0.3, 0, ind_, val_, &rhs), 0);
}

TEST_F(FlowCutTest, SlackOfRangeZeroIsLeftOut) {
  // x_bv + 2 x1 - 0.8 s = 0.3 with s the slack of the model row: with a
  // slack bound of 0 (or a row that may become an equality) s is 0 at every
  // point and the cut is 0.7 x_bv <= 0; with room it is 0.7 x_bv - 0.8 s <= 0.
  build("BCC", {0, 0, 0}, {1, 3, 5});
  const int ind[] = {0, 1, 3};
  const double a[] = {1, 2, -0.8};
  double *own = b_.row_slack_ub;
  std::vector<double> slack_ub{4};
  b_.row_slack_ub = slack_ub.data();
  struct Case {
    double slack_ub;
    int flags;
    int want;
  } cases[] = {{4, 0, 2}, {0, 0, 1}, {4, ROWF_EQLIKE, 1}};
  const int flags0 = b_.lp.rowflags[0];
  for (const Case &c : cases) {
    slack_ub[0] = c.slack_ub, b_.lp.rowflags[0] = flags0 | c.flags;
    double rhs = 1;
    const int k = flow_cut_one_binary(&b_, &cg_, 3, ind, a, 0.3, 0, ind_, val_, &rhs);
    ASSERT_EQ(k, c.want) << c.slack_ub << " " << c.flags;
    EXPECT_EQ(ind_[0], 0);
    EXPECT_NEAR(val_[0], 0.7, 1e-12);
    EXPECT_EQ(rhs, 0);
    if (k == 2) EXPECT_NEAR(val_[1], -0.8, 1e-12);
  }
  b_.lp.rowflags[0] = flags0;
  b_.row_slack_ub = own;
}

TEST_F(FlowCutTest, RandomEquationsKeepEveryPoint) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coef(-4, 4), coin(0, 1), lo(-2, 1);
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  int one_bin = 0, implied = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // Column 0: the basic column (binary, or continuous in [0, 6] with
    // x0 <= 6 y on column 1); columns 2..4: an integer and two continuous.
    const bool binary = trial % 2 == 0;
    const std::string types = std::string(binary ? "B" : "C") + "BICC";
    std::vector<double> lb{0, 0, double(lo(rng)), double(lo(rng)), 0}, ub{binary ? 1.0 : 6.0, 1, 2, 2, 3};
    build(types, lb, ub);
    if (testing::Test::HasFatalFailure()) return;
    if (!binary) ivub_[0] = coin(rng) ? 2 : 5 + 2;  // y or its complement (code n + 1 + 1)
    std::vector<double> a(5);
    a[0] = 1;
    for (int j = 1; j < 5; ++j) a[j] = coef(rng) + (j == 3 ? 0.5 : 0.0);
    // A point with every other column at a bound and x0 basic.
    std::vector<double> x(5);
    x[0] = binary ? unit(rng) : 6 * unit(rng);
    double b = x[0];
    for (int j = 1; j < 5; ++j) x[j] = coin(rng) ? ub[j] : lb[j], b += a[j] * x[j];
    const int ind[] = {0, 1, 2, 3, 4};
    double rhs = 0, score = 0;
    int k = binary ? flow_cut_one_binary(&b_, &cg_, 5, ind, a.data(), b, 0, ind_, val_, &rhs)
                   : flow_cut_implied_bound(&b_, &cg_, 5, ind, a.data(), b, 0, x.data(), ind_,
                                            val_, &rhs, &score);
    if (k == 0) continue;
    (binary ? one_bin : implied) += 1;
    const auto cut = dense(k);
    int lost = 0;
    for (int y = 0; y < 2; ++y) {
      MixedRow row{a, 'E', b, lb, ub, types};
      row.lb[1] = row.ub[1] = y;  // the switching binary (also a term of the row)
      if (!binary) {
        const double on = ivub_[0] == 2 ? y : 1 - y;
        row.ub[0] = 6 * on;
      }
      lost += mixed_row_lost(row, cut, 1, rhs, 1e-7);
    }
    EXPECT_EQ(lost, 0) << "trial " << trial;
  }
  EXPECT_GT(one_bin, 10);
  EXPECT_GT(implied, 10);
}

TEST_F(FlowCutTest, TwoSwitchBinariesGiveTheSwitchCut) {
  // s (column 0, [0, 10]) needs y1 and y2 (columns 1, 2); the sum of their
  // tableau rows y1 + y2 + 0.5 z - w = 1 (z in [0, 4], w in [0, 2] at its
  // upper bound): r = 1 + 2 = 3 > 1 gives no cut; with w at 0, r = 1 and
  // s <= 10 (y1 + y2 + 0.5 z + w - 1).
  build("CBBCC", {0, 0, 0, 0, 0}, {10, 1, 1, 4, 2});
  const int ind[] = {1, 2, 3, 4};
  const double a[] = {1, 1, 0.5, -1};
  std::vector<double> x{5, 0.5, 0.5, 0, 2};
  double rhs = 0;
  EXPECT_EQ(flow_cut_two_binaries(&b_, &cg_, 4, ind, a, 1, 0, 1, 2, x.data(), ind_, val_, &rhs), 0);
  x[4] = 0;
  const int k = flow_cut_two_binaries(&b_, &cg_, 4, ind, a, 1, 0, 1, 2, x.data(), ind_, val_, &rhs);
  ASSERT_EQ(k, 5);
  const auto c = dense(k);
  const std::vector<double> want{1, -10, -10, -5, -10};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(c[j], want[j], 1e-12) << j;
  EXPECT_NEAR(rhs, -10, 1e-12);
  // A coefficient of a binary other than 1, or the source in the row: no cut.
  const double not_unit[] = {2, 1, 0.5, -1};
  EXPECT_EQ(flow_cut_two_binaries(&b_, &cg_, 4, ind, not_unit, 1, 0, 1, 2, x.data(), ind_, val_, &rhs), 0);
  const int with_src[] = {0, 1, 2, 3};
  EXPECT_EQ(flow_cut_two_binaries(&b_, &cg_, 4, with_src, a, 1, 0, 1, 2, x.data(), ind_, val_, &rhs), 0);
}

TEST_F(FlowCutTest, RandomTwoBinaryRowsKeepEveryPoint) {
  // s in [0, 6] is positive only with y1 = y2 = 1; the row
  // y1 + y2 + a3 x3 + a4 x4 + a5 x5 = b holds at a point with the other
  // columns at bounds. Every cut must keep every point of the row with s in
  // [0, 6 y1 y2].
  std::mt19937 rng(43);
  std::uniform_int_distribution<int> coef(-4, 4), coin(0, 1), lo(-2, 1);
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  int built = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::string types = "CBBICC";
    std::vector<double> lb{0, 0, 0, double(lo(rng)), double(lo(rng)), 0}, ub{6, 1, 1, 2, 2, 3};
    build(types, lb, ub);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> a(6, 0.0), x(6);
    a[1] = a[2] = 1;
    for (int j = 3; j < 6; ++j) a[j] = coef(rng) + (j == 4 ? 0.5 : 0.0);
    x[1] = unit(rng), x[2] = unit(rng), x[0] = 6 * std::min(x[1], x[2]);
    double b = x[1] + x[2];
    for (int j = 3; j < 6; ++j) x[j] = coin(rng) ? ub[j] : lb[j], b += a[j] * x[j];
    const int ind[] = {1, 2, 3, 4, 5};
    const double av[] = {a[1], a[2], a[3], a[4], a[5]};
    double rhs = 0;
    const int k = flow_cut_two_binaries(&b_, &cg_, 5, ind, av, b, 0, 1, 2, x.data(), ind_, val_, &rhs);
    if (k == 0) continue;
    ++built;
    const auto cut = dense(k);
    int lost = 0;
    for (int y1 = 0; y1 < 2; ++y1)
      for (int y2 = 0; y2 < 2; ++y2) {
        MixedRow row{a, 'E', b, lb, ub, types};
        row.lb[1] = row.ub[1] = y1, row.lb[2] = row.ub[2] = y2;
        row.ub[0] = 6.0 * y1 * y2;
        lost += mixed_row_lost(row, cut, 1, rhs, 1e-7);
      }
    EXPECT_EQ(lost, 0) << "trial " << trial;
  }
  EXPECT_GT(built, 20);
}

TEST_F(FlowCutTest, SmallCoefficientsLeaveTheCut) {
  // Columns: 0 binary y, 1 continuous x in [0, 5] with x <= 5 y, 2 integer
  // in [-2, 3], 3 continuous in [0, 2000]. The largest coefficient 10 sets
  // the threshold 9.999999999999999e-6.
  build("BCIC", {0, 0, -2, 0}, {1, 5, 3, 2000});
  ivub_[1] = 1;  // x1 <= 5 y0
  struct Case {
    const char *what;
    int col;
    double a;
    int sense;
    double xval;      // value of the column at the point
    double want_rhs;  // 10 (the cut's own) after the change
    int want_changed;
    int want_col;     // column of the term after the change (-1: gone)
    double want_coef;
  } cases[] = {
      {"pushes toward violation, lower bound 0: dropped", 1, 4e-6, 1, 0.5, 10, 1, -1, 0},
      {"pushes toward violation, lower bound -2: dropped, bound into the rhs", 2, 4e-6, 1, 1, 10 + 8e-6, 1, -1, 0},
      {"relieves, tied to y: moves onto y", 1, -4e-6, 1, 0.5, 10, 1, 0, -2e-5},
      {"relieves, no partner: rhs at the upper bound", 2, -4e-6, 1, 1, 10 + 1.2e-5, 1, -1, 0},
      {">= cut, negative coefficient: dropped, bound into the rhs", 2, -4e-6, -1, 1, 10 - 8e-6, 1, -1, 0},
      {"upper bound above 1000: kept", 3, -4e-6, 1, 1, 10, 0, 3, -4e-6},
      {"at the threshold (below 1e-5): kept", 2, 9.999999999999999e-6, 1, 1, 10, 0, 2, 9.999999999999999e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x{0.5, 0.5, 1, 1};
    x[c.col] = c.xval;
    int ind[2] = {c.col == 3 ? 2 : 3, c.col};
    double coef[2] = {10, c.a};
    double rhs = 10;
    const int changed = remove_small_coefs(&b_, &cg_, c.sense, &rhs, 2, ind, 0.5, coef, x.data());
    EXPECT_EQ(changed, c.want_changed);
    EXPECT_NEAR(rhs, c.want_rhs, 1e-15);
    if (c.want_col < 0) {
      EXPECT_EQ(coef[1], 0.0);
    } else {
      EXPECT_EQ(ind[1], c.want_col);
      EXPECT_NEAR(coef[1], c.want_coef, 1e-18);
    }
    for (int v : scratch_) EXPECT_EQ(v, 0);
  }
}

TEST_F(FlowCutTest, RandomSmallCoefficientRemovalKeepsEveryPoint) {
  // Random <= and >= cuts with tiny coefficients over y (binary), x <= 3 y
  // (continuous [0, 3]), two integers with negative lower bounds: the
  // changed cut must hold wherever the original one does.
  build("BCII", {0, 0, -2, -1}, {1, 3, 2, 3});
  ivub_[1] = 1;
  std::mt19937 rng(47);
  std::uniform_int_distribution<int> big(-5, 5), coin(0, 1);
  std::uniform_real_distribution<double> tiny(-9e-6, 9e-6), unit(0, 1);
  int changed_total = 0;
  for (int trial = 0; trial < 400; ++trial) {
    int ind[4] = {0, 1, 2, 3};
    double coef[4];
    for (int t = 0; t < 4; ++t) coef[t] = coin(rng) ? big(rng) : tiny(rng);
    coef[trial % 4] = 10;
    const int sense = coin(rng) ? 1 : -1;
    std::vector<double> x{unit(rng), 0, 2 * unit(rng), 3 * unit(rng)};
    x[1] = 3 * x[0] * unit(rng);
    double rhs = big(rng);
    const std::vector<double> c0(coef, coef + 4);
    const double r0 = rhs;
    changed_total += remove_small_coefs(&b_, &cg_, sense, &rhs, 4, ind, 1.0, coef, x.data());
    std::vector<double> c1(4, 0.0);
    for (int t = 0; t < 4; ++t) c1[ind[t]] += coef[t];
    // Points: y, x1 in {0, 3 y} (the cut is linear in x1), integers over their boxes.
    int lost = 0;
    for (int y = 0; y < 2; ++y)
      for (double x1 : {0.0, 3.0 * y})
        for (int i2 = -2; i2 <= 2; ++i2)
          for (int i3 = -1; i3 <= 3; ++i3) {
            const double p[4] = {double(y), x1, double(i2), double(i3)};
            double a0 = 0, a1 = 0;
            for (int j = 0; j < 4; ++j) a0 += c0[j] * p[j], a1 += c1[j] * p[j];
            const bool held = sense > 0 ? a0 <= r0 + 1e-12 : a0 >= r0 - 1e-12;
            const bool holds = sense > 0 ? a1 <= rhs + 1e-9 : a1 >= rhs - 1e-9;
            lost += held && !holds;
          }
    EXPECT_EQ(lost, 0) << "trial " << trial;
  }
  EXPECT_GT(changed_total, 50);
}

}  // namespace
}  // namespace tarvo_test
