// Transfers between the three solution blocks of a model (continuous, MIP,
// global): sizing a block to a model, copying one block into a block of the
// same or another kind, adding and overwriting work counters, and the two
// model-level loaders that hand a child model's result to its parent.
// A resize builds every new array before it touches the block, so a failed
// resize leaves the block as it was and the model never refers to a
// released block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "global/bnb/gop.h"

namespace {

template <typename T>
T *zeroed(long n) {
  // At least one entry is requested, because calloc may return null for a size of zero; a null
  // result then always means that memory ran out.
  return static_cast<T *>(std::calloc(static_cast<size_t>(std::max(n, 1L)), sizeof(T)));
}

template <typename T>
void copy_n(T *dst, const T *src, long n) {
  // Null arrays and counts of zero or less are skipped, which lets the loaders pass optional
  // arrays without testing them first. The two ranges must not overlap.
  if (dst && src && n > 0) std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(n));
}

// A resized copy of an array of `old_n` entries (new entries zero).
template <typename T>
T *resized(const T *a, long old_n, long n) {
  T *q = zeroed<T>(n);
  if (q) copy_n(q, a, std::min(old_n, n));
  return q;
}

// One side (rows or columns) of a continuous block: the basis statuses, the
// pair block and, when present, the interior-point pair, rebuilt at `cap`.
struct SideArrays {
  int *bas = nullptr;
  // Each pair is one allocation holding two arrays of `cap` entries, one after the other. Only the
  // start of the block may be freed.
  double *pair = nullptr, *ipm_pair = nullptr;
  double *extra = nullptr;  // the conic reduced costs (columns only)
  // Freeing null does nothing, so a partly built side can be released as it is.
  void release() {
    std::free(bas), std::free(pair), std::free(ipm_pair), std::free(extra);
  }
};

// Both halves are copied separately because the second one moves with the capacity. Growing from 2
// to 4 puts the lo values at 0 and 1 and the hi values at 4 and 5, with zeros between; extending
// the old block in place would leave the hi values at offset 2.
double *resized_pair(const double *lo, const double *hi, int old_cap, int cap) {
  double *blk = zeroed<double>(2L * cap);
  if (!blk) return nullptr;
  const int keep = std::min(old_cap, cap);
  copy_n(blk, lo, keep);
  copy_n(blk + cap, hi, keep);
  return blk;
}

bool build_side(SideArrays &s, const int *bas, const double *lo, const double *hi,
                const double *ipm_lo, const double *ipm_hi, const double *extra, int old_cap,
                int cap) {
  // The basis and the main pair are always built, the interior-point pair and the extra array only
  // if the block already has them. Success requires every wanted array; on failure the caller must
  // release what was built.
  s.bas = resized(bas, old_cap, cap);
  s.pair = resized_pair(lo, hi, old_cap, cap);
  if (ipm_lo) s.ipm_pair = resized_pair(ipm_lo, ipm_hi, old_cap, cap);
  if (extra) s.extra = resized(extra, old_cap, cap);
  return s.bas && s.pair && (!ipm_lo || s.ipm_pair) && (!extra || s.extra);
}

int grow_sol_rows(ZQsol *sol, int m) {
  SideArrays s;
  if (!build_side(s, sol->rbas, sol->slack, sol->y, sol->ipm_slack, sol->ipm_y, nullptr,
                  sol->nrows_alloc, m)) {
    s.release();
    return ZQERR_OUT_OF_MEMORY;
  }
  // Nothing in the block changes before this point, so the failure return above leaves it intact.
  // The row work array is dropped rather than resized, and its length is cleared with it.
  std::free(sol->row_work);
  sol->row_work = nullptr, sol->row_work_len = 0;
  std::free(sol->rbas), std::free(sol->slack), std::free(sol->ipm_slack);
  sol->rbas = s.bas;
  // slack and y share one allocation, as do their interior-point counterparts. That is why only
  // slack is freed above, and why y must be set again whenever slack moves.
  sol->slack = s.pair, sol->y = s.pair + m;
  if (s.ipm_pair) sol->ipm_slack = s.ipm_pair, sol->ipm_y = s.ipm_pair + m;
  sol->nrows_alloc = m;
  return 0;
}

int grow_sol_cols(ZQsol *sol, int n) {
  SideArrays s;
  if (!build_side(s, sol->cbas, sol->dj, sol->x, sol->ipm_dj, sol->ipm_x, sol->dj_cone,
                  sol->ncols_alloc, n)) {
    s.release();
    return ZQERR_OUT_OF_MEMORY;
  }
  // dj and x share a block that starts at dj, so freeing dj releases x as well. Any pointer to x
  // taken before a growth is invalid afterwards.
  std::free(sol->cbas), std::free(sol->dj), std::free(sol->ipm_dj), std::free(sol->dj_cone);
  sol->cbas = s.bas;
  sol->dj = s.pair, sol->x = s.pair + n;
  if (s.ipm_pair) sol->ipm_dj = s.ipm_pair, sol->ipm_x = s.ipm_pair + n;
  sol->dj_cone = s.extra;
  sol->ncols_alloc = n;
  return 0;
}

// A column value array resized to n entries; false (array kept) on failure.
bool resize_values(double *&x, int n) {
  // realloc keeps the old block when it fails, so x is overwritten only after the check. The
  // minimum of one entry avoids a request for zero bytes.
  double *q = static_cast<double *>(std::realloc(x, sizeof(double) * std::max(n, 1)));
  if (!q) return false;
  x = q;
  return true;
}

// The auxiliary pair (k values and their partners) copied when k is non-zero.
template <typename S, typename D>
int copy_aux(const S *s, D *d) {
  // A source without auxiliary values leaves the destination's own pair as it is; it does not
  // clear it.
  const int k = s->nposd_vals;
  if (k == 0) return 0;
  // The arrays are reused only when the length matches and both exist. Otherwise both replacements
  // are allocated before either old array is freed, so that a failure can't leave a half-replaced
  // pair.
  if (d->nposd_vals != k || !d->posd_x || !d->posd_s) {
    double *x = zeroed<double>(k), *y = zeroed<double>(k);
    if (!x || !y) {
      std::free(x), std::free(y);
      return ZQERR_OUT_OF_MEMORY;
    }
    std::free(d->posd_x), std::free(d->posd_s);
    d->posd_x = x, d->posd_s = y, d->nposd_vals = k;
  }
  copy_n(d->posd_x, s->posd_x, k);
  copy_n(d->posd_s, s->posd_s, k);
  return 0;
}

// The value list copied by count (0 clears it).
int copy_vals(const double *src, int n, ZQgopsol *d) {
  if (n <= 0) {
    d->nvals = 0;
    return 0;
  }
  // The count changes only after the array has been resized, so a failed allocation keeps the old
  // list and its length consistent.
  if (d->nvals != n || !d->vals) {
    double *q = static_cast<double *>(std::realloc(d->vals, sizeof(double) * n));
    if (!q) return ZQERR_OUT_OF_MEMORY;
    d->vals = q;
  }
  copy_n(d->vals, src, n);
  d->nvals = n;
  return 0;
}

// A global block marked as holding one solution loaded from another block.
void mark_loaded(ZQgopsol *d, lt_time stamp) {
  // The search counters are cleared because no box was explored for this solution. The total,
  // first and best times all become the solve time of the source block.
  d->loaded = 1, d->nsols = 1, d->new_sol = 1;
  d->bb_iter = 0, d->nbox = 0, d->active_boxes = 0, d->best_iter = 0, d->max_depth = 0;
  d->tot_time = d->first_time = d->best_time = lt_get_sec(stamp);
}

}  // namespace

// Arrays only grow: with capacity for 100 rows, a request for 40 keeps them and their contents.
// nrows_alloc and ncols_alloc are therefore capacities and may exceed the model's size. If the
// columns fail after the rows have grown, the block is still consistent.
int load_alloc_sol(ZQsol *sol, int m, int n) {
  if (sol->nrows_alloc < m)
    if (int rc = grow_sol_rows(sol, m)) return rc;
  if (sol->ncols_alloc < n)
    if (int rc = grow_sol_cols(sol, n)) return rc;
  // The statuses are reset even when nothing was resized, so values from an earlier solve don't
  // pass as a result before a loader has finished.
  sol->model_status = ZQ_STATUS_UNKNOWN;
  sol->primal_status = ZQ_STATUS_UNKNOWN;
  return 0;
}
int load_realloc_sol(ZQsol *sol, int m, int n) { return load_alloc_sol(sol, m, n); }

// No capacity is consulted here, unlike in the continuous block, so the array is resized to n on
// each call and may shrink as well as move.
int load_alloc_mipsol(ZQmipsol *mipsol, int n) {
  if (!resize_values(mipsol->mip_x, n)) return ZQERR_OUT_OF_MEMORY;
  mipsol->MIPstatus = ZQ_STATUS_UNKNOWN;
  return 0;
}
int load_realloc_mipsol(ZQmipsol *mipsol, int n) { return load_alloc_mipsol(mipsol, n); }

int load_alloc_gopsol(ZQgopsol *gopsol, int n) {
  if (!resize_values(gopsol->gop_x, n)) return ZQERR_OUT_OF_MEMORY;
  gopsol->GOPstatus = ZQ_STATUS_UNKNOWN;
  return 0;
}
int load_realloc_gopsol(ZQgopsol *gopsol, int n) { return load_alloc_gopsol(gopsol, n); }

// Source and destination may differ in size. With 5 source and 8 destination columns, the first 5
// entries are copied and the rest keep what the sized block held. The statuses are set after the
// last step that can fail, so an error leaves them unknown.
int load_sol2sol(const ZQsol *s, ZQsol *d, int src_n, int dst_n, int src_m, int dst_m) {
  if (int rc = load_alloc_sol(d, dst_m, dst_n)) return rc;
  const int n = std::min(src_n, dst_n), m = std::min(src_m, dst_m);
  copy_n(d->x, s->x, n), copy_n(d->dj, s->dj, n), copy_n(d->cbas, s->cbas, n);
  copy_n(d->slack, s->slack, m), copy_n(d->y, s->y, m), copy_n(d->rbas, s->rbas, m);
  if (int rc = copy_aux(s, d)) return rc;
  d->pobj = s->pobj, d->pinfeas = s->pinfeas, d->dinfeas = s->dinfeas, d->dobj = s->dobj;
  d->model_status = s->model_status, d->primal_status = s->primal_status;
  d->dual_status = s->dual_status;
  d->method = s->method, d->solve_time = s->solve_time;
  d->msw_pass = s->msw_pass, d->msw_pobj = s->msw_pobj, d->msw_nsol = s->msw_nsol;
  // The work counters of the solve travel with its solution.
  d->bar_iter = s->bar_iter, d->sim_iter = s->sim_iter, d->nlp_iter = s->nlp_iter;
  d->nfact_ok = s->nfact_ok, d->nfact_stb = s->nfact_stb, d->nfact = s->nfact;
  d->nrows = dst_m, d->ncols = dst_n;
  d->basic_status = ZQ_STATUS_LOADED;
  return 0;
}

// Only the values, the auxiliary pair, the objective, the bound and the status are transferred.
// Duals, slacks and basis statuses are not set from the source, and work counters have to be added
// separately with accum_mipsol2sol.
int load_mipsol2sol(const ZQmipsol *s, ZQsol *d, int src_n, int dst_n, int dst_m) {
  if (int rc = load_alloc_sol(d, dst_m, dst_n)) return rc;
  copy_n(d->x, s->mip_x, std::min(src_n, dst_n));
  if (int rc = copy_aux(s, d)) return rc;
  d->pobj = s->mip_obj, d->dobj = s->mip_bestbound;
  d->model_status = d->primal_status = s->MIPstatus;
  d->nrows = dst_m, d->ncols = dst_n;
  d->basic_status = ZQ_STATUS_LOADED;
  return 0;
}

int load_sol2mipsol(const ZQsol *s, ZQmipsol *d, int src_n, int dst_n) {
  if (int rc = load_alloc_mipsol(d, dst_n)) return rc;
  copy_n(d->mip_x, s->x, std::min(src_n, dst_n));
  if (int rc = copy_aux(s, d)) return rc;
  // A continuous solution has no separate bound, so the objective serves as both and the gap is
  // zero.
  d->mip_obj = d->mip_bestbound = s->pobj;
  // The MIP block has no use for the distinction of a basic optimum, so that status becomes plain
  // optimal; other statuses pass unchanged.
  d->MIPstatus = s->model_status == ZQ_STATUS_BASIC_OPTIMAL ? ZQ_STATUS_OPTIMAL : s->model_status;
  d->active_nodes = 0, d->new_ipsol = 1, d->ltype = 5;
  std::fill(std::begin(d->cut_counts), std::end(d->cut_counts), 0);
  d->heu_level = 0, d->local_opt = 0, d->ncutoff_nodes = 0;
  return 0;
}

// Counters are overwritten here, including lp_count and branch_count. Calling accum_mipsol2mipsol
// on the same pair afterwards would count the same work twice.
int load_mipsol2mipsol(const ZQmipsol *s, ZQmipsol *d, int src_n, int dst_n) {
  if (int rc = load_alloc_mipsol(d, dst_n)) return rc;
  // Reduced costs and basis statuses of the fixed LP come along when the
  // source has them.
  if (s->mip_dj && !d->mip_dj && !(d->mip_dj = zeroed<double>(dst_n))) return ZQERR_OUT_OF_MEMORY;
  if (s->mip_cbas && !d->mip_cbas && !(d->mip_cbas = zeroed<int>(dst_n))) return ZQERR_OUT_OF_MEMORY;
  const int n = std::min(src_n, dst_n);
  copy_n(d->mip_x, s->mip_x, n);
  if (s->mip_dj) copy_n(d->mip_dj, s->mip_dj, n);
  if (s->mip_cbas) copy_n(d->mip_cbas, s->mip_cbas, n);
  d->lp_count = s->lp_count;
  d->bar_iter = s->bar_iter, d->sim_iter = s->sim_iter, d->nlp_iter = s->nlp_iter;
  d->nfact_ok = s->nfact_ok, d->nfact_stb = s->nfact_stb, d->nfact = s->nfact;
  if (int rc = copy_aux(s, d)) return rc;
  d->mip_obj = s->mip_obj, d->mip_bestbound = s->mip_bestbound, d->MIPstatus = s->MIPstatus;
  d->branch_count = s->branch_count, d->active_nodes = s->active_nodes;
  d->new_ipsol = s->new_ipsol, d->ltype = s->ltype;
  std::copy(std::begin(s->cut_counts), std::end(s->cut_counts), std::begin(d->cut_counts));
  d->heu_level = s->heu_level, d->local_opt = s->local_opt;
  // The thread count keeps the larger of the two values, unlike the fields around it, which are
  // overwritten.
  d->mip_threads = std::max(d->mip_threads, s->mip_threads);
  d->mip_abs_gap = s->mip_abs_gap, d->mip_rel_gap = s->mip_rel_gap;
  return 0;
}

// Iteration and factorization counters are left out on purpose of the copy; gop_load_sol adds them
// afterwards with accum_gopsol2gopsol. The source must hold at least n values, since no smaller
// source size is taken into account.
int load_gopsol2gopsol(const ZQgopsol *s, ZQgopsol *d, int n) {
  if (int rc = load_alloc_gopsol(d, n)) return rc;
  copy_n(d->gop_x, s->gop_x, n);
  if (int rc = copy_aux(s, d)) return rc;
  d->gop_obj = s->gop_obj, d->gop_bestbound = s->gop_bestbound, d->GOPstatus = s->GOPstatus;
  d->gop_abs_gap = s->gop_abs_gap, d->gop_rel_gap = s->gop_rel_gap;
  d->loaded = s->loaded, d->nsols = s->nsols;
  d->bb_iter = s->bb_iter, d->nbox = s->nbox, d->active_boxes = s->active_boxes;
  d->new_sol = s->new_sol, d->best_iter = s->best_iter, d->max_depth = s->max_depth;
  d->tot_time = s->tot_time, d->first_time = s->first_time, d->best_time = s->best_time;
  d->further_count = s->further_count;
  d->measures[0] = s->measures[0], d->measures[1] = s->measures[1];
  return copy_vals(s->vals, s->nvals, d);
}

int load_sol2gop(const ZQsol *s, ZQgopsol *d, int n) {
  if (int rc = load_alloc_gopsol(d, n)) return rc;
  // The caller passes only the destination size, so the source's column capacity limits the copy.
  copy_n(d->gop_x, s->x, std::min(n, s->ncols_alloc));
  if (int rc = copy_aux(s, d)) return rc;
  d->gop_obj = d->gop_bestbound = s->pobj;
  d->gop_abs_gap = 0, d->gop_rel_gap = 0;
  d->GOPstatus = s->model_status;
  mark_loaded(d, s->solve_time);
  d->measures[0] = s->pinfeas, d->measures[1] = 0;
  return copy_vals(nullptr, 0, d);
}

// The source must hold at least n values. Unlike the continuous case, the absolute gap is taken
// from the block: an objective of 10 with a bound of 8 gives 2.
int load_mipsol2gop(const ZQmipsol *s, ZQgopsol *d, int n) {
  if (int rc = load_alloc_gopsol(d, n)) return rc;
  copy_n(d->gop_x, s->mip_x, n);
  if (int rc = copy_aux(s, d)) return rc;
  d->gop_obj = s->mip_obj, d->gop_bestbound = s->mip_bestbound;
  d->gop_abs_gap = s->mip_obj - s->mip_bestbound;
  d->GOPstatus = s->MIPstatus;
  mark_loaded(d, s->tot_time);
  d->measures[0] = 0, d->measures[1] = 0;
  return copy_vals(nullptr, 0, d);
}

// This and the following accumulators add to what the destination holds, so each solve must be
// added once and the destination counters must already be set. Only work is added; values and
// statuses stay as they are.
int accum_sol2sol(const ZQsol *s, ZQsol *d) {
  d->bar_iter += s->bar_iter, d->sim_iter += s->sim_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
int accum_sol2mipsol(const ZQsol *s, ZQmipsol *d) {
  d->bar_iter += s->bar_iter, d->sim_iter += s->sim_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
int accum_mipsol2sol(const ZQmipsol *s, ZQsol *d) {
  d->bar_iter += s->bar_iter, d->sim_iter += s->sim_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
// Besides the iterations and factorizations, this pair also sums the counts of LPs, branches and
// cut-off nodes, which the other accumulators leave alone.
int accum_mipsol2mipsol(const ZQmipsol *s, ZQmipsol *d) {
  d->lp_count += s->lp_count, d->branch_count += s->branch_count;
  d->ncutoff_nodes += s->ncutoff_nodes;
  d->bar_iter += s->bar_iter, d->sim_iter += s->sim_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
int accum_mipsol2gopsol(const ZQmipsol *s, ZQgopsol *d) {
  d->sim_iter += s->sim_iter, d->bar_iter += s->bar_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
int accum_gopsol2gopsol(const ZQgopsol *s, ZQgopsol *d) {
  d->sim_iter += s->sim_iter, d->bar_iter += s->bar_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}
int accum_sol2gopsol(const ZQsol *s, ZQgopsol *d) {
  d->bar_iter += s->bar_iter, d->sim_iter += s->sim_iter, d->nlp_iter += s->nlp_iter;
  d->nfact_ok += s->nfact_ok, d->nfact_stb += s->nfact_stb, d->nfact += s->nfact;
  return 0;
}

// Overwrites instead of adding: the global block already holds running totals, and adding them to
// a block that contributed to them would count that work again.
int reset_stat_gop2sol(const ZQgopsol *g, ZQsol *s) {
  s->bar_iter = g->bar_iter, s->sim_iter = g->sim_iter, s->nlp_iter = g->nlp_iter;
  s->nfact_ok = g->nfact_ok, s->nfact_stb = g->nfact_stb, s->nfact = g->nfact;
  return 0;
}
int reset_stat_gop2mip(const ZQgopsol *g, ZQmipsol *m) {
  m->bar_iter = g->bar_iter, m->sim_iter = g->sim_iter, m->nlp_iter = g->nlp_iter;
  m->nfact_ok = g->nfact_ok, m->nfact_stb = g->nfact_stb, m->nfact = g->nfact;
  return 0;
}

// The factorization counts come first here but near the end in gopsol_get_stats. Arguments are
// passed by value and convert between int and double, so a swapped pair compiles without an error.
int gopsol_set_stats(ZQgopsol *g, int lu_ok, int lu_stb, int lu_tot, int nsol, double mip_count,
                     double nlp_count, double lp_count, double sim, double ipm, double nlp,
                     double branches) {
  g->nfact_ok = lu_ok, g->nfact_stb = lu_stb, g->nfact = lu_tot, g->nsols = nsol;
  g->mip_count = mip_count, g->nlp_count = nlp_count, g->lp_count = lp_count;
  g->sim_iter = sim, g->bar_iter = ipm, g->nlp_iter = nlp, g->mip_branch = branches;
  return 0;
}

// Each output may be null, so a caller asks only for the counters it needs.
int gopsol_get_stats(const ZQgopsol *g, double *mip_count, double *nlp_count, double *lp_count,
                     double *sim, double *ipm, double *nlp, double *branches, int *lu_ok,
                     int *lu_stb, int *lu_tot, int *nsol) {
  if (mip_count) *mip_count = g->mip_count;
  if (nlp_count) *nlp_count = g->nlp_count;
  if (lp_count) *lp_count = g->lp_count;
  if (sim) *sim = g->sim_iter;
  if (ipm) *ipm = g->bar_iter;
  if (nlp) *nlp = g->nlp_iter;
  if (branches) *branches = g->mip_branch;
  if (lu_ok) *lu_ok = g->nfact_ok;
  if (lu_stb) *lu_stb = g->nfact_stb;
  if (lu_tot) *lu_tot = g->nfact;
  if (nsol) *nsol = g->nsols;
  return 0;
}

// dst and src must be different models, because the destination's blocks are released before the
// source is read. In both modes a MIP block of the source is preferred to its continuous one; if
// it has neither, the new destination block stays as allocated and the call still succeeds.
int gop_load_sol(ZQmodel *dst, ZQmodel *src, int mip) {
  int rc = 0;
  if (mip) {
    ZQfreeMIPSolutionMemory(dst);
    if ((rc = ZQmipallocateSolution(dst))) return rc;
    if (src->mipsol)
      rc = load_mipsol2mipsol(src->mipsol, dst->mipsol, src->nvars, dst->nvars);
    else if (src->sol)
      rc = load_sol2mipsol(src->sol, dst->mipsol, src->nvars, dst->nvars);
  } else {
    ZQdeleteSolution(&dst->sol);
    if ((rc = ZQallocateSolution(dst))) return rc;
    if (src->mipsol)
      rc = load_mipsol2sol(src->mipsol, dst->sol, src->nvars, dst->nvars, dst->ncons);
    else if (src->sol)
      rc = load_sol2sol(src->sol, dst->sol, src->nvars, dst->nvars, src->ncons, dst->ncons);
  }
  if (rc) return rc;
  // A source without a global block ends the transfer here, and the destination keeps the global
  // block it had.
  if (!src->gopsol) return 0;
  ZQgopdeleteSolution(&dst->gopsol);
  if ((rc = ZQgopallocateSolution(dst))) return rc;
  if ((rc = load_gopsol2gopsol(src->gopsol, dst->gopsol, std::min(src->nvars, dst->nvars))))
    return rc;
  // The load above does not copy the iteration and factorization counters, so they are added to
  // the newly allocated block.
  return accum_gopsol2gopsol(src->gopsol, dst->gopsol);
}

// An existing global block is reused, so its iteration and factorization counters are kept and the
// new solve is added on top. If the block selected by `mip` is missing, nothing is loaded and the
// result is 0.
int gop_load_gopsol(ZQmodel *model, int mip, void *) {
  if (!model->gopsol)
    if (int rc = ZQgopallocateSolution(model)) return rc;
  if (mip && model->mipsol) {
    if (int rc = load_mipsol2gop(model->mipsol, model->gopsol, model->nvars)) return rc;
    return accum_mipsol2gopsol(model->mipsol, model->gopsol);
  }
  if (!mip && model->sol) {
    if (int rc = load_sol2gop(model->sol, model->gopsol, model->nvars)) return rc;
    return accum_sol2gopsol(model->sol, model->gopsol);
  }
  return 0;
}
