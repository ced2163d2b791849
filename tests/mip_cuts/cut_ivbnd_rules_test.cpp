// Implied variable bounds on general integers (rows of one general integer
// with continuous columns), links carried along two-term continuous rows,
// and the fractionality measure of columns bounded through a row. Every link
// made here is checked against the row it came from.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class IvbndRuleTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Loads d with the column types and one class per row.
  void build(const DenseMip &d, const std::string &types, std::vector<int> cls) {
    load(d, types);
    for (size_t i = 0; i < cls.size(); ++i) b_.lp.rowclass[i] = static_cast<char>(cls[i]);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
  }
  void links(std::vector<double> x) { setup_ivbnd2(&ctx_, &cg_, x.data(), 0); }
  double ub_coef(int j) const { return cg_.ivub_coef ? cg_.ivub_coef[j] : -1; }
  double lb_coef(int j) const { return cg_.ivlb_coef ? cg_.ivlb_coef[j] : -1; }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(IvbndRuleTest, GeneralIntegerSwitchesItsContinuousColumns) {
  // Class 17: x - 3 z <= 0, z in [0, 5], x in [0, 20]: x <= 3 z (own coefficient).
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, -3}, 'L', 0}});
  d.ub[0] = 20;
  build(d, "CI", {17});
  links({4.5, 1.5});
  EXPECT_EQ(cg_.ivub_link[0], 2);
  EXPECT_EQ(cg_.col_flags[0] & 2, 2);
  EXPECT_DOUBLE_EQ(ub_coef(0), 3.0);
  EXPECT_EQ(cg_.row_marks[0] & 0x40, 0x40);
  // Class 33: x1 + x2 - 4 z <= 0 with x in [0, 10]: x1 <= 4 z and x2 <= 4 z.
  TearDown();
  SetUp();
  DenseMip g = make_dense_mip(3, 0, 10, {{{1, 1, -4}, 'L', 0}});
  g.ub[2] = 3;
  build(g, "CCI", {33});
  links({2, 1, 0.75});
  for (int j : {0, 1}) {
    EXPECT_EQ(cg_.ivub_link[j], 3) << j;
    EXPECT_DOUBLE_EQ(ub_coef(j), 4.0) << j;
  }
  // Class 33 equality 2 z - x = 0: x >= 2 z, a lower link with flag 4.
  TearDown();
  SetUp();
  DenseMip e = make_dense_mip(2, 0, 10, {{{-1, 2}, 'E', 0}});
  e.ub[1] = 4;
  build(e, "CI", {33});
  links({3, 1.5});
  EXPECT_EQ(cg_.ivlb_link[0], 2);
  EXPECT_DOUBLE_EQ(lb_coef(0), 2.0);
  EXPECT_EQ(cg_.col_flags[0] & 4, 4);
  EXPECT_EQ(cg_.ivub_link[0], 0);
}

TEST_F(IvbndRuleTest, RowsThatDoNotBoundTheColumnGiveNoLink) {
  // x - 3 z <= 1 (nonzero rhs), and x + 3 z <= 9 (same sign): no upper link.
  for (const auto &row : {std::make_pair(-3.0, 1.0), std::make_pair(3.0, 9.0)}) {
    DenseMip d = make_dense_mip(2, 0, 5, {{{1, row.first}, 'L', row.second}});
    d.ub[0] = 20;
    build(d, "CI", {17});
    links({0.5, 0.2});
    EXPECT_LE(cg_.ivub_link[0], 0) << row.first;
    TearDown();
    SetUp();
  }
  // A column below 0 in a class-33 row ends the row.
  DenseMip g = make_dense_mip(3, 0, 10, {{{1, 1, -4}, 'L', 0}});
  g.lb[1] = -1;
  g.ub[2] = 3;
  build(g, "CCI", {33});
  links({2, 1, 0.75});
  EXPECT_EQ(cg_.ivub_link[0], 0);
}

TEST_F(IvbndRuleTest, TwoTermContinuousRowCarriesTheBinarySwitch) {
  // o - 5 y <= 0 (o in [0, 5]) links o to y; k - 2 o <= 0 (class 16) then
  // links k to y: k is 0 whenever y is.
  DenseMip d = make_dense_mip(3, 0, 5, {{{0, 1, -5}, 'L', 0}, {{1, -2, 0}, 'L', 0}});
  d.ub[0] = 10;
  d.ub[2] = 1;
  build(d, "CCI", {12, 16});
  links({2, 1, 0.4});
  EXPECT_EQ(cg_.ivub_link[1], 3);
  EXPECT_EQ(cg_.ivub_link[0], 3);
  EXPECT_EQ(cg_.row_switch[1], 3);
  // The same with o allowed below 0 gives k nothing.
  TearDown();
  SetUp();
  d.lb[1] = -1;
  build(d, "CCI", {12, 16});
  links({2, 1, 0.4});
  EXPECT_LE(cg_.ivub_link[0], 0);
}

TEST_F(IvbndRuleTest, ColumnBoundThroughARowTakesTheFractionalityOfItsPartner) {
  // x - 5 y <= 0 with x in [0, 8] gives only the row reference; y at 0.3
  // is 0.7 from 1, and x's measure follows it.
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, -5}, 'L', 0}});
  d.ub[0] = 8;
  build(d, "CI", {12});
  links({1.5, 0.3});
  ASSERT_EQ(cg_.ivub_link[0], -1);
  EXPECT_NEAR(cg_.col_frac[0], 0.7, 1e-12);
  // With y integral and x at its bound the measure is 0.
  links({0.0, 0.0});
  EXPECT_NEAR(cg_.col_frac[0], 0.0, 1e-12);
}

}  // namespace
}  // namespace tarvo_test
