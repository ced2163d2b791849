// Explicit inverse of a dense square matrix through the sparse LU engine of
// the basis factorisation: the matrix is copied into a column-compressed
// SparseMatrix (tiny entries dropped), shown on standard output, factorised
// with the identity basis heading, and row j of the inverse is the backward
// solve with the unit vector e_j.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linalg/builtin_text.h"
#include "linalg/containers.h"
#include "lu/slu.h"
#include "lu/svec.h"
#include "tarvo.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

int column_source(void *owner, int j, int **ind, double **val, const int *) {
  return SparseMatrix_datacol(owner, j, ind, val);
}

}  // namespace

extern "C" ZQ_API int ZQgetSMatrixInverse(int n, double *A, double *Ainv, int *rank, double tol) {
  if (n < 1) return ZQERR_ERROR_IN_INPUT;
  if (!A || !Ainv) return ZQERR_ILLEGAL_NULL_POINTER;
  // The sparse copy counts its entries in int.
  if (static_cast<long long>(n) * n > INT_MAX) return ZQERR_OUT_OF_MEMORY;
  if (tol < kEps) tol = kEps;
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

  int err = 0;
  slu *engine = slu_create(n, &a, column_source, &err);
  if (!engine) {
    SparseMatrix_Delete(&a);
    return err == SLU_NOMEM ? ZQERR_OUT_OF_MEMORY : ZQERR_INTERNAL_ERROR;
  }
  slu_set_dpar(engine, 1101, tol);
  int *header = nullptr;
  svec *in = nullptr, *out = nullptr;
  int rc = 0;
  if (!(header = static_cast<int *>(std::malloc(sizeof(int) * n))) || !(in = lu_new_svec(n)) ||
      !(out = lu_new_svec(n))) {
    rc = ZQERR_OUT_OF_MEMORY;
  } else {
    for (int j = 0; j < n; ++j) header[j] = j;
    const int code = slu_do_factor(engine, header);
    if (code == SLU_NOMEM)
      rc = ZQERR_OUT_OF_MEMORY;
    else if (code == SLU_SINGULAR || code == SLU_INTERNAL)
      rc = ZQERR_NUMERIC_INSTABILITY;
    else if (code != 0)
      rc = ZQERR_INTERNAL_ERROR;
    if (rc) {
      std::printf("\nError %d: %s\n", rc, linalg_builtin_error_text(rc));
    } else {
      for (int j = 0; j < n && rc == 0; ++j) {
        in->nnz = 1;
        in->ind[0] = j;
        in->val[0] = 1.0;
        if (slu_do_btran_sd(engine, in, out) != 0) {
          rc = ZQERR_INTERNAL_ERROR;
          break;
        }
        std::memcpy(Ainv + static_cast<long>(j) * n, out->val, sizeof(double) * n);
      }
    }
  }
  if (rank) *rank = slu_get_rank(engine);
  std::fflush(stdout);
  slu_delete(&engine);
  lu_free_svec(in);
  lu_free_svec(out);
  std::free(header);
  SparseMatrix_Delete(&a);
  return rc;
}
