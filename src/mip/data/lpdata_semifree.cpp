// Semi-free rows: inequality rows that their dual-fixing columns (class 3
// or 4) can always satisfy, whatever the other columns do - a column free
// to move without limit in its loosening direction, or enough room in those
// columns to cover the rest of the row's worst activity. Such rows may be
// ignored by reasoning that looks for binding rows; the columns that live
// only in them get the classes 17 to 20 (3 and 4 once semi-free rows are
// ignored, or the same over the rows that are neither semi-free nor near).
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/lpdata_internal.h"

using lpd::col_of;

namespace {

bool dual_fixed(const int16_t *colclass, int j) { return colclass[j] == 3 || colclass[j] == 4; }

bool col_on(const int *active, int j, int min) { return !active || active[j] >= min; }

// The class 3/4 columns of a row taken out of its activity.
struct fixed_part {
  int k = 0;            // such columns
  int nfin = 0;         // of their contributions to the judged side, the finite ones
  double fin = 0.0;     // sum of those finite contributions
  double M = 0.0;       // their contribution to the other side
  bool M_inf = false;   // some contribution to M is infinite
};

fixed_part take_out(const lpdata *lp, const int16_t *colclass, const int *active, const double *lb,
                    const double *ub, int i, bool ge) {
  fixed_part f;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || !dual_fixed(colclass, j) || !col_on(active, j, 0)) continue;
    ++f.k;
    // Judged side: least activity for >= rows, greatest for <= rows.
    const double bj = (a > 0) == ge ? lb[j] : ub[j];
    const bool bfin = (a > 0) == ge ? lpd_lb_finite(lb[j]) : lpd_ub_finite(ub[j]);
    if (bfin) ++f.nfin, f.fin += a * bj;
    const double oj = (a > 0) == ge ? ub[j] : lb[j];
    const bool ofin = (a > 0) == ge ? lpd_ub_finite(ub[j]) : lpd_lb_finite(lb[j]);
    if (ofin) f.M += a * oj;
    else f.M_inf = true;
  }
  return f;
}

// Judges row i for a column; 0x2000 semi-free, 0x200 near, 0 neither.
int judge_row(const lpdata *lp, const int16_t *colclass, const int *active, const double *lb,
              const double *ub, int i) {
  if (lp->rowflags[i] & ROWF_UNSAFE) return 0;
  const bool ge = lp->rowtype[i] == LPD_ROW_GE;
  const fixed_part f = take_out(lp, colclass, active, lb, ub, i, ge);
  const int remaining = (ge ? lp->row_nmin[i] : lp->row_nmax[i]) - f.nfin;
  if (lp->row_nnz[i] - f.k != remaining + 1) return 0;
  if (ge) {
    const double R = lp->row_minres[i] + f.fin;
    if (f.M_inf || R <= f.M + 1e-10) return ROWF_SEMIFREE;
    return f.M > (std::fabs(R) + 1) * 1e-4 ? ROWF_SEMIFREE_NEAR : 0;
  }
  const double R = lp->row_maxres[i] + f.fin;
  if (f.M_inf || R >= f.M - 1e-10) return ROWF_SEMIFREE;
  return f.M < -(std::fabs(R) + 1) * 1e-4 ? ROWF_SEMIFREE_NEAR : 0;
}

int mark_rows(lpdata *lp, const int16_t *colclass, const int *active, const double *lb,
              const double *ub) {
  const int skip = ROWF_SLACKCOLS | ROWF_SEMIFREE | ROWF_NONLINEAR | ROWF_SEMIFREE_SEEN |
                   ROWF_REMOVED;
  const lmat *A = lp->acol;
  int written = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (!dual_fixed(colclass, j) || !col_on(active, j, 1)) continue;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      if (A->values[p] == 0.0 || std::abs(lp->rowtype[i]) != 1 || (lp->rowflags[i] & skip))
        continue;
      lp->rowflags[i] |= ROWF_SEMIFREE_SEEN;
      const bool unbounded = colclass[j] == 4 ? ub[j] >= LPD_INF : lb[j] <= -LPD_INF;
      const int mark = unbounded ? ROWF_SEMIFREE : judge_row(lp, colclass, active, lb, ub, i);
      if (mark) lp->rowflags[i] |= mark, ++written;
    }
  }
  return written;
}

// Classes 17 to 20 for the columns of class 6, 23 or 24.
void reclass_columns(lpdata *lp, int16_t *colclass, const char *rowclass, const int *active,
                     const double *cost) {
  const lmat *A = lp->acol;
  for (int j = 0; j < lp->n; ++j) {
    const int cl = colclass[j];
    if ((cl != 6 && cl != 23 && cl != 24) || !col_on(active, j, 0) ||
        (lp->colflags[j] & COLF_NONLINEAR))
      continue;
    int k = 0, p = 0, nl = 0, l = 0, pp = 0, nn = 0;
    for (int q = A->starts[j]; q < A->starts[j + 1]; ++q) {
      const int i = A->indices[q];
      const double ta = lp->rowtype[i] * A->values[q];
      const int rc = rowclass ? static_cast<unsigned char>(rowclass[i]) : 0;
      if (lp->rowtype[i] == LPD_ROW_FREE || rc == 10 || (lp->rowflags[i] & ROWF_SEMIFREE)) continue;
      ++k, p += ta > 0, nl += ta < 0;
      if (!(lp->rowflags[i] & ROWF_SEMIFREE_NEAR)) ++l, pp += ta > 0, nn += ta < 0;
    }
    const double c = lp->objsign * cost[j];
    if (k == 0) {
      colclass[j] = c >= 0 ? 17 : 18;
      lp->colflags[j] |= COLF_NOROWS;
    } else if (p == k) {
      colclass[j] = 17;
    } else if (nl == k) {
      colclass[j] = 18;
    } else if (l == 0) {
      colclass[j] = c >= 0 ? 19 : 20;
    } else if (l == pp) {
      colclass[j] = 19;
    } else if (l == nn) {
      colclass[j] = 20;
    }
  }
}

}  // namespace

int lpdata_set_semi_free_row(ZQmodel *model, lpdata *lp, int16_t *colclass, const char *rowclass,
                             const int *active, const double *lb, const double *ub,
                             const double *cost) {
  if (!lp->acol || !lp->arow || !lp->row_nnz || !lp->colflags) return 0;
  const lpd::model_arrays arr = lpd::read_missing(model, lp, lb, ub, cost, nullptr, true, false);
  if (!arr.ok) return 0;
  // The flag word through a local: a store into it could otherwise be one
  // into the row count, which the loop would read again.
  int *rowflags = lp->rowflags;
  const int m = lp->m;
  for (int i = 0; i < m; ++i) rowflags[i] &= ~(ROWF_SEMIFREE | ROWF_SEMIFREE_SEEN);
  const int written = mark_rows(lp, colclass, active, arr.lb, arr.ub);
  if (written > 0) reclass_columns(lp, colclass, rowclass, active, arr.cost);
  for (int i = 0; i < m; ++i) rowflags[i] &= ~(ROWF_SEMIFREE_SEEN | ROWF_SEMIFREE_NEAR);
  return written;
}
