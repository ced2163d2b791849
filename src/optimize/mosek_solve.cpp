// The interior-point solve of a loaded model through the layer: one task per
// call, filled with the model's linear, conic, quadratic or semidefinite
// data and its settings, optimised, and read back into the solution block.
// Linear models also get the basic solution of the layer's basis
// identification, from which a simplex basis is loaded. Also here: the
// reading of the layer's tolerance defaults into a new environment.
//
// Every layer call goes through the table of mosek_api(). A guarded call
// ends the solve on an error response (the mapped code; unlisted errors
// give 2015) and on a callback stop (2023); warnings and other termination
// codes go on.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "optimize/mosek.h"
#include "optimize/mosek_solve_state.h"
#include "simplex/poll.h"

using namespace tarvo_ipm;

namespace {

constexpr double kInf = 1e30;
constexpr int kIntMax = 2147483647;

// The tolerance table shared by the solve (library to layer) and by the
// defaults reader (layer to library).
struct TolRow {
  const char *name;
  double SplexPam::*field;
};
const TolRow kTolRows[] = {
    {"MSK_DPAR_INTPNT_TOL_INFEAS", &SplexPam::ipm_tol_infeas},
    {"MSK_DPAR_INTPNT_CO_TOL_INFEAS", &SplexPam::ipm_co_tol_infeas},
    {"MSK_DPAR_INTPNT_TOL_PATH", &SplexPam::ipm_tol_path},
    {"MSK_DPAR_INTPNT_TOL_PFEAS", &SplexPam::ipm_tol_pfeas},
    {"MSK_DPAR_INTPNT_CO_TOL_PFEAS", &SplexPam::ipm_co_tol_pfeas},
    {"MSK_DPAR_INTPNT_TOL_REL_STEP", &SplexPam::ipm_tol_rel_step},
    {"MSK_DPAR_INTPNT_TOL_PSAFE", &SplexPam::ipm_tol_psafe},
    {"MSK_DPAR_INTPNT_TOL_DFEAS", &SplexPam::ipm_tol_dfeas},
    {"MSK_DPAR_INTPNT_CO_TOL_DFEAS", &SplexPam::ipm_co_tol_dfeas},
    {"MSK_DPAR_INTPNT_TOL_DSAFE", &SplexPam::ipm_tol_dsafe},
    {"MSK_DPAR_INTPNT_TOL_MU_RED", &SplexPam::ipm_tol_mu_red},
    {"MSK_DPAR_INTPNT_CO_TOL_MU_RED", &SplexPam::ipm_co_tol_mu_red},
    {"MSK_DPAR_BASIS_REL_TOL_S", &SplexPam::ipm_basis_rel_tol_s},
    {"MSK_DPAR_BASIS_TOL_S", &SplexPam::ipm_basis_tol_s},
    {"MSK_DPAR_BASIS_TOL_X", &SplexPam::ipm_basis_tol_x},
    {"MSK_DPAR_SIM_LU_TOL_REL_PIV", &SplexPam::ipm_bi_lu_tol_rel_piv},
};
constexpr const char *kOffColTrh = "MSK_IPAR_INTPNT_OFF_COL_TRH";

int clamp_to_int(double v) {
  if (!(v == v) || v >= static_cast<double>(kIntMax)) return kIntMax;
  if (v < 0) return kIntMax;
  return static_cast<int>(v);
}

int column_key(double lo, double up) {
  const bool fl = lo > -kInf, fu = up < kInf;
  if (fl && fu) return lo == up ? MSK_BK_FX : MSK_BK_RA;
  if (fl) return MSK_BK_LO;
  return fu ? MSK_BK_UP : MSK_BK_FR;
}

void row_key(char type, double rhs, int *key, double *lo, double *up) {
  switch (type) {
    case 'L':
      *key = MSK_BK_UP, *lo = -kInf, *up = rhs;
      break;
    case 'G':
      *key = MSK_BK_LO, *lo = rhs, *up = kInf;
      break;
    case 'E':
      *key = MSK_BK_FX, *lo = rhs, *up = rhs;
      break;
    default:
      *key = MSK_BK_FR, *lo = -kInf, *up = kInf;
      break;
  }
}

// Steps 3 to 5: logging off, tolerances, convexity check, tighter
// feasibility. False when the convexity-check run ends here.
bool put_tolerances(Solve &s) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_LOG_INTPNT", 0))) return false;
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_LOG_SIM", 0))) return false;
  for (const TolRow &row : kTolRows) a.MSK_putnadouparam(t, row.name, s.sp->*row.field);
  a.MSK_putnaintparam(t, kOffColTrh, s.sp->ipm_off_col_trh);
  const int cc = run_ipm_check_convexity(s.model);
  if (cc == 0) a.MSK_putnaintparam(t, "MSK_IPAR_CHECK_CONVEXITY", 0);
  if (cc > 0 || (cc < 0 && s.q)) a.MSK_putnaintparam(t, "MSK_IPAR_CHECK_CONVEXITY", 2);
  if (cc < 0 && !s.q) return false;
  if (s.sp->solver_ipmsol != 0) {
    if (s.sp->ipm_tol_pfeas < 1e-10)
      a.MSK_putnadouparam(t, "MSK_DPAR_INTPNT_TOL_PFEAS", 10 * s.sp->ipm_tol_pfeas);
    if (s.sp->ipm_tol_dfeas < 1e-10)
      a.MSK_putnadouparam(t, "MSK_DPAR_INTPNT_TOL_DFEAS", 10 * s.sp->ipm_tol_dfeas);
  }
  return true;
}

// Steps 6 and 7: progress callback, limits and gap.
bool put_callback_and_limits(Solve &s, ZQenv *env) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  int r;
  if (mosek_major(env) == 6)
    r = a.putcallbackfunc6 ? a.putcallbackfunc6(t, reinterpret_cast<void *>(&MOSEKcbfunc6),
                                                &s.progress)
                           : MSK_RES_ERR_INTERNAL;
  else
    r = a.MSK_putcallbackfunc(t, &MOSEKcbfunc, &s.progress);
  if (!guard(s, r)) return false;
  const int ipm_cap = run_ipm_max_iterations(s.model);
  const int ipm_it = ipm_cap < 0 ? kIntMax : ipm_cap;
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_INTPNT_MAX_ITERATIONS", ipm_it))) return false;
  // Iteration limits beyond the int range are clamped to it.
  const int lp_it = clamp_to_int(run_lp_itrlmt(s.model));
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_BI_MAX_ITERATIONS", lp_it))) return false;
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_SIM_MAX_ITERATIONS", lp_it))) return false;
  const double g = s.sp->solver_opttol / 10;
  if (!guard(s, a.MSK_putnadouparam(t, "MSK_DPAR_INTPNT_TOL_REL_GAP", g))) return false;
  if (!guard(s, a.MSK_putnadouparam(t, "MSK_DPAR_INTPNT_CO_TOL_REL_GAP", g))) return false;
  if (g >= 1e-8 && !guard(s, a.MSK_putnadouparam(t, "MSK_DPAR_INTPNT_CO_TOL_NEAR_REL", 1000)))
    return false;
  if (s.sp->inNLPsub &&
      !guard(s, a.MSK_putnadouparam(t, "MSK_DPAR_BASIS_TOL_S", 10 * s.sp->ipm_basis_tol_s)))
    return false;
  return true;
}

// Steps 8 and 9: presolve control and the problem form.
bool put_presolve(Solve &s, ZQenv *env, int flags) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  const bool nested = s.sp->prelp == 2;
  const bool mip = s.sp->inMIP != 0, step = s.sp->inNLPsub != 0;
  int F = flags;
  if (F == 0 && nested && env && env->splexPam) F = env->splexPam->lp_prelevel;
  const bool S = s.cones || s.q;
  const bool N = mip && !step;
  if ((s.sp->solver_iusol <= 0 && F != 0) || ((mip || S) && !step)) {
    if (F & 16384) {
      if (!N && !guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_USE", 1))) return false;
    } else if (!(F & 1024)) {
      if (!(nested || (S && (F & 16)) || N) &&
          !guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_ELIMINATOR_MAX_NUM_TRIES", 0)))
        return false;
    }
  } else if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_USE", 0))) {
    return false;
  }
  const int p = run_prob_to_solve(s.model);
  return guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_INTPNT_SOLVE_FORM", p == 1 || p == 2 ? p : 0));
}

// Steps 10 and 11: exit handler and log streams.
void put_exit_and_log(Solve &s, ZQenv *env, int print_level) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  // The exit handler lives in the environment, which models solving in
  // parallel threads (parallel search, concurrent runs) share.
#pragma omp critical(zq_mosek_exit_handler)
  a.MSK_putexitfunc(mosek_env(env), &MOSEK_exit, mosek_state(env));
  if (print_level < 1) {
    a.MSK_putnaintparam(t, "MSK_IPAR_LOG_INTPNT", 0);
    a.MSK_putnaintparam(t, "MSK_IPAR_LOG_BI", 0);
    a.MSK_putnaintparam(t, "MSK_IPAR_LOG_SIM", 0);
    return;
  }
  a.MSK_linkfunctotaskstream(t, MSK_STREAM_MSG, s.model, &MOSEK_log);
  a.MSK_linkfunctotaskstream(t, MSK_STREAM_ERR, s.model, &MOSEK_log);
  a.MSK_putnaintparam(t, "MSK_IPAR_LOG_INTPNT", 10);
  a.MSK_putnaintparam(t, "MSK_IPAR_LOG_BI", 10);
  a.MSK_putnaintparam(t, "MSK_IPAR_LOG_SIM", 10);
}

// Step 12: bound keys, constraint bounds, column ends.
void build_scratch(Solve &s) {
  ZQmodel *md = s.model;
  const int m = s.m, n = s.n;
  s.keys.assign(static_cast<size_t>(n + m + s.k), 0);
  s.bounds.assign(2 * static_cast<size_t>(std::max(1, m + s.k)), 0.0);
  s.col_end.assign(static_cast<size_t>(n), 0);
  s.duals.assign(2 * static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    s.keys[j] = column_key(md->lb[j], md->ub[j]);
    s.col_end[j] = md->acol_beg[j] + md->acol_len[j];
  }
  const size_t half = static_cast<size_t>(std::max(1, m + s.k));
  for (int i = 0; i < m; ++i)
    row_key(md->contype[i], md->rhs[i], &s.keys[n + i], &s.bounds[i], &s.bounds[half + i]);
}

// Steps 13 and 14: linear, semidefinite, conic and quadratic data.
bool load_data(Solve &s) {
  ZQmodel *md = s.model;
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  const size_t half = static_cast<size_t>(std::max(1, s.m + s.k));
  int *ckeys = s.keys.data() + s.n;
  double *clo = s.bounds.data(), *cup = s.bounds.data() + half;
  int r;
  if (!s.posd)
    r = a.MSK_inputdata(t, s.m, s.n, s.m, s.n, md->cost, md->objconst, md->acol_beg,
                        s.col_end.data(), md->arow, md->acoef, ckeys, clo, cup, s.keys.data(),
                        md->lb, md->ub);
  else
    r = mosek_load_POSD(md, t, s.m + s.k, s.col_end.data(), ckeys, clo, cup, s.keys.data());
  if (!guard(s, r)) return false;
  if (s.cones) {
    if (!guard(s, a.MSK_putmaxnumcone(t, md->ncones))) return false;
    for (int c = 0; c < md->ncones; ++c) {
      const char ty = md->cone_type[c];
      int ct = MSK_CT_QUAD;
      double par = 0;
      if (ty == 'R') ct = MSK_CT_RQUAD;
      if (ty == 'E') ct = MSK_CT_PEXP;
      if (ty == 'P') ct = MSK_CT_PPOW, par = md->cone_alpha ? md->cone_alpha[c] : 0;
      if (!guard(s, a.MSK_appendcone(t, ct, par, md->cone_cnt[c], md->cone_col + md->cone_beg[c])))
        return false;
    }
    return true;
  }
  if (!s.q) return true;
  if (!guard(s, a.MSK_putmaxnumqnz(t, md->nqc_nnz))) return false;
  int first = 0;
  if (md->nqcrows > 0 && md->qc_row[0] == -1) {
    const int b = md->qc_beg[0], c = md->qc_cnt[0];
    if (!guard(s, a.MSK_putqobj(t, c, md->qc_col2 + b, md->qc_col1 + b, md->qc_val + b)))
      return false;
    first = c;
  }
  const int rest = md->nqc_nnz - first;
  if (rest > 0 && !guard(s, a.MSK_putqcon(t, rest, md->qc_entry_row + first,
                                          md->qc_col2 + first, md->qc_col1 + first,
                                          md->qc_val + first)))
    return false;
  return true;
}

// Steps 15 to 18: basis identification, sense, optimizer and threads.
bool put_optimizer(Solve &s) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  if (!s.q && !guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_INTPNT_BASIS", 1))) return false;
  const int sense = s.model->objsense == -1 ? MSK_OBJECTIVE_SENSE_MAXIMIZE
                                            : MSK_OBJECTIVE_SENSE_MINIMIZE;
  if (!guard(s, a.MSK_putobjsense(t, sense))) return false;
  if (run_ipm_check_convexity(s.model) < 0) a.MSK_putnaintparam(t, "MSK_IPAR_CHECK_CONVEXITY", 2);
  int o = MSK_OPTIMIZER_FREE;
  if (s.cones || s.posd) {
    o = MSK_OPTIMIZER_CONIC;
  } else {
    const int b = s.sp->barrier_solver;
    if (b == 5) o = MSK_OPTIMIZER_INTPNT;
    if ((b == 6 || b == 7) && (s.sp->solver_ipmsol != 0 || s.q)) o = MSK_OPTIMIZER_INTPNT;
  }
  if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_NUM_THREADS", 1))) return false;
  const int threads = run_ipm_num_threads(s.model);
  if (threads == 1) {
    if (!s.cones && !s.q && !guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_OPTIMIZER", o)))
      return false;
  } else if (!guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_NUM_THREADS", threads))) {
    return false;
  }
  if (s.sp->solver_ipmsol != 0 && !guard(s, a.MSK_putnaintparam(t, "MSK_IPAR_INTPNT_BASIS", 0)))
    return false;
  return true;
}

// The export name of the model, or of the model it was copied from.
const char *export_name(const ZQmodel *md) {
  const ZQmodel *sources[] = {md, md->origin, md->copied_from, md->parent};
  for (const ZQmodel *p : sources)
    if (p && p->task_file && p->task_file[0]) return p->task_file;
  return nullptr;
}

// The export name with its extension replaced by "opf"; false when it does
// not fit the 1024-byte name buffer.
bool opf_name(const char *p, char *out) {
  const char *slash = std::strrchr(p, '/');
  const char *dot = std::strrchr(p, '.');
  size_t stem = (dot && (!slash || dot > slash)) ? static_cast<size_t>(dot - p) : std::strlen(p);
  if (stem + 5 > 1024) return false;
  std::memcpy(out, p, stem);
  std::memcpy(out + stem, ".opf", 5);
  return true;
}

// Step 19: the task written for debugging; failures are logged only.
void export_task(Solve &s) {
  const char *p = export_name(s.model);
  if (!p) return;
  const MskApi &a = *s.api;
  const int lvl = s.sp->lp_printlevel > 0 ? 1 : 0;
  char second[1024];
  ZQlogmod(s.model, lvl, "Exporting model as %s\n", p);
  a.MSK_putintparam(s.task, MSK_IPAR_WRITE_GENERIC_NAMES, 1);
  int r = a.MSK_writedata(s.task, p);
  if (r == 0) {
    if (!opf_name(p, second)) return;
    p = second;
    ZQlogmod(s.model, lvl, "Exporting model as %s\n", p);
    r = a.MSK_writedata(s.task, p);
  }
  if (r != 0)
    ZQlogmod(s.model, 1, "Warning: Error %d occurred when exporting model as %s",
             mosek_error_code(r), p);
}

// Steps 20 to 22: optimize, iteration counts, the second try for cones.
bool run_optimizer(Solve &s) {
  MSKtask_t t = s.task;
  const MskApi &a = *s.api;
  ZQsol *sol = s.model->sol;
  auto respond = [&](int r) {
    if (r == MSK_RES_TRM_STALL) {
      s.result = ZQERR_NUMERIC_INSTABILITY;
      return true;
    }
    return guard(s, r);
  };
  auto count = [&] {
    MSKint32t it = 0;
    if (a.MSK_getnaintinf(t, "MSK_IINF_INTPNT_ITER", &it) == 0) sol->bar_iter += it;
    if (!s.q && !s.cones && s.sp->solver_ipmsol == 0) {
      MSKint64t d = 0, p = 0;
      a.MSK_getlintinf(t, MSK_LIINF_BI_DUAL_ITER, &d);
      a.MSK_getlintinf(t, MSK_LIINF_BI_PRIMAL_ITER, &p);
      sol->sim_iter += static_cast<double>(d + p);
    }
  };
  const int r = a.MSK_optimize(t);
  count();
  if (!respond(r)) return false;
  if (s.cones && s.sp->inMIP) {
    MSKprostae ps = 0;
    MSKsolstae ss = 0;
    const int q = a.MSK_getsolution(t, MSK_SOL_ITR, &ps, &ss, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (ss == MSK_SOL_STA_PRIM_FEAS || ss == MSK_SOL_STA_DUAL_FEAS ||
        (ss == MSK_SOL_STA_UNKNOWN && ps != MSK_PRO_STA_PRIM_INFEAS &&
         ps != MSK_PRO_STA_DUAL_INFEAS && ps != MSK_PRO_STA_PRIM_AND_DUAL_INFEAS)) {
      a.MSK_putnaintparam(t, "MSK_IPAR_OPTIMIZER", MSK_OPTIMIZER_FREE);
      const int r2 = a.MSK_optimize(t);
      count();
      return respond(r2);
    }
    return guard(s, q);
  }
  return true;
}


// Closing rules, once the task is gone.
int close_solve(Solve &s) {
  ZQmodel *md = s.model;
  ZQsol *sol = md->sol;
  if (sol && s.result == 0 && s.progress.stop == 0) {
    const int t = timelapsed(md, sol->solve_time, ZQLOC_BARRIER, 1, -1.0);
    if (t < 0) s.result = ZQERR_USER_INTERRUPT;
    if (t > 0) s.result = ZQERR_TIME_LIMIT;
  }
  if (s.progress.stop != 0) {
    s.result = s.progress.stop < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
    if (sol && sol->primal_status != ZQ_STATUS_UNLOADED) sol->primal_status = ZQ_STATUS_LOADED;
  }
  md->mosek_task = nullptr;
  if (s.result == 0 && md->err_optim != 0) s.result = md->err_optim;
  if (s.result != 0) md->err_optim = s.result;
  return s.result;
}

void delete_task(Solve &s) {
  s.model->ipm_running = 0;
  if (s.task) s.api->MSK_deletetask(&s.task);
  s.task = nullptr;
  mosek_exit_context_set(nullptr);
}

// Steps 3 to 28 on a made task.
void fill_and_solve(Solve &s, ZQenv *env, int print_level, int flags) {
  if (!put_tolerances(s)) return;
  if (!put_callback_and_limits(s, env)) return;
  if (!put_presolve(s, env, flags)) return;
  put_exit_and_log(s, env, print_level);
  s.k = s.posd ? mosek_posd_bound_rows(s.model) : 0;
  build_scratch(s);
  if (!load_data(s)) return;
  if (!put_optimizer(s)) return;
  export_task(s);
  if (!run_optimizer(s)) return;
  mosek_read_solution(s);
}

}  // namespace

int MOSEKoptimize(ZQmodel *model, int print_level, int presolve_flags) {
  if (!model || !model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQenv *env = model->env;
  Solve s{};
  s.model = model;
  s.sp = model->SplexPam_;
  s.api = &mosek_api(env);
  s.progress.model = model;
  s.progress.stop = 0;
  s.m = model->ncons;
  s.n = model->nvars;
  s.q = model->nqc_nnz > 0;
  s.cones = model->ncones > 0;
  s.posd = model->nPOSD > 0;
  if (s.cones && s.q) {
    // The layer would take the cones and drop the quadratic terms.
    ZQlogmod(model, 1, "\nA model with cones and quadratic terms cannot be solved by the barrier.");
    model->err_optim = ZQERR_NOT_SUPPORTED;
    return ZQERR_NOT_SUPPORTED;
  }
  if (!model->sol || model->sol->ncols_alloc < s.n || model->sol->nrows_alloc < s.m ||
      (s.n > 0 && (!model->sol->x || !model->sol->ipm_dj)) ||
      (s.m > 0 && (!model->sol->slack || !model->sol->ipm_slack))) {
    if (int rc = ZQreallocateSolution(model)) {
      model->err_optim = rc;
      return rc;
    }
  }
  model->rs_aux_count = 0;
  try {
    model->ipm_running = 1;
    const int r = s.api->MSK_maketask(mosek_env(env), s.m, s.n, &s.task);
    if (!guard(s, r) || !s.task) {
      if (!s.ended) s.result = ZQERR_INTERNAL_ERROR;
      model->ipm_running = 0;
      s.task = nullptr;
      if (s.result != 0) model->err_optim = s.result;
      return s.result;
    }
    mosek_exit_context_set(model);
    s.api->MSK_puttaskname(s.task, "tarvoapi");
    model->mosek_task = s.task;
    fill_and_solve(s, env, print_level, presolve_flags);
  } catch (const std::bad_alloc &) {
    s.result = ZQERR_OUT_OF_MEMORY;
  }
  delete_task(s);
  return close_solve(s);
}

// The caller has set the library's built-in values. While the linked layer
// serves they are the layer's own defaults already (the layer's tests pin the
// two tables alike), so no throwaway task is made at every environment
// creation; a library bound by name is asked.
int ZQI_mosek_defpar(ZQenv *env, SplexPam *pam) {
  if (!env || !pam || !mosek_env(env)) return 0;
  const MosekState *state = mosek_state(env);
  if (!state || !state->lib) return 1;
  const MskApi &a = mosek_api(env);
  MSKtask_t task = nullptr;
  a.MSK_maketask(mosek_env(env), 1, 1, &task);
  if (!task) return 0;
  for (const TolRow &row : kTolRows) a.MSK_getnadouparam(task, row.name, &(pam->*row.field));
  a.MSK_getnaintparam(task, kOffColTrh, &pam->ipm_off_col_trh);
  a.MSK_deletetask(&task);
  return 1;
}

