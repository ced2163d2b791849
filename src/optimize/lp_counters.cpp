// Iteration and factorisation counts of the LP route: the current attempt's
// factorisation counters come from the basis factorisations (the work
// record's and that of the methods' record attached to it, where the
// simplex iterations factorise), and running totals carry the counts of
// earlier attempts across one LP route call.
#include "lu/lu.h"
#include "optimize/optimize.h"
#include "simplex/glp.h"
#include "simplex/primal.h"

namespace {

constexpr int kLuInfoFirst = 21500;  // succeeded, for stability, all

// The engine the record selects exists (a record whose factorisation was
// never created answers nothing).
bool engine_present(const glp_lu *record) {
  switch (record->lucore) {
    case LU_CORE_CLU:
      return record->clu != nullptr;
    case LU_CORE_SLU:
      return record->slu != nullptr;
    case LU_CORE_GLU:
      return record->glu != nullptr;
    default:
      return false;
  }
}

void add_engine_counters(glp_lu *record, int &ok, int &stb, int &all) {
  if (!engine_present(record)) return;
  int *dst[3] = {&ok, &stb, &all};
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    if (ZQI_lu_get_iinfo(record, kLuInfoFirst + k, &v) == 0) *dst[k] += v;
  }
}

// The work record factorises only when something reads its factors after a
// solve; the solve's own factorisations are the attached methods' record's.
void add_lu_counters(glp *record, int &ok, int &stb, int &all) {
  add_engine_counters(record, ok, stb, all);
  if (record->solver) add_engine_counters(record->solver, ok, stb, all);
}

}  // namespace

int update_lufact_count(ZQmodel *model, glp *record) {
  if (!model || !model->sol || !record) return 0;
  ZQsol *s = model->sol;
  add_lu_counters(record, s->nfact_ok, s->nfact_stb, s->nfact);
  return 0;
}

int update_lubase_count(ZQmodel *model, glp *record) {
  if (!model || !model->sol || !record) return 0;
  ZQsol *s = model->sol;
  add_lu_counters(record, s->run_nfact_ok, s->run_nfact_stb, s->run_nfact);
  return 0;
}

void opt_totals_add_current(ZQsol *sol) {
  if (!sol) return;
  sol->run_sim_iter += sol->sim_iter;
  sol->run_bar_iter += sol->bar_iter;
  sol->run_nlp_iter += sol->nlp_iter;
  sol->run_nfact_ok += sol->nfact_ok;
  sol->run_nfact_stb += sol->nfact_stb;
  sol->run_nfact += sol->nfact;
}

void opt_totals_zero(ZQsol *sol) {
  if (!sol) return;
  sol->run_sim_iter = sol->run_bar_iter = sol->run_nlp_iter = 0;
  sol->run_nfact_ok = sol->run_nfact_stb = sol->run_nfact = 0;
}

void opt_totals_take_current(ZQsol *sol) {
  if (!sol) return;
  sol->run_sim_iter = sol->sim_iter;
  sol->run_bar_iter = sol->bar_iter;
}
