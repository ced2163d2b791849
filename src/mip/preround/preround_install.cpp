// Installing a rounded point. The point is checked once more from scratch
// (residuals recomputed, bounds, integrality of the integer columns) before
// the tests on its largest row violation, the cutoff and the incumbent.
// Model mode writes an accepted point into the model's MIP solution block,
// makes its objective the cutoff in force, tells the host's MIP callback and
// log, and polls time and interrupts; buffer mode only hands the point to
// the caller, whose incumbent update compares it with the incumbent.
#include "mip/preround/preround_install.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "env/param_records.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "model/model.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kPollLocation = 5;    // location code of the presolve heuristics in the poll
constexpr int kCutoffFromHeur = 2;  // usecutoff value: the cutoff came from a found point
constexpr size_t kLineSize = 256;   // room of one log line
constexpr double kInfObj = 1e30;    // an objective this large is infinite: no incumbent

// Bounds within feastol and integer columns integral within the
// integrality tolerance.
bool point_in_box(const round_ctx &c) {
  for (int j = 0; j < c.n; ++j) {
    const double v = c.x[j];
    if (!std::isfinite(v) || v < c.lb[j] - c.tol.feastol || v > c.ub[j] + c.tol.feastol)
      return false;
    if (round_is_int(c, j) && std::fabs(v - std::round(v)) > c.tol.inttol) return false;
  }
  return true;
}

// Whether a point of objective obj is finite and beats the cutoff in force.
bool beats_cutoff(const round_ctx &c, const mip_round_call *call, double obj) {
  if (!(std::fabs(obj) < kInfObj)) return false;
  const int use = call->use_cutoff ? *call->use_cutoff
                  : call->bbpam    ? call->bbpam->mip_usecutoffobj
                                   : 0;
  if (!use) return true;
  const double cut = call->cutoff ? *call->cutoff : call->bbpam ? call->bbpam->mip_cutoffobj : 1e30;
  return c.s * cut > c.s * obj;
}

void send(ZQmodel *model, const char *text) {
  if (model->cb_log_dispatch) model->cb_log_dispatch(model, text, model->cb_log_data);
}

void log_install(const mip_round_call *call, const ZQmipsol *s) {
  ZQmodel *model = call->model;
  if (call->mip_print < 1 || !model->cb_log_dispatch) return;
  const double scale = model->obj_print_mul != 0.0 ? model->obj_print_mul : 1.0;
  char line[kLineSize];
  if (call->top_level) {
    std::snprintf(line, sizeof line, "\nFOUND MIP solution in presolve   Objvalue  : %e  (*P)\n",
                  s->mip_obj * scale);
  } else {
    const double gap = std::fabs(s->mip_obj - s->mip_bestbound) /
                       std::max({1.0, std::fabs(s->mip_obj), std::fabs(s->mip_bestbound)});
    std::snprintf(line, sizeof line, "\n %8u %6u %8u  %e   %e %2.1e %s \n",
                  static_cast<unsigned>(s->branch_count), static_cast<unsigned>(s->active_nodes),
                  static_cast<unsigned>(s->lp_count), s->mip_bestbound * scale, s->mip_obj * scale,
                  gap, "(*P-)");
  }
  send(model, line);
}

}  // namespace

double round_objective(const round_ctx &c) {
  double obj = c.lp->objconst;
  for (int j = 0; j < c.n; ++j) obj += c.cost[j] * c.x[j];
  return obj;
}

bool round_point_checked(const round_ctx &c, double *viol) {
  round_residuals(c, c.resid);
  *viol = round_slack_feas(c.lp, c.resid);
  return point_in_box(c);
}

int install_mip_sol(const round_ctx &c, const mip_round_call *call, int *installed) {
  *installed = 0;
  ZQmodel *model = call->model;
  if (!model || model->nvars != c.n) return 0;
  double viol = 0.0;
  if (!round_point_checked(c, &viol) || !(viol < c.tol.feastol)) return 0;
  const double obj = round_objective(c);
  if (!beats_cutoff(c, call, obj)) return 0;
  if (!model->mipsol && ZQmipallocateSolution(model)) return 0;
  ZQmipsol *s = model->mipsol;
  if (!s->mip_x) return 0;
  const bool stored = s->MIPstatus == ZQ_STATUS_OPTIMAL || s->MIPstatus == ZQ_STATUS_FEASIBLE;
  if (stored && !(c.s * s->mip_obj > c.s * obj)) return 0;
  std::copy(c.x, c.x + c.n, s->mip_x);
  s->mip_obj = obj;
  s->MIPstatus = ZQ_STATUS_FEASIBLE;
  if (call->use_cutoff) *call->use_cutoff = kCutoffFromHeur;
  if (call->cutoff) *call->cutoff = obj;
  if (call->bbpam)
    call->bbpam->mip_usecutoffobj = kCutoffFromHeur, call->bbpam->mip_cutoffobj = obj;
  *installed = 1;
  if (call->top_level && model->cb_mip) {
    auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(model->cb_mip);
    if (cb(model, model->cb_mip_data, s->mip_obj, s->mip_x) != 0) return ZQERR_USER_INTERRUPT;
  }
  const int poll = timelapsed(model, call->start, kPollLocation, 1, call->time_limit);
  if (poll < 0) return ZQERR_USER_INTERRUPT;
  if (poll > 0) return ZQERR_TIME_LIMIT;
  log_install(call, s);
  return 0;
}

int install_mip_sol_external(const round_ctx &c, const mip_round_call *call,
                             mip_round_buffer *out) {
  out->found = 0;
  double viol = 0.0;
  if (!round_point_checked(c, &viol) || !(viol <= c.tol.feastol)) return 0;
  const double obj = round_objective(c);
  if (!beats_cutoff(c, call, obj)) return 0;
  std::copy(c.x, c.x + c.n, out->x);
  out->obj = obj, out->infeas = viol, out->found = 1;
  return 0;
}
