// Improving an incumbent with its integers fixed: every integer column of
// the working model is fixed at its (rounded) incumbent value, the remaining
// continuous relaxation is solved and a better point becomes the incumbent.
// When the structure allows it (columns that move freely one way), single
// integer columns are then flipped to their other bound one relaxation at a
// time, guided by reduced costs, keeping each flip that improves the
// incumbent and undoing (and barring) the others; after a kept flip the
// single moves of lock-free binaries that the rows allow and the objective
// rewards are applied to the point before it is offered. The search's bounds and the
// basis are as they were when the step returns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

constexpr int kFixSource = 4;         // source code of points found with the integers fixed
constexpr double kRcMin = 1e-5;       // reduced costs that steer a flip exceed this
constexpr int kMaxFailures = 10;      // consecutive failed flips that end the loop
constexpr double kSubmitTol = 1e-6;   // row violation a submitted point may keep

struct fix_state {
  bnbdata *bnb;
  std::vector<int> lo, up;       // fixed values by integer position
  std::vector<char> tabu;        // barred positions
  std::vector<int> cbuf;         // column buffer of the bound changes
  std::vector<double> vbuf;      // value buffer of the bound changes
  std::vector<int> cbas, rbas;   // basis at entry
  std::vector<int> gcbas, grbas; // basis of the last good relaxation
  bool keep = false;
  double time_limit, work_at_call, work_budget;
};

bool over_budget(const fix_state &F) {
  return F.work_budget > -1 && pump_work_now(F.bnb) > F.work_at_call + F.work_budget;
}

bool ok_status(int st) { return st == 1 || st == 2; }

// Offers the model's relaxation point when it beats the incumbent. The
// error slot of the incumbent update.
int offer_solution(fix_state &F) {
  bnbdata *bnb = F.bnb;
  ZQmodel *m = bnb->model;
  double obj = 0;
  if (ZQgetObjective(m, &obj)) return 0;
  const double sg = pump_sense(bnb);
  if (!(sg * bnb->best_obj > sg * obj)) return 0;
  std::vector<double> x(static_cast<size_t>(m->nvars) + 1), xs(x.size());
  if (ZQgetPrimalSolution(m, x.data())) return 0;
  double viol = 0;
  if (mip_cal_round_feas_model(m, x.data(), xs.data(), &viol, &obj, nullptr) != 1 ||
      viol > kSubmitTol)
    return 0;
  if (!(sg * bnb->best_obj > sg * obj)) return 0;
  int st = 0;
  bnb_update_ipsol(bnb, xs.data(), -1, 1, 0, obj, F.time_limit, &st, kFixSource);
  return st;
}

// Offers the point x with objective obj when it holds every row and beats
// the incumbent. The error slot of the incumbent update.
int offer_point(fix_state &F, const std::vector<double> &x) {
  bnbdata *bnb = F.bnb;
  ZQmodel *m = bnb->model;
  const double sg = pump_sense(bnb);
  std::vector<double> xs(x.size());
  double viol = 0, obj = 0;
  if (mip_cal_round_feas_model(m, x.data(), xs.data(), &viol, &obj, nullptr) != 1 ||
      viol > kSubmitTol)
    return 0;
  if (!(sg * bnb->best_obj > sg * obj)) return 0;
  int st = 0;
  bnb_update_ipsol(bnb, xs.data(), -1, 1, 0, obj, F.time_limit, &st, kFixSource);
  return st;
}

void set_column(fix_state &F, int p, int v) {
  bnbdata *bnb = F.bnb;
  const int j = bnb->ip.intlist[p];
  const double d = v;
  F.lo[static_cast<size_t>(p)] = F.up[static_cast<size_t>(p)] = v;
  bnb_ZQmodifyLowerBounds(bnb, 1, &j, &d);
  bnb_ZQmodifyUpperBounds(bnb, 1, &j, &d);
}

void flip_back_or_forth(fix_state &F, int p) {
  const ipdata &ip = F.bnb->ip;
  set_column(F, p, F.lo[static_cast<size_t>(p)] == ip.ilb[p] ? ip.iub[p] : ip.ilb[p]);
}

// The flip candidate by reduced costs, -1 when there is none.
int choose_flip(fix_state &F, const std::vector<double> &rc) {
  bnbdata *bnb = F.bnb;
  const ipdata &ip = bnb->ip;
  const double sg = pump_sense(bnb);
  int one = -1, multi = -1, N = 0;
  double M = 0, Q = 0, U = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    const double d = sg * rc[static_cast<size_t>(j)];
    if (!pump_lock_free(pump_colclass(bnb, j)) || F.tabu[static_cast<size_t>(p)]) continue;
    // A column whose search box holds one value has no other bound to go to:
    // its flip would solve the same relaxation again.
    if (ip.ilb[p] == ip.iub[p]) continue;
    const bool at_lo = F.lo[static_cast<size_t>(p)] == ip.ilb[p] && d < -kRcMin;
    const bool at_up = F.lo[static_cast<size_t>(p)] == ip.iub[p] && d > kRcMin;
    if (!at_lo && !at_up) continue;
    const pump_span c = pump_col(bnb, j);
    const int len = c.e - c.b;
    if (len == 1) {
      const int r = c.idx[c.b];
      const double sl = bnb->model->sol && r >= 0 ? bnb->model->sol->slack[r] : 0.0;
      if (std::fabs(sl) <= 0.001) continue;
      const double q = std::fabs(sl / c.val[c.b]);
      if (one < 0 || d > 2 * M + 1e-5 || (d > M && q > Q) ||
          (3 * std::fabs(d) > 2 * M && q > Q + 0.01))
        one = p, M = std::fabs(d), Q = q;
    } else if (len >= 2) {
      if (multi < 0 || d > U + 1e-5 || (std::fabs(d - U) < 1e-5 && len < N))
        multi = p, U = d, N = len;
    }
  }
  return one >= 0 ? one : multi;
}

int solve_fixed(fix_state &F, bool cutoff) {
  int st = 0;
  bnb_optimizeLP(F.bnb, &st, 4, -BNB_INF, cutoff ? 1 : 0);
  return st;
}

void reduced_costs(fix_state &F, std::vector<double> &rc) {
  rc.assign(static_cast<size_t>(F.bnb->model->nvars) + 1, 0.0);
  ZQgetReducedCosts(F.bnb->model, rc.data());
}

// The single moves are 0 -> 1 and 1 -> 0: a general integer whose box does
// not hold the other value (a box such as [-3, 0]) must not be moved there.
// The box is the search's integer bounds: the column's working bounds hold
// the fixing itself while this step runs.
bool move_in_box(const fix_state &F, int p, int v) {
  const ipdata &ip = F.bnb->ip;
  return v >= ip.ilb[p] && v <= ip.iub[p];
}

// Positions fixed at 0 of a class that may rise, or at 1 of a class that may
// fall, whose move the column's box and the rows allow and the objective
// rewards.
bool can_rise(const fix_state &F, int p, double c, const double *x, const double *slack) {
  const bnbdata *bnb = F.bnb;
  const int j = bnb->ip.intlist[p];
  const int cls = pump_colclass(bnb, j);
  return (cls == 3 || cls == 21) && F.lo[static_cast<size_t>(p)] == 0 && move_in_box(F, p, 1) &&
         F.up[static_cast<size_t>(p)] == 0 && pump_sense(bnb) * c < 0 &&
         is_round_new_val(F.bnb, j, x, slack, 1.0, bnb->feas_tol);
}
bool can_fall(const fix_state &F, int p, double c, const double *x, const double *slack) {
  const bnbdata *bnb = F.bnb;
  const int j = bnb->ip.intlist[p];
  const int cls = pump_colclass(bnb, j);
  return (cls == 4 || cls == 22) && F.lo[static_cast<size_t>(p)] == 1 && move_in_box(F, p, 0) &&
         F.up[static_cast<size_t>(p)] == 1 && pump_sense(bnb) * c > 0 &&
         is_round_new_val(F.bnb, j, x, slack, 0.0, bnb->feas_tol);
}

// Moves column j of the point to v, with the row slacks.
void move_point(const bnbdata *bnb, int j, double v, std::vector<double> &x,
                std::vector<double> &slack) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0)
      slack[static_cast<size_t>(c.idx[t])] -= c.val[t] * (v - x[static_cast<size_t>(j)]);
  x[static_cast<size_t>(j)] = v;
}

// After a good flip: the objective the single moves of the estimate pass
// promise; when that beats the incumbent the moves are applied to the
// relaxation point (and to the fixings) and the point is offered. 1 when
// the point was offered (its error slot in *err), 0 when the loop ends.
int estimate_and_apply(fix_state &F, int *err) {
  bnbdata *bnb = F.bnb;
  ZQmodel *m = bnb->model;
  const ipdata &ip = bnb->ip;
  double P = 0;
  if (ZQgetObjective(m, &P) || !m->sol || !m->sol->x || !m->sol->slack) return 0;
  const double *x = m->sol->x, *slack = m->sol->slack;
  double E = P;
  bool moves = false;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    const double c = m->cost[j];
    if (can_rise(F, p, c, x, slack)) E += c, moves = true;
    else if (can_fall(F, p, c, x, slack)) E -= c * x[j], moves = true;
  }
  const double sg = pump_sense(bnb);
  if (!(sg * bnb->best_obj > sg * E)) return 0;
  std::vector<double> xw(x, x + m->nvars), sw(slack, slack + m->ncons);
  for (int p = 0; moves && p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    const double c = m->cost[j];
    if (can_fall(F, p, c, xw.data(), sw.data()))
      move_point(bnb, j, 0.0, xw, sw), set_column(F, p, 0);
    else if (can_rise(F, p, c, xw.data(), sw.data()))
      move_point(bnb, j, 1.0, xw, sw), set_column(F, p, 1);
  }
  *err = offer_point(F, xw);
  return 1;
}

// The search's time limit and interrupt: their codes, 0 while neither holds.
int time_is_up(const fix_state &F) {
  bnbdata *bnb = F.bnb;
  const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1.0);
  return t < 0 ? ZQERR_USER_INTERRUPT : (t > 0 ? ZQERR_TIME_LIMIT : 0);
}

// Each round either bars one more column (a failed flip) or takes a point
// that beats the incumbent, so the loop cannot come back to where it was and
// ends by itself; the work budget and the search's time limit end it sooner.
int flip_loop(fix_state &F) {
  bnbdata *bnb = F.bnb;
  std::vector<double> rc;
  reduced_costs(F, rc);
  int failures = 0;
  for (;;) {
    if (const int t = time_is_up(F)) return t;
    const int p = choose_flip(F, rc);
    if (p < 0) return 0;
    flip_back_or_forth(F, p);
    int st = solve_fixed(F, true);
    double obj = 0;
    const double sg = pump_sense(bnb);
    if (ok_status(st) && ZQgetObjective(bnb->model, &obj) == 0 &&
        sg * obj > sg * bnb->best_obj + bnb->relopttol)
      st = RLX_CUTOFF;
    if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) {
      if (F.keep) ZQloadBasis(bnb->model, F.gcbas.data(), F.grbas.data());
      ++failures;
      F.tabu[static_cast<size_t>(p)] = 1;
      flip_back_or_forth(F, p);
    } else if (ok_status(st)) {
      if (F.keep) ZQgetBasis(bnb->model, F.gcbas.data(), F.grbas.data());
      reduced_costs(F, rc);
      const double before = bnb->best_obj;
      int e = 0;
      if (!estimate_and_apply(F, &e)) return 0;
      if (e) return e;
      // The estimate beat the incumbent but the point did not (a relaxation
      // a tolerance below the incumbent, a point the update refused): the
      // search stands where it stood, and going on would solve the same
      // fixings again.
      if (!(sg * bnb->best_obj < sg * before)) return 0;
      failures = 0;
    } else {
      return 0;
    }
    if (over_budget(F) || failures > kMaxFailures) return 0;
  }
}

}  // namespace

int fixe_round_value(double v) {
  double i = std::trunc(v);
  const double f = v - i;
  if (v < 0 && std::fabs(f) > 0.5) i -= 1;
  if (v > 0 && f > 0.5) i += 1;
  return static_cast<int>(i);
}

int is_round_new_val(bnbdata *bnb, int j, const double *x, const double *slack, double v,
                     double tol) {
  const double delta = v - x[j];
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int r = c.idx[t];
    if (r < 0) continue;
    const int type = bnb->lp.rowtype[r];
    if (type == 0 || (pump_rowflags(bnb, r) & 0x20)) return 0;
    if (type == 1 && slack[r] - c.val[t] * delta < -tol) return 0;
    if (type == -1 && slack[r] - c.val[t] * delta > tol) return 0;
  }
  return 1;
}

int bnb_fixe_ints_opt(bnbdata *bnb, int keep_basis, int *flag, int *iwork, double *dwork,
                      int iwork_len, double time_limit, double work_at_call, double work_budget,
                      int dwork_len) {
  (void)iwork, (void)dwork;
  *flag = 0;
  const ipdata &ip = bnb->ip;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (iwork_len < 2 * ip.nint || m + 2 * n >= dwork_len) return 0;
  if ((bnb->bnb_status != BNB_INCUMBENT && bnb->bnb_status != BNB_TOL_MET) || !bnb->inc_x) return 0;
  int C0 = 0, A = 0, B = 0, S = 0;
  for (int j = 0; j < n; ++j) {
    if (bnb->lb[j] == bnb->ub[j]) continue;
    if (ip.intmap[j] < 0) {
      C0 += std::fabs(bnb->model->cost[j]) > bnb->zero_tol;
      continue;
    }
    const pump_span c = pump_col(bnb, j);
    ++A, B += pump_lock_free(pump_colclass(bnb, j)), S += c.e - c.b == 1;
  }
  if (C0 == 0) return 0;
  fix_state F{bnb, {}, {}, {},    {},         {},           {},
              {},  {}, {}, false, time_limit, work_at_call, work_budget};
  F.lo.resize(static_cast<size_t>(ip.nint)), F.tabu.assign(static_cast<size_t>(ip.nint), 0);
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    const double v = std::fmin(
        std::fmax(static_cast<double>(fixe_round_value(bnb->inc_x[j])), bnb->lb[j]), bnb->ub[j]);
    F.lo[static_cast<size_t>(p)] = static_cast<int>(v);
  }
  F.up = F.lo;
  int ncuts = 0;
  ZQgetCutsInfo(bnb->model, &ncuts, nullptr);
  if (keep_basis) {
    F.cbas.assign(static_cast<size_t>(n) + 1, 0),
        F.rbas.assign(static_cast<size_t>(bnb->model->ncons + ncuts) + 1, 0);
    if (ZQgetBasis(bnb->model, F.cbas.data(), F.rbas.data())) return 0;
    F.gcbas = F.cbas, F.grbas = F.rbas, F.keep = true;
  }
  F.cbuf.resize(static_cast<size_t>(ip.nint) + 1), F.vbuf.resize(static_cast<size_t>(ip.nint) + 1);
  // Objective cuts cut the incumbent itself off: they sit out these solves.
  const cp_objective_cuts_off objective_cuts_off(bnb->model);
  bnb_apply_int_bounds(bnb, ip.ilb, ip.iub, F.lo.data(), F.up.data(), F.cbuf.data(), F.vbuf.data());
  int result = 0;
  // A search whose relaxations moved to the barrier solves this first
  // relaxation, over many more continuous columns than integers, by the
  // barrier too; the node method is given back before anything else.
  const int reopt = bnb->reopt;
  if (bnb->node_lp_method == 3 && 2 * ip.nint < n) bnb->reopt = 3;
  const int st = solve_fixed(F, S != A && B == 0);
  bnb->reopt = reopt;
  if (over_budget(F)) {
  } else if (!ok_status(st)) {
    if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) result = st;
  } else {
    if (F.keep) ZQgetBasis(bnb->model, F.gcbas.data(), F.grbas.data());
    result = offer_solution(F);
    if (!result && !(S != A && B == 0)) result = flip_loop(F);
  }
  bnb_apply_int_bounds(bnb, F.lo.data(), F.up.data(), ip.ilb, ip.iub, F.cbuf.data(), F.vbuf.data());
  if (F.keep) ZQloadBasis(bnb->model, F.cbas.data(), F.rbas.data());
  return result;
}
