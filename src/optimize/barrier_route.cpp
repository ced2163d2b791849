// The barrier route: interior-point solves through the layer (with the
// presolved conic retry), or through an installed external solver named by
// ZQ_IPARAM_SPLEX_USE_EXTERNAL. The external-solver task is made and filled
// here (setup_external_task), solved through the environment's relay table,
// and its solution read back and cleaned up. The LP route and ZQoptimize
// reach this file through opt_barrier_lp_step, opt_external_lp_step and
// opt_barrier_conic_route.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "env/env.h"
#include "model/external_solver.h"
#include "optimize/mosek.h"
#include "optimize/optimize.h"
#include "optimize/conic_presolve_retry.h"
#include "simplex/poll.h"

namespace {

// Runs barrier solves, and simplex solves by an external solver, and leaves the outcome in m->sol.
// The external path builds a task once, keeps it in m->ext_model, sets the parameters that vary
// per run, then solves, reads back and repairs the statuses. The solver's callback and
// run_external share an ExternalCallbackRecord: the callback notes why it stopped the solve, and
// run_external turns that note into the return code. The opt_ functions on top choose the path and
// make the closing progress callback, which can still turn a successful solve into a user
// interrupt.
constexpr int kConeReductionBit = 128;
constexpr double kInf = 1e30;

// Parameters copied to a new external task, in order.
const int kIntParams1[] = {1261, 4035, 4037, 4031, 4032, 4029};
const int kIntParams2[] = {4034, 4041, 4040, 1259, 1251};

// An integer parameter as the running call has it: the settings a route
// handed down replace the model's own values.
int int_param_in_force(ZQmodel *m, int id, int *v) {
  switch (id) {
    case ZQ_IPARAM_LP_SCALE: *v = run_lp_scale(m); return 0;
    case ZQ_IPARAM_LP_PRELEVEL: *v = run_lp_prelevel(m); return 0;
    case ZQ_IPARAM_PROB_TO_SOLVE: *v = run_prob_to_solve(m); return 0;
    case ZQ_IPARAM_IPM_NUM_THREADS: *v = run_ipm_num_threads(m); return 0;
    case ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE: *v = run_concurrent_optmode(m); return 0;
    case ZQ_IPARAM_SPLEX_PPRICING: *v = run_splex_ppricing(m); return 0;
    case ZQ_IPARAM_SPLEX_DPRICING: *v = run_splex_dpricing(m); return 0;
    // Only the lookup in the model can fail; copy_param then leaves the task's own value in place.
    default: return model_get_int_param(m, id, v);
  }
}

// A double parameter as the running call has it.
int dou_param_in_force(ZQmodel *m, int id, double *v) {
  switch (id) {
    case ZQ_DPARAM_SOLVER_FEASTOL: *v = run_solver_feastol(m); return 0;
    case ZQ_DPARAM_SOLVER_CUTOFFVAL: *v = run_solver_cutoffval(m); return 0;
    default: return model_get_dou_param(m, id, v);
  }
}

// Writes one model parameter to the task through the relay table.
// The catalogue's type of the id picks the relay (a double parameter read
// through the integer accessor would be written over an int).
void copy_param(ZQmodel *m, ZQxsolver *xs, int id) {
  int iv = 0;
  double dv = 0;
  if (dou_par_ok(id)) {
    if (dou_param_in_force(m, id, &dv) == 0) xs->set_dou_param(m, m->ext_model, id, dv);
  } else if (int_param_in_force(m, id, &iv) == 0) {
    xs->set_int_param(m, m->ext_model, id, iv);
  }
}

// Writes through m->ext_model, so the task must already be stored there.
void copy_params(ZQmodel *m, ZQxsolver *xs) {
  for (int id : kIntParams1) copy_param(m, xs, id);
  if (m->SplexPam_) {
    const double it = run_lp_itrlmt(m);
    // The limit is held as a double and may exceed an int, where the cast would be undefined: 1e30
    // is sent as 2147483647, 500 as 500.
    xs->set_int_param(m, m->ext_model, ZQ_IPARAM_LP_ITRLMT,
                      it >= 2147483647.0 ? 2147483647 : static_cast<int>(it));
  }
  for (int id : kIntParams2) copy_param(m, xs, id);
  for (int id : {1254, 1257, 1260, 1048, 1023}) copy_param(m, xs, id);
  // Either the use of a cutoff is switched off on the task or the cutoff value is sent, not both.
  if (run_solver_usecutoffval(m) == 0)
    xs->set_int_param(m, m->ext_model, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0);
  else
    copy_param(m, xs, ZQ_DPARAM_SOLVER_CUTOFFVAL);
  for (int id : {5320, 5307, 5347, 5305, 5306, 5370, 5300}) copy_param(m, xs, id);
}

// Step 5 of the external solve: the callback frequency on the task.
double callback_frequency(const ZQmodel *m) {
  const double T = run_solver_timlmt(m);
  // The comparisons are strict: limits of 3600, 500, 100 and 10 seconds give 60, 10, 3 and 1.
  double f = T > 3000 ? 60 : T > 100 ? 10 : T > 10 ? 3 : 1;
  // A user callback can only shorten the interval, and not below 1: from 60, a callbackfreq of 5
  // gives 5 and one of 0.2 gives 1.
  if (m->cb_progress) f = std::min(f, std::max(1.0, m->SplexPam_->callbackfreq));
  return f;
}

// run_external treats a status outside this range as not delivered by the solver.
bool in_range(int s) { return s >= 1 && s <= 14; }

// Step 9 of the external solve: basis statuses cleaned up.
void clean_basis(ZQmodel *m) {
  ZQsol *s = m->sol;
  const double t = 10 * run_solver_feastol(m);
  // Without a primal status x holds no usable values, so no column is then classed as a free one
  // at zero.
  const bool valued = s->primal_status != ZQ_STATUS_UNKNOWN &&
                      s->primal_status != ZQ_STATUS_UNLOADED;
  int basic = 0;
  bool valid = true;
  for (int j = 0; j < m->nvars; ++j) {
    int &c = s->cbas[j];
    if (c >= 0) {
      ++basic;
    } else if (c == -3 || c == -4) {
      const bool free_col = m->lb[j] <= -kInf && m->ub[j] >= kInf;
      // A nonbasic column becomes FNUL only if it has no finite bound and its value is within ten
      // times the feasibility tolerance of zero; the rest become SBAS.
      c = (valued && std::fabs(s->x[j]) < t && free_col) ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_SBAS;
    } else if (c != -1 && c != -2) {
      valid = false;
    }
  }
  for (int i = 0; i < m->ncons; ++i) {
    // Rows are more lenient than columns: a negative code other than -3 and -4 becomes ATLO and
    // does not spoil the basis.
    int &r = s->rbas[i];
    if (r >= 0)
      ++basic;
    else if (r == -3 || r == -4)
      r = std::fabs(s->slack[i]) < t ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_SBAS;
    else
      r = ZQ_BASTYPE_ATLO;
  }
  // A basis needs exactly one basic variable per row. With 3 rows and 2 basic entries it is
  // declared absent, though the status arrays stay filled.
  if (!valid || basic != m->ncons) s->basic_status = ZQ_STATUS_UNLOADED;
}

// Steps 7 to 11 of the external solve, after the task is ready.
int run_external(ZQmodel *m, ZQxsolver *xs, int method, ExternalCallbackRecord *rec) {
  // Needs m->sol allocated and the task in m->ext_model. The solution is read only after a solve
  // that returned 0.
  ZQsol *s = m->sol;
  int status = ZQ_STATUS_UNKNOWN;
  int r = xs->solve(m, m->ext_model, method, &status);
  if (r == 0)
    r = xs->get_solution(m, m->ext_model, &s->model_status, s->cbas, s->rbas, s->x, s->y,
                         s->slack, s->dj, &s->pobj, &s->dobj);
  if (!in_range(s->dual_status)) s->dual_status = ZQ_STATUS_UNLOADED;
  if (!in_range(s->basic_status)) s->basic_status = ZQ_STATUS_UNLOADED;
  // A failed call and an unusable status end alike, with no primal solution. The solver's own
  // error code is kept; ZQERR_INTERNAL_ERROR stands in only when there was none.
  if (r != 0 || !in_range(s->primal_status) || !in_range(s->model_status)) {
    s->primal_status = ZQ_STATUS_UNLOADED;
    s->model_status = ZQ_STATUS_UNKNOWN;
    if (r == 0) r = ZQERR_INTERNAL_ERROR;
  }
  // Comes before the cleanup so that the basis of a basic optimal solution is checked too;
  // clean_basis may withdraw the status again.
  if (s->primal_status == ZQ_STATUS_BASIC_OPTIMAL) s->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  if (s->basic_status != ZQ_STATUS_UNLOADED) clean_basis(m);
  // A stop noted by the callback overrides whatever the solver returned. A point that was read
  // back stays, but as LOADED, so it no longer counts as optimal.
  if (rec->stop != 0) {
    r = rec->stop < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_LOADED;
  }
  double it = 0;
  // Added, not assigned, so that the counts run on over several solves into the same solution.
  if (xs->get_info(m, m->ext_model, 11227, &it) == 0) s->sim_iter += it;
  it = 0;
  if (xs->get_info(m, m->ext_model, 11226, &it) == 0) s->bar_iter += it;
  return r;
}

// The callback record of each model's external task.
thread_local ExternalCallbackRecord t_record;

}  // namespace

// A positive answer from timelapsed means the time limit, a negative one a user interrupt. The
// reason is noted under the same setting of 1 for which setup_external_task installs the callback;
// an answer of 0 leaves an earlier note alone.
int ExternalSolvercbfunc(ZQmodel *m, int location, void *record) {
  if (!m) return 0;
  int r = 0;
  if (m->sol)
    r = timelapsed(m, m->sol->solve_time, location, 0, run_solver_timlmt(m));
  else if (m->mipsol)
    r = timelapsed(m, m->mipsol->tot_time, location, 0, m->BandBPam_->mip_timlim);
  auto *rec = static_cast<ExternalCallbackRecord *>(record);
  if (rec && m->SplexPam_->splex_use_external == 1) {
    if (r > 0) rec->stop = 1;
    if (r < 0) rec->stop = -1;
  }
  return r;
}

void ExternalSolver_log(ZQmodel *m, const char *text) {
  if (m && m->cb_log) m->cb_log(m, text, m->cb_log_data);
}

// Does nothing but clear the stop note when a task exists, so model data and parameters are copied
// only when the task is created. The new task belongs to m->ext_model; if loading fails it is
// released there and the next call starts afresh.
int setup_external_task(ZQmodel *m, ExternalCallbackRecord *rec) {
  if (rec) rec->stop = 0;
  if (m->ext_model) return 0;
  ZQxsolver *xs = model_xsolver(m);
  if (!xs) return ZQERR_EXTSOLVER_NOT_INSTALLED;
  const int q = std::max(m->SplexPam_->lp_printlevel, m->BandBPam_->mip_printlevel);
  if (q > 2) ZQlogmod(m, 1, "\nSetting up external model, caller:%d\n", rec ? rec->caller : 0);
  int err = 0;
  void *task = xs->create_model(m, xs->ext_env, &err);
  if (err || !task) {
    // The model does not hold the task yet, so a half-made one has to be deleted directly.
    if (task) xs->delete_model(&task);
    return err ? err : ZQERR_OUT_OF_MEMORY;
  }
  // Stored before loading, because both copy_params and model_release_ext_model work on
  // m->ext_model.
  m->ext_model = task;
  int rc = xs->load_lp(m, task, m->ncons, m->nvars, m->objsense, m->objconst, m->cost, m->rhs,
                       m->contype, m->nnz_used, m->acol_beg, m->acol_len, m->acoef, m->arow, m->lb,
                       m->ub);
  if (!rc && xs->load_vartype && m->vartype) rc = xs->load_vartype(m, task, m->vartype);
  if (rc) {
    model_release_ext_model(m);
    return rc;
  }
  copy_params(m, xs);
  if (m->SplexPam_->splex_use_external == 1 && xs->set_callback)
    xs->set_callback(m, task, reinterpret_cast<void *>(&ExternalSolvercbfunc), rec);
  if (xs->set_logfunc && xs->solver_id != 7) {
    const bool integer = m->vartype && std::any_of(m->vartype, m->vartype + m->nvars,
                                                   [](char c) { return c != 'C'; });
    const bool rec_caller = rec && rec->caller != 0;
    const int lvl = integer ? m->BandBPam_->mip_printlevel : m->SplexPam_->lp_printlevel;
    // A nonzero caller gets the solver's log from level 1 on. Caller 0 needs a level above 4 for a
    // model with integer columns: at mip_printlevel 3 the log is on for caller 1 and off for
    // caller 0.
    const bool on = rec_caller ? lvl >= 1
                               : (integer ? m->BandBPam_->mip_printlevel > 4
                                          : m->SplexPam_->lp_printlevel > 0);
    xs->set_logfunc(m, task, on ? reinterpret_cast<void *>(&ExternalSolver_log) : nullptr, m);
  }
  return 0;
}

// Brings up what is missing in order of dependence: library, relay table, solution, task. Apart
// from a null model, each outcome is also stored in m->err_optim.
int optimizeExternalTask(ZQmodel *m, int method, int presolve_level) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const int vendor = m->SplexPam_->splex_use_external;
  ZQenv *env = m->env;
  // A library name of at most one character counts as not set, and the library is then set up
  // without a given path.
  if ((vendor == 2 || vendor == 4) && env->commonPam &&
      std::strlen(env->commonPam->gurobi_lib) <= 1) {
    if (int rc = ZQsetXSolverLibrary(env, vendor, nullptr)) return m->err_optim = rc;
  }
  ZQxsolver *xs = model_xsolver(m);
  if (!xs) return m->err_optim = ZQERR_EXTSOLVER_NOT_INSTALLED;
  // The table must belong to the solver the parameter asks for; otherwise the model would be
  // solved by a different one.
  if (xs->solver_id != vendor) {
    ZQlogmod(m, 1, "\nWarning: installed library's vendor_id (%d) does not match associated "
                   "parameter (%d)", xs->solver_id, vendor);
    return m->err_optim = ZQERR_EXTSOLVER_NOT_INSTALLED;
  }
  if (!m->sol) {
    if (int rc = ZQallocateSolution(m)) return m->err_optim = rc;
  }
  // The task keeps this address from its setup, so the record has to outlive the call.
  ExternalCallbackRecord *rec = &t_record;
  // Cleared here as well, because setup is skipped for an existing task and an old stop would be
  // reported as the outcome of this solve.
  rec->stop = 0, rec->caller = 0;
  if (!m->ext_model) {
    if (int rc = setup_external_task(m, rec)) return m->err_optim = rc;
  }
  xs->set_dou_param(m, m->ext_model, ZQ_DPARAM_CALLBACKFREQ, callback_frequency(m));
  // When prelp is 2 the environment's presolve level replaces the one the caller passed.
  const int pre = m->SplexPam_->prelp == 2 && env->splexPam ? env->splexPam->lp_prelevel
                                                            : presolve_level;
  xs->set_int_param(m, m->ext_model, ZQ_IPARAM_LP_PRELEVEL, pre);
  const int r = run_external(m, xs, method, rec);
  m->err_optim = r;
  return r;
}

int BarrierOptimizer(ZQmodel *m, int print_level, int presolve_level) {
  const int vendor = m->SplexPam_->splex_use_external;
  if (vendor == 2 || vendor == 9) {
    ZQxsolver *xs = model_xsolver(m);
    const int kept = m->SplexPam_->lp_printlevel;
    m->SplexPam_->lp_printlevel = print_level;
    // An existing task holds its own copy of the print level and must be told directly. A task
    // first made during the solve is not there yet, hence the fresh test of ext_model when the
    // level is put back.
    if (xs && m->ext_model)
      xs->set_int_param(m, m->ext_model, ZQ_IPARAM_LP_PRINTLEVEL, print_level);
    const int r = optimizeExternalTask(m, OPT_METHOD_BARRIER, presolve_level);
    m->SplexPam_->lp_printlevel = kept;
    if (xs && m->ext_model) xs->set_int_param(m, m->ext_model, ZQ_IPARAM_LP_PRINTLEVEL, kept);
    return r;
  }
  // A hook, when set, takes the place of the first solve only; the retry below does not go through
  // it.
  int r = conic_first_solve_seam ? conic_first_solve_seam(m, print_level, presolve_level)
                                 : MOSEKoptimize(m, print_level, presolve_level);
  // The retry needs cones and the cone reduction bit: a presolve level of 134 (128 + 6) allows it,
  // 6 does not. A negative result of the retry leaves the first error standing.
  if ((r == ZQERR_NUMERIC_INSTABILITY || r == ZQERR_INTERNAL_ERROR) &&
      (presolve_level & kConeReductionBit) && m->ncones > 0) {
    const int r2 = MOSEKoptimize_pre(m, print_level, presolve_level);
    if (r2 >= 0) r = r2;
  }
  return r;
}

// The closing progress callback after a barrier solve of the LP route.
static int barrier_closing_callback(ZQmodel *m) {
  if (!m->cb_progress || !m->sol) return 0;
  int r = 0;
  // The access mode and the running mark hold only for the duration of the callback and are
  // cleared after an interrupt too.
  m->cb_access = m->cb_access_mode;
  m->ipm_running = 2;
  if (timelapsed(m, m->sol->solve_time, ZQLOC_BARRIER, opt_is_top_level(m) ? 1 : 0, -1.0) < 0)
    r = ZQERR_USER_INTERRUPT;
  m->cb_access = 0;
  m->ipm_running = 0;
  return r;
}

int opt_barrier_lp_step(ZQmodel *m) {
  SplexPam *sp = m->SplexPam_;
  int r;
  if (sp->splex_use_external) {
    r = optimizeExternalTask(m, OPT_METHOD_BARRIER, 0);
    // Done even when the solve failed, so that a restart request does not carry over to the task's
    // next solve.
    if (ZQxsolver *xs = model_xsolver(m); xs && m->ext_model)
      xs->set_int_param(m, m->ext_model, ZQ_IPARAM_SOLVER_RESTART, 0);
  } else {
    if (!m->sol) {
      if (int rc = ZQallocateSolution(m)) return rc;
    }
    m->sol->method = OPT_METHOD_BARRIER + 1;
    sp->solver_restart = 0;
    // Here splex_use_external is 0, so BarrierOptimizer takes its built-in path; its external
    // branch serves the conic route.
    r = BarrierOptimizer(m, sp->lp_printlevel, run_lp_prelevel(m));
  }
  if (r != 0) return r;
  return barrier_closing_callback(m);
}

// The solver runs method, while requested only picks the location told to the callback: anything
// but primal simplex is reported as dual simplex.
int opt_external_lp_step(ZQmodel *m, int method, int requested) {
  int r = optimizeExternalTask(m, method, 0);
  if (r) return r;
  if (ZQxsolver *xs = model_xsolver(m); xs && m->ext_model)
    xs->set_int_param(m, m->ext_model, ZQ_IPARAM_SOLVER_RESTART, 0);
  if (m->cb_progress && m->sol) {
    m->rs_end_of_solve = 1;
    m->cb_access = m->cb_access_mode;
    const int loc = requested == OPT_METHOD_PSIMPLEX ? ZQLOC_PRIMAL_SIMPLEX : ZQLOC_DUAL_SIMPLEX;
    if (timelapsed(m, m->sol->solve_time, loc, opt_is_top_level(m) ? 1 : 0, -1.0) < 0)
      r = ZQERR_USER_INTERRUPT;
    m->cb_access = 0;
    m->rs_end_of_solve = 0;
  }
  return r;
}

// Needs m->sol allocated by the caller, as it is written before the solve.
int opt_barrier_conic_route(ZQmodel *m, bool top) {
  SplexPam *sp = m->SplexPam_;
  m->sol->method = OPT_METHOD_BARRIER + 1;
  int r = BarrierOptimizer(m, sp->lp_printlevel, run_lp_prelevel(m));
  // The finding is recorded on the model and in the status, yet the error is still returned and
  // the closing callback is skipped.
  if (r == ZQERR_NOT_CONVEX) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEX, 0);
    m->sol->model_status = ZQ_STATUS_NUMERICAL_ERROR;
  }
  if (r == 0 && m->cb_progress) {
    m->rs_end_of_solve = 1;
    m->cb_access = m->cb_access_mode;
    if (timelapsed(m, m->sol->solve_time, ZQLOC_BARRIER, top ? 1 : 0, -1.0) < 0)
      r = ZQERR_USER_INTERRUPT;
    m->cb_access = 0;
    m->rs_end_of_solve = 0;
  }
  return r;
}
