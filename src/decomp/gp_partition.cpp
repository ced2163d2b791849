// Multilevel recursive bisection of the block finder's graph: graph
// records, heavy-edge matching and the coarser graphs built from it, the
// recursive k-way split into child graphs and the part labels read back
// from the tree of children. Every random choice draws from the caller's
// generator, so one graph and one seed always give one partition.
#include <cmath>
#include <vector>

#include "decomp/gp_graph.h"
#include "foundation/random_generators.h"
#include "tarvo.h"

namespace {

constexpr int kCoarsestSize = 50;        // graphs this small are bisected as they are
constexpr double kMinShrink = 0.9;       // a level must remove a tenth of the vertices
constexpr int kPreMatchCopy = 0;         // pre-matching that copies the graph

// Heavy-edge partner of v among its unmatched neighbours: the first of the
// largest positive weights in adjacency order, or v itself.
int heavy_partner(const GPGraph &g, int v) {
  int best = v, bestw = 0;
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) {
    const int u = g.adjncy[e];
    if (g.match[u] == u && u != v && g.ewgt[e] > bestw) best = u, bestw = g.ewgt[e];
  }
  return best;
}

int random_partner(RG *rg, const GPGraph &g, int v, std::vector<int> &cand) {
  cand.clear();
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) {
    const int u = g.adjncy[e];
    if (g.match[u] == u && u != v) cand.push_back(u);
  }
  if (cand.empty()) return v;
  return cand[static_cast<size_t>(ZQgetInt32RV(rg, 0, static_cast<int>(cand.size()) - 1))];
}

// Appends the coarse neighbours reached from fine vertex v to coarse vertex
// c's list (weights of repeated neighbours add up); mark[c'] holds the entry
// of c' in c's list, or -1.
void gather_coarse_adj(const GPGraph &g, int v, int c, std::vector<int> &mark,
                       std::vector<int> &nbr, std::vector<int> &wgt) {
  for (int e = g.xadj[v]; e < g.xadj[v] + g.deg[v]; ++e) {
    const int cu = g.cmap[g.adjncy[e]];
    if (cu == c) continue;
    if (mark[cu] < 0) {
      mark[cu] = static_cast<int>(nbr.size());
      nbr.push_back(cu);
      wgt.push_back(g.ewgt[e]);
    } else {
      wgt[static_cast<size_t>(mark[cu])] += g.ewgt[e];
    }
  }
}

// Builds the two children of a bisected graph: the vertices of each side in
// vertex order with their weights and the edges inside the side.
void split_children(GPGraph *g) {
  const int n = g->nvtxs;
  int count[2] = {0, 0}, edges[2] = {0, 0}, weight[2] = {0, 0};
  for (int v = 0; v < n; ++v) {
    const int s = g->where[v];
    g->sub_index[v] = count[s]++;
    weight[s] += g->vwgt[v];
    for (int e = g->xadj[v]; e < g->xadj[v] + g->deg[v]; ++e) {
      const int u = g->adjncy[e];
      if (g->where[u] == s && u > v) ++edges[s];
    }
  }
  std::unique_ptr<GPGraph> child[2];
  for (int s = 0; s < 2; ++s) {
    child[s] = std::make_unique<GPGraph>();
    ZQgpMallocGraph(child[s].get(), weight[s], count[s], edges[s]);
    child[s]->parent = g;
  }
  int pos[2] = {0, 0};
  for (int v = 0; v < n; ++v) {
    const int s = g->where[v];
    GPGraph &c = *child[s];
    const int cv = g->sub_index[v];
    c.vwgt[cv] = g->vwgt[v];
    c.xadj[cv] = pos[s];
    for (int e = g->xadj[v]; e < g->xadj[v] + g->deg[v]; ++e) {
      const int u = g->adjncy[e];
      if (g->where[u] != s) continue;
      c.adjncy[pos[s]] = g->sub_index[u];
      c.ewgt[pos[s]++] = 1;
    }
    c.deg[cv] = pos[s] - c.xadj[cv];
  }
  g->left = std::move(child[0]);
  g->right = std::move(child[1]);
}

}  // namespace

void ZQgpMallocGraph(GPGraph *g, int tvwgt, int nvtxs, int nedges) {
  g->tvwgt = tvwgt;
  g->nvtxs = nvtxs;
  g->nedges = nedges;
  const size_t nv = static_cast<size_t>(nvtxs), ne = 2 * static_cast<size_t>(nedges);
  g->ewgt.resize(ne);
  g->adjncy.resize(ne);
  for (auto *a : {&g->vwgt, &g->xadj, &g->deg, &g->match, &g->cmap, &g->sub_index, &g->premap,
                  &g->where})
    a->resize(nv);
}

int ZQgpCopyGraph(const GPGraph &src, GPGraph *dst) {
  if (src.tvwgt != dst->tvwgt || src.nvtxs != dst->nvtxs || src.nedges != dst->nedges)
    return ZQERR_INTERNAL_ERROR;
  dst->xadj = src.xadj;
  dst->adjncy = src.adjncy;
  dst->deg = src.deg;
  dst->ewgt = src.ewgt;
  dst->vwgt = src.vwgt;
  return 0;
}

int ZQgpPreMatch(int mode, GPGraph *g1, GPGraph *g2) {
  if (mode != kPreMatchCopy) return ZQERR_INDEX_OUT_OF_RANGE;
  ZQgpMallocGraph(g2, g1->tvwgt, g1->nvtxs, g1->nedges);
  if (int rc = ZQgpCopyGraph(*g1, g2)) return rc;
  for (int v = 0; v < g1->nvtxs; ++v) g1->premap[v] = v;
  return 0;
}

void ZQgpRandSequence(RG *rg, int *values, int count) {
  for (int i = 0; i < count; ++i) {
    const int last = count - 1 - i;
    const int r = ZQgetInt32RV(rg, 0, last);
    std::swap(values[r], values[last]);
  }
}

int ZQgpMatching(RG *rg, GPGraph *g, int matchmode) {
  if (matchmode != kGpMatchRandom && matchmode != kGpMatchHeavyEdge) return ZQERR_ERROR_IN_INPUT;
  const int n = g->nvtxs;
  std::vector<int> order(static_cast<size_t>(n)), cand;
  for (int v = 0; v < n; ++v) order[v] = v, g->match[v] = v;
  ZQgpRandSequence(rg, order.data(), n);
  std::vector<char> done(static_cast<size_t>(n), 0);
  for (int v : order) {
    if (done[v]) continue;
    const int u = matchmode == kGpMatchHeavyEdge ? heavy_partner(*g, v) : random_partner(rg, *g, v, cand);
    done[v] = done[u] = 1;
    g->match[v] = u;
    g->match[u] = v;
  }
  return 0;
}

int ZQgpConstructCoarserGraph(GPGraph *g) {
  const int n = g->nvtxs;
  int nc = 0;
  std::fill(g->cmap.begin(), g->cmap.end(), -1);
  for (int v = 0; v < n; ++v)
    if (g->cmap[v] < 0) g->cmap[v] = g->cmap[g->match[v]] = nc++;
  // One pass builds every coarse list; the record is sized from it.
  std::vector<int> mark(static_cast<size_t>(nc), -1), start{0}, nbr, wgt, cw;
  for (int v = 0; v < n; ++v) {
    const int u = g->match[v];
    if (g->cmap[u] != g->cmap[v]) return ZQERR_INTERNAL_ERROR;
    if (u < v) continue;  // the coarse vertex was built from its lower member
    const int c = g->cmap[v];
    const size_t first = nbr.size();
    gather_coarse_adj(*g, v, c, mark, nbr, wgt);
    if (u != v) gather_coarse_adj(*g, u, c, mark, nbr, wgt);
    for (size_t k = first; k < nbr.size(); ++k) mark[nbr[k]] = -1;
    start.push_back(static_cast<int>(nbr.size()));
    cw.push_back(g->vwgt[v] + (u != v ? g->vwgt[u] : 0));
  }
  if (nbr.size() % 2) return ZQERR_INTERNAL_ERROR;
  auto c = std::make_unique<GPGraph>();
  ZQgpMallocGraph(c.get(), g->tvwgt, nc, static_cast<int>(nbr.size() / 2));
  for (int k = 0; k < nc; ++k) {
    c->vwgt[k] = cw[k];
    c->xadj[k] = start[k];
    c->deg[k] = start[k + 1] - start[k];
  }
  c->adjncy = std::move(nbr);
  c->ewgt = std::move(wgt);
  c->finer = g;
  g->coarser = std::move(c);
  return 0;
}

int ZQgpCoarsening(RG *rg, GPGraph *g, GPGraph **coarsest, int matchmode) {
  GPGraph *cur = g;
  while (cur->nvtxs > kCoarsestSize && cur->nedges > 0 &&
         (!cur->finer ||
          static_cast<double>(cur->nvtxs) < kMinShrink * static_cast<double>(cur->finer->nvtxs))) {
    if (int rc = ZQgpMatching(rg, cur, matchmode)) return rc;
    if (int rc = ZQgpConstructCoarserGraph(cur)) return rc;
    cur = cur->coarser.get();
  }
  *coarsest = cur;
  return 0;
}

int ZQgpPartition(RG *rg, GPGraph *g, int matchmode, int initmode, int refinemode) {
  GPGraph *coarsest = nullptr;
  if (int rc = ZQgpCoarsening(rg, g, &coarsest, matchmode)) return rc;
  if (int rc = ZQgpBisection(rg, coarsest, initmode, refinemode)) return rc;
  return ZQgpUncoarsening(coarsest, refinemode);
}

int ZQgpK_WayPartition(RG *rg, GPGraph *g, int nparts, int matchmode, int initmode,
                       int refinemode) {
  if (nparts <= 1) return 0;
  if (int rc = ZQgpPartition(rg, g, matchmode, initmode, refinemode)) return rc;
  split_children(g);
  if (int rc = ZQgpK_WayPartition(rg, g->left.get(), nparts / 2, matchmode, initmode, refinemode))
    return rc;
  return ZQgpK_WayPartition(rg, g->right.get(), nparts / 2, matchmode, initmode, refinemode);
}

int ZQgpCheckGraphChild(const GPGraph &g, int *count) {
  if (!g.left && !g.right) {
    ++*count;
    return 0;
  }
  if (!g.left || !g.right) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQgpCheckGraphChild(*g.left, count)) return rc;
  return ZQgpCheckGraphChild(*g.right, count);
}

int ZQgpGetPartition(GPGraph *g, int nparts) {
  int leaves = 0;
  if (int rc = ZQgpCheckGraphChild(*g, &leaves)) return rc;
  if (leaves != nparts) return ZQERR_INTERNAL_ERROR;
  const int depth = static_cast<int>(std::log(static_cast<double>(nparts)) / std::log(2.0));
  std::vector<int> label(static_cast<size_t>(g->nvtxs));
  for (int v = 0; v < g->nvtxs; ++v) {
    const GPGraph *cur = g;
    int idx = v, sum = 0;
    for (int level = depth - 1; level >= 0; --level) {
      const int side = cur->where[idx];
      sum += side * static_cast<int>(std::pow(2.0f, static_cast<float>(level)));
      const GPGraph *next = side ? cur->right.get() : cur->left.get();
      idx = cur->sub_index[idx];
      cur = next;
    }
    label[v] = sum + 1;
  }
  g->where = std::move(label);
  return 0;
}

void ZQgpPostMatch(GPGraph *g1, const GPGraph &g2) {
  for (int v = 0; v < g1->nvtxs; ++v) g1->where[v] = g2.where[g1->premap[v]];
}
