// The primal pass of the continuous presolve when no dual information is
// kept: columns whose implied bounds meet are fixed (check_fors_vars), or
// bounds are tightened by sweeps over the rows (bound_tighing). Also the
// implied bounds of one column, the singleton and doubleton rows that a
// fixing leaves behind, and the marks of the slack columns that postsolve
// records name.
#include <algorithm>
#include <cmath>
#include <vector>

#include "presolve/cont/cont_presolve.h"

namespace {

// Values at or beyond CPRE_FIN in magnitude count as infinite, so they are never summed into an
// activity.
inline bool fin(double v) { return v > -CPRE_FIN && v < CPRE_FIN; }

// Removed rows and cancelled coefficients stay in the entry lists, so each walk has to filter
// them.
inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}
inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}

// Activity of one row kept as finite parts and counts of infinite terms.
struct row_act {
  // The sums hold finite terms only. The true minimum is mn when nmn is 0, else minus infinity; mx
  // and nmx work likewise. Counting lets a single infinite term be taken out again without
  // subtracting infinities.
  double mn = 0, mx = 0;
  int nmn = 0, nmx = 0;
};

// Contribution of term a x (bounds l, u) to the minimum and maximum.
inline void term_parts(double a, double l, double u, double *mn, bool *mn_fin, double *mx,
                       bool *mx_fin) {
  // A negative coefficient swaps the bounds: a = -2 on [1, 3] gives minimum -6 (from 3) and
  // maximum -2 (from 1).
  const double lo = a > 0 ? l : u, hi = a > 0 ? u : l;
  *mn_fin = fin(lo), *mx_fin = fin(hi);
  *mn = *mn_fin ? a * lo : 0.0;
  *mx = *mx_fin ? a * hi : 0.0;
}

// With sign -1 this undoes an earlier add, provided the same bounds are passed: they decide
// whether the sum or the count changes.
void add_term(row_act &r, double a, double l, double u, double sign) {
  double mn, mx;
  bool fmn, fmx;
  term_parts(a, l, u, &mn, &fmn, &mx, &fmx);
  const int s = sign > 0 ? 1 : -1;
  if (fmn)
    r.mn += sign * mn;
  else
    r.nmn += s;
  if (fmx)
    r.mx += sign * mx;
  else
    r.nmx += s;
}

// Bounds row i (activity act including column j with coefficient a)
// implies for column j: has_lo / has_up tell which sides exist.
void row_implied(const genpredata &g, int i, const row_act &act, int j, double a, bool *has_lo,
                 double *lo, bool *has_up, double *up) {
  double mn, mx;
  bool fmn, fmx;
  term_parts(a, g.lb[j], g.ub[j], &mn, &fmn, &mx, &fmx);
  // Rest of the row without j.
  const bool rmn_fin = act.nmn - (fmn ? 0 : 1) == 0, rmx_fin = act.nmx - (fmx ? 0 : 1) == 0;
  // If j is the row's only infinite term, the rest is still finite and bounds j. For x + 2y <= 10
  // with x >= 0, y >= 1 and no upper bounds, y gets (10 - 0) / 2 = 5 as its upper bound.
  const double rmn = act.mn - mn, rmx = act.mx - mx, b = g.rhs[i];
  const int t = g.rowtype[i];
  *has_lo = *has_up = false;
  // a x_j = b - rest (equality); a x_j <= b - rest (less-or-equal); >= (greater).
  if ((t == 0 || t == 1) && rmn_fin) {
    const double v = (b - rmn) / a;
    if (a > 0)
      *has_up = true, *up = v;
    else
      *has_lo = true, *lo = v;
  }
  // The largest rest gives the weakest valid bound here. For -2x + y >= 4 with y in [0, 10], v =
  // (4 - 10) / -2 = 3, an upper bound since a is negative.
  if ((t == 0 || t == -1) && rmx_fin) {
    const double v = (b - rmx) / a;
    if (a > 0)
      *has_lo = true, *lo = v;
    else
      *has_up = true, *up = v;
  }
}

row_act fresh_act(const genpredata &g, int i) {
  row_act r;
  cpre_row_activity(g, i, -1, &r.mn, &r.nmn, &r.mx, &r.nmx);
  return r;
}

// Moves column j's bounds to l, u, keeping the activities of its rows current.
void move_bounds(genpredata &g, std::vector<row_act> &acts, int j, double l, double u) {
  for (const cpre_ent &e : g.col[j]) {
    if (!live_ent_col(g, e)) continue;
    add_term(acts[e.idx], e.val, g.lb[j], g.ub[j], -1.0);
    add_term(acts[e.idx], e.val, l, u, 1.0);
  }
  // Written only after the loop, which needs the old bounds to take the old contributions out.
  g.lb[j] = l;
  g.ub[j] = u;
  cpre_touch_col(g, j);
  cpre_mark_col(g, j);
}

// Tightest implied bounds of column j over its live linear rows; the found
// flags are set only where the implied bound is tighter than the own one.
void tight_bounds(const genpredata &g, const std::vector<row_act> &acts, int j, double *lo,
                  double *up, bool *flo, bool *fup, int *lrow, int *urow) {
  *lo = g.lb[j], *up = g.ub[j];
  *flo = *fup = false;
  *lrow = *urow = -1;
  for (const cpre_ent &e : g.col[j]) {
    // The callers of row_implied divide by this coefficient, so near-zero ones are skipped, as are
    // nonlinear rows, whose linear activity does not bound the column.
    if (!live_ent_col(g, e) || cpre_nl_row(g, e.idx) || std::fabs(e.val) <= 1e-8) continue;
    bool hl, hu;
    double l = 0, u = 0;
    row_implied(g, e.idx, acts[e.idx], j, e.val, &hl, &l, &hu, &u);
    const bool small = std::fabs(e.val) < 0.001;
    // A column without a finite lower bound does not get a huge one such as -5e8 unless the
    // coefficient is below 0.001. The strict comparison leaves the first of several equal rows in
    // lrow.
    if (hl && l > *lo && (l >= -1e8 || small || fin(g.lb[j]))) *lo = l, *flo = true, *lrow = e.idx;
    if (hu && u < *up && (u <= 1e8 || small || fin(g.ub[j]))) *up = u, *fup = true, *urow = e.idx;
  }
}

// Indexed by working row; entries of removed rows stay zero and are not read, as the column walks
// skip those rows.
std::vector<row_act> all_acts(const genpredata &g) {
  std::vector<row_act> acts(g.m);
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i)) acts[i] = fresh_act(g, i);
  return acts;
}

// One tightening sweep with tolerance tol: 1 a bound moved, 0 none, -1 the
// bounds cross.
int tighten_sweep(genpredata &g, std::vector<row_act> &acts, double tol) {
  int moved = 0;
  // Moves take effect at once, so later columns of the same sweep already use them.
  for (int j = 0; j < g.ncol; ++j) {
    if (!cpre_live_col(g, j) || g.colcnt[j] == 0) continue;
    if (g.protect_nl && cpre_nl_col(g, j)) continue;
    double lo, up;
    bool flo, fup;
    int lr, ur;
    tight_bounds(g, acts, j, &lo, &up, &flo, &fup, &lr, &ur);
    // The tolerance is relative: with feastol 1e-6 and up = 100, lo may exceed up by 1.01e-4. On
    // -1 the moves of earlier columns remain in place.
    if (lo > up + g.feastol * (std::fabs(up) + 1)) return -1;
    double nl = g.lb[j], nu = g.ub[j];
    // Only gains above the tolerance count as a move, which keeps tiny improvements from driving
    // further sweeps.
    if (flo && lo > nl + tol * (std::fabs(nl) + 1)) nl = lo;
    if (fup && up < nu - tol * (std::fabs(nu) + 1)) nu = up;
    // A crossing within tolerance collapses to the midpoint, so the stored bounds are never left
    // crossed here.
    if (nl > nu) nl = nu = (nl + nu) / 2;
    if (nl != g.lb[j] || nu != g.ub[j]) {
      move_bounds(g, acts, j, nl, nu);
      moved = 1;
    }
  }
  return moved;
}

}  // namespace

// Same test as tight_bounds for one column, without a shared activity array. Returns the number of
// sides improved, 0 to 2; a removed column gives 0 and its stored bounds.
int genpre_get_bbounds(int j, genpredata &g, double *up, double *lo, int *has_up, int *has_lo,
                       int *lrow, int *urow, int *stale, int refresh) {
  (void)refresh;  // activities are always taken fresh here
  if (stale) *stale = 0;
  *up = g.ub[j], *lo = g.lb[j];
  *has_up = *has_lo = 0;
  *lrow = *urow = -1;
  if (!cpre_live_col(g, j)) return 0;
  for (const cpre_ent &e : g.col[j]) {
    if (!live_ent_col(g, e) || cpre_nl_row(g, e.idx) || std::fabs(e.val) <= 1e-8) continue;
    bool hl, hu;
    double l = 0, u = 0;
    row_implied(g, e.idx, fresh_act(g, e.idx), j, e.val, &hl, &l, &hu, &u);
    const bool small = std::fabs(e.val) < 0.001;
    if (hl && l > *lo && (l >= -1e8 || small || fin(g.lb[j]))) *lo = l, *has_lo = 1, *lrow = e.idx;
    if (hu && u < *up && (u <= 1e8 || small || fin(g.ub[j]))) *up = u, *has_up = 1, *urow = e.idx;
  }
  return *has_lo + *has_up;
}

// Returns 1 if a column was fixed, 0 if none, -1 if implied bounds cross, and 3 if a removal
// fails.
int check_fors_vars(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  const double z = g.ztol, f = g.feastol;
  std::vector<row_act> acts = all_acts(g);
  int result = 0;
  for (int j = 0; j < g.ncol; ++j) {
    if (!cpre_live_col(g, j) || g.ub[j] - g.lb[j] <= z) continue;
    if (g.protect_nl && cpre_nl_col(g, j)) continue;
    double lo, up;
    bool flo, fup;
    int lr, ur;
    tight_bounds(g, acts, j, &lo, &up, &flo, &fup, &lr, &ur);
    // Neither side comes from a row, so there is nothing implied to fix on.
    if (!flo && !fup) continue;
    if (lo <= -CPRE_INF) continue;
    const bool up_side = up < CPRE_INF;
    if (up_side && lo > up + f * (std::fabs(up) + 1)) return -1;
    if (!up_side || std::fabs(up - lo) >= z * (std::fabs(up) + 1)) continue;
    double v = (lo + up) / 2;
    // lo may lie slightly above the column's own upper bound when the two cross within tolerance;
    // the midpoint would then fall outside without this clamp.
    v = std::min(std::max(v, g.lb[j]), g.ub[j]);
    move_bounds(g, acts, j, v, v);
    // The rows that gave the bounds are passed along, with -1 for a side that is the column's own
    // bound.
    if (!genpre_remove_fixe(g, ps, j, sz, flo ? lr : -1, fup ? ur : -1, v, v, 0, -1)) return 3;
    // The rows lost the column: their activities are taken afresh.
    for (const cpre_ent &e : g.col[j])
      if (cpre_live_row(g, e.idx)) acts[e.idx] = fresh_act(g, e.idx);
    result = 1;
  }
  return result;
}

// Sweeps first, then decides per column what stays: near-equal bounds fix the column, while many
// other tightenings are rolled back to the bounds saved here.
int bound_tighing(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  const double z = g.ztol;
  const int nc = g.ncol;
  std::vector<double> up0(g.ub.begin(), g.ub.begin() + nc), lo0(g.lb.begin(), g.lb.begin() + nc);
  std::vector<row_act> acts = all_acts(g);
  double tol = g.feastol;
  int r = 0;
  for (int run = 0; run < 11; ++run) {
    r = tighten_sweep(g, acts, std::max(tol, z));
    if (r != 1) break;
    // The first four sweeps use the starting tolerance; later ones loosen it tenfold while it is
    // below 1e-5, so slowly creeping bounds die out.
    if (run >= 3 && tol < 1e-5) tol *= 10;
  }
  if (r < 0) return r;
  int result = 0;
  for (int j = 0; j < nc; ++j) {
    if (!cpre_live_col(g, j)) continue;
    const double nu = g.ub[j], nl = g.lb[j];
    if (nu == up0[j] && nl == lo0[j]) continue;
    // Tightenings that make a huge finite bound moderate are kept.
    const bool keep_up = up0[j] > 1e8 && up0[j] < CPRE_INF && nu < 1e8;
    // For example, a lower bound of -1e9 tightened to -50 is kept. An infinite original bound does
    // not qualify here and is treated further down.
    const bool keep_lo = lo0[j] < -1e8 && lo0[j] > -CPRE_INF && nl > -1e8;
    if (keep_up || keep_lo) result = 1;
    // The bounds the column would keep if it were not fixed; they, not the tightened ones, go to
    // genpre_remove_fixe.
    const double ku = keep_up ? nu : up0[j], kl = keep_lo ? nl : lo0[j];
    if (std::fabs(nu - nl) < z) {
      double v = std::min(std::max((nu + nl) / 2, kl), ku);
      move_bounds(g, acts, j, v, v);
      if (!genpre_remove_fixe(g, ps, j, sz, -1, -1, kl, ku, 0, -1)) return 3;
      result = 1;
      continue;
    }
    double ru = nu, rl = nl;
    if (!keep_up && up0[j] < CPRE_INF) ru = up0[j];
    // Finite original bounds come back: [-5, 8] tightened to [1, 6] returns to [-5, 8]. A side
    // that was infinite keeps its new bound, and so does a lower bound tightened to exactly 0, so
    // [-5, inf) tightened to [0, 40] stays.
    if (!keep_lo && lo0[j] > -CPRE_INF && nl != 0.0) rl = lo0[j];
    if (ru != nu || rl != nl) move_bounds(g, acts, j, rl, ru);
  }
  return result;
}

int genpre_check_sing_rows(genpredata &g, cont_poststack *ps, genpre_size *sz,
                           const std::vector<int> &rows, std::vector<int> &fixed,
                           std::vector<char> &mark, std::vector<int> &follow) {
  const double f = g.feastol;
  int result = 0;
  // Grown but not cleared, so marks set in earlier calls still keep a column from being listed
  // again.
  if (mark.size() < static_cast<size_t>(g.ncol)) mark.resize(g.ncol, 0);
  for (int i : rows) {
    if (!cpre_live_row(g, i) || cpre_nl_row(g, i) || g.rowtype[i] != 0) continue;
    if (g.rowlen[i] == 1) {
      int c = -1;
      double a = 0;
      for (const cpre_ent &e : g.row[i])
        if (live_ent_row(g, e)) {
          c = e.idx, a = e.val;
          break;
        }
      if (c < 0) continue;
      double v = g.rhs[i] / a;
      const double lb = g.lb[c], ub = g.ub[c];
      // A value outside the bounds by more than feastol makes the row unsatisfiable; a smaller
      // excess is snapped onto the bound below.
      if (v < lb - f || v > ub + f) return -1;
      v = std::min(std::max(v, lb), ub);
      // Both bounds take the value because fold_quadratic later reads a removed column's value
      // from its lower bound. The old bounds were saved above for the removal call.
      g.lb[c] = g.ub[c] = v;
      cpre_touch_col(g, c);
      cpre_mark_col(g, c);
      fixed.push_back(c);
      if (!genpre_remove_fixe(g, ps, c, sz, i, i, lb, ub, 0, -1)) return 3;
      if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
      result = 1;
    } else if (g.rowlen[i] == 2) {
      // The elimination is tried only if one of the two columns is linear and occurs in no other
      // row.
      bool has_single = false;
      for (const cpre_ent &e : g.row[i])
        if (live_ent_row(g, e) && g.colcnt[e.idx] == 1 && !cpre_nl_col(g, e.idx)) has_single = true;
      if (!has_single) continue;
      int cols[2] = {-1, -1}, k = 0;
      // Noted before the elimination, since afterwards the row's entries no longer identify both
      // columns.
      for (const cpre_ent &e : g.row[i])
        if (live_ent_row(g, e) && k < 2) cols[k++] = e.idx;
      const int rc = gen_eli_doubleton(g, sz, ps, i);
      if (rc < 0 || rc > 2) return rc;
      if (rc == 0) continue;
      result = 1;
      // The column left behind: tested once more, listed once.
      for (int p : cols) {
        if (p < 0 || !cpre_live_col(g, p)) continue;
        const int r2 = genpre_check_col_j(p, g, ps, sz);
        if (r2 < 0 || r2 > 2) return r2;
        if (mark[p]) continue;
        mark[p] = 1;
        // Asked again because genpre_check_col_j may itself have removed the column.
        if (cpre_live_col(g, p))
          follow.push_back(p);
        else
          fixed.push_back(p);
      }
    }
  }
  return result;
}

// Walks the integer stack from the top down. Each record ends with its code, so its length is read
// from fields just below. Returns 1 when the whole stack was walked.
int used_extra_cols(const cont_poststack *ps, const genpredata &g, std::vector<char> &mark) {
  (void)g;
  const int n = ps->n;
  mark.assign(ps->nextra > 0 ? ps->nextra : 0, 0);
  auto note = [&](int j) {
    // Indices below n are original columns and need no mark.
    if (j >= n && j - n < static_cast<int>(mark.size())) mark[j - n] = 1;
  };
  const int *is = ps->st.istack;
  int top = ps->st.inuse;
  while (top > 0) {
    const int code = is[top - 1];
    switch (code) {
      case CPRE_REC_DELROW:
        top -= 2;
        break;
      case CPRE_REC_ROWMAP:
      case CPRE_REC_COLMAP:
        // Matches the layout setup_red_model writes: the entries, their count, then the code. A
        // map of 3 columns takes 5 integers.
        top -= is[top - 2] + 2;
        break;
      case CPRE_REC_DUPCOL:
        note(is[top - 2]), note(is[top - 3]);
        top -= 3;
        break;
      case CPRE_REC_FORCEROW:
        // The second list, with its length field, is present only if is[top - 3] is not negative.
        // Counts of 3 and 4 give 3 + 4 + 5 = 12 integers, or 7 without it.
        top -= is[top - 4] + 4 + (is[top - 3] >= 0 ? is[top - 5] + 1 : 0);
        break;
      case CPRE_REC_DUPROW:
        note(is[top - 2]);
        top -= is[top - 5] + 5;
        break;
      case CPRE_REC_SLACK_ADD:
      case CPRE_REC_SLACK_DEL:
        top -= 4;
        break;
      case CPRE_REC_FIXCOL: {
        note(is[top - 2]);
        const int kk = is[top - 4];
        // A negative kk also encodes a count, shifted by one so that zero fits: -1 means 0 entries
        // and -3 means 2, a record of 8 integers.
        top -= (kk < 0 ? -kk - 1 : kk) + 6;
        break;
      }
      case CPRE_REC_ELIM: {
        const int p = is[top - 3];
        note(is[top - 4]);
        if (p >= 0) note(p);
        // The is[top - 7] further entries exist only when p names a column.
        top -= is[top - 6] + is[top - 5] + 5 + (p >= 0 ? is[top - 7] : 0);
        break;
      }
      case CPRE_REC_ELIM_QP:
        note(is[top - 4]), note(is[top - 3]);
        top -= is[top - 6] + is[top - 5] + 5;
        break;
      default:
        // The length of an unknown record cannot be told, so the walk stops with the marks
        // incomplete.
        return 0;
    }
  }
  return 1;
}
