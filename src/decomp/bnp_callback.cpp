// The callback every model of a branch-and-price run carries, and the run's
// own bookkeeping around it: the iterations of the master LP and of every
// block sub-model are added to the host's MIP totals (one lock for all
// pricing threads), the run's iteration limits are enforced on those totals,
// and a stop asked by one thread, the host's callback or the time limit ends
// every running solve at its next callback. Only thread 0 reaches the host's
// callback, so the host never sees a call from a pricing thread. Also the
// per-thread workload the pricing step records and its summary.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "decomp/bnp.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace {

constexpr int kCallbackLocation = 26;  // branch and price, as the host's callback sees it
constexpr double kNoLimit = -1.0;
constexpr int kThreadsPerRow = 10;     // workload shares per summary row
constexpr double kGapCap = 100.0;      // gaps above this are written ">100"
constexpr double kGapGuard = 1e-10;

// Replaces the last count of a model in a host total by its new count.
void replace_count(double *total, double *last, double now) {
  if (now <= 0.0) return;
  *total += now - *last;
  *last = now;
}

void replace_count(int *total, double *last, double now) {
  if (now <= 0.0) return;
  *total += static_cast<int>(now - *last);
  *last = now;
}

}  // namespace

int bnp_role(const BnpMaster &bm, const ZQmodel *model) {
  if (model && model == bm.master) return 0;
  for (int b = 0; b < static_cast<int>(bm.sub.size()); ++b)
    if (bm.sub[b] == model) return b + 1;
  return -1;
}

void bnp_count_solve(BnpMaster *bm, ZQmodel *model, bool finished) {
  ZQmipsol *host = bm->model->mipsol;
  const int role = bnp_role(*bm, model);
  if (!host || role < 0) return;
#pragma omp critical(pBnpSol)
  {
    if (role == 0) {
      const ZQsol *s = model->sol;
      if (s) {
        replace_count(&host->sim_iter, &bm->main_sim, s->sim_iter);
        replace_count(&host->bar_iter, &bm->main_ipm, s->bar_iter);
      }
      if (finished) {
        host->lp_count += 1;
        bm->main_sim = bm->main_ipm = 0.0;
      }
    } else {
      const int b = role - 1;
      if (bm->int_kind && model->mipsol) {
        const ZQmipsol *s = model->mipsol;
        replace_count(&host->sim_iter, &bm->sub_sim[b], s->sim_iter);
        replace_count(&host->bar_iter, &bm->sub_ipm[b], s->bar_iter);
        replace_count(&host->lp_count, &bm->sub_lp[b], s->lp_count);
      } else if (!bm->int_kind && model->sol) {
        replace_count(&host->sim_iter, &bm->sub_sim[b], model->sol->sim_iter);
        replace_count(&host->bar_iter, &bm->sub_ipm[b], model->sol->bar_iter);
        if (finished) host->lp_count += 1;
      }
      if (finished) bm->sub_sim[b] = bm->sub_ipm[b] = bm->sub_lp[b] = 0.0;
    }
  }
}

void bnp_host_totals(const BnpMaster &bm, double *sim, double *ipm) {
  *sim = *ipm = 0.0;
  const ZQmipsol *host = bm.model->mipsol;
  if (!host) return;
  // Read under the lock the pricing threads write them under.
#pragma omp critical(pBnpSol)
  {
    *sim = host->sim_iter;
    *ipm = host->bar_iter;
  }
}

bool bnp_iter_limits_passed(BnpMaster *bm) {
  if (!bm->model->mipsol) return bm->iter_hit.load() != 0;
  double sim = 0.0, ipm = 0.0;
  bnp_host_totals(*bm, &sim, &ipm);
  if ((bm->itrlim_ipm >= 0.0 && ipm > bm->itrlim_ipm) ||
      (bm->itrlim_sim >= 0.0 && sim > bm->itrlim_sim) ||
      (bm->itrlim >= 0.0 && sim + ipm > bm->itrlim))
    bm->iter_hit.store(1);
  return bm->iter_hit.load() != 0;
}

int bnp_timelapsed(BnpMaster *bm) {
  if (bm->interrupted.load()) return -1;
  const int r = timelapsed(bm->model, bm->start_stamp, kCallbackLocation, 1, kNoLimit);
  if (r < 0) {
    bm->interrupted.store(1);
    return r;
  }
  return bnp_time_up(*bm) ? 1 : 0;
}

int SubCallback(ZQmodel *model, int /*location*/, void *master) {
  auto *bm = static_cast<BnpMaster *>(master);
  if (bm->stop.load()) return 1;
  bnp_count_solve(bm, model, false);
  if (bnp_iter_limits_passed(bm)) return 1;
  if (omp_get_thread_num() != 0) return 0;
  const int r = bnp_timelapsed(bm);
  if (r > 0) bm->time_hit.store(1);
  return r;
}

int bnp_prepare_totals(BnpMaster *bm) {
  ZQmodel *h = bm->model;
  if (!h->mipsol)
    if (int rc = ZQmipallocateSolution(h)) return rc;
  ZQmipsol *s = h->mipsol;
  s->sim_iter = s->bar_iter = 0.0;
  s->lp_count = 0;
  auto *load = static_cast<double *>(
      std::realloc(s->thread_load, sizeof(double) * static_cast<size_t>(bm->nthreads)));
  if (!load) return ZQERR_OUT_OF_MEMORY;
  s->thread_load = load;
  std::fill(load, load + bm->nthreads, 0.0);
  s->mip_threads = bm->nthreads;
  bm->sub_sim.assign(static_cast<size_t>(bm->K), 0.0);
  bm->sub_ipm.assign(static_cast<size_t>(bm->K), 0.0);
  bm->sub_lp.assign(static_cast<size_t>(bm->K), 0.0);
  return 0;
}

double bnp_thread_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void bnp_show_workload(const BnpMaster &bm) {
  ZQmodel *h = bm.model;
  const ZQmipsol *s = h->mipsol;
  if (!s || !s->thread_load) return;
  double total = 0.0;
  for (int t = 0; t < bm.nthreads; ++t) total += s->thread_load[t];
  ZQlogmod(h, 1, "\n%s workload: %.2f secs\n  ", "Submodel", total);
  for (int d = 0; d < kThreadsPerRow; ++d) ZQlogmod(h, 1, "  %d ", d);
  ZQlogmod(h, 1, "\n");
  ZQlogmod(h, 1, "%d:|", 0);
  for (int t = 0; t < bm.nthreads; ++t) {
    ZQlogmod(h, 1, "%.0f%%|", total > 0.0 ? 100.0 * s->thread_load[t] / total : 0.0);
    if ((t + 1) % kThreadsPerRow == 0)
      ZQlogmod(h, 1, "\n%d:|", ((t + 1) / kThreadsPerRow) % kThreadsPerRow);
  }
}

std::string bnp_gap_text(bool phase1, double lag, double zmaster) {
  if (phase1) return "-";
  const double g = std::fabs(100.0 * (lag - zmaster) / (zmaster + kGapGuard));
  if (g > kGapCap) return ">100";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", g);
  return buf;
}

void bnp_box_costs(char type, double u, double delta, double *first, double *second) {
  switch (type) {
    case 'L':
      *first = std::min(u + delta, 0.0);
      *second = delta - u;
      break;
    case 'G':
      *first = u + delta;
      *second = -std::max(u - delta, 0.0);
      break;
    default:
      *first = u + delta;
      *second = delta - u;
      break;
  }
}
