// Implied bounds of one integer column from its rows and the objective, and
// their check against an exact recomputation of the source row.
//
// A row's kept activity bounds give, for each of its columns, the value
// beyond which the row cannot hold whatever the other columns do. With an
// incumbent (or a cutoff) the objective serves as one more row bounded by the
// objective limit. The incremental activity sums may drift after many
// updates, so a candidate from a suspect row, a long row or a crossing pair is
// confirmed by summing the row again without the column.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_tighten.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// The sides of one source, with the column's own term still inside.
struct source_sides {
  int n;            // other terms plus the column's own (slack counted)
  int kmin, kmax;   // finite contributions
  double gmin, gmax;
  bool ok;          // the source may be used
};

source_sides row_sides(bnbdata *b, int i, const double *lo, const double *up, const double *rhs) {
  lpdata &lp = b->lp;
  const int fl = lp.rowflags[i];
  if (lp.rowtype[i] == LPD_ROW_FREE || (fl & (ROWF_NONLINEAR | ROWF_REMOVED)))
    return {0, 0, 0, 0, 0, false};
  if (fl & ROWF_UNSAFE) {
    if (rhs)
      lpdata_setup_rowbounds_irow(&lp, rhs, lo, up, b->ip.intmap, b->ip.ilb, b->ip.iub, i, nullptr);
    else
      refresh_row(b, i, lo, up, nullptr);
  }
  return {lp.row_nnz[i] - 1, lp.row_nmin[i], lp.row_nmax[i], lp.row_minres[i], lp.row_maxres[i],
          true};
}

// The objective's sides as its kept sums give them.
source_sides kept_obj_sides(const bnbdata *b, double limit) {
  const lpdata &lp = b->lp;
  const double s = sense(b), c0 = lp.objconst;
  const bool step = b->obj_unit > 0;
  const double gb = s * b->best_bound;
  source_sides r{lp.obj_nterm, lp.obj_nmin, lp.obj_nmax, 0.0, 0.0, true};
  if (s > 0) {
    r.gmin = limit - c0 + lp.obj_minres, r.kmin += 1;
    if (step && std::fabs(gb) < INF) r.gmax = gb - c0 + lp.obj_maxres, r.kmax += 1;
  } else {
    r.gmax = limit - c0 + lp.obj_maxres, r.kmax += 1;
    if (step && std::fabs(gb) < INF) r.gmin = gb - c0 + lp.obj_minres, r.kmin += 1;
  }
  return r;
}

source_sides obj_sides(bnbdata *b, const double *lo, const double *up, double limit) {
  refresh_obj_if_unsafe(b, lo, up);
  return kept_obj_sides(b, limit);
}

// take_candidates' bounds on a quiet source lie at or beyond the column's own.
bool source_quiet(const source_sides &r, double a, double w, double span) {
  return lpdata_source_quiet(r.kmin - 1 == r.n, r.gmin, r.kmax - 1 == r.n, r.gmax, a, w, span);
}

void take_candidates(const lpdata &lp, int row, double a, source_sides r, double l, double u,
                     int lofinite, int upfinite, tight_implied *out) {
  if (lofinite) {
    if (a > 0) r.kmin -= 1, r.gmin += a * l;
    else r.kmax -= 1, r.gmax += a * l;
  }
  if (upfinite) {
    if (a > 0) r.kmax -= 1, r.gmax += a * u;
    else r.kmin -= 1, r.gmin += a * u;
  }
  double cu, cl;
  bool uok, lok;
  if (a > 0) {
    cu = r.gmin / a, uok = r.kmin == r.n;
    cl = r.gmax / a, lok = r.kmax == r.n;
  } else {
    cu = r.gmax / a, uok = r.kmax == r.n;
    cl = r.gmin / a, lok = r.kmin == r.n;
  }
  const bool tiny = std::fabs(a) < 1e-6;
  const int src = row < 0 ? -2 : row;
  const bool set = row >= 0 && (row_class(lp, row) == 3 || row_class(lp, row) == 15);
  if (uok && cu < IUP && (out->hasup ? cu < out->newup : cu < 1e8) &&
      !(cu != 0 && tiny && std::fabs(a * cu) < 1e-6)) {
    out->hasup = 1, out->newup = cu, out->uprow = src;
    if (set) out->setrow = 1;
  }
  if (lok && cl > ILO && (out->haslo ? cl > out->newlo : cl > -1e8) &&
      !(cl != 0 && tiny && std::fabs(a * cl) < 1e-6)) {
    out->haslo = 1, out->newlo = cl, out->lorow = src;
    if (set) out->setrow = 1;
  }
}

bool trusted_source(const lpdata &lp, int i) {
  const int c = row_class(lp, i);
  switch (c) {
    case 1: case 3: case 4: case 6: case 15: case 22: case 26: case 28:
      return true;
    case 2: case 25: case 36:
      return (lp.rowflags[i] & ROWF_INTCOEF) != 0;
    default:
      return false;
  }
}

// Exact bound of column j from source row (or the objective, row -2) on one
// side: lower (true) or upper. Returns false when the side is incomplete.
bool exact_bound(bnbdata *b, int j, int row, bool lower, const double *lo, const double *up,
                 const double *rhs, double objlimit, double *value) {
  lpdata &lp = b->lp;
  lpdata_activity act{};
  double a = 0.0;
  const double s = sense(b);
  bool le_side;  // the source bounds the terms from above (minimum side)
  double limit;
  if (row == -2) {
    lpdata_setup_rowbounds_obj2(&lp, lo, up, b->ip.intmap, b->ip.ilb, b->ip.iub, nullptr, j, &act);
    a = cost(b)[j];
    le_side = s > 0;
    limit = objlimit - lp.objconst;
    act.minres += limit, act.maxres += limit;
    if (le_side) act.nmin += 1;
    else act.nmax += 1;
    act.nnz += 1;
  } else {
    lpdata_setup_rowbounds_irow2(&lp, rhs ? rhs : b->rhs, lo, up, b->ip.intmap, b->ip.ilb,
                                 b->ip.iub, row, nullptr, j, &act, &a);
    le_side = lp.rowtype[row] != LPD_ROW_GE;
  }
  if (a == 0.0) return false;
  // A lower bound of a column with a > 0 comes from the maximum side.
  const bool use_min = (a > 0) != lower;
  if (row == -2 && use_min != le_side) return false;  // only the limit's side is exact here
  if (use_min) {
    if (act.nmin != act.nnz || (row >= 0 && lp.rowtype[row] == LPD_ROW_GE)) return false;
    *value = act.minres / a;
  } else {
    if (act.nmax != act.nnz || (row >= 0 && lp.rowtype[row] == LPD_ROW_LE)) return false;
    *value = act.maxres / a;
  }
  return true;
}

// Cancellation in a source row: on a side the row bounds, column j's own
// term at its extreme is large (above 1e8) and the rest of the row nearly
// cancels it, so that the kept sum carries the error of that large term.
bool row_cancels(const bnbdata *b, int j, int row, const double *lo, const double *up, double z) {
  const lpdata &lp = b->lp;
  const colview c = column(lp, j);
  double a = 0.0;
  for (int t = 0; t < c.len; ++t)
    if (c.rows[t] == row) a = c.vals[t];
  if (a == 0.0) return false;
  // min: the minimum side (a > 0 takes the lower bound there), else the maximum side
  auto side = [&](bool min, double gap) {
    const double bound = (a > 0) == min ? lo[j] : up[j];
    if (!(std::fabs(bound) < INF)) return false;
    const double u = a * bound;
    return std::fabs(u) > 1e8 && z * std::fabs(u) > std::fabs(gap + u);
  };
  const int type = lp.rowtype[row];
  return (type != LPD_ROW_GE && side(true, lp.row_minres[row])) ||
         (type != LPD_ROW_LE && side(false, lp.row_maxres[row]));
}

void check_side(bnbdata *b, int j, bool lower, const double *lo, const double *up,
                const double *rhs, double objlimit, tight_implied *imp) {
  lpdata &lp = b->lp;
  const double z = std::max(b->zero_tol, 1e-10);
  const int row = lower ? imp->lorow : imp->uprow;
  // A source is looked at when the two bounds cross at all; it is summed
  // again when they cross by more than z, or lie within z of each other.
  const bool crossing = imp->haslo && imp->hasup && imp->newlo > imp->newup;
  const bool cross = imp->haslo && imp->hasup && imp->newlo > imp->newup + z;
  const bool near = imp->haslo && imp->hasup && std::fabs(imp->newlo - imp->newup) <= z;
  bool run;
  int nnz;
  bool suspect;
  if (row == -2) {
    if (b->obj_step_cut != 0.0) return;
    suspect = (lp.obj_flags & OBJF_INEXACT) != 0;
    if (!suspect && !crossing) return;
    run = true;
    nnz = 0;
  } else {
    if (row < 0 || trusted_source(lp, row)) return;
    suspect = (lp.rowflags[row] & ROWF_INEXACT) != 0;
    nnz = lp.row_nnz[row];
    if (!(suspect || nnz < 50 || crossing)) return;
    run = cross || (near && nnz < 1000) ||
          (nnz < 100 && (suspect || row_cancels(b, j, row, lo, up, z)));
  }
  if (!run) return;
  const double kept = lower ? imp->newlo : imp->newup;
  double exact;
  if (!exact_bound(b, j, row, lower, lo, up, rhs, objlimit, &exact)) {
    if (lower) imp->haslo = 0;
    else imp->hasup = 0;
    return;
  }
  const double diff = std::fabs(kept - exact);
  if (row >= 0) {
    if (diff < 1e-14) lp.rowflags[row] &= ~ROWF_INEXACT;
    if (diff > 1e-9) lp.rowflags[row] |= ROWF_UNSAFE;
  }
  if (lower) imp->newlo = exact;
  else imp->newup = exact;
}

}  // namespace

double tight_obj_limit(const bnbdata *bnb) {
  if (has_incumbent(bnb)) return bnb->best_obj;
  if (bnb->usecutoffobj) return bnb->cutoffobj;
  return 0.0;
}

bool tight_obj_as_row(const bnbdata *bnb, int j) {
  if (!(has_incumbent(bnb) || bnb->usecutoffobj)) return false;
  if (std::fabs(cost(bnb)[j]) <= bnb->zero_tol) return false;
  return bnb->lp.obj_nlin == 0 && !(bnb->lp.obj_flags & OBJF_NONLINEAR);
}

void find_imply_bounds_int(bnbdata *bnb, int j, bool objrow, const double *collo,
                           const double *colup, const double *rhs, double objlimit, double curlo,
                           double curup, int lofinite, int upfinite, tight_implied *out,
                           const unsigned char *dead_rows) {
  *out = tight_implied{0, 0, -1, -1, curlo, curup, 0};
  const lpdata &lp = bnb->lp;
  if (objrow) {
    const source_sides r = obj_sides(bnb, collo, colup, objlimit);
    take_candidates(lp, -1, cost(bnb)[j], r, curlo, curup, lofinite, upfinite, out);
  }
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const double a = c.vals[t];
    if (std::fabs(a) <= 1e-8 || (dead_rows && dead_rows[c.rows[t]])) continue;
    const source_sides r = row_sides(bnb, c.rows[t], collo, colup, rhs);
    if (!r.ok) continue;
    take_candidates(lp, c.rows[t], a, r, curlo, curup, lofinite, upfinite, out);
  }
}

// Reads the sources as find_imply_bounds_int reads them; a source it would
// set up again first (unsafe sums) leaves the column to the full search.
bool tight_column_quiet(const bnbdata *bnb, int j, bool objrow, double objlimit, double l,
                        double u) {
  if (!(u > l)) return false;
  const lpdata &lp = bnb->lp;
  const double w = u - l, span = std::fabs(l) + std::fabs(u);
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const double a = c.vals[t];
    if (std::fabs(a) <= 1e-8) continue;
    const int i = c.rows[t], fl = lp.rowflags[i];
    if (lp.rowtype[i] == LPD_ROW_FREE || (fl & (ROWF_NONLINEAR | ROWF_REMOVED))) continue;
    if (fl & ROWF_UNSAFE) return false;
    const source_sides r{lp.row_nnz[i] - 1, lp.row_nmin[i], lp.row_nmax[i], lp.row_minres[i],
                         lp.row_maxres[i], true};
    if (!source_quiet(r, a, w, span)) return false;
  }
  if (!objrow) return true;
  if (lp.obj_flags & OBJF_UNSAFE) return false;
  return source_quiet(kept_obj_sides(bnb, objlimit), cost(bnb)[j], w, span);
}

namespace {

// take_candidates' quotients of one source for a column with both bounds
// finite, in its order of operations: true when each lies at or beyond the
// column's bounds (or its side is incomplete).
bool sides_hold(source_sides r, double a, double l, double u) {
  double cu, cl;
  bool uok, lok;
  if (a > 0) {
    r.kmin -= 1, r.gmin += a * l, r.kmax -= 1, r.gmax += a * u;
    cu = r.gmin / a, uok = r.kmin == r.n;
    cl = r.gmax / a, lok = r.kmax == r.n;
  } else {
    r.kmax -= 1, r.gmax += a * l, r.kmin -= 1, r.gmin += a * u;
    cu = r.gmax / a, uok = r.kmax == r.n;
    cl = r.gmin / a, lok = r.kmin == r.n;
  }
  return (!uok || cu >= u) && (!lok || cl <= l);
}

}  // namespace

bool tight_bounds_hold(const bnbdata *bnb, int j, bool objrow, double objlimit, double l, double u,
                       const unsigned char *dead_rows) {
  if (!(u > l)) return false;
  const lpdata &lp = bnb->lp;
  if (objrow && ((lp.obj_flags & OBJF_UNSAFE) ||
                 !sides_hold(kept_obj_sides(bnb, objlimit), cost(bnb)[j], l, u)))
    return false;
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const double a = c.vals[t];
    const int i = c.rows[t];
    if (std::fabs(a) <= 1e-8 || (dead_rows && dead_rows[i])) continue;
    const int fl = lp.rowflags[i];
    if (lp.rowtype[i] == LPD_ROW_FREE || (fl & (ROWF_NONLINEAR | ROWF_REMOVED))) continue;
    if (fl & ROWF_UNSAFE) return false;
    if (!sides_hold({lp.row_nnz[i] - 1, lp.row_nmin[i], lp.row_nmax[i], lp.row_minres[i],
                     lp.row_maxres[i], true},
                    a, l, u))
      return false;
  }
  return true;
}

void recal_new_bounds(bnbdata *bnb, int j, const double *collo, const double *colup,
                      const double *rhs, double curlo, double curup, double objlimit,
                      int lofinite, int upfinite, tight_implied *imp) {
  if (imp->haslo && (!lofinite || imp->newlo > curlo))
    check_side(bnb, j, true, collo, colup, rhs, objlimit, imp);
  if (imp->hasup && (!upfinite || imp->newup < curup))
    check_side(bnb, j, false, collo, colup, rhs, objlimit, imp);
}

int m_b_get_acol_nnzj(bnbdata *bnb, int j) { return column(bnb->lp, j).len; }
const double *m_b_get_acol_valj(bnbdata *bnb, int j) { return column(bnb->lp, j).vals; }
const int *m_b_get_acol_subj(bnbdata *bnb, int j) { return column(bnb->lp, j).rows; }
