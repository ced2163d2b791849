// Two further scalers of the work record's LP: a plain geometric-mean scaler
// with exact factors, and the least-squares scaler of Curtis and Reid with
// its two quality measures.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"

// Scales the columns in place by alternating row and column passes, then carries the total factors
// over to bounds, costs and right-hand sides. On success the caller owns *rscal and *cscal, which
// come from malloc. On -1 neither pointer is set and the LP is unchanged.
int geo_scaler(glp *g, int m, int n, lu_spcol *col, double *lb, double *ub, double inf, double *rhs,
               double *cost, double **rscal, double **cscal, int printlevel, double *ratio0,
               ZQmodel *model) {
  double *r = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *s = static_cast<double *>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  std::vector<double> rstep, rhi, rlo;
  try {
    rstep.resize(m);
    rhi.resize(m);
    rlo.resize(m);
  } catch (const std::bad_alloc &) {
    // The vectors can throw after both mallocs were tried, so the raw arrays are released by hand;
    // free accepts null.
    std::free(r);
    std::free(s);
    return -1;
  }
  if (!r || !s) {
    std::free(r);
    std::free(s);
    return -1;
  }
  for (int i = 0; i < m; ++i) r[i] = 1;
  for (int j = 0; j < n; ++j) s[j] = 1;
  const bool talk = printlevel >= 5 && model && model->cb_log_dispatch;
  if (talk) ZQlogmod(model, 1, "\nScaling    : %12s %12s %12s", "MAX-COEF", "MIN-COEF", "COND");
  double prev = inf, amax, amin, vmax, vmin;
  for (int pass = 0; pass < 10; ++pass) {
    coemax(n, m, col, nullptr, &amax, &amin, &vmax, &vmin);
    double ratio = amax / amin;
    if (talk) ZQlogmod(model, 1, "\nScaling (g): %12.3g %12.3g %12.3g", amax, amin, ratio);
    if (pass == 0 && ratio0) *ratio0 = ratio;
    // Stops once a pass has cut the ratio by less than 5 percent: from 1000, a ratio of 960 ends
    // the loop and 900 continues it. Starting prev at inf lets the first pass through.
    if (prev - ratio < 0.05 * prev) break;
    for (int i = 0; i < m; ++i) {
      rhi[i] = 0;
      rlo[i] = 1e100;
    }
    for (int j = 0; j < n; ++j)
      for (int e = 0; e < col[j].len; ++e) {
        double a = std::fabs(col[j].val[e]);
        int i = col[j].ind[e];
        rhi[i] = std::fmax(rhi[i], a);
        rlo[i] = std::fmin(rlo[i], a);
      }
    for (int i = 0; i < m; ++i) {
      double p = rhi[i] * rlo[i];
      // Makes the largest and smallest magnitudes of the row reciprocal: 4 and 100 give a step of
      // 0.05 and become 0.2 and 5. An empty row has rhi = 0 and keeps step 1.
      rstep[i] = p > 1e-12 ? 1 / std::sqrt(p) : 1;
      r[i] *= rstep[i];
    }
    for (int j = 0; j < n; ++j)
      for (int e = 0; e < col[j].len; ++e) col[j].val[e] *= rstep[col[j].ind[e]];
    // Column extremes are taken after the row steps were applied, so the two kinds of factor build
    // on each other.
    for (int j = 0; j < n; ++j) {
      double hi = 0, lo = 1e100;
      for (int e = 0; e < col[j].len; ++e) {
        double a = std::fabs(col[j].val[e]);
        hi = std::fmax(hi, a);
        lo = std::fmin(lo, a);
      }
      double p = hi * lo, step = p > 1e-12 ? 1 / std::sqrt(p) : 1;
      s[j] *= step;
      for (int e = 0; e < col[j].len; ++e) col[j].val[e] *= step;
    }
    prev = ratio;
  }
  if (printlevel >= 5) ZQlogmod(model, g ? g->prtfg : 0, "\n");
  // A scaled variable is the old one divided by s[j], so bounds are divided and costs multiplied.
  // With s = 0.5, an upper bound of 10 becomes 20 and a cost of 3 becomes 1.5, and their product
  // stays 30. Infinite bounds are left as they are.
  for (int j = 0; j < n; ++j) {
    if (lb[j] > -inf) lb[j] /= s[j];
    if (ub[j] < inf) ub[j] /= s[j];
    cost[j] *= s[j];
  }
  coemax(n, m, col, cost, &amax, &amin, &vmax, &vmin);
  if (talk) {
    ZQlogmod(model, 1, "\nScaling (e): %12.3g %12.3g %12.3g\n", amax, amin, amax / amin);
    ZQlogmod(model, 1, "\nScaling (o): %12.3g %12.3g %12.3g\n", vmax, vmin, vmax / vmin);
  }
  for (int i = 0; i < m; ++i) rhs[i] *= r[i];
  *rscal = r;
  *cscal = s;
  return 0;
}

// Fits log|a| by a row term rho plus a column term gam in the least-squares sense, using a
// conjugate gradient iteration that updates rows and columns in turn. Returns the number of steps.
// Zero can mean that the start was good enough, with factors written, or that memory ran out, with
// rscal and cscal untouched.
int cr_scaler(const int *colbeg, const int *rowidx, const double *val, const int *rowbeg,
              const int *colidx, int m, int n, double *rscal, double *cscal) {
  std::vector<double> rsum, csum, rho, rho_old, gam, gam_old, delta, c;
  std::vector<int> R, C;
  try {
    rsum.assign(m, 0);
    csum.assign(n, 0);
    R.assign(m, 0);
    C.assign(n, 0);
    rho.assign(m, 0);
    rho_old.assign(m, 0);
    delta.assign(m, 0);
    gam.assign(n, 0);
    gam_old.assign(n, 0);
    c.assign(n, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (int j = 0; j < n; ++j)
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) {
      double a = std::fabs(val[k]);
      if (a <= 0) continue;
      double l = std::log(a);
      rsum[rowidx[k]] += l;
      csum[j] += l;
      ++R[rowidx[k]];
      ++C[j];
    }
  // Rows and columns without nonzeros get count 1, so the divisions by R and C stay defined.
  for (int &x : R)
    if (x == 0) x = 1;
  for (int &x : C)
    if (x == 0) x = 1;
  // The tolerance grows with the matrix: 5000 entries stop the loop at a residual of 50 or less.
  double T = 0.01 * colbeg[n];
  for (int i = 0; i < m; ++i) rho_old[i] = rho[i] = rsum[i] / R[i];
  // Column residual: column sum less the row iterates over the column's rows
  // (summed through the row-wise pattern).
  for (int j = 0; j < n; ++j) c[j] = csum[j];
  for (int i = 0; i < m; ++i)
    for (int k = rowbeg[i]; k < rowbeg[i + 1]; ++k) c[colidx[k]] -= rho[i];
  double S = 0;
  for (int j = 0; j < n; ++j) S += c[j] * c[j] / C[j];
  int k = 0;
  double e = 0, e_old = 0, q = 1, q_old = 0;
  while (S > T) {
    double f = (q * q_old) != 0 ? e * e_old / (q * q_old) : 0;
    double S_new = 0;
    // Even steps refresh the row residual delta from c, odd steps refresh c from delta. Before
    // that, each applies its own previous residual to rho or gam, so the terms lag one update
    // behind. At k = 0 there is no earlier delta to apply.
    if (k % 2 == 0) {
      if (k > 0)
        for (int i = 0; i < m; ++i) {
          double nr = rho[i] + delta[i] / (R[i] * q * q_old) + f * (rho[i] - rho_old[i]);
          rho_old[i] = rho[i];
          rho[i] = nr;
        }
      for (int i = 0; i < m; ++i) {
        double sum = 0;
        for (int t = rowbeg[i]; t < rowbeg[i + 1]; ++t) sum += c[colidx[t]] / C[colidx[t]];
        delta[i] = (e * delta[i] + sum) * (-1 / q);
        S_new += delta[i] * delta[i] / R[i];
      }
    } else {
      for (int j = 0; j < n; ++j) {
        double ng = gam[j] + c[j] / (C[j] * q * q_old) + f * (gam[j] - gam_old[j]);
        gam_old[j] = gam[j];
        gam[j] = ng;
      }
      for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int t = colbeg[j]; t < colbeg[j + 1]; ++t)
          if (std::fabs(val[t]) > 0) sum += delta[rowidx[t]] / R[rowidx[t]];
        c[j] = (e * c[j] + sum) * (-1 / q);
        S_new += c[j] * c[j] / C[j];
      }
    }
    e_old = e;
    e = q * S_new / S;
    q_old = q;
    q = 1 - e;
    S = S_new;
    ++k;
  }
  // Applies the update still pending. After an odd number of steps c has not yet gone into gam;
  // after an even number delta has not yet gone into rho.
  if (k > 0) {
    double gg = q_old != 0 ? e * e_old / q_old : 0;
    if (k % 2 == 1) {
      for (int j = 0; j < n; ++j)
        gam[j] = gam[j] + c[j] / (C[j] * q_old) + gg * (gam[j] - gam_old[j]);
    } else {
      for (int i = 0; i < m; ++i)
        rho[i] = rho[i] + delta[i] / (R[i] * q_old) + gg * (rho[i] - rho_old[i]);
    }
  }
  // The fitted logs are negated to become multipliers, with a floor of 1e-8. A single entry of 100
  // gives rho = log 100 and gam = 0, hence factors 0.01 and 1 and a scaled entry of 1.
  for (int i = 0; i < m; ++i) rscal[i] = std::fmax(1e-8, std::exp(-rho[i]));
  for (int j = 0; j < n; ++j) cscal[j] = std::fmax(1e-8, std::exp(-gam[j]));
  return k;
}

// Squared distance of the log magnitudes from the fit. Here rho and gamma are logarithms, not the
// multipliers that cr_scaler returns. Zeros are skipped because their logarithm is not finite.
double cr_scaler_m2(const int *colbeg, const int *rowidx, const double *val, int n,
                    const double *rho, const double *gamma) {
  double s = 0;
  for (int j = 0; j < n; ++j)
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) {
      double a = std::fabs(val[k]);
      if (a == 0) continue;
      double d = std::log(a) - gamma[j] - rho[rowidx[k]];
      s += d * d;
    }
  return s;
}

// The same sum with both terms at zero, which serves as the unscaled reference: entries 1 and 10
// give about 5.3, and a matrix of entries 1 and -1 gives 0.
double cr_scaler_factor(const int *colbeg, const double *val, int n) {
  double s = 0;
  for (int j = 0; j < n; ++j)
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) {
      double a = std::fabs(val[k]);
      if (a == 0) continue;
      double l = std::log(a);
      s += l * l;
    }
  return s;
}
