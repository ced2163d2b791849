// The conflict graph through the MIP presolve: a caller's graph over the
// loaded columns goes in, the presolve keeps the edges between binaries
// that carry a cost, drops every literal of a removed or non-binary
// column, and hands the rest out renumbered into the reduced model's
// columns (or over the loaded columns when no reduced model is built). The
// reduced model's search takes the graph and keeps the optimum.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "mip/mip_state.h"
#include "mip/pool/cgraph.h"
#include "mip_pre_fixture.h"
#include "model/model.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_solve.h"

namespace mippre_test {
namespace {

using Edge = std::pair<int, int>;  // literals, smaller first

std::set<Edge> edges_of(const cgraph *g) {
  std::set<Edge> e;
  for (int v = 0; g && v < 2 * g->n; ++v) {
    std::vector<int> adj(static_cast<size_t>(cgraph_get_adj_edges(g, v, nullptr, nullptr)) + 1);
    const int k = cgraph_get_adj_edges(g, v, nullptr, adj.data());
    for (int t = 0; t < k; ++t)
      if (v < adj[t]) e.insert({v, adj[t]});
  }
  return e;
}

// Clique edges of every <= row with right-hand side 1 over unit
// coefficients of binary columns: at most one of its columns is 1.
cgraph *set_packing_graph(const Loaded &d) {
  std::vector<std::vector<int>> members(d.m);
  std::vector<bool> packing(d.m, true);
  for (int j = 0; j < d.n; ++j) {
    const bool bin = d.vtype[j] != 'C' && d.lb[j] == 0.0 && d.ub[j] == 1.0;
    for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) {
      const int i = d.row[p];
      if (!bin || d.val[p] != 1.0) packing[i] = false;
      members[i].push_back(j);
    }
  }
  cgraph *g = cgraph_create(d.n, d.n + 100);
  for (int i = 0; i < d.m; ++i) {
    if (!packing[i] || d.rtype[i] != 'L' || d.rhs[i] != 1.0 || members[i].size() > 60) continue;
    for (size_t a = 0; a < members[i].size(); ++a)
      for (size_t b = a + 1; b < members[i].size(); ++b)
        cgraph_add_edge(g, members[i][a], members[i][b], 1, 0);
  }
  return g;
}

// Reduced column -> loaded column, read from the renumbering record on top
// of the stack (working columns below n are the loaded ones).
std::vector<int> reduced_to_loaded(const poststack &st) {
  EXPECT_GE(st.inuse, 2);
  EXPECT_EQ(st.istack[st.inuse - 1], 6);
  const int k = st.istack[st.inuse - 2];
  return std::vector<int>(st.istack + st.inuse - 2 - k, st.istack + st.inuse - 2);
}

// The edges of g (over the reduced columns) in loaded literals.
std::set<Edge> in_loaded_literals(const cgraph *g, const std::vector<int> &back, int n) {
  std::set<Edge> out;
  const int k = static_cast<int>(back.size());
  auto lit = [&](int v) { return v < k ? back[v] : back[v - k] + n; };
  for (const Edge &e : edges_of(g)) {
    const int a = lit(e.first), b = lit(e.second);
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

// Whether no point of the loaded model has both literals of e true
// (literal v < n: column v at 1, v >= n: column v - n at 0). Integer and
// binary columns run over their values; continuous columns stay at their
// lower bound, which in these fixtures (non-negative coefficients in <=
// rows only) is the easiest value for every row.
bool edge_holds(const Spec &s, const Edge &e) {
  const size_t n = s.types.size();
  std::vector<double> x(s.lb);
  std::vector<size_t> disc;
  for (size_t j = 0; j < n; ++j)
    if (s.types[j] != 'C') disc.push_back(j);
  auto literal_true = [&](int v) {
    const size_t j = static_cast<size_t>(v) % n;
    return static_cast<size_t>(v) < n ? x[j] == 1.0 : x[j] == 0.0;
  };
  auto feasible = [&] {
    for (size_t i = 0; i < s.rows.size(); ++i) {
      double a = 0.0;
      for (size_t j = 0; j < n; ++j) a += s.rows[i][j] * x[j];
      if ((s.sense[i] == 'L' && a > s.rhs[i] + 1e-9) || (s.sense[i] == 'G' && a < s.rhs[i] - 1e-9) ||
          (s.sense[i] == 'E' && std::fabs(a - s.rhs[i]) > 1e-9))
        return false;
    }
    return true;
  };
  for (;;) {
    if (literal_true(e.first) && literal_true(e.second) && feasible()) return false;
    size_t k = 0;
    for (; k < disc.size(); ++k) {
      const size_t j = disc[k];
      if (x[j] < s.ub[j]) {
        x[j] += 1.0;
        break;
      }
      x[j] = s.lb[j];
    }
    if (k == disc.size()) return true;
  }
}

// Every edge of g (in loaded literals) holds on the loaded model.
void expect_valid_edges(const Spec &s, const std::set<Edge> &edges) {
  for (const Edge &e : edges) EXPECT_TRUE(edge_holds(s, e)) << e.first << "-" << e.second;
}

class PresolveGraph : public PresolvedSolve {
 protected:
  void TearDown() override {
    cgraph_destroy(&cg_in_);
    cgraph_destroy(&cg_out_);
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    PresolvedSolve::TearDown();
  }
  // Probing is off (3070 - 4): it fixes five of the fixture's eleven
  // columns, and the few edges left among the rest are too few for the
  // graph to be handed out.
  int presolve() {
    mip_pre_opts o{3070 - 4, 0, 1, -1.0};
    o.cg_in = cg_in_, o.cg_out = &cg_out_;
    outcome_ = 0;
    return mip_pre(model_, &st_, &o, &red_, &outcome_);
  }
  // Solves the reduced model with the graph handed to its search; the
  // solve takes the graph over.
  double solve_reduced_with_graph() {
    red_->mip->presolve_cgraph = cg_out_;
    cg_out_ = nullptr;
    EXPECT_EQ(ZQsetModelIntParameter(red_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(red_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_EQ(red_->mip->presolve_cgraph, nullptr);
    double v = 0;
    EXPECT_EQ(ZQgetInfo(red_, ZQ_DINFO_MIP_OBJ, &v), 0);
    return v;
  }

  cgraph *cg_in_ = nullptr;
  cgraph *cg_out_ = nullptr;
  ZQmodel *red_ = nullptr;
  poststack st_{};
  int outcome_ = 0;
};

// max over two packing rows and two knapsack rows, two costless binaries,
// a unit-range integer on [3, 4], a continuous column and a binary fixed at
// 0 by a singleton row.
Spec packing_model() {
  Spec s;
  //        x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 x10
  s.rows = {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1},    // packing
            {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0},    // packing
            {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},    // costless pair
            {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},    // x6 = 0 forces x0
            {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},    // x7 = 0 forces x3
            {3, 5, 4, 6, 2, 7, 0, 0, 2, 1, 0},    // knapsack
            {4, 2, 6, 3, 5, 2, 1, 2, 3, 2, 0},    // knapsack
            {0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0},   // x2 <= x5
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};   // x10 <= 0
  s.sense = "LLLGGLLLL";
  s.rhs = {1, 1, 1, 1, 1, 17.5, 20.5, 0, 0};  // x4 = 1 stays feasible: its edges survive
  s.lb = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0};
  s.ub = {1, 1, 1, 1, 1, 1, 1, 1, 4, 10, 1};
  s.cost = {5, 7, 6, 8, 3, 9, 0, 0, 2, 1.5, 3};
  s.types = "BBBBBBBBICB";
  s.objsense = ZQ_MAX;
  return s;
}

TEST_F(PresolveGraph, EdgesBetweenKeptCostedBinariesReachTheReducedColumns) {
  const Spec s = packing_model();
  ASSERT_EQ(load(s), 0);
  const int n = 11;
  cg_in_ = cgraph_create(n, 32);
  const std::vector<Edge> given = {{0, 1}, {0, 2}, {1, 2}, {0, 10}, {1, 10}, {2, 10},
                                   {3, 4}, {3, 5}, {4, 5}, {2, 5 + n},
                                   {6, 7}, {0 + n, 6 + n}, {3 + n, 7 + n}, {0, 8}};
  for (const Edge &e : given) ASSERT_EQ(cgraph_add_edge(cg_in_, e.first, e.second, 1, 0), 1);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_NE(red_, nullptr);
  ASSERT_NE(cg_out_, nullptr);
  const std::vector<int> back = reduced_to_loaded(st_);
  ASSERT_EQ(cg_out_->n, red_->nvars);
  ASSERT_EQ(static_cast<int>(back.size()), red_->nvars);
  // What may survive: edges of the given graph whose two columns are
  // binaries as loaded, kept as binaries of the reduced model and carry a
  // cost. The integer on [3, 4] becomes a binary by a shift: its literals
  // meant other values, so its edge goes.
  std::vector<char> rtypes(static_cast<size_t>(red_->nvars) + 1);
  ASSERT_EQ(ZQgetVarType(red_, rtypes.data()), 0);
  std::vector<int> where(n, -1);
  for (size_t r = 0; r < back.size(); ++r) where[back[r]] = static_cast<int>(r);
  auto usable = [&](int lit) {
    const int j = lit % n;
    return s.types[j] == 'B' && where[j] >= 0 && rtypes[where[j]] == 'B' && s.cost[j] != 0.0;
  };
  std::set<Edge> expected;
  for (const Edge &e : given)
    if (usable(e.first) && usable(e.second)) expected.insert(e);
  // The presolve's packing rows add edges of their own (x0 and x4 do not
  // fit the second knapsack together with x8 >= 3, for one); the given
  // edges that may survive are all there, the others are gone.
  const std::set<Edge> got = in_loaded_literals(cg_out_, back, n);
  EXPECT_TRUE(std::includes(got.begin(), got.end(), expected.begin(), expected.end()));
  for (const Edge &e : given)
    if (!expected.count(e)) {
      EXPECT_EQ(got.count(e), 0u) << e.first << "-" << e.second;
    }
  expect_valid_edges(s, got);
  EXPECT_GE(expected.size(), 4u);  // the fixture keeps the packing rows' binaries
  EXPECT_EQ(where[10], -1);        // the fixed binary is gone, with its edges
  ASSERT_GE(where[8], 0);
  EXPECT_EQ(rtypes[where[8]], 'B');  // shifted onto [0, 1], edge (0, 8) dropped
}

TEST_F(PresolveGraph, ReducedSearchWithTheGraphKeepsTheOptimum) {
  const Spec s = packing_model();
  ASSERT_EQ(load(s), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  const double plain = mip_obj();
  cg_in_ = set_packing_graph(read_loaded(model_));
  ASSERT_GT(cgraph_num_egdes(cg_in_), 10);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_NE(cg_out_, nullptr);
  EXPECT_NEAR(solve_reduced_with_graph(), plain, 1e-9);
}

TEST_F(PresolveGraph, UnchangedModelHandsOutTheGraphOverItsOwnColumnsAboveTenSlots) {
  // Four costed binaries in one packing row, no two on the same rows (a
  // pair on the same rows would have the cheaper one fixed): the presolve
  // changes nothing.
  Spec s;
  s.rows = {{1, 1, 1, 1, 0}, {0, 0, 1, 1, 1}, {0, 1, 0, 1, 1}};
  s.sense = "LLL";
  s.rhs = {1, 1.5, 1.5};
  s.lb = {0, 0, 0, 0, 0};
  // x4 up to 1.5: rows 1 and 2 leave a pair of the packing row no room
  // to tighten into.
  s.ub = {1, 1, 1, 1, 1.5};
  s.cost = {1, 2, 3, 4, 5};
  s.types = "BBBBC";
  s.objsense = ZQ_MAX;
  const std::vector<Edge> clique = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (size_t count : {clique.size(), clique.size() - 1}) {
    SCOPED_TRACE(count);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    cgraph_destroy(&cg_in_);
    cgraph_destroy(&cg_out_);
    deallocate_poststack(&st_);
    st_ = poststack{};
    cg_in_ = cgraph_create(5, 10);
    for (size_t e = 0; e < count; ++e) cgraph_add_edge(cg_in_, clique[e].first, clique[e].second, 1, 0);
    ASSERT_EQ(presolve(), 0);
    ASSERT_EQ(red_, nullptr);
    ASSERT_EQ(outcome_, MIPPRE_RAN);
    // The packing row completes a clique that misses an edge.
    ASSERT_NE(cg_out_, nullptr);
    EXPECT_EQ(cg_out_->n, 5);
    EXPECT_EQ(edges_of(cg_out_), std::set<Edge>(clique.begin(), clique.end()));
    expect_valid_edges(s, edges_of(cg_out_));
  }
}

TEST_F(PresolveGraph, NoGraphIsHandedOutWithoutEdges) {
  // Any two of x0..x3 fit both rows, x4 is fixed at 0: no conflicts.
  Spec s;
  s.rows = {{1, 1, 1, 1, 1}, {2, 3, 4, 5, 0}, {5, 4, 3, 2, 0}, {0, 0, 0, 0, 1}};
  s.sense = "LLLL";
  s.rhs = {3.5, 9, 9, 0};
  s.lb = {0, 0, 0, 0, 0};
  s.ub = {1, 1, 1, 1, 1};
  s.cost = {1, 2, 3, 4, 5};
  s.types = "BBBBB";
  s.objsense = ZQ_MAX;
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(presolve(), 0);
  EXPECT_EQ(outcome_, MIPPRE_REDUCED);
  EXPECT_EQ(cg_out_, nullptr);
}

std::string data_dir() { return TARVO_TEST_DATA_DIR; }

class PresolveGraphMiplib : public PresolveGraph,
                            public ::testing::WithParamInterface<const char *> {};

// The set-packing conflicts of the model go in; the reduced model's search
// with the handed graph reaches the published optimum.
TEST_P(PresolveGraphMiplib, ReducedSearchWithTheSetPackingGraphReachesTheOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_table(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  const double published = optima.at(name);
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  cg_in_ = set_packing_graph(read_loaded(model_));
  ASSERT_GT(cgraph_num_egdes(cg_in_), 10) << name;
  ASSERT_EQ(presolve(), 0) << name;
  ASSERT_EQ(outcome_, MIPPRE_REDUCED) << name;
  ASSERT_NE(cg_out_, nullptr) << name;
  EXPECT_NEAR(solve_reduced_with_graph(), published, 1e-6 * std::max(1.0, std::fabs(published)))
      << name;
}

INSTANTIATE_TEST_SUITE_P(Subset, PresolveGraphMiplib,
                         ::testing::Values("p0033", "lseu", "p0201", "p0282"));

}  // namespace
}  // namespace mippre_test
