// Coefficient reduction of integer columns. Where an integer column x at
// one bound leaves its row no room to bind at the next integer value, its
// coefficient (with the right-hand side) can shrink toward the room the rest
// of the row leaves, so the row keeps its integer points and cuts off more
// of the relaxation. Part A starts from x's lower bound l, Part B from its
// upper bound u; in an equality, a column whose next value above l already
// breaks the row is fixed at l. Before them, the semicontinuous links get
// the same treatment: a column x that is 0 or at least its link ratio v
// needs in a further row only the coefficient that covers the row at v,
// and its indicator's coefficient can absorb the room the row leaves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kBigCoef = 1e8;         // coefficients beyond it count as huge
constexpr double kAcceptFactor = 1000.0; // a change must exceed this many tolerances
constexpr double kAcceptVub = 100.0;     // ... or this many in a variable-bound row
constexpr double kLargeChange = 1e6;     // changes beyond it are limited
constexpr double kSmallNew = 1000.0;     // new coefficients below it may be limited
constexpr double kLimitFactor = 50.0;    // a limited coefficient moves to this many units
constexpr double kFixMargin = 1e-6;      // an equality fixes only below a - kFixMargin
constexpr double kIntegralNew = 1e-9;    // relative distance of an integral new coefficient

// Rows the reduction leaves alone: pure binary rows of the set and cover
// kinds and all-unit integer rows, which the row rewrites handle.
bool skipped_class(int c) {
  return c == RCLS_BIN_UNIT || c == RCLS_SETPACK || c == RCLS_COVER || c == RCLS_SETPACK_R ||
         c == RCLS_COVER_R || c == RCLS_INT_UNIT;
}

struct tolerances {
  double c;         // max(1e-7, feas_tol)
  double min_coef;  // non-zero coefficients below it are refused
};

// What one derivation proposes for x's coefficient a in row r.
struct proposal {
  bool found = false;
  bool lower_side = false;  // Part A's lower side (an equality then fixes x)
  double h = 0.0;           // the new coefficient
};

// The other terms of row r (all but x) and whether their extremes are finite.
struct others {
  double O, N;            // rhs - max of the others, rhs - min of the others
  bool max_fin, min_fin;  // every other term has a finite maximum / minimum
};

others others_of(const predata *pd, int r, int x, double a) {
  const lpdata *lp = pd->lp;
  const row_wo w = row_without(pd, r, x, a);
  const int t = lp->rowtype[r], terms = lp->row_nnz[r] - 1;
  // The slack of an L row has an infinite maximum and is no other term for
  // maxima; likewise the slack of a G row for minima.
  const int max_terms = terms - (t == LPD_ROW_LE ? 1 : 0);
  const int min_terms = terms - (t == LPD_ROW_GE ? 1 : 0);
  return {w.maxres, w.minres, w.nmax == max_terms, w.nmin == min_terms};
}

proposal part_a(const predata *pd, int r, int x, double a, int l, int u) {
  proposal p;
  const others o = others_of(pd, r, x, a);
  const int t = pd->lp->rowtype[r];
  const bool ufin = u < LPD_IINF_UP;
  const double range = static_cast<double>(u) - l;
  if ((t == LPD_ROW_EQ || t == LPD_ROW_LE) && o.max_fin) {
    const double d = o.O - a * l;
    if (a < d) {
      if (a < 0) p = {true, false, std::min(0.0, d)};
      else if (ufin && a * range < d) p = {true, false, std::max(a, d / range)};
    }
  }
  if (!p.found && (t == LPD_ROW_EQ || t == LPD_ROW_GE) && o.min_fin) {
    const double e = o.N - a * l;
    if (a > e) {
      if (a > 0) p = {true, true, std::max(e, 0.0)};
      else if (ufin && a * range > e) p = {true, true, std::min(e / range, a)};
    }
  }
  return p;
}

proposal part_b(const predata *pd, int r, int x, double a, int l, int u) {
  proposal p;
  const others o = others_of(pd, r, x, a);
  const int t = pd->lp->rowtype[r];
  const bool lfin = l > LPD_IINF_LO;
  const double range = static_cast<double>(u) - l;
  if (t == LPD_ROW_LE && o.max_fin) {
    const double S = a * u - o.O;
    if (a > S) {
      if (a > 0) p = {true, false, std::max(S, 0.0)};
      else if (lfin && a * range > S) p = {true, false, std::min(S / range, a)};
    }
  } else if (t == LPD_ROW_GE && o.min_fin) {
    const double S = o.N - a * u;
    if (-a > S) {
      if (a < 0) p = {true, false, std::min(0.0, -S)};
      else if (lfin && -a * range > S) p = {true, false, std::max(a, -S / range)};
    }
  }
  return p;
}

// The acceptance test of a new coefficient h for a: false when the change
// is refused; h may become exactly 0.
bool coef_test(const tolerances &tl, int cls, double a, double *h) {
  const double R = std::fabs(*h), M = std::fabs(a);
  const bool ok =
      ((R < kBigCoef || 10 * R < M) && std::fabs(M - R) > kAcceptFactor * tl.c * (R + 1)) ||
      (cls == RCLS_VARBOUND && std::fabs(M - R) > kAcceptVub * tl.c * (R + 1));
  if (!ok) return false;
  if (R < 1e-10) *h = 0.0;
  return *h == 0.0 || R >= tl.min_coef;
}

// Limits large changes (step 6), then the acceptance test (step 7).
bool accept(const tolerances &tl, int cls, double a, double *h) {
  if (*h * a >= 0 && std::fabs(*h - a) > kLargeChange && std::fabs(*h) < kSmallNew &&
      std::fabs(a) > std::fabs(*h) && cls != RCLS_VARBOUND)
    *h = a > 0 ? std::min(kLimitFactor * std::max(*h, 1.0), a - kLargeChange)
               : std::max(a + kLargeChange, kLimitFactor * std::min(*h, -1.0));
  return coef_test(tl, cls, a, h);
}

double coef_of(const predata *pd, int r, int x) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (ar->indices[q] == x) return ar->values[q];
  return 0.0;
}

// Whether row r holds a live continuous column. In such a row the room the
// others leave rests on continuous bounds, which the bound stages move by
// tolerance-sized steps; a coefficient derived from that room is taken only
// when it is integral, so no coefficient creeps with them.
bool has_continuous(const predata *pd, int r) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0 && !is_int(pd, ar->indices[q]))
      return true;
  return false;
}
bool integral(double h) {
  return std::fabs(h - std::round(h)) <= kIntegralNew * std::max(1.0, std::fabs(h));
}

bool row_usable(const predata *pd, int r) {
  const lpdata *lp = pd->lp;
  return row_live(lp, r) && !row_nl(lp, r) &&
         !skipped_class(static_cast<unsigned char>(lp->rowclass[r]));
}

// Outcome of one column.
struct col_result {
  int changed = 0, zeroed = 0;
  bool fixed = false;
};

// Derives, refreshes once when the derivation proposes a change (so the
// change rests on exact sums), accepts and applies one step. partb selects
// the reference u. Returns true when x was fixed by an equality.
bool one_step(predata *pd, presize *ps, const tolerances &tl, int r, int x, bool partb,
              col_result *out) {
  lpdata *lp = pd->lp;
  const int l = ilb(pd, x), u = iub(pd, x);
  const double a = coef_of(pd, r, x);
  if (a == 0.0) return false;
  if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
  proposal p = partb ? part_b(pd, r, x, a, l, u) : part_a(pd, r, x, a, l, u);
  if (!p.found) return false;
  refresh_row(pd, r);
  p = partb ? part_b(pd, r, x, a, l, u) : part_a(pd, r, x, a, l, u);
  if (!p.found) return false;
  double h = p.h;
  if (!accept(tl, static_cast<unsigned char>(lp->rowclass[r]), a, &h)) return false;
  if (lp->rowtype[r] != LPD_ROW_EQ && !integral(h) && has_continuous(pd, r)) return false;
  if (lp->rowtype[r] == LPD_ROW_EQ) {
    if (partb || !p.lower_side || u <= l || !(h < a - kFixMargin)) return false;
    set_ub(pd, x, l);
    out->fixed = true;
    return true;
  }
  pd->rhs[r] += (h - a) * (partb ? u : l);
  coef_stage_set(pd, ps, r, x, h);
  out->changed = 1;
  if (h == 0.0) out->zeroed = 1;
  return false;
}

// Parts A and B over the rows of integer column x.
col_result reduce_column(predata *pd, presize *ps, const tolerances &tl, int x) {
  col_result out;
  const lmat *ac = pd->lp->acol;
  const bool lfin = ilb(pd, x) > LPD_IINF_LO, ufin = iub(pd, x) < LPD_IINF_UP;
  int counted = 0;
  if (lfin)
    for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
      const int r = ac->indices[p];
      if (ac->values[p] == 0.0 || !row_usable(pd, r)) continue;
      ++counted;
      if (one_step(pd, ps, tl, r, x, false, &out)) return out;
    }
  if (!ufin || (lfin && counted == 0)) return out;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
    const int r = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_usable(pd, r) || pd->lp->rowtype[r] == LPD_ROW_EQ) continue;
    if (one_step(pd, ps, tl, r, x, true, &out)) return out;
  }
  return out;
}

constexpr double kLinkMargin = 1e-5;  // a link coefficient moves by more than this

// A new coefficient of semicontinuous column x or of its indicator z in row
// r, with the right-hand side change it brings.
struct link_change {
  int col = -1;
  double from = 0.0, to = 0.0, drhs = 0.0;
};

// The change row r allows for the link (z, x, ratio v): x's coefficient
// covers the row at v, else z's absorbs the row's room.
link_change link_step(const predata *pd, int r, int x, int z, double v) {
  link_change ch;
  const double a = coef_of(pd, r, x), o = z >= 0 ? coef_of(pd, r, z) : 0.0;
  if (a == 0.0) return ch;
  const others ot = others_of(pd, r, x, a);
  if (pd->lp->rowtype[r] == LPD_ROW_GE && ot.min_fin) {
    const double N = ot.N;
    if (a > 0 && N >= 0 && a > N / v + kLinkMargin)
      return {x, a, std::max(0.0, std::min(N / v, a)), 0.0};
    if (N < -kLinkMargin && o != 0.0) {
      if (o > 0) return {z, o, o - N, -N};
      const double m = std::min(o - N, 0.0);
      return {z, o, m, m - o};
    }
  } else if (pd->lp->rowtype[r] == LPD_ROW_LE && ot.max_fin) {
    const double O = ot.O;
    if (a < 0 && O <= 0 && a < O / v - kLinkMargin)
      return {x, a, std::min(0.0, std::max(a, O / v)), 0.0};
    if (O > kLinkMargin && o != 0.0) {
      if (o < 0) return {z, o, o - O, -O};
      const double m = std::max(o - O, 0.0);
      return {z, o, m, m - o};
    }
  }
  return ch;
}

// The further rows of the link (z, x): inequalities other than its two
// linking rows. changed/zeroed as in try_coef_reduction.
void link_rows(predata *pd, presize *ps, const tolerances &tl, const SClink &e, int *changed,
               int *zeroed) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const int x = e.xcol;
  std::vector<int> rows;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) rows.push_back(ac->indices[p]);
  for (int r : rows) {
    const int t = lp->rowtype[r];
    if (!row_live(lp, r) || row_nl(lp, r) || (t != LPD_ROW_LE && t != LPD_ROW_GE)) continue;
    if (r == e.lrow || r == e.urow) continue;
    if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
    const link_change ch = link_step(pd, r, x, e.ycol, e.ratio);
    if (ch.col < 0) continue;
    double h = ch.to;
    if (!coef_test(tl, static_cast<unsigned char>(lp->rowclass[r]), ch.from, &h)) continue;
    pd->rhs[r] += ch.drhs;
    coef_stage_set(pd, ps, r, ch.col, h);
    *changed = 1;
    if (h == 0.0) *zeroed = 1;
  }
}

}  // namespace

int try_SC_coef(predata *pd, presize *ps) {
  SClist *sc = pd->sclist;
  if (!sc || sc->count == 0) return 0;
  const double c = std::max(1e-7, pd->par.feastol);
  const tolerances tl{c, std::max(1e-6, 10 * c)};
  int changed = 0, zeroed = 0;
  for (int i = 0; i < sc->count; ++i) {
    if (!lpdata_check_SClist_i(i, pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc, pd->colcnt))
      continue;
    const SClink &e = sc->entries[i];
    if (e.xcol < 0 || pd->colcnt[e.xcol] < 0 || !(e.ratio > 0)) continue;
    link_rows(pd, ps, tl, e, &changed, &zeroed);
  }
  return changed + zeroed;
}

int try_coef_reduction(predata *pd, presize *ps, double * /*lb_copy*/, double *ub_copy) {
  const double c = std::max(1e-7, pd->par.feastol);
  const tolerances tl{c, std::max(1e-6, 10 * c)};
  ipdata *ip = pd->ip;
  const int links = try_SC_coef(pd, ps);
  int changed = links > 0, zeroed = links > 1;
  for (int t = 0; t < ip->nint; ++t) {
    const int x = ip->intlist[t];
    if (x < 0 || pd->colcnt[x] < 0 || ip->ilb[t] == ip->iub[t] || col_nl(pd->lp, x)) continue;
    const col_result r = reduce_column(pd, ps, tl, x);
    changed |= r.changed, zeroed |= r.zeroed;
    if (!r.fixed) continue;
    if (ub_copy) ub_copy[x] = pd->ub[x];
    mip_mark_rows_j(pd, x);
    if (!remove_fixe_int(pd, &pd->prestate.stack, x, ps, 1, "coef")) return PRESOLVE_PASS_NOMEM;
    changed = 1;
  }
  return changed + zeroed;
}
