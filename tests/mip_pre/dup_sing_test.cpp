// Duplicate singleton columns of one row: integer pairs that merge (with
// the merged bounds rounded), pairs left alone, dominated columns fixed,
// continuous columns merged by their cost per unit of row activity, a
// merged free column taking its equality row with it, and random models
// with several singleton columns per row, both on working records against
// the enumerated optimum and through the solver with the presolve off and
// on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "common/mip_fixture.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// The singleton columns of row i, as the row pass lists them.
std::vector<int> singletons(const MipKernel &k, int i) {
  std::vector<int> list;
  for (auto [j, v] : k.row(i))
    if (v != 0.0 && k.colcnt[j] == 1) list.push_back(j);
  return list;
}

int run(MipKernel &k, int i) {
  std::vector<int> list = singletons(k, i);
  std::vector<double> work(2 * list.size() + 2);
  return mippre_check_dup_sing(&k.pd, k.stack(), &k.par, &k.ps, static_cast<int>(list.size()),
                               list.data(), work.data(), static_cast<int>(work.size()));
}

TEST(DupSingletons, IntegerPairs) {
  struct Case {
    const char *what;
    double a1;                 // coefficient of column 1 in row 0 (column 0 has 1)
    double lb0, ub0, lb1, ub1; // bounds
    double c0, c1;             // costs (minimising)
    int result;
    int survivor;              // column left, -1 both
    double lo, up;             // survivor's bounds afterwards
  } cases[] = {
      {"[0, 3] and [0, 4], equal costs, ratio 1: merged into [0, 7]", 1, 0, 3, 0, 4, 1, 1, 1, 1, 0,
       7},
      {"ratio -1: [lb1 - ub0, ub1 - lb0]", -1, 0, 3, 0, 4, 1, -1, 1, 1, -3, 4},
      {"merged upper bound 6.999995 rounds to 7", 1, 0, 2.999995, 0, 4, 1, 1, 1, 1, 0, 7},
      {"merged upper bound 6.99 rounds to 6", 1, 0, 2.99, 0, 4, 1, 1, 1, 1, 0, 6},
      {"two binaries, equal costs: left alone", 1, 0, 1, 0, 1, 2, 2, 0, -1, 0, 0},
      {"binaries in a packing row, costs 3 and 5: the cost-5 one goes to 0", 1, 0, 1, 0, 1, 3, 5, 1,
       0, 0, 1},
      {"coefficients 1 and 2: no reduction for the pair", 2, 0, 3, 0, 3, 1, 2, 0, -1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Row 0: x0 + a1 x1 + x2 <= 6 (x2 also in row 1), row 1: x2 >= 1.
    auto d = make_dense_mip(3, 0, 1, {{{1, c.a1, 1}, 'L', 6}, {{0, 0, 1}, 'G', 1}}, {c.c0, c.c1, 1});
    d.lb = {c.lb0, c.lb1, 0}, d.ub = {std::ceil(c.ub0), c.ub1, 3};
    if (std::string(c.what).find("packing") != std::string::npos) {
      d.rhs[0] = 1, d.rhs[1] = 0, d.ub[2] = 1;  // x0 + x1 + x2 <= 1 over binaries
    }
    MipKernel k(d, std::vector<bool>(3, true));
    k.ub[0] = c.ub0;
    k.refresh(0);
    EXPECT_EQ(run(k, 0), c.result);
    if (c.survivor < 0) {
      EXPECT_TRUE(k.present(0) && k.present(1));
      continue;
    }
    ASSERT_TRUE(k.present(c.survivor));
    EXPECT_FALSE(k.present(1 - c.survivor));
    if (c.result == 1 && k.lb[1 - c.survivor] != k.ub[1 - c.survivor]) {
      EXPECT_EQ(k.lb[c.survivor], c.lo);
      EXPECT_EQ(k.ub[c.survivor], c.up);
      EXPECT_EQ(k.ilb[k.intmap[c.survivor]], c.lo);
      EXPECT_EQ(k.iub[k.intmap[c.survivor]], c.up);
    }
    if (c.ub0 == std::ceil(c.ub0)) expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Row sums equal a recomputation and every present column's count its
// live entries.
void expect_sums(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i];
    const double minres = k.row_minres[i], maxres = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(nmin, k.row_nmin[i]) << "row " << i;
    EXPECT_EQ(nmax, k.row_nmax[i]) << "row " << i;
    if (nmin == k.row_nmin[i]) {
      EXPECT_NEAR(minres, k.row_minres[i], 1e-9) << "row " << i;
    }
    if (nmax == k.row_nmax[i]) {
      EXPECT_NEAR(maxres, k.row_maxres[i], 1e-9) << "row " << i;
    }
  }
}

TEST(DupSingletons, ContinuousColumns) {
  // Three continuous singletons with the same cost per unit of row activity
  // (x0, x1 coefficient 1 cost 1, x2 coefficient 2 cost 2) end as one.
  {
    auto d = make_dense_mip(4, 0, 5, {{{1, 1, 2, 1}, 'L', 10}, {{0, 0, 0, 1}, 'G', 1}}, {1, 1, 2, 1});
    MipKernel k(d, {false, false, false, true});
    EXPECT_EQ(run(k, 0), 1);
    EXPECT_EQ(k.present(0) + k.present(1) + k.present(2), 1);
    EXPECT_TRUE(k.present(2));
    EXPECT_EQ(k.lb[2], 0.0);
    EXPECT_DOUBLE_EQ(k.ub[2], 10.0);  // x2 + (x0 + x1) / 2: 5 + 10 / 2
    expect_sums(k);
  }
  // Two free continuous singletons of an equality row merge into a free
  // column, which takes the row with it.
  {
    auto d = make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'E', 4}, {{0, 0, 1}, 'G', 1}}, {1, 1, 1});
    d.lb[0] = d.lb[1] = -1e30, d.ub[0] = d.ub[1] = 1e30;
    MipKernel k(d, {false, false, true});
    EXPECT_EQ(run(k, 0), 2);
    EXPECT_FALSE(k.row_on(0));
    EXPECT_EQ(k.present(0) + k.present(1), 0);
    expect_sums(k);
  }
  // x1 (cost -2) is cheaper per unit than x0 (cost -1) and its upper bound
  // is implied by the row: x0 goes to its lower bound.
  {
    auto d = make_dense_mip(3, 0, 10, {{{1, 1, 1}, 'L', 4}, {{0, 0, 1}, 'G', 1}}, {-1, -2, 0});
    MipKernel k(d, {false, false, true});
    EXPECT_EQ(run(k, 0), 1);
    EXPECT_FALSE(k.present(0));
    EXPECT_EQ(k.ub[0], 0.0);
    EXPECT_TRUE(k.present(1));
    expect_sums(k);
  }
  // Without double work (the singleton reduction's call) continuous
  // columns are left alone.
  {
    auto d = make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 4}, {{0, 0, 1}, 'G', 1}}, {1, 1, 0});
    MipKernel k(d, {false, false, true});
    std::vector<int> list = singletons(k, 0);
    EXPECT_EQ(mippre_check_dup_sing(&k.pd, k.stack(), &k.par, &k.ps, static_cast<int>(list.size()),
                                    list.data(), nullptr, 0),
              0);
    EXPECT_TRUE(k.present(0) && k.present(1));
  }
}

// Random integer models whose first row holds several singleton columns
// (some repeating another's coefficient and cost, some scaled by -1): the
// reduced optimum replays to the enumerated one.
// The sorted walk over continuous singletons of an inequality row: the
// cheapest column with a non-positive key goes to its largest
// contribution while the row keeps room for it; the last one is never
// fixed that way; a row without room first gets one round of implied
// bounds on its other continuous columns.
TEST(DupSingletons, SortedWalkFillsTheRoomCheapestFirst) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over x0, x1 continuous in [0, 5], y, z
    std::vector<double> cost;
    std::vector<bool> isint;
    double y_ub;
    std::vector<double> fixed;  // x0, x1: value, -1 present
    double y_ub_after;
  } cases[] = {
      {"room 17 for the listed pair: x0 (key -2) at 5, x1 the last one stays",
       {{{1, 1, 1, 0}, 'L', 20}, {{0, 0, 1, 1}, 'L', 3}}, {-2, -1, 0, 0}, {false, false, true, true},
       3, {5, -1}, 3},
      {"the same as a >= row with the signs turned",
       {{{-1, -1, -1, 0}, 'G', -20}, {{0, 0, 1, 1}, 'L', 3}}, {-2, -1, 0, 0},
       {false, false, true, true}, 3, {5, -1}, 3},
      {"no room until y's bound 10 comes down to 1 through its other row",
       {{{1, 1, 1, 0}, 'L', 6}, {{0, 0, 1, 1}, 'L', 1}}, {-2, -1, 0, 0},
       {false, false, false, true}, 10, {5, -1}, 1},
      {"a positive key never moves: nothing",
       {{{1, 1, 1, 0}, 'L', 20}, {{0, 0, 1, 1}, 'L', 3}}, {2, 1, 0, 0}, {false, false, true, true},
       3, {-1, -1}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(4, 0, 5, c.rows, c.cost);
    d.ub[2] = c.y_ub, d.ub[3] = 1;
    MipKernel k(d, c.isint);
    EXPECT_EQ(run(k, 0), c.fixed[0] < 0 ? 0 : 1);
    for (int j = 0; j < 2; ++j) {
      if (c.fixed[j] < 0) {
        EXPECT_TRUE(k.present(j)) << "column " << j;
      } else {
        EXPECT_FALSE(k.present(j)) << "column " << j;
        EXPECT_EQ(k.lb[j], c.fixed[j]) << "column " << j;
      }
    }
    EXPECT_DOUBLE_EQ(k.ub[2], c.y_ub_after);
    for (int v : k.colmarks_v) EXPECT_EQ(v, 0);
    expect_sums(k);
  }
}

TEST(DupSingletons, RandomIntegerRowsKeepTheOptimum) {
  std::mt19937 rng(107);
  std::uniform_int_distribution<int> coef(-2, 3), pick(0, 5), bit(0, 1), c(-3, 3);
  int changed = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 6;
    std::vector<DenseRow> rows(2);
    rows[0] = {std::vector<double>(n), bit(rng) ? 'L' : 'G', static_cast<double>(pick(rng))};
    rows[1] = {std::vector<double>(n), "LGE"[pick(rng) % 3], static_cast<double>(pick(rng) % 3)};
    std::vector<double> cost(n);
    for (int j = 0; j < 4; ++j) {  // singletons of row 0
      rows[0].coef[j] = j > 0 && bit(rng) ? rows[0].coef[j - 1] * (pick(rng) == 0 ? -1 : 1)
                                          : coef(rng) + (bit(rng) ? 0 : 4);
      cost[j] = j > 0 && bit(rng) ? cost[j - 1] * rows[0].coef[j] / (rows[0].coef[j - 1] ? rows[0].coef[j - 1] : 1)
                                  : c(rng);
    }
    for (int j = 4; j < n; ++j) {
      rows[0].coef[j] = coef(rng), rows[1].coef[j] = 1 + pick(rng) % 2, cost[j] = c(rng);
    }
    auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    for (int j = 0; j < n; ++j) d.ub[j] = 1 + pick(rng) % 3;
    MipKernel k(d, std::vector<bool>(n, true));
    const int r = run(k, 0);
    if (r == PRESOLVE_PASS_INFORUNB) continue;
    ASSERT_GE(r, 0) << "model " << t;
    changed += r > 0;
    expect_sums(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(changed, 50);
}

}  // namespace

namespace mippre_test {
namespace {

// Mixed models whose rows hold several continuous and integer singleton
// columns with equal or proportional costs, solved with the presolve off
// and on: the same status and optimum, and a point meeting every loaded
// row, bound and integrality.
TEST_F(PresolvedSolve, SingletonDuplicateModelsAgreeWithAndWithoutPresolve) {
  std::mt19937 rng(2107);
  std::uniform_int_distribution<int> coef(-3, 3), pick(0, 5), bit(0, 1);
  int optimal = 0;
  for (int t = 0; t < 300; ++t) {
    Spec s;
    const int n = 7, m = 3;
    s.rows.assign(m, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) {
      const bool single = j < 5;
      s.types += single ? (bit(rng) ? 'C' : 'I') : 'I';
      s.lb.push_back(0), s.ub.push_back(1 + pick(rng) % 4);
      if (single) {
        const int i = j < 3 ? 0 : 1;
        const double a = j % 2 && bit(rng) ? s.rows[i][j - 1] * (bit(rng) ? 2 : -1) : coef(rng) + 4;
        s.rows[i][j] = a;
        const double base = j > 0 && s.rows[i][j - 1] != 0 && bit(rng)
                                ? s.cost[j - 1] * a / s.rows[i][j - 1]
                                : coef(rng);
        s.cost.push_back(base);
      } else {
        for (int i = 0; i < m; ++i) s.rows[i][j] = coef(rng);
        s.cost.push_back(coef(rng));
      }
    }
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
