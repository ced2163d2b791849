// The multistart driver: runs local NLP solves from many start points
// chosen from populations of trial points, keeps every distinct local
// solution in the model's multistart pool and installs the best as the
// model's solution. It owns the parameter overrides, the phases, the
// stopping rules, the classification of local-search outcomes, the status
// and error installed in the model, and the clean-up that puts bounds,
// thread settings and callbacks back on every path.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "model/model_access.h"
#include "nlp/msw.h"
#include "nlp/nlp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// Thread settings a multistart with several threads overrides.
struct Overrides {
  struct Saved {
    ZQmodel *m;
    int id, value;
  };
  // The two lists are separate because finish puts the kit version back before the thread
  // settings.
  std::vector<Saved> threads;  // interior-point, global threads, concurrent mode
  std::vector<Saved> version;  // the kit version
  void set(ZQmodel *m, int id, int v, std::vector<Saved> &into) {
    int old = 0;
    // A parameter that cannot be read is left alone and not recorded, so restore never writes a
    // value that was not obtained first.
    if (model_get_int_param(m, id, &old)) return;
    into.push_back({m, id, old});
    ZQsetModelIntParameter(m, id, v);
  }
  static void restore(std::vector<Saved> &from) {
    // Undoing in reverse order leaves the oldest value in place if one parameter was set twice.
    for (auto it = from.rbegin(); it != from.rend(); ++it)
      ZQsetModelIntParameter(it->m, it->id, it->value);
    from.clear();
  }
};

constexpr int kSerialKit = 3;  // the kit version safe for parallel searches

void override_threads(ZQmodel *m, Overrides &ov) {
  int a = 1, b = 1;
  model_get_int_param(m, ZQ_IPARAM_NLP_MSW_NUM_THREADS, &a);
  model_get_int_param(m, ZQ_IPARAM_NUM_THREADS, &b);
  // If neither count exceeds 1, nothing is overridden and both lists stay empty, which makes the
  // later restore calls do nothing.
  if (a <= 1 && b <= 1) return;
  // The presolved model, when there is one, gets the same settings as the model itself.
  for (ZQmodel *t : {m, m->prep_model}) {
    if (!t) continue;
    ov.set(t, ZQ_IPARAM_IPM_NUM_THREADS, 1, ov.threads);
    ov.set(t, ZQ_IPARAM_GOP_NUM_THREADS, 1, ov.threads);
    ov.set(t, ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE, 0, ov.threads);
    ov.set(t, ZQ_IPARAM_NLP_CONOPT_VER, kSerialKit, ov.version);
  }
}

bool in_mip(const ZQmodel *m) { return m->SplexPam_ && m->SplexPam_->inMIP; }

const double *weights(MSW_env *e) { return e->pool->msw->dual_max; }

// A single unbounded local solve ends the search, whatever is left of the local-search limit.
bool search_over(const MSW_env *e) { return e->nlocal >= e->maxlocal || e->nunbnd > 0; }

// Step 5: a model that completed a run gets one local search.
int resolve(MSW_env *e, ZQmodel *m) {
  ZQsol *s = m->sol;
  s->msw_saved_iter[0] = s->bar_iter;
  s->msw_saved_iter[1] = s->sim_iter;
  s->msw_saved_iter[2] = s->nlp_iter;
  m->SplexPam_->inMultistart = 1;
  s->msw_status = s->model_status;
  s->msw_pass = e->maxlocal;
  const int rc = MSW_opt_local(e, m, e->pool, nullptr);
  // The solution block is read again rather than trusting the pointer taken before the solve.
  s = m->sol;
  s->msw_pass = e->maxlocal;
  s->msw_pobj = s->pobj;
  const int ps = s->primal_status;
  // A local optimum always replaces the kept status, while a merely feasible point does so only if
  // the kept status was neither locally optimal nor feasible. A worse outcome therefore leaves the
  // earlier status standing.
  if (ps == ZQ_STATUS_LOCAL_OPTIMAL ||
      (ps == ZQ_STATUS_FEASIBLE && s->msw_status != ZQ_STATUS_LOCAL_OPTIMAL &&
       s->msw_status != ZQ_STATUS_FEASIBLE))
    s->msw_status = ps;
  timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 1, -1.0);
  s->bar_iter = s->msw_saved_iter[0];
  s->sim_iter = s->msw_saved_iter[1];
  s->nlp_iter = s->msw_saved_iter[2];
  std::fill(s->msw_saved_iter, s->msw_saved_iter + 3, 0.0);
  m->SplexPam_->inMultistart = 0;
  return rc;
}

void begin_run(ZQmodel *m) {
  ZQsol *s = m->sol;
  m->SplexPam_->inMultistart = 1;
  // The worst possible objective for the sense, +1e30 when minimising and -1e30 when maximising,
  // so the first real solution compares as better.
  s->msw_pobj = (m->objsense == ZQ_MAX ? -1 : 1) * MSW_INF;
  s->msw_pass = 0;
  s->msw_nsol = 0;
  m->rs_msw_counter = 0;
  s->bar_iter = s->sim_iter = s->nlp_iter = 0;
}

// The first local search, from the model's own start point.
int first_search(MSW_env *e, ZQmodel *m) {
  const int code = MSW_opt_local(e, m, e->pool, &e->xopop);
  return check_model_solution(e, m, code);
}

// Phase 1 with one thread: one population from the centre point and a
// second local search from its best trial point. *go is set when the run
// continues with phase 2.
int phase1(MSW_env *e, ZQmodel *m, bool *go) {
  *go = false;
  // The seed must be in place before MSW_init_ref_set completes the set, and MSW_gen_pop then
  // breeds from it.
  init_rset_seed2(e, e->centre.data(), e->ncols, e->bndlim);
  if (int rc = MSW_init_ref_set(e)) return rc;
  int count = 0;
  int rc = MSW_gen_pop(e, &count);
  // Ends the run without an error and with *go still false, so the result of the first local
  // search stands.
  if (rc == MSW_TOO_FEW_OFFSPRING) return 0;
  if (rc) return rc;
  rc = MSW_eval_pop(e, &e->pop, weights(e), &e->numerr);
  if (rc) return rc;
  if (int r2 = MSW_updt_refr_set(e)) return r2;
  // A best penalty still at 1e30 means no usable trial point; the negated test also catches NaN.
  // report_end clears this error again if the pool already holds a solution.
  if (!(e->best.pox < MSW_INF)) return ZQERR_NUMERIC_INSTABILITY;
  if (msw_print_level(m) > 0)
    ZQlogmod(m, 1,
             "\nPhase-I trial point #%04d qualifies as a starting point (pop=%d), poxval:%g, "
             "pinf:%g",
             e->best.sidx, e->npops, e->best.pox, e->best.pinf);
  if (int r2 = MSW_loadInitialPoint(e, m, e->best.x.data(), 1, 0, &e->xopop)) return r2;
  if (int r2 = first_search(e, m)) return r2;
  *go = !search_over(e);
  return 0;
}

int run_phases(MSW_env *e, ZQmodel *m) {
  const bool all_free = e->nfree > 0 && e->nfree == e->ncols - e->nfixed;
  // With two or more threads and some bounded variable this serial part is skipped altogether, and
  // MSW_loop_phase2 builds its own reference set from the centre.
  if (e->nthreads < 2 || all_free) {
    if (int rc = first_search(e, m)) return rc;
    if (search_over(e)) return 0;
    // Free columns give no box to sample, so the single search from the model's own start point is
    // the whole run.
    if (all_free) {
      if (msw_print_level(m) > 0)
        ZQlogmod(m, 1,
                 "\nWarning: all variables are free (have no finite bounds), multistart will "
                 "terminate.\n");
      return 0;
    }
    bool go = false;
    if (int rc = phase1(e, m, &go)) return rc;
    if (!go) return 0;
  }
  int error = 0;
  // The return value is always 0; the outcome comes through the error argument.
  MSW_loop_phase2(e, e->pool, &error);
  return error;
}

void write_back_bounds(MSW_env *e, ZQmodel *m) {
  if (!e->bounds_changed) return;
  ZQmodifyLowerBounds(m, e->ncols, e->index.data(), e->mlb.data());
  ZQmodifyUpperBounds(m, e->ncols, e->index.data(), e->mub.data());
}

void keep_thread_times(MSW_env *e, ZQmodel *m, int *error) {
  if (e->nthreads <= 1) return;
  ZQsol *s = m->sol;
  const size_t k = static_cast<size_t>(e->nthreads) + 1;
  // realloc leaves the old block valid when it fails, so thread_load is replaced only on success.
  // An earlier error is kept in preference to the allocation failure.
  double *t = static_cast<double *>(std::realloc(s->thread_load, sizeof(double) * k));
  if (!t) {
    if (!*error) *error = ZQERR_OUT_OF_MEMORY;
    return;
  }
  std::copy(e->ttotal.begin(), e->ttotal.begin() + static_cast<long>(k), t);
  s->thread_load = t;
  if (s->msw_pass > e->root_limit)
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_MAXLOCALSEARCH, s->msw_pass);
}

void report_end(MSW_env *e, ZQmodel *m, int *error) {
  const bool talk = msw_print_level(m) > 0;
  if (talk && e->nthreads > 1) msw_workload_report(e, "Overall", e->ttotal);
  if (talk && *error)
    ZQlogmod(m, 1, "\n\nMultistart terminated with error code %d.\n%s", *error,
             env_error_text(m->env, *error));
  const KKT_msw_stats *ms = e->pool->msw;
  // Two errors are not failures of the run: numeric trouble once the pool has a best solution, and
  // an interrupt that file_solution raised because the pool answered with one, marked by
  // cutoff_hit.
  if (*error == ZQERR_NUMERIC_INSTABILITY && ms->best >= 0) *error = 0;
  if (*error == ZQERR_USER_INTERRUPT && e->cutoff_hit) *error = 0;
  if (talk && !*error) ZQlogmod(m, 1, "\n\nMultistart terminated successfully.");
  msw_print_summary(e);
}

// Step 5 of the end: the result installed in the solution block.
void install_result(MSW_env *e, ZQmodel *m, int *error) {
  ZQsol *s = m->sol;
  s->msw_done = 1;
  const KKT_msw_stats *ms = e->pool->msw;
  // The order of cases is a ranking: unbounded wins even over pooled solutions, then comes the
  // pooled best, and only with an empty pool do the failure counters decide.
  if (e->nunbnd > 0) {
    s->model_status = s->primal_status = ZQ_STATUS_UNBOUNDED;
    s->msw_status = s->primal_status;
    return;
  }
  if (ms->best < 0) {
    if (e->ninfeas > 0) {
      // classify counts a locally infeasible solve in both nlocinf and ninfeas, so one such result
      // among several infeasible ones is enough to report local infeasibility.
      s->model_status = e->nlocinf > 0 ? ZQ_STATUS_LOCAL_INFEASIBLE : ZQ_STATUS_INFEASIBLE;
      s->msw_status = s->primal_status;
    } else if (e->nsolverr > 0) {
      m->err_optim = *error = ZQERR_NUMERIC_INSTABILITY;
      s->model_status = ZQ_STATUS_LOADED;
      s->msw_status = s->primal_status;
    } else if (e->nnumerr > 0) {
      // Numerical trouble in the solves is reported as a status and not as an error, so the return
      // code is cleared.
      s->model_status = s->msw_status = ZQ_STATUS_NUMERICAL_ERROR;
      m->err_optim = *error = 0;
    } else {
      s->model_status = s->primal_status;
      s->msw_status = s->primal_status;
    }
    return;
  }
  if (int rc = KKT_load_kkt2sol(m, e->pool, ms->best)) {
    if (!*error) *error = rc;
    return;
  }
  int errs = 0;
  // The slacks are recomputed from the x just loaded, so the two agree.
  ZQcalSlacks(m, s->x, s->slack, &errs, 0, 0);
  m->err_optim = *error;
}

// The host's start point, put back after the run: the searches load their
// own start points into the model.
struct StartPoint {
  bool had = false;
  std::vector<double> x;
  void save(const ZQmodel *m) {
    // had records whether a start point existed, so that restore can pass null when there was
    // none.
    had = m->var_start != nullptr;
    if (had) x.assign(m->var_start, m->var_start + m->nvars);
  }
  void restore(ZQmodel *m) const { ZQloadVarStartPoint(m, had ? x.data() : nullptr); }
};

// Common end of every run that got past begin_run. The order matters: parameters, callback and
// bounds are put back first, the report and the result then read the run record, and the record is
// deleted last. The caller must not use e afterwards.
int finish(MSW_env *e, ZQmodel *m, Overrides &ov, const StartPoint &start, int error) {
  start.restore(m);
  Overrides::restore(ov.version);
  keep_thread_times(e, m, &error);
  // With several threads the model's progress callback was replaced and thread 0's record keeps
  // the host's own. It goes back before the final progress call below, so that call reaches the
  // host.
  if (e->nthreads > 1 && !e->tcb.empty()) {
    m->cb_progress = e->tcb[0].host_progress;
    m->cb_progress_data = e->tcb[0].host_progress_data;
  }
  Overrides::restore(ov.threads);
  m->sol->msw_pass = e->nlocal;
  write_back_bounds(e, m);
  report_end(e, m, &error);
  install_result(e, m, &error);
  if (m->cb_progress) {
    const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 1, -1.0);
    // A stop asked for in this last call replaces whatever error the run had.
    if (poll) error = MSW_cberror(poll);
  }
  m->SplexPam_->inMultistart = 0;
  ZQsol *s = m->sol;
  const double *t = e->pool->aggregate_iter_total;
  // The pool's totals are ordered simplex, barrier, nonlinear, whereas msw_saved_iter starts with
  // barrier; indices must not be carried over from one to the other.
  s->sim_iter = t[0];
  s->bar_iter = t[1];
  s->nlp_iter = t[2];
  s->nlp_threads = e->nthreads;
  std::fill(s->msw_saved_iter, s->msw_saved_iter + 3, 0.0);
  MSW_delete_env(e);
  delete e;
  return error;
}

// msg must contain exactly one integer conversion, for the model status. A null counter means the
// outcome is logged but not counted.
int outcome(MSW_env *e, ZQmodel *m, const char *msg, int *counter, int result) {
  if (msw_print_level(m) > 0) {
    ZQlogmod(m, 1, msg, m->sol ? m->sol->model_status : 0);
    ZQlogmod(m, 1, "\n");
  }
  if (counter) ++*counter;
  (void)e;
  return result;
}

// Filing of an optimal or feasible local solution into the pool.
int file_solution(MSW_env *e, ZQmodel *m) {
  int hit = -1;
  int rc = KKT_load_sol2kkt(m, m->sol, e->pool, e->nlocal, msw_print_level(m), &hit);
  // An interrupt from the pool is recorded as a cutoff, which lets report_end turn it into a
  // successful end.
  if (rc == ZQERR_USER_INTERRUPT) {
    e->cutoff_hit = 1;
    return rc;
  }
  ZQmodel *r = msw_root(m);
  // The root model's solution count only ever grows here.
  if (r->sol && e->pool->count > r->sol->msw_nsol) r->sol->msw_nsol = e->pool->count;
  if (r->sol && r != m) {
    const double sg = e->objsense;
    // The sign makes both senses a minimisation: when maximising, a best of 5 and a new 7 compare
    // as -5 > -7, so 7 is taken.
    if (sg * r->sol->msw_pobj > sg * m->sol->pobj) r->sol->msw_pobj = m->sol->pobj;
  }
  if (!rc && m->cb_progress && m->nworkers > 0 &&
      timelapsed(m, e->tstart, MSW_LOC_NEWSOL, 1, -1.0) != 0)
    rc = ZQERR_USER_INTERRUPT;
  return rc;
}

// Looks at the returned code first, then at err_optim, then at the status, since a solve can
// return 0 and still have stopped on a limit. A result of 0 lets the search go on; anything else
// is an error for the caller.
int classify(MSW_env *e, ZQmodel *m, int code) {
  if (code == ZQERR_INTERNAL_ERROR || code == ZQERR_NUMERIC_INSTABILITY) {
    if (msw_print_level(m) > 0) {
      ZQlogmod(m, 1, "\nWarning: Numeric or internal error, status = %d, error: %d",
               m->sol ? m->sol->model_status : 0, code);
      ZQlogmod(m, 1, "\n");
    }
    // These two codes cost only the one local search: they are counted and the run continues.
    ++e->nsolverr;
    return 0;
  }
  if (code) {
    if (msw_print_level(m) > 0) {
      ZQlogmod(m, 1, "\nError: Solver failed, terminating with error code %d... ", code);
      ZQlogmod(m, 1, "\n");
    }
    return code;
  }
  const int err = m->err_optim, s = m->sol ? m->sol->model_status : 0;
  if (err == ZQERR_OUT_OF_MEMORY)
    return outcome(e, m, "\nError: Out of nemory, status = %d\n", nullptr, err);
  // A cutoff is neither counted nor filed, and the search continues.
  if (s == ZQ_STATUS_CUTOFF)
    return outcome(e, m, "\nError: Objective was cuttoff, status = %d", nullptr, 0);
  if (err == ZQERR_TIME_LIMIT)
    return outcome(e, m, "\nError: Iteration limit was reached, status = %d", nullptr, err);
  if (err == ZQERR_ITER_LIMIT)
    return outcome(e, m, "\nWarning: Iteration limit was reached, status = %d", nullptr, err);
  if (err == ZQERR_USER_INTERRUPT)
    return outcome(e, m, "\nWarning: Solver interrupt, status = %d", nullptr, err);
  switch (s) {
    case ZQ_STATUS_OPTIMAL:
    case ZQ_STATUS_BASIC_OPTIMAL:
      // The return value of outcome is not needed here; the result is whatever filing the solution
      // gives.
      outcome(e, m, "\nOptimum found, status = %d", &e->nopt, 0);
      return file_solution(e, m);
    case ZQ_STATUS_LOCAL_OPTIMAL:
      outcome(e, m, "\nLocal optimum found, status = %d", &e->nopt, 0);
      return file_solution(e, m);
    case ZQ_STATUS_FEASIBLE:
      outcome(e, m, "\nFeasible solution found, status = %d", &e->nfeas, 0);
      return file_solution(e, m);
    case ZQ_STATUS_INFEASIBLE:
      return outcome(e, m, "\nWarning: Model is infeasible, status = %d", &e->ninfeas, 0);
    case ZQ_STATUS_LOCAL_INFEASIBLE:
      ++e->nlocinf;
      return outcome(e, m, "\nWarning: Model is locally infeasible, status = %d", &e->ninfeas, 0);
    case ZQ_STATUS_UNBOUNDED:
      return outcome(e, m, "\nWarning: Model is unbounded, status = %d", &e->nunbnd, 0);
    case ZQ_STATUS_NUMERICAL_ERROR:
      return outcome(e, m, "\nWarning: Numeric error, status = %d", &e->nnumerr, 0);
    default:
      return outcome(e, m, "\nWarning: Unexpected status, status = %d", &e->nunexp, 0);
  }
}

}  // namespace

// Maps a progress poll to an error code: negative is a host interrupt, positive the time limit,
// zero means carry on.
int MSW_cberror(int poll) {
  if (poll < 0) return ZQERR_USER_INTERRUPT;
  if (poll > 0) return ZQERR_TIME_LIMIT;
  return 0;
}

int check_model_solution(MSW_env *e, ZQmodel *m, int code) {
  int rc = classify(e, m, code);
  // With a callback and workers present, an error is followed by one more progress call, and a
  // nonzero answer turns the error into an interrupt.
  if (rc && m->cb_progress && m->nworkers > 0 &&
      timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 1, -1.0) != 0)
    rc = ZQERR_USER_INTERRUPT;
  return rc;
}

int MSW_loop_phase2(MSW_env *e, KKT *pool, int *error) {
  ZQmodel *m = e->model;
  const bool talk = msw_print_level(m) > 0;
  *error = 0;
  int prev = pool->count;
  e->merit_thres = MSW_INF;
  init_rset_seed2(e, e->centre.data(), e->ncols, e->bndlim);
  if ((*error = MSW_init_ref_set(e))) return 0;
  // Each round tests the limits, breeds and solves one population, then rebuilds the reference
  // set. The limits come first, so a run already at one breeds nothing more.
  for (;;) {
    if (e->npops >= e->maxpop) {
      if (talk) ZQlogmod(m, 1, "\nPopulation limit %d has been reached.", e->maxpop);
      return 0;
    }
    if (e->ntrials >= e->maxfevals) {
      if (talk) ZQlogmod(m, 1, "\nSample evaluation limit %g has been reached.", e->maxfevals);
      return 0;
    }
    if (e->noimprov >= e->maxnoimp) {
      if (talk)
        ZQlogmod(m, 1, "\nNo-improvement limit %d has been reached. Disabling distance filters.",
                 e->maxnoimp);
      // This limit does not stop the run; it switches off every filter but the merit threshold.
      // The default mode 5 becomes 0 and 13 becomes 8. Resetting noimprov gives the search another
      // full count of rounds.
      e->filtmode &= MSW_FILT_MERIT_THRES;
      e->noimprov = 0;
    }
    int count = 0;
    const int g = MSW_gen_pop(e, &count);
    if (g == MSW_TOO_FEW_OFFSPRING) return 0;
    if ((*error = g)) return 0;
    if ((*error = MSW_opt_pop(e, pool)) || search_over(e)) return 0;
    if ((*error = MSW_updt_refr_set(e))) return 0;
    // Later rounds are seeded from the best point found, where the first was seeded from the
    // centre.
    init_rset_seed2(e, e->best.x.data(), e->ncols, e->bndlim);
    if ((*error = MSW_init_ref_set(e))) return 0;
    const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim);
    if ((*error = MSW_cberror(poll))) return 0;
    // Any growth of the pool resets the count: going from 2 to 3 solutions gives 0, staying at 3
    // adds one.
    e->noimprov = pool->count > prev ? 0 : e->noimprov + 1;
    prev = pool->count;
  }
}

int conopt_mswopt(ZQmodel *m) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  // Declared outside the try block so that the handler can still undo the overrides and reach the
  // run record.
  Overrides ov;
  MSW_env *e = nullptr;
  StartPoint start;
  try {
    start.save(m);
    override_threads(m, ov);
    KKT_delete(m->kkt_multistart, -1);
    // Cleared before the new pool is created, so the model does not keep a pointer to the deleted
    // one if creation fails.
    m->kkt_multistart = nullptr;
    int err = 0;
    m->kkt_multistart = KKT_create_pool(m, 6, &err);
    if (err) {
      // Overrides has no destructor, so every exit that does not go through finish must restore
      // both lists itself.
      Overrides::restore(ov.version);
      Overrides::restore(ov.threads);
      return err;
    }
    e = MSW_create_env(m, m->kkt_multistart, &err);
    if (!e || err) {
      MSW_delete_env(e);
      delete e;
      Overrides::restore(ov.version);
      Overrides::restore(ov.threads);
      return err ? err : ZQERR_OUT_OF_MEMORY;
    }
    if (m->sol->msw_done && !in_mip(m)) {
      const int rc = resolve(e, m);
      MSW_delete_env(e);
      delete e;
      Overrides::restore(ov.version);
      Overrides::restore(ov.threads);
      return rc;
    }
    begin_run(m);
    int rc = MSW_get_bounds(e);
    // An error in the bounds skips the phases but still goes through finish, which restores the
    // model.
    if (!rc) rc = run_phases(e, m);
    return finish(e, m, ov, start, rc);
  } catch (const std::bad_alloc &) {
    // Once the run record exists, finish must do the clean-up, since bounds and callbacks may
    // already have changed; before that only the parameters need restoring.
    if (e) return finish(e, m, ov, start, ZQERR_OUT_OF_MEMORY);
    Overrides::restore(ov.version);
    Overrides::restore(ov.threads);
    return ZQERR_OUT_OF_MEMORY;
  }
}
