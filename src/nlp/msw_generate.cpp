// Trial-point generation of the multistart search: a trial population is
// the reference points themselves followed by up to three offspring of
// every pair of them, placed at random along the line through the pair and
// kept inside the clipped bounds coordinate by coordinate. Runs serially or
// on threads; each thread mates into its own rows with its own generator.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "nlp/msw.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// True when some row uses this column as its free column, so that scoring may set its value.
bool is_free_col(const MSW_env *e, int j) { return e->col_freerow[j] >= 0; }

void copy_reference(MSW_env *e) {
  MSW_pop &P = e->pop;
  const MSW_refset &R = e->refset;
  // Stops silently at the capacity. The copies get the lowest sidx values and ptid 0, which keeps
  // them in front when by_order sorts.
  for (int i = 0; i < R.count && P.count < P.capacity; ++i) {
    MSW_point &p = P.points[static_cast<size_t>(P.count)];
    p.x = R.points[static_cast<size_t>(i)].x;
    p.sidx = p.id = P.count;
    p.ptid = 0;
    ++P.count;
  }
}

void append_offspring(MSW_env *e, const std::vector<double> *rows, int k, int t) {
  MSW_pop &P = e->pop;
  // The capacity is tested again because the room seen while mating may have been taken by other
  // threads since. Threaded callers must hold the _memcopy lock, as the slot is chosen from the
  // count before it is raised.
  for (int r = 0; r < k && P.count < P.capacity; ++r) {
    MSW_point &p = P.points[static_cast<size_t>(P.count)];
    p.x = rows[r];
    p.sidx = p.id = P.count;
    p.ptid = t;
    // other threads read the count without the lock to size their offspring
#pragma omp atomic update
    ++P.count;
    ++e->toffspring[static_cast<size_t>(t)];
  }
}

int begin(MSW_env *e) {
  ZQmodel *m = e->model;
  // Generation only fills an empty population; leftovers from an earlier pass would mix with the
  // reference copies.
  if (e->pop.count != 0) {
    ZQlogmod(m, 1, "\nInvalid trial-set size=%d", e->pop.count);
    return ZQERR_INTERNAL_ERROR;
  }
  copy_reference(e);
  if (msw_print_level(m) > 0)
    ZQlogmod(m, 1, "\nSampling trial solutions (pop=%d, refsize=%d).", e->npops, e->refset.count);
  return 0;
}

int gen_serial(MSW_env *e, int *count) {
  if (int rc = begin(e)) return rc;
  ZQmodel *m = e->model;
  const MSW_refset &R = e->refset;
  std::vector<double> *out = &e->offbuf[0];
  for (int i = 0; i < R.count; ++i)
    for (int j = i + 1; j < R.count; ++j) {
      // Each unordered pair is mated once: 4 reference points make 6 pairs and at most 18
      // offspring, or 22 points with the copies. A result of -1 or 0 adds nothing.
      const int k =
          MSW_mate_ref_sol2_buf(e, &e->pop, out, R.points[static_cast<size_t>(i)].x.data(),
                                R.points[static_cast<size_t>(j)].x.data(), 0);
      if (k > 0) append_offspring(e, out, k, 0);
      const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim);
      if (poll) {
        *count = e->pop.count;
        return MSW_cberror(poll);
      }
    }
  *count = e->pop.count;
  e->pop.order = MswOrder::none;
  if (msw_print_level(m) > 0)
    ZQlogmod(m, 1, "\nCompleted sampling (pop=%d, popsize=%d).", e->npops, e->pop.count);
  return 0;
}

// Points are appended in whatever order threads get the lock. Sorting by thread and then by slot
// undoes that interleaving, since the static schedule deals out the pairs in a fixed way.
bool by_order(const MSW_point &a, const MSW_point &b) {
  return a.ptid != b.ptid ? a.ptid < b.ptid : a.sidx < b.sidx;
}

int gen_threaded(MSW_env *e, int *count) {
  ZQmodel *m = e->model;
  std::fill(e->toffspring.begin(), e->toffspring.end(), 0);
  std::fill(e->twork.begin(), e->twork.end(), 0.0);
  const MSW_refset &R = e->refset;
  // The pairs are listed first so that a single flat loop can be divided among the threads.
  std::vector<std::pair<int, int>> pairs;
  int rc = 0;
  try {
    for (int i = 0; i < R.count; ++i)
      for (int j = i + 1; j < R.count; ++j) pairs.emplace_back(i, j);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (!rc) rc = begin(e);
  if (rc == ZQERR_INTERNAL_ERROR) return rc;
  // Taken before mating to judge the yield later: with 10 copies, a final count of 20 or less
  // means too few offspring, while 21 is enough.
  const int copied = e->pop.count;
  const double t0 = ZQgetTic();
  int stop = 0;
  const int npairs = static_cast<int>(pairs.size());
#pragma omp parallel for schedule(static) num_threads(e->nthreads)
  for (int p = 0; p < npairs; ++p) {
    if (rc || msw_read_flag(&stop)) continue;
    const int t = omp_get_thread_num();
    const double s0 = ZQgetTic();
    // Three rows per thread, one for each possible offspring; thread 2 owns rows 6 to 8. Mating
    // can therefore run outside the lock, and only the append is serialized.
    std::vector<double> *out = &e->offbuf[static_cast<size_t>(3 * t)];
    const int k = MSW_mate_ref_sol2_buf(e, &e->pop, out,
                                        R.points[static_cast<size_t>(pairs[p].first)].x.data(),
                                        R.points[static_cast<size_t>(pairs[p].second)].x.data(), t);
    if (k > 0) {
#pragma omp critical(_memcopy)
      append_offspring(e, out, k, t);
    }
    if (t == 0 && !msw_read_flag(&stop)) {
#pragma omp critical(_time_elapsed)
      {
        const int poll = timelapsed(m, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim);
        if (poll) msw_set_flag(&stop, MSW_cberror(poll));
      }
    }
    e->twork[t] += ZQgetTic() - s0;
  }
  if (!rc) rc = stop;
  // Too few offspring (no more than the reference copies) end the search
  // quietly; a host stop keeps its own code.
  if (!rc && 2 * copied >= e->pop.count) rc = MSW_TOO_FEW_OFFSPRING;
  // Only the first count entries are live, so the sort leaves the rest of the storage alone.
  std::stable_sort(e->pop.points.begin(), e->pop.points.begin() + e->pop.count, by_order);
  e->pop.order = MswOrder::order;
  *count = e->pop.count;
  if (msw_print_level(m) > 0) {
    ZQlogmod(m, 1, "\nCompleted sampling (pop=%d, popsize=%d), cputime:%g, threads:%d", e->npops,
             e->pop.count, ZQgetTic() - t0, e->nthreads);
    msw_workload_report(e, "Generation process", e->twork);
  }
  return rc;
}

double factor(MSW_env *e, RG *g, int j) {
  // Drawn even for a free column, so the random sequence does not depend on which columns are
  // free. The zero factor leaves such a column at its parent's value.
  const double rho = ZQgetDoubleRV(g);
  return is_free_col(e, j) ? 0.0 : rho;
}

}  // namespace

int MSW_gen_pop(MSW_env *e, int *count) {
  return e->nthreads > 1 ? gen_threaded(e, count) : gen_serial(e, count);
}

// Finds how far each coordinate can go, in multiples of d, from x1 away from x2 (a1), from x1
// towards x2 and beyond (a2) and from x2 onwards (a3). With bounds 0 and 10, x1 = 4, x2 = 6 and a
// large enough cap, these are 2, 3 and 2. The maxima are only raised, so the caller must set them
// to 0 first.
void MSW_calc_minratio2(const MSW_env *e, const double *x1, const double *x2, double *d, double *a1,
                        double *a2, double *a3, double *m1, double *m2, double *m3) {
  const double B = e->bndlim, tol = e->feastol;
  for (int j = 0; j < e->ncols; ++j) {
    const double s = msw_scale(e, j), cap = s * s;
    // A column whose bounds coincide within the tolerance gets no direction and so stays where it
    // is.
    d[j] = std::fabs(e->ub[j] - e->lb[j]) < tol ? 0.0 : x2[j] - x1[j];
    // Clipping to B keeps the ratios finite when a bound is infinite.
    const double lc = std::max(e->lb[j], -B), uc = std::min(e->ub[j], B);
    if (d[j] > tol) {
      a1[j] = std::min(cap, (x1[j] - lc) / d[j]);
      a2[j] = std::min(cap, (uc - x1[j]) / d[j]);
      a3[j] = std::min(cap, (uc - x2[j]) / d[j]);
    } else if (d[j] < -tol) {
      // For a falling coordinate the two bounds swap roles and the divisor is made positive. With
      // bounds 0 and 10, x1 = 6 and x2 = 4, the ratios are again 2, 3 and 2 if the cap allows.
      a1[j] = std::min(cap, (uc - x1[j]) / -d[j]);
      a2[j] = std::min(cap, (x1[j] - lc) / -d[j]);
      a3[j] = std::min(cap, (x2[j] - lc) / -d[j]);
    } else {
      a1[j] = a2[j] = a3[j] = 0.0;
    }
    *m1 = std::max(*m1, a1[j]);
    *m2 = std::max(*m2, a2[j]);
    *m3 = std::max(*m3, a3[j]);
  }
}

// Returns -1 when the parents are too close, 0 when the population is full, and otherwise the
// number of rows written to out, which must have space for three.
int MSW_mate_ref_sol2_buf(MSW_env *e, MSW_pop *pop, std::vector<double> *out, const double *x1,
                          const double *x2, int t) {
  const int n = e->ncols;
  const double D = KKT_dist(e->msw_norm, x1, x2, n);
  // The threshold applies to the distance per column; max(n, 1) avoids a division by zero in a
  // model without columns.
  if (e->eucdist_thres > D / std::max(n, 1)) return -1;
  int room;
#pragma omp atomic read
  // Pairs with the atomic update in append_offspring. The count may grow right afterwards, so this
  // is only an early estimate that saves useless mating.
  room = pop->count;
  room = pop->capacity - room;
  if (room <= 0) return 0;
  std::vector<double> &w = pop->work[static_cast<size_t>(t)];
  double *d = w.data(), *a1 = d + n, *a2 = a1 + n, *a3 = a2 + n, *rho = a3 + n;
  double m1 = 0, m2 = 0, m3 = 0;
  MSW_calc_minratio2(e, x1, x2, d, a1, a2, a3, &m1, &m2, &m3);
  RG *g = e->rgs[static_cast<size_t>(t)];
  const double tol = e->feastol;
  int made = 0;
  int off[3] = {0, 0, 0};
  auto make = [&](const double *from, const double *a, double sign) {
    std::vector<double> &y = out[made];
    y.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) rho[j] = factor(e, g, j);
    for (int j = 0; j < n; ++j) {
      // Each coordinate has its own random factor, so the child need not lie exactly on the line.
      // With x1 = 4, a1 = 2, d = 2 and a factor of 0.5, the first child gets 4 - 2 = 2.
      y[j] = from[j] + sign * a[j] * rho[j] * d[j];
      if (y[j] < e->lb[j] - tol || y[j] > e->ub[j] + tol) ++off[made];
    }
    ++made;
  };
  // Without a coordinate that can move in this direction the child would merely repeat its parent,
  // so it is not made.
  if (m1 > tol && made < room) make(x1, a1, -1.0);
  if (m2 > tol && made < room) make(x1, a2, 1.0);
  if (m3 > tol && made < room) make(x2, a3, 1.0);
  if ((off[0] || off[1] || off[2]) && msw_print_level(e->workers[0]) > 3)
    ZQlogmod(e->workers[0], 1, "\nWarning: offsprings are off-bounds (%d, %d, %d).", off[0], off[1],
             off[2]);
  return made;
}
