// Sorting, ranking and merging kernels shared by the solvers.
#include "foundation/sort_kernels.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tarvo/errors.h"

namespace {

// ---------------------------------------------------------------------------
// Recursive quicksort over [lo, hi]: the middle element is swapped to lo as
// the pivot, smaller elements are gathered behind it, equal ones go right.
template <class Less, class Swap>
void found_rqsort(int lo, int hi, Less less, Swap swp) {
  while (lo < hi) {
    swp(lo, static_cast<int>((static_cast<int64_t>(lo) + hi) / 2));
    int e = lo;
    for (int i = lo + 1; i <= hi; ++i) {
      if (less(i, lo)) {
        ++e;
        swp(e, i);
      }
    }
    swp(lo, e);
    found_rqsort(lo, e - 1, less, swp);
    lo = e + 1;
  }
}

// ---------------------------------------------------------------------------
// Non-recursive quicksort with the pivot hole technique. The accessor A offers
// load(i) -> element, store(i, element), move(dst, src), ge(i, pivot) and
// le(i, pivot). The smaller part is always sorted first, so the 300-range
// stack holds at most about log2(n) + 1 ranges.
template <class A>
void found_nqsort(A &arr, int n) {
  int beg[300], end[300];
  int top = 0;
  beg[0] = 0;
  end[0] = n;
  while (top >= 0) {
    int lb = beg[top], re = end[top];
    if (re - lb < 2) {
      --top;
      continue;
    }
    int L = lb, R = re - 1;
    auto piv = arr.load(L);
    while (L < R) {
      while (L < R && arr.ge(R, piv)) --R;
      if (L < R) arr.move(L++, R);
      while (L < R && arr.le(L, piv)) ++L;
      if (L < R) arr.move(R--, L);
    }
    arr.store(L, piv);
    int nl = L - lb, nr = re - (L + 1);
    if (nl < nr) {
      beg[top] = L + 1;
      end[top] = re;
      ++top;
      beg[top] = lb;
      end[top] = L;
    } else {
      beg[top] = lb;
      end[top] = L;
      ++top;
      beg[top] = L + 1;
      end[top] = re;
    }
  }
}

template <class K>
struct KeyOnly {
  K *a;
  K load(int i) const { return a[i]; }
  void store(int i, K v) { a[i] = v; }
  void move(int d, int s) { a[d] = a[s]; }
  bool ge(int i, K p) const { return a[i] >= p; }
  bool le(int i, K p) const { return a[i] <= p; }
};

template <class P, class K>
struct KeyPay {
  P *p;
  K *k;
  struct E {
    P p;
    K k;
  };
  E load(int i) const { return {p[i], k[i]}; }
  void store(int i, const E &e) {
    p[i] = e.p;
    k[i] = e.k;
  }
  void move(int d, int s) {
    p[d] = p[s];
    k[d] = k[s];
  }
  bool ge(int i, const E &e) const { return k[i] >= e.k; }
  bool le(int i, const E &e) const { return k[i] <= e.k; }
};

struct KeyPay2 {
  double *p;
  int *k;
  int *q;
  struct E {
    double p;
    int k, q;
  };
  E load(int i) const { return {p[i], k[i], q[i]}; }
  void store(int i, const E &e) {
    p[i] = e.p;
    k[i] = e.k;
    q[i] = e.q;
  }
  void move(int d, int s) {
    p[d] = p[s];
    k[d] = k[s];
    q[d] = q[s];
  }
  bool ge(int i, const E &e) const { return k[i] >= e.k; }
  bool le(int i, const E &e) const { return k[i] <= e.k; }
};

struct RowsAcc {
  double **r;
  int dim;
  double *load(int i) const { return r[i]; }
  void store(int i, double *v) { r[i] = v; }
  void move(int d, int s) { r[d] = r[s]; }
  bool ge(int i, const double *pv) const { return ZOV_vector_GE(r[i], pv, dim) != 0; }
  bool le(int i, const double *pv) const { return ZOV_vector_LE(r[i], pv, dim) != 0; }
};

struct IndexAcc {
  int *idx;
  ZOV_index_compare cmp;
  void *u;
  int load(int i) const { return idx[i]; }
  void store(int i, int v) { idx[i] = v; }
  void move(int d, int s) { idx[d] = idx[s]; }
  bool ge(int i, int pv) const { return cmp(&idx[i], &pv, u) >= 0; }
  bool le(int i, int pv) const { return cmp(&idx[i], &pv, u) <= 0; }
};

// ---------------------------------------------------------------------------
// Max-heap sift over 0-based positions [start, end): the value sinks past every
// child strictly larger than it; the right child wins only when strictly
// larger than the left.
template <class Swap>
void found_sift_max(const int *key, int start, int end, Swap swp) {
  int root = start;
  while (2 * root + 1 < end) {
    int child = 2 * root + 1;
    if (child + 1 < end && key[child + 1] > key[child]) ++child;
    if (key[child] > key[root]) {
      swp(root, child);
      root = child;
    } else {
      return;
    }
  }
}

template <class Swap>
void found_heapsort(const int *key, int n, Swap swp) {
  if (n < 2) return;
  for (int s = n / 2 - 1; s >= 0; --s) found_sift_max(key, s, n, swp);
  for (int e = n - 1; e > 0; --e) {
    swp(0, e);
    found_sift_max(key, 0, e, swp);
  }
}

// Index heap over 1-based entries with a "greater" predicate on entries:
// insert 1..n into a min-heap, then unload the top to the last free position,
// which leaves the entries with descending keys.
template <class Greater>
void found_heapindex(int *idx, int n, Greater greater) {
  for (int k = 0; k < n; ++k) {
    idx[k] = k + 1;
    int c = k;
    while (c > 0) {
      int par = (c - 1) / 2;
      if (greater(idx[par], idx[c])) {
        std::swap(idx[par], idx[c]);
        c = par;
      } else {
        break;
      }
    }
  }
  for (int e = n - 1; e > 0; --e) {
    std::swap(idx[0], idx[e]);
    int root = 0;
    while (2 * root + 1 < e) {
      int child = 2 * root + 1;
      if (child + 1 < e && greater(idx[child], idx[child + 1])) ++child;
      if (greater(idx[root], idx[child])) {
        std::swap(idx[root], idx[child]);
        root = child;
      } else {
        break;
      }
    }
  }
}

// 1-based heap sift of zqhepr/zqhpfr: positions k..n of idx, key[idx[p-1]].
void found_heap_sift_pos(int k, int n, int *idx, const double *key) {
  int v = idx[k - 1];
  double kv = key[v];
  for (;;) {
    int j = 2 * k;
    if (j > n) break;
    if (j < n && key[idx[j]] > key[idx[j - 1]]) ++j;
    if (key[idx[j - 1]] > kv) {
      idx[k - 1] = idx[j - 1];
      k = j;
    } else {
      break;
    }
  }
  idx[k - 1] = v;
}

// Stable permutation of positions by int key in 0..max through linked buckets.
// perm receives the positions in ascending key order. 0 or 2001.
int found_bucket_perm(int max, int n, const int *key, int *perm) {
  int *head = static_cast<int *>(std::malloc(sizeof(int) * (static_cast<size_t>(max) + 1)));
  int *next = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!head || !next) {
    std::free(head);
    std::free(next);
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int v = 0; v <= max; ++v) head[v] = -1;
  for (int i = n - 1; i >= 0; --i) {
    next[i] = head[key[i]];
    head[key[i]] = i;
  }
  int k = 0;
  for (int v = 0; v <= max; ++v)
    for (int i = head[v]; i >= 0; i = next[i]) perm[k++] = i;
  std::free(head);
  std::free(next);
  return 0;
}

template <class T>
int found_apply_perm(T *a, const int *perm, int n) {
  T *tmp = static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
  if (!tmp) return ZQERR_OUT_OF_MEMORY;
  for (int i = 0; i < n; ++i) tmp[i] = a[perm[i]];
  std::memcpy(a, tmp, sizeof(T) * static_cast<size_t>(n));
  std::free(tmp);
  return 0;
}

int found_max_of(const int *a, int n) {
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (i == 0 || a[i] > m) m = a[i];
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Swaps

void ZOV_swapI(int *a, int i, int j) { std::swap(a[i], a[j]); }
void ZOV_swapII(int *a, int *b, int i, int j) {
  std::swap(a[i], a[j]);
  std::swap(b[i], b[j]);
}
void ZOV_swapID(int *a, double *b, int i, int j) {
  std::swap(a[i], a[j]);
  std::swap(b[i], b[j]);
}
void ZOV_swapDD(double *a, double *b, int i, int j) {
  std::swap(a[i], a[j]);
  std::swap(b[i], b[j]);
}
void ZOV_swapIID(int *a, int *b, double *c, int i, int j) {
  std::swap(a[i], a[j]);
  std::swap(b[i], b[j]);
  std::swap(c[i], c[j]);
}
void ZOV_swapIIID(int *a, int *b, int *c, double *d, int i, int j) {
  std::swap(a[i], a[j]);
  std::swap(b[i], b[j]);
  std::swap(c[i], c[j]);
  std::swap(d[i], d[j]);
}

// ---------------------------------------------------------------------------
// Recursive quicksorts

void ZOV_qsort_II(int *p, int *key, int lo, int hi) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return key[i] < key[j]; },
      [&](int i, int j) { ZOV_swapII(p, key, i, j); });
}

void ZOV_qsort_ID(int *p, double *key, int lo, int hi) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return key[i] < key[j]; },
      [&](int i, int j) { ZOV_swapID(p, key, i, j); });
}

void ZOV_qsort_DI(double *p, int *key, int lo, int hi) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return key[i] < key[j]; },
      [&](int i, int j) { ZOV_swapID(key, p, i, j); });
}

void ZOV_qsort_DD(double *p, double *key, int lo, int hi) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return key[i] < key[j]; },
      [&](int i, int j) { ZOV_swapDD(p, key, i, j); });
}

void ZOV_qsort_DII(double *p, int *k1, int *k2, int lo, int hi) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return k1[i] < k1[j] || (k1[i] == k1[j] && k2[i] < k2[j]); },
      [&](int i, int j) { ZOV_swapIID(k1, k2, p, i, j); });
}

void ZOV_qsort_DIII(double *p, int *k1, int *k2, int *k3, int lo, int hi) {
  found_rqsort(
      lo, hi,
      [&](int i, int j) {
        if (k1[i] != k1[j]) return k1[i] < k1[j];
        if (k2[i] != k2[j]) return k2[i] < k2[j];
        return k3[i] < k3[j];
      },
      [&](int i, int j) { ZOV_swapIIID(k1, k2, k3, p, i, j); });
}

void ZOV_qindex(int *idx, int lo, int hi, ZOV_index_compare cmp, void *udata) {
  found_rqsort(
      lo, hi, [&](int i, int j) { return cmp(&idx[i], &idx[j], udata) < 0; },
      [&](int i, int j) { std::swap(idx[i], idx[j]); });
}

// ---------------------------------------------------------------------------
// Non-recursive quicksorts

void ZOV_nqsort_I(int *a, int n) {
  KeyOnly<int> acc{a};
  found_nqsort(acc, n);
}

void ZOV_nqsort_II(int *p, int *key, int n) {
  KeyPay<int, int> acc{p, key};
  found_nqsort(acc, n);
}

void ZOV_nqsort_ID(int *p, double *key, int n) {
  KeyPay<int, double> acc{p, key};
  found_nqsort(acc, n);
}

void ZOV_nqsort_DI(double *p, int *key, int n) {
  KeyPay<double, int> acc{p, key};
  found_nqsort(acc, n);
}

void ZOV_nqsort_DD(double *p, double *key, int n) {
  KeyPay<double, double> acc{p, key};
  found_nqsort(acc, n);
}

void ZOV_nqsort_DII(double *p, int *key, int *q, int n) {
  KeyPay2 acc{p, key, q};
  found_nqsort(acc, n);
}

void ZOV_nqsort_Matrix(double **rows, int n, int dim) {
  RowsAcc acc{rows, dim};
  found_nqsort(acc, n);
}

void ZOV_nqindex(int *idx, int n, ZOV_index_compare cmp, void *udata) {
  for (int i = 0; i < n; ++i) idx[i] = i;
  IndexAcc acc{idx, cmp, udata};
  found_nqsort(acc, n);
}

int ZOV_nqindex2(int *idx, int n, ZOV_index_compare cmp, void *udata) {
  for (int i = 0; i < n; ++i) idx[i] = i + 1;
  // Positions are 1-based here: position q is idx[q - 1].
  auto at = [&](int q) -> int & { return idx[q - 1]; };
  auto c = [&](int qa, int qb) { return cmp(&at(qa), &at(qb), udata); };
  auto sw = [&](int qa, int qb) { std::swap(at(qa), at(qb)); };
  int stk_l[32], stk_r[32];
  int top = 0;
  int l = 1, r = n + 1;  // range [l, r)
  for (;;) {
    if (r - l <= 7) {
      for (int q = l + 1; q < r; ++q)
        for (int s = q; s > l && c(s - 1, s) > 0; --s) sw(s - 1, s);
      if (top == 0) break;
      --top;
      l = stk_l[top];
      r = stk_r[top];
      continue;
    }
    sw(l + (r - l) / 2, l);
    if (c(l + 1, r - 1) > 0) sw(l + 1, r - 1);
    if (c(l, r - 1) > 0) sw(l, r - 1);
    if (c(l + 1, l) > 0) sw(l + 1, l);
    int piv = at(l);
    int i = l + 1, j = r - 1;
    for (;;) {
      // The scan from the left is bounded: a comparator that never answers 0
      // (ZQI_CompAscend_I1) reports a last element equal to the pivot as
      // smaller, so that element is no sentinel.
      do ++i;
      while (i < r - 1 && cmp(&at(i), &piv, udata) < 0);
      do --j;
      while (cmp(&at(j), &piv, udata) > 0);
      if (j < i) break;
      sw(i, j);
    }
    sw(l, j);
    if (top >= 32) return 1;
    // Push the larger part, go on with the smaller.
    if (r - i >= j - l) {
      stk_l[top] = i;
      stk_r[top] = r;
      r = j;
    } else {
      stk_l[top] = l;
      stk_r[top] = j;
      l = i;
    }
    ++top;
  }
  for (int k = 0; k < n; ++k) idx[k] -= 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Heap sorts

void ZOV_hsort_I(int *a, int n) {
  found_heapsort(a, n, [&](int i, int j) { std::swap(a[i], a[j]); });
}

void ZOV_hsort_IIx(int *p, int *key, int n) {
  found_heapsort(key, n, [&](int i, int j) { ZOV_swapII(p, key, i, j); });
}

void siftDown_II(int *p, int *key, int start, int end) {
  found_sift_max(key, start, end, [&](int i, int j) { ZOV_swapII(p, key, i, j); });
}

void ZOV_hsort_II(int *p, int *key, int n) {
  if (n < 2) return;
  for (int s = n / 2 - 1; s >= 0; --s) siftDown_II(p, key, s, n);
  for (int e = n - 1; e > 0; --e) {
    ZOV_swapII(p, key, 0, e);
    siftDown_II(p, key, 0, e);
  }
}

void ZOV_heapindex_II(int *idx, const int *key, int n) {
  found_heapindex(idx, n, [&](int a, int b) { return key[a - 1] > key[b - 1]; });
}

void ZOV_heapindex_IF(int *idx, const float *key, int n) {
  found_heapindex(idx, n, [&](int a, int b) { return key[a - 1] > key[b - 1]; });
}

void ZOV_heapindex_IS(int *idx, char *const *key, int n) {
  found_heapindex(idx, n, [&](int a, int b) { return std::strcmp(key[a - 1], key[b - 1]) > 0; });
}

void zqhepr(int n, int, int *idx, const double *key) {
  for (int k = n / 2; k >= 1; --k) found_heap_sift_pos(k, n, idx, key);
}

void zqhpfr(int n, int, int *idx, const double *key) {
  if (n < 1) return;
  std::swap(idx[0], idx[n - 1]);
  found_heap_sift_pos(1, n - 1, idx, key);
}

void zqorth(int n, int m, int *idx, const double *key) {
  if (n <= 1) return;
  zqhepr(n, m, idx, key);
  for (int k = n; k >= 2; --k) zqhpfr(k, m, idx, key);
}

// ---------------------------------------------------------------------------
// Bucket sorts

int ZOV_bucketsort(int max, int n, int *a) {
  if (n <= 0) return 0;
  int *perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!perm) return ZQERR_OUT_OF_MEMORY;
  int rc = found_bucket_perm(max, n, a, perm);
  if (rc == 0) rc = found_apply_perm(a, perm, n);
  std::free(perm);
  return rc;
}

int ZOV_bucketsort_II(int *p, int *key, int n, int max) {
  if (n <= 0) return 0;
  int *perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!perm) return ZQERR_OUT_OF_MEMORY;
  int rc = found_bucket_perm(max, n, key, perm);
  if (rc == 0) {
    // Permute both with one scratch block so that a failure leaves both as they were.
    int *tmp = static_cast<int *>(std::malloc(sizeof(int) * 2 * static_cast<size_t>(n)));
    if (!tmp) {
      rc = ZQERR_OUT_OF_MEMORY;
    } else {
      for (int i = 0; i < n; ++i) {
        tmp[i] = key[perm[i]];
        tmp[n + i] = p[perm[i]];
      }
      std::memcpy(key, tmp, sizeof(int) * static_cast<size_t>(n));
      std::memcpy(p, tmp + n, sizeof(int) * static_cast<size_t>(n));
      std::free(tmp);
    }
  }
  std::free(perm);
  return rc;
}

int ZOV_bucketindex(int max, int n, const int *key, int *idx) {
  if (n <= 0) return 0;
  // Keys are looked up through idx: bucket the entries of idx by key[idx[i]].
  int *k = static_cast<int *>(std::calloc(2 * static_cast<size_t>(n), sizeof(int)));
  if (!k) return ZQERR_OUT_OF_MEMORY;
  int *perm = k + n;
  for (int i = 0; i < n; ++i) k[i] = key[idx[i]];
  int rc = found_bucket_perm(max, n, k, perm);
  if (rc == 0) {
    for (int i = 0; i < n; ++i) k[i] = idx[perm[i]];
    std::memcpy(idx, k, sizeof(int) * static_cast<size_t>(n));
  }
  std::free(k);
  return rc;
}

// ---------------------------------------------------------------------------
// Ranks and percentiles

int ZOV_getRank_II(const int *src, int n, int *perm, int *rank, int max) {
  if (!src) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  int *copy = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!copy) return ZQERR_OUT_OF_MEMORY;
  std::memcpy(copy, src, sizeof(int) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) perm[i] = i;
  if (max == INT_MIN) max = found_max_of(copy, n);
  int rc = ZOV_bucketindex(max, n, copy, perm);
  std::free(copy);
  if (rc) return ZQERR_OUT_OF_MEMORY;
  if (rank)
    for (int i = 0; i < n; ++i) rank[perm[i]] = i;
  return 0;
}

int ZOV_getRank_IIa(const int *key, int n, int *idx, int *rank) {
  if (!key) return ZQERR_ILLEGAL_NULL_POINTER;
  ZOV_nqindex(idx, n, ZQI_CompAscend_I, const_cast<int *>(key));
  if (rank)
    for (int i = 0; i < n; ++i) rank[idx[i]] = i;
  return 0;
}

int ZOV_getRank_DI(const double *src, int n, int *perm, int *rank) {
  if (!src) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  double *copy = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  int *own = nullptr;
  if (!perm) own = perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!copy || !perm) {
    std::free(copy);
    std::free(own);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::memcpy(copy, src, sizeof(double) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) perm[i] = i;
  ZOV_nqsort_ID(perm, copy, n);
  if (rank)
    for (int i = 0; i < n; ++i) rank[perm[i]] = i;
  std::free(copy);
  std::free(own);
  return 0;
}

int ZOV_getRank_DD(const double *src, int n, double *rank) {
  if (!src) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  double *copy = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  int *perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!copy || !perm) {
    std::free(copy);
    std::free(perm);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::memcpy(copy, src, sizeof(double) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) perm[i] = i;
  ZOV_nqsort_ID(perm, copy, n);
  for (int s = 0; s < n;) {
    int c = 1;
    while (s + c < n && copy[s + c] == copy[s]) ++c;
    double r = s + (c - 1) * 0.5;
    for (int k = s; k < s + c; ++k) rank[perm[k]] = r;
    s += c;
  }
  std::free(copy);
  std::free(perm);
  return 0;
}

int ZOV_getPercentile_ID(const int *src, int n, double *pct, int max) {
  if (!src) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  int *perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!perm) return ZQERR_OUT_OF_MEMORY;
  int rc = ZOV_getRank_II(src, n, perm, nullptr, max);
  if (rc == 0)
    for (int i = 0; i < n; ++i) pct[perm[i]] = static_cast<float>(i + 0.5) / static_cast<float>(n);
  std::free(perm);
  return rc;
}

int ZOV_getPercentile_II(const int *src, int n, int *pct, int max) {
  if (!src) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  int *perm = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (!perm) return ZQERR_OUT_OF_MEMORY;
  int rc = ZOV_getRank_II(src, n, perm, nullptr, max);
  if (rc == 0)
    for (int i = 0; i < n; ++i)
      pct[perm[i]] =
          static_cast<int>(static_cast<float>(100.0 * (i + 0.5)) / static_cast<float>(n));
  std::free(perm);
  return rc;
}

// ---------------------------------------------------------------------------
// Merges without duplicates

void ZOV_mergeI1I1_no_dups(const int *a, int na, const int *b, int nb, int *out, int *nout) {
  int i = 0, j = 0, k = 0;
  while (i < na && j < nb) {
    int v = (b[j] <= a[i]) ? b[j] : a[i];
    while (i < na && a[i] == v) ++i;
    while (j < nb && b[j] == v) ++j;
    out[k++] = v;
  }
  for (; i < na; ++i)
    if (k == 0 || out[k - 1] != a[i]) out[k++] = a[i];
  for (; j < nb; ++j)
    if (k == 0 || out[k - 1] != b[j]) out[k++] = b[j];
  *nout = k;
}

void ZOV_mergeI2I2_no_dups(const int *akey, const int *aval, int na, const int *bkey,
                           const int *bval, int nb, int *okey, int *oval, int *nout) {
  auto lt = [](int k1, int v1, int k2, int v2) { return k1 < k2 || (k1 == k2 && v1 < v2); };
  int i = 0, j = 0, k = 0;
  while (i < na && j < nb) {
    int kk, vv;
    if (lt(akey[i], aval[i], bkey[j], bval[j])) {
      kk = akey[i];
      vv = aval[i];
    } else {
      kk = bkey[j];
      vv = bval[j];
    }
    while (i < na && akey[i] == kk && aval[i] == vv) ++i;
    while (j < nb && bkey[j] == kk && bval[j] == vv) ++j;
    okey[k] = kk;
    oval[k] = vv;
    ++k;
  }
  auto rest = [&](const int *rk, const int *rv, int from, int cnt) {
    for (int t = from; t < cnt; ++t) {
      if (k > 0 && okey[k - 1] == rk[t] && oval[k - 1] == rv[t]) continue;
      okey[k] = rk[t];
      oval[k] = rv[t];
      ++k;
    }
  };
  rest(akey, aval, i, na);
  rest(bkey, bval, j, nb);
  *nout = k;
}

// ---------------------------------------------------------------------------
// Comparators and predicates

int ZOV_compareDoubles(const void *a, const void *b) {
  double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
  if (x > y) return 1;
  if (x < y) return -1;
  return 0;
}

int ZQI_CompAscend_I(const int *i, const int *j, void *key) {
  const int *k = static_cast<const int *>(key);
  return k[*i] > k[*j] ? 1 : -1;
}

int ZQI_CompAscend_I1(const int *i, const int *j, void *key) {
  const int *k = static_cast<const int *>(key);
  return k[*i - 1] > k[*j - 1] ? 1 : -1;
}

int ZQI_CompAscend_D(const int *i, const int *j, void *key) {
  const double *k = static_cast<const double *>(key);
  return k[*i] > k[*j] ? 1 : -1;
}

int ZOV_isSorted(const int *a, int n, int ascending) {
  for (int i = 1; i < n; ++i) {
    if (ascending ? a[i] < a[i - 1] : a[i] > a[i - 1]) return 0;
  }
  return 1;
}

int ZOV_vector_GE(const double *a, const double *b, int len) {
  for (int i = 0; i < len; ++i)
    if (!(a[i] >= b[i])) return 0;
  return 1;
}

int ZOV_vector_LE(const double *a, const double *b, int len) {
  for (int i = 0; i < len; ++i)
    if (!(a[i] <= b[i])) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Number format: twelve characters, decimals chosen by the decade of x; the
// negative bands are one decade lower to leave room for the sign.

namespace {

const char *found_format_for(double x) {
  if (std::isnan(x)) return "%12.1f";
  if (x == 0) return "%12.10f";
  if (x > 0) {
    if (x < 0.0001) return "%12.5e";
    if (x < 10) return "%12.10f";
    if (x < 100) return "%12.9f";
    if (x < 1000) return "%12.8f";
    if (x < 1e4) return "%12.7f";
    if (x < 1e5) return "%12.6f";
    if (x < 1e6) return "%12.5f";
    if (x < 1e7) return "%12.4f";
    if (x < 1e8) return "%12.3f";
    if (x < 1e9) return "%12.2f";
    if (x < 1e10) return "%12.1f";
    return "%12.5e";
  }
  if (x > -0.0001) return "%12.4e";
  if (x > -10) return "%12.9f";
  if (x > -100) return "%12.8f";
  if (x > -1000) return "%12.7f";
  if (x > -1e4) return "%12.6f";
  if (x > -1e5) return "%12.5f";
  if (x > -1e6) return "%12.4f";
  if (x > -1e7) return "%12.3f";
  if (x > -1e8) return "%12.2f";
  if (x > -1e9) return "%12.1f";
  return "%12.4e";
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void ZOV_printFormattedDouble(FILE *fp, double x) { std::fprintf(fp, found_format_for(x), x); }

void ZOV_sprintFormatDou(char *buf, double x) { std::sprintf(buf, found_format_for(x), x); }
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Number theory

int zqgcde(int a, int b) {
  uint32_t x = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  uint32_t y = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  while (y != 0) {
    uint32_t t = x % y;
    x = y;
    y = t;
  }
  return static_cast<int>(x);
}

double zqgcdf(double a, double b, double t) {
  double hi = std::fmax(std::fabs(a), std::fabs(b));
  double lo = std::fmin(std::fabs(a), std::fabs(b));
  if (std::fabs(hi - lo) < std::fmin(t, 1e-10)) return hi;
  if (lo == 0) return 0;
  const double m = t * lo;
  auto whole = [m](double x) { return x <= std::trunc(x + m / 2) + m; };
  double scale = 1;
  bool found = false;
  for (int tries = 0; tries < 5; ++tries) {
    if (hi > 100000000.0) return 0;
    if (whole(lo) && whole(hi)) {
      found = true;
      break;
    }
    lo *= 10;
    hi *= 10;
    scale *= 10;
  }
  if (!found) return 0;
  int g = zqgcde(static_cast<int>(hi + m), static_cast<int>(lo + m));
  return g / scale;
}

void ZOV_frap(int maxden, int *num, int *den, double *err, double x) {
  const double x0 = x;
  long long m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  long long ai = static_cast<long long>(x);
  while (m10 * ai + m11 <= maxden) {
    long long t = m00 * ai + m01;
    m01 = m00;
    m00 = t;
    t = m10 * ai + m11;
    m11 = m10;
    m10 = t;
    if (x == static_cast<double>(ai)) break;
    x = 1 / (x - static_cast<double>(ai));
    if (x > 2147483647.0) break;
    ai = static_cast<long long>(x);
  }
  num[0] = static_cast<int>(m00);
  den[0] = static_cast<int>(m10);
  err[0] = x0 - static_cast<double>(m00) / static_cast<double>(m10);
  ai = (maxden - m11) / m10;
  m00 = m00 * ai + m01;
  m10 = m10 * ai + m11;
  num[1] = static_cast<int>(m00);
  den[1] = static_cast<int>(m10);
  err[1] = x0 - static_cast<double>(m00) / static_cast<double>(m10);
}
