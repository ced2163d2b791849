// GUB and GLB tightening: star rows over a shared binary, merged clique
// rows and the reductions met on the way, room for rewritten rows, GLB rows
// implied, cut down or merged into knapsack rows. Every case checks the
// matrices and counts and that the rows keep exactly their integer points;
// random models with GUB and GLB rows go through both stages, with and
// without spare room in the matrix copies.
#include <gtest/gtest.h>

#include <random>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "gub_points.h"
#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/gub/gub_tightning.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

DenseRow row(std::vector<double> c, char s, double b) { return DenseRow{std::move(c), s, b}; }

// A row over n columns from a list of (column, coefficient).
DenseRow sparse(int n, std::vector<std::pair<int, double>> e, char s, double b) {
  std::vector<double> c(n, 0.0);
  for (auto [j, v] : e) c[j] = v;
  return row(c, s, b);
}

struct Model {
  tarvo_test::DenseMip d;
  MipKernel k;
  std::vector<int> A, B, marks;
  kgub::tight_marks w;
  Model(int n, const std::vector<DenseRow> &rows, int room = 32, std::vector<double> cost = {})
      : d(make_dense_mip(n, 0, 1, rows, std::move(cost))), k(d, std::vector<bool>(n, true)) {
    classify();
    EXPECT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->starts[n] + room), 1);
    EXPECT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->starts[k.m] + room), 1);
    A.assign(2 * k.m + 2 * n + 1, 0), B.assign(std::max(k.m, 3 * n + 1), 0);
    marks.assign(k.m + 2 * n, 0);
    w.mult = marks.data(), w.rowmark = marks.data() + n, w.fpos = marks.data() + n + k.m;
    w.members = A.data() + n, w.rows = A.data() + 2 * n;
  }
  // Every row classified, the GUB rows counted as a full pass counts them.
  void classify() {
    gubtest::classify(k);
    k.ip.nset_pack = 0;
    for (int i = 0; i < k.m; ++i)
      k.ip.nset_pack +=
          k.row_on(i) && (k.rowclass[i] == RCLS_SETPACK || k.rowclass[i] == RCLS_SETPACK_R ||
                          k.rowclass[i] == RCLS_PRECEDENCE);
  }
  int sg2(int optbits, int mode) {
    return kgub::mip_gub_tightning(&k.pd, k.stack(), &k.par, &k.ps, A.data(),
                                   static_cast<int>(A.size()), B.data(),
                                   static_cast<int>(B.size()), 0, optbits, mode, 0);
  }
  int sg3() { return kgub::mip_glb_tightning(&k.pd, k.stack(), &k.par, &k.ps, 0); }
  int tight(int f) { return kgub::kgub_tight(&k.pd, f, 2, k.stack(), &k.ps, w, 0); }
  void expect_clean() const {
    for (int v : marks) EXPECT_EQ(v, 0);
  }
  void expect_sound() const {
    gubtest::expect_consistent(k);
    gubtest::expect_same_points(k, d);
  }
};

std::vector<DenseRow> star_rows(int n, int arms, bool complement_first, char sense) {
  std::vector<DenseRow> rows;
  for (int i = 1; i <= arms; ++i) {
    const bool c = complement_first && i == 1;
    rows.push_back(sparse(n, {{0, 1.0}, {i, c ? -1.0 : 1.0}}, sense, c ? 0.0 : 1.0));
  }
  return rows;
}

TEST(GubTightning, StarRowsOverASharedBinary) {
  struct Case {
    const char *name;
    int arms;
    bool complement;
    char sense;
    int optbits, result;
    std::vector<double> coefs;  // row 0 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      {"five arms", 5, false, 'L', kgub::KG_OPT_STAR, 2, {5, 1, 1, 1, 1, 1}, 5},
      {"four arms stay", 4, false, 'L', kgub::KG_OPT_STAR, 0, {1, 1, 0, 0, 0, 0}, 1},
      {"complemented arm", 5, true, 'L', kgub::KG_OPT_STAR, 2, {5, -1, 1, 1, 1, 1}, 4},
      {"equalities", 5, false, 'E', kgub::KG_OPT_STAR, 2, {5, 1, 1, 1, 1, 1}, 5},
      {"without the star bit", 5, false, 'L', 0, 0, {1, 1, 0, 0, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model md(6, star_rows(6, c.arms, c.complement, c.sense));
    EXPECT_EQ(md.sg2(c.optbits, 0), c.result);
    EXPECT_EQ(gubtest::row_coefs(md.k, 0), c.coefs);
    EXPECT_DOUBLE_EQ(md.k.rhs[0], c.rhs);
    for (int i = 1; i < c.arms; ++i) EXPECT_EQ(md.k.row_on(i), c.result == 0);
    md.expect_clean();
    md.expect_sound();
  }
}

// a = 0, b = 1, c = 2, d = 3, e = 4.
TEST(GubTightning, MergingAroundAFocusRow) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;  // row 0 is the focus row
    int result;
    std::vector<int> deleted, fixed;
  };
  const int n = 6;
  const std::vector<Case> cases = {
      {"clique of three rows",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
        sparse(n, {{2, 1}, {3, 1}}, 'L', 1), sparse(n, {{0, 1}, {4, 1}}, 'L', 1)},
       1, {1, 2}, {}},
      {"a literal and another's complement",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, -1}, {3, 1}}, 'L', 0)},
       1, {}, {0}},
      {"equality focus inside a row",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'E', 1),
        sparse(n, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1)},
       1, {1}, {3}},
      {"focus inside a row", {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
                              sparse(n, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1)},
       1, {0}, {}},
      {"focus inside a row holding a complement",
       {sparse(n, {{0, 1}, {1, 1}}, 'L', 1), sparse(n, {{0, 1}, {3, 1}}, 'L', 1),
        sparse(n, {{0, 1}, {1, 1}, {3, -1}}, 'L', 0)},
       1, {0}, {}},
      {"row inside the focus",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}}, 'L', 1)}, 1, {1},
       {}},
      {"all equalities with no common member",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'E', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'E', 1),
        sparse(n, {{2, 1}, {3, 1}}, 'E', 1)},
       -1, {}, {}},
      {"equalities and inequalities",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'E', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
        sparse(n, {{2, 1}, {3, 1}}, 'L', 1)},
       0, {}, {}},
      // f = x0 + x1 + x2, R1 = x0 + x1 + x4 + x5, R2 = x1 + x5, R3 = x0 + x4,
      // R4 = x3 + x5: R2 and R4 are taken first; R4 raises x5, so R1, read
      // again, has one member fewer below the top multiplicity and R3 goes
      // before it. f and R4 then drop out, R1 holds the union and R2, R3 go.
      {"a candidate's counts read again after a take",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
        sparse(n, {{0, 1}, {1, 1}, {4, 1}, {5, 1}}, 'L', 1), sparse(n, {{1, 1}, {5, 1}}, 'L', 1),
        sparse(n, {{0, 1}, {4, 1}}, 'L', 1), sparse(n, {{3, 1}, {5, 1}}, 'L', 1)},
       1, {2, 3}, {}},
      {"no row meets two members",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {3, 1}}, 'L', 1)}, 0, {},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model md(n, c.rows);
    EXPECT_EQ(md.tight(0), c.result);
    md.expect_clean();
    if (c.result < 0) continue;
    for (int i : c.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
    for (int j : c.fixed) EXPECT_FALSE(md.k.present(j)) << "column " << j;
    md.expect_sound();
  }
}

// The merging reads a row's size from its entry count: a focus row counted
// as one column is left at once. In the dominance tests a count that
// disagrees with the row's live entries settles nothing: one above them (a
// dead entry still counted) keeps f although its live entries lie in R,
// one below them keeps R although R holds a column outside f.
TEST(GubTightning, RowSizesComeFromTheEntryCounts) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;  // row 0 is the focus row
    int row, shift;              // entry count moved by shift before the call
  };
  const int n = 5;
  const std::vector<Case> cases = {
      {"focus count above its entries",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
        sparse(n, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1)},
       0, 1},
      {"row count below its entries",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1)},
       1, -1},
      {"focus counted as one column",
       {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
        sparse(n, {{2, 1}, {3, 1}}, 'L', 1)},
       0, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model md(n, c.rows);
    md.k.row_nnz[c.row] += c.shift;
    EXPECT_EQ(md.tight(0), 0);
    md.expect_clean();
    md.k.row_nnz[c.row] -= c.shift;
    for (int i = 0; i < md.k.m; ++i) EXPECT_TRUE(md.k.row_on(i)) << "row " << i;
    md.expect_sound();
  }
}

// A literal zeroed by a row holding one literal of the focus row and the
// complement of another is taken out with the graph's propagation, after
// the GUB rows where its other literal is now 1 are read as cardinality
// rows.
TEST(GubTightning, ZeroedLiteralGoesThroughTheKernelInFull) {
  // x0 + x1 + x2 <= 1 and x0 + (1 - x1) + x3 <= 1 zero x0; then
  // (1 - x0) + x4 <= 1 has its literal 1 - x0 at 1.
  const int n = 5;
  Model md(n,
           {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
            sparse(n, {{0, 1}, {1, -1}, {3, 1}}, 'L', 0), sparse(n, {{0, -1}, {4, 1}}, 'L', 0)},
           32, {-1, -1, -1, -1, -1});
  ASSERT_EQ(md.k.rowclass[2], RCLS_SETPACK);
  EXPECT_EQ(md.tight(0), 1);
  md.expect_clean();
  EXPECT_FALSE(md.k.present(0));
  EXPECT_EQ(md.k.lb[0], 0.0);
  EXPECT_EQ(md.k.rowclass[2], RCLS_BIN_UNIT);
  gubtest::expect_consistent(md.k);
  expect_replay(md.k, tarvo_test::oracle_optimum(md.d));
}

TEST(GubTightning, MergedCliqueRow) {
  Model md(5, {sparse(5, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
               sparse(5, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1), sparse(5, {{2, 1}, {3, 1}}, 'L', 1),
               sparse(5, {{0, 1}, {4, 1}}, 'L', 1)});
  ASSERT_GT(md.tight(0), 0);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 1, 1, 0}));
  EXPECT_TRUE(md.k.row_on(3));
}

// f = a + b + c, R1 = a + b + d, R2 = c + e, R3 = d + g, R4 = e + g (all
// <= 1): every member lies in two of the five rows, so a + ... + g <= 2.
// R4 goes into R2 (c + 2e + g <= 2) and takes the sum's place; the
// restricted mode leaves the group alone.
TEST(GubTightning, WiderGroupGivesASumRow) {
  const int n = 6;
  const std::vector<DenseRow> rows = {
      sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
      sparse(n, {{2, 1}, {4, 1}}, 'L', 1), sparse(n, {{3, 1}, {5, 1}}, 'L', 1),
      sparse(n, {{4, 1}, {5, 1}}, 'L', 1)};
  Model md(n, rows);
  ASSERT_GT(md.tight(0), 0);
  EXPECT_EQ(gubtest::row_coefs(md.k, 4), (std::vector<double>{1, 1, 1, 1, 1, 1}));
  EXPECT_DOUBLE_EQ(md.k.rhs[4], 2.0);
  EXPECT_EQ(gubtest::row_coefs(md.k, 2), (std::vector<double>{0, 0, 1, 0, 2, 1}));
  EXPECT_DOUBLE_EQ(md.k.rhs[2], 2.0);
  md.expect_clean();
  md.expect_sound();
  Model restricted(n, rows);
  EXPECT_EQ(kgub::kgub_tight(&restricted.k.pd, 0, 2, restricted.k.stack(), &restricted.k.ps,
                             restricted.w, 1),
            0);
  restricted.expect_clean();
}

// The merge filter counts a column's GUB sets by the membership index,
// the pair sets of a class-6 row included: f = a + b + c, R1 = a + b + d,
// R2 = c + d put every column in two GUB rows (D = E = 2: f is skipped);
// 2 y + a + e <= 2 gives a the pair set {y, a} as well, so f goes to the
// merging and the three rows become one.
TEST(GubTightning, MergeFilterCountsPairSetsOfClassSixRows) {
  const int n = 6;  // a, b, c, d, y, e
  std::vector<DenseRow> rows = {sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
                                sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
                                sparse(n, {{2, 1}, {3, 1}}, 'L', 1)};
  Model gub_only(n, rows);
  EXPECT_EQ(gub_only.sg2(0, 1), 0);
  rows.push_back(sparse(n, {{0, 1}, {4, 2}, {5, 1}}, 'L', 2));
  Model md(n, rows);
  ASSERT_EQ(md.k.rowclass[3], RCLS_SWITCHK);
  EXPECT_EQ(md.sg2(0, 1), 2);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0), (std::vector<double>{1, 1, 1, 1, 0, 0}));
  EXPECT_FALSE(md.k.row_on(1));
  EXPECT_FALSE(md.k.row_on(2));
  md.expect_clean();
  md.expect_sound();
}

TEST(GubTightning, NoGubRowsOrNoMergingMode) {
  Model knap(3, {row({2, 3, 1}, 'L', 4)});
  EXPECT_EQ(knap.sg2(kgub::KG_OPT_STAR, 2), 0);
  // Columns in two GUB rows each (a in three) pass the merge filter.
  Model clique(5, {sparse(5, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
                   sparse(5, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
                   sparse(5, {{2, 1}, {3, 1}}, 'L', 1), sparse(5, {{0, 1}, {4, 1}}, 'L', 1)});
  EXPECT_EQ(clique.sg2(kgub::KG_OPT_STAR, 0), 0);
  EXPECT_EQ(clique.sg2(0, 1), 2);
  clique.expect_sound();
  // Work arrays shorter than the stage needs: nothing is done.
  Model shortA(5, {sparse(5, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
                   sparse(5, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
                   sparse(5, {{2, 1}, {3, 1}}, 'L', 1)});
  EXPECT_EQ(kgub::mip_gub_tightning(&shortA.k.pd, shortA.k.stack(), &shortA.k.par, &shortA.k.ps,
                                    shortA.A.data(), 4, shortA.B.data(),
                                    static_cast<int>(shortA.B.size()), 0, 0, 2, 0),
            0);
}

// The stage goes by the GUB rows the last full classification counted: a
// model that had none then is left alone even when its rows are GUB rows
// now (here a star over column 0 that would be rewritten), and one that
// had some goes on to count the rows as they are now. The full row
// classification of the presolve keeps that count.
TEST(GubTightning, GubRowsCountedByTheLastFullClassification) {
  struct Case {
    const char *name;
    int counted;  // GUB rows the last full classification found (-1: classify now)
    int result;
  };
  const std::vector<Case> cases = {
      {"none counted", 0, 0},
      {"counted", 5, 2},
      {"counted before a reduction made more", 1, 2},
      {"full classification", -1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model md(6, star_rows(6, 5, false, 'L'));
    if (c.counted >= 0) {
      md.k.ip.nset_pack = c.counted;
    } else {
      md.k.ip.nset_pack = 0;
      std::vector<int> colwork(2 * md.k.n + 2);
      int status = 0;
      ASSERT_EQ(
          mip_rowclass(&md.k.pd, nullptr, &md.k.par, nullptr, colwork.data(), nullptr, &status), 0);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(md.k.ip.nset_pack, 5);
    }
    EXPECT_EQ(md.sg2(kgub::KG_OPT_STAR, 2), c.result);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(md.k.row_on(i), c.result == 0);
    md.expect_clean();
    md.expect_sound();
  }
  // A count left from before the GUB rows went: nothing to do either.
  Model knap(3, {row({2, 3, 1}, 'L', 4)});
  knap.k.ip.nset_pack = 1;
  EXPECT_EQ(knap.sg2(kgub::KG_OPT_STAR, 2), 0);
}

TEST(GubTightning, RoomForRewrittenRowsAndColumns) {
  // Rows 0 (removed, 2 slots), 1, 2: row 2 takes row 0's two slots.
  Model md(4, {row({1, 1, 0, 0}, 'L', 1), row({0, 1, 1, 0}, 'L', 1), row({0, 0, 1, 1}, 'L', 1)},
           0);
  lmat *ar = md.k.lp.arow;
  md.k.rowflags[0] |= ROWF_REMOVED;
  ASSERT_EQ(kgub::make_room_rows2(&md.k.lp, 2, 4), 1);
  EXPECT_EQ(ar->starts[1] - ar->starts[0], 0);
  EXPECT_EQ(ar->starts[3] - ar->starts[2], 4);
  EXPECT_EQ(md.k.row(1), (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 1.0}}));
  EXPECT_EQ(md.k.row(2), (std::vector<std::pair<int, double>>{{2, 1.0}, {3, 1.0}}));
  // No removed row long enough and no spare room: nothing moves.
  EXPECT_EQ(kgub::make_room_rows2(&md.k.lp, 1, 5), 0);
  EXPECT_EQ(ar->starts[2] - ar->starts[1], 2);
  // A length not above the stored one only clears the slots behind it.
  ASSERT_EQ(kgub::make_room_rows2(&md.k.lp, 1, 1), 1);
  EXPECT_EQ(md.k.row(1), (std::vector<std::pair<int, double>>{{1, 1.0}}));
  // The last column grows into the spare room; without any, no move.
  lmat *ac = md.k.lp.acol;
  EXPECT_EQ(kgub::make_room_col3(&md.k.lp, 3), 0);
  ASSERT_EQ(lmat_resize_nnz(ac, ac->starts[4] + 1), 1);
  const int end = ac->starts[4];
  ASSERT_EQ(kgub::make_room_col3(&md.k.lp, 3), 1);
  EXPECT_EQ(ac->starts[4], end + 1);
}

// Hubs are taken by decreasing degree, and a hub goes to the aggregation
// only while all the two-member rows it was counted with are still there:
// A (column 0) with arms x1 .. x6 (2 .. 7) and B (1), B with arms y1 .. y5
// (8 .. 12). A's star takes the row A + B <= 1; B, counted with six rows,
// has five left and keeps them.
TEST(GubTightning, AHubThatLostRowsToAnEarlierStarIsLeft) {
  const int n = 13;
  std::vector<DenseRow> rows;
  for (int x = 2; x <= 7; ++x) rows.push_back(sparse(n, {{0, 1.0}, {x, 1.0}}, 'L', 1.0));
  rows.push_back(sparse(n, {{0, 1.0}, {1, 1.0}}, 'L', 1.0));
  for (int y = 8; y <= 12; ++y) rows.push_back(sparse(n, {{1, 1.0}, {y, 1.0}}, 'L', 1.0));
  Model md(n, rows);
  EXPECT_EQ(md.sg2(kgub::KG_OPT_STAR, 0), 2);
  EXPECT_EQ(gubtest::row_coefs(md.k, 0),
            (std::vector<double>{7, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(md.k.rhs[0], 7.0);
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
  for (int i = 7; i <= 11; ++i) {
    ASSERT_TRUE(md.k.row_on(i)) << "row " << i;
    EXPECT_EQ(gubtest::row_coefs(md.k, i)[1], 1.0);
  }
  md.expect_clean();
  md.expect_sound();
}

TEST(GubTightning, RoomIsCheckedBeforeAStarRowIsWritten) {
  // Five arms whose deleted rows give two slots each, the star row needing
  // four more: with no spare room nothing changes.
  Model md(6, star_rows(6, 5, false, 'L'), 0);
  EXPECT_EQ(md.sg2(kgub::KG_OPT_STAR, 0), 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(md.k.row_on(i));
  md.expect_clean();
  md.expect_sound();
}

// a = 0, b = 1, c = 2, d = 3, then l0 .. l3 = 4 .. 7.
TEST(GlbTightning, ImpliedFlippedAndMergedRows) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    int result;
    std::vector<int> deleted;
    std::vector<std::vector<double>> coefs;  // rows kept: coefficients in row order
  };
  const int n = 8;
  auto glb = [&](std::vector<std::pair<int, double>> e) {
    double b = 1;
    for (auto [j, v] : e) b -= v < 0;
    return sparse(n, e, 'G', b);
  };
  const std::vector<Case> cases = {
      {"one literal of opposite sign",
       {glb({{0, 1}, {1, 1}, {2, 1}, {3, 1}}), glb({{0, 1}, {1, 1}, {2, 1}, {3, -1}})},
       2, {0}, {{1, 1, 1, 0, 0, 0, 0, 0}}},
      {"two common literals are not enough",
       {glb({{0, 1}, {1, 1}, {3, 1}}), glb({{0, 1}, {1, 1}, {3, -1}})}, 0, {}, {}},
      {"a row holding every literal of another",
       {glb({{0, 1}, {1, 1}, {2, 1}}), glb({{0, 1}, {1, 1}, {2, 1}, {3, 1}})}, 2, {1}, {}},
      {"three rows merged into one",
       {glb({{0, 1}, {1, 1}, {4, 1}}), glb({{0, 1}, {1, 1}, {5, 1}}), glb({{0, 1}, {1, 1}, {6, 1}}),
        glb({{0, 1}, {1, 1}, {7, 1}})},
       2, {1, 2, 3}, {{4, 4, 0, 0, 1, 1, 1, 1}}},
      // a or b, or l0, l1 and one of c, d.
      {"merged rows absorb a longer row",
       {glb({{0, 1}, {1, 1}, {4, 1}}), glb({{0, 1}, {1, 1}, {5, 1}}),
        glb({{0, 1}, {1, 1}, {2, 1}, {3, 1}})},
       2, {1, 2}, {{5, 5, 1, 1, 2, 2, 0, 0}}},
      {"single candidate on the second pass",
       {glb({{0, 1}, {1, 1}, {4, 1}}), glb({{0, 1}, {1, 1}, {5, 1}, {6, 1}})}, 2, {0},
       {{3, 3, 0, 0, 2, 1, 1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model md(n, c.rows);
    EXPECT_EQ(md.sg3(), c.result);
    for (int i : c.deleted) EXPECT_FALSE(md.k.row_on(i)) << "row " << i;
    size_t kept = 0;
    for (int i = 0; i < md.k.m && kept < c.coefs.size(); ++i)
      if (md.k.row_on(i)) {
        EXPECT_EQ(gubtest::row_coefs(md.k, i), c.coefs[kept++]) << "row " << i;
      }
    md.expect_sound();
  }
}

// Random models of GUB rows, GLB rows and a knapsack row: both stages,
// all modes, with and without spare room.
TEST(GubTightning, RandomModelsKeepTheirPoints) {
  std::mt19937 rng(131);
  const int n = 8;
  int changed = 0;
  for (int t = 0; t < 300; ++t) {
    std::vector<DenseRow> rows;
    const int hub = static_cast<int>(rng() % n);
    const int m = 4 + static_cast<int>(rng() % 6);
    for (int i = 0; i < m; ++i) {
      std::vector<double> c(n, 0.0);
      int neg = 0;
      const bool star = rng() % 3 == 0;
      const int len = star ? 1 : 2 + static_cast<int>(rng() % 3);
      if (star) c[hub] = 1.0;
      for (int q = 0; q < len; ++q) {
        const int j = static_cast<int>(rng() % n);
        if (c[j] != 0.0) continue;
        c[j] = rng() % 6 == 0 ? -1.0 : 1.0;
      }
      for (double v : c) neg += v < 0;
      const int kind = static_cast<int>(rng() % 5);
      if (kind == 0) rows.push_back(row(c, 'E', 1.0 - neg));
      else if (kind == 1) rows.push_back(row(c, 'G', 1.0 - neg));  // at least one literal
      else rows.push_back(row(c, 'L', 1.0 - neg));
    }
    const int room = rng() % 4 == 0 ? 0 : 24;
    Model md(n, rows, room);
    for (int round = 0; round < 3; ++round) {
      int s = md.sg2(kgub::KG_OPT_STAR, round == 0 ? 1 : 2);
      ASSERT_NE(s, 3);
      if (s < 0) {
        EXPECT_FALSE(tarvo_test::oracle_optimum(md.d).has_value()) << "model " << t;
        break;
      }
      changed += s > 0;
      gubtest::expect_consistent(md.k);
      md.expect_clean();
      ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " sg2 round " << round;
      gubtest::classify(md.k);
      s = md.sg3();
      ASSERT_GE(s, 0);
      changed += s > 0;
      gubtest::expect_consistent(md.k);
      ASSERT_TRUE(gubtest::same_points(md.k, md.d)) << "model " << t << " sg3 round " << round;
      md.classify();
    }
  }
  EXPECT_GT(changed, 50);
}

// The merge section's one-time growth: when it is due, and the slots it
// gives to the GUB rows from a given row on (rows before it and other
// rows get none), with at least 1000 free slots left; the rows keep their
// points.
TEST(GubTightning, OneTimeGrowthOfTheRowCopy) {
  struct Due {
    int total, largest, row;
    bool due;
  };
  for (const Due &c : std::vector<Due>{{500, 3, 0, false}, {501, 3, 10, true}, {501, 3, 50, false},
                                       {1001, 3, 5000, true}}) {
    const int room[2] = {c.total, c.largest};
    EXPECT_EQ(kgub::room_step_due(room, c.row), c.due) << c.total << " " << c.row;
  }
  Model md(4, {row({1, 1, 0, 0}, 'L', 1), row({0, 1, 1, 0}, 'L', 1), row({2, 3, 1, 0}, 'L', 4),
               row({0, 0, 1, 1}, 'L', 1)},
           0);
  const lmat *ar = md.k.lp.arow;
  std::vector<int> before(md.k.m);
  for (int i = 0; i < md.k.m; ++i) before[i] = ar->starts[i + 1] - ar->starts[i];
  const int room[2] = {1200, 5};  // K = 7
  std::vector<int> req(md.k.m, 0);
  ASSERT_TRUE(kgub::grow_later_rows(&md.k.pd, 1, room, req.data()));
  const std::vector<int> extra = {0, 7, 0, 7};  // row 2 is a knapsack row
  for (int i = 0; i < md.k.m; ++i)
    EXPECT_EQ(ar->starts[i + 1] - ar->starts[i], before[i] + extra[i]) << "row " << i;
  EXPECT_GE(ar->maxnnz - ar->starts[md.k.m], 1000);
  for (int v : req) EXPECT_EQ(v, 0);
  md.expect_sound();
}

}  // namespace
