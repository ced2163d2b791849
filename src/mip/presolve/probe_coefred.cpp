// Coefficient reduction of a probed integer column while one side of its
// probe is in force. The side's implied bounds of the other columns tell
// how much of a row's right-hand side is left for the probed column j on
// that side; j's coefficient is rewritten so that the row is unchanged at
// the reference value of j (lo on the up side, up on the down side) and as
// tight as those bounds allow elsewhere. 5x + y <= 10 with y <= 2 implied
// by x = 1 becomes 8x + y <= 10. On rows of integer classes the part of the
// right-hand side left for the free columns is then rounded to a multiple
// of their gcd and j's coefficient absorbs the difference: with z fixed at
// 1, 4x + 3y1 + 3y2 + 2z <= 9 becomes 3x + 3y1 + 3y2 + 2z <= 8. Every point
// with j integral keeps its feasibility, so no postsolve record is made;
// both matrix copies and the row's activity sums are updated in place.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/row_activity.h"

namespace {

// Floor of the feasibility tolerance used for the significance tests.
constexpr double kMinFtol = 1e-7;
// Coefficients above this in a row whose sums are not exact get a margin
// on the residual (relative 1e-9 on L rows, 1e-8 on G rows) against noise.
constexpr double kBigCoef = 100.0;
constexpr double kMarginL = 1e-9;
constexpr double kMarginG = 1e-8;
// A shrink of a large coefficient to a small one is limited: a change over
// kHugeStep toward a value under kSmallTarget goes at most to kStepScale
// times the target (or kHugeStep less than the old value).
constexpr double kHugeStep = 1e6;
constexpr double kSmallTarget = 1000.0;
constexpr double kStepScale = 50.0;
// Rows of at least this many terms whose sums carry no large change are
// trusted without a recomputation.
constexpr int kTrustedLen = 20;
// The gcd form looks at rows with fewer entries than this, and on the up
// side at fewer fixed columns than kGcdMaxFixed.
constexpr int kGcdMaxLen = 100;
constexpr int kGcdMaxFixed = 20;
// A quotient of the gcd form beyond this is not rounded; quotients within
// kGcdIntTol of an integer are integral.
constexpr double kGcdMaxQuot = 1e8;
constexpr double kGcdIntTol = 1e-5;

// The side's propagation widens continuous bounds by a relative 1e-7, so
// a semicontinuous column counts as at its threshold within this relative
// amount (its coefficient is then divided by the slightly smaller bound,
// which only weakens the result).
constexpr double kScReachTol = 1e-6;

struct coef_ctx {
  predata *pd;
  presize *ps;
  int j, lo, up;     // probed column and its integer bounds before the probe
  bool up_side;      // the up side [lo + 1, up] is in force, else [lo, up - 1]
  int coefred;       // 0 test mode: only mark j and stop
  int *jflags;       // j's pass flags (PROBE_LIFT_DENIED)
  double ftol, eps;
  std::vector<int> recomputed;  // rows whose sums were set up again in this call
  int *followup = nullptr;      // follow-up bits of dropped terms, or none
  int result = 0;
  bool stop = false;  // test mode found a change
};

bool row_exact(const coef_ctx &c, int i) {
  return (c.pd->lp->rowflags[i] & ROWF_INTCOEF) ||
         std::find(c.recomputed.begin(), c.recomputed.end(), i) != c.recomputed.end();
}

void recompute(coef_ctx &c, int i) {
  mipred::refresh_row(c.pd, i);
  c.recomputed.push_back(i);
}

bool trusted_class(int cls) {
  switch (cls) {
    case 1: case 3: case 4: case 6: case 14: case 15: case 22: case 23: case 25: case 28: case 36:
      return true;
    default:
      return false;
  }
}

// Test mode: a change would be made. Marks j and ends the call.
bool deny(coef_ctx &c) {
  if (c.coefred) return false;
  *c.jflags |= PROBE_LIFT_DENIED;
  c.stop = true;
  return true;
}

struct candidate {
  bool ok = false;      // an acceptable new coefficient
  bool inconsistent = false;
  double u = 0.0;
};

// Candidate of the up side (reference lo) for row i and coefficient a.
candidate up_candidate(const coef_ctx &c, int i, double a, const mipred::row_wo &w) {
  const lpdata *lp = c.pd->lp;
  const int nt = lp->row_nnz[i];
  const bool two = c.up - c.lo == 1, exact = row_exact(c, i);
  candidate r;
  bool have = false;
  if (lp->rowtype[i] == LPD_ROW_LE) {
    double aa = w.maxres;
    if (w.nmin == nt - 1 && w.minres < w.maxres) aa = w.minres, r.inconsistent = true;
    if (!exact && std::fabs(a) > kBigCoef) aa -= kMarginL * std::fabs(a);
    const double d = aa - a * c.lo;
    if (w.nmax == nt - 2 && d > a) {
      if (a < 0) r.u = std::min(0.0, d), have = true;
      else if (two && aa > c.ftol) r.u = d, have = true;
    }
  } else if (lp->rowtype[i] == LPD_ROW_GE) {
    double aa = w.minres;
    if (w.nmax == nt - 1 && w.minres < w.maxres) aa = w.maxres, r.inconsistent = true;
    if (!exact && std::fabs(a) > kBigCoef) aa += kMarginG * std::fabs(a);
    const double d = aa - a * c.lo;
    if (w.nmin == nt - 2 && d < a) {
      if (a > 0) r.u = std::max(0.0, d), have = true;
      else if (two && aa < -c.ftol) r.u = d, have = true;
    }
  }
  r.ok = have;
  return r;
}

// Candidate of the down side (reference up).
candidate dn_candidate(const coef_ctx &c, int i, double a, const mipred::row_wo &w) {
  const lpdata *lp = c.pd->lp;
  const int nt = lp->row_nnz[i];
  const bool two = c.up - c.lo == 1, exact = row_exact(c, i);
  candidate r;
  bool have = false;
  if (lp->rowtype[i] == LPD_ROW_LE) {
    double aa = w.maxres;
    if (w.nmin == nt - 1 && w.minres < w.maxres) aa = w.minres, r.inconsistent = true;
    if (!exact && std::fabs(a) >= kBigCoef) aa -= kMarginL * std::fabs(a);
    const double d = a * c.up - aa;
    if (w.nmax == nt - 2 && d < a) {
      if (a > 0) r.u = std::max(d, 0.0), have = true;
      else if (two && aa > c.ftol) r.u = d, have = true;
    }
  } else if (lp->rowtype[i] == LPD_ROW_GE) {
    double aa = w.minres;
    if (w.nmax == nt - 1 && w.minres < w.maxres) aa = w.maxres, r.inconsistent = true;
    if (!exact && std::fabs(a) > kBigCoef) aa += kMarginG * std::fabs(a);
    const double d = a * c.up - aa;
    if (w.nmin == nt - 2 && d > a) {
      if (a < 0) r.u = std::min(d, 0.0), have = true;
      else if (two && aa < -c.ftol) r.u = d, have = true;
    }
  }
  r.ok = have;
  return r;
}

// Significance, the limit on huge shrinking steps and the zero rounding.
bool significant(const coef_ctx &c, double a, double *u) {
  if (!(std::fabs(std::fabs(*u) - std::fabs(a)) > (1.0 + std::fabs(a)) * 100.0 * c.ftol))
    return false;
  if (a * *u >= 0 && std::fabs(*u - a) > kHugeStep && std::fabs(*u) < kSmallTarget &&
      std::fabs(*u) < std::fabs(a)) {
    if (a <= 0) *u = std::max(a + kHugeStep, kStepScale * std::min(*u, -1.0));
    else *u = std::min(kStepScale * std::max(*u, 1.0), a - kHugeStep);
  }
  if (std::fabs(*u) < c.eps) *u = 0.0;
  const double least = c.up_side ? 10.0 * c.ftol : 1000.0 * c.eps;
  return *u == 0.0 || std::fabs(*u) >= least;
}

candidate main_candidate(const coef_ctx &c, int i, double a) {
  const mipred::row_wo w = mipred::row_without(c.pd, i, c.j, a);
  candidate r = c.up_side ? up_candidate(c, i, a, w) : dn_candidate(c, i, a, w);
  if (r.ok) r.ok = significant(c, a, &r.u);
  return r;
}

// Position of column j's live entry in row i of the row-wise copy, -1 when
// absent. A row's slot may end in empty entries reserved for lifting
// (value 0, any index), so the slot is not sorted to its end and is
// searched entry by entry.
int row_pos(const lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j && ar->values[q] != 0.0) return q;
  return -1;
}

// Writes u for column k's entry (column-wise position p) in row i, shifts
// the right-hand side by s and carries the sums along; u = 0 drops the term.
void set_coef(coef_ctx &c, int i, int k, int p, double a, double u, double s) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  change_el_rb(lp, i, mipred::lo_fin(pd, k), mipred::up_fin(pd, k), a, u, pd->lb[k], pd->ub[k]);
  pd->rhs[i] += s, lp->row_minres[i] += s, lp->row_maxres[i] += s;
  lp->acol->values[p] = u;
  const int q = row_pos(lp, i, k);
  if (q >= 0) lp->arow->values[q] = u;
  if (u != 0.0) return;
  --pd->colcnt[k];
  if (c.ps) --c.ps->nnzA;
  if (c.followup) *c.followup |= probe_note_drop(lp, pd->colcnt, i, k);
}

// Row classes after j's coefficient changed from a to u with shift s.
void reclassify(lpdata *lp, int i, double a, double u, double s) {
  const int cls = lp->rowclass[i];
  if (cls == RCLS_BIN_UNIT || cls == RCLS_COVER || cls == RCLS_PRECEDENCE || cls == RCLS_COVER_R) {
    if (u != 0.0) lp->rowclass[i] = RCLS_KNAPSACK;
    return;
  }
  if (cls != RCLS_SETPACK && cls != RCLS_SWITCHK && cls != RCLS_SETPACK_R) return;
  if (u != 0.0) {
    lp->rowclass[i] = RCLS_KNAPSACK;
    return;
  }
  const double sigma = cls == RCLS_SETPACK_R || lp->rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  if ((a * sigma > 0 && s != 0.0) || (a * sigma < 0 && s == 0.0)) lp->rowclass[i] = RCLS_BIN_UNIT;
}

// The main reduction of row i (column-wise position p of j).
void main_reduce(coef_ctx &c, int i, int p) {
  lpdata *lp = c.pd->lp;
  if (lp->rowflags[i] & ROWF_UNSAFE) recompute(c, i);
  const double a = lp->acol->values[p];
  candidate k = main_candidate(c, i, a);
  const bool at_once = !k.inconsistent &&
                       (row_exact(c, i) ||
                        (!(lp->rowflags[i] & ROWF_INEXACT) && lp->row_nnz[i] >= kTrustedLen) ||
                        trusted_class(lp->rowclass[i]));
  if (!k.ok) return;
  if (!at_once) {
    if (deny(c)) return;
    recompute(c, i);
    k = main_candidate(c, i, a);
    if (!k.ok || k.inconsistent) return;
  }
  if (deny(c)) return;
  const double s = (k.u - a) * (c.up_side ? c.lo : c.up);
  set_coef(c, i, c.j, p, a, k.u, s);
  reclassify(lp, i, a, k.u, s);
  c.result = 2;
}

bool gcd_class(int cls) { return cls == RCLS_KNAPSACK || cls == RCLS_INT_GEN || cls == RCLS_CARD; }

// The rounded multiple z of the gcd g for the residual U: U/g rounded
// down on an L row, up on a G row; false when U/g is integral or huge.
bool gcd_multiple(double U, double g, bool le, double *z) {
  const double q = std::fabs(U / g);
  if (!(q < kGcdMaxQuot)) return false;
  const double f = std::floor(q + kGcdIntTol);
  if (!(std::fabs(f - q) > kGcdIntTol)) return false;
  if (le) *z = U >= 0 ? f : -(f + 1.0);
  else *z = U > 0 ? f + 1.0 : -f;
  return true;
}

// The gcd reduction of row i (column-wise position p of j).
void gcd_reduce(coef_ctx &c, int i, int p) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int type = lp->rowtype[i];
  const double W = lp->acol->values[p];
  if (type == LPD_ROW_EQ || type == LPD_ROW_FREE || c.up - c.lo != 1 || W == 0.0 || !c.coefred)
    return;
  const lmat *ar = lp->arow;
  if (ar->starts[i + 1] - ar->starts[i] >= kGcdMaxLen || !gcd_class(lp->rowclass[i])) return;
  double F = 0.0;
  int nfixed = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || k == c.j || pd->colcnt[k] < 0 || pd->lb[k] != pd->ub[k]) continue;
    F += ar->values[q] * pd->lb[k], ++nfixed;
  }
  if (nfixed == 0 || (c.up_side && nfixed >= kGcdMaxFixed)) return;
  int g = 0, count = 0;
  double rg = 0.0;
  if (test_row_int_gcd_bounds(lp, pd->ip, pd->colcnt, &g, &rg, i, 1.0, pd->par.ztol, pd->par.inttol,
                              &count, pd->impint, pd->lb, pd->ub, c.j) < 1 || g < 1)
    return;
  const bool le = type == LPD_ROW_LE;
  const double L0 = pd->lb[c.j], U = pd->rhs[i] - F - L0 * W;
  double z = 0.0;
  if (!gcd_multiple(U, g, le, &z)) return;
  double u = 0.0;
  if (c.up_side) {
    const double aa = U + (L0 - c.lo) * W;
    u = le ? std::max(W, aa - z * g) : std::min(aa - z * g, W);
    if (le && W < 0) u = std::min(0.0, u);
    if (!le && W > 0) u = std::max(0.0, u);
  } else {
    const double delta = z * g - U - (L0 - c.lo) * W;
    if (le ? !(delta < 0) : !(delta > 0)) return;
    u = W + delta;
  }
  if (!(std::fabs(u - W) > kGcdIntTol) ||
      !(std::fabs(std::fabs(u) - std::fabs(W)) > 100.0 * c.ftol * (std::fabs(W) + 1.0)))
    return;
  if (std::fabs(u) < c.eps) u = 0.0;
  if (u != 0.0 && std::fabs(u) < 10.0 * c.ftol) return;
  if (deny(c)) return;
  const double s = (u - W) * (c.up_side ? c.lo : c.up);
  set_coef(c, i, c.j, p, W, u, s);
  if (!c.up_side && W * u < 0) mipred::flag_unsafe(lp, i);
  c.result = std::max(c.result, u == 0.0 ? 2 : 1);
}

// The semicontinuous column x switched by binary j: x is 0 or at least
// ratio. -1 when j switches none.
struct sc_link {
  int x = -1, lrow = -1, urow = -1;
  double ratio = 0.0;
};
sc_link find_link(const predata *pd, int j) {
  const SClist *sc = pd->sclist;
  sc_link l;
  if (!sc || !sc->colpos || sc->colpos[j] <= 0) return l;
  const SClink &e = sc->entries[sc->colpos[j] - 1];
  if (e.ycol != j || e.xcol < 0 || pd->colcnt[e.xcol] < 0) return l;
  l.x = e.xcol, l.lrow = e.lrow, l.urow = e.urow, l.ratio = e.ratio;
  return l;
}

// Candidate for x's coefficient c in row t, x at least M on the side.
candidate sc_candidate(const coef_ctx &cx, int t, int x, double c, double M) {
  const lpdata *lp = cx.pd->lp;
  const mipred::row_wo w = mipred::row_without(cx.pd, t, x, c);
  const int nt = lp->row_nnz[t];
  candidate r;
  if (lp->rowtype[t] == LPD_ROW_LE && c < 0 && w.nmax == nt - 2 && w.maxres <= 0 &&
      w.maxres / M > c)
    r.u = std::min(w.maxres / M, 0.0), r.ok = true;
  else if (lp->rowtype[t] == LPD_ROW_GE && c > 0 && w.nmin == nt - 2 && w.minres >= 0 &&
           w.minres / M < c)
    r.u = std::max(w.minres / M, 0.0), r.ok = true;
  if (!r.ok) return r;
  double &o = r.u;
  if (!(std::fabs(std::fabs(o) - std::fabs(c)) > (1.0 + std::fabs(c)) * 100.0 * cx.ftol)) {
    r.ok = false;
    return r;
  }
  if (c * o >= 0 && std::fabs(o - c) > kHugeStep && std::fabs(o) < kSmallTarget &&
      std::fabs(o) < std::fabs(c))
    o = c <= 0 ? c + kHugeStep : c - kHugeStep;
  if (std::fabs(o) < cx.eps) o = 0.0;
  r.ok = o == 0.0 || std::fabs(o) >= 10.0 * cx.ftol;
  return r;
}

bool sc_trusted_class(int cls) { return cls == RCLS_KNAPSACK || trusted_class(cls); }

// On the up side of binary j, x sits at its threshold or above: its
// coefficients in its other inequality rows shrink to what the rest of
// each row leaves at the threshold (the rows are unchanged at x = 0).
void sc_reduce(coef_ctx &cx, const sc_link &l) {
  predata *pd = cx.pd;
  lpdata *lp = pd->lp;
  const int x = l.x;
  const double reached = l.ratio - std::max(cx.eps, kScReachTol * std::fabs(l.ratio));
  if (!(pd->lb[x] > reached) || !(pd->lb[x] > 0.0)) return;
  if (l.urow < 0 || !mipred::row_live(lp, l.urow)) return;
  const lmat *a = lp->acol;
  for (int p = a->starts[x]; p < a->starts[x + 1] && !cx.stop; ++p) {
    const int t = a->indices[p];
    const double c = a->values[p];
    if (c == 0.0 || t == l.lrow || t == l.urow || !mipred::row_live(lp, t) ||
        mipred::row_nl(lp, t) || lp->rowtype[t] == LPD_ROW_EQ || lp->rowtype[t] == LPD_ROW_FREE)
      continue;
    if (lp->rowflags[t] & ROWF_UNSAFE) recompute(cx, t);
    candidate k = sc_candidate(cx, t, x, c, pd->lb[x]);
    if (!k.ok) continue;
    if ((lp->rowflags[t] & ROWF_INEXACT) && !sc_trusted_class(lp->rowclass[t])) {
      if (deny(cx)) return;
      recompute(cx, t);
      k = sc_candidate(cx, t, x, c, pd->lb[x]);
      if (!k.ok) continue;
    }
    if (deny(cx)) return;
    set_coef(cx, t, x, p, c, k.u, 0.0);
    cx.result = 2;
  }
}

}  // namespace

bool probe_sc_link_holds(predata *pd, int j) {
  SClist *sc = pd->sclist;
  if (find_link(pd, j).x < 0) return false;
  return lpdata_check_SClist_i(sc->colpos[j] - 1, pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc,
                               pd->colcnt) != 0;
}

int probe_coef_reduction(predata *pd, presize *ps, int j, int lo, int up, bool up_side, int coefred,
                         int *jflags, bool sc_ok, int *followup) {
  const double ftol = std::max(pd->par.feastol, kMinFtol);
  coef_ctx c{pd, ps, j, lo, up, up_side, coefred, jflags, ftol, pd->par.ztol, {}, followup};
  lpdata *lp = pd->lp;
  if (up_side && sc_ok) {
    const sc_link l = find_link(pd, j);
    if (l.x >= 0 && l.x != j) sc_reduce(c, l);
  }
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1] && !c.stop; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
    main_reduce(c, i, p);
    if (!c.stop && a->values[p] != 0.0) gcd_reduce(c, i, p);
  }
  return c.stop ? 0 : c.result;
}
