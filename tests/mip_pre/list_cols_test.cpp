// Singleton binaries of one row. In a set-packing row the cheapest literal
// stays and the other members go where their literal is 0; in a knapsack-
// like inequality a member goes when its literal never pays or a lighter,
// no dearer member cannot be set beside it, and the kept members get
// conflict edges to the row's other directed binaries they overfill the
// row with. The replayed optimum of the reduced model is the enumerated
// one, no edge excludes a feasible point, and covers and equalities are
// left alone.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "dup_rows_fixture.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_list_cols.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Row classes, then column classes, as the presolve sets them.
void classify(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  std::vector<int> out(2 * static_cast<size_t>(k.n) + k.m + 2);
  lpdata_colcla(nullptr, &k.lp, k.lp.colclass, k.lp.rowclass, k.intmap.data(), k.colcnt.data(),
                k.lb.data(), k.ub.data(), k.cost.data(), k.rhs.data(), out.data(), 1, 1);
}

TEST(ListCols, SingletonsOfAPackingRowKeepTheCheapestLiteral) {
  // Columns 0..2 are the list; column 3 is a binary also in row 1
  // (x3 + x4 >= 1 or, for the cover case, a second cover row).
  struct Case {
    const char *what;
    std::vector<double> row0;  // columns 0..4 in row 0
    char sense0;
    double rhs0;
    std::vector<double> cost;  // columns 0..4
    std::vector<int> fixed;    // value per list member, -1 kept
  } cases[] = {
      {"x0 + x1 + x2 + x3 <= 1, costs -3, -5, 2: x1 stays", {1, 1, 1, 1, 0}, 'L', 1,
       {-3, -5, 2, -1, 1}, {0, -1, 0}},
      {"equal costs: the first member stays", {1, 1, 1, 1, 0}, 'L', 1, {-2, -2, -2, 0, 1},
       {-1, 0, 0}},
      {"reversed orientation -x0 - x1 - x2 - x3 >= -1", {-1, -1, -1, -1, 0}, 'G', -1,
       {4, -6, -1, 0, 1}, {0, -1, 0}},
      {"x2 complemented: x0 + x1 - x2 + x3 <= 0, its literal 1 - x2 costs -4",
       {1, 1, -1, 1, 0}, 'L', 0, {-1, -2, 4, 0, 1}, {0, 0, -1}},
      {"a cover row x0 + x1 + x2 + x3 >= 1 is left alone", {1, 1, 1, 1, 0}, 'G', 1,
       {1, 2, 3, 0, 1}, {-1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(5, 0, 1, {{c.row0, c.sense0, c.rhs0}, {{0, 0, 0, 1, 1}, 'G', 1}},
                            c.cost);
    MipKernel k(d, std::vector<bool>(5, true));
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int list[] = {0, 1, 2, 3};
    const bool changes = c.fixed != std::vector<int>{-1, -1, -1};
    EXPECT_EQ(check_list_cols(&k.pd, k.stack(), &k.ps, 4, list), changes ? 1 : 0);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(k.present(j), c.fixed[j] < 0) << "column " << j;
      if (c.fixed[j] >= 0) {
        EXPECT_EQ(k.lb[j], c.fixed[j]) << "column " << j;
      }
    }
    EXPECT_TRUE(k.present(3)) << "column 3 is in two rows";
    EXPECT_EQ(check_arow_nnz(&k.pd, "list cols"), 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(ListCols, KnapsackMembersGoWhenALighterCheaperOneExcludesThem) {
  // Columns 0..2 are the list; x3 is a binary also in x3 + x4 <= 1, so it
  // only ever goes down (class 3) when row 0 is a <= row in its sign.
  struct Case {
    const char *what;
    std::vector<double> row0;  // columns 0..4
    char sense0;
    double rhs0;
    std::vector<double> cost;   // columns 0..4
    std::vector<int> fixed;     // value per member, -1 kept
    int edge_to;                // member joined to x3's literal, -1 none
    int expect;
  } cases[] = {
      {"3x0 + 4x1 + 5x2 + 2x3 <= 6, costs -6, -5, -4: x0 excludes x1 and x2", {3, 4, 5, 2, 0},
       'L', 6, {-6, -5, -4, -1, 0}, {-1, 0, 0}, -1, 1},
      {"costs -4, -5, -6: none dominated, x3 and x2 overfill the row", {3, 4, 5, 2, 0}, 'L', 6,
       {-4, -5, -6, -1, 0}, {-1, -1, -1}, 2, 1},
      {"room 9 holds any two members: nothing", {3, 4, 5, 2, 0}, 'L', 9, {-6, -5, -4, -1, 0},
       {-1, -1, -1}, -1, 0},
      {"a member whose literal costs nothing goes", {3, 4, 5, 2, 0}, 'L', 9, {-4, 0, -5, -1, 0},
       {-1, 0, -1}, -1, 1},
      {"the same row as a >= row", {-3, -4, -5, -2, 0}, 'G', -6, {-6, -5, -4, -1, 0},
       {-1, 0, 0}, -1, 1},
      {"x0 complemented: -3x0 + 4x1 + 5x2 + 2x3 <= 3", {-3, 4, 5, 2, 0}, 'L', 3,
       {6, -5, -4, -1, 0}, {-1, 0, 0}, -1, 1},
      {"an equality row is left alone", {3, 4, 5, 2, 0}, 'E', 6, {-6, -5, -4, -1, 0},
       {-1, -1, -1}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(5, 0, 1, {{c.row0, c.sense0, c.rhs0}, {{0, 0, 0, 1, 1}, 'L', 1}},
                            c.cost);
    MipKernel k(d, std::vector<bool>(5, true));
    classify(k);
    cgraph *g = cgraph_create(5, 16);
    k.pd.cg = g;
    const int list[] = {0, 1, 2};
    EXPECT_EQ(check_list_cols(&k.pd, k.stack(), &k.ps, 3, list), c.expect);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(k.present(j), c.fixed[j] < 0) << "column " << j;
      if (c.fixed[j] >= 0) {
        EXPECT_EQ(k.lb[j], c.fixed[j]) << "column " << j;
      }
    }
    EXPECT_EQ(cgraph_num_egdes(g), c.edge_to < 0 ? 0 : 2);
    if (c.edge_to >= 0) {
      EXPECT_TRUE(cgraph_exsist_egde(g, 3, c.edge_to));
    }
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
    EXPECT_EQ(check_arow_nnz(&k.pd, "list cols"), 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Random binary models: three singleton members in row 0 beside three
// columns that meet other rows too. The reduced optimum replays to the
// enumerated one and no added edge holds two literals some feasible point
// sets together.
TEST(ListCols, RandomKnapsackRowsKeepTheOptimumAndEveryPoint) {
  std::mt19937 rng(2612);
  std::uniform_int_distribution<int> w(1, 6), coef(-2, 2), pick(0, 5), bit(0, 1), c(-5, 3);
  const int n = 6, m = 3;
  int fixed = 0, edges = 0;
  for (int t = 0; t < 400; ++t) {
    std::vector<DenseRow> rows;
    DenseRow r0{std::vector<double>(n), bit(rng) ? 'L' : 'G', 0};
    double total = 0;
    for (int j = 0; j < n; ++j) {
      r0.coef[j] = j < 3 || bit(rng) ? w(rng) : 0;
      if (pick(rng) == 0) r0.coef[j] = -r0.coef[j];
      total += std::fabs(r0.coef[j]);
    }
    r0.rhs = std::floor(total / 2) - pick(rng) % 3;
    if (r0.sense == 'G')
      for (double &v : r0.coef) v = -v;
    if (r0.sense == 'G') r0.rhs = -r0.rhs;
    rows.push_back(r0);
    for (int i = 1; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LLG"[pick(rng) % 3], static_cast<double>(pick(rng) % 3)};
      for (int j = 3; j < n; ++j) r.coef[j] = coef(rng);
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    MipKernel k(d, std::vector<bool>(n, true));
    classify(k);
    cgraph *g = cgraph_create(n, 64);
    k.pd.cg = g;
    const int list[] = {0, 1, 2};
    const int before = k.ps.nvars;
    ASSERT_NE(check_list_cols(&k.pd, k.stack(), &k.ps, 3, list), PRESOLVE_PASS_NOMEM);
    fixed += before - k.ps.nvars;
    edges += cgraph_num_egdes(g) / 2;
    const auto points = tarvo_test::oracle_points(d);
    for (int a = 0; a < 2 * n; ++a)
      for (int b = a + 1; b < 2 * n; ++b) {
        if (cgraph_exsist_egde(g, a, b) != 1) continue;
        for (const auto &x : points) {
          const bool sa = a < n ? x[a] > 0.5 : x[a - n] < 0.5;
          const bool sb = b < n ? x[b] > 0.5 : x[b - n] < 0.5;
          EXPECT_FALSE(sa && sb) << "edge " << a << "-" << b << " excludes a feasible point";
        }
      }
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(fixed, 200);
  EXPECT_GT(edges, 20);
}

}  // namespace
