// Linearization of quadratic terms on binary-like columns: the exact rows of
// a product of binaries, the secant and tangents of the square of a
// two-valued integer, McCormick rows of a binary times a continuous column,
// terms that stay quadratic, and rows that every point of the original
// model satisfies with the new column at the product. Also the eigenvalues
// by index range.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpData;
using tarvo_test::QpModel;

namespace {

struct Built {
  ZQmodel *m = nullptr;
  ~Built() { ZQdeleteModel(&m); }
};

double entry(const ZQmodel *m, int r, int j) {
  for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
    if (m->arow[p] == r) return m->acoef[p];
  return 0;
}

// Row r of m as (coefficients over all columns, rhs).
std::vector<double> row(const ZQmodel *m, int r) {
  std::vector<double> v(m->nvars + 1);
  for (int j = 0; j < m->nvars; ++j) v[j] = entry(m, r, j);
  v[m->nvars] = m->rhs[r];
  return v;
}

TEST(QipLinearization, BinaryProductAndIntegerSquare) {
  // Row 0: 3 x y + z <= 5 with x, y binary; objective: 1/2 2 z^2, z 'I' in [1, 2].
  QpModel q(QpData{"BBI", {0, 0, 1}, {1, 1, 2}, {}, {{0, 0, 1}}, "L", {5}, {{0, 0, 1, 3}, {-1, 2, 2, 2}}});
  Built b;
  ASSERT_EQ(QIPlinearization(q.m, &b.m), 0);
  ASSERT_EQ(b.m->nvars, 5);
  ASSERT_EQ(b.m->ncons, 1 + 3 + 3);
  EXPECT_EQ(b.m->nqc_nnz, 0);
  // The objective's terms come first. v = z^2: 'I' in [1, 4], cost 1, rows
  // v - 3z <= -2, 4z - v <= 4, 2z - v <= 1.
  EXPECT_EQ(b.m->vartype[3], 'I');
  EXPECT_DOUBLE_EQ(b.m->lb[3], 1);
  EXPECT_DOUBLE_EQ(b.m->ub[3], 4);
  EXPECT_DOUBLE_EQ(b.m->cost[3], 1);
  EXPECT_EQ(row(b.m, 1), (std::vector<double>{0, 0, -3, 1, 0, -2}));
  EXPECT_EQ(row(b.m, 2), (std::vector<double>{0, 0, 4, -1, 0, 4}));
  EXPECT_EQ(row(b.m, 3), (std::vector<double>{0, 0, 2, -1, 0, 1}));
  // w = x y: binary, entry 3 in row 0, rows x + y - w <= 1, w - x <= 0, w - y <= 0.
  EXPECT_EQ(b.m->vartype[4], 'B');
  EXPECT_DOUBLE_EQ(entry(b.m, 0, 4), 3);
  EXPECT_EQ(row(b.m, 4), (std::vector<double>{1, 1, 0, 0, -1, 1}));
  EXPECT_EQ(row(b.m, 5), (std::vector<double>{-1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(row(b.m, 6), (std::vector<double>{0, -1, 0, 0, 1, 0}));
  for (int r = 1; r < b.m->ncons; ++r) EXPECT_EQ(b.m->contype[r], 'L');
}

TEST(QipLinearization, McCormickRowsHoldAtEveryPointAndOtherTermsStay) {
  // Objective 2 x y + 1/2 (-1) u^2 + u v: x binary, y in [-1, 3], u, v continuous.
  QpModel q(QpData{"BCCC", {0, -1, 0, -2}, {1, 3, 2, 2}, {1, 0, 0, 0}, {{1, 1, 1, 1}}, "L", {10},
                   {{-1, 0, 1, 2}, {-1, 2, 2, -1}, {-1, 2, 3, 1}}});
  Built b;
  ASSERT_EQ(QIPlinearization(q.m, &b.m), 0);
  ASSERT_EQ(b.m->nvars, 5);
  EXPECT_EQ(b.m->nqc_nnz, 2);  // u^2 and u v stay
  EXPECT_DOUBLE_EQ(b.m->cost[4], 2);
  EXPECT_DOUBLE_EQ(b.m->lb[4], -1);
  EXPECT_DOUBLE_EQ(b.m->ub[4], 3);
  EXPECT_DOUBLE_EQ(b.m->objconst, q.m->objconst);
  // Every point with x in {0, 1}, y in its box and w = x y meets the rows.
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int s = 0; s < 200; ++s) {
    std::vector<double> x = {double(s & 1), -1 + 4 * u(g), 2 * u(g), -2 + 4 * u(g), 0};
    x[4] = x[0] * x[1];
    for (int r = 1; r < b.m->ncons; ++r) {
      double a = 0;
      for (int j = 0; j < 5; ++j) a += entry(b.m, r, j) * x[j];
      EXPECT_LE(a, b.m->rhs[r] + 1e-12) << r;
    }
  }
}

TEST(QipLinearization, EigenvaluesByIndexRange) {
  // The eigenvalues of [[2, 1], [1, 2]] are 1 and 3.
  const double A[4] = {2, 1, 1, 2};
  double out[2] = {-7, -7};
  ASSERT_EQ(get_eigen_value(2, 'L', A, 2, 2, out), 0);
  EXPECT_EQ(out[0], -7);
  EXPECT_NEAR(out[1], 3, 1e-12);
  ASSERT_EQ(get_eigen_value(2, 'L', A, 1, 2, out), 0);
  EXPECT_NEAR(out[0], 1, 1e-12);
  EXPECT_NEAR(out[1], 3, 1e-12);
  EXPECT_NE(get_eigen_value(2, 'L', A, 2, 1, out), 0);
}

}  // namespace
