// The evaluation callbacks of instruction-list models: function values,
// forward partials against finite differences, the Hessian-vector product
// from a row Hessian result, and the Jacobian query's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// Loads a model of three variables, an objective and four rows written in postfix, then calls the
// evaluation functions directly at chosen points, without a solve. Row -1 selects the objective
// and rows 0 to 3 the constraints. Values from f serve as the reference for the partials, and the
// bounds kept in l are passed again to the gradient call. The Hessian-vector helper is tested
// apart, on plain arrays and without the fixture.
class CallbackTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTODERIV, 1);
    l.nvars = 3;
    // objective: (x0 + 2 x1) / x2 + x0 ^ 3
    l.objective()
        .x(0)
        .c(2)
        .x(1)
        .op(EP_MULTIPLY)
        .op(EP_PLUS)
        .x(2)
        .op(EP_DIVIDE)
        .x(0)
        .c(3)
        .op(EP_POWER)
        .op(EP_PLUS);
    // x0 x1 x2 - 1, (x0 - x1)^2 x2 ^ 1.5, SUM(x0 x1, 3 x2 / x0, x1), x2 ^ x0 + 5
    l.constraint('L').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    // At the point (0.7, 1.3, 2.1) the first base is 0.7 - 1.3 = -0.6, so this row covers a
    // negative base under an integer power next to a fractional power of a positive one.
    l.constraint('L').x(0).x(1).op(EP_MINUS).c(2).op(EP_POWER).x(2).c(1.5).op(EP_POWER).op(
        EP_MULTIPLY);
    // EP_SUM is followed by its operand count, here the three values left on the stack. At (0.7,
    // 1.3, 2.1) they are 0.91, 9 and 1.3, which sum to 11.21.
    l.constraint('G')
        .x(0)
        .x(1)
        .op(EP_MULTIPLY)
        .c(3)
        .x(2)
        .op(EP_MULTIPLY)
        .x(0)
        .op(EP_DIVIDE)
        .x(1)
        .words({EP_SUM, 3});
    // The exponent is a variable, so the partial by x0 needs the logarithm of x2 and a positive
    // base.
    l.constraint('E').x(2).x(0).op(EP_POWER).c(5).op(EP_PLUS);
    // Lower bounds of 0.1 keep the divisors x0 and x2 away from zero within the box.
    l.lb = {0.1, 0.1, 0.1}, l.ub = {10, 10, 10};
    ASSERT_EQ(l.load(model_), 0);
  }
  // EXPECT is used because a gtest ASSERT returns without a value and does not compile in a
  // function returning double.
  double f(int row, std::vector<double> x) {
    double v = 0;
    EXPECT_EQ(ZQFuncalcNLPCode(model_, nullptr, row, x.data(), 0, 0, &v, nullptr), 0);
    return v;
  }
  Lists l;
};

TEST_F(CallbackTest, ForwardPartialsMatchFiniteDifferences) {
  std::vector<double> x = {0.7, 1.3, 2.1};
  int cols[3] = {0, 1, 2};
  for (int row = -1; row < 4; ++row) {
    double g[3];
    ASSERT_EQ(
        ZQGradcalcNLPCode(model_, nullptr, row, x.data(), l.lb.data(), l.ub.data(), 0, 3, cols, g),
        0)
        << row;
    for (int j = 0; j < 3; ++j) {
      // Central difference: its truncation error shrinks with h squared, about 1e-12 here, far
      // below the tolerance of 1e-6.
      const double h = 1e-6;
      std::vector<double> a = x, b = x;
      a[j] += h, b[j] -= h;
      EXPECT_NEAR(g[j], (f(row, a) - f(row, b)) / (2 * h), 1e-6) << row << " " << j;
    }
  }
  // Differences cancel constants, so a lost "- 1" would pass the loop above. This check pins the
  // value itself, 1.911 - 1 = 0.911.
  EXPECT_NEAR(f(0, x), 0.7 * 1.3 * 2.1 - 1, 1e-12);
}

TEST_F(CallbackTest, RowsBeyondTheConstraintsAndFixedColumns) {
  std::vector<double> x = {0.7, 1.3, 2.1};
  double v = -1;
  // Row 4 is one past the last constraint: the call succeeds and writes zero. The starting values
  // -1 and 7 show that the zeros were really written.
  EXPECT_EQ(ZQFuncalcNLPCode(model_, nullptr, 4, x.data(), 0, 0, &v, nullptr), 0);
  EXPECT_EQ(v, 0.0);
  int cols[3] = {0, 1, 2};
  double g[3] = {7, 7, 7};
  for (int method : {1, 2, 3}) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTODERIV, method);
    EXPECT_EQ(ZQGradcalcNLPCode(model_, nullptr, 4, x.data(), nullptr, nullptr, 0, 3, cols, g), 0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[2], 0.0);
  }
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTODERIV, 1);
  // The bounds given to the call decide what is fixed, not the loaded 0.1 and 10. The partial by
  // x0 would otherwise be 1.3 * 2.1 = 2.73.
  double lb[3] = {0.7, 0, 0}, ub[3] = {0.7, 10, 10};  // x0 fixed
  ASSERT_EQ(ZQGradcalcNLPCode(model_, nullptr, 0, x.data(), lb, ub, 0, 3, cols, g), 0);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_NEAR(g[1], 0.7 * 2.1, 1e-12);
}

TEST_F(CallbackTest, DomainErrorsLeaveTheValueUnwritten) {
  std::vector<double> x = {0.7, 1.3, 0.0};  // division by x2 = 0 in the objective
  double v = -5;
  EXPECT_EQ(ZQFuncalcNLPCode(model_, nullptr, -1, x.data(), 0, 0, &v, nullptr),
            ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(v, -5);
}

TEST(HessianVector, FromRowResult) {
  // Two row variables (positions 0, 1): H = [[2, 3], [3, 4]]; layout: marker,
  // value, gradient (2), triangle (0,0), (1,0), (1,1).
  const double hes[] = {1, 0, 0, 0, 2, 3, 4};
  const int pos[] = {1, -1, 0};  // variable 0 at position 1, variable 2 at 0, variable 1 outside
  const int cols[] = {0, 1, 2};
  const double dir[] = {1, 5, 2};
  double out[3];
  ASSERT_EQ(hessvec_from_row_result(hes, 2, pos, 3, cols, dir, out), 0);
  EXPECT_EQ(out[0], 4 * 1 + 3 * 2);  // H(1,1) d0 + H(1,0) d2
  EXPECT_EQ(out[1], 0.0);            // outside the row's list
  EXPECT_EQ(out[2], 3 * 1 + 2 * 2);
  // With dir = (1, 5, 2) the raw results are 5e20 * 1 for variable 0 and 1e20 * 2 = 2e20 for
  // variable 2; both are expected cut to 1e20.
  const double big[] = {1, 0, 0, 0, 1e20, 0, 5e20};
  ASSERT_EQ(hessvec_from_row_result(big, 2, pos, 3, cols, dir, out), 0);
  EXPECT_EQ(out[2], 1e20);  // exactly the bound stays
  EXPECT_EQ(out[0], 1e20);
  // A NaN in the direction must come back as an error and not as a bounded number.
  const double nan_dir[] = {std::numeric_limits<double>::quiet_NaN(), 0, 1};
  EXPECT_EQ(hessvec_from_row_result(hes, 2, pos, 3, cols, nan_dir, out), ZQERR_NUMERIC_INSTABILITY);
}

TEST_F(CallbackTest, ZeroDirectionNeedsNoEvaluation) {
  std::vector<double> x = {1, 1, 1}, d = {0, 0, 0};
  int cols[3] = {0, 1, 2};
  // Filled with 9, so the zero checked below must have been written by the call.
  double out[3] = {9, 9, 9};
  EXPECT_EQ(ZQHessdccalcNLPCode(model_, nullptr, 0, x.data(), d.data(), nullptr, nullptr, 0, 3,
                                cols, out),
            0);
  EXPECT_EQ(out[1], 0.0);
}

TEST_F(CallbackTest, JacobianQueryRefusals) {
  double x[3] = {1, 1, 1};
  int nnz;
  EXPECT_EQ(ZQgetJac(nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetJac(model_, nullptr, nullptr, nullptr, nullptr, nullptr, x),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetJac(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // A fresh model with a valid nnz pointer gets past the null checks and reaches the test for a
  // loaded model.
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env_, &rc);
  EXPECT_EQ(ZQgetJac(m, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr), ZQERR_MODEL_NOT_LOADED);
  ZQdeleteModel(&m);
}

}  // namespace
