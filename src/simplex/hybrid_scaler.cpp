// The default scaler of the work record: geometric-mean passes followed by
// one equilibration pass, every factor a power of two so that scaling and
// unscaling are exact; optionally a power-of-two objective factor.
#include <cmath>
#include <cstdlib>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Smallest power of two that is at least 4 and at least v.
double pow2_at_least4(double v) {
  double d = 4;
  while (d < v) d *= 2;
  return d;
}

// Smallest power of two f >= 2 with f * v >= 1.
double pow2_up(double v) {
  double f = 2;
  while (f * v < 1) f *= 2;
  return f;
}

// Geometric rule; sets *scaled when the factor comes from a scaling case.
double rule_g(double lo, double hi, bool *scaled) {
  double p = lo * hi;
  *scaled = true;
  if (p > 4) return 2.0 / pow2_at_least4(std::sqrt(p));
  if (p > 0 && p < 1) return pow2_up(std::sqrt(p));
  *scaled = false;
  return 1.0;
}

double rule_e(double x) {
  if (x == 0) return 1.0;
  if (x < 1) return pow2_up(x);
  if (x <= 2) return 1.0;
  return 2.0 / pow2_at_least4(x);
}

struct int_floor {
  bool active = false;
  double bound = 1e30;
  const char *vartype = nullptr;
};

// Keeps the cumulative factor of an integer column with a moderate range at
// or above 1/64 during MIP solves; returns the (possibly reduced) step.
double apply_floor(const int_floor &fl, const glp *g, int j, double s, double step) {
  if (step >= 1.0 || !fl.active || !(fl.bound < 1e30) || !fl.vartype) return step;
  if (fl.vartype[j] == 'C') return step;
  double lo = g->clb[j], hi = g->cub[j];
  if (!(lo > -g->inf) || !(hi < g->inf) || !(hi - lo < fl.bound)) return step;
  if (s * step < 1.0 / 64) return (1.0 / 64) / s;
  return step;
}

}  // namespace

int hyb_scaler(glp *g, int rowflag, int colflag, int P) {
  const int m = g->m, n = g->n;
  ZQmodel *model = g->model;
  double *r = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *s = static_cast<double *>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  double *rstep = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *rhi = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *rlo = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *cstep = static_cast<double *>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  auto release_work = [&]() {
    std::free(rstep);
    std::free(rhi);
    std::free(rlo);
    std::free(cstep);
  };
  if (!r || !s || !rstep || !rhi || !rlo || !cstep) {
    release_work();
    std::free(r);
    std::free(s);
    return -1;
  }
  for (int i = 0; i < m; ++i) r[i] = 1;
  for (int j = 0; j < n; ++j) s[j] = 1;
  const bool logcb = model && model->cb_log_dispatch;
  int_floor fl;
  if (model && model->SplexPam_ && model->SplexPam_->inMIP) {
    fl.active = true;
    int b = model->BandBPam_ ? model->BandBPam_->mip_scaling_bound : 10000;
    fl.bound = b >= 0 ? b : 1e30;
    fl.vartype = model->vartype;
  }
  if (P >= 1 && logcb) {
    ZQlogmod(model, 1, "\nScaling LP data (c,A,b,l,u)...");
    if (P >= 6)
      ZQlogmod(model, 1, "\nAbs. Ranges (Or): %12s  %12s  %12s", "Min.", "Max.", "Condition.");
  }
  double amax, amin, vmax, vmin;
  double prev = g->inf;
  for (int k = 0;; ++k) {
    coemax(n, m, g->col, nullptr, &amax, &amin, &vmax, &vmin);
    double ratio = amax / amin;
    if (P >= 6 && logcb)
      ZQlogmod(model, 1, "\nScaling geo. (A): %s  %s  %s %s", ZQS_FormatDou(model, 0, 12, 5, amin),
               ZQS_FormatDou(model, 1, 12, 5, amax), ZQS_FormatDou(model, 2, 12, 5, ratio),
               ZQS_BadScaleMessage(model, 3, ratio, 1e-9));
    if (prev - ratio < 0.05 * prev) break;
    prev = ratio;
    for (int i = 0; i < m; ++i) {
      rhi[i] = 0;
      rlo[i] = 1e100;
    }
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) {
        double a = std::fabs(c.val[e]);
        int i = c.ind[e];
        if (a > rhi[i]) rhi[i] = a;
        if (a < rlo[i]) rlo[i] = a;
      }
    }
    int count = 0;
    if (rowflag) {
      for (int i = 0; i < m; ++i) {
        bool scaled = false;
        rstep[i] = rhi[i] == 0 ? 1.0 : rule_g(rlo[i], rhi[i], &scaled);
        r[i] *= rstep[i];
        if (scaled) ++count;
      }
      for (int j = 0; j < n; ++j) {
        lu_spcol &c = g->col[j];
        for (int e = 0; e < c.len; ++e) c.val[e] *= rstep[c.ind[e]];
      }
    }
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = g->col[j];
      double hi = 0, lo = 1e100;
      for (int e = 0; e < c.len; ++e) {
        double a = std::fabs(c.val[e]);
        if (a > hi) hi = a;
        if (a < lo) lo = a;
      }
      bool scaled = false;
      double step = hi == 0 ? 1.0 : rule_g(lo, hi, &scaled);
      if (colflag) step = apply_floor(fl, g, j, s[j], step);
      cstep[j] = step;
      if (colflag && scaled) ++count;
    }
    if (!colflag) break;
    for (int j = 0; j < n; ++j) {
      s[j] *= cstep[j];
      lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) c.val[e] *= cstep[j];
    }
    if (10 * count < m + n || !rowflag || k == 9) break;
  }
  // Equilibration: largest entry of every row, then column, into [1, 2].
  if (rowflag) {
    for (int i = 0; i < m; ++i) rhi[i] = 0;
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) {
        double a = std::fabs(c.val[e]);
        if (a > rhi[c.ind[e]]) rhi[c.ind[e]] = a;
      }
    }
    for (int i = 0; i < m; ++i) {
      rstep[i] = rule_e(rhi[i]);
      r[i] *= rstep[i];
    }
    for (int j = 0; j < n; ++j) {
      lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) c.val[e] *= rstep[c.ind[e]];
    }
  }
  if (colflag) {
    for (int j = 0; j < n; ++j) {
      lu_spcol &c = g->col[j];
      double x = 0;
      for (int e = 0; e < c.len; ++e) x = std::fmax(x, std::fabs(c.val[e]));
      double step = apply_floor(fl, g, j, s[j], rule_e(x));
      s[j] *= step;
      for (int e = 0; e < c.len; ++e) c.val[e] *= step;
    }
  }
  // Bounds, costs and right-hand sides.
  double logs = 0;
  g->cscalmax = 1;
  for (int j = 0; j < n; ++j) {
    if (g->clb[j] > -g->inf) g->clb[j] /= s[j];
    if (g->cub[j] < g->inf) g->cub[j] /= s[j];
    g->objv[j] *= s[j];
    if (s[j] > g->cscalmax) g->cscalmax = s[j];
    logs += std::log(s[j]);
  }
  g->csmean = n > 0 ? std::exp(logs / n) : 1.0;
  logs = 0;
  g->rscalmax = 1;
  for (int i = 0; i < m; ++i) {
    g->rhs[i] *= r[i];
    if (r[i] > g->rscalmax) g->rscalmax = r[i];
    logs += std::log(r[i]);
  }
  g->rsmean = m > 0 ? std::exp(logs / m) : 1.0;

  double cmax, cmin, bmax, bmin, lmax, lmin, umax, umin;
  coemax(n, m, g->col, g->objv, &amax, &amin, &cmax, &cmin);
  coemaxv(n, m, g->rhs, g->clb, g->cub, g->inf, &bmax, &bmin, &lmax, &lmin, &umax, &umin);
  double sigma = 1;
  int result = 0;
  if (g->oprf_b[6] && cmax != 1e-100) {
    if (cmax > 1e8 * cmin) {
      result = 1;
    } else if (cmax > 2) {
      sigma = 2.0 / pow2_at_least4(cmax);
    } else if (cmax < 1) {
      sigma = pow2_up(cmax);
    }
    if (sigma <= 0.001 || sigma == 1) {
      g->oscal = 1;
      sigma = 1;
    } else {
      g->oscal = sigma;
      for (int j = 0; j < n; ++j) g->objv[j] *= sigma;
    }
    cmax *= sigma;
    cmin *= sigma;
  } else {
    g->oscal = 1;
  }
  ZQstats *st = model ? model->stats : nullptr;
  if (st) {
    st->amax = amax;
    st->amin = amin;
    st->cmax = cmax;
    st->cmin = cmin;
    st->bmax = bmax;
    st->bmin = bmin;
    st->lmax = lmax;
    st->lmin = lmin;
    st->umax = umax;
    st->umin = umin;
    if (amax / amin > 1.0 / 1e-9) st->badscale |= 1;
    if (cmax / cmin > 1e12) st->badscale |= 0x10;
    if (bmax / bmin > 1e12) st->badscale |= 2;
    if (lmax / lmin > 1e12) st->badscale |= 4;
    if (umax / umin > 1e12) st->badscale |= 8;
  }
  if (logcb) {
    if (P >= 6)
      ZQlogmod(model, 1, "\nScaling equ. (A): %s  %s  %s %s\n",
               ZQS_FormatDou(model, 0, 12, 5, amin), ZQS_FormatDou(model, 1, 12, 5, amax),
               ZQS_FormatDou(model, 2, 12, 5, amax / amin),
               ZQS_BadScaleMessage(model, 3, amax / amin, 1e-9));
    if (P >= 5) {
      ZQlogmod(model, 1, "\nAbs. Ranges (Sc): %12s  %12s  %12s", "Min.", "Max.", "Condition");
      struct {
        const char *fmt;
        double lo, hi, tol;
      } lines[] = {{"\nMatrix Coef. (A): %s  %s  %s %s", amin, amax, 1e-9},
                   {"\nObj. Vector  (c): %s  %s  %s %s", cmin, cmax, 1e-12},
                   {"\nRHS Vector   (b): %s  %s  %s %s", bmin, bmax, 1e-12},
                   {"\nLower Bounds (l): %s  %s  %s %s", lmin, lmax, 1e-12},
                   {"\nUpper Bounds (u): %s  %s  %s %s", umin, umax, 1e-12}};
      for (const auto &ln : lines)
        ZQlogmod(model, 1, ln.fmt, ZQS_FormatDou(model, 0, 12, 5, ln.lo),
                 ZQS_FormatDou(model, 1, 12, 5, ln.hi),
                 ZQS_FormatDou(model, 2, 12, 5, ln.hi / ln.lo),
                 ZQS_BadScaleMessage(model, 3, ln.hi / ln.lo, ln.tol));
      ZQlogmod(model, 1, "\n");
    }
  }
  std::free(g->rscal);
  std::free(g->cscal);
  g->rscal = r;
  g->cscal = s;
  release_work();
  return result;
}
