// Stateless services every step of the global search shares: the one gap
// measure and convergence test, the better-objective comparison, time and
// interrupt polls, limits of sub-solves, the wrappers that run a continuous,
// MIP or nested global solve, rounding of values and integer ranges, point
// tests, distances, counter accumulation, and the transfer of a solution
// between models with the objective variable brought up to date.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "env/subsystem_hooks.h"
#include "global/bnb/gop.h"
#include "instruct/store.h"
#include "simplex/poll.h"

namespace {

constexpr int kPollLocation = 10;    // callback location handed to the host by the poll
constexpr double kBoxPointTol = 1e-15;  // a point this close outside a box bound is inside
constexpr double kIntSnap = 1e-6;       // a bound this close to an integer is that integer

}  // namespace

// Signed: positive while a lies above b. The relative form divides by the larger magnitude, so a =
// 200, b = 190 gives 10 for type 0 and 0.05 for type 1. An unknown type yields 0, which a caller
// cannot tell from a closed gap.
double calc_gap(int type, double a, double b, double floor) {
  const double d = a - b;
  const double M = std::max(std::fabs(a), std::fabs(b));
  // Below the floor the plain difference stands in for the quotient; with a positive floor this
  // also keeps two zeros from giving 0/0.
  const double rel = floor > M ? d : d / M;
  switch (type) {
    case 0:
      return d;
    case 1:
      return rel;
    case 2:
      // Picks the measure of smaller magnitude and keeps its sign: the relative one for large
      // values, the plain one once both values are below 1. For 0.5 and 0.4 that is 0.1, not 0.2.
      return std::fabs(rel) <= std::fabs(d) ? rel : d;
    default:
      return 0;
  }
}

// The difference is signed, so with nonnegative tolerances a below b passes both tests. With a =
// 1000, b = 999, abs_tol 0.1 and rel_tol 0.01, only the relative test holds: type 2 returns 1 and
// type 3 returns 0. An unknown type never reports convergence.
int check_gap(int type, double a, double b, double abs_tol, double rel_tol, double floor) {
  const double d = a - b;
  const bool abs_ok = d <= abs_tol;
  // Unlike in calc_gap, the divisor is at least 1, so small values do not inflate the relative
  // gap.
  const double M = std::max({std::fabs(a), std::fabs(b), 1.0});
  const bool rel_ok = M < floor ? d <= rel_tol : d / M <= rel_tol;
  switch (type) {
    case 0:
      return abs_ok;
    case 1:
      return rel_ok;
    case 2:
      return abs_ok || rel_ok;
    case 3:
      return abs_ok && rel_ok;
    default:
      return 0;
  }
}

// Smaller is better here. The improvement must exceed half the tolerance both in the configured
// gap measure and as a plain difference, so near ties do not count as better.
int check_better_obj(ZQmodel *model, double ref, double val) {
  const GOPPam *p = model->GOPPam_;
  const double tol = p->gop_relopttol;
  const double g = calc_gap(p->gop_optchkmd, ref, val, p->gop_flttol);
  return (g > 0.5 * tol && ref - val > 0.5 * tol) ? 1 : 0;
}

lt_time get_ltime_used(lt_time stamp) {
  const lt_time now = lt_get_cputime();
  return lt_diff_time(&now, &stamp);
}

double get_time_used(lt_time stamp) { return lt_get_hsec(get_ltime_used(stamp)) / 100.0; }

// Only the sign of the poll's result matters: negative becomes an interrupt, positive a time
// limit, and zero lets the search go on.
int gop_plain_callback_check(ZQmodel *model, lt_time start, double limit) {
  const int r = timelapsed(model, start, kPollLocation, 1, limit);
  if (r < 0) return ZQERR_USER_INTERRUPT;
  if (r > 0) return ZQERR_TIME_LIMIT;
  return 0;
}

int gop_plain_callback(ZQmodel *model, lt_time start, const char *, int, double limit) {
  return gop_plain_callback_check(model, start, limit);
}

// T is the budget counted from start, and -1 or less means none. With T = 100, 30 seconds used and
// bit 0 set, a cap of 50 gives the sub-solve 50 seconds and a cap of 80 gives it the remaining 70.
int gop_set_limit(ZQmodel *model, int mip, int lim_mode, lt_time start, double T, double cap,
                  double iter_lim) {
  const double u = get_time_used(start);
  // Leaves before any parameter is written, so a spent budget keeps the model's old limits.
  if (T > -1 && u >= T) return ZQERR_TIME_LIMIT;
  double &target = mip ? model->BandBPam_->mip_timlim : model->SolverPam_->solver_timlmt;
  const bool capped = (lim_mode & 0x1) != 0;
  // With neither a budget nor bit 0, the limit already in the model stays in force.
  if (T > -1)
    target = (capped && cap > -1) ? std::min(T - u, cap) : T - u;
  else if (capped)
    target = cap;
  if (lim_mode & 0x2) {
    if (mip)
      model->BandBPam_->mip_itrlim_nlp = iter_lim;
    else
      model->NLPPam_->nlp_itrlmt = iter_lim;
  }
  return 0;
}

// The correction touches only the model status in the solution block; the return code and *status
// stay as the solver gave them.
int gopsub_zqoptimize(ZQmodel *model, int method, int *status) {
  const int rc = ZQoptimize(model, method, status);
  if (ZQsol *s = model->sol) {
    // A solver status that carries no point overrides an accepted model status.
    if (gop_status_accepted(s->model_status) && !gop_status_accepted(s->primal_status))
      s->model_status = s->primal_status;
  }
  return rc;
}

int gopsub_zqsolvemip(ZQmodel *model, int *status) {
  // Counters left by an earlier solve are cleared first, so they are not carried into this one.
  if (ZQmipsol *m = model->mipsol) {
    m->sim_iter = m->bar_iter = m->nlp_iter = 0;
    m->nfact_ok = m->nfact_stb = m->nfact = 0;
  }
  return ZQsolveMIP(model, status);
}

int gopsub_zqsolvegop(ZQmodel *model, int *status) {
  // The old global solution is released even when the call then returns ZQERR_NOT_SUPPORTED, so
  // anything needed from it must be copied beforehand.
  if (model->gopsol) ZQfreeGOPSolutionMemory(model);
  // The global driver registers itself in the hook table once it is built.
  if (!subsystem_hooks.solve_gop) return ZQERR_NOT_SUPPORTED;
  return subsystem_hooks.solve_gop(model, status);
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double round_int_val(double v) {
  const double i = std::trunc(v), f = v - i;
  if (std::fabs(f) < 0.5) return i;
  return v >= 0 ? i + 1 : i - 1;
}

// Shrinks the range to integers for every type but 'C'. The inputs come by value, so lo and up may
// point at the variables they were read from; either may be null.
int round_int_intvl(double *lo, double *up, char type, double l, double u) {
  double rl = l, ru = u;
  if (type != 'C') {
    ru = std::floor(u);
    // An upper bound of 2.9999995 floors to 2 but lies within the snap distance of 3, so 3 is kept
    // rather than lost to rounding noise. The lower bound is treated the same way in mirror image.
    if (ru + 1 - u < kIntSnap) ru += 1;
    rl = std::ceil(l);
    if (l - (rl - 1) < kIntSnap) rl -= 1;
    // No integer fits, as in 2.3 to 2.7, where the rounded bounds are 3 and 2. The caller gets the
    // unrounded bounds back with code 3.
    if (rl > ru) {
      if (lo) *lo = l;
      if (up) *up = u;
      return 3;
    }
  }
  if (lo) *lo = rl;
  if (up) *up = ru;
  return 0;
}

// Tests against slot 0 only, so it suits a work box; where receives the first violating variable,
// or -1.
int check_point_in_box(const Box *box, const double *x, int *where) {
  for (int i = 0; i < box->nvars; ++i) {
    if (x[i] - box->box_ub[i] > kBoxPointTol || box->box_lb[i] - x[i] > kBoxPointTol) {
      if (where) *where = i;
      return 0;
    }
  }
  if (where) *where = -1;
  return 1;
}

// No tolerance here, unlike the box test, and only variables present in both the point and the
// model are compared.
int check_point_in_model(const ZQmodel *model, int n, const double *x, int *where) {
  const int m = std::min(n, model->nvars);
  for (int i = 0; i < m; ++i) {
    if (x[i] > model->ub[i] || x[i] < model->lb[i]) {
      if (where) *where = i;
      return 0;
    }
  }
  if (where) *where = -1;
  return 1;
}

// Root mean square of the type 2 gaps, so large components count relatively and small ones
// absolutely. For (1000, 0) and (990, 0.1) the gaps are 0.01 and -0.1, giving about 0.071. n must
// be at least 1.
double calc_norm_pts(int n, const double *x, const double *y) {
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double g = calc_gap(2, x[i], y[i], 1e-10);
    s += g * g;
  }
  return std::sqrt(s / n);
}

double calc_pts_dists(const double *x, const double *y, int n, double *rms, double *maxd) {
  double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  double big = 0;
  int i = 0;
  // Squares go into eight separate sums, and the loop below takes the remainder: with n = 10, one
  // block and two single entries. Changing the grouping can change the last digits of the result.
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) {
      const double d = x[i + k] - y[i + k];
      part[k] += d * d;
      big = std::max(big, std::fabs(d));
    }
  double s = 0;
  for (double p : part) s += p;
  for (; i < n; ++i) {
    const double d = x[i] - y[i];
    s += d * d;
    big = std::max(big, std::fabs(d));
  }
  const double r = std::sqrt(s / n);
  if (rms) *rms = r;
  if (maxd) *maxd = big;
  return r;
}

int gopsol_stats_accum(ZQgopsol *g, int lu_ok, int lu_stb, int lu_tot, int nsol, double mip_count,
                       double nlp_count, double lp_count, double sim, double ipm, double nlp,
                       double branches) {
  g->mip_count += mip_count, g->nlp_count += nlp_count, g->lp_count += lp_count;
  g->sim_iter += sim, g->bar_iter += ipm, g->nlp_iter += nlp, g->mip_branch += branches;
  g->nfact_ok += lu_ok, g->nfact_stb += lu_stb, g->nfact += lu_tot, g->nsols += nsol;
  return 0;
}

namespace {

// The objective at the target block's point, stored at the objective
// variable and as the block's objective value.
int refresh_objective(ZQmodel *dst, double *x, double *obj, int objvar) {
  if (objvar < 0) return 0;
  double v = 0;
  if (int rc = ZQexecuteInstruct(dst, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                                 nullptr))
    return rc;
  // The point's objective variable and the block's objective value are set together so they agree;
  // a failed evaluation returns before either is stored.
  x[objvar] = v;
  *obj = v;
  return 0;
}

}  // namespace

int load_model2model_sol(ZQmodel *src, ZQmodel *dst, int mip, int objvar) {
  if (mip) {
    // The MIP path needs some source block and prefers the MIP one, falling back to the continuous
    // solution.
    if (!src->mipsol && !src->sol) return ZQERR_INTERNAL_ERROR;
    if (!dst->mipsol)
      if (int rc = ZQmipallocateSolution(dst)) return rc;
    const int rc = src->mipsol ? load_mipsol2mipsol(src->mipsol, dst->mipsol, src->nvars, dst->nvars)
                               : load_sol2mipsol(src->sol, dst->mipsol, src->nvars, dst->nvars);
    if (rc) return rc;
    // The index is checked against the target, since the two models may differ in their number of
    // variables.
    if (objvar >= 0 && objvar < dst->nvars && dst->mipsol->mip_x)
      return refresh_objective(dst, dst->mipsol->mip_x, &dst->mipsol->mip_obj, objvar);
    return 0;
  }
  if (!dst->sol)
    if (int rc = ZQallocateSolution(dst)) return rc;
  // A source without a solution is no error on this path: nothing is copied, and the target's
  // objective is still refreshed at its own point.
  if (src->sol)
    if (int rc = load_sol2sol(src->sol, dst->sol, src->nvars, dst->nvars, src->ncons, dst->ncons))
      return rc;
  if (objvar >= 0 && objvar < dst->nvars && dst->sol->x)
    return refresh_objective(dst, dst->sol->x, &dst->sol->pobj, objvar);
  return 0;
}

// The argument list is used up by the call when the trace is open, so the caller must not read
// from ap afterwards.
void gop_vtrace_line(std::FILE *trace, int line, bool newline, const char *fmt, std::va_list ap) {
  if (!trace) return;
  std::fprintf(trace, "Line %5d: ", line);
  std::vfprintf(trace, fmt, ap);
  if (newline) std::fputc('\n', trace);
  std::fflush(trace);
}
