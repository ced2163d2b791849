// The root bound-tightening pass: its reductions keep an optimal point and
// reach the working model, implied-integer columns are
// rounded, small continuous changes are taken back, and the pass does
// nothing with simple pre-solving switched off.
#include <gtest/gtest.h>

#include <random>

#include "tight_fixture.h"

namespace tarvo_test {
namespace {

DenseMip random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-4, 4), lo(-2, 1), width(0, 4), rhs(-6, 8), pick(0, 2);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 3; ++i) {
    DenseRow r{std::vector<double>(4), "LGE"[pick(rng)], double(rhs(rng))};
    for (double &a : r.coef) a = coef(rng);
    rows.push_back(r);
  }
  DenseMip d = make_dense_mip(4, 0, 1, rows);
  for (int j = 0; j < 4; ++j) {
    d.lb[j] = lo(rng);
    d.ub[j] = d.lb[j] + width(rng);
    d.cost[j] = coef(rng);
  }
  return d;
}

class RootPass : public TightTest {
 protected:
  void big_work() {
    // the pass wants the driver's work sizes
    iwork_.assign(64 * (d_.n + d_.m) + 64, 0);
    dwork_.assign(64 * (d_.n + d_.m) + 64, 0.0);
    bnb_->iwork = iwork_.data(), bnb_->dwork = dwork_.data();
    bnb_->iwork_len = static_cast<int>(iwork_.size()), bnb_->dwork_len = static_cast<int>(dwork_.size());
    slack_.assign(d_.m, 1e30);
    bnb_->row_slack_ub = slack_.data();
  }
  std::vector<double> slack_;
};

TEST_F(RootPass, EveryReductionKeepsAnOptimumAndReachesTheModel) {
  std::mt19937 rng(90210);
  int changed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const DenseMip d = random_model(rng);
    const auto opt = oracle_optimum(d);
    build(d);
    big_work();
    bnbdata &b = *bnb_;
    const bool dual = trial % 2 == 1;
    if (trial % 3 != 0) classify_columns();
    b.prelevel_tree = dual ? 2 | 32 : 2;
    if (opt && trial % 4 < 2) b.best_obj = *opt, b.cutoff = *opt, b.bnb_status = 3;
    const int r = bound_tighing(&b, 0, 0);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
    } else if (opt) {
      changed += r > 0;
      std::vector<double> lo(b.lb, b.lb + d.n), hi(b.ub, b.ub + d.n);
      const auto keep = oracle_keeps_bounds(lo, hi);
      bool kept_opt = false;
      oracle_enumerate(d, [&](const std::vector<double> &x) {
        if (keep(x) && std::fabs(oracle_objective(d, x) - *opt) < 1e-9) kept_opt = true;
        return true;
      });
      // the pass fixes columns whose rows are all redundant in the
      // objective's favour even without the dual bit, so only an optimum
      // is sure to stay
      EXPECT_TRUE(kept_opt);
      for (int j = 0; j < d.n; ++j) {
        EXPECT_EQ(model_->lb[j], b.lb[j]);
        EXPECT_EQ(model_->ub[j], b.ub[j]);
        EXPECT_EQ(b.lb[j], double(ilb(j)));
      }
    }
    TearDown();
    SetUp();
  }
  EXPECT_GT(changed, 20);
}

TEST_F(RootPass, SignRuleFixesACostlyColumnOfOneActiveRow) {
  // x0 costs 1, sits in x0 + x1 <= 1 (active) and x0 + x1 <= 5 (redundant)
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}, {{1, 1}, 'L', 5}}, {1, -1});
  build(d);
  big_work();
  bnbdata &b = *bnb_;
  b.prelevel_tree = 2 | 32;
  EXPECT_EQ(bound_tighing(&b, 0, 0), 1);
  EXPECT_EQ(iub(0), 0);
  EXPECT_EQ(model_->ub[0], 0.0);
}

TEST_F(RootPass, CostFreeColumnCappedFromBothSidesStaysFeasible) {
  // x0 costs nothing, so the dual bounds run on both of its sides: row 0
  // holds for x0 >= 1/3 whatever x1 does (cap x0 <= 1), row 1 holds for
  // x0 <= 1 whatever x2, x3 do. The second side must use the bounds the
  // first one left: read from the box before the cap it raised x0 to 5,
  // past the new upper bound 1, and the model was called infeasible.
  DenseMip d = make_dense_mip(4, 0, 5, {{{-3, -4, 0, 0}, 'L', 3}, {{-1, 0, 3, 3}, 'G', -1}},
                              {0, -1, -4, 3});
  d.lb[1] = -1, d.ub[1] = 0, d.ub[3] = 1;
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  build(d);
  big_work();
  classify_columns();
  bnbdata &b = *bnb_;
  b.prelevel_tree = 2 | 32;
  ASSERT_GE(bound_tighing(&b, 0, 0), 0);
  for (int j = 0; j < d.n; ++j) {
    ASSERT_LE(ilb(j), iub(j)) << "column " << j;
    EXPECT_EQ(model_->lb[j], b.lb[j]);
    EXPECT_EQ(model_->ub[j], b.ub[j]);
  }
  DenseMip tight = d;
  tight.lb.assign(b.lb, b.lb + d.n), tight.ub.assign(b.ub, b.ub + d.n);
  const auto kept = oracle_optimum(tight);
  ASSERT_TRUE(kept.has_value());
  EXPECT_NEAR(*kept, *opt, 1e-9);
  for (int i = 0; i < d.m; ++i) expect_activity_current(i);
}

TEST_F(RootPass, ImpliedIntegerColumnsAreRoundedInward) {
  struct Case {
    double lo, up, lo_out, up_out;
  };
  for (const Case c : {Case{2.3, 4.7, 3, 4}, Case{-2.9999995, 5, -2.9999995, 5}}) {
    SCOPED_TRACE(c.lo);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    d.lb[1] = c.lo, d.ub[1] = c.up;
    build(d, {1});
    big_work();
    bnbdata &b = *bnb_;
    b.lp.colflags[1] |= COLF_IMPLINT;
    bound_tighing(&b, 0, 0);
    EXPECT_DOUBLE_EQ(b.lb[1], c.lo_out);
    EXPECT_DOUBLE_EQ(b.ub[1], c.up_out);
    EXPECT_DOUBLE_EQ(model_->lb[1], c.lo_out);
    expect_activity_current(0);
    TearDown();
    SetUp();
  }
}

TEST_F(RootPass, NothingHappensWithSimplePresolvingOff) {
  build(make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 3}}));
  big_work();
  bnbdata &b = *bnb_;
  b.prelevel_tree = 686 & ~2;
  dwork_[0] = -7.0;
  EXPECT_EQ(bound_tighing(&b, 0, 0), 0);
  EXPECT_EQ(dwork_[0], -7.0);  // nothing copied
  EXPECT_EQ(iub(0), 10);
  b.prelevel_tree = 2;  // without dual reductions, which would fix both columns at 0
  EXPECT_EQ(bound_tighing(&b, 0, 0), 1);
  EXPECT_EQ(iub(0), 3);
  EXPECT_EQ(slack_[0], 3.0);  // the slack can be at most 3
}

}  // namespace
}  // namespace tarvo_test
