// Further distribution kernels of the instruction-list operators.
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/distributions.h"
#include "funcs/scalar_kernels.h"

namespace {

// Compares the distribution kernels, which take their arguments by pointer, with the plain
// distribution functions at the same points. Where no counterpart is used, the tests rely on
// closed-form values or on a round trip through the forward kernel. This helper evaluates the
// Student t kernel for one pair and drops its status, so the tests judge the value alone.
double t_cdf(double x, double n) {
  double v;
  CalcRPTD(1, &x, &n, nullptr, nullptr, &v, nullptr);
  return v;
}

TEST(DistKernels, StudentChiSquareAndFAgainstTheDistributions) {
  struct {
    double x, n;
  } tc[] = {{1.7, 5}, {-0.4, 2}, {2.2, 30}, {0.3, 1}, {-3, 7}};
  for (const auto &c : tc) {
    double ref;
    ZQcalcCdfStudentsT(&ref, c.x, c.n);
    EXPECT_NEAR(t_cdf(c.x, c.n), ref, 1e-10) << c.x << " " << c.n;
  }
  EXPECT_EQ(t_cdf(0, 4), 0.5);
  EXPECT_EQ(t_cdf(1, 0.5), -0.5);
  // Fractional degrees of freedom are interpolated between the whole neighbours, so 2.5 gives the
  // mean of 2 and 3.
  EXPECT_NEAR(t_cdf(1.3, 2.5), (t_cdf(1.3, 2) + t_cdf(1.3, 3)) / 2, 1e-15);
  struct {
    double x, n;
  } cc[] = {{3.5, 4}, {0.8, 1}, {25, 17}, {50, 45}, {7, 3}};
  for (const auto &c : cc) {
    double v, ref;
    CalcRPCX(1, &c.x, &c.n, nullptr, nullptr, &v, nullptr);
    ZQcalcCdfChiSquare(&ref, c.x, c.n);
    EXPECT_NEAR(v, ref, 1e-9) << c.x << " " << c.n;
  }
  struct {
    double x, d1, d2;
  } fc[] = {{1.5, 5, 10}, {0.6, 2, 7}, {3.0, 8, 3}, {1.2, 3, 5}};
  for (const auto &c : fc) {
    double v, ref;
    // The kernel takes both degrees of freedom before x, while the reference function takes x
    // first.
    CalcRFDis(1, &c.d1, &c.d2, &c.x, nullptr, nullptr, nullptr, &v, nullptr);
    ZQcalcCdfFDist(&ref, c.x, c.d1, c.d2);
    EXPECT_NEAR(v, ref, 1e-9) << c.x;
  }
  double x = 0, d1 = 3, d2 = 4, v;
  CalcRFDis(1, &d1, &d2, &x, nullptr, nullptr, nullptr, &v, nullptr);
  EXPECT_EQ(v, 0);
  // With a huge first degree of freedom the kernel returns a step instead of the integral: exactly
  // 1 at x = 1.5 and exactly 0 at x = 0.5.
  d1 = 2e7, x = 1.5;
  CalcRFDis(1, &d1, &d2, &x, nullptr, nullptr, nullptr, &v, nullptr);
  EXPECT_EQ(v, 1);
  x = 0.5;
  CalcRFDis(1, &d1, &d2, &x, nullptr, nullptr, nullptr, &v, nullptr);
  EXPECT_EQ(v, 0);
}

TEST(DistKernels, BinomialAndHypergeometricAtIntegers) {
  struct {
    double p, n, x;
  } bc[] = {{0.3, 20, 7}, {0.45, 100, 40}, {0.9, 5, 2}};
  for (const auto &c : bc) {
    double v, ref;
    CalcRBinDis(1, &c.p, &c.n, &c.x, nullptr, nullptr, nullptr, &v, nullptr);
    ZQcalcCdfBinomial(static_cast<int>(c.x), static_cast<int>(c.n), &ref, c.p);
    EXPECT_NEAR(v, ref, 1e-7) << c.n;
  }
  double N = 20, D = 7, n = 6, xx = 3, v, ref;
  CalcRHypGeo(1, &N, &D, &n, &xx, nullptr, nullptr, nullptr, nullptr, &v, nullptr);
  ZQcalcCdfHyperGeometric(3, 20, 7, 6, &ref);
  EXPECT_NEAR(v, ref, 1e-10);
}

TEST(DistKernels, QuantileOperators) {
  double p = 1, m = 2, v;
  EXPECT_EQ(CalcExpoInv(1, &p, &m, nullptr, nullptr, &v, nullptr), 0);
  // The exact quantile at p = 1 is infinite. The kernel uses 1e-11 in place of 1 - p, which gives
  // about 50.66 for mean 2.
  EXPECT_DOUBLE_EQ(v, -2 * std::log(1e-11));
  p = 1.5, m = -1;
  // Invalid arguments return 11, yet v is still written.
  EXPECT_EQ(CalcExpoInv(1, &p, &m, nullptr, nullptr, &v, nullptr), 11);
  EXPECT_DOUBLE_EQ(v, -1.5);
  double a = 0, c = 1, b = 2;
  p = 0.5;
  EXPECT_EQ(CalcTriaInv(1, &p, &a, &c, &b, nullptr, nullptr, nullptr, nullptr, &v, nullptr), 0);
  // The triangle from 0 to 2 with its mode at 1 is symmetric, so the median is the mode.
  EXPECT_DOUBLE_EQ(v, 1);
  a = 2, b = 6, p = 0.25;
  EXPECT_EQ(CalcUnifInv(1, &p, &a, &b, nullptr, nullptr, nullptr, &v, nullptr), 0);
  EXPECT_EQ(v, 3);
}

TEST(DistKernels, ErlangInverses) {
  double servers = 8, load = 5, target;
  CalcErlngLos(1, &load, &servers, nullptr, nullptr, &target, nullptr);
  // pt carries the start value in and the solution out. The target was computed from load 5 and 8
  // servers, so each inverse must return the quantity it solves for.
  double pt = 1;
  EXPECT_EQ(CalcErlngLos_Load_Inverse(&pt, target, servers, 0.1, 50), 0);
  EXPECT_NEAR(pt, 5, 1e-6);
  pt = 3;
  EXPECT_EQ(CalcErlngLos_Server_Inverse(&pt, target, load, 1, 40), 0);
  EXPECT_NEAR(pt, 8, 1e-6);
}

}  // namespace
