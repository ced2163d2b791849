// Coefficient reduction of integer columns at the root (bnb_try_coef_reduction).
//
// After the root bounds are tightened, an integer column's coefficient in an
// inequality row may be larger than the row needs: with the rest of the row
// at its extreme activity, the row is slack at one bound of the column and
// only binds at the other. The coefficient is then cut to the value that
// makes the row tight at that other bound and the right-hand side moved so
// that every integer point stays feasible (10x + y <= 10 with x binary and
// y <= 5 becomes 5x + y <= 5). A coefficient in a row that is slack for
// every value of the column is enlarged the same way. The big-M coefficient
// of a variable-upper-bound row is cut down with the help of the row that
// bounds the same continuous columns. Changes go at once to the working
// model, to both matrix copies and to the rows' activity bounds; the end of
// the search puts the loaded coefficients back (restore_bounds).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_ivb.h"
#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

namespace {

constexpr double BIG_COEF = 1e8;       // a coefficient beyond it is kept unless cut tenfold
constexpr double MAX_STEP = 1e6;       // largest move of one coefficient towards a small value
constexpr double SMALL_TARGET = 1000;  // the step limit applies to targets below it
constexpr double REL_MOVE = 1e-5;      // a change below (|a| + 1) 1e-5 is not worth making
constexpr int SHORT_ROW = 20;          // rows below this many terms are recounted before use

bool skipped_class(int c) {
  return c == 15 || c == 3 || c == 6 || c == 26 || c == 1 || c == 28;
}
// Classes whose rows are not recounted before a coefficient is accepted.
bool no_recount_class(int c) {
  switch (c) {
    case 2: case 25: case 36: case 4: case 22: case 3: case 15: case 28: case 6: case 1:
    case 14: case 23:
      return true;
    default:
      return false;
  }
}

bool finite(double v) { return v > -LPD_INF_TEST && v < LPD_INF_TEST; }

// Rest of row i without the term a x (bounds l, u): gaps and counts.
struct rest_gaps {
  double gmin, gmax;
  int kmin, kmax;
};
rest_gaps rest_of(const lpdata &lp, int i, double a, double l, double u) {
  rest_gaps r{lp.row_minres[i], lp.row_maxres[i], lp.row_nmin[i], lp.row_nmax[i]};
  const double at_min = a > 0 ? l : u, at_max = a > 0 ? u : l;
  if (finite(at_min)) r.gmin += a * at_min, --r.kmin;
  if (finite(at_max)) r.gmax += a * at_max, --r.kmax;
  return r;
}

// The rule of one pass; false when it does not apply. bound is the column
// bound the right-hand side moves with. Inline: a pass asks it of every row
// of the column it takes.
[[gnu::always_inline]] inline bool pass_rule(int pass, int type, const rest_gaps &g, int n_i,
                                             double a, double l, double u, double *anew,
                                             double *bound) {
  const double range = u - l;
  if (type == LPD_ROW_LE) {
    if (g.kmax != n_i - 2) return false;
    if (pass == 1) {
      const double D = g.gmax - a * l;
      if (!(D > a)) return false;
      if (a < 0) *anew = std::min(D, 0.0);
      else if (finite(u) && D > a * range) *anew = std::max(a, D / range);
      else return false;
      *bound = l;
    } else {
      const double E = a * u - g.gmax;
      if (!(E < a)) return false;
      if (a > 0) *anew = std::max(E, 0.0);
      else if (finite(l) && E < a * range) *anew = std::min(a, E / range);
      else return false;
      *bound = u;
    }
    return true;
  }
  if (type != LPD_ROW_GE || g.kmin != n_i - 2) return false;
  if (pass == 1) {
    const double D = g.gmin - a * l;
    if (!(D < a)) return false;
    if (a > 0) *anew = std::max(D, 0.0);
    else if (finite(u) && D < a * range) *anew = std::min(a, D / range);
    else return false;
    *bound = l;
  } else {
    const double E = a * u - g.gmin;
    if (!(E > a)) return false;
    if (a < 0) *anew = std::min(E, 0.0);
    else if (finite(l) && E > a * range) *anew = std::max(a, E / range);
    else return false;
    *bound = u;
  }
  return true;
}

struct red_ctx {
  bnbdata *b;
  double *lower, *upper, *rhs;
  int *iwork;
  double *dwork;
  int cap;      // changes one pass may hold
  double t;     // max(feasibility tolerance, 1e-6)
  int zeroed;   // coefficients that became 0
  bool any;     // a coefficient changed
};

// Acceptance of a' for a; false rejects. a' may be cut to a step or to 0.
bool accept(const red_ctx &c, int cls, double a, double *ap) {
  double v = *ap;
  if (!(std::fabs(v) < BIG_COEF || 10 * std::fabs(v) < std::fabs(a))) return false;
  const double diff = std::fabs(std::fabs(a) - std::fabs(v));
  if (!(diff > 1000 * c.t * (std::fabs(v) + 1)) &&
      !(cls == 12 && diff > 100 * c.t * (std::fabs(v) + 1)))
    return false;
  if (!(a * v < 0) && std::fabs(v - a) > MAX_STEP && std::fabs(v) < SMALL_TARGET &&
      std::fabs(v) < std::fabs(a))
    v = a <= 0 ? a + MAX_STEP : a - MAX_STEP;
  if (std::fabs(v) <= c.b->zero_tol) v = 0.0;
  else if (std::fabs(v) < 10 * c.t || std::fabs(v - a) < (std::fabs(a) + 1) * REL_MOVE)
    return false;
  *ap = v;
  return true;
}

// Row i may have column j's coefficient changed by the integer passes.
bool row_taken(const bnbdata *b, int i, int j, bool binary) {
  const lpdata &lp = b->lp;
  const int f = lp.rowflags[i];
  if (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) return false;
  const bool unlinked_bin = binary && (!b->ivb_col || b->ivb_col[j] == 0);
  if ((f & ROWF_VUBCOEF) && !unlinked_bin) return false;  // under a link coefficient change
  if (f & (ROWF_COEFCHG | ROWF_EQLIKE | ROWF_REMOVED | ROWF_NONLINEAR)) return false;
  return !skipped_class(row_class(lp, i));
}

int arow_pos(const lpdata &lp, int i, int j) {
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
    if (lp.arow->indices[p] == j) return p;
  return -1;
}

// One accepted change: rhs, gaps, counts, slack bound and the row copy.
// false when the model refuses the right-hand side (nothing changed then).
bool apply_change(red_ctx &c, int i, int j, double a, double ap, double bound, const rest_gaps &g,
                  double l, double u) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  const double move = (ap - a) * bound;
  if (move != 0) {
    const double nb = c.rhs[i] + move;
    if (ZQmodifyRHS(b->model, 1, &i, &nb)) return false;
    c.rhs[i] = nb;
    if (c.rhs != b->rhs) b->rhs[i] = nb;
  }
  double gmin = g.gmin + move, gmax = g.gmax + move;
  const double at_min = ap > 0 ? l : u, at_max = ap > 0 ? u : l;
  if (ap != 0 && finite(at_min)) gmin -= ap * at_min;
  if (ap != 0 && finite(at_max)) gmax -= ap * at_max;
  lp.row_minres[i] = gmin, lp.row_maxres[i] = gmax;
  if (ap == 0) {
    lp.row_nmin[i] = g.kmin, lp.row_nmax[i] = g.kmax, --lp.row_nnz[i];
    ++c.zeroed;
  }
  if (b->row_slack_ub) b->row_slack_ub[i] = INF;
  const int p = arow_pos(lp, i, j);
  if (p >= 0) lp.arow->values[p] = ap;
  return true;
}

// Hands one pass's changes of column j to the model: zeros deleted, the
// others set. A refused edit takes the copies' change back and has the rows
// recounted, so lpdata never disagrees with the model.
void flush_changes(red_ctx &c, int j, int count, const double *olda, const double *moves) {
  if (count == 0) return;
  bnbdata *b = c.b;
  int *rows = c.iwork;
  double *vals = c.dwork;
  std::vector<int> order(count);
  int nz = 0;
  for (int t = 0; t < count; ++t)
    if (vals[t] != 0) order[nz++] = t;
  const int nnonzero = nz;
  for (int t = 0; t < count; ++t)
    if (vals[t] == 0) order[nz++] = t;
  std::vector<int> r(count);
  std::vector<double> v(count), o(count), mv(count);
  for (int t = 0; t < count; ++t)
    r[t] = rows[order[t]], v[t] = vals[order[t]], o[t] = olda[order[t]], mv[t] = moves[order[t]];
  const int rc1 = bnb_ZQdeleteAj(b, j, count - nnonzero, r.data() + nnonzero);
  const int rc2 = rc1 ? 1 : bnb_ZQmodifyAj(b, j, nnonzero, r.data(), v.data(), 1);
  if (!rc1 && !rc2) {
    b->coef_changes += count;
    if (tight_state *ts = tight_get(b)) ts->coef_changed += count;
    c.any = true;
    return;
  }
  // Refused: put the old coefficients back in the row copy (the model kept
  // them for the rows not yet edited; a delete already made stays undone by
  // writing the old value back) and recount the rows.
  lpdata &lp = b->lp;
  for (int t = 0; t < count; ++t) {
    const int p = arow_pos(lp, r[t], j);
    if (p >= 0) lp.arow->values[p] = o[t];
    if (rc1 == 0 && t >= nnonzero) {
      ZQmodifyAj(b->model, j, 1, &r[t], &o[t]);
      if (lp.acol)
        for (int q = lp.acol->starts[j]; q < lp.acol->starts[j + 1]; ++q)
          if (lp.acol->indices[q] == r[t]) lp.acol->values[q] = o[t];
    }
    if (o[t] != 0 && v[t] == 0) --c.zeroed;
    if (mv[t] != 0) {
      const double nb = c.rhs[r[t]] - mv[t];
      if (ZQmodifyRHS(b->model, 1, &r[t], &nb) == 0) c.rhs[r[t]] = b->rhs[r[t]] = nb;
    }
    lp.rowflags[r[t]] |= ROWF_UNSAFE;
    tight_recount_row(b, r[t], c.lower, c.upper);
  }
}

// Pass 1 (from the lower bound) or 2 (from the upper bound) of integer
// column j with bounds l < u.
void column_pass(red_ctx &c, int pass, int j, double l, double u) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  const bool binary = l == 0 && u == 1;
  std::vector<double> olda, moves;
  int count = 0;
  const int s = lp.acol->starts[j], e = lp.acol->starts[j + 1];
  for (int q = s; q < e; ++q) {
    const int i = lp.acol->indices[q];
    // The row's flags and class first: they rule rows out without the
    // search for j's entry in the row copy.
    if (i >= lp.m || !row_taken(b, i, j, binary)) continue;
    const int p = arow_pos(lp, i, j);
    const double a = p >= 0 ? lp.arow->values[p] : 0.0;
    if (a == 0) continue;
    bool fresh = false;
    if (lp.rowflags[i] & ROWF_UNSAFE) refresh_row(b, i, c.lower, c.upper, c.rhs), fresh = true;
    rest_gaps g = rest_of(lp, i, a, l, u);
    double ap = 0, bound = 0;
    if (!pass_rule(pass, lp.rowtype[i], g, lp.row_nnz[i], a, l, u, &ap, &bound)) continue;
    const int f = lp.rowflags[i], cls = row_class(lp, i);
    if (!fresh && ((f & ROWF_INEXACT) || lp.row_nnz[i] < SHORT_ROW) && !(f & ROWF_INTCOEF) &&
        !no_recount_class(cls)) {
      refresh_row(b, i, c.lower, c.upper, c.rhs);
      g = rest_of(lp, i, a, l, u);
      if (!pass_rule(pass, lp.rowtype[i], g, lp.row_nnz[i], a, l, u, &ap, &bound)) continue;
    }
    if (!accept(c, cls, a, &ap) || !tight_keeps_integral(b, i, ap, (ap - a) * bound)) continue;
    tight_clear_row_duals(b, i);
    if (count >= c.cap) break;
    if (!apply_change(c, i, j, a, ap, bound, g, l, u)) continue;
    c.iwork[count] = i, c.dwork[count] = ap, olda.push_back(a), moves.push_back((ap - a) * bound);
    ++count;
  }
  flush_changes(c, j, count, olda.data(), moves.data());
}

// ---- Variable-upper-bound row pairs -----------------------------------------

struct pair_scan {
  int y = -1;        // the binary of r2
  double b = 0;      // its coefficient
  int k2 = 0;        // marked continuous columns of r2
  double W = 0;      // their largest |coefficient|
};

bool scan_r2(const bnbdata *b, int r2, std::vector<char> &mark, pair_scan &s) {
  const colview r = row(b->lp, r2);
  for (int q = 0; q < r.len; ++q) {
    const int c = r.rows[q];
    const int k = ipos(b, c);
    if (k >= 0 && b->lb[c] == 0 && b->ub[c] == 1) {
      if (s.y >= 0) return false;
      s.y = c, s.b = r.vals[q];
    } else if (b->ub[c] != 0) {
      mark[c] = 1, ++s.k2, s.W = std::max(s.W, std::fabs(r.vals[q]));
    }
  }
  return s.y >= 0;
}

// Orientation of r1: its type, or for an equality the sign of its
// coefficient on the last marked column it holds.
double orientation(const lpdata &lp, int r1, const std::vector<char> &mark) {
  if (lp.rowtype[r1] != LPD_ROW_EQ) return lp.rowtype[r1];
  double o = 1;
  const colview r = row(lp, r1);
  for (int q = 0; q < r.len; ++q)
    if (mark[r.rows[q]]) o = r.vals[q] >= 0 ? 1 : -1;
  return o;
}

// Cuts y's coefficient in the VUB row r2 to what r1 lets its columns reach.
void vub_pair(red_ctx &c, int r1, int r2, std::vector<char> &mark) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  pair_scan s;
  const bool ok = scan_r2(b, r2, mark, s);
  const double t2 = lp.rowtype[r2] == LPD_ROW_GE ? -1 : 1;
  const double b2 = c.rhs[r2], bb = s.b;
  bool go = ok && lp.rowtype[r2] != LPD_ROW_EQ &&
            ((t2 * bb < 0 && std::fabs(b2) <= b->zero_tol) ||
             (t2 * bb > 0 && std::fabs(b2 - bb) <= b->zero_tol));
  double S = 0, wmin = INF;
  int k1 = 0;
  const double o = go ? orientation(lp, r1, mark) : 1;
  if (go) {
    const colview r = row(lp, r1);
    for (int q = 0; q < r.len && go; ++q) {
      const int col = r.rows[q];
      const double w = o * r.vals[q];
      if (!mark[col]) {
        const double bd = w >= 0 ? b->lb[col] : b->ub[col];
        if (std::fabs(bd) >= INF) go = false;
        else S -= w * bd;
      } else if (w < 0) {
        go = false;
      } else {
        ++k1, wmin = std::min(wmin, w);
      }
    }
  }
  if (go && k1 == s.k2 && wmin > 0) {
    const double M = std::max(0.0, s.W * (o * c.rhs[r1] + S) / wmin);
    const double ab = std::fabs(bb);
    if (10 * c.t < M && M < ab - (ab + 1) * 10 * c.t) {
      const double bp = bb < 0 ? -M : M;
      const double move = t2 * bb > 0 ? bp - bb : 0.0;
      const int y = s.y;
      if (tight_keeps_integral(b, r2, bp, move) && bnb_ZQmodifyAj(b, y, 1, &r2, &bp, 1) == 0) {
        if (move != 0 && tight_set_rhs(b, r2, c.rhs[r2] + move) == 0 && c.rhs != b->rhs)
          c.rhs[r2] = b->rhs[r2];
        const int p = arow_pos(lp, r2, y);
        if (p >= 0) lp.arow->values[p] = bp;
        lp.rowclass[r2] = 27;
        tight_row_changed(b, r2);
        refresh_row(b, r2, c.lower, c.upper, c.rhs);
        if (tight_state *ts = tight_get(b)) ++ts->coef_changed;
        c.any = true;
      }
    }
  }
  const colview r = row(lp, r2);
  for (int q = 0; q < r.len; ++q) mark[r.rows[q]] = 0;
}

void vub_pairs(red_ctx &c) {
  bnbdata *b = c.b;
  if (!b->ivb_pairs || b->n_ivb_pairs <= 0) return;
  std::vector<char> mark(b->lp.n, 0);
  for (int p = 0; p < b->n_ivb_pairs; ++p) {
    const int r1 = b->ivb_pairs[2 * p], r2 = b->ivb_pairs[2 * p + 1];
    if (r1 < 0 || r2 < 0 || r1 >= b->lp.m || r2 >= b->lp.m) continue;
    if (b->lp.rowtype[r1] == LPD_ROW_FREE || b->lp.rowtype[r2] == LPD_ROW_FREE) continue;
    vub_pair(c, r1, r2, mark);
  }
}

}  // namespace

int bnb_try_coef_reduction(bnbdata *bnb, double *lower, double *upper, double *rhs, int *iwork,
                           int iworklen, double *dwork, int dworklen) {
  lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.arow || !tight_coef_edits_allowed(bnb) || lp.is_nonlinear) return 0;
  red_ctx c{bnb, lower, upper, rhs, iwork, dwork, std::min(iworklen, dworklen),
            std::max(bnb->feas_tol, 1e-6), 0, false};
  if (c.cap <= 0) return 0;
  bool changed = bnb_try_SC_coef(bnb, lower, upper, rhs, iwork, dwork, iworklen, dworklen) != 0;
  const ipdata &ip = bnb->ip;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const int il = ip.ilb[k], iu = ip.iub[k];
    if (il == iu || j < 0) continue;
    if (lpd_ilb_finite(il)) column_pass(c, 1, j, il, dup(iu));
    if (lpd_iub_finite(ip.iub[k]) && ip.ilb[k] != ip.iub[k])
      column_pass(c, 2, j, dlo(ip.ilb[k]), ip.iub[k]);
  }
  vub_pairs(c);
  bnb->coef_changes2 += c.zeroed;
  if (tight_state *ts = tight_get(bnb)) ts->coef_deleted += c.zeroed;
  if (c.zeroed > 0) {
    lmat_compress_a(lp.arow);
    if (lp.acol) lmat_compress_a(lp.acol);
  }
  if (!changed && !c.any) return 0;
  return c.zeroed > 0 ? 2 : 1;
}
