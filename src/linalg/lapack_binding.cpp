// The LAPACK, BLAS and ARPACK routines the library calls, each forwarding
// to the routine of the system library, which is opened on the first call
// (BLAS comes with LAPACK as its dependency). Linking them instead made
// every program start by loading them and the Fortran run time, more than
// the whole solve of a small LP takes, while most runs never call them. A
// library that cannot be opened ends the process with a message naming it,
// as the loader did when they were linked.
#include "linalg/lapack.h"
#include "linalg/library_loader.h"

namespace {

// Picks both the handle and the label used in messages. BLAS has no value of its own because its
// names are looked up through kLapack: a dlsym search on a handle also covers that library's
// dependencies.
enum Library { kLapack, kArpack };

// The handle of a library, opened on the first call for it (thread-safe
// static initialisation).
void *library(Library which) {
  // Each static sits in its own path, so a program that only uses LAPACK or BLAS never opens
  // ARPACK.
  if (which == kLapack) {
    // No null check is needed, since lib_open_or_die aborts rather than return null. The handle is
    // never closed, and the pointers kept by the forwarders below depend on that.
    static void *lapack = lib_open_or_die("liblapack.so.3");
    return lapack;
  }
  // Reached for any value other than kLapack, so a further library would need its own branch here
  // and its own label in bound.
  static void *arpack = lib_open_or_die("libarpack.so.2");
  return arpack;
}

// F is the pointer type wanted by the caller: a function pointer for the routines, ArpackDebug *
// for the trace block. Nothing is remembered here; each caller keeps the result in a static of its
// own, so the lookup by name runs once per routine.
template <class F>
F bound(Library which, const char *name) {
  // BLAS routines carry the label "LAPACK" too, because they share its handle.
  return lib_bound<F>(library(which), name, which == kLapack ? "LAPACK" : "ARPACK");
}

}  // namespace

// The symbol is data, not a function: the address found is used directly as an ArpackDebug. The
// pointer is const but the block is not, which is what lets set_trace in eigs.cpp change the
// library's settings.
ArpackDebug *arpack_debug_block() {
  static ArpackDebug *const block = bound<ArpackDebug *>(kArpack, "debug_");
  return block;
}

extern "C" {

// The pattern for all the forwarders: look the routine up on the first call, then pass the
// arguments on unchanged. This function has the same external name as the one it forwards to; the
// lookup goes through the library's handle, so f is the library's routine and not this function
// again.
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info) {
  // decltype takes the type from the prototype in lapack.h, so the call below is checked against
  // that prototype. Nothing checks the prototype against the library, and the name is a plain
  // string, so when a forwarder is copied both the type and the string must be changed.
  static const auto f = bound<decltype(&dgetrf_)>(kLapack, "dgetrf_");
  f(m, n, a, lda, ipiv, info);
}

// Resolved separately from dgetrf_ but through the same handle, so the factors and pivots are read
// by the same library build that wrote them.
void dgetrs_(const char *trans, const int *n, const int *nrhs, const double *a, const int *lda,
             const int *ipiv, double *b, const int *ldb, int *info) {
  static const auto f = bound<decltype(&dgetrs_)>(kLapack, "dgetrs_");
  f(trans, n, nrhs, a, lda, ipiv, b, ldb, info);
}

// info is handed through untouched; no forwarder looks at it, so a numerical failure is left for
// the caller to notice.
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info) {
  static const auto f = bound<decltype(&dgesv_)>(kLapack, "dgesv_");
  f(n, nrhs, a, lda, ipiv, b, ldb, info);
}

void dsysv_(const char *uplo, const int *n, const int *nrhs, double *a, const int *lda, int *ipiv,
            double *b, const int *ldb, double *work, const int *lwork, int *info) {
  static const auto f = bound<decltype(&dsysv_)>(kLapack, "dsysv_");
  f(uplo, n, nrhs, a, lda, ipiv, b, ldb, work, lwork, info);
}

// uplo goes on as a bare pointer to one character, with no terminator needed and no length added.
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info) {
  static const auto f = bound<decltype(&dpotrf_)>(kLapack, "dpotrf_");
  f(uplo, n, a, lda, info);
}

void dpptrf_(const char *uplo, const int *n, double *ap, int *info) {
  static const auto f = bound<decltype(&dpptrf_)>(kLapack, "dpptrf_");
  f(uplo, n, ap, info);
}

// Many neighbouring parameters share a type, such as vl and vu, il and iu, or work and w, so
// swapping two of them in the call would still compile. Keep the order identical to the prototype.
void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n, double *a,
             const int *lda, const double *vl, const double *vu, const int *il, const int *iu,
             const double *abstol, int *m, double *w, double *z, const int *ldz, int *isuppz,
             double *work, const int *lwork, int *iwork, const int *liwork, int *info) {
  static const auto f = bound<decltype(&dsyevr_)>(kLapack, "dsyevr_");
  f(jobz, range, uplo, n, a, lda, vl, vu, il, iu, abstol, m, w, z, ldz, isuppz, work, lwork, iwork,
    liwork, info);
}

// Passing the pointers themselves, not copies, is what keeps size queries working: the caller's
// lwork of -1 reaches the library and the answer lands in the caller's work[0].
void dgesdd_(const char *jobz, const int *m, const int *n, double *a, const int *lda, double *s,
             double *u, const int *ldu, double *vt, const int *ldvt, double *work, const int *lwork,
             int *iwork, int *info) {
  static const auto f = bound<decltype(&dgesdd_)>(kLapack, "dgesdd_");
  f(jobz, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, iwork, info);
}

void dgeqrf_(const int *m, const int *n, double *a, const int *lda, double *tau, double *work,
             const int *lwork, int *info) {
  static const auto f = bound<decltype(&dgeqrf_)>(kLapack, "dgeqrf_");
  f(m, n, a, lda, tau, work, lwork, info);
}

void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a, const int *lda,
            double *wr, double *wi, double *vl, const int *ldvl, double *vr, const int *ldvr,
            double *work, const int *lwork, int *info) {
  static const auto f = bound<decltype(&dgeev_)>(kLapack, "dgeev_");
  f(jobvl, jobvr, n, a, lda, wr, wi, vl, ldvl, vr, ldvr, work, lwork, info);
}

void dgglse_(const int *m, const int *n, const int *p, double *a, const int *lda, double *b,
             const int *ldb, double *c, double *d, double *x, double *work, const int *lwork,
             int *info) {
  static const auto f = bound<decltype(&dgglse_)>(kLapack, "dgglse_");
  f(m, n, p, a, lda, b, ldb, c, d, x, work, lwork, info);
}

void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
            double *work, const int *lwork, int *info) {
  static const auto f = bound<decltype(&dsyev_)>(kLapack, "dsyev_");
  f(jobz, uplo, n, a, lda, w, work, lwork, info);
}

void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
             const int *lda, double *s, double *u, const int *ldu, double *vt, const int *ldvt,
             double *work, const int *lwork, int *info) {
  static const auto f = bound<decltype(&dgesvd_)>(kLapack, "dgesvd_");
  f(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info);
}

// The first of the BLAS routines, bound through kLapack like the others down to dnrm2_. They have
// no info argument, so the caller gets no status back.
void dtrsm_(const char *side, const char *uplo, const char *transa, const char *diag, const int *m,
            const int *n, const double *alpha, const double *a, const int *lda, double *b,
            const int *ldb) {
  static const auto f = bound<decltype(&dtrsm_)>(kLapack, "dtrsm_");
  f(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

void dtpsv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *ap,
            double *x, const int *incx) {
  static const auto f = bound<decltype(&dtpsv_)>(kLapack, "dtpsv_");
  f(uplo, trans, diag, n, ap, x, incx);
}

void dtrmv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *a,
            const int *lda, double *x, const int *incx) {
  static const auto f = bound<decltype(&dtrmv_)>(kLapack, "dtrmv_");
  f(uplo, trans, diag, n, a, lda, x, incx);
}

void dtpmv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *ap,
            double *x, const int *incx) {
  static const auto f = bound<decltype(&dtpmv_)>(kLapack, "dtpmv_");
  f(uplo, trans, diag, n, ap, x, incx);
}

// k is the inner dimension, shared by op(A) and op(B), and comes after the two dimensions of the
// result.
void dgemm_(const char *transa, const char *transb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b, const int *ldb,
            const double *beta, double *c, const int *ldc) {
  static const auto f = bound<decltype(&dgemm_)>(kLapack, "dgemm_");
  f(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// A Fortran function rather than a subroutine: the result comes back by value, so the declared
// return type must be right as well as the arguments. The same holds for idamax_ and dnrm2_.
double ddot_(const int *n, const double *x, const int *incx, const double *y, const int *incy) {
  static const auto f = bound<decltype(&ddot_)>(kLapack, "ddot_");
  return f(n, x, incx, y, incy);
}

void dcopy_(const int *n, const double *x, const int *incx, double *y, const int *incy) {
  static const auto f = bound<decltype(&dcopy_)>(kLapack, "dcopy_");
  f(n, x, incx, y, incy);
}

// a is the address of a single factor, not of an array; daxpy_ takes its factor the same way.
void dscal_(const int *n, const double *a, double *x, const int *incx) {
  static const auto f = bound<decltype(&dscal_)>(kLapack, "dscal_");
  f(n, a, x, incx);
}

void daxpy_(const int *n, const double *a, const double *x, const int *incx, double *y,
            const int *incy) {
  static const auto f = bound<decltype(&daxpy_)>(kLapack, "daxpy_");
  f(n, a, x, incx, y, incy);
}

int idamax_(const int *n, const double *x, const int *incx) {
  static const auto f = bound<decltype(&idamax_)>(kLapack, "idamax_");
  return f(n, x, incx);
}

double dnrm2_(const int *n, const double *x, const int *incx) {
  static const auto f = bound<decltype(&dnrm2_)>(kLapack, "dnrm2_");
  return f(n, x, incx);
}

// Called once per step of the reverse-communication loop, so the static spares a name lookup for
// every operator product. The forwarder holds no state of the iteration; what the caller must
// carry from call to call is in ido, info and the arrays.
void dsaupd_(int *ido, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info) {
  static const auto f = bound<decltype(&dsaupd_)>(kArpack, "dsaupd_");
  f(ido, bmat, n, which, nev, tol, resid, ncv, v, ldv, iparam, ipntr, workd, workl, lworkl, info);
}

// Must come from the same library as dsaupd_, since it reads the work arrays in the layout that
// routine left; sharing kArpack ensures this.
void dseupd_(const int *rvec, const char *howmny, int *select, double *d, double *z, const int *ldz,
             const double *sigma, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info) {
  static const auto f = bound<decltype(&dseupd_)>(kArpack, "dseupd_");
  f(rvec, howmny, select, d, z, ldz, sigma, bmat, n, which, nev, tol, resid, ncv, v, ldv, iparam,
    ipntr, workd, workl, lworkl, info);
}

// The parameter list is identical to that of dsaupd_, so only the name string separates the two:
// binding the wrong one would compile and then run the wrong algorithm.
void dnaupd_(int *ido, const char *bmat, const int *n, const char *which, const int *nev,
             const double *tol, double *resid, const int *ncv, double *v, const int *ldv,
             int *iparam, int *ipntr, double *workd, double *workl, const int *lworkl, int *info) {
  static const auto f = bound<decltype(&dnaupd_)>(kArpack, "dnaupd_");
  f(ido, bmat, n, which, nev, tol, resid, ncv, v, ldv, iparam, ipntr, workd, workl, lworkl, info);
}

// Unlike dseupd_, it takes two result arrays, two shift parts and the extra workev ahead of bmat,
// so the argument lists of the two are not interchangeable.
void dneupd_(const int *rvec, const char *howmny, int *select, double *dr, double *di, double *z,
             const int *ldz, const double *sigmar, const double *sigmai, double *workev,
             const char *bmat, const int *n, const char *which, const int *nev, const double *tol,
             double *resid, const int *ncv, double *v, const int *ldv, int *iparam, int *ipntr,
             double *workd, double *workl, const int *lworkl, int *info) {
  static const auto f = bound<decltype(&dneupd_)>(kArpack, "dneupd_");
  f(rvec, howmny, select, dr, di, z, ldz, sigmar, sigmai, workev, bmat, n, which, nev, tol, resid,
    ncv, v, ldv, iparam, ipntr, workd, workl, lworkl, info);
}

}  // extern "C"
