// Objective cuts of the pool. Most pooled cuts hold at every feasible point;
// a cut filed after a neighbourhood was searched to its end holds only at the
// points strictly better than the incumbent (the neighbourhood's own points,
// the incumbent among them, are cut off). Such cuts carry CP_FLAG_OBJECTIVE,
// and a solve that must keep every feasible point (the relaxation with the
// integers fixed at the incumbent) runs with them switched off.
#include <cstdlib>

#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pool/cutpool_internal.h"

void cp_mark_objective_cut(ZQmodel *model, int cut) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return;
  p->flags[cut] |= CP_FLAG_OBJECTIVE;
  cp_touch(p);
}

int cp_is_objective_cut(const ZQmodel *model, int cut) {
  const cutpool *p = model->mip->cutpool;
  return cp_valid(p, cut) && (p->flags[cut] & CP_FLAG_OBJECTIVE) ? 1 : 0;
}

cp_objective_cuts_off::cp_objective_cuts_off(ZQmodel *model) : model_(model) {
  const cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0) return;
  int count = 0;
  for (int i = 0; i < p->ncuts; ++i)
    if ((p->flags[i] & CP_FLAG_OBJECTIVE) && p->status[i] == CP_ACTIVE) ++count;
  if (count == 0) return;
  list_ = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
  if (!list_) return;  // nothing switched off: the solve only loses room, not points
  for (int i = 0; i < p->ncuts; ++i)
    if ((p->flags[i] & CP_FLAG_OBJECTIVE) && p->status[i] == CP_ACTIVE) list_[n_++] = i;
  ZQunsetCutsActive(model_, n_, list_);
}

cp_objective_cuts_off::~cp_objective_cuts_off() {
  if (n_ > 0) ZQsetCutsActive(model_, n_, list_);
  std::free(list_);
}
