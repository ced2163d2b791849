// GUB rounding with semi-free repair: rounds a point whose fractional
// columns sit in GUB rows by setting one member of each GUB row to one and
// the others to zero (greedily by cost, or one per row by the relaxation
// values), lets single continuous or general-integer columns of equality
// rows absorb what the rounding left, repairs violated rows with columns
// their other rows let move one way, improves the point locally (cheaper-side
// moves, GUB switches and double switches) and hands it over. Mode 0 works
// on GUB rows, mode 1 on columns that move one way; with an empty list the
// given integral point is only improved and handed over.
//
// Marks: int_work per column (1 listed, position of the other row plus 2 in
// mode 0, negative handled), cleared on every return. The candidate area
// behind the work slacks holds packed triple records, cut at its room.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_gub_round.h"

namespace {

constexpr double kHalf = 0.5;
constexpr double kSwitchGain = 1e-6;   // a switch must lower the objective by more
constexpr double kSurplus = 0.1;       // oriented slack of a row whose members may switch
constexpr double kMinDoubleGain = 0.1; // minimum gain of a double switch
constexpr int kSmallGub = 20;          // GUB rows whose one-sided unlisted members compete
constexpr int kMaxSwitchPasses = 100;  // bound on the switching passes

struct gsr {
  heur_ctx *h;
  const double *x;
  double *p, *s;
  double obj;
  double tol;
  int mode;
  int *marks;
  int *iwork;
  int iwork_len;
  unsigned char *cand;  // triple records
  int cand_cap;
  int m = 0;            // entries
  int *found, *ret;
  int result = 0;
};

heur_triple entry(const gsr &g, int k) {
  heur_triple t;
  std::memcpy(&t, g.cand + sizeof t * static_cast<size_t>(k), sizeof t);
  return t;
}
void put_entry(gsr &g, int k, const heur_triple &t) {
  std::memcpy(g.cand + sizeof t * static_cast<size_t>(k), &t, sizeof t);
}
int ecol(const heur_triple &t) { return std::abs(t.col) - 1; }

void clear_marks(gsr &g) {
  std::memset(g.marks, 0, sizeof(int) * static_cast<size_t>(g.h->ncols));
}
int give_up(gsr &g) {
  clear_marks(g);
  return g.result;
}

bool one_sided(const heur_ctx *h, int j) {
  return h->col_class[j] == 3 || h->col_class[j] == 4 || (h->col_flags[j] & 0x2);
}
bool semi_free(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2000) != 0; }
bool violated(const heur_ctx *h, int i, double s, double t) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > t;
  if (d == 1 || d == -1) return d * s < -t;
  return false;
}
bool any_violated(const gsr &g, double t) {
  for (int i = 0; i < g.h->nrows; ++i)
    if (violated(g.h, i, g.s[i], t)) return true;
  return false;
}

// Step 2 for column c: its entry, or false to give up.
bool make_entry(gsr &g, int c, int *with_other, int *nsided) {
  heur_ctx *h = g.h;
  g.marks[c] = 1;
  int gub = -1, other = -1, up = 0, down = 0;
  double sgn = 0.0;
  const int b = h->col_start[c], e = b + heur_col_len(h, c);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    if (heur_is_gub_row(h, i)) {
      if (gub >= 0) return false;
      gub = i, sgn = heur_gub_sign(h, i, h->col_val[t]);
    } else if (!semi_free(h, i)) {
      if (g.mode == 0) {
        if (other >= 0) return false;
        other = i, g.marks[c] = t - b + 2, ++*with_other;
      } else {
        if (h->row_sense[i] == 0) return false;
        (h->row_sense[i] * h->col_val[t] > 0 ? up : down) = 1;
        if (up && down) return false;
      }
    }
  }
  if (g.m >= g.cand_cap) return false;
  heur_triple t{c + 1, other, static_cast<float>(g.x[c])};
  if (one_sided(h, c)) ++*nsided;
  if (gub < 0 && g.mode == 1) return false;
  if (gub >= 0 && !up) {
    if (down && sgn > 0) return false;
    if (sgn < 0) t.col = -t.col, t.key = static_cast<float>(1 - g.x[c]);
  } else if (gub >= 0 && up && sgn < 0) {
    return false;
  }
  put_entry(g, g.m++, t);
  return true;
}

// Step 3: work point with fixed columns snapped, and its slacks.
bool work_point(gsr &g, const double *x_rows) {
  heur_ctx *h = g.h;
  std::memcpy(g.p, g.x, sizeof(double) * static_cast<size_t>(h->ncols));
  bool changed = false;
  for (int j = 0; j < h->ncols; ++j) {
    if (h->col_lb[j] == h->col_ub[j] && g.p[j] != h->col_lb[j])
      g.p[j] = h->col_lb[j], changed = true;
    const int q = h->col_int_index[j];
    if (q >= 0 && h->int_lb[q] == h->int_ub[q] && g.p[j] != h->int_lb[q])
      g.p[j] = h->int_lb[q], changed = true;
  }
  if (!x_rows || changed) return h->hooks.calc_slacks(h, g.p, g.s) == 0;
  std::memcpy(g.s, x_rows, sizeof(double) * static_cast<size_t>(h->nrows));
  return true;
}

void set_literal(gsr &g, int code, bool one) {
  const int j = std::abs(code) - 1;
  const double v = (code > 0) == one ? 1.0 : 0.0;
  if (g.p[j] != v) update_xj(j, g.h, g.p, g.s, &g.obj, v);
}

void improve(gsr &g) {
  clear_marks(g);
  do_improve_round_vars(g.h, &g.obj, g.p, g.s, g.marks, g.iwork, g.iwork_len, g.h->feas_tol);
}

// Step 4 case b: every literal at zero, then the selection values.
void zero_literals_and_price(gsr &g) {
  for (int k = 0; k < g.m; ++k) set_literal(g, entry(g, k).col, false);
  if (g.mode == 0) {
    // The listed columns keep their marks through this improvement, so its
    // second sweep does not move them along the rows it loosened.
    do_improve_round_vars(g.h, &g.obj, g.p, g.s, g.marks, g.iwork, g.iwork_len, g.h->feas_tol);
    clear_marks(g);
    for (int k = 0; k < g.m; ++k) g.marks[ecol(entry(g, k))] = 1;
  }
  for (int k = 0; k < g.m; ++k) {
    heur_triple t = entry(g, k);
    int cnt = 0;
    t.key = static_cast<float>(
        g.mode == 0 ? cal_cost_go_to_one(g.h, ecol(t), g.p, g.s, g.h->feas_tol)
                    : cal_slack_go_to_one(g.h, ecol(t), g.p, g.s, &cnt, g.h->feas_tol));
    put_entry(g, k, t);
  }
}

// Step 5.3: whether column j (other row r) goes back to its old value.
bool goes_back(gsr &g, int j, int r) {
  const heur_ctx *h = g.h;
  const double tol2 = std::fmax(1e-5, h->feas_tol);
  if (!violated(h, r, g.s[r], tol2)) return false;
  const double v = g.p[j], sp = g.s[r] + heur_coef_in(h, j, r) * (2 * v - 1);
  if (h->row_sense[r] == 0) return std::fabs(g.s[r]) > std::fabs(sp);
  return h->row_sense[r] * sp > h->row_sense[r] * g.s[r];
}

// Step 5: greedy rounding in list order.
void greedy(gsr &g) {
  heur_ctx *h = g.h;
  int k = 0;
  for (int q = 0; q < g.m && k < g.m; ++q) {
    const heur_triple t = entry(g, q);
    const int j = ecol(t);
    if (g.marks[j] <= 0) continue;
    g.marks[j] = -g.marks[j];
    set_literal(g, t.col, true);
    ++k;
    const int gr = heur_first_gub_row(h, j);
    if (t.key2 >= 0 && t.key < kHalf && (gr < 0 || h->row_sense[gr] != 0) &&
        goes_back(g, j, t.key2)) {
      update_xj(j, h, g.p, g.s, &g.obj, 1 - g.p[j]);
      continue;
    }
    if (gr < 0) continue;
    for (int u = h->row_start[gr]; u < h->row_start[gr + 1]; ++u) {
      const int o = h->row_col[u];
      if (o < 0 || o == j || g.marks[o] <= 0) continue;
      g.marks[o] = -g.marks[o];
      const double v = heur_gub_sign(h, gr, h->row_val[u]) > 0 ? 0.0 : 1.0;
      if (g.p[o] != v) update_xj(o, h, g.p, g.s, &g.obj, v);
      ++k;
    }
  }
}

bool absorber(const heur_ctx *h, int j) {
  if (h->col_lb[j] == h->col_ub[j]) return false;
  return h->col_int_index[j] < 0 || !(h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0);
}

// Steps 6.1 and 6.2: absorption pairs; false gives up.
bool absorb(gsr &g) {
  heur_ctx *h = g.h;
  int n = 0;
  const int cap = g.iwork_len / 2;
  for (bool added = true; added;) {
    added = false;
    for (int i = 0; i < h->nrows && n < cap; ++i) {
      if (h->row_sense[i] != 0 || heur_is_gub_row(h, i) || semi_free(h, i)) continue;
      int cnt = 0, mem = -1, pos = 0;
      for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
        const int j = h->row_col[q];
        if (j >= 0 && g.marks[j] == 0 && absorber(h, j)) ++cnt, mem = j, pos = q - h->row_start[i];
      }
      if (cnt != 1) continue;
      g.iwork[2 * n] = mem, g.iwork[2 * n + 1] = i, ++n;
      g.marks[mem] = pos + 1;
      added = true;
    }
  }
  for (int k = 0; k < n; ++k) {
    const int j = g.iwork[2 * k], i = g.iwork[2 * k + 1];
    const double v = g.p[j] + g.s[i] / heur_coef_in(h, j, i);
    if (v < h->col_lb[j] - h->feas_tol || v > h->col_ub[j] + h->feas_tol) return false;
    // An integer absorber takes only a whole value: no fractional integer
    // column may reach the hand-over.
    if (h->col_int_index[j] >= 0 && std::fabs(v - std::round(v)) > h->int_tol) return false;
    update_xj(j, h, g.p, g.s, &g.obj, v);
  }
  return true;
}

// Step 6.7 / 8.4 hand-over; true when a heuristic incumbent was counted.
bool hand_over(gsr &g, bool compare) {
  heur_ctx *h = g.h;
  const bool block = h->nblocks != 0 && h->cur_block >= 0;
  if (!block && compare && !(h->incumbent_obj * h->obj_sign > g.obj * h->obj_sign)) return false;
  if (!heur_check_and_hand_over(h, g.p, g.s, g.tol, g.ret)) return false;
  *g.found = 1;
  g.result = 1;
  return true;
}

// Step 6: absorption, repair, improvement and acceptance (two rounds).
int absorb_and_accept(gsr &g) {
  heur_ctx *h = g.h;
  for (int round = 0; round < 2; ++round) {
    if (!absorb(g) || any_violated(g, h->feas_tol) ||
        !set_semi_free_rows(h, &g.obj, g.p, g.s, h->feas_tol))
      return give_up(g);
    improve(g);
    if (do_slack_feas(h, g.s) > g.tol) return g.result;
    hand_over(g, true);
    int err = 0;
    const double f = h->hooks.calc_objective(h, g.p, &err);
    if (err) return g.result;
    g.obj = f;
    const double b = g.obj * h->obj_sign;
    if (round == 1) return g.result;
    if (!try_improve_obj_use_gubs(h, g.p, g.s, &g.obj, g.marks, h->int_work2, kMinDoubleGain,
                                  h->feas_tol, g.cand, g.cand_cap))
      return g.result;
    if (!(b - 1e-6 * (std::fabs(g.obj) + 1) > g.obj * h->obj_sign)) return g.result;
  }
  return g.result;
}

// Step 7 mode 1 comparison of a candidate (v, n) against the best (B, N).
bool beats(double v, int n, double B, int N, double ftol) {
  return (v > B && v > -ftol) || n < N || (n == N && v > B);
}

// Step 7: one member per GUB row by the relaxation values.
bool one_per_gub(gsr &g) {
  heur_ctx *h = g.h;
  const double ft = h->feas_tol;
  for (int q = 0; q < g.m; ++q) {
    const int c = ecol(entry(g, q));
    const int gr = heur_first_gub_row(h, c);
    if (g.marks[c] <= 0 || gr < 0) continue;
    const int members = h->row_start[gr + 1] - h->row_start[gr];
    int best = c, N = 0;
    double B = g.mode == 0
                   ? (heur_gub_sign(h, gr, heur_coef_in(h, c, gr)) > 0 ? g.x[c] : 1 - g.x[c])
                   : cal_slack_go_to_one(h, c, g.p, g.s, &N, ft);
    for (int u = h->row_start[gr]; u < h->row_start[gr + 1]; ++u) {
      const int o = h->row_col[u];
      if (o < 0 || o == c || h->col_lb[c] == h->col_ub[c]) continue;
      if (!(g.marks[o] > 0 || (members <= kSmallGub && g.marks[o] == 0 && one_sided(h, o))))
        continue;
      if (g.mode == 0) {
        const double v = heur_gub_sign(h, gr, h->row_val[u]) < 0 ? 1 - g.x[o] : g.x[o];
        if (v > B) best = o, B = v;
      } else {
        int n = 0;
        const double v = cal_slack_go_to_one(h, o, g.p, g.s, &n, ft);
        if (beats(v, n, B, N, ft)) best = o, B = v, N = n;
      }
    }
    for (int u = h->row_start[gr]; u < h->row_start[gr + 1]; ++u)
      if (h->row_col[u] >= 0) g.marks[h->row_col[u]] = -1;
    if (g.mode == 0 || B > -ft) update_xj(best, h, g.p, g.s, &g.obj, 1 - g.p[best]);
  }
  return !any_violated(g, ft);
}

// Step 8.3: candidates of one switching pass; returns their number.
int switch_candidates(gsr &g) {
  heur_ctx *h = g.h;
  int n = 0, rec = 0;
  for (int i = 0; i < h->nrows; ++i) {
    const int d = h->row_sense[i];
    if ((d != 1 && d != -1) || heur_is_gub_row(h, i) || !(d * g.s[i] > kSurplus)) continue;
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
      const int pj = h->row_col[q];
      if (pj < 0 || !heur_is_binary(h, pj) || !(h->col_flags[pj] & 0x2) || g.marks[pj] != 0)
        continue;
      if (rec >= g.iwork_len || n >= g.cand_cap) break;
      if (!(d * (g.s[i] + h->row_val[q] * (2 * g.p[pj] - 1)) >= -h->feas_tol)) continue;
      g.iwork[rec++] = pj;
      g.marks[pj] = -1;
      if (!test_if_round_up_gub_eq(h, pj, g.p, g.s, h->feas_tol)) continue;
      const double c = cal_cost_go_swith_to_j(h, pj, g.p, g.s, &g.obj, h->feas_tol);
      if (!(c < -kSwitchGain)) continue;
      put_entry(g, n, heur_triple{pj, 0, static_cast<float>(-c)});
      g.marks[pj] = ++n;
    }
  }
  for (int k = 0; k < rec; ++k) g.marks[g.iwork[k]] = 0;
  if (n >= 2) std::qsort(g.cand, static_cast<size_t>(n), sizeof(heur_triple), compare_if_rsort);
  return n;
}

void gub_switching(gsr &g) {
  heur_ctx *h = g.h;
  for (int pass = 0; pass < kMaxSwitchPasses; ++pass) {
    const int n = switch_candidates(g);
    if (n == 0) return;
    bool improved = false;
    for (int k = 0; k < n; ++k) {
      const int j = entry(g, k).col;
      if (!test_if_round_up_gub_eq(h, j, g.p, g.s, h->feas_tol)) continue;
      if (!(cal_cost_go_swith_to_j(h, j, g.p, g.s, &g.obj, h->feas_tol) < -kSwitchGain)) continue;
      const double before = g.obj * h->obj_sign;
      if (go_swith_to_j(h, j, g.p, g.s, &g.obj, h->feas_tol) &&
          g.obj * h->obj_sign < before - kSwitchGain)
        improved = true;
    }
    if (!improved) return;
  }
}

// Step 8: the common tail.
int common_tail(gsr &g) {
  heur_ctx *h = g.h;
  if (!set_semi_free_rows(h, &g.obj, g.p, g.s, h->feas_tol)) return give_up(g);
  improve(g);
  if (g.mode == 0) gub_switching(g);
  clear_marks(g);
  if (do_slack_feas(h, g.s) > g.tol) return 0;
  return hand_over(g, false) ? 1 : 0;
}

}  // namespace

int try_gub_semi_round(heur_ctx *h, const double *x, const double *x_rows, int nlist, double obj,
                       double tol, const int *list, int *found, int *iwork, int iwork_len,
                       double *dwork, int dwork_len, int *ret, int mode) {
  const int n = h->ncols, m = h->nrows;
  if (!(n + 2 * nlist + m < dwork_len) || h->is_nonlinear) return 0;
  gsr g{h, x, dwork, dwork + n, obj, tol, mode, h->int_work, iwork, iwork_len,
        reinterpret_cast<unsigned char *>(dwork + n + m),
        static_cast<int>((static_cast<size_t>(dwork_len - n - m) * sizeof(double)) /
                         sizeof(heur_triple)),
        0, found, ret};
  int with_other = 0, nsided = 0;
  for (int k = 0; k < nlist; ++k) {
    if (!heur_in_block(h, list[k])) continue;
    if (!make_entry(g, list[k], &with_other, &nsided)) return give_up(g);
  }
  if (!work_point(g, x_rows)) return give_up(g);
  if (nlist == 0) return common_tail(g);
  const bool case_a = mode == 0 && with_other > 0;
  const bool case_b = !case_a && (mode == 1 || nsided == g.m);
  if (case_b) {
    zero_literals_and_price(g);
  } else if (!case_a) {
    for (int k = 0; k < g.m; ++k) {
      heur_triple t = entry(g, k);
      t.key = static_cast<float>(cal_cost_go_to_one(h, ecol(t), g.p, g.s, h->feas_tol));
      put_entry(g, k, t);
    }
  }
  if (g.m > 1) std::qsort(g.cand, static_cast<size_t>(g.m), sizeof(heur_triple), compare_if_rsort);
  if (!case_b) {
    greedy(g);
    const int r = absorb_and_accept(g);
    clear_marks(g);
    return r;
  }
  if (!one_per_gub(g)) return give_up(g);
  return common_tail(g);
}
