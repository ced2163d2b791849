// Settling "infeasible or unbounded" after a MIP solve. A search whose root
// relaxation is unbounded, without any integer point known, answers
// INFEASIBLE OR UNBOUNDED: the relaxation's ray makes the MIP unbounded
// exactly when the MIP has an integer-feasible point. With
// ZQ_IPARAM_SOLVER_IUSOL set, the host asks for the settled answer, so the
// model is solved once more as a feasibility problem: the same model with a
// zero objective (which cannot be unbounded). A point found makes the answer
// UNBOUNDED, a proof of infeasibility makes it INFEASIBLE; a feasibility
// solve that stops short (a limit, an error) leaves the open answer.

#include "mip/entry/mip_entry.h"
#include "model/model.h"
#include "optimize/feasibility_copy.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

enum class feasibility { point, none, undecided };

// Seconds the feasibility solve may take: what the host's MIP time limit
// leaves of it since the solve started (negative: no limit).
double time_left(ZQmodel *m, lt_time start) {
  double limit = -1.0;
  model_get_dou_param(m, ZQ_DPARAM_MIP_TIMLIM, &limit);
  if (limit < 0) return -1.0;
  const lt_time now = lt_get_realtime();
  const double used = lt_get_dsec(lt_diff_time(&now, &start));
  return limit > used ? limit - used : 0.0;
}

feasibility feasibility_solve(ZQmodel *m, lt_time start) {
  const double left = time_left(m, start);
  if (left == 0.0) return feasibility::undecided;
  ZQmodel *copy = feasibility_copy(m, ZQ_IPARAM_MIP_PRINTLEVEL);
  if (!copy) return feasibility::undecided;
  int rc = 0;
  if (left > 0) rc = ZQsetModelDouParameter(copy, ZQ_DPARAM_MIP_TIMLIM, left);
  int st = ZQ_STATUS_UNKNOWN;
  if (!rc) rc = ZQsolveMIP2(copy, &st, lt_get_realtime(), 0);
  ZQdeleteModel(&copy);
  if (rc) return feasibility::undecided;
  switch (st) {
    case ZQ_STATUS_OPTIMAL:
    case ZQ_STATUS_BASIC_OPTIMAL:
    case ZQ_STATUS_FEASIBLE:
      return feasibility::point;
    case ZQ_STATUS_INFEASIBLE:
      return feasibility::none;
    default:
      return feasibility::undecided;
  }
}

}  // namespace

void mip_settle_inf_or_unb(ZQmodel *m, int *status, lt_time start) {
  ZQmipsol *s = m->mipsol;
  if (!s || s->MIPstatus != ZQ_STATUS_INFORUNB) return;
  int iusol = 0;
  model_get_int_param(m, ZQ_IPARAM_SOLVER_IUSOL, &iusol);
  if (!iusol) return;
  switch (feasibility_solve(m, start)) {
    case feasibility::point:
      s->MIPstatus = ZQ_STATUS_UNBOUNDED;
      s->mip_bestbound = m->objsense == ZQ_MAX ? kInf : -kInf;
      break;
    case feasibility::none:
      s->MIPstatus = ZQ_STATUS_INFEASIBLE;
      break;
    case feasibility::undecided:
      return;
  }
  const lt_time now = lt_get_realtime();
  s->tot_time = lt_diff_time(&now, &start);
  if (status) *status = s->MIPstatus;
}
