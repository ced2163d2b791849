// Rows shifted to bounds and the normalised violation of a row.
//
// The row-based cut generators work on a normal form in which every term is
// a variable that is 0 at its bound: a column with a finite lower bound is
// shifted by it, a column bounded only from above is mirrored (x becomes
// ub - x), and slack columns are taken as they are, with the slack of a
// greater-or-equal row turned around so that every slack enters with the
// sign of a less-or-equal row. setup_lval builds the form in the caller's
// arrays, undo_lval maps a cut found on it back, and reduce_cuts_nnz drops
// the terms of a finished cut that sit at a 0/1 bound. zqcoff3 measures how
// far a point violates a row, scaled by the coefficients that could still
// move towards satisfying it.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

constexpr double kInf = 1e30;     // an infinite bound or range
constexpr double kHuge = 1e28;    // beyond it a bound counts as infinite

bool structural(int k, int ncols) { return ncols < 0 || k < ncols; }

// Whether the slack of extended column k enters with its sign turned.
bool slack_negated(const bnbdata *bnb, ZQmodel *model, int m, int k) {
  if (m >= 0 && k < m) return bnb ? bnb->lp.rowtype[k] < 0 : false;
  return cut_pool_sense(model, k - (m < 0 ? 0 : m)) == 'G';
}

double slack_range(const bnbdata *bnb, int s) {
  if (!bnb) return kInf;
  const int m = bnb->lp.m;
  if (s < m) {
    if (bnb->lp.rowtype[s] == LPD_ROW_EQ || (bnb->lp.rowflags[s] & ROWF_EQLIKE)) return 0.0;
    return bnb->row_slack_ub ? bnb->row_slack_ub[s] : kInf;
  }
  const cutpool *cp = bnb->model ? bnb->model->mip->cutpool : nullptr;
  const int k = s - m;
  if (!cp || k < 0 || k >= cp->ncuts || !cp->slackbound) return kInf;
  return cp->slackbound[k];
}

}  // namespace

char cut_pool_sense(ZQmodel *model, int k) {
  const cutpool *cp = model ? model->mip->cutpool : nullptr;
  if (!cp || k < 0 || k >= cp->ncuts) return 'L';
  return cp->sense[k];
}

int setup_lval(const bnbdata *bnb, double *lb, const double *ub, double *x, double *ranges,
               double *rhs, double, int nterms, const int *ind, double *a, int negate,
               int ncols) {
  int ok = 1;
  // The model rows' readings of slack_range and slack_negated, taken once
  // for the row (a pooled cut's slack goes through them).
  const int m = bnb ? bnb->lp.m : 0;
  const int *rowtype = bnb ? bnb->lp.rowtype : nullptr;
  const int *rowflags = bnb ? bnb->lp.rowflags : nullptr;
  const double *slack_ub = bnb ? bnb->row_slack_ub : nullptr;
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    if (structural(k, ncols)) {
      if (ranges) ranges[t] = ub[k];
      if (lb[k] == 0.0) continue;
      bool mirrored = false;
      if (lb[k] <= -kInf && ub[k] < kHuge) {  // bounded only from above: mirror
        a[t] = -a[t];
        x[k] = -x[k];
        lb[k] = -ub[k];
        mirrored = true;
      } else if (lb[k] <= -kHuge) {
        ok = 0;
        continue;
      }
      *rhs -= a[t] * lb[k];
      if (ranges) ranges[t] = (mirrored || ub[k] >= kHuge) ? kInf : ub[k] - lb[k];
      continue;
    }
    const int s = k - ncols;
    if (bnb && s < m) {
      const int type = rowtype[s];
      if (ranges) {
        const bool eq = type == LPD_ROW_EQ || (rowflags[s] & ROWF_EQLIKE);
        ranges[t] = eq ? 0.0 : (slack_ub ? slack_ub[s] : kInf);
      }
      // 0 <= s < m here: slack_negated's model-row test.
      if (negate && type < 0) a[t] = -a[t];
      continue;
    }
    if (ranges) ranges[t] = slack_range(bnb, s);
    if (negate && bnb && slack_negated(bnb, bnb->model, bnb->lp.m, s)) a[t] = -a[t];
  }
  return ok;
}

void undo_lval(int ncols, int m, const double *lb, const double *ub, void *, double *rhs,
               int nterms, const int *ind, double *c, const int *rowtype, ZQmodel *model, int) {
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    if (structural(k, ncols)) {
      if (lb[k] == 0.0) continue;
      if (lb[k] <= -kHuge) {
        if (ub[k] < kHuge) {
          *rhs -= ub[k] * c[t];
          c[t] = -c[t];
        }
        continue;
      }
      *rhs += lb[k] * c[t];
      continue;
    }
    const int s = k - ncols;
    const bool neg = (m < 0 || s < m) ? (rowtype && rowtype[s] < 0)
                                      : cut_pool_sense(model, s - m) == 'G';
    if (neg) c[t] = -c[t];
  }
}

void reduce_cuts_nnz(const bnbdata *bnb, int sense, double *rhs, int nterms, const int *ind,
                     double *c, double, const double *x, const double *lb, const double *ub,
                     const double *slack) {
  const int n = bnb->lp.n;
  const double s = sense < 0 ? -1.0 : 1.0;
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    const double g = c[t];
    if (k >= n || g == 0.0) continue;
    if (s * g > 0 && x[k] == lb[k] && lb[k] == 0.0 && (!slack || slack[k] <= 1e-6)) {
      c[t] = 0.0;
    } else if (s * g < 0 && x[k] == ub[k] && ub[k] == 1.0 && (!slack || slack[k] >= -1e-6)) {
      *rhs -= g;
      c[t] = 0.0;
    }
  }
}

double zqcoff3(int nnz, int sense, const double *coef, const double *x, const double *slack,
               const double *lb, double rhs, const double *ub, const int *ind, double *out,
               int normalize, int shifted, const bnbdata *bnb) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  const cutpool *cp = bnb->model ? bnb->model->mip->cutpool : nullptr;
  double g = -rhs, amax = 1e-6, smax = 1e-6;
  int nslack = 0;
  const double d = sense < 0 ? -1.0 : 1.0;
  for (int t = 0; t < nnz; ++t) {
    const double a = coef[t];
    if (std::fabs(a) <= 1e-10) continue;
    const int k = ind[t];
    double v, lo = 0.0, hi = kInf;
    if (k < n) {
      v = x[k], lo = lb[k], hi = ub[k];
      if (shifted) v -= lb[k], hi -= lb[k], lo = 0.0;
    } else {
      const int s = k - n;
      v = slack ? std::fabs(slack[s]) : 0.0;
      double scale = 1.0;
      if (s < m) scale = bnb->row_amax ? bnb->row_amax[s] : 1.0;
      else if (cp && s - m < cp->ncuts && cp->coefmax) scale = cp->coefmax[s - m];
      smax = cut_fmax(smax, std::fabs(a) * scale);
      ++nslack;
    }
    g += a * v;
    if ((d * a > 0 && v > lo) || (d * a < 0 && v < hi)) amax = cut_fmax(amax, std::fabs(a));
  }
  const double scale = nslack > 1 ? std::fmax(smax, amax) : amax;
  if (normalize && scale > 1e-6) g /= scale;
  const double r = sense > 0 ? g : -g;
  if (out) *out = r;
  return r;
}

