// Reductions of the continuous presolve on its working copy: row deletion,
// column fixing, elimination through equality rows, the row and column
// passes, slack columns and dual fixing. Each pushes its postsolve record
// before it changes the copy.
#include <algorithm>
#include <cmath>

#include "presolve/cont/cont_presolve.h"

namespace {

inline bool fin(double v) { return v > -CPRE_FIN && v < CPRE_FIN; }

inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}
inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}

// The first live entry of column j: its row in *row and value in *val
// (-1 and 0 when the column has none).
void first_live_entry(const genpredata &g, int j, int *row, double *val) {
  *row = -1, *val = 0.0;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e)) {
      *row = e.idx, *val = e.val;
      return;
    }
}

// Coefficient of column j in row i (0 when none).
double row_coef(const genpredata &g, int i, int j) {
  for (const cpre_ent &e : g.row[i])
    if (e.idx == j && e.val != 0.0) return e.val;
  return 0.0;
}

// Sets the value of column j's entry in row i in both copies.
void set_coef(genpredata &g, int i, int j, double v) {
  for (cpre_ent &e : g.row[i])
    if (e.idx == j && e.val != 0.0) e.val = v;
  for (cpre_ent &e : g.col[j])
    if (e.idx == i && e.val != 0.0) e.val = v;
}

bool is_basic(const genpredata &g, int j) { return g.has_basis && g.cbas[j] >= 0; }

// Interval that row r (an equality) implies for column j with coefficient a,
// from the other live terms; a side is absent when the rest is unbounded there.
void implied_interval(const genpredata &g, int r, int j, double a, bool *has_lo, double *lo,
                      bool *has_up, double *up) {
  double minf, maxf;
  int nmin, nmax;
  cpre_row_activity(g, r, j, &minf, &nmin, &maxf, &nmax);
  const double b = g.rhs[r];
  // a x_j = b - rest, rest in [minf, maxf].
  const bool hi_ok = nmin == 0, lo_ok = nmax == 0;  // (b - minrest), (b - maxrest)
  if (a > 0) {
    *has_lo = lo_ok, *lo = (b - maxf) / a;
    *has_up = hi_ok, *up = (b - minf) / a;
  } else {
    *has_lo = hi_ok, *lo = (b - minf) / a;
    *has_up = lo_ok, *up = (b - maxf) / a;
  }
}

// Whether the interval a row implies for column j covers its bounds.
bool covers_bounds(const genpredata &g, int j, bool hl, double lo, bool hu, double up) {
  const double lb = g.lb[j], ub = g.ub[j];
  const bool lo_impl = lb <= -CPRE_INF || (hl && lo >= lb && (lo >= -1e8 || lo >= lb / 1e8));
  const bool up_impl = ub >= CPRE_INF || (hu && up <= ub && (up <= 1e8 || up <= ub / 1e8));
  return lo_impl && up_impl;
}

// Both bounds of column j implied by row r (the implied free test of the
// column passes).
bool implied_free(const genpredata &g, int r, int j, double a) {
  bool hl, hu;
  double lo, up;
  implied_interval(g, r, j, a, &hl, &lo, &hu, &up);
  return covers_bounds(g, j, hl, lo, hu, up);
}

// The same with the row's activity from the cache of the working record,
// which the caller keeps valid.
bool implied_free_cached(genpredata &g, int r, int j, double a) {
  double minf, maxf;
  int nmin, nmax;
  cpre_cached_activity(g, r, j, a, &minf, &nmin, &maxf, &nmax);
  const double b = g.rhs[r];
  const bool hi_ok = nmin == 0, lo_ok = nmax == 0;
  if (a > 0) return covers_bounds(g, j, lo_ok, (b - maxf) / a, hi_ok, (b - minf) / a);
  return covers_bounds(g, j, hi_ok, (b - minf) / a, lo_ok, (b - maxf) / a);
}

// Eliminates the implied free column singleton j through its row r.
int eliminate_free_singleton(genpredata &g, cont_poststack *ps, genpre_size *sz, int j, int r,
                             double a) {
  const double q = -g.cost[j] / a;
  if (!genpre_store_elimination_row(g, ps, r, j, -1)) return 3;
  for (const cpre_ent &e : g.row[r])
    if (e.idx != j && live_ent_row(g, e)) g.cost[e.idx] += e.val * q;
  if (!genpre_delete_row(r, g, ps, sz, 1)) return 3;
  g.colcnt[j] = -1;
  --sz->cols;
  g.objconst -= g.rhs[r] * q;
  return 2;
}

// Fixes column u at value v through the singleton equality row i.
int fix_by_singleton_row(genpredata &g, cont_poststack *ps, genpre_size *sz, int i, int u,
                         double a) {
  double v = g.rhs[i] / a;
  const double lb = g.lb[u], ub = g.ub[u];
  if (v < lb - g.feastol || v > ub + g.feastol) return -1;
  v = std::min(std::max(v, lb), ub);
  g.lb[u] = g.ub[u] = v;
  if (!genpre_remove_fixe(g, ps, u, sz, i, i, lb, ub, 0, -1)) return 3;
  if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
  return 1;
}

// The caller's clock, asked every kEvery steps (rows looked at, or fixings
// of a cascade); once it says stop, it keeps saying so.
struct pass_clock {
  static constexpr int kEvery = 4096;
  const cpre_poll *poll = nullptr;
  int until = kEvery;
  bool stopped = false;
  bool time_up() {
    if (stopped) return true;
    if (!poll || --until > 0) return false;
    until = kEvery;
    return stopped = poll->stop(poll->data) != 0;
  }
};

// Column u has just been fixed: equality rows it left with one entry fix
// their own column at once, and the rows those fixings shorten after them,
// through a queue. A chain, tree or grid of such rows then goes in one walk
// instead of one sweep of the row pass per link. Each row passes the tests
// the row pass would put to it first (infeasible activity, a row whose
// activity is already fixed); rows of fixed columns, nonlinear rows and the
// rest are left to the sweeps. When the clock says stop, the rows left in
// the queue stay for a later pass. As fix_by_singleton_row answers.
//
// On a large model the rows of the queue lie anywhere in memory, and the
// walk waits on each one's data; the rows a few places ahead are fetched
// early, in three steps (the row's list, its entries, then its column's
// data and list), so that those waits overlap.
int cascade_singleton_rows(genpredata &g, cont_poststack *ps, genpre_size *sz, int u,
                           pass_clock &clock) {
  const double f = g.feastol, z = g.ztol;
  std::vector<int> &queue = g.cascade;
  queue.clear();
  auto push_rows = [&](int c) {
    for (const cpre_ent &e : g.col[c])
      if (e.val != 0.0 && cpre_live_row(g, e.idx) && g.rowtype[e.idx] == 0 &&
          g.rowlen[e.idx] == 1 && !cpre_nl_row(g, e.idx))
        queue.push_back(e.idx);
  };
  // Stages of the early fetch, by distance ahead in the queue.
  constexpr size_t kRowList = 20, kRowEntries = 15, kColumn = 10, kColEntries = 6, kColRows = 3;
  push_rows(u);
  for (size_t h = 0; h < queue.size(); ++h) {
    if (clock.time_up()) break;
    // Written out here rather than in a helper: a function that only
    // fetches counts as free of effects, and its calls may be dropped.
    const size_t n = queue.size();
    auto row_at = [&](size_t k) { return static_cast<size_t>(queue[h + k]); };
    if (h + kRowList < n) __builtin_prefetch(&g.row[row_at(kRowList)]);
    if (h + kRowEntries < n) __builtin_prefetch(g.row[row_at(kRowEntries)].data());
    if (h + kColumn < n)
      for (const cpre_ent &e : g.row[row_at(kColumn)]) {
        const size_t j = static_cast<size_t>(e.idx);
        __builtin_prefetch(&g.colcnt[j]);
        __builtin_prefetch(&g.lb[j]);
        __builtin_prefetch(&g.ub[j]);
        __builtin_prefetch(&g.col[j]);
      }
    if (h + kColEntries < n)
      for (const cpre_ent &e : g.row[row_at(kColEntries)])
        if (g.colcnt[static_cast<size_t>(e.idx)] >= 0)
          __builtin_prefetch(g.col[static_cast<size_t>(e.idx)].data());
    if (h + kColRows < n)
      for (const cpre_ent &e : g.row[row_at(kColRows)])
        if (g.colcnt[static_cast<size_t>(e.idx)] >= 0)
          for (const cpre_ent &r : g.col[static_cast<size_t>(e.idx)]) {
            const size_t k = static_cast<size_t>(r.idx);
            __builtin_prefetch(&g.rowflag[k]);
            __builtin_prefetch(&g.rowlen[k]);
            __builtin_prefetch(&g.rhs[k]);
            __builtin_prefetch(&g.row_tick[k]);
          }
    const int i = queue[h];
    if (!cpre_live_row(g, i) || g.rowlen[i] != 1) continue;
    int c = -1;
    double a = 0;
    for (const cpre_ent &e : g.row[i])
      if (live_ent_row(g, e)) {
        c = e.idx, a = e.val;
        break;
      }
    if (c < 0 || g.ub[c] - g.lb[c] < z) continue;
    double minf, maxf;
    int nmin, nmax;
    cpre_row_activity(g, i, -1, &minf, &nmin, &maxf, &nmax);
    const double b = g.rhs[i];
    if (nmin == 0 && minf > b + f) return -1;
    if (nmax == 0 && maxf < b - f) return -1;
    const int rc = fix_by_singleton_row(g, ps, sz, i, c, a);
    if (rc != 1) return rc;
    push_rows(c);
  }
  return 1;
}

// The value an empty column takes: its cost decides, c exactly 0 takes the
// bound nearest 0 (mode 0, the column pass) or 0 when inside the bounds
// (mode 1, the column test). A cost below the zero tolerance towards a
// missing bound leaves the column at its other bound, or 0 without one, in
// the column pass, and at the point nearest 0 on that side in the test.
// Returns 0 fixed, -2 unbounded.
int empty_column_value(const genpredata &g, int j, int mode, double *val) {
  const double c = g.cost[j], s = g.sense, lb = g.lb[j], ub = g.ub[j];
  if (s * c > 0) {
    if (lb > -CPRE_INF) return *val = lb, 0;
    if (std::fabs(c) >= g.ztol) return -2;
    // Cost pushing down.
    *val = mode == 0 ? (ub < CPRE_INF ? ub : 0.0) : std::min(ub, 0.0);
    return 0;
  }
  if (s * c < 0) {
    if (ub < CPRE_INF) return *val = ub, 0;
    if (std::fabs(c) >= g.ztol) return -2;
    // Cost pushing up.
    *val = mode == 0 ? (lb > -CPRE_INF ? lb : 0.0) : std::max(0.0, lb);
    return 0;
  }
  if (mode == 1) {
    *val = std::min(std::max(0.0, lb), ub);
  } else if (lb <= -CPRE_INF && ub >= CPRE_INF) {
    *val = 0;
  } else if (lb <= -CPRE_INF) {
    *val = ub;
  } else if (ub >= CPRE_INF) {
    *val = lb;
  } else {
    *val = std::fabs(lb) <= std::fabs(ub) ? lb : ub;
  }
  return 0;
}

}  // namespace

bool cpre_implied_free(const genpredata &g, int r, int j, double a) {
  return implied_free(g, r, j, a);
}

namespace {

// The least and greatest activity of row i over its live columns other than
// `skip`, with the count of infinite terms on each side; `visit` sees each
// column summed. One loop for every reader, so all sum the same terms in the
// same order.
template <typename Visit>
inline void sum_row_activity(const genpredata &g, int i, int skip, double *minf, int *ninf_min,
                             double *maxf, int *ninf_max, Visit visit) {
  double mn = 0, mx = 0;
  int a = 0, b = 0;
  for (const cpre_ent &e : g.row[i]) {
    if (e.idx == skip || !live_ent_row(g, e)) continue;
    const double l = g.lb[e.idx], u = g.ub[e.idx], v = e.val;
    if (v > 0) {
      if (fin(l))
        mn += v * l;
      else
        ++a;
      if (fin(u))
        mx += v * u;
      else
        ++b;
    } else {
      if (fin(u))
        mn += v * u;
      else
        ++a;
      if (fin(l))
        mx += v * l;
      else
        ++b;
    }
    visit(e.idx);
  }
  *minf = mn, *ninf_min = a, *maxf = mx, *ninf_max = b;
}

}  // namespace

void cpre_row_activity(const genpredata &g, int i, int skip, double *minf, int *ninf_min,
                       double *maxf, int *ninf_max) {
  sum_row_activity(g, i, skip, minf, ninf_min, maxf, ninf_max, [](int) {});
}

// Activity of row i without column j (coefficient a), through the cache.
void cpre_cached_activity(genpredata &g, int i, int j, double a, double *minf, int *nmin,
                          double *maxf, int *nmax) {
  if (g.act_stamp.size() != static_cast<size_t>(g.m)) {
    g.act_stamp.assign(g.m, -1);
    g.act_nmin.assign(g.m, 0);
    g.act_nmax.assign(g.m, 0);
    g.act_min.assign(g.m, 0);
    g.act_max.assign(g.m, 0);
  }
  if (g.act_stamp[i] != g.act_now) {
    cpre_row_activity(g, i, -1, &g.act_min[i], &g.act_nmin[i], &g.act_max[i], &g.act_nmax[i]);
    g.act_stamp[i] = g.act_now;
  }
  double mn = g.act_min[i], mx = g.act_max[i];
  int a1 = g.act_nmin[i], a2 = g.act_nmax[i];
  const double l = g.lb[j], u = g.ub[j];
  const double lo_t = a > 0 ? l : u, up_t = a > 0 ? u : l;  // bounds giving min and max
  // A term of j that dwarfs the rest of the row leaves only rounding behind
  // when taken away: the rest is summed afresh then.
  bool fresh = false;
  if (fin(lo_t)) {
    mn -= a * lo_t;
    fresh = std::fabs(a * lo_t) > 1e6 * std::max(1.0, std::fabs(mn));
  } else {
    --a1;
  }
  if (fin(up_t)) {
    mx -= a * up_t;
    fresh = fresh || std::fabs(a * up_t) > 1e6 * std::max(1.0, std::fabs(mx));
  } else {
    --a2;
  }
  if (fresh) {
    cpre_row_activity(g, i, j, minf, nmin, maxf, nmax);
    return;
  }
  *minf = mn, *nmin = a1, *maxf = mx, *nmax = a2;
}

// Drops the cached activities of the rows of column j.
void cpre_touch_col(genpredata &g, int j) {
  if (g.act_stamp.empty()) return;
  for (const cpre_ent &e : g.col[j])
    if (e.val != 0.0) g.act_stamp[e.idx] = -1;
}

void cpre_cache_term(genpredata &g, int j, double l, double u, int sign) {
  if (g.act_stamp.empty()) return;
  // A term much larger than what is left of the sum would leave mostly
  // rounding behind: such a row is summed afresh when next read.
  auto add = [](double &sum, double t, int sign) {
    sum += sign * t;
    return std::fabs(t) <= 1e6 * std::max(1.0, std::fabs(sum));
  };
  for (const cpre_ent &e : g.col[j]) {
    const int i = e.idx;
    if (e.val == 0.0 || g.act_stamp[i] != g.act_now) continue;
    const double a = e.val, lo = a > 0 ? l : u, hi = a > 0 ? u : l;
    bool keep = true;
    if (fin(lo))
      keep = add(g.act_min[i], a * lo, sign) && keep;
    else
      g.act_nmin[i] += sign;
    if (fin(hi))
      keep = add(g.act_max[i], a * hi, sign) && keep;
    else
      g.act_nmax[i] += sign;
    if (!keep) g.act_stamp[i] = -1;
  }
}

void cpre_transfer_bounds(genpredata &g, int u, bool has_lo, double lo, bool has_up, double up) {
  const bool tighter_lo = has_lo && lo > g.lb[u], tighter_up = has_up && up < g.ub[u];
  if (!tighter_lo && !tighter_up) return;
  if (g.xfer.empty()) {
    const size_t nc = g.lb.size();
    g.xfer.assign(nc, 0);
    g.xfer_pre_lb.assign(nc, 0.0);
    g.xfer_pre_ub.assign(nc, 0.0);
    g.xfer_set_lb.assign(nc, 0.0);
    g.xfer_set_ub.assign(nc, 0.0);
  }
  // Bounds moved by anything else since the last transfer start afresh.
  if (!g.xfer[u] || g.lb[u] != g.xfer_set_lb[u] || g.ub[u] != g.xfer_set_ub[u]) {
    g.xfer[u] = 1;
    g.xfer_pre_lb[u] = g.lb[u];
    g.xfer_pre_ub[u] = g.ub[u];
  }
  if (tighter_lo) g.lb[u] = lo;
  if (tighter_up) g.ub[u] = up;
  cpre_mark_col(g, u);
  g.xfer_set_lb[u] = g.lb[u];
  g.xfer_set_ub[u] = g.ub[u];
}

int cpre_relax_implied_transfers(genpredata &g) {
  if (g.xfer.empty() || g.nqnz > 0) return 0;
  int relaxed = 0;
  for (int j = 0; j < g.ncol; ++j) {
    if (!g.xfer[j] || !cpre_live_col(g, j)) continue;
    // Only bounds that nothing but transfers has moved since.
    if (g.lb[j] != g.xfer_set_lb[j] || g.ub[j] != g.xfer_set_ub[j]) continue;
    const bool lo_moved = g.lb[j] > g.xfer_pre_lb[j], up_moved = g.ub[j] < g.xfer_pre_ub[j];
    if (!lo_moved && !up_moved) continue;
    // Tightest bounds the live rows imply, the column's own apart: an
    // equality gives both sides, an inequality the side it caps.
    double ilo = -CPRE_INF, iup = CPRE_INF;
    for (const cpre_ent &e : g.col[j]) {
      const int i = e.idx, t = g.rowtype[i];
      if (!live_ent_col(g, e) || t < -1 || cpre_nl_row(g, i)) continue;
      bool hl, hu;
      double lo, up;
      implied_interval(g, i, j, e.val, &hl, &lo, &hu, &up);
      // a x = b - rest: a <= row keeps the side from the least rest, a >=
      // row the side from the greatest (upper for a > 0 in the first case).
      if (t == 1) (e.val > 0 ? hl : hu) = false;
      if (t == -1) (e.val > 0 ? hu : hl) = false;
      if (hl) ilo = std::max(ilo, lo);
      if (hu) iup = std::min(iup, up);
    }
    bool changed = false;
    if (lo_moved && ilo > -CPRE_FIN && ilo >= g.lb[j]) {
      g.lb[j] = g.xfer_pre_lb[j];
      changed = true;
      ++relaxed;
    }
    if (up_moved && iup < CPRE_FIN && iup <= g.ub[j]) {
      g.ub[j] = g.xfer_pre_ub[j];
      changed = true;
      ++relaxed;
    }
    if (changed) cpre_touch_col(g, j), cpre_mark_col(g, j);
  }
  return relaxed;
}

void cpre_compact(genpredata &g) {
  if (g.nqnz > 0) return;
  size_t stored = 0, live = 0;
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i)) stored += g.row[i].size(), live += std::max(g.rowlen[i], 0);
  if (4 * stored <= 5 * live + 256) return;
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i)) {
      std::vector<cpre_ent> &r = g.row[i];
      r.erase(std::remove_if(r.begin(), r.end(),
                             [&](const cpre_ent &e) { return !live_ent_row(g, e); }),
              r.end());
    }
  for (int j = 0; j < g.ncol; ++j)
    if (cpre_live_col(g, j)) {
      std::vector<cpre_ent> &c = g.col[j];
      c.erase(std::remove_if(c.begin(), c.end(),
                             [&](const cpre_ent &e) { return !live_ent_col(g, e); }),
              c.end());
    }
}

int genpre_delete_row(int i, genpredata &g, cont_poststack *ps, genpre_size *sz, int update) {
  int *p = get_post_stack_ispace(&ps->st, 2);
  if (!p) return 0;
  p[0] = i;
  p[1] = CPRE_REC_DELROW;
  g.rowflag[i] |= CPRE_ROW_REMOVED;
  cpre_mark_row(g, i);
  if (update) {
    for (const cpre_ent &e : g.row[i])
      if (live_ent_row(g, e)) {
        --g.colcnt[e.idx];
        cpre_mark_count(g, e.idx);
        if (sz) --sz->nnz;
      }
  }
  if (sz) --sz->rows;
  return 1;
}

int genpre_remove_fixe(genpredata &g, cont_poststack *ps, int j, genpre_size *sz, int ra, int rb,
                       double d1, double d2, int flag, int tag) {
  if (sz) --sz->cols;
  int k = 0;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e)) ++k;
  int *ip = get_post_stack_ispace(&ps->st, k + 6);
  double *dp = ip ? get_post_stack_rspace(&ps->st, k + 4) : nullptr;
  if (!ip || !dp) return 0;
  int t = 0;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e)) {
      ip[t] = e.idx;
      dp[t++] = e.val;
    }
  const bool marker = ra == rb && ra >= 0 && (g.rowlen[ra] == 1 || flag);
  ip[k] = rb;
  ip[k + 1] = ra;
  ip[k + 2] = marker ? -k - 1 : k;
  ip[k + 3] = tag;
  ip[k + 4] = j;
  ip[k + 5] = CPRE_REC_FIXCOL;
  const double v = g.lb[j], c = g.cost[j];
  dp[k] = d1;
  dp[k + 1] = d2;
  dp[k + 2] = c;
  dp[k + 3] = v;
  g.objconst += c * v;
  cpre_mark_col(g, j);
  g.colcnt[j] = -1;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e)) {
      g.rhs[e.idx] -= e.val * v;
      --g.rowlen[e.idx];
      if (sz) --sz->nnz;
    }
  return 1;
}

namespace {

// Live entries of row i, and of column j outside row i (the counts the
// elimination records keep: k1 for the row, cj one more for the column).
int live_row_count(const genpredata &g, int i) {
  int k = 0;
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e)) ++k;
  return k;
}

int live_col_count_outside(const genpredata &g, int j, int i) {
  int k = 0;
  for (const cpre_ent &e : g.col[j])
    if (e.idx != i && live_ent_col(g, e)) ++k;
  return k;
}

// Writes row i's live entries, then column j's outside row i.
void put_row_and_column(const genpredata &g, int i, int j, int *&ip, double *&dp) {
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e)) *ip++ = e.idx, *dp++ = e.val;
  for (const cpre_ent &e : g.col[j])
    if (e.idx != i && live_ent_col(g, e)) *ip++ = e.idx, *dp++ = e.val;
}

}  // namespace

int genpre_store_elimination_row(genpredata &g, cont_poststack *ps, int i, int j, int p) {
  const int k1 = live_row_count(g, i), cj = 1 + live_col_count_outside(g, j, i);
  const int cp = p >= 0 ? 1 + live_col_count_outside(g, p, i) : 1;
  const int ni = k1 + cj + 5 + (p >= 0 ? cp : 0);
  const int nd = k1 + cj + 3 + (p >= 0 ? cp + 2 : 0);
  int *ip = get_post_stack_ispace(&ps->st, ni);
  double *dp = ip ? get_post_stack_rspace(&ps->st, nd) : nullptr;
  if (!ip || !dp) return 0;
  put_row_and_column(g, i, j, ip, dp);
  if (p >= 0) {
    for (const cpre_ent &e : g.col[p])
      if (e.idx != i && live_ent_col(g, e)) *ip++ = e.idx, *dp++ = e.val;
    *ip++ = cp;
    *dp++ = g.cost[p];
    *dp++ = g.ub[p];
    *dp++ = g.lb[p];
  }
  ip[0] = k1;
  ip[1] = cj;
  ip[2] = j;
  ip[3] = p;
  ip[4] = i;
  ip[5] = CPRE_REC_ELIM;
  dp[0] = g.cost[j];
  dp[1] = g.rhs[i];
  dp[2] = g.ub[j];
  dp[3] = g.lb[j];
  return 1;
}

int genpre_store_elimination_row_qp(genpredata &g, cont_poststack *ps, int i, int j, int p,
                                    double q) {
  const int k1 = live_row_count(g, i), cj = 1 + live_col_count_outside(g, j, i);
  int *ip = get_post_stack_ispace(&ps->st, k1 + cj + 5);
  double *dp = ip ? get_post_stack_rspace(&ps->st, k1 + cj + 4) : nullptr;
  if (!ip || !dp) return 0;
  put_row_and_column(g, i, j, ip, dp);
  ip[0] = k1;
  ip[1] = cj;
  ip[2] = j;
  ip[3] = p;
  ip[4] = i;
  ip[5] = CPRE_REC_ELIM_QP;
  dp[0] = q;
  dp[1] = g.cost[j];
  dp[2] = g.rhs[i];
  dp[3] = g.ub[j];
  dp[4] = g.lb[j];
  return 1;
}

int gen_eli_doubleton(genpredata &g, genpre_size *sz, cont_poststack *ps, int i) {
  if (!cpre_live_row(g, i) || g.rowtype[i] != 0 || g.rowlen[i] != 2 || cpre_nl_row(g, i)) return 0;
  int t = -1, u = -1;
  double v = 0, w = 0;
  int c1 = -1, c2 = -1;
  double a1 = 0, a2 = 0;
  for (const cpre_ent &e : g.row[i]) {
    if (!live_ent_row(g, e)) continue;
    if (c1 < 0)
      c1 = e.idx, a1 = e.val;
    else if (c2 < 0 && e.idx != c1)
      c2 = e.idx, a2 = e.val;
  }
  if (c1 < 0 || c2 < 0) return 0;
  // The column removed must be linear: its cost moves onto u as a linear term.
  const bool l1 = !cpre_nl_col(g, c1), l2 = !cpre_nl_col(g, c2);
  if (l1 && g.colcnt[c1] == 1)
    t = c1, v = a1, u = c2, w = a2;
  else if (l2 && g.colcnt[c2] == 1)
    t = c2, v = a2, u = c1, w = a1;
  else if (l1 && g.colcnt[c1] == 2)
    t = c1, v = a1, u = c2, w = a2;
  else if (l2 && g.colcnt[c2] == 2)
    t = c2, v = a2, u = c1, w = a1;
  else
    return 0;
  const double z = g.ztol, b = g.rhs[i];
  if (std::fabs(w) > 5 * std::fabs(v) + 1 || std::fabs(w) <= 1e-8) return 0;
  // Bounds of u from t's bounds: x_u = (b - v x_t) / w.
  bool hasC = false, hasE = false;
  double C = 0, E = 0;
  {
    bool h1 = false, h2 = false;
    double s1 = 0, s2 = 0;
    if (g.lb[t] > -CPRE_INF) h1 = true, s1 = b - v * g.lb[t];
    if (g.ub[t] < CPRE_INF) h2 = true, s2 = b - v * g.ub[t];
    // v > 0: s1 gives the upper side, s2 the lower side.
    bool hlo, hup;
    double lo, up;
    if (v > 0)
      hup = h1, up = s1, hlo = h2, lo = s2;
    else
      hup = h2, up = s2, hlo = h1, lo = s1;
    lo /= w, up /= w;
    if (w < 0) std::swap(hlo, hup), std::swap(lo, up);
    hasC = hlo, C = lo, hasE = hup, E = up;
  }
  const double lbu = g.lb[u], ubu = g.ub[u];
  if (hasC && hasE && E < C - z) return 0;
  if (hasC && C - z > ubu) return 0;
  if (hasE && E < lbu - z) return 0;
  int F = -1;
  double H = 0, gF = 0, G = 0;
  const int tlen = g.colcnt[t];
  bool skip_lower_test = false;
  if (tlen == 2) {
    for (const cpre_ent &e : g.col[t])
      if (e.idx != i && live_ent_col(g, e)) {
        F = e.idx, H = e.val;
        break;
      }
    if (F < 0 || cpre_nl_row(g, F)) return 0;
    gF = row_coef(g, F, u);
    G = gF - w * H / v;
    if (std::fabs(G) < z) G = 0;
    double N = 0;
    for (const cpre_ent &e : g.row[F])
      if (live_ent_row(g, e)) N = std::max(N, std::fabs(e.val));
    const bool tiny = std::fabs(G) < z * std::min(1.0, N * std::sqrt(z));
    const bool small = std::fabs(G) < 1000 * z * std::min(1.0, N);
    const bool big =
        std::fabs(G) >= 100 * std::max(N, 10.0) && (g.rowlen[F] > 3 || std::fabs(G) > 1e8);
    if (!(tiny || !(small || big))) return 0;
    const double Q = hasE ? std::min(ubu, E) : ubu, R = hasC ? std::max(lbu, C) : lbu;
    if (fin(Q) && fin(R)) {
      if (Q - R > 1000 &&
          (R < std::max(lbu, 10 * g.lb[t]) || Q > std::min(ubu, 10 * g.ub[t]) || Q - R > 1e6))
        return 0;
    } else if (lbu <= -CPRE_INF && hasC) {
      if (C < -1000) return 0;
      skip_lower_test = true;
    } else if (ubu >= CPRE_INF && hasE) {
      if (E > 1000) return 0;
    }
  }
  if (!skip_lower_test && hasC && C > lbu && C <= -1e8) return 0;
  if (hasE && E < ubu && E >= 1e8) return 0;
  if (!genpre_store_elimination_row(g, ps, i, t, u)) return 3;
  if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
  if (g.has_basis && g.cbas[t] < 0 && g.cbas[u] >= 0 && g.rbas[i] < 0) {
    const int st = g.cbas[t];
    if (st == -1)
      g.cbas[u] = w * v > 0 ? -2 : -1;
    else if (st == -2)
      g.cbas[u] = w * v < 0 ? -2 : -1;
    else
      g.cbas[u] = -4;
  }
  cpre_transfer_bounds(g, u, hasC, C, hasE, E);
  --sz->cols;
  g.colcnt[t] = -1;
  const double q = -g.cost[t] / v;
  g.cost[u] += w * q;
  g.objconst -= q * b;
  if (tlen == 2) {
    g.rhs[F] -= b * H / v;
    set_coef(g, F, t, 0.0);
    if (gF == 0.0) {
      if (G != 0.0) {
        g.row[F].push_back({u, G});
        g.col[u].push_back({F, G});
        ++g.colcnt[u];
      } else {
        --g.rowlen[F];
        --sz->nnz;
      }
    } else {
      --g.rowlen[F];
      --sz->nnz;
      set_coef(g, F, u, G);
      if (G == 0.0) {
        --g.colcnt[u];
        --g.rowlen[F];
        --sz->nnz;
      }
    }
    cpre_mark_row(g, F);
    if (!g.act_stamp.empty()) g.act_stamp[F] = -1;
  }
  // u took t's bounds, cost and status: its rows are read afresh.
  cpre_mark_col(g, u);
  cpre_touch_col(g, u);
  if (g.lb[u] > g.ub[u] + g.feastol) return -1;
  return 2;
}

int genpre_check_col_j(int j, genpredata &g, cont_poststack *ps, genpre_size *sz) {
  if (!cpre_live_col(g, j)) return 0;
  const double f = g.feastol, z = g.ztol;
  if (g.ub[j] < g.lb[j] - f) return -1;
  const int len = g.colcnt[j];
  const bool nl = cpre_nl_col(g, j);
  if (len == 0 && !nl) {
    double v;
    const double lb = g.lb[j], ub = g.ub[j];
    if (empty_column_value(g, j, 1, &v) < 0) return -2;
    g.lb[j] = g.ub[j] = v;
    if (!genpre_remove_fixe(g, ps, j, sz, -1, -1, lb, ub, 0, -1)) return 3;
    return 1;
  }
  if (len == 1 && g.ub[j] - g.lb[j] > z && !nl) {
    int w = -1;
    double a = 0;
    first_live_entry(g, j, &w, &a);
    if (w < 0 || std::fabs(a) <= z || g.rowtype[w] != 0 || cpre_nl_row(g, w)) return 0;
    if (implied_free(g, w, j, a)) return eliminate_free_singleton(g, ps, sz, j, w, a);
    if (g.rowlen[w] == 2) {
      // The other column takes j's bounds: not a protected nonlinear one.
      for (const cpre_ent &e : g.row[w])
        if (e.idx != j && live_ent_row(g, e) && g.protect_nl && cpre_nl_col(g, e.idx)) return 0;
      return gen_eli_doubleton(g, sz, ps, w);
    }
    return 0;
  }
  if (len >= 2) {
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e) && g.rowlen[e.idx] == 1 && g.rowtype[e.idx] == 0 &&
          !cpre_nl_row(g, e.idx))
        return fix_by_singleton_row(g, ps, sz, e.idx, j, e.val);
  }
  if (g.ub[j] - g.lb[j] < z && !is_basic(g, j)) {
    const double lb = g.lb[j], ub = g.ub[j];
    g.lb[j] = g.ub[j] = lb;
    if (!genpre_remove_fixe(g, ps, j, sz, -1, -1, lb, ub, 0, -1)) return 3;
    return 2;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Slack columns.

int make_slacks_into_vars(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  int made = 0;
  for (int i = 0; i < g.m && g.ncol < g.n + g.slack_cap; ++i) {
    if (!cpre_live_row(g, i) || cpre_nl_row(g, i) || (g.rowtype[i] != 1 && g.rowtype[i] != -1))
      continue;
    const int j = g.ncol;
    int *p = get_post_stack_ispace(&ps->st, 4);
    if (!p) return 3;
    p[0] = g.rowtype[i];
    p[1] = i;
    p[2] = j;
    p[3] = CPRE_REC_SLACK_ADD;
    if (g.has_basis && g.rbas[i] >= 0) {
      g.cbas[j] = g.rbas[i];
      g.rbas[i] = -1;
    } else if (g.has_basis) {
      g.cbas[j] = -1;
    }
    const double a = g.rowtype[i] == -1 ? -1.0 : 1.0;
    g.row2slack[i] = j + 1;
    g.slack2row[j] = i + 1;
    g.lb[j] = 0;
    g.ub[j] = CPRE_INF;
    g.cost[j] = 0;
    g.col[j].assign(1, cpre_ent{i, a});
    g.row[i].push_back({j, a});
    g.colcnt[j] = 1;
    ++g.rowlen[i];
    g.rowtype[i] = 0;
    ++g.ncol;
    ++sz->cols;
    ++sz->nnz;
    made = 1;
  }
  return made;
}

namespace {

// The side of row r that column j (coefficient a) takes over as its slack
// when the row implies one of the column's bounds: type 1 "L" or -1 "G" on
// the bound bnd kept. 0 when the column serves as no slack.
int slack_side(const genpredata &g, int r, int j, double a, double *bnd) {
  bool hl, hu;
  double lo, up;
  implied_interval(g, r, j, a, &hl, &lo, &hu, &up);
  const double lb = g.lb[j], ub = g.ub[j];
  const bool lo_red = lb <= -CPRE_FIN || (hl && lo >= lb);
  const bool up_red = ub >= CPRE_FIN || (hu && up <= ub);
  if (!((lo_red && ub < 1e8) || (up_red && lb > -1e8))) return 0;
  const bool on_lb = fin(lb) && up_red;
  *bnd = on_lb ? lb : ub;
  return (a > 0) == on_lb ? 1 : -1;
}

// Column j, a zero-cost singleton in an equality row, becomes that row's
// slack (see slack_side) and leaves (record 15). 1 done, 0 not a slack, 3 a
// push failed.
int slack_out(genpredata &g, cont_poststack *ps, genpre_size *sz, int j) {
  if (g.colcnt[j] != 1 || g.cost[j] != 0.0 || cpre_nl_col(g, j)) return 0;
  int r = -1;
  double a = 0;
  first_live_entry(g, j, &r, &a);
  if (r < 0 || !cpre_live_row(g, r) || g.rowtype[r] != 0 || cpre_nl_row(g, r)) return 0;
  double bound = 0;
  const int type = slack_side(g, r, j, a, &bound);
  if (type == 0) return 0;
  int *p = get_post_stack_ispace(&ps->st, 4);
  double *d = p ? get_post_stack_rspace(&ps->st, 2) : nullptr;
  if (!p || !d) return 3;
  p[0] = type;
  p[1] = r;
  p[2] = j;
  p[3] = CPRE_REC_SLACK_DEL;
  d[0] = a;
  d[1] = bound;
  if (g.has_basis) g.rbas[r] = g.cbas[j] >= 0 ? 0 : -1;
  g.rhs[r] -= bound * a;
  g.rowtype[r] = type;
  cpre_mark_row(g, r);
  g.colcnt[j] = -1;
  --g.rowlen[r];
  --sz->cols;
  --sz->nnz;
  return 1;
}

}  // namespace

int remove_slacks_vars(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  int any = 0;
  for (int j = g.n; j < g.ncol; ++j) {
    const int r = slack_out(g, ps, sz, j);
    if (r == 3) return 3;
    any |= r;
  }
  return any;
}

// Rows that keep a slack column of the presolve's are left to it: taking a
// model column out of such a row first would leave the slack a column.
int model_slacks_out(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  int any = 0;
  for (int j = 0; j < g.n; ++j) {
    if (g.colcnt[j] != 1 || g.cost[j] != 0.0) continue;
    int r = -1;
    double a = 0;
    first_live_entry(g, j, &r, &a);
    if (r < 0 || (g.row2slack[r] > 0 && cpre_live_col(g, g.row2slack[r] - 1))) continue;
    const int k = slack_out(g, ps, sz, j);
    if (k == 3) return 3;
    any |= k;
  }
  return any;
}

// ---------------------------------------------------------------------------
// Row and column passes.

namespace {

// Whether the singleton tests of a column in row o would find what they
// found at count seen: row o unchanged and, for a two-entry row, the other
// rows of its short columns too (the doubleton substitution reads them).
bool singleton_unchanged(const genpredata &g, int o, int64_t seen) {
  if (!cpre_row_unchanged(g, o, seen)) return false;
  if (g.rowlen[o] != 2) return true;
  for (const cpre_ent &e : g.row[o]) {
    if (!live_ent_row(g, e) || g.colcnt[e.idx] > 2) continue;
    for (const cpre_ent &f : g.col[e.idx])
      if (live_ent_col(g, f) && !cpre_row_unchanged(g, f.idx, seen)) return false;
  }
  return true;
}

// Column j may join the parallel column singletons of its row.
inline bool dup_sing_candidate(const genpredata &g, int j) {
  return g.colcnt[j] == 1 && g.ub[j] - g.lb[j] > g.ztol && !cpre_nl_col(g, j);
}

// The activity of row i as cpre_row_activity sums it (same terms in the
// same order), and with count set how many of its live columns are
// candidates for the parallel singleton test: the row pass walks each row
// once and builds the candidate list only for the rows that have two.
void row_activity_counting(const genpredata &g, int i, bool count, double *minf, int *ninf_min,
                           double *maxf, int *ninf_max, int *ncand) {
  int c = 0;
  sum_row_activity(g, i, -1, minf, ninf_min, maxf, ninf_max, [&](int j) {
    if (count && dup_sing_candidate(g, j)) ++c;
  });
  *ncand = c;
}

// Live columns of row i that are candidates for the parallel singleton test.
int count_candidates(const genpredata &g, int i) {
  int c = 0;
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e) && dup_sing_candidate(g, e.idx)) ++c;
  return c;
}

// Column singletons of row i (ncand of them) are parallel to each other:
// the duplicate-column tests among them. As genpre_check_dup_sing answers.
int check_row_singletons(genpredata &g, cont_poststack *ps, genpre_size *sz, int i, int ncand) {
  if (ncand < 2) return 0;
  std::vector<int> &cand = g.rowscratch;
  cand.clear();
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e) && dup_sing_candidate(g, e.idx)) cand.push_back(e.idx);
  if (cand.size() < 2) return 0;
  return genpre_check_dup_sing(g, ps, sz, cand);
}

}  // namespace

int check_rows(genpredata &g, cont_poststack *ps, genpre_size *sz, int first, int closing,
               const cpre_poll *poll) {
  const double f = g.feastol, z = g.ztol;
  int rows_changed = 0, cols_changed = 0;
  pass_clock clock;
  clock.poll = poll;
  // The tests of the first step and of the closing pass are a part of the
  // full ones: a row that passed either set unchanged passes again.
  const bool full = !first && !closing;
  for (int i = 0; i < g.m; ++i) {
    if (clock.time_up()) break;
    // Rows with quadratic terms are not judged by their linear part.
    if (!cpre_live_row(g, i) || cpre_nl_row(g, i)) continue;
    if (cpre_row_unchanged(g, i, g.seen_full[i])) continue;
    // A row unchanged since the first-step tests found nothing only lacks
    // the test of its parallel column singletons.
    const bool first_done = cpre_row_unchanged(g, i, g.seen_first[i]);
    if (!full && first_done) continue;
    const int type = g.rowtype[i];
    if (type == -2) {
      if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
      rows_changed = 1;
      continue;
    }
    const double b = g.rhs[i];
    const int len = g.rowlen[i];
    if (len == 0) {
      const bool bad = type == 0 ? std::fabs(b) > f : (type == 1 ? b < -f : b > f);
      if (bad) return -1;
      if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
      rows_changed = 1;
      continue;
    }
    double minf, maxf;
    int nmin, nmax, ncand;
    const bool count = !closing && !first && !(type == 0 && len == 1) && len >= 2;
    if (first_done) {
      const int rc = check_row_singletons(g, ps, sz, i, count ? count_candidates(g, i) : 0);
      if (rc < 0 || rc > 2) return rc;
      if (rc) {
        rows_changed = cols_changed = 1;
        continue;
      }
      g.seen_full[i] = g.tick;
      continue;
    }
    row_activity_counting(g, i, count, &minf, &nmin, &maxf, &nmax, &ncand);
    const bool minfin = nmin == 0, maxfin = nmax == 0;
    bool del = false;
    if (type == 0) {
      if (minfin && minf > b + f) return -1;
      if (maxfin && maxf < b - f) return -1;
      if (minfin && maxfin && std::fabs(maxf - minf) < z && (!g.has_basis || g.rbas[i] >= 0))
        del = true;
    } else if (type == 1) {
      if (minfin && minf > b + f) return -1;
      if (maxfin && maxf < b + f / 10) del = true;
    } else {
      if (maxfin && maxf < b - f) return -1;
      if (minfin && minf > b - f / 10) del = true;
    }
    if (del) {
      if (!genpre_delete_row(i, g, ps, sz, 1)) return 3;
      rows_changed = 1;
      continue;
    }
    if (closing) continue;
    if (type == 0 && len == 1) {
      bool fixed = false;
      for (const cpre_ent &e : g.row[i])
        if (live_ent_row(g, e)) {
          const int u = e.idx;
          int rc = fix_by_singleton_row(g, ps, sz, i, u, e.val);
          if (rc == 1) rc = cascade_singleton_rows(g, ps, sz, u, clock);
          if (rc != 1) return rc;
          rows_changed = cols_changed = 1;
          fixed = true;
          break;
        }
      if (fixed) continue;
    } else if (len >= 2 && !first) {
      const int rc = check_row_singletons(g, ps, sz, i, ncand);
      if (rc < 0 || rc > 2) return rc;
      if (rc) {
        rows_changed = cols_changed = 1;
        continue;
      }
    }
    (full ? g.seen_full : g.seen_first)[i] = g.tick;
  }
  return rows_changed ? 1 + cols_changed : 0;
}

int check_for_empty_and_singleton_cols(genpredata &g, cont_poststack *ps, genpre_size *sz,
                                       int first) {
  const double f = g.feastol, z = g.ztol;
  int changed = 0, removed = 0;
  // Row activities come from the cache: many column singletons of one long
  // row share it. Within this pass a cached activity is always the sum a
  // fresh walk would give, as every change drops the rows it moves.
  ++g.act_now;
  for (int j = 0; j < g.ncol; ++j) {
    if (!cpre_live_col(g, j)) continue;
    if (g.lb[j] - f > g.ub[j]) return -(j + 1);
    if (g.lb[j] > g.ub[j]) {
      g.lb[j] = g.ub[j] = (g.lb[j] + g.ub[j]) / 2;
      cpre_touch_col(g, j);
      cpre_mark_col(g, j);
    }
    if (g.colcnt[j] == 0 && !cpre_nl_col(g, j)) {
      double v;
      const double lb = g.lb[j], ub = g.ub[j];
      if (empty_column_value(g, j, 0, &v) < 0) return -(g.ncol + 1) - j;
      g.lb[j] = g.ub[j] = v;
      if (!genpre_remove_fixe(g, ps, j, sz, -1, -1, lb, ub, 0, -1)) return 3;
      changed = removed = 1;
      continue;
    }
    if (g.colcnt[j] == 1 && !first && g.ub[j] - g.lb[j] > z && !cpre_nl_col(g, j)) {
      int o = -1;
      double a = 0;
      for (const cpre_ent &e : g.col[j])
        if (live_ent_col(g, e)) {
          o = e.idx, a = e.val;
          break;
        }
      if (o >= 0 && singleton_unchanged(g, o, g.seen_sing[j])) {
        // Nothing it reads has changed since it was last found to stay.
      } else if (o >= 0 && g.rowtype[o] == 0 && cpre_nl_row(g, o) && std::fabs(g.cost[j]) > z) {
        // A nonlinear equality row whose column singleton has a cost that
        // drives it towards an infinite bound: the column can absorb any
        // excess on that side, so the row only binds the other way.
        const double sc = g.sense * g.cost[j];
        const bool pushed_up = sc < 0;
        if ((pushed_up && g.ub[j] >= CPRE_INF) || (!pushed_up && g.lb[j] <= -CPRE_INF)) {
          g.rowtype[o] = (a > 0) == pushed_up ? 1 : -1;
          cpre_mark_row(g, o);
          changed = 1;
        }
      } else if (o >= 0 && g.rowtype[o] == 0 && !cpre_nl_row(g, o) && std::fabs(a) > z) {
        const bool both_nonbasic = g.has_basis && g.cbas[j] < 0 && g.rbas[o] < 0;
        if (!both_nonbasic && implied_free_cached(g, o, j, a)) {
          // Row o goes; the other rows keep their terms and bounds.
          const int rc = eliminate_free_singleton(g, ps, sz, j, o, a);
          if (rc == 3) return 3;
          changed = removed = 1;
          continue;
        }
        int rc = 0;
        if (g.rowlen[o] == 2) {
          rc = gen_eli_doubleton(g, sz, ps, o);
          if (rc < 0 || rc > 2) return rc == -1 ? -1 : rc;
          if (rc) changed = removed = 1;
          if (!cpre_live_col(g, j)) continue;
        }
        if (!rc) g.seen_sing[j] = g.tick;
      }
    }
    if (g.ub[j] - g.lb[j] < z && !is_basic(g, j)) {
      bool wide = false;
      if (g.lb[j] < g.ub[j] - z / 1000)
        for (const cpre_ent &e : g.col[j])
          if (live_ent_col(g, e) && std::fabs(e.val * (g.ub[j] - g.lb[j])) > f) wide = true;
      if (wide) continue;
      const double lb = g.lb[j], ub = g.ub[j];
      g.ub[j] = lb;
      cpre_touch_col(g, j);
      if (!genpre_remove_fixe(g, ps, j, sz, -1, -1, lb, ub, 0, -1)) return 3;
      changed = removed = 1;
    }
  }
  return changed ? 1 + removed : 0;
}

// ---------------------------------------------------------------------------
// Dual fixing: bounds on the row duals from linear column singletons, then
// columns whose reduced cost has a fixed sign over that box go to a bound.

int genpre_dual_fixing(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  const int m = g.m, nc = g.ncol;
  const double s = g.sense, to = g.opttol, t = std::max(g.opttol, g.feastol);
  double *ylo = g.dwork.data(), *yup = ylo + m;
  int *mark = g.iwork.data();
  for (int i = 0; i < m; ++i) ylo[i] = -CPRE_INF, yup[i] = CPRE_INF;
  bool changed = false;
  for (int j = 0; j < nc; ++j) {
    mark[j] = 0;
    if (cpre_nl_col(g, j)) {
      mark[j] = -1;
      continue;
    }
    if (g.colcnt[j] != 1) continue;
    int r = -1;
    double a = 0;
    first_live_entry(g, j, &r, &a);
    if (r < 0) continue;
    mark[j] = 1;
    const double v = s * g.cost[j] / a;
    const bool lofree = g.lb[j] <= -CPRE_INF, upfree = g.ub[j] >= CPRE_INF;
    if (lofree && upfree) {
      if (v < ylo[r] - (std::fabs(v) + 1) * t || v > yup[r] + (std::fabs(v) + 1) * t) return -2;
      ylo[r] = yup[r] = v;
      changed = true;
    } else if (lofree) {
      if (a > 0 && v > ylo[r]) ylo[r] = v, changed = true;
      if (a < 0 && v < yup[r]) yup[r] = v, changed = true;
    } else if (upfree) {
      if (a > 0 && v < yup[r]) yup[r] = v, changed = true;
      if (a < 0 && v > ylo[r]) ylo[r] = v, changed = true;
    }
  }
  if (!changed) return 0;
  for (int i = 0; i < m; ++i)
    if (ylo[i] > -CPRE_INF && yup[i] < CPRE_INF && yup[i] < ylo[i] - (std::fabs(ylo[i]) + 1) * t)
      return -2;
  int result = 0;
  for (int k = 0; k < nc; ++k) {
    if (g.colcnt[k] < 1 || mark[k] < 0) continue;
    bool has_max = true, has_min = true;
    double dmax = s * g.cost[k], dmin = dmax;
    for (const cpre_ent &e : g.col[k]) {
      // Once neither side is known, the rest of the column cannot help.
      if (!has_max && !has_min) break;
      if (!live_ent_col(g, e)) continue;
      const double a = e.val, lo = ylo[e.idx], up = yup[e.idx];
      const bool lofin = lo > -CPRE_INF, upfin = up < CPRE_INF;
      if (a > 0) {
        if (lofin)
          dmax -= a * lo;
        else
          has_max = false;
        if (upfin)
          dmin -= a * up;
        else
          has_min = false;
      } else {
        if (upfin)
          dmax -= a * up;
        else
          has_max = false;
        if (lofin)
          dmin -= a * lo;
        else
          has_min = false;
      }
    }
    const double lb0 = g.lb[k], ub0 = g.ub[k];
    bool fixed = false;
    const bool both_fin = lb0 > -CPRE_INF && ub0 < CPRE_INF;
    if (has_min) {
      bool go = dmin >= 0 || (-to < dmin && dmin < 0 && both_fin && (ub0 - lb0) * dmin > -to);
      if (mark[k] == 1) go = dmin > to;
      if (go) {
        if (g.lb[k] <= -CPRE_INF) {
          if (dmin > t) return -2;
        } else if (!is_basic(g, k)) {
          g.ub[k] = g.lb[k];
          fixed = true;
        }
      }
    }
    if (has_max) {
      bool go = dmax <= 0 || (0 < dmax && dmax < to && both_fin && (ub0 - lb0) * dmax < to);
      if (mark[k] == 1) go = dmax < -to;
      if (go) {
        if (g.ub[k] >= CPRE_INF) {
          if (dmax < -t) return -2;
        } else if (!is_basic(g, k)) {
          g.lb[k] = g.ub[k];
          fixed = true;
        }
      }
    }
    if (!fixed) continue;
    result = 1;
    int srow = -1;
    for (const cpre_ent &e : g.col[k])
      if (live_ent_col(g, e) && g.rowlen[e.idx] == 1) {
        srow = e.idx;
        break;
      }
    // Rows of the column, noted before it goes, for the follow-up test.
    std::vector<int> &rows = g.rowscratch;
    rows.clear();
    for (const cpre_ent &e : g.col[k])
      if (live_ent_col(g, e)) rows.push_back(e.idx);
    if (!genpre_remove_fixe(g, ps, k, sz, srow, srow, lb0, ub0, 0, -1)) return 3;
    for (int r : rows) {
      if (!cpre_live_row(g, r) || g.rowlen[r] != 1) continue;
      for (const cpre_ent &e : g.row[r])
        if (live_ent_row(g, e)) {
          const int rc = genpre_check_col_j(e.idx, g, ps, sz);
          if (rc < 0 || rc > 2) return rc;
          break;
        }
    }
  }
  return result;
}
