// The front door of every mixed-integer solve: ZQsolveMIP settles how many
// threads the MIP may use, routes to an external back end, the concurrent
// solver or the serial path, and runs the objective-pool pass afterwards;
// ZQsolveMIPSerial clears the previous result and runs the library's own
// serial driver. Also ZQbnbSolve (solve, then write the solution report) and
// ZQsetParModel (the reference model of parameter-file loads).
//
// The thread count is local to one call: ZQ_IPARAM_MIP_NUM_THREADS may be
// raised for the length of the solve and is always put back.
#include "env/env.h"
#include "env/param_records.h"
#include "io/solution_files.h"
#include "model/results.h"
#include "mip/data/lpdata_classify.h"
#include "mip/entry/mip_entry.h"
#include "mip/mip_state.h"
#include "nlp/slp.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr int kNotRead = -99;
constexpr int kLinkBlocksNone = 2;
constexpr int kNoLpBarrier = 32;
constexpr int kNlpSolverSlp = 8;

// Solve-context marks that keep a solve nested inside another solver off
// the concurrent path.
bool nested_solve(const ZQmodel *m) {
  const SplexPam *s = m->SplexPam_;
  return s->inMIP || s->inSBD || s->inStochastic || s->inBNP || model_in_gop(m);
}

// Keys of the objective attributes of a pool entry.
constexpr int kKeyRank = 11073, kKeyWeight = 11074, kKeySense = 11075, kKeyRelTol = 11076,
              kKeyAbsTol = 11077;

double pool_attr(ZQmodel *m, int i, int key) {
  double v = 0;
  ZQgetObjPoolParam(m, i, key, &v);
  return v;
}

void log_objective_pool(ZQmodel *m) {
  const KKT *pool = m->kkt_objpool_mip;
  if (!pool || !pool->objlist || m->BandBPam_->mip_printlevel <= 0) return;
  const int n = pool->objlist->nentries;
  ZQlogmod(m, 1, "\n");
  ZQlogmod(m, 1, "\nOptimizing a pool of %d objective functions", n);
  for (int i = 0; i < n; ++i) {
    const double rank = pool_attr(m, i, kKeyRank);
    ZQlogmod(m, 1, "\nlex-obj: %d, rank:%d, wgt:%g, abstol:%g, reltol:%g, sense:%d", i,
             rank >= 2147483647.0 ? -1 : static_cast<int>(rank), pool_attr(m, i, kKeyWeight),
             pool_attr(m, i, kKeyAbsTol), pool_attr(m, i, kKeyRelTol),
             static_cast<int>(pool_attr(m, i, kKeySense)));
  }
}

// The concurrent path: copies of the model race under their strategies.
int solve_mip_concurrent(ZQmodel *model, int *status) { return ZQsolveMIPCC(model, status); }

int route(ZQmodel *model, int *status, int mode, int threads) {
  if (zqi_xsolve_get_mip_vendor(model)) return zqi_xsolve_mip(model, status);
  ZQI_DisplayEnabledCutTypes(model);
  if ((mode == 3 || mode == 4) && threads >= 2) return solve_mip_concurrent(model, status);
  return ZQsolveMIPSerial(model, status);
}

}  // namespace

extern "C" ZQ_API int ZQsolveMIP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_ || !model->BandBPam_) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  SplexPam *sp = model->SplexPam_;
  BandBPam *bp = model->BandBPam_;
  const int mip_threads = bp->mip_num_threads;
  int threads = sp->num_threads;
  int mode = sp->multithread_mode;
  if (sp->decomposition_type == kLinkBlocksNone) mode = 2;
  if (mip_threads > 1)
    threads = mip_threads;
  else if (threads > 1 && mode != 0)
    bp->mip_num_threads = threads;
  if (nested_solve(model)) threads = 1;
  log_objective_pool(model);
  // Readers of the MIP summary see the search's current values while it
  // runs and the solution block's once it has ended.
  if (model->mip) model->mip->rs_mip_final_flag = 0;
  int result = route(model, status, mode, threads);
  // The pass runs over a filed objective list only (a pool that merely
  // holds solutions has none to optimise).
  const KKT *pool = model->kkt_objpool_mip;
  if (pool && pool->objlist && pool->objlist->nentries > 0)
    result = zqi_mip_pool_pass(model, result);
  if (mip_threads != kNotRead) bp->mip_num_threads = mip_threads;
  if (model->mip) model->mip->rs_mip_final_flag = 1;
  // The scaler's stored runs, the kept solver record and the column
  // classification memo of this solve go with it (a nested solve leaves
  // them to the solve around it).
  if (!nested_solve(model)) {
    hyb_scaler_forget();
    glp_bridge_spare_forget();
    lpdata_colcla_forget();
  }
  return result;
}

extern "C" ZQ_API int ZQsolveMIPSerial(ZQmodel *model, int *status) {
  const lt_time start = lt_get_realtime();
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_ || !model->BandBPam_ || !model->NLPPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  // ZQ_MIP_MODE_NO_LP_BARRIER keeps the barrier out of every relaxation of
  // this solve: the environment's switch is off for the call.
  ZQenv *env = model->env;
  int barrier_saved = -1;
  if (env && (model->BandBPam_->mip_general_mode & kNoLpBarrier)) {
    barrier_saved = env->barrierAllowed;
    env->barrierAllowed = 0;
  }
  model->stop_flag = 0;
  if (model->mip) model->mip->rs_mip_final_flag = 0;
  int result = 0;
  if (model->status == ZQ_STATUS_UNLOADED) {
    result = model_fail(model, ZQERR_MODEL_NOT_LOADED);
  } else if (model->NLPPam_->nlp_solver == kNlpSolverSlp) {
    result = slp_solve(model, status);
    if (result) model_fail(model, result);
  } else {
    // The dual, reduced-cost and basis arrays of an earlier result go.
    if (model->mipsol) result = ZQmipreallocateSolution(model);
    if (ZQmipsol *s = model->mipsol) {
      s->lp_count = s->branch_count = s->active_nodes = 0;
      s->sim_iter = s->bar_iter = s->nlp_iter = 0;
      s->nfact_ok = s->nfact_stb = s->nfact = 0;
    }
    if (status) *status = ZQ_STATUS_UNKNOWN;
    ZQfreeSolverMemory(model);
    if (!result)
      result = zqi_xsolve_get_mip_vendor(model) ? zqi_xsolve_mip(model, status)
                                                : ZQsolveMIP2(model, status, start, 1);
  }
  if (env && barrier_saved >= 0) env->barrierAllowed = barrier_saved;
  model->stop_flag = 0;
  if (model->mip) model->mip->rs_mip_final_flag = 1;
  return result;
}

extern "C" ZQ_API int ZQbnbSolve(ZQmodel *model, const char *path) {
  // The report's path is checked before the solve: a call that cannot
  // write its report does no work.
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  const int rc = ZQsolveMIP(model, nullptr);
  if (rc) return rc;
  return ZQwriteSolution(model, path);
}

extern "C" ZQ_API int ZQsetParModel(ZQmodel *model, ZQmodel *reference) {
  if (!model || !reference) return ZQERR_ILLEGAL_NULL_POINTER;
  model->ref_model = reference;
  return 0;
}
