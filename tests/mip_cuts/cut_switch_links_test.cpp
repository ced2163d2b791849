// Switch binaries and least positive values read by the root set-up from
// two-term rows: which rows count (both orientations, the same binary for
// the lower link), and what is left unset.
#include <gtest/gtest.h>

#include "mip/cuts/cut_switch_links.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

using SwitchLinks = CutTest;

TEST_F(SwitchLinks, TwoTermRowsGiveSwitchBinariesAndLeastValues) {
  // 0 s (C), 1 y1, 2 y2, 3 z (I), 4 w, 5 v (I), 6 q (C), 7 u (I), 8 t (I).
  DenseMip d = make_dense_mip(9, 0, 10,
                              {{{1, -10, 0, 0, 0, 0, 0, 0, 0}, 'L', 0},   // s <= 10 y1
                               {{-1, 0, 10, 0, 0, 0, 0, 0, 0}, 'G', 0},   // s <= 10 y2 (as >=)
                               {{0, 0, 0, 1, -10, 0, 0, 0, 0}, 'L', 0},   // z <= 10 w
                               {{0, 0, 0, 2, -5, 0, 0, 0, 0}, 'G', 0},    // z >= 2.5 w
                               {{0, 0, 0, 0, -3, 1, 0, 0, 0}, 'G', 0},    // v >= 3 w, no switch
                               {{0, -4, 0, 0, 0, 0, 1, 0, 0}, 'L', 0},    // q <= 4 y1 only
                               {{0, 0, 0, 0, -10, 0, 0, 1, 0}, 'L', 0},   // u <= 10 w
                               {{0, 0, 0, 0, -4.0000000001, 0, 0, 1, 0}, 'G', 0},  // u >= 4 w
                               {{0, 0, 0, 0, -1, 0, 0, 0, 1}, 'L', 1}});  // rhs not 0
  for (int j : {1, 2, 4}) d.ub[j] = 1;
  load(d, "CBBIBICII");
  bnb_setup_switch_links(&b_);
  ASSERT_NE(b_.vub_bin1, nullptr);
  EXPECT_EQ(b_.vub_bin2, b_.vub_bin1 + 9);
  EXPECT_EQ(b_.vub_bin1[0], 2);
  EXPECT_EQ(b_.vub_bin2[0], 3);
  for (int j = 1; j < 9; ++j) EXPECT_EQ(b_.vub_bin1[j] | b_.vub_bin2[j], 0) << j;
  ASSERT_NE(b_.int_least_pos, nullptr);
  struct Want { int col, v; } wants[] = {{3, 3}, {5, 0}, {7, 4}, {8, 0}};
  for (const Want &w : wants) EXPECT_EQ(b_.int_least_pos[b_.ip.intmap[w.col]], w.v) << w.col;
  // Again: the earlier arrays go first (no leak under the sanitizer).
  bnb_setup_switch_links(&b_);
  EXPECT_EQ(b_.vub_bin1[0], 2);
}

TEST_F(SwitchLinks, NothingToRecordLeavesTheArraysAbsent) {
  // One switch per column, and a lower link below 1 (a least value of 1
  // says nothing).
  DenseMip d = make_dense_mip(3, 0, 10,
                              {{{1, -10, 0}, 'L', 0}, {{1, -0.9, 0}, 'G', 0}, {{0, -3, 1}, 'L', 0}});
  d.ub[1] = 1;
  load(d, "IBC");
  bnb_setup_switch_links(&b_);
  EXPECT_EQ(b_.vub_bin1, nullptr);
  EXPECT_EQ(b_.vub_bin2, nullptr);
  EXPECT_EQ(b_.int_least_pos, nullptr);
}

}  // namespace
}  // namespace tarvo_test
