// Linear programs through the interior-point solver: primal and dual points
// move by separate step lengths, the dual one brought back onto the primal
// homogeneous scale, and late directions are refined on the bordered
// system. The returned pair must stay a primal-dual optimal pair, and
// infeasible models must still end in valid certificates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/msk/ipm_solver.h"

using tarvo_ipm::ConeKind;
using tarvo_ipm::Csc;
using tarvo_ipm::Problem;
using tarvo_ipm::Result;
using tarvo_ipm::Status;

namespace {

Csc from_dense(int rows, int cols, const std::vector<double> &v) {
  Csc c;
  c.nrows = rows;
  c.ncols = cols;
  c.p.assign(cols + 1, 0);
  for (int j = 0; j < cols; ++j) {
    for (int i = 0; i < rows; ++i)
      if (v[i * cols + j] != 0.0) {
        c.i.push_back(i);
        c.x.push_back(v[i * cols + j]);
      }
    c.p[j + 1] = static_cast<int>(c.i.size());
  }
  return c;
}

void finish(Problem &p, int meq, const std::vector<double> &dense) {
  p.A = from_dense(p.m, p.n, dense);
  p.P.nrows = p.P.ncols = p.n;
  p.P.p.assign(p.n + 1, 0);
  p.cones.clear();
  if (meq > 0) p.cones.push_back({ConeKind::Zero, meq, 0.5, 0});
  if (p.m > meq) p.cones.push_back({ConeKind::NonNeg, p.m - meq, 0.5, 0});
}

// A random LP with a known optimal pair: rows 0..meq-1 are equalities, the
// rest inequalities of which about half are active at x*; the dual z* is
// positive exactly on the active ones, and q = -A'z*. Every column also gets
// a bound row x_j >= lo_j, so the orthant part is never empty. `mag` sets
// the size of x* (large primal values), `rowspread` the spread of the row
// scales.
struct Case {
  const char *name;
  int n, meq, mineq;
  double mag, rowspread;
  unsigned seed;
};

struct Built {
  Problem p;
  double opt = 0;
};

Built make_case(const Case &c) {
  std::mt19937 gen(c.seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = c.n, m = c.meq + c.mineq + n;
  Built out;
  Problem &p = out.p;
  p.n = n;
  p.m = m;
  std::vector<double> A(static_cast<size_t>(m) * n, 0.0), xs(n), zs(m, 0.0), ss(m, 0.0);
  for (int j = 0; j < n; ++j) xs[j] = c.mag * (1.5 + u(gen));
  for (int i = 0; i < c.meq + c.mineq; ++i) {
    double rs = std::pow(c.rowspread, u(gen));
    for (int j = 0; j < n; ++j)
      if (u(gen) > 0.2 || j == i % n) A[i * n + j] = rs * u(gen);
  }
  for (int j = 0; j < n; ++j) A[(c.meq + c.mineq + j) * n + j] = -1.0;
  p.b.assign(m, 0.0);
  for (int i = 0; i < m; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += A[i * n + j] * xs[j];
    const bool active = i < c.meq || (i % 2 == 0);
    if (i >= c.meq) {
      if (active)
        zs[i] = 0.5 + 0.5 * (1 + u(gen));
      else
        ss[i] = c.mag * (0.5 + 0.5 * (1 + u(gen)));
    } else {
      zs[i] = u(gen);
    }
    p.b[i] = ax + ss[i];
  }
  p.q.assign(n, 0.0);
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int i = 0; i < m; ++i) s += A[i * n + j] * zs[i];
    p.q[j] = -s;
  }
  for (int j = 0; j < n; ++j) out.opt += p.q[j] * xs[j];
  finish(p, c.meq, A);
  return out;
}

double inf_norm(const std::vector<double> &v) {
  double r = 0;
  for (double x : v) r = std::max(r, std::fabs(x));
  return r;
}

class IpmSteps : public ::testing::TestWithParam<Case> {};

TEST_P(IpmSteps, ReturnsAPrimalDualOptimalPair) {
  const Case &c = GetParam();
  Built b = make_case(c);
  const Problem &p = b.p;
  Result r = tarvo_ipm::solve(p, tarvo_ipm::Settings());
  ASSERT_EQ(r.status, Status::Solved) << c.name;
  const double scale = std::max(1.0, std::fabs(b.opt));
  EXPECT_LE(std::fabs(r.pobj - b.opt) / scale, 1e-7) << c.name;
  // Primal: A x + s = b, s in the cones.
  std::vector<double> res(p.b);
  for (int j = 0; j < p.n; ++j)
    for (int k = p.A.p[j]; k < p.A.p[j + 1]; ++k) res[p.A.i[k]] -= p.A.x[k] * r.x[j];
  for (int i = 0; i < p.m; ++i) res[i] -= r.s[i];
  EXPECT_LE(inf_norm(res), 1e-7 * (1 + inf_norm(p.b))) << c.name;
  // Dual: A'z + q = 0 with z >= 0 on the orthant, and no gap: the dual
  // point is the one the separate dual steps produced, rescaled.
  double dual_obj = 0, worst = 0;
  for (int j = 0; j < p.n; ++j) {
    double s = p.q[j];
    for (int k = p.A.p[j]; k < p.A.p[j + 1]; ++k) s += p.A.x[k] * r.z[p.A.i[k]];
    worst = std::max(worst, std::fabs(s));
  }
  EXPECT_LE(worst, 1e-7 * (1 + inf_norm(p.q))) << c.name;
  for (int i = c.meq; i < p.m; ++i) {
    EXPECT_GE(r.z[i], -1e-9) << c.name << " row " << i;
    EXPECT_GE(r.s[i], -1e-9 * (1 + std::fabs(p.b[i]))) << c.name << " row " << i;
  }
  for (int i = 0; i < p.m; ++i) dual_obj -= p.b[i] * r.z[i];
  EXPECT_LE(std::fabs(dual_obj - b.opt) / scale, 1e-7) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Generated, IpmSteps,
    ::testing::Values(Case{"small", 6, 1, 5, 1.0, 1.0, 1},
                      Case{"equalities_only_bounds_active", 12, 6, 0, 1.0, 1.0, 2},
                      Case{"large_primal_values", 20, 4, 16, 1e5, 1.0, 3},
                      Case{"spread_row_scales", 20, 3, 25, 1.0, 1e3, 4},
                      Case{"large_values_and_spread_rows", 30, 5, 30, 1e4, 1e2, 5},
                      Case{"tall", 10, 2, 40, 10.0, 10.0, 6}),
    [](const auto &info) { return std::string(info.param.name); });

// Infeasible models: the certificates come from iterates whose dual side
// took its own steps.
TEST(IpmStepsCertificates, InfeasibleAndUnboundedLinearPrograms) {
  {
    // x1 + x2 >= 4 with x1, x2 in [0, 1]: no point.
    Problem p;
    p.n = 2;
    p.m = 5;
    finish(p, 0, {-1, -1, 1, 0, 0, 1, -1, 0, 0, -1});
    p.b = {-4, 1, 1, 0, 0};
    p.q = {1, 1};
    Result r = tarvo_ipm::solve(p, tarvo_ipm::Settings());
    ASSERT_EQ(r.status, Status::PrimalInfeasible);
    // A'z = 0, b'z < 0, z >= 0.
    double bz = 0;
    for (int i = 0; i < p.m; ++i) {
      EXPECT_GE(r.z[i], -1e-9);
      bz += p.b[i] * r.z[i];
    }
    EXPECT_LT(bz, 0);
    for (int j = 0; j < p.n; ++j) {
      double s = 0;
      for (int k = p.A.p[j]; k < p.A.p[j + 1]; ++k) s += p.A.x[k] * r.z[p.A.i[k]];
      EXPECT_NEAR(s, 0.0, 1e-7 * std::fabs(bz));
    }
  }
  {
    // min -x1 - x2 with x1 - x2 = 0, x1, x2 >= 0: unbounded along (1, 1).
    Problem p;
    p.n = 2;
    p.m = 3;
    finish(p, 1, {1, -1, -1, 0, 0, -1});
    p.b = {0, 0, 0};
    p.q = {-1, -1};
    Result r = tarvo_ipm::solve(p, tarvo_ipm::Settings());
    ASSERT_EQ(r.status, Status::DualInfeasible);
    // A x + s = 0 with s in the cones, q'x < 0.
    EXPECT_LT(p.q[0] * r.x[0] + p.q[1] * r.x[1], 0);
    EXPECT_NEAR(r.x[0] - r.x[1], 0.0, 1e-7);
    EXPECT_GT(r.x[0], 0);
  }
}

}  // namespace

// A solve stopped in its set-up or in the start point's factorisation (by
// the time limit on an injected clock, or by the caller's poll) ends with
// the stop's status, no iteration, no progress call and a point of the
// problem's sizes.
TEST(IpmStepsCertificates, TimeLimitAndPollStopBeforeTheFirstIteration) {
  // min x0 + x1 subject to x0 + x1 >= 1, x >= 0, as A x + s = b, s >= 0.
  tarvo_ipm::Problem p;
  p.n = 2;
  p.m = 3;
  p.A.nrows = 3;
  p.A.ncols = 2;
  p.A.p = {0, 2, 4};
  p.A.i = {0, 1, 0, 2};
  p.A.x = {-1, -1, -1, -1};
  p.P.nrows = p.P.ncols = 2;
  p.P.p = {0, 0, 0};
  p.q = {1, 1};
  p.b = {-1, 0, 0};
  p.cones = {{tarvo_ipm::ConeKind::NonNeg, 3, 0.5, 0}};
  int reads = 0, first_progress = 0;
  tarvo_ipm::Settings set;
  set.clock = [&reads] { return static_cast<double>(++reads); };
  set.time_limit = 1e30;
  set.progress = [&](const tarvo_ipm::Progress &) {
    if (first_progress == 0) first_progress = reads;
    return 0;
  };
  ASSERT_EQ(tarvo_ipm::solve(p, set).status, tarvo_ipm::Status::Solved);
  // Reading 1 starts the clock; every later one before the first
  // iteration's progress call belongs to the set-up or the start point.
  ASSERT_GT(first_progress, 2);
  for (int k = 2; k <= first_progress; ++k) {
    SCOPED_TRACE(k);
    reads = first_progress = 0;
    set.time_limit = k - 1.5;  // passed at reading k
    const tarvo_ipm::Result r = tarvo_ipm::solve(p, set);
    EXPECT_EQ(r.status, tarvo_ipm::Status::MaxTime);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(first_progress, 0);
    EXPECT_EQ(r.x.size(), 2u);
    EXPECT_EQ(r.z.size(), 3u);
  }
  set.time_limit = -1;
  set.poll = [] { return 1; };
  const tarvo_ipm::Result r = tarvo_ipm::solve(p, set);
  EXPECT_EQ(r.status, tarvo_ipm::Status::UserStop);
  EXPECT_EQ(first_progress, 0);
}
