// Knapsack rows whose set groups interact through columns outside the row:
// forcing one set's 1 into the row can fix a column that another set's
// row shares, and the set check's "at least one group is on" rests on the
// row's own columns. Each case runs the row reduction on row 0 and checks
// that no point is let in (every point of the reduced model replays into
// the model) and that the optimum survives.
#include <gtest/gtest.h>

#include "gub_family_fixture.h"

namespace {

using gubtest::expect_no_point_let_in;
using gubtest::Index;
using gubtest::Work;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// kgub_pre on row 0; an infeasible answer must be right.
void reduce_row0(MipKernel &k, const tarvo_test::DenseMip &d) {
  gubtest::classify(k);
  Index ix(k);
  Work w(k, ix);
  const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
  if (s < 0) {
    EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value());
    return;
  }
  gubtest::expect_consistent(k);
  w.expect_cleared();
  expect_no_point_let_in(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

struct Case {
  const char *name;
  int n;
  std::vector<DenseRow> rows;
  bool row0_goes;  // the cardinality row is implied once its sets are forced
};

// Row 0 is a cardinality equality over two set groups: it needs one 1 from
// each set. Forcing the first set's 1 into the row fixes its other members
// out of it; when one of them lies in the second set's row with the other
// literal, that set has no 1 left for its group, so row 0 is not implied
// (here the model has no point at all) and must not be deleted.
TEST(GubKnapsackSets, ForcedCardinalityRowGoesOnlyWhenItsSetRowsImplyIt) {
  const std::vector<Case> cases = {
      // x0 + x1 + x2 + x3 = 2, x0 + x1 + (1 - x4) <= 1, x2 + x3 + x4 <= 1:
      // the first set fixes x4 = 1, which fills the second.
      {"shared column complemented in the first set", 5,
       {{{1, 1, 1, 1, 0}, 'E', 2}, {{1, 1, 0, 0, -1}, 'L', 0}, {{0, 0, 1, 1, 1}, 'L', 1}}, false},
      // The same with complemented members in the row and an equality set:
      // x1 - x2 + x5 + x7 = 1 over {x0, x1, 1 - x2, 1 - x4} and
      // {x4, x5, 1 - x6, x7}.
      {"complemented members and an equality set", 8,
       {{{0, 1, -1, 0, 0, 1, 0, 1}, 'E', 1},
        {{1, 1, -1, 0, -1, 0, 0, 0}, 'L', -1},
        {{0, 0, 0, 0, 1, 1, -1, 1}, 'E', 0}},
       false},
      // Two shared columns: the first set fixes x3 = x6 = 1, both in the
      // second set.
      {"two shared columns", 8,
       {{{1, 0, 1, 0, 0, 1, 0, 1}, 'E', 2},
        {{1, 0, 1, -1, 0, 0, -1, 0}, 'L', -1},
        {{0, 1, 0, 1, 0, 1, 1, 1}, 'L', 1}},
       false},
      // x4 in both sets with the same literal: fixing it at 0 leaves the
      // second set its 1, both set rows become x0 + x1 = 1 and x2 + x3 = 1
      // and add up to row 0.
      {"shared column with the same literal", 5,
       {{{1, 1, 1, 1, 0}, 'E', 2}, {{1, 1, 0, 0, 1}, 'L', 1}, {{0, 0, 1, 1, 1}, 'L', 1}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> cost(c.n);
    for (int j = 0; j < c.n; ++j) cost[j] = (j % 3) - 1.0;
    const auto d = make_dense_mip(c.n, 0, 1, c.rows, cost);
    MipKernel k(d, std::vector<bool>(c.n, true));
    reduce_row0(k, d);
    if (c.row0_goes) {
      EXPECT_FALSE(k.row_on(0));
      EXPECT_EQ(k.rowtype[1], 0);
      EXPECT_EQ(k.rowtype[2], 0);
    }
  }
}

// Row 0 is an equality with the binary x5 in no other row; at least one of
// its two set groups must be on (with both off, x5 would be -1). The set
// check tightens the row's slacks by that, and with them the row seemed to
// imply x5 >= 0, so x5 became the row's slack and the row a one-sided row
// that lets every set literal be 0. The bound rested on x5's own bound.
TEST(GubKnapsackSets, SetCheckSlacksMakeNoColumnTheRowsSlack) {
  const std::vector<Case> cases = {
      // x4 + x5 - x1 - x3 - x6 = -1 over {x1, x4} (in 1 - x0 + x1 + x4 = 1)
      // and {x3, x6} (in x3 + x6 + 1 - x7 = 1).
      {"equality sets", 8,
       {{{0, -1, 0, -1, 1, 1, -1, 0}, 'E', -1},
        {{-1, 1, 0, 0, 1, 0, 0, 0}, 'E', 0},
        {{0, 0, 0, 1, 0, 0, 1, -1}, 'E', 0}},
       false},
      // The same row over two inequality sets.
      {"inequality sets", 7,
       {{{0, -1, 0, -1, 1, 1, -1}, 'E', -1},
        {{1, 1, 0, 0, 1, 0, 0}, 'L', 1},
        {{0, 0, 1, 1, 0, 0, 1}, 'L', 1}},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (double c5 : {5.0, -5.0}) {
      std::vector<double> cost(c.n, 1.0);
      cost[5] = c5;
      const auto d = make_dense_mip(c.n, 0, 1, c.rows, cost);
      MipKernel k(d, std::vector<bool>(c.n, true));
      reduce_row0(k, d);
    }
  }
}

}  // namespace

namespace {

// A cardinality row that the invariant check rewrites through an equality
// set until one column is left hands that column's rows to the kernel,
// which may substitute the column by its partner in a doubleton equality:
// the partner then sits in the column's slot, and the column's mark was
// left behind (the driver's next row read a stale group).
TEST(GubKnapsackSets, RowRewrittenByTheKernelHandsItsMarksBack) {
  const std::vector<Case> cases = {
      // x3 + x4 = 2 with the set x3 + (1 - x4) = 1: x3 - x4 = 0 goes in,
      // 2 x3 = 2 is left, and the kernel substitutes x3 = x4.
      {"doubleton set", 5,
       {{{0, 0, 0, 1, 1}, 'E', 2}, {{0, 0, 0, 1, -1}, 'E', 0}, {{1, 1, 0, 0, 1}, 'L', 1}}, false},
      {"with a knapsack row", 8,
       {{{0, 0, 0, 1, 1, 0, 0, 0}, 'E', 2},
        {{0, 0, 0, 1, -1, 0, 0, 0}, 'E', 0},
        {{0, 0, 6, 0, 6, 0, 0, 7}, 'L', 9},
        {{1, 0, 3, 0, 0, 1, 0, 1}, 'L', 3},
        {{1, 0, 0, 0, 1, 0, 0, 1}, 'E', 1}},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = make_dense_mip(c.n, 0, 1, c.rows, std::vector<double>(c.n, -1.0));
    MipKernel k(d, std::vector<bool>(c.n, true));
    reduce_row0(k, d);
    EXPECT_FALSE(k.present(3) && k.present(4));
  }
}

}  // namespace
