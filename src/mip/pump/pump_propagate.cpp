// Fixing by propagation around the pump's rounded point: when the rounding
// keeps failing, the integer columns are fixed one at a time in order of
// confidence (closest to the relaxation first) at the rounded value and the
// fixing is propagated through the rows (a member that occupies a GUB row
// pushes the others out, conflict rows force the others off, other rows
// imply tighter bounds on their integer columns). A fixing that leaves a row unsatisfiable under
// the local bounds is undone and the opposite value tried; a column that fails both ways keeps its
// first value and gets a larger cost weight; rows such failures leave infeasible are then repaired
// by single binary flips. Everything is local: the record's bounds never change, and xr takes the
// values only when the pass was not stopped by the time limit or an interrupt.
//
// The value a position is first fixed at is the rounded value on the
// relaxation's side: for a binary-range position the other bound
// (lb + ub - H) when the relaxation lies more than a half away from H, for a
// general position the whole value nearest the relaxation, clamped to the
// position's integer bounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pump/pump_internal.h"
#include "tarvo.h"

namespace {

constexpr double kRowTol = 1e-7;        // row tolerance of the feasibility tests
constexpr double kWeightRaise = 100;    // below it a failed column's weight grows tenfold
constexpr int kMinRecords = 2;          // fewer records fix nothing
constexpr double kLargeCoef =
    1.5;  // coefficients beyond it mark the leading column of a class-6 row
constexpr double kTinyCoef = 1e-8;      // coefficients at or below it imply no bound
constexpr double kBoundLimit = 1e8;     // implied bounds beyond it are not used
constexpr double kScreenMargin = 1e-11;  // relative room of the implied-bound screen
constexpr int kRepairRowsMax = 20;      // more infeasible rows than this: no repair flips
constexpr int kRepairRowLength = 50;    // longer rows get no repair flips

// What a row's last full test found, kept while no column of the row changes
// its local bounds: a change stamps every row of the column with the next
// tick of the clock, and a finding is current when it was made after the
// row's stamp.
struct row_memo {
  std::uint64_t inf_at = 0;  // row_infeasible: when, and its answer
  bool inf = false;
  // implied_bounds: when a full pass left every column of the row as it was
  // except skip (the column it was called for), with the activity parts it
  // computed.
  std::uint64_t ib_at = 0;
  int skip = -1;
  int lo_inf = 0, hi_inf = 0;
  double lo = 0, hi = 0;
};

struct prop {
  bnbdata *bnb;
  std::vector<int> lo, up;      // local integer bounds by position
  std::vector<int> list;        // columns the current propagation changed
  std::vector<int> old_lo, old_up;  // their local bounds before (parallel to list)
  std::vector<char> listed;     // per column: on the list
  std::vector<std::uint64_t> row_mod;  // per row: stamp of its last bound change
  std::vector<row_memo> memo;          // per row
  std::uint64_t clock = 0;
  // Rows whose activity sums are whole numbers well inside the exact range
  // of a double (whole coefficients and bounds of at most kExactLimit, at
  // most kExactLength entries): every partial sum is exact, so the sums come
  // out the same in any order and are kept up to date as bounds change.
  // act_lo and act_hi are row_bounds' two sums over the current bounds.
  std::vector<char> exact;
  std::vector<double> act_lo, act_hi;
  // Per row, over its integer entries under the bounds the pass started
  // from: the largest |a| (ub - lb) and the largest 2 |a| max(|lb|, |ub|),
  // infinite where an entry has no such bounds. While every local bound
  // stays inside the starting ones they cap the implied-bound screen's terms
  // of every entry; a column whose local bounds leave them makes its rows
  // infinite.
  std::vector<double> range_cap, own_cap;
};

constexpr double kExactLimit = 1048576;  // 2^20
constexpr int kExactLength = 4096;       // 2^12: sums stay below 2^52

double col_lo(const prop &P, int j) {
  const int p = P.bnb->ip.intmap[j];
  return p >= 0 ? pump_int_lb(P.lo[static_cast<size_t>(p)]) : P.bnb->lb[j];
}
double col_up(const prop &P, int j) {
  const int p = P.bnb->ip.intmap[j];
  return p >= 0 ? pump_int_ub(P.up[static_cast<size_t>(p)]) : P.bnb->ub[j];
}

bool exact_value(double v) { return std::fabs(v) <= kExactLimit && v == std::trunc(v); }

// Marks the rows whose activity sums are exact and takes their sums.
void find_exact_rows(prop &P) {
  const bnbdata *bnb = P.bnb;
  const size_t m = static_cast<size_t>(bnb->lp.m);
  P.exact.assign(m, 0), P.act_lo.assign(m, 0.0), P.act_hi.assign(m, 0.0);
  for (int i = 0; i < bnb->lp.m; ++i) {
    const pump_span r = pump_row(bnb, i);
    if (r.e - r.b > kExactLength) continue;
    bool ok = true;
    double l0 = 0, h0 = 0;
    for (int u = r.b; u < r.e && ok; ++u) {
      const int k = r.idx[u];
      if (k < 0) continue;
      const double a = r.val[u], l = col_lo(P, k), h = col_up(P, k);
      ok = exact_value(a) && exact_value(l) && exact_value(h);
      l0 += a > 0 ? a * l : a * h;
      h0 += a > 0 ? a * h : a * l;
    }
    if (!ok) continue;
    const size_t is = static_cast<size_t>(i);
    P.exact[is] = 1, P.act_lo[is] = l0, P.act_hi[is] = h0;
  }
}

// The screen's caps of every row under the starting bounds.
void find_row_caps(prop &P) {
  const bnbdata *bnb = P.bnb;
  const size_t m = static_cast<size_t>(bnb->lp.m);
  P.range_cap.assign(m, 0.0), P.own_cap.assign(m, 0.0);
  for (int i = 0; i < bnb->lp.m; ++i) {
    const pump_span r = pump_row(bnb, i);
    double w = 0, o = 0;
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      const int p = k >= 0 ? bnb->ip.intmap[k] : -1;
      if (p < 0) continue;
      const size_t ps = static_cast<size_t>(p);
      const double l = pump_int_lb(P.lo[ps]), h = pump_int_ub(P.up[ps]), aa = std::fabs(r.val[u]);
      if (!(l <= h) || std::fabs(l) >= 1e30 || std::fabs(h) >= 1e30) {
        w = o = HUGE_VAL;
        break;
      }
      w = std::fmax(w, aa * (h - l));
      o = std::fmax(o, 2 * aa * std::fmax(std::fabs(l), std::fabs(h)));
    }
    P.range_cap[static_cast<size_t>(i)] = w, P.own_cap[static_cast<size_t>(i)] = o;
  }
}

// Sets the local bounds of position q (column k); on a change stamps k's
// rows (their findings are out of date) and carries the change into the
// exact sums, or drops a row from them when a bound leaves kExactLimit.
void set_local(prop &P, int q, int k, int lo, int up) {
  const size_t qs = static_cast<size_t>(q);
  if (P.lo[qs] == lo && P.up[qs] == up) return;
  const double ol = pump_int_lb(P.lo[qs]), oh = pump_int_ub(P.up[qs]);
  const double nl = pump_int_lb(lo), nh = pump_int_ub(up);
  const bool fits = exact_value(nl) && exact_value(nh);
  P.lo[qs] = lo, P.up[qs] = up;
  const bool outside = lo < P.bnb->ip.ilb[q] || up > P.bnb->ip.iub[q];
  const std::uint64_t c = ++P.clock;
  const pump_span col = pump_col(P.bnb, k);
  for (int t = col.b; t < col.e; ++t) {
    const int i = col.idx[t];
    if (i < 0) continue;
    const size_t is = static_cast<size_t>(i);
    P.row_mod[is] = c;
    if (outside) P.range_cap[is] = P.own_cap[is] = HUGE_VAL;
    if (!P.exact[is]) continue;
    if (!fits) {
      P.exact[is] = 0;
      continue;
    }
    const double a = col.val[t];
    P.act_lo[is] += a > 0 ? a * (nl - ol) : a * (nh - oh);
    P.act_hi[is] += a > 0 ? a * (nh - oh) : a * (nl - ol);
  }
}

bool row_tested(const bnbdata *bnb, int i) {
  const int t = bnb->lp.rowtype[i], f = pump_rowflags(bnb, i);
  return t != -2 && !(f & (0x2000 | 0x200 | 0x4 | 0x10)) && pump_rowclass(bnb, i) != 10;
}

// The activity bounds of row r under the local bounds, infinite parts held
// at 1e30: the lower one when Lo, the upper one when Hi.
template <bool Lo, bool Hi>
void row_bounds(const prop &P, const pump_span &r, double *lo, double *hi) {
  double l0 = 0, h0 = 0;
  for (int u = r.b; u < r.e; ++u) {
    const int j = r.idx[u];
    if (j < 0) continue;
    const double a = r.val[u];
    if (a > 0) {
      if (Lo) {
        const double l = col_lo(P, j);
        l0 += l <= -1e30 ? -1e30 : a * l;
      }
      if (Hi) {
        const double h = col_up(P, j);
        h0 += h >= 1e30 ? 1e30 : a * h;
      }
    } else {
      if (Lo) {
        const double h = col_up(P, j);
        l0 += h >= 1e30 ? -1e30 : a * h;
      }
      if (Hi) {
        const double l = col_lo(P, j);
        h0 += l <= -1e30 ? 1e30 : a * l;
      }
    }
  }
  *lo = l0, *hi = h0;
}

// Row i cannot hold under the local bounds (an inequality only needs the
// side its type tests).
bool row_infeasible(prop &P, int i) {
  const bnbdata *bnb = P.bnb;
  if (!row_tested(bnb, i)) return false;
  row_memo &m = P.memo[static_cast<size_t>(i)];
  if (m.inf_at > P.row_mod[static_cast<size_t>(i)]) return m.inf;
  m.inf_at = ++P.clock;
  double lo = 0, hi = 0;
  const pump_span r = pump_row(bnb, i);
  const int t = bnb->lp.rowtype[i];
  if (P.exact[static_cast<size_t>(i)]) {
    lo = P.act_lo[static_cast<size_t>(i)], hi = P.act_hi[static_cast<size_t>(i)];
  } else if (t > 0)
    row_bounds<true, false>(P, r, &lo, &hi);
  else if (t < 0)
    row_bounds<false, true>(P, r, &lo, &hi);
  else
    row_bounds<true, true>(P, r, &lo, &hi);
  const double rhs = bnb->rhs[i], tol = kRowTol * (1 + std::fabs(rhs));
  m.inf = (t >= 0 && lo > -1e29 && lo > rhs + tol) || (t <= 0 && hi < 1e29 && hi < rhs - tol);
  return m.inf;
}

bool column_infeasible(prop &P, int j) {
  const pump_span c = pump_col(P.bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0 && row_infeasible(P, c.idx[t])) return true;
  return false;
}

void fix_local(prop &P, int p, int v) { set_local(P, p, P.bnb->ip.intlist[p], v, v); }

// GUB rule: column j occupies row i, so every other member leaves it.
bool push_out(prop &P, int i, int j, int s) {
  const ipdata &ip = P.bnb->ip;
  const pump_span r = pump_row(P.bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    const int q = k >= 0 && k != j ? ip.intmap[k] : -1;
    if (q < 0) continue;
    const int off = s * r.val[u] <= 0 ? 1 : 0;
    const size_t qs = static_cast<size_t>(q);
    if (P.lo[qs] == P.up[qs]) {
      if (P.lo[qs] != off) return false;
      continue;
    }
    if (off < P.lo[qs] || off > P.up[qs]) return false;
    if (!P.listed[static_cast<size_t>(k)]) {
      P.listed[static_cast<size_t>(k)] = 1, P.list.push_back(k);
      P.old_lo.push_back(P.lo[qs]), P.old_up.push_back(P.up[qs]);
    }
    set_local(P, q, k, off, off);
  }
  return true;
}

// Sets the local bounds of position q to [lo, up] (listed once); false when they cross.
bool tighten_local(prop &P, int k, int lo, int up) {
  const int q = P.bnb->ip.intmap[k];
  const size_t qs = static_cast<size_t>(q);
  lo = std::max(lo, P.lo[qs]), up = std::min(up, P.up[qs]);
  if (lo > up) return false;
  if (lo == P.lo[qs] && up == P.up[qs]) return true;
  if (!P.listed[static_cast<size_t>(k)]) {
    P.listed[static_cast<size_t>(k)] = 1, P.list.push_back(k);
    P.old_lo.push_back(P.lo[qs]), P.old_up.push_back(P.up[qs]);
  }
  set_local(P, q, k, lo, up);
  return true;
}

// Column j occupies a conflict row (classes 7, 19, 27): every other column
// is forced off, integer ones to a local upper bound of 0; a continuous
// column that must stay above 0 makes the row infeasible.
bool force_off(prop &P, int i, int j) {
  const bnbdata *bnb = P.bnb;
  const pump_span r = pump_row(bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0 || k == j || r.val[u] == 0) continue;
    if (bnb->ip.intmap[k] < 0) {
      if (bnb->lb[k] != bnb->ub[k] && bnb->lb[k] > kRowTol) return false;
      continue;
    }
    if (!tighten_local(P, k, P.lo[static_cast<size_t>(bnb->ip.intmap[k])], 0)) return false;
  }
  return true;
}

// Column j occupies a row of classes 6 or 26 through a small coefficient:
// the columns with a large one take the value that keeps them out.
bool push_out_large(prop &P, int i, int j, int s) {
  const pump_span r = pump_row(P.bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0 || k == j || P.bnb->ip.intmap[k] < 0 || !(std::fabs(s * r.val[u]) > kLargeCoef))
      continue;
    const int v = s * r.val[u] <= 0 ? 1 : 0;
    if (!tighten_local(P, k, v, v)) return false;
  }
  return true;
}

bool implied_bound_class(int cls) {
  switch (cls) {
    case 1: case 2: case 8: case 9: case 12: case 17: case 20: case 21: case 25: case 33: case 36:
      return true;
    default:
      return false;
  }
}

// The activity parts of row i under the local bounds, for implied_bounds.
struct activity {
  double lo = 0, hi = 0;  // finite parts of the activity bounds
  int lo_inf = 0, hi_inf = 0;
};

// One term's part of an activity bound: a times the column bound c, or one
// more infinite part.
inline void add_part(double a, double c, double &sum, int &inf) {
  if (std::fabs(c) >= 1e30)
    ++inf;
  else
    sum += a * c;
}

// The activity parts of row r, the lower ones when Lo and the upper ones when
// Hi (an inequality's implied bounds read one side only).
template <bool Lo, bool Hi>
void activity_parts(const prop &P, const pump_span &r, activity *act) {
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0) continue;
    const double a = r.val[u];
    if (Lo) add_part(a, a > 0 ? col_lo(P, k) : col_up(P, k), act->lo, act->lo_inf);
    if (Hi) add_part(a, a > 0 ? col_up(P, k) : col_lo(P, k), act->hi, act->hi_inf);
  }
}

// The bounds row i (type t, right-hand side rhs) implies on integer column k
// through coefficient a, rounded inward, tightened into k's local bounds;
// false when they cross. *changed is set when k's bounds moved.
__attribute__((always_inline)) inline bool implied_entry(prop &P, int k, double a, int t,
                                                         double rhs, const activity &act,
                                                         bool *changed) {
  const int p = P.bnb->ip.intmap[k];
  if (p < 0 || std::fabs(a) <= kTinyCoef) return true;
  const size_t ps = static_cast<size_t>(p);
  const int plo = P.lo[ps], pup = P.up[ps];
  const double l = pump_int_lb(plo), h = pump_int_ub(pup);
  const double cl = a > 0 ? l : h, ch = a > 0 ? h : l;
  const bool own_lo_inf = std::fabs(cl) >= 1e30, own_hi_inf = std::fabs(ch) >= 1e30;
  // Each side gets at most one implied value (the first test bounds x_k
  // from above when a > 0, the second from below, and the other way round
  // when a < 0); values at or beyond kBoundLimit are not used.
  double new_lo = 0, new_up = 0;
  bool has_lo = false, has_up = false;
  const auto bound = [&](double J, bool upper) {
    if (!(std::fabs(J) < kBoundLimit)) return;
    if (upper)
      new_up = J, has_up = true;
    else
      new_lo = J, has_lo = true;
  };
  // a x_k <= rhs - (minimum of the rest), for rows that are not >=.
  if (t >= 0 && act.lo_inf - (own_lo_inf ? 1 : 0) == 0)
    bound((rhs - (act.lo - (own_lo_inf ? 0 : a * cl))) / a, a > 0);
  // a x_k >= rhs - (maximum of the rest), for rows that are not <=.
  if (t <= 0 && act.hi_inf - (own_hi_inf ? 1 : 0) == 0)
    bound((rhs - (act.hi - (own_hi_inf ? 0 : a * ch))) / a, a < 0);
  const double tol = P.bnb->inttol;
  // An implied value that does not cut into the current bound leaves it as it
  // is (the rounding is monotone and the bounds whole): no rounding then.
  int ilo = plo, iup = pup;
  if (has_up && new_up + tol < pup) iup = std::min(iup, static_cast<int>(std::floor(new_up + tol)));
  if (has_lo && new_lo - tol > plo) ilo = std::max(ilo, static_cast<int>(std::ceil(new_lo - tol)));
  if (ilo > iup) return false;
  if (ilo == plo && iup == pup) return true;
  *changed = true;
  return tighten_local(P, k, ilo, iup);
}

// Implied bounds of the other integer columns of row i from the rest of the
// row under the local bounds, rounded inward; false when bounds cross. A pass
// that moved nothing is kept: until a column of the row changes, a later
// call for another column need only test the column that pass left out.
bool implied_bounds(prop &P, int i, int j) {
  const bnbdata *bnb = P.bnb;
  const pump_span r = pump_row(bnb, i);
  const int t = bnb->lp.rowtype[i];
  const double rhs = bnb->rhs[i];
  row_memo &m = P.memo[static_cast<size_t>(i)];
  bool changed = false;
  if (m.ib_at > P.row_mod[static_cast<size_t>(i)]) {
    if (m.skip == j) return true;
    const activity act{m.lo, m.hi, m.lo_inf, m.hi_inf};
    for (int u = r.b; u < r.e; ++u)
      if (r.idx[u] == m.skip && !implied_entry(P, m.skip, r.val[u], t, rhs, act, &changed))
        return false;
    if (!changed) m.skip = j;
    return true;
  }
  activity act;
  if (P.exact[static_cast<size_t>(i)]) {
    act.lo = P.act_lo[static_cast<size_t>(i)], act.hi = P.act_hi[static_cast<size_t>(i)];
  } else if (t > 0)
    activity_parts<true, false>(P, r, &act);
  else if (t < 0)
    activity_parts<false, true>(P, r, &act);
  else
    activity_parts<true, true>(P, r, &act);
  // A side whose slack (the room the rest of the row leaves) exceeds an
  // entry's whole range, with a margin far beyond the rounding of the
  // implied value, implies nothing the entry's bounds do not already hold;
  // an entry both sides leave so is passed over. The test only applies where
  // every entry or none gets a value from a side (no infinite parts or at
  // least two).
  const bool up_side = t >= 0, lo_side = t <= 0;
  const bool up_open = up_side && act.lo_inf == 1, lo_open = lo_side && act.hi_inf == 1;
  const bool up_none = !up_side || act.lo_inf >= 2, lo_none = !lo_side || act.hi_inf >= 2;
  const double slack_up = up_none ? HUGE_VAL : rhs - act.lo;
  const double slack_lo = lo_none ? HUGE_VAL : act.hi - rhs;
  const double size_up = up_none ? 0 : std::fabs(rhs) + std::fabs(act.lo);
  const double size_lo = lo_none ? 0 : std::fabs(rhs) + std::fabs(act.hi);
  const bool screen = !up_open && !lo_open;
  if (screen) {
    // The whole row at once, from the caps of its entries.
    const size_t is = static_cast<size_t>(i);
    const double range = P.range_cap[is], own = P.own_cap[is];
    if (slack_up >= range + kScreenMargin * (size_up + own + 1) &&
        slack_lo >= range + kScreenMargin * (size_lo + own + 1)) {
      m.ib_at = ++P.clock, m.skip = j;
      m.lo = act.lo, m.hi = act.hi, m.lo_inf = act.lo_inf, m.hi_inf = act.hi_inf;
      return true;
    }
  }
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0 || k == j) continue;
    const double a = r.val[u];
    if (screen) {
      const int p = P.bnb->ip.intmap[k];
      if (p < 0) continue;  // implied_entry leaves continuous columns alone
      const size_t ps = static_cast<size_t>(p);
      const int plo = P.lo[ps], pup = P.up[ps];
      if (plo <= pup) {
        const double l = pump_int_lb(plo), h = pump_int_ub(pup), aa = std::fabs(a);
        const double range = aa * (h - l), own = aa * (std::fabs(l) + std::fabs(h));
        if (slack_up >= range + kScreenMargin * (size_up + own + 1) &&
            slack_lo >= range + kScreenMargin * (size_lo + own + 1))
          continue;
      }
    }
    if (!implied_entry(P, k, a, t, rhs, act, &changed)) return false;
  }
  if (!changed) {
    m.ib_at = ++P.clock, m.skip = j;
    m.lo = act.lo, m.hi = act.hi, m.lo_inf = act.lo_inf, m.hi_inf = act.hi_inf;
  }
  return true;
}

// Propagates the fixing of column j through its rows: GUB rows and rows of
// classes 6 and 26 push the other members out, conflict rows force them off
// and the rows of the implied-bound classes tighten the other integer
// columns (the last two only when mode is set). false when a row became
// infeasible.
bool propagate_col(prop &P, int j, int mode) {
  const bnbdata *bnb = P.bnb;
  const ipdata &ip = bnb->ip;
  const int p = ip.intmap[j];
  if (p < 0) return true;
  const size_t ps = static_cast<size_t>(p);
  const bool binary = bnb->lb[j] == 0 && bnb->ub[j] == 1;
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || !row_tested(bnb, i) || c.val[t] == 0) continue;
    const int cls = pump_rowclass(bnb, i), type = bnb->lp.rowtype[i];
    const double a = c.val[t];
    const auto occupies = [&](int s) {
      return (s * a > 0 && P.lo[ps] == 1) || (s * a < 0 && P.up[ps] == 0);
    };
    const int g = pump_gub_sign(bnb, i);
    if (g != 0 || ((cls == 6 || cls == 26) && std::fabs(a) > kLargeCoef)) {
      const int s = g != 0 ? g : 1;
      if (occupies(s) && !push_out(P, i, j, s)) return false;
    } else if (cls == 6 || cls == 26) {
      const int s = type < 0 ? -1 : 1;
      if (occupies(s) && !push_out_large(P, i, j, s)) return false;
    } else if ((cls == 7 || cls == 19 || cls == 27) && mode && binary) {
      if (occupies(type) && !force_off(P, i, j)) return false;
    } else if (implied_bound_class(cls) && mode) {
      if (!implied_bounds(P, i, j)) return false;
    }
  }
  return true;
}

bool fix_and_propagate(prop &P, int p, int v, int propagate) {
  const int j = P.bnb->ip.intlist[p];
  fix_local(P, p, v);
  if (column_infeasible(P, j)) return false;
  if (!propagate) return true;
  if (!propagate_col(P, j, propagate)) return false;
  for (size_t q = 0; q < P.list.size(); ++q)
    if (!propagate_col(P, P.list[q], propagate) || column_infeasible(P, P.list[q])) return false;
  return !column_infeasible(P, j);
}

void clear_list(prop &P) {
  for (int k : P.list) P.listed[static_cast<size_t>(k)] = 0;
  P.list.clear(), P.old_lo.clear(), P.old_up.clear();
}

// Takes back a propagation (newest change first) and position p's fixing.
void undo(prop &P, int p, int lo0, int up0) {
  const ipdata &ip = P.bnb->ip;
  for (size_t t = P.list.size(); t-- > 0;) {
    const int k = P.list[t];
    set_local(P, ip.intmap[k], k, P.old_lo[t], P.old_up[t]);
  }
  clear_list(P);
  set_local(P, p, ip.intlist[p], lo0, up0);
}

using record = heur_pair_f2;  // position, distance, non-inequality rows (negated)

std::vector<record> make_records(const bnbdata *bnb, const double *x, std::vector<double> &H) {
  const ipdata &ip = bnb->ip;
  std::vector<record> recs;
  for (int p = 0; p < ip.nint; ++p) {
    if (pump_fixed_pos(bnb, p)) continue;
    const int j = ip.intlist[p];
    double d;
    if (pump_binary_range(bnb, p)) {
      double &h = H[static_cast<size_t>(p)];
      if (h != std::trunc(h)) h = std::fabs(x[j] - ip.ilb[p]) > 0.5 ? ip.iub[p] : ip.ilb[p];
      d = pump_fold(std::fabs(x[j] - h));
    } else {
      d = pump_fold(std::fabs(H[static_cast<size_t>(p)] - x[j]));
    }
    const pump_span c = pump_col(bnb, j);
    int eq = 0;
    for (int t = c.b; t < c.e; ++t) eq += c.idx[t] >= 0 && bnb->lp.rowtype[c.idx[t]] == 0;
    recs.push_back({p, static_cast<float>(d), static_cast<float>(-eq)});
  }
  std::stable_sort(recs.begin(), recs.end(),
                   [](const record &a, const record &b) { return compare_if2_sort(&a, &b) < 0; });
  return recs;
}

// Rows the local bounds leave infeasible (semi-free and 0x200 rows aside).
std::vector<int> infeasible_rows(prop &P) {
  std::vector<int> rows;
  for (int i = 0; i < P.bnb->lp.m; ++i)
    if (row_infeasible(P, i)) rows.push_back(i);
  return rows;
}

// After failed fixings: in each infeasible row (short enough) the first
// binary whose flip settles the row without breaking its other rows is
// flipped. The failure indicator falls by one per kept flip and becomes 0
// when no row is left infeasible.
int repair_flips(prop &P, std::vector<double> &H, int failures, int *changes) {
  const bnbdata *bnb = P.bnb;
  const ipdata &ip = bnb->ip;
  const std::vector<int> rows = infeasible_rows(P);
  if (static_cast<int>(rows.size()) > kRepairRowsMax) return failures;
  int kept = 0;
  for (int i : rows) {
    const pump_span r = pump_row(bnb, i);
    if (r.e - r.b > kRepairRowLength || !row_infeasible(P, i)) continue;
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      const int q = k >= 0 ? ip.intmap[k] : -1;
      if (q < 0 || ip.ilb[q] != 0 || ip.iub[q] != 1) continue;
      const size_t qs = static_cast<size_t>(q);
      if (P.lo[qs] != P.up[qs]) continue;
      const int v = P.lo[qs];
      fix_local(P, q, 1 - v);
      if (!row_infeasible(P, i) && !column_infeasible(P, k)) {
        H[qs] = 1 - v, ++*changes, ++kept, --failures;
        break;
      }
      fix_local(P, q, v);
    }
  }
  if (kept > 0) failures = infeasible_rows(P).empty() ? 0 : std::max(1, failures);
  return failures;
}

}  // namespace

int pump_propagation_target(int lb, int ub, double h, double x) {
  if (ub == lb + 1) {
    const int v = static_cast<int>(std::trunc(h + 1e-10));
    return std::fabs(x - h) > 0.5 ? lb + ub - v : v;
  }
  const double t = std::round(x);
  return static_cast<int>(std::fmin(std::fmax(t, pump_int_lb(lb)), pump_int_ub(ub)));
}

int bound_tigh_use_xround_and_xx(bnbdata *bnb, const double *x, double *xr, double *weights,
                                 int propagate, int *err) {
  const ipdata &ip = bnb->ip;
  prop P{bnb,
         std::vector<int>(ip.ilb, ip.ilb + ip.nint),
         std::vector<int>(ip.iub, ip.iub + ip.nint),
         {},
         {},
         {},
         std::vector<char>(static_cast<size_t>(bnb->lp.n), 0),
         std::vector<std::uint64_t>(static_cast<size_t>(bnb->lp.m), 0),
         std::vector<row_memo>(static_cast<size_t>(bnb->lp.m)),
         0,
         {},
         {},
         {},
         {},
         {}};
  find_exact_rows(P);
  find_row_caps(P);
  std::vector<double> H(xr, xr + ip.nint);
  const std::vector<record> recs = make_records(bnb, x, H);
  if (static_cast<int>(recs.size()) < kMinRecords) return 0;
  int changes = 0, failures = 0;
  for (const record &rc : recs) {
    const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1.0);
    if (t != 0) return *err = t < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT, 0;
    double gap = 0, left = 0;
    if (*err || bnb_check_approx_opt(bnb, &gap, &left)) return 0;
    const int p = rc.index, j = ip.intlist[p];
    const size_t ps = static_cast<size_t>(p);
    if (P.lo[ps] == P.up[ps]) continue;
    const int lo0 = P.lo[ps], up0 = P.up[ps];
    const int T = pump_propagation_target(lo0, up0, H[ps], x[j]);
    if (!fix_and_propagate(P, p, T, propagate)) {
      undo(P, p, lo0, up0);
      const int T2 = T == lo0 ? up0 : lo0;
      if (!fix_and_propagate(P, p, T2, propagate)) {
        undo(P, p, lo0, up0);
        fix_local(P, p, T);
        ++failures;
        if (weights && weights[j] < PUMP_WEIGHT_CAP)
          weights[j] *= weights[j] < kWeightRaise ? 10 : 1.5;
        H[ps] = T, ++changes;
        continue;
      }
      H[ps] = T2, ++changes;
    } else if (H[ps] != T) {
      H[ps] = T, ++changes;
    }
    for (int k : P.list) {
      const size_t q = static_cast<size_t>(ip.intmap[k]);
      if (P.lo[q] == P.up[q] && H[q] != P.lo[q]) H[q] = P.lo[q], ++changes;
    }
    clear_list(P);
  }
  if (failures > 0) failures = repair_flips(P, H, failures, &changes);
  if (changes > 0) std::copy(H.begin(), H.end(), xr);
  return failures == 0 ? -std::max(1, changes) : changes;
}
