// Following basis changes with the factorisation: LU updates, refactorisation
// with its judgement, the three recovery methods of a singular basis, and
// the saved bases with the pivot-history rollback.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"

// Keeps the LU factors in step with the changing basis. ZQI_spx_bupdate updates them after a pivot
// or, once wfact holds a reason, refactors; an update that turns singular or runs out of space
// leaves such a reason for the next call. ZQI_spx_refactor first undoes what the reason calls for,
// then factors, judges the result by its condition figures and sends a singular one to one of
// three recoveries. These draw on the basis saved after a good factorisation and on the pivot
// history, which is rolled back entry by entry.
const char *const szWFACT_[14] = {
    "WFACT_NO",      "WFACT_INIT",    "WFACT_REFACT", "WFACT_MAXDMERGE", "WFACT_CHKOPT",
    "WFACT_CHKFSB",  "WFACT_NUMERR",  "WFACT_CHKUNB", "WFACT_PHASECHG",  "WFACT_ENDPERT",
    "WFACT_DENSETA", "WFACT_LUSPACE", "WFACT_BUPERR", "WFACT_CYCLING"};
// Indexed by xstat; entries 2, 3 and 5 are the statuses whose results the read-out functions give.
const char *const szXSTAT_[11] = {"XSTAT_NA",       "XSTAT_CONT",  "XSTAT_OPT",     "XSTAT_INF",
                                  "XSTAT_INFORUNB", "XSTAT_UNB",   "XSTAT_ITERLIM", "XSTAT_SWITCH",
                                  "XSTAT_TIMELIM",  "XSTAT_CTRLC", "XSTAT_CUTOFF"};

namespace {

// 2^-52. An rcond below it condemns the factors, after an update as well as after a
// refactorisation.
constexpr double kEps = 2.220446049250313e-16;
// 2^-26, the square root of kEps. Below it ZQI_spx_refactor consults the condition estimates.
constexpr double kTwo26 = 1.4901161193847656e-8;
// 2^52, the reciprocal of kEps, is the limit for the condition estimates.
constexpr double kTwo52 = 4503599627370496.0;
constexpr const char *kModule = "basis_update.cpp";

char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

void set_wfact(glp *g, int code, int line, bool buperr) {
  // The trace prints nwfact[code] + 1, so it has to run before the count goes up.
  spx_trace_wfact(g, code, kModule, line, buperr);
  g->wfact = code;
  ++g->nwfact[code];
}

// -1 stands for an empty history and for none at all.
int top_of(const glp *g) { return g->simhist ? g->simhist->top : -1; }

// Undoes the last pivot recorded in the record's members and rejects the
// entering variable.
void undo_last_pivot(glp *g) {
  // pivi -2 or a negative pivj means that there is no pivot to undo. Other negative values of pivi
  // stand for a bound swing, which left the basis heading alone.
  if (g->pivi == -2 || g->pivj < 0) return;
  if (g->pivi < 0) {
    int &s = g->cbas[g->pivj];
    if (s == -1)
      s = -2;
    else if (s == -2)
      s = -1;
  } else {
    // The leaving variable gets its position back and the entering one its earlier status. rhsf
    // follows the bounds of the variable now in that position.
    g->cbas[g->vleave] = g->pivi;
    g->rbas[g->pivi] = g->vleave;
    g->cbas[g->pivj] = g->pivbas;
    double lb = g->clb[g->vleave];
    g->rhsf[g->pivi] = (lb <= -g->inf || lb >= g->inf) ? 'F' : 'N';
  }
  if (g->prtfg & 0x100)
    ZQlogmod(g->model, g->prtfg,
             "\n%c%6d %8.0f :Previous basis is restored, pivi:%d, in:%d, out:%d (rej:%d)", tagc(g),
             g->nfact, g->iter, g->pivi, g->vleave, g->pivj, 1);
  // Without the rejection, pricing could choose the same column again at once.
  zqi_reject_col(g, g->pivj, kModule, __LINE__);
}

void reset_nnb(glp *g) {
  if (g->dualmode && spx_methods.reset_nnb) spx_methods.reset_nnb(g);
}

// Row weights all 1, or column weights 1 for structurals and 0 for slacks.
void reset_weights_plain(glp *g) {
  if (g->pricemode == 1 && g->dweight)
    for (int i = 0; i < g->m; ++i) g->dweight[i] = 1;
  if (g->pricemode == 2 && g->pweight)
    for (int j = 0; j < g->n + g->m; ++j) g->pweight[j] = j < g->n ? 1 : 0;
}

// Unlike spx_factor, this leaves factor_head empty even on success and counts a failed attempt in
// nfact too.
int factor_now(glp *g, int *count) {
  if (count) ++*count;
  g->factor_head.clear();
  int rc = ZQI_lu_fact(g);
  ++g->nfact;
  g->nupd = 0;
  g->fiter = 0;
  if (rc == 0) g->nobasis = 0;
  return rc;
}

}  // namespace

void spx_trace_wfact(glp *g, int code, const char *file, int line, bool buperr) {
  if (g->prtfg <= 0) return;
  const char *base = file ? std::strrchr(file, '/') : nullptr;
  base = base ? base + 1 : (file ? file : "");
  // -99 is printed when there is no entering variable.
  int cb = g->pivj >= 0 ? g->cbas[g->pivj] : -99;
  // This refreshes an outdated infeasibility count in the record, so tracing can change npinf and
  // npinf_due.
  const int npinf = spx_record_npinf(g);
  ZQlogmod(g->model, dev_trace_level(g->model, g->prtfg),
           "\n%c%6d %8.0f : new wfact(%d):%s (#cnt:%d), fiter=%d, npinf=%d, ndinf=%d, cbas=%d, "
           "pivj=%d, pivi=%d, vleave=%d, rdc=%g, top=%d, ceps=%g, reps=%g, mkweps=%g, pvteps=%g, "
           "file=%s(%d) %s%s %s",
           tagc(g), g->nfact, g->iter, code, szWFACT_[code], g->nwfact[code] + 1, g->fiter, npinf,
           g->ndinf, cb, g->pivj, g->pivi, g->pivi < 0 ? -1 : g->vleave, g->pivrdc, top_of(g),
           g->ceps, g->reps, g->mkweps, g->pvteps, base, line, npinf == 0 ? "(PF)" : "",
           g->ndinf == 0 ? "(DF)" : "", buperr ? "(*BERR)" : "");
}

int ZQI_spx_bupdate(glp *g) {
  if (g->wfact != WFACT_NO) return ZQI_spx_refactor(g);
  // A bound swing replaces no basic column, so the factors still fit.
  if (g->pivi < 0) return 0;
  return ZQI_spx_pupdate(g);
}

int ZQI_spx_pupdate(glp *g) {
  // The factors are about to leave the remembered heading, whether or not the update succeeds.
  g->factor_head.clear();
  int rc = ZQI_lu_update(g);
  g->rcond = ZQI_lu_get_rcond(g);
  int eta = ZQI_lu_eta_size(g);
  // Out of memory is returned without a reason in wfact, since refactoring is no answer to it.
  if (rc == 2) return 2;
  if (rc == 4) {
    if (g->prtfg)
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f :WARNING: LU update returned CLU_OUT_OF_SPACE, pivj=%d", tagc(g),
               g->nfact, g->iter, g->pivj);
    set_wfact(g, WFACT_LUSPACE, __LINE__, false);
    return 4;
  }
  if (rc == 1) {
    if (g->prtfg)
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f :WARNING: LU update returned CLU_SINGULAR, pivj=%d, rcond:%g, m=%d, "
               "rank=%d, ratrange=%d",
               tagc(g), g->nfact, g->iter, g->pivj, g->rcond, g->m, ZQI_lu_get_rank(g),
               g->ratrange);
    set_wfact(g, WFACT_BUPERR, __LINE__, true);
    return 1;
  }
  // Reaching refactfrq is treated like running out of space, so the next ZQI_spx_bupdate
  // refactors. The reason is set directly, without a trace or a count in nwfact.
  if (eta >= g->refactfrq) {
    g->wfact = WFACT_LUSPACE;
    return 4;
  }
  if (rc != 0) return rc;
  ++g->nupd;
  // The update went through, but factors this close to singular are reported like a singular
  // update.
  if (g->rcond < kEps) {
    if (g->prtfg & 0x100) {
      g->cond2est = ZQI_lu_get_condest(g, 2);
      g->cond4est = ZQI_lu_get_condest(g, 4);
      // The fresh estimate settles a pending one. Both estimates are computed here only when
      // detailed tracing is on.
      g->cond4_due = 0;
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f : WARNING: too small rcond:%g, cond2est:%g, fiter=%d, pivi=%d, "
               "pivj=%d, vleave:%d, %s(%d)",
               tagc(g), g->nfact, g->iter, g->rcond, g->cond2est, g->fiter, g->pivi, g->pivj,
               g->vleave, kModule, __LINE__);
    }
    set_wfact(g, WFACT_BUPERR, __LINE__, true);
    return 1;
  }
  return 0;
}

// Returns 0 when usable factors exist at the end, also after a successful recovery. Otherwise 1
// means still singular, 2 out of memory, 3 numeric error and 4 out of space, in the order of the
// message table below.
int ZQI_spx_refactor(glp *g) {
  ZQmodel *md = g->model;
  const int reason = g->wfact;
  g->fiter = 0;
  // Reasons 4 to 7 are the optimality, feasibility and unboundedness checks and numeric errors.
  // They call for the unaltered problem, so excluded columns return and shifts are removed.
  if (reason >= 4 && reason <= 7) {
    if (g->nexclude) zqi_unexclude_allcol(g);
    if (g->nshift) zqi_remove_pshifts(g);
  }
  // This has to precede the undo steps below, whose own rejections must stay in force.
  if (g->nreject) zqi_unreject_allcol(g);
  // Counts refactorisations down: starting from 3, the third one releases the rejected rows.
  // Columns are looked at again because the row hook ran in between.
  if (g->refcount > 0 && --g->refcount == 0) {
    if (spx_methods.unreject_allrow) spx_methods.unreject_allrow(g);
    if (g->nreject) zqi_unreject_allcol(g);
  }
  if (reason == WFACT_BUPERR) {
    if (g->pivi != -2 && g->pivj >= 0) {
      // Goes back over the pivot held in the record and then over the top entry of the history,
      // rejecting the entering column of each.
      undo_last_pivot(g);
      zqi_restore_prevbas(g, 1);
    }
    g->pivj = -1;
    g->pivi = 0;
    reset_nnb(g);
  } else if (reason == WFACT_NUMERR && (g->state & GLP_STATE_RESTORE_ON_ERR)) {
    if (g->umode_b2)
      zqi_restore_bestbas(g);
    else
      zqi_restore_oldbas(g);
    // One restore per request: without clearing the bit, the next numeric error would go back
    // again.
    g->state &= ~GLP_STATE_RESTORE_ON_ERR;
    g->pivj = -1;
    g->pivi = 0;
  }
  g->npcand = ZQI_lu_npcand(g);
  g->factor_head.clear();
  int rc = ZQI_lu_fact(g);
  // h is the verdict and may become 1 although the LU code is 0; flag records that a condition
  // figure, not the LU code, decided.
  int h = rc, flag = 0;
  // A good rcond skips the estimates. With rcond 1e-10, a cond2est of 1e9 passes, 1e13 brings in
  // the further check and cond1est, and 1e16 fails at once.
  if (g->rcond < kTwo26) {
    if (g->cond2est > kTwo52) {
      if (g->prtfg & 0x100)
        ZQlogmod(md, g->prtfg,
                 "\n%c%6d %8.0f : WARNING: too high cond2est:%g, fiter=%d, pivi=%d, pivj=%d, "
                 "vleave:%d, %s(%d)",
                 tagc(g), g->nfact, g->iter, g->cond2est, g->fiter, g->pivi, g->pivj, g->vleave,
                 kModule, __LINE__);
      h = 1;
      flag = 1;
    } else if (g->cond2est > 1e12) {
      h = zqi_check_condest(g, nullptr);
      if (g->cond1est > kTwo52) {
        h = 1;
        flag = 1;
      }
    }
  }
  if (g->rcond < kEps) {
    h = 1;
    flag = 1;
  }
  ++g->nfact;
  g->nupd = 0;
  g->wfact = WFACT_NO;
  if (h == 0) {
    g->nobasis = 0;
    if (g->dualmode && g->dpickrow) {
      if (g->dpickrow > 1 && (g->prtfg & 0x100))
        ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f :Warning: reset dpickrow = 1", tagc(g), g->nfact,
                 g->iter);
      // dpickrow may have been raised by earlier recoveries; good factors bring it back to 1.
      g->dpickrow = 1;
    }
    // These factors have passed, so their basis becomes the one to fall back on.
    ZQI_spx_save_curbas(g, &g->oldbas);
  } else if (h == 1) {
    if (g->prtfg)
      ZQlogmod(md, g->prtfg,
               "\n%c%6d %8.0f :WARNING: LU factorz returned CLU_SINGULAR(%d), recovering (pivj=%d, "
               "rcond:%g, m=%d, rank=%d, top:%d, ratrange:%d), bhash:%llx",
               tagc(g), g->nfact, g->iter, flag, g->pivj, ZQI_lu_get_rcond(g), g->m,
               ZQI_lu_get_rank(g), top_of(g), g->ratrange,
               static_cast<unsigned long long>(g->bhash));
    int method = g->basrecov;
    // Going back to the same saved basis again and again leads nowhere, so after more than seven
    // uses, or more than one with a very poor cond1est, method 2 takes over. It needs rc 1 because
    // it works from the dependencies a singular factorisation reports.
    if (method == 1 && rc == 1 &&
        (g->oldbas.nused > 7 || (g->oldbas.nused > 1 && g->cond1est > kTwo52))) {
      method = 2;
      if (g->prtfg)
        ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : Switched to basis recovery method %d", tagc(g),
                 g->nfact, g->iter, method);
    }
    // ratrange goes down one step per recovery and not below 2, so 4 becomes 3, then 2, and stays
    // there.
    if (g->ratrange - 1 >= 2 && g->ratrange - 1 <= g->ratrange0) {
      int ierr = ZQI_lu_set_ipar(g, 1000, g->ratrange - 1);
      if (ierr == 0) {
        if (g->prtfg)
          ZQlogmod(md, dev_trace_level(md, g->prtfg),
                   "\n%c%6d %8.0f : new ratrange:%d (old:%d), ierr=%d, file=%s(%d)", tagc(g),
                   g->nfact, g->iter, g->ratrange - 1, g->ratrange, ierr, kModule, __LINE__);
        --g->ratrange;
      }
    }
    // v starts from mkweps in case the query leaves it unset. Each recovery adds 0.02, up to 0.9:
    // 0.1 becomes 0.12.
    double v = g->mkweps;
    ZQI_lu_get_dpar(g, 1103, &v);
    v += 0.02;
    if (v <= 0.9 && v >= g->mkweps) {
      ZQI_lu_set_dpar(g, 1103, v);
      g->mkweps = v;
      if (g->prtfg)
        ZQlogmod(md, dev_trace_level(md, g->prtfg),
                 "\n%c%6d %8.0f : new _mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                 tagc(g), g->nfact, g->iter, v, g->fiter, g->rcond, g->cond2est, kModule, __LINE__);
    }
    int nf = 0, aux = 0, res;
    if (method <= 1) {
      if (g->dualmode) {
        // In the dual, method 1 raises dpickrow by one, or starts it at 2 from zero.
        if (g->dpickrow) {
          ++g->dpickrow;
          if (g->prtfg & 0x100)
            ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f :Warning: increased dpickrow = %d", tagc(g),
                     g->nfact, g->iter, g->dpickrow);
        } else {
          g->dpickrow = 2;
        }
      }
      res = recover_basis1(g, &nf);
    } else if (method == 3) {
      res = recover_basis3(g, &nf, &aux);
    } else {
      res = recover_basis2(g, &nf, &aux);
    }
    static const char *const fails[] = {
        "", "\n%c%6d %8.0f : Singularity persists during basis recovery. ",
        "\n%c%6d %8.0f : Ran out of memory during basis recovery, quiting...",
        "\n%c%6d %8.0f : Numeric error during basis recovery. ",
        "\n%c%6d %8.0f : Ran out of space during basis recovery, quiting..."};
    if (res == 0) {
      if (g->prtfg & 0x100)
        ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : Stable basis is constructed, #nrolls:%d, top:%d",
                 tagc(g), g->nfact, g->iter, aux, top_of(g));
      std::snprintf(g->label, sizeof g->label, " basis recovery (%d) ", method);
      // A recovered basis is accepted only if its count is right; otherwise the result becomes a
      // numeric error and the saved basis is not replaced.
      if (countbas(g, g->label) != 0) {
        res = 3;
      } else {
        ZQI_spx_save_curbas(g, &g->oldbas);
      }
      // Shortens the refactorisation interval, even when the count has failed.
      zqi_adjust_param(g);
    } else if (res >= 1 && res <= 4 && (g->prtfg & 0x100)) {
      ZQlogmod(md, g->prtfg, fails[res], tagc(g), g->nfact, g->iter);
    }
    // The recovery's result replaces the singular verdict.
    h = res;
  }
  ZQI_lu_get_iinfo(g, 21502, &g->luinfo1);
  ZQI_lu_get_iinfo(g, 21503, &g->luinfo2);
  return h;
}

// Returns to the saved basis and factors it. Without a basis in place there is nothing to recover,
// so the weights are reset and 0 is returned.
int recover_basis1(glp *g, int *nfact) {
  if (g->nobasis) {
    reset_weights_plain(g);
    return 0;
  }
  if (int rc = zqi_restore_oldbas(g)) return rc;
  // Gives up once refactfrq is down to refactmin, or before the first iteration. The saved
  // statuses are already back in the record by then.
  if (g->refactmin >= g->refactfrq || g->iter == 0) return 3;
  int rc = factor_now(g, nfact);
  if (rc == 0) {
    zqi_reset_prgstats(g);
    return 0;
  }
  // A singular result is reported as 3 here, so the caller does not see 1 from this method.
  return (rc == 2 || rc == 4) ? rc : 3;
}

// Keeps the current basis and replaces its dependent columns by slacks until it factors. nart
// receives the number of slacks brought in.
int recover_basis2(glp *g, int *nfact, int *nart) {
  if (g->nobasis) {
    reset_weights_plain(g);
    return 0;
  }
  // The dependent rows and positions exist only after a factorisation that ended singular; another
  // state is passed back as it is.
  int st = ZQI_lu_stat(g);
  if (st != 1) return st;
  ZQmodel *md = g->model;
  const char *name = "zqi_restore_artbas";
  int rc = 1;
  while (rc == 1) {
    if (g->prtfg & 0x100)
      ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : %s: Pivoting in artificials...", tagc(g), g->nfact,
               g->iter, name);
    int k = 0;
    ZQI_lu_sing_num(g, &k);
    // Singular without a reported dependency would repeat the loop with nothing changed.
    if (k < 1) {
      ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : %s: Warning -- no dependent rows/cols were found.",
               tagc(g), g->nfact, g->iter, name);
      ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : %s: Terminating with numerical error.", tagc(g),
               g->nfact, g->iter, name);
      rc = 3;
      break;
    }
    for (int q = 0; q < k; ++q) {
      int r = -1, p = -1;
      ZQI_lu_sing_idx(g, &r, &p, q);
      if (r < 0 || r >= g->m || p < 0 || p >= g->m) {
        rc = 3;
        break;
      }
      // The slack of dependent row r replaces whatever is basic at position p: with n = 10, r = 2
      // and p = 4, variable 12 takes position 4.
      g->pivj = g->n + r;
      g->vleave = g->rbas[p];
      g->pivi = p;
      // A slack that is basic already cannot enter, which means the reported dependency does not
      // fit this basis.
      if (g->cbas[g->pivj] >= 0 || zqi_spx_baschg(g, g->pivj, g->vleave, -1, nullptr) != 0) {
        g->pivj = -1;
        g->pivi = -2;
        rc = 3;
        break;
      }
      if (g->prtfg & 0x100)
        ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : %s: pivout=%6d, pivin=%6d at row=%6d", tagc(g),
                 g->nfact, g->iter, name, g->vleave, g->pivj, r);
      // Each exchange counts as an iteration and goes into the history like an ordinary pivot.
      g->iter += 1;
      simhist_update(g, g->simhist);
    }
    // The breaks above leave just the inner loop; this one keeps a half-repaired basis from being
    // factored.
    if (rc == 3) break;
    if (nart) *nart += k;
    rc = factor_now(g, nfact);
    if (g->prtfg)
      ZQlogmod(md, g->prtfg, "\n%c%6d %8.0f : pivoted-in %d artificial vars, rank:%d (%d)", tagc(g),
               g->nfact, g->iter, k, ZQI_lu_get_rank(g), g->m);
    if (rc == 0) {
      // The basis was changed outside pricing, so the progress figures and norms no longer apply
      // to it.
      zqi_reset_prgstats(g);
      zqi_reset_norms(g, 0);
    } else if (rc == 1) {
      ZQlogmod(
          md, g->prtfg,
          "\n%c%6d %8.0f :%s: Repaired basis is still singular... Adding more artificial vars...",
          tagc(g), g->nfact, g->iter, "recover_basis2");
    }
  }
  if (g->prtfg) {
    ZQlogmod(md, g->prtfg, "\n Basis recovery (2) terminated (retval=%d). ", rc);
    ZQlogmod(md, g->prtfg, " rcond(B)   : %g", g->rcond);
    ZQlogmod(md, g->prtfg, " cond2est(B): %g", g->cond2est);
    ZQlogmod(md, g->prtfg, " cond4est(B): %g", ZQI_lu_cond4est(g));
  }
  return rc;
}

// Rolls the pivots back to the previous factorisation and factors there, with ratrange set to 2
// for stability.
int recover_basis3(glp *g, int *nfact, int *nroll) {
  if (g->nobasis) {
    reset_weights_plain(g);
    return 0;
  }
  ZQmodel *md = g->model;
  undo_last_pivot(g);
  int steps = 0;
  // If the history does not reach back far enough, the saved basis is used instead and nroll is
  // left untouched.
  if (zqi_restore_prevfac(g, &steps) < 0) return recover_basis1(g, nfact);
  if (g->ratrange != 2 && g->ratrange0 > 1) {
    int ierr = ZQI_lu_set_ipar(g, 1000, 2);
    if (g->prtfg)
      ZQlogmod(md, dev_trace_level(md, g->prtfg),
               "\n%c%6d %8.0f : set ratrange:%d (old:%d), ierr=%d, file=%s(%d)", tagc(g), g->nfact,
               g->iter, 2, g->ratrange, ierr, kModule, __LINE__);
    if (ierr == 0) g->ratrange = 2;
  }
  int rc = factor_now(g, nfact);
  if (rc == 0) {
    g->pivj = -1;
    g->pivi = 0;
    zqi_reset_norms(g, 0);
  } else if (g->prtfg & 0x100) {
    const char *msg = rc == 1   ? "\n%c%6d %8.0f : Repaired basis is still singular... "
                      : rc == 2 ? "\n%c%6d %8.0f : Out-of-memory during basis recovery. "
                                : "\n%c%6d %8.0f : Numeric error during basis recovery. ";
    ZQlogmod(md, g->prtfg, msg, tagc(g), g->nfact, g->iter);
  }
  // The one added stands for the pivot undone before the rollback.
  if (nroll) *nroll = steps + 1;
  return rc;
}

// Copies the statuses with the weights and right-hand-side perturbation that belong to them.
// Without a status array nothing is saved and the result is still 0.
int ZQI_spx_save_curbas(glp *g, glp_savbas *bas) {
  const int N = g->n + g->m;
  if (!bas->stat) return 0;
  bas->hist_idx = top_of(g);
  bas->cond2est = g->cond2est;
  bas->rcond = g->rcond;
  bas->iter = g->iter;
  int diff = 0;
  for (int j = 0; j < N; ++j) {
    // Only nonbasic statuses are compared, since basic positions can be reordered without changing
    // the basis. The comparison has to come before the overwrite on the next line.
    if (bas->nused > 0 && g->cbas[j] < 0 && bas->stat[j] != g->cbas[j]) ++diff;
    bas->stat[j] = g->cbas[j];
  }
  if (g->refw && g->refw_bak) std::memcpy(g->refw_bak, g->refw, sizeof(double) * N);
  if (g->pricemode == 2 && g->pweight && g->pweight_bak)
    std::memcpy(g->pweight_bak, g->pweight, sizeof(double) * N);
  if (g->pricemode == 1 && g->dweight && g->dweight_bak)
    std::memcpy(g->dweight_bak, g->dweight, sizeof(double) * g->m);
  if (g->rhsper && g->rhsper_bak) std::memcpy(g->rhsper_bak, g->rhsper, sizeof(double) * g->m);
  if (diff) {
    // nused counts the restores since the saved basis last changed. An unchanged basis keeps its
    // count, which lets ZQI_spx_refactor notice that it is going in circles.
    bas->nused = 0;
  } else if (bas->nused > 0) {
    if (g->prtfg & 0x100)
      ZQlogmod(
          g->model, g->prtfg,
          "\n%c%6d %8.0f :WARNING: current basis already the fallback basis, top:%d, bhash=%llx",
          tagc(g), g->nfact, g->iter, top_of(g), 0ULL);
    return 0;
  }
  if (g->prtfg & 0x100)
    ZQlogmod(g->model, g->prtfg,
             "\n%c%6d %8.0f :Saved current basis as the %s basis, top:%d, cond2est:%g, rcond:%g, "
             "bhash=%llx",
             tagc(g), g->nfact, g->iter, bas->kind == 0 ? "fallback" : "best", top_of(g),
             g->cond2est, g->rcond, 0ULL);
  return 0;
}

int zqi_restore_bas(glp *g, glp_savbas *bas) {
  const int N = g->n + g->m;
  // Both counters go up even when no statuses are stored.
  ++bas->nused;
  ++bas->ncalls;
  g->state |= GLP_STATE_RESTORED;
  if (!bas->stat) return 0;
  for (int j = 0; j < N; ++j) {
    int s = bas->stat[j];
    // In phase 3 a saved nonbasic status may not suit the bounds now in force, so an infinite
    // bound overrides it. In the dual, bndinf already counts as infinite.
    if (s < 0 && g->dualphase == 3) {
      bool lfree = g->clb[j] <= -g->inf || (g->dualmode && g->clb[j] <= -g->bndinf);
      bool ufree = g->cub[j] >= g->inf || (g->dualmode && g->cub[j] >= g->bndinf);
      if (lfree)
        s = -3;
      else if (ufree)
        s = -1;
    }
    g->cbas[j] = s;
    // rbas is rebuilt from the saved positions, so it need not be saved itself.
    if (s >= 0 && s < g->m) {
      g->rbas[s] = j;
      if (!g->dualmode) g->rhsf[s] = g->clb[j] <= -g->inf ? 'F' : 'N';
    }
  }
  reset_nnb(g);
  g->bas_restored = 1;
  ZQlogmod(g->model, g->prtfg,
           "\n%c%6d %8.0f : restored fallback basis (#nused:%d, #ncalls:%d, iter-saved:%g, "
           "hist_idx:%d, cond2est:%g, rcond:%g, bhash:%llx)",
           tagc(g), g->nfact, g->iter, bas->nused, bas->ncalls, bas->iter, bas->hist_idx,
           bas->cond2est, bas->rcond, 0ULL);
  int rc = zqi_reset_norms(g, 1);
  if (g->nshift) zqi_remove_pshifts(g);
  // The result is that of the norm reset; removing the shifts does not affect it.
  return rc;
}

int zqi_restore_oldbas(glp *g) { return zqi_restore_bas(g, &g->oldbas); }
int zqi_restore_bestbas(glp *g) { return zqi_restore_bas(g, &g->bestbas); }

// Takes back the newest pivot in the history and returns the new top. With reject set, the column
// that had entered is barred from pricing.
int zqi_restore_prevbas(glp *g, int reject) {
  glp_hist *h = g->simhist;
  if (!h || h->top < 0) {
    if (g->prtfg & 0x100)
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f : WARNING: cannot rollback, no iterations were logged (top:%d)",
               tagc(g), g->nfact, g->iter, h ? h->top : -1);
    return -1;
  }
  // Once the ring has wrapped, tail marks the oldest entry, and going past it would read newer
  // pivots as older ones.
  if (h->nwrap > 0 && h->top == h->tail) {
    if (g->prtfg & 0x100)
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f : WARNING: cannot rollback, reached to tail:%d (top:%d)", tagc(g),
               g->nfact, g->iter, h->tail, h->top);
    return -1;
  }
  const glp_hist_entry &e = h->entries[h->top];
  if (e.pivi >= 0) {
    g->cbas[e.vleave] = e.pivi;
    g->rbas[e.pivi] = e.vleave;
    g->cbas[e.pivj] = e.pivbas;
    double lb = g->clb[e.vleave];
    g->rhsf[e.pivi] = (lb <= -g->inf || lb >= g->inf) ? 'F' : 'N';
  } else {
    // A negative pivi records a bound swing, which is its own inverse: -1 and -2 trade places.
    int &s = g->cbas[e.pivj];
    if (s == -1)
      s = -2;
    else if (s == -2)
      s = -1;
    else
      ZQlogmod(g->model, g->prtfg, "\nWARNING: swing bound cbas[%d]=%d, lb=%g, ub=%g", e.pivj, s,
               g->clb[e.pivj], g->cub[e.pivj]);
  }
  // The perturbation flag goes back to its state at that pivot.
  g->per = e.per;
  int in = e.vleave, out = e.pivj, pivi = e.pivi, pivbas = e.pivbas;
  // Steps back in the ring: from 0 to size - 1 once it has wrapped, so 99 for a size of 100, and
  // to -1 for empty before that.
  if (h->top == 0) {
    if (h->nwrap == 0) {
      h->top = -1;
    } else {
      h->top = h->size - 1;
    }
  } else {
    --h->top;
  }
  if (g->prtfg & 0x100)
    ZQlogmod(g->model, g->prtfg,
             "\n%c%6d %8.0f : Basis is rolled back to iter %g (top:%d), pivi:%d, in:%d, out:%d, "
             "pivbas=%d (rej:%d)",
             tagc(g), g->nfact, g->iter, h->top >= 0 ? h->entries[h->top].it : 0.0, h->top, pivi,
             in, out, pivbas, reject);
  if (reject) zqi_reject_col(g, out, kModule, __LINE__);
  return h->top;
}

// Takes back pivots until the start of the current factorisation is reached. nsteps receives the
// number of completed steps, and a negative result means that no usable point was reached.
int zqi_restore_prevfac(glp *g, int *nsteps) {
  glp_hist *h = g->simhist;
  int steps = 0;
  if (nsteps) *nsteps = 0;
  if (!h || h->top < 0) return -1;
  auto prev = [h](int idx) -> int {
    if (idx > 0) return idx - 1;
    return h->nwrap > 0 ? h->size - 1 : -1;
  };
  int e = h->top, q = prev(e);
  if (q < 0) return -1;
  bool failed = false;
  // fiter starts again at each factorisation, so an entry not smaller than its successor belongs
  // to an earlier one. With 0 1 2 0 1 2 3, the pivots at 3, 2 and 1 are undone and the second 0
  // stops the loop.
  while (h->entries[q].fiter < h->entries[e].fiter) {
    // Columns are rejected only for pivots made within the first three iterations after a
    // factorisation.
    int reject = h->entries[e].fiter < 3;
    if (zqi_restore_prevbas(g, reject) < 0) {
      failed = true;
      break;
    }
    ++steps;
    e = h->top;
    if (e < 0) break;
    q = prev(e);
    // Ends at the oldest entry, before zqi_restore_prevbas would refuse the step.
    if (q < 0 || (h->nwrap > 0 && e == h->tail)) break;
  }
  // Runs after a failed rollback too, since some pivots may already have been undone.
  zqi_reset_norms(g, 1);
  if (g->prtfg)
    ZQlogmod(g->model, g->prtfg,
             "\n%c%6d %8.0f : rolled back to previous fact in %d steps, top:%d, size:%d", tagc(g),
             g->nfact, g->iter, steps, h->top, h->size);
  reset_nnb(g);
  if (nsteps) *nsteps = steps;
  return failed ? -1 : h->top;
}

void zqi_reset_prgstats(glp *g) {
  g->pivj = -1;
  g->pivi = 0;
  if ((g->prtfg & 0x100) && g->per)
    ZQlogmod(g->model, dev_trace_level(g->model, g->prtfg),
             "\n%c%6d %8.0f : removing perturbation(%d), file=%s(%d)", tagc(g), g->nfact, g->iter,
             g->nper, kModule, __LINE__);
  g->bas_restored = 1;
  g->per = 0;
  // getObjective returns prgstat3 for status 3, so it reads 1e30 until a new figure is stored.
  g->prgstat1 = g->prgstat2 = g->prgstat3 = g->prgstat4 = 1e30;
  g->prgcnt = 0;
}

void zqi_adjust_param(glp *g) {
  // Lowers the interval by 10 only if it stays at or above refactmin: with a minimum of 20, 35
  // becomes 25 and then stays.
  if (g->refactfrq - 10 >= g->refactmin) {
    g->refactfrq -= 10;
    if (g->prtfg)
      ZQlogmod(g->model, dev_trace_level(g->model, g->prtfg),
               "\n%c%6d %8.0f : new refactfrq:%d (change:%d), fiter=%d, file=%s(%d)", tagc(g),
               g->nfact, g->iter, g->refactfrq, -10, g->fiter, kModule, __LINE__);
  }
}
