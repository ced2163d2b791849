// Bound reasoning on a knapsack row whose binaries are grouped into GUB
// sets. At most one literal of a set is 1 (exactly one in an equality
// set), so the row's activity bounds taken set by set are far tighter than
// column by column. From them the row is deleted when it can never be
// violated, reported infeasible when it can never be met, made an equality
// when its activity is pinned at the right-hand side; set members whose
// literal the row forbids are fixed (and the rest of an equality set once
// one of its literals is 1); the other columns get the bounds the rest of
// the row leaves them, rounded for integers. The row view's slacks and set
// extremes are kept current, so the caller can go on with the same view.
#include <cmath>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr double kMinCoef = 1e-6;       // smaller coefficients take no part on the minimum side
constexpr double kMaxBound = 1e8;       // implied bounds beyond this are not used
constexpr double kInfBound = 1e30;      // a bound at this magnitude is absent
constexpr double kBoundGain = 1e-6;     // a continuous bound must improve by more than this
// a bounded column's room below this switches its binary off
constexpr double kBinaryOffTol = 1e-5;

enum class side { lo, hi };

struct fixer {
  predata *pd;
  const prepar *par;
  poststack *st;
  presize *ps;
  kfix_view &v;
  double f, q, s;  // feasibility margin, equality test, rounding margin
  int ns;          // non-set groups
  side cur = side::lo;  // the pass under way

  lpdata *lp() const { return pd->lp; }
  double sc(int p) const { return v.code[p] < 0 ? -v.val[p] : v.val[p]; }
  bool ivb() const { return v.bmap != nullptr; }
  // A column of the row forced to zero by a binary of its set.
  bool bounded(int p) const { return v.bmap && v.bmap[v.col[p]] >= 1; }
  // The value a position adds when its set's literal is on: a bounded
  // column counts at its upper bound, never complemented.
  double sv(int p) const { return bounded(p) ? v.val[p] * pd->ub[v.col[p]] : sc(p); }
  bool origin_ok(int g) const { return !v.origin || v.origin[g] < pd->lp->m; }
};

double min_contrib(const fixer &x, int g) {
  const int p = x.v.gmin[g];
  if (p < 0) return 0.0;
  return std::abs(x.v.code[p]) == KG_CODE_EQSET ? x.sv(p) : std::min(x.sv(p), 0.0);
}
double max_contrib(const fixer &x, int g) {
  const int p = x.v.gpos[g];
  if (p < 0) return 0.0;
  return std::abs(x.v.code[p]) == KG_CODE_EQSET ? x.sv(p) : std::max(x.sv(p), 0.0);
}

void note(fixer &x, int j, int mark) {
  note_changed(x.v.chg, x.v.nchg, x.v.chgmark, j, mark);
}

// The kernel's removal of fixed column j. 0 done, 3 a push failed.
int remove_col(fixer &x, int j) {
  if (x.pd->colcnt[j] < 0) return 0;
  const int ok = mipred::is_int(x.pd, j) ? remove_fixe_int(x.pd, x.st, j, x.ps, 0, "kgub")
                                         : remove_fixe_cont(x.pd, x.st, j, x.ps);
  return ok ? 0 : KG_NOMEM;
}

// The rest of equality set g once one literal of it is 1: every other
// member's literal goes to 0.
int resolve_equality_set(fixer &x, int g, int p) {
  kfix_view &v = x.v;
  *v.a_hi += x.sc(v.gpos[g]) - x.sc(p);
  *v.a_lo += x.sc(v.gmin[g]) - x.sc(p);
  v.gpos[g] = v.gmin[g] = -1;
  for (int q = 0; q < v.n; ++q) {
    const int j = v.col[q];
    if (v.group[j] != g + 1) continue;
    if (v.code[q] > 0) mipred::set_ub(x.pd, j, x.pd->lb[j]);
    else mipred::set_lb(x.pd, j, x.pd->ub[j]);
    if (const int t = remove_col(x, j)) return t;
    v.group[j] = 0;
    note(x, j, KG_MARK_FIXED);
  }
  return 0;
}

// Fix procedure for position p: lit is the literal value fixed (-1 for a
// non-set column whose bounds already met). 0, or 3.
int fix_position(fixer &x, int p, int lit) {
  kfix_view &v = x.v;
  const int j = v.col[p];
  const int g = v.group[j] - 1;
  v.group[j] = 0;
  const bool member = g >= 0 && g < v.S;
  if (member && !x.ivb())
    update_sets_row_bounds(g, v.gmin, v.gpos, v.n, v.col, v.val, v.code, v.group, v.a_hi,
                           v.a_lo);
  else if (member && x.cur == side::hi)
    update_sets_row_bounds_ivbndup(g, v.gmin, v.gpos, v.n, v.col, v.val, v.code, v.group,
                                   v.bmap, v.a_hi, v.a_lo, x.pd);
  const bool resolve = !x.ivb() || v.bmap[j] == 0;
  if (member && resolve && lit == 1 && std::abs(v.code[p]) == KG_CODE_EQSET && v.gmin[g] >= 0)
    if (const int t = resolve_equality_set(x, g, p)) return t;
  *v.changed = 1, *v.fixed = 1;
  if (mipred::is_int(x.pd, j)) {
    // The real bounds already met; the integer bounds and sums follow.
    const double b = x.pd->lb[j];
    if (mipred::iub(x.pd, j) != static_cast<int>(b))
      lpdata_update_row_ubound(x.pd->lp, j, mipred::iub(x.pd, j), static_cast<int>(b)),
          mipred::iub(x.pd, j) = static_cast<int>(b);
    if (mipred::ilb(x.pd, j) != static_cast<int>(b))
      lpdata_update_row_lbound(x.pd->lp, j, mipred::ilb(x.pd, j), static_cast<int>(b)),
          mipred::ilb(x.pd, j) = static_cast<int>(b);
  }
  if (const int t = remove_col(x, j)) return t;
  note(x, j, KG_MARK_FIXED);
  return 0;
}

// A member's literal fixed at lit through its column bound (to_lower:
// the column goes to its lower bound). 0, or 3.
int fix_member(fixer &x, int p, bool to_lower, int lit) {
  predata *pd = x.pd;
  const int j = x.v.col[p];
  if (to_lower) pd->ub[j] = pd->lb[j];
  else pd->lb[j] = pd->ub[j];
  return fix_position(x, p, lit);
}

// Member tests of position p in set g. 1 when a literal was fixed (*out
// the status), else 0.
int member_tests(fixer &x, side sd, int p, int g, int *out) {
  kfix_view &v = x.v;
  const double c = x.sc(p), a = v.val[p], f = x.f;
  const double gv = v.gval[g];
  if (sd == side::lo) {
    const double Rg = *v.a_lo + gv;
    if (c > 0 && c * (1 - f) > Rg + f) return *out = fix_member(x, p, a > 0, 0), 1;
    if (c < 0 && f * c > *v.a_lo + f) return *out = fix_member(x, p, a > 0, 1), 1;
    const int sm = v.gmin[g];
    if (sm < 0) return 0;
    const double R = *v.a_lo - c + (std::abs(v.code[sm]) == KG_CODE_EQSET || c > 0 ? gv : 0.0);
    if (R < -f) return *out = fix_member(x, p, v.code[p] > 0, 0), 1;
    return 0;
  }
  const double Rg = *v.a_hi + gv;
  if (c < 0 && c * (1 - f) < Rg - f) return *out = fix_member(x, p, a < 0, 0), 1;
  if (c > 0 && f * c < *v.a_hi - f) return *out = fix_member(x, p, a < 0, 1), 1;
  const int gp = v.gpos[g];
  if (gp < 0) return 0;
  const double R = *v.a_hi - c + (std::abs(v.code[gp]) == KG_CODE_EQSET || c < 0 ? gv : 0.0);
  if (R > f) return *out = fix_member(x, p, v.code[p] > 0, 0), 1;
  return 0;
}

// Rounds an implied integer bound: toward zero after the margin, one up
// when the value lies above the next integer.
int round_upper(double U, double s, double f) {
  int n = static_cast<int>(U >= 0 ? U + s : U - s);
  if (U + f > n + 1) ++n;
  return n;
}
int round_lower(double L, double s, double f) {
  int n = static_cast<int>(L >= 0 ? L + s : L - s);
  if (L - f > n) ++n;
  return n;
}

// Keeps the other side's slack current after column j's bound moved from
// old to nw (coefficient a; the bound is on the other side's extreme).
void follow(double *slack, int *count, double a, double old, bool old_finite, double nw) {
  if (old_finite) *slack += a * old - a * nw;
  else *slack -= a * nw, ++*count;
}

// A new upper (up) or lower bound nw of column j, with the sums and the
// other side's slack. Integer columns take integer values.
void move_bound(fixer &x, side sd, int j, double a, bool up, double nw) {
  predata *pd = x.pd;
  kfix_view &v = x.v;
  double *slack = sd == side::lo ? v.a_hi : v.a_lo;
  int *count = sd == side::lo ? v.n_hi : v.n_lo;
  const double old = up ? pd->ub[j] : pd->lb[j];
  const bool fin = up ? std::fabs(old) < KG_INF_TEST : std::fabs(old) < KG_INF_TEST;
  if (mipred::is_int(pd, j)) {
    const int n = static_cast<int>(nw);
    if (up) {
      lpdata_update_row_ubound(pd->lp, j, mipred::iub(pd, j), n);
      mipred::iub(pd, j) = n, pd->ub[j] = n;
    } else {
      lpdata_update_row_lbound(pd->lp, j, mipred::ilb(pd, j), n);
      mipred::ilb(pd, j) = n, pd->lb[j] = n;
    }
  } else if (up) {
    lpdata_update_row_lp_ubound(pd->lp, j, old, nw);
    pd->ub[j] = nw;
  } else {
    lpdata_update_row_lp_lbound(pd->lp, j, old, nw);
    pd->lb[j] = nw;
  }
  follow(slack, count, a, old, fin, nw);
  *v.changed = 1;
}

// Whether column j has an entry in a row that binds it to a binary or a
// general integer.
bool in_bound_row(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int r = ac->indices[q];
    if (ac->values[q] == 0.0 || !mipred::row_live(lp, r)) continue;
    switch (lp->rowclass[r]) {
      case 7: case 8: case 12: case 17: case 19: case 20: case 21: case 27: return true;
      default: break;
    }
  }
  return false;
}

// The implied-bound flag of a non-set column: 4 when the row (read against
// the sets) implies its upper bound, 2 its lower bound (maximum side only).
int implied_flag(const fixer &x, side sd, int j, double a, double B) {
  const predata *pd = x.pd;
  const double l = pd->lb[j], u = pd->ub[j], tol = pd->par.ztol;
  if (pd->colcnt[j] > 2) return 0;
  const bool upper = (sd == side::lo) == (a > 0);
  if (upper) return B <= kMaxBound && B <= u + tol && u < kInfBound ? 4 : 0;
  if (sd == side::hi) return B >= -kMaxBound && B >= l - tol && l > -kInfBound ? 2 : 0;
  return 0;
}

// Whether b / a is an integer (within the zero tolerance) of magnitude
// below 1e8.
bool integral_ratio(double b, double a, double tol) {
  const double q = b / a;
  if (std::fabs(q) >= kMaxBound) return false;
  const double n = std::trunc(q >= 0 ? q + tol : q - tol);
  return std::fabs(n - q) < tol;
}

// Whether equality row r is an integer row whose coefficients all have the
// magnitude of a (so that j, taking b / a less an integer, is integral
// whatever the others are).
bool unit_integer_row(const predata *pd, int r, double a, double tol, double inttol) {
  double scale = 1.0;
  int cnt = 0;
  const int t = test_row_int_data(pd->lp, pd->ip, pd->impint, pd->colcnt, &scale, r, tol,
                                  inttol, -1, &cnt);
  return t == 2 && std::fabs(std::fabs(scale) - std::fabs(a)) < tol && cnt == 0;
}

// Clears the bounded-member map of the row's columns and of their
// marking binaries.
void clear_bounded_map(fixer &x) {
  for (int p = 0; p < x.v.n; ++p) {
    const int j = x.v.col[p];
    if (x.v.ivb[j]) x.v.bmap[std::abs(x.v.ivb[j]) - 1] = 0;
    x.v.bmap[j] = 0;
  }
}

// The marking binary y of bounded column j cannot switch j on: y goes to
// the value that keeps j at zero and leaves the model. 0, or 3.
int switch_off_binary(fixer &x, int j) {
  predata *pd = x.pd;
  const int mark = x.v.ivb[j], y = std::abs(mark) - 1;
  if (!mipred::is_int(pd, y)) return 0;
  if (mark > 0 && mipred::iub(pd, y) == 1) {
    lpdata_update_row_ubound(pd->lp, y, 1, 0);
    pd->ub[y] = 0.0, mipred::iub(pd, y) = 0;
  } else if (mark < 0 && mipred::ilb(pd, y) == 0) {
    lpdata_update_row_lbound(pd->lp, y, 0, 1);
    pd->lb[y] = 1.0, mipred::ilb(pd, y) = 1;
  }
  if (pd->colcnt[y] >= 0 && !remove_fixe_int(pd, x.st, y, x.ps, 0, "kgub")) return KG_NOMEM;
  x.v.group[y] = 0;
  note(x, y, KG_MARK_FIXED);
  return 0;
}

// Bounded column at position p of set g: R is the most it may take while
// its binary is on (the rest of the row at its extreme). A negative R
// switches the binary off; a smaller R lowers the column's upper bound.
// 0, or a status that ends the call.
int bounded_rule(fixer &x, side sd, int p, int g) {
  predata *pd = x.pd;
  kfix_view &v = x.v;
  const int j = v.col[p];
  const double a = v.val[p];
  double R = (v.gval[g] + (sd == side::lo ? *v.a_lo : *v.a_hi)) / a;
  if (R < -std::min(x.f, kBinaryOffTol)) {
    if (const int t = switch_off_binary(x, j)) return t;
    R = 0.0;
  }
  const double l = pd->lb[j], u = pd->ub[j];
  if (R < u - kBoundGain - x.f) {
    const double nb = std::max(R, 0.0);
    if (!mipred::is_int(pd, j)) {
      const double b = std::fabs(nb - l) <= x.par->ztol ? l : nb;
      lpdata_update_row_lp_ubound(pd->lp, j, u, b);
      pd->ub[j] = b;
      *v.changed = 1;
    } else {
      const int n = round_upper(nb, x.s, x.f);
      if (n < mipred::iub(pd, j)) {
        lpdata_update_row_ubound(pd->lp, j, mipred::iub(pd, j), n);
        mipred::iub(pd, j) = n, pd->ub[j] = n;
        *v.changed = 1;
        note(x, j, KG_MARK_UB);
      }
    }
  }
  if (pd->lb[j] == pd->ub[j]) return fix_position(x, p, -1);
  return 0;
}

// The slack-column rule: integer column j sits in equality row r only and
// the row, read against the sets, implies one of its bounds; j becomes the
// row's slack (the row an L row on the minimum side, a G row on the
// maximum side). 0 to go on, 1 eliminated, 3 a push failed.
int slack_column(fixer &x, side sd, int p, int flag) {
  predata *pd = x.pd;
  lpdata *lp = pd->lp;
  const int j = x.v.col[p], r = x.v.r;
  const double a = x.v.val[p], l = pd->lb[j], u = pd->ub[j], b = pd->rhs[r];
  const double tol = x.par->ztol;
  const bool lo = sd == side::lo;
  if (!mipred::is_int(pd, j) || (lo && !x.ivb() && l == 0.0 && u == 1.0)) return 0;
  if (!integral_ratio(b, a, tol) || !unit_integer_row(pd, r, a, tol, x.par->inttol)) return 0;
  if (lp->rowtype[r] != LPD_ROW_EQ || std::fabs(b) >= kMaxBound) return 0;
  if (!(l > -KG_INF_TEST || u < KG_INF_TEST)) return 0;
  // The bound that becomes the slack's zero.
  double at;
  if (lo) {
    if (!(flag == 4 && a > 0 && l > -kMaxBound && std::fabs(pd->cost[j]) < kMaxBound)) return 0;
    at = l;
  } else if (flag == 4 && a < 0 && l > -kMaxBound) {
    at = l;
  } else if (flag == 2 && a > 0 && u < kMaxBound) {
    at = u;
  } else {
    return 0;
  }
  if (!store_elimination_row(pd, x.st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt, 0,
                             r, j, x.ps, 0))
    return KG_NOMEM;
  *x.v.changed = 1;
  pd->colcnt[j] = -1;
  if (pd->cg && j < pd->cg->n) cgraph_delete_vertex(pd->cg, j, 1);
  lp->objconst += b * pd->cost[j] / a;
  --x.ps->nvars, --x.ps->nnzA, --x.ps->nint;
  if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --x.ps->nbin;
  pd->rhs[r] = b - a * at;
  // The slack's term takes j's place on the side it bounds.
  const double other = at == l ? u : l;
  const bool other_fin = std::fabs(other) < KG_INF_TEST;
  if (lo) {
    lp->rowtype[r] = LPD_ROW_LE;
    lp->row_maxres[r] -= a * at;
    if (other_fin) lp->row_maxres[r] += a * other, --lp->row_nmax[r];
  } else {
    lp->rowtype[r] = LPD_ROW_GE;
    lp->row_minres[r] -= a * at;
    if (other_fin) lp->row_minres[r] += a * other, --lp->row_nmin[r];
  }
  x.v.group[j] = 0;
  if (x.v.eliminated) *x.v.eliminated = 1;
  return 1;
}

// An implied free column of the equality row that sits in no other row
// leaves with the row, or stays in it as its slack. 0 to go on, else the
// status.
int free_column(fixer &x, side sd, int p, int flag) {
  predata *pd = x.pd;
  const int j = x.v.col[p];
  const int st = pd->colcnt[j];
  if (!flag || pd->lp->rowtype[x.v.r] != LPD_ROW_EQ || st < 1 || st > (x.ivb() ? 1 : 2)) return 0;
  int bits = 0;
  set_is_free(j, pd, x.par, &bits);
  const bool free_lo = flag == 4 && (bits & 2) && !(bits & 4);
  const bool free_hi = flag == 2 && (bits & 4) && !(bits & 2);
  if (!(free_lo || (sd == side::hi && free_hi))) {
    if (st == 1 && bits == 0 && (flag == 4 || sd == side::hi)) return slack_column(x, sd, p, flag);
    return 0;
  }
  const int e = st == 1 ? eli_j_sing(j, pd, x.par, x.st, x.ps, x.v.group, x.v.r)
                        : eli_j(j, pd, x.par, x.st, x.ps, x.v.colwork, x.v.group, x.v.r);
  if (e && x.v.eliminated) *x.v.eliminated = 1;
  if (e) *x.v.changed = 1;
  if (e && x.ivb()) clear_bounded_map(x);
  return e;
}

// Non-set column at position p: the bound the rest of the row leaves it.
// 0, or a status that ends the call.
int tighten_column(fixer &x, side sd, int p) {
  predata *pd = x.pd;
  kfix_view &v = x.v;
  const int j = v.col[p];
  const double a = v.val[p], l = pd->lb[j], u = pd->ub[j];
  const bool lo = sd == side::lo;
  // The row's own extreme of this column: a l or a u.
  const double ownb = lo == (a > 0) ? l : u;
  const bool own_fin = std::fabs(ownb) < KG_INF_TEST;
  const int cnt = lo ? *v.n_lo : *v.n_hi;
  if (cnt != (own_fin ? x.ns : x.ns - 1)) return 0;
  const double Rp = (lo ? *v.a_lo : *v.a_hi) + (own_fin ? a * ownb : 0.0);
  const bool upper = lo == (a > 0);  // the row bounds x from above
  const double B = Rp / a;
  const int flag = implied_flag(x, sd, j, a, B);
  if (upper ? u > B + x.f : B - x.f > l) {
    const int code = v.code[p];
    if (code == KG_CODE_BINARY || code == KG_CODE_INTEGER) {
      const double Bp = (lo ? Rp + x.f : Rp - x.f) / a;
      if (upper && Bp < kMaxBound) {
        const int n = round_upper(Bp, x.s, x.f);
        if (n < mipred::iub(pd, j)) move_bound(x, sd, j, a, true, n), note(x, j, KG_MARK_UB);
      } else if (!upper && Bp > -kMaxBound) {
        const int n = round_lower(Bp, x.s, x.f);
        if (n > mipred::ilb(pd, j)) move_bound(x, sd, j, a, false, n), note(x, j, KG_MARK_LB);
      }
    } else {
      const bool impint = pd->impint && pd->impint[j];
      const double other = upper ? l : u;
      double nb = kInfBound;
      bool set = false;
      // An implied bound at the other bound fixes the column (a lower bound
      // only when strictly inside the zero tolerance).
      const double gap = std::fabs(B - other);
      if (upper ? gap <= pd->par.ztol : gap < pd->par.ztol)
        nb = other, set = true;
      else if (impint) nb = B, set = true;
      else if (lo && upper && u < kMaxBound && B < u - kBoundGain - x.par->feastol &&
               in_bound_row(pd, j))
        nb = B, set = true;
      if (set) move_bound(x, sd, j, a, upper, nb);
    }
  }
  if (pd->lb[j] == pd->ub[j]) return fix_position(x, p, -1);
  // The set check's slacks rest on what the row itself needs of its set
  // groups, which the row reads with this column's bounds: they may tighten
  // the column, but a bound of it they imply is no bound the model may drop.
  if (v.from_set_check) return 0;
  return free_column(x, sd, p, flag);
}

// One side's pass over the row. 0, or a status that ends the call.
int side_pass(fixer &x, side sd) {
  kfix_view &v = x.v;
  const bool lo = sd == side::lo;
  if ((lo ? *v.n_lo : *v.n_hi) < x.ns - 1) return 0;
  x.cur = sd;
  if (lo && x.ivb())
    for (int g = 0; g < v.S; ++g) v.gval[g] = 0.0;
  for (int g = 0; g < v.S; ++g) {
    if (lo && v.gmin[g] >= 0 && x.origin_ok(g)) v.gval[g] = min_contrib(x, g);
    if (!lo && v.gpos[g] >= 0) v.gval[g] = max_contrib(x, g);
  }
  for (int p = 0; p < v.n; ++p) {
    const int j = v.col[p];
    const double a = v.val[p];
    if (x.pd->colcnt[j] < 0 || (lo ? std::fabs(a) <= kMinCoef : a == 0.0)) continue;
    const int g = v.group[j];
    if (g == 0) continue;
    if (g <= v.S) {
      const bool tests =
          (lo ? *v.n_lo : *v.n_hi) == x.ns && (!v.from_set_check || x.origin_ok(g - 1));
      int out = 0;
      if (x.bounded(p)) {
        if (tests && (lo ? a > 0 : a < 0))
          if (const int t = bounded_rule(x, sd, p, g - 1)) return t;
        continue;
      }
      if (tests && member_tests(x, sd, p, g - 1, &out) && out) return out;
    } else if (const int t = tighten_column(x, sd, p)) {
      return t;
    }
  }
  return 0;
}

// Step 0: redundancy, infeasibility, pinned rows. 1 when the call ends
// (*out the status).
int row_verdicts(fixer &x, int *out) {
  kfix_view &v = x.v;
  lpdata *lp = x.pd->lp;
  const int t = lp->rowtype[v.r];
  const bool fin_hi = *v.n_hi == x.ns, fin_lo = *v.n_lo == x.ns;
  if (!v.from_set_check && ((t == LPD_ROW_LE && *v.a_hi >= 0 && fin_hi) ||
                            (t == LPD_ROW_GE && *v.a_lo <= 0 && fin_lo))) {
    const int d = delete_row(v.r, x.pd, x.ps, 0, 0, nullptr, nullptr, nullptr, 0, "kgub");
    for (int p = 0; p < v.n; ++p) v.group[v.col[p]] = 0;
    if (x.ivb()) clear_bounded_map(x);
    *out = presolve_stops(d) ? d : 1;
    return 1;
  }
  if ((t == LPD_ROW_GE || t == LPD_ROW_EQ) && *v.a_hi > x.f && fin_hi) return *out = -1, 1;
  if ((t == LPD_ROW_LE || t == LPD_ROW_EQ) && *v.a_lo < -x.f && fin_lo) return *out = -1, 1;
  if (!(fin_lo && fin_hi)) return 0;
  const bool pin_le =
      t == LPD_ROW_LE && std::fabs(*v.a_lo - std::max(*v.a_hi, 0.0)) < x.q && *v.a_hi < x.q;
  const bool pin_ge =
      t == LPD_ROW_GE && std::fabs(std::min(*v.a_lo, 0.0) - *v.a_hi) < x.q && *v.a_lo > -x.q;
  if (pin_le || pin_ge) {
    if (pin_le) --lp->row_nmin[v.r];
    else --lp->row_nmax[v.r];
    --lp->row_nnz[v.r];
    lp->rowtype[v.r] = LPD_ROW_EQ;
    *v.changed = 1;
  }
  return 0;
}

}  // namespace

namespace {

// Set g lost a member: its extremes found again (sv: a position's signed
// value) and the slacks moved with its contributions.
template <class Value>
void recompute_set(int g, int *gmin, int *gpos, int n, const int *col, const int *code,
                   const int *group, double *a_hi, double *a_lo, Value sv) {
  auto eq = [&](int p) { return std::abs(code[p]) == KG_CODE_EQSET; };
  const int pmin = gmin[g], pmax = gpos[g];
  const double cmin = pmin >= 0 ? sv(pmin) : 0.0, cmax = pmax >= 0 ? sv(pmax) : 0.0;
  double lo = *a_lo, hi = *a_hi;
  if (pmin >= 0) lo += eq(pmin) ? cmin : std::min(cmin, 0.0);
  if (pmax >= 0) hi += eq(pmax) ? cmax : std::max(cmax, 0.0);
  double best_lo = 1e30, best_hi = -1e30;
  int nmin = -1, nmax = -1;
  for (int p = 0; p < n; ++p) {
    if (group[col[p]] != g + 1) continue;
    const double c = sv(p);
    if (c < best_lo) best_lo = c, nmin = p;
    if (c > best_hi) best_hi = c, nmax = p;
  }
  gmin[g] = nmin, gpos[g] = nmax;
  if (nmin >= 0) {
    *a_lo = lo - (eq(nmin) ? best_lo : std::min(best_lo, 0.0));
    *a_hi = hi - (eq(nmax) ? best_hi : std::max(best_hi, 0.0));
  } else {
    *a_hi = hi - std::max(0.0, cmin);
    *a_lo = lo - std::min(cmax, 0.0);
  }
}

}  // namespace

void update_sets_row_bounds(int g, int *gmin, int *gpos, int n, const int *col, const double *val,
                            const int *code, const int *group, double *a_hi, double *a_lo) {
  recompute_set(g, gmin, gpos, n, col, code, group, a_hi, a_lo,
                [&](int p) { return code[p] < 0 ? -val[p] : val[p]; });
}

void update_sets_row_bounds_ivbndup(int g, int *gmin, int *gpos, int n, const int *col,
                                    const double *val, const int *code, const int *group,
                                    const int *bmap, double *a_hi, double *a_lo,
                                    const predata *pd) {
  recompute_set(g, gmin, gpos, n, col, code, group, a_hi, a_lo, [&](int p) {
    if (bmap[col[p]] >= 1) return val[p] * pd->ub[col[p]];
    return code[p] < 0 ? -val[p] : val[p];
  });
}

int kgub_check_for_fixed(predata *pd, const prepar *par, poststack *st, presize *ps,
                         kfix_view &v) {
  fixer x{pd, par, st, ps, v, std::max(1e-6, par->feastol), std::min(par->feastol / 10, 1e-9),
          std::max(1e-6, par->inttol), v.G - v.S};
  *v.fixed = 0;
  if (v.eliminated) *v.eliminated = 0;
  int out = 0;
  if (row_verdicts(x, &out)) return out;
  const int t = pd->lp->rowtype[v.r];
  if (t == LPD_ROW_LE || t == LPD_ROW_EQ)
    if (const int s = side_pass(x, side::lo)) return s;
  if (t == LPD_ROW_LE) return 0;
  return side_pass(x, side::hi);
}

int kgub_check_for_fixed_ivbndup(predata *pd, const prepar *par, poststack *st, presize *ps,
                                 kfix_view &v) {
  v.from_set_check = 0;
  v.origin = nullptr;
  v.colwork = nullptr;
  return kgub_check_for_fixed(pd, par, st, ps, v);
}

}  // namespace kgub
