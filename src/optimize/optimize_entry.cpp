// ZQoptimize: the one entry through which every continuous model is solved.
//
// It settles threads in the host's own call, hands the settings it overrides
// (presolve level of the low-memory route, interior-point threads) down to
// the routes in a call-scoped record, routes the model by its class and
// method, and closes every path the same way: error code, elapsed time and
// status recorded, the final progress callback and the summary. The model's
// parameters are never written, so nothing needs restoring.
#include <cstdlib>
#include <new>
#include <optional>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "optimize/decomposition.h"
#include "optimize/mosek.h"
#include "optimize/optimize.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kLowMemoryPresolveBit = 8192;
constexpr int kLinkBlocksNone = 2;  // total decomposition
constexpr int kNlpSolverMswGrg = 9;
constexpr int kNlpSolverIpopt = 10;

struct OptModelClass {
  int m, n;
  long long nqc, ncone, nposd, nnlp;
  bool linear() const { return nqc == 0 && ncone == 0 && nposd == 0 && nnlp == 0; }
};

OptModelClass opt_classify(const ZQmodel *model) {
  OptModelClass c;
  c.m = model->ncons;
  c.n = model->nvars;
  c.nqc = model->nqc_nnz;
  c.ncone = model->ncone_nnz;
  c.nposd = model->nPOSD;
  c.nnlp = static_cast<long long>(model->nnlp_nnz) + model->nnlp_obj_nnz;
  return c;
}

// Whether the routing below sends the model to the LP route (and not to the
// trivial optimizer or a nonlinear route).
bool opt_bound_for_lp_route(const OptModelClass &c, const NLPPam *np, int method) {
  if (c.n == 0) return false;
  if (method == OPT_METHOD_NLP && np->nlp_solver == kNlpSolverIpopt) return false;
  if (c.m == 0 && c.nqc == 0 && c.ncone == 0 && c.nposd == 0 &&
      (c.nnlp == 0 || np->nlp_solve_as_lp))
    return false;
  return c.linear() || np->nlp_solve_as_lp;
}

// Whether the host's call on a linear model leaves its orientation to the LP
// route: the solver decides it, the call runs the LP presolve, and the model
// goes to the LP route (not to a block decomposition, the trivial optimizer
// or the interior point of the nonlinear route).
bool opt_orient_in_lp_route(const ZQmodel *model, const OptModelClass &c, const NLPPam *np,
                            int method) {
  if (run_prob_to_solve(model) != 0 || run_lp_prelevel(model) <= 0) return false;
  if (run_decomposition_type(model) == kLinkBlocksNone) return false;
  return opt_bound_for_lp_route(c, np, method);
}

// A route whose solver is not part of this build answers 2029 and says why.
int opt_unavailable(ZQmodel *model, const char *what) {
  ZQlogmod(model, 1, "\nThe %s is not available in this build.", what);
  return ZQERR_NOT_SUPPORTED;
}

}  // namespace

bool opt_is_top_level(const ZQmodel *model) { return !model_in_any_solve_mode(model); }

int fn_compare_objrank(const void *a, const void *b) {
  const int ra = *static_cast<const int *>(a), rb = *static_cast<const int *>(b);
  return ra > rb ? 1 : (ra < rb ? -1 : 0);
}

extern "C" ZQ_API int ZQoptimize(ZQmodel *model, int method, int *status) {
  lt_time t0 = lt_get_realtime();
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_ || !model->NLPPam_ || !model->SolverPam_) {
    model->err_optim = ZQERR_MODEL_NOT_LOADED;
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  }
  SplexPam *sp = model->SplexPam_;
  NLPPam *np = model->NLPPam_;

  // What is saved at entry.
  cutpool *const saved_cutpool = model->mip->cutpool;
  const int saved_cuts_in_use = cp_cuts_in_use(model);
  const int entry_prelevel = run_lp_prelevel(model);
  int low_memory_mark = 0;
  // The settings this call hands down; installed once they are settled.
  lp_run_settings call_settings;
  std::optional<run_settings_scope> call_scope;

  if (entry_prelevel & kLowMemoryPresolveBit) {
    // The low-memory route uses the simplex's own LP presolve (its internal
    // switch, set for the call) instead of the continuous presolve.
    call_settings.lp_prelevel = 0;
    sp->prelp = 2;
    low_memory_mark = 2;
  }
  call_scope.emplace(model, call_settings);

  OptModelClass cls = opt_classify(model);
  const bool top = opt_is_top_level(model);
  int result = 0;
  bool interrupted = false;
  bool checks_passed = false;
  bool orient_in_route = false;

  try {
    // Codes outside the method table are refused on every route, the
    // concurrent run included.
    if (method < OPT_METHOD_FREE || method > OPT_METHOD_LAST) {
      ZQlogmod(model, 1, "\nMethod %d is not a method for this model.", method);
      result = ZQERR_BAD_SOLVER_TYPE;
      goto finish_checked;
    }
    // Thread settlement, only in the host's own call.
    if (top && !(np->nlp_solver == kNlpSolverMswGrg && cls.nnlp > 0)) {
      const int T = run_num_threads(model);
      int M = sp->multithread_mode;
      const int D = run_decomposition_type(model);
      const int ipm_t = sp->ipm_num_threads;
      if (D == kLinkBlocksNone) {
        if (cls.nqc > 0) {
          result = opt_unavailable(model, "total decomposition of a quadratic model");
          goto finish_checked;
        }
        if (T > 1) {
          if (M == -1) M = 2;
          if (M != 2) {
            ZQlogmod(model, 1,
                     "\nMultithreading mode %d cannot be combined with total decomposition.", M);
            result = ZQERR_NOT_SUPPORTED;
            goto finish_checked;
          }
        }
      }
      if (cls.nnlp > 0 && T > 1 && D != kLinkBlocksNone) {
        if (M == 2) {
          ZQlogmod(model, 1, "\nParallel-only mode needs total decomposition for this model.");
          result = ZQERR_NOT_SUPPORTED;
          goto finish_checked;
        }
        result = ZQI_optimizeGenericCC(model, method, status);
        goto finish_checked;
      }
      if (cls.linear() && (ipm_t > 1 || T > 1)) {
        if (method == OPT_METHOD_BARRIER) {
          if (M == 4) {
            ZQlogmod(model, 1, "\nConcurrent-only mode does not apply to the barrier method.");
            result = ZQERR_NOT_SUPPORTED;
            goto finish_checked;
          }
          call_settings.ipm_num_threads = T > ipm_t ? T : ipm_t;
        } else if (D != kLinkBlocksNone) {
          if (M == 2) {
            ZQlogmod(model, 1, "\nParallel-only mode needs total decomposition for this model.");
            result = ZQERR_NOT_SUPPORTED;
            goto finish_checked;
          }
          result = ZQI_optimizeGenericCC(model, method, status);
          goto finish_checked;
        }
      } else if ((cls.nqc > 0 || cls.ncone > 0 || cls.nposd > 0) && (ipm_t > 1 || T > 1)) {
        if (M == 4) {
          result = ZQI_optimizeGenericCC(model, method, status);
          goto finish_checked;
        }
        call_settings.ipm_num_threads = T;
      }
      if (call_settings.ipm_num_threads != kRunKeep) {
        call_scope.reset();
        call_scope.emplace(model, call_settings);
      }
    }

    // The method parameter replaces the free method.
    {
      const int pm = model->SolverPam_->solver_method;
      if (method == OPT_METHOD_FREE &&
          (pm == 1 || pm == 2 || pm == 3 || pm == 4 || pm == 6 || pm == 11))
        method = pm;
    }

    // The modification work array is scratch between calls.
    std::free(model->mark_work);
    model->mark_work = nullptr;
    model->mark_work_len = 0;

    // An unloaded model is refused; the exit gives back the parameters
    // changed so far.
    if (model->status == ZQ_STATUS_UNLOADED) {
      model->err_optim = ZQERR_MODEL_NOT_LOADED;
      result = model_fail(model, ZQERR_MODEL_NOT_LOADED);
      goto finish;
    }
    // A model bound for the LP route takes only the LP methods; checked
    // on every call, before the solution block is touched.
    if (opt_bound_for_lp_route(cls, np, method) && !opt_lp_method_known(method)) {
      ZQlogmod(model, 1, "\nMethod %d is not a method for this model.", method);
      result = ZQERR_BAD_SOLVER_TYPE;
      goto finish_checked;
    }
    checks_passed = true;
    model->err_optim = 0;
    // A relaxation inside a MIP search is solved with the pooled cuts.
    if (!saved_cuts_in_use && sp->inMIP) {
      const int rc = ZQuseCuts(model);
      model->err_optim = rc;
      if (rc) {
        result = rc;
        goto finish;
      }
      cls = opt_classify(model);
    }
    model->mip->cutpool = nullptr;

    // A fresh solution block state.
    if (status) *status = ZQ_STATUS_UNKNOWN;
    if (!model->sol) {
      if (int rc = ZQallocateSolution(model)) {
        model->err_optim = rc;
        result = rc;
        goto finish;
      }
    }
    {
      ZQsol *sol = model->sol;
      sol->model_status = ZQ_STATUS_UNKNOWN;
      model->rs_aux_count = 0;
      sol->solve_time = t0;
      if (sp->inNLPsub >= 0) {
        sol->method = 0;
        sol->bar_iter = sol->sim_iter = 0;
        sol->nfact_ok = sol->nfact_stb = sol->nfact = 0;
        if (sp->inNLPsub == 0 && !sp->inDual) {
          sol->nlp_iter = 0;
          opt_totals_zero(sol);
        }
      }
      sol->ipm_status = ZQ_STATUS_UNLOADED;
      if (sol->primal_status != ZQ_STATUS_UNLOADED)
        sol->primal_status = sol->dual_status = ZQ_STATUS_LOADED;
    }

    // Explicit dual and block decomposition. With the orientation left to
    // the solver and the LP presolve on, a model bound for the LP route is
    // oriented there, on what its presolve leaves: the explicit dual of a
    // tall model its presolve nearly empties can be far harder to solve.
    if (top && cls.linear()) {
      if (!model->acol_pos_rowcnt) setup_Acolpos(model);
      if (opt_orient_in_lp_route(model, cls, np, method)) {
        orient_in_route = true;
      } else if (ZQI_choose_orient(model, method) == 1) {
        result = ZQIoptimizeDual(model, method, status);
        goto finish_checked;
      }
    }
    if (sp->inNLPsub == 0 && !sp->inMIP && !model_in_gop(model) &&
        run_decomposition_type(model) == kLinkBlocksNone && cls.m > 0 && cls.n > 0) {
      int done = 0;
      result = zqi_solvelp_decomp(model, method, &done);
      if (result || done) goto finish_checked;
    }

    // Route by class.
    if ((cls.m == 0 && cls.nqc == 0 && cls.ncone == 0 && cls.nposd == 0 &&
         (cls.nnlp == 0 || np->nlp_solve_as_lp)) ||
        cls.n == 0) {
      result = ZQtrivialOptimizer(model);
    } else if (method == OPT_METHOD_NLP && np->nlp_solver == kNlpSolverIpopt) {
      result = opt_nlp_route(model, method);
    } else if (cls.linear() || np->nlp_solve_as_lp) {
      result = orient_in_route ? ZQoptimizeLPOriented(model, method) : ZQoptimizeLP(model, method);
      if (result == ZQERR_OUT_OF_MEMORY && entry_prelevel > 0 && low_memory_mark == 0) {
        // One more attempt without the presolve and its memory.
        lp_run_settings retry_settings;
        retry_settings.lp_prelevel = 0;
        const run_settings_scope retry_scope(model, retry_settings);
        low_memory_mark = 2;
        result =
            orient_in_route ? ZQoptimizeLPOriented(model, method) : ZQoptimizeLP(model, method);
        low_memory_mark = 0;
      }
    } else if (cls.nposd > 0 && (cls.nqc > 0 || cls.nnlp > 0)) {
      ZQlogmod(model, 1,
               "\nSemidefinite blocks cannot be combined with quadratic or nonlinear terms.");
      result = ZQERR_NOT_SUPPORTED;
    } else if (cls.nqc > 0) {
      // Quadratic models take the nonlinear route with any method: it sends
      // the barrier method to the interior point and refuses the simplex.
      result = opt_nlp_route(model, method);
    } else if (cls.nnlp > 0) {
      if (method == OPT_METHOD_FREE || method == OPT_METHOD_NLP) {
        const int s = np->nlp_solver;
        if (s == 4 || s == 5 || s == 7 || s == 8 || s == 9 || s == kNlpSolverIpopt)
          result = opt_nlp_route(model, method);
        else
          result = ZQERR_BAD_SOLVER_TYPE;
      } else {
        result = ZQERR_BAD_SOLVER_TYPE;
      }
    } else {
      // Cones or semidefinite blocks without nonlinear terms.
      if (model->qc_gaps) compressQC(model);
      if (method == OPT_METHOD_FREE || method == OPT_METHOD_BARRIER)
        result = opt_barrier_conic_route(model, top);
      else if (method == OPT_METHOD_NLP && cls.ncone == 0)
        result = opt_unavailable(model, "nonlinear route");
      else
        result = ZQERR_BAD_SOLVER_TYPE;
    }
  } catch (const std::bad_alloc &) {
    result = ZQERR_OUT_OF_MEMORY;
  }

finish_checked:
  checks_passed = true;
finish:
  // The call's settings go with it; the simplex's presolve switch is off
  // between calls.
  call_scope.reset();
  sp->prelp = 0;
  if (!checks_passed) return result;
  model->mip->cutpool = saved_cutpool;
  if (cp_cuts_in_use(model) != saved_cuts_in_use) ZQunuseCuts(model);
  if (interrupted || model->err_optim == ZQERR_USER_INTERRUPT) {
    model->err_optim = ZQERR_USER_INTERRUPT;
    result = ZQERR_USER_INTERRUPT;
  } else if (result) {
    model->err_optim = result;
    if (result == ZQERR_BAD_SOLVER_TYPE) model_fail(model, result);
  }
  if (model->sol) {
    lt_time now = lt_get_realtime();
    model->sol->solve_time = lt_diff_time(&now, &t0);
    if (status) *status = model->sol->model_status;
  }
  if (model->cb_progress && model->sol && !model->iisinfo && !model->iusinfo) {
    model->rs_end_of_solve = 1;
    if (timelapsed(model, t0, 11, top ? 1 : 0, -1.0) < 0) result = ZQERR_USER_INTERRUPT;
    model->rs_end_of_solve = 0;
  }
  if ((sp->lp_printlevel > 0 || model->NLPPam_->nlp_printlevel > 0) && model->cb_log_dispatch &&
      top) {
    model->cb_log_dispatch(model, "\n", model->cb_log_data);
    ZQI_DispSolStatsLP(model);
  }
  return result;
}
