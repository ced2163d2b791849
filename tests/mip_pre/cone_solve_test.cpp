// Conic MIP models through ZQsolveMIP with the presolve at the full level
// and off: fixed members that violate a cone make the model infeasible,
// fixed members that bound another give it those bounds, and a small
// mixed-integer second-order-cone model solves to the same optimum with a
// point meeting every loaded row, bound and cone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mip_pre/mip_pre_fixture.h"
#include "tarvo/structured.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kOff = 0;

struct ConeSpec {
  Spec lin;
  std::string types;          // one letter per cone
  std::vector<double> alpha;  // per cone
  std::vector<int> beg, cols;
};

class ConeSolve : public PresolvedSolve {
 protected:
  // Solves c at both levels; returns the points (empty when not optimal).
  std::vector<std::vector<double>> run(const ConeSpec &c, int want_status, double want_obj) {
    std::vector<std::vector<double>> xs;
    for (const int level : {kFull, kOff}) {
      SCOPED_TRACE(level);
      fresh_model();
      EXPECT_EQ(load(c.lin), 0);
      EXPECT_EQ(ZQloadConeData(model_, static_cast<int>(c.types.size()), c.types.data(),
                               c.alpha.data(), c.beg.data(), c.cols.data()),
                0);
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      int status = -1;
      EXPECT_EQ(solve(level, &status), 0);
      // The presolve runs on the conic model at the full level.
      EXPECT_EQ(log_.find(" ini ") != std::string::npos, level == kFull) << log_;
      EXPECT_EQ(status, want_status);
      if (status != ZQ_STATUS_OPTIMAL || want_status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), want_obj, 1e-5);
      const std::vector<double> x = mip_x();
      const Violation v = violation(read_loaded(model_), x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      for (size_t k = 0; k < c.types.size(); ++k) EXPECT_GE(slack(c, k, x), -1e-5) << "cone " << k;
      xs.push_back(x);
    }
    return xs;
  }
  // How far x is inside cone k (negative: outside).
  static double slack(const ConeSpec &c, size_t k, const std::vector<double> &x) {
    const int b = c.beg[k], e = c.beg[k + 1];
    if (c.types[k] == 'P') {
      const double a = c.alpha[k];
      return std::pow(x[c.cols[b]], a) * std::pow(x[c.cols[b + 1]], 1 - a) -
             std::fabs(x[c.cols[b + 2]]);
    }
    double s = 0;
    for (int q = b + 1; q < e; ++q) s += x[c.cols[q]] * x[c.cols[q]];
    return x[c.cols[b]] - std::sqrt(s);
  }
};

// Columns t, u, w and an integer y; u + w + y <= 10; (t; u, w) a cone.
ConeSpec fixed_cone(double t, double ulo, double uhi) {
  return ConeSpec{Spec{{{0, 1, 1, 1}}, "L", {10}, {t, ulo, 4, 0}, {t, uhi, 4, 5}, {0, 0, 0, -1}, "CCCI"},
                  "Q",
                  {0},
                  {0, 3},
                  {0, 1, 2}};
}

TEST_F(ConeSolve, FixedMembersDecideTheCone) {
  run(fixed_cone(4.9, 3, 3), ZQ_STATUS_INFEASIBLE, 0);
  run(fixed_cone(5, 3, 3), ZQ_STATUS_OPTIMAL, -3);
}

TEST_F(ConeSolve, AZeroHeadZeroesTheTail) {
  // (t; u) with t fixed at 0 and u in [-2, 5]; the objective wants u large.
  ConeSpec c{Spec{{{0, 1, 1}}, "L", {10}, {0, -2, 0}, {0, 5, 3}, {0, -1, -1}, "CCI"},
             "Q",
             {0},
             {0, 2},
             {0, 1}};
  for (const auto &x : run(c, ZQ_STATUS_OPTIMAL, -3)) EXPECT_NEAR(x[1], 0.0, 1e-6);
}

TEST_F(ConeSolve, PowerConeBoundsAnInteger) {
  // x0^0.5 x1^0.5 >= |x2| with x0 = 4, x1 = 1: x2 in [-2, 2]; max x2.
  ConeSpec c{Spec{{{0, 0, 1}}, "L", {20}, {4, 1, -10}, {4, 1, 10}, {0, 0, -1}, "CCI"},
             "P",
             {0.5},
             {0, 3},
             {0, 1, 2}};
  for (const auto &x : run(c, ZQ_STATUS_OPTIMAL, -2)) EXPECT_NEAR(x[2], 2.0, 1e-6);
}

TEST_F(ConeSolve, SmallMixedIntegerConeModel) {
  // min t with (t; x - 1.5, y - 0.3) over integers x, y in [0, 5]: u and v
  // are x - 1.5 and y - 0.3 through two rows; the optimum is sqrt(0.34).
  ConeSpec c{Spec{{{0, -1, 0, 1, 0}, {0, 0, -1, 0, 1}},
                  "EE",
                  {-1.5, -0.3},
                  {0, 0, 0, -10, -10},
                  {100, 5, 5, 10, 10},
                  {1, 0, 0, 0, 0},
                  "CIICC"},
             "Q",
             {0},
             {0, 3},
             {0, 3, 4}};
  run(c, ZQ_STATUS_OPTIMAL, std::sqrt(0.34));
}

// Random small models: integers x0..x2 in [-3, 3] with two random rows,
// continuous u_k = x_k - offset_k, and the cone (t; u0, u1, u2) with t in
// [0, 20]; minimise t plus a random linear cost on the integers, with some
// integers fixed. The presolve must give the optimum of the solve without
// it (or the same infeasible verdict).
TEST_F(ConeSolve, RandomSmallConeModelsMatchThePresolveOff) {
  std::mt19937 rng(122);
  std::uniform_int_distribution<int> coef(-2, 2), side(-2, 4), cost(-1, 1), coin(0, 3);
  std::uniform_real_distribution<double> off(-1.0, 1.0);
  for (int t = 0; t < 40; ++t) {
    // Columns: t, x0, x1, x2, u0, u1, u2.
    Spec s;
    s.lb = {0, -3, -3, -3, -10, -10, -10};
    s.ub = {20, 3, 3, 3, 10, 10, 10};
    s.cost = {1, 0, 0, 0, 0, 0, 0};
    s.types = "CIIICCC";
    for (int k = 0; k < 3; ++k) {
      s.cost[1 + k] = cost(rng);
      if (coin(rng) == 0) s.lb[1 + k] = s.ub[1 + k] = coef(rng);
      std::vector<double> row(7, 0.0);
      row[1 + k] = -1, row[4 + k] = 1;
      s.rows.push_back(row), s.sense += 'E', s.rhs.push_back(-std::round(off(rng) * 4) / 4);
    }
    for (int r = 0; r < 2; ++r) {
      std::vector<double> row(7, 0.0);
      for (int k = 0; k < 3; ++k) row[1 + k] = coef(rng);
      s.rows.push_back(row), s.sense += 'L', s.rhs.push_back(side(rng));
    }
    ConeSpec c{s, "Q", {0}, {0, 4}, {0, 4, 5, 6}};
    double obj[2] = {0, 0};
    int st[2] = {-1, -1};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(c.lin), 0);
      ASSERT_EQ(ZQloadConeData(model_, 1, c.types.data(), c.alpha.data(), c.beg.data(),
                               c.cols.data()),
                0);
      ASSERT_EQ(solve(pass == 0 ? kFull : kOff, &st[pass]), 0);
      if (st[pass] == ZQ_STATUS_OPTIMAL) obj[pass] = mip_obj();
    }
    ASSERT_EQ(st[0], st[1]) << "model " << t;
    if (st[0] == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(obj[0], obj[1], 1e-5) << "model " << t;
    }
  }
}

}  // namespace
}  // namespace mippre_test
