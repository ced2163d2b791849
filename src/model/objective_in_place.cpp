// Objective edits that keep the resident simplex work record (see
// objective_in_place.h). The model's costs and constant are written as
// ZQmodifyObjective and ZQmodifyObjConstant write them, with the same
// solution marks; only the dropping of the record (and of a presolve, which
// a kept record never has) is left out, the record taking the costs itself.
#include "model/objective_in_place.h"

#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// The record describes this model (its rows, and the cut pool's while they
// are out of the model between solves) and nothing sits between them.
bool record_kept(const ZQmodel *m) {
  if (!m->glp_ || m->prep_model || m->prep_stack || m->ext_model || !m->cost) return false;
  const int cuts = m->mip->cutpool && !m->mip->cuts_in_use ? m->mip->cutpool->ncuts : 0;
  return m->glp_->m == m->ncons + cuts;
}

bool columns_valid(const ZQmodel *m, int n, const int *cols) {
  for (int t = 0; t < n; ++t)
    if (cols[t] < 0 || cols[t] >= m->nvars) return false;
  return true;
}

// The marks a cost edit leaves on the solution: the loaded model's answer
// is no longer known.
void solution_marks(ZQmodel *m) {
  ZQsol *s = m->sol;
  if (!s) return;
  s->model_status = ZQ_STATUS_LOADED;
  if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
  if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
  s->method = 0;
  s->model_status = ZQ_STATUS_UNKNOWN;
}

int modify_and_drop(ZQmodel *m, int n, const int *cols, const double *vals, double constant) {
  if (int rc = ZQmodifyObjective(m, n, cols, vals)) return rc;
  return ZQmodifyObjConstant(m, constant);
}

}  // namespace

int model_set_objective_in_place(ZQmodel *m, int n, const int *cols, const double *vals, double constant) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 0 || (n > 0 && (!cols || !vals)) || !record_kept(m) || !columns_valid(m, n, cols))
    return modify_and_drop(m, n, cols, vals, constant);
  if (int rc = model_check_values(m, "costs", n, vals, false)) return rc;
  if (int rc = model_check_values(m, "objective constant", 1, &constant, false)) return rc;
  if (spx_record_set_costs(m->glp_, n, cols, vals, constant) != 0) return modify_and_drop(m, n, cols, vals, constant);
  for (int t = 0; t < n; ++t) m->cost[cols[t]] = vals[t];
  m->objconst = constant;
  model_status_mark(m);
  ZQdeleteJacobian(m);
  solution_marks(m);
  model_mip_solution_drop(m);
  model_stats_mark(m);
  // The edited problem is a new one: a re-solve stopped short is not resumed.
  if (m->SplexPam_) m->SplexPam_->spx_unfinished = 0;
  return 0;
}
