// The conflict graph: literals of columns and their complements joined by an
// edge when they cannot both hold, stored as intrusive adjacency chains with
// a free-slot stack (see cgraph.h).
#include "mip/pool/cgraph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int live_slots(const cgraph *g) { return g->used - g->nfree; }

// A slot for one direction: the top of the free stack, else a fresh one.
int take_slot(cgraph *g) {
  if (g->nfree > 0) return g->freestack[--g->nfree];
  return g->used++;
}

void link_slot(cgraph *g, int s, int from, int to) {
  g->target[s] = to;
  g->next[s] = g->head[from];
  g->head[from] = s;
}

// Unlinks the first slot of a's chain that targets b and pushes it on the
// free stack; -1 when there is none.
int unlink_first(cgraph *g, int a, int b) {
  int prev = -1;
  for (int s = g->head[a]; s >= 0; prev = s, s = g->next[s]) {
    if (g->target[s] != b) continue;
    if (prev < 0)
      g->head[a] = g->next[s];
    else
      g->next[prev] = g->next[s];
    g->freestack[g->nfree++] = s;
    return s;
  }
  return -1;
}

void drop_literal(cgraph *g, int a) {
  for (int s = g->head[a]; s >= 0;) {
    const int nx = g->next[s];
    unlink_first(g, g->target[s], a);
    g->freestack[g->nfree++] = s;
    s = nx;
  }
  g->head[a] = -1;
}

bool literal_ok(const cgraph *g, int a) { return a >= 0 && a < 2 * g->n; }

}  // namespace

int compare_int(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return (x > y) - (x < y);
}

cgraph *cgraph_create(int n, int maxedges) {
  if (n <= 0 || maxedges < 0) return nullptr;
  cgraph *g = static_cast<cgraph *>(std::calloc(1, sizeof(cgraph)));
  if (!g) return nullptr;
  const size_t slots = 2 * static_cast<size_t>(maxedges) + 1;
  g->target = static_cast<int *>(std::calloc(slots, sizeof(int)));
  g->next = static_cast<int *>(std::calloc(slots, sizeof(int)));
  g->freestack = static_cast<int *>(std::calloc(slots, sizeof(int)));
  g->head = static_cast<int *>(std::malloc(sizeof(int) * 2 * static_cast<size_t>(n)));
  if (!g->target || !g->next || !g->freestack || !g->head) {
    cgraph_destroy(&g);
    return nullptr;
  }
  std::fill(g->head, g->head + 2 * n, -1);
  g->n = n;
  g->maxedges = maxedges;
  return g;
}

void cgraph_destroy(cgraph **handle) {
  if (!handle || !*handle) return;
  cgraph *g = *handle;
  std::free(g->target);
  std::free(g->next);
  std::free(g->freestack);
  std::free(g->head);
  std::free(g);
  *handle = nullptr;
}

int cgraph_add_edge(cgraph *g, int a, int b, int dupcheck, int limit) {
  if (!g || !literal_ok(g, a) || !literal_ok(g, b)) return 0;
  if (dupcheck && cgraph_exsist_egde(g, a, b)) return 2;
  if (limit != 0 && live_slots(g) + 2 >= limit) return 0;
  const int fresh = std::max(0, 2 - g->nfree);
  if (fresh > 2 * g->maxedges - g->used &&
      !cgraph_resize_max_edges(g, g->maxedges + g->maxedges / 2 + 1000))
    return 0;
  const int sa = take_slot(g);
  link_slot(g, sa, a, b);
  const int sb = take_slot(g);
  link_slot(g, sb, b, a);
  return 1;
}

// Every edge has a slot in each endpoint's chain, so the two chains are
// walked side by side: the answer is found at the shorter of the two.
int cgraph_exsist_egde(const cgraph *g, int a, int b) {
  if (!g || !literal_ok(g, a) || !literal_ok(g, b)) return 0;
  const int *next = g->next, *target = g->target;
  int sa = g->head[a], sb = g->head[b];
  for (; sa >= 0 && sb >= 0; sa = next[sa], sb = next[sb])
    if (target[sa] == b || target[sb] == a) return 1;
  return 0;
}

int cgraph_delete_egde(cgraph *g, int a, int b) {
  if (!g || !literal_ok(g, a) || !literal_ok(g, b) || !cgraph_exsist_egde(g, a, b)) return 0;
  unlink_first(g, a, b);
  unlink_first(g, b, a);
  return 1;
}

void cgraph_delete_vertex(cgraph *g, int a, int both) {
  if (!g || !literal_ok(g, a)) return;
  if (both) drop_literal(g, a < g->n ? a + g->n : a - g->n);
  drop_literal(g, a);
}

int cgraph_get_adj_edges(const cgraph *g, int a, int *count, int *list) {
  int k = 0;
  if (g && literal_ok(g, a))
    for (int s = g->head[a]; s >= 0; s = g->next[s]) {
      if (list) list[k] = g->target[s];
      ++k;
    }
  if (count) *count = k;
  return k;
}

void cgraph_get_prt_adj_edges(cgraph *g, int a, int *head, int **next, int **target) {
  *head = g && literal_ok(g, a) ? g->head[a] : -1;
  *next = g ? g->next : nullptr;
  *target = g ? g->target : nullptr;
}

int cgraph_num_egdes(const cgraph *g) { return g ? live_slots(g) : 0; }

int cgraph_resize_max_edges(cgraph *g, int maxedges) {
  if (g->used >= 2 * maxedges) return 1;
  const size_t slots = 2 * static_cast<size_t>(maxedges) + 1;
  // The three arrays are committed together: a shrink or growth that fails
  // on any of them leaves the graph exactly as it was.
  int *t = static_cast<int *>(std::malloc(slots * sizeof(int)));
  int *nx = static_cast<int *>(std::malloc(slots * sizeof(int)));
  int *fs = static_cast<int *>(std::malloc(slots * sizeof(int)));
  if (!t || !nx || !fs) {
    std::free(t);
    std::free(nx);
    std::free(fs);
    return 0;
  }
  const size_t keep = std::min(slots, 2 * static_cast<size_t>(g->maxedges) + 1);
  std::memcpy(t, g->target, keep * sizeof(int));
  std::memcpy(nx, g->next, keep * sizeof(int));
  std::memcpy(fs, g->freestack, keep * sizeof(int));
  if (slots > keep) {
    std::memset(t + keep, 0, (slots - keep) * sizeof(int));
    std::memset(nx + keep, 0, (slots - keep) * sizeof(int));
    std::memset(fs + keep, 0, (slots - keep) * sizeof(int));
  }
  std::free(g->target);
  std::free(g->next);
  std::free(g->freestack);
  g->target = t;
  g->next = nx;
  g->freestack = fs;
  g->maxedges = maxedges;
  return 1;
}

namespace {

// Drops free entries at the top of the slot range while the sorted stack's
// largest entry is at or above `bound`.
void trim_top(cgraph *g, int bound) {
  while (g->nfree > 0 && g->freestack[g->nfree - 1] >= bound &&
         g->freestack[g->nfree - 1] == g->used - 1) {
    --g->nfree;
    --g->used;
  }
}

// Moves every live slot at index L or above into the free slots below L.
void move_high_slots(cgraph *g, int L) {
  int take = 0;  // next free slot from the sorted stack, ascending
  for (int lit = 0; lit < 2 * g->n; ++lit) {
    int prev = -1;
    for (int s = g->head[lit]; s >= 0;) {
      if (s < L) {
        prev = s;
        s = g->next[s];
        continue;
      }
      const int to = g->freestack[take++];
      g->target[to] = g->target[s];
      g->next[to] = g->next[s];
      if (prev < 0)
        g->head[lit] = to;
      else
        g->next[prev] = to;
      --g->used;
      prev = to;
      s = g->next[to];
    }
  }
  // The used entries leave the stack; the rest lie at or above L.
  std::memmove(g->freestack, g->freestack + take, sizeof(int) * (g->nfree - take));
  g->nfree -= take;
  while (g->nfree > 0 && g->freestack[g->nfree - 1] >= L) {
    --g->nfree;
    --g->used;
  }
}

}  // namespace

void cgraph_fit_current_size(cgraph *g) {
  if (!g) return;
  const int L = live_slots(g);
  if (g->nfree > 0) {
    std::qsort(g->freestack, g->nfree, sizeof(int), compare_int);
    trim_top(g, 0);
    if (g->nfree > 0) move_high_slots(g, L);
  }
  cgraph_resize_max_edges(g, (g->used + 1) / 2 + 1);
}

int cgraph_copy(cgraph *dst, const cgraph *src, const int *map, int usemap) {
  if (!dst || !src || src->n <= 0) return 0;
  auto stays = [&](int j) { return map ? map[j] >= 0 : j < dst->n; };
  auto lit_in_dst = [&](int lit) {
    const int j = lit < src->n ? lit : lit - src->n;
    const int c = usemap ? map[j] : j;
    return lit < src->n ? c : dst->n + c;
  };
  for (int i = 0; i < 2 * src->n; ++i) {
    if (!stays(i < src->n ? i : i - src->n)) continue;
    const int gi = lit_in_dst(i);
    for (int s = src->head[i]; s >= 0; s = src->next[s]) {
      const int t = src->target[s];
      if (t <= i || !stays(t < src->n ? t : t - src->n)) continue;
      if (cgraph_add_edge(dst, gi, lit_in_dst(t), 0, 0) != 1) return 0;
    }
  }
  return src->n;
}
