// The primal's phase-1 mode: a first run for feasibility alone (structural
// costs zero, bigM = 1), then a second run on the true costs from the basis
// the first run found. Also the step of the walk over alternative optimal
// bases that offers each basis it reaches to the model's LP solution pool.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/model.h"
#include "model/results.h"
#include "simplex/primal.h"
#include "tarvo.h"

int psimplex_phase1_mode(pglp *p) {
  const int n = p->n;
  try {
    primal_own_work(p);
  } catch (const std::bad_alloc &) {
    return 2;
  }
  p->primal_work_set = false;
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
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1), "\n%c%6d %8.0f : set bigM:%e, file=%s(%d)",
                 p->logch, p->nfactor, p->iter, p->bigM, "primal_phase1", __LINE__);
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

namespace {

// Offers the current basic solution to the model's LP solution pool. 0 and
// *added, or the pool's error.
int offer_basic_solution(pglp *p, int *added) {
  ZQmodel *model = p->mdl;
  const int n = p->n, m = p->m;
  std::vector<double> xdj(static_cast<size_t>(2 * n) + 1, 0.0);
  std::vector<double> sy(static_cast<size_t>(2 * m) + 1, 0.0);
  std::vector<int> cb(static_cast<size_t>(n) + 1, 0), rb(static_cast<size_t>(m) + 1, 0);
  ZQsol sol{};
  sol.dj = xdj.data();
  sol.x = xdj.data() + n;
  sol.slack = sy.data();
  sol.y = sy.data() + m;
  sol.cbas = cb.data();
  sol.rbas = rb.data();
  sol.ncols_alloc = sol.ncols = n;
  sol.nrows_alloc = sol.nrows = m;
  // The basis is optimal: it is offered as such, and the record is left as
  // it was.
  const int xstat = p->xstat;
  p->xstat = PXSTAT_OPT;
  putsolution(model, &sol, p, 0);
  p->xstat = xstat;
  sol.model_status = ZQ_STATUS_BASIC_OPTIMAL;
  sol.method = 2;
  KKT *pool = model->kkt_objpool_lp;
  return KKT_add_sol2pool(model, 0, &sol, pool->objlist, added);
}

}  // namespace

int zqi_check_optpool(pglp *p, int *nfound, int *ncalls) {
  if (p->altopt != 2) return 0;
  ZQmodel *model = p->mdl;
  const int dof =
      !p->optpool.empty() ? static_cast<int>(p->optpool.size()) : zqi_calc_djnul(p, pprice_tol(p));
  if (dof == 0) {
    // No nonbasic variable can move along the optimal face: the optimum is
    // unique.
    pset_xstat(p, PXSTAT_OPT, __LINE__);
    return 0;
  }
  if (model && model->SplexPam_ && model->SplexPam_->lp_printlevel >= 2)
    ZQlogmod(model, 1, "\nDegrees of freedom is %d", dof);
  if (!model || !model->kkt_objpool_lp || p->n != model->nvars || p->m != model->ncons) {
    // Nowhere to file the bases this record reaches (no pool, or a reduced
    // model): the walk would only go round, the basis at hand is optimal.
    pset_xstat(p, PXSTAT_OPT, __LINE__);
    return 0;
  }
  if (p->pivj < 0 || p->pivi < -1) return 0;
  int added = 0, rc = 0;
  try {
    rc = offer_basic_solution(p, &added);
  } catch (const std::bad_alloc &) {
    rc = 2001;
  }
  if (rc == 2001) return 2;
  int lim = 20;
  model_get_int_param(model, ZQ_IPARAM_SOLPOOL_LIM, &lim);
  // Every offer counts towards the call limit, so a walk that keeps meeting
  // known bases ends too.
  *ncalls += 1;
  if (rc != 0 || !added) {
    if (KKT_getSize(model->kkt_objpool_lp) >= lim) return 10;
    *nfound = 0;
    return *ncalls >= 10 * p->m ? 12 : 0;
  }
  *nfound += 1;
  const double want = std::min(
      {std::ldexp(1.0, std::min(dof, 30)), static_cast<double>(p->m), static_cast<double>(lim)});
  if (*nfound >= want) return 11;
  if (*ncalls >= 10 * p->m) return 12;
  return 0;
}
