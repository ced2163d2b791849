// Simple dual fixing in the MIP presolve. A column none of whose live rows
// blocks a decrease (every inequality entry, oriented to read <=, has a
// positive coefficient and it sits in no equality) can always move down
// without losing feasibility; when its cost does not favour going up it is
// fixed at its lower bound. The mirror case fixes at the upper bound. The
// locks are counted here from the matrix itself, so the pass does not
// depend on the column classes being current.
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_simple_redu.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Locks of column j: bit 1 a row blocks an increase, bit 2 a decrease;
// -1 when the column must be left alone (nonlinear row).
int column_locks(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  int locks = 0;
  for (int p = a->starts[j]; p < a->starts[j + 1] && locks != 3; ++p) {
    const int i = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !row_live(lp, i)) continue;
    if (row_nl(lp, i)) return -1;
    const int t = lp->rowtype[i];
    if (t == LPD_ROW_FREE) continue;
    if (t == LPD_ROW_EQ) return 3;
    locks |= (v * t > 0) ? 1 : 2;
  }
  return locks;
}

// Fixes column j at its lower (down) or upper bound. 1 done, 3 push failed.
int fix_at(predata *pd, presize *ps, int j, bool down) {
  poststack *st = &pd->prestate.stack;
  if (down)
    set_ub(pd, j, pd->lb[j]);
  else
    set_lb(pd, j, pd->ub[j]);
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, 1, down ? "dual lo" : "dual up")
                               : remove_fixe_cont(pd, st, j, ps);
  return ok ? 1 : PRESOLVE_PASS_NOMEM;
}

}  // namespace

int simple_dual_fix(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  const double t = pd->par.ztol;
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] <= 0 || col_nl(lp, j)) continue;
    if (lp->colflags && (lp->colflags[j] & COLF_SEMICONT)) continue;
    const int locks = column_locks(pd, j);
    if (locks < 0 || locks == 3) continue;
    const double c = pd->cost[j] * lp->objsign;
    bool down;
    if (!(locks & 2) && c > -t)
      down = true;
    else if (!(locks & 1) && c < t)
      down = false;
    else
      continue;
    if (!(down ? lo_fin(pd, j) : up_fin(pd, j))) {
      if (std::fabs(c) <= t) continue;
      return PRESOLVE_PASS_INFORUNB;
    }
    const int r = fix_at(pd, ps, j, down);
    if (r != 1) return r;
    changed = 1;
  }
  return changed;
}
