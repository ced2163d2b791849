// Block mode on a search record: the set-up from a block map (which blocks
// become trees, which columns stay outside, when block mode is refused),
// the part outside the trees (taken only from a point that meets its rows,
// and completing the assembled point on its own), and the node step of the
// current block (the block cutoff, an integral part filed).
#include <gtest/gtest.h>

#include <vector>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class BlockModeTest : public PumpTest {
 protected:
  void TearDown() override {
    bnb_block_mode_release(&b_);
    PumpTest::TearDown();
  }
  // min x0 + 2x1 + 3x2 + x3 + z: x0 + x1 >= 1, x2 + x3 >= 1, z >= 2, z in [0, 10];
  // blocks {x0, x1}, {x2, x3} and the continuous block {z}.
  void load_three_blocks() {
    DenseMip d = make_dense_mip(
        5, 0, 1, {{{1, 1, 0, 0, 0}, 'G', 1}, {{0, 0, 1, 1, 0}, 'G', 1}, {{0, 0, 0, 0, 1}, 'G', 2}},
        {1, 2, 3, 1, 1});
    d.ub[4] = 10;
    load(d, "IIIIC");
    const int map[] = {1, 1, 2, 2, 3};
    const unsigned char has_int[] = {0, 1, 1, 0};
    ASSERT_EQ(bnb_block_mode_setup(&b_, map, has_int, 3), 0);
    ASSERT_EQ(b_.ntrees, 2);
  }
};

TEST_F(BlockModeTest, SetUpMakesATreeOfEachOpenIntegerBlock) {
  load_three_blocks();
  EXPECT_EQ(std::vector<int>(b_.col_tree, b_.col_tree + 5), (std::vector<int>{1, 1, 2, 2, -1}));
  EXPECT_EQ(std::vector<int>(b_.tree_cols, b_.tree_cols + 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(b_.tree_col_end[0], 2);
  EXPECT_EQ(b_.tree_col_end[1], 4);
  EXPECT_EQ(b_.cur_tree, -1);
  EXPECT_FALSE(bnb_block_mode_active(&b_));
}

TEST_F(BlockModeTest, SetUpIsRefusedWithoutTwoIntegerBlocksOrWithAStrayIntegerColumn) {
  load(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'G', 1}, {{0, 0, 1, 1}, 'G', 1}}, {1, 1, 1, 1}));
  struct Case {
    std::vector<int> map;
    std::vector<unsigned char> has_int;
  };
  const Case cases[] = {
      {{1, 1, 2, 2}, {0, 1, 0}},  // one integer block
      {{1, 1, 2, 0}, {0, 1, 1}},  // x3 free, integer and in no block
      {{1, 1, 2, 3}, {0, 1, 1, 0}},  // x3 in a block counted without integers
  };
  for (const Case &c : cases) {
    ASSERT_EQ(bnb_block_mode_setup(&b_, c.map.data(), c.has_int.data(),
                                   static_cast<int>(c.has_int.size()) - 1),
              0);
    EXPECT_EQ(b_.ntrees, 0);
    EXPECT_EQ(b_.col_tree, nullptr);
  }
}

TEST_F(BlockModeTest, PartOutsideTheTreesIsTakenOnlyWhereItsRowsHold) {
  load_three_blocks();
  int st = 0;
  // both blocks integral (parts 1 and 1), z = 1 misses z >= 2: no incumbent
  const std::vector<double> short_z{1, 0, 0, 1, 1};
  bnb_check_sol_indep(&b_, short_z.data(), nullptr, 4, 1, &st, -1, 0);
  EXPECT_EQ(b_.tree_status[0], 3);
  EXPECT_EQ(b_.tree_status[1], 3);
  EXPECT_NE(b_.bnb_status, BNB_INCUMBENT);
  // the same parts with z = 2: the outside part alone completes the point
  const std::vector<double> good{1, 0, 0, 1, 2};
  EXPECT_EQ(bnb_check_sol_indep(&b_, good.data(), nullptr, 4, 1, &st, -1, 0), 1);
  ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT);
  EXPECT_DOUBLE_EQ(b_.best_obj, 4);
  EXPECT_DOUBLE_EQ(b_.tree_x[4], 2);
  // a worse outside part (z = 3) is not taken
  const std::vector<double> worse_z{1, 0, 0, 1, 3};
  bnb_check_sol_indep(&b_, worse_z.data(), nullptr, 4, 1, &st, -1, 0);
  EXPECT_DOUBLE_EQ(b_.tree_x[4], 2);
  EXPECT_DOUBLE_EQ(b_.best_obj, 4);
}

TEST_F(BlockModeTest, NodeStepPrunesByTheBlockCutoffAndFilesIntegralParts) {
  load_three_blocks();
  b_.cur_tree = 0;  // block {x0, x1} is searched
  int err = 0;
  const std::vector<double> frac{0.5, 0.5, 0, 1, 2};
  EXPECT_EQ(bnb_block_node_done(&b_, frac.data(), &err), 0);  // fractional part, no block part yet
  const std::vector<double> two{0, 1, 0.5, 0.5, 2};  // block share 2, integral
  EXPECT_EQ(bnb_block_node_done(&b_, two.data(), &err), 1);
  EXPECT_EQ(b_.tree_status[0], 3);
  EXPECT_DOUBLE_EQ(b_.tree_best_obj[0], 2);
  EXPECT_EQ(b_.tree_status[1], 0);  // block {x2, x3} was fractional
  // the block's objective share 2 is the cutoff: a fractional node whose
  // share reaches 2 is done, one at 1.5 is not
  const std::vector<double> below{0.5, 0.5, 0.5, 0.5, 2};
  const std::vector<double> frac_two{0.6, 0.7, 0, 1, 2};  // share 0.6 + 1.4 = 2
  EXPECT_EQ(bnb_block_node_done(&b_, frac_two.data(), &err), 1);
  EXPECT_EQ(bnb_block_node_done(&b_, below.data(), &err), 0);
  // the filter of branching candidates keeps the current block's columns
  int cols[] = {3, 0, 4, 1, 2};
  EXPECT_EQ(bnb_block_keep_current(&b_, cols, 5), 2);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(cols[1], 1);
}

}  // namespace
}  // namespace tarvo_test
