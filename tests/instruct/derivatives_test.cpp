// Derivatives of instruction-list rows over a table of expressions from
// every operator family: the three gradient methods (forward runs, reverse
// tape, second-order vectors) agree with each other and, at smooth points,
// with central differences; Hessian-vector products are symmetric and equal
// differences of gradients, or answer 2029 where no second-order rule
// exists. Rows are checked as objective and as constraint with a linear term.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/raw_rows.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// One expression with the point it is evaluated at. The row is a callback and not a finished list
// because the fixture writes it twice into the same Lists, once as objective and once as
// constraint.
struct Case {
  std::string name;
  std::function<void(Lists &)> row;  // writes the expression over x0, x1, x2
  std::vector<double> x;             // the point
  bool smooth = true;                // central differences apply
  bool hessian = true;               // a second-order rule exists
};

// Both helpers write postfix code, operands first and the operator after them, and return the list
// so that a case can go on chaining. For bin the order of i and j matters: EP_ATAN2 or EP_DIVIDE
// of (0, 1) is not that of (1, 0).
Lists &un(Lists &l, int op, int j) { return l.x(j).op(op); }
Lists &bin(Lists &l, int op, int i, int j) { return l.x(i).x(j).op(op); }

// The table is a local static, built on the first call, so it is ready when the suite is
// instantiated during static initialisation.
const std::vector<Case> &cases() {
  // The shared point keeps the operands inside the domains: 0.7 and 0.4 lie in (0, 1), as EP_ASIN,
  // EP_ATANH, EP_LOGIT and EP_NORMSINV need, and x1 + 1 = 2.3 is above 1 for EP_ACOSH. A new case
  // must either fit this point or bring its own, as the comparison cases do with x1 = 0.72, close
  // to x0 = 0.7.
  const std::vector<double> p = {0.7, 1.3, 0.4};
  static const std::vector<Case> table = {
      {"product_power", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY).x(2).c(3).op(EP_POWER).op(EP_PLUS); }, p},
      {"difference_of_squares", [](Lists &l) { l.x(0).x(1).op(EP_PLUS).x(0).x(1).op(EP_MINUS).op(EP_MULTIPLY); }, p},
      {"quotient", [](Lists &l) { l.x(0).x(1).op(EP_DIVIDE).x(2).op(EP_NEGATE).op(EP_MINUS); }, p},
      {"variable_exponent", [](Lists &l) { l.x(1).x(0).op(EP_POWER).op(EP_PERCENT); }, p},
      {"sum", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY).x(2).x(2).op(EP_MULTIPLY).x(0).words({EP_SUM, 3}); }, p},
      {"sqrt_ln", [](Lists &l) { un(l, EP_SQRT, 1).x(1).x(2).op(EP_MULTIPLY).op(EP_LN).op(EP_PLUS); }, p},
      {"log_abs", [](Lists &l) { un(l, EP_LOG, 0).x(2).c(1).op(EP_MINUS).op(EP_ABS).op(EP_MULTIPLY); }, p},
      {"trig", [](Lists &l) { un(l, EP_SIN, 0).x(1).op(EP_COS).op(EP_MULTIPLY).x(2).op(EP_TAN).op(EP_PLUS); }, p},
      {"inverse_trig", [](Lists &l) { un(l, EP_ATAN, 0).x(2).op(EP_ASIN).x(2).x(0).op(EP_MULTIPLY).op(EP_ACOS).op(EP_PLUS).op(EP_PLUS); }, p},
      {"exp_sqr", [](Lists &l) { bin(l, EP_MULTIPLY, 0, 1).op(EP_EXP).x(0).x(2).op(EP_PLUS).op(EP_SQR).op(EP_MINUS); }, p},
      {"hyperbolic", [](Lists &l) { un(l, EP_SINH, 0).x(1).op(EP_COSH).op(EP_MULTIPLY).x(2).op(EP_TANH).op(EP_PLUS); }, p},
      {"inverse_hyperbolic", [](Lists &l) { un(l, EP_ASINH, 0).x(1).c(1).op(EP_PLUS).op(EP_ACOSH).x(2).op(EP_ATANH).op(EP_PLUS).op(EP_PLUS); }, p},
      {"entropy", [](Lists &l) { un(l, EP_LOGX, 1).x(0).op(EP_LNX).x(2).op(EP_MULTIPLY).op(EP_PLUS); }, p},
      {"erf_logit_expmodiv", [](Lists &l) { un(l, EP_ERF, 0).x(2).op(EP_LOGIT).x(1).op(EP_EXPMODIV).op(EP_MULTIPLY).op(EP_PLUS); }, p},
      {"atan2_logb", [](Lists &l) { bin(l, EP_ATAN2, 0, 1).x(1).x(2).c(2).op(EP_PLUS).op(EP_LOGB).op(EP_PLUS); }, p},
      {"atan2r", [](Lists &l) { bin(l, EP_ATAN2R, 0, 2).x(1).op(EP_MULTIPLY); }, p},
      {"lgm", [](Lists &l) { un(l, EP_LGM, 1).x(0).op(EP_MULTIPLY); }, p},
      {"normal", [](Lists &l) { un(l, EP_PSN, 0).x(1).op(EP_PSL).x(2).op(EP_NORMDENS).op(EP_MULTIPLY).op(EP_PLUS); }, p},
      {"normal_inverse_logs", [](Lists &l) { un(l, EP_NORMSINV, 2).x(0).op(1096).x(1).op(1097).op(EP_PLUS).op(EP_PLUS); }, p},
      {"normpdf_normcdf", [](Lists &l) { l.x(0).x(1).x(2).op(EP_NORMPDF).x(1).x(0).x(2).op(EP_NORMCDF).op(EP_PLUS); }, p},
      {"lmtd", [](Lists &l) { bin(l, EP_LMTD, 0, 1).x(1).x(2).op(EP_RLMTD).op(EP_PLUS); }, p},
      {"signpower_negative_base", [](Lists &l) { l.x(0).c(1.5).op(EP_MINUS).x(1).op(EP_SIGNPOWER); }, p},
      {"powerutility_xexpnax", [](Lists &l) { bin(l, EP_POWERUTILITY, 1, 0).x(2).x(1).op(EP_XEXPNAX).op(EP_PLUS); }, p},
      {"three_operand_terms", [](Lists &l) { l.x(0).x(1).x(2).c(2).op(EP_PLUS).op(EP_XPOWDIVAB).x(0).x(1).x(2).op(EP_LOGABEXPX).op(EP_PLUS); }, p},
      {"avg_npv", [](Lists &l) { l.x(0).x(1).x(2).words({EP_AVG, 3}).x(2).x(0).x(1).words({EP_NPV, 3}).op(EP_MULTIPLY); }, p},
      {"min_max", [](Lists &l) { l.x(0).x(1).x(2).words({EP_MIN, 3}).x(0).x(1).op(EP_MULTIPLY).x(2).words({EP_MAX, 2}).op(EP_PLUS); }, p},
      {"stdev_vmult", [](Lists &l) { l.x(0).x(1).x(2).words({EP_STDEV, 3}).x(0).x(1).x(2).words({EP_VMULT, 3}).op(EP_PLUS); }, p},
      {"logsumexp", [](Lists &l) { l.x(0).x(1).x(2).words({EP_LOGSUMEXP, 3}).c(0.5).c(2).c(0).x(0).x(2).x(1).c(800).op(EP_PLUS).words({EP_LOGSUMAEXP, 3}).op(EP_MULTIPLY); }, p},
      {"finance", [](Lists &l) { l.x(2).c(0.1).op(EP_MULTIPLY).x(1).c(2).op(EP_PLUS).op(EP_FPA).x(2).c(0.1).op(EP_MULTIPLY).x(1).op(EP_FPL).op(EP_PLUS).x(0).x(2).op(EP_WRAP).op(EP_PLUS); }, p},
      {"queueing", [](Lists &l) { l.x(0).x(1).c(1).op(EP_PLUS).op(EP_PEL).x(0).x(1).c(2).op(EP_PLUS).op(EP_PEB).op(EP_PLUS).x(1).x(0).c(3).op(EP_PLUS).op(EP_PPL).op(EP_PLUS); }, p, false, false},
      {"normal_family", [](Lists &l) { l.x(0).x(1).x(2).op(EP_NRM).x(2).x(0).x(1).op(EP_NORMINV).op(EP_PLUS).x(0).x(1).x(2).op(EP_NRMDENS).op(EP_PLUS); }, p, true, false},
      {"gamma_beta_weibull", [](Lists &l) { l.x(1).x(0).x(2).op(EP_PGA).x(0).c(1).op(EP_PLUS).x(1).x(2).op(EP_PBT).op(EP_PLUS).x(1).x(1).x(0).op(EP_PWB).op(EP_PLUS); }, p, true, false},
      {"two_operand_members", [](Lists &l) { l.x(1).c(2).op(EP_PLUS).x(0).op(EP_PTD).x(1).x(0).c(1).op(EP_PLUS).op(EP_PCX).op(EP_PLUS).x(1).x(0).op(EP_EXPN).op(EP_PLUS).x(1).x(2).op(EP_EXPNINV).op(EP_PLUS); }, p, true, false},
      {"four_operand_members", [](Lists &l) { l.c(-1).x(1).c(1).op(EP_PLUS).x(2).x(0).op(EP_TRIAN).c(-1).x(1).c(1).op(EP_PLUS).x(2).x(0).op(EP_TRIADENS).op(EP_PLUS); }, p, true, false},
      {"sumprod_multinv", [](Lists &l) { l.x(0).x(1).x(2).x(1).words({EP_SUMPROD, 2, 2}).x(2).c(0.3).c(0.7).c(10).c(20).words({EP_MULTINV, 5}).op(EP_PLUS); }, p, false},
      {"sumprod_three_vectors", [](Lists &l) { l.x(0).x(1).x(2).x(0).c(2).x(1).words({EP_SUMPROD, 2, 3}).x(2).op(EP_EXP).op(EP_PLUS); }, p},
      {"sumif_vlookup", [](Lists &l) { l.x(0).c(1).x(0).x(1).x(2).words({EP_SUMIF, 2}).c(1.3).c(1).c(1.3).x(2).x(1).words({EP_VLOOKUP, 2, 0}).op(EP_MULTIPLY); }, p},
      {"user_function", [](Lists &l) { l.x(0).x(1).x(2).words({EP_USER, 3}).x(1).op(EP_MULTIPLY); }, p, true, false},
      {"rand_is_constant", [](Lists &l) { l.c(0.5).op(EP_RAND).x(0).op(EP_MULTIPLY).x(1).op(EP_RAND).op(EP_PLUS); }, p, false},
      {"comparison_surrogates", [](Lists &l) { bin(l, EP_GTHAN, 0, 1).x(2).op(EP_MULTIPLY).x(0).x(1).op(EP_EQUAL).op(EP_PLUS).x(1).x(0).op(EP_LTOREQ).op(EP_PLUS); }, {0.7, 0.72, 0.4}, false},
      {"logic", [](Lists &l) { l.x(0).x(1).op(EP_AND).x(2).x(0).op(EP_OR).op(EP_MULTIPLY).x(0).op(EP_NOT).op(EP_PLUS); }, p, false},
      {"if_smoothed", [](Lists &l) { bin(l, EP_GTHAN, 0, 1).x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_SQR).op(EP_IF); }, {0.7, 0.72, 0.4}, false},
  };
  return table;
}

// The host's function of the user-function rows: x0 sin(x1) + x2^2.
int host_function(ZQmodel *, int n, double *a, void *, double *out) {
  // The user_function case pushes three operands, so another count means the arguments were passed
  // on wrongly, and the nonzero return reports it.
  if (n != 3) return 1;
  *out = a[0] * std::sin(a[1]) + a[2] * a[2];
  return 0;
}

// Each case is loaded as a model of two rows, the objective (row -1) and one constraint (row 0),
// both holding the same expression. The helpers then evaluate either row by its number.
class DerivativeTest : public ListsTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetUsercalc(model_, host_function, nullptr);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTOHESS, 1);
    l.nvars = 3;
    GetParam().row(l.objective());
    GetParam().row(l.constraint('L'));
    // This is appended to the constraint only. Row 0 therefore has the exact derivative 2.5 by x3,
    // while x3 does not occur in the objective and its derivative there is 0.
    l.c(2.5).x(3).op(EP_MULTIPLY).op(EP_PLUS);  // a linear term of its own
    l.nvars = 4;
    l.lb = {-10, -10, -10, -10}, l.ub = {10, 10, 10, 10};
    ASSERT_EQ(l.load(model_), 0);
    tarvo_test::keep_raw_rows(model_, l);  // the interpreter, not the loader's rewrites
  }
  // Takes the point by value, which gives the call a writable array without touching the caller's
  // point. A failed evaluation is recorded as a test failure and 0 is returned.
  double f(int row, std::vector<double> x) {
    double v = 0;
    EXPECT_EQ(ZQFuncalcNLPCode(model_, nullptr, row, x.data(), 0, 0, &v, nullptr), 0);
    return v;
  }
  // The method is a model parameter and stays set after the call, so each call sets it anew: 1 is
  // the forward runs, 2 the reverse tape, 3 the second-order vectors.
  std::vector<double> grad(int method, int row, std::vector<double> x) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTODERIV, method);
    std::vector<int> cols = {0, 1, 2, 3};
    // The start value -7 marks entries the call did not write. In a smooth case such an entry
    // misses the central difference even if all three methods leave it.
    std::vector<double> g(4, -7.0);
    EXPECT_EQ(ZQGradcalcNLPCode(model_, nullptr, row, x.data(), nullptr, nullptr, 1, 4, cols.data(),
                                g.data()),
              0)
        << "method " << method;
    return g;
  }
  // The case gives x0 to x2 only; 0.9 is the value of x3, the variable of the constraint's linear
  // term.
  std::vector<double> point() {
    std::vector<double> x = GetParam().x;
    x.push_back(0.9);
    return x;
  }
  Lists l;
};

// Method 1 is the reference for the other two, and is itself checked by differences. For
// product_power, x0 x1 + x2^3 at (0.7, 1.3, 0.4), the gradient is (1.3, 0.7, 0.48), with 2.5 for
// x3 in row 0 and 0 in row -1.
TEST_P(DerivativeTest, ThreeMethodsAgreeWithEachOtherAndDifferences) {
  for (int row : {-1, 0}) {
    const std::vector<double> x = point();
    const auto g1 = grad(1, row, x), g2 = grad(2, row, x), g3 = grad(3, row, x);
    for (int j = 0; j < 4; ++j) {
      // Tolerances are relative for large derivatives and absolute for small ones; the added 1
      // keeps them from vanishing when the derivative is 0.
      const double scale = 1 + std::fabs(g1[j]);
      EXPECT_NEAR(g2[j], g1[j], 1e-9 * scale) << "row " << row << " var " << j;
      EXPECT_NEAR(g3[j], g1[j], 1e-9 * scale) << "row " << row << " var " << j;
      // Cases with steps or kinks are still held to agreement between the methods above; only the
      // comparison with differences is left out.
      if (!GetParam().smooth) continue;
      std::vector<double> up = x, dn = x;
      // The quotient carries truncation and rounding error, so its tolerance is 1e-5 against 1e-9
      // between the methods.
      const double h = 1e-6;
      up[j] += h, dn[j] -= h;
      EXPECT_NEAR(g1[j], (f(row, up) - f(row, dn)) / (2 * h), 1e-5 * scale)
          << "row " << row << " var " << j;
    }
    if (row == 0) {
      EXPECT_DOUBLE_EQ(g2[3], 2.5);
    }
  }
}

// The product with the unit vector e_k is column k of the Hessian, so four calls give the full 4
// by 4 matrix. For product_power H[0][1] = H[1][0] = 1 and H[2][2] = 6 * 0.4 = 2.4.
TEST_P(DerivativeTest, HessianIsSymmetricAndEqualsDifferencesOfGradients) {
  const std::vector<double> x = point();
  std::vector<int> cols = {0, 1, 2, 3};
  for (int row : {-1, 0}) {
    double H[4][4];
    for (int k = 0; k < 4; ++k) {
      std::vector<double> dir(4, 0.0), out(4, 0.0);
      dir[k] = 1.0;
      const int rc = ZQHessdccalcNLPCode(model_, nullptr, row, const_cast<double *>(x.data()),
                                         dir.data(), nullptr, nullptr, 1, 4, cols.data(), out.data());
      // Without a second-order rule the first direction of the objective must already be refused,
      // and the test ends there, since there is no matrix to check.
      if (!GetParam().hessian) {
        EXPECT_EQ(rc, ZQERR_NOT_SUPPORTED);
        return;
      }
      ASSERT_EQ(rc, 0) << "row " << row;
      // The result is stored as a column. With rows and columns mixed up the symmetry check would
      // compare the same pairs, but the differences below would be taken along the wrong variable.
      for (int j = 0; j < 4; ++j) H[j][k] = out[j];
    }
    // Values of comparisons are exact steps, so only smooth rows have
    // gradients whose differences are the substitute's Hessian.
    for (int k = 0; k < 4 && !GetParam().smooth; ++k)
      for (int j = 0; j < k; ++j) EXPECT_NEAR(H[j][k], H[k][j], 1e-9 * (1 + std::fabs(H[j][k])));
    // Moving x_k and differencing the gradient gives column k once more, this time from first
    // derivatives alone.
    for (int k = 0; k < 4 && GetParam().smooth; ++k) {
      std::vector<double> up = x, dn = x;
      const double h = 1e-6;
      up[k] += h, dn[k] -= h;
      // The reverse tape serves as the gradient here; the other test has compared it with the
      // other methods at the case's point.
      const auto gu = grad(2, row, up), gd = grad(2, row, dn);
      for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(H[j][k], H[k][j], 1e-9 * (1 + std::fabs(H[j][k])));
        // The bound is far wider than that for symmetry, because a quotient of gradients is
        // compared with an analytic second derivative.
        EXPECT_NEAR(H[j][k], (gu[j] - gd[j]) / (2 * h), 2e-4 * (1 + std::fabs(H[j][k])))
            << "row " << row << " (" << j << "," << k << ")";
      }
    }
  }
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, DerivativeTest, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
