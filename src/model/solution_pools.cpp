// Solution pools: several complete solutions of one model, each kept as a
// solution block owned by the pool. A candidate is admitted unless it lies
// within a distance threshold of a pooled solution; what a re-hit does
// depends on the pool's kind (LP 1-3, MIP 5, multistart 6).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "model/results.h"
#include "model/structured_data.h"

namespace {

// Slots and reference lists grow by this fixed step: 0, 10, 20 and so on.
constexpr int kGrow = 10;

// Asks for at least one element, so that null means out of memory even for n = 0.
template <typename T>
T *zalloc(size_t n) {
  return static_cast<T *>(std::calloc(n ? n : 1, sizeof(T)));
}

// Grows an array of `old_n` entries to `new_n`, filling the new ones with `fill`.
template <typename T>
bool grow(T *&arr, int old_n, int new_n, T fill) {
  // A failed realloc leaves arr as it was, still valid and owned by the caller.
  T *p = static_cast<T *>(std::realloc(arr, sizeof(T) * static_cast<size_t>(new_n)));
  if (!p) return false;
  for (int i = old_n; i < new_n; ++i) p[i] = fill;
  arr = p;
  return true;
}

// Settings that read_settings does not fetch for a pool kind keep the zeros given here. A zero
// feaschk, for example, turns the infeasibility screen off outside multistart pools.
struct SolSettings {
  int norm = 0, mode = 0, feaschk = 0, usecutoff = 0, msg_threshold = 0;
  double cutoff = 0, threshold = 0, feastol = 0, bndlim = 0;
};

int read_settings(ZQmodel *m, int kind, SolSettings *s) {
  int rc = 0;
  // The first error stays in rc and turns the reads after it into no-ops, so the calls below need
  // no checks of their own.
  auto gi = [&](int id, int *v) {
    if (!rc) rc = model_get_int_param(m, id, v);
  };
  auto gd = [&](int id, double *v) {
    if (!rc) rc = model_get_dou_param(m, id, v);
  };
  if (kind == 6) {
    gi(2533, &s->norm);       // ZQ_IPARAM_NLP_MSW_NORM
    gi(2545, &s->mode);       // ZQ_IPARAM_NLP_MSW_PREPMODE
    gi(2527, &s->feaschk);    // ZQ_IPARAM_NLP_FEASCHK
    gi(2554, &s->usecutoff);  // ZQ_IPARAM_NLP_USECUTOFFOBJ
    gd(2553, &s->cutoff);     // ZQ_DPARAM_NLP_CUTOFFOBJ
    gd(2539, &s->threshold);  // ZQ_DPARAM_NLP_MSW_EUCDIST_THRES
    gd(2506, &s->feastol);    // ZQ_DPARAM_NLP_FEASTOL
    gd(6405, &s->bndlim);     // ZQ_DPARAM_GOP_BNDLIM
    s->msg_threshold = 0;
  } else {
    s->norm = 0;
    gd(2539, &s->threshold);
    gd(1254, &s->feastol);  // ZQ_DPARAM_SOLVER_FEASTOL
    gd(6405, &s->bndlim);
    gi(4035, &s->msg_threshold);  // ZQ_IPARAM_LP_PRINTLEVEL
  }
  return rc;
}

// With this flag on, candidates without a usable status are also admitted, and a re-hit in an LP
// pool ends the search for a match.
bool alt_optima(const ZQmodel *m) { return m->SplexPam_ && m->SplexPam_->altOptFlags != 0; }

// A zeroed LP block with arrays laid out as the model's own block (slack and
// y share one allocation, as do dj and x), so that ZQdeleteSolution frees it.
bool ensure_sol_arrays(ZQsol *b, int n, int m, bool basis) {
  // Arrays that exist are kept at their length. Later calls on the same block must therefore ask
  // for no more columns or rows than the call that created them.
  if (!b->dj && n > 0) {
    if (!(b->dj = zalloc<double>(2 * static_cast<size_t>(n)))) return false;
    b->x = b->dj + n;
  }
  if (!b->slack && m > 0) {
    if (!(b->slack = zalloc<double>(2 * static_cast<size_t>(m)))) return false;
    b->y = b->slack + m;
  }
  if (basis && !b->cbas && n > 0 && !(b->cbas = zalloc<int>(static_cast<size_t>(n)))) return false;
  if (basis && !b->rbas && m > 0 && !(b->rbas = zalloc<int>(static_cast<size_t>(m)))) return false;
  b->ncols_alloc = std::max(b->ncols_alloc, n);
  b->nrows_alloc = std::max(b->nrows_alloc, m);
  return true;
}

// Either side may be missing, in which case nothing is copied; n must fit both arrays.
void copy_if(double *dst, const double *src, int n) {
  if (dst && src && n > 0) std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
}

void copy_if(int *dst, const int *src, int n) {
  if (dst && src && n > 0) std::memcpy(dst, src, sizeof(int) * static_cast<size_t>(n));
}

// Adds ten slots with zeroed blocks ready in them. In a multistart pool the per-slot statistics
// arrays grow in step, since the same index is used for block, start point, radius and hits.
int grow_lp_slots(KKT *p) {
  const int old = p->capacity, cap = old + kGrow;
  if (!grow<ZQsol *>(p->lp_blocks, old, cap, nullptr)) return ZQERR_OUT_OF_MEMORY;
  if (p->kind == 6 && p->msw) {
    KKT_msw_stats *s = p->msw;
    if (!grow<double *>(s->start, old, cap, nullptr) || !grow<double>(s->radius, old, cap, 0.0) ||
        !grow<int>(s->hits, old, cap, 0))
      return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = old; k < cap; ++k)
    if (!(p->lp_blocks[k] = zalloc<ZQsol>(1))) return ZQERR_OUT_OF_MEMORY;
  // Raised last, so that loops up to the capacity never meet a slot that was not set up.
  p->capacity = cap;
  return 0;
}

int grow_mip_slots(KKT *p) {
  const int old = p->capacity, cap = old + kGrow;
  if (!grow<ZQmipsol *>(p->mip_blocks, old, cap, nullptr)) return ZQERR_OUT_OF_MEMORY;
  for (int k = old; k < cap; ++k) {
    if (!(p->mip_blocks[k] = zalloc<ZQmipsol>(1))) return ZQERR_OUT_OF_MEMORY;
    p->mip_blocks[k]->last_branch_status = -1;
  }
  p->capacity = cap;
  return 0;
}

// Files pooled block `hit` under objective entry `e`; `added` is 1 when it
// was not filed there yet.
int file_under(KKT_objlist_entry *e, void *block, int hit, int *added) {
  // The lists are created on first use. They refer to blocks that the pool owns, so a filed block
  // must not be freed through them.
  if (!e->refs) {
    e->refs = zalloc<void *>(kGrow);
    e->slots = zalloc<int>(kGrow);
    if (!e->refs || !e->slots) return ZQERR_OUT_OF_MEMORY;
    e->capacity = kGrow;
  } else if (e->count >= e->capacity) {
    const int cap = e->capacity + kGrow;
    if (!grow<void *>(e->refs, e->capacity, cap, nullptr) ||
        !grow<int>(e->slots, e->capacity, cap, -1))
      return ZQERR_OUT_OF_MEMORY;
    e->capacity = cap;
  }
  // Compared by address: filing the same pooled block twice under one objective changes nothing,
  // and `added` keeps the value the caller gave it.
  for (int k = 0; k < e->count; ++k)
    if (e->refs[k] == block) return 0;
  e->refs[e->count] = block;
  e->slots[e->count] = hit;
  ++e->count;
  if (added) *added = 1;
  return 0;
}

}  // namespace

// Norm of x - y, or of x alone when y is null. p <= 0 selects the largest difference: differences
// of 3 and 4 give 4 for p = 0, 7 for p = 1 and 5 for p = 2. A missing x gives -1.
double KKT_dist(int p, const double *x, const double *y, int count) {
  if (!x) return -1.0;
  if (count <= 0) return 0.0;
  double acc = 0.0;
  for (int i = 0; i < count; ++i) {
    const double d = std::fabs(y ? x[i] - y[i] : x[i]);
    if (p <= 0)
      acc = std::max(acc, d);
    else if (p == 1)
      acc += d;
    else if (p == 2)
      acc += d * d;
    else
      acc += std::pow(d, static_cast<double>(p));
  }
  if (p <= 0 || p == 1) return acc;
  if (p == 2) return std::sqrt(acc);
  return std::pow(acc, 1.0 / static_cast<double>(p));
}

KKT *KKT_create_pool(ZQmodel *m, int kind, int *error) {
  int dummy = 0;
  // Binding to a local dummy lets the code below set an error without testing for null.
  int &err = error ? *error : dummy;
  if (!m) {
    err = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  err = 0;
  KKT *p = zalloc<KKT>(1);
  if (!p) {
    err = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  // The blocks come later: count and capacity start at 0, so the first admitted solution triggers
  // the first growth. If a part below cannot be allocated, the pool is still returned with err
  // set, and KKT_delete copes with the absent parts.
  p->kind = kind;
  p->objsense = m->objsense;
  p->aggregate = zalloc<ZQsol>(1);
  bool ok = p->aggregate != nullptr;
  if (ok && kind == 6) {
    p->msw = zalloc<KKT_msw_stats>(1);
    ok = p->msw != nullptr;
    if (ok) {
      // -1 means no best solution yet; 0 would already name a slot.
      p->msw->best = -1;
      p->msw->ndual = std::max(m->ncons, 1);
      p->msw->dual_max = zalloc<double>(static_cast<size_t>(p->msw->ndual));
      ok = p->msw->dual_max != nullptr;
    }
  } else if (ok && (kind == 1 || kind == 5)) {
    // Only kinds 1 and 5 get an objective list. Its presence also decides in KKT_load_sol2kkt
    // whether basis statuses are stored.
    p->objlist = zalloc<KKT_objlist>(1);
    ok = p->objlist != nullptr;
    p->sol_cb = kind == 1 ? cbObjPoolLoadSol : cbObjPoolLoadMipSol;
  }
  if (!ok) err = ZQERR_OUT_OF_MEMORY;
  return p;
}

ZQsol *KKT_reserve_lp_slot(KKT *p, int k, int ncols, int nrows, int *error) {
  *error = 0;
  // Repeats until k fits: k = 25 in an empty pool grows it to 10, 20 and 30. The solution count is
  // not raised, so the slot is reserved but not yet visible as a pooled solution.
  while (k >= p->capacity)
    if ((*error = grow_lp_slots(p))) return nullptr;
  // A slot within the capacity can still be empty, because KKT_delete with part -2 frees the
  // blocks and keeps the slots.
  if (!p->lp_blocks[k] && !(p->lp_blocks[k] = zalloc<ZQsol>(1))) *error = ZQERR_OUT_OF_MEMORY;
  if (!*error && !ensure_sol_arrays(p->lp_blocks[k], ncols, nrows, false))
    *error = ZQERR_OUT_OF_MEMORY;
  return *error ? nullptr : p->lp_blocks[k];
}

int KKT_getSize(const KKT *p) { return p ? p->count : 0; }

double KKT_getObjAt(const KKT *p, int index) {
  // An empty pool or a negative index gives the worst objective for the sense, so comparisons with
  // it favour a real solution. Other indices are not checked and must be below the count.
  if (index < 0 || (!p->lp_blocks && !p->mip_blocks)) return p->objsense * 1e30;
  if (p->lp_blocks) return p->lp_blocks[index]->pobj;
  return p->mip_blocks[index]->mip_obj;
}

int KKT_getCompositeIterCnt(const KKT *p, int kind) {
  if (!p || !p->aggregate) return 0;
  if (kind == 6) {
    // Counters are doubles and may pass the int range, so the sum is cut at 2147483647 before the
    // conversion.
    const double *t = p->aggregate_iter_total;
    return static_cast<int>(std::min(t[0] + t[1] + t[2], 2147483647.0));
  }
  if (kind == 4) return static_cast<int>(std::min(p->aggregate->nlp_iter, 2147483647.0));
  return 0;
}

// Files a candidate in an LP or multistart pool. `hit` receives the slot of the stored or matched
// solution and stays -1 when the candidate was skipped. The pool takes copies, so the caller keeps
// cand.
int KKT_load_sol2kkt(ZQmodel *m, ZQsol *cand, KKT *p, int pass, int verbosity, int *hit) {
  if (hit) *hit = -1;
  if (!m || !p) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!cand) return ZQERR_INFO_NOT_AVAILABLE;
  if (!results_usable_status(cand->model_status) && !alt_optima(m)) return ZQERR_INFO_NOT_AVAILABLE;
  if (p->kind == 4 || p->kind == 5 || p->kind > 6 || p->kind < 1)
    return ZQERR_NOT_SUPPORTED;  // no admission rule for these pools
  SolSettings st;
  if (int rc = read_settings(m, p->kind, &st)) return rc;
  const bool due = verbosity > st.msg_threshold;
  const int n = m->nvars, nrows = m->ncons;
  const double sense = p->objsense;
  KKT_msw_stats *ms = p->kind == 6 ? p->msw : nullptr;

  // With a tolerance of 1e-6 a candidate is dropped above 1e-5. That is no error: the result is 0
  // with `hit` at -1.
  if (st.feaschk && cand->pinfeas > 10.0 * st.feastol) {
    if (due)
      ZQlogmod(m, 1, "\nSkipping new local solution due to infeasibility (objval=%g, pinf=%g)\n",
               cand->pobj, cand->pinfeas);
    return 0;
  }

  double r = 0.0;
  for (int i = 0; i < p->count; ++i) {
    ZQsol *b = p->lp_blocks[i];
    const double d = KKT_dist(st.norm, cand->x, b->x, n);
    r = d;
    if (d > st.threshold) continue;
    // A match may raise the pooled status from feasible to locally optimal, never lower it.
    if (b->primal_status == ZQ_STATUS_FEASIBLE && cand->primal_status == ZQ_STATUS_LOCAL_OPTIMAL)
      b->primal_status = ZQ_STATUS_LOCAL_OPTIMAL;
    if (b->model_status == ZQ_STATUS_FEASIBLE && cand->model_status == ZQ_STATUS_LOCAL_OPTIMAL)
      b->model_status = ZQ_STATUS_LOCAL_OPTIMAL;
    if (ms && ms->start[i]) {
      ++ms->hits[i];
      double factor = 1.0;
      // After more than three hits the radius may widen a little: at 4 hits the factor is ln(4) /
      // 100 + 1, about 1.014, so a radius of 2 becomes about 2.03.
      if ((st.mode & ZQ_MSW_MODE_EXPAND_RADIUS) && ms->hits[i] > 3)
        factor = std::log(static_cast<double>(ms->hits[i])) / 100.0 + 1.0;
      const double e = KKT_dist(st.norm, cand->x, m->var_start, n);
      r = ms->radius[i];
      // A start farther away than the radius replaces it by that distance; otherwise the factor
      // applies. The next line caps both at a hundredth of the bound limit.
      ms->radius[i] = e > ms->radius[i] ? e : ms->radius[i] * factor;
      ms->radius[i] = std::min(ms->radius[i], st.bndlim / 100.0);
      ms->most_hits = std::max(ms->most_hits, ms->hits[i]);
    }
    // Without a hit pointer the scan goes on and may update further matches, after which the
    // candidate is still appended below.
    if (!hit) continue;
    if (ms) {
      *hit = i;
      if (due)
        ZQlogmod(m, 1, "\nRe-hit solution #%d (hits=%d, radius=%g, delta=%g, objval=%g, pinf=%g)",
                 i, ms->hits[i], ms->radius[i], ms->radius[i] - r, cand->pobj, cand->pinfeas);
      return 0;
    }
    if (due)
      ZQlogmodtid(m, 1, "\nRe-hit solution #%d (objval=%g, pinf=%g)", i, cand->pobj, cand->pinfeas);
    if (alt_optima(m)) {
      *hit = i;
      return 0;
    }
  }

  if (p->count == p->capacity) {
    if (int rc = grow_lp_slots(p)) return rc;
  }
  const int k = p->count;
  // The block is missing when the pool was emptied with part -2, so it is created again here.
  if (!p->lp_blocks[k] && !(p->lp_blocks[k] = zalloc<ZQsol>(1))) return ZQERR_OUT_OF_MEMORY;
  ZQsol *b = p->lp_blocks[k];
  const bool basis = p->objlist != nullptr;
  // Must come before the copies, because copy_if silently skips an array that is not there.
  if (!ensure_sol_arrays(b, n, nrows, basis)) return ZQERR_OUT_OF_MEMORY;
  b->pobj = cand->pobj;
  b->pinfeas = cand->pinfeas;
  b->dinfeas = cand->dinfeas;
  b->dobj = cand->dobj;
  b->model_status = cand->model_status;
  b->basic_status = cand->basic_status;
  b->primal_status = cand->primal_status;
  b->dual_status = cand->dual_status;
  b->bar_iter = cand->bar_iter;
  b->sim_iter = cand->sim_iter;
  b->nlp_iter = cand->nlp_iter;
  b->nfact_ok = cand->nfact_ok;
  b->nfact_stb = cand->nfact_stb;
  b->nfact = cand->nfact;
  b->nrows = nrows;
  b->ncols = n;
  b->method = cand->method;
  b->solve_time = cand->solve_time;
  copy_if(b->x, cand->x, n);
  copy_if(b->dj, cand->dj, n);
  copy_if(b->y, cand->y, nrows);
  copy_if(b->slack, cand->slack, nrows);
  if (basis) {
    copy_if(b->cbas, cand->cbas, n);
    copy_if(b->rbas, cand->rbas, nrows);
  }

  bool cutoff_hit = false;
  if (ms) {
    // Multiplying by the sense makes smaller better in both directions. Only a candidate at least
    // as good as the best so far is tested against the cutoff: sense 1, cutoff 10 and objective 9
    // count as reached.
    if (sense * cand->msw_pobj >= sense * cand->pobj) {
      cand->msw_pobj = cand->pobj;
      cutoff_hit = st.usecutoff && sense * cand->pobj <= sense * st.cutoff;
    }
    if (m->var_start && n > 0) {
      if (!ms->start[k] && !(ms->start[k] = zalloc<double>(static_cast<size_t>(n))))
        return ZQERR_OUT_OF_MEMORY;
      copy_if(ms->start[k], m->var_start, n);
    }
    if (cand->msw_status != ZQ_STATUS_LOCAL_OPTIMAL) cand->msw_status = cand->primal_status;
    ms->hits[k] = 1;
    // The first radius is the distance from the start point to the solution, or the norm of the
    // solution when the model has no start point.
    ms->radius[k] = KKT_dist(st.norm, cand->x, m->var_start, n);
    if (ms->best < 0) {
      // The strict comparison below keeps the earlier solution on equal objectives.
      ms->best = k;
    } else if (sense * p->lp_blocks[ms->best]->pobj > sense * cand->pobj) {
      ms->best = k;
      ms->best_pass = pass - 1;
    }
    if (cand->y)
      for (int i = 0; i < nrows && i < ms->ndual; ++i)
        ms->dual_max[i] = std::max(ms->dual_max[i], std::fabs(cand->y[i]));
    if (due)
      ZQlogmod(m, 1, "\nNew solution #%d (hits=%d, radius=%g, delta=%g, objval=%g, pinf=%g) %s", k,
               ms->hits[k], ms->radius[k], ms->radius[k] - r, cand->pobj, cand->pinfeas,
               cutoff_hit ? "obj threshold reached!" : "");
    // The count is raised only below, hence the + 1.
    cand->msw_nsol = p->count + 1;
  }
  if (hit) *hit = k;
  ++p->count;
  // A reached cutoff is reported as a user interrupt to end the search. The solution is already
  // stored and counted by then, so this is not a failed load.
  return cutoff_hit ? ZQERR_USER_INTERRUPT : 0;
}

// The MIP counterpart of KKT_load_sol2kkt. A match within the threshold, measured as the largest
// difference in one column, returns its slot and stores nothing, whatever the caller passes for
// `hit`.
int KKT_load_mipsol2kkt(ZQmodel *m, ZQmipsol *cand, KKT *p, int verbosity, int *hit) {
  if (hit) *hit = -1;
  if (!m || !p) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!cand || (!results_usable_status(cand->MIPstatus) && !alt_optima(m)))
    return ZQERR_INFO_NOT_AVAILABLE;
  double feastol = 0.0, threshold = 0.0;
  if (int rc = model_get_dou_param(m, 1254, &feastol)) return rc;
  if (int rc = model_get_dou_param(m, 5412, &threshold)) return rc;  // ZQ_DPARAM_MIP_ABSCUTTOL
  // The incumbent's infeasibility is recorded beside the model's own block.
  const double pinf = cand == m->mipsol ? m->mip->rs_mip_pinf[0] : 0.0;
  // With a tolerance of 1e-6 the limit is 1e-4. A candidate other than the model's own block has
  // pinf 0 and passes.
  if (pinf > 100.0 * feastol) {
    if (verbosity > 0)
      ZQlogmod(m, 1, "\nWarning: skipping new solution due to infeasibility (objval=%g, pinf=%g)\n",
               cand->mip_obj, pinf);
    return 0;
  }
  const int n = m->nvars;
  for (int i = 0; i < p->count; ++i) {
    ZQmipsol *b = p->mip_blocks[i];
    if (KKT_dist(0, cand->mip_x, b->mip_x, n) > threshold) continue;
    if (b->MIPstatus == ZQ_STATUS_FEASIBLE && cand->MIPstatus == ZQ_STATUS_LOCAL_OPTIMAL)
      b->MIPstatus = ZQ_STATUS_LOCAL_OPTIMAL;
    if (hit) *hit = i;
    return 0;
  }
  // A new pool has count and capacity 0, so its first candidate also creates the slot array.
  if (p->count == p->capacity) {
    if (int rc = grow_mip_slots(p)) return rc;
  }
  const int k = p->count;
  if (!p->mip_blocks[k]) {
    if (!(p->mip_blocks[k] = zalloc<ZQmipsol>(1))) return ZQERR_OUT_OF_MEMORY;
  }
  // The copy must be deep: a fresh slot has no arrays, and a plain copy would skip them without an
  // error.
  int rc = bnb_util_copy_mipsol(cand, p->mip_blocks[k], n, m->ncons, 1);
  if (hit) *hit = k;
  ++p->count;
  return rc;
}

// Stores a candidate in the model's LP pool, created on first use, and files it under objective
// `objidx`. The index is checked only when the list has entries.
int KKT_add_sol2pool(ZQmodel *m, int objidx, ZQsol *cand, KKT_objlist *list, int *added) {
  if (added) *added = 0;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (list && list->nentries > 0 && (objidx < 0 || objidx >= list->nentries))
    return ZQERR_INDEX_OUT_OF_RANGE;
  if (!m->kkt_objpool_lp) {
    int rc = 0;
    m->kkt_objpool_lp = KKT_create_pool(m, 1, &rc);
    if (rc) return rc;
  }
  KKT *p = m->kkt_objpool_lp;
  int level = 0;
  model_get_int_param(m, 4035, &level);
  const int before = p->count;
  int hit = -1;
  if (int rc = KKT_load_sol2kkt(m, cand, p, 0, level, &hit)) return rc;
  // A matched solution can still be new for this objective. It is then filed here and counts as
  // added although the pool did not grow.
  if (list && list->nentries > 0 && hit >= 0)
    return file_under(&list->entries[objidx], p->lp_blocks[hit], hit, added);
  if (added && p->count > before) *added = 1;
  return 0;
}

int KKT_add_mipsol2pool(ZQmodel *m, int objidx, ZQmipsol *cand, KKT_objlist *list, int *added) {
  if (added) *added = 0;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (list && list->nentries > 0 && (objidx < 0 || objidx >= list->nentries))
    return ZQERR_INDEX_OUT_OF_RANGE;
  if (!m->kkt_objpool_mip) {
    int rc = 0;
    m->kkt_objpool_mip = KKT_create_pool(m, 5, &rc);
    if (rc) return rc;
  }
  KKT *p = m->kkt_objpool_mip;
  int level = 0;
  model_get_int_param(m, 5320, &level);  // ZQ_IPARAM_MIP_PRINTLEVEL
  const int before = p->count;
  int hit = -1;
  if (int rc = KKT_load_mipsol2kkt(m, cand, p, level, &hit)) return rc;
  if (list && list->nentries > 0 && hit >= 0)
    return file_under(&list->entries[objidx], p->mip_blocks[hit], hit, added);
  // Growth always sets `hit`, so this point is reached with a larger pool only when there is no
  // list to file the solution in. The value -1 tells that case from a normal 1.
  if (p->count > before) {
    if (added) *added = -1;
    ZQlogmod(m, 1, "\nWarning: unexpected state saving solution for obj #%d, hit_idx:%d", objidx,
             hit);
  }
  return 0;
}

// Copies a pooled LP solution back into the model's block. That block must exist with room for the
// model's rows and columns; it is not allocated or resized here.
int KKT_load_kkt2sol(ZQmodel *m, KKT *p, int index) {
  if (!m || !p) return ZQERR_ILLEGAL_NULL_POINTER;
  if (index < 0 || index >= p->count) return ZQERR_INDEX_OUT_OF_RANGE;
  const ZQsol *b = p->lp_blocks ? p->lp_blocks[index] : nullptr;
  ZQsol *s = m->sol;
  if (!b || !s || s->ncols_alloc < m->nvars || s->nrows_alloc < m->ncons)
    return ZQERR_INFO_NOT_AVAILABLE;
  s->pobj = s->msw_pobj = b->pobj;
  s->basic_status = b->basic_status;
  s->primal_status = b->primal_status;
  s->model_status = b->model_status;
  s->dual_status = b->dual_status;
  s->method = b->method;
  s->solve_time = b->solve_time;
  s->pinfeas = b->pinfeas;
  s->dinfeas = b->dinfeas;
  s->dobj = b->dobj;
  if (p->msw) m->rs_msw_best_pass = p->msw->best_pass;
  copy_if(s->x, b->x, m->nvars);
  copy_if(s->dj, b->dj, m->nvars);
  copy_if(s->y, b->y, m->ncons);
  copy_if(s->slack, b->slack, m->ncons);
  // Pools without an objective list store no basis. copy_if then finds no source array, and the
  // model keeps the statuses it has.
  if (m->kkt_objpool_lp) {
    copy_if(s->cbas, b->cbas, m->nvars);
    copy_if(s->rbas, b->rbas, m->ncons);
  }
  return 0;
}

int KKT_load_kkt2mipsol(ZQmodel *m, KKT *p, int index) {
  if (!m || !p) return ZQERR_ILLEGAL_NULL_POINTER;
  if (index < 0 || index >= p->count) return ZQERR_INDEX_OUT_OF_RANGE;
  const ZQmipsol *b = p->mip_blocks ? p->mip_blocks[index] : nullptr;
  if (!b) return ZQERR_INFO_NOT_AVAILABLE;
  if (!m->mipsol) {
    if (int rc = ZQmipallocateSolution(m)) return rc;
  }
  // A plain copy writes into the model's own arrays, so the pool keeps its solution. Arrays that
  // the model's block lacks are skipped.
  return bnb_util_copy_mipsol(b, m->mipsol, m->nvars, m->ncons, 0);
}

void KKT_delete_lp_kkt(KKT_objlist *list) {
  if (!list) return;
  for (int e = 0; e < list->nentries && list->entries; ++e) {
    KKT_objlist_entry &en = list->entries[e];
    // Only the lists of references are freed. The blocks they point to belong to the pool and are
    // freed by KKT_delete.
    std::free(en.refs);
    std::free(en.slots);
    std::free(en.aux1);
    std::free(en.aux2);
  }
  for (void *a : list->aux) std::free(a);
  std::free(list->entries);
  // The objective cuts of the pool's passes go with it.
  cutpool *cuts = static_cast<cutpool *>(list->cutpool);
  cp_destroy(&cuts);
  std::free(list);
}

// `part` picks what goes: 6 the multistart statistics, 1 or 5 the objective list, -2 the solutions
// while the pool stays usable, -1 everything with the pool itself. After -1 the caller's pointer
// is dead and must be cleared by the caller.
void KKT_delete(KKT *p, int part) {
  if (!p) return;
  if ((part == -1 || part == 6) && p->msw) {
    KKT_msw_stats *s = p->msw;
    for (int k = 0; k < p->capacity && s->start; ++k) std::free(s->start[k]);
    std::free(s->start);
    std::free(s->radius);
    std::free(s->dual_max);
    std::free(s->hits);
    std::free(s);
    p->msw = nullptr;
  }
  if ((part == -1 || part == 1 || part == 5) && p->objlist) {
    KKT_delete_lp_kkt(p->objlist);
    p->objlist = nullptr;
  }
  if (part == -1 || part == -2) {
    // Runs to the capacity, not the count, because slots beyond the count already hold blocks from
    // the last growth.
    for (int k = 0; k < p->capacity; ++k) {
      if (p->lp_blocks) ZQdeleteSolution(&p->lp_blocks[k]);
      if (p->mip_blocks) ZQmipdeleteSolution(&p->mip_blocks[k]);
      // An emptied slot keeps no start point of the solution it held.
      if (part == -2 && p->msw && p->msw->start) {
        std::free(p->msw->start[k]);
        p->msw->start[k] = nullptr;
      }
    }
    // The old index would name an emptied slot. Hits and radius can stay, since admitting a
    // solution sets them again for its slot.
    if (part == -2 && p->msw) p->msw->best = -1;
    p->count = 0;
  }
  if (part == -1) {
    std::free(p->lp_blocks);
    std::free(p->mip_blocks);
    ZQdeleteSolution(&p->aggregate);
    std::free(p);
  }
}
