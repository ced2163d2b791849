// Node selection and pruning of the search.
//
// bnb_selectNode picks the
// next node: a dive node named by the outcome step, else a child from the
// dive list (the one whose branching distance is smallest), else the most
// recent node of the backtrack list, else the best node of the heap. While
// no incumbent exists, the siblings a dive sets aside wait in the backtrack
// list (up to four; the oldest then goes to the heap), so that a first
// integer point is found by a depth-first dive; once an incumbent exists
// they go to the heap and the heap's order decides. When a node dies, its
// nearest open relative that branches on the same column (its sibling as a
// rule) becomes the dive node: the search tries the other side of the
// failed branch next. bnb_prune_treebds fathoms
// every open node whose bound reached the cutoff; it keeps its list of nodes
// apart from the stack that node_fathom keeps in iwork.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

Node &node_of(bnbdata *bnb, int i) { return bnb->pool.nodes[i]; }

// Removes entry t of a list of length len, keeping the order.
void drop_at(int *list, int &len, int t) {
  for (int u = t + 1; u < len; ++u) list[u - 1] = list[u];
  --len;
}

int to_heap(bnbdata *bnb, int node) {
  node_of(bnb, node).flags &= static_cast<uint8_t>(~NODE_IN_LIST);
  return heap_insert(&bnb->heap, node, &bnb->pool) ? ZQERR_OUT_OF_MEMORY : 0;
}

// The backtrack list keeps at most four nodes; the oldest makes room.
int set_aside(bnbdata *bnb, int node) {
  if (bnb->nbacktrack == 4) {
    const int old = bnb->backtrack[0];
    drop_at(bnb->backtrack, bnb->nbacktrack, 0);
    if (int rc = to_heap(bnb, old)) return rc;
  }
  node_of(bnb, node).flags |= NODE_IN_LIST;
  bnb->backtrack[bnb->nbacktrack++] = node;
  return 0;
}

bool take_listed(bnbdata *bnb, int node) {
  for (int t = 0; t < bnb->nlocal; ++t)
    if (bnb->dive[t] == node) return drop_at(bnb->dive, bnb->nlocal, t), true;
  for (int t = 0; t < bnb->nbacktrack; ++t)
    if (bnb->backtrack[t] == node) return drop_at(bnb->backtrack, bnb->nbacktrack, t), true;
  return false;
}

// Empties the dive list: the closest child is returned, the others wait.
int take_from_dive(bnbdata *bnb, int *node) {
  int best = 0;
  for (int t = 1; t < bnb->nlocal; ++t)
    if (node_of(bnb, bnb->dive[t]).frac < node_of(bnb, bnb->dive[best]).frac) best = t;
  *node = bnb->dive[best];
  drop_at(bnb->dive, bnb->nlocal, best);
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT;
  while (bnb->nlocal > 0) {
    const int other = bnb->dive[--bnb->nlocal];
    if (int rc = incumbent ? to_heap(bnb, other) : set_aside(bnb, other)) return rc;
  }
  return 0;
}

int flush_backtrack(bnbdata *bnb) {
  while (bnb->nbacktrack > 0)
    if (int rc = to_heap(bnb, bnb->backtrack[--bnb->nbacktrack])) return rc;
  return 0;
}

bool int_branch(const Node &u) { return u.mod.kind == MOD_INT_UB || u.mod.kind == MOD_INT_LB; }

// From ancestor a's other child s (p is the child on the dead node's path),
// down through nodes with a single live child, to the first node branching
// on column `col`; -1 when the path ends before.
int relative_on_column(const bnbdata *bnb, int s, int col) {
  const Node *N = bnb->pool.nodes;
  for (int steps = 0; s >= 0 && steps < bnb->pool.capacity; ++steps) {
    if (int_branch(N[s]) && N[s].mod.index == col) return s;
    const int live = N[s].flags & (NODE_CHILD1 | NODE_CHILD2);
    if (live == NODE_CHILD1) s = N[s].child1;
    else if (live == NODE_CHILD2) s = N[s].child2;
    else return -1;
  }
  return -1;
}

}  // namespace

int bnb_sibling_dive(bnbdata *bnb, int node) {
  Node *N = bnb->pool.nodes;
  if (node < 0 || !int_branch(N[node]) || N[node].parent < 0) return 0;
  const uint8_t both = NODE_CHILD1 | NODE_CHILD2;
  int p = node, a = N[node].parent;
  while (a >= 0 && (N[a].flags & both) != both) p = a, a = N[a].parent;
  if (a < 0) return 0;
  const int other = N[a].child1 == p ? N[a].child2 : N[a].child1;
  const int s = relative_on_column(bnb, other, N[node].mod.index);
  // Only a node still waiting in a list or the heap can be taken.
  if (s < 0 || s == bnb->cur_node || !(N[s].flags & (NODE_IN_LIST | NODE_IN_HEAP))) return 0;
  if (!(N[s].flags & NODE_IN_LIST)) {
    if (heap_find_and_remove(&bnb->heap, s, &bnb->pool)) return 0;
    N[s].flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
    if (bnb->nlocal == 4) {
      const int first = bnb->dive[0];
      drop_at(bnb->dive, bnb->nlocal, 0);
      if (int rc = set_aside(bnb, first)) return rc;
    }
    N[s].flags |= NODE_IN_LIST;
    bnb->dive[bnb->nlocal++] = s;
  }
  bnb->dive_node = s;
  return 0;
}

int bnb_thin_held_lists(bnbdata *bnb, double T, double Q, int S, int *empty) {
  const Node *N = bnb->pool.nodes;
  int kept = 0;
  for (int t = 0; t < bnb->nlocal; ++t) {
    const int u = bnb->dive[t];
    const bool keep = (N[u].bound < T && N[u].bound <= (Q + T) / 2) || N[u].nfrac < S - 3;
    if (keep) bnb->dive[kept++] = u;
    else if (int rc = to_heap(bnb, u)) return rc;
  }
  bnb->nlocal = kept;
  kept = 0;
  for (int t = 0; t < bnb->nbacktrack; ++t) {
    const int u = bnb->backtrack[t];
    if (N[u].bound <= Q) bnb->backtrack[kept++] = u;
    else if (int rc = to_heap(bnb, u)) return rc;
  }
  bnb->nbacktrack = kept;
  *empty = bnb->nlocal == 0 && bnb->nbacktrack == 0;
  return 0;
}

int bnb_selectNode(bnbdata *bnb, int flush, int *load_basis) {
  if (load_basis) *load_basis = 0;
  bnb->start_state = START_NONE;
  bnb->at_node = bnb->cur_node;
  int node = -1;
  if (bnb->dive_node >= 0 && take_listed(bnb, bnb->dive_node)) {
    node = bnb->dive_node;
    ++bnb->dive_length;
    // A relative of the last node (not its child) starts from its own basis.
    if (load_basis && node_of(bnb, node).parent != bnb->cur_node) *load_basis = 1;
  } else {
    if (flush) {
      while (bnb->nlocal > 0)
        if (int rc = to_heap(bnb, bnb->dive[--bnb->nlocal])) return rc;
    }
    // Set-aside siblings serve the dive only until a first incumbent exists.
    if (bnb->bnb_status == BNB_INCUMBENT)
      if (int rc = flush_backtrack(bnb)) return rc;
    if (bnb->nlocal > 0) {
      if (int rc = take_from_dive(bnb, &node)) return rc;
      ++bnb->dive_length;
    } else if (bnb->nbacktrack > 0) {
      node = bnb->backtrack[--bnb->nbacktrack];
      bnb->dive_length = 0;
      if (load_basis) *load_basis = 1;
    } else if (heap_extractBest(&bnb->heap, &node, &bnb->pool) == 0) {
      bnb->dive_length = 0;
      if (load_basis) *load_basis = 1;
    } else {
      bnb_cb_log(bnb, "\nNo node left to select.\n");
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  bnb->dive_node = -1;
  node_of(bnb, node).flags &= static_cast<uint8_t>(~(NODE_IN_LIST | NODE_IN_HEAP));
  bnb->cur_node = node;
  bnb->pool.ref_bound = bnb->best_bound;
  return 0;
}

double bnb_open_min_bound(const bnbdata *bnb) {
  const Node *nodes = bnb->pool.nodes;
  double b = BNB_INF;
  for (int t = 0; t < bnb->nlocal; ++t) b = std::fmin(b, nodes[bnb->dive[t]].bound);
  for (int t = 0; t < bnb->nbacktrack; ++t) b = std::fmin(b, nodes[bnb->backtrack[t]].bound);
  for (int t = 0; t < bnb->heap.count; ++t) b = std::fmin(b, nodes[bnb->heap.slots[t]].bound);
  for (int t = 0; t < bnb->heap.delay_count; ++t)
    b = std::fmin(b, nodes[bnb->heap.delay[t].node].bound);
  return b;
}

int bnb_prune_treebds(bnbdata *bnb) {
  if (!bnb->pool.nodes) return 0;
  const double s = bnb_sense(bnb), cut = bnb->cutoff;
  // The fathom list lives apart from iwork, where node_fathom keeps its stack.
  std::vector<int> dead;
  double m = BNB_INF;
  auto visit = [&](int k) {
    const double b = bnb->pool.nodes[k].bound;
    const bool by_objective = bnb->usecutoffobj && bnb->cutoffobj * s < b;
    if (b >= cut || by_objective) {
      if (b < cut) ++bnb->cutoffobj_prunes;  // cut off by the cutoff objective alone
      dead.push_back(k);
    } else {
      m = std::fmin(m, b);
    }
  };
  for (int t = 0; t < bnb->nlocal; ++t) visit(bnb->dive[t]);
  for (int t = 0; t < bnb->nbacktrack; ++t) visit(bnb->backtrack[t]);
  for (int t = 0; t < bnb->heap.count; ++t) visit(bnb->heap.slots[t]);
  for (int t = 0; t < bnb->heap.delay_count; ++t) visit(bnb->heap.delay[t].node);
  for (int node : dead)
    if (int rc = node_fathom_dead(node, bnb)) return rc;
  // The least bound that stays (with the node being solved, node_obj_min)
  // bounds the whole search.
  const double least = std::fmin(m, bnb->node_obj_min);
  if (least < BNB_INF && bnb->in_tree) {
    if (bnb->lp.is_nonlinear) bnb->best_bound = least;
    bnb_update_global_bound(bnb, nullptr, 0, 5, std::fmax(bnb->best_bound, least), -1.0);
  }
  return 0;
}

int bnb_tree_empty(const bnbdata *bnb) {
  return bnb->nlocal == 0 && bnb->nbacktrack == 0 && heap_isEmpty(&bnb->heap);
}
