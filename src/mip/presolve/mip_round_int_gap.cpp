// The integer gap stage of the rounded bound tightening. An all-integer
// equality row can make an integer column k semicontinuous: k stays at its
// lower bound or takes at least a gap value L. On a short row of k that is
// redundant while k sits at its lower bound (case 1), the other columns
// that only this row holds back can sit at their cheap bound; while k is
// at least L (case 2) the row implies bounds of the other columns. Each
// column keeps the hull of its two case boxes, which holds whichever case
// an optimal point is in. A down-lock row of k is split the same way by a
// binary y of the row instead of k.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"
#include "mip/presolve/mip_sc_bounds.h"

using namespace mipred;

namespace {

constexpr int kMaxEntries = 15;  // longer rows are not examined

// One other column of the examined row with its bounds in both cases.
struct entry {
  int col;
  double b;                 // coefficient
  double lo, hi;            // current bounds
  double lo1, hi1;          // case 1
  double lo2, hi2;          // case 2
};

// The examined row: its sense and right-hand side, the other columns and
// the term of the column the cases are split on, in each case.
struct split_row {
  int i;
  int sense;                // 1 L, -1 G
  double rhs;
  std::vector<entry> e;
  double fixed1 = 0.0;      // the split column's term in case 1
  double fixed2 = 0.0;      // and in case 2 on the side the implied bounds are read from
  double fixed2_room = 0.0; // and on the side the room of the cheap pushes is read from
};

// Whether column k may be pushed to the bound its cost prefers: all its
// rows are inequalities and its cost is linear.
bool all_ineq(const rbt_ctx &c, int k) {
  return c.pd->colcnt[k] == c.dn_locks[k] + c.up_locks[k] && !col_nl(c.pd->lp, k);
}

// Fills the other columns of row i (all but skip); false when one has an
// infinite bound, is nonlinear, or the row is too long.
bool gather(const rbt_ctx &c, int i, int skip, split_row &r) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  r.e.clear();
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double b = ar->values[q];
    if (b == 0.0 || pd->colcnt[k] < 0 || k == skip) continue;
    if (col_nl(pd->lp, k) || !rbt::lo_finite(pd, k) || !rbt::hi_finite(pd, k)) return false;
    const double lo = rbt::lo(pd, k), hi = rbt::hi(pd, k);
    r.e.push_back({k, b, lo, hi, lo, hi, lo, hi});
    if (static_cast<int>(r.e.size()) >= kMaxEntries) return false;
  }
  return true;
}

// Least (max false) or greatest activity of the other columns over the
// given case's bounds.
double activity(const split_row &r, int which, bool max) {
  double s = 0.0;
  for (const entry &x : r.e) {
    const double l = which == 0 ? x.lo : which == 1 ? x.lo1 : x.lo2;
    const double h = which == 0 ? x.hi : which == 1 ? x.hi1 : x.hi2;
    s += max ? std::max(x.b * l, x.b * h) : std::min(x.b * l, x.b * h);
  }
  return s;
}

// Whether the row cannot cut anything off with the split column's term t.
bool redundant_with(const rbt_ctx &c, const split_row &r, double t) {
  const double tiny = std::min(c.feastol / 10, 1e-8);
  const double p = r.rhs - (activity(r, 0, false) + t), q = r.rhs - (activity(r, 0, true) + t);
  if (std::fabs(p - q) <= c.ztol) return true;
  return r.sense < 0 ? p <= tiny : q >= -tiny;
}

// Step 2a: the columns only this row holds back sit at their cheap bound
// in case 1. The number of such columns.
int case_one(const rbt_ctx &c, split_row &r) {
  int n = 0;
  for (entry &x : r.e) {
    if (!all_ineq(c, x.col)) continue;
    const double bs = x.b * r.sense, h = rbt::dir_cost(c.pd, x.col);
    if (bs < 0 && c.dn_locks[x.col] <= 1 && h >= -c.ztol) x.lo1 = x.hi1 = x.lo, ++n;
    else if (bs > 0 && c.up_locks[x.col] <= 1 && h <= c.ztol) x.lo1 = x.hi1 = x.hi, ++n;
  }
  return n;
}

double round_lower(const rbt_ctx &c, double w, double lb) {
  double t = std::trunc(w - lb + 0.5);
  if (w - lb - c.round_tol > t) t += 1;
  return lb + t;
}
double round_upper(const rbt_ctx &c, double u, double lb, bool outward) {
  return outward ? round_lower(c, u, lb) : lb + std::floor(u - lb + c.round_tol);
}

// Steps 2b to 2d for the row in case 2; k (or -1) is the gap column whose
// case-2 lower bound stays at least Lk. outward: integer upper bounds are
// rounded up (the down-lock form). Sets c.changed when a bound moves.
void case_two(rbt_ctx &c, split_row &r, int k, double Lk, bool outward) {
  predata *pd = c.pd;
  const bool G = r.sense < 0;
  // 2b: implied bounds from the extreme side (maximum for G, minimum for L).
  const double ext = activity(r, 0, G) + r.fixed2;
  bool found = false;
  for (entry &x : r.e) {
    const bool integer = is_int(pd, x.col);
    const double own = (G == (x.b > 0)) ? x.b * x.hi : x.b * x.lo;
    const double v = (r.rhs - (ext - own)) / x.b;
    const bool upper = G ? x.b < 0 : x.b > 0;
    if (upper) {
      const double u = integer ? round_upper(c, v, x.lo, outward) : v;
      if (u < x.hi + (G ? -c.step_tol : c.step_tol)) x.hi2 = u, found = true;
    } else {
      double w = integer ? round_lower(c, v, x.lo) : v;
      if (w > x.lo + c.step_tol) {
        if (x.col == k) w = std::max(w, Lk);
        x.lo2 = w, found = true;
      }
    }
  }
  if (!found) return;
  // 2c: the columns only this row holds back, against the room the case-2
  // bounds leave (minimum side for G, maximum for L).
  const double rho = r.rhs - (activity(r, 2, !G) + r.fixed2_room);
  for (entry &x : r.e) {
    if (!all_ineq(c, x.col)) continue;
    const bool integer = is_int(pd, x.col);
    const double bs = x.b * r.sense, h = rbt::dir_cost(pd, x.col);
    if (bs < 0 && c.dn_locks[x.col] <= 1 && h >= -c.ztol) {
      double v = x.lo2 + rho / x.b;
      if (integer) v = round_lower(c, v, x.lo);
      if (v < x.hi2 - c.step_tol) x.hi2 = std::max(v, x.lo2);
    } else if (bs > 0 && c.up_locks[x.col] <= 1 && h <= c.ztol) {
      double v = x.hi2 + rho / x.b;
      if (integer) v = round_upper(c, v, x.lo, false);
      if (v > x.lo2 + c.step_tol) {
        if (x.col == k) v = std::max(v, Lk);
        x.lo2 = std::min(v, x.hi2);
      }
    }
  }
  // 2d: the hull of the two cases.
  for (const entry &x : r.e) {
    const int j = x.col;
    if (pd->colcnt[j] < 0) continue;
    const bool integer = is_int(pd, j);
    const double ub = std::max(x.hi1, x.hi2), lb = std::min(x.lo1, x.lo2);
    if (ub < pd->ub[j] - c.step_tol) {
      if (!integer) rbt::move_ub(c, j, ub);
      else rbt::move_ub(c, j, std::trunc(ub + c.round_tol + c.step_tol));
    }
    if (lb > pd->lb[j] + c.step_tol) {
      if (!integer) rbt::move_lb(c, j, lb);
      else if (std::floor(lb + c.round_tol) > rbt::lo(pd, j))
        rbt::move_lb(c, j, std::floor(lb + c.round_tol));  // floor: -1 stays -1
    }
  }
}

// Step 2: an up-lock row of k split on k at its lower bound or at least L.
void up_lock_row(rbt_ctx &c, int i, int k, double a, double L, split_row &r) {
  if (!gather(c, i, k, r)) return;
  // Case 2 reads implied bounds with k at L, the least it takes there, and
  // the room of the cheap pushes with k at its upper bound, the most.
  r.fixed1 = a * rbt::lo(c.pd, k);
  r.fixed2 = a * L;
  r.fixed2_room = a * rbt::hi(c.pd, k);
  if (!redundant_with(c, r, r.fixed1) || case_one(c, r) == 0) return;
  case_two(c, r, -1, 0.0, false);
}

// Step 3: a down-lock row of k split on its first binary y that leaves the
// row redundant at one value.
void down_lock_row(rbt_ctx &c, int i, int k, double L, split_row &r) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int y = ar->indices[q];
    const double ey = ar->values[q];
    if (y == k || ey == 0.0 || pd->colcnt[y] < 0 || !is_int(pd, y)) continue;
    if (rbt::lo(pd, y) != 0 || rbt::hi(pd, y) != 1) continue;
    if (!gather(c, i, y, r)) return;
    const double at = ey * r.sense > 0 ? 0.0 : 1.0;
    if (!redundant_with(c, r, ey * at)) continue;
    r.fixed1 = ey * at, r.fixed2 = r.fixed2_room = ey * (1.0 - at);
    if (case_one(c, r) == 0) return;
    case_two(c, r, k, L, true);
    return;
  }
}

}  // namespace

namespace rbt {

int int_gap_stage(rbt_ctx &c) {
  predata *pd = c.pd;
  const ipdata *ip = pd->ip;
  if (!ip || ip->nint == 0 || !ip->intlist) return 0;
  std::vector<int> L(static_cast<size_t>(ip->nint));
  int status = 0;
  if (!mip_int_SC_lj(pd, c.ps, L.data(), c.inttol, &status)) return 0;
  PRESOLVE_TRY(status);
  // The gap search may have rewritten link rows: the lock counts and the
  // rows' slack partners are taken again from the rows as they now stand.
  if (status >= 1)
    set_round_up_dn_array(pd, c.dn_locks.data(), c.up_locks.data(), c.slack_col.data(), c.ztol);
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  split_row r;
  for (int t = 0; t < ip->nint; ++t) {
    const int k = ip->intlist[t];
    if (k < 0 || pd->colcnt[k] < 0 || !(L[t] > ip->ilb[t])) continue;
    for (int p = ac->starts[k]; p < ac->starts[k + 1]; ++p) {
      const int i = ac->indices[p];
      const double a = ac->values[p];
      const int sense = lp->rowtype[i];
      if (a == 0.0 || !row_live(lp, i) || row_nl(lp, i)) continue;
      if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
      if (!fresh_row(pd, i) || lp->row_nnz[i] - 1 > kMaxEntries) continue;
      r.i = i, r.sense = sense, r.rhs = pd->rhs[i];
      if (a * sense > 0) up_lock_row(c, i, k, a, L[t], r);
      else down_lock_row(c, i, k, L[t], r);
      if (pd->colcnt[k] < 0 || !(L[t] > ip->ilb[t])) break;
    }
  }
  return status;
}

}  // namespace rbt
