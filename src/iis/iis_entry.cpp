// ZQfindIIS: the entry of the infeasibility analysis. It narrows the question
// where it can (sets dropped, an integer model's infeasible relaxation
// analysed instead), takes the parameters that steer the sub-solves into its
// own hands, makes sure a linear model has a basis, runs the filter method
// the model's ZQ_IPARAM_IIS_METHOD names, and gives the model back as it was.
#include <algorithm>
#include <cstring>
#include <new>

#include "iis/iis.h"
#include "instruct/instruct.h"
#include "instruct/load_state.h"
#include "model/model_access.h"
#include "simplex/poll.h"

using namespace iis;

namespace {

constexpr double kCallbackFreq = 0.85;  // seconds between progress callbacks during the analysis
constexpr int kLpPrintQuiet = 0, kLpPrintTop = 2;
// Thresholds on ZQ_IPARAM_IIS_PRINT_LEVEL: a solver's own log is silenced while the level lies
// below its threshold. At level 9 the GOP log keeps the user's setting while the LP, NLP and MIP
// logs are set to 0; at 12 all of them are left alone.
constexpr int kIisPrintLp = 12, kIisPrintGop = 8, kIisPrintMip = 10;

// Counts that decide which path the analysis takes. The tests overlap: a model with integer
// columns and quadratic terms is both is_mip and is_qcp, whereas is_lp demands that all four
// others fail. Sets and semicontinuous columns don't enter is_lp, so they have to be tested
// through their own counts.
struct model_class {
  int nbin = 0, nint = 0, nqc = 0, nnlp = 0, nnlpobj = 0, ncone = 0, n = 0, m = 0;
  int ncard = 0, nsos1 = 0, nsos2 = 0, nsos3 = 0, nsc = 0;
  bool is_mip() const { return nbin + nint > 0; }
  bool is_nlp() const { return nnlp > 0; }
  bool is_qcp() const { return nqc > 0; }
  bool is_cone() const { return ncone > 0; }
  bool is_lp() const { return !is_mip() && !is_nlp() && !is_qcp() && !is_cone(); }
};

// Fills the class by pairing items[k] with dst[k], so both arrays must keep the same order and the
// loop bound must match their length. Any failed query becomes ZQERR_INTERNAL_ERROR, and the
// fields after it keep their former values.
int read_class(ZQmodel *model, model_class *c) {
  const int items[] = {ZQ_IINFO_NUM_BIN,       ZQ_IINFO_NUM_INT,       ZQ_IINFO_NUM_QC_NONZ,
                       ZQ_IINFO_NUM_NLP_NONZ,  ZQ_IINFO_NUM_NLPOBJ_NONZ, ZQ_IINFO_NUM_CONE_NONZ,
                       ZQ_IINFO_NUM_VARS,      ZQ_IINFO_NUM_CONS,      ZQ_IINFO_NUM_VARS_CARD,
                       ZQ_IINFO_NUM_VARS_SOS1, ZQ_IINFO_NUM_VARS_SOS2, ZQ_IINFO_NUM_VARS_SOS3,
                       ZQ_IINFO_NUM_VARS_SCONT};
  int *dst[] = {&c->nbin, &c->nint,  &c->nqc,   &c->nnlp,  &c->nnlpobj, &c->ncone, &c->n,
                &c->m,    &c->ncard, &c->nsos1, &c->nsos2, &c->nsos3,   &c->nsc};
  for (int k = 0; k < 13; ++k)
    if (model_get_info(model, items[k], dst[k])) return ZQERR_INTERNAL_ERROR;
  return 0;
}

// The state of one call that the finish undoes.
struct entry_state {
  iis_param_saver params;
  int level = 0;
  int prev_running = 0;          // running mark before the call (a nested call keeps it)
  bool sets_dropped = false;
  int saved_nsets = kNotSaved, saved_nset_nnz = kNotSaved, saved_nsc = kNotSaved;
  bool instr_zeroed = false;
  bool sense_flipped = false;
  bool running = false;          // the running mark was set
  std::vector<int> basis;        // n + m statuses
};

void log_line(ZQmodel *model, const char *text) { ZQlogmod(model, 1, "%s", text); }

// Has to run after every change of nsets, nset_nnz or nsc, because read_class works from the
// model's statistics and these are derived from those fields.
void recompute_set_stats(ZQmodel *model) {
  ZQI_LoadSETStats(model);
  ZQI_LoadSEMIStats(model);
  ZQI_LoadIntStats(model);
}

// Sets, cardinality restrictions and semicontinuous columns.
int drop_sets(ZQmodel *model, entry_state *st, model_class *c) {
  log_line(model, "\nWarning: IIS finder does not support models with SOS/CARD/SC.");
  log_line(model, "\nWarning: Dropping all SOS/CARD/SC from the model temporarily.");
  st->saved_nsets = model->nsets;
  st->saved_nset_nnz = model->nset_nnz;
  st->saved_nsc = model->nsc;
  // Zeroing the counts is enough to hide the sets: their arrays stay in place, so writing the
  // counts back later restores them.
  model->nsets = model->nset_nnz = model->nsc = 0;
  recompute_set_stats(model);
  if (int rc = read_class(model, c)) return rc;
  int status = 0, rc = 0;
  if (c->is_mip()) {
    log_line(model, "\nWarning: Reoptimizing integer model without SOS/CARD/SC...");
    rc = ZQsolveMIP(model, &status);
  } else {
    log_line(model, "\nWarning: Reoptimizing continuous model without SOS/CARD/SC...");
    rc = ZQoptimize(model, ZQ_METHOD_FREE, &status);
  }
  // A failed solve (nonzero rc) is handled like a feasible one: nothing has been proved about the
  // relaxed model, so the sets are put back.
  if (!rc && (status == kStInfeasible || status == kStLocalInfeasible)) {
    ZQlogmod(model, 1, "\nRelaxed model is infeasible (status = %d) ", status);
    log_line(model, "\nIsolating an IIS for relaxed model (SOS/CARD/SC dropped)");
    st->sets_dropped = true;
    return 0;
  }
  ZQlogmod(model, 1, "\nThe relaxed model is not infeasible (status = %d) ", status);
  log_line(model, "\nWarning: SOS/CARD/SC are the cause of infeasibility");
  log_line(model, "\nWarning: SOS/CARD/SC have been restored");
  model->nsets = st->saved_nsets;
  model->nset_nnz = st->saved_nset_nnz;
  model->nsc = st->saved_nsc;
  st->saved_nsets = st->saved_nset_nnz = st->saved_nsc = kNotSaved;
  recompute_set_stats(model);
  return read_class(model, c);
}

// Lists the results that rule the analysis out and lets everything else through, so an undecided
// status such as kStInfOrUnb still goes on to the filters.
bool status_applies(int status) {
  switch (status) {
    case kStOptimal:
    case kStBasicOptimal:
    case kStUnbounded:
    case kStFeasible:
    case kStLocalOptimal:
      return false;
    default:
      return true;
  }
}

// Whether the analysis applies to the model's last result.
int check_status(ZQmodel *model, const model_class &c, int use_gop) {
  int status = 0;
  if (c.is_mip()) {
    if (!model->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = model_get_info(model, ZQ_IINFO_MIP_STATUS, &status)) return rc;
  } else if (use_gop && !c.is_lp()) {
    if (!model->gopsol) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = model_get_info(model, ZQ_IINFO_GOP_STATUS, &status)) return rc;
  } else {
    if (!model->sol) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = model_get_info(model, ZQ_IINFO_MODEL_STATUS, &status)) return rc;
  }
  return status_applies(status) ? 0 : ZQERR_INFO_NOT_AVAILABLE;
}

// An integer model whose continuous relaxation is infeasible is
// analysed as that relaxation. Sets *done when it was.
int first_look(ZQmodel *model, entry_state *st, const model_class &c, bool *done) {
  *done = false;
  double mip_nlp_iter = 0;
  if (int rc = st->params.save_int(model, ZQ_IPARAM_SOLVER_IUSOL)) return rc;
  int nlp_iter = 0;
  model_get_info(model, ZQ_IINFO_MIP_NLP_ITER, &nlp_iter);
  mip_nlp_iter = nlp_iter;
  // Nonlinear iterations in the integer solve end the look here, before anything but the saved
  // parameter has been touched; the caller then goes on with the integer model itself.
  if (mip_nlp_iter > 0) return 0;
  // Detaching the type array makes the model continuous without copying or losing the types.
  // ZQI_LoadIntStats must follow, so that the nested ZQfindIIS counts no integer columns and does
  // not come back into this function.
  char *types = model->vartype;
  model->vartype = nullptr;
  ZQI_LoadIntStats(model);
  log_line(model, "\nIntegrality restrictions are temporarily dropped.");
  log_line(model, "\nResolving and analyzing as a continuous model.");
  int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1);
  const int n = model->nvars;
  std::vector<double> cost(model->cost, model->cost + n);
  std::vector<int> cols(n);
  for (int j = 0; j < n; ++j) cols[j] = j;
  const bool linear = !c.is_qcp() && !c.is_nlp();
  int inner = 0;
  if (!rc) {
    std::vector<double> zero(n, 0.0);
    // With all costs zero a linear model cannot be unbounded, so the solve answers the feasibility
    // question alone. Quadratic and nonlinear models keep their objective.
    if (linear && n > 0) ZQmodifyObjective(model, n, cols.data(), zero.data());
    int status = 0;
    if (!ZQoptimize(model, ZQ_METHOD_FREE, &status)) {
      if (status == kStInfeasible || status == kStLocalInfeasible) {
        ZQlogmod(model, 1, "\nContinuous model is infeasible (status = %d) ", status);
        // The nested call deletes the outer result record and allocates its own, so a pointer to
        // iisinfo taken before this line is stale after it. That is why the relaxed mark is set
        // through the model, and after the call. The model reaches it with its costs at zero if it
        // is linear; they come back below.
        inner = ZQfindIIS(model, st->level);
        if (model->iisinfo) model->iisinfo->relaxed = 1;
        *done = true;
      } else {
        ZQlogmod(model, 1, "\nContinuous model is not infeasible (status = %d) ", status);
        log_line(model, "\nContinuing analysis with original model");
      }
    }
  }
  if (model->vartype) std::free(types);
  else model->vartype = types;
  if (linear && n > 0) ZQmodifyObjective(model, n, cols.data(), cost.data());
  ZQI_LoadIntStats(model);
  int r2 = st->params.restore_one(model, ZQ_IPARAM_SOLVER_IUSOL);
  // Once the relaxation has been analysed, its result is the answer for the integer model too,
  // error codes included. Otherwise a failure to restore the parameter is the one error reported,
  // and a failed solve just means going on with the original model.
  if (*done) return inner;
  return r2;
}

// Turns max f into min -f, and is its own inverse: max 3x - y becomes min -3x + y, and a second
// call gives back 3 and -1. Quadratic entries with a negative row index belong to the objective,
// so they change sign while those of constraints stay.
void negate_objective(ZQmodel *model) {
  const int n = model->nvars;
  std::vector<double> cost(n);
  std::vector<int> cols(n);
  for (int j = 0; j < n; ++j) {
    cost[j] = -model->cost[j];
    cols[j] = j;
  }
  if (n > 0) ZQmodifyObjective(model, n, cols.data(), cost.data());
  for (int k = 0; k < model->nqc_nnz; ++k)
    if (model->qc_entry_row[k] < 0) model->qc_val[k] = -model->qc_val[k];
}

// The parameters of the sub-solves.
int set_solve_params(ZQmodel *model, entry_state *st, const model_class &c, int print) {
  iis_param_saver &p = st->params;
  p.set_int(model, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0);
  if (print < kIisPrintLp) p.set_int(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  else p.save_int(model, ZQ_IPARAM_LP_PRINTLEVEL);
  p.set_int(model, ZQ_IPARAM_MIP_PREHEU_LEVEL, 0);
  if (print < kIisPrintGop) p.set_int(model, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  if (print < kIisPrintLp) p.set_int(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  if (print < kIisPrintMip) {
    p.set_int(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    p.set_int(model, ZQ_IPARAM_MIP_PREPRINTLEVEL, 0);
  }
  p.set_int(model, ZQ_IPARAM_MIP_FP_MODE, 0);
  p.set_int(model, ZQ_IPARAM_MIP_HEULEVEL, 0);
  // Presolve is switched off for a linear model because the filters start from a basis of the
  // model as it stands; dispatch turns it back on for the fast scan.
  if (c.is_lp()) p.set_int(model, ZQ_IPARAM_LP_PRELEVEL, 0);
  else p.save_int(model, ZQ_IPARAM_LP_PRELEVEL);
  p.set_int(model, ZQ_IPARAM_SOLVER_RESTART, 0);
  if (int rc = p.set_int(model, ZQ_IPARAM_SOLVER_IUSOL, 1)) return rc;
  if (int rc = p.set_int(model, ZQ_IPARAM_ALLOW_CNTRLBREAK, 1)) return rc;
  if (int rc = p.set_dou(model, ZQ_DPARAM_CALLBACKFREQ, kCallbackFreq)) return rc;
  p.save_int(model, ZQ_IPARAM_GOP_USE_NLPSOLVE);
  p.save_int(model, ZQ_IPARAM_GOP_LSOLBRANLIM);
  // The analysis level is kept after the call (the report shows it): not saved.
  return ZQsetModelIntParameter(model, ZQ_IPARAM_IIS_ANALYZE_LEVEL, st->level);
}

void add_lp_iterations(ZQmodel *model) {
  ZQiisinfo *r = model->iisinfo;
  if (!r || !model->sol) return;
  r->iter[0] += model->sol->sim_iter;
  r->iter[1] += model->sol->bar_iter;
}

// Limits and user interrupts must reach the caller under their own code, so ensure_basis tests for
// them before it folds other failures into ZQERR_INTERNAL_ERROR.
bool is_limit(int rc) {
  return rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT;
}

// A linear model gets a basis, solving it with the presolve off
// when it has none.
int ensure_basis(ZQmodel *model, entry_state *st, int print) {
  const int n = model->nvars, m = model->ncons;
  // Column statuses come first and row statuses after them: with n = 3 and m = 2 the rows start at
  // index 3 of five entries.
  st->basis.assign(n + m, 0);
  if (ZQgetBasis(model, st->basis.data(), st->basis.data() + n) == 0) return 0;
  if (print > 0) ZQlogmod(model, 1, "\n%s\n", "Optimizing original model with presolver off...");
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, kLpPrintTop);
  int method = 0, status = 0;
  model_get_int_param(model, ZQ_IPARAM_IIS_TOPOPT, &method);
  add_lp_iterations(model);
  int rc = ZQoptimize(model, method, &status);
  if (model->iisinfo) ++model->iisinfo->lp_count;
  if (rc == ZQERR_NOT_CONVEX) rc = ZQoptimize(model, ZQ_METHOD_NLP, &status);
  if (is_limit(rc)) return rc;
  // The combined status does not tell infeasible from unbounded, so the primal simplex is asked to
  // settle it. A model that still isn't reported infeasible cannot be analysed and ends in an
  // error.
  if (!rc && status == kStInfOrUnb) {
    rc = ZQoptimize(model, ZQ_METHOD_PSIMPLEX, &status);
    if (is_limit(rc)) return rc;
  }
  if (rc || (status != kStInfeasible && status != kStLocalInfeasible)) return ZQERR_INTERNAL_ERROR;
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, kLpPrintQuiet);
  return ZQgetBasis(model, st->basis.data(), st->basis.data() + n) ? ZQERR_INTERNAL_ERROR : 0;
}

// Expects the method as analyse left it: for a model that isn't linear, the default has been
// changed to kMethodGbs by then, so kMethodDefault means the deletion filter for linear models. An
// unknown method gives ZQERR_NOT_SUPPORTED.
int dispatch(ZQmodel *model, entry_state *st, const model_class &c) {
  int method = 0;
  model_get_int_param(model, ZQ_IPARAM_IIS_METHOD, &method);
  switch (method) {
    case kMethodDefault:
    case kMethodDeletion:
      return iis_run_xdaf_1(model, 0);
    case kMethodAdditive:
      return iis_run_xdaf_1(model, 1);
    case kMethodGbs:
      return iis_run_xgbsf_0(model);
    case kMethodDfbs:
      return iis_run_xdfbsf_0(model);
    case kMethodFsc:
      if (!c.is_lp()) {
        ZQlogmod(model, 1, "\nThe fast scan filter analyses purely linear models only");
        return ZQERR_NOT_SUPPORTED;
      }
      // Undoes the presolve setting made in set_solve_params, so the fast scan runs with the
      // user's own presolve level.
      st->params.restore_one(model, ZQ_IPARAM_LP_PRELEVEL);
      return iis_run_xvl_d(model);
    case kMethodElastic:
      return iis_run_xelasf_0(model);
    default:
      return ZQERR_NOT_SUPPORTED;
  }
}

// Prints each thread's share of the summed thread time, ten to a row, with the tens digit as row
// label. Times of 3 and 1 seconds show as 75% and 25%; with 12 threads, threads 10 and 11 stand in
// row 1. A zero total prints 0% rather than dividing by it.
void show_workload(ZQmodel *model) {
  const ZQiisinfo *r = model->iisinfo;
  if (!r || r->nthreads <= 1 || !r->thread_time) return;
  double total = 0;
  for (int j = 0; j < r->nthreads; ++j) total += r->thread_time[j];
  ZQlogmod(model, 1, "\n%s workload: %.2f secs\n  ", "IIS thread", total);
  for (int d = 0; d < 10; ++d) ZQlogmod(model, 1, "  %d ", d);
  ZQlogmod(model, 1, "\n");
  ZQlogmod(model, 1, "%d:|", 0);
  for (int j = 0; j < r->nthreads; ++j) {
    ZQlogmod(model, 1, "%.0f%%|", total > 0 ? 100.0 * r->thread_time[j] / total : 0.0);
    if ((j + 1) % 10 == 0) ZQlogmod(model, 1, "\n%d:|", ((j + 1) / 10) % 10);
  }
}

// The record holds totals and the sufficient part, so the necessary part is the difference: 7 rows
// of which 2 are sufficient print as 5 and 2. The figure in brackets after the simplex iterations
// sums the run counters of the topmost parent model, not of this one.
void summary(ZQmodel *model, int result) {
  const ZQiisinfo *r = model->iisinfo;
  if (!r) return;
  const char *title = result == 0 ? " IIS final results   " : "IIS (partial) results";
  const ZQmodel *top = model;
  while (top->parent) top = top->parent;
  double counters = 0;
  if (top->sol) counters = top->sol->run_sim_iter + top->sol->run_bar_iter + top->sol->run_nlp_iter;
  ZQlogmod(model, 1,
           "\n*** %s ***\n\nNumber of necessary  rows   = %8d \nNumber of sufficient rows   = %8d "
           "\nNumber of necessary  bounds = %8d \nNumber of sufficient bounds = %8d \nNumber of "
           "necessary  ints.  = %8d \nNumber of sufficient ints.  = %8d \nSimplex iters          "
           "     = %8g (%g)\nBarrier iters               = %8g\nNonlinear iters             = "
           "%8g\nNumber of nodes             = %8d\nTime (sec.)                 = %8d\n\n",
           title, r->niis_rows - r->nsuf_rows, r->nsuf_rows, r->niis_cols - r->nsuf_cols,
           r->nsuf_cols, r->niis_ints - r->nsuf_ints, r->nsuf_ints, r->iter[0], counters,
           r->iter[1], r->iter[2], std::max({r->lp_count, r->nlp_count, r->mip_count}),
           lt_get_sec(r->time));
}

int finish(ZQmodel *model, entry_state *st, int result, int print) {
  model->cb_progress_aux = nullptr;
  // Runs at most twice. The first pass stores a successful result and then lets timelapsed have a
  // last word; a negative answer means interrupt, a positive one a time limit. The second pass
  // records and reports that new code, and leaves because the result is no longer 0.
  for (;;) {
    ZQiisinfo *r = model->iisinfo;
    if (r) {
      lt_time now = lt_get_cputime();
      r->time = lt_diff_time(&now, &r->start_time);
    }
    if (print > 0 && result) {
      char text[1024] = {0};
      ZQgetErrorMessage(model->env, result, text);
      ZQlogmod(model, 1, "\n%s\n", text);
    }
    if (r) {
      if (result == 0) model_get_int_param(model, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &r->level);
      r->result = result;
    }
    model->err_optim = result;
    if (result != 0 || !r) break;
    int t = timelapsed(model, r->start_time, kLocEndOfSolve, 1, -1.0);
    if (t == 0) break;
    result = t < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
  }
  if (print > 0) summary(model, result);
  if (print > 1 && model->iisinfo) xis_write_txt(model);
  // Only the two check parameters may fail to come back without making it an error.
  int rc = st->params.restore(model, {ZQ_IPARAM_NLP_QUADCHK, ZQ_IPARAM_GOP_LINEARZ});
  if (rc && !result) result = ZQERR_INTERNAL_ERROR;
  if (st->instr_zeroed) ZQrestoreInstructionObjective(model);
  // Comes after the parameters are restored. The second negation cancels the one in analyse, so
  // sense and costs return to their original signs together.
  if (st->sense_flipped) {
    ZQsetModelIntParameter(model, ZQ_IPARAM_OBJSENSE, -1);
    negate_objective(model);
  }
  if (st->sets_dropped) {
    model->nsets = st->saved_nsets;
    model->nset_nnz = st->saved_nset_nnz;
    model->nsc = st->saved_nsc;
    recompute_set_stats(model);
  }
  // Stored again because a failed parameter restore may have turned a success into an error since
  // the loop wrote it.
  if (model->iisinfo) {
    model->iisinfo->result = result;
    model->err_optim = result;
  }
  // Puts back the earlier mark instead of 0: a nested call finds 1, left by the outer one, and
  // must leave 1, as the outer analysis is still running.
  if (st->running) model->IISPam_->inIIS = st->prev_running;
  return result;
}

// The analysis once it applies: the result record, the first look at an
// integer model's relaxation, the parameters, the basis and the filter.
int analyse(ZQmodel *model, entry_state *st, model_class &c, int print) {
  ZQdeleteIISInfo(&model->iisinfo);
  if (model->iisinfo) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQallocateIISInfo(model)) return rc;
  // From here finish has a mark to put back. The returns above leave running false, so
  // prev_running is not used for them.
  st->prev_running = model->IISPam_->inIIS;
  model->IISPam_->inIIS = 1;
  st->running = true;
  model->iisinfo->start_time = lt_get_cputime();
  // With sets dropped the relaxation is not tried, and the integer model that drop_sets has just
  // solved goes to the filters directly.
  if (c.is_mip() && !st->sets_dropped) {
    bool done = false;
    int rc = first_look(model, st, c, &done);
    if (done || rc) return rc;
  }
  if (c.is_nlp()) {
    // The linear rows alone may already be infeasible; then their analysis is the answer.
    int err = 0;
    if (zqi_try_as_lp(model, st->level, &err)) return err;
  }
  model->cb_progress_aux = reinterpret_cast<void *>(&fn_call_back);
  ZQiisinfo *r = model->iisinfo;
  r->is_lp = c.is_lp();
  r->is_mip = c.is_mip();
  r->is_qcp = c.is_qcp();
  r->is_nlp = c.is_nlp();
  r->is_cone = c.is_cone();
  int method = 0;
  model_get_int_param(model, ZQ_IPARAM_IIS_METHOD, &method);
  if (method == kMethodDefault && !c.is_lp()) st->params.set_int(model, ZQ_IPARAM_IIS_METHOD, kMethodGbs);
  else st->params.save_int(model, ZQ_IPARAM_IIS_METHOD);
  st->params.save_int(model, ZQ_IPARAM_IIS_INFEAS_NORM);
  if (c.is_nlp() && ZQzeroOutInstructionObjective(model, 1) == 0) st->instr_zeroed = true;
  if (model->objsense == -1) {
    st->params.save_int(model, ZQ_IPARAM_OBJSENSE);
    ZQsetModelIntParameter(model, ZQ_IPARAM_OBJSENSE, 1);
    negate_objective(model);
    st->sense_flipped = true;
  }
  if (int rc = set_solve_params(model, st, c, print)) return rc;
  // Restarts the clock, so the time reported and the time limit checked in finish leave out the
  // first look and the attempt on the linear rows.
  r->start_time = lt_get_cputime();
  if (c.is_lp())
    if (int rc = ensure_basis(model, st, print)) return rc;
  int use_efilter = 0;
  model_get_int_param(model, ZQ_IPARAM_IIS_USE_EFILTER, &use_efilter);
  // Read again because the default may have been replaced above. A nonlinear model that started
  // with the default now holds kMethodGbs and skips the elastic pass, which runs ahead of the
  // deletion filter only.
  model_get_int_param(model, ZQ_IPARAM_IIS_METHOD, &method);
  if (use_efilter && (method == kMethodDeletion || method == kMethodDefault)) {
    if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_IIS_ANALYZE_LEVEL, kNecRows)) return rc;
    if (int rc = iis_run_xelasf_0(model)) return rc;
  }
  int rc = dispatch(model, st, c);
  show_workload(model);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQfindIIS(ZQmodel *model, int level) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->instr_load && model->instr_load->cols_added > 0) {
    ZQlogmod(model, 1, "\nIIS finder does not support models generated by linearization...");
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  ZQIprofNew(model);
  try {
    entry_state st;
    int param_level = 1, use_gop = 0, print = 0;
    if (int rc = model_get_int_param(model, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &param_level)) return rc;
    // A level below 1 asks for the model's own setting: a call with 0 and a parameter of 1
    // analyses at level 1.
    st.level = level < 1 ? param_level : level;
    if (int rc = model_get_int_param(model, ZQ_IPARAM_IIS_USE_GOP, &use_gop)) return rc;
    model_get_int_param(model, ZQ_IPARAM_IIS_PRINT_LEVEL, &print);
    int rc = st.params.set_int(model, ZQ_IPARAM_GOP_LINEARZ, 0);
    if (!rc) rc = st.params.set_int(model, ZQ_IPARAM_NLP_QUADCHK, 0);
    model_class c;
    if (!rc && read_class(model, &c)) rc = ZQERR_INTERNAL_ERROR;
    if (!rc && c.ncard + c.nsos1 + c.nsos2 + c.nsos3 + c.nsc >= 1) rc = drop_sets(model, &st, &c);
    if (!rc) rc = check_status(model, c, use_gop);
    // Leaves without calling finish, which would write this code into the old record and into
    // err_optim. What has been changed so far must therefore be undone here: the two parameters,
    // and the sets if drop_sets kept them out but check_status then refused, for example when
    // use_gop is set and there is no global result.
    if (rc) {
      // Nothing analysed: the previous result record stays.
      st.params.restore(model, {ZQ_IPARAM_NLP_QUADCHK, ZQ_IPARAM_GOP_LINEARZ});
      if (st.sets_dropped) {
        model->nsets = st.saved_nsets;
        model->nset_nnz = st.saved_nset_nnz;
        model->nsc = st.saved_nsc;
        recompute_set_stats(model);
      }
      if (rc == ZQERR_INFO_NOT_AVAILABLE)
        ZQlogmod(model, 1, "\nIIS analysis does not apply: the model has no infeasible result");
      return rc;
    }
    rc = analyse(model, &st, c, print);
    return finish(model, &st, rc, print);
  } catch (const std::bad_alloc &) {
    model->cb_progress_aux = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
}
