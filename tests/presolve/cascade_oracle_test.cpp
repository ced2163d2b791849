// Random small LPs built so that the row pass's reductions chain into one
// another (a triangular core of equality rows whose first row is a
// singleton, extra rows of every sense, columns fixed, boxed, half-bounded
// and free, costs of both signs), solved with the presolve at its default
// and with it off: both must agree on the status and the optimum, and the
// presolved route's point must satisfy the model as loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

// n columns; the first k rows form the core (row i holds column i and up to
// two earlier columns), then `extra` rows of 2 to 4 random entries. The
// right-hand sides come from an integer point inside the bounds, so most
// models are feasible; `spoil` moves one core right-hand side out of reach.
tarvo_test::ShapeLp random_cascade_lp(std::mt19937 &rng, int n, int k, int extra, bool spoil) {
  std::uniform_int_distribution<int> coef(-3, 3), cost(-3, 3), pick(0, 9), val(0, 6);
  tarvo_test::ShapeLp lp;
  lp.name = "random";
  std::vector<double> x(static_cast<size_t>(n)), lo(static_cast<size_t>(n)),
      up(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    // Half-bounded four times in ten, boxed three, free, bounded above only,
    // fixed once each.
    static const double kBounds[10][2] = {{0, kInf}, {0, kInf}, {0, kInf},     {0, kInf},  {-2, 8},
                                          {-2, 8},   {-2, 8},   {-kInf, kInf}, {-kInf, 5}, {3, 3}};
    const int kind = pick(rng);
    const double l = kBounds[kind][0], u = kBounds[kind][1];
    lo[static_cast<size_t>(j)] = l;
    up[static_cast<size_t>(j)] = u;
    double v = val(rng);
    v = std::min(std::max(v, l), u);
    x[static_cast<size_t>(j)] = v;
  }
  std::vector<std::vector<std::pair<int, double>>> rows;
  for (int i = 0; i < k && i < n; ++i) {
    std::vector<std::pair<int, double>> r{{i, static_cast<double>(1 + pick(rng) % 3)}};
    for (int t = 0; t < 2 && i > 0; ++t) {
      const int j = std::uniform_int_distribution<int>(0, i - 1)(rng);
      const double a = coef(rng);
      if (a != 0 && std::none_of(r.begin(), r.end(), [j](auto &e) { return e.first == j; }))
        r.push_back({j, a});
    }
    rows.push_back(r);
  }
  for (int i = 0; i < extra; ++i) {
    std::vector<std::pair<int, double>> r;
    const int len = 2 + pick(rng) % 3;
    for (int t = 0; t < len; ++t) {
      const int j = std::uniform_int_distribution<int>(0, n - 1)(rng);
      const double a = coef(rng);
      if (a != 0 && std::none_of(r.begin(), r.end(), [j](auto &e) { return e.first == j; }))
        r.push_back({j, a});
    }
    if (!r.empty()) rows.push_back(r);
  }
  const int m = static_cast<int>(rows.size());
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  for (int i = 0; i < m; ++i) {
    double act = 0;
    for (const auto &e : rows[static_cast<size_t>(i)]) {
      act += e.second * x[static_cast<size_t>(e.first)];
      cols[static_cast<size_t>(e.first)].push_back({i, e.second});
    }
    char type = 'E';
    if (i >= k) type = "ELG"[pick(rng) % 3];
    const double slack = type == 'E' ? 0 : pick(rng) % 3;
    lp.b.push_back(type == 'G' ? act - slack : act + slack);
    lp.types.push_back(type);
  }
  if (spoil && k > 0) lp.b[static_cast<size_t>(pick(rng) % std::min(k, m))] += 1e5;
  for (int j = 0; j < n; ++j) {
    lp.column(cost(rng), lo[static_cast<size_t>(j)], up[static_cast<size_t>(j)]);
    for (const auto &e : cols[static_cast<size_t>(j)]) lp.entry(e.first, e.second);
  }
  lp.close();
  return lp;
}


bool optimal(int s) { return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL; }

class CascadeOracle : public tarvo_test::EnvModelTest {
 protected:
  struct Result {
    int rc = -1, status = -1;
    double obj = 0;
    std::vector<double> x;
  };
  Result solve(const tarvo_test::ShapeLp &lp, bool presolve, int method) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    Result r;
    EXPECT_EQ(lp.load(model_), 0);
    if (!presolve) {
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    }
    r.rc = ZQoptimize(model_, method, &r.status);
    // "Infeasible or unbounded" is settled the way the library offers: once
    // more with the setting that tells the two apart.
    if (r.rc == 0 && r.status == ZQ_STATUS_INFORUNB) {
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, 1), 0);
      r.rc = ZQoptimize(model_, method, &r.status);
    }
    if (optimal(r.status)) {
      r.x.assign(static_cast<size_t>(lp.ncols()), 0.0);
      EXPECT_EQ(ZQgetPrimalSolution(model_, r.x.data()), 0);
      EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &r.obj), 0);
    }
    return r;
  }
};

TEST_F(CascadeOracle, PresolvedAndPlainSolvesAgree) {
  std::mt19937 rng(136);
  int optimal_seen = 0, other_seen = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = 4 + trial % 13;
    const int k = std::max(1, n - 1 - trial % 3);
    const int extra = trial % 5;
    const bool spoil = trial % 11 == 5;
    const auto lp = random_cascade_lp(rng, n, k, extra, spoil);
    const int method = trial % 2 ? ZQ_METHOD_DSIMPLEX : ZQ_METHOD_PSIMPLEX;
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Result on = solve(lp, true, method);
    const Result off = solve(lp, false, method);
    EXPECT_EQ(optimal(on.status), optimal(off.status))
        << "status with presolve " << on.status << ", without " << off.status;
    if (optimal(on.status) != optimal(off.status)) continue;
    if (optimal(on.status)) {
      ++optimal_seen;
      EXPECT_NEAR(on.obj, off.obj, 1e-6 * (1 + std::fabs(off.obj)));
      EXPECT_LE(tarvo_test::shape_violation(lp, on.x), 1e-7);
    } else {
      ++other_seen;
      // Infeasible and unbounded never swap; either route may only say
      // "one of the two".
      const bool clash = (on.status == ZQ_STATUS_INFEASIBLE && off.status == ZQ_STATUS_UNBOUNDED) ||
                         (on.status == ZQ_STATUS_UNBOUNDED && off.status == ZQ_STATUS_INFEASIBLE);
      EXPECT_FALSE(clash) << on.status << " " << off.status;
    }
  }
  // The generator reaches both outcomes.
  EXPECT_GT(optimal_seen, 500);
  EXPECT_GT(other_seen, 50);
}

}  // namespace
