// Recording bound changes found inside the tree, shared by reduced-cost and
// dual fixing in the tree: at the root a change is applied for good; at a
// node it is folded into the node that already changes that bound on the
// node's path (the markers of bnb_setup_node_markers), into the node's own
// change of the same bound, or placed in a new single-change node inserted
// above the node, so that the
// tree undoes it when the search leaves the subtree. Also the top-of-tree
// compression and the block objective.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace tight {

// No node (the top) or the root of the tree being searched.
bool tree_at_root(const bnbdata *b, int node) { return node < 0 || bnb_is_tree_root(b, node); }

// Replaces node P's change of this bound by `value`, keeping P's old value.
void fold_into(bnbdata *b, int P, int8_t kind, int j, int value) {
  Node &nd = b->pool.nodes[P];
  const int k = ipos(b, j);
  const int64_t kept = nd.mod.old_value;
  nd.mod.kind = kind;
  nd.mod.index = j;
  nd.mod.old_value = kind == MOD_INT_UB ? b->ip.iub[k] : b->ip.ilb[k];
  nd.mod.new_value = value;
  apply_modification(P, b, 1, 0, 0);
  b->pool.nodes[P].mod.old_value = kept;
}

int tree_record_int(bnbdata *b, int node, bool upper, int j, int value, const int *lomark,
                    const int *upmark) {
  const int k = ipos(b, j);
  if (k < 0) return 0;
  b->ip.iflags[k] |= IPF_TREE_CHANGED;
  if (tree_at_root(b, node)) {
    if (upper) root_set_iub(b, k, value), b->ub[j] = std::min(b->ub[j], dup(b->ip.iub[k]));
    else root_set_ilb(b, k, value), b->lb[j] = std::max(b->lb[j], dlo(b->ip.ilb[k]));
    return 0;
  }
  const int8_t kind = upper ? MOD_INT_UB : MOD_INT_LB;
  const int *mark = upper ? upmark : lomark;
  if (mark && mark[k] > 0) {
    fold_into(b, mark[k] - 1, kind, j, value);
    return 0;
  }
  Node &nd = b->pool.nodes[node];
  if (nd.mod.kind == kind && nd.mod.index == j) {
    const int64_t kept = nd.mod.old_value;
    nd.mod.new_value = upper ? std::min<int64_t>(nd.mod.new_value, value)
                             : std::max<int64_t>(nd.mod.new_value, value);
    nd.mod.old_value = upper ? b->ip.iub[k] : b->ip.ilb[k];
    apply_modification(node, b, 1, 0, 0);
    b->pool.nodes[node].mod.old_value = kept;
    return 0;
  }
  int out = -1;
  if (make_node_mod_bound(node, upper ? 1 : 0, j, value, b, &out, 0.0, 0, 0, 1, 1))
    return ZQERR_OUT_OF_MEMORY;
  const int N = b->pool.nodes[node].parent;
  b->pool.nodes[N].mod.extra = -1;
  if (tight_state *t = tight_get(b)) t->last_inserted = N;
  return 0;
}

int tree_record_cont(bnbdata *b, int node, bool upper, int j, double value) {
  if (tree_at_root(b, node)) {
    // continuous bounds keep their double value, at the root as in nodes
    if (upper) {
      lpdata_update_row_lp_ubound(&b->lp, j, b->ub[j], value);
      b->ub[j] = value;
      model_upper(b, j, value);
    } else {
      lpdata_update_row_lp_lbound(&b->lp, j, b->lb[j], value);
      b->lb[j] = value;
      model_lower(b, j, value);
    }
    return 0;
  }
  NodePool &p = b->pool;
  int N;
  if (node_get_freeNode(&p, &N)) return 0;  // no node: the change is skipped
  node_initialize(&p, N, node, p.nodes[node].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags |= NODE_SIDE;
  n.frac = 0.5f;
  n.mod = modification{};
  n.mod.kind = upper ? MOD_CONT_UB : MOD_CONT_LB;
  n.mod.index = j;
  const double cur = upper ? (b->tree.cur_ub ? b->tree.cur_ub[j] : b->model->ub[j])
                           : (b->tree.cur_lb ? b->tree.cur_lb[j] : b->model->lb[j]);
  n.mod.old_value = mod_setd(cur);
  n.mod.new_value = mod_setd(value);
  n.mod.extra = -1;
  node_insert_parent(node, N, b, 0);
  apply_modification(N, b, 1, 0, 0);
  if (tight_state *t = tight_get(b)) t->last_inserted = N;
  return 0;
}

void tree_fix_binary_top(bnbdata *b, int j, int v) {
  const int k = ipos(b, j);
  if (b->lb[j] == b->ub[j]) return;
  ++b->nfixed_top;
  if (v)
    b->lb[j] = 1.0;
  else
    b->ub[j] = 0.0;
  if (k >= 0) {
    if (v)
      root_set_ilb(b, k, 1);
    else
      root_set_iub(b, k, 0);
  }
}

}  // namespace tight

namespace {

// Applies the own change of root child c for good. The changes that name a
// row (right-hand sides, row types, cut senses, coefficients) are made in
// the working model by their apply routines and are never undone, the
// child being gone; a right-hand side also becomes the reference one.
void apply_modification_top(bnbdata *b, int c) {
  modification m = b->pool.nodes[c].mod;
  switch (m.kind) {
    case MOD_INT_UB:
    case MOD_INT_LB: {
      const int j = m.index;
      if (j < 0 || j >= b->lp.n) return;
      const int k = ipos(b, j), v = mod_int(m.new_value);
      const bool was_fixed = b->lb[j] == b->ub[j];
      if (k >= 0 && !was_fixed) b->ip.iflags[k] &= ~3;
      if (m.kind == MOD_INT_UB) {
        b->ub[j] = std::min(b->ub[j], double(v));
        if (!was_fixed && b->lb[j] == b->ub[j]) ++b->nfixed_top;
        if (k >= 0 && b->ip.iub[k] > b->ub[j]) root_set_iub(b, k, int(b->ub[j]));
      } else {
        b->lb[j] = std::max(b->lb[j], double(v));
        if (!was_fixed && b->lb[j] == b->ub[j]) ++b->nfixed_top;
        if (k >= 0 && b->ip.ilb[k] < b->lb[j]) root_set_ilb(b, k, int(b->lb[j]));
      }
      return;
    }
    case MOD_RHS: {
      rhs_apply(&m, b);
      const int r = m.index;
      if (r >= 0 && r < b->lp.m && b->rhs[r] != b->model->rhs[r]) {
        b->rhs[r] = b->model->rhs[r];
        b->lp.rowflags[r] |= ROWF_UNSAFE;
      }
      return;
    }
    case MOD_ROWTYPE:
      contype_apply(&m, b);
      return;
    case MOD_CUT_LE:
      contype_apply_le(&m, b);
      return;
    case MOD_CUT_GE:
      contype_apply_ge(&m, b);
      return;
    case MOD_CUT_EQ:
      contype_apply_eq(&m, b);
      return;
    case MOD_COEF_GE:
      coe_apply_ge(&m, b, 0);
      return;
    case MOD_COEF_LE:
      coe_apply_le(&m, b, 0);
      return;
    default:
      return;
  }
}

int live_children(const Node &n) {
  return ((n.flags & NODE_CHILD1) ? 1 : 0) + ((n.flags & NODE_CHILD2) ? 1 : 0);
}
int only_live_child(const Node &n) { return (n.flags & NODE_CHILD1) ? n.child1 : n.child2; }

// With two subtrees below the root: the path from the root's first child
// down to its first branching (or leaf) n is tidied, and what both subtrees
// fix is applied for good.
void tidy_below_root(bnbdata *b, int root) {
  NodePool &p = b->pool;
  int n = p.nodes[root].child1;
  while (live_children(p.nodes[n]) == 1) n = only_live_child(p.nodes[n]);
  const int cur = b->cur_node;
  if (cur >= 0 && cur != root && live_children(p.nodes[cur]) > 0) {
    // the current node is branched already: the working model waits at the
    // root for the next node
    int inf = -1;
    if (b->at_node >= 0 && b->at_node != root &&
        node_constructLP(b->at_node, root, b, &inf, 0) != 0)
      return;
    b->cur_node = b->at_node = root;
  }
  // The tidying moves changes between the nodes of the path: the working
  // model must hold all of them or none.
  for (int g = p.nodes[n].parent; g != root; g = p.nodes[g].parent)
    if (g == b->at_node) return;
  Node &N = p.nodes[n];
  const uint8_t kids = N.flags & (NODE_CHILD1 | NODE_CHILD2);
  const int c1 = N.child1, c2 = N.child2;
  N.flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  std::vector<int> marks(2 * static_cast<size_t>(b->ip.nint) + 1, 0);
  std::vector<int> work(2 * static_cast<size_t>(b->lp.n) + 1, 0);
  bnb_setup_node_markers(b, n, marks.data(), marks.data() + b->ip.nint, work.data(),
                         static_cast<int>(work.size()), 0, 1);
  Node &M = p.nodes[n];
  M.flags |= kids;
  M.child1 = c1, M.child2 = c2;
}

}  // namespace

void apply_bin_modification_top(int node, bnbdata *bnb) {
  NodePool &p = bnb->pool;
  for (int e = p.nodes[node].binhead; e >= 0; e = p.bin_nodes[e].next) {
    const int code = p.bin_nodes[e].code;
    if (code < bnb->lp.n) {
      tree_fix_binary_top(bnb, code >= 0 ? code : ~code, code >= 0 ? 1 : 0);
      continue;
    }
    // a row made an equality: once, and never for a row already taken as one
    const int r = code - bnb->lp.n;
    if (r >= bnb->lp.m || bnb->lp.rowtype[r] == LPD_ROW_EQ) continue;
    if (bnb->lp.rowflags[r] & (ROWF_REMOVED | ROWF_EQLIKE)) continue;
    bnb->lp.rowflags[r] |= ROWF_EQLIKE;
    const char e_type = 'E';
    ZQmodifyConstraintType(bnb->model, 1, &r, &e_type);
  }
}

void bnb_compress_tree_top(bnbdata *bnb) {
  if (bnb->ntrees > 0 || bnb->root_node < 0 || !bnb->pool.nodes) return;
  bnb_update_bounds_stack(bnb, nullptr);
  NodePool &p = bnb->pool;
  const int root = bnb->root_node;
  while (live_children(p.nodes[root]) == 1) {
    const int c = (p.nodes[root].flags & NODE_CHILD1) ? p.nodes[root].child1 : p.nodes[root].child2;
    if (!(p.nodes[c].flags & NODE_SIDE) || (p.nodes[c].flags & (NODE_IN_HEAP | NODE_IN_LIST)))
      break;
    // The node being processed (or the one the working model reflects) stays:
    // its caller still holds its index.
    if (c == bnb->cur_node || c == bnb->at_node) break;
    apply_bin_modification_top(c, bnb);
    apply_modification_top(bnb, c);
    node_switch_children(c, root, bnb);
    if (tight_state *t = tight_get(bnb))
      if (t->last_inserted == c) t->last_inserted = -1;
    node_free_Node(&p, c, 0);
  }
  if (live_children(p.nodes[root]) == 2) tidy_below_root(bnb, root);
  bnb_update_bounds_stack(bnb, nullptr);
}

int find_super_parent(bnbdata *bnb, int node) {
  NodePool &p = bnb->pool;
  int g = node;
  while (p.nodes[g].parent >= 0) {
    g = p.nodes[g].parent;
    if (live_children(p.nodes[g]) == 2) return g;
  }
  return g;
}

double bnb_ipt_objval(bnbdata *bnb, int block, const double *x) {
  if (bnb->ntrees <= 0 || block < 0 || block >= bnb->ntrees || !bnb->tree_cols) return 0.0;
  const int s = block == 0 ? 0 : bnb->tree_col_end[block - 1], e = bnb->tree_col_end[block];
  double v = 0.0;
  for (int q = s; q < e; ++q) v += cost(bnb)[bnb->tree_cols[q]] * x[bnb->tree_cols[q]];
  return v;
}
