// Row activity bounds of the lpdata working record: set-ups from scratch,
// side computations that leave the record alone, and the whole-model
// infeasibility and redundancy test. The incremental updates live in
// lpdata_activity_update.cpp.
//
// A row i reads sum_j a_ij x_j + s_i = b_i; the slack of a <= row adds a
// finite 0 to the least activity, that of a >= row to the greatest. The
// record keeps b_i minus the finite parts of both activities and the count
// of finite contributions, so a reader learns in constant time whether a
// row is infeasible or redundant and what it implies for one column.
#include <cmath>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_internal.h"
#include "model/model_lmat.h"
#include "tarvo.h"

namespace {

constexpr double kBigBound = 1e15;                 // bounds above this enlarge their product
constexpr double kEnlarge = 1.0000000000000002;    // 1 + 2^-52: err on the safe side

// Current bounds of column j and whether they count as finite.
struct col_bounds {
  double l, u;
  bool lfin, ufin;
};

col_bounds bounds_of(int j, const double *lb, const double *ub, const int *intmap, const int *ilb,
                     const int *iub) {
  if (intmap && ilb && iub && intmap[j] >= 0) {
    const int k = intmap[j];
    return {static_cast<double>(ilb[k]), static_cast<double>(iub[k]), lpd_ilb_finite(ilb[k]),
            lpd_iub_finite(iub[k])};
  }
  return {lb[j], ub[j], lpd_lb_finite(lb[j]), lpd_ub_finite(ub[j])};
}

[[gnu::always_inline]] inline double product(double a, double bound, bool enlarge) {
  const double p = a * bound;
  return enlarge && std::fabs(bound) > kBigBound ? p * kEnlarge : p;
}

// Adds one column term (a != 0) to an activity. Inline: it runs once per
// matrix entry of every row set up.
[[gnu::always_inline]] inline void add_term(lpdata_activity &s, double a, const col_bounds &b,
                                            bool enlarge) {
  ++s.nnz;
  if (b.lfin) {
    if (a > 0) ++s.nmin, s.minres -= product(a, b.l, enlarge);
    else ++s.nmax, s.maxres -= product(a, b.l, enlarge);
  }
  if (b.ufin) {
    if (a < 0) ++s.nmin, s.minres -= product(a, b.u, enlarge);
    else ++s.nmax, s.maxres -= product(a, b.u, enlarge);
  }
}

// An activity that starts at the right-hand side with the slack counted.
lpdata_activity start_row(int type, double rhs) {
  lpdata_activity s{0, 0, 0, rhs, rhs};
  if (type == LPD_ROW_LE) s.nnz = 1, s.nmin = 1;
  if (type == LPD_ROW_GE) s.nnz = 1, s.nmax = 1;
  return s;
}

void store_row(lpdata *lp, int i, const lpdata_activity &s) {
  lp->row_nnz[i] = s.nnz, lp->row_nmin[i] = s.nmin, lp->row_nmax[i] = s.nmax;
  lp->row_minres[i] = s.minres, lp->row_maxres[i] = s.maxres;
}

// Clears the given flag bits of row i (counting a cleared unsafe mark) and
// copies the nonlinear mark from rowmark.
void reset_row_flags(lpdata *lp, int i, int clear) {
  if ((lp->rowflags[i] & ROWF_UNSAFE) && (clear & ROWF_UNSAFE) && lp->nunsafe > 0) --lp->nunsafe;
  lp->rowflags[i] &= ~clear;
  if (lp->rowmark && (lp->rowmark[i] & ROWM_NONLINEAR)) lp->rowflags[i] |= ROWF_NONLINEAR;
}

// The row arrays a set-up writes, read once for the whole set-up: the sums
// and counts written never move them.
struct row_store {
  const int *type;
  int *nnz, *nmin, *nmax;
  double *minres, *maxres, *amax;
};

// Adds the entries of column j (bounds b) to the rows first_row .. m-1; an
// integer column's products are never enlarged (Enlarge false), its bounds
// being far below the size that enlarges one. Each entry moves its row's
// term count and the sum and count of each side it reaches in place (the
// operations of add_term, on the stored values).
template <bool Enlarge>
[[gnu::always_inline]] inline void add_column(const row_store &r, const lmat *a, int j,
                                              const col_bounds &b, int first_row, int m) {
  // The row sums written below never overlap the matrix: the column's end
  // is read once.
  const int *idx = a->indices;
  const double *val = a->values;
  for (int p = a->starts[j], e = a->starts[j + 1]; p < e; ++p) {
    const int i = idx[p];
    const double v = val[p];
    if (i < first_row || i >= m || v == 0.0 || r.type[i] == LPD_ROW_FREE) continue;
    if (std::fabs(v) > r.amax[i]) r.amax[i] = std::fabs(v);
    ++r.nnz[i];
    if (b.lfin) {
      if (v > 0)
        ++r.nmin[i], r.minres[i] -= product(v, b.l, Enlarge);
      else
        ++r.nmax[i], r.maxres[i] -= product(v, b.l, Enlarge);
    }
    if (b.ufin) {
      if (v < 0)
        ++r.nmin[i], r.minres[i] -= product(v, b.u, Enlarge);
      else
        ++r.nmax[i], r.maxres[i] -= product(v, b.u, Enlarge);
    }
  }
}

// Full set-up of rows first_row .. m-1 along the column-wise matrix.
void setup_rows(lpdata *lp, const double *rhs, const double *lb, const double *ub,
                const int *intmap, const int *ilb, const int *iub, int first_row, int clear) {
  const int m = lp->m;
  for (int i = first_row; i < m; ++i) {
    lp->row_nupd[i] = 0, lp->row_amax[i] = 0.0;
    reset_row_flags(lp, i, clear);
    store_row(lp, i, start_row(lp->rowtype[i], rhs[i]));
  }
  lmat *own = nullptr;
  const lmat *a = lp->acol;
  if (!a) a = own = lmat_get_acol_model(lp->model, 0, 0, 0, 0, nullptr, 0.0);
  if (!a) return;
  const bool ints = intmap && ilb && iub;
  const row_store r{lp->rowtype,    lp->row_nnz,    lp->row_nmin, lp->row_nmax,
                    lp->row_minres, lp->row_maxres, lp->row_amax};
  for (int j = 0; j < lp->n; ++j) {
    const col_bounds b = bounds_of(j, lb, ub, intmap, ilb, iub);
    if (ints && intmap[j] >= 0)
      add_column<false>(r, a, j, b, first_row, m);
    else
      add_column<true>(r, a, j, b, first_row, m);
  }
  lmat_destroy(&own);
}

// Activity of row i along arow, leaving out masked columns and skip; the
// variants without a mask or a skipped column (skip < 0 matches no entry)
// leave out their tests.
template <bool Masked, bool Skips>
lpdata_activity row_sum(const lpdata *lp, int i, double rhs, const double *lb, const double *ub,
                        const int *intmap, const int *ilb, const int *iub, const int *mask,
                        int skip, double *coef) {
  lpdata_activity s = start_row(lp->rowtype[i], rhs);
  const lmat *a = lp->arow;
  if (!a || i >= a->nvec) return s;
  // The matrix, the row's end and whether integer bounds are given are read
  // once: the presolve's probing recomputes rows by the thousand.
  const int *idx = a->indices;
  const double *val = a->values;
  const bool ints = intmap && ilb && iub;
  for (int p = a->starts[i], e = a->starts[i + 1]; p < e; ++p) {
    const int j = idx[p] < 0 ? ~idx[p] : idx[p];
    const double v = val[p];
    if (v == 0.0 || (Masked && mask[j] < 0)) continue;
    if (Skips && j == skip) {
      if (coef) *coef = v;
      continue;
    }
    const int k = ints ? intmap[j] : -1;
    // An integer bound is far below the size that enlarges a product.
    if (k >= 0)
      add_term(s, v,
               {static_cast<double>(ilb[k]), static_cast<double>(iub[k]), lpd_ilb_finite(ilb[k]),
                lpd_iub_finite(iub[k])},
               false);
    else
      add_term(s, v, {lb[j], ub[j], lpd_lb_finite(lb[j]), lpd_ub_finite(ub[j])}, true);
  }
  return s;
}

lpdata_activity row_activity(const lpdata *lp, int i, double rhs, const double *lb,
                             const double *ub, const int *intmap, const int *ilb, const int *iub,
                             const int *mask, int skip, double *coef) {
  if (mask)
    return skip >= 0 ? row_sum<true, true>(lp, i, rhs, lb, ub, intmap, ilb, iub, mask, skip, coef)
                     : row_sum<true, false>(lp, i, rhs, lb, ub, intmap, ilb, iub, mask, skip, coef);
  return skip >= 0 ? row_sum<false, true>(lp, i, rhs, lb, ub, intmap, ilb, iub, mask, skip, coef)
                   : row_sum<false, false>(lp, i, rhs, lb, ub, intmap, ilb, iub, mask, skip, coef);
}

// Objective activity over the sparse list (or a dense vector of n costs).
lpdata_activity obj_activity(const lpdata *lp, const double *lb, const double *ub,
                             const double *dense, const int *intmap, const int *ilb,
                             const int *iub, const int *mask, int skip) {
  lpdata_activity s{0, 0, 0, 0.0, 0.0};
  const int cnt = dense ? lp->n : lp->obj_nnz;
  for (int k = 0; k < cnt; ++k) {
    const int j = dense ? k : lp->obj_ind[k];
    const double c = dense ? dense[k] : lp->obj_val[k];
    if (std::fabs(c) <= lp->tol || j == skip || (mask && mask[j] < 0)) continue;
    add_term(s, c, bounds_of(j, lb, ub, intmap, ilb, iub), false);
  }
  return s;
}

}  // namespace

void lpdata_setup_rowbounds_obj(lpdata *lp, const double *lb, const double *ub, const int *intmap,
                                const int *ilb, const int *iub, const int *mask) {
  const double *dense = mask && lp->obj_dense ? lp->obj_dense : nullptr;
  const lpdata_activity s = obj_activity(lp, lb, ub, dense, intmap, ilb, iub, mask, -1);
  lp->obj_nterm = s.nnz, lp->obj_nmin = s.nmin, lp->obj_nmax = s.nmax, lp->obj_nupd = 0;
  lp->obj_minres = s.minres, lp->obj_maxres = s.maxres;
  lp->obj_flags = lp->obj_nlin > 0 ? OBJF_NONLINEAR : 0;
}

int lpdata_setup_rowbounds(lpdata *lp, ZQmodel *model, double *work, int first_row,
                           const int *intmap, const int *ilb, const int *iub) {
  const int n = lp->n;
  if (!lp->row_nnz) return 0;
  if (ZQgetLPData(model, nullptr, nullptr, nullptr, work + 2 * n, nullptr, nullptr, nullptr,
                  nullptr, nullptr, work, work + n))
    return 0;
  setup_rows(lp, work + 2 * n, work, work + n, intmap, ilb, iub, first_row, ~0);
  lpdata_setup_rowbounds_obj(lp, work, work + n, intmap, ilb, iub, nullptr);
  return 1;
}

int lpdata_setup_rowbounds2(lpdata *lp, ZQmodel *model, double *rhs_work, int first_row,
                            const double *lb, const double *ub, const int *intmap, const int *ilb,
                            const int *iub) {
  if (!lp->row_nnz) return 0;
  // A search over a model without integer columns keeps no working bounds:
  // the model's own bounds stand in for missing ones.
  std::vector<double> model_bounds;
  if (!lb || !ub) model_bounds.assign(2 * static_cast<size_t>(lp->n) + 1, 0.0);
  double *mlb = model_bounds.empty() ? nullptr : model_bounds.data();
  double *mub = mlb ? mlb + lp->n : nullptr;
  if (ZQgetLPData(model, nullptr, nullptr, nullptr, rhs_work, nullptr, nullptr, nullptr, nullptr,
                  nullptr, mlb, mub))
    return 0;
  if (!lb) lb = mlb;
  if (!ub) ub = mub;
  const int clear = ROWF_UNSAFE | ROWF_REMOVED | ROWF_SEMIFREE_SEEN | ROWF_NONLINEAR | ROWF_INEXACT;
  setup_rows(lp, rhs_work, lb, ub, intmap, ilb, iub, first_row, clear);
  if (first_row == 0) lpdata_setup_rowbounds_obj(lp, lb, ub, intmap, ilb, iub, nullptr);
  return 1;
}

void lpdata_setup_rowbounds_irow(lpdata *lp, const double *rhs, const double *lb, const double *ub,
                                 const int *intmap, const int *ilb, const int *iub, int row,
                                 const int *mask) {
  const lpdata_activity s =
      row_activity(lp, row, rhs[row], lb, ub, intmap, ilb, iub, mask, -1, nullptr);
  store_row(lp, row, s);
  lp->row_nupd[row] = 0;
  reset_row_flags(lp, row, ROWF_UNSAFE | ROWF_INEXACT);
}

void lpdata_setup_rowbounds_irow_prob(ZQmodel *model, lpdata *lp, const double *lb,
                                      const double *ub, const double *rhs, const int *intmap,
                                      const int *ilb, const int *iub, int row) {
  double b = 0.0;
  if (rhs)
    b = rhs[row];
  else if (ZQgetConstraintDatai(model, row, nullptr, nullptr, &b))
    return;
  const lpdata_activity s =
      row_activity(lp, row, b, lb, ub, intmap, ilb, iub, nullptr, -1, nullptr);
  store_row(lp, row, s);
  lp->row_nupd[row] = 0;
  reset_row_flags(lp, row, ROWF_UNSAFE | ROWF_INEXACT);
}

void lpdata_setup_rowbounds_irow2(const lpdata *lp, const double *rhs, const double *lb,
                                  const double *ub, const int *intmap, const int *ilb,
                                  const int *iub, int row, const int *mask, int skip,
                                  lpdata_activity *out, double *coef) {
  *out = row_activity(lp, row, rhs[row], lb, ub, intmap, ilb, iub, mask, skip, coef);
}

bool lpdata_row_counts_agree(const lpdata *lp, const double *rhs, const double *lb,
                             const double *ub, const int *intmap, const int *ilb, const int *iub,
                             int row) {
  if (!lp->row_nmin || !lp->row_nmax || (lp->rowflags[row] & ROWF_UNSAFE)) return true;
  const lpdata_activity s =
      row_activity(lp, row, rhs[row], lb, ub, intmap, ilb, iub, nullptr, -1, nullptr);
  return s.nmin == lp->row_nmin[row] && s.nmax == lp->row_nmax[row];
}

void lpdata_setup_rowbounds_obj2(const lpdata *lp, const double *lb, const double *ub,
                                 const int *intmap, const int *ilb, const int *iub,
                                 const int *mask, int skip, lpdata_activity *out) {
  *out = obj_activity(lp, lb, ub, nullptr, intmap, ilb, iub, mask, skip);
}

void lpdata_setup_rowbounds_obj3(const lpdata *lp, const double *lb, const double *ub,
                                 const double *cost, const int *intmap, const int *ilb,
                                 const int *iub, const int *mask, int skip, lpdata_activity *out) {
  *out = obj_activity(lp, lb, ub, cost, intmap, ilb, iub, mask, skip);
}

void lpdata_cal_rowbounds_row(int rowtype, int nnz, const int *cols, const double *vals,
                              double rhs, const double *lb, const double *ub, const int *intmap,
                              const int *ilb, const int *iub, lpdata_activity *out) {
  lpdata_activity s = start_row(rowtype, rhs);
  for (int k = 0; k < nnz; ++k)
    if (vals[k] != 0.0) add_term(s, vals[k], bounds_of(cols[k], lb, ub, intmap, ilb, iub), false);
  *out = s;
}

namespace {

// Judges row i: 1 infeasible, 2 redundant, 0 neither.
int judge_row(const lpdata *lp, int i, double t) {
  const int nnz = lp->row_nnz[i], nmin = lp->row_nmin[i], nmax = lp->row_nmax[i];
  const double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_EQ:
      if (nmin == nnz && nmax == nnz && (rmin < rmax - t || rmin < -t || rmax > t)) return 1;
      return 0;
    case LPD_ROW_LE:
      if (nmin == nnz && ((nmax == nnz - 1 && rmin < rmax - t) || rmin < -t)) return 1;
      return nmax == nnz - 1 && rmax > t ? 2 : 0;
    case LPD_ROW_GE:
      if (nmax == nnz && ((nmin == nnz - 1 && rmin < rmax - t) || rmax > t)) return 1;
      return nmin == nnz - 1 && rmin < -t ? 2 : 0;
    default:
      return 0;
  }
}

}  // namespace

int lpdata_test_infeas_rows(lpdata *lp, int *redundant, double t) {
  // The row count and arrays read once: the flag writes below touch neither.
  const int m = lp->m;
  const int *rowtype = lp->rowtype;
  int *rowflags = lp->rowflags;
  if (!redundant) {
    // Infeasibility alone (the trials' test): a row's counts are read first
    // and its sums only when the counts leave a violation possible.
    const int *nnz = lp->row_nnz, *nmin = lp->row_nmin, *nmax = lp->row_nmax;
    const double *minres = lp->row_minres, *maxres = lp->row_maxres;
    for (int i = 0; i < m; ++i) {
      const int type = rowtype[i], fl = rowflags[i];
      if (type == LPD_ROW_FREE || (fl & ROWF_REMOVED)) {
        rowflags[i] = fl | ROWF_REMOVED;
        continue;
      }
      if (fl & (ROWF_UNSAFE | ROWF_NONLINEAR)) continue;
      const int n = nnz[i];
      bool bad = false;
      if (type == LPD_ROW_LE) {
        if (nmin[i] == n) {
          const double rmin = minres[i];
          bad = rmin < -t || (nmax[i] == n - 1 && rmin < maxres[i] - t);
        }
      } else if (type == LPD_ROW_GE) {
        if (nmax[i] == n) {
          const double rmax = maxres[i];
          bad = rmax > t || (nmin[i] == n - 1 && minres[i] < rmax - t);
        }
      } else if (type == LPD_ROW_EQ) {
        if (nmin[i] == n && nmax[i] == n) {
          const double rmin = minres[i], rmax = maxres[i];
          bad = rmin < rmax - t || rmin < -t || rmax > t;
        }
      }
      if (bad) return -(i + 1);
    }
    return 0;
  }
  for (int i = 0; i < m; ++i) {
    redundant[i] = 0;
    if (rowtype[i] == LPD_ROW_FREE || (rowflags[i] & ROWF_REMOVED)) {
      rowflags[i] |= ROWF_REMOVED;
      redundant[i] = 1;
      continue;
    }
    if (rowflags[i] & (ROWF_UNSAFE | ROWF_NONLINEAR)) continue;
    const int v = judge_row(lp, i, t);
    if (v == 1) return -(i + 1);
    if (v == 2) redundant[i] = 1;
  }
  return 0;
}
