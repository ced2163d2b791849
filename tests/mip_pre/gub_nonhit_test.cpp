// The search over near-miss rows of the focus-row check (rows holding all
// of the focus row R but one member z, with R's literals), the
// restricted visit with its proposals, and the substitution of an
// equality into a row holding most of it. Every case checks both matrix
// copies and that the reduced rows keep exactly the integer points of
// the original; a random family seeds the conflict graph with edges that
// hold at every point, so the graph rules run too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gub_focus_fixture.h"
#include "gub_points.h"
#include "mip/pool/cgraph.h"

namespace {

using gubfocus::Model;
using gubfocus::row;
using tarvo_test::DenseRow;

constexpr int kN = 6;  // x0, x1 shared; x2 = z; x3, x4 outside R; x5 spare

std::vector<double> cf(std::vector<double> c) {
  c.resize(kN, 0.0);
  return c;
}

struct Edge {
  int u, su, v, sv;
};

struct NearCase {
  const char *name;
  char rsense, psense;
  std::vector<double> p;               // P over x0..x5 (rhs from its complemented entries)
  std::vector<DenseRow> more;          // the rows w (and knapsack rows behind graph edges)
  std::vector<Edge> edges;             // conflict edges put in the graph
  int result;
  std::vector<std::pair<int, double>> fixed;  // column, value
  std::vector<int> deleted, equal;            // rows deleted, rows made equalities
};

DenseRow gub_row(std::vector<double> c, char s) {
  double b = 1;
  for (double v : c) b -= v < 0;
  return row(cf(std::move(c)), s, b);
}

TEST(NearMissSearch, RowsHoldingZDecide) {
  const std::vector<NearCase> cases = {
      {"w holds z and the other literal of a T member: R is implied", 'L', 'L', {1, 1, 0, 1},
       {gub_row({0, 0, 1, -1}, 'L')}, {}, 2, {}, {0}, {}},
      {"w holds both complements: S is 0", 'L', 'L', {1, 1, 0, 1},
       {gub_row({0, 0, -1, -1}, 'L')}, {}, 2, {{0, 0}, {1, 0}}, {0}, {}},
      {"w holds z and a T member with P's literal: R takes it, P inside goes", 'L', 'L',
       {1, 1, 0, 1}, {gub_row({0, 0, 1, 1}, 'L')}, {}, 2, {}, {1}, {}},
      {"w holds z's complement and all of T, P an equality", 'L', 'E', {1, 1, 0, 1, 1},
       {gub_row({0, 0, -1, 1, 1, 1}, 'L')}, {}, 1, {{5, 0}}, {1}, {0, 2}},
      {"w holds z's complement and all of T: P is implied", 'L', 'L', {1, 1, 0, 1, 1},
       {gub_row({0, 0, -1, 1, 1}, 'L')}, {}, 1, {}, {1}, {}},
      {"w an equality of z's complement and part of T: R is implied", 'L', 'L', {1, 1, 0, 1, 1},
       {gub_row({0, 0, -1, 1}, 'E')}, {}, 2, {}, {0}, {}},
      {"R an equality, w holds z and the other literal: the rest is 0", 'E', 'L',
       {1, 1, 0, 1, 1}, {gub_row({0, 0, 1, -1, 0, 1}, 'L')}, {}, 1, {{4, 0}, {5, 0}}, {1},
       {2}},
      // w = x1 + x2 + (1 - x3) <= 1 with R, P: x1 + x2 <= x3 <= x2, so x1 is 0.
      {"R an equality, w holds z, a member of S and the other literal: all but two are 0",
       'E', 'L', {1, 1, 0, 1}, {gub_row({0, 1, 1, -1}, 'L')}, {}, 1, {{1, 0}}, {1}, {2}},
      {"R an equality, w holds both complements: z is 1", 'E', 'L', {1, 1, 0, 1},
       {gub_row({0, 0, -1, -1}, 'L')}, {}, 2, {{2, 1}, {0, 0}, {1, 0}}, {}, {}},
      {"R an equality, w holds z and P's literal: it is 0", 'E', 'L', {1, 1, 0, 1, 1},
       {gub_row({0, 0, 1, 1}, 'L')}, {}, 1, {{3, 0}}, {}, {}},
      // w = x2 + (1 - x3) + (1 - x4) <= 1 asks x3 + x4 >= 1 + x2, while R
      // and P allow x3 + x4 <= x2. Zeroing the rest of T through x3 fixed
      // x4 at 1 against w, and P went: the reduced rows had points.
      {"R an equality, w holds z and two T members of the other literal: no point", 'E', 'L',
       {1, 1, 0, 1, 1}, {gub_row({0, 0, 1, -1, -1}, 'L')}, {}, -1, {}, {}, {}},
      {"a T member of the other literal in P's partner is no near miss", 'L', 'L', {1, -1, 0, 1},
       {gub_row({0, 0, 1, 1}, 'L')}, {}, 1, {{0, 0}}, {}, {}},
      // The graph edges come from knapsack rows, which no GUB rule reads.
      {"R an equality, edge z - x3: x3 is 0", 'E', 'L', {1, 1, 0, 1, 1},
       {row(cf({0, 0, 2, 2}), 'L', 3), row(cf({0, 0, 1, 0, 0, 1}), 'L', 1)}, {{2, 1, 3, 1}}, 1,
       {{3, 0}}, {}, {}},
      {"R an equality, edge z - (1 - x3): the rest of T is 0, P exact", 'E', 'L', {1, 1, 0, 1, 1},
       {row(cf({0, 0, 2, -2}), 'L', 1), row(cf({0, 0, 1, 0, 0, 1}), 'L', 1)}, {{2, 1, 3, -1}}, 1,
       {{4, 0}}, {}, {1}},
      {"edge z - x3: R takes x3, P inside goes", 'L', 'L', {1, 1, 0, 1},
       {row(cf({0, 0, 2, 2}), 'L', 3)}, {{2, 1, 3, 1}}, 2, {}, {1}, {}},
      {"edge z - (1 - x3): R becomes the edge", 'L', 'L', {1, 1, 0, 1},
       {row(cf({0, 0, 2, -2}), 'L', 1)}, {{2, 1, 3, -1}}, 2, {}, {}, {}},
  };
  for (const NearCase &cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<DenseRow> rows = {row(cf({1, 1, 1}), cs.rsense, 1), gub_row(cs.p, cs.psense)};
    rows.insert(rows.end(), cs.more.begin(), cs.more.end());
    Model md(kN, rows, 8);
    cgraph *graph = cgraph_create(kN, 64);
    md.k.pd.cg = graph;
    for (const Edge &e : cs.edges)
      cgraph_add_edge(graph, e.su > 0 ? e.u : e.u + kN, e.sv > 0 ? e.v : e.v + kN, 1, 100);
    EXPECT_EQ(md.check(0), cs.result);
    if (cs.result < 0) {
      EXPECT_TRUE(tarvo_test::oracle_points(md.d).empty());
      md.k.pd.cg = nullptr;
      cgraph_destroy(&graph);
      continue;
    }
    for (auto [j, v] : cs.fixed) {
      EXPECT_FALSE(md.k.present(j)) << "column " << j;
      EXPECT_EQ(md.k.lb[j], v) << "column " << j;
    }
    for (int i : cs.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
    for (int i : cs.equal) EXPECT_EQ(md.k.lp.rowtype[i], LPD_ROW_EQ) << "row " << i;
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.expect_clean();
    md.k.pd.cg = nullptr;
    cgraph_destroy(&graph);
  }
}

TEST(NearMissSearch, EdgeReplacementAndEqualityEdge) {
  // R becomes x2 - x3 <= 0 (z with the complement of x3).
  {
    Model md(kN, {row(cf({1, 1, 1}), 'L', 1), gub_row({1, 1, 0, 1}, 'L'),
                  row(cf({0, 0, 2, -2}), 'L', 1)},
             8);
    cgraph *graph = cgraph_create(kN, 64);
    md.k.pd.cg = graph;
    cgraph_add_edge(graph, 2, 3 + kN, 1, 100);
    EXPECT_EQ(md.check(0), 2);
    std::vector<double> c = gubtest::row_coefs(md.k, 0);
    const double sg = c[2];
    EXPECT_EQ(c, cf({0, 0, sg, -sg}));
    EXPECT_EQ(md.extended, 1);
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.k.pd.cg = nullptr;
    cgraph_destroy(&graph);
  }
  // P an equality with one column y = x3 outside R: z = 1 puts y at 1.
  {
    Model md(kN, {row(cf({1, 1, 1}), 'L', 1), gub_row({1, 1, 0, 1}, 'E')}, 8);
    cgraph *graph = cgraph_create(kN, 64);
    md.k.pd.cg = graph;
    EXPECT_EQ(md.check(0), 0);
    EXPECT_TRUE(md.has_edge(2, 1, 3, -1));
    md.k.pd.cg = nullptr;
    cgraph_destroy(&graph);
  }
}

// R = x0 + ... + x(t-1) = 1, S holding the first c of them and y, and a
// third row over R's other members (and 1 - y, when the cover is to run
// through y from S to that row). S goes through the block it forms in
// R's cover: the normal visit asks for the restricted visit when that
// block leaves out few enough members, and the restricted visit, whose
// cover takes S first, rewrites S. With a row A over x0, x1 and y the
// normal cover takes A first and S's block leaves three members out.
TEST(GubSubstitution, RestrictedVisitRewritesWhatNormalModeOnlyAsksFor) {
  struct Case {
    const char *name;
    int t, c;
    int deferred, normal, restricted;
    bool through_y = false, row_a = false;
  };
  const std::vector<Case> cases = {
      // S holds all of R but one member: the near-miss search reads it and
      // the normal cover leaves it out.
      {"one left out", 4, 3, 0, 0, 4},
      {"two left out of five: not worth it", 5, 3, 0, 0, 0},
      // The normal cover takes S, finds no row through y and starts
      // again without it.
      {"two left out of eight, S alone", 8, 6, 0, 0, 4},
      {"two left out of eight, a cover of two blocks", 8, 6, 1, 0, 4, true},
      {"S's block after A's", 12, 11, 1, 0, 4, false, true},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    const int n = cs.t + 2, y = cs.t;
    std::vector<double> r(n, 0.0), s(n, 0.0), third(n, 0.0), a(n, 0.0);
    for (int j = 0; j < cs.t; ++j) r[j] = 1;
    for (int j = 0; j < cs.c; ++j) s[j] = 1;
    s[y] = 1;
    a[0] = a[1] = a[y] = 1;
    // The members left out lie in one more row, so none is eliminated.
    for (int j = cs.c; j < cs.t; ++j) third[j] = 1;
    if (cs.through_y)
      third[y] = -1;
    else
      third[n - 1] = 1;
    std::vector<DenseRow> rows = {row(r, 'E', 1), row(s, 'L', 1),
                                  row(third, 'L', cs.through_y ? 0 : 1)};
    if (cs.row_a) rows.push_back(row(a, 'L', 1));
    Model md(n, rows, 16);
    EXPECT_EQ(md.pre_gub(0), cs.normal);
    EXPECT_EQ(md.deferred, cs.deferred);
    EXPECT_EQ(md.pre_gub(0, 1), cs.restricted);
    if (cs.normal || cs.restricted) {
      std::vector<double> want(n, 0.0);
      want[y] = 1;
      for (int j = cs.c; j < cs.t; ++j) want[j] = -1;
      EXPECT_EQ(gubtest::row_coefs(md.k, 1), want);
      EXPECT_DOUBLE_EQ(md.k.rhs[1], 0.0);
      EXPECT_EQ(md.k.rowclass[1], RCLS_INT_GEN);
    }
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.expect_clean();
  }
}

TEST(GubRestricted, FixingsAreProposedOnceThenApplied) {
  // (1 - x0) + x1 + x3 <= 1 beside R = x0 + x1 + x2 <= 1: x1 is 0.
  Model md(5, {row({1, 1, 1, 0, 0}, 'L', 1), row({-1, 1, 0, 1, 0}, 'L', 0),
               row({0, 1, 0, 0, 1}, 'L', 1), row({-1, 1, 0, 0, 1}, 'L', 0)},
           8);
  md.nchg = 0;
  EXPECT_EQ(md.pre_gub(0, 1), 1);
  ASSERT_EQ(md.nchg, 1);
  EXPECT_EQ(md.chg[0], -(1 + 1));  // x1 at its lower bound
  EXPECT_TRUE(md.k.present(1));    // only proposed
  // The second visit finds x1 again: the list keeps it once.
  EXPECT_EQ(md.pre_gub(0, 1), 0);
  EXPECT_EQ(md.nchg, 1);
  EXPECT_EQ(md.apply_proposals(), 0);
  EXPECT_FALSE(md.k.present(1));
  EXPECT_EQ(md.k.ub[1], 0.0);
  for (signed char v : md.w.proposed) EXPECT_EQ(v, 0);
  gubtest::expect_consistent(md.k);
  gubtest::expect_same_points(md.k, md.d);
  md.expect_clean();
}

TEST(GubRestricted, ProposalsAtBothBoundsAreInfeasible) {
  Model md(4, {row({1, 1, 1, 0}, 'L', 1), row({-1, 1, 0, 1}, 'L', 0)}, 8);
  md.nchg = 0;
  EXPECT_EQ(md.pre_gub(0, 1), 1);
  ASSERT_EQ(md.nchg, 1);
  // Column x1 fixed at 1 meanwhile: the proposal at 0 meets it.
  md.k.pd.lb[1] = 1.0;
  EXPECT_EQ(md.apply_proposals(), -1);
}

// Random GUB rows over 8 binaries, the graph seeded with literal pairs
// that no point of the original has at 1 together; a normal sweep, then a
// restricted visit and its proposals applied. Points kept at every step.
// Near misses whose rows w give R new literals are gathered and applied
// best first (covered rows, then fewer literals); the later ones extend R,
// P or a row w as the rows then allow. R is row 0 = x0 + x1 + x2 <= 1.
TEST(NearMissSearch, ExtensionCandidatesAppliedBestFirst) {
  constexpr int n = 8;
  auto g = [](std::vector<double> c, char s) {
    c.resize(n, 0.0);
    double b = 1;
    for (double v : c) b -= v < 0;
    return row(c, s, b);
  };
  struct Case {
    const char *name;
    std::vector<DenseRow> more;  // rows 1, 2, ...
    int result;
    std::vector<double> r_after;  // R's coefficients afterwards (empty: R deleted)
    std::vector<int> deleted, kept;
    std::vector<std::pair<int, double>> fixed;
  };
  const std::vector<Case> cases = {
      // P1 (4 entries, x3 listed of x3, x4) is sorted first among the near
      // misses, but P2 with all of its outside columns listed is applied
      // first; P1 then misses two members of the extended R.
      {"a covered row first",
       {g({1, 1, 0, 1, 1}, 'L'), g({0, 0, 1, 1}, 'L'), g({1, 1, 0, 0, 0, 1}, 'L'),
        g({0, 0, 1, 0, 0, 1}, 'L')},
       2, {1, 1, 1, 0, 0, 1}, {3, 4}, {1, 2}, {}},
      // Both covered: P2 (one literal, missing x1) goes first, then P1
      // misses only x2 of the extended R and gives it x4 as well.
      {"fewer literals first, then the next extends R again",
       {g({1, 1, 0, 1, 1}, 'L'), g({0, 0, 1, 1}, 'L'), g({0, 0, 1, 0, 1}, 'L'),
        g({1, 0, 1, 1}, 'L'), g({0, 1, 0, 1}, 'L')},
       2, {1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}, {}, {}},
      // The recorded row, an equality inside the extended R, zeroes the
      // rest of R, which then goes.
      {"a recorded equality inside R", {g({1, 1, 0, 1}, 'L'), g({0, 0, 1, 1}, 'E')}, 1, {}, {1},
       {2}, {{0, 0}, {1, 0}}},
      // The recorded row x2 + x3 <= 1 lies in R + x3 and goes.
      {"a recorded inequality inside R", {g({1, 1, 0, 1}, 'L'), g({0, 0, 1, 1}, 'L')}, 2,
       {1, 1, 1, 1}, {1, 2}, {}, {}},
      // Later row P2 = x0 + x2 + x4 with its one outside column listed by
      // w = x1 + x3 + x4: w holds x4 and the members x1, x3 of the
      // extended R outside P2, so P2 takes them; w then lies in P2 and
      // goes, and P2 now holds all of R, which goes too.
      {"a later row takes R's members from its recorded row",
       {g({1, 1, 0, 1}, 'L'), g({0, 0, 1, 1}, 'L'), g({1, 0, 1, 0, 1}, 'L'),
        g({0, 1, 0, 1, 1}, 'L')},
       2, {}, {}, {}, {}},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<DenseRow> rows = {g({1, 1, 1}, 'L')};
    rows.insert(rows.end(), cs.more.begin(), cs.more.end());
    Model md(n, rows, 16);
    EXPECT_EQ(md.check(0), cs.result);
    if (cs.r_after.empty()) {
      EXPECT_FALSE(md.k.row_on(0));
    } else {
      std::vector<double> want = cs.r_after;
      want.resize(n, 0.0);
      std::vector<double> got = gubtest::row_coefs(md.k, 0);
      for (double &v : got) v = std::fabs(v);
      EXPECT_EQ(got, want);
    }
    for (int i : cs.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
    for (int i : cs.kept) EXPECT_TRUE(md.k.row_on(i)) << "row " << i;
    for (auto [j, v] : cs.fixed) {
      EXPECT_FALSE(md.k.present(j)) << "column " << j;
      EXPECT_EQ(md.k.lb[j], v) << "column " << j;
    }
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.expect_clean();
  }
}

// Random focus rows with several near misses and rows holding their
// left-out members: the gathered extensions, applied in any mix, keep
// exactly the integer points.
TEST(NearMissSearch, RandomNearMissFamiliesKeepTheirPoints) {
  constexpr int n = 8, nr = 3;  // R over x0..x2, outside columns x3..x7
  std::mt19937 rng(29127);
  auto pick = [&](int k) { return static_cast<int>(rng() % k); };
  auto gub = [](std::vector<double> c, char s) {
    double b = 1;
    for (double v : c) b -= v < 0;
    return row(c, s, b);
  };
  int extended = 0;
  for (int t = 0; t < 3000; ++t) {
    std::vector<DenseRow> rows{gub({1, 1, 1, 0, 0, 0, 0, 0}, 'L')};
    const int nnear = 2 + pick(3);
    for (int p = 0; p < nnear; ++p) {
      std::vector<double> c(n, 0.0);
      for (int j = 0; j < nr; ++j) c[j] = 1;
      c[pick(nr)] = 0;
      for (int k = 1 + pick(3); k > 0; --k) c[nr + pick(n - nr)] = pick(6) ? 1 : -1;
      rows.push_back(gub(c, pick(5) ? 'L' : 'E'));
    }
    for (int w = 2 + pick(4); w > 0; --w) {
      std::vector<double> c(n, 0.0);
      c[pick(nr)] = 1;
      for (int k = 1 + pick(2); k > 0; --k) c[nr + pick(n - nr)] = pick(6) ? 1 : -1;
      if (pick(2) == 0) c[pick(nr)] = pick(3) ? 1 : -1;
      rows.push_back(gub(c, pick(6) ? 'L' : 'E'));
    }
    Model md(n, rows, pick(4) ? 24 : 2);
    md.flag_both_orientations(-1);
    const int s = md.check(0);
    ASSERT_NE(s, 3);
    extended += md.extended;
    gubtest::expect_consistent(md.k);
    if (s < 0) {
      for (int mask = 0; mask < (1 << n); ++mask) {
        std::vector<double> x(n);
        for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
        ASSERT_FALSE(tarvo_test::oracle_feasible(md.d, x)) << "model " << t;
      }
      continue;
    }
    ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t;
    md.expect_clean();
  }
  EXPECT_GT(extended, 500) << extended;
}

// R: x2 + x3 + x4 = 1 without points. The check fixes x3 at 1, then zeroes
// R's other members; zeroing x2 consumes x2 + x5 >= 1 and then
// x4 + x6 - x0 - x5 >= 1 through the kernel's propagation, which removes
// x4 at 1 before its own turn comes. x4 must be checked at that value, not
// passed over as gone, or R goes and the rows left have points.
TEST(NearMissSearch, MemberRemovedByAnEarlierFixingIsChecked) {
  const int n = 8;
  auto r = [](std::vector<double> c, char s, double b) { return row(c, s, b); };
  std::vector<DenseRow> rows = {
      r({0, 0, -1, -1, -1, 0, 0, 0}, 'E', -1), r({0, 0, 0, 1, 0, 0, -1, 0}, 'L', 0),
      r({1, 1, 0, 0, 0, 0, 0, 0}, 'L', 1),     r({-1, 0, -1, 0, 0, 0, 0, -1}, 'G', -1),
      r({0, 0, 0, -1, 0, 0, 0, -1}, 'E', -1),  r({0, 0, -1, 0, 0, -1, 0, 0}, 'L', -1),
      r({1, 0, 1, 0, 1, 0, 0, 1}, 'L', 1),     r({-1, 0, 0, 0, 1, -1, 1, 0}, 'G', 1)};
  Model md(n, rows, 24);
  md.flag_both_orientations(-1);
  cgraph *graph = cgraph_create(n, 400);
  md.k.pd.cg = graph;
  // Literal v >= n is the complement of x_(v - n).
  for (auto [a, b] :
       std::vector<std::pair<int, int>>{{14, 15}, {6, 11}, {11, 14}, {0, 15}, {11, 4}})
    ASSERT_EQ(cgraph_add_edge(graph, a, b, 1, 100), 1);
  md.k.rowclass[0] = static_cast<char>(md.k.cls(0));
  const int s = md.pre_gub(0, 0);
  EXPECT_TRUE(s < 0 || gubtest::same_points(md.k, md.d)) << s;
  md.k.pd.cg = nullptr;
  cgraph_destroy(&graph);
}

TEST(NearMissSearch, RandomGubModelsWithImpliedEdgesKeepTheirPoints) {
  std::mt19937 rng(127);
  const int n = 8;
  int changed = 0;
  for (int t = 0; t < 300; ++t) {
    std::vector<DenseRow> rows;
    const int m = 4 + static_cast<int>(rng() % 5);
    for (int i = 0; i < m; ++i) {
      std::vector<double> c(n, 0.0);
      const int len = 2 + static_cast<int>(rng() % 4);
      for (int q = 0; q < len; ++q) {
        const int j = static_cast<int>(rng() % n);
        if (c[j] == 0.0) c[j] = rng() % 5 == 0 ? -1.0 : 1.0;
      }
      double b = 1;
      for (double v : c) b -= v < 0;
      const char s = rng() % 4 == 0 ? 'E' : 'L';
      if (rng() % 3 == 0) {
        for (double &v : c) v = -v;
        rows.push_back(row(c, s == 'E' ? 'E' : 'G', -b));
      } else {
        rows.push_back(row(c, s, b));
      }
    }
    Model md(n, rows, 24);
    md.flag_both_orientations(-1);
    std::vector<std::vector<double>> pts;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
      if (tarvo_test::oracle_feasible(md.d, x)) pts.push_back(x);
    }
    cgraph *graph = cgraph_create(n, 400);
    md.k.pd.cg = graph;
    auto lit = [](const std::vector<double> &x, int v, int nn) {
      return v < nn ? x[v] : 1 - x[v - nn];
    };
    for (int e = 0; e < 6; ++e) {
      const int a = static_cast<int>(rng() % (2 * n)), b = static_cast<int>(rng() % (2 * n));
      if (a % n == b % n) continue;
      bool ok = true;
      for (const auto &x : pts) ok = ok && lit(x, a, n) + lit(x, b, n) < 1.5;
      if (ok) cgraph_add_edge(graph, a, b, 1, 100);
    }
    bool infeasible = false;
    auto visit = [&](int restricted) {
      for (int r = 0; r < md.k.m && !infeasible; ++r) {
        if (!md.k.row_on(r)) continue;
        md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
        const int s = md.pre_gub(r, restricted);
        ASSERT_NE(s, 3);
        if (s < 0) infeasible = true;
        if (s > 0) ++changed;
        if (infeasible) break;
        gubtest::expect_consistent(md.k);
        if (!restricted) {
          ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " row " << r;
        }
      }
    };
    visit(0);
    visit(0);
    md.nchg = 0;
    if (!infeasible) visit(1);
    if (!infeasible && md.nchg) infeasible = md.apply_proposals() < 0;
    if (!infeasible) {
      ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " after proposals";
    }
    if (infeasible) {
      EXPECT_TRUE(pts.empty()) << "model " << t;  // -1 only without points
    }
    // Every edge found holds at every point of the original.
    for (int v = 0; v < 2 * n && !infeasible; ++v) {
      int cnt = 0;
      cgraph_get_adj_edges(graph, v, &cnt, nullptr);
      std::vector<int> adj(cnt + 1);
      cgraph_get_adj_edges(graph, v, &cnt, adj.data());
      for (int e = 0; e < cnt; ++e)
        for (const auto &x : pts) ASSERT_LT(lit(x, v, n) + lit(x, adj[e], n), 1.5);
    }
    md.k.pd.cg = nullptr;
    cgraph_destroy(&graph);
  }
  EXPECT_GT(changed, 100);
}

}  // namespace
