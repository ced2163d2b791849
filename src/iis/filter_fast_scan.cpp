// The fast scan filter: the rows and bounds of an IIS of an infeasible
// linear model read off one solve of an alternative system. The dual of the
// model with a zero objective is cut by one normalizing row and solved once;
// the rows whose multipliers are nonzero and the bounds whose dual columns or
// dual rows are active hold the infeasibility; the deletion filter's passes
// over them, and the sufficiency tests, are sub-solves on the model itself.
#include <cmath>
#include <vector>

#include "iis/iis.h"
#include "model/model_access.h"

using namespace iis;

namespace {

constexpr int kMaxDualSolves = 3;  // solves of the sliced dual before the run gives up

// Where a model column's bounds sit in the explicit dual: a bound column for
// a finite lower bound unless it is 0 with a non-zero upper bound (then the
// bound lives in the column's dual row), and alike for the upper bound.
bool has_lower_column(double lb, double ub) { return lb > -kInf && (lb != 0 || ub == 0); }
bool has_upper_column(double lb, double ub) { return ub < kInf && (ub != 0 || lb == 0); }

struct bound_origin {
  int col;   // model column
  int type;  // -1 lower, 1 upper
};

// The bound each dual column after the m row multipliers stands for.
std::vector<bound_origin> dual_bound_columns(const IISWork &w) {
  std::vector<bound_origin> v;
  for (int j = 0; j < w.ncols; ++j) {
    if (has_lower_column(w.lower0[j], w.upper0[j])) v.push_back({j, -1});
    if (has_upper_column(w.lower0[j], w.upper0[j])) v.push_back({j, 1});
  }
  return v;
}

}  // namespace

namespace {

int iis_xvl_cnr_cone(ZQmodel *dual, IISWork *wd) {
  const int n = dual->nvars;
  std::vector<int> flip;
  for (int j = 0; j < n; ++j)
    if (dual->lb[j] <= -kInf && dual->ub[j] == 0) flip.push_back(j);
  for (int j : flip) {
    const int b = dual->acol_beg[j], len = dual->acol_len ? dual->acol_len[j] : dual->acol_beg[j + 1] - b;
    for (int k = b; k < b + len; ++k) dual->acoef[k] = -dual->acoef[k];
    dual->cost[j] = -dual->cost[j];
    dual->lb[j] = 0;
    dual->ub[j] = kInf;
  }
  // The matrix was changed in place: what the model derived from it goes.
  ZQfreeSolverMemory(dual);
  double sum = 0;
  std::vector<int> cols(n);
  std::vector<double> coef(n);
  for (int j = 0; j < n; ++j) {
    cols[j] = j;
    coef[j] = dual->cost[j];
    sum += std::fabs(coef[j]);
  }
  const double rhs = n > 0 ? std::max(static_cast<double>(n), sum / n) : 1.0;
  wd->fsc_ref = rhs;
  int beg[2] = {0, n};
  const char type[2] = {'E', 0};
  char name[] = "CONESLIC";
  char *names[] = {name};
  if (ZQaddConstraints(dual, 1, type, names, beg, coef.data(), cols.data(), &rhs))
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

void list_bound(ZQiisinfo &r, int col, int type) {
  r.bnd_cols[r.niis_cols] = col;
  r.bnd_types[r.niis_cols++] = type;
}

// The sliced dual's solution gives the rows and bounds.
int read_support(ZQmodel *model, IISWork &w, ZQmodel *dual, IISWork &wd, bool bounds,
                 const std::vector<double> &dual_cost) {
  ZQiisinfo &r = *model->iisinfo;
  double t = 1e-7;
  model_get_dou_param(dual, ZQ_DPARAM_SOLVER_FEASTOL, &t);
  const double *y = nullptr;
  for (int attempt = 0; attempt < kMaxDualSolves && !y; ++attempt) {
    if (attempt > 0 && dual->nvars > 0)
      ZQmodifyObjective(dual, dual->nvars, wd.col_list.data(), dual_cost.data());
    int verdict = kUndecided;
    if (int rc = iis_solve_model(dual, &wd, &verdict)) return rc;
    const double *x = dual->sol ? dual->sol->x : nullptr;
    for (int j = 0; x && j < dual->nvars; ++j)
      if (std::fabs(x[j]) > t) y = x;
  }
  // Without a nonzero certificate nothing can be read off.
  if (!y) return ZQERR_NUMERIC_INSTABILITY;
  w.phase = kPhaseNecRows;
  for (int i = 0; i < w.nrows; ++i) {
    if (std::fabs(y[i]) <= t) {
      ++r.ndrop_rows;
      --r.act_node;
    } else {
      r.rows[r.niis_rows++] = i;
    }
  }
  if (!bounds) return 0;
  w.phase = kPhaseNecCols;
  const std::vector<bound_origin> origin = dual_bound_columns(w);
  for (size_t k = 0; k < origin.size() && w.nrows + static_cast<int>(k) < dual->nvars; ++k) {
    if (y[w.nrows + k] <= t) ++r.ndrop_cols;
    else list_bound(r, origin[k].col, origin[k].type);
  }
  const double *slack = dual->sol ? dual->sol->slack : nullptr;
  for (int j = 0; slack && j < w.ncols; ++j) {
    // A dual row carries a bound at 0: the lower one in an 'L' row, the upper in a 'G' row.
    const char type = dual->contype[j];
    if (type == 'E' || std::fabs(slack[j]) <= t) {
      ++r.ndrop_cols;
      continue;
    }
    list_bound(r, j, type == 'L' ? -1 : 1);
  }
  return 0;
}

// Each listed bound removed alone from the whole model.
int sufficient_bounds(ZQmodel *model, IISWork &w) {
  ZQiisinfo &r = *model->iisinfo;
  r.nsuf_cols = 0;
  w.phase = kPhaseSufCols;
  for (int k = 0; k < r.niis_cols; ++k) {
    if (int rc = iis_time_check(model, &w)) return rc;
    int j = r.bnd_cols[k];
    const int b = r.bnd_types[k];
    double inf = b <= 0 ? -kInf : kInf;
    if ((b <= 0 ? ZQmodifyLowerBounds(model, 1, &j, &inf) : ZQmodifyUpperBounds(model, 1, &j, &inf)))
      return ZQERR_INTERNAL_ERROR;
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, &w, &verdict)) return rc;
    if (verdict == kFeasible) {
      std::swap(r.bnd_cols[k], r.bnd_cols[r.nsuf_cols]);
      std::swap(r.bnd_types[k], r.bnd_types[r.nsuf_cols]);
      ++r.nsuf_cols;
    } else if (verdict == kUndecided) {
      return ZQERR_NUMERIC_INSTABILITY;  // the bound comes back at the exit
    }
    int rc = b <= 0 ? ZQmodifyLowerBounds(model, 1, &j, &w.lower0[j])
                    : ZQmodifyUpperBounds(model, 1, &j, &w.upper0[j]);
    if (rc) return rc;
    --r.act_node;
  }
  return iis_time_check(model, &w);
}

// The bounds the support did not list are taken off, when the listed rows
// and bounds are infeasible by themselves; otherwise every bound stays.
int drop_unlisted_bounds(ZQmodel *model, IISWork &w) {
  ZQiisinfo &r = *model->iisinfo;
  std::vector<double> lo(w.ncols, -kInf), up(w.ncols, kInf);
  for (int k = 0; k < r.niis_cols; ++k) {
    const int j = r.bnd_cols[k];
    if (r.bnd_types[k] < 0) lo[j] = w.lower0[j];
    else up[j] = w.upper0[j];
  }
  if (ZQmodifyLowerBounds(model, w.ncols, w.col_list.data(), lo.data()) ||
      ZQmodifyUpperBounds(model, w.ncols, w.col_list.data(), up.data()))
    return ZQERR_INTERNAL_ERROR;
  int verdict = kUndecided;
  if (int rc = iis_solve_model(model, &w, &verdict)) return rc;
  if (verdict == kInfeasible) return 0;
  if (ZQmodifyLowerBounds(model, w.ncols, w.col_list.data(), w.lower0.data()) ||
      ZQmodifyUpperBounds(model, w.ncols, w.col_list.data(), w.upper0.data()))
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

// A support read off one vertex of the sliced dual holds the infeasibility
// but, within the tolerances and with every bound in force, need not be
// irreducible: the deletion filter's passes run over it, rows first (all
// bounds in force), then, when bounds are asked for, the bounds of the rows
// kept, starting from the bounds the support listed. The model has every
// row in force on entry and is put back by the caller.
int reduce_support(ZQmodel *model, IISWork &w, bool bounds) {
  iis_com_set_rpri(model, &w);
  iis_com_set_cpri(model, &w);
  if (int rc = iis_reduce_listed_rows(model, &w)) return rc;
  if (!bounds) return 0;
  if (int rc = drop_unlisted_bounds(model, w)) return rc;
  if (int rc = iis_xdelef_find_nec_cols(model, &w)) return rc;
  return iis_com_restore_org(model, w.lower0.data(), w.upper0.data(), &w);
}

int prepare_dual(ZQmodel *model, IISWork &w, ZQmodel *dual, IISWork &wd) {
  if (int rc = ZQgetDualModel(model, dual)) return rc;
  if (int rc = iis_xvl_cnr_cone(dual, &wd)) return rc;
  wd.model = dual;
  wd.ncols = dual->nvars;
  wd.nrows = dual->ncons;
  wd.is_lp = 1;
  wd.norm = kNormOneObj;
  wd.elastic_cost = 1.0;
  wd.level = w.level;
  wd.first_solve = 1;
  wd.user_cb = model->cb_progress;
  wd.user_cbdata = model->cb_progress_data;
  model_get_dou_param(dual, ZQ_DPARAM_SOLVER_FEASTOL, &wd.feas_tol);
  wd.col_list.resize(wd.ncols);
  for (int j = 0; j < wd.ncols; ++j) wd.col_list[j] = j;
  dual->iisinfo = model->iisinfo;
  dual->cb_log = model->cb_log;
  dual->cb_log_data = model->cb_log_data;
  dual->cb_log_dispatch = model->cb_log_dispatch;
  ZQloadBasis(dual, nullptr, nullptr);
  return iis_com_set_solver(dual, &wd);
}

int run(ZQmodel *model, IISWork &w, bool bounds) {
  ZQiisinfo &r = *model->iisinfo;
  int rc = 0;
  ZQmodel *dual = ZQcreateModel(model->env, &rc);
  if (!dual) return ZQERR_INTERNAL_ERROR;
  IISWork wd;
  rc = prepare_dual(model, w, dual, wd);
  std::vector<double> dual_cost;
  if (!rc) dual_cost.assign(dual->cost, dual->cost + dual->nvars);
  if (!rc) rc = iis_time_check(model, &w);
  if (!rc) rc = read_support(model, w, dual, wd, bounds, dual_cost);
  if (model->sol && dual->sol) {
    model->sol->sim_iter += dual->sol->run_sim_iter;
    model->sol->bar_iter += dual->sol->run_bar_iter;
  }
  dual->iisinfo = nullptr;
  ZQdeleteModel(&dual);
  if (rc) return rc;
  if (int e = iis_com_restore_org(model, w.lower0.data(), w.upper0.data(), &w)) return e;
  iis_com_set_augmod(model, &w);
  if (int e = iis_com_set_solver(model, &w)) return e;
  if (int e = reduce_support(model, w, bounds)) return e;
  if (w.level & kSufRows) {
    r.act_node = r.niis_rows;
    if (int e = iis_xdelef_find_suf_rows(model, &w)) return e;
  }
  if (bounds && (w.level & kSufCols)) {
    r.act_node = r.niis_cols;
    if (int e = sufficient_bounds(model, w)) return e;
  }
  return 0;
}

}  // namespace

int iis_run_xvl_d(ZQmodel *model) {
  if (!model->iisinfo) return ZQERR_ILLEGAL_NULL_POINTER;
  IISWork w;
  if (int rc = iis_com_init_uinfo(model, &w)) return rc;
  w.print_level = 0;  // the run writes no phase messages and no progress lines
  const bool bounds = (w.level & kNecCols) || (w.level & kSufCols);
  ZQiisinfo &r = *model->iisinfo;
  if (model->sol) {
    r.iter[0] = model->sol->sim_iter;
    r.iter[1] = model->sol->bar_iter;
  }
  r.nsuf_rows = r.niis_rows = r.nsuf_cols = r.niis_cols = 0;
  int rc = iis_com_alloc_vec(&w);
  int sense = 0;
  if (!rc && (ZQgetLPData(model, &sense, &w.objconst0, w.cost0.data(), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, w.lower0.data(), w.upper0.data()) ||
              ZQgetVarType(model, w.col_type0.data())))
    rc = ZQERR_INTERNAL_ERROR;
  if (!rc) {
    std::copy(model->contype, model->contype + w.nrows, w.row_type0.begin());
    w.data_saved = true;
    int basis_code = 0;
    rc = iis_com_set_uinfo(model, &w, &basis_code);
  }
  if (!rc && w.ncols > 0) {
    std::vector<double> zero(w.ncols, 0.0);
    ZQmodifyObjective(model, w.ncols, w.col_list.data(), zero.data());
  }
  if (!rc) rc = run(model, w, bounds);
  iis_frame_exit(model, &w);
  return rc;
}
