// Rounding data of the root set-up, read from the search record right after
// it. Chain classes: a column that sits at its preferred bound makes an
// inequality redundant, and a column locked only by that row in one
// direction becomes free in that direction (class 22 upwards, 21
// downwards). Rounding marks: equalities with a free-standing column, and
// the equality-bound columns whose other equalities all have one.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class RoundingData : public BnbTest {
 protected:
  bnbdata b{};
  bool loaded = false;

  // Runs the root and its set-up only (branch limit 0).
  void set_up_root(const DenseMip &d) {
    load(d);
    plain();
    // no enumeration before the tree
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    // no root probing: it would settle these small models at the root
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 & ~4);
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    loaded = true;
    ASSERT_EQ(bnb_solve(&b, 1), ZQERR_BRANCH_LIMIT);
  }
  void TearDown() override {
    if (loaded) bnb_unload(&b);
    BnbTest::TearDown();
  }
};

TEST_F(RoundingData, RowMadeRedundantFreesTheColumnItLocked) {
  // x0 + x1 <= 1 and x1 + x2 >= 1; x3..x5 form a packing triangle that keeps
  // the root fractional. x0 (cost 1, only in the <= row) wants 0, where the
  // <= row always holds, so x1 is free upwards.
  std::vector<DenseRow> rows = {{{1, 1, 0, 0, 0, 0}, 'L', 1},
                                {{0, 1, 1, 0, 0, 0}, 'G', 1},
                                {{0, 0, 0, 1, 1, 0}, 'L', 1},
                                {{0, 0, 0, 0, 1, 1}, 'L', 1},
                                {{0, 0, 0, 1, 0, 1}, 'L', 1}};
  set_up_root(make_dense_mip(6, 0, 1, rows, {1, 1, 1, -2, -2, -2}));
  EXPECT_EQ(b.lp.colclass[0], 3);
  EXPECT_EQ(b.lp.colclass[1], 22);
}

TEST_F(RoundingData, ColumnIsFreedOnlyWhereOneRowLocksIt) {
  // As above, but x1 is also in a second <= row with a packing member: two
  // rows lock it upwards, so x0 cannot free it upwards; x2 (only in the >=
  // row) wants 1, where that row always holds, so x1 is free downwards.
  std::vector<DenseRow> rows = {{{1, 1, 0, 0, 0, 0}, 'L', 1},
                                {{0, 1, 1, 0, 0, 0}, 'G', 1},
                                {{0, 1, 0, 1, 0, 0}, 'L', 1},
                                {{0, 0, 0, 1, 1, 0}, 'L', 1},
                                {{0, 0, 0, 0, 1, 1}, 'L', 1},
                                {{0, 0, 0, 1, 0, 1}, 'L', 1}};
  set_up_root(make_dense_mip(6, 0, 1, rows, {1, 1, 1, -2, -2, -2}));
  EXPECT_EQ(b.lp.colclass[0], 3);
  EXPECT_EQ(b.lp.colclass[2], 4);
  EXPECT_EQ(b.lp.colclass[1], 21);
}

TEST_F(RoundingData, EqualitiesWithAFreeStandingColumnAreMarked) {
  // Row 0: x0 + x1 + x6 = 1 with x6 in no other row (free-standing).
  // Row 1: x0 + x2 = 1; x2 also lies in rows of both directions, so it is
  // no implied slack of row 1. x0 lies in both equalities: not marked. x1
  // lies in row 0 and in inequalities of both directions: marked. x3..x5
  // keep the root fractional.
  std::vector<DenseRow> rows = {{{1, 1, 0, 0, 0, 0, 1}, 'E', 1},
                                {{1, 0, 1, 0, 0, 0, 0}, 'E', 1},
                                {{0, 0, 1, 1, 0, 0, 0}, 'L', 1},
                                {{0, 0, 1, 0, 0, 1, 0}, 'G', 1},
                                {{0, 1, 0, 0, 1, 0, 0}, 'L', 1},
                                {{0, 1, 0, 0, 0, 1, 0}, 'G', 1},
                                {{0, 0, 0, 1, 1, 0, 0}, 'L', 1},
                                {{0, 0, 0, 0, 1, 1, 0}, 'L', 1},
                                {{0, 0, 0, 1, 0, 1, 0}, 'L', 1}};
  set_up_root(make_dense_mip(7, 0, 1, rows, {1, 1, 1, -2, -2, -2, 1}));
  ASSERT_FALSE(b.lp.colflags[2] & COLF_SLACKROW);
  EXPECT_TRUE(b.lp.rowflags[0] & 0x40000);
  EXPECT_FALSE(b.lp.rowflags[1] & 0x40000);
  EXPECT_FALSE(b.lp.rowflags[2] & 0x40000);  // not an equality
  ASSERT_EQ(b.lp.colclass[0], 5);
  ASSERT_EQ(b.lp.colclass[1], 7);
  EXPECT_FALSE(b.lp.colflags[0] & 0x200000);
  EXPECT_TRUE(b.lp.colflags[1] & 0x200000);
}

}  // namespace
}  // namespace tarvo_test
