// Backward projections: documented cases, and a property test over every
// projection: a point of the box whose value lies in the result interval is
// never cut away, and never leads to status 3.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {

using Point = std::vector<double>;
using Box = std::vector<std::pair<double, double>>;

// Pairs a projection with a forward function of the same operator, so that each checks the other.
// The property test evaluates value at sampled points, builds a result interval from those values,
// lets project narrow a copy of the box and then looks whether the points are still inside.
// Entries are filled by position, so the field order matters.
struct Proj {
  std::string name;
  int arity;
  std::function<int(Box &, double, double)> project;
  // Returns false where the operator has no value. The double may then be unwritten, so test the
  // return before reading it.
  std::function<bool(const Point &, double *)> value;
  // When set, both ends of each operand become fabs + 1e-3 before they are ordered: a drawn pair
  // -2, 0.5 turns into the box [0.501, 2.001].
  bool positive_domain = false;
};

// f narrows through the addresses of the box ends, which is how a call changes the caller's box.
// The wrapper around g adds a finiteness test, so an overflow or NaN counts as undefined and
// cannot become an end of a result interval.
template <typename F>
Proj unary(std::string n, F f, std::function<bool(double, double *)> g, bool pos = false) {
  return {n, 1, [f](Box &b, double rl, double rh) { return f(&b[0].first, &b[0].second, rl, rh); },
          [g](const Point &x, double *r) { return g(x[0], r) && std::isfinite(*r); }, pos};
}

// Arguments go in as low and high of the first operand, low and high of the second, then the
// result interval. The && order matters: isfinite reads *r only after g has reported a value.
template <typename F>
Proj binary(std::string n, F f, std::function<bool(double, double, double *)> g, bool pos = false) {
  return {n, 2,
          [f](Box &b, double rl, double rh) {
            return f(&b[0].first, &b[0].second, &b[1].first, &b[1].second, rl, rh);
          },
          [g](const Point &x, double *r) { return g(x[0], x[1], r) && std::isfinite(*r); }, pos};
}

// Tolerance that follows the decimal magnitude: 250 has log10 2.39, cut to 2, which gives 1e-12;
// 0.05 has -1.3, cut to -1, which gives 1e-15. Up to 5e-15 the exponent is taken as 0, which gives
// 1e-14 and keeps log10 away from zero.
double cmp_tol(double v) {
  double a = std::fabs(v);
  double k = a > 5e-15 ? std::trunc(std::log10(a)) : 0;
  return std::pow(10.0, k - 14);
}

// The forward functions lean on the comma operator: "*r = a + b, true" stores and then reports
// success, while a failed condition before && returns false without touching *r. Loop parameters
// are captured by value because the lambdas run after their loops have ended.
std::vector<Proj> projections() {
  std::vector<Proj> v;
  auto ok = [](double) { return true; };
  (void)ok;
  v.push_back(
      binary("plus", BackProjPlus, [](double a, double b, double *r) { return *r = a + b, true; }));
  v.push_back(binary("minus", BackProjMinus,
                     [](double a, double b, double *r) { return *r = a - b, true; }));
  v.push_back(binary("multiply", BackProjMultiply,
                     [](double a, double b, double *r) { return *r = a * b, true; }));
  v.push_back(binary("divide", BackProjDivide,
                     [](double a, double b, double *r) { return b != 0 && (*r = a / b, true); }));
  v.push_back(unary("sqr", BackProjSqr, [](double x, double *r) { return *r = x * x, true; }));
  v.push_back(unary("sqrt", BackProjSqrt,
                    [](double x, double *r) { return x >= 0 && (*r = std::sqrt(x), true); }));
  v.push_back(
      unary("exp", BackProjExp, [](double x, double *r) { return *r = std::exp(x), true; }));
  v.push_back(unary("ln", BackProjLn,
                    [](double x, double *r) { return x > 0 && (*r = std::log(x), true); }));
  v.push_back(unary("log", BackProjLog,
                    [](double x, double *r) { return x > 0 && (*r = std::log10(x), true); }));
  v.push_back(
      unary("abs", BackProjAbs, [](double x, double *r) { return *r = std::fabs(x), true; }));
  v.push_back(unary("sign", BackProjSign,
                    [](double x, double *r) { return *r = x > 0 ? 1 : (x < 0 ? -1 : 0), true; }));
  // The kernel is the reference here, not std::floor: the enclosure tests expect floor over [-2.5,
  // 2.5] to be [-2, 2], towards zero, while int takes -2.5 down to -3.
  v.push_back(unary("floor", BackProjFloor,
                    [](double x, double *r) { return CalcFloor(&x, r, nullptr), true; }));
  v.push_back(
      unary("int", BackProjInt, [](double x, double *r) { return CalcInt(&x, r, nullptr), true; }));
  // x ln x falls to -1/e at x = 1/e and rises after it, so a result between -1/e and 0 has two
  // preimages. The projection has to keep both when both lie in the box.
  v.push_back(unary(
      "lnx", BackProjLnx, [](double x, double *r) { return x > 0 && (*r = x * std::log(x), true); },
      true));
  v.push_back(unary(
      "logx", BackProjLogx,
      [](double x, double *r) { return x > 0 && (*r = x * std::log10(x), true); }, true));
  v.push_back(binary(
      "logb", BackProjLogb,
      [](double a, double b, double *r) {
        return a > 0 && b > 0 && b != 1 && (*r = std::log(a) / std::log(b), true);
      },
      true));
  // Each exponent gives another shape: 2 folds the sign, 3 is monotone, 0.5 has no real value for
  // negative x, -1 has a pole at 0, and 1.0 / 3 is a cube root although the double is not exactly
  // a third.
  for (double c : {2.0, 3.0, 0.5, -1.0, 1.0 / 3}) {
    v.push_back({"powerxc " + std::to_string(c), 1,
                 [c](Box &b, double rl, double rh) {
                   return BackProjPowerXC(nullptr, &b[0].first, &b[0].second, rl, rh, c);
                 },
                 [c](const Point &x, double *r) {
                   const double nums[5] = {0, 0, 1e30, 1e15, 5e-15};
                   // A nonzero status drops the point, so a base without a real power is not held
                   // against the projection.
                   return CalcPower(1, nums, r, nullptr, nullptr, nullptr, x[0], c, 0, 0) == 0 &&
                          std::isfinite(*r);
                 }});
  }
  // Base 0.5 makes the function decreasing, so the upper result end bounds x from below. Positive
  // bases keep std::pow defined for negative and fractional x.
  for (double c : {2.0, 0.5, 10.0}) {
    v.push_back({"powercx " + std::to_string(c), 1,
                 [c](Box &b, double rl, double rh) {
                   return BackProjPowerCX(nullptr, &b[0].first, &b[0].second, rl, rh, c);
                 },
                 [c](const Point &x, double *r) {
                   *r = std::pow(c, x[0]);
                   return std::isfinite(*r);
                 }});
  }
  // At scale 300 a box can span about 95 periods, with as many separate preimages. An interval can
  // lose only its ends, so gaps between the preimages have to stay.
  v.push_back(
      unary("sin", BackProjSin, [](double x, double *r) { return *r = std::sin(x), true; }));
  v.push_back(
      unary("cos", BackProjCos, [](double x, double *r) { return *r = std::cos(x), true; }));
  v.push_back(
      unary("tan", BackProjTan, [](double x, double *r) { return *r = std::tan(x), true; }));
  v.push_back(unary("asin", BackProjASin, [](double x, double *r) {
    return std::fabs(x) <= 1 && (*r = std::asin(x), true);
  }));
  v.push_back(unary("acos", BackProjACos, [](double x, double *r) {
    return std::fabs(x) <= 1 && (*r = std::acos(x), true);
  }));
  v.push_back(
      unary("atan", BackProjATan, [](double x, double *r) { return *r = std::atan(x), true; }));
  v.push_back(
      unary("sinh", BackProjSinh, [](double x, double *r) { return *r = std::sinh(x), true; }));
  v.push_back(
      unary("cosh", BackProjCosh, [](double x, double *r) { return *r = std::cosh(x), true; }));
  v.push_back(
      unary("tanh", BackProjTanh, [](double x, double *r) { return *r = zqi_tanh(x), true; }));
  v.push_back(
      unary("asinh", BackProjASinh, [](double x, double *r) { return *r = ASinh(x), true; }));
  v.push_back(unary("acosh", BackProjACosh,
                    [](double x, double *r) { return x >= 1 && (*r = ACosh(x), true); }));
  v.push_back(unary("atanh", BackProjATanh,
                    [](double x, double *r) { return std::fabs(x) < 1 && (*r = ATanh(x), true); }));
  // The first operand is the horizontal coordinate and the second the vertical one, hence the
  // swapped std::atan2 call. With u > 0 the angle stays between -pi/2 and pi/2, away from the jump
  // at pi.
  v.push_back(binary("atan2", BackProjATan2, [](double u, double w, double *r) {
    return u > 0 && (*r = std::atan2(w, u), true);
  }));
  v.push_back(binary("gtoreq", BackProjGtoreq,
                     [](double a, double b, double *r) { return *r = a >= b, true; }));
  v.push_back(binary("ltoreq", BackProjLtoreq,
                     [](double a, double b, double *r) { return *r = a <= b, true; }));
  // Strictly greater needs a margin taken from b: for b = 250 the tolerance is 1e-12, so a has to
  // reach 250 + 1.1e-12 before the result is 1.
  v.push_back(binary("gthan", BackProjGthan, [](double a, double b, double *r) {
    return *r = a >= b + 1.1 * cmp_tol(b), true;
  }));
  v.push_back(binary("lthan", BackProjLthan, [](double a, double b, double *r) {
    return *r = b >= a + 1.1 * cmp_tol(a), true;
  }));
  // The two directions differ. For a and b near 1 the tolerance is 1e-14, so b may exceed a by
  // 0.5e-14, while a may exceed b by 1.1e-14.
  v.push_back(binary("equal", BackProjEqual, [](double a, double b, double *r) {
    return *r = (b <= a + 0.5 * cmp_tol(a) && a <= b + 1.1 * cmp_tol(b)), true;
  }));
  v.push_back(binary("notequal", BackProjNotequal,
                     [](double a, double b, double *r) { return *r = a != b, true; }));
  // Logical operands are the numbers 0 and 1.
  auto logical = [](double v) { return v == 0 || v == 1; };
  // Inner samples hit 0 or 1 by luck at best, so this entry depends on the generator's logical
  // point boxes. Both operands get one in about 1 of 49 trials, some 30 of 1500, with 16 samples
  // each, which clears the minimum of 30 kept points.
  v.push_back(binary("and", BackProjAnd, [logical](double a, double b, double *r) {
    return logical(a) && logical(b) && (*r = (a != 0 && b != 0), true);
  }));
  v.push_back(binary("or", BackProjOr, [logical](double a, double b, double *r) {
    return logical(a) && logical(b) && (*r = (a != 0 || b != 0), true);
  }));
  v.push_back(unary("not", BackProjNot, [](double x, double *r) { return *r = x == 0, true; }));
  v.push_back(unary("psn", BackProjPsn,
                    [](double x, double *r) { return CalcPSNrml(&x, r, nullptr, nullptr), true; }));
  v.push_back(unary("erf", BackProjErf, [](double x, double *r) { return *r = ZQerf(x), true; }));
  // Reads the kernel's third output, the density, where psn reads the cumulative value. The
  // density is symmetric about 0, so a result interval generally has preimages on both sides.
  v.push_back(unary("normsdist", BackProjNormSDist,
                    [](double x, double *r) { return CalcPSNrml(&x, nullptr, r, nullptr), true; }));
  v.push_back(unary("normsinv", BackProjNormSInv, [](double p, double *r) {
    const double z0 = 0, one = 1;
    return p > 0 && p < 1 &&
           CalcNormInv(1, &p, &z0, &one, nullptr, nullptr, nullptr, r, nullptr) == 0;
  }));
  v.push_back(unary("logit", BackProjLogit, [](double x, double *r) {
    return x > 0 && x < 1 && (*r = std::log(x / (1 - x)), true);
  }));
  v.push_back(binary("peb", BackProjPeb, [](double a, double c, double *r) {
    return CalcErlngBus(1, &a, &c, nullptr, nullptr, r, nullptr) == 0;
  }));
  v.push_back(binary("pel", BackProjPel, [](double a, double c, double *r) {
    return CalcErlngLos(1, &a, &c, nullptr, nullptr, r, nullptr) == 0;
  }));
  // A negative mean only has the kernel's penalty value: outside the domain.
  v.push_back(binary("pps", BackProjPps, [](double m, double x, double *r) {
    return m >= 0 && CalcPoisDis(1, &m, &x, nullptr, nullptr, r, nullptr, nullptr, nullptr) == 0;
  }));
  v.push_back(binary("fpl", BackProjFpl, [](double i, double n, double *r) {
    return i > -1 && (*r = std::pow(1 + i, -n), true);
  }));
  // The quotient is rounded down, so the remainder takes the sign of b: for a = -7, b = 3 the
  // quotient -2.33 becomes -3 and the result is -7 + 9 = 2.
  v.push_back(binary("mod", BackProjMod, [](double a, double b, double *r) {
    if (b == 0) return false;
    double q = a / b, k;
    CalcInt(&q, &k, nullptr);
    *r = a - b * k;
    return true;
  }));
  v.push_back(binary(
      "lmtd", BackProjLMTD, [](double a, double b, double *r) { return *r = CalcLMTD(a, b), true; },
      true));
  v.push_back(binary(
      "rlmtd", BackProjRLMTD,
      [](double a, double b, double *r) { return *r = CalcRLMTD(a, b), true; }, true));
  v.push_back(unary("expmodiv", BackProjEXPMODIV,
                    [](double x, double *r) { return *r = CalcEXPMODIV(x), true; }));
  v.push_back(binary(
      "powerutility", BackProjPowerUtility,
      [](double x, double r, double *u) { return *u = CalcPowerUtility(x, r), true; }, true));
  // With b = -1 the logarithm's argument is a - exp(x), so a value exists only for x < ln(a):
  // below 0 for a = 1, below 2.303 for a = 10.
  for (double a : {1.0, 10.0})
    for (double b : {1.0, -1.0}) {
      v.push_back({"logabexpx", 1,
                   [a, b](Box &bx, double rl, double rh) {
                     return BackProjLOGABEXPX(&bx[0].first, &bx[0].second, rl, rh, a, b);
                   },
                   [a, b](const Point &x, double *r) {
                     *r = CalcLOGABEXPX(x[0], a, b);
                     return std::isfinite(*r);
                   }});
    }
  for (double a : {1.0, 0.5, 2.0}) {
    v.push_back({"xpowdivab", 1,
                 [a](Box &bx, double rl, double rh) {
                   // Fresh locals for each call: the projection takes all operands by pointer, and
                   // a narrowing of a or b in one trial must not reach the next. The property test
                   // compares x alone.
                   double al = a, ah = a, bl = 400, bh = 400;
                   return BackProjXPOWDIVAB(&bx[0].first, &bx[0].second, &al, &ah, &bl, &bh, rl,
                                            rh);
                 },
                 [a](const Point &x, double *r) {
                   *r = CalcXPOWDIVAB(x[0], a, 400);
                   return std::isfinite(*r);
                 },
                 true});
  }
  return v;
}

std::string describe(const Point &x, const Box &box) {
  std::ostringstream o;
  for (size_t j = 0; j < x.size(); ++j)
    o << " x" << j << "=" << x[j] << " in [" << box[j].first << ", " << box[j].second << "]";
  return o.str();
}

TEST(BackProjProperty, FeasiblePointsAreKept) {
  std::mt19937 gen(99u);
  std::uniform_real_distribution<double> U(0, 1);
  const double scales[] = {0.5, 2, 10, 300};
  for (const Proj &pj : projections()) {
    // Counts the checks for one projection, so that an entry whose points are nearly all skipped
    // fails instead of passing unnoticed.
    int kept = 0;
    for (int trial = 0; trial < 1500; ++trial) {
      Box box(pj.arity);
      for (auto &p : box) {
        double s = scales[gen() % 4];
        double a = (U(gen) - 0.5) * 2 * s, c = (U(gen) - 0.5) * 2 * s;
        switch (gen() % 7) {
          case 0:
            c = a;
            break;
          case 1:
            a = std::round(a), c = std::round(c);
            break;
          case 2:
            a = 0;
            break;
          case 3:
            a = std::round(U(gen)), c = a;
            break;  // logical 0 or 1
          default:
            break;
        }
        // Ordering has to come last, since fabs can reverse the ends: -5, -2 becomes 5.001, 2.001.
        if (pj.positive_domain) a = std::fabs(a) + 1e-3, c = std::fabs(c) + 1e-3;
        if (a > c) std::swap(a, c);
        p = {a, c};
      }
      // Sample points, and a result interval around some of their values.
      std::vector<Point> pts;
      std::vector<double> vals;
      // Samples 0 and 1 are the all-low and all-high corners, where a cut that is slightly too
      // tight shows first. For the others std::min guards against low + t * width rounding past
      // the high end.
      for (int k = 0; k < 16; ++k) {
        Point x(pj.arity);
        for (int j = 0; j < pj.arity; ++j) {
          double t = U(gen);
          x[j] = k == 0 ? box[j].first
                        : (k == 1 ? box[j].second
                                  : std::min(box[j].second,
                                             box[j].first + t * (box[j].second - box[j].first)));
        }
        double v;
        if (!pj.value(x, &v)) continue;
        pts.push_back(x);
        vals.push_back(v);
      }
      // Besides having nothing to check, an empty list would make the modulo below divide by zero.
      if (vals.empty()) continue;
      // Both ends are values actually reached in the box, so the projection has at least one
      // feasible point and status 3 would be wrong. Picking the same value twice gives a point
      // interval.
      double r1 = vals[gen() % vals.size()], r2 = vals[gen() % vals.size()];
      double rl = std::min(r1, r2), rh = std::max(r1, r2);
      if (gen() % 3 == 0) rl -= U(gen) * (1 + std::fabs(rl)), rh += U(gen) * (1 + std::fabs(rh));
      // The projection overwrites its argument; the untouched box is still needed for the failure
      // message.
      Box nb = box;
      int rc = pj.project(nb, rl, rh);
      for (size_t k = 0; k < pts.size(); ++k) {
        // Every sample is tested, not just the two that made the interval, because others can fall
        // inside it too.
        if (!(vals[k] >= rl && vals[k] <= rh)) continue;
        ++kept;
        ASSERT_EQ(rc, 0) << pj.name << ": feasible point " << describe(pts[k], box) << " (value "
                         << vals[k] << ") but status 3 for result [" << rl << ", " << rh << "]";
        // The comparison has no slack: a projection must round outwards, since a bound off by one
        // last bit can cut an end point.
        for (int j = 0; j < pj.arity; ++j)
          ASSERT_TRUE(nb[j].first <= pts[k][j] && pts[k][j] <= nb[j].second)
              << pj.name << ": operand " << j << " point " << pts[k][j] << " cut from ["
              << box[j].first << ", " << box[j].second << "] to [" << nb[j].first << ", "
              << nb[j].second << "], value " << vals[k] << " in [" << rl << ", " << rh << "]";
      }
    }
    EXPECT_GT(kept, 30) << pj.name;
  }
}

TEST(BackProj, DocumentedCases) {
  // a = r / b, so the low end is 1 / 4 = 0.25 and the high end 2 / 2 = 1.
  double al = 0, ah = 10, bl = 2, bh = 4;
  EXPECT_EQ(BackProjMultiply(&al, &ah, &bl, &bh, 1, 2), 0);
  EXPECT_NEAR(al, 0.25, 1e-12);
  EXPECT_NEAR(ah, 1, 1e-12);
  // The preimage of [4, 9] is [-3, -2] and [2, 3], and one interval over both is [-3, 3]. In [-1,
  // 1] the square reaches at most 1, hence status 3 below.
  double xl = -5, xh = 5;
  EXPECT_EQ(BackProjSqr(&xl, &xh, 4, 9), 0);
  EXPECT_NEAR(xl, -3, 1e-12);
  EXPECT_NEAR(xh, 3, 1e-12);
  xl = -1, xh = 1;
  EXPECT_EQ(BackProjSqr(&xl, &xh, 4, 9), 3);
  // 1e30 acts as no bound: the square root of the upper result end would otherwise cut xh to 1e15.
  xl = 0, xh = 1e30;
  EXPECT_EQ(BackProjSqr(&xl, &xh, 4, 1e30), 0);
  EXPECT_EQ(xh, 1e30);
  // ln(1e30) is about 69, so a result of at least 700 would be infeasible if 1e30 were an ordinary
  // bound.
  xl = 0, xh = 1e30;
  EXPECT_EQ(BackProjLn(&xl, &xh, 700, 1e300), 0);
  EXPECT_EQ(xh, 1e30);
  xl = -2, xh = 3;
  EXPECT_EQ(BackProjSign(&xl, &xh, 1, 1), 0);
  EXPECT_EQ(xl, 0);
  xl = -5, xh = 1;
  EXPECT_EQ(BackProjAbs(&xl, &xh, 2, 3), 0);
  EXPECT_EQ(xl, -3);
  EXPECT_EQ(xh, 1);
  double l[2] = {0, 6}, h[2] = {5, 8};
  EXPECT_EQ(BackProjMax(2, l, h, 0, 7), 0);
  EXPECT_EQ(h[1], 7);
  EXPECT_EQ(BackProjMax(2, l, h, 0, 5.5), 3);
  // The one integer in [-2.5, -2] is -2, reached for x from -2 up to, but not including, -1. The
  // closed interval keeps -1 as its end.
  xl = -10, xh = 10;
  EXPECT_EQ(BackProjInt(&xl, &xh, -2.5, -2), 0);
  EXPECT_NEAR(xl, -2, 1e-12);
  EXPECT_EQ(xh, -1);
  // Sine falls on [2, 3], so the ends trade places: result 0.5 gives the lower bound 2.618 and 0.3
  // the upper bound 2.837.
  xl = 2.0, xh = 3.0;
  EXPECT_EQ(BackProjSin(&xl, &xh, 0.3, 0.5), 0);
  EXPECT_NEAR(xl, M_PI - std::asin(0.5), 1e-9);
  EXPECT_NEAR(xh, M_PI - std::asin(0.3), 1e-9);
  xl = 0.5, xh = 1.5;
  EXPECT_EQ(BackProjCos(&xl, &xh, 0.3, 0.5), 0);
  EXPECT_NEAR(xl, std::acos(0.5), 1e-9);
  xl = -3, xh = 3;
  EXPECT_EQ(BackProjCosh(&xl, &xh, 1, std::cosh(1.0)), 0);
  EXPECT_NEAR(xh, 1, 1e-9);
  // Comparisons and logic.
  al = 0, ah = 5, bl = 3, bh = 8;
  EXPECT_EQ(BackProjGtoreq(&al, &ah, &bl, &bh, 1, 1), 0);
  EXPECT_EQ(al, 3);
  EXPECT_EQ(bh, 5);
  // The ranges meet only at a = b = 3, which is not strictly greater, so no point is left.
  al = 0, ah = 3, bl = 3, bh = 8;
  EXPECT_EQ(BackProjGthan(&al, &ah, &bl, &bh, 1, 1), 3);
  double ol[3] = {0, 0, 0}, oh[3] = {0, 1, 0};
  EXPECT_EQ(BackProjExtOr(3, ol, oh, 1, 1), 0);
  EXPECT_EQ(ol[1], 1);
  // The first branch [0, 1] cannot meet the result [5, 6], so the condition is forced to 0 and the
  // second branch is cut from below to 5.
  double cl = -1, ch = 1, xa = 0, xb = 1, yl = 4, yh = 10;
  EXPECT_EQ(BackProjIf(nullptr, 'C', &cl, &ch, &xa, &xb, 5, 6, &yl, &yh), 0);
  EXPECT_EQ(yl, 5);
  EXPECT_EQ(cl, 0);
  EXPECT_EQ(ch, 0);
  xl = 0, xh = 10;
  EXPECT_EQ(BackProjErf(&xl, &xh, 0.9, 0.95), 0);
  EXPECT_NEAR(xl, 1.1630871 - 1e-5, 2e-5);
  // Composite operators.
  al = 1, ah = 20, bl = 1, bh = 10;
  EXPECT_EQ(BackProjLMTD(&al, &ah, &bl, &bh, 5, 6), 0);
  EXPECT_NEAR(al, 2.0319, 1e-3);
  EXPECT_NEAR(ah, 18.5098, 1e-3);
  EXPECT_EQ(bl, 1);
  EXPECT_EQ(bh, 10);
  double xa1 = 1, xa2 = 1, xb1 = 2, xb2 = 2;
  xl = 0, xh = 1.5;
  EXPECT_EQ(BackProjXPOWDIVAB(&xl, &xh, &xa1, &xa2, &xb1, &xb2, 1, 2), 0);
  EXPECT_NEAR(xl, 1, 1e-8);
  EXPECT_NEAR(xh, 4.0 / 3, 1e-8);
  xl = -5, xh = 5;
  EXPECT_EQ(BackProjLOGABEXPX(&xl, &xh, std::log(2.0), std::log(3.0), 1, 1), 0);
  EXPECT_NEAR(xl, 0, 1e-9);
  EXPECT_NEAR(xh, std::log(2.0), 1e-9);
  xl = -5, xh = 5;
  EXPECT_EQ(BackProjLOGABEXPX(&xl, &xh, 0, 1, 5, 1), 0);  // e^r - a < 0: unchanged
  EXPECT_EQ(xl, -5);
  EXPECT_EQ(xh, 5);
  // Load above the servers is feasible when the result may be 1.
  al = 2, ah = 5, bl = 0, bh = 3;
  EXPECT_EQ(BackProjPeb(&al, &ah, &bl, &bh, 0, 1), 0);
  EXPECT_EQ(ah, 5);
  // Works on the bounds left by the previous call. With the result capped at 0.5 the load may not
  // exceed the servers, so ah drops to bh = 3 and bl rises to al = 2.
  EXPECT_EQ(BackProjPeb(&al, &ah, &bl, &bh, 0, 0.5), 0);
  EXPECT_EQ(ah, 3);
  EXPECT_EQ(bl, 2);
}

}  // namespace
