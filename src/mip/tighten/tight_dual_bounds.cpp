// Dual bound tightening of the root pass (bnb_dual_bound_tighting): the
// objective and the rows together, never an LP. A column that every active
// row lets move the way its cost favours is fixed there; a column in a
// single active row that the row pushes the same way as its cost is fixed;
// and a general integer whose further move in its cost's unfavoured
// direction cannot help any row any more is cut back to the value beyond
// which every row it helps holds whatever the other columns do. Rows shown
// redundant by the row test do not count. Each rule keeps an optimal point
// (not every feasible one), which is what a dual reduction may do.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

bool active(const lpdata &lp, const int *rowmark, int i) {
  return rowmark[i] < 1 && lp.rowtype[i] != LPD_ROW_FREE;
}

// Lowers the integer upper bound (or raises the lower one) of position k.
void set_int(bnbdata *b, int k, bool upper, int v, double *lo, double *up, int mirror, int *nfixed,
             int *res) {
  ipdata &ip = b->ip;
  const int j = ip.intlist[k];
  if (upper ? v >= ip.iub[k] : v <= ip.ilb[k]) return;
  // A dual reduction only narrows the choice among optimal points; it never
  // proves the model infeasible, so a value past the other bound is refused.
  if (upper ? v < ip.ilb[k] : v > ip.iub[k]) return;
  if (upper) {
    lpdata_update_row_ubound(&b->lp, j, ip.iub[k], v);
    ip.iub[k] = v;
  } else {
    lpdata_update_row_lbound(&b->lp, j, ip.ilb[k], v);
    ip.ilb[k] = v;
  }
  if (mirror && ip.ilb[k] == ip.iub[k]) lo[j] = up[j] = ip.ilb[k];
  *nfixed = 1, *res = 1;
}

// Follows a fixed binary through the conflict graph.
void follow(bnbdata *b, int k, bool was_binary, double *lo, double *up, int mirror) {
  ipdata &ip = b->ip;
  if (!was_binary || ip.ilb[k] != ip.iub[k] || !b->cgraph || !(b->prelevel_tree & TIGHT_CGRAPH))
    return;
  int cnt = 0;
  const int j = ip.intlist[k];
  if (mirror) {
    tight_state *t = tight_get(b);
    bnb_cgraph_fixing(b, j, t ? t->cg_queue : nullptr, -1, &cnt, lo, up, nullptr, nullptr, nullptr,
                      nullptr);
  } else {
    bnb_cgraph_fixing2(b, j, nullptr, &cnt);
  }
}

// Step 2c: dual bounds of a general integer. Returns through set_int.
void dual_bounds(bnbdata *b, int k, const int *rowmark, double *lo, double *up, int mirror,
                 int *nfixed, int *res) {
  const lpdata &lp = b->lp;
  ipdata &ip = b->ip;
  const int j = ip.intlist[k];
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const int i = c.rows[t];
    if ((lp.rowflags[i] & ROWF_REMOVED) || lp.rowtype[i] == LPD_ROW_FREE || c.vals[t] == 0.0)
      continue;
    if (lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_NONLINEAR)) return;
  }
  (void)rowmark;
  const double w = sense(b) * cost(b)[j];
  for (int side = 0; side < 2; ++side) {
    const bool upper = side == 0;  // w >= 0 caps the upper bound
    if ((upper && w < 0) || (!upper && w > 0)) continue;
    // Bounds as the first side left them: a column without cost runs both
    // sides, and the second one must take its own term out of the activity
    // at the bound that activity now holds, and stay inside the first cap.
    const double lb = ip.ilb[k], ub = ip.iub[k];
    double best = upper ? -INF : INF;
    bool unbounded = false;
    for (int t = 0; t < c.len && !unbounded; ++t) {
      const int i = c.rows[t];
      const double a = c.vals[t];
      if ((lp.rowflags[i] & ROWF_REMOVED) || lp.rowtype[i] == LPD_ROW_FREE || a == 0.0) continue;
      const double ta = lp.rowtype[i] * a;
      if (upper ? ta >= 0 : ta <= 0) continue;
      if (lp.rowflags[i] & ROWF_UNSAFE) refresh_row(b, i, lo, up, nullptr);
      const int n = lp.row_nnz[i];
      // the side on which the row holds whatever the other columns do
      const bool use_min = upper ? a > 0 : a < 0;
      const double bnd = upper ? lb : ub;
      const bool own_finite = upper ? lb > ILO : ub < IUP;
      const int cnt = (use_min ? lp.row_nmin[i] : lp.row_nmax[i]) - (own_finite ? 1 : 0);
      // every other term finite: the side's count without j's own term plus
      // j's term and the slack, which is infinite on this side
      if (!own_finite || n != cnt + 2) {
        unbounded = true;
        break;
      }
      const double g = use_min ? lp.row_minres[i] : lp.row_maxres[i];
      const double v = (g + a * bnd) / a;
      best = upper ? std::max(best, std::max(lb, v)) : std::min(best, std::min(ub, v));
    }
    if (unbounded) continue;
    if (upper && best > -1000 && best < ub - b->feas_tol && best < 1e6) {
      int nu = static_cast<int>(std::trunc(best + 1e-5));
      if (best - b->zero_tol > nu) ++nu;
      set_int(b, k, true, nu, lo, up, mirror, nfixed, res);
    }
    if (!upper && best < 1000 && best > lb + b->feas_tol && best > -1e6) {
      int nl = static_cast<int>(std::trunc(best + 1e-5));
      if (nl > best + b->zero_tol) --nl;
      set_int(b, k, false, nl, lo, up, mirror, nfixed, res);
    }
  }
}

bool dual_bound_code(int cc) {
  return (cc >= 3 && cc <= 4) || cc == 6 || (cc >= 12 && cc <= 15) || (cc >= 17 && cc <= 24);
}

}  // namespace

int bnb_dual_bound_tighting(bnbdata *bnb, int *rowmark, int *work, int worklen, double *lo,
                            double *up, double *rhs, int *nfixed, int docont, int mirror) {
  (void)rhs;
  *nfixed = 0;
  const lpdata &lp = bnb->lp;
  ipdata &ip = bnb->ip;
  const int n = lp.n, m = lp.m;
  if (!work || worklen < ip.nint + n + m || !rowmark) return 0;
  int *count = work + m;
  for (int j = 0; j < n; ++j) count[j] = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const colview c = column(lp, j);
    for (int t = 0; t < c.len; ++t)
      if (c.vals[t] != 0.0 && active(lp, rowmark, c.rows[t])) ++count[j];
  }
  const double s = sense(bnb);
  int res = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] == ip.iub[k] || (lp.colflags[j] & COLF_NONLINEAR) || !in_block(bnb, j)) continue;
    const bool was_binary = ip.ilb[k] == 0 && ip.iub[k] == 1;
    const double c = cost(bnb)[j];
    const colview col = column(lp, j);
    if (count[j] == 1 && col.len > 1 && std::fabs(c) > bnb->zero_tol) {
      int i = -1;
      double a = 0;
      for (int t = 0; t < col.len && i < 0; ++t)
        if (col.vals[t] != 0.0 && active(lp, rowmark, col.rows[t]))
          i = col.rows[t], a = col.vals[t];
      if (i >= 0 && !(lp.rowflags[i] & ROWF_NONLINEAR)) {
        const int tt = (lp.rowflags[i] & ROWF_EQLIKE) ? 0 : lp.rowtype[i];
        if (tt * a > 0 && s * c >= 0 && ip.ilb[k] > ILO)
          set_int(bnb, k, true, ip.ilb[k], lo, up, mirror, nfixed, &res);
        else if (tt * a < 0 && s * c <= 0 && ip.iub[k] < IUP)
          set_int(bnb, k, false, ip.iub[k], lo, up, mirror, nfixed, &res);
      }
    }
    const int cc = lp.colclass ? lp.colclass[j] : 0;
    if (ip.ilb[k] != ip.iub[k] && cc != 3 && cc != 4) {
      const int dir = check_if_round_col(bnb, j, rowmark);
      if (dir < 0 && ip.iub[k] < IUP)
        set_int(bnb, k, false, ip.iub[k], lo, up, mirror, nfixed, &res);
      else if (dir > 0 && ip.ilb[k] > ILO)
        set_int(bnb, k, true, ip.ilb[k], lo, up, mirror, nfixed, &res);
    }
    if (ip.ilb[k] != ip.iub[k] && dual_bound_code(cc) && double(ip.iub[k]) - ip.ilb[k] > 1)
      dual_bounds(bnb, k, rowmark, lo, up, mirror, nfixed, &res);
    follow(bnb, k, was_binary, lo, up, mirror);
  }
  if (docont) {
    for (int j = 0; j < n; ++j) {
      if (ipos(bnb, j) >= 0 || lo[j] == up[j] || (lp.colflags[j] & COLF_NONLINEAR) ||
          !in_block(bnb, j))
        continue;
      const int cc = lp.colclass ? lp.colclass[j] : 0;
      if (cc == 3 || cc == 4) continue;
      const int dir = check_if_round_col(bnb, j, rowmark);
      if (dir < 0 && std::fabs(up[j]) < 1e28) {
        lpdata_update_row_lp_lbound(&bnb->lp, j, lo[j], up[j]);
        lo[j] = up[j], res = 1;
      } else if (dir > 0 && std::fabs(lo[j]) < 1e28) {
        lpdata_update_row_lp_ubound(&bnb->lp, j, up[j], lo[j]);
        up[j] = lo[j], res = 1;
      }
    }
  }
  return res;
}
