/* libtarvo64: numerical linear algebra services. */
#ifndef TARVO_LINALG_H
#define TARVO_LINALG_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Explicit inverse of a dense square matrix (row order) through the sparse
   LU engine; entries below tol in magnitude count as zero. */
ZQ_API int ZQgetSMatrixInverse(int n, double *A, double *Ainv, int *rank, double tol);

/* Dense matrices, row order unless stated otherwise. */
ZQ_API int ZQgetMatrixTranspose(int m, int n, double *A, double *B);
ZQ_API int ZQgetMatrixInverse(int n, double *A, double *Ainv);
ZQ_API int ZQgetMatrixInverseSY(int n, char uplo, double *A, double *Ainv);
ZQ_API int ZQgetMatrixLUFactor(int m, int n, double *A, int *P, double *L, double *U, int *info);
ZQ_API int ZQgetMatrixQRFactor(int m, int n, double *A, double *Q, double *R);
ZQ_API int ZQgetMatrixSVDFactor(int m, int n, double *A, double *U, double *S, double *VT);
ZQ_API int ZQgetMatrixDeterminant(int n, double *A, double *det);
ZQ_API int ZQgetMatrixCholFactor(int n, char uplo, double *A, double *L, int *info);
ZQ_API int ZQgetMatrixFSolve(char *uplo, char *trans, char *diag, int n, double *A, double *b,
                             double alpha, double *x);
ZQ_API int ZQgetMatrixBSolve(char *uplo, char *trans, char *diag, int n, double *A, double *b,
                             double alpha, double *x);
ZQ_API int ZQgetMatrixSolve(char *side, char *uplo, char *trans, char *diag, int m, int n,
                            double alpha, double *A, int lda, double *B, int ldb, double *X);
ZQ_API int ZQcalcCholDense(char uplo, int n, double *A, int kind, int *info);
ZQ_API int ZQcalcQRDense(int m, int n, double *A, double *tau, int *info);
ZQ_API int ZQgetEigs(int n, char uplo, double *A, double *W, double *Z, int *info);
ZQ_API int ZQcalcSVDDense(char uplo, int n, double *A, double *W, double *Z, int *info,
                          double abstol);
ZQ_API int ZQgetEigg(int n, char job, double *A, double *WR, double *WI, double *VR, double *VRi,
                     double *VL, double *VLi);

/* Ordinary least squares y ~ X b (+ b0 when B0 is given). stats: R^2, F,
   p-value of F, residual variance. */
ZQ_API int ZQregress(int nobs, int nvar, double *y, double *X, double *B, double *B0, double *e,
                     double *stats);

/* Convexity check of quadratic rows (row -1 is the objective). types: 0 no
   quadratic terms, 1 indefinite, 2 positive definite, 3 negative definite,
   4 positive semidefinite, 5 negative semidefinite. */
ZQ_API int ZQcheckQterms(ZQmodel *model, int count, int *rows, int *types);
ZQ_API int ZQgetQtermLt(ZQmodel *model);
/* A few extreme eigenvalues of the quadratic matrix of a row (-1 the
   objective); which: "LM", "SM", "LA", "SA" or "BE". nev <= 10, ncv <= 25;
   values <= 0 select defaults. */
ZQ_API int ZQgetQCEigs(ZQmodel *model, int row, char *which, double *evals, double *evecs, int nev,
                       int ncv, double tol, int maxit);
/* Extreme eigenvalues (real parts) of the resident simplex basis matrix. */
ZQ_API int ZQgetBasisEigs(ZQmodel *model, char *which, double *evals, double *evecs, int nev,
                          int ncv, double tol, int maxit);
/* Reversible diagonal shift of the quadratic block of a row (-1 the
   objective). A block keeps the last shift added (not a sum); reset takes it
   back. Repair shifts each indefinite row listed (rows null: every row and
   the objective) just past its extreme eigenvalue. */
ZQ_API int ZQaddQCShift(ZQmodel *model, int row, double shift);
ZQ_API int ZQresetQCShift(ZQmodel *model, int row);
ZQ_API int ZQgetQCShift(ZQmodel *model, int row, double *shift);
ZQ_API int ZQrepairQterms(ZQmodel *model, int count, int *rows);

ZQ_EXTERN_C_END

#endif /* TARVO_LINALG_H */
