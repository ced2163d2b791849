// Recording tightened integer bounds in the tree: one column's raised lower
// and lowered upper bound for the subtree of a node, or for the whole tree
// (change_int_bounds), and every bound a tightening moved at a node
// (do_tree_fixing). A 0/1 column's fixing becomes a bin-node entry put first
// in the node's list; any other column gets a bound-change node, folded into
// an existing change of the same column and side where one exists, otherwise
// inserted above the node. A change for the whole tree is applied at once and
// tightens the search's tree-wide bounds.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cgraph.h"
#include "mip/tree/tree.h"

namespace {

bool zero_one(const bnbdata *bnb, int j) { return bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0; }

// Folds a bound change into node P's own change of that kind on column j.
void fold_into(bnbdata *bnb, int P, int8_t kind, int j, int from, int to, int clip) {
  modification &m = bnb->pool.nodes[P].mod;
  const int64_t kept = m.old_value;
  m.kind = kind;
  m.index = j;
  m.old_value = from;
  m.new_value = to;
  apply_modification(P, bnb, 1, clip, 0);
  bnb->pool.nodes[P].mod.old_value = kept;
}

// A bin-node entry fixing binary j to 1 (`one`) or 0, applied and put first in
// the node's list (node >= 0), or applied for the whole tree and dropped
// (node -1). -2 when no entry can be had.
int fix_binary(bnbdata *bnb, int node, int j, bool one) {
  int e;
  if (node_get_freebinNode(&bnb->pool, &e)) return -2;
  bnb->pool.bin_nodes[e].code = one ? j : ~j;
  int inf = 0;
  apply_bin_node_modification(e, bnb, 1, 1, &inf);
  if (node < 0) {
    node_free_binNode(&bnb->pool, e);
    (one ? bnb->lb[j] : bnb->ub[j]) = one ? 1.0 : 0.0;
    return 1;
  }
  bnb->pool.bin_nodes[e].next = bnb->pool.nodes[node].binhead;
  bnb->pool.nodes[node].binhead = e;
  return 1;
}

// Conflict-graph edge between the implying column's literal and the fixed
// column's excluded literal; the graph is made on first use.
void record_implication(bnbdata *bnb, int i, int j, bool one) {
  if (i < 0 || i >= bnb->lp.n || bnb->ip.intmap[i] < 0) return;
  const int n = bnb->lp.n;
  cgraph *g = search_conflict_graph(bnb);
  if (!g) return;
  const int li = bnb->ip.ilb[bnb->ip.intmap[i]] == 1 ? i : i + n;
  cgraph_add_edge(g, li, one ? j + n : j, 1, 0);
}

// A side node above `node` holding one bound change, applied at once.
int side_node_above(bnbdata *bnb, int node, int8_t kind, int j, int from, int to) {
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return -2;
  NodePool &p = bnb->pool;
  node_initialize(&p, N, node, p.nodes[node].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags |= NODE_SIDE;
  n.frac = 0.5f;
  n.mod = modification{from, to, j, 0, kind};
  node_insert_parent(node, N, bnb, 0);
  apply_modification(N, bnb, 1, 1, 1);
  return 1;
}

// One side of change_int_bounds.
int change_one_side(bnbdata *bnb, int j, int k, bool upper, int value, const int *side_nodes,
                    int node, int implying) {
  const bool global = node < 0;
  const int8_t kind = upper ? MOD_INT_UB : MOD_INT_LB;
  const int cur = upper ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  if (side_nodes && !global && side_nodes[k] > 0) {
    fold_into(bnb, side_nodes[k] - 1, kind, j, cur, value, 0);
    return 1;
  }
  if (zero_one(bnb, j)) {
    const int r = fix_binary(bnb, node, j, !upper);
    if (r > 0 && !global) record_implication(bnb, implying, j, !upper);
    return r;
  }
  int out;
  if (make_node_mod_bound(node, upper ? 1 : 0, j, value, bnb, &out, -1e30, 1, 0, 1, global ? 0 : 1))
    return -2;
  if (global) {
    node_free_Node(&bnb->pool, out, 0);
    if (upper) bnb->ub[j] = std::min(bnb->ub[j], static_cast<double>(value));
    else bnb->lb[j] = std::max(bnb->lb[j], static_cast<double>(value));
  }
  return 1;
}

}  // namespace

int change_int_bounds(bnbdata *bnb, int col, int new_lb, int new_ub, const int *lb_nodes,
                      const int *ub_nodes, int node, int /*ignored*/, int implying_col) {
  const int k = bnb->ip.intmap[col];
  if (k < 0) return 0;
  int recorded = 0;
  if (new_lb > bnb->ip.ilb[k]) {
    const int r = change_one_side(bnb, col, k, false, new_lb, lb_nodes, node, implying_col);
    if (r < 0) return r;
    recorded = 1;
  }
  if (new_ub < bnb->ip.iub[k]) {
    const int r = change_one_side(bnb, col, k, true, new_ub, ub_nodes, node, implying_col);
    if (r < 0) return r;
    recorded = 1;
  }
  // A change for the whole tree reaches the working model at once.
  if (node < 0 && recorded) bnb_update_bounds_stack(bnb, nullptr);
  return recorded;
}

int do_tree_fixing(bnbdata *bnb, int node, const int *ref_lb, const int *ref_ub,
                   const int *fin_lb, const int *fin_ub) {
  int count = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    for (int side = 0; side < 2; ++side) {
      const bool upper = side == 1;
      if (upper ? !(fin_ub[k] < ref_ub[k]) : !(fin_lb[k] > ref_lb[k])) continue;
      const int lo = bnb->ip.ilb[k], up = bnb->ip.iub[k];
      const int m = upper ? std::max(lo, fin_ub[k]) : std::min(up, fin_lb[k]);
      if (m == (upper ? up : lo)) continue;
      const int8_t kind = upper ? MOD_INT_UB : MOD_INT_LB;
      int r;
      if (zero_one(bnb, j)) {
        r = fix_binary(bnb, node, j, !upper);
      } else if (bnb->pool.nodes[node].mod.kind == kind && bnb->pool.nodes[node].mod.index == j) {
        fold_into(bnb, node, kind, j, upper ? up : lo, m, 1);
        r = 1;
      } else {
        r = side_node_above(bnb, node, kind, j, upper ? up : lo, m);
      }
      if (r < 0) return -2;
      count += r;
    }
  }
  return count;
}

bool relax_dual_feasible(const bnbdata *bnb) {
  const solution &r = bnb->relax;
  return r.redcost && r.dualflag == 0 && r.dinfeas < std::fmin(1e-6, bnb->feas_tol);
}

bool keep_relax_duals(bnbdata *bnb) {
  if (!bnb->rc_saved || !relax_dual_feasible(bnb)) return false;
  const solution &r = bnb->relax;
  std::copy(r.redcost, r.redcost + r.ncols, bnb->rc_saved);
  bnb->rc_dualobj = r.dualobj;
  bnb->rc_kept = 1;
  return true;
}
