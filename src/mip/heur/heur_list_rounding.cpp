// List rounding of inequality rows: rounds listed fractional general-integer
// columns (classes 6, 23, 24) of a work point one by one, each to the
// neighbouring whole value its rows allow, nearest first, and after each
// rounding looks again at the listed columns of the rows it touched, which
// may have become roundable. A column in one equality row is rounded only as
// a member of a GUB equation whose other members carry a larger literal.
// Work point, slacks and running objective change in place; nothing is
// handed over.
//
// int_work per listed column: 1 + list position while a candidate, -1 in
// the decided list, -(p + 1) for pair p (less ncols for a first-scan pair in
// one equality row), 0 once rounded; cleared for every listed column at the
// end. iwork: the decided list (codes), then the pairs (code, float key); a
// code is column + 1 for a rounding down and ~column for a rounding up.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr double kDecideLimit = 0.5;  // distance up to which a rounding is decided at once
constexpr int kDownOk = 2, kUpOk = 4, kInEquality = 8;

struct lst {
  heur_ctx *h;
  double *x, *s, *obj;
  double tol;
  int *decided;
  int nd = 0;
  int *pairs = nullptr;  // two ints per pair
  int np = 0, P = 0;
};

bool eq_row(const heur_ctx *h, int i) { return heur_eff_sense(h, i) == 0; }

void round_values(const heur_ctx *h, int j, double v, double *down, double *up) {
  const int q = h->col_int_index[j];
  double d = std::fmax(h->int_lb[q], std::trunc(v));
  if (d >= h->int_ub[q]) d = h->int_ub[q] - 1;
  *down = d, *up = d + 1;
}

// Feasibility of the roundings to down and up of column j over its
// non-equality rows; E counts its equality rows.
int row_test(const heur_ctx *h, int j, const double *x, const double *s, double down, double up,
             double tol, int *E) {
  bool dn = true, upok = true;
  *E = 0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    if (eq_row(h, i)) {
      ++*E;
      continue;
    }
    const int d = heur_eff_sense(h, i);
    const double a = h->col_val[t];
    if (d * (a * (x[j] - down) + s[i]) < -tol) dn = false;
    if (d * (a * (x[j] - up) + s[i]) < -tol) upok = false;
  }
  return (dn ? kDownOk : 0) | (upok ? kUpOk : 0);
}

void add_pair(lst &c, int col, bool up, double dist, int mark_extra) {
  const heur_pair_f r{up ? ~col : col + 1, static_cast<float>(dist)};
  std::memcpy(c.pairs + 2 * c.np, &r, sizeof r);
  c.h->int_work[col] = -(c.np + 1) - mark_extra;
  ++c.np;
}

heur_pair_f pair_at(const lst &c, int k) {
  heur_pair_f r;
  std::memcpy(&r, c.pairs + 2 * k, sizeof r);
  return r;
}

int code_col(int code) { return code >= 0 ? code - 1 : ~code; }

}  // namespace

int test_if_round(heur_ctx *h, int j, const double *x, const double *s, int allow_eq, double tol) {
  double down = 0, up = 0;
  round_values(h, j, x[j], &down, &up);
  int E = 0;
  const int f = row_test(h, j, x, s, down, up, tol, &E);
  if (E > 1 || (E == 1 && !allow_eq) || f == 0) return 0;
  return f | (E ? kInEquality : 0);
}

namespace {

// round_update_list: rounds j and queues the listed columns of its rows.
void round_update(lst &c, int j, bool up) {
  heur_ctx *h = c.h;
  double down = 0, upv = 0;
  round_values(h, j, c.x[j], &down, &upv);
  h->int_work[j] = 0;
  update_xj(j, h, c.x, c.s, c.obj, up ? upv : down);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
      const int C = h->row_col[q];
      if (C < 0 || h->col_int_index[C] < 0 || h->int_work[C] <= 0) continue;
      const int f = test_if_round(h, C, c.x, c.s, 1, c.tol);
      if (f == 0) continue;
      if (c.np >= c.P) return;
      double dn = 0, uv = 0;
      round_values(h, C, c.x[C], &dn, &uv);
      const bool go_down = (f & kDownOk) && (!(f & kUpOk) || h->obj_sign * h->cost[C] > 0);
      const double dist = go_down ? c.x[C] - dn : uv - c.x[C];
      if (!(f & kInEquality) && dist <= kDecideLimit) {
        c.decided[c.nd++] = go_down ? C + 1 : ~C;
        h->int_work[C] = -1;
      } else {
        add_pair(c, C, !go_down, dist, 0);
      }
    }
  }
}

// First-scan result for one column: 1 queued, 0 passed over, -1 end.
int first_scan_column(lst &c, int j, int pos, int iwork_len) {
  heur_ctx *h = c.h;
  const int q = h->col_int_index[j];
  h->int_work[j] = pos + 1;
  double L = std::fmax(h->int_lb[q], std::trunc(c.x[j])), up = L + 1, down = L;
  if (L + 1 > h->int_ub[q]) up = L, down = L - 1;
  int E = 0;
  const int f = row_test(h, j, c.x, c.s, down, up, c.tol, &E);
  if (E > 1 || f == 0) return 0;
  if (2 * c.np + 2 > iwork_len) return -1;
  const bool go_up = (f & kUpOk) != 0;
  const double dist = go_up ? up - c.x[j] : c.x[j] - down;
  if (E == 0 && dist <= kDecideLimit) {
    c.decided[c.nd++] = go_up ? ~j : j + 1;
    h->int_work[j] = -1;
    return 1;
  }
  if (c.np >= c.P) return -1;
  add_pair(c, j, go_up, dist, E == 1 ? h->ncols : 0);
  return 1;
}

void do_decided(lst &c, int code) {
  const int col = code_col(code);
  if (c.h->int_work[col] >= 0) return;
  const int f = test_if_round(c.h, col, c.x, c.s, 1, c.tol);
  if (code >= 0 && (f & kDownOk)) round_update(c, col, false);
  else if (f & kUpOk) round_update(c, col, true);
}

// The GUB-equation rule of a first-scan pair in one equality row.
void do_gub_pair(lst &c, int col) {
  heur_ctx *h = c.h;
  int row = -1;
  double ac = 0.0;
  const int b = h->col_start[col], e = b + heur_col_len(h, col);
  for (int t = b; t < e && row < 0; ++t) {
    const int i = h->col_row[t];
    if (i >= 0 && h->row_sense[i] == 0 && !(h->row_flags[i] & 0x180)) row = i, ac = h->col_val[t];
  }
  if (row < 0) return;
  const unsigned rc = heur_row_class(h, row);
  if (rc != 3 && rc != 15) return;
  const double sg = rc == 15 ? -1.0 : 1.0;
  auto literal = [&](int k, double a) { return sg * a < 0 ? 1 - c.x[k] : c.x[k]; };
  double O = -1e30;
  for (int t = h->row_start[row]; t < h->row_start[row + 1]; ++t) {
    const int k = h->row_col[t];
    if (k >= 0 && k != col && h->int_work[k] != 0) O = std::fmax(O, literal(k, h->row_val[t]));
  }
  const int f = test_if_round(h, col, c.x, c.s, 1, c.tol);
  const double lit = literal(col, ac), sc = sg * ac;
  if ((f & kDownOk) && sc > 0 && O > lit) round_update(c, col, false);
  else if ((f & kUpOk) && sc < 0 && O > lit) round_update(c, col, true);
}

void do_pair(lst &c, int code) {
  heur_ctx *h = c.h;
  const int col = code_col(code);
  const int mark = h->int_work[col];
  if (mark >= 0) return;
  if (mark < -h->ncols) return do_gub_pair(c, col);
  const int f = test_if_round(h, col, c.x, c.s, 0, c.tol);
  if (f & kDownOk) round_update(c, col, false);
  else if (f & kUpOk) round_update(c, col, true);
}

}  // namespace

int round_noeq_vars(heur_ctx *h, int n1, int n0, const int *list, double *x, double *s, double tol,
                    double *obj, int *iwork, int iwork_len) {
  const int n = n1 - n0;
  if (iwork_len < n) return 0;
  lst c{h, x, s, obj, tol, iwork};
  c.pairs = iwork + n, c.P = (iwork_len - n) / 2;
  bool end = false;
  for (int m = 0; m < n && !end; ++m) {
    const int j = list[m], cl = h->col_class[j];
    if (!heur_in_block(h, j) || h->col_int_index[j] < 0 || (cl != 6 && cl != 23 && cl != 24))
      continue;
    end = first_scan_column(c, j, m, iwork_len) < 0;
  }
  if (!end && (c.np > 0 || c.nd > 0)) {
    if (c.np > 1) std::qsort(c.pairs, static_cast<size_t>(c.np), 2 * sizeof(int), compare_f_sort2);
    for (int kd = 0, kp = 0; kd < c.nd || kp < c.np;) {
      if (kd < c.nd) do_decided(c, c.decided[kd++]);
      if (kp < c.np) do_pair(c, pair_at(c, kp++).col);
    }
  }
  for (int m = 0; m < n; ++m) h->int_work[list[m]] = 0;
  return 1;
}
