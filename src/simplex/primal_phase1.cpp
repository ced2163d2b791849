// The primal's phase-1 mode: a first run for feasibility alone (structural
// costs zero, bigM = 1), then a second run on the true costs from the basis
// the first run found.
#include <algorithm>
#include <cmath>
#include <new>

#include "model/model.h"
#include "simplex/primal.h"

int psimplex_phase1_mode(pglp *p) {
  const int n = p->n;
  p->spxflags |= PSPX_PHASE1;
  try {
    if (p->costsave.size() < static_cast<size_t>(n + p->m + 1))
      p->costsave.assign(static_cast<size_t>(n + p->m + 1), 0.0);
  } catch (const std::bad_alloc &) {
    return 2;
  }
  for (int j = 0; j < n; ++j) {
    p->costsave[j] = p->cost[j];
    p->cost[j] = 0.0;
  }
  const double bigM = p->bigM, maxoc = p->maxoc;
  p->maxoc = 0;
  p->bigM = 1.0;
  int code = psimplex(p);
  for (int j = 0; j < n; ++j) p->cost[j] = p->costsave[j];
  p->bigM = bigM;
  p->maxoc = maxoc;
  p->dualok = 0;
  if (code == 0) {
    if (p->xstat == PXSTAT_OPT) {
      pset_xstat(p, PXSTAT_CONT, __LINE__);
      return psimplex(p);
    }
    if (p->xstat == PXSTAT_INF && p->hiuflag) {
      if (p->bigM < 1e10 && p->maxoc > p->bigM * p->ceps / 100)
        p->bigM = std::min(p->maxoc * 100 / p->ceps, 1e10);
      else if (p->bigM > 1e9)
        p->bigM = 1e10;
      if (p->bigM != bigM && p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : set bigM:%e, file=%s(%d)", p->logch, p->nfactor,
                 p->iter, p->bigM, "primal_phase1", __LINE__);
      pset_xstat(p, PXSTAT_CONT, __LINE__);
      return psimplex(p);
    }
    return 0;
  }
  if (p->npinf == 0) {
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      int s = p->cbas[j];
      double x = s >= 0 ? p->xb[s] : primal_nbval(p, j);
      sum += p->cost[j] * x;
    }
    p->objmin = sum / p->oscale + p->objconst;
    p->objval = p->objmin * p->osense;
    if (p->prtfg) ZQlogmod(p->mdl, 1, "\n#pivot = %g, optimal value = %f", p->iter, p->objval);
  }
  return code;
}
