// Lift entries and the dual cut-off of one probing side.
//
// When a side (x_j at 1, or at 0) leaves an inequality row slack by a
// margin g at its extreme activity, j's coefficient can take that margin:
// for side 1 the coefficient grows by g towards the slack (the row still
// holds at x_j = 1 and is unchanged at x_j = 0); for side 0 both the
// coefficient and the right-hand side move by g. The entries are collected
// here, one per row, and applied by the driver after the scan.
//
// The same rows give a dual test: a point of the side keeps the row slack,
// and the root's dual of the row prices that slack. When the price of the
// least slack the row can have exceeds the gap to the cutoff, no point of
// the side beats the incumbent and the side is cut off.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/probe/probe_internal.h"

namespace probe {

namespace {

// Classes whose kept activity bounds are taken as they stand.
bool exact_class(int c) {
  switch (c) {
    case 1: case 2: case 4: case 6: case 14: case 22: case 23: case 25: case 28: case 36:
      return true;
    default:
      return false;
  }
}

// The row may take a lift entry from a side.
bool liftable(const scan &s, int i) {
  const lpdata &lp = s.b->lp;
  const int cls = row_class(lp, i);
  if (!is_gub_class(cls) && !s.maxpass) return false;
  if (lp.rowflags[i] & ROWF_EQLIKE) return false;
  if (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) return false;
  return cls != RCLS_REMOVED;
}

struct margin {
  bool ok;
  double g;     // slack of the row at its extreme activity
  double sign;  // 1 for a less-or-equal row, -1 for a greater-or-equal one
};

margin read_margin(const lpdata &lp, int i, double tr) {
  const int n = lp.row_nnz[i];
  if (lp.rowtype[i] == LPD_ROW_LE && lp.row_maxres[i] > tr && lp.row_nmax[i] == n - 1)
    return {true, lp.row_maxres[i], 1.0};
  if (lp.rowtype[i] == LPD_ROW_GE && lp.row_minres[i] < -tr && lp.row_nmin[i] == n - 1)
    return {true, -lp.row_minres[i], -1.0};
  return {false, 0.0, 0.0};
}

// The kept values show redundancy (worth confirming over fresh values).
bool looks_redundant(const lpdata &lp, int i, double tr) { return read_margin(lp, i, tr).ok; }

// The side keeps row i slack by at least g: its root dual prices that.
bool dual_cut_off(const scan &s, int i, double g) {
  const bnbdata *b = s.b;
  if (!s.dual.on || !b->root_row_dual) return false;
  const double y = std::fabs(static_cast<double>(b->root_row_dual[i]));
  if (y == 0.0) return false;
  // A row of integral activity and right-hand side has a slack of at least
  // one once it is positive; any other row only its margin.
  const double least = tight_integral_slack_row(b, i) ? 1.0 : std::min(g, 1.0);
  const double gap = s.dual.gap;
  return y * s.dual.factor * least > gap + std::max(1.0, gap) * s.dual.td;
}

// Preference of an entry in a GUB row: the literal the relaxation point
// leaves furthest from the value the change favours.
double entry_score(const lpdata &lp, const lift_el &e, const double *x) {
  const double sg = row_class(lp, e.i) == 15 ? -1.0 : 1.0;
  return e.d * sg < 0 ? 1.0 - x[e.j] : x[e.j];
}

void record(scan &s, const lift_el &e, const double *x) {
  std::vector<lift_el> &list = *s.lift;
  int &at = s.liftrow[e.i];
  if (at == 0) {
    list[s.nlift] = e;
    at = ++s.nlift;
    return;
  }
  const lpdata &lp = s.b->lp;
  if (!is_gub_class(row_class(lp, e.i))) return;
  lift_el &old = list[at - 1];
  if (entry_score(lp, e, x) > entry_score(lp, old, x)) old = e;
}

}  // namespace

int lift_side(scan &s, int j, int side, const double *x) {
  bnbdata *b = s.b;
  lpdata &lp = b->lp;
  const int cap = static_cast<int>(s.lift->size());
  int answer = 0;
  for (int i = 0; i < s.m; ++i) {
    if (!s.redmark[i]) continue;
    s.redmark[i] = 0;
    if (answer < 0 || s.nlift >= cap || !liftable(s, i)) continue;
    const int f = lp.rowflags[i];
    if ((!(f & ROWF_INTCOEF) && !exact_class(row_class(lp, i)) &&
         looks_redundant(lp, i, s.dual.tr)) ||
        (f & ROWF_UNSAFE))
      lpdata_setup_rowbounds_irow_prob(b->model, &lp, rlo(s), rup(s), b->rhs, b->ip.intmap,
                                       b->ip.ilb, b->ip.iub, i);
    const margin mg = read_margin(lp, i, s.dual.tr);
    if (!mg.ok) continue;
    if (dual_cut_off(s, i, mg.g)) {
      answer = -1;  // the remaining marks are still cleared
      continue;
    }
    const double d = mg.sign * mg.g;
    record(s, side == 1 ? lift_el{j, i, d, 0.0} : lift_el{j, i, -d, -d}, x);
  }
  return answer;
}

}  // namespace probe
