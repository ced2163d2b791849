// Tidying the path above a node and marking, per integer column, the node on
// that path that changes its lower or its upper bound (bnb_setup_node_markers).
//
// Tightening in the tree leaves chains of single-change nodes above a node:
// void changes, changes of one bound of one column made twice, binary
// fixings that a bin-node entry can carry. The walk from the node up to its
// first branching ancestor removes the void nodes, turns binary fixings into
// bin-node entries of the node below, merges a second change of a bound into
// the lower node that marks it, and leaves the markers behind so that later
// fixings at the node fold into the node that already changes the bound.
// With common fixings moved, what the path and the first nodes of the
// sibling subtree of the branching ancestor both fix goes above that
// ancestor, or is applied for good when the ancestor is the root.
#include <algorithm>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

// A node copied into a parallel slave counts as branching: its other
// child may have gone to another slave, whose search the path above the
// node still belongs to.
bool branching(const Node &n) {
  return ((n.flags & NODE_CHILD1) && (n.flags & NODE_CHILD2)) || (n.flags2 & NODE2_COPIED);
}

bool void_change(const modification &m) {
  return m.kind == MOD_NONE ||
         ((m.kind == MOD_INT_UB || m.kind == MOD_INT_LB) && m.old_value == m.new_value);
}

// Takes single-child node g out of the path: its child takes its place and
// its bin-node list.
void splice(bnbdata *b, int g) {
  NodePool &p = b->pool;
  const int c = node_only_child(p.nodes[g]), par = p.nodes[g].parent;
  p.nodes[c].parent = par;
  Node &P = p.nodes[par];
  if ((P.flags & NODE_CHILD1) && P.child1 == g) P.child1 = c;
  else if ((P.flags & NODE_CHILD2) && P.child2 == g) P.child2 = c;
  node_transfer_bin_node(g, c, b);
  p.nodes[g].flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  if (tight_state *t = tight_get(b))
    if (t->last_inserted == g) t->last_inserted = -1;
  node_free_Node(&p, g, 0);
}

// The root of the tree, or of one of the trees of a search split into
// blocks: the search holds its index, so the tidying never removes it, even
// with changes recorded above it.
bool tree_top(const bnbdata *b, int g) {
  if (g == b->root_node) return true;
  if (b->ntrees > 0 && b->tree_root)
    for (int t = 0; t < b->ntrees; ++t)
      if (b->tree_root[t] == g) return true;
  return false;
}

// Frees node g once it has left the tree: its basis reference goes, and the
// tightening forgets it as the last node inserted.
void free_left_node(bnbdata *b, int g) {
  node_release_basic(&b->bpool, &b->pool.nodes[g].basis);
  if (tight_state *t = tight_get(b))
    if (t->last_inserted == g) t->last_inserted = -1;
  node_free_Node(&b->pool, g, 0);
}

// Folds branching node g, whose own change is void, into its parent P that
// has g as its only child: P takes g's children and bin-node list, and g
// leaves the tree.
void merge_into_parent(bnbdata *b, int g) {
  NodePool &p = b->pool;
  const int P = p.nodes[g].parent;
  node_switch_children(g, P, b);
  node_transfer_bin_node(g, P, b);
  free_left_node(b, g);
}

// A binary fixing of g as a bin-node entry of g's child; false when no entry.
bool to_bin_entry(bnbdata *b, int g) {
  NodePool &p = b->pool;
  const modification m = p.nodes[g].mod;
  int e;
  if (node_get_freebinNode(&p, &e)) return false;
  p.bin_nodes[e].code = m.kind == MOD_INT_LB ? m.index : ~m.index;
  p.bin_nodes[e].next = p.nodes[g].binhead;
  p.nodes[g].binhead = e;
  splice(b, g);
  return true;
}

// Takes node g (one live child) out of the tree for good: its child takes its
// place, and its bin-node list goes to its parent, or to its child when the
// parent branches. Bin markers of the moved entries follow them.
void remove_path_node(bnbdata *b, int g, int *bin1, int *bin0) {
  NodePool &p = b->pool;
  const int c = node_only_child(p.nodes[g]), par = p.nodes[g].parent;
  const int to = par >= 0 && node_live_children(p.nodes[par]) == 1 ? par : c;
  if (bin1 && bin0)
    for (int e = p.nodes[g].binhead; e >= 0; e = p.bin_nodes[e].next) {
      const int code = p.bin_nodes[e].code;
      if (code >= b->lp.n) continue;
      int &mk = code >= 0 ? bin1[code] : bin0[~code];
      if (mk == g + 1) mk = to + 1;
    }
  node_transfer_bin_node(g, to, b);
  p.nodes[c].parent = par;
  if (par >= 0) {
    Node &P = p.nodes[par];
    if ((P.flags & NODE_CHILD1) && P.child1 == g)
      P.child1 = c;
    else if ((P.flags & NODE_CHILD2) && P.child2 == g)
      P.child2 = c;
  }
  p.nodes[g].flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  free_left_node(b, g);
}

// Whether a node may leave the tree: one live child, and neither the node
// being processed nor the one the working model reflects.
bool removable(const bnbdata *b, int g) {
  return g != b->cur_node && g != b->at_node && node_live_children(b->pool.nodes[g]) == 1;
}

// Takes the entry `code` out of node g's list; the entry index or -1.
int unlink_entry(NodePool &p, int g, int code) {
  int prev = -1;
  for (int e = p.nodes[g].binhead; e >= 0; prev = e, e = p.bin_nodes[e].next) {
    if (p.bin_nodes[e].code != code) continue;
    if (prev < 0)
      p.nodes[g].binhead = p.bin_nodes[e].next;
    else
      p.bin_nodes[prev].next = p.bin_nodes[e].next;
    p.bin_nodes[e].next = -1;
    return e;
  }
  return -1;
}

// A fixing common to both subtrees of u: applied for good at the root (the
// entry freed), else placed at the head of u's list.
void lift_entry(bnbdata *b, int e, int u) {
  NodePool &p = b->pool;
  if (p.nodes[u].parent < 0) {
    const int code = p.bin_nodes[e].code;
    tree_fix_binary_top(b, code >= 0 ? code : ~code, code >= 0 ? 1 : 0);
    node_free_binNode(&p, e);
    return;
  }
  p.bin_nodes[e].next = p.nodes[u].binhead;
  p.nodes[u].binhead = e;
}

// v's binary fixings that the own bound change of a node m on the path makes
// as well (a lower bound raised to 1, an upper bound lowered to 0).
void lift_marked_fixings(bnbdata *b, int v, int u, int s, int *lomark, int *upmark, int *bin1,
                         int *bin0) {
  NodePool &p = b->pool;
  for (int e = p.nodes[v].binhead; e >= 0;) {
    const int next = p.bin_nodes[e].next, code = p.bin_nodes[e].code;
    const int j = code >= 0 ? code : ~code, k = code < b->lp.n ? ipos(b, j) : -1;
    int *mk = k < 0 ? nullptr : code >= 0 ? &lomark[k] : &upmark[k];
    if (!mk || *mk == 0) {
      e = next;
      continue;
    }
    const int m = *mk - 1;
    modification &mm = p.nodes[m].mod;
    const bool same =
        mm.index == j && (code >= 0 ? mm.kind == MOD_INT_LB && mod_int(mm.new_value) >= 1
                                    : mm.kind == MOD_INT_UB && mod_int(mm.new_value) <= 0);
    if (!same) {
      e = next;
      continue;
    }
    *mk = 0;
    lift_entry(b, unlink_entry(p, v, code), u);
    mm.kind = MOD_NONE;
    if (m != s && removable(b, m)) remove_path_node(b, m, bin1, bin0);
    e = next;
  }
}

// v's own bound change of an integer column that node m on the path changes
// as well.
void lift_common_bound(bnbdata *b, int v, int u, int s, int *lomark, int *upmark, int *bin1,
                       int *bin0) {
  NodePool &p = b->pool;
  const modification mv = p.nodes[v].mod;
  if (mv.kind != MOD_INT_UB && mv.kind != MOD_INT_LB) return;
  const int j = mv.index, k = ipos(b, j);
  if (k < 0) return;
  const bool up = mv.kind == MOD_INT_UB;
  int &mk = up ? upmark[k] : lomark[k];
  if (mk == 0) return;
  const int m = mk - 1;
  modification &mm = p.nodes[m].mod;
  const bool root = p.nodes[u].parent < 0;
  if (mm.kind != mv.kind || mm.index != j || (!root && mm.old_value != mv.old_value)) return;
  if (root) {
    mk = 0;
    // the weaker of the two bounds holds in both subtrees
    const int w = up ? std::max(mod_int(mm.new_value), mod_int(mv.new_value))
                     : std::min(mod_int(mm.new_value), mod_int(mv.new_value));
    if (up) {
      b->ub[j] = std::min(b->ub[j], double(w));
      if (b->ip.iub[k] > w) root_set_iub(b, k, w);
    } else {
      b->lb[j] = std::max(b->lb[j], double(w));
      if (b->ip.ilb[k] < w) root_set_ilb(b, k, w);
    }
    mm.old_value = w;
    p.nodes[v].mod.old_value = w;
    if (p.nodes[v].mod.new_value == w && removable(b, v)) remove_path_node(b, v, nullptr, nullptr);
    if (mm.new_value == w && m != s && removable(b, m)) remove_path_node(b, m, bin1, bin0);
    return;
  }
  // the same change on both sides holds above u
  if (mm.new_value != mv.new_value || m == s || !removable(b, m)) return;
  const modification lifted = mm;
  modification &mu = p.nodes[u].mod;
  const bool merge = mu.kind == lifted.kind && mu.index == j;
  int N = -1;
  if (!merge && node_get_freeNode(&p, &N)) return;  // no node to carry it: both stay
  mk = 0;
  p.nodes[m].mod.kind = MOD_NONE;
  remove_path_node(b, m, bin1, bin0);
  if (merge) {
    // u's own change of that bound: it keeps the tighter value
    modification &um = p.nodes[u].mod;
    um.new_value =
        up ? std::min(um.new_value, lifted.new_value) : std::max(um.new_value, lifted.new_value);
  } else {
    Node &nn = p.nodes[N];
    const Node &U = p.nodes[u];
    nn.depth = U.depth, nn.basis = -1, nn.flags = NODE_SIDE, nn.flags2 = 0;
    nn.frac = 0.5f, nn.estimate = U.estimate, nn.nfrac = U.nfrac, nn.lpflags = 0;
    nn.child1 = nn.child2 = -1;
    nn.mod = lifted;
    nn.mod.extra = -1;
    node_insert_parent(u, N, b, 0);
  }
  p.nodes[v].mod.kind = MOD_NONE;
  if (p.nodes[v].binhead < 0 && removable(b, v)) remove_path_node(b, v, nullptr, nullptr);
}

}  // namespace

void set_bin_marker(bnbdata *bnb, int node, int *bin1, int *bin0) {
  NodePool &p = bnb->pool;
  for (int e = p.nodes[node].binhead; e >= 0;) {
    const int next = p.bin_nodes[e].next, code = p.bin_nodes[e].code;
    if (code < bnb->lp.n) {
      int &mk = code >= 0 ? bin1[code] : bin0[~code];
      if (mk != 0) {
        // the path fixes it already
        if (const int d = unlink_entry(p, node, code); d >= 0) node_free_binNode(&p, d);
      } else {
        mk = node + 1;
      }
    }
    e = next;
  }
}

void check_bin_marker_second_son(bnbdata *bnb, int node, int super, int *bin1, int *bin0) {
  NodePool &p = bnb->pool;
  for (int e = p.nodes[node].binhead; e >= 0;) {
    const int next = p.bin_nodes[e].next, code = p.bin_nodes[e].code;
    const int j = code >= 0 ? code : ~code;
    int *mk = code < bnb->lp.n && ipos(bnb, j) >= 0 ? (code >= 0 ? &bin1[j] : &bin0[j]) : nullptr;
    if (mk && *mk != 0) {
      const int m = *mk - 1;
      *mk = 0;
      lift_entry(bnb, unlink_entry(p, node, code), super);
      if (const int d = unlink_entry(p, m, code); d >= 0) node_free_binNode(&p, d);
    }
    e = next;
  }
}

int bnb_setup_node_markers(bnbdata *bnb, int node, int *lomark, int *upmark, int *work, int worklen,
                           int renumber, int movecommon) {
  NodePool &p = bnb->pool;
  if (lomark && upmark) {
    for (int k = 0; k < bnb->ip.nint; ++k) lomark[k] = upmark[k] = 0;
    const modification &m = p.nodes[node].mod;
    const int k = ipos(bnb, m.index);
    if (k >= 0 && (m.kind == MOD_INT_UB || m.kind == MOD_INT_LB))
      (m.kind == MOD_INT_UB ? upmark : lomark)[k] = node + 1;
  }
  int g = p.nodes[node].parent, top = node;
  while (g >= 0 && p.nodes[g].parent >= 0 && !tree_top(bnb, g)) {
    const Node &G = p.nodes[g];
    const bool pinned = g == bnb->at_node || g == bnb->cur_node;
    if (branching(G)) {
      // A branching without a change of its own under a single-child parent
      // is the parent's branching: the parent takes it over and the walk
      // goes on from there.
      const int par = G.parent;
      if (pinned || (G.flags2 & NODE2_COPIED) || (G.flags & (NODE_IN_HEAP | NODE_IN_LIST)) ||
          !void_change(G.mod) || node_live_children(p.nodes[par]) != 1)
        break;
      merge_into_parent(bnb, g);
      g = par;
      continue;
    }
    const int next = G.parent;
    const modification m = G.mod;
    const bool bound = m.kind == MOD_INT_UB || m.kind == MOD_INT_LB;
    const int k = bound ? ipos(bnb, m.index) : -1;
    if (!pinned && (void_change(m) || (bound && k < 0))) {
      if (bound && k < 0) {
        const double v = static_cast<double>(mod_int(m.new_value));
        if ((m.kind == MOD_INT_UB && v < bnb->lb[m.index] - 0.1) ||
            (m.kind == MOD_INT_LB && v > bnb->ub[m.index] + 0.1))
          return -1;
      }
      splice(bnb, g);
    } else if (!pinned && bound && bnb->lb[m.index] == 0.0 && bnb->ub[m.index] == 1.0 &&
               ((m.kind == MOD_INT_UB && mod_int(m.new_value) == 0) ||
                (m.kind == MOD_INT_LB && mod_int(m.new_value) == 1)) &&
               to_bin_entry(bnb, g)) {
      // the fixing now travels with the node below
    } else if (bound && k >= 0 && lomark && upmark) {
      int *mk = m.kind == MOD_INT_UB ? upmark : lomark;
      if (mk[k] == 0) {
        mk[k] = g + 1;
        top = g;
      } else if (!pinned) {
        modification &low = p.nodes[mk[k] - 1].mod;
        low.old_value = m.old_value;
        low.new_value = m.kind == MOD_INT_UB ? std::min(low.new_value, m.new_value)
                                             : std::max(low.new_value, m.new_value);
        splice(bnb, g);
      }
    } else {
      top = g;
    }
    g = next;
  }
  if (renumber && g >= 0) {
    const int depth = p.nodes[g].depth + 1;
    for (int v = node; v >= 0 && v != g; v = p.nodes[v].parent) p.nodes[v].depth = depth;
  }
  (void)top;
  // The branching ancestor b, the child of b on the path and its sibling t.
  if (g < 0 || node_live_children(p.nodes[g]) != 2) return 0;
  const int b = g;
  int on_path = node;
  while (p.nodes[on_path].parent != b) on_path = p.nodes[on_path].parent;
  const int t = p.nodes[b].child1 == on_path ? p.nodes[b].child2 : p.nodes[b].child1;
  const int n = bnb->lp.n;
  int *bin1 = nullptr, *bin0 = nullptr;
  if (movecommon && work && worklen >= 2 * n &&
      (p.nodes[t].binhead >= 0 || node_live_children(p.nodes[t]) > 0)) {
    bin1 = work, bin0 = work + n;
    std::fill(work, work + 2 * n, 0);
    for (int k = node; k != b; k = p.nodes[k].parent) set_bin_marker(bnb, k, bin1, bin0);
  }
  if (!movecommon && !(lomark && upmark)) return 0;
  // Down the sibling subtree through single-child nodes (the second child
  // first), up to and including its first branching.
  const int u = find_super_parent(bnb, node);
  for (int v = t; v >= 0;) {
    const Node &V = p.nodes[v];
    const int lc = node_live_children(V);
    const int next = lc == 1 ? ((V.flags & NODE_CHILD2) ? V.child2 : V.child1) : -1;
    if (bin1) check_bin_marker_second_son(bnb, v, u, bin1, bin0);
    if (lc == 0) break;
    if (lomark && upmark) {
      if (movecommon) lift_marked_fixings(bnb, v, u, node, lomark, upmark, bin1, bin0);
      lift_common_bound(bnb, v, u, node, lomark, upmark, bin1, bin0);
    }
    if (lc == 2) break;
    v = next;
  }
  return 0;
}
