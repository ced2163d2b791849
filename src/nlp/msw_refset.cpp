// The reference set of the multistart search: three base points per
// population, completion to the set's size by farthest-point sampling in a
// unit-cube image of the sampling box, the maps between the cube and the
// variable space (points are scored on the way back), the optional shrink
// toward the origin, and the survivors a population hands to the next one.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "funcs/distributions.h"
#include "nlp/msw.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// Also the cap for narrow boxes: the offset is a random share of the smaller of this and the box
// width, so a base point can't pass the opposite bound.
constexpr double kBaseStep = 1e-5;   // largest offset of a base point from its bound
constexpr double kNormalSd = 500.0;  // spread of the normal quantile for unbounded boxes
constexpr int kMaxShrinks = 5;
constexpr double kShrink = 0.5, kGrow = 2.0;
constexpr double kTinyGmax = 0.01;  // shrinking stops once the set is this close to 0

// The interval one column is scaled by, which can be narrower than the column's bounds.
struct MapBox {
  double L, U;
};

// Mode 2 takes the column's bounds, mode 1 the range seen in that column, other modes the range of
// the whole set cut to the bounds: bounds [0, 10] with gmin -3 and gmax 4 give [0, 4]. Both maps
// call this, so they undo each other only while the statistics stay the same.
MapBox map_box(const MSW_env *e, const boxstat *s, int j) {
  if (e->rmapmode == 2) return {e->lb[j], e->ub[j]};
  if (e->rmapmode == 1) return {s->lo[j], s->hi[j]};
  return {std::max(e->lb[j], s->gmin), std::min(e->ub[j], s->gmax)};
}

bool is_free_col(const MSW_env *e, int j) { return e->col_freerow[j] >= 0; }

// With two finite ends x becomes its share of the interval: L = 2, U = 6, x = 3 gives 0.25. With
// one finite end it is the distance from that end in units of msw_scale, which can exceed 1: 25
// above L at scale 10 gives 2.5. Fixed and free-row columns become 0 and so add nothing to the
// distances.
double to_cube(const MSW_env *e, const boxstat *s, int j, double x) {
  const double B = e->bndlim;
  if (std::fabs(e->ub[j] - e->lb[j]) <= e->feastol || is_free_col(e, j)) return 0.0;
  const MapBox b = map_box(e, s, j);
  const bool lo = b.L > -B, up = b.U < B;
  // An interval narrower than the tolerance would divide by almost zero; 0.5 maps back to its
  // middle.
  if (lo && up) return std::fabs(b.U - b.L) <= e->feastol ? 0.5 : (x - b.L) / (b.U - b.L);
  if (lo) return (x - b.L) / msw_scale(e, j);
  if (up) return (b.U - x) / msw_scale(e, j);
  return 0.0;
}

// The inverse of to_cube for columns with a finite end, using the same cases in the same order.
// Fixed columns return their lower bound and free-row columns a marker value, whatever u is.
double from_cube(const MSW_env *e, const boxstat *s, int j, double u) {
  const double B = e->bndlim;
  if (std::fabs(e->ub[j] - e->lb[j]) <= e->feastol) return e->lb[j];
  if (is_free_col(e, j)) return MSW_FREE_VALUE;
  const MapBox b = map_box(e, s, j);
  const bool lo = b.L > -B, up = b.U < B;
  if (lo && up) return b.L + (b.U - b.L) * u;
  if (lo) return b.L + u * msw_scale(e, j);
  if (up) return b.U - u * msw_scale(e, j);
  // Without finite ends there is no interval to scale, so u is read as a probability: 0.5 gives 0
  // and about 0.84 gives 500.
  double q = 0.0;
  ZQcalcCdfInverseNormal(&q, u, 0.0, kNormalSd);
  return q;
}

// An empty set gets mean 0 and a largest infeasibility of -MSW_INF, so later comparisons still
// have defined values.
void set_means(std::vector<MSW_point> &pts, int count, boxstat *s) {
  double sum = 0.0, worst = -MSW_INF;
  for (int i = 0; i < count; ++i) {
    sum += pts[static_cast<size_t>(i)].pox;
    worst = std::max(worst, pts[static_cast<size_t>(i)].pinf);
  }
  s->mean_pox = count > 0 ? sum / count : 0.0;
  s->max_pinf = worst;
}

// Needs the means set_means has just stored, as each pass is judged against them. A pass halves
// the coordinates; if the largest infeasibility or the mean pox got worse, a doubling follows and
// the loop ends. That last pass is counted too, so the log shows passes tried.
void shrink(MSW_env *e, std::vector<MSW_point> &pts, int count, boxstat *s) {
  if (!(e->prepmode & MSW_PREP_SCALE_REFSET)) return;
  const double before = s->mean_pox;
  int passes = 0;
  if (e->nfree_sb == 1 && e->nrows > 0) {
    for (; passes < kMaxShrinks; ++passes) {
      const double pinf0 = s->max_pinf, pox0 = s->mean_pox;
      if (!MSW_scale_points(e, pts, count, s, e->ncols, kShrink)) break;
      if (s->max_pinf > pinf0 || s->mean_pox > pox0 || std::fabs(s->gmax) < kTinyGmax) {
        MSW_scale_points(e, pts, count, s, e->ncols, kGrow);
        ++passes;
        break;
      }
    }
  }
  if (msw_print_level(e->model) > 0)
    ZQlogmod(e->model, 1, "\nScaled ref points %d times, pox %g to %g", passes, before,
             s->mean_pox);
}

// The candidate pool of one completion, in cube coordinates.
struct Candidates {
  // Rows are stored one after another, and the same row index serves all three arrays. Threads may
  // fill different rows at once, since none of the arrays is resized after setup.
  int rows = 0, n = 0;
  std::vector<double> x;        // [rows * n]
  std::vector<char> chosen;     // [rows]
  std::vector<double> nearest;  // [rows] distance to the nearest member
  double *row(int i) { return x.data() + static_cast<size_t>(i) * n; }
};

void draw_row(MSW_env *e, RG *g, double *row) {
  for (int j = 0; j < e->ncols; ++j) {
    // The number is drawn even for a free-row column that discards it, so each row uses exactly
    // ncols draws and later columns don't depend on which ones are free.
    const double u = ZQgetDoubleRV(g);
    row[j] = is_free_col(e, j) ? 0.0 : u;
  }
}

int poll_time(MSW_env *e) {
  return MSW_cberror(timelapsed(e->model, e->tstart, MSW_LOC_MULTISTART, 0, e->timlim));
}

// Distances of the candidates to the members from `from` on.
void update_nearest(MSW_env *e, Candidates &c, int i, int from) {
  // The stored distance already covers members before `from`, so only newer ones are measured.
  // With 3 members at the first round and one added, the second round measures each candidate
  // against member 3 alone.
  MSW_refset &R = e->refset;
  double d = c.nearest[static_cast<size_t>(i)];
  for (int k = from; k < R.count; ++k)
    d = std::min(
        d, KKT_dist(e->msw_norm, c.row(i), R.points[static_cast<size_t>(k)].x.data(), e->ncols));
  c.nearest[static_cast<size_t>(i)] = d;
}

// Needs R.count below the capacity and a target vector already ncols long, because the copy
// doesn't grow it. It changes the count the distance loops read, so it must run outside the
// parallel region.
void append_candidate(MSW_env *e, Candidates &c, int i) {
  MSW_refset &R = e->refset;
  c.chosen[static_cast<size_t>(i)] = 1;
  std::copy(c.row(i), c.row(i) + e->ncols, R.points[static_cast<size_t>(R.count)].x.begin());
  ++R.count;
}

int select_serial(MSW_env *e, Candidates &c) {
  MSW_refset &R = e->refset;
  int from = 0;
  while (R.count < R.capacity) {
    int best = -1;
    double bestd = -MSW_INF;
    for (int i = 0; i < c.rows; ++i) {
      if (!c.chosen[static_cast<size_t>(i)]) {
        update_nearest(e, c, i, from);
        if (c.nearest[static_cast<size_t>(i)] > bestd) {
          bestd = c.nearest[static_cast<size_t>(i)];
          best = i;
        }
      }
      if (int rc = poll_time(e)) return rc;
    }
    // Taken before the append, so that the next round measures exactly the new member.
    from = R.count;
    // Every candidate has been used; the set stays below its capacity and that is no error.
    if (best < 0) break;
    append_candidate(e, c, best);
  }
  return 0;
}

// Each thread draws from its own generator, so no generator state is shared. The static schedule
// ties rows to threads, which makes the rows depend on the thread count.
int draw_threaded(MSW_env *e, Candidates &c) {
  int stop = 0;
#pragma omp parallel for schedule(static) num_threads(e->nthreads)
  for (int i = 0; i < c.rows; ++i) {
    // An OpenMP loop can't be left early, so after a stop the remaining rows are passed over.
    if (msw_read_flag(&stop)) continue;
    const int t = omp_get_thread_num();
    const double t0 = ZQgetTic();
    draw_row(e, e->rgs[static_cast<size_t>(t)], c.row(i));
    c.chosen[static_cast<size_t>(i)] = 0;
    if (t == 0) {
#pragma omp critical(_time_elapsed)
      if (int rc = poll_time(e)) msw_set_flag(&stop, rc);
    }
    const double dt = ZQgetTic() - t0;
    e->twork[t] += dt;
    e->ttotal[t] += dt;
  }
  return stop;
}

// Each thread finds the farthest candidate among its own rows, and one round then adds up to T of
// them. With 3 members, capacity 10 and 4 threads that is 4, then 3. Picks of the same round
// aren't measured against each other, so the result can differ from the serial selection.
int select_threaded(MSW_env *e, Candidates &c) {
  MSW_refset &R = e->refset;
  const int T = e->nthreads;
  std::vector<int> best(static_cast<size_t>(T));
  std::vector<double> bestd(static_cast<size_t>(T));
  int stop = 0, from = 0;
  while (R.count < R.capacity && !stop) {
    std::fill(best.begin(), best.end(), -1);
    std::fill(bestd.begin(), bestd.end(), -MSW_INF);
#pragma omp parallel for schedule(static) num_threads(T)
    for (int i = 0; i < c.rows; ++i) {
      if (msw_read_flag(&stop)) continue;
      const int t = omp_get_thread_num();
      const double t0 = ZQgetTic();
      if (!c.chosen[static_cast<size_t>(i)]) {
        update_nearest(e, c, i, from);
        if (c.nearest[static_cast<size_t>(i)] > bestd[t]) {
          bestd[t] = c.nearest[static_cast<size_t>(i)];
          best[t] = i;
        }
      }
      if (t == 0) {
#pragma omp critical(_time_elapsed)
        if (int rc = poll_time(e)) msw_set_flag(&stop, rc);
      }
      const double dt = ZQgetTic() - t0;
      e->twork[t] += dt;
      e->ttotal[t] += dt;
    }
    from = R.count;
    bool any = false;
    // Back on one thread, where the count may change; the capacity is tested per pick because a
    // round can offer more than there is room for.
    for (int t = 0; t < T && R.count < R.capacity; ++t)
      if (best[t] >= 0 && !c.chosen[static_cast<size_t>(best[t])]) {
        append_candidate(e, c, best[t]);
        any = true;
      }
    if (!any) break;
  }
  return stop;
}

void list_reference(MSW_env *e) {
  ZQmodel *m = e->model;
  if (msw_print_level(m) <= 10) return;
  ZQlogmod(m, 1, "\n\nReference points:\n");
  for (int i = 0; i < e->refset.count; ++i) {
    ZQlogmod(m, 1, "R[%d,:] = ", i);
    for (double v : e->refset.points[static_cast<size_t>(i)].x) ZQlogmod(m, 1, "%20.12e ", v);
    ZQlogmod(m, 1, "\n");
  }
}

// Survivors already in the set stay in front, base points follow, and candidates fill the rest:
// capacity 10 with 4 survivors and 3 base points leaves 3 to select. An error return after the map
// to the cube leaves the members in cube coordinates and unscored, so the caller must not use them
// as points.
int complete(MSW_env *e, bool threaded) {
  ZQmodel *m = e->model;
  MSW_refset &R = e->refset;
  const bool talk = msw_print_level(m) > 0;
  ++e->npops;
  if (threaded && talk) ZQlogmod(m, 1, "\n");
  if (talk)
    ZQlogmod(m, 1, "\nInitializing reference set (pop=%d, pool:%d)...", e->npops, e->poolsize);
  const double t0 = ZQgetTic();
  if (threaded) std::fill(e->twork.begin(), e->twork.end(), 0.0);
  if (R.count < R.capacity) {
    for (int b = 0; b < e->nbase && R.count < R.capacity; ++b)
      R.points[static_cast<size_t>(R.count++)].x = e->base[b];
    if (msw_print_level(m) > 4)
      ZQlogmod(m, 1, "\nCopied base points into reference set (pop=%d, base:%d, ref:%d)...",
               e->npops, e->nbase, R.count);
    // This also records the statistics that the way back needs; nothing in between may change
    // them.
    MSW_map_ref2cube(e, R.points, R.count, &R.stats);
    Candidates c;
    try {
      c.rows = e->poolsize;
      c.n = e->ncols;
      // The cast comes before the product, which could overflow an int: 100000 rows of 50000
      // columns are 5e9 entries.
      c.x.resize(static_cast<size_t>(c.rows) * c.n);
      c.chosen.assign(static_cast<size_t>(c.rows), 0);
      c.nearest.assign(static_cast<size_t>(c.rows), MSW_INF);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    if (threaded) {
      if (int rc = draw_threaded(e, c)) return rc;
      if (int rc = select_threaded(e, c)) return rc;
    } else {
      for (int i = 0; i < c.rows; ++i) {
        draw_row(e, e->rg, c.row(i));
        if (int rc = poll_time(e)) return rc;
      }
      if (int rc = select_serial(e, c)) return rc;
    }
    MSW_map_cube2ref(e, R.points, R.count, &R.stats);
  }
  list_reference(e);
  if (talk)
    ZQlogmod(
        m, 1,
        "\nCompleted initialization (pop=%d, size=%d), cputime: %g, threads: %d, mean(pox): %g",
        e->npops, R.count, ZQgetTic() - t0, e->nthreads, R.stats.mean_pox);
  if (threaded) msw_workload_report(e, "Initialization process", e->twork);
  return 0;
}

}  // namespace

// At least 10, as the root is taken of no less than 100. A pooled solution enlarges it by the size
// of its entry: 400 columns and x[j] = -3 give 20 * 3 = 60. Both maps read it, so the pool's first
// solution must not change between them.
double msw_scale(const MSW_env *e, int j) {
  const double r = std::sqrt(static_cast<double>(std::max(e->ncols, 100)));
  if (!e->pool || e->pool->count == 0 || !e->pool->lp_blocks) return r;
  return std::max(r, std::fabs(e->pool->lp_blocks[0]->x[j]) * r);
}

void init_rset_seed2(MSW_env *e, const double *seed, int n, double B) {
  if (msw_print_level(e->model) > 0)
    ZQlogmod(e->model, 1, "\nInitializing reference seed, bound threshold: %g", B);
  for (int j = 0; j < n; ++j) {
    // Both numbers are drawn for fixed columns too, which keeps the random sequence independent of
    // the bounds.
    const double u1 = ZQgetDoubleRV(e->rg), u2 = ZQgetDoubleRV(e->rg);
    const double l = e->lb[j], u = e->ub[j], range = std::fabs(u - l), s = msw_scale(e, j);
    double b0, b2;
    if (range < e->feastol) {
      b0 = b2 = l;
      e->base[1][j] = l;
    } else {
      // Without a lower bound the point is -s, or s below the upper bound if that lies under -s:
      // with s = 10, u = 5 gives -10 and u = -50 gives -60. The next line mirrors this.
      b0 = l > -B ? l + u1 * std::min(range, kBaseStep) : (u < -s ? u - s : -s);
      b2 = u < B ? u - u2 * std::min(range, kBaseStep) : (l > s ? l + s : s);
      e->base[1][j] = seed[j];
    }
    e->base[0][j] = b0;
    e->base[2][j] = b2;
    for (int k = 0; k < 3; ++k) MSW_dbg_bnd(e, "Rini", e->base[k][j], l, u, j, k);
  }
  e->nbase = 3;
}

int MSW_init_ref_set(MSW_env *e) { return complete(e, e->nthreads > 1); }

int MSW_map_ref2cube(MSW_env *e, std::vector<MSW_point> &pts, int count, boxstat *s) {
  if (count <= 0) return 0;
  // Must come before the loop, which overwrites the values the statistics are taken from.
  MSW_get_set_stats(pts, count, e->ncols, s);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < e->ncols; ++j) {
      double &x = pts[static_cast<size_t>(i)].x[j];
      x = to_cube(e, s, j, x);
    }
  return 0;
}

// Takes the statistics left by MSW_map_ref2cube. A point is scored only once all its columns are
// converted, and the means come before the shrink that compares them.
int MSW_map_cube2ref(MSW_env *e, std::vector<MSW_point> &pts, int count, boxstat *s) {
  const double *rw = e->pool && e->pool->msw ? e->pool->msw->dual_max : nullptr;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < e->ncols; ++j) {
      double &x = pts[static_cast<size_t>(i)].x[j];
      x = from_cube(e, s, j, x);
    }
    MSW_eval_point(e, pts, i, rw);
  }
  set_means(pts, count, s);
  shrink(e, pts, count, s);
  return 0;
}

// Returns 1 if a coordinate moved, which is how shrink knows when to stop. Points are scored again
// even if none did.
int MSW_scale_points(MSW_env *e, std::vector<MSW_point> &pts, int count, boxstat *s, int n,
                     double factor) {
  const double *rw = e->pool && e->pool->msw ? e->pool->msw->dual_max : nullptr;
  int changed = 0;
  for (int i = 0; i < count; ++i) {
    MSW_point &p = pts[static_cast<size_t>(i)];
    if (static_cast<int>(factor) != 1)
      for (int j = 0; j < n; ++j) {
        if (!(std::fabs(e->ub[j] - e->lb[j]) > e->feastol)) continue;
        const double y = p.x[j] * factor;
        // A coordinate moves only if it lands strictly between its bounds: with lower bound 3,
        // halving 4 would give 2, so it stays 4.
        if (!(e->lb[j] < y && y < e->ub[j])) continue;
        if (y != p.x[j]) changed = 1;
        p.x[j] = y;
        s->hi[j] = std::max(s->hi[j], y);
        s->lo[j] = std::min(s->lo[j], y);
        s->gmin = std::min(s->gmin, y);
        s->gmax = std::max(s->gmax, y);
      }
    MSW_eval_point(e, pts, i, rw);
  }
  set_means(pts, count, s);
  return changed;
}

// Takes the head of the population, which means something only in pox order; hence the check. The
// share is cut down to an integer: 10 members at ratio 0.25 keep 2. The lower count makes room for
// the next completion, and the population is emptied.
int MSW_updt_refr_set(MSW_env *e) {
  if (e->pop.order != MswOrder::pox) return ZQERR_INTERNAL_ERROR;
  MSW_refset &R = e->refset;
  const int k = std::min(static_cast<int>(R.count * e->overlap_ratio), e->pop.count);
  for (int i = 0; i < k; ++i) {
    MSW_point &dst = R.points[static_cast<size_t>(i)];
    const MSW_point &src = e->pop.points[static_cast<size_t>(i)];
    dst.x = src.x;
    dst.pox = src.pox;
    dst.merit = src.merit;
    dst.objval = src.objval;
    dst.pinf = src.pinf;
  }
  R.count = k;
  e->pop.count = 0;
  return 0;
}
