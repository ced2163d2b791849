// Prototypes of the Fortran LAPACK, BLAS and ARPACK routines the linear
// algebra services call. Every argument is passed by address; character
// arguments are single characters (the hidden length arguments are omitted,
// which the reference builds accept for one-character strings). The
// routines are defined in lapack_binding.cpp, which opens the libraries on
// the first call.
#pragma once

extern "C" {
// LAPACK
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
// Needs the factors and ipiv exactly as dgetrf_ left them; b is overwritten with the solution. A
// row-order matrix looks transposed to Fortran, so trans 'T' on its factors solves with the matrix
// as the caller sees it.
void dgetrs_(const char *trans, const int *n, const int *nrhs, const double *a, const int *lda,
             const int *ipiv, double *b, const int *ldb, int *info);
// Factors and solves in one call, overwriting a with the factors and b with the solution. A
// positive info means an exactly zero pivot, and then no solution was computed.
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info);
// For symmetric matrices that need not be positive definite. An lwork of -1 only asks for the best
// size, returned in work[0]; the other routines here that take lwork answer the same query.
void dsysv_(const char *uplo, const int *n, const int *nrhs, double *a, const int *lda, int *ipiv,
            double *b, const int *ldb, double *work, const int *lwork, int *info);
// Touches only the triangle uplo names, in column order, so row-order callers must exchange 'U'
// and 'L'. A positive info is the order of the first leading minor that is not positive definite.
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info);
// ap holds one triangle column by column in n(n+1)/2 entries, 10 for n = 4, so there is no lda.
void dpptrf_(const char *uplo, const int *n, double *ap, int *info);
// vl and vu matter only for range 'V', il and iu only for 'I'. The triangle read from a is
// destroyed, so callers that still need the matrix must pass a copy.
void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n, double *a,
             const int *lda, const double *vl, const double *vu, const int *il, const int *iu,
             const double *abstol, int *m, double *w, double *z, const int *ldz, int *isuppz,
             double *work, const int *lwork, int *iwork, const int *liwork, int *info);
// Delivers V transposed, not V, and needs 8*min(m,n) entries in iwork.
void dgesdd_(const char *jobz, const int *m, const int *n, double *a, const int *lda, double *s,
             double *u, const int *ldu, double *vt, const int *ldvt, double *work, const int *lwork,
             int *iwork, int *info);
void dgeqrf_(const int *m, const int *n, double *a, const int *lda, double *tau, double *work,
             const int *lwork, int *info);
// Complex eigenvalues come as neighbouring conjugate pairs in wr and wi, the one with positive
// imaginary part first.
void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a, const int *lda,
            double *wr, double *wi, double *vl, const int *ldvl, double *vr, const int *ldvr,
            double *work, const int *lwork, int *info);
// Minimises the norm of c - A x subject to B x = d. a, b, c and d are all overwritten, and p <= n
// <= m + p must hold.
void dgglse_(const int *m, const int *n, const int *p, double *a, const int *lda, double *b,
             const int *ldb, double *c, double *d, double *x, double *work, const int *lwork,
             int *info);
// With jobz 'V' the eigenvectors replace the contents of a.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
            double *work, const int *lwork, int *info);
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
             const int *lda, double *s, double *u, const int *ldu, double *vt, const int *ldvt,
             double *work, const int *lwork, int *info);
// BLAS
void dtrsm_(const char *side, const char *uplo, const char *transa, const char *diag, const int *m,
            const int *n, const double *alpha, const double *a, const int *lda, double *b,
            const int *ldb);
// Does not test for a zero on the diagonal; the caller has to rule that out beforehand.
void dtpsv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *ap,
            double *x, const int *incx);
void dtrmv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *a,
            const int *lda, double *x, const int *incx);
void dtpmv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *ap,
            double *x, const int *incx);
// c must not overlap a or b. With beta zero, c need not be set on entry.
void dgemm_(const char *transa, const char *transb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b, const int *ldb,
            const double *beta, double *c, const int *ldc);
double ddot_(const int *n, const double *x, const int *incx, const double *y, const int *incy);
void dcopy_(const int *n, const double *x, const int *incx, double *y, const int *incy);
void dscal_(const int *n, const double *a, double *x, const int *incx);
void daxpy_(const int *n, const double *a, const double *x, const int *incx, double *y,
            const int *incy);
// The position is 1-based, so C++ code must subtract 1: for {1, -7, 3} it returns 2. It returns 0
// when n is below 1.
int idamax_(const int *n, const double *x, const int *incx);
double dnrm2_(const int *n, const double *x, const int *incx);
// ARPACK
void dsaupd_(int *ido, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info);
// Takes over the arrays of the finished dsaupd_ run; nothing from bmat to lworkl may be changed
// between the two calls.
void dseupd_(const int *rvec, const char *howmny, int *select, double *d, double *z, const int *ldz,
             const double *sigma, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info);
void dnaupd_(int *ido, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info);
// Here ipntr needs 14 entries, against 11 for the symmetric pair, and workev needs 3*ncv.
void dneupd_(const int *rvec, const char *howmny, int *select, double *dr, double *di, double *z,
             const int *ldz, const double *sigmar, const double *sigmai, double *workev,
             const char *bmat, const int *n, const char *which, const int *nev, const double *tol,
             double *resid, const int *ncv, double *v, const int *ldv, int *iparam, int *ipntr,
             double *workd, double *workl, const int *lworkl, int *info);
}

// ARPACK's trace settings (its common block), from the library opened on
// first use.
struct ArpackDebug {
  // The fields overlay Fortran memory, so their order, number and int size must match the common
  // block exactly; inserting or reordering one would shift every later setting.
  int logfil, ndigit, mgetv0, msaupd, msaup2, msaitr, mseigt, msapps, msgets, mseupd, mnaupd,
      mnaup2, mnaitr, mneigh, mnapps, mngets, mneupd, mcaupd, mcaup2, mcaitr, mceigh, mcapps,
      mcgets, mceupd;
};
// The pointer leads into the library's own storage: never free it, and expect a write to affect
// every later ARPACK call in the process.
ArpackDebug *arpack_debug_block();
