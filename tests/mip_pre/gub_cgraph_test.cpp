// Conflict-graph reductions: what two edges of a pair decide without a
// row, what an edge and a shared GUB, GLB or general row decide, the
// equalities the pass eliminates at its end, and, on random models with
// edges that hold at every point, that no integer point is lost and the
// counts stay right.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "gub_family_fixture.h"
#include "gub_points.h"
#include "mip/presolve/gub/gub_cgraph.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Room behind the model's rows of the row-wise copy, where the pass writes
// its equalities.
struct RowRoom {
  lmat *old = nullptr;
  explicit RowRoom(MipKernel &k, int extra) {
    lmat *a = lmat_make(k.m, k.m + extra, k.lp.arow->maxnnz + 4 * extra);
    for (int i = 0; i <= k.m; ++i) a->starts[i] = k.lp.arow->starts[i];
    for (int q = 0; q < k.lp.arow->starts[k.m]; ++q)
      a->indices[q] = k.lp.arow->indices[q], a->values[q] = k.lp.arow->values[q];
    old = k.lp.arow, k.lp.arow = a;
    k.rowtype.resize(k.m + extra);
    k.lp.rowtype = k.rowtype.data();
    k.lp.mcap = k.m + extra;
  }
};

struct Graph {
  cgraph *g;
  explicit Graph(int n) : g(cgraph_create(n, 200)) {}
  ~Graph() { cgraph_destroy(&g); }
};

int run_pass(MipKernel &k, int lifting = 0) {
  std::vector<int> A(3 * k.m + 3 * k.n + 2 * k.n + k.m + 8), B(3 * k.m + k.n + 8);
  return kgub::mip_check_cgraph(&k.pd, k.stack(), &k.par, &k.ps, A.data(),
                                static_cast<int>(A.size()), B.data(), static_cast<int>(B.size()),
                                1, lifting);
}

// Literal code of column j: x_j (pos) or 1 - x_j.
int lit(int j, bool pos, int n) { return pos ? j : j + n; }

TEST(GubCgraph, TwoEdgesOfAPairDecideWithoutARow) {
  // Columns 0 (j) and 1 (k) share no row. Expected: the column fixed (-1
  // none) and its value, or the equality found.
  struct Case {
    const char *name;
    std::vector<std::pair<bool, bool>> edges;  // (x_j literal, x_k literal)
    int fixed, value;
    bool equality;
  };
  const std::vector<Case> cases = {
      {"x_j with x_k and 1 - x_k", {{true, true}, {true, false}}, 0, 0, false},
      {"x_k with x_j and 1 - x_j", {{true, true}, {false, true}}, 1, 0, false},
      {"1 - x_j with x_k and 1 - x_k", {{false, true}, {false, false}}, 0, 1, false},
      {"1 - x_k with x_j and 1 - x_j", {{true, false}, {false, false}}, 1, 1, false},
      {"x_j <= x_k <= x_j", {{true, false}, {false, true}}, -1, 0, true},
      {"x_j + x_k = 1", {{true, true}, {false, false}}, -1, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{{1, 0, 1, 0}, 'L', 1}, {{0, 1, 0, 1}, 'L', 1}},
                            {-1, -2, 1, 1});
    MipKernel k(d, std::vector<bool>(4, true), 16);
    RowRoom room(k, 4);
    Graph g(4);
    k.pd.cg = g.g;
    for (auto [pj, pk] : c.edges) cgraph_add_edge(g.g, lit(0, pj, 4), lit(1, pk, 4), 1, 0);
    const int s = run_pass(k);
    EXPECT_GE(s, 1);
    if (c.fixed >= 0) {
      EXPECT_FALSE(k.present(c.fixed));
      EXPECT_EQ(k.lb[c.fixed], c.value);
      EXPECT_EQ(k.ub[c.fixed], c.value);
    }
    if (c.equality) {
      EXPECT_TRUE(!k.present(0) || !k.present(1)) << "no column eliminated";
    }
    gubtest::expect_consistent(k);
    // Every point that meets the edges is still there.
    auto dd = d;
    for (auto [pj, pk] : c.edges) {
      std::vector<double> row(4, 0.0);
      row[0] = pj ? 1 : -1, row[1] = pk ? 1 : -1;
      dd.a.insert(dd.a.end(), row.begin(), row.end());
      dd.sense.push_back('L');
      dd.rhs.push_back(1 - !pj - !pk);
      ++dd.m;
    }
    expect_replay(k, tarvo_test::oracle_optimum(dd));
    lmat_destroy(&room.old);
  }
}

TEST(GubCgraph, EdgeAndSharedRowFixOrShorten) {
  struct Case {
    const char *name;
    std::vector<double> coef;    // row 0
    char sense;
    double b;
    std::pair<bool, bool> edge;  // literals of x0 and x1
    int fixed, value;            // -1 none
    std::vector<double> coefs;   // row 0 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      // GUB row x0 + x1 <= 1 with x0 <= x1: x0 = 1 would need both.
      {"GUB row", {1, 1, 1, 0}, 'L', 1, {true, false}, 0, 0, {0, 1, 1, 0}, 1},
      // GLB row x0 + x1 + x2 >= 1 with x0 <= x1: x0 adds nothing.
      {"GLB row drops a literal", {1, 1, 1, 0}, 'G', 1, {true, false}, -1, 0, {0, 1, 1, 0}, 1},
      // GLB row with x0 + x1 >= 1 stated by the edge: cut down to it.
      {"GLB row cut down", {1, 1, 1, 1}, 'G', 1, {false, false}, -1, 0, {1, 1, 0, 0}, 1},
      // 2 x0 + 2 x1 + x2 <= 2 with x0 <= x1: x0 = 1 forces x1 = 1, too much.
      {"knapsack row", {2, 2, 1, 0}, 'L', 2, {true, false}, 0, 0, {0, 2, 1, 0}, 2},
      // x0 - x1 + x2 / 2 <= 1/2 always holds with x0 <= x1: the edge's row
      // takes its place; likewise with x1 <= x0.
      {"row replaced by x0 <= x1", {1, -1, 0.5, 0}, 'L', 0.5, {true, false}, -1, 0,
       {1, -1, 0, 0}, 0},
      {"row replaced by x1 <= x0", {-1, 1, 0.5, 0}, 'L', 0.5, {false, true}, -1, 0,
       {-1, 1, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Two more rows keep every column in two rows, so no singleton
    // column reduction follows the pass's own step.
    auto d = make_dense_mip(4, 0, 1,
                            {{c.coef, c.sense, c.b}, {{1, 1, 1, 1}, 'L', 2}, {{2, 1, 0, 1}, 'L', 3}},
                            {-1, -1, -1, -1});
    MipKernel k(d, std::vector<bool>(4, true), 16);
    Graph g(4);
    k.pd.cg = g.g;
    cgraph_add_edge(g.g, lit(0, c.edge.first, 4), lit(1, c.edge.second, 4), 1, 0);
    const int nnz = k.ps.nnzA;
    EXPECT_GE(run_pass(k), 1);
    if (c.fixed >= 0) {
      EXPECT_FALSE(k.present(c.fixed));
      EXPECT_EQ(k.lb[c.fixed], c.value);
    }
    ASSERT_TRUE(k.row_on(0));
    EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    if (c.fixed < 0) {
      // One nonzero less per entry gone, in row 0 or in a row the
      // implication strengthening reached.
      int dropped = 0;
      for (int i = 0; i < k.m; ++i) {
        const auto now = gubtest::row_coefs(k, i);
        for (int j = 0; j < 4; ++j)
          dropped += d.at(i, j) != 0.0 && (!k.present(j) || !k.row_on(i) || now[j] == 0.0);
      }
      EXPECT_EQ(k.ps.nnzA, nnz - dropped);
    }
    gubtest::expect_consistent(k);
  }
}

// An edge x_j <= x_k (or x_k <= x_j) and a shared inequality: a
// coefficient that only helps the row at x_j = 1 leaves it when x_k = 1
// alone meets the row; on a >= row k's coefficient comes down to the
// least value the points with x_k = 1 need. The rows keep exactly their
// points; a row the rest can still make bind keeps its coefficient.
TEST(GubCgraph, EdgeDropsOrLowersACoefficient) {
  struct Case {
    const char *name;
    std::vector<double> coef;  // row 0
    char sense;
    double b;
    bool j_le_k;               // the edge: x0 <= x1, else x1 <= x0
    std::vector<double> coefs; // row 0 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      {"<= row: x0 leaves", {-1, -2, 1, 1}, 'L', 0, true, {0, -2, 1, 1}, 0},
      // x0 = x1 = x2 = 1 meets it only with x0's help (x1's coefficient
      // is tightened by the implication step).
      {"<= row: x0 stays while the rest can bind", {-1, 2, 1, 0}, 'L', 2, true, {-1, 1, 1, 0},
       1},
      {"<= row: x1 leaves", {-2, -1, 1, 1}, 'L', 0, false, {-2, 0, 1, 1}, 0},
      {">= row: x0 leaves", {1, 2, 1, 1}, 'G', 2, true, {0, 2, 1, 1}, 2},
      {">= row: x1's coefficient comes down", {1, 5, 1, 1}, 'G', 2, false, {1, 1, 1, 1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The edge's own row, and a row keeping every column in two rows.
    const std::vector<double> edge_row = c.j_le_k ? std::vector<double>{1, -1, 0, 0}
                                                  : std::vector<double>{-1, 1, 0, 0};
    auto d = make_dense_mip(4, 0, 1,
                            {{c.coef, c.sense, c.b}, {edge_row, 'L', 0}, {{1, 1, 1, 1}, 'L', 3}});
    MipKernel k(d, std::vector<bool>(4, true), 16);
    Graph g(4);
    k.pd.cg = g.g;
    if (c.j_le_k) cgraph_add_edge(g.g, lit(0, true, 4), lit(1, false, 4), 1, 0);
    else cgraph_add_edge(g.g, lit(0, false, 4), lit(1, true, 4), 1, 0);
    run_pass(k);
    ASSERT_TRUE(k.row_on(0));
    EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    gubtest::expect_consistent(k);
    gubtest::expect_same_points(k, d);
  }
}

// Spare slots at the end of row i and of column j (both copies stay valid).
void give_slots(MipKernel &k, int i, int row_slots, int j, int col_slots) {
  std::vector<int> rreq(k.m, 0), creq(k.n, 0);
  rreq[i] = row_slots, creq[j] = col_slots;
  ASSERT_EQ(lmat_insert_emptyspaces_a(k.lp.arow, rreq.data()), 1);
  ASSERT_EQ(lmat_insert_emptyspaces_a(k.lp.acol, creq.data()), 1);
}

// A GUB row every literal of which conflicts with a literal of j takes
// that literal once lifting is on: V = x1 + x2 + x3 <= 1 with the edges
// of x0 (or 1 - x0) to each member, which the rows x0 + xi <= 1 (or
// xi - x0 <= 0) state too. V has one slot beyond its entries (the slack
// counted) and x0 none:
// the first sweep asks for room, the second merges.
TEST(GubCgraph, LiftingAddsAConflictingLiteralToAGubRow) {
  for (const bool complemented : {false, true})
    for (const int lifting : {0, 1}) {
      SCOPED_TRACE(std::to_string(complemented) + " lifting " + std::to_string(lifting));
      const double s = complemented ? -1.0 : 1.0, b = complemented ? 0.0 : 1.0;
      auto d = make_dense_mip(4, 0, 1,
                              {{{0, 1, 1, 1}, 'L', 1}, {{s, 1, 0, 0}, 'L', b},
                               {{s, 0, 1, 0}, 'L', b}, {{s, 0, 0, 1}, 'L', b}},
                              {3, 1, 1, 1}, -1);
      MipKernel k(d, std::vector<bool>(4, true));
      gubtest::classify(k);
      ASSERT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->maxnnz + 8), 1);
      ASSERT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->maxnnz + 8), 1);
      give_slots(k, 0, 2, 0, 0);
      Graph g(4);
      k.pd.cg = g.g;
      for (int i = 1; i <= 3; ++i) cgraph_add_edge(g.g, lit(0, !complemented, 4), i, 1, 0);
      std::vector<int> A(3 * k.m + 3 * k.n + 2 * k.n + k.m + 8), B(3 * k.m + k.n + 8);
      ASSERT_GE(kgub::mip_check_cgraph(&k.pd, k.stack(), &k.par, &k.ps, A.data(),
                                       static_cast<int>(A.size()), B.data(),
                                       static_cast<int>(B.size()), 0, lifting),
                0);
      ASSERT_TRUE(k.row_on(0) && k.present(0));
      EXPECT_EQ(gubtest::row_coefs(k, 0)[0], lifting ? s : 0.0);
      EXPECT_DOUBLE_EQ(k.rhs[0], lifting ? b : 1.0);
      for (int v : k.colroom) EXPECT_EQ(v, 0);
      for (int v : k.rowroom) EXPECT_EQ(v, 0);
      gubtest::expect_consistent(k);
      gubtest::expect_same_points(k, d);
    }
}

// The merge itself: it takes only slots already there (a free slot of j's
// column per row, two beyond a row's entries) and otherwise asks for room
// and merges nothing; in the sweep after the room was inserted (room
// state 1) nothing is asked for, a short row ends the call and a short
// column takes the first rows that fit. Rows 0 = x1 + x2 <= 1 and
// 1 = x3 + x4 <= 1, column 0 the literal that joins.
TEST(GubCgraph, LiftingMergesOnlyIntoSlotsAlreadyThere) {
  struct Case {
    const char *name;
    std::vector<int> cands;  // row V (x0 joins) or ~V (1 - x0 joins)
    int row_slots, col_slots, room;
    int result, room_after;
    std::vector<double> x0;  // x0's coefficient in rows 0 and 1 afterwards
    std::vector<double> rhs;
    int colreq, rowreq0;
  };
  const std::vector<Case> cases = {
      {"room there", {0}, 3, 1, 0, 1, 0, {1, 0}, {1, 1}, 0, 0},
      {"complement, room there", {~0}, 3, 1, 0, 1, 0, {-1, 0}, {0, 1}, 0, 0},
      {"row one slot short", {0}, 2, 1, 0, 0, -1, {0, 0}, {1, 1}, 0, 1},
      {"row without a spare slot", {0}, 0, 1, 0, 0, -1, {0, 0}, {1, 1}, 0, 1},
      {"column short", {0}, 3, 0, 0, 0, -1, {0, 0}, {1, 1}, 1, 0},
      {"row short after the insertion", {0}, 2, 1, 1, 0, 1, {0, 0}, {1, 1}, 0, 0},
      {"column short after the insertion", {0}, 3, 0, 1, 0, 1, {0, 0}, {1, 1}, 0, 0},
      {"column fits the first of two", {1, 0}, 3, 1, 1, 1, 1, {0, 1}, {1, 1}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(
        5, 0, 1, {{{0, 1, 1, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1}, 'L', 1}, {{1, 0, 0, 0, 0}, 'L', 1}},
        {1, 1, 1, 1, 1}, -1);
    MipKernel k(d, std::vector<bool>(5, true), 16);
    gubtest::classify(k);
    give_slots(k, 0, c.row_slots, 0, c.col_slots);
    std::vector<int> more(k.m, 0);
    more[1] = 3;  // row 1 always has room
    ASSERT_EQ(lmat_insert_emptyspaces_a(k.lp.arow, more.data()), 1);
    std::vector<int> cands = c.cands;
    int room = c.room;
    EXPECT_EQ(kgub::lift_gubs_from_list(&k.pd, &k.ps, 0, static_cast<int>(cands.size()),
                                        cands.data(), &room),
              c.result);
    EXPECT_EQ(room, c.room_after);
    EXPECT_EQ(gubtest::row_coefs(k, 0)[0], c.x0[0]);
    EXPECT_EQ(gubtest::row_coefs(k, 1)[0], c.x0[1]);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs[0]);
    EXPECT_DOUBLE_EQ(k.rhs[1], c.rhs[1]);
    EXPECT_EQ(k.colroom[0], c.colreq);
    EXPECT_EQ(k.rowroom[0], c.rowreq0);
    gubtest::expect_consistent(k);
    // The activity data follow the new entry as a fresh set-up gives them.
    for (int i = 0; i < 2; ++i) {
      const double lo = k.lp.row_minres[i], hi = k.lp.row_maxres[i];
      const int nlo = k.lp.row_nmin[i], nhi = k.lp.row_nmax[i];
      k.refresh(i);
      EXPECT_DOUBLE_EQ(k.lp.row_minres[i], lo) << "row " << i;
      EXPECT_DOUBLE_EQ(k.lp.row_maxres[i], hi) << "row " << i;
      EXPECT_EQ(k.lp.row_nmin[i], nlo) << "row " << i;
      EXPECT_EQ(k.lp.row_nmax[i], nhi) << "row " << i;
    }
  }
}

TEST(GubCgraph, NoGraphOrShortWorkArraysDoNothing) {
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(2, true));
  std::vector<int> A(4), B(4);
  EXPECT_EQ(kgub::mip_check_cgraph(&k.pd, k.stack(), &k.par, &k.ps, A.data(), 4, B.data(), 4, 1, 0), 0);
  Graph g(2);
  k.pd.cg = g.g;
  cgraph_add_edge(g.g, 0, 1, 1, 0);
  cgraph_add_edge(g.g, 0, 3, 1, 0);
  EXPECT_EQ(kgub::mip_check_cgraph(&k.pd, k.stack(), &k.par, &k.ps, A.data(), 4, B.data(), 4, 1, 0), 0);
  EXPECT_TRUE(k.present(0));
}

// Adds random edges that hold at every point of d.
void add_valid_edges(std::mt19937 &rng, const tarvo_test::DenseMip &d, cgraph *g) {
  const auto pts = tarvo_test::oracle_points(d);
  const int n = d.n;
  for (int u = 0; u < 2 * n; ++u)
    for (int v = u + 1; v < 2 * n; ++v) {
      if (u % n == v % n || rng() % 3 != 0) continue;
      bool holds = true;
      for (const auto &x : pts) {
        const double lu = u < n ? x[u] : 1 - x[u - n], lv = v < n ? x[v] : 1 - x[v - n];
        if (lu + lv > 1.5) holds = false;
      }
      if (holds) cgraph_add_edge(g, u, v, 1, 0);
    }
}

// The pass's own steps lose no point, but the singleton-column reductions
// it hands columns to may fix by cost: the check is that the optimum of
// several objectives survives and postsolved points meet the loaded rows.
TEST(GubCgraph, RandomModelsWithValidEdgesKeepTheOptimum) {
  std::mt19937 rng(136);
  int changed = 0;
  for (int trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 7;
    std::uniform_int_distribution<int> coef(-3, 4);
    std::vector<DenseRow> rows;
    const int m = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < m; ++i) {
      std::vector<double> a(n, 0.0);
      double sum = 0;
      for (double &v : a)
        if (rng() % 2) v = coef(rng), sum += std::fabs(v);
      const char sense = "LGE"[rng() % 3];
      rows.push_back({a, sense, std::floor(sense == 'G' ? sum / 4 : sum / 2)});
    }
    auto d = make_dense_mip(n, 0, 1, rows);
    if (!tarvo_test::oracle_optimum(d)) continue;
    Graph edges(n);
    add_valid_edges(rng, d, edges.g);
    for (int obj = 0; obj < 4; ++obj) {
      for (double &c : d.cost) c = static_cast<double>(static_cast<int>(rng() % 9) - 4);
      MipKernel k(d, std::vector<bool>(n, true), 32);
      RowRoom room(k, 8);
      Graph g(n);
      cgraph_copy(g.g, edges.g, nullptr, 0);
      k.pd.cg = g.g;
      const int s = run_pass(k, obj % 2);  // half of the runs lift GUB rows
      lmat_destroy(&room.old);
      ASSERT_GE(s, 0);
      ASSERT_LE(s, 2);
      changed += s > 0;
      gubtest::expect_consistent(k);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
  EXPECT_GT(changed, 100);
}

// Random inequalities (no equalities: the coefficient steps act on one
// side only) with valid edges and two rows over all columns: the optimum
// of several objectives survives the pass and its follow-ups (which may
// fix by cost, so points themselves are not compared here; the fixture
// table above compares them for the coefficient steps).
TEST(GubCgraph, RandomInequalitiesWithValidEdgesKeepTheOptimum) {
  std::mt19937 rng(1361);
  const int n = 6;
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    std::uniform_int_distribution<int> coef(-3, 4);
    std::vector<DenseRow> rows;
    const int m = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < m; ++i) {
      std::vector<double> a(n, 0.0);
      double sum = 0;
      for (double &v : a)
        if (rng() % 2) v = coef(rng), sum += std::fabs(v);
      const char sense = "LG"[rng() % 2];
      rows.push_back({a, sense, std::floor(sense == 'G' ? sum / 4 : sum / 2)});
    }
    rows.push_back({std::vector<double>(n, 1.0), 'L', n - 1.0});
    rows.push_back({std::vector<double>(n, 1.0), 'G', 1.0});
    auto d = make_dense_mip(n, 0, 1, rows);
    if (!tarvo_test::oracle_optimum(d)) continue;
    Graph edges(n);
    add_valid_edges(rng, d, edges.g);
    for (int obj = 0; obj < 4; ++obj) {
      for (double &c : d.cost) c = static_cast<double>(static_cast<int>(rng() % 9) - 4);
      MipKernel k(d, std::vector<bool>(n, true), 32);
      RowRoom room(k, 8);
      Graph g(n);
      cgraph_copy(g.g, edges.g, nullptr, 0);
      k.pd.cg = g.g;
      const int s = run_pass(k);
      lmat_destroy(&room.old);
      ASSERT_GE(s, 0);
      ASSERT_LE(s, 2);
      changed += s > 0;
      gubtest::expect_consistent(k);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
  EXPECT_GT(changed, 200);
}

TEST(GubCgraph, ImpliedNeighboursStrengthenOrFixTheBinary) {
  // The edge x0 - (1 - x1) says x0 <= x1: x0 = 1 forces x1 = 1, x1 = 0
  // forces x0 = 0. Row 0 is the row studied; rows 1 and 2 keep every
  // column in two rows.
  struct Case {
    const char *name;
    std::vector<double> coef;
    char sense;
    double b;
    int fixed, value;           // -1 none
    std::vector<double> coefs;  // row 0 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      // x0 = 1 brings x1's 2 along, which meets the row alone: x0 adds
      // nothing (its coefficient goes to 0, no change of side).
      {"G row loses the forced literal", {1, 2, 1, 0}, 'G', 1, -1, 0, {0, 2, 1, 0}, 1},
      // x1 = 0 takes x0 along, and the row keeps 1 of room there: x1's
      // coefficient goes with the side, 2 x0 + x3 <= 2.
      {"L row strengthened with its side", {2, 1, 0, 1}, 'L', 3, -1, 0, {2, 0, 0, 1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1,
                            {{c.coef, c.sense, c.b}, {{1, 1, 1, 1}, 'L', 3}, {{1, 1, 1, 1}, 'G', 1}},
                            {-1, -1, -1, -1});
    MipKernel k(d, std::vector<bool>(4, true), 16);
    Graph g(4);
    k.pd.cg = g.g;
    cgraph_add_edge(g.g, lit(0, true, 4), lit(1, false, 4), 1, 0);
    EXPECT_GE(run_pass(k), 1);
    if (c.fixed >= 0) {
      EXPECT_FALSE(k.present(c.fixed));
      EXPECT_EQ(k.lb[c.fixed], c.value);
    }
    EXPECT_EQ(k.row_on(0), !c.coefs.empty());
    if (!c.coefs.empty()) {
      EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
      EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    }
    gubtest::expect_consistent(k);
  }
}

// Models in which an earlier step of the same visit or of an earlier visit
// changed what a later step reads. Each keeps its optimum under every
// objective tried.
TEST(GubCgraph, LaterStepsReadTheRowsAndBoundsAsTheyAreNow) {
  struct Case {
    const char *name;
    int n;
    std::vector<DenseRow> rows;
    std::vector<std::pair<int, int>> edges;  // conflict vertices (j + n: 1 - x_j)
  };
  const std::vector<Case> cases = {
      // x4 <= x0 fixes x4 at 0; the row then leaves x5 at 0 without removing
      // it. Reading x5 as a 0/1 neighbour (x_j = 1 excludes it) made x0 = 1
      // look unable to reach the right-hand side, and x0 was fixed at 0: an
      // infeasible model.
      {"neighbour tightened to a fixed value",
       7,
       {{{4, 0, 0, 0, 3, 2, 0}, 'E', 4}},
       {{0, 5}, {4, 7}}},
      // x0 = 0 forces x2 and x3, so the cover row x0 + ... + x4 >= 1
      // becomes 2 x0 + x1 + x2 + x3 + x4 >= 2: no cover row any more. Read
      // as one, it was cut down to x1 + x3 >= 2 for the edge x1 + x3 >= 1.
      {"cover row strengthened past its class",
       6,
       {{{4, 0, 4, 0, 1, 0}, 'G', 2},
        {{4, 3, 0, 3, 0, 0}, 'G', 2},
        {{1, 1, 1, 1, 1, 1}, 'G', 1},
        {{0, 0, 0, 1, 0, 0}, 'G', 1},
        {{0, 0, 0, 0, 0, 1}, 'L', 0}},
       {{6, 8}, {6, 9}, {7, 9}, {5, 6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(c.n, 0, 1, c.rows);
    ASSERT_TRUE(tarvo_test::oracle_optimum(d).has_value());
    for (int obj = 0; obj < 2 * c.n; ++obj) {
      SCOPED_TRACE(obj);
      // Each column pulled up and down once.
      for (int j = 0; j < c.n; ++j) d.cost[j] = j == obj / 2 ? (obj % 2 ? 3.0 : -3.0) : 1.0 - j % 3;
      MipKernel k(d, std::vector<bool>(c.n, true), 32);
      RowRoom room(k, 8);
      Graph g(c.n);
      for (auto [u, v] : c.edges) cgraph_add_edge(g.g, u, v, 1, 0);
      k.pd.cg = g.g;
      const int s = run_pass(k);
      lmat_destroy(&room.old);
      if (s < 0 || s > 2) {
        ADD_FAILURE() << "pass status " << s;
        continue;
      }
      gubtest::expect_consistent(k);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
}

TEST(GubCgraph, GubRowsAllOfWhoseColumnsNeighbourABinary) {
  // x0 is in no row; V is a GUB row over x1, x2, x3. Edges from x0 (x or
  // 1 - x of x0 to x or 1 - x of the others) decide what V allows.
  struct E {
    bool j_pos;
    int k;
    bool k_pos;
  };
  struct Case {
    const char *name;
    char sense;
    std::vector<E> edges;
    int fixed, value;              // -1 none
    std::vector<int> zeroed;       // columns of V fixed at 0
    int rowtype;                   // V afterwards
    std::pair<int, int> new_edge;  // vertices, or {-1, -1}
  };
  const std::vector<Case> cases = {
      {"x0 = 1 excludes the whole equality", 'E',
       {{true, 1, true}, {true, 2, true}, {true, 3, true}}, 0, 0, {}, 0, {-1, -1}},
      {"x0 = 1 forces two literals", 'L',
       {{true, 1, false}, {true, 2, false}, {true, 3, true}}, 0, 0, {}, 1, {-1, -1}},
      // x0 = 1 forces x1, x0 = 0 forces x2: one of them is always 1.
      {"each value forces another literal", 'L',
       {{true, 1, false}, {false, 2, false}, {true, 3, true}}, -1, 0, {3}, 0, {-1, -1}},
      // x0 = 1 leaves only x3 in the equality: x0 = 1 forces x3 = 1.
      {"one column outside gives an edge", 'E', {{true, 1, true}, {true, 2, true}}, -1, 0, {}, 0,
       {0, 3 + 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{{0, 1, 1, 1}, c.sense, 1}}, {-1, -1, -2, -3});
    MipKernel k(d, std::vector<bool>(4, true), 16);
    Graph g(4);
    k.pd.cg = g.g;
    for (const E &e : c.edges) cgraph_add_edge(g.g, lit(0, e.j_pos, 4), lit(e.k, e.k_pos, 4), 1, 0);
    const int s = run_pass(k);
    EXPECT_GE(s, c.fixed >= 0 || !c.zeroed.empty() ? 1 : 0);
    if (c.fixed >= 0) {
      EXPECT_FALSE(k.present(c.fixed));
      EXPECT_EQ(k.lb[c.fixed], c.value);
    }
    for (int z : c.zeroed) {
      EXPECT_FALSE(k.present(z)) << "column " << z;
      EXPECT_EQ(k.ub[z], 0.0) << "column " << z;
    }
    if (k.row_on(0)) {
      EXPECT_EQ(k.rowtype[0], c.rowtype);
    }
    if (c.new_edge.first >= 0) {
      int cnt = 0;
      cgraph_get_adj_edges(g.g, c.new_edge.first, &cnt, nullptr);
      std::vector<int> adj(cnt);
      cgraph_get_adj_edges(g.g, c.new_edge.first, &cnt, adj.data());
      EXPECT_NE(std::find(adj.begin(), adj.end(), c.new_edge.second), adj.end());
    }
    gubtest::expect_consistent(k);
  }
}

}  // namespace
