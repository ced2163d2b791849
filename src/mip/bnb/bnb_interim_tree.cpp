// Interim search tree of the driver: a node store in which each node holds
// one integer bound change against its parent, a binary heap of the open
// nodes ordered by the comparator of the node-selection rule, the dive list
// that takes the preferred child of the node just branched, the move of the
// working model between two nodes (undo up to the common ancestor, apply
// down to the target, one push of the changed integer bounds), the branching
// step (pseudo-cost product score, two children) and the pruning of open
// nodes against the cutoff. Nodes are kept until the search is unloaded, so
// a move can always walk the path of any node it starts from.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// ---- comparators of the rules: 1 when p comes before q ----------------------------
bool before(const bnb_interim *d, int p, int q) {
  const bnb_inode &a = d->nodes[p], &b = d->nodes[q];
  switch (d->rule) {
    case 1:
      if (a.depth != b.depth) return a.depth > b.depth;
      return a.bound < b.bound;
    case 2:
      if (a.bound != b.bound) return a.bound > b.bound;
      return a.depth > b.depth;
    case 5:
    case 6:
      if (a.estimate != b.estimate) return a.estimate < b.estimate;
      return a.depth > b.depth;
    case 7:
      if (a.estimate != b.estimate) return a.estimate > b.estimate;
      return a.depth > b.depth;
    default:
      if (a.bound != b.bound) return a.bound < b.bound;
      return a.depth > b.depth;
  }
}

void heap_place(bnb_interim *d, int pos, int node) {
  d->heap[pos] = node;
  d->nodes[node].heappos = pos;
}

void sift_up(bnb_interim *d, int pos) {
  const int node = d->heap[pos];
  while (pos > 0) {
    const int up = (pos - 1) / 2;
    if (!before(d, node, d->heap[up])) break;
    heap_place(d, pos, d->heap[up]);
    pos = up;
  }
  heap_place(d, pos, node);
}

void sift_down(bnb_interim *d, int pos) {
  const int node = d->heap[pos];
  for (;;) {
    int c = 2 * pos + 1;
    if (c >= d->nheap) break;
    if (c + 1 < d->nheap && before(d, d->heap[c + 1], d->heap[c])) ++c;
    if (!before(d, d->heap[c], node)) break;
    heap_place(d, pos, d->heap[c]);
    pos = c;
  }
  heap_place(d, pos, node);
}

void heap_push(bnb_interim *d, int node) {
  d->nodes[node].flags = (d->nodes[node].flags & ~0x01) | 0x02;
  heap_place(d, d->nheap++, node);
  sift_up(d, d->nheap - 1);
}

int heap_pop(bnb_interim *d) {
  const int best = d->heap[0];
  if (--d->nheap > 0) {
    heap_place(d, 0, d->heap[d->nheap]);
    sift_down(d, 0);
  }
  d->nodes[best].heappos = -1;
  d->nodes[best].flags &= ~0x02;
  return best;
}

template <class T>
bool grow(T *&p, int cap) {
  void *q = std::realloc(p, sizeof(T) * static_cast<size_t>(cap));
  if (!q) return false;
  p = static_cast<T *>(q);
  return true;
}

// A fresh node slot; the arrays double when full.
int new_node(bnb_interim *d) {
  if (d->used == d->cap) {
    const int cap = d->cap ? 2 * d->cap : 1024;
    if (!grow(d->nodes, cap) || !grow(d->heap, cap) || !grow(d->path, cap)) return -1;
    d->cap = cap;
  }
  const int id = d->used++;
  std::memset(&d->nodes[id], 0, sizeof(bnb_inode));
  d->nodes[id].heappos = -1;
  d->nodes[id].k = -1;
  return id;
}

// Pseudo-cost of position k in a direction (observed average, else the
// column's absolute cost, else 1).
double pcost(const bnbdata *bnb, int k, bool up) {
  const bnb_interim *d = bnb->drv;
  const int n = up ? d->pc_nup[k] : d->pc_ndn[k];
  if (n > 0) return (up ? d->pc_up[k] : d->pc_dn[k]) / n;
  const double c = std::fabs(bnb->model->cost ? bnb->model->cost[d->int_cols[k]] : 0.0);
  return c > bnb->zero_tol ? c : 1.0;
}

int choose_column(const bnbdata *bnb, const double *x, int nfrac, const int *frac) {
  const bnb_interim *d = bnb->drv;
  int best = frac[0];
  double best_score = -1.0;
  for (int t = 0; t < nfrac; ++t) {
    const int k = frac[t];
    const double v = x[d->int_cols[k]], f = v - std::floor(v);
    const double score =
        std::fmax(pcost(bnb, k, false) * f, 1e-6) * std::fmax(pcost(bnb, k, true) * (1 - f), 1e-6);
    if (score > best_score) best_score = score, best = k;
  }
  return best;
}

bool up_first(const bnbdata *bnb, int k, double f) {
  if (bnb->branchdir == 1) return true;
  if (bnb->branchdir == 2) return false;
  if (bnb->branchdir == 3 && bnb->inc_x && bnb->bnb_status == 3) {
    const int j = bnb->drv->int_cols[k];
    return bnb->inc_x[j] >= bnb->model->sol->x[j];
  }
  return f >= 0.5;
}

}  // namespace

int bnb_tree_open(bnbdata *bnb) {
  bnb_interim *d = bnb->drv;
  d->rule = (bnb->nodeselrule >= 1 && bnb->nodeselrule <= 7) ? bnb->nodeselrule : 3;
  const int root = new_node(d);
  if (root < 0) return ZQERR_OUT_OF_MEMORY;
  d->nodes[root].parent = -1;
  d->nodes[root].bound = -BNB_INF;
  d->nodes[root].estimate = -BNB_INF;
  d->nodes[root].nfrac = 1;
  d->nodes[root].flags = 0x01;
  bnb->root_node = root;
  bnb->dive[0] = root;
  bnb->nlocal = 1;
  bnb->nbacktrack = 0;
  bnb->open_nodes = 1;
  bnb->cur_node = bnb->at_node = -1;
  return 0;
}

// The sibling set aside by a dive goes to the backtrack list; when the list
// is full its oldest entry goes to the heap.
void set_aside(bnbdata *bnb, int node) {
  bnb_interim *d = bnb->drv;
  if (bnb->nbacktrack == 4) {
    heap_push(d, bnb->backtrack[0]);
    for (int t = 1; t < 4; ++t) bnb->backtrack[t - 1] = bnb->backtrack[t];
    --bnb->nbacktrack;
  }
  d->nodes[node].flags |= 0x01;
  bnb->backtrack[bnb->nbacktrack++] = node;
}

int bnb_tree_select(bnbdata *bnb, int *node) {
  bnb_interim *d = bnb->drv;
  // Set-aside siblings serve the dive only until a first incumbent exists;
  // from then on the heap's order decides.
  if (bnb->bnb_status == 3 && bnb->nbacktrack > 0) {
    for (int t = 0; t < bnb->nbacktrack; ++t) heap_push(d, bnb->backtrack[t]);
    bnb->nbacktrack = 0;
  }
  if (bnb->nlocal > 0) {
    *node = bnb->dive[0];
    for (int t = 1; t < bnb->nlocal; ++t) {
      if (bnb->bnb_status == 3)
        heap_push(d, bnb->dive[t]);
      else
        set_aside(bnb, bnb->dive[t]);
    }
    bnb->nlocal = 0;
    ++bnb->dive_length;
  } else if (bnb->nbacktrack > 0) {
    *node = bnb->backtrack[--bnb->nbacktrack];
    bnb->dive_length = 0;
  } else if (d->nheap > 0) {
    *node = heap_pop(d);
    bnb->dive_length = 0;
  } else {
    return ZQERR_OUT_OF_MEMORY;  // an empty tree has nothing to select
  }
  d->nodes[*node].flags &= ~0x01;
  bnb->at_node = bnb->cur_node;
  bnb->cur_node = *node;
  return 0;
}

int bnb_tree_move(bnbdata *bnb, int from, int to) {
  bnb_interim *d = bnb->drv;
  const int depth_from = from >= 0 ? d->nodes[from].depth : 0;
  const int depth_to = to >= 0 ? d->nodes[to].depth : 0;
  // Positions touched by the move: at most one per node on the two paths.
  int *ks = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(depth_from + depth_to + 2)));
  if (!ks) return ZQERR_OUT_OF_MEMORY;
  int np = 0, a = from, b = to;
  // Undo from `from` up to the common ancestor; collect the path of `to`.
  while (a != b) {
    const int da = a >= 0 ? d->nodes[a].depth : -1, db = b >= 0 ? d->nodes[b].depth : -1;
    if (da >= db) {
      const bnb_inode &u = d->nodes[a];
      if (u.kind == 1) d->ilb[u.k] = u.old;
      if (u.kind == 2) d->iub[u.k] = u.old;
      if (u.kind) ks[np++] = u.k;
      a = u.parent;
    } else {
      d->path[d->nodes[b].depth] = b;
      b = d->nodes[b].parent;
    }
  }
  for (int dep = (a >= 0 ? d->nodes[a].depth + 1 : 0); to >= 0 && dep <= depth_to; ++dep) {
    bnb_inode &u = d->nodes[d->path[dep]];
    if (u.kind == 1) u.old = d->ilb[u.k], d->ilb[u.k] = u.value;
    if (u.kind == 2) u.old = d->iub[u.k], d->iub[u.k] = u.value;
    if (u.kind) ks[np++] = u.k;
  }
  const int rc = bnb_push_int_bounds(bnb, ks, np);
  std::free(ks);
  bnb->at_node = to;
  return rc;
}

int bnb_tree_branch(bnbdata *bnb, int node, double obj, const double *x, int nfrac,
                    const int *frac) {
  bnb_interim *d = bnb->drv;
  const int k = choose_column(bnb, x, nfrac, frac);
  const double v = x[d->int_cols[k]], f = v - std::floor(v);
  const int dn = new_node(d), up = dn < 0 ? -1 : new_node(d);
  if (dn < 0 || up < 0) return ZQERR_OUT_OF_MEMORY;
  const bnb_inode &parent = d->nodes[node];
  const int depth = parent.depth + 1;
  const double s = bnb_sense(bnb), bound = s * obj;
  bnb_inode &cd = d->nodes[dn];
  cd.parent = node, cd.depth = depth, cd.bound = bound, cd.kind = 2, cd.k = k;
  cd.value = static_cast<int>(std::floor(v)), cd.nfrac = nfrac, cd.dist = static_cast<float>(f);
  cd.estimate = bound + pcost(bnb, k, false) * f;
  bnb_inode &cu = d->nodes[up];
  cu.parent = node, cu.depth = depth, cu.bound = bound, cu.kind = 1, cu.k = k;
  cu.value = static_cast<int>(std::floor(v)) + 1, cu.nfrac = nfrac,
  cu.dist = static_cast<float>(1 - f);
  cu.estimate = bound + pcost(bnb, k, true) * (1 - f);
  const bool upf = up_first(bnb, k, f);
  bnb->dive[0] = upf ? up : dn;
  bnb->dive[1] = upf ? dn : up;
  bnb->nlocal = 2;
  d->nodes[dn].flags = d->nodes[up].flags = 0x01;
  bnb->open_nodes += 1;  // two children replace the node just solved
  bnb->last_branch = k;
  return 0;
}

void bnb_tree_fathom(bnbdata *bnb, int node) {
  (void)node;
  if (bnb->open_nodes > 0) --bnb->open_nodes;
}

void bnb_tree_update_pcost(bnbdata *bnb, int node, double obj) {
  bnb_interim *d = bnb->drv;
  const bnb_inode &u = d->nodes[node];
  if (u.kind == 0 || u.dist <= 0 || u.bound <= -BNB_INF) return;
  const double delta = std::fmax(bnb_sense(bnb) * obj - u.bound, 0.0) / u.dist;
  if (u.kind == 1)
    d->pc_up[u.k] += static_cast<float>(delta), ++d->pc_nup[u.k];
  else
    d->pc_dn[u.k] += static_cast<float>(delta), ++d->pc_ndn[u.k];
}

double bnb_tree_min_bound(const bnbdata *bnb) {
  const bnb_interim *d = bnb->drv;
  double b = BNB_INF;
  for (int t = 0; t < bnb->nlocal; ++t) b = std::fmin(b, d->nodes[bnb->dive[t]].bound);
  for (int t = 0; t < bnb->nbacktrack; ++t) b = std::fmin(b, d->nodes[bnb->backtrack[t]].bound);
  if (d->rule == 3 || d->rule == 4) {
    if (d->nheap > 0) b = std::fmin(b, d->nodes[d->heap[0]].bound);
    return b;
  }
  for (int t = 0; t < d->nheap; ++t) b = std::fmin(b, d->nodes[d->heap[t]].bound);
  return b;
}

int bnb_tree_prune(bnbdata *bnb) {
  bnb_interim *d = bnb->drv;
  const double cut = bnb->cutoff;
  int kept = 0, pruned = 0;
  for (int t = 0; t < d->nheap; ++t) {
    const int node = d->heap[t];
    if (d->nodes[node].bound >= cut) {
      d->nodes[node].flags &= ~0x02;
      d->nodes[node].heappos = -1;
      ++pruned;
    } else {
      heap_place(d, kept++, node);
    }
  }
  d->nheap = kept;
  for (int t = kept / 2 - 1; t >= 0; --t) sift_down(d, t);
  int keep_local = 0;
  for (int t = 0; t < bnb->nlocal; ++t) {
    if (d->nodes[bnb->dive[t]].bound >= cut)
      ++pruned;
    else
      bnb->dive[keep_local++] = bnb->dive[t];
  }
  bnb->nlocal = keep_local;
  int keep_back = 0;
  for (int t = 0; t < bnb->nbacktrack; ++t) {
    if (d->nodes[bnb->backtrack[t]].bound >= cut)
      ++pruned;
    else
      bnb->backtrack[keep_back++] = bnb->backtrack[t];
  }
  bnb->nbacktrack = keep_back;
  bnb->open_nodes -= pruned;
  bnb->cutoffobj_prunes += pruned;
  return pruned;
}

int bnb_tree_empty(const bnbdata *bnb) {
  return bnb->drv->nheap == 0 && bnb->nlocal == 0 && bnb->nbacktrack == 0;
}
