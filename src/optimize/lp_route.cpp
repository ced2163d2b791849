// The LP route: one linear solve through the simplex driver, with the retry
// ladder that switches scaling and warm starts when the outcome is
// numerically doubtful, and the acceptance tests of residual infeasibility.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "model/results.h"
#include "model/run_settings.h"
#include "optimize/mosek.h"
#include "optimize/optimize.h"
#include "presolve/cont/cont_presolve.h"
#include "simplex/glp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kEps52 = 2.220446049250313e-16;  // 2^-52

// One rung of the ladder: scaling mode, restart flag and its warning.
struct OptLadderRung {
  int scale;
  int restart;
  const char *warning;
};
constexpr OptLadderRung kLadder[4] = {
    {0, 0, "\nWarning: scaling off, warm-start on"},
    {1, 0, "\nWarning: scaling on, warm-start on"},
    {1, 1, "\nWarning: scaling on, warm-start off"},
    {0, 1, "\nWarning: scaling off, warm-start off"},
};

int opt_lp_printlevel(const ZQmodel *model) {
  return model->SplexPam_ ? model->SplexPam_->lp_printlevel : 0;
}

// Warnings of the route go to the model log at level 1 when the LP print
// level asks for them.
#define OPT_WARN(model, ...)                                             \
  do {                                                                   \
    if (opt_lp_printlevel(model) > 0) ZQlogmod((model), 1, __VA_ARGS__); \
  } while (0)

void opt_log_direct(ZQmodel *model, const char *text) {
  if (opt_lp_printlevel(model) > 0 && model->cb_log_dispatch)
    model->cb_log_dispatch(model, text, model->cb_log_data);
}

// An unbounded outcome tells the host that feasible points of unlimited
// improvement exist. A claim whose point misses the feasibility tolerance
// has not shown that any feasible point exists: it is reported as
// infeasible or unbounded (which IUSOL then settles).
void opt_unbounded_needs_feasibility(ZQmodel *model) {
  ZQsol *sol = model->sol;
  if (!sol || sol->model_status != ZQ_STATUS_UNBOUNDED) return;
  const double feastol = run_solver_feastol(model);
  if (sol->pinfeas <= 10 * feastol) return;
  OPT_WARN(model, "\nWarning: unbounded direction from an infeasible point (ppfeas=%12.6e)",
           sol->pinfeas);
  sol->model_status = ZQ_STATUS_INFORUNB;
  if (sol->primal_status == ZQ_STATUS_UNBOUNDED) sol->primal_status = ZQ_STATUS_INFORUNB;
}

// Outcomes of an interior-point LP solve that the simplex takes over: any
// failure other than the host's own limits, an interrupt or a lack of
// memory. A solve through an installed external solver keeps its answer.
bool opt_barrier_stopped_short(const ZQmodel *model, int r) {
  if (model->SplexPam_->splex_use_external) return false;
  switch (r) {
    case 0:
    case ZQERR_OUT_OF_MEMORY:
    case ZQERR_USER_INTERRUPT:
    case ZQERR_TIME_LIMIT:
    case ZQERR_ITER_LIMIT:
      return false;
    default:
      return true;
  }
}

int opt_run_simplex(ZQmodel *model, int m) {
  if (glp *g = model->glp_) {
    // A resident record counts this solve from zero and carries the
    // iterations of the call's earlier attempts.
    g->iter = 0;
    g->iterbase = model->sol ? model->sol->run_sim_iter : 0.0;
    return ZQsplexReoptimize(model, m);
  }
  return ZQsplexOptimize(model, m);
}

// The warnings that come with an event before the rung's own line.
void opt_event_warning(ZQmodel *model, int event, double pinf, double dinf, bool scaled) {
  switch (event) {
    case 6:
      OPT_WARN(model, "\nWarning: initial basis singular,\nWarning: crashing a new basis...");
      break;
    case 1:
      OPT_WARN(model, "\nWarning: numerical instability,\nWarning: optimizing unscaled model...");
      break;
    case 2:
      OPT_WARN(model,
               "\nWarning: numerical instability,\nWarning: optimizing model using another "
               "method...");
      break;
    case 3:
      if (scaled)
        OPT_WARN(model, "\nWarning: descaled solution is not primal feasible (ppfeas=%12.6e)",
                 pinf);
      else
        OPT_WARN(model,
                 "\nWarning: solution to the original model is not primal feasible (ppfeas=%12.6e)",
                 pinf);
      OPT_WARN(model, "\nWarning: optimizing unscaled model...");
      break;
    case 4:
      if (scaled) {
        OPT_WARN(model, "\nWarning: descaled solution is not dual feasible (ddfeas=%12.6e)", dinf);
        OPT_WARN(model, "\nWarning: optimizing unscaled model...");
      } else {
        OPT_WARN(model,
                 "\nWarning: solution to the original model is not dual feasible (ddfeas=%12.6e)",
                 dinf);
        OPT_WARN(model, "\nWarning: reoptimizing model...");
      }
      break;
    case 7:
      OPT_WARN(model, "\nWarning: descaled cutoff solution is not dual feasible (ddfeas=%12.6e)",
               dinf);
      OPT_WARN(model, "\nWarning: optimizing unscaled model...");
      break;
    default:
      break;
  }
}

}  // namespace

int zqi_accept_priminf(ZQmodel *model) {
  const double T = run_solver_feastol(model);
  const ZQsol *sol = model->sol;
  double kappa, pmax, prel;
  if (model->glp_) {
    kappa = model->glp_->cond1est;
    pmax = prel = model->glp_->maxpinf;
  } else {
    kappa = 0;
    pmax = prel = sol ? sol->pinfeas : 0;
  }
  const double F = std::max(T, 0.0);
  if (prel > std::max(F, 10 * T) && pmax > std::max(kappa * kEps52, F)) return 0;
  OPT_WARN(model, "\nWarning: accepting primal infeasibility (%12.6e), condest=%.8e", prel, kappa);
  return 1;
}

int zqi_accept_dualinf(ZQmodel *model) {
  const double T = run_solver_opttol(model);
  const ZQsol *sol = model->sol;
  double kappa, dmax, drel, z, y;
  int r;
  if (model->glp_) {
    const glp *g = model->glp_;
    kappa = g->cond1est;
    dmax = drel = g->maxdinf;
    z = g->objval;
    y = 0;
    r = g->m;
  } else {
    kappa = T > 0 ? 1 / T : 0;
    dmax = drel = sol ? sol->dinfeas : 0;
    z = sol ? sol->pobj : 0;
    y = 0;
    if (sol && sol->y)
      for (int i = 0; i < model->ncons; ++i) y = std::max(y, std::fabs(sol->y[i]));
    r = model->ncons;
  }
  const double F = std::max(T, 0.0);
  const double c = 10 * std::max(kappa * kEps52, F);
  const double yterm = r > 0 ? y * T / r : 0;
  if (drel > std::max(F, 10 * T) && drel > c && dmax > c && dmax > std::fabs(z) * kEps52 &&
      dmax > yterm)
    return 0;
  OPT_WARN(model, "\nWarning: accepting dual infeasibility (%12.6e), condest=%.8e, ynorm=%.8e",
           drel, kappa, y);
  return 1;
}

int check_basis_glp(ZQmodel *model) {
  const glp *g = model->glp_;
  if (!g || !model->sol || !g->cbas) return 1;
  // Structural columns only: a basic entry must be basic in the record and a
  // nonbasic entry must sit at the same bound (or the flipped one).
  const ZQsol *sol = model->sol;
  const int n = std::min(model->nvars, g->n);
  int errors = 0, k = 0;
  for (int j = 0; j < n && !errors; ++j) {
    const int s = sol->cbas[j], w = g->cbas[j];
    const bool flipped = g->cflip && g->cflip[j];
    if (s >= 0) {
      if (k >= g->m) break;
      ++k;
      if (w < 0) ++errors;
    } else if (s == ZQ_BASTYPE_ATLO) {
      if (!(w == -1 || (flipped && w == -2))) ++errors;
    } else if (s == ZQ_BASTYPE_ATUP) {
      if (!(w == -2 || (flipped && w == -1))) ++errors;
    } else if (s == ZQ_BASTYPE_FNUL) {
      if (w != -3) ++errors;
    } else if (s < ZQ_BASTYPE_SBAS) {
      break;
    }
  }
  if (errors) {
    ZQlogmod(model, 0, "\nWarning: check_basis_glp failed (#errors=%d, k=%d, n_cons=%d, m=%d) ",
             errors, k, model->ncons, g->m);
    return 0;
  }
  return 1;
}

int do_the_event_check(ZQmodel *model, int r, void *scratch) {
  (void)scratch;
  const glp *g = model->glp_;
  if (!g || !model->sol) return 0;
  const double feastol = run_solver_feastol(model), opttol = run_solver_opttol(model);
  const double pinf = g->maxpinf, dinf = g->maxdinf;
  const int pst = model->sol->primal_status;
  const bool scaled = g->scale > 0;
  int event = 0;
  if (g->iter == 0 && r == ZQERR_NUMERIC_INSTABILITY) {
    event = 6;
  } else if (!scaled) {
    if (r == ZQERR_NUMERIC_INSTABILITY) {
      event = 2;
    } else if (g->scale == 0 && pst == ZQ_STATUS_BASIC_OPTIMAL) {
      if (pinf > 10 * feastol && !zqi_accept_priminf(model))
        return opt_event_warning(model, 3, pinf, dinf, false), 3;
      if (pinf > 10 * feastol) return 0;
      if (dinf > 10 * opttol && !zqi_accept_dualinf(model))
        return opt_event_warning(model, 4, pinf, dinf, false), 4;
      if (dinf > 10 * opttol) return 0;
    }
  } else {
    if (r == ZQERR_NUMERIC_INSTABILITY) {
      event = 1;
    } else if (pst == ZQ_STATUS_BASIC_OPTIMAL) {
      if (pinf > 10 * feastol && !zqi_accept_priminf(model))
        return opt_event_warning(model, 3, pinf, dinf, true), 3;
      if (pinf > 10 * feastol) return 0;
      if (dinf > 10 * opttol && !zqi_accept_dualinf(model))
        return opt_event_warning(model, 4, pinf, dinf, true), 4;
      if (dinf > 10 * opttol) return 0;
    } else if (pst == ZQ_STATUS_CUTOFF) {
      if (dinf > 10 * opttol && !zqi_accept_dualinf(model))
        return opt_event_warning(model, 7, pinf, dinf, true), 7;
      if (dinf > 10 * opttol) return 0;
    } else if (pst == ZQ_STATUS_INFEASIBLE) {
      if (pinf < feastol) {
        OPT_WARN(model,
                 "\nWarning: descaled solution is primal feasible (ppfeas=%12.6e, ddfeas=%12.6e),"
                 "\nWarning: optimizing unscaled model...",
                 pinf, dinf);
        return 5;
      }
      const double kappa = std::max(g->cond1est, 1e-300);
      const double near =
          std::pow(10.0, std::min(-1.0, std::floor(std::log10(kappa * kEps52)) + 1));
      if (pinf < near) {
        OPT_WARN(model,
                 "\nWarning: scaled solution is near (primal) feasible (ppfeas=%12.6e, "
                 "ddfeas=%12.6e),\nWarning: optimizing unscaled model...",
                 pinf, dinf);
        return 5;
      }
    }
  }
  if (event) {
    opt_event_warning(model, event, pinf, dinf, scaled);
    return event;
  }
  OPT_WARN(model, "\n");
  return 0;
}

namespace {

// Whether the solution block holds a basis of the model as it stands now.
bool opt_sol_basis_usable(const ZQmodel *model) {
  const ZQsol *s = model->sol;
  if (!s || !s->cbas || !s->rbas) return false;
  if (s->basic_status != ZQ_STATUS_BASIC_OPTIMAL && s->basic_status != ZQ_STATUS_LOADED)
    return false;
  return s->ncols_alloc >= model->nvars && s->nrows_alloc >= model->ncons;
}

// Builds a work record for the model and starts it from the basis in the
// solution block, so that a re-solve after an edit (or from a loaded basis)
// needs only the pivots the change calls for. A basis that does not fit the
// model leaves no record behind: the solve then starts cold.
int opt_warm_record_from_sol(ZQmodel *model) {
  int err = 0;
  glp *g = spx_lpini_model(model, &err);
  if (!g) return err ? err : ZQERR_OUT_OF_MEMORY;
  if (g->n != model->nvars || g->m != model->ncons) {
    freeglp(g);
    return 0;
  }
  int nb = 0;
  const ZQsol *s = model->sol;
  const int rc = zqi_load_basis(g, s->rbas, model->ncons, s->cbas, model->nvars, &nb);
  if (rc || nb != g->m) {
    freeglp(g);
    return 0;
  }
  g->nobasis = 0;
  g->tstart = lt_get_realtime();
  model->glp_ = g;
  return 0;
}

}  // namespace

int pick_imethod_lp(ZQmodel *model, int event, int method, int *chosen) {
  const SplexPam *sp = model->SplexPam_;
  const bool have_record = model->glp_ != nullptr;
  if (method == OPT_METHOD_FREE) {
    if (model_in_iis(model) && model->iisinfo)
      method = have_record ? OPT_METHOD_DSIMPLEX : OPT_METHOD_PSIMPLEX;
    else
      method = OPT_METHOD_DSIMPLEX;
  }
  // A cold start drops whatever is resident; a warm start keeps it, or
  // builds one from the basis the solution block holds.
  if (sp->solver_restart && have_record) ZQfreeSolverMemory(model);
  if (!sp->solver_restart && !model->glp_ && opt_sol_basis_usable(model) && model->ncons > 0 &&
      model->nvars > 0) {
    if (int rc = opt_warm_record_from_sol(model)) return rc;
  }
  if (event > 0) {
    const ZQsol *sol = model->sol;
    if (!sol)
      method = event == 4 ? OPT_METHOD_PSIMPLEX : OPT_METHOD_DSIMPLEX;
    else if (sol->pinfeas >= run_solver_feastol(model))
      method = sol->dinfeas < sp->solver_opttol ? OPT_METHOD_DSIMPLEX : OPT_METHOD_PSIMPLEX;
    else
      method = OPT_METHOD_PSIMPLEX;
  }
  *chosen = method;
  return 0;
}

bool opt_lp_method_known(int method) {
  return method == OPT_METHOD_FREE || method == OPT_METHOD_PSIMPLEX ||
         method == OPT_METHOD_DSIMPLEX || method == OPT_METHOD_BARRIER ||
         method == OPT_METHOD_SPRINT;
}

int ydo_the_lp_opt(ZQmodel *model, int method) {
  if (!model || !model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncons == 0 || model->nvars == 0) return ZQtrivialOptimizer(model);
  SplexPam *sp = model->SplexPam_;
  const bool top = opt_is_top_level(model);
  if (method == OPT_METHOD_BARRIER) {
    const int rb = opt_barrier_lp_step(model);
    if (!opt_barrier_stopped_short(model, rb)) return rb;
    // The interior point could not finish (it stalled, or its basis
    // identification found no basis): the simplex solves the model, from
    // the crossover's basis when one was loaded.
    OPT_WARN(model,
             "\nWarning: the barrier stopped short (error %d),\nWarning: optimizing model "
             "using the simplex...",
             rb);
    model->err_optim = 0;
    if (ZQsol *sol = model->sol) sol->primal_status = sol->model_status = ZQ_STATUS_UNKNOWN;
    method = OPT_METHOD_FREE;
  }
  if (!opt_lp_method_known(method)) return ZQERR_BAD_SOLVER_TYPE;

  sp->inLP = 1;
  int m = 0;
  if (int rc = pick_imethod_lp(model, -1, method, &m)) {
    sp->inLP = 0;
    return rc;
  }
  if (!model->sol) {
    if (int rc = ZQallocateSolution(model)) {
      sp->inLP = 0;
      return rc;
    }
  }
  const int requested = method;
  sp->solver_restart = 0;
  if (sp->splex_use_external) {
    model->sol->method = m + 1;
    const int r = opt_external_lp_step(model, m, requested);
    sp->inLP = 0;
    return r;
  }
  // The driver runs method 11 as the primal with sifting.
  int r = opt_run_simplex(model, m);
  if (model->sol) model->sol->method = (m == OPT_METHOD_SPRINT ? OPT_METHOD_PSIMPLEX : m) + 1;
  if (r == ZQERR_OUT_OF_MEMORY) {
    sp->inLP = 0;
    return r;
  }
  int event = do_the_event_check(model, r, nullptr);
  // Each retry runs with the scaling of its rung, handed to the work record
  // builds of this call; the model's own scaling parameter stays as it is.
  std::optional<run_settings_scope> rung_scope;
  // A call whose settings hand it the cutoff switch gets the ladder's switch
  // in its rung scopes; otherwise the switch stays on the parameters as the
  // ladder's outcome.
  const bool cutoff_steered = run_steers_cutoff(model);
  bool cutoff_on = false;
  for (int k = 0; k < 4 && event != 0; ++k) {
    ZQsol *sol = model->sol;
    if (sol) {
      // The failed attempt's counts go to the call's running totals.
      if (glp *g = model->glp_) {
        sol->run_sim_iter += g->iter;
        update_lufact_count(model, g);
        update_lubase_count(model, g);
      }
      sol->primal_status = sol->model_status = ZQ_STATUS_UNKNOWN;
    }
    lp_run_settings rung_settings;
    rung_settings.lp_scale = -1;
    if (cutoff_on) rung_settings.solver_usecutoffval = 1;
    sp->solver_restart = 0;
    bool last = false;
    if (event == 2 || event == 6) {
      ZQfreeSolverMemory(model);
      sp->solver_restart = 1;
      rung_scope.reset();
      rung_scope.emplace(model, rung_settings);
      pick_imethod_lp(model, event, m, &m);
      last = event == 2;
    } else {
      ZQfreeSolverMemory(model);
      const OptLadderRung &rung = kLadder[k];
      rung_settings.lp_scale = rung.scale;
      if (k == 0 && event == 7) {
        cutoff_on = cutoff_steered;
        if (cutoff_steered) rung_settings.solver_usecutoffval = 1;
        else sp->solver_usecutoffval = 1;
      }
      rung_scope.reset();
      rung_scope.emplace(model, rung_settings);
      sp->solver_restart = rung.restart;
      pick_imethod_lp(model, event, m, &m);
      OPT_WARN(model, "%s", rung.warning);
    }
    r = opt_run_simplex(model, m);
    if (r != 0) {
      if (check_basis_glp(model) != 1) ZQfreeSolverMemory(model);
      if (r == ZQERR_OUT_OF_MEMORY) break;
    }
    if (last) break;
    event = do_the_event_check(model, r, nullptr);
  }
  rung_scope.reset();
  if (r == ZQERR_OUT_OF_MEMORY) {
    sp->inLP = 0;
    return r;
  }
  if (glp *g = model->glp_; g && model->sol) {
    // The solve's count covers every attempt of this call.
    ZQsol *sol = model->sol;
    sol->sim_iter = sol->run_sim_iter + g->iter;
    sol->run_sim_iter = 0;
    update_lufact_count(model, g);
    g->iter = 0;
    g->iterbase = 0;
  }

  if (model->cb_progress && model->sol) {
    model->rs_end_of_solve = 1;
    model->cb_access = model->cb_access_mode;
    if (timelapsed(model, model->sol->solve_time, requested == OPT_METHOD_PSIMPLEX ? 0 : 1,
                   top ? 1 : 0, -1.0) < 0)
      r = ZQERR_USER_INTERRUPT;
    model->cb_access = 0;
    model->rs_end_of_solve = 0;
  }
  sp->inLP = 0;
  return r;
}

// Seconds left of the call's time limit (negative: no limit). The call's
// clock starts when the optimize entry stamps the solution block, so the
// reduced child's solve gets what the presolve left of the limit rather
// than the whole limit again.
static double opt_time_left(const ZQmodel *model) {
  const double limit = run_solver_timlmt(model);
  if (limit < 0 || !model->sol) return limit;
  const lt_time now = lt_get_realtime();
  const double used = lt_get_dsec(lt_diff_time(&now, &model->sol->solve_time));
  return std::max(0.0, limit - used);
}

int (*presolved_child_solve_seam)(ZQmodel *) = nullptr;

// Solves the reduced child of a presolved model, maps its solution back and
// reoptimizes the model itself when the mapped solution is not acceptable.
static int opt_presolved_solve(ZQmodel *model, ZQmodel *child, cont_poststack *rec, int method) {
  SplexPam *sp = model->SplexPam_;
  if (!model->sol) {
    if (int rc = ZQallocateSolution(model)) return rc;
  }
  ZQsol *sol = model->sol;
  if (child) {
    if (!child->sol) {
      if (int rc = ZQallocateSolution(child)) return rc;
    }
    ZQsol *cs = child->sol;
    cs->ipm_status = ZQ_STATUS_UNLOADED;
    cs->solve_time = sol->solve_time;
    cs->primal_status = sol->primal_status;
    cs->model_status = sol->model_status;
    child->err_optim = 0;
  }
  model_free_glp(model);
  model_release_ext_model(model);
  int r = 0;
  if (child) {
    const bool primal = run_prob_to_solve(child) == 0;
    if (primal && child->ncons > 0 && child->nvars > 0) {
      if (!child->acol_pos_rowcnt) setup_Acolpos(child);
    }
    // The child is presolved already; a presolve level on it would also make
    // the simplex driver read the fresh solution block as a basis. Its solve
    // runs without one, its own parameters untouched.
    // The child's time limit is what the presolve left of the model's; when
    // it used up the limit, the child is not set up at all: on a large model
    // its scaling and first basis alone take seconds.
    const double left = opt_time_left(model);
    lp_run_settings child_settings;
    child_settings.lp_prelevel = 0;
    if (child->SolverPam_) child_settings.solver_timlmt = left;
    const run_settings_scope child_scope(child, child_settings);
    if (left == 0.0)
      r = ZQERR_TIME_LIMIT;
    else if (presolved_child_solve_seam)
      r = presolved_child_solve_seam(child);
    else if (primal && child->ncons > 0 && child->nvars > 0 &&
             ZQI_choose_orient(child, method) == 1)
      r = ZQIoptimizeDual(child, method, nullptr);
    else
      r = ydo_the_lp_opt(child, method);
    child->err_optim = r;
  }
  r = genpre_postsolv_prob(child, model, rec, r);
  const int p = sol->primal_status;
  int k = 0;
  if ((p == ZQ_STATUS_OPTIMAL || p == ZQ_STATUS_BASIC_OPTIMAL || p == ZQ_STATUS_FEASIBLE) &&
      (!child || (child->sol && child->sol->basic_status != ZQ_STATUS_UNLOADED && rec->basis))) {
    if (sol->pinfeas > run_solver_feastol(model)) {
      char line[96];
      std::snprintf(line, sizeof line, "\nWarning: Postsolve leads to primal infeasibility (%.8e)",
                    sol->pinfeas);
      opt_log_direct(model, line);
      k = zqi_accept_priminf(model) ? 0 : 2;
    }
    if (sol->dinfeas > run_solver_opttol(model)) {
      char line[96];
      std::snprintf(line, sizeof line, "\nWarning: Postsolve leads to dual infeasibility (%.8e)",
                    sol->dinfeas);
      opt_log_direct(model, line);
      if (!zqi_accept_dualinf(model)) k = 1;
    }
  } else if (p == ZQ_STATUS_INFEASIBLE && child && child->glp_ && child->glp_->cond1est > 1e16) {
    k = 1;
  }
  // With a settled answer asked for, a reduced model whose solve broke down
  // numerically (the postsolve then has no status to map) is no answer: the
  // model itself is solved, as it is with the presolve off.
  const bool broke_down = r == ZQERR_NUMERIC_INSTABILITY || r == ZQERR_STEP_TOO_SMALL;
  if (k == 0 && sp->solver_iusol && (r == 0 || broke_down)) k = 1;
  if (k) {
    opt_log_direct(model, "\nPerforming postsolve reoptimization ...");
    const int kept_method = sol->method;
    opt_totals_add_current(sol);
    lp_run_settings reopt_settings;
    if (sp->lp_oprfree & 2048) reopt_settings.lp_scale = 0;
    {
      const run_settings_scope reopt_scope(model, reopt_settings);
      r = ydo_the_lp_opt(model, k);
    }
    sol->method = kept_method;
    opt_totals_zero(sol);
  }
  return r;
}

// The route itself; with `orient` the model the presolve hands back no child
// for is oriented here, before it is solved.
static int opt_lp_route(ZQmodel *model, int method, bool orient) {
  if (!model || !model->SplexPam_ || !model->NLPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  SplexPam *sp = model->SplexPam_;
  const bool nonlinear =
      model->nqc_nnz > 0 || model->ncone_nnz > 0 || model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0;
  if (nonlinear && !model->NLPPam_->nlp_solve_as_lp) return 0;
  // Checked before anything resident can answer for the solve: a presolve
  // that solved the model on an earlier call would otherwise take any code.
  if (!opt_lp_method_known(method)) return ZQERR_BAD_SOLVER_TYPE;
  if ((sp->profiler_level & (128 | 256)) && !model->prof_regions) {
    if (int rc = ZQIprofNew(model)) return rc;
  }
  // A postsolve record made with another presolve level, or by the
  // nonlinear route, no longer serves; the child goes with it.
  if (auto *held = static_cast<cont_poststack *>(model->prep_stack);
      held && (held->level != run_lp_prelevel(model) || !held->lp_route))
    ZQfreePresolvMemory(model);
  // Continuous presolve. The reduced child and its postsolve record stay
  // resident and serve later calls until the model's data change.
  const int prelevel = run_lp_prelevel(model);
  if (prelevel > 0 && !model->prep_model && !model->prep_stack) {
    auto *rec = static_cast<cont_poststack *>(std::calloc(1, sizeof(cont_poststack)));
    if (!rec) return ZQERR_OUT_OF_MEMORY;
    ZQmodel *child = nullptr;
    int s = 0;
    const int rc = gen_pre(model, &child, rec, prelevel, sp->solver_pre_elim_fill,
                           sp->lp_printlevel, run_solver_timlmt(model), &s,
                           sp->solver_restart ? 2 : 0, 1, 1, sp->solver_iusol, 1);
    if (child) child->SplexPam_->solver_restart = 0;
    if (rc || s <= 0) {
      if (child) ZQdeleteModel(&child);
      cont_poststack_free(rec);
      std::free(rec);
      if (rc) return rc;
      // A proof of infeasibility, or of an objective that falls without end,
      // ends the call; any other outcome (nothing reduced, or a proof with
      // IUSOL set) solves the model. The second proof alone leaves open
      // whether any feasible point exists: infeasible or unbounded.
      if ((s == -1 || s == -2) && !sp->solver_iusol) {
        if (!model->sol) {
          if (int e = ZQallocateSolution(model)) return e;
        }
        model->sol->model_status = s == -1 ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_INFORUNB;
        model->sol->method = -1;
        return 0;
      }
    } else {
      model->prep_model = child;  // none when the presolve solved the model
      model->prep_stack = rec;
    }
  }
  int r = 0;
  if (!model->prep_stack) {
    // Nothing reduced (or no presolve on this attempt): the model is oriented
    // as the optimize entry orients one it solves without presolve, and its
    // explicit dual's solve is the call's whole solve.
    if (orient && ZQI_choose_orient(model, method) == 1)
      return ZQIoptimizeDual(model, method, nullptr);
    r = ydo_the_lp_opt(model, method);
    opt_unbounded_needs_feasibility(model);
    ZQsol *sol = model->sol;
    if (sol && sol->model_status == ZQ_STATUS_INFORUNB && sp->solver_iusol && !sp->inDual &&
        r == 0) {
      opt_log_direct(model, "\nEnforcing reoptimization ...");
      const int kept_method = sol->method;
      opt_totals_add_current(sol);
      r = ydo_the_lp_opt(model, OPT_METHOD_PSIMPLEX);
      sol->method = kept_method;
      opt_totals_zero(sol);
    }
  } else {
    r = opt_presolved_solve(model, model->prep_model,
                            static_cast<cont_poststack *>(model->prep_stack), method);
  }
  opt_unbounded_needs_feasibility(model);
  if (r == 0 && sp->solver_iusol && !sp->inDual) opt_settle_inf_or_unb(model);
  if (opt_lp_printlevel(model) > 0) {
    if (sp->profiler_level & 128) ZQIprofDisplay(model, 0, 47);
    if (sp->profiler_level & 2048) ZQIcounterDisplay(model, 0, 10);
  }
  // Further objectives of the pool, in the host's own solve. A model whose
  // pool holds no objectives, or whose LP is not optimal, keeps its result.
  const KKT *pool = model->kkt_objpool_lp;
  if (r == 0 && pool && pool->objlist && pool->objlist->nentries > 0 && opt_is_top_level(model) &&
      model->sol && model->sol->primal_status == ZQ_STATUS_BASIC_OPTIMAL)
    r = ZQoptimizePool(model);
  return r;
}

int ZQoptimizeLP(ZQmodel *model, int method) { return opt_lp_route(model, method, false); }

int ZQoptimizeLPOriented(ZQmodel *model, int method) { return opt_lp_route(model, method, true); }
