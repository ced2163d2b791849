// Propagation of a probed fixing through the fixed column's rows.
#include <gtest/gtest.h>

#include "tight_fixture.h"

namespace tarvo_test {
namespace {

void fix_int(bnbdata &b, int j, int v) {
  const int k = b.ip.intmap[j];
  lpdata_update_row_lbound(&b.lp, j, b.ip.ilb[k], v);
  b.ip.ilb[k] = v;
  lpdata_update_row_ubound(&b.lp, j, b.ip.iub[k], v);
  b.ip.iub[k] = v;
}

TEST_F(TightTest, ProbedOneInASetRowSendsTheOthersToZero) {
  build(make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}}));
  bnbdata &b = *bnb_;
  ASSERT_EQ(static_cast<unsigned char>(b.lp.rowclass[0]), 3);
  b.prelevel_tree = 686 & ~128;
  fix_int(b, 0, 1);
  std::vector<double> clb(b.lb, b.lb + 4), cub(b.ub, b.ub + 4);
  EXPECT_EQ(bnb_look_fixe_on_j(0, 0, &b, nullptr, clb.data(), cub.data(), b.lb, b.ub, 0), 4);
  EXPECT_EQ(iub(1), 0);
  EXPECT_EQ(iub(2), 0);
  EXPECT_EQ(iub(3), 1);
  expect_activity_current(0);
  // a second member already at 1 contradicts the probe
  TearDown();
  SetUp();
  build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}}));
  bnbdata &c = *bnb_;
  fix_int(c, 0, 1);
  fix_int(c, 1, 1);
  EXPECT_LT(bnb_look_fixe_on_j(0, 0, &c, nullptr, nullptr, nullptr, c.lb, c.ub, 0), 0);
}

TEST_F(TightTest, ProbedValueTightensTheOtherColumnsOfAGeneralRow) {
  // 2x + 3y <= 10 with x fixed at 4: y <= floor(2 / 3) = 0
  build(make_dense_mip(2, 0, 10, {{{2, 3}, 'L', 10}}));
  bnbdata &b = *bnb_;
  b.lp.rowclass[0] = 25;
  fix_int(b, 0, 4);
  EXPECT_EQ(bnb_look_fixe_on_j(0, 0, &b, nullptr, nullptr, nullptr, b.lb, b.ub, 0), 1);
  EXPECT_EQ(iub(1), 0);
  expect_activity_current(0);
  // x fixed at 6 leaves no room for y even at 0
  const int ky = b.ip.intmap[1];
  lpdata_update_row_ubound(&b.lp, 1, b.ip.iub[ky], 10);
  b.ip.iub[ky] = 10;
  fix_int(b, 0, 6);
  EXPECT_LT(bnb_look_fixe_on_j(0, 0, &b, nullptr, nullptr, nullptr, b.lb, b.ub, 0), 0);
}

TEST_F(TightTest, ProbedBinaryClosesItsVariableUpperBoundRow) {
  // x - 5 y <= 0, y probed at 0: the continuous x must be 0
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, -5}, 'L', 0}});
  d.ub[1] = 1;
  build(d, {0});
  bnbdata &b = *bnb_;
  b.lp.rowclass[0] = 7;
  fix_int(b, 1, 0);
  std::vector<double> clb(b.lb, b.lb + 2), cub(b.ub, b.ub + 2);
  EXPECT_EQ(bnb_look_fixe_on_j(1, 1, &b, nullptr, clb.data(), cub.data(), b.lb, b.ub, 0), 1);
  EXPECT_EQ(cub[0], 0.0);
  EXPECT_EQ(b.ub[0], 5.0);  // only the prober's arrays change
}

}  // namespace
}  // namespace tarvo_test
