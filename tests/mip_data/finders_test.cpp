// Structure finders on a classified record: big-M binaries (row and column
// tests, both flags), semi-free rows and the classes they give, branching
// priorities of equality rows, the exact-integrality test, and the conflict
// inserts checked against the integer points of their models.
#include <gtest/gtest.h>

#include <vector>

#include "classify_fixture.h"
#include "mip/pool/cgraph.h"

namespace tarvo_test {
namespace {

using Finders = ClassifyTest;

const Col B{'B', 0, 1};
const Col C10{'C', 0, 10};

TEST_F(Finders, BigMBinaries) {
  struct Case { double ay; int result; bool flagged; };
  for (Case c : {Case{-1000, 1, false}, Case{-100000, 2, true}}) {
    SCOPED_TRACE(c.ay);
    build({C10, C10, B}, {{{0.5, 0.5, c.ay}, 'L', 0}});
    classify_all();
    ASSERT_EQ(row_class(0), 7);
    EXPECT_EQ(lpdata_find_bigM_vars(&lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, nullptr, 1e4, 100),
              c.result);
    EXPECT_EQ((lp_.colflags[2] & COLF_BIGM) != 0, c.flagged);
    EXPECT_FALSE(lp_.colflags[2] & COLF_BIGM2);
    // Already flagged columns are not counted again.
    EXPECT_EQ(lpdata_find_bigM_vars(&lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, nullptr, 1e4, 100), 1);
    EXPECT_EQ(lpdata_find_bigM_vars2(&lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, nullptr, 1e4, 100),
              c.result);
    EXPECT_EQ((lp_.colflags[2] & COLF_BIGM2) != 0, c.flagged);
  }
  EXPECT_EQ(lpdata_find_bigM_vars(&lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, nullptr, 1e30, 100), 0);
  // A costed general integer whose only row bounds x by 1e5 times it.
  build({C10, {'I', 0, 5, 1.0}}, {{{1, -1e5}, 'L', 0}});
  classify_all();
  EXPECT_EQ(lpdata_find_bigM_vars(&lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, nullptr, 1e4, 100), 2);
  EXPECT_TRUE(lp_.colflags[1] & COLF_BIGM);
}

// Columns x, y, z, v, w; x sits in four rows in both directions (class 6,
// no implied-slack row), each other column in one row (class 3 or 4):
// r0: x + y >= 5, r1: x - z <= r1rhs, r2: x + v <= r2rhs, r3: x + w >= 1.
std::vector<DenseRow> semi_rows(double r1rhs, double r2rhs) {
  return {{{1, 1, 0, 0, 0}, 'G', 5},
          {{1, 0, -1, 0, 0}, 'L', r1rhs},
          {{1, 0, 0, 1, 0}, 'L', r2rhs},
          {{1, 0, 0, 0, 1}, 'G', 1}};
}

TEST_F(Finders, SemiFreeRows) {
  // y unbounded above makes r0 semi-free at once; z in [0, 5] cannot
  // always meet r1 (only near); v and w cover r2 and r3. x keeps one
  // tightening row that is not semi-free: class 17.
  build({C10, {'C', 0, 1e30}, {'C', 0, 5}, C10, C10}, semi_rows(3, 15));
  classify_all();
  ASSERT_EQ(colclass_[1], 4);
  ASSERT_EQ(colclass_[0], 6);
  EXPECT_EQ(lpdata_set_semi_free_row(model_, &lp_, colclass_.data(), lp_.rowclass, nullptr, lp_.lb,
                                     lp_.ub, nullptr),
            4);
  const std::vector<bool> semi{true, false, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ((lp_.rowflags[i] & ROWF_SEMIFREE) != 0, semi[i]) << i;
  EXPECT_EQ(colclass_[0], 17);
  // With y in [0, 10] its room covers the rest of r0: semi-free; with y in
  // [0, 4] it does not, r0 is only near and x, tightening one near row and
  // loosening the other, becomes 19 (no cost). Transient marks go.
  struct Case { double uy; bool semi; int cls; };
  for (Case c : {Case{10, true, 17}, Case{4, false, 19}}) {
    SCOPED_TRACE(c.uy);
    build({{'C', 0, 3}, {'C', 0, c.uy}, {'C', 0, 0.5}, C10, C10}, semi_rows(2, 8));
    classify_all();
    ASSERT_EQ(colclass_[1], 4);
    ASSERT_EQ(colclass_[0], 6);
    EXPECT_EQ(lpdata_set_semi_free_row(model_, &lp_, colclass_.data(), lp_.rowclass, nullptr,
                                       lp_.lb, lp_.ub, nullptr),
              4);
    EXPECT_EQ((lp_.rowflags[0] & ROWF_SEMIFREE) != 0, c.semi);
    for (int i = 0; i < 4; ++i)
      EXPECT_FALSE(lp_.rowflags[i] & (ROWF_SEMIFREE_NEAR | ROWF_SEMIFREE_SEEN)) << i;
    EXPECT_EQ(colclass_[0], c.cls);
  }
}

TEST_F(Finders, PrioritiesOfEqualityRows) {
  // x0 + x1 + x2 = 1 with x1 general integer in [0, 3]: x1 is widest.
  build({B, {'I', 0, 3}, B}, {{{1, 1, 1}, 'E', 1}});
  classify_all();
  ASSERT_EQ(row_class(0), 28);
  std::vector<int> prio(3, 0);
  lpdata_set_varpriority_eq(&lp_, &ip_, lp_.lb, lp_.ub, model_, lp_.rowclass, prio.data(), nullptr);
  EXPECT_EQ(prio, (std::vector<int>{0, -1, 0}));
  // No priority array: nothing happens.
  lpdata_set_varpriority_eq(&lp_, &ip_, lp_.lb, lp_.ub, model_, lp_.rowclass, nullptr, nullptr);
}

TEST_F(Finders, ExactIntegralityTest) {
  struct Case { const char *name; std::vector<Col> cols; DenseRow row; int want; };
  const std::vector<Case> cases = {
      {"set packing", {B, B, B}, {{1, 1, 1}, 'L', 1}, 1},
      {"unit continuous slack", {B, B, {'C', 0, 5}}, {{1, 1, 1}, 'L', 3}, 1},
      {"fractional bound of the continuous column", {B, B, {'C', 0, 5.5}}, {{1, 1, 1}, 'L', 3}, 0},
      {"non-unit continuous coefficient", {B, B, {'C', 0, 5}}, {{1, 1, 2}, 'L', 3}, 0},
      {"fractional coefficient", {{'I', 0, 5}, {'I', 0, 5}}, {{1, 0.5}, 'L', 3}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(c.cols, {c.row});
    classify_all();
    EXPECT_EQ(lpdata_check_if_zero_tol_prg(&lp_, &ip_, model_, lp_.lb, lp_.ub), c.want);
  }
  lp_.nqc = 1;  // a quadratic part always fails
  EXPECT_EQ(lpdata_check_if_zero_tol_prg(&lp_, &ip_, model_, lp_.lb, lp_.ub), 0);
}

// Every edge of the graph must join two literals that no integer point of
// d satisfies together.
void expect_edges_valid(const DenseMip &d, const cgraph *g, int want_edges) {
  const int n = d.n;
  int total = 0;
  std::vector<int> adj(2 * n * 4 + 8);
  for (int a = 0; a < 2 * n; ++a) {
    int cnt = 0;
    cgraph_get_adj_edges(g, a, &cnt, adj.data());
    total += cnt;
    for (int q = 0; q < cnt; ++q) {
      const int b = adj[q];
      auto holds = [n](const std::vector<double> &x, int lit) {
        return lit < n ? x[lit] == 1.0 : x[lit - n] == 0.0;
      };
      const auto both = oracle_lost_points(
          d, [&](const std::vector<double> &x) { return !(holds(x, a) && holds(x, b)); });
      EXPECT_TRUE(both.empty()) << "edge " << a << "-" << b << " holds at " << both.size()
                                << " points";
    }
  }
  EXPECT_EQ(total, 2 * want_edges);
}

TEST_F(Finders, ConflictInsertsAreValid) {
  // Set packing with a complemented member: x0 + x1 - x2 <= 0.
  const std::vector<DenseRow> pack{{{1, 1, 1, 0}, 'L', 1}, {{1, 0, 0, -1}, 'L', 0}};
  build({B, B, B, B}, pack);
  classify_all();
  cgraph *g = cgraph_create(4, 16);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(lpdata_insert_gubs_cgraph_j(&lp_, model_, lp_.lb, lp_.ub, nullptr, g, 0), 1);
  expect_edges_valid(make_dense_mip(4, 0, 1, pack), g, 3);
  EXPECT_TRUE(cgraph_exsist_egde(g, 0, 3 + 4));  // x0 = 1 forbids x3 = 0
  cgraph_destroy(&g);
  // Plant locations in both orientations give the same valid edges.
  for (const DenseRow &r : {DenseRow{{1, 1, 1, -3}, 'L', 0}, DenseRow{{-1, -1, -1, 3}, 'G', 0}}) {
    SCOPED_TRACE(r.sense);
    build({B, B, B, B}, {r});
    classify_all();
    ASSERT_EQ(row_class(0), 6);
    cgraph *h = cgraph_create(4, 16);
    EXPECT_EQ(lpdata_insert_plantlocs_cgraph_j(&lp_, model_, lp_.lb, lp_.ub, nullptr, h, 3), 1);
    EXPECT_EQ(lpdata_insert_plantlocs_cgraph_j(&lp_, model_, lp_.lb, lp_.ub, nullptr, h, 3), 1);
    expect_edges_valid(make_dense_mip(4, 0, 1, {r}), h, 3);  // duplicates were not added
    EXPECT_TRUE(cgraph_exsist_egde(h, 3 + 4, 0));            // y = 0 forbids x0 = 1
    cgraph_destroy(&h);
  }
}

}  // namespace
}  // namespace tarvo_test
