// Between the LP drivers and the two simplex methods: one solve with its
// error mapping and unscaled re-solve, unscaling, warm re-solve of the
// resident work record, and manual basis changes.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "model/model.h"
#include "simplex/glp.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

// Process-wide count of warm re-solves, for the log line; atomic because
// environments may re-solve in parallel threads.
std::atomic<int> g_reopt_calls{0};

// Whether an optimum found on the scaled problem also holds in unscaled space:
// the basic values within their bounds by `reps`, the nonbasic reduced costs
// of the right sign by `ceps` (the record's base tolerances). Both are
// measured from the record's scaled values and factors; a variable whose
// factor is large amplifies a violation the scaled tolerance let through.
bool unscaled_optimum_holds(const glp *g) {
  const int m = g->m, n = g->n, N = n + m;
  if (!g->xbar || !g->rdc || !g->rscal || !g->cscal || g->nobasis) return true;
  const double reps = g->reps0 > 0 ? g->reps0 : 1e-7;
  const double ceps = g->ceps0 > 0 ? g->ceps0 : 1e-7;
  const double os = g->oscal > 0 ? g->oscal : 1.0;
  // The record's arrays in locals: read through the record, each would be
  // loaded again at every variable.
  const double *__restrict clb = g->clb, *__restrict cub = g->cub, *__restrict xbar = g->xbar;
  const double *__restrict rdc = g->rdc, *__restrict cscal = g->cscal, *__restrict rscal = g->rscal;
  const int *__restrict rbas = g->rbas, *__restrict cbas = g->cbas;
  const double inf = g->inf;
  // Value factor of variable k: x = f x' (structurals f = s, slacks 1/r).
  auto vf = [=](int k) { return k < n ? cscal[k] : 1.0 / rscal[k - n]; };
  for (int i = 0; i < m; ++i) {
    const int k = rbas[i];
    if (k < 0 || k >= N) continue;
    const double x = xbar[i];
    double v = 0;
    if (clb[k] > -inf && x < clb[k]) v = clb[k] - x;
    if (cub[k] < inf && x > cub[k]) v = x - cub[k];
    // A value within its bounds is no violation through any factor (0 times
    // a factor is 0, or not a number, neither above reps).
    if (v != 0 && v * vf(k) > reps) return false;
  }
  // The sign bit of a quotient or product is that of its operands together,
  // whatever their values: a reduced cost whose sign cannot break its bound
  // is passed over without the division (zeros and numbers that are not
  // numbers break none).
  const auto sign = [](double x) { return std::signbit(x); };
  const bool os_neg = sign(os);
  for (int k = 0; k < N; ++k) {
    const int s = cbas[k];
    if (s >= 0 || s == -4 || clb[k] == cub[k]) continue;
    // A slack's entry holds its row's dual y; its reduced cost is -a y with
    // a its single (unit) coefficient.
    const bool slack = k >= n;
    const bool flip = slack && !(g->col[k].len > 0 && g->col[k].val[0] < 0);
    const bool neg = sign(rdc[k]) != (sign(slack ? rscal[k - n] : cscal[k]) != (os_neg != flip));
    if ((s == -1 && !neg) || (s == -2 && neg)) continue;
    double d = rdc[k] / (vf(k) * os);
    if (slack) d *= flip ? -1.0 : 1.0;
    if ((s == -1 && d < -ceps) || (s == -2 && d > ceps) || (s == -3 && std::fabs(d) > ceps))
      return false;
  }
  return true;
}

int run_primal(glp *g) {
  auto fn = g->iusol ? spx_methods.psimplex_phase1_mode : spx_methods.psimplex;
  return fn ? fn(g) : -1;
}

// Converts the record's values and the superbasic list into the unscaled
// internal space (internal values of structurals x = s x', of slacks s'/r).
void unscale_values(glp *g) {
  const int m = g->m, n = g->n;
  auto factor = [g, n](int j) { return j < n ? g->cscal[j] : 1.0 / g->rscal[j - n]; };
  if (g->xbar && !g->nobasis)
    for (int p = 0; p < m; ++p) {
      int j = g->rbas[p];
      if (j >= 0 && j < n + m) g->xbar[p] *= factor(j);
    }
  for (int k = 0; k < g->nsbas; ++k) g->sbasval[k] *= factor(g->sbasidx[k]);
}

void print_stats(glp *g, bool reopt) {
  ZQmodel *md = g->model;
  int lv = g->prtfg ? g->prtfg : 1;
  double nf = g->nfact ? g->nfact : 1;
  int m = g->m, N = g->n + g->m;
  double mm = m > 1 ? static_cast<double>(m) * (m - 1) : 1.0;
  ZQlogmod(md, lv, "\niters/fact          = %8g", g->iter / nf);
  ZQlogmod(md, lv, "\npivrow (s/d)        = %8d/%-8d", g->svec_nm->nsparse, g->svec_nm->ndense);
  ZQlogmod(md, lv, "\npivcol (s/d)        = %8d/%-8d", g->svec_m1->nsparse, g->svec_m1->ndense);
  ZQlogmod(md, lv, "\nbinvi  (s/d)        = %8d/%-8d", g->svec_m2->nsparse, g->svec_m2->ndense);
  ZQlogmod(md, lv, "\nblist  (s/d)        = %8d/%-8d", g->svec_b->nsparse, g->svec_b->ndense);
  ZQlogmod(md, lv, "\ncalls to nrdcdiff   = %8d (%.1f per factor)", g->nrdcdiff, g->nrdcdiff / nf);
  ZQlogmod(md, lv, "\ncalls to full-pricer= %8d (%.1f iters per full-price)", g->nfullprice,
           g->iter / (g->nfullprice + 1));
  ZQlogmod(md, lv, "\npivcol.len (avr)    = %8.1f/%-8d", g->pcollen_sum / (g->iter + 0.001), m);
  ZQlogmod(md, lv, "\npcolal (last fact.) = %8.1f/%-8d (%4.2f)", g->avgftnz, m,
           m ? 100 * g->avgftnz / m : 0.0);
  ZQlogmod(md, lv, "\npivrow.len (avr)    = %8.1f/%-8d", g->prowlen_sum / (g->iter + 0.001), N);
  ZQlogmod(md, lv, "\nprowal (last fact.) = %8.1f/%-8d (%4.2f)", g->prowal_last, N,
           N ? 100 * g->prowal_last / N : 0.0);
  double it = g->iter ? g->iter : 1;
  ZQlogmod(md, lv, "\nbinvi (avr)         = %8.1f/%-8d", g->binvi_sum / it, m);
  ZQlogmod(md, lv, "\nbinvi-f (avr)       = %8.1f/%-8d", g->binvif_sum / it, m);
  int ln = ZQI_lu_num_lnonz(g), un = ZQI_lu_num_unonz(g), pn = ZQI_lu_num_pnonz(g);
  ZQlogmod(md, lv, "\nlnonz               = %8d (%4.2f)", ln, ln / mm);
  ZQlogmod(md, lv, "\nunonz               = %8d (%4.2f)", un, un / mm);
  ZQlogmod(md, lv, "\npnonz               = %8d (%4.2f)", pn,
           m ? static_cast<double>(pn) / m : 0.0);
  if (reopt)
    ZQlogmod(md, lv, "\nReopt exit status=%d, (#pivots=%g), bhash:%llx", g->xstat, g->iter,
             static_cast<unsigned long long>(g->bhash));
  std::fflush(stdout);
}

// Debug cross-check of an infeasible verdict (only under its debug bits):
// solve again with the external route and keep the model when that does not
// agree. The file is written into the current directory.
void cross_check_infeasible(glp *g, ZQmodel *model) {
  SplexPam *sp = model->SplexPam_;
  if (!sp || !(sp->lp_prtfg & 0x40000) || !(sp->profiler_level & 0x800) || !model->prof_counters ||
      g->xstat != XSTAT_INFEAS)
    return;
  static unsigned solve_count = 0;
  ++solve_count;
  sp->splex_use_external = 1;
  int status = 0;
  ZQoptimize(model, 0, &status);
  if (status != 3) {
    char name[64];
    std::snprintf(name, sizeof name, "falseinf%u.tvf", solve_count);
    ZQwriteTARVOFile(model, name);
    std::printf("\nWarning: exporting inconsistent model. Status: %d\n", status);
    std::fflush(stdout);
  }
  sp->splex_use_external = 0;
}

// Adds the profile of the factorisation engine that ran (the methods' own
// record when they ran on one) to the model's regions of the LU range.
void add_lu_profile(glp *g) {
  ZQprof_region *dst = g->prof ? g->prof : (g->model ? g->model->prof_regions : nullptr);
  if (!dst) return;
  glp_lu *lu = g->solver ? static_cast<glp_lu *>(g->solver) : static_cast<glp_lu *>(g);
  const slu_prof_entry *src = ZQI_lu_profiles(lu);
  const int cnt = ZQI_lu_num_profiled(lu);
  int first = 0, last = 0;
  ZQIprofGetModeRange(256, &first, &last);
  for (int k = 0; src && k < cnt && first + k <= last; ++k) {
    dst[first + k].ncalls += src[k].calls;
    dst[first + k].t_total += src[k].total;
  }
}

void show_profiles(glp *g, ZQmodel *model) {
  int first = 0, last = 0;
  ZQIprofGetModeRange(128, &first, &last);
  ZQIprofDisplay(model, first, last);
  ZQIprofGetModeRange(256, &first, &last);
  ZQIprofDisplay(model, first, last);
  (void)g;
}

}  // namespace

void spx_print_stats(glp *g, bool reopt) { print_stats(g, reopt); }

int zqi_spx_ret2err(glp *g, int code) {
  int err = 0;
  switch (code) {
    case 2:
      err = ZQERR_OUT_OF_MEMORY;
      break;
    case 3:
      err = ZQERR_NUMERIC_INSTABILITY;
      break;
    case 9:
      err = ZQERR_USER_INTERRUPT;
      break;
    case 10:
      err = ZQERR_SOLPOOL_FULL;
      break;
    case -1:
      err = ZQERR_NOT_SUPPORTED;  // no simplex method registered
      break;
    default:
      break;
  }
  if (err && g && g->model) g->model->err_optim = err;
  return err;
}

namespace {

// Factorises the record's final basis when the first run of a solve left
// that to a switch loop that did not take it over.
void finish_deferred_factor(glp *g) {
  if (g->defer_factor != 2) return;
  g->defer_factor = 0;
  if (g->m > 0 && spx_factor(g) == 0) g->wfact = WFACT_NO;
}

}  // namespace

int zqi_spx_solve(glp *g, ZQmodel *model, int method) {
  if (!g) return ZQERR_ILLEGAL_NULL_POINTER;
  spx_count_event(g->model, SPX_EVT_SOLVE, 1);
  int code;
  // A first run that ends in a switch hands its basis straight to the
  // switch loop below, whose end factorises the record's final basis: the
  // basis of the handover needs no factors of its own.
  g->defer_factor = 1;
  if (g->dualmode == 1)
    code = spx_methods.dsimplex ? spx_methods.dsimplex(g) : -1;
  else
    code = run_primal(g);
  if (g->defer_factor == 1) g->defer_factor = 0;
  if (int err = zqi_spx_ret2err(g, code)) {
    finish_deferred_factor(g);
    return err;
  }
  bool final_status =
      g->xstat == 2 || g->xstat == 6 || g->xstat == 8 || g->xstat == 9 || g->xstat == 10;
  if (method == 2 && !final_status) g->xstat = XSTAT_SWITCH;
  if (!(method == 2 && final_status)) {
    if (g->xstat == XSTAT_SWITCH) {
      int err = spx_methods.switch_loop ? spx_methods.switch_loop(g, 0) : ZQERR_NOT_SUPPORTED;
      finish_deferred_factor(g);
      if (err) return err;
    }
    if (g->xstat == 3 || g->xstat == 4 || g->xstat == 5) {
      const ZQstats *st = g->model ? g->model->stats : nullptr;
      bool empty = st && st->amin0 > 0 && st->amax0 / st->amin0 < 2.220446049250313e-16;
      if ((g->state & GLP_STATE_OBJROW) || empty) zqi_unscale_opt(g, 1, 0);
    }
    // An optimum of the scaled problem is cleaned up on the unscaled one
    // when it misses the tolerances there.
    if (g->xstat == XSTAT_OPT && g->scale && glp_bridge_runs_scaled(g) &&
        !unscaled_optimum_holds(g)) {
      if (int err = zqi_unscale_opt(g, 1, 0)) return err;
    }
  }
  finish_deferred_factor(g);
  if (g->proflevel & 2) add_lu_profile(g);
  if (model && spx_methods.install_sol) {
    if (int err = spx_methods.install_sol(g, model)) return err;
  }
  if (g->dynobjmode > 0) zqi_polish_basis(g, model);
  if (model && (g->proflevel & 1) && model->SplexPam_ && (model->SplexPam_->lp_prtfg & 0x1000))
    show_profiles(g, model);
  if (model) cross_check_infeasible(g, model);
  return 0;
}

int zqi_unscale_opt(glp *g, int reopt, int strict) {
  g->state &= ~GLP_STATE_SCALED;
  if (g->scale == 0) return 0;
  const int m = g->m, n = g->n;
  ZQlogmod(g->model, g->prtfg ? g->prtfg : 1, "\nUnscaling row and col structures");
  zqi_remove_pshifts(g);
  if (g->rscal && g->cscal) {
    unscale_values(g);
    for (int i = 0; i < m; ++i) {
      g->rhs[i] /= g->rscal[i];
      if (g->row) {
        lu_spcol &r = g->row[i];
        for (int e = 0; e < r.len; ++e)
          if (r.ind[e] < n) r.val[e] = r.val[e] / g->cscal[r.ind[e]] / g->rscal[i];
      }
    }
    for (int j = 0; j < n; ++j) {
      lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) c.val[e] = c.val[e] / g->cscal[j] / g->rscal[c.ind[e]];
      if (g->clb[j] > -g->inf) g->clb[j] *= g->cscal[j];
      if (g->cub[j] < g->inf) g->cub[j] *= g->cscal[j];
      if (g->clb0[j] > -g->inf) g->clb0[j] *= g->cscal[j];
      if (g->cub0[j] < g->inf) g->cub0[j] *= g->cscal[j];
      g->objv[j] = g->objv[j] / g->cscal[j] / g->oscal;
    }
    // The finite bounds of a slack (a range row's) follow its row factor.
    for (int i = 0; i < m; ++i) {
      const int k = n + i;
      for (double *b : {&g->clb[k], &g->cub[k], &g->clb0[k], &g->cub0[k]})
        if (*b != 0 && std::fabs(*b) < g->inf) *b /= g->rscal[i];
    }
    for (int i = 0; i < m; ++i) g->rscal[i] = 1;
    for (int j = 0; j < n; ++j) g->cscal[j] = 1;
  }
  g->scale = 0;
  // The methods' attached record holds the old matrix when it ran on the
  // scaled problem: the next run builds one from the unscaled record.
  if (glp_bridge_runs_scaled(g)) glp_bridge_release(g);
  // The factors belong to the scaled basis and the reduced costs to the
  // scaled costs: both must be recomputed before they are used again.
  if (g->wfact == WFACT_NO) g->wfact = WFACT_REFACT;
  g->recompute = 1;
  if (int rc = ZQI_spx_mscale(g)) return rc;
  if (!reopt) return 0;
  ZQlogmod(g->model, g->prtfg ? g->prtfg : 1, "\nReoptimizing unscaled model");
  g->dualmode = 0;
  g->xstat = XSTAT_CONT;
  g->wfact = WFACT_INIT;
  g->pricemode = 0;
  g->ppricing = 0;
  int code = spx_methods.psimplex ? spx_methods.psimplex(g) : -1;
  if (int err = zqi_spx_ret2err(g, code)) return err;
  if (g->xstat == XSTAT_SWITCH) {
    if (!spx_methods.switch_loop) return ZQERR_NOT_SUPPORTED;
    if (int err = spx_methods.switch_loop(g, 0)) return err;
  }
  if (strict) return g->xstat == XSTAT_OPT ? 0 : ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

int ZQsplexReoptimize(ZQmodel *model, int method) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  glp *g = model->glp_;
  if (!g) return ZQERR_INFO_NOT_AVAILABLE;
  model->err_optim = 0;
  int cnt = spx_count_event(model, SPX_EVT_REOPT, 1);
  SplexPam *sp = model->SplexPam_;
  g->ppartial = sp ? sp->lp_ppartial : g->ppartial;
  // The primal's phase-1 mode follows the model's IUSOL as it is now.
  if (sp) g->iusol = sp->solver_iusol;
  // So do the limits: a caller may set them per solve.
  spx_record_refresh_limits(g);
  if (g->bas_restored == 1) {
    g->nfact = 0;
    g->wfact = WFACT_REFACT;
  }
  bool talk = sp && (sp->lp_prtfg != 0 || sp->lp_printlevel > 0);
  const int reopt_no = g_reopt_calls.fetch_add(1);
  if (talk)
    ZQlogmod(model, 1,
             "\nReoptimizing model (rows:%d, cols:%d, nnz:%d, cnt:%d(%d), bh:%llx, itrlim:%g, "
             "timlim:%g) ... ",
             g->m, g->n, g->nnz, cnt, reopt_no, static_cast<unsigned long long>(g->bhash),
             g->itrlim, g->timlim);
  if (g->xstat != XSTAT_SWITCH) g->state &= ~0x10;
  for (int j = 0; j < g->n; ++j)
    if (g->cbas[j] == -4) g->cbas[j] = -1;
  for (int &w : g->nwfact) w = 0;
  if (g->xstat == XSTAT_ITRLIM) {
    g->xstat = XSTAT_CONT;
  } else {
    g->iter = 0;
    g->xstat = XSTAT_CONT;
    // Method 1 asks for the primal: a record the dual left behind would
    // otherwise run the dual again.
    g->dualmode = method != 1 ? 1 : 0;
  }
  g->dpswitch = 0;
  if (g->ppricing == -1) g->ppricing = 0;
  if (g->dpricing == -1) g->dpricing = 0;
  if (talk) ZQlogmod(model, 1, "\nSolving...");
  g->state |= GLP_STATE_REOPT;
  int rc = zqi_spx_solve(g, model, -1);
  g->state &= ~GLP_STATE_REOPT;
  if (g->xstat == XSTAT_CONT) {
    if (model->sol) model->sol->model_status = 14;
    if (sp) sp->spx_unfinished = 1;
  }
  if (sp && sp->lp_prtfg) {
    print_stats(g, true);
  } else if (sp && sp->lp_printlevel > 0 && model->sol) {
    lt_time now = lt_get_cputime();
    lt_time d = lt_diff_time(&now, &g->tstart);
    ZQlogmod(model, 1,
             "\nFinished solving, status:%d, Objval:%g, Iter:%g, Feas:(%e,%e) Time:%.2f (r)\n",
             model->sol->model_status, model->sol->pobj, g->iterbase + g->iter, model->sol->pinfeas,
             model->sol->dinfeas, static_cast<double>(d.seconds));
  }
  if (rc == ZQERR_OUT_OF_MEMORY) {
    freeglp(g);
    model->glp_ = nullptr;
  }
  return rc;
}

int zqi_spx_baschg(glp *g, int j, int k, int s, int *pos) {
  const int N = g->n + g->m;
  if (j < 0 || j >= N || k < 0 || k >= N) return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  if (g->cbas[k] < 0 || g->cbas[j] >= 0) return ZQERR_BAD_COLUMN_BASIS_STATUS;
  if (s < -4 || s > -1) return ZQERR_ERROR_IN_INPUT;
  int p = g->cbas[k];
  if (p >= g->m || g->rbas[p] != k) return ZQERR_INVALID_BASIS;
  g->rbas[p] = j;
  g->cbas[j] = p;
  if (k < g->n) {
    bool lfin = g->clb[k] > -1e30, ufin = g->cub[k] < 1e30;
    if (!lfin && !ufin)
      s = -3;
    else if (s == -2 && lfin && !ufin)
      s = -1;
  } else {
    s = -1;
  }
  g->cbas[k] = s;
  g->lastbas = s;
  if (pos) *pos = p;
  if (g->dualmode) {
    if (spx_methods.reset_nnb) spx_methods.reset_nnb(g);
  } else {
    g->rhsf[p] = 'N';
  }
  g->xstat = XSTAT_CONT;
  return 0;
}

void zqi_assign_basic2row(glp *g, int v, int p) {
  int q = g->cbas[v];
  if (q < 0 || p < 0 || p >= g->m) return;
  int w = g->rbas[p];
  g->cbas[v] = p;
  g->rbas[q] = w;
  if (w >= 0) g->cbas[w] = q;
  g->rbas[p] = v;
}

int zqi_spx_set_hiuflag(glp *g, int flag) {
  g->iusol = flag;
  return 0;
}

void zqi_init_expcyc(glp *g) {
  if (!g->oprf_b[1] || g->expfrq <= 0) return;
  if (g->dualmode == 0) {
    g->reps = 0.01 * g->reps0;
    g->repsinc = (0.99 * g->reps0 - g->reps) / g->expfrq;
  } else {
    g->ceps = 0.01 * g->ceps0;
    g->cepsinc = (0.99 * g->ceps0 - g->ceps) / g->expfrq;
  }
}
