// Which bounds of a column its rows already imply. Every row is read as an
// equation with its slack (an L row's slack on [0, inf), a G row's on
// (-inf, 0]); with every other term at its extreme, the row bounds the
// column from one side. A bound at or outside the tightest such value is
// not needed: dropping it leaves the feasible set as it is, and it still
// holds at any point that meets the rows with the other columns in their
// boxes, which is what an exchange between parallel columns relies on.
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;

void mip_relax_bounds(predata *pd, int j, int *lo_needed, int *up_needed, double *lo,
                      double *up) {
  lpdata *lp = pd->lp;
  const double lb = pd->lb[j], ub = pd->ub[j];
  const bool lfin = lo_fin(pd, j), ufin = up_fin(pd, j);
  double L = lb, U = ub;
  bool lfound = false, ufound = false;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(lp, i) || row_nl(lp, i)) continue;
    if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
    const int n = lp->row_nnz[i];
    if (n < lp->row_nmin[i] && n < lp->row_nmax[i]) continue;
    const row_wo w = row_without(pd, i, j, a);
    // a x_j = rhs - rest: the minimum of the rest bounds a x_j from above.
    const bool from_min = w.nmin == n - 1, from_max = w.nmax == n - 1;
    const bool has_up = a > 0 ? from_min : from_max, has_lo = a > 0 ? from_max : from_min;
    const double cu = (a > 0 ? w.minres : w.maxres) / a, cl = (a > 0 ? w.maxres : w.minres) / a;
    if (has_up && cu <= U && (!lfin || std::fabs(a * lb) < 1e16)) U = cu, ufound = true;
    if (has_lo && cl >= L && (!ufin || std::fabs(a * ub) < 1e16)) L = cl, lfound = true;
  }
  *lo_needed = lfin && !(lfound && L >= lb);
  *up_needed = ufin && !(ufound && U <= ub);
  if (lo) *lo = L;
  if (up) *up = U;
}
