// Progress tests of the dual at fresh factorisations, one per phase: the
// auxiliary phase watches its dual infeasibility sum, the ordinary dual its
// objective, the artificial-bound phase its objective and then confirms an
// optimum at the entry tolerance. Around them: the cost perturbation against
// dual degeneracy (before the first iteration and when a run stalls), the
// stall count that gives up to the primal, the best basis of the run, and
// the tightening of the factorisation and feasibility tolerances after
// trouble.
#include <algorithm>
#include <cmath>
#include <random>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"

// Perturbs the costs of the dual degenerate nonbasic variables at a bound
// (|d_j| below the dual tolerance) in the direction of dual feasibility:
// type -1 before the first iteration, 0 and 2 against degeneracy, 1 after
// stalling. Outside the artificial-bound phase every variable takes part and
// the amount grows with the smallest non-degenerate reduced cost; with
// artificial bounds only structural columns do, by a fixed small amount
// (larger after stalling). The reduced costs move with the shifts. With
// update-mode bit 0x100 the pre-perturbation shifts every structural cost
// instead (zqi_prepert_obj).
void dperturb(dual_work &w, int type) {
  pglp *p = w.p;
  if (p->prtfg > 1) {
    const char *what = w.pertflag ? "Restarting" : "Starting";
    if (type == 1)
      ZQlogmod(p->mdl, 1,
               "\n%s dual perturbation due to stalling... (nnoimp=%d,nworse=%d,badnum=%d)", what,
               p->nnoimp, p->nworse, p->badnum);
    else if (type == -1)
      ZQlogmod(p->mdl, 1, "\nDual pre-perturbation...");
    else
      ZQlogmod(p->mdl, 1,
               "\n%s dual perturbation due to degeneracy... (toldeg-olddeg=%d, iter-olditer=%g)",
               what, p->toldeg - p->olddeg, p->iter - p->olditer);
  }
  if (type == -1 && (p->umode & 0x100)) {
    w.pertflag = 1;
    zqi_prepert_obj(w, w.cshift.data(), p->dj.data(), p->ceps);
    return;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int cnt = 0;
  if (w.dphase == DPHASE_ART) {
    const double base = (type == 1 ? 1e-5 : 5e-7);
    for (int j = 0; j < w.n; ++j) {
      int s = p->cbas[j];
      if (s >= 0 || s == -4 || s == -3 || w.lbw[j] == w.ubw[j]) continue;
      if (std::fabs(p->dj[j]) >= p->ceps) continue;  // not dual degenerate
      double d = base * (1.0 + std::fabs(p->cost[j])) * (1.0 + u(p->rng));
      if (s == -2) d = -d;
      w.cshift[j] += d;
      p->dj[j] += d;
      ++cnt;
    }
  } else {
    // The step follows the smallest reduced cost that is not degenerate,
    // kept within [5e-4, 0.05]: a shift of order h^2 (|c_j| + 1) is small
    // against every reduced cost that already decides a ratio test, yet far
    // above the tolerance, so the ties it breaks stay broken for a while.
    const int N = w.N;
    double h = 0;
    for (int j = 0; j < N; ++j) {
      const int s = p->cbas[j];
      if (s >= 0 || s == -4 || p->lb[j] == p->ub[j]) continue;
      const double a = std::fabs(p->dj[j]);
      if (a > p->ceps && (h == 0 || a < h)) h = a;
    }
    h = h == 0 ? 0.05 : std::clamp(h, 5e-4, 0.05);
    std::uniform_int_distribution<int> draw(0, N - 1);
    for (int j = 0; j < N; ++j) {
      const int s = p->cbas[j];
      // Fixed variables, and boxes the auxiliary problem pins to zero.
      if (s >= 0 || s == -4 || w.lbw[j] == w.ubw[j]) continue;
      if (std::fabs(p->dj[j]) >= p->ceps) continue;  // not dual degenerate
      if (s == -3) {
        // A free variable has no feasible side: its reduced cost is only
        // spread within the tolerance.
        const double t = -p->ceps + 2 * p->ceps * u(p->rng);
        w.cshift[j] += t - p->dj[j];
        p->dj[j] = t;
        ++cnt;
        continue;
      }
      double v = (std::fabs(p->cost[j]) * h + h) * h * double(N + draw(p->rng)) / N + p->ceps;
      if (s == -2) v = -v;
      w.cshift[j] += v;
      p->dj[j] += v;
      ++cnt;
    }
  }
  // Costs without a shift are the true costs: outcomes found with them need
  // no confirmation.
  if (cnt > 0) w.pertflag = 1;
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : perturbed %d costs (type %d)", p->logch, p->nfactor,
             p->iter, cnt, type);
}

int zqi_prepert_obj(dual_work &w, double *cshift, double *dj, double ceps) {
  pglp *p = w.p;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // The bounds in force: with artificial bounds every lower bound is finite.
  const std::vector<double> &lb = w.dphase == DPHASE_ART ? w.lbw : p->lb;
  int cnt = 0;
  for (int j = 0; j < w.n; ++j) {
    // Drawn for every column, so the sequence does not depend on the bounds.
    const double r = u(p->rng);
    if (!(lb[j] > -p->lpinf)) continue;
    const double e = r * (10.0 * ceps + 1e-7 * p->maxoc + 1e-5 * std::fabs(p->cost[j]));
    cshift[j] += e;
    // A basic column keeps its zero reduced cost; its shift reaches the
    // multipliers at the next recomputation.
    if (p->cbas[j] < 0) dj[j] += e;
    ++cnt;
  }
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : pre-perturbed %d costs", p->logch, p->nfactor, p->iter,
             cnt);
  return cnt;
}

// Only a run on a record with at most one factorisation behind it: a fresh
// record or one whose basis was loaded anew (a warm re-solve of a resident
// record starts from the factors of its last solve and keeps true costs).
int dual_is_prepert(const pglp *p) {
  if (p->iter != 0 || p->nfactor > 1 || p->record_nfact > 1) return 0;
  return (p->umode & (p->pord == 1 ? 0x8 : 0x10)) ? 1 : 0;
}

void dual_save_curbas(dual_work &w) {
  pglp *p = w.p;
  psave_curbas(p, &p->savebas);
  // Without a shift in force every shift is +0.0 (pertflag is set by each
  // one made): a copy that holds only such shifts already holds these.
  if (w.pertflag || !w.cshiftsave_unshifted || w.cshiftsave.size() != w.cshift.size()) {
    w.cshiftsave.assign(w.cshift.begin(), w.cshift.end());
    w.cshiftsave_unshifted = !w.pertflag;
  }
  w.dnormsave.assign(w.dnorm.begin(), w.dnorm.end());
}

void dual_ceps_step(dual_work &w, double f, int line) {
  pglp *p = w.p;
  const double c = f * p->ceps;
  if (c >= p->cepsmin && c <= p->cepsmax) {
    p->ceps = c;
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
               "\n%c%6d %8.0f : new ceps:%e (factor:%e), file=%s(%d)", p->logch, p->nfactor,
               p->iter, c, f, "dual", line);
  } else if (c < p->cepsmin) {
    p->ceps = p->cepsmin;
  }
  p->ceps0 = p->ceps;
}

void dual_ratrange_step(dual_work &w) {
  pglp *p = w.p;
  const int r = p->ratrange - 1;
  if (r >= 2 && r <= p->ratrange0) pset_ratrange(p, r, "new", __LINE__);
}

namespace {

constexpr double kProgTol = 1e-10, kProgTol2 = 1e-5, kProgTol3 = 1e-12;

void give_up(dual_work &w) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_SWITCH) return;
  p->dpswitch++;
  dset_xstat(w, PXSTAT_SWITCH, __LINE__);
}

// One more stall judged numerical: a smaller pivot-candidate count for the
// factorisations to come, and five of them end the run.
void count_bad(dual_work &w) {
  pglp *p = w.p;
  p->badnum += 1;
  dual_ratrange_step(w);
  if (p->badnum >= 5) {
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : badnum threshold reached (cnt=%d)..", p->logch,
               p->nfactor, p->iter, p->badnum);
    give_up(w);
  }
}

}  // namespace

// Degeneracy watch after every dual infeasibility scan. Phase 2: a scan
// that had to shift reduced costs while nearly every pivot of the window was
// degenerate perturbs, and a run that looks numerically stuck on a large
// objective gets one bad stall back. Phase 3: dual infeasibilities left by
// the scan restart the count of degenerate pivots (after a perturbation when
// the window was degenerate), and a jump in their number shrinks the pivot
// candidates and the dual tolerance.
void check_degeneracy(dual_work &w) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_SWITCH) return;
  const int window = p->toldeg - p->olddeg;
  const double iters = p->iter - p->olditer;
  if (w.dphase == DPHASE_ORD) {
    if (p->nfactor % 2 == 1 && w.scanshift > 0 && window > 0.95 * iters) dperturb(w, 0);
    if (p->badnum > 3 && p->nworse == 0 && std::fabs(w.curobj) > 1e9 &&
        p->iter - p->toldeg > 0.05 * p->iter && p->m > 3 * p->iter)
      p->badnum -= 1;
    return;
  }
  if (w.dphase != DPHASE_ART) return;
  if (w.ndinf > 0) {
    if (p->nfactor % 2 == 1 && window > 0.95 * iters) {
      dperturb(w, 0);
      if (w.ndinf > 0) w.ndegen = 0;
    } else {
      w.ndegen = 0;
    }
  }
  if (w.ndinf - w.ndinf_last > 10 && p->iter != 0 && p->wfact != WFACT_CHKOPT) {
    dual_ratrange_step(w);
    dual_ceps_step(w, 0.1, __LINE__);
    if (p->ratrange < 3 && 3 <= p->ratrange0) pset_ratrange(p, 3, "set", __LINE__);
  }
}

namespace {

// Pre-perturbation at a progress check made before the first iteration (not
// while a cutoff is watched: the cutoff test needs the true costs).
void prepert(dual_work &w) {
  if (dual_is_prepert(w.p) && !w.usecutoff) dperturb(w, -1);
}

// One more check with a worse figure than the last; more than `limit` in a
// row count as a numerical stall (the phase-1 test also logs the stall
// threshold) and perturb the costs for stalling.
void count_worse(dual_work &w, int limit, bool phase1) {
  pglp *p = w.p;
  if (++p->nworse <= limit) {
    prepert(w);
    return;
  }
  p->nworse = 0;
  if (phase1) {
    count_bad(w);
  } else {
    dual_ratrange_step(w);
    p->badnum += 1;
    if (p->badnum >= 5) give_up(w);
  }
  dperturb(w, 1);
}

void log_progress_status(const dual_work &w) {
  const pglp *p = w.p;
  if (p->prtfg > 0 && p->xstat != PXSTAT_CONT)
    ZQlogmod(p->mdl, 1, "\ncheck progress have set stat=%u.", static_cast<unsigned>(p->xstat));
}

// Bookkeeping of the objective-based tests (phases 2 and 3).
void record_last(dual_work &w) {
  pglp *p = w.p;
  w.sumpinf_best = std::min(w.sumpinf_best, p->sumpinf);
  w.curobj_last = w.curobj;
  w.sumpinf_last = p->sumpinf;
  w.npinf_last = p->npinf;
  w.ndinf_last = w.ndinf;
  w.sumdinf_last = w.sumdinf;
  w.npinf_best = std::min(w.npinf_best, p->npinf);
}

}  // namespace

// Phase 1 (the auxiliary problem, and the run before a phase is chosen)
// watches the sum of the dual infeasibilities at the real bounds, which the
// auxiliary problem drives to zero.
void check_progress_phase1(dual_work &w) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_CONT) {
    const double iters = p->iter - p->olditer;
    const int window = p->toldeg - p->olddeg;
    if (w.sumdinf_last - w.sumdinf < kProgTol) {
      const int k = p->nnoimp + 1;
      if (k % 10 == 1 && k > 10) {
        if (p->toldeg > 0 && (0.95 * iters > window || k > 100)) {
          // Not explained by degenerate pivots.
          p->nnoimp = 0;
          count_bad(w);
          dperturb(w, 1);
        } else {
          p->nnoimp = k;
          dperturb(w, 2);
        }
      } else {
        p->nnoimp = k;
        if (k % 5 == 1 && k > 5 && window == iters)
          dperturb(w, 2);
        else
          prepert(w);
      }
    } else if (w.sumdinf - w.sumdinf_last > kProgTol3 * w.sumdinf) {
      count_worse(w, 10, true);
    } else {
      if (w.sumdinf < w.sumdinf_best - kProgTol) {
        p->nworse = p->badnum = p->nnoimp = 0;
        w.sumdinf_best = w.sumdinf;
        dual_save_curbas(w);
      }
      prepert(w);
    }
  }
  w.sumpinf_last = p->sumpinf;
  w.npinf_last = p->npinf;
  if (w.sumdinf_best >= 0) {
    w.sumdinf_best = std::min(w.sumdinf_best, w.sumdinf);
    w.ndinf_best = std::min(w.ndinf_best, w.ndinf);
  } else {
    w.sumdinf_best = w.sumdinf;
    w.ndinf_best = w.ndinf;
  }
  w.ndinf_last = w.ndinf;
  w.sumdinf_last = w.sumdinf;
  log_progress_status(w);
}

// Phase 2 watches the objective of the perturbed costs, with the primal
// and dual infeasibility figures as tie-breakers: a check that moved none
// of them is a stall, a lower objective is a step back, a new best true
// objective resets the counters and saves the basis.
void check_progress_phase2(dual_work &w) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_CONT) {
    const double delta = w.curobj - w.curobj_last;
    const double ad = std::fabs(delta), scale = kProgTol3 * std::fabs(w.curobj);
    const int window = p->toldeg - p->olddeg;
    const double iters = p->iter - p->olditer;
    const bool flat = (ad < scale && ad < kProgTol2) || ad < kProgTol;
    const bool pstuck =
        (w.sumpinf_last - p->sumpinf < kProgTol && p->npinf >= w.npinf_last) ||
        (w.sumpinf_best >= 0 && p->npinf >= w.npinf_best && p->sumpinf + kProgTol > w.sumpinf_best);
    const bool dstuck = w.sumdinf_last - w.sumdinf < kProgTol;
    if (flat && pstuck && dstuck) {
      const int k = ++p->nnoimp;
      if (k % 10 == 1 && k > 10) {
        if (0.95 * iters > window || k > 100) {
          // Not explained by degenerate pivots.
          p->badnum += 1;
          dual_ratrange_step(w);
          if (p->badnum >= 5) give_up(w);
          p->nnoimp = 0;
          dperturb(w, 1);
        } else {
          dperturb(w, 2);
        }
      } else if (k % 5 == 1 && k > 5 && window == iters) {
        dperturb(w, 2);
      } else {
        prepert(w);
      }
    } else if (-delta > scale || -delta > kProgTol) {
      count_worse(w, 10, false);
    } else {
      if (w.truobj - w.curobj_best > kProgTol) {
        // A new best true objective: the run is moving again.
        p->nworse = p->badnum = p->nnoimp = 0;
        w.curobj_best = w.truobj;
        dual_save_curbas(w);
      }
      prepert(w);
    }
  }
  record_last(w);
  log_progress_status(w);
}

// Phase 3 (artificial bounds): the objective test of phase 2 with a
// tolerance step on numerical stalls, then, on a primal feasible basis, the
// confirmation of optimality at the dual tolerance the run started with.
void check_progress_phase3(dual_work &w, double cepsin) {
  pglp *p = w.p;
  if (p->xstat == PXSTAT_CONT) {
    const double delta = w.curobj - w.curobj_last;
    const double ad = std::fabs(delta), scale = kProgTol3 * std::fabs(w.curobj);
    const double iters = p->iter - p->olditer;
    const int window = p->toldeg - p->olddeg;
    const bool flat = ad < scale || ad < kProgTol;
    const bool pstuck =
        (w.sumpinf_last - p->sumpinf < kProgTol && p->npinf >= w.npinf_last) ||
        (w.sumpinf_best >= 0 && p->npinf >= w.npinf_best && p->sumpinf + kProgTol > w.sumpinf_best);
    const bool dstuck = w.sumdinf_last - w.sumdinf < kProgTol;
    if (flat && pstuck && dstuck) {
      const int k = p->nnoimp + 1;
      if (k % 10 == 1 && k > 10) {
        if (0.95 * iters > window || k > 100) {
          p->nnoimp = 0;
          p->badnum += 1;
          dual_ceps_step(w, 10.0, __LINE__);
          dual_ratrange_step(w);
          if (p->badnum >= 5) give_up(w);
          dperturb(w, 1);
        } else {
          p->nnoimp = k;
          dperturb(w, 2);
        }
      } else {
        p->nnoimp = k;
        prepert(w);
      }
    } else if (w.curobj_last - w.curobj > scale) {
      count_worse(w, 20, false);
    } else {
      if (p->sumpinf < w.sumpinf_best - p->reps) {
        p->nworse = p->badnum = p->nnoimp = 0;
        w.sumpinf_best = p->sumpinf;
      }
      if (w.truobj - w.curobj_best > p->ceps) {
        p->nworse = p->badnum = p->nnoimp = 0;
        w.curobj_best = w.truobj;
        dual_save_curbas(w);
      }
      prepert(w);
    }
  }
  record_last(w);
  if (p->npinf == 0) {
    // Optimal only when no dual infeasibility remains, no row waits in the
    // candidate list, and the basis is dual feasible at the entry tolerance
    // when the tolerance was raised during the run.
    if (w.ndinf > 0 || w.ncinf > 0 || (cepsin < p->ceps && !check_if_feas_ceps(w, cepsin)))
      give_up(w);
    else
      dset_xstat(w, PXSTAT_OPT, __LINE__);
  }
  log_progress_status(w);
}

// Raises the LU relative pivot threshold by 0.02 (never above 0.9) and, when
// asked, the primal feasibility tolerance tenfold within its limits.
void dual_tighten(dual_work &w, int with_reps) {
  pglp *p = w.p;
  double piv = p->mkweps;
  ZQI_lu_get_dpar(p, 1103, &piv);
  {
    double nv = piv + 0.02;
    if (nv <= 0.9 && nv >= p->mkweps) {
      ZQI_lu_set_dpar(p, 1103, nv);
      p->mkweps = nv;
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : new _mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                 p->logch, p->nfactor, p->iter, nv, p->fiter, p->rcond, p->cond2est, "dual",
                 __LINE__);
    }
  }
  if (with_reps) {
    double r = 10 * p->reps;
    if (r >= p->repsmin && r <= p->repsmax) {
      p->reps = r;
      if (p->prtfg > 0)
        ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                 "\n%c%6d %8.0f : new reps:%e (factor:%e), file=%s(%d)", p->logch, p->nfactor,
                 p->iter, r, 10.0, "dual", __LINE__);
    }
    p->reps0 = p->reps;
  }
}
