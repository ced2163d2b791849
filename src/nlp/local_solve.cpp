// The local solve of a loaded nonlinear model: a sequence of passes of the
// local solver kit. Each pass starts from the model's start point (or the
// last solution), projected into the bounds; between passes the best point
// seen is retained and put back when a pass ends badly; at the end the
// status is decided, with an optional feasibility check that downgrades a
// solution violating its rows. A quadratic model without a start point
// may first be started by a barrier solve of its linearised objective; a
// nonlinear model may first be started, or answered outright, by the
// successive-LP warm start.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "nlp/conopt4.h"
#include "nlp/kit_state.h"
#include "nlp/nlp.h"
#include "nlp/qp_eval.h"
#include "nlp/warm.h"
#include "optimize/mosek.h"
#include "platform/coi/coi_kit.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

struct Retained {
  std::vector<double> x;  // retained point
  double pinf = -1.0;     // its infeasibility, -1 none retained
  double obj = 0.0;       // its objective
  int status = 5;         // status given to it when restored
};

int solve_failed(ZQmodel *m, int r) {
  if (m->NLPPam_->nlp_printlevel > 0) ZQlogmod(m, 1, "\nNLP solver failed (coi_err: %d)\n", r);
  return ZQERR_INTERNAL_ERROR;
}

// The first start of a quadratic model without a start point: one above a
// positive lower bound, else 0, within the upper bound.
void quadratic_start(const ZQmodel *m, double *x) {
  for (int j = 0; j < m->nvars; ++j) x[j] = std::min(m->ub[j], m->lb[j] > 0 ? m->lb[j] + 1 : 0.0);
}

// The barrier start of a model whose only quadratic block is the
// objective's: the objective is linearised at the first start (each term
// (i, j, q) adds q * x_i to cost i) and the resulting linear model is solved
// by the barrier, whose point becomes the kit's start. The quadratic terms
// are hidden for the duration; costs and statuses are put back afterwards.
// Non-convexity and numerical trouble of that solve are not errors.
int barrier_start(ZQmodel *m, double *x) {
  const int saved_nnz = m->nqc_nnz;
  m->nqc_nnz = 0;
  quadratic_start(m, x);
  int rc = 0;
  if (m->nqcrows == 1 && m->qc_row[0] == -1) {
    std::vector<double> linear(m->cost, m->cost + m->nvars);
    const int beg = m->qc_beg[0], end = beg + m->qc_cnt[0];
    for (int k = beg; k < end; ++k) linear[m->qc_col1[k]] += m->qc_val[k] * x[m->qc_col1[k]];
    double *const cost = m->cost;
    ZQsol *sol = m->sol;
    const int model_status = sol->model_status, primal = sol->primal_status;
    const int basic = sol->basic_status;
    m->cost = linear.data();
    rc = MOSEKoptimize(m, 0, run_nlp_prelevel(m));
    m->cost = cost;
    sol = m->sol;
    sol->model_status = model_status, sol->primal_status = primal, sol->basic_status = basic;
    sol->dual_status = 13;
    if (rc == ZQERR_NOT_CONVEX || rc == ZQERR_NUMERIC_INSTABILITY) rc = 0, m->err_optim = 0;
  }
  m->nqc_nnz = saved_nnz;
  return rc;
}

void project(ZQmodel *m, double *x) {
  for (int j = 0; j < m->nvars; ++j) x[j] = x[j] < m->lb[j] ? m->lb[j] : std::min(m->ub[j], x[j]);
}

// The linked kit's solve with the workspace retries; result of the pass.
int run_kit3(NlpKitState &st) {
  ZQmodel *m = st.model;
  int *cv = nullptr;
  int rc = coitar_init_conopt3(&st, &cv);
  for (double w = 1.0; !rc;) {
    const int r = COITAR_Solve3(cv);
    if (r == 0) break;
    if (r == 105) {
      rc = ZQERR_OUT_OF_MEMORY;
    } else if (r == 113) {
      w += 1.0;
      if (w > 5) {
        rc = ZQERR_OUT_OF_MEMORY;
      } else {
        COITAR_DEF_WorkFactor(cv, w);
        if (m->NLPPam_->nlp_printlevel >= 1) ZQlogmod(m, 1, "\nIncreasing workspace by %gx..", w);
      }
    } else {
      rc = solve_failed(m, r);
    }
  }
  std::free(cv);
  return rc;
}

// The run-time-loaded kit's solve: no workspace retries.
int run_kit4(NlpKitState &st) {
  int rc = coitar_init_conopt4(&st, conopt4_lib(st.model->env));
  if (!rc) {
    const int r = COITAR_Solve4(&st);
    rc = r == 0 ? 0 : r == 105 ? ZQERR_OUT_OF_MEMORY : solve_failed(st.model, r);
  }
  coitar_free_conopt4(&st);
  return rc;
}

// First use of the run-time-loaded kit in the environment: one thread loads
// it, the others find it loaded.
int ensure_conopt4(ZQmodel *m) {
  int rc = 0;
#pragma omp critical
  {
    if (!conopt4_lib(m->env)) rc = ZQloadConopt(m->env);
  }
  return rc;
}

// Nonlinear entries of the model (per-column counts plus the objective's
// nonlinear columns).
int nonlinear_entries(const ZQmodel *m) {
  int N = m->nnlp_obj_nnz;
  for (int j = 0; m->nlp_len && j < m->nvars; ++j) N += m->nlp_len[j];
  return N;
}

// The warm start's answer when it is final: the pass ends with `*result`;
// false when the kit is to run.
bool warm_final(ZQmodel *m, NlpKitState &st, int warm, int final_flag, int *result) {
  ZQsol *sol = m->sol;
  *result = 0;
  if (final_flag != 1) return false;
  if (warm == WARM_UNBOUNDED) {
    sol->primal_status = 4, sol->dual_status = 3, sol->model_status = 4;
    return true;
  }
  if (warm == WARM_INFEASIBLE) {
    sol->primal_status = sol->dual_status = sol->model_status = 3;
    return true;
  }
  int e = 0;
  const double obj = ZQcalObjective(m, sol->x, &e);
  if (!e) sol->pobj = obj;
  sol->nlp_iter = 1;
  st.prog_obj = sol->pobj, st.ninf = 0, st.prog_inf = 0.0;
  sol->dinfeas = 0.0, sol->dobj = sol->pobj;
  *result = warm == WARM_INTERRUPT ? ZQERR_USER_INTERRUPT
            : warm == WARM_MEMORY  ? ZQERR_OUT_OF_MEMORY
            : warm == WARM_TIME_LIMIT ? ZQERR_TIME_LIMIT
                                      : 0;
  return true;
}

// The successive-LP warm start of a pass (the pass index p comes in, the
// final flag goes out through *pass). `g1` is the start point's count of
// non-zero partials. Returns the warm start's error; *done tells that the
// pass ends here with *result.
int warm_start(ZQmodel *m, NlpKitState &st, int *warm_status, int *pass, int *failed_row, int p,
               int g1, int e1, double accum, bool *done, int *result) {
  ZQsol *sol = m->sol;
  *done = false;
  if (!m->var_start && p == 0) st.ninf = 0, st.prog_inf = 1.0;
  const double own_iter = sol->nlp_iter;
  sol->nlp_iter = accum;
  const int rc = zq_mektryl(m, warm_status, pass, failed_row, p);
  sol = m->sol;
  sol->nlp_iter = own_iter;
  if (p == 0 && m->var_start && m->nqc_nnz == 0) {
    int e2 = 0;
    const int g2 = count_zero_direc(m, m->var_start, &e2);
    const int N = nonlinear_entries(m);
    if (e1 == 0 && 4 * g2 < 3 * N && 4 * g2 < 3 * g1)
      for (int j = 0; j < m->nvars; ++j)
        if ((m->nlp_len && m->nlp_len[j] > 0) || (m->nlp_obj_mark && m->nlp_obj_mark[j] > 0))
          sol->x[j] = m->var_start[j];
  }
  if (rc) return rc;
  *done = warm_final(m, st, *warm_status, *pass, result);
  return 0;
}

// One pass: start point, kit solve, time-limit mark.
int conopt_slp2con_loop3(ZQmodel *m, int *warm_status, int *pass, int *failed_row, Retained &ret,
                         int restore, int *warm_usable, double accum) {
  *warm_usable = 0;
  const bool v4 = m->NLPPam_->nlp_conopt_ver == 4;
  if (v4)
    if (int rc = ensure_conopt4(m)) return rc;
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  ZQsol *sol = m->sol;
  const int p = *pass;
  *warm_status = 100;
  *pass = 0;
  NlpKitState st{m, 0, 0, 0.0, 0.0, 0, kNlpOptionCount, -1, accum, nullptr, 0, nullptr, {}, {}, {}, {}, 0};
  if (m->cb_funcalc == reinterpret_cast<void *>(&QP_Funcalc))
    st.qp = static_cast<const QpEval *>(m->cb_funcalc_data);
  int g1 = 0, e1 = 0;
  if (m->var_start) {
    std::copy(m->var_start, m->var_start + m->nvars, sol->x);
    if (p == 0 && m->NLPPam_->nlp_use_tarvo_crash) g1 = count_zero_direc(m, m->var_start, &e1);
  } else if (p == 0 && !restore && m->nqc_nnz > 0) {
    quadratic_start(m, sol->x);
  } else if (p == 0 && !restore) {
    std::fill(sol->x, sol->x + m->nvars, 0.0);
  }
  project(m, sol->x);
  int errors = 0;
  ZQcalSlacks(m, sol->x, sol->slack, &errors, 0, 0);
  int nviol = 0;
  const double v = do_slack_feas2(m, sol->slack, &nviol);
  if (p == 0 && m->var_start && errors == 0) {
    int e2 = 0;
    const double obj = ZQcalObjective(m, sol->x, &e2);
    if (e2 == 0) ret.pinf = v, ret.obj = obj, ret.x.assign(sol->x, sol->x + m->nvars);
  }
  st.ninf = nviol, st.prog_inf = v;
  sol->dinfeas = 1.0, sol->pobj = sol->dobj = 0.0;
  if (m->NLPPam_->nlp_use_tarvo_crash && !restore && m->nqc_nnz == 0 &&
      !(m->var_start && p == 0 && v <= 0.1)) {
    bool done = false;
    int result = 0;
    if (int rc = warm_start(m, st, warm_status, pass, failed_row, p, g1, e1, accum, &done, &result))
      return rc;
    if (done) return result;
    sol = m->sol;
  }
  if (m->nqc_nnz > 0 && !m->var_start && p == 0 && !restore) {
    st.ninf = 0, st.prog_inf = 1.0;
    if (int rc = barrier_start(m, sol->x)) return rc;
    sol = m->sol;
  }
  *warm_usable = *warm_status == WARM_USABLE;
  sol->primal_status = 14, sol->dual_status = 13, sol->model_status = 12;
  const int rc = v4 ? run_kit4(st) : run_kit3(st);
  if (sol->nlp_iter < 0) {
    m->err_optim = ZQERR_TIME_LIMIT;
    sol->model_status = 14;
    sol->nlp_iter = -sol->nlp_iter - 1;
    return ZQERR_TIME_LIMIT;
  }
  return rc;
}

// Whether the pass loop goes on after pass p, updating the retained point.
bool go_on(ZQmodel *m, int result, int final_flag, int warm_usable, Retained &ret, int &retries) {
  ZQsol *sol = m->sol;
  const int s = sol->model_status;
  if (result || m->err_optim || s == 1 || (warm_usable && (s == 8 || s == 9))) return false;
  auto retain = [&](int status) {
    ret.x.assign(sol->x, sol->x + m->nvars);
    ret.pinf = sol->pinfeas, ret.obj = sol->pobj, ret.status = status;
  };
  switch (s) {
    case 3: case 6: case 9: case 12: case 14:
      if (final_flag == 1) return false;
      if (sol->primal_status == 12 && (ret.pinf < 0 || ret.pinf > sol->pinfeas)) retain(5);
      return true;
    case 5:
      if (retries > 0) return false;
      [[fallthrough]];
    case 8:
      if (final_flag == 1) return false;
      if (ret.pinf > sol->pinfeas || ret.pinf < 0 || m->objsense * ret.obj > m->objsense * sol->pobj)
        retain(sol->primal_status);
      ++retries;
      return true;
    case 11: return final_flag != 1;
    default: return false;
  }
}

void final_restore(ZQmodel *m, const Retained &ret) {
  ZQsol *sol = m->sol;
  const double tol = m->NLPPam_->nlp_feastol;
  std::copy(ret.x.begin(), ret.x.end(), sol->x);
  ZQcalSlacks(m, sol->x, sol->slack, nullptr, 0, 0);
  sol->pinfeas = ret.pinf, sol->pobj = ret.obj;
  if (tol >= ret.pinf) {
    sol->model_status = sol->primal_status = ret.status;
  } else {
    const int s = sol->model_status == 11 ? 11 : 12;
    sol->model_status = sol->primal_status = sol->dual_status = s;
  }
  sol->basic_status = 14;
  for (int j = 0; j < m->nvars; ++j)
    sol->cbas[j] = std::fabs(sol->x[j] - m->lb[j]) < tol ? -1
                   : std::fabs(sol->x[j] - m->ub[j]) < tol ? -2 : -4;
  for (int i = 0; i < m->ncons; ++i) {
    const char t = m->contype[i];
    sol->rbas[i] = (t == 'E' || t == 'L' || t == 'G') && std::fabs(sol->slack[i]) <= tol ? -1 : -4;
  }
}

void feasibility_check(ZQmodel *m, const Retained &ret, int warm_status) {
  ZQsol *sol = m->sol;
  const NLPPam *np = m->NLPPam_;
  const int s = sol->model_status;
  if (!(ret.pinf > np->nlp_feastol && np->nlp_feaschk && warm_status == 100 &&
        (s == 1 || s == 5 || s == 8)))
    return;
  ZQcalSlacks(m, sol->x, sol->slack, nullptr, 0, 0);
  const double v = do_slack_feas2(m, sol->slack, nullptr);
  sol->pinfeas = v;
  int st = 12;
  if (np->nlp_feaschk == 1 && v <= std::max(1e-8, 10 * np->nlp_feastol)) st = 5;
  sol->model_status = sol->primal_status = st;
  if (np->nlp_printlevel > 0)
    ZQlogmod(m, 1, "\nWarning: NLP solution status downgraded to %d (pinf:%e)", st, v);
}

int pass_loop(ZQmodel *m, int *warm_status, int *pass, int *failed_row, Retained &ret,
              int &p_out, double &accum) {
  ZQsol *sol = m->sol;
  const NLPPam *np = m->NLPPam_;
  const int limit = std::max(1, static_cast<int>(np->nlp_max_retry));
  std::vector<double> saved;
  if (m->var_start) saved.assign(m->var_start, m->var_start + m->nvars);
  int result = 0, prev_restore = 0, retries = 0, p = 0;
  for (;;) {
    *pass = p;
    if (np->nlp_printlevel > 0 && p >= 1)
      ZQlogmod(m, 1, "\nNLP retry #%d to refine the final iterate (status:%d, pinfeas: %g).", p,
               sol->model_status, ret.pinf);
    const int s = sol->model_status;
    const int restore = p >= 1 && ret.pinf >= 0 && !prev_restore &&
                        (s == 11 || s == 12 || s == 14) && np->nlp_feastol > ret.pinf;
    if (restore) {
      std::copy(ret.x.begin(), ret.x.end(), sol->x);
      sol->pinfeas = ret.pinf, sol->pobj = ret.obj;
      sol->model_status = sol->primal_status = ret.status;
    }
    if (p >= 1 && m->var_start) {
      if (p == 3) std::fill(m->var_start, m->var_start + m->nvars, 0.0);
      else std::copy(sol->x, sol->x + m->nvars, m->var_start);
    }
    int usable = 0;
    result = conopt_slp2con_loop3(m, warm_status, pass, failed_row, ret, restore, &usable, accum);
    prev_restore = restore;
    accum += sol->nlp_iter;
    sol->nlp_iter = 0;
    if (np->nlp_printlevel > 100)
      ZQlogmod(m, 1, "\npass:%d, obj:%g, pfeas:%g, status:%d (err: %d).", p, sol->pobj,
               sol->pinfeas, sol->primal_status, result);
    if (!go_on(m, result, *pass, usable, ret, retries) || ++p >= limit) break;
  }
  if (p >= limit) p = limit;
  p_out = p;
  if (m->var_start) std::copy(saved.begin(), saved.end(), m->var_start);
  return result;
}

}  // namespace

int conopt_slp2con3(ZQmodel *m, int, void *, int *warm_status, int *pass, int *failed_row) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  SplexPam *sp = m->SplexPam_;
  // The solve-running mark, cleared again on every way out.
  struct RunningMark {
    SplexPam *sp;
    int saved;
    ~RunningMark() { sp->inNLPsub = saved; }
  } running{sp, sp->inNLPsub};
  sp->inNLPsub = 1;
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  ZQsol *sol = m->sol;
  const NLPPam *np = m->NLPPam_;
  sol->pinfeas = 0.0;
  if (np->nlp_solver != 9) sol->bar_iter = sol->sim_iter = sol->nlp_iter = 0;
  if (np->nlp_printlevel > 0) ZQlogmod(m, 1, "\nNLP local optimizer started.\n");
  Retained ret;
  int last = 0;
  double accum = 0.0;
  int result = pass_loop(m, warm_status, pass, failed_row, ret, last, accum);
  if (np->nlp_printlevel > 0)
    ZQlogmod(m, 1, "\n\nNLP local optimizer terminated, obj:%g, pfeas:%g, status:%d (err: %d).",
             sol->pobj, sol->pinfeas, sol->primal_status, result);
  const int s = sol->model_status;
  if (last > 0 && ret.pinf >= 0 &&
      (s == 11 || ((s == 12 || s == 14) && np->nlp_feastol > ret.pinf)))
    final_restore(m, ret);
  else
    feasibility_check(m, ret, *warm_status);
  if (*pass == 1 && *warm_status == 6 && *failed_row > 0) sol->model_status = 11;
  if (result && !m->err_optim) m->err_optim = result;
  if (!result) result = m->err_optim;
  sol->nlp_iter = accum;
  if (sol->model_status == 3 && sol->pinfeas <= np->nlp_feastol)
    sol->pinfeas = do_slack_feas2(m, sol->slack, nullptr);
  if (np->nlp_printlevel > 0) ZQlogmod(m, 1, "\n");
  if (timelapsed(m, sol->solve_time, 4, 1, -1.0) < 0) result = ZQERR_USER_INTERRUPT;
  const int fs = sol->model_status;
  if (fs == 1 || fs == 2 || fs == 5 || fs == 8) {
    int e = 0;
    sol->pobj = ZQcalObjective(m, sol->x, &e);
  }
  sol->dobj = sol->pobj;
  return result;
}
