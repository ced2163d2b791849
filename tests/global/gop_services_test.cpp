// The shared services of the global search: the gap measure and the
// convergence test, the better-objective comparison, rounding of values and
// integer ranges, sub-solve limits, distances and the nested-solve entry.
#include <gtest/gtest.h>

#include <cmath>

#include "common/env_model_fixture.h"
#include "global/bnb/gop.h"

namespace {

using tarvo_test::EnvModelTest;

TEST(GopGap, MeasureByType) {
  const struct {
    int type;
    double a, b, floor, want;
  } cases[] = {
      {1, 5, 4, 1e-10, 0.2},        {1, 5e-11, 0, 1e-10, 5e-11},  // the floor exceeds M
      {2, 100, 90, 1e-10, 0.1},     {2, 0.5, 0.25, 1e-10, 0.25},   // the smaller of abs and rel
      {0, 3, 5, 1e-10, -2},         {7, 5, 4, 1e-10, 0},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(calc_gap(c.type, c.a, c.b, c.floor), c.want) << c.type << " " << c.a;
  EXPECT_TRUE(std::isnan(calc_gap(1, 0, 0, 0)));
}

TEST(GopGap, ConvergenceTest) {
  const struct {
    int type;
    double a, b, abs, rel, floor;
    int want;
  } cases[] = {
      {1, 0.5, 0.4, 0, 1e-5, 1, 0},     // divided by max(|a|, |b|, 1) = 1
      {1, 0.5, 0.4, 0, 0.11, 1, 1},
      {0, 4, 5, 0, 0, 1, 1},            // a bound above the incumbent passes
      {1, 4, 5, 0, 0, 1, 1},
      {2, 10, 9, 2, 0, 1, 1},           // absolute passes
      {3, 10, 9, 2, 0, 1, 0},           // both needed
      {1, 1e-3, 0, 0, 2e-3, 10, 1},     // M below the floor: d itself
      {9, 0, 0, 1, 1, 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(check_gap(c.type, c.a, c.b, c.abs, c.rel, c.floor), c.want) << c.type << " " << c.a;
}

class GopServices : public EnvModelTest {};

TEST_F(GopServices, BetterObjectiveDependsOnTheGapType) {
  EXPECT_EQ(check_better_obj(model_, 100, 100), 0);
  const struct {
    int type, want;
  } cases[] = {{0, 1}, {1, 0}, {2, 0}};
  for (const auto &c : cases) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_OPTCHKMD, c.type), 0);
    EXPECT_EQ(check_better_obj(model_, 100, 99.99999), c.want) << c.type;
  }
}

TEST(GopRounding, ValuesAndIntegerRanges) {
  EXPECT_EQ(round_int_val(2.5), 3);
  EXPECT_EQ(round_int_val(-2.5), -3);
  EXPECT_EQ(round_int_val(-2.4), -2);
  const struct {
    char type;
    double l, u;
    int rc;
    double wl, wu;
  } cases[] = {
      {'I', 0.3, 0.7, 3, 0.3, 0.7},  // empty: the bounds as given
      {'I', 0.9999995, 3.0000004, 0, 1, 3},
      {'I', -2.3, -0.2, 0, -2, -1},
      {'B', 1.0000004, 2.9999995, 0, 1, 3},
      {'C', 0.3, 0.7, 0, 0.3, 0.7},
  };
  for (const auto &c : cases) {
    double l = 0, u = 0;
    EXPECT_EQ(round_int_intvl(&l, &u, c.type, c.l, c.u), c.rc) << c.l;
    EXPECT_EQ(l, c.wl) << c.l;
    EXPECT_EQ(u, c.wu) << c.l;
  }
  EXPECT_EQ(round_int_intvl(nullptr, nullptr, 'I', 1.5, 1.7), 3);
}

TEST_F(GopServices, SubSolveLimits) {
  const lt_time now = lt_get_cputime();
  double v = 0;
  // No overall limit: the cap is written whatever it is.
  ASSERT_EQ(gop_set_limit(model_, 0, 0x3, now, -1, -1, 77), 0);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, &v);
  EXPECT_EQ(v, -1.0);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_NLP_ITRLMT, &v);
  EXPECT_EQ(v, 77.0);
  ASSERT_EQ(gop_set_limit(model_, 1, 0x1, now, 1000, 5, 0), 0);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &v);
  EXPECT_EQ(v, 5.0);
  ASSERT_EQ(gop_set_limit(model_, 1, 0x0, now, 1000, 5, 0), 0);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &v);
  EXPECT_GT(v, 999.0);
  // A spent overall limit stops and changes nothing.
  EXPECT_EQ(gop_set_limit(model_, 1, 0x1, now, 0, 5, 0), ZQERR_TIME_LIMIT);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &v);
  EXPECT_GT(v, 999.0);
}

TEST_F(GopServices, NestedGlobalSolveReachesTheGlobalSolver) {
  // min x, x >= 2, x in [0, 5]: the nested solve answers through the global block.
  const double c[] = {1}, rhs[] = {2}, a[] = {1}, lb[] = {0}, ub[] = {5};
  const int beg[] = {0, 1}, len[] = {1}, rows[] = {0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 1, ZQ_MIN, 0, c, rhs, "G", 1, beg, len, a, rows, lb, ub), 0);
  int status = -1;
  ASSERT_EQ(gopsub_zqsolvegop(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);  // the simplex status, kept by the linear path
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 2.0, 1e-9);
}

TEST(GopDistances, BlockedSumEqualsThePlainSum) {
  double x[11], y[11], plain = 0, big = 0;
  for (int i = 0; i < 11; ++i) {
    x[i] = 0.3 * i, y[i] = (i % 3) - 0.1 * i;
    plain += (x[i] - y[i]) * (x[i] - y[i]);
    big = std::max(big, std::fabs(x[i] - y[i]));
  }
  double rms = 0, maxd = 0;
  EXPECT_NEAR(calc_pts_dists(x, y, 11, &rms, &maxd), std::sqrt(plain / 11), 1e-13);
  EXPECT_EQ(rms, calc_pts_dists(x, y, 11, nullptr, nullptr));
  EXPECT_EQ(maxd, big);
  const double a[2] = {100, 0.5}, b[2] = {90, 0.25};
  EXPECT_NEAR(calc_norm_pts(2, a, b), std::sqrt((0.01 + 0.0625) / 2), 1e-15);
}

}  // namespace
