// ZQcheckConvexity: whether the quadratic part of a model is convex. A model
// with quadratic or semidefinite data runs the barrier route with the
// convexity-check setting (-1): the interior-point solve then checks the
// quadratic terms fully before it solves, so a non-convex model ends in 2018
// and a convex one is solved, its solution left in the model.
#include <cstdlib>
#include <new>

#include "optimize/mosek.h"
#include "tarvo.h"

namespace {

// 0 when there is nothing to check, 2029 for nonlinear terms, -1 when the
// barrier has to run.
int classify(const ZQmodel *m) {
  const bool as_lp = m->NLPPam_ && m->NLPPam_->nlp_solve_as_lp;
  const bool nonlin = m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0;
  const bool q = m->nqc_nnz > 0, posd = m->nPOSD > 0, cones = m->ncones > 0;
  if (m->nvars == 0) return 0;
  if (m->ncons == 0 && !q && !cones && !posd && (!nonlin || as_lp)) return 0;
  if (as_lp || (!q && !posd && !cones && !nonlin)) return 0;
  if (nonlin) return ZQERR_NOT_SUPPORTED;
  if (cones) return 0;
  return -1;
}

}  // namespace

extern "C" ZQ_API int ZQcheckConvexity(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  std::free(model->mark_work);
  model->mark_work = nullptr;
  model->mark_work_len = 0;
  if (model->status == ZQ_STATUS_UNLOADED || !model->SplexPam_) {
    model->err_optim = ZQERR_MODEL_NOT_LOADED;
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  }
  model->err_optim = 0;
  const int c = classify(model);
  if (c >= 0) {
    model->err_optim = c;
    return c ? model_fail(model, c) : 0;
  }
  if (model->qc_gaps) compressQC(model);
  if (!model->sol) {
    if (int rc = ZQallocateSolution(model)) return model->err_optim = rc;
  }
  model->sol->solve_time = lt_get_realtime();
  SplexPam *sp = model->SplexPam_;
  lp_run_settings check_settings;  // the barrier checks convexity itself
  check_settings.ipm_check_convexity = -1;
  const run_settings_scope check_scope(model, check_settings);
  int r = 0;
  try {
    r = BarrierOptimizer(model, sp->lp_printlevel, run_lp_prelevel(model));
  } catch (const std::bad_alloc &) {
    r = ZQERR_OUT_OF_MEMORY;
  }
  if (model->err_optim == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  if (r == 0) return 0;
  model->err_optim = r;
  return r;
}
