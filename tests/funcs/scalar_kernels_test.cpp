// Scalar kernels: powers, composite operators, rounding, random numbers,
// probability and queueing functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "funcs/scalar_kernels.h"

namespace {

// Checks numeric kernels against closed forms, the standard library, direct summation and central
// differences. Several kernels share one calling pattern: a selector of 1 asks for the value and 2
// also for a directional derivative, whose direction is given by one tangent per input; results go
// through pointers, and the return value is 0, or 11 when an input is outside the domain or the
// result overflows. Small reference functions next to the tests recompute the probability and
// queueing results by independent formulas.
const double kNumbers[5] = {0, 0, 1e30, 1e15, 5e-15};

TEST(PowerKernel, GuardsAndDerivatives) {
  double v = -1, d = -1, dx = -1, dp = -1;
  EXPECT_EQ(CalcPower(2, kNumbers, &v, &d, &dx, &dp, 0, 0.5, 1, 0), 0);
  EXPECT_EQ(v, 0);
  // The slope of x^0.5 is infinite at 0, so the kernel evaluates it at 5e-15, the last entry of
  // kNumbers, and caps it at 1e30. Here that gives about 1.4e7.
  EXPECT_DOUBLE_EQ(dx, std::min(std::pow(5e-15, 0.5) / 5e-15, 1e30));
  EXPECT_EQ(CalcPower(1, kNumbers, &v, &d, &dx, &dp, 0, 0, 1, 0), 11);
  // A negative base is refused with a fractional exponent but accepted with a whole one, as the
  // next call shows with (-2)^3 = -8.
  EXPECT_EQ(CalcPower(1, kNumbers, &v, &d, &dx, &dp, -8, 1.0 / 3, 1, 0), 11);
  EXPECT_EQ(CalcPower(1, kNumbers, &v, &d, &dx, &dp, -2, 3, 1, 0), 0);
  EXPECT_EQ(v, -8);
  EXPECT_EQ(CalcPower(1, kNumbers, &v, &d, &dx, &dp, 10, 400, 1, 0), 11);
  EXPECT_EQ(v, 1.7976931348623157e308);
  // The overflow status is the same with selector 0, but the value is 0 and not the largest
  // double.
  EXPECT_EQ(CalcPower(0, kNumbers, &v, &d, &dx, &dp, 10, 400, 1, 0), 11);
  EXPECT_EQ(v, 0);
  // Underflow is no error: 0.1^400 quietly becomes 0.
  EXPECT_EQ(CalcPower(1, kNumbers, &v, &d, &dx, &dp, 0.1, 400, 1, 0), 0);
  EXPECT_EQ(v, 0);
  // Directional derivative of x^p along (tx, tp) at (2, 3).
  EXPECT_EQ(CalcPower(2, kNumbers, &v, &d, &dx, &dp, 2, 3, 0.5, 2), 0);
  EXPECT_DOUBLE_EQ(dx, 12);
  EXPECT_DOUBLE_EQ(dp, 8 * std::log(2.0));
  // The tangents weigh the two partial derivatives: 0.5 * 12 + 2 * 5.545 is about 17.09.
  EXPECT_DOUBLE_EQ(d, 0.5 * 12 + 2 * 8 * std::log(2.0));
}

TEST(CompositeKernels, ValuesAndGuards) {
  EXPECT_EQ(CalcPowerUtility(0, 1), -1e30);  // ln x near 0 is very negative
  // A zero base is replaced by 2.22e-14 before (x^(1-g) - 1) / (1 - g) is formed, giving about
  // -4.5e13. Exponent 1 would divide by zero there and takes the logarithm instead.
  EXPECT_DOUBLE_EQ(CalcPowerUtility(0, 2), (1 / 2.220446049250313e-14 - 1) / -1);
  EXPECT_DOUBLE_EQ(CalcPowerUtility(4, 1), std::log(4.0));
  EXPECT_DOUBLE_EQ(CalcPowerUtility(4, 0.5), 2 * (2 - 1));
  // Equal arguments make (a - b) / ln(a / b) a 0 / 0, so the limit, their common value, is
  // returned.
  EXPECT_EQ(CalcLMTD(3, 3), 3);
  EXPECT_EQ(CalcLMTD(0, 5), 0);
  EXPECT_EQ(CalcRLMTD(0, 5), 1e30);
  EXPECT_DOUBLE_EQ(CalcLMTD(4, 1), 3 / std::log(4.0));
  EXPECT_DOUBLE_EQ(CalcRLMTD(4, 1), std::log(4.0) / 3);
  // x / (5 - x) is convex all the way up to 5, so there is no inflection point and 1e30 stands for
  // none.
  EXPECT_EQ(xpowdivab_inflection_point(1, 5), 1e30);
  double ip = xpowdivab_inflection_point(0.5, 2);
  // The second derivative of x^a / (b - x) changes sign there.
  auto f = [](double x) { return CalcXPOWDIVAB(x, 0.5, 2); };
  auto f2 = [&](double x) { return (f(x + 1e-4) - 2 * f(x) + f(x - 1e-4)) / 1e-8; };
  EXPECT_LT(f2(ip - 0.01) * f2(ip + 0.01), 0);
  // At 0 the quotient (e^x - 1) / x is 0 / 0, and the kernel returns its limit 1.
  EXPECT_EQ(CalcEXPMODIV(0), 1);
  EXPECT_DOUBLE_EQ(CalcEXPMODIV(1), std::exp(1.0) - 1);
  EXPECT_EQ(CalcSignPower(-8, 1.0 / 3), -2);
  // Tiny bases are flushed to 0, although 1e-32 would be representable.
  EXPECT_EQ(CalcSignPower(1e-16, 2), 0);
  // Both results fit the second argument raised to the first: 4^-2 = 1/16 and 4^0 = 1.
  EXPECT_EQ(PowerXN(-2, 4), 1.0 / 16);
  EXPECT_EQ(PowerXN(0, 4), 1);
  // Inverse hyperbolics stay finite for large negative arguments.
  EXPECT_DOUBLE_EQ(ASinh(-1e10), -std::asinh(1e10));
  EXPECT_TRUE(std::isfinite(ASinh(-1e200)));
  EXPECT_DOUBLE_EQ(ACosh(1e200), std::acosh(1e200));
  // The tanh derivatives neither overflow nor lose their sign far out.
  EXPECT_EQ(zqi_tanh_d1(1000), 0);
  EXPECT_NEAR(zqi_tanh_d1(20), 4 * std::exp(-40.0), 1e-30);  // 1 - tanh^2 cancels to 0 here
  EXPECT_NEAR(zqi_tanh_d1(0.3), 1 - std::pow(std::tanh(0.3), 2), 1e-15);
  EXPECT_NEAR(zqi_tanh_d2(-0.7), -2 * std::tanh(-0.7) * (1 - std::pow(std::tanh(-0.7), 2)), 1e-15);
}

TEST(CompositeKernels, LmtdInverse) {
  for (int sel : {0, 1}) {
    // The target is computed from the known x = 5, so the inverse has to find its way back to 5
    // for the mean and for its reciprocal.
    double y = 2, target = sel ? CalcRLMTD(5, y) : CalcLMTD(5, y);
    double x = -100;  // outside: restarts from the middle
    EXPECT_EQ(CalcLMTD_inverse(sel, &x, target, y, 0.5, 20), 0);
    EXPECT_NEAR(x, 5, 1e-8) << sel;
  }
}

TEST(RoundingKernels, Table) {
  // Halves round away from zero. Up means away from zero and down means towards it, whatever the
  // sign: -1.21 goes up to -1.3 and -1.29 down to -1.2. Negative digits round left of the decimal
  // point, and a value that already fits, such as 1.2, stays.
  struct Case {
    int kind;  // 0 round, 1 up, 2 down
    double x, digits, want;
  } cases[] = {{0, 2.5, 0, 3},   {0, -2.5, 0, -3},    {0, 1234.5678, -2, 1200}, {0, 0.125, 2, 0.13},
               {0, 0, 3, 0},     {0, 1.44, 1, 1.4},   {1, 1.21, 1, 1.3},        {1, -1.21, 1, -1.3},
               {1, 1.2, 1, 1.2}, {2, -1.29, 1, -1.2}, {2, 1299, -2, 1200},      {2, 0, 1, 0}};
  for (const auto &c : cases) {
    double v = -99;
    if (c.kind == 0) CalcRound(&v, c.x, c.digits);
    if (c.kind == 1) CalcRoundUp(&v, c.x, c.digits);
    if (c.kind == 2) CalcRoundDown(&v, c.x, c.digits);
    EXPECT_NEAR(v, c.want, 1e-12) << c.kind << " " << c.x << " " << c.digits;
  }
}

TEST(RoundingKernels, FloorAndIntegerPart) {
  // Both kernels snap a value within rounding error of an integer to that integer, so
  // 2.9999999999999996 gives 3. Otherwise the first drops the fraction (-2.5 to -2) and the second
  // goes down (-2.5 to -3).
  struct Case {
    double x, floor_toward_zero, int_part;
  } cases[] = {{2.9999999999999996, 3, 3},
               {-2.5, -2, -3},
               {0, 0, 0},
               {-2, -2, -2},
               {2.5, 2, 2},
               {-0.3, 0, -1},
               {-2.9999999999999996, -3, -3}};
  for (const auto &c : cases) {
    double v, flag = 0;
    CalcFloor(&c.x, &v, &flag);
    EXPECT_EQ(v, c.floor_toward_zero) << c.x;
    EXPECT_EQ(flag, 1.0);
    CalcInt(&c.x, &v, nullptr);
    EXPECT_EQ(v, c.int_part) << c.x;
  }
}

TEST(RandomKernel, DependsOnlyOnTheSeedFraction) {
  double s1 = 0.25, s2 = -3.25, v1, v2;
  CalcRand(1, &s1, &v1);
  CalcRand(1, &s2, &v2);
  EXPECT_EQ(v1, v2);
  // The seed is rewritten in place as its positive fraction: -3.25 loses both its sign and its
  // whole part.
  EXPECT_EQ(s2, 0.25);
  // Two Lehmer steps from state 2^29 (0.25 * 2^31).
  uint64_t s = 536870912ull;
  // The state is below 2^31 and the multiplier below 2^30, so the product fits in 64 bits and the
  // remainder is exact.
  s = s * 742938285ull % 2147483647ull;
  EXPECT_EQ(v1, static_cast<double>(s) * 4.656612873077393e-10);
  double whole = 7, v3;
  CalcRand(1, &whole, &v3);
  // A whole seed has fraction 0, and a zero state would stay 0 under multiplication. The result
  // equals one step from state 1.
  EXPECT_EQ(v3, 742938285.0 * 4.656612873077393e-10);
}

TEST(ProbabilityKernels, ErfAgainstLibrary) {
  for (double x : {0.0, 1e-5, 0.3, 0.46875, 0.5, 1.2, 3.9, 4.0, 4.5, 6.0, 30.0}) {
    EXPECT_NEAR(ZQerf(x), std::erf(x), 2e-16 + 1e-15 * std::fabs(std::erf(x))) << x;
    EXPECT_EQ(ZQerf(-x), -ZQerf(x));
  }
  EXPECT_EQ(ZQerf(30), 1.0);
}

TEST(ProbabilityKernels, LogGammaAndDerivative) {
  for (double x : {0.3, 0.9995, 1.0, 1.0004, 2.0, 2.0007, 3.5, 7.5, 40.0}) {
    double v, d, t = 1;
    EXPECT_EQ(CalcLogGama(2, &x, &t, &v, &d), 0);
    EXPECT_NEAR(v, std::lgamma(x), 1e-10) << x;
    double h = 1e-6, lo, hi;
    double xl = x - h, xh = x + h;
    CalcLogGama(1, &xl, &t, &lo, nullptr);
    CalcLogGama(1, &xh, &t, &hi, nullptr);
    // Close to 1 and 2 only the value is checked; the derivative is compared for the other points.
    if (std::fabs(x - 1) > 0.002 && std::fabs(x - 2) > 0.002) {
      EXPECT_NEAR(d, (hi - lo) / (2 * h), 1e-6) << x;
    }
  }
  double zero = 0, big = 1e40, v, d, t = 1;
  EXPECT_EQ(CalcLogGama(1, &zero, &t, &v, &d), 11);
  EXPECT_EQ(v, 16.63555);
  EXPECT_EQ(d, -12500000);
  CalcLogGama(1, &big, &t, &v, nullptr);
  // The argument is capped at 1e31, so 1e40 gives the same value as 1e31.
  EXPECT_NEAR(v, std::lgamma(1e31), 1e-10 * std::lgamma(1e31));
}

TEST(ProbabilityKernels, StandardNormal) {
  double z = 0, c, p, l;
  CalcPSNrml(&z, &c, &p, &l);
  EXPECT_EQ(c, 0.5);
  EXPECT_EQ(p, 0.3989422804014327);
  EXPECT_EQ(l, 0.3989422804014327);
  z = 40;
  CalcPSNrml(&z, nullptr, nullptr, &l);
  // The true loss at 40 is too small for a double, and the kernel returns a tiny positive floor
  // instead of 0.
  EXPECT_EQ(l, 4.450147717014403e-308);
  z = -1.3;
  CalcPSNrml(&z, &c, nullptr, &l);
  EXPECT_NEAR(c, 0.5 * std::erfc(1.3 / std::sqrt(2.0)), 1e-15);
  // The loss is density(z) - z * (1 - c), which for z = -1.3 becomes density + 1.3 * (1 - c).
  EXPECT_NEAR(l, std::exp(-0.845) / std::sqrt(2 * M_PI) + 1.3 * (1 - c), 1e-14);
  // The AS 70 quantile, its derivative and the saturated tails.
  double mean = 3, sd = 2, one = 1, zerot = 0, q, dq;
  for (double pr : {0.01, 0.3, 0.5, 0.8, 0.999}) {
    CalcNormInv(2, &pr, &mean, &sd, &one, &zerot, &zerot, &q, &dq);
    double cdf = 0.5 * std::erfc(-((q - 3) / 2) / std::sqrt(2.0));
    EXPECT_NEAR(cdf, pr, 1e-8 * std::max(1.0, pr)) << pr;
    double dens = std::exp(-0.5 * std::pow((q - 3) / 2, 2)) / (2 * std::sqrt(2 * M_PI));
    // The slope of a quantile is the reciprocal of the density at that quantile.
    EXPECT_NEAR(dq, 1 / dens, 2e-6 / dens) << pr;
  }
  double tiny = 1e-19, whole = 1;
  CalcNormInv(1, &tiny, &mean, &sd, &one, &zerot, &zerot, &q, nullptr);
  // The standard quantile saturates at -1e30 and is then scaled by the deviation 2 and shifted by
  // the mean 3.
  EXPECT_EQ(q, 3 - 2e30);
  CalcNormInv(1, &whole, &mean, &sd, &one, &zerot, &zerot, &q, nullptr);
  EXPECT_EQ(q, 3 + 2e30);
}

// Poisson cumulative probability and loss by direct summation.
void poisson_ref(double lam, int n, double x, double *cdf, double *loss) {
  double c = 0, l = 0;
  for (int k = 0; k < 4000; ++k) {
    // Working with logarithms keeps each term finite: 400^410 alone would overflow a double.
    double p = std::exp(-lam + k * std::log(lam) - std::lgamma(k + 1.0));
    if (k <= n) c += p;
    if (k > x) l += (k - x) * p;
  }
  *cdf = c, *loss = l;
}

TEST(ProbabilityKernels, PoissonLossAndInterpolatedProbability) {
  struct Case {
    double lam, x;
  } cases[] = {{2, 1}, {2, 2}, {2, 1.5}, {7.5, 3.2}, {30, 35}, {400, 410}};
  for (const auto &c : cases) {
    double cdf, loss, dc, dl, one = 1, zero = 0;
    CalcPoisDis(2, &c.lam, &c.x, &zero, &one, &cdf, &loss, &dc, &dl);
    int n = static_cast<int>(std::floor(c.x));
    double c0, l0, c1, l1;
    poisson_ref(c.lam, n, c.x, &c0, &l0);
    poisson_ref(c.lam, n + 1, c.x, &c1, &l1);
    double frac = c.x - n;
    // The sums stop at lambda + 6 sqrt(lambda), which leaves out an upper
    // tail of at most about 1e-5 of the mass.
    EXPECT_NEAR(cdf, c0 + frac * (c1 - c0), 2e-5) << c.lam << " " << c.x;
    EXPECT_NEAR(loss, l0, 2e-5 * std::max(1.0, l0)) << c.lam << " " << c.x;
    // d loss / d x = -(1 - F(x)) between integers.
    if (frac != 0) {
      EXPECT_NEAR(dl, -(1 - c0), 2e-5);
    }
  }
  double lam = -1, x = 3, cdf, loss;
  CalcPoisDis(1, &lam, &x, nullptr, nullptr, &cdf, &loss, nullptr, nullptr);
  // A negative mean is reported through the marker -1000.5 in both outputs.
  EXPECT_EQ(cdf, -1000.5);
  EXPECT_EQ(loss, -1000.5);
  // Normal range: the loss of a large mean keeps its scale sqrt(lambda).
  lam = 4e6, x = 4e6;
  CalcPoisDis(1, &lam, &x, nullptr, nullptr, &cdf, &loss, nullptr, nullptr);
  EXPECT_NEAR(cdf, 0.5, 1e-12);
  EXPECT_NEAR(loss, 2000 * 0.3989422804014327, 1.0);
}

double erlang_b(int c, double a) {
  double inv = 1;
  // The recursion runs on 1 / B, starting from 1 for no servers. With a = 1 it goes 1, 2, 5, so
  // two servers lose 1/5 of the calls. The load must not be 0.
  for (int k = 1; k <= c; ++k) inv = 1 + inv * k / a;
  return 1 / inv;
}

TEST(QueueingKernels, ErlangLossAndDelay) {
  struct Case {
    double a, c;
  } cases[] = {{1, 1}, {1, 2}, {5, 8}, {20, 25}, {3, 10}, {50, 60}};
  for (const auto &k : cases) {
    double v, d;
    EXPECT_EQ(CalcErlngLos(1, &k.a, &k.c, nullptr, nullptr, &v, &d), 0);
    double B = erlang_b(static_cast<int>(k.c), k.a);
    EXPECT_NEAR(v, B, 1e-12 * std::max(B, 1e-3)) << k.a << " " << k.c;
    // Delay follows from loss: for a = 1 and c = 2, B = 0.2 gives 0.4 / 1.2 = 1/3.
    double Cref = k.c * B / (k.c - k.a * (1 - B));
    EXPECT_EQ(CalcErlngBus(1, &k.a, &k.c, nullptr, nullptr, &v, &d), 0);
    // Once the load reaches the number of servers the queue never settles, and the delay
    // probability is held at 1. The first case, 1 and 1, takes this path.
    if (k.a < 0.99999 * k.c) {
      EXPECT_NEAR(v, Cref, 1e-12 * std::max(Cref, 1e-3)) << k.a << " " << k.c;
    } else {
      EXPECT_EQ(v, 1);
    }
  }
  double a = 1, c = 1.5, v, d = 7;
  CalcErlngLos(1, &a, &c, nullptr, nullptr, &v, nullptr);
  // A fractional server count interpolates between its neighbours: halfway between B(1) = 0.5 and
  // B(2) = 0.2 lies 0.35.
  EXPECT_NEAR(v, 0.35, 1e-14);
  double neg = -1;
  EXPECT_EQ(CalcErlngLos(2, &neg, &c, nullptr, nullptr, &v, &d), 11);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(CalcErlngBus(2, &a, &neg, nullptr, nullptr, &v, &d), 11);
  // Derivatives by the load against central differences.
  for (double load : {3.3, 7.0}) {
    double servers = 9.4, one = 1, zero = 0, lo, hi, h = 1e-6;
    double la = load - h, ha = load + h;
    CalcErlngLos(2, &load, &servers, &one, &zero, &v, &d);
    CalcErlngLos(1, &la, &servers, nullptr, nullptr, &lo, nullptr);
    CalcErlngLos(1, &ha, &servers, nullptr, nullptr, &hi, nullptr);
    EXPECT_NEAR(d, (hi - lo) / (2 * h), 1e-6);
    CalcErlngBus(2, &load, &servers, &one, &zero, &v, &d);
    CalcErlngBus(1, &la, &servers, nullptr, nullptr, &lo, nullptr);
    CalcErlngBus(1, &ha, &servers, nullptr, nullptr, &hi, nullptr);
    EXPECT_NEAR(d, (hi - lo) / (2 * h), 1e-6);
  }
}

// Expected number in a finite-source queue from the full stationary law.
double finite_source_ref(double e, int S, int K) {
  std::vector<double> p(K + 1);
  p[0] = 1;
  // Balance between neighbouring states: with n present, K - n sources each arrive at rate e / K,
  // and min(n + 1, S) servers work off the next state. The weights are normalised by their sum at
  // the end.
  for (int n = 0; n < K; ++n) p[n + 1] = p[n] * (K - n) * (e / K) / std::min(n + 1, S);
  double s = 0, sn = 0;
  for (int n = 0; n <= K; ++n) s += p[n], sn += n * p[n];
  return sn / s;
}

TEST(QueueingKernels, FiniteSource) {
  struct Case {
    double e;
    int S, K;
  } cases[] = {{2, 1, 5}, {4, 3, 10}, {10, 8, 30}, {1.5, 2, 4}};
  for (const auto &c : cases) {
    double v, S = c.S, K = c.K;
    CalcRFinSrc(1, &c.e, &S, &K, nullptr, nullptr, nullptr, &v, nullptr);
    EXPECT_NEAR(v, finite_source_ref(c.e, c.S, c.K), 1e-9) << c.e << " " << c.S << " " << c.K;
  }
  double e = 3, S = 6, K = 5, v;
  CalcRFinSrc(1, &e, &S, &K, nullptr, nullptr, nullptr, &v, nullptr);
  // With more servers than sources nobody waits, so each source is present a share 0.6 / 1.6 of
  // the time, and five of them average 15/8.
  EXPECT_DOUBLE_EQ(v, 15.0 / 8);
  // Fewer than one server must not divide by zero.
  e = 1, S = 0.5, K = 10;
  CalcRFinSrc(1, &e, &S, &K, nullptr, nullptr, nullptr, &v, nullptr);
  EXPECT_TRUE(std::isfinite(v));
  // Load derivative against central differences.
  e = 4, S = 3, K = 10;
  double one = 1, zero = 0, d, lo, hi, el = 4 - 1e-6, eh = 4 + 1e-6;
  // Only the load has tangent 1, so d is the slope by e alone and comparable with the difference
  // of lo and hi.
  CalcRFinSrc(2, &e, &S, &K, &one, &zero, &zero, &v, &d);
  CalcRFinSrc(1, &el, &S, &K, nullptr, nullptr, nullptr, &lo, nullptr);
  CalcRFinSrc(1, &eh, &S, &K, nullptr, nullptr, nullptr, &hi, nullptr);
  EXPECT_NEAR(d, (hi - lo) / 2e-6, 1e-5);
}

}  // namespace
