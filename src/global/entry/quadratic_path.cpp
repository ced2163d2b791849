// The quadratic path of the global entry. A model with quadratic terms is
// first solved as a convex quadratic program by the barrier (the MIP search
// with barrier relaxations for an integer model). When the barrier finds it
// not convex, the quadratic presolve rewrites the model (or, for a model
// given as instruction lists of products and powers, its quadratic copy)
// into a presolved model Q and classifies it: a convex QP is solved by the
// barrier (the nonlinear solver on a numerical failure), a conic program by
// the barrier or, when it is a union of conic programs, by enumerating the
// sign patterns of its split variables, and a nonconvex QP by the quadratic
// box branch and bound or else by the linearizable path. Q's solution then
// becomes the model's. 2029 means the path does not apply and the entry goes
// on to the general search.
#include <cmath>

#include "model/model_access.h"
#include "global/atomize/atomize.h"
#include "global/bnb/gop.h"
#include "global/entry/entry.h"
#include "global/qp/miqp.h"
#include "global/qp/qp.h"
#include "global/qpbox/qpbox.h"
#include "global/relax/relax_frame.h"
#include "instruct/load_state.h"
#include "instruct/opcode_classes.h"
#include "tarvo.h"

namespace {

constexpr int kMaxSplitVars = 20;  // unions of more sign patterns are not enumerated
constexpr int kQuadAuto = -1, kQuadBoxSearch = 1;

// ---- step 1: the model as loaded, by the barrier ------------------------------

bool direct_attempt_applies(ZQmodel *m, bool integer) {
  int persp = 0;
  model_get_int_param(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, &persp);
  return m->nqc_nnz > 0 && m->nPOSD == 0 && m->ncone_nnz == 0 && !(persp && integer);
}

// Solves the model as loaded by the barrier; 2018 when it is not convex.
int barrier_solve(gop_call &c, bool integer) {
  gop_int_scope g2g(c.model, ZQ_IPARAM_NLP_IPM2GRG, 0);
  if (g2g.rc) return g2g.rc;
  if (!integer) return ZQoptimize(c.model, ZQ_METHOD_BARRIER, c.status);
  gop_int_scope top(c.model, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER);
  if (top.rc) return top.rc;
  return ZQsolveMIP(c.model, c.status);
}

int install_convex(gop_call &c, bool integer, int rc) {
  ZQmodel *m = c.model;
  m->model_type_override = integer ? kClassMIQP : kClassQP;
  if (integer && m->mipsol && (m->mipsol->MIPstatus == 8 || m->mipsol->MIPstatus == 2))
    m->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  if (!integer && m->sol && (m->sol->model_status == 8 || m->sol->model_status == 2))
    m->sol->model_status = ZQ_STATUS_OPTIMAL;
  const int irc = gop_install_result(m, m, integer, true);
  if (c.status && m->gopsol) *c.status = m->gopsol->GOPstatus;
  gop_trace(c, 151, "End Solving convex QP ");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d \n");
  return rc ? rc : irc;
}

// ---- the presolved model -------------------------------------------------------

struct qp_run {
  gop_call c;
  bool integer;
  ZQmodel *Q = nullptr;  // the presolved model
  ZQmodel *R = nullptr;  // the quadratic copy of an instruction-list model
  int cls = QP_CLASS_NONE;
  bool barrier = true;
  ~qp_run() {
    if (Q) ZQdeleteModel(&Q);
    if (R) ZQdeleteModel(&R);
  }
};

int whole_seconds(double t) { return t < 0 ? -1 : static_cast<int>(t); }

bool quadratic_operators_only(ZQmodel *m) {
  const instr_load_state *ls = m->instr_load;
  if (!ls) return true;
  for (int k = 0; k < ls->nlfunc_count; ++k) {
    const int op = ls->nlfunc_list[k];
    if (op != EP_MULTIPLY && op != EP_POWER && op != EP_SUMPROD && op != EP_SQR) return false;
  }
  return true;
}

// The quadratic copy R of an instruction-list model; false when it has no
// quadratic terms.
int build_quadratic_copy(qp_run &r, bool *quadratic) {
  ZQmodel *m = r.c.model;
  *quadratic = false;
  gop_int_scope qc(m, ZQ_IPARAM_NLP_QUADCHK, 1);
  if (qc.rc) return qc.rc;
  int &flag = m->GOPPam_->inGOP;
  const int saved = flag;
  flag = 1;
  const int rc = setup_relax_model(&r.R, m, -6);
  flag = saved;
  if (rc) return rc;
  r.R->GOPPam_->inGOP = 0;
  *quadratic = r.R->nqc_nnz > 0;
  return 0;
}

int presolve(qp_run &r) {
  ZQmodel *m = r.c.model;
  if (m->nqc_nnz > 0) {
    gop_say(r.c, "\nPre-solving a QP problem\n");
    return gopquadsub(&r.Q, m, &r.cls);
  }
  if (!m->instr || !quadratic_operators_only(m)) return kGopPathNotApplicable;
  bool quadratic = false;
  if (int rc = build_quadratic_copy(r, &quadratic)) return rc;
  if (!quadratic) return kGopPathNotApplicable;
  const int rc = gopquadsub(&r.Q, r.R, &r.cls);
  gop_say(r.c, "\nPre-solve a QP problem\n");
  return rc;
}

int q_status(const qp_run &r) {
  if (r.integer) return r.Q->mipsol ? r.Q->mipsol->MIPstatus : ZQ_STATUS_UNKNOWN;
  return r.Q->sol ? r.Q->sol->model_status : ZQ_STATUS_UNKNOWN;
}

// Completes a point of Q over the columns the presolve substituted out
// (recorded on the model, or on its quadratic copy).
int row_variables(qp_run &r, double *x, double *y) {
  if (!x) return 0;
  if (const qp_state *s = qp_state_of(r.c.model, false); s && s->qpsub > 0)
    return calculate_gop_qp_row_variable(r.c.model, x, y);
  if (r.R)
    if (const qp_state *s = qp_state_of(r.R, false); s && s->qpsub > 0)
      return calculate_gop_qp_row_variable(r.R, x, y);
  return 0;
}

// Status handling after a solve of Q: rejected statuses (other than
// infeasible) end the path; else the point is completed, 8 and 2 become 1.
int settle_status(qp_run &r, int rc, bool *done) {
  int s = q_status(r);
  *done = false;
  if (!mult_slvsol_ok(s) && s != ZQ_STATUS_INFEASIBLE) {
    *done = true;
    return rc ? rc : kGopPathNotApplicable;
  }
  if (r.integer && r.Q->mipsol) {
    if (int e = row_variables(r, r.Q->mipsol->mip_x, r.Q->mipsol->mip_y)) return e;
  } else if (!r.integer && r.Q->sol) {
    if (int e = row_variables(r, r.Q->sol->x, r.Q->sol->y)) return e;
  }
  if (s == 8 || s == 2) {
    s = ZQ_STATUS_OPTIMAL;
    if (r.integer && r.Q->mipsol) r.Q->mipsol->MIPstatus = s;
    if (!r.integer && r.Q->sol) r.Q->sol->model_status = s;
  }
  if (r.c.status) *r.c.status = s;
  return 0;
}

// The model's own block and its global block from Q's block; the global
// block already holds Q's counters.
int copy_back(qp_run &r) {
  ZQmodel *m = r.c.model, *Q = r.Q;
  if (r.integer && Q->mipsol) {
    ZQfreeMIPSolutionMemory(m);
    if (int rc = ZQmipallocateSolution(m)) return rc;
    if (int rc = load_mipsol2mipsol(Q->mipsol, m->mipsol, Q->nvars, m->nvars)) return rc;
    if (int rc = load_mipsol2gop(m->mipsol, m->gopsol, m->nvars)) return rc;
    return reset_stat_gop2mip(m->gopsol, m->mipsol);
  }
  if (!r.integer && Q->sol) {
    ZQfreeSolutionMemory(m);
    if (int rc = ZQallocateSolution(m)) return rc;
    if (int rc = load_sol2sol(Q->sol, m->sol, Q->nvars, m->nvars, Q->ncons, m->ncons)) return rc;
    if (int rc = load_sol2gop(m->sol, m->gopsol, m->nvars)) return rc;
    return reset_stat_gop2sol(m->gopsol, m->sol);
  }
  return 0;
}

int fresh_global_block(ZQmodel *m) {
  gop_drop_solutions(m);
  return ZQgopallocateSolution(m);
}

// Q's MIP limits from the model's global limits.
int mip_limits(qp_run &r) {
  const GOPPam &g = *r.c.model->GOPPam_;
  ZQmodel *Q = r.Q;
  if (int rc = ZQsetModelDouParameter(Q, ZQ_DPARAM_MIP_TIMLIM, whole_seconds(g.gop_timlim)))
    return rc;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_MIP_BRANCH_LIMIT,
                                      static_cast<int>(g.gop_branch_limit)))
    return rc;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_LP_PRINTLEVEL, 0)) return rc;
  Q->cb_gop = r.c.model->cb_gop, Q->cb_gop_data = r.c.model->cb_gop_data;
  return 0;
}

// ---- class 2: convex QP ------------------------------------------------------------

int convex_once(qp_run &r) {
  ZQmodel *m = r.c.model, *Q = r.Q;
  const GOPPam &g = *m->GOPPam_;
  if (r.barrier)
    if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_IPM_NUM_THREADS, g.gop_num_threads)) return rc;
  if (r.integer) {
    m->model_type_override = kClassMIQP;
    if (int rc = mip_limits(r)) return rc;
    if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_MIP_TOPOPT,
                                        r.barrier ? ZQ_METHOD_BARRIER : ZQ_METHOD_NLP))
      return rc;
    int rc;
    {
      gop_mip_callback_scope cb(Q);
      rc = ZQsolveMIP(Q, r.c.status);
    }
    if (Q->mipsol) accum_mipsol2gopsol(Q->mipsol, m->gopsol);
    return rc;
  }
  m->model_type_override = kClassQP;
  if (int rc = ZQsetModelDouParameter(Q, ZQ_DPARAM_SOLVER_TIMLMT, whole_seconds(g.gop_timlim)))
    return rc;
  const int rc = ZQoptimize(Q, r.barrier ? ZQ_METHOD_BARRIER : ZQ_METHOD_NLP, r.c.status);
  if (Q->sol) accum_sol2gopsol(Q->sol, m->gopsol);
  return rc;
}

int solve_convex(qp_run &r) {
  gop_say(r.c, "\nSolving a convex QP problem\n");
  gop_trace(r.c, 152, "Solving a convex QP problem");
  if (int rc = fresh_global_block(r.c.model)) return rc;
  int rc = convex_once(r);
  if (rc == ZQERR_NUMERIC_INSTABILITY && r.barrier) {
    r.barrier = false;
    rc = convex_once(r);
  }
  if (rc == ZQERR_NUMERIC_INSTABILITY) return rc;
  bool done = false;
  if (int e = settle_status(r, rc, &done); done || e) return e;
  if (int e = copy_back(r)) return e;
  gop_say(r.c, "\nEnd Solving convex QP\n");
  gop_trace(r.c, 153, "End Solving convex QP ");
  gop_trace_result(r.c, "\t\t objective = %12.8f, status = %d \n");
  return rc;
}

// ---- class 3: conic program ---------------------------------------------------------

// The union's best solution (in Q's global block) becomes the model's.
int install_union(qp_run &r) {
  ZQmodel *m = r.c.model, *Q = r.Q;
  ZQgopsol *qg = Q->gopsol;
  if (mult_slvsol_ok(qg->GOPstatus) && qg->gop_x)
    if (int rc = row_variables(r, qg->gop_x, nullptr)) return rc;
  if (int rc = fresh_global_block(m)) return rc;
  if (int rc = load_gopsol2gopsol(qg, m->gopsol, m->nvars)) return rc;
  if (int rc = accum_gopsol2gopsol(qg, m->gopsol)) return rc;
  if (r.integer && Q->mipsol) {
    if (int rc = ZQmipallocateSolution(m)) return rc;
    if (int rc = load_mipsol2mipsol(Q->mipsol, m->mipsol, Q->nvars, m->nvars)) return rc;
    if (int rc = reset_stat_gop2mip(m->gopsol, m->mipsol)) return rc;
    for (int j = 0; j < m->nvars; ++j) m->mipsol->mip_x[j] = m->gopsol->gop_x[j];
    m->mipsol->MIPstatus = m->gopsol->GOPstatus;
  } else if (!r.integer && Q->sol) {
    if (int rc = ZQallocateSolution(m)) return rc;
    if (int rc = load_sol2sol(Q->sol, m->sol, Q->nvars, m->nvars, Q->ncons, m->ncons)) return rc;
    if (int rc = reset_stat_gop2sol(m->gopsol, m->sol)) return rc;
    for (int j = 0; j < m->nvars; ++j) m->sol->x[j] = m->gopsol->gop_x[j];
    m->sol->model_status = m->sol->primal_status = m->gopsol->GOPstatus;
  }
  if (r.c.status) *r.c.status = m->gopsol->GOPstatus;
  return 0;
}

int solve_union(qp_run &r, int nsplit) {
  if (nsplit > kMaxSplitVars) return kGopPathNotApplicable;
  ZQmodel *m = r.c.model, *Q = r.Q;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_MIP_PRINTLEVEL, 0)) return rc;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_LP_PRINTLEVEL, 0)) return rc;
  Q->cb_gop = m->cb_gop, Q->cb_gop_data = m->cb_gop_data;
  m->model_type_override = r.integer ? kClassMIConic : kClassConic;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_IPM_NUM_THREADS, m->GOPPam_->gop_num_threads))
    return rc;
  // The global limits of the enumeration are the model's.
  *Q->GOPPam_ = *m->GOPPam_;
  const int rc = ZQsolveGOP_subConic(Q, r.integer ? 1 : 0, r.c.status);
  const int s = Q->gopsol ? Q->gopsol->GOPstatus : ZQ_STATUS_UNKNOWN;
  const bool verdict = mult_slvsol_ok(s) || s == ZQ_STATUS_INFEASIBLE || s == ZQ_STATUS_UNBOUNDED;
  const bool limit = rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_GOP_BRANCH_LIMIT;
  if (!Q->gopsol || (!verdict && !limit)) return rc;
  // A time or iteration limit reached after an incumbent shows in the
  // statuses only; an enumeration the branch limit cut short proves nothing
  // and says so.
  if (const int irc = install_union(r)) return irc;
  if (rc == ZQERR_GOP_BRANCH_LIMIT) return rc;
  return verdict ? 0 : rc;
}

int solve_single_conic(qp_run &r) {
  ZQmodel *m = r.c.model, *Q = r.Q;
  const GOPPam &g = *m->GOPPam_;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_IPM_NUM_THREADS, g.gop_num_threads)) return rc;
  if (!r.integer) {
    m->model_type_override = kClassConic;
    if (int rc = ZQsetModelDouParameter(Q, ZQ_DPARAM_SOLVER_TIMLMT, whole_seconds(g.gop_timlim)))
      return rc;
    return ZQoptimize(Q, ZQ_METHOD_BARRIER, r.c.status);
  }
  m->model_type_override = kClassMIConic;
  if (int rc = mip_limits(r)) return rc;
  if (int rc = ZQsetModelIntParameter(Q, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER)) return rc;
  gop_mip_callback_scope cb(Q);
  return ZQsolveMIP(Q, r.c.status);
}

int end_conic(qp_run &r, int rc) {
  gop_say(r.c, "\nEnd Solving conic program\n");
  gop_trace(r.c, 156, "End Solving conic program ");
  gop_trace_result(r.c, "\t\t objective = %12.8f, status = %d \n");
  return rc;
}

// The perspective methods on an integer conic program that carries their data;
// *used when they answered (the result then sits in the model's MIP block).
int perspective_solve(qp_run &r, bool *used) {
  *used = false;
  ZQmodel *m = r.c.model;
  int persp = 0;
  model_get_int_param(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, &persp);
  const qp_state *st = qp_state_of(r.Q, false);
  if (!r.integer || persp != 1 || !st || !st->persp_mark) return 0;
  const int rc = ZQoptimizeMIQP_PR(m, r.Q, r.c.status);
  if (rc == ZQERR_NUMERIC_INSTABILITY) return 0;
  *used = true;
  ZQgopdeleteSolution(&m->gopsol);
  if (m->mipsol) {
    if (int e = ZQgopallocateSolution(m)) return e;
    if (int e = load_mipsol2gop(m->mipsol, m->gopsol, m->nvars)) return e;
  }
  return rc;
}

int solve_conic(qp_run &r) {
  const qp_state *st = qp_state_of(r.Q, false);
  const int nsplit = st ? st->nunion : 0;
  const char *what = nsplit > 0 ? "Solving union of conic problems" : "Solving a conic problem";
  gop_say(r.c, "\n%s\n", what);
  gop_trace(r.c, 154, "%s", what);
  if (nsplit > 0) return solve_union(r, nsplit);
  bool used = false;
  int rc = perspective_solve(r, &used);
  if (used) return end_conic(r, rc);
  rc = solve_single_conic(r);
  bool done = false;
  if (int e = settle_status(r, rc, &done); done || e) return e;
  if (int e = fresh_global_block(r.c.model)) return e;
  if (r.integer && r.Q->mipsol) accum_mipsol2gopsol(r.Q->mipsol, r.c.model->gopsol);
  if (!r.integer && r.Q->sol) accum_sol2gopsol(r.Q->sol, r.c.model->gopsol);
  if (int e = copy_back(r)) return e;
  return end_conic(r, rc);
}

// ---- class 0: nonconvex QP ------------------------------------------------------------

// The linearizable path once, never nested: ZQ_IPARAM_GOP_LINEARZ is 0 during it.
int linearizable_fallback(qp_run &r) {
  ZQmodel *m = r.c.model;
  int &level = m->GOPPam_->gop_linearz;
  if (level != -1) return kGopPathNotApplicable;
  level = 0;
  const int rc = ZQsolveGOP_LNZ(m, r.c.status, r.c.trace, r.c.print);
  level = -1;
  return rc == kGopNotLinear ? kGopPathNotApplicable : rc;
}

// A limit that stopped the quadratic box search: its incumbent and bound
// still become the model's, and the limit is passed on.
bool box_search_limit(int rc) {
  return rc == ZQERR_GOP_BRANCH_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_ITER_LIMIT ||
         rc == ZQERR_USER_INTERRUPT || rc == ZQERR_SOL_LIMIT;
}

int solve_nonconvex(qp_run &r) {
  ZQmodel *m = r.c.model;
  if (r.Q && r.Q->nqc_nnz > 0 && r.Q->nPOSD > 0) {
    gop_say(r.c, "\nNOT SUPPORT NON-CONVEX QC\n");
    return kGopPathNotApplicable;
  }
  int method = m->GOPPam_->gop_quad_method;
  if (method == 0) return linearizable_fallback(r);
  if (r.Q) ZQdeleteModel(&r.Q);
  // The quadratic data live on the model itself, or on its quadratic copy.
  const int rc2 = gopquadsub2(&r.Q, r.R ? r.R : m);
  if (rc2) return rc2;
  if (r.Q && r.Q->GOPPam_) *r.Q->GOPPam_ = *m->GOPPam_;
  if (method == kQuadAuto)
    if (int rc = gop_check_quad_method(r.Q, &method)) return rc;
  if (method != kQuadBoxSearch) return linearizable_fallback(r);
  gop_trace(r.c, 157, "Solving a nonconvex QP by the quadratic box search");
  const int rc = ZQsolveGOPQuad(r.Q, nullptr);
  if (rc && !box_search_limit(rc)) return rc;
  if (int e = gop_qp_row_sol(m, r.Q)) return e;
  if (int e = gop_load_sol(m, r.Q, r.integer ? 1 : 0)) return e;
  return rc;
}

bool relaxed_rows_empty(const ZQmodel *m) {
  if (!m->instr) return true;
  return atomize_relaxed_rows(*m->instr, 0).empty() && atomize_relaxed_rows(*m->instr, 1).empty();
}

int dispatch(qp_run &r) {
  switch (r.cls) {
    case QP_CLASS_CONVEX: return r.Q ? solve_convex(r) : kGopPathNotApplicable;
    case QP_CLASS_CONIC: return r.Q ? solve_conic(r) : kGopPathNotApplicable;
    case QP_CLASS_INFEASIBLE: return gop_mark_infeasible(r.c, r.integer);
    case QP_CLASS_NONE:
      return relaxed_rows_empty(r.c.model) ? solve_nonconvex(r) : kGopPathNotApplicable;
    default: return kGopPathNotApplicable;
  }
}

}  // namespace

int ZQsolveGOP_QP(ZQmodel *model, int *status, FILE *trace, int print) {
  gop_call c{model, status, trace, print};
  const bool integer = gop_integer_model(model);
  if (direct_attempt_applies(model, integer)) {
    const int rc = barrier_solve(c, integer);
    if (rc != ZQERR_NOT_CONVEX) return install_convex(c, integer, rc);
  }
  qp_run r{c, integer};
  if (int rc = presolve(r)) return rc;
  return dispatch(r);
}
