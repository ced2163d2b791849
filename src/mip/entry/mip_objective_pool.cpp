// Lexicographic passes over a MIP objective pool: after ZQsolveMIP has
// optimised the model's own objective, every further objective of the pool
// is optimised in rank order, with two objective-cut rows per earlier
// objective that keep it within its tolerance of the value it reached. Each
// accepted solution is filed in the MIP solution pool under its objective,
// with alternative optima from the k-best search when the pool limit allows.
//
// A pass that ends with lost optimality is recovered by rounding the
// resident solution with the continuous columns re-optimised, or by one
// restart with the presolve turned down. Every exit puts back the primal
// start, the cost vector, sense and constant, the parameters the passes
// change (the iteration limit and both optimality tolerances included) and
// deletes the cut rows.
//
// Under ZQ_SOLVER_MODE_LEX_EXPEACH / _EXPFAIL the passes write
// "lexmodel-obj<k>.*" and "lexmodelerr-obj<k>.*" into the current directory.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <numeric>
#include <vector>

#include "model/model_access.h"
#include "mip/mip_state.h"
#include "env/param_records.h"
#include "mip/entry/kbest.h"
#include "mip/entry/mip_entry.h"
#include "model/objective_pool.h"
#include "model/results.h"
#include "mip/presolve/mip_feas_check.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr int kKeyRank = 11073, kKeyWeight = 11074, kKeySense = 11075, kKeyRelTol = 11076,
              kKeyAbsTol = 11077, kKeyObjVal = 11301;
constexpr int kModeNoCutScale = ZQ_SOLVER_MODE_LEX_NOCUTSCALE,
              kModeExpEach = ZQ_SOLVER_MODE_LEX_EXPEACH, kModeExpFail = ZQ_SOLVER_MODE_LEX_EXPFAIL,
              kModeResolveFail = ZQ_SOLVER_MODE_LEX_RESOLVEFAIL;
constexpr int kTimeLocation = 27;

// Per-objective attributes kept by the model's objective pool.
struct obj_attr {
  int rank;       // order of solving
  double weight;  // weight (reported only)
  double abstol;  // absolute tolerance of its cut
  double reltol;  // relative tolerance of its cut
  int sense;      // 1 minimise, -1 maximise (reported only: costs are filed in the model's sense)
};

double pool_attr(ZQmodel *m, int k, int key) {
  double v = 0;
  ZQgetObjPoolParam(m, k, key, &v);
  return v;
}

obj_attr attr_of(ZQmodel *m, int k) {
  const double rank = pool_attr(m, k, kKeyRank);
  return {rank >= 2147483647.0 ? -1 : static_cast<int>(rank), pool_attr(m, k, kKeyWeight),
          pool_attr(m, k, kKeyAbsTol), pool_attr(m, k, kKeyRelTol),
          static_cast<int>(pool_attr(m, k, kKeySense))};
}

// Everything the passes change, put back by wind_up.
struct pool_run {
  // Model and pool.
  ZQmodel *model;     // model being optimised
  KKT_objlist *list;  // objective list of its MIP pool
  lt_time start;      // time stamp of the resident solution's solve
  // Saved parameters.
  int fp_mode, printlevel, prelevel, dual_solution, solpool_lim, solver_mode;
  double timlim, itrlim, absopttol, relopttol, inttol, relinttol, feastol;
  // Saved model data.
  std::vector<double> start_point;  // the model's primal start, empty when none
  bool had_start;                   // the model had a primal start
  std::vector<double> costs;        // cost vector at the start
  bool costs_saved;                 // costs holds the vector
  int objsense;                     // objective sense at the start
  double objconst;                  // objective constant at the start
  bool const_zeroed;                // the constant was set to 0
  std::vector<int> cut_rows;        // objective-cut rows added (two per pass)
  bool filed;                       // the resident solution was filed under objective 0
  double iters;                     // MIP iterations used so far
};

void log_if(pool_run &r, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void log_if(pool_run &r, int level, const char *fmt, ...) {
  if (r.printlevel < level || !r.model->cb_log) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ZQlogmod(r.model, 1, "%s", buf);
}

double mip_iterations(const ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  return s ? s->sim_iter + s->bar_iter + s->nlp_iter : 0.0;
}

// Writes the model, parameter or solution file of a pass.
int export_file(ZQmodel *m, const char *stem, int pass, const char *ext) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-obj%d.%s", stem, pass, ext);
  if (ext[0] == 't') return ZQwriteTARVOFile(m, name);
  if (ext[0] == 'p') return ZQwriteModelParameter(m, name);
  return ZQwriteSolution(m, name);
}

void save_parameters(pool_run &r) {
  const BandBPam *bp = r.model->BandBPam_;
  const SplexPam *sp = r.model->SplexPam_;
  r.fp_mode = bp->mip_fp_mode;
  r.printlevel = bp->mip_printlevel;
  r.prelevel = bp->mip_prelevel;
  r.timlim = bp->mip_timlim;
  r.itrlim = bp->mip_itrlim;
  r.absopttol = bp->mip_absopttol;
  r.relopttol = bp->mip_relopttol;
  r.dual_solution = bp->mip_dual_solution;
  r.solpool_lim = sp->solpool_lim < 1 ? 20 : sp->solpool_lim;
  r.inttol = bp->mip_inttol;
  r.relinttol = bp->mip_relinttol;
  r.feastol = sp->solver_feastol;
  r.solver_mode = sp->solver_mode;
}

// Runs the k-best search for the pool's current objective; its failure is
// the call's only when no k-best outcome explains it.
int alternatives(pool_run &r) {
  ZQmodel *m = r.model;
  if (r.solpool_lim <= 1) return 0;
  log_if(r, 1, "\nSearching for alternative optimal solutions...");
  const int rc = ZQgetKBestMIPSols(m, nullptr, cbAdd2MIPPool, r.list, r.solpool_lim);
  if (!rc) return 0;
  if (!(m->rs_kbest_flags & (KBEST_NO_SOLUTION | KBEST_NO_BINARY))) return rc;
  const int k = r.list->nlevels;
  log_if(r, 1, "\nFound only %d (%d) alternative solutions...", r.list->entries[k].count - 1,
         r.solpool_lim);
  return 0;
}

// Set-up steps 2 to 10; returns the early result or -1 to go on.
int set_up(pool_run &r) {
  ZQmodel *m = r.model;
  BandBPam *bp = m->BandBPam_;
  if (m->var_start) {
    r.had_start = true;
    r.start_point.assign(m->var_start, m->var_start + m->nvars);
    ZQloadVarStartPoint(m, nullptr);
  }
  save_parameters(r);
  if (r.solver_mode & kModeNoCutScale) log_if(r, 1, "\nScaling of objective cuts: off");
  if (r.solver_mode & kModeResolveFail)
    log_if(r, 1, "\nResolve w/ diff strategies if lex-model fails: on");
  bp->mip_dual_solution = 0;
  if (bp->mip_fp_mode < 0) bp->mip_fp_mode = 0;
  if (!r.list) return ZQERR_INFO_NOT_AVAILABLE;
  if (r.list->nentries == 0) return ZQERR_SOLPOOL_EMPTY;
  const int st = m->mipsol->MIPstatus;
  if (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_FEASIBLE && st != ZQ_STATUS_LOCAL_OPTIMAL)
    return ZQERR_INFO_NOT_AVAILABLE;
  r.list->word_c = st == ZQ_STATUS_OPTIMAL ? 0 : -1;
  r.list->word_a = 0;
  if (r.solver_mode & kModeExpEach) {
    export_file(m, "lexmodel", 0, "tvf");
    export_file(m, "lexmodel", 0, "par");
    export_file(m, "lexmodel", 0, "sol");
  }
  r.iters = mip_iterations(m);
  if (r.itrlim >= 0 && r.itrlim <= r.iters) return ZQERR_ITER_LIMIT;
  KKT *pool = m->kkt_objpool_mip;
  KKT_delete(pool, -2);
  for (int k = 0; k < r.list->nentries; ++k) r.list->entries[k].count = 0;
  if (pool->count > 0) return ZQERR_INTERNAL_ERROR;
  r.list->nlevels = 0;
  if (int rc = KKT_add_mipsol2pool(m, 0, m->mipsol, r.list, nullptr)) return rc;
  r.filed = true;
  bp->mip_printlevel = std::max(r.printlevel - 1, 0);
  if (r.printlevel >= 16) {
    if (int rc = ZQI_DispSolStatsMIP(m)) return rc;
  }
  log_if(r, 1, "\nAdded resident solution to the solution pool.");
  if (int rc = alternatives(r)) return rc;
  return -1;
}

// Sorts the entries by ascending rank (the model's own objective, rank -1,
// stays first) and records the value reached by objective 0.
int order_entries(pool_run &r) {
  ZQmodel *m = r.model;
  KKT_objlist *l = r.list;
  const int ne = l->nentries;
  std::vector<int> order(static_cast<size_t>(ne));
  std::vector<double> rank(static_cast<size_t>(ne));
  for (int k = 0; k < ne; ++k) rank[k] = attr_of(m, k).rank;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] < rank[b]; });
  std::vector<KKT_objlist_entry> sorted(static_cast<size_t>(ne));
  for (int k = 0; k < ne; ++k) sorted[k] = l->entries[order[k]];
  std::copy(sorted.begin(), sorted.end(), l->entries);
  r.costs.assign(m->cost, m->cost + m->nvars);
  r.costs_saved = true;
  r.objsense = m->objsense;
  r.objconst = m->objconst;
  if (int rc = ZQsetObjPoolParam(m, 0, kKeyObjVal, m->mipsol->mip_obj)) return rc;
  if (std::fabs(m->objconst) >= kEps) {
    m->objconst = 0;
    r.const_zeroed = true;
  }
  return 0;
}

// Appends the two cut rows of objective k around the value it reached.
int add_objective_cut(pool_run &r, int k) {
  ZQmodel *m = r.model;
  const int n = m->nvars;
  const double *c = static_cast<const double *>(r.list->entries[k].aux2);
  double e = pool_attr(m, k, kKeyObjVal);
  if (k == 0 && r.const_zeroed) e -= r.objconst;
  double scale = 1;
  if (!(r.solver_mode & kModeNoCutScale)) {
    double s = 1;
    objpool_get_objective(m, k, nullptr, nullptr, &s, nullptr);
    scale = std::max(s, 1.0);
  }
  const obj_attr a = attr_of(m, k);
  const double h = std::max(0.0, (std::fabs(e) + 1e-7) * a.reltol);
  const double f = a.abstol > 1e-30 ? std::max({h, kEps, a.abstol}) : h;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j)
    if (std::fabs(c[j]) > kEps) cols.push_back(j), vals.push_back(c[j] / scale);
  const int cnt = static_cast<int>(cols.size());
  const int beg[3] = {0, cnt, 2 * cnt};
  cols.insert(cols.end(), cols.begin(), cols.end());
  vals.insert(vals.end(), vals.begin(), vals.end());
  const double rhs[2] = {(e + f) / scale, (e - f) / scale};
  const int first = m->ncons;
  if (int rc = ZQaddConstraints(m, 2, "LG", nullptr, beg, vals.data(), cols.data(), rhs)) return rc;
  r.cut_rows.push_back(first);
  r.cut_rows.push_back(first + 1);
  return 0;
}

// Pass steps 2 to 8: the next objective, its start point and its budgets.
int prepare_pass(pool_run &r, int k) {
  ZQmodel *m = r.model;
  BandBPam *bp = m->BandBPam_;
  const int n = m->nvars;
  std::vector<int> ident(static_cast<size_t>(n));
  std::iota(ident.begin(), ident.end(), 0);
  const double *next = static_cast<const double *>(r.list->entries[k + 1].aux2);
  if (int rc = ZQmodifyObjective(m, n, ident.data(), next)) return rc;
  r.list->nlevels = k + 1;
  const obj_attr a = attr_of(m, k + 1);
  log_if(r, 1, "\n");
  log_if(r, 1, "\nPreparing w.r.t obj #%d (rank:%d, wgt:%g, abstol:%g, reltol:%g, sense:%d)", k + 1,
         a.rank, a.weight, a.abstol, a.reltol, a.sense);
  const int t = timelapsed(m, r.start, kTimeLocation, 1, r.timlim);
  if (t > 0) return ZQERR_TIME_LIMIT;
  if (t < 0) return ZQERR_USER_INTERRUPT;
  if (r.solver_mode & kModeExpEach) {
    char name[64];
    std::snprintf(name, sizeof name, "lexmodel-obj%d.tvf", k + 1);
    if (export_file(m, "lexmodel", k + 1, "tvf")) {
      log_if(r, 3, "\nZQ_SOLVER_MODE_LEX_EXPEACH: Failed to export %s", name);
    } else {
      log_if(r, 3, "\nZQ_SOLVER_MODE_LEX_EXPEACH: Exported %s", name);
      export_file(m, "lexmodel", k + 1, "par");
    }
  }
  const KKT_objlist_entry &prev = r.list->entries[k];
  if (prev.count > 0) {
    log_if(r, 1, "\nLoading final solution from pass #%d as initial point", k);
    ZQloadMIPVarStartPoint(m, static_cast<const ZQmipsol *>(prev.refs[0])->mip_x);
  } else {
    log_if(r, 1, "\nWarning: final solution from pass #%d is not available as initial point for %d",
           k, k + 1);
  }
  if (r.timlim >= 0) {
    const lt_time now = lt_get_realtime();
    lt_time el = lt_diff_time(&now, &r.start);
    const double elapsed = lt_get_dsec(el);
    double left = r.timlim - elapsed;
    if (left < 0) return ZQERR_TIME_LIMIT;
    log_if(r, 1, " elapsed:%.2f, left:%.2f (%.2f)", elapsed, left, r.timlim);
    bp->mip_timlim = left;
  }
  if (r.itrlim >= 0) {
    const double left = r.itrlim - r.iters;
    if (left <= 0) return ZQERR_ITER_LIMIT;
    bp->mip_itrlim = left;
    log_if(r, 1, " iters:%g, left:%g", r.iters, left);
  }
  bp->mip_absopttol = a.abstol;
  bp->mip_relopttol = a.reltol;
  log_if(r, 1, "\nOptimization w.r.t obj #%d has started", k + 1);
  return 0;
}

}  // namespace

namespace {

// Pass steps 11 and 12: recovery of a pass that lost optimality. Returns the
// accepted status, 0 when a restart is due, or -1 when nothing recovered.
int recover(pool_run &r, int k, int status, bool restarted, double *xr) {
  ZQmodel *m = r.model;
  log_if(r, 1, "\nWarning: optimality has been lost (status: %d)", status);
  if (r.solver_mode & kModeExpFail) {
    log_if(r, 1, "\nExporting inconsistent model (obj #%d) before termination", k + 1);
    export_file(m, "lexmodelerr", k + 1, "tvf");
    export_file(m, "lexmodelerr", k + 1, "sol");
    export_file(m, "lexmodelerr", k + 1, "par");
  }
  double obj = 0, viol = 1e30;
  int rstatus = ZQ_STATUS_UNKNOWN;
  if (ZQgetRoundMIPsolution(m, nullptr, xr, &obj, &viol, &rstatus, 1))
    log_if(r, 1, "\nWarning: Failed to round solution, checking infeasibilities..");
  log_if(r, 1, "\nRounded solution obj:%g, feas:%g, status:%d", obj, viol, rstatus);
  if (viol > r.feastol) {
    log_if(r, 1, "\nWarning: Cannot recover with a rounded solution (feas:%g,intfeas:%g),", viol,
           0.0);
    if (r.prelevel <= 2) return -1;
    log_if(r, 1, "\nWarning: An alternative is to resolve with presolver off (current level %d)",
           r.prelevel);
    if ((r.solver_mode & kModeResolveFail) && !restarted) {
      m->BandBPam_->mip_prelevel = 2;
      log_if(r, 1, "\nOptimization w.r.t obj #%d has restarted with prelevel %d", k + 1, 2);
      return 0;
    }
    return -1;
  }
  ZQmipsol *s = m->mipsol;
  std::copy(xr, xr + m->nvars, s->mip_x);
  double pinf = 0, iinf = 0;
  int evals = 0, mismatch = 0;
  mip_check_feas_omodel(m, &pinf, &iinf, &evals, 0, 0, &mismatch);
  s->mip_obj = obj;
  m->mip->rs_mip_pinf[0] = pinf;
  m->mip->rs_mip_intinf[0] = iinf;
  const int before = status;
  s->MIPstatus = rstatus == ZQ_STATUS_BASIC_OPTIMAL ? ZQ_STATUS_OPTIMAL : rstatus;
  log_if(r, 1, "\nRounded resident solution obj:%g, feas:%g, status:%d", obj, pinf, s->MIPstatus);
  log_if(r, 1, "\nWarning: Recovered from status %d starting with rounded solution (status: %d)",
         before, s->MIPstatus);
  return s->MIPstatus;
}

// Pass steps 9 to 14 for objective k + 1.
int solve_pass(pool_run &r, int k, std::vector<double> &xr) {
  ZQmodel *m = r.model;
  bool restarted = false;
  int status = ZQ_STATUS_UNKNOWN;
  for (;;) {
    const int err = ZQsolveMIPSerial(m, &status);
    log_if(r, 1, "\nStatus:%d (err:%d) w.r.t. obj #%d", status, err, k + 1);
    if (restarted) {
      m->BandBPam_->mip_prelevel = r.prelevel;
      log_if(r, 1, "\nRestored MIP prelevel %d", r.prelevel);
    }
    const bool usable = status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_FEASIBLE ||
                        status == ZQ_STATUS_LOCAL_OPTIMAL;
    if (err && !usable) return err;
    if (r.printlevel > 15) ZQI_DispSolStatsMIP(m);
    double pfeas = 0, ipfeas = -1;
    if (int rc = model_get_info(m, ZQ_DINFO_MIP_PFEAS, &pfeas)) return rc;
    if (model_get_info(m, ZQ_DINFO_MIP_INTPFEAS, &ipfeas)) ipfeas = -1;
    if (err && ((ipfeas > r.inttol && ipfeas > r.relinttol) || pfeas > 100 * r.feastol))
      status = ZQ_STATUS_NUMERICAL_ERROR;
    if (status != ZQ_STATUS_NUMERICAL_ERROR) {
      r.list->word_c = k + 1;
      break;
    }
    const int rec = recover(r, k, status, restarted, xr.data());
    if (rec == 0) {
      restarted = true;
      continue;
    }
    if (rec > 0) break;
    if (m->mip->rs_mip_pinf[0] > 100 * r.feastol) {
      log_if(r, 1, " terminating with status: %d", status);
      return ZQERR_NUMERIC_INSTABILITY;
    }
    log_if(r, 1, "\nWarning: Accepting resident solution (feas:%g,intfeas=%g)",
           m->mip->rs_mip_pinf[0], m->mip->rs_mip_intinf[0]);
    break;
  }
  // Accept.
  r.list->word_a = k + 1;
  if (r.solver_mode & kModeExpEach) export_file(m, "lexmodel", k + 1, "sol");
  double z = 0;
  if (int rc = model_get_info(m, ZQ_DINFO_MIP_OBJ, &z)) return rc;
  if (int rc = ZQsetObjPoolParam(m, k + 1, kKeyObjVal, z)) return rc;
  if (int rc = KKT_add_mipsol2pool(m, k + 1, m->mipsol, r.list, nullptr)) return rc;
  if (m->mipsol->MIPstatus == ZQ_STATUS_OPTIMAL) {
    if (int rc = alternatives(r)) return rc;
  }
  r.iters += mip_iterations(m);
  return 0;
}

void log_summary(pool_run &r) {
  ZQmodel *m = r.model;
  if (r.printlevel <= 1 || !r.list) return;
  log_if(r, 0, "\n");
  for (int k = 0; k < r.list->nentries; ++k) {
    const KKT_objlist_entry &e = r.list->entries[k];
    const int rank = attr_of(m, k).rank;
    const ZQmipsol *first = e.count > 0 ? static_cast<const ZQmipsol *>(e.refs[0]) : nullptr;
    if (first)
      log_if(r, 0, "\nObjRank:%2d  #Solutions:%2d, Objval:%16.7f, Status:%d", rank, e.count,
             first->mip_obj, first->MIPstatus);
    else
      log_if(r, 0, "\nObjRank:%2d  #Solutions:%2d, Objval:%16s, Status:%s", rank, e.count, "N/A",
             "N/A");
  }
}

// Wind-up: everything the passes changed goes back, on every exit.
int wind_up(pool_run &r, int result) {
  ZQmodel *m = r.model;
  BandBPam *bp = m->BandBPam_;
  if (r.had_start) ZQloadVarStartPoint(m, r.start_point.data());
  log_summary(r);
  bp->mip_fp_mode = r.fp_mode;
  bp->mip_dual_solution = r.dual_solution;
  bp->mip_printlevel = r.printlevel;
  bp->mip_timlim = r.timlim;
  bp->mip_prelevel = r.prelevel;
  bp->mip_itrlim = r.itrlim;
  bp->mip_absopttol = r.absopttol;
  bp->mip_relopttol = r.relopttol;
  if (!r.cut_rows.empty()) {
    const int rc = ZQdeleteConstraints(m, static_cast<int>(r.cut_rows.size()), r.cut_rows.data());
    if (!result) result = rc;
  }
  if (r.costs_saved) {
    std::vector<int> ident(static_cast<size_t>(m->nvars));
    std::iota(ident.begin(), ident.end(), 0);
    int rc = ZQmodifyObjective(m, m->nvars, ident.data(), r.costs.data());
    if (!rc && m->objsense != r.objsense)
      rc = ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, r.objsense);
    if (r.const_zeroed) m->objconst = r.objconst;
    if (!result) result = rc;
  }
  if (r.filed && r.list && r.list->entries[0].count > 0) {
    const int rc = ZQloadSolutionAt(m, 0, 0);
    if (!result) result = rc;
  }
  return result;
}

int run_passes(pool_run &r) {
  ZQmodel *m = r.model;
  const int early = set_up(r);
  if (early >= 0) return early;
  if (int rc = order_entries(r)) return rc;
  log_if(r, 1, "\nOptimizing other objective functions (remaining '%d')", r.list->nentries - 1);
  std::vector<double> xr(static_cast<size_t>(m->nvars) + 1);
  for (int k = 0; k + 1 < r.list->nentries; ++k) {
    if (int rc = add_objective_cut(r, k)) return rc;
    if (int rc = prepare_pass(r, k)) return rc;
    if (int rc = solve_pass(r, k, xr)) return rc;
  }
  return 0;
}

}  // namespace

int ZQsolveMIPPool(ZQmodel *model) {
  if (!model || !model->mipsol || !model->BandBPam_ || !model->SplexPam_)
    return ZQERR_ILLEGAL_NULL_POINTER;
  KKT *pool = model->kkt_objpool_mip;
  pool_run r{};
  r.model = model;
  r.list = pool ? pool->objlist : nullptr;
  // The block keeps the duration of its solve: the solve started that long ago.
  const lt_time now = lt_get_realtime();
  r.start = lt_diff_time(&now, &model->mipsol->tot_time);
  int result = 0;
  try {
    result = run_passes(r);
  } catch (const std::bad_alloc &) {
    result = ZQERR_OUT_OF_MEMORY;
  }
  return wind_up(r, result);
}
