// Conflict-graph pass on two small models with edges that hold at every
// point, where the pass's implication strengthening of a binary's rows
// gave a wrong answer: it read a neighbour fixed since the visit began
// (still in its rows) as a free binary, ran on a binary the kernel fixed
// during its own visit, and left a row it strengthened in its old class,
// which the GLB step then trusted.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "mip/presolve/gub/gub_cgraph.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct Find {
  const char *name;
  int n;
  std::vector<DenseRow> rows;
  std::vector<double> cost;
  std::vector<std::pair<int, int>> edges;  // literal codes: j is x_j, j + n is 1 - x_j
};

// The pass with room for its equality rows behind the model's rows; the
// answer must agree with the enumerated optimum.
void run_find(const Find &f) {
  SCOPED_TRACE(f.name);
  const auto d = make_dense_mip(f.n, 0, 1, f.rows, f.cost);
  ASSERT_TRUE(tarvo_test::oracle_optimum(d).has_value());
  MipKernel k(d, std::vector<bool>(f.n, true), 32);
  const int extra = 8;
  lmat *a = lmat_make(k.m, k.m + extra, k.lp.arow->maxnnz + 4 * extra);
  for (int i = 0; i <= k.m; ++i) a->starts[i] = k.lp.arow->starts[i];
  for (int q = 0; q < k.lp.arow->starts[k.m]; ++q)
    a->indices[q] = k.lp.arow->indices[q], a->values[q] = k.lp.arow->values[q];
  lmat *old = k.lp.arow;
  k.lp.arow = a;
  k.rowtype.resize(k.m + extra);
  k.lp.rowtype = k.rowtype.data();
  k.lp.mcap = k.m + extra;
  cgraph *g = cgraph_create(f.n, 200);
  for (auto [u, v] : f.edges) cgraph_add_edge(g, u, v, 1, 0);
  k.pd.cg = g;
  std::vector<int> A(3 * k.m + 5 * k.n + k.m + 8), B(3 * k.m + k.n + 8);
  const int s = kgub::mip_check_cgraph(&k.pd, k.stack(), &k.par, &k.ps, A.data(),
                                       static_cast<int>(A.size()), B.data(),
                                       static_cast<int>(B.size()), 1, 0);
  lmat_destroy(&old);
  EXPECT_GE(s, 0) << "a model with points found infeasible";
  if (s >= 0) {
    gubtest::expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
  cgraph_destroy(&g);
}

// 4 x0 + 3 x4 + 2 x5 = 4 has the one point x0 = 1, x4 = x5 = 0. Visiting
// x0, the pair (x0, x4) fixes x4 at 0 and the kernel's row check then
// bounds x5 at 0, which stays in the row. The strengthening read x5 as a
// free binary adding 2 to the row's maximum with x0 = 1, found the row
// unreachable there and fixed x0 at 0: the pass answered infeasible.
TEST(GubCgraphFinds, StrengtheningReadsFixedNeighboursAtTheirBounds) {
  run_find({"fixed neighbour", 7,
            {{{4, 0, 0, 0, 3, 2, 0}, 'E', 4}, {{0, 0, 0, 3, 0, 0, 0}, 'L', 1}},
            {-3, 4, 0, -1, 2, -2, -2},
            {{0, 5}, {2, 4}, {2, 3}, {3, 12}, {3, 11}, {3, 8}, {3, 7}, {3, 5},
             {4, 13}, {4, 10}, {4, 9}, {4, 7}, {4, 6}, {5, 11}, {5, 9}, {7, 13}}});
}

// 3 x0 + 2 x1 = 2 gives x0 = 0, x1 = 1. Visiting x0, the pair (x0, x6)
// fixes x6 at 0 and the kernel's row check bounds x0 itself at 0, still in
// its rows. The strengthening read x0 as free and moved the side of
// 3 x0 + 2 x3 <= 4 to 1 with x0's coefficient: 2 x3 <= 1 lost x3 = 1.
TEST(GubCgraphFinds, StrengtheningSkipsABinaryFixedDuringItsVisit) {
  run_find({"visited binary fixed", 7,
            {{{3, 0, 0, 2, 0, 0, 3}, 'L', 4},
             {{2, 0, 3, 0, 0, 0, 2}, 'E', 3},
             {{0, 4, -1, 0, 1, -2, 0}, 'G', 2},
             {{3, 2, 0, 0, 0, 0, 0}, 'E', 2}},
            {-3, 2, 3, -1, 4, -3, -2},
            {{0, 4}, {0, 3}, {0, 2}, {1, 9}, {3, 8}, {4, 8}, {4, 6}, {5, 8}, {5, 6}, {6, 12},
             {6, 8}, {6, 7}, {9, 13}, {9, 11}}});
}

// x5 = 0 and x3 = 1 at every point. Visiting x0, the strengthening turns
// the GLB row x0 + x1 + x2 + x3 + x4 >= 1 into 2 x0 + x1 + x2 + x3 + x4 >= 2
// (x0 = 0 forces x2 = x3 = 1) but leaves it in the GLB class; visiting x1,
// the edge (1 - x1, 1 - x3) cut that row down to its two literals with the
// side 2, x1 + x3 >= 2, which fixed x1 = 1 and lost the optimum.
TEST(GubCgraphFinds, StrengthenedRowLeavesTheGlbClass) {
  run_find({"strengthened GLB row", 6,
            {{{0, 0, 0, 4, 0, 1}, 'G', 1},
             {{0, 0, 0, 0, 0, -1}, 'G', 0},
             {{4, 0, 4, 0, 1, 0}, 'G', 2},
             {{4, 3, 0, 3, 0, 0}, 'G', 2},
             {{1, 1, 1, 1, 1, 1}, 'L', 5},
             {{1, 1, 1, 1, 1, 1}, 'G', 1}},
            {-1, 3, -3, 0, 0, 0},
            {{5, 7}, {5, 6}, {6, 9}, {6, 8}, {7, 9}}});
}

}  // namespace
