// Quadratic terms loaded with ZQ_IPARAM_NLP_LINEARZ 2: terms with binary,
// fixed or short-integer factors become product columns with linear rows,
// solved here as mixed-integer programs; continuous pairs stay quadratic,
// x^2 - x = 0 makes x binary, and a bad term is refused before anything
// changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"

namespace {

class LinearizeQC : public tarvo_test::EnvModelTest {
 protected:
  // Loads columns (cost, bounds, types) and rows given by columns.
  void load(int sense, std::vector<double> cost, std::vector<double> lb, std::vector<double> ub,
            const char *types, std::vector<double> rhs = {}, const char *contypes = "",
            std::vector<int> beg = {}, std::vector<double> vals = {}, std::vector<int> rows = {}) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 2);
    const int n = static_cast<int>(cost.size());
    if (beg.empty()) beg.assign(static_cast<size_t>(n) + 1, 0);
    ASSERT_EQ(ZQloadLPData(model_, static_cast<int>(rhs.size()), n, sense, 0, cost.data(),
                           rhs.data(), contypes, static_cast<int>(vals.size()), beg.data(),
                           nullptr, vals.data(), rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
  }
  int info(int id) {
    int v = 0;
    EXPECT_EQ(ZQgetInfo(model_, id, &v), 0);
    return v;
  }
  double solve() {
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    double obj = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    return obj;
  }
};

TEST_F(LinearizeQC, BinaryTimesContinuous) {
  // min x*y, y + 4x >= 2, x binary, y in [-3, 5]
  load(ZQ_MIN, {0, 0}, {0, -3}, {1, 5}, "BC", {2}, "G", {0, 1, 2}, {4, 1}, {0, 0});
  const int r[] = {-1}, c1[] = {1}, c2[] = {0};
  const double q[] = {1};
  ASSERT_EQ(ZQloadQCData(model_, 1, r, c1, c2, q), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 3);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 5);
  double lo = 0, hi = 0;
  ASSERT_EQ(ZQgetLowerBoundj(model_, 2, &lo), 0);
  ASSERT_EQ(ZQgetUpperBoundj(model_, 2, &hi), 0);
  EXPECT_EQ(lo, -3);
  EXPECT_EQ(hi, 5);
  EXPECT_NEAR(solve(), -2, 1e-6);
}

TEST_F(LinearizeQC, SquareOfAShortInteger) {
  // max x^2 - 0.5x, x integer in [-2, 3]; the term is 0.5 * 2 * x^2
  load(ZQ_MAX, {-0.5}, {-2}, {3}, "I");
  const int r[] = {-1}, c[] = {0};
  const double q[] = {2};
  ASSERT_EQ(ZQloadQCData(model_, 1, r, c, c, q), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 1 + 7);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 3);
  EXPECT_NEAR(solve(), 7.5, 1e-6);
}

TEST_F(LinearizeQC, ProductWithABinaryExpansionAndItsCoverRows) {
  // max x*y, x + y <= 7.5, x in [0, 10], y integer in [0, 10]
  load(ZQ_MAX, {0, 0}, {0, 0}, {10, 10}, "CI", {7.5}, "L", {0, 1, 2}, {1, 1}, {0, 0});
  const int r[] = {-1}, c1[] = {0}, c2[] = {1};
  const double q[] = {1};
  ASSERT_EQ(ZQloadQCData(model_, 1, r, c1, c2, q), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2 + 9);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 1 + 20);
  EXPECT_NEAR(solve(), 14, 1e-6);
}

TEST_F(LinearizeQC, SharedPairsContinuousPairsAndBinaryRows) {
  // Row 0: x0*x2 <= 4; row 1: x0*x2 + x1*x3 <= 9; row 2: x4^2 - x4 = 0.
  load(ZQ_MAX, {1, 1, 1, 1, 1}, {0, 0, 0, 0, -5}, {3, 4, 4, 4, 5}, "ICCCC", {4, 9, 0}, "LLE",
       {0, 0, 0, 0, 0, 1}, {-1}, {2});
  const int r[] = {0, 1, 1, 2}, c1[] = {2, 2, 3, 4}, c2[] = {0, 0, 1, 4};
  const double q[] = {1, 1, 1, 2};
  const std::vector<double> before(q, q + 4);
  ASSERT_EQ(ZQloadQCData(model_, 4, r, c1, c2, q), 0);
  EXPECT_EQ(std::vector<double>(q, q + 4), before);  // the caller's array is only read
  char types[32] = {0};
  ASSERT_EQ(ZQgetVarType(model_, types), 0);
  EXPECT_EQ(types[4], 'B');
  // x0 in [0, 3]: two digits; one product column, its parts and binaries.
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 5 + 1 + 2 + 2);
}

TEST_F(LinearizeQC, BadTermsAreRefusedBeforeAnyChange) {
  load(ZQ_MIN, {0, 0}, {0, 0}, {1, 1}, "BB", {0}, "E", {0, 1, 1}, {-1}, {0});
  const struct {
    int rows[2], c1[2], c2[2];
    int rc;
  } cases[] = {
      {{0, 5}, {0, 0}, {0, 0}, ZQERR_ROW_INDEX_OUT_OF_RANGE},
      {{0, 0}, {0, 7}, {0, 0}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
  };
  const double q[] = {2, 1};
  for (const auto &c : cases) {
    EXPECT_EQ(ZQloadQCData(model_, 2, c.rows, c.c1, c.c2, q), c.rc);
    EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
    EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 1);
  }
}

}  // namespace
