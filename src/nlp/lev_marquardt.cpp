// The Levenberg-Marquardt solver: minimises the sum of squares of r
// residuals in p parameters. Each outer iteration forms the Jacobian by
// forward differences, factors it by QR with column pivoting, and tries
// steps from the regularised least-squares problem inside a trust region
// whose radius and Levenberg-Marquardt parameter follow the ratio of the
// actual to the predicted reduction. Matrices are column-major with the
// leading dimension r.
#include "nlp/lev_marquardt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEpsMch = 2.220446049250313e-16;      // machine epsilon
constexpr double kDwarf = 2.2250738585072014e-308;     // smallest normal double
constexpr double kRdwarf = 1.4916681462400413e-154;    // sqrt of the smallest normal
constexpr double kRgiant = 1.3407807929942596e154;     // sqrt of the largest double
constexpr double kParIterations = 10;                  // iterations of the parameter search
constexpr double kStepAccept = 1e-4;                   // ratio for a successful step
constexpr double kRatioShrink = 0.25;                  // ratio below which the region shrinks
constexpr double kRatioGrow = 0.75;                    // ratio above which it grows
constexpr double kColumnRecompute = 0.05;              // column norm recompute threshold

// State of one run shared by its phases.
struct Run {
  void *ctx;
  int p, r;
  double *x, *fvec, *diag;
  const LmSettings *set;
  const LmWork *w;
  LmEvaluate eval;
  LmProgress progress;
  int nfev = 0;
  int flag = 0;
};

// One evaluation at x into f, followed by the progress call of `code`.
bool evaluate(Run &run, const double *x, double *f, int code) {
  run.flag = 0;
  run.eval(run.ctx, x, f, &run.flag);
  ++run.nfev;
  if (run.progress) run.progress(run.ctx, x, f, code, run.nfev);
  return run.flag >= 0;
}

// Forward-difference Jacobian at run.x into fjac; one evaluation per column.
bool forward_jacobian(Run &run) {
  const double eps = std::sqrt(std::max(run.set->tol, kEpsMch));
  double *wa = run.w->wa4;
  for (int j = 0; j < run.p; ++j) {
    const double keep = run.x[j];
    double h = eps * std::fabs(keep);
    if (h == 0.0) h = eps;
    run.x[j] = keep + h;
    const bool ok = evaluate(run, run.x, wa, 1);
    run.x[j] = keep;
    if (!ok) return false;
    for (int i = 0; i < run.r; ++i) run.w->fjac[i + j * run.r] = (wa[i] - run.fvec[i]) / h;
  }
  return true;
}

// Moves the largest remaining column to position j.
void pivot_column(double *a, int m, int n, int j, int *ipvt, double *rdiag, double *wa) {
  int kmax = j;
  for (int k = j; k < n; ++k)
    if (rdiag[k] > rdiag[kmax]) kmax = k;
  if (kmax == j) return;
  for (int i = 0; i < m; ++i) std::swap(a[i + j * m], a[i + kmax * m]);
  rdiag[kmax] = rdiag[j];
  wa[kmax] = wa[j];
  std::swap(ipvt[j], ipvt[kmax]);
}

// Householder QR of the m x n matrix a with column pivoting: R's diagonal in
// rdiag, the column norms in acnorm, the reflectors below the diagonal.
void lm_qrfac(int m, int n, double *a, int *ipvt, double *rdiag, double *acnorm, double *wa) {
  for (int j = 0; j < n; ++j) {
    acnorm[j] = lm_enorm(m, a + j * m);
    rdiag[j] = wa[j] = acnorm[j];
    ipvt[j] = j;
  }
  const int minmn = std::min(m, n);
  for (int j = 0; j < minmn; ++j) {
    pivot_column(a, m, n, j, ipvt, rdiag, wa);
    double ajnorm = lm_enorm(m - j, a + j + j * m);
    if (ajnorm != 0.0) {
      if (a[j + j * m] < 0.0) ajnorm = -ajnorm;
      for (int i = j; i < m; ++i) a[i + j * m] /= ajnorm;
      a[j + j * m] += 1.0;
      for (int k = j + 1; k < n; ++k) {
        double sum = 0.0;
        for (int i = j; i < m; ++i) sum += a[i + j * m] * a[i + k * m];
        const double t = sum / a[j + j * m];
        for (int i = j; i < m; ++i) a[i + k * m] -= t * a[i + j * m];
        if (rdiag[k] == 0.0) continue;
        const double q = a[j + k * m] / rdiag[k];
        rdiag[k] *= std::sqrt(std::max(0.0, 1.0 - q * q));
        const double rel = rdiag[k] / wa[k];
        if (kColumnRecompute * rel * rel <= kEpsMch) {
          rdiag[k] = lm_enorm(m - j - 1, a + j + 1 + k * m);
          wa[k] = rdiag[k];
        }
      }
    }
    rdiag[j] = -ajnorm;
  }
}

// Eliminates the diagonal matrix D (row j of it) from R by Givens rotations,
// carrying the right-hand side wa along.
void eliminate_diag_row(int n, double *r, int ldr, int j, double *sdiag, double *wa) {
  double qtbpj = 0.0;
  for (int k = j; k < n; ++k) {
    if (sdiag[k] == 0.0) continue;
    double c, s;
    const double rkk = r[k + k * ldr];
    if (std::fabs(rkk) < std::fabs(sdiag[k])) {
      const double cotan = rkk / sdiag[k];
      s = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
      c = s * cotan;
    } else {
      const double tan = sdiag[k] / rkk;
      c = 0.5 / std::sqrt(0.25 + 0.25 * tan * tan);
      s = c * tan;
    }
    r[k + k * ldr] = c * rkk + s * sdiag[k];
    const double t = c * wa[k] + s * qtbpj;
    qtbpj = -s * wa[k] + c * qtbpj;
    wa[k] = t;
    for (int i = k + 1; i < n; ++i) {
      const double ri = c * r[i + k * ldr] + s * sdiag[i];
      sdiag[i] = -s * r[i + k * ldr] + c * sdiag[i];
      r[i + k * ldr] = ri;
    }
  }
}

// Solves min |A x - b|^2 + |D x|^2 given the QR factors of A (R upper part,
// pivots ipvt) and qtb = Q'b; sdiag receives the diagonal of the combined
// triangle. The strict lower part of r holds the combined triangle after.
void lm_qrsolv(int n, double *r, int ldr, const int *ipvt, const double *diag,
               const double *qtb, double *x, double *sdiag, double *wa) {
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) r[i + j * ldr] = r[j + i * ldr];
    x[j] = r[j + j * ldr];
    wa[j] = qtb[j];
  }
  for (int j = 0; j < n; ++j) {
    const int l = ipvt[j];
    if (diag[l] != 0.0) {
      for (int k = j; k < n; ++k) sdiag[k] = 0.0;
      sdiag[j] = diag[l];
      eliminate_diag_row(n, r, ldr, j, sdiag, wa);
    }
    sdiag[j] = r[j + j * ldr];
    r[j + j * ldr] = x[j];
  }
  int nsing = n;
  for (int j = 0; j < n; ++j) {
    if (sdiag[j] == 0.0 && nsing == n) nsing = j;
    if (nsing < n) wa[j] = 0.0;
  }
  for (int j = nsing - 1; j >= 0; --j) {
    double sum = 0.0;
    for (int i = j + 1; i < nsing; ++i) sum += r[i + j * ldr] * wa[i];
    wa[j] = (wa[j] - sum) / sdiag[j];
  }
  for (int j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// Scratch of the parameter search.
struct ParWork {
  double *sdiag, *wa1, *wa2;
};

// The Gauss-Newton direction (least-squares solution of R z = Q'b, singular
// part dropped) into x; returns the rank found.
int gauss_newton(int n, const double *r, int ldr, const int *ipvt, const double *qtb,
                 double *x, double *wa1) {
  int nsing = n;
  for (int j = 0; j < n; ++j) {
    wa1[j] = qtb[j];
    if (r[j + j * ldr] == 0.0 && nsing == n) nsing = j;
    if (nsing < n) wa1[j] = 0.0;
  }
  for (int j = nsing - 1; j >= 0; --j) {
    wa1[j] /= r[j + j * ldr];
    const double t = wa1[j];
    for (int i = 0; i < j; ++i) wa1[i] -= r[i + j * ldr] * t;
  }
  for (int j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];
  return nsing;
}

// The Levenberg-Marquardt parameter par for which the scaled step |D x| is
// within ten percent of delta (or par = 0 when the Gauss-Newton step fits);
// the step goes to x.
void lm_lmpar(int n, double *r, int ldr, const int *ipvt, const double *diag,
              const double *qtb, double delta, double *par, double *x, const ParWork &pw) {
  double *wa1 = pw.wa1, *wa2 = pw.wa2;
  const int nsing = gauss_newton(n, r, ldr, ipvt, qtb, x, wa1);
  for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
  double dxnorm = lm_enorm(n, wa2);
  double fp = dxnorm - delta;
  if (fp <= 0.1 * delta) {
    *par = 0.0;
    return;
  }
  double parl = 0.0;
  if (nsing >= n) {
    for (int j = 0; j < n; ++j) wa1[j] = diag[ipvt[j]] * (wa2[ipvt[j]] / dxnorm);
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int i = 0; i < j; ++i) sum += r[i + j * ldr] * wa1[i];
      wa1[j] = (wa1[j] - sum) / r[j + j * ldr];
    }
    const double t = lm_enorm(n, wa1);
    parl = ((fp / delta) / t) / t;
  }
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i <= j; ++i) sum += r[i + j * ldr] * qtb[i];
    wa1[j] = sum / diag[ipvt[j]];
  }
  const double gnorm = lm_enorm(n, wa1);
  double paru = gnorm / delta;
  if (paru == 0.0) paru = kDwarf / std::min(delta, 0.1);
  *par = std::min(std::max(*par, parl), paru);
  if (*par == 0.0) *par = gnorm / dxnorm;
  for (int iter = 1;; ++iter) {
    if (*par == 0.0) *par = std::max(kDwarf, 0.001 * paru);
    const double sp = std::sqrt(*par);
    for (int j = 0; j < n; ++j) wa1[j] = sp * diag[j];
    lm_qrsolv(n, r, ldr, ipvt, wa1, qtb, x, pw.sdiag, wa2);
    for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    dxnorm = lm_enorm(n, wa2);
    const double fp_old = fp;
    fp = dxnorm - delta;
    if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= fp_old && fp_old < 0.0) ||
        iter == kParIterations)
      return;
    for (int j = 0; j < n; ++j) wa1[j] = diag[ipvt[j]] * (wa2[ipvt[j]] / dxnorm);
    for (int j = 0; j < n; ++j) {
      wa1[j] /= pw.sdiag[j];
      const double t = wa1[j];
      for (int i = j + 1; i < n; ++i) wa1[i] -= r[i + j * ldr] * t;
    }
    const double t = lm_enorm(n, wa1);
    const double parc = ((fp / delta) / t) / t;
    if (fp > 0.0) parl = std::max(parl, *par);
    if (fp < 0.0) paru = std::min(paru, *par);
    *par = std::max(parl, *par + parc);
  }
}

bool valid_input(int p, int r, const LmSettings &set, const double *diag) {
  if (p <= 0 || r < p || set.tol < 0.0 || set.factor <= 0.0) return false;
  if (set.mode == 2)
    for (int j = 0; j < p; ++j)
      if (diag[j] <= 0.0) return false;
  return true;
}

// State carried between the outer iterations.
struct Outer {
  double fnorm = 0.0, xnorm = 0.0, delta = 0.0, par = 0.0, gnorm = 0.0;
  int iter = 1;
};

// After the QR factorisation: Q'f into qtf (R's diagonal put back from
// rdiag), and the scaled gradient norm.
void form_qtf(Run &run, Outer &o, const double *rdiag, const double *acnorm) {
  const int m = run.r, n = run.p;
  double *a = run.w->fjac, *wa4 = run.w->wa4, *qtf = run.w->qtf;
  for (int i = 0; i < m; ++i) wa4[i] = run.fvec[i];
  for (int j = 0; j < n; ++j) {
    if (a[j + j * m] != 0.0) {
      double sum = 0.0;
      for (int i = j; i < m; ++i) sum += a[i + j * m] * wa4[i];
      const double t = -sum / a[j + j * m];
      for (int i = j; i < m; ++i) wa4[i] += a[i + j * m] * t;
    }
    a[j + j * m] = rdiag[j];
    qtf[j] = wa4[j];
  }
  o.gnorm = 0.0;
  if (o.fnorm == 0.0) return;
  for (int j = 0; j < n; ++j) {
    const int l = run.w->ipvt[j];
    if (acnorm[l] == 0.0) continue;
    double sum = 0.0;
    for (int i = 0; i <= j; ++i) sum += a[i + j * m] * (qtf[i] / o.fnorm);
    o.gnorm = std::max(o.gnorm, std::fabs(sum / acnorm[l]));
  }
}

// Convergence tests after a trial step; 0 to go on.
int convergence(const Run &run, const Outer &o, double actred, double prered, double ratio) {
  const double e = run.set->tol;
  const bool small_red = std::fabs(actred) <= e && prered <= e && 0.5 * ratio <= 1.0;
  const bool small_step = o.delta <= e * o.xnorm;
  if (small_red && small_step) return 3;
  if (small_red) return 1;
  if (small_step) return 2;
  if (run.set->max_eval >= 0 && run.nfev >= run.set->max_eval) return LM_EVAL_LIMIT;
  if (std::fabs(actred) <= kEpsMch && prered <= kEpsMch && 0.5 * ratio <= 1.0) return 6;
  if (o.delta <= kEpsMch * o.xnorm) return 7;
  if (o.gnorm <= kEpsMch) return 8;
  return 0;
}

// Predicted reduction and directional derivative of the step wa1.
void predicted(const Run &run, const Outer &o, double pnorm, double *prered, double *dirder) {
  const int m = run.r, n = run.p;
  const double *a = run.w->fjac;
  double *wa3 = run.w->wa3;
  for (int j = 0; j < n; ++j) {
    wa3[j] = 0.0;
    const double t = run.w->wa1[run.w->ipvt[j]];
    for (int i = 0; i <= j; ++i) wa3[i] += a[i + j * m] * t;
  }
  const double t1 = lm_enorm(n, wa3) / o.fnorm;
  const double t2 = (std::sqrt(o.par) * pnorm) / o.fnorm;
  *prered = t1 * t1 + t2 * t2 / 0.5;
  *dirder = -(t1 * t1 + t2 * t2);
}

// Radius and parameter update by the ratio of actual to predicted reduction.
void update_region(Outer &o, double ratio, double actred, double dirder, double fnorm1,
                   double pnorm) {
  if (ratio <= kRatioShrink) {
    double t = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
    if (0.1 * fnorm1 >= o.fnorm || t < 0.1) t = 0.1;
    o.delta = t * std::min(o.delta, pnorm / 0.1);
    o.par /= t;
  } else if (o.par == 0.0 || ratio >= kRatioGrow) {
    o.delta = pnorm / 0.5;
    o.par *= 0.5;
  }
}

// Trial steps of one outer iteration until one succeeds or a test ends the
// run; returns the return code (0: go on with the next iteration), or -1
// when a callback stopped the run.
int inner_loop(Run &run, Outer &o) {
  const int m = run.r, n = run.p;
  const LmWork &w = *run.w;
  double *wa1 = w.wa1, *wa2 = w.wa2, *wa3 = w.wa3, *wa4 = w.wa4;
  for (;;) {
    // The parameter search writes the step into wa1 and uses wa2 (the
    // diagonal of its triangle), wa3 and wa4 as scratch.
    const ParWork pw{wa2, wa3, wa4};
    lm_lmpar(n, w.fjac, m, w.ipvt, run.diag, w.qtf, o.delta, &o.par, wa1, pw);
    for (int j = 0; j < n; ++j) {
      wa1[j] = -wa1[j];
      wa2[j] = run.x[j] + wa1[j];
      wa3[j] = run.diag[j] * wa1[j];
    }
    const double pnorm = lm_enorm(n, wa3);
    if (o.iter == 1) o.delta = std::min(o.delta, pnorm);
    if (!evaluate(run, wa2, wa4, 2)) return -1;
    const double fnorm1 = lm_enorm(m, wa4);
    const double actred = 0.1 * fnorm1 < o.fnorm ? 1.0 - (fnorm1 / o.fnorm) * (fnorm1 / o.fnorm)
                                                 : -1.0;
    double prered = 0.0, dirder = 0.0;
    predicted(run, o, pnorm, &prered, &dirder);
    const double ratio = prered != 0.0 ? actred / prered : 0.0;
    update_region(o, ratio, actred, dirder, fnorm1, pnorm);
    if (ratio >= kStepAccept) {
      for (int j = 0; j < n; ++j) {
        run.x[j] = wa2[j];
        wa2[j] = run.diag[j] * run.x[j];
      }
      for (int i = 0; i < m; ++i) run.fvec[i] = wa4[i];
      o.xnorm = lm_enorm(n, wa2);
      o.fnorm = fnorm1;
      ++o.iter;
    }
    if (int info = convergence(run, o, actred, prered, ratio)) return info;
    if (ratio >= kStepAccept) return 0;
  }
}

// One outer iteration: Jacobian, factors, scaling, gradient test, steps.
int outer_iteration(Run &run, Outer &o) {
  const int n = run.p;
  if (run.progress) run.progress(run.ctx, run.x, run.fvec, 3, run.nfev);
  if (!forward_jacobian(run)) return -1;
  // rdiag and acnorm live in wa1 and wa2 until Q'f is formed.
  const LmWork &w = *run.w;
  lm_qrfac(run.r, n, w.fjac, w.ipvt, w.wa1, w.wa2, w.wa3);
  if (o.iter == 1) {
    if (run.set->mode != 2)
      for (int j = 0; j < n; ++j) run.diag[j] = w.wa2[j] == 0.0 ? 1.0 : w.wa2[j];
    for (int j = 0; j < n; ++j) w.wa3[j] = run.diag[j] * run.x[j];
    o.xnorm = lm_enorm(n, w.wa3);
    o.delta = run.set->factor * o.xnorm;
    if (o.delta == 0.0) o.delta = run.set->factor;
  }
  form_qtf(run, o, w.wa1, w.wa2);
  if (o.gnorm <= run.set->tol) return LM_GRADIENT_OK;
  if (run.set->mode != 2)
    for (int j = 0; j < n; ++j) run.diag[j] = std::max(run.diag[j], w.wa2[j]);
  return inner_loop(run, o);
}

}  // namespace

double lm_enorm(int n, const double *v) {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, x1max = 0.0, x3max = 0.0;
  const double agiant = kRgiant / (n > 0 ? n : 1);
  for (int i = 0; i < n; ++i) {
    const double xabs = std::fabs(v[i]);
    if (xabs > kRdwarf && xabs < agiant) {
      s2 += xabs * xabs;
    } else if (xabs > kRdwarf) {
      if (xabs > x1max) {
        s1 = 1.0 + s1 * (x1max / xabs) * (x1max / xabs);
        x1max = xabs;
      } else {
        s1 += (xabs / x1max) * (xabs / x1max);
      }
    } else if (xabs > x3max) {
      s3 = 1.0 + s3 * (x3max / xabs) * (x3max / xabs);
      x3max = xabs;
    } else if (xabs != 0.0) {
      s3 += (xabs / x3max) * (xabs / x3max);
    }
  }
  if (s1 != 0.0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
  if (s2 != 0.0) {
    if (s2 >= x3max) return std::sqrt(s2 * (1.0 + (x3max / s2) * (x3max * s3)));
    return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
  }
  return x3max * std::sqrt(s3);
}

void lm_lmdif(void *ctx, int p, int r, double *x, double *fvec, const LmSettings &set,
              double *diag, const LmWork &work, LmEvaluate eval, LmProgress progress, int *info,
              int *nfev) {
  *info = LM_IMPROPER_INPUT;
  *nfev = 0;
  if (!valid_input(p, r, set, diag)) return;
  Run run{ctx, p, r, x, fvec, diag, &set, &work, eval, progress};
  Outer o;
  int code = evaluate(run, x, fvec, 0) ? 0 : -1;
  if (code == 0) {
    o.fnorm = lm_enorm(r, fvec);
    while ((code = outer_iteration(run, o)) == 0) {
    }
  }
  *info = code < 0 ? run.flag : code;
  *nfev = run.nfev;
}
