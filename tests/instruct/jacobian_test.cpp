// The Jacobian and Hessian queries: structure of a linear model (tiny
// objective coefficients left out), the values of a nonlinear model at a
// point equal to the gradient callback's, a quadratic model's entries from
// its stored terms, and the refusals of both queries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instruct/deriv.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class JacobianTest : public ListsTest {
 protected:
  // min 1e-17 x0 + 1e-15 x1 + 3 x2 subject to x0 + x2 >= 1.
  void load_lp() {
    const double cost[3] = {1e-17, 1e-15, 3}, rhs[1] = {1}, lb[3] = {0, 0, 0},
                 ub[3] = {10, 10, 10};
    const int beg[4] = {0, 1, 1, 2}, rows[2] = {0, 0};
    const double coef[2] = {1, 1};
    ASSERT_EQ(ZQloadLPData(model_, 1, 3, 1, 0, cost, rhs, "G", 2, beg, nullptr, coef, rows, lb, ub),
              0);
  }
};

TEST_F(JacobianTest, LinearModelStructureLeavesOutTinyCosts) {
  load_lp();
  int nnz = -1, nnz_obj = -1, beg[3], cols[8];
  double vals[8];
  ASSERT_EQ(ZQgetJac(model_, &nnz, &nnz_obj, beg, cols, vals, nullptr), 0);
  EXPECT_EQ(nnz, 4);
  EXPECT_EQ(nnz_obj, 2);
  EXPECT_EQ(std::vector<int>(beg, beg + 3), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(std::vector<int>(cols, cols + 4), (std::vector<int>{1, 2, 0, 2}));
  EXPECT_EQ(std::vector<double>(vals, vals + 4), (std::vector<double>{1e-15, 3, 1, 1}));
  // An LP has no Hessian entries: zero count and m + 2 zero starts.
  int hn = -1, hbeg[3] = {9, 9, 9};
  ASSERT_EQ(ZQgetHess(model_, &hn, hbeg, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(hn, 0);
  EXPECT_EQ(std::vector<int>(hbeg, hbeg + 3), (std::vector<int>{0, 0, 0}));
}

TEST_F(JacobianTest, RefusalsOfTheHessianQuery) {
  int n = 0;
  const double x[3] = {0, 0, 0};
  EXPECT_EQ(ZQgetHess(nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetHess(model_, &n, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_MODEL_NOT_LOADED);
  load_lp();
  EXPECT_EQ(ZQgetHess(model_, &n, nullptr, nullptr, nullptr, nullptr, x),
            ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(JacobianTest, NonlinearValuesAreTheGradientCallbacks) {
  Lists l;
  l.nvars = 3;
  // min x0 * exp(x1) + 4 x2 s.t. sin(x0) x2 + 2 x1 <= 5
  l.objective().x(0).x(1).op(EP_EXP).op(EP_MULTIPLY).c(4).x(2).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_SIN).x(2).op(EP_MULTIPLY).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(5).op(EP_MINUS);
  l.lb = {-5, -5, -5}, l.ub = {5, 5, 5};
  ASSERT_EQ(l.load(model_), 0);
  int nnz = 0, beg[3], cols[16];
  double vals[16];
  const double x[3] = {0.3, -0.2, 1.5};
  ASSERT_EQ(ZQgetJac(model_, &nnz, nullptr, beg, cols, vals, x), 0);
  ASSERT_EQ(nnz, 6);
  const double want[2][3] = {{std::exp(-0.2), 0.3 * std::exp(-0.2), 4},
                             {std::cos(0.3) * 1.5, 2, std::sin(0.3)}};
  for (int r = 0; r < 2; ++r)
    for (int k = beg[r]; k < beg[r + 1]; ++k)
      EXPECT_NEAR(vals[k], want[r][cols[k]], 1e-12) << "row " << r << " col " << cols[k];
  // No quadratic data and nonlinear rows: the Hessian query has nothing to give.
  int hn = 0;
  EXPECT_EQ(ZQgetHess(model_, &hn, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(JacobianTest, QuadraticModelGivesItsCoefficients) {
  Lists l;
  l.nvars = 2;
  // min 3 x0 x1 + x1^2 + x0 s.t. x0^2 + x1 <= 4
  l.objective().c(3).x(0).op(EP_MULTIPLY).x(1).op(EP_MULTIPLY).x(1).c(2).op(EP_POWER).op(EP_PLUS).x(0).op(EP_PLUS);
  l.constraint('L').x(0).c(2).op(EP_POWER).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  l.lb = {-5, -5}, l.ub = {5, 5};
  ASSERT_EQ(l.load(model_), 0);
  int hn = 0, hbeg[3], i1[8], i2[8];
  double hv[8];
  ASSERT_EQ(ZQgetHess(model_, &hn, hbeg, i1, i2, hv, nullptr), 0);
  ASSERT_EQ(hn, 3);
  EXPECT_EQ(std::vector<int>(hbeg, hbeg + 3), (std::vector<int>{0, 2, 3}));
  // Jacobian values at a point equal the rows' gradients.
  int nnz = 0, beg[3], cols[16];
  double vals[16];
  const double x[2] = {0.5, -1.5};
  ASSERT_EQ(ZQgetJac(model_, &nnz, nullptr, beg, cols, vals, x), 0);
  const double want[2][2] = {{3 * -1.5 + 1, 3 * 0.5 + 2 * -1.5}, {2 * 0.5, 1}};
  for (int r = 0; r < 2; ++r)
    for (int k = beg[r]; k < beg[r + 1]; ++k)
      EXPECT_NEAR(vals[k], want[r][cols[k]], 1e-12) << "row " << r << " col " << cols[k];
  // The row Hessians from the cached quadratic form and from the code agree.
  for (int row : {-1, 0}) {
    std::vector<int> c = {0, 1};
    std::vector<double> dir = {1, 0}, out(2);
    ASSERT_EQ(ZQHessdccalcNLPCode(model_, nullptr, row, const_cast<double *>(x), dir.data(),
                                  nullptr, nullptr, 1, 2, c.data(), out.data()),
              0);
    EXPECT_EQ(out, row < 0 ? (std::vector<double>{0, 3}) : (std::vector<double>{2, 0}));
  }
}

}  // namespace

namespace {

TEST_F(JacobianTest, HessianOfAModelWithoutConstraints) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTOHESS, 1);
  Lists l;
  l.nvars = 2;
  l.objective().x(0).op(EP_SIN).x(1).op(EP_MULTIPLY);  // sin(x0) x1
  l.lb = {-5, -5}, l.ub = {5, 5};
  ASSERT_EQ(l.load(model_), 0);
  double x[2] = {0.3, 2.0};
  std::vector<int> cols = {0, 1};
  std::vector<double> dir = {1, 0}, out(2);
  ASSERT_EQ(ZQHessdccalcNLPCode(model_, nullptr, -1, x, dir.data(), nullptr, nullptr, 1, 2,
                                cols.data(), out.data()),
            0);
  EXPECT_NEAR(out[0], -std::sin(0.3) * 2.0, 1e-14);
  EXPECT_NEAR(out[1], std::cos(0.3), 1e-14);
}

}  // namespace
