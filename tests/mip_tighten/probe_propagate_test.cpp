// Propagation of a probed fixing through the fixed column's rows.
#include <gtest/gtest.h>

#include <cstdlib>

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

// A general integer whose values are multiples of 3 (step a = 1, d = 3):
// the bounds a probe leaves it are rounded to multiples of 3 before its rows
// are read, and a range without a multiple of 3 answers infeasible.
TEST_F(TightTest, ProbedIntegerOnALatticeHasItsBoundsRounded) {
  struct Case {
    int lo, up;    // the bounds the probe left x0
    int result;    // changes, or -1
    int nlo, nup;  // x0's bounds afterwards
  };
  const Case cases[] = {{1, 10, 2, 3, 9}, {3, 7, 1, 3, 6}, {3, 9, 0, 3, 9}, {4, 5, -1, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lo);
    TearDown();
    SetUp();
    build(make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}}));
    bnbdata &b = *bnb_;
    b.lp.rowclass[0] = 25;
    tight_state *t = tight_get(&b);
    ASSERT_NE(t, nullptr);
    t->step_a = static_cast<int *>(std::calloc(4, sizeof(int)));
    t->step_d = t->step_a + 2;
    t->step_a[0] = 1, t->step_d[0] = 3;
    const int k = b.ip.intmap[0];
    lpdata_update_row_lbound(&b.lp, 0, b.ip.ilb[k], c.lo), b.ip.ilb[k] = c.lo;
    lpdata_update_row_ubound(&b.lp, 0, b.ip.iub[k], c.up), b.ip.iub[k] = c.up;
    const int r = bnb_look_fixe_on_j(0, 0, &b, nullptr, nullptr, nullptr, b.lb, b.ub, 0);
    if (c.result < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ilb(0), c.nlo);
    EXPECT_EQ(iub(0), c.nup);
    expect_activity_current(0);
  }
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

// 2x - 3y + 2z <= 0 with x continuous in [0.5, 4], y binary and z an integer
// whose range probing shrank to [0, 1]. The row was classed around y alone
// (class 27), so the closing rule of y must not be read for z: z at 1 asks
// y = 1 and x <= 0.5, and leaves the row feasible.
TEST_F(TightTest, LaterBinaryOfAVariableUpperBoundRowTightensItAsAGeneralRow) {
  // A fresh search record of the row, classed around y.
  const auto vub_row = [&]() -> bnbdata & {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(3, 0, 1, {{{2, -3, 2}, 'L', 0}});
    d.lb[0] = 0.5, d.ub[0] = 4;
    build(d, {0});
    bnb_->lp.rowclass[0] = 27;
    return *bnb_;
  };
  for (const bool y_fixed : {true, false}) {
    SCOPED_TRACE(y_fixed);
    bnbdata &b = vub_row();
    b.prelevel_tree = 686 & ~128;
    if (y_fixed) fix_int(b, 1, 1);
    fix_int(b, 2, 1);
    std::vector<double> clb(b.lb, b.lb + 3), cub(b.ub, b.ub + 3);
    EXPECT_GT(bnb_look_fixe_on_j(2, 0, &b, nullptr, clb.data(), cub.data(), b.lb, b.ub, 0), 0);
    EXPECT_EQ(ilb(1), 1);
    EXPECT_NEAR(cub[0], 0.5, 1e-9);
    EXPECT_EQ(clb[0], 0.5);
  }
  // y, the row's own binary, still closes it: y at 0 sends z to 0 and x's
  // lower bound 0.5 cannot be met
  bnbdata &b = vub_row();
  fix_int(b, 1, 0);
  std::vector<double> clb(b.lb, b.lb + 3), cub(b.ub, b.ub + 3);
  EXPECT_LT(bnb_look_fixe_on_j(1, 1, &b, nullptr, clb.data(), cub.data(), b.lb, b.ub, 0), 0);
}

// The search model the case above came from: probing shrinks x5 to [0, 1]
// and then tries x5 = 1 through the class-27 row c5 of the binary x3. Read
// as x3's closing rule, that trial failed and fixed x5 = 0, which cut off the
// optimum -7.5 at (x3, x4, x5) = (1, 0, 1) and answered -5.
class ProbeSolve : public EnvModelTest {};

TEST_F(ProbeSolve, StaleVariableUpperBoundRowKeepsTheOptimum) {
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{4, -2, 0, 0, 1, 0}, 'L', -1},
                               {{0, 0, -2, 0, -4, -1}, 'L', 0},
                               {{0, 3, 0, -3, 0, 0}, 'L', 5},
                               {{0, 0, -1, 0, 2, 0}, 'L', 3},
                               {{0, 0, -1, 3, -1, 0}, 'G', 1},
                               {{0, 2, 0, -3, 0, 2}, 'L', 0}},
                              {0.5, 1.5, 4.5, -4, 2, -2});
  d.ub[1] = 4, d.lb[2] = -2, d.ub[2] = 2, d.ub[4] = 4, d.ub[5] = 3;
  for (const int pre : {0, -1}) {
    SCOPED_TRACE(pre);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    const int cont[3] = {0, 1, 2};
    const char types[3] = {'C', 'C', 'C'};
    ASSERT_EQ(ZQmodifyVariableType(model_, 3, cont, types), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, pre);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    double obj = 0, x[6] = {};
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x), 0);
    EXPECT_NEAR(obj, -7.5, 1e-6);
    EXPECT_NEAR(x[3], 1, 1e-6);
    EXPECT_NEAR(x[4], 0, 1e-6);
    EXPECT_NEAR(x[5], 1, 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test
