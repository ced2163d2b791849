// Numerical safeguards of the simplex: basis condition estimates, expanding
// and condition-based tolerances, bound backups and truncation, shift
// removal and the reset of pricing weights.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// Keeps a simplex record numerically usable by changing its tolerances, bounds, basis and pricing
// weights in place. The condition estimate works through solves with the current factorisation;
// the check built on it may refactor, raise a factorisation parameter or fall back to the identity
// basis. The tolerance setters move reps, ceps and pvteps relative to their base values, and an
// expanding cycle that reaches its base restarts only when fiter is 0. Shift removal copies the
// backup bounds back, so clb0 and cub0 must hold the intended bounds by then.
constexpr double kEps = 2.220446049250313e-16;

char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

// A negative nnz marks a dense vector stored by position in val. Otherwise ind lists the nonzeros,
// and their values are read by position from xval when it is set, or by list slot from val.
void dense_of(const svec *v, int n, std::vector<double> &out) {
  out.assign(n, 0.0);
  if (v->nnz < 0) {
    for (int i = 0; i < n; ++i) out[i] = v->val[i];
  } else {
    for (int k = 0; k < v->nnz; ++k) out[v->ind[k]] = v->xval ? v->xval[v->ind[k]] : v->val[k];
  }
}

bool internal_run(const glp *g) {
  const ZQmodel *m = g->model;
  return m && m->SplexPam_ && (m->SplexPam_->inNLPsub || m->SplexPam_->inMultistart);
}

}  // namespace

// Estimates the one-norm of the inverse of B by Hager's iteration, alternating solves with B and
// its transpose, then multiplies by the one-norm of B. Each trial vector has one-norm 1, so up to
// rounding the result is a lower bound of the true condition number. Overwrites svec_m3 and
// svec_m4.
int zqi_get_basis_cond1est(glp *g) {
  int st = ZQI_lu_stat(g);
  // No solve is tried in these states; 1e29 lies above the limits used by zqi_check_condest, and
  // bnorm1 keeps its previous value.
  if (st == 1 || st == 3) {
    g->cond1est = 1e29;
    return 0;
  }
  const int m = g->m;
  if (m <= 0) {
    g->cond1est = 1;
    g->bnorm1 = 0;
    return 0;
  }
  svec *x = g->svec_m3, *y = g->svec_m4;
  std::vector<double> xd(m, 1.0 / m), yd;
  double t = 0, prev_t = -1;
  int prev_k = -1;
  for (int pass = 0; pass < 5; ++pass) {
    for (int i = 0; i < m; ++i) x->val[i] = xd[i];
    x->nnz = -1;
    y->nnz = 0;
    ZQI_lu_ftran(g, x, y, 0);
    dense_of(y, m, yd);
    double tt = 0;
    for (double v : yd) tt += std::fabs(v);
    // A pass that does not enlarge the norm ends the search before t is overwritten, so t keeps
    // the best value found.
    if (pass > 0 && !(tt > prev_t)) break;
    t = tt;
    // The sign vector is the gradient of the one-norm at yd, with zero counted as positive: (2, 0,
    // -3) gives (1, 1, -1).
    for (int i = 0; i < m; ++i) y->val[i] = yd[i] >= 0 ? 1.0 : -1.0;
    y->nnz = -1;
    x->nnz = 0;
    ZQI_lu_btran(g, y, x);
    dense_of(x, m, xd);
    int k = 0;
    for (int i = 1; i < m; ++i)
      if (std::fabs(xd[i]) > std::fabs(xd[k])) k = i;
    // The same unit vector would only repeat the previous solve.
    if (k == prev_k) break;
    std::fill(xd.begin(), xd.end(), 0.0);
    xd[k] = 1.0;
    prev_t = t;
    prev_k = k;
  }
  // The one-norm of B is its largest absolute column sum: columns (1, -2) and (3, 0.5) give 3 and
  // 3.5, so bn is 3.5.
  double bn = 0;
  for (int p = 0; p < m; ++p) {
    const lu_spcol &c = g->col[g->rbas[p]];
    double s = 0;
    for (int e = 0; e < c.len; ++e) s += std::fabs(c.val[e]);
    bn = std::max(bn, s);
  }
  g->bnorm1 = bn;
  g->cond1est = t * bn;
  return 0;
}

// Returns the factorisation status, or 0 after the fallback to the identity. The flag behind
// fallback is only ever set to 1, so the caller must clear it first. With a null pointer an
// unstable basis is logged but kept.
int zqi_check_condest(glp *g, int *fallback) {
  ZQmodel *md = g->model;
  int eta = ZQI_lu_eta_size(g), st = ZQI_lu_stat(g);
  ZQlogmod(md, g->prtfg, "\nChecking condest of B (psize=%d, stat=%d) ...", eta, st);
  // Accumulated updates are folded into a fresh factorisation first, so that the estimate
  // describes B itself.
  if (eta > 0 || st == 5) {
    ZQlogmod(md, g->prtfg, "\nFactoring B ...");
    g->factor_head.clear();
    ZQI_lu_fact(g);
    st = ZQI_lu_stat(g);
  }
  bool unstable = false;
  if (st != 0) {
    if (g->prtfg) {
      ZQlogmod(md, g->prtfg, "\nWARNING: Factorization failed. ");
      ZQlogmod(md, g->prtfg, " rcond(B)   : %g", g->rcond);
      ZQlogmod(md, g->prtfg, " cond2est(B): %g", g->cond2est);
      ZQlogmod(md, g->prtfg, " cond4est(B): %g", g->cond4est);
      ZQlogmod(md, g->prtfg, " rank       : %d (%d)", ZQI_lu_get_rank(g), g->m);
    }
    if (g->basrecov != 2 && st == 1) {
      int nf = 0, na = 0;
      st = recover_basis2(g, &nf, &na);
    }
    if (st == 0 || st == 2 || st == 4) return st;
    unstable = true;
  } else {
    ZQlogmod(md, g->prtfg, "\nComputing condest of B ...");
    zqi_get_basis_cond1est(g);
    if (g->prtfg) {
      ZQlogmod(md, g->prtfg, " cond1est(B): %g", g->cond1est);
      ZQlogmod(md, g->prtfg, " cond2est(B): %g", g->cond2est);
      ZQlogmod(md, g->prtfg, " cond4est(B): %g", g->cond4est);
    }
    // A cond1est between 1e15 and 1e20 needs cond2est to agree: 1e17 with a cond2est of 1e12 still
    // passes.
    unstable = g->cond1est > 1e20 || (g->cond1est > 1e15 && g->cond2est > 1e15);
    if (!unstable) {
      double gv = g->mkweps;
      bool touch = false;
      // Worse conditioning asks for a larger mkweps, and a larger current value is never lowered:
      // 3e8 gives at least 0.1825, 2e12 at least 0.375.
      if (g->cond1est > 1e10 && g->cond1est < 1e15) {
        gv = std::max(gv, 0.375);
        touch = true;
      } else if (g->cond1est > 1e7 && g->cond1est < 1e10) {
        gv = std::max(gv, 0.1825);
        touch = true;
      }
      if (touch && gv >= 0.001 && gv <= 0.9) {
        int rc = ZQI_lu_set_dpar(g, 1103, gv);
        g->mkweps = gv;
        if ((rc == 0 || rc == ZQERR_ILLEGAL_NULL_POINTER) && g->prtfg)
          ZQlogmod(md, dev_trace_level(md, g->prtfg),
                   "\n%c%6d %8.0f : new mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                   tagc(g), g->nfact, g->iter, gv, g->fiter, g->rcond, g->cond2est, "safeguards",
                   __LINE__);
      }
      return st;
    }
  }
  ZQlogmod(md, g->prtfg, " (*unstable*)");
  if (!fallback) return st;
  ZQlogmod(md, g->prtfg,
           "\nWARNING: current basis is ill-conditioned, falling back to identity matrix (I)");
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  *fallback = 1;
  // Tolerances adapted to the abandoned basis are dropped, and the identity has condition number
  // exactly 1.
  g->ceps = g->ceps0;
  g->reps = g->reps0;
  g->cond1est = 1;
  return 0;
}

int zqi_get_basis_condGest(glp *g) {
  ZQmodel *md = g->model;
  double lm = 0, sm = 0;
  char LM[] = "LM", SM[] = "SM";
  int e1 = ZQgetBasisEigs(md, LM, &lm, nullptr, 1, 0, 0, 0);
  if (e1)
    ZQlogmod(md, g->prtfg, "\nWARNING: failed to compute eig(LM), err:%d", e1);
  else
    ZQlogmod(md, g->prtfg, "\neig(LM): %.8e", lm);
  int e2 = ZQgetBasisEigs(md, SM, &sm, nullptr, 1, 0, 0, 0);
  if (e2) {
    ZQlogmod(md, g->prtfg, "\nWARNING: failed to compute eig(SM), err:%d", e2);
    // This error code replaces the small eigenvalue by machine epsilon, so an lm of 1 gives about
    // 4.5e15.
    if (e2 == 2016) sm = kEps;
  } else {
    ZQlogmod(md, g->prtfg, "\neig(SM): %.8e", sm);
  }
  g->condGest = sm != 0 ? std::fabs(lm / sm) : 1e30;
  ZQlogmod(md, g->prtfg, "\ncondGest(B): %.8e", g->condGest);
  return e1 > e2 ? e1 : e2;
}

// While expanding, reps grows by repsinc per call but never passes reps0. With reps0 1e-6, repsinc
// 1e-8 and reps 9.95e-7, the next step would pass the base, so reps stays put until a call with
// fiter 0 restarts the cycle and removes the shifts.
void zqi_set_dynreps(glp *g) {
  if (g->oprf_b[1] && g->dualmode == 0) {
    // With expfrq 500 and expmax 3, iteration 1501 switches expansion off, and the same call goes
    // on to the fixed tolerance below.
    if (g->expfrq > 0 && g->iter / g->expfrq > g->expmax) g->oprf_b[1] = 0;
  }
  if (g->oprf_b[1] && g->dualmode == 0) {
    double r = g->reps + g->repsinc;
    if (r <= g->reps0) {
      g->reps = r;
      return;
    }
    if (g->fiter == 0) {
      zqi_init_expcyc(g);
      zqi_remove_pshifts(g);
    }
    return;
  }
  g->reps = g->reps0;
  // With expfrq 4 this holds at factorisations 1, 6, 11 and so on; with expfrq 0 the remainder is
  // always 0 and it never holds.
  if (g->fiter == 0 && g->expfrq >= 0 && g->nfact % (g->expfrq + 1) == 1 && g->oprf_b[0] &&
      g->nshift)
    zqi_remove_pshifts(g);
}

void zqi_set_dynceps(glp *g) {
  if (g->oprf_b[1] && g->dualmode == 1) {
    if (g->expfrq > 0 && g->iter / g->expfrq > g->expmax) g->oprf_b[1] = 0;
  }
  if (g->oprf_b[1] && g->dualmode == 1) {
    double c = g->ceps + g->cepsinc;
    if (c <= g->ceps0) {
      g->ceps = c;
    } else if (g->fiter == 0) {
      zqi_init_expcyc(g);
      if (g->ndshift) zqi_remove_dshifts(g);
    }
  } else {
    g->ceps = g->ceps0;
    if (g->fiter == 0 && g->expfrq >= 0 && g->nfact % (g->expfrq + 1) == 1 && g->oprf_b[0])
      zqi_remove_dshifts(g);
  }
  if (g->oprf_b[13]) {
    // Scales ceps with the size of the reduced costs: an rdcnorm of 5000 turns 1e-6 into 5e-6,
    // within ceps_min and ceps_max. A result at the floor leaves ceps unchanged.
    double c = std::min(g->ceps_max, std::max(g->ceps_min, g->rdcnorm * g->ceps / 1000));
    if (c > g->ceps_min) {
      g->ceps = c;
      ZQlogmod(g->model, dev_trace_level(g->model, g->prtfg),
               "\n%c%6d %8.0f : set ceps:%e, fiter=%d, file=%s(%d)", tagc(g), g->nfact, g->iter,
               g->ceps, g->fiter, "safeguards", __LINE__);
    }
  }
}

// The pivot tolerance tightens as fiter grows. With pvteps0 1e-7, fiter 12 gives 1e-4, 6 to 10
// give 1e-5, and fiter 0 within the first 100 iterations gives 1e-8.
void zqi_set_dynpvteps(glp *g) {
  if (g->fiter > 10)
    g->pvteps = 1000 * g->pvteps0;
  else if (g->fiter >= 6)
    g->pvteps = 100 * g->pvteps0;
  else if (g->fiter >= 1)
    g->pvteps = g->pvteps0;
  else
    g->pvteps = g->iter > 100 ? g->pvteps0 : 0.1 * g->pvteps0;
}

void zqi_do_eps2cond(glp *g) {
  if (internal_run(g)) g->oprf_b[10] = 1;
  if (!(g->state & GLP_STATE_REOPT) || g->oprf_b[10]) return;
  const ZQmodel *md = g->model;
  if (!md || !md->sol) return;
  // Rounds the expected relative error up to a power of ten, capped at 0.1: a cond1est of 1e12
  // gives 2.2e-4, e becomes -3 and v 1e-3.
  double e = std::floor(std::log10(g->cond1est * kEps)) + 1;
  double v = std::pow(10.0, std::min(-1.0, e));
  double c = std::max(g->ceps, v) + 4.440892098500626e-16;
  double r = std::max(g->reps, v) + 4.440892098500626e-16;
  // Both tolerances must exceed the infeasibilities stored in the solution, otherwise neither is
  // changed.
  if (c > md->sol->dinfeas && r > md->sol->pinfeas) {
    ZQlogmod(g->model, g->prtfg, "\nTemporarily switching to cond(B) based reps=%g, ceps=%g", r, c);
    g->reps = r;
    g->ceps = c;
    g->state |= GLP_STATE_CONDTOL;
  }
}

void zqi_undo_eps2cond(glp *g) {
  g->reps = g->reps0;
  g->ceps = g->ceps0;
  // Looser tolerances may have hidden infeasibilities, so a feasibility check is requested, but a
  // pending request or a final status is not overwritten.
  if (g->wfact == WFACT_NO && g->xstat == XSTAT_CONT) {
    g->wfact = WFACT_CHKFSB;
    spx_trace_wfact(g, WFACT_CHKFSB, "safeguards", __LINE__, false);
  }
  g->state &= ~GLP_STATE_CONDTOL;
}

int zqi_backup_bnds(glp *g) {
  const int N = g->n + g->m;
  if (N <= 0) return 0;  // an empty record may have no bound arrays at all
  std::memcpy(g->clb0, g->clb, sizeof(double) * N);
  std::memcpy(g->cub0, g->cub, sizeof(double) * N);
  return 0;
}

int zqi_restore_bnds(glp *g) {
  const int N = g->n + g->m;
  if (N <= 0) return 0;
  std::memcpy(g->clb, g->clb0, sizeof(double) * N);
  std::memcpy(g->cub, g->cub0, sizeof(double) * N);
  return 0;
}

// Leaves the backup alone, so a later zqi_restore_bnds undoes the clipping unless the bounds are
// backed up again.
int zqi_truncate_bnds(glp *g) {
  const int N = g->n + g->m;
  for (int j = 0; j < N; ++j) {
    if (g->clb[j] < -g->bndinf) g->clb[j] = -g->bndinf;
    if (g->cub[j] > g->bndinf) g->cub[j] = g->bndinf;
  }
  return 0;
}

int zqi_remove_pshifts(glp *g) {
  const int N = g->n + g->m;
  if (g->nshift) {
    ++g->nshiftrm;
    ZQlogmod(g->model, g->prtfg,
             "\nWARNING: removing %d shifts, wfact:%d, nloop:%d, cnt:%d, |shift|=%g", g->nshift,
             g->wfact, g->nloop, g->nshiftrm, vec_absmax(g->shift, N, "double", 0));
  }
  // Runs even when nshift is 0 and discards every bound change since the backup, not just the
  // shifts.
  zqi_restore_bnds(g);
  std::memset(g->shiftmask, 0, sizeof(int) * N);
  std::memset(g->shift, 0, sizeof(double) * N);
  g->nshift = 0;
  return 0;
}

int zqi_remove_dshifts(glp *) { return 0; }

int zqi_backup_objv(glp *g, double *target) {
  if (target) std::memcpy(target, g->objv, sizeof(double) * (g->n + g->m));
  return 0;
}

int zqi_restore_objv(glp *g, const double *source) {
  if (source) std::memcpy(g->objv, source, sizeof(double) * (g->n + g->m));
  return 0;
}

int zqi_reset_norms(glp *g, int restore) {
  const int m = g->m, N = g->n + g->m;
  if (g->pricemode == 1 && g->dweight) {
    for (int i = 0; i < m; ++i)
      g->dweight[i] = (g->iter != 0 && g->dweight_bak) ? g->dweight_bak[i] : 1.0;
  } else if (g->pricemode == 2 && g->pweight) {
    if (g->ppricing == 1 || g->ppricing == 2 || g->ppricing == -1) {
      for (int j = 0; j < N; ++j) g->pweight[j] = g->cbas[j] >= 0 ? 0.0 : 1.0;
    } else if (g->ppricing == 3) {
      for (int j = 0; j < N; ++j) g->pweight[j] = g->cbas[j] >= 0 ? 0.0 : g->col[j].len;
    }
    g->wreset = 5000;
  }
  ++g->nnormreset;
  // Comes last, so backed-up weights, where present, replace the ones just reset.
  if (restore) zqi_restore_pertold(g);
  return 0;
}

void zqi_restore_pertold(glp *g) {
  const int m = g->m, N = g->n + g->m;
  if (g->dualmode) {
    if (g->refw && g->refw_bak) std::memcpy(g->refw, g->refw_bak, sizeof(double) * N);
    if (g->dweight && g->dweight_bak) std::memcpy(g->dweight, g->dweight_bak, sizeof(double) * m);
  } else {
    if (g->pweight && g->pweight_bak) std::memcpy(g->pweight, g->pweight_bak, sizeof(double) * N);
    if (g->rhsper && g->rhsper_bak) std::memcpy(g->rhsper, g->rhsper_bak, sizeof(double) * m);
  }
}

void zqi_verify_objrow_bas(glp *g) {
  if (!(g->state & GLP_STATE_OBJROW) || !g->objrowon || (g->state & GLP_STATE_POLISH_SWITCH))
    return;
  const int m = g->m, n = g->n;
  // The objective row's variable is the last column, or the last slack under GLP_STATE_OBJCUT, and
  // must be basic in the last position. With n 5 and m 3, v is 4 or 7 and the position is 2.
  int v = (g->state & GLP_STATE_OBJCUT) ? n + m - 1 : n - 1;
  if (g->cbas[v] != m - 1) zqi_assign_basic2row(g, v, m - 1);
}
