// Numerical routines of the distributions against reference values computed
// to 30 digits with an arbitrary-precision library.
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/distrib_numeric.h"

namespace {

// Checks the numerical base of the distributions: log-gamma, incomplete beta and gamma with their
// fault codes, the normal quantile, the root search and the parameter check. The beta and gamma
// routines expect the caller to supply the matching log-beta or log-gamma. This helper computes
// the log-beta from the standard library, so an error in the tested log-gamma cannot hide in those
// comparisons.
double exact_lnbeta(double a, double b) {
  return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

TEST(DistribNumeric, LogGammaAgreesWithLibraryWithinMethodAccuracy) {
  for (double x : {0.5, 1.0, 2.0, 3.7, 6.99, 7.0, 12.5, 150.0, 1e5}) {
    double v = 0;
    EXPECT_EQ(ZQI_calcLogGama(&v, x), 0);
    // ln Gamma is 0 at 1 and 2, where a purely relative tolerance would shrink to 0, so the scale
    // never drops below 1.
    EXPECT_NEAR(v, std::lgamma(x), 1e-10 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
  }
  double lb = 0;
  ZQI_calcLogBetaFunction(&lb, 2.5, 3.5);
  EXPECT_NEAR(lb, exact_lnbeta(2.5, 3.5), 1e-10);
}

TEST(DistribNumeric, IncompleteBetaTable) {
  struct Case {
    double x, a, b, ref;
  } cases[] = {{0.5, 0.5, 0.5, 0.5},
               {0.1, 0.5, 7.5, 0.7837516348627336},
               {0.3, 2.5, 3.5, 0.29675298929566638},
               {0.9, 10, 2, 0.69735688020000009},
               {0.05, 1.5, 40, 0.75211924388235303},
               {0.7, 200, 80, 0.29374688750766786}};
  for (const auto &c : cases) {
    // Starting at -1 proves that the routine writes fault itself on success.
    int fault = -1;
    double lb = exact_lnbeta(c.a, c.b);
    double v = betain_(&c.x, &c.a, &c.b, &lb, &fault);
    EXPECT_EQ(fault, 0);
    EXPECT_NEAR(v, c.ref, 1e-13 * c.ref) << c.x << " " << c.a << " " << c.b;
    // The inverse returns the argument, to the step tolerance of the method
    // (its Newton test stops once the squared step is below about 1e-14).
    double inv = xinbta_(&c.a, &c.b, &lb, &c.ref, &fault);
    EXPECT_EQ(fault, 0);
    EXPECT_NEAR(inv, c.x, 1e-7) << c.a << " " << c.b;
    // The wrapper, with its own log-beta, within that function's accuracy.
    double w = 0;
    EXPECT_EQ(ZQI_calcRegIncompleteBetaFunction(&w, c.x, c.a, c.b), 0);
    EXPECT_NEAR(w, c.ref, 1e-9 * c.ref);
  }
}

TEST(DistribNumeric, IncompleteBetaEdgesAndFaults) {
  double lb = exact_lnbeta(2, 3), a = 2, b = 3, zero = 0, one = 1, bad = 1.5, neg = -1;
  int fault = -1;
  double pa = 2.5, pb = 3.5, lab = exact_lnbeta(2.5, 3.5), alpha = 0.2967529892961456;
  EXPECT_NEAR(xinbta_(&pa, &pb, &lab, &alpha, &fault), 0.3, 1e-10);
  EXPECT_EQ(betain_(&zero, &a, &b, &lb, &fault), 0.0);
  EXPECT_EQ(fault, 0);
  EXPECT_EQ(betain_(&one, &a, &b, &lb, &fault), 1.0);
  EXPECT_EQ(fault, 0);
  betain_(&bad, &a, &b, &lb, &fault);
  // Fault 2 stands for an argument outside 0 to 1 and fault 1 for a bad parameter. The inverse
  // uses 2 in the same way for its probability.
  EXPECT_EQ(fault, 2);
  betain_(&zero, &neg, &b, &lb, &fault);
  EXPECT_EQ(fault, 1);
  xinbta_(&a, &b, &lb, &bad, &fault);
  EXPECT_EQ(fault, 2);
  double w = 42;
  // Both x = 1.5 and a = 0 are invalid here, and 2348 shows that the parameters are checked before
  // x. With valid parameters the same x gives 2347.
  EXPECT_EQ(ZQI_calcRegIncompleteBetaFunction(&w, 1.5, 0, 1), 2348);
  EXPECT_EQ(ZQI_calcRegIncompleteBetaFunction(&w, 1.5, 1, 1), 2347);
  EXPECT_EQ(w, 42);
}

TEST(DistribNumeric, IncompleteGammaTable) {
  struct Case {
    double x, p, ref;
  } cases[] = {{0.5, 1, 0.39346934028736658}, {3, 2.5, 0.6937810815867216},
               {10, 3, 0.99723060428448842},  {0.2, 0.1, 0.87941962679005681},
               {50, 45, 0.77895976737455535}, {100, 120, 0.028230393964865693}};
  for (const auto &c : cases) {
    int fault = -1;
    // For p = 1 the function is 1 - exp(-x), so the first row is 1 - exp(-0.5) = 0.3935.
    double g = std::lgamma(c.p);
    EXPECT_NEAR(gamain_(&c.x, &c.p, &g, &fault), c.ref, 1e-12 * c.ref) << c.x << " " << c.p;
    EXPECT_EQ(fault, 0);
  }
  double x = 0, p = 2, g = 0, negx = -1, negp = -1;
  int fault = -1;
  EXPECT_EQ(gamain_(&x, &p, &g, &fault), 0.0);
  gamain_(&negx, &negp, &g, &fault);
  // Both arguments are negative, and the code for x is the one reported.
  EXPECT_EQ(fault, 2);
}

TEST(DistribNumeric, NormalQuantile) {
  EXPECT_EQ(ZQnormsinv(0.5), 0.0);
  EXPECT_NEAR(ZQnormsinv(0.975), 1.959963984540054, 1e-8);
  EXPECT_NEAR(ZQnormsinv(0.001), -3.090232306167813, 1e-8);
  EXPECT_NEAR(ZQnormsinv(0.999), 3.090232306167813, 1e-8);
  // The ends give 0 instead of an infinity, the same value as the median, so a caller must test
  // for 0 and 1 before the call.
  EXPECT_EQ(ZQnormsinv(0.0), 0.0);
  EXPECT_EQ(ZQnormsinv(1.0), 0.0);
}

TEST(DistribNumeric, BoundedRootSearch) {
  auto phi = [](double x, double *v) {
    *v = 0.5 * std::erfc(-x / std::sqrt(2.0));
    return 0;
  };
  double root = 0;
  int calls = 0;
  // Wraps phi to count evaluations, so a change that slows convergence fails the limit of 14 even
  // if the root is still right.
  auto counted = [&](double x, double *v) {
    ++calls;
    return phi(x, v);
  };
  // The arguments after the function are the target value, the lower and upper bounds, and two
  // start points.
  EXPECT_EQ(zqi_bounded_root(counted, 0.9, -50, 50, 0, 1, &root), 0);
  EXPECT_NEAR(root, 1.2815515655446004, 1e-10);
  EXPECT_LE(calls, 14);
  auto expo = [](double x, double *v) {
    *v = 1 - std::exp(-x);
    return 0;
  };
  EXPECT_EQ(zqi_bounded_root(expo, 0.5, 0, 9999999, 1, 2, &root), 0);
  EXPECT_NEAR(root, std::log(2.0), 1e-12);
  // Start points far outside the domain: surrogate steps bring them in.
  EXPECT_EQ(zqi_bounded_root(expo, 0.5, 0, 10, 30, 40, &root), 0);
  EXPECT_NEAR(root, std::log(2.0), 1e-12);
  // A function without a root in the domain hits the step limit.
  auto flat = [](double, double *v) {
    *v = 1;
    return 0;
  };
  EXPECT_EQ(zqi_bounded_root(flat, 0.0, 0, 1, 0.2, 0.4, &root), 2349);
}

TEST(DistribNumeric, RootFinderSingleSteps) {
  // A start point that is already a root finishes without moving.
  double P[4] = {0.25, 0.5, 0, 0}, V[4] = {1e-18, 0.3, 0, 0}, S[4] = {0, 0, 0, 0};
  int F[4] = {-1, 1, 0, 0};
  rooter_(P, V, S, F);
  EXPECT_EQ(F[3], 0);
  EXPECT_EQ(P[0], 0.25);
  // Both start points outside with equal surrogates: trial -4 x (16 at 0).
  double P2[4] = {3, 5, 0, 0}, V2[4] = {0, 0, 0, 0}, S2[4] = {2, 2, 0, 0};
  int F2[4] = {0, 0, 0, 0};
  rooter_(P2, V2, S2, F2);
  EXPECT_EQ(F2[3], 1);
  EXPECT_EQ(P2[0], -12);
  // Multiplying a start point of 0 by -4 would not move it, so the fixed trial 16 is used.
  double P3[4] = {0, 5, 0, 0}, S3[4] = {2, 2, 0, 0};
  int F3[4] = {0, 0, 0, 0};
  rooter_(P3, V2, S3, F3);
  EXPECT_EQ(P3[0], 16);
}

TEST(DistribNumeric, ParameterCheckTable) {
  struct Case {
    int type;
    // The vector's length is passed as the parameter count, so a row can also test a wrong count:
    // type 815 with two values gives 2355.
    std::vector<double> p;
    // 0 accepts the parameters, 2348 refuses a value and 2341 refuses the type itself, whatever
    // its parameters.
    int code;
  } cases[] = {
      {815, {0, 10, 5}, 0},
      {815, {0, 10, 11}, 2348},
      {815, {0, 10}, 2355},
      {999, {}, 2341},
      {711, {-5}, 0},
      {703, {1}, 2341},
      {712, {1}, 2341},
      {701, {3, 0.5}, 0},
      {701, {3, 1.5}, 2348},
      {704, {2, 1}, 2348},
      {705, {1}, 0},
      {705, {0}, 2348},
      {706, {0}, 0},
      {707, {1}, 2348},
      {708, {1, 2, -1}, 2348},
      {801, {1, 0}, 2348},
      {811, {0, 0}, 0},
      {811, {0, -1}, 2348},
      {809, {0, 0}, 2348},
      {803, {0}, 2348},
      {816, {2, 1}, 2348},
      {817, {0, 1}, 2348},
      {817, {1, 0}, 0},
      {819, {1, 1, 0}, 2348},
      {820, {0.02}, 2348},
      {820, {2}, 0},
      {813, {}, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ZQI_checkContDistrib(c.type, c.p.data(), static_cast<int>(c.p.size())), c.code)
        << c.type;
}

}  // namespace
