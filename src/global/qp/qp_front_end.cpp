// The quadratic front end: solves a model with quadratic terms, cones or
// semidefinite blocks, with or without integer columns. It first tries the
// barrier on the model as loaded; when the model is not convex (or is an
// integer model steered to the perspective methods) it reformulates it into
// a linear, convex-quadratic or conic sub-model, solves that with the
// matching solver and hands the solution back to the model's own block,
// completing the columns the reformulation eliminated.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/qp/miqp.h"
#include "global/qp/qp.h"
#include "model/side_records.h"
#include "mip/data/ipdata.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kTypeConic = 12, kTypeMIConic = 17, kTypeQP = 20, kTypeMIQP = 22;

// State of one call, handed from stage to stage. The model belongs to the caller; sub is built by
// gopquadsub and deleted in ZQoptimizeQP_internal, so a stage may return early without releasing
// it. status may be null, hence the checks before this code writes it.
struct fe_call {
  ZQmodel *model;
  ZQmodel *sub = nullptr;
  int *status;
  bool integer = false;
  // Stays 0 until run sets it after the first barrier attempt, so say prints nothing before that
  // point.
  int h = 0;                 // print level of the call
  lt_time start{};
  int ipm2grg = 0;
  int cls = 0;
  bool pr_result = false;    // method PR left the result in the model's own block
};

void say(const fe_call &c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const fe_call &c, const char *fmt, ...) {
  if (!c.model->cb_log || c.h < 1) return;
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);  // bounded formatting
  va_end(ap);
  c.model->cb_log(c.model, line, c.model->cb_log_data);
}

int get_i(ZQmodel *m, int id, int *v) { return model_get_int_param(m, id, v); }

// Sets an integer parameter for the life of the scope and restores it.
struct int_param_scope {
  ZQmodel *m;
  int id, old = 0;
  bool set = false;
  int rc = 0;
  // The old value is read before the new one is written. If either call fails, rc holds the error
  // and set stays false, so the destructor does not write back a value that was never replaced.
  int_param_scope(ZQmodel *model, int pid, int value) : m(model), id(pid) {
    rc = get_i(m, id, &old);
    if (!rc) rc = ZQsetModelIntParameter(m, id, value);
    set = rc == 0;
  }
  ~int_param_scope() {
    if (set) ZQsetModelIntParameter(m, id, old);
  }
};

struct dou_param_scope {
  ZQmodel *m;
  int id;
  double old = 0;
  bool set = false;
  dou_param_scope(ZQmodel *model, int pid, double value) : m(model), id(pid) {
    set = model_get_dou_param(m, id, &old) == 0 && ZQsetModelDouParameter(m, id, value) == 0;
  }
  ~dou_param_scope() {
    if (set) ZQsetModelDouParameter(m, id, old);
  }
};

// Takes the smaller of the owner's solver limit and the target's MIP limit, where a value of 0 or
// less means no limit. With S = 60, a T of 100 gives 60, a T of 0 also gives 60, and a T of 20
// stays 20.
double capped_time(ZQmodel *owner, ZQmodel *target) {
  double S = -1, T = -1;
  model_get_dou_param(owner, ZQ_DPARAM_SOLVER_TIMLMT, &S);
  model_get_dou_param(target, ZQ_DPARAM_MIP_TIMLIM, &T);
  if (S > 0) T = T > 0 ? std::min(T, S) : S;
  return T;
}

// Carries the owner's NLP iteration limit over to the target's barrier. A limit of 0 or less
// changes nothing, and a positive barrier limit already on the target can be lowered but not
// raised: L = 50 turns 200 into 50 and leaves 30 alone.
void cap_ipm_iterations(ZQmodel *owner, ZQmodel *target) {
  double L = -1;
  int I = -1;
  model_get_dou_param(owner, ZQ_DPARAM_NLP_ITRLMT, &L);
  if (L <= 0 || get_i(target, ZQ_IPARAM_IPM_MAX_ITERATIONS, &I)) return;
  const int l = static_cast<int>(L);
  ZQsetModelIntParameter(target, ZQ_IPARAM_IPM_MAX_ITERATIONS, I > 0 ? std::min(I, l) : l);
}

bool acceptable(int s) { return gop_status_accepted(s); }

// The barrier on the model as loaded (integer: barrier relaxations in the tree).
int barrier_attempt(fe_call &c) {
  if (c.integer) {
    // The scope must outlive the solve: it makes the tree use the barrier for its relaxations and
    // restores the caller's setting on return. Solving with the old setting would not be the
    // attempt asked for, so a failed set ends it.
    int_param_scope top(c.model, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER);
    if (top.rc) return top.rc;
    return ZQsolveMIP(c.model, c.status);
  }
  return ZQoptimize(c.model, ZQ_METHOD_BARRIER, c.status);
}

// Both settings are put back once the solve has returned, which matters because m is usually the
// caller's own model.
int solve_mip_on(fe_call &c, ZQmodel *m) {
  dou_param_scope tl(m, ZQ_DPARAM_MIP_TIMLIM, capped_time(c.model, m));
  int_param_scope pl(m, ZQ_IPARAM_MIP_PRINTLEVEL, c.h);
  return ZQsolveMIP(m, c.status);
}

// Linear model, or cones and semidefinite blocks without quadratic terms.
int solve_linear(fe_call &c) {
  ZQmodel *m = c.model;
  // Cones and semidefinite blocks force the barrier, in the tree as well as for a continuous
  // model; a purely linear model leaves the choice of method open. The solve runs on the model
  // itself, so no hand_back follows.
  const bool conic = m->ncone_nnz > 0 || m->nPOSD > 0;
  if (c.integer) {
    say(c, "\nSolving MILP...\n");
    if (conic) {
      int_param_scope top(m, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER);
      return solve_mip_on(c, m);
    }
    return solve_mip_on(c, m);
  }
  say(c, "\nSolving LP...\n");
  int_param_scope pl(m, ZQ_IPARAM_LP_PRINTLEVEL, c.h);
  return ZQoptimize(m, conic ? ZQ_METHOD_BARRIER : ZQ_METHOD_FREE, c.status);
}

// Copies the sub-model's block into the model's (step of every sub-model solve).
int hand_back(fe_call &c, int s, int e, bool convert, bool add_counters) {
  // s is the status the solve ended with and e its return code. convert lets near-final statuses
  // count as optimal. add_counters is for callers that have not prepared the model's block: it is
  // then allocated afresh and the sub-model's counters are added here. solve_convex passes false
  // because it has done both already, and a second addition would count the work twice.
  ZQmodel *m = c.model, *sub = c.sub;
  if (acceptable(s) || s == ZQ_STATUS_INFEASIBLE) {
    qp_state *st = qp_state_of(m, false);
    // Columns eliminated by the reformulation are completed on the sub-model's arrays before these
    // are copied, so the copy below carries finished values. A result of method PR already sits in
    // the model's block and skips this.
    if (st && st->qpsub > 0 && !c.pr_result) {
      if (c.integer && sub->mipsol && sub->mipsol->mip_x) {
        if (int rc = calculate_gop_qp_row_variable(m, sub->mipsol->mip_x, sub->mipsol->mip_y)) return rc;
      } else if (!c.integer && sub->sol && sub->sol->x) {
        if (int rc = calculate_gop_qp_row_variable(m, sub->sol->x, sub->sol->y)) return rc;
      }
    }
    // Statuses 8 and 2 become optimal in the sub-model's block too, not just in s, because the
    // block is what gets copied to the model.
    if (convert && (s == 8 || s == 2)) {
      s = ZQ_STATUS_OPTIMAL;
      if (c.integer && sub->mipsol) sub->mipsol->MIPstatus = s;
      if (!c.integer && sub->sol) sub->sol->model_status = s;
    }
    if (c.status) *c.status = s;
    if (c.pr_result) {
      m->mipsol->tot_time = get_ltime_used(c.start);
    } else if (c.integer && sub->mipsol) {
      if (add_counters) {
        ZQfreeMIPSolutionMemory(m);
        if (int rc = ZQmipallocateSolution(m)) return rc;
      }
      if (int rc = load_mipsol2mipsol(sub->mipsol, m->mipsol, sub->nvars, m->nvars)) return rc;
      if (add_counters) accum_mipsol2mipsol(sub->mipsol, m->mipsol);
      m->mipsol->tot_time = get_ltime_used(c.start);
    } else if (!c.integer && sub->sol) {
      if (add_counters) {
        ZQdeleteSolution(&m->sol);
        if (int rc = ZQallocateSolution(m)) return rc;
      }
      if (int rc = load_sol2sol(sub->sol, m->sol, sub->nvars, m->nvars, sub->ncons, m->ncons))
        return rc;
      if (add_counters) accum_sol2sol(sub->sol, m->sol);
      m->sol->solve_time = get_ltime_used(c.start);
    }
    if (m->cb_log && c.h >= 1) {
      say(c, "\n");
      const int rc = c.integer ? ZQI_DispSolStatsMIP(m) : ZQI_DispSolStatsLP(m);
      if (rc) return rc;
    }
    return e;
  }
  // Without an accepted or infeasible status nothing is copied. A solver that returned 0 all the
  // same is reported as numerically unstable, so the caller does not take a missing solution for
  // success.
  if (c.status) *c.status = s;
  return e ? e : ZQERR_NUMERIC_INSTABILITY;
}

// Reads the status from the block that holds the result, since the continuous sub-model solves are
// given no status pointer. A missing block counts as unknown, which hand_back treats as a failure
// unless the status is accepted.
int sub_status(const fe_call &c) {
  if (c.pr_result) return c.model->mipsol->MIPstatus;
  if (c.integer) return c.sub->mipsol ? c.sub->mipsol->MIPstatus : ZQ_STATUS_UNKNOWN;
  return c.sub->sol ? c.sub->sol->model_status : ZQ_STATUS_UNKNOWN;
}

// Runs one attempt on the convex sub-model, by barrier or by NLP solver. The type override is
// written on the caller's model, while the print, method and time settings go to the sub-model and
// need no restoring because it is deleted after the call.
int convex_once(fe_call &c, bool barrier) {
  ZQmodel *m = c.model, *s = c.sub;
  if (!c.integer) {
    m->model_type_override = kTypeQP;
    int rc;
    if (barrier) {
      say(c, "\nSolving convex QP with barrier solver...\n");
      cap_ipm_iterations(m, s);
      ZQsetModelIntParameter(s, ZQ_IPARAM_LP_PRINTLEVEL, c.h);
      rc = ZQoptimize(s, ZQ_METHOD_BARRIER, nullptr);
    } else {
      say(c, "\nSolving convex QP with NLP solver...\n");
      int meth = ZQ_NMETHOD_CONOPT;
      get_i(m, ZQ_IPARAM_NLP_SOLVER, &meth);
      ZQsetModelIntParameter(s, ZQ_IPARAM_NLP_PRINTLEVEL, c.h);
      rc = ZQoptimize(s, meth, nullptr);
    }
    // Counters are added after every attempt, successful or not, so a barrier run that fails still
    // shows in the totals of the NLP run that replaces it.
    if (s->sol && m->sol) accum_sol2sol(s->sol, m->sol);
    return rc;
  }
  m->model_type_override = kTypeMIQP;
  ZQsetModelIntParameter(s, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  say(c, barrier ? "\nSolving convex MIQP with barrier solver...\n"
                 : "\nSolving convex MIQP with NLP solver...\n");
  if (int rc = ZQsetModelIntParameter(s, ZQ_IPARAM_MIP_TOPOPT,
                                      barrier ? ZQ_METHOD_BARRIER : ZQ_METHOD_NLP))
    return rc;
  ZQsetModelDouParameter(s, ZQ_DPARAM_MIP_TIMLIM, capped_time(m, s));
  ZQsetModelIntParameter(s, ZQ_IPARAM_MIP_PRINTLEVEL, c.h);
  const int rc = ZQsolveMIP(s, c.status);
  if (s->mipsol && m->mipsol) accum_mipsol2mipsol(s->mipsol, m->mipsol);
  return rc;
}

// The model's block is emptied and allocated before the first attempt, because convex_once adds
// counters only to a block that exists.
int solve_convex(fe_call &c) {
  ZQmodel *m = c.model;
  if (c.integer) {
    ZQfreeMIPSolutionMemory(m);
    if (int rc = ZQmipallocateSolution(m)) return rc;
  } else {
    ZQdeleteSolution(&m->sol);
    if (int rc = ZQallocateSolution(m)) return rc;
  }
  int e = convex_once(c, true);
  // Only numerical trouble earns a second attempt, and only when the parameter allows it. Other
  // errors go to hand_back unchanged.
  if (e == ZQERR_NUMERIC_INSTABILITY && c.ipm2grg) {
    say(c, "\n Numerical error with barrier method, switching to NLP solver for convex QP\n");
    e = convex_once(c, false);
  }
  return hand_back(c, sub_status(c), e, true, false);
}

// The mixed-integer conic sub-model: the perspective methods when the
// reformulation prepared them, else (or when they do not apply) the MIP solver.
int solve_miconic(fe_call &c) {
  ZQmodel *m = c.model, *s = c.sub;
  int persp = 1;
  get_i(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, &persp);
  qp_state *st = qp_state_of(s, false);
  // Method PR writes into the caller's model rather than the sub-model. pr_result records this so
  // that sub_status reads the right block and hand_back does not overwrite it. Numerical trouble
  // or a missing block falls through to the plain MIP solve.
  if (persp == 1 && st && st->persp_mark) {
    const int e = ZQoptimizeMIQP_PR(m, s, c.status);
    if (e != ZQERR_NUMERIC_INSTABILITY && m->mipsol) {
      c.pr_result = true;
      return e;
    }
  }
  // Method PC leaves its result in the sub-model, so the usual copy in hand_back applies and
  // pr_result stays false.
  if (persp == 2 && s->persp_data && s->persp_data->count > 0) {
    const int e = ZQoptimizeMIQP_PC(m, s, c.status);
    if (e != ZQERR_NUMERIC_INSTABILITY && s->mipsol) return e;
  }
  return ZQsolveMIP(s, c.status);
}

int solve_conic(fe_call &c) {
  ZQmodel *m = c.model, *s = c.sub;
  int e;
  if (c.integer) {
    say(c, "\nSolving MICONIC with conic solver...\n");
    m->model_type_override = kTypeMIConic;
    ZQsetModelIntParameter(s, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    if (int rc = ZQsetModelIntParameter(s, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER)) return rc;
    ZQsetModelDouParameter(s, ZQ_DPARAM_MIP_TIMLIM, capped_time(m, s));
    ZQsetModelIntParameter(s, ZQ_IPARAM_MIP_PRINTLEVEL, c.h);
    e = solve_miconic(c);
  } else {
    say(c, "\nSolving Conic model with conic solver...\n");
    m->model_type_override = kTypeConic;
    cap_ipm_iterations(m, s);
    ZQsetModelIntParameter(s, ZQ_IPARAM_LP_PRINTLEVEL, c.h);
    e = ZQoptimize(s, ZQ_METHOD_BARRIER, nullptr);
  }
  // The code to return is fixed before the dual step, which therefore cannot change the outcome of
  // the solve.
  const int rc = hand_back(c, sub_status(c), e, false, true);
  int dual = 0;
  get_i(m, ZQ_IPARAM_SOLVER_DUALSOL, &dual);
  if (dual) {
    say(c, "\nCalc Dual Solution... ");
    const double t0 = ZQgetTic();
    qp_dual_solution_hook(m);
    say(c, "(%.2f secs)\n", ZQgetTic() - t0);
  }
  return rc;
}

// No solver runs here. An existing block is kept and only its status is set, a missing one is
// allocated to carry it. The return is 0 because infeasibility is a result, not an error.
int solve_infeasible(fe_call &c) {
  ZQmodel *m = c.model;
  if (c.integer) {
    if (!m->mipsol)
      if (int rc = ZQmipallocateSolution(m)) return rc;
    m->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
    if (m->cb_log && c.h >= 1) ZQI_DispSolStatsMIP(m);
  } else {
    if (!m->sol)
      if (int rc = ZQallocateSolution(m)) return rc;
    m->sol->model_status = ZQ_STATUS_INFEASIBLE;
    if (m->cb_log && c.h >= 1) ZQI_DispSolStatsLP(m);
  }
  if (c.status) *c.status = ZQ_STATUS_INFEASIBLE;
  return 0;
}

int solve_general(fe_call &c) {
  ZQmodel *m = c.model;
  if (m->nqc_nnz > 0) {
    int rc;
    {
      // The switch to the NLP solver is held at 0 for this attempt alone. The inner braces restore
      // it before the code below goes on.
      int_param_scope grg(m, ZQ_IPARAM_NLP_IPM2GRG, 0);
      rc = barrier_attempt(c);
    }
    // Anything but a report of non-convexity is final, success and other errors alike; only a
    // non-convex model goes on to the general solvers.
    if (rc != ZQERR_NOT_CONVEX) {
      m->model_type_override = c.integer ? kTypeMIQP : kTypeQP;
      return rc;
    }
  }
  if (m->nqc_nnz != 0 && (m->nPOSD > 0 || m->ncone_nnz > 0)) {
    say(c, "\nNOT SUPPORT NON-CONVEX QC\n");
    return ZQERR_NOT_SUPPORTED;
  }
  if (c.integer) {
    say(c, "\nSolving MINLP...\n");
    return solve_mip_on(c, m);
  }
  say(c, "\nSolving NLP...\n");
  int meth = ZQ_NMETHOD_CONOPT;
  get_i(m, ZQ_IPARAM_NLP_SOLVER, &meth);
  int_param_scope pl(m, ZQ_IPARAM_NLP_PRINTLEVEL, c.h);
  return ZQoptimize(m, meth, c.status);
}

// The most talkative of the print levels wins. The MIP level is consulted only for integer models.
int print_level(fe_call &c) {
  int a = 0, b = 0, d = 0;
  get_i(c.model, ZQ_IPARAM_LP_PRINTLEVEL, &a);
  get_i(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, &b);
  if (c.integer) get_i(c.model, ZQ_IPARAM_MIP_PRINTLEVEL, &d);
  return std::max(a, std::max(b, d));
}

int run(fe_call &c) {
  ZQmodel *m = c.model;
  c.start = lt_get_cputime();
  get_i(m, ZQ_IPARAM_NLP_IPM2GRG, &c.ipm2grg);
  // Sets and semi-continuous columns need the tree as much as integer columns do, so one of any
  // kind makes the call an integer one.
  c.integer = ipdata_count_ints(m) >= 1 || m->nsets >= 1 || m->nsc >= 1;
  int persp = 1;
  get_i(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, &persp);
  // Reformulation is skipped when the barrier can take the model as it stands. Integer or
  // semi-continuous columns pass only with the perspective methods off, since these need the
  // reformulated model. A model with sets alone still qualifies, because the test looks at the
  // columns and not at c.integer.
  if (m->nqc_nnz != 0 && m->nPOSD == 0 && m->ncone_nnz == 0 &&
      (persp == 0 || (ipdata_count_ints(m) == 0 && m->nsc <= 0))) {
    const int rc = barrier_attempt(c);
    if (rc != ZQERR_NOT_CONVEX) {
      m->model_type_override = c.integer ? kTypeMIQP : kTypeQP;
      return rc;
    }
  }
  c.h = print_level(c);
  say(c, "\nReformulating QP...\n");
  const double t0 = ZQgetTic();
  // A model without quadratic terms keeps this class, so gopquadsub is not called and sub stays
  // null.
  c.cls = QP_CLASS_LINEAR;
  if (m->nqc_nnz > 0)
    if (int rc = gopquadsub(&c.sub, m, &c.cls)) return rc;
  say(c, "\nEnd QP reformulation (%.2f secs)\n", ZQgetTic() - t0);
  switch (c.cls) {
    case QP_CLASS_LINEAR: return solve_linear(c);
    case QP_CLASS_CONVEX: return solve_convex(c);
    case QP_CLASS_CONIC: {
      qp_state *st = c.sub ? qp_state_of(c.sub, false) : nullptr;
      // A union of conic problems is not solved here. The sub-model is dropped and the general
      // path works on the caller's model instead.
      if (st && st->nunion > 0) {
        say(c, "\nUnion of conic problems, USE -gop option\n");
        say(c, "\nProceed with NLP solver\n");
        ZQdeleteModel(&c.sub);
        return solve_general(c);
      }
      return solve_conic(c);
    }
    case QP_CLASS_INFEASIBLE: return solve_infeasible(c);
    default: return solve_general(c);
  }
}

}  // namespace

int qp_dual_solution_hook(ZQmodel *) { return 0; }

int ZQoptimizeQP_internal(ZQmodel *model, int *status) {
  fe_call c{model, nullptr, status};
  int rc;
  try {
    rc = run(c);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Reached after errors and caught allocation failures too, which is what lets the stages return
  // without cleaning up.
  if (c.sub) ZQdeleteModel(&c.sub);
  return rc;
}

extern "C" ZQ_API int ZQoptimizeQP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return ZQoptimizeQP_internal(model, status);
}
