// Chain rounding: moves costed columns toward their cheaper side as far as
// their rows allow, then follows each move through the inequality rows it
// loosened - the columns of such a row may now move, loosening further rows -
// until no queued column opens anything more. Every move keeps all rows
// satisfied and integer columns whole; each column moves at most once per
// call (its mark keeps it out afterwards), so the queue holds at most ncols
// entries.
#include <cmath>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxChainRow = 50;  // rows longer than this never carry the chain on

bool movable(int c) {
  return c == 3 || c == 4 || c == 6 || c == 12 || c == 13 || c == 14 || c == 15 ||
         (c >= 17 && c <= 22);
}

struct chain {
  heur_ctx *h;
  double *p, *s, *obj;
  int *marks;
  int *queue;
  int nq;
  double g;
};

// The target rule; true when j moved.
bool try_move(chain &c, int j) {
  heur_ctx *h = c.h;
  const double u = h->obj_sign * h->cost[j], x = c.p[j], g = c.g;
  if (!movable(h->col_class[j])) return false;
  if (!((u < -h->zero_tol && h->col_ub[j] > x + g) || (u > h->zero_tol && h->col_lb[j] < x - g)))
    return false;
  double lo, hi;
  if (!find_max_ub_min_lb_j(h, c.p, c.s, j, &lo, &hi, g, 1)) return false;
  double w = u >= h->zero_tol ? heur_fmax(lo, -1e12) : heur_fmin(hi, 1e12);
  if (h->col_int_index[j] >= 0) {
    hi = std::floor(hi + g);
    double l = std::floor(lo + g);
    if (lo - g > l) l += 1;
    lo = l;
    if (lo > hi) return false;
    w = std::floor(w + g);
    if (w < lo - g)
      w += 1;
    else if (w > hi + g)
      w -= 1;
  }
  if (w < lo - g || w > hi + g) return false;
  if (u > 0 ? !(w < x - g) : !(w > x + g)) return false;
  c.marks[j] = 1;
  update_xj(j, h, c.p, c.s, c.obj, w);
  c.queue[c.nq++] = j;
  return true;
}

}  // namespace

int bnb_chain_round(heur_ctx *h, double *p, double *s, double *obj, int *marks, int *queue) {
  chain c{h, p, s, obj, marks, queue, 0, std::fmin(h->feas_tol, 1e-6)};
  for (int j = 0; j < h->ncols; ++j)
    if (marks[j] == 0 && h->col_lb[j] != h->col_ub[j] && heur_in_block(h, j)) try_move(c, j);
  for (int q = 0; q < c.nq; ++q) {
    const int j = queue[q];
    const double u = h->obj_sign * h->cost[j];
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int r = h->col_row[t];
      if (r < 0 || !(h->row_sense[r] == 1 || h->row_sense[r] == -1)) continue;
      if (h->row_start[r + 1] - h->row_start[r] > kMaxChainRow) continue;
      const double sc = h->row_sense[r] * h->col_val[t];
      if (!((sc > 0 && u > 0) || (sc < 0 && u <= 0))) continue;
      for (int q2 = h->row_start[r]; q2 < h->row_start[r + 1]; ++q2) {
        const int k = h->row_col[q2];
        if (k >= 0 && marks[k] == 0) try_move(c, k);
      }
    }
  }
  for (int q = 0; q < c.nq; ++q) marks[queue[q]] = 0;
  return c.nq;
}
