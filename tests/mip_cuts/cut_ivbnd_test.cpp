// Implied variable-bound links on the rows that show each rule, the links
// that must not be made, and the simple variable-bound cuts they give.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class IvbndTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // One row over (x, ...) with the given class; columns by types.
  void build(const DenseMip &d, const std::string &types, int cls) {
    load(d, types);
    b_.lp.rowclass[0] = static_cast<char>(cls);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
  }
  void links(std::vector<double> x) { setup_ivbnd2(&ctx_, &cg_, x.data(), 0); }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(IvbndTest, TwoTermRowGivesAnUpperLinkOnlyWhenItsBoundMatches) {
  // x - 5y <= 0, x continuous in [0, 5]: x <= 5y (code y + 1).
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, -5}, 'L', 0}});
  d.ub[0] = 5;
  build(d, "CI", 12);
  links({2.5, 0.5});
  EXPECT_EQ(cg_.ivub_link[0], 2);
  EXPECT_EQ(cg_.row_switch[0], 2);
  EXPECT_EQ(cg_.ivub_link[1], 0);  // binaries keep no link
  // With x in [0, 8] only the row reference: -(0 + 1).
  TearDown();
  SetUp();
  d.ub[0] = 8;
  build(d, "CI", 12);
  links({2.5, 0.5});
  EXPECT_EQ(cg_.ivub_link[0], -1);
}

TEST_F(IvbndTest, ComplementLinkAndLowerLinkWithCoefficient) {
  // x + 4y <= 4, x in [0, 4]: x <= 4 (1 - y), code n + y + 1.
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 4}, 'L', 4}});
  d.ub[0] = 4;
  build(d, "CI", 12);
  links({2, 0.5});
  EXPECT_EQ(cg_.ivub_link[0], 2 + 1 + 1);
  EXPECT_EQ(cg_.row_switch[0], 4);
  // x - 3y >= 0: x >= 3y, lower link y with coefficient 3.
  TearDown();
  SetUp();
  DenseMip g = make_dense_mip(2, 0, 1, {{{1, -3}, 'G', 0}});
  g.ub[0] = 10;
  build(g, "CI", 12);
  links({2, 0.5});
  EXPECT_EQ(cg_.ivlb_link[0], 2);
  ASSERT_NE(cg_.ivlb_coef, nullptr);
  EXPECT_EQ(cg_.ivlb_coef[0], 3.0);
}

TEST_F(IvbndTest, MixedRowGivesALowerLinkToItsOnlyNegativeColumn) {
  // x - w - 10y >= 0, x and w continuous from 0: x >= 10y, w nothing.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, -1, -10}, 'G', 0}});
  d.ub[0] = d.ub[1] = 20;
  build(d, "CCI", 8);
  links({6, 1, 0.5});
  EXPECT_EQ(cg_.ivlb_link[0], 3);
  ASSERT_NE(cg_.ivlb_coef, nullptr);
  EXPECT_EQ(cg_.ivlb_coef[0], 10.0);
  EXPECT_EQ(cg_.ivlb_link[1], 0);
  EXPECT_EQ(cg_.ivub_link[1], 0);
}

TEST_F(IvbndTest, OneBinaryRowLinksOnlyPositiveColumnsFromZero) {
  // x1 - x2 - 5y <= 0, x1 in [2, 10], x2 in [0, 2] (class 20): neither x1
  // (lower bound 2) nor x2 (negative side) gets a link; x2 <= 2y is false.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, -1, -5}, 'L', 0}});
  d.lb[0] = 2, d.ub[0] = 10, d.ub[1] = 2;
  build(d, "CCI", 20);
  links({4, 1, 0.5});
  EXPECT_EQ(cg_.ivub_link[0], 0);
  EXPECT_EQ(cg_.ivub_link[1], 0);
  // x1 + x3 - 5y <= 0 from 0 (class 19): both get the upper link on y.
  TearDown();
  SetUp();
  DenseMip e = make_dense_mip(3, 0, 1, {{{1, 1, -5}, 'L', 0}});
  e.ub[0] = e.ub[1] = 5;
  build(e, "CCI", 19);
  links({1, 1, 0.5});
  EXPECT_EQ(cg_.ivub_link[0], 3);
  EXPECT_EQ(cg_.ivub_link[1], 3);
  EXPECT_EQ(cg_.row_bin_pos[0], -3);  // every other coefficient is 1
  EXPECT_EQ(cg_.ivub_coef, nullptr);  // no link carries its own coefficient
}

TEST_F(IvbndTest, BalanceRowPassesASharedLiteralToItsOutflow) {
  // x1 + x2 - x3 = 0 with x1 <= 5y and x2 <= 5y (columns x1, x2, x3, y, z):
  // x3 gets the link y; with x2 <= 5z instead it gets nothing.
  for (int other : {3, 4}) {
    SCOPED_TRACE(other);
    TearDown();
    SetUp();
    std::vector<double> r2{0, 1, 0, 0, 0};
    r2[other] = -5;
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, -1, 0, 0}, 'E', 0}, {{1, 0, 0, -5, 0}, 'L', 0}, {r2, 'L', 0}});
    d.ub[0] = d.ub[1] = 5, d.ub[2] = 10;
    load(d, "CCCII");
    b_.lp.rowclass[0] = 16, b_.lp.rowclass[1] = 12, b_.lp.rowclass[2] = 12;
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    links({1, 1, 2, 0.4, 0.4});
    EXPECT_EQ(cg_.ivub_link[0], 4);
    EXPECT_EQ(cg_.ivub_link[1], other + 1);
    EXPECT_EQ(cg_.ivub_link[2], other == 3 ? 4 : 0);
  }
}

TEST_F(IvbndTest, ViolatedLowerLinkGivesASimpleVariableBoundCut) {
  // x - 3y >= 0 with x <= 10 and x + y <= 10 ... at x = 0.5, y = 0.5 the
  // link x >= 3y is violated: the cut 3y - x <= 0 keeps every integer point.
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, -3}, 'G', 0}});
  d.ub[0] = 10;
  build(d, "II", 12);
  b_.ip.intmap[0] = -1;  // read x as continuous for the link rules
  links({0.5, 0.5});
  b_.ip.intmap[0] = 0;
  ASSERT_EQ(cg_.ivlb_link[0], 2);
  cut_buffers bufs{};
  ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 10, 100, 0, 0), 1);
  best_cut best{};
  std::vector<int> bi(8);
  std::vector<double> bv(8);
  best.ind = bi.data(), best.val = bv.data();
  cut_stats st{};
  int count = 0, budget = 10, err = 0;
  std::vector<unsigned char> marks(2, 0);
  ctx_.col_pass = marks.data();
  const std::vector<double> x{0.5, 0.5};
  b_.lp.rowclass[0] = 0;  // no row family for the row itself
  find_cuts(&ctx_, &bufs, &count, &budget, 1e-6, 57342, &st, x.data(), &cg_, &best, &err);
  dealloc_buffers(&bufs);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(st.disagg_cuts, 1u);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{-1, 3}));
  EXPECT_EQ(cuts[0].rhs, 0.0);
  expect_pool_valid();
}

}  // namespace
}  // namespace tarvo_test
