// Scaling driver of the work record: runs the hybrid scaler, computes the
// cost statistics and the phase-1 big-M, and rescales a very wide objective
// by powers of ten. Also the range finders and number formatters shared with
// the statistics report and the iteration log.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Costs smaller than this in magnitude are left out of the geometric mean, since the logarithm of
// a zero would ruin the sum.
constexpr double kEps = 2.220446049250313e-16;

void trace_bigm(glp *g, double factor, int line) {
  if (g->prtfg)
    ZQlogmod(g->model, dev_trace_level(g->model, g->prtfg),
             "\n%c%6d %8.0f : new bigM:%e (factor:%e), file=%s(%d)", 'X', g->nfact, g->iter,
             g->bigm, factor, "scaling", line);
}

// Widens the caller's running range instead of starting a new one, so amax and amin must be seeded
// first (0 and 1e30 in coemax). Explicit zeros are skipped because they would pull the minimum
// down to 0.
void col_range(const lu_spcol &c, double *amax, double *amin) {
  for (int e = 0; e < c.len; ++e) {
    double a = std::fabs(c.val[e]);
    if (a == 0.0) continue;
    if (a > *amax) *amax = a;
    if (a < *amin) *amin = a;
  }
}

// Zeros and magnitudes of 1e30 or more count as absent. A null vector, or one with nothing left to
// count, gives 1e-100 for both ends, so a max/min ratio formed from them is 1 and not a division
// by zero.
void vec_range(int n, const double *v, double *vmax, double *vmin) {
  *vmax = 0;
  *vmin = 1e30;
  bool any = false;
  if (v)
    for (int j = 0; j < n; ++j) {
      double a = std::fabs(v[j]);
      if (a == 0.0 || a >= 1e30) continue;
      any = true;
      if (a > *vmax) *vmax = a;
      if (a < *vmin) *vmin = a;
    }
  if (!any) *vmax = *vmin = 1e-100;
}

// Works like vec_range, but the caller sets the infinity and the value for an empty range. With
// inf = 1e30 the values 0, -4, 1e30 and 0.5 give mx = 4 and mn = 0.5.
void range_of(int n, const double *v, double inf, double *mx, double *mn, double none) {
  bool any = false;
  *mx = 0;
  *mn = 1e300;
  if (v)
    for (int j = 0; j < n; ++j) {
      double a = std::fabs(v[j]);
      if (a == 0.0 || a >= inf) continue;
      any = true;
      if (a > *mx) *mx = a;
      if (a < *mn) *mn = a;
    }
  if (!any) *mx = *mn = none;
}

}  // namespace

void coemax(int n, int, const lu_spcol *col, const double *v, double *amax, double *amin,
            double *vmax, double *vmin) {
  double mx = 0, mn = 1e30;
  for (int j = 0; j < n; ++j) col_range(col[j], &mx, &mn);
  *amax = mx;
  *amin = mn;
  vec_range(n, v, vmax, vmin);
}

void coemax1(int n, int, const int *beg, const int *len, const double *a, const double *v,
             double *amax, double *amin, double *vmax, double *vmin) {
  double mx = 0, mn = 1e30;
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j] + len[j]; ++k) {
      double x = std::fabs(a[k]);
      if (x == 0.0) continue;
      if (x > mx) mx = x;
      if (x < mn) mn = x;
    }
  *amax = mx;
  *amin = mn;
  vec_range(n, v, vmax, vmin);
}

void coemax2(int n, int m, const int *beg, const double *a, const double *v, double *amax,
             double *amin, double *vmax, double *vmin) {
  double mx = 0, mn = 1e30;
  // The end of column j is read from beg[j + 1], so beg must hold n + 1 entries here, unlike the
  // begin and length pair of coemax1.
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j + 1]; ++k) {
      double x = std::fabs(a[k]);
      if (x == 0.0) continue;
      if (x > mx) mx = x;
      if (x < mn) mn = x;
    }
  (void)m;
  *amax = mx;
  *amin = mn;
  vec_range(n, v, vmax, vmin);
}

void coemaxv(int n, int m, const double *b, const double *lb, const double *ub, double inf,
             double *bmax, double *bmin, double *lmax, double *lmin, double *umax, double *umin) {
  range_of(m, b, inf, bmax, bmin, 1e-100);
  range_of(n, lb, inf, lmax, lmin, 1e-100);
  range_of(n, ub, inf, umax, umin, 1e30);
}

// The text lives in the model's slot, or in a per-thread spare buffer without a model or with a
// slot outside 0 to 4. The next call on the same buffer overwrites it, and the caller must not
// free it.
char *ZQS_FormatDou(ZQmodel *model, int slot, int width, int prec, double x) {
  static thread_local char spare[32];
  char *out = (model && slot >= 0 && slot < 5) ? model->fmtslot[slot] : spare;
  if (width > 31) width = 31;
  char fmt[32];
  if (x == 0.0) {
    std::snprintf(fmt, sizeof fmt, "%%%d.%df", width, prec);
  } else {
    // For x of at least 1, e becomes the count of digits before the point. With width 12 and prec
    // 5, 1234.5 gives e = 4, which fits the 5 places left, so it prints fixed; 1234567 gives 7 and
    // prints in exponent form with 4 decimals. 0.002 gives -3 and stays fixed, as 5 decimals still
    // show it.
    int e = static_cast<int>(std::floor(std::log(std::fabs(x)) / std::log(10.0)));
    if (e >= 0) ++e;
    if (e > width - prec - 2 || (e < 0 && prec < -e)) {
      int p2 = width - 8;
      if (p2 < 0) p2 = 0;
      std::snprintf(fmt, sizeof fmt, "%%%d.%de", width, p2);
    } else {
      std::snprintf(fmt, sizeof fmt, "%%%d.%df", width, prec);
    }
  }
  std::snprintf(out, 32, fmt, x);
  return out;
}

char *ZQS_BadScaleMessage(ZQmodel *model, int slot, double ratio, double tol) {
  static thread_local char spare[32];
  char *out = (model && slot >= 0 && slot < 5) ? model->fmtslot[slot] : spare;
  out[0] = '\0';
  if (ratio > 1.0 / tol) std::snprintf(out, 32, "%s", "(badly scaled)");
  return out;
}

int ZQV_FormatDou(char *buf, int width, int prec, double x) {
  if (!buf) return 0;
  if (width > 32) width = 32;
  int k = width - prec - 2;
  if (k < 0) k = 0;
  int h = x == 0.0 ? 0 : static_cast<int>(std::log(std::fabs(x)) / std::log(10.0)) + 1;
  if (h > k) return std::sprintf(buf, "%*.*e", width, k, x);
  if (h >= 0) return std::sprintf(buf, "%*.*f", width, prec, x);
  if (prec > -h) return std::sprintf(buf, "%*.*e", width, k, x);
  return std::sprintf(buf, "%*.*f", width, prec, x);
}

void zqi_chuz_scal(glp *g) {
  if (g && g->scale == -1) g->scale = 1;
}

int ZQI_spx_mscale(glp *g) {
  ZQmodel *model = g->model;
  int P = (model && model->SplexPam_) ? model->SplexPam_->lp_printlevel : 0;
  ZQstats *st = model ? model->stats : nullptr;
  if (st) {
    g->maxoc = st->cmax0;
    g->minoc = st->cmin0;
    g->aratio = st->amin0 != 0 ? st->amax0 / st->amin0 : 0;
  }
  g->rscalmax = g->cscalmax = g->rsmean = g->csmean = g->oscal = 1;
  int result = 0;
  if (g->scale >= 1) {
    // Scale 1 asks for both rows and columns, 2 for rows alone and 3 for columns alone.
    int rowflag = g->scale == 1 || g->scale == 2;
    int colflag = g->scale == 1 || g->scale == 3;
    result = hyb_scaler(g, rowflag, colflag, P);
    if (result == -1) return ZQERR_OUT_OF_MEMORY;
    g->state |= GLP_STATE_SCALED;
  }
  const int n = g->n;
  double C = 0, logsum = 0;
  int nlog = 0;
  for (int j = 0; j < n; ++j) {
    double a = std::fabs(g->objv[j]);
    if (a > C) C = a;
    if (a >= kEps) {
      logsum += std::log(a);
      ++nlog;
    }
  }
  // An objective without nonzero costs counts as size 1, so the multiplication by C below leaves
  // the big-M at its parameter.
  if (C == 0 || n == 0) C = 1;
  // Geometric mean of the cost magnitudes: costs of 1 and 100 give exp((0 + 4.605) / 2), about 10.
  g->savgoc = nlog > 0 ? std::exp(logsum / nlog) : 1.0;
  // Costs below t are ignored when looking for the smallest one, and t grows with the square root
  // of the largest: C = 1e6 gives about 1e-7.
  double t = (std::sqrt(C) + 1) * 1e-10;
  double L = 1e50;
  for (int j = 0; j < n; ++j) {
    double a = std::fabs(g->objv[j]);
    if (a >= t && a < L) L = a;
  }
  double W = C < L ? C : L;
  // The big-M always starts from its parameter: scaling the same record
  // again (as unscaling does) must not compound the factor.
  g->bigm = (model && model->SplexPam_) ? model->SplexPam_->lp_bigm : 1e6;
  if (result == 1) {
    // The factor starts as the reciprocal of the mean cost and is then raised in steps of ten
    // until both it and the scaled smallest cost reach 1e-6. A mean of 1e9 starts at 1e-9 and ends
    // near 1e-6 if W is at least 1.
    double u = 1.0 / g->savgoc;
    while (u < 1e-6) u *= 10;
    while (W * u < 1e-6) u *= 10;
    g->oscal = u;
    for (int j = 0; j < n; ++j) g->objv[j] *= u;
    W *= u;
    C *= u;
    if (st) {
      st->cmax *= u;
      st->cmin *= u;
    }
    if (P >= 1 && model && model->cb_log_dispatch) {
      // Four different slots are needed because the returned pointers must all stay valid until
      // this one log call has printed them.
      ZQlogmod(model, 1, "\nRescaling    (c): %s  %s  %s %s (*)", ZQS_FormatDou(model, 0, 12, 5, W),
               ZQS_FormatDou(model, 1, 12, 5, C), ZQS_FormatDou(model, 2, 12, 5, C / W),
               ZQS_BadScaleMessage(model, 3, C / W, 1e-12));
      ZQlogmod(model, 1, "\nBadScale Measure: %d", st ? st->badscale : 0);
      ZQlogmod(model, 1, "\n");
    }
    g->bigm *= C;
    trace_bigm(g, C, __LINE__);
    // C and W are already rescaled here. C = 500 with W = 1e-5 is a spread of 5e7, so a big-M
    // parameter of 1e6 becomes 5e8 and then 5e12.
    if (C > 1e7 * W && C < 1000) {
      g->objrange_flag = 1;
      g->bigm *= 10000;
      trace_bigm(g, 10000, __LINE__);
    } else {
      if (C > 1e5 * W && W < 100) {
        g->bigm *= 100;
        trace_bigm(g, 100, __LINE__);
      }
      g->objrange_flag = 0;
    }
  } else {
    g->bigm *= C;
    trace_bigm(g, C, __LINE__);
    if (C > 1e5 * W && W < 100) {
      g->bigm *= 1000;
      trace_bigm(g, 1000, __LINE__);
    }
  }
  g->smaxoc = C;
  g->sminoc = W;
  if (g->oscal < 0.1) {
    ZQlogmod(model, g->prtfg,
             "\nWarning: turned off OSCAL_CEPS (scaling of ceps w.r.t. oscal). oscal:%g", g->oscal);
    g->oprf_b[4] = 0;
  }
  return 0;
}
