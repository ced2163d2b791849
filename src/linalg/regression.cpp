// Ordinary least squares through LAPACK's equality-constrained solver with no
// constraints, with residuals and the F test of the whole regression.
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "funcs/distributions.h"
#include "linalg/lapack.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQregress(int nobs, int nvar, double *y, double *X, double *B, double *B0,
                                double *e, double *stats) {
  if (nobs < 1 || nvar < 0) return ZQERR_ERROR_IN_INPUT;
  if (!y || !B || (nvar > 0 && !X)) return ZQERR_ILLEGAL_NULL_POINTER;
  const bool intercept = B0 != nullptr;
  const int p = nvar + (intercept ? 1 : 0);
  // LAPACK needs at least one parameter and no more parameters than
  // observations; refuse here rather than let its error handler run.
  if (p < 1 || p > nobs) return ZQERR_ERROR_IN_INPUT;
  // LAPACK indexes the design matrix with int.
  if (static_cast<long long>(nobs) * p > INT_MAX) return ZQERR_OUT_OF_MEMORY;
  try {
    std::vector<double> design(static_cast<size_t>(nobs) * p);
    for (int i = 0; i < nobs; ++i) {
      for (int j = 0; j < nvar; ++j)
        design[i + static_cast<size_t>(j) * nobs] = X[static_cast<size_t>(i) * nvar + j];
      if (intercept) design[i + static_cast<size_t>(nvar) * nobs] = 1.0;
    }
    std::vector<double> c(y, y + nobs), x(p), bdummy(p), ddummy(1);
    const int lwork = (p < nobs ? p : nobs) + 64 * (p > nobs ? p : nobs);
    std::vector<double> work(lwork);
    const int zero = 0;
    int info = 0;
    dgglse_(&nobs, &p, &zero, design.data(), &nobs, bdummy.data(), &p, c.data(), ddummy.data(),
            x.data(), work.data(), &lwork, &info);
    if (info < 0) return ZQERR_ERROR_IN_INPUT;
    if (info > 0) return 2598;  // rank-deficient design: LAPACK computed no solution
    for (int j = 0; j < nvar; ++j) B[j] = x[j];
    const double b0 = intercept ? x[nvar] : 0.0;
    if (intercept) *B0 = b0;
    if (!e && !stats) return 0;
    std::vector<double> own;
    double *res = e;
    if (!res) {
      own.resize(nobs);
      res = own.data();
    }
    for (int i = 0; i < nobs; ++i) {
      double s = y[i] - b0;
      for (int j = 0; j < nvar; ++j) s -= X[static_cast<size_t>(i) * nvar + j] * x[j];
      res[i] = s;
    }
    if (stats) {
      double ybar = 0.0;
      for (int i = 0; i < nobs; ++i) ybar += y[i];
      ybar /= nobs;
      double sst = 0.0, sse = 0.0;
      for (int i = 0; i < nobs; ++i) {
        sst += (y[i] - ybar) * (y[i] - ybar);
        sse += res[i] * res[i];
      }
      // Residual degrees of freedom: observations less fitted parameters.
      const int df = nobs - p;
      const double nan = std::numeric_limits<double>::quiet_NaN();
      stats[0] = 1.0 - sse / sst;
      if (df > 0 && nvar > 0) {
        const double mse = sse / df;
        const double f = ((sst - sse) / nvar) / mse;
        stats[1] = f;
        double cdf = 0.0;
        const int rc = std::isnan(f) ? 1 : ZQcalcCdfFDist(&cdf, f, nvar, df);
        stats[2] = (rc == 0 || rc == 2353) ? 1.0 - cdf : nan;
        stats[3] = mse;
      } else {
        stats[1] = stats[2] = nan;
        stats[3] = df > 0 ? sse / df : nan;
      }
    }
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}
