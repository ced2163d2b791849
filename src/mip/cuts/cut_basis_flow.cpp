// Flow cuts of tableau rows whose basic column is tied to a binary.
//
// A tableau row is an equation over structural columns and row slacks
// (slack of row i = rhs_i - a_i x, index n + i; pooled cuts after the model
// rows). Read with every structural term shifted to its lower bound (or
// complemented from its upper bound) and every inequality slack oriented to
// be non-negative, the row says x_bv + sum d_j z_j = r with z_j >= 0:
//  - for a binary basic column, one non-positive term -m z_k means that
//    x_bv = 1 forces m z_k >= 1 - r, hence (1 - r) x_bv <= m z_k;
//  - for a continuous basic column with x_bv <= u y on a binary y, x_bv is 0
//    when y is 0 and at most r plus the negative terms otherwise, hence
//    x_bv + sum_{d_j < 0} d_j z_j <= r y;
//  - for the sum of the tableau rows of two binaries y1, y2 that a
//    continuous column s needs both at 1 to be positive (s <= h = ub_s),
//    y1 + y2 + sum d_j z_j = r gives
//    s <= h (y1 + y2 + sum_{d_j <= 0} z_j + sum_{d_j > 0} d_j z_j - min(1, r)):
//    with both at 1 the right side is at least h; with one at 1 it is at
//    least 0; with both at 0 the row puts sum_{d_j > 0} d_j z_j >= r.
// The cuts are written back over the unshifted columns and the slacks; the
// caller substitutes the slacks out. Slacks of equality rows are always 0
// and are left out; so are the other slacks of range 0 (rows that may
// become equalities, a recorded slack bound of 0) where a term's range
// decides.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_basis.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

constexpr double kInf28 = 1e28;
constexpr double kInf30 = 1e30;

// +1 or -1 makes the slack of extended column k non-negative; 0 for a slack
// that is always 0 (equality rows and cuts) or unbounded both ways.
int slack_orientation(const bnbdata *bnb, int k) {
  const int i = k - bnb->lp.n, m = bnb->lp.m;
  if (i < m) {
    const int t = bnb->lp.rowtype[i];
    return t == LPD_ROW_LE ? 1 : (t == LPD_ROW_GE ? -1 : 0);
  }
  const cutpool *cp = bnb->model ? bnb->model->mip->cutpool : nullptr;
  const int c = i - m;
  if (!cp || c >= cp->ncuts || cp->status[c] == 0) return 0;
  return cp->sense[c] == 'L' ? 1 : (cp->sense[c] == 'G' ? -1 : 0);
}

// Whether the slack of extended column k has the range 0: that of an
// equality row or of a row that may become one, or a recorded slack bound
// of 0 (of a model row or a pooled cut). Such a slack is 0 at every point.
bool slack_fixed_at_zero(const bnbdata *bnb, int k) {
  const int i = k - bnb->lp.n, m = bnb->lp.m;
  if (i < m) {
    if (bnb->lp.rowtype[i] == LPD_ROW_EQ || (bnb->lp.rowflags[i] & ROWF_EQLIKE)) return true;
    return bnb->row_slack_ub && bnb->row_slack_ub[i] == 0.0;
  }
  const cutpool *cp = bnb->model ? bnb->model->mip->cutpool : nullptr;
  const int c = i - m;
  return cp && cp->slackbound && c < cp->ncuts && cp->slackbound[c] == 0.0;
}

bool is_binary(const bnbdata *bnb, const cutgenar *cg, int j) {
  return bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0;
}

// Adds coefficient v of column k to the cut (terms few: a linear search).
void add_term(int *nout, int *ind, double *val, int k, double v) {
  for (int t = 0; t < *nout; ++t)
    if (ind[t] == k) {
      val[t] += v;
      return;
    }
  ind[*nout] = k, val[*nout] = v;
  ++*nout;
}

// Moves the term a_j x_j of a row into the right-hand side r at the bound
// the point sits at (the upper bound when x_j is there, else the lower);
// false for a column without a finite lower bound.
bool shift_to_bound(const cutgenar *cg, const double *x, int j, double aj, double *r) {
  const double lb = cg->col_lb[j], ub = cg->col_ub[j];
  if (lb <= -kInf28) return false;
  *r -= aj * lb;
  if (ub < kInf30 && x[j] == ub) *r -= (ub - lb) * aj;
  return true;
}

}  // namespace

int flow_cut_one_binary(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                        const double *a, double b, int bv, int *ind_out, double *val_out,
                        double *rhs) {
  const int n = bnb->lp.n;
  if (!is_binary(bnb, cg, bv)) return 0;
  double h = 0, r = b, m = 0;
  int k = -1, nneg = 0;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (j == bv) {
      h = a[t];
      continue;
    }
    double d = a[t];
    if (j < n) {
      if (cg->col_lb[j] <= -kInf28) return 0;
      r -= a[t] * cg->col_lb[j];  // z_j = x_j - lb_j
    } else {
      const int o = slack_orientation(bnb, j);
      if (o == 0) continue;
      d *= o;
    }
    if (d <= 0) ++nneg, k = t, m = -d;
  }
  if (nneg != 1 || std::fabs(h - 1) >= bnb->zero_tol || !(r < 0.99) || !(m >= 1e-4)) return 0;
  int nout = 0;
  *rhs = 0;
  add_term(&nout, ind_out, val_out, bv, 1 - r);
  const int jk = ind[k];
  if (jk < n) {
    if (cg->col_ub[jk] - cg->col_lb[jk] > 0) {
      add_term(&nout, ind_out, val_out, jk, -m);
      *rhs = -m * cg->col_lb[jk];
    }
  } else if (!slack_fixed_at_zero(bnb, jk)) {
    add_term(&nout, ind_out, val_out, jk, -m * slack_orientation(bnb, jk));
  }
  return nout;
}

int flow_cut_implied_bound(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                           const double *a, double b, int bv, const double *x, int *ind_out,
                           double *val_out, double *rhs, double *score) {
  const int n = bnb->lp.n;
  const int p = cg->ivub_link[bv];
  if (bnb->ip.intmap[bv] >= 0 || p < 1 || p > 2 * n || (cg->col_flags[bv] & 2) ||
      cg->col_lb[bv] != 0.0)
    return 0;
  const bool comp = p > n;
  const int y = comp ? p - n - 1 : p - 1;
  if (!is_binary(bnb, cg, y)) return 0;
  double r = b, c = 0;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (j == bv) {
      c = a[t];
      continue;
    }
    if (j >= n) continue;
    if (!shift_to_bound(cg, x, j, a[t], &r)) return 0;
  }
  if (std::fabs(c - 1) >= bnb->zero_tol || !(std::fabs(r - c * x[bv]) < bnb->feas_tol)) return 0;
  int nout = 0;
  *rhs = 0;
  add_term(&nout, ind_out, val_out, bv, 1);
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (j == bv) continue;
    if (j >= n) {
      const int o = slack_orientation(bnb, j);
      if (o != 0 && o * a[t] < 0 && !slack_fixed_at_zero(bnb, j))
        add_term(&nout, ind_out, val_out, j, a[t]);
      continue;
    }
    const double lb = cg->col_lb[j], ub = cg->col_ub[j];
    if (!(ub - lb > 0)) continue;
    const bool at_ub = ub < kInf30 && x[j] == ub;
    const double d = at_ub ? -a[t] : a[t];  // z_j = ub - x_j or x_j - lb
    if (!(d < 0)) continue;
    add_term(&nout, ind_out, val_out, j, a[t]);
    *rhs += a[t] * (at_ub ? ub : lb);
  }
  if (comp) {
    add_term(&nout, ind_out, val_out, y, r);
    *rhs += r;
  } else {
    add_term(&nout, ind_out, val_out, y, -r);
  }
  const double yv = comp ? 1 - x[y] : x[y];
  *score = (x[bv] - yv * r) / std::fmax(1.0, r);
  return nout;
}

int flow_cut_two_binaries(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                          const double *a, double b, int src, int bv, int bv2, const double *x,
                          int *ind_out, double *val_out, double *rhs) {
  const int n = bnb->lp.n;
  const double h = cg->col_ub[src];
  if (bnb->ip.intmap[src] >= 0 || !(h > 0) || h >= kInf28 || bv == bv2) return 0;
  if (!is_binary(bnb, cg, bv) || !is_binary(bnb, cg, bv2)) return 0;
  double r = b;
  int seen = 0;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (j == src) return 0;
    if (j == bv || j == bv2) {
      if (std::fabs(a[t] - 1) > bnb->zero_tol) return 0;
      ++seen;
      continue;
    }
    if (j >= n) continue;
    if (!shift_to_bound(cg, x, j, a[t], &r)) return 0;
  }
  if (seen != 2 || !(r <= 1)) return 0;
  int nout = 0;
  *rhs = -std::fmin(1.0, r) * h;
  add_term(&nout, ind_out, val_out, bv, -h);
  add_term(&nout, ind_out, val_out, bv2, -h);
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (j == bv || j == bv2) continue;
    if (j >= n) {
      const int o = slack_orientation(bnb, j);  // z = o * slack
      if (o == 0) continue;
      const double d = o * a[t];
      if (d > 0 && slack_fixed_at_zero(bnb, j)) continue;
      add_term(&nout, ind_out, val_out, j, o * (d <= 0 ? -h : -d * h));
      continue;
    }
    const double lb = cg->col_lb[j], ub = cg->col_ub[j];
    if (!(ub - lb > 0)) continue;
    const bool at_ub = ub < kInf30 && x[j] == ub;
    const double d = at_ub ? -a[t] : a[t];
    const double g = d <= 0 ? -h : -d * h;  // coefficient of z_j
    // z_j = ub - x_j or x_j - lb
    if (at_ub) {
      add_term(&nout, ind_out, val_out, j, -g);
      *rhs -= g * ub;
    } else {
      add_term(&nout, ind_out, val_out, j, g);
      *rhs += g * lb;
    }
  }
  add_term(&nout, ind_out, val_out, src, 1.0);
  return nout;
}
