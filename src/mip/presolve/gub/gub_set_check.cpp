// The GUB-set check of a knapsack row grouped into sets. For each set
// group that is not an equality set: when the rest of the row cannot meet
// the row unless the set's single 1 lies inside the row's group, every
// other member of the set is fixed out of it and the set row becomes an
// equality (a set row that admits no 1 at all loses every member and is
// deleted). Then the non-equality set groups are read together: when at
// least one of them must be on, or they cannot all be on, the fixing check
// runs again with slacks tightened by that knowledge; a single group that
// cannot be on is switched off. The row view's slacks follow every change.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr double kTolForce = 1e-5;  // tolb = max(1e-5, tol_e)
constexpr int kNeedOne = 2;         // at least one non-equality group must be on
constexpr int kNotAll = 4;          // the non-equality groups cannot all be on
constexpr double kBig = 1e30;

struct checker {
  predata *pd;
  const prepar *par;
  poststack *st;
  presize *ps;
  kfix_view &v;
  int *origin;  // the mutable group origin list
  lpdata *lp() const { return pd->lp; }
  double sc(int p) const { return v.code[p] < 0 ? -v.val[p] : v.val[p]; }
  bool eq_group(int g) const { return std::abs(v.code[v.gpos[g]]) == KG_CODE_EQSET; }
};

// Running values over the non-equality groups.
struct sums {
  double E, H, C, F, h, v;
  double minK = kBig, maxK = -kBig, maxM = -kBig, minM = kBig;
  int i = 0;
};

// The first position of column j with a nonzero value, or -1.
int position_of(const kfix_view &v, int j) {
  for (int p = 0; p < v.n; ++p)
    if (v.col[p] == j && v.val[p] != 0.0) return p;
  return -1;
}

// The orientation (+1, or -1 for a set read from the negated row) of set
// row o of group g, as the set was read when the row was grouped: a
// member's literal in the view against its coefficient in o. The row's
// class cannot tell it once a set row has lost its 1: the kernel turns a
// GUB row whose literal was fixed at 1 into a class-2 row, and x7 <= x1
// (the set x7 + (1 - x1) <= 1) left as x1 >= 1 would read as the set
// x1 <= 1, with room for the 1 that x7 already took.
int orient(const checker &c, int g, int o) {
  const lmat *ar = c.lp()->arow;
  for (int s = ar->starts[o]; s < ar->starts[o + 1]; ++s) {
    const int R = ar->indices[s];
    const double a = ar->values[s];
    if (a == 0.0 || c.pd->colcnt[R] < 0 || c.v.group[R] != g + 1) continue;
    const int p = position_of(c.v, R);
    if (p >= 0 && c.v.code[p] != 0) return (a > 0) == (c.v.code[p] > 0) ? 1 : -1;
  }
  return c.lp()->rowclass[o] == RCLS_SETPACK_R ? -1 : 1;
}

// Fixes column j at its lower (to_lower) or upper bound and removes it
// (no conflict-graph propagation). 0 done, 3 a push failed.
int fix_out(checker &c, int j, bool to_lower) {
  if (to_lower) mipred::set_ub(c.pd, j, c.pd->lb[j]);
  else mipred::set_lb(c.pd, j, c.pd->ub[j]);
  if (!remove_fixe_int(c.pd, c.st, j, c.ps, 0, "kgub")) return KG_NOMEM;
  c.v.group[j] = 0;
  note_changed(c.v.chg, c.v.nchg, c.v.chgmark, j, KG_MARK_FIXED);
  return 0;
}

// Column R of the row, a member of set group W (0-based), was fixed with
// its literal in W at lit: W's extremes move, and when W is an equality
// set whose literal became 1 the rest of W is fixed out too.
int member_fixed(checker &c, int W, int p, int lit) {
  kfix_view &v = c.v;
  update_sets_row_bounds(W, v.gmin, v.gpos, v.n, v.col, v.val, v.code, v.group, v.a_hi,
                         v.a_lo);
  if (std::abs(v.code[p]) != KG_CODE_EQSET || lit != 1 || v.gmin[W] < 0) return 0;
  *v.a_hi += c.sc(v.gpos[W]) - c.sc(p);
  *v.a_lo += c.sc(v.gmin[W]) - c.sc(p);
  v.gpos[W] = v.gmin[W] = -1;
  for (int q = 0; q < v.n; ++q) {
    const int j = v.col[q];
    if (v.group[j] != W + 1 || c.pd->colcnt[j] < 0 || v.val[q] == 0.0) continue;
    if (const int t = fix_out(c, j, v.code[q] > 0)) return t;
  }
  return 0;
}

// A singleton group's column of the row was fixed at b: its bound
// contributions become the fixed one, which the kernel moved into the side.
void single_fixed(checker &c, int g, int p, double b) {
  kfix_view &v = c.v;
  const int j = v.col[p];
  const double a = v.val[p];
  const double lo = a > 0 ? c.pd->lb[j] : c.pd->ub[j], hi = a > 0 ? c.pd->ub[j] : c.pd->lb[j];
  if (std::fabs(lo) < KG_INF_TEST) *v.a_lo += a * lo - a * b, --*v.n_lo;
  if (std::fabs(hi) < KG_INF_TEST) *v.a_hi += a * hi - a * b, --*v.n_hi;
  v.gpos[g] = -1;
}

// Fixes every member of set row o outside group g at its zero literal;
// sets *q to the row's normalised side. 0, or 3.
int force_set(checker &c, int g, int o, int P, double *q) {
  kfix_view &v = c.v;
  const lmat *ar = c.lp()->arow;
  *q = c.pd->rhs[o] * P;
  for (int s = ar->starts[o]; s < ar->starts[o + 1]; ++s) {
    const int R = ar->indices[s];
    const double u = ar->values[s] * P;
    if (c.pd->colcnt[R] < 0 || u == 0.0) continue;
    if (u < 0) *q -= u;
    const int gr = v.group[R];
    if (gr == g + 1) continue;
    const bool to_lower = u > 0;
    const int p = gr > 0 ? position_of(v, R) : -1;
    if (p >= 0 && gr > v.S) single_fixed(c, gr - 1, p, to_lower ? c.pd->lb[R] : c.pd->ub[R]);
    if (p >= 0 && gr <= v.S) {
      // The view follows before the kernel takes R's entry out.
      v.group[R] = 0;
      const int lit = (v.code[p] < 0) == to_lower ? 1 : 0;
      if (const int t = member_fixed(c, gr - 1, p, lit)) return t;
    }
    if (const int t = fix_out(c, R, to_lower)) return t;
  }
  return 0;
}

// The set row of group g admits no 1: its members in the row go too, and
// the row is deleted. The status to return.
int empty_set(checker &c, int g, int o, int P) {
  kfix_view &v = c.v;
  const lmat *ar = c.lp()->arow;
  for (int s = ar->starts[o]; s < ar->starts[o + 1]; ++s) {
    const int R = ar->indices[s];
    const double a = ar->values[s];
    if (c.pd->colcnt[R] < 0 || a == 0.0) continue;
    if (const int t = fix_out(c, R, a * P > 0)) return t;
  }
  update_sets_row_bounds(g, v.gmin, v.gpos, v.n, v.col, v.val, v.code, v.group, v.a_hi, v.a_lo);
  const int d = delete_row(o, c.pd, c.ps, 1, 0, nullptr, nullptr, nullptr, 0, "kgub");
  c.origin[g] = -1;
  return presolve_stops(d) ? d : 1;
}

// Whether the row cannot be met unless group g's set has its 1 inside g.
bool must_hold(const checker &c, double L, double N, double tolb) {
  const int t = c.lp()->rowtype[c.v.r];
  const int singles = c.v.G - c.v.S;
  const bool hi = *c.v.n_hi == singles && N > tolb;
  if (t == LPD_ROW_GE) return hi;
  const bool lo = *c.v.n_lo == singles && L < -tolb;
  return lo || (t == LPD_ROW_EQ && hi);
}

// The per-group pass. 0 to go on (result in *res), else a status to end with.
int per_group(checker &c, sums &s, int *res, int *forced) {
  kfix_view &v = c.v;
  const double tolb = std::max(kTolForce, c.par->feastol);
  for (int g = 0; g < v.S; ++g) {
    if (c.origin[g] < 0 || v.gpos[g] < 0 || v.gmin[g] < 0 || c.eq_group(g)) continue;
    const double K = c.sc(v.gmin[g]), M = c.sc(v.gpos[g]);
    const double L = s.E + std::min(K, 0.0), N = s.H + std::max(M, 0.0);
    s.C += std::min(K, 0.0), s.F += std::min(K, 0.0) - K;
    s.minK = std::min(s.minK, K), s.maxK = std::max(s.maxK, K);
    s.h += std::max(M, 0.0), s.v += std::max(M, 0.0) - M;
    s.maxM = std::max(s.maxM, M), s.minM = std::min(s.minM, M);
    ++s.i;
    if (!must_hold(c, L, N, tolb)) continue;
    const int o = c.origin[g];
    const int P = orient(c, g, o);
    double q = 0.0;
    if (const int t = force_set(c, g, o, P, &q)) return t;
    *res = 1;
    if (q == 0.0) return empty_set(c, g, o, P);
    make_equality(c.lp(), o);
    *forced = 1;
    for (int p = 0; p < v.n; ++p)
      if (v.group[v.col[p]] == g + 1) v.code[p] *= 2;
    *v.a_lo += L - s.E - K;
    *v.a_hi += N - s.H - M;
    s.E = *v.a_lo, s.H = *v.a_hi;
    s.C -= K, s.h -= M;
  }
  return 0;
}

int flags_of(const checker &c, const sums &s) {
  const int t = c.lp()->rowtype[c.v.r];
  const int singles = c.v.G - c.v.S;
  const double te = c.par->feastol;
  const bool hi = *c.v.n_hi == singles, lo = *c.v.n_lo == singles;
  int f = 0;
  if (t == LPD_ROW_GE) {
    if (hi && s.v > te) f |= kNotAll;
    if (hi && s.h > te) f |= kNeedOne;
    return f;
  }
  if ((lo && s.F < -te) || (t == LPD_ROW_EQ && hi && s.v > te)) f |= kNotAll;
  if ((lo && s.C < -te) || (t == LPD_ROW_EQ && hi && s.h > te)) f |= kNeedOne;
  return f;
}

bool markable(const checker &c, int g) {
  return c.origin[g] >= 0 && c.v.gmin[g] >= 0 && !c.eq_group(g);
}

// Several non-equality groups: the fixing check with the tightened slacks.
int several_groups(checker &c, const sums &s, int f) {
  kfix_view &v = c.v;
  double lo = *v.a_lo, hi = *v.a_hi;
  bool applies = false;
  if (s.i == 2 && f == (kNeedOne | kNotAll)) {
    lo = s.C - s.minK, hi = s.h - s.maxM, applies = true;
  } else {
    if (s.maxK < 0 && (f & kNotAll)) lo += s.maxK, applies = true;
    if (s.minK > 0 && (f & kNeedOne)) lo -= s.minK, applies = true;
    if (s.minM > 0 && (f & kNotAll)) hi += s.minM, applies = true;
    if (s.maxM < 0 && (f & kNeedOne)) hi -= s.maxM, applies = true;
  }
  if (!applies) return 0;
  const int m = c.lp()->m;
  for (int g = 0; g < v.S; ++g)
    if (markable(c, g)) c.origin[g] += m;
  kfix_view w = v;
  const double lo0 = lo, hi0 = hi;
  int changed = 0, fixed = 0, eliminated = 0;
  w.a_lo = &lo, w.a_hi = &hi, w.origin = c.origin;
  w.changed = &changed, w.fixed = &fixed, w.eliminated = &eliminated, w.from_set_check = 1;
  const int st = kgub_check_for_fixed(c.pd, c.par, c.st, c.ps, w);
  for (int g = 0; g < v.S; ++g)
    if (c.origin[g] >= m) c.origin[g] -= m;
  if (presolve_stops(st) || eliminated) return st;
  *v.a_lo += lo - lo0, *v.a_hi += hi - hi0;
  if (st) return std::max(st, 2);
  return fixed ? 1 : changed;
}

// A single non-equality group that cannot be on is switched off. 0 or 1,
// or 3.
int single_group(checker &c) {
  kfix_view &v = c.v;
  for (int g = 0; g < v.S; ++g) {
    if (!markable(c, g)) continue;
    const double K = c.sc(v.gmin[g]), M = c.sc(v.gpos[g]);
    const int o = c.origin[g], P = orient(c, g, o);
    const lmat *ar = c.lp()->arow;
    int res = 0;
    for (int s = ar->starts[o]; s < ar->starts[o + 1]; ++s) {
      const int R = ar->indices[s];
      const double a = ar->values[s];
      if (c.pd->colcnt[R] < 0 || a == 0.0 || v.group[R] != g + 1) continue;
      if (const int t = fix_out(c, R, a * P > 0)) return t;
      res = 1;
    }
    v.gpos[g] = v.gmin[g] = -1;
    *v.a_lo += std::min(K, 0.0), *v.a_hi += std::max(M, 0.0);
    return res;
  }
  return 0;
}

}  // namespace

int kgub_check_gub_sets(predata *pd, const prepar *par, poststack *st, presize *ps, kfix_view &v,
                        int *origin) {
  if (!origin || v.S == 0) return 0;
  checker c{pd, par, st, ps, v, origin};
  sums s{*v.a_lo, *v.a_hi, *v.a_lo, *v.a_lo, *v.a_hi, *v.a_hi};
  int res = 0, forced = 0;
  if (const int t = per_group(c, s, &res, &forced)) return t;
  if (!mipred::row_live(pd->lp, v.r)) return res;
  const int f = flags_of(c, s);
  if (f && !forced && s.i >= 2) return several_groups(c, s, f);
  if (s.i == 1 && (f & kNotAll)) return std::max(res, single_group(c));
  return res;
}

}  // namespace kgub
