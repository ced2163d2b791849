// The order of the rows for the per-row dispatcher: the block of rows of
// integer structure first (fewest fractional columns first, all-integer rows
// of classes 25 and 28 at its end), then the mixed rows with binding ones
// before slack ones, then the rest; a refresh re-sorts the blocks by the new
// point without changing their members.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class RowOrderTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // x0..x3 integer in [0, 4], c4 and c5 continuous in [0, 10]; rows:
  // 0 (class 25) x0 + x1 <= 3, 1 (class 9) x0 + c4 <= 5,
  // 2 (class 2) 2 x2 + 3 x3 <= 7, 3 (class 21) x1 + x2 + c4 + c5 >= 1,
  // 4 (class 10) c5 <= 8.
  void SetUp() override {
    CutTest::SetUp();
    DenseMip d = make_dense_mip(6, 0, 4,
                                {{{1, 1, 0, 0, 0, 0}, 'L', 3},
                                 {{1, 0, 0, 0, 1, 0}, 'L', 5},
                                 {{0, 0, 2, 3, 0, 0}, 'L', 7},
                                 {{0, 1, 1, 0, 1, 1}, 'G', 1},
                                 {{0, 0, 0, 0, 0, 1}, 'L', 8}});
    d.ub[4] = d.ub[5] = 10;
    load(d, "IIIICC");
    const int cls[] = {25, 9, 2, 21, 10};
    for (int i = 0; i < 5; ++i) b_.lp.rowclass[i] = static_cast<char>(cls[i]);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    ASSERT_NE(b_.relax.rowdual, nullptr);
  }
  std::vector<int> order() const { return {cg_.row_order, cg_.row_order + 5}; }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(RowOrderTest, IntegerRowsByFractionalCountThenMixedRowsBindingFirst) {
  // Row 0 has one column far from integral (score 2), row 2 one far and one
  // near (score 3); row 0 is all-integer and goes to the block's end anyway.
  // Row 3 is longer than row 1 but binding (dual -2), row 1 slack.
  for (int i = 0; i < 5; ++i) b_.relax.rowdual[i] = i == 3 ? -2.0 : 0.0;
  const std::vector<double> x{0.5, 1, 0.3, 0.95, 2, 1};
  setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
  EXPECT_EQ(order(), (std::vector<int>{2, 0, 3, 1, 4}));
  EXPECT_EQ(cg_.n_order_kind2, 2);
  EXPECT_EQ(cg_.n_order_kind1, 2);
  EXPECT_EQ(cg_.n_order_kind3, 0);
  // Without the class-25 rule row 0 (score 2) comes before row 2 (score 3).
  b_.lp.rowclass[0] = 2;
  setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
  EXPECT_EQ(order(), (std::vector<int>{0, 2, 3, 1, 4}));
}

TEST_F(RowOrderTest, RefreshResortsEachBlockByTheNewPoint) {
  b_.lp.rowclass[0] = 2;
  for (int i = 0; i < 5; ++i) b_.relax.rowdual[i] = i == 3 ? -2.0 : 0.0;
  const std::vector<double> x{0.5, 1, 0.3, 0.95, 2, 1};
  setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
  ASSERT_EQ(order(), (std::vector<int>{0, 2, 3, 1, 4}));
  // At the new point row 0 has two far columns (score 4), row 2 none; the
  // mixed rows swap when row 1 becomes the binding one.
  const std::vector<double> y{0.5, 1.5, 2, 1, 2, 1};
  for (int i = 0; i < 5; ++i) b_.relax.rowdual[i] = i == 1 ? 3.0 : 0.0;
  setup_frac_mea(&ctx_, &cg_, y.data());
  refresh_row_order(&ctx_, &cg_, y.data());
  EXPECT_EQ(order(), (std::vector<int>{2, 0, 1, 3, 4}));
  EXPECT_EQ(cg_.n_order_kind2, 2);
  EXPECT_EQ(cg_.n_order_kind1, 2);
}

}  // namespace
}  // namespace tarvo_test
