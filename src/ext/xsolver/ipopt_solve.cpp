// One Ipopt run on a loaded continuous model: the problem built from the
// model's bounds and sparsity, Ipopt's options taken from the library's
// parameters, evaluation callbacks that read the model through its own
// evaluators (g(x) is row activity minus right-hand side, so the bounds of
// g are 0 or infinite by the row type), and Ipopt's return code turned into
// the library's statuses, error code and stored solution.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ext/xsolver/ipopt.h"
#include "model/model_access.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace tarvo_ipopt {
namespace {

constexpr int kMethodIpopt = 11;        // solution method stored: ZQ_IINFO_METHOD reports 10
constexpr int kIpoptMaxPrintLevel = 12; // Ipopt refuses print levels above this
constexpr int kDetailLogLevel = 10;     // LP print level above which the callback logs
constexpr int kPrintLevelShift = 4;     // added to a positive library print level
constexpr double kWarmStartPush = 1e-5; // bound_push and bound_frac of a warm start

IpoptUserData *rec_of(UserData ud) { return static_cast<IpoptUserData *>(ud); }

// ---- evaluation callbacks ----

Bool eval_f(Index, Number *x, Bool, Number *obj, UserData ud) {
  ZQcalcObjFunc(rec_of(ud)->model, x, obj);
  return 1;
}

Bool eval_g(Index, Number *x, Bool, Index m, Number *g, UserData ud) {
  IpoptUserData *rec = rec_of(ud);
  int errors = 0;
  ZQcalSlacks(rec->model, x, g, &errors, 0, model_is_linear(rec->model) ? 1 : 0);
  for (int i = 0; i < m; ++i) g[i] = -g[i];
  return 1;
}

Bool eval_h(Index, Number *x, Bool, Number obj_factor, Index, Number *lambda, Bool, Index nele,
            Index *iRow, Index *jCol, Number *values, UserData ud) {
  IpoptUserData *rec = rec_of(ud);
  if (nele == 0) return 0;
  if (!values) {
    std::copy(rec->hess_rows, rec->hess_rows + rec->n_info[1], iRow);
    std::copy(rec->hess_cols, rec->hess_cols + rec->n_info[1], jCol);
    return 1;
  }
  if (ZQgetHess(rec->model, nullptr, nullptr, nullptr, nullptr, rec->hess_values, x)) return 0;
  std::fill(values, values + rec->n_info[1], 0.0);
  for (int k = 0; k <= rec->n_info[4]; ++k) {
    const int r = rec->row_order[k];
    const double w = r == 0 ? obj_factor : lambda[r - 1];
    for (int e = rec->row_starts[r]; e < rec->row_starts[r + 1]; ++e)
      values[rec->entry_map[e]] += w * rec->hess_values[e];
  }
  return 1;
}

Bool intermediate_cb(Index, Index iter, Number, Number inf_pr, Number inf_du, Number, Number,
                     Number, Number, Number, Index, UserData ud) {
  IpoptUserData *rec = rec_of(ud);
  rec->pinf = inf_pr;
  rec->dinf = inf_du;
  rec->iterations = iter;
  ZQmodel *m = rec->model;
  const SplexPam *sp = m->SplexPam_;
  const int v = sp->lp_printlevel > kDetailLogLevel ? 1 : 0;
  if (inf_pr <= sp->solver_feastol) {
    ZQlogmod(m, v, "ZQX| Primal feasibility %g is within tolerance (%g)\n", inf_pr,
             sp->solver_feastol);
    return 1;
  }
  if (sp->lp_itrlmt > 0 && iter > sp->lp_itrlmt) {
    ZQlogmod(m, v, "ZQX| Iteration limit has been reached: %16d\n", iter);
    return 0;
  }
  return 1;
}

}  // namespace

Bool eval_grad_f_nlp(Index n, Number *x, Bool, Number *grad, UserData ud) {
  IpoptUserData *rec = rec_of(ud);
  ZQmodel *m = rec->model;
  if (ZQgetJac(m, nullptr, nullptr, nullptr, nullptr, rec->jac_values, x)) return 0;
  std::fill(grad, grad + n, 0.0);
  const ZQjacobian &jac = m->jac;
  for (int k = jac.row_beg[0]; k < jac.row_beg[1]; ++k) grad[jac.col[k]] = rec->jac_values[k];
  return 1;
}

Bool eval_grad_f_lp(Index n, Number *, Bool, Number *grad, UserData ud) {
  std::copy(rec_of(ud)->model->cost, rec_of(ud)->model->cost + n, grad);
  return 1;
}

Bool eval_jac_g_nlp(Index, Number *x, Bool, Index, Index nele, Index *iRow, Index *jCol,
                    Number *values, UserData ud) {
  IpoptUserData *rec = rec_of(ud);
  ZQmodel *m = rec->model;
  assert(nele == rec->n_info[0] && "nele_jac==pIpopt->n_info[0]");
  if (values) {
    if (ZQgetJac(m, nullptr, nullptr, nullptr, nullptr, rec->jac_values, x)) return 0;
    std::copy(rec->jac_values + rec->n_info[2], rec->jac_values + rec->n_info[2] + nele, values);
    return 1;
  }
  ZQlogmod(m, m->SplexPam_->lp_printlevel >= kDetailLogLevel ? 1 : 0,
           "ZQX| Retrieving the structure of the Jacobian (NLP)\n");
  const ZQjacobian &jac = m->jac;
  int at = 0;
  for (int r = 1; r <= m->ncons; ++r)
    for (int k = jac.row_beg[r]; k < jac.row_beg[r + 1]; ++k, ++at)
      iRow[at] = r - 1, jCol[at] = jac.col[k];
  return 1;
}

Bool eval_jac_g_lp(Index n, Number *, Bool, Index, Index, Index *iRow, Index *jCol,
                   Number *values, UserData ud) {
  ZQmodel *m = rec_of(ud)->model;
  if (!values)
    ZQlogmod(m, m->SplexPam_->lp_printlevel >= kDetailLogLevel ? 1 : 0,
             "ZQX| Retrieving the structure of the Jacobian (LP)\n");
  int at = 0;
  for (int j = 0; j < n; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k, ++at) {
      if (values)
        values[at] = m->acoef[k];
      else
        iRow[at] = m->arow[k], jCol[at] = j;
    }
  return 1;
}

namespace {

// ---- the solve's phases ----

// Arrays owned by one solve; freed on every exit.
struct SolveArrays {
  Problem problem = nullptr;
  double *x_U = nullptr;  // upper bounds, then the reduced costs
  double *x = nullptr, *mult_g = nullptr, *mult_L = nullptr, *mult_U = nullptr;
  IpoptUserData rec{};
  ~SolveArrays() {
    if (problem) FreeIpoptProblem(problem);
    for (void *p : {static_cast<void *>(x_U), static_cast<void *>(x), static_cast<void *>(mult_g),
                    static_cast<void *>(mult_L), static_cast<void *>(mult_U),
                    static_cast<void *>(rec.jac_values), static_cast<void *>(rec.hess_block),
                    static_cast<void *>(rec.hess_values)})
      std::free(p);
  }
};

double *zeros(int n) { return static_cast<double *>(std::calloc(std::max(n, 1), sizeof(double))); }

// Ipopt's bounds on g for one row type: the right-hand side is in g.
void row_bounds(char type, double *lo, double *hi) {
  switch (type) {
    case 'E': *lo = 0, *hi = 0; break;
    case 'L': *lo = -kInf, *hi = 0; break;
    case 'G': *lo = 0, *hi = kInf; break;
    default: *lo = -kInf, *hi = kInf; break;
  }
}

// Bounds and the Ipopt problem (2001, 2083).
int create_problem(ZQmodel *m, SolveArrays &a) {
  const int n = a.rec.n_info[3], rows = a.rec.n_info[4];
  double *x_L = zeros(n), *g_L = zeros(rows), *g_U = zeros(rows);
  a.x_U = zeros(n);
  int rc = 0;
  if (!x_L || !a.x_U || !g_L || !g_U) {
    rc = ZQERR_OUT_OF_MEMORY;
  } else {
    for (int j = 0; j < n; ++j) {
      x_L[j] = std::max(m->lb[j], -kInf);
      a.x_U[j] = std::min(m->ub[j], kInf);
    }
    for (int i = 0; i < rows; ++i) row_bounds(m->contype[i], &g_L[i], &g_U[i]);
    a.problem = CreateIpoptProblem(n, x_L, a.x_U, rows, g_L, g_U, a.rec.n_info[0],
                                   a.rec.n_info[1], 0, eval_f, eval_g, a.rec.grad_cb,
                                   a.rec.jac_cb, eval_h);
    if (!a.problem) rc = ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  }
  std::free(x_L), std::free(g_L), std::free(g_U);
  return rc;
}

int ipopt_print_level(const ZQmodel *m) {
  const int p = std::max(m->SplexPam_->lp_printlevel, m->NLPPam_->nlp_printlevel);
  return std::min(p > 0 ? p + kPrintLevelShift : p, kIpoptMaxPrintLevel);
}

int max_iter(const ZQmodel *m) {
  const double lim = m->NLPPam_->nlp_itrlmt;
  if (lim < 0 || lim >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(lim);
}

// Ipopt's options from the parameters; a refused option is left as it is.
void set_options(ZQmodel *m, const SolveArrays &a) {
  Problem p = a.problem;
  const bool nonlinear = m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0;
  AddIpoptStrOption(p, "option_file_name", "ipopt.opt");
  AddIpoptNumOption(p, "tol",
                    nonlinear ? m->NLPPam_->nlp_feastol : m->SplexPam_->solver_feastol);
  AddIpoptIntOption(p, "print_level", ipopt_print_level(m));
  AddIpoptNumOption(p, "nlp_lower_bound_inf", -kInf);
  AddIpoptNumOption(p, "nlp_upper_bound_inf", kInf);
  AddIpoptNumOption(p, "obj_scaling_factor", m->objsense < 0 ? -1.0 : 1.0);
  if (a.rec.n_info[5] == 0 || a.rec.n_info[1] == 0) {
    AddIpoptStrOption(p, "mu_strategy", "adaptive");
    AddIpoptStrOption(p, "hessian_approximation", "limited-memory");
  } else if (nonlinear) {
    AddIpoptStrOption(p, "hessian_approximation", "exact");
  }
  const double T = run_solver_timlmt(m);
  if (T >= 0) AddIpoptNumOption(p, "max_cpu_time", T);
  AddIpoptIntOption(p, "max_iter", max_iter(m));
}

// The start point (or zero) and the warm-start options with one.
int start_point(ZQmodel *m, SolveArrays &a) {
  const int n = a.rec.n_info[3], rows = a.rec.n_info[4];
  a.x = zeros(n), a.mult_g = zeros(rows), a.mult_L = zeros(n), a.mult_U = zeros(n);
  if (!a.x || !a.mult_g || !a.mult_L || !a.mult_U) return ZQERR_OUT_OF_MEMORY;
  const bool warm = m->var_start && ZQgetVarStartPoint(m, a.x) == 0;
  if (!warm) std::fill(a.x, a.x + n, 0.0);
  SetIntermediateCallback(a.problem, intermediate_cb);
  if (warm) {
    AddIpoptStrOption(a.problem, "warm_start_init_point", "yes");
    AddIpoptNumOption(a.problem, "bound_push", kWarmStartPush);
    AddIpoptNumOption(a.problem, "bound_frac", kWarmStartPush);
  }
  return 0;
}

// Primal status and error code of an Ipopt return code.
struct Outcome {
  int primal;
  int error;
};

Outcome map_return(int code) {
  switch (code) {
    case 0:
    case 1: return {ZQ_STATUS_LOCAL_OPTIMAL, 0};
    case 2: return {ZQ_STATUS_INFEASIBLE, 0};
    case 3: return {ZQ_STATUS_UNKNOWN, ZQERR_STEP_TOO_SMALL};
    case 4:
    case -2:
    case -3:
    case -13: return {ZQ_STATUS_NUMERICAL_ERROR, 0};
    case 5: return {ZQ_STATUS_UNKNOWN, ZQERR_USER_INTERRUPT};
    case 6: return {ZQ_STATUS_FEASIBLE, 0};
    case -1: return {ZQ_STATUS_UNKNOWN, ZQERR_ITER_LIMIT};
    case -4: return {ZQ_STATUS_UNKNOWN, ZQERR_TIME_LIMIT};
    case -10:
    case -11: return {ZQ_STATUS_UNKNOWN, ZQERR_BAD_MODEL};
    case -12: return {ZQ_STATUS_UNKNOWN, ZQERR_UNABLE_TO_SET_PARAM};
    case -102: return {ZQ_STATUS_UNKNOWN, ZQERR_OUT_OF_MEMORY};
    default: return {ZQ_STATUS_UNKNOWN, ZQERR_INTERNAL_ERROR};
  }
}

// Statuses, stored solution and solution information after the run.
int store_result(ZQmodel *m, SolveArrays &a, int code, double obj, double seconds, int *primal) {
  const IpoptUserData &rec = a.rec;
  const int n = rec.n_info[3];
  double *dj = a.x_U;
  for (int j = 0; j < n; ++j) dj[j] = a.mult_L[j] - a.mult_U[j];
  // Ipopt's Lagrangian adds its multipliers times g(x) = activity - rhs; the
  // library's dual values (d = c - A'y, as the reduced costs above) are their
  // negatives.
  for (int i = 0; i < rec.n_info[4]; ++i) a.mult_g[i] = -a.mult_g[i];
  Outcome o = map_return(code);
  const SplexPam *sp = m->SplexPam_;
  int dual = rec.dinf <= sp->solver_opttol ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
  const bool pfeas = rec.pinf <= sp->solver_feastol;
  // A linear model counts as optimal only when Ipopt says it converged.
  if (model_is_linear(m) && (code == 0 || code == 1) && dual == ZQ_STATUS_FEASIBLE && pfeas)
    o.primal = dual = ZQ_STATUS_OPTIMAL;
  else if (pfeas && o.primal == ZQ_STATUS_UNKNOWN)
    o.primal = ZQ_STATUS_FEASIBLE;
  int rc = o.error;
  const int ps = o.primal;
  if (ps == ZQ_STATUS_OPTIMAL || ps == ZQ_STATUS_FEASIBLE || ps == ZQ_STATUS_LOCAL_OPTIMAL) {
    int e = ZQloadPrimalSolution(m, &ps, nullptr, a.x, nullptr, nullptr);
    if (!e) e = ZQloadDualSolution(m, &dual, &obj, a.mult_g, dj, &rec.dinf);
    if (!rc) rc = e;
  }
  const int method = kMethodIpopt, secs = static_cast<int>(seconds);
  const int iters = static_cast<int>(rec.iterations), zero = 0;
  const int e = ZQloadSolutionInfo(m, &method, &secs, &zero, &zero, &iters, &ps, &dual, nullptr,
                                   &obj, &obj, &rec.pinf, &rec.dinf);
  if (!rc) rc = e;
  *primal = ps;
  return rc;
}

// Everything of the solve after the library is open; *primal receives the
// final primal status.
int run(ZQmodel *m, int *primal) {
  SolveArrays a;
  IpoptUserData &rec = a.rec;
  int n = 0, rows = 0, autohess = 0;
  if (int rc = model_get_info(m, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(m, ZQ_IINFO_NUM_CONS, &rows)) return rc;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_NLP_AUTOHESS, &autohess)) return rc;
  // A time limit of zero leaves no time to solve in.
  if (run_solver_timlmt(m) == 0) return ZQERR_TIME_LIMIT;
  rec.n_info[3] = n, rec.n_info[4] = rows, rec.n_info[5] = autohess;
  rec.model = m;
  if (zqi_ipopt_setup2_hessian(m, &rec)) rec.n_info[1] = 0;  // quasi-Newton instead
  if (int rc = zqi_ipopt_setup_jac(m, &rec)) return rc;
  if (int rc = create_problem(m, a)) return rc;
  set_options(m, a);
  if (int rc = start_point(m, a)) return rc;
  const double start = ZQgetTic();
  double obj = 0;
  const int code = IpoptSolve(a.problem, a.x, nullptr, &obj, a.mult_g, a.mult_L, a.mult_U, &rec);
  const double seconds = ZQgetTic() - start;
  const int rc = store_result(m, a, code, obj, seconds, primal);
  m->err_optim = rc;
  m->sol->primal_status = *primal;
  return rc;
}

}  // namespace
}  // namespace tarvo_ipopt

int zqi_ipopt_solve(ZQmodel *model, int *status) {
  using namespace tarvo_ipopt;
  if (status) *status = ZQ_STATUS_UNKNOWN;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!loaded())
    if (int rc = zqi_ipopt_loadlib(model)) return model_fail(model, rc);
  int primal = ZQ_STATUS_UNKNOWN;
  int rc = ZQERR_OUT_OF_MEMORY;
  try {
    rc = run(model, &primal);
  } catch (const std::bad_alloc &) {
  }
  if (status) *status = primal;
  return rc;
}
