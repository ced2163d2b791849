// Pivot selection of one primal iteration: price, form the entering column,
// run the ratio test, set aside candidates that fail (for this iteration
// only) and price again, and decide what happens when no acceptable pair
// exists: a refactorisation with its reason, optimality, infeasibility,
// unboundedness or a method switch.
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

// Times variable j entered among the newest `depth` history entries.
int search_pivj(const pglp *p, int depth, int j) {
  const phist &h = p->simhist;
  if (h.count < depth) depth = h.count - 10;
  int cnt = 0;
  for (int k = 0; k < depth; ++k) {
    const phist_entry *e = h.back(k);
    if (e && e->pivj == j) ++cnt;
  }
  return cnt;
}

void reject(pglp *p, char code, int *nrej) {
  int j = p->pivj;
  if (p->prtfg & 0x80)
    ZQlogmod(p->mdl, 1,
             "\n%c%6d %8.0f :getpj loop rejecting pivj=%d, pivi=%d, pivcn=%e, pivcl=%d, "
             "cbas[pivj]=%d, npinf=%d(%c), ndinf=%d, numsp=%d, psize=%d",
             p->logch, p->nfactor, p->iter, j, p->pivi, p->pivcn, p->pcolnz, p->cbas[j], p->npinf,
             code, p->ndinf, p->nsuper, p->fiter);
  if (p->cbas[j] > -5 && p->cbas[j] < 0) p->cbas[j] -= 5;
  *nrej += 1;
}

}  // namespace

// Cycling test on the newest entry: its entering variable entered or left at
// least `thr` times among the last `depth` pivots.
int psimhist_chkcyc(const pglp *p, int depth, int thr) {
  const phist &h = p->simhist;
  const phist_entry *e0 = h.back(0);
  if (!e0 || e0->pivj < 0 || h.count > p->iter + 1) return -1;
  int in = 0, out = 0;
  for (int k = 0; k < depth && k < h.count; ++k) {
    const phist_entry *e = h.back(k);
    if (e->pivj == e0->pivj) ++in;
    if (e->vleave == e0->pivj || (e->pivi == -1 && e->pivj == e0->pivj)) ++out;
  }
  if (in >= thr || out >= thr) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1,
               "\n%c%6d %8.0f : WARNING: cycling of pivot %d detected, pvteps=%e, kcycle=%d, "
               "fiter=%d..",
               p->logch, p->nfactor, p->iter, e0->pivj, p->pvteps, p->kcycle, p->fiter);
    return e0->pivj;
  }
  return -1;
}

int pgetpj(pglp *p) {
  int result = 0;
  if (p->dynpvt) {
    int f = p->fiter;
    double fac = f > 10 ? 1000.0 : (f >= 6 ? 100.0 : ((f >= 1 || p->iter > 100) ? 1.0 : 0.1));
    p->pvteps = p->pvteps0 * fac;
    if (p->pvteps < p->pvtepsmin) p->pvteps = p->pvtepsmin;
  }
  p->scannedfull = 0;
  p->rdcj = 1e30;
  p->spxflags &= ~PSPX_XRAYTRY;
  p->pivflags &= ~0x2;
  if ((p->nnoimp || p->nworse) && psimhist_chkcyc(p, 50, p->kcycle) >= 0) {
    p->pivflags |= 0x2;
    p->kcycle += 1;
  }
  const int psize = p->fiter;
  int smark = -1;  // variable set aside for repeating its bound flip
  for (;;) {       // selections; a repeated flip starts a new one
    int nrej = 0, ninf = 0;
    std::vector<int> &cyc = p->rcand_i;  // cycle suspects (the ratio test leaves it zeroed)
    int ncyc = 0;
    int forced = -1;  // a randomly drawn cycle suspect replaces the pricing
    bool restored = false;
    for (int guard = 0; guard < 4 * (p->n + p->m) + 10; ++guard) {
      if (forced >= 0) {
        p->pivj = forced;
        p->pivi = -2;
        p->rdcj = p->dj[forced];
        forced = -1;
      } else {
        p->pivj = -1;
        p->pivi = -2;
        pchuzc(p);
      }
      bool decided = false;
      while (p->pivj >= 0) {
        int j = p->pivj;
        if (pgetcol(p, j) != 0) {
          reject(p, 'G', &nrej);
          break;
        }
        if ((p->pivflags & 0x2) && search_pivj(p, 20, j) > 0) {
          if (ncyc < p->m) cyc[ncyc++] = j;
          reject(p, 'C', &nrej);
          break;
        }
        int pos = pchuzr2(p);
        if (pos == -3) {
          reject(p, p->npinf > 0 ? 'I' : 'U', &nrej);
          break;
        }
        const bool super = psuper_entering(p);
        // The bound the entering variable runs to: a superbasic variable may
        // move down.
        const bool open_end = super && p->pdir == 1 ? p->lb[j] <= -p->lpinf : p->ub[j] >= p->lpinf;
        if (p->dstep >= p->lpinf && open_end) {
          bool has_entries = p->colbeg[j + 1] > p->colbeg[j];
          if (has_entries) {
            if (p->npinf > 0) {
              ++ninf;
              reject(p, 'I', &nrej);
              break;
            }
            if (psize > 0) {
              if (p->pertflag)
                premove_perturbation(p, __LINE__);
              else {
                p->pivj_xray = j;
                preq_wfact(p, WFACT_CHKUNB, __LINE__);
              }
            } else if (p->nsuper > 0) {
              reject(p, 'F', &nrej);
              break;
            } else if (p->pertflag) {
              premove_perturbation(p, __LINE__);
            } else if (p->altopt == 2) {
              // A ray leaves the optimal face: not a step of the enumeration.
              reject(p, 'R', &nrej);
              break;
            } else {
              p->pivj_xray = j;
              pset_xstat(p, PXSTAT_UNB, __LINE__);
            }
          } else if (p->nsuper == 0) {
            if (p->npinf > 0) {
              reject(p, 'R', &nrej);
              break;
            }
            if (p->pertflag)
              premove_perturbation(p, __LINE__);
            else {
              p->pivj_xray = j;
              if (psize > 0)
                preq_wfact(p, WFACT_CHKUNB, __LINE__);
              else
                pset_xstat(p, PXSTAT_UNB, __LINE__);
            }
          }
        } else if (super) {
          const double v = p->superval[p->nsuper - 1];
          if ((p->pdir == 1 && p->dstep > v - p->lb[j]) ||
              (p->pdir == 0 && p->dstep > p->ub[j] - v))
            p->pivi = -1;
        } else if (p->ub[j] < p->lpinf && p->dstep > p->ub[j] - p->lb[j]) {
          p->pivi = -1;
        }
        decided = true;
        break;
      }
      if (decided) break;
      if (p->pivj >= 0) continue;  // a candidate was set aside: price again
      // Restore the set-aside candidates.
      int left = nrej > 0 ? prestore_rejlist(p, nrej) : 0;
      restored = true;
      if (!(p->xstat == PXSTAT_CONT && p->nsuper == 0 && nrej > 0)) break;
      if (p->prtfg)
        ZQlogmod(p->mdl, 1,
                 "\n%c%6d %8.0f : WARNING: no pivots possible, dealing with %d post-rejections, "
                 "left=%d, (pivj=%d, pivi=%d) fiter=%d",
                 p->logch, p->nfactor, p->iter, nrej, left, p->pivj, p->pivi, p->fiter);
      if (psize > 0) {
        if (p->pertflag)
          premove_perturbation(p, __LINE__);
        else if (p->npinf > 0)
          preq_wfact(p, WFACT_CHKFSB, __LINE__);
        else {
          p->pivj_xray = -1;
          preq_wfact(p, WFACT_CHKUNB, __LINE__);
        }
        break;
      }
      if (p->scannedfull) {
        // Price everything once more, excluded columns included, before the
        // decision.
        if (p->prtfg)
          ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : WARNING: reperforming a full-pricing, pvteps=%g..",
                   p->logch, p->nfactor, p->iter, p->pvteps);
        if (p->nexclude != 0) punexclude_all(p);
        if (p->dnormmode == 2) {
          pdscanfull(p);
          p->pivj = p->dvxj;
        } else {
          ppscanfull(p);
        }
      }
      auto random_retry = [&]() {
        std::uniform_int_distribution<int> dist(0, ncyc - 1);
        int k = dist(p->rng);
        if (k == 0 && ncyc >= 2) k = dist(p->rng);
        forced = cyc[k];
        if (p->prtfg & 0x80)
          ZQlogmod(
              p->mdl, dev_trace_level(p->mdl, 1),
              "\n%c%6d %8.0f :WARNING: reject_cyc=%u, icyc=%d, randomized pivj=%d, file=%s(%d)",
              p->logch, p->nfactor, p->iter, static_cast<unsigned>(ncyc), k, forced,
              "primal_pivot_select", __LINE__);
        for (int q = 0; q < ncyc; ++q) cyc[q] = 0;
        p->pivflags &= ~0x2;
        nrej = ninf = ncyc = 0;
        restored = false;
      };
      // Infeasible while the run is not yet feasible, else unbounded.
      const bool infeasible = p->npinf > 0;
      const int claim = infeasible ? PXSTAT_INF : PXSTAT_UNB;
      if (left > 0) {
        if (ncyc > 0) {
          random_retry();
          continue;
        }
        if (nrej == ninf || left == nrej) {
          if (p->prtfg)
            ZQlogmod(p->mdl, 1,
                     "\n%c%6d %8.0f : WARNING: %d (%d inf) rejections indicates %s, left:%d..",
                     p->logch, p->nfactor, p->iter, nrej, ninf,
                     infeasible ? "infeasibility" : "unboundedness", left);
          pset_xstat(p, claim, __LINE__);
          result = 1;
        } else {
          pset_xstat(p, PXSTAT_SWITCH, __LINE__);
          result = 2;
        }
      } else if (p->pertflag) {
        premove_perturbation(p, __LINE__);
      } else if (ncyc > 0) {
        random_retry();
        continue;
      } else {
        pset_xstat(p, claim, __LINE__);
        result = 1;
      }
      p->pivj = -1;
      p->pivi = -2;
      break;
    }
    for (int q = 0; q < ncyc; ++q) cyc[q] = 0;
    // Candidates set aside during a selection that ended with a pivot are
    // released before the pivot.
    if (nrej > 0 && !restored) prestore_rejlist(p, nrej);
    if (result != 0) {
      p->pivi = -2;
      if (p->pivflags & 0x2) preq_wfact(p, WFACT_CYCLING, __LINE__);
      return result;
    }
    // Before the pivot.
    p->vleave = -2;
    p->cbasin = -9;
    if (p->pivi == -1 && p->pivj >= 0) {
      const phist_entry *e = p->simhist.back(0);
      if (e && e->pivj == p->pivj && e->pivi == -1) {
        if (p->fiter > 0) {
          preq_wfact(p, WFACT_CYCLING, __LINE__);
        } else if (p->altopt != 2) {
          // The same flip again on a fresh factorisation: the variable sits out
          // and the selection starts over.
          int one = 0;
          reject(p, 'S', &one);
          smark = p->pivj;
          continue;
        } else {
          p->pivj = -1;
          p->pivi = -2;
        }
      }
    }
    break;
  }  // selections
  if (smark >= 0 && p->cbas[smark] < -5 && p->pivj < 0 && p->pivi == -2 && p->wfact == WFACT_NO &&
      p->xstat == PXSTAT_CONT) {
    // Nothing but the repeated flip can move: no final status can be read
    // from this basis while that variable sits out, so the other method
    // continues when a switch is left.
    p->cbas[smark] += 5;
    if (p->dpswitch < 3) {
      p->dpswitch += 1;
      pset_xstat(p, PXSTAT_SWITCH, __LINE__);
      if (p->pivflags & 0x2) preq_wfact(p, WFACT_CYCLING, __LINE__);
      return 2;
    }
  }
  if (p->pivi >= 0 && p->pivj >= 0 && p->xstat != PXSTAT_UNB) zqi_spx_ppivot_bassta(p);
  if (p->wfact == WFACT_NO) {
    if (p->pivi == -2 && p->xstat == PXSTAT_CONT) {
      if (psize > 0) {
        int r = pcheckterm(p);
        if (r) return r;
      } else if (p->pertflag) {
        premove_perturbation(p, __LINE__);
      } else if (p->npinf > 0) {
        pset_xstat(p, PXSTAT_INF, __LINE__);
      } else if (p->ndinf > 0) {
        pset_xstat(p, PXSTAT_UNB, __LINE__);
      } else {
        pset_xstat(p, PXSTAT_OPT, __LINE__);
      }
    } else if (p->pivi == -1 && p->pivj >= 0) {
      zqi_spx_ppivot_swing(p);
    } else if (p->pivi >= 0 && p->pivj >= 0) {
      zqi_spx_ppivot_step(p);
    }
  } else if (p->pivi >= 0 || p->pivi == -1) {
    // A refactorisation was requested: no pivot this iteration.
    p->pivi = -2;
  }
  // The enumeration of alternative optima checks every basis it reaches on
  // a fresh factorisation.
  if (p->altopt == 2 && p->wfact == WFACT_NO) preq_wfact(p, WFACT_CHKOPT, __LINE__);
  if (p->pivflags & 0x2) preq_wfact(p, WFACT_CYCLING, __LINE__);
  return 0;
}
