// Implied bounds of one column from the row activity bounds. Every row
// (and the objective under a cutoff) gives a*x_j <= S_min' when the rest of
// its least activity is finite and a*x_j >= S_max' when the rest of its
// greatest activity is; the best of these over the column's rows are the
// candidates. Candidates whose source row is numerically doubtful (large
// cancellation, inexact sums, nearly fixed results) are confirmed by
// recomputing the row from scratch without the column, and withdrawn when
// the recomputation does not bear them out.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/lpdata_internal.h"
#include "mip/data/lpdata_tighten_internal.h"

namespace lpd {

namespace {

constexpr int kObj = -1;   // source: the objective
constexpr int kNone = -2;  // source: none

// A source (row or objective) as the candidate rules read it.
struct source_view {
  int nterms;     // terms, the column's own included
  int nmin, nmax; // finite contributions to the least and greatest activity
  double minres, maxres;
};

bool obj_usable(const tig_ctx &c, const tig_col &col, double cj) {
  const lpdata *lp = c.lp;
  if (!c.with_obj || std::fabs(cj) <= col.objtol || std::fabs(cj) <= lp->tol) return false;
  return lp->obj_nlin == 0 || (lp->nlp_convex && lp->nqc > 0);
}

// The objective as a row between the limits (A and B exchanged when maximising).
source_view obj_view(const tig_ctx &c) {
  const lpdata *lp = c.lp;
  const double f = lp->objconst;
  const double lo = lp->objsign < 0 ? c.B : c.A, hi = lp->objsign < 0 ? c.A : c.B;
  source_view v{lp->obj_nterm + 1, lp->obj_nmin, lp->obj_nmax, lp->obj_minres, lp->obj_maxres};
  if (hi < LPD_INF) ++v.nmin, v.minres += hi - f;
  if (lo > -LPD_INF) ++v.nmax, v.maxres += lo - f;
  return v;
}

// Bounds that a source gives for a*x_j.
struct implied_pair {
  bool has_lo = false, has_up = false;
  double lo = 0, up = 0;
};

// The three helpers below run once per matrix entry of every column a sweep
// searches: kept inline so that the pair stays in registers.
[[gnu::always_inline]] inline implied_pair extract(const source_view &v, double a,
                                                   const tig_col &col) {
  implied_pair r;
  const int w = v.nterms - 1;
  const bool pos = a > 0;
  const bool fmin_own = pos ? col.fl : col.fu, fmax_own = pos ? col.fu : col.fl;
  const double bmin = pos ? col.l : col.u, bmax = pos ? col.u : col.l;
  const int nmin = v.nmin - fmin_own, nmax = v.nmax - fmax_own;
  // A side whose rest of the activity is not finite gives nothing: its sum
  // is worked out only when it counts.
  if (nmin == w) {
    const double dmin = fmin_own ? a * bmin : 0.0;
    const double smin = v.minres + dmin + huge_term_slack(v.minres, dmin);
    (pos ? r.has_up : r.has_lo) = true, (pos ? r.up : r.lo) = smin / a;
  }
  if (nmax == w) {
    const double dmax = fmax_own ? a * bmax : 0.0;
    const double smax = v.maxres + dmax - huge_term_slack(v.maxres, dmax);
    (pos ? r.has_lo : r.has_up) = true, (pos ? r.lo : r.up) = smax / a;
  }
  return r;
}

// Small-value and right-hand-side tests shared by both directions.
[[gnu::always_inline]] inline bool plausible(double t, double a, double rhs_abs, bool is_obj) {
  if (!is_obj && !(rhs_abs < 1e8 * std::max(1.0, std::fabs(t)))) return false;
  return t == 0.0 || std::fabs(a) >= 1e-6 || std::fabs(a * t) >= 1e-6;
}

[[gnu::always_inline]] inline void offer(const tig_col &col, const implied_pair &p, double a,
                                         double rhs_abs, int src, double *best_lo, double *best_up,
                                         lpdata_implied *out) {
  const bool is_obj = src == kObj;
  if (p.has_up && p.up < *best_up && (col.integer || p.up < col.u) &&
      plausible(p.up, a, rhs_abs, is_obj))
    *best_up = p.up, out->nub = p.up, out->has_ub = 1, out->src_ub = src;
  if (p.has_lo && p.lo > *best_lo && (col.integer || p.lo > col.l) &&
      plausible(p.lo, a, rhs_abs, is_obj))
    *best_lo = p.lo, out->nlb = p.lo, out->has_lb = 1, out->src_lb = src;
}

}  // namespace

void find_imply_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *out) {
  lpdata *lp = c.lp;
  // The candidates are gathered in a local record (stored once at the end)
  // and the row arrays read through locals: a set-up of an unsafe row
  // rewrites that row's entries in place and moves no array.
  lpdata_implied r{0, 0, col.l, col.u, kNone, kNone};
  double best_lo = -1e8, best_up = 1e8;
  const double cj = cost_of(lp, col.j);
  if (obj_usable(c, col, cj)) {
    if (lp->obj_flags & OBJF_UNSAFE)
      lpdata_setup_rowbounds_obj(lp, c.lb, c.ub, c.intmap, c.ilb, c.iub, nullptr);
    offer(col, extract(obj_view(c), cj, col), cj, 0.0, kObj, &best_lo, &best_up, &r);
  }
  const lmat *A = lp->acol;
  const int *idx = A->indices;
  const double *val = A->values;
  const int *rowtype = lp->rowtype;
  const int *rowflags = lp->rowflags;
  const double *amaxs = lp->row_amax, *rhs = c.rhs;
  const int *nnz = lp->row_nnz, *nmin = lp->row_nmin, *nmax = lp->row_nmax;
  const double *minres = lp->row_minres, *maxres = lp->row_maxres;
  const tig_col cv = col;  // a copy the set-up call cannot be thought to write
  for (int p = A->starts[col.j], e = A->starts[col.j + 1]; p < e; ++p) {
    const int i = idx[p];
    const double a = val[p];
    if (a == 0.0 || rowtype[i] == LPD_ROW_FREE || (rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)))
      continue;
    if (below_entry_floor(std::fabs(a), amaxs[i], cv.integer)) continue;
    if (rowflags[i] & ROWF_UNSAFE)
      lpdata_setup_rowbounds_irow(lp, c.rhs, c.lb, c.ub, c.intmap, c.ilb, c.iub, i, c.mask);
    const source_view v{nnz[i], nmin[i], nmax[i], minres[i], maxres[i]};
    offer(cv, extract(v, a, cv), a, std::fabs(rhs[i]), i, &best_lo, &best_up, &r);
  }
  *out = r;
}

namespace {

// Inline here: the integer sweeps of the tree ask it with the objective as
// a row of nearly every column they search.
[[gnu::always_inline]] inline bool obj_bounds_hold(const tig_ctx &c, const tig_col &col) {
  const lpdata *lp = c.lp;
  const double cj = cost_of(lp, col.j);
  if (!obj_usable(c, col, cj)) return true;
  if (lp->obj_flags & OBJF_UNSAFE) return false;
  const implied_pair p = extract(obj_view(c), cj, col);
  return !((p.has_up && !(p.up >= col.u)) || (p.has_lo && !(p.lo <= col.l)));
}

}  // namespace

bool objective_bounds_hold(const tig_ctx &c, const tig_col &col) { return obj_bounds_hold(c, col); }

bool column_bounds_hold(const tig_ctx &c, const tig_col &col) {
  if (!col.fl || !col.fu || !(col.u > col.l)) return false;
  if (c.with_obj && !obj_bounds_hold(c, col)) return false;
  return rows_bounds_hold(hold_view_of(c.lp), col.j, col.l, col.u, col.integer);
}

namespace {

// Whether a source of a 0/1 column (both bounds finite) can offer no upper
// candidate below 1 and no lower candidate above 0, read from the values
// extract divides: a >= 0 numerator over a > 0 (or <= 0 over a < 0) cannot
// round to a quotient on the wrong side, and minres >= a (maxres <= a for
// a < 0) keeps the quotient at 1 or above. A NaN fails every test. Inline:
// the settled look runs it on the objective of nearly every 0/1 column.
[[gnu::always_inline]] inline bool settled_01(const source_view &v, double a) {
  const int w = v.nterms - 1, nmin = v.nmin - 1, nmax = v.nmax - 1;
  if (a > 0) {
    if (nmin == w && !(v.minres >= a)) return false;                           // up = minres / a
    if (nmax == w && !(v.maxres + a - huge_term_slack(v.maxres, a) <= 0)) return false;  // lo = smax / a
  } else {
    if (nmin == w && !(v.minres + a + huge_term_slack(v.minres, a) >= 0)) return false;  // lo = smin / a
    if (nmax == w && !(v.maxres <= a)) return false;                           // up = maxres / a
  }
  return true;
}

}  // namespace

bool column_settled_01(const tig_ctx &c, const tig_col &col) {
  const lpdata *lp = c.lp;
  // Without the objective as a row the cost is never read.
  if (c.with_obj) {
    const double cj = cost_of(lp, col.j);
    if (obj_usable(c, col, cj) && ((lp->obj_flags & OBJF_UNSAFE) || !settled_01(obj_view(c), cj)))
      return false;
  }
  const lmat *A = lp->acol;
  const int *idx = A->indices;
  const double *val = A->values;
  const int *rowtype = lp->rowtype, *rowflags = lp->rowflags;
  const int *nnz = lp->row_nnz, *nmin = lp->row_nmin, *nmax = lp->row_nmax;
  const double *minres = lp->row_minres, *maxres = lp->row_maxres;
  for (int p = A->starts[col.j], e = A->starts[col.j + 1]; p < e; ++p) {
    const int i = idx[p];
    const double a = val[p], aa = std::fabs(a);
    // The entries find_imply_bounds passes over (integer threshold; a zero
    // is among them).
    if (aa <= 1e-8) continue;
    const int f = rowflags[i];
    if (f & (ROWF_REMOVED | ROWF_NONLINEAR | ROWF_UNSAFE)) {
      if (f & (ROWF_REMOVED | ROWF_NONLINEAR)) continue;
      if (rowtype[i] == LPD_ROW_FREE) continue;
      return false;  // unsafe: the search would set the row up again
    }
    if (rowtype[i] == LPD_ROW_FREE) continue;
    // Up to the huge-term size the test is minres >= |a| and maxres <= -|a|
    // whatever the sign of a (a sum x + a is <= 0 exactly when x <= -a, and
    // >= 0 exactly when x >= -a), and the slack is zero.
    if (aa <= kHugeTerm) {
      const int w = nnz[i] - 1;
      if ((nmin[i] - 1 == w && !(minres[i] >= aa)) || (nmax[i] - 1 == w && !(maxres[i] <= -aa)))
        return false;
    } else if (!settled_01({nnz[i], nmin[i], nmax[i], minres[i], maxres[i]}, a)) {
      return false;
    }
  }
  return true;
}

namespace {

// A side whose other terms are not all finite gives no candidate at all.
bool source_quiet(const source_view &v, double a, double w, double span) {
  return lpdata_source_quiet(v.nmin == v.nterms, v.minres, v.nmax == v.nterms, v.maxres, a, w,
                             span);
}

}  // namespace

namespace {

// One matrix entry (i, a) of the column under the rules of column_quiet:
// true when the entry is passed over or its row leaves the column quiet.
// For integer columns the answer depends on |a| alone, and the set of |a|
// it holds for reaches down to 0 (an entry below 1e-8 is passed over, and
// the room a row must leave grows with |a| in every rounded step).
// Inline: the quiet looks call it once per entry they do not settle by the memo.
[[gnu::always_inline]] inline bool entry_quiet(const lpdata *lp, const tig_col &col, int i,
                                               double a, double w, double span) {
  const int f = lp->rowflags[i];
  if (a == 0.0 || lp->rowtype[i] == LPD_ROW_FREE || (f & (ROWF_REMOVED | ROWF_NONLINEAR)))
    return true;
  if (below_entry_floor(std::fabs(a), col.integer ? 0.0 : lp->row_amax[i], col.integer))
    return true;
  if (f & ROWF_UNSAFE) return false;
  const int t = lp->row_nnz[i];
  return lpdata_source_quiet(lp->row_nmin[i] == t, lp->row_minres[i], lp->row_nmax[i] == t,
                             lp->row_maxres[i], a, w, span);
}

// The objective part of column_quiet for cost cj; for a given column range
// it depends on |cj| alone and holds for every |cj| below one that holds.
bool objective_quiet(const tig_ctx &c, const tig_col &col, double cj, double w, double span) {
  return !obj_usable(c, col, cj) ||
         (!(c.lp->obj_flags & OBJF_UNSAFE) && source_quiet(obj_view(c), cj, w, span));
}

}  // namespace

// The sources are read as find_imply_bounds reads them, with the same entries
// passed over; nothing is written, so the order of the reads is free.
bool column_quiet(const tig_ctx &c, const tig_col &col) {
  if (!col.fl || !col.fu || !(col.u > col.l)) return false;
  const lpdata *lp = c.lp;
  const double w = col.u - col.l, span = std::fabs(col.l) + std::fabs(col.u);
  const lmat *A = lp->acol;
  for (int p = A->starts[col.j], e = A->starts[col.j + 1]; p < e; ++p)
    if (!entry_quiet(lp, col, A->indices[p], A->values[p], w, span)) return false;
  return objective_quiet(c, col, cost_of(lp, col.j), w, span);
}

void quiet_memo::reset(int m) {
  if (pass.size() != static_cast<size_t>(m) || loud.size() != pass.size()) {
    pass.assign(static_cast<size_t>(m), -1.0);
    loud.assign(static_cast<size_t>(m), HUGE_VAL);
  } else {
    for (int i : touched) pass[i] = -1.0, loud[i] = HUGE_VAL;
  }
  touched.clear();
  obj_pass = -1.0, obj_loud = HUGE_VAL;
}

void quiet_memo::forget_column(const lmat *A, int j) {
  const unsigned rows = static_cast<unsigned>(pass.size());
  for (int p = A->starts[j], e = A->starts[j + 1]; p < e; ++p) {
    const unsigned i = static_cast<unsigned>(A->indices[p]);
    if (i < rows) pass[i] = -1.0, loud[i] = HUGE_VAL;
  }
  obj_pass = -1.0, obj_loud = HUGE_VAL;
}

bool column_quiet_01_from(const tig_ctx &c, const tig_col &col, quiet_memo &q, int from) {
  const lpdata *lp = c.lp;
  const double w = col.u - col.l, span = std::fabs(col.l) + std::fabs(col.u);
  const lmat *A = lp->acol;
  double *pass = q.pass.data(), *loud = q.loud.data();
  const unsigned rows = static_cast<unsigned>(q.pass.size());
  for (int p = from, e = A->starts[col.j + 1]; p < e; ++p) {
    const int i = A->indices[p];
    const double a = A->values[p], aa = std::fabs(a);
    if (static_cast<unsigned>(i) >= rows) {  // a row the memo has no room for
      if (!entry_quiet(lp, col, i, a, w, span)) return false;
      continue;
    }
    if (aa <= pass[i]) continue;
    if (aa >= loud[i]) return false;
    // Every path below writes pass[i] or loud[i].
    if (pass[i] < 0 && loud[i] == HUGE_VAL) q.touched.push_back(i);
    // A row not yet looked at in this sweep is first tried at its largest
    // coefficient: when that is quiet, so is every entry of the row, and the
    // row is not looked at again for a larger one.
    if (pass[i] < 0 && lp->row_amax && lp->row_amax[i] > aa) {
      const double top = lp->row_amax[i];
      if (entry_quiet(lp, col, i, top, w, span)) {
        pass[i] = top;
        continue;
      }
      loud[i] = top;
    }
    if (!entry_quiet(lp, col, i, a, w, span)) {
      loud[i] = aa;
      return false;
    }
    pass[i] = aa;
  }
  // Without the objective as a row the cost is never read.
  if (!c.with_obj) return true;
  const double cj = cost_of(lp, col.j), ac = std::fabs(cj);
  if (ac <= q.obj_pass) return true;
  if (ac >= q.obj_loud) return false;
  const bool quiet = objective_quiet(c, col, cj, w, span);
  (quiet ? q.obj_pass : q.obj_loud) = ac;
  return quiet;
}

namespace {

bool class_trusted(int cls, int flags) {
  if (in_set(cls, {1, 3, 4, 6, 15, 22, 26, 28})) return true;
  return in_set(cls, {2, 25, 36}) && (flags & ROWF_INTCOEF);
}

// Sources whose candidates are not examined again.
bool trusted(const tig_ctx &c, const tig_col &col, int src, const lpdata_implied &r) {
  const lpdata *lp = c.lp;
  if (src == kObj)
    return lp->obj_cutoff != 0.0 || (!(lp->obj_flags & OBJF_INEXACT) && r.nlb <= r.nub);
  const int f = lp->rowflags[src];
  if (!(f & ROWF_INEXACT) && row_end(lp, src) - row_beg(lp, src) > 49 && r.nlb <= r.nub &&
      (col.u <= 1e8 || col.u >= LPD_INF) && (col.l >= -1e8 || col.l <= -LPD_INF) &&
      std::fabs(c.rhs[src]) <= 1e8)
    return true;
  return class_trusted(static_cast<unsigned char>(lp->rowclass[src]), f);
}

// Large products that nearly cancel the stored remainder.
bool suspicious(const tig_ctx &c, const tig_col &col, int src, double a) {
  const lpdata *lp = c.lp;
  const double tau = std::max(1e-10, lp->tol);
  const double dmax = a * (a > 0 ? (col.fu ? col.u : 0.0) : (col.fl ? col.l : 0.0));
  const double dmin = a * (a > 0 ? (col.fl ? col.l : 0.0) : (col.fu ? col.u : 0.0));
  auto near = [tau](double S, double d) {
    return std::fabs(d) > 1e8 && std::fabs(S + d) < std::fabs(d) * tau;
  };
  if (src == kObj)
    return lp->objsign < 0 ? near(lp->obj_maxres, dmax) : near(lp->obj_minres, dmin);
  const int t = lp->rowtype[src];
  return ((t == LPD_ROW_GE || t == LPD_ROW_FREE || t == LPD_ROW_EQ) &&
          near(lp->row_maxres[src], dmax)) ||
         ((t == LPD_ROW_LE || t == LPD_ROW_EQ) && near(lp->row_minres[src], dmin));
}

// The source recomputed without the column: L' and U' with validity.
struct recomputed {
  bool lo_ok = false, up_ok = false;
  double lo = 0, up = 0;
};

recomputed recompute(const tig_ctx &c, const tig_col &col, int src, double a) {
  const lpdata *lp = c.lp;
  lpdata_activity s{};
  int terms = 0;
  if (src == kObj) {
    if (lp->obj_dense && lp->obj_nnz == 0)
      lpdata_setup_rowbounds_obj3(lp, c.lb, c.ub, lp->obj_dense, c.intmap, c.ilb, c.iub, c.mask,
                                  col.j, &s);
    else
      lpdata_setup_rowbounds_obj2(lp, c.lb, c.ub, c.intmap, c.ilb, c.iub, c.mask, col.j, &s);
    const double f = lp->objconst;
    const double lo = lp->objsign < 0 ? c.B : c.A, hi = lp->objsign < 0 ? c.A : c.B;
    ++s.nnz;
    if (hi < LPD_INF) ++s.nmin, s.minres += hi - f;
    if (lo > -LPD_INF) ++s.nmax, s.maxres += lo - f;
  } else {
    double coef = 0.0;
    lpdata_setup_rowbounds_irow2(lp, c.rhs, c.lb, c.ub, c.intmap, c.ilb, c.iub, src, c.mask,
                                 col.j, &s, &coef);
  }
  terms = s.nnz;
  recomputed r;
  // a x_j <= minres (finite least activity), a x_j >= maxres (finite greatest).
  const bool min_ok = s.nmin == terms, max_ok = s.nmax == terms;
  if (a > 0) r.up_ok = min_ok, r.up = s.minres / a, r.lo_ok = max_ok, r.lo = s.maxres / a;
  else r.lo_ok = min_ok, r.lo = s.minres / a, r.up_ok = max_ok, r.up = s.maxres / a;
  return r;
}

double coef_of(const tig_ctx &c, int src, int j) {
  return src == kObj ? cost_of(c.lp, j) : coef_in_row(c.lp, src, j);
}

// Flags from comparing a recomputed value with the stored candidate.
void compare_flags(const tig_ctx &c, int src, double stored, double fresh) {
  lpdata *lp = c.lp;
  const double d = std::fabs(stored - fresh);
  int &f = src == kObj ? lp->obj_flags : lp->rowflags[src];
  if (d < 1e-14) f &= ~ROWF_INEXACT;
  else if (d > 1e-9) f |= ROWF_UNSAFE;
}

bool needs_recompute(const tig_ctx &c, const tig_col &col, int src, const lpdata_implied &r,
                     double a) {
  const lpdata *lp = c.lp;
  const double tau = std::max(1e-10, lp->tol);
  const int N = src == kObj ? lp->n : lp->row_nnz[src];
  const bool inexact =
      src == kObj ? (lp->obj_flags & OBJF_INEXACT) != 0 : (lp->rowflags[src] & ROWF_INEXACT) != 0;
  if (r.nub < r.nlb - tau) return true;
  if (std::fabs(r.nlb - r.nub) <= tau && N < 1000) return true;
  return (suspicious(c, col, src, a) || inexact) && N < 100;
}

// Confirms the lower candidate; true when it stood without recomputation.
bool confirm_lower(const tig_ctx &c, const tig_col &col, lpdata_implied *r) {
  const int src = r->src_lb;
  const double a = coef_of(c, src, col.j);
  if (trusted(c, col, src, *r) || a == 0.0 || !needs_recompute(c, col, src, *r, a)) return true;
  const recomputed v = recompute(c, col, src, a);
  if (v.lo_ok) compare_flags(c, src, r->nlb, v.lo);
  if (v.up_ok && r->has_ub && r->src_ub == src) compare_flags(c, src, r->nub, v.up);
  if (r->has_ub && r->src_ub == src) {
    if (!v.up_ok || (v.up > r->nub && v.up >= col.u)) r->has_ub = 0, r->nub = col.u;
    else r->nub = v.up;
  } else if (v.up_ok && v.up < r->nub) {
    r->nub = v.up, r->has_ub = 1, r->src_ub = src;
  }
  if (v.lo_ok && (v.lo >= r->nlb || v.lo > col.l)) r->nlb = v.lo;
  else r->has_lb = 0, r->nlb = col.l;
  return false;
}

void confirm_upper(const tig_ctx &c, const tig_col &col, lpdata_implied *r) {
  const int src = r->src_ub;
  const double a = coef_of(c, src, col.j);
  if (trusted(c, col, src, *r) || a == 0.0 || !needs_recompute(c, col, src, *r, a)) return;
  const recomputed v = recompute(c, col, src, a);
  if (v.up_ok) compare_flags(c, src, r->nub, v.up);
  if (v.up_ok && (v.up <= r->nub || v.up < col.u)) r->nub = v.up;
  else r->has_ub = 0, r->nub = col.u;
  // A valid lower value only raises nlb: it makes no lower candidate of
  // its own.
  if (v.lo_ok && v.lo > r->nlb) r->nlb = v.lo;
}

}  // namespace

void recal_new_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *r) {
  bool lower_stood = false;
  if (r->has_lb && r->nlb > col.l && r->src_lb != kNone) lower_stood = confirm_lower(c, col, r);
  if (lower_stood && r->has_ub && r->src_ub == r->src_lb) return;
  if (r->has_ub && r->nub < col.u && r->src_ub != kNone) confirm_upper(c, col, r);
}

}  // namespace lpd
