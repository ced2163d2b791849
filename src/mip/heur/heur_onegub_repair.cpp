// Repair phases of the one-GUB rounding program: the row repair makes every
// row hold (first with binary switches in GUB rows and one-direction
// columns, cheapest per unit of slack first, then over semi-free rows and
// equalities with their absorbing columns) or aborts the program, and
// records per repaired row the column moved for it (its slack column for the
// gain exchange); the GUB cover repair fixes GUB rows whose slack is off by
// more than one half with one profitable flip or a profitable pair.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_onegub.h"

namespace {

constexpr double kOffCover = 0.5;  // |slack| of a GUB row the cover repair works on

int side_bits(const heur_ctx *h, int i) { return h->row_nl_flags ? h->row_nl_flags[i] & 0x6 : 0; }

int rec_col(const onegub &g, int k) { return onegub_get_rec(g, k).col; }

bool movable_one_way(const onegub &g, int j) {
  const heur_ctx *h = g.h;
  if (h->col_lb[j] == h->col_ub[j]) return false;
  return (h->col_class[j] == 4 && g.p[j] < h->col_ub[j] - h->feas_tol) ||
         (h->col_class[j] == 3 && g.p[j] > h->col_lb[j] + h->feas_tol);
}

// Moves the sorted records of row i by their class targets.
void take_records(onegub &g, int i, int n) {
  heur_ctx *h = g.h;
  if (n >= 2) std::qsort(g.rec, static_cast<size_t>(n), sizeof(heur_wide), compare_vec2_el);
  for (int q = 0; q < n; ++q) {
    const int j = rec_col(g, q);
    double coef = 0.0;
    for (int t = h->col_start[j]; t < h->col_start[j] + heur_col_len(h, j); ++t)
      if (h->col_row[t] == i) coef = h->col_val[t];
    const double v = h->col_class[j] == 4 ? onegub_up_target(g, j, coef, g.s[i])
                                          : onegub_down_target(g, j, coef, g.s[i]);
    if (v == g.p[j]) continue;
    update_xj(j, h, g.p, g.s, &g.z, v);
    g.rs[i] = 1 + j;
    ++g.repairs;
  }
}

// Records of row i's one-direction columns; returns their number.
int row_records(onegub &g, int i) {
  const heur_ctx *h = g.h;
  int n = 0;
  for (int q = h->row_start[i]; q < h->row_start[i + 1] && n < h->ncols; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || !movable_one_way(g, j)) continue;
    onegub_put_rec(g, n++, j, g.act[j], std::fabs(h->cost[j] / (h->row_sense[i] * h->row_val[q])));
  }
  return n;
}

struct cands {
  int open = -1, chosen = -1;
  double open_a = 0, chosen_a = 0, open_coef = 0;
};

// Step 1 of the first pass: the switchable binaries of row i.
cands switch_candidates(const onegub &g, int i) {
  const heur_ctx *h = g.h;
  cands c;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || movable_one_way(g, j)) continue;
    const double a = h->row_val[q], ap = h->row_sense[i] * a;
    const int rest = heur_col_len(h, j) - g.semi[j] - 1;
    const bool fits = (g.p[j] == 1.0 && ap > 0 && rest == g.up[j]) ||
                      (g.p[j] == 0.0 && ap < 0 && rest == g.down[j]);
    if (!fits) continue;
    if (g.chosen[j] > 0 && (c.chosen < 0 || std::fabs(ap) > c.chosen_a))
      c.chosen = j, c.chosen_a = std::fabs(ap);
    if (g.chosen[j] == 0 && g.cs[j] > 0 && (c.open < 0 || std::fabs(ap) > c.open_a))
      c.open = j, c.open_a = std::fabs(ap), c.open_coef = a;
  }
  return c;
}

// First pass for one row; false aborts.
bool first_pass_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  const double ft = h->feas_tol;
  if (h->row_sense[i] == -2 || onegub_semi_free(h, i) || onegub_holds(h, i, g.s[i])) return true;
  const int sb = side_bits(h, i);
  if (((sb & 0x2) && g.s[i] >= -ft) || ((sb & 0x4) && g.s[i] <= ft)) return true;
  if (h->row_sense[i] == 0) return false;
  const cands c = switch_candidates(g, i);
  if (c.open >= 0 && std::fabs(c.open_coef) >= std::fabs(g.s[i]))
    switch_xj_gub(h, g.c, c.open, ft, g.p, g.s, g.chosen, &g.z);
  if (c.chosen >= 0 && !onegub_holds(h, i, g.s[i]))
    switch_xj_gub(h, g.c, c.chosen, ft, g.p, g.s, g.chosen, &g.z);
  if (!onegub_holds(h, i, g.s[i])) take_records(g, i, row_records(g, i));
  if (!onegub_holds(h, i, g.s[i])) {
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
      const int j = h->row_col[q];
      if (j < 0) continue;
      double v = g.p[j];
      if (h->col_class[j] == 15) v = onegub_up_target(g, j, h->row_val[q], g.s[i]);
      if (h->col_class[j] == 14) v = onegub_down_target(g, j, h->row_val[q], g.s[i]);
      if (v != g.p[j]) update_xj(j, h, g.p, g.s, &g.z, v);
    }
  }
  return onegub_holds(h, i, g.s[i]);
}

// Second pass for one row; false aborts.
bool second_pass_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  if (h->row_sense[i] == -2 || onegub_holds(h, i, g.s[i])) return true;
  if (h->row_sense[i] != 0) {
    take_records(g, i, row_records(g, i));
    return onegub_holds(h, i, g.s[i]);
  }
  for (int q = h->row_start[i]; q < h->row_start[i + 1] && !onegub_holds(h, i, g.s[i]); ++q) {
    const int j = h->row_col[q];
    if (j < 0 || h->col_lb[j] == h->col_ub[j] || !(h->col_flags[j] & 0x2)) continue;
    const double t =
        std::fmax(h->col_lb[j], std::fmin(h->col_ub[j], g.p[j] + g.s[i] / h->row_val[q]));
    if (t != g.p[j] && look_slack_xj_feas(h, g.p, g.s, j, i, 0, t, h->feas_tol))
      update_xj(j, h, g.p, g.s, &g.z, t);
  }
  return onegub_holds(h, i, g.s[i]);
}

bool profitable(const onegub &g, double sg, int j) {
  return (sg > 0 && g.c[j] < -g.h->zero_tol) || (sg < 0 && g.c[j] > g.h->zero_tol);
}

void flip(onegub &g, int j) { update_xj(j, g.h, g.p, g.s, &g.z, 1 - g.p[j]); }

// Pair flip of profitable j through its single broken row r.
bool pair_flip(onegub &g, int j, int r, double w) {
  heur_ctx *h = g.h;
  const double Sr = h->row_sense[r], ft = h->feas_tol;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int j2 = h->row_col[q];
    if (j2 < 0 || j2 == j) continue;
    const double b = h->row_val[q];
    if (!(Sr * (g.s[r] + b * (2 * g.p[j2] - 1)) + (2 * g.p[j] - 1) * Sr * w >= -ft)) continue;
    if (!look_slack_xj_feas(h, g.p, g.s, j2, r, 0, 1 - g.p[j2], ft)) continue;
    const double r1 = g.p[j] == 1.0 ? -g.c[j] : g.c[j], r2 = g.p[j2] == 1.0 ? -g.c[j2] : g.c[j2];
    if (!(r1 + r2 < -h->zero_tol)) continue;
    flip(g, j), flip(g, j2);
    if (look_slack_xj_feas(h, g.p, g.s, j2, -1, 0, g.p[j2], ft) &&
        look_slack_xj_feas(h, g.p, g.s, j, -1, 0, g.p[j], ft))
      return true;
    flip(g, j), flip(g, j2);
  }
  return false;
}

void cover_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  const double sf = onegub_sign_factor(h, i), ft = h->feas_tol;
  int best = -1;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || h->col_lb[j] == h->col_ub[j] || !profitable(g, h->row_val[q] * sf, j)) continue;
    if (!look_slack_xj_feas(h, g.p, g.s, j, i, 0, 1 - g.p[j], ft)) continue;
    if (best < 0 || std::fabs(g.c[j]) > std::fabs(g.c[best])) best = j;
  }
  if (best >= 0) return flip(g, best);
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || h->col_lb[j] == h->col_ub[j] || !profitable(g, h->row_val[q] * sf, j)) continue;
    double w = 0.0;
    const int r = look_slack_xj_feas_get_num(h, g.p, g.s, j, i, &w, 1 - g.p[j], ft);
    if (r < 0) continue;
    const unsigned rc = heur_row_class(h, r);
    if ((rc == 1 || rc == 2) && pair_flip(g, j, r, w)) return;
  }
}

}  // namespace

double onegub_up_target(const onegub &g, int j, double a, double s) {
  const heur_ctx *h = g.h;
  const double ft = h->feas_tol;
  double t = std::fmin(h->col_ub[j], g.p[j] + s / a);
  if (h->col_int_index[j] >= 0) {
    double f = std::floor(t + ft);
    if (t - ft > f) f += 1;
    t = std::fmin(f, h->col_ub[j]);
  }
  return t > g.p[j] + ft ? t : g.p[j];
}

double onegub_down_target(const onegub &g, int j, double a, double s) {
  const heur_ctx *h = g.h;
  double t = std::fmax(h->col_lb[j], g.p[j] + s / a);
  if (h->col_int_index[j] >= 0) t = std::fmax(h->col_lb[j], std::floor(t + h->feas_tol));
  return t < g.p[j] + h->feas_tol ? t : g.p[j];
}

bool onegub_row_repair(onegub &g) {
  heur_ctx *h = g.h;
  std::memset(g.rs, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  g.repairs = 0;
  for (int i = 0; i < h->nrows; ++i)
    if (!first_pass_row(g, i)) return false;
  for (int i = 0; i < h->nrows; ++i)
    if (!second_pass_row(g, i)) return false;
  return true;
}

void onegub_cover_repair(onegub &g) {
  heur_ctx *h = g.h;
  for (int i = 0; i < h->nrows; ++i)
    if (onegub_gub_row(h, i) && std::fabs(g.s[i]) > kOffCover) cover_row(g, i);
}
