// Settling "infeasible or unbounded" on the LP route when the host asks for
// a settled answer (ZQ_IPARAM_SOLVER_IUSOL). The route's own means (the
// primal's phase-1 mode, the reoptimization after a presolve) normally tell
// the two apart, but a run can still end undecided: the phase-1 mode proves
// an infeasibility on zero costs and its second run on the true costs then
// ends in the undecided status. The model is then solved once more as a
// feasibility problem - its copy with a zero objective, which cannot be
// unbounded: no feasible point makes the answer INFEASIBLE, a feasible
// point (together with the undecided outcome's proof that no finite optimum
// exists) makes it UNBOUNDED. A feasibility solve that does not end with
// either answer leaves the undecided one.
#include <numeric>
#include <vector>

#include "optimize/feasibility_copy.h"
#include "optimize/optimize.h"
#include "tarvo.h"

ZQmodel *feasibility_copy(ZQmodel *model, int print_param) {
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model, &rc);
  if (!copy) return nullptr;
  const int n = copy->nvars;
  std::vector<int> cols(static_cast<size_t>(n));
  std::iota(cols.begin(), cols.end(), 0);
  const std::vector<double> zero(static_cast<size_t>(n), 0.0);
  rc = ZQmodifyObjective(copy, n, cols.data(), zero.data());
  if (!rc) rc = ZQsetModelIntParameter(copy, ZQ_IPARAM_SOLVER_IUSOL, 0);
  if (!rc) rc = ZQsetModelIntParameter(copy, print_param, 0);
  if (rc) ZQdeleteModel(&copy);
  return copy;
}

namespace {

enum class lp_feasibility { point, none, undecided };

lp_feasibility feasibility_solve(ZQmodel *model) {
  ZQmodel *copy = feasibility_copy(model, ZQ_IPARAM_LP_PRINTLEVEL);
  if (!copy) return lp_feasibility::undecided;
  int st = ZQ_STATUS_UNKNOWN;
  const int rc = ZQoptimize(copy, OPT_METHOD_PSIMPLEX, &st);
  ZQdeleteModel(&copy);
  if (rc) return lp_feasibility::undecided;
  switch (st) {
    case ZQ_STATUS_OPTIMAL:
    case ZQ_STATUS_BASIC_OPTIMAL:
      return lp_feasibility::point;
    case ZQ_STATUS_INFEASIBLE:
      return lp_feasibility::none;
    default:
      return lp_feasibility::undecided;
  }
}

}  // namespace

void opt_settle_inf_or_unb(ZQmodel *model) {
  ZQsol *sol = model->sol;
  if (!sol || sol->model_status != ZQ_STATUS_INFORUNB) return;
  switch (feasibility_solve(model)) {
    case lp_feasibility::point:
      sol->model_status = sol->primal_status = ZQ_STATUS_UNBOUNDED;
      sol->dual_status = ZQ_STATUS_INFEASIBLE;
      break;
    case lp_feasibility::none:
      sol->model_status = sol->primal_status = ZQ_STATUS_INFEASIBLE;
      break;
    case lp_feasibility::undecided:
      break;
  }
}
