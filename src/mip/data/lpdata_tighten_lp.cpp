// Bound tightening of continuous columns from row activity bounds: a sweep
// over the columns that applies the confirmed implied bounds (fixing a
// column whose implied bounds meet, settling tiny crossings, and with
// relax_only only relaxing huge finite bounds to infinity), and the
// one-column query that reports whether a column could be tightened. Every
// change is reported to the activity updates before the bound array is
// written, so later columns of the sweep see current activities.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_tighten_internal.h"

namespace {

bool masked(const int *m, int j) { return m && m[j] < 0; }

lpd::tig_col continuous_col(int j, const double *lb, const double *ub) {
  return {j, lb[j], ub[j], lpd_lb_finite(lb[j]), lpd_ub_finite(ub[j]), false, 1e-6};
}

// Candidates and their confirmation for column j.
lpdata_implied implied_of(const lpd::tig_ctx &c, const lpd::tig_col &col) {
  lpdata_implied r;
  lpd::find_imply_bounds(c, col, &r);
  lpd::recal_new_bounds(c, col, &r);
  return r;
}

// True when moving x_j over [L, U] moves no linear row by more than lim.
bool negligible_width(const lpdata *lp, int j, double width, double lim) {
  const lmat *A = lp->acol;
  const bool nlcol = lp->colflags && (lp->colflags[j] & COLF_NONLINEAR);
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (lp->rowflags[i] & ROWF_REMOVED) continue;
    if (std::fabs(A->values[p] * width) > lim) return false;
    if (nlcol && (lp->rowflags[i] & ROWF_NONLINEAR)) return false;
  }
  return true;
}

void set_ub(lpdata *lp, double *ub, int j, double v) {
  if (ub[j] != v) lpdata_update_row_lp_ubound(lp, j, ub[j], v);
  ub[j] = v;
}
void set_lb(lpdata *lp, double *lb, int j, double v) {
  if (lb[j] != v) lpdata_update_row_lp_lbound(lp, j, lb[j], v);
  lb[j] = v;
}

// Settles crossing implied bounds; false when they cross by too much.
bool settle_crossing(const lpd::tig_col &col, lpdata_implied &r, double rtol, double &L,
                     double &U) {
  if (!(L > U + (std::fabs(U) + 1) * rtol)) return true;
  if (std::fabs(U - L) > std::max(1e-6, 10 * rtol)) return false;
  if (r.has_ub && !r.has_lb) {
    U = std::max(U, L);
  } else if (r.has_lb && !r.has_ub) {
    L = std::min(L, U);
  } else if (L == 0.0) {
    U = 0.0;
  } else if (col.u > L) {
    U = col.u, r.has_ub = 0;
  } else {
    L = col.l, r.has_lb = 0;
    if (U <= col.l) U = col.u, r.has_ub = 0;
  }
  return true;
}

// Applies the settled bounds of one column; 1 when its upper bound (or both,
// by fixing) changed, 0 otherwise; *any is set when any bound changed.
int apply_column(lpdata *lp, double *lb, double *ub, const lpd::tig_col &col,
                 const lpdata_implied &r, double L, double U, double rtol, double eqtol,
                 int relax_only, bool *any) {
  const int j = col.j;
  const double l = col.l, u = col.u;
  const bool Lfin = lpd_lb_finite(L), Ufin = lpd_ub_finite(U);
  if (Lfin && Ufin && U != L && std::fabs(U - L) < (std::fabs(U) + 1) * eqtol &&
      negligible_width(lp, j, U - L, std::min(1e-6, rtol / 10))) {
    double v = (L + U) / 2;
    v = (v == 0.0 || L == 0.0) ? 0.0 : std::max(l, std::min(u, v));
    L = U = v;
  }
  if (Lfin && Ufin && L == U) {
    set_ub(lp, ub, j, U);
    set_lb(lp, lb, j, U);
    *any = true;
    return 1;
  }
  if (U < L) return 0;
  int counted = 0;
  if (r.has_ub) {
    double nu = u;
    if (col.fu && U < u - std::max(1.0, std::fabs(u)) * rtol) {
      if (!relax_only && U < 1e8) nu = U;
      else if (relax_only && u > 1e16) nu = LPD_INF;
    } else if (!col.fu && !relax_only && U < 1e8) {
      nu = U;
    }
    if (nu != u) set_ub(lp, ub, j, nu), *any = true, counted = 1;
  }
  if (r.has_lb && l < 1e8) {
    double nl = l;
    if (col.fl && L > l + std::max(1.0, std::fabs(l)) * rtol) {
      if (!relax_only && L > -1e8) nl = L;
      else if (relax_only && l < -1e16) nl = -LPD_INF;
    } else if (!col.fl && !relax_only && L > -1e8) {
      nl = L;
    }
    if (nl != l) set_lb(lp, lb, j, nl), *any = true;
  }
  return counted;
}

}  // namespace

int lpdata_lp_tighing(lpdata *lp, double *lb, double *ub, const double *rhs, int with_obj,
                      const int *intmap, double A, double B, double rtol, double eqtol,
                      const int *ilb, const int *iub, int relax_only, const int *mask1,
                      const int *mask2, int maxlen, int *count) {
  if (count) *count = 0;
  if (!rhs) rhs = lp->rhs;
  if (!lp->acol || !lp->row_nnz || !lb || !ub || !rhs) return 0;
  const lpd::tig_ctx c{lp, lb, ub, rhs, intmap, ilb, iub, mask1, A, B, with_obj};
  bool any = false;
  int cnt = 0;
  // The arrays of the bounds test, taken again after every full step.
  lpd::hold_view view = lpd::hold_view_of(lp);
  for (int j = 0, n = lp->n; j < n; ++j) {
    const double l = lb[j], u = ub[j];
    if (l == u || masked(mask1, j) || masked(mask2, j) || (intmap && intmap[j] >= 0) ||
        (maxlen > 0 && view.starts[j + 1] - view.starts[j] > maxlen))
      continue;
    // Most columns' sources keep to their bounds: the search would offer no
    // candidate (a continuous column takes only candidates inside them) and
    // set nothing up. The test of column_bounds_hold, its column record
    // made only for the objective.
    // A column whose own bounds lie within eqtol of each other may be fixed
    // by the near-equal step whatever its sources give.
    const bool near_fixed =
        lpd_lb_finite(l) && lpd_ub_finite(u) && std::fabs(u - l) < (std::fabs(u) + 1) * eqtol;
    if (!near_fixed && lpd_lb_finite(l) && lpd_ub_finite(u) && u > l &&
        (!with_obj || lpd::objective_bounds_hold(c, continuous_col(j, lb, ub))) &&
        lpd::rows_bounds_hold(view, j, l, u, false))
      continue;
    const lpd::tig_col col = continuous_col(j, lb, ub);
    lpdata_implied r = implied_of(c, col);
    view = lpd::hold_view_of(lp);
    if (r.has_ub && col.fu && r.nub > col.u) r.has_ub = 0, r.nub = col.u;
    if (r.has_lb && col.fl && r.nlb < col.l) r.has_lb = 0, r.nlb = col.l;
    if (!r.has_lb && !r.has_ub && !near_fixed) continue;
    double L = r.nlb, U = r.nub;
    if (!settle_crossing(col, r, rtol, L, U)) {
      if (count) *count = cnt;
      return -1;
    }
    cnt += apply_column(lp, lb, ub, col, r, L, U, rtol, eqtol, relax_only, &any);
  }
  if (count) *count = cnt;
  return any ? 1 : 0;
}

int lpdata_find_lp_tig_bound_j(int j, lpdata *lp, const double *lb, const double *ub,
                               const double *rhs, int with_obj, double A, double B, double tol,
                               const int *intmap, const int *ilb, const int *iub,
                               const int *mask, const int *skip, lpdata_implied *out) {
  *out = {0, 0, -LPD_INF, LPD_INF, -2, -2};
  if (!rhs) rhs = lp->rhs;
  if (!lp->acol || !lp->row_nnz || !rhs || lb[j] == ub[j] || masked(mask, j) || masked(skip, j) ||
      (intmap && intmap[j] >= 0))
    return 0;
  const lpd::tig_ctx c{lp, lb, ub, rhs, intmap, ilb, iub, mask, A, B, with_obj};
  const lpd::tig_col col = continuous_col(j, lb, ub);
  lpdata_implied r = implied_of(c, col);
  if (r.has_ub && col.fu && r.nub >= col.u) r.has_ub = 0, r.nub = col.u;
  if (r.has_lb && col.fl && r.nlb <= col.l) r.has_lb = 0, r.nlb = col.l;
  *out = r;
  return (r.has_ub && col.u - tol > r.nub) || (r.has_lb && r.nlb > col.l + tol) ? 1 : 0;
}
