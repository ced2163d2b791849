// Inequality rows that may be treated as equalities (row flag 0x20). A dual
// argument over the costs and the directions of the columns: when no column
// of a set-packing, cover or one-continuous row gains from leaving the row
// slack, some optimal solution keeps the row tight, and presolve and the
// branching-priority pass may read it as an equality.
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"

using lpd::col_of;
using lpd::in_set;

namespace {

struct eq_ctx {
  lpdata *lp;
  const char *rowclass;
  const int16_t *colclass;
  double ctol;
  const int *intmap, *nrows;
  const double *cost, *lb, *ub, *rhs;
  int *work;
};

int entries(const lpdata *lp, int j) { return lp->acol->starts[j + 1] - lp->acol->starts[j]; }
int rcls(const eq_ctx &c, int r) { return static_cast<unsigned char>(c.rowclass[r]); }
double ocost(const eq_ctx &c, int j) { return c.lp->objsign * c.cost[j]; }

bool eq_or_nonlinear(const lpdata *lp, int r) {
  return lp->rowtype[r] == LPD_ROW_EQ || (lp->rowflags[r] & ROWF_NONLINEAR);
}

// work[j]: -1 ignore, -2 spoils every row, else the rows it loosens.
int column_work(const eq_ctx &c, int j) {
  const lpdata *lp = c.lp;
  if (c.lb[j] == c.ub[j] || (c.nrows && c.nrows[j] < 1)) return -1;
  const int cl = c.colclass[j];
  if (in_set(cl, {2, 5, 7, 16})) return -2;
  if (cl == 3) return 0;
  if (cl == 4) return c.nrows && c.nrows[j] ? c.nrows[j] : entries(lp, j);
  int w = 0;
  for (int p = lp->acol->starts[j]; p < lp->acol->starts[j + 1]; ++p) {
    const int r = lp->acol->indices[p];
    if ((lp->rowflags[r] & ROWF_REMOVED) || lp->rowtype[r] == LPD_ROW_FREE) continue;
    if (eq_or_nonlinear(lp, r)) return -2;
    w += lp->acol->values[p] * lp->rowtype[r] < 0;
  }
  return w;
}

// Shared failure rule of both row forms for a column with work w >= 0.
bool cost_fails(const eq_ctx &c, int j, int w) {
  const double oc = ocost(c, j);
  return (w == 0 && oc < -c.ctol) ||
         ((w == entries(c.lp, j) || (c.nrows && w == c.nrows[j])) && oc > c.ctol);
}

// Set-packing, cover and plain unit rows.
bool unit_row_tight(const eq_ctx &c, int i) {
  const lpdata *lp = c.lp;
  const int s = lp->rowtype[i] > 0 ? 1 : -1;
  int count = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    const int w = c.work[j];
    if (a == 0.0 || w < 0) {
      if (a != 0.0 && w < -1) return false;
      continue;
    }
    if (cost_fails(c, j, w)) return false;
    const double oc = ocost(c, j);
    const int nr = c.nrows ? c.nrows[j] : entries(lp, j);
    if (s * a > 0) {
      if (nr - w > 1) return false;
      if (nr - w == 1 || (c.nrows && c.nrows[j] == 1)) {
        if (oc > c.ctol) return false;
        ++count;
      } else {
        --count;
      }
    } else {
      if (w > 1) return false;
      if (w == 1) {
        if (oc < -c.ctol) return false;
        ++count;
      } else {
        --count;
      }
    }
  }
  return s * c.rhs[i] <= count;
}

// Binaries with one continuous column z that occurs nowhere else.
bool one_continuous_row_tight(const eq_ctx &c, int i) {
  const lpdata *lp = c.lp;
  const int s = lp->rowtype[i] > 0 ? 1 : -1;
  int z = -1, len = 0, h = 0;
  double az = 0.0, v = c.rhs[i];
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0) continue;
    ++len;
    if (lpd::is_binary(c.intmap, c.lb, c.ub, j)) continue;
    if (z >= 0 || lpd::is_int(c.intmap, j) || entries(lp, j) != 1) return false;
    z = j, az = a;
  }
  if (z < 0) return false;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    const int w = c.work[j];
    if (j == z || a == 0.0) continue;
    if (w < 0) {
      if (w < -1) return false;
      continue;
    }
    if (cost_fails(c, j, w)) return false;
    const double oc = ocost(c, j);
    const int nr = c.nrows ? c.nrows[j] : entries(lp, j);
    h += lpd::is_int(c.intmap, j);
    // v is the room z must fill with the others wherever their bounds let
    // them be (tightening columns low, loosening ones high): z slides to
    // the row only when it can do so for every setting of the binaries,
    // not just for the one their costs prefer.
    if (s * a > 0) {
      if (nr - w > 1 || (nr - w != 1 && !(c.nrows && c.nrows[j] == 1)) || oc > c.ctol) return false;
      v -= c.lb[j] * a;
    } else {
      if (w != 1 || oc < -c.ctol) return false;
      v -= c.ub[j] * a;
    }
  }
  const double b = c.rhs[i];
  const bool int_ok = h == 0 || (h == len - 1 && (lp->rowflags[i] & ROWF_INTCOEF) &&
                                 std::fabs(b - std::round(b)) <= c.ctol);
  const double oz = ocost(c, z);
  return int_ok && ((s * az > 0 && oz < c.ctol && v / az <= c.ub[z]) ||
                    (s * az < 0 && oz > -c.ctol && c.lb[z] <= v / az));
}

// An integer column loosening (or tightening) exactly one set-packing row
// against its cost pushes that row tight.
int column_pushes_row(const eq_ctx &c, int j) {
  const lpdata *lp = c.lp;
  int nneg = 0, npos = 0, rneg = -1, rpos = -1;
  for (int p = lp->acol->starts[j]; p < lp->acol->starts[j + 1]; ++p) {
    const int r = lp->acol->indices[p];
    const double a = lp->acol->values[p];
    if (a == 0.0 || (lp->rowflags[r] & ROWF_REMOVED) || lp->rowtype[r] == LPD_ROW_FREE) continue;
    if (lp->rowtype[r] == LPD_ROW_EQ) return -1;
    if (a * lp->rowtype[r] < 0) ++nneg, rneg = r;
    else ++npos, rpos = r;
  }
  const double oc = ocost(c, j);
  if (nneg == 1 && in_set(rcls(c, rneg), {3, 15}) && oc > c.ctol) return rneg;
  if (npos == 1 && in_set(rcls(c, rpos), {3, 15}) && oc < -c.ctol) return rpos;
  return -1;
}

}  // namespace

int lpdata_rowcla_eq(lpdata *lp, const char *rowclass, const int16_t *colclass, int nint,
                     double ctol, const int *intmap, const int *intlist, int *count,
                     const int *nrows, const double *cost, const double *lb, const double *ub,
                     const double *rhs, int *work) {
  if (count) *count = 0;
  if (!lp->acol || !lp->arow) return 0;
  const lpd::model_arrays arr = lpd::read_missing(nullptr, lp, lb, ub, cost, rhs, true, true);
  if (!arr.ok) return 0;
  const eq_ctx c{lp, rowclass, colclass, ctol, intmap, nrows, arr.cost, arr.lb, arr.ub, arr.rhs,
                 work};
  int flagged = 0;
  for (int j = 0; j < lp->n; ++j) work[j] = column_work(c, j);
  for (int i = 0; i < lp->m; ++i) {
    lp->rowflags[i] &= ~ROWF_EQLIKE;
    const int cl = rcls(c, i), type = lp->rowtype[i];
    if (type == LPD_ROW_EQ || type == LPD_ROW_FREE || cl == 10 || cl == 18) continue;
    bool tight = false;
    if (in_set(cl, {1, 3, 4, 15, 22})) tight = unit_row_tight(c, i);
    else if (cl == 9 || cl == 33) tight = one_continuous_row_tight(c, i);
    if (tight) lp->rowflags[i] |= ROWF_EQLIKE, ++flagged;
  }
  for (int k = 0; intlist && k < nint; ++k) {
    const int j = intlist[k];
    if ((nrows && nrows[j] < 2) || in_set(colclass[j], {2, 3, 4, 5})) continue;
    const int r = column_pushes_row(c, j);
    if (r >= 0 && !(lp->rowflags[r] & ROWF_EQLIKE)) lp->rowflags[r] |= ROWF_EQLIKE, ++flagged;
  }
  if (count) *count = flagged;
  return 0;
}
