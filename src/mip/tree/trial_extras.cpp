// Extras of the fixed-column trials of strong branching.
//
// The explicit-slack bound (do_eks_slack_branch, undo_eks_slack_bound): an
// integer column j with a positive cost whose only row that it does not
// relax when it goes down is a row with an explicit slack column s (s alone
// in that row, continuous, infinite on one side). In a trial that raises
// j's lower bound, a point with the slack more than |a_j / a_s| away from its
// finite bound is strictly worse than the point with j one unit lower and
// the slack moved by that much toward its bound: the row keeps its value,
// every other row of j gains, the cost falls by c_j (and the slack's cost
// does not rise). Repeating the step ends either at a point of the trial
// that keeps the slack within that distance, or at j = fix_at - 1, on the
// other side of the node. So the trial may bound the slack: the node's
// optimum stays where it was, whichever side holds it. The bound is kept
// only for the trial and given back exactly.
//
// Reduced-cost effects at the top node (do_imply_redcost_top): a solved
// trial side at the top node bounds the objective of every point of the
// search on that side; spread over the column's range it gives a per-unit
// rise that may strengthen the search's recorded root effects (root_up /
// root_down, base root_obj), which the reduced-cost fixing passes read.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kCostTol = 1e-6;     // a cost below this does not make the slack step strict
constexpr double kSlackBoundMax = 1e8;  // larger slack bounds are not worth imposing
constexpr double kInf = 1e30;

bool oriented(const lpdata &lp, int r) {
  return (lp.rowflags[r] & (ROWF_ORIENT_LO | ROWF_ORIENT_UP)) != 0;
}

// Whether lowering column j (coefficient a in row r) keeps row r satisfied.
bool lowering_keeps(const lpdata &lp, int r, double a) {
  const int t = lp.rowtype[r];
  if (t == LPD_ROW_FREE) return true;
  if (t == LPD_ROW_EQ || (lp.rowflags[r] & ROWF_EQLIKE)) return false;
  return (t == LPD_ROW_LE && a > 0) || (t == LPD_ROW_GE && a < 0);
}

// The explicit slack of row r: a continuous column other than j, marked as
// classed by its first row, with no other matrix entry. -1 when none.
int explicit_slack(const bnbdata *bnb, int r, int j, double *a_s) {
  const lpdata &lp = bnb->lp;
  for (int e = lp.arow->starts[r]; e < lp.arow->starts[r + 1]; ++e) {
    const int s = lp.arow->indices[e];
    if (s == j || s >= lp.n || bnb->ip.intmap[s] >= 0 || lp.arow->values[e] == 0) continue;
    if (!(lp.colflags[s] & COLF_BYFIRSTROW) || (lp.colflags[s] & COLF_NONLINEAR)) continue;
    if (lp.acol->starts[s + 1] - lp.acol->starts[s] != 1) continue;
    *a_s = lp.arow->values[e];
    return s;
  }
  return -1;
}

// Rounds a float toward zero so that the stored effect never exceeds the
// one proved.
float toward_zero(double e) {
  float f = static_cast<float>(e);
  if (std::fabs(static_cast<double>(f)) > std::fabs(e)) f = std::nextafter(f, 0.0f);
  return f;
}

}  // namespace

int do_eks_slack_branch(bnbdata *bnb, int j, int up, eks_slack_bound *out) {
  *out = eks_slack_bound{};
  const lpdata &lp = bnb->lp;
  const ZQmodel *m = bnb->model;
  if (!up || lp.is_nonlinear || !lp.acol || !lp.arow || !lp.colflags || !lp.rowflags || !m ||
      !m->cost || j < 0 || j >= lp.n)
    return 0;
  const int k = bnb->ip.intmap[j];
  if (k < 0 || !(lp.colflags[j] & COLF_ONEDIR180) || (lp.colflags[j] & COLF_NONLINEAR)) return 0;
  if (!(bnb->lb[j] > TREE_IINF_LO && bnb->ub[j] < TREE_IINF_UP)) return 0;
  const double sense = lp.objsign;
  if (!(sense * m->cost[j] > kCostTol)) return 0;
  // The one oriented row of j; every other row must gain when j goes down.
  int R = -1;
  double a_j = 0;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int r = lp.acol->indices[t];
    const double a = lp.acol->values[t];
    if (r >= lp.m || a == 0) continue;  // pooled cuts hold at every point of the model
    if (oriented(lp, r)) {
      if (R >= 0) return 0;
      R = r, a_j = a;
    } else if (!lowering_keeps(lp, r, a)) {
      return 0;
    }
  }
  if (R < 0) return 0;
  double a_s = 0;
  const int s = explicit_slack(bnb, R, j, &a_s);
  if (s < 0) return 0;
  // One unit less of j moves the slack by a_j / a_s.
  const double step = a_j / a_s, F = std::fabs(step);
  const double cs = sense * m->cost[s];
  const double tol = std::max(bnb->inttol, 1e-9);
  if (step < 0) {
    // The slack falls: points with s > lb_s + F are dominated.
    if (m->ub[s] < kInf || m->lb[s] <= -kInf || cs < 0) return 0;
    const double v = m->lb[s] + F;
    if (!(std::fabs(v) < kSlackBoundMax)) return 0;
    const double b = v + tol * std::max(1.0, std::fabs(v));
    out->old = m->ub[s];
    if (bnb_ZQmodifyUpperBounds(bnb, 1, &s, &b)) return 0;
    out->side = 1;
  } else {
    // The slack rises: points with s < ub_s - F are dominated.
    if (m->lb[s] > -kInf || m->ub[s] >= kInf || cs > 0) return 0;
    const double v = m->ub[s] - F;
    if (!(std::fabs(v) < kSlackBoundMax)) return 0;
    const double b = v - tol * std::max(1.0, std::fabs(v));
    out->old = m->lb[s];
    if (bnb_ZQmodifyLowerBounds(bnb, 1, &s, &b)) return 0;
    out->side = 0;
  }
  out->column = s;
  return 1;
}

void undo_eks_slack_bound(bnbdata *bnb, const eks_slack_bound &b) {
  if (b.column < 0) return;
  if (b.side == 1) bnb_ZQmodifyUpperBounds(bnb, 1, &b.column, &b.old);
  else bnb_ZQmodifyLowerBounds(bnb, 1, &b.column, &b.old);
}

int do_imply_redcost_top(double z, double v, bnbdata *bnb, int j, int side, int fix_at) {
  const lpdata &lp = bnb->lp;
  if (!bnb->have_root_data || !bnb->root_up || !bnb->root_down || lp.is_nonlinear || j < 0 ||
      j >= lp.n || !(v > z))
    return 0;
  const int k = bnb->ip.intmap[j];
  if (k < 0) return 0;
  const int lo = bnb->ip.ilb[k], hi = bnb->ip.iub[k];
  if (lo <= TREE_IINF_LO || hi >= TREE_IINF_UP || hi <= lo) return 0;
  // The trial moved the bound by exactly one unit: its value bounds every
  // point of the search on that side.
  const bool up = side == 0;
  if (up ? fix_at != lo + 1 : fix_at != hi - 1) return 0;
  const double base = lp.objsign * bnb->root_obj;  // minimisation sense
  const double range = static_cast<double>(hi) - lo;
  tight_state *ts = bnb->tight;
  auto snapshot = [&](bool lower, int value) {
    if (!ts || !ts->gsnap_col) return;
    int *end = ts->gsnap_col + ts->ngsnap, *at = std::lower_bound(ts->gsnap_col, end, j);
    if (at == end || *at != j) return;
    (lower ? ts->gsnap_lb : ts->gsnap_ub)[at - ts->gsnap_col] = value;
  };
  if (up) {
    const double e = std::max(0.0, (v - base) / range);
    if (!(e > std::fabs(static_cast<double>(bnb->root_up[j])))) return 0;
    bnb->root_up[j] = toward_zero(e);
    snapshot(true, lo);
  } else {
    const double e = std::min(0.0, (base - v) / range);
    if (!(-e > std::fabs(static_cast<double>(bnb->root_down[j])))) return 0;
    bnb->root_down[j] = toward_zero(e);
    snapshot(false, hi);
  }
  return 1;
}
