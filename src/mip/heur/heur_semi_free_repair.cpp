// Two steps the GUB rounding runs on every rounded point before it is
// handed over: set_semi_free_rows repairs the inequality rows the rounding
// left violated with columns their other rows let move one way (cheapest per
// unit of slack first, then the columns free but for one row), and
// do_improve_round_vars pushes columns toward their cheaper side as far as
// their rows allow, first over all columns and then along the rows those
// moves loosened. Both keep point, slacks and objective together.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_gub_round.h"

namespace {

constexpr int kMaxCandidates = 100;  // candidates of one violated row
constexpr int kMaxFollowed = 50;     // members of a row the second sweep follows
constexpr double kFar = 1e12;        // an unbounded range moves at most this far

bool violated_row(const heur_ctx *h, int i, double s, double tol) {
  return h->row_sense[i] * s < -tol;
}

// The class rule of the repair: up for `up`, down otherwise.
void class_move(heur_ctx *h, int m, double a, bool up, double *obj, double *p, double *s, int r,
                double tol) {
  const double x = p[m], t = x + s[r] / a;
  if (up) {
    const double k = heur_up_value(h, m, t, tol);
    if (k > x + tol) update_xj(m, h, p, s, obj, k);
  } else {
    const double l = heur_down_value(h, m, t, tol);
    if (l < x + tol && l != x) update_xj(m, h, p, s, obj, l);
  }
}

// Repair of violated inequality row r; false when it stays violated.
bool repair_row(heur_ctx *h, int r, double *obj, double *p, double *s, double tol) {
  heur_wide cand[kMaxCandidates];
  int n = 0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1] && n < kMaxCandidates; ++q) {
    const int m = h->row_col[q];
    if (m < 0 || h->col_lb[m] == h->col_ub[m]) continue;
    const int cl = h->col_class[m];
    if (!((cl == 4 && p[m] < h->col_ub[m] - tol) || (cl == 3 && p[m] > h->col_lb[m] + tol)))
      continue;
    cand[n++] = heur_wide{m, heur_col_len(h, m),
                          std::fabs(h->cost[m] / (h->row_val[q] * h->row_sense[r]))};
  }
  if (n >= 2) std::qsort(cand, static_cast<size_t>(n), sizeof(heur_wide), compare_vec2_el);
  for (int k = 0; k < n; ++k) {
    const int m = cand[k].col;
    class_move(h, m, heur_coef_in(h, m, r), h->col_class[m] == 4, obj, p, s, r, tol);
  }
  if (!violated_row(h, r, s[r], tol)) return true;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int m = h->row_col[q];
    if (m < 0 || h->col_lb[m] == h->col_ub[m]) continue;
    const int cl = h->col_class[m];
    if (cl == 15 || cl == 14) class_move(h, m, h->row_val[q], cl == 15, obj, p, s, r, tol);
  }
  return !violated_row(h, r, s[r], tol);
}

bool improvement_class(int c) {
  return c == 3 || c == 4 || c == 6 || c == 12 || c == 13 || (c >= 14 && c <= 22);
}

// Step 2.1 for column j: the move toward its cheaper side, if any.
bool try_column(heur_ctx *h, int j, double *obj, double *p, double *s, double tol) {
  if (h->col_lb[j] == h->col_ub[j] || !improvement_class(h->col_class[j])) return false;
  const double c = h->cost[j] * h->obj_sign, v = p[j];
  if (!((c < -h->zero_tol && h->col_ub[j] > v + tol) ||
        (c > h->zero_tol && h->col_lb[j] < v - tol)))
    return false;
  double lo = 0, hi = 0;
  if (!find_max_ub_min_lb_j(h, p, s, j, &lo, &hi, tol, 1)) return false;
  double target = c >= h->zero_tol ? std::fmax(lo, -kFar) : std::fmin(hi, kFar);
  if (h->col_int_index[j] >= 0) {
    hi = std::floor(hi + tol);
    double l = std::floor(lo - tol);
    if (l < lo - tol) l += 1;
    lo = l;
    if (lo > hi) return false;
    double f = std::floor(target + tol);
    if (lo - tol > f) f += 1;
    if (f > hi + tol) f -= 1;
    target = f;
  }
  if (target < lo - tol || target > hi + tol) return false;
  if (!((c > 0 && target < v - tol) || (c < 0 && target > v + tol))) return false;
  update_xj(j, h, p, s, obj, target);
  return true;
}

}  // namespace

int set_semi_free_rows(heur_ctx *h, double *obj, double *p, double *s, double tol) {
  int ok = 1;
  for (int i = 0; i < h->nrows; ++i) {
    const int d = h->row_sense[i];
    if (d == -2) continue;
    if (d == 0) {
      if (std::fabs(s[i]) > tol) ok = 0;
      continue;
    }
    if (violated_row(h, i, s[i], tol) && !repair_row(h, i, obj, p, s, tol)) ok = 0;
  }
  return ok;
}

void do_improve_round_vars(heur_ctx *h, double *obj, double *p, double *s, int *marks, int *list,
                           int list_cap, double tol) {
  int n = 0;
  for (int j = 0; j < h->ncols && n < list_cap; ++j)
    if (try_column(h, j, obj, p, s, tol)) marks[j] = 1, list[n++] = j;
  for (int k = 0; k < n; ++k) {
    const int j = list[k];
    const bool down = h->cost[j] * h->obj_sign > 0;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int r = h->col_row[t];
      if (r < 0 || (h->row_sense[r] != 1 && h->row_sense[r] != -1)) continue;
      if (h->row_start[r + 1] - h->row_start[r] > kMaxFollowed) continue;
      const double da = h->row_sense[r] * h->col_val[t];
      if (down ? !(da > 0) : !(da < 0)) continue;
      for (int q = h->row_start[r]; q < h->row_start[r + 1] && n < list_cap; ++q) {
        const int m = h->row_col[q];
        if (m >= 0 && !marks[m] && try_column(h, m, obj, p, s, tol)) marks[m] = 1, list[n++] = m;
      }
    }
  }
  for (int k = 0; k < n; ++k) marks[list[k]] = 0;
}
