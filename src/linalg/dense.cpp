// Exported dense-matrix services over LAPACK and BLAS.
//
// Host matrices come in row order; LAPACK reads column order. Each function
// either transposes a copy into column order or passes the array unchanged
// with the triangle character exchanged. Arguments LAPACK would reject are
// refused here first, because the LAPACK error handler may end the process.
#include "linalg/dense.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "foundation/lmat.h"
#include "linalg/lapack.h"
#include "tarvo.h"

namespace {

// Spacing of doubles at 1.0 (2 to the power -52). ZQgetEigg compares imaginary parts with it as an
// absolute bound, not one scaled to the size of the matrix.
constexpr double kEps = 2.220446049250313e-16;

using dvec = std::vector<double>;
using ivec = std::vector<int>;

bool is_upper(char c) { return c == 'U' || c == 'u'; }
bool is_lower(char c) { return c == 'L' || c == 'l'; }
bool valid_uplo(char c) { return is_upper(c) || is_lower(c); }
// The upper triangle of a row-order array lies where column order expects the lower one: entry
// (0,1) of a 2 x 2 matrix is at index 1, which LAPACK reads as (1,0). Anything that is not an
// upper letter yields 'U', so callers must run valid_uplo first.
char swap_uplo(char c) { return is_upper(c) ? 'L' : 'U'; }
bool valid_trans(char c) {
  return c == 'N' || c == 'n' || c == 'T' || c == 't' || c == 'C' || c == 'c';
}
bool valid_diag(char c) { return c == 'N' || c == 'n' || c == 'U' || c == 'u'; }
bool valid_side(char c) { return c == 'L' || c == 'l' || c == 'R' || c == 'r'; }

// LAPACK indexes a dense m x n array with int: a matrix of more than
// INT_MAX entries cannot be handed to it (and m * n in int would wrap). Such
// a request is answered like an allocation that cannot be served.
bool dense_size_ok(int m, int n) {
  // The product is formed in 64 bits, so the test itself cannot wrap. For square matrices the
  // limit is n = 46340 (2147395600 entries); 46341 gives 2147488281 and is refused.
  return static_cast<long long>(m) * static_cast<long long>(n) <= INT_MAX;
}

// Copies n doubles; a count of 0 reads nothing (the source may be the
// null data of an empty vector).
void copy_doubles(double *dst, const double *src, size_t n) {
  if (n > 0) std::memcpy(dst, src, sizeof(double) * n);
}

// Column-order copy of a row-order m x n matrix.
dvec to_column_order(int m, int n, const double *A) {
  // The cast makes the product size_t before it is multiplied. With m = 2 and n = 3, entry (0,1)
  // moves from index 1 to index 2. If either count is 0 the copy is empty and A is not read.
  dvec c(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      c[i + static_cast<size_t>(j) * m] = A[static_cast<size_t>(i) * n + j];
  return c;
}

// Copy of the named triangle of a row-order A to the same positions.
dvec copy_triangle(int n, char uplo, const double *A) {
  // Positions outside the named triangle stay 0 and A is never read there, so a caller may leave
  // that half unset. The layout remains row order, which is why run_dsyevr exchanges the triangle
  // letter.
  dvec c(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (is_upper(uplo) ? j >= i : j <= i)
        c[static_cast<size_t>(i) * n + j] = A[static_cast<size_t>(i) * n + j];
  return c;
}

// dsyevr on a prepared copy (LAPACK reads the exchanged triangle).
int run_dsyevr(int n, char uplo, dvec &a, char range, int il, int iu, double abstol, double *W,
               double *Z) {
  // Eigenvalues arrive in W in ascending order. LAPACK stores each eigenvector as a column of Z,
  // so in memory vector k occupies the n consecutive doubles from k * n, which is row k for a
  // row-order reader. The matrix in a is destroyed, hence the copies made by the callers.
  const char jobz = 'V';
  const char lu = swap_uplo(uplo);
  // LAPACK requires leading dimensions and workspace lengths of at least 1 even for an empty
  // matrix, so n = 0 is raised to 1 here. The same guard appears as ld in the functions below.
  const int nn = n > 0 ? n : 1;
  const int lwork = 134 * nn, liwork = 100 * nn;
  dvec work(lwork);
  ivec iwork(liwork), isuppz(2 * nn);
  // vl and vu are read by dsyevr only for range 'V', and il and iu only for range 'I', so the
  // zeros passed for the unused pair have no effect.
  double vl = 0.0, vu = 0.0;
  int found = 0, info = 0;
  dsyevr_(&jobz, &range, &lu, &n, a.data(), &nn, &vl, &vu, &il, &iu, &abstol, &found, W, Z, &nn,
          isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  return info;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal services

int ZQgetMatrixSoln(int n, const double *A, const double *b, double *x) {
  // Solves A x = b by LU with partial pivoting. The pointers are not tested, so the caller must
  // supply valid arrays, and b and x must not overlap.
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  try {
    dvec a = to_column_order(n, n, A);
    ivec piv(n > 0 ? n : 1);
    // dgesv replaces the right-hand side with the solution, so b is copied into x first and stays
    // unchanged. After a failure x no longer holds its former content.
    std::memcpy(x, b, sizeof(double) * n);
    const int one = 1, ld = n > 0 ? n : 1;
    int info = 0;
    dgesv_(&n, &one, a.data(), &ld, piv.data(), x, &ld, &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    // A positive info means an exactly zero pivot: the matrix is singular and no solution was
    // computed. The inverse and LU functions report the same case with the same code.
    if (info > 0) return 2598;
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

int eigen_value_decomposition(int n, char uplo, const double *A, double *W, double *Z) {
  // Results below 0 or above 0 can come from LAPACK's info as well as from these argument tests,
  // while a failed allocation gives ZQERR_OUT_OF_MEMORY. ZQgetEigs therefore separates that code
  // before it looks at the sign.
  if (!valid_uplo(uplo)) return -1;
  if (n < 0) return -2;
  try {
    dvec a = copy_triangle(n, uplo, A);
    return run_dsyevr(n, uplo, a, 'A', 0, 0, 0.0, W, Z);
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

int eigen_value_range(int n, char uplo, const double *A, int il, int iu, double *W, double *Z) {
  if (!valid_uplo(uplo)) return -1;
  // il and iu count from 1 and are inclusive, in ascending order of eigenvalue: il = iu = 1 asks
  // for the smallest one. Since iu must be at least 1 and at most n, n = 0 is always refused here.
  if (n < 0 || il < 1 || iu < il || iu > n) return -2;
  try {
    // The whole array is copied, unlike in eigen_value_decomposition, so both triangles of A must
    // be readable although dsyevr uses just one. W still needs room for n values, because LAPACK
    // may use all of it as workspace.
    dvec a(A, A + static_cast<size_t>(n) * n);
    // eigenvectors of the chosen range only: columns il..iu
    return run_dsyevr(n, uplo, a, 'I', il, iu, 0.0, W, Z);
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

int cholesky_decomposition(int n, char uplo, double *A) {
  if (!valid_uplo(uplo)) return -1;
  if (n < 0) return -2;
  // Factors in place. For 'U' LAPACK computes a lower factor in column order, which read in row
  // order is the upper U with A = U'U; for 'L' the row-order result is the lower L with A = L L'.
  // The opposite triangle is not touched. A result k > 0 means that the leading minor of order k
  // is not positive.
  const char lu = swap_uplo(uplo);
  const int ld = n > 0 ? n : 1;
  int info = 0;
  dpotrf_(&lu, &n, A, &ld, &info);
  return info;
}

// Row-order product of an m x n and an n x p matrix. C is written while A and B are still being
// read, so it must not overlap either of them. With n = 0 the sums are empty and C becomes 0.
void MMproduct(int m, int n, int p, const double *A, const double *B, double *C) {
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k)
        s += A[static_cast<size_t>(i) * n + k] * B[static_cast<size_t>(k) * p + j];
      C[static_cast<size_t>(i) * p + j] = s;
    }
}

int cla_FactorFSolve(const SparseFactor *F, char uplo, char trans, double *x, const double *b) {
  const int n = F->n;
  // The factor is stored in column order, so the triangle letter goes to BLAS as given, without
  // swap_uplo. Sparse factors (nnz of 0 or more) are refused, since val would then not be a dense
  // triangle.
  if (F->nnz != -1 && F->nnz != -2) return ZQERR_INTERNAL_ERROR;
  if (!valid_uplo(uplo) || !valid_trans(trans)) return ZQERR_ERROR_IN_INPUT;
  std::memcpy(x, b, sizeof(double) * n);
  const char diag = 'N';
  const int one = 1, ld = n > 0 ? n : 1;
  if (F->nnz == -1) {
    const char side = 'L';
    const double alpha = 1.0;
    dtrsm_(&side, &uplo, &trans, &diag, &n, &one, &alpha, F->val, &ld, x, &ld);
  } else {
    dtpsv_(&uplo, &trans, &diag, &n, F->val, x, &one);
  }
  return 0;
}

int cla_FactorBSolve(const SparseFactor *F, char uplo, char trans, double *x, const double *b) {
  // Forward and backward substitution differ only in the operator. With the upper U of A = U'U, a
  // full solve calls cla_FactorFSolve with 'U','T' for U'y = b and then this function with 'U','N'
  // for U x = y.
  return cla_FactorFSolve(F, uplo, trans, x, b);
}

int cla_FactorTimesVector(const SparseFactor *F, char uplo, char trans, const double *x,
                          double *y) {
  const int n = F->n;
  if (F->nnz != -1 && F->nnz != -2) return ZQERR_INTERNAL_ERROR;
  if (!valid_uplo(uplo) || !valid_trans(trans)) return ZQERR_ERROR_IN_INPUT;
  // dtrmv and dtpmv multiply in place, so the product is built on a copy and x keeps its values. x
  // and y must be separate arrays.
  std::memcpy(y, x, sizeof(double) * n);
  const char diag = 'N';
  const int one = 1, ld = n > 0 ? n : 1;
  if (F->nnz == -1)
    dtrmv_(&uplo, &trans, &diag, &n, F->val, &ld, y, &one);
  else
    dtpmv_(&uplo, &trans, &diag, &n, F->val, y, &one);
  return 0;
}

int cla_FactorizeCholesky(const lmat *A, SparseFactor *F, int *status) {
  if (A->maxnnz >= 0) return ZQERR_NOT_SUPPORTED;
  // Status is set to 1 before any work, so a failed resize or a refused argument already leaves it
  // at "not factored"; only a completed factorization raises it to 2.
  if (status) *status = 1;
  const int n = A->nvec;
  if (int rc = SparseFactor_Resize(F, 1, n, A->maxnnz)) return rc;
  // A full matrix has n * n entries and a packed triangle n(n+1)/2, so for n = 3 the copy takes 9
  // or 6 doubles. F must already have been resized to hold them.
  const size_t total =
      A->maxnnz == -1 ? static_cast<size_t>(n) * n : static_cast<size_t>(n) * (n + 1) / 2;
  std::memcpy(F->val, A->values, sizeof(double) * total);
  const char up = 'U';
  const int ld = n > 0 ? n : 1;
  int info = 0;
  if (A->maxnnz == -2)
    dpptrf_(&up, &n, F->val, &info);
  else
    dpotrf_(&up, &n, F->val, &ld, &info);
  if (info < 0) return ZQERR_ERROR_IN_INPUT;
  // A matrix that is not positive definite is a normal outcome: the function returns 0 and leaves
  // status at 1. Callers must read status before they use F, whose values are then only partly
  // factored.
  if (status) *status = info == 0 ? 2 : 1;
  return 0;
}

int cla_LMatrixTimesLMatrix(const lmat *A, const char *transa, const lmat *B, const char *transb,
                            lmat *C) {
  // Here maxnnz carries the storage kind, and full column storage is required in all three
  // operands. The orders passed to dgemm come from A and B, so the operands must be square and of
  // equal order, C included. Because beta is 0, the earlier content of C is not read.
  if (A->maxnnz != -1 || B->maxnnz != -1 || C->maxnnz != -1) return ZQERR_NOT_SUPPORTED;
  if (!valid_trans(*transa) || !valid_trans(*transb)) return ZQERR_ERROR_IN_INPUT;
  const double one = 1.0, zero = 0.0;
  const int lda = A->nvec > 0 ? A->nvec : 1, ldb = B->nvec > 0 ? B->nvec : 1,
            ldc = C->nvec > 0 ? C->nvec : 1;
  dgemm_(transa, transb, &A->nvec, &B->nvec, &B->nvec, &one, A->values, &lda, B->values, &ldb,
         &zero, C->values, &ldc);
  return 0;
}

int cla_EigenVD(int n, char uplo, const double *A, double *W, double *Z, int *info, double abstol) {
  if (!A || !W || !Z) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!valid_uplo(uplo)) {
    if (info) *info = -1;
    return -1;
  }
  if (n < 0) {
    if (info) *info = -1;
    return ZQERR_ERROR_IN_INPUT;
  }
  // This exit and the null-pointer exit leave info unwritten, so the return value has to be
  // checked before info is used.
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = copy_triangle(n, uplo, A);
    const int r = run_dsyevr(n, uplo, a, 'A', 0, 0, abstol, W, Z);
    // A nonzero LAPACK result is passed on through info alone while the function returns 0. A
    // caller that needs to detect failed convergence must supply info and test it.
    if (info) *info = r;
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    if (info) *info = -1;
    return ZQERR_OUT_OF_MEMORY;
  }
}

int dmout_c(const int *, const int *m, const int *n, const double *A, const int *lda,
            const int *idigit, const char *title, int title_len) {
  char buf[256];
  // The title comes with an explicit length and need not end in a zero byte. The length is clamped
  // to 0..255 so that the terminator written below still fits in buf.
  int len = title_len < 0 ? 0 : (title_len > 255 ? 255 : title_len);
  if (title) {
    std::strncpy(buf, title, len);
    buf[len] = 0;
  } else {
    buf[0] = 0;
  }
  std::printf("\n");
  std::printf("%34s\n", buf);
  std::printf("\n");
  if (*m <= 0 || *n <= 0 || *lda <= 0) return 0;
  int ndigit = *idigit == 0 ? 4 : *idigit;
  int per;
  // The digit count only selects how many columns share a block; the numbers themselves always
  // print with %14g. A negative count selects narrower blocks: 4 or 0 gives 10 columns per block,
  // -4 gives 5.
  if (ndigit < 0) {
    const int d = -ndigit;
    per = d <= 4 ? 5 : d <= 6 ? 4 : d <= 10 ? 3 : 2;
  } else {
    per = ndigit < 5 ? 10 : ndigit < 7 ? 8 : ndigit < 11 ? 6 : 5;
  }
  // Prints the matrix in blocks of per columns, counting from 1. With 12 columns and per = 10 the
  // blocks are 1..10 and 11..12. "Col " and "Row " plus ten digits are 14 characters, matching the
  // %14g fields, so headings and values line up. A is read in column order with stride lda.
  for (int j1 = 1; j1 <= *n; j1 += per) {
    const int j2 = j1 + per - 1 < *n ? j1 + per - 1 : *n;
    std::printf("%14s", "");
    for (int j = j1; j <= j2; ++j) std::printf("Col %010d", j);
    std::printf("\n");
    for (int i = 1; i <= *m; ++i) {
      std::printf("Row %010d", i);
      for (int j = j1; j <= j2; ++j)
        std::printf("%14g", A[(i - 1) + static_cast<size_t>(j - 1) * *lda]);
      std::printf("\n");
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Exported functions

extern "C" ZQ_API int ZQgetMatrixTranspose(int m, int n, double *A, double *B) {
  // An empty matrix succeeds before the pointers are tested, so null arrays are accepted for it.
  // Otherwise A and B must be different arrays, since writing B over A would destroy entries not
  // yet read.
  if (n <= 0 || m <= 0) return 0;
  if (!A || !B) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      B[static_cast<size_t>(j) * m + i] = A[static_cast<size_t>(i) * n + j];
  return 0;
}

extern "C" ZQ_API int ZQgetMatrixInverse(int n, double *A, double *Ainv) {
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  if (!A || !Ainv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  try {
    // No reordering is needed: LAPACK sees A', solves for its inverse, and that inverse in column
    // order is the inverse of A in row order.
    dvec a(A, A + static_cast<size_t>(n) * n);
    ivec piv(n > 0 ? n : 1);
    // The identity is the right-hand side that dgesv turns into the inverse. Working in a separate
    // buffer leaves Ainv unchanged on failure and lets Ainv be the same array as A.
    dvec inv(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) inv[static_cast<size_t>(i) * n + i] = 1.0;
    const int ld = n > 0 ? n : 1;
    int info = 0;
    dgesv_(&n, &n, a.data(), &ld, piv.data(), inv.data(), &ld, &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return 2598;
    copy_doubles(Ainv, inv.data(), inv.size());
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixInverseSY(int n, char uplo, double *A, double *Ainv) {
  // Only capital letters are accepted here, unlike in functions that use valid_uplo.
  if (uplo != 'U' && uplo != 'L') return ZQERR_ERROR_IN_INPUT;
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  if (!A || !Ainv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  try {
    // The named triangle is moved into true column order, so dsysv gets uplo unchanged. The other
    // half of A is never read. The inverse is symmetric, so it needs no transposition on the way
    // back.
    dvec a(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (uplo == 'U' ? j >= i : j <= i)
          a[i + static_cast<size_t>(j) * n] = A[static_cast<size_t>(i) * n + j];
    dvec inv(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) inv[static_cast<size_t>(i) * n + i] = 1.0;
    const int ld = n > 0 ? n : 1;
    // The int product cannot wrap because dense_size_ok(n, n) has already passed.
    const int lwork = n * n > 0 ? n * n : 1;
    dvec work(lwork);
    ivec piv(ld);
    int info = 0;
    dsysv_(&uplo, &n, &n, a.data(), &ld, piv.data(), inv.data(), &ld, work.data(), &lwork, &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return 2598;
    copy_doubles(Ainv, inv.data(), inv.size());
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixLUFactor(int m, int n, double *A, int *P, double *L, double *U,
                                          int *info) {
  if (m < 0 || n < 0) {
    if (info) *info = m < 0 ? -1 : -2;
    return ZQERR_ERROR_IN_INPUT;
  }
  if (!A || !L || !U) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(m, n) || !dense_size_ok(m, m) || !dense_size_ok(n, n))
    return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = to_column_order(m, n, A);
    const int k = m < n ? m : n;
    ivec piv(k > 0 ? k : 1);
    const int ld = m > 0 ? m : 1;
    int inf = 0;
    dgetrf_(&m, &n, a.data(), &ld, piv.data(), &inf);
    if (info) *info = inf;
    if (inf < 0) return ZQERR_ERROR_IN_INPUT;
    // An exactly zero pivot ends the call before L, U and P are written; info then holds the
    // 1-based position of that pivot.
    if (inf > 0) return 2598;
    auto at = [&](int i, int j) { return a[i + static_cast<size_t>(j) * m]; };
    const int lc = n < m ? n : m;  // columns of L
    const int ur = n < m ? n : m;  // rows of U
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < lc; ++j)
        L[static_cast<size_t>(i) * lc + j] = i > j ? at(i, j) : (i == j ? 1.0 : 0.0);
    for (int i = 0; i < ur; ++i)
      for (int j = 0; j < n; ++j) U[static_cast<size_t>(i) * n + j] = j >= i ? at(i, j) : 0.0;
    if (P) {
      // P receives the sequence of row exchanges from 0, not a permutation: step i swapped rows i
      // and P[i]. For {{1,2},{3,4}} it is {1,1}. In this mode L stays unit lower triangular, and L
      // U equals A with its rows exchanged.
      for (int i = 0; i < k; ++i) P[i] = piv[i] - 1;
    } else {
      // Undo the exchange sequence last to first so that L U reproduces A.
      for (int i = k - 1; i >= 0; --i) {
        // For {{1,2},{3,4}}, L starts as {{1,0},{1/3,1}} and U as {{3,4},{0,2/3}}. Step 1
        // exchanges nothing and step 0 swaps the rows, giving {{1/3,1},{1,0}}, so L U is A again
        // but L is no longer triangular.
        const int r = piv[i] - 1;
        if (r != i)
          for (int j = 0; j < lc; ++j)
            std::swap(L[static_cast<size_t>(i) * lc + j], L[static_cast<size_t>(r) * lc + j]);
      }
    }
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixQRFactor(int m, int n, double *A, double *Q, double *R) {
  if (m < 0 || n < 0) return ZQERR_ERROR_IN_INPUT;
  if (!A || !Q || !R) return ZQERR_ILLEGAL_NULL_POINTER;
  // The test on 64 and n keeps the int workspace length 64 * n from wrapping.
  if (!dense_size_ok(m, n) || !dense_size_ok(m, m) || !dense_size_ok(64, n))
    return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = to_column_order(m, n, A);
    const int k = m < n ? m : n;
    dvec tau(k > 0 ? k : 1);
    const int lwork = 64 * (n > 0 ? n : 1);
    dvec work(lwork);
    const int ld = m > 0 ? m : 1;
    int info = 0;
    dgeqrf_(&m, &n, a.data(), &ld, tau.data(), work.data(), &lwork, &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    auto at = [&](int i, int j) { return a[i + static_cast<size_t>(j) * m]; };
    // R is the full m x n upper trapezoid. Entries below the diagonal of a hold the reflector
    // vectors, so they are written to R as 0 and kept in a for building Q.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) R[static_cast<size_t>(i) * n + j] = j >= i ? at(i, j) : 0.0;
    // Q = H_1 H_2 ... H_k formed explicitly.
    const size_t mm = static_cast<size_t>(m) * m;
    dvec h(mm), prod(mm);
    // Writes the m x m reflector I - tau v v'. Its vector is 0 above position r, 1 at r (implied,
    // not stored by dgeqrf) and continues with the entries below the diagonal in column r.
    auto householder = [&](int r, double *out) {
      dvec v(m, 0.0);
      v[r] = 1.0;
      for (int i = r + 1; i < m; ++i) v[i] = at(i, r);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          out[static_cast<size_t>(i) * m + j] = (i == j ? 1.0 : 0.0) - tau[r] * v[i] * v[j];
    };
    // Without reflectors Q is the identity. This exit is also needed because the code below would
    // ask for reflector k - 1 = -1.
    if (k == 0) {
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) Q[static_cast<size_t>(i) * m + j] = i == j ? 1.0 : 0.0;
      return 0;
    }
    householder(k - 1, Q);
    // Q starts as the last reflector and each earlier one is multiplied on from the left, which
    // yields the order H_1 to H_k. The product goes through prod because MMproduct may not write
    // over its input.
    for (int r = k - 2; r >= 0; --r) {
      householder(r, h.data());
      MMproduct(m, m, m, h.data(), Q, prod.data());
      std::memcpy(Q, prod.data(), sizeof(double) * mm);
    }
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixSVDFactor(int m, int n, double *A, double *U, double *S,
                                           double *VT) {
  if (m < 0 || n < 0) return ZQERR_ERROR_IN_INPUT;
  if (!A || !U || !S || !VT) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(m, n) || !dense_size_ok(m, m) || !dense_size_ok(n, n))
    return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = to_column_order(m, n, A);
    const int k = m < n ? m : n;
    const char job = 'A';
    const int lda = m > 0 ? m : 1, ldu = lda, ldvt = n > 0 ? n : 1;
    ivec iwork(8 * (k > 0 ? k : 1));
    // The extra element gives u and vt real storage even when m or n is 0. S needs min(m, n)
    // entries and is written directly by LAPACK, in descending order.
    dvec u(static_cast<size_t>(m) * m + 1), vt(static_cast<size_t>(n) * n + 1);
    double query = 0.0;
    // A length of -1 is a workspace query: dgesdd only stores the best length in query and leaves
    // the matrix alone, so the second call can still factor a.
    int lwork = -1, info = 0;
    dgesdd_(&job, &m, &n, a.data(), &lda, S, u.data(), &ldu, vt.data(), &ldvt, &query, &lwork,
            iwork.data(), &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return ZQERR_INTERNAL_ERROR;
    lwork = static_cast<int>(query);
    if (lwork < 1) lwork = 1;
    dvec work(lwork);
    dgesdd_(&job, &m, &n, a.data(), &lda, S, u.data(), &ldu, vt.data(), &ldvt, work.data(), &lwork,
            iwork.data(), &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return ZQERR_INTERNAL_ERROR;
    // Both factors go back in row order, so that A = U diag(S) VT row-wise.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j)
        U[static_cast<size_t>(i) * m + j] = u[i + static_cast<size_t>(j) * m];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        VT[static_cast<size_t>(i) * n + j] = vt[i + static_cast<size_t>(j) * n];
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixDeterminant(int n, double *A, double *det) {
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  if (!A || !det) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = to_column_order(n, n, A);
    ivec piv(n > 0 ? n : 1);
    const int ld = n > 0 ? n : 1;
    int info = 0;
    dgetrf_(&n, &n, a.data(), &ld, piv.data(), &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    // A zero pivot means a singular matrix, which here is an answer and not an error.
    if (info > 0) {
      *det = 0.0;
      return 0;
    }
    double d = 1.0;
    // The determinant is the product of the pivots, negated once for each real row exchange. For
    // {{1,2},{3,4}} the pivots are 3 and 2/3 with one exchange, giving -2. With n = 0 the empty
    // product 1 is returned.
    for (int i = 0; i < n; ++i) {
      d *= a[i + static_cast<size_t>(i) * n];
      if (piv[i] != i + 1) d = -d;
    }
    *det = d;
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetMatrixCholFactor(int n, char uplo, double *A, double *L, int *info) {
  if (!valid_uplo(uplo) || n < 0) {
    if (info) *info = valid_uplo(uplo) ? -2 : -1;
    return ZQERR_ERROR_IN_INPUT;
  }
  if (!A || !L) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  // The full array is copied, so after success the triangle of L that was not named still holds
  // the entries of A, not zeros.
  copy_doubles(L, A, static_cast<size_t>(n) * n);
  const int inf = cholesky_decomposition(n, uplo, L);
  if (info) *info = inf;
  if (inf < 0) return ZQERR_ERROR_IN_INPUT;
  if (inf > 0) return ZQERR_NOT_CONVEX;
  return 0;
}

namespace {
int triangular_vector_solve(const char *uplo, const char *trans, const char *diag, int n,
                            const double *A, const double *b, double alpha, double *x, bool right) {
  if (!uplo || !trans || !diag) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 0 || !A || !b || !x) return n < 0 ? ZQERR_ERROR_IN_INPUT : ZQERR_ILLEGAL_NULL_POINTER;
  // The copy precedes the letter checks, so x already holds b when a bad letter is refused. The
  // solve then overwrites x in place.
  copy_doubles(x, b, static_cast<size_t>(n));
  if (!valid_uplo(*uplo) || !valid_trans(*trans) || !valid_diag(*diag)) return ZQERR_ERROR_IN_INPUT;
  const char lu = swap_uplo(*uplo);
  const int one = 1, ld = n > 0 ? n : 1;
  // BLAS reads the row-order A as A'. With trans 'N' the left form therefore solves A'x = alpha b,
  // and the right form, which treats x as a row, solves A x = alpha b. For upper A =
  // {{2,1},{0,1}}, b = (3,1) and alpha = 1, left gives (1.5,-0.5) and right gives (1,1).
  if (!right) {
    const char side = 'L';
    dtrsm_(&side, &lu, trans, diag, &n, &one, &alpha, A, &ld, x, &ld);
  } else {
    const char side = 'R';
    // As a 1 x n row with leading dimension 1, the elements of x are consecutive, so the same
    // plain array serves both forms.
    dtrsm_(&side, &lu, trans, diag, &one, &n, &alpha, A, &ld, x, &one);
  }
  return 0;
}
}  // namespace

extern "C" ZQ_API int ZQgetMatrixFSolve(char *uplo, char *trans, char *diag, int n, double *A,
                                        double *b, double alpha, double *x) {
  return triangular_vector_solve(uplo, trans, diag, n, A, b, alpha, x, false);
}

extern "C" ZQ_API int ZQgetMatrixBSolve(char *uplo, char *trans, char *diag, int n, double *A,
                                        double *b, double alpha, double *x) {
  return triangular_vector_solve(uplo, trans, diag, n, A, b, alpha, x, true);
}

extern "C" ZQ_API int ZQgetMatrixSolve(char *side, char *uplo, char *trans, char *diag, int m,
                                       int n, double alpha, double *A, int lda, double *B, int ldb,
                                       double *X) {
  // B and X are column-order arrays with ldb doubles from one column to the next, while A is
  // row-order and gets the exchanged letter. As in the vector solves, trans 'N' therefore applies
  // A', not A.
  if (m < 0 || n < 0 || ldb < (m > 0 ? m : 1)) return ZQERR_ERROR_IN_INPUT;
  if (!A || !B || !X) return ZQERR_ILLEGAL_NULL_POINTER;
  // dtrsm touches the first m rows of n columns with leading dimension ldb.
  if (m > 0 && n > 0) std::memcpy(X, B, sizeof(double) * (static_cast<size_t>(ldb) * (n - 1) + m));
  if (!side || !uplo || !trans || !diag) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!valid_uplo(*uplo) || !valid_side(*side) || !valid_trans(*trans) || !valid_diag(*diag))
    return ZQERR_ERROR_IN_INPUT;
  // The triangle must match the side it multiplies: order m on the left, n on the right. X already
  // contains B when this or a letter check fails.
  const int k = (*side == 'L' || *side == 'l') ? m : n;
  if (lda < (k > 0 ? k : 1)) return ZQERR_ERROR_IN_INPUT;
  const char lu = swap_uplo(*uplo);
  dtrsm_(side, &lu, trans, diag, &m, &n, &alpha, A, &lda, X, &ldb);
  return 0;
}

extern "C" ZQ_API int ZQcalcCholDense(char uplo, int n, double *A, int kind, int *info) {
  if (!A || !info) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!valid_uplo(uplo) || (kind != -1 && kind != -2) || n < 0) return ZQERR_ERROR_IN_INPUT;
  const int ld = n > 0 ? n : 1;
  // Works in place on column-order data, so uplo is not exchanged as in ZQgetMatrixCholFactor. A
  // matrix that is not positive definite still returns 0; the positive info is the only sign of
  // it, which is why info may not be null.
  if (kind == -1)
    dpotrf_(&uplo, &n, A, &ld, info);
  else
    dpptrf_(&uplo, &n, A, info);
  return 0;
}

extern "C" ZQ_API int ZQcalcQRDense(int m, int n, double *A, double *tau, int *info) {
  if (m < 0 || n < 0) {
    if (info) *info = m < 0 ? -1 : -2;
    return ZQERR_INTERNAL_ERROR;
  }
  if (!A || !tau) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    const int lda = m > 0 ? m : 1;
    // n is the smallest workspace dgeqrf accepts. The factorization overwrites the column-order A
    // with R on and above the diagonal and the reflectors below it; tau needs min(m, n) entries.
    const int lwork = n > 0 ? n : 1;
    dvec work(lwork);
    int inf = 0;
    dgeqrf_(&m, &n, A, &lda, tau, work.data(), &lwork, &inf);
    if (info) *info = inf;
    return inf != 0 ? ZQERR_INTERNAL_ERROR : 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetEigs(int n, char uplo, double *A, double *W, double *Z, int *info) {
  if (!valid_uplo(uplo) || n < 0) {
    if (info) *info = -1;
    return ZQERR_ERROR_IN_INPUT;
  }
  if (!A || !W || !Z) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dense_size_ok(n, n)) return ZQERR_OUT_OF_MEMORY;
  const int r = eigen_value_decomposition(n, uplo, A, W, Z);
  // This code comes from a failed allocation, not from LAPACK, so it must leave before it could be
  // stored in info or judged by its sign.
  if (r == ZQERR_OUT_OF_MEMORY) return r;
  if (info) *info = r;
  if (r < 0) return ZQERR_ERROR_IN_INPUT;
  if (r > 0) return ZQERR_INTERNAL_ERROR;
  return 0;
}

extern "C" ZQ_API int ZQcalcSVDDense(char uplo, int n, double *A, double *W, double *Z, int *info,
                                     double abstol) {
  // Computes eigenvalues and eigenvectors of a symmetric matrix through cla_EigenVD, so values in
  // W can be negative and come in ascending order.
  return cla_EigenVD(n, uplo, A, W, Z, info, abstol);
}

extern "C" ZQ_API int ZQgetEigg(int n, char job, double *A, double *WR, double *WI, double *VR,
                                double *VRi, double *VL, double *VLi) {
  // Capital 'B', 'R' and 'L' select the vectors; any other letter computes eigenvalues only, and
  // the vector arrays may then be null.
  const bool right = job == 'B' || job == 'R';
  const bool left = job == 'B' || job == 'L';
  if (!A || !WR || !WI || n < 0) return ZQERR_ERROR_IN_INPUT;
  if ((right && (!VR || !VRi)) || (left && (!VL || !VLi))) return ZQERR_ERROR_IN_INPUT;
  if (!dense_size_ok(n, n) || !dense_size_ok(8, n)) return ZQERR_OUT_OF_MEMORY;
  try {
    dvec a = to_column_order(n, n, A);
    const int ld = n > 0 ? n : 1;
    const size_t nn = static_cast<size_t>(n) * n;
    dvec vl(left ? nn : 1), vr(right ? nn : 1);
    const char jl = left ? 'V' : 'N', jr = right ? 'V' : 'N';
    const int lwork = 8 * ld;
    dvec work(lwork);
    int info = 0;
    dgeev_(&jl, &jr, &n, a.data(), &ld, WR, WI, vl.data(), &ld, vr.data(), &ld, work.data(), &lwork,
           &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return ZQERR_INTERNAL_ERROR;
    // dgeev packs a conjugate pair into two real columns: the real part in column j and the
    // imaginary part in j + 1, for the eigenvalue with positive imaginary part, which comes first.
    // This expands them into separate arrays, with vector j in the n doubles from j * n.
    auto spread = [&](const dvec &v, double *re, double *im) {
      for (int j = 0; j < n; ++j) {
        double *rj = re + static_cast<size_t>(j) * n, *ij = im + static_cast<size_t>(j) * n;
        const double *vj = v.data() + static_cast<size_t>(j) * n;
        // The second test keeps the last column from reading a partner beyond the end of v.
        if (std::fabs(WI[j]) <= kEps || j + 1 >= n) {
          for (int i = 0; i < n; ++i) {
            rj[i] = vj[i];
            ij[i] = 0.0;
          }
          continue;
        }
        const double *vj1 = vj + n;
        double *rj1 = rj + n, *ij1 = ij + n;
        for (int i = 0; i < n; ++i) {
          rj[i] = vj[i];
          ij[i] = vj1[i];
          rj1[i] = vj[i];
          ij1[i] = -vj1[i];
        }
        // The partner was filled in above with the negated imaginary part, so it is skipped. With
        // WI = {0, 2, -2}, j = 0 is copied as real, j = 1 fills columns 1 and 2, and the loop
        // ends.
        ++j;
      }
    };
    if (right) spread(vr, VR, VRi);
    if (left) spread(vl, VL, VLi);
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}
