// Small helpers shared by the integer presolve reductions: presence and
// type tests, the finiteness conventions of real and integer bounds, and
// bound changes that carry the row activity sums along.
#pragma once

#include <cmath>

#include "foundation/bit_select.h"
#include "mip/data/lpdata_activity.h"
#include "mip/presolve/presolve_data.h"

namespace mipred {

// A cost moved by a substitution, old - minus; a result that is rounding
// noise beside the two terms (at most 1e-12 of the larger) is 0, as a
// matrix entry cancelled below the zero tolerance is dropped. A residue
// of 4e-15 beside costs of 1 to 1000 left the objective badly scaled, and
// every relaxation of the search paid for it.
inline double moved_cost(double old, double minus) {
  const double v = old - minus;
  const double big = std::fabs(old) > std::fabs(minus) ? std::fabs(old) : std::fabs(minus);
  return std::fabs(v) <= 1e-12 * big ? 0.0 : v;
}

inline bool row_live(const lpdata *lp, int i) { return !(lp->rowflags[i] & ROWF_REMOVED); }
// Whether entry p of a matrix copy is index idx's coefficient. Only nonzero
// entries are: the room left for fill-ins at the end of a slot holds index
// 0 with value 0 (and a cancelled entry keeps its index with value 0), so
// a match on the index alone would read or write row 0's (column 0's)
// coefficient a second time there.
inline bool live_entry(const lmat *a, int p, int idx) {
  return a->indices[p] == idx && a->values[p] != 0.0;
}
// Coefficient of column j in row i (row-wise copy), or 0.
inline double row_coef(const lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (live_entry(ar, p, j)) return ar->values[p];
  return 0.0;
}
inline bool row_nl(const lpdata *lp, int i) { return (lp->rowflags[i] & ROWF_NONLINEAR) != 0; }
inline bool col_nl(const lpdata *lp, int j) {
  return lp->colflags && (lp->colflags[j] & COLF_NONLINEAR);
}
inline int slack_terms(const lpdata *lp, int i) {
  const int t = lp->rowtype[i];
  return t == 1 || t == -1 ? 1 : 0;
}
// Structural nonzeros of row i (the slack term left out).
inline int struct_nnz(const lpdata *lp, int i) { return lp->row_nnz[i] - slack_terms(lp, i); }

// Kept inputs read again are compared bit for bit.
using bit_select::same_bits;

inline int intpos(const predata *pd, int j) { return pd->ip->intmap ? pd->ip->intmap[j] : -1; }
inline bool is_int(const predata *pd, int j) { return intpos(pd, j) >= 0; }
inline int &ilb(predata *pd, int j) { return pd->ip->ilb[pd->ip->intmap[j]]; }
inline int &iub(predata *pd, int j) { return pd->ip->iub[pd->ip->intmap[j]]; }
inline bool is_bin(const predata *pd, int j) {
  const int t = intpos(pd, j);
  return t >= 0 && pd->lb[j] == 0.0 && pd->ub[j] == 1.0;
}

// A value within rounding noise of an integer, as that integer. A bound
// or right-hand side the stages compute through a fractional shift, a
// reciprocal factor or a substituted row carries a few units in the last
// place (-1.0000000000000002 for -1, 1.9999999999999996 for 2); a reader
// that rounds it (an implied-integer column's bounds, a knapsack over an
// integer row) takes the integer beyond it and cuts off the points that
// sit exactly on it. The change is relative 1e-12 and never beyond 1e-9,
// far inside every feasibility tolerance.
inline double snap_integral(double v) {
  const double r = std::round(v);
  const double a = std::fabs(v);
  const double tol = a > 1000.0 ? 1e-9 : 1e-12 * (a > 1.0 ? a : 1.0);
  return a < 1e15 && std::fabs(v - r) <= tol ? r : v;
}

// Finite lower / upper bound of column j (integer columns by their integer
// bounds as well).
inline bool lo_fin(const predata *pd, int j) {
  if (!(pd->lb[j] > -LPD_INF_TEST)) return false;
  const int t = intpos(pd, j);
  return t < 0 || pd->ip->ilb[t] > LPD_IINF_LO;
}
inline bool up_fin(const predata *pd, int j) {
  if (!(pd->ub[j] < LPD_INF_TEST)) return false;
  const int t = intpos(pd, j);
  return t < 0 || pd->ip->iub[t] < LPD_IINF_UP;
}

// Recomputes row i's activity sums from scratch.
inline void refresh_row(predata *pd, int i) {
  lpdata_setup_rowbounds_irow(pd->lp, pd->rhs, pd->lb, pd->ub, pd->ip->intmap, pd->ip->ilb,
                              pd->ip->iub, i, pd->colcnt);
}

// Sets row flag 2 (sums unsafe), counting the row once.
inline void flag_unsafe(lpdata *lp, int i) {
  if (!(lp->rowflags[i] & ROWF_UNSAFE)) {
    lp->rowflags[i] |= ROWF_UNSAFE;
    ++lp->nunsafe;
  }
}

// Bound changes with the activity sums following. Integer columns keep
// their integer and real bounds equal.
inline void set_lb(predata *pd, int j, double v) {
  if (is_int(pd, j)) {
    const int nv = static_cast<int>(v);
    lpdata_update_row_lbound(pd->lp, j, ilb(pd, j), nv);
    ilb(pd, j) = nv;
    pd->lb[j] = nv;
  } else {
    lpdata_update_row_lp_lbound(pd->lp, j, pd->lb[j], v);
    pd->lb[j] = v;
  }
}
inline void set_ub(predata *pd, int j, double v) {
  if (is_int(pd, j)) {
    const int nv = static_cast<int>(v);
    lpdata_update_row_ubound(pd->lp, j, iub(pd, j), nv);
    iub(pd, j) = nv;
    pd->ub[j] = nv;
  } else {
    lpdata_update_row_lp_ubound(pd->lp, j, pd->ub[j], v);
    pd->ub[j] = v;
  }
}

// The entry of column j in row i of the row-wise copy, 0 when there is none.
inline double row_entry(const lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j) return ar->values[q];
  return 0.0;
}

// Zeroes the entries of column j in row i in both copies (no counts).
inline void clear_entry(lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j) ar->values[q] = 0.0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i) ac->values[p] = 0.0;
}

// Row sums of row i with column j's own finite terms taken out (coefficient a).
struct row_wo {
  int nmin, nmax;         // finite counts without j
  double minres, maxres;  // residuals without j
};
inline row_wo row_without(const predata *pd, int i, int j, double a) {
  const lpdata *lp = pd->lp;
  row_wo r{lp->row_nmin[i], lp->row_nmax[i], lp->row_minres[i], lp->row_maxres[i]};
  if (lo_fin(pd, j)) {
    const double t = a * pd->lb[j];
    if (a > 0) r.minres += t, --r.nmin;
    else r.maxres += t, --r.nmax;
  }
  if (up_fin(pd, j)) {
    const double t = a * pd->ub[j];
    if (a > 0) r.maxres += t, --r.nmax;
    else r.minres += t, --r.nmin;
  }
  return r;
}

// A column appended at slot j with one entry: bounds [lb, ub], no cost,
// continuous, and every per-column mark of the working record cleared.
inline void init_appended_col(predata *pd, int j, double lb, double ub) {
  lpdata *lp = pd->lp;
  pd->lb[j] = lb, pd->ub[j] = ub, pd->cost[j] = 0.0, pd->colcnt[j] = 1;
  if (pd->colmarks) pd->colmarks[j] = 0;
  if (pd->colinfo) pd->colinfo[j] = 0;
  if (pd->colroom) pd->colroom[j] = 0;
  if (pd->isbin) pd->isbin[j] = 0;
  if (pd->impint) pd->impint[j] = 0;
  if (pd->ip->intmap) pd->ip->intmap[j] = -1;
  if (lp->colflags) lp->colflags[j] = 0;
  if (lp->colclass) lp->colclass[j] = 0;
}

}  // namespace mipred
