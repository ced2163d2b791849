// Progress lines of a multistart run: one line per report of a local solve
// on the model or any of its worker copies, with the run's iteration total,
// local searches, pooled solutions and best objective, written to the root
// model's log. Several worker threads report at once, so the line is built
// and written under one lock. Also the two pool queries the lines use.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model_access.h"
#include "nlp/msw.h"
#include "tarvo.h"

namespace {

constexpr int kHeaderEvery = 26;  // lines between repeated table headers

struct Figures {
  double iters = 0, best = 0, elapsed = 0;
  unsigned passes = 0, sols = 0;
};

MSW_env *run_of(const KKT *pool) { return pool && pool->msw ? pool->msw->run : nullptr; }

double since_start(const MSW_env *e) {
  if (!e) return 0.0;
  lt_time now = lt_get_realtime();
  lt_time start = e->tstart;
  return lt_get_dsec(lt_diff_time(&now, &start));
}

double fold(double best, double v, int sense) {
  return sense == -1 ? std::max(best, v) : std::min(best, v);
}

// The run's figures gathered from the root's pool and the workers.
Figures gather(ZQmodel *root, ZQmodel *caller, int pobj_item) {
  Figures f;
  const KKT *pool = root->kkt_multistart;
  const int sense = root->objsense == ZQ_MAX ? -1 : 1;
  f.elapsed = since_start(run_of(pool));
  // Filing can move the pool's arrays: read them under the filing lock.
#pragma omp critical(_check_model_solution)
  {
    f.iters = KKT_getCompositeIterCnt(pool, 6);
    f.best = MSW_getBestObj(pool, sense);
    f.passes = static_cast<unsigned>(MSW_getNumStarts(pool));
    f.sols = static_cast<unsigned>(KKT_getSize(pool));
  }
  auto add = [&](ZQmodel *w) {
    if (!w || !w->sol) return;
    f.iters += w->sol->nlp_iter + w->sol->sim_iter + w->sol->bar_iter;
    double v = 0;
    if (model_get_info(w, pobj_item, &v) == 0) f.best = fold(f.best, v, sense);
  };
  for (int i = 0; i < root->nworkers; ++i) add(root->workers[i]);
  if (caller == root) add(root);
  return f;
}

ZQmodel *root_of(ZQmodel *m) { return m->msw_worker && m->parent ? m->parent : m; }

bool due(ZQmodel *root, double iters, int forced) {
  const int every = std::max(1, root->NLPPam_->nlp_iters_per_logline);
  return forced || static_cast<long long>(iters) % every == 0;
}

void write_line(ZQmodel *root, ZQmodel *caller, const char *text) {
  if (root->cb_log_dispatch) root->cb_log_dispatch(caller, text, root->cb_log_data);
}

}  // namespace

int MSW_getNumStarts(const KKT *pool) {
  const MSW_env *e = run_of(pool);
  return e ? e->nlocal : 0;
}

double MSW_getBestObj(const KKT *pool, int sense) {
  if (!pool) return sense == -1 ? -MSW_INF : MSW_INF;
  const int best = pool->msw ? pool->msw->best : -1;
  return KKT_getObjAt(pool, best);
}

void zqi_log_multis_progress_mt(ZQmodel *m, int forced) {
#pragma omp critical
  {
    ZQmodel *root = root_of(m);
    const Figures f = gather(root, m, ZQ_DINFO_MSW_POBJ);
    MSW_env *e = run_of(root->kkt_multistart);
    if (msw_print_level(root) > 0 && due(root, f.iters, forced)) {
      char line[512];
      std::snprintf(
          line, sizeof line,
          "\nthread:%02d, #iter:%-8g, #pass:%3u, #sol:%3u, obj:%13g, best:%13g, time:%.2f",
          omp_get_thread_num(), f.iters, f.passes, f.sols, m->sol ? m->sol->pobj : 0.0, f.best,
          f.elapsed);
      write_line(root, m, line);
      if (e) ++e->log_lines;
    }
  }
}

// The tabular form of the same line, without the lock; nothing calls it.
void zqi_log_multis_progress_mtx(ZQmodel *m, int forced) {
  ZQmodel *root = root_of(m);
  const Figures f = gather(root, m, ZQ_DINFO_POBJ);
  MSW_env *e = run_of(root->kkt_multistart);
  if (msw_print_level(root) <= 0 || !due(root, f.iters, forced)) return;
  char line[512];
  if (e && e->log_lines % kHeaderEvery == 0) {
    std::snprintf(line, sizeof line, "\n%6s  %5s  %5s  %16s  %11s  %11s  %16s  %8s", "Iter", "Pass",
                  "nSol", "Objective", "Pinf(sum)", "Dinf(rgmax)", "Best", "Time");
    write_line(root, m, line);
    ++e->log_lines;
  }
  const ZQsol *s = m->sol;
  std::snprintf(line, sizeof line, "\n%6g  %5u  %5u  %16.8e  %11.3e  %11.3e  %16.8e  %8.2f",
                f.iters, f.passes, f.sols, s ? s->pobj : 0.0, s ? s->pinfeas : 0.0,
                s ? s->dinfeas : 0.0, f.best, f.elapsed);
  write_line(root, m, line);
  if (e) ++e->log_lines;
}
