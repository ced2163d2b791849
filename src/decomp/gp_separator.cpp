// Vertex separator of a labelled partition: the greedy choice that turns
// the edges between parts into linking rows and columns. The vertex with
// the most neighbours in other parts goes to part 0 first (the most recently
// bucketed among equals), its neighbours' counts fall, and the loop ends
// when no edge joins two different parts.
#include <algorithm>
#include <vector>

#include "decomp/gp_graph.h"
#include "tarvo.h"

namespace {

// Vertices by their count of neighbours in other parts: a stack per count
// (slot count - 1) and the highest non-empty slot.
struct count_buckets {
  std::vector<int> count, next, prev, first;
  int top = -1;

  void push(int v) {
    const int slot = count[v] - 1;
    next[v] = first[slot];
    prev[v] = -1;
    if (next[v] >= 0) prev[next[v]] = v;
    first[slot] = v;
    top = std::max(top, slot);
  }
  void unlink(int v) {
    const int slot = count[v] - 1;
    if (prev[v] >= 0) next[prev[v]] = next[v];
    else first[slot] = next[v];
    if (next[v] >= 0) prev[next[v]] = prev[v];
    while (top >= 0 && first[top] < 0) --top;
  }
};

int cross_count(const GPGraph &g, int v) {
  int c = 0;
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e)
    if (g.where[g.adjncy[e]] != g.where[v]) ++c;
  return c;
}

}  // namespace

int gp_vertex_separator(GPGraph *g) {
  const int n = g->nvtxs;
  count_buckets bk;
  bk.count.resize(static_cast<size_t>(n));
  bk.next.assign(static_cast<size_t>(n), -1);
  bk.prev.assign(static_cast<size_t>(n), -1);
  int maxc = 0;
  for (int v = 0; v < n; ++v) maxc = std::max(maxc, bk.count[v] = cross_count(*g, v));
  bk.first.assign(static_cast<size_t>(maxc), -1);
  for (int v = 0; v < n; ++v)
    if (bk.count[v] > 0) bk.push(v);
  while (bk.top >= 0) {
    const int v = bk.first[bk.top];
    bk.unlink(v);
    for (int e = g->xadj[v]; e < g->xadj[v] + g->deg[v]; ++e) {
      const int u = g->adjncy[e];
      if (bk.count[u] <= 0 || g->where[u] == g->where[v]) continue;
      bk.unlink(u);
      if (--bk.count[u] > 0) bk.push(u);
    }
    g->where[v] = 0;
    bk.count[v] = 0;
  }
  for (int v = 0; v < n; ++v)
    if (bk.count[v] != 0) return ZQERR_INTERNAL_ERROR;
  return 0;
}
