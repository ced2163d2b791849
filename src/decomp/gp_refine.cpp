// Bisection of the coarsest graph and its refinement on the way back up the
// hierarchy. The initial sides come from the best of up to ten grown
// regions; every level is then improved by Kernighan-Lin passes in the
// Fiduccia-Mattheyses manner: per side, buckets of vertices by gain (a
// stack per gain value) give the best candidate in one look, each pass moves
// every vertex at most once and keeps the prefix of moves with the smallest
// cut. The balance window keeps side 0 within the largest vertex weight of
// half the total weight.
#include <algorithm>
#include <vector>

#include "decomp/gp_graph.h"
#include "foundation/random_generators.h"
#include "tarvo.h"

namespace {

constexpr int kGrowTries = 10;       // initial regions tried at most
constexpr double kNoCut = 1e30;      // best cut before the first try

// Balance window of side 0 (weights, or counts in unit mode).
struct balance {
  double lo, hi;
  bool unit;
  int weight(const GPGraph &g, int v) const { return unit ? 1 : g.vwgt[v]; }
};

balance window_of(const GPGraph &g, int mode) {
  if (mode == kGpRefineUnit) {
    const double half = g.nvtxs / 2.0;
    return {half - 1.0, half + 1.0, true};
  }
  int wmax = 0;
  for (int v = 0; v < g.nvtxs; ++v) wmax = std::max(wmax, g.vwgt[v]);
  const double half = g.tvwgt / 2.0;
  return {half - wmax, half + wmax, false};
}

// One grown region from the seed: breadth first, neighbours that keep the
// region's weight within the window join; a region cut off from the rest
// jumps to the lowest-numbered vertex outside it that fits.
void grow_region(const GPGraph &g, const balance &b, int seed, std::vector<int> &side) {
  const int n = g.nvtxs;
  std::fill(side.begin(), side.end(), 0);
  side[seed] = 1;
  if (b.unit && !(b.lo > 1.0)) return;
  // Unit growth stops a vertex's scan at the first neighbour that would
  // reach the top of the window; weighted growth skips such neighbours.
  auto fits = [&](double w, int u) {
    return b.unit ? w + 1.0 < b.hi : w + b.weight(g, u) <= b.hi;
  };
  std::vector<int> queue{seed};
  double w = b.weight(g, seed);
  size_t head = 0;
  while (w < b.lo) {
    if (head < queue.size()) {
      const int v = queue[head++];
      for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) {
        const int u = g.adjncy[e];
        if (side[u]) continue;
        if (!fits(w, u)) {
          if (b.unit) break;
          continue;
        }
        side[u] = 1;
        w += b.weight(g, u);
        queue.push_back(u);
      }
      continue;
    }
    int next = -1;
    for (int u = 0; u < n && next < 0; ++u)
      if (!side[u] && fits(w, u)) next = u;
    if (next < 0) break;
    side[next] = 1;
    w += b.weight(g, next);
    queue.push_back(next);
  }
}

// Gain buckets of one refinement: per side a stack of vertices for every
// gain in [-dmax, dmax] and the highest non-empty gain.
struct gain_buckets {
  int dmax = 0;
  std::vector<int> gain, next, prev;  // per vertex: gain, bucket neighbours (-1 none)
  std::vector<char> in_bucket;        // 1 while the vertex sits in a bucket
  std::vector<int> first[2];          // [2 dmax + 1] front vertex of each bucket, -1 empty
  int top[2] = {-1, -1};              // highest non-empty slot, -1 none

  void init(int n, int d) {
    dmax = d;
    gain.assign(static_cast<size_t>(n), 0);
    next.assign(static_cast<size_t>(n), -1);
    prev.assign(static_cast<size_t>(n), -1);
    in_bucket.assign(static_cast<size_t>(n), 0);
    for (auto &f : first) f.assign(2 * static_cast<size_t>(d) + 1, -1);
    top[0] = top[1] = -1;
  }
  int push(int s, int v) {
    const int slot = gain[v] + dmax;
    if (slot < 0 || slot > 2 * dmax) return ZQERR_INTERNAL_ERROR;
    next[v] = first[s][slot];
    prev[v] = -1;
    if (next[v] >= 0) prev[next[v]] = v;
    first[s][slot] = v;
    in_bucket[v] = 1;
    top[s] = std::max(top[s], slot);
    return 0;
  }
  void unlink(int s, int v) {
    const int slot = gain[v] + dmax;
    if (prev[v] >= 0) next[prev[v]] = next[v];
    else first[s][slot] = next[v];
    if (next[v] >= 0) prev[next[v]] = prev[v];
    in_bucket[v] = 0;
    while (top[s] >= 0 && first[s][top[s]] < 0) --top[s];
  }
  int front(int s) const { return top[s] < 0 ? -1 : first[s][top[s]]; }
  int head_gain(int s) const { return top[s] - dmax; }
};

struct kl_state {
  GPGraph &g;
  balance b;
  gain_buckets bk;
  double w0 = 0;                // weight of side 0
  std::vector<char> locked;
  std::vector<int> moves;       // move log
};

int vertex_gain(const GPGraph &g, int v) {
  int gain = 0;
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e)
    gain += g.where[g.adjncy[e]] != g.where[v] ? g.ewgt[e] : -g.ewgt[e];
  return gain;
}

// Flips v and updates its neighbours' gains (bucketed ones move bucket).
int flip_vertex(kl_state &st, int v) {
  GPGraph &g = st.g;
  const int from = g.where[v];
  g.where[v] = 1 - from;
  st.w0 += from == 0 ? -st.b.weight(g, v) : st.b.weight(g, v);
  st.bk.gain[v] = -st.bk.gain[v];
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) {
    const int u = g.adjncy[e];
    const int delta = g.where[u] == g.where[v] ? -2 * g.ewgt[e] : 2 * g.ewgt[e];
    if (!st.bk.in_bucket[u]) {
      st.bk.gain[u] += delta;
      continue;
    }
    st.bk.unlink(g.where[u], u);
    st.bk.gain[u] += delta;
    if (int rc = st.bk.push(g.where[u], u)) return rc;
  }
  return 0;
}

// Moves the front candidate of side s across, locking and logging it.
int kl_move(kl_state &st, int s) {
  const int v = st.bk.front(s);
  if (v < 0 || st.locked[v] || st.g.where[v] != s) return ZQERR_INTERNAL_ERROR;
  st.bk.unlink(s, v);
  st.locked[v] = 1;
  st.moves.push_back(v);
  return flip_vertex(st, v);
}

int rebucket_moves(kl_state &st) {
  for (int v : st.moves)
    if (int rc = st.bk.push(st.g.where[v], v)) return rc;
  std::fill(st.locked.begin(), st.locked.end(), 0);
  st.moves.clear();
  return 0;
}

// Side of the next move of a pass, or -1 when no admissible move is left.
int choose_side(const kl_state &st) {
  const int c0 = st.bk.front(0), c1 = st.bk.front(1);
  const bool ok0 = c0 >= 0 && st.w0 - st.b.weight(st.g, c0) >= st.b.lo;
  const bool ok1 = c1 >= 0 && st.w0 + st.b.weight(st.g, c1) <= st.b.hi;
  if (c0 < 0 || c1 < 0) return c1 >= 0 ? (ok1 ? 1 : -1) : (c0 >= 0 && ok0 ? 0 : -1);
  const bool prefer1 = st.bk.head_gain(1) > st.bk.head_gain(0);
  if (prefer1) return ok1 ? 1 : (ok0 ? 0 : -1);
  return ok0 ? 0 : (ok1 ? 1 : -1);
}

int kl_setup(kl_state &st) {
  GPGraph &g = st.g;
  int dmax = 0;
  for (int v = 0; v < g.nvtxs; ++v) {
    int d = 0;
    for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) d += g.ewgt[e];
    dmax = std::max(dmax, d);
  }
  st.bk.init(g.nvtxs, dmax);
  st.locked.assign(static_cast<size_t>(g.nvtxs), 0);
  for (int v = 0; v < g.nvtxs; ++v) {
    if (g.where[v] == 0) st.w0 += st.b.weight(g, v);
    st.bk.gain[v] = vertex_gain(g, v);
    if (int rc = st.bk.push(g.where[v], v)) return rc;
  }
  // Into the window first: the heavier side gives up its best vertices.
  while (st.w0 < st.b.lo && st.bk.front(1) >= 0)
    if (int rc = kl_move(st, 1)) return rc;
  while (st.w0 > st.b.hi && st.bk.front(0) >= 0)
    if (int rc = kl_move(st, 0)) return rc;
  return rebucket_moves(st);
}

// One pass; returns the cut after rolling back to the best prefix.
int kl_pass(kl_state &st, long long cut, long long *out) {
  long long run = cut, best = cut;
  size_t best_count = 0;
  for (int s; (s = choose_side(st)) >= 0;) {
    const int v = st.bk.front(s);
    const int gain = st.bk.gain[v];
    if (int rc = kl_move(st, s)) return rc;
    run -= gain;
    if (run < best) best = run, best_count = st.moves.size();
  }
  for (size_t k = st.moves.size(); k > best_count; --k) {
    const int v = st.moves[k - 1];
    if (int rc = flip_vertex(st, v)) return rc;
    run += st.bk.gain[v];
  }
  *out = run;
  return rebucket_moves(st);
}

}  // namespace

long long gp_cut_weight(const GPGraph &g) {
  long long cut = 0;
  for (int v = 0; v < g.nvtxs; ++v)
    for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e)
      if (g.adjncy[e] > v && g.where[g.adjncy[e]] != g.where[v]) cut += g.ewgt[e];
  return cut;
}

int ZQgpGGp(RG *rg, GPGraph *g, int mode) {
  const int n = g->nvtxs;
  const int tries = std::min(kGrowTries, n);
  std::vector<int> order(static_cast<size_t>(n));
  for (int v = 0; v < n; ++v) order[v] = v;
  for (int i = 0; i < tries; ++i) std::swap(order[ZQgetInt32RV(rg, 0, n - 1 - i)], order[n - 1 - i]);
  const balance b = window_of(*g, mode);
  std::vector<int> best_side;
  double best = kNoCut;
  for (int t = 0; t < tries; ++t) {
    std::vector<int> side(static_cast<size_t>(n));
    grow_region(*g, b, order[n - 1 - t], side);
    g->where.swap(side);
    const double cut = static_cast<double>(gp_cut_weight(*g));
    g->where.swap(side);
    if (cut < best) best = cut, best_side = std::move(side);
  }
  if (!best_side.empty()) g->where = std::move(best_side);
  return 0;
}

int ZQgpKLOneChange(GPGraph *g, int mode) {
  kl_state st{*g, window_of(*g, mode), {}, 0.0, {}, {}};
  if (int rc = kl_setup(st)) return rc;
  long long cut = gp_cut_weight(*g);
  for (;;) {
    const std::vector<int> saved = g->where;
    long long after = cut;
    if (int rc = kl_pass(st, cut, &after)) return rc;
    if (after >= cut) {
      g->where = saved;
      return 0;
    }
    cut = after;
  }
}

int ZQgpBisection(RG *rg, GPGraph *g, int initmode, int refinemode) {
  if (initmode != kGpInitGrowing) return ZQERR_ERROR_IN_INPUT;
  if (int rc = ZQgpGGp(rg, g, refinemode)) return rc;
  return ZQgpKLOneChange(g, refinemode);
}

int ZQgpUncoarsening(GPGraph *coarsest, int refinemode) {
  GPGraph *cur = coarsest;
  while (cur->finer) {
    GPGraph *fine = cur->finer;
    for (int v = 0; v < fine->nvtxs; ++v) fine->where[v] = cur->where[fine->cmap[v]];
    if (int rc = ZQgpKLOneChange(fine, refinemode)) return rc;
    fine->coarser.reset();
    cur = fine;
  }
  return 0;
}
