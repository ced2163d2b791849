// The multistart run record: its settings as they follow from the model's
// parameters and size, the settings echo, the worker threads with their
// model copies, generators and progress callbacks, and the loading and
// recording of start points. One record lives for one multistart call.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "model/results.h"
#include "model/model_access.h"
#include "nlp/msw.h"
#include "presolve/prep_model.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kPenaltyBase = 256.0;  // base weight of the violation in P(x)
constexpr int kGrowStep = 10;           // points added when the start-point set is full
constexpr int kMtKind = -1;             // generator kind: Mersenne twister

struct SizeRow {
  int max_n;    // largest variable count of the row
  int popsize;  // default population size
  int maxpop;   // smallest default population limit
};
// Rows must stay in ascending order of max_n, since the first row that fits wins: 51 variables
// take the row of 100. The last bound is the largest int, so the loop in size_row finds a row for
// any n.
constexpr SizeRow kSizeTable[] = {{50, 3120, 100}, {100, 1740, 100}, {125, 1200, 50},
                                  {250, 760, 30},  {500, 420, 20},   {2147483647, 180, 10}};

const SizeRow &size_row(int n) {
  for (const SizeRow &r : kSizeTable)
    if (n <= r.max_n) return r;
  return kSizeTable[5];
}

int geti(ZQmodel *m, int id, int *v) { return model_get_int_param(m, id, v); }
int getd(ZQmodel *m, int id, double *v) { return model_get_dou_param(m, id, v); }
int info_i(ZQmodel *m, int id, int *v) { return model_get_info(m, id, v); }

const char *on_off(int mode, int bit) {
  return (mode & bit) ? "filter enabled" : "filter disabled";
}

void echo_settings(MSW_env *e) {
  ZQmodel *m = e->model;
  ZQlogmod(m, 1, "\n");
  ZQlogmod(m, 1, "\nMultistart max. local searches..........: %d", e->maxlocal);
  ZQlogmod(m, 1, "\nMultistart max. populations.............: %d", e->maxpop);
  ZQlogmod(m, 1, "\nMultistart max. population size.........: %d (ref:%d)", e->popsize, e->refsize);
  ZQlogmod(m, 1, "\nMultistart max. fevals..................: %g", e->maxfevals);
  ZQlogmod(m, 1, "\nMultistart max. popultions w/ no improv.: %d", e->maxnoimp);
  ZQlogmod(m, 1, "\nMultistart prep. mode...................: %d", e->prepmode);
  ZQlogmod(m, 1, "\nMultistart filter mode..................: %d", e->filtmode);
  ZQlogmod(m, 1, "\nMultistart L(x,y) threshold.............: %g", e->eucdist_thres);
  ZQlogmod(m, 1, "\nMultistart L(p(x),p(y)) threshold.......: %g (%s)", e->poxdist_thres,
           on_off(e->filtmode, MSW_FILT_NEAR_MERIT));
  ZQlogmod(m, 1, "\nMultistart xo radius factor.............: %g (%s)", e->xnulrad_factor,
           on_off(e->filtmode, MSW_FILT_NEAR_START));
  ZQlogmod(m, 1, "\nMultistart x* radius factor.............: %g (%s)", e->xkktrad_factor,
           on_off(e->filtmode, MSW_FILT_NEAR_SOLUTION));
  ZQlogmod(m, 1, "\n");
}

// Steps 1 and 5 to 10 of creation: sizes and settings from the parameters.
int read_settings(MSW_env *e, ZQmodel *m) {
  int ncont = 0, nthr = 0;
  if (int rc = info_i(m, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  e->nint = e->ncols - ncont;
  if (int rc = info_i(m, ZQ_IINFO_NUM_NLP_VARS, &e->nnlpvars)) return rc;
  // A model without nonlinear variables still counts as having one, so later code can rely on a
  // value of at least 1.
  e->nnlpvars = std::max(1, e->nnlpvars);
  info_i(m, ZQ_IINFO_NUM_QC_NONZ, &e->nqc_nnz);
  info_i(m, ZQ_IINFO_NUM_NLPOBJ_NONZ, &e->nnlpobj_nnz);
  info_i(m, ZQ_IINFO_NUM_NLP_NONZ, &e->nnlp_nnz);
  e->objsense = m->objsense == ZQ_MAX ? -1 : 1;
  const double obj = m->sol ? std::fabs(m->sol->pobj) : 0.0;
  // The weight is ten times the objective magnitude, with the base as a floor. An objective of
  // -1000 gives 10000, while one of 3, a missing solution or a NaN or infinite objective gives
  // 2560.
  e->penalty_w = 10.0 * (m->sol && std::isfinite(obj) && obj < MSW_INF ? std::max(obj, kPenaltyBase)
                                                                       : kPenaltyBase);
  if (int rc = geti(m, ZQ_IPARAM_NLP_USE_TARVO_CRASH, &e->crash_init)) return rc;
  if (int rc = geti(m, ZQ_IPARAM_NLP_AUTODERIV, &e->autoderiv_init)) return rc;
  if (int rc = geti(m, ZQ_IPARAM_NLP_MSW_NUM_THREADS, &e->nthreads)) return rc;
  if (int rc = geti(m, ZQ_IPARAM_NUM_THREADS, &nthr)) return rc;
  const SplexPam *sp = m->SplexPam_;
  const bool in_mip = sp && sp->inMIP, in_gop = m->GOPPam_ && m->GOPPam_->inGOP;
  // A multistart thread count above 1 is taken as given. Otherwise the general thread count may
  // raise it, but only outside branch and bound and global search: settings 1 and 8 give 8 threads
  // at top level and 1 inside a tree.
  if (e->nthreads <= 1 && !in_mip && !in_gop) e->nthreads = std::max({1, e->nthreads, nthr});
  if (int rc = geti(m, ZQ_IPARAM_NLP_MAXLOCALSEARCH, &e->root_limit)) return rc;
  if (int rc = geti(m, ZQ_IPARAM_NLP_MAXLOCALSEARCH_TREE, &e->tree_limit)) return rc;
  if (int rc = geti(m, ZQ_IPARAM_NLP_MSW_PREPMODE, &e->prepmode)) return rc;
  if (e->prepmode < 0) e->prepmode = MSW_DEFAULT_PREPMODE;
  // Inside a branch-and-bound search a node solve (a solve kind other than
  // the root's, 2) uses the tree limit.
  constexpr int kRootKind = 2;
  // A solve kind of 0 counts as the root too, as does a missing mipsol, so both fall back to the
  // root limit.
  const bool at_node =
      in_mip && m->mipsol && m->mipsol->ltype != kRootKind && m->mipsol->ltype != 0;
  e->maxlocal = at_node ? e->tree_limit : e->root_limit;
  // Integer variables force a serial run. This has to be settled before the workers are built,
  // because the thread count decides how many copies, generators and buffers are made.
  if (e->nint > 0 && e->nthreads > 1) {
    e->nthreads = 1;
    if (!in_mip && msw_print_level(m) > 10)
      ZQlogmod(m, 1, "\nReverted back to serial mode for MINLP.");
  }
  int popsize = 0, maxpop = 0;
  geti(m, ZQ_IPARAM_NLP_MSW_MAXNOIMP, &e->maxnoimp);
  if (e->maxnoimp < 1) e->maxnoimp = MSW_DEFAULT_MAXNOIMP;
  geti(m, ZQ_IPARAM_NLP_MSW_POPSIZE, &popsize);
  geti(m, ZQ_IPARAM_NLP_MSW_MAXPOP, &maxpop);
  const SizeRow &row = size_row(e->ncols);
  // A population size or limit below 1 means "choose by model size". With 80 variables and 5 local
  // searches the row gives popsize 1740 and maxpop max(5, 100) = 100. A maxpop set by the user is
  // used even when it is below maxlocal.
  e->popsize = popsize < 1 ? row.popsize : popsize;
  e->maxpop = maxpop < 1 ? std::max(e->maxlocal, row.maxpop) : maxpop;
  // The cast comes before the product, so large user settings are multiplied as doubles and cannot
  // overflow an int. The defaults 1740 and 100 give 174000.
  e->maxfevals = static_cast<double>(e->popsize) * e->maxpop;
  // Solves popsize = 2r(r-1) for r, that is, four points for each pair of reference points. For
  // 1740 the root of 3481 is 59, 59 / 2 truncates to 29, and r is 30; check: 2 * 30 * 29 = 1740.
  // The default sizes in the table all fit this relation exactly.
  e->refsize = static_cast<int>(std::sqrt(2.0 * e->popsize + 1.0)) / 2 + 1;
  const NLPPam *np = m->NLPPam_;
  e->msw_norm = np->nlp_msw_norm;
  e->poxdist_thres = np->nlp_msw_poxdist_thres;
  e->eucdist_thres = np->nlp_msw_eucdist_thres;
  e->xnulrad_factor = np->nlp_msw_xnulrad_factor;
  e->xkktrad_factor = np->nlp_msw_xkktrad_factor;
  e->overlap_ratio = np->nlp_msw_overlap_ratio;
  e->seed = np->nlp_msw_rg_seed;
  // Only a negative mode selects the default. Zero is a valid choice and leaves every filter bit
  // off.
  e->filtmode = np->nlp_msw_filtmode < 0 ? MSW_DEFAULT_FILTMODE : np->nlp_msw_filtmode;
  e->rmapmode = np->nlp_msw_rmapmode < 0 ? MSW_DEFAULT_RMAPMODE : np->nlp_msw_rmapmode;
  e->feastol = np->nlp_feastol;
  return getd(m, ZQ_DPARAM_GOP_BNDLIM, &e->bndlim);
}

// Steps 13 to 15: point sets, candidate pool size, best point, budgets.
int size_sets(MSW_env *e, ZQmodel *m) {
  // Needs the results of read_settings: refsize, popsize, nthreads and root_limit all set
  // allocation sizes below.
  const int n = e->ncols;
  if (int rc = create_ref_space(&e->refset, e->refsize, n)) return rc;
  e->xostore.capacity = kGrowStep * e->nthreads;
  e->xostore.points.resize(static_cast<size_t>(e->xostore.capacity));
  e->xostore.stats.lo.assign(n, 0.0);
  e->xostore.stats.hi.assign(n, 0.0);
  for (auto &b : e->base) b.assign(n, 0.0);
  const int sq = 3 * e->refsize * e->refsize;
  // The pool grows with the square of the reference set and the logarithm of the variable count,
  // and is never smaller than one population. With refsize 30 and 80 variables, 2700 * ln(82)
  // gives 11898, well above the popsize of 1740.
  e->poolsize = std::max(e->popsize, static_cast<int>(sq * std::log(n + 2.0)));
  if (int rc = create_pop_space(e, &e->pop, e->popsize, e->nrows, n)) return rc;
  // Sized by the root limit even when a node solve uses the tree limit for maxlocal. The floor of
  // 1 keeps the set usable when the limit is zero or negative.
  e->xopop_capacity = std::max(1, e->root_limit);
  if (int rc = create_pop_space(e, &e->xopop, e->xopop_capacity, e->nrows, n)) return rc;
  e->best.x.resize(n);
  for (int i = 0; i < n; ++i) e->best.x[i] = i * MSW_FREE_VALUE;
  e->npops = 0;
  if (int rc = getd(m, ZQ_DPARAM_NLP_ITRLMT, &e->itrlim)) return rc;
  if (int rc = getd(m, ZQ_DPARAM_SOLVER_TIMLMT, &e->timlim)) return rc;
  e->cutoff = m->NLPPam_->nlp_cutoffobj;
  e->usecutoff = m->NLPPam_->nlp_usecutoffobj;
  e->maxrejects = MSW_MAXREJECTS;
  return 0;
}

// One worker copy of the model (i >= 1).
ZQmodel *copy_worker(MSW_env *e, ZQmodel *m, int *rc) {
  // The presolved model is copied only when there are no integer variables; with them the plain
  // copy below is used.
  if (m->prep_model && e->nint == 0) {
    ZQmodel *child = ZQcopyPrepModel(m->prep_model, rc);
    if (child) return child->parent;  // the copy of the model, its child attached
    // This one code means that the presolved copy cannot be had, and the plain copy is tried
    // instead. Any other failure ends the attempt, with the code left in rc for build_workers to
    // return.
    if (*rc != ZQERR_INFO_NOT_AVAILABLE) return nullptr;
  }
  return ZQcopyModel(m, rc);
}

// Adds w to the model's own worker list and makes m its parent, the link that msw_root and
// MSW_worker_logfun follow. If realloc fails the old list is still valid and m is unchanged, so w
// remains the caller's to delete. The list comes from realloc, so it must be released with
// std::free.
int append_worker(ZQmodel *m, ZQmodel *w) {
  ZQmodel **list = static_cast<ZQmodel **>(
      std::realloc(m->workers, sizeof(ZQmodel *) * static_cast<size_t>(m->nworkers + 1)));
  if (!list) return ZQERR_OUT_OF_MEMORY;
  m->workers = list;
  m->workers[m->nworkers++] = w;
  w->parent = m;
  return 0;
}

// Step 4 of the workers: the thread records and one callback per worker.
int install_thread_callbacks(MSW_env *e, ZQmodel *m) {
  // The vector gets its full size here and must not be resized while the workers run, because each
  // callback holds a pointer to its element.
  e->tcb.assign(static_cast<size_t>(e->nthreads), MSW_tcb{});
  MSW_tcb &t0 = e->tcb[0];
  // The host's callbacks must be saved before the loop below, since worker 0 is m itself and its
  // progress callback is replaced there. MSW_delete_env puts them back from this record. Only
  // record 0 is given them, so only that worker passes progress on to the host.
  t0.host_progress = m->cb_progress;
  t0.host_progress_data = m->cb_progress_data;
  t0.host_mip = m->cb_mip;
  t0.host_mip_data = m->cb_mip_data;
  // Chooses the form of the progress line in MSW_thread_cbfun: infeasibility and objective for
  // continuous models, best bound and objective for those with integers. A log_tag of 0 suppresses
  // these lines altogether.
  e->shared.display = e->nint == 0 ? 1 : 0;
  e->shared.log_tag = 0;
  int error = 0;
#pragma omp parallel for schedule(static) num_threads(e->nthreads)
  for (int i = 0; i < e->nthreads; ++i) {
    if (error) continue;
    const int t = omp_get_thread_num();
    MSW_tcb &rec = e->tcb[static_cast<size_t>(i)];
    rec.thread = t;
    rec.shared = &e->shared;
    info_i(e->workers[i], ZQ_IINFO_MODEL_STATUS, &rec.model_status);
    rec.status = ZQsetCallback(e->workers[i], MSW_thread_cbfun, &rec);
    if (rec.status) {
#pragma omp critical
      error = rec.status;
    }
  }
  return error;
}

// Gives each thread its own random stream, so threads share no generator state. Seeds are
// multiples of the base seed: a seed of 7 with three threads gives 7, 14 and 21. On failure the
// generators already made stay in rgs, where MSW_delete_env finds them.
int create_generators(MSW_env *e) {
  e->rgs.assign(static_cast<size_t>(e->nthreads), nullptr);
  for (int i = 0; i < e->nthreads; ++i) {
    e->rgs[i] = ZQcreateRG(e->model->env, kMtKind);
    if (!e->rgs[i]) return ZQERR_OUT_OF_MEMORY;
    ZQsetRGSeed(e->rgs[i], (i + 1) * e->seed);
  }
  // An alias of the first generator, not a second owner; it must not be disposed of separately.
  e->rg = e->rgs[0];
  return 0;
}

// The shared part of both worker builders; `copy` makes copy i.
template <class Copy>
int build_workers(MSW_env *e, ZQmodel *m, Copy copy) {
  if (e->nthreads < 1) return ZQERR_INVALID_NUM_THREADS;
  // The model's print levels are zero while the workers are built. Each return from here on has to
  // go through restore, or the user's model would be left silent.
  const int ids[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL};
  int saved[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    geti(m, ids[k], &saved[k]);
    ZQsetModelIntParameter(m, ids[k], 0);
  }
  auto restore = [&](int rc) {
    for (int k = 0; k < 3; ++k) ZQsetModelIntParameter(m, ids[k], saved[k]);
    return rc;
  };
  const size_t T = static_cast<size_t>(e->nthreads);
  e->workers.assign(T, nullptr);
  e->twork.assign(T + 1, 0.0);
  e->ttotal.assign(T + 1, 0.0);
  e->toffspring.assign(T + 1, 0);
  // Slot 0 is the caller's model, not a copy. Loops that create or delete copies therefore start
  // at 1.
  e->workers[0] = m;
  for (int i = 1; i < e->nthreads; ++i) {
    int rc = 0;
    ZQmodel *w = copy(i, &rc);
    if (!w) return restore(rc ? rc : ZQERR_OUT_OF_MEMORY);
    // Until the copy is stored in e->workers nobody else will release it, so a failed append
    // deletes it here. After that, MSW_delete_env does so.
    if (append_worker(m, w)) {
      ZQdeleteModel(&w);
      return restore(ZQERR_OUT_OF_MEMORY);
    }
    e->workers[i] = w;
    timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 1, -1.0);
    if (int r2 = MSW_set_worker_limits(m, w)) return restore(r2);
  }
  // A serial run leaves the host's callbacks on the model untouched, and MSW_delete_env
  // accordingly restores them only when there is more than one thread.
  if (e->nthreads >= 2)
    if (int rc = install_thread_callbacks(e, m)) return restore(rc);
  e->offbuf.assign(3 * T, std::vector<double>(static_cast<size_t>(e->ncols), 0.0));
  return restore(create_generators(e));
}

}  // namespace

int msw_print_level(const ZQmodel *m) { return m && m->NLPPam_ ? m->NLPPam_->nlp_printlevel : 0; }

// A parent alone is not enough to identify a worker, because a presolved child also has one; the
// msw_worker flag decides. Any other model is returned as it is.
ZQmodel *msw_root(ZQmodel *m) { return m->msw_worker && m->parent ? m->parent : m; }

int create_ref_space(MSW_refset *ref, int size, int n) {
  try {
    ref->capacity = size;
    ref->count = 0;
    ref->points.assign(static_cast<size_t>(size), MSW_point{});
    for (MSW_point &p : ref->points) p.x.assign(static_cast<size_t>(n), 0.0);
    ref->stats.lo.assign(static_cast<size_t>(n), 0.0);
    ref->stats.hi.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// All points are allocated up front, and count tells how many are in use. Each thread gets a
// scratch vector of 5n + m + 1 doubles, so 80 columns and 20 rows give 421. The thread count must
// be final before this call.
int create_pop_space(MSW_env *e, MSW_pop *pop, int capacity, int m, int n) {
  try {
    pop->capacity = capacity;
    pop->count = 0;
    pop->points.assign(static_cast<size_t>(capacity), MSW_point{});
    for (MSW_point &p : pop->points) p.x.assign(static_cast<size_t>(n), 0.0);
    pop->work.assign(static_cast<size_t>(std::max(1, e->nthreads)),
                     std::vector<double>(static_cast<size_t>(5 * n + m + 1), 0.0));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Computes the box around the first k points, by coordinate and overall. Points (1, 5) and (3, 2)
// give lo (1, 2), hi (3, 5), gmin 1 and gmax 5. The caller must have sized lo and hi to n. For k
// of zero or less gmin stays above gmax, which marks the empty set, and lo and hi keep their old
// contents.
void MSW_get_set_stats(const std::vector<MSW_point> &pts, int k, int n, boxstat *s) {
  s->gmin = MSW_INF;
  s->gmax = -MSW_INF;
  if (k <= 0) return;
  for (int j = 0; j < n; ++j) s->lo[j] = s->hi[j] = pts[0].x[j];
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = pts[i].x[j];
      s->lo[j] = std::min(s->lo[j], v);
      s->hi[j] = std::max(s->hi[j], v);
      s->gmin = std::min(s->gmin, v);
      s->gmax = std::max(s->gmax, v);
    }
}

// Prepares a copy to act as a worker: it gets a solution record if it has none, and the flag by
// which msw_root maps it back to its parent.
int MSW_set_worker_limits(ZQmodel *m, ZQmodel *w) {
  w->NLPPam_->nlp_solver = ZQ_NMETHOD_FREE;
  if (!w->sol)
    if (int rc = ZQallocateSolution(w)) return rc;
  w->SplexPam_->inMultistart = 1;
  w->msw_worker = 1;
  (void)m;
  return 0;
}

int MSW_create_workers0(MSW_env *e, ZQmodel *m) {
  return build_workers(e, m, [&](int, int *rc) { return copy_worker(e, m, rc); });
}

// The builder with plain copies only. Nothing calls it: the run uses
// MSW_create_workers0.
int MSW_create_workers1(MSW_env *e, ZQmodel *m) {
  int rc = build_workers(e, m, [&](int, int *r) { return ZQcopyModel(m, r); });
  if (!rc && e->nthreads >= 2) e->shared.log_tag = msw_print_level(m);
  return rc;
}

// Returns null only for a null model or when the record itself cannot be allocated. On a later
// failure it returns the partly built record with the error set, so the caller must check the
// error and not just the pointer, and still call MSW_delete_env to detach workers and restore
// callbacks.
MSW_env *MSW_create_env(ZQmodel *m, KKT *pool, int *error) {
  int dummy = 0;
  int &err = error ? *error : dummy;
  err = 0;
  if (!m) {
    err = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  MSW_env *e = new (std::nothrow) MSW_env();
  if (!e) {
    err = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  try {
    e->ncols = m->nvars;
    e->nrows = m->ncons;
    e->model = m;
    e->pool = pool;
    if (pool && pool->msw) pool->msw->run = e;
    e->tstart = lt_get_realtime();
    const size_t n = static_cast<size_t>(e->ncols), rows = static_cast<size_t>(e->nrows);
    e->lb.assign(n, 0.0);
    e->ub.assign(n, 0.0);
    e->mlb.assign(n, 0.0);
    e->mub.assign(n, 0.0);
    e->centre.assign(n, 0.0);
    // The order of the three builders is fixed: settings decide the thread count, the workers are
    // made from it, and the point sets are sized by both settings and threads.
    if ((err = read_settings(e, m))) return e;
    e->index.resize(n);
    for (size_t j = 0; j < n; ++j) e->index[j] = static_cast<int>(j);
    e->row_freecol.assign(rows + 1, -1);
    e->row_order.assign(rows + 1, -1);
    e->col_freerow.assign(n + 1, -1);
    e->nfreeorder = 0;
    if ((err = MSW_create_workers0(e, m))) return e;
    if ((err = size_sets(e, m))) return e;
  } catch (const std::bad_alloc &) {
    err = ZQERR_OUT_OF_MEMORY;
    return e;
  }
  if (msw_print_level(m) > 0) echo_settings(e);
  return e;
}

// Copes with a record whose creation stopped at any stage, which is why it tests for a missing
// model, an empty tcb and null workers.
void MSW_delete_env(MSW_env *e) {
  if (!e) return;
  ZQmodel *m = e->model;
  if (m && e->nthreads > 1 && !e->tcb.empty()) {
    m->cb_progress = e->tcb[0].host_progress;
    m->cb_progress_data = e->tcb[0].host_progress_data;
    m->cb_mip = e->tcb[0].host_mip;
    m->cb_mip_data = e->tcb[0].host_mip_data;
  }
  if (m) {
    for (size_t i = 1; i < e->workers.size(); ++i) {
      ZQmodel *w = e->workers[i];
      // Slots stay null when build_workers stopped before reaching them.
      if (!w) continue;
      ZQdeleteModel(&w);
    }
    std::free(m->workers);
    m->workers = nullptr;
    m->nworkers = 0;
  }
  for (RG *&g : e->rgs) ZQdisposeRG(&g);
  // The pool's link is cleared only if it still refers to this record, so a run registered later
  // is left alone.
  if (e->pool && e->pool->msw && e->pool->msw->run == e) e->pool->msw->run = nullptr;
  e->model = nullptr;
}

// Progress callback of each worker in a parallel run. It returns -1 after a user interrupt, 1 when
// the run is stopped for another reason, and otherwise the host's answer or 0. The stop flag is
// shared, so one worker's interrupt reaches the others at their next callback.
int MSW_thread_cbfun(ZQmodel *m, int location, void *data) {
  MSW_tcb *rec = static_cast<MSW_tcb *>(data);
  MSW_tshared *sh = rec->shared;
  if (sh->stop == ZQERR_USER_INTERRUPT) {
    // The flag in the record limits the message to one per worker, however often the solver calls
    // back before it ends.
    if (!rec->interrupted_logged) {
      rec->interrupted_logged = true;
      rec->status = ZQERR_USER_INTERRUPT;
      ZQlogmodtid(m, sh->log_tag, "Received ctrl-break signal, status: %d", rec->model_status);
    }
    return -1;
  }
  if (sh->stop) return 1;
  if (location != 12 && sh->log_tag > 0) {
    double it = 0, a = 0, b = 0;
    int st = 0;
    ZQgetCallbackInfo(m, location, ZQ_DINFO_CUR_ITER, &it);
    ZQgetCallbackInfo(m, location, ZQ_IINFO_CUR_STATUS, &st);
    if (sh->display) {
      ZQgetCallbackInfo(m, location, ZQ_DINFO_SUB_PINF, &a);
      ZQgetCallbackInfo(m, location, ZQ_DINFO_SUB_OBJ, &b);
      ZQlogmodtid(m, sh->log_tag, "iter:%8g, pinf:%.3e, objval:%13g, status:%3d", it, a, b, st);
    } else {
      ZQgetCallbackInfo(m, location, ZQ_DINFO_CUR_BEST_BOUND, &a);
      ZQgetCallbackInfo(m, location, ZQ_DINFO_CUR_OBJ, &b);
      ZQlogmodtid(m, sh->log_tag, "iter:%8g, bnd:%.3e, objval:%13g, status:%3d", it, a, b, st);
    }
  }
#pragma omp critical(_crtlc)
  {
    // Taking the signal and setting the flag happen in one critical section, so threads cannot do
    // it at the same time. This call still goes on to the host callback; the -1 is returned from
    // the next call onwards.
    if (spx_take_ctrlc()) {
      sh->stop = ZQERR_USER_INTERRUPT;
      rec->status = ZQERR_USER_INTERRUPT;
    }
  }
  if (rec->host_progress) {
    auto fn = reinterpret_cast<ZQ_CALLBACK_FUNC>(rec->host_progress);
    // The host is given the model it knows, not the worker copy, together with its own data
    // pointer.
    return fn(msw_root(m), location, rec->host_progress_data);
  }
  return 0;
}

// Loads x as the start point of m and, if pop is given, also records and evaluates it there. With
// a pop, e->pool and its msw part must be set, although MSW_create_env accepts a null pool.
int MSW_loadInitialPoint(MSW_env *e, ZQmodel *m, const double *x, int log, int tid, MSW_pop *pop) {
  ZQmodel *r = m->parent && m->msw_worker ? m->parent : m;
  if (log && msw_print_level(r) > 0) ZQlogmod(m, 1, "\nLoading starting point (tid=%d).", tid);
  if (int rc = ZQloadVarStartPoint(m, x)) return rc;
  if (!pop) return 0;
  try {
    // A full set grows by ten points, for example from 20 to 30. The resize may move the points,
    // so references into the set must be taken after it.
    if (pop->count >= pop->capacity) {
      pop->points.resize(static_cast<size_t>(pop->capacity + kGrowStep));
      pop->capacity += kGrowStep;
    }
    MSW_point &p = pop->points[static_cast<size_t>(pop->count)];
    // The recorded values are those the model holds after loading, not x itself.
    p.x.assign(m->var_start, m->var_start + e->ncols);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const int k = pop->count;
  const int rc = MSW_eval_point(e, pop->points, k, e->pool->msw->dual_max);
  const MSW_point &p = pop->points[static_cast<size_t>(k)];
  if (msw_print_level(r) > 0) {
    if (rc)
      ZQlogmod(m, 1, "\nError evaluating starting point #%04d", k);
    else
      ZQlogmod(m, 1, "\nEvaluated starting point #%04d, pox=%g, objval=%g, pinf=%g", k, p.pox,
               p.objval, p.pinf);
  }
  // A point that could not be evaluated still counts and the call still returns 0. Callers learn
  // only of load and memory failures.
  ++pop->count;
  return 0;
}

void MSW_saveInitialPoint(MSW_xostore *s, const double *x, int n) {
  try {
    if (s->count >= s->capacity) {
      // Doubles the store, for example from 40 to 80; the floor of 1 lets a store of capacity zero
      // grow. The capacity is updated only after the resize has succeeded, and the count only
      // after the point is copied.
      const int cap = std::max(1, 2 * s->capacity);
      s->points.resize(static_cast<size_t>(cap));
      s->capacity = cap;
    }
    MSW_point &p = s->points[static_cast<size_t>(s->count)];
    p.x.assign(x, x + n);
    ++s->count;
  } catch (const std::bad_alloc &) {
    // the store stays as it was; the point is not added
  }
}

// Passes a worker's log text to the parent's log callback, with the parent as the model. Without a
// parent or a callback the text is dropped and 0 is returned.
int MSW_worker_logfun(ZQmodel *worker, const char *text, void *) {
  ZQmodel *p = worker ? worker->parent : nullptr;
  if (!p || !p->cb_log) return 0;
  return p->cb_log(p, text, p->cb_log_data);
}
