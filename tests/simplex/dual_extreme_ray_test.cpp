// The extreme-ray computation on a basis whose reduced cost names the ray:
// the entering column's solve mapped onto the columns and slacks.
#include <gtest/gtest.h>

#include "model/basis_services.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

TEST(DualExtremeRay, RayFromTheEnteringColumn) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  // min -3 x0 - 2 x1, x0 + x1 <= 4, x0 + 3 x1 <= 9, 0 <= x0 <= 3, x1 >= 0:
  // optimal with x0 at its upper bound, x1 and row 1's slack basic.
  double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 1, 1, 3};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsplexOptimize(model, 2), 0);
  ASSERT_NE(model->sol, nullptr);
  ASSERT_EQ(model->sol->cbas[0], -2);
  // A positive reduced cost at the upper bound improves the objective by
  // lowering x0: the ray lowers x0, raises x1 and lowers row 1's slack.
  model->sol->dj[0] = 1.0;
  int enter = -9;
  double col[2] = {9, 9}, row[2] = {9, 9};
  ASSERT_EQ(ZQgetExtremeRay(model, &enter, col, row), 0);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(col[0], -1.0);
  EXPECT_NEAR(col[1], 1.0, 1e-12);
  EXPECT_EQ(row[0], 0.0);
  EXPECT_NEAR(row[1], -2.0, 1e-12);
  // The ray keeps every row's activity plus slack unchanged.
  EXPECT_NEAR(col[0] + col[1] + row[0], 0.0, 1e-12);
  EXPECT_NEAR(col[0] + 3 * col[1] + row[1], 0.0, 1e-12);
  // The same search over caller-given column arrays: the entering column
  // gets 1, each basic column its negated solve entry.
  double ray[2] = {9, 9};
  ASSERT_EQ(ZQI_FindXray(model, 2, 2, 1, beg, rows, a, "LL", ray), 0);
  EXPECT_EQ(ray[0], 1.0);
  EXPECT_NEAR(ray[1], -1.0, 1e-12);
  EXPECT_EQ(ZQI_FindXray(model, 3, 2, 1, beg, rows, a, "LL", ray), ZQERR_INTERNAL_ERROR);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// min -x, x >= 2 as a '>=' row, x free: the row's slack enters (its dual is
// -1) and x runs off upwards; both searches find it.
TEST(DualExtremeRay, SlackOfAGreaterRowWithANegativeDual) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  double c[] = {-1}, b[] = {2}, lb[] = {-1e30}, ub[] = {1e30}, a[] = {1};
  int beg[] = {0, 1}, len[] = {1}, rows[] = {0};
  ASSERT_EQ(ZQloadLPData(model, 1, 1, 1, 0.0, c, b, "G", 1, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  int st = -1;
  ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_PSIMPLEX, &st), 0);
  ASSERT_EQ(st, ZQ_STATUS_UNBOUNDED);
  int enter = 9;
  double col[1] = {9}, row[1] = {9};
  ASSERT_EQ(ZQgetExtremeRay(model, &enter, col, row), 0);
  EXPECT_EQ(enter, -1);
  EXPECT_NEAR(col[0], 1.0, 1e-12);
  EXPECT_EQ(row[0], 1.0);
  double ray[1] = {9};
  ASSERT_EQ(ZQI_FindXray(model, 1, 1, 1, beg, rows, a, "G", ray), 0);
  EXPECT_NEAR(ray[0], 1.0, 1e-12);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

TEST(DualExtremeRay, GreaterRowsBecomeLessRows) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  double c[] = {1, 1}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 2, 1, 3};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LG", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQI_convert2LE(model), 0);
  EXPECT_EQ(model->contype[0], 'L');
  EXPECT_EQ(model->contype[1], 'L');
  EXPECT_EQ(model->rhs[0], 4.0);
  EXPECT_EQ(model->rhs[1], -9.0);
  // Row 1's entries are negated, row 0's kept.
  for (int j = 0; j < 2; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      EXPECT_EQ(model->acoef[k], model->arow[k] == 1 ? -a[k] : a[k]);
  EXPECT_EQ(ZQI_convert2LE(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
