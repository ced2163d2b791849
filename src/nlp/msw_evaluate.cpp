// Scoring of multistart trial points before any local search is spent on
// them: the objective F(x), the penalty function P(x) (objective plus the
// weighted row violations), the merit function M(x) (rows weighted by the
// duals seen so far) and the largest violation I(x). Free singleton
// columns are moved first so that their rows hold exactly. Whole
// populations are scored serially or on threads, and two filters (merit and
// distance) decide which points become starting points. Also the workload
// report that every parallel process of the search logs.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "nlp/msw.h"
#include "nlp/nlp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kTinyCoef = 2.220446049250313e-16;  // a free column's coefficient taken as 0
constexpr double kHugeValue = 1.7976931348623157e308;
constexpr double kThresholdStep = 0.2;  // merit threshold relaxation factor
constexpr double kTinyRadius = 1e-6;    // radius or norm taken as 1 below this

// Starts at the worst value in each field, so a point whose evaluation breaks off compares worse
// than one that was scored.
struct Score {
  double P = MSW_INF, M = MSW_INF, F = MSW_INF, I = MSW_INF;
};

// Resets the whole score, so a half-finished evaluation never leaves a plausible P or M behind.
int fail(Score *s) {
  *s = Score{};
  return ZQERR_NUMERIC_INSTABILITY;
}

// With threads, each one evaluates on its own worker model, picked by thread number; a serial run
// uses the main model. The index also selects the work buffer in MSW_eval_sol.
ZQmodel *eval_model(MSW_env *e, int *t) {
  *t = e->nthreads > 1 ? omp_get_thread_num() : 0;
  if (*t >= e->nthreads) *t = 0;
  return e->nthreads > 1 ? e->workers[static_cast<size_t>(*t)] : e->model;
}

// Linear scan of one sparse column. A missing entry gives 0.0, which score_rows treats as no
// usable free column.
double coef_of(const ZQmodel *m, int row, int col) {
  for (int k = m->acol_beg[col]; k < m->acol_beg[col] + m->acol_len[col]; ++k)
    if (m->arow[k] == row) return m->acoef[k];
  return 0.0;
}

// The whole function of row r at x through the evaluation callback.
bool row_value(ZQmodel *m, int r, double *x, double *value) {
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  int nfail = 0;
  fde(m, m->cb_fde_data, 0, r, 1, x, 1, nullptr, 0, value, nullptr, &nfail);
  return nfail == 0;
}

// The rows in free order with the free-column moves; accumulates the
// weighted violations.
int score_rows(MSW_env *e, ZQmodel *m, double *x, double *s, const double *rw, double *AP,
               double *AM, double *I) {
  const double w = e->penalty_w, tol = e->feastol;
  for (int i = 0; i < e->nrows; ++i) {
    // A negative entry in the order means the row stands at its own position.
    const int r = e->row_order[i] >= 0 ? e->row_order[i] : i;
    int c = e->row_freecol[i];
    double a = 0.0;
    if (c >= 0) {
      a = coef_of(m, r, c);
      // The move below divides by this coefficient, so a vanishing one drops the free column and
      // the row is scored like an ordinary row.
      if (std::fabs(a) <= kTinyCoef) {
        c = -1;
      } else if (m->cb_fde && m->nlp_rowcnt && m->nlp_rowcnt[r] > 0) {
        // Moves made for earlier rows have already changed x, so the slack of a nonlinear row is
        // taken afresh before its own free column absorbs it.
        double v = 0.0;
        if (!row_value(m, r, x, &v)) return ZQERR_NUMERIC_INSTABILITY;
        s[r] = m->rhs[r] - v;
      }
    }
    if (std::fabs(s[r]) >= MSW_INF) return ZQERR_NUMERIC_INSTABILITY;
    const char type = m->contype[r];
    if (type != 'G' && type != 'L' && type != 'E') continue;
    if (c >= 0) {
      // Shifts the free column by just enough to close the row. With rhs 10, activity 4 and
      // coefficient 2, the slack is 6, x[c] rises by 3 and the activity becomes 10. The caller's x
      // is changed in place.
      x[c] += s[r] / a;
      s[r] = 0.0;
    }
    // Slack is rhs minus activity, so a 'G' row is violated by a positive slack, an 'L' row by a
    // negative one and an 'E' row by either.
    const bool bad = (type == 'G' && s[r] > tol) || (type == 'L' && s[r] < -tol) ||
                     (type == 'E' && std::fabs(s[r]) > tol);
    if (!bad) continue;
    const double v = std::fabs(s[r]);
    *AP += w * v;
    *AM += (rw ? rw[r] : 0.0) * v;
    *I = std::max(*I, v);
  }
  return 0;
}

void log_filter_line(MSW_env *e, int k) {
  if (msw_print_level(e->model) > 4)
    ZQlogmod(e->model, 1, "pop=%d, sidx=%d, merit-threshold=%g, rejects=%d", e->npops - 1, k,
             e->merit_thres, e->rejects);
}

// Bit 8 of the merit filter: the dynamic threshold.
int merit_threshold(MSW_env *e, int k, double Mk) {
  int result = 0;
  bool reset = false;
#pragma omp critical(_counters)
  {
    // A point passes only when strictly below the threshold, and it then becomes the new
    // threshold, so later points must beat it.
    if (e->merit_thres > Mk) {
      e->rejects = 0;
      e->merit_thres = Mk;
      result = 1;
    } else {
      // The point that triggers the relaxation is itself still rejected; only later points profit
      // from the higher threshold.
      reset = ++e->rejects == e->maxrejects;
      if (reset) {
        const double old = e->merit_thres;
        // The added 1.0 keeps the step positive when the threshold is 0. From -10 the threshold
        // moves to -10 + 0.2 * 11 = -7.8.
        e->merit_thres += kThresholdStep * (std::fabs(old) + 1.0);
        if (msw_print_level(e->model) > 4)
          ZQlogmod(e->model, 1,
                   "\nToo many rejections (>=%d), increased merit-threshold (old=%g, new=%g)",
                   e->rejects, old, e->merit_thres);
      }
    }
  }
  if (reset) {
#pragma omp critical(_reset)
    e->rejects = 0;
  }
  log_filter_line(e, k);
  return result;
}

int serial_eval(MSW_env *e, MSW_pop *pop, const double *rw, int *failed) {
  ZQmodel *m = e->model;
  for (int k = 0; k < pop->count; ++k) {
    const int rc = MSW_eval_point(e, pop->points, k, rw);
    // A numerical failure costs only this point, which keeps its MSW_INF scores; any other error
    // ends the evaluation.
    if (rc == ZQERR_NUMERIC_INSTABILITY) {
      ++*failed;
      if (msw_print_level(m) > 4) ZQlogmod(m, 1, "\nErrors during evaluation of point %d ", k);
    } else if (rc) {
      return rc;
    }
    const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim);
    if (poll) {
      m->err_optim = MSW_cberror(poll);
      return m->err_optim;
    }
  }
  return 0;
}

int threaded_eval(MSW_env *e, MSW_pop *pop, const double *rw, int *failed) {
  ZQmodel *m = e->model;
  // twork covers one population and is cleared here, while ttotal keeps growing over the run.
  std::fill(e->twork.begin(), e->twork.end(), 0.0);
  int stop = 0, bad = 0;
#pragma omp parallel for schedule(static) num_threads(e->nthreads) reduction(+ : bad)
  for (int k = 0; k < pop->count; ++k) {
    // An OpenMP loop cannot be left with break, so after a stop the remaining iterations fall
    // through without work.
    if (msw_read_flag(&stop)) continue;
    const int t = omp_get_thread_num();
    const double t0 = ZQgetTic();
    int rc = MSW_eval_point(e, pop->points, k, rw);
    if (rc == ZQERR_NUMERIC_INSTABILITY) {
      ++bad;
      // Cleared so that a numerical failure is counted but does not raise the stop flag for the
      // other threads.
      rc = 0;
    }
    if (rc) msw_set_flag(&stop, rc);
    // Only thread 0 polls the clock and the host; the others learn of a stop through the shared
    // flag.
    if (t == 0 && !msw_read_flag(&stop)) {
#pragma omp critical(_time_elapsed)
      {
        const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim);
        if (poll) msw_set_flag(&stop, m->err_optim = MSW_cberror(poll));
      }
    }
    const double dt = ZQgetTic() - t0;
    e->twork[t] += dt;
    e->ttotal[t] += dt;
  }
  *failed += bad;
  return stop;
}

}  // namespace

int MSW_eval_sol(MSW_env *e, double *x, const double *rw, double *P, double *M, double *F,
                 double *I) {
  Score sc;
  // Each return path goes through here, so the four outputs are written on failure too.
  auto out = [&](int rc) {
    *P = sc.P;
    *M = sc.M;
    *F = sc.F;
    *I = sc.I;
    return rc;
  };
  int t = 0;
  ZQmodel *m = eval_model(e, &t);
  // Slacks start after five blocks of ncols values, the part of the thread's buffer that
  // MSW_mate_ref_sol2_buf uses for its step vectors.
  double *s = e->pop.work[static_cast<size_t>(t)].data() + 5 * e->ncols;
  int errors = 0;
  ZQcalSlacks(m, x, s, &errors, 0, 0);
  if (errors > 0) return out(fail(&sc));
  double AP = 0, AM = 0, I0 = 0;
  if (score_rows(e, m, x, s, rw, &AP, &AM, &I0)) return out(fail(&sc));
  // Must follow score_rows, which may have moved free columns; the objective has to belong to the
  // final x.
  double f = ZQcalObjective(m, x, &errors);
  // Written as a negated test so that NaN, for which comparisons are false, is caught together
  // with both infinities.
  if (!(std::fabs(f) <= kHugeValue)) f = MSW_INF;
  if (errors > 0 || f >= MSW_INF) return out(fail(&sc));
  sc.F = f;
  // objsense turns the objective so that smaller is better in either direction. When maximizing
  // with objsense -1, f = 50 and AP = 3 give P = -47.
  sc.P = e->objsense * f + AP;
  sc.M = e->objsense * f + AM;
  sc.I = I0;
  return out(0);
}

int MSW_eval_point(MSW_env *e, std::vector<MSW_point> &pts, int k, const double *rw) {
  MSW_point &p = pts[static_cast<size_t>(k)];
  // Scores go straight into the point, and its x may come back with the free columns moved.
  const int rc = MSW_eval_sol(e, p.x.data(), rw, &p.pox, &p.merit, &p.objval, &p.pinf);
#pragma omp critical(_update)
  {
    ++e->best.nevals;
    if (msw_print_level(e->model) > 4)
      ZQlogmod(e->model, 1,
               "\npop #%2d: sidx=%5d, F(x)=%14e, P(x)=%14e, M(x)=%14e, I(x)=%g, err:%d.", e->npops,
               k, p.objval, p.pox, p.merit, p.pinf, rc);
  }
  return rc;
}

int MSW_eval_pop(MSW_env *e, MSW_pop *pop, const double *rw, int *numerr) {
  ZQmodel *m = e->model;
  const bool talk = msw_print_level(m) > 0;
  if (talk)
    ZQlogmod(m, 1, "\nEvaluating penalty function (pop=%d, noimprov=%d, popsize=%d).", e->npops,
             e->noimprov, pop->count);
  // The caller's counter runs across populations; the difference from this value gives the errors
  // of this one.
  const int before = *numerr;
  const double t0 = ZQgetTic();
  int failed = 0;
  if (e->nthreads > 1)
    threaded_eval(e, pop, rw, &failed);
  else
    serial_eval(e, pop, rw, &failed);
  *numerr += failed;
  if (talk) {
    ZQlogmod(m, 1, "\nCompleted evaluating penalty function (numerr:%d), cputime:%g",
             *numerr - before, ZQgetTic() - t0);
    if (e->nthreads > 1) {
      ZQlogmod(m, 1, ", threads:%d", e->nthreads);
      msw_workload_report(e, "Evaluation process", e->twork);
    }
  }
  // This also sorts the trial population by P, so point indices used before the call no longer
  // hold. An empty population, or one whose best point failed, returns ZQERR_NUMERIC_INSTABILITY.
  return MSW_updt_best_sol(e);
}

// Returns -1 for a point that could not be scored, 0 for a rejected one, 1 for a pass and 2 for an
// improving feasible point, which the caller accepts even if the distance filter refuses it.
int MSW_get_merit_pass(MSW_env *e, int k, int mode) {
  const MSW_point &p = e->pop.points[static_cast<size_t>(k)];
  if (p.pox >= MSW_INF) return -1;
  // pox_prev is the value before the last improvement. The current best point could not be
  // strictly below its own value, so comparing with best.pox would deny it this pass.
  if (p.pox < e->best.pox_prev && p.pinf < e->feastol) return 2;
  int result = 1;
  if (mode & MSW_FILT_MERIT_THRES) result = merit_threshold(e, k, p.merit);
  if (mode & MSW_FILT_NEAR_MERIT)
    for (int j = 0; j < e->xopop.count; ++j)
      if (std::fabs(e->xopop.points[static_cast<size_t>(j)].merit - p.merit) <= e->poxdist_thres)
        return 0;
  return result;
}

// Reads the pool's arrays, which filing a solution can move, so threaded callers hold the lock
// that guards the pool.
int MSW_get_dist_pass(MSW_env *e, int k, int mode) {
  const double *xk = e->pop.points[static_cast<size_t>(k)].x.data();
  const int n = e->ncols;
  KKT *pool = e->pool;
  if ((mode & MSW_FILT_NEAR_SOLUTION) && pool)
    for (int i = 0; i < pool->count; ++i) {
      double rho = pool->msw->radius[i];
      // Feasible trial points are filed with radius 0; counting that as 1 still gives them a
      // neighbourhood. With a factor of 0.5, points within 0.5 are refused.
      if (rho < kTinyRadius) rho = 1.0;
      if (KKT_dist(e->msw_norm, xk, pool->lp_blocks[i]->x, n) <= rho * e->xkktrad_factor) return 0;
    }
  if (mode & MSW_FILT_NEAR_START)
    for (int j = 0; j < e->xopop.count; ++j) {
      const double *y = e->xopop.points[static_cast<size_t>(j)].x.data();
      // The distance to a null point serves as the norm, which makes the test relative: a start of
      // norm 20 and a factor of 0.1 refuse points within 2.
      double nu = KKT_dist(e->msw_norm, y, nullptr, n);
      if (nu < kTinyRadius) nu = 1.0;
      if (KKT_dist(e->msw_norm, xk, y, n) <= nu * e->xnulrad_factor) return 0;
    }
  return 1;
}

void msw_workload_report(MSW_env *e, const char *process, const std::vector<double> &times) {
  ZQmodel *m = e->model;
  if (msw_print_level(m) <= 0) return;
  double W = 0;
  for (int t = 0; t < e->nthreads; ++t) W += times[static_cast<size_t>(t)];
  ZQlogmod(m, 1, "\n%s workload: %.2f secs\n  ", process, W);
  for (int c = 0; c < 10; ++c) ZQlogmod(m, 1, "  %d ", c);
  ZQlogmod(m, 1, "\n");
  ZQlogmod(m, 1, "%d:|", 0);
  int line = 0;
  for (int t = 0; t < e->nthreads; ++t) {
    ZQlogmod(m, 1, "%.0f%%|", W > 0 ? 100.0 * times[static_cast<size_t>(t)] / W : 0.0);
    // Ten threads share a line, labelled by the tens digit: after thread 9 a line "1:|" opens for
    // threads 10 to 19. Labels wrap after 9.
    if (t % 10 == 9) ZQlogmod(m, 1, "\n%d:|", ++line % 10);
  }
}
