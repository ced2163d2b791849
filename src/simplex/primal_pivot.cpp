// One primal iteration once the entering variable and the leaving position
// are known: the status of the leaving variable, the bound flip or the basis
// change, and the hand-over of the change to the factorisation. Also the
// zero-column test, the release of columns set aside for an iteration and
// the retry of a ray candidate.
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

// Factorises the heading after a refactorisation request. A singular basis
// goes back to the fallback basis (the last one that factorised cleanly)
// while that has been put back at most seven times in the run and the run
// has pivoted; otherwise, or when the fallback is singular as well, the
// deficient positions take logicals.
int refactor_basis(pglp *p) {
  int rc = primal_refactor_ex(p, 0);
  if (rc == 1) {
    if (p->iter > 0 && p->fbas.nused <= 7 && prestore_bas(p, &p->fbas)) {
      p->pivj = -1;
      p->pivi = 0;
      rc = primal_refactor_ex(p, 0);
    }
    if (rc == 1) rc = primal_refactor_ex(p, 1);
  }
  // A basis that cannot be factorised even so is replaced by the fallback
  // basis once more.
  if (rc == 3 && prestore_bas(p, &p->fbas)) rc = primal_refactor(p);
  return rc;
}

}  // namespace

int pbasupd(pglp *p) {
  pprof_timer timer(p, PPROF_PBASUPD);
  if (p->luadvice && p->wfact == WFACT_NO && p->lu_pending == 0 && p->fiter >= p->refactfrq_p)
    preq_wfact(p, WFACT_REFACT, __LINE__);
  for (int pass = 0; pass < 3; ++pass) {
    if (p->wfact != WFACT_NO) {
      int rc = refactor_basis(p);
      if (rc == 2) {
        ZQlogmod(p->mdl, p->prtfg ? 1 : 0, "\n%c%6d %8.0f :**Out of memory (rtnval:%d).", p->logch,
                 p->nfactor, p->iter, rc);
        return 2;
      }
      if (rc == 3) {
        if (p->prtfg)
          ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f :**Numeric difficulty (rtnval:%d).", p->logch,
                   p->nfactor, p->iter, rc);
        return 3;
      }
      psave_curbas(p, &p->fbas);
      // The values follow the new factorisation; the reason is cleared by
      // the value recomputation.
      return 0;
    }
    if (!p->lu_pending) return 0;
    p->pivdir = 0;
    p->pivnz = p->aqtop;
    int rc = ZQI_lu_update(p);
    p->lu_pending = 0;
    p->nupd += 1;
    if (rc == 2 || rc == 2001) {
      ZQlogmod(p->mdl, p->prtfg ? 1 : 0, "\n%c%6d %8.0f :**Out of memory (rtnval:%d).", p->logch,
               p->nfactor, p->iter, 2);
      return 2;
    }
    if (rc == 4) {
      // Out of space for the update: refactorise and go on.
      preq_wfact(p, WFACT_LUSPACE, __LINE__);
      continue;
    }
    if (rc != 0) {
      // A singular or failed update: refactorise and go on.
      preq_wfact_tag(p, WFACT_BUPERR, __LINE__, "(*BERR)");
      continue;
    }
    if (p->luadvice) {
      int adv = ZQI_lu_get_wfact(p);
      if (adv != 0) {
        const int reason = adv > 0 && adv < 16 ? adv : WFACT_REFACT;
        preq_wfact_tag(p, reason, __LINE__, reason == WFACT_BUPERR ? "(*BERR)" : "");
        continue;
      }
    }
    if (p->fiter >= p->refactfrq_p) {
      preq_wfact(p, WFACT_REFACT, __LINE__);
      continue;
    }
    return 0;
  }
  return 0;
}

void zqi_spx_ppivot_bassta(pglp *p) {
  const int r = p->pivi;
  double a = p->aq[r];
  if (std::fabs(a) < p->pvteps) {
    if (p->prtfg)
      ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
               "\n%c%6d %8.0f : **WARNING: pivcoe=%e is too small, fiter:%d, pivj=%d, pivi=%d, "
               "kcycle:%d, file=%s(%d)",
               p->logch, p->nfactor, p->iter, a, p->fiter, p->pivj, r, p->kcycle, "primal_pivot",
               __LINE__);
    // A small pivot right after a factorisation: the next one is made with
    // a higher Markowitz threshold.
    double thr = 0;
    if (p->fiter == 0 && p->m > 0 && ZQI_lu_get_dpar(p, 1103, &thr) == 0) {
      const double nv = thr + 0.05;
      if (nv >= p->mkweps && nv <= 0.9 && ZQI_lu_set_dpar(p, 1103, nv) == 0 && p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : new _mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                 p->logch, p->nfactor, p->iter, nv, p->fiter, p->rcond, p->cond2est, "primal_pivot",
                 __LINE__);
    }
  }
  const int v = p->head[r];
  p->vleave = v;
  p->cbasout = -5;
  const bool eq = p->lb[v] == p->ub[v];
  const double u = std::fabs(a) * std::fabs(p->dstep);
  switch (p->rowmark[r]) {
    case 'B':
      p->cbasout = a < 0 ? (eq ? -4 : -1) : -3;
      break;
    case 'A':
      p->cbasout = a < 0 ? -3 : (eq ? -4 : -2);
      break;
    case 'L':
      p->cbasout = a < 0 ? (p->reps > u ? -1 : -2) : -1;
      break;
    case 'N':
      p->cbasout = a < 0 ? -2 : -1;
      break;
    case 'U':
      p->cbasout = a < 0 ? -2 : (p->reps > u ? -2 : -1);
      break;
    case 'X':
      p->cbasout = -4;
      break;
    default:
      p->cbasout = -3;
      break;
  }
  if ((p->cbasout == -2 && p->ub[v] >= p->lpinf) || (p->cbasout == -1 && p->lb[v] <= -p->lpinf)) {
    p->pivi = -2;
    p->pivj = -1;
    pset_xstat(p, PXSTAT_UNB, __LINE__);
  }
}

void zqi_spx_ppivot_swing(pglp *p) {
  const int j = p->pivj;
  p->spxflags &= ~PSPX_RESTORED;
  p->fiter += 1;
  p->iter += 1;
  p->cbasin = p->cbas[j];
  const bool super = psuper_entering(p);
  if (super) {
    // The superbasic variable moves to its bound (a free one to 0) and
    // leaves the list.
    p->nsuper -= 1;
    p->cbasin = p->nsuper;
  }
  const bool lfin = p->lb[j] > -p->lpinf, ufin = p->ub[j] < p->lpinf;
  if (!lfin && !ufin) {
    p->cbas[j] = -3;
    if (!super) p->pivj = -1;
    return;
  }
  int target = (p->pdir == 0 && ufin) ? -2 : -1;
  bool nonempty = p->colbeg[j + 1] > p->colbeg[j];
  if (p->cbas[j] == target && (target == -2 || nonempty)) {
    p->pivj = -1;
    return;
  }
  if (p->pshiftok && p->shiftflag[j] != 0) {
    if (target == -2)
      p->lb[j] = p->lb0[j];
    else
      p->ub[j] = p->ub0[j];
    p->shiftamt[j] = 0;
    p->shiftflag[j] = 0;
    p->nshift -= 1;
  }
  p->cbas[j] = target;
}

void zqi_spx_ppivot_step(pglp *p) {
  const int r = p->pivi, q = p->pivj;
  p->spxflags &= ~PSPX_RESTORED;
  p->fiter += 1;
  p->iter += 1;
  p->pcollen_sum += p->aqtop;
  double a = p->aq[r];
  p->alpharq = p->pdir == 1 ? -a : a;
  // Degeneracy count.
  {
    double u = std::fabs(p->alpharq) * p->dstep;
    bool deg;
    if (p->degobj)
      deg = u * p->rdcj > -p->ceps && p->ceps > u * p->rdcj;
    else
      deg = u < std::min(p->pvteps, p->reps);
    if (deg && p->cbas[q] != -3 && p->rowmark[r] != 'X' && p->altopt != 2) p->toldeg += 1;
  }
  // Reference weights are updated with the basis of this iteration; the
  // pivot row they leave also carries the reduced costs forward.
  p->djupd = 0;
  if (p->dnormmode == 2) {
    if (p->pprice == 1)
      pupdnorm1(p);
    else if (p->pprice == 3)
      pupdnorm3(p);
    else
      pupdnorm2(p);
    if (p->dualok != 0) {
      const double theta = p->dj[q] / p->alpharq;
      for (int k = 0; k < p->alphartop; ++k) {
        int j = p->alpharind[k];
        if (p->cbas[j] >= 0) continue;
        p->dj[j] -= theta * p->alphar[j];
      }
      p->dj[p->vleave] = -theta;
      p->dj[q] = 0.0;
      p->djupd = 1;
      // The pricer list takes the changed reduced costs at the next pricing.
      p->dvxstate = p->dvxstate == 1 ? 2 : 0;
    }
  }
  p->cbasin = p->cbas[q];
  if (psuper_entering(p)) {
    p->nsuper -= 1;
    p->cbasin = p->nsuper;
  }
  p->cbas[q] = r;
  p->cbas[p->vleave] = p->cbasout;
  p->head[r] = q;
  // The walk over alternative optima keeps nonbasic variables only: the
  // leaving variable takes the place of the one that just entered.
  if (p->altopt == 2 && !p->optpool.empty() && p->optpool.back() == q)
    p->optpool.back() = p->vleave;
  if (p->dnormmode == 0 && p->ppartial == 3) {
    double ratio = std::fabs(p->dj[q] / p->alpharq);
    int b;
    if (ratio >= 17179500000.0)
      b = 1;
    else if (ratio < 3.051758e-06)
      b = 45;
    else {
      int e = 0;
      std::frexp(ratio, &e);
      b = 20 - e;
      if (b < 1) b = 1;
    }
    if (b > 100) b = 100;
    pbucket_append(p, b, p->vleave);
  }
  // The factor update uses the column as the engine solved it.
  p->pivcoe = a * (p->pdir == 1 ? -1.0 : 1.0);
  p->lu_pending = 1;
  p->dualok = 0;
}

int chk_is_zero_col(pglp *p, int *stop) {
  bool found = false;
  for (int k = 0; k < p->aqtop; ++k)
    if (std::fabs(p->aq[p->aqind[k]]) > p->pvteps) {
      found = true;
      break;
    }
  // Only at the smallest pivot tolerance is the column's answer final; above
  // it the caller retries with a smaller tolerance.
  int res = 0;
  if (p->pvteps <= 4 * p->pvtepsmin) {
    if (!found) *stop = 1;
    res = 1;
  }
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : chk_is_zero_col=%d, stop:%d, pvteps=%g", p->logch,
             p->nfactor, p->iter, res, *stop, p->pvteps);
  return res;
}

int prestore_rejlist(pglp *p, int nrej) {
  const int N = p->n + p->m;
  double e = p->ceps;
  if (p->cepsscal) e *= p->oscale;
  if (p->npinf > 0) e *= p->bigM;
  if (p->prtfg & 0x80)
    ZQlogmod(p->mdl, 1,
             "\n%c%6d %8.0f :reseting reject list: nreject=%u, ndinf=%u numsp=%u npinf=%u stat=%u ",
             p->logch, p->nfactor, p->iter, static_cast<unsigned>(nrej),
             static_cast<unsigned>(p->ndinf), static_cast<unsigned>(p->nsuper),
             static_cast<unsigned>(p->npinf), static_cast<unsigned>(p->xstat));
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    if (p->cbas[j] < -5) {
      p->cbas[j] += 5;
      if (std::fabs(p->dj[j]) > e) ++cnt;
      if (p->prtfg & 0x800)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f :           + j=%u, rdc[j]=%g, count(eps)=%d", p->logch,
                 p->nfactor, p->iter, static_cast<unsigned>(j), p->dj[j], cnt);
    }
  }
  if (p->prtfg & 0x80)
    ZQlogmod(
        p->mdl, 1,
        "\n%c%6d %8.0f :completed reseting, nreject=%d, restored _ndinfs=%d, pivj=%d, pivi=%d, "
        "pivcoe=%e",
        p->logch, p->nfactor, p->iter, 0, cnt, p->pivj, p->pivi, p->alpharq);
  return cnt;
}

int zqi_get_xray(pglp *p, double *rdc) {
  int j = p->pivj_xray;
  p->pivj_xray = -1;
  if (j < 0 || p->npinf != 0) return -1;
  double e = p->ceps;
  if (p->cepsscal) e *= p->oscale;
  double d = p->dj[j];
  int s = p->cbas[j];
  bool inf = (s == -3 && std::fabs(d) > e) || (s == -1 && d < -e) || (s == -2 && d > e);
  if (inf) {
    p->spxflags |= PSPX_XRAYTRY;
    if (rdc) *rdc = d;
    if (p->prtfg)
      ZQlogmod(p->mdl, 1,
               "\n%c%6d %8.0f : pchuzc will try pivj=%d rdc=%g, cbas=%d as xray, ceps=%g", p->logch,
               p->nfactor, p->iter, j, d, s, p->ceps);
    return j;
  }
  if (!(p->colflag[j] & PCOL_EXCLUDED)) {
    p->colflag[j] |= PCOL_EXCLUDED;
    p->nexclude += 1;
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : new excluded col %d, total: %d, %s(%d)", p->logch,
               p->nfactor, p->iter, j, p->nexclude, "primal_pivot", __LINE__);
  }
  return -1;
}
