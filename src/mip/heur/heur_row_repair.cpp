// Row repair by rounding: makes one violated row of a work point feasible
// again by moving other columns of that row - one-direction columns freely,
// other columns after a read-only move test that keeps their other rows
// satisfied, plans up to 20 compensating moves of third columns and shortens
// a target a row cannot take - and applies the planned compensations.
// Everything works in place on the caller's point, slacks and running
// objective; nothing is allocated.
#include <cmath>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxComp = 20;       // compensations one move test may plan
constexpr double kMinMove = 1e-5;  // smaller moves are never made

bool excluded(const int *excl, int k) { return excl && excl[k] != 0; }
bool is_int(const heur_ctx *h, int k) { return h->col_int_index[k] >= 0; }

// Integer targets of the free-column and equality-row moves.
double q_lower_loose(double w, double it) {
  double q = std::trunc(w + it);
  return q > w ? q - 1 : q;
}
double q_raise_loose(double w, double it) {
  double q = std::trunc(w + it);
  return w > q ? q + 1 : q;
}
// Integer targets of the tested moves.
double q_lower(double w) {
  double q = std::trunc(w);
  return q > w ? q - 1 : q;
}
double q_raise(double w) {
  double q = std::trunc(w);
  return w > q ? q + 1 : q;
}

// Whether column k may move in one direction (up: raise, else lower) without
// endangering any of its rows but r: an equality row blocks both
// directions, an inequality row the direction that takes its activity
// towards its side. Stops at the first blocking row, since the move test asks
// this of every candidate of a violated row.
bool free_toward(const heur_ctx *h, int k, int r, bool up) {
  const int b = h->col_start[k], e = b + heur_col_len(h, k);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || i == r || h->row_sense[i] == -2) continue;
    const int d = h->row_sense[i];
    if (d == 0) return false;
    if (up ? d * h->col_val[t] > 0 : d * h->col_val[t] <= 0) return false;
  }
  return true;
}

void move(heur_ctx *h, double *p, double *s, double *obj, int k, double v) {
  update_xj(k, h, p, s, obj, v);
}

// Pass 1 of an inequality repair: one-direction columns. 1 when repaired.
int free_pass(heur_ctx *h, int r, const int *excl, double *p, double *s, double t, double *obj) {
  const int sg = h->row_sense[r];
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || excluded(excl, k)) continue;
    const double a = h->row_val[q];
    const int c = h->col_class[k];
    if (c == 3 && a * s[r] < 0 && p[k] > h->col_lb[k] + kMinMove) {
      double v = std::fmax(h->col_lb[k], p[k] + s[r] / a);
      if (!(p[k] - kMinMove > v)) continue;
      if (is_int(h, k)) v = std::fmax(h->col_lb[k], q_lower_loose(v, h->int_tol));
      move(h, p, s, obj, k, v);
      if (sg * s[r] >= -t) return 1;
    } else if (c == 4 && a * s[r] > 0 && p[k] < h->col_ub[k] - kMinMove) {
      double v = std::fmin(p[k] + s[r] / a, h->col_ub[k]);
      if (!(v > p[k] + kMinMove)) continue;
      if (is_int(h, k)) v = std::fmin(q_raise_loose(v, h->int_tol), h->col_ub[k]);
      move(h, p, s, obj, k, v);
      if (sg * s[r] >= -t) return 1;
    }
  }
  return 0;
}

// Target of a tested move (step 2.1); 0 none, -1 lowering, +1 raising.
int tested_target(const heur_ctx *h, int k, double a, double sr, const double *p, double *v) {
  const int c = h->col_class[k];
  const double w = p[k] + sr / a;
  if (c != 3 && a * sr < 0 && p[k] > h->col_lb[k] + kMinMove) {
    *v = std::fmax(is_int(h, k) ? q_lower(w) : w, h->col_lb[k]);
    return p[k] - kMinMove > *v ? -1 : 0;
  }
  if (c != 4 && a * sr > 0 && p[k] < h->col_ub[k] - kMinMove) {
    *v = std::fmin(h->col_ub[k], is_int(h, k) ? q_raise(w) : w);
    return *v > p[k] + kMinMove ? 1 : 0;
  }
  return 0;
}

// Step 2.5: a tested move leaves another row of k violated.
bool hurts_other_row(const heur_ctx *h, int k, int r, int dir, const double *s, double t) {
  const int b = h->col_start[k], e = b + heur_col_len(h, k);
  for (int q = b; q < e; ++q) {
    const int i = h->col_row[q];
    if (i < 0 || i == r || h->row_sense[i] == -2) continue;
    const int d = h->row_sense[i];
    if (d == 0) {
      if (std::fabs(s[i]) > t) return true;
      continue;
    }
    const bool hurt = dir > 0 ? d * h->col_val[q] > 0 : d * h->col_val[q] < 0;
    if (hurt && d * s[i] < -t) return true;
  }
  return false;
}

// Pass 2 of an inequality repair: tested moves. 1 when repaired.
int tested_pass(heur_ctx *h, int r, const int *excl, double *p, double *s, double t, double *obj) {
  const int sg = h->row_sense[r];
  int ccol[kMaxComp];
  double cval[kMaxComp];
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || excluded(excl, k) || (h->col_flags[k] & 0x10)) continue;
    double v = 0.0;
    const int dir = tested_target(h, k, h->row_val[q], s[r], p, &v);
    if (dir == 0) continue;
    const double v0 = v;
    int nc = 0;
    if (!test_if_round_xj_rows_feas(h, k, excl, &v, r, p, s, &nc, ccol, cval)) continue;
    if (v == p[k]) continue;
    if (is_int(h, k) && v != v0) {
      const double qv = std::trunc(v + h->int_tol);
      if (std::fabs(qv - v) > h->zero_tol) {
        if (dir < 0 && qv < v) v = qv + 1;
        else if (dir > 0 && qv > v) v = qv - 1;
        else v = qv;
      }
    }
    v = std::fmin(std::fmax(v, h->col_lb[k]), h->col_ub[k]);
    if (dir < 0 ? !(v < p[k]) : !(v > p[k])) continue;
    move(h, p, s, obj, k, v);
    round_list_against_feas(h, p, s, obj, nc, ccol, t, cval);
    if (hurts_other_row(h, k, r, dir, s, t)) return -1;
    if (sg * s[r] > -t) return 1;
  }
  return 0;
}

// Repair of an equality row: single-direction columns of the row.
int equality_repair(heur_ctx *h, int r, const int *excl, double *p, double *s, double t,
                    double *obj) {
  const bool unit_ok = (h->row_flags[r] & 0x1) != 0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || excluded(excl, k) || (h->col_flags[k] & 0x10)) continue;
    const double a = h->row_val[q];
    if (is_int(h, k) && !(unit_ok && std::fabs(a) == 1.0)) continue;
    const int m = heur_col_len(h, k);
    if (m == h->col_up_locks[k] + 1 && a * s[r] < 0 && p[k] > h->col_lb[k] + kMinMove) {
      double v = std::fmax(h->col_lb[k], p[k] + s[r] / a);
      if (!(p[k] - kMinMove > v)) continue;
      if (is_int(h, k)) v = std::fmax(h->col_lb[k], q_lower_loose(v, h->int_tol));
      move(h, p, s, obj, k, v);
      if (std::fabs(s[r]) <= t) return 1;
    } else if (m == h->col_down_locks[k] + 1 && a * s[r] > 0 && p[k] < h->col_ub[k] - kMinMove) {
      double v = std::fmin(p[k] + s[r] / a, h->col_ub[k]);
      if (!(v > p[k] + kMinMove)) continue;
      if (is_int(h, k)) v = std::fmin(q_raise_loose(v, h->int_tol), h->col_ub[k]);
      move(h, p, s, obj, k, v);
      if (std::fabs(s[r]) <= t) return 1;
    }
  }
  return -1;
}

// Compensation scan of one row of the move test; false when a 21st is needed.
bool compensate(const heur_ctx *h, int i, int j, const int *excl, const double *p, double &u,
                bool eq, int *nc, int *ccol, double *cval) {
  const double e = h->feas_tol;
  const int sg = h->row_sense[i];
  if (!eq && heur_col_len(h, j) != h->col_down_locks[j] + h->col_up_locks[j]) return true;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == j || excluded(excl, k) || (h->col_flags[k] & 0x10)) continue;
    if (eq && !(heur_col_len(h, k) == 1 || (h->col_flags[k] & 0x2))) continue;
    if (eq ? std::fabs(u) < e : !(sg * u < -e / 100)) break;
    const double b = h->row_val[q], dl = u / b;
    const bool up = dl > 0;
    if (up ? !(p[k] < h->col_ub[k] - kMinMove) : !(p[k] > h->col_lb[k] + kMinMove)) continue;
    if (!free_toward(h, k, i, up)) continue;
    double step = up ? std::fmin(dl, h->col_ub[k] - p[k]) : std::fmax(h->col_lb[k] - p[k], dl);
    if (is_int(h, k)) {
      const double w = p[k] + step, it = h->int_tol;
      double qv = std::trunc(w + it);
      if (eq)
        qv = up ? (w + it < qv ? qv - 1 : qv) : (w - it > qv ? qv + 1 : qv);
      else
        qv = up ? (w - it > qv ? qv + 1 : qv) : (w + it < qv ? qv - 1 : qv);
      step = up ? std::fmin(qv, h->col_ub[k]) - p[k] : std::fmax(qv, h->col_lb[k]) - p[k];
      if (up ? !(step > 0) : !(step < 0)) continue;
    }
    if (*nc >= kMaxComp) return false;
    ccol[*nc] = k, cval[*nc] = p[k] + step, ++*nc;
    u -= b * step;
    if (!eq && sg * u >= -e) break;
  }
  return true;
}

}  // namespace

int test_if_round_xj_rows_feas(heur_ctx *h, int j, const int *excl, double *v, int r,
                               const double *p, const double *s, int *ncomp, int *comp_col,
                               double *comp_val) {
  const double e = h->feas_tol, xo = p[j];
  const int b = h->col_start[j], end = b + heur_col_len(h, j);
  for (int q = b; q < end; ++q) {
    const int i = h->col_row[q];
    if (i < 0 || i == r || h->row_sense[i] == -2) continue;
    const double a = h->col_val[q];
    double u = s[i] - a * (*v - xo);
    const int sg = h->row_sense[i];
    const bool eq = sg == 0;
    if (eq ? !(std::fabs(u) > e) : !(sg * u < e)) continue;
    if (eq && !(h->row_flags[i] & 0x40000)) return 0;
    if (!compensate(h, i, j, excl, p, u, eq, ncomp, comp_col, comp_val)) return 0;
    if (eq ? std::fabs(u) > e : sg * u < -e) {
      const double nv = *v + u / a;
      const bool between = (xo < nv && nv < *v) || (*v < nv && nv < xo);
      if (!between) return 0;
      *v = nv;
    }
  }
  return 1;
}

void round_list_against_feas(heur_ctx *h, double *p, double *s, double *obj, int ncomp,
                             const int *comp_col, double t, const double *comp_val) {
  for (int c = 0; c < ncomp; ++c) {
    const int k = comp_col[c];
    const double v = comp_val[c], o = p[k];
    bool ok = true;
    const int b = h->col_start[k], e = b + heur_col_len(h, k);
    for (int q = b; q < e && ok; ++q) {
      const int i = h->col_row[q];
      if (i < 0 || h->row_sense[i] == -2) continue;
      const double u = s[i] - h->col_val[q] * (v - o);
      const int sg = h->row_sense[i];
      if (sg == 0)  // an equality row must end within t or come closer to it
        ok = std::fabs(u) <= t || std::fabs(u) < std::fabs(s[i]);
      else
        ok = sg * u >= -t || (sg * s[i] <= -t && sg * u > sg * s[i]);
    }
    if (ok) update_xj(k, h, p, s, obj, v);
  }
}

int round_irow_to_feas(heur_ctx *h, int r, const int *excl, double *p, double *s, double t,
                       double *obj) {
  if (h->row_sense[r] == 0) return equality_repair(h, r, excl, p, s, t, obj);
  if (h->row_sense[r] == -2) return 1;
  if (free_pass(h, r, excl, p, s, t, obj)) return 1;
  const int res = tested_pass(h, r, excl, p, s, t, obj);
  return res == 1 ? 1 : -1;
}
