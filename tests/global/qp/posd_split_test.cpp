// Semidefinite splits of small quadratic forms: the diagonal each split
// finds leaves (or makes) the form positive semidefinite, checked by the
// smallest eigenvalue; a semidefinite form needs nothing added; the
// off-diagonal split keeps the form equal to X + S + shift I with X
// semidefinite and S of Q's signs; a shift above a diagonal entry is refused
// with Q untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "global/qp/posd_split.h"

namespace {

// Smallest eigenvalue of a symmetric 2x2 or 3x3 matrix (row-major full),
// by Jacobi sweeps.
double min_eig(std::vector<double> a, int n) {
  for (int sweep = 0; sweep < 60; ++sweep)
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::fabs(apq) < 1e-15) continue;
        const double th = 0.5 * std::atan2(2 * apq, a[q * n + q] - a[p * n + p]);
        const double c = std::cos(th), s = std::sin(th);
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  double m = a[0];
  for (int i = 1; i < n; ++i) m = std::min(m, a[i * n + i]);
  return m;
}

// Full symmetric copy of the lower triangle of Q (element (i,k) at i + k n).
std::vector<double> full(const std::vector<double> &Q, int n) {
  std::vector<double> a(n * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) a[i * n + k] = a[k * n + i] = Q[i + k * n];
  return a;
}

class PosdSplit : public tarvo_test::EnvModelTest {};

TEST_F(PosdSplit, SubtractedDiagonalLeavesTheFormSemidefinite) {
  const int n = 2;
  const std::vector<double> Q = {3, 1, 1, 2};  // [[3,1],[1,2]]
  std::vector<double> d(n, -1);
  ASSERT_EQ(POSD_subtract(model_, n, Q.data(), d.data()), 0);
  std::vector<double> a = full(Q, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(d[i], -1e-7);
    a[i * n + i] -= d[i];
  }
  EXPECT_GE(min_eig(a, n), -1e-5);
  // The largest sum: (3 - d0)(2 - d1) = 1 on the boundary, sum 5 - 2 = 3.
  EXPECT_NEAR(d[0] + d[1], 3.0, 1e-4);
}

TEST_F(PosdSplit, AddedDiagonalMakesAnIndefiniteFormSemidefinite) {
  const int n = 3;
  const std::vector<double> Q = {1, 2, 0, 2, -1, 0.5, 0, 0.5, 2};
  const std::vector<double> w = {1, 1, 1};
  std::vector<double> d(n);
  ASSERT_EQ(POSD_addition(model_, n, Q.data(), d.data(), w.data()), 0);
  std::vector<double> a = full(Q, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(d[i], -1e-7);
    a[i * n + i] += d[i];
  }
  EXPECT_GE(min_eig(a, n), -1e-5);
  EXPECT_GT(d[0] + d[1] + d[2], 0.5);

  // A semidefinite form needs nothing.
  const std::vector<double> P = {2, 1, 0, 1, 2, 0, 0, 0, 1};
  ASSERT_EQ(POSD_addition(model_, n, P.data(), d.data(), w.data()), 0);
  for (double v : d) EXPECT_NEAR(v, 0.0, 1e-5);
}

TEST_F(PosdSplit, OffDiagonalSplitKeepsTheForm) {
  const int n = 2;
  // Upper triangle read: Q(0,1) at 0 + 1*2 = position 2.
  std::vector<double> Q = {1, 0, 3, 1};  // [[1,3],[3,1]] indefinite
  const std::vector<double> before = Q;
  ASSERT_EQ(POSD_addition_OD(model_, n, Q.data(), 0.0), 0);
  const double x10 = Q[1], s = Q[2];
  EXPECT_NEAR(x10 + s, 3.0, 1e-5);          // X + S = Q off the diagonal
  EXPECT_GE(s, -1e-7);                      // S has Q's sign
  EXPECT_NEAR(Q[0], 1.0, 1e-6);
  EXPECT_NEAR(Q[3], 1.0, 1e-6);
  EXPECT_LE(std::fabs(x10), 1.0 + 1e-5);    // X = [[1,x],[x,1]] semidefinite
  EXPECT_NEAR(s, 2.0, 1e-4);                // least |S|

  // A semidefinite form is left with S = 0.
  std::vector<double> P = {2, 0, 1, 2};
  ASSERT_EQ(POSD_addition_OD(model_, n, P.data(), 0.0), 0);
  EXPECT_NEAR(P[2], 0.0, 1e-5);
  EXPECT_NEAR(P[1], 1.0, 1e-5);

  // A shift above a diagonal entry is refused and Q stays.
  std::vector<double> R = before;
  EXPECT_EQ(POSD_addition_OD(model_, n, R.data(), 1.5), 2025);
  EXPECT_EQ(R, before);
}

TEST_F(PosdSplit, SubtractWithOffDiagonalFixed) {
  const int n = 2;
  const std::vector<double> Q = {3, 1, 1, 2};
  std::vector<double> d(n);
  ASSERT_EQ(POSD_subtract2(model_, n, Q.data(), d.data()), 0);
  // X of least trace with X(1,0) = 1: X(0,0) = X(1,1) = 1.
  EXPECT_NEAR(d[0], 2.0, 1e-4);
  EXPECT_NEAR(d[1], 1.0, 1e-4);
}

}  // namespace
