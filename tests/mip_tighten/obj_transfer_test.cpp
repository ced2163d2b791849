// Objective-transfer row tightening: a column that pushes two objective
// columns up through their rows is bounded by the room to the incumbent; on
// random models no point as good as the incumbent is lost.
#include <gtest/gtest.h>

#include <random>

#include "mip/tighten/tight_internal.h"
#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class ObjTransfer : public TightTest {
 protected:
  // Runs the step on copies of the working bounds with incumbent value U.
  int run(double U) {
    bnbdata &b = *bnb_;
    b.best_obj = U, b.cutoff = U, b.bnb_status = 3;
    lo_.assign(b.lb, b.lb + d_.n), up_.assign(b.ub, b.ub + d_.n);
    return obj_transfer_row_tighing(&b, nullptr, nullptr, lo_.data(), up_.data(), U);
  }
  std::vector<double> lo_, up_;
};

TEST_F(ObjTransfer, TwoRowsBoundTheColumnThatFeedsThem) {
  struct Case {
    const char *name;
    std::vector<double> cost;
    double U;
    int result;
    int ub0;  // x0's integer upper bound after the step
  };
  // min -y1 - y2 with x0 + y1 <= 10, x0 + y2 <= 10: -20 + 2 x0 <= U
  const Case cases[] = {
      {"incumbent -12", {0, -1, -1, 0}, -12, 1, 4},
      {"incumbent -13", {0, -1, -1, 0}, -13, 1, 3},
      {"loose incumbent", {0, -1, -1, 0}, 0, 0, 10},
      // the objective pulls y1 down already: the rows hold nothing against x0
      {"wrong direction", {0, 1, 1, 0}, 5, 0, 10},
      // one objective column is not enough
      {"single cost", {0, -1, 0, 0}, -8, 0, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(4, 0, 10, {{{1, 1, 0, 0}, 'L', 10}, {{1, 0, 1, 0}, 'L', 10}});
    d.cost = c.cost;
    build(d);
    EXPECT_EQ(run(c.U), c.result);
    EXPECT_EQ(iub(0), c.ub0);
    EXPECT_EQ(up_[0], double(c.ub0));
    EXPECT_EQ(model_->ub[0], double(c.ub0));
    for (int i = 0; i < d.m; ++i) expect_activity_current(i);
    TearDown();
    SetUp();
  }
}

// min h1 + h2 with y1 <= h1, y2 <= h2 and the linking row y1 + y2 <= 100b:
// an incumbent of 5 bounds y1 + y2 by 5 in every better point, so b's big
// coefficient drops to 5. Without the loaded matrix kept for the restore,
// or with the incumbent at 200, the row stays.
TEST_F(ObjTransfer, LinkingRowBigCoefficientFollowsTheTransfers) {
  struct Case {
    const char *name;
    bool keep;
    double U, want;
  };
  const Case cases[] = {{"incumbent 5", true, 5, -5}, {"no loaded matrix", false, 5, -100},
                        {"loose incumbent", true, 200, -100}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // columns y1, y2, h1, h2, b
    DenseMip d = make_dense_mip(5, 0, 10, {{{1, 0, -1, 0, 0}, 'L', 0}, {{0, 1, 0, -1, 0}, 'L', 0},
                                           {{1, 1, 0, 0, -100}, 'L', 0}});
    d.ub[4] = 1;
    d.cost = {0, 0, 1, 1, 0};
    build(d, {0, 1, 2, 3});
    int dropped = 0;
    if (c.keep) bnb_->lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    ASSERT_EQ(static_cast<unsigned char>(bnb_->lp.rowclass[2]), 7);
    run(c.U);
    double a = 0;
    for (int p = model_->acol_beg[4]; p < model_->acol_beg[4] + model_->acol_len[4]; ++p)
      if (model_->arow[p] == 2) a = model_->acoef[p];
    EXPECT_DOUBLE_EQ(a, c.want);
    for (int p = bnb_->lp.arow->starts[2]; p < bnb_->lp.arow->starts[3]; ++p)
      if (bnb_->lp.arow->indices[p] == 4) { EXPECT_DOUBLE_EQ(bnb_->lp.arow->values[p], c.want); }
    TearDown();
    SetUp();
  }
}

TEST_F(ObjTransfer, NothingChangesWithoutAnIncumbent) {
  DenseMip d = make_dense_mip(4, 0, 10, {{{1, 1, 0, 0}, 'L', 10}, {{1, 0, 1, 0}, 'L', 10}});
  d.cost = {0, -1, -1, 0};
  build(d);
  lo_.assign(bnb_->lb, bnb_->lb + 4), up_.assign(bnb_->ub, bnb_->ub + 4);
  EXPECT_EQ(obj_transfer_row_tighing(bnb_.get(), nullptr, nullptr, lo_.data(), up_.data(), -12), 0);
  EXPECT_EQ(iub(0), 10);
}

TEST_F(ObjTransfer, RandomModelsKeepEveryPointAsGoodAsTheIncumbent) {
  std::mt19937 rng(181226);
  std::uniform_int_distribution<int> coef(-2, 3), pick(0, 9);
  int changed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 5;  // columns 3 and 4 carry the costs
    std::vector<DenseRow> rows;
    for (int i = 0; i < 4; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "LLLEG"[pick(rng) % 5], 0};
      for (int j = 0; j < 3; ++j) r.coef[j] = pick(rng) < 7 ? coef(rng) : 0;
      r.coef[3 + i % 2] = coef(rng);
      if (pick(rng) < 2) r.coef[4 - i % 2] = coef(rng);
      r.rhs = pick(rng) % 6 + 2;
      rows.push_back(r);
    }
    DenseMip d = make_dense_mip(n, 0, 3, rows);
    d.cost = {0, 0, 0, double(coef(rng)), double(coef(rng))};
    if (pick(rng) < 5) d.cost[3] = -std::fabs(d.cost[3]) - 1, d.cost[4] = -std::fabs(d.cost[4]) - 1;
    const auto pts = oracle_points(d);
    if (pts.empty()) continue;
    build(d);
    // the optimum, or a point near it
    const double U = pick(rng) < 6 ? *oracle_optimum(d) : oracle_objective(d, pts[pick(rng) % pts.size()]);
    changed += run(U);
    const std::vector<double> lb(bnb_->lb, bnb_->lb + n);
    std::vector<double> ub(n);
    for (int j = 0; j < n; ++j) ub[j] = std::min(up_[j], double(iub(j)));
    const auto keep = oracle_keeps_bounds(lb, ub);
    const auto lost = oracle_lost_points(d, [&](const std::vector<double> &x) {
      return oracle_objective(d, x) > U + 1e-9 || keep(x);
    });
    EXPECT_TRUE(lost.empty()) << lost.front();
    for (int i = 0; i < d.m; ++i) expect_activity_current(i);
    TearDown();
    SetUp();
  }
  EXPECT_GT(changed, 5);  // the sample exercises the bound
}

}  // namespace
}  // namespace tarvo_test
