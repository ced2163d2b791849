// Tree compression below the current node. When the current node has
// exactly one live child whose change the working model already carries (no
// change, a set son whose fixings sit in its bin list, or a bound change that
// the tree-wide or integer bounds already hold), the two nodes become one:
// the child's bin list joins the node's, and either the child's children move
// up (a side child is freed) or the child takes the node's place in the tree
// (the node is freed). Chains of one-child nodes thus never grow below the
// node being processed, and the path walks of later moves stay short.
#include "mip/bnb/bnb_internal.h"

namespace {

// Whether the working model already carries child n's change.
bool change_carried(const bnbdata *bnb, const Node &n) {
  const int kind = n.mod.kind, j = n.mod.index;
  if (kind == MOD_NONE || kind == MOD_SET) return true;
  if (kind != MOD_INT_UB && kind != MOD_INT_LB) return false;
  if (j < 0) return true;
  const double lb = bnb->lb[j], ub = bnb->ub[j];
  if (!((lb == 0.0 && ub == 1.0) || lb == ub)) return false;
  const int i = bnb->ip.intmap[j];
  if (i < 0) return false;
  const double v = static_cast<double>(mod_int(n.mod.new_value));
  if (kind == MOD_INT_UB) return !(lb > v + 0.1) && (lb == ub || bnb->ip.iub[i] != 1);
  return !(ub < v - 0.1) && (lb == ub || bnb->ip.ilb[i] != 0);
}

// Appends the bin list of node `from` to that of node `to`.
void join_bin_lists(NodePool &pool, int to, int from) {
  const int head = pool.nodes[from].binhead;
  if (head < 0) return;
  Node &t = pool.nodes[to];
  if (t.binhead < 0) {
    t.binhead = head;
  } else {
    int e = t.binhead;
    while (pool.bin_nodes[e].next >= 0) e = pool.bin_nodes[e].next;
    pool.bin_nodes[e].next = head;
  }
  pool.nodes[from].binhead = -1;
}

// Child e takes the place of node c; c leaves the pool.
void replace_by_child(bnbdata *bnb, int c, int e) {
  NodePool &pool = bnb->pool;
  bnb_free_basic(bnb, c);  // the node's own claim on its slot goes with it
  const Node p = pool.nodes[c];
  Node &n = pool.nodes[e];
  // The child keeps what describes its own state (heap position, flags,
  // outcome, bound, basis) and its own children; the rest is the node's.
  const int heappos = n.mod.extra;
  const uint8_t flags = n.flags, lpflags = n.lpflags;
  const double bound = n.bound;
  const int basis = n.basis, child1 = n.child1, child2 = n.child2;
  n.parent = p.parent;
  n.depth = p.depth;
  n.nfrac = p.nfrac;
  n.frac = p.frac;
  n.estimate = p.estimate;
  n.flags2 = p.flags2;
  n.mod = p.mod;
  n.mod.extra = heappos;
  n.flags = flags, n.lpflags = lpflags, n.bound = bound, n.basis = basis;
  n.child1 = child1, n.child2 = child2;
  n.binhead = p.binhead;
  if (p.parent >= 0) {
    Node &g = pool.nodes[p.parent];
    if ((g.flags & NODE_CHILD1) && g.child1 == c)
      g.child1 = e;
    else if ((g.flags & NODE_CHILD2) && g.child2 == c)
      g.child2 = e;
  }
  pool.nodes[c].binhead = -1;
  pool.nodes[c].flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  pool.nodes[c].child1 = pool.nodes[c].child2 = -1;
  if (bnb->cur_node == c) bnb->cur_node = e;
  if (bnb->at_node == c) bnb->at_node = e;
  node_free_Node(&pool, c, 202);
}

}  // namespace

void bnb_compress_tree(bnbdata *bnb, int c) {
  if (c < 0 || c != bnb->cur_node || c == bnb_tree_root(bnb)) return;
  if (bnb_update_bounds_stack(bnb, bnb->dwork)) return;
  NodePool &pool = bnb->pool;
  for (;;) {
    const int e = node_only_child(pool.nodes[c]);
    if (e < 0) return;
    const Node &n = pool.nodes[e];
    if (!change_carried(bnb, n)) return;
    const bool side = (n.flags & NODE_SIDE) != 0;
    // A waiting side node is never freed under the heap or the lists.
    if (side && (n.flags & (NODE_IN_LIST | NODE_IN_HEAP))) return;
    if (apply_modification(e, bnb, 0, 1, 1)) return;
    join_bin_lists(pool, c, e);
    if (!side) {
      replace_by_child(bnb, c, e);
      return;
    }
    node_switch_children(e, c, bnb);
    bnb_free_basic(bnb, e);
    node_free_Node(&pool, e, 203);
  }
}
