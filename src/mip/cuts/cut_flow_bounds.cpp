// Implied bounds of one column from its rows, for the flow cover families.
//
// An arc whose column has no finite upper bound has no capacity; at the
// root the flow cover builders ask the column's rows for one. A row
// sum a_k x_k <= b with finite bounds on every other column bounds a_j x_j
// by b minus the least activity of the others (for a >= row: the largest),
// which gives an upper bound for a_j > 0 and a lower bound for a_j < 0.
// Each side is worked out from the row itself at the current bounds, so a
// row with one infinite contribution on that side gives nothing.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_flow.h"
#include "mip/data/lpdata.h"

namespace {

constexpr double kInf28 = 1e28;             // bounds beyond are infinite
constexpr double kIntLowInf = -2147483646;  // an integer bound below is infinite
constexpr double kIntUpInf = 2147483645;    // an integer bound above is infinite
constexpr double kImprove = 1e-6;           // least improvement reported
constexpr int kSkipRow = ROWF_REMOVED | ROWF_NONLINEAR | ROWF_UNSAFE;

bool finite_lower(const bnbdata *bnb, const double *lb, int j) {
  if (lb[j] <= -kInf28) return false;
  return !(bnb->ip.intmap[j] >= 0 && lb[j] < kIntLowInf);
}
bool finite_upper(const bnbdata *bnb, const double *ub, int j) {
  if (ub[j] >= kInf28) return false;
  return !(bnb->ip.intmap[j] >= 0 && ub[j] > kIntUpInf);
}

// Least (sign +1) or largest (-1) activity of row i without column j; false
// when a contribution is infinite.
bool others_activity(const bnbdata *bnb, const double *lb, const double *ub, int i, int j,
                     int side, double *act) {
  const lmat *ar = bnb->lp.arow;
  *act = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int k = ar->indices[p];
    const double a = ar->values[p];
    if (k == j || a == 0) continue;
    const bool use_lower = (a > 0) == (side > 0);
    if (use_lower ? !finite_lower(bnb, lb, k) : !finite_upper(bnb, ub, k)) return false;
    *act += a * (use_lower ? lb[k] : ub[k]);
  }
  return true;
}

// Bound a_j x_j <= room (side +1) or a_j x_j >= room (side -1) onto *lo / *hi.
void apply_side(double a, double room, int side, double *lo, double *hi) {
  const double v = room / a;
  if ((a > 0) == (side > 0)) *hi = std::fmin(*hi, v);
  else *lo = std::fmax(*lo, v);
}

}  // namespace

int bnb_best_bounds_j(const bnbdata *bnb, const double *lb, const double *ub, int j, double *lo,
                      double *hi) {
  const lpdata &lp = bnb->lp;
  const double lo0 = finite_lower(bnb, lb, j) ? lb[j] : -1e30;
  const double hi0 = finite_upper(bnb, ub, j) ? ub[j] : 1e30;
  double L = -1e30, U = 1e30;
  if (!lp.acol || !lp.arow) return 0;
  for (int q = lp.acol->starts[j]; q < lp.acol->starts[j + 1]; ++q) {
    const int i = lp.acol->indices[q];
    const double a = lp.acol->values[q];
    if (a == 0 || (lp.rowflags && (lp.rowflags[i] & kSkipRow))) continue;
    const int t = lp.rowtype[i];
    double act;
    if ((t == LPD_ROW_LE || t == LPD_ROW_EQ) && others_activity(bnb, lb, ub, i, j, 1, &act))
      apply_side(a, bnb->rhs[i] - act, 1, &L, &U);
    if ((t == LPD_ROW_GE || t == LPD_ROW_EQ) && others_activity(bnb, lb, ub, i, j, -1, &act))
      apply_side(a, bnb->rhs[i] - act, -1, &L, &U);
  }
  int bits = 0;
  if (L > lo0 + kImprove) *lo = L, bits |= BEST_BOUND_LOWER;
  if (U < hi0 - kImprove) *hi = U, bits |= BEST_BOUND_UPPER;
  return bits;
}
