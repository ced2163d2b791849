// Growable triplet buffers and the triplet-to-column conversion. The buffers
// double their capacity, so a builder that appends item by item pays a
// logarithmic number of reallocations; the conversion merges duplicate
// (row, column) pairs, which the builders produce when several terms touch
// one entry.
#include "linalg/triplet_buffers.h"

#include <cassert>
#include <cstdlib>
#include <vector>

#include "env/alloc.h"
#include "tarvo/errors.h"

namespace {

// The new capacity for cur + add entries, or 0 when the current one fits.
// Works in 64 bits so that doubling never wraps; a capacity past int range
// is refused by the caller as out of memory.
long long grown_capacity(int cur, int add, int cap) {
  const long long need = static_cast<long long>(cur) + add;
  if (need < cap) return 0;
  long long c = cap > 0 ? cap : 1;
  while (c <= need) c *= 2;
  return c;
}

template <typename T>
int resize(T **p, long long n) {
  void *q = std::realloc(*p, sizeof(T) * static_cast<size_t>(n));
  if (!q) return ZQERR_OUT_OF_MEMORY;
  *p = static_cast<T *>(q);
  return 0;
}

// Grows every array of a group to the new capacity, the first failure
// answering 2001 (the arrays resized before it keep their new size).
template <typename... Arrays>
int grow_group(int cur, int add, int *cap, Arrays **...arrays) {
  const long long c = grown_capacity(cur, add, *cap);
  if (c == 0) return 0;
  if (c > 0x7fffffffLL) return ZQERR_OUT_OF_MEMORY;
  *cap = static_cast<int>(c);
  int rc = 0;
  ((rc = rc ? rc : resize(arrays, c)), ...);
  return rc;
}

}  // namespace

int nvars_realloc(int cur, int add, int *cap, double **cost, double **lb, double **ub,
                  double **start) {
  const int before = *cap;
  if (int rc = grow_group(cur, add, cap, cost, lb, ub)) return rc;
  if (start && *start && *cap != before) {
    // The group has just been grown to *cap when it had to grow.
    double *q = static_cast<double *>(std::realloc(*start, sizeof(double) * (size_t)*cap));
    if (!q) return ZQERR_OUT_OF_MEMORY;
    *start = q;
  }
  return 0;
}

int ncons_realloc(int cur, int add, int *cap, double **rhs, char **type) {
  return grow_group(cur, add, cap, rhs, type);
}

int Annz_realloc(int cur, int add, int *cap, int **row, int **col, double **val) {
  return grow_group(cur, add, cap, row, col, val);
}

int QCnnz_realloc(int cur, int add, int *cap, int **row, int **col1, int **col2, double **val) {
  return grow_group(cur, add, cap, row, col1, col2, val);
}

int ncone_realloc(int cur, int add, int *cap, int **beg, char **type) {
  // The begins hold one entry more than the cones: ask for room for it.
  return grow_group(cur, add + 1, cap, beg, type);
}

int triplet2CCS(int nrows, int ncols, int *nnz, const int *row, const int *col,
                const double *val, int *beg, int *ind, int *cnt, double *out) {
  const int n = *nnz;
  for (int k = 0; k < n; ++k) {
    assert(row[k] >= 0 && row[k] < nrows && col[k] >= 0 && col[k] < ncols);
    ++cnt[col[k]];
  }
  beg[0] = 0;
  for (int j = 0; j < ncols; ++j) beg[j + 1] = beg[j] + cnt[j];
  for (int j = 0; j < ncols; ++j) cnt[j] = 0;
  for (int k = 0; k < n; ++k) {
    const int at = beg[col[k]] + cnt[col[k]]++;
    ind[at] = row[k];
    out[at] = val[k];
  }
  int *first = nullptr;  // position + 1 of a row's entry in the column being merged
  if (ZQ_CALLOC(IntCalloc, &first, nrows > 0 ? nrows : 1)) return ZQERR_OUT_OF_MEMORY;
  int w = 0;
  for (int j = 0; j < ncols; ++j) {
    const int b = beg[j], e = beg[j + 1];
    beg[j] = w;
    for (int k = b; k < e; ++k) {
      const int r = ind[k];
      if (first[r]) {
        out[first[r] - 1] += out[k];
        continue;
      }
      ind[w] = r;
      out[w] = out[k];
      first[r] = ++w;
    }
    for (int k = beg[j]; k < w; ++k) first[ind[k]] = 0;
    cnt[j] = w - beg[j];
  }
  beg[ncols] = w;
  *nnz = w;
  std::free(first);
  return 0;
}
