// Compaction, room for new nonzeros and row renumbering of the presolve matrices.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/kernel_fixture.h"

namespace {

using Entries = std::vector<std::pair<int, double>>;

// 3 x 4:  [1 2 0 0; 0 3 4 0; 5 0 6 7]
KernelModel small(int spare = 0) {
  return KernelModel(3, 4, {1, 2, 0, 0, 0, 3, 4, 0, 5, 0, 6, 7}, {0, 0, 0, 0}, {1, 1, 1, 1},
                     {1, 1, 1}, {1, 1, 1}, {}, spare);
}

int slot(const lmat *a, int v) { return a->starts[v + 1] - a->starts[v]; }

TEST(MatrixMaintenance, CompactionDropsRemovedColumnsRowsAndZeros) {
  KernelModel k = small();
  k.colcnt[1] = -1;                               // removed column still holding entries
  k.rowflags[2] |= ROWF_REMOVED;                   // removed row
  k.lp.acol->values[k.lp.acol->starts[2]] = 0.0;  // (1, 2) zeroed
  remove_zeros_a(&k.lp, k.colcnt.data(), 1, "test");
  EXPECT_EQ(slot(k.lp.acol, 1), 0);
  EXPECT_EQ(k.colcnt[1], -1);
  EXPECT_EQ(k.colcnt[0], 1);
  EXPECT_EQ(k.colcnt[2], 0);
  EXPECT_EQ(k.colcnt[3], 0);
  EXPECT_EQ(k.lp.acol->starts[4], 1);
  // The row-wise copy is the transpose.
  EXPECT_EQ(k.row(0), (Entries{{0, 1.0}}));
  EXPECT_TRUE(k.row(1).empty());
  EXPECT_TRUE(k.row(2).empty());

  KernelModel r = small();
  r.colcnt[0] = -1;
  r.rowflags[1] |= ROWF_REMOVED;
  remove_zeros_arow(&r.lp, r.colcnt.data(), 1, "test");
  EXPECT_EQ(r.row(0), (Entries{{1, 2.0}}));
  EXPECT_EQ(slot(r.lp.arow, 1), 0);
  EXPECT_EQ(r.row(2), (Entries{{2, 6.0}, {3, 7.0}}));
  EXPECT_EQ(r.column(1), (Entries{{0, 2.0}}));
}

// Column j of the column copy listed backwards.
void reverse_column(KernelModel &k, int j) {
  lmat *a = k.lp.acol;
  std::reverse(a->indices + a->starts[j], a->indices + a->starts[j + 1]);
  std::reverse(a->values + a->starts[j], a->values + a->starts[j + 1]);
}

bool same_matrix(const lmat *x, const lmat *y) {
  if (x->nvec != y->nvec) return false;
  for (int v = 0; v <= x->nvec; ++v)
    if (x->starts[v] != y->starts[v]) return false;
  for (int p = 0; p < x->starts[x->nvec]; ++p)
    if (x->indices[p] != y->indices[p] || x->values[p] != y->values[p]) return false;
  return true;
}

// Compacting both copies at once against the two steps it stands for, on a
// table of edits: the copies and the counts come out the same, also when a
// column lists its rows out of order (the rebuild then reorders it).
TEST(MatrixMaintenance, CompactingBothCopiesMatchesTheTwoSteps) {
  const struct {
    const char *what;
    void (*edit)(KernelModel &);
  } cases[] = {
      {"nothing to drop", [](KernelModel &) {}},
      {"a zeroed entry", [](KernelModel &k) { k.lp.acol->values[k.lp.acol->starts[2] + 1] = 0.0; }},
      {"a removed column", [](KernelModel &k) { k.colcnt[1] = -1; }},
      {"a removed row", [](KernelModel &k) { k.rowflags[1] |= ROWF_REMOVED; }},
      {"a column out of order", [](KernelModel &k) { reverse_column(k, 2); }},
      {"out of order after a removed row",
       [](KernelModel &k) { reverse_column(k, 0), k.rowflags[1] |= ROWF_REMOVED; }},
      {"in order once a removed row left",
       [](KernelModel &k) { reverse_column(k, 1), k.rowflags[1] |= ROWF_REMOVED; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    KernelModel two = small(), both = small();
    c.edit(two), c.edit(both);
    remove_zeros_a(&two.lp, two.colcnt.data(), 1, "test");
    remove_zeros_arow(&two.lp, two.colcnt.data(), 1, "test");
    remove_zeros_both(&both.lp, both.colcnt.data(), "test");
    EXPECT_TRUE(same_matrix(two.lp.acol, both.lp.acol));
    EXPECT_TRUE(same_matrix(two.lp.arow, both.lp.arow));
    EXPECT_EQ(two.colcnt, both.colcnt);
  }
}

TEST(MatrixMaintenance, PackingInsideSlotsReportsOrder) {
  // Column 0 holds rows 2 and 5.
  std::vector<double> a(6 * 2, 0.0);
  a[2 * 2 + 0] = 1;
  a[5 * 2 + 0] = 2;
  a[0 * 2 + 1] = 3;
  KernelModel k(6, 2, a, {0, 0}, {1, 1}, std::vector<double>(6, 1), std::vector<int>(6, 1));
  EXPECT_EQ(remove_zeros_a_no_compress(&k.lp, k.colcnt.data(), "t"), 0);
  std::swap(k.lp.acol->indices[0], k.lp.acol->indices[1]);
  std::swap(k.lp.acol->values[0], k.lp.acol->values[1]);
  EXPECT_EQ(remove_zeros_a_no_compress(&k.lp, k.colcnt.data(), "t"), -1);
  // A removed row's entry is cleared, the slot keeps its size.
  k.rowflags[5] |= ROWF_REMOVED;
  remove_zeros_a_no_compress(&k.lp, k.colcnt.data(), "t");
  EXPECT_EQ(slot(k.lp.acol, 0), 2);
  EXPECT_EQ(k.column(0), (Entries{{2, 1.0}}));
  EXPECT_EQ(remove_zeros_arow_no_compress(&k.lp, k.colcnt.data(), "t"), 0);
}

TEST(MatrixMaintenance, RoomInAColumn) {
  struct Case {
    int spare, j, n, c, opened;
  } cases[] = {
      {100, 1, 2, 10, 10},  // preferred room when the matrix can spare it
      {8, 1, 2, 10, 2},     // otherwise only the missing places
      {100, 3, 2, 10, 2},   // the last column grows into the spare room
  };
  for (const auto &c : cases) {
    KernelModel k = small(c.spare);
    std::vector<int> before(k.lp.acol->starts, k.lp.acol->starts + 5);
    ASSERT_EQ(make_room_col2(&k.lp, k.colcnt.data(), c.j, c.n, c.c), 1);
    EXPECT_EQ(slot(k.lp.acol, c.j), 2 + c.opened - (c.j == 3 ? 1 : 0)) << c.spare;
    for (int v = 0; v <= c.j; ++v) EXPECT_EQ(k.lp.acol->starts[v], before[v]);
    if (c.j == 3) {
      EXPECT_EQ(k.lp.acol->starts[4], before[4] + c.opened);
    }
    EXPECT_EQ(k.column(2), (Entries{{1, 4.0}, {2, 6.0}}));  // later slots intact
  }
  {
    KernelModel k = small(1);  // too little spare room: nothing changes
    EXPECT_EQ(make_room_col2(&k.lp, k.colcnt.data(), 1, 2, 2), 0);
    EXPECT_EQ(k.lp.acol->starts[4], 7);
  }
  {
    KernelModel k = small(2);  // a removed neighbour lends its places
    k.colcnt[0] = -1;
    ASSERT_EQ(make_room_col2(&k.lp, k.colcnt.data(), 1, 2, 2), 1);
    EXPECT_EQ(k.lp.acol->starts[1], 0);
    EXPECT_EQ(slot(k.lp.acol, 1), 4);
    EXPECT_EQ(k.column(1), (Entries{{0, 2.0}, {1, 3.0}}));
    EXPECT_EQ(k.lp.acol->starts[4], 7);  // the spare room is untouched
  }
  {
    KernelModel k = small(0);  // make_room_col compacts first, then fails when still short
    k.colcnt[3] = -1;
    ASSERT_EQ(make_room_col(&k.lp, k.colcnt.data(), 0, 1), 1);
    EXPECT_EQ(slot(k.lp.acol, 0), 3);
    EXPECT_EQ(make_room_col(&k.lp, k.colcnt.data(), 0, 2), 0);
  }
}

TEST(MatrixMaintenance, RoomInARow) {
  KernelModel k = small(3);
  // Row 0 holds (0, 1) (1, 2): give it two places at its end.
  ASSERT_EQ(make_room_row(&k.lp, k.colcnt.data(), 0, 2), 1);
  EXPECT_EQ(slot(k.lp.arow, 0), 4);
  EXPECT_EQ(k.row(0), (Entries{{0, 1.0}, {1, 2.0}}));
  EXPECT_EQ(k.row(2), (Entries{{0, 5.0}, {2, 6.0}, {3, 7.0}}));
  std::vector<int> starts(k.lp.arow->starts, k.lp.arow->starts + 4);
  ASSERT_EQ(make_room_row(&k.lp, k.colcnt.data(), 0, 2), 1);  // already there
  EXPECT_EQ(std::vector<int>(k.lp.arow->starts, k.lp.arow->starts + 4), starts);
  EXPECT_EQ(make_room_row(&k.lp, k.colcnt.data(), 1, 5), 0);
  // Entries of removed columns count as room after packing.
  k.colcnt[3] = -1;
  ASSERT_EQ(make_room_row(&k.lp, k.colcnt.data(), 2, 1), 1);
  EXPECT_EQ(k.lp.arow->values[k.lp.arow->starts[3] - 1], 0.0);
}

TEST(MatrixMaintenance, BatchedRoomRequests) {
  KernelModel k = small();
  k.colroom[1] = 2;
  k.colroom[2] = 3;
  k.colcnt[2] = 0;  // an empty column's request is dropped
  k.rowroom[2] = 1;
  k.pd.nroomreq = 6;
  ASSERT_EQ(mip_insert_extra_nnz_a_matrixs(&k.pd), 1);
  EXPECT_EQ(slot(k.lp.acol, 1), 4);
  EXPECT_EQ(slot(k.lp.acol, 2), 2);
  EXPECT_EQ(slot(k.lp.arow, 2), 4);
  EXPECT_EQ(k.pd.nroomreq, 0);
  EXPECT_EQ(k.colroom[1] + k.colroom[2] + k.rowroom[2], 0);
  EXPECT_GE(k.lp.acol->maxnnz - k.lp.acol->starts[4], 1000);
  EXPECT_EQ(mip_insert_extra_nnz_a_matrixs(&k.pd), 0);  // nothing requested
  // Cleaning drops every free place again.
  k.colcnt[2] = 2;
  mip_clean_extra_nnz(&k.pd);
  EXPECT_EQ(k.lp.acol->starts[4], 7);
  EXPECT_EQ(k.lp.arow->starts[3], 7);
  EXPECT_EQ(slot(k.lp.arow, 2), 3);
}

TEST(MatrixMaintenance, RenumberingMovesEveryRowDatum) {
  // Five rows; column j has an entry in row j (and column 4 in rows 0 and 4).
  std::vector<double> a(5 * 5, 0.0);
  for (int i = 0; i < 5; ++i) a[i * 5 + i] = i + 1;
  a[0 * 5 + 4] = 9;
  KernelModel k(5, 5, a, std::vector<double>(5, 0), std::vector<double>(5, 1), {10, 11, 12, 13, 14},
                {1, -1, 0, 1, -1}, {true, true, true, true, true});
  std::vector<int> nlrowcnt{0, 1, 0, 3, 4};
  k.stack()->nlrowcnt = static_cast<int *>(malloc(5 * sizeof(int)));
  std::copy(nlrowcnt.begin(), nlrowcnt.end(), k.stack()->nlrowcnt);
  for (int i = 0; i < 5; ++i) {
    k.rowwork[i] = 100 + i;
    k.rowmark[i] = 0x800 * (i == 3);
    k.rowroom[i] = i;
    k.row_amax[i] = i + 0.5;
  }
  // gubrow pairs (1-based): col0 (2, 4) survives, col1 (1, 4) loses row 0.
  k.gubrow[0] = 2, k.gubrow[1] = 4;
  k.gubrow[2] = 1, k.gubrow[3] = 4;
  SClink links[2] = {{1, 3, 1, 3, 2.0}, {2, 4, 2, 4, 1.0}};
  std::vector<int> pos{0, 1, 2, 1, 2};
  SClist sc{links, pos.data(), 2, 2};
  k.pd.sclist = &sc;

  for (int i : {0, 2}) {
    k.rowflags[i] |= ROWF_REMOVED;
    k.rowclass[i] = RCLS_REMOVED;
  }
  std::vector<int> work(5, 7);
  mip_renumber_rows_to_begin(&k.pd, work.data(), 0);
  EXPECT_EQ(work, std::vector<int>(5, 0));
  EXPECT_EQ(k.lp.m, 3);
  EXPECT_EQ(k.lp.arow->nvec, 3);
  // Old rows 1, 3, 4 are now 0, 1, 2 with all their data.
  EXPECT_EQ((std::vector<double>{k.rhs[0], k.rhs[1], k.rhs[2]}), (std::vector<double>{11, 13, 14}));
  EXPECT_EQ((std::vector<int>{k.rowtype[0], k.rowtype[1], k.rowtype[2]}), (std::vector<int>{-1, 1, -1}));
  EXPECT_EQ(k.rowwork[1], 103);
  EXPECT_EQ(k.rowmark[1], 0x800);
  EXPECT_DOUBLE_EQ(k.row_amax[2], 4.5);
  EXPECT_EQ(k.rowroom[1], 3);
  EXPECT_EQ(k.stack()->nlrowcnt[1], 3);
  EXPECT_EQ(k.stack()->nlrowcnt[2], 4);
  EXPECT_EQ(k.row(0), (Entries{{1, 2.0}}));
  EXPECT_EQ(k.row(2), (Entries{{4, 5.0}}));
  // Column entries follow; those of dropped rows become free places.
  EXPECT_EQ(k.column(1), (Entries{{0, 2.0}}));
  EXPECT_TRUE(k.column(0).empty());
  EXPECT_EQ(k.column(4), (Entries{{2, 5.0}}));
  EXPECT_EQ(k.gubrow[0], 1);
  EXPECT_EQ(k.gubrow[1], 2);
  EXPECT_EQ(k.gubrow[2], 0);
  EXPECT_EQ(k.gubrow[3], 0);
  // Only the link whose rows both survived remains, renumbered.
  ASSERT_EQ(sc.count, 1);
  EXPECT_EQ(sc.entries[0].lrow, 0);
  EXPECT_EQ(sc.entries[0].urow, 1);
  EXPECT_EQ(pos, (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST(MatrixMaintenance, RenumberingLeavesNonlinearObjectiveModelsAlone) {
  KernelModel k = small();
  k.lp.obj_nlin = 1;
  k.rowflags[0] |= ROWF_REMOVED;
  std::vector<int> work(3, 0);
  mip_renumber_rows_to_begin(&k.pd, work.data(), 1);
  EXPECT_EQ(k.lp.m, 3);
  EXPECT_EQ(k.row(0).size(), 2u);
}

}  // namespace
