// Bounds implied by one strong-branching trial against the incumbent. The
// relaxation's value as a function of one column is convex, and its least
// value is the node's relaxation value z at the column's current value
// floor + f. A trial on one side gives the value at floor + 1 (up) or at
// floor (down); the line through the two points bounds the function from
// below further out, so beyond the point t where that line reaches the
// incumbent's value no better point exists: the column's upper bound drops
// to floor(t) (up side), or its lower bound rises to the ceiling of t (down
// side). The change is recorded in a node above the current one, or for the
// whole tree at the top node. The rule reads the search through its view
// and records the bound through the search record.
//
// z and f are those of the relaxation point, while the trials are solved
// within the node's present bounds. A step between the solve and the trials
// may tighten those bounds (the candidate fixing before branching does so
// without solving again); a point that still lies in them is optimal for the
// tighter box too, but one cut off by them says nothing of where the tighter
// problem's least value lies, and the line through it and a trial is no
// bound: the rule then makes no change.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/bnb/search_view.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kInf = 1e30;

// The reference value a better point must beat, minimisation sense; false
// when there is none.
bool reference_value(const search_view &sv, double *U) {
  if (*sv.bnb_status == BNB_INCUMBENT) {
    *U = sv.lp->objsign * *sv.best_obj;
    return true;
  }
  if (*sv.cutoff < 1e30) {
    *U = *sv.cutoff;
    return true;
  }
  return false;
}

// Records the new bound of column j (upper or lower) for node's subtree, or
// for the whole tree at the top node. At the top node the change goes
// through the bound-list recorder, which follows a binary fixed this way
// through the conflict graph when the tree presolve level asks for it. 1
// when moved, 0 not, -1 no node, -2 when the conflict graph shows that no
// better point is left.
int record_bound(bnbdata *bnb, int *in_out_node, int j, bool upper, int value) {
  const int node = *in_out_node;
  const int k = bnb->ip.intmap[j];
  if (node < 0 || bnb->pool.nodes[node].parent < 0) {
    const int pair[2] = {upper ? bnb->ip.ilb[k] : value, upper ? value : bnb->ip.iub[k]};
    int err = 0;
    const int r = change_bounds_list(bnb, 1, &k, pair, -1, bnb->iwork, 0, &err);
    if (err) return -1;
    return r < 0 ? -2 : 1;
  }
  int out = -1;
  if (make_node_mod_bound(node, upper ? 1 : 0, j, value, bnb, &out, 0, 1, 0, 1, 1)) return -1;
  return bnb_update_bounds_stack(bnb, nullptr) ? -1 : 1;
}

// Whether the relaxation point lies in the node's present bounds: the
// column bounds, and for an integer column its integer bounds too, which a
// step before the trials (the basis-row pre-pass) may have moved without
// the column bounds following yet, while the trials are solved within them.
bool point_in_bounds(const search_view &sv) {
  const solution *r = sv.relax;
  if (!r || !r->x || r->ncols < sv.lp->n) return false;
  const double tol = std::max(sv.feas_tol, 1e-9);
  auto outside = [tol](double x, double lo, double hi) {
    return x < lo - tol * (1 + std::fabs(lo)) || x > hi + tol * (1 + std::fabs(hi));
  };
  for (int j = 0; j < sv.lp->n; ++j) {
    const double x = r->x[j];
    if (outside(x, sv.lb[j], sv.ub[j])) return false;
    const int k = sv.ip->intmap[j];
    if (k < 0) continue;
    const double lo = sv.ip->ilb[k] <= TREE_IINF_LO ? -kInf : sv.ip->ilb[k];
    const double hi = sv.ip->iub[k] >= TREE_IINF_UP ? kInf : sv.ip->iub[k];
    if (outside(x, lo, hi)) return false;
  }
  return true;
}

// The column tests of the rule; the point's test (a pass over every column)
// comes last, once the line gives a bound that would be recorded.
bool usable(const search_view &sv, int j, double f) {
  return f > 0 && f < 1 && !sv.lp->is_nonlinear && j >= 0 && j < sv.lp->n &&
         sv.ip->intmap[j] >= 0;
}

}  // namespace

int bnb_find_imply_ub(double v_up, double z, double f, bnbdata *bnb, int j, int floor_value,
                      int *in_out_node) {
  const search_view sv = search_view_of(bnb);
  double U;
  if (!usable(sv, j, f) || !reference_value(sv, &U)) return 0;
  if (!(z + 100 * sv.rel_opt_tol * std::fabs(z) < v_up) || !(U > z)) return 0;
  const int k = sv.ip->intmap[j];
  const double ub = sv.ip->iub[k];
  const double t = floor_value + f + (U - z) * (1 - f) / (v_up - z);
  const double nb = std::floor(t + 0.001);
  if (!(t < 0.99 * ub - sv.int_tol) || !(nb < ub) || nb < sv.ip->ilb[k]) return 0;
  if (!point_in_bounds(sv)) return 0;
  return record_bound(bnb, in_out_node, j, true, static_cast<int>(nb));
}

int bnb_find_imply_lb(double v_down, double z, double f, bnbdata *bnb, int j, int floor_value,
                      int *in_out_node) {
  const search_view sv = search_view_of(bnb);
  double U;
  if (!usable(sv, j, f) || !reference_value(sv, &U)) return 0;
  if (!(z + 100 * sv.rel_opt_tol * std::fabs(z) < v_down) || !(U > z)) return 0;
  const int k = sv.ip->intmap[j];
  const double lb = sv.ip->ilb[k];
  const double t = floor_value + f - (U - z) * f / (v_down - z);
  const double nb = std::floor(t + 0.99);
  if (!(lb + sv.int_tol < 0.99 * t) || !(nb > lb) || nb > sv.ip->iub[k]) return 0;
  if (!point_in_bounds(sv)) return 0;
  return record_bound(bnb, in_out_node, j, false, static_cast<int>(nb));
}
