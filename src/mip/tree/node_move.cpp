// Moving the working model between tree nodes (node_constructLP): undo the
// changes on the way up from the node the model reflects to the common
// ancestor, apply those on the way down to the target, and push the queued
// integer bounds in one lower- and one upper-bound call. reload_basis puts
// a node's stored basis back into the working model after trial solves.
//
// Depth chains: a node inserted above another shares its depth, so climbing
// one level passes a whole chain of nodes of one depth. The climb never
// passes a root: two nodes of different trees stop there and the move is
// refused (2015) before anything is undone.
#include <algorithm>
#include <cstdlib>

#include "env/param_records.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

int depth_of(const NodePool &p, int k) { return p.nodes[k].depth; }
int parent_of(const NodePool &p, int k) { return p.nodes[k].parent; }

// Walks the move from `from` to `to` without side effects beyond the two
// callbacks: undo(k) for every node left on the way up (bottom up), record(k)
// for every node to apply (bottom up; applied later in reverse). Returns
// false when the two nodes do not share a root.
template <typename Undo, typename Record>
bool walk_move(const NodePool &p, int from, int to, Undo undo, Record record) {
  int x = from, y = to;
  while (x != y) {
    if (x < 0 || y < 0) return false;
    if (depth_of(p, y) > depth_of(p, x)) {
      record(y);
      y = parent_of(p, y);
      continue;
    }
    if (depth_of(p, x) > depth_of(p, y)) {
      undo(x);
      x = parent_of(p, x);
      continue;
    }
    // Same depth d: is one side inside the other's chain?
    const int d = depth_of(p, x);
    int t = x;
    while (t >= 0 && t != y && depth_of(p, t) == d) t = parent_of(p, t);
    if (t == y) {
      for (; x != y; x = parent_of(p, x)) undo(x);
      break;
    }
    t = y;
    while (t >= 0 && t != x && depth_of(p, t) == d) t = parent_of(p, t);
    if (t == x) {
      for (; y != x; y = parent_of(p, y)) record(y);
      break;
    }
    // Neither: pass both chains.
    for (; x >= 0 && depth_of(p, x) == d; x = parent_of(p, x)) undo(x);
    for (; y >= 0 && depth_of(p, y) == d; y = parent_of(p, y)) record(y);
    if (x < 0 || y < 0) return false;  // both passed a root: different trees
  }
  return true;
}

int grow_iwork(bnbdata *bnb, int need) {
  if (bnb->iwork_len >= need) return 0;
  const int len = bnb->iwork_len + std::max(2 * (need - bnb->iwork_len), 1000);
  void *q = std::realloc(bnb->iwork, sizeof(int) * static_cast<size_t>(len));
  if (!q) return ZQERR_OUT_OF_MEMORY;
  bnb->iwork = static_cast<int *>(q);
  bnb->iwork_len = len;
  return 0;
}

int mip_printlevel(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  return (m && m->BandBPam_) ? m->BandBPam_->mip_printlevel : 0;
}

// True when the node's own integer change left its column with crossed bounds.
bool crossed_after(const bnbdata *bnb, int node) {
  const modification &m = bnb->pool.nodes[node].mod;
  if (m.kind != MOD_INT_UB && m.kind != MOD_INT_LB) return false;
  if (m.index < 0 || m.index >= bnb->lp.n) return false;
  const int k = bnb->ip.intmap[m.index];
  return k >= 0 && bnb->ip.iub[k] < bnb->ip.ilb[k];
}

}  // namespace

int node_constructLP(int from, int to, bnbdata *bnb, int *out_infeasible, int /*tag*/) {
  if (out_infeasible) *out_infeasible = -1;
  int rc = 0;
  if (from >= 0 && to >= 0 && from != to) {
    // One walk lists the move before anything changes: a node to undo as
    // itself, a node to apply as its complement, in the order met.
    int nrec = 0;
    const bool same_tree = walk_move(
        bnb->pool, from, to,
        [&](int k) {
          if (rc == 0 && (nrec < bnb->iwork_len || (rc = grow_iwork(bnb, nrec + 1)) == 0))
            bnb->iwork[nrec++] = k;
        },
        [&](int k) {
          if (rc == 0 && (nrec < bnb->iwork_len || (rc = grow_iwork(bnb, nrec + 1)) == 0))
            bnb->iwork[nrec++] = ~k;
        });
    if (!same_tree) {
      ZQlogmod(bnb->model, 1, "\n node commen Ancestor ");
      ZQlogmod(bnb->model, 1, "\n node1!=node2 and both have parent=-1 i.e. root ");
      return ZQERR_INTERNAL_ERROR;
    }
    if (rc == 0) {
      for (int i = 0; i < nrec; ++i)
        if (bnb->iwork[i] >= 0) undo_modification(bnb->iwork[i], bnb, 1, 1, 1);
      for (int i = nrec - 1; i >= 0; --i) {
        if (bnb->iwork[i] >= 0) continue;
        const int k = ~bnb->iwork[i];
        const int inf = apply_modification(k, bnb, 1, 1, 1);
        if (out_infeasible && *out_infeasible == -1 && (inf > 0 || crossed_after(bnb, k)))
          *out_infeasible = k;
      }
    }
  }
  if (rc == 0) rc = bnb_update_bounds_stack(bnb, nullptr);
  if (mip_printlevel(bnb) > 10)
    ZQlogmod(bnb->model, 1,
             "\nApplied node specific modifications, current:%d, prev:%d, num_infeas:%d", to, from,
             out_infeasible ? *out_infeasible : -1);
  return rc;
}

void node_insert_parent(int node, int new_node, bnbdata *bnb, int merge) {
  NodePool &p = bnb->pool;
  Node &a = p.nodes[node];
  Node &n = p.nodes[new_node];
  const int old_parent = a.parent;
  n.parent = old_parent;
  a.parent = new_node;
  if (merge > 0 && a.mod.kind == n.mod.kind && a.mod.index == n.mod.index &&
      (a.mod.kind == MOD_INT_UB || a.mod.kind == MOD_INT_LB)) {
    const bool up = a.mod.kind == MOD_INT_UB;
    n.mod.old_value = up ? std::max(a.mod.old_value, n.mod.old_value)
                         : std::min(a.mod.old_value, n.mod.old_value);
    const int64_t m = up ? std::min(a.mod.new_value, n.mod.new_value)
                         : std::max(a.mod.new_value, n.mod.new_value);
    n.mod.new_value = m;
    a.mod.old_value = m;
    a.mod.new_value = m;
  }
  if (old_parent >= 0) {
    Node &q = p.nodes[old_parent];
    if ((q.flags & NODE_CHILD1) && q.child1 == node) q.child1 = new_node;
    else if ((q.flags & NODE_CHILD2) && q.child2 == node) q.child2 = new_node;
  }
  n.flags |= NODE_CHILD1;
  n.child1 = node;
  n.bound = a.bound;
}

namespace {

// Folds a bound change on column j into node P's own change of the same kind:
// the change is applied from the column's current bound to `value`, and P's
// recorded old value is kept.
void fold_change(bnbdata *bnb, int P, int8_t kind, int j, int value, int clip) {
  Node &nd = bnb->pool.nodes[P];
  const int k = bnb->ip.intmap[j];
  const int64_t kept_old = nd.mod.old_value;
  nd.mod.kind = kind;
  nd.mod.index = j;
  nd.mod.old_value = kind == MOD_INT_UB ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  nd.mod.new_value = value;
  apply_modification(P, bnb, 1, clip, 0);
  bnb->pool.nodes[P].mod.old_value = kept_old;
}

void set_bound_change(bnbdata *bnb, int N, int upper, int j, int value) {
  Node &n = bnb->pool.nodes[N];
  const int k = bnb->ip.intmap[j];
  n.flags |= NODE_SIDE;
  n.frac = 0.5f;
  n.mod.kind = upper ? MOD_INT_UB : MOD_INT_LB;
  n.mod.index = j;
  n.mod.old_value = upper ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  n.mod.new_value = value;
  bnb->ip.iflags[k] |= IPF_TREE_CHANGED;
}

}  // namespace

int make_node_mod_bound(int node, int upper, int col, int value, bnbdata *bnb, int *out_node,
                        double seed_bound, int keeplp, int depthstep, int applynow, int above) {
  const int8_t kind = upper ? MOD_INT_UB : MOD_INT_LB;
  if (node >= 0 && above && bnb->pool.nodes[node].mod.kind == kind &&
      bnb->pool.nodes[node].mod.index == col) {
    fold_change(bnb, node, kind, col, value, 0);
    *out_node = node;
    return 0;
  }
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = bnb->pool;
  if (node >= 0) {
    node_initialize(&p, N, node, p.nodes[node].depth + (above ? 0 : depthstep));
    if (above) {
      p.nodes[N].basis = -1;
      // The new node lies on the path of `node`: whatever node the working
      // model reflects stays the node it reflects.
      node_insert_parent(node, N, bnb, 0);
      *out_node = node;
    } else {
      Node &P = p.nodes[node];
      P.flags |= NODE_CHILD1;
      P.child1 = N;
      p.nodes[N].lpflags = keeplp ? P.lpflags : static_cast<uint8_t>(P.lpflags & ~NODE_LP_USABLE);
      P.basis = -1;
      bnb->cur_node = N;
      if (applynow) bnb->at_node = N;  // the model then reflects the new child
      *out_node = N;
    }
  } else {
    node_initialize(&p, N, -1, 0);
    p.nodes[N].bound = seed_bound;
    p.nodes[N].parent = -2;
    *out_node = N;
  }
  set_bound_change(bnb, N, upper, col, value);
  if (applynow) apply_modification(N, bnb, 1, 0, 1);
  return 0;
}

int node_make_contra_node(int node, bnbdata *bnb, int *out_index, int depth) {
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = bnb->pool;
  node_initialize(&p, N, -1, depth);
  const modification &src = p.nodes[node].mod;
  Node &n = p.nodes[N];
  n.flags |= NODE_SIDE;
  n.frac = 0.5f;
  n.mod = modification{};
  n.mod.index = src.index;
  const int k = (src.index >= 0 && src.index < bnb->lp.n) ? bnb->ip.intmap[src.index] : -1;
  if (src.kind == MOD_INT_UB) {
    n.mod.kind = MOD_INT_LB;
    n.mod.old_value = k >= 0 ? bnb->ip.ilb[k] : 0;
    n.mod.new_value = src.new_value + 1;
  } else {
    n.mod.kind = MOD_INT_UB;
    n.mod.old_value = k >= 0 ? bnb->ip.iub[k] : 0;
    n.mod.new_value = src.new_value - 1;
  }
  *out_index = N;
  return 0;
}

void reload_basis(bnbdata *bnb, int node, int doit) {
  if (!doit || bnb->lp.is_nonlinear || bnb->is_nlp) return;
  if (node < 0) node = bnb_tree_root(bnb);
  if (node >= 0) bnb_loadbasic_pool(bnb, node);
}
