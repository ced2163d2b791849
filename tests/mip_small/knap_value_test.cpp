// The value knapsack on loaded search records: the shapes it solves (an
// inequality or slack capacity row, a linking column, both senses) and the
// ones it must leave to other solvers with their status; a value column
// whose lower bound the knapsack optimum breaks is never reported solved;
// random value knapsacks over general integers against enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mip/small/knap.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

constexpr double kFree = 1e30;

struct VkAnswer {
  int rc = -1, status = -1;
  double obj = 0;
  std::vector<double> x;
};

class ValueKnapTest : public PumpTest {
 protected:
  VkAnswer run(const DenseMip &d, const std::string &types, double timlim = -2) {
    load(d, types);
    VkAnswer a;
    a.x.assign(static_cast<size_t>(d.n), -7);
    a.rc = zqvaskn(timlim, &b_, b_.rhs, b_.lb, b_.ub, d.cost.data(), a.x.data(), &a.obj, 1, &a.status);
    return a;
  }
};

// v - 5x1 - 4x2 - 3x3 = 0 and 2x1 + 3x2 + x3 <= 5 over binaries, v free,
// min -v: the best pick is x1 + x2 (value 9).
DenseMip value_model() {
  DenseMip d = make_dense_mip(4, 0, 1, {{{-5, -4, -3, 1}, 'E', 0}, {{2, 3, 1, 0}, 'L', 5}}, {0, 0, 0, -1});
  d.lb[3] = -kFree, d.ub[3] = kFree;
  return d;
}

struct Shape {
  const char *name;
  DenseMip d;
  std::string types;
  int status;
  double obj;  // when solved
};

std::vector<Shape> shapes() {
  std::vector<Shape> s;
  s.push_back({"inequality row", value_model(), "BBBC", KNAP_SOLVED, -9});
  DenseMip mx = value_model();
  mx.objsense = -1, mx.cost[3] = 1;
  s.push_back({"maximised", mx, "BBBC", KNAP_SOLVED, 9});
  DenseMip ge = value_model();
  for (int j = 0; j < 3; ++j) ge.at(1, j) = -ge.at(1, j);
  ge.sense[1] = 'G', ge.rhs[1] = -5;
  s.push_back({">= row", ge, "BBBC", KNAP_SOLVED, -9});
  DenseMip gi = value_model();
  gi.ub[0] = gi.ub[1] = gi.ub[2] = 3;
  s.push_back({"general integers", gi, "IIIC", KNAP_SOLVED, -14});  // x1 = 1, x3 = 3
  // 2x1 + 3x2 + x3 + s = 5 with the slack s >= 0
  DenseMip sl = make_dense_mip(5, 0, 1, {{{-5, -4, -3, 1, 0}, 'E', 0}, {{2, 3, 1, 0, 1}, 'E', 5}},
                               {0, 0, 0, -1, 0});
  sl.lb[3] = -kFree, sl.ub[3] = kFree, sl.ub[4] = kFree;
  s.push_back({"slack row", sl, "BBBCC", KNAP_SOLVED, -9});
  DenseMip sb = sl;
  sb.ub[4] = 3;
  s.push_back({"slack bounded above", sb, "BBBCC", KNAP_NOT_FORM, 0});
  // 2x1 + 3x2 + x3 - L = 0 and L <= 5 through a linking column L
  DenseMip lk = make_dense_mip(5, 0, 1,
                               {{{-5, -4, -3, 1, 0}, 'E', 0}, {{2, 3, 1, 0, -1}, 'E', 0}, {{0, 0, 0, 0, 1}, 'L', 5}},
                               {0, 0, 0, -1, 0});
  lk.lb[3] = -kFree, lk.ub[3] = kFree, lk.ub[4] = kFree;
  s.push_back({"linking column", lk, "BBBCC", KNAP_SOLVED, -9});
  DenseMip two = value_model();
  two.a.insert(two.a.end(), {1, 1, 1, 0});
  two.sense.push_back('L'), two.rhs.push_back(2), ++two.m;
  s.push_back({"two inequality rows", two, "BBBC", KNAP_REFUSED, 0});
  DenseMip vub = value_model();
  vub.ub[3] = 100;
  s.push_back({"value column bounded above", vub, "BBBC", KNAP_REFUSED, 0});
  DenseMip lone = make_dense_mip(5, 0, 1, {{{-5, -4, -3, 1, 0}, 'E', 0}, {{2, 3, 1, 0, 0}, 'L', 5}},
                                 {0, 0, 0, -1, 2});
  lone.lb[3] = -kFree, lone.ub[3] = kFree, lone.ub[4] = 4;
  s.push_back({"costed column in no row", lone, "BBBCC", KNAP_REFUSED, 0});
  // min v with v >= 6: the knapsack alone would take nothing (v = 0)
  DenseMip low = value_model();
  low.cost[3] = 1, low.lb[3] = 6;
  s.push_back({"value column bounded below", low, "BBBC", KNAP_NOT_FORM, 0});
  return s;
}

TEST_F(ValueKnapTest, SolvesTheRecognisedShapesAndLeavesTheOthers) {
  for (Shape &c : shapes()) {
    SCOPED_TRACE(c.name);
    const VkAnswer a = run(c.d, c.types);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.status, c.status);
    if (c.status == KNAP_SOLVED) {
      EXPECT_NEAR(a.obj, c.obj, 1e-9);
      EXPECT_TRUE(oracle_feasible(c.d, a.x));
    }
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
}

TEST_F(ValueKnapTest, APassedTimeLimitStopsBeforeTheSearch) {
  const VkAnswer a = run(value_model(), "BBBC", 0.0);
  EXPECT_EQ(a.rc, 2017);
  EXPECT_EQ(a.status, KNAP_SOLVED);  // the result, not the status, says x is incomplete
}

// Best objective over the integer box: the value column follows its row.
std::optional<double> brute_force(const DenseMip &d, int k) {
  std::optional<double> best;
  std::vector<double> x(static_cast<size_t>(d.n), 0);
  std::vector<int> v(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) v[j] = static_cast<int>(d.lb[j]);
  while (true) {
    double val = 0;
    for (int j = 0; j < k; ++j) x[j] = v[j], val -= d.at(0, j) * v[j];
    x[k] = val;
    if (oracle_feasible(d, x)) {
      const double o = oracle_objective(d, x);
      if (!best || d.objsense * o < d.objsense * *best) best = o;
    }
    int j = 0;
    while (j < k && v[j] == static_cast<int>(d.ub[j])) v[j] = static_cast<int>(d.lb[j]), ++j;
    if (j == k) return best;
    ++v[j];
  }
}

TEST_F(ValueKnapTest, RandomValueKnapsacksMatchEnumeration) {
  std::mt19937 rng(76);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int solved = 0;
  const int trials = 60;
  for (int t = 0; t < trials; ++t) {
    const int k = pick(3, 5), n = k + 1;
    DenseMip d = make_dense_mip(n, 0, 1, {});
    std::vector<double> value(n, 0), cap(n, 0);
    for (int j = 0; j < k; ++j) {
      d.lb[j] = -pick(0, 1), d.ub[j] = d.lb[j] + pick(1, 3);
      value[j] = pick(-6, 6), cap[j] = pick(-4, 6);
      d.cost[j] = pick(-2, 2);
    }
    value[k] = 1;
    d.lb[k] = -kFree, d.ub[k] = kFree, d.cost[k] = pick(0, 1) ? 1 : -1;
    const char sense = pick(0, 1) ? 'L' : 'G';
    d.a = value;
    d.a.insert(d.a.end(), cap.begin(), cap.end());
    d.sense = {'E', sense}, d.rhs = {0, static_cast<double>(sense == 'L' ? pick(0, 8) : pick(-3, 4))};
    d.m = 2;
    d.objsense = pick(0, 1) ? 1 : -1;
    const std::optional<double> best = brute_force(d, k);
    const VkAnswer a = run(d, std::string(static_cast<size_t>(k), 'I') + "C");
    SCOPED_TRACE("trial " + std::to_string(t));
    ASSERT_EQ(a.rc, 0);
    if (a.status == KNAP_SOLVED) {
      ASSERT_TRUE(best.has_value());
      EXPECT_NEAR(a.obj, *best, 1e-7);
      EXPECT_TRUE(oracle_feasible(d, a.x));
      ++solved;
    }
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
  EXPECT_GT(solved, trials / 2);
}

}  // namespace
}  // namespace tarvo_test
