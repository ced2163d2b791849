// One sub-solve of an IIS or IUS filter and its feasibility verdict: the
// solve methods of a run, the IIS iteration and time limits handed to the
// sub-solver, up to five attempts on numerical trouble, the solver for the
// model class with its iterations booked into the result record, and the
// verdict (feasible, infeasible, undecided) read from the solution.
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>

#include "env/subsystem_hooks.h"
#include "iis/iis.h"
#include "model/model_access.h"

using namespace iis;

namespace {

constexpr int kMaxAttempts = 5;     // attempts of one sub-solve
constexpr int kSolverPrintOn = 2;   // solver print level at IIS print level above 5
constexpr int kPrintForSolver = 5;

// The method a sub-solve begins with and the one retry changes to after trouble.
struct method_pair {
  int method, fallback;
};

// A method named by the parameter wins over the model class. Otherwise the class decides, and the
// order of the tests matters: a model that is both nonlinear and quadratic is caught by is_nlp and
// gets the free choice.
method_pair pick_pair(const IISWork *w, int param, bool first) {
  switch (param) {
    case ZQ_METHOD_NLP:
      return {ZQ_METHOD_NLP, ZQ_METHOD_NLP};
    case ZQ_METHOD_BARRIER:
      return {ZQ_METHOD_BARRIER, ZQ_METHOD_PSIMPLEX};
    case ZQ_METHOD_PSIMPLEX:
      return {ZQ_METHOD_PSIMPLEX, ZQ_METHOD_BARRIER};
    case ZQ_METHOD_DSIMPLEX:
      return {ZQ_METHOD_DSIMPLEX, ZQ_METHOD_BARRIER};
    default:
      break;
  }
  if (w->is_lp) {
    // Only the first solve of an elastic objective model starts with the dual simplex. With both
    // parameters left free, such an LP gets dual then barrier at first and primal then barrier for
    // every reoptimization.
    if (first && (w->norm == kNormOneObj || w->norm == kNormInfObj))
      return {ZQ_METHOD_DSIMPLEX, ZQ_METHOD_BARRIER};
    return {ZQ_METHOD_PSIMPLEX, ZQ_METHOD_BARRIER};
  }
  if (w->is_nlp) return {ZQ_METHOD_FREE, ZQ_METHOD_FREE};
  if (w->is_qcp) return {ZQ_METHOD_BARRIER, ZQ_METHOD_NLP};
  if (w->is_cone) return {ZQ_METHOD_BARRIER, ZQ_METHOD_BARRIER};
  return {ZQ_METHOD_FREE, ZQ_METHOD_FREE};
}

// Iterations and seconds the analysis has spent (IIS record, else IUS record).
double spent_iterations(ZQmodel *model, const IISWork *w) {
  if (model->iisinfo && !w->ius) {
    const double *it = model->iisinfo->iter;
    // Nonlinear models are measured by nonlinear iterations alone, others by simplex plus barrier,
    // so the figure compared with the limit depends on the class.
    return w->is_nlp ? it[2] : it[0] + it[1];
  }
  if (model->iusinfo) {
    const ZQiusinfo *u = model->iusinfo;
    return w->is_nlp ? u->nlp_iter : u->sim_iter + u->bar_iter;
  }
  return 0;
}

// Keeps the parameter ids and their kinds next to the values, so that write_param later addresses
// the same parameters that were read. Doubles hold either kind.
struct limits_saved {
  int iter_id = 0, time_id = 0;
  bool iter_dbl = false, time_dbl = false;
  double iter = 0, time = 0;
};

// Integer parameters pass through a local int, since the getter needs an int address. On failure
// the error code is what counts, not the value.
int read_param(ZQmodel *model, int id, bool dbl, double *v) {
  if (dbl) return model_get_dou_param(model, id, v);
  int iv = 0;
  int rc = model_get_int_param(model, id, &iv);
  *v = iv;
  return rc;
}

int write_param(ZQmodel *model, int id, bool dbl, double v) {
  return dbl ? ZQsetModelDouParameter(model, id, v)
             : ZQsetModelIntParameter(model, id, static_cast<int>(v));
}

// Picks the limits that belong to the model class: double parameters for mixed-integer models,
// integer ones otherwise. It must run before iis_set_budgets overwrites them.
limits_saved save_limits(ZQmodel *model, const IISWork *w) {
  limits_saved s;
  if (w->is_mip) {
    s.iter_id = ZQ_DPARAM_MIP_ITRLIM;
    s.time_id = ZQ_DPARAM_MIP_TIMLIM;
    s.iter_dbl = s.time_dbl = true;
  } else {
    s.iter_id = w->is_nlp ? ZQ_IPARAM_NLP_ITRLMT : ZQ_IPARAM_LP_ITRLMT;
    s.time_id = ZQ_IPARAM_SOLVER_TIMLMT;
  }
  if (read_param(model, s.iter_id, s.iter_dbl, &s.iter)) s.iter = 0;
  if (read_param(model, s.time_id, s.time_dbl, &s.time)) s.time = 0;
  if (w->is_mip) {
    s.iter = std::trunc(s.iter);
    s.time = std::trunc(s.time);
  }
  return s;
}

// The remaining budgets of the IIS limits set on the sub-solver: 0, 2016 or 2017.
}  // namespace

// Hands the sub-solver what is left of the limits for the whole analysis. With a limit of 1000 and
// 400 iterations spent it sets 600; at 1000 spent it returns ZQERR_ITER_LIMIT and the solve does
// not start.
int iis_set_budgets(ZQmodel *model, const IISWork *w) {
  double iter_limit = -1;
  int time_limit = -1;
  model_get_dou_param(model, ZQ_DPARAM_IIS_ITER_LIMIT, &iter_limit);
  model_get_int_param(model, ZQ_IPARAM_IIS_TIME_LIMIT, &time_limit);
  // A negative limit means none. The variables start at -1, so a limit that cannot be read also
  // counts as none.
  if (iter_limit >= 0) {
    const double left = iter_limit - spent_iterations(model, w);
    if (left <= 0) return ZQERR_ITER_LIMIT;
    // The solver that will run decides the parameter, and the global solver is asked first because
    // it can serve the other classes too.
    const int id = w->use_gop  ? ZQ_DPARAM_GOP_ITRLIM
                   : w->is_mip ? ZQ_DPARAM_MIP_ITRLIM
                   : w->is_nlp ? ZQ_DPARAM_NLP_ITRLMT
                               : ZQ_DPARAM_LP_ITRLMT;
    ZQsetModelDouParameter(model, id, left);
  }
  if (time_limit >= 0) {
    const lt_time *start = iis_start_time(model, w);
    // A time limit without a start time cannot be kept, so this is an error here, while
    // iis_time_check just lets the run go on.
    if (!start) return ZQERR_INTERNAL_ERROR;
    lt_time now = lt_get_cputime();
    const int left = time_limit - lt_get_sec(lt_diff_time(&now, start));
    if (left <= 0) return ZQERR_TIME_LIMIT;
    const int id = w->use_gop  ? ZQ_IPARAM_GOP_TIMLIM
                   : w->is_mip ? ZQ_IPARAM_MIP_TIMLIM
                               : ZQ_IPARAM_SOLVER_TIMLMT;
    ZQsetModelIntParameter(model, id, left);
  }
  return 0;
}

namespace {

// The IIS record takes the counts unless this is an IUS run; then, or when there is no IIS record,
// the IUS record does. spent_iterations chooses the same way, so budgets see what is booked here.
void add_iterations(ZQmodel *model, const IISWork *w, double sim, double bar, double nlp) {
  if (model->iisinfo && !w->ius) {
    model->iisinfo->iter[0] += sim;
    model->iisinfo->iter[1] += bar;
    model->iisinfo->iter[2] += nlp;
  } else if (model->iusinfo) {
    model->iusinfo->sim_iter += sim;
    model->iusinfo->bar_iter += bar;
    model->iusinfo->nlp_iter += nlp;
  }
}

void count_solve(ZQmodel *model, const IISWork *w) {
  int *lp = nullptr, *nlp = nullptr, *mip = nullptr;
  if (model->iisinfo && !w->ius) {
    lp = &model->iisinfo->lp_count;
    nlp = &model->iisinfo->nlp_count;
    mip = &model->iisinfo->mip_count;
  } else if (model->iusinfo) {
    lp = &model->iusinfo->lp_count;
    nlp = &model->iusinfo->nlp_count;
    mip = &model->iusinfo->mip_count;
  } else {
    return;
  }
  // One solve raises one counter. is_mip is tested first, so a nonlinear mixed-integer model
  // counts as mip.
  ++*(w->is_mip ? mip : w->is_nlp ? nlp : lp);
}

// Sums the load of each thread over all mixed-integer sub-solves. The first solve with more than
// one thread fixes the array length: if it had 4 threads and a later one 8, only the first 4 loads
// are added.
void add_thread_times(ZQmodel *model, int nthreads, const double *load) {
  ZQiisinfo *r = model->iisinfo;
  if (!r || nthreads <= 1 || !load) return;
  if (!r->thread_time) {
    r->thread_time = static_cast<double *>(std::calloc(nthreads, sizeof(double)));
    // Thread times are extra information, so running out of memory here drops them without failing
    // the solve.
    if (!r->thread_time) return;
    r->nthreads = nthreads;
  }
  for (int k = 0; k < std::min(nthreads, r->nthreads); ++k) r->thread_time[k] += load[k];
}

// The global solver is reached through a hook that may be empty; the caller then gets
// ZQERR_NOT_SUPPORTED and a log line.
int solve_gop(ZQmodel *model, int *status) {
  if (!subsystem_hooks.solve_gop) {
    ZQlogmod(model, 1, "\nThe global solver is not available for the IIS sub-solves");
    return ZQERR_NOT_SUPPORTED;
  }
  return subsystem_hooks.solve_gop(model, status);
}

int with_print_level(ZQmodel *model, const IISWork *w, int id, int (*solve)(ZQmodel *, int *),
                     int *status) {
  int saved = 0;
  // When the old level cannot be read, it is not raised either, since it could not be put back.
  // The restore below runs whatever the solve returned.
  const bool raise = w->print_level > kPrintForSolver && !model_get_int_param(model, id, &saved);
  if (raise) ZQsetModelIntParameter(model, id, kSolverPrintOn);
  int rc = solve(model, status);
  if (raise) ZQsetModelIntParameter(model, id, saved);
  return rc;
}

int optimize_with(ZQmodel *model, int method, int *status) {
  int rc = ZQoptimize(model, method, status);
  // A model refused as not convex is solved once more by the nonlinear solver, and the caller sees
  // only the code and status of that second solve.
  if (rc == ZQERR_NOT_CONVEX) rc = ZQoptimize(model, ZQ_METHOD_NLP, status);
  return rc;
}

}  // namespace

// An IUS run looks only at its own record. Otherwise the IIS record comes first and the IUS record
// second; w may be null. The pointer leads into the record, so it must not be used after the
// record is gone.
const lt_time *iis_start_time(ZQmodel *model, const IISWork *w) {
  if (w && w->ius) return model->iusinfo ? &model->iusinfo->start_time : nullptr;
  if (model->iisinfo) return &model->iisinfo->start_time;
  if (model->iusinfo) return &model->iusinfo->start_time;
  return nullptr;
}

// Chooses two method pairs, one for the first sub-solve and one for the later ones. Setting
// first_solve arms the first pair; iis_solve_model uses it once and clears the flag.
int iis_com_set_solver(ZQmodel *model, IISWork *w) {
  int top = 0, reopt = 0, norm = 0;
  if (model_get_int_param(model, ZQ_IPARAM_IIS_TOPOPT, &top) ||
      model_get_int_param(model, ZQ_IPARAM_IIS_REOPT, &reopt) ||
      model_get_int_param(model, ZQ_IPARAM_IIS_INFEAS_NORM, &norm)) {
    iis_com_logger(w, 2, "\nUnable to get default parameter value...\n");
    return ZQERR_INTERNAL_ERROR;
  }
  method_pair f = pick_pair(w, top, true), r = pick_pair(w, reopt, false);
  w->first_method = f.method;
  w->first_fallback = f.fallback;
  w->reopt_method = r.method;
  w->reopt_fallback = r.fallback;
  w->first_solve = 1;
  return 0;
}

// Runs one solver once and books its iterations and the solve itself. It does not retry and gives
// no verdict; iis_solve_model does both. The method is used only for continuous models that do not
// go to the global solver.
int iis_com_do_opt(ZQmodel *model, IISWork *w, int method, int *status) {
  int rc = 0;
  if (w->is_mip) {
    rc = w->use_gop ? with_print_level(model, w, ZQ_IPARAM_GOP_PRINTLEVEL, solve_gop, status)
                    : with_print_level(model, w, ZQ_IPARAM_MIP_PRINTLEVEL, ZQsolveMIP, status);
    if (w->use_gop && model->gopsol)
      add_iterations(model, w, model->gopsol->sim_iter, model->gopsol->bar_iter,
                     model->gopsol->nlp_iter);
    else if (model->mipsol) {
      add_iterations(model, w, model->mipsol->sim_iter, model->mipsol->bar_iter,
                     model->mipsol->nlp_iter);
      add_thread_times(model, model->mipsol->mip_threads, model->mipsol->thread_load);
    }
  } else {
    // The per-run counters start at zero, so they do not carry over from the sub-solve before.
    if (model->sol) model->sol->run_sim_iter = model->sol->run_bar_iter = model->sol->run_nlp_iter = 0;
    // The global solver is used only where a local one can miss the answer: nonlinear models and
    // quadratic ones not known to be convex. Others go to optimize_with even when use_gop is set.
    const bool gop = w->use_gop && (w->is_nlp || (w->is_qcp && !w->is_convex));
    rc = gop ? with_print_level(model, w, ZQ_IPARAM_GOP_PRINTLEVEL, solve_gop, status)
             : optimize_with(model, method, status);
    if (w->use_gop && model->gopsol)
      add_iterations(model, w, model->gopsol->sim_iter, model->gopsol->bar_iter,
                     model->gopsol->nlp_iter);
    else if (model->sol)
      add_iterations(model, w, model->sol->sim_iter, model->sol->bar_iter, model->sol->nlp_iter);
  }
  // A failed solve is counted too.
  count_solve(model, w);
  return rc;
}

// Returns the solver's own array, not a copy: it is null without a solution and must not be used
// after the next solve or after the solution memory is freed.
const double *iis_last_point(ZQmodel *model, const IISWork *w) {
  if (w->is_nlp || (w->use_gop && w->is_qcp && !w->is_convex))
    if (w->use_gop && model->gopsol) return model->gopsol->gop_x;
  if (w->is_mip) return model->mipsol ? model->mipsol->mip_x : nullptr;
  return model->sol ? model->sol->x : nullptr;
}

namespace {

struct reading {
  double obj = 0, pinf = 0;
  int status = 0;
  const double *x = nullptr;
};

reading read_solution(ZQmodel *model, const IISWork *w) {
  reading r;
  const bool gop = w->use_gop && (w->is_nlp || (w->is_qcp && !w->is_convex));
  if (gop && model->gopsol) {
    r.obj = model->gopsol->gop_obj;
    r.status = model->gopsol->GOPstatus;
    model_get_info(model, ZQ_DINFO_PINFEAS, &r.pinf);
  } else if (w->is_mip) {
    // Without a solution the reading keeps its defaults and a null point.
    if (!model->mipsol) return r;
    r.obj = model->mipsol->mip_obj;
    r.status = model->mipsol->MIPstatus;
    model_get_info(model, ZQ_DINFO_MIP_PFEAS, &r.pinf);
  } else {
    if (!model->sol) return r;
    r.obj = model->sol->pobj;
    r.pinf = model->sol->pinfeas;
    r.status = model->sol->model_status;
  }
  r.x = iis_last_point(model, w);
  return r;
}

// Largest value of an elastic column with a non-zero objective coefficient.
double largest_elastic(ZQmodel *model, const IISWork *w, const double *x, bool absolute) {
  // Stays at -kInf when there is no point or no active elastic column, which is below any
  // tolerance.
  double v = -kInf;
  if (!x) return v;
  for (int k = 0; k < w->nelastic; ++k) {
    const int j = w->ncols + k;
    // A column with zero cost does not take part in the elastic objective, so its value says
    // nothing about the violation.
    if (j >= model->nvars || model->cost[j] == 0.0) continue;
    v = std::max(v, absolute ? std::fabs(x[j]) : x[j]);
  }
  return v;
}

}  // namespace

// Turns the solver's status and objective into a verdict, by a rule that depends on the norm.
// Statuses outside the listed range, and the ambiguous infeasible-or-unbounded one, stay undecided
// and lead to a retry.
int iis_com_chk_is_feas(ZQmodel *model, IISWork *w) {
  const double t = w->feas_tol;
  reading r = read_solution(model, w);
  if (r.status < kStOptimal || r.status > kStLocalInfeasible || r.status == kStInfOrUnb ||
      r.status == 7)
    return kUndecided;
  const bool infeasible = r.status == kStInfeasible || r.status == kStLocalInfeasible;
  switch (w->norm) {
    case kNormInfObj:
      // Even when the solver says infeasible, a primal infeasibility within the tolerance counts
      // as feasible.
      if (infeasible) return r.pinf <= t ? kFeasible : kInfeasible;
      return r.obj < t ? kFeasible : kInfeasible;
    case kNormOneObj:
      // An elastic model the solver proves infeasible has crossed bounds or
      // rows whose elastic columns are fixed: it is infeasible.
      if (infeasible) return kInfeasible;
      if (std::fabs(r.obj) <= t) return kFeasible;
      // The sum can exceed the tolerance while each violation is within it. With unit costs, t =
      // 1e-6 and three elastic values of 5e-7, the objective is 1.5e-6 but the largest value is
      // below t, so the verdict is feasible.
      return largest_elastic(model, w, r.x, true) <= t ? kFeasible : kInfeasible;
    default:
      // The remaining norms go by the status alone.
      return infeasible ? kInfeasible : kFeasible;
  }
}

namespace {

// Step e: the retry after numerical trouble or an undecided verdict; false
// when no further attempt is made.
bool retry(ZQmodel *model, IISWork *w, int status, int *method, int fallback, double tol, int *i) {
  if (w->is_mip) {
    int pre = 0;
    model_get_int_param(model, ZQ_IPARAM_MIP_PRELEVEL, &pre);
    // With presolve already off, another try would run under the same settings, so the ambiguous
    // status is final.
    if ((status == kStUnbounded || status == kStInfOrUnb) && pre == 0) return false;
    // iis_solve_model puts the old level back after its loop.
    if (pre != 0) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
  } else {
    if (status == kStInfOrUnb) {
      if (*method == ZQ_METHOD_DSIMPLEX) *method = ZQ_METHOD_PSIMPLEX;
      // Tests the method just updated above, so a switch from dual to primal also drops the old
      // solution and the primal simplex starts afresh.
      if (*method == ZQ_METHOD_PSIMPLEX) ZQfreeSolutionMemory(model);
    } else {
      ZQfreeSolutionMemory(model);
      *method = fallback;
    }
    ++*i;
    // Each retry tightens the tolerance from the original value, not from the last one: with tol =
    // 1e-6 the second attempt uses 5e-7 and the third about 3.3e-7.
    ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, tol / *i);
    return *i <= kMaxAttempts;
  }
  ++*i;
  return *i <= kMaxAttempts;
}

int read_model_status(ZQmodel *model, const IISWork *w) {
  if (w->is_mip) return model->mipsol ? model->mipsol->MIPstatus : kStUnknown;
  return model->sol ? model->sol->model_status : kStUnknown;
}

}  // namespace

namespace {

// An elastic model (norm 1) whose rows hold only a small violation between
// them can be feasible within the solver's tolerance, which works on the
// scaled rows: the sum of elastic values of a set that the solver calls
// feasible reaches 1e-5 on badly scaled models. Such an "infeasible" verdict
// decides by status instead: the active elastic columns are fixed at zero,
// the model is solved for its status, and the elastic model is solved again
// so the filters read its duals as before. kInfeasible or kFeasible.
constexpr double kBorderlineElastic = 1e-3;

// Picks out infeasible verdicts that rest on tiny elastic values. It applies to linear models
// under kNormOneObj only, and not when the solver itself proved infeasibility. A largest value of
// 4e-4 is checked again, one of 0.02 is not.
bool borderline(ZQmodel *model, const IISWork *w) {
  if (w->norm != kNormOneObj || w->is_mip || w->is_nlp || w->is_qcp || w->is_cone) return false;
  const reading r = read_solution(model, w);
  if (r.status == kStInfeasible || r.status == kStLocalInfeasible) return false;
  return largest_elastic(model, w, r.x, true) <= kBorderlineElastic;
}

// Costs two extra solves. The verdict comes in as kInfeasible and is changed only when the model
// with its elastic columns shut is solved to optimality.
int confirm_by_status(ZQmodel *model, IISWork *w, int method, int *verdict) {
  std::vector<int> active;
  for (int k = 0; k < w->nelastic; ++k) {
    const int j = w->ncols + k;
    if (j < model->nvars && model->cost[j] != 0.0) active.push_back(j);
  }
  if (active.empty()) return 0;
  const int n = static_cast<int>(active.size());
  std::vector<double> bound(active.size(), 0.0);
  int rc = ZQmodifyUpperBounds(model, n, active.data(), bound.data());
  int status = kStUnknown;
  if (!rc) rc = iis_com_do_opt(model, w, method, &status);
  if (!rc) status = read_model_status(model, w);
  const bool feasible = status == kStOptimal || status == kStBasicOptimal;
  // The upper bounds go back to infinity, not to saved values, so active elastic columns must have
  // no finite upper bound when this is called. The reset is tried even if the solve failed.
  std::fill(bound.begin(), bound.end(), kInf);
  if (int r2 = ZQmodifyUpperBounds(model, n, active.data(), bound.data())) rc = rc ? rc : r2;
  int again = kStUnknown;
  // Solved again for its solution, not its status: the caller's filters read duals from the model,
  // and those of the shut model would mislead them.
  if (!rc) rc = iis_com_do_opt(model, w, method, &again);
  if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT) rc = 0;  // the budget poll reports it
  if (!rc && feasible) *verdict = kFeasible;
  return rc;
}

}  // namespace

// The one entry for filters that need a verdict. It changes limits, tolerances and the presolve
// level for its attempts and puts them back on the common way out, so the loop leaves by break and
// never by return. The verdict can be kUndecided even when the return code is 0.
int iis_solve_model(ZQmodel *model, IISWork *w, int *verdict) {
  int method = w->reopt_method, fallback = w->reopt_fallback;
  if (w->first_solve) {
    method = w->first_method;
    fallback = w->first_fallback;
    w->first_solve = 0;
  }
  int status = kStUnknown;
  *verdict = kUndecided;
  int prelevel = 0;
  model_get_int_param(model, ZQ_IPARAM_MIP_PRELEVEL, &prelevel);
  if (w->is_nlp && w->norm != kNormInfObj && w->norm != kNormOneOrg && w->norm != kNormOneBnd)
    ZQfreeSolverMemory(model);
  limits_saved lim = save_limits(model, w);
  // The global solver's limits come back too: the budgets of one sub-solve
  // must not stay on the model.
  double gop_iter = 0;
  int gop_time = 0;
  // True only when both values were read, so the restore below does not write a limit that was
  // never fetched.
  const bool gop_saved = w->use_gop && !model_get_dou_param(model, ZQ_DPARAM_GOP_ITRLIM, &gop_iter) &&
                         !model_get_int_param(model, ZQ_IPARAM_GOP_TIMLIM, &gop_time);
  int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0);
  const bool lin = !w->is_nlp || w->is_qcp || w->is_cone || w->is_mip;
  // A purely nonlinear continuous model has its own tolerance parameters; all other classes use
  // the general solver ones.
  const int tol_id = lin ? ZQ_DPARAM_SOLVER_FEASTOL : ZQ_DPARAM_NLP_FEASTOL;
  const int opt_id = lin ? ZQ_DPARAM_SOLVER_OPTTOL : ZQ_DPARAM_NLP_REDGTOL;
  double tol = 0, opttol = 0;
  model_get_dou_param(model, tol_id, &tol);
  model_get_dou_param(model, opt_id, &opttol);
  // Kept apart from tol because retry writes the solver tolerance even when tol came from the
  // nonlinear parameter.
  double solver_tol = 0;
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &solver_tol);
  if (!rc && (w->norm == kNormOneObj || w->norm == kNormInfObj))
    ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, tol);
  // There is no step in the loop head: retry advances i and says whether another attempt is
  // allowed.
  for (int i = 1; !rc && i <= kMaxAttempts;) {
    // Set again before each attempt, because the attempts before it used up part of the iterations
    // and time.
    rc = iis_set_budgets(model, w);
    if (!rc) rc = iis_com_do_opt(model, w, method, &status);
    if (!rc) status = read_model_status(model, w);
    if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT) {
      status = kStInfeasible;
      // With this level bit a limit counts as an infeasible verdict and the filter carries on;
      // without it the limit code goes back to the caller.
      if (w->level & kLimitMis) {
        *verdict = kInfeasible;
        rc = 0;
      }
      break;
    }
    if (rc == 0) {
      *verdict = iis_com_chk_is_feas(model, w);
      if (*verdict == kInfeasible && borderline(model, w))
        rc = confirm_by_status(model, w, method, verdict);
      // A nonlinear model is not solved again for an undecided verdict; the rule after the loop
      // settles it.
      if (rc || *verdict != kUndecided || w->is_nlp) break;
    } else if (rc != ZQERR_NUMERIC_INSTABILITY) {
      break;
    } else {
      // Numerical trouble is cleared and tried again. If the attempts run out, the caller gets
      // code 0 with an undecided verdict, not this error.
      rc = 0;
    }
    if (!retry(model, w, status, &method, fallback, tol, &i)) break;
  }
  // What is still undecided is taken as infeasible for quadratic and cone models, and for
  // nonlinear ones that ended in numerical trouble or without a status. Linear models stay
  // undecided, which iis_frame_setup reports as an error.
  if (!rc && *verdict == kUndecided &&
      (w->is_qcp || w->is_cone ||
       (w->is_nlp && (status == kStNumerical || status == kStUnknown)))) {
    *verdict = kInfeasible;
  }
  // An error while restoring is reported only if the solve itself had none.
  if (int r2 = write_param(model, lim.iter_id, lim.iter_dbl, lim.iter)) rc = rc ? rc : r2;
  if (int r2 = write_param(model, lim.time_id, lim.time_dbl, lim.time)) rc = rc ? rc : r2;
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
  if (gop_saved) {
    ZQsetModelDouParameter(model, ZQ_DPARAM_GOP_ITRLIM, gop_iter);
    ZQsetModelIntParameter(model, ZQ_IPARAM_GOP_TIMLIM, gop_time);
  }
  ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, solver_tol);
  ZQsetModelDouParameter(model, opt_id, opttol);
  if (tol_id != ZQ_DPARAM_SOLVER_FEASTOL) ZQsetModelDouParameter(model, tol_id, tol);
  // Counts calls, not attempts: a sub-solve that needed three tries adds 1 here, while the solve
  // counters of the record rise by 3.
  ++w->nsolves;
  w->last_status = status;
  return rc;
}
