// Cut pool storage: creating and freeing the pool, appending cuts, growing
// and trimming its arrays, and re-spacing the cut rows with empty slots.
//
// The growth rules (half the capacity or the caller's size hint, plus fixed
// margins of 100, 1000 and 5000) keep the many single-cut appends of a cut
// round from re-allocating each time. Capacities are raised only after every
// array of a growth step was re-allocated, so a failed step leaves a pool
// that is still consistent.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool_internal.h"

namespace {

template <class T>
bool regrow(T *&p, int count) {
  if (count <= 0) return true;
  void *q = std::realloc(p, sizeof(T) * static_cast<size_t>(count));
  if (!q) return false;
  p = static_cast<T *>(q);
  return true;
}

template <class T>
bool make_zeroed(T *&p, int count) {
  p = static_cast<T *>(std::calloc(static_cast<size_t>(std::max(count, 1)), sizeof(T)));
  return p != nullptr;
}

// Re-allocates every per-cut array to `cap` entries, zeroing the new tail;
// false when any fails (the ones already done keep their new size).
bool regrow_per_cut(cutpool *p, int cap) {
  const int old = p->capacity;
  bool ok = regrow(p->sense, cap) && regrow(p->rhs, cap) && regrow(p->slackbound, cap) &&
            regrow(p->coefmax, cap) && regrow(p->status, cap) && regrow(p->flags, cap) &&
            regrow(p->cls, cap) && regrow(p->slackage, cap);
  if (!ok || cap <= old) return ok;
  const size_t k = static_cast<size_t>(cap - old);
  std::memset(p->sense + old, 0, k);
  std::memset(p->rhs + old, 0, k * sizeof(double));
  std::memset(p->slackbound + old, 0, k * sizeof(double));
  std::memset(p->coefmax + old, 0, k * sizeof(double));
  std::memset(p->status + old, 0, k);
  std::memset(p->flags + old, 0, k);
  std::memset(p->cls + old, 0, k);
  std::memset(p->slackage + old, 0, k * sizeof(int));
  return true;
}

bool make_per_cut(cutpool *p, int cap) {
  return make_zeroed(p->sense, cap) && make_zeroed(p->rhs, cap) &&
         make_zeroed(p->slackbound, cap) && make_zeroed(p->coefmax, cap) &&
         make_zeroed(p->status, cap) && make_zeroed(p->flags, cap) && make_zeroed(p->cls, cap) &&
         make_zeroed(p->slackage, cap);
}

// Per-column counts sized for the model's column count, zeroed.
bool reset_colcount(cutpool *p, int n) {
  if (p->colcount && p->ncolcount == n) {
    std::memset(p->colcount, 0, sizeof(int) * static_cast<size_t>(std::max(n, 0)));
    return true;
  }
  std::free(p->colcount);
  p->colcount = nullptr;
  p->ncolcount = 0;
  if (!make_zeroed(p->colcount, n)) return false;
  p->ncolcount = n;
  return true;
}

// Closes a new cut at index ncuts with the given attributes.
void close_cut(cutpool *p, char sense, double rhs, char status, int end) {
  const int i = p->ncuts;
  cp_touch(p);
  p->sense[i] = sense;
  p->rhs[i] = rhs;
  p->slackbound[i] = 1e30;
  p->status[i] = status;
  p->flags[i] = 0;
  p->cls[i] = 0;
  p->slackage[i] = 0;
  p->ncuts = i + 1;
  p->rows->nvec = i + 1;
  p->rows->starts[i + 1] = end;
}

char sense_of_sign(int sign) { return sign < 0 ? 'G' : (sign == 0 ? 'E' : 'L'); }

// Growth of the cut count for ZQaddCuts.
int cut_growth(int cap, int ncuts_now, int ncuts, int sizehint) {
  if (cap - ncuts_now >= ncuts) return 0;
  if (sizehint < 0) return ncuts + cap / 2 + 100;
  return ncuts + 100 + std::max(1000, std::min(2 * cap - ncuts - 100, sizehint - cap));
}

// Growth of the nonzero room for ZQaddCuts.
int nnz_growth(const cutpool *p, int N) {
  if (p->capacity == 0) return 10 * N + 5000;
  const int F = cp_free_nnz(p), T = p->rows->maxnnz;
  if (F >= N) return 0;
  const double g = 2.0 * (p->capacity - p->ncuts) + T / 10 + 2.0 * (N - F) +
                   std::max(5000.0, static_cast<double>(F) / 10.0);
  return static_cast<int>(g);
}

// The new cut rows of the block in the state a solve with them would leave
// at the same point with their slacks basic: status basic, dual 0, slack
// rhs - activity. The block then answers for them, so the basis it holds
// stays square and usable with the cuts as rows.
void extend_rows(ZQmodel *model, const cutpool *p, int oldcuts) {
  ZQsol *s = model->sol;
  const int m = model->ncons;
  const lmat *a = p->rows;
  for (int k = oldcuts; k < p->ncuts; ++k) {
    const int r = m + k;
    s->rbas[r] = r;
    if (s->y) s->y[r] = 0.0;
    if (!s->slack) continue;
    double act = 0;
    for (int t = a->starts[k]; t < a->starts[k + 1]; ++t)
      if (s->x && a->indices[t] < s->ncols) act += a->values[t] * s->x[a->indices[t]];
    s->slack[r] = p->rhs[k] - act;
  }
  if (s->nrows >= m + oldcuts) s->nrows = m + p->ncuts;
}

// Step 8 of an append: the LP block keeps room for the new cut rows, which
// start out basic (also when the block had room: its entries there may hold
// statuses of cuts deleted since). When the block must grow, the entries of
// the cut rows it answers for are carried over (growing keeps only the
// model's rows).
int fit_solution_block(ZQmodel *model, int oldcuts) {
  ZQsol *s = model->sol;
  cutpool *p = model->mip->cutpool;
  if (!s) return 0;
  const int m = model->ncons, rows = m + p->ncuts;
  if (s->nrows_alloc < rows || !s->rbas) {
    const int known = std::max(0, std::min(s->nrows, m + oldcuts) - m);
    std::vector<int> bas(s->rbas ? s->rbas + m : nullptr, s->rbas ? s->rbas + m + known : nullptr);
    std::vector<double> slack(s->slack ? s->slack + m : nullptr,
                              s->slack ? s->slack + m + known : nullptr);
    std::vector<double> y(s->y ? s->y + m : nullptr, s->y ? s->y + m + known : nullptr);
    const int saved = s->primal_status;
    if (int rc = ZQreallocateSolution(model)) return rc;
    s = model->sol;
    s->primal_status = saved;
    if (!s->rbas || s->nrows_alloc < rows) return 0;
    for (int k = 0; k < known; ++k) {
      s->rbas[m + k] = bas[k];
      if (s->slack && k < static_cast<int>(slack.size())) s->slack[m + k] = slack[k];
      if (s->y && k < static_cast<int>(y.size())) s->y[m + k] = y[k];
    }
    s->nrows = m + known;
  }
  extend_rows(model, p, oldcuts);
  return 0;
}

}  // namespace

int cp_free_nnz(const cutpool *p) {
  if (!p || !p->rows) return 0;
  return p->rows->maxnnz - p->rows->starts[p->rows->nvec];
}

int cp_nnz_used(const cutpool *p) { return p && p->rows ? p->rows->starts[p->rows->nvec] : 0; }

cutpool *cp_create() { return static_cast<cutpool *>(std::calloc(1, sizeof(cutpool))); }

void cp_destroy(cutpool **handle) {
  if (!handle || !*handle) return;
  cutpool *p = *handle;
  lmat_destroy(&p->rows);
  std::free(p->colcount);
  std::free(p->sense);
  std::free(p->rhs);
  std::free(p->slackbound);
  std::free(p->coefmax);
  std::free(p->status);
  std::free(p->flags);
  std::free(p->cls);
  std::free(p->slackage);
  std::free(p->chgbuf);
  std::free(p->vio);
  std::free(p->viostamp);
  std::free(p->viokey);
  std::free(p);
  *handle = nullptr;
}

extern "C" ZQ_API int ZQfreeCutpool(ZQmodel *model) {
  if (!model) return 0;
  cp_destroy(&model->mip->cutpool);
  ZQcompressModel(model);
  return 0;
}

int ZQincCutpoolSpace(ZQmodel *model, int morecuts, int morennz) {
  if (!model->mip->cutpool && !(model->mip->cutpool = cp_create())) return ZQERR_OUT_OF_MEMORY;
  cutpool *p = model->mip->cutpool;
  if (p->capacity == 0) {
    if (morecuts <= 0) return 0;
    if (!reset_colcount(p, model->nvars)) return ZQERR_OUT_OF_MEMORY;
    lmat *rows = lmat_make(0, morecuts, morennz + 1);
    if (!rows) return ZQERR_OUT_OF_MEMORY;
    if (!make_per_cut(p, morecuts)) {
      lmat_destroy(&rows);
      return ZQERR_OUT_OF_MEMORY;
    }
    lmat_destroy(&p->rows);
    p->rows = rows;
    p->capacity = morecuts;
    cp_touch(p);
    return 0;
  }
  if (morecuts > 0) {
    if (!lmat_resize_maxnvec(p->rows, p->capacity + morecuts)) return ZQERR_OUT_OF_MEMORY;
    if (!regrow_per_cut(p, p->capacity + morecuts)) return ZQERR_OUT_OF_MEMORY;
    p->capacity += morecuts;
  }
  if (morennz != 0 && !lmat_resize_nnz(p->rows, p->rows->maxnnz + morennz))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

int ZQaddCuts(ZQmodel *model, int ncuts, const char *status, const char *senses,
              const int *starts, const double *values, double droptol, const int *columns,
              const double *rhs, int keepall, int sizehint) {
  if (ncuts <= 0) return 0;
  if (!model->mip->cutpool && !(model->mip->cutpool = cp_create())) return ZQERR_OUT_OF_MEMORY;
  cp_leave_use(model);
  cutpool *p = model->mip->cutpool;
  const int N = starts[ncuts];
  const int k = cut_growth(p->capacity, p->ncuts, ncuts, sizehint);
  const int g = nnz_growth(p, N);
  if (k != 0 || g != 0) {
    if (int rc = ZQincCutpoolSpace(model, k, g)) return rc;
  }
  model->mip->cuts_inserted = 0;
  if (!reset_colcount(p, model->nvars)) return ZQERR_OUT_OF_MEMORY;
  const int oldcuts = p->ncuts;
  int pos = cp_nnz_used(p);
  for (int c = 0; c < ncuts; ++c) {
    double big = 0;
    for (int t = starts[c]; t < starts[c + 1]; ++t) {
      if (!keepall && !(std::fabs(values[t]) > droptol)) continue;
      p->rows->indices[pos] = columns[t];
      p->rows->values[pos++] = values[t];
      big = std::max(big, std::fabs(values[t]));
    }
    p->coefmax[p->ncuts] = big;
    const char st = status && status[c] >= 0 ? status[c] : static_cast<char>(CP_ACTIVE);
    close_cut(p, senses[c], rhs[c], st, pos);
  }
  return fit_solution_block(model, oldcuts);
}

int cp_insert_one_cut_cutpool2(ZQmodel *model, int nnz, const int *columns, const double *values,
                               double rhs, double droptol, int sign) {
  const int starts[2] = {0, nnz};
  const char sense = sense_of_sign(sign);
  return ZQaddCuts(model, 1, nullptr, &sense, starts, values, droptol, columns, &rhs, 0, 100);
}

void ZQcheckFreeSpaceCutpool(ZQmodel *model, int nnz) {
  cutpool *p = model->mip->cutpool;
  if (!p || !p->rows) return;
  const int F = cp_free_nnz(p), T = p->rows->maxnnz;
  if (F <= nnz + 1) (void)lmat_resize_nnz(p->rows, T + 10 * (nnz - F) + 1000);
}

int ZQfixCutpoolSpace(ZQmodel *model) {
  cutpool *p = model->mip->cutpool;
  if (!p || !p->rows || !p->sense) return 0;
  (void)lmat_resize_nnz(p->rows, cp_nnz_used(p) + 1000);
  const int cap = std::min(p->ncuts + 100, p->capacity);
  if (cap == p->capacity) return 0;
  // Shrinking keeps the old block of an array whose re-allocation fails;
  // only the ageing counters are reported.
  regrow(p->sense, cap);
  regrow(p->rhs, cap);
  regrow(p->slackbound, cap);
  regrow(p->coefmax, cap);
  regrow(p->status, cap);
  regrow(p->flags, cap);
  regrow(p->cls, cap);
  if (!regrow(p->slackage, cap)) return ZQERR_OUT_OF_MEMORY;
  p->capacity = cap;
  return 0;
}

namespace {

// Moves cuts last .. first up so that cut i gains extra(i) empty slots at its
// end; `extra` gives the slots of one cut.
template <class Extra>
void spread_slots(lmat *a, int first, int total, Extra extra) {
  int shift = total;
  for (int i = a->nvec - 1; i >= first && shift > 0; --i) {
    const int beg = a->starts[i], end = a->starts[i + 1];
    const int add = extra(i);
    // New end of cut i is end + shift; its own slots fill the last `add`.
    for (int q = 0; q < add; ++q) {
      a->indices[end + shift - 1 - q] = 0;
      a->values[end + shift - 1 - q] = 0.0;
    }
    shift -= add;
    if (shift > 0) {
      std::memmove(a->indices + beg + shift, a->indices + beg, sizeof(int) * (end - beg));
      std::memmove(a->values + beg + shift, a->values + beg, sizeof(double) * (end - beg));
    }
    a->starts[i + 1] = end + shift + add;
  }
}

int make_room(ZQmodel *model, int s) {
  const int F = cp_free_nnz(model->mip->cutpool);
  if (s <= F) return 0;
  return ZQincCutpoolSpace(model, 0, 2 * (s - F) + 1000);
}

}  // namespace

int ZQinsertEmptySpacesCut(ZQmodel *model, int cut, int count) {
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0 || count <= 0 || cut < 0 || cut >= p->ncuts) return 0;
  if (int rc = make_room(model, count)) return rc;
  cp_touch(p);
  spread_slots(p->rows, cut, count, [&](int i) { return i == cut ? count : 0; });
  return 0;
}

int ZQinsertEmptySpacesCuts(ZQmodel *model, const int *counts) {
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0) return 0;
  int s = 0;
  for (int i = 0; i < p->ncuts; ++i) s += std::max(counts[i], 0);
  if (s <= 0) return 0;
  if (int rc = make_room(model, s)) return rc;
  cp_touch(p);
  spread_slots(p->rows, 0, s, [&](int i) { return std::max(counts[i], 0); });
  return 0;
}

namespace {

// Room for `count` more cuts and `nnz` more terms in a pool record, by the
// direct-append rules: first `firstcuts` cuts and nnz + `firstnnz` terms.
bool direct_room(cutpool *p, int count, int nnz, int morecuts, int firstnnz, int morennz) {
  if (p->capacity == 0) {
    lmat *rows = lmat_make(0, morecuts, nnz + firstnnz);
    if (!rows) return false;
    if (!make_per_cut(p, morecuts)) {
      lmat_destroy(&rows);
      return false;
    }
    lmat_destroy(&p->rows);
    p->rows = rows;
    p->capacity = morecuts;
    cp_touch(p);
    return true;
  }
  if (p->capacity - p->ncuts < count) {
    if (!lmat_resize_maxnvec(p->rows, p->capacity + morecuts)) return false;
    if (!regrow_per_cut(p, p->capacity + morecuts)) return false;
    p->capacity += morecuts;
  }
  if (cp_free_nnz(p) < nnz && !lmat_resize_nnz(p->rows, p->rows->maxnnz + morennz)) return false;
  return true;
}

void append_terms(cutpool *p, int nnz, const int *cols, const double *vals, char sense,
                  double rhs) {
  int pos = cp_nnz_used(p);
  double big = 0;
  for (int t = 0; t < nnz; ++t) {
    p->rows->indices[pos] = cols[t];
    p->rows->values[pos++] = vals[t];
    big = std::max(big, std::fabs(vals[t]));
  }
  p->coefmax[p->ncuts] = big;
  close_cut(p, sense, rhs, CP_INACTIVE, pos);
}

}  // namespace

int cp_insert_one_cut_cutpool(cutpool *pool, int nnz, const int *columns, const double *values,
                              int sign, double rhs) {
  if (!pool) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!direct_room(pool, 1, nnz, 100, 1001, nnz + 1000)) return ZQERR_OUT_OF_MEMORY;
  append_terms(pool, nnz, columns, values, sense_of_sign(sign), rhs);
  return 0;
}

int cp_insert_cuts_cutpool(cutpool *pool, int count, const int *rows, const lmat *rowmatrix,
                           const double *rhs, const int *rowsense) {
  if (!pool) return ZQERR_ILLEGAL_NULL_POINTER;
  if (count <= 0) return 0;
  int total = 0;
  for (int k = 0; k < count; ++k)
    total += rowmatrix->starts[rows[k] + 1] - rowmatrix->starts[rows[k]];
  if (!direct_room(pool, count, total, count + 10, 1, total)) return ZQERR_OUT_OF_MEMORY;
  for (int k = 0; k < count; ++k) {
    const int r = rows[k], b = rowmatrix->starts[r];
    const char sense = rowsense[r] == -1 ? 'G' : (rowsense[r] == 1 ? 'L' : 'E');
    append_terms(pool, rowmatrix->starts[r + 1] - b, rowmatrix->indices + b,
                 rowmatrix->values + b, sense, rhs[r]);
  }
  return 0;
}

cutpool *cp_copy(const cutpool *src) {
  if (!src) return nullptr;
  cutpool *p = cp_create();
  if (!p) return nullptr;
  auto dup = [](auto *&dst, const auto *from, int count) {
    if (!from || count <= 0) return true;
    dst = static_cast<std::remove_const_t<std::remove_reference_t<decltype(*from)>> *>(
        std::malloc(sizeof(*from) * static_cast<size_t>(count)));
    if (!dst) return false;
    std::memcpy(dst, from, sizeof(*from) * static_cast<size_t>(count));
    return true;
  };
  bool ok = true;
  if (src->rows) {
    p->rows = lmat_make(0, src->rows->maxnvec, src->rows->maxnnz);
    ok = p->rows != nullptr;
    if (ok) {
      p->rows->nvec = src->rows->nvec;
      std::memcpy(p->rows->starts, src->rows->starts, sizeof(int) * (src->rows->nvec + 1));
      const int used = cp_nnz_used(src);
      std::memcpy(p->rows->indices, src->rows->indices, sizeof(int) * used);
      std::memcpy(p->rows->values, src->rows->values, sizeof(double) * used);
    }
  }
  const int c = src->capacity;
  ok = ok && dup(p->colcount, src->colcount, src->ncolcount) && dup(p->sense, src->sense, c) &&
       dup(p->rhs, src->rhs, c) && dup(p->slackbound, src->slackbound, c) &&
       dup(p->coefmax, src->coefmax, c) && dup(p->status, src->status, c) &&
       dup(p->flags, src->flags, c) && dup(p->cls, src->cls, c) &&
       dup(p->slackage, src->slackage, c) && dup(p->chgbuf, src->chgbuf, src->chgcap);
  if (!ok) {
    cp_destroy(&p);
    return nullptr;
  }
  p->ncolcount = src->colcount ? src->ncolcount : 0;
  p->ncuts = src->ncuts;
  p->capacity = src->capacity;
  p->chgcap = src->chgbuf ? src->chgcap : 0;
  p->objcut = src->objcut;
  p->objcut_bound = src->objcut_bound;
  return p;
}
