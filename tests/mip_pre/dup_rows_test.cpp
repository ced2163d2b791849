// The duplicate-row pass on small working records: the verdicts on pairs
// of proportional rows, opposite inequalities collapsing into an equality,
// dominated inequalities, and random models whose feasible set must stay
// exactly the same (deleting a row may only drop a row that others imply).
#include <gtest/gtest.h>

#include <random>

#include "mip/presolve/mip_dup_rows.h"
#include "common/mip_fixture.h"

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
      {"opposite rows with room are left (no slack column)", {{{1, 1}, 'L', 5}, {{1, 1}, 'G', 3}},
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
    const int r = mip_dup_row(&k.pd, &k.ps, &again);
    EXPECT_EQ(r, c.result);
    if (r < 0) continue;
    for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
    if (c.sense0 != '-') EXPECT_EQ(k.rowtype[0], c.sense0 == 'E' ? 0 : c.sense0 == 'L' ? 1 : -1);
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
    const int r = mip_dup_row(&k.pd, &k.ps, &again);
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

}  // namespace
