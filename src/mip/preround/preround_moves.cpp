// Column moves of the rounding programs: one move that keeps the row
// slacks current, the test whether a move keeps a column's rows satisfied,
// the count of rows a move would break, and the interval of values a column
// may take with every other column where it is.
#include "mip/preround/preround_moves.h"

#include <algorithm>
#include <cmath>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"

namespace {

bool row_skipped(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_FREE || round_row_class(lp, i) == RCLS_REMOVED ||
         (lp->rowflags[i] & ROWF_REMOVED);
}

bool fails(int t, double s, double tol) {
  return t == LPD_ROW_EQ ? std::fabs(s) > tol : t * s < -tol;
}

}  // namespace

bool round_row_semifree(const lpdata *lp, int i) {
  return lp->rowflags[i] & (ROWF_SEMIFREE | ROWF_SEMIFREE_NEAR);
}

void update_slack_xj(round_ctx &c, int j, double v) { round_move(c, j, v, nullptr); }

int look_slack_xj_feas(const round_ctx &c, int j, int skiprow, int flagged, double v, double tol) {
  const lmat *A = c.lp->acol;
  const double d = v - c.x[j];
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (i == skiprow || row_skipped(c.lp, i) || (flagged && round_row_semifree(c.lp, i))) continue;
    if (fails(c.lp->rowtype[i], c.resid[i] - A->values[p] * d, tol)) return 0;
  }
  return 1;
}

int find_max_ub_min_lb_j(const round_ctx &c, const double *lo, const double *up, double tol, int j,
                         double *lower, double *upper, int flagged, int skiprow) {
  const lmat *A = c.lp->acol;
  double L = lo[j], U = up[j];
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const double a = A->values[p];
    if (a == 0.0 || i == skiprow || row_skipped(c.lp, i)) continue;
    const int t = c.lp->rowtype[i];
    const double h = (c.x[j] * a + c.resid[i]) / a;
    if (t == LPD_ROW_EQ) {
      if (h < L - tol || h > U + tol) return *lower = lo[j], *upper = up[j], 0;
      L = U = h;
      continue;
    }
    if (!flagged && round_row_semifree(c.lp, i)) continue;
    if (t * a > 0) {
      if (h < L - tol) return *lower = lo[j], *upper = up[j], 0;
      U = std::min(U, h);
    } else {
      if (h > U + tol) return *lower = lo[j], *upper = up[j], 0;
      L = std::max(L, h);
    }
  }
  *lower = L, *upper = U;
  return 1;
}
