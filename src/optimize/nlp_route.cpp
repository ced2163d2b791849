// The nonlinear route of ZQoptimize: models with nonlinear terms, and
// quadratic models asked for the free or the nonlinear method, go to the
// local nonlinear solve for the solver choices 4 (free), 7 and 9 with at
// most one local search. Quadratic models are served to the solver through
// their own evaluation callbacks (installed for the solve and removed
// after). Solver 5 is the least-squares fit, solver 9 with more than one
// local search the multistart search, solver 10 Ipopt (loaded at run time;
// the model goes to it as it stands), solver 8 successive linear
// programming. A local infeasibility or numerical error without presolve is solved once
// more with the nonlinear presolve on. With
// the nonlinear presolve on, a nonlinear model is presolved, its reduced
// model solved through the mapped evaluator and the result postsolved;
// quadratic models are solved as they stand.
#include <cstdlib>
#include <new>
#include <vector>

#include "ext/xsolver/ipopt.h"
#include "nlp/lsq.h"
#include "nlp/msw.h"
#include "nlp/nlp.h"
#include "nlp/presolve_eval.h"
#include "nlp/slp.h"
#include "nlp/qp_eval.h"
#include "optimize/mosek.h"
#include "optimize/optimize.h"
#include "presolve/cont/cont_presolve.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kRetryPresolveLevel = 126;  // presolve level of the second attempt

// The local solve by the kit (solver codes 4, 7, and 9 with one search).
int local_solve(ZQmodel *m) {
  if (m->NLPPam_->nlp_conopt_ver < 3) return ZQERR_BAD_SOLVER_TYPE;
  int warm = 0, pass = 0, failed = 0;
  return conopt_slp2con3(m, 0, nullptr, &warm, &pass, &failed);
}

int solve_by_code(ZQmodel *m, int code) {
  switch (code) {
    case 4:
    case 7:
      m->sol->method = 8;
      return local_solve(m);
    case 9:
      m->sol->method = 8;
      if (m->NLPPam_->nlp_maxlocalsearch == 1) return local_solve(m);
      if (m->NLPPam_->nlp_maxlocalsearch < 1) return ZQERR_BAD_SOLVER_TYPE;
      return conopt_mswopt(m);
    case 8: return slp_solve(m, nullptr);
    case 5:
      m->sol->method = 6;
      return lsq_solve(m, nullptr);
    case 10: return zqi_ipopt_solve(m, nullptr);
    default: return ZQERR_BAD_SOLVER_TYPE;
  }
}

// After a solve that left no optimum: slacks of the point, closing poll.
int after_solve(ZQmodel *m, int code, int r) {
  ZQsol *sol = m->sol;
  const int ps = sol->primal_status;
  if (r || !(ps == 3 || ps == 4 || ps == 5 || ps == 6 || ps == 9) ||
      !m->SplexPam_->solver_iusol)
    return r;
  int scratch = 0;
  ZQcalSlacks(m, sol->x, sol->slack, &scratch, 0, 0);
  if (!m->cb_progress) return 0;
  m->rs_end_of_solve = 1;
  m->cb_access = m->cb_access_mode;
  const int loc = code == 9 ? 13 : 4;
  if (timelapsed(m, sol->solve_time, loc, 1, -1.0) != 0) r = ZQERR_USER_INTERRUPT;
  m->cb_access = 0;
  m->rs_end_of_solve = 0;
  return r;
}

// The reduced model's start point: the model's own carried forward.
void reduced_start(ZQmodel *m, ZQmodel *child, const NlpPresolveMap &map) {
  if (!m->var_start) return;
  std::vector<double> s(m->ncons + 1, 0.0), xr(child->nvars + 1, 0.0);
  int errors = 0;
  ZQcalSlacks(m, m->var_start, s.data(), &errors, 0, 0);
  if (genpre_use_pre_stack_red_x(&map, xr.data(), m->var_start, s.data()))
    ZQloadVarStartPoint(child, xr.data());
}

// The presolve, the solve of the reduced model through the mapped
// evaluator, and the postsolve. A reduced model that cannot be evaluated
// that way (a nonlinear row removed) and a presolve that reduced nothing
// leave the model to be solved as it stands (*whole = true).
int solve_reduced(ZQmodel *m, int code, int level, bool *whole) {
  *whole = true;
  auto *rec = static_cast<cont_poststack *>(std::calloc(1, sizeof(cont_poststack)));
  if (!rec) return ZQERR_OUT_OF_MEMORY;
  ZQmodel *child = nullptr;
  auto cleanup = [&](int rc) {
    if (child) ZQdeleteModel(&child);
    cont_poststack_free(rec);
    std::free(rec);
    return rc;
  };
  const SplexPam *sp = m->SplexPam_;
  const double timlmt = run_solver_timlmt(m);
  int s = 0;
  int rc = gen_pre(m, &child, rec, level, sp->solver_pre_elim_fill, m->NLPPam_->nlp_printlevel,
                   timlmt, &s, 1, 1, 1, 1, 0);
  if (rc) return cleanup(rc);
  if (s < 0 && !sp->solver_iusol) {
    *whole = false;
    m->sol->model_status = s == -1 ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_INFORUNB;
    m->sol->method = -1;
    return cleanup(0);
  }
  NlpPresolveMap map;
  if (s != 1 || !child || !nlp_presolve_map_build(&map, m, rec)) return cleanup(0);
  rc = nlp_presolve_attach(&map, child);
  if (rc == ZQERR_NOT_SUPPORTED) return cleanup(0);
  *whole = false;
  if (rc) return cleanup(rc);
  if (!child->sol)
    if (int e = ZQallocateSolution(child)) return cleanup(e);
  child->sol->solve_time = m->sol->solve_time;
  reduced_start(m, child, map);
  rc = do_the_nlp_opt(child, code, level);
  if (rc) {
    m->sol->model_status = child->sol->model_status;
    return cleanup(rc);
  }
  rc = genpre_postsolv_prob(child, m, rec, 0);
  if (!rc) {
    // The postsolve measures the point by the linear data: the model's own
    // functions give its slacks and objective.
    ZQsol *sol = m->sol;
    int errors = 0;
    ZQcalSlacks(m, sol->x, sol->slack, &errors, 0, 0);
    sol->pinfeas = do_slack_feas2(m, sol->slack, nullptr);
    sol->pobj = sol->dobj = ZQcalObjective(m, sol->x, &errors);
  }
  return cleanup(rc);
}

// The solve with the presolve level of the model's class. Quadratic models
// are solved as they stand.
int nlp_presolve_route(ZQmodel *m, int code) {
  const bool quad = m->nqc_nnz > 0 || m->ncone_nnz > 0;
  int level = quad ? 0 : code == 8 ? 0 : run_nlp_prelevel(m);
  if (m->parent && !m->SplexPam_->inMultistart) level = 0;
  if (level < 1 || m->SplexPam_->inMIP || m->nPOSD > 0) return do_the_nlp_opt(m, code, 0);
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  try {
    bool whole = true;
    const int rc = solve_reduced(m, code, level, &whole);
    if (rc || !whole) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return do_the_nlp_opt(m, code, 0);
}

}  // namespace

int do_the_nlp_opt(ZQmodel *m, int code, int) {
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  if (m->nPOSD > 0) return ZQERR_BAD_SOLVER_TYPE;
  const bool quadratic = m->nqc_nnz > 0;
  if (quadratic) {
    // The quadratic routes value the model from its quadratic blocks and
    // linear data alone: terms only the host's evaluator values would be
    // dropped without a word, so such a model is refused.
    if (m->nnlp_nnz + m->nnlp_obj_nnz > 0) {
      ZQlogmod(m, 1,
               "\nQuadratic data beside evaluator-valued rows or objective terms is not "
               "supported by the nonlinear solvers.");
      return ZQERR_NOT_SUPPORTED;
    }
    if (m->qc_gaps) compressQC(m);
    if (code == 3) return opt_barrier_conic_route(m, opt_is_top_level(m));
    if (code == 4) code = 7;
    if (code != 7 && code != 9 && code != 10) return ZQERR_BAD_SOLVER_TYPE;
    if ((code == 7 || code == 9) && m->ncone_nnz > 0) return ZQERR_BAD_SOLVER_TYPE;
    QpEval eval;
    if (int rc = qp_eval_build(m, &eval)) return rc;
    QpCallbackGuard guard(m, &eval);
    return after_solve(m, code, solve_by_code(m, code));
  }
  return after_solve(m, code, solve_by_code(m, code));
}

int opt_nlp_route(ZQmodel *m, int method) {
  NLPPam *np = m->NLPPam_;
  const int code = (method == OPT_METHOD_FREE || method == OPT_METHOD_NLP) ? np->nlp_solver
                                                                           : method;
  // Ipopt takes the model as it stands, without the nonlinear presolve.
  if (code == 10) return do_the_nlp_opt(m, code, 0);
  const int kept = run_nlp_prelevel(m);
  int r = nlp_presolve_route(m, code);
  const int ps = m->sol ? m->sol->primal_status : 0;
  // A local infeasibility or a numerical error without presolve: once more
  // with the presolve on (quadratic models are not presolved here, so a
  // second solve would repeat the first).
  if (r == 0 && !m->SplexPam_->inMultistart && kept == 0 && (ps == 9 || ps == 11) &&
      m->nqc_nnz == 0 && m->ncone_nnz == 0) {
    if (np->nlp_printlevel > 4) {
      ZQlogmod(m, 1, "\nWARNING: Model status is ZQ_STATUS_NUMERICAL_ERROR.");
      ZQlogmod(m, 1, "\nWARNING: Resolving with NLP presolver turned on");
    }
    // The retry's presolve level is handed down; the model's stays.
    lp_run_settings retry;
    retry.nlp_prelevel = kRetryPresolveLevel;
    const run_settings_scope scope(m, retry);
    r = nlp_presolve_route(m, code);
  }
  return r;
}
