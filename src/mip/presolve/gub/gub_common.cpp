// Small services every pass of the knapsack-GUB family shares: the time
// check at the family's locations, fixing a literal at 0 through the
// kernel, and the changed-column list that the driver cleans up after.
#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace kgub {

namespace {

constexpr int kLocPresolveTop = 12;  // callback location while the presolve state word is 1
constexpr int kLocPresolve = 5;      // callback location otherwise

}  // namespace

int gub_time_check(const predata *pd, const presize *ps) {
  ZQmodel *model = ps->model;
  if (!model) return 0;
  const int loc = model->presolve_running == 1 ? kLocPresolveTop : kLocPresolve;
  const int r = timelapsed(model, pd->tstart, loc, 0, pd->tlimit);
  return r > 0 ? KG_TIMELIMIT : (r < 0 ? KG_INTERRUPT : 0);
}

int fix_literal_zero(predata *pd, poststack *st, presize *ps, int j, int s) {
  if (s > 0) mipred::set_ub(pd, j, pd->lb[j]);
  else mipred::set_lb(pd, j, pd->ub[j]);
  return remove_fixe_int(pd, st, j, ps, 1, "kgub") ? 1 : 0;
}

void note_changed(int *chg, int *nchg, int *chgmark, int j, int mark) {
  if (!chg || !nchg) return;
  if (chgmark) {
    if (chgmark[j]) {
      chgmark[j] |= mark;
      return;
    }
    chgmark[j] = mark;
  }
  chg[(*nchg)++] = j;
}

void make_equality(lpdata *lp, int h) {
  const int t = lp->rowtype[h];
  if (t == LPD_ROW_EQ) return;
  --lp->row_nnz[h];
  if (t == LPD_ROW_LE) --lp->row_nmin[h];
  else --lp->row_nmax[h];
  lp->rowtype[h] = LPD_ROW_EQ;
}

bool counting_class(int c) {
  return c == RCLS_SETPACK || c == RCLS_SWITCHK || c == RCLS_SETPACK_R || c == RCLS_SWITCHK_R;
}

bool gub_row_class(int c) { return c == RCLS_SETPACK || c == RCLS_SETPACK_R; }

int origin_row(int o, int m) {
  if (o >= 0) return o;
  if (o < -m) return -1;
  return -(o + 1);
}

int singleton_code(const predata *pd, int j) {
  if (!mipred::is_int(pd, j)) return KG_CODE_CONT;
  if (pd->lb[j] != 0.0 || pd->ub[j] != 1.0) return KG_CODE_INTEGER;
  return KG_CODE_BINARY;
}

int active_len(const predata *pd, int h) {
  const lmat *ar = pd->lp->arow;
  int k = 0;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0) ++k;
  return k;
}

int pick_set(const kgub_args &a, int ntouched, int nchosen, int prev) {
  int best = -1, bestcnt = 1;
  for (int t = 0; t < ntouched - nchosen; ++t) {
    const int cnt = a.hits[a.touched[t]];
    if (cnt <= bestcnt) continue;
    best = t, bestcnt = cnt;
    if (cnt >= prev) break;
  }
  return best;
}

void move_to_tail(const kgub_args &a, int ntouched, int t) {
  const int s = a.touched[t];
  for (int u = t; u + 1 < ntouched; ++u) a.touched[u] = a.touched[u + 1];
  a.touched[ntouched - 1] = s;
}

}  // namespace kgub
