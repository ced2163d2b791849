// Tolerance management of the primal and its saved bases: the expanding
// primal tolerance, the dual tolerance that may follow the size of the
// multipliers, the temporary condition-based tolerances of a re-entry, and
// the best and fallback bases of a run.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

void zqi_init_expcyc(pglp *p) {
  if (!p->expand || p->expper <= 0) return;
  p->reps = 0.01 * p->reps0;
  p->repsinc = (0.99 * p->reps0 - p->reps) / p->expper;
}

void zqi_set_dynreps(pglp *p) {
  if (!p->expand) return;
  // The schedule runs for expmaxcyc periods; afterwards the base value holds.
  if (p->expper > 0 && p->iter / p->expper > p->expmaxcyc) {
    p->expand = 0;
    p->reps = p->reps0;
    return;
  }
  const double r = p->reps + p->repsinc;
  if (r <= p->reps0) {
    p->reps = r;
    return;
  }
  // The cycle is complete: start again once the basis is freshly factorised,
  // and drop the shifts made under the wider tolerance.
  if (p->fiter == 0) {
    zqi_init_expcyc(p);
    if (p->nshift) premove_shifts(p);
  }
}

void zqi_set_dynceps(pglp *p) {
  // The condition-based tolerances of a re-entry stay until the termination
  // test has looked at the starting basis.
  if (!(p->spxflags & PSPX_EPS2COND)) p->ceps = p->ceps0;
  if (p->oprfree & 0x2000) {
    const double c = std::min(p->cepsmax, std::max(p->cepsmin, p->ynorm * p->ceps / 1000));
    if (c > p->cepsmin) {
      p->ceps = c;
      if (p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : set ceps:%e, fiter=%d, file=%s(%d)", p->logch, p->nfactor,
                 p->iter, p->ceps, p->fiter, "primal_safeguards", __LINE__);
    }
  }
}

void zqi_do_eps2cond(pglp *p) {
  if (!(p->spxflags & PSPX_REOPT) || p->altopt) return;
  const ZQmodel *md = p->mdl;
  if (!md || !md->sol) return;
  const double eps = 2.220446049250313e-16;
  const double c1 = std::max(1.0, p->cond1est);
  const double v = std::pow(10.0, std::min(-1.0, std::floor(std::log10(c1 * eps)) + 1));
  // Only a real raise counts: on a well-conditioned basis v is far below
  // the tolerances and nothing changes.
  if (v <= p->reps && v <= p->ceps) return;
  const double c = std::max(p->ceps, v) + 2 * eps;
  const double r = std::max(p->reps, v) + 2 * eps;
  if (c > md->sol->dinfeas && r > md->sol->pinfeas) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\nTemporarily switching to cond(B) based reps=%g, ceps=%g", r, c);
    p->reps = r;
    p->ceps = c;
    p->spxflags |= PSPX_EPS2COND;
  }
}

void zqi_undo_eps2cond(pglp *p) {
  p->reps = p->reps0;
  p->ceps = p->ceps0;
  if (p->wfact == WFACT_NO && p->xstat == PXSTAT_CONT) preq_wfact(p, WFACT_CHKFSB, __LINE__);
  p->spxflags &= ~PSPX_EPS2COND;
}

void psave_curbas(pglp *p, pglp::savbas *bas) {
  const int N = p->n + p->m;
  bas->stat.resize(static_cast<size_t>(N));
  for (int j = 0; j < N; ++j) {
    const int s = p->cbas[j];
    bas->stat[static_cast<size_t>(j)] = s < -5 ? s + 5 : s;
  }
  bas->head.assign(p->head.begin(), p->head.begin() + p->m);
  if (p->dnormmode == 2) {
    primal_own_work(p);
    bas->weight.assign(p->pweight.begin(), p->pweight.begin() + N);
  } else {
    bas->weight.clear();
  }
  bas->iter = p->iter;
}

bool prestore_bas(pglp *p, pglp::savbas *bas) {
  const int n = p->n, m = p->m, N = n + m;
  if (bas->iter < 0 || static_cast<int>(bas->stat.size()) != N) return false;
  bas->nused += 1;
  bas->ncalls += 1;
  for (int j = 0; j < N; ++j) p->cbas[j] = bas->stat[static_cast<size_t>(j)];
  for (int i = 0; i < m; ++i) {
    const int k = bas->head[static_cast<size_t>(i)];
    p->head[i] = k;
    p->rowmark[i] = p->lb[k] <= -p->lpinf ? 'F' : 'N';
  }
  // Superbasic variables that are basic in the restored basis leave the list.
  int keep = 0;
  const int nsup = std::min(p->nsuper, static_cast<int>(p->superlist.size()));
  for (int s = 0; s < nsup; ++s) {
    const int j = p->superlist[s];
    if (p->cbas[j] != -3) continue;
    p->superlist[keep] = j;
    p->superval[keep] = p->superval[s];
    ++keep;
  }
  p->nsuper = keep;
  if (p->dnormmode == 2) {
    if (static_cast<int>(bas->weight.size()) == N)
      std::copy(bas->weight.begin(), bas->weight.end(), p->pweight.begin());
    else
      preset_norms(p);
    p->dvxstate = 0;
  }
  p->lu_pending = 0;
  p->dualok = 0;
  p->spxflags |= PSPX_RESTORED;
  if (p->prtfg)
    ZQlogmod(p->mdl, 1,
             "\n%c%6d %8.0f : restored fallback basis (#nused:%d, #ncalls:%d, iter-saved:%g, "
             "hist_idx:%d, cond2est:%g, rcond:%g, bhash:%llx)",
             p->logch, p->nfactor, p->iter, bas->nused, bas->ncalls, bas->iter, p->simhist.top,
             p->cond2est, p->rcond, 0ULL);
  if (p->nshift) premove_shifts(p);
  return true;
}
