// Local searches of the multistart search and its set of best solutions.
// After a trial population is scored, the best trial point of the run is
// kept (and filed into the pool when it is feasible), then one local NLP
// solve is spent on each trial point the filters pass: serially, on the
// worker models of the threads, or, in the collect mode, after first
// collecting the qualifying points. The pool, the outcome counters and the
// distance filter that reads the pool change under one lock, since filing
// can move the pool's arrays.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model_access.h"
#include "nlp/msw.h"
#include "nlp/nlp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kGrowPool = 10;  // pool records added when the pool is full
constexpr int kPowerCrashOn = 1, kPowerDerivOn = 2;

struct FilterCounts {
  int qualified = 0, filtered = 0, D = 0, M = 0, E = 0;
  void add(const FilterCounts &o) {
    qualified += o.qualified;
    filtered += o.filtered;
    D += o.D;
    M += o.M;
    E += o.E;
  }
};

bool by_pox(const MSW_point &a, const MSW_point &b) { return a.pox < b.pox; }

const double *row_weights(MSW_env *e) { return e->pool->msw->dual_max; }

// Slacks of the best trial point on the main model; false when they cannot
// be had or a row violates the model's NLP tolerance.
bool best_point_feasible(MSW_env *e, std::vector<double> &s) {
  ZQmodel *m = e->model;
  int errors = 0;
  ZQcalSlacks(m, e->best.x.data(), s.data(), &errors, 0, 0);
  if (errors > 0) return false;
  const double tau = m->NLPPam_->nlp_feastol;
  for (int i = 0; i < e->nrows; ++i) {
    const char t = m->contype[i];
    if ((t == 'E' && std::fabs(s[i]) > tau) || (t == 'L' && s[i] < -tau) ||
        (t == 'G' && s[i] > tau))
      return false;
  }
  return true;
}

// A record for pool slot q holding the feasible best trial point.
int file_record(MSW_env *e, int q, const std::vector<double> &s, double F) {
  KKT *p = e->pool;
  ZQmodel *m = e->model;
  int rc = 0;
  ZQsol *b = KKT_reserve_lp_slot(p, q, e->ncols, e->nrows, &rc);
  if (!b) return rc;
  const ZQsol *prev = q > 0 ? p->lp_blocks[q - 1] : m->sol;
  std::copy(e->best.x.begin(), e->best.x.end(), b->x);
  if (e->nrows > 0) std::copy(s.begin(), s.begin() + e->nrows, b->slack);
  std::fill(b->dj, b->dj + e->ncols, 0.0);
  if (e->nrows > 0) std::fill(b->y, b->y + e->nrows, 0.0);
  b->pobj = b->ipm_pobj = F;  // the objective and its second field
  b->model_status = b->basic_status = b->primal_status = ZQ_STATUS_FEASIBLE;
  b->dual_status = ZQ_STATUS_UNKNOWN;
  b->pinfeas = b->dinfeas = b->dobj = 0;
  if (prev) {
    b->bar_iter = prev->bar_iter;
    b->sim_iter = prev->sim_iter;
    b->nlp_iter = prev->nlp_iter;
    b->nfact_ok = prev->nfact_ok;
    b->nfact_stb = prev->nfact_stb;
    b->nfact = prev->nfact;
  }
  b->ncols = e->ncols;
  b->nrows = e->nrows;
  p->msw->hits[q] = 1;
  p->msw->radius[q] = 0;
  return 0;
}

// Step 4 of the best trial point: a feasible one is filed.
int file_best(MSW_env *e) {
  ZQmodel *m = e->model;
  KKT *p = e->pool;
  std::vector<double> s(static_cast<size_t>(e->nrows + 1));
  if (!best_point_feasible(e, s)) return 0;
  for (int i = 0; i < p->count; ++i)
    if (KKT_dist(e->msw_norm, e->best.x.data(), p->lp_blocks[i]->x, e->ncols) <= e->eucdist_thres) {
      if (msw_print_level(m) > 0)
        ZQlogmod(m, 1, "\nBest trial point is too close to a local solution. Skipping.");
      return 0;
    }
  const int q = p->count;
  const double F = e->pop.points[0].objval;
  if (int rc = file_record(e, q, s, F)) return rc;
  const double sg = e->objsense;
  int result = 0;
  if (sg * m->sol->msw_pobj >= sg * F) {
    m->sol->msw_pobj = F;
    if (e->usecutoff && sg * e->cutoff >= sg * F) {
      e->cutoff_hit = 1;
      result = ZQERR_USER_INTERRUPT;
    }
  }
  KKT_msw_stats *ms = p->msw;
  if (ms->best < 0) {
    ms->best = q;
  } else if (sg * p->lp_blocks[ms->best]->pobj > sg * F) {
    ms->best = q;
    ms->best_pass = e->nlocal - 1;
  }
  if (m->cb_progress && m->nworkers > 0 && timelapsed(m, e->tstart, MSW_LOC_NEWSOL, 1, -1.0) != 0)
    result = ZQERR_USER_INTERRUPT;
  if (msw_print_level(m) > 0)
    ZQlogmod(m, 1, "\nNew feasible trial solution #%d (hits=%d, radius=%g, delta=%g, poxval=%g)", q,
             ms->hits[q], ms->radius[q], ms->radius[q], F);
  p->count = q + 1;
  m->sol->msw_nsol = q + 1;
  return result;
}

void log_trial(MSW_env *e, ZQmodel *via, const char *fmt, int k, int tid) {
  const MSW_point &p = e->pop.points[static_cast<size_t>(k)];
  if (tid < 0)
    ZQlogmod(via, 1, fmt, k, e->npops, p.pox, p.objval, p.pinf);
  else
    ZQlogmod(via, 1, fmt, k, e->npops, tid, p.pox, p.objval, p.pinf);
}

// Counts a point that did not qualify by the filter that excluded it.
void count_filtered(FilterCounts &c, int merit) {
  ++c.filtered;
  if (merit == -1)
    ++c.E;
  else if (merit == 0)
    ++c.M;
  else
    ++c.D;
}

bool qualifies(int dist, int merit) {
  return (dist == 1 && merit > 0) || (dist == 0 && merit == 2);
}

// The filters of trial point k; the distance filter reads the pool under
// the lock that pool filing holds.
bool filter_point(MSW_env *e, int k, int *merit) {
  *merit = MSW_get_merit_pass(e, k, e->filtmode);
  int dist;
#pragma omp critical(_check_model_solution)
  dist = MSW_get_dist_pass(e, k, e->filtmode);
  return qualifies(dist, *merit);
}

void relax_after_errors(MSW_env *e, const FilterCounts &c) {
  if (c.qualified > 0 || c.E == 0) return;
  const bool talk = msw_print_level(e->model) > 0;
  if (c.D > 0) {
    e->filtmode &= ~(MSW_FILT_NEAR_SOLUTION | MSW_FILT_NEAR_START);
    if (talk) ZQlogmod(e->model, 1, "\nDisabled D-filters due to existence of numerical errors");
  }
  if (c.M > 0) {
    e->filtmode &= ~(MSW_FILT_NEAR_MERIT | MSW_FILT_MERIT_THRES);
    if (talk) ZQlogmod(e->model, 1, "\nDisabled M-filters due to existence of numerical errors");
  }
}

void phase_summary(MSW_env *e, const FilterCounts &c, int made, bool threaded) {
  ZQmodel *m = e->model;
  if (msw_print_level(m) <= 0) return;
  const int size = e->pop.count;
  if (!threaded)
    ZQlogmod(m, 1, "\nCompleted evaluating merit function (nevals=%d, threshold=%g)", e->ntrials,
             e->merit_thres);
  if (c.D) ZQlogmod(m, 1, "\nD-filter excluded %d points (out of %d)", c.D, size);
  if (c.M) ZQlogmod(m, 1, "\nM-filter excluded %d points (out of %d)", c.M, size);
  if (c.E) ZQlogmod(m, 1, "\nE-filter excluded %d points (out of %d)", c.E, size);
  ZQlogmod(m, 1,
           threaded ? "\nLocal searches:%d (%d new), points: %d, qualified: %d, filtered: %d, "
                      "skipped: %d, numerr: %d points"
                    : "\nLocal searches:%d (%d new), points: %d, qualified: %d, filtered: %d, "
                      "skipped: %d, numerr: %d",
           e->nlocal, made, size, c.qualified, c.filtered, 0, c.E);
  if (threaded && made > 0) msw_workload_report(e, "Optimization process", e->twork);
}

int opt_pop_st(MSW_env *e, KKT *pool) {
  ZQmodel *m = e->model;
  const int before = e->nlocal;
  if (int rc = MSW_eval_pop(e, &e->pop, row_weights(e), &e->numerr)) return rc;
  FilterCounts c;
  for (int k = 0; k < e->pop.count; ++k) {
    if (int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim))
      return MSW_cberror(poll);
    int merit = 0;
    ++e->ntrials;
    if (filter_point(e, k, &merit)) {
      ++c.qualified;
      if (msw_print_level(m) > 0)
        log_trial(e, m, "\nTrial point #%04d qualifies (pop=%d), pox=%g, objval=%g, pinf=%g.", k,
                  -1);
      if (int rc = MSW_loadInitialPoint(e, m, e->pop.points[static_cast<size_t>(k)].x.data(), 1, 0,
                                        &e->xopop))
        return rc;
      const int code = MSW_opt_local(e, m, pool, &e->xopop);
      const int rc = check_model_solution(e, m, code);
      if (rc || e->nunbnd > 0 || e->nlocal >= e->maxlocal) return rc;
    } else {
      count_filtered(c, merit);
      if (msw_print_level(m) > 2)
        log_trial(e, m, "\nFiltered-out trial point #%04d (pop=%d), pox=%g, objval=%g, pinf=%g.", k,
                  -1);
    }
  }
  phase_summary(e, c, e->nlocal - before, false);
  relax_after_errors(e, c);
  return 0;
}

bool model_has_start(const ZQmodel *m) { return m->var_start != nullptr; }

bool searches_left(MSW_env *e) {
  int unb, nl;
#pragma omp critical
  {
    unb = e->nunbnd;
    nl = e->nlocal;
  }
  return unb == 0 && nl < e->maxlocal;
}

// Filters of trial point k for worker w of a batch; loads the point into
// the worker when it qualifies. Worker 0 of the run's first threaded batch
// takes the model's own start point instead, whatever the filters say.
bool load_slot(MSW_env *e, int k, int w, FilterCounts &c, int *stop) {
  ZQmodel *wm = e->workers[static_cast<size_t>(w)];
  const bool own = w == 0 && !e->xo_used && model_has_start(e->model);
  int merit = 0;
  if (!own && !filter_point(e, k, &merit)) {
    count_filtered(c, merit);
    if (msw_print_level(e->model) > 2)
      log_trial(e, e->model,
                "\nFiltered-out trial point #%04d (pop=%d, tid=%d), pox=%g, objval=%g, pinf=%g.", k,
                w);
    return false;
  }
  ++c.qualified;
  if (msw_print_level(e->model) > 0)
    log_trial(e, wm, "\nTrial point #%04d qualifies (pop=%d, tid=%d), pox=%g, objval=%g, pinf=%g.",
              k, w);
  std::vector<double> own_x;
  const double *x = e->pop.points[static_cast<size_t>(k)].x.data();
  if (own) {
    own_x.assign(e->model->var_start, e->model->var_start + e->ncols);
    x = own_x.data();
    e->xo_used = 1;
  }
  if (int rc = MSW_loadInitialPoint(e, wm, x, 1, w, &e->xopop)) *stop = rc;
  return *stop == 0;
}

// The local searches of the first `count` workers, loaded beforehand: the
// solves run in parallel outside any lock, the outcomes are classified and
// filed afterwards in worker order, so that a run is reproducible for a
// given seed and thread count whatever order the solves finish in.
int run_batch(MSW_env *e, KKT *pool, int count) {
  std::vector<int> codes(static_cast<size_t>(count), 0);
#pragma omp parallel for schedule(static) num_threads(count)
  for (int w = 0; w < count; ++w) {
    const int t = omp_get_thread_num();
    const double t0 = ZQgetTic();
    codes[static_cast<size_t>(w)] =
        MSW_opt_local(e, e->workers[static_cast<size_t>(w)], pool, &e->xopop);
    const double dt = ZQgetTic() - t0;
    e->twork[t] += dt;
    e->ttotal[t] += dt;
  }
  for (int w = 0; w < count; ++w) {
    int rc;
#pragma omp critical(_check_model_solution)
    rc = check_model_solution(e, e->workers[static_cast<size_t>(w)], codes[static_cast<size_t>(w)]);
    if (rc) return rc;
  }
  return 0;
}

// Workers a batch may use: the threads, the searches left at the root and
// in force.
int batch_width(MSW_env *e) {
  const int root_left = e->root_limit - e->nlocal, left = e->maxlocal - e->nlocal;
  return std::max(1, std::min({root_left, left, e->nthreads}));
}

int opt_pop_mt(MSW_env *e, KKT *pool) {
  ZQmodel *m = e->model;
  const int before = e->nlocal;
  int rc = MSW_eval_pop(e, &e->pop, row_weights(e), &e->numerr);
  if (rc == ZQERR_NUMERIC_INSTABILITY && !e->xo_used && model_has_start(m) && e->pop.count > 0) {
    std::copy(m->var_start, m->var_start + e->ncols, e->pop.points[0].x.begin());
    rc = 0;
  }
  if (rc) return rc;
  std::fill(e->twork.begin(), e->twork.end(), 0.0);
  FilterCounts c;
  int stop = 0, k = 0;
  // Trial points in P(x) order, dealt to the workers batch by batch.
  while (!stop && k < e->pop.count && searches_left(e)) {
    const int width = batch_width(e);
    int loaded = 0;
    for (; loaded < width && k < e->pop.count && !stop; ++k) {
      if (load_slot(e, k, loaded, c, &stop)) ++loaded;
      ++e->ntrials;
    }
    if (stop || loaded == 0) break;
    stop = run_batch(e, pool, loaded);
  }
  phase_summary(e, c, e->nlocal - before, true);
  relax_after_errors(e, c);
  return stop;
}

// Collect mode: qualifying points saved first, then one search per thread.
int collect_points(MSW_env *e, FilterCounts &c) {
  ZQmodel *m = e->model;
  e->xostore.count = 0;
  for (int scan = 0; e->xostore.count < e->nthreads; ++scan) {
    const int saved_before = e->xostore.count;
    for (int k = 0; k < e->pop.count; ++k) {
      if (int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim))
        return MSW_cberror(poll);
      int merit = 0;
      ++e->ntrials;
      if (filter_point(e, k, &merit)) {
        ++c.qualified;
        if (msw_print_level(m) > 4)
          log_trial(
              e, m,
              "\nSaved point #%04d as a qualified starting point (pop=%d), pox=%g, objval=%g, "
              "pinf=%g.",
              k, -1);
        MSW_saveInitialPoint(&e->xostore, e->pop.points[static_cast<size_t>(k)].x.data(), e->ncols);
      } else {
        count_filtered(c, merit);
        if (msw_print_level(m) > 2)
          log_trial(e, m, "\nFiltered-out trial point #%04d (pop=%d), pox=%g, objval=%g, pinf=%g.",
                    k, -1);
      }
    }
    // A scan that saved nothing will not save more on the next one: go on
    // with the points saved so far.
    if (e->xostore.count == saved_before) break;
  }
  if (msw_print_level(m) > 0)
    ZQlogmod(m, 1, "\nSaved %d qualifying points in %d scans.", e->xostore.count, 0);
  return 0;
}

int opt_pop_collect_mt(MSW_env *e, KKT *pool) {
  const double kept[3] = {e->poxdist_thres, e->xkktrad_factor, e->xnulrad_factor};
  auto restore = [&](int rc) {
    e->poxdist_thres = kept[0];
    e->xkktrad_factor = kept[1];
    e->xnulrad_factor = kept[2];
    return rc;
  };
  const int before = e->nlocal;
  if (int rc = MSW_eval_pop(e, &e->pop, row_weights(e), &e->numerr)) return restore(rc);
  FilterCounts c;
  if (int rc = collect_points(e, c)) return restore(rc);
  std::fill(e->twork.begin(), e->twork.end(), 0.0);
  int stop = 0;
  const int npts = std::min(e->xostore.count, searches_left(e) ? batch_width(e) : 0);
  for (int w = 0; w < npts && !stop; ++w)
    stop =
        MSW_loadInitialPoint(e, e->workers[static_cast<size_t>(w)],
                             e->xostore.points[static_cast<size_t>(w)].x.data(), 1, w, &e->xopop);
  if (!stop && npts > 0) stop = run_batch(e, pool, npts);
  phase_summary(e, c, e->nlocal - before, true);
  relax_after_errors(e, c);
  return restore(stop);
}

// Power solve: toggled crash, then toggled derivatives, for a failed search.
bool failed_status(int s) { return s == 9 || s == 11 || s == 12; }
bool good_status(int s) { return s == 1 || s == 4 || s == 5 || s == 8; }

int solve_once(ZQmodel *m, int *status) { return ZQoptimize(m, ZQ_METHOD_NLP, status); }

// The counts of the last solve go to the run's totals in the pool.
void fold_counts(MSW_env *e, ZQmodel *m) {
  ZQsol *s = m->sol;
  if (!s) return;
  double *t = e->pool->aggregate_iter_total;
#pragma omp atomic
  t[0] += s->sim_iter;
#pragma omp atomic
  t[1] += s->bar_iter;
#pragma omp atomic
  t[2] += s->nlp_iter;
}

// The outcome of a failed search, kept over a retry that ends in an error
// (a retry asking for a solver part this build lacks, for one).
struct Outcome {
  int model_status = 0, primal_status = 0, err = 0, status = 0;
  void save(const ZQmodel *m, int st) {
    model_status = m->sol->model_status;
    primal_status = m->sol->primal_status;
    err = m->err_optim;
    status = st;
  }
  void restore(ZQmodel *m, int *st) const {
    m->sol->model_status = model_status;
    m->sol->primal_status = primal_status;
    m->err_optim = err;
    *st = status;
  }
};

// One retry with a toggled setting; true when it succeeded (the setting
// stays), false otherwise (a retry that failed with an error is undone).
bool retry(MSW_env *e, ZQmodel *m, int *field, int toggled, int *status) {
  Outcome before;
  before.save(m, *status);
  const int kept = *field;
  *field = toggled;
  fold_counts(e, m);
  const int rc = solve_once(m, status);
  if (!rc && good_status(*status)) return true;
  if (rc) {
    *field = kept;
    before.restore(m, status);
  }
  return false;
}

void power_solve(MSW_env *e, ZQmodel *m, int *status) {
  NLPPam *np = m->NLPPam_;
  int &crash = np->nlp_use_tarvo_crash, &deriv = np->nlp_autoderiv;
  if (crash == e->crash_init && msw_read_flag(&e->crash_set) < 0 &&
      retry(e, m, &crash, crash == 0 ? kPowerCrashOn : 0, status)) {
    msw_set_flag(&e->crash_set, crash);
    return;
  }
  if (deriv == e->autoderiv_init && msw_read_flag(&e->autoderiv_set) < 0 &&
      retry(e, m, &deriv, deriv == 0 ? kPowerDerivOn : 0, status))
    msw_set_flag(&e->autoderiv_set, deriv);
}

void log_start(MSW_env *e, ZQmodel *m, ZQmodel *r, int g) {
  const double norm = m->var_start ? KKT_dist(2, m->var_start, nullptr, e->ncols) : 0.0;
  if (msw_print_level(r) > 0)
    ZQlogmod(m, 1, "\nStarting local search #%d, Norm of initial solution: %10e", g, norm);
  if (msw_print_level(m) <= 6) return;
  if (!m->var_start) {
    ZQlogmod(m, 1, "\nInitial point: <None>\n");
  } else {
    ZQlogmod(m, 1, "\nInitial point:\n");
    const double lim = m->GOPPam_ ? m->GOPPam_->gop_bndlim : MSW_INF;
    for (int j = 0; j < e->ncols; ++j)
      ZQlogmod(m, 1, "\t x[%07d] := %16.9e, lb:=%g, ub:=%g %s\n", j, m->var_start[j], m->lb[j],
               m->ub[j], std::fabs(m->var_start[j]) > lim ? "(*)" : "");
  }
  ZQlogmod(m, 1, "\nNorm of initial solution: %10e", norm);
}

// Step 5: the run's iteration and time budgets for this search.
int set_budgets(MSW_env *e, ZQmodel *m, double saved_itr) {
  if (e->itrlim >= 0) {
    double used;
#pragma omp atomic read
    used = e->pool->aggregate_iter_total[2];
    if (!(used < e->itrlim)) return ZQERR_ITER_LIMIT;
    ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_ITRLMT, e->itrlim - used);
  }
  if (e->timlim >= 0) {
    lt_time now = lt_get_realtime();
    const double secs = static_cast<double>(lt_get_sec(lt_diff_time(&now, &e->tstart)));
    if (!(secs < e->timlim)) {
      ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_ITRLMT, saved_itr);
      // A used-up time budget is a time limit, not an iteration limit.
      return ZQERR_TIME_LIMIT;
    }
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, e->timlim - secs);
  }
  return 0;
}

}  // namespace

int MSW_updt_best_sol(MSW_env *e) {
  ZQmodel *m = e->model;
  MSW_pop &P = e->pop;
  std::stable_sort(P.points.begin(), P.points.begin() + P.count, by_pox);
  P.order = MswOrder::pox;
  if (P.count == 0) return ZQERR_NUMERIC_INSTABILITY;
  const MSW_point &b = P.points[0];
  if (b.pox < e->best.pox) {
    e->best.sidx = b.id;
    e->best.pinf = b.pinf;
    e->best.pox_prev = e->best.pox;
    e->best.pox = b.pox;
    e->best.x = b.x;
    if (b.pinf > e->feastol) e->penalty_w *= 10;
  }
  if (b.pox >= MSW_INF) {
    if (msw_print_level(m) > 0)
      ZQlogmod(m, 1, "\nBest trial point had a bad poxval (%g), terminating.", b.pox);
    return ZQERR_NUMERIC_INSTABILITY;
  }
  if (!(e->best.pinf < e->feastol)) return 0;
  try {
    int rc;
#pragma omp critical(_check_model_solution)
    rc = file_best(e);
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int MSW_opt_pop(MSW_env *e, KKT *pool) {
  int rc;
  if (e->nthreads < 2)
    rc = opt_pop_st(e, pool);
  else if (e->prepmode & MSW_PREP_PRECOLLECT)
    rc = opt_pop_collect_mt(e, pool);
  else
    rc = opt_pop_mt(e, pool);
  return rc ? rc : MSW_disp_best_sol(e, 0);
}

int MSW_opt_local(MSW_env *e, ZQmodel *m, KKT *pool, MSW_pop *) {
  ZQmodel *r = msw_root(m);
  int g;
#pragma omp critical
  {
    if (e->nlocal < e->maxlocal) ++e->nlocal;
    g = e->nlocal;
    if (!r->sol) ZQallocateSolution(r);
    if (r->sol) r->sol->msw_pass = g;
  }
  log_start(e, m, r, g);
  if (m->cb_progress && m->nworkers > 0 &&
      timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 1, -1.0) != 0)
    return ZQERR_USER_INTERRUPT;
  NLPPam *np = m->NLPPam_;
  const int crash = msw_read_flag(&e->crash_set), deriv = msw_read_flag(&e->autoderiv_set);
  if (crash >= 0) np->nlp_use_tarvo_crash = crash;
  if (deriv >= 0) np->nlp_autoderiv = deriv;
  const int prelevel = np->nlp_prelevel, solver = np->nlp_solver;
  double itr = 0, tim = -1;
  model_get_dou_param(m, ZQ_DPARAM_NLP_ITRLMT, &itr);
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_TIMLMT, &tim);
  if (int rc = set_budgets(e, m, itr)) return rc;
  np->nlp_prelevel = 0;
  np->nlp_solver = ZQ_NMETHOD_CONOPT;
  int copy_mode = 0;
  const int have_copy = model_get_int_param(m, ZQ_IPARAM_COPY_MODE, &copy_mode) == 0;
  if (have_copy) ZQsetModelIntParameter(m, ZQ_IPARAM_COPY_MODE, 0);
  const double best_obj = m->sol ? m->sol->msw_pobj : e->objsense * MSW_INF;
  int status = 0;
  int rc = solve_once(m, &status);
  if (!rc && (e->prepmode & MSW_PREP_POWER_SOLVE) && failed_status(status))
    power_solve(e, m, &status);
  double obj = 0;
  model_get_info(m, ZQ_DINFO_POBJ, &obj);
  np->nlp_prelevel = prelevel;
  np->nlp_solver = solver;
  ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_ITRLMT, itr);
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, tim);
  if (m->sol) {
    m->sol->msw_pobj = best_obj;  // the local solve does not own the run's best
    fold_counts(e, m);
  }
  if (have_copy) ZQsetModelIntParameter(m, ZQ_IPARAM_COPY_MODE, copy_mode);
  if (msw_print_level(r) > 0)
    ZQlogmod(m, 1, "\nCompleted local search #%d, objval:%g, status:%d, error:%d", g, obj, status,
             rc);
  (void)pool;
  return rc;
}
