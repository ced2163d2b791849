// Termination tests of the dual: limits, the objective cutoff, the end of
// phase 1, the end of a perturbed problem and the final statuses. A final
// status is set only on a fresh factorisation; with updates in the factors
// a refactorisation is requested first so the outcome is confirmed on
// recomputed values.
#include <cmath>

#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/poll.h"

void dset_xstat(dual_work &w, int st, int line) {
  pglp *p = w.p;
  if (p->xstat == st) return;
  if (p->prtfg > 0)
    ZQlogmod(
        p->mdl, dev_trace_level(p->mdl, 1),
        "\n%c%6d %8.0f : new xstat(%d):%s (cur:%d), fiter=%d, npinf=%d, ndinf=%d(%d), pivj=%d, "
        "pivi=%d, vleave=%d, pvteps=%g, file=%s(%d) %s%s",
        p->logch, p->nfactor, p->iter, st, pxstat_name(st), p->xstat, p->fiter, p->npinf, w.ndinf,
        w.ndinftrue, p->pivj, w.pivi, w.pivi < 0 ? -1 : p->vleave, p->pvteps, "dual", line,
        p->npinf == 0 ? "(PF)" : "", w.ndinf == 0 ? "(DF)" : "");
  p->xstat = st;
}

void dreq_wfact(dual_work &w, int reason, int line) {
  pglp *p = w.p;
  if (reason < 0 || reason > 15) return;
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
             "\n%c%6d %8.0f : new wfact(%d):%s (#cnt:%d), fiter=%d, npinf=%d, ndinf=%d, cbas=%d, "
             "pivj=%d, pivi=%d, vleave=%d, rdc=%g, top=%d, ceps=%g, reps=%g, mkweps=%g, pvteps=%g, "
             "file=%s(%d) %s%s %s",
             p->logch, p->nfactor, p->iter, reason, pwfact_name(reason), p->wfactcnt[reason] + 1,
             p->fiter, p->npinf, w.ndinf, p->pivj >= 0 ? p->cbas[p->pivj] : -99, p->pivj, w.pivi,
             p->vleave, p->pivj >= 0 ? p->dj[p->pivj] : 0.0, w.ncinf, p->ceps, p->reps, p->mkweps,
             p->pvteps, "dual", line, p->npinf == 0 ? "(PF)" : "", w.ndinf == 0 ? "(DF)" : "",
             reason == WFACT_BUPERR ? "(*BERR)" : "");
  p->wfact = reason;
  p->wfactcnt[reason] += 1;
}

void dual_end_perturbation(dual_work &w, int reason, int line) {
  dreq_wfact(w, reason, line);
  dual_remove_shifts(w);
  w.pertended = 1;
  w.npertend++;
  if (w.npertend >= 3) w.noshift = 1;
  if (w.npertend > 10) dset_xstat(w, PXSTAT_SWITCH, line);
}

int check_if_feas_ceps(const dual_work &w, double tol) {
  const pglp *p = w.p;
  for (int j = 0; j < w.N; ++j) {
    int s = p->cbas[j];
    if (s >= 0 || s == -4 || p->lb[j] == p->ub[j]) continue;
    double d = p->dj[j];
    if ((s == -1 && d < -tol) || (s == -2 && d > tol) || (s == -3 && std::fabs(d) > tol)) return 0;
  }
  return 1;
}

int check_un_oscal_red(const dual_work &w, double tol) {
  const pglp *p = w.p;
  if (p->oscale >= 1) return 0;
  int k = 0;
  for (int j = 0; j < w.n; ++j) {
    int s = p->cbas[j];
    double d = p->dj[j] / p->oscale;
    if ((s == -1 && d < -tol) || (s == -2 && d > tol) || (s == -3 && std::fabs(d) > tol)) ++k;
  }
  return k;
}

void rescale_oscale(dual_work &w, double f) {
  pglp *p = w.p;
  for (int j = 0; j < w.n; ++j) {
    p->cost[j] *= f;
    p->dj[j] *= f;
  }
  for (int i = 0; i < w.m; ++i) p->dj[w.n + i] *= f;
  p->oscale = f;
}

namespace {

// Cutoff: a dual feasible basis of the unperturbed problem whose objective
// exceeds the cutoff proves that the optimum does too.
void cutoff_rule(dual_work &w) {
  pglp *p = w.p;
  if (!w.usecutoff || (w.dphase != DPHASE_ORD && w.dphase != DPHASE_ART) || w.ndinf > 0 ||
      w.pertflag)
    return;
  if (p->wfact || p->xstat != PXSTAT_CONT) return;
  const double level = p->osense * w.cutoffval;
  if (!(w.truobj > level + 1e-9 * (1.0 + std::fabs(level)))) return;
  if (p->fiter > 0) {
    dreq_wfact(w, WFACT_CHKFSB, __LINE__);
    return;
  }
  if (!w.rescaled) {
    int k = check_un_oscal_red(w, w.cepsin);
    if (k > 0) {
      p->ceps = w.cepsin;
      w.ndinf = k;
      w.ofactor = p->oscale;
      w.rescaled = 1;
      for (int j = 0; j < w.n; ++j) p->cost[j] /= p->oscale;
      p->oscale = 1;
      dreq_wfact(w, WFACT_CHKOPT, __LINE__);
      return;
    }
  } else if (p->ceps > w.cepsin && !check_if_feas_ceps(w, w.cepsin)) {
    return;
  }
  if (p->prtfg > 1) ZQlogmod(p->mdl, 1, "\nWarning: stopping at cutoff obj=%e ", w.truobj);
  dset_xstat(w, PXSTAT_CUTOFF, __LINE__);
}

}  // namespace

namespace {

// The auxiliary problem's boxes put nonbasic variables on bounds the model
// does not have (a slack with only a lower bound may rest at its box's upper
// end). When the run ends in that phase, each status is moved to a bound the
// variable really has, so the basis handed back is one of the model.
void real_bound_statuses(dual_work &w) {
  pglp *p = w.p;
  const double inf = p->lpinf;
  for (int j = 0; j < w.N; ++j) {
    const int s = p->cbas[j];
    if (s != -1 && s != -2) continue;
    const bool lf = p->lb[j] > -inf, uf = p->ub[j] < inf;
    if (s == -2 && !uf) p->cbas[j] = lf ? -1 : -3;
    if (s == -1 && !lf) p->cbas[j] = uf ? -2 : -3;
  }
}

// Last figures after a status decision: those the progress tests of the
// next check compare with (a decision that asks for a refactorisation skips
// the test of this one), and the record's copies the primal reads.
void record_decision(dual_work &w) {
  pglp *p = w.p;
  w.curobj_last = p->curobj_last = w.curobj;
  w.sumpinf_last = p->sumpinf_last = p->sumpinf;
  w.npinf_last = p->npinf;
  w.ndinf_last = p->ndinf_last = w.ndinf;
  w.sumdinf_last = p->sumdinf_last = w.sumdinf;
}

}  // namespace

int check_terminate_phase12(dual_work &w) {
  pglp *p = w.p;
  if (p->wfact || p->xstat != PXSTAT_CONT) return 0;
  const bool fresh = p->fiter == 0;
  if (fresh) {
    if (w.nphasechg > 100 ||
        (p->wfactcnt[WFACT_CHKFSB] > 100 && p->wfactcnt[WFACT_CHKFSB] % 11 == 1)) {
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      return 0;
    }
  }
  // Limits. The iteration limit counts like the primal's: the run stops once
  // the iterations of this record reach it.
  if (p->ilim >= 0 && p->iter + p->iter0 >= p->ilim) {
    dset_xstat(w, PXSTAT_ITERLIM, __LINE__);
    return 0;
  }
  int t = timelapsed(p->mdl, p->tstart, 1, 0, p->tlim);
  if (t > 0) {
    dset_xstat(w, PXSTAT_TIMELIM, __LINE__);
    return t;
  }
  if (t < 0) {
    if (p->prtfg > 1) ZQlogmod(p->mdl, 1, "\nWarning: user break (stat = %d).", p->xstat);
    return t;
  }

  if (fresh && w.dphase == DPHASE_AUX && w.ndinf == 0) {
    // The basis is dual feasible for the real bounds: phase 2 takes over.
    w.dphase = DPHASE_NONE;
    w.nphasechg++;
    dreq_wfact(w, WFACT_PHASECHG, __LINE__);
    return 0;
  }
  if (w.ncinf == 0) {
    if (!fresh) {
      dreq_wfact(w, WFACT_CHKFSB, __LINE__);
    } else if (w.dphase == DPHASE_AUX) {
      // The auxiliary problem is solved: its basis is dual feasible for the
      // real bounds unless real dual infeasibilities remain.
      if (w.ndinf == 0) {
        w.dphase = DPHASE_NONE;
        w.nphasechg++;
        dreq_wfact(w, WFACT_PHASECHG, __LINE__);
      } else if (w.pertflag) {
        // Counted with perturbed costs, which can leave a column that no
        // pivot reaches (an empty free one, say) off zero: the verdict is
        // taken again at the true costs.
        dual_end_perturbation(w, WFACT_CHKUNB, __LINE__);
        w.dphase = DPHASE_NONE;
      } else {
        real_bound_statuses(w);
        dset_xstat(w, PXSTAT_INFORUNB, __LINE__);
      }
    } else if (w.pertflag) {
      // End of the perturbed problem: the refactorisation recomputes the
      // reduced costs with the true costs; a basis primal feasible there
      // goes to the primal, any other chooses the phase again. Rows left
      // primal infeasible (by bound flips on these factors) make it a
      // feasibility check, which the switch above counts. The phase is
      // chosen again on the true costs.
      const int reason =
          w.ndinf > 0 ? WFACT_CHKUNB : (p->npinf > 0 ? WFACT_CHKFSB : WFACT_CHKOPT);
      dual_end_perturbation(w, reason, __LINE__);
      w.dphase = DPHASE_NONE;
    } else if (w.ndinf > 0) {
      dset_xstat(w, PXSTAT_INFORUNB, __LINE__);
    } else if (p->npinf > 0) {
      // Rows infeasible with no row left to choose: no optimum is claimed.
      dset_xstat(w, PXSTAT_INF, __LINE__);
    } else {
      dset_xstat(w, PXSTAT_OPT, __LINE__);
    }
    record_decision(w);
  }
  cutoff_rule(w);
  return 0;
}

int check_terminate_phase3(dual_work &w) {
  pglp *p = w.p;
  if (p->wfact || (p->xstat != PXSTAT_CONT && p->xstat != PXSTAT_SWITCH)) return 0;
  if (p->ilim >= 0 && p->iter + p->iter0 >= p->ilim) {
    dset_xstat(w, PXSTAT_ITERLIM, __LINE__);
    return 0;
  }
  const int t = timelapsed(p->mdl, p->tstart, 1, 0, p->tlim);
  if (t > 0) {
    dset_xstat(w, PXSTAT_TIMELIM, __LINE__);
    return 0;
  }
  if (t < 0) return t;
  // With artificial bounds the cutoff is tested before the status decision.
  cutoff_rule(w);
  if (p->wfact || p->xstat == PXSTAT_CUTOFF) return 0;

  // No status is decided while the row choice is randomised after a
  // repaired basis.
  if (w.dpickrow < 2 && w.ncinf == 0) {
    if (p->fiter > 0) {
      // Confirm on a fresh factorisation; the recomputation that follows
      // uses the true costs.
      dreq_wfact(w, WFACT_CHKOPT, __LINE__);
      if (w.pertflag) dual_remove_shifts(w);
    } else if (w.pertflag) {
      if (w.ndinf == 0) {
        dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      } else {
        // A bounded column held at zero reduced cost only by its shift sits
        // at the wrong bound for the true costs: it moves to the other bound
        // and keeps its true reduced cost.
        int moved = 0;
        for (int j = 0; j < w.n; ++j) {
          const int s = p->cbas[j];
          if (s >= 0 || p->dj[j] != 0.0 || !(p->ub[j] < p->bndinf)) continue;
          if (s == -1 && w.cshift[j] > p->ceps) {
            p->cbas[j] = -2;
          } else if (s == -2 && w.cshift[j] < -p->ceps) {
            p->cbas[j] = -1;
          } else {
            continue;
          }
          p->dj[j] = -w.cshift[j];
          w.cshift[j] = 0.0;
          ++moved;
        }
        if (moved > 0) {
          dreq_wfact(w, WFACT_CHKOPT, __LINE__);
        } else {
          if (p->bigM < 1e20) p->bigM *= 10;
          dset_xstat(w, PXSTAT_INF, __LINE__);
        }
      }
    } else if (w.ndinf > 0) {
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
    } else if (p->npinf > 0) {
      dset_xstat(w, PXSTAT_INF, __LINE__);
    } else {
      dset_xstat(w, PXSTAT_OPT, __LINE__);
    }
    record_decision(w);
  }

  // An infeasibility found while the costs carry shifts.
  if (w.pertflag && p->xstat == PXSTAT_INF && p->fiter == 0 && p->wfact == 0) {
    int nbasshift = 0;
    for (int i = 0; i < w.m; ++i)
      if (std::fabs(w.cshift[p->head[i]]) > p->ceps / 100) ++nbasshift;
    w.nbasshift = nbasshift;
    if (nbasshift > 0) {
      // The multipliers still depend on the shifts: go on with the true
      // costs.
      dual_remove_shifts(w);
      dset_xstat(w, PXSTAT_CONT, __LINE__);
      dreq_wfact(w, WFACT_CHKOPT, __LINE__);
    } else {
      // Only nonbasic reduced costs carry shifts: take them out in place,
      // the infeasibility stands.
      for (int j = 0; j < w.N; ++j)
        if (p->cbas[j] == -1 || p->cbas[j] == -2) p->dj[j] -= w.cshift[j];
      dual_remove_shifts(w);
    }
  }
  return 0;
}
