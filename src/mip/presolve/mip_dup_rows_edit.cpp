// Matrix and bound edits of the duplicate-row pass: both matrix copies are
// changed together (coefficients, appended slack columns), fixings go
// through the kernel with the activity sums following, and rewritten rows
// are flagged so the pass refreshes them before it returns.
#include <cmath>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace duprows {

int row_beg(const ctx &c, int i) { return c.pd->lp->arow->starts[i]; }
int row_end(const ctx &c, int i) { return c.pd->lp->arow->starts[i + 1]; }
int core_end(const ctx &c, int i) { return row_end(c, i) - c.tailcnt[i]; }

bool live_slot(const ctx &c, int q) {
  const lmat *a = c.pd->lp->arow;
  return a->values[q] != 0.0 && c.pd->colcnt[a->indices[q]] >= 0;
}
int slot_col(const ctx &c, int q) { return c.pd->lp->arow->indices[q]; }
double slot_val(const ctx &c, int q) { return c.pd->lp->arow->values[q]; }

void set_coef(ctx &c, int i, int q, double v) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow, *ac = lp->acol;
  const int j = ar->indices[q];
  const double old = ar->values[q];
  ar->values[q] = v;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) {
      ac->values[p] = v;
      break;
    }
  if (v == 0.0 && old != 0.0 && pd->colcnt[j] >= 0) {
    --pd->colcnt[j], --lp->row_nnz[i], --c.ps->nnzA;
  }
  c.changed = true;
}

void mark_rewritten(ctx &c, int i) {
  flag_unsafe(c.pd->lp, i);
  c.pd->lp->rowclass[i] = static_cast<char>(RCLS_MIXED);
  c.touched[i] |= 3;
  c.changed = true;
}

int drop_row(ctx &c, int i) {
  c.changed = true;
  return delete_row(i, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "duplicate rows");
}

int fix_int(ctx &c, int j, int v, int propagate) {
  predata *pd = c.pd;
  // A column an earlier fixing took along (a set-packing row it consumed)
  // is gone already: its bounds no longer enter any row sum.
  if (pd->colcnt[j] < 0) return 1;
  set_lb(pd, j, v);
  set_ub(pd, j, v);
  mip_mark_rows_j(pd, j);
  c.changed = true;
  return remove_fixe_int(pd, c.st, j, c.ps, propagate, "duplicate rows") ? 1 : PRESOLVE_PASS_NOMEM;
}

int fix_cont(ctx &c, int j, double v) {
  predata *pd = c.pd;
  if (pd->colcnt[j] < 0) return 1;
  if (v > pd->lb[j]) set_lb(pd, j, v);
  if (v < pd->ub[j]) set_ub(pd, j, v);
  pd->lb[j] = pd->ub[j] = v;
  mip_mark_rows_j(pd, j);
  c.changed = true;
  return remove_fixe_cont(pd, c.st, j, c.ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

bool slack_room(const ctx &c) {
  const lpdata *lp = c.pd->lp;
  const lmat *ac = lp->acol;
  return lp->eused < lp->ecap && lp->n + 1 <= ac->maxnvec && ac->starts[ac->nvec] < ac->maxnnz;
}

int add_slack(ctx &c, int i, double coef, double ub) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!slack_room(c) || !make_room_row(lp, pd->colcnt, i, 1)) return -1;
  const int j = lp->n;
  lmat *ac = lp->acol, *ar = lp->arow;
  if (ac->nvec != j || !lmat_set_nvec(ac, j + 1)) return -1;
  ac->indices[ac->starts[j]] = i, ac->values[ac->starts[j]] = coef;
  ++ac->starts[j + 1];
  int q = ar->starts[i + 1] - 1;
  while (q > ar->starts[i] && ar->values[q - 1] == 0.0) --q;
  ar->indices[q] = j, ar->values[q] = coef;
  init_appended_col(pd, j, 0.0, ub);
  ++lp->n, ++lp->eused, ++lp->nnz;
  ++c.ps->nvars, ++c.ps->nnzA;
  mark_rewritten(c, i);
  return j;
}

void make_equality(ctx &c, int i) {
  lpdata *lp = c.pd->lp;
  lp->rowtype[i] = LPD_ROW_EQ;
  lp->rowflags[i] &= ~ROWF_EQLIKE;
  flag_unsafe(lp, i);
  c.touched[i] |= 2;  // refreshed before the pass returns
  c.changed = true;
}

bool is_binary(const predata *pd, int j) {
  const int t = intpos(pd, j);
  return t >= 0 && pd->colcnt[j] >= 0 && pd->ip->ilb[t] == 0 && pd->ip->iub[t] == 1;
}

int sense(const ctx &c, int i) { return c.pd->lp->rowtype[i]; }

}  // namespace duprows
