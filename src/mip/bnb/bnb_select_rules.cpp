// Adaptive node-selection rules of the serial loop. While the dive and
// backtrack lists are empty the loop asks set_node_select_rule whether to
// change the comparator of the heap: too many open nodes switch to the
// largest-bound order until the tree shrinks again (the active-node
// switchover), and under the default rule the search alternates between
// best-bound (rule 3) and best-estimate (rule 5) ordering by how the bound and
// the incumbent progress. bnb_test_local_pool ends dives that run too long by
// handing both lists to the heap.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_internal.h"
#include "tarvo.h"

node_cmp_fn bnb_rule_comparator(int rule) {
  switch (rule) {
    case 1:
      return node_depthfirst_smallestBound;
    case 2:
      return node_largestBound;
    case 5:
    case 6:
      return node_bestEstimate;
    case 7:
      return node_worstEstimate;
    default:
      return node_smallestBound;
  }
}

namespace {

int install(bnbdata *bnb, node_cmp_fn cmp) {
  bnb->node_cmp = cmp;
  return heap_crossover(&bnb->heap, cmp, &bnb->pool) ? ZQERR_OUT_OF_MEMORY : 0;
}

double incumbent_gap(const bnbdata *bnb) {
  const double s = bnb_sense(bnb);
  double v;
  if (bnb->bnb_status == BNB_INCUMBENT)
    v = bnb->best_obj;
  else if (bnb->usecutoffobj > 1)
    v = bnb->cutoffobj;
  else
    return 0.0;
  return std::fabs(v - bnb->best_bound * s) / (std::fabs(v) + 1);
}

// Rule 5 back to rule 3 (step 5); 1 on a switch.
int back_to_best_bound(bnbdata *bnb, select_rule_state &st, double g, int *err) {
  const int H = bnb->heap.count + std::max(bnb->heap.delay_count, 0);
  const int D = bnb->lp_solves - std::max(bnb->lp_solves_at_incumbent, st.lp_solves_at_switch);
  const int E = bnb->lp_solves - std::max(st.lp_solves_at_gain, st.lp_solves_at_switch);
  const int N = std::max(1000, bnb->ip.nint), open = bnb->open_nodes;
  const bool S = H >= 2 * bnb->heap_mark || (D >= 4 * N && st.gap_at_switch > g) ||
                 (D >= N && st.min_open < open && open < 100) ||
                 ((open < 100 || open > std::max(1000, 10 * st.min_open)) &&
                  D >= std::max(10000, bnb->ip.nint)) ||
                 (st.calls_since_switch > 100 && D >= 10000);
  const bool back =
      bnb->branches - st.branches_at_switch > 5000 ||
      (S && st.switch_count > 0 &&
       ((st.min_open < open - 10 && open < 10000) || (st.min_open < open - 50 && open > 10000))) ||
      (E > 10000 && D > 10000 && 50 * (H - bnb->heap_mark) < E) ||
      (st.switch_count == 0 && D >= std::max(10000, bnb->ip.nint));
  if (!back) return 0;
  *err = install(bnb, st.exact_bound ? node_smallestBound : node_smallestBound2);
  st.rule = 3;
  return 1;
}

// Rule 3 to rule 5 (step 6); 1 on a switch.
int to_estimate(bnbdata *bnb, select_rule_state &st, double g, int *err) {
  const int open = bnb->open_nodes, used = bnb->pool.used;
  if (bnb->branches - st.branches_at_switch <= 2000) return 0;
  if (g > 0 && g <= 0.005 && used <= 200000 && open <= 20000) return 0;
  node_cmp_fn cmp;
  if (used > 500000 && open > 7500) {
    cmp = node_largestBound;
  } else {
    if ((g > 0.0001 && open <= 5000 && used <= 100000) || (g <= 0.0001 && open <= 20000) ||
        bnb->lp_solves < st.lp_solves_at_switch + 1000)
      return 0;
    const int M = std::max(st.lp_solves_at_gain, st.lp_solves_at_switch);
    if (bnb->lp_solves < M + 10000 && used > 300000 && open > 10000)
      cmp = node_largestBound;
    else if (bnb->lp_solves < M + 4000)
      return 0;
    else
      cmp = open <= 5000 && bnb->pool.capacity <= 100000 ? node_bestEstimate : node_largestBound;
  }
  *err = install(bnb, cmp);
  st.rule = 5;
  return 1;
}

}  // namespace

void select_rule_init(bnbdata *bnb, select_rule_state &st) {
  st = select_rule_state{};
  st.rule = bnb->nodeselrule == 4 ? 3 : (bnb->nodeselrule == 6 ? 5 : bnb->nodeselrule);
  st.min_open = -1;
  st.lp_solves_at_gain = st.lp_solves_at_switch = bnb->lp_solves;
  st.gap_at_switch = 0.1;
  st.branches_at_switch = bnb->branches;
  st.ref_bound = bnb->best_bound;
}

int set_node_select_rule(bnbdata *bnb, select_rule_state &st, int *err) {
  *err = 0;
  bnb->pool.ref_bound = bnb->best_bound;
  const double g = incumbent_gap(bnb);
  if (bnb->saved_selrule == -1 && bnb->node_cmp != node_largestBound &&
      bnb->anodes_switch_df >= 0 && bnb->open_nodes > bnb->anodes_switch_df) {
    *err = install(bnb, node_largestBound);
    bnb->saved_selrule = st.rule;
    st.rule = 1;
    return 0;
  }
  if (bnb->saved_selrule != -1 && st.rule == 1 && bnb->anodes_switch_df >= 0) {
    if (10 * bnb->open_nodes < 9 * bnb->anodes_switch_df) {
      st.rule = bnb->saved_selrule;
      bnb->saved_selrule = -1;
      *err = install(bnb, bnb_rule_comparator(st.rule));
    }
    return 0;
  }
  if (!((bnb->nodeselrule == 4 || bnb->nodeselrule == 6) &&
        (bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 1)))
    return 0;
  if (st.rule == 5) return back_to_best_bound(bnb, st, g, err);
  if (st.rule == 3) return to_estimate(bnb, st, g, err);
  return 0;
}

// Bookkeeping of the loop around a call (steps 37 and 39 of the loop).
int select_rule_pass(bnbdata *bnb, select_rule_state &st) {
  const double tol = std::fmax(bnb->open_nodes >= 20000 ? 0.01 : 1e-4, bnb->relopttol);
  if (st.rule == 3 && bnb->nodeselrule == 4 &&
      bnb->best_bound > st.ref_bound + tol * (std::fabs(bnb->best_bound) + 1)) {
    st.lp_solves_at_gain = bnb->lp_solves;
    st.open_at_gain = bnb->open_nodes;
    st.ref_bound = bnb->best_bound;
  }
  if (bnb->nlocal > 0 || bnb->nbacktrack > 0) return 0;
  ++st.calls_since_switch;
  st.min_open = st.min_open < 0 ? bnb->open_nodes : std::min(st.min_open, bnb->open_nodes);
  int err = 0;
  if (set_node_select_rule(bnb, st, &err) == 1) {
    st.min_open = bnb->open_nodes;
    st.lp_solves_at_switch = bnb->lp_solves;
    // The switch is also a record of the bound: the better-bound schedule
    // measures its stale-bound and shrinking-tree tests from here.
    st.lp_solves_at_gain = bnb->lp_solves;
    st.open_at_gain = bnb->open_nodes;
    st.branches_at_switch = bnb->branches;
    st.gap_at_switch = std::fabs(bnb->best_obj - bnb->best_bound * bnb_sense(bnb)) /
                       ((std::fabs(bnb->best_obj) + 1) * 3);
    st.calls_since_switch = 0;
    bnb->heap_mark = bnb->open_nodes;
    ++st.switch_count;
    st.ref_bound = bnb->best_bound;
    if (st.rule == 3) st.exact_bound = !st.exact_bound;
  }
  return err;
}

int bnb_test_local_pool(bnbdata *bnb, int limit) {
  const bool too_long = bnb->dive_length > 10 * limit ||
                        (bnb->dive_length > limit && bnb->bnb_status == BNB_INCUMBENT &&
                         bnb->lp_solves - bnb->lp_solves_at_incumbent > limit);
  if (!too_long) return 0;
  auto to_heap = [&](int node) {
    bnb->pool.nodes[node].flags &= static_cast<uint8_t>(~NODE_IN_LIST);
    return heap_insert(&bnb->heap, node, &bnb->pool);
  };
  while (bnb->nlocal > 0)
    if (to_heap(bnb->dive[--bnb->nlocal])) return ZQERR_OUT_OF_MEMORY;
  while (bnb->nbacktrack > 0)
    if (to_heap(bnb->backtrack[--bnb->nbacktrack])) return ZQERR_OUT_OF_MEMORY;
  bnb->dive_length = 0;
  return 0;
}
