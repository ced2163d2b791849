// Progress lines of a multistart run: one line per report of a local solve
// on the model or any of its worker copies, with the run's iteration total,
// local searches, pooled solutions and best objective, written to the root
// model's log. Several worker threads report at once, so the line is built
// and written under one lock. A line never reads another worker's solution
// block, which that worker's solve writes (and detaches for a moment) while
// the line is built: each report leaves the reporting model's own figures in
// its slot of the run, under the same lock, and the line adds up the slots.
// The run's totals, which finished searches add to atomically, are read
// atomically. Also the two pool queries the lines use.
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

// The iterations of the finished searches (the pool's totals).
double finished_iterations(const KKT *pool) {
  if (!pool || !pool->aggregate) return 0;
  double t0, t1, t2;
#pragma omp atomic read
  t0 = pool->aggregate_iter_total[0];
#pragma omp atomic read
  t1 = pool->aggregate_iter_total[1];
#pragma omp atomic read
  t2 = pool->aggregate_iter_total[2];
  return static_cast<double>(static_cast<int>(std::min(t0 + t1 + t2, 2147483647.0)));
}

// The slot of the reporting model: 0 for the root, else its worker index + 1.
size_t slot_of(const ZQmodel *root, const ZQmodel *caller) {
  for (int i = 0; i < root->nworkers; ++i)
    if (root->workers[i] == caller) return static_cast<size_t>(i) + 1;
  return 0;
}

// Leaves the reporting model's own figures in its slot (the caller holds
// the progress lock; the model's solution block is its own thread's).
void publish(MSW_env *e, ZQmodel *root, ZQmodel *caller, int pobj_item) {
  if (!e) return;
  const size_t k = slot_of(root, caller);
  if (e->progress.size() < static_cast<size_t>(root->nworkers) + 1)
    e->progress.resize(static_cast<size_t>(root->nworkers) + 1);
  MSW_progress_slot &slot = e->progress[k];
  slot = MSW_progress_slot{};
  if (!caller->sol) return;
  slot.iters = caller->sol->nlp_iter + caller->sol->sim_iter + caller->sol->bar_iter;
  slot.has_obj = model_get_info(caller, pobj_item, &slot.obj) == 0;
}

// The run's figures: the root's pool and the slots the reports left.
Figures gather(ZQmodel *root, ZQmodel *caller, int pobj_item) {
  Figures f;
  const KKT *pool = root->kkt_multistart;
  MSW_env *e = run_of(pool);
  const int sense = root->objsense == ZQ_MAX ? -1 : 1;
  f.elapsed = since_start(e);
  // Filing can move the pool's arrays: read them under the filing lock.
#pragma omp critical(_check_model_solution)
  {
    f.best = MSW_getBestObj(pool, sense);
    f.passes = static_cast<unsigned>(MSW_getNumStarts(pool));
    f.sols = static_cast<unsigned>(KKT_getSize(pool));
  }
  f.iters = finished_iterations(pool);
  publish(e, root, caller, pobj_item);
  if (!e) return f;
  for (size_t k = 0; k < e->progress.size(); ++k) {
    const MSW_progress_slot &slot = e->progress[k];
    // The root's own solve counts only on its own report (as it always did).
    if (k == 0 && caller != root) continue;
    f.iters += slot.iters;
    if (slot.has_obj) f.best = fold(f.best, slot.obj, sense);
  }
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

// The tabular line (the caller holds the progress lock).
void log_tabular(ZQmodel *m, int forced) {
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

// The tabular form of the same line; nothing calls it. It reads and fills
// the same slots, so it takes the same lock.
void zqi_log_multis_progress_mtx(ZQmodel *m, int forced) {
#pragma omp critical
  log_tabular(m, forced);
}
