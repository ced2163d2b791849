// Random small mixed-integer models valued by a host evaluator, against
// enumeration. Integers x0..x3 in [-2, 2] (some fixed, some binary), two
// random linear rows on them, a convex evaluator row x0^2 + x1^2 + c x2 <= R
// (x2 linear in it, valued whole with the rest) and a convex evaluator
// objective sum w_j (x_j - t_j)^2 + exp(x3 / 2). Every column is integer,
// so the oracle enumerates the integer points exactly. Through ZQsolveMIP,
// presolve on and off, the node relaxations come from the local nonlinear
// solver; the model is declared convex, so its optimum is the oracle's,
// at a point that meets every row and the bounds, and the evaluator only
// ever sees points inside the loaded bounds. (A few models only: each
// node solve sets up its sparse factorization afresh, some 30 ms.)
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mip_pre/mip_pre_fixture.h"
#include "tarvo/structured.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kOff = 0;
constexpr int kCols = 4;
constexpr double kTol = 1e-5;

struct MinlpModel {
  Spec lin;                  // the linear rows; row 0 is the evaluator row
  double c = 0, radius = 0;  // x0^2 + x1^2 + c x2 <= radius
  double w[kCols] = {}, t[kCols] = {};
};

double row0_value(const MinlpModel &m, const double *x) {
  return x[0] * x[0] + x[1] * x[1] + m.c * x[2];
}

double objective(const MinlpModel &m, const double *x) {
  double g = std::exp(x[3] / 2);
  for (int j = 0; j < kCols; ++j) g += m.w[j] * (x[j] - m.t[j]) * (x[j] - m.t[j]);
  return g;
}

// Host side of one model: its data and whether a point left the bounds.
struct Host {
  const MinlpModel *m = nullptr;
  bool out_of_bounds = false;
};

int host_fde(ZQmodel *, void *ud, int base, int row, int mode, double *x, int, int *, int,
             double *value, double *partials, int *) {
  Host *h = static_cast<Host *>(ud);
  const MinlpModel &m = *h->m;
  for (int j = 0; j < kCols; ++j)
    if (x[j] < m.lin.lb[j] - 1e-7 || x[j] > m.lin.ub[j] + 1e-7) h->out_of_bounds = true;
  row -= base;
  if ((mode == 1 || mode == 3) && value) *value = row < 0 ? objective(m, x) : row0_value(m, x);
  if ((mode == 2 || mode == 3) && partials) {
    if (row < 0) {
      for (int j = 0; j < kCols; ++j) partials[j] = 2 * m.w[j] * (x[j] - m.t[j]);
      partials[3] += std::exp(x[3] / 2) / 2;
    } else {
      partials[0] = 2 * x[0], partials[1] = 2 * x[1], partials[2] = m.c, partials[3] = 0;
    }
  }
  return 0;
}

MinlpModel random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-2, 2), side(-1, 4), coin(0, 3), rad(2, 6);
  std::uniform_real_distribution<double> target(-2.5, 2.5), weight(0.5, 2.0);
  MinlpModel m;
  Spec &s = m.lin;
  s.lb.assign(kCols, -2), s.ub.assign(kCols, 2), s.cost.assign(kCols, 0), s.types = "IIII";
  for (int j = 0; j < kCols; ++j) {
    const int roll = coin(rng);
    if (roll == 0) s.lb[j] = s.ub[j] = coef(rng);
    if (roll == 1) s.lb[j] = 0, s.ub[j] = 1, s.types[j] = 'B';
    m.w[j] = weight(rng), m.t[j] = target(rng);
  }
  m.c = coef(rng), m.radius = rad(rng);
  s.rows.push_back({0, 0, m.c, 0}), s.sense += 'L', s.rhs.push_back(m.radius);
  for (int r = 0; r < 2; ++r) {
    std::vector<double> row(kCols);
    for (double &v : row) v = coef(rng);
    s.rows.push_back(row), s.sense += 'L', s.rhs.push_back(side(rng));
  }
  return m;
}

struct Best {
  bool feasible = false;
  double obj = 0;
};

Best oracle(const MinlpModel &m) {
  const Spec &s = m.lin;
  Best best;
  double x[kCols];
  for (x[0] = s.lb[0]; x[0] <= s.ub[0]; ++x[0])
    for (x[1] = s.lb[1]; x[1] <= s.ub[1]; ++x[1])
      for (x[2] = s.lb[2]; x[2] <= s.ub[2]; ++x[2])
        for (x[3] = s.lb[3]; x[3] <= s.ub[3]; ++x[3]) {
          bool ok = row0_value(m, x) <= m.radius + 1e-9;
          for (int r = 1; r < 3 && ok; ++r) {
            double a = 0;
            for (int j = 0; j < kCols; ++j) a += s.rows[r][j] * x[j];
            ok = a <= s.rhs[r] + 1e-9;
          }
          const double g = objective(m, x);
          if (ok && (!best.feasible || g < best.obj)) best = {true, g};
        }
  return best;
}

class MinlpSearch : public PresolvedSolve {
 protected:
  int load_minlp(const MinlpModel &m) {
    if (int rc = load(m.lin)) return rc;
    // x0 and x1 are nonlinear in row 0; every column is in the objective.
    const int beg[] = {0, 1, 2, 2, 2}, cnt[] = {1, 1, 0, 0}, rows[] = {0, 0};
    const int objcols[] = {0, 1, 2, 3};
    if (int rc = ZQloadNLPData(model_, beg, cnt, nullptr, rows, kCols, objcols, nullptr))
      return rc;
    if (int rc = ZQsetFDECallback(model_, &host_fde, &host_)) return rc;
    return ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEX, 1);
  }
  Host host_;
};

TEST_F(MinlpSearch, SolvesFindTheOptimumOnAndOff) {
  std::mt19937 rng(5);
  int feasible = 0;
  for (int t = 0; t < 4; ++t) {
    const MinlpModel m = random_model(rng);
    const Best want = oracle(m);
    feasible += want.feasible;
    for (int level : {kFull, kOff}) {
      SCOPED_TRACE(testing::Message() << "model " << t << " level " << level);
      fresh_model();
      host_ = Host{&m, false};
      ASSERT_EQ(load_minlp(m), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0) << log_;
      EXPECT_FALSE(host_.out_of_bounds);
      if (!want.feasible) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      const std::vector<double> x = mip_x();
      EXPECT_NEAR(mip_obj(), want.obj, kTol);
      EXPECT_NEAR(objective(m, x.data()), want.obj, kTol);
      EXPECT_LE(row0_value(m, x.data()), m.radius + 1e-6);
      EXPECT_LE(violation(read_loaded(model_), x).integrality, 1e-4);
    }
  }
  EXPECT_GE(feasible, 2) << "too few feasible models to judge";
}

// x0 is fixed at -1 and x1 is forced to 1 by row 1, so row 0 (x0^2 + x1^2
// + 2 x2 <= 5) has all its nonlinear columns fixed and becomes linear. Its
// nonlinear part was read from an evaluation with the linear column x2 at
// 0, outside x2's fixed bounds [1, 1]; every evaluation must stay inside
// the bounds, and the linearised row must keep the optimum.
TEST_F(MinlpSearch, FixedNonlinearRowIsEvaluatedInsideTheBounds) {
  MinlpModel m;
  Spec &s = m.lin;
  s.lb = {-1, 0, 1, 0}, s.ub = {-1, 1, 1, 1}, s.cost.assign(kCols, 0), s.types = "IBIB";
  m.c = 2, m.radius = 5;
  for (int j = 0; j < kCols; ++j) m.w[j] = 1.0, m.t[j] = 0.25 * j;
  s.rows = {{0, 0, 2, 0}, {1, -2, 1, 0}, {1, -2, 2, -2}};
  s.sense = "LLL";
  s.rhs = {5, -1, 4};
  const Best want = oracle(m);
  ASSERT_TRUE(want.feasible);
  for (int level : {kFull, kOff}) {
    SCOPED_TRACE(level);
    fresh_model();
    host_ = Host{&m, false};
    ASSERT_EQ(load_minlp(m), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0) << log_;
    EXPECT_FALSE(host_.out_of_bounds);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), want.obj, kTol);
  }
}

}  // namespace
}  // namespace mippre_test
