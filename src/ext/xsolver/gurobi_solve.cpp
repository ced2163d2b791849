// The solve side of the Gurobi back end: Gurobi's error codes and statuses
// in the library's terms, the parameter pushes, the LP and MIP solves, the
// information items, the solution with its basis, and the callback bridge
// that hands Gurobi's progress to the library's progress callback and log
// function. A limit or an interrupt inside Gurobi reaches the host as its
// error code (2016, 2017, 2037, 2023).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ext/xsolver/gurobi.h"
#include "foundation/lt_time.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace tarvo_grb {
namespace {

// Runs a Gurobi model held in a task record and carries results both ways. The relay entry points
// check the record, push parameters or start a solve, and turn Gurobi's return codes into library
// ones through ZQmapGRBError. During optimize, Gurobi calls relayGRBCallback, which stores
// progress in the library model and may ask for termination, leaving the reason in last_result for
// translate_status. The record also carries the cutoff, the cut count, the cutoff flag and the
// scratch buffers from one call to the next. A solve comes before ZQgetSolution2RelayFunc, because
// it sets no_basis and cutoff_hit, which that function clears or reads.
constexpr int kGrbDataNotAvailable = 10005;
constexpr int kFirstInfoItem = 11201, kLastInfoItem = 11363;
constexpr double kNoLimit = 2147483647.0;  // integer limits without a bound
constexpr int kMaxPricing = 3;             // Gurobi's largest pricing choice

// Only a cast: a null task stays null, so callers test it with ready() before anything else.
gurobi_task *task_of(void *p) { return static_cast<gurobi_task *>(p); }
const GrbApi &api(const gurobi_task *t) { return t->rec->api; }
// Has to hold before api() or menv() is used, since both go through the record without a check of
// their own.
bool ready(const gurobi_task *t) { return t && t->grb; }
// The environment belongs to the model, as Gurobi gives each model its own copy. Parameters set
// here act on this model and not on the environment it was created from.
GRBenv *menv(const gurobi_task *t) { return api(t).getenv(t->grb); }

// ---- statuses ----

struct Translated {
  // These two travel together because a stopped solve has both an unknown status and an error code
  // saying why, while a normal end has code 0.
  int status;  // library model status
  int code;    // library error code of the outcome
};

bool is_lp(gurobi_task *t) {
  // Both flags start at 1, so a query that fails without writing makes the model count as not
  // linear, and no basic optimum is claimed for it.
  int mip = 1, qp = 1;
  api(t).getintattr(t->grb, "IsMIP", &mip);
  api(t).getintattr(t->grb, "IsQP", &qp);
  return mip == 0 && qp == 0;
}

// Gives the outcome of the solve itself and, unlike status_item, never looks for an incumbent. A
// time limit (9) gives unknown with ZQERR_TIME_LIMIT here, while status_item reports feasible if a
// finite objective exists.
Translated translate_status(gurobi_task *t, int s) {
  switch (s) {
    case 1: return {ZQ_STATUS_LOADED, 0};
    case 2: return {is_lp(t) ? ZQ_STATUS_BASIC_OPTIMAL : ZQ_STATUS_OPTIMAL, 0};
    case 3: return {ZQ_STATUS_INFEASIBLE, 0};
    case 4: return {ZQ_STATUS_INFORUNB, 0};
    case 5: return {ZQ_STATUS_UNBOUNDED, 0};
    // The flag outlives this call: ZQgetSolution2RelayFunc reads it later to report a cutoff, so
    // each solve clears it before starting.
    case 6: t->cutoff_hit = 1; return {ZQ_STATUS_CUTOFF, 0};
    case 7: return {ZQ_STATUS_UNKNOWN, ZQERR_ITER_LIMIT};
    case 8:
    case 10: return {ZQ_STATUS_UNKNOWN, ZQERR_BRANCH_LIMIT};
    case 9: return {ZQ_STATUS_UNKNOWN, ZQERR_TIME_LIMIT};
    // Gurobi reports the same status 11 for every termination request, so last_result tells the
    // reasons apart. A progress callback returning 1 leaves kStopLimit and ends as a time limit;
    // one returning -1 ends as a user interrupt.
    case 11:
      return {ZQ_STATUS_UNKNOWN, t->last_result == kStopLimit ? ZQERR_TIME_LIMIT
                                                               : ZQERR_USER_INTERRUPT};
    case 12: return {ZQ_STATUS_NUMERICAL_ERROR, 0};
    case 13: return {ZQ_STATUS_FEASIBLE, 0};
    default: return {ZQ_STATUS_UNKNOWN, ZQERR_INTERNAL_ERROR};
  }
}

// The status item (11205, 11206, 11300): a limit with a finite objective
// counts as feasible.
int status_item(gurobi_task *t, int *out) {
  int s = 0;
  if (int rc = api(t).getintattr(t->grb, "Status", &s)) return rc;
  switch (s) {
    case 1: *out = ZQ_STATUS_LOADED; break;
    case 2: *out = is_lp(t) ? ZQ_STATUS_BASIC_OPTIMAL : ZQ_STATUS_OPTIMAL; break;
    case 3: *out = ZQ_STATUS_INFEASIBLE; break;
    case 4: *out = ZQ_STATUS_INFORUNB; break;
    case 5: *out = ZQ_STATUS_UNBOUNDED; break;
    case 6: *out = ZQ_STATUS_CUTOFF; break;
    case 12: *out = ZQ_STATUS_NUMERICAL_ERROR; break;
    case 13: *out = ZQ_STATUS_FEASIBLE; break;
    default: {
      double obj = kGrbInf;
      // A failed read of ObjVal is no error here: it means there is no point to report, so the
      // item becomes unknown and the call still returns 0.
      const int rc = api(t).getdblattr(t->grb, "ObjVal", &obj);
      *out = rc == 0 && std::fabs(obj) < kGrbInf ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
      return 0;
    }
  }
  return 0;
}

// ---- parameters ----

int set_threads(ZQmodel *m, gurobi_task *t, int value) {
  int mode = 0;
  // This code comes from the library, not from Gurobi. It is the reason
  // ZQsetModelIntParameterRelayFunc cannot map every result blindly.
  if (int rc = model_get_int_param(m, ZQ_IPARAM_MULTITHREAD_MODE, &mode)) return rc;
  // The multithread mode decides which Gurobi parameter gets the count. In these modes 0 is passed
  // on to Threads and a negative count becomes 1; in the other modes ConcurrentMIP gets at least
  // 1.
  if (mode == -1 || mode == 1 || mode == 2)
    return api(t).setintparam(menv(t), "Threads", value < 0 ? 1 : value);
  return api(t).setintparam(menv(t), "ConcurrentMIP", value < 1 ? 1 : value);
}

int no_cutoff(gurobi_task *t) {
  // The infinity that cuts nothing off depends on the sense: plus for minimisation, minus for
  // maximisation. The value is also kept in the record because the MIP solve pushes it again.
  int sense = 1;
  if (int rc = api(t).getintattr(t->grb, "ModelSense", &sense)) return rc;
  t->cutoff = sense == 1 ? kGrbInf : -kGrbInf;
  return api(t).setdblparam(menv(t), "Cutoff", t->cutoff);
}

// Zero turns presolve off, a negative value leaves the choice to Gurobi, and a positive level of
// any size becomes 2, Gurobi's aggressive setting.
int presolve_choice(int v) { return v == 0 ? 0 : v < 0 ? -1 : 2; }

// Gurobi's result of one integer parameter (0 for those that set nothing).
int push_int(ZQmodel *m, gurobi_task *t, int id, int value) {
  const GrbApi &a = api(t);
  switch (id) {
    case ZQ_IPARAM_OBJSENSE: return a.setintattr(t->grb, "ModelSense", value);
    case ZQ_IPARAM_NUM_THREADS: return set_threads(m, t, value);
    case ZQ_IPARAM_SOLVER_TIMLMT:
    case ZQ_IPARAM_LP_ITRLMT:
      // A negative limit means none. The time limit can also be pushed as a double through
      // push_dbl; both write TimeLimit, so the later push wins.
      return a.setdblparam(menv(t), id == ZQ_IPARAM_LP_ITRLMT ? "IterationLimit" : "TimeLimit",
                           value < 0 ? kNoLimit : value);
    // Only switching the cutoff off does work here. A nonzero value changes nothing, since the
    // cutoff itself arrives through push_dbl.
    case ZQ_IPARAM_SOLVER_USECUTOFFVAL: return value == 0 ? no_cutoff(t) : 0;
    case ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE: t->concurrent_mode = value; return 0;
    case ZQ_IPARAM_LP_SCALE: return a.setintparam(menv(t), "ScaleFlag", value > 0 ? 1 : 0);
    case ZQ_IPARAM_SPLEX_PPRICING:
    case ZQ_IPARAM_SPLEX_DPRICING:
      // Primal and dual pricing share one Gurobi parameter, so the last one pushed holds for both.
      // Values above the largest choice are clamped: 5 becomes 3, and any negative value becomes
      // -1.
      return a.setintparam(menv(t), "SimplexPricing", value < 0 ? -1 : std::min(value, kMaxPricing));
    case ZQ_IPARAM_LP_PRINTLEVEL:
    case ZQ_IPARAM_MIP_PRINTLEVEL: return a.setintparam(menv(t), "OutputFlag", value > 0 ? 1 : 0);
    case ZQ_IPARAM_LP_PRELEVEL:
    case ZQ_IPARAM_MIP_PRELEVEL: return a.setintparam(menv(t), "Presolve", presolve_choice(value));
    // An id without a Gurobi counterpart is accepted silently, so a caller cannot tell from the
    // result that it had no effect.
    default: return 0;
  }
}

int push_dbl(gurobi_task *t, int id, double value) {
  const GrbApi &a = api(t);
  GRBenv *e = menv(t);
  switch (id) {
    case ZQ_DPARAM_SOLVER_CUTOFFVAL:
      // The library's infinity differs from Gurobi's, so values at or beyond it are replaced by
      // Gurobi's own with the same sign. The record keeps the converted value for the MIP solve.
      t->cutoff = value >= kInf ? kGrbInf : value <= -kInf ? -kGrbInf : value;
      return a.setdblparam(e, "Cutoff", t->cutoff);
    case ZQ_DPARAM_SOLVER_FEASTOL: return a.setdblparam(e, "FeasibilityTol", value);
    case ZQ_DPARAM_SOLVER_OPTTOL: return a.setdblparam(e, "OptimalityTol", value);
    case ZQ_DPARAM_SOLVER_TIMLMT:
    case ZQ_DPARAM_MIP_TIMLIM: return a.setdblparam(e, "TimeLimit", value < 0 ? DBL_MAX : value);
    case ZQ_DPARAM_MIP_ITRLIM:
      return a.setdblparam(e, "IterationLimit", value < 0 ? DBL_MAX : value);
    case ZQ_DPARAM_MIP_INTTOL:
    // Both integrality tolerances land in IntFeasTol, so the order of the pushes decides which one
    // counts.
    case ZQ_DPARAM_MIP_RELINTTOL: return a.setdblparam(e, "IntFeasTol", value);
    case ZQ_DPARAM_MIP_RELOPTTOL: return a.setdblparam(e, "MIPGap", value);
    case ZQ_DPARAM_MIP_ABSOPTTOL: return a.setdblparam(e, "MIPGapAbs", value);
    default: return 0;
  }
}

// ---- information items ----

int larger_of(gurobi_task *t, const char *a1, const char *a2, double *out) {
  // The first failure returns before the output is written. If only the second read fails, the
  // output is still written and the code tells the caller not to rely on it.
  double v1 = 0, v2 = 0;
  if (int rc = api(t).getdblattr(t->grb, a1, &v1)) return rc;
  const int rc = api(t).getdblattr(t->grb, a2, &v2);
  *out = std::max(v1, v2);
  return rc;
}

int dbl_item(gurobi_task *t, const char *attr, void *result) {
  return api(t).getdblattr(t->grb, attr, static_cast<double *>(result));
}

int int_of_dbl(gurobi_task *t, const char *attr, void *result) {
  // Gurobi keeps its counts as double attributes, so a caller expecting an int needs this detour.
  // The output is written even on failure, normally as 0, and the fraction is cut off.
  double v = 0;
  const int rc = api(t).getdblattr(t->grb, attr, &v);
  *static_cast<int *>(result) = static_cast<int>(v);
  return rc;
}

// Gurobi's result for one item; -1 for an item not served.
int info_item(gurobi_task *t, int item, void *result) {
  // The item number also fixes the type behind result. The iteration count, for example, is
  // written as an int for 11210 and 11303 but as a double for 11227 and 11362, so the caller's
  // variable must match the item.
  switch (item) {
    case 11201:
    case 11202:
    case 11301: return dbl_item(t, "ObjVal", result);
    case 11203:
    case 11353: return larger_of(t, "ConstrResidual", "BoundVio", static_cast<double *>(result));
    case 11204: return larger_of(t, "DualVio", "DualResidual", static_cast<double *>(result));
    case 11209:
    case 11304: return int_of_dbl(t, "BarIterCount", result);
    case 11210:
    case 11303: return int_of_dbl(t, "IterCount", result);
    case 11226:
    case 11363: return dbl_item(t, "BarIterCount", result);
    case 11227:
    case 11362: return dbl_item(t, "IterCount", result);
    case 11302: return dbl_item(t, "ObjBound", result);
    case 11306: return int_of_dbl(t, "NodeCount", result);
    // Served from the record: the callback bridge stores the count during the solve, so without an
    // installed bridge it is not updated.
    case 11312: *static_cast<int *>(result) = t->cut_count; return 0;
    case 11347: return dbl_item(t, "Runtime", result);
    case 11354: return dbl_item(t, "IntVio", result);
    case 11205:
    case 11206:
    case 11300: return status_item(t, static_cast<int *>(result));
    default: return -1;
  }
}

// ---- solution ----

struct SolStatuses {
  // One library status spread over the model, dual and basis statuses. The basis entry is used
  // only when the basis read from Gurobi is complete.
  int model, dual, basis;
  bool known;
};

SolStatuses solution_statuses(int s) {
  switch (s) {
    case 1: return {1, 1, 12, true};
    case 2: return {2, 2, 2, true};
    case 3: return {3, 3, 12, true};
    case 4: return {4, 3, 12, true};
    case 5: return {5, 12, 12, true};
    case 6: return {6, 6, 12, true};
    case 7: return {7, 12, 12, true};
    case 8: return {8, 12, 12, true};
    case 10: return {10, 10, 12, true};
    case 11: return {11, 14, 12, true};
    case 14: return {14, 14, 12, true};
    // A status outside the table, 9 for instance, leaves known false, and ZQgetSolution2RelayFunc
    // then returns an internal error.
    default: return {0, 0, 0, false};
  }
}

// Basis positions from Gurobi's statuses; false: an unknown status.
bool translate_basis(gurobi_task *t, int nr, int nc, int *cbas, int *rbas, int *positions) {
  // The buffer holds the nr row statuses first and the nc column statuses after them, the layout
  // in which read_solution fills it.
  const int *rows = t->ibuf, *cols = t->ibuf + nr;
  bool known = true;
  // Basic variables are numbered in one sequence, columns before rows. With columns {0, -1} and
  // rows {0, 0, -1}, cbas becomes {0, -1}, rbas becomes {1, 2, -1} and the count is 3, which
  // equals the three rows and so makes a complete basis.
  int next = 0;
  for (int j = 0; j < nc; ++j) {
    const int g = cols[j];
    if (g == 0) {
      if (cbas) cbas[j] = next;
      // Counted even when the caller passed no array, because the total decides whether the basis
      // is complete.
      ++next;
    } else if (g == -1 || g == -2 || g == -3) {
      if (cbas) cbas[j] = g;
    } else {
      // The array entry is left unwritten and the scan goes on, so the count still covers every
      // other entry.
      known = false;
    }
  }
  for (int i = 0; i < nr; ++i) {
    const int g = rows[i];
    if (g == 0) {
      if (rbas) rbas[i] = next;
      ++next;
    } else if (g == -3 || g == -1 || g == -2) {
      // Rows keep only two nonbasic codes: -2 is folded into -1, while columns keep -1, -2 and -3
      // as they are.
      if (rbas) rbas[i] = g == -3 ? -3 : -1;
    } else {
      known = false;
    }
  }
  *positions = next;
  return known;
}

int read_solution(ZQmodel *m, gurobi_task *t, bool qp, double *x, double *y, double *slack,
                  double *dj, double *pobj, double *dobj) {
  const GrbApi &a = api(t);
  const int nr = m->ncons, nc = m->nvars;
  int rc = 0;
  // Each output array may be null and is then skipped. The first failure returns Gurobi's raw
  // code, which the caller maps, and arrays read before it stay filled.
  if (x && (rc = a.getdblattrarray(t->grb, "X", 0, nc, x))) return rc;
  if (dj && (rc = a.getdblattrarray(t->grb, "RC", 0, nc, dj))) return rc;
  if (y && (rc = a.getdblattrarray(t->grb, "Pi", 0, nr, y))) return rc;
  if (slack && (rc = a.getdblattrarray(t->grb, "Slack", 0, nr, slack))) return rc;
  // A quadratic model has its basis statuses skipped, and the caller likewise does not translate a
  // basis for it.
  if (!qp) {
    if ((rc = a.getintattrarray(t->grb, "VBasis", 0, nc, t->ibuf + nr))) return rc;
    if ((rc = a.getintattrarray(t->grb, "CBasis", 0, nr, t->ibuf))) return rc;
  }
  double obj = 0;
  if ((rc = a.getdblattr(t->grb, "ObjVal", &obj))) return rc;
  // Primal and dual objective both receive ObjVal; no separate dual objective is read.
  if (pobj) *pobj = obj;
  if (dobj) *dobj = obj;
  if (m->sol) {
    // The results are ignored on purpose of flow: a missing residual does not turn a solution that
    // was read into a failure.
    info_item(t, 11203, &m->sol->pinfeas);
    info_item(t, 11204, &m->sol->dinfeas);
  }
  return 0;
}

// ---- callback bridge ----

int location_of_method(int method) {
  // Takes Gurobi's method number as stored in the record, not the library's. The automatic choice
  // (-1) is reported as dual simplex, and an unlisted number gives -1.
  switch (method) {
    case 0: return ZQLOC_PRIMAL_SIMPLEX;
    case 1:
    case -1: return ZQLOC_DUAL_SIMPLEX;
    case 2: return ZQLOC_BARRIER;
    default: return -1;
  }
}

template <class T>
T cb_value(const gurobi_task *t, void *cbdata, int where, int what, T init) {
  // The type of init decides the storage handed to cbget, so the literal at the call matters: 0
  // gives an int and 0.0 a double. The return code is dropped, so if nothing is written the caller
  // gets init.
  T v = init;
  api(t).cbget(cbdata, where, what, &v);
  return v;
}

void load_progress(ZQmodel *m, int iters, double pobj, double dobj, double pinf, double dinf) {
  // The values are parameters of this function, so their addresses hold only for the duration of
  // the call.
  ZQloadSolutionInfo(m, nullptr, nullptr, &iters, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &pobj, &dobj, &pinf, &dinf);
}

void load_mip_progress(ZQmodel *m, const double *x, int status, double obj, const double *bound,
                       const double *iters, int nodes, const int *left, const int *cuts) {
  const int *none = nullptr;
  ZQloadMIPSolutionInfo(m, x, &status, &obj, bound, iters, nullptr, nullptr, nullptr, &nodes,
                        left, none, none, none, none, cuts, none, none, none, none, none, none,
                        none, none, none, none, none);
}

// What one where code reads and stores; the location it reports.
int bridge_where(gurobi_task *t, void *cbdata, int where, int loc) {
  ZQmodel *m = t->model;
  switch (where) {
    case 1: return ZQLOC_MIP_PRESOLVE;
    case 2:
      load_progress(m, static_cast<int>(cb_value(t, cbdata, 2, 2000, 0.0)),
                    cb_value(t, cbdata, 2, 2001, 0.0), cb_value(t, cbdata, 2, 2001, 0.0),
                    cb_value(t, cbdata, 2, 2002, 0.0), cb_value(t, cbdata, 2, 2003, 0.0));
      return loc;
    case 3: {
      const double nodes = cb_value(t, cbdata, 3, 3002, 0.0), best = cb_value(t, cbdata, 3, 3000, kGrbInf);
      const double bound = cb_value(t, cbdata, 3, 3001, kGrbInf), left = cb_value(t, cbdata, 3, 3005, 0.0);
      const double iters = cb_value(t, cbdata, 3, 3006, 0.0);
      // Stored before the mipsol test, because item 11312 reads the count from the record whether
      // or not the model has a MIP solution structure.
      t->cut_count = cb_value(t, cbdata, 3, 3004, 0);
      const int left_i = static_cast<int>(left);
      if (m->mipsol)
        load_mip_progress(m, nullptr, std::fabs(best) < kGrbInf ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN,
                          best, &bound, &iters, static_cast<int>(nodes), &left_i, &t->cut_count);
      return ZQLOC_MIP;
    }
    case 4: {
      const double obj = cb_value(t, cbdata, 4, 4002, kGrbInf);
      const double nodes = cb_value(t, cbdata, 4, 4005, 0.0);
      // The buffer must hold nvars doubles before Gurobi copies the point into it. If it cannot
      // grow, this point is not stored, but the location is still reported and the solve goes on.
      if (m->mipsol && grow_dbls(t, m->nvars)) {
        api(t).cbget(cbdata, 4, 4001, t->dbuf);
        load_mip_progress(m, t->dbuf, ZQ_STATUS_FEASIBLE, obj, nullptr, nullptr,
                          static_cast<int>(nodes), nullptr, nullptr);
      }
      return ZQLOC_MIP;
    }
    case 6: {
      const char *text = nullptr;
      api(t).cbget(cbdata, 6, 6001, &text);
      // The text goes out only with both a log function and the log flag set. The pointer is
      // called with the signature of the cast, so the function registered must have exactly that
      // one.
      if (text && t->log_fn && (t->flags & kFlagLog))
        reinterpret_cast<void (*)(ZQmodel *, const char *)>(t->log_fn)(m, text);
      return loc;
    }
    case 7:
      load_progress(m, static_cast<int>(cb_value(t, cbdata, 7, 7001, 0.0)),
                    cb_value(t, cbdata, 7, 7002, 0.0), cb_value(t, cbdata, 7, 7003, 0.0),
                    cb_value(t, cbdata, 7, 7004, 0.0), cb_value(t, cbdata, 7, 7005, 0.0));
      return ZQLOC_BARRIER;
    // Other events store nothing but still return a location, so the progress callback runs for
    // them too and can stop the solve.
    default: return loc;
  }
}

void install_bridge(ZQmodel *m, gurobi_task *t) {
  // The first model bound to the record stays; a later call with another model does not replace
  // it.
  if (!t->model) t->model = m;
}

}  // namespace

int relayGRBCallback(GRBmodel *grb, void *cbdata, int where, void *usrdata) {
  gurobi_task *t = task_of(usrdata);
  if (!t || !t->model) return 0;
  // Runs before the progress callback so that the callback finds the model's progress values
  // already updated.
  const int loc = bridge_where(t, cbdata, where, location_of_method(t->method));
  if (t->progress_cb) {
    using Progress = int (*)(ZQmodel *, int, void *);
    const int r = reinterpret_cast<Progress>(t->progress_cb)(t->model, loc, t->cb_data);
    if (r != 0) {
      // The reason must be in the record before the solve ends, since Gurobi itself reports only
      // that it was interrupted. Terminate is a request: optimize returns later, and more
      // callbacks may come first.
      t->last_result = r < 0 ? kStopInterrupt : kStopLimit;
      api(t).terminate(grb);
    }
  }
  return 0;
}

int ZQsetModelIntParameterRelayFunc(ZQmodel *m, void *task, int id, int value) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rc = push_int(m, t, id, value);
  // Codes from 10000 up are Gurobi's and get mapped; smaller ones are already library codes from
  // set_threads, which the mapping would flatten into an internal error.
  return rc >= 10000 ? ZQmapGRBError(rc) : rc;
}

int ZQsetModelDouParameterRelayFunc(ZQmodel *, void *task, int id, double value) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  return ZQmapGRBError(push_dbl(t, id, value));
}

int ZQoptimizeRelayFunc(ZQmodel *m, void *task, int method, int *status) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  t->cutoff_hit = 0;
  // Turns the library's method into Gurobi's: 1 becomes 0, 2 becomes 1, 3 becomes 2, and
  // everything else becomes -1, the automatic choice. The callback derives its location from the
  // stored number.
  t->method = method == 1 ? 0 : method == 2 ? 1 : method == 3 ? 2 : -1;
  const GrbApi &a = api(t);
  // Each step runs only if the one before succeeded, so the status is not read after a failed
  // optimize and the first Gurobi error is the one returned.
  int rc = a.setintparam(menv(t), "Method", t->method);
  if (!rc) rc = a.setcharattrarray(t->grb, "VType", 0, m->nvars, t->types);
  if (!rc) rc = a.optimize(t->grb);
  int s = 0;
  if (!rc) rc = a.getintattr(t->grb, "Status", &s);
  if (rc) return ZQmapGRBError(rc);
  const Translated tr = translate_status(t, s);
  if (m->sol) m->sol->sim_iter = m->sol->bar_iter = 0;
  m->err_optim = tr.code;
  if (status) *status = tr.status;
  // The record counts as having no basis until ZQgetSolution2RelayFunc has read a complete one.
  t->no_basis = 1;
  t->last_result = 0;
  return tr.code;
}

int ZQsolveMIPRelayFunc(ZQmodel *m, void *task, int *status) {
  const lt_time start = lt_get_cputime();
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmipsol *ms = m->mipsol;
  // Holds the starting clock value while the solve runs and is replaced by the elapsed time at the
  // end.
  if (ms) ms->tot_time = start;
  t->cutoff_hit = 0, t->method = -1;
  const GrbApi &a = api(t);
  int sense = 1;
  a.getintattr(t->grb, "ModelSense", &sense);
  // A maximisation keeps -1e100: no cutoff in that sense.
  a.setdblparam(menv(t), "Cutoff", t->cutoff);
  if (m->vartype) a.setcharattrarray(t->grb, "VType", 0, m->nvars, m->vartype);
  if (m->mip_var_start && m->nvars > 0)
    for (int j = 0; j < m->nvars; ++j) a.setdblattrelement(t->grb, "Start", j, m->mip_var_start[j]);
  // A model with a parent gets its print level and tolerances pushed again from its own settings.
  // A failed print level ends the call, while a tolerance that cannot be read or set is passed
  // over.
  if (m->parent) {
    if (int rc = ZQsetModelIntParameterRelayFunc(m, t, ZQ_IPARAM_MIP_PRINTLEVEL,
                                                 m->BandBPam_->mip_printlevel))
      return rc;
    // The order matters for the last two, which share IntFeasTol: the relative tolerance is pushed
    // last and therefore stays in force.
    for (int id : {ZQ_DPARAM_MIP_RELOPTTOL, ZQ_DPARAM_MIP_ABSOPTTOL, ZQ_DPARAM_MIP_INTTOL,
                   ZQ_DPARAM_MIP_RELINTTOL}) {
      double v = 0;
      if (model_get_dou_param(m, id, &v) == 0) ZQsetModelDouParameterRelayFunc(m, t, id, v);
    }
  }
  // The code keeps the first failure among optimize, the status read and the translated outcome. A
  // limit does not return here, so the incumbent and the bound are still collected below.
  int code = ZQmapGRBError(a.optimize(t->grb));
  int s = 0;
  if (!code) code = ZQmapGRBError(a.getintattr(t->grb, "Status", &s));
  if (!code) code = translate_status(t, s).code;
  int st = ZQ_STATUS_UNKNOWN, branches = 0, nodes = 0;
  double obj = kInf, bound = kInf, sim = 0, bar = 0, pinf = 0, iinf = 0;
  // The results of these reads are ignored, so an item Gurobi cannot supply does not stop the
  // others from being collected.
  ZQgetInfoRelayFunc(m, t, 11300, &st);
  ZQgetInfoRelayFunc(m, t, 11301, &obj);
  ZQgetInfoRelayFunc(m, t, 11302, &bound);
  ZQgetInfoRelayFunc(m, t, 11362, &sim);
  ZQgetInfoRelayFunc(m, t, 11363, &bar);
  ZQgetInfoRelayFunc(m, t, 11306, &branches);
  ZQgetInfoRelayFunc(m, t, 11353, &pinf);
  ZQgetInfoRelayFunc(m, t, 11354, &iinf);
  int read_rc = 0, x_result = 0;
  const bool has_point = st == 1 || st == 2 || st == 5;
  if (has_point && grow_dbls(t, m->nvars)) {
    x_result = a.getdblattrarray(t->grb, "X", 0, m->nvars, t->dbuf);
    if (code == 0) read_rc = ZQmapGRBError(x_result);
  }
  if (has_point && ms) {
    // Both sides in the model's sense: the gap is |bound - objective|.
    ms->mip_abs_gap = std::fabs(bound - obj);
    // The divisor is at least 1, so an objective near zero does not blow up the ratio. Objective
    // 100 with bound 98 gives gaps 2 and 0.02; objective 0.5 with bound 0.4 gives 0.1 for both.
    ms->mip_rel_gap = ms->mip_abs_gap / std::max({1.0, std::fabs(obj), std::fabs(bound)});
  }
  if (status) *status = st;
  const double nlp = 0;
  int load_rc = ms ? ZQloadMIPSolutionInfo(m, has_point && !x_result ? t->dbuf : nullptr, &st, &obj,
                                           &bound, &sim, &bar, &nlp, nullptr, &branches, &nodes,
                                           nullptr, nullptr, nullptr, nullptr, &t->cut_count, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr)
                   : 0;
  m->err_optim = code;
  if (ms) {
    const lt_time end = lt_get_cputime();
    ms->tot_time = lt_diff_time(&end, &start);
  }
  (void)sense;
  (void)pinf, (void)iinf;
  t->no_basis = 1;
  t->last_result = has_point ? x_result : 0;
  // The outcome of the solve takes precedence over a failed read of the point, and that over a
  // failed load into the model.
  if (code) return code;
  if (read_rc) return read_rc;
  return load_rc;
}

int ZQgetInfoRelayFunc(ZQmodel *, void *task, int item, void *result) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (item < kFirstInfoItem || item > kLastInfoItem || !result) return ZQERR_INFO_NOT_AVAILABLE;
  const int rc = info_item(t, item, result);
  // An item inside the range but not served, such as 11250, ends here through the -1 of info_item,
  // with the same answer as an item Gurobi has no data for.
  if (rc < 0 || rc == kGrbDataNotAvailable) return ZQERR_INFO_NOT_AVAILABLE;
  return ZQmapGRBError(rc);
}

int ZQgetSolution2RelayFunc(ZQmodel *m, void *task, int *status, int *cbas, int *rbas, double *x,
                            double *y, double *slack, double *dj, double *pobj, double *dobj) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  const GrbApi &a = api(t);
  const int nr = m->ncons, nc = m->nvars;
  // Starting at -1 makes a failed query count as a mismatch. The sizes must agree with the
  // library's model, because the caller's arrays and the scratch buffers are sized from nr and nc.
  int rows = -1, cols = -1;
  a.getintattr(t->grb, "NumConstrs", &rows);
  a.getintattr(t->grb, "NumVars", &cols);
  if (rows != nr || cols != nc) return ZQERR_INTERNAL_ERROR;
  if (!grow_ints(t, nr + nc) || !grow_dbls(t, nr + nc)) return ZQERR_OUT_OF_MEMORY;
  int mip = 0, qp = 0, gs = 0;
  a.getintattr(t->grb, "IsMIP", &mip);
  a.getintattr(t->grb, "IsQP", &qp);
  a.getintattr(t->grb, "Status", &gs);
  // Values are read only for a continuous model that ended optimal (2) or suboptimal (13).
  // Otherwise the caller's arrays stay untouched and only statuses are reported.
  const bool readable = mip == 0 && (gs == 2 || gs == 13);
  int item = 0, S = 0;
  if (int rc = ZQgetInfoRelayFunc(m, t, 11205, &item)) return rc;
  if (int rc = ZQgetInfoRelayFunc(m, t, 11206, &S)) return rc;
  if (readable)
    if (int rc = read_solution(m, t, qp != 0, x, y, slack, dj, pobj, dobj)) return ZQmapGRBError(rc);
  SolStatuses st = solution_statuses(S);
  if (!st.known) return ZQERR_INTERNAL_ERROR;
  if (t->cutoff_hit) {
    st.model = ZQ_STATUS_CUTOFF;
    if (readable) st.dual = ZQ_STATUS_CUTOFF;
  }
  int primal = st.model, dual = st.dual, basis = ZQ_STATUS_UNLOADED;
  if (readable && !qp) {
    int positions = 0;
    const bool known = translate_basis(t, nr, nc, cbas, rbas, &positions);
    const bool strict = st.model == 1 || st.model == 2 || st.model == 5;
    // An unknown basis status is an error only when the model status promises a usable point;
    // otherwise the basis is merely marked unknown.
    if (!known && strict) return ZQERR_INTERNAL_ERROR;
    // A complete basis has exactly one basic variable per row, hence the comparison with nr. Any
    // other count is reported as no basis at all.
    basis = !known ? ZQ_STATUS_UNKNOWN : positions == nr ? st.basis : ZQ_STATUS_UNLOADED;
  } else if (!readable) {
    primal = S == 5 ? ZQ_STATUS_UNLOADED : st.model;
    dual = ZQ_STATUS_UNLOADED;
  }
  if (status) *status = st.model;
  // Passing cbas also decides whether the model's stored statuses are updated; a call without it
  // leaves them as they were.
  if (m->sol && cbas) {
    m->sol->primal_status = primal;
    m->sol->dual_status = dual;
    m->sol->basic_status = basis;
  }
  if (readable && basis != ZQ_STATUS_UNLOADED) {
    // The buffer is replaced rather than grown, so its old contents are lost and the new one
    // starts at zero. The recorded capacity is nr and leaves out the 1000 spare entries.
    if (!t->rowbuf || t->rowcap < nr) {
      std::free(t->rowbuf);
      t->rowbuf = static_cast<int *>(std::calloc(static_cast<size_t>(nr) + 1000, sizeof(int)));
      if (!t->rowbuf) return ZQERR_OUT_OF_MEMORY;
      t->rowcap = nr;
    }
    t->no_basis = 0;
  }
  return 0;
}

int ZQsetCallbackRelayFunc(ZQmodel *m, void *task, void *cb, void *data) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  t->flags |= kFlagCallback;
  // A null callback is allowed: the relay then skips the progress call but keeps storing progress
  // and passing on messages.
  t->progress_cb = cb, t->cb_data = data;
  install_bridge(m, t);
  // Gurobi keeps the record's address as user data, so the record must stay in place for as long
  // as this model can call back.
  return ZQmapGRBError(api(t).setcallbackfunc(t->grb, relayGRBCallback, t));
}

int ZQsetLOGfuncRelayFunc(ZQmodel *m, void *task, void *fn, ZQmodel *) {
  gurobi_task *t = task_of(task);
  // Unlike the other entry points, a task that is not ready is no error here; the call just does
  // nothing.
  if (!ready(t)) return 0;
  const GrbApi &a = api(t);
  a.setstrparam(menv(t), "LogFile", "");
  a.setintparam(menv(t), "OutputFlag", 0);
  t->log_fn = fn;
  if (!fn) {
    t->flags &= ~kFlagLog;
    return 0;
  }
  t->flags |= kFlagLog;
  GRBcallback current = nullptr;
  // The relay is registered only if no callback is set yet, so one already in place is kept. If
  // that is the relay itself, it picks up the new log function from the record.
  if (a.getcallbackfunc(t->grb, &current) == 0 && !current) {
    install_bridge(m, t);
    a.setcallbackfunc(t->grb, relayGRBCallback, t);
  }
  return 0;
}

}  // namespace tarvo_grb

int ZQmapGRBError(int code) {
  // Expects a Gurobi code or 0. Anything unlisted, a library error code included, becomes an
  // internal error, so results already in library terms must not pass through here.
  switch (code) {
    case 0: return 0;
    case 10001: return ZQERR_OUT_OF_MEMORY;
    case 10002: return ZQERR_ILLEGAL_NULL_POINTER;
    case 10003: return ZQERR_ERROR_IN_INPUT;
    case 10004:
    case 10007: return ZQERR_INVALID_PARAMETER_ID;
    case 10005: return ZQERR_INFO_NOT_AVAILABLE;
    case 10006: return ZQERR_INDEX_OUT_OF_RANGE;
    case 10008: return ZQERR_PARAMETER_OUT_OF_RANGE;
    case 10012:
    case 10013:
    case 10019: return ZQERR_CANNOT_OPEN_FILE;
    case 10014: return ZQERR_NUMERIC_INSTABILITY;
    case 10020: return ZQERR_NOT_CONVEX;
    default: return ZQERR_INTERNAL_ERROR;
  }
}
