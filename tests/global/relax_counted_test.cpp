// The counted operators with four to six operands: MAX and MIN, VAND and
// VOR, STDEV, LOGSUMEXP and LOGSUMAEXP go to their members whatever their
// operand count. The variables and rows each member adds follow its rules
// for n operands; at sampled points of the box (random, at bounds, with
// operands tied) the relaxed model with the variables fixed there by linear
// rows admits the operator's own value, and where the member is an exact
// disjunction (MAX, MIN, VAND and VOR of binaries) nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::N;
using tarvo_test::V;
using X = const std::vector<double> &;

class RelaxCounted : public tarvo_test::RelaxMember {
 protected:
  struct Family {
    const char *name;
    std::vector<int> code;  // objective over the variables (numbers from `nums`)
    std::vector<double> nums, lb, ub;
    const char *types;
    std::function<double(X)> f;
    bool exact;
  };
  std::vector<std::vector<double>> samples(const Family &fam) {
    std::vector<std::vector<double>> pts;
    std::mt19937 gen(11);
    const size_t n = fam.lb.size();
    for (int k = 0; k < 12; ++k) {
      std::vector<double> x(n);
      for (size_t j = 0; j < n; ++j) {
        std::uniform_real_distribution<double> u(fam.lb[j], fam.ub[j]);
        x[j] = u(gen);
        if (k % 4 == 2 && j > 0) x[j] = std::clamp(x[0], fam.lb[j], fam.ub[j]);  // tied operands
        if (k % 5 == 3) x[j] = (j + k) % 2 ? fam.lb[j] : fam.ub[j];               // a corner
        if (fam.types && fam.types[j] != 'C') x[j] = std::round(x[j]);
      }
      pts.push_back(x);
    }
    return pts;
  }
  // As range_at, with the model loaded unrelaxed and relaxed at level 2 by a
  // host call: the members then meet their operands unlifted.
  void range_direct(const Family &fam, const std::vector<double> &x, double *lo, double *hi) {
    for (int sense : {1, -1}) {
      TearDown(), SetUp();
      tarvo_test::Lists l;
      l.nvars = static_cast<int>(fam.lb.size()), l.lb = fam.lb, l.ub = fam.ub, l.nums = fam.nums;
      if (fam.types) l.vartypes = fam.types;
      l.objective(sense).words({}), l.objs.back() = fam.code;
      for (size_t j = 0; j < x.size(); ++j)
        l.constraint('E').x(static_cast<int>(j)).c(x[j]).op(EP_MINUS);
      double &out = sense == 1 ? *lo : *hi;
      out = -12345;
      if (tarvo_test::load_relaxed(model_, l, 0) != 0 || ZQconvexrelaxModel(model_, 2) != 0) continue;
      int status = 0;
      out = -23456;
      if (ZQsolveMIP(model_, &status) != 0) continue;
      out = NAN;
      if (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ||
          status == ZQ_STATUS_NEAR_OPTIMAL) {
        EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &out), 0);
      }
    }
  }
  void check(const Family &fam) {
    SCOPED_TRACE(fam.name);
    for (const auto &x : samples(fam))
      for (bool direct : {false, true}) check_at(fam, x, direct);
  }
  void check_at(const Family &fam, const std::vector<double> &x, bool direct) {
    SCOPED_TRACE(direct ? "relaxed by a host call" : "relaxed by the loader");
    double lo = NAN, hi = NAN;
    if (direct) range_direct(fam, x, &lo, &hi);
    else range_at(fam.code, fam.nums, fam.lb, fam.ub, fam.types, x, &lo, &hi);
    const double want = fam.f(x), tol = 1e-6 * (1 + std::fabs(want));
    SCOPED_TRACE(testing::Message() << "x0 = " << x[0] << " x1 = " << x[1] << " value " << want);
    ASSERT_FALSE(std::isnan(lo)) << "the point is cut off";
    EXPECT_LE(lo, want + tol);
    EXPECT_GE(hi, want - tol);
    if (fam.exact) {
      EXPECT_NEAR(hi - lo, 0, tol);
    }
  }
};

double b(bool v) { return v ? 1 : 0; }
double stdev(const std::vector<double> &v) {
  const double mu = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  double q = 0;
  for (double t : v) q += (t - mu) * (t - mu);
  return std::sqrt(q / static_cast<double>(v.size() - 1));
}

TEST_F(RelaxCounted, SelectionsAreExactWithManyOperands) {
  const std::vector<Family> fams = {
      {"MAX of five", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_MAX, 5}, {}, {0, 1, -2, 0.5, 2},
       {4, 3, 5, 2.5, 3}, nullptr,
       [](X x) { return std::max({x[0], x[1], x[2], x[3], x[4]}); }, true},
      // 2.5 dominates x2 in [0, 1]: four operands are left, one of them a number
      {"MAX with a number and a dominated operand", {V, 0, V, 1, N, 0, V, 2, V, 3, EP_MAX, 5},
       {2.5}, {0, 1, 0, -1}, {4, 3, 1, 6}, nullptr,
       [](X x) { return std::max({x[0], x[1], 2.5, x[2], x[3]}); }, true},
      // a one-word constant among the operands left when x3 is dropped
      {"MAX with PI and a dominated operand", {V, 0, EP_PI, V, 1, V, 2, V, 3, EP_MAX, 5}, {},
       {0, 1, -2, 0}, {4, 3, 5, 1}, nullptr,
       [](X x) { return std::max({x[0], M_PI, x[1], x[2], x[3]}); }, true},
      {"MIN of six", {V, 0, V, 1, V, 2, V, 3, V, 4, V, 5, EP_MIN, 6}, {}, {0, 1, -2, 0.5, 2, -1},
       {4, 3, 5, 2.5, 3, 1}, nullptr,
       [](X x) { return std::min({x[0], x[1], x[2], x[3], x[4], x[5]}); }, true},
      {"MIN of sums and differences",
       {V, 0, V, 1, EP_PLUS, V, 2, V, 3, EP_MINUS, V, 3, N, 0, V, 1, EP_MULTIPLY, EP_MIN, 4},
       {2}, {0, -1, 1, 0}, {2, 2, 3, 1.5}, nullptr,
       [](X x) { return std::min({x[0] + x[1], x[2] - x[3], x[3], 2 * x[1]}); }, true},
      {"MAX of integers", {V, 0, V, 1, V, 2, V, 3, EP_MAX, 4}, {}, {0, -2, 1, 0}, {3, 4, 2, 1},
       "IIIB", [](X x) { return std::max({x[0], x[1], x[2], x[3]}); }, true},
      {"VAND of five binaries", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_VAND, 5}, {}, {0, 0, 0, 0, 0},
       {1, 1, 1, 1, 1}, "BBBBB",
       [](X x) { return b(x[0] && x[1] && x[2] && x[3] && x[4]); }, true},
      {"VOR of four binaries, one repeated", {V, 0, V, 1, V, 2, V, 0, EP_VOR, 4}, {},
       {0, 0, 0}, {1, 1, 1}, "BBB", [](X x) { return b(x[0] || x[1] || x[2]); }, true},
      {"VAND with a true operand", {V, 0, V, 1, V, 2, V, 3, EP_VAND, 4}, {}, {0, 0, 1, 0},
       {1, 1, 3, 1}, "BBCB", [](X x) { return b(x[0] && x[1] && x[3]); }, true},
      // continuous operands get indicators of their own: valid, not exact
      {"VOR with continuous operands", {V, 0, V, 1, V, 2, V, 3, EP_VOR, 4}, {}, {-1, 0, 0, 0},
       {1, 1, 2, 1}, "CBCB",
       [](X x) { return b(x[0] != 0 || x[1] != 0 || x[2] != 0 || x[3] != 0); }, false},
  };
  for (const Family &f : fams) check(f);
}

TEST_F(RelaxCounted, SmoothOperatorsHoldWithManyOperands) {
  const std::vector<Family> fams = {
      {"STDEV of four", {V, 0, V, 1, V, 2, V, 3, EP_STDEV, 4}, {}, {0, 1, -2, 0.5},
       {4, 3, 5, 2.5}, nullptr, [](X x) { return stdev(x); }, false},
      {"STDEV of five with a sum", {V, 0, V, 1, EP_PLUS, V, 1, V, 2, V, 3, N, 0, EP_STDEV, 5},
       {1.5}, {0, 1, -2, 0.5}, {2, 3, 1, 2.5}, nullptr,
       [](X x) { return stdev({x[0] + x[1], x[1], x[2], x[3], 1.5}); }, false},
      {"LOGSUMEXP of five", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_LOGSUMEXP, 5}, {},
       {0, -1, -2, 0.5, 1}, {1, 2, 0, 1.5, 3}, nullptr,
       [](X x) {
         double s = 0;
         for (double t : x) s += std::exp(t);
         return std::log(s);
       },
       false},
      // coefficients first, then the terms
      {"LOGSUMAEXP of two terms", {N, 0, N, 1, V, 0, V, 1, EP_LOGSUMAEXP, 2}, {2, 0.5},
       {-1, 0}, {1, 2}, nullptr,
       [](X x) { return std::log(2 * std::exp(x[0]) + 0.5 * std::exp(x[1])); }, false},
      {"LOGSUMAEXP of three terms", {N, 0, N, 1, N, 2, V, 0, V, 1, V, 2, EP_LOGSUMAEXP, 3},
       {1, 3, 0.25}, {-1, 0, -2}, {1, 2, 2}, nullptr,
       [](X x) {
         return std::log(std::exp(x[0]) + 3 * std::exp(x[1]) + 0.25 * std::exp(x[2]));
       },
       false},
  };
  for (const Family &f : fams) check(f);
}

// What one occurrence adds when its row is relaxed on its own, by level.
TEST_F(RelaxCounted, MembersAddTheirVariablesAndRowsForNOperands) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> nums, lb, ub;
    const char *types;
    int level, vars, rows;
    const char *senses;  // of the added rows
  };
  const std::vector<Case> cases = {
      // y, four binaries; y >= x_k, the choice row, y <= x_k + M z_k, the
      // over-estimator and the leading operand's line
      {"MAX of four, level 2", {V, 0, V, 1, V, 2, V, 3, EP_MAX, 4, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5}, {4, 3, 5, 2.5}, nullptr, 2, 5, 11, "1E4G6L"},
      {"MAX of four, level 1", {V, 0, V, 1, V, 2, V, 3, EP_MAX, 4, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5}, {4, 3, 5, 2.5}, nullptr, 1, 1, 1, "1E0G0L"},
      {"MAX of four, level 3", {V, 0, V, 1, V, 2, V, 3, EP_MAX, 4, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5}, {4, 3, 5, 2.5}, nullptr, 3, 1, 0, "0E0G0L"},
      // the last two tie at the largest upper bound: no leading operand's line
      {"MIN of five, level 2", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_MIN, 5, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5, -2}, {4, 3, 5, 2.5, 1}, nullptr, 2, 6, 12, "1E6G5L"},
      // x3 can never be the largest: four operands are left, y and four binaries
      {"MAX of five, one dominated", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_MAX, 5, N, 0, EP_MINUS},
       {9}, {0, 1, 2, 0.5, 2}, {4, 3, 6, 1.5, 3}, nullptr, 2, 5, 11, "1E4G6L"},
      // only x2 can be the largest: it stands for the result
      {"MAX of five, one left", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_MAX, 5, N, 0, EP_MINUS},
       {9}, {0, 1, 5, 0.5, 2}, {4, 3, 6, 2.5, 3}, nullptr, 2, 0, 0, "0E0G0L"},
      // y binary; y <= b_k for each, y >= sum b - 4
      {"VAND of five binaries", {V, 0, V, 1, V, 2, V, 3, V, 4, EP_VAND, 5, N, 0, EP_MINUS}, {9},
       {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "BBBBB", 2, 1, 6, "0E1G5L"},
      {"VOR of four, two continuous", {V, 0, V, 1, V, 2, V, 3, EP_VOR, 4, N, 0, EP_MINUS}, {9},
       {-1, 0, 0, 0}, {1, 1, 2, 1}, "CBCB", 2, 3, 5, "0E4G1L"},
      // mu, four deviations, four squares, the variance and sigma: the linear
      // links keep their rows, the squares and the root their bounds
      {"STDEV of four, level 2", {V, 0, V, 1, V, 2, V, 3, EP_STDEV, 4, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5}, {4, 3, 5, 2.5}, nullptr, 2, 11, 6, "6E0G0L"},
      {"STDEV of four, level 1", {V, 0, V, 1, V, 2, V, 3, EP_STDEV, 4, N, 0, EP_MINUS}, {9},
       {0, 1, -2, 0.5}, {4, 3, 5, 2.5}, nullptr, 1, 11, 11, "11E0G0L"},
      {"LOGSUMEXP of four, level 1",
       {V, 0, V, 1, V, 2, V, 3, EP_LOGSUMEXP, 4, N, 0, EP_MINUS}, {9}, {0, 1, -2, 0.5},
       {4, 3, 5, 2.5}, nullptr, 1, 1, 1, "1E0G0L"},
      {"LOGSUMAEXP of two terms, level 3",
       {N, 0, N, 1, V, 0, V, 1, EP_LOGSUMAEXP, 2, N, 2, EP_MINUS}, {2, 0.5, 9}, {-1, 0}, {1, 2},
       nullptr, 3, 1, 0, "0E0G0L"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub, c.nums, c.types);
    const int v0 = nvars(), r0 = nrows();
    ASSERT_EQ(relax(c.level), 0);
    EXPECT_EQ(nvars() - v0, c.vars);
    EXPECT_EQ(nrows() - r0, c.rows);
    EXPECT_EQ(senses(), c.senses);
  }
}

// A MAX whose operands are relaxed operators of their own goes to the
// member too (its selection binaries are there), and the row comes out
// linear in the result variable.
TEST_F(RelaxCounted, ManyOperandRowBecomesLinear) {
  load({V, 0, EP_EXP, V, 1, V, 2, V, 3, V, 0, V, 1, EP_MULTIPLY, EP_MAX, 5, N, 0, EP_MINUS},
       {0, 1, -2, 0.5}, {1, 3, 5, 2.5}, {9});
  const int v0 = nvars();
  ASSERT_EQ(relax(2), 0);
  int binaries = 0;
  for (int j = v0; j < nvars(); ++j) binaries += vars().types[j] == 'B';
  EXPECT_EQ(binaries, 5);
  const std::string r = row(0);
  EXPECT_EQ(r.find("MAX"), std::string::npos) << r;
  EXPECT_EQ(r.find("EXP"), std::string::npos) << r;
  EXPECT_EQ(r.find("MULTIPLY"), std::string::npos) << r;
}

}  // namespace
