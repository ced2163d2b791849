// The block check of the incumbent update on a search record split into
// two trees by hand: a point integral in one block files that block's part
// only; a second point completes the assembled point, which becomes the
// incumbent; a worse part never replaces a stored one; without blocks the
// check does nothing.
#include <gtest/gtest.h>

#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class BlockCheckTest : public PumpTest {
 protected:
  void split() {
    // blocks {x0, x1} and {x2, x3}
    cols_ = {0, 1, 2, 3}, end_ = {2, 4}, status_ = {0, 0}, count_ = {0, 0};
    best_ = {1e30, 1e30}, cutoff_ = {1e30, 1e30}, tx_.assign(4, 0.0), full_ = 0;
    b_.ntrees = 2, b_.n_indep_blocks = 2, b_.ntrees_tail = 0, b_.cur_tree = -1;
    b_.tree_cols = cols_.data(), b_.tree_col_end = end_.data(), b_.tree_status = status_.data();
    b_.tree_sol_count = count_.data(), b_.tree_best_obj = best_.data();
    b_.tree_cutoff = cutoff_.data(), b_.tree_x = tx_.data(), b_.tree_full_obj = &full_;
  }
  void TearDown() override {
    b_.ntrees = 0, b_.tree_cols = nullptr, b_.tree_col_end = nullptr, b_.tree_status = nullptr;
    b_.tree_sol_count = nullptr, b_.tree_best_obj = nullptr, b_.tree_cutoff = nullptr;
    b_.tree_x = nullptr, b_.tree_full_obj = nullptr;
    PumpTest::TearDown();
  }
  std::vector<int> cols_, end_, status_, count_;
  std::vector<double> best_, cutoff_, tx_;
  double full_ = 0;
};

TEST_F(BlockCheckTest, PartsAreFiledAndAssembled) {
  // min x0 + 2x1 + 3x2 + x3, x0 + x1 >= 1, x2 + x3 >= 1
  load(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'G', 1}, {{0, 0, 1, 1}, 'G', 1}}, {1, 2, 3, 1}));
  int st = 0;
  const std::vector<double> none{0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(bnb_check_sol_indep(&b_, none.data(), nullptr, 4, 1, &st, -1, 0), 0);  // no blocks
  split();
  const std::vector<double> first{0, 1, 0.5, 0.5};  // block 0 integral (cost 2), block 1 not
  EXPECT_EQ(bnb_check_sol_indep(&b_, first.data(), nullptr, 4, 1, &st, -1, 0), 0);
  EXPECT_EQ(status_[0], 3);
  EXPECT_EQ(status_[1], 0);
  EXPECT_DOUBLE_EQ(best_[0], 2);
  EXPECT_NE(b_.bnb_status, BNB_INCUMBENT);
  const std::vector<double> worse{1, 1, 0, 1};  // block 0 worse (3), block 1 cost 1
  EXPECT_EQ(bnb_check_sol_indep(&b_, worse.data(), nullptr, 4, 1, &st, -1, 0), 1);
  EXPECT_EQ(st, 0);
  EXPECT_DOUBLE_EQ(best_[0], 2);  // kept
  EXPECT_DOUBLE_EQ(best_[1], 1);
  EXPECT_EQ(b_.bnb_status, BNB_INCUMBENT);
  EXPECT_DOUBLE_EQ(b_.best_obj, 3);  // x = (0, 1, 0, 1)
  EXPECT_DOUBLE_EQ(full_, 3);
  const std::vector<double> better{1, 0, 0, 1};  // block 0 improves to 1
  EXPECT_EQ(bnb_check_sol_indep(&b_, better.data(), nullptr, 4, 1, &st, -1, 0), 1);
  EXPECT_DOUBLE_EQ(b_.best_obj, 2);
  EXPECT_EQ(count_[0], 1);  // a block's first part counts, its improvements do not
}

}  // namespace
}  // namespace tarvo_test
