// Coefficient tightening of a knapsack row grouped into GUB sets. At most
// one member of a set is 1, so the slack that the rest of the row leaves
// bounds what one member may contribute: a member whose coefficient
// exceeds that room is cut down to it, one far below it is raised to it,
// and a whole set is shifted by the room when none of its members can use
// it. Columns outside the sets get the classic single-column tightening
// against the rest of the row. Every change keeps the integer points of
// the row; it is written into both matrix copies and the right-hand side,
// an entry that becomes 0 keeps its slot, and the row's activity data are
// marked for recomputation. Nothing goes on the postsolve stack.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "mip/presolve/gub/gub_tight.h"
#include "mip/presolve/mip_red_util.h"

namespace kgub {

namespace {

constexpr int kMaxSetsScan = 100;    // the scanning twin leaves rows with more sets and entries
constexpr double kBigCoef = 1e8;     // a new coefficient this large needs a tenfold drop
constexpr double kBigDrop = 10.0;
constexpr double kShare = 0.95;      // a single-member change must move the value by 5 %
constexpr double kMarginMin = 1e-4;  // m = max(1e-4, tol_e)
constexpr double kTinyMin = 1e-6;    // t_min = max(1e-6, 10 tol_e)
constexpr double kTinyScale = 10.0;
constexpr double kCoarseScale = 1000.0;  // X = 1000 tol_e
constexpr double kFineScale = 100.0;     // Z = 100 tol_e (rows of one binary and one other)

struct tighter {
  predata *pd;
  const prepar *par;
  presize *ps;
  ktight_view &v;
  double m, tmin, X, Z;
  bool fine;
  double drhs = 0.0;  // right-hand-side move of the current step

  lpdata *lp() const { return pd->lp; }
  double sc(int k) const { return v.code[k] < 0 ? -v.val[k] : v.val[k]; }
  bool live(int k) const { return pd->colcnt[v.col[k]] >= 0; }
};

tighter make_tighter(predata *pd, const prepar *par, presize *ps, ktight_view &v) {
  const double te = par->feastol;
  tighter t{pd, par, ps, v, std::max(kMarginMin, te), std::max(kTinyMin, kTinyScale * te),
            kCoarseScale * te, kFineScale * te, pd->lp->rowclass[v.r] == RCLS_VARBOUND};
  return t;
}

// Whether a change from a to ap is worth writing (and writes no tiny value).
bool acceptable(const tighter &t, double a, double ap) {
  const double d = std::fabs(std::fabs(a) - std::fabs(ap)), s = 1.0 + std::fabs(ap);
  const bool coarse =
      (std::fabs(ap) < kBigCoef || std::fabs(a) > kBigDrop * std::fabs(ap)) && d > s * t.X;
  const bool fine = t.fine && d > s * t.Z;
  if (!coarse && !fine) return false;
  return ap == 0.0 || std::fabs(ap) >= t.tmin;
}

double clean(const tighter &t, double ap) { return std::fabs(ap) < t.par->ztol ? 0.0 : ap; }

// The column-wise slot of (j, r) holding a nonzero value, or -1.
int col_slot(const lpdata *lp, int j, int r) {
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == r && ac->values[p] != 0.0) return p;
  return -1;
}

// Writes the signed coefficient ap at position k into both copies; a
// complemented member's constant moves the right-hand side by a - ap.
void write(tighter &t, int k, double ap) {
  ktight_view &v = t.v;
  const double a = t.sc(k);
  const double stored = v.code[k] < 0 ? -ap : ap;
  const int j = v.col[k];
  const int p = col_slot(t.lp(), j, v.r);
  if (p >= 0) t.lp()->acol->values[p] = stored;
  v.val[k] = stored;
  if (ap == 0.0) {
    --t.lp()->row_nnz[v.r];
    --t.pd->colcnt[j];
    --t.ps->nnzA;
    *v.zeroed = 1;
  }
  *v.changed = 1;
  if (v.code[k] < 0) t.drhs += a - ap;
}

void close_step(tighter &t) {
  t.pd->rhs[t.v.r] += t.drhs;
  t.drhs = 0.0;
  mipred::flag_unsafe(t.lp(), t.v.r);
}

// The positions of one set's members, found either by scanning the row
// or through the grouped member list.
struct members {
  const int *pos;  // the member positions, or null: scan the row for group s
  int n;           // their number (the row's positions when scanning)
  int s;           // the set's group index
};

// Calls f(k) for every live member position with a nonzero coefficient.
template <class F>
void each(const tighter &t, const members &mb, F f) {
  for (int i = 0; i < mb.n; ++i) {
    const int k = mb.pos ? mb.pos[i] : i;
    if (!mb.pos && t.v.group[t.v.col[k]] != mb.s) continue;
    if (!t.live(k) || t.v.val[k] == 0.0) continue;
    f(k);
  }
}

// Equal-coefficient step: an equality set whose members all carry the
// same signed value d moves d into the right-hand side (one member is 1).
bool equal_step(tighter &t, const members &mb, int pmin, int pmax) {
  const double d = t.sc(pmax);
  if (std::fabs(t.sc(pmin) - d) > t.par->ztol) return false;
  each(t, mb, [&](int k) { write(t, k, clean(t, t.sc(k) - d)); });
  t.drhs -= d;
  *t.v.zeroed = 1;
  close_step(t);
  return true;
}

// The set's share of the row's maximum (mx) or minimum activity.
double set_share(const tighter &t, int pmin, int pmax, bool mx) {
  const bool eq = std::abs(t.v.code[pmax]) == KG_CODE_EQSET;
  if (mx) return eq ? t.sc(pmax) : std::max(t.sc(pmax), 0.0);
  return eq ? t.sc(pmin) : std::min(t.sc(pmin), 0.0);
}

// Single-member and shift rules of one set in an L (le) or G row. Returns
// whether the extremes of the set changed.
bool set_rules(tighter &t, const members &mb, int pmin, int pmax, bool le) {
  const double tc = t.par->ztol;
  const double so = (le ? *t.v.a_hi : *t.v.a_lo) + set_share(t, pmin, pmax, le);
  double vneg = std::min(so, 0.0), vpos = std::max(so, 0.0);
  if (std::fabs(vneg) < tc) vneg = 0.0;
  if (std::fabs(vpos) < tc) vpos = 0.0;
  bool any = false, ext = false;
  each(t, mb, [&](int k) {
    const double a = t.sc(k);
    double ap = a;
    if (le) {
      if (a < 0 && a < so && kShare * std::fabs(a) > std::fabs(vneg)) ap = vneg;
      else if (a > 0 && vpos > 0 && a < kShare * vpos) ap = vpos;
    } else {
      if (a > 0 && a > so && kShare * a > vpos) ap = vpos;
      else if (a < 0 && vneg < 0 && a > kShare * vneg) ap = vneg;
    }
    if (ap == a || !acceptable(t, a, ap)) return;
    write(t, k, ap);
    any = true;
    ext = ext || k == pmin || k == pmax;
  });
  if (any) return close_step(t), ext;
  const int pe = le ? pmax : pmin;
  const bool shift = std::abs(t.v.code[pe]) == KG_CODE_SET && (le ? so > t.m : so < -t.m);
  if (!shift) return false;
  bool all_ok = true;
  each(t, mb, [&](int k) { all_ok = all_ok && acceptable(t, t.sc(k), clean(t, t.sc(k) - so)); });
  if (!all_ok) return false;
  each(t, mb, [&](int k) { write(t, k, clean(t, t.sc(k) - so)); });
  t.drhs -= so;
  close_step(t);
  return true;
}

// The extremes of a set's members (first on ties); false when it has none.
bool extremes(const tighter &t, const members &mb, int *pmin, int *pmax) {
  *pmin = *pmax = -1;
  each(t, mb, [&](int k) {
    if (*pmax < 0 || t.sc(k) > t.sc(*pmax)) *pmax = k;
    if (*pmin < 0 || t.sc(k) < t.sc(*pmin)) *pmin = k;
  });
  return *pmax >= 0;
}

// One set's rules. true when the call must end (an extreme changed, or
// the equal-coefficient step changed the set).
bool one_set(tighter &t, const members &mb, bool eq_on, bool eq_allowed) {
  int pmin, pmax;
  if (!extremes(t, mb, &pmin, &pmax)) return false;
  if (eq_on && eq_allowed && std::abs(t.v.code[pmax]) == KG_CODE_EQSET &&
      equal_step(t, mb, pmin, pmax))
    return true;
  const int type = t.lp()->rowtype[t.v.r];
  const int singles = t.v.G - t.v.S;
  if (type == LPD_ROW_LE && *t.v.n_hi == singles) return set_rules(t, mb, pmin, pmax, true);
  if (type == LPD_ROW_GE && *t.v.n_lo == singles) return set_rules(t, mb, pmin, pmax, false);
  return false;
}

bool inf(double b) { return std::fabs(b) >= KG_INF_TEST; }

// Single-column tightening of the singleton group at group index g.
void one_column(tighter &t, int g) {
  ktight_view &v = t.v;
  const int k = v.gpos[g];
  if (k < 0 || v.val[k] == 0.0 || v.code[k] == KG_CODE_CONT) return;
  const int j = v.col[k];
  if (t.pd->colcnt[j] < 1) return;
  const double a = v.val[k], l = t.pd->lb[j], u = t.pd->ub[j];
  const bool bin = l == 0.0 && u == 1.0;
  const int others = v.G - v.S - 1;
  const int type = t.lp()->rowtype[v.r];
  const double tc = t.par->ztol;
  double ap = 0.0, move = 0.0;
  bool tried = false;
  if (type == LPD_ROW_LE) {
    const double own = a > 0 ? a * u : a * l;
    const bool fin = !inf(a > 0 ? u : l);
    const double rh = *v.a_hi + (fin ? own : 0.0);
    if ((fin ? *v.n_hi - 1 : *v.n_hi) != others) return;
    if (a < 0 && !inf(l) && kShare * std::fabs(a) > std::fabs(std::min(rh - a * l, 0.0))) {
      ap = clean(t, std::min(rh - a * l, 0.0)), tried = true;
      move = (ap - a) * l;
    } else if (a > 0 && !inf(u) && std::max(a * u - rh, 0.0) < kShare * a) {
      ap = clean(t, std::max(a * u - rh, 0.0)), tried = true;
      move = (ap - a) * u;
    } else if (bin && rh >= t.m) {
      ap = a - rh, tried = true;
      if (ap <= tc) ap = 0.0;
      move = -rh;
    }
  } else if (type == LPD_ROW_GE) {
    const double own = a > 0 ? a * l : a * u;
    const bool fin = !inf(a > 0 ? l : u);
    const double rl = *v.a_lo + (fin ? own : 0.0);
    if ((fin ? *v.n_lo - 1 : *v.n_lo) != others) return;
    if (a > 0 && !inf(l) && !inf(u) && kShare * a > std::max(rl - a * l, 0.0)) {
      ap = clean(t, std::max(rl - a * l, 0.0)), tried = true;
      move = (ap - a) * l;
    } else if (a < 0 && !inf(u) && kShare * std::fabs(a) > std::fabs(std::min(a * u - rl, 0.0))) {
      ap = clean(t, std::min(a * u - rl, 0.0)), tried = true;
      move = (ap - a) * u;
    } else if (bin && rl <= -t.m) {
      ap = a - rl, tried = true;
      if (std::fabs(ap) <= tc) ap = 0.0;
      move = -rl;
    }
  }
  if (!tried || !acceptable(t, a, ap)) return;
  write(t, k, ap);
  t.drhs += move;
  close_step(t);
  v.gpos[g] = ~v.gpos[g];
}

void singleton_columns(tighter &t) {
  for (int g = t.v.S; g < t.v.G; ++g) one_column(t, g);
}

// The next set's run of the grouped member list: entries of earlier sets
// and of columns taken out are passed over, the run holds set s's entries
// and taken-out ones, and set s's entries move to its front. *whole is
// false when the run holds a removed column or a zero coefficient.
members next_run(const tighter &t, int *list, int len, int *cursor, int s, bool *whole) {
  const ktight_view &v = t.v;
  auto gr = [&](int i) { return v.group[v.col[list[i]]]; };
  int c = *cursor;
  while (c < len && gr(c) < s) ++c;
  int front = c, e = c;
  *whole = true;
  for (; e < len && (gr(e) == s || gr(e) == 0); ++e) {
    if (!t.live(list[e]) || v.val[list[e]] == 0.0) *whole = false;
    if (gr(e) == s) std::swap(list[front++], list[e]);
  }
  *cursor = c;
  return members{list + c, front - c, s};
}

}  // namespace

void coef_tigth_kgub(int equal_step, int equal_switch, predata *pd, const prepar *par,
                     presize *ps, ktight_view &v) {
  if (v.S > kMaxSetsScan && v.n > kMaxSetsScan) return;
  tighter t = make_tighter(pd, par, ps, v);
  for (int s = 1; s <= v.S; ++s)
    if (one_set(t, members{nullptr, v.n, s}, equal_step && equal_switch, true)) return;
  singleton_columns(t);
}

void coef_tigth_kgub2(int equal_switch, predata *pd, const prepar *par, presize *ps,
                      ktight_view &v, int *list, int len) {
  tighter t = make_tighter(pd, par, ps, v);
  int cursor = 0;
  for (int s = 1; s <= v.S; ++s) {
    bool whole = true;
    const members mb = next_run(t, list, len, &cursor, s, &whole);
    if (one_set(t, mb, equal_switch != 0, whole)) return;
  }
  singleton_columns(t);
}

}  // namespace kgub
