// Two small structure finders on a classified working record: the test
// whether a linear model may demand exact integrality (every row's slack is
// integral whenever the integer columns are, so the integrality tolerances
// can be tightened to 1e-9), and the insertion of set-packing and
// plant-location conflicts of one column into a conflict graph.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/pool/cgraph.h"

using lpd::col_of;
using lpd::in_set;

namespace {

bool integral(double v, double tol) { return std::fabs(v - std::round(v)) <= tol; }

// A continuous column that only shifts a row by whole units.
bool unit_continuous(const lpdata *lp, const double *lb, const double *ub, int j, double a,
                     double tol) {
  if (lp->colflags[j] & COLF_IMPLINT) return true;
  if (lp->acol->starts[j + 1] - lp->acol->starts[j] != 1 || std::fabs(a) != 1.0) return false;
  if (lb[j] > LPD_IINF_LO && !integral(lb[j], tol)) return false;
  if (ub[j] < LPD_IINF_UP && !integral(ub[j], tol)) return false;
  return true;
}

bool row_exact(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub, int i) {
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  if (lp->rowtype[i] == LPD_ROW_FREE || in_set(cls, {1, 3, 4, 6, 15, 22, 26, 28})) return true;
  if (ip->intmap && ip->map_cap > lp->n + i && ip->intmap[lp->n + i] >= 0) return true;
  if (!(lp->rowflags[i] & ROWF_INTCOEF)) return false;
  const double tol = std::max(lp->tol, 1e-10);
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || (ip->intmap && ip->intmap[j] >= 0)) continue;
    if (!unit_continuous(lp, lb, ub, j, a, tol)) return false;
  }
  return true;
}

bool col_free_active(const double *lb, const double *ub, const int *active, int k) {
  return lb[k] != ub[k] && (!active || active[k] >= 0);
}

}  // namespace

int lpdata_check_if_zero_tol_prg(lpdata *lp, const ipdata *ip, ZQmodel *, const double *lb,
                                 const double *ub) {
  if (lp->is_nonlinear || lp->nqc > 0 || lp->nnlrow > 0 || lp->obj_nlin > 0) return 0;
  if (!lb) lb = lp->lb;
  if (!ub) ub = lp->ub;
  if (!lp->arow || !lb || !ub || !lp->colflags) return 0;
  for (int i = 0; i < lp->m; ++i)
    if (!row_exact(lp, ip, lb, ub, i)) return 0;
  return 1;
}

int lpdata_insert_gubs_cgraph_j(lpdata *lp, ZQmodel *, const double *lb, const double *ub,
                                const int *active, cgraph *graph, int j) {
  const int n = lp->n;
  const lmat *A = lp->acol;
  for (int q = A->starts[j]; q < A->starts[j + 1]; ++q) {
    const int i = A->indices[q], cls = static_cast<unsigned char>(lp->rowclass[i]);
    const double aj = A->values[q];
    if ((lp->rowflags[i] & ROWF_REMOVED) || (cls != 3 && cls != 15) || aj == 0.0) continue;
    const double h = cls == 3 ? 1.0 : -1.0;
    const int lj = aj * h > 0 ? j : j + n;
    for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
      const int k = col_of(lp->arow->indices[p]);
      const double ak = lp->arow->values[p];
      if (k == j || ak == 0.0 || !col_free_active(lb, ub, active, k)) continue;
      if (!cgraph_add_edge(graph, lj, ak * h > 0 ? k : k + n, 0, 0)) return 0;
    }
  }
  return 1;
}

int lpdata_insert_plantlocs_cgraph_j(lpdata *lp, ZQmodel *, const double *lb, const double *ub,
                                     const int *active, cgraph *graph, int j) {
  const int n = lp->n;
  const lmat *A = lp->acol;
  for (int q = A->starts[j]; q < A->starts[j + 1]; ++q) {
    const int i = A->indices[q], cls = static_cast<unsigned char>(lp->rowclass[i]);
    const double aj = A->values[q];
    if ((lp->rowflags[i] & ROWF_REMOVED) || cls != 6 || std::abs(lp->rowtype[i]) != 1 ||
        std::fabs(aj) <= 1.0)
      continue;
    // Signs read in the row's <= orientation, so a >= row gives the same
    // conflicts as its negation (y = 0 forces every member to 0).
    const int s = lp->rowtype[i];
    const int lj = s * aj > 0 ? j : j + n;
    for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
      const int k = col_of(lp->arow->indices[p]);
      const double ak = lp->arow->values[p];
      if (k == j || ak == 0.0 || !col_free_active(lb, ub, active, k)) continue;
      if (!cgraph_add_edge(graph, lj, s * ak > 0 ? k : k + n, 1, 0)) return 0;
    }
  }
  return 1;
}
