// Integrality of continuous columns: the row test that tells whether a
// row's other columns are all integer (or implied integer) with
// coefficients that are integer multiples of the smallest, and the step
// that turns a continuous column proved integral into an integer column of
// the working model (bounds rounded, registered in the integer view,
// shifted to a zero lower bound).
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

int test_row_int_data(const lpdata *lp, const ipdata *ip, const char *impint, const int *colcnt,
                      double *smallest, int i, double c, double e, int skip, int *count) {
  *smallest = 1.0;
  *count = 0;
  if (row_nl(lp, i)) return 0;
  const lmat *ar = lp->arow;
  bool all_int = true, any = false;
  double g = 1e300;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = std::fabs(ar->values[q]);
    if (colcnt[j] < 0 || j == skip || a <= c) continue;
    if (a > 1e8) {
      *count = 0;
      return 0;
    }
    any = true;
    const bool integer = ip->intmap && ip->intmap[j] >= 0;
    if (!integer && !(impint && impint[j])) all_int = false;
    else if (!integer) ++*count;
    g = std::min(g, a);
  }
  if (!any) return 0;
  if (!all_int) return 0;
  // The common step is the smallest magnitude itself: capping it at 1 would
  // make rows like 2x + 2y - 2z (all one magnitude) fail the equal test.
  bool all_equal = true;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = std::fabs(ar->values[q]);
    if (colcnt[j] < 0 || j == skip || a <= c) continue;
    const double r = a / g;
    const double k = std::trunc(r + e);
    if (r > 1e8 || std::fabs(r - k) > (std::fabs(k) + 1) * c) return 0;
    if (std::fabs(a - g) > c) all_equal = false;
  }
  *smallest = g;
  return all_equal ? 2 : 1;
}

namespace {

// Rounds the real bounds of continuous column j inward to integers;
// -1 when they cross, 0 when the upper bound is too large, else 1.
int round_bounds(predata *pd, int j, double f, double t) {
  const double l = pd->lb[j];
  double h = l < 0 ? std::floor(l + t) : std::floor(l);
  if (l >= h + f) h += 1;
  if (h > l) set_lb(pd, j, h);
  if (pd->lb[j] > pd->ub[j] + 0.5) return -1;
  const double u = pd->ub[j];
  if (u < 1e8) {
    double o = std::floor(u + t);
    if (u >= o + 1 - f) o += 1;
    if (u > o) set_ub(pd, j, o);
    if (pd->lb[j] > pd->ub[j] + 0.5) return -1;
  } else if (u < LPD_INF) {
    return 0;
  }
  return 1;
}

}  // namespace

int mip_make_j_int(int j, predata *pd, poststack *st, const prepar *par, presize *ps) {
  ipdata *ip = pd->ip;
  lpdata *lp = pd->lp;
  if (pd->lb[j] <= -1e8) return 0;
  if (!ip->intmap || !ip->intlist || ip->icap <= ip->nint) return 0;
  const int r = round_bounds(pd, j, std::max(par->feastol, 1e-5), std::max(par->inttol, 1e-6));
  if (r <= 0) return r;
  if (pd->lb[j] == pd->ub[j]) return 0;
  const int t = ip->nint;
  ip->intlist[t] = j;
  ip->intmap[j] = -1;  // the real-bound moves below still see a continuous column
  // The rounded lower bound is an integer or lies within the rounding
  // tolerance above one (-2.9999999999999996 after a scaling stands for
  // -3); truncation would take the integer above a negative bound and cut
  // the column's lowest value away.
  const int lo = static_cast<int>(std::round(pd->lb[j]));
  const bool upfin = pd->ub[j] < LPD_INF_TEST;
  const int up = pd->ub[j] > 2147483647.0 ? LPD_IINF_UP_STORE
                                          : static_cast<int>(std::floor(pd->ub[j] + par->inttol));
  lpdata_update_row_lp_lbound(lp, j, pd->lb[j], 0.0);
  if (upfin) lpdata_update_row_lp_ubound(lp, j, pd->ub[j], 0.0);
  ip->intmap[j] = t;
  ip->ilb[t] = 0;
  ip->iub[t] = upfin ? 0 : up;
  ++ip->nint;
  if (lo != 0) lpdata_update_row_lbound(lp, j, 0, lo);
  if (upfin && up != 0) lpdata_update_row_ubound(lp, j, 0, up);
  ip->ilb[t] = lo, ip->iub[t] = up;
  pd->lb[j] = lo;
  if (upfin) pd->ub[j] = up;
  if (pd->impint) pd->impint[j] = 1;
  if (ps) ++ps->nint;
  if (lo == 0 && up == 1) {
    if (pd->isbin) pd->isbin[j] = 1;
    if (ps) ++ps->nbin;
  }
  if (pd->lb[j] != 0.0 &&
      move_mul_j(pd, j, lp, ip, pd->rhs, pd->cost, pd->lb[j], 1.0, pd->lb, pd->ub, pd->colcnt,
                 par, st) != 0)
    return 3;
  return 1;
}
