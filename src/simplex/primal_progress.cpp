// Progress of the primal, checked after every refactorisation: stalls and
// worsening of the composite objective, cycling, perturbation of the basic
// values, and the switch between partial and reference-weight pricing.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

// Drops the reference weights (dnormmode 0) and puts the cursor past the last column, so pricing
// starts afresh. The event handlers call this at a badnum of ten; pckstp does its own switch and
// leaves ppartial, pprice and plen alone.
void switch_to_partial(pglp *p) {
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : switch to partial", p->logch, p->nfactor, p->iter);
  p->ppartial = 2;
  p->dnormmode = 0;
  p->pprice = 0;
  p->pcur = p->n + p->m;  // the list is rebuilt by the next full scan
  p->plen = std::max(p->plen, 10);
}

// The flag test makes a repeated call harmless, so nexclude counts distinct columns.
void exclude_col(pglp *p, int j) {
  if (j < 0 || (p->colflag[j] & PCOL_EXCLUDED)) return;
  p->colflag[j] |= PCOL_EXCLUDED;
  p->nexclude += 1;
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : new excluded col %d, total: %d, %s(%d)", p->logch,
             p->nfactor, p->iter, j, p->nexclude, "primal_progress", __LINE__);
}

}  // namespace

// Returns 2010 when there are no rows or no LU engine. p->ratrange changes only after the engine
// has accepted the value, so the two stay in step.
int pset_ratrange(pglp *p, int value, const char *word, int line) {
  if (p->m == 0 || !p->lu_ready) return 2010;
  const int old = p->ratrange;
  int rc = ZQI_lu_set_ipar(p, 1000, value);
  if (rc == 0) {
    if (p->prtfg)
      ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
               "\n%c%6d %8.0f : %s ratrange:%d (old:%d), ierr=%d, file=%s(%d)", p->logch,
               p->nfactor, p->iter, word, value, old, rc, "primal", line);
    p->ratrange = value;
  }
  return rc;
}

// Moves basic values marked 'L' or 'U' off their bounds, and carries each move into objmin and
// pshiftrhs so that the record still describes one consistent point.
void pperturb(pglp *p) {
  const int m = p->m;
  const bool rule1 = (p->umode & 0x20) != 0;
  if (!rule1) {
    // The first call uses ptval as it stands because pertcnt is still 0; later ones shrink it,
    // 1e-6 to 2e-7 to 4e-8. Under rule1 it is halved only when pertcnt is 3, 6, 9 and so on.
    if (p->ptval > 2.220446049250313e-16 && p->pertcnt > 0) p->ptval *= 0.2;
  } else {
    if (p->ptval > 1e-16 && p->pertcnt > 0 && p->pertcnt % 3 == 0) p->ptval *= 0.5;
  }
  if (p->prtfg)
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
             p->pertflag
                 ? "\n%c%6d %8.0f : restarting perturbation(%d), ptval=%e, fiter=%d, file=%s(%d)"
                 : "\n%c%6d %8.0f : starting   perturbation(%d), ptval=%e, fiter=%d, file=%s(%d)",
             p->logch, p->nfactor, p->iter, p->pertcnt, p->ptval, p->fiter, "primal_progress",
             __LINE__);
  p->pertflag = 1;
  p->pertcnt += 1;
  std::uniform_real_distribution<double> ur(0.0, 1.0);
  // The distribution needs an upper end not below 0, hence the case for m == 0.
  std::uniform_int_distribution<int> ui(0, m > 0 ? m - 1 : 0);
  for (int i = 0; i < m; ++i) {
    char c = p->rowmark[i];
    if (c != 'L' && c != 'U') continue;
    int k = p->head[i];
    double h;
    if (!rule1) {
      double e = ui(p->rng), r = ur(p->rng);
      // cc stays below 2m, so the move stays below ptval * range. With m = 4, e = 3, r = 0.5, cc
      // is 5 and h is 0.625 * ptval * range.
      double cc = e + r * (e + 1);
      // Half the box width, at most 1: a box 0.4 wide gives 0.2. A fixed variable gives 0, so h is
      // 0 and the position is skipped below.
      double range = p->ub[k] < p->lpinf ? std::min(0.5 * (p->ub[k] - p->lb[k]), 1.0) : 1.0;
      h = cc * p->ptval * range / (m > 0 ? m : 1) * 0.5;
      if (c == 'U') h = -h;
    } else {
      double r = ur(p->rng);
      // This rule sets an absolute place just inside the bound, less than reps away, wherever the
      // value was before; h is then the difference.
      double target = c == 'L' ? p->lb[k] + r * p->reps * (1 - p->ptval)
                               : p->ub[k] - r * p->reps * (1 - p->ptval);
      h = target - p->xb[i];
    }
    if (h == 0.0) continue;
    p->xb[i] += h;
    // Only a result of 'N' is stored; a move too small to change the class keeps its old letter.
    if (pclassify(p, k, p->xb[i]) == 'N') p->rowmark[i] = 'N';
    p->objmin += p->osense * p->cost[k] * h / p->oscale;
    // The right-hand side that reproduces the moved values.
    for (int q = p->colbeg[k]; q < p->colbeg[k + 1]; ++q)
      p->pshiftrhs[p->colind[q]] += h * p->colval[q];
  }
}

// Handles a check without progress. Returns 0 to go on, otherwise a code that pprogress hands to
// its caller. The first ten stalls in a row are only counted.
int pevent_noimp(pglp *p, int *perturbed) {
  p->nnoimp += 1;
  if (p->nnoimp <= 10) return 0;
  if (p->ptval > 1e-10) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : no improvements (cnt=%d).. ptval=%e", p->logch,
               p->nfactor, p->iter, p->nnoimp, p->ptval);
    pperturb(p);
    // Grants the new perturbation another ten stalled checks before anything else is tried.
    p->nnoimp = 0;
    *perturbed = 1;
  } else if (p->pertflag || p->nnoimp > 100) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : no improvements (cnt=%d).. ptval threshold reached %e",
               p->logch, p->nfactor, p->iter, p->nnoimp, p->ptval);
    if (p->pertflag)
      premove_perturbation(p, __LINE__);
    else
      preq_wfact(p, WFACT_ENDPERT, __LINE__);
    // Giving up with 2 needs a nonzero cost somewhere, since maxoc is the largest absolute cost.
    if ((p->dpswitch != 0 || p->nnoimp > 100) && p->maxoc > 0) return 2;
  }
  // Counts a stall as bad when under 90% of the iterations since the last mark were degenerate: 80
  // of 100 counts, 95 of 100 does not.
  if (p->toldeg > 0 && 0.9 * (p->iter - p->olditer) > p->toldeg - p->olddeg) {
    p->badnum += 1;
    if (p->badnum == 10) {
      if (p->dnormmode == 2)
        switch_to_partial(p);
      else
        return 0;
    }
  }
  if (p->badnum > 24) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : badnum threshold reached (cnt=%d)..", p->logch,
               p->nfactor, p->iter, p->badnum);
    // An active perturbation is removed first and the run goes on; badnum is not reset, so the
    // next stall that gets here without one ends the run.
    if (!p->pertflag) return (p->spxflags & PSPX_FEASIBLE) ? 2 : 1;
    premove_perturbation(p, __LINE__);
  }
  return 0;
}

// Handles a rise in infeasibility that the objective does not explain. Calls 1 to 20 tighten
// settings step by step; the 21st perturbs if ptval allows, restarts the count and raises badnum.
int pevent_nworse(pglp *p, int *perturbed) {
  p->nworse += 1;
  if (p->nworse > 20) {
    if (p->ptval > 1e-10) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : inferior solutions", p->logch, p->nfactor, p->iter);
      pperturb(p);
      *perturbed = 1;
    }
    p->nworse = 0;
    p->badnum += 1;
    if (p->badnum == 10 && p->dnormmode == 2) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : severe degrading of solutions.", p->logch, p->nfactor,
                 p->iter);
      switch_to_partial(p);
    }
    if (p->badnum > 24) {
      // Unlike in pevent_noimp, a feasible run leaves here even while perturbed.
      if (p->spxflags & PSPX_FEASIBLE) return 2;
      if (!p->pertflag) return 1;
      premove_perturbation(p, __LINE__);
    }
    return 0;
  }
  if (p->nworse % 4 == 0) {
    // From 200, calls 4, 8 and 12 give 190, 180 and 170.
    if (p->refactfrq_p > 100 && p->refactfrq_p - 10 >= p->refactfrqmin) {
      p->refactfrq_p -= 10;
      if (p->prtfg)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : new refactfrq:%d (change:%d), fiter=%d, file=%s(%d)", p->logch,
                 p->nfactor, p->iter, p->refactfrq_p, -10, p->fiter, "primal_progress", __LINE__);
    }
    if (std::fabs(p->objval2) < 1e10 && p->sumpinf_r > 100 * p->reps &&
        p->objmin + p->ceps > p->curobj_last) {
      double c = 0.2 * p->ceps;
      // A fifth below cepsmin is clamped, one above cepsmax is ignored. With cepsmin 1e-9, ceps
      // goes 1e-7, 2e-8, 4e-9, 1e-9.
      if (c >= p->cepsmin && c <= p->cepsmax) {
        p->ceps = c;
        if (p->prtfg)
          ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                   "\n%c%6d %8.0f : new ceps:%e (factor:%e), file=%s(%d)", p->logch, p->nfactor,
                   p->iter, c, 0.2, "primal_progress", __LINE__);
      } else if (c < p->cepsmin) {
        p->ceps = p->cepsmin;
      }
      p->ceps0 = p->ceps;
    }
  }
  // Runs on every call up to the 20th, not just each fourth. If the read fails and k stays 0, the
  // range test blocks the write. A threshold of 0.15 becomes 0.3 and is then left alone.
  double k = 0;
  ZQI_lu_get_dpar(p, 1103, &k);
  if (k < 0.2 && 2 * k >= 0.001 && 2 * k <= 0.9) {
    int rc = ZQI_lu_set_dpar(p, 1103, 2 * k);
    if ((rc == 0 || rc == 2010) && p->prtfg)
      ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
               "\n%c%6d %8.0f : new mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
               p->logch, p->nfactor, p->iter, 2 * k, p->fiter, p->rcond, p->cond2est,
               "primal_progress", __LINE__);
  }
  return 0;
}

// Compares this check with the last one and sends it to the stall, worse or new-best branch. A
// nonzero result returns at once, leaving the last and best figures as they were.
int pprogress(pglp *p) {
  // The flag speaks for this check only; the degeneracy test further down relies on that.
  p->spxflags &= ~PSPX_NEWBEST;
  phist_entry e;
  e.iter = p->iter;
  e.val1 = p->sumpinf_r;
  e.val2 = p->objmin;
  p->simhist2.push(e);
  int code = 0, perturbed = 0;
  if (p->altopt == 2) return 0;
  // Cycling.
  if (p->kcycle >= 20) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : WARNING: cycling threshold (%d) reached", p->logch,
               p->nfactor, p->iter, p->kcycle);
    return (p->dpswitch == 1 || p->dpswitch == 2) ? 2 : 3;
  }
  {
    const int cj = psimhist_chkcyc(p, 15, 5);
    if (cj >= 0) {
      // The cycling column leaves the pricing until the end of the pass, and
      // the factorisation looks at fewer pivot candidates.
      exclude_col(p, cj);
      p->kcycle += 1;
      // A ratrange of 8 drops to 3; one of 2 goes to 4 if ratrange0 is above 3; 3 itself stays.
      if (p->ratrange > 2 && p->ratrange != 3 && p->ratrange0 > 2)
        pset_ratrange(p, 3, "set", __LINE__);
      else if (p->ratrange <= 2 && p->ratrange0 > 3)
        pset_ratrange(p, 4, "set", __LINE__);
    }
  }
  // Right after a saved basis was put back, compare with the check made on
  // that basis rather than with the one before the trouble.
  if (p->nfactor > 2 && (p->spxflags & PSPX_RESTORED)) {
    if (const phist_entry *prev = p->simhist2.back(1)) {
      p->sumpinf_last = prev->val1;
      p->curobj_last = prev->val2;
    }
  }
  const double P = p->sumpinf_r, P0 = p->sumpinf_last, O0 = p->curobj_last, u = p->objmin;
  double w, v, t;
  // If infeasibility moved, it is compared alone; otherwise the objective is, with bigM times any
  // infeasibility added. Going from P0 = 0 to P = 1e-3 with bigM 1e6 thus adds 1000 to v. A
  // negative E means progress.
  if (P0 != 0 && std::fabs(P - P0) > 1e-10) {
    w = P0;
    v = P;
    t = p->sumpinf_best;
  } else {
    t = p->curobj_best;
    if (P == 0) {
      w = O0;
      v = u;
    } else {
      w = O0 + p->bigM * P0;
      v = u + p->bigM * P;
    }
  }
  const double D = std::fabs(w), E = v - w;
  const double progtol = 1e-10, progtol3 = 1e-12;
  // With w = 1000 a change below 1e-9 is a stall. A last objective of 1e30 or more rules out both
  // the stall and the worse branch.
  if (O0 < 1e30 && (std::fabs(E) < progtol3 * D ||
                    (std::fabs(E) < progtol && std::fabs(E) < std::max(1e-4, D) * 1e-6))) {
    p->nimprove = 0;
    code = pevent_noimp(p, &perturbed);
    if (code) return code;
  } else {
    p->nnoimp = 0;
    if (O0 < 1e30 && E > progtol3 * D) {
      if (u - O0 <= progtol && P - P0 > 100 * p->reps) {
        code = pevent_nworse(p, &perturbed);
        if (code) return code;
      }
    } else if (P <= std::max(0.0, p->sumpinf_best - 1e-12)) {
      if (std::fabs(u) > 1e9 && p->sumpinf_best > p->reps && P <= 0) {
        // For u = 4e9 and ceps = 1e-7, K is about 1.26e13, so bigM climbs from 1e6 to 1e14.
        double K = std::max(std::fabs(u), 1000.0) / std::sqrt(p->ceps);
        while (p->bigM < K && p->bigM < 4503599627370496.0) {
          p->bigM *= 10;
          p->dualok = 0;
          if (p->prtfg)
            ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                     "\n%c%6d %8.0f : new bigM:%e (factor:%e), file=%s(%d)", p->logch, p->nfactor,
                     p->iter, p->bigM, 10.0, "primal_progress", __LINE__);
        }
      }
      if (t > v || u < p->curobj_best) {
        p->curobj_best = u;
        p->sumpinf_best = P;
        psave_curbas(p, &p->savebas);
        p->nworse = 0;
        p->nimprove += 1;
        p->spxflags |= PSPX_NEWBEST;
        // After more than 30 new bests without a stall between them, each further one takes
        // ratrange one step back towards ratrange0.
        if (p->nimprove > 30 && p->ratrange >= 1 && p->ratrange < p->ratrange0)
          pset_ratrange(p, p->ratrange + 1, "new", __LINE__);
      }
    }
  }
  p->sumpinf_last = P;
  p->curobj_last = u;
  p->sumdinf_last = p->sumdinf;
  p->ndinf_last = p->ndinf;
  // Looked at when nfactor is 21, 41, 61 and so on, and only over a long window: more than 3000
  // iterations at a refactfrq_p of 200.
  if (!perturbed && p->nfactor % 20 == 1 && p->nfactor >= 3 && p->wfact != WFACT_CHKOPT &&
      p->wfact != WFACT_CHKFSB && p->wfact != WFACT_NUMERR && p->wfact != WFACT_CHKUNB &&
      p->iter - p->olditer > 15 * p->refactfrq_p && !(p->spxflags & PSPX_NEWBEST)) {
    if (p->toldeg - p->olddeg > 0.9 * (p->iter - p->olditer) && p->ptval > 1e-12 && p->iter != 0) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : too many degenerate iterations.(%d/%g)", p->logch,
                 p->nfactor, p->iter, p->toldeg - p->olddeg, p->iter - p->olditer);
      pperturb(p);
    }
  } else if (!perturbed && p->iter == 0 && p->nfactor <= 1 && (p->umode & 0x10)) {
    // Start-up rule: perturb before the first pivot.
    if (p->prtfg) ZQlogmod(p->mdl, 1, "\nPrimal pre-perturbation...");
    pperturb(p);
  }
  // The marks move only after the test above, which measures from the old ones.
  if (p->nfactor % 20 == 1) {
    p->olddeg = p->toldeg;
    p->olditer = p->iter;
  }
  // A negative sumpinf_best means none is recorded yet; taking the minimum would keep it for good.
  if (p->sumpinf_best < 0) {
    p->sumpinf_best = P;
    p->npinf_best = p->npinf;
  } else {
    p->sumpinf_best = std::min(p->sumpinf_best, P);
    p->npinf_best = std::min(p->npinf_best, p->npinf);
  }
  if (p->sumdinf < p->sumdinf_best - p->ceps) p->sumdinf_best = p->sumdinf;
  pprinfo2(p);
  return code;
}

void pckstp(pglp *p) {
  // Besides the cases with nothing to judge, this keeps the division below from having a zero
  // divisor.
  if (p->wfact == WFACT_NO || p->iter == 0 || p->iter == p->olditer || p->nsuper != 0) return;
  if (p->wfact == WFACT_CHKOPT || p->wfact == WFACT_CHKFSB || p->wfact == WFACT_NUMERR ||
      p->wfact == WFACT_CHKUNB)
    return;
  const int m = p->m;
  double D = (p->toldeg - p->olddeg) / (p->iter - p->olditer);
  double lu = ZQI_lu_num_lnonz(p) + ZQI_lu_num_unonz(p) - 1.5 * m;
  // Fill of the factors against the matrix: m = 1000, nonz = 5000 and 4000 factor entries give lu
  // = 2500 and F = 1.25, enough alone for devex.
  double F = p->nonz > 0 && m > 0 ? lu * lu / p->nonz / m : 0.0;
  if (p->dnormmode == 0) {
    if (D + F > 1.2 || p->iter > p->n + m) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : switch to devex", p->logch, p->nfactor, p->iter);
      p->dnormmode = 2;
      preset_norms(p);
    }
  } else if (p->feasstate == 1 && p->npinf == 0) {
    // Set before the test, so the way back is judged once on reaching feasibility. A sum between 1
    // and 1.2 does not by itself change the mode in either direction.
    p->feasstate = 2;
    if (D + F < 1 && p->iter < p->n + m) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : switch to partial", p->logch, p->nfactor, p->iter);
      p->dnormmode = 0;
      p->pcur = p->n + m;
    }
  }
}
