// Ordinary least squares through LAPACK's equality-constrained solver with no
// constraints, with residuals and the F test of the whole regression.
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "linalg/lapack.h"
#include "tarvo.h"

namespace {

// Continued fraction of the regularised incomplete beta function.
double beta_cf(double a, double b, double x) {
  const double tiny = 1e-300;
  double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= 500; ++m) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-15) break;
  }
  return h;
}

double reg_inc_beta(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  const double lbt = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                     b * std::log(1.0 - x);
  const double bt = std::exp(lbt);
  if (x < (a + 1.0) / (a + b + 2.0)) return bt * beta_cf(a, b, x) / a;
  return 1.0 - bt * beta_cf(b, a, 1.0 - x) / b;
}

// P(F <= f) for the F distribution with d1 and d2 degrees of freedom.
double f_cdf(double f, double d1, double d2) {
  if (f <= 0.0) return 0.0;
  if (std::isinf(f)) return 1.0;
  return reg_inc_beta(d1 / 2.0, d2 / 2.0, d1 * f / (d1 * f + d2));
}

}  // namespace

extern "C" ZQ_API int ZQregress(int nobs, int nvar, double *y, double *X, double *B, double *B0,
                                double *e, double *stats) {
  if (nobs < 1 || nvar < 0) return ZQERR_ERROR_IN_INPUT;
  if (!y || !B || (nvar > 0 && !X)) return ZQERR_ILLEGAL_NULL_POINTER;
  const bool intercept = B0 != nullptr;
  const int p = nvar + (intercept ? 1 : 0);
  // LAPACK needs at least one parameter and no more parameters than
  // observations; refuse here rather than let its error handler run.
  if (p < 1 || p > nobs) return ZQERR_ERROR_IN_INPUT;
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
        stats[2] = std::isnan(f) ? nan : 1.0 - f_cdf(f, nvar, df);
        stats[3] = mse;
      } else {
        stats[1] = stats[2] = nan;
        stats[3] = df > 0 ? sse / df : nan;
      }
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
