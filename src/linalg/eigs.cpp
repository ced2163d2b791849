// Extreme eigenvalues of an operator given by its product, through ARPACK's
// reverse-communication drivers: Lanczos for symmetric operators, Arnoldi for
// general ones (a simplex basis is in general not symmetric).
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "linalg/lapack.h"
#include "linalg/qterms.h"
#include "tarvo.h"

namespace {

// Machine epsilon, 2 to the power -52; it stands in for a tolerance of zero or less.
constexpr double kEps = 2.220446049250313e-16;

// Works through references on the entry points' by-value parameters, so the caller's own variables
// stay as they were. With every default, n must be at least 5: n = 4 caps ncv at 4, which does not
// exceed nev = 4 and is refused.
int apply_defaults(int n, int &nev, int &ncv, double &tol, int &maxit) {
  if (nev <= 0) nev = 4;
  if (ncv <= 0) {
    // nev = 3 gives 20 and nev = 5 gives 25. nev = 6 with n = 100 gives 30, above the limit of 25
    // below, so such a call has to name its own ncv.
    ncv = 5 * nev > 20 ? 5 * nev : 20;
    if (ncv > n) ncv = n;
  }
  if (tol <= 0) tol = kEps;
  if (maxit <= 0) maxit = 300;
  if (nev > 10 || ncv > 25 || nev >= ncv) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (ncv > n) return ZQERR_PARAMETER_OUT_OF_RANGE;  // ARPACK needs ncv <= n
  return 0;
}

// Writes straight into the library's own settings, which outlive a run; that is why both solvers
// call it again with 0 after their loop. Unit 6 is Fortran's standard output.
void set_trace(int level) {
  ArpackDebug &trace = *arpack_debug_block();
  std::memset(&trace, 0, sizeof trace);
  trace.logfil = 6;
  trace.ndigit = 3;
  trace.msaupd = level > 0 ? 1 : 0;
  trace.msaup2 = level > 1 ? 1 : 0;
  trace.mnaupd = level > 0 ? 1 : 0;
  trace.mnaup2 = level > 1 ? 1 : 0;
}

}  // namespace

int linalg_sym_eigs(int n, linalg_op_fn op, void *data, const char *which, double *evals,
                    double *evecs, int nev, int ncv, double tol, int maxit, int trace, int *nconv) {
  if (nconv) *nconv = 0;
  if (n < 1 || !which || !evals) return ZQERR_ERROR_IN_INPUT;
  if (int rc = apply_defaults(n, nev, ncv, tol, maxit)) return rc;
  try {
    const int lworkl = ncv * (ncv + 8);
    // The fixed sizes rest on the limits in apply_defaults: ncv is at most 25 and nev at most 10.
    // The casts to size_t keep the products with n from overflowing int.
    std::vector<double> workl(lworkl), ritz(50), v(static_cast<size_t>(25) * n), resid(n),
        workd(3 * static_cast<size_t>(n));
    std::vector<int> select(ncv);
    int iparam[11] = {0}, ipntr[11] = {0};
    // Exact shifts chosen by ARPACK, the iteration limit, and mode 1, the standard problem A x =
    // lambda x.
    iparam[0] = 1;
    iparam[2] = maxit;
    iparam[6] = 1;
    // ido = 0 marks the first call, and info = 0 lets ARPACK pick its own starting vector. Neither
    // may be reset inside the loop.
    int ido = 0, info = 0;
    const char bmat = 'I';
    set_trace(trace);
    for (;;) {
      dsaupd_(&ido, &bmat, &n, which, &nev, &tol, resid.data(), &ncv, v.data(), &n, iparam, ipntr,
              workd.data(), workl.data(), &lworkl, &info);
      if (ido != 1 && ido != -1) break;
      // ipntr holds 1-based Fortran positions, hence the -1: with ipntr[0] = 101 the input vector
      // starts at workd[100]. op must write its product to the second address before the driver is
      // called again.
      op(data, workd.data() + ipntr[0] - 1, workd.data() + ipntr[1] - 1);
    }
    set_trace(0);
    if (info < 0) return ZQERR_INTERNAL_ERROR;
    const int rvec = 1;
    const char howmny = 'A';
    const double sigma = 0.0;
    int ierr = 0;
    // v is passed both as the Lanczos basis and as the place for the eigenvectors, which dseupd_
    // permits, so no second n-row array is needed.
    dseupd_(&rvec, &howmny, select.data(), ritz.data(), v.data(), &n, &sigma, &bmat, &n, which,
            &nev, &tol, resid.data(), &ncv, v.data(), &n, iparam, ipntr, workd.data(), workl.data(),
            &lworkl, &ierr);
    if (ierr != 0) return ZQERR_INTERNAL_ERROR;
    const int nc = iparam[4];
    for (int j = 0; j < nc && j < nev; ++j) {
      evals[j] = ritz[j];
      if (evecs)
        std::memcpy(evecs + static_cast<size_t>(j) * n, v.data() + static_cast<size_t>(j) * n,
                    sizeof(double) * n);
    }
    if (nconv) *nconv = nc;
    if (trace > 1) std::fflush(stdout);
    // Tested only after the copying, so a run that hits the iteration limit still hands over the
    // pairs that converged, counted in nconv.
    if (info == 1) return ZQERR_ITER_LIMIT;
    if (info == 3) return ZQERR_INTERNAL_ERROR;
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

int linalg_gen_eigs(int n, linalg_op_fn op, void *data, const char *which, double *evals_re,
                    double *evals_im, double *evecs, int nev, int ncv, double tol, int maxit,
                    int trace, int *nconv) {
  if (nconv) *nconv = 0;
  if (n < 1 || !which || !evals_re) return ZQERR_ERROR_IN_INPUT;
  if (int rc = apply_defaults(n, nev, ncv, tol, maxit)) return rc;
  // The Arnoldi driver needs ncv >= nev + 2.
  if (ncv < nev + 2) {
    // Since nev is at most 10 here, it is n that decides: nev = 3 with n = 4 would need ncv = 5
    // and is refused, while nev = 10 with ncv = 11 is raised to 12.
    if (nev + 2 > n || nev + 2 > 25) return ZQERR_PARAMETER_OUT_OF_RANGE;
    ncv = nev + 2;
  }
  try {
    const int lworkl = 3 * ncv * ncv + 6 * ncv;
    // dr, di and z have room for nev + 1 entries because ARPACK may keep one more value so as not
    // to split a complex conjugate pair.
    std::vector<double> workl(lworkl), dr(nev + 1), di(nev + 1), workev(3 * ncv),
        v(static_cast<size_t>(ncv) * n), z(static_cast<size_t>(nev + 1) * n), resid(n),
        workd(3 * static_cast<size_t>(n));
    std::vector<int> select(ncv);
    int iparam[11] = {0}, ipntr[14] = {0};
    iparam[0] = 1;
    iparam[2] = maxit;
    iparam[6] = 1;
    int ido = 0, info = 0;
    const char bmat = 'I';
    set_trace(trace);
    for (;;) {
      dnaupd_(&ido, &bmat, &n, which, &nev, &tol, resid.data(), &ncv, v.data(), &n, iparam, ipntr,
              workd.data(), workl.data(), &lworkl, &info);
      if (ido != 1 && ido != -1) break;
      op(data, workd.data() + ipntr[0] - 1, workd.data() + ipntr[1] - 1);
    }
    set_trace(0);
    if (info < 0) return ZQERR_INTERNAL_ERROR;
    const int rvec = evecs ? 1 : 0;
    const char howmny = 'A';
    const double sr = 0.0, si = 0.0;
    int ierr = 0;
    dneupd_(&rvec, &howmny, select.data(), dr.data(), di.data(), z.data(), &n, &sr, &si,
            workev.data(), &bmat, &n, which, &nev, &tol, resid.data(), &ncv, v.data(), &n, iparam,
            ipntr, workd.data(), workl.data(), &lworkl, &ierr);
    if (ierr != 0) return ZQERR_INTERNAL_ERROR;
    int nc = iparam[4];
    // Drops that possible extra value, as the caller's arrays are only expected to hold nev.
    if (nc > nev) nc = nev;
    for (int j = 0; j < nc; ++j) {
      evals_re[j] = dr[j];
      if (evals_im) evals_im[j] = di[j];
      // For a complex pair, column j holds the real part of the eigenvector and column j + 1 the
      // imaginary part.
      if (evecs)
        std::memcpy(evecs + static_cast<size_t>(j) * n, z.data() + static_cast<size_t>(j) * n,
                    sizeof(double) * n);
    }
    if (nconv) *nconv = nc;
    if (trace > 1) std::fflush(stdout);
    if (info == 1) return ZQERR_ITER_LIMIT;
    if (info == 3) return ZQERR_INTERNAL_ERROR;
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}
