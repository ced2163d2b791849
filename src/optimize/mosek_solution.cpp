// Reading the layer's solutions back into the model's solution block after
// an interior-point solve: the interior solution (and, for linear models
// with a basis wanted, the basic one of the basis identification first),
// the objectives and infeasibilities, the status mapping with the
// near-optimal acceptance, the conversion to the library's sign conventions,
// and the simplex basis built from the layer's status keys.
#include <algorithm>
#include <cmath>
#include <vector>

#include "optimize/mosek_solve_state.h"

namespace tarvo_ipm {

// Near-optimal acceptance of a solution that is only primal or only dual
// feasible: small infeasibilities and a finite relative gap of at most ten
// times the optimality tolerance.
bool near_optimal(const Solve &s) {
  const SplexPam *sp = s.sp;
  const ZQsol *sol = s.model->sol;
  // A model with quadratic terms qualifies only when primal feasible; linear and conic models may
  // also come in dual feasible.
  if (!(!s.q || s.solsta == MSK_SOL_STA_PRIM_FEAS)) return false;
  if (sp->solver_ipmsol == 0 || !sp->inMIP || sp->inNLPsub) return false;
  const double f = run_solver_feastol(s.model), t = 10 * f;
  const double p = sol->pinfeas, d = sol->dinfeas;
  // With f = 1e-6, t is 1e-5: either both infeasibilities are at most 1e-5, or the primal one may
  // reach 1e-4 while the dual one stays within 1e-6. A NaN fails each comparison and is refused.
  const bool feasible = (p <= t && d <= t) || (p <= std::max(t, 1e-4) && d <= f);
  // The added 1 keeps the division defined when the primal objective is zero. For pobj = 99 and
  // dobj = 98.9999 the gap is 0.0001 / 100 = 1e-6, which passes with an optimality tolerance of
  // 1e-6, as the limit is then 1e-5.
  const double r = std::fabs(sol->pobj - sol->dobj) / (std::fabs(sol->pobj) + 1);
  return feasible && std::isfinite(r) && r <= 10 * sp->solver_opttol;
}


namespace {

constexpr double kInf = 1e30;

// The larger of two information items (both read, responses ignored).
double max_inf(const Solve &s, const char *a, const char *b) {
  double x = 0, y = 0;
  s.api->MSK_getnadouinf(s.task, a, &x);
  s.api->MSK_getnadouinf(s.task, b, &y);
  return std::max(x, y);
}

// Step 23: the solution vectors.
bool read_vectors(Solve &s, int *ipm_prosta, int *ipm_solsta) {
  const MskApi &a = *s.api;
  ZQmodel *md = s.model;
  ZQsol *sol = md->sol;
  MSKtask_t t = s.task;
  // The keys hold the n columns first and the rows from position n on. The same storage carried
  // the bound keys into the task and is overwritten here with status keys, so this must run after
  // the data is loaded.
  int *ckeys = s.keys.data() + s.n, *xkeys = s.keys.data();
  double *snx = md->ncones > 0 ? sol->dj_cone : nullptr;
  if (s.posd) {
    // With semidefinite data the task has m + k rows, while the model's own vectors are filled for
    // m. Activities and row duals therefore go through the two halves of s.bounds, and half must
    // match the split used in build_scratch. Only the first m entries of each are copied out.
    const size_t half = static_cast<size_t>(std::max(1, s.m + s.k));
    double *xc = s.bounds.data(), *y = s.bounds.data() + half;
    if (!guard(s, a.MSK_getsolution(t, MSK_SOL_ITR, &s.prosta, &s.solsta, ckeys, xkeys, nullptr,
                                    xc, sol->x, y, nullptr, nullptr, s.duals.data(), sol->dj,
                                    snx)))
      return false;
    std::copy(xc, xc + s.m, sol->slack);
    std::copy(y, y + s.m, sol->y);
    return guard(s, mosek_getsolution_POSD(md, t, sol));
  }
  if (s.q || s.cones)
    return guard(s, a.MSK_getsolution(t, MSK_SOL_ITR, &s.prosta, &s.solsta, ckeys, xkeys, nullptr,
                                      sol->slack, sol->x, sol->y, nullptr, nullptr,
                                      s.duals.data(), sol->dj, snx));
  // No status keys are requested here, because load_basis runs only on the crossover path.
  if (!s.crossover)
    return guard(s, a.MSK_getsolution(t, MSK_SOL_ITR, &s.prosta, &s.solsta, nullptr, nullptr,
                                      nullptr, sol->slack, sol->x, sol->y, nullptr, nullptr,
                                      s.duals.data(), sol->dj, nullptr));
  if (!sol->ipm_dj) {
    if (int rc = ZQallocateIPMSolution(md)) {
      s.result = rc, s.ended = true;
      return false;
    }
  }
  // The basic solution fills the main vectors and the first n entries of s.duals; the interior one
  // below fills the ipm_ vectors and the second n entries. convert relies on this split. The
  // status in s.solsta is that of the basic solution.
  a.MSK_getsolution(t, MSK_SOL_BAS, &s.prosta, &s.solsta, ckeys, xkeys, nullptr, sol->slack,
                    sol->x, sol->y, nullptr, nullptr, s.duals.data(), sol->dj, nullptr);
  return guard(s, a.MSK_getsolution(t, MSK_SOL_ITR, ipm_prosta, ipm_solsta, nullptr, nullptr,
                                    nullptr, sol->ipm_slack, sol->ipm_x, sol->ipm_y, nullptr,
                                    nullptr, s.duals.data() + s.n, sol->ipm_dj, nullptr));
}

// Step 25: objectives and infeasibilities.
bool read_measures(Solve &s) {
  const MskApi &a = *s.api;
  ZQsol *sol = s.model->sol;
  MSKtask_t t = s.task;
  if (s.crossover) {
    if (!guard(s, a.MSK_getprimalobj(t, MSK_SOL_BAS, &sol->pobj))) return false;
    a.MSK_getdualobj(t, MSK_SOL_BAS, &sol->dobj);
    // The basic solution reports violations separately for constraints and variables, so the
    // larger one stands for the whole.
    sol->pinfeas = max_inf(s, "MSK_DINF_SOL_BAS_PVIOLCON", "MSK_DINF_SOL_BAS_PVIOLVAR");
    sol->dinfeas = max_inf(s, "MSK_DINF_SOL_BAS_DVIOLCON", "MSK_DINF_SOL_BAS_DVIOLVAR");
    if (!guard(s, a.MSK_getprimalobj(t, MSK_SOL_ITR, &sol->ipm_pobj))) return false;
    a.MSK_getdualobj(t, MSK_SOL_ITR, &sol->ipm_dobj);
    a.MSK_getnadouinf(t, "MSK_DINF_INTPNT_PRIMAL_FEAS", &sol->ipm_pinfeas);
    a.MSK_getnadouinf(t, "MSK_DINF_INTPNT_DUAL_FEAS", &sol->ipm_dinfeas);
    return true;
  }
  if (!guard(s, a.MSK_getprimalobj(t, MSK_SOL_ITR, &sol->pobj))) return false;
  a.MSK_getdualobj(t, MSK_SOL_ITR, &sol->dobj);
  a.MSK_getnadouinf(t, "MSK_DINF_INTPNT_PRIMAL_FEAS", &sol->pinfeas);
  a.MSK_getnadouinf(t, "MSK_DINF_INTPNT_DUAL_FEAS", &sol->dinfeas);
  return true;
}

void set_optimal(Solve &s, bool B) {
  ZQsol *sol = s.model->sol;
  sol->model_status = sol->primal_status = B ? ZQ_STATUS_BASIC_OPTIMAL : ZQ_STATUS_OPTIMAL;
  sol->dual_status = ZQ_STATUS_OPTIMAL;
  if (B) {
    sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
    sol->ipm_status = ZQ_STATUS_OPTIMAL;
  }
}

// Step 26: statuses of the first solution read. False ends the solve.
bool map_status(Solve &s) {
  ZQsol *sol = s.model->sol;
  const bool B = !s.q && s.sp->solver_ipmsol == 0;
  int st = s.solsta;
  if (st == MSK_SOL_STA_UNKNOWN) {
    // A solution of unknown status can still come with a verdict on the problem itself. That
    // verdict sets the model status, while both solution statuses stay unknown.
    if (s.prosta == MSK_PRO_STA_PRIM_INFEAS || s.prosta == MSK_PRO_STA_PRIM_AND_DUAL_INFEAS) {
      sol->model_status = ZQ_STATUS_INFEASIBLE;
      sol->primal_status = sol->dual_status = ZQ_STATUS_UNKNOWN;
      return true;
    }
    if (s.prosta == MSK_PRO_STA_DUAL_INFEAS) {
      sol->model_status = ZQ_STATUS_UNBOUNDED;
      sol->primal_status = sol->dual_status = ZQ_STATUS_UNKNOWN;
      return true;
    }
  }
  switch (st) {
    case MSK_SOL_STA_OPTIMAL:
    case MSK_SOL_STA_PRIM_AND_DUAL_FEAS:
      set_optimal(s, B);
      s.result = 0;
      return true;
    case MSK_SOL_STA_UNKNOWN:
    case MSK_SOL_STA_PRIM_FEAS:
    case MSK_SOL_STA_DUAL_FEAS:
      sol->model_status = ZQ_STATUS_UNKNOWN;
      // close_solve returns this code if s.result is still 0 at the end.
      s.model->err_optim = ZQERR_NUMERIC_INSTABILITY;
      sol->primal_status = st == MSK_SOL_STA_PRIM_FEAS ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
      sol->dual_status = st == MSK_SOL_STA_DUAL_FEAS ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
      // B is false whenever this acceptance succeeds, since near_optimal refuses runs with
      // solver_ipmsol == 0.
      if (st != MSK_SOL_STA_UNKNOWN && near_optimal(s)) set_optimal(s, B);
      return true;
    case MSK_SOL_STA_PRIM_INFEAS_CER:
      sol->model_status = sol->primal_status = sol->dual_status = ZQ_STATUS_INFEASIBLE;
      s.result = 0;
      // A certified infeasible model must not show an infeasibility within tolerance: with a
      // tolerance of 1e-6, a value of 1e-9 becomes 1.0, while 0.5 is kept.
      if (sol->pinfeas <= run_solver_feastol(s.model)) sol->pinfeas = 1.0;
      return true;
    case MSK_SOL_STA_DUAL_INFEAS_CER:
      sol->model_status = sol->primal_status = ZQ_STATUS_UNBOUNDED;
      sol->dual_status = ZQ_STATUS_INFEASIBLE;
      if (sol->dinfeas <= s.sp->solver_opttol) sol->dinfeas = 1.0;
      return true;
    default:
      s.result = ZQERR_INTERNAL_ERROR, s.ended = true;
      return false;
  }
}

// The interior status on the crossover path.
bool map_ipm_status(Solve &s, int st) {
  ZQsol *sol = s.model->sol;
  switch (st) {
    case MSK_SOL_STA_OPTIMAL:
    case MSK_SOL_STA_PRIM_AND_DUAL_FEAS:
      sol->ipm_status = ZQ_STATUS_OPTIMAL;
      return true;
    case MSK_SOL_STA_PRIM_FEAS:
      sol->ipm_status = ZQ_STATUS_FEASIBLE;
      return true;
    case MSK_SOL_STA_PRIM_INFEAS_CER:
      sol->ipm_status = ZQ_STATUS_INFEASIBLE;
      return true;
    case MSK_SOL_STA_DUAL_INFEAS_CER:
      sol->ipm_status = ZQ_STATUS_UNBOUNDED;
      return true;
    case MSK_SOL_STA_UNKNOWN:
    case MSK_SOL_STA_DUAL_FEAS:
      sol->ipm_status = ZQ_STATUS_UNKNOWN;
      return true;
    default:
      s.result = ZQERR_INTERNAL_ERROR, s.ended = true;
      return false;
  }
}

// Step 27: reduced costs and slacks in the library's conventions.
void convert(Solve &s) {
  const ZQmodel *md = s.model;
  ZQsol *sol = md->sol;
  // On entry s.duals holds the lower-bound duals and sol->dj the upper-bound duals; the reduced
  // cost is their difference. Duals of 0 and 3 give -3. The update is in place, so it must run
  // exactly once per read.
  for (int j = 0; j < s.n; ++j) sol->dj[j] = s.duals[j] - sol->dj[j];
  // Until here slack holds the row activity: a right-hand side of 10 and an activity of 7 leave 3.
  for (int i = 0; i < s.m; ++i) sol->slack[i] = md->rhs[i] - sol->slack[i];
  if (!s.crossover || !sol->ipm_slack) return;
  for (int j = 0; j < s.n; ++j) sol->ipm_dj[j] = s.duals[s.n + j] - sol->ipm_dj[j];
  for (int i = 0; i < s.m; ++i) sol->ipm_slack[i] = md->rhs[i] - sol->ipm_slack[i];
}

// Step 28: the basis from the status keys. False ends the solve (2015).
bool load_basis(Solve &s) {
  ZQmodel *md = s.model;
  ZQsol *sol = md->sol;
  const double f = run_solver_feastol(md);
  // These statuses are saved so that they can be put back after ZQloadBasis.
  const int kept_model = sol->model_status, kept_primal = sol->primal_status;
  const int kept_basic = sol->basic_status;
  std::vector<int> cst(static_cast<size_t>(s.n)), rst(static_cast<size_t>(s.m));
  int b = 0;
  bool valid = true;
  const bool strict = kept_model == ZQ_STATUS_OPTIMAL || kept_model == ZQ_STATUS_BASIC_OPTIMAL ||
                      kept_model == ZQ_STATUS_FEASIBLE;
  for (int j = 0; j < s.n && valid; ++j) {
    switch (s.keys[j]) {
      case MSK_SK_BAS:
        // Basic variables are numbered through b, columns first and then rows. With m = 2, if
        // column 0 and row 1 are basic, they get positions 0 and 1 and b ends at 2.
        cst[j] = b++;
        break;
      case MSK_SK_SUPBAS: {
        const bool bounded = md->lb[j] > -kInf || md->ub[j] < kInf;
        // Only a column without finite bounds and with a value near zero counts as nonbasic free;
        // other superbasic columns stay superbasic.
        cst[j] = (std::fabs(sol->x[j]) > 10 * f || bounded) ? ZQ_BASTYPE_SBAS : ZQ_BASTYPE_FNUL;
        break;
      }
      case MSK_SK_LOW:
        // The value is set to the bound itself, removing any small deviation left by the solver.
        // This stays in effect even if the basis is rejected below.
        cst[j] = ZQ_BASTYPE_ATLO, sol->x[j] = md->lb[j];
        break;
      case MSK_SK_UPR:
        cst[j] = ZQ_BASTYPE_ATUP, sol->x[j] = md->ub[j];
        break;
      case MSK_SK_FIX:
        cst[j] = ZQ_BASTYPE_ATLO;
        break;
      default:
        valid = false;
    }
  }
  for (int i = 0; i < s.m && valid; ++i) {
    const int key = s.keys[s.n + i];
    if (key == MSK_SK_BAS)
      rst[i] = b++;
    else if (key == MSK_SK_SUPBAS)
      rst[i] = std::fabs(sol->slack[i]) < f ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_SBAS;
    else if (key == MSK_SK_LOW || key == MSK_SK_UPR || key == MSK_SK_FIX)
      rst[i] = ZQ_BASTYPE_ATLO;
    else
      valid = false;
  }
  // An unexpected key is an error only when the model status claims a usable solution; otherwise
  // just the basis is given up.
  if (!valid && strict) {
    s.result = ZQERR_INTERNAL_ERROR, s.ended = true;
    return false;
  }
  // A basis needs exactly m basic variables; with another count none is loaded, but the solution
  // is kept.
  if (!valid || b != s.m) {
    sol->basic_status = ZQ_STATUS_UNLOADED;
    return true;
  }
  if (int rc = ZQloadBasis(md, cst.data(), rst.data())) {
    s.result = rc;
    sol->basic_status = ZQ_STATUS_UNLOADED;
    return true;
  }
  sol->model_status = kept_model;
  sol->primal_status = kept_primal;
  // Only a basic optimal status is restored; otherwise the one present after ZQloadBasis stands.
  if (kept_basic == ZQ_STATUS_BASIC_OPTIMAL) sol->basic_status = kept_basic;
  s.result = 0;
  return true;
}

}  // namespace

// The order matters: the vectors supply the statuses, map_status uses the measures for its
// tolerance tests, and load_basis needs the converted slacks. A false return means that a step
// ended the solve, with the reason in s.result.
bool mosek_read_solution(Solve &s) {
  ZQsol *sol = s.model->sol;
  s.crossover = !s.q && !s.cones && !s.posd && s.sp->solver_ipmsol == 0;
  int ipm_prosta = 0, ipm_solsta = 0;
  if (!read_vectors(s, &ipm_prosta, &ipm_solsta)) return false;
  const int dflt = (!s.q && s.sp->solver_ipmsol == 0) ? ZQ_STATUS_LOADED : ZQ_STATUS_UNLOADED;
  sol->basic_status = sol->ipm_status = dflt;
  sol->bar_threads = run_ipm_num_threads(s.model);
  if (!read_measures(s)) return false;
  if (!map_status(s)) return false;
  if (s.crossover && !map_ipm_status(s, ipm_solsta)) return false;
  convert(s);
  // Without a known status for the basic solution, its keys are not used to build a basis.
  if (s.crossover && s.solsta != MSK_SOL_STA_UNKNOWN) return load_basis(s);
  return true;
}

}  // namespace tarvo_ipm
