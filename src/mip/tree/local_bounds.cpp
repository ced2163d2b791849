// The climb of node bounds. An inner node's bound is the least bound of its
// live children, so when a node is solved (or dies) the change climbs towards
// the root and, once past it, may raise the search's global bound. On the way
// the climb reports the highest ancestor whose bound reaches the cutoff, so
// that the search can fathom that whole subtree at once.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"

namespace {

// Node bounds are values of the whole model's relaxation, in block mode too
// (the blocks before the current one are fixed at their parts, the ones
// after it relaxed): the climb compares them with the search's incumbent
// and raises the search's global bound. The current block's own cutoff is
// applied to the block's part of a node's point by the node step.
double incumbent_value(const bnbdata *bnb) { return bnb->best_obj * bnb->lp.objsign; }

bool reaches_cutoff(const bnbdata *bnb, double h) {
  const double z = incumbent_value(bnb);
  return z < 1e30 && h >= z * (1 - bnb->relopttol);
}

double live_min(const Node &a, const NodePool &p, double h) {
  if (a.flags & NODE_CHILD1) h = std::min(h, p.nodes[a.child1].bound);
  if (a.flags & NODE_CHILD2) h = std::min(h, p.nodes[a.child2].bound);
  return h;
}

// Climbs from ancestor a with the value h; returns the value past the root,
// or NaN when the climb stopped below it.
double climb(bnbdata *bnb, int a, double h, int *top, bool clampit) {
  NodePool &p = bnb->pool;
  while (a >= 0) {
    Node &nd = p.nodes[a];
    h = live_min(nd, p, h);
    if (h <= nd.bound) return std::nan("");
    if (reaches_cutoff(bnb, h)) *top = a;
    nd.bound = clampit ? std::clamp(h, -1e30, 1e30) : h;
    a = nd.parent;
  }
  return h;
}

int past_root(bnbdata *bnb, double h, int where) {
  if (std::isnan(h)) return 0;
  if (h > bnb->best_bound) {
    bnb_update_global_bound(bnb, nullptr, 0, 0, where, h, -1.0);
    return 1;
  }
  return 0;
}

}  // namespace

int bound_updateLocalBounds(bnbdata *bnb, int node, int *top, double b) {
  *top = -1;
  const double h = climb(bnb, bnb->pool.nodes[node].parent, b, top, true);
  return past_root(bnb, h, 6);
}

int bound_dead_updateLocalBounds(bnbdata *bnb, int node, int *top) {
  *top = -1;
  NodePool &p = bnb->pool;
  int cur = node;
  for (;;) {
    const int q = p.nodes[cur].parent;
    if (q < 0) break;
    const Node &Q = p.nodes[q];
    const bool other1 = (Q.flags & NODE_CHILD1) && Q.child1 != cur;
    const bool other2 = (Q.flags & NODE_CHILD2) && Q.child2 != cur;
    if (other1 || other2) break;
    cur = q;
  }
  if (cur != node) *top = cur;
  const int q = p.nodes[cur].parent;
  if (q < 0) return 0;
  Node &Q = p.nodes[q];
  const int other = Q.child1 == cur ? Q.child2 : Q.child1;
  // q's bound becomes the bound of its surviving child (the dying one no
  // longer counts); the climb then goes on above q.
  Q.bound = p.nodes[other].bound;
  double h = Q.bound;
  if (reaches_cutoff(bnb, h)) *top = q;
  int a = Q.parent;
  while (a >= 0) {
    Node &nd = p.nodes[a];
    h = live_min(nd, p, h);
    if (h <= nd.bound) return 0;
    if (reaches_cutoff(bnb, h)) *top = a;
    nd.bound = h;
    a = nd.parent;
  }
  return past_root(bnb, h, 7);
}
