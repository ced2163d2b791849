// Group checks of the duplicate-column pass: continuous parallel columns
// that merge by cost per unit or are fixed where a partner with an implied
// bound takes their share, integer columns that merge with ratio +-1 and
// rounded bounds, binary twins kept apart, set-row twins and parallel
// binaries of one packing row that keep the cheaper literal, and random
// models whose reduced optimum must replay to the enumerated one (integer)
// or agree with the solve without presolve (mixed).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_dup_cols.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

void classify_rows(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
}

// Row sums equal a recount; live counts, nonzeros and rows are as counted.
void expect_counts(MipKernel &k) {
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
  EXPECT_EQ(check_arow_nnz(&k.pd, "duplicate columns"), 0);
  int nnz = 0, live = 0;
  for (int j = 0; j < k.n; ++j)
    if (k.present(j)) nnz += k.colcnt[j], ++live;
  EXPECT_EQ(k.ps.nnzA, nnz);
  EXPECT_EQ(k.ps.nvars, live);
}

TEST(DuplicateColumnGroups, ContinuousMembers) {
  // Three continuous columns on the rows x + y + z + w <= 8 and
  // x + y + z - w >= -4 (w integer in [0, 4]).
  struct Case {
    const char *what;
    std::vector<double> col1, col2;  // columns 1 and 2 over the two rows (column 0 is (1, 1))
    std::vector<double> cost;        // columns 0, 1, 2
    std::vector<double> ub;          // columns 0, 1, 2
    int present;                     // live columns among 0, 1, 2 afterwards
    int carrier;                     // the live one when one is left, else -1
    bool free_w;                     // w free and continuous: the rows bound no sum
    char sense2;                     // second row: 'G' -4, or 'L' 12 with 2 w
  } cases[] = {
      {"equal keys fold into the last column by two merges",
       {1, 1}, {2, 2}, {1, 1, 2}, {5, 5, 5}, 1, 2, true, 'G'},
      {"x1 cheaper and its upper bound implied by the rows: x0 and x2 go to 0",
       {1, 1}, {1, 1}, {3, 1, 2}, {5, 20, 5}, 1, 1, false, 'G'},
      {"costs out of ratio and every bound needed: nothing",
       {2, 2}, {2, 2}, {1, 3, 5}, {5, 3, 3}, 3, -1, true, 'G'},
      {"x0 and x1 (ratio one) together at most 8 + 1: the dearer x1 gives up 1",
       {1, 1}, {-2, -2}, {1, 2, -18}, {5, 5, 0.5}, 3, -1, false, 'L'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool le2 = c.sense2 == 'L';
    auto d = make_dense_mip(4, 0, 5,
                            {{{1, c.col1[0], c.col2[0], 1}, 'L', 8},
                             {{1, c.col1[1], c.col2[1], le2 ? 2.0 : -1.0}, c.sense2,
                              le2 ? 12.0 : -4.0}},
                            {c.cost[0], c.cost[1], c.cost[2], 0});
    for (int j = 0; j < 3; ++j) d.ub[j] = c.ub[j];
    d.ub[3] = 4;
    if (c.free_w) d.lb[3] = -1e30, d.ub[3] = 1e30;
    MipKernel k(d, {false, false, false, !c.free_w});
    classify_rows(k);
    const bool tightens = c.cost[2] == -18;
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, 0), c.present < 3 || tightens ? 1 : 0);
    EXPECT_EQ(k.present(0) + k.present(1) + k.present(2), c.present);
    if (tightens) {
      EXPECT_EQ(k.ub[0], 5.0);
      EXPECT_DOUBLE_EQ(k.ub[1], 4.0);
    }
    if (c.carrier >= 0) {
      EXPECT_TRUE(k.present(c.carrier));
    }
    expect_counts(k);
  }
}

TEST(DuplicateColumnGroups, ContinuousMembersTightenedByCostOrder) {
  // x1 = 2 x column 0 on both rows, both in [0, 5]; w integer in [0, 1].
  // Costs out of ratio, so nothing merges: the rows' limits of
  // y = x0 + 2 x1 move the bounds.
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    std::vector<double> cost;  // x0, x1
    bool x0_fixed, x1_fixed;
    double x0_lo, x1_up;       // bounds of the live ones
  } cases[] = {
      {"y <= 6: the dearest x1 gives up what x0 carries; y >= 5 frees the rows, x0 carries it",
       {{{1, 2, 1}, 'L', 6}, {{1, 2, 2}, 'L', 10}}, {-1, -1}, false, false, 5, 0.5},
      {"y >= 2 forced: the cheapest x0 carries it; above 3 the G row is redundant: x1 to 0",
       {{{1, 2, -1}, 'G', 2}, {{1, 2, 1}, 'L', 20}}, {1, 3}, false, true, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(3, 0, 5, c.rows, {c.cost[0], c.cost[1], 0.5});
    d.ub[2] = 1;
    MipKernel k(d, {false, false, true});
    classify_rows(k);
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, 1), 1);
    EXPECT_EQ(!k.present(0), c.x0_fixed);
    EXPECT_EQ(!k.present(1), c.x1_fixed);
    // The limits are widened by 1e-8 relative and absolute.
    if (!c.x0_fixed) {
      EXPECT_NEAR(k.lb[0], c.x0_lo, 1e-6);
    }
    if (!c.x1_fixed) {
      EXPECT_NEAR(k.ub[1], c.x1_up, 1e-6);
    }
    expect_counts(k);
  }
}

TEST(DuplicateColumnGroups, IntegerMembersMergeWithRatioOne) {
  struct Case {
    const char *what;
    double sign;             // column 1 = sign x column 0
    double ub0, ub1;         // real upper bounds
    bool replay;             // integral bounds: the replay is checked too
    bool merged;
    double lo, up;           // the carrier's merged bounds
  } cases[] = {
      {"[0, 3] and [0, 4], equal costs: [0, 7]", 1, 3, 4, true, true, 0, 7},
      {"ratio -1: [lb1 - ub0, ub1 - lb0]", -1, 3, 4, true, true, -3, 4},
      {"a merged upper bound of 6.999995 rounds to 7", 1, 3, 3.999995, false, true, 0, 7},
      {"one of 6.99 rounds to 6", 1, 3, 3.99, true, true, 0, 6},
      {"two binary twins keep their range: not merged", 1, 1, 1, true, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const double s = c.sign;
    auto d = make_dense_mip(3, 0, 1, {{{1, s, 2}, 'L', 9}, {{2, 2 * s, -1}, 'G', -10}},
                            {1, s * 1, 1});
    d.ub[0] = c.ub0, d.ub[1] = c.ub1, d.ub[2] = 3;
    MipKernel k(d, {true, true, true});
    classify_rows(k);
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, 1), c.merged ? 1 : 0);
    EXPECT_EQ(k.present(0) && k.present(1), !c.merged);
    if (c.merged) {
      ASSERT_TRUE(k.present(1));
      EXPECT_EQ(k.lb[1], c.lo);
      EXPECT_EQ(k.ub[1], c.up);
      EXPECT_EQ(k.ilb[k.intmap[1]], c.lo);
      EXPECT_EQ(k.iub[k.intmap[1]], c.up);
    }
    expect_counts(k);
    if (c.replay) expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(DuplicateColumnGroups, IntegerRatioOneBlockTakesTheForcedUnitsCheapestFirst) {
  // x0, x1 integer in [0, 5], parallel with ratio one (x1 dearer), x2
  // integer in [0, 1]: the rows a(x0 + x1) + x2 >= rhs, x0 + x1 - x2 <= 9
  // force s = x0 + x1 up to ceil((rhs - 1) / a); x0 carries the units
  // first, x1 the rest.
  struct Case {
    const char *what;
    double a, rhs;
    bool x0_fixed;   // x0 fixed at 5 and removed
    double x1_lo;    // x1's lower bound afterwards
  } cases[] = {
      {"s >= 6: x0 at 5, x1 from 1", 1, 7, true, 1},
      {"s >= 5.5 rounds to 6 for integers", 2, 12, true, 1},
      {"s >= 3: x0 from 3, nothing fixed", 1, 4, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(3, 0, 5, {{{c.a, c.a, 1}, 'G', c.rhs}, {{1, 1, -1}, 'L', 9}},
                            {1, 2, 0.5});
    d.ub[2] = 1;
    MipKernel k(d, {true, true, true});
    classify_rows(k);
    mip_dup_col(&k.pd, &k.ps, 1);
    EXPECT_EQ(!k.present(0), c.x0_fixed);
    if (!c.x0_fixed) {
      EXPECT_EQ(k.lb[0], 3.0);
    }
    ASSERT_TRUE(k.present(1));
    EXPECT_EQ(k.lb[1], c.x1_lo);
    EXPECT_EQ(k.ilb[k.intmap[1]], c.x1_lo);
    expect_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(DuplicateColumnGroups, BinaryTwinsInSetRows) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over x0, x1 (twins), x2 and x3
    std::vector<double> cost;
    int fixed;  // column fixed at 0, -1 none
  } cases[] = {
      {"with a packing row, costs 3 and 5 (minimising): the cost-5 one at 0",
       {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 1}, 'G', 1}}, {3, 5, 1, 1}, 1},
      {"cover rows only, the dearer cost negative: nothing",
       {{{1, 1, 1, 0}, 'G', 1}, {{1, 1, 0, 1}, 'G', 1}}, {-5, -3, 1, 1}, -1},
      {"cover rows only, the dearer cost positive: it goes to 0",
       {{{1, 1, 1, 0}, 'G', 1}, {{1, 1, 0, 1}, 'G', 1}}, {5, 3, 1, 1}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(4, 0, 1, c.rows, c.cost);
    MipKernel k(d, std::vector<bool>(4, true));
    classify_rows(k);
    EXPECT_EQ(mip_dup_col(&k.pd, &k.ps, 1), c.fixed >= 0 ? 1 : 0);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(k.present(j), j != c.fixed) << "column " << j;
    if (c.fixed >= 0) {
      EXPECT_EQ(k.ub[c.fixed], 0.0);
    }
    expect_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Random integer models with columns repeated (now and then negated or
// with another cost or range), a packing row and knapsack rows: in the
// first and in later runs of the pass the reduced optimum replays to the
// enumerated one.
TEST(DuplicateColumnGroups, RandomIntegerModelsKeepTheOptimum) {
  std::mt19937 rng(103);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 8), pick(0, 5), bit(0, 1), c(-3, 3);
  int changed = 0;
  for (int t = 0; t < 600; ++t) {
    const int n = 6, m = 3;
    std::vector<DenseRow> rows;
    rows.push_back({{1, 1, 0, 1, 1, 0}, 'L', 1});
    for (int i = 1; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LGE"[pick(rng) % 3], static_cast<double>(rhs(rng))};
      for (int j = 0; j < 3; ++j) r.coef[j] = coef(rng);
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const double s3 = bit(rng) ? 1 : -1;
    for (int i = 1; i < m; ++i) rows[i].coef[3] = rows[i].coef[0], rows[i].coef[4] = rows[i].coef[1];
    for (int i = 0; i < m; ++i) rows[i].coef[5] = s3 * rows[i].coef[2];
    if (bit(rng)) cost[3] = cost[0];
    if (bit(rng)) cost[5] = s3 * cost[2];
    auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    if (bit(rng)) d.ub[2] = 1 + pick(rng) % 3, d.ub[5] = 1 + pick(rng) % 3;
    const int run = t % 2;
    MipKernel k(d, std::vector<bool>(n, true));
    classify_rows(k);
    const int r = mip_dup_col(&k.pd, &k.ps, run);
    if (r == PRESOLVE_PASS_INFORUNB) continue;
    ASSERT_GE(r, 0) << "model " << t;
    changed += r;
    expect_counts(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(changed, 100);
}

}  // namespace

namespace mippre_test {
namespace {

// Mixed models with parallel continuous and integer columns through the
// solver: the optimum with the presolve at 3070 equals the one without,
// and the point meets every loaded row and bound.
TEST_F(PresolvedSolve, ParallelColumnModelsAgreeWithAndWithoutPresolve) {
  std::mt19937 rng(102);
  std::uniform_int_distribution<int> coef(-3, 3), pick(0, 5), bit(0, 1);
  int optimal = 0;
  for (int t = 0; t < 200; ++t) {
    Spec s;
    const int n = 7, m = 3;
    s.rows.assign(m, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) {
      s.types += j < 4 ? 'C' : 'I';
      s.lb.push_back(bit(rng) ? 0 : -2), s.ub.push_back(1 + pick(rng) % 4);
      s.cost.push_back(coef(rng));
    }
    for (int i = 0; i < m; ++i)
      for (int j : {0, 2, 4, 6}) s.rows[i][j] = coef(rng);
    // Columns 1, 3 (continuous) and 5 (integer) repeat 0, 2 and 4, scaled.
    const double f1 = bit(rng) ? 2 : -1, f3 = bit(rng) ? 1 : 0.5, f5 = bit(rng) ? 1 : -1;
    for (int i = 0; i < m; ++i)
      s.rows[i][1] = f1 * s.rows[i][0], s.rows[i][3] = f3 * s.rows[i][2],
      s.rows[i][5] = f5 * s.rows[i][4];
    if (bit(rng)) s.cost[1] = f1 * s.cost[0];
    if (bit(rng)) s.cost[5] = f5 * s.cost[4];
    for (int i = 0; i < m; ++i) {
      s.sense += "LGE"[pick(rng) % 3];
      s.rhs.push_back(pick(rng) + 1);
    }
    s.objsense = bit(rng) ? ZQ_MIN : ZQ_MAX;
    SCOPED_TRACE(t);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0);
      if (status[pass] != ZQ_STATUS_OPTIMAL) continue;
      obj[pass] = mip_obj();
      const Violation v = violation(read_loaded(model_), mip_x());
      EXPECT_LE(v.rows_bounds, 1e-6) << "pass " << pass;
      EXPECT_LE(v.integrality, 1e-6) << "pass " << pass;
    }
    EXPECT_EQ(status[1], status[0]);
    if (status[0] == ZQ_STATUS_OPTIMAL && status[1] == ZQ_STATUS_OPTIMAL) {
      ++optimal;
      EXPECT_NEAR(obj[1], obj[0], 1e-6 * (1 + std::fabs(obj[0])));
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(optimal, 30);
}

}  // namespace
}  // namespace mippre_test
