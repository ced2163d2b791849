// Set-packing lifting from a probe's implications and the room the pass
// reserves for its liftings. Covered: a row whose literals x_j = 1 (or
// x_j = 0) forces to 0 takes j's literal, the rows of j it then implies
// going; without such a row only with the switch on; without room nothing
// is added or deleted; a candidate that a row of j covers goes. The room
// routines: a column's reserve (its nlift, capped), a row's (its rowlift),
// the share of binaries and set-packing rows, and that of the columns and
// switched rows of singleton liftings. Each probe side is built
// by the probe itself; after every change both copies agree and the counts
// equal a recount.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"

namespace {

using probe_check::expect_recount;
using probe_check::expect_rows_read_alike;
using probe_check::row_of;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::vector<std::pair<int, double>>;

// Probes binary 0 (no coefficient changes, lifting only counted), then
// lifts from the implications it left. The lifting's result.
int probe_and_lift(MipKernel &k, int gubsw) {
  for (int i = 0; i < k.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  s.coefred = 0, s.gubsw = gubsw;
  EXPECT_EQ(probe_column(&k.pd, &k.ps, &s, 0, 0, 0, 1, 1, 1000), 0);
  const int r = probe_gub_lifting(&k.pd, &k.ps, &s, 0, s.rellist);
  for (int v : s.rowtag) EXPECT_EQ(v, 0);
  for (int v : s.colwork) EXPECT_EQ(v, 0);
  probe_clear_implications(&s);
  return r;
}

TEST(ProbeGubLifting, RowForcedToZeroTakesTheProbedLiteral) {
  // Binaries j (0), a, b and a cost-free z (3). Row 0 is xa + xb <= 1. Up
  // side: x_j + xa <= 1 and x_j + xb <= 1 (rows 1, 2) force a = b = 0, so
  // row 0 becomes xa + xb + x_j <= 1 and rows 1 and 2 go. Down side:
  // xa - x_j <= 0 and xb - x_j <= 0 give xa + xb - x_j <= 0. Through a
  // mixed row 2x_j + xa + xb + z <= 2 (row 1) no row of j goes: the
  // literal joins only with the switch on. Without room nothing changes.
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    int gubsw, spare;
    Row want0;
    double rhs0;
    std::vector<bool> live;
  } cases[] = {
      {"up side", {{{0, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 0}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1}}, 0, 4,
       {{0, 1}, {1, 1}, {2, 1}}, 1, {true, false, false}},
      {"down side", {{{0, 1, 1, 0}, 'L', 1}, {{-1, 1, 0, 0}, 'L', 0}, {{-1, 0, 1, 0}, 'L', 0}}, 0, 4,
       {{0, -1}, {1, 1}, {2, 1}}, 0, {true, false, false}},
      {"mixed row, switch on", {{{0, 1, 1, 0}, 'L', 1}, {{2, 1, 1, 1}, 'L', 2}}, 1, 4,
       {{0, 1}, {1, 1}, {2, 1}}, 1, {true, true}},
      {"mixed row, switch off", {{{0, 1, 1, 0}, 'L', 1}, {{2, 1, 1, 1}, 'L', 2}}, 0, 4,
       {{1, 1}, {2, 1}}, 1, {true, true}},
      {"no room", {{{0, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 0}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1}}, 1, 0,
       {{1, 1}, {2, 1}}, 1, {true, true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, c.rows, {});
    MipKernel k(d, {true, true, true, false}, c.spare);
    const bool changed = c.want0.size() == 3;
    EXPECT_EQ(probe_and_lift(k, c.gubsw), changed ? 1 : 0);
    EXPECT_EQ(row_of(k, 0), c.want0);
    EXPECT_EQ(k.rhs[0], c.rhs0);
    for (size_t i = 0; i < c.live.size(); ++i) EXPECT_EQ(k.row_on(static_cast<int>(i)), c.live[i]) << i;
    EXPECT_EQ(k.lp.rowclass[0], RCLS_SETPACK);
    expect_recount(k);
    expect_rows_read_alike(k);
  }
}

TEST(ProbeGubLifting, CandidateThatARowOfTheProbedColumnCoversGoes) {
  // Row 1, x_j + xa + xb <= 1, forces a = b = 0 on the up side and holds
  // every literal of row 0, xa + xb <= 1: row 0 goes, nothing is added.
  auto d = make_dense_mip(3, 0, 1, {{{0, 1, 1}, 'L', 1}, {{1, 1, 1}, 'L', 1}}, {});
  MipKernel k(d, {true, true, true}, 4);
  const int nnz = k.ps.nnzA;
  EXPECT_EQ(probe_and_lift(k, 1), 1);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_EQ(row_of(k, 1), (Row{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(k.ps.nnzA, nnz - 2);
  expect_recount(k);
}

// Stored entries of column j and of row i (live or empty).
int col_slots(const MipKernel &k, int j) { return k.lp.acol->starts[j + 1] - k.lp.acol->starts[j]; }
int row_slots(const MipKernel &k, int i) { return k.lp.arow->starts[i + 1] - k.lp.arow->starts[i]; }
int free_entries(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

TEST(ProbeRoom, LiftingDemandIsReservedColumnByColumnAndRowByRow) {
  // Columns 0 and 1 want 5 and 2 new entries (nlift 6 and 3), column 2
  // none; row 0 wants 2. With cap 3 column 0 gets 3 empty entries.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}, {{1, 0, 1}, 'L', 1}}, {});
  MipKernel k(d, {true, true, true});
  probe_state st;
  st.info.resize(3), st.rowlift.assign(2, 0);
  st.info[0].nlift = 6, st.info[1].nlift = 3, st.rowlift[0] = 2;
  const std::vector<int> list{k.intmap[0], k.intmap[1], k.intmap[2]};
  const int c0 = col_slots(k, 0), c1 = col_slots(k, 1), c2 = col_slots(k, 2);
  const int r0 = row_slots(k, 0), r1 = row_slots(k, 1);
  ASSERT_EQ(probe_insert_empty_spaces_a(&k.pd, &st, list, 3), 1);
  EXPECT_EQ(col_slots(k, 0), c0 + 3);
  EXPECT_EQ(col_slots(k, 1), c1 + 2);
  EXPECT_EQ(col_slots(k, 2), c2);
  EXPECT_EQ(row_slots(k, 0), r0 + 2);
  EXPECT_EQ(row_slots(k, 1), r1);
  EXPECT_GE(free_entries(k.lp.acol), 1000);
  EXPECT_GE(free_entries(k.lp.arow), 1000);
  expect_recount(k);
  expect_rows_read_alike(k);
}

TEST(ProbeRoom, BinariesStillToComeAndSetPackingRowsGetAShare) {
  // Binaries 0 to 2, the general integer 3 in [0, 4]; row 0 is a
  // set-packing row, row 1 not. From position 1 on the binaries get 5
  // entries each (10 in all) and the set-packing row max(10 / 2, 20).
  auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 1, 1}, 'L', 6}}, {});
  d.ub[3] = 4;
  MipKernel k(d, {true, true, true, true});
  k.lp.rowclass[0] = RCLS_SETPACK, k.lp.rowclass[1] = RCLS_MIXED;
  const std::vector<int> list{k.intmap[0], k.intmap[1], k.intmap[2], k.intmap[3]};
  std::vector<int> cols, rows;
  for (int j = 0; j < 4; ++j) cols.push_back(col_slots(k, j));
  for (int i = 0; i < 2; ++i) rows.push_back(row_slots(k, i));
  ASSERT_EQ(probe_insert_empty_spaces_a_bin(&k.pd, list, 1, 5), 1);
  EXPECT_EQ(col_slots(k, 0), cols[0]);
  EXPECT_EQ(col_slots(k, 1), cols[1] + 5);
  EXPECT_EQ(col_slots(k, 2), cols[2] + 5);
  EXPECT_EQ(col_slots(k, 3), cols[3]);
  EXPECT_EQ(row_slots(k, 0), rows[0] + 20);
  EXPECT_EQ(row_slots(k, 1), rows[1]);
  expect_recount(k);
  expect_rows_read_alike(k);
}

TEST(ProbeRoom, SingletonLiftingsGetRoomInTheirColumnsAndSwitchedRows) {
  // Binary y (0), continuous x (1) and c (2), the general integer g (3) in
  // [0, 5]. Row 0, x <= 5y, is a tight switched row (class 19), row 1,
  // c - 3y <= 0, a row of y and one column (class 12), row 2 a mixed row.
  // The non-binary columns, without free slots, get 4 each; row 0 gets
  // 100, row 1 2, row 2 nothing.
  auto d = make_dense_mip(4, 0, 1, {{{-5, 1, 0, 0}, 'L', 0}, {{-3, 0, 1, 0}, 'L', 0}, {{1, 1, 1, 1}, 'L', 9}}, {});
  d.ub[1] = 5, d.ub[2] = 3, d.ub[3] = 5;
  MipKernel k(d, {true, false, false, true});
  k.lp.rowclass[0] = RCLS_VUB_EXACT, k.lp.rowclass[1] = RCLS_VARBOUND, k.lp.rowclass[2] = RCLS_MIXED;
  std::vector<int> cols, rows;
  for (int j = 0; j < 4; ++j) cols.push_back(col_slots(k, j));
  for (int i = 0; i < 3; ++i) rows.push_back(row_slots(k, i));
  ASSERT_EQ(probe_insert_empty_spaces_nonbin_a(&k.pd), 1);
  const std::vector<int> want_cols{cols[0], cols[1] + 4, cols[2] + 4, cols[3] + 4};
  const std::vector<int> want_rows{rows[0] + 100, rows[1] + 2, rows[2]};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(col_slots(k, j), want_cols[j]) << "column " << j;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row_slots(k, i), want_rows[i]) << "row " << i;
  expect_recount(k);
  expect_rows_read_alike(k);
}

}  // namespace
