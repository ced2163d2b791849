// Chain rounding: moves costed columns toward their cheaper side as far as
// their rows allow, then follows each move through the inequality rows it
// loosened - the columns of such a row may now move, loosening further rows -
// until no queued column opens anything more. Every move keeps all rows
// satisfied and integer columns whole; each column moves at most once per
// call (its mark keeps it out afterwards), so the queue holds at most ncols
// entries.
#include <algorithm>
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

// Whether column j may move at all: a movable class and a cheaper side with
// room. Within one call this never changes for an unmarked column: only
// its own move changes its value.
bool may_move(const chain &c, int j) {
  const heur_ctx *h = c.h;
  const double u = h->obj_sign * h->cost[j], x = c.p[j], g = c.g;
  return movable(h->col_class[j]) &&
         ((u < -h->zero_tol && h->col_ub[j] > x + g) || (u > h->zero_tol && h->col_lb[j] < x - g));
}

// The target rule for a column that may move; true when j moved.
bool try_allowed_move(chain &c, int j) {
  heur_ctx *h = c.h;
  const double u = h->obj_sign * h->cost[j], x = c.p[j], g = c.g;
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

// The target rule; true when j moved.
bool try_move(chain &c, int j) { return may_move(c, j) && try_allowed_move(c, j); }

// movable() as a mask of classes.
constexpr unsigned kMovableMask = (1u << 3) | (1u << 4) | (1u << 6) | (0xFu << 12) | (0x3Fu << 17);

// The first pass: the columns that may move are listed a block at a time
// without a branch (their classes and cost signs follow no pattern), then
// tried in column order. A move marks and changes only its own column, so
// the list of a block stays what the tests one by one would give.
void first_pass(chain &c) {
  const heur_ctx *h = c.h;
  constexpr int kBlock = 256;
  int list[kBlock];
  const double zt = h->zero_tol, sg = h->obj_sign, g = c.g;
  for (int j0 = 0; j0 < h->ncols; j0 += kBlock) {
    const int j1 = std::min(h->ncols, j0 + kBlock);
    int cnt = 0;
    for (int j = j0; j < j1; ++j) {
      const unsigned cls = static_cast<unsigned>(h->col_class[j]);
      const double u = sg * h->cost[j], x = c.p[j], lb = h->col_lb[j], ub = h->col_ub[j];
      const bool mov = (cls < 32) & (((kMovableMask >> (cls & 31)) & 1u) != 0);
      const bool side = ((u < -zt) & (ub > x + g)) | ((u > zt) & (lb < x - g));
      list[cnt] = j;
      cnt += (c.marks[j] == 0) & (lb != ub) & mov & side ? 1 : 0;
    }
    for (int k = 0; k < cnt; ++k)
      if (heur_in_block(h, list[k])) try_allowed_move(c, list[k]);
  }
}

}  // namespace

int bnb_chain_round(heur_ctx *h, double *p, double *s, double *obj, int *marks, int *queue) {
  chain c{h, p, s, obj, marks, queue, 0, std::fmin(h->feas_tol, 1e-6)};
  first_pass(c);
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
