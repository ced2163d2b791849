// Small helpers shared by the LU engines (internal to src/lu): binary heaps
// of step numbers or packed keys used by the sparse solves and updates, and
// the lookup of integer statistics by id. Everything is inline and
// allocation-free.
#pragma once

#include <cstddef>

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
