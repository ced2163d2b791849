// Row classification: the class table on one-row fixtures (run with the
// right-hand sides given and read back from the activity bounds), the
// set-packing links and counts, switch links and priority marks, conflict
// and soft-knapsack marks, the integral-slack entries, the stop at the first
// infeasible row and the one-row forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify_fixture.h"

namespace tarvo_test {
namespace {

using RowClass = ClassifyTest;

const Col B{'B', 0, 1};
const Col I5{'I', 0, 5};
const Col C3{'C', 0, 3};

struct RowCase {
  const char *name;
  std::vector<Col> cols;
  DenseRow row;
  int cls;
  bool precedence = false;
};

TEST_F(RowClass, ClassTableOfOneRowModels) {
  const Col Cfree{'C', -1e30, 1e30}, Cm1{'C', -1, 3};
  const std::vector<RowCase> cases = {
      {"set packing", {B, B, B}, {{1, 1, 1}, 'L', 1}, 3},
      {"set packing reversed", {B, B, B}, {{-1, -1, -1}, 'G', -1}, 15},
      {"set partitioning after complement", {B, B, B}, {{1, 1, -1}, 'E', 0}, 3},
      {"cover", {B, B, B}, {{1, 1, 1}, 'G', 1}, 4},
      {"cover reversed", {B, B, B}, {{1, 1, 1}, 'L', 2}, 22},
      {"plain unit binaries", {B, B, B, B}, {{1, 1, 1, -1}, 'L', 1}, 1},
      {"precedence off", {B, B, B, B}, {{1, 1, -1, -1}, 'L', 0}, 1},
      {"precedence on", {B, B, B, B}, {{1, 1, -1, -1}, 'L', 0}, 14, true},
      {"switch K", {B, B, B, B, B, B}, {{1, 1, 1, 1, 1, -4}, 'L', 0}, 6},
      {"one non-unit", {B, B, B, B, B, B}, {{1, 1, 1, 1, 1, -10}, 'L', 0}, 23},
      {"knapsack", {B, B, B}, {{3, 5, 7}, 'L', 9}, 2},
      {"fractional rhs", {B, B}, {{1, 1}, 'L', 0.5}, 2},
      {"singleton", {I5}, {{1}, 'L', 3}, 11},
      {"variable bound", {C3, B}, {{1, -3}, 'L', 0}, 12},
      {"switch over bounded columns", {C3, C3, B}, {{1, 1, -10}, 'L', 0}, 7},
      {"exact switch", {C3, C3, B}, {{1, 1, -6}, 'L', 0}, 19},
      {"loose switch", {C3, C3, B}, {{1, 1, -5}, 'L', 0}, 27},
      {"one binary, positive rhs", {C3, C3, B}, {{1, 1, -10}, 'L', 2}, 8},
      {"one binary tight at minimum", {Cm1, C3, B}, {{1, 1, 1}, 'L', -1}, 20},
      {"continuous equal magnitudes", {C3, C3}, {{2, -2}, 'L', 5}, 24},
      {"continuous mixed magnitudes", {C3, C3}, {{1, 3}, 'L', 5}, 16},
      {"continuous without a favourable bound", {Cfree, C3}, {{2, -2}, 'L', 5}, 16},
      {"integer and continuous", {I5, C3}, {{1, 1}, 'L', 5}, 17},
      {"integer and two continuous", {I5, C3, C3}, {{1, 1, 1}, 'L', 5}, 33},
      {"mixed", {I5, I5, C3}, {{1, 2, 1}, 'L', 5}, 9},
      {"integer unit", {I5, I5, B}, {{1, -1, 1}, 'L', 5}, 28},
      {"integer general", {I5, I5}, {{2, 3}, 'L', 7}, 25},
      {"cardinality", {B, B, B, I5}, {{1, 1, 1, -3}, 'G', 0}, 36},
  };
  for (bool with_rhs : {true, false})
    for (const RowCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_rhs ? "" : " (b' from activity)"));
      build(c.cols, {c.row});
      ASSERT_EQ(rowcla(c.precedence, with_rhs), 0);
      EXPECT_EQ(infeasible_, 0);
      EXPECT_EQ(row_class(0), c.cls);
    }
}

TEST_F(RowClass, SetPackingLinksCountsAndPriorities) {
  // r0 set packing over x0..x2; r1 switch row x3..x7 - 4 x8 <= 0; r2 a
  // precedence row; r3 a knapsack over x0, x1, x3, x4.
  std::vector<Col> cols(9, B);
  build(cols, {{{1, 1, 1, 0, 0, 0, 0, 0, 0}, 'L', 1},
               {{0, 0, 0, 1, 1, 1, 1, 1, -4}, 'L', 0},
               {{0, 0, 0, 1, 1, -1, -1, 0, 0}, 'L', 0},
               {{2, 3, 0, 2, 3, 0, 0, 0, 0}, 'L', 6}});
  ASSERT_EQ(rowcla(true), 0);
  EXPECT_EQ(row_class(0), 3);
  EXPECT_EQ(row_class(1), 6);
  EXPECT_EQ(row_class(2), 14);
  EXPECT_EQ(row_class(3), 2);
  EXPECT_EQ(gub_count_, 2);  // the set-packing and the precedence row
  for (int j = 0; j < 3; ++j) EXPECT_EQ(link_[j], 1) << j;
  EXPECT_EQ(link_[3], 0);
  EXPECT_EQ(prio_[8], 1);  // the switch of the class 6 row
  EXPECT_EQ(prio_[5], 1);  // the negative members of the precedence row
  EXPECT_EQ(prio_[6], 1);
  EXPECT_EQ(prio_[3], 0);
  // r3 holds only two set-packing binaries: no many-GUB flag.
  EXPECT_FALSE(lp_.rowflags[3] & ROWF_MANYGUB);
  EXPECT_EQ(gub_max_, 3);
}

TEST_F(RowClass, KnapsackOverManySetPackingBinariesIsFlagged) {
  std::vector<Col> cols(4, B);
  build(cols, {{{1, 1, 0, 0}, 'L', 1}, {{0, 0, 1, 1}, 'L', 1}, {{2, 3, 2, 3}, 'L', 6}});
  ASSERT_EQ(rowcla(), 0);
  EXPECT_EQ(row_class(2), 2);
  EXPECT_TRUE(lp_.rowflags[2] & ROWF_MANYGUB);
  EXPECT_EQ(gub_max_, 4);
}

TEST_F(RowClass, VariableBoundLinksAndRepeatedSwitch) {
  // r0: x - 100 y >= 0 links x to y; r1: x - 5 y >= 0 repeats it (prio -1);
  // r2: 100 z - w <= 0 has a_y a_x type < 0 and links nothing.
  build({{'C', 0, 100}, B, B, {'C', 0, 100}},
        {{{1, -100, 0, 0}, 'G', 0}, {{1, -5, 0, 0}, 'G', 0}, {{0, 0, 100, -1}, 'L', 0}});
  ASSERT_EQ(rowcla(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row_class(i), 12) << i;
  EXPECT_EQ(link_[0], lp_.m + 1 + 1);
  EXPECT_EQ(prio_[1], -1);
  EXPECT_EQ(link_[3], 0);
  EXPECT_EQ(prio_[2], 0);
}

TEST_F(RowClass, ConflictMarksOfKnapsackRows) {
  build({B, B, B}, {{{3, 5, 7}, 'L', 9},
                    {{3, 5, 7}, 'L', 10},
                    {{1, 1, -1}, 'L', 0.5},
                    {{3, 5, 7}, 'G', 3},
                    {{2, -3, 0}, 'G', 0}});
  ASSERT_EQ(rowcla(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row_class(i), 2) << i;
  EXPECT_TRUE(lp_.rowmark[0] & ROWM_CONFLICT);   // 9 + slack < 3 + 7
  EXPECT_FALSE(lp_.rowmark[1] & ROWM_CONFLICT);  // 10 is not below 3 + 7
  EXPECT_TRUE(lp_.rowmark[2] & ROWM_CONFLICT);   // x0 = x1 = 1 needs x2 >= 1.5
  EXPECT_FALSE(lp_.rowmark[3] & ROWM_CONFLICT);
  EXPECT_TRUE(lp_.rowmark[4] & ROWM_CONFLICT);   // one positive entry, rhs 0
}

TEST_F(RowClass, SoftKnapsackRecordedOnce) {
  build({B, B, B, {'C', 0, 1e30}}, {{{3, 4, 5, -1}, 'L', 6}, {{3, 4, 5, 1}, 'L', 6}});
  ASSERT_EQ(rowcla(), 0);
  EXPECT_EQ(row_class(0), 9);
  EXPECT_EQ(lp_.sk_count, 1);
  ASSERT_NE(lp_.sk_col, nullptr);
  EXPECT_EQ(lp_.sk_col[0], 3);
  EXPECT_EQ(lp_.rowsense[0], 1);
  ASSERT_EQ(rowcla(), 0);  // a marked row is not recorded again
  EXPECT_EQ(lp_.sk_count, 1);
}

TEST_F(RowClass, IntegralFlagAndSlack) {
  build({I5, I5, C3}, {{{2, 3, 0}, 'L', 7}, {{2, 3, 0}, 'L', 7.5}, {{1, 0.5, 0}, 'L', 7},
                       {{1, 0, 1}, 'L', 4}});
  ASSERT_EQ(rowcla(), 0);
  const int n = lp_.n;
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_INTCOEF);
  EXPECT_EQ(ip_.intmap[n + 0], 0);
  EXPECT_TRUE(lp_.rowflags[1] & ROWF_INTCOEF);
  EXPECT_EQ(ip_.intmap[n + 1], -1);  // rhs 7.5
  EXPECT_FALSE(lp_.rowflags[2] & ROWF_INTCOEF);
  EXPECT_EQ(ip_.intmap[n + 2], -1);
  EXPECT_EQ(ip_.intmap[n + 3], -1);  // a continuous entry
}

TEST_F(RowClass, RedundantRowsAndTheStopAtAnInfeasibleRow) {
  // r0 redundant (max 10 <= 20); r1 infeasible (min 0 > -1); r2 keeps its
  // sense letter.
  build({I5, I5}, {{{1, 1}, 'L', 20}, {{1, 1}, 'L', -1}, {{1, 1}, 'G', 1}});
  ASSERT_EQ(rowcla(), 0);
  EXPECT_EQ(row_class(0), 10);
  EXPECT_EQ(infeasible_, -1 - 1);
  EXPECT_EQ(lp_.rowclass[2], 'G');
}

TEST_F(RowClass, FixedColumnsMoveToTheRightHandSide) {
  // x0 fixed at 1: x0 + x1 + x2 <= 2 is a set-packing row over x1, x2;
  // an all-fixed row is checked against its rhs.
  build({{'B', 1, 1}, B, B}, {{{1, 1, 1}, 'L', 2}, {{1, 0, 0}, 'E', 1}, {{1, 0, 0}, 'E', 0}});
  ASSERT_EQ(rowcla(), 0);
  EXPECT_EQ(row_class(0), 3);
  EXPECT_EQ(row_class(1), 10);
  EXPECT_EQ(infeasible_, -1 - 2);
}

TEST_F(RowClass, OneRowForms) {
  build({B, B, B, C3}, {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 1}, 'L', -1}});
  int infeas = 7, flags = 0;
  EXPECT_EQ(lpdata_rowcla_irow(1e-6, 1e-9, &lp_, 0, 0, ip_.intmap, ip_.ilb, ip_.iub, &infeas,
                               lp_.rhs, lp_.lb, lp_.ub, nullptr, &flags),
            3);
  EXPECT_EQ(infeas, 0);
  EXPECT_EQ(flags, ROWF_INTCOEF);
  // The infeasible row is reported and still classified.
  EXPECT_EQ(lpdata_rowcla_irow(1e-6, 1e-9, &lp_, 1, 0, ip_.intmap, ip_.ilb, ip_.iub, &infeas,
                               lp_.rhs, lp_.lb, lp_.ub, nullptr, &flags),
            9);
  EXPECT_LT(infeas, 0);
  // Removing x2 leaves x0 + x1 <= 1.
  std::vector<int> removed{0, 0, -1, 0};
  EXPECT_EQ(lpdata_rowcla_irow_no_rowbounds(1e-9, &lp_, 0, ip_.intmap, lp_.rhs, lp_.lb, lp_.ub,
                                            removed.data(), &flags),
            3);
  removed[1] = -1;
  EXPECT_EQ(lpdata_rowcla_irow_no_rowbounds(1e-9, &lp_, 0, ip_.intmap, lp_.rhs, lp_.lb, lp_.ub,
                                            removed.data(), &flags),
            11);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(RowClass, InequalitiesReadAsEqualities) {
  // Two set-packing rows over binaries that occur nowhere else: without
  // costs the first may be read as an equality; a positive cost in the
  // second makes leaving it slack worthwhile.
  build({B, B, B, B, B, {'B', 0, 1, 1.0}}, {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 1}, 'L', 1}});
  classify_all();
  std::vector<int> work(lp_.n, 0);
  int count = -1;
  ASSERT_EQ(lpdata_rowcla_eq(&lp_, lp_.rowclass, colclass_.data(), ip_.nint, 1e-9, ip_.intmap,
                             ip_.intlist, &count, nullptr, nullptr, lp_.lb, lp_.ub, lp_.rhs,
                             work.data()),
            0);
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_EQLIKE);
  EXPECT_FALSE(lp_.rowflags[1] & ROWF_EQLIKE);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(work[0], 0);  // class 3 columns loosen nothing
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(RowClass, UnsafeRowsAreRecomputedBeforeUse) {
  // Stale sums that would read as infeasible are recomputed first.
  build({B, B, B}, {{{1, 1, 1}, 'L', 1}});
  lp_.rowflags[0] |= ROWF_UNSAFE;
  lp_.row_minres[0] = -100.0;
  ASSERT_EQ(rowcla(), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_EQ(row_class(0), 3);
  EXPECT_FALSE(lp_.rowflags[0] & ROWF_UNSAFE);
  EXPECT_EQ(lp_.row_minres[0], 1.0);
  // The one-row form does the same from the rhs array.
  lp_.rowflags[0] |= ROWF_UNSAFE;
  lp_.row_minres[0] = -100.0;
  int infeas = 0, flags = 0;
  EXPECT_EQ(lpdata_rowcla_irow(1e-6, 1e-9, &lp_, 0, 0, ip_.intmap, ip_.ilb, ip_.iub, &infeas,
                               lp_.rhs, lp_.lb, lp_.ub, nullptr, &flags),
            3);
  EXPECT_EQ(infeas, 0);
}

}  // namespace
}  // namespace tarvo_test
