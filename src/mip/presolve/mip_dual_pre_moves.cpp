// Lower bounds moved to zero. A column whose lower bound is small and whose
// coefficients stay small is substituted by its shift x = x' + s, so later
// passes (which read columns starting at zero most easily) see it from
// zero. Only set-packing members and partners of switching binaries
// (column flag 0x20 of the classification) are moved; nonlinear columns
// never are. The running coefficient maximum is shared by all columns of
// one call on purpose: once a large coefficient was met, later columns
// need a smaller shift to move.
#include <cmath>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;

namespace {

constexpr double kMinLower = -10000.0;   // lower bounds below this stay
constexpr double kMaxShiftCoef = 10000.0;  // |shift| x largest coefficient must stay below
constexpr double kMaxUpper = 10000.0;    // upper bounds at or above this stay
constexpr int kMoveFlag = COLF_GUBPART;

bool movable(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  if (pd->colcnt[j] < 0) return false;
  const double l = pd->lb[j];
  if (l == 0.0 || !(l >= kMinLower)) return false;
  const int f = lp->colflags ? lp->colflags[j] : 0;
  return (f & kMoveFlag) && !(f & COLF_NONLINEAR);
}

double column_amax(const predata *pd, int j, double amax) {
  const lmat *a = pd->lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (row_live(pd->lp, a->indices[p])) amax = std::fmax(amax, std::fabs(a->values[p]));
  return amax;
}

}  // namespace

int check_move_bounds(predata *pd, presize *ps) {
  (void)ps;
  lpdata *lp = pd->lp;
  double amax = 0.0;
  int moved = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (!movable(pd, j)) continue;
    amax = column_amax(pd, j, amax);
    if (!(std::fabs(pd->lb[j]) * amax < kMaxShiftCoef && pd->ub[j] < kMaxUpper)) continue;
    const double s = is_int(pd, j) ? static_cast<double>(ilb(pd, j)) : pd->lb[j];
    const int r = move_mul_j(pd, j, lp, pd->ip, pd->rhs, pd->cost, s, 1.0, pd->lb, pd->ub,
                             pd->colcnt, &pd->par, &pd->prestate.stack);
    if (r == 3) return PRESOLVE_PASS_NOMEM;
    if (r == 0) ++moved;
  }
  return moved ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}
