// The concurrent run: several solution methods race on private copies of
// one model, each on its own thread. The first method that finishes with a
// solution wins; the others learn it at their next poll through their
// progress callback and stop. The winner's solution is installed in the
// model.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "model/model.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

// A status that ends a solve: a solution, or a proof that there is none.
bool opt_final_status(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_INFEASIBLE ||
         s == ZQ_STATUS_UNBOUNDED || s == ZQ_STATUS_INFORUNB;
}

// The methods that race for a linear model: the requested simplex method
// first, then the other one.
std::vector<int> opt_strategies(int method, int threads) {
  std::vector<int> out;
  if (method == OPT_METHOD_PSIMPLEX || method == OPT_METHOD_SPRINT)
    out = {method, OPT_METHOD_DSIMPLEX};
  else
    out = {OPT_METHOD_DSIMPLEX, OPT_METHOD_PSIMPLEX};
  if (threads < static_cast<int>(out.size())) out.resize(static_cast<size_t>(std::max(threads, 1)));
  return out;
}

// One racer: a quiet copy of the model that polls the race at every
// callback and counts as a concurrent strategy, so that its own optimize
// call neither settles threads nor comes back here.
ZQmodel *opt_make_racer(ZQmodel *model, opt_race *race, int *error) {
  ZQmodel *copy = ZQcopyModel(model, error);
  if (!copy) return nullptr;
  copy->cb_log = nullptr;
  copy->cb_log_dispatch = nullptr;
  copy->cb_progress_aux = nullptr;
  copy->SplexPam_->inConcurrent = 1;
  copy->SplexPam_->num_threads = 1;
  copy->SplexPam_->callbackfreq = 0;
  ZQsetCallback(copy, opt_race_poll, race);
  return copy;
}

}  // namespace

int opt_race_poll(ZQmodel *, int, void *race) {
  return static_cast<opt_race *>(race)->winner.load(std::memory_order_acquire) >= 0 ? 1 : 0;
}

int ZQI_optimizeGenericCC(ZQmodel *model, int method, int *status) {
  if (!model || !model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  SplexPam *sp = model->SplexPam_;
  const bool linear = model->nqc_nnz == 0 && model->ncone_nnz == 0 && model->nPOSD == 0 &&
                      model->nnlp_nnz == 0 && model->nnlp_obj_nnz == 0;
  const std::vector<int> methods = opt_strategies(method, run_num_threads(model));
  // Only linear models have more than one method to race here; anything
  // else, and a model that cannot be copied, is solved once, marked as a
  // concurrent strategy.
  auto solve_once = [&]() {
    lp_run_settings once;
    once.in_concurrent = 1;
    const run_settings_scope scope(model, once);
    return ZQoptimize(model, method, status);
  };
  if (!linear || methods.size() < 2 || model->ncons == 0 || model->nvars == 0) return solve_once();
  const int k = static_cast<int>(methods.size());
  opt_race race;
  std::vector<ZQmodel *> racers(static_cast<size_t>(k), nullptr);
  std::vector<int> results(static_cast<size_t>(k), ZQERR_USER_INTERRUPT);
  int rc = 0;
  for (int t = 0; t < k && !rc; ++t) racers[t] = opt_make_racer(model, &race, &rc);
  if (rc) {
    for (ZQmodel *&r : racers)
      if (r) ZQdeleteModel(&r);
    return solve_once();
  }
  {
#pragma omp parallel for schedule(static, 1) num_threads(k)
    for (int t = 0; t < k; ++t) {
      // A racer that starts after the race is decided has nothing to do.
      if (race.winner.load(std::memory_order_acquire) >= 0) continue;
      int s = ZQ_STATUS_UNKNOWN;
      results[t] = ZQoptimize(racers[t], methods[t], &s);
      int none = -1;
      if (results[t] == 0 && opt_final_status(s))
        race.winner.compare_exchange_strong(none, t, std::memory_order_acq_rel);
    }
    const int w = race.winner.load();
    if (w < 0) {
      // Nobody finished with a usable answer: the first method's outcome
      // stands for the call.
      rc = results[0] ? results[0] : ZQERR_NUMERIC_INSTABILITY;
      if (racers[0]->sol && model->sol) bnb_util_copy_sol(racers[0]->sol, model->sol, 1);
    } else {
      ZQmodel *win = racers[w];
      if (!model->sol) rc = ZQallocateSolution(model);
      if (!rc) {
        const lt_time start = model->sol->solve_time;
        rc = bnb_util_copy_sol(win->sol, model->sol, 1);
        model->sol->solve_time = start;
      }
      // A work record left from an earlier solve describes another basis.
      model_free_glp(model);
      if (!rc && sp->lp_printlevel > 0)
        ZQlogmod(model, 1, "\nConcurrent run: %s simplex finished first.",
                 methods[w] == OPT_METHOD_DSIMPLEX ? "dual" : "primal");
    }
  }
  for (ZQmodel *&r : racers)
    if (r) ZQdeleteModel(&r);
  if (status && model->sol) *status = model->sol->model_status;
  return rc;
}
