// Integer-list compression: the columns fixed for good at the top leave the
// list and every per-position array (integer view, tree pseudo-cost history,
// stored MIP solutions) follows the kept columns to their new positions.
// That compression mid-search keeps the optima is checked by the random hunt
// of this suite, whose searches compress after their root fixings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mip/bnb/bnb_internal.h"
#include "tight_fixture.h"

namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

class Compress : public tarvo_test::TightTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      std::free(bnb_->pool_rows), std::free(bnb_->pool_free);
      std::free(bnb_->pool_obj), std::free(bnb_->pool_work);
      bnb_->pool_rows = nullptr, bnb_->pool_free = nullptr;
      bnb_->pool_obj = nullptr, bnb_->pool_work = nullptr;
      std::free(bnb_->int_least_pos);
      bnb_->int_least_pos = nullptr;
    }
    TightTest::TearDown();
  }
  // Fixes column j at v in every copy; `top` marks it fixed for good.
  void fix(int j, int v, bool top) {
    bnbdata &b = *bnb_;
    const int k = b.ip.intmap[j];
    b.lb[j] = b.ub[j] = v;
    b.ip.ilb[k] = b.ip.iub[k] = v;
    if (top) b.ip.iflags[k] |= IPF_NOT_INT;  // the fixed-at-top mark
  }
  // Binaries x0..x3 and general integers x4, x5 in [0, 3].
  void build_model() {
    DenseMip d = make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'L', 5}}, {1, 2, 3, 4, 5, 6});
    d.ub[4] = d.ub[5] = 3;
    build(d);
  }
};

TEST_F(Compress, FixedTopColumnsLeaveAndPerPositionDataFollowsTheKeptOnes) {
  build_model();
  bnbdata &b = *bnb_;
  ASSERT_EQ(b.ip.nint, 6);
  ASSERT_EQ(b.ip.nbin, 4);
  ASSERT_NE(b.ip.pc_up, nullptr);
  for (int j = 0; j < 6; ++j) {
    const int k = b.ip.intmap[j];
    b.ip.pc_up[k] = 10.0f + j, b.ip.pc_dn[k] = 20.0f + j;
    b.tree.pc.up_hist[2 * k] = 30.0f + j, b.tree.pc.up_hist[2 * k + 1] = 40.0f + j;
    b.tree.pc.down_trials[k] = 50 + j;
  }
  // The basis round's least positive values are per position too.
  b.int_least_pos = static_cast<int *>(std::malloc(6 * sizeof(int)));  // freed by TearDown
  for (int j = 0; j < 6; ++j) b.int_least_pos[b.ip.intmap[j]] = 60 + j;
  b.maxnum_mip_sol_storage = 3;
  const double x1[6] = {1, 1, 0, 1, 2, 3}, x2[6] = {0, 1, 0, 0, 2, 1};
  ASSERT_EQ(bnb_store_mip_sol_pool(&b, x1, 5), 0);
  ASSERT_EQ(bnb_store_mip_sol_pool(&b, x2, 7), 0);
  fix(1, 1, true);   // a binary fixed for good
  fix(4, 2, true);   // a general integer fixed for good
  fix(2, 0, false);  // fixed, but not for good: stays
  b.tree.nfixed = 3;

  EXPECT_EQ(compress_int_vars(&b), 2);
  const int kept[4] = {0, 2, 3, 5};
  EXPECT_EQ(b.ip.nint, 4);
  EXPECT_EQ(b.ip.nbin, 3);
  EXPECT_EQ(b.ip.nint_dropped, 2);
  EXPECT_EQ(b.ip.intmap[1], -1);
  EXPECT_EQ(b.ip.intmap[4], -1);
  EXPECT_EQ(b.ip.intlist[4], 1);  // the dropped columns follow the kept ones
  EXPECT_EQ(b.ip.intlist[5], 4);
  EXPECT_EQ(b.tree.nfixed, 1);
  for (int p = 0; p < 4; ++p) {
    const int j = kept[p];
    SCOPED_TRACE(j);
    EXPECT_EQ(b.ip.intlist[p], j);
    EXPECT_EQ(b.ip.intmap[j], p);
    EXPECT_EQ(b.ip.ilb[p], b.lb[j]);
    EXPECT_EQ(b.ip.iub[p], b.ub[j]);
    EXPECT_EQ(b.ip.pc_up[p], 10.0f + j);
    EXPECT_EQ(b.ip.pc_dn[p], 20.0f + j);
    EXPECT_EQ(b.tree.pc.up_hist[2 * p], 30.0f + j);
    EXPECT_EQ(b.tree.pc.up_hist[2 * p + 1], 40.0f + j);
    EXPECT_EQ(b.tree.pc.down_trials[p], 50 + j);
    EXPECT_EQ(b.int_least_pos[p], 60 + j);
  }
  // The stored solutions keep their values of the kept columns, most recent first.
  ASSERT_EQ(b.pool_ncols, 4);
  const int *newest = b.pool_rows + b.pool_order[0] * 4, *older = b.pool_rows + b.pool_order[1] * 4;
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(newest[p], x2[kept[p]]);
    EXPECT_EQ(older[p], x1[kept[p]]);
  }
  // A later store uses the new width.
  const double x3[6] = {1, 1, 0, 0, 2, 0};
  ASSERT_EQ(bnb_store_mip_sol_pool(&b, x3, 6), 0);
  const int *third = b.pool_rows + b.pool_order[0] * 4;
  for (int p = 0; p < 4; ++p) EXPECT_EQ(third[p], x3[kept[p]]);
  EXPECT_EQ(compress_int_vars(&b), 0);  // nothing left to drop
}

TEST_F(Compress, NothingLeavesWhenCompressionMayNotRun) {
  struct Case {
    const char *what;
    int frozen, ntrees;
  } cases[] = {{"integer list frozen", 1, 0}, {"tree split into blocks", 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build_model();
    bnbdata &b = *bnb_;
    fix(1, 1, true);
    tight_freeze_int_list(&b, c.frozen);
    b.ntrees = c.ntrees;
    EXPECT_EQ(compress_int_vars(&b), 0);
    EXPECT_EQ(b.ip.nint, 6);
    EXPECT_EQ(b.ip.intmap[1], 1);
    b.ntrees = 0;
    TearDown();
    SetUp();
  }
}

TEST_F(Compress, TheLastIntegerStays) {
  build_model();
  bnbdata &b = *bnb_;
  for (int j = 0; j < 6; ++j) fix(j, 0, true);
  EXPECT_EQ(compress_int_vars(&b), 5);
  EXPECT_EQ(b.ip.nint, 1);
  EXPECT_EQ(b.ip.intlist[0], 5);
  EXPECT_EQ(b.ip.intmap[5], 0);
  EXPECT_EQ(b.ip.nbin, 0);
}

}  // namespace
