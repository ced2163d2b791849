// ZQcomputeFunction: values of the elementary, counted and probability
// operators, the refusal of arguments outside their domains (with the index of
// the refused argument), and the statuses of unsupported operators.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tarvo.h"

namespace {

// Calls ZQcomputeFunction with an operator code and an argument array, and compares both the
// returned status and the number written. A table of cases drives the main test; the other two
// cover large exponents and calls refused for their operator or pointers. The result slot has two
// uses: on success it holds the value, and when an argument is refused it holds that argument's
// index, so the table checks it in both situations.
struct Case {
  const char *what;           // label
  int opcode;                 // operator
  std::vector<double> args;   // arguments
  int status;                 // expected status
  double value;               // expected result (index for 2025)
};

TEST(ComputeFunction, ValuesAndRefusals) {
  // Counted operators take a count first. For npv {3, 0.1, 110, 121} the 3 covers the rate and two
  // payments: 110 / 1.1 + 121 / 1.21 = 200. For multinv {5, 0.6, 0.5, 0.5, 10, 20} the 5 covers
  // one probability, two weights and two values, so a valid count is odd; 0.6 lies past the first
  // weight of 0.5, which selects 20.
  const Case cases[] = {
      {"sqrt", EP_SQRT, {9}, 0, 3},
      {"sqrt of -1", EP_SQRT, {-1}, ZQERR_ERROR_IN_INPUT, 0},
      {"ln of 0", EP_LN, {0}, ZQERR_ERROR_IN_INPUT, 0},
      {"asin of -2", EP_ASIN, {-2}, ZQERR_ERROR_IN_INPUT, 0},
      {"exp overflow", EP_EXP, {710}, ZQERR_ERROR_IN_INPUT, 0},
      {"not of NaN", EP_NOT, {NAN}, 0, 0},
      {"int is the floor", EP_INT, {-2}, 0, -2},
      {"int below", EP_INT, {-2.5}, 0, -3},
      {"fpa at rate 0", EP_FPA, {0, 5}, 0, 5},
      {"fpa negative periods", EP_FPA, {0.1, -1}, ZQERR_ERROR_IN_INPUT, 1},
      {"fpl at rate 0", EP_FPL, {0, 3}, 0, 1},
      {"npv", EP_NPV, {3, 0.1, 110, 121}, 0, 200},
      {"npv rate only", EP_NPV, {1, 0.1}, 0, 0},
      {"npv fractional count", EP_NPV, {2.5, 0.1, 1, 1}, ZQERR_ERROR_IN_INPUT, 0},
      {"npv infinite count", EP_NPV, {INFINITY, 0.1}, ZQERR_ERROR_IN_INPUT, 0},
      {"lnx at 0", EP_LNX, {0}, 0, 0},
      {"logit outside", EP_LOGIT, {1}, ZQERR_ERROR_IN_INPUT, 0},
      {"normpdf zero sd", EP_NORMPDF, {0, 0, 0}, ZQERR_ERROR_IN_INPUT, 2},
      {"normcdf zero sd", EP_NORMCDF, {0, 0, 0}, ZQERR_ERROR_IN_INPUT, 2},
      {"normcdf mean", EP_NORMCDF, {3, 3, 2}, 0, 0.5},
      {"pbt zero beta", EP_PBT, {2, 0, 0.5}, ZQERR_ERROR_IN_INPUT, 1},
      {"pbno order", EP_PBNO, {-1, -1, 0}, ZQERR_ERROR_IN_INPUT, 1},
      {"triainv mode", EP_TRIAINV, {0.5, 0, 3, 2}, ZQERR_ERROR_IN_INPUT, 2},
      {"phginv probability", EP_PHGINV, {10, 5, 3, 2}, ZQERR_ERROR_IN_INPUT, 3},
      {"exponential cdf, A0 the rate", EP_EXPN, {2, 1}, 0, 1 - std::exp(-2.0)},
      {"exponential density, A0 the rate", EP_EXPDENS, {2, 1}, 0, 2 * std::exp(-2.0)},
      {"exponential rate 0", EP_EXPN, {0, 1}, ZQERR_ERROR_IN_INPUT, 0},
      {"normal cdf", EP_NRM, {0, 1, 0}, 0, 0.5},
      {"uniform inverse", EP_UNIFMINV, {2, 4, 0.25}, 0, 2.5},
      {"sss alpha", EP_PSS, {2.5, 0}, ZQERR_ERROR_IN_INPUT, 0},
      {"power utility", EP_POWERUTILITY, {0, 1}, ZQERR_ERROR_IN_INPUT, 0},
      {"quadratic product", EP_QUADPROD, {2, 1, 2, 0, 3, 1, 2}, 0, 1 + 2 * 2 + 3 * 4},
      {"multinv even count", EP_MULTINV, {4, 0.5, 1, 1, 1}, ZQERR_ERROR_IN_INPUT, 0},
      {"multinv", EP_MULTINV, {5, 0.6, 0.5, 0.5, 10, 20}, 0, 20},
      {"multinv p 0 takes the first value", EP_MULTINV, {5, 0, 0.5, 0.5, 10, 20}, 0, 10},
      {"multinv p outside", EP_MULTINV, {5, 2, 0.5, 0.5, 10, 20}, 0, 1e30},
      {"logsumaexp", EP_LOGSUMAEXP, {2, 1, 1, 0, 0}, 0, std::log(2.0)},
  };
  for (const Case &c : cases) {
    // No case expects -99, so a call that leaves the result unwritten fails the comparison.
    double r = -99;
    EXPECT_EQ(ZQcomputeFunction(c.opcode, c.args.data(), &r), c.status) << c.what;
    // The tolerance grows with the expected value: 1e-9 around zero, about 2e-7 for 200, and wide
    // enough for rounding at 1e30.
    EXPECT_NEAR(r, c.value, 1e-9 * (1 + std::fabs(c.value))) << c.what;
  }
}

TEST(ComputeFunction, LogSumExpDoesNotOverflow) {
  // The leading 3 is the count. exp(1000) exceeds the range of a double, so the largest term has
  // to be factored out: 1000 + ln(1 + 1 + exp(-1)), about 1000.86.
  const double a[] = {3, 1000, 1000, 999};
  double r = 0;
  ASSERT_EQ(ZQcomputeFunction(EP_LOGSUMEXP, a, &r), 0);
  EXPECT_NEAR(r, 1000 + std::log(2 + std::exp(-1.0)), 1e-9);
}

TEST(ComputeFunction, UnsupportedOperatorsAndNullPointers) {
  const double a[] = {1, 2, 3};
  double r = 7;
  // These codes are refused before the result is touched, so r keeps its 7 through the whole loop.
  for (int op : {EP_PLUS, EP_MULTIPLY, EP_PUSH_NUM, EP_SUM, EP_IF, EP_PI, 1000, 1191, 1099})
    EXPECT_EQ(ZQcomputeFunction(op, a, &r), ZQERR_NOT_SUPPORTED) << op;
  EXPECT_EQ(r, 7);  // not written
  EXPECT_EQ(ZQcomputeFunction(EP_SQRT, a, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // Unlike a null result pointer, null arguments count as bad input, and r goes from 7 to 0.
  EXPECT_EQ(ZQcomputeFunction(EP_SQRT, nullptr, &r), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(r, 0);
}

}  // namespace
