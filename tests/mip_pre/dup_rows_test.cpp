// The duplicate-row pass on small working records: the verdicts on pairs
// of proportional rows, opposite inequalities collapsing into an equality
// or (with room) merging into one equality with a bounded slack column,
// dominated inequalities, singleton tails that a pair of equalities fixes,
// implied GUB rows, merged two-entry rows, and random models whose
// feasible set (or, with slack columns and tails, whose optimum) must stay.
#include <gtest/gtest.h>

#include <random>

#include "mip/presolve/mip_dup_rows.h"
#include "mip/presolve/mip_dup_rows_impl.h"
#include "common/mip_fixture.h"
#include "mip_pre/dup_rows_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct Case {
  const char *what;
  std::vector<DenseRow> rows;  // over two columns on [0, 4]
  int result;                  // of mip_dup_row
  std::vector<bool> kept;      // rows left
  char sense0;                 // sense of row 0 afterwards ('-' when deleted)
};

TEST(DuplicateRows, PairVerdicts) {
  const Case cases[] = {
      {"identical <= rows: the second goes", {{{1, 2}, 'L', 5}, {{1, 2}, 'L', 5}}, 1, {true, false},
       'L'},
      {"proportional <= rows: the weaker goes", {{{2, 4}, 'L', 12}, {{1, 2}, 'L', 5}}, 1,
       {false, true}, '-'},
      {"equalities that disagree", {{{1, 1}, 'E', 3}, {{2, 2}, 'E', 7}}, -1, {true, true}, 'E'},
      {"equalities that agree: the one of smaller rhs goes", {{{1, 1}, 'E', 3}, {{2, 2}, 'E', 6}},
       1, {false, true}, '-'},
      {"equality meets a scaled <= row of negative ratio",
       {{{1, 1}, 'E', 3}, {{-2, -2}, 'L', -5}}, 1, {true, false}, 'E'},
      {"equality outside a scaled <= row", {{{1, 1}, 'E', 3}, {{-2, -2}, 'L', -7}}, -1,
       {true, true}, 'E'},
      {"<= row implied by an equality listed second", {{{1, 1}, 'L', 4}, {{3, 3}, 'E', 9}}, 1,
       {false, true}, '-'},
      {"opposite rows with room but no slack room are left", {{{1, 1}, 'L', 5}, {{1, 1}, 'G', 3}},
       0, {true, true}, 'L'},
      {"opposite rows of negative ratio are left", {{{1, 1}, 'L', 5}, {{-1, -1}, 'L', -5}}, 0,
       {true, true}, 'L'},
      {"opposite rows without room become one equality", {{{1, 1}, 'L', 5}, {{2, 2}, 'G', 10}}, 1,
       {true, false}, 'E'},
      {"opposite rows that cross", {{{1, 1}, 'L', 5}, {{1, 1}, 'G', 6}}, -1, {true, true}, 'L'},
      {"dominated <= row over the same columns", {{{1, 1}, 'L', 3}, {{2, 1}, 'L', 10}}, 1,
       {true, false}, 'L'},
      {"a row without slack never hides one that cannot hold (the latter stays)",
       {{{1, 1}, 'L', 0}, {{2, 1}, 'L', -1}}, 1, {false, true}, '-'},
      {"rows of opposite signs are not compared", {{{1, 1}, 'L', 3}, {{2, -1}, 'L', 1}}, 0,
       {true, true}, 'L'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(2, 0, 4, c.rows, {-1, -1});
    MipKernel k(d, {true, true});
    int again = 0;
    const int r = run_dup_rows(k, &again);
    EXPECT_EQ(r, c.result);
    if (r < 0) continue;
    for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
    if (c.sense0 != '-') {
      EXPECT_EQ(k.rowtype[0], c.sense0 == 'E' ? 0 : c.sense0 == 'L' ? 1 : -1);
    }
    EXPECT_EQ(k.ps.ncons, k.m - (c.kept[0] ? 0 : 1) - (c.kept[1] ? 0 : 1));
  }
}

// Random models built with scaled copies and near-copies of their rows:
// the pass keeps the set of feasible points exactly.
TEST(DuplicateRows, RandomModelsKeepTheirFeasibleSet) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 6), pick(0, 5), bit(0, 1);
  const double scales[] = {1, 2, -1, 0.5, -3, 1};
  const char senses[] = "LGEL";
  int deleted = 0, infeasible = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 4;
    std::vector<DenseRow> rows;
    DenseRow base{std::vector<double>(n), senses[pick(rng) % 4], static_cast<double>(rhs(rng))};
    for (double &v : base.coef) v = coef(rng) ? coef(rng) : 1;
    rows.push_back(base);
    for (int copy = 0; copy < 3; ++copy) {
      const double f = scales[pick(rng)];
      DenseRow r = base;
      for (double &v : r.coef) v *= f;
      r.rhs = base.rhs * f + (bit(rng) ? coef(rng) : 0);
      r.sense = senses[pick(rng) % 4];
      if (copy == 2)  // a near-copy with one coefficient changed
        r.coef[pick(rng) % n] += 1;
      rows.push_back(r);
    }
    const auto d = make_dense_mip(n, 0, 3, rows, {1, -1, 2, -1});
    const auto before = tarvo_test::oracle_points(d);
    MipKernel k(d, std::vector<bool>(n, true));
    int again = 0;
    const int r = run_dup_rows(k, &again);
    if (r < 0) {
      EXPECT_TRUE(before.empty()) << "model " << t << " declared infeasible";
      ++infeasible;
      continue;
    }
    for (int i = 0; i < k.m; ++i) deleted += !k.row_on(i);
    EXPECT_EQ(tarvo_test::oracle_points(k.reduced()), before) << "model " << t;
    if (::testing::Test::HasFailure())
      for (int i = 0; i < d.m; ++i) {
        std::string row;
        for (int j = 0; j < n; ++j) row += std::to_string(d.at(i, j)) + " ";
        ADD_FAILURE() << row << d.sense[i] << " " << d.rhs[i] << (k.row_on(i) ? "" : " deleted")
                      << " now " << k.rowtype[i];
      }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(deleted, 100);
  EXPECT_GT(infeasible, 5);
}

// The tests' own call of a group test: no tails, no rows rewritten yet.
struct GroupCall {
  std::vector<int> tail, touched;
  duprows::ctx c;
  explicit GroupCall(MipKernel &k)
      : tail(k.m, 0),
        touched(k.m, 0),
        c{&k.pd, &k.ps, k.stack(), tail.data(), touched.data(), nullptr, 0, nullptr, 0} {}
};

// The reduced model over every column the pass left (appended slack
// columns included; their bounds are integral here, so the enumeration
// covers them).
tarvo_test::DenseMip reduced_all(const MipKernel &k) {
  tarvo_test::DenseMip r;
  const int n = k.lp.n;
  r.n = n;
  r.objsense = k.d.objsense, r.objconst = k.lp.objconst;
  for (int j = 0; j < n; ++j) {
    const bool on = k.colcnt[j] >= 0;
    r.lb.push_back(on ? k.lb[j] : 0.0), r.ub.push_back(on ? k.ub[j] : 0.0);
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

MipKernel with_room(const tarvo_test::DenseMip &d, std::vector<bool> isint, int slacks) {
  MipKernel k(d, std::move(isint), 8);
  grow_columns(k, slacks);
  return k;
}

TEST(DuplicateRows, OppositeRowsWithRoomMergeIntoAnEqualityWithSlack) {
  // x + y <= 5 and x + y >= 3, x, y in [0, 10].
  const auto d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 5}, {{1, 1}, 'G', 3}}, {-1, -1});
  {
    MipKernel k = with_room(d, {true, true}, 1);
    GroupCall g(k);
    int list[2] = {0, 1}, npairs = 0;
    EXPECT_EQ(duprows::check_dup_rows(g.c, 2, list, &npairs, 0), 0);
    EXPECT_EQ(npairs, 1);
    EXPECT_EQ(list[0], ~0);
    EXPECT_EQ(list[1], ~1);
    EXPECT_TRUE(k.row_on(0) && k.row_on(1));
    EXPECT_EQ(k.lp.n, 2);
  }
  MipKernel k = with_room(d, {true, true}, 1);
  EXPECT_EQ(run_dup_rows(k), 1);
  ASSERT_EQ(k.lp.n, 3);
  EXPECT_EQ(k.lb[2], 0.0);
  EXPECT_EQ(k.ub[2], 2.0);
  EXPECT_EQ(k.rowtype[0], 0);
  EXPECT_EQ(k.rhs[0], 5.0);
  EXPECT_FALSE(k.row_on(1));
  const std::vector<std::pair<int, double>> want{{0, 1.0}, {1, 1.0}, {2, 1.0}};
  EXPECT_EQ(k.row(0), want);
  EXPECT_EQ(k.ps.nvars, 3);
  expect_consistent(k);
  EXPECT_EQ(tarvo_test::oracle_optimum(reduced_all(k)), -5.0);
  k.cost[0] = k.cost[1] = 1;
  EXPECT_EQ(tarvo_test::oracle_optimum(reduced_all(k)), 3.0);
}

TEST(DuplicateRows, RangePairsThatStay) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
  } cases[] = {
      {"negative ratio, no width: neither equality nor merge",
       {{{1, 1}, 'L', 5}, {{-1, -1}, 'L', -5}}},
      {"negative ratio with width", {{{1, 1}, 'L', 5}, {{-1, -1}, 'L', -3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k = with_room(make_dense_mip(2, 0, 10, c.rows, {-1, -1}), {true, true}, 1);
    EXPECT_EQ(run_dup_rows(k), 0);
    EXPECT_TRUE(k.row_on(0) && k.row_on(1));
    EXPECT_EQ(k.lp.n, 2);
  }
}

// x + y + s = 4 against x + y = 3: s must be 1.
TEST(DuplicateRows, EqualitiesFixTheirTailColumn) {
  struct Case {
    double slo, sup;
    int result;
  } cases[] = {{0, 2, 1}, {2, 3, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slo);
    auto d = make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'E', 4}, {{1, 1, 0}, 'E', 3}}, {1, 2, 0});
    d.lb[2] = c.slo, d.ub[2] = c.sup;
    MipKernel k(d, {true, true, false});
    EXPECT_EQ(run_dup_rows(k), c.result);
    if (c.result < 0) continue;
    EXPECT_LT(k.colcnt[2], 0);
    EXPECT_EQ(k.lb[2], 1.0);
    EXPECT_FALSE(k.row_on(0));
    EXPECT_TRUE(k.row_on(1));
    expect_consistent(k);
    expect_replay(k, 3.0);
  }
}

// A tail-free equality fixes the core of a row with two tail columns:
// x + y + s + t <= 6 against 2x + 2y = 6 leaves s + t <= 3.
TEST(DuplicateRows, EqualityWithoutTailEmptiesTheOtherCore) {
  const auto d = make_dense_mip(4, 0, 3, {{{1, 1, 1, 1}, 'L', 6}, {{2, 2, 0, 0}, 'E', 6}},
                                {1, 1, -1, -2});
  MipKernel k(d, {true, true, true, true});
  EXPECT_EQ(run_dup_rows(k), 1);
  const std::vector<std::pair<int, double>> want{{2, 1.0}, {3, 1.0}};
  EXPECT_EQ(k.row(0), want);
  EXPECT_EQ(k.rhs[0], 3.0);
  expect_consistent(k);
  expect_replay(k, *tarvo_test::oracle_optimum(d));
}

// The two lists of the implied-GUB test: x binary, y in [0, 10], costs 0,
// every column in just these two rows.
TEST(ImpliedGubRows, FixingsAndStrippedBinaries) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    int result;
    std::vector<bool> fixed;  // x1..x3
    std::vector<std::pair<int, double>> row1;
  } cases[] = {
      {"the second row is larger on every binary: all fixed at 0",
       {{{2, 2, 2, 1}, 'L', 2}, {{4, 4, 4, 2}, 'L', 3}}, 1, {true, true, true}, {{3, 2.0}}},
      {"exchange fixes x2, x3; the second row loses its binary",
       {{{2, 2, 2, 1}, 'L', 2}, {{1, 1, 1, 2}, 'L', 2}}, 2, {false, true, true}, {{3, 2.0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(4, 0, 1, c.rows, {0, 0, 0, 0});
    d.ub[3] = 10;
    MipKernel k(d, {true, true, true, false});
    GroupCall g(k);
    int list[2] = {0, 1};
    EXPECT_EQ(duprows::check_imp_gub_rows(g.c, 2, list), c.result);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(k.colcnt[j] < 0, c.fixed[j]) << "x" << j + 1;
      if (c.fixed[j]) {
        EXPECT_EQ(k.lb[j], 0.0);
        EXPECT_EQ(k.ub[j], 0.0);
      }
    }
    if (c.result == 2) {
      EXPECT_TRUE(k.row_on(1));
      std::vector<std::pair<int, double>> live;
      for (auto [j, v] : k.row(1))
        if (k.colcnt[j] >= 0) live.push_back({j, v});
      EXPECT_EQ(live, c.row1);
      EXPECT_EQ(k.rhs[1], 2.0);
    }
  }
}

// -10b + y <= 0 and -2b + y <= 4 (b binary, stored first; class 12):
// one row -6b + y <= 0.
TEST(TwoEntryRows, PairMergesIntoOneRow) {
  auto d = make_dense_mip(2, 0, 10, {{{-10, 1}, 'L', 0}, {{-2, 1}, 'L', 4}}, {1, -1});
  d.ub[0] = 1;
  MipKernel k(d, {true, true});
  k.rowclass[0] = k.rowclass[1] = RCLS_VARBOUND;
  EXPECT_EQ(run_dup_rows(k), 1);
  EXPECT_FALSE(k.row_on(1));
  const std::vector<std::pair<int, double>> want{{0, -6.0}, {1, 1.0}};
  EXPECT_EQ(k.row(0), want);
  EXPECT_EQ(k.rhs[0], 0.0);
  EXPECT_EQ(k.rowtype[0], 1);
  expect_consistent(k);
  expect_replay(k, *tarvo_test::oracle_optimum(d));
}

// Random groups of scaled copies of one row, with singleton tails on some
// copies, room for slack columns, binaries and two-entry rows: the optimum
// stays, every count agrees with a recount, and the reduced optimum maps
// back onto a point of the original model.
TEST(DuplicateRows, RandomGroupsWithTailsKeepTheOptimum) {
  std::mt19937 rng(58);
  std::uniform_int_distribution<int> coef(-2, 3), rhs(0, 6), pick(0, 5), bit(0, 1);
  const double scales[] = {1, 2, -1, 1, -2, 1};
  const char senses[] = "LGEL";
  int changed = 0, infeasible = 0, slacked = 0, tails_gone = 0;
  for (int t = 0; t < 1000; ++t) {
    const int core = 2 + bit(rng), ntail = 2, n = core + ntail;
    std::vector<DenseRow> rows;
    DenseRow base{std::vector<double>(n, 0.0), senses[pick(rng) % 4],
                  static_cast<double>(rhs(rng))};
    for (int j = 0; j < core; ++j) base.coef[j] = coef(rng) ? coef(rng) : 1;
    rows.push_back(base);
    for (int copy = 0; copy < 2; ++copy) {
      const double f = scales[pick(rng)];
      DenseRow r = base;
      for (double &v : r.coef) v *= f;
      r.rhs = base.rhs * f + (bit(rng) ? coef(rng) : 0);
      r.sense = senses[pick(rng) % 4];
      if (bit(rng)) r.coef[core + copy] = coef(rng) ? coef(rng) : 1;  // a tail entry
      rows.push_back(r);
    }
    auto d = make_dense_mip(n, 0, 3, rows, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) d.cost[j] = coef(rng);
    if (bit(rng)) d.ub[core] = 1, d.ub[core + 1] = 1;  // binary tails
    const auto opt = tarvo_test::oracle_optimum(d);
    MipKernel k = with_room(d, std::vector<bool>(n, true), 2);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = run_dup_rows(k);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value()) << "model " << t << " declared infeasible";
      ++infeasible;
      continue;
    }
    ASSERT_EQ(r == 0 || r == 1, true) << "model " << t;
    changed += r;
    slacked += k.lp.n > n;
    tails_gone += k.colcnt[core] < 0 || k.colcnt[core + 1] < 0;
    expect_consistent(k);
    const auto red = reduced_all(k);
    std::vector<double> xr;
    const auto ropt = tarvo_test::oracle_optimum(red, &xr);
    ASSERT_EQ(ropt.has_value(), opt.has_value()) << "model " << t;
    if (!opt) continue;
    EXPECT_NEAR(*ropt, *opt, 1e-9) << "model " << t;
    std::vector<double> x(k.lp.n, 0.0);
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    x.resize(n);
    EXPECT_TRUE(tarvo_test::oracle_feasible(d, x, 1e-7)) << "model " << t;
    EXPECT_NEAR(tarvo_test::oracle_objective(d, x), *opt, 1e-9) << "model " << t;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(changed, 300);
  EXPECT_GT(infeasible, 50);
  EXPECT_GT(slacked, 20);
  EXPECT_GT(tails_gone, 20);
}

// A counting row against a knapsack row over the same binaries.
TEST(CountingRows, ReferenceAgainstKnapsack) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    std::vector<int> classes;
    int result;
    std::vector<bool> kept;
    int fixed;      // column fixed at 0, -1 none
    char sense0;    // of row 0 afterwards
  } cases[] = {
      {"a literal the knapsack cannot afford beside the others is fixed",
       {{{1, 1, 1}, 'L', 1}, {{3, 4, 5}, 'G', 4}}, {RCLS_SETPACK, RCLS_KNAPSACK}, 1,
       {true, true}, 0, 'L'},
      {"the count becomes exact",
       {{{1, 1, 1}, 'L', 2}, {{3, 3, 3}, 'G', 6}}, {RCLS_BIN_UNIT, RCLS_KNAPSACK}, 1,
       {true, true}, -1, 'E'},
      {"any two literals fit: the knapsack row goes",
       {{{1, 1, 1}, 'L', 2}, {{2, 2, 3}, 'L', 9}}, {RCLS_BIN_UNIT, RCLS_KNAPSACK}, 1,
       {true, false}, -1, 'L'},
      {"the knapsack allows at most one: the count row goes",
       {{{1, 1, 1}, 'L', 2}, {{3, 4, 5}, 'L', 6}}, {RCLS_BIN_UNIT, RCLS_KNAPSACK}, 1,
       {false, true}, -1, '-'},
      {"a knapsack equality bounds the count: the count row goes",
       {{{1, 1, 1}, 'L', 2}, {{2, 2, 3}, 'E', 4}}, {RCLS_BIN_UNIT, RCLS_KNAPSACK}, 1,
       {false, true}, -1, '-'},
      {"an equality count row is kept against an equality knapsack",
       {{{1, 1, 1}, 'E', 2}, {{1, 1, 3}, 'E', 3}}, {RCLS_BIN_UNIT, RCLS_KNAPSACK}, 0,
       {true, true}, -1, 'E'},
      {"mixed signs are not compared",
       {{{1, 1, 1}, 'L', 1}, {{3, -4, 5}, 'G', 4}}, {RCLS_SETPACK, RCLS_KNAPSACK}, 0,
       {true, true}, -1, 'L'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(3, 0, 1, c.rows, {1, 2, 3});
    MipKernel k(d, {true, true, true});
    for (int i = 0; i < 2; ++i) k.rowclass[i] = static_cast<char>(c.classes[i]);
    const auto opt = tarvo_test::oracle_optimum(d);
    GroupCall g(k);
    std::vector<int> scratch(64), ds(64);
    std::vector<double> dd(64);
    g.c.scratch = scratch.data(), g.c.nscratch = scratch.size();
    g.c.dscratch = dd.data(), g.c.ndscratch = dd.size();
    int list[2] = {0, 1};
    EXPECT_EQ(duprows::check_sknap_rows(g.c, 2, list), c.result);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(k.colcnt[j] < 0, j == c.fixed) << "column " << j;
    if (c.sense0 != '-') {
      EXPECT_EQ(k.rowtype[0], c.sense0 == 'E' ? 0 : c.sense0 == 'L' ? 1 : -1);
    }
    if (opt) expect_replay(k, *opt);
  }
}

// A cover row and a switching row of the opposite orientation over the
// same binaries merge into one equality with a slack column; the switching
// coefficient is looked for first, and without one nothing happens.
TEST(CountingRows, CoverAgainstSwitchingRow) {
  // x1 + x2 - y >= 0 (y forces some x) and x1 + x2 - 2y <= 0.
  const auto d = make_dense_mip(3, 0, 1, {{{1, 1, -1}, 'G', 0}, {{1, 1, -2}, 'L', 0}},
                                {-1, -2, 1});
  MipKernel k = with_room(d, {true, true, true}, 1);
  k.rowclass[0] = RCLS_COVER, k.rowclass[1] = RCLS_SWITCHK;
  EXPECT_EQ(run_dup_rows(k), 1);
  EXPECT_FALSE(k.row_on(0));
  ASSERT_EQ(k.lp.n, 4);
  EXPECT_EQ(k.rowtype[1], 0);
  EXPECT_EQ(k.ub[3], 1.0);
  expect_consistent(k);
  std::vector<double> xr;
  EXPECT_EQ(tarvo_test::oracle_optimum(reduced_all(k), &xr), tarvo_test::oracle_optimum(d));
}

// The pass classes its rows afresh: a cover row x + y + z <= 2 and a
// switching row -2 x + y + z <= 0 whose y and z were fixed at 0 read
// x <= 2 and -2 x <= 0 with their old classes still set. Read by those
// classes the pair merged into -2 x + s = 0 with s in [0, 1], which holds
// x at 0 and lost the optimum -1 at x = 1.
TEST(CountingRows, RowsLeftBehindTheirClassesAreNotMerged) {
  const auto d = make_dense_mip(1, 0, 1, {{{1}, 'L', 2}, {{-2}, 'L', 0}}, {-1});
  MipKernel k = with_room(d, {true}, 1);
  k.rowclass[0] = RCLS_COVER_R, k.rowclass[1] = RCLS_SWITCHK;
  run_dup_rows(k);
  EXPECT_EQ(k.lp.n, 1);
  expect_consistent(k);
  EXPECT_EQ(tarvo_test::oracle_optimum(reduced_all(k)), -1.0);
}

// Random counting rows with knapsack rows over the same binaries, classed
// as the presolve classes them: the optimum stays and maps back.
TEST(CountingRows, RandomPairsKeepTheOptimum) {
  std::mt19937 rng(105);
  std::uniform_int_distribution<int> mag(1, 6), small(0, 3), bit(0, 1), pick(0, 2);
  const char senses[] = "LGE";
  int changed = 0;
  for (int t = 0; t < 3000; ++t) {
    const int n = 3 + bit(rng);
    DenseRow cnt{std::vector<double>(n), senses[pick(rng)], static_cast<double>(small(rng))};
    std::vector<int> sg(n);
    for (int j = 0; j < n; ++j) sg[j] = bit(rng) && t % 3 == 0 ? -1 : 1, cnt.coef[j] = sg[j];
    std::vector<DenseRow> rows{cnt};
    for (int r = 0; r < 1 + bit(rng); ++r) {
      const int flip = bit(rng) ? -1 : 1;
      DenseRow k{std::vector<double>(n), senses[pick(rng)], static_cast<double>(mag(rng) + small(rng))};
      for (int j = 0; j < n; ++j) k.coef[j] = flip * sg[j] * (bit(rng) ? 1 : mag(rng));
      k.rhs *= flip;
      rows.push_back(k);
    }
    auto d = make_dense_mip(n, 0, 1, rows, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) d.cost[j] = mag(rng) - 3;
    const auto opt = tarvo_test::oracle_optimum(d);
    MipKernel k = with_room(d, std::vector<bool>(n, true), 2);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    // Every other model counts as one of many integers, so a count row may
    // be rewritten as a cover row instead of being deleted.
    if (t % 2) k.ps.nint += 100;
    const int r = run_dup_rows(k);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value()) << "model " << t;
      continue;
    }
    changed += r;
    expect_consistent(k);
    std::vector<double> xr;
    const auto ropt = tarvo_test::oracle_optimum(reduced_all(k), &xr);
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
      std::string costs;
      for (int j = 0; j < n; ++j) costs += std::to_string(d.cost[j]) + " ";
      ADD_FAILURE() << "model " << t << " costs " << costs;
      return;
    }
  }
  EXPECT_GT(changed, 100);
}

// Fixing a literal may take other columns along (a set-packing row it
// consumes); a later fixing of such a column must leave the row sums
// alone. (An infeasible model: 4x1 + x2 + x3 - x4 >= 9 cannot hold.)
TEST(CountingRows, FixingsOfColumnsAlreadyGoneKeepTheSums) {
  const auto d = make_dense_mip(4, 0, 1,
                                {{{1, 1, 1, -1}, 'L', 2},
                                 {{4, 1, 1, -1}, 'G', 9},
                                 {{-1, -1, -1, 1}, 'L', -2}},
                                {3, 1, 2, -1});
  MipKernel k = with_room(d, {true, true, true, true}, 2);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  const int r = run_dup_rows(k);
  EXPECT_TRUE(r == -1 || r == 0 || r == 1);
  expect_consistent(k);
}

// Switching rows over y (binary) and x1, x2 in [0, 10]: y = 0 forces
// x = 0 in the first row, which is redundant at y = 1.
TEST(SwitchRows, PairVerdicts) {
  struct Case {
    const char *what;
    DenseRow other;
    int result;
    std::vector<bool> kept;
    std::vector<std::pair<int, double>> row1;  // afterwards, when kept
    double rhs1;
  } cases[] = {
      {"a second pure switch goes", {{-30, 1, 1}, 'L', 0}, 1, {true, false}, {}, 0},
      {"a tighter switch replaces the first", {{-15, 1, 1}, 'L', 0}, 1, {false, true},
       {{0, -15.0}, {1, 1.0}, {2, 1.0}}, 0},
      {"a row with room at y = 0 is tightened and replaces it", {{-5, 1, 1}, 'L', 3}, 1,
       {false, true}, {{0, -8.0}, {1, 1.0}, {2, 1.0}}, 0},
      {"a row that forces y = 1 is not tightened (dominance then drops the switch)",
       {{-5, 1, 1}, 'L', -1}, 1, {false, true},
       {{0, -5.0}, {1, 1.0}, {2, 1.0}}, -1},
      {"a row switched the other way is left", {{5, 1, 1}, 'L', 12}, 0, {true, true},
       {{0, 5.0}, {1, 1.0}, {2, 1.0}}, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(3, 0, 10, {{{-20, 1, 1}, 'L', 0}, c.other}, {3, -1, -2});
    d.ub[0] = 1;
    MipKernel k(d, {true, true, true});
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const auto opt = tarvo_test::oracle_optimum(d);
    EXPECT_EQ(run_dup_rows(k), c.result);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
    if (c.kept[1]) {
      EXPECT_EQ(k.row(1), c.row1);
      EXPECT_EQ(k.rhs[1], c.rhs1);
    }
    expect_consistent(k);
    ASSERT_TRUE(opt.has_value());
    expect_replay(k, *opt);
  }
}

// Random pairs of switching rows: the optimum stays and maps back.
TEST(SwitchRows, RandomPairsKeepTheOptimum) {
  std::mt19937 rng(27);
  std::uniform_int_distribution<int> big(1, 8), side(-1, 3), bit(0, 1), cost(-3, 3);
  int changed = 0;
  for (int t = 0; t < 2000; ++t) {
    std::vector<DenseRow> rows;
    for (int r = 0; r < 2 + bit(rng); ++r) {
      const int flip = bit(rng) ? -1 : 1;  // the binary switches the other way
      DenseRow row{{flip > 0 ? -static_cast<double>(big(rng)) : big(rng), 1.0 + bit(rng), 1.0},
                   bit(rng) ? 'L' : 'G', static_cast<double>(flip > 0 ? side(rng) : big(rng))};
      if (row.sense == 'G')
        for (double &v : row.coef) v = -v;
      if (row.sense == 'G') row.rhs = -row.rhs;
      rows.push_back(row);
    }
    auto d = make_dense_mip(3, 0, 3, rows, {static_cast<double>(cost(rng)), -1, -1});
    d.ub[0] = 1;
    const auto opt = tarvo_test::oracle_optimum(d);
    MipKernel k(d, {true, true, true});
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = run_dup_rows(k);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value()) << "model " << t;
      continue;
    }
    changed += r;
    expect_consistent(k);
    if (opt) expect_replay(k, *opt);
    else EXPECT_FALSE(tarvo_test::oracle_optimum(k.reduced()).has_value()) << "model " << t;
    if (::testing::Test::HasFailure()) {
      for (int i = 0; i < d.m; ++i)
        ADD_FAILURE() << d.at(i, 0) << " " << d.at(i, 1) << " " << d.at(i, 2) << " " << d.sense[i]
                      << " " << d.rhs[i] << " class " << k.cls(i);
      return;
    }
  }
  EXPECT_GT(changed, 200);
}

// Z + W >= 0.5 and Z - 2W <= 0.5 (Z integer, W continuous, both on
// [0, 10]) meet at W = 0 in Z = 0.5. Z = 1 fits from W = 0.25 on (the
// upper line rises twice as fast as the lower one falls), so that is the
// bound, not the 0.5 at which Z = 0 would fit.
TEST(DuplicateRows, TwoLinesRaiseTheBoundToTheFirstIntegerPoint) {
  const auto d = make_dense_mip(2, 0, 10, {{{-2, 1}, 'L', 0.5}, {{1, 1}, 'G', 0.5}}, {1, 1});
  MipKernel k(d, {false, true});
  EXPECT_EQ(run_dup_rows(k), 1);
  EXPECT_DOUBLE_EQ(k.lb[0], 0.25);
  EXPECT_TRUE(k.row_on(0) && k.row_on(1));
  expect_consistent(k);
}

// A switching row without a coefficient above 1.5 facing a cover row of
// the other orientation: no slack merge is tried and no row is deleted
// twice (the cover row's count becomes exact instead).
TEST(CountingRows, SwitchingRowWithoutSwitchCoefficientIsNotMerged) {
  const auto d = make_dense_mip(3, 0, 1, {{{1, 1, -1}, 'G', 0}, {{1, 1, -1}, 'L', 0}},
                                {-1, -2, 1});
  MipKernel k = with_room(d, {true, true, true}, 1);
  k.rowclass[0] = RCLS_COVER, k.rowclass[1] = RCLS_SWITCHK;
  EXPECT_EQ(run_dup_rows(k), 1);
  EXPECT_EQ(k.lp.n, 3);
  EXPECT_EQ(k.ps.ncons, static_cast<int>(k.row_on(0)) + static_cast<int>(k.row_on(1)));
  EXPECT_EQ(k.rowtype[0], 0);
  expect_consistent(k);
  expect_replay(k, *tarvo_test::oracle_optimum(d));
}

}  // namespace
