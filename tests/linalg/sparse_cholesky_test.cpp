// Minimum-degree ordering, sparse L D L' with the tiny/negative pivot rule,
// the solves and the samplers' entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/lmat.h"
#include "linalg/sparse_cholesky.h"

namespace {

// lmat with the lower triangle (row >= column) of a dense row-order matrix.
lmat *lower_lmat(int n, const std::vector<double> &a, bool both = false) {
  int nz = 0;
  for (int j = 0; j < n; ++j)
    for (int i = both ? 0 : j; i < n; ++i)
      if (a[i * n + j] != 0.0) ++nz;
  // An all-zero matrix still asks for one slot, so the requested capacity is never zero.
  lmat *m = lmat_make(n, n, nz > 0 ? nz : 1);
  int p = 0;
  // Walking the row-order array column by column gives column-compressed storage with rising row
  // indices. For n = 2 and {4, 1, 1, 3} the lower triangle gives starts {0, 2, 3}, indices {0, 1,
  // 1} and values {4, 1, 3}; with both set, starts becomes {0, 2, 4}.
  for (int j = 0; j < n; ++j) {
    m->starts[j] = p;
    for (int i = both ? 0 : j; i < n; ++i)
      if (a[i * n + j] != 0.0) {
        m->indices[p] = i;
        m->values[p++] = a[i * n + j];
      }
  }
  m->starts[n] = p;
  return m;
}

// Factors a dense matrix in the constructor and releases the factor in the destructor. The lmat is
// destroyed as soon as setup_factor_Q returns, so tests may use only f, rc and status. Keep it a
// local and don't copy it: the destructor of a copy would call SparseFactor_Delete again.
struct Factored {
  SparseFactor f;
  int status = -1;
  int rc = -1;
  Factored(int n, const std::vector<double> &a, bool both = false) {
    SparseFactor_Initialize(&f);
    lmat *m = lower_lmat(n, a, both);
    rc = setup_factor_Q(nullptr, &f, m, n, &status);
    lmat_destroy(&m);
  }
  ~Factored() { SparseFactor_Delete(&f); }
};

TEST(SparseCholesky, StatusTable) {
  // Elimination explains the statuses: {1, 1, 1, 1} leaves 1 - 1 = 0 as second pivot, {1, 2, 2, 1}
  // leaves 1 - 4 = -3. The two diagonal cases bracket the tolerance: -1e-9 beside 1 counts as
  // zero, -2e-8 beside 1e-3 counts as negative.
  struct Case {
    int n;
    std::vector<double> a;
    int status;
  } cases[] = {
      {1, {4}, LINALG_POSDEF},
      {2, {1, 1, 1, 1}, LINALG_POSSEMIDEF},
      {2, {1, 2, 2, 1}, LINALG_INDEFINITE},
      {2, {1, 0, 0, -1e-9}, LINALG_POSSEMIDEF},  // tiny, not negative
      {2, {1e-3, 0, 0, -2e-8}, LINALG_INDEFINITE},
      {3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, LINALG_POSDEF},
  };
  for (auto &c : cases) {
    Factored fx(c.n, c.a);
    ASSERT_EQ(fx.rc, 0);
    EXPECT_EQ(fx.status, c.status) << c.n << " " << c.a[0];
  }
  Factored one(1, {4});
  // The pivot is stored as it is; a square-root Cholesky factor would hold 2 here.
  EXPECT_EQ(one.f.val[0], 4.0);
}

TEST(SparseCholesky, DiagonalMatrixOrdersInIndexOrder) {
  Factored fx(4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
  ASSERT_EQ(fx.rc, 0);
  // With no couplings every index ties, so the order must stay 0, 1, 2, 3. Each factor column has
  // length 1 because the pivot is stored in the column itself.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(fx.f.perm[k], k);
    EXPECT_EQ(fx.f.colbeg[k + 1] - fx.f.colbeg[k], 1);
  }
  // A trailing block of two or more columns would contain zeros, so only the last 1 x 1 block is
  // full.
  EXPECT_EQ(fx.f.firstdense, 3);
}

// Random sparse SPD matrix of order n (row order, symmetric).
std::vector<double> random_spd(int n, unsigned seed, int extra) {
  // A seed fixes the generator's sequence, but uniform_real_distribution may differ between
  // standard libraries, so callers should test residuals and not particular values.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(n * n, 0.0);
  for (int k = 0; k < extra; ++k) {
    int i = gen() % n, j = gen() % n;
    // Skipping i == j keeps the diagonal at zero for the sum below. Repeated pairs add up, so
    // extra is only an upper bound on the number of coupled pairs.
    if (i == j) continue;
    double v = u(gen);
    a[i * n + j] += v;
    a[j * n + i] += v;
  }
  // Must follow all off-diagonal additions. The diagonal exceeds the absolute row sum by 1, which
  // makes the matrix strictly diagonally dominant and so positive definite: off-diagonals 0.5 and
  // -0.25 give 1.75.
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += std::fabs(a[i * n + j]);
    a[i * n + i] = s + 1.0;
  }
  return a;
}

TEST(SparseCholesky, SolvesReproduceRightHandSide) {
  for (auto [n, extra] : {std::pair{30, 40}, std::pair{20, 400}, std::pair{60, 150}}) {
    const std::vector<double> a = random_spd(n, n + extra, extra);
    Factored fx(n, a);
    Factored full(n, a, true);  // both triangles given: same factor
    ASSERT_EQ(fx.rc, 0);
    ASSERT_EQ(fx.status, LINALG_POSDEF);
    ASSERT_EQ(full.f.nnz, fx.f.nnz);
    std::vector<double> b(n), x(n), y(n), ax(n);
    for (int i = 0; i < n; ++i) b[i] = std::sin(i + 1.0);
    // Before C++20 a lambda can't capture a structured binding, so n = n gives it a copy of its
    // own. The check multiplies by the original matrix, so a solution left in the factor's
    // permuted order would fail.
    auto check = [&, n = n](const std::vector<double> &sol, const char *what) {
      for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += a[i * n + j] * sol[j];
        EXPECT_NEAR(s, b[i], 1e-10) << what << " n=" << n;
      }
    };
    ASSERT_EQ(SolveLinearSystem(&fx.f, x.data(), b.data()), 0);
    check(x, "SolveLinearSystem");
    SparseFactor_FSolve3(&fx.f, y.data(), b.data());
    SparseFactor_BSolve2(&fx.f, x.data(), y.data());
    check(x, "FSolve3+BSolve2");
    // The factor times its own scaled solve gives back b.
    SparseFactor_TimesDensearray2(&fx.f, y.data(), ax.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(ax[i], b[i], 1e-10);
  }
}

TEST(SparseCholesky, DenseTrailingBlockMatchesColumnFactorisation) {
  // Fully dense order 20: every column lies in the dense block.
  const int n = 20;
  std::vector<double> a(n * n);
  // The diagonal is 21, while the largest off-diagonal row sum, in row 0, is 1/2 + ... + 1/20,
  // about 2.6, so the matrix is positive definite.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = i == j ? n + 1.0 : 1.0 / (1 + i + j);
  Factored fx(n, a);
  ASSERT_EQ(fx.rc, 0);
  EXPECT_EQ(fx.f.firstdense, 0);
  EXPECT_EQ(fx.status, LINALG_POSDEF);
  std::vector<double> b(n, 1.0), x(n);
  SolveLinearSystem(&fx.f, x.data(), b.data());
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += a[i * n + j] * x[j];
    EXPECT_NEAR(s, 1.0, 1e-12);
  }
  // Arrow matrix: sparse leading part, full trailing block fed by updates.
  const int m = 12;
  std::vector<double> w(m * m, 0.0);
  // In index order each of the nine leading columns subtracts 0.5 * 0.5 / 4 = 0.0625 from every
  // entry of the last 3 x 3 block. Its diagonal falls to 3.4375 and its off-diagonals to -0.3125,
  // so lost updates would show in the residual.
  for (int i = 0; i < m; ++i) w[i * m + i] = 4.0;
  for (int i = 0; i < m - 3; ++i)
    for (int k = m - 3; k < m; ++k) w[i * m + k] = w[k * m + i] = 0.5;
  for (int k = m - 3; k < m; ++k)
    for (int l = m - 3; l < m; ++l)
      if (k != l) w[k * m + l] = 0.25;
  Factored arrow(m, w);
  ASSERT_EQ(arrow.rc, 0);
  EXPECT_GE(arrow.f.firstdense, 0);
  EXPECT_LT(arrow.f.firstdense, m);
  std::vector<double> bb(m), xx(m);
  for (int i = 0; i < m; ++i) bb[i] = i + 1.0;
  SolveLinearSystem(&arrow.f, xx.data(), bb.data());
  for (int i = 0; i < m; ++i) {
    double s = 0;
    for (int j = 0; j < m; ++j) s += w[i * m + j] * xx[j];
    EXPECT_NEAR(s, bb[i], 1e-12);
  }
}

TEST(SparseCholesky, NormalEquationsPatternAndRefinement) {
  // A = [1 0 1; 0 2 0; 1 0 0], d = 1.
  SparseMatrix A, At;
  SparseMatrix_Initialize(&A);
  SparseMatrix_Initialize(&At);
  ASSERT_EQ(SparseMatrix_Resize(&A, 3, 3, 4), 0);
  const int beg[4] = {0, 2, 3, 4}, rows[4] = {0, 2, 1, 0};
  const double vals[4] = {1, 1, 2, 1};
  for (int i = 0; i < 4; ++i) A.colbeg[i] = beg[i];
  for (int i = 0; i < 4; ++i) {
    A.rowind[i] = rows[i];
    A.val[i] = vals[i];
  }
  // The arrays are filled by hand after Resize, so the entry count must be set by hand too before
  // Transpose reads the matrix.
  A.nnz = 4;
  ASSERT_EQ(SparseMatrix_Transpose(&A, &At), 0);
  SparseFactor f;
  SparseFactor_Initialize(&f);
  ASSERT_EQ(ZQI_FindStructureAAT(&A, &At, &f), 0);
  EXPECT_EQ(f.n, 3);
  EXPECT_EQ(f.nnz, 5);  // rows 0 and 2 couple; row 1 alone
  double d[3] = {1, 1, 1}, x[3] = {1, 2, 3}, y[3];
  // A A' is [2 0 1; 0 4 0; 1 0 1], so x = (1, 2, 3) maps to (5, 8, 4). The same vector returns
  // below as b1, whose solution must therefore be x again.
  ASSERT_EQ(ADATTimesDensearray(&A, d, x, y), 0);
  EXPECT_EQ(y[0], 2 * 1 + 1 * 3);
  EXPECT_EQ(y[1], 4 * 2);
  EXPECT_EQ(y[2], 1 + 3);
  SparseFactor_Delete(&f);
  // Refinement of a zero right-hand side does nothing.
  SparseFactor g;
  // This is A A' written out, so the factor g matches the operator that A and d define in the
  // calls below.
  lmat *m = lower_lmat(3, {2, 0, 1, 0, 4, 0, 1, 0, 1});
  int status = 0;
  SparseFactor_Initialize(&g);
  ASSERT_EQ(setup_factor_Q(nullptr, &g, m, 3, &status), 0);
  double b0[3] = {0, 0, 0}, x0[3] = {0, 0, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQI_IterativeRefinement(&A, d, &g, b0, x0, 1e-12), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  double b1[3] = {5, 8, 4}, x1[3] = {0, 0, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(PreconditionedConjugateGradient(&A, d, &g, b1, x1, 1e-14), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("IR: Residual"), std::string::npos);
  EXPECT_NEAR(x1[0], 1, 1e-12);
  EXPECT_NEAR(x1[1], 2, 1e-12);
  EXPECT_NEAR(x1[2], 3, 1e-12);
  lmat_destroy(&m);
  SparseFactor_Delete(&g);
  SparseMatrix_Delete(&A);
  SparseMatrix_Delete(&At);
}

}  // namespace

#include "tarvo.h"

namespace {

// Appends each text unchanged, without adding a newline, so the log is the exact concatenation of
// the messages. The string passed as data must outlive the model's logging.
int collect(ZQmodel *, const char *text, void *data) {
  static_cast<std::string *>(data)->append(text);
  return 0;
}

TEST(SparseCholesky, ProgressLinesGoToTheModelLog) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &err);
  ASSERT_NE(model, nullptr);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model, collect, &log), 0);
  lmat *m = lower_lmat(2, {4, 1, 1, 3});
  SparseFactor f;
  SparseFactor_Initialize(&f);
  int status = 0;
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(setup_factor_Q(model, &f, m, 2, &status), 0);
  EXPECT_EQ(log, "");  // print level 1: silent
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  SparseFactor_Delete(&f);
  // f is reused after Delete without another Initialize, so Delete must leave it in a state that
  // setup_factor_Q accepts.
  ASSERT_EQ(setup_factor_Q(model, &f, m, 2, &status), 0);
  EXPECT_EQ(log, "\nLDL' factorization started.\nLDL' factorization SUCCEEDED (0).");
  EXPECT_EQ(status, LINALG_POSDEF);
  SparseFactor_Delete(&f);
  lmat_destroy(&m);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
