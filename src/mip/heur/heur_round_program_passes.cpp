// Passes of the rounding program with slack swaps: the choice of a 0/1 swap
// partner in a second row (search_swap_row), the test whether a column move
// keeps its rows in order (do_reduce_slack), and the pass around a single
// one-direction cost column that first restores feasibility by moving that
// column and flipping binaries in its rows and then improves the objective.
#include <cmath>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxRounds = 1000;  // guard of the repeat loops; every round changes the point

bool violated(const heur_ctx *h, int i, double s, double ft) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > ft;
  if (d == 1) return s < -ft;
  if (d == -1) return s > ft;
  return false;
}
bool tight(const heur_ctx *h, int i, double s, double ft) {
  return h->row_sense[i] != -2 && std::fabs(s) <= ft;
}
// A binary column other than t whose flip moves row i toward its side
// (the value test first: it turns most entries away).
[[gnu::always_inline]] inline bool flip_candidate(const heur_ctx *h, const double *p, int k, int t,
                                                  double a, int i) {
  if (k < 0) return false;
  const double m = a * h->row_sense[i];
  if (!((m > 0 && p[k] == 1.0) || (m < 0 && p[k] == 0.0))) return false;
  return k != t && h->col_int_index[k] >= 0 && h->col_lb[k] == 0.0 && h->col_ub[k] == 1.0;
}

// Whether the move of column j to v breaks the test of do_reduce_slack at
// its entry u: a strict move needs every row strictly inside its side
// after it, any other leaves a row out of order only where it was already
// and no farther out; an equality row stops either. The rows are tested
// one by one, so the move passes when no entry breaks it.
inline bool reduce_slack_breaks(const heur_ctx *h, int j, const double *p, const double *s,
                                bool strict, double v, double tol, int u) {
  const int i = h->col_row[u];
  if (i < 0 || h->row_sense[i] == -2) return false;
  const int d = h->row_sense[i];
  if (d == 0) return true;
  const double n = (p[j] - v) * h->col_val[u] + s[i];
  if (strict) return d < 0 ? !(n <= -tol) : !(n >= tol);
  const bool after = d < 0 ? n > tol : n < -tol;
  if (!after) return false;
  const bool before = d < 0 ? s[i] > tol : s[i] < -tol;
  return !before || std::fabs(n) > std::fabs(s[i]);
}

// do_reduce_slack's test; a failed test tells the entry that broke it
// (*broke, when given).
inline int reduce_slack_scan(const heur_ctx *h, int j, const double *p, const double *s,
                             bool strict, double v, double tol, int *broke) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int u = b; u < e; ++u)
    if (reduce_slack_breaks(h, j, p, s, strict, v, tol, u)) {
      if (broke) *broke = u;
      return 0;
    }
  return 1;
}

// The 0/1 flips of the cost column's pass test the same columns again and
// again while only a few slacks change: the entry that broke a column's last
// test is tried first, and when it breaks the test again the test fails as
// the whole scan would. The entries live in int_work (1 + entry, 0 none),
// the columns that hold one in int_work2; both are cleared again at the end
// of the pass.
struct flip_memo {
  heur_ctx *h;
  int nmarked = 0;

  explicit flip_memo(heur_ctx *hh) : h(hh) {}
  ~flip_memo() {
    for (int q = 0; q < nmarked; ++q) h->int_work[h->int_work2[q]] = 0;
    for (int q = 0; q < nmarked; ++q) h->int_work2[q] = 0;
  }
  flip_memo(const flip_memo &) = delete;
  flip_memo &operator=(const flip_memo &) = delete;

  int test(int k, const double *p, const double *s, bool strict, double v, double tol) {
    int &m = h->int_work[k];
    if (m > 0 && reduce_slack_breaks(h, k, p, s, strict, v, tol, m - 1)) return 0;
    int u = -1;
    if (reduce_slack_scan(h, k, p, s, strict, v, tol, &u)) return 1;
    if (m == 0) h->int_work2[nmarked++] = k;
    m = u + 1;
    return 0;
  }
};

// Feasibility part; 1 all rows hold, 0 rows remain.
//
// A column's flip test does not depend on the row it is met in: once it
// fails, the column is passed over in every row until the next move.
int feasibility_part(heur_ctx *h, int t, double *p, double *s, double *obj, int *nviol,
                     flip_memo &memo) {
  const double ft = h->feas_tol;
  const int b = h->col_start[t], e = b + heur_col_len(h, t);
  heur_ctx::fail_stamps &cf = h->cost_flips;
  unsigned moves = cf.begin(h->ncols);
  unsigned *failed = cf.failed.data();
  bool changed = true;
  for (int round = 0; changed && *nviol > 0 && round < kMaxRounds; ++round) {
    changed = false;
    for (int u = b; u < e && *nviol > 0; ++u) {
      const int i = h->col_row[u];
      if (i < 0 || !violated(h, i, s[i], ft)) continue;
      const double a = h->col_val[u];
      if (h->col_class[t] == 4 && h->col_ub[t] - ft > p[t] && h->col_ub[t] < 1e30) {
        if (violated(h, i, (p[t] - h->col_ub[t]) * a + s[i], ft))
          update_xj(t, h, p, s, obj, h->col_ub[t]), ++moves;
      } else if (h->col_class[t] == 3 && p[t] > h->col_lb[t] + ft && h->col_lb[t] > -1e30) {
        if (violated(h, i, (p[t] - h->col_lb[t]) * a + s[i], ft))
          update_xj(t, h, p, s, obj, h->col_lb[t]), ++moves;
      }
      // Only a flip changes s[i] here.
      bool viol = violated(h, i, s[i], ft);
      for (int r = h->row_start[i]; r < h->row_start[i + 1] && viol; ++r) {
        const int k = h->row_col[r];
        if (k < 0 || failed[k] == moves || !flip_candidate(h, p, k, t, h->row_val[r], i)) continue;
        if (memo.test(k, p, s, false, 1 - p[k], ft)) {
          update_xj(k, h, p, s, obj, 1 - p[k]), ++moves;
          viol = violated(h, i, s[i], ft);
        } else {
          failed[k] = moves;
        }
      }
      if (!violated(h, i, s[i], ft)) --*nviol, changed = true;
    }
  }
  cf.moves = moves;
  int n = 0;
  for (int i = 0; i < h->nrows; ++i) n += violated(h, i, s[i], ft);
  *nviol = n;
  return n == 0;
}

// One improvement move of t to its range end; true when it moved.
bool move_cost_column(heur_ctx *h, int t, double *p, double *s, double *obj) {
  const double ft = h->feas_tol, pt = p[t];
  const bool in = h->col_int_index[t] >= 0;
  double lo, hi;
  max_min_xj(h, t, p, s, &lo, &hi, ft, -1, 1);
  if (h->col_class[t] == 4 && pt - ft > lo) {
    double r = lo;
    if (in) {
      r = std::trunc(lo + 0.5);
      if (lo - ft > r) r += 1;
      if (!(pt - ft > r)) return false;
    }
    update_xj(t, h, p, s, obj, r);
    return true;
  }
  if (h->col_class[t] == 3 && hi > pt + ft) {
    double r = hi;
    if (in) {
      r = std::trunc(hi + 0.5);
      if (r > hi + ft) r -= 1;
      if (!(r > pt + ft)) return false;
    }
    update_xj(t, h, p, s, obj, r);
    return true;
  }
  return false;
}

}  // namespace

int search_swap_row(heur_ctx *h, int r, int c, const double *p, int skip, double *delta) {
  const int sr = h->row_sense[r];
  int chosen = -1;
  double g = 0.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || j == skip || heur_col_len(h, j) != 2 || h->col_lb[j] != 0.0) continue;
    if (!(p[j] == 0.0 || p[j] == 1.0) || h->col_ub[j] < 1) continue;
    const double m = h->row_val[q] * sr;
    if (!((m <= -1 && p[j] == 0.0) || (m >= 0 && p[j] == 1.0))) continue;
    const int b = h->col_start[j];
    double hc;
    if (h->col_row[b] == c)
      hc = h->col_val[b];
    else if (h->col_row[b + 1] == c)
      hc = h->col_val[b + 1];
    else
      continue;
    const bool take = chosen < 0 || (sr < 0 && hc < g) || (sr > 0 && -hc < g);
    if (!take) continue;
    chosen = j;
    g = p[j] == 0.0 ? hc : -hc;
  }
  *delta = chosen < 0 ? 0.0 : g;
  return chosen + 1;
}

int do_reduce_slack(heur_ctx *h, int j, const double *p, const double *s, int strict, double v,
                    double tol) {
  return reduce_slack_scan(h, j, p, s, strict != 0, v, tol, nullptr);
}

int heur_cost_column_pass(heur_ctx *h, int t, double *p, double *s, double *obj, int *nviol) {
  const double ft = h->feas_tol;
  flip_memo memo(h);
  if (*nviol > 0 && !feasibility_part(h, t, p, s, obj, nviol, memo)) return 0;
  const int b = h->col_start[t], e = b + heur_col_len(h, t);
  for (int round = 0; round < kMaxRounds; ++round) {
    bool changed = false, still_tight = false;
    for (int u = b; u < e; ++u) {
      const int i = h->col_row[u];
      if (i < 0 || !tight(h, i, s[i], ft)) continue;
      for (int r = h->row_start[i]; r < h->row_start[i + 1]; ++r) {
        const int k = h->row_col[r];
        if (k < 0 || (h->col_flags[k] & 0x10) || !flip_candidate(h, p, k, t, h->row_val[r], i))
          continue;
        if (!memo.test(k, p, s, true, 1 - p[k], ft)) continue;
        update_xj(k, h, p, s, obj, 1 - p[k]);
        if (!violated(h, i, s[i], ft)) {
          changed = true;
          break;
        }
      }
    }
    for (int u = b; u < e && !still_tight; ++u) {
      const int i = h->col_row[u];
      still_tight = i >= 0 && tight(h, i, s[i], ft);
    }
    if (still_tight) {
      if (!changed) return 1;
      continue;
    }
    if (move_cost_column(h, t, p, s, obj)) continue;
    if (!changed) return 1;
  }
  return 1;
}
