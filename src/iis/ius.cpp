// ZQfindIUS: an irreducible unbounded set of columns of a model its last
// solve found unbounded. A deletion filter fixes one column at a time at
// zero and re-solves; for a linear model under the default or fast-scan
// method setting the columns of the unbounded ray are listed instead,
// optionally followed by a test of each for sufficiency. Integer models are
// first relaxed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <vector>

#include "iis/iis.h"
#include "instruct/load_state.h"
#include "model/model_access.h"
#include "model/results.h"
#include "simplex/poll.h"

using namespace iis;

namespace {

// Control enters at ZQfindIUS and passes to find_ius, which drops the previous result, classifies
// the model, checks its last status and overrides parameters for the run. ZQI_find_ius_1 then
// builds the work record and picks a search: the ray listing, or the deletion filter, whose
// sub-solves go through ius_solve_model. Both searches write column indices into the shared
// model->iusinfo and try columns by editing bounds of the live model, so trials must be undone on
// that same model. integer_model makes the columns continuous for a first search and gives the
// types back before a second.
constexpr int kLinearModelType = 10;  // item 12952 of a purely linear continuous model
constexpr int kModelTypeItem = 12952;
constexpr int kIisPrintSolvers = 10;  // IIS print level from which the solvers log
// Compared with a strict greater-than, so the messages about single columns start at print level
// 16.
constexpr int kPrintColumnTests = 15;

// Counts from which find_ius and fill_work derive the model class. A class is on when its count is
// above zero, as is_mip is for nbin + nint > 0.
struct ius_class {
  int nbin = 0, nint = 0, nqc = 0, nnlp = 0, nnlpobj = 0, ncone = 0, n = 0, m = 0;
};

int read_class(ZQmodel *model, ius_class *c) {
  // items and dst run in parallel: position k of one names the count stored through position k of
  // the other. A new count needs an entry in both and a higher loop bound.
  const int items[] = {ZQ_IINFO_NUM_BIN,     ZQ_IINFO_NUM_INT,         ZQ_IINFO_NUM_QC_NONZ,
                       ZQ_IINFO_NUM_NLP_NONZ, ZQ_IINFO_NUM_NLPOBJ_NONZ, ZQ_IINFO_NUM_CONE_NONZ,
                       ZQ_IINFO_NUM_VARS,    ZQ_IINFO_NUM_CONS};
  int *dst[] = {&c->nbin, &c->nint, &c->nqc, &c->nnlp, &c->nnlpobj, &c->ncone, &c->n, &c->m};
  for (int k = 0; k < 8; ++k)
    if (model_get_info(model, items[k], dst[k])) return ZQERR_INTERNAL_ERROR;
  return 0;
}

// kStInfOrUnb is in this list, so check_applies turns such a model away, whereas the deletion
// filter tests for that status first and treats it like an unbounded one.
bool bounded_status(int status) {
  switch (status) {
    case kStOptimal:
    case kStBasicOptimal:
    case kStInfeasible:
    case kStFeasible:
    case kStInfOrUnb:
    case kStLocalOptimal:
    case kStLocalInfeasible:
      return true;
    // Unbounded, unknown and other unlisted statuses land here alike, so a caller that must tell
    // them apart compares with kStUnbounded itself.
    default:
      return false;
  }
}

// The return code of model_get_info is not looked at; if nothing is written, the caller sees the
// kStUnknown set beforehand.
int current_status(ZQmodel *model, const IISWork *w) {
  int status = kStUnknown;
  model_get_info(model, w->is_mip ? ZQ_IINFO_MIP_STATUS : ZQ_IINFO_MODEL_STATUS, &status);
  return status;
}

// One sub-solve of the unbounded-set analysis; the status is kept in work.
int ius_solve_model(ZQmodel *model, IISWork *w) {
  // first_solve holds for one call: the first sub-solve of a run uses first_method and later ones
  // reopt_method.
  int method = w->first_solve ? w->first_method : w->reopt_method;
  w->first_solve = 0;
  int prelevel = 0;
  model_get_int_param(model, ZQ_IPARAM_MIP_PRELEVEL, &prelevel);
  double iter = 0, time = 0;
  // Integer is tested first, so a nonlinear integer model takes the MIP pair of limits and not the
  // nonlinear iteration limit.
  const int iter_id = w->is_mip ? ZQ_DPARAM_MIP_ITRLIM : w->is_nlp ? ZQ_IPARAM_NLP_ITRLMT : ZQ_IPARAM_LP_ITRLMT;
  const int time_id = w->is_mip ? ZQ_DPARAM_MIP_TIMLIM : ZQ_IPARAM_SOLVER_TIMLMT;
  // Two of the limits are double parameters and the rest integers; get and put hide this by
  // passing each value as a double, which holds an int exactly.
  auto get = [model](int id, double *v) {
    int iv = 0;
    if (id == ZQ_DPARAM_MIP_ITRLIM || id == ZQ_DPARAM_MIP_TIMLIM) return model_get_dou_param(model, id, v);
    int rc = model_get_int_param(model, id, &iv);
    *v = iv;
    return rc;
  };
  auto put = [model](int id, double v) {
    if (id == ZQ_DPARAM_MIP_ITRLIM || id == ZQ_DPARAM_MIP_TIMLIM)
      return ZQsetModelDouParameter(model, id, std::trunc(v));
    return ZQsetModelIntParameter(model, id, static_cast<int>(v));
  };
  get(iter_id, &iter);
  get(time_id, &time);
  int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0);
  // The caller's limits were read above and go back after the solve, so the budget of this one
  // solve does not become the starting point of the next.
  if (!rc) rc = iis_set_budgets(model, w);
  int status = kStUnknown;
  if (!rc) {
    rc = iis_com_do_opt(model, w, method, &status);
    // The status reported by iis_com_do_opt is replaced by the model's own status item, also when
    // the solve returned an error.
    status = current_status(model, w);
  }
  int r1 = put(iter_id, iter), r2 = put(time_id, time);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
  ++w->nsolves;
  w->last_status = status;
  // A limit that could not be put back outranks the error of the solve itself.
  if (r1 || r2) return r1 ? r1 : r2;
  return rc;
}

void ius_progress(ZQmodel *model, IISWork *w, int column, int active, int force) {
  ZQiusinfo &u = *model->iusinfo;
  lt_time now = lt_get_cputime();
  u.time = lt_diff_time(&now, &u.start_time);
  const int p = w->print_level;
  const double t = lt_tic_cputime();
  // Above level 2 each call prints. At levels 1 and 2 a line needs force or a pause of
  // kProgressPace since the last one. At level 0 even force prints nothing, but u.time has been
  // refreshed by then.
  if (!(force || p > 2 || (p > 0 && t - w->last_print >= kProgressPace))) return;
  if (p <= 0) return;
  w->last_print = t;
  char type[80];
  std::snprintf(type, sizeof type, "#%s", ZQI_model_type_str(model));
  // A count that is a multiple of kHeaderEvery, zero included, prints the header again and
  // restarts the count.
  if (w->nlines % kHeaderEvery == 0) {
    if (p >= 3)
      ZQlogmod(model, 1, "\n\n%-18s %8s %6s %6s %6s %6s %6s\n", "KEEP/DELE(COL)", "ITER", "TIME", type, "IUS_C", "SUFF_C", "ACTV_C");
    else if (p == 2)
      ZQlogmod(model, 1, "\n\n%8s %6s %6s %12s %6s %6s %6s %4s\n", "ITER", "TIME", type, "INFEAS", "IUS_C", "SUFF_C", "ACTV_C", "STAT");
    else
      ZQlogmod(model, 1, "\n\n%8s %6s %6s %6s %6s\n", "ITER", type, "IIS_C", "SUFF_C", "ACTV_C");
    w->nlines = 0;
  }
  ++w->nlines;
  const double iters = u.sim_iter + u.bar_iter;
  const int secs = lt_get_sec(u.time);
  if (p >= 3) {
    ZQlogmod(model, 1, "\n%18d %8g %6d %6d %6d %6d %6d %4d", column, iters, secs, w->nsolves, u.nius_cols, u.nsuf_cols, active, w->last_status);
  } else if (p == 2) {
    double inf = 0;
    model_get_info(model, w->is_mip ? ZQ_DINFO_MIP_PFEAS : ZQ_DINFO_PINFEAS, &inf);
    ZQlogmod(model, 1, "\n%8g %6d %6d %12.3e %6d %6d %6d %4d", iters, secs, w->nsolves, inf, u.nius_cols, u.nsuf_cols, active, w->last_status);
  } else {
    ZQlogmod(model, 1, "\n%8g %6d %6d %6d %6d %4d", iters, w->nsolves, u.nius_cols, u.nsuf_cols, active, w->last_status);
  }
}

int ius_time_check(ZQmodel *model, IISWork *w, int location) {
  const lt_time *start = iis_start_time(model, w);
  // Without a start time there is no clock to check and the run goes on. Otherwise the sign of
  // timelapsed decides: negative is an interrupt, positive the time limit.
  if (!start) return 0;
  const int t = timelapsed(model, *start, location, 1, -1.0);
  return t < 0 ? ZQERR_USER_INTERRUPT : t > 0 ? ZQERR_TIME_LIMIT : 0;
}

int fix_column(ZQmodel *model, int j, double lo, double up) {
  if (ZQmodifyLowerBounds(model, 1, &j, &lo) || ZQmodifyUpperBounds(model, 1, &j, &up))
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

// The rule kept by the loop: with the columns eliminated so far held at zero, the last test still
// found the model unbounded or kStInfOrUnb. If fixing column j keeps it so, j is not needed and
// stays fixed; if the model turns bounded, j belongs to the set and is released. There is no test
// for sufficiency here, so nsuf_cols stays 0.
int ius_run_xdf_0(ZQmodel *model, IISWork *w) {
  ZQiusinfo &u = *model->iusinfo;
  u.nsuf_cols = u.nius_cols = 0;
  const int n = model->nvars;
  u.work = w;
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  auto len = [model](int j) { return model->acol_beg[j + 1] - model->acol_beg[j]; };
  // Columns with few entries are tried first, and the stable sort keeps equal lengths in index
  // order. Lengths 3, 1, 1 of columns 0, 1, 2 give the order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return len(a) < len(b); });
  std::vector<int> eliminated;
  std::vector<double> saved;  // bounds of the eliminated columns, two each
  int rc = 0;
  for (int k = 0; k < n && !rc; ++k) {
    const int j = order[k];
    ius_progress(model, w, j, n - k, 0);
    // Checked before the column is touched, so a break here leaves no trial to undo.
    if ((rc = ius_time_check(model, w, kLocIisIus))) break;
    const double lo = model->lb[j], up = model->ub[j];
    if ((rc = fix_column(model, j, 0.0, 0.0))) break;
    if (w->print_level > kPrintColumnTests) ZQlogmod(model, 1, "\nTesting column %d.", j);
    rc = ius_solve_model(model, w);
    const int status = w->last_status;
    // This test must come before bounded_status, which also accepts kStInfOrUnb and would keep the
    // column.
    if (status == kStUnbounded || status == kStInfOrUnb) {
      eliminated.push_back(j);
      if (w->print_level > kPrintColumnTests) ZQlogmod(model, 1, "\nEliminated column %d", j);
      // The column stays at zero for the rest of the search.
      saved.push_back(lo);
      saved.push_back(up);
    } else if (bounded_status(status)) {
      // A kept column gets its bounds back at once, so the later tests run with it free to move.
      // An error of the solve takes precedence over one from restoring the bounds.
      u.cols[u.nius_cols++] = j;
      if (int r2 = fix_column(model, j, lo, up)) rc = rc ? rc : r2;
      if (w->print_level > kPrintColumnTests) ZQlogmod(model, 1, "\nKept column %d", j);
    } else {
      // The column is released but enters neither list, and the non-zero rc ends the loop.
      fix_column(model, j, lo, up);
      if (!rc) rc = ZQERR_NUMERIC_INSTABILITY;  // an undecided test: the set is partial
    }
  }
  // Eliminated columns get their bounds back: the model is the host's again.
  for (size_t k = 0; k < eliminated.size(); ++k)
    fix_column(model, eliminated[k], saved[2 * k], saved[2 * k + 1]);
  // Column -1 stands for no column, and force asks for a closing line even within the pace
  // interval.
  ius_progress(model, w, -1, n, 1);
  // w is a local variable of the caller, so the pointer published at the start must not outlive
  // this call. The loop leaves by break, not return, to get here.
  u.work = nullptr;
  return rc;
}

// Lists the columns of the extreme ray. With kSufCols in the level each of them is then fixed at
// zero on its own; if the model becomes optimal, that one column is enough to end the
// unboundedness and counts as sufficient.
int ius_run_xvl_p(ZQmodel *model, IISWork *w, int ius_level) {
  ZQiusinfo &u = *model->iusinfo;
  u.nsuf_cols = u.nius_cols = 0;
  const int n = model->nvars, m = model->ncons;
  int rc = 0;
  // The ray is requested only from an unbounded result, so a missing or different one is first
  // replaced by a primal simplex solve.
  if (!model->sol || model->sol->model_status != kStUnbounded) {
    int status = 0;
    rc = ZQoptimize(model, ZQ_METHOD_PSIMPLEX, &status);
    ++u.lp_count;
    if (rc) return rc;
  }
  std::vector<double> colray(n + 1), rowray(m + 1);
  int enter = -1;
  if (ZQgetExtremeRay(model, &enter, colray.data(), rowray.data())) return ZQERR_INFO_NOT_AVAILABLE;
  // The entering column is listed whatever its ray entry and left out of the loop below, so it
  // cannot appear twice. With enter 4 and non-zero entries at 1, 4 and 6 the list is 4, 1, 6.
  if (enter >= 0 && enter < n) u.cols[u.nius_cols++] = enter;
  for (int j = 0; j < n; ++j)
    if (colray[j] != 0.0 && j != enter) u.cols[u.nius_cols++] = j;
  if (!(ius_level & kSufCols)) return 0;
  for (int k = 0; k < u.nius_cols; ++k) {
    const int j = u.cols[k];
    const double lo = model->lb[j], up = model->ub[j];
    if (fix_column(model, j, 0.0, 0.0)) return ZQERR_INTERNAL_ERROR;
    if (w->print_level > 1) ZQlogmod(model, 1, " Analyzing col[%d].\n", j);
    int status = 0;
    // The error is held in e until the bounds are back; returning it at once would leave column j
    // fixed at zero.
    int e = ZQoptimize(model, ZQ_METHOD_PSIMPLEX, &status);
    ++u.lp_count;
    if (!e) model_get_info(model, ZQ_IINFO_MODEL_STATUS, &status);
    // The column gets its bounds back whatever the test showed.
    if (fix_column(model, j, lo, up)) return ZQERR_INTERNAL_ERROR;
    if (e) return e;
    if (status == kStBasicOptimal || status == kStOptimal) {
      // The swap keeps the sufficient columns in the first nsuf_cols places. As nsuf_cols never
      // exceeds k, the column moved to place k has been tested already. If only 6 of 4, 1, 6 is
      // sufficient, the list becomes 6, 1, 4.
      std::swap(u.cols[k], u.cols[u.nsuf_cols]);
      ++u.nsuf_cols;
    } else if (status != kStInfeasible && status != kStUnbounded && status != kStLocalInfeasible) {
      break;
    }
  }
  return rc;
}

void fill_work(ZQmodel *model, IISWork *w, const ius_class &c) {
  *w = IISWork();
  // is_mip and is_lp are taken from iusinfo and not from the counts, because integer_model
  // switches those two flags while it works on the relaxation. iusinfo must therefore be set
  // before this call.
  w->ius = 1;
  w->model = model;
  w->user_cb = model->cb_progress;
  w->user_cbdata = model->cb_progress_data;
  w->is_mip = model->iusinfo->is_mip;
  w->is_nlp = c.nnlp > 0;
  w->is_qcp = c.nqc > 0;
  w->is_cone = c.ncone > 0;
  w->is_lp = model->iusinfo->is_lp;
  w->first_solve = 1;
  if (w->is_lp) {
    w->first_method = ZQ_METHOD_FREE;
    w->first_fallback = ZQ_METHOD_PSIMPLEX;
    w->reopt_method = ZQ_METHOD_DSIMPLEX;
    w->reopt_fallback = ZQ_METHOD_PSIMPLEX;
  }
  w->ncols = c.n;
  w->nrows = c.m;
  w->nbin = c.nbin;
  w->nint = c.nint;
  model_get_int_param(model, ZQ_IPARAM_IIS_PRINT_LEVEL, &w->print_level);
  model_get_int_param(model, ZQ_IPARAM_IIS_USE_GOP, &w->use_gop);
}

void summary(ZQmodel *model, int rc) {
  const ZQiusinfo &u = *model->iusinfo;
  double counters = 0;
  // The figure in brackets adds the simplex, barrier and nonlinear iterations kept in sol, and is
  // 0 without a sol.
  if (model->sol) counters = model->sol->run_sim_iter + model->sol->run_bar_iter + model->sol->run_nlp_iter;
  ZQlogmod(model, 1,
           "\n\n*** %s ***\n\nNumber of necessary  columns = %8d \nNumber of sufficient columns = %8d "
           "\nSimplex iters                = %8g (%g)\nBarrier iters                = %8g\nNonlinear "
           "iters              = %8g\nNumber of nodes              = %8d\nTime (sec.)                  = %8d\n\n",
           rc == 0 ? " IUS final results   " : "IUS (partial) results", u.nius_cols, u.nsuf_cols,
           u.sim_iter, counters, u.bar_iter, u.nlp_iter, std::max({u.lp_count, u.nlp_count, u.mip_count}),
           lt_get_sec(u.time));
}

int ZQI_find_ius_1(ZQmodel *model, int level) {
  ius_class c;
  // The class is read again and not passed in: for an integer model this method can run twice,
  // once while the columns are continuous.
  if (read_class(model, &c)) return ZQERR_INTERNAL_ERROR;
  IISWork w;
  fill_work(model, &w, c);
  ZQiusinfo &u = *model->iusinfo;
  // Iterations already spent on the model are added first, from mipsol for an integer run or when
  // there is no sol.
  if (w.is_mip || !model->sol) {
    if (model->mipsol) {
      u.sim_iter += model->mipsol->sim_iter;
      u.bar_iter += model->mipsol->bar_iter;
      u.nlp_iter += model->mipsol->nlp_iter;
    }
  } else {
    u.sim_iter += model->sol->sim_iter;
    u.bar_iter += model->sol->bar_iter;
    u.nlp_iter += model->sol->nlp_iter;
  }
  int type = 0, method = 0;
  model_get_info(model, kModelTypeItem, &type);
  model_get_int_param(model, ZQ_IPARAM_IIS_METHOD, &method);
  // The ray listing needs both a fitting method and the linear model type. If the type cannot be
  // read it stays 0, and the deletion filter runs.
  int rc = (method == kMethodDefault || method == kMethodFsc) && type == kLinearModelType
               ? ius_run_xvl_p(model, &w, level)
               : ius_run_xdf_0(model, &w);
  if (!rc) u.method = level;
  // A search that succeeded can still return the time limit or an interrupt from here; its columns
  // remain in iusinfo.
  if (!rc) rc = ius_time_check(model, &w, kLocEndOfSolve);
  lt_time now = lt_get_cputime();
  u.time = lt_diff_time(&now, &u.start_time);
  if (w.print_level > 0) summary(model, rc);
  return rc;
}

int check_applies(ZQmodel *model, bool integer) {
  int status = 0;
  if (integer) {
    if (!model->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = model_get_info(model, ZQ_IINFO_MIP_STATUS, &status)) return rc;
  } else {
    if (!model->sol) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = model_get_info(model, ZQ_IINFO_MODEL_STATUS, &status)) return rc;
  }
  // A bounded answer, and an infeasible one, leave nothing unbounded to isolate.
  return bounded_status(status) ? ZQERR_INFO_NOT_AVAILABLE : 0;
}

int set_params(ZQmodel *model, iis_param_saver &p, int level, int print) {
  if (print < kIisPrintSolvers) {
    p.set_int(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    p.set_int(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    p.set_int(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    p.set_int(model, ZQ_IPARAM_MIP_PREPRINTLEVEL, 0);
  }
  p.set_int(model, ZQ_IPARAM_LP_PRELEVEL, 0);
  p.set_int(model, ZQ_IPARAM_NLP_PRELEVEL, 0);
  p.set_int(model, ZQ_IPARAM_SOLVER_RESTART, 0);
  if (int rc = p.set_int(model, ZQ_IPARAM_SOLVER_IUSOL, 1)) return rc;
  if (int rc = p.set_int(model, ZQ_IPARAM_ALLOW_CNTRLBREAK, 1)) return rc;
  p.set_int(model, ZQ_IPARAM_GOP_USE_NLPSOLVE, 0);
  p.set_int(model, ZQ_IPARAM_GOP_LSOLBRANLIM, 0);
  if (int rc = p.set_int(model, ZQ_IPARAM_IUS_ANALYZE_LEVEL, level)) return rc;
  // Saved but not changed here: ius_solve_model sets this parameter directly, and the final
  // restore relies on this entry.
  p.save_int(model, ZQ_IPARAM_SOLVER_USECUTOFFVAL);
  return 0;
}

// The integer model: its unbounded relaxation first, then the model itself.
int integer_model(ZQmodel *model, iis_param_saver &p, int level, int print) {
  const int n = model->nvars;
  std::vector<char> types(n + 1, 0);
  if (int rc = ZQgetVarType(model, types.data())) return rc;
  std::vector<int> cols(n);
  std::iota(cols.begin(), cols.end(), 0);
  std::vector<char> cont(n + 1, 'C');
  cont[n] = 0;
  int lp_status = 0;
  model_get_info(model, ZQ_IINFO_MODEL_STATUS, &lp_status);
  if (n > 0) ZQmodifyVariableType(model, n, cols.data(), cont.data());
  p.set_int(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
  p.set_int(model, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  ZQiusinfo &u = *model->iusinfo;
  int rc = 0;
  if (lp_status != kStUnbounded) {
    if (print > 0) ZQlogmod(model, 1, "\nSolving the relaxation ... ");
    ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0);
    int status = 0;
    // If this solve fails or does not end unbounded, both counts stay 0 and the search on the
    // integer model below takes over.
    if (ZQoptimize(model, ZQ_METHOD_FREE, &status) == 0 && status == kStUnbounded) {
      if (print > 0) ZQlogmod(model, 1, "\nSearching for an IUS in the unbounded LP relaxation ...");
      // fill_work copies these flags, and the sub-solves choose their status item and limits by
      // is_mip, so they must say linear during this call and integer again before the next.
      u.is_mip = 0;
      u.is_lp = 1;
      rc = ZQI_find_ius_1(model, level);
      u.is_mip = 1;
      u.is_lp = 0;
    }
  }
  // The types go back whether or not the search succeeded, and before the second search, which has
  // to see the integer model.
  if (n > 0) ZQmodifyVariableType(model, n, cols.data(), types.data());
  if (!rc && u.nsuf_cols + u.nius_cols == 0) rc = ZQI_find_ius_1(model, level);
  return rc;
}

int find_ius(ZQmodel *model, int level) {
  int linearity = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_LINEARITY, &linearity)) return rc;
  if (model->instr_load && model->instr_load->cols_added > 0) {
    ZQlogmod(model, 1, "\nIUS finder does not support models generated by linearization...");
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  // The old result goes first, so an error further down cannot leave an earlier set to be taken
  // for the new one.
  ZQdeleteIUSInfo(&model->iusinfo);
  if (int rc = ZQallocateIUSInfo(model)) {
    ZQdeleteIUSInfo(&model->iusinfo);
    return rc;
  }
  ius_class c;
  if (read_class(model, &c)) return ZQERR_INTERNAL_ERROR;
  ZQiusinfo &u = *model->iusinfo;
  u.is_mip = c.nbin + c.nint > 0;
  u.is_qcp = c.nqc > 0;
  u.is_nlp = c.nnlp > 0;
  u.is_cone = c.ncone > 0;
  u.is_lp = !u.is_mip && !u.is_qcp && !u.is_nlp && !u.is_cone;
  u.start_time = lt_get_cputime();
  if (int rc = check_applies(model, u.is_mip)) {
    ZQlogmod(model, 1, "\nIUS analysis does not apply: the model has no unbounded result");
    return rc;
  }
  int param_level = 2, print = 0;
  model_get_int_param(model, ZQ_IPARAM_IUS_ANALYZE_LEVEL, &param_level);
  model_get_int_param(model, ZQ_IPARAM_IIS_PRINT_LEVEL, &print);
  // A level of zero or less means the parameter decides, and 2 applies if that cannot be read.
  if (level <= 0) level = param_level;
  iis_param_saver p;
  // An error here is carried along and not returned, so that restore below also undoes a
  // half-finished set_params.
  int rc = set_params(model, p, level, print);
  // The former value is kept and put back, so a call made while the flag is already set leaves it
  // set.
  const int prev_running = model->IISPam_->inIIS;
  model->IISPam_->inIIS = 1;
  if (!rc) rc = u.is_mip ? integer_model(model, p, level, print) : ZQI_find_ius_1(model, level);
  if (!rc) {
    model->err_optim = 0;
    model->iusinfo->result = 0;
  } else {
    model->iusinfo->result = rc;
  }
  const int r2 = p.restore(model);
  model->IISPam_->inIIS = prev_running;
  return rc ? rc : r2;
}

}  // namespace

extern "C" ZQ_API int ZQfindIUS(ZQmodel *model, int level) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Memory shortage leaves as an error code, because an exception should not travel through a C
  // interface.
  try {
    return find_ius(model, level);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
