// Big-M binaries: binaries whose coefficient dwarfs the continuous part of
// their row (x1 + x2 <= 100000 y), and costed integer columns whose only
// two-entry row bounds a continuous column by a huge multiple. Branch and
// bound treats such columns with care (their LP values are tiny yet
// decisive), so the set-up flags them once: 0x800 by the first test,
// 0x2000000 by the second, which runs with other ratios.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/lpdata_internal.h"

using lpd::col_of;
using lpd::in_set;

namespace {

bool int_binary(const ipdata *ip, int j) {
  const int k = ip->intmap[j];
  return k >= 0 && ip->ilb[k] == 0 && ip->iub[k] == 1;
}

// Root mean square of the continuous coefficients of row i over their count.
double continuous_scale(const lpdata *lp, const ipdata *ip, int i, int *q) {
  double ss = 0.0;
  *q = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a != 0.0 && ip->intmap[j] < 0) ss += a * a, ++*q;
  }
  return *q ? std::sqrt(ss) / *q : 0.0;
}

// Flags the big-M binaries of row i; returns the number newly flagged.
int bigm_row(lpdata *lp, const ipdata *ip, const double *lb, const double *ub, double rhs_i, int i,
             double c, int flag) {
  int q = 0;
  const double t = continuous_scale(lp, ip, i, &q);
  if (q == 0) return 0;
  double o = rhs_i, u = 0.0;
  int ncand = 0, nent = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p], aa = std::fabs(a);
    if (a == 0.0) continue;
    ++nent;
    if (!int_binary(ip, j)) {
      if (lb[j] == ub[j]) o -= a * lb[j];
      else u = std::max(u, aa);
    } else if (aa / t >= c) {
      ++ncand;
    } else {
      u = std::max(u, aa);
    }
  }
  if (ncand == 0 || ncand == nent) return 0;
  int flagged = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p], aa = std::fabs(a);
    if (a == 0.0 || !int_binary(ip, j) || aa / t < c || (lp->colflags[j] & flag)) continue;
    const double w = std::max(1.0, std::max(u, std::min(std::fabs(o - a), std::fabs(o)))) / 100;
    if (std::max(1.0, w) * c <= aa / t) lp->colflags[j] |= flag, ++flagged;
  }
  return flagged;
}

// A costed integer column whose only row bounds a continuous column by a
// large multiple of it.
bool bigm_column(lpdata *lp, const ipdata *ip, int j, double e, int flag) {
  const lmat *A = lp->acol;
  const int k = ip->intmap[j];
  if (k < 0 || A->starts[j + 1] - A->starts[j] != 1 || (lp->colflags[j] & flag) || ip->ilb[k] != 0)
    return false;
  const double cj = lp->objsign * lpdata_cost_j(lp, j);
  if (std::fabs(cj) <= lp->tol) return false;
  const int r = A->indices[A->starts[j]], type = lp->rowtype[r];
  const double aj = A->values[A->starts[j]];
  if (!lp->row_nnz || lp->row_nnz[r] != 3 || std::abs(type) != 1) return false;
  for (int p = lpd::row_beg(lp, r); p < lpd::row_end(lp, r); ++p) {
    const int x = col_of(lp->arow->indices[p]);
    if (x == j || lp->arow->values[p] == 0.0 || ip->intmap[x] >= 0) continue;
    const double h = type * lp->arow->values[p];
    return cj * (type * aj) < 0 && cj > 0 && std::fabs(type * aj / h) >= e;
  }
  return false;
}

int find_bigm(lpdata *lp, const ipdata *ip, const double *lb, const double *ub, const double *rhs,
              double c, double e, int flag) {
  if (!ip || ip->nint == 0 || !lp->colflags || c >= 1e30 || !lp->arow || !lp->acol) return 0;
  if (!rhs) rhs = lp->rhs;
  if (!lb) lb = lp->lb;
  if (!ub) ub = lp->ub;
  if (!rhs || !lb || !ub) return 0;
  int flagged = 0;
  for (int i = 0; i < lp->m; ++i) {
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    if ((lp->rowflags[i] & ROWF_REMOVED) || !in_set(cls, {7, 8, 9, 12, 17, 19, 20, 21, 27, 33}))
      continue;
    flagged += bigm_row(lp, ip, lb, ub, rhs[i], i, c, flag);
  }
  for (int j = 0; j < lp->n; ++j)
    if (bigm_column(lp, ip, j, e, flag)) lp->colflags[j] |= flag, ++flagged;
  return flagged + 1;
}

}  // namespace

int lpdata_find_bigM_vars(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                          const double *rhs, int *, double c, double e) {
  return find_bigm(lp, ip, lb, ub, rhs, c, e, COLF_BIGM);
}

int lpdata_find_bigM_vars2(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                           const double *rhs, int *, double c, double e) {
  return find_bigm(lp, ip, lb, ub, rhs, c, e, COLF_BIGM2);
}
