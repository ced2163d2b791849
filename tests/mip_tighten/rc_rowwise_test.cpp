// Row-wise reduced-cost fixing of binaries: small rows where two binaries
// cannot both leave their relaxation sides, and random binary models checked
// against enumeration (no point whose moves cost at most the gap over the
// factor is lost), with the marker arrays left clear.
#include <gtest/gtest.h>

#include <random>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class RowRcFixing : public TightTest {
 protected:
  // Root data with reduced costs dj (minimisation sense).
  void root_data(const std::vector<double> &dj) {
    bnbdata &b = *bnb_;
    ASSERT_NE(tight_get(&b), nullptr);
    const int n = d_.n;
    dj_ = dj;
    costs_.assign(2 * n, 0.0f);
    b.root_down = costs_.data();
    b.root_up = costs_.data() + n;
    for (int j = 0; j < n; ++j) (dj[j] > 0 ? b.root_up : b.root_down)[j] = static_cast<float>(dj[j]);
    b.root_dj = dj_.data();
    b.root_obj = 0.0;
    b.have_root_data = 1;
  }
  void expect_marks_clear() {
    const tight_state *t = tight_get(bnb_.get());
    for (int j = 0; j < d_.n; ++j) {
      EXPECT_EQ(t->rc_colmark[j], 0) << j;
      EXPECT_EQ(t->rc_counted[j], 0) << j;
    }
  }
  // Working, integer and model bounds agree, and every row's activity is current.
  void expect_consistent() {
    bnbdata &b = *bnb_;
    for (int j = 0; j < d_.n; ++j) {
      EXPECT_EQ(b.lb[j], double(ilb(j)));
      EXPECT_EQ(b.ub[j], double(iub(j)));
      EXPECT_EQ(model_->lb[j], b.lb[j]);
      EXPECT_EQ(model_->ub[j], b.ub[j]);
    }
    for (int i = 0; i < d_.m; ++i)
      if (b.lp.rowtype[i] != LPD_ROW_FREE) expect_activity_current(i);
  }
  std::vector<double> dj_;
  std::vector<float> costs_;
};

TEST_F(RowRcFixing, TwoBinariesThatCannotBothMoveAreFixedAtTheirSides) {
  struct Case {
    const char *name;
    DenseRow row;
    std::vector<double> dj;  // x at 1 when negative, y at 0 when positive
    int fixed;               // binaries fixed
    double ub0, lb0, ub1;    // x's bounds and y's upper bound after the check
  };
  // gap 5, factor 0.9: each move alone costs 3 (within 5 / 0.9), both 6;
  // the third binary costs nothing
  const Case cases[] = {
      // y up needs x down (w cannot make up for it): y held at 0
      {"equality", {{2, 2, 1}, 'E', 2}, {-3, 3, 0}, 1, 1, 0, 0},
      // the same read from the other side of a >= row
      {"greater", {{-2, -2, -1}, 'G', -2}, {-3, 3, 0}, 1, 1, 0, 0},
      // y up needs x down; x may go down freely
      {"knapsack", {{2, 2, 0}, 'L', 3}, {-3, 3, 0}, 1, 1, 0, 0},
      // costs below 1e-4 never count
      {"tiny costs", {{2, 2, 0}, 'L', 3}, {-5e-5, 5e-5, 0}, 0, 1, 0, 1},
      // the pair fits in the row: nothing to fix
      {"room for both", {{2, 2, 0}, 'L', 5}, {-3, 3, 0}, 0, 1, 0, 1},
      // a free row is never read
      {"free row", {{2, 2, 1}, 'N', 0}, {-3, 3, 0}, 0, 1, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(make_dense_mip(3, 0, 1, {c.row}));
    root_data(c.dj);
    EXPECT_EQ(bnb_int_row_rec_cost_check(bnb_.get(), dj_.data(), nullptr, 0.0, 5.0, 0.9), c.fixed);
    EXPECT_EQ(bnb_->ub[0], c.ub0);
    EXPECT_EQ(bnb_->lb[0], c.lb0);
    EXPECT_EQ(bnb_->ub[1], c.ub1);
    expect_consistent();
    expect_marks_clear();
    TearDown();
    SetUp();
  }
}

TEST_F(RowRcFixing, ASetRowAddsTheCostOfTheColumnAMoveForcesOut) {
  // x0 + x1 <= 1 with x0 held at 1 (cost 3); in 2x1 + 2x2 - 2x3 <= 1 the
  // move of x1 up fits once x3 comes up (free), so alone it costs 3 < 5 / 0.9.
  // Through the set row it also pushes x0 down: 3 + 3 = 6 > 5.5. The set
  // rows are searched only when the column's up cost was raised above its
  // reduced cost by implications.
  for (const float up1 : {7.0f, 3.0f}) {
    SCOPED_TRACE(up1);
    build(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'L', 1}, {{0, 2, 2, -2}, 'L', 1}}));
    root_data({-3, 3, 3, 0});
    bnb_->root_up[1] = up1;
    const bool raised = up1 > 3.0f;
    EXPECT_EQ(bnb_int_row_rec_cost_check(bnb_.get(), dj_.data(), nullptr, 0.0, 5.0, 0.9), raised ? 1 : 0);
    EXPECT_EQ(bnb_->ub[1], raised ? 0.0 : 1.0);
    EXPECT_EQ(bnb_->ub[2], 1.0);
    EXPECT_EQ(bnb_->lb[0], 0.0);
    expect_consistent();
    expect_marks_clear();
    TearDown();
    SetUp();
  }
}

// The enumeration's judgement of a fixing: a point whose moves off the
// relaxation sides cost at most gap / f must survive.
double move_cost(const std::vector<double> &dj, const std::vector<double> &x) {
  double c = 0;
  for (size_t j = 0; j < x.size(); ++j)
    c += std::fabs(dj[j]) * (dj[j] > 0 ? x[j] : dj[j] < 0 ? 1 - x[j] : 0.0);
  return c;
}

TEST_F(RowRcFixing, RandomBinaryModelsLoseNoPointWithinTheGap) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> coef(-3, 4), pick(0, 9);
  std::uniform_real_distribution<double> cost(-4.0, 4.0);
  const double gap = 5.0, f = 0.9;
  int total = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "LGE"[pick(rng) % 3], 0};
      double pos = 0;
      for (double &a : r.coef) {
        a = pick(rng) < 6 ? coef(rng) : 0;
        pos += a > 0 ? a : 0;
      }
      r.rhs = std::floor(pos / 2);
      rows.push_back(r);
    }
    if (pick(rng) < 5) {  // a set-packing row over two columns
      DenseRow r{std::vector<double>(n, 0.0), 'L', 1};
      r.coef[pick(rng) % n] = 1, r.coef[(pick(rng) % (n - 1) + 1 + 0) % n] = 1;
      rows.push_back(r);
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    build(d);
    std::vector<double> dj(n);
    for (double &v : dj) v = pick(rng) < 2 ? 0.0 : cost(rng);
    root_data(dj);
    for (int j = 0; j < n; ++j)  // implications may raise a column's cost above dj
      if (pick(rng) < 4) bnb_->root_up[j] *= 2, bnb_->root_down[j] *= 2;
    total += bnb_int_row_rec_cost_check(bnb_.get(), dj_.data(), nullptr, 0.0, gap, f);
    const std::vector<double> lb(bnb_->lb, bnb_->lb + n), ub(bnb_->ub, bnb_->ub + n);
    const auto keep = oracle_keeps_bounds(lb, ub);
    const auto lost = oracle_lost_points(d, [&](const std::vector<double> &x) {
      return move_cost(dj, x) * f > gap || keep(x);
    });
    EXPECT_TRUE(lost.empty()) << lost.front();
    expect_consistent();
    expect_marks_clear();
    TearDown();
    SetUp();
  }
  EXPECT_GT(total, 10);  // the sample exercises the fixing
}

}  // namespace
}  // namespace tarvo_test
