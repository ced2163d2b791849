// Reductions of rows that a changed column leaves behind: empty rows are
// dropped or prove infeasibility, singleton rows become bounds (or fix
// their column), forcing rows fix every column at the bound the row needs,
// short rows tighten the bounds of their columns, and rows that their
// activity bounds always satisfy are deleted.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

// Returns -1 for infeasible, 1 for redundant and 0 for undecided, from cached figures alone. The
// residuals are right-hand side minus extreme activity: row_minres below zero means even the
// smallest activity overshoots, row_maxres above zero means even the largest falls short. Each
// residual has a count of the terms that contribute a finite bound, to be compared with row_nnz. A
// row flagged ROWF_UNSAFE gets 0, so callers refresh it first.
int mip_test_infeas_row(const lpdata *lp, int i, double feastol, double ztol) {
  if (lp->rowtype[i] == LPD_ROW_FREE) return 0;
  if (lp->rowflags[i] & (ROWF_REMOVED | ROWF_UNSAFE | ROWF_NONLINEAR)) return 0;
  const double m = std::min(feastol / 10, 1e-8);
  const double g = lp->row_minres[i], h = lp->row_maxres[i], r = std::fabs(g - h);
  const int nnz = lp->row_nnz[i];
  const bool minfin = lp->row_nmin[i] == nnz, maxfin = lp->row_nmax[i] == nnz;
  switch (lp->rowtype[i]) {
    case LPD_ROW_EQ:
      if (!minfin || !maxfin) return 0;
      // With right-hand side 5 and activity in [6, 8], g is -1 and the row cannot hold; with
      // activity in [1, 3], h is 2 and it cannot either. An equality counts as redundant just when
      // it has no terms left.
      if (h - feastol > g || g < -feastol || h > feastol) return -1;
      return nnz == 0 && r < ztol ? 1 : 0;
    case LPD_ROW_LE: {
      const bool Fmax = lp->row_nmax[i] == nnz - 1;
      if (!minfin) return Fmax && h >= -m ? 1 : 0;
      if (h - feastol > g && Fmax) return -1;
      if (g < -feastol) return -1;
      return Fmax && (r <= ztol || h >= -m) ? 1 : 0;
    }
    default: {
      const bool Fmin = lp->row_nmin[i] == nnz - 1;
      if (!(h - feastol > g && Fmin)) {
        if (maxfin && h > feastol) return -1;
        if (!Fmin) return 0;
        if (maxfin && r <= ztol) return 1;
      } else if (maxfin) {
        return -1;
      }
      return g <= m ? 1 : 0;
    }
  }
}

namespace {

// Appends column k to the changed-columns list (once, with mark set).
void note_changed(lpdata *lp, int k, int *nchg, int *chglist, int mark) {
  // Negating colclass is what marks a column as listed: a second call sees a value that is no
  // longer positive and returns. Without mark nothing filters repeats, so chglist must have room
  // for them.
  if (!chglist || !nchg) return;
  if (mark && !(lp->colclass && lp->colclass[k] > 0)) return;
  chglist[(*nchg)++] = k;
  if (mark) lp->colclass[k] = static_cast<int16_t>(-lp->colclass[k]);
}

// A null savlb means the caller keeps no copy; when savlb is given, savub must be too, as it is
// not tested.
void save_bounds(const predata *pd, int j, double *savlb, double *savub) {
  if (savlb) savlb[j] = pd->lb[j], savub[j] = pd->ub[j];
}

// Removes column j whose bounds met; 1 done, 0 a push failed.
int fix_removed(predata *pd, poststack *st, presize *ps, int j) {
  if (is_int(pd, j)) return remove_fixe_int(pd, st, j, ps, 1, "rows");
  // Callers accept continuous bounds that meet within a tolerance, so the upper one is snapped
  // onto the lower to leave a single exact value.
  if (pd->ub[j] != pd->lb[j]) set_ub(pd, j, pd->lb[j]);
  return remove_fixe_cont(pd, st, j, ps);
}

// Sets every column of a forcing row to the bound the row needs.
int force_columns(predata *pd, poststack *st, presize *ps, int i, bool at_min, double *savlb,
                  double *savub, int *nchg, int *chglist, int mark) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int t = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[t] < 0) continue;
    // At minimum activity a positive coefficient needs its lower bound and a negative one its
    // upper; at maximum activity the roles swap. For x - y <= -4 with x >= 0 and y <= 4, x is set
    // to 0 and y to 4.
    if ((a > 0) == at_min) set_ub(pd, t, pd->lb[t]);
    else set_lb(pd, t, pd->ub[t]);
    save_bounds(pd, t, savlb, savub);
    const bool met = is_int(pd, t) ? ilb(pd, t) == iub(pd, t) : pd->lb[t] == pd->ub[t];
    if (!met) continue;
    // The bounds are saved before this call because the column is gone afterwards. A failed push
    // becomes code 3, leaving later columns of the row untouched.
    if (!fix_removed(pd, st, ps, t)) return 3;
    note_changed(pd->lp, t, nchg, chglist, mark);
  }
  return 1;
}

}  // namespace

// Returns 1 when the row was forcing and its columns were set, 0 when it does not apply, 3 when a
// push failed. The row itself is not deleted here; long_row leaves that to final_test.
int mip_check_if_force_row(predata *pd, poststack *st, const prepar *par, presize *ps, int i,
                           double *savlb, double *savub, int *nchg, int *chglist, int mark) {
  lpdata *lp = pd->lp;
  if (!row_live(lp, i) || row_nl(lp, i) || struct_nnz(lp, i) <= 0) return 0;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  // The tolerance grows with the right-hand side but is capped: with ztol 1e-9, feastol 1e-6 and a
  // right-hand side of 9 it is 1e-7, while 9999 would give 1e-4 and is cut to 1e-6.
  const double forcetol =
      std::min({10 * par->ztol * (std::fabs(pd->rhs[i]) + 1), 1e-6, par->feastol});
  const int type = lp->rowtype[i];
  bool at_min = false, forcing = false;
  if ((type == LPD_ROW_EQ || type == LPD_ROW_LE) && lp->row_nmin[i] == lp->row_nnz[i] &&
      std::fabs(lp->row_minres[i]) < forcetol) {
    // Cached residuals can carry rounding error from earlier updates, so a hit is recomputed and
    // tested again before any column is fixed on its strength.
    refresh_row(pd, i);
    at_min = forcing =
        lp->row_nmin[i] == lp->row_nnz[i] && std::fabs(lp->row_minres[i]) < forcetol;
  }
  if (!forcing) {
    if (type == LPD_ROW_LE) return 0;
    forcing = lp->row_nmax[i] == lp->row_nnz[i] && std::fabs(lp->row_maxres[i]) < forcetol;
  }
  if (!forcing) return 0;
  double amin = 1e300, amax = 0.0;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    if (ar->values[q] == 0.0 || pd->colcnt[ar->indices[q]] < 0) continue;
    amin = std::min(amin, std::fabs(ar->values[q]));
    amax = std::max(amax, std::fabs(ar->values[q]));
  }
  // A small coefficient turns a negligible residual into real freedom: a residual of 1e-6 with
  // coefficient 1e-5 still lets the column move by 0.1. Rows with such entries, or with very large
  // ones, are left alone.
  if (!(amin > 1e-4 && amax <= 1e6)) return 0;
  return force_columns(pd, st, ps, i, at_min, savlb, savub, nchg, chglist, mark);
}

namespace {

// Arguments of one check_sing_rows call that the row steps share.
struct rows_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int jskip;
  double *savlb, *savub;
  int *nchg, *chglist, *list;
  int cap, mark, maxlen, mode;
  double itol, ftol, tiny;
};

int delete_with_lists(const rows_ctx &c, int i) {
  return delete_row(i, c.pd, c.ps, c.savlb ? 0 : 1, 0, nullptr, c.nchg, c.chglist, c.mark, "rows");
}

// Empty row: -1 when its right-hand side cannot be met, else deleted (1).
int empty_row(const rows_ctx &c, int i) {
  // With no terms the activity is 0, so the row asks whether 0 meets the right-hand side: 0 <= -3
  // is infeasible, 0 <= 3 holds and the row can go.
  const double b = c.pd->rhs[i], e = c.par->feastol;
  const int t = c.pd->lp->rowtype[i];
  if ((t == LPD_ROW_EQ && std::fabs(b) > e) || (t == LPD_ROW_LE && b < -e) ||
      (t == LPD_ROW_GE && b > e))
    return -1;
  delete_row(i, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "rows");
  return 1;
}

int free_row(const rows_ctx &c, int i) {
  delete_row(i, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "rows");
  return 1;
}

// Singleton equality v x_u = w. Returns -1 infeasible, else 1; *D says
// whether the row is still to be deleted.
int singleton_eq(const rows_ctx &c, int i, int u, double v, bool *D) {
  predata *pd = c.pd;
  const double w = pd->rhs[i], J = w / v, l = pd->lb[u], h = pd->ub[u];
  // Both bounds already satisfy the equation within tiny, so the row adds nothing. D is cleared
  // because the row is deleted here, and singleton_row must not delete it again.
  if (std::fabs(w - v * l) <= c.tiny && std::fabs(w - v * h) <= c.tiny) {
    delete_row(i, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "rows");
    *D = false;
    return 1;
  }
  const double e1 = (w - c.ftol / 10) / v, e2 = (w + c.ftol / 10) / v;
  const double lo = std::min(e1, e2), hi = std::max(e1, e2);
  // For a tiny coefficient the solution is an interval rather than a point: with v = 1e-6, w = 0
  // and ftol = 1e-5, x may lie in [-1, 1]. The row then becomes bounds instead of fixing the
  // column at w / v.
  if (std::fabs(v) < c.ftol && hi - lo > 10 * c.ftol) {
    if (!is_int(pd, u)) {
      if (hi < h) set_ub(pd, u, hi);
      if (lo > l) set_lb(pd, u, lo);
    } else {
      const double ti = c.par->inttol;
      const double hi2 = std::trunc(hi < -ti ? hi - ti : hi + ti);
      const double lo2 = std::trunc(lo < -ti ? lo - ti : lo + ti);
      if (hi2 < iub(pd, u)) set_ub(pd, u, hi2);
      if (lo2 > ilb(pd, u)) set_lb(pd, u, lo2);
    }
    save_bounds(pd, u, c.savlb, c.savub);
    delete_row(i, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "rows");
    *D = false;
    return 1;
  }
  if (J > h + c.par->feastol || J < l - c.par->feastol) return -1;
  // A value past a bound by no more than feastol is pulled back onto it, so the two bounds set
  // below cannot cross.
  const double P = std::min(h, std::max(l, J));
  if (!is_int(pd, u)) {
    set_ub(pd, u, P);
    set_lb(pd, u, P);
  } else {
    // This moves to the next integer away from zero only from within itol: 2.999995 gives 3, but
    // 2.6 gives 2. The 0.6 gap then fails the inttol test and proves infeasibility.
    const double S = P >= 0 ? std::trunc(P + c.itol) : std::trunc(P - c.itol);
    if (std::fabs(S - P) > c.par->inttol || std::fabs(w - v * S) > c.par->feastol ||
        S < ilb(pd, u) || S > iub(pd, u))
      return -1;
    set_ub(pd, u, S);
    set_lb(pd, u, S);
  }
  save_bounds(pd, u, c.savlb, c.savub);
  return 1;
}

// Singleton inequality of sense s bounding x_u from below.
int singleton_below(const rows_ctx &c, int u, double v, double w, double s, double J, bool *D) {
  predata *pd = c.pd;
  const double l = pd->lb[u], h = pd->ub[u];
  // A bound beyond 1e8 in size is not taken over; the row stays to carry it, hence D is cleared.
  if (l < J && J <= h && std::fabs(J) > 1e8) {
    *D = false;
    return 1;
  }
  if (J > h + c.par->feastol) return -1;
  // The present bound is already as tight, so no bound moves and D stays true: singleton_row
  // deletes the row as redundant.
  if (J <= l + c.par->ztol) return 1;
  const double t = std::min(J, h);
  if (!is_int(pd, u)) {
    set_lb(pd, u, t);
  } else {
    double m = std::floor(t);
    if (t - m > c.itol) m += 1;
    // Rounding accepts a fraction up to itol, which a large coefficient can magnify. For 1000 x >=
    // 2000.009, t is 2.000009 and m is 2, but the row misses by 0.009, so m becomes 3.
    if (s * (v * m - w) > c.ftol) m += 1;
    if (m > ilb(pd, u)) set_lb(pd, u, m);
    *D = s * (v * m - w) <= c.par->feastol;
  }
  save_bounds(pd, u, c.savlb, c.savub);
  return 1;
}

// Singleton inequality of sense s bounding x_u from above.
int singleton_above(const rows_ctx &c, int u, double v, double w, double s, double J, bool *D) {
  predata *pd = c.pd;
  const double l = pd->lb[u], h = pd->ub[u];
  if (l <= J && J < h && std::fabs(J) > 1e8) {
    *D = false;
    return 1;
  }
  if (J < l - c.par->feastol) return -1;
  if (J >= h - c.par->ztol) return 1;
  const double t = std::max(J, l);
  if (!is_int(pd, u)) {
    set_ub(pd, u, t);
  } else {
    double m = std::floor(t);
    // The next integer is taken when t is just below it and the row stays nearly satisfied there:
    // x <= 2.999995 gives 3. With feastol 1e-6 the excess of 5e-6 then keeps D false, so the row
    // survives beside the bound.
    if (m + 1 - t <= c.itol && s * (v * (m + 1) - w) < c.ftol) m += 1;
    if (m < iub(pd, u)) set_ub(pd, u, m);
    *D = s * (v * m - w) <= c.par->feastol;
  }
  save_bounds(pd, u, c.savlb, c.savub);
  return 1;
}

// Singleton row i (one structural term).
int singleton_row(const rows_ctx &c, int i) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  int u = -1;
  double v = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1] && u < 0; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0)
      u = ar->indices[q], v = ar->values[q];
  if (u < 0) return 0;
  bool D = true;
  int s = 1;
  if (lp->rowtype[i] == LPD_ROW_EQ) {
    s = singleton_eq(c, i, u, v, &D);
  } else {
    const double sn = lp->rowtype[i] == LPD_ROW_LE ? 1.0 : -1.0, w = pd->rhs[i];
    // The sign of the coefficient and the row sense together pick the side: -2x <= 6 gives v * sn
    // = -2, so x is bounded from below, with J = -3.
    const bool above = v * sn > 0;
    double J = w / v;
    if (std::fabs(v) <= 1e-5) {
      // Dividing by a tiny coefficient magnifies errors, so the right-hand side is first relaxed
      // by ftol / 10: for 1e-6 x <= 0 and ftol 1e-5, J is 1 rather than 0. The next line keeps the
      // relaxed J from being looser than the present bound.
      J = (w + sn * c.ftol / 10) / v;
      J = above ? std::min(J, pd->ub[u]) : std::max(J, pd->lb[u]);
    }
    s = above ? singleton_above(c, u, v, w, sn, J, &D) : singleton_below(c, u, v, w, sn, J, &D);
  }
  if (s < 0) return s;
  // The column is removed before the row, and the row's liveness is tested again afterwards, since
  // the removal may have changed the row.
  if (pd->colcnt[u] >= 0 && std::fabs(pd->lb[u] - pd->ub[u]) < c.par->ztol) {
    if (!fix_removed(pd, c.st, c.ps, u)) return 3;
    note_changed(lp, u, c.nchg, c.chglist, c.mark);
  }
  if (D && row_live(lp, i)) {
    const int d = delete_with_lists(c, i);
    PRESOLVE_TRY(d);
    if (pd->colcnt[u] >= 0) save_bounds(pd, u, c.savlb, c.savub);
  }
  return 1;
}

// Bound tightening of column J from row i (coefficient a); 1 changed,
// 0 nothing, 3 a push failed.
int tighten_col(const rows_ctx &c, int i, int J, double a, int ncont, int nint, int nbin) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const row_wo w = row_without(pd, i, J, a);
  // The residuals in w exclude J's own term, so a limit counts only if the remaining row_nnz - 1
  // terms are all finite. A negative coefficient reverses the inequality on division, which is why
  // the two residuals swap roles with its sign.
  const int full = lp->row_nnz[i] - 1;
  const double U = (a > 0 ? w.minres : w.maxres) / a, L = (a > 0 ? w.maxres : w.minres) / a;
  const bool Uval = (a > 0 ? w.nmin : w.nmax) == full, Lval = (a > 0 ? w.nmax : w.nmin) == full;
  const bool ubf = pd->ub[J] < LPD_INF_TEST, lbf = pd->lb[J] > -LPD_INF_TEST;
  const bool Uuse = Uval && ((ubf && U <= pd->ub[J]) || (!ubf && U < 1e8));
  const bool Luse = Lval && ((lbf && L >= pd->lb[J]) || (!lbf && L > -1e8));
  // These two cases allow a continuous bound to move without meeting the opposite one: the row's
  // sole unfixed integer column is binary, or J is the row's sole unfixed continuous column and
  // appears in no other row.
  const bool single_bin = nint == 1 && nbin == 1;
  const bool lone_cont = ncont == 1 && pd->colcnt[J] == 1;
  int changed = 0;
  // A gain must exceed feastol, which keeps rows from trading ever smaller improvements.
  if (Luse && L > pd->lb[J] + c.par->feastol) {
    if (is_int(pd, J)) {
      double m = std::floor(L);
      if (L - m > c.itol) m += 1;
      if (m > ilb(pd, J)) set_lb(pd, J, m), changed = 1;
    } else if ((lbf && std::fabs(L - pd->ub[J]) < c.par->feastol) ||
               (L > -1e5 && (lone_cont || single_bin))) {
      set_lb(pd, J, std::min(L, pd->ub[J]));
      if (std::fabs(L - pd->ub[J]) < c.par->feastol) set_ub(pd, J, pd->lb[J]);
      changed = 1;
    }
    if (changed) save_bounds(pd, J, c.savlb, c.savub);
  }
  if (pd->colcnt[J] >= 0 && Uuse && U < pd->ub[J] - c.par->feastol) {
    if (is_int(pd, J)) {
      double m = std::floor(U);
      if (m + 1 < U + c.itol) m += 1;
      if (m < iub(pd, J)) set_ub(pd, J, m), changed = 1, save_bounds(pd, J, c.savlb, c.savub);
    } else if ((lbf && std::fabs(U - pd->lb[J]) < c.par->feastol) ||
               ((single_bin || lone_cont) && U < 1e5)) {
      set_ub(pd, J, std::max(U, pd->lb[J]));
      changed = 1;
      save_bounds(pd, J, c.savlb, c.savub);
    } else if (c.savlb && U < 1e5) {
      // The caller's copy keeps the looser bound.
      set_ub(pd, J, std::max(U, pd->lb[J]));
      changed = 1;
    }
  }
  if (!changed) return 0;
  const bool met = is_int(pd, J) ? ilb(pd, J) == iub(pd, J)
                                 : std::fabs(pd->lb[J] - pd->ub[J]) < c.par->ztol;
  if (met && pd->colcnt[J] >= 0) {
    if (!fix_removed(pd, c.st, c.ps, J)) return 3;
    note_changed(lp, J, c.nchg, c.chglist, c.mark);
  }
  return 1;
}

// Bound tightening over the columns of a short row.
int tighten_row(const rows_ctx &c, int i, double coef) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int k = struct_nnz(lp, i);
  if (k < 2 || k > c.maxlen) return 0;
  const double cs = coef * (lp->rowtype[i] == LPD_ROW_GE   ? -1
                            : lp->rowtype[i] == LPD_ROW_LE ? 1
                                                           : 0);
  // Equalities have cs = 0 and so pass both mode bits; for a >= row with coef 2, cs is -2 and bit
  // 2 skips it.
  if (((c.mode & 2) && cs < 0) || ((c.mode & 4) && cs > 0)) return 0;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  const int t = lp->rowtype[i], nnz = lp->row_nnz[i];
  // With two or more infinite terms on a side, leaving out any one column still leaves an infinite
  // one, so that side can limit nothing. The row is scanned only if a side its sense uses has at
  // most one.
  if (!(((t == LPD_ROW_EQ || t == LPD_ROW_LE) && nnz - lp->row_nmin[i] <= 1) ||
        ((t == LPD_ROW_EQ || t == LPD_ROW_GE) && nnz - lp->row_nmax[i] <= 1)))
    return 0;
  int ncont = 0, nint = 0, nbin = 0;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j]) continue;
    if (!is_int(pd, j)) ++ncont;
    else ++nint, nbin += is_bin(pd, j);
  }
  int result = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (pd->colcnt[j] <= 0 || j == c.jskip || std::fabs(a) <= 1e-8 || pd->lb[j] == pd->ub[j])
      continue;
    const int s = tighten_col(c, i, j, a, ncont, nint, nbin);
    if (s == 3) return 3;
    if (s) {
      result = 1;
      // A bound just moved may have made the cached activities stale, and the next column's limits
      // are computed from them.
      if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
    }
  }
  return result;
}

// Final redundancy and infeasibility test of a row still present.
int final_test(const rows_ctx &c, int i, double coef) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  bool fresh = false;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i), fresh = true;
  int t = mip_test_infeas_row(lp, i, c.par->feastol, c.par->ztol);
  // A verdict reached on cached figures is confirmed on recomputed ones before the row is deleted
  // or the problem declared infeasible.
  if (t != 0 && !fresh) {
    refresh_row(pd, i);
    t = mip_test_infeas_row(lp, i, c.par->feastol, c.par->ztol);
  }
  if (t < 0) return -1;
  if (t == 0) return 0;
  if (c.savlb) {
    const lmat *ar = lp->arow;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      const double a = ar->values[q];
      if (a == 0.0 || pd->colcnt[j] < 0) continue;
      // The redundancy may rest on bounds that tighten_col moved in pd but not in the caller's
      // copy. The bound behind the activity that matters is therefore copied before the row goes:
      // for <= the upper bound where a > 0 and the lower where a < 0, for >= the reverse.
      const bool upper = (lp->rowtype[i] == LPD_ROW_LE) == (a > 0);
      const double b = upper ? pd->ub[j] : pd->lb[j];
      if (std::fabs(b) >= LPD_INF_TEST) break;
      (upper ? c.savub : c.savlb)[j] = b;
    }
  }
  (void)coef;
  const int d = delete_with_lists(c, i);
  return presolve_stops(d) ? d : PRESOLVE_PASS_CHANGED;
}

// Steps 4 to 6 for a row of two or more structural terms.
int long_row(const rows_ctx &c, int i, double coef) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  int result = 0;
  const int f = mip_check_if_force_row(pd, c.st, c.par, c.ps, i, c.savlb, c.savub, c.nchg,
                                       c.chglist, c.mark);
  PRESOLVE_TRY(f);
  if (f == 1) {
    result = 1;
  } else {
    if (struct_nnz(lp, i) == 2) {
      // The work list is handed over only if it has room for lp->n entries; otherwise the
      // elimination gets a null list.
      const int d = mip_eli_doubleton(pd, c.st, c.par, c.ps, i, c.savlb, c.savub,
                                      c.cap >= lp->n ? c.list : nullptr, c.cap, 1, 1);
      PRESOLVE_TRY(d);
      if (d) result = 1;
    }
    // Tightening runs only when the elimination changed nothing, and the row is tested for life
    // again because the steps above can delete it.
    if (!result && row_live(lp, i)) {
      const int t = tighten_row(c, i, coef);
      if (t == 3) return 3;
      result |= t;
    }
  }
  if (row_live(lp, i) && coef != 0.0) {
    const int t = final_test(c, i, coef);
    PRESOLVE_TRY(t);
    result |= t;
  }
  return result;
}

}  // namespace

int check_sing_rows(predata *pd, poststack *st, const prepar *par, presize *ps, int jskip,
                    int nrows, const int *rows, const double *coefs, double *savlb,
                    double *savub, int *nchg, int *chglist, int *list, int cap, int mark,
                    int maxlen, int mode) {
  // The initializers are positional and must follow the field order of rows_ctx. With inttol and
  // feastol at 1e-6, itol and ftol become 1e-5 and tiny 1e-7.
  const rows_ctx c{pd,     st,      par,  ps,  jskip,  savlb,  savub,
                   nchg,   chglist, list, cap, mark,   maxlen, mode,
                   std::max(par->inttol, 1e-5), std::max(par->feastol, 1e-5),
                   std::min(par->feastol / 10, 1e-7)};
  lpdata *lp = pd->lp;
  int result = 0;
  for (int r = 0; r < nrows; ++r) {
    const int i = rows[r];
    const double coef = coefs ? coefs[r] : 0.0;
    // Handling one row can delete others in the list, and a row may be listed twice, so liveness
    // is checked at each turn rather than up front.
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    const int k = struct_nnz(lp, i);
    // A zero coefficient limits the work to rows that are already empty; with coefs null that
    // holds for the whole call.
    if (coef == 0.0 && k > 0) continue;
    int s;
    // A free row bounds nothing, whatever its length: it goes before a
    // test reads its sense as a bound.
    if (lp->rowtype[i] == LPD_ROW_FREE) s = free_row(c, i);
    else if (k == 0) s = empty_row(c, i);
    else if (k == 1) s = singleton_row(c, i);
    else s = long_row(c, i, coef);
    PRESOLVE_TRY(s);
    if (s) result = 1;
  }
  return result;
}
