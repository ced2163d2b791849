// The check of one GUB row against the GUB rows sharing its columns: the
// pairwise reductions (opposite literals, rows inside or around the focus
// row), the cover of the focus row by rows holding one common literal, and
// the extension of a GUB row by literals in both matrix copies. Every case
// checks the matrices and counts and that the reduced rows keep exactly
// the integer points of the original; random GUB-rich models go through
// the whole check row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "gub_focus_fixture.h"
#include "gub_points.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/gub/gub_focus.h"
#include "mip/presolve/gub/gub_focus_ops.h"
#include "mip/presolve/gub/gub_rows.h"

namespace {

using gubfocus::Model;
using gubfocus::row;
using tarvo_test::DenseRow;

// A GUB row over the literals c (sense 'L' or 'E'): as it stands, or one
// time in three negated into a row of sense 'G' (an equality stays one).
DenseRow random_gub(std::mt19937 &rng, std::vector<double> c, char s) {
  int neg = 0;
  for (double v : c) neg += v < 0;
  if (rng() % 3 == 0) {
    for (double &v : c) v = -v;
    return row(c, s == 'E' ? 'E' : 'G', neg - 1.0);
  }
  return row(c, s, 1.0 - neg);
}

// Up to two stray GUB rows of three random literals.
void add_stray_rows(std::mt19937 &rng, int n, std::vector<DenseRow> &rows) {
  for (int e = static_cast<int>(rng() % 3); e > 0; --e) {
    std::vector<double> c(n, 0.0);
    for (int q = 0; q < 3; ++q) c[rng() % n] = rng() % 4 ? 1.0 : -1.0;
    rows.push_back(random_gub(rng, c, 'L'));
  }
}

// A seed or a count read from the environment variable `name`, or the
// default.
unsigned env_seed(const char *name, unsigned seed) {
  const char *v = std::getenv(name);
  return v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : seed;
}
int env_count(const char *name, int count) {
  const char *v = std::getenv(name);
  return v ? std::atoi(v) : count;
}

// The columns in a random order, the count k of R's members (kmin to
// kmin + 3, R being the first k of the order) and a literal per column
// (one in six complemented).
struct random_columns {
  std::vector<int> cols;
  int k = 0;
  std::vector<double> lit;
};
random_columns draw_columns(std::mt19937 &rng, int n, int kmin) {
  random_columns r;
  r.cols.resize(n);
  for (int j = 0; j < n; ++j) r.cols[j] = j;
  std::shuffle(r.cols.begin(), r.cols.end(), rng);
  r.k = kmin + static_cast<int>(rng() % 4);
  r.lit.assign(n, 1.0);
  for (int j = 0; j < n; ++j)
    if (rng() % 6 == 0) r.lit[j] = -1.0;
  return r;
}

// Whether some 0-1 point of the n columns meets every original row.
bool has_binary_point(const Model &md, int n) {
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
    if (tarvo_test::oracle_feasible(md.d, x)) return true;
  }
  return false;
}

// x0..x3 in R, y = x4.
TEST(GubFocus, CoverByRowsSharingALiteralExtendsOrFixes) {
  struct Case {
    const char *name;
    char rsense;
    std::vector<double> s2;  // second cover row
    int result, extended;
    bool y_fixed, s_rows_deleted;
  };
  const std::vector<Case> cases = {
      {"inequality takes y", 'L', {0, 0, 1, 1, 1}, 1, 1, false, true},
      // y is 0; the two rows then lie inside R and go.
      {"equality fixes y", 'E', {0, 0, 1, 1, 1}, 1, 0, true, true},
      {"y complemented in one row: nothing", 'L', {0, 0, 1, 1, -1}, 0, 0, false, false},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    const double b2 = cs.s2[4] < 0 ? 0 : 1;
    Model md(5, {row({1, 1, 1, 1, 0}, cs.rsense, 1), row({1, 1, 0, 0, 1}, 'L', 1),
                 row(cs.s2, 'L', b2)},
             8);
    EXPECT_EQ(md.pre_gub(0), cs.result);
    EXPECT_EQ(md.extended, cs.extended);
    EXPECT_EQ(md.k.present(4) == false && md.k.lb[4] == 0.0, cs.y_fixed);
    EXPECT_EQ(!md.k.row_on(1) && !md.k.row_on(2), cs.s_rows_deleted);
    if (cs.extended) {
      EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 1, 1, 1}));
    }
    gubtest::expect_consistent(md.k);
    md.expect_clean();
    gubtest::expect_same_points(md.k, md.d);
  }
}

// R = x0 + x1 + x2 + x3 <= 1; A = x2 + x3 + y4 + y5 holds one block of R,
// B1 = x0 + x1 + y4 and B2 = x0 + x1 + y5 each hold the rest with one of
// A's outside columns. Both columns meet every member of R: R takes both,
// and A, B1 and B2 then lie inside it.
TEST(GubFocus, SecondChoicesWithCommonColumnsAllExtendTheRow) {
  Model md(6,
           {row({1, 1, 1, 1, 0, 0}, 'L', 1), row({1, 1, 0, 0, 1, 0}, 'L', 1),
            row({1, 1, 0, 0, 0, 1}, 'L', 1), row({0, 0, 1, 1, 1, 1}, 'L', 1)},
           16);
  EXPECT_EQ(md.pre_gub(0), 1);
  EXPECT_EQ(md.extended, 1);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 1, 1, 1, 1}));
  EXPECT_FALSE(md.k.row_on(1));
  EXPECT_FALSE(md.k.row_on(2));
  EXPECT_FALSE(md.k.row_on(3));
  gubtest::expect_consistent(md.k);
  md.expect_clean();
  gubtest::expect_same_points(md.k, md.d);
}

// Three rows S1, S2, S3 over the blocks {x0, x1}, {x2, x3}, {x4, x5} of R,
// each holding y = x6 (as x6, or as 1 - x6 in all three). The first
// choice A = x0 + x1 + x2 + x7 has a column no other row shares: the
// cover starts again without it.
TEST(GubFocus, CommonColumnOfThreeBlocks) {
  struct Case {
    const char *name;
    char rsense;
    double ysign;
    int result, extended;
    bool y_fixed;
  };
  const std::vector<Case> cases = {
      {"inequality takes y", 'L', 1, 1, 1, false},
      {"inequality takes 1 - y", 'L', -1, 1, 1, false},
      {"equality zeroes y", 'E', 1, 1, 0, true},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    const double b = cs.ysign < 0 ? 0 : 1;
    Model md(
        8,
        {row({1, 1, 1, 1, 1, 1, 0, 0}, cs.rsense, 1), row({1, 1, 1, 0, 0, 0, 0, 1}, 'L', 1),
         row({1, 1, 0, 0, 0, 0, cs.ysign, 0}, 'L', b), row({0, 0, 1, 1, 0, 0, cs.ysign, 0}, 'L', b),
         row({0, 0, 0, 0, 1, 1, cs.ysign, 0}, 'L', b)},
        16);
    EXPECT_EQ(md.pre_gub(0), cs.result);
    EXPECT_EQ(md.extended, cs.extended);
    EXPECT_EQ(!md.k.present(6) && md.k.lb[6] == (cs.ysign < 0 ? 1.0 : 0.0), cs.y_fixed);
    if (cs.extended) {
      EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 1, 1, 1, 1, cs.ysign, 0}));
      for (int i = 2; i < 5; ++i) EXPECT_FALSE(md.k.row_on(i)) << i;
    }
    EXPECT_TRUE(md.k.row_on(1));
    gubtest::expect_consistent(md.k);
    md.expect_clean();
    gubtest::expect_same_points(md.k, md.d);
  }
}

// R = x0 + x1 + x2 + x3 <= 1. The pair row N = (1 - x0) + y4 and the third
// row U = (1 - x0) + x1 + y4 zero x1, which ends the visit. On the next
// one the cover takes A = x0 + x2 + y5 and B = x3 + y5, which together
// hold every member R still has, so y5 conflicts with all of them: R takes
// y5 and A and B, now inside R, go.
TEST(GubFocus, CoverCountsTheColumnsLeftAfterTheRowCheck) {
  Model md(6,
           {row({1, 1, 1, 1, 0, 0}, 'L', 1), row({-1, 0, 0, 0, 1, 0}, 'L', 0),
            row({-1, 1, 0, 0, 1, 0}, 'L', 0), row({1, 0, 1, 0, 0, 1}, 'L', 1),
            row({0, 0, 0, 1, 0, 1}, 'L', 1)},
           16);
  md.flag_both_orientations(0);
  EXPECT_EQ(md.pre_gub(0), 1);
  EXPECT_FALSE(md.k.present(1));
  EXPECT_EQ(md.k.ub[1], 0.0);
  EXPECT_EQ(md.extended, 0);
  EXPECT_TRUE(md.k.row_on(3));
  EXPECT_EQ(md.pre_gub(0), 1);
  EXPECT_EQ(md.extended, 1);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 0, 1, 1, 0, 1}));
  EXPECT_FALSE(md.k.row_on(3));
  EXPECT_FALSE(md.k.row_on(4));
  gubtest::expect_consistent(md.k);
  md.expect_clean();
  gubtest::expect_same_points(md.k, md.d);
}

// Random models built around a focus row: rows over blocks of its
// members, most with one or two common outside columns (some
// complemented, some with a stray column), and a few other GUB rows.
// Every row goes through the whole check; no point may appear or go.
TEST(GubFocus, RandomCoversKeepTheirPoints) {
  std::mt19937 rng(env_seed("TARVO_GUB_COVER_SEED", 31));
  const int count = env_count("TARVO_GUB_COVER_COUNT", 600);
  const int n = 11;
  int extended = 0;
  for (int t = 0; t < count; ++t) {
    const random_columns rc0 = draw_columns(rng, n, 4);
    const std::vector<int> &cols = rc0.cols;
    const std::vector<double> &lit = rc0.lit;
    const int k = rc0.k;  // members of R
    std::vector<DenseRow> rows;
    std::vector<double> rc(n, 0.0);
    for (int q = 0; q < k; ++q) rc[cols[q]] = lit[cols[q]];
    rows.push_back(random_gub(rng, rc, rng() % 3 == 0 ? 'E' : 'L'));
    const int nb = 2 + static_cast<int>(rng() % 3);
    const int y1 = cols[k], y2 = cols[k + 1], stray = cols[k + 2 + rng() % (n - k - 2)];
    for (int b = 0; b < nb + static_cast<int>(rng() % 2); ++b) {
      std::vector<double> c(n, 0.0);
      for (int q = 0; q < k; ++q)
        if (q % nb == b % nb || rng() % 7 == 0) c[cols[q]] = lit[cols[q]];
      if (rng() % 5) c[y1] = rng() % 6 ? lit[y1] : -lit[y1];
      if (rng() % 3 == 0) c[y2] = lit[y2];
      if (rng() % 5 == 0) c[stray] = 1.0;
      rows.push_back(random_gub(rng, c, rng() % 5 == 0 ? 'E' : 'L'));
    }
    add_stray_rows(rng, n, rows);
    Model md(n, rows, 32);
    bool infeasible = false;
    for (int sweep = 0; sweep < 3 && !infeasible; ++sweep)
      for (int r = 0; r < md.k.m && !infeasible; ++r) {
        if (!md.k.row_on(r)) continue;
        md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
        const int s = md.pre_gub(r);
        ASSERT_NE(s, 3);
        infeasible = s < 0;
        extended += md.extended;
        gubtest::expect_consistent(md.k);
        md.expect_clean();
        if (!infeasible)
          ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " row " << r;
      }
    if (infeasible) EXPECT_FALSE(has_binary_point(md, n)) << "model " << t;
  }
  EXPECT_GT(extended, count / 10);
}

// The fixings of a partner row P against R = x0 + x1 + x2 <= 1: which
// columns each zeroes (in the row it walks), its result, and the fixed
// column list. A row holding only R's columns with the other literal
// still counts as holding a member of R; a row without a column outside R
// fixes nothing there.
TEST(GubFocus, PartnerRowFixings) {
  enum Routine { kPos, kNotGrow, kNotIrow };
  struct Case {
    const char *name;
    Routine routine;
    DenseRow p;
    int result;
    std::vector<int> fixed;  // columns fixed, in order
    std::vector<double> at;  // their values
  };
  const std::vector<Case> cases = {
      {"shared with the other literal only", kPos, row({-1, 0, 0, 1, 0}, 'L', 0), 1, {}, {}},
      {"shared with R's literals", kPos, row({1, 1, 0, 0, 0}, 'L', 1), 1, {0, 1}, {0, 0}},
      {"no column of R", kPos, row({0, 0, 0, 1, 1}, 'L', 1), 0, {}, {}},
      {"R's members outside P", kNotGrow, row({1, 0, 0, 1, 0}, 'L', 1), 1, {1, 2}, {0, 0}},
      {"P holds all of R", kNotGrow, row({1, 1, 1, 1, 0}, 'L', 1), 0, {}, {}},
      {"P's columns outside R", kNotIrow, row({1, 0, 0, -1, 1}, 'L', 0), 1, {3, 4}, {1, 0}},
      {"P inside R", kNotIrow, row({1, 1, 0, 0, 0}, 'L', 1), 0, {}, {}},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(5, {row({1, 1, 1, 0, 0}, 'L', 1), cs.p}, 8);
    kgub::focus_call c = md.call();
    ASSERT_TRUE(kgub::gub_focus_load(c, 0));
    const int z = cs.routine == kPos       ? kgub::fop::fixe_grow_pos_irow(c, 0, 1)
                  : cs.routine == kNotGrow ? kgub::fop::fixe_irow_not_grow(c, 0, 1)
                                           : kgub::fop::fixe_grow_not_irow(c, 0, 1);
    kgub::gub_focus_clear(c);
    EXPECT_EQ(z, cs.result);
    EXPECT_EQ(std::vector<int>(md.chg.begin(), md.chg.begin() + md.nchg), cs.fixed);
    for (size_t q = 0; q < cs.fixed.size(); ++q) {
      EXPECT_FALSE(md.k.present(cs.fixed[q])) << cs.fixed[q];
      EXPECT_EQ(md.k.lb[cs.fixed[q]], cs.at[q]) << cs.fixed[q];
    }
    for (int j = 0; j < 5; ++j)
      if (std::find(cs.fixed.begin(), cs.fixed.end(), j) == cs.fixed.end())
        EXPECT_TRUE(md.k.present(j)) << j;
    gubtest::expect_consistent(md.k);
    md.expect_clean();
  }
}

TEST(GubFocus, KnapsackRowIsNoFocusRow) {
  Model md(3, {row({2, 3, 1}, 'L', 4), row({1, 1, 0}, 'L', 1)}, 8);
  md.nchg = 5;
  EXPECT_EQ(md.pre_gub(0), 0);
  EXPECT_EQ(md.nchg, 0);
  EXPECT_EQ(md.extended, 0);
  md.expect_clean();
}

TEST(GubFocus, PairwiseChecks) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;  // row 0 is R
    int result;
    std::vector<int> fixed;      // columns fixed afterwards
    std::vector<int> deleted;    // rows deleted
  };
  const std::vector<Case> cases = {
      {"three opposite columns", {row({1, 1, 1, 0}, 'L', 1), row({-1, -1, -1, 0}, 'L', -2)}, -1,
       {}, {}},
      // (1 - x0) + (1 - x1) + x3 <= 1: x0 + x1 = 1, x2 and x3 are 0.
      {"two opposite columns", {row({1, 1, 1, 0}, 'L', 1), row({-1, -1, 0, 1}, 'L', -1)}, 1,
       {2, 3}, {1}},
      // (1 - x0) + x1 + x3 <= 1: x1 is 0.
      {"one opposite column", {row({1, 1, 1, 0}, 'L', 1), row({-1, 1, 0, 1}, 'L', 0)}, 1, {1},
       {}},
      {"listed row inside R", {row({1, 1, 1, 0}, 'L', 1), row({1, 1, 0, 0}, 'L', 1)}, 1, {},
       {1}},
      {"equality inside R", {row({1, 1, 1, 0}, 'L', 1), row({1, 1, 0, 0}, 'E', 1)}, 2, {2},
       {0}},
      {"R inside a listed row", {row({1, 1, 0, 0}, 'L', 1), row({1, 1, 1, 0}, 'L', 1)}, 2, {},
       {0}},
      {"equality R inside a listed row", {row({1, 1, 0, 0}, 'E', 1), row({1, 1, 1, 1}, 'L', 1)},
       1, {2, 3}, {1}},
      // Orientations: R read negated (class 15), the listed row inside it.
      {"negated R", {row({-1, -1, -1, 0}, 'G', -1), row({1, 1, 0, 0}, 'L', 1)}, 1, {}, {1}},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(4, cs.rows, 8);
    EXPECT_EQ(md.check(0), cs.result);
    if (cs.result >= 0) {
      for (int j : cs.fixed) EXPECT_FALSE(md.k.present(j)) << "column " << j;
      for (int i : cs.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
      gubtest::expect_consistent(md.k);
      gubtest::expect_same_points(md.k, md.d);
    }
    md.expect_clean();
  }
}

TEST(GubFocus, TwoOppositeColumnsMakeTheFocusRowAnEquality) {
  Model md(4, {row({1, 1, 1, 0}, 'L', 1), row({-1, -1, 0, 1}, 'L', -1)}, 8);
  ASSERT_EQ(md.check(0), 1);
  EXPECT_EQ(md.k.rowtype[0], 0);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(md.k.rhs[0], 1.0);
}

// Random models around an equality R of 5 to 8 members: a row S holding
// all of R but one or two members and some outside columns, rows over R's
// other members (through S's outside columns with either literal, so that
// the cover may go on from S), and a few stray GUB rows. The normal visits
// ask for the restricted visit, whose rewrites of S through its block (and
// the proposals then applied) must keep every integer point. Seed and
// count: TARVO_GUB_SUB_SEED, TARVO_GUB_SUB_COUNT.
TEST(GubSubstitution, RandomRewritesKeepTheirPoints) {
  std::mt19937 rng(env_seed("TARVO_GUB_SUB_SEED", 17));
  const int count = env_count("TARVO_GUB_SUB_COUNT", 400);
  const int n = 12;
  int rewrites = 0;
  for (int t = 0; t < count; ++t) {
    const random_columns rc0 = draw_columns(rng, n, 5);
    const std::vector<int> &cols = rc0.cols;
    const std::vector<double> &lit = rc0.lit;
    const int k = rc0.k;  // members of R
    std::vector<DenseRow> rows;
    std::vector<double> rc(n, 0.0), sc(n, 0.0);
    for (int q = 0; q < k; ++q) rc[cols[q]] = lit[cols[q]];
    rows.push_back(random_gub(rng, rc, 'E'));
    const int held = k - 1 - static_cast<int>(rng() % 2);
    for (int q = 0; q < held; ++q) sc[cols[q]] = lit[cols[q]];
    const int y1 = cols[k], y2 = cols[k + 1];
    sc[y1] = lit[y1];
    if (rng() % 2) sc[y2] = lit[y2];
    rows.push_back(random_gub(rng, sc, rng() % 6 == 0 ? 'E' : 'L'));
    for (int b = 0; b < 1 + static_cast<int>(rng() % 2); ++b) {
      std::vector<double> c(n, 0.0);
      for (int q = held; q < k; ++q)
        if (rng() % 3) c[cols[q]] = lit[cols[q]];
      if (rng() % 4 == 0) c[cols[rng() % held]] = lit[cols[0]];
      c[rng() % 3 ? y1 : y2] = rng() % 2 ? 1.0 : -1.0;
      if (rng() % 3 == 0) c[cols[k + 2 + rng() % (n - k - 2)]] = 1.0;
      rows.push_back(random_gub(rng, c, rng() % 6 == 0 ? 'E' : 'L'));
    }
    add_stray_rows(rng, n, rows);
    Model md(n, rows, 32);
    bool infeasible = false;
    for (int r = 0; r < md.k.m && !infeasible; ++r) {
      if (!md.k.row_on(r)) continue;
      md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
      const int s = md.pre_gub(r);
      ASSERT_NE(s, 3);
      infeasible = s < 0;
      gubtest::expect_consistent(md.k);
      md.expect_clean();
      if (!infeasible)
        ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " row " << r;
    }
    if (!infeasible && md.deferred) {
      md.nchg = 0;
      for (int r = 0; r < md.k.m && !infeasible; ++r) {
        if (!md.k.row_on(r)) continue;
        md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
        const int s = md.pre_gub(r, 1);
        ASSERT_NE(s, 3);
        infeasible = s < 0;
        rewrites += s == 4;
        gubtest::expect_consistent(md.k);
        md.expect_clean();
      }
      if (!infeasible) {
        const int a = md.apply_proposals();
        ASSERT_NE(a, 3);
        infeasible = a < 0;
      }
      if (!infeasible) ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t;
    }
    if (infeasible) EXPECT_FALSE(has_binary_point(md, n)) << "model " << t;
  }
  EXPECT_GT(rewrites, count / 40);
}

// R = x0 + x1 + x2 + x3 = 1 and S holding x0, x1, x2 and x4: S less R
// (in S's orientation) is x4 - x3 <= 0 (or its negation). The normal
// visit reads S as a near miss of R and leaves it out of the cover, so
// only the restricted visit, which covers R by S and x3's row, rewrites
// S through its block.
TEST(GubFocus, EqualitySubstitutedIntoARowHoldingAllButOneMember) {
  struct Case {
    const char *name;
    DenseRow s;
    std::vector<double> coefs;
    double rhs;
  };
  const std::vector<Case> cases = {
      {"S in its own orientation", row({1, 1, 1, 0, 1}, 'L', 1), {0, 0, 0, -1, 1}, 0},
      {"S negated", row({-1, -1, -1, 0, -1}, 'G', -1), {0, 0, 0, 1, -1}, 0},
      {"S with two outside columns", row({1, 1, 1, 0, 1, 1}, 'L', 1), {0, 0, 0, -1, 1, 1}, 0},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    DenseRow s = cs.s;
    s.coef.resize(7, 0.0);
    // x3 lies in a third row, so it is not eliminated through R.
    Model md(7, {row({1, 1, 1, 1, 0, 0, 0}, 'E', 1), s, row({0, 0, 0, 1, 0, 0, 1}, 'L', 1)}, 8);
    EXPECT_EQ(md.pre_gub(0), 0);
    EXPECT_EQ(md.deferred, 0);
    EXPECT_EQ(gubtest::row_coefs(md.k, 1), s.coef);
    EXPECT_EQ(md.pre_gub(0, 1), 4);
    std::vector<double> want = cs.coefs;
    want.resize(7, 0.0);
    EXPECT_EQ(gubtest::row_coefs(md.k, 1), want);
    EXPECT_DOUBLE_EQ(md.k.rhs[1], cs.rhs);
    EXPECT_EQ(md.k.rowclass[1], RCLS_INT_GEN);
    gubtest::expect_consistent(md.k);
    md.expect_clean();
    gubtest::expect_same_points(md.k, md.d);
  }
}

// Conflict edges the pairwise check finds: one opposite member and no
// shared literal (every other literal of R against every other literal of
// the row), and an equality R with all members but x in a row (the row's
// outside literals against 1 - x). Each edge holds at every point.
TEST(GubFocus, PairsGiveConflictEdges) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    std::vector<std::pair<int, int>> edges;  // vertices (j: x_j, j + 5: 1 - x_j)
    bool both_orientations = true;           // x0's column flag
  };
  const std::vector<Case> cases = {
      {"one opposite member",
       {row({1, 1, 1, 0, 0}, 'L', 1), row({-1, 0, 0, 1, 0}, 'L', 0)},
       {{1, 3}, {2, 3}}},
      // The row sharing x0 is read only when it is shorter than R, and
      // only through a column in GUB rows of both orientations.
      {"one opposite member, row as long as R",
       {row({1, 1, 1, 0, 0}, 'L', 1), row({-1, 0, 0, 1, 1}, 'L', 0)},
       {}},
      {"one opposite member, column not flagged",
       {row({1, 1, 1, 0, 0}, 'L', 1), row({-1, 0, 0, 1, 0}, 'L', 0)},
       {},
       false},
      // x2 lies in a third row too, so it is not eliminated through R.
      {"all but one member of an equality",
       {row({1, 1, 1, 0, 0}, 'E', 1), row({1, 1, 0, 1, 0}, 'L', 1), row({0, 0, 1, 0, 1}, 'L', 1)},
       {{3, 7}}},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(5, cs.rows, 8);
    if (cs.both_orientations) md.flag_both_orientations(0);
    cgraph *g = cgraph_create(5, 200);
    md.k.pd.cg = g;
    EXPECT_GE(md.check(0), 0);
    int total = 0;
    for (int v = 0; v < 10; ++v) {
      int cnt = 0;
      cgraph_get_adj_edges(g, v, &cnt, nullptr);
      std::vector<int> adj(cnt + 1);
      cgraph_get_adj_edges(g, v, &cnt, adj.data());
      total += cnt;
      for (int t = 0; t < cnt; ++t) {
        const int u = adj[t];
        for (int mask = 0; mask < 32; ++mask) {
          std::vector<double> x(5);
          for (int j = 0; j < 5; ++j) x[j] = (mask >> j) & 1;
          if (!tarvo_test::oracle_feasible(md.d, x)) continue;
          const double lv = v < 5 ? x[v] : 1 - x[v - 5], lu = u < 5 ? x[u] : 1 - x[u - 5];
          EXPECT_LT(lv + lu, 1.5) << "edge " << v << " " << u << " point " << mask;
        }
      }
    }
    for (auto [a, b] : cs.edges) {
      int cnt = 0;
      cgraph_get_adj_edges(g, a, &cnt, nullptr);
      std::vector<int> adj(cnt + 1);
      cgraph_get_adj_edges(g, a, &cnt, adj.data());
      EXPECT_NE(std::find(adj.begin(), adj.begin() + cnt, b), adj.begin() + cnt)
          << a << " " << b;
    }
    EXPECT_EQ(total, 2 * static_cast<int>(cs.edges.size()));
    md.k.pd.cg = nullptr;
    cgraph_destroy(&g);
    md.expect_clean();
  }
}

TEST(GubFocus, ExtensionByLiteralsInBothOrientations) {
  struct Case {
    const char *name;
    DenseRow r;
    int lit;
    std::vector<double> coefs;
    double rhs;
  };
  const std::vector<Case> cases = {
      {"class 3 takes not x2", row({1, 0, 0, 1}, 'L', 1), ~2, {1, 0, -1, 1}, 0},
      {"class 15 takes not x2", row({-1, 0, 0, -1}, 'G', -1), ~2, {-1, 0, 1, -1}, 0},
      {"class 3 takes x1", row({1, 0, 0, 1}, 'L', 1), 1, {1, 1, 0, 1}, 1},
      {"class 15 takes x1", row({-1, 0, 0, -1}, 'G', -1), 1, {-1, -1, 0, -1}, -1},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    // Column 1 and 2 are full in the column copy (the insertion moves
    // later columns), column 3 keeps its place.
    Model md(4, {cs.r, row({0, 1, 1, 1}, 'L', 2)}, 4);
    std::vector<int> marks(4, 0);
    int lit = cs.lit;
    ASSERT_EQ(kgub::improve_gub_list(&md.k.pd, 0, marks.data(), &lit, 1, &md.k.ps), 1);
    EXPECT_EQ(gubtest::row_coefs(md.k, 0), cs.coefs);
    EXPECT_DOUBLE_EQ(md.k.rhs[0], cs.rhs);
    EXPECT_EQ(marks[0], ~0);
    gubtest::expect_consistent(md.k);
  }
}

TEST(GubFocus, NoSpareRoomMeansNoExtension) {
  Model md(5, {row({1, 1, 1, 1, 0}, 'L', 1), row({1, 1, 0, 0, 1}, 'L', 1),
               row({0, 0, 1, 1, 1}, 'L', 1)},
           0);
  int lit = 4;
  EXPECT_EQ(kgub::improve_gub_list(&md.k.pd, 0, nullptr, &lit, 1, &md.k.ps), 0);
  EXPECT_EQ(md.pre_gub(0), 0);
  EXPECT_EQ(md.extended, 0);
  EXPECT_TRUE(md.k.row_on(1) && md.k.row_on(2));
  gubtest::expect_consistent(md.k);
  md.expect_clean();
}

// Random models of GUB rows (both orientations, equalities, complemented
// members) and a few other binary rows: every GUB row goes through the
// whole check, repeatedly, and no integer point may appear or go.
// R = x0 + x1 + x2 + x3 (row 0) and O = x0 + x1 + x4 <= 1 (row 1): O's
// single outside column x4 against R's members outside O (x2, x3).
TEST(GubFocus, SingleOutsideColumnOfAnInequality) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    std::vector<std::pair<int, int>> edges;  // given graph edges (j: x_j, j + 5: 1 - x_j)
    int result;
    std::vector<int> fixed, deleted;
    std::vector<std::pair<int, double>> o_after;  // O's live entries afterwards (empty: not checked)
  };
  const std::vector<Case> cases = {
      // x4 <= x2: x4 = 1 makes x2 = 1 and zeroes x0, x1, so O is that edge.
      {"complement neighbour: O becomes the edge",
       {row({1, 1, 1, 1, 0}, 'L', 1), row({1, 1, 0, 0, 1}, 'L', 1), row({0, 0, -1, 0, 1}, 'L', 0)},
       {{4, 7}}, 1, {}, {}, {{2, -1.0}, {4, 1.0}}},
      // x4 conflicts with x2 and x3: O takes them and then holds all of R.
      {"neighbours complete R: O takes them, R goes",
       {row({1, 1, 1, 1, 0}, 'L', 1), row({1, 1, 0, 0, 1}, 'L', 1), row({0, 0, 1, 0, 1}, 'L', 1),
        row({0, 0, 0, 1, 1}, 'L', 1)},
       {{4, 2}, {4, 3}}, 2, {}, {0}, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}}},
      // No graph: a third row x2 + x3 + x4 <= 1; x4 = 1 would zero all of
      // the equality R.
      {"third row, equality R: x4 is 0",
       {row({1, 1, 1, 1, 0}, 'E', 1), row({1, 1, 0, 0, 1}, 'L', 1), row({0, 0, 1, 1, 1}, 'L', 1)},
       {}, 1, {4}, {1}, {}},
      // O = (1 - x0) + x1 + x4 <= 1 holds x0 with the other literal: x4 = 1
      // zeroes x0 in R but O then wants x0 = 1, so O is no edge; only the
      // pairwise rule (x1 is 0) applies.
      {"other literal in O: not replaced",
       {row({1, 1, 1, 1, 0}, 'L', 1), row({-1, 1, 0, 0, 1}, 'L', 0), row({0, 0, -1, 0, 1}, 'L', 0)},
       {{4, 7}}, 1, {1}, {}, {}},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(5, cs.rows, 8);
    cgraph *g = cgraph_create(5, 200);
    for (auto [a, b] : cs.edges) cgraph_add_edge(g, a, b, 1, 100);
    md.k.pd.cg = g;
    EXPECT_EQ(md.check(0), cs.result);
    for (int j : cs.fixed) EXPECT_FALSE(md.k.present(j)) << "column " << j;
    for (int i : cs.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
    if (!cs.o_after.empty()) {
      std::vector<std::pair<int, double>> live;
      const lmat *ar = md.k.lp.arow;
      for (int q = ar->starts[1]; q < ar->starts[2]; ++q)
        if (ar->values[q] != 0.0 && md.k.present(ar->indices[q]))
          live.emplace_back(ar->indices[q], ar->values[q]);
      EXPECT_EQ(live, cs.o_after);
    }
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.k.pd.cg = nullptr;
    cgraph_destroy(&g);
    md.expect_clean();
  }
}

// An equality R = x0 + x1 + x2 = 1 whose members but x2 lie in the
// inequality x0 + x1 + x3 <= 1, x2 in R only: x2 = 1 - x0 - x1 is 0 or 1
// at every point, so x2 goes through R with R. The objective moves onto
// x0, x1 and the constant and agrees at every point.
TEST(GubFocus, ColumnOnlyInTheEqualityGoesThroughIt) {
  for (bool extra_row : {false, true}) {
    SCOPED_TRACE(extra_row ? "x2 in a third row: kept" : "x2 in R only");
    std::vector<DenseRow> rows = {row({1, 1, 1, 0, 0}, 'E', 1), row({1, 1, 0, 1, 0}, 'L', 1)};
    if (extra_row) rows.push_back(row({0, 0, 1, 0, 1}, 'L', 1));
    Model md(5, rows, 8);
    const std::vector<double> cost = {1, 0, 3, 2, 0};
    std::copy(cost.begin(), cost.end(), md.k.cost.begin());
    EXPECT_EQ(md.check(0), extra_row ? 0 : 2);
    EXPECT_EQ(md.k.present(2), extra_row);
    EXPECT_EQ(md.k.row_on(0), extra_row);
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    if (!extra_row) {
      for (int mask = 0; mask < 32; ++mask) {
        std::vector<double> x(5);
        for (int j = 0; j < 5; ++j) x[j] = (mask >> j) & 1;
        if (!tarvo_test::oracle_feasible(md.d, x)) continue;
        double before = 0.0, after = md.k.lp.objconst;
        for (int j = 0; j < 5; ++j) before += cost[j] * x[j];
        for (int j = 0; j < 5; ++j)
          if (md.k.present(j)) after += md.k.cost[j] * x[j];
        EXPECT_DOUBLE_EQ(after, before) << "point " << mask;
      }
    }
    md.expect_clean();
  }
}

// R = x0 + x1 + x2 (row 0) and N = (1 - x0) + x3 + x4 (row 1) share only
// x0 with opposite literals; a third row U (row 2) over their columns.
TEST(GubFocus, ThirdRowOverAnOppositePair) {
  struct Case {
    const char *name;
    char rs, ns;
    DenseRow u;
    int result;
    std::vector<int> fixed;
    bool u_deleted, r_eq, n_eq;
  };
  // R = x0 + x1 + x2 + x6, N = (1 - x0) + x3 + x4 (shorter than R, x0 in
  // GUB rows of both orientations).
  const std::vector<Case> cases = {
      // U is then x0 <= 1, inside R, and goes as well.
      {"U holds x0 with R's literal: N's members in U are 0",
       'L',
       'L',
       row({1, 0, 0, 1, 0, 0, 0}, 'L', 1),
       1,
       {3},
       true,
       false,
       false},
      {"U inside the other columns: implied",
       'L',
       'L',
       row({0, 1, 0, 1, 0, 0, 0}, 'L', 1),
       1,
       {},
       true,
       false,
       false},
      {"equality U over all other columns: both rows equalities",
       'L',
       'L',
       row({0, 1, 1, 1, 1, 0, 1}, 'E', 1),
       1,
       {},
       true,
       true,
       true},
      {"equality U over some: the rest are 0",
       'L',
       'L',
       row({0, 1, 0, 1, 0, 0, 0}, 'E', 1),
       1,
       {2, 4, 6},
       true,
       true,
       true},
      {"two equalities, U with an outside column: it is 0",
       'E',
       'E',
       row({0, 1, 1, 1, 1, 1, 1}, 'L', 1),
       1,
       {5},
       true,
       true,
       true},
      {"U with an outside column: nothing",
       'L',
       'L',
       row({0, 1, 0, 0, 0, 1, 0}, 'L', 1),
       0,
       {},
       false,
       false,
       false},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(7, {row({1, 1, 1, 0, 0, 0, 1}, cs.rs, 1), row({-1, 0, 0, 1, 1, 0, 0}, cs.ns, 0), cs.u},
             8);
    md.flag_both_orientations(0);
    EXPECT_EQ(md.check(0), cs.result);
    for (int j : cs.fixed) EXPECT_FALSE(md.k.present(j)) << "column " << j;
    EXPECT_EQ(!md.k.row_on(2), cs.u_deleted);
    EXPECT_EQ(md.k.lp.rowtype[0] == LPD_ROW_EQ, cs.r_eq);
    EXPECT_EQ(md.k.lp.rowtype[1] == LPD_ROW_EQ, cs.n_eq);
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.expect_clean();
  }
}

TEST(GubFocus, RandomGubModelsKeepTheirPoints) {
  std::mt19937 rng(65);
  const int n = 8;
  int changed = 0;
  for (int t = 0; t < 400; ++t) {
    std::vector<DenseRow> rows;
    const int m = 3 + static_cast<int>(rng() % 5);
    for (int i = 0; i < m; ++i) {
      std::vector<double> c(n, 0.0);
      int neg = 0;
      const int len = 2 + static_cast<int>(rng() % 4);
      for (int q = 0; q < len; ++q) {
        const int j = static_cast<int>(rng() % n);
        if (c[j] != 0.0) continue;
        c[j] = rng() % 5 == 0 ? -1.0 : 1.0;
        neg += c[j] < 0;
      }
      const char s = rng() % 4 == 0 ? 'E' : 'L';
      double b = 1.0 - neg;
      if (rng() % 3 == 0) {  // the negated orientation
        for (double &v : c) v = -v;
        b = -b;
        rows.push_back(row(c, s == 'E' ? 'E' : 'G', b));
      } else {
        rows.push_back(row(c, s, b));
      }
    }
    if (rng() % 2) {
      std::vector<double> c(n, 0.0);
      for (int j = 0; j < n; ++j) c[j] = rng() % 3 == 0 ? 1.0 : 0.0;
      rows.push_back(row(c, 'G', 1));
    }
    Model md(n, rows, 16);
    if (t % 2) md.flag_both_orientations(-1);
    cgraph *graph = cgraph_create(n, 200);
    md.k.pd.cg = graph;
    bool infeasible = false;
    for (int sweep = 0; sweep < 3 && !infeasible; ++sweep)
      for (int r = 0; r < md.k.m && !infeasible; ++r) {
        if (!md.k.row_on(r)) continue;
        md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
        const int s = md.pre_gub(r);
        ASSERT_NE(s, 3);
        if (s < 0) {
          infeasible = true;
          break;
        }
        if (s) ++changed;
        gubtest::expect_consistent(md.k);
        md.expect_clean();
        ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " row " << r;
      }
    // Every conflict edge found holds at every point of the original.
    for (int v = 0; v < 2 * n && !infeasible; ++v) {
      int cnt = 0;
      cgraph_get_adj_edges(graph, v, &cnt, nullptr);
      std::vector<int> adj(cnt + 1);
      cgraph_get_adj_edges(graph, v, &cnt, adj.data());
      for (int e = 0; e < cnt; ++e)
        for (int mask = 0; mask < (1 << n); ++mask) {
          std::vector<double> x(n);
          for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
          if (!tarvo_test::oracle_feasible(md.d, x)) continue;
          const int u = adj[e];
          const double lv = v < n ? x[v] : 1 - x[v - n], lu = u < n ? x[u] : 1 - x[u - n];
          ASSERT_LT(lv + lu, 1.5) << "model " << t << " edge " << v << " " << u;
        }
    }
    md.k.pd.cg = nullptr;
    cgraph_destroy(&graph);
    if (infeasible) {
      // Infeasible only when the original has no point.
      bool any = false;
      for (int mask = 0; mask < (1 << n) && !any; ++mask) {
        std::vector<double> x(n);
        for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
        any = tarvo_test::oracle_feasible(md.d, x);
      }
      EXPECT_FALSE(any) << "model " << t;
    }
  }
  EXPECT_GT(changed, 50);
}

}  // namespace

// A switch row 2 y + x1 + x3 <= 2 says y + x1 <= 1. With R holding y and
// x1, one with its literal there and the other with the opposite one,
// the first is 0; with both literals as in R nothing follows.
TEST(GubFocus, SwitchRowPairWithMixedLiteralsZeroesTheSharedOne) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;  // R first, then the switch row
    int result;
    int fixed;  // the column fixed at 0, -1 for none
  };
  const std::vector<Case> cases = {
      // (1 - y) + x1 + x2 <= 1: x1 <= y and y + x1 <= 1, so x1 = 0.
      {"x1 shared", {row({-1, 1, 1, 0}, 'L', 0), row({2, 1, 0, 1}, 'L', 2)}, 1, 1},
      {"x1 shared, switch row negated",
       {row({-1, 1, 1, 0}, 'L', 0), row({-2, -1, 0, -1}, 'G', -2)},
       1,
       1},
      // y + (1 - x1) + x2 <= 1: y <= x1 and y + x1 <= 1, so y = 0.
      {"y shared", {row({1, -1, 1, 0}, 'L', 0), row({2, 1, 0, 1}, 'L', 2)}, 1, 0},
      {"both shared", {row({1, 1, 1, 0}, 'L', 1), row({2, 1, 0, 1}, 'L', 2)}, 0, -1},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Model md(4, cs.rows, 8);
    ASSERT_EQ(md.k.rowclass[1], RCLS_SWITCHK);
    EXPECT_EQ(md.pre_gub(0), cs.result);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(md.k.present(j), j != cs.fixed) << "column " << j;
    if (cs.fixed >= 0) {
      EXPECT_EQ(md.k.lb[cs.fixed], 0.0);
      EXPECT_EQ(md.k.ub[cs.fixed], 0.0);
    }
    gubtest::expect_consistent(md.k);
    gubtest::expect_same_points(md.k, md.d);
    md.expect_clean();
  }
  // The restricted visit only proposes the fixing: x1 at its lower bound.
  Model md(4, {row({-1, 1, 1, 0}, 'L', 0), row({2, 1, 0, 1}, 'L', 2)}, 8);
  EXPECT_EQ(md.pre_gub(0, 1), 1);
  EXPECT_TRUE(md.k.present(1));
  ASSERT_EQ(md.nchg, 1);
  EXPECT_EQ(md.chg[0], -2);
  EXPECT_EQ(md.apply_proposals(), 0);
  EXPECT_FALSE(md.k.present(1));
  gubtest::expect_same_points(md.k, md.d);
}

// Random GUB rows beside switch rows K y + (literals) <= K sharing their
// columns: every visit keeps the model's points, and the switch-row pairs
// fix something on some of them.
TEST(GubFocus, RandomModelsWithSwitchRowsKeepTheirPoints) {
  std::mt19937 rng(611);
  const int n = 7;
  int fixings = 0;
  for (int t = 0; t < 400; ++t) {
    std::vector<DenseRow> rows;
    auto lits_row = [&](int len, double k, int y) {
      std::vector<double> c(n, 0.0);
      double b = k;
      if (y >= 0) c[y] = rng() % 3 == 0 ? -k : k, b -= c[y] < 0 ? k : 0.0;
      for (int q = 0; q < len; ++q) {
        const int j = static_cast<int>(rng() % n);
        if (c[j] != 0.0) continue;
        c[j] = rng() % 3 == 0 ? -1.0 : 1.0;
        b -= c[j] < 0;
      }
      return std::make_pair(c, b);
    };
    const int gubs = 2 + static_cast<int>(rng() % 3), switches = 1 + static_cast<int>(rng() % 2);
    for (int i = 0; i < gubs + switches; ++i) {
      const bool sw = i >= gubs;
      const double k = sw ? 2 + static_cast<double>(rng() % 2) : 1.0;
      auto [c, b] = lits_row(sw ? static_cast<int>(k) + 1 + static_cast<int>(rng() % 2)
                                : 2 + static_cast<int>(rng() % 3),
                             k, sw ? static_cast<int>(rng() % n) : -1);
      if (rng() % 3 == 0) {
        for (double &v : c) v = -v;
        rows.push_back(row(c, 'G', -b));
      } else {
        rows.push_back(row(c, !sw && rng() % 4 == 0 ? 'E' : 'L', b));
      }
    }
    Model md(n, rows, 16);
    bool infeasible = false;
    for (int restricted = 0; restricted < 2 && !infeasible; ++restricted) {
      md.nchg = 0;  // the restricted visits list proposals only
      for (int r = 0; r < gubs && !infeasible; ++r) {
        if (!md.k.row_on(r)) continue;
        md.k.rowclass[r] = static_cast<char>(md.k.cls(r));
        const int before = static_cast<int>(md.k.ps.nvars);
        const int s = md.pre_gub(r, restricted);
        ASSERT_NE(s, 3);
        if (s < 0) {
          infeasible = true;
          break;
        }
        fixings += before - static_cast<int>(md.k.ps.nvars);
        gubtest::expect_consistent(md.k);
        md.expect_clean();
        // A restricted visit may drop a row that its pending proposals make
        // redundant: the points are compared once they are applied.
        if (!restricted) {
          ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " row " << r;
        }
      }
      if (restricted && !infeasible) {
        const int s = md.apply_proposals();
        ASSERT_NE(s, 3);
        if (s == 0) {
          ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " after proposals";
        }
      }
    }
  }
  EXPECT_GT(fixings, 0);
}
