// Knapsack rows read against GUB sets: equality sets substituted out of a
// row, cardinality rows over sets settled, GLB rows giving conflict edges.
// Every case checks the matrices and counts afterwards, that the borrowed
// marks come back cleared, and that the reduced model keeps the optimum.
#include <gtest/gtest.h>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "mip/presolve/mip_red_util.h"

namespace {

using gubtest::Index;
using gubtest::Work;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct SubstCase {
  const char *name;
  std::vector<DenseRow> rows;  // row 0 is reduced, the rest are set rows
  std::vector<double> coefs;   // row 0 afterwards
  double rhs;                  // its right-hand side afterwards
  int status;
};

TEST(GubKnapsack, SubstitutesEqualitySetsOutOfARow) {
  // Column 3 is continuous without an upper bound in row 0: the row's
  // maximum activity is infinite, so the checks that follow the
  // substitution leave the row alone and the cases show the substitution
  // by itself.
  const std::vector<SubstCase> cases = {
      {"equal coefficients", {{{3, 3, 5, 1}, 'L', 9}, {{1, 1, 0, 0}, 'E', 1}}, {0, 0, 5, 1}, 6, 1},
      {"two at the minimum", {{{3, 3, 7, 1}, 'L', 8}, {{1, 1, 1, 0}, 'E', 1}}, {0, 0, 4, 1}, 5, 1},
      // Members with negative coefficients move their common part into
      // the side as it is: y <= 2 (one of x0, x1 is 1).
      {"negative coefficients", {{{-2, -2, 1, 1}, 'L', 0}, {{1, 1, 0, 0}, 'E', 1}},
       {0, 0, 1, 1}, 2, 1},
      // x1 complemented in the set (x0 + (1 - x1) = 1): 3 x0 - 3 x1 is
      // 3 (literal sum) - 3 = 0.
      {"complemented member", {{{3, -3, 5, 1}, 'L', 9}, {{1, -1, 0, 0}, 'E', 0}},
       {0, 0, 5, 1}, 9, 1},
      {"common part too large",
       {{{20000, 20000, 20004, 1}, 'L', 30000}, {{1, 1, 1, 0}, 'E', 1}},
       {20000, 20000, 20004, 1}, 30000, 0},
      {"inequality set", {{{3, 3, 5, 1}, 'L', 9}, {{1, 1, 0, 0}, 'L', 1}}, {3, 3, 5, 1}, 9, 0},
  };
  for (const SubstCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, c.rows, {-1, -2, -3, 0});
    d.ub[3] = 1e30;
    MipKernel k(d, std::vector<bool>{true, true, true, false});
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    EXPECT_EQ(s > 0 ? 1 : 0, c.status);
    EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    gubtest::expect_consistent(k);
    w.expect_cleared();
  }
}

TEST(GubKnapsack, CardinalityRowOverSetsIsForcedOrRedundant) {
  // x0 + x1 + x2 + x3 (= or <=) 2 with the sets {x0, x1, x4, x5} and
  // {x2, x3, x6, x7}: the equality needs one 1 from each set.
  for (char sense : {'E', 'L'}) {
    SCOPED_TRACE(sense);
    auto d = make_dense_mip(8, 0, 1,
                            {{{1, 1, 1, 1, 0, 0, 0, 0}, sense, 2},
                             {{1, 1, 0, 0, 1, 1, 0, 0}, 'L', 1},
                             {{0, 0, 1, 1, 0, 0, 1, 1}, 'L', 1}},
                            {-0.1, 0, 0, 0, -1, -1, -1, -1});
    MipKernel k(d, std::vector<bool>(8, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    EXPECT_EQ(s, 1);
    EXPECT_FALSE(k.row_on(0));
    const bool eq = sense == 'E';
    for (int j = 4; j < 8; ++j) EXPECT_EQ(k.present(j), !eq) << "column " << j;
    EXPECT_EQ(w.nchg, eq ? 4 : 0);
    EXPECT_EQ(k.rowtype[1], eq ? 0 : 1);
    EXPECT_EQ(k.rowtype[2], eq ? 0 : 1);
    gubtest::expect_consistent(k);
    w.expect_cleared();
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubKnapsack, SlacksOverSetsFixAndTightenColumns) {
  // Row 0 is reduced, row 1 is the set {x1, x2(, x3)}; column 0 is y.
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    double ylb, yub;                  // bounds of column 0 (integer)
    std::vector<std::pair<int, double>> fixed;  // column, value
    double yub_after;                 // column 0's upper bound afterwards (if present)
  };
  const std::vector<Case> cases = {
      // 5 y + 4 x1 + 3 x2 <= 4 over the set {y, x1, x2}: y = 1 alone
      // exceeds the side.
      {"member above the side", {{{5, 4, 3}, 'L', 4}, {{1, 1, 1}, 'L', 1}}, 0, 1, {{0, 0.0}}, 0},
      // 2 y + 3 x1 + 7 x2 = 7 with the equality set: only x2 = 1 reaches 7.
      {"equality set", {{{2, 3, 7}, 'E', 7}, {{1, 1, 1}, 'E', 1}}, 0, 1, {{0, 0.0}, {1, 0.0}}, 0},
      // 2 y + x1 + x2 <= 2 with y in [1, 3]: the minimum activity is the
      // side, so y = 1 and the set is empty.
      {"pinned row", {{{2, 1, 1}, 'L', 2}, {{0, 1, 1}, 'L', 1}}, 1, 3, {{0, 1.0}, {1, 0.0}, {2, 0.0}},
       1},
      // 2 y + x1 + x2 <= 7 with y in [0, 10]: the set adds at most 1.
      {"integer bound", {{{2, 1, 1}, 'L', 7}, {{0, 1, 1}, 'L', 1}}, 0, 10, {}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(3, 0, 1, c.rows, {1, 1, 1}, -1);
    d.lb[0] = c.ylb, d.ub[0] = c.yub;
    MipKernel k(d, std::vector<bool>(3, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    EXPECT_GE(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 1);
    for (auto [j, v] : c.fixed) {
      EXPECT_FALSE(k.present(j)) << "column " << j;
      EXPECT_EQ(k.lb[j], v) << "column " << j;
      EXPECT_EQ(k.ub[j], v) << "column " << j;
    }
    if (k.present(0)) {
      EXPECT_EQ(k.ub[0], c.yub_after);
      EXPECT_EQ(k.iub[0], static_cast<int>(c.yub_after));
    }
    gubtest::expect_consistent(k);
    w.expect_cleared();
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubKnapsack, ImpliedFreeColumnLeavesWithItsRow) {
  // y - x1 - x2 = 0 with the set x1 + x2 <= 1 and y in [0, 5] in no other
  // row: the row bounds y by 1 through the set, so y is implied free and
  // goes with the row; postsolve gives y = x1 + x2.
  auto d = make_dense_mip(3, 0, 1, {{{1, -1, -1}, 'E', 0}, {{0, 1, 1}, 'L', 1}}, {3, -1, -2}, -1);
  d.ub[0] = 5;
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  Index ix(k);
  Work w(k, ix);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.row_on(0));
  EXPECT_TRUE(k.present(1) && k.present(2));
  gubtest::expect_consistent(k);
  w.expect_cleared();
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubKnapsack, GlbRowOfOneSetAndOneColumnGivesConflictEdges) {
  // x0 + x1 + y >= 1 with the set x0 + x1 + x2 + x3 <= 1: when y is 0 one
  // of x0, x1 is 1, so x2 and x3 are 0: edges (x2, 1-y) and (x3, 1-y).
  auto d = make_dense_mip(5, 0, 1, {{{1, 1, 0, 0, 1}, 'G', 1}, {{1, 1, 1, 1, 0}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(5, true));
  gubtest::classify(k);
  ASSERT_EQ(k.rowclass[0], RCLS_COVER);
  cgraph *cg = cgraph_create(5, 100);
  k.pd.cg = cg;
  Index ix(k);
  Work w(k, ix);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 0);
  const int not_y = 4 + 5;
  EXPECT_TRUE(cgraph_exsist_egde(cg, 2, not_y));
  EXPECT_TRUE(cgraph_exsist_egde(cg, 3, not_y));
  EXPECT_FALSE(cgraph_exsist_egde(cg, 0, not_y));
  // Every edge holds at every point of the model.
  for (const auto &x : tarvo_test::oracle_points(d)) EXPECT_FALSE(x[2] + (1 - x[4]) > 1.5);
  w.expect_cleared();
  cgraph_destroy(&cg);
}

TEST(GubKnapsack, GlbRowMetByAFixedColumnGivesNoEdges) {
  // x0 + x1 + y + w >= 1, classed as a GLB row, with w then fixed: at 1
  // the row is met whatever the others are (x2 = 1, y = 0 is a point), so
  // no edge follows; at 0 it is the row above and gives its edges.
  for (double wv : {1.0, 0.0}) {
    SCOPED_TRACE(wv);
    auto d = make_dense_mip(6, 0, 1, {{{1, 1, 0, 0, 1, 1}, 'G', 1}, {{1, 1, 1, 1, 0, 0}, 'L', 1}});
    MipKernel k(d, std::vector<bool>(6, true));
    gubtest::classify(k);
    ASSERT_EQ(k.rowclass[0], RCLS_COVER);
    mipred::set_lb(&k.pd, 5, wv);
    mipred::set_ub(&k.pd, 5, wv);
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 5, &k.ps, 0, "test"), 1);
    ASSERT_EQ(k.rowclass[0], RCLS_COVER);
    cgraph *cg = cgraph_create(6, 100);
    k.pd.cg = cg;
    Index ix(k);
    Work w(k, ix);
    kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    const int not_y = 4 + 6;
    EXPECT_EQ(cgraph_exsist_egde(cg, 2, not_y), wv == 0.0);
    EXPECT_EQ(cgraph_exsist_egde(cg, 3, not_y), wv == 0.0);
    w.expect_cleared();
    cgraph_destroy(&cg);
  }
}

struct CardEdgeCase {
  const char *name;
  DenseRow row;                           // row 0; the set y3 + y4 + z5 <= 1 is row 1
  std::vector<std::pair<int, int>> want;  // literal pairs that must be edges
  int edges;                              // edges in all
};

TEST(GubKnapsack, CardinalityRowWithSideZeroGivesConflictEdges) {
  // x0 + x1 + x2 - y3 - y4 <= 0: at most one x is 1, and an x at 1 needs
  // y3 or y4, so z5 is 0. The same row written >= with the signs turned
  // gives the same edges; written >= with the signs kept it only asks the
  // set for no more than the x hold (x0 = x1 = 1 with y3 = 1 is a point),
  // and gives none.
  const std::vector<std::pair<int, int>> all = {{0, 1}, {0, 2}, {1, 2}, {0, 5}, {1, 5}, {2, 5}};
  const CardEdgeCase cases[] = {
      {"le", {{1, 1, 1, -1, -1, 0}, 'L', 0}, all, 6},
      {"ge turned", {{-1, -1, -1, 1, 1, 0}, 'G', 0}, all, 6},
      {"ge kept", {{1, 1, 1, -1, -1, 0}, 'G', 0}, {}, 0},
  };
  for (const CardEdgeCase &t : cases) {
    SCOPED_TRACE(t.name);
    auto d = make_dense_mip(6, 0, 1, {t.row, {{0, 0, 0, 1, 1, 1}, 'L', 1}});
    MipKernel k(d, std::vector<bool>(6, true));
    gubtest::classify(k);
    ASSERT_EQ(k.rowclass[0], RCLS_BIN_UNIT);
    cgraph *cg = cgraph_create(6, 100);
    k.pd.cg = cg;
    Index ix(k);
    Work w(k, ix);
    kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    for (auto [u, v] : t.want) EXPECT_TRUE(cgraph_exsist_egde(cg, u, v)) << u << "-" << v;
    EXPECT_EQ(cgraph_num_egdes(cg), 2 * t.edges);
    // Every edge holds at every point of the model.
    for (const auto &x : tarvo_test::oracle_points(d))
      for (int u = 0; u < 12; ++u) {
        int cnt = 0;
        cgraph_get_adj_edges(cg, u, &cnt, nullptr);
        std::vector<int> adj(cnt);
        cgraph_get_adj_edges(cg, u, &cnt, adj.data());
        const double lu = u < 6 ? x[u] : 1 - x[u - 6];
        for (int v : adj) EXPECT_LT(lu + (v < 6 ? x[v] : 1 - x[v - 6]), 1.5) << u << "-" << v;
      }
    w.expect_cleared();
    cgraph_destroy(&cg);
  }
}

TEST(GubKnapsack, ShortOrUngroupedRowsAreLeftAlone) {
  // One active entry; and a row whose columns share no set (class 2 row
  // without sets goes on to the singleton groups and changes nothing).
  auto d = make_dense_mip(3, 0, 1, {{{0, 0, 4}, 'L', 3}, {{2, 2, 3}, 'L', 4}});
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  Index ix(k);
  Work w(k, ix);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 0);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 1, w.args(k, ix)), 0);
  EXPECT_EQ(gubtest::row_coefs(k, 1), (std::vector<double>{2, 2, 3}));
  w.expect_cleared();
  gubtest::expect_consistent(k);
}

TEST(GubKnapsack, RowThatNeedsItsSetsOneForcesTheSetRow) {
  // 5 y0 + 5 y1 - 4 x2 - 4 x3 <= -3 cannot hold unless the set
  // x2 + x3 + x4 + x5 <= 1 has its 1 at x2 or x3: x4 and x5 leave the set
  // at 0 and the set row becomes an equality. With it the row forbids y0
  // and y1.
  auto d = make_dense_mip(6, 0, 1,
                          {{{5, 5, -4, -4, 0, 0}, 'L', -3}, {{0, 0, 1, 1, 1, 1}, 'L', 1}},
                          {-1, -1, 0, 0, -2, -2});
  MipKernel k(d, std::vector<bool>(6, true));
  gubtest::classify(k);
  Index ix(k);
  Work w(k, ix);
  EXPECT_GE(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 1);
  for (int j : {4, 5}) {
    EXPECT_FALSE(k.present(j)) << "column " << j;
    EXPECT_EQ(k.ub[j], 0.0) << "column " << j;
  }
  EXPECT_EQ(k.rowtype[1], 0);
  for (int j : {0, 1}) EXPECT_EQ(k.ub[j], 0.0) << "column " << j;
  gubtest::expect_consistent(k);
  w.expect_cleared();
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubKnapsack, ShortNeighbourRowsAreDeletedWhenTheRowDominatesThem) {
  // 2 x0 + 2 x1 + 3 x2 <= 4 keeps x0 + x1 at 2 or less, so the neighbour
  // x0 + x1 <= 3 can never bind; x0 + x1 <= 1.5 can and stays (with it
  // the row's columns have room for no change either).
  struct Case {
    double side;
    bool deleted;
  };
  for (const Case c : {Case{3, true}, Case{1.5, false}}) {
    SCOPED_TRACE(c.side);
    auto d = make_dense_mip(3, 0, 1, {{{2, 2, 3}, 'L', 4}, {{1, 1, 0}, 'L', c.side}});
    MipKernel k(d, std::vector<bool>(3, true));
    gubtest::classify(k);
    k.rowclass[1] = c.side == 3 ? RCLS_BIN_UNIT : RCLS_KNAPSACK;
    Index ix(k);
    Work w(k, ix);
    EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), c.deleted ? 1 : 0);
    EXPECT_EQ(k.row_on(1), !c.deleted);
    EXPECT_TRUE(k.row_on(0));
    EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{2, 2, 3}));
    gubtest::expect_consistent(k);
    w.expect_cleared();
  }
}

TEST(GubKnapsack, NeighbourTakenEarlierKeepsItsColumnsInTheOtherSide) {
  // -3 x0 - 3 x1 + 2 x2 + 2 x3 <= 1: the neighbour x0 + x1 >= 1 bounds what
  // x0 and x1 give the row's maximum, but x0 = x1 = 1 is still allowed and
  // then leaves 2 x2 + 2 x3 <= 7. So the second neighbour 2 x2 + 3 x3 <= 4
  // is no consequence of the row and must stay.
  auto d = make_dense_mip(
      4, 0, 1, {{{-3, -3, 2, 2}, 'L', 1}, {{1, 1, 0, 0}, 'G', 1}, {{0, 0, 2, 3}, 'L', 4}},
      {-1, -1, -2, -3});
  MipKernel k(d, std::vector<bool>(4, true));
  gubtest::classify(k);
  k.rowclass[0] = RCLS_KNAPSACK;
  k.rowclass[1] = RCLS_COVER;
  k.rowclass[2] = RCLS_KNAPSACK;
  Index ix(k);
  Work w(k, ix);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(k.row_on(i)) << "row " << i;
  EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{-3, -3, 2, 2}));
  gubtest::expect_consistent(k);
  w.expect_cleared();
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubKnapsack, NeighbourRowBoundMakesTheRowRedundant) {
  // x0 + x1 <= 1 (a knapsack-class neighbour here, the row is not read as
  // a set) bounds 3 x0 + 3 x1 at 3, so 3 x0 + 3 x1 + x2 <= 4 always holds.
  auto d = make_dense_mip(3, 0, 1, {{{3, 3, 1}, 'L', 4}, {{1, 1, 0}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  k.rowclass[1] = RCLS_BIN_UNIT;
  Index ix(k);
  Work w(k, ix);
  const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
  EXPECT_GE(s, 1);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_TRUE(k.row_on(1));
  gubtest::expect_consistent(k);
  w.expect_cleared();
}

TEST(GubKnapsack, IntegerColumnOfOneEqualityBecomesItsSlack) {
  // y - x0 - x1 - x2 - x3 = 0 with the sets {x0, x1}, {x2, x3} and y in
  // [1, 5] in no other row: the sets bound y by 2, y's lower bound is all
  // the row still says, so y becomes its slack: -x0 - x1 - x2 - x3 <= -1.
  // With 2 x0 the row's coefficients differ and it stays an equality.
  for (double a0 : {1.0, 2.0}) {
    SCOPED_TRACE(a0);
    auto d = make_dense_mip(5, 0, 1,
                            {{{-a0, -1, -1, -1, 1}, 'E', 0},
                             {{1, 1, 0, 0, 0}, 'L', 1},
                             {{0, 0, 1, 1, 0}, 'L', 1}},
                            {-1, -2, -1, -2, 3});
    d.lb[4] = 1, d.ub[4] = 5;
    MipKernel k(d, std::vector<bool>(5, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    gubtest::expect_consistent(k);
    w.expect_cleared();
    if (a0 == 1.0) {
      EXPECT_EQ(s, 1);
      EXPECT_FALSE(k.present(4));
      EXPECT_EQ(k.rowtype[0], 1);
      EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{-1, -1, -1, -1, 0}));
      EXPECT_DOUBLE_EQ(k.rhs[0], -1);
    } else {
      EXPECT_TRUE(k.present(4));
      EXPECT_EQ(k.rowtype[0], 0);
    }
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubKnapsack, ContinuousColumnOfTwoRowsIsSubstitutedOut) {
  // y = x0 + x1 with the set {x0, x1}: the sets bound y by 1 (below its
  // 1.5), the row its lower bound, so y is implied free and leaves through
  // the equality into y + z <= 3, which becomes x0 + x1 + z <= 3.
  auto d = make_dense_mip(4, 0, 1,
                          {{{-1, -1, 1, 0}, 'E', 0}, {{1, 1, 0, 0}, 'L', 1}, {{0, 0, 1, 1}, 'L', 3}},
                          {-1, -2, 1, -1});
  d.ub[2] = 1.5, d.ub[3] = 10;
  MipKernel k(d, std::vector<bool>{true, true, false, false});
  gubtest::classify(k);
  ASSERT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->maxnnz + 8), 1);
  ASSERT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->maxnnz + 8), 1);
  Index ix(k);
  Work w(k, ix);
  EXPECT_EQ(kgub::kgub_pre(&k.pd, 0, w.args(k, ix)), 2);
  EXPECT_FALSE(k.present(2));
  EXPECT_FALSE(k.row_on(0));
  EXPECT_EQ(gubtest::row_coefs(k, 2), (std::vector<double>{1, 1, 0, 1}));
  EXPECT_DOUBLE_EQ(k.rhs[2], 3);
  for (int v : w.colwork) EXPECT_EQ(v, 0);
  gubtest::expect_consistent(k);
  w.expect_cleared();
  // The postsolve gives y back as x0 + x1.
  std::vector<double> xr(4, 0.0), x(4, 0.0);
  xr[1] = 1.0, xr[3] = 2.0;
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(x[2], 1.0);
}

}  // namespace
