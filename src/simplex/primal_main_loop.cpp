// The primal simplex main loop: passes of iterations (basis update, basic
// values, fresh reduced costs and tests after a refactorisation, pricing and
// pivot), the no-pivot decision on a fresh factorisation, the confirmation
// passes after bound shifts, rejections or exclusions were removed, the
// verification of infeasibility and unboundedness claims, and the exit
// sequence that puts the run's tolerances back.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/model.h"
#include "simplex/poll.h"
#include "simplex/primal.h"

int precover(pglp *p, double *vec) {
  const int n = p->n;
  for (int i = 0; i < p->m; ++i) {
    if ((p->prtfg & 0x4000) && std::fabs(vec[n + i] - p->dual[i]) >= 2.220446049250313e-16)
      ZQlogmod(p->mdl, 1, "\n i=%6d, rdc[j]=%16e dual[i]=%16e, cbas=%2d, lj=%16e, uj=%16e, %c", i,
               vec[n + i], p->dual[i], p->cbas[n + i], p->lb[n + i], p->ub[n + i], p->rtype[i]);
    vec[n + i] = p->dual[i];
  }
  return 0;
}

int zqi_psanity(pglp *p) {
  if (!p->prtfg) return 0;
  if (p->xstat != PXSTAT_OPT && p->xstat != PXSTAT_INF && p->xstat != PXSTAT_UNB) return 0;
  if (p->pertflag) ZQlogmod(p->mdl, 1, "\nWARNING: unexpected value 'perturb=%d'", p->pertflag);
  if (p->wfact || p->fiter)
    ZQlogmod(p->mdl, 1, "\nWARNING: unexpected value 'wfact=%d, psize=%d'", p->wfact, p->fiter);
  return 0;
}

void premove_shifts(pglp *p) {
  if (p->nshift == 0) return;
  const int N = p->n + p->m;
  double amt = 0;
  for (int j = 0; j < N; ++j) amt += std::fabs(p->shiftamt[j]);
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\nWARNING: removing %d shifts, wfact:%d, nloop:%d, cnt:%d, |shift|=%g",
             p->nshift, p->wfact, p->npass, 1, amt);
  bool nonbasic_moved = false;
  for (int j = 0; j < N; ++j) {
    if (p->shiftflag[j] == 0) continue;
    if (p->cbas[j] < 0) nonbasic_moved = true;
    p->lb[j] = p->lb0[j];
    p->ub[j] = p->ub0[j];
    p->shiftflag[j] = 0;
    p->shiftamt[j] = 0;
  }
  p->nshift = 0;
  // The values of the basic variables follow the restored bounds.
  if (nonbasic_moved && p->wfact == WFACT_NO) preq_wfact(p, WFACT_CHKFSB, __LINE__);
}

void punreject_all(pglp *p) {
  const int N = p->n + p->m;
  for (int j = 0; j < N; ++j) p->colflag[j] &= ~PCOL_REJECTED;
  p->nreject = 0;
}

int punexclude_all(pglp *p) {
  const int N = p->n + p->m;
  int cnt = 0;
  for (int j = 0; j < N; ++j)
    if (p->colflag[j] & PCOL_EXCLUDED) {
      p->colflag[j] &= ~PCOL_EXCLUDED;
      ++cnt;
    }
  p->nexclude = 0;
  if (p->prtfg && cnt)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f :WARNING: removing exclude flags from %d cols, nloop:%d",
             p->logch, p->nfactor, p->iter, cnt, p->npass);
  return cnt;
}

namespace {

bool final_status(int st) {
  return st == PXSTAT_OPT || st == PXSTAT_INF || st == PXSTAT_UNB || st == PXSTAT_CUTOFF;
}

void set_bigm(pglp *p, double v) {
  if (v == p->bigM) return;
  p->bigM = v;
  if (p->prtfg)
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1), "\n%c%6d %8.0f : set bigM:%e, file=%s(%d)",
             p->logch, p->nfactor, p->iter, p->bigM, "primal_main_loop", __LINE__);
}

// Turns the run into the walk over alternative optimal bases when every
// reduced cost is current and none is attractive; the walk prices the
// zero-reduced-cost variables in rotation.
void start_enumeration(pglp *p) {
  if (p->dnormmode != 0) {
    p->dnormmode = 0;
    p->ppartial = 2;
  }
  pprdc1(p);
  if (p->ndinf != 0) {
    // A partial pass had missed attractive variables: go on as before.
    pcalcrdc(p);
    return;
  }
  p->pcur = 0;
  p->altopt = 2;
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  p->optpool.clear();
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    if (s <= -1 && s >= -3 && std::fabs(p->dj[j]) <= t && !(p->colflag[j] & PCOL_EXCLUDED))
      p->optpool.push_back(j);
  }
}

}  // namespace

static int psimplex_run(pglp *p) {
  // Entry.
  const double ptval0 = p->ptval, bigM0 = p->bigM, ceps0 = p->ceps, reps0 = p->reps;
  const int pshiftok0 = p->pshiftok;
  p->runno = primal_runcount.fetch_add(1) + 1;
  const bool inmip = p->mdl && p->mdl->SplexPam_ && p->mdl->SplexPam_->inMIP;
  if (p->mdl && p->mdl->SplexPam_) {
    p->proflevel = (p->mdl->SplexPam_->profiler_level >> 7) & 7;
    p->xmode = p->mdl->SplexPam_->lp_xmode;
  }
  int code = 0;

  std::vector<int> start;
  if (!p->coldstart) start = p->cbas;
  if (plpini(p, start.empty() ? nullptr : start.data()) != 0) {
    code = 2;
    p->ptval = ptval0;
    p->ceps = ceps0;
    p->reps = reps0;
    p->pshiftok = pshiftok0;
    p->pvteps = p->pvteps0;
    return code;
  }
  // The enumeration of alternative optima starts once the run stands on an
  // optimal basis.
  p->altopt = (p->mdl && p->mdl->SplexPam_ && (p->mdl->SplexPam_->altOptFlags & (1 << 27))) ? 1 : 0;
  p->optpool.clear();
  int nfound = 0, ncalls = 0;
  if (p->prtfg & 0x20000000) pfwrite_glp(p, -p->runno);
  if (p->cond1est > 1e12 && p->ratrange >= 3 && p->ratrange - 1 <= p->ratrange0)
    pset_ratrange(p, p->ratrange - 1, "new", __LINE__);
  int nfixbas = 0;
  for (int j = 0; j < p->n; ++j)
    if (p->cbas[j] >= 0 && p->lb[j] == p->ub[j]) ++nfixbas;
  if (p->prtfg)
    ZQlogmod(
        p->mdl, dev_trace_level(p->mdl, 1),
        "\n%s primal simplex. (LP=%d, m=%d, n=%d, nonz=%d, nint=%d, xstat=%d, time:%d, tlim:%g, "
        "ilim:%g, shifts=%d, nfixbas:%d, pertmode:%d)",
        (p->spxflags & PSPX_REOPT) ? "Reentering" : "Entering", p->runno, p->m, p->n, p->nonz,
        pnumint(p), p->xstat, static_cast<int>(p->tstart.seconds), p->tlim, p->ilim, -1, nfixbas,
        p->xmode);
  p->pivi = 0;
  p->pivj = -1;
  p->pivj_xray = -1;
  pprinfo2h(p);

  bool early_exit = false;
  // The enumeration of alternative optima ends the call at once when it ran
  // out of memory or reached its count or call limit: no exit logs.
  bool restore_only = false;
  for (;;) {  // passes
    p->npass += 1;
    p->olditer = p->iter;
    // A dynamic objective may rewrite the costs at the start of a pass; the
    // pass then starts from a fresh factorisation and fresh reduced costs.
    if (p->dynobj && p->altopt == 0) {
      p->dynobj(p, 0);
      p->dualok = 0;
      if (p->wfact == WFACT_NO) preq_wfact(p, WFACT_CHKOPT, __LINE__);
    }
    while (p->xstat == PXSTAT_CONT) {  // iterations
      bool skip_values = false;
      if (p->lu_pending || p->wfact != WFACT_NO) {
        int K = pbasupd(p);
        if (K != 0) {
          if (p->dpswitch >= 3 || K == 2 || inmip) {
            code = K;
            early_exit = true;
            break;
          }
          p->dpswitch += 1;
          pset_xstat(p, PXSTAT_SWITCH, __LINE__);
          break;
        }
        if (p->pprice == -1) pckstp(p);
      } else if (p->pivi == -2) {
        skip_values = true;
      }
      if (!skip_values) {
        pdrhs(p);
        if (p->xstat != PXSTAT_CONT) break;
        if (p->fiter == 0) {
          pcalcrdc(p);
          pcalcstat(p, 1);
          if (p->altopt == 1 && p->npinf == 0 && p->ndinf == 0 && !p->pertflag && p->nshift == 0)
            start_enumeration(p);
          if (p->altopt == 2) {
            int r = zqi_check_optpool(p, &nfound, &ncalls);
            if (r != 0) {
              code = r;
              early_exit = true;
              restore_only = r == 2 || r == 11 || r == 12;
              break;
            }
            if (p->xstat == PXSTAT_OPT) break;
          }
          int pr = pprogress(p);
          if (pr == 1 && p->ndinf > 0 && p->dpswitch < 3) {
            // A stall with attractive candidates left proves nothing about
            // feasibility: the other method continues from this basis.
            p->dpswitch += 1;
            pset_xstat(p, PXSTAT_SWITCH, __LINE__);
            break;
          }
          if (pr == 1) {
            if (p->prtfg) ZQlogmod(p->mdl, 1, "\nWARNING: suspicious infeasibility certificate");
            pset_xstat(p, PXSTAT_INF, __LINE__);
            break;
          }
          if (pr == 2) {
            p->dpswitch += 1;
            pset_xstat(p, PXSTAT_SWITCH, __LINE__);
          } else if (pr == 3) {
            code = 3;
            early_exit = true;
            break;
          }
          if (p->wfact != WFACT_NO) {
            if (p->prtfg)
              ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                       "\nWARNING: refactor wflag=%d turned on file=%s(%d)", p->wfact,
                       "primal_main_loop", __LINE__);
            if (p->xstat != PXSTAT_CONT) break;
            p->pivi = -2;
            continue;
          }
          if (p->xstat != PXSTAT_CONT) break;
          p->crcflag = 0;
          if (pcheckterm(p) != 0) break;
          if (p->wfact != WFACT_NO) {
            p->pivi = -2;
            continue;
          }
        }
      }
      if ((p->prtfg & 0x10000) && p->fiter != 0) pprinfo2(p);
      // Pivot history: one entry per basis change or bound flip; an
      // iteration that only refactorised adds none, so a flip repeated right
      // after the refactorisation it asked for is seen as such.
      if (p->pivj >= 0 && p->pivi >= -1) {
        phist_entry e;
        e.iter = p->iter;
        e.pivj = p->pivj;
        e.pivi = p->pivi;
        e.vleave = p->vleave;
        p->simhist.push(e);
      }
      if (p->wfact == WFACT_NO) {
        int r = pgetpj(p);
        if (r >= 1) break;
      }
      if (p->xstat == PXSTAT_CONT && p->pivi == -2 && p->wfact == WFACT_NO) {
        if (p->fiter != 0) {
          if (p->pertflag)
            premove_perturbation(p, __LINE__);
          else
            preq_wfact(p, WFACT_CHKFSB, __LINE__);
        } else {
          p->crcflag = 1;
          if (p->npinf == 0) {
            if (p->dpswitch < 3 && (p->pivj == -1 || 100 * p->ceps > std::fabs(p->dj[p->pivj]))) {
              p->dpswitch += 1;
              pset_xstat(p, PXSTAT_SWITCH, __LINE__);
            } else {
              pset_xstat(p, PXSTAT_UNB, __LINE__);
            }
          } else {
            if (p->dpswitch < 3 && (p->pivj == -1 || 100 * p->reps > p->sumpinf_last)) {
              p->dpswitch += 1;
              pset_xstat(p, PXSTAT_SWITCH, __LINE__);
            } else {
              pset_xstat(p, PXSTAT_INF, __LINE__);
            }
          }
        }
      }
      zqi_psanity(p);
      if (p->xstat != PXSTAT_CONT) break;
      if (p->ilim >= 0 && p->iter0 + p->iter >= p->ilim) {
        pset_xstat(p, PXSTAT_ITERLIM, __LINE__);
        break;
      }
      int tl = timelapsed(p->mdl, p->tstart, 0, 0, p->tlim);
      if (tl > 0) {
        pset_xstat(p, PXSTAT_TIMELIM, __LINE__);
        break;
      }
      if (tl < 0) {
        code = 9;
        early_exit = true;
        break;
      }
    }
    if (early_exit) break;
    // End of a pass.
    bool had = p->nshift || p->nreject || p->nexclude;
    if (p->nshift) premove_shifts(p);
    if (p->nreject) punreject_all(p);
    if (p->nexclude) punexclude_all(p);
    if (!had || !final_status(p->xstat)) break;
    if (p->ndinf != 0) {
      if (p->badnum > 24) break;
    } else if (p->npass >= 10) {
      p->dpswitch += 1;
      pset_xstat(p, PXSTAT_SWITCH, __LINE__);
      break;
    }
    // Confirm the outcome on the unmodified data.
    p->xstat = PXSTAT_CONT;
    if (p->ndinf == 0 && p->dnormmode == 2) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : switch to partial", p->logch, p->nfactor, p->iter);
      p->ppartial = 2;
      p->dnormmode = 0;
      p->pprice = 0;
      p->pcur = p->n + p->m;
    }
    p->pivi = -1;
    p->pivj = -1;
    p->wfact = WFACT_INIT;
  }

  if (!early_exit) {
    if (p->dualok != 1 && p->m > 0 && p->lu_pending == 0 && p->wfact == WFACT_NO) ppdual(p);
    pcalcstat(p, 1);
    if (code == 0 && p->m > 0 && p->lu_ready && p->xstat != PXSTAT_SWITCH)
      p->cond1est = std::max(1.0, ZQI_lu_get_condest(p, 1));
    if (p->xstat != PXSTAT_SWITCH) {
      if (p->xstat == PXSTAT_INF) {
        const bool A = p->ceps > p->maxdinf, B = 10 * p->reps > p->maxpinf;
        // With an objective cut (the last row) an infeasible cut level is an
        // optimum at that level.
        const bool cut = (p->spxflags & PSPX_OBJCUT) && p->m > 0;
        bool opt = false;
        if (p->spxflags & PSPX_FEASIBLE) {
          opt = (A && B) || (cut && A && std::max(1e-11 * p->rhs[p->m - 1], 1e-5) > p->maxpinf);
          if (!opt) {
            p->dpswitch += 1;
            pset_xstat(p, PXSTAT_SWITCH, __LINE__);
          }
        } else {
          opt = cut && A && B;
        }
        if (opt) {
          p->xstat = PXSTAT_OPT;
          if (p->prtfg)
            ZQlogmod(p->mdl, 1, "\nWARNING: overridden infeasibility signal, set xstat:%d", 2);
        }
      } else if (p->xstat == PXSTAT_UNB) {
        int before = p->xstat;
        if (!p->cepsscal && p->ceps * p->oscale > p->maxdinf) {
          p->xstat = PXSTAT_OPT;
        } else {
          double c = std::max(1.0, p->cond1est);
          double T =
              std::pow(10.0, std::min(-1.0, std::floor(std::log10(2.220446049250313e-16 * c)) + 1));
          if (T > p->maxdinf) {
            p->dpswitch += 1;
            pset_xstat(p, PXSTAT_SWITCH, __LINE__);
          }
        }
        if (p->prtfg) {
          if (p->xstat != before)
            ZQlogmod(p->mdl, 1, "\nWARNING: overridden unboundedness signal, set xstat:%d",
                     p->xstat);
          if (p->maxpinf > p->reps)
            ZQlogmod(p->mdl, 1, "\nWARNING: unscaled infeasibility is %g", p->maxpinf);
        }
      }
      if (p->xstat != PXSTAT_SWITCH) precover(p, p->dj.data());
    }
  }

  // Exit sequence.
  if (!restore_only) {
    pprinfo2(p);
    zqi_exit_msg(p, p->runno);
  }
  // Shifted bounds and set-aside columns never outlive the call, not even an
  // early end of the enumeration.
  if (p->nshift) premove_shifts(p);
  if (p->nreject) punreject_all(p);
  if (p->nexclude) punexclude_all(p);
  for (int j = 0; j < p->n + p->m; ++j)
    if (p->cbas[j] < -5) p->cbas[j] += 5;
  if (restore_only) {
    p->p1ceps = false;
    p->ptval = ptval0;
    p->ceps = ceps0;
    p->reps = reps0;
    p->pshiftok = pshiftok0;
    p->pvteps = p->pvteps0;
    return code;
  }
  if (code == 3 && p->prtfg)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : numerical difficulties", p->logch, p->nfactor, p->iter);
  if (code != 9 && timelapsed(p->mdl, p->tstart, 0, 1, -1.0) < 0) code = 9;
  if (p->xstat == PXSTAT_OPT && p->wfact != WFACT_NO)
    p->spxflags |= PSPX_OPTREFACT;
  else
    p->spxflags &= ~PSPX_OPTREFACT;
  if (p->lucore == LU_CORE_CLU && p->m > 0) ZQI_lu_reset_lusp(p);
  // Big-M rule: a switch hands a raised bigM to the next method.
  if (p->xstat == PXSTAT_SWITCH && p->npinf > 0 && p->maxoc != 0) {
    if (p->bigM < 1e10 && p->maxoc > p->bigM * p->ceps / 100)
      set_bigm(p, std::min(p->maxoc * 100 / p->ceps, 1e10));
    else if (p->bigM > 1e9)
      set_bigm(p, 1e10);
  } else {
    set_bigm(p, bigM0);
  }
  if (p->prtfg & 0x40) {
    pdisp_simhist(p, &p->simhist, "PIVOT HISTORY");
    pdisp_simhist(p, &p->simhist2, "PROGRESS HISTORY");
  }
  // A tolerance lowered for a phase-one candidate never outlives the run.
  if (p->p1ceps) {
    p->ceps = ceps0;
    p->p1ceps = false;
  }
  if (p->xstat != PXSTAT_SWITCH) {
    p->ptval = ptval0;
    p->ceps = ceps0;
    p->reps = reps0;
    p->pshiftok = pshiftok0;
    p->pvteps = p->pvteps0;
  }
  return code;
}

int psimplex(pglp *p) {
  try {
    primal_own_work(p);
  } catch (const std::bad_alloc &) {
    return 2;
  }
  p->primal_work_set = false;
  const int code = psimplex_run(p);
  // The composite objective can settle on an infeasible point when the
  // infeasibility weight is too small against the costs, and a stall ends
  // in an infeasibility claim too: neither proves the model infeasible. A
  // run for feasibility alone from the basis reached decides; it continues
  // on the true costs when it finds a feasible point.
  if (code != 0 || p->xstat != PXSTAT_INF || (p->spxflags & PSPX_PHASE1) || p->altopt != 0)
    return code;
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : verifying the infeasibility by a feasibility run",
             p->logch, p->nfactor, p->iter);
  pset_xstat(p, PXSTAT_CONT, __LINE__);
  p->coldstart = 0;
  const int rc = psimplex_phase1_mode(p);
  p->spxflags &= ~PSPX_PHASE1;
  return rc;
}
