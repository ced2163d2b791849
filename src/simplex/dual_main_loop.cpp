// The dual simplex main loop: passes of refactorisation, recompute,
// termination and progress tests and one iteration each, the checks that
// decide which claimed outcomes are trusted, and the exit sequence that
// leaves the record ready for the solution install or for the primal.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/poll.h"

std::atomic<int> dual_runcount{0};

void dual_keep_free(dual_keep *k) {
  if (!k) return;
  lu_free_svec(k->spare.sv_a);
  lu_free_svec(k->spare.sv_b);
  delete k;
}

int drecover(pglp *p, double *v) {
  for (int j = p->n; j < p->n + p->m; ++j)
    if (p->cbas[j] == -1 || p->cbas[j] == -4) v[j] = -v[j];
  return 0;
}

namespace {

// Refactorises the basis heading; a repaired (singular) basis changes
// statuses, so the partition follows.
int dual_refactor(dual_work &w) {
  pglp *p = w.p;
  w.headsave.assign(p->head.begin(), p->head.end());
  int rc = primal_refactor(p);
  if (rc) return rc;
  // A repaired (singular) basis has a new heading: randomise the row choice
  // for a while so the same rows do not lead back to the same trouble.
  const bool kept_heading = std::equal(w.headsave.begin(), w.headsave.end(), p->head.begin());
  if (!kept_heading) {
    w.dpickrow = w.dpickrow == 0 ? 2 : w.dpickrow + 1;
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f :Warning: increased dpickrow = %d", p->logch, p->nfactor,
               p->iter, w.dpickrow);
  } else if (w.dpickrow > 1) {
    w.dpickrow = 1;
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f :Warning: reset dpickrow = 1", p->logch, p->nfactor,
               p->iter);
  }
  // The partition a fresh row copy got for these statuses holds while the
  // factorisation kept the heading; so does one the pivots kept in step
  // when no status changed beside them (a reset would move nothing).
  if (!(w.nnb_fresh && kept_heading) && !nnb_in_step(w)) reset_nnb(w);
  w.nnb_fresh = false;
  if (w.rejwait > 0 && --w.rejwait == 0) zqi_unreject_allrow(w);
  p->wfact = WFACT_NO;
  return 0;
}

// After the perturbation of phase 2 ended: whether the basis, primal
// feasible at its current bounds, only has dual infeasibilities of the true
// costs left. The primal removes those in a few steps from there, where a
// dual phase would start over and give up the primal feasibility reached.
bool primal_cleanup_due(dual_work &w, bool fresh) {
  pglp *p = w.p;
  if (fresh)
    dual_rhs_fresh(w);
  else
    compute_rhs(w);
  compute_pinfeas(w, fresh);
  return p->npinf == 0 && calc_dinfeas(w, p->ceps) > 0;
}

// Refactorisations a run makes on its way, not at a turn of the run (a
// start, a check of an outcome, a phase change, trouble).
bool routine_refactor(int reason) {
  return reason == WFACT_REFACT || reason == WFACT_DENSETA || reason == WFACT_MAXDMERGE ||
         reason == WFACT_LUSPACE;
}

// The recompute of a pass; `fresh` when dual_refactor has just made (or
// found current) the factors of the heading, whose values a recompute on
// the same factorisation may have kept.
void recompute(dual_work &w, int reason, bool fresh) {
  w.keep_new = w.inmip || !routine_refactor(reason);
  w.nblist_want = true;
  if (fresh)
    dual_redcost_fresh(w);
  else
    compute_redcost(w);
  w.nblist_want = false;
  if (w.pertended) {
    w.nblist_ready = false;
    w.pertended = 0;
    // A phase-2 run leaves its phase unchosen at the end of the
    // perturbation; the real bounds it worked on are still in force.
    const bool phase2 =
        w.dphase == DPHASE_ORD || (w.dphase == DPHASE_NONE && w.phase_bounds == DPHASE_ORD);
    if (phase2 && primal_cleanup_due(w, fresh)) {
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      return;
    }
  }
  // With the phase unchosen the scan at the real bounds would only flip
  // boxed variables (nothing is shifted or perturbed there): the choice
  // makes those flips and scans again at the bounds it puts in force.
  if (w.dphase == DPHASE_NONE) {
    choose_dual_phase(w, true);
  } else {
    compute_dinfeas(w);
    choose_dual_phase(w);
  }
  dual_init_norms(w, reason);
  if (fresh)
    dual_rhs_fresh(w);
  else
    compute_rhs(w);
  compute_pinfeas(w, fresh);
}

}  // namespace

int dsimplex(pglp *p) {
  if (!p) return 3;
  p->runno = dual_runcount.fetch_add(1) + 1;
  dual_work *wp = nullptr;
  try {
    wp = new dual_work();
  } catch (const std::bad_alloc &) {
    return 2;
  }
  std::unique_ptr<dual_work> hold(wp);
  dual_work &w = *wp;
  w.p = p;
  // The run works in the storage its record keeps and gives it back at any
  // exit (before `hold` frees the run's record).
  if (!p->dualkeep) p->dualkeep = new (std::nothrow) dual_keep();
  struct storage_loan {
    dual_work &w;
    dual_keep *k;
    storage_loan(dual_work &w_, dual_keep *k_) : w(w_), k(k_) {
      if (!k) return;
      dual_swap_storage(w, k->spare);
      // The storage as the last run on this record left it: its row copy is
      // the kept one with the moves it lists, if it lists them.
      w.moves_trusted = w.moves_listed;
    }
    // Every return of dsimplex passes here. The pivot row is zero but for
    // the entries listed in arind (artop of them), the row of the inverse
    // but for those in rhoind (rhotop) and the pivot column but for those in
    // aqind (aqtop) after each step that writes them (the pivot row's builds
    // and clears, the factor solves' takes, the clears before each), so
    // clearing the listed entries leaves them zero for the next run: fewer
    // entries than a clear of the whole arrays. The flip column is cleared
    // by the flips' own step before it returns.
    ~storage_loan() {
      if (!k) return;
      if (w.pivrow_set) {
        for (int t = 0; t < w.artop; ++t) w.alphar[w.arind[t]] = 0.0;
        for (int t = 0; t < w.rhotop; ++t) w.rho[w.rhoind[t]] = 0.0;
        for (int t = 0; t < w.aqtop; ++t) w.aq[w.aqind[t]] = 0.0;
        w.artop = w.rhotop = w.aqtop = 0;
      }
      w.pivrow_clean = w.pivrow_set;
      // Tau back to zero; the shifts are zero when none is in force.
      if (w.shifts_set) dual_clear_tau(w);
      w.shifts_clean = w.shifts_set && !w.pertflag;
      dual_swap_storage(w, k->spare);
    }
  } loan(w, p->dualkeep);
  p->logch = 'D';
  p->pord = 1;
  const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
  // The cutoff applies to this run only; the host's setting is left alone.
  if (sp && !(p->spxflags & DSPX_CUTOFF_USED)) {
    w.usecutoff = run_solver_usecutoffval(p->mdl);
    w.cutoffval = run_solver_cutoffval(p->mdl);
  }
  w.inmip = sp && sp->inMIP ? 1 : 0;
  // Enumeration of alternative optimal bases: every pass recomputes and
  // offers its basis to the pool.
  const bool enumerate = sp && (sp->altOptFlags & (1 << 27));
  int nfound = 0, ncalls = 0;
  if (dlpini(w, p->coldstart ? nullptr : p->cbas.data())) {
    lu_free_svec(w.sv_a);
    lu_free_svec(w.sv_b);
    w.sv_a = w.sv_b = nullptr;
    return 2;
  }
  if (sp && sp->splex_dual_phase == 3) {
    w.dphase = DPHASE_ART;
    dual_set_phase_bounds(w, DPHASE_ART);
  }
  w.cepsin = p->ceps;
  w.pvtepsin = p->pvteps;
  p->xstat = PXSTAT_CONT;
  p->pivj = -1;
  w.pivi = -1;
  int result = 0;

  p->toldeg = 0;
  if (p->prtfg > 0) {
    // The fixed basic columns are only counted for the log.
    try {
      for (int j = 0; j < w.n; ++j)
        if (p->cbas[j] >= 0 && p->lb[j] == p->ub[j]) w.fixbas.push_back(j);
    } catch (const std::bad_alloc &) {
      result = 2;
    }
    w.nfixbas = static_cast<int>(w.fixbas.size());
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
             "\n%s dual simplex.  (LP=%d, m=%d, n=%d, nonz=%d, nint=%d, xstat = %d, time:%d, "
             "tlim:%g, ilim:%g, shifts=%d, nfixbas:%d)",
             (p->spxflags & PSPX_REOPT) ? "Reentering" : "Entering", p->runno, p->m, p->n, p->nonz,
             0, p->xstat, static_cast<int>(p->tstart.seconds), p->tlim, p->ilim, -1, w.nfixbas);
  }
  p->olditer = p->iter;
  p->olddeg = p->toldeg;
  p->nnoimp = p->nworse = p->badnum = 0;
  if (p->nfactor % 2) p->nfactor++;

  bool fresh = false;
  int reason = WFACT_NO;
  while (result == 0) {
    if (p->xstat != PXSTAT_CONT) break;
    w.obj_valid = false;
    if (p->wfact) {
      reason = p->wfact;
      int rc = dual_refactor(w);
      if (rc == 2) {
        result = 2;
        break;
      }
      if (rc) {
        if (p->dpswitch >= 5) {
          result = 3;
          break;
        }
        p->dpswitch++;
        dset_xstat(w, PXSTAT_SWITCH, __LINE__);
        break;
      }
      fresh = true;
    }
    // A dynamic objective may rewrite the costs at every pass; the pass then
    // recomputes everything from the factorisation.
    const bool hooked = p->dynobj && !enumerate;
    if (hooked) p->dynobj(p, 0);
    if (fresh || enumerate || hooked) {
      recompute(w, fresh ? reason : WFACT_NO, fresh && !hooked);
      fresh = false;
      if (p->xstat == PXSTAT_SWITCH) break;
      if (enumerate) {
        w.obj_valid = false;
        int r = zqi_check_optpool(p, &nfound, &ncalls);
        if (r) {
          result = r;
          break;
        }
        if (p->xstat == PXSTAT_OPT) break;
      }
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : phase %d, obj=%.12g, npinf=%d, sumpinf=%g, ndinf=%d",
                 p->logch, p->nfactor, p->iter, w.dphase, w.curobj * p->osense, p->npinf,
                 p->sumpinf, w.ndinf);
    }
    // The artificial-bound phase may move statuses on its way to a verdict.
    if (w.dphase == DPHASE_ART) w.obj_valid = false;
    int t = w.dphase == DPHASE_ART ? check_terminate_phase3(w) : check_terminate_phase12(w);
    if (t < 0) {
      result = 9;
      break;
    }
    if (p->xstat == PXSTAT_ITERLIM || p->xstat == PXSTAT_TIMELIM || p->xstat == PXSTAT_CUTOFF)
      break;
    if (p->fiter == 0 && p->wfact == 0) {
      // The progress test of the phase, on a fresh factorisation with
      // nothing pending. By phase:
      //   DPHASE_NONE (not yet chosen) and DPHASE_AUX (the auxiliary boxed
      //     problem): check_progress_phase1, on the sum of the dual
      //     infeasibilities at the real bounds, which the auxiliary problem
      //     drives to zero;
      //   DPHASE_ORD: check_progress_phase2, on the objective;
      //   DPHASE_ART: check_progress_phase3, on the objective, then the
      //     confirmation of an optimum at the tolerance the run started with.
      // The tests look at the status themselves: their bookkeeping runs
      // whatever it is.
      if (w.dphase == DPHASE_ART)
        check_progress_phase3(w, w.cepsin);
      else if (w.dphase == DPHASE_ORD)
        check_progress_phase2(w);
      else
        check_progress_phase1(w);
      // Degeneracy is measured over windows of two factorisations.
      if (p->nfactor % 2 == 1) {
        p->olddeg = p->toldeg;
        p->olditer = p->iter;
      }
    }
    if (p->xstat == PXSTAT_SWITCH) break;
    if (p->wfact == 0 && p->xstat == PXSTAT_CONT) {
      int g = getrow(w);
      if (g == 1) {
        // A numerical failure of the iteration proves nothing about the
        // model: hand over to the primal, or report the trouble.
        if (p->dpswitch >= 5 || w.inmip) {
          result = 3;
          break;
        }
        p->dpswitch++;
        dset_xstat(w, PXSTAT_SWITCH, __LINE__);
        break;
      }
      if (p->wfact == 0 && p->xstat == PXSTAT_CONT) {
        int a = ZQI_lu_get_wfact(p);
        if (a) dreq_wfact(w, a, __LINE__);
      }
    }
  }

  if (result == 0 && p->xstat == PXSTAT_INF) {
    w.obj_valid = false;
    // Condition check: an infeasibility signal on an ill-conditioned basis
    // is not trusted.
    double cond = ZQI_lu_get_condest(p, 1);
    if (cond > 1e15) {
      p->dpswitch++;
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1, "\nWARNING: ignoring infeasibility signal, set xstat:%d",
                 PXSTAT_SWITCH);
      for (int j = 0; j < w.n; ++j) p->cbas[j] = dual_nb_status(w, j, p->cost[j]);
      for (int i = 0; i < w.m; ++i) {
        p->cbas[w.n + i] = i;
        p->head[i] = w.n + i;
      }
      p->wfact = WFACT_INIT;
      dual_tighten(w, 1);
    } else if (p->spxflags & PSPX_FEASIBLE) {
      p->dpswitch++;
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1,
                 "\nWARNING: overridden infeasibility signal (proven to be primal feasible), set "
                 "xstat:%d",
                 PXSTAT_SWITCH);
      dual_tighten(w, cond > 1e8);
    }
  }
  if (result == 0 && w.dphase == DPHASE_ART &&
      (p->xstat == PXSTAT_OPT || p->xstat == PXSTAT_INF || p->xstat == PXSTAT_UNB ||
       p->xstat == PXSTAT_SWITCH)) {
    // A nonbasic variable on an artificial bound is no solution of the real
    // problem: it moves to a real bound (or becomes free) and the primal
    // takes over.
    int nart = 0;
    for (int j = 0; j < w.N; ++j) {
      int st = p->cbas[j];
      const bool lart = p->lb[j] <= -p->bndinf, uart = p->ub[j] >= p->bndinf;
      if ((st == -1 || st == -4) && lart) {
        p->cbas[j] = uart ? -3 : -2;
        ++nart;
      } else if (st == -2 && uart) {
        p->cbas[j] = lart ? -3 : -1;
        ++nart;
      }
    }
    if (nart > 0) {
      w.obj_valid = false;
      // Neither an optimum nor an infeasibility proof holds while a variable
      // sits on an artificial bound.
      if (p->xstat == PXSTAT_OPT || p->xstat == PXSTAT_INF) dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1, "\nWarning: some nonbasics are at artificial bounds. (stat = %d)",
                 p->xstat);
    }
  }
  if (result == 0 && (p->xstat == PXSTAT_OPT || p->xstat == PXSTAT_INF) && w.pertflag) {
    // An optimum of the perturbed costs is no optimum of the model, and an
    // infeasibility found on a basis chosen by them is not trusted either:
    // the primal finishes from this basis. After too many such hand-overs
    // on this record an infeasibility ends as numerical trouble.
    if (p->xstat == PXSTAT_INF && p->dpswitch > 50) {
      result = 3;
    } else {
      dset_xstat(w, PXSTAT_SWITCH, __LINE__);
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, 1, "\nEnding perturbation. wfact=%d, stat=%d, npinf=%d", p->wfact,
                 PXSTAT_SWITCH, p->npinf);
      dual_remove_shifts(w);
      p->dpswitch++;
    }
  }
  if (result == 0 && p->xstat == PXSTAT_OPT) {
    // The optimum is declared on the recompute of the pass that ends the
    // run, whose figures stand unless something moved since.
    if (!w.obj_valid) dual_objective(w);
    p->objval = p->objval2 = p->osense * w.truobj;
    p->objmin = w.truobj;
  } else if (result == 0 && p->xstat == PXSTAT_CUTOFF) {
    p->objval = p->osense * w.truobj;
  }
  if (p->xstat == PXSTAT_SWITCH && w.pertflag && p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\nEnding perturbation. wfact=%d, stat=%d, npinf=%d", p->wfact, p->xstat,
             p->npinf);

  // Exit sequence.
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : dual run %d ends, xstat=%d(%s), obj=%.12g", p->logch,
             p->nfactor, p->iter, p->runno, p->xstat, pxstat_name(p->xstat), p->osense * w.truobj);
  p->sumpinf_best = std::min(p->sumpinf_best, p->sumpinf);
  p->curobj_last = w.curobj;
  p->sumpinf_last = p->sumpinf;
  p->ndinf_last = w.ndinf;
  p->sumdinf_last = w.sumdinf;
  p->ndinf = w.ndinf;
  p->sumdinf = w.sumdinf;
  if (w.rescaled) rescale_oscale(w, w.ofactor);
  if (w.pertflag) {
    // Reduced costs of the true costs for whoever reads them next.
    dual_remove_shifts(w);
    if (result == 0 && p->m > 0 && p->xstat != PXSTAT_SWITCH) compute_redcost(w);
  }
  if (result != 9 && p->mdl) {
    if (timelapsed(p->mdl, p->tstart, 1, 1, -1.0) < 0) result = 9;
  }
  p->spxflags |= DSPX_CUTOFF_USED;
  // A pivot tolerance lowered for a small entry never outlives the run.
  if (w.lowpvt) p->pvteps = w.pvtepsin;
  if (p->xstat != PXSTAT_SWITCH) {
    p->ceps = w.cepsin;
    p->pvteps = p->pvteps0;
    if (result != 2 && result != 3 && result != 9) drecover(p, p->dj.data());
  }
  // A record that keeps the run's storage keeps the two vectors with it.
  if (!p->dualkeep) {
    lu_free_svec(w.sv_a);
    lu_free_svec(w.sv_b);
    w.sv_a = w.sv_b = nullptr;
  }
  return result;
}
