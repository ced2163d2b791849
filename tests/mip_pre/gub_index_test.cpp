// The GUB membership index, the implied-bound marks and the room
// reservation: which columns a GUB row or a class-6 row puts in which
// sets, which columns a switching binary marks, and that a short scratch
// leaves the matrices alone.
#include <gtest/gtest.h>

#include "gub_family_fixture.h"

namespace {

using gubtest::Index;
using tarvo_test::make_dense_mip;

TEST(GubIndex, SetsOfGubRowsAndPairSetsOfSwitchRows) {
  //   row 0: x0 + x1 <= 1 (set 0)
  //   row 1: 3 x3 + x0 + x1 + x2 <= 3 (class 6: pair sets 1, 2, 3 with y = x3)
  //   row 2: x0 - x2 <= 0 -> x0 + (1 - x2) <= 1 (set 4; -1 member listed)
  //   row 3: all binaries fixed but one: still owns its (small) set
  auto d = make_dense_mip(5, 0, 1,
                          {{{1, 1, 0, 0, 0}, 'L', 1},
                           {{1, 1, 1, 3, 0}, 'L', 3},
                           {{1, 0, -1, 0, 0}, 'L', 0},
                           {{0, 0, 0, 0, 1}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(5, true));
  gubtest::classify(k);
  k.rowclass[3] = RCLS_SETPACK;  // a GUB row whose members left it
  k.ub[4] = 0.0;                 // its one binary fixed
  ASSERT_EQ(k.rowclass[0], RCLS_SETPACK);
  ASSERT_EQ(k.rowclass[1], RCLS_SWITCHK);
  ASSERT_EQ(k.rowclass[2], RCLS_SETPACK);
  Index ix(k);
  EXPECT_EQ(ix.g.nsets, 6);
  EXPECT_EQ(std::vector<int>(ix.origin.begin(), ix.origin.begin() + 6),
            (std::vector<int>{0, -2, -2, -2, 2, 3}));
  EXPECT_EQ(ix.sets_of(0), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(ix.sets_of(1), (std::vector<int>{0, 2}));
  EXPECT_EQ(ix.sets_of(2), (std::vector<int>{3, 4}));
  EXPECT_EQ(ix.sets_of(3), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ix.sets_of(4).empty());
  EXPECT_EQ(ix.g.nmember, 10);
  EXPECT_EQ(ix.rowset, (std::vector<int>{1, 0, 5, 6}));
}

TEST(GubIndex, OnlyExactUnitBinariesAreMembers) {
  auto d = make_dense_mip(3, 0, 1, {{{1, 1.0000001, 1}, 'L', 1}});
  MipKernel k(d, std::vector<bool>{true, true, false});
  k.rowclass[0] = RCLS_SETPACK;
  Index ix(k);
  EXPECT_EQ(ix.sets_of(0), std::vector<int>{0});
  EXPECT_TRUE(ix.sets_of(1).empty());  // coefficient not exactly 1
  EXPECT_TRUE(ix.sets_of(2).empty());  // not integer
}

TEST(GubIndex, SwitchRowsMarkTheColumnsTheyBound) {
  // Columns 0, 1 continuous in [0, ub]; column 2 the binary y, in a set
  // through row 0 (y + x3 <= 1); column 3 a binary.
  struct Case {
    const char *name;
    std::vector<double> coef;  // the switch row
    char sense;
    double rhs;
    double ub0;
    std::vector<int> marks;  // of columns 0 and 1
  };
  const std::vector<Case> cases = {
      {"off with y", {1, 1, -5, 0}, 'L', 0, 10, {3, 3}},
      {"rhs not 0", {1, 1, -5, 0}, 'L', 0.5, 10, {0, 0}},
      {"on with y", {1, 0, 4, 0}, 'L', 4, 10, {-3, 0}},
      {"as a G row", {-1, 0, -4, 0}, 'G', -4, 10, {-3, 0}},
      {"upper bound too large", {1, 1, -5, 0}, 'L', 0, 2e7, {0, 0}},
      {"two binaries", {1, 0, -5, 1}, 'L', 0, 10, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{{0, 0, 1, 1}, 'L', 1}, {c.coef, c.sense, c.rhs}});
    d.ub[0] = c.ub0, d.ub[1] = 10;
    MipKernel k(d, std::vector<bool>{false, false, true, true});
    gubtest::classify(k);
    Index ix(k);
    std::vector<int> marks(5, 0);
    const int added = kgub::setup_ivbndup(&k.pd, &k.par, marks.data(), ix.start.data());
    EXPECT_EQ((std::vector<int>{marks[0], marks[1]}), c.marks) << "class " << int(k.rowclass[1]);
    EXPECT_EQ(added, (c.marks[0] != 0) + (c.marks[1] != 0));
  }
}

TEST(GubIndex, RoomNeedsScratchForEveryRowAndColumn) {
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  Index ix(k);
  std::vector<int> scratch(3);
  const int colcap = k.lp.acol->maxnnz, rowcap = k.lp.arow->maxnnz;
  EXPECT_EQ(kgub::insert_empty_spaces_a_bin2(&k.pd, ix.start.data(), scratch.data(), 4, 3, 2), 0);
  EXPECT_EQ(k.lp.acol->maxnnz, colcap);
  EXPECT_EQ(k.lp.arow->maxnnz, rowcap);
  ASSERT_EQ(kgub::insert_empty_spaces_a_bin2(&k.pd, ix.start.data(), scratch.data(), 4, 3, 3), 1);
  // Column 1 is in both sets: 4 extra slots; each GUB row 3.
  EXPECT_EQ(k.lp.acol->starts[2] - k.lp.acol->starts[1], 2 + 4);
  EXPECT_EQ(k.lp.acol->starts[1] - k.lp.acol->starts[0], 1);
  EXPECT_EQ(k.lp.arow->starts[1] - k.lp.arow->starts[0], 2 + 3);
  EXPECT_GE(k.lp.acol->maxnnz - k.lp.acol->starts[3], 1000);
  gubtest::expect_consistent(k);
}

}  // namespace
