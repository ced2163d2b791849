// Cut-off fixing in the tree: when a strong-branching trial shows that one
// side of a candidate column is infeasible or cut off at a node, the column
// keeps the other side. Recording that only at the node wastes it when the
// same proof holds higher up, so the scan-back (node_scanback_infeas2) walks
// the path to the root and looks for the highest ancestor at which forcing the
// failed side still fails; the fixing is inserted as a node directly above
// that ancestor (its whole subtree gains), or made tree-wide when it holds at
// the root. do_cutoff_branch_tree drives it and adds the conflict-graph
// fixings a fixed binary implies.
//
// The walk undoes the path's changes one node at a time while the failed side
// stays imposed on top (the overlay). An ancestor with a single live child
// needs no test of its own: its live subtree is the child's. At an ancestor
// with two live children the region is tested by the row test, a few passes
// of integer bound tightening and, near the top, a relaxation solve against
// the cutoff. Nodes that change rows, cuts or coefficients end the walk. At
// the end the fixing node is applied at the ancestor's parent's state and the
// undone changes are applied again below it with clamping, so every record on
// the path takes the fixing into its old values and the working model comes
// back to the node's own state plus the fixing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/basis_services.h"
#include "model/model.h"

namespace {

constexpr int kMaxLpTests = 9;   // relaxation solves per scan
constexpr int kMaxTightens = 5;  // tightening rounds per scan while they find something

// The failed side imposed over the region being tested.
struct overlay {
  int j = -1;          // column
  int k = -1;          // its integer position
  bool upper = false;  // the failed side lowers the upper bound (else raises the lower)
  int value = 0;       // the failed bound
  int saved = 0;       // the bound it replaced
  bool on = false;     // imposed now
};

void overlay_on(bnbdata *bnb, overlay &o) {
  o.saved = o.upper ? bnb->ip.iub[o.k] : bnb->ip.ilb[o.k];
  modification m{o.saved, o.value, o.j, 0, o.upper ? MOD_INT_UB : MOD_INT_LB};
  int inf = 0;
  if (o.upper) upperbound_apply(&m, bnb, 1, 0, &inf);
  else lowerbound_apply(&m, bnb, 1, 0, &inf);
  o.on = true;
}

void overlay_off(bnbdata *bnb, overlay &o) {
  if (!o.on) return;
  modification m{o.saved, o.value, o.j, 0, o.upper ? MOD_INT_UB : MOD_INT_LB};
  if (o.upper) upperbound_undo(&m, bnb, 1, 0);
  else lowerbound_undo(&m, bnb, 1, 0);
  o.on = false;
}

// Kinds the walk passes: bound changes and set branches. Rows, cuts and
// coefficients end it (their undo reaches the model's rows).
bool passable(const Node &nd) {
  switch (nd.mod.kind) {
    case MOD_NONE:
    case MOD_INT_UB:
    case MOD_INT_LB:
    case MOD_GUB:
    case MOD_SET:
    case MOD_CONT_UB:
    case MOD_CONT_LB:
      return true;
    default:
      return false;
  }
}

bool split_search(const bnbdata *bnb) { return bnb->ntrees > 0; }

// State of one scan.
struct scan_state {
  overlay ov;                 // the failed side
  std::vector<int> undone;    // path nodes undone, bottom up
  std::vector<int> lb, ub;    // integer bounds saved around a tightening test
  std::vector<int> work;      // tightening work
  std::vector<double> clo, cup;  // continuous bounds of a tightening test
  int tightens = 0;           // tightening rounds run
  bool tighten_ok = true;     // the last tightening round found something
  int lp_tests = 0;           // relaxation solves made
  int allow_lp = 0;           // relaxation solves allowed
  double threshold = 1e30;    // bound of the dead node's parent (bound improvement), 1e30 none
  bool improved = false;      // the last tested region is feasible with a better bound
  double improved_bound = 0;  // that bound (minimisation sense)
  bool bounds_only = true;    // every undone change is a bound change
  bool dual_ok = false;       // the node's relaxation duals bound every box of its rows
  std::vector<int> basis;     // the working model's basis, saved for the solves
  bool has_basis = false;     // a basis to go back to after a solve
  bool deep = true;           // tightening and solves may test a region
};

// The node's relaxation duals, when dual feasible, bound the objective over
// any box of the same rows: a region whose local dual bound reaches the
// cutoff is cut off without a solve.
bool dual_bound_proves(bnbdata *bnb, const scan_state &s) {
  if (!s.dual_ok || !s.bounds_only || !(bnb->cutoff < 1e30)) return false;
  int nunb = 0;
  const double D = bnb_cal_var_dual_obj_local(bnb, bnb->relax.redcost, bnb->ip.ilb, bnb->ip.iub,
                                              bnb->lb, bnb->ub, bnb->relax.dualobj, &nunb);
  return nunb == 0 && bnb->cutoff <= bnb_sense(bnb) * D;
}

// Integer bound tightening on the region: true when it proves it infeasible.
// The integer bounds and activity sums are put back afterwards.
bool tightening_proves(bnbdata *bnb, scan_state &s) {
  const ipdata &ip = bnb->ip;
  if (!(bnb->prelevel_tree & 2) || !bnb->lb || ip.nint == 0) return false;
  s.lb.assign(ip.ilb, ip.ilb + ip.nint);
  s.ub.assign(ip.iub, ip.iub + ip.nint);
  const int worklen = ip.nint + bnb->lp.n + bnb->lp.m + 1;
  s.work.assign(static_cast<size_t>(worklen), 0);
  s.clo.assign(bnb->lb, bnb->lb + bnb->lp.n);
  s.cup.assign(bnb->ub, bnb->ub + bnb->lp.n);
  bool infeasible = false, moved = false;
  for (int pass = 0; pass < 6; ++pass) {
    int nfixed = 0;
    const int r = bnb_bound_tighting(bnb, &nfixed, s.work.data(), worklen, pass == 0 ? s.ov.j : -1,
                                     s.lb.data(), s.ub.data(), s.clo.data(), s.cup.data());
    if (r < 0) {
      infeasible = true;
      break;
    }
    if (r == 0) break;
    moved = true;
  }
  if (!infeasible && moved)
    infeasible = bnb_test_infeas_rows(bnb, &bnb->lp, nullptr, s.clo.data(), s.cup.data(), 0,
                                      bnb->feas_tol, bnb->zero_tol) < 0;
  ++s.tightens;
  s.tighten_ok = moved;
  std::vector<int> cols(static_cast<size_t>(ip.nint) + 1);
  std::vector<double> vals(static_cast<size_t>(ip.nint) + 1);
  bnb_restore_int_bounds(bnb, s.lb.data(), s.ub.data(), cols.data(), vals.data(), 0);
  return infeasible;
}

// A feasible region whose relaxation bound clearly lies above the dead
// node's parent (and the global bound), well short of the cutoff and from a
// clean answer: the failed side keeps that bound within the region.
// In a search split into trees node bounds hold the current tree's part of
// the objective only: the value against the cutoff is the whole relaxation's
// and the parent's bound takes the other trees' bounds with it, while the
// tree's own part of the relaxation is compared with the parent's bound and
// the tree's bound, and becomes the new node's bound.
void note_improvement(bnbdata *bnb, scan_state &s) {
  const ZQsol *sol = bnb->model->sol;
  if (!sol || s.improved) return;
  const double sense = bnb_sense(bnb), c = bnb->cutoff, d = s.threshold;
  const double whole = sense * sol->pobj;
  double v = whole, dw = d, bb = bnb->best_bound;
  if (split_search(bnb)) {
    const int t = bnb->cur_tree;
    if (t < 0 || t >= bnb->ntrees || !sol->x || !bnb->tree_bound) return;
    v = sense * bnb_ipt_objval(bnb, t, sol->x);
    dw = d + bnb_cal_non_tree_objbound(bnb, t);
    bb = bnb->tree_bound[t];
  }
  const double g = c < 1e30 ? c - dw : 1e30;
  if (!(v > d) || !(std::fabs(whole - c) < 0.5 * g) ||
      !(std::fabs(v - d) > 0.001 * (std::fabs(d) + 1)))
    return;
  if (!(v > bb + 0.001 * (std::fabs(bb) + 1))) return;
  if (bnb->lp_infeas > bnb->feas_tol || bnb->lp_dual_infeas > bnb->feas_tol) return;
  s.improved = true;
  s.improved_bound = v;
}

// The relaxation of the region against the cutoff: true when it is
// infeasible or cut off. *error takes a stop of the solve.
bool lp_proves(bnbdata *bnb, scan_state &s, int *error) {
  ++s.lp_tests;
  if (bnb_update_bounds_stack(bnb, nullptr)) {
    *error = ZQERR_INTERNAL_ERROR;
    return false;
  }
  int st = 0;
  bnb_optimizeLP(bnb, &st, 0, -1e30, 1);
  if (st >= RLX_ERROR_FIRST) {
    *error = st;
    return false;
  }
  if ((st == 1 || st == 2) && s.threshold < 1e30) note_improvement(bnb, s);
  return st == 3 || st == 10;
}

// Tests of the region of ancestor P: true when forcing the failed side there
// fails.
bool region_fails(bnbdata *bnb, scan_state &s, int P, int node, int *error) {
  const double tol = bnb->feas_tol > 0 ? bnb->feas_tol : 1e-7;
  if (bnb_test_infeas_rows(bnb, &bnb->lp, nullptr, bnb->lb, bnb->ub, 0, tol, bnb->zero_tol) < 0)
    return true;
  if (s.allow_lp > 0 && dual_bound_proves(bnb, s)) return true;
  const int L = bnb->treereorderlevel, depth = bnb->pool.nodes[P].depth;
  const int nfrac = bnb->pool.nodes[node].nfrac;
  // A dead node's scan at reorder level 1 tests regions by rows only, until
  // a dual bound that proves nothing at a shallow enough level lets the
  // tightening and the solves in.
  if (!s.deep) {
    const bool dual_tested = s.allow_lp > 0 && s.dual_ok && s.bounds_only && bnb->cutoff < 1e30;
    if (dual_tested && ((L > 1 && depth <= 5 * L) || (nfrac < 11 && depth < 51 && depth <= 10 * L)))
      s.deep = true;
    else
      return false;
  }
  if ((s.tighten_ok && s.tightens < kMaxTightens && depth <= 2 * L) || depth <= L || nfrac < 3)
    if (tightening_proves(bnb, s)) return true;
  if (!s.has_basis || s.lp_tests >= s.allow_lp || L < 2 || (depth > L && nfrac > 2))
    return false;
  if (!(depth < 6 || s.lp_tests > 0)) return false;
  return lp_proves(bnb, s, error);
}

// Puts back the basis saved for the scan's solves once one ran.
struct basis_back {
  bnbdata *bnb;
  const scan_state &s;
  ~basis_back() {
    if (s.lp_tests == 0 || s.basis.empty()) return;
    int cuts = 0;
    ZQgetCutsInfo(bnb->model, &cuts, nullptr);
    const size_t n = static_cast<size_t>(bnb->lp.n);
    if (s.basis.size() != n + static_cast<size_t>(bnb->lp.m + cuts) + 1) return;
    std::vector<int> st(s.basis);
    if (ZQloadBasis(bnb->model, st.data(), st.data() + n) == 0) bnb->start_state = START_USABLE;
  }
};

void undo_path_node(bnbdata *bnb, scan_state &s, int k) {
  overlay_off(bnb, s.ov);
  const int kind = bnb->pool.nodes[k].mod.kind;
  if (kind == MOD_GUB || kind == MOD_SET) s.bounds_only = false;
  undo_modification(k, bnb, 1, 1, 1);
  s.undone.push_back(k);
  overlay_on(bnb, s.ov);
}

// Applies the last undone path node again.
void redo_path_node(bnbdata *bnb, scan_state &s) {
  overlay_off(bnb, s.ov);
  apply_modification(s.undone.back(), bnb, 1, 1, 1);
  s.undone.pop_back();
  overlay_on(bnb, s.ov);
}

// Puts the working model back to the node's state (the undone path applied
// again, top down, with clamping).
void reapply_path(bnbdata *bnb, scan_state &s) {
  overlay_off(bnb, s.ov);
  for (auto it = s.undone.rbegin(); it != s.undone.rend(); ++it)
    apply_modification(*it, bnb, 1, 1, 1);
  s.undone.clear();
}

// The region of ancestor A with the failed side imposed is feasible but its
// bound rose: A's children move under the fixing node C (the complement), and
// a new open node N with the failed side and the better bound becomes A's
// second child. The working model holds A's state with the failed side on.
int split_with_bound(bnbdata *bnb, scan_state &s, int A, int contra, int *out_kept, int *error) {
  NodePool &p = bnb->pool;
  overlay_off(bnb, s.ov);
  const modification cm = p.nodes[contra].mod;
  const int j = s.ov.j, k = s.ov.k;
  const int at_a =
      cm.kind == MOD_INT_UB ? bnb->ip.iub[k] : bnb->ip.ilb[k];  // the complement's side at A
  const int failed_old = s.ov.upper ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  int fresh = -1;
  if (make_node_mod_bound(-1, s.ov.upper ? 1 : 0, j, s.ov.value, bnb, &fresh, s.improved_bound, 1,
                          0, 0, 0)) {
    reapply_path(bnb, s);
    *error = ZQERR_OUT_OF_MEMORY;
    return 0;
  }
  Node &c = p.nodes[contra];
  c.mod.old_value = at_a;
  node_switch_children(A, contra, bnb);
  c.parent = A;
  c.depth = p.nodes[A].depth + 1;
  c.bound = p.nodes[A].bound;
  c.basis = -1;
  c.flags |= NODE_SIDE;
  c.frac = 0.5f;
  Node &n = p.nodes[fresh];
  n.mod.old_value = failed_old;
  n.parent = A;
  n.depth = p.nodes[A].depth + 1;
  n.bound = s.improved_bound;
  n.basis = -1;
  n.frac = 0.5f;
  Node &a = p.nodes[A];
  a.child1 = contra, a.child2 = fresh;
  a.flags |= NODE_CHILD1 | NODE_CHILD2;
  apply_modification(contra, bnb, 1, 0, 0);
  reapply_path(bnb, s);
  *out_kept = 1;
  ::heap *h = &bnb->heap;
  if (heap_insert(h, fresh, &p)) {
    *error = ZQERR_OUT_OF_MEMORY;
  } else {
    p.nodes[fresh].flags |= NODE_IN_HEAP;
    ++bnb->open_nodes;
  }
  if (!*error && bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
  return *error ? 0 : 2;
}

}  // namespace

namespace {

// Whether a saved basis already keeps the fixing: an upper bound lowered
// with the column nonbasic at its lower bound, or a lower bound raised with
// it at its upper bound.
bool basis_keeps(const std::vector<int> &basis, const modification &cm) {
  const int j = cm.index;
  if (j < 0 || static_cast<size_t>(j) >= basis.size()) return false;
  return status_keeps_change(basis[static_cast<size_t>(j)], cm.kind);
}

int scan_walk(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests, double threshold,
              bool basis_test, int basis_node, int *out_kept, int *error);

}  // namespace

int node_scanback_infeas2(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests,
                          int *out_kept, int *error) {
  // A relaxation of a region with a clearly better bound than the node's
  // splits there.
  const double b = node >= 0 ? bnb->pool.nodes[node].bound : 1e30;
  return scan_walk(bnb, node, contra, depth_limit, lp_tests, b, true, -1, out_kept, error);
}

int node_scanback_infeas3(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests,
                          double threshold, int *out_kept, int *error, int basis_node) {
  return scan_walk(bnb, node, contra, depth_limit, lp_tests, threshold, false, basis_node, out_kept,
                   error);
}

namespace {

int scan_walk(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests, double threshold,
              bool basis_test, int basis_node, int *out_kept, int *error) {
  *out_kept = 0;
  *error = 0;
  NodePool &p = bnb->pool;
  const modification cm = p.nodes[contra].mod;
  if (node < 0 || (cm.kind != MOD_INT_UB && cm.kind != MOD_INT_LB)) return 0;
  if (p.nodes[node].parent < 0 || !passable(p.nodes[node])) return 0;
  const int j = cm.index, k = (j >= 0 && j < bnb->lp.n) ? bnb->ip.intmap[j] : -1;
  if (k < 0) return 0;
  scan_state s;
  const basis_back restore{bnb, s};
  // The fixing raises the lower bound (kind 2) when the down side failed.
  s.ov = overlay{j, k, cm.kind == MOD_INT_LB, cm.kind == MOD_INT_LB ? mod_int(cm.new_value) - 1
                                                                     : mod_int(cm.new_value) + 1};
  // A dead node's scan may solve one region more than a fixing's.
  s.allow_lp = lp_tests ? (basis_test ? kMaxLpTests : kMaxLpTests + 1) : 0;
  // Relaxation solves run only from a basis saved here (and put back after
  // the scan): the working model's while node bases are not kept in the
  // pool, else the one stored with the dead node, loaded first.
  const bool pooled = bnb->bpool.bytes || bnb->bpool.store;
  if (s.allow_lp > 0 && !bnb->lp.is_nonlinear) {
    bool loaded = !pooled;
    if (pooled && basis_node >= 0 && p.nodes[basis_node].basis >= 0) {
      const auto was = bnb->start_state;
      bnb->start_state = START_NONE;
      bnb_loadbasic_pool(bnb, basis_node);
      loaded = bnb->start_state == START_USABLE;
      if (!loaded) bnb->start_state = was;
    }
    if (loaded) s.has_basis = bnb_get_basis_with_cuts(bnb, &s.basis) == 0 && !s.basis.empty();
  }
  // A fixing the saved basis keeps already is left at the node.
  if (basis_test && s.has_basis && basis_keeps(s.basis, cm)) {
    s.basis.clear();
    return 0;
  }
  s.threshold = threshold;
  s.deep = basis_test || bnb->treereorderlevel > 1;
  s.dual_ok = bnb->relax.ncols == bnb->lp.n && relax_dual_feasible(bnb) && !dual_fixing_off(bnb);
  if (bnb_update_bounds_stack(bnb, nullptr)) {
    *error = ZQERR_INTERNAL_ERROR;
    return 0;
  }
  overlay_on(bnb, s.ov);
  int best = node, cur = node, levels = 0;
  bool open_below = false;  // the last tested level was left open
  while (levels < depth_limit && *error == 0) {
    const int P = p.nodes[cur].parent;
    if (P < 0 || !passable(p.nodes[P])) break;
    if (p.nodes[P].parent < 0 && split_search(bnb)) break;  // a root of one of several trees
    undo_path_node(bnb, s, cur);
    cur = P;
    if (node_live_children(p.nodes[P]) > 1) {
      ++levels;
      const int solves = s.lp_tests;
      if (!region_fails(bnb, s, P, node, error)) {
        if (s.improved) {
          best = P;  // a better bound for the failed side: the walk ends here
          break;
        }
        // A region the cheap tests leave open ends the walk only when it
        // was solved: a wider region above may still fail a test.
        if (s.lp_tests > solves || *error) break;
        open_below = true;
        continue;
      }
      open_below = false;
    }
    if (!open_below) best = P;  // its live subtree is the proven one's
  }
  if (s.improved && best == cur && *error == 0)
    return split_with_bound(bnb, s, best, contra, out_kept, error);
  s.improved = false;
  if (*error || best == node) {
    reapply_path(bnb, s);
    if (!*error && bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
    return 0;
  }
  // The state at best's parent: the fixing's old value is read there.
  // (a walk that went on above best without a proof comes back down first).
  if (std::find(s.undone.begin(), s.undone.end(), best) != s.undone.end()) {
    while (s.undone.back() != best) redo_path_node(bnb, s);
  } else {
    undo_path_node(bnb, s, best);
  }
  overlay_off(bnb, s.ov);
  Node &c = p.nodes[contra];
  const bool global = p.nodes[best].parent < 0;
  if (global) {
    reapply_path(bnb, s);
    const int lo = cm.kind == MOD_INT_LB ? mod_int(cm.new_value) : bnb->ip.ilb[k];
    const int up = cm.kind == MOD_INT_UB ? mod_int(cm.new_value) : bnb->ip.iub[k];
    if (change_int_bounds(bnb, j, lo, up, nullptr, nullptr, -1, 0, -1) == -2)
      *error = ZQERR_OUT_OF_MEMORY;
    bnb->ip.iflags[k] |= IPF_TREE_TIGHTENED;
    node_free_Node(&p, contra, 0);
  } else {
    c.mod.old_value = cm.kind == MOD_INT_UB ? bnb->ip.iub[k] : bnb->ip.ilb[k];
    node_insert_parent(best, contra, bnb, 0);
    Node &cc = p.nodes[contra];
    cc.depth = p.nodes[best].depth;
    cc.basis = -1;
    cc.flags |= NODE_SIDE;
    cc.frac = 0.5f;
    apply_modification(contra, bnb, 1, 0, 0);
    reapply_path(bnb, s);
    *out_kept = 1;
  }
  if (bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
  return *error ? 0 : 1;
}

}  // namespace

namespace {
int cutoff_fixing_at(bnbdata *bnb, int node, int j, int fix_at, int side, int *error, int n,
                     const int *cols, int skip);
}  // namespace

int settle_candidates(const bnbdata *bnb, int n, int skip, sb_settle *s) {
  int moved = 0;
  for (int i = 0; i < n; ++i) {
    const int j = s->marks[i];
    if (i == skip || j < 0) continue;
    const int k = bnb->ip.intmap[j];
    if (k < 0) continue;
    const int lo = bnb->ip.ilb[k], up = bnb->ip.iub[k], f = s->floors[i];
    if (lo == up || f < lo || f > up) {
      s->settle(i, j);
      ++moved;
    }
  }
  return moved;
}

int do_cutoff_branch_tree(bnbdata *bnb, int node, int j, int fix_at, int side, int *error, int n,
                          const int *cols, int skip, sb_settle *settle) {
  if (settle && settle->marks) cols = settle->marks;
  const int fixed = cutoff_fixing_at(bnb, node, j, fix_at, side, error, n, cols, skip);
  // The other candidates that the fixings decided leave the round.
  if (settle && settle->marks && settle->floors && fixed > 0 && !*error)
    settle_candidates(bnb, n, skip, settle);
  return fixed;
}

namespace {

int cutoff_fixing_at(bnbdata *bnb, int node, int j, int fix_at, int side, int *error, int n,
                     const int *cols, int skip) {
  *error = 0;
  const int k = bnb->ip.intmap[j];
  if (side == 0 ? fix_at <= bnb->ip.ilb[k] : fix_at >= bnb->ip.iub[k]) return 0;
  if (fix_at > bnb->ip.iub[k] || fix_at < bnb->ip.ilb[k]) return -1;
  int moved = 0;
  if (bnb->treereorderlevel > 0 && node >= 0 && bnb->pool.nodes[node].parent >= 0) {
    int contra = -1;
    if (make_node_mod_bound(-1, side, j, fix_at, bnb, &contra, -1e30, 1, 0, 0, 0)) {
      *error = ZQERR_OUT_OF_MEMORY;
      return 0;
    }
    int kept = 0;
    moved = node_scanback_infeas2(bnb, node, contra, 10, 1, &kept, error);
    if (!kept && !moved) node_free_Node(&bnb->pool, contra, 0);
    if (*error) return 0;
  }
  if (!moved) {
    int out = -1;
    if (node < 0 || bnb->pool.nodes[node].parent < 0) {
      const int lo = side == 0 ? fix_at : bnb->ip.ilb[k], up = side == 1 ? fix_at : bnb->ip.iub[k];
      if (change_int_bounds(bnb, j, lo, up, nullptr, nullptr, -1, 0, -1) == -2)
        *error = ZQERR_OUT_OF_MEMORY;
    } else if (make_node_mod_bound(node, side, j, fix_at, bnb, &out, 0, 1, 0, 1, 1)) {
      *error = ZQERR_OUT_OF_MEMORY;
    }
    if (*error) return 0;
    if (bnb_update_bounds_stack(bnb, nullptr)) {
      *error = ZQERR_INTERNAL_ERROR;
      return 0;
    }
  }
  int fixed = 1;
  const int at = node < 0 || bnb->pool.nodes[node].parent < 0 ? -1 : node;
  const bool binary = bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0;
  if (binary && (bnb->prelevel_tree & 0x80) && node >= 0) {
    // A fixed binary's conflict-graph neighbours are fixed for the node's subtree.
    if (bnb->cgraph && bnb->iwork) {
      int g = 0;
      *error = bnb_cgraph_fixing(bnb, j, bnb->iwork, at, &g, bnb->lb, bnb->ub, nullptr, nullptr,
                                 nullptr, nullptr);
      if (*error) return 0;
      if (g < 0) return -1;
      fixed += g;
      if (bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
    }
    // The GUB rows the fixing uses up fix their other fractional members.
    if (!*error) {
      const int g = strong_check_gub_rows_invar(bnb, j, at, bnb->iwork, nullptr, nullptr);
      if (g == -1) return -1;
      if (g == -2) {
        *error = ZQERR_OUT_OF_MEMORY;
        return 0;
      }
      fixed += g;
      if (g > 0 && bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
    }
  } else if (n > 0 && cols && node >= 0) {
    // The other candidates' implied bounds under the new one.
    const int g = strong_check_frac_list(bnb, at, skip, n, cols, nullptr, bnb->iwork);
    if (g == -1) return -1;
    fixed += g == -2 ? 1 : std::max(g, 0);
    if (g != 0 && bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
  }
  if (*error || node < 0) return *error ? 0 : fixed;
  // Reduced-cost fixing below the node with the kept duals and the node's own.
  if (bnb->rc_kept && bnb->rc_saved) {
    const int g = bnb_try_fixe_on_tree_use_dual(bnb, bnb->rc_saved, at, nullptr, nullptr,
                                                bnb->rc_dualobj);
    if (g < 0) return -1;
    fixed += g;
  }
  const solution &r = bnb->relax;
  if (r.ncols == bnb->lp.n && relax_dual_feasible(bnb)) {
    const int g = bnb_try_fixe_on_tree_use_dual(bnb, r.redcost, at, nullptr, nullptr, r.dualobj);
    if (g < 0) return -1;
    fixed += g;
  }
  return fixed;
}

}  // namespace

namespace {

// The column that switching link of x names, or -1.
int switched_by(const bnbdata *bnb, int x) {
  const int v = bnb->sb_link_col[x], n = bnb->lp.n;
  if (v <= 0) return -1;
  return v > n ? v - n - 1 : v - 1;
}

// Column j's partners: the binary that switches it, and the columns it
// switches (they share its rows).
std::vector<int> link_partners(const bnbdata *bnb, int j) {
  std::vector<int> out;
  const int y = switched_by(bnb, j);
  if (y >= 0 && y != j) out.push_back(y);
  const lmat *ac = bnb->lp.acol, *ar = bnb->lp.arow;
  if (!ac || !ar) return out;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int x = ar->indices[q];
      if (x != j && switched_by(bnb, x) == j && std::find(out.begin(), out.end(), x) == out.end())
        out.push_back(x);
    }
  }
  return out;
}

}  // namespace

int round_partner_steps(bnbdata *bnb, int at, int j) {
  const tight_state *ts = bnb->tight;
  if (!bnb->sb_link_col || !ts || !ts->step_a || !ts->step_d || j < 0 || j >= bnb->lp.n) return 0;
  int moved = 0;
  for (const int p : link_partners(bnb, j)) {
    const int k = bnb->ip.intmap[p], a = ts->step_a[p], d = ts->step_d[p];
    if (k < 0 || a <= 0 || d <= 0) continue;
    int lo = bnb->ip.ilb[k], up = bnb->ip.iub[k];
    bnb_improve_bound_use_frac(bnb, p, a, d, &lo, &up);
    if (lo > bnb->ip.iub[k] || up < bnb->ip.ilb[k] || lo > up) return -1;
    if (lo == bnb->ip.ilb[k] && up == bnb->ip.iub[k]) continue;
    const int got = change_int_bounds(bnb, p, lo, up, nullptr, nullptr, at, 0, -1);
    if (got < 0) return -2;
    moved += got;
  }
  if (moved > 0 && at >= 0 && bnb_update_bounds_stack(bnb, nullptr)) return -2;
  return moved;
}
