// ZQsolveGOP, the exported entry of the global solver. It reads the
// print-level word, tries the cheap exact classes in a fixed order (conic
// reformulation, convex, linear, linear-fractional, linearizable, quadratic)
// and hands every other model to the general search on a derived model
// built by the relaxation driver; around that it runs the optional model
// reduction and its restore, fills the gap and time fields of the global
// block and prints the closing summary.
#include <algorithm>
#include <cmath>
#include <new>

#include "model/model_access.h"
#include "env/subsystem_hooks.h"
#include "global/atomize/reform.h"
#include "global/bnb/gop.h"
#include "global/conic/conic.h"
#include "global/entry/entry.h"
#include "global/relax/relax_frame.h"
#include "instruct/instruct.h"
#include "instruct/load_state.h"
#include "instruct/opcode_classes.h"
#include "global/rewrite/row_rewrite.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kPreReduce = 1;        // prelevel bit: model reduction
constexpr int kPreQuadratic = 2;     // prelevel bit: the quadratic path
constexpr int kReduceNone = 13, kReduceBuilt = 14, kReduceInfeasible = 3;

struct gop_solve {
  gop_call c;                 // the call as the paths see it (model = working model)
  ZQmodel *model;             // the model passed in
  ZQmodel *derived = nullptr; // the model of the general search
  bool integer = false;       // integer model, decided once on entry
  int reduce = kReduceNone;   // reduction status
  bool searched = false;      // the general search ran (duals may follow)
  lt_time start{};
};

// The conic route with the global limits in force; *done when it answered.
int conic_route(gop_solve &s, bool *done) {
  ZQmodel *m = s.model;
  const GOPPam &g = *m->GOPPam_;
  int nlp_pl = 0;
  model_get_int_param(m, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp_pl);
  gop_int_scope pl(m, ZQ_IPARAM_NLP_PRINTLEVEL, g.gop_printlevel >= 1 ? std::max(nlp_pl, 1) : nlp_pl);
  gop_int_scope th(m, ZQ_IPARAM_IPM_NUM_THREADS, g.gop_num_threads);
  gop_dou_scope tl(m, s.integer ? ZQ_DPARAM_MIP_TIMLIM : ZQ_DPARAM_SOLVER_TIMLMT, g.gop_timlim);
  int conic = 0, rc;
  if (s.integer) {
    gop_int_scope bl(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, static_cast<int>(g.gop_branch_limit));
    gop_mip_callback_scope cb(m);
    rc = ZQconicSolve(m, &conic);
  } else {
    rc = ZQconicSolve(m, &conic);
  }
  *done = rc != 0 || conic != 0;
  if (rc || !conic) return rc;
  if (s.c.status) *s.c.status = conic;
  return gop_load_gopsol(m, s.integer, nullptr);
}

int mark_infeasible(gop_solve &s) { return gop_mark_infeasible(s.c, s.integer); }

// 2038 for a black-box evaluator or an operator the search cannot bound.
int support_check(ZQmodel *w) {
  if (w->cb_funcalc && w->cb_funcalc != reinterpret_cast<void *>(&ZQFuncalcNLPCode))
    return ZQERR_GOP_FUNC_NOT_SUPPORTED;
  if (const instr_load_state *ls = w->instr_load)
    for (int k = 0; k < ls->nlfunc_count; ++k)
      if (!gop_func_support(ls->nlfunc_list[k])) return ZQERR_GOP_FUNC_NOT_SUPPORTED;
  return 0;
}

// Whether the linearizable path is tried: always at ZQ_IPARAM_GOP_LINEARZ 1,
// never at 0; at -1 (the initial value) for a model loaded without quadratic
// terms whose operators all have a mixed-integer linear form (for an integer
// model also products, powers, squares and quotients).
bool linearizable(const gop_solve &s, ZQmodel *w) {
  const int level = s.model->GOPPam_->gop_linearz;
  if (level == 0) return false;
  if (level > 0) return true;
  if (s.model->nqc_nnz > 0) return false;
  const instr_load_state *ls = w->instr_load;
  if (!ls) return true;
  for (int k = 0; k < ls->nlfunc_count; ++k) {
    const int op = ls->nlfunc_list[k];
    const bool integer_op =
        op == EP_MULTIPLY || op == EP_POWER || op == EP_SQR || op == EP_DIVIDE;
    if (!mult_lgnlpf_ok(op) && !(s.integer && integer_op)) return false;
  }
  return true;
}

// The general search on a derived model; its result lands in the working model.
int general_search(gop_solve &s) {
  ZQmodel *w = s.c.model;
  if (int rc = setup_relax_model(&s.derived, w, 0)) return rc;
  if (int rc = ZQdoModelInstructionMagic(s.derived)) return rc;
  gop_trace(s.c, 41, "Continue ZQsolvGOP_main()");
  s.searched = true;
  s.derived->cb_gop = w->cb_gop, s.derived->cb_gop_data = w->cb_gop_data;
  s.derived->cb_log = w->cb_log, s.derived->cb_log_data = w->cb_log_data;
  s.derived->cb_log_dispatch = w->cb_log_dispatch;
  // The search's worker count falls back on the model's thread count.
  int threads = 1;
  if (model_get_int_param(w, ZQ_IPARAM_NUM_THREADS, &threads) == 0)
    ZQsetModelIntParameter(s.derived, ZQ_IPARAM_NUM_THREADS, threads);
  int rc = ZQsolveGOP_block(s.derived, s.c.status);
  if (s.derived != w && s.derived->gopsol) {
    load_model2model_sol(s.derived, w, s.integer, -1);
    if (s.derived->mipsol && !s.derived->sol && !w->sol) {
      if (int a = ZQallocateSolution(w)) return rc ? rc : a;
      load_mipsol2sol(s.derived->mipsol, w->sol, s.derived->nvars, w->nvars, w->ncons);
    }
    ZQgopdeleteSolution(&w->gopsol);
    w->gopsol = s.derived->gopsol;
    s.derived->gopsol = nullptr;
  }
  if (w->gopsol) {
    if (s.integer && w->mipsol) reset_stat_gop2mip(w->gopsol, w->mipsol);
    else if (w->sol) reset_stat_gop2sol(w->gopsol, w->sol);
  }
  gop_trace(s.c, 42, "End Solving NLP, errorcode = %d", rc);
  gop_trace_result(s.c, "\t\t objective = %12.8e, status = %d \n");
  return rc;
}

// The class tests after the conic route; *early when a path's error is final.
int dispatch(gop_solve &s, bool *early) {
  ZQmodel *m = s.model;
  if (gop_nonlinear_model(m)) {
    ZQmodelConvexCheck(m);
    if (m->NLPPam_->nlp_convex_flag && (!s.integer || !m->GOPPam_->gop_cminlp)) {
      const int rc = ZQsolveGOP_NLP(m, s.c.status, s.c.trace, s.c.print);
      *early = rc != 0;
      return rc;
    }
  }
  if (m->GOPPam_->gop_prelevel & kPreReduce) {
    gop_trace(s.c, 20, "Perform model reduction");
    gop_say(s.c, "\nPerform model reduction\n");
    ZQmodel *w = nullptr;
    if (int rc = ZQmodelReduction(&w, m, &s.reduce)) return rc;
    if (s.reduce == kReduceInfeasible) return mark_infeasible(s);
    if (s.reduce == kReduceBuilt && w) s.c.model = w;
  }
  ZQmodel *w = s.c.model;
  if (int rc = support_check(w)) return rc;
  if (!gop_nonlinear_model(w)) {
    const int rc = ZQsolveGOP_LP(w, s.c.status, s.c.trace, s.c.print);
    *early = rc != 0;
    return rc;
  }
  int rc = ZQsolveGOP_LFP(w, s.c.status, s.c.trace, s.c.print);
  if (rc != kGopPathNotApplicable) return rc;
  if (!w->instr || !w->has_instructions) {
    if (int e = ZQloadData2Inst(w)) return e;
    if (!w->instr) {
      *early = true;
      return ZQERR_INSTRUCT_NOT_LOADED;
    }
  }
  gop_trace(s.c, 30, "Check if completely linearizable");
  if (linearizable(s, w)) {
    rc = ZQsolveGOP_LNZ(w, s.c.status, s.c.trace, s.c.print);
    if (rc != kGopNotLinear) return rc;
  }
  gop_trace(s.c, 31, "Check QP if convex or SOC");
  int quadchk = 1;
  model_get_int_param(w, ZQ_IPARAM_NLP_QUADCHK, &quadchk);
  if ((w->GOPPam_->gop_quadmd || quadchk) && (w->GOPPam_->gop_prelevel & kPreQuadratic)) {
    rc = ZQsolveGOP_QP(w, s.c.status, s.c.trace, s.c.print);
    if (rc != kGopPathNotApplicable) return rc;
  }
  return general_search(s);
}

void fill_gap_and_time(gop_solve &s) {
  ZQgopsol *g = s.model->gopsol;
  if (!g) return;
  const double d = std::fabs(g->gop_bestbound - g->gop_obj);
  g->gop_abs_gap = std::min(d, 1e30);
  g->gop_rel_gap =
      std::min(d / std::max({1.0, std::fabs(g->gop_bestbound), std::fabs(g->gop_obj)}), 1.0);
  g->tot_time = std::round(get_time_used(s.start) * 100.0) / 100.0;
}

int finish(gop_solve &s, int rc, bool early) {
  if (!early) fill_gap_and_time(s);
  if (s.reduce == kReduceBuilt && s.c.model != s.model) {
    const int r = ZQrestoreSolution(s.c.model, s.model);
    if (!rc) rc = r;
    ZQdeleteModel(&s.c.model);
  }
  if (s.derived && s.derived != s.model) ZQdeleteModel(&s.derived);
  ZQmodel *m = s.model;
  if (!early && !rc && s.searched && m->gopsol && gop_status_accepted(m->gopsol->GOPstatus) &&
      m->SolverPam_->solver_dualsol)
    gop_calcDualSolution(m);
  if (s.c.status && m->gopsol) *s.c.status = m->gopsol->GOPstatus;
  if (!early && (s.c.print & kGopPrintLog) && m->cb_log && m->gopsol) ZQI_DispSolStatsGOP(m);
  if (s.c.trace) std::fclose(s.c.trace);
  return rc;
}

int solve(ZQmodel *model, int *status) {
  gop_solve s{{model, status, nullptr, model->GOPPam_->gop_printlevel}, model};
  s.start = lt_get_cputime();
  const bool interrupted = ZQcheckctrlc() != 0;
  ZQresetctrlc();
  if (interrupted) return finish(s, ZQERR_USER_INTERRUPT, false);
  if (s.c.print >= 1) s.c.print |= kGopPrintLog;
  gop_say(s.c, "\nStart ZQsolveGOP\n");
  if (!model->prof_regions) ZQIprofNew(model);
  s.c.trace = gop_open_trace(s.c.print);
  s.integer = gop_integer_model(model);
  bool early = false, conic_done = false;
  int rc = 0;
  if (model->GOPPam_->gop_conic_reform && model->nqc_nnz == 0) rc = conic_route(s, &conic_done);
  if (!conic_done) rc = dispatch(s, &early);
  return finish(s, rc, early);
}

}  // namespace

ZQ_API int ZQsolveGOP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return solve(model, status);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
