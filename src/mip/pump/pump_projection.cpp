// The pump's projection: the distance objective is installed on the working
// model and the relaxation solved from the previous basis (primal simplex
// unless the pump's method setting says otherwise); the projected point is
// then tested: an integral point that holds every row of the model (the
// pump's own cuts are no part of the model) goes to the incumbent update
// with source 12, a fractional one to the rounding dispatcher. During both
// hand-overs the model's objective array is the model objective again, since
// the dispatcher and the incumbent update read it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "model/run_settings.h"
#include "mip/presolve/mip_feas_check.h"
#include "nlp/nlp.h"

namespace {

constexpr int kPrimalSimplex = 1;      // projection method when the setting leaves it open
constexpr int kDualSimplex = 2;        // method code of the dual simplex
constexpr double kProjectionOptTol = 1e-7;  // optimality tolerance of a projection
constexpr int kIpmIterations = 200;    // interior-point iterations of a projection at most
constexpr double kDualWarn = 1e-3;     // relative dual infeasibility of a doubtful LP end
constexpr int kRoundingEffort = 100;   // effort handed to the rounding dispatcher
constexpr double kSubmitTol = 1e-6;    // row violation a submitted point may keep
// Acceptance levels of the relaxation answer: a projection takes a point
// with a small primal infeasibility after an inconclusive end (status 50);
// the fixed projection takes only a clean answer.
constexpr int kProjectionLevel = 3;
constexpr int kFixedLevel = 0;

bool solved(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE; }

int outcome_of(int st) {
  switch (st) {
    case RLX_INFEASIBLE: case RLX_CUTOFF: case 12: case RLX_UNDECIDED: case 25: case RLX_NOT_CONVEX:
      return PROJ_NO_POINT;
    case RLX_UNBOUNDED:
      return PROJ_UNBOUNDED;
    case ZQERR_TIME_LIMIT:
      return PROJ_LIMIT;
    default:
      return PROJ_OTHER;
  }
}

// The deadline of a projection on the search's clock: time_left seconds
// from now, never beyond the search's own limit; -1 none.
double projection_deadline(const bnbdata *bnb, double time_left) {
  const double search = bnb->has_timlim ? bnb->timlim : -1.0;
  if (time_left < 0) return search;
  const double own = bnb_seconds_since(bnb->start_time) + time_left;
  return search < 0 ? own : std::fmin(own, search);
}

constexpr int kBadScaleCosts = 0x10;  // the model statistics' cost-range mark

// Solves the working model's relaxation with the pump's method, from the
// basis in place, with the optimality tolerance of the search and of the
// simplex at 1e-7 and the interior point held to kIpmIterations (a smaller
// cap of the model is kept); the search status codes of the solve at the
// given acceptance level. When the method is left open, the root was solved
// by the dual simplex and this solve took at least as many simplex
// iterations as the root, later projections use the dual simplex. The
// solve stops when time_left seconds (-1 none) have passed, or at the
// search's own limit when that comes first.
int solve_projection(bnbdata *bnb, int level, double time_left) {
  const int saved = bnb->reopt;
  const double saved_tol = bnb->lp_opttol;
  const bool linear = !bnb->is_nlp && !bnb->lp.is_nonlinear;
  bnb->start_state = START_USABLE;
  if (linear) bnb->reopt = bnb->fp_opt_method ? bnb->fp_opt_method : kPrimalSimplex;
  bnb->lp_opttol = kProjectionOptTol;
  const int cap = run_ipm_max_iterations(bnb->model);
  lp_run_settings rs;
  rs.ipm_max_iterations = cap < 0 ? kIpmIterations : std::min(cap, kIpmIterations);
  rs.solver_opttol = kProjectionOptTol;
  const double sim0 = bnb->iter_sim;
  // The scaling of the solve marks the model's costs badly scaled when the
  // distance objective spans a wide range; that objective is the pump's, not
  // the model's, and the mark would keep every later node solve off the dual
  // simplex: the cost mark leaves the projection as it came.
  ZQstats *stats = bnb->model ? bnb->model->stats : nullptr;
  const int cost_mark = stats ? stats->badscale & kBadScaleCosts : 0;
  int st = 0;
  {
    run_settings_scope scope(bnb->model, rs);
    bnb_optimizeLP_node(bnb, &st, 4, -BNB_INF, 0, 0, level, projection_deadline(bnb, time_left));
  }
  if (stats) stats->badscale = (stats->badscale & ~kBadScaleCosts) | cost_mark;
  bnb->reopt = saved;
  bnb->lp_opttol = saved_tol;
  if (bnb->fp_opt_method == 0 && linear && bnb->node_lp_method == kDualSimplex &&
      bnb->ref_iter_sim >= 0 && bnb->iter_sim - sim0 >= bnb->ref_iter_sim)
    bnb->fp_opt_method = kDualSimplex;
  return st;
}

// The model objective at x with the model objective installed: its linear
// part from c, and a nonlinear part, which stays on the model, evaluated
// there.
double model_objective(bnbdata *bnb, const double *c, const double *x) {
  if (!pump_nonlinear_objective(bnb)) return cal_objval(bnb, c, x);
  int errs = 0;
  return ZQcalObjective(bnb->model, x, &errs);
}

// Offers the integral point x: integer columns rounded, every row of the
// model held within kSubmitTol. 1 when it was offered.
int submit_point(bnbdata *bnb, const double *x, const double *c, int *err) {
  std::vector<double> xr(static_cast<size_t>(bnb->model->nvars) + 1);
  double viol = 0;
  if (mip_cal_round_feas_model(bnb->model, x, xr.data(), &viol, nullptr, nullptr) != 1 ||
      viol > kSubmitTol)
    return 0;
  const double obj = model_objective(bnb, c, xr.data());
  int st = 0;
  bnb_update_ipsol(bnb, xr.data(), -1, 1, 0, obj, bnb->has_timlim ? bnb->timlim : -1.0, &st,
                   PUMP_SOURCE);
  *err = st;
  return 1;
}

}  // namespace

void pump_keep_partial_point(bnbdata *bnb, const double *x, const int *frac, int nfrac) {
  const ipdata &ip = bnb->ip;
  if (bnb->fp_part_count > 0 && bnb->fp_part_nfrac < nfrac) return;
  if (!bnb->fp_part_sol) {
    bnb->fp_part_sol =
        static_cast<int *>(std::malloc(sizeof(int) * (2 * static_cast<size_t>(ip.nint) + 1)));
    if (!bnb->fp_part_sol) {
      bnb->fp_part_count = -1;
      return;
    }
  }
  std::vector<char> fractional(static_cast<size_t>(bnb->lp.n) + 1, 0);
  for (int t = 0; t < nfrac; ++t) fractional[static_cast<size_t>(frac[t])] = 1;
  int *cols = bnb->fp_part_sol, *vals = bnb->fp_part_sol + ip.nint, count = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || fractional[static_cast<size_t>(j)]) continue;
    const double v =
        std::fmin(std::fmax(std::round(x[j]), pump_int_lb(ip.ilb[p])), pump_int_ub(ip.iub[p]));
    cols[count] = j, vals[count] = static_cast<int>(v), ++count;
  }
  bnb->fp_part_count = count;
  bnb->fp_part_nfrac = nfrac;
}

// Steps after a solved projection: integrality, rounding, submission.
int pump_test_point(bnbdata *bnb, solution *sol, const double *c, int status, int round_source,
                    bool keep_partial, proj_out *out) {
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  out->nfrac = ipdata_x_vio_list(&bnb->ip, sol->x, list.data(), &nsecond, &nfixfrac, 0, bnb->inttol,
                                 bnb->relinttol);
  if (keep_partial) pump_keep_partial_point(bnb, sol->x, list.data(), out->nfrac);
  std::vector<double> model_c(c, c + bnb->lp.n);
  objective_swap swap(bnb, model_c.data());
  const double obj = model_objective(bnb, c, sol->x);
  int err = 0;
  if (out->nfrac > 0) {
    const double cut0 = bnb->cutoff;
    int found = 0;
    err = bnb_try_round_solution(bnb, sol->x, nullptr, 0, out->nfrac, 0, obj, 0, list.data(),
                                 &found, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len,
                                 kRoundingEffort, round_source);
    if (found && bnb->cutoff < cut0) out->outcome = PROJ_ROUNDED;
    return err;
  }
  if (status == RLX_UNRELIABLE && !(bnb->lp_infeas < 10 * bnb->feas_tol)) return 0;
  if (submit_point(bnb, sol->x, c, &err)) out->outcome = PROJ_INTEGRAL, ++bnb->fp_solutions;
  return err;
}

namespace {

// Without a row list every point goes on to the test; with one, only a
// point that holds every row once the listed ones are repaired.
bool list_accepts(bnbdata *bnb, solution *sol, const double *c, int list_count,
                  const int *row_list) {
  if (list_count <= 0) return true;
  std::vector<double> s(static_cast<size_t>(bnb->lp.m) + 1);
  std::vector<double> model_c(c, c + bnb->lp.n);
  objective_swap swap(bnb, model_c.data());
  return set_feas_use_list(bnb, sol, list_count, row_list, s.data(), bnb->feas_tol) == 1;
}

// The working model without its split columns for the length of a
// hand-over: they are the last columns, so lowering the count hides them.
struct hidden_split_columns {
  ZQmodel *m;
  int saved;
  hidden_split_columns(ZQmodel *model, int n) : m(model), saved(model->nvars) { m->nvars = n; }
  hidden_split_columns(const hidden_split_columns &) = delete;
  hidden_split_columns &operator=(const hidden_split_columns &) = delete;
  ~hidden_split_columns() { m->nvars = saved; }
};

// The solved point with split columns: the true values of the split
// integer columns, the row slacks and the figures of the solve.
int load_split_point(bnbdata *bnb, solution *sol, const gint_split *split) {
  ZQmodel *m = bnb->model;
  std::vector<double> full(static_cast<size_t>(m->nvars) + 1);
  if (ZQgetObjective(m, &sol->obj) || ZQgetPrimalSolution(m, full.data()))
    return ZQERR_INTERNAL_ERROR;
  ZQgetSlacks(m, sol->slack);
  ZQgetSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, &sol->pinfeas, &sol->dinfeas);
  split_true_point(bnb, split, full.data(), sol->x);
  return 0;
}

int finish_projection(bnbdata *bnb, solution *sol, const double *c, int st, double work_start,
                      double work_limit, const gint_split *split, int list_count,
                      const int *row_list, proj_out *out) {
  if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT) return st;
  if (st == RLX_UNRELIABLE && bnb->lp_dual_infeas > kDualWarn) out->dual_warn = 1;
  if (!solved(st)) {
    out->outcome = outcome_of(st);
    return 0;
  }
  if (int rc = split ? load_split_point(bnb, sol, split) : solution_load(sol, bnb, 0, nullptr))
    return rc;
  if (split) split_restore_lower(bnb, split);
  hidden_split_columns hide(bnb->model, bnb->lp.n);
  // With a row list the point must hold every row after the repair of the
  // listed ones before it is tested at all.
  const bool accepted = list_accepts(bnb, sol, c, list_count, row_list);
  const int err = accepted ? pump_test_point(bnb, sol, c, st, PUMP_ROUND_SOURCE, true, out) : 0;
  if (work_limit >= 0 && pump_work_now(bnb) - work_start > work_limit) out->outcome = PROJ_LIMIT;
  return err;
}

}  // namespace

double pump_work_now(const bnbdata *bnb) {
  return bnb->iter_sim * bnb->work_w_sim + bnb->iter_ipm * bnb->work_w_ipm +
         bnb->iter_nlp * bnb->work_w_nlp;
}

lt_time pump_shown_heu_time(const bnbdata *bnb) {
  const ZQmipsol *s = bnb->model ? bnb->model->mipsol : nullptr;
  return s ? s->heu_time : lt_time{};
}

void pump_count_heu_time(bnbdata *bnb, const lt_time &t0, const lt_time &shown0) {
  const lt_time now = lt_get_realtime(), span = lt_diff_time(&now, &t0);
  bnb->heu_time = lt_add_time(&bnb->heu_time, &span);
  if (bnb->model && bnb->model->mipsol) bnb->model->mipsol->heu_time = lt_add_time(&shown0, &span);
}

int compute_new_x_install_ncost(bnbdata *bnb, solution *sol, const proj_args &a, proj_out *out) {
  out->outcome = PROJ_NOTHING;
  out->dual_warn = 0;
  out->nfrac = -1;
  gint_split *split = a.gint ? a.split : nullptr;
  if (split) {
    split_gint_vars(bnb, split, a.xr, a.mask);  // a failed add leaves the columns it has
    if (int rc = split_update_obj_cut(bnb, split, a.objcut, a.c)) return rc;
  }
  double constant = 0;
  if (a.recompute)
    compute_costn(bnb, a.cost, a.c, a.w, a.xr, sol->x, a.alpha, a.nu, a.delta, a.gint, 0, &constant,
                  a.mask, a.hints, a.hints == nullptr, split);
  if (int rc = modify_obj(bnb, a.cost, a.idx, constant)) return rc;
  if (split)
    if (int rc = install_split_weights(bnb, split)) return rc;
  const int st = solve_projection(bnb, kProjectionLevel, a.time_left);
  if (split && split->count > 0 && !solved(st)) split_restore_lower(bnb, split);
  if (split && split->count == 0) split = nullptr;
  return finish_projection(bnb, sol, a.c, st, a.work_start, a.work_limit, split, a.list_count,
                           a.row_list, out);
}

int compute_new_x_install_cost_fixe(bnbdata *bnb, solution *sol, const double *xr, const double *c,
                                    const int *idx, double time_left, proj_out *out, int list_count,
                                    const int *row_list) {
  out->outcome = PROJ_NOTHING;
  out->dual_warn = 0;
  out->nfrac = -1;
  if (int rc = modify_obj(bnb, c, idx, 0.0)) return rc;
  const ipdata &ip = bnb->ip;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int p = 0; p < ip.nint; ++p)
    if (pump_binary_range(bnb, p)) cols.push_back(ip.intlist[p]), vals.push_back(xr[p]);
  const int n = static_cast<int>(cols.size());
  bnb_ZQmodifyLowerBounds(bnb, n, cols.data(), vals.data());
  bnb_ZQmodifyUpperBounds(bnb, n, cols.data(), vals.data());
  const int st = solve_projection(bnb, kFixedLevel, time_left);
  const bool ok = solved(st) && solution_load(sol, bnb, 0, nullptr) == 0;  // no split columns here
  for (int k = 0; k < n; ++k) vals[static_cast<size_t>(k)] = bnb->lb[cols[static_cast<size_t>(k)]];
  bnb_ZQmodifyLowerBounds(bnb, n, cols.data(), vals.data());
  for (int k = 0; k < n; ++k) vals[static_cast<size_t>(k)] = bnb->ub[cols[static_cast<size_t>(k)]];
  bnb_ZQmodifyUpperBounds(bnb, n, cols.data(), vals.data());
  if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT) return st;
  if (!ok) {
    out->outcome = solved(st) ? PROJ_OTHER : outcome_of(st);
    return 0;
  }
  if (!list_accepts(bnb, sol, c, list_count, row_list)) return 0;
  return pump_test_point(bnb, sol, c, st, PUMP_ROUND_SOURCE, true, out);
}
