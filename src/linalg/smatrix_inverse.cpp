// Explicit inverse of a dense square matrix through a sparse column copy.
//
// The matrix is copied into a column-compressed SparseMatrix (tiny entries
// dropped), shown on standard output, then factorised with partial pivoting
// on the column copy; the rows of the inverse are obtained by solving with
// the transposed factor for every unit vector.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linalg/builtin_text.h"
#include "linalg/containers.h"
#include "linalg/lapack.h"
#include "tarvo.h"

namespace {
constexpr double kEps = 2.220446049250313e-16;

// LU of the matrix held by columns, with a rank count against tol; returns 0,
// 2019 when the matrix is singular or 2001.
int factor_columns(SparseMatrix *a, double tol, std::vector<double> &lu, std::vector<int> &piv,
                   int *rank) {
  const int n = a->ncol;
  lu.assign(static_cast<size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j) {
    int *ind;
    double *val;
    const int len = SparseMatrix_datacol(a, j, &ind, &val);
    for (int k = 0; k < len; ++k) lu[ind[k] + static_cast<size_t>(j) * n] = val[k];
  }
  piv.assign(n, 0);
  int info = 0;
  dgetrf_(&n, &n, lu.data(), &n, piv.data(), &info);
  int r = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(lu[i + static_cast<size_t>(i) * n]) > tol) ++r;
  *rank = r;
  if (info != 0 || r < n) return ZQERR_NUMERIC_INSTABILITY;
  return 0;
}
}  // namespace

extern "C" ZQ_API int ZQgetSMatrixInverse(int n, double *A, double *Ainv, int *rank, double tol) {
  if (n < 1) return ZQERR_ERROR_IN_INPUT;
  if (!A || !Ainv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (tol < kEps) tol = kEps;
  try {
    int nz = 0;
    for (long k = 0; k < static_cast<long>(n) * n; ++k)
      if (std::fabs(A[k]) > kEps) ++nz;
    SparseMatrix a;
    SparseMatrix_Initialize(&a);
    if (SparseMatrix_Resize(&a, n, n, nz)) return ZQERR_OUT_OF_MEMORY;
    int p = 0;
    for (int j = 0; j < n; ++j) {
      a.colbeg[j] = p;
      for (int i = 0; i < n; ++i) {
        const double v = A[static_cast<long>(i) * n + j];
        if (std::fabs(v) > kEps) {
          a.rowind[p] = i;
          a.val[p++] = v;
        }
      }
    }
    a.colbeg[n] = p;
    a.nnz = p;
    SparseMatrix_Dump(&a, "A");

    std::vector<double> lu;
    std::vector<int> piv;
    int r = 0;
    int rc = factor_columns(&a, tol, lu, piv, &r);
    if (rc) {
      std::printf("\nError %d: %s\n", rc, linalg_builtin_error_text(rc));
    } else {
      // Row j of the inverse solves B' y = e_j.
      std::vector<double> y(n);
      const char tr = 'T';
      const int one = 1;
      int info = 0;
      for (int j = 0; j < n; ++j) {
        std::fill(y.begin(), y.end(), 0.0);
        y[j] = 1.0;
        dgetrs_(&tr, &n, &one, lu.data(), &n, piv.data(), y.data(), &n, &info);
        std::memcpy(Ainv + static_cast<long>(j) * n, y.data(), sizeof(double) * n);
      }
    }
    if (rank) *rank = r;
    std::fflush(stdout);
    SparseMatrix_Delete(&a);
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
