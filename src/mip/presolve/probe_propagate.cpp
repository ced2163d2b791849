// Propagation of one probe side. The side's bound is imposed on the probed
// column; every row of a changed column is tested for infeasibility on its
// activity bounds and then asked for the bounds it implies on its other
// columns (integer ones rounded inward with the rounding tolerance,
// continuous ones widened by a small margin so that rounding noise never
// makes a side look infeasible; the bounds without the margin are kept for
// the side's coefficient reduction, worked out from the other columns'
// bounds without their margins). Each change is kept on a bound stack so
// that the side can be undone exactly: the bounds go back in reverse order
// and every row whose sums moved is set up again from scratch. A binary the
// side fixes also fixes, through the conflict graph, every free binary
// whose literal its value rules out; a neighbour already fixed the other
// way makes the side infeasible. A column with a cost direction is also
// bounded where the rows blocking its cheaper direction stop mattering
// (probe_dual_bound.cpp): on the side no optimal point lies beyond.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mip/data/lpdata_activity.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/pool/cgraph.h"

namespace {

// A row is infeasible under a side when its activity bounds miss the
// right-hand side by more than this, relative to max(1, |rhs|).
constexpr double kInfeasTol = 1e-6;
// Implied bounds beyond this magnitude are not used (their sums carry too
// much rounding noise to be trusted).
constexpr double kMaxImplied = 1e9;
// Continuous implied bounds are widened by this relative margin.
constexpr double kContMargin = 1e-7;
// A continuous bound is tightened only when it moves by more than this
// relative amount (repeated tiny moves would keep the queue busy).
constexpr double kContMinMove = 1e-3;
// Rows longer than this are tested for infeasibility but not scanned for
// implied bounds (a scan costs the row's length).
constexpr int kMaxScanLen = 1000;

bool row_usable(const lpdata *lp, int i) {
  return mipred::row_live(lp, i) && !mipred::row_nl(lp, i) && lp->rowtype[i] != LPD_ROW_FREE;
}

// Whether row i's activity bounds miss its right-hand side.
bool row_misses(const lpdata *lp, int i, double rhs) {
  const double tol = kInfeasTol * std::max(1.0, std::fabs(rhs));
  const int nnz = lp->row_nnz[i];
  if (lp->row_nmin[i] == nnz && lp->row_minres[i] < -tol) return true;
  return lp->row_nmax[i] == nnz && lp->row_maxres[i] > tol;
}

// Row i judged on sums set up again from the side's bounds: incremental
// sums may be stale or carry drift, and a stale verdict would fix the
// probed column the wrong way. *refreshed tells whether the sums were set
// up again.
bool row_infeasible(predata *pd, int i, bool *refreshed) {
  lpdata *lp = pd->lp;
  *refreshed = false;
  if (lp->rowflags[i] & ROWF_UNSAFE) mipred::refresh_row(pd, i), *refreshed = true;
  if (!row_misses(lp, i, pd->rhs[i])) return false;
  mipred::refresh_row(pd, i), *refreshed = true;
  return row_misses(lp, i, pd->rhs[i]);
}

// Whether row i's sums are still those kept at its latest set-up by a
// restore, with nothing updated since (see probe_scratch::kept).
bool sums_kept(const predata *pd, const probe_scratch *s, int i) {
  const lpdata *lp = pd->lp;
  if (static_cast<size_t>(i) >= s->keptok.size() || !s->keptok[i]) return false;
  if (lp->row_nupd[i] != 0 || (lp->rowflags[i] & (ROWF_UNSAFE | ROWF_INEXACT))) return false;
  const probe_scratch::kept_sums &k = s->kept[i];
  return k.nnz == lp->row_nnz[i] && k.nmin == lp->row_nmin[i] && k.nmax == lp->row_nmax[i] &&
         k.type == lp->rowtype[i] && mipred::same_bits(k.minres, lp->row_minres[i]) &&
         mipred::same_bits(k.maxres, lp->row_maxres[i]) && mipred::same_bits(k.rhs, pd->rhs[i]);
}

// Keeps row i's sums just set up from scratch.
void keep_sums(const predata *pd, probe_scratch *s, int i) {
  if (static_cast<size_t>(i) >= s->keptok.size()) return;
  const lpdata *lp = pd->lp;
  s->kept[i] = {lp->row_minres[i], lp->row_maxres[i], pd->rhs[i],    lp->row_nnz[i],
                lp->row_nmin[i],   lp->row_nmax[i],   lp->rowtype[i]};
  s->keptok[i] = 1;
}

// Row i takes its kept sums back with every effect of a set-up from
// scratch: no update counted, the unsafe mark (and its count) and the
// inexact mark cleared, the nonlinear mark copied from the row marks.
void put_back_sums(lpdata *lp, const probe_scratch *s, int i) {
  const probe_scratch::kept_sums &k = s->kept[i];
  lp->row_nnz[i] = k.nnz, lp->row_nmin[i] = k.nmin, lp->row_nmax[i] = k.nmax;
  lp->row_minres[i] = k.minres, lp->row_maxres[i] = k.maxres;
  lp->row_nupd[i] = 0;
  if ((lp->rowflags[i] & ROWF_UNSAFE) && lp->nunsafe > 0) --lp->nunsafe;
  lp->rowflags[i] &= ~(ROWF_UNSAFE | ROWF_INEXACT);
  if (lp->rowmark && (lp->rowmark[i] & ROWM_NONLINEAR)) lp->rowflags[i] |= ROWF_NONLINEAR;
}

// Magnitude up to which the reach's products and the bounds a side moves
// them to are whole numbers that doubles hold exactly.
constexpr double kReachExact = 0x1p20;

// The reach of row i: the largest swing |a| (ub - lb) of its live free
// entries when every one of them is an integer column whose bounds are its
// integer bounds and whose coefficient is whole, all of them at most
// kReachExact in magnitude (their products are then exact); kNoReach
// otherwise. Infinite (the row is scanned) once a swing passes cap: a
// side's moves only shrink the row's residuals, so such a row would not
// clear its reach again on the side.
//
// While a side propagates, bounds only tighten (integer ones to whole
// values) and no entry changes, so each entry keeps lb' >= lb, ub' <= ub.
// A row whose minimum residual is at least the reach then gives every
// entry a bound on or beyond its own, exactly as imply_from_row and
// implies_nothing compute it: for a > 0, minres + a lb' >= a ub', and a
// lb' and a ub' are exact, so the rounded sum is at least a ub' and its
// rounded quotient by a at least ub'; a < 0 and the maximum side alike.
constexpr double kNoReach = -1.0;
double row_reach(const predata *pd, int i, double cap) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int *idx = ar->indices, *colcnt = pd->colcnt, *intmap = pd->ip->intmap;
  const int *ilb = pd->ip->ilb, *iub = pd->ip->iub;
  const double *val = ar->values, *lb = pd->lb, *ub = pd->ub;
  if (!intmap) return kNoReach;
  constexpr double big = kReachExact;
  constexpr int ibig = static_cast<int>(kReachExact);
  double reach = 0.0;
  for (int p = ar->starts[i], end = ar->starts[i + 1]; p < end; ++p) {
    const double a = val[p];
    const int k = idx[p];
    if (a == 0.0) continue;
    // A fixed entry is passed over whether or not its column is removed.
    const double l = lb[k], u = ub[k];
    if (l == u || colcnt[k] < 0) continue;
    // Every failed test below gives the same answer, so the coefficient,
    // at hand, goes before the column's integer data.
    const double aa = std::fabs(a);
    if (aa != 1.0 && (!(aa <= big) || aa != static_cast<double>(static_cast<int>(aa))))
      return kNoReach;
    const int t = intmap[k];
    if (t < 0) return kNoReach;
    // Bounds equal to the integer bounds are whole and, within the range,
    // finite both ways (so the scan would ask no cost-based bound).
    const int il = ilb[t], iu = iub[t];
    if (il < -ibig || iu > ibig || l != il || u != iu) return kNoReach;
    const double w = aa * (u - l);
    if (w > cap) return LPD_INF;
    reach = std::max(reach, w);
  }
  return reach;
}

// How far a column's bound without the margin lies inside its working one
// (0 for equal bounds, infinite ones included).
double margin_gap(double exact, double working) { return exact == working ? 0.0 : exact - working; }

// Column k's bound without the margin: its side bound while it is on the
// stack, else its working bound.
double exact_lb(const predata *pd, const probe_scratch *s, int k) {
  return s->colmark[k] ? s->exlb[k] : pd->lb[k];
}
double exact_ub(const predata *pd, const probe_scratch *s, int k) {
  return s->colmark[k] ? s->exub[k] : pd->ub[k];
}

// Puts j on the bound stack the first time the side moves it (its rows
// are touched in the walk of the move, see walk_rows).
void save_bound(predata *pd, probe_scratch *s, int j) {
  s->colmark[j] = 1;
  const bool integer = mipred::is_int(pd, j);
  s->stack.push_back({j, pd->lb[j], pd->ub[j], integer ? mipred::ilb(pd, j) : 0,
                      integer ? mipred::iub(pd, j) : 0});
  s->exlb[j] = pd->lb[j], s->exub[j] = pd->ub[j];
}

// The side's bookkeeping of a move of column k, in one walk over k's
// entries made before the activity updates of the move:
// - every row of k takes the serial ser of the move (it moves with k);
// - on k's first move a row the side has not touched yet is touched: no
//   bound of its columns has moved on the side before, so its sums are
//   still those from before the side;
// - with shift, the rows of continuous column k take the change of its
//   margins (dl on the lower bound, du on the upper) into their sums
//   without margins: a row with coefficient a gains a dl (a > 0) or a du
//   (a < 0) of minimum activity, and the other of maximum activity.
void walk_rows(predata *pd, probe_scratch *s, int k, std::int64_t ser, bool first, bool shift,
               double dl, double du) {
  const lmat *a = pd->lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p) {
    const double v = a->values[p];
    if (v == 0.0) continue;
    const int i = a->indices[p];
    s->rowscan[i].chg = ser;
    if (first && !s->rowmark[i]) {
      s->rowmark[i] = 1;
      s->rowq.push_back(i);
      s->rowkeep[i] = sums_kept(pd, s, i);
    }
    if (shift) {
      s->exdmin[i] += v * (v > 0 ? dl : du);
      s->exdmax[i] += v * (v > 0 ? du : dl);
    }
  }
}

void enqueue(probe_scratch *s, int j) {
  if (s->inq[j]) return;
  s->inq[j] = 1;
  s->colq.push_back(j);
}

// Column k's new bounds [lo, hi] on the side; false when they cross.
// [exlo, exhi] are the same bounds before a continuous margin widened them.
bool apply_bounds(predata *pd, probe_scratch *s, int k, double lo, double hi, double exlo,
                  double exhi) {
  const bool integer = mipred::is_int(pd, k);
  const double cross = integer ? 0.5 : kInfeasTol * std::max(1.0, std::fabs(hi));
  if (lo > hi + cross) return false;
  if (lo > hi) lo = hi = exlo = exhi = integer ? std::round(hi) : 0.5 * (lo + hi);
  const bool first = !s->colmark[k];
  if (first) save_bound(pd, s, k);
  const bool raise = lo > pd->lb[k], cut = hi < pd->ub[k];
  // A continuous bound takes the value given, so the margins after the
  // move are known before it.
  double dl = 0.0, du = 0.0;
  if (!integer) {
    const double gl = margin_gap(s->exlb[k], pd->lb[k]), gu = margin_gap(s->exub[k], pd->ub[k]);
    dl = margin_gap(raise ? exlo : s->exlb[k], raise ? lo : pd->lb[k]) - gl;
    du = margin_gap(cut ? exhi : s->exub[k], cut ? hi : pd->ub[k]) - gu;
  }
  walk_rows(pd, s, k, ++s->serial, first, !integer && !(dl == 0.0 && du == 0.0), dl, du);
  if (raise) mipred::set_lb(pd, k, lo), s->exlb[k] = exlo;
  if (cut) mipred::set_ub(pd, k, hi), s->exub[k] = exhi;
  ++s->implications;
  enqueue(s, k);
  return true;
}

bool apply_bounds(predata *pd, probe_scratch *s, int k, double lo, double hi) {
  return apply_bounds(pd, s, k, lo, hi, lo, hi);
}

bool cont_moves(double oldb, double newb, bool up) {
  if (std::fabs(oldb) >= PRESOLVE_INF_TEST) return true;
  const double move = up ? oldb - newb : newb - oldb;
  return move > kContMinMove * std::max(1.0, std::fabs(newb));
}

// A continuous bound v implied by a row, widened by the margin (outward:
// up for an upper bound).
double widened_bound(double v, bool up) {
  return v + (up ? 1.0 : -1.0) * kContMargin * std::max(1.0, std::fabs(v));
}

// The bounds row i implies on column k (coefficient a); false when they
// cross k's other bound. A continuous bound that moves keeps, as its
// bound without the margin, the one the row implies from the other
// columns' bounds without theirs.
bool imply_from_row(predata *pd, probe_scratch *s, int i, int k, double a) {
  const lpdata *lp = pd->lp;
  const mipred::row_wo r = mipred::row_without(pd, i, k, a);
  const int others = lp->row_nnz[i] - 1;
  double lo = pd->lb[k], hi = pd->ub[k], exlo = lo, exhi = hi;
  const bool integer = mipred::is_int(pd, k);
  // The residuals without margins are worked out only for a continuous
  // bound that moves. They start as two doubles of their own, not as a
  // copy of r: a block copy of r just after its fields were stored waits
  // for those stores.
  double rx_min = r.minres, rx_max = r.maxres;
  bool rx_set = false;
  auto exact = [&](bool min_side) {
    if (!rx_set) probe_exact_residuals(pd, s, i, k, a, &rx_min, &rx_max), rx_set = true;
    return (min_side ? rx_min : rx_max) / a;
  };
  if (!integer) exlo = exact_lb(pd, s, k), exhi = exact_ub(pd, s, k);
  auto take = [&](double v, bool min_side, bool up) {
    if (!(std::fabs(v) < kMaxImplied)) return;
    if (integer) {
      const double b = up ? probe_round_up_bound(v, s->rtol) : probe_round_lo_bound(v, s->rtol);
      if (up ? b < hi : b > lo) (up ? hi : lo) = (up ? exhi : exlo) = b;
      return;
    }
    const double b = widened_bound(v, up);
    if (!cont_moves(up ? hi : lo, b, up) || !(up ? b < hi : b > lo)) return;
    (up ? hi : lo) = b;
    // The bound without margins never lies outside v (the other columns'
    // bounds without margins lie inside theirs) nor outside what it was.
    double vx = exact(min_side);
    vx = up ? std::min(vx, v) : std::max(vx, v);
    if (up)
      exhi = std::min(exhi, vx);
    else
      exlo = std::max(exlo, vx);
  };
  if (r.nmin == others) take(r.minres / a, true, a > 0);
  if (r.nmax == others) take(r.maxres / a, false, a < 0);
  if (lo == pd->lb[k] && hi == pd->ub[k]) return true;
  return apply_bounds(pd, s, k, lo, hi, exlo, exhi);
}

// Column k's cost-based bound under the side; false when it crosses k's
// other bound. Continuous bounds are widened like row-implied ones, and
// their bounds without the margin come from the other columns' bounds
// without theirs.
bool imply_from_cost(predata *pd, probe_scratch *s, int k, bool *asked) {
  // The argument bounds only a column that lacks a bound on one side.
  if (mipred::lo_fin(pd, k) && mipred::up_fin(pd, k)) return true;
  *asked = true;
  const probe_dual_result r = probe_dual_bound(pd, k);
  if (!r.has_lb && !r.has_ub) return true;
  double lo = pd->lb[k], hi = pd->ub[k], exlo = lo, exhi = hi;
  const bool integer = mipred::is_int(pd, k);
  const double margin = kContMargin * std::max(1.0, std::fabs(r.has_ub ? r.ub : r.lb));
  if (r.has_ub) {
    const double b = integer ? r.ub : r.ub + margin;
    if (b < hi && (integer || cont_moves(hi, b, true))) hi = b, exhi = integer ? b : r.ub;
  }
  if (r.has_lb) {
    const double b = integer ? r.lb : r.lb - margin;
    if (b > lo && (integer || cont_moves(lo, b, false))) lo = b, exlo = integer ? b : r.lb;
  }
  if (lo == pd->lb[k] && hi == pd->ub[k]) return true;
  if (!integer) {
    // Only a bound that moves asks for the argument without margins.
    const probe_dual_result rx = probe_dual_bound(pd, k, s);
    if (hi < pd->ub[k]) exhi = std::min(exact_ub(pd, s, k), rx.has_ub ? std::min(rx.ub, exhi) : exhi);
    else exhi = exact_ub(pd, s, k);
    if (lo > pd->lb[k]) exlo = std::max(exact_lb(pd, s, k), rx.has_lb ? std::max(rx.lb, exlo) : exlo);
    else exlo = exact_lb(pd, s, k);
  }
  return apply_bounds(pd, s, k, lo, hi, exlo, exhi);
}

// Row i's sums as the entries of one scan read them, taken again after
// every entry that may have moved a bound.
struct row_sums {
  bool minfull, maxfull;  // every term of the minimum (maximum) activity finite
  double minres, maxres;
};
row_sums sums_of(const lpdata *lp, int i) {
  const int nnz = lp->row_nnz[i];
  return {lp->row_nmin[i] == nnz, lp->row_nmax[i] == nnz, lp->row_minres[i], lp->row_maxres[i]};
}

// Whether row i (sums r) surely implies nothing on column k (coefficient
// a, both bounds finite, lb < ub): each bound imply_from_row would take,
// worked out with the same operations from the same sums, lies on or
// beyond k's own, and rounding an integer bound or widening a continuous
// one only moves it further out. Both of k's terms are finite, so leaving
// k out keeps each count full exactly when it was full. False sends the
// entry through imply_from_row.
bool implies_nothing(const row_sums &r, double a, double lb, double ub) {
  if (r.minfull) {
    const double v = (r.minres + (a > 0 ? a * lb : a * ub)) / a;
    if (std::fabs(v) < kMaxImplied && (a > 0 ? v < ub : v > lb)) return false;
  }
  if (r.maxfull) {
    const double v = (r.maxres + (a > 0 ? a * ub : a * lb)) / a;
    if (std::fabs(v) < kMaxImplied && (a > 0 ? v > lb : v < ub)) return false;
  }
  return true;
}

// Whether row i (sums r) implies nothing on continuous column k
// (coefficient a, both bounds finite, lb < ub) once the margin and the
// least move are taken into account: each bound imply_from_row would
// take, worked out with the same operations, widened by the same margin,
// fails the same least-move or inside tests. Read after implies_nothing
// found a bound inside k's own; false sends the entry through
// imply_from_row.
bool cont_implies_nothing(const row_sums &r, double a, double lb, double ub) {
  auto moves = [&](double v, bool up) {
    if (!(std::fabs(v) < kMaxImplied)) return false;
    const double b = widened_bound(v, up);
    return cont_moves(up ? ub : lb, b, up) && (up ? b < ub : b > lb);
  };
  if (r.minfull && moves((r.minres + (a > 0 ? a * lb : a * ub)) / a, a > 0)) return false;
  return !(r.maxfull && moves((r.maxres + (a > 0 ? a * ub : a * lb)) / a, a < 0));
}

// Both bounds lb, ub of column k finite (mipred::lo_fin and up_fin on
// arrays read once per scan).
bool both_fin(double lb, double ub, const int *intmap, const int *ilb, const int *iub, int k) {
  if (!(lb > -LPD_INF_TEST) || !(ub < LPD_INF_TEST)) return false;
  const int t = intmap ? intmap[k] : -1;
  return t < 0 || (ilb[t] > LPD_IINF_LO && iub[t] < LPD_IINF_UP);
}

// Whether row i (sums r) implies nothing for the rest of this side by its
// reach (see row_reach), taken at the row's first scan on the side: the
// reach is finite (every entry has both bounds finite, so none asks for a
// cost-based bound) and each full residual clears it.
bool row_out_of_reach(const predata *pd, probe_scratch *s, int i, const row_sums &r) {
  probe_scratch::row_scan &rs = s->rowscan[i];
  if (rs.noreach) return false;
  if (rs.reachside != s->side_no) {
    const double cap = std::min(r.minfull ? r.minres : LPD_INF, r.maxfull ? -r.maxres : LPD_INF);
    const double t = row_reach(pd, i, cap);
    if (t == kNoReach) return rs.noreach = 1, false;
    rs.reach = t, rs.reachside = s->side_no;
  }
  const double t = rs.reach;
  return t < LPD_INF && (!r.minfull || r.minres >= t) && (!r.maxfull || -r.maxres >= t);
}

// Whether row i is quiet: its latest scan on this side moved no bound and
// no column of the row moved since, so its sums and its columns' bounds
// are what that scan saw and the row implies nothing new.
bool row_quiet(const probe_scratch *s, int i) {
  const probe_scratch::row_scan &rs = s->rowscan[i];
  const std::int64_t at = rs.quietser;
  return at > s->side_start && rs.chg <= at;
}

// The entry of column k (coefficient a) of row i that the scan cannot pass
// over: the bound the row implies (unless the row is quiet), then the
// cost-based one; false when either crosses k's other bound. quiet, asked
// and sums follow as the scan's own. Kept out of the scan's loop, which
// stays on the entries that need no work.
[[gnu::noinline]] bool scan_entry(predata *pd, probe_scratch *s, int i, int k, double a,
                                  std::int64_t start, bool *quiet, bool *asked, row_sums *sums) {
  if (!*quiet && !imply_from_row(pd, s, i, k, a)) return false;
  if (pd->lb[k] < pd->ub[k] && !imply_from_cost(pd, s, k, asked)) return false;
  *quiet = *quiet && s->serial == start;
  *sums = sums_of(pd->lp, i);
  return true;
}

// Row i under the side: infeasible, or the bounds it implies applied.
// examine false leaves the implied bounds out (the row test found the
// row's sums too little moved to imply any).
bool propagate_row(predata *pd, probe_scratch *s, int i, bool examine) {
  lpdata *lp = pd->lp;
  bool refreshed = false;
  if (row_infeasible(pd, i, &refreshed)) return false;
  if (!examine) return true;
  const int others = lp->row_nnz[i] - 1;
  if (lp->row_nmin[i] < others && lp->row_nmax[i] < others) return true;
  const lmat *ar = lp->arow;
  const int beg = ar->starts[i], end = ar->starts[i + 1];
  if (end - beg > kMaxScanLen) return true;
  // On a quiet row only the cost-based bounds, which read the columns'
  // other rows, are asked again, until one of them moves a bound; when
  // its latest scan had no column to ask them of, there is none now.
  const std::int64_t start = s->serial;
  bool quiet = !refreshed && row_quiet(s, i);
  if (quiet && !s->rowscan[i].quietcost) {
    s->scanned += s->rowscan[i].quietcnt;
    return true;
  }
  row_sums sums = sums_of(lp, i);
  if (!quiet && row_out_of_reach(pd, s, i, sums)) {
    // What the scan below would leave: no entry asked for anything.
    probe_scratch::row_scan &rs = s->rowscan[i];
    rs.quietser = start, rs.quietcnt = 0, rs.quietcost = 0;
    return true;
  }
  int cnt = 0;
  bool asked = false;
  // The scan moves bounds and row sums, never the row's entries.
  const double *lb = pd->lb, *ub = pd->ub, *val = ar->values;
  const int *idx = ar->indices;
  const int *colcnt = pd->colcnt, *intmap = pd->ip->intmap, *ilb = pd->ip->ilb, *iub = pd->ip->iub;
  int p = beg;
  // While the row stays quiet each live entry goes to the entry step (for
  // its cost-based bound); once it is not, it never is again in this scan.
  for (; quiet && p < end; ++p) {
    const double a = val[p];
    const int k = idx[p];
    if (a == 0.0 || colcnt[k] < 0 || lb[k] == ub[k]) continue;
    ++cnt;
    if (!scan_entry(pd, s, i, k, a, start, &quiet, &asked, &sums)) return s->scanned += cnt, false;
  }
  for (; p < end; ++p) {
    const double a = val[p];
    const int k = idx[p];
    if (a == 0.0 || colcnt[k] < 0) continue;
    const double l = lb[k], u = ub[k];
    if (l == u) continue;
    ++cnt;
    // A column with both bounds finite asks no cost-based bound, so an
    // entry the row cannot tighten (a continuous one by more than the
    // least move, after the margin) has nothing more to do.
    if (both_fin(l, u, intmap, ilb, iub, k) &&
        (implies_nothing(sums, a, l, u) ||
         ((!intmap || intmap[k] < 0) && cont_implies_nothing(sums, a, l, u))))
      continue;
    if (!scan_entry(pd, s, i, k, a, start, &quiet, &asked, &sums)) return s->scanned += cnt, false;
  }
  s->scanned += cnt;
  if (s->serial == start) {
    probe_scratch::row_scan &rs = s->rowscan[i];
    rs.quietser = start, rs.quietcnt = cnt, rs.quietcost = asked;
  }
  return true;
}

// The literal that holds for column c, fixed at 0 or 1, in a graph of
// ncg columns: c for 1, c + ncg for 0; -1 when c is not a fixed binary.
int holding_literal(const predata *pd, int c, int ncg) {
  if (c >= ncg || !mipred::is_int(pd, c) || pd->lb[c] != pd->ub[c]) return -1;
  if (pd->lb[c] == 1.0) return c;
  return pd->lb[c] == 0.0 ? c + ncg : -1;
}

// Conflict-graph neighbours of fixed binary c: each neighbour literal
// cannot hold, so a free binary neighbour takes the other value. False
// when a neighbour is already fixed at the value its literal names. The
// graph may have room for more columns than the model has now, so
// complements are addressed by the graph's own column count.
bool scan_conflicts(predata *pd, probe_scratch *s, int c) {
  const cgraph *cg = pd->cg;
  if (!cg) return true;
  const int ncg = cg->n;
  const int lit = holding_literal(pd, c, ncg);
  if (lit < 0) return true;
  for (int slot = cg->head[lit]; slot >= 0; slot = cg->next[slot]) {
    const int t = cg->target[slot];
    const bool at_zero = t >= ncg;  // the literal names x_k = 0, so x_k must be 1
    const int k = at_zero ? t - ncg : t;
    if (k == c || k >= pd->lp->n || pd->colcnt[k] < 0 || !mipred::is_int(pd, k)) continue;
    ++s->scanned;
    if (pd->lb[k] == pd->ub[k]) {
      if (pd->lb[k] == (at_zero ? 0.0 : 1.0)) return false;
      continue;
    }
    if (pd->lb[k] != 0.0 || pd->ub[k] != 1.0) continue;
    const double v = at_zero ? 1.0 : 0.0;
    if (!apply_bounds(pd, s, k, v, v)) return false;
  }
  return true;
}

// Whether every row in which column j has an entry is on the side's
// touched list. The restore sets those rows up again from scratch, so an
// incremental update of their sums on the way back would be overwritten
// (its flags and counts included); rows that gained an entry of j during
// the side are not on the list and take the update.
bool rows_all_touched(const lpdata *lp, const probe_scratch *s, int j) {
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] != 0.0 && !s->rowmark[a->indices[p]]) return false;
  return true;
}

// Whether the incremental update of a real bound from o to nw would treat
// the change as a jump (the rule of the activity updates): its rows are then
// marked unsafe without being counted, and the count taken off at the
// restore's set-ups would depend on which updates ran.
bool real_jump(bool lower, double o, double nw) {
  const bool old_fin = lower ? lpd_lb_finite(o) : lpd_ub_finite(o);
  const bool new_fin = lower ? lpd_lb_finite(nw) : lpd_ub_finite(nw);
  if (!old_fin) return false;
  const double ao = std::fabs(o), an = std::fabs(nw);
  if (!new_fin) return ao > 1e13;
  if (ao <= 1e-10 || an <= 1e-10) return false;
  const double big = std::max(ao, an), small = std::min(ao, an);
  return big > small && (big > 1e13 * small || (big > 1e8 && big > 1e5 * small));
}

// Whether some continuous column on the stack goes back by a jump.
bool stack_has_jump(const predata *pd, const probe_scratch *s) {
  for (const probe_saved_bound &b : s->stack) {
    if (mipred::is_int(pd, b.j)) continue;
    if (pd->lb[b.j] != b.lb && real_jump(true, pd->lb[b.j], b.lb)) return true;
    if (pd->ub[b.j] != b.ub && real_jump(false, pd->ub[b.j], b.ub)) return true;
  }
  return false;
}

// Puts one saved bound back (integer bounds may be infinite, so they are
// restored as integers, not through the real value). A continuous column
// whose rows are all set up again takes its bounds without the updates when
// no restore on the stack is a jump: every row those updates would reach
// is set up from scratch (sums, counts and flags), and each row they would
// mark unsafe is counted once and taken off once again by its set-up.
// unedited: no entry was added during the side, so every row of b.j is
// on the touched list (its rows were listed when it went on the stack).
void restore_bound(predata *pd, const probe_scratch *s, const probe_saved_bound &b, bool no_jump,
                   bool unedited) {
  lpdata *lp = pd->lp;
  if (mipred::is_int(pd, b.j)) {
    if (unedited || rows_all_touched(lp, s, b.j)) {
      mipred::ilb(pd, b.j) = b.ilb, mipred::iub(pd, b.j) = b.iub;
      pd->lb[b.j] = b.lb, pd->ub[b.j] = b.ub;
      return;
    }
    if (mipred::ilb(pd, b.j) != b.ilb)
      lpdata_update_row_lbound(lp, b.j, mipred::ilb(pd, b.j), b.ilb);
    if (mipred::iub(pd, b.j) != b.iub)
      lpdata_update_row_ubound(lp, b.j, mipred::iub(pd, b.j), b.iub);
    mipred::ilb(pd, b.j) = b.ilb, mipred::iub(pd, b.j) = b.iub;
    pd->lb[b.j] = b.lb, pd->ub[b.j] = b.ub;
    return;
  }
  if (no_jump && (unedited || rows_all_touched(lp, s, b.j))) {
    pd->lb[b.j] = b.lb, pd->ub[b.j] = b.ub;
    return;
  }
  if (pd->lb[b.j] != b.lb) mipred::set_lb(pd, b.j, b.lb);
  if (pd->ub[b.j] != b.ub) mipred::set_ub(pd, b.j, b.ub);
}

void clear_queue(probe_scratch *s) {
  for (int c : s->colq) s->inq[c] = 0;
  s->colq.clear();
}

probe_side_result propagate_side(predata *pd, probe_scratch *s, int j, double lo, double hi,
                                 int climit) {
  const lpdata *lp = pd->lp;
  s->obj = {lp->obj_nmin, lp->obj_nmax, lp->obj_nupd, lp->obj_flags, lp->obj_minres,
            lp->obj_maxres};
  s->side_start = s->serial;
  ++s->side_no;
  if (!apply_bounds(pd, s, j, lo, hi)) return probe_side_result::infeasible;
  const lmat *a = pd->lp->acol;
  for (size_t q = 0; q < s->colq.size(); ++q) {
    if (static_cast<int>(q) > climit) break;
    const int c = s->colq[q];
    if (!scan_conflicts(pd, s, c)) {
      clear_queue(s);
      return probe_side_result::infeasible;
    }
    for (int p = a->starts[c]; p < a->starts[c + 1]; ++p) {
      const int i = a->indices[p];
      if (a->values[p] == 0.0 || !row_usable(pd->lp, i)) continue;
      // The probed column's own rows go through the row test first.
      const bool examine = q != 0 || probe_row_examined(pd, s, i, a->values[p], j);
      if (!propagate_row(pd, s, i, examine)) {
        clear_queue(s);
        return probe_side_result::infeasible;
      }
    }
  }
  clear_queue(s);
  return probe_side_result::feasible;
}

}  // namespace

void probe_exact_residuals(const predata *pd, const probe_scratch *s, int i, int k, double a,
                           double *minres, double *maxres) {
  const double gl = margin_gap(exact_lb(pd, s, k), pd->lb[k]);
  const double gu = margin_gap(exact_ub(pd, s, k), pd->ub[k]);
  *minres -= s->exdmin[i] - a * (a > 0 ? gl : gu);
  *maxres -= s->exdmax[i] - a * (a > 0 ? gu : gl);
}

// Below 2^52 in magnitude the truncation to a 64-bit integer is exact and
// one step makes it the floor or the ceiling; it is much cheaper than the
// library's rounding on the side's innermost path. (A zero comes out as
// +0, which no comparison tells from -0.)
double probe_round_up_bound(double v, double rtol) {
  const double x = v + rtol;
  if (!(std::fabs(x) < 0x1p52)) return std::floor(x);
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t > x ? t - 1.0 : t;
}
double probe_round_lo_bound(double v, double rtol) {
  const double x = v - rtol;
  if (!(std::fabs(x) < 0x1p52)) return std::ceil(x);
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t < x ? t + 1.0 : t;
}

void probe_scratch_init(probe_scratch *s, const predata *pd) {
  // No step of the sweeps adds, drops or renumbers rows or columns: these sizes hold all call.
  const size_t n = static_cast<size_t>(pd->lp->n), m = static_cast<size_t>(pd->lp->m);
  s->colmark.assign(n, 0), s->inq.assign(n, 0), s->upmark.assign(n, 0);
  // uplb/upub are read only while upmark is set, exlb/exub while colmark
  // is.
  scratch_size(s->uplb, n), scratch_size(s->upub, n);
  s->rowmark.assign(m, 0);
  s->stackpos.assign(n, -1), s->colwork.assign(n, 0);
  scratch_size(s->exlb, n), scratch_size(s->exub, n);
  s->exdmin.assign(m, 0.0), s->exdmax.assign(m, 0.0);
  s->widened.clear();
  s->rowtag.assign(m, 0);
  s->serial = s->side_start = 0;
  s->side_no = 0, s->rowscan.assign(m, probe_scratch::row_scan{});
  s->rowq.clear(), s->colq.clear(), s->stack.clear(), s->uplist.clear();
  // Entries of kept are read only where keptok is set.
  scratch_size(s->kept, m);
  s->keptok.assign(m, 0), s->rowkeep.assign(m, 0);
  s->side_edited = false;
  s->rtol = std::max(10.0 * pd->par.inttol, 1e-4);
}

probe_side_result probe_side(predata *pd, probe_scratch *s, int j, double lo, double hi,
                             int climit) {
  const probe_side_result r = propagate_side(pd, s, j, lo, hi, climit);
  // The pass's effort limits count columns: every column whose bounds the
  // side moved (the probed one included) counts once per side, however
  // many of its rows the side scanned.
  s->work += static_cast<std::int64_t>(s->stack.size());
  return r;
}

// A coefficient worked out from a widened bound would keep the margin as a
// residue (a coefficient of 2e-7 where the exact one is 0), and later steps
// would read that residue as a fact about the column.
void probe_side_exact_bounds(predata *pd, probe_scratch *s) {
  s->widened.clear();
  for (const probe_saved_bound &b : s->stack) {
    const int k = b.j;
    if (mipred::is_int(pd, k) || pd->colcnt[k] < 0) continue;
    double xl = s->exlb[k], xu = s->exub[k];
    // Exact bounds that cross by rounding noise (a real crossing ended the
    // side as infeasible) pin the column: it is taken at the point between
    // them that its working bounds admit. Keeping the widened bounds there
    // instead would let their margin into the rewritten rows.
    if (xl > xu) xl = xu = std::clamp(0.5 * (xl + xu), pd->lb[k], pd->ub[k]);
    if (!(xl <= xu) || (xl == pd->lb[k] && xu == pd->ub[k])) continue;
    s->widened.push_back({k, pd->lb[k], pd->ub[k], 0, 0});
    if (xl != pd->lb[k]) mipred::set_lb(pd, k, xl);
    if (xu != pd->ub[k]) mipred::set_ub(pd, k, xu);
  }
}

void probe_side_widened_bounds(predata *pd, probe_scratch *s) {
  for (size_t t = s->widened.size(); t-- > 0;) {
    const probe_saved_bound &b = s->widened[t];
    if (pd->lb[b.j] != b.lb) mipred::set_lb(pd, b.j, b.lb);
    if (pd->ub[b.j] != b.ub) mipred::set_ub(pd, b.j, b.ub);
  }
  s->widened.clear();
}

void probe_side_restore(predata *pd, probe_scratch *s) {
  lpdata *lp = pd->lp;
  const bool no_jump = !stack_has_jump(pd, s);
  const bool edited = s->side_edited;
  s->side_edited = false;
  for (size_t t = s->stack.size(); t-- > 0;) {
    restore_bound(pd, s, s->stack[t], no_jump, !edited);
    s->colmark[s->stack[t].j] = 0;
  }
  s->stack.clear();
  lp->obj_nmin = s->obj.nmin, lp->obj_nmax = s->obj.nmax, lp->obj_nupd = s->obj.nupd;
  lp->obj_flags = s->obj.flags, lp->obj_minres = s->obj.minres, lp->obj_maxres = s->obj.maxres;
  for (int i : s->rowq) {
    if (mipred::row_live(lp, i)) {
      if (!edited && s->rowkeep[i]) {
        put_back_sums(lp, s, i);
      } else {
        mipred::refresh_row(pd, i);
        keep_sums(pd, s, i);
      }
    }
    s->rowmark[i] = 0, s->rowkeep[i] = 0;
    s->exdmin[i] = s->exdmax[i] = 0.0;
  }
  s->rowq.clear();
}
