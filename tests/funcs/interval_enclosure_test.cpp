// Interval enclosures: documented cases, and a property test over every
// operator: on random boxes, the enclosure holds the point value at sampled
// points of the box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {

using Box = std::vector<std::pair<double, double>>;

// Couples an interval operator with its point evaluation. The property test draws a raw box,
// passes it through domain, sorts it, calls enclose once and then compares point at samples of
// that box with the two returned ends. Arity is both the number of intervals in the box and the
// number of coordinates handed to point.
struct Op {
  std::string name;
  int arity;
  // Maps a raw box into the operator's domain of interest.
  std::function<void(Box &)> domain;
  std::function<void(const Box &, double *, double *)> enclose;
  // Point value; false when undefined at the point.
  std::function<bool(const std::vector<double> &, double *)> point;
};

// Leaves the box as drawn, so the operator also meets negative, zero and out-of-domain ends.
// Undefined points are skipped, but the enclosure must still hold the defined ones.
void any(Box &) {}
// Shifts each end by itself, which can reverse them: -5, -2 becomes 5.001, 2.001. sort_box
// therefore has to run afterwards.
void positive(Box &b) {
  for (auto &p : b) p.first = std::fabs(p.first) + 1e-3, p.second = std::fabs(p.second) + 1e-3;
}
void sort_box(Box &b) {
  for (auto &p : b)
    if (p.first > p.second) std::swap(p.first, p.second);
}

// Rebuilds the tolerance for the comparison entries below. 5000 has log10 3.7, cut to 3, giving
// 1e-11; 0.003 has -2.5, cut to -2, giving 1e-16. For tiny values and zero the exponent is 0 and
// the tolerance 1e-14.
double cmp_tol(double v) {
  double a = std::fabs(v);
  double k = a > 5e-15 ? std::trunc(std::log10(a)) : 0;
  return std::pow(10.0, k - 14);
}

// The helper lambdas reach v by reference and are used just while the table is built. The lambdas
// stored in the table capture by value, since they run after this function has returned.
std::vector<Op> ops() {
  std::vector<Op> v;
  auto un = [&](std::string n, std::function<void(Box &)> d,
                void (*f)(double *, double *, double, double), std::function<double(double)> g,
                std::function<bool(double)> ok = nullptr) {
    v.push_back({n, 1, d,
                 [f](const Box &b, double *l, double *h) { f(l, h, b[0].first, b[0].second); },
                 [g, ok](const std::vector<double> &x, double *r) {
                   // An empty ok means the function is defined for every x. The test comes before
                   // g so that g is not run outside its domain.
                   if (ok && !ok(x[0])) return false;
                   *r = g(x[0]);
                   return std::isfinite(*r);
                 }});
  };
  // Same as un for operators that return a status, since a pointer to a function returning int
  // does not convert to one returning void. The status is dropped: the enclosure has to hold the
  // defined points whatever it says.
  auto un_i = [&](std::string n, std::function<void(Box &)> d,
                  int (*f)(double *, double *, double, double), std::function<double(double)> g,
                  std::function<bool(double)> ok = nullptr) {
    v.push_back({n, 1, d,
                 [f](const Box &b, double *l, double *h) { f(l, h, b[0].first, b[0].second); },
                 [g, ok](const std::vector<double> &x, double *r) {
                   if (ok && !ok(x[0])) return false;
                   *r = g(x[0]);
                   return std::isfinite(*r);
                 }});
  };
  // Adapter for two operands. Here g reports by itself whether the point is defined, and isfinite
  // is evaluated only after it says so.
  auto bin = [&](std::string n, std::function<void(Box &)> d,
                 void (*f)(double *, double *, double, double, double, double),
                 std::function<bool(double, double, double *)> g) {
    v.push_back({n, 2, d,
                 [f](const Box &b, double *l, double *h) {
                   f(l, h, b[0].first, b[0].second, b[1].first, b[1].second);
                 },
                 [g](const std::vector<double> &x, double *r) {
                   return g(x[0], x[1], r) && std::isfinite(*r);
                 }});
  };
  auto pos = [](double x) { return x > 0; };
  bin("plus", any, IntervalPlus, [](double a, double b, double *r) { return *r = a + b, true; });
  bin("minus", any, IntervalMinus, [](double a, double b, double *r) { return *r = a - b, true; });
  bin("multiply", any, IntervalMultiply,
      [](double a, double b, double *r) { return *r = a * b, true; });
  // Points with b = 0 are skipped, yet the box may still touch or straddle 0. The documented case
  // [1, 2] / [0, 4] shows the answer then: the whole range from -1e300 to 1e300.
  bin("divide", any, IntervalDivide,
      [](double a, double b, double *r) { return b != 0 && (*r = a / b, true); });
  un("negate", any, IntervalNegate, [](double x) { return -x; });
  un("sqr", any, IntervalSqr, [](double x) { return x * x; });
  un_i(
      "sqrt", any, IntervalSqrt, [](double x) { return std::sqrt(x); },
      [](double x) { return x >= 0; });
  un("exp", any, IntervalExp, [](double x) { return std::exp(x); });
  un_i(
      "ln", any, IntervalLn, [](double x) { return std::log(x); }, pos);
  un_i(
      "log", any, IntervalLog, [](double x) { return std::log10(x); }, pos);
  bin("logb", positive, IntervalLogb, [](double x, double b, double *r) {
    return b != 1 && (*r = std::log(x) / std::log(b), true);
  });
  un("abs", any, IntervalAbs, [](double x) { return std::fabs(x); });
  un("sign", any, IntervalSign, [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); });
  // Sine and cosine can peak inside a box, so the values at the two ends are not enough: over [0,
  // 7] sine reaches both -1 and 1 although sin(0) = 0 and sin(7) is about 0.66.
  un("sin", any, IntervalSin, [](double x) { return std::sin(x); });
  un("cos", any, IntervalCos, [](double x) { return std::cos(x); });
  un("tan", any, IntervalTan, [](double x) { return std::tan(x); });
  un(
      "asin", any, IntervalASin, [](double x) { return std::asin(x); },
      [](double x) { return std::fabs(x) <= 1; });
  un(
      "acos", any, IntervalACos, [](double x) { return std::acos(x); },
      [](double x) { return std::fabs(x) <= 1; });
  un("atan", any, IntervalATan, [](double x) { return std::atan(x); });
  // The first operand is the horizontal coordinate, so it goes second into std::atan2. The origin
  // is left out because it has no direction.
  bin("atan2", any, IntervalATan2, [](double a, double b, double *r) {
    return (a != 0 || b != 0) && (*r = std::atan2(b, a), true);
  });
  un("sinh", any, IntervalSinh, [](double x) { return std::sinh(x); });
  un("cosh", any, IntervalCosh, [](double x) { return std::cosh(x); });
  un("tanh", any, IntervalTanh, [](double x) { return zqi_tanh(x); });
  un("asinh", any, IntervalASinh, [](double x) { return ASinh(x); });
  un(
      "acosh", any, IntervalACosh, [](double x) { return ACosh(x); },
      [](double x) { return x >= 1; });
  un(
      "atanh", any, IntervalATanh, [](double x) { return ATanh(x); },
      [](double x) { return std::fabs(x) < 1; });
  // psn, psl and normsdist read three different outputs of one kernel; null pointers stand in the
  // places of the outputs not wanted.
  un("psn", any, IntervalPsn, [](double x) {
    double c;
    CalcPSNrml(&x, &c, nullptr, nullptr);
    return c;
  });
  un("psl", any, IntervalPsl, [](double x) {
    double c;
    CalcPSNrml(&x, nullptr, nullptr, &c);
    return c;
  });
  un("normsdist", any, IntervalNormSDist, [](double x) {
    double c;
    CalcPSNrml(&x, nullptr, &c, nullptr);
    return c;
  });
  un(
      "normsinv", any, IntervalNormSInv,
      [](double p) {
        double z0 = 0, one = 1, v;
        CalcNormInv(1, &p, &z0, &one, nullptr, nullptr, nullptr, &v, nullptr);
        return v;
      },
      [](double p) { return p > 0 && p < 1; });
  un("erf", any, IntervalErf, [](double x) { return ZQerf(x); });
  un_i(
      "lgm", any, IntervalLgm,
      [](double x) {
        double r;
        CalcLogGama(1, &x, nullptr, &r, nullptr);
        return r;
      },
      [](double x) { return x > 8e-8; });
  // The limit 0 is supplied at x = 0, since 0 * log(0) would give NaN and the finiteness test
  // would drop that end point.
  un_i(
      "lnx", any, IntervalLnx, [](double x) { return x == 0 ? 0.0 : x * std::log(x); },
      [](double x) { return x >= 0; });
  un_i(
      "logx", any, IntervalLogx, [](double x) { return x == 0 ? 0.0 : x * std::log10(x); },
      [](double x) { return x >= 0; });
  bin("peb", any, IntervalPeb, [](double a, double c, double *r) {
    return CalcErlngBus(1, &a, &c, nullptr, nullptr, r, nullptr) == 0;
  });
  bin("pel", any, IntervalPel, [](double a, double c, double *r) {
    return CalcErlngLos(1, &a, &c, nullptr, nullptr, r, nullptr) == 0;
  });
  bin("pps", any, IntervalPps, [](double m, double x, double *r) {
    return CalcPoisDis(1, &m, &x, nullptr, nullptr, r, nullptr, nullptr, nullptr) == 0;
  });
  // Computes (1 - (1 + i)^-n) / i, for example 0.75 for i = 1, n = 2. expm1 and log1p keep the
  // digits that 1 - (1 + i)^-n would lose by cancellation for tiny i, and i = 0 takes the limit n.
  bin("fpa", any, IntervalFpa, [](double i, double n, double *r) {
    if (i <= -1) return false;
    *r = i == 0 ? n : -std::expm1(-n * std::log1p(i)) / i;
    return true;
  });
  bin("fpl", any, IntervalFpl, [](double i, double n, double *r) {
    if (i <= -1) return false;
    *r = std::pow(1 + i, -n);
    return true;
  });
  bin("xexpnax", positive, IntervalXEXPNAX,
      [](double a, double x, double *r) { return *r = x * std::exp(-a / x), true; });
  // Added by hand because IntervalPower returns a status, while bin accepts void operators.
  v.push_back({"power", 2, any,
               [](const Box &b, double *l, double *h) {
                 IntervalPower(l, h, b[0].first, b[0].second, b[1].first, b[1].second);
               },
               [](const std::vector<double> &x, double *r) {
                 const double nums[5] = {0, 0, 1e30, 1e15, 5e-15};
                 return CalcPower(1, nums, r, nullptr, nullptr, nullptr, x[0], x[1], 0, 0) == 0 &&
                        std::isfinite(*r) && std::fabs(*r) < 1e300;
               }});
  bin("signpower", any, IntervalSignPower, [](double x, double p, double *r) {
    return *r = CalcSignPower(x, p), std::fabs(*r) < 1e300;
  });
  un("floor", any, IntervalFloor, [](double x) {
    double r;
    CalcFloor(&x, &r, nullptr);
    return r;
  });
  un("int", any, IntervalInt, [](double x) {
    double r;
    CalcInt(&x, &r, nullptr);
    return r;
  });
  bin("round", any, IntervalRound,
      [](double x, double d, double *r) { return CalcRound(r, x, d), true; });
  bin("roundup", any, IntervalRoundUp,
      [](double x, double d, double *r) { return CalcRoundUp(r, x, d), true; });
  bin("rounddown", any, IntervalRoundDown,
      [](double x, double d, double *r) { return CalcRoundDown(r, x, d), true; });
  // The quotient is rounded down, so the result follows the sign of b: for a = 7, b = -3 the
  // quotient -2.33 becomes -3 and the result is 7 - 9 = -2. Each step of the quotient makes a jump
  // that the enclosure has to cover.
  bin("mod", any, IntervalMod, [](double a, double b, double *r) {
    if (b == 0) return false;
    double q = a / b, k;
    CalcInt(&q, &k, nullptr);
    *r = a - b * k;
    return true;
  });
  // For b = 1 the tolerance is 1e-14, so a = 1 + 1e-15 still evaluates to 0. An enclosure that
  // took such a pair as surely greater would miss this value.
  bin("gthan", any, IntervalGthan,
      [](double a, double b, double *r) { return *r = a >= b + 1.1 * cmp_tol(b) ? 1 : 0, true; });
  bin("lthan", any, IntervalLthan,
      [](double a, double b, double *r) { return *r = b >= a + 1.1 * cmp_tol(a) ? 1 : 0, true; });
  bin("equal", any, IntervalEqual, [](double a, double b, double *r) {
    return *r = (b <= a + 0.5 * cmp_tol(a) && a <= b + 1.1 * cmp_tol(b)) ? 1 : 0, true;
  });
  bin("gtoreq", any, IntervalGtoreq,
      [](double a, double b, double *r) { return *r = a >= b, true; });
  bin("ltoreq", any, IntervalLtoreq,
      [](double a, double b, double *r) { return *r = a <= b, true; });
  // The point value is the first operand, so this entry checks that the union contains the first
  // interval.
  bin("union", any, IntervalUnion, [](double a, double, double *r) { return *r = a, true; });
  bin("lmtd", positive, IntervalLMTD,
      [](double a, double b, double *r) { return *r = CalcLMTD(a, b), true; });
  bin("rlmtd", positive, IntervalRLMTD,
      [](double a, double b, double *r) { return *r = CalcRLMTD(a, b), true; });
  un(
      "logit", any, IntervalLogit, [](double x) { return std::log(x / (1 - x)); },
      [](double x) { return x > 0 && x < 1; });
  un("expmodiv", any, IntervalEXPMODIV, [](double x) { return CalcEXPMODIV(x); });
  bin("powerutility", positive, IntervalPowerUtility,
      [](double x, double r, double *v) { return *v = CalcPowerUtility(x, r), true; });
  // With b = -2 a value exists only while a - 2 exp(x) is positive: x < 0 for a = 2 and x < -1.386
  // for a = 0.5. Boxes that reach beyond this limit are still passed to the operator.
  for (double a : {0.5, 2.0})
    for (double b : {3.0, -2.0}) {
      v.push_back({"logabexpx", 1, any,
                   [a, b](const Box &bx, double *l, double *h) {
                     IntervalLOGABEXPX(l, h, bx[0].first, bx[0].second, a, b);
                   },
                   [a, b](const std::vector<double> &x, double *r) {
                     *r = CalcLOGABEXPX(x[0], a, b);
                     return std::isfinite(*r);
                   }});
    }
  for (double a : {0.5, 2.0}) {
    v.push_back({"xpowdivab", 2, positive,
                 [a](const Box &bx, double *l, double *h) {
                   IntervalXPOWDIVAB(l, h, bx[0].first, bx[0].second, a, a, bx[1].first,
                                     bx[1].second);
                 },
                 [a](const std::vector<double> &x, double *r) {
                   *r = CalcXPOWDIVAB(x[0], a, x[1]);
                   return std::isfinite(*r);
                 }});
  }
  // n is the degree and uses coefficients 0 to n, so 7 is the largest that fits the arrays of
  // eight.
  for (int n : {2, 3, 4, 7}) {
    v.push_back({"polynomial " + std::to_string(n), 1, any,
                 [n](const Box &bx, double *l, double *h) {
                   const double c[8] = {0.5, -2, 1, 0.3, -0.2, 0.01, 0.002, -0.0003};
                   IntervalUnivariatePolynomial(n, c, l, h, bx[0].first, bx[0].second);
                 },
                 [n](const std::vector<double> &x, double *r) {
                   // Where long double is wider than double, the reference has less rounding error
                   // of its own. 0.3L also differs slightly from the double 0.3, so the enclosure
                   // has to absorb the rounding of the coefficients as well.
                   const long double c[8] = {0.5L, -2, 1, 0.3L, -0.2L, 0.01L, 0.002L, -0.0003L};
                   // Horner's scheme from the highest coefficient down: for n = 2, x = 3 it goes
                   // 1, then 1 * 3 - 2 = 1, then 1 * 3 + 0.5 = 3.5.
                   long double p = c[n];
                   for (int i = n - 1; i >= 0; --i) p = p * x[0] + c[i];
                   *r = static_cast<double>(p);
                   return std::fabs(*r) < 1e290;
                 }});
  }
  v.push_back({"normpdf", 3, any,
               [](const Box &b, double *l, double *h) {
                 IntervalNormPDF(l, h, b[0].first, b[0].second, b[1].first, b[1].second, b[2].first,
                                 b[2].second);
               },
               [](const std::vector<double> &x, double *r) {
                 // The third operand is the spread. Its interval may reach zero or below, where
                 // the point has no value.
                 if (x[2] <= 0) return false;
                 double z = (x[0] - x[1]) / x[2], p;
                 // The standard density at z has to be divided by the spread to give the density
                 // of x. The cumulative value in normcdf needs no such factor.
                 CalcPSNrml(&z, nullptr, &p, nullptr);
                 *r = p / x[2];
                 return std::isfinite(*r);
               }});
  v.push_back({"normcdf", 3, any,
               [](const Box &b, double *l, double *h) {
                 IntervalNormCDF(l, h, b[0].first, b[0].second, b[1].first, b[1].second, b[2].first,
                                 b[2].second);
               },
               [](const std::vector<double> &x, double *r) {
                 if (x[2] <= 0) return false;
                 double z = (x[0] - x[1]) / x[2];
                 CalcPSNrml(&z, r, nullptr, nullptr);
                 return true;
               }});
  return v;
}

// Random boxes of several scales, with point intervals, integers and zero ends
// mixed in, and random points inside them (their ends included).
TEST(IntervalProperty, EveryEnclosureHoldsThePointValues) {
  // A fixed seed makes the generator's sequence the same in each run, so a failure can be
  // repeated. Adding an entry to the table or changing the number of draws shifts the boxes of the
  // entries after it.
  std::mt19937 gen(20261217u);
  std::uniform_real_distribution<double> U(0, 1);
  const double scales[] = {0.5, 3, 40, 1e4};
  for (const Op &op : ops()) {
    int checked = 0;
    for (int trial = 0; trial < 1500; ++trial) {
      Box b(op.arity);
      for (auto &p : b) {
        double s = scales[gen() % 4];
        double a = (U(gen) - 0.5) * 2 * s, c = (U(gen) - 0.5) * 2 * s;
        // Outcomes 3 to 5 keep the random ends. The special shapes are applied before domain, so
        // for the positive operators a zero end becomes 1e-3.
        switch (gen() % 6) {
          case 0:
            c = a;
            break;  // point interval
          case 1:
            a = std::round(a), c = std::round(c);
            break;
          case 2:
            a = 0;
            break;
          default:
            break;
        }
        p = {a, c};
      }
      op.domain(b);
      sort_box(b);
      double lo, hi;
      // One enclosure serves all 12 samples of the box, since it has to hold for the whole box at
      // once.
      op.enclose(b, &lo, &hi);
      // Samples 0 and 1 are the all-low and all-high corners; the rest lie in between, with
      // std::min undoing any rounding past the high end.
      for (int k = 0; k < 12; ++k) {
        std::vector<double> x(op.arity);
        for (int j = 0; j < op.arity; ++j) {
          double t = U(gen);
          x[j] =
              k == 0
                  ? b[j].first
                  : (k == 1 ? b[j].second
                            : std::min(b[j].second, b[j].first + t * (b[j].second - b[j].first)));
        }
        double v;
        if (!op.point(x, &v)) continue;
        // +-1e300 stands for an unbounded side.
        v = std::max(-1e300, std::min(1e300, v));
        ++checked;
        // Exact comparison: the operators must widen outwards by enough to cover the rounding of
        // the point evaluation. A failure ends the whole test, so later operators are not reached.
        ASSERT_TRUE(lo <= v && v <= hi)
            << op.name << ": value " << v << " outside [" << lo << ", " << hi << "] at x0=" << x[0]
            << (op.arity > 1 ? " x1=" + std::to_string(x[1]) : std::string()) << " box0=["
            << b[0].first << ", " << b[0].second << "]"
            << (op.arity > 1 ? " box1=[" + std::to_string(b[1].first) + ", " +
                                   std::to_string(b[1].second) + "]"
                             : "");
      }
    }
    // Guards against an entry that passes because nearly all of its points were undefined.
    EXPECT_GT(checked, 100) << op.name;
  }
}

TEST(IntervalProperty, ListOperators) {
  std::mt19937 gen(7u);
  std::uniform_real_distribution<double> U(-5, 5);
  for (int trial = 0; trial < 300; ++trial) {
    int n = 1 + static_cast<int>(gen() % 5);
    std::vector<double> l(n), h(n), x(n);
    for (int i = 0; i < n; ++i) {
      l[i] = U(gen);
      // About one operand in three is a point interval, which mixes fixed and free operands in one
      // list.
      h[i] = gen() % 3 == 0 ? l[i] : l[i] + std::fabs(U(gen));
    }
    for (int k = 0; k < 10; ++k) {
      double sum = 0, mx = -1e30, mn = 1e30;
      for (int i = 0; i < n; ++i) {
        // k / 9 runs from 0 to 1, so all operands move together from their low ends to their high
        // ends.
        x[i] = l[i] + (h[i] - l[i]) * (k / 9.0);
        sum += x[i], mx = std::max(mx, x[i]), mn = std::min(mn, x[i]);
      }
      double avg = sum / n, ss = 0;
      for (int i = 0; i < n; ++i) ss += (x[i] - avg) * (x[i] - avg);
      // Sample deviation with divisor n - 1; a single operand gets 0 instead of a division by
      // zero.
      double sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0;
      struct {
        void (*f)(const double *, const double *, int, double *, double *);
        double v;
        const char *name;
      } checks[] = {{IntervalSum, sum, "sum"},
                    {IntervalAvg, avg, "avg"},
                    {IntervalStdev, sd, "stdev"},
                    {IntervalMax, mx, "max"},
                    {IntervalMin, mn, "min"}};
      for (const auto &c : checks) {
        double lo, hi;
        c.f(l.data(), h.data(), n, &lo, &hi);
        ASSERT_TRUE(lo <= c.v && c.v <= hi)
            << c.name << " " << c.v << " [" << lo << ", " << hi << "]";
      }
    }
  }
}

TEST(IntervalArithmetic, DocumentedCases) {
  double lo, hi;
  // The exact ends 4 and 6 are pushed outwards by a tiny factor plus the smallest normal double,
  // so rounding cannot leave the true sum outside.
  IntervalPlus(&lo, &hi, 1, 2, 3, 4);
  EXPECT_EQ(lo, 4 * 0.9999999999999996 - 2.2250738585072014e-308);
  EXPECT_EQ(hi, 6 * 1.0000000000000004 + 2.2250738585072014e-308);
  // An exact zero is not widened. Otherwise sums of fixed zeros would gain a sign.
  IntervalPlus(&lo, &hi, 0, 0, 0, 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  // 9e299 + 9e299 = 1.8e300 is cut to 1e300, the value that stands for no bound.
  IntervalPlus(&lo, &hi, 1e299, 9e299, 1e299, 9e299);
  EXPECT_EQ(hi, 1e300);
  // Widening 1e-310 downwards would make it negative; the end stops at 0 and keeps its sign
  // information. The upper end mirrors this.
  EXPECT_EQ(interval_round_lo(1e-310), 0);
  EXPECT_EQ(interval_round_hi(-1e-310), 0);
  EXPECT_EQ(interval_round_lo(std::nan("")), 0);
  IntervalMinus(&lo, &hi, 1, 1, 1, 1);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  // The unbounded side is the finite number 1e300, so zero times it stays zero, where a true
  // infinity would give NaN.
  IntervalMultiply(&lo, &hi, 0, 0, -1e300, 1e300);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  IntervalDivide(&lo, &hi, 1, 2, 0, 4);
  EXPECT_EQ(lo, -1e300);
  EXPECT_EQ(hi, 1e300);
  // With no real root in the box the answer is the whole range, not an empty interval.
  IntervalSqrt(&lo, &hi, -9, -4);
  EXPECT_EQ(lo, -1e300);
  EXPECT_EQ(hi, 1e300);
  IntervalLn(&lo, &hi, -1, 0);
  EXPECT_EQ(lo, -1e300);
  EXPECT_EQ(hi, -1e300);
  IntervalExp(&lo, &hi, 800, 900);
  EXPECT_EQ(lo, 1e300);
  // A low end of 1e-20 is too close to zero to count as positive, so -1 remains possible.
  IntervalSign(&lo, &hi, 1e-20, 1);
  EXPECT_EQ(lo, -1);
  IntervalAbs(&lo, &hi, -3, 2);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 3);
  IntervalSin(&lo, &hi, 0, 7);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 1);
  // The pole at pi/2 = 1.571 lies in [1, 2]. The bound expected here is -1e30, not the -1e300 of
  // the other operators.
  IntervalTan(&lo, &hi, 1, 2);
  EXPECT_EQ(lo, -1e30);
  IntervalATanh(&lo, &hi, -1, 1);
  EXPECT_EQ(lo, -1e300);
  EXPECT_EQ(hi, 1e300);
  IntervalPsn(&lo, &hi, -10, 10);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  IntervalErf(&lo, &hi, -9, 9);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 1);
  // The low end sits about 1e-5 below the true quantile 1.959964: the enclosure carries a margin
  // much wider than plain rounding.
  IntervalNormSInv(&lo, &hi, 0.975, 0.975);
  EXPECT_NEAR(lo, 1.959964 - 1e-5, 1e-6);
  IntervalLgm(&lo, &hi, -3, -1);
  EXPECT_EQ(lo, 1e300);
  IntervalInt(&lo, &hi, -2, 2.5);
  EXPECT_EQ(lo, -2);  // the integer part of -2 is -2
  EXPECT_EQ(hi, 2);
  // int rounds down, giving -3 and -1, while floor below cuts towards zero, giving -2 for -2.5.
  IntervalInt(&lo, &hi, -2.5, -0.5);
  EXPECT_EQ(lo, -3);
  EXPECT_EQ(hi, -1);
  IntervalFloor(&lo, &hi, -2.5, 2.5);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 2);
  IntervalPower(&lo, &hi, -8, 8, 1.0 / 3, 1.0 / 3);
  EXPECT_NEAR(lo, -2, 1e-12);
  EXPECT_NEAR(hi, 2, 1e-12);
  // Reversed ends are the sign of an empty result, so a caller has to compare them before using
  // the interval.
  IntervalPower(&lo, &hi, -9, -4, 0.5, 0.5);
  EXPECT_GT(lo, hi);  // no real value
  // On the negative horizontal axis the angle jumps between pi and -pi, and the enclosure has to
  // include both.
  IntervalATan2(&lo, &hi, -1, -0.5, 0, 0);
  EXPECT_LE(lo, -M_PI + 1e-12);
  EXPECT_GE(hi, M_PI);
}

TEST(IntervalPower, DocumentedCases) {
  // Base range, exponent range, then the exact result. For base -2 and exponents 1 to 3 the real
  // values at the integers are -2, 4 and -8, hence [-8, 4]; for base [-4, 9] and exponent 0.5 the
  // negative part has no root, hence [0, 3].
  struct Case {
    double xl, xh, yl, yh, lo, hi;
  } cases[] = {{2, 3, 2, 2, 4, 9},
               {-2, 3, 2, 2, 0, 9},
               {-3, -2, 3, 3, -27, -8},
               {0, 2, -1, -1, 0.5, 1e300},
               {-1, 2, -1, -1, -1e300, 1e300},
               {-4, 9, 0.5, 0.5, 0, 3},
               {-2, -1, 0.3, 0.3, -1e300, 0},
               {2, 2, -1, 3, 0.5, 8},
               {-2, -2, 1, 3, -8, 4},
               {0, 0, -1, 1, -1e300, 1e300},
               {-2, 3, 0.2, 0.7, 0, std::pow(3.0, 0.7)},
               {1, 2, 0, 0, 1, 1},
               {1, 2, 1, 1, 1, 2}};
  for (const auto &c : cases) {
    double lo, hi;
    EXPECT_EQ(IntervalPower(&lo, &hi, c.xl, c.xh, c.yl, c.yh), 0);
    // The tolerance is relative for large values, as an absolute 1e-12 could not be met at 1e300.
    // The one-sided checks after it have no tolerance and make sure that the small error goes
    // outwards.
    EXPECT_NEAR(lo, c.lo, 1e-12 * std::max(1.0, std::fabs(c.lo)))
        << c.xl << " " << c.xh << " " << c.yl;
    EXPECT_NEAR(hi, c.hi, 1e-12 * std::max(1.0, std::fabs(c.hi)))
        << c.xl << " " << c.xh << " " << c.yl;
    EXPECT_LE(lo, c.lo);  // outward
    EXPECT_GE(hi, c.hi);
  }
  EXPECT_EQ(RPowerXN(1, 10, 20000), 1e300);
  double lo, hi;
  const double pts[3] = {1, 2, 3};
  // The mean is 2 and the squares sum to 2, so the deviation is sqrt(2 / 2) = 1.
  IntervalStdev(pts, pts, 3, &lo, &hi);
  EXPECT_LE(lo, 1);
  EXPECT_GE(hi, 1);
  double z[2] = {0, 0};
  IntervalStdev(z, z, 2, &lo, &hi);
  EXPECT_EQ(lo, 0);  // equal operands: deviation 0 stays inside
  IntervalMod(&lo, &hi, 7, 7, 3, 3);
  EXPECT_LE(lo, 1);
  EXPECT_GE(hi, 1);
  IntervalWrap(&lo, &hi, 4, 4, 3, 3);
  EXPECT_LE(lo, 1);
  EXPECT_GE(hi, 1);
}

TEST(IntervalSets, ComparisonsLogicAndIntersection) {
  double lo, hi;
  IntervalEqual(&lo, &hi, 2, 2, 2, 2);
  EXPECT_EQ(lo, 1);
  // [1, 2] and [2.5, 3] are apart, so equality is ruled out. Two equal points above give a certain
  // 1.
  IntervalEqual(&lo, &hi, 1, 2, 2.5, 3);
  EXPECT_EQ(hi, 0);
  IntervalNotequal(&lo, &hi, 2, 2, 2, 2);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  // a is at least 3 and b at most 3, so "greater or equal" is certain, while the strict form stays
  // open because both can be 3.
  IntervalGtoreq(&lo, &hi, 3, 4, 1, 3);
  EXPECT_EQ(lo, 1);
  IntervalGthan(&lo, &hi, 3, 4, 1, 3);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  // Closer than the point evaluation's tolerance: undecided, not true.
  IntervalGthan(&lo, &hi, 1 + 1e-15, 2, 0, 1);
  EXPECT_EQ(lo, 0);
  // The first operand may be zero or not, but the second is fixed at 0, which settles the
  // conjunction. An empty list gives 0 for the disjunction.
  double zl[2] = {-1, 0}, zh[2] = {1, 0};
  IntervalExtAnd(zl, zh, 2, &lo, &hi);
  EXPECT_EQ(hi, 0);
  IntervalExtOr(zl, zh, 0, &lo, &hi);
  EXPECT_EQ(hi, 0);
  // A condition of 1e-17 counts as false and selects the second branch. With the condition open,
  // [0, 1], the result spans both branches: [1, 6].
  IntervalIf(nullptr, &lo, &hi, 1e-17, 1e-17, 1, 2, 5, 6);
  EXPECT_EQ(lo, 5);
  IntervalIf(nullptr, &lo, &hi, 0, 1, 1, 2, 5, 6);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 6);
  // A tiny gap is forgiven and the result starts at the near end, 1; a gap of 0.001 gives status
  // 3. The allowance grows with the values: 50 at 2e12 is a relative gap of 2.5e-11.
  EXPECT_EQ(IntervalIntersect(&lo, &hi, 0, 1, 1 + 1e-11, 2), 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(IntervalIntersect(&lo, &hi, 0, 1, 1.001, 2), 3);
  EXPECT_EQ(IntervalIntersect(&lo, &hi, 1e12, 2e12, 2e12 + 50, 3e12), 0);
  EXPECT_EQ(lo, 2e12);
  EXPECT_EQ(IntervalExclude(&lo, &hi, 0, 0, 0, 0), 3);
  // Removing [1, 3] from [2, 5] leaves [3, 5]. Removing a point from itself, as above, leaves
  // nothing and gives status 3.
  EXPECT_EQ(IntervalExclude(&lo, &hi, 2, 5, 1, 3), 0);
  EXPECT_EQ(lo, 3);
  // The second pair, [0, 1] and [5, 6], has no common point. The marker -9 shows that its output
  // stays unwritten, although the first pair's result has already been stored.
  double al[2] = {0, 0}, ah[2] = {1, 1}, bl[2] = {0, 5}, bh[2] = {2, 6}, ol[2] = {-9, -9},
         oh[2] = {-9, -9};
  EXPECT_EQ(IntervalVectIntersect(2, al, ah, bl, bh, ol, oh), 3);
  EXPECT_EQ(ol[0], 0);
  EXPECT_EQ(ol[1], -9);
  // The codes tell touching from being apart: 7 for touching the second interval from below, 6 for
  // touching it from above, 9 for lying inside it, 3 for lying wholly below it.
  EXPECT_EQ(IntervalRelation(0, 1, 1, 2), 7);
  EXPECT_EQ(IntervalRelation(1, 2, 0, 1), 6);
  EXPECT_EQ(IntervalRelation(0, 1, -1, 2), 9);
  EXPECT_EQ(IntervalRelation(0, 1, 5, 6), 3);
}

}  // namespace
