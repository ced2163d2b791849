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

}  // namespace
}  // namespace tarvo_test
