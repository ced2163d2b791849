// The dual-fixing pass on working records: which directed columns it fixes
// and where, the unbounded and negligible-cost cases, the rows it turns into
// equalities (and leaves alone when asked), the one-column precedence rows
// that go with a fixed integer column, the row sums and counts after the
// pass, and random integer models whose reduced optimum must replay to the
// enumerated one.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_dual_fixing.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Classes every row and column as the presolve does before the pass;
// false when the classification already found a row that cannot be met.
bool classify(MipKernel &k) {
  std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
  int status = 0;
  EXPECT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &status), 0);
  return status == 0;
}

int run(MipKernel &k, int no_equalities = 0) {
  dual_fix_work w;
  return mip_dual_fixing(&k.pd, &k.ps, w, no_equalities);
}
// Calls the pass while it changes something, as the presolve's rounds do
// (a reduction of a singleton column ends a call at once); the last result.
int run_rounds(MipKernel &k) {
  int r = 1;
  for (int round = 0; round < 20 && r == 1; ++round) r = run(k);
  return r;
}

// The row sums kept by the pass equal a recomputation, every live column's
// count equals its live entries, the nonzero count their sum, and the
// column marks are clear.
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
  int nnz = 0, rows = 0;
  for (int j = 0; j < k.n; ++j) {
    EXPECT_EQ(k.colmarks_v[j], 0) << "column " << j;
    if (!k.present(j)) continue;
    int live = 0;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      live += a->values[p] != 0.0 && k.row_on(a->indices[p]);
    EXPECT_EQ(k.colcnt[j], live) << "column " << j;
    nnz += live;
  }
  for (int i = 0; i < k.m; ++i) rows += k.row_on(i);
  EXPECT_EQ(k.ps.nnzA, nnz);
  EXPECT_EQ(k.ps.ncons, rows);
}

TEST(DualFixing, DirectedColumnsGoToTheBoundTheirCostFavours) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over x0, x1, x2 in [0, 3]
    std::vector<double> cost;
    int objsense;
    std::vector<double> fixed_at;  // per column: value, -1 still present, -2 either
  } cases[] = {
      {"x0 only in <= rows with positive coefficients, cost 2: down to 0",
       {{{1, 1, 1}, 'L', 5}, {{2, -1, 1}, 'L', 4}, {{0, 1, -1}, 'G', -1}},
       {2, -1, 1},
       1,
       {0, -2, -2}},
      {"maximising: x0 only loosens its >= row, cost 2: up to 3",
       {{{1, 1, 0}, 'G', 2}, {{0, 1, 1}, 'L', 3}, {{0, 1, -1}, 'E', 0}},
       {2, 1, 0},
       -1,
       {3, -1, -1}},
      {"zero cost within the tolerance still fixes (down), a costed rival is held",
       {{{1, 1, 0}, 'L', 4}, {{0, -1, 1}, 'L', 1}},
       {1e-11, -1, 0},
       1,
       {0, -1, -1}},
      {"x0 and x1 blocked both ways: neither fixed",
       {{{1, 1, 1}, 'E', 3}, {{1, -1, 0}, 'L', 1}, {{1, -1, 0}, 'G', -1}},
       {1, 1, 1},
       1,
       {-1, -1, -2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(3, 0, 3, c.rows, c.cost, c.objsense);
    MipKernel k(d, std::vector<bool>(3, true));
    ASSERT_TRUE(classify(k));
    const int r = run(k);
    ASSERT_GE(r, 0);
    for (int j = 0; j < 3; ++j) {
      if (c.fixed_at[j] == -2) continue;
      if (c.fixed_at[j] < 0) {
        EXPECT_TRUE(k.present(j)) << "column " << j;
      } else {
        EXPECT_FALSE(k.present(j)) << "column " << j;
        EXPECT_EQ(k.lb[j], c.fixed_at[j]) << "column " << j;
        EXPECT_EQ(k.ub[j], c.fixed_at[j]) << "column " << j;
      }
    }
    expect_sums_and_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(DualFixing, UnboundedDirectionOnlyWithACost) {
  // min x0 - y with y >= 0 continuous, unbounded above, only in
  // y - x0 >= 0 (an increase never violates it): a direction without
  // limit, reported as such (the pass does not know the model has a point).
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 1}, {{-1, 0, 1}, 'G', 0}}, {1, 0, -1});
  d.ub[2] = 1e29;
  MipKernel k(d, {true, true, false});
  ASSERT_TRUE(classify(k));
  EXPECT_EQ(run_rounds(k), PRESOLVE_PASS_INFORUNB);
  // A cost within the tolerance: y is not fixable at an infinite bound and
  // stays, with its bounds as they were.
  auto d2 = d;
  d2.cost[2] = -1e-11;
  MipKernel k2(d2, {true, true, false});
  ASSERT_TRUE(classify(k2));
  EXPECT_GE(run_rounds(k2), 0);
  EXPECT_TRUE(k2.present(2));
  EXPECT_EQ(k2.ub[2], 1e29);
}

TEST(DualFixing, ContinuousSingletonRowBecomesAnEqualityUnlessForbidden) {
  // min x + y0 + y1, x >= 0 continuous with cost 1 only in x + y0 + y1 >= 3,
  // y0, y1 in [0, 1] integer: whatever the y, x = 3 - y0 - y1 > 0, so the
  // row is tight at every optimum and becomes an equality.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 3}, {{0, 1, 1}, 'L', 2}}, {1, 1, 1});
  d.ub[0] = 10;
  for (int forbid = 0; forbid < 2; ++forbid) {
    SCOPED_TRACE(forbid);
    MipKernel k(d, {false, true, true});
    ASSERT_TRUE(classify(k));
    ASSERT_EQ(k.colclass[0], 4);
    EXPECT_EQ(run(k, forbid), forbid ? 0 : 1);
    EXPECT_EQ(k.rowtype[0], forbid ? LPD_ROW_GE : LPD_ROW_EQ);
    if (!forbid) {
      EXPECT_EQ(k.rowclass[0], RCLS_MIXED);
    }
    expect_sums_and_counts(k);
  }
}

TEST(DualFixing, OneColumnPrecedenceRowGoesWithItsFixedColumn) {
  // x0 - x1 <= 0 with x1 already fixed at 0 and removed: the row holds x0
  // alone (class 14 from before the fixing). Fixing x0 at 0 drops the row
  // through the kernel's row deletion: one entry and one row leave the
  // counts, and no live column loses a count it still has.
  auto d = make_dense_mip(3, 0, 1, {{{1, -1, 0}, 'L', 0}, {{1, 0, 1}, 'L', 1}}, {1, 0, -1});
  MipKernel k(d, std::vector<bool>(3, true));
  ASSERT_TRUE(classify(k));
  k.ub[1] = 0, k.iub[k.intmap[1]] = 0;
  k.refresh(0), k.refresh(1);
  ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 1, &k.ps, 0, "test"), 1);
  k.rowclass[0] = RCLS_PRECEDENCE;
  ASSERT_EQ(k.row_nnz[0], 2);
  EXPECT_EQ(run(k), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.row_on(0));
  expect_sums_and_counts(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// Random integer models with a set-packing row, knapsack rows, a column
// repeated (now and then scaled) and singleton columns: after the pass the
// sums and counts hold and the reduced optimum replays to the enumerated
// one.
TEST(DualFixing, RandomModelsKeepTheOptimum) {
  std::mt19937 rng(108);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 6), pick(0, 5), bit(0, 1), c(-3, 3);
  int changed = 0, fixed = 0, equalities = 0;
  for (int t = 0; t < 500; ++t) {
    const int n = 6, m = 4;
    std::vector<DenseRow> rows;
    rows.push_back({{1, 1, 0, 1, 0, 0}, bit(rng) ? 'L' : 'G', 1});
    for (int i = 1; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LLGE"[pick(rng) % 4], static_cast<double>(rhs(rng))};
      for (int j = 0; j < 5; ++j) r.coef[j] = bit(rng) ? coef(rng) : 0;
      rows.push_back(r);
    }
    if (bit(rng)) {  // a two-column row, a candidate for an equality
      DenseRow &r = rows[m - 1];
      std::fill(r.coef.begin(), r.coef.end(), 0.0);
      r.coef[pick(rng) % 3] = bit(rng) ? 1 : -1;
      r.coef[3 + pick(rng) % 2] = coef(rng) + 3;
      r.rhs = pick(rng) % 3;
    }
    const double scale = pick(rng) == 0 ? 2.0 : 1.0;
    for (auto &r : rows) r.coef[3] = scale * r.coef[1];
    rows[1 + pick(rng) % (m - 1)].coef[5] = bit(rng) ? 1 : -1;  // a singleton column
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    if (bit(rng)) d.ub[2] = d.ub[4] = 1 + pick(rng) % 3;
    MipKernel k(d, std::vector<bool>(n, true));
    if (!classify(k)) continue;
    const int before = k.ps.nvars;
    const int r = run_rounds(k);
    if (r == PRESOLVE_PASS_INFEASIBLE) {
      EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value()) << "model " << t;
      continue;
    }
    ASSERT_GE(r, 0) << "model " << t;
    changed += k.ps.nvars != before || k.ps.ncons != m;
    fixed += before - k.ps.nvars;
    for (int i = 0; i < m; ++i) equalities += k.row_on(i) && k.rowtype[i] == 0 && d.sense[i] != 'E';
    expect_sums_and_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(changed, 100);  // the family does exercise the pass
  EXPECT_GT(fixed, 100);
  EXPECT_GT(equalities, 0);  // and its equality conversions
}

}  // namespace
