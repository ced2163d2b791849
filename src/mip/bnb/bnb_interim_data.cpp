// Interim integer data of the driver: the integer column list (binaries
// first, in column order, then the general integers), the column-to-position
// map, 32-bit integer bounds rounded once from the model's bounds, the
// pseudo-costs, and the pushes of integer bounds to the working model. The
// shared integer record (ipdata) takes this role once its builder lands.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Zero-filled array of at least one element, so a null result means failure even for a model
// without integer columns.
template <class T>
bool alloc_n(T *&p, long n) {
  p = static_cast<T *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
  return p != nullptr;
}

// Without a vartype array every column counts as continuous.
bool is_int_col(const ZQmodel *m, int j) {
  return m->vartype && (m->vartype[j] == 'B' || m->vartype[j] == 'I');
}

int int_lower(double lb, double tol) {
  if (lb <= BNB_IINF_LO) return BNB_IINF_LO - 2;  // -2147483648: infinite
  return static_cast<int>(std::ceil(lb - tol));
}

int int_upper(double ub, double tol) {
  if (ub >= BNB_IINF_UP) return BNB_IINF_UP + 2;  // 2147483647: infinite
  return static_cast<int>(std::floor(ub + tol));
}

// Positions: binaries first, then the other integer columns.
void list_integers(bnbdata *bnb, bnb_interim *d) {
  const ZQmodel *m = bnb->model;
  const int n = m->nvars;
  // Both passes compute the same class for a column, so each integer column gets exactly one
  // position and the binaries fill 0 to nbin - 1.
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 0; j < n; ++j) {
      if (!is_int_col(m, j)) continue;
      const int lo = int_lower(m->lb[j], bnb->inttol), hi = int_upper(m->ub[j], bnb->inttol);
      // The test uses the rounded bounds: a general integer with bounds 0 and 1.4 has hi 1 and is
      // listed as a binary.
      const bool binary = m->vartype[j] == 'B' || (lo >= 0 && hi <= 1);
      if (binary != (pass == 0)) continue;
      const int k = d->nint++;
      d->int_cols[k] = j;
      d->col_int[j] = k;
      d->ilb[k] = d->ilb0[k] = lo;
      d->iub[k] = d->iub0[k] = hi;
      if (binary) ++d->nbin;
    }
  }
}

}  // namespace

int bnb_interim_build(bnbdata *bnb, int *rounded) {
  const ZQmodel *m = bnb->model;
  const int n = m->nvars;
  *rounded = 0;
  bnb_interim *d = static_cast<bnb_interim *>(std::calloc(1, sizeof(bnb_interim)));
  if (!d) return ZQERR_OUT_OF_MEMORY;
  // Attached before the arrays are allocated, so that bnb_interim_free can release a partly built
  // record; arrays not reached are still null from calloc.
  bnb->drv = d;
  int nint = 0;
  for (int j = 0; j < n; ++j) nint += is_int_col(m, j);
  bool ok = alloc_n(d->int_cols, nint) && alloc_n(d->col_int, n) && alloc_n(d->ilb, nint) &&
            alloc_n(d->iub, nint) && alloc_n(d->ilb0, nint) && alloc_n(d->iub0, nint) &&
            alloc_n(d->pc_dn, nint) && alloc_n(d->pc_up, nint) && alloc_n(d->pc_ndn, nint) &&
            alloc_n(d->pc_nup, nint) && alloc_n(d->push_cols, n) && alloc_n(d->push_vals, n);
  if (!ok) return ZQERR_OUT_OF_MEMORY;
  d->push_cap = n;
  // Must precede list_integers, which overwrites the entries of integer columns only.
  for (int j = 0; j < n; ++j) d->col_int[j] = -1;
  list_integers(bnb, d);
  for (int k = 0; k < d->nint; ++k) {
    const int j = d->int_cols[k];
    if ((d->ilb[k] > BNB_IINF_LO && std::fabs(d->ilb[k] - m->lb[j]) > bnb->zero_tol) ||
        (d->iub[k] < BNB_IINF_UP && std::fabs(d->iub[k] - m->ub[j]) > bnb->zero_tol))
      *rounded = 1;
  }
  bnb->ip.nint = d->nint;
  bnb->ip.nbin = d->nbin;
  return 0;
}

void bnb_interim_free(bnbdata *bnb) {
  bnb_interim *d = bnb->drv;
  if (!d) return;
  void *arrays[] = {d->int_cols, d->col_int, d->ilb,   d->iub,       d->ilb0,      d->iub0,
                    d->pc_dn,    d->pc_up,   d->pc_ndn, d->pc_nup,   d->push_cols, d->push_vals,
                    d->nodes,    d->free_list, d->heap, d->path,     d->live};
  for (void *p : arrays) std::free(p);
  std::free(d);
  bnb->drv = nullptr;
}

// Takes integer positions, not columns. Values are read from the current ilb and iub, so callers
// update those first, and a position listed twice sends the same final value twice.
int bnb_push_int_bounds(bnbdata *bnb, const int *ks, int count) {
  bnb_interim *d = bnb->drv;
  ZQmodel *m = bnb->model;
  if (count > d->push_cap) {
    // A move may list one position several times; the buffers follow it.
    void *c = std::realloc(d->push_cols, sizeof(int) * static_cast<size_t>(count));
    // Each pointer is stored as soon as its own realloc succeeds, because the old block is then
    // gone; push_cap rises only when both arrays have grown.
    if (c) d->push_cols = static_cast<int *>(c);
    void *v = std::realloc(d->push_vals, sizeof(double) * static_cast<size_t>(count));
    if (v) d->push_vals = static_cast<double *>(v);
    if (!c || !v) return ZQERR_OUT_OF_MEMORY;
    d->push_cap = count;
  }
  for (int side = 0; side < 2; ++side) {
    int c = 0;
    for (int t = 0; t < count; ++t) {
      const int k = ks[t], j = d->int_cols[k];
      double v;
      if (side == 0)
        v = d->ilb[k] <= BNB_IINF_LO ? -BNB_INF : static_cast<double>(d->ilb[k]);
      else
        v = d->iub[k] >= BNB_IINF_UP ? BNB_INF : static_cast<double>(d->iub[k]);
      // Tree-wide bounds of the search cap the integer ones.
      if (side == 0 && bnb->lb) v = std::fmax(v, bnb->lb[j]);
      if (side == 1 && bnb->ub) v = std::fmin(v, bnb->ub[j]);
      // A bound the model already has is left out. After a branch that only raises a lower bound,
      // the upper side can end up empty and makes no call.
      if (v == (side == 0 ? m->lb[j] : m->ub[j])) continue;
      d->push_cols[c] = j;
      d->push_vals[c++] = v;
    }
    if (c == 0) continue;
    const int rc = side == 0 ? ZQmodifyLowerBounds(m, c, d->push_cols, d->push_vals)
                             : ZQmodifyUpperBounds(m, c, d->push_cols, d->push_vals);
    if (rc) return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

// Returns 1 only for crossed bounds; a failure comes back through err with return value 0, so
// callers must check both.
int bnb_round_int_bounds(bnbdata *bnb, int *err) {
  bnb_interim *d = bnb->drv;
  *err = 0;
  int crossed = 0;
  for (int k = 0; k < d->nint; ++k) {
    const int j = d->int_cols[k];
    // The search bounds change before the push, which clamps against them; a stale upper bound of
    // 2.7 would be compared with an integer bound of 2.
    if (d->ilb[k] > BNB_IINF_LO && std::fabs(d->ilb[k] - bnb->lb[j]) > bnb->zero_tol)
      bnb->lb[j] = d->ilb[k];
    if (d->iub[k] < BNB_IINF_UP && std::fabs(d->iub[k] - bnb->ub[j]) > bnb->zero_tol)
      bnb->ub[j] = d->iub[k];
    if (d->iub[k] < d->ilb[k]) crossed = 1;
  }
  // Crossed bounds leave before the working model is touched.
  if (crossed) return 1;
  // The extra element keeps the size above zero when there are no integer columns.
  int *all = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(d->nint + 1)));
  if (!all) {
    *err = ZQERR_OUT_OF_MEMORY;
    return 0;
  }
  for (int k = 0; k < d->nint; ++k) all[k] = k;
  *err = bnb_push_int_bounds(bnb, all, d->nint);
  std::free(all);
  return 0;
}

// Fills frac with positions in ascending order, so it needs room for nint entries.
int bnb_frac_list(const bnbdata *bnb, const double *x, int *frac) {
  const bnb_interim *d = bnb->drv;
  int count = 0;
  for (int k = 0; k < d->nint; ++k) {
    const int j = d->int_cols[k];
    // A column fixed at this node has no range left to branch on.
    if (d->ilb[k] == d->iub[k]) continue;
    // Distance to the nearest integer: 2.7 gives floor(3.2) = 3 and g = 0.3. Both the absolute and
    // the relative test must fail for a column to count as fractional, so large values are allowed
    // a larger deviation.
    const double v = x[j], g = std::fabs(v - std::floor(v + 0.5));
    if (g > bnb->inttol && g / (std::fabs(v) + 1.0) > bnb->relinttol) frac[count++] = k;
  }
  return count;
}
