// Validity of the logical, step and selection members: at sampled points of
// each operator's box the relaxed model, with the variables fixed there by
// linear rows, must admit the operator's own value (no feasible point is
// cut off); where the disjunction is exact it admits nothing else, away
// from the ties the rows tell apart only by a margin below the solver's
// feasibility tolerance (equal operands, a zero condition, an integer
// argument of a step).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::N;
using tarvo_test::V;

class RelaxLogicValidity : public tarvo_test::RelaxMember {
 protected:
  struct Family {
    const char *name;
    std::vector<int> code;  // objective over x0, x1 (numbers from `nums`)
    std::vector<double> nums, lb, ub;
    const char *types;
    std::function<double(const std::vector<double> &)> f;
    bool exact;
    std::function<bool(const std::vector<double> &)> tie = nullptr;  // exactness not checked
  };
  // Grid points, points on the integers and on each other, and random ones.
  std::vector<std::vector<double>> samples(const Family &fam) {
    std::vector<std::vector<double>> pts;
    std::mt19937 gen(7);
    const size_t n = fam.lb.size();
    for (int k = 0; k < 14; ++k) {
      std::vector<double> x(n);
      for (size_t j = 0; j < n; ++j) {
        std::uniform_real_distribution<double> u(fam.lb[j], fam.ub[j]);
        x[j] = u(gen);
        if (k % 4 == 1) x[j] = std::round(x[j]);                    // on an integer
        if (k % 4 == 2 && j > 0) x[j] = std::clamp(x[0], fam.lb[j], fam.ub[j]);  // equal operands
        if (k % 7 == 3) x[j] = k % 2 ? fam.lb[j] : fam.ub[j];     // at a bound
        if (fam.types && fam.types[j] != 'C') x[j] = std::round(x[j]);
      }
      pts.push_back(x);
    }
    return pts;
  }
  void check(const Family &fam) {
    SCOPED_TRACE(fam.name);
    for (const auto &x : samples(fam)) {
      double lo = NAN, hi = NAN;
      range_at(fam.code, fam.nums, fam.lb, fam.ub, fam.types, x, &lo, &hi);
      const double want = fam.f(x);
      SCOPED_TRACE(testing::Message() << "x0 = " << x[0] << " x1 = " << x.back() << " value "
                                      << want);
      ASSERT_FALSE(std::isnan(lo)) << "the point is cut off";
      EXPECT_LE(lo, want + 1e-6);
      EXPECT_GE(hi, want - 1e-6);
      if (fam.exact && !(fam.tie && fam.tie(x))) {
        EXPECT_NEAR(hi - lo, 0, 1e-6);
      }
    }
  }
};

double b(bool v) { return v ? 1 : 0; }
// Near-ties within the margin of the rows are not sampled: they count as ties.
bool tie(double a, double c) { return std::fabs(a - c) < 1e-5; }
bool ties0(const std::vector<double> &x) { return tie(x[0], 0); }
bool ties01(const std::vector<double> &x) { return tie(x[0], x[1]); }
bool on_integer(const std::vector<double> &x) { return tie(x[0], std::round(x[0])); }

TEST_F(RelaxLogicValidity, ConditionalAndComparisons) {
  using X = const std::vector<double> &;
  const std::vector<Family> fams = {
      {"IF(x - 1, x, 5 - x)", {V, 0, N, 0, EP_MINUS, V, 0, N, 1, V, 0, EP_MINUS, EP_IF}, {1, 5},
       {0}, {2}, nullptr, [](X x) { return tie(x[0], 1) ? 4 : x[0]; }, true, [](X x) { return tie(x[0], 1); }},
      {"IF(c, a, b)", {V, 0, V, 1, N, 0, EP_IF}, {-2}, {-1, 0}, {2, 5}, nullptr,
       [](X x) { return std::fabs(x[0]) < 1e-5 ? -2 : x[1]; }, true, ties0},
      {"X = Y", {V, 0, V, 1, EP_EQUAL}, {}, {-2, -1}, {3, 2}, nullptr,
       [](X x) { return b(tie(x[0], x[1])); }, true, ties01},
      {"X <> Y", {V, 0, V, 1, EP_NOT_EQUAL}, {}, {-2, -1}, {3, 2}, nullptr,
       [](X x) { return b(!tie(x[0], x[1])); }, true, ties01},
      {"X < Y", {V, 0, V, 1, EP_LTHAN}, {}, {-2, -1}, {3, 2}, nullptr,
       [](X x) { return b(x[0] < x[1] && !tie(x[0], x[1])); }, true, ties01},
      {"X <= Y", {V, 0, V, 1, EP_LTOREQ}, {}, {-2, -1}, {3, 2}, nullptr,
       [](X x) { return b(x[0] <= x[1] || tie(x[0], x[1])); }, true, ties01},
      {"X > Y", {V, 0, V, 1, EP_GTHAN}, {}, {-2, -1}, {3, 2}, nullptr,
       [](X x) { return b(x[0] > x[1] && !tie(x[0], x[1])); }, true, ties01},
      {"X >= Y, integer X", {V, 0, V, 1, EP_GTOREQ}, {}, {-2, -1}, {3, 2}, "IC",
       [](X x) { return b(x[0] >= x[1] || tie(x[0], x[1])); }, true, ties01},
      {"NOT x", {V, 0, EP_NOT}, {}, {-2}, {3}, nullptr, [](X x) { return b(tie(x[0], 0)); }, true, ties0},
  };
  for (const Family &f : fams) check(f);
}

TEST_F(RelaxLogicValidity, StepsAndSelections) {
  using X = const std::vector<double> &;
  const std::vector<Family> fams = {
      {"SIGN", {V, 0, EP_SIGN}, {}, {-3}, {5}, nullptr,
       [](X x) { return x[0] > 0 ? 1.0 : x[0] < 0 ? -1.0 : 0.0; }, true, ties0},
      {"FLOOR", {V, 0, EP_FLOOR}, {}, {-4}, {6}, nullptr, [](X x) { return std::trunc(x[0]); }, true, on_integer},
      {"FLOOR below zero", {V, 0, EP_FLOOR}, {}, {-7.9}, {-2.3}, nullptr,
       [](X x) { return std::trunc(x[0]); }, true, on_integer},
      {"INT", {V, 0, EP_INT}, {}, {-4}, {6}, nullptr, [](X x) { return std::floor(x[0]); }, true, on_integer},
      {"MAX", {V, 0, V, 1, EP_MAX, 2}, {}, {0, 1}, {4, 3}, nullptr,
       [](X x) { return std::max(x[0], x[1]); }, true},
      {"MIN with a number", {V, 0, V, 1, N, 0, EP_MIN, 3}, {2.5}, {0, 1}, {4, 3}, nullptr,
       [](X x) { return std::min({x[0], x[1], 2.5}); }, true},
      {"AND", {V, 0, V, 1, EP_AND}, {}, {-1, 0}, {1, 2}, "CI",
       [](X x) { return b(x[0] != 0 && x[1] != 0); }, false},
      {"OR", {V, 0, V, 1, EP_OR}, {}, {-1, 0}, {1, 1}, "IC",
       [](X x) { return b(x[0] != 0 || x[1] != 0); }, false},
      {"VOR of binaries", {V, 0, V, 1, V, 0, EP_VOR, 3}, {}, {0, 0}, {1, 1}, "BB",
       [](X x) { return b(x[0] != 0 || x[1] != 0); }, true},
      {"VAND of binaries", {V, 0, V, 1, V, 1, EP_VAND, 3}, {}, {0, 0}, {1, 1}, "BB",
       [](X x) { return b(x[0] != 0 && x[1] != 0); }, true},
  };
  for (const Family &f : fams) check(f);
}

}  // namespace
