// Dominated integer columns through the duplicate-column pass: which
// member of a binary pair in a set-packing row is fixed, the bound a
// binding row leaves a dominated general integer, the pairs left alone,
// the row sums and counts after the pass, and random integer models with
// repeated and dominated columns whose optimum must replay to the
// enumerated one.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_dup_cols.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

void classify_rows(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
}

// The row sums kept by the pass equal a recomputation, every live
// column's count equals its live entries, and the nonzero count their sum.
void expect_sums_and_counts(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i], nnz = k.row_nnz[i];
    const double minres = k.row_minres[i], maxres = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(nmin, k.row_nmin[i]) << "row " << i;
    EXPECT_EQ(nmax, k.row_nmax[i]) << "row " << i;
    EXPECT_EQ(nnz, k.row_nnz[i]) << "row " << i;
    EXPECT_NEAR(minres, k.row_minres[i], 1e-9) << "row " << i;
    EXPECT_NEAR(maxres, k.row_maxres[i], 1e-9) << "row " << i;
  }
  const lmat *a = k.lp.acol;
  int nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    EXPECT_EQ(k.colmarks_v[j], 0) << "column " << j;
    if (!k.present(j)) continue;
    int live = 0;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      live += a->values[p] != 0.0 && k.row_on(a->indices[p]);
    EXPECT_EQ(k.colcnt[j], live) << "column " << j;
    nnz += live;
  }
  EXPECT_EQ(k.ps.nnzA, nnz);
}

TEST(DominatedIntegerColumns, PairsFixedCutOrLeftAlone) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over columns 0 (c), 1 (e) and 2 (another column)
    std::vector<double> cost;
    double ub;                   // bounds of every column: [0, ub]
    int changed;                 // the pass's answer
    std::vector<double> ub_after;  // upper bounds of c and e afterwards (-1 - v: fixed at v)
  } cases[] = {
      {"binaries in a packing row, costs 3 and 5: the cost-5 one is fixed at 0",
       {{{1, 1, 1}, 'L', 1}, {{2, 2, 1}, 'G', 1}}, {5, 3, 1}, 1, 1, {-1, 1}},
      {"the mirror pair: e of cost 5 is fixed at 0",
       {{{1, 1, 1}, 'L', 1}, {{2, 2, 1}, 'G', 1}}, {3, 5, 1}, 1, 1, {1, -1}},
      {"binaries in a reversed packing row: the better one is fixed at 1",
       {{{-1, -1, 0}, 'L', -1}, {{1, 1, 1}, 'L', 2}}, {5, 3, 1}, 1, 1, {1, -2}},
      {"binaries in cover rows only, dearer one of negative cost: nothing",
       {{{1, 1, 1}, 'G', 1}, {{1, 1, 2}, 'G', 1}}, {-3, -5, 1}, 1, 0, {1, 1}},
      {"general integers, c dominated in an L row of room 12: c gets 1",
       {{{2, 1, 0}, 'L', 12}, {{1, 1, 1}, 'L', 15}}, {1, 1, 1}, 10, 1, {1, 10}},
      {"an equality in the pattern: nothing",
       {{{2, 1, 0}, 'L', 12}, {{1, 1, 1}, 'E', 15}}, {1, 1, 1}, 10, 0, {10, 10}},
      {"mixed verdicts (c worse in a row, better in the cost): nothing",
       {{{2, 1, 0}, 'L', 12}, {{1, 1, 1}, 'L', 15}}, {-1, 1, 1}, 10, 0, {10, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(3, 0, c.ub, c.rows, c.cost);
    MipKernel k(d, {true, true, true});
    classify_rows(k);
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, 0), c.changed);
    for (int j = 0; j < 2; ++j) {
      if (c.ub_after[j] < 0) {
        EXPECT_FALSE(k.present(j)) << "column " << j;
        EXPECT_EQ(k.lb[j], -1 - c.ub_after[j]) << "column " << j;
      } else {
        EXPECT_TRUE(k.present(j)) << "column " << j;
        EXPECT_EQ(k.ub[j], c.ub_after[j]) << "column " << j;
      }
    }
    expect_sums_and_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(DominatedIntegerColumns, OnlyInTheFirstRun) {
  // x1 (and x2) give more to the >= row and cost less than x0, on the same
  // rows but not parallel: only the dominance test fixes x0, in the first
  // run.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, 2, 3}, 'G', 1}}, {5, 3, 1});
  for (int run = 1; run >= 0; --run) {
    SCOPED_TRACE(run);
    MipKernel k(d, {true, true, true});
    classify_rows(k);
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, run), run == 0 ? 1 : 0);
    EXPECT_EQ(k.present(0), run != 0);
    if (run) {
      EXPECT_TRUE(k.present(1));
    }
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Random models: columns 3 and 4 repeat columns 0 and 1 (other costs and
// bounds now and then), a packing row over some binaries, knapsack rows.
TEST(DominatedIntegerColumns, RandomModelsKeepTheOptimum) {
  std::mt19937 rng(57);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 8), pick(0, 5), bit(0, 1);
  int changed = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 5, m = 3;
    std::vector<DenseRow> rows;
    rows.push_back({{1, 1, 0, 1, 1}, 'L', 1});
    for (int i = 1; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LLG"[pick(rng) % 3], static_cast<double>(rhs(rng))};
      for (double &v : r.coef) v = bit(rng) ? coef(rng) : 0;
      rows.push_back(r);
    }
    if (bit(rng)) rows[0].sense = 'G', rows[0].rhs = bit(rng);
    std::vector<double> cost(n);
    for (double &v : cost) v = coef(rng);
    for (auto &r : rows) {
      r.coef[3] = r.coef[0] + (pick(rng) == 0 ? 1 : 0);
      r.coef[4] = r.coef[1];
    }
    cost[3] = cost[0] + pick(rng) % 3 - 1;
    cost[4] = cost[1] + pick(rng) % 3 - 1;
    auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    if (bit(rng)) d.ub[1] = d.ub[4] = 2 + pick(rng) % 3;
    MipKernel k(d, std::vector<bool>(n, true));
    classify_rows(k);
    const int r = mip_dup_col(&k.pd, &k.ps, 0);
    ASSERT_GE(r, 0);
    changed += r;
    expect_sums_and_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(changed, 40);
}

}  // namespace
