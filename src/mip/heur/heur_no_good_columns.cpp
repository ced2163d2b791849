// The column pass of the no-good rounding: each listed column is rounded in
// the direction no row blocks, against a single blocking row whose change a
// one-direction column absorbs, or after a rounding test (which lets
// continuous columns absorb violations and refuses equality rows without an
// absorbing column) followed by repairs of the rows the rounding breaks.
#include <cmath>

#include "mip/heur/heur_no_good.h"

namespace {

struct col_rows {
  int k = 0, i = 0, u = 0, d = 0;  // equality rows, absorbable ones, up and down blockers
  int up_row = -1, dn_row = -1;   // last blockers
};

col_rows classify(const ng_state &g, int j, double S) {
  const heur_ctx *h = g.h;
  col_rows c;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int r = h->col_row[t];
    if (r < 0 || h->row_sense[r] == -2) continue;
    const double a = h->col_val[t];
    const int sg = h->row_sense[r];
    if (sg == 0) {
      ++c.k;
      if ((h->row_flags[r] & 0x40000) ||
          (g.round_array && round_array_at(h, g.round_x, g.round_array, r) != 0))
        ++c.i;
      continue;
    }
    if (sg * a > 0) {
      if (sg * (g.s[r] + a * (g.p[j] - S - 1)) < -g.v) ++c.u, c.up_row = r;
    } else if (sg * a < 0) {
      if (sg * (g.s[r] + a * (g.p[j] - S)) < -g.v) ++c.d, c.dn_row = r;
    } else {
      ++c.d, c.dn_row = r;
    }
  }
  return c;
}

void move(ng_state &g, int j, double v) {
  if (g.h->col_flags[j] & 0x10) *g.changed = 1;
  update_xj(j, g.h, g.p, g.s, g.obj, v);
}

// Single-blocker route; true when j was rounded.
bool single_blocker(ng_state &g, int j, double t, int b) {
  heur_ctx *h = g.h;
  double a = 0.0;
  for (int q = h->col_start[j]; q < h->col_start[j] + heur_col_len(h, j); ++q)
    if (h->col_row[q] == b) a = h->col_val[q];
  const int sb = h->row_sense[b];
  for (int q = h->row_start[b]; q < h->row_start[b + 1]; ++q) {
    const int m = h->row_col[q];
    if (m < 0 || m == j) continue;
    const double c = h->row_val[q], xm = g.p[m];
    double hb;
    if (h->col_class[m] == 4 && xm < h->col_ub[m] - g.L)
      hb = h->col_ub[m];
    else if (h->col_class[m] == 3 && xm > h->col_lb[m] + g.L)
      hb = h->col_lb[m];
    else
      continue;
    const double W = g.s[b] + a * (g.p[j] - t), F = W + c * (xm - hb);
    if (!((sb == 1 && F > -g.v) || (sb == -1 && F < g.v))) continue;
    double z = xm + W / c;
    const bool in = h->col_int_index[m] >= 0;
    if (c * sb > 0) {
      z = heur_fmin(xm, z);
      if (in && z < xm) z = heur_fmax(std::floor(z), std::trunc(h->col_lb[m]));
    } else {
      z = heur_fmax(xm, z);
      if (in && z > xm) z = heur_fmin(std::ceil(z), std::trunc(h->col_ub[m]));
    }
    move(g, j, t);
    move(g, m, z);
    return true;
  }
  return false;
}

// Test route; 1 rounded, 0 stays listed, -1 failed repair (finish).
int test_route(ng_state &g, int j, double R) {
  heur_ctx *h = g.h;
  const int t = test_if_round_j(h, j, g.p, g.s, &g.free_memo);
  if (t == 0) return 0;
  double v;
  if (t & 2)
    v = heur_fmin(h->col_ub[j], R + 1);
  else
    v = R + 1 > h->col_ub[j] ? h->col_ub[j] - 1 : R;
  update_xj(j, h, g.p, g.s, g.obj, v);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int q = b; q < e; ++q) {
    const int i = h->col_row[q];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const int sg = h->row_sense[i];
    const bool viol = sg == 0 ? std::fabs(g.s[i]) >= g.L : sg * g.s[i] < -g.L;
    if (viol && round_irow_to_feas(h, i, nullptr, g.p, g.s, g.L, g.obj) < 1) return -1;
  }
  return 1;
}

// One column: 1 rounded, 0 stays, -1 ends the pass, -2 ends the column pass.
int one_column(ng_state &g, int j) {
  heur_ctx *h = g.h;
  const double x = g.p[j];
  const double R = heur_fmax(std::trunc(x), h->col_lb[j]);
  const double S = (R > x + h->int_tol && R > h->col_lb[j]) ? R - 1 : R;
  const col_rows c = classify(g, j, S);
  if (c.k >= 1) {
    if (c.i == c.k) {
      const int r = test_route(g, j, R);
      return r < 0 ? -2 : r;
    }
    if (c.k == 1 && (c.d == 0 || c.u == 0)) return 0;
    if (c.k - c.i == 1 && !(c.d > 10 && c.u > 10)) return g.n > 10 ? -1 : 0;
    return -1;
  }
  if (c.u == 0 || c.d == 0) {
    double v = S;
    if (c.d > 0)
      v = S + 1;
    else if (c.u == 0)
      v = h->obj_sign * h->cost[j] < 0 ? S + 1 : S;
    // A listed column that is already whole at a bound (a kernel before
    // this pass may have placed it) must not leave its box.
    move(g, j, heur_fmin(heur_fmax(v, h->col_lb[j]), h->col_ub[j]));
    return 1;
  }
  if (c.d == 1) return single_blocker(g, j, S, c.dn_row) ? 1 : 0;
  if (c.u == 1) return single_blocker(g, j, S + 1, c.up_row) ? 1 : 0;
  const int r = test_route(g, j, R);
  return r < 0 ? -2 : r;
}

// Whether continuous column m may move up (else down) as far as its rows
// but i go: no entry of another row blocks it (an equality row, or one
// the move pushes toward its side). The rows that block depend on the
// column and direction only, so they are kept in fm.
bool free_direction(const heur_ctx *h, int m, int i, bool up, ng_free_memo *fm) {
  const int key = 1 + 2 * m + (up ? 1 : 0), slot = key % ng_free_memo::kSlots;
  if (fm->key[slot] != key) {
    int first = 0;
    bool other = false;
    for (int t = h->col_start[m]; t < h->col_start[m] + heur_col_len(h, m) && !other; ++t) {
      const int r = h->col_row[t];
      if (r < 0 || h->row_sense[r] == -2) continue;
      const bool blocks = h->row_sense[r] == 0 || (up ? h->row_sense[r] * h->col_val[t] > 0
                                                      : h->row_sense[r] * h->col_val[t] <= 0);
      if (!blocks) continue;
      if (first == 0)
        first = r + 1;
      else if (r + 1 != first)
        other = true;
    }
    fm->key[slot] = key, fm->first[slot] = first, fm->other[slot] = other;
  }
  const int first = fm->first[slot];
  return first == 0 || (first == i + 1 && !fm->other[slot]);
}

// Whether the entry of column m may absorb a step of row i (eq: an
// equality row).
inline bool absorber(const heur_ctx *h, int m, bool eq) {
  // Most entries of a row are integer columns: that test comes first.
  if (m < 0 || h->col_int_index[m] >= 0 || (h->col_flags[m] & 0x10)) return false;
  return !eq || heur_col_len(h, m) == 1 || (h->col_flags[m] & 0x2);
}

// Absorption of a direction's slack u by continuous columns of row i.
// The absorbing entries of row i are read from fm when it keeps them.
double absorb(const heur_ctx *h, int i, int j, const double *p, double u, bool eq, double c,
              ng_free_memo *fm) {
  const int key = 1 + 2 * i + (eq ? 1 : 0), slot = key % ng_free_memo::kSlots;
  if (fm->row_key[slot] != key) {
    int n = 0;
    for (int q = h->row_start[i]; q < h->row_start[i + 1] && n >= 0; ++q) {
      if (!absorber(h, h->row_col[q], eq)) continue;
      if (n == ng_free_memo::kRowEntries)
        n = -1;
      else
        fm->row_entry[slot][n++] = q;
    }
    fm->row_key[slot] = key, fm->row_count[slot] = n;
  }
  const int n = fm->row_count[slot];
  const int qe = n < 0 ? h->row_start[i + 1] : n;
  for (int w = n < 0 ? h->row_start[i] : 0; w < qe; ++w) {
    const int q = n < 0 ? w : fm->row_entry[slot][w];
    const int m = h->row_col[q];
    if (m == j || (n < 0 && !absorber(h, m, eq))) continue;
    const int sg = h->row_sense[i];
    if (eq ? !(std::fabs(u) * 100 > c) : !(sg * u * 100 < -c)) break;
    const double b = h->row_val[q], dl = u / b;
    if (dl > 0 ? !(p[m] < h->col_ub[m] - 1e-5) : !(p[m] > h->col_lb[m] + 1e-5)) continue;
    if (!free_direction(h, m, i, dl > 0, fm)) continue;
    const double step =
        dl > 0 ? heur_fmin(dl, h->col_ub[m] - p[m]) : heur_fmax(h->col_lb[m] - p[m], dl);
    u -= step * b;
  }
  return u;
}

}  // namespace

int test_if_round_j(heur_ctx *h, int j, const double *p, const double *s, ng_free_memo *fm) {
  const double c = h->feas_tol;
  const double R = heur_fmax(std::trunc(p[j]), h->col_lb[j]);
  const double upv = heur_fmin(h->col_ub[j], R + 1);
  const double dnv = R + 1 > h->col_ub[j] ? h->col_ub[j] - 1 : R;
  bool up_ok = true, dn_ok = true;
  const bool covered = heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j];
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int q = b; q < e && (up_ok || dn_ok); ++q) {
    const int i = h->col_row[q];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double a = h->col_val[q];
    double uu = s[i] - a * (upv - p[j]), ud = s[i] - a * (dnv - p[j]);
    const int sg = h->row_sense[i];
    if (sg != 0) {
      if (up_ok && sg * uu * 100 < -c) {
        if (covered) uu = absorb(h, i, j, p, uu, false, c, fm);
        if (sg * uu < -c) up_ok = false;
      }
      if (dn_ok && sg * ud * 100 < -c) {
        if (covered) ud = absorb(h, i, j, p, ud, false, c, fm);
        if (sg * ud < -c) dn_ok = false;
      }
      continue;
    }
    if (!(h->row_flags[i] & 0x40000)) return 0;
    if (up_ok && std::fabs(uu) * 100 > c && std::fabs(absorb(h, i, j, p, uu, true, c, fm)) > c)
      up_ok = false;
    if (dn_ok && std::fabs(ud) * 100 > c && std::fabs(absorb(h, i, j, p, ud, true, c, fm)) > c)
      dn_ok = false;
  }
  return (up_ok ? 2 : 0) + (dn_ok ? 4 : 0);
}

// A column stays listed without a move, and what one_column finds reads
// only the point, the slacks and the list length, which change only with a
// rounding: a column that stayed is passed over until the next one.
void ng_column_pass(ng_state &g) {
  heur_ctx::fail_stamps &st = g.h->ng_columns;
  unsigned moves = st.begin(g.h->ncols);
  unsigned *stayed = st.failed.data();
  for (;;) {
    int rounded = 0;
    bool end_all = false;
    for (int q = 0; q < g.n;) {
      const int j = g.list[q];
      if (stayed[j] == moves) {
        ++q;
        continue;
      }
      const int r = one_column(g, j);
      if (r == 1) {
        g.list[q] = g.list[--g.n];
        ++rounded, ++moves;
        continue;
      }
      if (r == -2) end_all = true;
      if (r < 0) break;
      stayed[j] = moves;
      ++q;
    }
    if (end_all || rounded == 0 || g.n == 0) break;
  }
  st.moves = moves;
}
