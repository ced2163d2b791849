// Implied bounds of the continuous columns in the simple stage of the MIP
// presolve (the continuous part of the cheap bound-tightening variant).
// A continuous column whose implied bounds meet is fixed and removed, one
// whose implied bounds cross proves the model infeasible. Other implied
// bounds are kept only where they matter to the integer structure: for a
// column in a variable-bound or link row a moderate implied bound replaces
// an infinite or much looser one. Everything else keeps its bounds, so
// the relaxation gains no artificial degenerate bounds.
#include "mip/presolve/mip_cont_bounds.h"

#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMaxRounds = 11;
constexpr double kModerateUp = 1e5;    // an implied upper bound kept for an infinite one
constexpr double kModerateLow = -1e8;  // an implied lower bound kept for an infinite one

// Fixes continuous column j at v and removes it. 1, or 3 on a failed push.
int fix_cont(predata *pd, presize *ps, int j, double v) {
  if (v > pd->ub[j])
    set_ub(pd, j, v), set_lb(pd, j, v);
  else
    set_lb(pd, j, v), set_ub(pd, j, v);
  mip_mark_rows_j(pd, j);
  return remove_fixe_cont(pd, &pd->prestate.stack, j, ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

// One continuous column: -1 infeasible, 0 nothing, 1 changed, 3 push failed.
int one_column(predata *pd, presize *ps, int j) {
  const double l = pd->lb[j], u = pd->ub[j], ft = pd->par.feastol, zt = pd->par.ztol;
  if (u - l <= zt) return fix_cont(pd, ps, j, l);
  int haslb = 0, hasub = 0, link = 0, onlycont = 0;
  double L = l, U = u;
  mip_find_imply_bounds_cont(pd, j, 0, &haslb, &hasub, &L, PRESOLVE_INF, &U, &link, &onlycont);
  L = std::max(L, l), U = std::min(U, u);
  if (L > -LPD_INF_TEST && U < LPD_INF_TEST) {
    if (L > U + ft * (std::fabs(U) + 1)) return PRESOLVE_PASS_INFEASIBLE;
    if (std::fabs(U - L) < zt * (std::fabs(U) + 1))
      return fix_cont(pd, ps, j, std::min(u, std::max(l, (U + L) / 2)));
  }
  if (!link) return 0;
  const double f = std::max(ft, 1e-5);
  int changed = 0;
  const bool ufin = u<LPD_INF_TEST, lfin = l> - LPD_INF_TEST;
  if (hasub &&
      ((ufin && U < u - (std::fabs(u) + 1) * f && U > 100 * ft) || (!ufin && U < kModerateUp))) {
    set_ub(pd, j, U);
    changed = pd->lb[j] >= 0 ? 1 : 0;
    mip_mark_rows_j(pd, j);
  }
  if (haslb && ((lfin && L > l + (std::fabs(l) + 1) * f) || (!lfin && L > kModerateLow))) {
    set_lb(pd, j, L);
    mip_mark_rows_j(pd, j);
  }
  return changed;
}

}  // namespace

int mip_cont_implied_bounds(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  if (ps->nint >= ps->nvars) return 0;
  int any = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    int changed = 0;
    for (int j = 0; j < lp->n; ++j) {
      if (pd->colcnt[j] <= 0 || is_int(pd, j) || col_nl(lp, j)) continue;
      const int r = one_column(pd, ps, j);
      PRESOLVE_TRY(r);
      changed |= r;
    }
    if (!changed) break;
    any = 1;
  }
  return any;
}
