// The pump's pool of stored rounded points: the pump must notice when it
// comes back to a rounded point it has produced before (a cycle), so every
// distinct rounded point of a run is kept in sparse form (the positions away
// from their integer lower bound) with two values the pump attaches to it.
// Offering a point either finds it (newest slot first, only among slots with
// as many entries) or appends it; the arrays grow by a quarter plus 1000.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/pump/pump.h"

namespace {

constexpr int kGrowExtra = 1000;  // growth adds a quarter plus this many slots/entries

template <typename T>
bool alloc_zeroed(T **p, int n) {
  *p = static_cast<T *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
  return *p != nullptr;
}

template <typename T>
bool regrow(T **p, int n) {
  void *q = std::realloc(*p, sizeof(T) * static_cast<size_t>(n));
  if (!q) return false;
  *p = static_cast<T *>(q);
  return true;
}

// Sparse form of xr into work (values first half, positions second half).
int sparse_form(const bnbdata *bnb, const double *xr, int *work) {
  const ipdata &ip = bnb->ip;
  int m = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int v = static_cast<int>(std::trunc(std::fmax(static_cast<double>(ip.ilb[p]), xr[p])));
    if (v == ip.ilb[p]) continue;
    work[m] = v;
    work[ip.nint + m] = p;
    ++m;
  }
  return m;
}

bool slot_matches(const bnbdata *bnb, const store_sols *pool, int k, int m, const int *work,
                  int strict) {
  const ipdata &ip = bnb->ip;
  const int b = pool->start[k];
  if (pool->start[k + 1] - b != m) return false;
  for (int i = 0; i < m; ++i) {
    const int p = work[ip.nint + i];
    if (ip.intmap[pool->col[b + i]] != p) return false;
    const bool binary = ip.iub[p] == ip.ilb[p] + 1;
    if ((strict || binary) && pool->val[b + i] != work[i]) return false;
  }
  return true;
}

// Room for one more slot of m entries; false when a reallocation failed.
bool make_room(store_sols *pool, int m) {
  if (pool->count >= pool->slot_cap) {
    const int c = pool->slot_cap;
    const int nc = c + c / 4 + kGrowExtra;
    if (!regrow(&pool->start, nc + 1) || !regrow(&pool->hits, nc + 1) ||
        !regrow(&pool->owner, nc + 1) || !regrow(&pool->first, nc + 1) ||
        !regrow(&pool->second, nc + 1))
      return false;
    std::memset(pool->owner + c, 0, sizeof(int) * static_cast<size_t>(nc + 1 - c));
    pool->slot_cap = nc;
  }
  if (pool->start[pool->count] + m >= pool->entry_cap) {
    const int e = pool->entry_cap;
    const int ne = m + e + e / 4 + kGrowExtra;
    if (!regrow(&pool->col, ne) || !regrow(&pool->val, ne)) return false;
    pool->entry_cap = ne;
  }
  return true;
}

}  // namespace

int create_store_sols(store_sols *pool, int slots, int entries) {
  std::memset(pool, 0, sizeof *pool);
  if (!alloc_zeroed(&pool->start, slots + 1) || !alloc_zeroed(&pool->hits, slots) ||
      !alloc_zeroed(&pool->owner, slots) || !alloc_zeroed(&pool->first, slots) ||
      !alloc_zeroed(&pool->second, slots) || !alloc_zeroed(&pool->col, entries) ||
      !alloc_zeroed(&pool->val, entries))
    return 0;
  pool->slot_cap = slots;
  pool->entry_cap = entries;
  return 1;
}

int store_solution(bnbdata *bnb, store_sols *pool, const double *xr, double *out_first,
                   double *out_second, int *work, double first, double second, int strict) {
  const int m = sparse_form(bnb, xr, work);
  for (int k = pool->count - 1; k >= 0; --k) {
    if (!slot_matches(bnb, pool, k, m, work, strict)) continue;
    *out_first = pool->first[k];
    *out_second = pool->second[k];
    pool->first[k] = first;
    pool->second[k] = second;
    ++pool->hits[k];
    return k + 1;
  }
  *out_first = 0.0;
  *out_second = 0.0;
  if (!make_room(pool, m)) return -1;
  const int k = pool->count, b = pool->start[k];
  for (int i = 0; i < m; ++i) {
    pool->col[b + i] = bnb->ip.intlist[work[bnb->ip.nint + i]];
    pool->val[b + i] = work[i];
  }
  pool->hits[k] = 1;
  pool->first[k] = first;
  pool->second[k] = second;
  ++pool->count;
  pool->start[pool->count] = b + m;
  return 0;
}

void store_sols_follow_fixings(const bnbdata *bnb, store_sols *pool) {
  const ipdata &ip = bnb->ip;
  int at = 0;
  for (int k = 0; k < pool->count; ++k) {
    const int b = pool->start[k], e = pool->start[k + 1];
    pool->start[k] = at;
    for (int t = b; t < e; ++t) {
      const int p = ip.intmap[pool->col[t]];
      if (p < 0 || pool->val[t] == ip.ilb[p]) continue;  // no longer an entry of the sparse form
      pool->col[at] = pool->col[t];
      pool->val[at] = pool->val[t];
      ++at;
    }
  }
  pool->start[pool->count] = at;
}

void delete_store_sols(store_sols *pool) {
  std::free(pool->start);
  std::free(pool->hits);
  std::free(pool->owner);
  std::free(pool->first);
  std::free(pool->second);
  std::free(pool->col);
  std::free(pool->val);
  std::memset(pool, 0, sizeof *pool);
}
