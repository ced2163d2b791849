// Opening the tree and the method rules of the relaxation solves.
//
// bnb_init_loop runs once, after the root: it creates the node pool, the
// basis pool and the heap of the node rule in force, and the root node,
// which waits alone in the dive list. A search split into independent trees
// gets one root and one heap per tree; the first root is taken first, the
// others wait in their heaps. bnb_init_Pseudo_cost seeds every integer
// column's pseudo-costs from the root data (the objective change per unit
// down and up the root recorded, when it kept them), else from the
// relaxation's reduced costs, and clears the counts and the history; the
// marks of the sides already observed stay.
//
// Every relaxation solve asks init_opt_loop once which simplex method, and
// whether the barrier, suits this solve: a top solve (no usable basis) goes
// by MIP_TOPOPT and the model's shape, a node solve by MIP_REOPT. Before each
// attempt, init_optimizeLP turns that choice into the attempt's method and
// writes the solver settings it needs (cold start for top solves, LP
// presolve level, scaling and pricing) into the working model; the
// relaxation-solve call puts every one of them back when it ends. Scaling is
// switched off for the rest of the search once too many answers needed a
// check, since those checks are mostly caused by badly rescaled answers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/small/simple_enum.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// The simple enumerator's structure test on the search's model.
bool simple_enum_admits(bnbdata *bnb) {
  if (!bnb->lp.acol || !bnb->lp.arow || !bnb->lp.rowflags || !bnb->lp.colflags) return false;
  std::vector<int> work(static_cast<size_t>(bnb->lp.n + bnb->lp.m));
  int nfree = 0;
  return bnb_check_if_simple_enum(bnb, &nfree, work.data(), work.data() + bnb->lp.n) == 1;
}

node_cmp_fn comparator_of(int rule) { return bnb_rule_comparator(rule); }

// Root of tree t (or the single tree): a free node without parent, bound
// -1e30. Returns the node or -1 when none could be had.
int new_root(bnbdata *bnb) {
  NodePool &p = bnb->pool;
  int root = -1;
  if (node_get_freeNode(&p, &root)) return -1;
  node_initialize(&p, root, -1, 0);
  p.nodes[root].mod = modification{};
  p.nodes[root].bound = -BNB_INF;
  return root;
}

int open_single_tree(bnbdata *bnb) {
  NodePool &p = bnb->pool;
  const int root = new_root(bnb);
  if (root < 0) return ZQERR_OUT_OF_MEMORY;
  bnb->node_cmp = comparator_of(bnb->nodeselrule);
  if (heap_initialize(&bnb->heap, bnb->node_cmp, bnb_heap_key, bnb->localbranchnum))
    return ZQERR_OUT_OF_MEMORY;
  bnb->root_node = root;
  bnb->dive[0] = root;
  bnb->nlocal = 1;
  p.nodes[root].flags |= NODE_IN_LIST;
  bnb->nbacktrack = 0;
  bnb->open_nodes = 1;
  return 0;
}

int indep_heap_key(void *owner, int node, NodePool *pool) {
  (void)node;
  (void)pool;
  return bnb_cal_LB_val_indep(static_cast<bnbdata *>(owner));
}

// One root and one heap per independent tree. The first tree's root goes
// to the dive list and its heap is the search's own; every other root waits
// in its tree's heap until the block search reaches that tree.
int open_independent_trees(bnbdata *bnb) {
  NodePool &p = bnb->pool;
  if (!bnb->tree_root || !bnb->tree_heaps) return ZQERR_OUT_OF_MEMORY;
  bnb->node_cmp = comparator_of(bnb->nodeselrule);
  if (heap_initialize(&bnb->heap, bnb->node_cmp, indep_heap_key, bnb->localbranchnum))
    return ZQERR_OUT_OF_MEMORY;
  for (int t = 0; t < bnb->ntrees; ++t) {
    const int root = new_root(bnb);
    if (root < 0) return ZQERR_OUT_OF_MEMORY;
    bnb->tree_root[t] = root;
    if (t == 0) {
      p.nodes[root].flags |= NODE_IN_LIST;
      continue;
    }
    if (heap_initialize(&bnb->tree_heaps[t], bnb->node_cmp, indep_heap_key, bnb->localbranchnum))
      return ZQERR_OUT_OF_MEMORY;
    if (heap_insert(&bnb->tree_heaps[t], root, &p)) return ZQERR_OUT_OF_MEMORY;
    p.nodes[root].flags |= NODE_IN_HEAP;
  }
  bnb->root_node = bnb->tree_root[0];
  bnb->dive[0] = bnb->tree_root[0];
  bnb->nlocal = 1;
  bnb->nbacktrack = 0;
  bnb->open_nodes = bnb->ntrees;
  if (bnb->tree_bound) p.ref_bound = bnb->tree_bound[0];
  return bnb_block_mode_begin(bnb);
}

// ---- init_opt_loop -----------------------------------------------------------------

bool has_quadratic(const lpdata &lp) { return lp.nqc > 0; }
bool has_cones(const lpdata &lp) {
  return lp.ncone > 0 || lp.nposd > 0 || lp.nconemem > 0 || lp.nposdmem > 0;
}

// The size rule of a top solve under MIP_TOPOPT 0: true when the model's
// shape asks for the barrier.
bool size_rule_wants_barrier(const bnbdata *bnb) {
  const double n = bnb->lp.n, m = bnb->lp.m, Z = bnb->row_nnz, S = bnb->nshort_rows;
  const bool a = n <= 10 * m || m > 10000;
  const bool b = bnb->nlink < 1 || bnb->link_split_easy == 0 || bnb->link_flags != 0;
  const bool c = n <= 50 * m + 50;
  const bool d = m <= 10 * n || n > 2000;
  const bool e =
      m <= 3 * n || ((3 * S <= m || 50 * n < Z || m <= 10000) && (40 * n < Z || m <= 10000));
  if (!(a && b && c && d && e)) return true;
  if (m < 3 * n && Z <= 5 * n && std::min(m, n) > 10000) return true;
  return (n > 3 * m && Z > 40 * m && bnb->switchfac_sim_ipm_iter < 0) ||
         (m < 500 && 2.0 * bnb->ip.nbin > n && n > 7 * m + 7);
}

// Node solves stay on the primal simplex when the matrix or the costs are
// badly scaled (bits 1 and 16). Wide ranges of the right-hand sides and
// bounds (bits 2, 4 and 8) do not keep them there: a single upper bound of
// 1e12 sets bit 8 on mas76, whose nodes then took about 20 primal
// iterations each against 4 by the dual simplex from the parent's basis.
constexpr int kBadScaleMatrixOrCosts = 0x11;

bool badly_scaled(const bnbdata *bnb) {
  const ZQstats *st = bnb->model ? bnb->model->stats : nullptr;
  return st && (st->badscale & kBadScaleMatrixOrCosts) != 0;
}

// Step 2: switches of a top solve.
void top_switches(const bnbdata *bnb, int barrier_ok, int *dual_switch, int *barrier_switch,
                  int *method) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  bool rule_b = false;
  switch (bnb->topopt) {
    case 0:
      if ((4 * n < m && bnb->zero_tol > bnb->redcost_work) || 10 * n < m) *method = 1;
      else if (bnb->topopt_mode == 2) *dual_switch = 1;
      rule_b = size_rule_wants_barrier(bnb);
      break;
    case 1:
      break;
    case 2:
      *dual_switch = 1;
      break;
    case 3:
      if (bnb->topopt_mode == 2) *dual_switch = 1;
      rule_b = true;
      break;
    default:
      if (bnb->topopt_mode == 2) *dual_switch = 1;
      break;
  }
  if (rule_b && barrier_ok && (bnb->start_state != START_INSTALLED || bnb->reopt == 3))
    *barrier_switch = 1;
}

}  // namespace

bool bnb_is_top_solve(const bnbdata *bnb) {
  return bnb->start_state == START_NONE || bnb->start_state == START_INSTALLED ||
         bnb->start_state == START_TOP;
}

void init_opt_loop(bnbdata *bnb, int barrier_ok, int *dual_switch, int *barrier_switch,
                   int *barrier_chosen, int *method, int *alt_method) {
  const lpdata &lp = bnb->lp;
  *method = 2;
  const bool top = bnb_is_top_solve(bnb);
  if (top) {
    top_switches(bnb, barrier_ok, dual_switch, barrier_switch, method);
  } else {
    if (bnb->reopt != 1 && !badly_scaled(bnb)) *dual_switch = 1;
    if (barrier_ok && bnb->reopt == 3) *barrier_switch = 1;
  }
  const int rule = top ? bnb->topopt : bnb->reopt;
  if (lp.is_nonlinear && rule == 4) *method = 4, *alt_method = 1;
  if ((barrier_ok && has_quadratic(lp)) || has_cones(lp)) *barrier_switch = 1, *barrier_chosen = 1;
  else *barrier_chosen = *barrier_switch;
  if (!lp.is_nonlinear) {
    *method = 1;
  } else if ((!barrier_ok || !has_quadratic(lp) || lp.nlp_convex != 1) && !has_cones(lp)) {
    *method = 4, *alt_method = 1;
  }
  ZQsplexResetTime(bnb->model);
}

void init_optimizeLP(bnbdata *bnb, lp_run_settings &settings, int dual_switch, int barrier_switch,
                     int pricing_ok, int *method, int *not_top, int retry_mark) {
  ZQmodel *model = bnb->model;
  *method = 1;
  settings.concurrent_optmode = 0;
  model->SplexPam_->solver_restart = 0;
  *not_top = 0;
  settings.lp_prelevel = bnb->lp_prelevel;
  // Scaling: off for good once too many answers needed a check.
  const int N = bnb->lp_call_count, K = bnb->lp_check_count;
  bool scale_off = bnb->lp_flag2 == 2;
  if (!scale_off && (std::max(N, 20) < 2 * K || std::max(N, 500) < 3 * K))
    scale_off = true, bnb->lp_flag2 = 2;
  if (!scale_off && bnb->lp_flag2 == 0 && retry_mark == 0) settings.lp_scale = 1;
  else if (!scale_off && bnb->lp_flag2 == 1 && retry_mark == 0) settings.lp_scale = 2;
  else scale_off = true;
  if (scale_off) {
    // A solver copy built with scaling is rebuilt without it.
    if (model->glp_ && model->glp_->scale != 0) ZQfreeSolverMemory(model);
    settings.lp_scale = 0;
  }
  if (bnb->start_state == START_NONE || bnb->start_state == START_TOP)
    model->SplexPam_->solver_restart = 1;
  else *not_top = 1;
  if (dual_switch) *method = 2;
  if (*method == 1) {
    settings.splex_ppricing = -1;
  } else {
    const int n = bnb->lp.n, m = bnb->lp.m, q = n / (m + 1);
    settings.splex_dpricing = -1;
    if (pricing_ok && ((q > 10 && (m <= 1000 || q > 100)) || (10 * n < m && n <= 2000) ||
                       (m < 500 && n < 2 * bnb->ip.nbin && q > 7)))
      settings.splex_dpricing = 2;
  }
  if (barrier_switch) *method = 3;
}

int bnb_init_loop(bnbdata *bnb, int update_bound) {
  NodePool &p = bnb->pool;
  if (node_create_NodePool(&p, bnb->nodepool_init, bnb->printlevel, bnb->branchdir, bnb->ip.nbin,
                           bnb->model))
    return ZQERR_OUT_OF_MEMORY;
  p.int_index = bnb->ip.intmap;
  int result = 0;
  if (update_bound)
    result = bnb_update_global_bound(bnb, bnb->relax.x, 1, 0, 3, bnb_sense(bnb) * bnb->relax.obj,
                                     bnb->has_timlim ? bnb->timlim : -1.0);
  p.ref_bound = bnb->best_bound;
  p.owner = bnb;
  if (int rc = bnb_create_basis_pool(bnb)) return rc;
  const int rc = bnb->ntrees > 0 ? open_independent_trees(bnb) : open_single_tree(bnb);
  if (rc) return rc;
  bnb->cur_node = bnb->at_node = -1;
  bnb->dive_node = -1;
  if (bnb->model) ZQresetSlackCounter(bnb->model);
  // Whether the simple enumerator could settle the model from its
  // binary-range columns; the node cut rounds read the answer.
  bnb->simple_enum = simple_enum_admits(bnb) ? 1 : 0;
  bnb->polish_at = bnb->branches;
  return result;
}

void bnb_init_Pseudo_cost(bnbdata *bnb) {
  ipdata &ip = bnb->ip;
  if (!ip.pc_up || !ip.pc_dn) return;
  pcost_data &pc = bnb->tree.pc;
  const bool root = bnb->have_root_data && bnb->root_down && bnb->root_up;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (root) {
      ip.pc_dn[k] = std::fabs(bnb->root_down[j]);
      ip.pc_up[k] = std::fabs(bnb->root_up[j]);
    } else {
      const double d = bnb->relax.redcost ? std::fabs(bnb->relax.redcost[j]) : 0.0;
      ip.pc_up[k] = ip.pc_dn[k] = static_cast<float>(d);
    }
    if (ip.pc_count) ip.pc_count[k] = 0;
    if (pc.up_trials) pc.up_trials[k] = 0;
    if (pc.down_trials) pc.down_trials[k] = 0;
    if (pc.up_hist) pc.up_hist[2 * k] = pc.up_hist[2 * k + 1] = -1.0f;
    if (pc.down_hist) pc.down_hist[2 * k] = pc.down_hist[2 * k + 1] = -1.0f;
  }
}
