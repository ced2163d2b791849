// Continuous distributions against reference values computed to 30 digits
// with an arbitrary-precision library, and their documented edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "funcs/distributions.h"

namespace {

// One row gives a family name, a point x, its parameters and the expected density and cumulative
// probability. The length and order of p must match the family's ZQ_FAMILY line in eval: one value
// for t, two for normal, three for tri.
struct Ref {
  std::string family;
  double x;
  std::vector<double> p;
  double pdf, cdf;
};

// Scale comes before shape for gamma, weibull and pareto, and tri takes low, high, mode. The tri
// row can be checked by hand: below the mode the density is 2 * 2 / (5 * 3) and the cumulative 2 *
// 2 / (5 * 3), both 4/15.
const Ref kRefs[] = {
    {"normal", 1.3, {0.5, 2.0}, 0.18413507015166165, 0.65542174161032417},
    {"normal", -2.2, {0, 1}, 0.035474592846231421, 0.013903447513498604},
    {"lognormal", 2.5, {0.3, 0.8}, 0.14825587554199163, 0.77945782551163639},
    {"cauchy", 1.5, {0.5, 2.0}, 0.12732395447351627, 0.64758361765043327},
    {"gumbel", 1.2, {0.4, 1.5}, 0.2175243107902093, 0.55618949774845412},
    {"laplace", -0.7, {0.2, 1.3}, 0.19246920013868081, 0.25020996018028506},
    {"logistic", 2.0, {1.0, 0.5}, 0.20998717080701303, 0.88079707797788244},
    {"t", 1.7, {5}, 0.096607948713911815, 0.92506160657583805},
    {"t", -0.4, {2.5}, 0.32458704752784448, 0.36040963446536149},
    {"t", 2.2, {30}, 0.03894572513297874, 0.98217578000158211},
    {"chisq", 3.5, {4}, 0.15205220051913949, 0.5221216555112759},
    {"chisq", 0.8, {1}, 0.29898353991820494, 0.62890663047730244},
    {"chisq", 25, {17}, 0.022383087993915228, 0.90529039038574117},
    {"gamma", 2.0, {1.5, 3.2}, 0.13651746699607979, 0.12117822419551718},
    {"gamma", 0.3, {2.0, 0.7}, 0.58574049333612823, 0.2744635598902793},
    {"beta", 0.3, {2.5, 3.5}, 1.8297671231132142, 0.29675298929566638},
    {"beta", 0.9, {0.5, 0.5}, 1.0610329539459691, 0.79516723530086657},
    {"beta", 0.05, {1.5, 12}, 6.1500374606717198, 0.2604265641595906},
    {"expo", 0.7, {2.5}, 0.43443485862611282, 0.82622605654955487},
    {"F", 1.5, {5, 10}, 0.28645862666105673, 0.72671348452422972},
    {"F", 0.6, {2, 7}, 0.49065795490552593, 0.42522925282495559},
    {"F", 3.0, {8, 3}, 0.075869193381767687, 0.80180866737794024},
    {"weibull", 1.1, {2.0, 1.7}, 0.38948568982935514, 0.30366424208094588},
    {"pareto", 3.0, {1.5, 2.5}, 0.14731391274719738, 0.8232233047033631},
    {"tri", 2.0, {0.0, 5.0, 3.0}, 0.26666666666666666, 0.26666666666666666},
    {"uniform", 1.5, {1, 4}, 0.33333333333333333, 0.16666666666666667},
};

// kind 0 density, 1 cumulative, 2 quantile
int eval(const Ref &r, int kind, double arg, double *out) {
  const auto &p = r.p;
  const std::string &f = r.family;
// The macro pastes fn onto three library prefixes, so the t line with kind 1 becomes
// ZQcalcCdfStudentsT(out, arg, p[0]). A name that matches no line falls through to -1, which the
// caller's check against 0 reports.
#define ZQ_FAMILY(name, fn, ...)                                \
  if (f == name) {                                              \
    if (kind == 0) return ZQcalcPdf##fn(out, arg, __VA_ARGS__); \
    if (kind == 1) return ZQcalcCdf##fn(out, arg, __VA_ARGS__); \
    return ZQcalcCdfInverse##fn(out, arg, __VA_ARGS__);         \
  }
  ZQ_FAMILY("normal", Normal, p[0], p[1])
  ZQ_FAMILY("lognormal", LogNormal, p[0], p[1])
  ZQ_FAMILY("cauchy", Cauchy, p[0], p[1])
  ZQ_FAMILY("gumbel", Gumbel, p[0], p[1])
  ZQ_FAMILY("laplace", Laplace, p[0], p[1])
  ZQ_FAMILY("logistic", Logistic, p[0], p[1])
  ZQ_FAMILY("t", StudentsT, p[0])
  ZQ_FAMILY("chisq", ChiSquare, p[0])
  ZQ_FAMILY("gamma", Gamma, p[0], p[1])
  ZQ_FAMILY("beta", Beta, p[0], p[1])
  ZQ_FAMILY("expo", Exponential, p[0])
  ZQ_FAMILY("F", FDist, p[0], p[1])
  ZQ_FAMILY("weibull", Weibull, p[0], p[1])
  ZQ_FAMILY("pareto", Pareto, p[0], p[1])
  ZQ_FAMILY("tri", Triangular, p[0], p[1], p[2])
  ZQ_FAMILY("uniform", Uniform, p[0], p[1])
#undef ZQ_FAMILY
  return -1;
}

TEST(ContinuousDistributions, ReferenceDensityCumulativeAndQuantile) {
  for (const auto &r : kRefs) {
    // Names the row in any failure message, since all rows share the same assertions.
    SCOPED_TRACE(r.family + " x=" + std::to_string(r.x));
    double v = -1;
    ASSERT_EQ(eval(r, 0, r.x, &v), 0);
    // The tolerance is relative, so small densities are held to the same ten digits as large ones.
    EXPECT_NEAR(v, r.pdf, 1e-10 * r.pdf);
    ASSERT_EQ(eval(r, 1, r.x, &v), 0);
    EXPECT_NEAR(v, r.cdf, 1e-10 * r.cdf);
    // The quantile inverts the cumulative probability (the normal family's
    // rational approximation is good to about 1e-9).
    ASSERT_EQ(eval(r, 2, r.cdf, &v), 0);
    // The tolerance is absolute up to |x| = 1 and relative beyond: 1e-8 at x = 0.05, 2.5e-7 at x =
    // 25.
    EXPECT_NEAR(v, r.x, 1e-8 * std::max(1.0, std::fabs(r.x)));
  }
}

TEST(ContinuousDistributions, ClosedFormEdgeCases) {
  double v = -5;
  ZQcalcCdfNormal(&v, 9, 0, 1);
  EXPECT_EQ(v, 1);
  // The true value at -9 is about 1e-19, which a double can hold, so an exact 0 shows that the
  // tail is cut off.
  ZQcalcCdfNormal(&v, -9, 0, 1);
  EXPECT_EQ(v, 0);
  ZQcalcCdfNormal(&v, 3, 3, 2);
  EXPECT_EQ(v, 0.5);
  // A zero deviation is accepted as a spike: 1e30 stands in for infinity at the mean, and the
  // density is 0 elsewhere.
  ZQcalcPdfNormal(&v, 3, 3, 0);
  EXPECT_EQ(v, 1e30);
  ZQcalcPdfNormal(&v, 3.1, 3, 0);
  EXPECT_EQ(v, 0);
  // The 7 is a marker: both refused calls must return their code and leave the output alone.
  v = 7;
  EXPECT_EQ(ZQcalcPdfNormal(&v, 0, 0, -1), 2346);
  EXPECT_EQ(ZQcalcCdfInverseNormal(&v, 1.5, 0, 1), 2344);
  EXPECT_EQ(v, 7);
  // Probability 1 maps to a finite limit, 8.19998 deviations above the mean, here about 26.4.
  ZQcalcCdfInverseNormal(&v, 1, 10, 2);
  EXPECT_EQ(v, 10 + 2 * 8.199980227013494);
  ZQcalcCdfInverseLaplace(&v, 0.5, 1.5, 2);
  EXPECT_DOUBLE_EQ(v, 1.5);
  ZQcalcCdfInverseLaplace(&v, 0, 1.5, 2);
  EXPECT_EQ(v, 1.5 - 35.23192357547063 * 2);
  v = 7;
  // The Laplace density has a kink at its location, so there is no derivative at x = 1 and the
  // output keeps its marker. The triangular case at its mode returns the same code but does write
  // 0.
  EXPECT_EQ(ZQcalcFirstPdfDerivativeLaplace(&v, 1, 1, 2), 2345);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(ZQcalcFirstPdfDerivativeTriangular(&v, 3, 0, 5, 3), 2345);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQcalcFirstPdfDerivativeLogNormal(&v, 0, 0, -1), 2347);
  ZQcalcPdfUniform(&v, 4, 1, 4);
  EXPECT_DOUBLE_EQ(v, 1.0 / 3);
  ZQcalcCdfUniform(&v, 4, 1, 4);
  EXPECT_EQ(v, 1);
  // With the mode at the low end the density falls in a line from 0.2 at 0 to 0 at 10, hence 0.1
  // halfway. A mode of 11 lies outside the range and is refused.
  ZQcalcPdfTriangular(&v, 5, 0, 10, 0);
  EXPECT_DOUBLE_EQ(v, 0.1);
  EXPECT_EQ(ZQcalcPdfTriangular(&v, 5, 0, 10, 11), 2348);
  ZQcalcCdfInverseGumbel(&v, std::exp(-1.0), 0, 1);
  EXPECT_NEAR(v, 0, 1e-15);
  // The formula would give about 8e-16 here, so the exact 0 comes from a cut-off.
  ZQcalcPdfCauchy(&v, 2e7, 0, 1);
  EXPECT_EQ(v, 0);
  double lo, hi;
  ZQcalcLimitingXLaplace(&lo, &hi);
  EXPECT_GT(lo, 0);
  ASSERT_EQ(ZQcalcLimitingXGumbel(&lo, &hi), 0);
  // Both limits are standardized points, left and right, where the Gumbel density has dropped to
  // 1e-13.
  for (double z : {lo, hi}) EXPECT_NEAR(std::exp(-z) * std::exp(-std::exp(-z)), 1e-13, 2e-16);
  // Derivatives against central differences of the density.
  struct D {
    int (*pdf)(double *, double, double, double);
    int (*deriv)(double *, double, double, double);
    double x, a, b;
  } ders[] = {{ZQcalcPdfCauchy, ZQcalcFirstPdfDerivativeCauchy, 0.7, 0.2, 1.3},
              {ZQcalcPdfGumbel, ZQcalcFirstPdfDerivativeGumbel, 0.7, 0.2, 1.3},
              {ZQcalcPdfLaplace, ZQcalcFirstPdfDerivativeLaplace, 0.7, 0.2, 1.3},
              {ZQcalcPdfLogistic, ZQcalcFirstPdfDerivativeLogistic, 0.7, 0.2, 1.3},
              {ZQcalcPdfLogNormal, ZQcalcFirstPdfDerivativeLogNormal, 1.7, 0.2, 0.6},
              {ZQcalcPdfWeibull, ZQcalcFirstPdfDerivativeWeibull, 1.7, 2.0, 1.6}};
  // The step of 1e-6 must not straddle a kink: the Laplace point 0.7 is well away from its
  // location 0.2.
  for (const auto &d : ders) {
    double f1, f0, g;
    d.pdf(&f1, d.x + 1e-6, d.a, d.b);
    d.pdf(&f0, d.x - 1e-6, d.a, d.b);
    ASSERT_EQ(d.deriv(&g, d.x, d.a, d.b), 0);
    EXPECT_NEAR(g, (f1 - f0) / 2e-6, 1e-7);
  }
}

TEST(ContinuousDistributions, SpecialFamilyEdgeCases) {
  double v;
  // With both parameters below 1 the density is unbounded at the ends, and 1e30 again stands for
  // infinity.
  ZQcalcPdfBeta(&v, 0, 0.5, 0.5);
  EXPECT_EQ(v, 1e30);
  ZQcalcPdfBeta(&v, 0, 2, 3);
  EXPECT_EQ(v, 0);
  ZQcalcPdfBeta(&v, 0.5, 1, 1);
  EXPECT_NEAR(v, 1, 1e-9);
  // The density is cut only outside [0, 1]: near the ends it is the formula.
  ZQcalcPdfBeta(&v, 1e-14, 2, 3);
  // For parameters 2 and 3 the density is 12 x (1 - x)^2, which is 1.2e-13 at this point.
  EXPECT_NEAR(v, 12 * 1e-14, 1e-22);
  ZQcalcPdfBeta(&v, 1, 1, 3);
  EXPECT_EQ(v, 0);
  ZQcalcPdfBeta(&v, 0, 1, 3);
  EXPECT_NEAR(v, 3, 1e-9);
  ZQcalcPdfBeta(&v, 1.2, 2, 3);
  EXPECT_EQ(v, 0);
  ZQcalcCdfBeta(&v, 1e-14, 0.5, 0.5);
  // With both parameters 0.5 the cumulative is 2/pi asin(sqrt(x)), and sqrt(1e-14) is 1e-7.
  EXPECT_NEAR(v, 2 / M_PI * std::asin(1e-7), 1e-15);
  ZQcalcCdfInverseBeta(&v, 0, 2, 3);
  EXPECT_EQ(v, 0);
  ZQcalcCdfInverseBeta(&v, 1, 2, 3);
  EXPECT_EQ(v, 1);
  // The probability 5 and the parameter 0 are both out of range, so this fixes which code is
  // returned when the two errors meet.
  EXPECT_EQ(ZQcalcCdfInverseBeta(&v, 5, 0, 3), 2343);
  // The point is scale times shape, the mean, where a gamma with so large a shape is almost
  // symmetric.
  ZQcalcCdfGamma(&v, 1e15 * 2, 2, 1e15);
  EXPECT_NEAR(v, 0.5, 1e-15);
  ZQcalcCdfGamma(&v, 40, 1, 1);
  EXPECT_EQ(v, 1);
  ZQcalcCdfGamma(&v, 1, 1, 1);
  EXPECT_NEAR(v, 1 - std::exp(-1.0), 1e-12);
  ZQcalcCdfInverseGamma(&v, 0, 1, 1);
  EXPECT_EQ(v, 0);
  // Probability 0 gives exactly 0 for shape 1 but a tiny positive number for shape 2.
  ASSERT_EQ(ZQcalcCdfInverseGamma(&v, 0, 1, 2), 0);
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 1e-9);
  // The exponential density at 0 is the rate.
  ZQcalcPdfExponential(&v, 0, 2.5);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(ZQcalcPdfExponential(&v, -1, 2.5), 0);
  EXPECT_EQ(v, 0);
  double hi;
  // The first argument picks the side: 1 gives the upper limit and 2 the lower. Just past them the
  // cumulative is exactly 1 or 0.
  ASSERT_EQ(ZQcalcLimitingXFDist(1, &hi, 5, 10), 0);
  ZQcalcCdfFDist(&v, hi * 1.01, 5, 10);
  EXPECT_EQ(v, 1);
  double lo;
  ASSERT_EQ(ZQcalcLimitingXFDist(2, &lo, 5, 10), 0);
  ZQcalcCdfFDist(&v, lo * 0.99, 5, 10);
  EXPECT_EQ(v, 0);
  ZQcalcCdfInverseStudentsT(&v, 0.5, 4);
  EXPECT_NEAR(v, 0, 1e-9);
  double tlo, thi;
  ZQcalcLimitingXStudentsT(&tlo, &thi, 4);
  ZQcalcCdfInverseStudentsT(&v, 0, 4);
  EXPECT_EQ(v, tlo);
  // A point far in the tail gets a code of its own along with the 0, while a point below the scale
  // is a normal call with density 0.
  EXPECT_EQ(ZQcalcPdfPareto(&v, 1e7, 1, 1), 2353);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQcalcPdfPareto(&v, 0.5, 1, 1), 0);
  EXPECT_EQ(v, 0);
  ZQcalcPdfWeibull(&v, 0, 0, 2);
  EXPECT_EQ(v, 1e30);
  ZQcalcPdfWeibull(&v, 1, 0, 2);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQcalcPdfWeibull(&v, 1, -1, 0), 2343);
  EXPECT_EQ(ZQcalcLimitingXGamma(&v, 1, 0.5, 2), 2351);
  EXPECT_EQ(ZQcalcCdfInverseChiSquare(&v, 0.5, 0), 2348);
}

TEST(StableParetian, ClosedFormLimitsAndSymmetry) {
  double v, w;
  ZQcalcPdfStableParetian(&v, 0, 2);
  // Index 2 is a normal distribution with variance 2, not 1, so its peak is 1 / sqrt(4 pi). Index
  // 1 is the Cauchy distribution.
  EXPECT_NEAR(v, 1 / (2 * std::sqrt(M_PI)), 1e-14);
  ZQcalcPdfStableParetian(&v, 0, 1);
  EXPECT_NEAR(v, 1 / M_PI, 1e-14);
  ZQcalcPdfStableParetian(&v, 0, 1.5);
  // At 0 the density has the closed form Gamma(1 + 1/a) / pi for index a.
  EXPECT_NEAR(v, std::tgamma(1 + 1 / 1.5) / M_PI, 1e-10);
  ZQcalcPdfStableParetian(&v, 1, 1.01);
  // Index 1.01 is compared with the Cauchy density at 1, and the wide tolerance covers the real
  // difference between the two.
  EXPECT_NEAR(v, 1 / (2 * M_PI), 5e-3);
  // One index on each side of 1.
  for (double a : {0.5, 1.5}) {
    ZQcalcCdfStableParetian(&v, 0, a);
    EXPECT_EQ(v, 0.5);
    ZQcalcCdfStableParetian(&v, 2.3, a);
    ZQcalcCdfStableParetian(&w, -2.3, a);
    EXPECT_NEAR(v + w, 1, 1e-12);
  }
  ZQcalcCdfStableParetian(&v, 1, 1.5);
  EXPECT_NEAR(v, 0.7563, 2e-4);
  ZQcalcCdfStableParetian(&v, 100, 0.5);
  EXPECT_NEAR(v, 0.9617, 2e-4);
  // The density integrates to the distribution: compare with a difference.
  double f1, f0;
  ZQcalcCdfStableParetian(&f1, 1.5 + 1e-4, 1.5);
  ZQcalcCdfStableParetian(&f0, 1.5 - 1e-4, 1.5);
  ZQcalcPdfStableParetian(&v, 1.5, 1.5);
  EXPECT_NEAR(v, (f1 - f0) / 2e-4, 1e-4);
  ZQcalcCdfInverseStableParetian(&v, 0.9, 1.5);
  ZQcalcCdfInverseStableParetian(&w, 0.1, 1.5);
  // Symmetry makes the 0.9 and 0.1 quantiles opposite, and the next call takes the 0.9 quantile
  // back through the cumulative.
  EXPECT_NEAR(v, -w, 1e-9);
  ZQcalcCdfStableParetian(&f1, v, 1.5);
  EXPECT_NEAR(f1, 0.9, 1e-9);
  ZQcalcCdfInverseStableParetian(&v, 0.5, 1.5);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ZQcalcCdfInverseStableParetian(&v, 1.2, 1.5), 2347);
  EXPECT_EQ(ZQcalcCdfInverseStableParetian(&v, 0.5, 0.01), 2348);
}

}  // namespace
