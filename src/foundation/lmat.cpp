// The compressed sparse matrix: creation, growth, compression, transpose and
// a dense dump for debugging.
#include "foundation/lmat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/alloc.h"
#include "tarvo/errors.h"

namespace {

inline int plain_index(int i) { return i < 0 ? ~i : i; }

lmat *lmat_make_impl(int nvec, int maxnvec, int maxnnz, bool with_values) {
  if (nvec < 0 || nvec > maxnvec) return nullptr;
  lmat *a = static_cast<lmat *>(std::calloc(1, sizeof(lmat)));
  if (!a) return nullptr;
  a->nvec = nvec;
  a->maxnvec = maxnvec;
  a->maxnnz = maxnnz;
  int rc = 0;
  if (maxnnz >= 0) {
    rc = ZQ_CALLOC(IntCalloc, &a->starts, static_cast<uint64_t>(maxnvec) + 1);
    if (!rc) rc = ZQ_CALLOC(IntCalloc, &a->indices, static_cast<uint64_t>(maxnnz) + 1);
    if (!rc && with_values)
      rc = ZQ_CALLOC(DoubleCalloc, &a->values, static_cast<uint64_t>(maxnnz) + 1);
  } else if (with_values && maxnnz == LMAT_DENSE_FULL) {
    uint64_t n = static_cast<uint64_t>(nvec);
    rc = ZQ_CALLOC(DoubleCalloc, &a->values, n * n + 1);
  } else if (with_values && maxnnz == LMAT_DENSE_PACKED) {
    uint64_t n = static_cast<uint64_t>(nvec);
    rc = ZQ_CALLOC(DoubleCalloc, &a->values, n * (n + 1));
  }
  if (rc) lmat_destroy(&a);
  return a;
}

}  // namespace

lmat *lmat_make(int nvec, int maxnvec, int maxnnz) {
  return lmat_make_impl(nvec, maxnvec, maxnnz, true);
}

lmat *lmat_make_novals(int nvec, int maxnvec, int maxnnz) {
  return lmat_make_impl(nvec, maxnvec, maxnnz, false);
}

void lmat_destroy(lmat **a) {
  if (!a || !*a) return;
  std::free((*a)->starts);
  std::free((*a)->indices);
  std::free((*a)->values);
  std::free(*a);
  *a = nullptr;
}

int lmat_set_nvec(lmat *a, int nvec) {
  if (nvec < 0 || nvec > a->maxnvec) return 0;
  if (nvec > a->nvec && a->starts) {
    int end = a->starts[a->nvec];
    for (int j = a->nvec + 1; j <= nvec; ++j) a->starts[j] = end;
  }
  a->nvec = nvec;
  return 1;
}

int lmat_resize_maxnvec(lmat *a, int cap) {
  if (cap < a->nvec || a->maxnnz < 0) return 0;
  if (ZQ_CALLOC(IntRealloc, &a->starts, static_cast<uint64_t>(cap) + 1)) return 0;
  // Slots past the vectors in use carry the end of the last vector.
  for (int j = a->nvec + 1; j <= cap; ++j) a->starts[j] = a->starts[a->nvec];
  a->maxnvec = cap;
  return 1;
}

int lmat_resize_nnz(lmat *a, int cap) {
  if (a->maxnnz < 0 || !a->starts) return 0;
  if (cap < a->starts[a->nvec]) return 0;
  if (ZQ_CALLOC(IntRealloc, &a->indices, static_cast<uint64_t>(cap))) return 0;
  if (ZQ_CALLOC(DoubleRealloc, &a->values, static_cast<uint64_t>(cap))) return 0;
  a->maxnnz = cap;
  return 1;
}

int lmat_compress_a(lmat *a) {
  if (a->maxnnz < 0 || !a->values) return 0;
  int k = 0;
  for (int j = 0; j < a->nvec; ++j) {
    int beg = a->starts[j], end = a->starts[j + 1];
    a->starts[j] = k;
    for (int p = beg; p < end; ++p) {
      if (a->values[p] == 0.0) continue;  // NaN compares unequal and stays
      a->indices[k] = a->indices[p];
      a->values[k] = a->values[p];
      ++k;
    }
  }
  a->starts[a->nvec] = k;
  return lmat_resize_nnz(a, k);
}

int lmat_insert_emptyspaces_a(lmat *a, const int *count) {
  if (a->maxnnz < 0 || !a->values) return 0;
  long long extra = 0;
  for (int j = 0; j < a->nvec; ++j)
    if (count[j] > 0) extra += count[j];
  if (extra == 0) return 1;
  long long need = a->starts[a->nvec] + extra;
  if (need > 2147483647LL) return 0;
  if (need > a->maxnnz && !lmat_resize_nnz(a, static_cast<int>(need))) return 0;
  // Move the vectors apart from the last one down, so nothing is overwritten.
  // The vectors above one that gets room, up to the next that got room, move
  // by the same amount and go in one move; below the lowest one with room
  // nothing moves.
  int shift = static_cast<int>(extra);
  int j = a->nvec - 1, top = a->starts[a->nvec];  // [.., top) has not moved yet
  while (shift > 0) {
    while (count[j] <= 0) {
      a->starts[j + 1] += shift;
      --j;
    }
    // starts[j + 1] still holds the old end of vector j here.
    const int end = a->starts[j + 1], add = count[j];
    std::memmove(a->indices + end + shift, a->indices + end, sizeof(int) * (top - end));
    std::memmove(a->values + end + shift, a->values + end, sizeof(double) * (top - end));
    const int new_end = end + shift;
    std::fill(a->indices + new_end - add, a->indices + new_end, 0);
    std::fill(a->values + new_end - add, a->values + new_end, 0.0);
    a->starts[j + 1] = new_end;
    shift -= add;
    top = end;
    --j;
  }
  return 1;
}

int lmat_transpose(const lmat *src, lmat *dst) {
  if (src->maxnnz < 0 || dst->maxnnz < 0 || !src->starts || !dst->starts) return 0;
  const int nnz = src->starts[src->nvec];
  const int nt = dst->nvec;
  if (dst->maxnnz < nnz) {
    std::printf("\n fatal error arow  mxnnz is to small in transpose");
    std::printf("\n mxnnz=%u adjlist[ncol]=%u \n", static_cast<unsigned>(dst->maxnnz),
                static_cast<unsigned>(nnz));
    std::printf("\n ncol=%u nrow=%u \n", static_cast<unsigned>(src->nvec),
                static_cast<unsigned>(nt));
    return 0;
  }
  // Validate every index before the first write, so a refused transpose
  // leaves the target as it was. The largest plain index is taken over the
  // whole array without an early exit (the loop vectorises); the first
  // offending entry is looked up only for the message.
  const int *sidx = src->indices;
  int top = -1;
  for (int p = 0; p < nnz; ++p) top = std::max(top, sidx[p] ^ (sidx[p] >> 31));
  if (top >= nt) {
    for (int p = 0; p < nnz; ++p)
      if (plain_index(sidx[p]) >= nt) {
        std::printf("\n fatal error in index in acol in transpose i=%d ", sidx[p]);
        break;
      }
    return 0;
  }
  // Counts go one place up (st[i + 1] counts vector i) and the prefix sums
  // make st[i] the fill cursor of vector i; the fill leaves st[i] at the
  // start of vector i + 1, so the starts come out one place down.
  int *st = dst->starts;
  std::fill(st, st + nt + 1, 0);
  for (int p = 0; p < nnz; ++p) ++st[plain_index(sidx[p]) + 1];
  for (int i = 0; i < nt; ++i) st[i + 1] += st[i];
  int *didx = dst->indices;
  const int *sst = src->starts;
  if (src->values && dst->values) {
    const double *sval = src->values;
    double *dval = dst->values;
    for (int j = 0; j < src->nvec; ++j)
      for (int p = sst[j], e = sst[j + 1]; p < e; ++p) {
        const int q = st[plain_index(sidx[p])]++;
        didx[q] = j;
        dval[q] = sval[p];
      }
  } else {
    for (int j = 0; j < src->nvec; ++j)
      for (int p = sst[j], e = sst[j + 1]; p < e; ++p) didx[st[plain_index(sidx[p])]++] = j;
  }
  for (int i = nt; i > 0; --i) st[i] = st[i - 1];
  st[0] = 0;
  return 1;
}

int lmat_check_a(const lmat *a, int limit, const char *label) {
  if (a->maxnnz < 0 || !a->starts) return 1;
  const int nnz = a->starts[a->nvec];
  for (int p = 0; p < nnz; ++p) {
    if (plain_index(a->indices[p]) >= limit) {
      std::printf("\n fatal error in index in a in check_a i=%d ", a->indices[p]);
      std::printf("\n check a =%s", label ? label : "");
      return 0;
    }
  }
  return 1;
}

int lmat_dump(const lmat *a, const char *title) {
  const bool sparse = a->maxnnz > 0 && a->starts && a->indices;
  // The table is square. For the sparse form it also covers every index that
  // occurs, so a matrix with more rows than vectors is shown whole instead of
  // being written past the table.
  long long n = a->nvec;
  if (sparse) {
    for (int p = 0; p < a->starts[a->nvec]; ++p) {
      long long i = plain_index(a->indices[p]);
      if (i + 1 > n) n = i + 1;
    }
  }
  double *table = nullptr;
  if (n > 0) {
    table = static_cast<double *>(std::calloc(static_cast<size_t>(n * n), sizeof(double)));
    if (!table) return ZQERR_OUT_OF_MEMORY;
  }
  std::printf("%s\n", title ? title : "");
  if (sparse && a->values) {
    for (int c = 0; c < a->nvec; ++c) {
      for (int p = a->starts[c]; p < a->starts[c + 1]; ++p) {
        long long r = plain_index(a->indices[p]);
        table[r * n + c] = a->values[p];
        table[c * n + r] = a->values[p];
      }
    }
  } else if (a->maxnnz == LMAT_DENSE_FULL && a->values) {
    for (long long r = 0; r < n; ++r)
      for (long long c = 0; c < n; ++c) table[r * n + c] = a->values[c * n + r];
  } else if (a->maxnnz == LMAT_DENSE_PACKED && a->values) {
    for (long long r = 0; r < n; ++r)
      for (long long c = 0; c <= r; ++c) table[r * n + c] = a->values[r * (r + 1) / 2 + c];
  }
  std::fflush(stdout);
  for (long long r = 0; r < n; ++r) {
    for (long long c = 0; c < n; ++c) std::printf("%15.7f ", table[r * n + c]);
    std::printf("\n");
  }
  std::fflush(stdout);
  std::free(table);
  return 0;
}
