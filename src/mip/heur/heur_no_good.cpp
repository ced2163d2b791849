// No-good rounding of the collected columns the dispatcher's earlier
// roundings left fractional. Three passes, each when the previous one left
// columns over: the plain-row pass rounds listed binaries row by row through
// the few plain rows they share, taking their GUB-like rows along, and
// repairs the rows of every moved column; the one-row pass rounds the whole
// list against one row that holds it (heur_no_good_onerow.cpp); the column
// pass rounds the rest one at a time - in the direction no row blocks,
// against a single blocking row repaired by a one-direction column, or after
// a rounding test followed by row repairs.
//
// Layout of iwork: the list at its head, the touched rows behind it, then the
// record area (3 ncols ints), then the moved-column list. A pass whose part
// of that layout does not fit is skipped. Column marks live in int_work, row
// counters in int_work2; every return leaves both cleared.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_no_good.h"

namespace {

bool gub_like(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return c == 1 || c == 3 || c == 15;
}

bool plain_row(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  if (h->row_sense[i] == 0 && gub_like(h, i)) return false;
  if (h->row_flags[i] & 0x2000) return false;
  return !(c == 3 || c == 15);
}

// Fills the touched rows and their counters; notes nonlinear columns and
// columns in two GUB-like rows.
void scan_list(ng_state &g) {
  heur_ctx *h = g.h;
  for (int q = 0; q < g.n; ++q) {
    const int j = g.list[q];
    if (h->col_flags[j] & 0x10) g.any_nl = true;
    int ngub = 0;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || h->row_sense[i] == -2) continue;
      if (h->int_work2[i]++ == 0) g.touched[g.ntouched++] = i;
      if (gub_like(h, i) && ++ngub > 1) g.two_gub = true;
    }
  }
}

bool violated(const heur_ctx *h, int i, double s, double v) {
  const int d = h->row_sense[i];
  if (d == -2) return false;
  return d == 0 ? std::fabs(s) > v : d * s < -v;
}

// S1 is at least as good for row r as S0.
bool prefer_one(int sense, double s0, double s1) {
  if (sense == 1) return s0 <= s1;
  if (sense == -1) return s0 >= s1;
  return std::fabs(s0) >= std::fabs(s1);
}

double coef_of(const heur_ctx *h, int j, int r) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] == r) return h->col_val[t];
  return 0.0;
}

double gub_sign(const heur_ctx *h, int g, double c) {
  return heur_row_class(h, g) == 15 ? -c : c;
}

void moved(ng_state &g, int j, double v) {
  update_xj(j, g.h, g.p, g.s, g.obj, v);
  g.h->int_work[j] = 0;
  if (g.nmoved < g.moved_cap) g.moved[g.nmoved++] = j;
  ++g.nround;
}

// Step 2.3 for a candidate with a GUB-like row gr.
void round_with_gub(ng_state &g, int r, int k, double a, int gr) {
  heur_ctx *h = g.h;
  const double ck = coef_of(h, k, gr);
  if (ck == 0.0) return;
  double Y = 0.0;
  bool all_cand = true;
  for (int t = h->row_start[gr]; t < h->row_start[gr + 1]; ++t) {
    const int m = h->row_col[t];
    if (m < 0 || m == k || h->int_work[m] == 0) continue;
    if (h->int_work[m] > 0) {
      all_cand = false;
      continue;
    }
    const double ar = coef_of(h, m, r), xm = g.p[m];
    Y += gub_sign(h, gr, h->row_val[t]) > 0 ? -xm * ar : (1 - xm) * ar;
  }
  const double v0 = gub_sign(h, gr, ck) > 0 ? 0.0 : 1.0, v1 = 1 - v0;
  const double S0 = g.s[r] + a * (g.p[k] - v0) - Y, S1 = g.s[r] + a * (g.p[k] - v1) - Y;
  const bool one = (h->row_sense[gr] == 0 && all_cand) || prefer_one(h->row_sense[r], S0, S1);
  moved(g, k, one ? v1 : v0);
  for (int t = h->row_start[gr]; t < h->row_start[gr + 1]; ++t) {
    const int m = h->row_col[t];
    if (m < 0 || m == k || h->int_work[m] == 0) continue;
    if (!one && h->int_work[m] > 0) continue;
    moved(g, m, gub_sign(h, gr, h->row_val[t]) > 0 ? 0.0 : 1.0);
  }
}

// Step 2.4: a lone continuous column of a still violated plain row.
bool lone_continuous(ng_state &g, int r) {
  heur_ctx *h = g.h;
  if (!violated(h, r, g.s[r], g.v)) return true;
  int found = -1, count = 0;
  double a = 0.0;
  for (int t = h->row_start[r]; t < h->row_start[r + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0) continue;
    if (h->int_work[k] > 0 || h->col_int_index[k] < 0) ++count, found = k, a = h->row_val[t];
  }
  if (count != 1 || h->col_int_index[found] >= 0) return true;
  const double v =
      std::fmin(h->col_ub[found], std::fmax(h->col_lb[found], g.p[found] + g.s[r] / a));
  const double old = g.p[found];
  update_xj(found, h, g.p, g.s, g.obj, v);
  if (h->row_sense[r] != 0 && h->row_sense[r] * g.s[r] < -g.v) {
    update_xj(found, h, g.p, g.s, g.obj, old);
    return false;
  }
  if (heur_col_len(h, found) > 1 && g.nmoved < g.moved_cap) g.moved[g.nmoved++] = found;
  return true;
}

// Steps 2.1 to 2.4 for one plain row; false when the pass fails.
bool plain_row_step(ng_state &g, int r) {
  heur_ctx *h = g.h;
  int nc = 0;
  for (int t = h->row_start[r]; t < h->row_start[r + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0 || !(h->int_work[k] > 0 && h->int_work[k] < h->nrows + 2)) continue;
    const double a = h->row_val[t];
    const double key = a > 0 ? g.p[k] * std::fabs(a) : (1 - g.p[k]) * std::fabs(a);
    const heur_triple rec{t - h->row_start[r], h->int_work[k] - 2, static_cast<float>(key)};
    std::memcpy(g.rec + 3 * nc, &rec, sizeof rec);
    h->int_work[k] = -(++nc);
  }
  if (nc == 0) return true;
  if (nc >= 2) std::qsort(g.rec, static_cast<size_t>(nc), sizeof(heur_triple), compare_if_rsort);
  for (int q = 0; q < nc; ++q) {
    heur_triple rec;
    std::memcpy(&rec, g.rec + 3 * q, sizeof rec);
    h->int_work[h->row_col[h->row_start[r] + rec.col]] = -(q + 1);
  }
  for (int q = 0; q < nc; ++q) {
    heur_triple rec;
    std::memcpy(&rec, g.rec + 3 * q, sizeof rec);
    const int t = h->row_start[r] + rec.col, k = h->row_col[t], gr = rec.key2;
    const double a = h->row_val[t];
    if (gr == -1 || h->int_work[k] == 0) {
      const double s0 = g.s[r] + a * g.p[k], s1 = g.s[r] - a * (1 - g.p[k]);
      moved(g, k, prefer_one(h->row_sense[r], s0, s1) ? 1.0 : 0.0);
    } else {
      round_with_gub(g, r, k, a, gr);
    }
  }
  // Candidates of this row that were not moved return to their listed marks.
  for (int q = 0; q < nc; ++q) {
    heur_triple rec;
    std::memcpy(&rec, g.rec + 3 * q, sizeof rec);
    const int k = h->row_col[h->row_start[r] + rec.col];
    if (h->int_work[k] < 0) h->int_work[k] = rec.key2 + 2;
  }
  return lone_continuous(g, r);
}

void set_list_marks(ng_state &g) {
  heur_ctx *h = g.h;
  for (int q = 0; q < g.n; ++q) {
    const int j = g.list[q];
    if (!heur_is_binary(h, j)) {
      h->int_work[j] = h->nrows + 2;
      continue;
    }
    int last = -1;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i >= 0 && h->row_sense[i] != -2 && !plain_row(h, i) && gub_like(h, i)) last = i;
    }
    h->int_work[j] = last + 2;
  }
}

void clear_list_marks(ng_state &g) {
  for (int q = 0; q < g.n; ++q) g.h->int_work[g.list[q]] = 0;
}

// The plain-row pass; false on failure.
bool plain_row_pass(ng_state &g, int nplain) {
  heur_ctx *h = g.h;
  for (int q = 0, w = 0; q < g.ntouched; ++q)  // plain rows to the front, order kept
    if (plain_row(h, g.touched[q])) {
      const int r = g.touched[q];
      std::memmove(g.touched + w + 1, g.touched + w, sizeof(int) * static_cast<size_t>(q - w));
      g.touched[w++] = r;
    }
  set_list_marks(g);
  bool ok = true;
  for (int step = 0; step < nplain && ok; ++step) {
    int best = step;
    for (int q = step + 1; q < nplain; ++q)
      if (h->int_work2[g.touched[q]] < h->int_work2[g.touched[best]]) best = q;
    std::swap(g.touched[step], g.touched[best]);
    ok = plain_row_step(g, g.touched[step]);
  }
  if (ok && g.nround > 0) {
    for (int q = 0; q < g.nmoved && ok; ++q) {
      const int j = g.moved[q];
      const int b = h->col_start[j], e = b + heur_col_len(h, j);
      for (int t = b; t < e && ok; ++t) {
        const int i = h->col_row[t];
        if (i >= 0 && violated(h, i, g.s[i], g.v))
          ok = round_irow_to_feas(h, i, nullptr, g.p, g.s, g.L, g.obj) >= 1;
      }
    }
    if (ok) {
      clear_list_marks(g);
      int k = 0;
      for (int q = 0; q < g.n; ++q) {
        double ip;
        if (std::modf(std::fabs(g.p[g.list[q]]), &ip) > h->int_tol) g.list[k++] = g.list[q];
      }
      g.n = k;
    }
  }
  clear_list_marks(g);
  return ok;
}

}  // namespace

void ng_clear_counters(ng_state &g) {
  for (int q = 0; q < g.ntouched; ++q) g.h->int_work2[g.touched[q]] = 0;
}

int do_no_good_round(heur_ctx *h, double *p, double *s, double *obj, int *list, int *nlist,
                     int *iwork, int iwork_len, int *round_array, const double *round_x,
                     int *changed) {
  *changed = 0;
  const int n0 = *nlist, m = h->nrows;
  if (iwork_len < n0 + m) return 0;
  ng_state g;  // every field starts as its declaration sets it
  g.h = h, g.p = p, g.s = s, g.obj = obj, g.list = list, g.n = n0, g.nlist0 = n0;
  g.touched = iwork + n0, g.round_array = round_array, g.round_x = round_x;
  g.changed = changed;
  g.iwork_len = iwork_len, g.v = h->feas_tol, g.L = std::fmax(h->feas_tol, 1e-6);
  const long need_rec = static_cast<long>(n0) + m + 3L * h->ncols;
  g.rec = need_rec <= iwork_len ? iwork + n0 + m : nullptr;
  g.moved = iwork + need_rec, g.moved_cap = static_cast<int>(iwork_len - need_rec);
  scan_list(g);
  int nplain = 0;
  for (int q = 0; q < g.ntouched; ++q) nplain += plain_row(h, g.touched[q]);
  // The plain-row pass needs its records and one moved-column slot per
  // listed column and lone continuous column; a pass that does not fit is skipped.
  const bool fits = g.rec && g.moved_cap >= 2 * n0 + 10;
  if (nplain >= 1 && nplain <= 10 && !g.any_nl && !g.two_gub && m + 6 * n0 < iwork_len && fits &&
      !plain_row_pass(g, nplain)) {
    ng_clear_counters(g);
    return -1;
  }
  if (g.n > 0 && g.rec) {
    const int r = ng_one_row_pass(g);
    if (r < 0) {
      ng_clear_counters(g);
      return -1;
    }
  }
  if (g.n > 0) ng_column_pass(g);
  ng_clear_counters(g);
  *nlist = g.n;
  return g.n == 0 ? 1 : 0;
}
