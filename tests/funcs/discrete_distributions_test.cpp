// Discrete distributions against reference values computed to 30 digits with
// an arbitrary-precision library, plus the cumulative-table machinery.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "funcs/distributions.h"

namespace {

// Checks mass, cumulative and quantile functions of the discrete distributions, first against a
// reference table and then at edge cases. Three dispatchers map a table row to the right library
// call, since the functions place their arguments in different orders. Later tests cover the flat
// array that stores a cumulative table: its readers on a handmade fixture, its builders, and
// cached calls that share one array and depend on what the previous call left in it. The last test
// covers linear interpolation at non-integer points and parameters.
enum Family { kBin, kPois, kNegBin, kHyper, kLog, kBetaBin };

// Integer parameters are kept as doubles and cast back in the dispatchers. Parameters a family
// does not use are 0. For example {kHyper, 3, 20, 7, 6} is x = 3 with N = 20, K = 7 and n = 6,
// where the mass is 35 * 286 / 38760 = 0.2583.
struct RefCase {
  Family f;
  int x;
  double a, b, c;  // family parameters in argument order
  double pmf, cdf;
};

// Returns the library's status code and leaves the value in out. The beta-binomial family is
// handled by the default branch.
int pmf(const RefCase &r, double *out) {
  switch (r.f) {
    case kBin:
      return ZQcalcPdfBinomial(r.x, static_cast<int>(r.a), out, r.b);
    case kPois:
      return ZQcalcPdfPoisson(r.x, out, r.a);
    case kNegBin:
      return ZQcalcPdfNegativeBinomial(r.x, out, r.a, r.b);
    case kHyper:
      return ZQcalcPdfHyperGeometric(r.x, static_cast<int>(r.a), static_cast<int>(r.b),
                                     static_cast<int>(r.c), out);
    case kLog:
      return ZQcalcPdfLogarithmic(r.x, out, r.a);
    default:
      return ZQcalcPdfBetaBinomial(r.x, static_cast<int>(r.a), out, r.b, r.c);
  }
}

// Takes x apart from r.x so that a test can ask for points outside the row, such as -3, with the
// same parameters.
int cdf(const RefCase &r, int x, double *out) {
  switch (r.f) {
    case kBin:
      return ZQcalcCdfBinomial(x, static_cast<int>(r.a), out, r.b);
    case kPois:
      return ZQcalcCdfPoisson(x, out, r.a);
    case kNegBin:
      return ZQcalcCdfNegativeBinomial(x, out, r.a, r.b);
    case kHyper:
      return ZQcalcCdfHyperGeometric(x, static_cast<int>(r.a), static_cast<int>(r.b),
                                     static_cast<int>(r.c), out);
    case kLog:
      return ZQcalcCdfLogarithmic(x, out, r.a);
    default:
      return ZQcalcCdfBetaBinomial(x, static_cast<int>(r.a), out, r.b, r.c);
  }
}

// The position of out and u changes between families, which is why callers go through this
// function.
int inverse(const RefCase &r, double u, int *out) {
  switch (r.f) {
    case kBin:
      return ZQcalcCdfInverseBinomial(static_cast<int>(r.a), out, u, r.b);
    case kPois:
      return ZQcalcCdfInversePoisson(out, u, r.a);
    case kNegBin:
      return ZQcalcCdfInverseNegativeBinomial(out, u, r.a, r.b);
    case kHyper:
      return ZQcalcCdfInverseHyperGeometric(static_cast<int>(r.a), static_cast<int>(r.b),
                                            static_cast<int>(r.c), out, u);
    case kLog:
      return ZQcalcCdfInverseLogarithmic(out, u, r.a);
    default:
      return ZQcalcCdfInverseBetaBinomial(static_cast<int>(r.a), out, u, r.b, r.c);
  }
}

const RefCase kCases[] = {
    {kBin, 7, 20, 0.3, 0, 0.16426198521723649, 0.77227179741816049},
    {kBin, 40, 100, 0.45, 0, 0.04880290315977352, 0.1830569442144654},
    {kBin, 2, 5, 0.9, 0, 0.008099999999999995, 0.0085599999999999946},
    {kPois, 3, 2.5, 0, 0, 0.21376301724973645, 0.75757613313306596},
    {kPois, 40, 35.0, 0, 0, 0.044747609477701512, 0.82493805465238355},
    {kPois, 0, 0.7, 0, 0, 0.49658530379140954, 0.49658530379140954},
    {kNegBin, 4, 3.5, 0.4, 0, 0.12307230478277394, 0.48953221897585459},
    {kNegBin, 0, 2, 0.5, 0, 0.25, 0.25},
    {kHyper, 3, 20, 7, 6, 0.25825593395252838, 0.92234262125902993},
    {kHyper, 10, 50, 25, 20, 0.22671272081296765, 0.61335636040648382},
    {kLog, 3, 0.6, 0, 0, 0.07857768009148498, 0.92983588108257232},
    {kBetaBin, 2, 6, 2.0, 3.0, 0.21428571428571429, 0.54761904761904762},
};

TEST(DiscreteDistributions, ReferenceMassCumulativeAndInverse) {
  for (const auto &r : kCases) {
    SCOPED_TRACE(testing::Message() << "family " << r.f << " x " << r.x << " a " << r.a);
    // Starting at -1 makes a call that returns 0 without writing its result fail the comparison.
    double v = -1;
    ASSERT_EQ(pmf(r, &v), 0);
    // The negative binomial mass goes through the published log-gamma, good
    // to about 1e-11.
    EXPECT_NEAR(v, r.pmf, (r.f == kNegBin ? 1e-9 : 1e-10) * r.pmf);
    ASSERT_EQ(cdf(r, r.x, &v), 0);
    EXPECT_NEAR(v, r.cdf, 1e-10 * r.cdf);
    // Just below F(x), and just above F(x - 1), the quantile is x.
    int q = -1;
    // The quantile is the smallest x with F(x) >= u. The two probes sit just inside the ends of
    // the interval (F(x - 1), F(x)], so an answer off by one in either direction is caught.
    ASSERT_EQ(inverse(r, r.cdf - 1e-7 * r.pmf, &q), 0);
    EXPECT_EQ(q, r.x);
    double below = r.cdf - r.pmf;
    // The extra 1e-12 covers the rounding left by subtracting two table values. For Poisson 0.7 at
    // x = 0, below is 0 and the probe is a tiny positive u that must still give 0.
    ASSERT_EQ(inverse(r, below + 1e-7 * r.pmf + 1e-12, &q), 0);
    EXPECT_EQ(q, r.x);
    // Below the support the cumulative is 0, at any negative point.
    ASSERT_EQ(cdf(r, -3, &v), 0);
    EXPECT_EQ(v, 0);
  }
}

TEST(DiscreteDistributions, DocumentedEdgeCases) {
  double v;
  int q;
  // A point above n is not an error: the status is 0 and the mass is 0.
  EXPECT_EQ(ZQcalcPdfBinomial(3, 2, &v, 0.5), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQcalcPdfBinomial(5, 10, &v, 0.5), 0);
  // C(10, 5) / 2^10 = 252 / 1024.
  EXPECT_NEAR(v, 0.24609375, 1e-13);
  // p = 0 and p = 1 are accepted and put the whole mass on x = 0 and x = n.
  EXPECT_EQ(ZQcalcPdfBinomial(0, 7, &v, 0), 0);
  EXPECT_NEAR(v, 1, 1e-13);
  EXPECT_EQ(ZQcalcPdfBinomial(7, 7, &v, 1), 0);
  EXPECT_NEAR(v, 1, 1e-13);
  // Code 2353 comes together with a usable result: at u = 1 and u = 0 the quantile is cut to a
  // limiting point inside 0 to n.
  EXPECT_EQ(ZQcalcCdfInverseBinomial(100000, &q, 1, 0.5), 2353);
  EXPECT_LT(q, 100000);
  EXPECT_EQ(ZQcalcCdfInverseBinomial(100000, &q, 0, 0.5), 2353);
  EXPECT_GT(q, 0);
  // Hypergeometric N = 10, K = 8, n = 5.
  double masses[3] = {56.0 / 252, 140.0 / 252, 56.0 / 252};
  for (int x = 3; x <= 5; ++x) {
    ZQcalcPdfHyperGeometric(x, 10, 8, 5, &v);
    EXPECT_NEAR(v, masses[x - 3], 1e-12);
  }
  ZQcalcCdfHyperGeometric(6, 10, 8, 5, &v);
  EXPECT_EQ(v, 1);
  // The cumulative values are 0.222, 0.778 and 1, so u = 0.5 gives 4, and u = 0 gives the lower
  // end 3 rather than 0.
  ZQcalcCdfInverseHyperGeometric(10, 8, 5, &q, 0.5);
  EXPECT_EQ(q, 4);
  ZQcalcCdfInverseHyperGeometric(10, 8, 5, &q, 0);
  EXPECT_EQ(q, 3);
  ZQcalcPdfHyperGeometric(1, 5, 7, 2, &v);
  EXPECT_EQ(v, 0);
  // Beta-binomial alpha = beta = 1 is uniform.
  ZQcalcPdfBetaBinomial(3, 4, &v, 1, 1);
  EXPECT_NEAR(v, 0.2, 1e-14);
  // The five points have mass 0.2 each. F(1) = 0.4 is below 0.41, so the answer is 2, while 0.3 is
  // already reached at 1.
  ZQcalcCdfInverseBetaBinomial(4, &q, 0.41, 1, 1);
  EXPECT_EQ(q, 2);
  ZQcalcCdfInverseBetaBinomial(4, &q, 0.3, 1, 1);
  EXPECT_EQ(q, 1);
  EXPECT_EQ(ZQcalcCdfInverseBetaBinomial(4, &q, -0.1, 1, 1), 2347);
  // Geometric, including p = 1 and u = 1.
  ZQcalcCdfGeometric(2, &v, 0.5);
  EXPECT_EQ(v, 0.875);
  // For p = 0.5 the cumulative runs 0.5, 0.75, 0.875, so 0.6 gives 1 and 0.8 gives 2. The support
  // is unbounded, so u = 1 gives INT_MAX, except for p = 1, where all mass is at 0. A negative u
  // gives 0 with status 0, yet u = 1.5 is refused below.
  struct G {
    double u, p;
    int want;
  } geo[] = {{0.3, 0.5, 0},  {0.6, 0.5, 1}, {0.8, 0.5, 2}, {1, 0.5, INT_MAX},
             {-0.5, 0.5, 0}, {1, 1, 0},     {0.7, 1, 0}};
  for (const auto &g : geo) {
    // Reset for each row so that a value left from the row before cannot pass.
    q = -7;
    EXPECT_EQ(ZQcalcCdfInverseGeometric(&q, g.u, g.p), 0);
    EXPECT_EQ(q, g.want) << g.u << " " << g.p;
  }
  EXPECT_EQ(ZQcalcCdfInverseGeometric(&q, 1.5, 0.5), 2344);
  // Logarithmic and negative binomial parameter ranges of the inverses.
  EXPECT_EQ(ZQcalcCdfInverseLogarithmic(&q, 0.5, 0.99995), 2348);
  EXPECT_EQ(ZQcalcCdfInverseNegativeBinomial(&q, 0.5, 0.05, 0.5), 2348);
  // The mass function accepts the parameter 0.05 that the inverse just refused, so the two have
  // different ranges.
  EXPECT_EQ(ZQcalcPdfNegativeBinomial(1, &v, 0.05, 0.5), 0);
  ZQcalcPdfLogarithmic(1, &v, 0.5);
  EXPECT_NEAR(v, 0.7213475204444817, 1e-15);
  // Poisson lambda = 1.5 and lambda = 0.
  int want[3][2] = {{52, 1}, {20, 0}, {60, 2}};
  for (auto &w : want) {
    ZQcalcCdfInversePoisson(&q, w[0] / 100.0, 1.5);
    EXPECT_EQ(q, w[1]);
  }
  EXPECT_EQ(ZQcalcPdfPoisson(2, &v, 0), 0);
  EXPECT_EQ(v, 0);
  // lambda = 0 is valid for the mass but refused by the inverse.
  EXPECT_EQ(ZQcalcCdfInversePoisson(&q, 0.5, 0), 2348);
  ZQcalcPdfPoisson(0, &v, 5);
  EXPECT_NEAR(v, 0.006737946999085467, 1e-13);
  // Beyond the limiting points the cumulative probability is exactly 1.
  ZQcalcCdfLogarithmic(1000, &v, 0.5);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ZQcalcCdfLogarithmic(100000, &v, 0.99995), 2348);
  int hi5;
  ZQcalcLimitingXPoisson(1, &hi5, 5);
  ZQcalcCdfPoisson(hi5 + 1, &v, 5);
  EXPECT_EQ(v, 1);
  ZQcalcCdfPoisson(-1, &v, 5);
  EXPECT_EQ(v, 0);
  // Refusals leave the output untouched.
  v = 42;
  EXPECT_EQ(ZQcalcPdfBinomial(1, -1, &v, 0.5), 2348);
  EXPECT_EQ(ZQcalcCdfPoisson(1, &v, -1), 2348);
  EXPECT_EQ(v, 42);
}

TEST(CumulativeTables, ReadersOnAFixture) {
  // Slot 1 is the capacity, slots 2 and 3 the first and last x, and slot 4 the index where the
  // cumulative values start. Here they start at index 5: F(3) = 0.2, F(4) = 0.7, F(5) = 1.
  double T[8] = {702, 8, 3, 5, 5, 0.2, 0.7, 1.0};
  double v;
  int q;
  EXPECT_EQ(ZQI_calcDiscretePdf(3, T, &v), 0);
  EXPECT_DOUBLE_EQ(v, 0.2);
  // A mass is the difference of neighbouring entries: 0.7 - 0.2 = 0.5. The first entry stands by
  // itself.
  EXPECT_EQ(ZQI_calcDiscretePdf(4, T, &v), 0);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // Outside the stored range the readers return 2353 but still write the limit value: mass 0 here,
  // cumulative 1 above the range.
  EXPECT_EQ(ZQI_calcDiscretePdf(2, T, &v), 2353);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQI_calcDiscreteCdf(9, T, &v), 2353);
  EXPECT_EQ(v, 1);
  struct {
    double u;
    int want;
  } inv[] = {{0.2, 3}, {0.21, 4}, {0, 3}, {1, 5}, {0.7, 4}, {0.71, 5}};
  for (const auto &c : inv) {
    EXPECT_EQ(ZQI_calcDiscreteCdfInverse(T, &q, c.u), 0);
    EXPECT_EQ(q, c.want) << c.u;
  }
  T[1] = 7;  // capacity below offset + 3
  // The sentinels show that a refused table leaves both outputs alone.
  v = 9, q = 9;
  EXPECT_EQ(ZQI_calcDiscretePdf(3, T, &v), 2350);
  EXPECT_EQ(ZQI_calcDiscreteCdf(3, T, &v), 2350);
  EXPECT_EQ(ZQI_calcDiscreteCdfInverse(T, &q, 0.5), 2350);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(q, 9);
}

TEST(CumulativeTables, BuildersAndCache) {
  std::vector<double> t(200);
  EXPECT_EQ(ZQinitializeCdfArray(t.data(), 5), 2350);
  ASSERT_EQ(ZQinitializeCdfArray(t.data(), 200), 0);
  EXPECT_EQ(t[0], 0);
  ASSERT_EQ(ZQgetCdfTableHyperGeometric(10, 8, 5, t.data()), 0);
  EXPECT_EQ(t[2], 3);
  EXPECT_EQ(t[3], 5);
  // Builds over the hypergeometric table without initializing again. With n = 0 a single point
  // remains, and its cumulative 1 sits at index 7, behind the parameter slots.
  ASSERT_EQ(ZQgetCdfTableBinomial(0, t.data(), 0.3), 0);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[3], 0);
  EXPECT_NEAR(t[7], 1, 1e-15);
  // A table too small for the distribution answers 2350 and holds nothing.
  std::vector<double> small(20);
  ZQinitializeCdfArray(small.data(), 20);
  EXPECT_EQ(ZQgetCdfTablePoisson(small.data(), 500), 2350);
  EXPECT_EQ(small[0], 0);
  // Cached operations: same results as the exact functions; a changed
  // parameter rebuilds.
  std::vector<double> cache(5000);
  ZQinitializeCdfArray(cache.data(), 5000);
  double a, b;
  // The first pass builds the table, the second repeats the parameter, and 0.6 must replace it.
  // Slot 6 holds p and shows which table is stored.
  for (double p : {0.3, 0.3, 0.6}) {
    ASSERT_EQ(ZQcalcMultipleCdfBinomial(7, 20, cache.data(), &a, p), 0);
    ZQcalcCdfBinomial(7, 20, &b, p);
    EXPECT_NEAR(a, b, 1e-15);
    EXPECT_EQ(cache[6], p);
  }
  // The same array now passes from family to family, so each call must notice that the stored
  // table belongs to another distribution.
  ASSERT_EQ(ZQcalcMultiplePdfPoisson(3, cache.data(), &a, 2.5), 0);
  EXPECT_NEAR(a, 0.21376301724973645, 1e-12);
  EXPECT_EQ(ZQcalcMultiplePdfPoisson(-1, cache.data(), &a, 2.5), 2347);
  ASSERT_EQ(ZQcalcMultipleCdfLogarithmic(3, cache.data(), &a, 0.6), 0);
  EXPECT_NEAR(a, 0.92983588108257232, 1e-12);
  int q;
  ASSERT_EQ(
      ZQcalcMultipleCdfInverseNegativeBinomial(cache.data(), &q, 0.48953221897585459, 3.5, 0.4), 0);
  EXPECT_EQ(q, 4);
  ASSERT_EQ(ZQcalcMultipleCdfInverseHyperGeometric(20, 7, 6, cache.data(), &q, 0.5), 0);
  int q2;
  ZQcalcCdfInverseHyperGeometric(20, 7, 6, &q2, 0.5);
  EXPECT_EQ(q, q2);
}

TEST(CumulativeTables, FactorialHelpers) {
  // 20! is the largest factorial that fits in a signed 64-bit integer.
  EXPECT_EQ(ZQI_getFactorial(20), 2432902008176640000LL);
  EXPECT_EQ(ZQI_getLogOfFactorial(0), 0);
  EXPECT_EQ(ZQI_getLogOfFactorial(1), 0);
  EXPECT_NEAR(ZQI_getLogOfFactorial(30), std::lgamma(31.0), 1e-10);
  EXPECT_EQ(ZQI_isNumberInteger(3.0000000000001), 1);
  // The tolerance works upward from an integer: a value just above 3 counts as whole, a value just
  // below -2 does not.
  EXPECT_EQ(ZQI_isNumberInteger(-2.0000000000001), 0);
  EXPECT_EQ(ZQI_isNumberInteger(2.5), 0);
}

TEST(InterpolatedDiscrete, LinearBetweenNeighbours) {
  double v, a, b;
  ASSERT_EQ(ZQcalcPdfBinomialLI(&v, 2.5, 10, 0.5), 0);
  ZQcalcPdfBinomial(2, 10, &a, 0.5);
  ZQcalcPdfBinomial(3, 10, &b, 0.5);
  EXPECT_NEAR(v, (a + b) / 2, 1e-15);
  // Parameters are interpolated as well: N = 10.5 averages the results for N = 10 and N = 11.
  ZQcalcPdfHyperGeometricLI(&v, 3, 10.5, 8, 5);
  ZQcalcPdfHyperGeometric(3, 10, 8, 5, &a);
  ZQcalcPdfHyperGeometric(3, 11, 8, 5, &b);
  EXPECT_NEAR(v, (a + b) / 2, 1e-14);
  int q10, q11;
  ZQcalcCdfInverseBinomial(10, &q10, 0.6, 0.5);
  ZQcalcCdfInverseBinomial(11, &q11, 0.6, 0.5);
  ZQcalcCdfInverseBinomialLI(&v, 0.6, 10.25, 0.5);
  // n = 10.25 weights the quantile for 11 by 0.25 and the one for 10 by 0.75, so the result can be
  // a fraction.
  EXPECT_NEAR(v, 0.25 * q11 + 0.75 * q10, 1e-14);
  // -0.5 lies between -1, where the mass is 0, and 0, so half of P(0) is expected.
  ZQcalcPdfPoissonLI(&v, -0.5, 2);
  ZQcalcPdfPoisson(0, &a, 2);
  EXPECT_NEAR(v, a / 2, 1e-15);
  // Negative points floor: the cumulative between -2 and -1 is 0.
  for (double x : {-0.5, -1.5, -2.0}) {
    ZQcalcCdfPoissonLI(&v, x, 2);
    EXPECT_NEAR(v, x > -1 ? (x + 1) * a : 0.0, 1e-15) << x;
    ZQcalcCdfGeometricLI(&v, x, 0.3);
    EXPECT_NEAR(v, x > -1 ? (x + 1) * 0.3 : 0.0, 1e-15) << x;
  }
  v = 5;
  EXPECT_EQ(ZQcalcPdfBinomialLI(&v, 1, 3, 1.5), 2348);
  EXPECT_EQ(v, 5);
}

}  // namespace
