// Statistics of the primal (objective, infeasibility sums and maxima, norms)
// and its termination test, which decides optimality or infeasibility only on
// a fresh factorisation.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

// How far the reduced cost of nonbasic column j points the wrong way for its
// status (0 when it does not); *status gets the status, perturbation marks
// taken out.
static double wrong_way_dj(const pglp *p, int j, int *status) {
  int s = p->cbas[j];
  if (s < -4) s += 5;
  *status = s;
  const double d = p->dj[j];
  if (s == -1 && d < 0) return -d;
  if (s == -2 && d > 0) return d;
  if (s == -3) return std::fabs(d);
  return 0;
}

void pcalcstat(pglp *p, int final_flag) {
  const int n = p->n, m = p->m, N = n + m;
  double obj = 0, sumpinf = 0, maxpinf = 0, sumpinf_r = 0, sumdinf = 0, maxdinf = 0;
  double cb2 = 0, y2 = 0;
  auto dinf = [&](int j) {
    int s = 0;
    const double v = wrong_way_dj(p, j, &s);
    sumdinf += v;
    if (v > maxdinf) maxdinf = v;
  };
  for (int j = 0; j < n; ++j) {
    double x = p->cbas[j] >= 0 ? p->xb[p->cbas[j]] : primal_nbval(p, j);
    obj += p->cost[j] * x;
    if (p->cbas[j] < 0) dinf(j);
  }
  for (int i = 0; i < m; ++i) {
    int k = p->head[i];
    double v = p->xb[i];
    if (p->rowmark[i] != 'F') {
      double d = 0;
      if (v < p->lb[k])
        d = p->lb[k] - v;
      else if (v > p->ub[k])
        d = v - p->ub[k];
      sumpinf += d;
      if (d > maxpinf) maxpinf = d;
      if (v - p->lb[k] < -p->reps)
        sumpinf_r += p->lb[k] - v;
      else if (v - p->ub[k] > p->reps)
        sumpinf_r += v - p->ub[k];
    }
    cb2 += p->cost[k] * p->cost[k];
    y2 += p->dual[i] * p->dual[i];
    if (p->cbas[n + i] < 0) dinf(n + i);
  }
  (void)N;
  const int nsup = std::min(p->nsuper, static_cast<int>(p->superlist.size()));
  for (int s = 0; s < nsup; ++s) obj += p->cost[p->superlist[s]] * p->superval[s];
  if (p->npinf > 0) {
    sumdinf /= p->bigM;
    maxdinf /= p->bigM;
  }
  sumdinf /= p->oscale;
  maxdinf /= p->oscale;
  p->objmin = obj / p->oscale + p->objconst;
  p->sumpinf = sumpinf;
  p->sumpinf_r = sumpinf_r;
  p->maxpinf = maxpinf;
  p->sumdinf = sumdinf;
  p->maxdinf = maxdinf;
  if (final_flag) {
    p->cbnorm = std::sqrt(cb2);
    p->ynorm = std::sqrt(y2);
    p->objval = p->objmin * p->osense;
    p->objval2 = p->objval + p->bigM * sumpinf_r;
    if (p->npinf == 0 && p->wfactcnt[WFACT_CHKOPT] > 10 && p->ynorm > 1e8 &&
        std::sqrt(p->ynorm) * p->ceps > p->maxdinf)
      p->ndinf = 0;
  }
}

int zqi_num_dinfs(const pglp *p) {
  const int N = p->n + p->m;
  double e = p->ceps;
  if (p->cepsscal) e *= p->oscale;
  if (p->npinf > 0) e *= p->bigM;
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    double d = p->dj[j];
    if ((s == -3 && std::fabs(d) > e) || (s == -2 && d > e) || (s == -1 && d < -e)) ++cnt;
  }
  return cnt;
}

int zqi_num_shifts(const pglp *p) {
  const int N = p->n + p->m;
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    if (std::fabs(p->lb[j] - p->lb0[j]) > 2.220446049250313e-16) ++cnt;
    if (std::fabs(p->ub[j] - p->ub0[j]) > 2.220446049250313e-16) ++cnt;
  }
  return cnt;
}

void premove_perturbation(pglp *p, int line) {
  if (p->prtfg)
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
             "\n%c%6d %8.0f : removing perturbation(%d), file=%s(%d)", p->logch, p->nfactor,
             p->iter, p->pertcnt, "primal", line);
  p->pertflag = 0;
  preq_wfact(p, WFACT_ENDPERT, line);
}

// On a badly scaled model a phase-one reduced cost below the pricing
// tolerance can still stand for a long step that removes much of the
// infeasibility left (blend2: 3.8e-8 against 1e-7 on an unbounded slack,
// with 0.16 left). Before an infeasibility verdict such a candidate lowers
// the tolerance (to a thousandth, not below its minimum) once for the rest
// of the run, and the run goes on.
static bool lower_ceps_for_phase1(pglp *p) {
  if (p->p1ceps || p->ceps <= p->cepsmin || p->nshift || p->nreject || p->nexclude)
    return false;
  const double ceps = std::max(p->cepsmin, 1e-3 * p->ceps);
  const double floor = pprice_tol(p) * (ceps / p->ceps);
  for (int j = 0; j < p->n + p->m; ++j) {
    int s = 0;
    const double v = wrong_way_dj(p, j, &s);
    if (v <= floor) continue;
    const double range = s == -3 ? 1e30 : p->ub[j] - p->lb[j];
    if (v / (p->npinf > 0 ? p->bigM : 1.0) * range > 10 * p->reps) {
      p->ceps = ceps;
      p->p1ceps = true;
      if (p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : phase-one candidate %d (dj %g) below the pricing tolerance, "
                 "ceps lowered to %g",
                 p->logch, p->nfactor, p->iter, j, p->dj[j], p->ceps);
      return true;
    }
  }
  return false;
}

static int checkterm(pglp *p) {
  int res = 0;
  if (p->ndinf > 0 && p->nsuper == 0) return 0;
  const int eta = p->fiter;  // updates since the last factorisation
  if (p->nsuper == 0) {
    if (p->pertflag) {
      premove_perturbation(p, __LINE__);
    } else if (eta > 0) {
      preq_wfact(p, p->npinf > 0 ? WFACT_CHKFSB : WFACT_CHKOPT, __LINE__);
    } else if (p->npinf > 0) {
      if (lower_ceps_for_phase1(p)) return 0;
      pset_xstat(p, PXSTAT_INF, __LINE__);
      res = 1;
    } else if (p->altopt != 2) {
      pset_xstat(p, PXSTAT_OPT, __LINE__);
      res = 1;
    }
    // While alternative optima are enumerated an optimal basis is a step of
    // the walk, not its end.
  } else if (p->pivi == -2 && p->npinf > 0 && p->ndinf > 0) {
    if (p->pertflag) {
      p->pertflag = 0;
      preq_wfact(p, WFACT_ENDPERT, __LINE__);
    }
    pset_xstat(p, PXSTAT_SWITCH, __LINE__);
    res = 2;
  }
  return res;
}

int pcheckterm(pglp *p) {
  pprof_timer timer(p, PPROF_PCHECKTERM);
  const int res = checkterm(p);
  // Temporary tolerances of a re-entry end with the first test; the walk
  // over alternative optima keeps the tolerances it started with.
  if (p->altopt == 0 && (p->spxflags & PSPX_EPS2COND)) zqi_undo_eps2cond(p);
  return res;
}

int check_rdc(pglp *p) {
  p->ndinf = zqi_num_dinfs(p);
  const bool fresh = p->fiter == 0;
  if (p->ndinf > 0) {
    if (!fresh) {
      preq_wfact(p, p->npinf > 0 ? WFACT_CHKFSB : WFACT_CHKOPT, __LINE__);
      return 0;
    }
    if (p->npinf == 0) {
      // Dual infeasible but no pivot: the other method continues.
      p->dpswitch += 1;
      pset_xstat(p, PXSTAT_SWITCH, __LINE__);
      return 2;
    }
    pset_xstat(p, PXSTAT_INF, __LINE__);
    return 1;
  }
  if (p->pertflag) {
    if (p->npinf == 0) {
      premove_perturbation(p, __LINE__);
      return 0;
    }
    if (p->dpswitch != 0) {
      pset_xstat(p, PXSTAT_SWITCH, __LINE__);
      return 2;
    }
    // Infeasible on perturbed values and no switch left: decide on the true
    // values after the perturbation is gone.
    premove_perturbation(p, __LINE__);
    return 0;
  }
  if (!fresh) {
    preq_wfact(p, p->npinf > 0 ? WFACT_CHKFSB : WFACT_CHKOPT, __LINE__);
    return 0;
  }
  // The same small phase-one candidates as at the loop's own test.
  if (p->npinf > 0 && lower_ceps_for_phase1(p)) return 0;
  pset_xstat(p, p->npinf > 0 ? PXSTAT_INF : PXSTAT_OPT, __LINE__);
  return 1;
}

int zqi_calc_djnul(const pglp *p, double tol) {
  const int N = p->n + p->m;
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    if (s < -4) s += 5;
    if (s <= -1 && s >= -3 && std::fabs(p->dj[j]) <= tol) ++cnt;
  }
  return cnt;
}
