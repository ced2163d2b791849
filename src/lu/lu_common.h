// Small helpers shared by the LU engines (internal to src/lu): binary heaps
// of step numbers or packed keys used by the sparse solves and updates, the
// scattered update of a dense vector by one factor vector, the search of an
// index in a factor vector, and the lookup of
// integer statistics by id. Everything is inline and
// allocation-free.
#pragma once

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bit_select.h"

namespace lu_heap {

// Binary heap of step numbers (or packed key-index pairs) in h[0..cnt);
// `above(a, b)` is true when a belongs nearer the top than b.
template <class T, class Above>
inline void push(T *h, int &cnt, T v, Above above) {
  int i = cnt++;
  while (i > 0) {
    int p = (i - 1) / 2;
    if (!above(v, h[p])) break;
    h[i] = h[p];
    i = p;
  }
  h[i] = v;
}
template <class T, class Above>
inline T pop(T *h, int &cnt, Above above) {
  T top = h[0];
  T v = h[--cnt];
  int i = 0;
  for (;;) {
    int c = 2 * i + 1;
    if (c >= cnt) break;
    if (c + 1 < cnt && above(h[c + 1], h[c])) ++c;
    if (!above(h[c], v)) break;
    h[i] = h[c];
    i = c;
  }
  if (cnt > 0) h[i] = v;
  return top;
}

struct greater {
  template <class T>
  bool operator()(T a, T b) const { return a > b; }
};
struct less {
  template <class T>
  bool operator()(T a, T b) const { return a < b; }
};

template <class T>
inline void push_max(T *h, int &cnt, T v) { push(h, cnt, v, greater{}); }
template <class T>
inline T pop_max(T *h, int &cnt) { return pop(h, cnt, greater{}); }
template <class T>
inline void push_min(T *h, int &cnt, T v) { push(h, cnt, v, less{}); }
template <class T>
inline T pop_min(T *h, int &cnt) { return pop(h, cnt, less{}); }

}  // namespace lu_heap

namespace lu_vec {

// Two doubles handled by one instruction (SSE2 on x86-64, the generic vector
// extension elsewhere). Each lane does exactly the scalar operation, so a
// loop written in pairs gives the same bits as the scalar loop.
typedef double pair __attribute__((vector_size(16)));

inline pair load_pair(const double *p) {
  pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether *p is zero of either sign, read from its bits: true exactly when
// *p == 0.0 (a NaN is not zero). A sweep over the steps finds zeros at most
// of them, and the compare of doubles costs a second branch for the
// unordered case at each.
inline bool zero_bits(const double *p) {
  unsigned long long b;
  std::memcpy(&b, p, sizeof b);
  return (b & 0x7fffffffffffffffULL) == 0;
}

using bit_select::pick;  // a or b by a mask of their bits

// x[idx[e]] -= val[e] * v over one vector of a factor file (a column of L
// or U, a row of U or of the row-wise L). Its indices are distinct, so four
// entries are loaded before any is stored: the updates overlap instead of
// each load waiting on the store before it. The values are multiplied and
// subtracted two at a time (the results are the same as one at a time). The
// vectors of small bases are short, so the last one to three entries go as
// a pair and a single entry rather than through a loop.
inline void scatter_sub(double *x, const int *idx, const double *val, int beg, int end, double v) {
  int e = beg;
  const pair vv = {v, v};
  for (; e + 3 < end; e += 4) {
    const int i0 = idx[e], i1 = idx[e + 1], i2 = idx[e + 2], i3 = idx[e + 3];
    pair a = {x[i0], x[i1]}, b = {x[i2], x[i3]};
    a -= load_pair(val + e) * vv;
    b -= load_pair(val + e + 2) * vv;
    x[i0] = a[0];
    x[i1] = a[1];
    x[i2] = b[0];
    x[i3] = b[1];
  }
  if (e + 1 < end) {
    const int i0 = idx[e], i1 = idx[e + 1];
    pair a = {x[i0], x[i1]};
    a -= load_pair(val + e) * vv;
    x[i0] = a[0];
    x[i1] = a[1];
    e += 2;
  }
  if (e < end) x[idx[e]] -= val[e] * v;
}

// Position of the last entry of p[0..len) equal to `what`, -1 when there is
// none. Eight entries are compared at a time from the end (SSE2 where there
// is SSE2), the highest match in a block winning, so the answer is the one of
// a plain backward search.
inline int find_last(const int *p, int len, int what) {
  int k = len;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(what);
  for (; k >= 8; k -= 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k - 8));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k - 4));
    const int ma = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, w)));
    const int mb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, w)));
    const int m = ma | (mb << 4);
    if (m != 0) return k - 8 + 31 - __builtin_clz(static_cast<unsigned>(m));
  }
#endif
  while (k > 0)
    if (p[--k] == what) return k;
  return -1;
}

// Position in idx of the last of its entries [lo, hi) equal to `what`, -1
// when there is none (the answer of find_last, idx being the whole array).
// Blocks of eight go from the end; the few entries left are read as the
// block of eight ending at them (entries of idx before lo, masked out), so
// that where the entry lies decides no branch. Only vectors within the
// first eight entries of idx take the plain walk.
inline int find_last_in(const int *idx, int lo, int hi, int what) {
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(what);
  auto block = [&](int end) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(idx + end - 8));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(idx + end - 4));
    const int ma = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, w)));
    const int mb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, w)));
    return ma | (mb << 4);
  };
  int k = hi;
  for (; k - lo >= 8; k -= 8) {
    const int m = block(k);
    if (m != 0) return k - 8 + 31 - __builtin_clz(static_cast<unsigned>(m));
  }
  if (k > lo && k >= 8) {
    const int m = block(k) & (0xFF << (8 - (k - lo)));
    return m != 0 ? k - 8 + 31 - __builtin_clz(static_cast<unsigned>(m)) : -1;
  }
  while (k > lo)
    if (idx[--k] == what) return k;
  return -1;
#else
  const int k = find_last(idx + lo, hi - lo, what);
  return k < 0 ? -1 : lo + k;
#endif
}

}  // namespace lu_vec

// One integer statistic an engine reports under an info id.
struct lu_info_item {
  int id;
  int value;
};

// Stores the value listed under `id` in *out and returns 0; returns
// `unknown` (the engine's own code for an id it does not report) otherwise.
template <std::size_t N>
inline int lu_info_lookup(const lu_info_item (&items)[N], int id, int *out, int unknown) {
  for (const lu_info_item &it : items)
    if (it.id == id) {
      *out = it.value;
      return 0;
    }
  return unknown;
}
