// Chain classes of the rounding levels: a column that sits at its preferred
// bound makes an inequality redundant, and a column locked only by that row
// in one direction becomes free in that direction (class 22 upwards, 21
// downwards). Read from the search record right after the root set-up.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class ChainClasses : public BnbTest {
 protected:
  bnbdata b{};
  bool loaded = false;

  // Runs the root and its set-up only (branch limit 0).
  void set_up_root(const DenseMip &d) {
    load(d);
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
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

TEST_F(ChainClasses, RowMadeRedundantFreesTheColumnItLocked) {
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

TEST_F(ChainClasses, ColumnIsFreedOnlyWhereOneRowLocksIt) {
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

}  // namespace
}  // namespace tarvo_test
