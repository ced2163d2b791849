// Integer correction by slacks: takes a rounded work point with violated
// rows and satisfies as many as it can by moving one column at a time within
// the range its other rows allow - continuous columns of violated inequality
// rows, then integer columns by whole units and the columns of violated
// equality rows, then 0/1 columns chosen by how many violated rows they sit
// in, and last a single-row repair of every row still violated. It reports
// the rows still violated after that last pass. Also here: the range of one
// column (max_min_xj) and the column move that keeps only the slacks current
// (update_xj_2).
//
// Candidate records are triples packed in the caller's double area and read
// through memcpy; the column marks live in int_work and are cleared again.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

struct corr {
  heur_ctx *h;
  double *p;
  double *s;
  double tol;
};

bool violated(const heur_ctx *h, int i, double s, double tol) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > tol;
  if (d == 1) return s < -tol;
  if (d == -1) return s > tol;
  return false;
}
bool flagged(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2200) != 0; }
bool fixed(const heur_ctx *h, int j) { return h->col_lb[j] == h->col_ub[j]; }
bool nonlinear(const heur_ctx *h, int j) { return (h->col_flags[j] & 0x10) != 0; }
bool lock_covered(const heur_ctx *h, int j) {
  return heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j];
}
bool lock_covered_but_one(const heur_ctx *h, int j) {
  return heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j] + 1;
}

double rnd_half(double v) { return std::trunc(v + 0.5); }

void lock_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const int d = h->row_sense[i];
  const double pj = c.p[j];
  if (!((a * d > 0 && h->col_ub[j] - c.tol > pj) || (a * d < 0 && pj > h->col_lb[j] + c.tol)))
    return;
  double lo, hi;
  max_min_xj(h, j, c.p, c.s, &lo, &hi, c.tol, i, 0);
  if (a * d > 0 && pj - c.tol > lo) update_xj_2(h, j, c.p, c.s, lo);
  else if (a * d < 0 && hi > pj + c.tol) update_xj_2(h, j, c.p, c.s, hi);
}

// The range of column j: from its bounds, each row (but leave_out, and
// the flagged rows when skip_flagged) narrows the end it bounds towards
// p[j]. An end that reaches p[j] stays there (each step keeps it between its
// value and p[j], or sets it to p[j]), so the scan stops once the ends it is
// asked for sit there. Asked for one end, it reads only the rows that bound
// that end; only a zero's sign can differ from the end of a scan of both.
enum class range_ends { both, lower, upper };

// Inlined in its callers: the lock move asks it once per entry of a
// violated row, and most scans end at the column's first row.
template <range_ends E>
[[gnu::always_inline]] inline void scan_range(const heur_ctx *h, int j, const double *p,
                                              const double *s, double tol, int leave_out,
                                              bool skip_flagged, double *lo, double *hi) {
  double l = h->col_lb[j], u = h->col_ub[j];
  const double v = p[j];
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0) continue;
    const int d = h->row_sense[i];
    const double a = h->col_val[t];
    // A one-ended scan passes a row that cannot bound its end before the
    // other tests: only an equality row or one of the end's sign counts.
    if constexpr (E == range_ends::upper) {
      if (d != 0 && !(a * d > 0)) continue;
    } else if constexpr (E == range_ends::lower) {
      if (d != 0 && !(a * d < 0)) continue;
    }
    if (i == leave_out || d == -2) continue;
    if (skip_flagged && (h->row_flags[i] & 0x2200)) continue;
    if (d == 0) {
      l = u = v;  // both ends held at v
      break;
    }
    if (a * d > 0) {
      if constexpr (E == range_ends::lower) continue;
      u = d * s[i] > tol ? std::fmax(v, std::fmin((s[i] + v * a) / a, u)) : v;
      if constexpr (E == range_ends::upper) {
        if (u == v) break;
        continue;
      }
    } else if (a * d < 0) {
      if constexpr (E == range_ends::upper) continue;
      l = d * s[i] > tol ? std::fmin(std::fmax(l, (s[i] + v * a) / a), v) : v;
      if constexpr (E == range_ends::lower) {
        if (l == v) break;
        continue;
      }
    } else if constexpr (E != range_ends::both) {
      continue;
    }
    if (l == v && u == v) break;
  }
  *lo = l;
  *hi = u;
}

// One end of the range max_min_xj gives column j with row i left out and
// flagged rows skipped: the upper end when up, else the lower.
double range_end(const heur_ctx *h, int j, const double *p, const double *s, double tol, int i,
                 bool up) {
  double lo, hi;
  if (up)
    scan_range<range_ends::upper>(h, j, p, s, tol, i, true, &lo, &hi);
  else
    scan_range<range_ends::lower>(h, j, p, s, tol, i, true, &lo, &hi);
  return up ? hi : lo;
}

// The lock move of an integer column takes one end of its range, and only
// through comparisons and rounding, which a zero's sign never changes.
void int_lock_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const int d = h->row_sense[i];
  const double pj = c.p[j];
  if (!heur_range_may_move(h, j, pj, -(a * d), c.tol)) return;  // a*d > 0 moves down
  if (a * d > 0) {
    const double lo = range_end(h, j, c.p, c.s, c.tol, i, false);
    if (!(pj - c.tol > lo)) return;
    double r = rnd_half(lo);
    if (lo - c.tol > r) r += 1;
    if (pj - c.tol > r) update_xj_2(h, j, c.p, c.s, r);
  } else {
    const double hi = range_end(h, j, c.p, c.s, c.tol, i, true);
    if (!(hi > pj + c.tol)) return;
    double r = rnd_half(hi);
    if (r > hi + c.tol) r -= 1;
    if (r > pj + c.tol) update_xj_2(h, j, c.p, c.s, r);
  }
}

// Class move of a continuous column; falls back to the lock move at its bound.
void class_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const double pj = c.p[j], ts = (c.s[i] + a * pj) / a;
  const double t = std::fmin(std::fmax(ts, h->col_lb[j]), h->col_ub[j]);
  if (h->col_class[j] == 4 && h->col_ub[j] > pj) {
    if (t > pj) update_xj_2(h, j, c.p, c.s, t);
  } else if (h->col_class[j] == 3 && pj > h->col_lb[j]) {
    if (t < pj) update_xj_2(h, j, c.p, c.s, t);
  } else if (lock_covered(h, j)) {
    lock_move(c, i, j, a);
  }
}

void eq_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const bool in = h->col_int_index[j] >= 0;
  if (!heur_range_may_move(h, j, c.p[j], a * c.s[i], in ? 1.0 - c.tol : c.tol)) return;
  double lo, hi;
  max_min_xj(h, j, c.p, c.s, &lo, &hi, c.tol, i, 0);
  const double pj = c.p[j], w = a * c.s[i], ts = (c.s[i] + a * pj) / a;
  if (w > 0 && (in ? hi > pj + 1 - c.tol : hi > pj + c.tol)) {
    const double v = std::fmin(ts, hi);
    if (!(v > pj)) return;
    if (!in) return update_xj_2(h, j, c.p, c.s, v);
    double r = rnd_half(v);
    if (r > v + c.tol) r -= 1;
    if (r > pj + c.tol) update_xj_2(h, j, c.p, c.s, r);
  } else if (w < 0 && (in ? lo < pj - 1 + c.tol : lo < pj - c.tol)) {
    const double v = std::fmax(ts, lo);
    if (!(v < pj)) return;
    if (!in) return update_xj_2(h, j, c.p, c.s, v);
    double r = rnd_half(v);
    if (r > pj) r -= 1;
    if (r < lo - c.tol) r += 1;
    if (r < pj - c.tol) update_xj_2(h, j, c.p, c.s, r);
  }
}

// One phase-1/phase-2 sweep over the violated, unflagged rows.
void sweep(corr &c, bool phase2) {
  heur_ctx *h = c.h;
  for (int i = 0; i < h->nrows; ++i) {
    if (flagged(h, i) || !violated(h, i, c.s[i], c.tol)) continue;
    const bool eq = h->row_sense[i] == 0;
    if (eq && !phase2) continue;  // the first sweep moves nothing in an equality row
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int j = h->row_col[t];
      if (j < 0 || fixed(h, j) || nonlinear(h, j)) continue;
      const double a = h->row_val[t];
      const bool in = h->col_int_index[j] >= 0;
      if (eq) {
        if (phase2 && lock_covered_but_one(h, j)) eq_move(c, i, j, a);
      } else if (!in) {
        if (h->col_class[j] == 3 || h->col_class[j] == 4)
          class_move(c, i, j, a);
        else if (lock_covered(h, j))
          lock_move(c, i, j, a);
      } else if (phase2 && lock_covered(h, j)) {
        int_lock_move(c, i, j, a);
      }
      if (!violated(h, i, c.s[i], c.tol)) break;
    }
  }
}

void count_violated(const corr &c, int *V, int *F) {
  *V = *F = 0;
  for (int i = 0; i < c.h->nrows; ++i)
    if (violated(c.h, i, c.s[i], c.tol)) ++*V, *F += flagged(c.h, i) ? 1 : 0;
}

}  // namespace

void max_min_xj(heur_ctx *h, int j, const double *p, const double *s, double *lo, double *hi,
                double tol, int leave_out, int flag) {
  scan_range<range_ends::both>(h, j, p, s, tol, leave_out, flag == 0, lo, hi);
}

void update_xj_2(heur_ctx *h, int j, double *p, double *s, double v) {
  const double delta = p[j] - v;
  p[j] = v;
  if (delta == 0.0) return;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i >= 0) s[i] += h->col_val[t] * delta;
  }
}

void look_make_feas_slack_irow(heur_ctx *h, int i, double *p, double *s, int, double tol) {
  corr c{h, p, s, tol};
  const bool eq = h->row_sense[i] == 0;
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
    if (!violated(h, i, s[i], tol)) return;
    const int j = h->row_col[t];
    if (j < 0 || fixed(h, j) || nonlinear(h, j)) continue;
    const double a = h->row_val[t];
    if (eq) {
      if (lock_covered_but_one(h, j)) eq_move(c, i, j, a);
    } else if (h->col_int_index[j] < 0) {
      if (h->col_class[j] == 3 || h->col_class[j] == 4)
        class_move(c, i, j, a);
      else if (lock_covered(h, j))
        lock_move(c, i, j, a);
    } else if (lock_covered(h, j)) {
      int_lock_move(c, i, j, a);
    }
  }
}

void correct_ints_use_slacks_see_feas(heur_ctx *h, double *p, const double *x, double *s,
                                      double *rec, int *, int L, int, int *count, bool any_left) {
  if (2 * h->ncols >= L) return;
  *count = INT_MAX;
  corr c{h, p, s, std::fmin(std::fmax(h->feas_tol, 1e-5), 0.01)};
  int V = 0, F = 0;
  sweep(c, false);
  count_violated(c, &V, &F);
  if (V > 0 && V <= 50) {
    sweep(c, true);
    count_violated(c, &V, &F);
  }
  if (V > 0 && V - F <= 30) heur_correction_flips(h, p, x, s, rec, L, c.tol, V);
  // The last pass counts every row it finds violated, also one its repair
  // then meets: 0 means the point met every row before the pass began.
  int n = 0;
  for (int i = 0; i < h->nrows; ++i) {
    if (!violated(h, i, s[i], c.tol)) continue;
    ++n;
    if (any_left) break;  // the verdict is known; the caller drops the point
    look_make_feas_slack_irow(h, i, p, s, -1, c.tol);
  }
  *count = n;
}
