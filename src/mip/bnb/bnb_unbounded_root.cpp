// The root step after an unbounded root relaxation. An unbounded relaxation
// proves the MIP unbounded only when the MIP has an integer-feasible point
// (the relaxation's ray then improves that point without end); without one
// the MIP may as well be infeasible. So the search answers UNBOUNDED when it
// holds an incumbent or the relaxation ended on an integer point, and
// otherwise "infeasible or unbounded", which the MIP entry settles with a
// feasibility search when ZQ_IPARAM_SOLVER_IUSOL asks for it.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kRowTol = 1e-6;  // relative slack of the row and bound tests

void set_mip_status(bnbdata *bnb, int st) {
  if (bnb->model->mipsol) bnb->model->mipsol->MIPstatus = st;
}

bool within_bounds(double v, double lo, double up) {
  return v >= lo - kRowTol * (1 + std::fabs(lo)) && v <= up + kRowTol * (1 + std::fabs(up));
}

// Whether the point the relaxation solve ended on (feasible, since its
// status is unbounded) is integral and satisfies the rows and bounds of the
// working model: then it is an integer point of the MIP.
bool relaxation_point_is_integer(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  const ZQsol *sol = m->sol;
  // Sets, semicontinuous columns and nonlinear rows are not checked here.
  if (bnb->is_nlp || m->nsets > 0 || m->nsc > 0) return false;
  if (!sol || !sol->x || sol->ncols_alloc < m->nvars) return false;
  const double *x = sol->x;
  const ipdata &ip = bnb->ip;
  for (int k = 0; k < ip.nint; ++k) {
    const double v = x[ip.intlist[k]];
    if (std::fabs(v - std::floor(v + 0.5)) > bnb->inttol) return false;
    if (!within_bounds(v, ip.ilb[k], ip.iub[k])) return false;
  }
  std::vector<double> act(static_cast<size_t>(m->ncons), 0.0);
  for (int j = 0; j < m->nvars; ++j) {
    if (!within_bounds(x[j], m->lb[j], m->ub[j])) return false;
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      act[static_cast<size_t>(m->arow[p])] += m->acoef[p] * x[j];
  }
  for (int i = 0; i < m->ncons; ++i) {
    const double a = act[static_cast<size_t>(i)], b = m->rhs[i];
    const double slack = kRowTol * (1 + std::fabs(b));
    const char t = m->contype[i];
    if ((t == 'L' && a > b + slack) || (t == 'G' && a < b - slack) ||
        (t == 'E' && std::fabs(a - b) > slack))
      return false;
  }
  return true;
}

}  // namespace

void settle_unbounded_root(bnbdata *bnb) {
  bnb->stop_reason = STOP_DONE;
  if (bnb->bnb_status == BNB_INCUMBENT || relaxation_point_is_integer(bnb)) {
    bnb->bnb_status = BNB_UNBOUNDED;
    set_mip_status(bnb, ZQ_STATUS_UNBOUNDED);
    bnb->best_bound = -BNB_INF;
    bnb_set_bestbound(bnb, bnb_sense(bnb) * -BNB_INF);
    return;
  }
  bnb->bnb_status = BNB_STATUS_INF_OR_UNB;
  set_mip_status(bnb, ZQ_STATUS_INFORUNB);
}
