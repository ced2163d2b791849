// Implied bounds of one column: the tightest bounds its rows (and, for the
// bound-tightening passes, the objective under a cutoff) imply, derived
// from the incremental activity sums without changing anything. A bound
// whose source sums may have drifted, or that nearly closes the column's
// range, is re-derived from sums computed afresh.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// One source (a row or the objective read as a row) with column j's own
// finite terms taken out.
struct source {
  int id = -2;          // row, -1 objective, -2 none
  int type = 0;         // row type of the source
  int nterm = 0;        // term count minus one (complete side count)
  // Counts of the finite terms on each side. A side yields a bound only when its count equals
  // nterm, since one infinite term among the others leaves the activity unbounded.
  int nmin = 0, nmax = 0;
  // Residuals, not activities: the right-hand side minus the finite terms of a side. For 2x + y <=
  // 10 with x >= 1 and y >= 4, minres is 10 - 2 - 4 = 4, becomes 6 once x is taken out, and 6 / 2
  // gives x <= 3.
  double minres = 0, maxres = 0, rhs = 0;
  bool drifted = false, reliable = true;
};

// Bounds from a source with coefficient a: U (complete when *uc) and L.
void bounds_from(const source &s, double a, double *U, bool *uc, double *L, bool *lc) {
  // Dividing by a negative coefficient turns the inequality round, so the two sides swap roles. U
  // and L are written even for an incomplete side, so callers must test *uc and *lc before using
  // them; a must be nonzero.
  if (a > 0) {
    *U = s.minres / a, *uc = s.nmin == s.nterm;
    *L = s.maxres / a, *lc = s.nmax == s.nterm;
  } else {
    *U = s.maxres / a, *uc = s.nmax == s.nterm;
    *L = s.minres / a, *lc = s.nmin == s.nterm;
  }
}

// Takes j's finite terms (coefficient a) out of the source sums; notes a
// dominating term (unreliable source).
void take_out(const predata *pd, int j, double a, source &s, double g) {
  // An infinite bound is not in the sums or counts, so only a finite one may be taken out;
  // otherwise a count would drop below nterm and hide a valid bound.
  const bool lf = lo_fin(pd, j), uf = up_fin(pd, j);
  auto out = [&](double t, bool minside) {
    double &S = minside ? s.minres : s.maxres;
    const bool tested = s.type == LPD_ROW_EQ || (s.type == LPD_ROW_LE) == minside;
    // Adding back a huge term cancels leading digits, so a small remainder is mostly rounding
    // error. With g = 1e-6, a term of 1e9 marks the source when less than 1000 is left. Only the
    // side the row type uses is tested, both for an equality.
    if (tested && std::fabs(t) > 1e8 && std::fabs(t) * g > std::fabs(S + t)) s.reliable = false;
    S += t;
    --(minside ? s.nmin : s.nmax);
  };
  if (lf) out(a * pd->lb[j], a > 0);
  if (uf) out(a * pd->ub[j], a < 0);
}

source row_source(predata *pd, int q, int j, double a, double g) {
  lpdata *lp = pd->lp;
  source s;
  s.id = q, s.type = lp->rowtype[q], s.nterm = lp->row_nnz[q] - 1, s.rhs = pd->rhs[q];
  s.nmin = lp->row_nmin[q], s.nmax = lp->row_nmax[q];
  s.minres = lp->row_minres[q], s.maxres = lp->row_maxres[q];
  s.drifted = (lp->rowflags[q] & ROWF_INEXACT) != 0;
  take_out(pd, j, a, s, g);
  return s;
}

source obj_source(predata *pd, int j, double cutoff, double g) {
  lpdata *lp = pd->lp;
  source s;
  s.id = -1;
  const bool mini = lp->objsense > 0;
  s.type = mini ? LPD_ROW_LE : LPD_ROW_GE;
  s.nterm = lp->obj_nterm;
  // The objective is read as cost * x <= cutoff - objconst when minimizing, >= when maximizing.
  // The stored objective sums do not contain this right-hand side, so it is added to both below.
  s.rhs = cutoff - lp->objconst;
  // The slack counts as one more finite term on the usable side only. Minimizing with three finite
  // cost terms, the min side has 3 + 1 - 1 = 3 = nterm and is complete, while the max side stops
  // at 2.
  s.nmin = lp->obj_nmin + (mini ? 1 : 0), s.nmax = lp->obj_nmax + (mini ? 0 : 1);
  s.minres = s.rhs + lp->obj_minres, s.maxres = s.rhs + lp->obj_maxres;
  s.drifted = (lp->obj_flags & OBJF_INEXACT) != 0;
  take_out(pd, j, pd->cost[j], s, g);
  return s;
}

bool trusted_class(const lpdata *lp, int q) {
  // The objective has no row class, so its bounds always go through the checks in
  // recal_new_bounds.
  if (q < 0) return false;
  switch (lp->rowclass[q]) {
    case 1: case 3: case 4: case 6: case 15: case 22: case 26: case 28:
      return true;
    case 2: case 25: case 36:
      return (lp->rowflags[q] & ROWF_INTCOEF) != 0;
    default:
      return false;
  }
}

// The source recomputed from scratch without column j.
source fresh_source(predata *pd, const source &old, int j, double cutoff) {
  lpdata *lp = pd->lp;
  // The copy keeps id, type and flags; only counts and sums are replaced. They already leave out
  // j, so take_out must not be applied to the result.
  source s = old;
  lpdata_activity act;
  if (old.id >= 0) {
    double coef = 0;
    lpdata_setup_rowbounds_irow2(lp, pd->rhs, pd->lb, pd->ub, pd->ip->intmap, pd->ip->ilb,
                                 pd->ip->iub, old.id, pd->colcnt, j, &act, &coef);
    s.nterm = act.nnz, s.nmin = act.nmin, s.nmax = act.nmax;
    s.minres = act.minres, s.maxres = act.maxres;
  } else {
    lpdata_setup_rowbounds_obj3(lp, pd->lb, pd->ub, pd->cost, pd->ip->intmap, pd->ip->ilb,
                                pd->ip->iub, pd->colcnt, j, &act);
    const bool mini = lp->objsense > 0;
    s.nterm = act.nnz + 1 - 1;
    s.nmin = act.nmin + (mini ? 1 : 0), s.nmax = act.nmax + (mini ? 0 : 1);
    s.minres = cutoff - lp->objconst + act.minres, s.maxres = cutoff - lp->objconst + act.maxres;
  }
  return s;
}

// Marks a source's sums after a fresh value v was compared with the old one.
void flag_source(lpdata *lp, int id, double v, double old) {
  // Agreement within 1e-14 clears the inexact mark, and a gap above 1e-9 marks the sums unsafe, so
  // that they are rebuilt before mip_find_imply_bounds_cont next reads them. A gap between, such
  // as 1e-11, changes no flag.
  const double d = std::fabs(v - old);
  if (id >= 0) {
    if (d <= 1e-14) lp->rowflags[id] &= ~ROWF_INEXACT;
    else if (d > 1e-9) flag_unsafe(lp, id);
  } else {
    if (d <= 1e-14) lp->obj_flags &= ~OBJF_INEXACT;
    else if (d > 1e-9) lp->obj_flags |= OBJF_UNSAFE;
  }
}

struct imply_state {
  int haslb = 0, hasub = 0;
  double newlb, newub;
  source lsrc, usrc;
  double la = 0, ua = 0;  // coefficients of j in the sources
};

// Re-verification of the found bounds (the recal step).
void recal_new_bounds(predata *pd, int j, double cutoff, imply_state &st) {
  lpdata *lp = pd->lp;
  const double g = std::max(1e-10, lp->tol), l = pd->lb[j], u = pd->ub[j];
  bool upper_done = false;
  if (st.haslb && st.newlb > l && !trusted_class(lp, st.lsrc.id)) {
    const source &s = st.lsrc;
    const int ns = s.nterm + 1;
    // A lower bound above the upper by more than g always forces a recomputation. A nearly closed
    // range does so only below 1000 terms, and a drifted or unreliable source only below 100.
    const bool ok = st.newlb - g <= st.newub &&
                    (std::fabs(st.newlb - st.newub) > g || ns >= 1000) &&
                    ((s.reliable && !s.drifted) || ns >= 100);
    if (!ok) {
      const source f = fresh_source(pd, s, j, cutoff);
      double U, L;
      bool uc, lc;
      bounds_from(f, st.la, &U, &uc, &L, &lc);
      // The fresh sums serve both sides, so an upper bound from the same source, or one better by
      // more than 1e-6, is settled here and upper_done prevents a second recomputation.
      if ((st.hasub && st.usrc.id == s.id) || (uc && U < st.newub - 1e-6)) {
        upper_done = true;
        if (uc) {
          if (st.hasub) flag_source(lp, s.id, U, st.newub);
          if (st.hasub ? (U <= st.newub || U < u) : U < u) st.newub = U, st.hasub = 1;
          else st.newub = u, st.hasub = 0;
        } else {
          st.newub = u, st.hasub = 0;
        }
      }
      if (lc) {
        flag_source(lp, s.id, L, st.newlb);
        // A fresh value weaker than the one found is still kept if it beats the current bound l;
        // otherwise the finding is withdrawn.
        if (!(L >= st.newlb || L > l)) st.newlb = l, st.haslb = 0;
        else st.newlb = L;
      } else {
        st.newlb = l, st.haslb = 0;
      }
    }
  }
  if (upper_done || !st.hasub || !(st.newub < u) || trusted_class(lp, st.usrc.id)) return;
  const source &s = st.usrc;
  const int ns = s.nterm + 1;
  const bool ok = st.newub >= st.newlb - g && (std::fabs(st.newlb - st.newub) > g || ns >= 1000) &&
                  ((s.reliable && !s.drifted) || ns >= 100);
  if (ok) return;
  const source f = fresh_source(pd, s, j, cutoff);
  double U, L;
  bool uc, lc;
  bounds_from(f, st.ua, &U, &uc, &L, &lc);
  if (uc) {
    flag_source(lp, s.id, U, st.newub);
    if (U <= st.newub || U < u) st.newub = U;
    else st.newub = u, st.hasub = 0;
  } else {
    st.hasub = 0;
  }
  if (lc && L > st.newlb) st.newlb = L;
}

// Takes a source's candidate bounds (step 5).
void consider(predata *pd, int q, double a, const source &s, imply_state &st) {
  double U, L;
  bool uc, lc;
  bounds_from(s, a, &U, &uc, &L, &lc);
  auto extra_ok = [&](double v) {
    // Rejects a tiny coefficient whose product with the bound is also tiny but nonzero, since such
    // a bound would rest on noise.
    if (std::fabs(a) < 1e-6 && std::fabs(a * v) > 0 && std::fabs(a * v) < 1e-6) return false;
    // A right-hand side that dwarfs the bound leaves it few correct digits: with rhs 1e12, a bound
    // of 100 is refused because 100 * 1e8 is only 1e10.
    return q < 0 || std::fabs(pd->rhs[q]) < std::max(std::fabs(v), 1.0) * 1e8;
  };
  // The first candidate must be below 1e8, and each later one strictly better, so ties keep the
  // earlier source. The source is copied because the re-verification needs it after the loop.
  if (uc && (st.hasub ? U < st.newub : U < 1e8) && U < st.newub && extra_ok(U))
    st.newub = U, st.hasub = 1, st.usrc = s, st.ua = a;
  if (lc && (st.haslb ? L > st.newlb : L > -1e8) && L > st.newlb && extra_ok(L))
    st.newlb = L, st.haslb = 1, st.lsrc = s, st.la = a;
}

}  // namespace

void mip_find_imply_bounds_cont(predata *pd, int j, int useobj, int *haslb, int *hasub,
                                double *newlb, double cutoff, double *newub, int *inlink,
                                int *onlycont) {
  // Column bounds are not moved here, but unsafe sums may be rebuilt and exactness flags updated,
  // so pd is not read-only.
  lpdata *lp = pd->lp;
  const double g = std::max(1e-10, lp->tol);
  imply_state st;
  st.newlb = pd->lb[j], st.newub = pd->ub[j];
  *inlink = 0, *onlycont = 1;
  if (useobj && std::fabs(pd->cost[j]) > 1e-6 && (lp->nqc == 0 || lp->nlp_convex)) {
    if (lp->obj_flags & OBJF_UNSAFE)
      lpdata_setup_rowbounds_obj(lp, pd->lb, pd->ub, pd->ip->intmap, pd->ip->ilb, pd->ip->iub,
                                 pd->colcnt);
    consider(pd, -1, pd->cost[j], obj_source(pd, j, cutoff, g), st);
  }
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int q = ac->indices[p];
    if (!row_live(lp, q) || row_nl(lp, q) || std::fabs(ac->values[p]) <= 1e-8) continue;
    switch (lp->rowclass[q]) {
      case 7: case 8: case 12: case 17: case 19: case 20: case 21: case 27: *inlink = 1; break;
      default: break;
    }
    if (lp->rowclass[q] != RCLS_CONT && lp->rowclass[q] != RCLS_CONT_EQ) *onlycont = 0;
    // Unsafe sums must be rebuilt before row_source copies them.
    if (lp->rowflags[q] & ROWF_UNSAFE) refresh_row(pd, q);
    consider(pd, q, ac->values[p], row_source(pd, q, j, ac->values[p], g), st);
  }
  const double l = pd->lb[j], u = pd->ub[j];
  // Gains under 1e-6 are dropped before the re-verification, except for bounds within 1e-4 of
  // zero: 4.9999995 against 5 is dropped, 0 against 5e-7 is kept.
  if (st.hasub && std::fabs(st.newub) > 1e-4 && st.newub > u - 1e-6) st.hasub = 0, st.newub = u;
  if (st.haslb && std::fabs(st.newlb) > 1e-4 && st.newlb < l + 1e-6) st.haslb = 0, st.newlb = l;
  recal_new_bounds(pd, j, cutoff, st);
  *haslb = st.haslb, *hasub = st.hasub;
  *newlb = st.haslb ? st.newlb : l;
  *newub = st.newub;
  if (!st.hasub && st.newub > u) *newub = u;
}

int best_bounds_j(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                  const double *rhs, int j, const int *skiprows, double *bestlb, double *bestub) {
  // For a column in the integer view, finiteness also depends on its integer bounds.
  const int t = ip->intmap ? ip->intmap[j] : -1;
  const bool lf = lb[j] > -LPD_INF_TEST && (t < 0 || ip->ilb[t] >= LPD_IINF_LO);
  const bool uf = ub[j] < LPD_INF_TEST && (t < 0 || ip->iub[t] <= LPD_IINF_UP);
  double e = lb[j], f = ub[j];
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int q = ac->indices[p];
    const double a = ac->values[p];
    // lp is const here, so a row with unsafe sums is skipped rather than rebuilt.
    if (a == 0.0 || (lp->rowflags[q] & (ROWF_REMOVED | ROWF_NONLINEAR | ROWF_UNSAFE))) continue;
    if ((skiprows && skiprows[q]) || std::fabs(rhs[q]) >= 1e8) continue;
    int nmin = lp->row_nmin[q], nmax = lp->row_nmax[q];
    double mn = lp->row_minres[q], mx = lp->row_maxres[q];
    if (lf) (a > 0 ? (mn += a * lb[j], --nmin) : (mx += a * lb[j], --nmax));
    if (uf) (a > 0 ? (mx += a * ub[j], --nmax) : (mn += a * ub[j], --nmin));
    const int full = lp->row_nnz[q] - 1;
    const double U = (a > 0 ? mn : mx) / a, L = (a > 0 ? mx : mn) / a;
    if ((a > 0 ? nmin : nmax) == full && U < f) f = U;
    if ((a > 0 ? nmax : nmin) == full && L > e) e = L;
  }
  // The result is a bit mask: 2 for a better lower bound, 4 for a better upper one, 6 for both.
  // Gains of 1e-6 or less leave the original bound in place.
  int r = 0;
  *bestub = ub[j] > f + 1e-6 ? (r |= 4, f) : ub[j];
  *bestlb = lb[j] < e - 1e-6 ? (r |= 2, e) : lb[j];
  return r;
}
