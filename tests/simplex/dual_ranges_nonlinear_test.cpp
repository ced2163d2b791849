// Ranges of a model with nonlinear entries ranged as its linear part
// (ZQ_IPARAM_NLP_SOLVE_AS_LP): a ratio test that meets a basic column with
// nonlinear entries (in a row or in the objective), or the basic slack of a
// nonlinear row, has no valid range and reports 0 both ways; the other
// ranges are those of the linear model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

struct NonlinearCase {
  const char *name;
  int col;         // column given nonlinear entries, -1 none
  int row;         // its nonlinear row, -1 objective only
  double rdec[2];  // expected right-hand-side ranges
  double rinc[2];
  double bdec0, binc0;  // expected bound ranges of x0 (nonbasic at its upper bound)
};

// min -3 x0 - 2 x1, x0 + x1 <= 4, x0 + 3 x1 <= 9, 0 <= x0 <= 3, x1 >= 0.
// Optimum x = (3, 1): x0 at its upper bound, x1 and the slack of row 1
// basic. Row 0's ratio test meets x1 and the slack of row 1; row 1's only
// the slack of row 1; the bound test of x0 meets both.
const NonlinearCase kCases[] = {
    {"linear", -1, -1, {1, 3}, {1, 1e30}, 1.5, 1},
    {"basic column in row 0", 1, 0, {0, 3}, {0, 1e30}, 0, 0},
    {"basic column in the objective", 1, -1, {0, 3}, {0, 1e30}, 0, 0},
    {"basic slack of a nonlinear row", 0, 1, {0, 0}, {0, 0}, 0, 0},
    {"nonbasic column in the objective", 0, -1, {1, 3}, {1, 1e30}, 1.5, 1},
};

TEST(DualRangesNonlinear, RatioTestsStopAtNonlinearBasicVariables) {
  for (const NonlinearCase &c : kCases) {
    SCOPED_TRACE(c.name);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
    double cost[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 1, 1, 3};
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, cost, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
    if (c.col >= 0) {
      if (c.row >= 0) {
        // The entry keeps its linear value (1 in both rows used here).
        const double one = 1.0;
        ASSERT_EQ(ZQaddNLPAj(model, c.col, 1, &c.row, &one), 0);
      } else {
        ASSERT_EQ(ZQaddNLPobj(model, 1, &c.col, nullptr), 0);
      }
    }
    ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, 1), 0);
    ASSERT_EQ(ZQsplexOptimize(model, 2), 0);
    ASSERT_NE(model->sol, nullptr);
    ASSERT_NEAR(model->sol->x[0], 3, 1e-9);
    ASSERT_NEAR(model->sol->x[1], 1, 1e-9);

    double rdec[2] = {-1, -1}, rinc[2] = {-1, -1};
    ASSERT_EQ(ZQgetConstraintRanges(model, rdec, rinc), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(rdec[i], c.rdec[i], 1e-9) << "row " << i;
      EXPECT_NEAR(rinc[i], c.rinc[i], 1e-9) << "row " << i;
    }
    double bdec[2] = {-1, -1}, binc[2] = {-1, -1};
    ASSERT_EQ(ZQgetBoundRanges(model, bdec, binc), 0);
    EXPECT_NEAR(bdec[0], c.bdec0, 1e-9);
    EXPECT_NEAR(binc[0], c.binc0, 1e-9);
    // A basic column is ranged by its own bounds, nonlinear or not.
    EXPECT_EQ(bdec[1], 1e30);
    EXPECT_NEAR(binc[1], 1, 1e-9);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

}  // namespace
