// Whole solves of models whose semicontinuous links an all-integer
// equality row can rewrite: s in [0, us] linked to y by s >= rho y and
// s <= M y, a row s (+ z) = sum of weighted binaries read from either side,
// and a small gap row so that the gap search always has work. At the
// default level and with the presolve off the optimum equals the brute
// force and the point meets the loaded model.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_oracle.h"
#include "mip_pre_fixture.h"

namespace {

class ScLinkSolve : public mippre_test::PresolvedSolve {};

mippre_test::Spec linked_model(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double us = pick(2, 7), rho = pick(1, 3), M = us + pick(-1, 1);
  const double sign = pick(0, 1) ? 1.0 : -1.0;
  std::vector<double> r{sign * pick(1, 2), 0.0}, ub{us, 1};
  if (pick(0, 1)) r.push_back(sign * pick(1, 2)), ub.push_back(pick(1, 3));
  for (int c = pick(2, 3); c > 0; --c) r.push_back(-sign * pick(1, 9)), ub.push_back(1);
  const int k = static_cast<int>(r.size()), n = k + 3;
  mippre_test::Spec s;
  std::vector<double> r1(n, 0.0), r2(n, 0.0), r4(n, 0.0);
  r1[0] = 1, r1[1] = -rho, r2[0] = 1, r2[1] = -M;
  r.resize(n, 0.0);
  r4[k] = 1, r4[k + 1] = 1, r4[k + 2] = -5;
  // A cover row over y and the binaries keeps the optimum away from 0.
  std::vector<double> r5(n, 0.0);
  r5[1] = 1;
  for (int j = 2; j < k; ++j) r5[j] = 1;
  s.rows = {r1, r2, r, r4, r5};
  s.sense = "GLEEG";
  s.rhs = {0, 0, 0, 0, 1};
  s.lb.assign(n, 0.0);
  s.ub = ub;
  s.ub.insert(s.ub.end(), {3, 3, 2});
  for (int j = 0; j < n; ++j) s.cost.push_back(pick(-4, 4) * 0.5);
  s.types.assign(n, 'I');
  s.objsense = pick(0, 1) ? ZQ_MIN : ZQ_MAX;
  return s;
}

tarvo_test::DenseMip dense_of(const mippre_test::Spec &s) {
  tarvo_test::DenseMip d;
  d.n = static_cast<int>(s.lb.size()), d.m = static_cast<int>(s.rows.size());
  for (const auto &row : s.rows) d.a.insert(d.a.end(), row.begin(), row.end());
  d.rhs = s.rhs, d.sense.assign(s.sense.begin(), s.sense.end());
  d.lb = s.lb, d.ub = s.ub, d.cost = s.cost;
  d.objsense = s.objsense == ZQ_MAX ? -1 : 1;
  return d;
}

TEST_F(ScLinkSolve, LinkedModelsKeepTheirOptimum) {
  std::mt19937 rng(6602);
  for (int trial = 0; trial < 120; ++trial) {
    const mippre_test::Spec s = linked_model(rng);
    const std::optional<double> opt = tarvo_test::oracle_optimum(dense_of(s));
    for (int level : {3070, 0}) {
      SCOPED_TRACE("model " + std::to_string(trial) + " level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      if (!opt) {
        EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB) << status;
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), *opt, 1e-6);
      const mippre_test::Violation v =
          mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
