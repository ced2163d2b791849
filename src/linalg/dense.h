// Internal dense-matrix services shared with other subsystems.
#pragma once

#include "linalg/containers.h"

// x solves A x = b for a row-order square A; 2025, 2598 or 2001 on failure.
int ZQgetMatrixSoln(int n, const double *A, const double *b, double *x);
// Symmetric eigen-decomposition of the named triangle of a row-order A:
// W ascending, eigenvector j in Z[j*n..]. Returns LAPACK's info, -1 for a bad
// uplo (or 2001 when memory runs out).
int eigen_value_decomposition(int n, char uplo, const double *A, double *W, double *Z);
// The same for the eigenvalues il..iu (1-based); A holds both triangles.
int eigen_value_range(int n, char uplo, const double *A, int il, int iu, double *W, double *Z);
// dpotrf in place on a row-order A under the exchanged uplo; info or -1.
int cholesky_decomposition(int n, char uplo, double *A);
// C (m x p) := A (m x n) B (n x p), all row order.
void MMproduct(int m, int n, int p, const double *A, const double *B, double *C);
// Solves and products with a dense factor (nnz -1 full, -2 packed).
int cla_FactorFSolve(const SparseFactor *F, char uplo, char trans, double *x, const double *b);
int cla_FactorBSolve(const SparseFactor *F, char uplo, char trans, double *x, const double *b);
int cla_FactorTimesVector(const SparseFactor *F, char uplo, char trans, const double *x, double *y);
struct lmat;
// Dense Cholesky A = U'U of a dense lmat (kind -1 full, -2 packed) into a
// dense SparseFactor; status 2 positive definite, 1 otherwise.
int cla_FactorizeCholesky(const lmat *A, SparseFactor *F, int *status);
// C := op(A) op(B) for full dense lmats; 2029 for any other storage.
int cla_LMatrixTimesLMatrix(const lmat *A, const char *transa, const lmat *B, const char *transb,
                            lmat *C);
int cla_EigenVD(int n, char uplo, const double *A, double *W, double *Z, int *info, double abstol);
int dmout_c(const int *unit, const int *m, const int *n, const double *A, const int *lda,
            const int *idigit, const char *title, int title_len);
