// The linear path of the global entry: a model without nonlinear or
// quadratic parts goes to the simplex (continuous) or the MIP search
// (integer) under the global solver's limits, and its block becomes the
// global result with the status the solver gave (no promotion here). After a
// MILP the MIP optimality tolerances stay equal to the global ones.
#include "global/entry/entry.h"
#include "tarvo.h"

namespace {

int solve_lp(gop_call &c) {
  ZQmodel *m = c.model;
  gop_say(c, "\nThe problem is LP\n");
  gop_trace(c, 101, "The problem is a LP");
  int rc;
  {
    gop_dou_scope tl(m, ZQ_DPARAM_SOLVER_TIMLMT, m->GOPPam_->gop_timlim);
    if (tl.rc) return tl.rc;
    ZQfreeSolutionMemory(m);
    rc = ZQoptimize(m, ZQ_METHOD_FREE, c.status);
  }
  if (!m->sol) return rc;
  rc = gop_install_result(m, m, false, false);
  gop_trace(c, 102, "End Solving LP ");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d \n");
  return rc;
}

int solve_milp(gop_call &c) {
  ZQmodel *m = c.model;
  gop_say(c, "\nThe problem is a MILP\n");
  gop_trace(c, 103, "The problem is a MILP");
  const GOPPam &g = *m->GOPPam_;
  if (int rc = ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_RELOPTTOL, g.gop_relopttol)) return rc;
  if (int rc = ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_ABSOPTTOL, g.gop_absopttol)) return rc;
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
  rc = gop_install_result(m, m, true, false);
  gop_trace(c, 104, "End Solving MILP ");
  gop_trace_result(c, "\t\t objective = %12.8e, status = %d\n");
  return rc;
}

}  // namespace

int ZQsolveGOP_LP(ZQmodel *model, int *status, FILE *trace, int print) {
  gop_call c{model, status, trace, print};
  return gop_integer_model(model) ? solve_milp(c) : solve_lp(c);
}
