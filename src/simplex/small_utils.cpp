// Small helpers of the simplex library.
#include <cstdlib>

#include "env/subsystem_hooks.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "simplex/glp.h"

int zqi_fncomp_ptr(const void *a, const void *b) { return a == b ? 0 : 1; }

void freeold(spx_old_arrays *r) {
  if (!r) return;
  for (void *&a : r->arr) {
    std::free(a);
    a = nullptr;
  }
}

// Integer-column count while a branch-and-bound search runs on the record's
// model (its integer columns are the model's non-continuous ones); 0 outside
// such a search.
int zqi_numint(const glp *g) {
  if (!g || !g->model || !g->model->mip->bnb) return 0;
  if (subsystem_hooks.bnb_ints) return subsystem_hooks.bnb_ints(g->model->mip->bnb).n;
  if (!g->model->vartype) return 0;
  int cnt = 0;
  for (int j = 0; j < g->model->nvars; ++j)
    if (g->model->vartype[j] != 'C') ++cnt;
  return cnt;
}
