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

#include <vector>

#include "mip/bnb/bnb_ivb.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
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

// Implied-bound cuts at a capacity row (check_cut_jup, check_slack_bcover_cuts).
// A binary cover row read as sum a_i x_i <= b with the chosen columns T (at
// their upper bound in the point, a_i >= 0) and a continuous column c
// switched by a binary y (x_c = 0 when y = 0, x_c >= 0):
//   sum_T a_i x_i + a_c x_c <= sum_T a_i U_i + R y,
//   R = b - sum_T a_i U_i - (least activity of the row's other columns),
// with the search's tree-wide bounds U and L. With y = 0 the left side is at
// most sum_T a_i U_i; with y = 1 the row itself bounds it by b minus the
// other columns' least activity. So the cut holds at every point of the
// search; it is worth filing when c alone asks for more than R.
namespace {

constexpr double kCutWeight = 0.055625;  // least violation of a filed cut
constexpr double kAtUpper = 0.99;        // a column at this share of its upper bound is at it
constexpr double kNearZero = 0.001;
constexpr double kMatch = 0.1;           // value within this share of upper x partner value

// The binary that switches continuous column c off, with its complement
// flag; -1 when none.
int switching_binary(const bnbdata *bnb, int c, bool *comp) {
  if (!bnb->ivb_col || bnb->ip.intmap[c] >= 0) return -1;
  if (bnb->ivb_ratio && bnb->ivb_ratio[c] != 0.0) return -1;
  const int n = bnb->lp.n;
  const int y = ivb_link_binary(bnb->ivb_col[c], n, comp);
  const int k = y >= 0 && y < n ? bnb->ip.intmap[y] : -1;
  if (k < 0 || bnb->lb[y] != 0.0 || bnb->ub[y] != 1.0) return -1;
  return y;
}

// The least value of a x over column i's tree-wide bounds; false when
// infinite.
bool least(const bnbdata *bnb, int i, double a, double *out) {
  const double b = a > 0 ? bnb->lb[i] : bnb->ub[i];
  if (std::fabs(b) >= kInf) return false;
  *out = a * b;
  return true;
}

}  // namespace

int check_cut_jup(bnbdata *bnb, int j, int g, const double *x, int direction) {
  (void)j;
  const lpdata &lp = bnb->lp;
  if (lp.is_nonlinear || !lp.acol || !lp.arow || !lp.rowflags || !x || g < 0 || g >= lp.n)
    return 0;
  for (int t = lp.acol->starts[g]; t < lp.acol->starts[g + 1]; ++t) {
    const int r = lp.acol->indices[t];
    if (r >= lp.m || !(lp.rowflags[r] & ROWF_BINCOVER) || lp.rowtype[r] == LPD_ROW_FREE) continue;
    const double ag = lp.acol->values[t];
    // Read as a <= row with g's coefficient positive.
    const double o = lp.rowtype[r] == LPD_ROW_LE   ? 1.0
                     : lp.rowtype[r] == LPD_ROW_GE ? -1.0
                     : ag > 0                      ? 1.0
                                                   : -1.0;
    if (!(o * ag > 0)) continue;
    const double b = o * bnb->rhs[r];
    if (direction != 0 && !(kCutWeight * o * ag + kNearZero < b)) continue;
    // Columns at their upper bound stay in the cut at their bound; the
    // others leave it with their least activity.
    double at_upper = 0, rest = 0, lhs = 0;
    bool ok = true;
    const int beg = lp.arow->starts[r], end = lp.arow->starts[r + 1];
    std::vector<int> cand;
    for (int e = beg; e < end && ok; ++e) {
      const int i = lp.arow->indices[e];
      const double a = o * lp.arow->values[e];
      if (a == 0) continue;
      const double U = bnb->ub[i];
      if (U < kInf && x[i] >= kAtUpper * U - kNearZero && bnb->ub[i] > bnb->lb[i]) {
        if (a < 0) ok = false;
        at_upper += a * U, lhs += a * x[i];
        continue;
      }
      bool comp = false;
      const int y = switching_binary(bnb, i, &comp);
      if (a > 0 && y >= 0 && bnb->lb[i] == 0.0 && U < kInf) {
        const double yv = comp ? 1 - x[y] : x[y];
        if (U * yv - x[i] < kMatch * U) cand.push_back(e);
      }
      double v = 0;
      if (least(bnb, i, a, &v)) rest += v;
      else ok = false;
    }
    if (!ok || cand.empty()) continue;
    for (int e : cand) {
      const int c = lp.arow->indices[e];
      const double a = o * lp.arow->values[e];
      // c's own least activity is 0 (lower bound 0): it is in `rest` as 0.
      const double R = b - at_upper - rest;
      if (!(a * x[c] > R + kNearZero)) continue;
      bool comp = false;
      const int y = switching_binary(bnb, c, &comp);
      const double yv = comp ? 1 - x[y] : x[y];
      const double viol = lhs + a * x[c] - at_upper - R * yv;
      if (!(viol > kCutWeight)) continue;
      // sum_T a x + a x_c - R y <= sum_T a U  (a complemented y moves R).
      std::vector<int> ind;
      std::vector<double> val;
      for (int q = beg; q < end; ++q) {
        const int i = lp.arow->indices[q];
        const double ai = o * lp.arow->values[q];
        const double U = bnb->ub[i];
        if (ai != 0 && U < kInf && x[i] >= kAtUpper * U - kNearZero && U > bnb->lb[i])
          ind.push_back(i), val.push_back(ai);
      }
      ind.push_back(c), val.push_back(a);
      double rhs = at_upper;
      if (comp) ind.push_back(y), val.push_back(R), rhs += R;
      else ind.push_back(y), val.push_back(-R);
      // Columns sorted, a column met twice summed.
      std::vector<int> order(ind.size());
      for (size_t q = 0; q < order.size(); ++q) order[q] = static_cast<int>(q);
      std::sort(order.begin(), order.end(), [&](int p, int q) { return ind[p] < ind[q]; });
      std::vector<int> si;
      std::vector<double> sv;
      for (int q : order) {
        if (!si.empty() && si.back() == ind[q]) sv.back() += val[q];
        else si.push_back(ind[q]), sv.push_back(val[q]);
      }
      cut_ctx ctx;
      cut_ctx_init(&ctx, bnb, 0);
      int filed = 0;
      if (bnb_add_cut(&ctx, 1, 1, static_cast<int>(si.size()), si.data(), sv.data(), bnb->zero_tol,
                      rhs, &filed, 0, nullptr, 0, "IBOU") == CUT_FILED)
        return 1;
      return 0;
    }
  }
  return 0;
}

int check_slack_bcover_cuts(bnbdata *bnb, int j, const double *x) {
  const lpdata &lp = bnb->lp;
  if (!bnb->ivb_col || !lp.acol || !lp.arow || !lp.rowclass || !x || j < 0 || j >= lp.n) return 0;
  int added = 0;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int r = lp.acol->indices[t];
    if (r >= lp.m || lp.rowclass[r] != RCLS_VARBOUND) continue;
    for (int e = lp.arow->starts[r]; e < lp.arow->starts[r + 1]; ++e) {
      const int g = lp.arow->indices[e];
      if (g == j || bnb->ivb_col[g] == 0) continue;
      const double U = bnb->ub[g];
      const int dir = U < kInf && x[g] > kAtUpper * U ? 1 : x[g] < bnb->feas_tol ? 0 : -1;
      if (dir >= 0) added += check_cut_jup(bnb, j, g, x, dir);
    }
  }
  return added;
}
