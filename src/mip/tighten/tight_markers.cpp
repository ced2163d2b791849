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

int only_child(const Node &n) { return (n.flags & NODE_CHILD1) ? n.child1 : n.child2; }

// Takes single-child node g out of the path: its child takes its place and
// its bin-node list.
void splice(bnbdata *b, int g) {
  NodePool &p = b->pool;
  const int c = only_child(p.nodes[g]), par = p.nodes[g].parent;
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

int live_children(const Node &n) {
  return ((n.flags & NODE_CHILD1) ? 1 : 0) + ((n.flags & NODE_CHILD2) ? 1 : 0);
}

// Folds branching node g, whose own change is void, into its parent P that
// has g as its only child: P takes g's children and bin-node list, and g
// leaves the tree.
void merge_into_parent(bnbdata *b, int g) {
  NodePool &p = b->pool;
  const int P = p.nodes[g].parent;
  node_switch_children(g, P, b);
  node_transfer_bin_node(g, P, b);
  Node &G = p.nodes[g];
  if (G.basis >= 0) {
    node_dec_usebasic(&b->bpool, G.basis);
    if (node_usebasic(&b->bpool, G.basis) <= 0) node_make_basic_free(&b->bpool, G.basis);
    G.basis = -1;
  }
  if (tight_state *t = tight_get(b))
    if (t->last_inserted == g) t->last_inserted = -1;
  node_free_Node(&p, g, 0);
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

}  // namespace

int bnb_setup_node_markers(bnbdata *bnb, int node, int *lomark, int *upmark, int *work,
                           int worklen, int renumber, int movecommon) {
  (void)work, (void)worklen, (void)movecommon;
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
          !void_change(G.mod) || live_children(p.nodes[par]) != 1)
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
  return 0;
}
