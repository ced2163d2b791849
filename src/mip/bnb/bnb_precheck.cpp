// Node pre-check (simple_check_prob): run before a node's relaxation is
// solved, it rejects a node whose integer bounds cross, applies what the
// node's own branching implies (GUB-cover and conflict-graph fixing of the
// branched binary), and tightens the integer bounds over the rows in up to
// eleven rounds, each followed by a row infeasibility test and dual fixing
// from the root's and the last trusted reduced costs. A node it proves
// infeasible is never solved. The work runs near the top of the tree, on the
// first node of a dive and every `period`-th node of a long dive, and is
// skipped while the node pool is crowded, so that deep dives stay cheap.
#include <algorithm>

#include "mip/bnb/bnb_internal.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"

namespace {

// Bits of the tree presolve level that switch the pre-check on.
constexpr int kPreTighten = 0x2;
constexpr int kPreDual = 0x20;
constexpr int kPreFixing = 0x80;

// Working arrays of one call, carved out of the record's int work area.
struct precheck_work {
  int *rowmark;  // [nrows] row marks of the infeasibility test
  int *lomark;   // [nint] node markers of lower bounds, or null
  int *upmark;   // [nint] node markers of upper bounds, or null
  int *colwork;  // work area of the tightening
};

bool bin_entries_crowded(const bnbdata *bnb) {
  const int used = bnb->pool.bin_used;
  return used >= 1000000 && used / (bnb->open_nodes + 1) >= 100;
}

bool nodes_crowded(const bnbdata *bnb) {
  const int used = bnb->pool.used;
  return used >= 500000 && used / (bnb->open_nodes + 1) >= 50;
}

int row_test(bnbdata *bnb, precheck_work &w) {
  return bnb_test_infeas_rows(bnb, &bnb->lp, w.rowmark, bnb->lb, bnb->ub, 0, bnb->feas_tol,
                              bnb->zero_tol);
}

// Fixing implied by the branched column of the node. Returns the fixings
// found (g), negative when the node is infeasible; *err takes an error.
int branch_fixing(bnbdata *bnb, int node, int *err) {
  const Node &nd = bnb->pool.nodes[node];
  if (nd.mod.kind != MOD_INT_UB && nd.mod.kind != MOD_INT_LB) return 0;
  if (!(bnb->prelevel_tree & kPreFixing)) return 0;
  const int o = nd.mod.index;
  int count = 0, g = 0;
  if (bnb->colrow_work && bnb->colrow_work[o] != 0) {
    *err = gub_fixing(bnb, o, bnb_is_tree_root(bnb, node) ? -1 : node, &g);
    count += std::max(g, 0);
    if (*err || g < 0) return std::min(g, 0);
  }
  if (bnb->lb[o] == 0.0 && bnb->ub[o] == 1.0 && g >= 0) {
    *err = bnb_cgraph_fixing(bnb, o, bnb->iwork, bnb->cur_node, &g, bnb->lb, bnb->ub, nullptr,
                             nullptr, nullptr, nullptr);
    if (g > 0) count += g;
    if (*err || g < 0) return std::min(g, 0);
  }
  return count;
}

// Dual fixing from the root reduced costs (A) and the last trusted ones (B).
// Returns the fixings, negative when the node is infeasible.
int dual_fixing(bnbdata *bnb, precheck_work &w, bool with_root) {
  int count = 0;
  if (with_root && bnb->have_root_data && bnb->root_dj) {
    const tight_state *t = tight_get(bnb);
    if (t && t->root_dual_ok) {
      const int r = bnb_try_fixe_on_tree_use_dual(bnb, bnb->root_dj, bnb->cur_node, w.lomark,
                                                  w.upmark, t->root_dual_obj);
      if (r < 0) return r;
      count += r;
    }
  }
  if (bnb->rc_kept && bnb->rc_saved) {
    const int r = bnb_try_fixe_on_tree_use_dual(bnb, bnb->rc_saved, bnb->cur_node, w.lomark,
                                                w.upmark, bnb->rc_dualobj);
    if (r < 0) return r;
    count += r;
  }
  return count;
}

// Rounds of integer bound tightening with row tests and dual fixing.
// *tested_clean says on return whether the last row test passed with no
// bound moved after it (the caller enters with a passed test): a test of the
// same bounds and activities would then give the same answer.
int tighten_rounds(bnbdata *bnb, int node, int node_cap, precheck_work &w, bool *tested_clean) {
  const bool root = bnb_is_tree_root(bnb, node);
  const int t = root ? -1 : node;
  const bool limit_work = node_cap >= 0 && node_cap < bnb->pool.used;
  int count = 0;
  if (const int r = dual_fixing(bnb, w, true); r < 0) return r;
  else
    count += r, *tested_clean = *tested_clean && r == 0;
  for (int round = 0; round < 11; ++round) {
    const int E = bnb_ip_tighing(bnb, t, limit_work ? 1 : 0, nullptr, w.rowmark, w.colwork, bnb->lb,
                                 bnb->ub, bnb->dwork, w.lomark, w.upmark);
    if (E < 0) return E;
    if (E < 1) break;
    count += E;
    if (E > std::max(50, bnb->lp.m / 10))
      bnb->start_state = START_NONE;  // many changes: solve cold
    if (const int r = row_test(bnb, w); r < 0) return r;
    // the root's reduced costs once after the first round, the last ones every round
    if (const int r = dual_fixing(bnb, w, round == 0); r < 0) return r;
    else
      count += r, *tested_clean = r == 0;
  }
  return count;
}

}  // namespace

int simple_check_prob(bnbdata *bnb, int node_cap, int period, int node, int force, int *err,
                      int *tested) {
  *tested = 0;
  *err = 0;
  ipdata &ip = bnb->ip;
  for (int k = 0; k < ip.nint; ++k)
    if (ip.iub[k] < ip.ilb[k]) return -1;
  if (!(bnb->prelevel_tree & (kPreTighten | kPreDual | kPreFixing))) return 0;
  const int m = bnb->lp.m;
  precheck_work w{bnb->iwork, nullptr, nullptr, bnb->iwork + m};
  const int depth = node >= 0 ? bnb->pool.nodes[node].depth : 0;
  const bool in_period = period > 0 && bnb->dive_length % period == 0;
  int count = 0, g = 0;
  if (node >= 0 && (force || depth <= 9 || in_period) && !bin_entries_crowded(bnb)) {
    g = branch_fixing(bnb, node, err);
    if (*err || g < 0) return std::min(g, 0);
    count += g;
    if (int rc = bnb_update_bounds_stack(bnb, nullptr)) return *err = rc, 0;
  }
  const bool near_top =
      bnb->dive_length == 1 || force || g > 0 || (node >= 0 && depth < 10) || in_period;
  // The closing row test is left out when the rounds end on a passed test
  // with no bound moved since (most nodes: the rounds find nothing).
  bool tested_clean = false;
  if (near_top && !nodes_crowded(bnb) && !bin_entries_crowded(bnb)) {
    *tested = 1;
    if (const int r = row_test(bnb, w); r < 0) return r;
    if (ip.nbin < ip.nint && node >= 0 && !bnb_is_tree_root(bnb, node)) {
      w.lomark = bnb->iwork + m;
      w.upmark = w.lomark + ip.nint;
      w.colwork = w.upmark + ip.nint;
      if (bnb_setup_node_markers(bnb, bnb->cur_node, w.lomark, w.upmark, nullptr, 0, 1, 0) < 0)
        return -1;
    }
    tested_clean = true;
    const int r = tighten_rounds(bnb, node, node_cap, w, &tested_clean);
    bnb_update_bounds_stack(bnb, nullptr);
    if (r < 0) return r;
    count += r;
  }
  if (tested_clean) return count;
  const int r = row_test(bnb, w);
  return r < 0 ? r : count;
}
