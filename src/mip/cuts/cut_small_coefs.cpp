// Tiny coefficients of a tableau-row cut moved out of it.
//
// A Gomory cut of a long tableau row often carries coefficients of 1e-7 or
// less: they cost pool space and simplex accuracy while adding nothing. With
// the cut read as s (sum a_j x_j) <= s rhs (s = -1 for >=), a term whose
// scaled coefficient o = s a_j is positive can be left out (x_j is at least
// its lower bound, which the right-hand side takes when it is negative); a
// term with o < 0 is bounded by its column's upper bound, or by u y when an
// implied bound x_j <= u y ties the column to a binary y (the term then
// moves onto y). Each step loses at most the allowed amount of violation at
// the relaxation point.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_basis.h"

namespace {

constexpr double kThresholdCap = 9.999999999999999e-6;

// Binary partner of structural column j through its implied upper bound:
// its column (or -1), whether it is complemented, its value z at x and
// the bound factor u (x_j <= u z).
int partner_of(const bnbdata *bnb, const cutgenar *cg, int j, const double *x, bool *comp,
               double *z, double *u) {
  const int n = bnb->lp.n;
  const int p = cg->ivub_link[j];
  const bool own = cg->col_flags[j] & 2;
  if (p <= 0 || p > 2 * n || cg->col_lb[j] != 0.0 || !(own || cg->col_ub[j] < 1e8)) return -1;
  if (own && !cg->ivub_coef) return -1;
  *comp = p > n;
  const int q = *comp ? p - n - 1 : p - 1;
  if (cg->col_lb[q] != 0.0 || !(cg->col_ub[q] == 1.0 || (own && !*comp))) return -1;
  *z = *comp ? 1 - x[q] : x[q];
  *u = own ? cg->ivub_coef[j] : cg->col_ub[j];
  return std::isfinite(*u) && *u >= 0 ? q : -1;
}

}  // namespace

int remove_small_coefs(const bnbdata *bnb, const cutgenar *cg, int sense, double *rhs, int nnz,
                       int *ind, double score, double *coef, const double *x) {
  const int n = bnb->lp.n;
  const double s = sense < 0 ? -1.0 : 1.0;
  const double loss = std::fmin(score / 1000, 1e-4);
  double amin = 1e300, amax = 0;
  for (int t = 0; t < nnz; ++t) {
    const double v = std::fabs(coef[t]);
    if (v == 0.0) continue;
    amin = std::fmin(amin, v), amax = std::fmax(amax, v);
  }
  const double thr = std::fmin(1e-6 * amax, kThresholdCap);
  if (!(amin < thr)) return 0;
  int *pos = cg->col_scratch;  // position + 1 of each structural term
  for (int t = 0; t < nnz; ++t)
    if (ind[t] < n) pos[ind[t]] = t + 1;
  int changed = 0;
  for (int t = 0; t < nnz; ++t) {
    const int j = ind[t];
    const double a = coef[t];
    if (j >= n || a == 0.0 || !(std::fabs(a) < thr)) continue;
    const double o = s * a, lb = cg->col_lb[j], ub = cg->col_ub[j];
    bool comp = false;
    double z = 0, u = 0;
    const int q = o < 0 ? partner_of(bnb, cg, j, x, &comp, &z, &u) : -1;
    if (o > 0) {
      if (!(lb >= -1000) || !(loss >= (x[j] - lb) * o)) continue;
      if (lb < 0) *rhs -= a * lb;  // sum of the rest <= rhs - a x_j <= rhs - a lb
      coef[t] = 0;
    } else if (q >= 0 && (loss >= -(z * u - x[j]) * o ||
                          (std::fabs(a) < 1e-8 && -(z * u - x[j]) * o <= 0.001))) {
      // a x_j against a u y (or a u (1 - y)): the weaker side of the cut.
      const double au = a * u;
      if (comp) *rhs -= au;
      const double add = comp ? -au : au;
      if (pos[q]) {
        coef[pos[q] - 1] += add;
        coef[t] = 0;
      } else {
        pos[j] = 0;
        ind[t] = q, coef[t] = add, pos[q] = t + 1;
      }
    } else if (ub <= 1000 && loss >= -o * (ub - x[j])) {
      *rhs -= a * ub;
      coef[t] = 0;
    } else {
      continue;
    }
    ++changed;
  }
  for (int t = 0; t < nnz; ++t)
    if (ind[t] < n) pos[ind[t]] = 0;
  return changed;
}
