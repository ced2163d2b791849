// Insertion of the simple bounds a separation pass derived.
//
// One-term cuts are not filed as rows: they become bounds of single columns
// in the pass's derived-bound list. insert_simple_bounds applies that list
// to the search: continuous bounds are recorded (and sent to the working
// model when they fix the column, meet the other bound, or belong to a
// column with integral values), integer bounds go through the search's bound
// changes (kept inside the int range of the integer bounds), binaries fixed
// here are propagated through the conflict graph, the right-hand sides net
// of fixed columns follow the columns this call fixes, and the slack bounds
// of the rows are refreshed at the end.
//
// Below the top node the list only tightens the node's own integer bounds
// (undone with the node): moving the tree-wide bounds there leaves the other
// open nodes with integer bounds looser than the tree-wide ones, which the
// node tightening does not expect, and a node may hold bounds that the
// separation at that node could not see. Continuous bounds are left alone
// there for the same reason.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kIntTop = 2147483645.0;      // integer upper sentinel: no bound
constexpr double kIntBottom = -2147483646.0;  // integer lower sentinel: no bound

// An integer bound as the search stores it: lower bounds rounded up, upper
// bounds down, clamped to the sentinels before the conversion.
int64_t int_bound(double h, bool upper) {
  double v = upper ? std::floor(h + 1e-9) : std::ceil(h - 1e-9);
  v = std::fmin(std::fmax(v, kIntBottom), kIntTop);
  return static_cast<int64_t>(v);
}

double cost_of(const bnbdata *bnb, int j) {
  return bnb->model && bnb->model->cost ? bnb->model->cost[j] : 0.0;
}

// A continuous column's new bound (upper or lower); true when the column is
// now fixed.
void continuous_bound(bnbdata *bnb, int j, double h, bool upper) {
  double &l = bnb->lb[j], &u = bnb->ub[j];
  const double tz = std::fmin(bnb->zero_tol, 1e-8), tf = std::fmax(1e-5, bnb->feas_tol);
  const double other = upper ? l : u, cur = upper ? u : l;
  if (upper ? !(h < cur) : !(h > cur)) return;  // only tightenings
  const double big_cost = std::fabs(cost_of(bnb, j));
  auto set_side = [&](double v, bool send) {
    if (upper) {
      lpdata_update_row_lp_ubound(&bnb->lp, j, u, v);
      u = v;
      if (send) bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v);
    } else {
      lpdata_update_row_lp_lbound(&bnb->lp, j, l, v);
      l = v;
      if (send) bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v);
    }
  };
  auto fix_at = [&](double v) {
    lpdata_update_row_lp_lbound(&bnb->lp, j, l, v);
    lpdata_update_row_lp_ubound(&bnb->lp, j, u, v);
    l = u = v;
    if (upper) bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v);
    else bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v);
  };
  const bool small_other = upper ? (other == 0.0 && h < std::fmin(bnb->feas_tol, 1e-7))
                                 : (h == 0.0 && other < std::fmin(bnb->feas_tol, 1e-7));
  if (h == other) {
    set_side(h, true);
  } else if (small_other && big_cost > 1e8) {
    fix_at(0.0);
  } else if (std::fabs(other - h) <= (std::fabs(h) + 1) * tz && std::fabs(other - h) <= 1e-5 &&
             big_cost < 1e8) {
    fix_at((h + other) / 2);
  } else if ((bnb->lp.colflags[j] & COLF_IMPLINT) && std::fabs(h) < 1e8) {
    set_side(h, true);
  } else if (upper ? h < u - tf : h > l + tf) {
    set_side(h, false);
  }
}

// An integer column's new bound; -1 when its bounds cross, 1 when applied.
int integer_bound(bnbdata *bnb, int j, double h, bool upper) {
  const int k = bnb->ip.intmap[j];
  if (upper ? !(h < bnb->ub[j]) : !(h > bnb->lb[j])) return 0;
  modification mod{};
  mod.index = j;
  mod.kind = upper ? MOD_INT_UB : MOD_INT_LB;
  mod.old_value = upper ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  mod.new_value = int_bound(h, upper);
  int crossed = 0;
  if (upper ? upperbound_apply(&mod, bnb, 0, 0, &crossed)
            : lowerbound_apply(&mod, bnb, 0, 0, &crossed))
    return 0;
  if (upper) bnb->ub[j] = bnb->ip.iub[k];
  else bnb->lb[j] = bnb->ip.ilb[k];
  return bnb->ip.iub[k] < bnb->ip.ilb[k] || crossed ? -1 : 1;
}

// An integer column's bound at a node below the top: only the node's own
// bound moves, and only when the new one is tighter; -1 when the node's
// bounds cross, 1 when applied.
int node_integer_bound(bnbdata *bnb, int j, double h, bool upper) {
  const int k = bnb->ip.intmap[j];
  const int64_t v = int_bound(h, upper);
  const int64_t cur = upper ? bnb->ip.iub[k] : bnb->ip.ilb[k];
  if (upper ? !(v < cur) : !(v > cur)) return 0;
  modification mod{};
  mod.index = j;
  mod.kind = upper ? MOD_INT_UB : MOD_INT_LB;
  mod.old_value = cur;
  mod.new_value = v;
  int crossed = 0;
  if (upper ? upperbound_apply(&mod, bnb, 0, 0, &crossed)
            : lowerbound_apply(&mod, bnb, 0, 0, &crossed))
    return 0;
  return bnb->ip.iub[k] < bnb->ip.ilb[k] || crossed ? -1 : 1;
}

// The list below the top node: node integer bounds only.
int insert_node_bounds(cut_ctx *ctx, const bound_list *bl) {
  bnbdata *bnb = ctx->bnb;
  int applied = 0;
  for (int t = 0; t < bl->bound_count; ++t) {
    const int key = bl->key[t];
    const bool upper = key >= 0;
    const int j = upper ? key : ~key;
    if (j < 0 || j >= bnb->lp.n || bnb->ip.intmap[j] < 0) continue;
    const int r = node_integer_bound(bnb, j, bl->value[t], upper);
    if (r < 0) return -1;
    applied += r;
  }
  return applied;
}

void net_out(const bnbdata *bnb, int j, double *row_rhs) {
  const lmat *ac = bnb->lp.acol;
  const double v = bnb->lb[j];
  if (!ac || v == 0.0) return;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    row_rhs[ac->indices[p]] -= ac->values[p] * v;
}

}  // namespace

int insert_simple_bounds(cut_ctx *ctx, const bound_list *bl, double *row_rhs) {
  if (ctx->cur_depth > 0) return insert_node_bounds(ctx, bl);
  bnbdata *bnb = ctx->bnb;
  int nfixed = 0;
  bool infeasible = false;
  for (int t = 0; t < bl->bound_count; ++t) {
    const int key = bl->key[t];
    const bool upper = key >= 0;
    const int j = upper ? key : ~key;
    if (j < 0 || j >= bnb->lp.n) continue;
    const double h = bl->value[t];
    const bool was_fixed = bnb->lb[j] == bnb->ub[j];
    const bool was_binary = bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0;
    if (bnb->ip.intmap[j] < 0) {
      continuous_bound(bnb, j, h, upper);
    } else {
      const int r = integer_bound(bnb, j, h, upper);
      if (r < 0) infeasible = true;
      if (r > 0 && bnb->lb[j] == bnb->ub[j]) {
        ++ctx->fixed_int_count;
        if (was_binary) {
          // The closure's fixings hold for the whole search, as the entry's
          // own: they reach the working model and the tree-wide bounds, not
          // the integer bounds alone (a column fixed there only kept its
          // range in the relaxation, whose point then stayed fractional in
          // a fixed column and left the top node undecided).
          int more = 0;
          tight_state *ts = tight_get(bnb);
          bnb_cgraph_fixing(bnb, j, ts ? ts->cg_queue : nullptr, -1, &more, bnb->lb, bnb->ub,
                            nullptr, nullptr, nullptr, nullptr);
          if (more < 0) return -1;
          ctx->fixed_int_count += more;
          nfixed += more;
        }
      }
    }
    // Only the column this entry fixed leaves the net right-hand sides.
    if (!was_fixed && bnb->lb[j] == bnb->ub[j]) {
      ++nfixed;
      if (row_rhs) net_out(bnb, j, row_rhs);
    }
  }
  if (nfixed > 0 && row_rhs) {
    // Columns fixed by the conflict graph leave them too: recomputed once.
    for (int i = 0; i < bnb->lp.m; ++i) row_rhs[i] = bnb->rhs[i];
    for (int j = 0; j < bnb->lp.n; ++j)
      if (bnb->lb[j] == bnb->ub[j]) net_out(bnb, j, row_rhs);
  }
  bnb_set_slack_bounds(bnb, bnb->lb, bnb->ub, 1);
  return infeasible ? -1 : bl->bound_count + nfixed;
}
