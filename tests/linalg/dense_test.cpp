// Dense factorisations, solves, inverses, determinants and eigenvalues,
// checked by residuals against the input rather than by restating formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "linalg/dense.h"
#include "tarvo.h"

namespace {

using Mat = std::vector<double>;

// Runs the dense routines on small matrices and judges them by multiplying factors back together
// or by comparing with values worked out by hand. Matrices are flat row-major vectors, entry (i,
// j) at i * n + j. The random helpers give repeatable input from a seed, matmul and transpose
// recombine the results through the library's own routines, and max_diff reduces a comparison to
// its largest absolute error. The last tests carry the same checks over to factor objects built
// from lmat records, which must be initialised before use and deleted afterwards, and to the
// column blocks of a printed matrix.
Mat random_matrix(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat a(static_cast<size_t>(m) * n);
  for (double &v : a) v = u(gen);
  return a;
}

// Takes a as m x n and b as n x p and returns m x p. The size_t cast comes before the
// multiplication, so the entry count is not computed in int.
Mat matmul(int m, int n, int p, const Mat &a, const Mat &b) {
  Mat c(static_cast<size_t>(m) * p);
  MMproduct(m, n, p, a.data(), b.data(), c.data());
  return c;
}

// The result is n x m. The const_cast is needed because the library routine takes its input
// through a non-const pointer.
Mat transpose(int m, int n, const Mat &a) {
  Mat t(static_cast<size_t>(m) * n);
  ZQgetMatrixTranspose(m, n, const_cast<double *>(a.data()), t.data());
  return t;
}

// The length is taken from a alone, so b must hold at least as many entries; two empty matrices
// give 0.
double max_diff(const Mat &a, const Mat &b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

Mat identity(int n) {
  Mat e(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) e[static_cast<size_t>(i) * n + i] = 1.0;
  return e;
}

// A random symmetric positive definite matrix B B' + n I.
Mat random_spd(int n, unsigned seed) {
  Mat b = random_matrix(n, n, seed);
  Mat a = matmul(n, n, n, b, transpose(n, n, b));
  // B B' alone may be singular. Adding n to the diagonal raises each eigenvalue by n, which keeps
  // the matrix well away from singular for the inverse and Cholesky tests.
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i) * n + i] += n;
  return a;
}

TEST(DenseInverse, RandomMatricesGiveIdentityProducts) {
  for (int n : {1, 3, 7, 12}) {
    Mat a = random_matrix(n, n, 10 + n), inv(a.size());
    ASSERT_EQ(ZQgetMatrixInverse(n, a.data(), inv.data()), 0);
    EXPECT_LT(max_diff(matmul(n, n, n, a, inv), identity(n)), 1e-9) << n;

    Mat s = random_spd(n, 20 + n), sinv(s.size());
    Mat upper_only = s;  // the routine must read only the named triangle
    // The 99s fill the strict lower triangle of the input only, while the product below uses the
    // intact s. An inverse that had read them would miss the identity by far more than 1e-9.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) upper_only[static_cast<size_t>(i) * n + j] = 99.0;
    ASSERT_EQ(ZQgetMatrixInverseSY(n, 'U', upper_only.data(), sinv.data()), 0);
    EXPECT_LT(max_diff(matmul(n, n, n, s, sinv), identity(n)), 1e-9) << n;
  }
}

TEST(DenseInverse, SingularAndBadArguments) {
  // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0 and the elimination
  // runs out of pivots.
  double sing[4] = {1, 2, 2, 4}, out[4];
  EXPECT_EQ(ZQgetMatrixInverse(2, sing, out), 2598);
  double four = 4, q;
  ASSERT_EQ(ZQgetMatrixInverse(1, &four, &q), 0);
  EXPECT_DOUBLE_EQ(q, 0.25);
  // The triangle letter is case-sensitive here: 'u' is refused as bad input, while 'U' with the
  // same matrix gets as far as the singular result.
  EXPECT_EQ(ZQgetMatrixInverseSY(2, 'u', sing, out), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQgetMatrixInverseSY(2, 'U', sing, out), 2598);
  double x[2];
  EXPECT_EQ(ZQgetMatrixSoln(2, sing, sing, x), 2598);
}

// Sizes whose entry count LAPACK cannot index are refused with 2001 before
// anything is allocated or read (the one-entry arrays are never touched);
// no exception leaves the library. Empty matrices read and write nothing.
TEST(DenseSizes, HugeMatricesAreRefusedAndEmptyOnesAreNoOps) {
  // 2^20 squared is 2^40, and the 50000 used below gives 2.5e9 entries, also above 2147483647.
  const int huge = 1 << 20;  // huge x huge passes INT_MAX
  double a = 1, b = 1, c = 1, d = 1;
  int p = 0, info = 0;
  // In the QR and SVD cases A itself has just 2^20 entries; it is the square factor, Q of order m
  // or VT of order n, that passes the limit.
  const struct {
    const char *what;
    // Wrapping each call in a std::function lets routines with different signatures share one
    // table. The captures are by reference, so the calls work on the single variables above.
    std::function<int()> call;
  } cases[] = {
      {"inverse", [&] { return ZQgetMatrixInverse(huge, &a, &b); }},
      {"inverse_sy", [&] { return ZQgetMatrixInverseSY(50000, 'U', &a, &b); }},
      {"determinant", [&] { return ZQgetMatrixDeterminant(huge, &a, &b); }},
      {"lu", [&] { return ZQgetMatrixLUFactor(huge, 2, &a, &p, &b, &c, &info); }},
      {"qr", [&] { return ZQgetMatrixQRFactor(huge, 1, &a, &b, &c); }},
      {"svd", [&] { return ZQgetMatrixSVDFactor(1, huge, &a, &b, &c, &d); }},
      {"cholesky", [&] { return ZQgetMatrixCholFactor(huge, 'L', &a, &b, &info); }},
      {"eigs", [&] { return ZQgetEigs(huge, 'L', &a, &b, &c, &info); }},
      {"eigg",
       [&] { return ZQgetEigg(huge, 'N', &a, &b, &c, nullptr, nullptr, nullptr, nullptr); }},
      {"svd_dense", [&] { return ZQcalcSVDDense('L', huge, &a, &b, &c, &info, 0.0); }},
      {"sparse_inverse", [&] { return ZQgetSMatrixInverse(huge, &a, &b, &p, 0.0); }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.call(), ZQERR_OUT_OF_MEMORY);
  }
  EXPECT_EQ(ZQgetMatrixInverse(0, &a, &b), 0);
  EXPECT_EQ(ZQgetMatrixInverseSY(0, 'U', &a, &b), 0);
  EXPECT_EQ(ZQgetMatrixCholFactor(0, 'L', &a, &b, &info), 0);
  // b was the output argument of the three calls of order 0, so its initial value shows that none
  // of them wrote a result.
  EXPECT_EQ(b, 1.0);
}

TEST(DenseDeterminant, SignsAndSingular) {
  // The first determinant is 1 * 4 - 2 * 3 = -2. The last matrix is the identity with two rows
  // exchanged, so its -1 comes entirely from the sign of the row exchange.
  struct Case {
    int n;
    std::vector<double> a;
    double det;
  } cases[] = {{2, {1, 2, 3, 4}, -2.0},
               {2, {1, 2, 2, 4}, 0.0},
               {3, {2, 0, 0, 0, 3, 0, 0, 0, 4}, 24.0},
               {3, {0, 1, 0, 1, 0, 0, 0, 0, 1}, -1.0}};
  for (auto &c : cases) {
    // Starting from 7 makes an unwritten result fail, also in the singular case, where the call
    // must succeed and deliver 0 rather than return an error.
    double d = 7;
    ASSERT_EQ(ZQgetMatrixDeterminant(c.n, c.a.data(), &d), 0);
    EXPECT_NEAR(d, c.det, 1e-12);
  }
}

TEST(DenseLU, FixtureWithAndWithoutExchangeList) {
  // Row 1 holds the larger first entry, so it becomes the pivot row: the multiplier is 1/3 and the
  // last pivot 2 - 4/3 = 2/3.
  double a[4] = {1, 2, 3, 4}, L[4], U[4];
  int P[2], info = -5;
  ASSERT_EQ(ZQgetMatrixLUFactor(2, 2, a, P, L, U, &info), 0);
  EXPECT_EQ(info, 0);
  // P is a 0-based list of exchanges, not a permutation: step 0 swaps rows 0 and 1, step 1 swaps
  // row 1 with itself. As a permutation it would read 1, 0.
  EXPECT_EQ(P[0], 1);
  EXPECT_EQ(P[1], 1);
  EXPECT_NEAR(L[2], 1.0 / 3, 1e-15);
  EXPECT_NEAR(U[0], 3, 1e-15);
  EXPECT_NEAR(U[3], 2.0 / 3, 1e-15);
  // Without an exchange list the swaps go into the rows of L instead, so L becomes [1/3 1; 1 0]
  // and is no longer lower triangular.
  ASSERT_EQ(ZQgetMatrixLUFactor(2, 2, a, nullptr, L, U, nullptr), 0);
  const double Lrow[4] = {1.0 / 3, 1, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(L[i], Lrow[i], 1e-15);
  // With the rows of L exchanged, L U reproduces A itself.
  Mat lu = matmul(2, 2, 2, Mat(L, L + 4), Mat(U, U + 4));
  EXPECT_LT(max_diff(lu, Mat(a, a + 4)), 1e-14);
}

TEST(DenseLU, RectangularShapesReproduceA) {
  for (auto [m, n] : {std::pair{5, 3}, std::pair{3, 5}, std::pair{4, 4}}) {
    Mat a = random_matrix(m, n, m * 7 + n);
    // The factors are trimmed to the smaller dimension: for 5 x 3, L is 5 x 3 and U is 3 x 3; for
    // 3 x 5, L is 3 x 3 and U is 3 x 5.
    const int k = std::min(m, n);
    Mat L(static_cast<size_t>(m) * k), U(static_cast<size_t>(k) * n);
    ASSERT_EQ(ZQgetMatrixLUFactor(m, n, a.data(), nullptr, L.data(), U.data(), nullptr), 0);
    EXPECT_LT(max_diff(matmul(m, k, n, L, U), a), 1e-12) << m << "x" << n;
  }
  // An all-zero matrix has no usable pivot at the first step; the failure must show in both the
  // return code and a positive info.
  double z[4] = {0, 0, 0, 0}, L[4], U[4];
  int info = 0;
  EXPECT_EQ(ZQgetMatrixLUFactor(2, 2, z, nullptr, L, U, &info), 2598);
  EXPECT_GT(info, 0);
}

TEST(DenseQR, OrthonormalQAndTriangularR) {
  for (auto [m, n] : {std::pair{6, 3}, std::pair{3, 6}, std::pair{4, 4}}) {
    Mat a = random_matrix(m, n, 100 + m * n);
    // Q is the full square factor even when m > n, so R keeps all m rows.
    Mat Q(static_cast<size_t>(m) * m), R(static_cast<size_t>(m) * n);
    ASSERT_EQ(ZQgetMatrixQRFactor(m, n, a.data(), Q.data(), R.data()), 0);
    EXPECT_LT(max_diff(matmul(m, m, n, Q, R), a), 1e-12);
    EXPECT_LT(max_diff(matmul(m, m, m, transpose(m, m, Q), Q), identity(m)), 1e-12);
    // The zeros are compared exactly because entries below the diagonal must be stored as 0, not
    // as rounding residue. With 6 x 3, the bound min(i, n) makes rows 3 to 5 zero throughout.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < std::min(i, n); ++j) EXPECT_EQ(R[static_cast<size_t>(i) * n + j], 0.0);
  }
}

TEST(DenseSVD, FactorsInRowOrderReproduceA) {
  for (auto [m, n] : {std::pair{5, 3}, std::pair{3, 5}, std::pair{4, 4}}) {
    Mat a = random_matrix(m, n, 200 + m + n);
    const int k = std::min(m, n);
    Mat U(static_cast<size_t>(m) * m), VT(static_cast<size_t>(n) * n), S(k);
    ASSERT_EQ(ZQgetMatrixSVDFactor(m, n, a.data(), U.data(), S.data(), VT.data()), 0);
    for (int i = 1; i < k; ++i) EXPECT_GE(S[i - 1], S[i]);
    // S holds just the k diagonal values, so it is spread into an m x n matrix to fit between the
    // square factors U and VT.
    Mat sig(static_cast<size_t>(m) * n, 0.0);
    for (int i = 0; i < k; ++i) sig[static_cast<size_t>(i) * n + i] = S[i];
    // Both factors read in row order: A = U diag(S) VT.
    EXPECT_LT(max_diff(matmul(m, m, n, U, matmul(m, n, n, sig, VT)), a), 1e-12) << m << "x" << n;
  }
}

TEST(DenseCholesky, LowerAndUpperFactorsKeepOtherTriangle) {
  // By hand: L[0] = sqrt(4) = 2, L[2] = 2 / 2 = 1, and L[3] = sqrt(3 - 1 * 1) = sqrt(2).
  double a[4] = {4, 2, 2, 3}, L[4];
  int info = -1;
  ASSERT_EQ(ZQgetMatrixCholFactor(2, 'L', a, L, &info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(L[0], 2, 1e-15);
  EXPECT_NEAR(L[2], 1, 1e-15);
  EXPECT_NEAR(L[3], std::sqrt(2.0), 1e-15);
  EXPECT_EQ(L[1], 2.0);  // upper triangle keeps A's value

  const int n = 6;
  Mat s = random_spd(n, 5), F(s.size());
  ASSERT_EQ(ZQgetMatrixCholFactor(n, 'U', s.data(), F.data(), nullptr), 0);
  // F still carries entries of the input below the diagonal, so the upper triangle is copied out
  // before U'U is formed.
  Mat Uf(s.size(), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j)
      Uf[static_cast<size_t>(i) * n + j] = F[static_cast<size_t>(i) * n + j];
  EXPECT_LT(max_diff(matmul(n, n, n, transpose(n, n, Uf), Uf), s), 1e-11);

  // After the first column the remaining pivot is 1 - 2 * 2 = -3, so no real factor exists. A
  // positive info goes with this failure, a negative one with a refused argument.
  double indef[4] = {1, 2, 2, 1};
  EXPECT_EQ(ZQgetMatrixCholFactor(2, 'L', indef, L, &info), ZQERR_NOT_CONVEX);
  EXPECT_GT(info, 0);
  EXPECT_EQ(ZQgetMatrixCholFactor(2, 'x', indef, L, &info), ZQERR_ERROR_IN_INPUT);
  EXPECT_LT(info, 0);
}

TEST(DenseTriangular, ForwardBackwardAndGeneralSolves) {
  // The letters are variables because the solvers take them by address. A is [2 0; 1 1] in row
  // order, so A' x = b gives x = (1, 3).
  double A[4] = {2, 0, 1, 1}, b[2] = {5, 3}, x[2];
  char L = 'L', N = 'N', T = 'T';
  // FSolve with uplo L, trans N solves A' x = b.
  ASSERT_EQ(ZQgetMatrixFSolve(&L, &N, &N, 2, A, b, 1.0, x), 0);
  EXPECT_NEAR(2 * x[0] + 1 * x[1], 5, 1e-14);
  EXPECT_NEAR(x[1], 3, 1e-14);
  // BSolve with the same arguments solves A x = b.
  ASSERT_EQ(ZQgetMatrixBSolve(&L, &N, &N, 2, A, b, 1.0, x), 0);
  EXPECT_NEAR(2 * x[0], 5, 1e-14);
  EXPECT_NEAR(x[0] + x[1], 3, 1e-14);
  // With trans T the forward solve works on A itself, and the factor 2 scales b to (10, 6), giving
  // x = (5, 1).
  ASSERT_EQ(ZQgetMatrixFSolve(&L, &T, &N, 2, A, b, 2.0, x), 0);
  EXPECT_NEAR(2 * x[0], 10, 1e-14);
  EXPECT_NEAR(x[0] + x[1], 6, 1e-14);
  char bad = 'q';
  EXPECT_EQ(ZQgetMatrixFSolve(nullptr, &N, &N, 2, A, b, 1.0, x), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetMatrixBSolve(&bad, &N, &N, 2, A, b, 1.0, x), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(x[0], b[0]);  // b already copied when uplo is refused

  // General solve, side L, two right-hand sides given as dtrsm takes them.
  char side = 'L';
  // The right-hand sides lie one after the other, (5, 3) and then (4, 2). The equations checked
  // are those of A' x = b, with solutions (1, 3) and (1, 2).
  double B[4] = {5, 3, 4, 2}, X[4];
  ASSERT_EQ(ZQgetMatrixSolve(&side, &L, &N, &N, 2, 2, 1.0, A, 2, B, 2, X), 0);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(2 * X[2 * c] + X[2 * c + 1], B[2 * c], 1e-14);
    EXPECT_NEAR(X[2 * c + 1], B[2 * c + 1], 1e-14);
  }
}

TEST(DenseEigen, SymmetricReadsNamedTriangleOnly) {
  const int n = 5;
  Mat s = random_spd(n, 77);
  // random_spd added n to the diagonal, so taking off 2n leaves B B' - n I, which need not be
  // positive definite.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s[static_cast<size_t>(i) * n + j] -= (i == j ? 2.0 * n : 0.0);
  Mat junk = s;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) junk[static_cast<size_t>(i) * n + j] = -50.0;
  Mat W(n), Z(static_cast<size_t>(n) * n);
  int info = 3;
  ASSERT_EQ(ZQgetEigs(n, 'U', junk.data(), W.data(), Z.data(), &info), 0);
  EXPECT_EQ(info, 0);
  for (int j = 0; j < n; ++j) {
    if (j) {
      EXPECT_LE(W[j - 1], W[j]);
    }
    // Eigenvector j occupies n consecutive entries of Z starting at j * n, which makes it a row in
    // row order. The residual uses s, not junk, so reading the wrong triangle would show.
    Mat v(Z.begin() + j * n, Z.begin() + (j + 1) * n);
    Mat av = matmul(n, n, 1, s, v);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(av[i], W[j] * v[i], 1e-10);
  }
  EXPECT_EQ(ZQgetEigs(n, 'x', s.data(), W.data(), Z.data(), &info), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(info, -1);
  // An unknown letter is reported differently by the two routines: ZQgetEigs returns an input
  // error and sets info to -1, ZQcalcSVDDense returns -1 itself.
  EXPECT_EQ(ZQcalcSVDDense('x', n, s.data(), W.data(), Z.data(), &info, 0.0), -1);
  EXPECT_EQ(ZQcalcSVDDense('L', n, nullptr, W.data(), Z.data(), &info, 0.0),
            ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(ZQcalcSVDDense('L', n, s.data(), W.data(), Z.data(), &info, 0.0), 0);
  EXPECT_EQ(info, 0);
}

TEST(DenseEigen, GeneralRotationGivesConjugatePair) {
  // A is a quarter turn with characteristic polynomial t * t + 1, so the eigenvalues are i and -i;
  // the one with positive imaginary part must come first.
  double A[4] = {0, -1, 1, 0}, WR[2], WI[2], VR[4], VRi[4];
  ASSERT_EQ(ZQgetEigg(2, 'R', A, WR, WI, VR, VRi, nullptr, nullptr), 0);
  EXPECT_NEAR(WR[0], 0, 1e-15);
  EXPECT_NEAR(WI[0], 1, 1e-15);
  EXPECT_NEAR(WI[1], -1, 1e-15);
  for (int i = 0; i < 2; ++i) {
    // The second vector is the conjugate of the first: equal real parts, negated imaginary parts.
    EXPECT_EQ(VR[2 + i], VR[i]);
    EXPECT_EQ(VRi[2 + i], -VRi[i]);
  }
  // A v = lambda v with v = VR[0..1] + i VRi[0..1], lambda = i.
  for (int r = 0; r < 2; ++r) {
    const double re = A[2 * r] * VR[0] + A[2 * r + 1] * VR[1];
    const double im = A[2 * r] * VRi[0] + A[2 * r + 1] * VRi[1];
    // With v = p + i q, multiplying by i gives -q + i p, so A p must equal -q and A q must equal
    // p.
    EXPECT_NEAR(re, -VRi[r], 1e-14);
    EXPECT_NEAR(im, VR[r], 1e-14);
  }
  EXPECT_EQ(ZQgetEigg(2, 'r', A, WR, WI, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ZQgetEigg(2, 'B', A, WR, WI, VR, VRi, nullptr, nullptr), ZQERR_ERROR_IN_INPUT);
}

TEST(DenseRegression, ExactFitAndStatistics) {
  double y[3] = {1, 2, 3}, X[3] = {1, 2, 3}, B[1], B0 = 9, e[3], st[4];
  ASSERT_EQ(ZQregress(3, 1, y, X, B, &B0, e, st), 0);
  EXPECT_NEAR(B[0], 1, 1e-12);
  EXPECT_NEAR(B0, 0, 1e-12);
  for (double r : e) EXPECT_NEAR(r, 0, 1e-12);
  EXPECT_NEAR(st[0], 1, 1e-12);
  // A null intercept pointer fits the line through the origin; the slope stays 1 because the data
  // pass through it.
  ASSERT_EQ(ZQregress(3, 1, y, X, B, nullptr, e, nullptr), 0);
  EXPECT_NEAR(B[0], 1, 1e-12);

  // Noisy data: df = nobs - parameters, F and its p-value from the residuals.
  const int nobs = 6;
  double yy[nobs] = {1.1, 1.9, 3.2, 3.8, 5.1, 6.2}, xx[nobs] = {1, 2, 3, 4, 5, 6}, b[1], b0,
         e6[nobs];
  ASSERT_EQ(ZQregress(nobs, 1, yy, xx, b, &b0, e6, st), 0);
  double sse = 0, sst = 0, mean = 0;
  for (double v : yy) mean += v / nobs;
  // The mean must be complete before this loop, since the total sum of squares is taken about it.
  for (int i = 0; i < nobs; ++i) {
    const double r = yy[i] - b0 - b[0] * xx[i];
    sse += r * r;
    sst += (yy[i] - mean) * (yy[i] - mean);
  }
  EXPECT_NEAR(st[3], sse / (nobs - 2), 1e-12);
  // With a single regressor the explained sum of squares has one degree of freedom, so it is
  // divided by the residual variance st[3] directly.
  EXPECT_NEAR(st[1], (sst - sse) / st[3], 1e-9);
  EXPECT_GT(st[2], 0.0);
  EXPECT_LT(st[2], 1e-4);
  // Without intercept one parameter fewer is fitted.
  ASSERT_EQ(ZQregress(nobs, 1, yy, xx, b, nullptr, nullptr, st), 0);  // residuals kept inside
  double sse1 = 0;
  for (int i = 0; i < nobs; ++i) sse1 += (yy[i] - b[0] * xx[i]) * (yy[i] - b[0] * xx[i]);
  EXPECT_NEAR(st[3], sse1 / (nobs - 1), 1e-12);
}

TEST(DenseRegression, RefusedShapesAndRankDeficiency) {
  double y[2] = {1, 2}, X[4] = {1, 2, 3, 4}, B[2] = {-7, -7}, B0;
  // Two regressors and an intercept make three parameters for two observations. The refusal must
  // come before B is written, which the -7 shows.
  EXPECT_EQ(ZQregress(2, 2, y, X, B, &B0, nullptr, nullptr), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(B[0], -7);
  double y3[3] = {1, 2, 3}, Xd[6] = {1, 0, 2, 0, 3, 0};  // second regressor all zero
  EXPECT_EQ(ZQregress(3, 2, y3, Xd, B, nullptr, nullptr, nullptr), 2598);
}

}  // namespace

#include "foundation/lmat.h"

namespace {

TEST(DenseFactor, CholeskyOfDenseLmatAndFactorSolves) {
  // A = [4 2; 2 3] as a full block and as a packed triangle.
  for (int kind : {-1, -2}) {
    // The two kinds differ in storage: -1 takes all four entries, -2 takes three, with the
    // off-diagonal 2 stored once.
    lmat *A = lmat_make(2, 2, kind);
    ASSERT_NE(A, nullptr);
    if (kind == -1) {
      const double v[4] = {4, 2, 2, 3};
      for (int i = 0; i < 4; ++i) A->values[i] = v[i];
    } else {
      const double v[3] = {4, 2, 3};
      for (int i = 0; i < 3; ++i) A->values[i] = v[i];
    }
    SparseFactor F;
    SparseFactor_Initialize(&F);
    int status = 0;
    ASSERT_EQ(cla_FactorizeCholesky(A, &F, &status), 0);
    EXPECT_EQ(status, 2);
    // U'U x = b through two triangular solves: U' y = b, U x = y.
    double b[2] = {6, 5}, y[2], x[2];
    ASSERT_EQ(cla_FactorFSolve(&F, 'U', 'T', y, b), 0);
    ASSERT_EQ(cla_FactorBSolve(&F, 'U', 'N', x, y), 0);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 1, 1e-14);
    double u[2];
    ASSERT_EQ(cla_FactorTimesVector(&F, 'U', 'N', x, u), 0);  // U x = y again
    EXPECT_NEAR(u[0], y[0], 1e-14);
    EXPECT_NEAR(u[1], y[1], 1e-14);
    SparseFactor_Delete(&F);
    lmat_destroy(&A);
  }
  lmat *I = lmat_make(2, 2, -1);
  const double v[4] = {1, 2, 2, 1};
  for (int i = 0; i < 4; ++i) I->values[i] = v[i];
  SparseFactor F;
  SparseFactor_Initialize(&F);
  int status = 0;
  // The call itself succeeds for the indefinite [1 2; 2 1]; that no factor exists is told by
  // status 1 instead of 2.
  ASSERT_EQ(cla_FactorizeCholesky(I, &F, &status), 0);
  EXPECT_EQ(status, 1);
  lmat *C = lmat_make(2, 2, -1);
  const char n = 'N';
  ASSERT_EQ(cla_LMatrixTimesLMatrix(I, &n, I, &n, C), 0);
  EXPECT_EQ(C->values[0], 5.0);
  EXPECT_EQ(C->values[1], 4.0);
  lmat *S = lmat_make(2, 2, 4);
  EXPECT_EQ(cla_LMatrixTimesLMatrix(S, &n, I, &n, C), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(cla_FactorizeCholesky(S, &F, &status), ZQERR_NOT_SUPPORTED);
  SparseFactor_Delete(&F);
  lmat_destroy(&I);
  lmat_destroy(&C);
  lmat_destroy(&S);
}

TEST(DenseFactor, MatrixPrintBlocksColumns) {
  // Twelve columns are just enough to overflow one block of ten; the header labels count from 1.
  const int unit = 6, m = 1, n = 12, lda = 1, digits = 0;
  std::vector<double> a(12, 1.5);
  testing::internal::CaptureStdout();
  dmout_c(&unit, &m, &n, a.data(), &lda, &digits, "T", 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Col 0000000010"), std::string::npos);
  EXPECT_NE(out.find("Col 0000000011"), std::string::npos);
  // Ten columns in the first block, then a second header.
  EXPECT_EQ(out.find("Col 0000000011"), out.rfind("Col 0000000011"));
  EXPECT_LT(out.find("Col 0000000010"), out.find("Col 0000000011"));
}

}  // namespace
