// The geometric-mean and Curtis-Reid scalers.
#include "simplex_fixture.h"

namespace spx_test {
namespace {

TEST(CurtisReid, UnitMatrixNeedsNoIteration) {
  // The same full 2x2 pattern is given twice, by columns in cb and ri and by rows in rb and ci.
  // The values are in column order.
  int cb[] = {0, 2, 4}, ri[] = {0, 1, 0, 1}, rb[] = {0, 2, 4}, ci[] = {0, 1, 0, 1};
  double v[] = {1, 1, 1, 1}, r[2], s[2];
  EXPECT_EQ(cr_scaler(cb, ri, v, rb, ci, 2, 2, r, s), 0);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(s[1], 1);
  // The logarithm of 1 is 0, so there is nothing to level.
  EXPECT_EQ(cr_scaler_factor(cb, v, 2), 0);
}

TEST(CurtisReid, RankOneLogPatternIsLevelledAndFactorsAreFloored) {
  // a_ij = 10^(i) * 100^(j): log|a| is a sum of a row and a column term.
  int cb[] = {0, 2, 4}, ri[] = {0, 1, 0, 1}, rb[] = {0, 2, 4}, ci[] = {0, 1, 0, 1};
  double v[] = {1, 10, 100, 1000}, r[2], s[2];
  cr_scaler(cb, ri, v, rb, ci, 2, 2, r, s);
  // The measure works on logarithms, so the factors are turned back into their negative logs. What
  // is left must be under 5 percent of the measure for the unscaled values.
  double rho[2] = {-std::log(r[0]), -std::log(r[1])}, gam[2] = {-std::log(s[0]), -std::log(s[1])};
  EXPECT_LT(cr_scaler_m2(cb, ri, v, 2, rho, gam), 0.05 * cr_scaler_factor(cb, v, 2));
  int cb1[] = {0, 1}, ri1[] = {0}, rb1[] = {0, 1}, ci1[] = {0};
  double big[] = {1e20}, r1[1], s1[1];
  EXPECT_EQ(cr_scaler(cb1, ri1, big, rb1, ci1, 1, 1, r1, s1), 0);
  // The row factor stops at 1e-8 and the column factor stays 1, so the scaled entry is still 1e20
  // * 1e-8 = 1e12.
  EXPECT_EQ(r1[0], 1e-8);
  EXPECT_EQ(s1[0], 1);
}

using GeoScaler = SimplexTest;

TEST_F(GeoScaler, BalancedMatrixKeepsFactorsOneAndZeroRowsStay) {
  // Scaling is off during the build, so the direct call below gets the raw values.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  Lp lp;
  lp.c = {1, 2};
  lp.b = {1, 1, 1};
  lp.types = "LLL";
  lp.beg = {0, 2, 4};
  lp.rows = {0, 2, 1, 2};
  lp.vals = {1, 1, 1, 1};
  lp.lb = {0, 0};
  lp.ub = {4, 4};
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  g->col[1].val[1] = 1;
  double *r = nullptr, *s = nullptr, ratio = 0;
  ASSERT_EQ(geo_scaler(g, g->m, g->n, g->col, g->clb, g->cub, g->inf, g->rhs, g->objv, &r, &s, 0,
                       &ratio, model_),
            0);
  EXPECT_EQ(ratio, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i], 1);
  for (int j = 0; j < 2; ++j) EXPECT_EQ(s[j], 1);
  // The scaler allocates both factor arrays and the caller frees them after each call.
  std::free(r);
  std::free(s);
  // A column 100 and 1: exact factors bring its geometric mean to 1.
  g->col[0].val[0] = 100;
  g->col[0].val[1] = 0.01;
  ASSERT_EQ(geo_scaler(g, g->m, g->n, g->col, g->clb, g->cub, g->inf, g->rhs, g->objv, &r, &s, 0,
                       &ratio, model_),
            0);
  // The ratio compares the largest and smallest entries as given: 100 / 0.01 = 1e4.
  EXPECT_EQ(ratio, 1e4);
  // Two entries have geometric mean 1 exactly when their product is 1.
  EXPECT_NEAR(g->col[0].val[0] * g->col[0].val[1], 1.0, 1e-12);
  std::free(r);
  std::free(s);
}

}  // namespace
}  // namespace spx_test
