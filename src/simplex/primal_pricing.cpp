// Pricing dispatch of the primal: the simplex multipliers of the composite
// objective (a basic variable below its lower bound carries c - bigM, one
// above its upper bound c + bigM), the fresh reduced costs after a
// refactorisation, and the choice of the pricer by pricing mode.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

void ppdual(pglp *p) {
  const int m = p->m;
  if (p->dualok == 1) return;
  if (m > 0) {
    // The costs of the basic variables go straight into the solve's input.
    double *cb = primal_dense_input(p);
    for (int i = 0; i < m; ++i) {
      double c = p->cost[p->head[i]];
      if (p->rowmark[i] == 'B')
        c -= p->bigM;
      else if (p->rowmark[i] == 'A')
        c += p->bigM;
      cb[i] = c;
    }
    pprof_timer timer(p, PPROF_BTRAN_DUALUPD);
    primal_btran_loaded(p, p->dual.data());
  }
  p->dualok = 1;
}

int pscanfirstrdc(pglp *p, double *dinfmax) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  double mx = 0;
  int j = 0;
  for (; j < N; ++j) {
    int s = p->cbas[j];
    double d = p->dj[j];
    if ((s == -3 && std::fabs(d) > t) || (s == -2 && d > t) || (s == -1 && d < -t)) {
      p->pcur = 0;
      break;
    }
    double v = 0;
    if (s == -3)
      v = std::fabs(d);
    else if (s == -2 && d > 0)
      v = d;
    else if (s == -1 && d < 0)
      v = -d;
    mx = std::max(mx, v);
  }
  if (p->npinf > 0) mx /= p->bigM;
  if (dinfmax) *dinfmax = mx;
  return j;
}

void pcalcrdc(pglp *p) {
  pprof_timer timer(p, PPROF_PCALCRDC);
  p->dualok = 0;
  ppdual(p);
  zqi_set_dynceps(p);
  if (p->dnormmode == 2) {
    p->ndinf = pdrdc(p);
    return;
  }
  const int N = p->n + p->m;
  for (int pass = 0; pass < 2; ++pass) {
    int kind = p->altopt == 2 ? 1 : (p->ppartial == 2 ? 2 : (p->ppartial == 3 ? 3 : 1));
    if (kind == 1)
      pprdc1(p);
    else if (kind == 2)
      pprdc2(p);
    else
      pprdc3(p);
    if (kind == 1) p->pcur = 0;
    if (kind != 1 && p->ndinf > 0) {
      p->pcur = 0;
      if (kind == 3) p->pend = p->ndinf;
    }
    if (pass == 1) break;
    if (p->ndinf > 0) continue;
    if (p->npinf > 0) {
      double dmax = 0;
      if (pscanfirstrdc(p, &dmax) >= N) {
        if (p->prtfg)
          ZQlogmod(p->mdl, 1,
                   "\n%c%6d %8.0f : WARNING: fullscan indicates dual feasibility at ceps=%e, "
                   "dinfmax=%e, **npinf=%d",
                   p->logch, p->nfactor, p->iter, p->ceps, dmax, p->npinf);
        break;
      }
    }
  }
}

bool psuper_entering(const pglp *p) {
  return p->nsuper > 0 && p->pivj >= 0 && static_cast<int>(p->superlist.size()) >= p->nsuper &&
         p->superlist[p->nsuper - 1] == p->pivj;
}

int pchuzc(pglp *p) {
  pprof_timer timer(p, PPROF_PCHUZC);
  p->rdcj = 0;
  p->pivj = -1;
  if (p->nsuper > 0 && static_cast<int>(p->superlist.size()) >= p->nsuper) {
    // A superbasic variable enters before any other, moving against the sign
    // of its reduced cost. Once set aside in this selection it waits.
    const int j = p->superlist[p->nsuper - 1];
    if (p->cbas[j] >= -5) {
      ppdual(p);
      p->rdcj = pcomp_dj(p, j);
      p->dj[j] = p->rdcj;
      p->pdir = p->rdcj > 0 ? 1 : 0;
      p->pivj = j;
      return j;
    }
  }
  if (p->dnormmode == 2) {
    if (p->dualok == 0) {
      ppdual(p);
      pdrdc(p);
    }
    if (p->dvxstate == 2) {
      pdupdrdc(p);
    } else if (p->dvxstate == 0) {
      pdscanfull(p);
    } else {
      pdscancandy(p);
      if (p->dvxj < 0 && !p->scannedfull) pdscanfull(p);
    }
    if (p->dvxlen > 0 && p->dvxj >= 0) {
      p->pivj = p->dvxj;
      p->rdcj = p->dj[p->pivj];
    } else if (p->prtfg) {
      ZQlogmod(p->mdl, 1,
               "\n%c%6d %8.0f : devex candid list empty, fiter=%d, scanned-full=%d. pivj:%d",
               p->logch, p->nfactor, p->iter, p->fiter, p->scannedfull, p->pivj);
    }
  } else {
    ppdual(p);
    int r = -1;
    if (p->altopt == 2) {
      // The walk over alternative optima takes the zero-reduced-cost
      // variables in turn; an empty turn is no cause for the empty-list steps.
      r = pgetpLj(p);
      p->pivj = r;
      if (r >= 0) p->rdcj = p->dj[r];
      return p->pivj;
    }
    switch (p->ppartial) {
      case 1:
        r = pgetpj1(p);
        break;
      case 2:
        r = pgetpj2(p);
        break;
      case 3:
        r = pgetpj3(p);
        break;
      case -1:
        r = pgetp0j(p);
        break;
      default:
        r = pgetpj2(p);
        break;
    }
    p->pivj = r;
    if (r >= 0)
      p->rdcj = p->dj[r];
    else if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : ppart candid list empty, fiter=%d, scanned-full=%d.",
               p->logch, p->nfactor, p->iter, p->fiter, p->scannedfull);
  }
  if (p->pivj < 0) {
    // Empty candidate list.
    if (p->nshift != 0) {
      premove_shifts(p);
      p->pivflags |= 0x1;
    }
    if (p->halvereps && 0.5 * p->reps2 > p->repsmin) {
      p->reps2 *= 0.5;
      if (p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : set reps2:%e, fiter=%d, file=%s(%d)", p->logch, p->nfactor,
                 p->iter, p->reps2, p->fiter, "primal_pricing", __LINE__);
    }
    if ((p->spxflags & PSPX_FEASIBLE) && 0.5 * p->ptval > 1e-12) {
      p->ptval *= 0.5;
      if (p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : set ptval:%e, fiter=%d, file=%s(%d)", p->logch, p->nfactor,
                 p->iter, p->ptval, p->fiter, "primal_pricing", __LINE__);
    }
  }
  return p->pivj;
}
