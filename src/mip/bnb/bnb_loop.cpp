// The serial node loop. bnb_loop takes open nodes from the tree, moves the
// working model to each, solves and judges its relaxation, and lets the
// outcome step fathom the node, install an integral point as incumbent or
// branch into two children; a dead or branched node also prunes the tree
// for the incumbents found away from a node since. A node whose relaxation falls below the bound
// it inherited is checked again with its own reduced costs first. Between
// nodes it runs the periodic tasks (log lines, global-bound updates) and
// the stop tests: branch limit, time limit,
// interrupt and progress callback, the user's tolerances and the time since
// the last incumbent. On every way out the working model is moved back to
// the root.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "mip/sym/sym_bnb.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/data/ipdata.h"
#include "mip/heur/heur.h"
#include "mip/small/simple_enum.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct loop_state {
  select_rule_state sel;  // inputs of the adaptive rule switch
  double loop_timlim;  // -1 or the MIP time limit
  int log_every;       // branches between progress lines
  int since_update;    // nodes since the last global-bound scan
  bool stop;           // a stop test ended the loop without error
  int benign;          // undecided nodes put back in a row
  int backtracks;      // selections that left the dive list empty with more nodes open
  int dive_nfrac;      // candidates of the node where the dive started; -1 none
  int flush;           // the next selection sends the held lists to the heap
  bool solved;         // the current node's relaxation was solved (its state is complete)
  int stale_tries;     // re-solves of the current node asked for by a stale point
  bool slave;          // a parallel slave's loop: no progress lines, node log or host poll
  bool reopt_done = false;  // the top-of-tree re-optimisation ran in this loop
  int mode = 0;             // the loop's mode (0: a loop without top-of-tree tries)
  bb_schedule bb{};         // the better-bound try's schedule between nodes
  int reduced_tries = 0;    // reduced-problem tries at nodes in this loop
  bool own_head = false;    // the caller runs the between-node heuristics (no tree polishing here)
  bnb_node_dive_fn dive = nullptr;  // the caller's own dive at a node, in place of the loop's tries
  double rc_value = 0;      // improvement target of the loop's last top reduced-cost fixing
  int rc_done = 0;          // rc_value holds a value
  double seen_best = 0;     // incumbent objective at the last pass (new incumbents show against it)
};

void node_log(bnbdata *bnb, int node, const loop_state &ls) {
  if (ls.slave || bnb->printlevel <= 10 || !(bnb->sub_level == 0 || bnb->sub_kind > 1) || !bnb->model->cb_log)
    return;
  const Node &u = bnb->pool.nodes[node];
  const int kind = u.mod.kind;
  if (kind == MOD_INT_UB || kind == MOD_INT_LB)
    bnb_cb_log(bnb, "\nCurrent nnum=%6u pnum=%6d  j=%6u dir=%c bound=%e ninf=%u", node, u.parent,
               u.mod.index, kind == MOD_INT_LB ? 'U' : 'D', u.bound, u.nfrac);
  else
    bnb_cb_log(bnb, "\nCurrent nnum=%6u pnum=%6d  j=%6d TOP   bound=%e", node, u.parent, -1,
               bnb_sense(bnb) * bnb->best_bound);
}

// The node is done: it leaves the tree with its dead ancestors.
int finish_node(bnbdata *bnb, int node) {
  if (bnb->open_nodes > 0) --bnb->open_nodes;
  return node_fathom_dead(node, bnb);
}

// The approximate-optimality test: a time answer ends the search with the
// time-limit code, any other stop answer ends the loop. After a node the
// tree is first pruned against the incumbent, and an emptied tree needs no
// more. Returns an error code or 0.
int approx_stop_test(bnbdata *bnb, loop_state &ls, bool after_node) {
  double gap, left;
  const int a = bnb_check_approx_opt(bnb, &gap, &left);
  if (a == 0) return 0;
  if (a == 3) {
    bnb->stop_reason = STOP_TIME, bnb->has_incumbent = 2;
    return ZQERR_TIME_LIMIT;
  }
  if (after_node)
    if (int rc = bnb_prune_treebds(bnb)) return rc;
  bnb->stop_reason = STOP_DONE;
  if (!after_node || !bnb_tree_empty(bnb)) {
    if (bnb->printlevel > 1) bnb_cb_log(bnb, "\nUser optimality tolerance satisfied.\n");
    if (!bnb_check_if_opt(bnb))
      bnb->bnb_status = bnb->bnb_status == BNB_INCUMBENT ? BNB_TOL_MET : BNB_TOL_MET_NONE;
  }
  ls.stop = true;
  return 0;
}

// Stop tests before a node is solved; returns an error code or 0.
int stop_tests(bnbdata *bnb, loop_state &ls) {
  if (ls.loop_timlim != -1.0) {
    const int t = bnb_timelapsed(bnb, 5, 1, ls.loop_timlim);
    if (t < 0) return bnb->stop_reason = STOP_INTERRUPT, ZQERR_USER_INTERRUPT;
    if (t > 0) return bnb->stop_reason = STOP_TIME, ZQERR_TIME_LIMIT;
  }
  return approx_stop_test(bnb, ls, false);
}

// Records the node's relaxation outcome in the model's MIP block.
void record_node_status(bnbdata *bnb, int status) {
  ZQmipsol *s = bnb->model->mipsol;
  if (!s || !(bnb->sub_level == 0 || bnb->sub_kind > 1)) return;
  if (status == RLX_NOT_CONVEX) {
    s->last_branch_status = 11;
  } else if (status == 1 || status == 2 || status == 3 || status == 4 || status == 10 ||
             status == 50) {
    s->last_branch_status = status == 50 ? 2 : status;
    if (status == 1 || status == 2) s->last_branch_obj = bnb->model->sol->pobj;
    if (status == 50) s->last_branch_obj = bnb_sense(bnb) * bnb->best_bound;
  }
}

// Stop reason of an incumbent step's status (interrupt, time limit).
int heuristic_stop(bnbdata *bnb, int st) {
  if (st == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
  if (st == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
  return st;
}

// Weight of the incumbent side in the dive target, by the relative distance
// L between the global bound and the improvement target.
double dive_target_weight(const bnbdata *bnb, double L) {
  const int open = bnb->open_nodes;
  if (L > 1e-4) return open <= 5000 ? bnb->half : 0.1;
  if ((open <= 10000 && L >= 1e-6) || (open > 10000 && L == 1e-4)) return 0.99;
  return 0.0;
}

// Ends a dive that no longer pays (before the node branches): when the node's
// relaxation has fallen past the target between the global bound and the
// cutoff, or moved little from its selection bound while many columns stay
// fractional, the held lists are thinned and, once empty, the next selection
// takes the heap's best node. Values in minimisation sense throughout.
int abandon_dive(bnbdata *bnb, loop_state &ls, double l, int D) {
  const ipdata &ip = bnb->ip;
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 1;
  const int rule = ls.sel.rule;
  if (!incumbent || ls.backtracks % 20 == 0 || (rule != 3 && rule != 5) || D <= 2 ||
      (bnb->anodes_switch_df >= 0 && bnb->open_nodes > bnb->anodes_switch_df))
    return 0;
  double F = 0;
  for (int k = 0; k < ip.nint && F <= 20; ++k) F += static_cast<double>(ip.iub[k]) - ip.ilb[k];
  if (F <= 20) return 0;
  const double N = 2 * bnb->obj_step_cut + bnb->cutoff, Q = bnb->best_bound, P = bnb->cutoff;
  const double o = bnb_sense(bnb) * bnb->relax.obj;
  const double L = std::fabs(Q - N) / (std::fabs(N) + 1), K = std::fabs(l - N);
  const double R = dive_target_weight(bnb, L), T = (1 - R) * Q + R * N;
  const int S = ls.dive_nfrac;
  const bool stalled = std::fabs(Q - P) < bnb->obj_step_cut && bnb->dive_length > 4;
  const bool deep = (S == -1 && D > 20) || (S != -1 && D >= S - 3 && D > 10) || (S != -1 && S <= D);
  bool go = (T < o || stalled) && deep;
  if (!go) go = o > 0.0010000000000000009 * Q + 0.999 * N && std::fabs(l - o) < 0.5 * K;
  if (!go || !(std::fabs(l - o) < 0.9 * K) || bnb->nodeselrule == 1 ||
      std::fabs(Q - P) < bnb->obj_step_cut)
    return 0;
  int empty = 0;
  if (int rc = bnb_thin_held_lists(bnb, T, Q, S, &empty)) return rc;
  if (empty) ls.flush = 1;
  return 0;
}

// The duals of a cut-off node whose answer is dual feasible prove a bound
// over any box of the same rows: they become the search's dual information
// (read by the pre-check and the scan-back) and fix columns tree-wide.
int keep_cutoff_duals(bnbdata *bnb, int *done) {
  const double thr = std::fmin(1e-6, bnb->feas_tol);
  if (bnb->open_nodes <= 1 || !(bnb->lp_dual_infeas < thr) || !bnb->rc_saved) return 0;
  if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return rc;
  const solution &r = bnb->relax;
  if (!(r.dinfeas < thr) || r.dualflag != 0 || !r.redcost) return 0;
  for (int j = 0; j < r.ncols; ++j) bnb->rc_saved[j] = r.redcost[j];
  bnb->rc_dualobj = r.dualobj;
  bnb->rc_kept = 1;
  *done = 1;
  // Fixings for the whole tree: the duals are measured over the box the
  // model had at load, never over this node's own box.
  bnb_try_fixe_on_tree_use_dual(bnb, bnb->rc_saved, bnb->rc_dualobj);
  return 0;
}

}  // namespace

double bnb_node_value_bound(bnbdata *bnb, int status, double z) {
  if (status == RLX_UNRELIABLE || bnb->ntrees > 0) return z;
  const double b = std::fmin(bnb_local_bound_obj(bnb, z), BNB_INF);
  const double G = bnb->best_bound;
  return b >= bnb->cutoff || z < G - (std::fabs(G) + 1) * 1e-6 ? b : z;
}

// A solved node whose relaxation value falls below the bound it inherited
// (its parent's trials promised more) is checked once more with its own
// duals: its reduced costs become the search's trusted ones when they are
// dual feasible, the pre-check runs again forced and fixes what they prove
// against the cutoff, and a node that changed (or whose point left its
// integer bounds) is solved again. At most twice; a node the check proves
// infeasible gets that status. Returns an error code or 0.
int bnb_recheck_below_inherited(bnbdata *bnb, int node, int *status) {
  if (bnb->lp.is_nonlinear) return 0;
  const double sense = bnb_sense(bnb);
  const double t = std::fmax(bnb->relopttol + 1e-16, 1e-6);
  for (int pass = 0; pass < 2; ++pass) {
    const int st = *status;
    const ZQsol *sol = bnb->model->sol;
    const bool solved = st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL ||
                        (st == RLX_UNRELIABLE && bnb->lp_infeas <= bnb->feas_tol);
    if (!solved || !sol || !sol->x) return 0;
    const double obj = bnb->ntrees > 0 ? sense * cal_tree_obj(bnb, sol->x)
                                       : bnb_local_bound_obj(bnb, sense * sol->pobj);
    if (!(bnb->pool.nodes[node].bound > obj + std::fmax(std::fabs(obj), 1e-5) * t)) return 0;
    if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return rc;
    keep_relax_duals(bnb);
    int err = 0, tested = 0;
    int changed = simple_check_prob(bnb, -1, 50, node, 1, &err, &tested);
    if (err) return err;
    if (changed < 0) {
      *status = RLX_INFEASIBLE;
      return 0;
    }
    const ipdata &ip = bnb->ip;
    for (int k = 0; changed == 0 && k < ip.nint; ++k) {
      const double x = sol->x[ip.intlist[k]];
      if (x < ip.ilb[k] - bnb->feas_tol || x > ip.iub[k] + bnb->feas_tol) changed = 1;
    }
    if (changed == 0) return 0;
    if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) return rc;
    bnb_optimizeLP_node(bnb, status, 4, bnb->pool.nodes[node].bound, 1, 1);
  }
  return 0;
}

namespace {

// Copies the relaxation point into the top-of-tree point (made the first time).
void keep_top_point(bnbdata *bnb) {
  const int n = bnb->lp.n;
  if (!bnb->top_x)
    bnb->top_x = static_cast<double *>(std::calloc(static_cast<size_t>(n + 1), sizeof(double)));
  for (int j = 0; bnb->top_x && j < n; ++j) bnb->top_x[j] = bnb->relax.x[j];
}

// Incumbents found away from a node (the heuristics between nodes, the
// tries at the top, nested searches) leave the open nodes to the node steps:
// the outcome of the next node prunes them against the cutoff. A dive node
// named before the pruning is forgotten when the pruning took it.
int prune_found_meanwhile(bnbdata *bnb) {
  if (!bnb->root_incumbents) return 0;
  bnb->root_incumbents = 0;
  if (int rc = bnb_prune_treebds(bnb)) return rc;
  const int d = bnb->dive_node;
  if (d >= 0 && !(bnb->pool.nodes[d].flags & NODE_IN_LIST)) bnb->dive_node = -1;
  return 0;
}

// Near-integral candidates the cut loop listed behind its nfrac candidates
// that are still free (fixings since may have fixed some).
int near_integral_left(const bnbdata *bnb, int nfrac, int e) {
  const ipdata &ip = bnb->ip;
  if (!ip.frac_cols || !ip.intmap || nfrac < 0 || e <= 0 || nfrac + e > ip.nint) return 0;
  int left = 0;
  for (int t = nfrac; t < nfrac + e; ++t) {
    const int j = ip.frac_cols[t];
    if (j < 0 || j >= bnb->lp.n) continue;
    const int k = ip.intmap[j];
    left += k >= 0 && ip.ilb[k] != ip.iub[k];
  }
  return left;
}

// A branched node gives way to its children, or leaves the tree when it
// made none. Whether children were made shows in the node's links: the
// open-node count may also have dropped meanwhile (an incumbent of strong
// branching prunes the tree).
int replace_by_children(bnbdata *bnb, int node) {
  auto has_children = [&] {
    return (bnb->pool.nodes[node].flags & (NODE_CHILD1 | NODE_CHILD2)) != 0;
  };
  if (!has_children()) {
    // No candidate column: split a free integer column instead of dropping the node.
    if (int rc = node_branchandSpawnChildren_no_fracs(node, bnb)) return rc;
    if (!has_children()) return finish_node(bnb, node);
  }
  --bnb->open_nodes;  // the node is replaced by its children
  bnb_compress_tree(bnb, node);
  return 0;
}

// Outcome of a solved node: fathom, incumbent or branch. Returns an error
// code, 0, 1 for an undecided node or -1 when the node is to be solved again.
// The node cut loop has loaded the relaxation snapshot and tried the
// rounding heuristics.
int node_outcome(bnbdata *bnb, int node, int status, const node_cut_out &co, loop_state &ls) {
  const double s = bnb_sense(bnb);
  switch (status) {
    case ZQERR_OUT_OF_MEMORY:
      return status;
    case ZQERR_ITER_LIMIT:
      return bnb->stop_reason = STOP_ITERATIONS, status;
    case ZQERR_TIME_LIMIT:
      return bnb->stop_reason = STOP_TIME, status;
    case ZQERR_USER_INTERRUPT:
      return bnb->stop_reason = STOP_INTERRUPT, status;
    case RLX_INFEASIBLE:
    case RLX_CUTOFF: {
      if (bnb->printlevel > 10 && bnb->model->cb_log)
        bnb_cb_log(bnb, "Node is %s", status == RLX_CUTOFF ? "cutoff" : "inf");
      ls.benign = 0;
      int dual_done = 0;
      if (status == RLX_CUTOFF && ls.solved)
        if (int rc = keep_cutoff_duals(bnb, &dual_done)) return rc;
      // A dead node teaches its pseudo-cost once, before it leaves the tree.
      node_update_pseudocosts(node, bnb, -1);
      // The sibling on the same column is chosen before the scan-back
      // rewrites the tree around the dead node.
      if (int rc = bnb_sibling_dive(bnb, node)) return rc;
      if (int rc = prune_found_meanwhile(bnb)) return rc;
      if (ls.solved) {  // a node found dead by the move or the pre-check is not scanned
        int err = 0;
        bnb_scanback_infeas(bnb, node, status, dual_done, &err);
        if (err) return err;
      }
      return finish_node(bnb, node);
    }
    case RLX_OPTIMAL:
    case RLX_BASIC_OPTIMAL:
    case RLX_UNRELIABLE:
      break;
    default:
      return 1;  // undecided: the caller puts the node back
  }
  ls.benign = 0;
  const double obj = bnb->relax.obj;
  Node &nd = bnb->pool.nodes[node];
  const double selected_bound = nd.bound;  // minimisation sense
  // On an objective lattice the node is bounded by the next attainable value
  // at or above its relaxation value: that bound stands when it reaches the
  // cutoff (the node is pruned) or when the relaxation value fell below the
  // global bound; otherwise the node keeps its relaxation value.
  const double zn = bnb_node_value_bound(bnb, status, s * obj);
  nd.bound = std::fmax(nd.bound, zn);
  node_update_pseudocosts(node, bnb, 0);
  if (zn >= bnb->cutoff) return finish_node(bnb, node);
  if (bnb->orbital_fixing) {
    int resolve = 0;  // a fixing that cuts off the point asks for a new solve
    if (int rc = bnb_orbital_fixing_node(bnb, node, &resolve)) return rc;
    if (resolve) return -1;
  }
  // The cut loop's candidate list: ip.nfrac candidates, then co.e
  // near-integral basic columns.
  const int nfrac_cut = bnb->ip.nfrac;
  // Integral exactly when the branching step would find no candidate.
  int nsecond = 0, nfixfrac = 0;
  auto candidates = [&] {
    return ipdata_x_vio_list(&bnb->ip, bnb->relax.x, bnb->iwork, &nsecond, &nfixfrac, 0,
                             bnb->inttol, bnb->relinttol);
  };
  int nfrac = candidates();
  // Reduced-cost fixing below a fractional node (recorded as the node's
  // parents); an integral node goes to the incumbent as it is. The fixings
  // may fix candidates and work in iwork: the list is then taken again.
  if (status != RLX_UNRELIABLE && nfrac > 0) {
    int changes = 0;
    if (int rc = bnb_rec_cost_fixing(bnb, &changes, node, bnb->iwork, bnb->dwork)) return rc;
    nfrac = candidates();
  }
  bnb->ip.nfrac = nfrac;
  // A point left behind by bound moves is never judged (nor installed).
  const int e_left = near_integral_left(bnb, nfrac_cut, co.e);
  if (int g = bnb_stale_point_step(bnb, nfixfrac, nfrac, &ls.stale_tries, nsecond, e_left))
    return g;
  if (status != RLX_UNRELIABLE) {
    // Block mode: done when the node's block part reaches the block's
    // cutoff or is integral (then filed).
    int st = 0;
    if (bnb_block_node_done(bnb, bnb->relax.x, &st)) {
      if (int rc = finish_node(bnb, node)) return rc;
      return heuristic_stop(bnb, st);
    }
  }
  if (nfrac == 0) {
    int st = 0;
    bnb_update_ipsol(bnb, bnb->relax.x, node, 1, 1, obj, ls.loop_timlim, &st, 1);
    if (int rc = finish_node(bnb, node)) return rc;
    return heuristic_stop(bnb, st);
  }
  // a rounding incumbent prunes it
  if (bnb_node_value_bound(bnb, status, s * obj) >= bnb->cutoff) return finish_node(bnb, node);
  const int D = nfrac - nsecond;
  if (int rc = abandon_dive(bnb, ls, selected_bound, D)) return rc;
  ls.dive_nfrac = D > 0 ? D : -1;
  int resolve = 0, finished = 0;
  bnb_free_basic(bnb, node);
  bnb_storebasic_pool(bnb, node);  // the children start from this basis
  if (int rc = node_branchandSpawnChildren(node, bnb, &resolve, 0, &finished, 0)) return rc;
  if (resolve) return -1;
  if (int rc = finished ? finish_node(bnb, node) : replace_by_children(bnb, node)) return rc;
  return prune_found_meanwhile(bnb);
}

// Step 29: whether a node with a fractional relaxation is worth enumerating
// (B free binary-range and G wider integer columns, E the remaining problem
// suits the enumerator, z the node's objective in minimisation sense).
bool enum_qualifies(const bnbdata *bnb, int node, const node_cut_out &co, double z, int n_try) {
  const int B = co.nbinfree, G = co.ngen, m = std::abs(bnb->sub_level);
  const bool E = co.enum_ok != 0;
  const double a = std::fmin(0.25, bnb->half), b = std::fmin(0.001, bnb->half);
  const double P1 = (1 - a) * bnb->best_bound + a * bnb->cutoff;
  const double P2 = (1 - b) * bnb->best_bound + b * bnb->cutoff;
  const bool root = bnb->pool.nodes[node].parent < 0;
  if (E && !(B + 2 * G > 5 || B + G < 4 || root || bnb->sub_level != 0 || bnb->ip.nint <= 20 ||
             P1 <= z))
    return true;
  int step = 1;  // 1: c-i, 2: c-ii, 3: c-iii
  if (G == 0) {
    const bool wide = B >= 13 - 2 * m || P1 <= z;
    if (wide && B < 10) {
      if (E) return true;
      step = n_try < 3 ? 2 : 3;
    } else if (!(B >= 18 - 3 * m || std::fabs(z - bnb->best_bound) >= bnb->feas_tol)) {
      if (E) return true;
    }
  }
  bool last = false;
  if (step == 1) {
    if (B >= 11) return false;
    step = 2;
  }
  if (step == 2 && n_try < 3) last = true;
  else if (B < 10 && (n_try < 10 || (B < 9 && n_try < 100) || (B < 8 && n_try < 1000))) last = true;
  if (!last) return false;
  return !(P2 <= z || G != 0);
}

// A node settled by a try below it: a new dive starts unless the dive list
// holds a node of its depth or the try moved the cutoff.
void settled_node_flush(bnbdata *bnb, int node, double cutoff_before, loop_state &ls) {
  const Node &nd = bnb->pool.nodes[node];
  bool held_at_depth = false;
  for (int k = 0; k < bnb->nlocal; ++k)
    held_at_depth = held_at_depth || bnb->pool.nodes[bnb->dive[k]].depth == nd.depth;
  if (!held_at_depth && bnb->cutoff == cutoff_before) ls.flush = 1;
}

// Step 29d: the enumerator over the node's remaining problem; *status 3
// when it ran to its end (the node is done).
int node_enumeration(bnbdata *bnb, int node, int *status, loop_state &ls) {
  if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) return rc;
  const double cutoff = bnb->cutoff;
  int found = 0;
  if (int rc = bnb_enumerate_relaxation(bnb, nullptr, &found)) return heuristic_stop(bnb, rc);
  if (!found) return 0;
  *status = RLX_INFEASIBLE;  // nothing better is left below the node
  settled_node_flush(bnb, node, cutoff, ls);
  return 0;
}

// Step 29: enumeration at a node with a fractional relaxation.
int node_enum_tries(bnbdata *bnb, int node, int *status, const node_cut_out &co, loop_state &ls) {
  const int st = *status, mode = bnb->enum_heumode;
  if (!(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE)) return 0;
  if ((mode != 4 && mode != 2) || bnb->ip.nfrac <= 0 || bnb->lp.is_nonlinear) return 0;
  const double z = bnb_sense(bnb) * bnb->relax.obj;
  if (!enum_qualifies(bnb, node, co, z, ls.reduced_tries)) return 0;
  if (co.enum_ok) return node_enumeration(bnb, node, status, ls);
  // Not for the enumerator: the node's reduced problem instead.
  const double b = std::fmin(0.001, bnb->half);
  node_reduced_in in;
  in.K = co.nfixshift, in.B = co.nbinfree, in.ncont = co.ncont;
  in.depth = bnb->pool.nodes[node].depth;
  in.near_bound = (1 - b) * bnb->best_bound + b * bnb->cutoff <= z;
  const double cutoff = bnb->cutoff;
  if (int rc = bnb_node_reduced_try(bnb, in, status, &ls.reduced_tries))
    return heuristic_stop(bnb, rc);
  if (*status == RLX_INFEASIBLE) {
    ls.solved = false;  // the node's relaxation proves nothing of its own
    settled_node_flush(bnb, node, cutoff, ls);
  }
  return 0;
}

// The loop's tries at a solved node: the enumeration tries, the improvement
// step among them.
int serial_node_tries(bnbdata *bnb, int node, int *status, const node_cut_out &co,
                      loop_state &ls) {
  return node_enum_tries(bnb, node, status, co, ls);
}

// The caller's own dive in place of the loop's tries.
int caller_dive(bnbdata *bnb, int node, int *status, const node_cut_out &co, loop_state &ls) {
  bnb_dive_io io;
  io.nbinfree = co.nbinfree, io.ngen = co.ngen, io.ncont = co.ncont, io.nfixshift = co.nfixshift;
  io.enum_ok = co.enum_ok != 0;
  io.status = *status;
  if (int e = ls.dive(bnb, node, &ls.reduced_tries, &io)) return heuristic_stop(bnb, e);
  *status = io.status;
  if (!io.eval) ls.solved = false;
  if (io.new_dive) ls.flush = 1;
  return 0;
}

// The node cut loop on a solved relaxation; 0 or an error code.
int node_cut_loop(bnbdata *bnb, int node, int pass, int *status, node_cut_out *co, loop_state &ls) {
  const Node &u = bnb->pool.nodes[node];
  const int branch_col = (u.mod.kind == MOD_INT_UB || u.mod.kind == MOD_INT_LB) ? u.mod.index : -1;
  double step = 0;
  if (bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj) bnb_find_local_obj_step(bnb, &step);
  return check_sol_add_cuts(bnb, pass, status, co, ls.loop_timlim, step, branch_col);
}

// One node: move, poll, solve, judge. Returns an error code or 0.
int process_node(bnbdata *bnb, int node, int want_basis, loop_state &ls) {
  node_log(bnb, node, ls);
  int infeasible = -1;
  if (bnb->at_node >= 0 && bnb->at_node != node) {
    if (int rc = node_constructLP(bnb->at_node, node, bnb, &infeasible, 39)) return rc;
  } else if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) {
    return rc;
  }
  bnb->at_node = node;
  if (bnb->pool.nodes[node].bound >= bnb->cutoff) return finish_node(bnb, node);
  if (want_basis && node != bnb->root_node) {
    bnb_loadbasic_pool(bnb, node, 1);
    bnb_free_basic(bnb, node);
  }
  if (!ls.slave && bnb->branches > 0 && bnb->branches % ls.log_every == 0) {
    const int rc = print_banner(bnb, 0, 0, ls.loop_timlim);
    if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT) return rc;
  }
  if (int rc = stop_tests(bnb, ls)) return rc;
  if (ls.stop) return 0;
  ++bnb->branches;
  // The node being solved is out of the lists: its bound still bounds the search.
  bnb->node_obj_min = bnb->pool.nodes[node].bound;
  // A node is solved again when branching tightened it (every round fixes a
  // column, so the rounds are bounded by the integer count).
  int rc = -1;
  ls.stale_tries = 0;
  for (int again = 0; rc == -1 && again <= bnb->ip.nint + 1; ++again) {
    int status = RLX_INFEASIBLE;
    if (again > 0)
      if (int e = bnb_update_bounds_stack(bnb, bnb->dwork)) return e;
    if (infeasible <= 0 && again == 0) {
      int err = 0, tested = 0;
      const int cap = std::max(100000, 10 * bnb->lp.n);
      if (simple_check_prob(bnb, cap, 50, node, 0, &err, &tested) < 0) infeasible = 1;
      if (err) return err;
    }
    ls.solved = infeasible <= 0;
    if (ls.solved) {
      bnb_optimizeLP_node(bnb, &status, 4, bnb->pool.nodes[node].bound, 1, 1);
      if (int e = bnb_recheck_below_inherited(bnb, node, &status)) return e;
    }
    record_node_status(bnb, status);
    node_cut_out co{};
    if (status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL || status == RLX_UNRELIABLE) {
      if (int e = node_cut_loop(bnb, node, again + 1, &status, &co, ls))
        return heuristic_stop(bnb, e);
      // The point of a solved node that is the only open one is the
      // top-of-tree point the branching scores measure moves from.
      if ((status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) && bnb->open_nodes == 1)
        keep_top_point(bnb);
      if (co.tree_done) {
        // A rounding incumbent proved that nothing better remains.
        bnb->stop_reason = STOP_DONE;
        ls.stop = true;
        return finish_node(bnb, node);
      }
      if (int e = ls.dive ? caller_dive(bnb, node, &status, co, ls)
                          : serial_node_tries(bnb, node, &status, co, ls))
        return e;
    }
    rc = node_outcome(bnb, node, status, co, ls);
  }
  if (rc == -1) rc = 1;
  if (rc != 1) return rc;
  // An undecided node goes back once; a second failure in a row ends the loop.
  if (++ls.benign > 1 || bnb->open_nodes <= 1) {
    if (bnb->printlevel > 1) bnb_cb_log(bnb, "All active nodes are benign-error flagged.\n");
    return ZQERR_INTERNAL_ERROR;
  }
  bnb->pool.nodes[node].flags |= NODE_BENIGN | NODE_IN_LIST;
  bnb->dive[bnb->nlocal++] = node;  // retried at the next selection
  return 0;
}

constexpr int kReoptCutBit = 0x800;  // tree cut level bit that allows the top re-optimisation

// Top-of-tree re-optimisation, once per loop, when the objective's unit
// shows that the incumbent already lies a whole unit below the rounded
// bound of the tree. *finish: the tree is closed.
int top_reopt(bnbdata *bnb, loop_state &ls, int mode, bool *finish) {
  if (ls.reopt_done || bnb->obj_unit <= 0 || bnb->ntrees > 0 || !mode || bnb->lp.is_nonlinear ||
      !(bnb->cutlevel_tree & kReoptCutBit))
    return 0;
  const double s = bnb_sense(bnb), L = bnb_local_bound_obj(bnb, bnb->best_bound);
  const bool by_obj =
      bnb->bnb_status == BNB_INCUMBENT && (s * bnb->best_obj - L) / bnb->obj_unit <= -1;
  const bool by_cutoff = bnb->usecutoffobj > 1 && (s * bnb->cutoffobj - L) / bnb->obj_unit <= -1;
  if (!by_obj && !by_cutoff) return 0;
  ls.reopt_done = true;
  int solved = 0;
  if (int rc = bnb_do_reopt_top_tree(bnb, &solved)) return rc;
  if (solved) return *finish = true, 0;
  int settled = 0;
  if (int rc = bnb_try_lift_cut(bnb, &settled, -1, ls.loop_timlim)) return rc;
  if (settled) *finish = true;
  return 0;
}

// Top reduced-cost fixing between nodes: the root's reduced costs fix
// columns for the whole tree against the improvement target, and every
// incumbent lowers that target, whichever step found it (an integral node,
// a rounding at a node, strong branching, a nested search between nodes).
// Not all of them run the fixing themselves, so the loop runs it whenever
// the target differs from the one of the last fixing.
int top_redcost_step(bnbdata *bnb, loop_state &ls, bool *settled) {
  *settled = false;
  if (ls.slave || bnb_tree_empty(bnb)) return 0;
  // The fixing moves the working model to the root and back from where it
  // stands: at cur_node (a fathomed node moved it up to the surviving
  // ancestor, at_node may still name the node).
  bnb->at_node = bnb->cur_node;
  int ran = 0, done = 0;
  if (int rc = bnb_top_redcost_step(bnb, &ls.rc_value, &ls.rc_done, &ran, &done)) return rc;
  if (done) {
    bnb->stop_reason = STOP_DONE;
    ls.stop = true;
    *settled = true;
  }
  return 0;
}

}  // namespace

int bnb_top_redcost_step(bnbdata *bnb, double *last, int *has_last, int *ran, int *settled) {
  *ran = 0, *settled = 0;
  if (bnb->bnb_status != BNB_INCUMBENT || bnb->ip.nint <= 0) return 0;
  const double s = bnb_sense(bnb);
  double c = bnb->cutoff;
  if (bnb->usecutoffobj) c = std::fmin(c, s * bnb->cutoffobj);
  const double v = s * c;  // model sense, as the fixing records it
  const tight_state *t = tight_get(bnb);
  if ((t && t->has_root_cutoff && t->root_fix_cutoff == v) || (*has_last && *last == v)) return 0;
  *has_last = 1, *last = v, *ran = 1;
  if (bnb_rec_cost_fixing_ini(bnb, 1, nullptr) >= 0) return 0;
  // The root is empty below the target: nothing better than the incumbent.
  bnb_update_global_bound(bnb, nullptr, 0, 0, -1, s * bnb->best_obj, -1.0);
  *settled = 1;
  return 0;
}

namespace {

// Polls between nodes: progress callback and the last-incumbent time.
int between_nodes(bnbdata *bnb, loop_state &ls) {
  if (!ls.slave && bnb->model->cb_progress) {
    const int t = bnb_timelapsed(bnb, 5, 1, -1.0);
    if (t < 0) return bnb->stop_reason = STOP_INTERRUPT, ZQERR_USER_INTERRUPT;
    if (t > 0) return bnb->stop_reason = STOP_TIME, ZQERR_TIME_LIMIT;
  }
  if (bnb->lastsol_timlim > -1 && bnb->has_incumbent > 0 &&
      bnb_seconds_since(bnb->last_sol_time) >= bnb->lastsol_timlim) {
    bnb->stop_reason = STOP_TIME, bnb->has_incumbent = 2;
    return ZQERR_TIME_LIMIT;
  }
  // The global bound is a scan of every open node: the best-bound rules,
  // which track it, rescan after a fiftieth of the open nodes were solved
  // (so a scan costs about fifty node visits, not a whole tree per node).
  const int rule = bnb->nodeselrule;
  const int every = (rule == 3 || rule == 4) ? std::clamp(bnb->open_nodes / 50, 1, 50) : 50;
  if (++ls.since_update >= every) {
    ls.since_update = 0;
    if (int rc = update_globalbound(bnb)) return rc;
  }
  return 0;
}

// The improvement heuristics between nodes, before the next selection:
// tree polishing from the stored solutions every so many branches, else the
// better-bound try when its schedule allows; the latter may hand the rest
// of the search to a nested search of the root's problem. With its own
// head (the parallel search's node step) the caller runs them itself.
int between_node_heuristics(bnbdata *bnb, loop_state &ls, int *finished) {
  if (ls.own_head) return 0;
  int err = 0;
  const int polished_at = bnb->polish_at;
  bnb->at_node = bnb->cur_node;  // where the working model stands
  if (submip::tree_polishing_step(bnb, &err), err) return heuristic_stop(bnb, err);
  if (ls.slave || bnb->polish_at != polished_at) return 0;
  ls.bb.L_rec = ls.sel.lp_solves_at_gain;  // the bound's last notable rise
  ls.bb.o_rec = ls.sel.open_at_gain;
  bool handover = false;
  if ((err = bnb_better_bound_step(bnb, &ls.bb, ls.mode, &handover)))
    return heuristic_stop(bnb, err);
  // One that does not settle the search leaves the tree to go on.
  if (handover) {
    int done = 0;
    if ((err = bnb_hand_over(bnb, &done))) return err;
    if (done) {
      ls.stop = true;
      *finished = 1;
    }
  }
  return 0;
}

}  // namespace

int bnb_improve_new_incumbent(bnbdata *bnb, double *seen_best) {
  if (bnb->bnb_status != BNB_INCUMBENT || bnb->best_obj == *seen_best) return 0;
  *seen_best = bnb->best_obj;
  if (bnb->col_class_count[0] <= 0 && bnb->col_class_count[1] <= 0) return 0;
  int found = 0;
  const int st = bnb_improve_incumbent(bnb, 2, &found);
  *seen_best = bnb->best_obj;
  return st == ZQERR_USER_INTERRUPT || st == ZQERR_TIME_LIMIT ? heuristic_stop(bnb, st) : 0;
}

// The loop state travels between node steps behind an opaque handle, so
// the parallel search can keep one per slave and copy it between slots.
struct bnb_step_state {
  loop_state ls;
};

bnb_step_state *bnb_step_begin(bnbdata *bnb, double loop_timlim) {
  auto *st = new (std::nothrow) bnb_step_state{};
  if (!st) return nullptr;
  st->ls = loop_state{{}, loop_timlim, bnb->is_nlp ? 50 : 200, 0, false, 0, 0, -1, 0, false, 0,
                      false, 0};
  st->ls.seen_best = bnb->best_obj;
  select_rule_init(bnb, st->ls.sel);
  bb_schedule_start(bnb, &st->ls.bb);
  bnb->in_tree = 1;
  bnb->skip_lp_check = 0;
  return st;
}

bnb_step_state *bnb_step_clone(const bnb_step_state *from, int slave) {
  auto *st = new (std::nothrow) bnb_step_state{*from};
  if (st) st->ls.slave = slave != 0, st->ls.stop = false;
  return st;
}

void bnb_step_assign(bnb_step_state *to, const bnb_step_state *from) { to->ls = from->ls; }

void bnb_step_set_mode(bnb_step_state *st, int mode, int own_head) {
  st->ls.mode = mode, st->ls.own_head = own_head != 0;
}

void bnb_step_set_dive(bnb_step_state *st, bnb_node_dive_fn fn) { st->ls.dive = fn; }

void bnb_step_free(bnb_step_state *st) { delete st; }

int bnb_node_step(bnbdata *bnb, bnb_step_state *st, int *finished) {
  loop_state &ls = st->ls;
  *finished = 0;
  ls.stop = false;
  if (int err = bnb_block_next_tree(bnb)) return err;
  if (bnb_tree_empty(bnb)) return *finished = 1, 0;
  if (bnb->incumbent_moves) {
    // The incumbent moved: the parked nodes are keyed against it again.
    if (heap_update_delay_pool_LB_val(&bnb->heap, &bnb->pool)) return ZQERR_OUT_OF_MEMORY;
    bnb->incumbent_moves = 0;
  }
  if (int err = bnb_improve_new_incumbent(bnb, &ls.seen_best)) return err;
  bnb_copy_counters(bnb);
  if (bnb->branch_limit >= 0 && bnb->model->mipsol &&
      bnb->model->mipsol->branch_count >= bnb->branch_limit)
    return ZQERR_BRANCH_LIMIT;
  ls.dive_nfrac = bnb_dive_mark_pass(bnb, ls.flush, ls.dive_nfrac);
  if (int err = between_node_heuristics(bnb, ls, finished)) return err;
  if (*finished) return 0;
  if (bnb_tree_empty(bnb)) return *finished = 1, 0;
  if (bnb_check_if_opt(bnb)) {
    bnb->stop_reason = STOP_DONE;
    return *finished = 1, bnb_prune_treebds(bnb);
  }
  bool closed = false;
  // The working model stands at cur_node: a fathomed node moved it up to
  // the surviving ancestor, at_node may still name the node (the selection
  // takes cur_node as well).
  bnb->at_node = bnb->cur_node;
  if (int err = top_reopt(bnb, ls, ls.mode, &closed)) return err;
  if (closed) {
    bnb->stop_reason = STOP_DONE;
    return *finished = 1, bnb_prune_treebds(bnb);
  }
  int want_basis = 0;
  if (int err = bnb_selectNode(bnb, ls.flush, &want_basis)) return err;
  ls.flush = 0;
  const int node = bnb->cur_node;
  // A selection that leaves the dive list empty with more nodes open counts
  // as a backtrack.
  if (bnb->nlocal == 0 && bnb->open_nodes > 1) ++ls.backtracks;
  ls.dive_nfrac = bnb_dive_mark_selected(bnb, node, ls.dive_nfrac);
  int err = process_node(bnb, node, want_basis, ls);
  bnb->node_obj_min = BNB_INF;
  if (err) return err;
  if (ls.stop) return *finished = 1, 0;
  // The pooled objective-bound cut follows the best bound.
  if ((err = bnb_objcut_step(bnb))) return err;
  if ((err = bnb_test_local_pool(bnb, 100))) return err;
  if ((err = select_rule_pass(bnb, ls.sel))) return err;
  bool settled = false;
  if ((err = top_redcost_step(bnb, ls, &settled))) return err;
  if (settled) return *finished = 1, 0;
  if ((err = approx_stop_test(bnb, ls, true))) return err;
  if (ls.stop) return *finished = 1, 0;
  if ((err = between_nodes(bnb, ls))) return err;
  if ((err = bnb_block_next_tree(bnb))) return err;
  if (bnb_tree_empty(bnb)) *finished = 1;
  return 0;
}

int bnb_step_end(bnbdata *bnb, bnb_step_state *st, int err) {
  const bool stopped = st && st->ls.stop;
  if (!err && !stopped && bnb_tree_empty(bnb)) bnb->stop_reason = STOP_DONE;
  // Pending bound changes reach the model on every way out; the closing
  // sequence then gives the model its bounds as loaded.
  if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork); rc && !err) err = rc;
  bnb->in_tree = 0;
  if (err || !bnb_tree_empty(bnb)) return err;
  const double s = bnb_sense(bnb);
  double b = std::fmax(bnb->cutoff, bnb->best_bound);
  if (bnb->bnb_status == BNB_INCUMBENT) b = std::fmax(b, s * bnb->best_obj);
  bnb->best_bound = std::fmin(bnb->outer_bound, b);
  return 0;
}

int bnb_loop(bnbdata *bnb, int mode, int handover_mode, double loop_timlim) {
  (void)handover_mode;
  bnb_step_state *st = bnb_step_begin(bnb, loop_timlim);
  if (!st) return ZQERR_OUT_OF_MEMORY;
  st->ls.mode = mode;
  int err = bnb_print_iplog(bnb), finished = 0;
  while (!err && !finished) err = bnb_node_step(bnb, st, &finished);
  err = bnb_step_end(bnb, st, err);
  bnb_step_free(st);
  return err;
}
