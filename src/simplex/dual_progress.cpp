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

void dual_ratrange_step(dual_work &w) {
  pglp *p = w.p;
  const int r = p->ratrange - 1;
  if (r >= 2 && r <= p->ratrange0) pset_ratrange(p, r, "new", __LINE__);
}

namespace {

constexpr double kProgTol = 1e-10, kProgTol2 = 1e-5, kProgTol3 = 1e-12;

void give_up(dual_work &w) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_SWITCH) return;
  p->dpswitch++;
  dset_xstat(w, PXSTAT_SWITCH, __LINE__);
}

// One more stall judged numerical: a smaller pivot-candidate count for the
// factorisations to come, and five of them end the run.
void count_bad(dual_work &w) {
  pglp *p = w.p;
  p->badnum += 1;
  dual_ratrange_step(w);
  if (p->badnum >= 5) {
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : badnum threshold reached (cnt=%d)..", p->logch,
               p->nfactor, p->iter, p->badnum);
    give_up(w);
  }
}

}  // namespace

void check_progress_phase2(dual_work &w) {
  pglp *p = w.p;
  // Pre-perturbation on a fresh start (unless a cutoff must be watched,
  // which needs the true costs).
  const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
  const int umode = sp ? sp->lp_umode : 30;
  const bool prepert =
      p->iter == 0 && !w.pertflag && !w.usecutoff && (umode & 0x8) && w.npertend == 0;
  if (prepert) dperturb(w, -1);
  const bool first = !w.checked;
  if (!first && p->xstat == PXSTAT_CONT && !prepert) {
    const double delta = w.curobj - w.curobj_last;
    const double ad = std::fabs(delta), scale = kProgTol3 * std::fabs(w.curobj);
    const int window = p->toldeg - p->olddeg;
    const double iters = p->iter - p->olditer;
    const bool flat = (ad < scale && ad < kProgTol2) || ad < kProgTol;
    const bool pstuck =
        (w.sumpinf_last - p->sumpinf < kProgTol && p->npinf >= w.npinf_last) ||
        (w.sumpinf_best >= 0 && p->npinf >= w.npinf_best && p->sumpinf + kProgTol > w.sumpinf_best);
    const bool dstuck = w.sumdinf_last - w.sumdinf < kProgTol;
    if (flat && pstuck && dstuck) {
      const int k = ++p->nnoimp;
      if (k % 10 == 1 && k > 10) {
        if (0.95 * iters > window || k > 100) {
          // Not explained by degenerate pivots.
          count_bad(w);
          p->nnoimp = 0;
          dperturb(w, 1);
        } else {
          dperturb(w, 2);
        }
      } else if (k % 5 == 1 && k > 5 && window == iters) {
        dperturb(w, 2);
      }
    }
    if (-delta > scale || -delta > kProgTol) {
      if (++p->nworse > 10) {
        p->nworse = 0;
        count_bad(w);
        dperturb(w, 1);
      }
    }
  }
  if (p->xstat == PXSTAT_CONT && w.truobj - w.curobj_best > kProgTol) {
    // A new best true objective: the run is moving again.
    p->nworse = p->badnum = p->nnoimp = 0;
    w.curobj_best = w.truobj;
  }
  w.checked = true;
  w.sumpinf_best = w.sumpinf_best < 0 ? p->sumpinf : std::min(w.sumpinf_best, p->sumpinf);
  w.npinf_best = first ? p->npinf : std::min(w.npinf_best, p->npinf);
  w.curobj_last = w.curobj;
  w.sumpinf_last = p->sumpinf;
  w.npinf_last = p->npinf;
  w.ndinf_last = w.ndinf;
  w.sumdinf_last = w.sumdinf;
  if (p->prtfg > 0 && p->xstat != PXSTAT_CONT)
    ZQlogmod(p->mdl, 1, "\ncheck progress have set stat=%u.", static_cast<unsigned>(p->xstat));
}

void check_degeneracy(dual_work &w) {
  pglp *p = w.p;
  if (w.dphase == DPHASE_AUX || p->xstat == PXSTAT_SWITCH) return;
  if (p->nfactor % 2 == 1 && w.scanshift > 0 &&
      p->toldeg - p->olddeg > 0.95 * (p->iter - p->olditer))
    dperturb(w, 0);
  if (p->badnum > 3 && p->nworse == 0 && std::fabs(w.curobj) > 1e9 &&
      p->iter - p->toldeg > 0.05 * p->iter && p->m > 3 * p->iter)
    p->badnum -= 1;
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
