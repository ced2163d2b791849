// Equality-GUB rounding: for models whose unfixed integer columns are
// binaries tied together by equality GUB rows (literal sums equal to one),
// the rounding is treated as a partitioning problem. One literal per row is
// picked greedily in the order of the relaxation values, rows left uncovered
// are repaired by swapping members in and out, one-direction columns repair
// the inequality rows, the remaining integer columns are rounded by their
// classes, and the point is polished (continuous rounding, column moves)
// before it is handed over with the search's checks.
//
// Work areas: iwork holds the listed rows (nrows), one int per integer
// index (member flags, then cover counts), the member list and the swap-in
// list; dwork first holds the member records, then the work point, the work
// slacks and the room of round_4_vars. Row marks live in int_work2 and are
// zero again on every return; the column marks of the inequality repair in
// int_work likewise.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr double kCovered = 0.1;       // |slack| below this: the equality row is covered
constexpr double kFarBound = 1e8;      // infinite bounds are moved to this in the room making
constexpr int kMaxRounds = 1000;       // improving rounds of the swap repair
constexpr int kMaxStalls = 10;         // rounds without progress

bool gub_class(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return c == 3 || c == 15;
}
bool passed_over(const heur_ctx *h, int i) {
  return (h->row_flags[i] & 0x2000) || h->row_sense[i] == -2;
}
double gub_sign(const heur_ctx *h, int i, double a) {
  return heur_row_class(h, i) == 15 ? -a : a;
}

template <class F>
void for_rows(const heur_ctx *h, int j, F f) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] >= 0 && !passed_over(h, h->col_row[t])) f(h->col_row[t], h->col_val[t]);
}

// Member test of step 2 for column c: +1 or -1 (member sign), 0 not a
// member but no misfit, -2 a misfit that ends the attempt.
int member_sign(const heur_ctx *h, int c) {
  const int q = h->col_int_index[c];
  if (h->col_flags[c] & 0x10) return -2;
  const int cl = h->col_class[c];
  if (cl == 3 || cl == 4 || cl == 17 || cl == 18) return 0;
  if (h->int_lb[q] != 0 || h->int_ub[q] != 1 || heur_col_len(h, c) == 0) return -2;
  int eq_pos = 0, eq_neg = 0, in_pos = 0, in_neg = 0;
  bool misfit = false;
  for_rows(h, c, [&](int i, double a) {
    if (misfit) return;
    if (h->row_sense[i] == 0) {
      if (!gub_class(h, i)) misfit = true;
      (gub_sign(h, i, a) > 0 ? eq_pos : eq_neg)++;
    } else {
      ((h->row_sense[i] < 0 ? -a : a) > 0 ? in_pos : in_neg)++;
    }
    if ((in_pos && in_neg) || (eq_pos && eq_neg)) misfit = true;
  });
  if (misfit) return -2;
  if (eq_pos) return in_neg ? -2 : 1;
  if (eq_neg) return in_pos ? -2 : -1;
  return -2;
}

int eq_rows(const heur_ctx *h, int c) {
  int n = 0;
  for_rows(h, c, [&](int i, double) { n += h->row_sense[i] == 0 ? 1 : 0; });
  return n;
}

bool row_in_block(const heur_ctx *h, int i) {
  if (!(h->nblocks != 0 && h->cur_block >= 0)) return true;
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t)
    if (h->row_col[t] >= 0) return heur_in_block(h, h->row_col[t]);
  return false;
}

struct eqg {
  heur_ctx *h;
  const double *x;
  double *p = nullptr, *s = nullptr;
  int *rows = nullptr;     // listed equality GUB rows
  int K = 0;
  int *cover = nullptr;    // per integer index: member flag, then cover count
  int *members = nullptr;  // signed member numbers
  int M = 0;
  int *swap = nullptr;     // swap-in list
  int swap_cap = 0;
  int *rm = nullptr;       // row marks
  int w = 0;      // covered rows
};

int mcol(int code) { return code >= 0 ? code - 1 : ~code; }
int msign(int code) { return code >= 0 ? 1 : -1; }
double start_value(int code) { return code >= 0 ? 0.0 : 1.0; }

// Steps 2 to 4: member records sorted into the member list; false on a misfit.
bool collect_members(eqg &g, double *dwork) {
  heur_ctx *h = g.h;
  unsigned char *rec = reinterpret_cast<unsigned char *>(dwork);
  for (int q = 0; q < h->nint; ++q) {
    const int c = h->int_cols[q];
    g.cover[q] = 0;
    if (h->col_lb[c] == h->col_ub[c] || !heur_in_block(h, c)) continue;
    const int sg = member_sign(h, c);
    if (sg == -2) return false;
    if (sg == 0) continue;
    int cnt = 0;
    for_rows(h, c, [&](int i, double) { cnt += h->row_sense[i] == 0 && gub_class(h, i) ? 1 : 0; });
    const heur_triple t{c, sg > 0 ? cnt : -cnt, static_cast<float>(sg > 0 ? g.x[c] : 1 - g.x[c])};
    std::memcpy(rec + sizeof t * static_cast<size_t>(g.M++), &t, sizeof t);
  }
  if (g.M >= 2) std::qsort(rec, static_cast<size_t>(g.M), sizeof(heur_triple), compare_if_rsort);
  for (int k = 0; k < g.M; ++k) {
    heur_triple t;
    std::memcpy(&t, rec + sizeof t * static_cast<size_t>(k), sizeof t);
    g.members[k] = t.key2 >= 0 ? t.col + 1 : ~t.col;
  }
  for (int i = 0; i < h->nrows; ++i)
    if (gub_class(h, i) && h->row_sense[i] == 0 && !passed_over(h, i) && row_in_block(h, i))
      g.rows[g.K++] = i;
  return true;
}

// Steps 5 and 6: start point, room making and the work slacks.
bool start_point(eqg &g) {
  heur_ctx *h = g.h;
  std::memcpy(g.p, g.x, sizeof(double) * static_cast<size_t>(h->ncols));
  for (int q = 0; q < h->nint; ++q) g.cover[q] = 0;
  for (int k = 0; k < g.M; ++k) {
    const int c = mcol(g.members[k]);
    g.p[c] = start_value(g.members[k]);
    g.cover[h->col_int_index[c]] = 1;
    for_rows(h, c, [&](int i, double) {
      if (h->row_sense[i] != 0) ++g.rm[i];
    });
  }
  for (int j = 0; j < h->ncols; ++j) {
    const int q = h->col_int_index[j];
    if ((q >= 0 && g.cover[q]) || !heur_in_block(h, j)) continue;
    bool marked = false;
    for_rows(h, j, [&](int i, double) { marked = marked || g.rm[i] != 0; });
    if (!marked) continue;
    const double lb = std::fmax(h->col_lb[j], -kFarBound), ub = std::fmin(h->col_ub[j], kFarBound);
    if (h->col_class[j] == 3 && g.p[j] > lb + h->feas_tol) g.p[j] = lb;
    if (h->col_class[j] == 4 && g.p[j] < ub - h->feas_tol) g.p[j] = ub;
  }
  std::memset(g.rm, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  return h->hooks.calc_slacks(h, g.p, g.s) == 0;
}

bool covered(const eqg &g, int i) { return g.h->row_sense[i] == 0 && std::fabs(g.s[i]) < kCovered; }

// The test of step 7: whether a flip of column c keeps every row.
bool flip_ok(const eqg &g, int c) {
  const heur_ctx *h = g.h;
  const double d = 1 - 2 * g.p[c];
  bool ok = true;
  for_rows(h, c, [&](int i, double a) {
    if (!ok) return;
    if (covered(g, i)) ok = false;
    else if (h->row_sense[i] == 1 && g.s[i] - a * d < -h->feas_tol) ok = false;
    else if (h->row_sense[i] == -1 && g.s[i] - a * d > h->feas_tol) ok = false;
  });
  return ok;
}

// Flips member c (every row's slack follows) and counts its equality rows
// into the covered rows (dw +1) or out of them (dw -1).
void flip(eqg &g, int c, int dw) {
  update_xj_2(g.h, c, g.p, g.s, 1 - g.p[c]);
  g.w += dw * eq_rows(g.h, c);
}

// Step 7: greedy cover in member-list order.
void greedy_cover(eqg &g) {
  for (int k = 0; k < g.M && g.w < g.K; ++k) {
    const int c = mcol(g.members[k]);
    if (flip_ok(g, c)) flip(g, c, 1);
  }
}

bool at_start(const eqg &g, int code) { return g.p[mcol(code)] == start_value(code); }

// Step 8.1: cover counts of the members at their start value; returns the
// number of candidates.
int cover_counts(eqg &g, int *F) {
  heur_ctx *h = g.h;
  for (int q = 0; q < h->nint; ++q) g.cover[q] = 0;
  *F = 0;
  for (int k = 0; k < g.M; ++k)
    if (!at_start(g, g.members[k])) std::swap(g.members[k], g.members[(*F)++]);
  int cand = 0;
  for (int k = *F; k < g.M; ++k) {
    const int c = mcol(g.members[k]);
    const double d = 1 - 2 * g.p[c];
    int u = 0, cv = 0, t = 0;
    for_rows(h, c, [&](int i, double a) {
      if (h->row_sense[i] == 0) (covered(g, i) ? cv : u)++;
      else if (h->row_sense[i] * (g.s[i] - a * d) < -h->feas_tol) ++t;
    });
    int &cc = g.cover[h->col_int_index[c]];
    if (t > 1) continue;
    if (cv > 1) {
      if (t == 0 && cv == 2 && u > 0) cc = 2 * h->nrows + 1;
      continue;
    }
    if (u == 0) continue;
    cc = (u + (t == 1 ? h->nrows : 0)) * msign(g.members[k]);
    ++cand;
  }
  return cand;
}

int cover_of(const eqg &g, int k) {
  const int q = g.h->col_int_index[k];
  return q >= 0 ? g.cover[q] : 0;
}

// Whether a breaking replacement k of row e keeps its other rows.
bool breaking_fits(const eqg &g, int k, int e, double d) {
  const heur_ctx *h = g.h;
  bool ok = true;
  for_rows(h, k, [&](int i, double a) {
    if (!ok || i == e || h->row_sense[i] == 0 || g.rm[i] <= -2 || g.rm[i] == -1) return;
    const double v = g.s[i] - a * d;
    if ((h->row_sense[i] == 1 && v < -h->feas_tol) || (h->row_sense[i] == -1 && v > h->feas_tol))
      ok = false;
  });
  return ok;
}

struct pick {
  int col = -1, s = 0;
  bool breaks = false;
  double v = 0;
};

// Step 8.2: the best replacement among the columns of row e.
pick best_replacement(const eqg &g, int e) {
  const heur_ctx *h = g.h;
  pick b;
  for (int t = h->row_start[e]; t < h->row_start[e + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0) continue;
    const int cc = cover_of(g, k), mag = std::abs(cc);
    if (mag < 1 || mag > 2 * h->nrows) continue;
    bool blocked = false;
    for_rows(h, k, [&](int i, double) {
      blocked = blocked || (i != e && h->row_sense[i] == 0 && g.rm[i] == 2);
    });
    if (blocked) continue;
    pick c{k, mag > h->nrows ? mag - h->nrows : mag, mag > h->nrows, cc < 0 ? 1 - g.x[k] : g.x[k]};
    if (c.breaks && (b.col >= 0 && !b.breaks)) continue;
    // A replacement that breaks a row is tried at the change its literal in
    // the relaxation point stands for.
    if (c.breaks && !breaking_fits(g, k, e, 1 - 2 * c.v)) continue;
    const bool better =
        b.col < 0 || (b.breaks && !c.breaks) || c.s > b.s || (c.s == b.s && c.v > b.v);
    if (better) b = c;
  }
  return b;
}

void mark_rows_of(eqg &g, int c, int from, int to) {
  for_rows(g.h, c, [&](int i, double) {
    if (g.rm[i] == from) g.rm[i] = to;
  });
}
void clear_rows_of(eqg &g, int c) {
  for_rows(g.h, c, [&](int i, double) { g.rm[i] = 0; });
}

// Step 8.3: a two-row partner for a three-row member r.
void two_row_partner(eqg &g, int r, int *nswap, int *sum) {
  const heur_ctx *h = g.h;
  int found = -1, nrows_of = 0;
  for_rows(h, r, [&](int e, double) {
    if (found >= 0 || h->row_sense[e] != 0 || g.rm[e] != 1) return;
    for (int t = h->row_start[e]; t < h->row_start[e + 1] && found < 0; ++t) {
      const int k = h->row_col[t];
      if (k < 0 || cover_of(g, k) != 2 * h->nrows + 1) continue;
      bool ok = true;
      int n = 0;
      for_rows(h, k, [&](int i, double) {
        if (h->row_sense[i] != 0) return;
        ++n;
        ok = ok && (i == e || !covered(g, i) || g.rm[i] == 1);
      });
      if (ok) found = k, nrows_of = n;
    }
  });
  if (found < 0 || *nswap >= g.swap_cap) return;
  g.swap[(*nswap)++] = found;
  *sum += nrows_of;
}

// Clears the cover counts of the integer columns of row i.
void clear_row_counts(eqg &g, int i) {
  for (int t = g.h->row_start[i]; t < g.h->row_start[i + 1]; ++t) {
    const int k = g.h->row_col[t];
    if (k >= 0 && g.h->col_int_index[k] >= 0) g.cover[g.h->col_int_index[k]] = 0;
  }
}

// Step 8.4: r out and the swap-ins in; true when something was swapped.
bool carry_out(eqg &g, int r, int nswap) {
  heur_ctx *h = g.h;
  flip(g, r, -1);
  for (int q = 0; q < nswap; ++q) {
    const int k = g.swap[q];
    if (!flip_ok(g, k)) continue;
    flip(g, k, 1);
    for_rows(h, k, [&](int i, double) {
      if (covered(g, i)) clear_row_counts(g, i);
    });
    g.cover[h->col_int_index[k]] = 0;
  }
  return true;
}

// Steps 8.2 to 8.4 for front member r; true when a swap was carried out.
bool swap_member(eqg &g, int r) {
  heur_ctx *h = g.h;
  int q = 0;
  for_rows(h, r, [&](int i, double) {
    g.rm[i] = h->row_sense[i] == 0 ? 1 : -1;
    q += h->row_sense[i] == 0 ? 1 : 0;
  });
  int nswap = 0, sum = 0;
  for_rows(h, r, [&](int e, double) {
    if (h->row_sense[e] != 0 || nswap >= g.swap_cap) return;
    const pick b = best_replacement(g, e);
    if (b.col < 0) return;
    sum += b.s + 1;
    g.swap[nswap++] = b.col;
    g.rm[e] = 2;
    for_rows(h, b.col, [&](int i, double) {
      if (h->row_sense[i] == 0 && g.rm[i] == 0) g.rm[i] = 2;
    });
    if (b.breaks) mark_rows_of(g, b.col, -1, -2);
  });
  if (nswap == 1 && sum == q && q == 3) two_row_partner(g, r, &nswap, &sum);
  clear_rows_of(g, r);
  for (int t = 0; t < nswap; ++t) clear_rows_of(g, g.swap[t]);
  if (nswap == 0 || sum <= q) return false;
  return carry_out(g, r, nswap);
}

// Step 8: swap repair rounds.
void swap_repair(eqg &g) {
  int rounds = 0, stalls = 0;
  while (g.w < g.K) {
    int F = 0;
    if (cover_counts(g, &F) < 2) return;
    const int w0 = g.w;
    bool swapped = false;
    for (int k = F - 1; k >= 0 && g.w < g.K; --k) swapped |= swap_member(g, mcol(g.members[k]));
    if (g.w >= g.K) return;
    if (g.w > w0) {
      if (++rounds > kMaxRounds) return;
    } else if (++stalls >= kMaxStalls || !swapped) {
      return;
    }
  }
}

double ineq_rate(const heur_ctx *h, int k, double a) {
  const double c = h->obj_sign * h->cost[k];
  return (h->col_class[k] == 4 ? -c : c) / std::fabs(a);
}

bool row_violated(const heur_ctx *h, int i, double s) {
  return (h->row_sense[i] == 1 && s < -h->feas_tol) || (h->row_sense[i] == -1 && s > h->feas_tol);
}

// Step 10 target of column k for row i.
double repair_target(const heur_ctx *h, int k, double x, double s, double a) {
  double t = std::fmin(std::fmax(x + s / a, h->col_lb[k]), h->col_ub[k]);
  if (h->col_int_index[k] < 0) return t;
  if (h->col_class[k] == 3) {
    t = std::floor(t);
  } else {
    double r = std::trunc(t + 0.5);
    if (t > r) r += 1;
    t = r;
  }
  return std::fmin(std::fmax(t, h->col_lb[k]), h->col_ub[k]);
}

// Step 10 for row i: the cheapest-rate one-direction columns move.
void repair_row(eqg &g, int i) {
  heur_ctx *h = g.h;
  int *used = h->int_work;
  while (row_violated(h, i, g.s[i])) {
    int best = -1;
    double br = 0.0, ba = 0.0;
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int k = h->row_col[t], cl = k >= 0 ? h->col_class[k] : 0;
      if (k < 0 || used[k] || h->col_lb[k] == h->col_ub[k] || (cl != 3 && cl != 4)) continue;
      const double r = ineq_rate(h, k, h->row_val[t]);
      if (r < 0 && (best < 0 || r < br)) best = k, br = r, ba = h->row_val[t];
    }
    if (best < 0) break;
    used[best] = 1;
    const double v = repair_target(h, best, g.p[best], g.s[i], ba);
    const bool up = h->col_class[best] == 4;
    if (up ? v > g.p[best] : v < g.p[best]) update_xj_2(h, best, g.p, g.s, v);
  }
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t)
    if (h->row_col[t] >= 0) used[h->row_col[t]] = 0;
}

// Step 11: rounding of the integer columns; false when a column of an
// unexpected class is fractional. The class 17/18 columns go to list.
bool round_integers(eqg &g, int *list, int cap, int *n) {
  heur_ctx *h = g.h;
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    if (!heur_in_block(h, j)) continue;
    double ip = 0.0, f = std::modf(g.p[j], &ip);
    if (f > 0.5) f = 1 - f;
    if (!(f > h->int_tol)) continue;
    const int cl = h->col_class[j];
    if (cl == 3) {
      update_xj_2(h, j, g.p, g.s, std::fmax(std::floor(g.p[j]), h->int_lb[q]));
    } else if (cl == 4) {
      update_xj_2(h, j, g.p, g.s, std::fmin(std::ceil(g.p[j]), h->int_ub[q]));
    } else if ((cl == 17 || cl == 18) && *n < cap) {
      list[(*n)++] = j;
    } else {
      return false;
    }
  }
  return true;
}

// Steps 12 and 13: class rounding, polish and hand-over.
int finish(eqg &g, int *list, int nl, bool ran_to_end, double *room, int room_len, int *ret) {
  heur_ctx *h = g.h;
  int err = 0;
  double obj = h->hooks.calc_objective(h, g.p, &err);
  if (err) return 0;
  if (!round_4_vars(h, nl, 0, list, g.p, g.s, h->feas_tol, &obj, room, room_len, nullptr, nullptr))
    return 0;
  if (!(do_slack_feas(h, g.s) < h->feas_tol) || !ran_to_end) return 0;
  obj = h->hooks.calc_objective(h, g.p, &err);
  if (err) return 0;
  round_conts(h, g.p, g.s, &obj, g.x);
  round_vars_all(h, g.p, g.s, &obj, h->feas_tol);
  const bool block = h->nblocks != 0 && h->cur_block >= 0;
  if (!block && !(h->prune_bound > h->obj_sign * obj)) return 0;
  // Outside block mode a point handed over counts, whatever the update
  // made of it; in block mode only a heuristic incumbent does.
  int offered = 0;
  const int counted = heur_check_and_hand_over(h, g.p, g.s, h->feas_tol, ret, &offered);
  return block ? counted : offered;
}

}  // namespace

int bnb_eq_gub_round_heu(heur_ctx *h, const double *x, int iwork_len, int dwork_len, int *iwork,
                         double *dwork, int *ret) {
  const int n = h->ncols, m = h->nrows;
  if (!h->eq_gub_round_ok || iwork_len < m + 3 * h->nint || !(dwork_len > m + 3 * n)) return 0;
  eqg g{h, x, dwork, dwork + n, iwork, 0, iwork + m, iwork + m + h->nint};
  g.rm = h->int_work2;
  if (!collect_members(g, dwork)) return 0;
  g.swap = g.members + g.M, g.swap_cap = iwork_len - m - h->nint - g.M;
  if (!start_point(g)) return 0;
  greedy_cover(g);
  swap_repair(g);
  if (g.w != g.K) return 0;
  for (int i = 0; i < m; ++i)
    if (row_in_block(h, i) && !passed_over(h, i) && row_violated(h, i, g.s[i])) repair_row(g, i);
  int nl = 0;
  const bool ran = round_integers(g, iwork, m + h->nint, &nl);
  return finish(g, iwork, nl, ran, dwork + n + m, dwork_len - n - m, ret);
}
