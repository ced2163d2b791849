// The duplicate-column pass on small working records: which pairs merge,
// the merged column's bounds, the split of a merged value on replay, and
// random integer models with repeated columns whose optimum must replay to
// the enumerated one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mip/presolve/mip_dup_cols.h"
#include "common/mip_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

TEST(DuplicateColumns, WhichPairsMerge) {
  struct Case {
    const char *what;
    std::vector<double> col1, cost;  // column 1 over the two rows; costs of 0 and 1
    std::vector<bool> ints;
    bool merged;
  } cases[] = {
      {"integer twins", {1, 2}, {3, 3}, {true, true}, true},
      {"integer columns of ratio 2", {2, 4}, {3, 6}, {true, true}, false},
      {"continuous columns of ratio 2", {2, 4}, {3, 6}, {false, false}, true},
      {"continuous columns of ratio -1", {-1, -2}, {3, -3}, {false, false}, true},
      {"costs out of ratio", {1, 2}, {3, 4}, {false, false}, false},
      {"an integer and a continuous twin", {1, 2}, {3, 3}, {true, false}, false},
      {"patterns differ", {1, 0}, {3, 3}, {true, true}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Column 2 is free: the rows then bound no sum of the pair, and the
    // bound tightening by cost order leaves the merge to decide.
    auto d = make_dense_mip(3, 0, 4,
                            {{{1, c.col1[0], 1}, 'L', 20}, {{2, c.col1[1], -1}, 'G', -4}},
                            {c.cost[0], c.cost[1], 1});
    d.lb[2] = -1e30, d.ub[2] = 1e30;
    MipKernel k(d, {c.ints[0], c.ints[1], false});
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps), c.merged ? 1 : 0);
    EXPECT_EQ(k.present(0) && k.present(1), !c.merged);
    EXPECT_EQ(k.ps.nvars, c.merged ? 2 : 3);
    EXPECT_EQ(check_arow_nnz(&k.pd, "duplicate columns"), 0);
  }
}

// The pattern of a column is its set of rows, whatever order the column
// copy holds them in: twins whose entries are stored falling still merge.
TEST(DuplicateColumns, TwinsMergeWhateverTheOrderOfTheirEntries) {
  const struct {
    const char *what;
    bool flip0, flip1;  // the entries of column 0 / column 1 stored falling
  } cases[] = {{"both rising", false, false},
               {"the second falling", false, true},
               {"both falling", true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(
        3, 0, 4, {{{1, 1, 1}, 'L', 20}, {{2, 2, -1}, 'G', -4}, {{3, 3, 1}, 'L', 30}}, {3, 3, 1});
    d.lb[2] = -1e30, d.ub[2] = 1e30;
    MipKernel k(d, {true, true, false});
    lmat *a = k.pd.lp->acol;
    for (int j = 0; j < 2; ++j) {
      if (!(j == 0 ? c.flip0 : c.flip1)) continue;
      std::reverse(a->indices + a->starts[j], a->indices + a->starts[j + 1]);
      std::reverse(a->values + a->starts[j], a->values + a->starts[j + 1]);
    }
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps), 1);
    EXPECT_FALSE(k.present(0) && k.present(1));
    EXPECT_EQ(k.ps.nvars, 2);
  }
}

TEST(DuplicateColumns, MergedValueSplitsWithinBothBounds) {
  // Column 1 = 2 x column 0 (costs 3 and 6, one key): the earlier one in
  // key order (column 0) merges into the later, which carries
  // x1 + x0 / 2 on [0 + 1 / 2, 5 + 3 / 2] = [0.5, 6.5]. The free column 2
  // keeps the rows from bounding the pair's sum.
  auto d = make_dense_mip(3, 0, 5, {{{1, 2, 1}, 'L', 9}, {{1, 2, -1}, 'G', 2}}, {3, 6, 0});
  d.lb[0] = 1, d.ub[0] = 3;
  d.lb[2] = -1e30, d.ub[2] = 1e30;
  MipKernel k(d, {false, false, false});
  ASSERT_EQ(mip_dup_col(&k.pd, &k.ps), 1);
  ASSERT_TRUE(k.present(1));
  ASSERT_FALSE(k.present(0));
  EXPECT_EQ(k.lb[1], 0.5);
  EXPECT_EQ(k.ub[1], 6.5);
  for (double v : {0.5, 2.0, 4.5, 6.5}) {
    SCOPED_TRACE(v);
    std::vector<double> x{0, v, 0};
    int status = 0;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(x[1] + 0.5 * x[0], v, 1e-12);
    EXPECT_GE(x[0], 1.0);
    EXPECT_LE(x[0], 3.0);
    EXPECT_GE(x[1], 0.0);
    EXPECT_LE(x[1], 5.0);
  }
}

// The split of a merged value y = x_j2 + r x_j1 on replay, from the
// record alone: x_j2 takes the top of the range that keeps x_j1 in its
// bounds when that fits below its own upper bound, else the range's bottom
// when above its own lower bound, else that lower bound.
TEST(DuplicateColumns, RecordSplitsTheMergedValue) {
  struct Case {
    double r, lb1, ub1, lb2, ub2, y;
    double x1, x2;  // expected x_j1, x_j2
  } cases[] = {
      {1, 0, 5, 0, 5, 3, 0, 3},
      {1, 0, 5, 0, 5, 7, 5, 2},
      {-2, 0, 4, -10, 10, -3, 4, 5},
      {-2, 0, 4, -10, 0, 2, 0, 2},
      {1, 0, 1e30, 0, 5, 9, 9, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " y " << c.y);
    auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}});
    MipKernel k(d, {false, false});
    k.lb = {c.lb1, c.lb2}, k.ub = {c.ub1, c.ub2};
    ASSERT_EQ(mip_store_post_dup_col(0, 1, 1, 0, k.lb[0], k.ub[0], k.lb[1], k.ub[1], c.r, &k.pd), 1);
    std::vector<double> x{0, c.y};
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(x[0], c.x1);
    EXPECT_DOUBLE_EQ(x[1], c.x2);
  }
}

// Random integer models in which some columns repeat another's
// coefficients and cost: the optimum replays to the enumerated one.
TEST(DuplicateColumns, RandomIntegerTwinsKeepTheOptimum) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 6), pick(0, 4), bit(0, 1);
  int merged = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 5, m = 3;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LGE"[pick(rng) % 3], static_cast<double>(rhs(rng))};
      for (double &v : r.coef) v = bit(rng) ? coef(rng) : 0;
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = coef(rng);
    // Columns 3 and 4 repeat columns 0 and 1 (column 4 with another cost
    // now and then, which must stop the merge).
    for (auto &r : rows) r.coef[3] = r.coef[0], r.coef[4] = r.coef[1];
    cost[3] = cost[0];
    cost[4] = bit(rng) ? cost[1] : cost[1] + 1;
    auto d = make_dense_mip(n, 0, 2, rows, cost);
    d.ub[3] = 1 + pick(rng) % 2;
    MipKernel k(d, std::vector<bool>(n, true));
    const int r = mip_dup_col(&k.pd, &k.ps);
    ASSERT_GE(r, 0);
    merged += r;
    EXPECT_EQ(check_arow_nnz(&k.pd, "duplicate columns"), 0) << "model " << t;
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(merged, 150);
}

}  // namespace
