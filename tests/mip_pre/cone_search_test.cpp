// Random small mixed-integer second-order-cone models through ZQsolveMIP
// with the presolve off, against a brute-force oracle over the integer
// points: each model has integers x0..x2 in [-3, 3] (some fixed), two random
// rows on them, continuous u_k = x_k - offset_k and the cone (t; u0, u1, u2);
// it minimises t plus a random linear cost on the integers. For a fixed
// integer point the best t is ||u|| in closed form, so the oracle is exact.
// The search must return the oracle's verdict and optimum, and a point that
// meets every row, bound and the cone within 1e-6 relative. Before the
// incumbent update measured cones, heuristic points repaired for the rows
// alone were taken with t below ||u|| (92 of these 600 models).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "mip_pre/mip_pre_fixture.h"
#include "tarvo/structured.h"

namespace mippre_test {
namespace {

constexpr int kPresolveOff = 0, kPresolveFull = 3070;
constexpr int kInts = 3, kIntLo = -3, kIntHi = 3;
constexpr double kHeadUb = 20;
constexpr double kConeTol = 1e-6;
// The node relaxations come from the interior-point solver, whose integers
// land within about 1e-4 of an integer on these models.
constexpr double kIntegralityTol = 1e-4;

struct ConeModel {
  Spec lin;
  std::vector<double> offset;  // u_k = x_k - offset_k
};

// Columns: t, x0, x1, x2, u0, u1, u2; rows 0..2 tie u to x, rows 3..4 are
// the random rows on the integers.
ConeModel random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-2, 2), side(-2, 4), cost(-1, 1), coin(0, 3);
  std::uniform_real_distribution<double> off(-1.0, 1.0);
  ConeModel c;
  Spec &s = c.lin;
  s.lb = {0, kIntLo, kIntLo, kIntLo, -10, -10, -10};
  s.ub = {kHeadUb, kIntHi, kIntHi, kIntHi, 10, 10, 10};
  s.cost = {1, 0, 0, 0, 0, 0, 0};
  s.types = "CIIICCC";
  for (int k = 0; k < kInts; ++k) {
    s.cost[1 + k] = cost(rng);
    if (coin(rng) == 0) s.lb[1 + k] = s.ub[1 + k] = coef(rng);
    std::vector<double> row(7, 0.0);
    row[1 + k] = -1, row[4 + k] = 1;
    const double o = std::round(off(rng) * 4) / 4;
    s.rows.push_back(row), s.sense += 'E', s.rhs.push_back(-o);
    c.offset.push_back(o);
  }
  for (int r = 0; r < 2; ++r) {
    std::vector<double> row(7, 0.0);
    for (int k = 0; k < kInts; ++k) row[1 + k] = coef(rng);
    s.rows.push_back(row), s.sense += 'L', s.rhs.push_back(side(rng));
  }
  return c;
}

struct OracleResult {
  bool feasible = false;
  double obj = 0;
};

// Enumerates every integer point; the continuous part is fixed by the
// equalities and the head takes its least value ||u||.
OracleResult oracle(const ConeModel &c) {
  const Spec &s = c.lin;
  OracleResult best;
  int x[kInts];
  for (x[0] = (int)s.lb[1]; x[0] <= (int)s.ub[1]; ++x[0])
    for (x[1] = (int)s.lb[2]; x[1] <= (int)s.ub[2]; ++x[1])
      for (x[2] = (int)s.lb[3]; x[2] <= (int)s.ub[3]; ++x[2]) {
        bool rows_ok = true;
        for (int r = kInts; r < kInts + 2; ++r) {
          double a = 0;
          for (int k = 0; k < kInts; ++k) a += s.rows[r][1 + k] * x[k];
          rows_ok = rows_ok && a <= s.rhs[r] + 1e-9;
        }
        if (!rows_ok) continue;
        double sq = 0, obj = 0;
        for (int k = 0; k < kInts; ++k) {
          const double u = x[k] - c.offset[k];
          sq += u * u, obj += s.cost[1 + k] * x[k];
        }
        const double head = std::sqrt(sq);
        if (head > kHeadUb) continue;
        obj += head;
        if (!best.feasible || obj < best.obj) best = {true, obj};
      }
  return best;
}

// Relative cone violation of (t; u0, u1, u2): positive when outside.
double cone_violation(const std::vector<double> &x) {
  const double norm = std::sqrt(x[4] * x[4] + x[5] * x[5] + x[6] * x[6]);
  return (norm - x[0]) / std::max(1.0, std::max(norm, std::fabs(x[0])));
}

class ConeSearch : public PresolvedSolve {
 protected:
  void run_family(int level, int count);
};

void ConeSearch::run_family(int level, int count) {
  std::mt19937 rng(7);
  const std::string types = "Q";
  const double alpha[1] = {0};
  const int beg[2] = {0, 4}, cols[4] = {0, 4, 5, 6};
  for (int t = 0; t < count; ++t) {
    SCOPED_TRACE(testing::Message() << "model " << t << " level " << level);
    const ConeModel c = random_model(rng);
    const OracleResult want = oracle(c);
    fresh_model();
    ASSERT_EQ(load(c.lin), 0);
    ASSERT_EQ(ZQloadConeData(model_, 1, types.data(), alpha, beg, cols), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0);
    if (!want.feasible) {
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    const std::vector<double> x = mip_x();
    const Violation v = violation(read_loaded(model_), x);
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, kIntegralityTol);
    EXPECT_LE(cone_violation(x), kConeTol) << "t " << x[0];
    EXPECT_NEAR(mip_obj(), want.obj, 1e-5);
  }
}

TEST_F(ConeSearch, RandomSmallConeModelsMatchTheOracle) { run_family(kPresolveOff, 600); }

// The presolve fixes and substitutes columns of these models (the tied
// u_k, fixed integers) and the cone checks restore or settle the cone's
// members; the answers must stay the oracle's.
TEST_F(ConeSearch, PresolvedConeModelsMatchTheOracle) { run_family(kPresolveFull, 300); }

}  // namespace
}  // namespace mippre_test
