// Node selection and pruning of the search.
//
// bnb_selectNode picks the next node: a dive node named by the outcome step,
// else a node of the dive list, else the newest node of the backtrack list,
// else the best node of the heap. The dive list holds the children of the
// node just branched, behind the sibling kept from the last choice: that
// sibling goes on only when the comparator prefers it to every child and
// its bound is clearly apart from the first child's (with an incumbent,
// also by half the distance to the cutoff); otherwise it is set aside and
// the preferred child is taken (in the serial search a GUB cover reference
// of the branched column names the side first), its sibling kept for the
// next choice. Set-aside nodes wait in the backtrack list, at most four:
// before one or two are added, all but its front entry at the global bound
// and the newest (one or none) go to the heap, and from 100000 node slots on
// they go to the heap at once. A flush sends the dive list to the heap and
// keeps in the backtrack list only nodes well below the incumbent's side of
// the gap. When a node dies, its nearest open relative that branches on the
// same column (its sibling as a rule) becomes the dive node: the search tries
// the other side of the failed branch next. bnb_prune_treebds fathoms every
// open node whose bound reached the cutoff; it keeps its list of nodes apart
// from the stack that node_fathom keeps in iwork.
#include <cmath>
#include <cstdlib>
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

int set_aside_node(bnbdata *bnb, int node);

bool take_listed(bnbdata *bnb, int node) {
  for (int t = 0; t < bnb->nlocal; ++t)
    if (bnb->dive[t] == node) return drop_at(bnb->dive, bnb->nlocal, t), true;
  for (int t = 0; t < bnb->nbacktrack; ++t)
    if (bnb->backtrack[t] == node) return drop_at(bnb->backtrack, bnb->nbacktrack, t), true;
  return false;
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
      if (int rc = set_aside_node(bnb, first)) return rc;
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

int bnb_dive_mark_pass(const bnbdata *bnb, int flush, int mark) {
  return (bnb->nlocal == 0 && bnb->nbacktrack == 0) || flush ? -1 : mark;
}

int bnb_dive_mark_selected(const bnbdata *bnb, int node, int mark) {
  if (mark != -1 || node < 0) return mark;
  const Node &u = bnb->pool.nodes[node];
  if ((u.flags & NODE_BENIGN) || bnb_is_tree_root(bnb, node) || u.nfrac <= 0) return mark;
  return u.nfrac;
}

namespace {

constexpr int kBacktrackSlots = 100000;  // node slots handed out beyond which nothing is set aside

bool prefers(bnbdata *bnb, int p, int q) {
  const node_cmp_fn cmp = bnb->node_cmp ? bnb->node_cmp : bnb->heap.cmp;
  return cmp && cmp(&node_of(bnb, p), &node_of(bnb, q), &bnb->pool) != 0;
}

}  // namespace

// Makes room in the backtrack list before `keep` (1 or 2) entries are
// added: a front entry at the global bound stays; of the others, the oldest
// go to the heap until 2 - keep remain behind it.
int reduce_backtrac_pool(bnbdata *bnb, int keep) {
  const bool front_at_bound =
      bnb->nbacktrack > 0 &&
      std::fabs(node_of(bnb, bnb->backtrack[0]).bound - bnb->best_bound) < 1e-7;
  const int f = front_at_bound ? 1 : 0;
  const int stay = 2 - keep;
  if (bnb->nbacktrack <= f + stay) return 0;
  const int drop = bnb->nbacktrack - f - stay;
  for (int t = f; t < f + drop; ++t)
    if (int rc = to_heap(bnb, bnb->backtrack[t])) return rc;
  for (int t = f + drop; t < bnb->nbacktrack; ++t) bnb->backtrack[t - drop] = bnb->backtrack[t];
  bnb->nbacktrack -= drop;
  return 0;
}

namespace {

// A node the dive passes over: kept in the backtrack list while few node
// slots are in use, else sent to the heap.
int set_aside_node(bnbdata *bnb, int node) {
  if (bnb->pool.used >= kBacktrackSlots) return to_heap(bnb, node);
  if (int rc = reduce_backtrac_pool(bnb, 1)) return rc;
  node_of(bnb, node).flags |= NODE_IN_LIST;
  bnb->backtrack[bnb->nbacktrack++] = node;
  return 0;
}

// Of two children c1, c2 the one to dive into: a GUB cover reference of
// their common column decides first (the lowered side for a positive one,
// the raised side for a negative one), else the comparator.
int choose_of_two(bnbdata *bnb, int c1, int c2, bool gub) {
  const Node &a = node_of(bnb, c1), &b = node_of(bnb, c2);
  if (gub && bnb->colrow_work && bnb->branchrule != 2 && int_branch(a) && int_branch(b) &&
      a.mod.index == b.mod.index && a.mod.index >= 0 && a.mod.index < bnb->lp.n) {
    const int v = bnb->colrow_work[a.mod.index];
    if (v != 0 && std::abs(v) <= bnb->lp.m) {
      const int want = v > 0 ? MOD_INT_UB : MOD_INT_LB;
      if (a.mod.kind == want) return c1;
      if (b.mod.kind == want) return c2;
    }
  }
  return prefers(bnb, c1, c2) ? c1 : c2;
}

// The dive list's choice (it holds 1 to 4 nodes: the sibling kept from the
// last choice first, then the children just made). *h becomes 1 when the
// node chosen is to start from its stored basis. Error code or 0.
int choose_from_dive(bnbdata *bnb, int *node, int *h) {
  int *d = bnb->dive;
  if (bnb->nlocal == 4) {
    const double b0 = node_of(bnb, d[0]).bound, b1 = node_of(bnb, d[1]).bound;
    const bool stays = prefers(bnb, d[0], d[1]) && prefers(bnb, d[0], d[2]) &&
                       prefers(bnb, d[0], d[3]) && std::fabs(b0 - b1) > 0.001 * std::fabs(b0);
    if (!stays) {
      const int c0 = d[0];
      d[0] = d[1], d[1] = d[2], d[2] = d[3];
      bnb->nlocal = 3;
      if (int rc = set_aside_node(bnb, c0)) return rc;
    } else {
      const bool keep2 = prefers(bnb, d[2], d[3]);
      const int out = keep2 ? d[3] : d[2];
      if (!keep2) d[2] = d[3];
      bnb->nlocal = 3;
      if (int rc = set_aside_node(bnb, out)) return rc;
    }
  }
  if (bnb->nlocal == 3) {
    const int c0 = d[0], c1 = d[1], c2 = d[2];
    const Node &n0 = node_of(bnb, c0), &n1 = node_of(bnb, c1);
    const double b0 = n0.bound, dd = std::fabs(b0 - n1.bound);
    bool take = prefers(bnb, c0, c1) && prefers(bnb, c0, c2);
    if (take) {
      if (bnb->cutoff >= 1e30)
        take = dd > 0.001 * std::fabs(b0) && n0.nfrac <= n1.nfrac + 5;
      else
        take = (dd > (std::fabs(b0 - bnb->cutoff) + 1) * 0.5 || dd > 0.001 * std::fabs(b0)) &&
               n0.nfrac <= n1.nfrac + 100;
    }
    if (take) {
      *h = n0.basis >= 0 ? 1 : 0;
      bnb->nlocal = 0;
      if (bnb->pool.used < kBacktrackSlots) {
        if (int rc = reduce_backtrac_pool(bnb, 2)) return rc;
        for (int c : {c1, c2}) {
          node_of(bnb, c).flags |= NODE_IN_LIST;
          bnb->backtrack[bnb->nbacktrack++] = c;
        }
      } else {
        if (int rc = to_heap(bnb, c1)) return rc;
        if (int rc = to_heap(bnb, c2)) return rc;
      }
      *node = c0;
      return 0;
    }
    d[0] = c1, d[1] = c2;
    bnb->nlocal = 2;
    if (int rc = set_aside_node(bnb, c0)) return rc;
    const int pick = choose_of_two(bnb, c1, c2, true);
    *node = pick;
    d[0] = pick == c1 ? c2 : c1;
    bnb->nlocal = 1;
    return 0;
  }
  if (bnb->nlocal == 2) {
    const int pick = choose_of_two(bnb, d[0], d[1], false);
    d[0] = pick == d[0] ? d[1] : d[0];
    bnb->nlocal = 1;
    *node = pick;
    return 0;
  }
  *node = d[0];
  bnb->nlocal = 0;
  return 0;
}

int select_node(bnbdata *bnb, int flush, int *load_basis) {
  if (load_basis) *load_basis = 0;
  const uint32_t entry = bnb->start_state;
  bnb->start_state = START_NONE;
  bnb->at_node = bnb->cur_node;
  int node = -1, h = 0;
  bool chosen = false;
  if (bnb->dive_node >= 0 && take_listed(bnb, bnb->dive_node)) {
    node = bnb->dive_node;
    ++bnb->dive_length;
    h = node_of(bnb, node).basis >= 0 ? 1 : 0;
    chosen = true;
  }
  if (!chosen && flush) {
    while (bnb->nlocal > 0)
      if (int rc = to_heap(bnb, bnb->dive[--bnb->nlocal])) return rc;
    const double t = 0.99 * bnb->best_bound + 0.01 * bnb->best_obj * bnb->lp.objsign;
    int kept = 0;
    for (int u = 0; u < bnb->nbacktrack; ++u) {
      const int b = bnb->backtrack[u];
      if (node_of(bnb, b).bound >= t) {
        if (int rc = to_heap(bnb, b)) return rc;
      } else {
        bnb->backtrack[kept++] = b;
      }
    }
    bnb->nbacktrack = kept;
  } else if (!chosen && bnb->nlocal > 0) {
    if (int rc = choose_from_dive(bnb, &node, &h)) return rc;
    ++bnb->dive_length;
    chosen = true;
  }
  if (!chosen) {
    // A pick from the backtrack list or the heap starts a dive of length 1.
    h = 1;
    bnb->dive_length = 1;
    if (bnb->nbacktrack > 0) {
      node = bnb->backtrack[--bnb->nbacktrack];
    } else if (heap_extractBest(&bnb->heap, &node, &bnb->pool) != 0) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  // A node without a stored basis goes on from the basis the last solve left
  // in place, and the root from the basis in the working model; every other
  // node loads its stored basis.
  if (!h && entry == START_IN_PLACE) {
    bnb->start_state = START_USABLE;
  } else if (node_of(bnb, node).parent < 0 &&
             (entry == START_INSTALLED || entry == START_USABLE || entry == START_IN_PLACE)) {
    bnb->start_state = START_USABLE;
  } else if (load_basis) {
    *load_basis = 1;
  }
  bnb->dive_node = -1;
  node_of(bnb, node).flags &= static_cast<uint8_t>(~(NODE_IN_LIST | NODE_IN_HEAP));
  bnb->cur_node = node;
  bnb->pool.ref_bound = bnb->best_bound;
  return 0;
}

}  // namespace

int bnb_selectNode(bnbdata *bnb, int flush, int *load_basis) {
  const int rc = select_node(bnb, flush, load_basis);
  // The trace of the choices at the most detailed MIP print levels.
  const ZQmodel *m = bnb->model;
  if (m && m->BandBPam_ && m->BandBPam_->mip_printlevel > 10) {
    if (rc) {
      ZQlogmod(bnb->model, 1, "\nFailed to selected next node (%d), err:%d", -1, rc);
    } else {
      const Node &u = node_of(bnb, bnb->cur_node);
      ZQlogmod(bnb->model, 1, "\nSelected next node (%d), var:%d, depth:%d, load_basic:%d",
               bnb->cur_node, u.mod.index, u.depth, load_basis ? *load_basis : 0);
    }
  }
  return rc;
}

double bnb_open_min_bound(const bnbdata *bnb) {
  const Node *nodes = bnb->pool.nodes;
  double b = BNB_INF;
  for (int t = 0; t < bnb->nlocal; ++t) b = std::fmin(b, nodes[bnb->dive[t]].bound);
  for (int t = 0; t < bnb->nbacktrack; ++t) b = std::fmin(b, nodes[bnb->backtrack[t]].bound);
  // The heap's own copy of its nodes' bounds: one contiguous pass (b is
  // never NaN, so the plain comparison gives fmin's answer).
  if (const double *hb = heap_slot_bounds(&bnb->heap))
    for (int t = 0; t < bnb->heap.count; ++t) b = hb[t] < b ? hb[t] : b;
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
    bnb_update_global_bound(bnb, nullptr, 0, 0, 5, std::fmax(bnb->best_bound, least), -1.0);
  }
  return 0;
}

int bnb_tree_empty(const bnbdata *bnb) {
  return bnb->nlocal == 0 && bnb->nbacktrack == 0 && heap_isEmpty(&bnb->heap);
}
