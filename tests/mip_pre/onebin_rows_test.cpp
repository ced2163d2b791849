// Rows with one binary over a common expression: the bound column that a
// cardinality row over the members' literals yields (and the cases where
// it must not be made), and the pairwise verdicts: conflict edges from
// rows bounding the expression from opposite sides, a two-binary GUB row
// those rows make redundant, and a member implied by another.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_onebin_rows.h"
#include "mip_pre/dup_rows_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Columns b1, b2 binary, x1, x2 integer in [0, 10]; row classes given.
struct OneBin {
  MipKernel k;
  cgraph *g;
  OneBin(const std::vector<DenseRow> &rows, const std::vector<int> &classes, int slacks = 0)
      : k(model(rows), {true, true, true, true}, 8), g(cgraph_create(4, 64)) {
    if (slacks) grow_columns(k, slacks);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(classes[i]);
    k.pd.cg = g;
  }
  ~OneBin() { cgraph_destroy(&g); }
  static tarvo_test::DenseMip model(const std::vector<DenseRow> &rows) {
    auto d = make_dense_mip(4, 0, 10, rows, {1, 2, -1, -1});
    d.ub[0] = d.ub[1] = 1;
    return d;
  }
  int run() { return mip_dup_check_onebin_rows(&k.pd, &k.ps); }
};

// b1 => x1 + x2 >= 3 and b2 => x1 + x2 >= 5 with b1 + b2 >= 1: the
// expression is at least 3 in any case.
const std::vector<DenseRow> kCard = {{{-3, 0, 1, 1}, 'G', 0},
                                     {{0, -5, 1, 1}, 'G', 0},
                                     {{1, 1, 0, 0}, 'G', 1}};
const std::vector<int> kCardClasses = {RCLS_MIX1BIN, RCLS_MIX1BIN, RCLS_BIN_UNIT};

TEST(OneBinaryRows, CardinalityRowGivesABoundColumn) {
  OneBin t(kCard, kCardClasses, 1);
  MipKernel &k = t.k;
  const int rows = k.ps.ncons;
  EXPECT_EQ(t.run(), 2);
  EXPECT_EQ(k.ps.ncons, rows);  // C = 1: no row goes
  ASSERT_EQ(k.lp.n, 5);
  EXPECT_EQ(k.lb[4], 3.0);
  EXPECT_GE(k.ub[4], 1e30);
  const std::vector<std::pair<int, double>> def{{2, 1.0}, {3, 1.0}, {4, -1.0}};
  EXPECT_EQ(k.row(0), def);
  EXPECT_EQ(k.rowtype[0], 0);
  EXPECT_EQ(k.rhs[0], 0.0);
  const std::vector<std::pair<int, double>> link{{1, -2.0}, {4, 1.0}};
  EXPECT_EQ(k.row(1), link);
  EXPECT_EQ(k.rowtype[1], -1);
  EXPECT_EQ(k.rhs[1], 3.0);
  expect_consistent(k);
}

TEST(OneBinaryRows, NoBoundColumnWithoutRoomOrBeyondTheRecords) {
  struct Case {
    const char *what;
    int slacks;
    double card_rhs;
  } cases[] = {{"no room for a column", 0, 1}, {"C = 3 of two records", 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DenseRow> rows = kCard;
    rows[2].rhs = c.card_rhs;
    OneBin t(rows, kCardClasses, c.slacks);
    const std::vector<std::pair<int, double>> r0 = t.k.row(0), r1 = t.k.row(1);
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.k.lp.n, 4);
    EXPECT_EQ(t.k.row(0), r0);
    EXPECT_EQ(t.k.row(1), r1);
    EXPECT_TRUE(t.k.row_on(0) && t.k.row_on(1) && t.k.row_on(2));
  }
}

TEST(OneBinaryRows, PairVerdicts) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    std::vector<int> classes;
    int status;
    std::vector<bool> kept;
    bool edge;  // between b1 and b2
  } cases[] = {
      {"opposite sides, both at one impossible: the two-term GUB row goes",
       {{{-3, 0, 1, 1}, 'G', 0}, {{0, 4, 1, 1}, 'L', 5}, {{1, 1, 0, 0}, 'L', 1}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN, RCLS_SETPACK}, 1, {true, true, false}, true},
      {"opposite sides without a GUB row: an edge only",
       {{{-3, 0, 1, 1}, 'G', 0}, {{0, 4, 1, 1}, 'L', 5}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN}, 0, {true, true}, true},
      {"same side: the weaker member goes",
       {{{-3, 0, 1, 1}, 'G', 1}, {{0, -2, 1, 1}, 'G', 5}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN}, 1, {false, true}, false},
      {"an equality member is never deleted",
       {{{-3, 0, 1, 1}, 'E', 6}, {{0, -2, 1, 1}, 'L', 4}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN}, 0, {true, true}, false},
      {"both members over the same binary are not compared",
       {{{-3, 0, 1, 1}, 'G', 0}, {{4, 0, 1, 1}, 'L', 5}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN}, 0, {true, true}, false},
      {"a row with two binaries is no candidate",
       {{{-3, 1, 1, 1}, 'G', 0}, {{0, 4, 1, 1}, 'L', 5}},
       {RCLS_MIX1BIN, RCLS_MIX1BIN}, 0, {true, true}, false},
      {"a class outside the list is no candidate",
       {{{-3, 0, 1, 1}, 'G', 0}, {{0, 4, 1, 1}, 'L', 5}},
       {RCLS_MIX1BIN, RCLS_MIXED}, 0, {true, true}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OneBin t(c.rows, c.classes);
    const auto opt = tarvo_test::oracle_optimum(t.k.d);
    EXPECT_EQ(t.run(), c.status);
    for (int i = 0; i < t.k.m; ++i) EXPECT_EQ(t.k.row_on(i), c.kept[i]) << "row " << i;
    EXPECT_EQ(cgraph_exsist_egde(t.g, 0, 1) != 0, c.edge);
    expect_consistent(t.k);
    ASSERT_TRUE(opt.has_value());
    expect_replay(t.k, *opt);
  }
}

TEST(OneBinaryRows, SameGubRowAndItsComplementFlags) {
  // b1 + b2 <= 1 (class 3) and -b1 - x1 >= -1 (class 15 reading): only the
  // first holds both binaries.
  OneBin t({{{1, 1, 0, 0}, 'L', 1}, {{1, -1, 0, 0}, 'L', 0}, {{1, 0, 1, 0}, 'L', 5}},
           {RCLS_SETPACK, RCLS_MIXED, RCLS_SETPACK});
  std::vector<int> work(3, 7);
  int ca = -1, cb = -1;
  EXPECT_EQ(mip_check_if_same_gub(&t.k.pd, 0, 1, work.data(), &ca, &cb), 1);
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 0);
  t.k.rowclass[1] = RCLS_SETPACK_R;  // now two GUB rows hold both
  EXPECT_EQ(mip_check_if_same_gub(&t.k.pd, 0, 1, work.data(), &ca, &cb), 0);
  t.k.rowclass[0] = RCLS_MIXED;
  EXPECT_EQ(mip_check_if_same_gub(&t.k.pd, 0, 1, work.data(), &ca, &cb), 2);
  EXPECT_EQ(ca, 1);  // -1 * 1 < 0
  EXPECT_EQ(cb, 0);
}

// The reduced model over every column, an added bound column capped at
// the largest value its defining row allows (it equals an integer
// expression of columns in [0, 3], so the enumeration stays exact).
tarvo_test::DenseMip reduced_capped(const MipKernel &k, double cap) {
  tarvo_test::DenseMip r;
  const int n = k.lp.n;
  r.n = n, r.objsense = k.d.objsense, r.objconst = k.lp.objconst;
  for (int j = 0; j < n; ++j) {
    const bool on = k.colcnt[j] >= 0;
    r.lb.push_back(on ? k.lb[j] : 0.0);
    r.ub.push_back(on ? std::min(k.ub[j], cap) : 0.0);
    r.cost.push_back(on ? k.cost[j] : 0.0);
  }
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    std::vector<double> row(n, 0.0);
    for (auto [j, v] : k.row(i))
      if (k.colcnt[j] >= 0) row[j] = v;
    r.a.insert(r.a.end(), row.begin(), row.end());
    const int t = k.rowtype[i];
    r.sense.push_back(t == 0 ? 'E' : t == 1 ? 'L' : t == -1 ? 'G' : 'N');
    r.rhs.push_back(k.rhs[i]);
    ++r.m;
  }
  return r;
}

// Random groups of one-binary rows over a common expression of x1, x2 in
// [0, 3] (thresholds forced by literals, upper bounds, scaled and
// mirrored copies) with a cardinality row over the binaries: the optimum
// stays, and mapped back it is a point of the original model.
TEST(OneBinaryRows, RandomGroupsKeepTheOptimum) {
  std::mt19937 rng(110);
  std::uniform_int_distribution<int> thr(1, 6), bit(0, 1), scale(1, 3), cost(-2, 3);
  int changed = 0, columns = 0;
  for (int t = 0; t < 2000; ++t) {
    const int nb = 2 + bit(rng), n = nb + 2;
    std::vector<DenseRow> rows;
    for (int b = 0; b < nb; ++b) {
      DenseRow r{std::vector<double>(n, 0.0), 'G', 0.0};
      const double f = scale(rng), J = thr(rng);
      r.coef[nb] = f, r.coef[nb + 1] = 2 * f;
      if (bit(rng)) {
        r.coef[b] = -J * f;  // b = 1 forces the expression up to J
      } else if (bit(rng)) {
        r.coef[b] = J * f, r.rhs = J * f;  // b = 0 forces it
      } else {
        r.sense = 'L', r.coef[b] = J * f, r.rhs = 8 * f;  // b = 1 caps it
      }
      if (bit(rng)) {  // the mirrored reading of the same row
        for (double &v : r.coef) v = -v;
        r.rhs = -r.rhs, r.sense = r.sense == 'G' ? 'L' : 'G';
      }
      rows.push_back(r);
    }
    DenseRow card{std::vector<double>(n, 0.0), 'G', static_cast<double>(1 + bit(rng) * bit(rng))};
    for (int b = 0; b < nb; ++b) card.coef[b] = 1;
    rows.push_back(card);
    auto d = make_dense_mip(n, 0, 3, rows, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) d.cost[j] = cost(rng);
    for (int b = 0; b < nb; ++b) d.ub[b] = 1;
    const auto opt = tarvo_test::oracle_optimum(d);
    MipKernel k(d, std::vector<bool>(n, true), 8);
    grow_columns(k, 1);
    cgraph *g = cgraph_create(n, 64);
    k.pd.cg = g;
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_dup_check_onebin_rows(&k.pd, &k.ps);
    cgraph_destroy(&g);
    k.pd.cg = nullptr;
    changed += r > 0, columns += k.lp.n > n;
    expect_consistent(k);
    std::vector<double> xr;
    const auto ropt = tarvo_test::oracle_optimum(reduced_capped(k, 9), &xr);
    EXPECT_EQ(ropt.has_value(), opt.has_value()) << "model " << t;
    if (opt && ropt) {
      EXPECT_NEAR(*ropt, *opt, 1e-9) << "model " << t;
      std::vector<double> x(k.lp.n, 0.0);
      int status = -1;
      mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
      ASSERT_EQ(status, 0);
      x.resize(n);
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, x, 1e-7)) << "model " << t;
    }
    if (::testing::Test::HasFailure()) {
      for (int i = 0; i < d.m; ++i) {
        std::string row;
        for (int j = 0; j < n; ++j) row += std::to_string(d.at(i, j)) + " ";
        ADD_FAILURE() << row << d.sense[i] << " " << d.rhs[i] << " class " << k.cls(i);
      }
      return;
    }
  }
  EXPECT_GT(changed, 100);
  EXPECT_GT(columns, 20);
}

}  // namespace
