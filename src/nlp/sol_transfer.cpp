// Solution-block services of the successive-LP solver: the seconds since a
// stamp, copies of a child model's solution block into its parent's block
// over the columns and rows they share, and the sums of work counters that
// let the parent report the work of every child solve.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "nlp/slp.h"
#include "tarvo.h"

namespace {

constexpr double kHundredths = 100.0;

// Makes *arr hold at least `want` entries when the source has an array;
// a shorter array is replaced by a zero-filled one of that size. `have` is
// the target's current length (0: unknown, treated as too short).
template <class T>
bool ensure(T *&arr, int have, int want, const T *src) {
  if (!src || want <= 0) return true;
  if (arr && have >= want) return true;
  T *fresh = static_cast<T *>(std::calloc(static_cast<size_t>(want), sizeof(T)));
  if (!fresh) return false;
  if (arr && have > 0) std::memcpy(fresh, arr, sizeof(T) * static_cast<size_t>(have));
  std::free(arr);
  arr = fresh;
  return true;
}

template <class T>
void copy_common(T *to, const T *from, int count) {
  if (to && from && count > 0) std::memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
}

// The paired arrays of a continuous block (slack/y, dj/x) live in one
// allocation of twice the room; they are grown together.
bool ensure_pair(double *&first, double *&second, int have, int want, const double *src) {
  if (!src || want <= 0) return true;
  if (first && have >= want) return true;
  double *fresh = static_cast<double *>(std::calloc(2 * static_cast<size_t>(want), sizeof(double)));
  if (!fresh) return false;
  if (first && have > 0) {
    std::memcpy(fresh, first, sizeof(double) * static_cast<size_t>(have));
    std::memcpy(fresh + want, second, sizeof(double) * static_cast<size_t>(have));
  }
  std::free(first);
  first = fresh, second = fresh + want;
  return true;
}

void copy_sol_scalars(const ZQsol *from, ZQsol *to) {
  to->pobj = from->pobj, to->pinfeas = from->pinfeas;
  to->dinfeas = from->dinfeas, to->dobj = from->dobj;
  to->model_status = from->model_status, to->basic_status = from->basic_status;
  to->primal_status = from->primal_status, to->dual_status = from->dual_status;
  to->ipm_status = from->ipm_status;
  to->bar_iter = from->bar_iter, to->sim_iter = from->sim_iter, to->nlp_iter = from->nlp_iter;
  to->nfact_ok = from->nfact_ok, to->nfact_stb = from->nfact_stb, to->nfact = from->nfact;
  to->method = from->method;
}

void copy_mipsol_scalars(const ZQmipsol *from, ZQmipsol *to) {
  to->mip_obj = from->mip_obj, to->mip_bestbound = from->mip_bestbound;
  to->MIPstatus = from->MIPstatus;
  to->lp_count = from->lp_count, to->branch_count = from->branch_count;
  to->active_nodes = from->active_nodes;
  to->sim_iter = from->sim_iter, to->bar_iter = from->bar_iter, to->nlp_iter = from->nlp_iter;
  to->nfact_ok = from->nfact_ok, to->nfact_stb = from->nfact_stb, to->nfact = from->nfact;
  to->mip_abs_gap = from->mip_abs_gap, to->mip_rel_gap = from->mip_rel_gap;
}

// Grows every column array (and every row array) of a continuous block
// together, so the room the block records holds for all of them.
// A larger array that is not yet recorded is harmless, so a failure
// midway leaves the block consistent.
bool grow_columns(ZQsol *to, const ZQsol *from, int want) {
  if (want <= to->ncols_alloc) return true;
  const int have = to->ncols_alloc;
  const bool ok = ensure_pair(to->dj, to->x, have, want, to->dj ? to->dj : from->x) &&
                  ensure_pair(to->ipm_dj, to->ipm_x, have, want, to->ipm_dj) &&
                  ensure(to->cbas, have, want, to->cbas ? to->cbas : from->cbas) &&
                  ensure(to->dj_cone, have, want, to->dj_cone);
  if (ok) to->ncols_alloc = want;
  return ok;
}

bool grow_rows(ZQsol *to, const ZQsol *from, int want) {
  if (want <= to->nrows_alloc) return true;
  const int have = to->nrows_alloc;
  const bool ok = ensure_pair(to->slack, to->y, have, want, to->slack ? to->slack : from->slack) &&
                  ensure_pair(to->ipm_slack, to->ipm_y, have, want, to->ipm_slack) &&
                  ensure(to->rbas, have, want, to->rbas ? to->rbas : from->rbas);
  if (ok) to->nrows_alloc = want;
  return ok;
}

}  // namespace

double get_time_used(lt_time start) {
  const lt_time now = lt_get_realtime();
  const lt_time d = lt_diff_time(&now, &start);
  return lt_get_hsec(d) / kHundredths;
}

int load_sol2sol(const ZQsol *from, ZQsol *to, int ncols_from, int ncols_to, int nrows_from,
                 int nrows_to) {
  if (!from || !to) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!grow_columns(to, from, ncols_to) || !grow_rows(to, from, nrows_to)) return ZQERR_OUT_OF_MEMORY;
  const int nc = std::min(ncols_from, ncols_to), nr = std::min(nrows_from, nrows_to);
  copy_common(to->x, from->x, nc);
  copy_common(to->dj, from->dj, nc);
  copy_common(to->cbas, from->cbas, nc);
  copy_common(to->slack, from->slack, nr);
  copy_common(to->y, from->y, nr);
  copy_common(to->rbas, from->rbas, nr);
  copy_sol_scalars(from, to);
  return 0;
}

int load_mipsol2mipsol(const ZQmipsol *from, ZQmipsol *to, int ncols_from, int ncols_to) {
  if (!from || !to) return ZQERR_ILLEGAL_NULL_POINTER;
  const int nc = std::min(ncols_from, ncols_to);
  // The MIP block's arrays carry no length of their own: the target's x is
  // taken to have the target model's columns, the other arrays are made
  // afresh when the source has them.
  if (!ensure(to->mip_x, to->mip_x ? ncols_to : 0, ncols_to, from->mip_x) ||
      !ensure(to->mip_dj, to->mip_dj ? ncols_to : 0, ncols_to, from->mip_dj) ||
      !ensure(to->mip_cbas, to->mip_cbas ? ncols_to : 0, ncols_to, from->mip_cbas))
    return ZQERR_OUT_OF_MEMORY;
  copy_common(to->mip_x, from->mip_x, nc);
  copy_common(to->mip_dj, from->mip_dj, nc);
  copy_common(to->mip_cbas, from->mip_cbas, nc);
  copy_mipsol_scalars(from, to);
  return 0;
}

int load_sol2mipsol(const ZQsol *from, ZQmipsol *to, int ncols_from, int ncols_to) {
  if (!from || !to) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!ensure(to->mip_x, to->mip_x ? ncols_to : 0, ncols_to, from->x)) return ZQERR_OUT_OF_MEMORY;
  copy_common(to->mip_x, from->x, std::min(ncols_from, ncols_to));
  to->mip_obj = from->pobj, to->mip_bestbound = from->dobj;
  to->MIPstatus = from->model_status;
  to->sim_iter = from->sim_iter, to->bar_iter = from->bar_iter, to->nlp_iter = from->nlp_iter;
  return 0;
}

void accum_sol2sol(const ZQsol *from, ZQsol *to) {
  if (!from || !to) return;
  to->sim_iter += from->sim_iter, to->bar_iter += from->bar_iter, to->nlp_iter += from->nlp_iter;
}

void accum_mipsol2mipsol(const ZQmipsol *from, ZQmipsol *to) {
  if (!from || !to) return;
  to->sim_iter += from->sim_iter, to->bar_iter += from->bar_iter, to->nlp_iter += from->nlp_iter;
  to->lp_count += from->lp_count, to->branch_count += from->branch_count;
}

void accum_sol2mipsol(const ZQsol *from, ZQmipsol *to) {
  if (!from || !to) return;
  to->sim_iter += from->sim_iter, to->bar_iter += from->bar_iter, to->nlp_iter += from->nlp_iter;
}
