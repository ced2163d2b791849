// The convex path of the global entry: a model the convexity check declared
// convex is solved by the local solvers, since a local optimum of a convex
// model is global. A locally optimal status becomes optimal only while the
// convexity flag stands. The result is installed in the global block.
#include "global/entry/entry.h"
#include "tarvo.h"

namespace {

bool convex_flag(const ZQmodel *m) { return m->NLPPam_ && m->NLPPam_->nlp_convex_flag; }

int solve_convex_minlp(gop_call &c) {
  ZQmodel *m = c.model;
  gop_say(c, "\nThe problem is a convex MINLP\n");
  gop_trace(c, 111, "The problem is a convex MINLP");
  const GOPPam &g = *m->GOPPam_;
  int rc;
  {
    gop_dou_scope tl(m, ZQ_DPARAM_MIP_TIMLIM, g.gop_timlim);
    gop_int_scope bl(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, static_cast<int>(g.gop_branch_limit));
    gop_int_scope pl(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    if (tl.rc || bl.rc || pl.rc) return tl.rc ? tl.rc : (bl.rc ? bl.rc : pl.rc);
    ZQfreeMIPSolutionMemory(m);
    rc = ZQsolveMIP(m, c.status);
  }
  if (!m->mipsol) return rc;
  if (convex_flag(m) && m->mipsol->MIPstatus == ZQ_STATUS_LOCAL_OPTIMAL)
    m->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  rc = gop_install_result(m, m, true, false);
  if (c.status && m->gopsol) *c.status = m->gopsol->GOPstatus;
  gop_trace(c, 112, "End Solving Convex MINLP ");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d\n");
  return rc;
}

int solve_convex_nlp(gop_call &c) {
  ZQmodel *m = c.model;
  gop_say(c, "\nThe problem is convex NLP\n");
  gop_trace(c, 113, "The problem is a convex NLP");
  int rc;
  {
    gop_dou_scope tl(m, ZQ_DPARAM_SOLVER_TIMLMT, m->GOPPam_->gop_timlim);
    if (tl.rc) return tl.rc;
    ZQfreeSolutionMemory(m);
    rc = ZQoptimize(m, ZQ_METHOD_FREE, c.status);
  }
  if (!m->sol) return rc;
  if (convex_flag(m) && m->sol->model_status == ZQ_STATUS_LOCAL_OPTIMAL)
    m->sol->model_status = ZQ_STATUS_OPTIMAL;
  rc = gop_install_result(m, m, false, false);
  if (c.status && m->gopsol) *c.status = m->gopsol->GOPstatus;
  gop_trace(c, 114, "End Solving Convex NLP ");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d\n");
  return rc;
}

}  // namespace

int ZQsolveGOP_NLP(ZQmodel *model, int *status, FILE *trace, int print) {
  if (!gop_nonlinear_model(model)) return ZQsolveGOP_LP(model, status, trace, print);
  gop_call c{model, status, trace, print};
  return gop_integer_model(model) ? solve_convex_minlp(c) : solve_convex_nlp(c);
}
