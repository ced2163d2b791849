// GLB and cardinality rows against the equality GUB sets they touch,
// through the knapsack reduction: deleted GLB rows, members that leave,
// the re-check mark and the second look's rewrite, the cancelling
// substitution of a cardinality row (with the set's outside member brought
// in) and the conflict edges of a balanced equality. Each case checks the
// matrices and counts, the cleared marks, and that the reduced model keeps
// exactly the integer points of the original.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"

namespace {

using gubtest::Index;
using gubtest::Work;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct GlbCase {
  const char *name;
  std::vector<DenseRow> rows;  // row 0 is checked, row 1 is the set row
  int recheck;
  std::vector<double> coefs;   // row 0 afterwards; empty: deleted
  double rhs;
  bool marked;                 // row 0 carries the re-check mark
};

// The integer points of d and of the reduced rows of k agree: fixed
// columns at their values, and a column eliminated with a row taking any
// value in d that the reduced point extends to.
void expect_same_points(const MipKernel &k, const tarvo_test::DenseMip &d) {
  const auto red = k.reduced();
  int elim = 0;
  for (int j = 0; j < d.n; ++j)
    if (!k.present(j) && k.lb[j] != k.ub[j]) elim |= 1 << j;
  std::vector<char> in_d(1 << d.n, 0);
  for (int mask = 0; mask < (1 << d.n); ++mask) {
    std::vector<double> x(d.n);
    for (int j = 0; j < d.n; ++j) x[j] = (mask >> j) & 1;
    if (tarvo_test::oracle_feasible(d, x)) in_d[mask & ~elim] = 1;
  }
  for (int mask = 0; mask < (1 << d.n); ++mask) {
    if (mask & elim) continue;
    std::vector<double> y(d.n);
    bool fixed_ok = true;
    for (int j = 0; j < d.n; ++j) {
      y[j] = (mask >> j) & 1;
      if (!k.present(j)) fixed_ok = fixed_ok && (elim >> j & 1 || y[j] == k.lb[j]), y[j] = 0.0;
    }
    EXPECT_EQ(in_d[mask] != 0, fixed_ok && tarvo_test::oracle_feasible(red, y)) << "point " << mask;
  }
}

TEST(GubGlb, RowsAgainstTheirEqualitySets) {
  const std::vector<GlbCase> cases = {
      {"GLB row is the set", {{{1, 1, 1, 0}, 'G', 1}, {{1, 1, 1, 0}, 'E', 1}}, 0, {}, 0, false},
      {"GLB row of two opposite literals", {{{-1, -1, 1, 0}, 'G', -1}, {{1, 1, 1, 0}, 'E', 1}},
       0, {}, 0, false},
      // Marked for the second look; the set check then needs the set's 1
      // in the row, fixes x3 at 0 and the row goes as redundant.
      {"GLB row short of one member", {{{1, 1, 1, 0}, 'G', 1}, {{1, 1, 1, 1}, 'E', 1}}, 0, {},
       0, true},
      {"second look writes not x3", {{{1, 1, 1, 0}, 'G', 1}, {{1, 1, 1, 1}, 'E', 1}}, 1,
       {0, 0, 0, -1}, 0, false},
      // The outside member goes in ahead of the row's other columns, so the
      // columns behind it move up one slot as the slice is rewritten.
      // x1 + x2 + x3 + x4 >= 1 with x0 + x3 + x4 = 1 is -x0 + x1 + x2 >= 0
      // (x2 was lost behind a second copy of x1).
      {"second look writes not x0 ahead of two columns",
       {{{0, 1, 1, 1, 1}, 'G', 1}, {{1, 0, 0, 1, 1}, 'E', 1}}, 1, {-1, 1, 1, 0, 0}, 0, false},
      // x1 + (1 - x2) + x3 >= 1 with (1 - x0) + (1 - x2) + x3 = 1 is
      // x0 + x1 >= 1 (x1 came out twice, once in a dropped member's slot).
      {"second look writes x0 ahead of one column",
       {{{0, 1, -1, 1, 0}, 'G', 0}, {{1, 0, 1, -1, 0}, 'E', 1}}, 1, {1, 1, 0, 0, 0}, 1, false},
      // (1 - x0) + x1 + x2 + x3 >= 1: x1 and x2 leave (x0 = 0 whenever
      // either is 1, and then the row holds).
      {"GLB members leave", {{{-1, 1, 1, 1}, 'G', 0}, {{1, 1, 1, 0}, 'E', 1}}, 0,
       {-1, 0, 0, 1}, 0, false},
      {"GLB members stay on the second look", {{{-1, 1, 1, 1}, 'G', 0}, {{1, 1, 1, 0}, 'E', 1}},
       1, {-1, 1, 1, 1}, 0, false},
      {"cardinality row cancels to a column", {{{1, 1, 1, 1}, 'E', 2}, {{1, 1, 1, 0}, 'E', 1}},
       1, {0, 0, 0, 1}, 1, false},
      {"cardinality row keeps one member", {{{1, 1, -1, 1}, 'L', 1}, {{1, 1, 1, 0}, 'E', 1}},
       1, {0, 0, -2, 1}, 0, false},
      // x0 + x1 + x3 + x4 <= 2 with x0 + x1 + x2 = 1: x0 + x1 is 1 - x2.
      {"cardinality row takes the outside member",
       {{{1, 1, 0, 1, 1}, 'L', 2}, {{1, 1, 1, 0, 0}, 'E', 1}}, 0, {0, 0, -1, 1, 1}, 1, false},
  };
  for (const GlbCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DenseRow> rows = c.rows;
    for (DenseRow &r : rows) r.coef.resize(5, 0.0);
    std::vector<double> want = c.coefs;
    if (!want.empty()) want.resize(5, 0.0);
    auto d = make_dense_mip(5, 0, 1, rows, {1, 1, 1, 1, 1});
    MipKernel k(d, std::vector<bool>(5, true));
    gubtest::classify(k);
    ASSERT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->maxnnz + 8), 1);  // room for an insertion
    Index ix(k);
    Work w(k, ix);
    kgub::kgub_args a = w.args(k, ix);
    a.recheck = c.recheck;
    kgub::kgub_pre(&k.pd, 0, a);
    EXPECT_EQ(k.row_on(0), !c.coefs.empty());
    if (!c.coefs.empty()) {
      EXPECT_EQ(gubtest::row_coefs(k, 0), want);
      EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    }
    EXPECT_EQ((k.rowflags[0] & ROWF_SEMIFREE_SEEN) != 0, c.marked);
    EXPECT_EQ(w.glb, c.marked ? 1 : 0);
    gubtest::expect_consistent(k);
    w.expect_cleared();
    expect_same_points(k, d);
  }
}

TEST(GubGlb, BalancedCardinalityEqualityGivesEdgesOnItsOtherSide) {
  // x0 + x1 - x2 - x3 = 0: with x2, x3 in one set (at most one is 1) the
  // side x0 + x1 holds at most one 1 too; the other way round likewise.
  struct Case {
    std::vector<double> set;
    int u, v;  // the edge expected
  };
  for (const Case &c : {Case{{0, 0, 1, 1, 1}, 0, 1}, Case{{1, 1, 0, 0, 1}, 2, 3}}) {
    SCOPED_TRACE(c.u);
    // Row 2 keeps every column in two rows (no column leaves as a slack,
    // taking its edges along).
    auto d = make_dense_mip(5, 0, 1,
                            {{{1, 1, -1, -1, 0}, 'E', 0}, {c.set, 'L', 1}, {{1, 1, 1, 1, 1}, 'L', 4}});
    MipKernel k(d, std::vector<bool>(5, true));
    gubtest::classify(k);
    cgraph *cg = cgraph_create(5, 50);
    k.pd.cg = cg;
    Index ix(k);
    Work w(k, ix);
    kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    int cnt = 0;
    cgraph_get_adj_edges(cg, c.u, &cnt, nullptr);
    std::vector<int> adj(cnt);
    cgraph_get_adj_edges(cg, c.u, &cnt, adj.data());
    EXPECT_NE(std::find(adj.begin(), adj.end(), c.v), adj.end());
    gubtest::expect_consistent(k);
    w.expect_cleared();
    cgraph_destroy(&cg);
  }
}

TEST(GubGlb, OutsideMemberNeedsSpareColumnSlots) {
  // With no spare slot in the column-wise copy the cardinality row is not
  // rewritten with the set's outside member.
  auto d = make_dense_mip(5, 0, 1, {{{1, 1, 0, 1, 1}, 'L', 2}, {{1, 1, 1, 0, 0}, 'E', 1}});
  MipKernel k(d, std::vector<bool>(5, true));
  gubtest::classify(k);
  k.lp.acol->maxnnz = k.lp.acol->starts[k.lp.acol->nvec];
  Index ix(k);
  Work w(k, ix);
  kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
  EXPECT_EQ(gubtest::row_coefs(k, 0)[2], 0.0);
  gubtest::expect_consistent(k);
  w.expect_cleared();
  expect_same_points(k, d);
}

}  // namespace
