// The quadratic path of the global entry: a model with quadratic terms is
// first solved as a convex quadratic program by the barrier (the MIP search
// with barrier relaxations for an integer model). When the barrier finds the
// model not convex the path does not apply here and answers 2029, so that
// the entry goes on to the general search.
#include "model/model_access.h"
#include "global/entry/entry.h"
#include "tarvo.h"

namespace {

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

}  // namespace

int ZQsolveGOP_QP(ZQmodel *model, int *status, FILE *trace, int print) {
  gop_call c{model, status, trace, print};
  const bool integer = gop_integer_model(model);
  if (!direct_attempt_applies(model, integer)) return kGopPathNotApplicable;
  const int rc = barrier_solve(c, integer);
  if (rc == ZQERR_NOT_CONVEX) return kGopPathNotApplicable;
  return install_convex(c, integer, rc);
}
