// Progress tests of the dual at fresh factorisations: the cost perturbation
// against dual degeneracy (before the first iteration and when the
// objective stalls), the stall count that gives up to the primal, and the
// tightening of the factorisation and feasibility tolerances after trouble.
#include <algorithm>
#include <cmath>
#include <random>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"

// Perturbs the costs of the dual degenerate nonbasic structural columns at a
// bound (|d_j| below the dual tolerance) in the direction of dual
// feasibility: type -1 before the first iteration, 1 a larger one after
// stalling. The reduced costs move with the shifts.
void dperturb(dual_work &w, int type) {
  pglp *p = w.p;
  const double base = (type == 1 ? 1e-5 : 5e-7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int cnt = 0;
  for (int j = 0; j < w.n; ++j) {
    int s = p->cbas[j];
    if (s >= 0 || s == -4 || s == -3 || w.lbw[j] == w.ubw[j]) continue;
    if (std::fabs(p->dj[j]) >= p->ceps) continue;  // not dual degenerate
    double d = base * (1.0 + std::fabs(p->cost[j])) * (1.0 + u(p->rng));
    if (s == -2) d = -d;
    w.cshift[j] += d;
    p->dj[j] += d;
    ++cnt;
  }
  if (cnt > 0) w.pertflag = 1;
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : perturbed %d costs (type %d)", p->logch, p->nfactor,
             p->iter, cnt, type);
}

void check_progress_phase2(dual_work &w) {
  pglp *p = w.p;
  // Pre-perturbation on a fresh start (unless a cutoff must be watched,
  // which needs the true costs).
  const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
  const int umode = sp ? sp->lp_umode : 30;
  if (p->iter == 0 && !w.pertflag && !w.usecutoff && (umode & 0x8) && w.npertend == 0) {
    dperturb(w, -1);
    return;
  }
  const double obj = w.curobj;
  const bool progress = obj > w.last_obj + 1e-9 * (1.0 + std::fabs(obj)) ||
                        p->sumpinf < w.last_sumpinf * (1.0 - 1e-5);
  if (progress) {
    w.nstall = 0;
  } else {
    w.nstall++;
    if (w.nstall == 5 && w.npertend == 0) dperturb(w, 1);
    if (w.nstall > 30) {
      p->dpswitch++;
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
    }
  }
  w.last_obj = obj;
  w.last_sumpinf = p->sumpinf;
}

void check_progress_phase1(dual_work &w) {
  pglp *p = w.p;
  const double obj = w.curobj;
  if (obj > w.last_obj + 1e-9 * (1.0 + std::fabs(obj)) ||
      p->sumpinf < w.last_sumpinf * (1.0 - 1e-5)) {
    w.nstall = 0;
  } else if (++w.nstall > 30) {
    p->dpswitch++;
    dset_xstat(w, PXSTAT_SWITCH, __LINE__);
  }
  w.last_obj = obj;
  w.last_sumpinf = p->sumpinf;
}

// Raises the LU relative pivot threshold by 0.02 (never above 0.9) and, when
// asked, the primal feasibility tolerance tenfold within its limits.
void dual_tighten(dual_work &w, int with_reps) {
  pglp *p = w.p;
  double piv = p->mkweps;
  ZQI_lu_get_dpar(p, 1103, &piv);
  {
    double nv = piv + 0.02;
    if (nv <= 0.9 && nv >= p->mkweps) {
      ZQI_lu_set_dpar(p, 1103, nv);
      p->mkweps = nv;
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1,
                 "\n%c%6d %8.0f : new _mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                 p->logch, p->nfactor, p->iter, nv, p->fiter, p->rcond, p->cond2est, "dual",
                 __LINE__);
    }
  }
  if (with_reps) {
    double r = 10 * p->reps;
    if (r >= p->repsmin && r <= p->repsmax) {
      p->reps = r;
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : new reps:%e (factor:%e), file=%s(%d)", p->logch,
                 p->nfactor, p->iter, r, 10.0, "dual", __LINE__);
    }
    p->reps0 = p->reps;
  }
}
