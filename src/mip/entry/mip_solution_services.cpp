// Services on a MIP solution: the duals, reduced costs and basis of the
// model with its integer columns fixed at the incumbent, the row slacks of
// the incumbent, and the rounding of a point with an optional re-solve of
// the continuous columns. Both re-solving services fix the integers through
// the bound interface, run a restricted solve with a short ladder of
// fall-backs, and put bounds, parameters and solution blocks back on every
// path.
#include "mip/entry/mip_solution_services.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/entry/sets_reform.h"
#include "model/model.h"
#include "nlp/nlp.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

bool usable_mip_status(int s) { return s == 1 || s == 5 || s == 8; }
bool has_nonlinear(const ZQmodel *m) { return m->nnlp_nnz > 0; }
bool has_quadratic(const ZQmodel *m) { return m->nqc_nnz > 0; }
bool is_integer(const ZQmodel *m, int j) { return m->vartype && m->vartype[j] != 'C'; }
int mip_printlevel(const ZQmodel *m) { return m->BandBPam_ ? m->BandBPam_->mip_printlevel : 0; }
double zero_tol(const ZQmodel *m) { return m->BandBPam_ ? m->BandBPam_->mip_zero_tol : 1e-10; }

int int_param(ZQmodel *m, int id) {
  int v = 0;
  model_get_int_param(m, id, &v);
  return v;
}
double dou_param(ZQmodel *m, int id) {
  double v = 0;
  model_get_dou_param(m, id, &v);
  return v;
}

// The parameters a restricted re-solve may change, saved on entry and put
// back on every path.
struct SavedParams {
  ZQmodel *m;
  int lp_prelevel, lp_scale, nlp_prelevel, nlp_solver;
  double solver_feastol, nlp_feastol;
  explicit SavedParams(ZQmodel *model)
      : m(model),
        lp_prelevel(int_param(model, ZQ_IPARAM_LP_PRELEVEL)),
        lp_scale(int_param(model, ZQ_IPARAM_LP_SCALE)),
        nlp_prelevel(int_param(model, ZQ_IPARAM_NLP_PRELEVEL)),
        nlp_solver(int_param(model, ZQ_IPARAM_NLP_SOLVER)),
        solver_feastol(dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL)),
        nlp_feastol(dou_param(model, ZQ_DPARAM_NLP_FEASTOL)) {}
  ~SavedParams() {
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, lp_prelevel);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_SCALE, lp_scale);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, nlp_prelevel);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, nlp_solver);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, solver_feastol);
    ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_FEASTOL, nlp_feastol);
  }
};

// The columns an integer fixing window changed, with their former bounds.
struct FixedColumns {
  std::vector<int> cols;
  std::vector<double> lb, ub;
};

// Narrows every integer column among the first `ncols` to the window around
// its value in x and remembers the former bounds. `smooth` chooses the
// window of models with quadratic, conic or nonlinear parts.
int fix_integers(ZQmodel *m, const double *x, int ncols, bool smooth, FixedColumns *f) {
  const double itol = dou_param(m, ZQ_DPARAM_MIP_INTTOL), ztol = zero_tol(m);
  std::vector<double> nlb, nub;
  for (int j = 0; j < ncols; ++j) {
    if (!is_integer(m, j)) continue;
    const double lb = m->lb[j], ub = m->ub[j];
    double lo, up;
    mip_integer_window(x[j], lb, ub, smooth, itol, ztol, &lo, &up);
    f->cols.push_back(j);
    f->lb.push_back(lb);
    f->ub.push_back(ub);
    nlb.push_back(lo);
    nub.push_back(up);
  }
  const int k = static_cast<int>(f->cols.size());
  if (k == 0) return 0;
  // Upper bounds first when the window lies above the current range would
  // make no difference: both calls only change values, never refuse a pair.
  if (int rc = ZQmodifyUpperBounds(m, k, f->cols.data(), nub.data())) return rc;
  return ZQmodifyLowerBounds(m, k, f->cols.data(), nlb.data());
}

void unfix_integers(ZQmodel *m, FixedColumns &f) {
  const int k = static_cast<int>(f.cols.size());
  if (k == 0) return;
  // Widen in an order the model accepts whatever the window was.
  ZQmodifyLowerBounds(m, k, f.cols.data(), f.lb.data());
  ZQmodifyUpperBounds(m, k, f.cols.data(), f.ub.data());
  ZQmodifyLowerBounds(m, k, f.cols.data(), f.lb.data());
  f.cols.clear();
}

bool no_values(int st) { return st == 3 || st == 4 || st == 11; }

// The LP path of the restricted re-solve.
int resolve_lp(ZQmodel *m, const SavedParams &sp, int *status) {
  const int method = m->BandBPam_ ? m->BandBPam_->mip_topopt : ZQ_METHOD_FREE;
  int rc = ZQoptimize(m, method, status);
  if (no_values(*status) || *status == 6) {
    if (no_values(*status)) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_SCALE, 0);
    if (*status == 6) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, std::min(1e-5, 10 * sp.solver_feastol));
    rc = ZQoptimize(m, method, status);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_SCALE, sp.lp_scale);
    if (no_values(*status))
      rc = ZQoptimize(m, method == 0 ? ZQ_METHOD_DSIMPLEX : ZQ_METHOD_FREE, status);
  }
  return rc;
}

// The nonlinear path: the fixed point is the start of a local solve; the
// model's own start is put back afterwards (cleared when it had none).
int resolve_nlp(ZQmodel *m, const SavedParams &sp, const double *x, bool dual, int *status) {
  ZQfreeSolverMemory(m);
  std::vector<double> own;
  if (m->var_start) own.assign(m->var_start, m->var_start + m->nvars);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, 0);
  if (dual) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, 7);
  ZQloadVarStartPoint(m, x);
  int rc = ZQoptimize(m, ZQ_METHOD_NLP, status);
  if (no_values(*status) || *status == 9 || *status == 6) {
    if (*status == 6)
      ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    else
      ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_FEASTOL, std::min(1e-4, 10 * sp.nlp_feastol));
    rc = ZQoptimize(m, ZQ_METHOD_NLP, status);
  }
  ZQloadVarStartPoint(m, own.empty() ? nullptr : own.data());
  return rc;
}

// Restricted re-solve by the model's parts; `dual` marks the dual
// computation (barrier failures go on to the nonlinear path there). The
// optimisation error is the result; 2019 still lets values be read.
int restricted_resolve(ZQmodel *m, const SavedParams &sp, const double *x, bool dual, int *status) {
  *status = 12;
  int rc;
  const bool cones = dual && m->ncones > 0;
  if (has_nonlinear(m)) {
    rc = resolve_nlp(m, sp, x, dual, status);
  } else if (has_quadratic(m) || cones) {
    rc = ZQoptimize(m, ZQ_METHOD_BARRIER, status);
    if (dual && (rc || *status == 3 || *status == 4 || *status == 6))
      rc = resolve_nlp(m, sp, x, dual, status);
  } else {
    rc = resolve_lp(m, sp, status);
  }
  return rc;
}

// Statuses derived from values against the saved bounds (no basis, or a
// fixed integer column whose basis status is nonbasic).
int column_status_from_value(double v, double lb, double ub, double tol) {
  if (std::fabs(v - lb) <= tol) return ZQ_BASTYPE_ATLO;
  if (std::fabs(v - ub) <= tol) return ZQ_BASTYPE_ATUP;
  return ZQ_BASTYPE_SBAS;
}
int row_status_from_slack(char type, double s, double tol) {
  if (type == 'G' && s < -tol) return ZQ_BASTYPE_SBAS;
  if (type == 'L' && s > tol) return ZQ_BASTYPE_SBAS;
  return ZQ_BASTYPE_ATLO;
}

// Outputs of the dual computation, taken from the re-solve.
struct DualResult {
  std::vector<double> x, y, dj;
  std::vector<int> cbas, rbas;
};

void read_statuses(ZQmodel *m, const std::vector<double> &lb, const std::vector<double> &ub,
                   const FixedColumns &fixed, DualResult *r) {
  const int n = m->nvars, rows = m->ncons;
  const double tol = dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL);
  const bool no_basis = !m->sol || m->sol->basic_status == ZQ_STATUS_UNLOADED;
  if (no_basis) {
    for (int j = 0; j < n; ++j) r->cbas[j] = column_status_from_value(r->x[j], lb[j], ub[j], tol);
    std::vector<double> s(static_cast<size_t>(rows));
    if (rows) ZQgetSlacks(m, s.data());
    for (int i = 0; i < rows; ++i) r->rbas[i] = row_status_from_slack(m->contype[i], s[i], tol);
    return;
  }
  ZQgetBasis(m, r->cbas.data(), r->rbas.data());
  for (int j : fixed.cols)
    if (r->cbas[j] < 0) r->cbas[j] = column_status_from_value(r->x[j], lb[j], ub[j], tol);
}

// Steps 5 of the dual computation: what the re-solve's status gives.
int take_dual_values(ZQmodel *m, int status, const std::vector<double> &lb,
                     const std::vector<double> &ub, const FixedColumns &fixed, DualResult *r,
                     bool *taken) {
  *taken = false;
  // A cutoff leaves no values to take: reported as an error, since the
  // caller's outputs stay as they were.
  if (status == 10) return ZQERR_NUMERIC_INSTABILITY;
  if (status != 1 && status != 2 && status != 5 && status != 7 && status != 8)
    return ZQERR_NUMERIC_INSTABILITY;
  ZQgetPrimalSolution(m, r->x.data());
  ZQgetReducedCosts(m, r->dj.data());
  if (m->ncons) ZQgetDualSolution(m, r->y.data());
  read_statuses(m, lb, ub, fixed, r);
  *taken = true;
  return 0;
}

// The two solution blocks, detached for the whole call and reattached on
// every path; the block a re-solve built is deleted.
struct DetachedBlocks {
  ZQmodel *m;
  ZQsol *sol;
  ZQmipsol *mipsol;
  explicit DetachedBlocks(ZQmodel *model) : m(model), sol(model->sol), mipsol(model->mipsol) {
    m->sol = nullptr;
    m->mipsol = nullptr;
  }
  ~DetachedBlocks() {
    ZQfreeSolverMemory(m);
    ZQfreeSolutionMemory(m);
    m->sol = sol;
    m->mipsol = mipsol;
  }
};

int dual_mip_solution(ZQmodel *m, double *x, double *y, double *dj, int *cbas, int *rbas) {
  const int n = m->nvars, rows = m->ncons;
  if (!m->mipsol || !m->mipsol->mip_x || !usable_mip_status(m->mipsol->MIPstatus))
    return ZQERR_INFO_NOT_AVAILABLE;
  DualResult r;
  std::vector<double> lb, ub;
  std::vector<double> point;
  try {
    r.x.assign(n, 0.0), r.dj.assign(n, 0.0), r.y.assign(rows, 0.0);
    r.cbas.assign(n, 0), r.rbas.assign(rows, 0);
    lb.assign(m->lb, m->lb + n), ub.assign(m->ub, m->ub + n);
    point.assign(m->mipsol->mip_x, m->mipsol->mip_x + n);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const bool smooth = has_quadratic(m) || m->ncones > 0 || has_nonlinear(m);
  int rc = 0, status = 12;
  bool taken = false;
  {
    DetachedBlocks blocks(m);
    FixedColumns fixed;
    SavedSetBounds sets;
    SavedParams params(m);
    rc = fix_integers(m, point.data(), n, smooth, &fixed);
    if (!rc) {
      set_vars_for_sets(m, point.data(), &sets, 0);
      ZQfreeSolverMemory(m);
      lp_run_settings whole;  // the restricted LP is solved whole, never decomposed
      whole.decomposition_type = 1;
      const run_settings_scope scope(m, whole);
      if (mip_printlevel(m) > 0)
        ZQlogmod(m, 1, "\nOptimizing the restricted LP for dual values...");
      rc = restricted_resolve(m, params, point.data(), true, &status);
      if (rc == 0 || rc == ZQERR_NUMERIC_INSTABILITY)
        rc = take_dual_values(m, status, lb, ub, fixed, &r, &taken);
    }
    unfix_integers(m, fixed);
    set_vars_for_sets(m, point.data(), &sets, 1);
  }
  if (taken) {
    if (x) std::copy(r.x.begin(), r.x.end(), x);
    if (y) std::copy(r.y.begin(), r.y.end(), y);
    if (dj) std::copy(r.dj.begin(), r.dj.end(), dj);
    if (cbas) std::copy(r.cbas.begin(), r.cbas.end(), cbas);
    if (rbas) std::copy(r.rbas.begin(), r.rbas.end(), rbas);
  }
  return rc;
}

}  // namespace

void mip_integer_window(double v, double lb, double ub, bool smooth, double itol, double ztol,
                        double *lo, double *up) {
  if (smooth) {
    const double w = std::trunc(v + itol);
    *lo = std::max(lb, std::min(w - itol, v));
    *up = std::min(ub, std::max(v, w + itol));
    return;
  }
  const double o = std::trunc(std::fabs(v) + itol), t = std::copysign(o, v);
  if (std::fabs(std::fabs(v) - o) < ztol)
    *lo = *up = t;
  else
    *lo = std::min(v, t), *up = std::max(v, t);
  *lo = std::min(std::max(*lo, lb), ub);
  *up = std::min(std::max(*up, lb), ub);
}

// The bounds are written directly (the bound interface treats the upper
// bound of a semicontinuous column as its range end); callers free the
// solver memory before a solve reads them.
void set_vars_for_sets(ZQmodel *m, const double *x, SavedSetBounds *saved, int restore) {
  if (restore) {
    for (size_t k = 0; k < saved->cols.size(); ++k) {
      m->lb[saved->cols[k]] = saved->lb[k];
      m->ub[saved->cols[k]] = saved->ub[k];
    }
    saved->cols.clear();
    saved->lb.clear();
    saved->ub.clear();
    return;
  }
  saved->count = 0;
  saved->cols.clear();
  saved->lb.clear();
  saved->ub.clear();
  if (m->nsets == 0 && m->nsc == 0) return;
  const double tol = zero_tol(m);
  auto change = [&](int j, double lo, double up) {
    saved->cols.push_back(j);
    saved->lb.push_back(m->lb[j]);
    saved->ub.push_back(m->ub[j]);
    m->lb[j] = lo;
    m->ub[j] = up;
    ++saved->count;
  };
  for (int k = 0; k < m->nsets; ++k) {
    if (m->set_state && m->set_state[k] != 0) continue;
    const int type = m->set_type[k];
    for (int p = m->set_beg[k]; p < m->set_beg[k] + m->set_cnt[k]; ++p) {
      const int j = m->set_col[p];
      if (is_integer(m, j)) continue;
      if (type == 3) {
        const double v = x[j] < 0.5 ? 0.0 : 1.0;
        change(j, v, v);
      } else if (x[j] < tol) {
        change(j, m->lb[j], 0.0);
      }
    }
  }
  for (int k = 0; k < m->nsc; ++k) {
    const int j = m->sc_col[k];
    const double l = m->sc_lb[k];
    if (!(l > 0)) continue;
    if (x[j] < l - tol)
      change(j, 0.0, 0.0);
    else
      change(j, l, m->ub[j]);
  }
}

int mip_point_slacks(ZQmodel *m, const double *x, double *slacks) {
  int errors = 0;
  ZQcalSlacks(m, x, slacks, &errors, 0, 0);
  return errors ? ZQERR_NUMERIC_INSTABILITY : 0;
}

extern "C" ZQ_API int ZQgetMIPSlacks(ZQmodel *model, double *slacks) {
  if (!model || !slacks) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQmipsol *s = model->mipsol;
  if (!s || !s->mip_x || !usable_mip_status(s->MIPstatus)) return ZQERR_INFO_NOT_AVAILABLE;
  // A row the model cannot evaluate at the point makes the slacks unusable.
  return mip_point_slacks(model, s->mip_x, slacks);
}

extern "C" ZQ_API int ZQgetDualMIPsolution(ZQmodel *model, double *x, double *y, double *dj,
                                           int *cbas, int *rbas) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SplexPam *sp = model->SplexPam_;
  const int mark = sp ? sp->inDualMIP : 0;
  if (sp) sp->inDualMIP = 1;
  const int level = mip_printlevel(model);
  if (level)
    ZQlogmod(model, 1,
             "\nComputing a dual MIP solution by resolving the model with\ninteger variables "
             "fixed at their optimal MIP values.");
  ZQfreeSolverMemory(model);
  const int rc = dual_mip_solution(model, x, y, dj, cbas, rbas);
  if (level)
    ZQlogmod(model, 1, "\nComputation of dual MIP solution %s (%d)\n", rc ? "FAILED" : "SUCCEEDED",
             rc);
  ZQfreeSolverMemory(model);
  if (sp) sp->inDualMIP = mark;
  return rc;
}

namespace {

double point_objective(const ZQmodel *m, const double *x) {
  double g = m->objconst;
  for (int j = 0; j < m->nvars; ++j) g += m->cost[j] * x[j];
  return g;
}

// The restricted re-solve of the rounding (flag set): integers fixed at the
// rounded values, the continuous columns re-optimised. The rounded point is
// replaced by the re-solve's primal values when they exist.
int reoptimize_rounded(ZQmodel *m, double *xr, int *status) {
  const int n = m->nvars;
  int rc = 0;
  DetachedBlocks blocks(m);
  const bool sets = m->nsets > 0 || m->nsc > 0 || m->nalldiff > 0 || m->nind > 0;
  double *ext = nullptr;
  if (sets) {
    ext = static_cast<double *>(std::malloc(sizeof(double) * (n + 1)));
    if (!ext) return ZQERR_OUT_OF_MEMORY;
    std::copy(xr, xr + n, ext);
    rc = bnb_add_sets_prob(m, &ext);
  }
  if (rc == 0) {
    FixedColumns fixed;
    SavedParams params(m);
    rc = fix_integers(m, sets ? ext : xr, n, has_quadratic(m) || has_nonlinear(m), &fixed);
    if (rc == 0) {
      rc = restricted_resolve(m, params, sets ? ext : xr, false, status);
      if (rc == 0 || rc == ZQERR_NUMERIC_INSTABILITY) {
        const int st = *status;
        if (st == 1 || st == 2 || st == 5 || st == 7 || st == 8) {
          std::vector<double> all(static_cast<size_t>(m->nvars));
          ZQgetPrimalSolution(m, all.data());
          std::copy(all.begin(), all.begin() + n, xr);
          rc = 0;
        } else {
          rc = st == 10 ? 0 : ZQERR_NUMERIC_INSTABILITY;
        }
      }
    }
    unfix_integers(m, fixed);
  }
  if (sets) bnb_del_sets_prob(m);
  std::free(ext);
  return rc;
}

void log_rounding(ZQmodel *m, int useopti, const int *status, double obj, double viol, int rc) {
  if (!mip_printlevel(m)) return;
  ZQlogmod(m, 1, "\nMIP solution with integers rounded to the nearest integer (useOpti:%d)",
           useopti);
  if (status) ZQlogmod(m, 1, "\n Status (R)      = %u ", static_cast<unsigned>(*status));
  ZQlogmod(m, 1, "\n Objective (R)   = %f ", obj);
  ZQlogmod(m, 1, "\n Primal inf. (R) = %.2e", viol);
  if (rc) ZQlogmod(m, 1, "\n Warning: Rounding MIP solution returned error:%d", rc);
}

int round_point(ZQmodel *m, const double *x, double *xr, double *obj, double *viol, int *status,
                int useopti) {
  if (!x) {
    const ZQmipsol *s = m->mipsol;
    if (!s || !s->mip_x || !usable_mip_status(s->MIPstatus)) return ZQERR_INFO_NOT_AVAILABLE;
    x = s->mip_x;
  }
  *status = 5;
  int errors = 0;
  const int r = mip_cal_round_feas_model(m, x, xr, viol, obj, &errors);
  if (r < 0) return ZQERR_OUT_OF_MEMORY;
  if (r == 0 || errors) {
    *status = 11;
    return ZQERR_NUMERIC_INSTABILITY;
  }
  if (!useopti) return 0;
  *status = 12;
  const double itol = dou_param(m, ZQ_DPARAM_MIP_INTTOL);
  ZQfreeSolverMemory(m);
  int rc = reoptimize_rounded(m, xr, status);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_INTTOL, itol);
  if (rc == 0) {
    std::vector<double> s(static_cast<size_t>(m->ncons) + 1);
    mip_point_slacks(m, xr, s.data());
    *obj = point_objective(m, xr);
    *viol = do_slack_feas_prob(s.data(), m);
  }
  return rc;
}

// A given point must be finite: rounding a NaN or an infinity has no
// nearest integer, and its violation would read as 0.
int check_point_finite(ZQmodel *m, const double *x) {
  if (!x) return 0;
  for (int j = 0; j < m->nvars; ++j)
    if (!std::isfinite(x[j])) {
      ZQlogmod(m, 1, "\nThe point to round has a value that is not finite at column %d.", j);
      return ZQERR_VALUE_OUT_OF_RANGE;
    }
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQgetRoundMIPsolution(ZQmodel *model, const double *x, double *xr,
                                            double *objective, double *violation, int *status,
                                            int useopti) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = check_point_finite(model, x)) return model_fail(model, rc);
  std::vector<double> own;
  try {
    if (!xr) own.assign(static_cast<size_t>(model->nvars) + 1, 0.0), xr = own.data();
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int st = 12;
  double obj = 0, viol = 0;
  const int rc = round_point(model, x, xr, &obj, &viol, &st, useopti);
  if (status && (rc == 0 || rc == ZQERR_NUMERIC_INSTABILITY)) *status = st;
  if (objective && rc == 0) *objective = obj;
  if (violation && rc == 0) *violation = viol;
  log_rounding(model, useopti, status, obj, viol, rc);
  return rc;
}
