// Scan-back after a dead node. When a node that moved one integer bound (an
// upper bound lowered or a lower bound raised) comes back infeasible or cut
// off, the cause is often that change together with a few ancestors, not the
// whole path. The scan-back keeps the node's change, relaxes the branchings
// above its parent level by level and tests whether the wider region still
// fails; when it does, the complement of the change holds for the subtree of
// the highest such ancestor and is recorded there as a node of its own (or as
// a tree-wide bound at the top), so the rest of that subtree no longer
// explores the failing side. When a wider region is not infeasible but its
// relaxation bound clearly rose, the failed side is reopened there as a new
// node with that better bound, and the ancestor's old subtree keeps the
// complement.
//
// The duals of a cut-off node may prove more at once: when they cut off the
// box of an ancestor, the rest of that ancestor's subtree goes.
//
// The walk, the region tests and the insertion of the complement are the
// tree's (node_scanback_infeas2, shared with the cut-off fixing of strong
// branching). This file decides whether a dead node is worth the walk and
// hands it the region above the node: the node's own change is taken off
// first so that the walk starts at the parent, whose region with the change
// imposed is the node itself and needs no test, and it is put back afterwards
// so that the fathoming of the node undoes it as usual. A node that carries
// extra fixings (a bin-node list) is narrower than that region: its walk
// starts at the node, so the parent's region is tested like any other.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/basis_pool.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kStatAtLower = -1;  // basis status: nonbasic at the lower bound
constexpr int kStatAtUpper = -2;  // nonbasic at the upper bound

// The mode switch of the scan-back: whether this dead node may be scanned.
bool mode_allows(const bnbdata *bnb, int status) {
  switch (bnb->treereordermode) {
    case 1:
      return bnb->nested && 50 * bnb->ip.nbin >= bnb->ip.nint;
    case 2:
      return bnb->nested || status == RLX_INFEASIBLE;
    case 3:
      return false;
    default:
      return true;
  }
}

// The dead node's depth once the walk has passed the single-child
// ancestors above it: one below the first ancestor with two live children
// (or the root). Those ancestors' regions are the node's own, so they do
// not make the node deeper.
int passed_depth(const NodePool &p, const Node &nd) {
  const uint8_t both = NODE_CHILD1 | NODE_CHILD2;
  int A = nd.parent;
  while (p.nodes[A].parent >= 0 && (p.nodes[A].flags & both) != both) A = p.nodes[A].parent;
  return p.nodes[A].depth + 1;
}

// Deep nodes with many fractional columns rarely pay for the walk.
bool too_deep(const bnbdata *bnb, const Node &nd, int d) {
  const int L = bnb->treereorderlevel;
  return d > 5 * L && (nd.nfrac > 10 || d > 50 || d > 10 * L);
}

// No room between the parent's bound and the incumbent: nothing to gain.
// (In a search split into trees the parent's bound is its tree's part; the
// other trees' bounds complete it.)
bool gap_closed(bnbdata *bnb, const Node &parent) {
  const double other = bnb->ntrees > 0 ? bnb_cal_non_tree_objbound(bnb, bnb->cur_tree) : 0.0;
  const double d = parent.bound + other;
  const double g = bnb->cutoff < 1e30 ? bnb->cutoff - d : 1e30;
  return g <= 1e-5 * (std::fabs(d) + 1.0);
}

// The dual bound of the kept duals over the working model's current box
// (integer bounds and the record's bounds); false when a column with a
// reduced cost has no bound to rest on.
bool dual_bound(bnbdata *bnb, double *D) {
  int nunb = 0;
  *D = bnb_cal_var_dual_obj_local(bnb, bnb->rc_saved, bnb->ip.ilb, bnb->ip.iub, bnb->lb, bnb->ub,
                                  bnb->rc_dualobj, &nunb);
  return nunb == 0;
}

// Only integer bound branchings are relaxed by the dual walk: the kept
// duals bound any box of the same rows, but not rows a node adds.
bool int_branching(const Node &nd) {
  return nd.mod.kind == MOD_INT_UB || nd.mod.kind == MOD_INT_LB;
}

// Proofs by the dead node's duals, level by level: the node's own change is
// taken off (the working model holds the parent's box), and the walk
// relaxes the branchings above it one by one. At an ancestor with two live
// children whose box the dual bound of the kept duals still cuts off, the
// whole subtree of that ancestor is dead; at the highest such ancestor the
// child off the path goes at once, and the path below it (the dead node,
// then its single-child ancestors) leaves with the node's fathoming. A box
// that is not cut off ends the walk: the boxes above it are wider. Returns
// 1 when a subtree went.
int dual_levels_cut_off(bnbdata *bnb, int node, int *err) {
  NodePool &p = bnb->pool;
  if (bnb->cutoff >= 1e30) return 0;
  const double s = bnb_sense(bnb);
  const uint8_t both = NODE_CHILD1 | NODE_CHILD2;
  std::vector<int> undone;  // ancestors whose change the walk took off, bottom up
  int child = node, A = p.nodes[node].parent, best = -1, best_child = -1;
  while (A >= 0) {
    if ((p.nodes[A].flags & both) == both) {
      double D = 0;
      if (!dual_bound(bnb, &D) || !(bnb->cutoff <= s * D)) break;
      best = A, best_child = child;
    }
    if (p.nodes[A].parent < 0 || !int_branching(p.nodes[A])) break;
    undo_modification(A, bnb, 1, 1, 1);
    undone.push_back(A);
    child = A;
    A = p.nodes[A].parent;
  }
  for (auto it = undone.rbegin(); it != undone.rend(); ++it) apply_modification(*it, bnb, 1, 1, 1);
  if (best < 0) return 0;
  const Node &b = p.nodes[best];
  const int off = b.child1 == best_child ? b.child2 : b.child1;
  if (off < 0 || off == best_child) return 0;
  if ((*err = node_removeChild(best, off, &p))) return 0;
  if ((*err = node_remove_sub_tree(bnb, off))) return 0;
  bnb->dive_node = -1;  // it may have been in the removed subtree
  return 1;
}

// Whether the basis stored with the dead node keeps its change already:
// an upper bound lowered with the column nonbasic at its lower bound, or a
// lower bound raised with it at its upper bound (statuses fitted to the
// model's bounds of the moment, as when the basis is loaded).
bool stored_basis_keeps_change(bnbdata *bnb, const Node &nd) {
  if (nd.basis < 0 || bnb->lp.is_nonlinear || bnb->is_nlp) return false;
  if (!(bnb->bpool.bytes || bnb->bpool.store)) return false;
  const int n = bnb->lp.n;
  int cuts = 0;
  ZQgetCutsInfo(bnb->model, &cuts, nullptr);
  const int rows = bnb->lp.m + cuts;
  std::vector<int> stat(static_cast<size_t>(n + rows + 1));
  int stored = 0;
  if (!node_unpack_basic(&bnb->bpool, nd.basis, stat.data(), stat.data() + n, rows, n, &stored,
                         bnb->model))
    return false;
  const int j = nd.mod.index;
  int st = stat[static_cast<size_t>(j)];
  if (st == kStatAtUpper && bnb->model->ub[j] >= 1e30) st = kStatAtLower;
  else if (st == kStatAtLower && bnb->model->lb[j] <= -1e30) st = kStatAtUpper;
  return status_keeps_change(st, nd.mod.kind);
}

}  // namespace

int bnb_scanback_infeas(bnbdata *bnb, int node, int status, int dual_done, int *err) {
  *err = 0;
  if (!mode_allows(bnb, status) || bnb->is_transport || bnb->treereorderlevel <= 0) return 0;
  if (node < 0 || node != bnb->cur_node) return 0;
  NodePool &p = bnb->pool;
  const Node &nd = p.nodes[node];
  const modification m = nd.mod;
  if (m.kind != MOD_INT_UB && m.kind != MOD_INT_LB) return 0;
  if (m.new_value == m.old_value || m.index < 0 || m.index >= bnb->lp.n) return 0;
  if (stored_basis_keeps_change(bnb, nd)) return 0;
  const int P = nd.parent;
  if (P < 0 || p.nodes[P].parent < 0) return 0;  // the sibling already is the complement
  // Extra fixings of the node (its bin-node list) make it narrower than the
  // parent with the change imposed, so the walk starts at the node itself
  // and tests the parent's region too. Regions the walk passes untested
  // must be known to fail: the parent needs a second live child.
  const bool extras = nd.binhead >= 0;
  const uint8_t both = NODE_CHILD1 | NODE_CHILD2;
  if (extras && (p.nodes[P].flags & both) != both) return 0;
  const int k = bnb->ip.intmap[m.index];
  if (k < 0 || too_deep(bnb, nd, passed_depth(p, nd)) || gap_closed(bnb, p.nodes[P])) return 0;
  undo_modification(node, bnb, 1, 1, 1);
  // With the duals of this very node, an ancestor may be proved cut off.
  if (dual_done && bnb->rc_kept && bnb->rc_saved && !bnb->lp.is_nonlinear &&
      dual_levels_cut_off(bnb, node, err)) {
    apply_modification(node, bnb, 1, 1, 1);
    ++bnb->scanback_moves;
    return 1;
  }
  if (*err) {
    apply_modification(node, bnb, 1, 1, 1);
    return 0;
  }
  // The change must still narrow the column at the parent's state.
  const int v = mod_int(m.new_value), lo = bnb->ip.ilb[k], up = bnb->ip.iub[k];
  const bool narrows = m.kind == MOD_INT_UB ? (lo <= v && v < up) : (lo < v && v <= up);
  int changed = 0;
  if (narrows) {
    const int upper = m.kind == MOD_INT_UB ? 0 : 1;  // the complement moves the other bound
    const int fix_at = m.kind == MOD_INT_UB ? v + 1 : v - 1;
    int contra = -1;
    if (make_node_mod_bound(-1, upper, m.index, fix_at, bnb, &contra, -1e30, 1, 0, 0, 0)) {
      *err = ZQERR_OUT_OF_MEMORY;
    } else {
      int kept = 0;
      if (extras) apply_modification(node, bnb, 1, 1, 1);
      changed = node_scanback_infeas3(bnb, extras ? node : P, contra, 10, 1, p.nodes[P].bound,
                                      &kept, err, node);
      if (extras) undo_modification(node, bnb, 1, 1, 1);
      if (!kept && !changed) node_free_Node(&p, contra, 0);
      if (changed) ++bnb->scanback_moves;
      if (changed == 2) ++bnb->scanback_splits, changed = 1;
    }
  }
  apply_modification(node, bnb, 1, 1, 1);
  return *err ? 0 : changed;
}
