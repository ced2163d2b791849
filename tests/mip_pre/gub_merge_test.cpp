// Two-member GUB merging, redundant GUB rows, the room and ordered
// insertion of lifted entries, and GUB lifting by column probing, each on
// small working records: the rows they leave, the columns they fix, the
// matrix invariants (ascending order, both copies agreeing, exact counts)
// and the replay of the reduced optimum onto the model as built; then the
// whole pass on random models full of two-member GUB rows.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip_pre/gub_fix_fixture.h"
#include "tarvo.h"

namespace gubfix_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::map<int, double>;

DenseRow row(int n, const Row &coef, char sense, double rhs) {
  std::vector<double> c(n, 0.0);
  for (auto [j, v] : coef) c[j] = v;
  return {c, sense, rhs};
}

// A working record with room for `extra` appended rows and, with gaps, a
// removed row behind every row of the model (so columns and rows find the
// free slots that deleted rows leave in a presolve).
struct Rec {
  DenseMip d;  // the model as stated
  std::unique_ptr<GubKernel> k;
};
Rec make_rec(const DenseMip &d, int extra, bool gaps = false) {
  DenseMip w = d;
  w.a.clear(), w.sense.clear(), w.rhs.clear();
  std::vector<int> dummies;
  for (int i = 0; i < d.m; ++i) {
    w.a.insert(w.a.end(), d.a.begin() + i * d.n, d.a.begin() + (i + 1) * d.n);
    w.sense.push_back(d.sense[i]), w.rhs.push_back(d.rhs[i]);
    if (gaps) {
      dummies.push_back(static_cast<int>(w.sense.size()));
      w.a.insert(w.a.end(), d.n, 1.0);
      w.sense.push_back('L'), w.rhs.push_back(d.n);
    }
  }
  const int real = static_cast<int>(w.sense.size());
  for (int t = 0; t < extra; ++t) {
    w.a.insert(w.a.end(), d.n, 0.0);
    w.sense.push_back('L'), w.rhs.push_back(0.0);
  }
  w.m = real + extra;
  Rec r{d, std::make_unique<GubKernel>(w, 64)};
  GubKernel &k = *r.k;
  k.lp.m = k.lp.arow->nvec = k.m = real;
  k.lp.mcap = real + extra;
  k.ps.ncons = real;
  for (int i : dummies) delete_row(i, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "test");
  k.pd.gubmerge = 1;
  return r;
}

int merge(GubKernel &k) {
  const int r = mip_gub_merge_and_lift(&k.pd, k.stack(), &k.par, &k.ps, k.iwork.data(),
                                       k.dwork.data(), static_cast<int>(k.iwork.size()),
                                       static_cast<int>(k.dwork.size()));
  k.m = k.lp.m;
  return r;
}

// ---- Merging ------------------------------------------------------------------

TEST(GubMerge, PairsAreDeduplicatedFixedAndMerged) {
  const int n = 5;
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    int result;
    std::vector<int> live;   // rows still live (appended rows included)
    Row appended;            // the appended row, when one is written
    std::vector<int> fixed;  // columns fixed at 0
    int equality;            // a row that must now be an equality, or -1
  };
  const std::vector<Case> cases = {
      {"x + y <= 1 and x + y = 1",
       {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {1, 1}}, 'E', 1),
        row(n, {{2, 1}, {3, 1}}, 'L', 1)},
       1, {0, 2}, {}, {}, 0},
      {"x + y <= 1 and x + (1 - y) <= 1",
       {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {1, -1}}, 'L', 0),
        row(n, {{2, 1}, {3, 1}}, 'L', 1)},
       1, {0, 1, 2}, {}, {0}, -1},
      {"three pairs over x, y, z",
       {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
        row(n, {{1, 1}, {2, 1}}, 'L', 1)},
       1, {3}, {{0, 1}, {1, 1}, {2, 1}}, {}, -1},
      {"complemented literals merge too",
       {row(n, {{0, -1}, {1, 1}}, 'L', 0), row(n, {{0, -1}, {2, 1}}, 'L', 0),
        row(n, {{1, 1}, {2, 1}}, 'L', 1)},
       1, {3}, {{0, -1}, {1, 1}, {2, 1}}, {}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(n, 0, 1, c.rows, {-1, -2, -3, -1, -1});
    Rec r = make_rec(d, 4);
    GubKernel &k = *r.k;
    ASSERT_EQ(merge(k), c.result);
    std::vector<int> live;
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) live.push_back(i);
    EXPECT_EQ(live, c.live);
    if (!c.appended.empty()) {
      ASSERT_EQ(k.m, 4);
      EXPECT_EQ(k.row_map(3), c.appended);
      int ncompl = 0;
      for (auto [j, v] : c.appended) ncompl += v < 0;
      EXPECT_EQ(k.rhs[3], 1.0 - ncompl);
      EXPECT_EQ(k.rowtype[3], 1);
    }
    for (int j : c.fixed) EXPECT_FALSE(k.present(j)) << "column " << j;
    if (c.equality >= 0) {
      EXPECT_EQ(k.rowtype[c.equality], 0);
    }
    expect_consistent(k);
    expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubMerge, TwoPairsOnlyChangeNothing) {
  auto d = make_dense_mip(3, 0, 1, {row(3, {{0, 1}, {1, 1}}, 'L', 1), row(3, {{0, 1}, {2, 1}}, 'L', 1)});
  Rec r = make_rec(d, 4);
  EXPECT_EQ(merge(*r.k), 0);
  EXPECT_EQ(r.k->pd.gubmerge, 1);
  EXPECT_EQ(r.k->m, 2);
}

// A covered pair that is an equality stays: x + y + z <= 1 does not imply
// x + y = 1. The merged row then finds the equality inside it, fixes z and
// goes.
TEST(GubMerge, CoveredEqualityPairStays) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, 1}, {1, 1}}, 'E', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
                           row(n, {{1, 1}, {2, 1}}, 'L', 1)},
                          {-1, -2, -5});
  Rec r = make_rec(d, 4);
  GubKernel &k = *r.k;
  ASSERT_EQ(merge(k), 1);
  EXPECT_TRUE(k.row_on(0));
  EXPECT_EQ(k.rowtype[0], 0);
  EXPECT_FALSE(k.present(2));
  EXPECT_EQ(k.lb[2], 0.0);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// Safe form: without a free row vector, or without room in a member column,
// nothing is appended and the pairs stay.
TEST(GubMerge, NoRoomNoMerge) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
                           row(n, {{1, 1}, {2, 1}}, 'L', 1)});
  Rec r = make_rec(d, 0);
  GubKernel &k = *r.k;
  EXPECT_EQ(merge(k), 0);
  EXPECT_EQ(k.m, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(k.row_on(i));
  EXPECT_EQ(k.pd.gubmerge, 0);
  expect_consistent(k);
}

// With few free row slots left after the appends, the rows are renumbered
// to the front: the covered pairs vanish and the merged row moves up.
TEST(GubMerge, RowsRenumberedWhenRowSlotsRunShort) {
  const int n = 13;
  std::vector<DenseRow> rows = {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
                                row(n, {{1, 1}, {2, 1}}, 'L', 1)};
  for (int t = 0; t < 10; ++t) rows.push_back(row(n, {{3 + t, 1}, {3 + (t + 1) % 10, 2}}, 'L', 2));
  std::vector<double> cost(n, -1.0);
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  Rec r = make_rec(d, 1);
  GubKernel &k = *r.k;
  ASSERT_EQ(merge(k), 1);
  EXPECT_EQ(k.m, 11);
  for (int i = 0; i < k.m; ++i) EXPECT_TRUE(k.row_on(i)) << "row " << i;
  EXPECT_EQ(k.row_map(10), (Row{{0, 1}, {1, 1}, {2, 1}}));
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// ---- Redundant GUB rows -----------------------------------------------------------

struct Redu {
  int result = 0, ndel = 0, nfixed = 0, ncand = 0;
  std::vector<int> cand;
};
Redu redu(GubKernel &k, int g, int j, const std::vector<int> *filter, std::vector<int> marks) {
  Redu out;
  out.cand.assign(k.n, -1);
  std::vector<int> touched(k.m, 0);
  out.result = check_for_redu_gubs(&k.pd, k.stack(), &k.par, &k.ps, g, j,
                                   filter ? filter->data() : nullptr, marks.data(),
                                   k.pd.colmarks, k.pd.rowtag, &out.ndel,
                                   j >= 0 ? &out.ncand : nullptr, j >= 0 ? out.cand.data() : nullptr,
                                   k.n, &out.nfixed, touched.data());
  out.cand.resize(out.ncand);
  return out;
}

// Columns x, y, z, u = 0..3; g is row 0: x + y + z <= 1.
TEST(GubRedundant, AbsorptionCases) {
  const int n = 4;
  const DenseRow g = row(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1);
  struct Case {
    const char *name;
    std::vector<DenseRow> others;
    bool slot;               // g gets a free slot first
    int result;
    std::vector<int> gone;   // rows deleted
    std::vector<int> fixed;  // columns fixed
    Row g_after;             // g when it stays
  };
  const std::vector<Case> cases = {
      {"x + y <= 1 inside g", {row(n, {{0, 1}, {1, 1}}, 'L', 1)}, false, 1, {1}, {}, {}},
      {"-x - y = -1 inside g", {row(n, {{0, -1}, {1, -1}}, 'E', -1)}, false, 1, {0}, {2}, {}},
      {"u joins g", {row(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1), row(n, {{2, 1}, {3, 1}}, 'L', 1)},
       true, 1, {1}, {}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"no free slot, no merge",
       {row(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1), row(n, {{2, 1}, {3, 1}}, 'L', 1)}, false, 0, {},
       {}, {{0, 1}, {1, 1}, {2, 1}}},
      {"x + y + u = 1 fixes z", {row(n, {{0, 1}, {1, 1}, {3, 1}}, 'E', 1), row(n, {{2, 1}, {3, 1}}, 'L', 1)},
       true, 1, {0}, {2}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DenseRow> rows{g};
    rows.insert(rows.end(), c.others.begin(), c.others.end());
    auto d = make_dense_mip(n, 0, 1, rows, {-1, -1, -1, -2});
    Rec r = make_rec(d, 0);
    GubKernel &k = *r.k;
    if (c.slot) {
      ASSERT_EQ(gubfix::room_row(&k.pd, 0, 1), 1);
    }
    // The classifier reads a two-member equality -x - y = -1 in literals
    // 1 - x, 1 - y (class 3); read here as x + y = 1 (class 15), as stated.
    if (c.others[0].sense == 'E' && c.others[0].rhs < 0) k.rowclass[1] = RCLS_SETPACK_R;
    const Redu out = redu(k, 0, -1, nullptr, {1, 1, 1, 0});
    EXPECT_EQ(out.result, c.result);
    for (int i : c.gone) EXPECT_FALSE(k.row_on(i)) << "row " << i;
    for (int j : c.fixed) EXPECT_FALSE(k.present(j)) << "column " << j;
    EXPECT_EQ(out.nfixed, static_cast<int>(c.fixed.size()));
    if (!c.g_after.empty()) {
      EXPECT_EQ(k.row_map(0), c.g_after);
    }
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Probe mode, probe column j = 2: g = row 0 (x + y <= 1), the probe rows
// marked -1 in the filter.
TEST(GubRedundant, ProbeModeDeletesOrNamesCandidates) {
  const int n = 5;  // x, y, j, u, v
  {
    SCOPED_TRACE("a probe row holding g and two more");
    auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1),
                                      row(n, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1)});
    Rec r = make_rec(d, 0);
    std::vector<int> filter{0, -1};
    EXPECT_EQ(redu(*r.k, 0, 2, &filter, {1, 1, 1, 2, 0}).result, 1);
    EXPECT_FALSE(r.k->row_on(0));
    expect_consistent(*r.k);
  }
  {
    SCOPED_TRACE("a probe row holding g and j only");
    auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1),
                                      row(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1)});
    Rec r = make_rec(d, 0);
    std::vector<int> filter{0, -1};
    EXPECT_EQ(redu(*r.k, 0, 2, &filter, {1, 1, 1, 0, 0}).result, 0);
    EXPECT_TRUE(r.k->row_on(0));
  }
  for (bool both : {true, false}) {
    SCOPED_TRACE(both ? "u in both probe rows" : "u in one probe row");
    auto d = make_dense_mip(
        n, 0, 1,
        {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}, {3, 1}}, 'L', 1),
         row(n, both ? Row{{1, 1}, {2, 1}, {3, 1}} : Row{{1, 1}, {2, 1}, {4, 1}}, 'L', 1)});
    Rec r = make_rec(d, 0);
    std::vector<int> filter{0, -1, -1};
    const Redu out = redu(*r.k, 0, 2, &filter, {2, 3, 1, 2, 3});
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.cand, both ? std::vector<int>{3} : std::vector<int>{});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.k->rowtag_v[i], 0);
  }
}

// The listed rows against the GUB rows of one column: x + y <= 1 inside
// x + y + z <= 1 goes; as an equality it fixes z and P goes.
TEST(GubRedundant, ListedRowsAgainstAColumn) {
  const int n = 3;
  for (char sense : {'L', 'E'}) {
    SCOPED_TRACE(sense);
    auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1),
                                      row(n, {{0, 1}, {1, 1}}, sense, 1)},
                            {-1, -1, -2});
    Rec r = make_rec(d, 0);
    GubKernel &k = *r.k;
    std::vector<int> marks(n, 0), visit(k.m, 0);
    const int rows[] = {0};
    int ndel = 0;
    EXPECT_EQ(check_for_redu_gubs3(&k.pd, k.stack(), &k.par, &k.ps, 0, 1, rows, marks.data(),
                                   visit.data(), &ndel),
              1);
    EXPECT_EQ(ndel, 1);
    EXPECT_EQ(k.row_on(0), sense == 'L');
    EXPECT_EQ(k.row_on(1), sense == 'E');
    EXPECT_EQ(k.present(2), sense == 'L');
    for (int v : marks) EXPECT_EQ(v, 0);
    for (int v : visit) EXPECT_EQ(v, 0);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// ---- Room and ordered insertion ---------------------------------------------------

TEST(GubRoom, RowsTakeSlotsOfRemovedNeighbours) {
  const int n = 4;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{2, 1}}, 'L', 1),
                           row(n, {{1, 1}, {2, 1}, {3, 1}}, 'L', 1), row(n, {{0, 1}, {3, 1}}, 'L', 1)});
  Rec r = make_rec(d, 0);
  GubKernel &k = *r.k;
  int flag = 1;
  EXPECT_EQ(insert_spaces_from_list(0, &k.pd, 0, 0, nullptr, nullptr, &flag), 1);
  // Rows 1 and 2 go; row 1 is then emptied so row 0 passes over it.
  delete_row(1, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "test");
  delete_row(2, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "test");
  const lmat *R = k.lp.arow;
  const int end2 = R->starts[3];
  k.lp.arow->starts[2] = k.lp.arow->starts[1];  // row 1 without slots
  // Column 3 has a free slot (row 2 went); row 0 takes rows 1 and 2's slots.
  const int rows0[] = {0};
  EXPECT_EQ(insert_spaces_from_list(3, &k.pd, 1, 0, rows0, nullptr, &flag), 1);
  EXPECT_EQ(R->starts[1], end2);
  EXPECT_EQ(R->starts[2], end2);
  for (int q = 2; q < end2; ++q) EXPECT_EQ(R->values[q], 0.0);
  // Row 3's only removed neighbour lies before it: its start moves back.
  const int end0 = R->starts[1];
  liftent one{1.0, 3};
  ASSERT_EQ(gubfix::room_col(&k.pd, 1, 1), 1);
  EXPECT_EQ(insert_spaces_from_list(1, &k.pd, 0, 1, nullptr, &one, &flag), 0)
      << "row 3's neighbour row 2 holds no slots any more";
  EXPECT_EQ(R->starts[3], end2);
  EXPECT_EQ(R->starts[1], end0);
  // A removed column asks for nothing.
  k.colcnt[2] = -1;
  EXPECT_EQ(insert_spaces_from_list(2, &k.pd, 1, 0, rows0, nullptr, &flag), 1);
}

TEST(GubRoom, BackwardTakeAndRecordingMode) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), row(n, {{0, 1}, {1, 1}}, 'L', 1)});
  Rec r = make_rec(d, 0);
  GubKernel &k = *r.k;
  delete_row(0, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "test");
  const lmat *R = k.lp.arow;
  const int rows1[] = {1};
  int flag = 1;
  // Column 2 has room (row 0 went); row 1 takes row 0's slots in front.
  ASSERT_EQ(insert_spaces_from_list(2, &k.pd, 1, 0, rows1, nullptr, &flag), 1);
  EXPECT_EQ(R->starts[1], 0);
  EXPECT_EQ(R->starts[0], 0);
  liftent e{1.0, 1};
  insert_aij_ordered(&k.pd, &k.ps, 2, 1, &e);
  EXPECT_EQ(k.row_map(1), (Row{{0, 1}, {1, 1}, {2, 1}}));
  expect_consistent(k);
  // No room left in column 2: with a recording flag the shortfall is noted.
  flag = 0;
  EXPECT_EQ(insert_spaces_from_list(2, &k.pd, 1, 0, rows1, nullptr, &flag), 0);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(k.colroom[2], 1);
  EXPECT_EQ(k.rowroom[1], 1);
  k.colroom[2] = k.rowroom[1] = 0;
}

// Lifted literals land at their ordered places in both copies, before
// entries of higher index too.
TEST(GubRoom, LiftAndOrderedInsertKeepOrder) {
  const int n = 4;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, 1}, {3, 1}}, 'L', 1), row(n, {{1, 1}, {2, 1}, {3, 1}}, 'L', 1),
                           row(n, {{1, 1}, {2, 1}}, 'L', 1), row(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 2)});
  Rec r = make_rec(d, 0, true);  // removed rows 1, 3, 5, 7 leave room everywhere
  GubKernel &k = *r.k;
  int flag = 1;
  // Row 0 (model row 0) takes x1 and 1 - x2 between its members.
  std::vector<int> force(n, 0);
  force[1] = 5, force[2] = -5;
  const int cols[] = {1, 2};
  ASSERT_EQ(do_lift_from_list(&k.pd, &k.ps, 0, 2, cols, force.data(), &flag), 1);
  EXPECT_EQ(k.row_map(0), (Row{{0, 1}, {1, 1}, {2, -1}, {3, 1}}));
  EXPECT_EQ(k.rhs[0], 0.0);
  // Column 0 takes row 2 (model row 1) before its entry in row 6.
  const int rows2[] = {2};
  ASSERT_EQ(insert_spaces_from_list(0, &k.pd, 1, 0, rows2, nullptr, &flag), 1);
  liftent e{1.0, 2};
  insert_aij_ordered(&k.pd, &k.ps, 0, 1, &e);
  EXPECT_EQ(k.row_map(2), (Row{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  expect_consistent(k);
}

// ---- Lifting by column probing -----------------------------------------------------

struct Lift {
  std::vector<int> rowcount, colforce, ilist, rowbuf;
};
int lift(GubKernel &k, const std::vector<int> &cand, int bufsize = -1) {
  Lift w{std::vector<int>(k.lp.m, 0), std::vector<int>(k.n, 0),
         std::vector<int>(k.n + k.lp.m, 0), std::vector<int>(k.lp.m + 2 * k.n + 8, 0)};
  const int size = bufsize >= 0 ? bufsize : static_cast<int>(w.rowbuf.size());
  const int r = lift_gub_use_col_probe(&k.pd, static_cast<int>(cand.size()), cand.data(),
                                       k.stack(), &k.par, &k.ps, w.rowcount.data(),
                                       w.colforce.data(), w.ilist.data(), w.rowbuf.data(), size,
                                       50, k.lp.m, 0, 0);
  for (int v : w.rowcount) EXPECT_EQ(v, 0);
  for (int v : w.colforce) EXPECT_EQ(v, 0);
  return r;
}

TEST(GubLift, NothingToDo) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
                                    row(n, {{1, 1}, {2, 1}}, 'E', 1)});
  Rec r = make_rec(d, 0, true);
  GubKernel &k = *r.k;
  EXPECT_EQ(lift(k, {}), 0);
  EXPECT_EQ(lift(k, {0}, k.lp.m + k.ip.nint - 1), 0) << "buffer below m + nint";
  EXPECT_TRUE(k.present(0));
  // x0 in one GUB row as x0 and in one as 1 - x0: not probed.
  auto d2 = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, -1}, {2, 1}}, 'L', 0),
                                     row(n, {{1, 1}, {2, 1}}, 'E', 1)});
  Rec r2 = make_rec(d2, 0, true);
  const int nnz = r2.k->ps.nnzA;
  EXPECT_EQ(lift(*r2.k, {0}), 0);
  EXPECT_EQ(r2.k->ps.nnzA, nnz);
  EXPECT_TRUE(r2.k->present(0));
}

// j = column 0 in j + a + b <= 1 and j + c + d <= 1 (or with 1 - j); the
// unit row a + b + c + d <= 2 keeps a slack of 2 under the probe.
TEST(GubLift, SlackUnitRowTakesTheProbedColumn) {
  const int n = 5;
  for (int s : {1, -1}) {
    SCOPED_TRACE(s > 0 ? "probe x_j" : "probe 1 - x_j");
    const double rj = s > 0 ? 1 : 0;
    auto d = make_dense_mip(n, 0, 1,
                            {row(n, {{0, s}, {1, 1}, {2, 1}}, 'L', rj),
                             row(n, {{0, s}, {3, 1}, {4, 1}}, 'L', rj),
                             row(n, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 'L', 2)},
                            {1, -1, -1, -1, -1});
    Rec r = make_rec(d, 0, true);
    GubKernel &k = *r.k;
    ASSERT_EQ(lift(k, {0}), 1);
    EXPECT_EQ(k.row_map(4), (Row{{0, 2.0 * s}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(k.rhs[4], s > 0 ? 2 : 0);
    expect_consistent(k);
    expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Two probe rows force a to 0 and to 1: the probe literal is 0, so x_j is
// fixed at 0 (probing x_j) or at 1 (probing 1 - x_j).
TEST(GubLift, ConflictingProbeRowsFixTheLiteral) {
  const int n = 3;
  for (int s : {1, -1}) {
    SCOPED_TRACE(s > 0 ? "probe x_j" : "probe 1 - x_j");
    const double rj = s > 0 ? 1 : 0;
    auto d = make_dense_mip(n, 0, 1,
                            {row(n, {{0, s}, {1, 1}}, 'L', rj), row(n, {{0, s}, {1, -1}}, 'L', rj - 1),
                             row(n, {{0, s}, {2, 1}}, 'L', rj)},
                            {-1, 1, -1});
    Rec r = make_rec(d, 0, true);
    GubKernel &k = *r.k;
    ASSERT_EQ(lift(k, {0}), 1);
    EXPECT_FALSE(k.present(0));
    EXPECT_EQ(k.lb[0], s > 0 ? 0.0 : 1.0);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// The probe of j forces both members of the equality a + b = 1 to 0.
TEST(GubLift, ForcedEqualityFixesTheProbedColumn) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1),
                                    row(n, {{1, 1}, {2, 1}}, 'E', 1)},
                          {-3, 1, 1});
  Rec r = make_rec(d, 0, true);
  GubKernel &k = *r.k;
  ASSERT_EQ(lift(k, {0}), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_EQ(k.ub[0], 0.0);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// j + a + c <= 1 and j + b <= 1 force a, b and c; the GUB row
// a + b + c <= 1 is then all forced to 0: the probe literal joins it.
TEST(GubLift, ForcedGubRowTakesTheProbeLiteral) {
  const int n = 4;
  for (int s : {1, -1}) {
    SCOPED_TRACE(s > 0 ? "probe x_j" : "probe 1 - x_j");
    const double rj = s > 0 ? 1 : 0;
    auto d = make_dense_mip(n, 0, 1,
                            {row(n, {{0, s}, {1, 1}, {3, 1}}, 'L', rj),
                             row(n, {{0, s}, {2, 1}}, 'L', rj),
                             row(n, {{1, 1}, {2, 1}, {3, 1}}, 'L', 1)},
                            {1, -1, -1, -1});
    Rec r = make_rec(d, 0, true);
    GubKernel &k = *r.k;
    ASSERT_EQ(lift(k, {0}), 1);
    EXPECT_EQ(k.row_map(4), (Row{{0, 1.0 * s}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(k.rhs[4], s > 0 ? 1 : 0);
    expect_consistent(k);
    expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// (1 - j) + a <= 1 and (1 - j) + b <= 1 leave j + a + b + c <= 2 a slack
// of 1 under the probe x_j = 0: j's coefficient 1 - 1 vanishes, the row
// becomes a + b + c <= 1 and j's entry is counted out.
TEST(GubLift, TighteningDropsAVanishingEntry) {
  const int n = 4;
  auto d = make_dense_mip(n, 0, 1,
                          {row(n, {{0, -1}, {1, 1}}, 'L', 0), row(n, {{0, -1}, {2, 1}}, 'L', 0),
                           row(n, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 2)},
                          {1, -2, -2, -1});
  Rec r = make_rec(d, 0, true);
  GubKernel &k = *r.k;
  const int nnz = k.ps.nnzA;
  ASSERT_EQ(lift(k, {0}), 1);
  EXPECT_EQ(k.row_map(4), (Row{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(k.rhs[4], 1.0);
  EXPECT_EQ(k.ps.nnzA, nnz - 1);
  expect_consistent(k);
  expect_reduced_points_replay(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// Without merging, the lifting step runs over the columns of the small GUB
// rows (more than nine of them) and marks its change in gublift.
TEST(GubLift, LiftingStepWithoutMerging) {
  const int n = 13;
  std::vector<DenseRow> rows = {row(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
                                row(n, {{0, 1}, {2, 1}}, 'L', 1),
                                row(n, {{1, 1}, {2, 1}, {3, 1}}, 'L', 1)};
  for (int t = 0; t < 8; ++t) rows.push_back(row(n, {{4 + t, 1}, {5 + t, 1}}, 'L', 1));
  std::vector<double> cost(n, -1.0);
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  Rec r = make_rec(d, 0, true);
  GubKernel &k = *r.k;
  k.pd.gubmerge = 0;
  k.pd.gublift = 1;
  const int nnz = k.ps.nnzA;
  ASSERT_EQ(merge(k), 1);
  EXPECT_EQ(k.pd.gublift, -1);
  EXPECT_GT(k.ps.nnzA, nnz) << "literals joined GUB rows";
  expect_consistent(k);
  expect_reduced_points_replay(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// A poll answering "stop" ends the sweep with 4.
struct StopAll {
  static int call(ZQmodel *, int, void *) { return 1; }
};
TEST(GubLift, PollStopReturnsFour) {
  const int n = 3;
  auto d = make_dense_mip(n, 0, 1, {row(n, {{0, 1}, {1, 1}}, 'L', 1), row(n, {{0, 1}, {2, 1}}, 'L', 1)});
  Rec r = make_rec(d, 0, true);
  GubKernel &k = *r.k;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_EQ(ZQsetCallback(model, &StopAll::call, nullptr), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
  k.ps.model = model;
  k.pd.tstart = lt_get_cputime();
  k.pd.tlimit = -1.0;
  std::vector<int> rowcount(k.lp.m), colforce(n), ilist(n + k.lp.m), rowbuf(k.lp.m + 2 * n);
  const int cand[] = {0};
  EXPECT_EQ(lift_gub_use_col_probe(&k.pd, 1, cand, k.stack(), &k.par, &k.ps, rowcount.data(),
                                   colforce.data(), ilist.data(), rowbuf.data(),
                                   static_cast<int>(rowbuf.size()), 50, k.lp.m, 0, 0),
            PRESOLVE_PASS_INTERRUPT);
  k.ps.model = nullptr;
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// ---- The whole pass on random models ----------------------------------------------

// Random binary models of two- and three-member GUB rows (some equalities,
// some complemented literals) and a few unit rows; the pass with merging
// and lifting keeps the optimum, lets in no point and keeps the matrix
// consistent.
TEST(GubMerge, RandomPairModelsKeepTheOptimum) {
  std::mt19937 rng(63);
  std::uniform_int_distribution<int> col(0, 5), cost(-4, 4), coin(0, 5), rows(6, 10);
  int changed = 0, appended = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 6, m = rows(rng);
    std::vector<DenseRow> rs;
    for (int i = 0; i < m; ++i) {
      const int len = coin(rng) < 5 ? 2 : 3;
      Row coef;
      while (static_cast<int>(coef.size()) < len) coef[col(rng)] = 1;
      int neg = 0;
      for (auto &[j, v] : coef)
        if (coin(rng) == 0) v = -1, ++neg;
      const bool unit = coin(rng) == 0;
      const char sense = coin(rng) == 0 ? 'E' : 'L';
      rs.push_back(row(n, coef, sense, (unit && sense == 'L' ? 2 : 1) - neg));
    }
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    const auto d = make_dense_mip(n, 0, 1, rs, c, t % 4 < 2 ? -1 : 1);
    Rec r = make_rec(d, 6, t % 3 == 0);
    GubKernel &k = *r.k;
    k.pd.gublift = 1;
    // Every other model runs steps 8 and 9 alone, before the other steps
    // take the pairs apart.
    const int res = t % 2 ? merge(k) : k.pass();
    k.m = k.lp.m;
    appended += k.lp.m > m + (t % 3 == 0 ? m : 0);
    const auto opt = tarvo_test::oracle_optimum(d);
    if (res == PRESOLVE_PASS_INFEASIBLE) {
      EXPECT_FALSE(opt.has_value()) << "model " << t;
    } else {
      ASSERT_GE(res, 0) << "model " << t;
      ASSERT_LE(res, 1) << "model " << t;
      changed += res;
      expect_consistent(k);
      expect_reduced_points_replay(k);
      expect_replay(k, opt);
    }
    if (::testing::Test::HasFailure()) {
      std::string dump;
      for (const DenseRow &rw : rs) {
        for (double v : rw.coef) dump += std::to_string(static_cast<int>(v)) + " ";
        dump += std::string(1, rw.sense) + " " + std::to_string(rw.rhs) + "\n";
      }
      for (double v : c) dump += std::to_string(static_cast<int>(v)) + " ";
      ADD_FAILURE() << "model " << t << " sense " << d.objsense << (t % 2 ? " merge" : " pass")
                    << (t % 3 == 0 ? " gaps" : "") << "\n" << dump;
      return;
    }
  }
  EXPECT_GT(changed, 100);
  EXPECT_GT(appended, 10);
}

}  // namespace
}  // namespace gubfix_test
