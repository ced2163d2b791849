// Row repair by rounding: makes one violated row of a work point feasible
// again by moving other columns of that row - one-direction columns freely,
// other columns after a read-only move test that keeps their other rows
// satisfied, plans up to 20 compensating moves of third columns and shortens
// a target a row cannot take - and applies the planned compensations.
// Everything works in place on the caller's point, slacks and running
// objective; the only storage is a per-thread list of the compensation
// candidates of each row, reused from call to call.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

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

// The compensation candidates of inequality rows, kept while the point
// stays as it is. An inequality row asks for compensation only while the
// move leaves it violated, so the direction each of its columns has to take
// is fixed by the signs of the row's side and of the coefficient; whether a
// column can take that direction (its bound at the point, the exclusion
// mask, its other rows) does not depend on the moving column either. The
// tested pass tries one column after another against the same point and the
// same rows, so a row's candidate list is built by one scan and read by
// every later test until a move changes the point. The lists give exactly
// the columns the full scan would reach, in the same order.
struct comp_lists {
  std::vector<int> stamp;    // [nrows] generation a row's list belongs to
  std::vector<int> first;    // [nrows] start of its list in `entries`
  std::vector<int> count;    // [nrows] its length
  std::vector<int> entries;  // row positions of the candidates
  int gen = 0;
  const int *excl = nullptr;

  // A fresh generation: every row's list is stale.
  void start(const heur_ctx *h, const int *mask) {
    if (static_cast<int>(stamp.size()) < h->nrows) {
      stamp.assign(static_cast<size_t>(h->nrows), 0);
      first.resize(static_cast<size_t>(h->nrows));
      count.resize(static_cast<size_t>(h->nrows));
    }
    if (gen == INT_MAX) {
      std::fill(stamp.begin(), stamp.end(), 0);
      gen = 0;
    }
    ++gen;
    entries.clear();
    excl = mask;
  }
};

thread_local comp_lists t_comp;

// Whether column k at row position q of inequality row i (sense sg) can
// take a compensating move: the filters of the full scan, with the direction
// of a violation of that row.
bool comp_candidate(const heur_ctx *h, int i, int q, int sg, const int *excl, const double *p) {
  const int k = h->row_col[q];
  if (k < 0 || excluded(excl, k) || (h->col_flags[k] & 0x10)) return false;
  // a violated inequality row has a slack of sign -sg; the step's sign is
  // that of slack over coefficient
  const double dl = -static_cast<double>(sg) / h->row_val[q];
  const bool up = dl > 0;
  if (up ? !(p[k] < h->col_ub[k] - kMinMove) : !(p[k] > h->col_lb[k] + kMinMove)) return false;
  return free_toward(h, k, i, up);
}

// Row i's candidate list for the current generation.
void comp_list(comp_lists &c, const heur_ctx *h, int i, const double *p, int *b, int *n) {
  if (c.stamp[static_cast<size_t>(i)] != c.gen) {
    const int sg = h->row_sense[i];
    c.first[static_cast<size_t>(i)] = static_cast<int>(c.entries.size());
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q)
      if (comp_candidate(h, i, q, sg, c.excl, p)) c.entries.push_back(q);
    c.count[static_cast<size_t>(i)] =
        static_cast<int>(c.entries.size()) - c.first[static_cast<size_t>(i)];
    c.stamp[static_cast<size_t>(i)] = c.gen;
  }
  *b = c.first[static_cast<size_t>(i)];
  *n = c.count[static_cast<size_t>(i)];
}

// The step of a compensating move of column k by dl (towards up), rounded
// for an integer column; false when no step in that direction remains.
bool comp_step(const heur_ctx *h, int k, const double *p, double dl, bool up, bool eq,
               double *step) {
  double st = up ? std::fmin(dl, h->col_ub[k] - p[k]) : std::fmax(h->col_lb[k] - p[k], dl);
  if (is_int(h, k)) {
    const double w = p[k] + st, it = h->int_tol;
    double qv = std::trunc(w + it);
    if (eq)
      qv = up ? (w + it < qv ? qv - 1 : qv) : (w - it > qv ? qv + 1 : qv);
    else
      qv = up ? (w - it > qv ? qv + 1 : qv) : (w + it < qv ? qv - 1 : qv);
    st = up ? std::fmin(qv, h->col_ub[k]) - p[k] : std::fmax(qv, h->col_lb[k]) - p[k];
    if (up ? !(st > 0) : !(st < 0)) return false;
  }
  *step = st;
  return true;
}

// The compensation scan of an inequality row over its kept candidate list:
// the same moves as the full scan of compensate below.
bool compensate_listed(comp_lists &c, const heur_ctx *h, int i, int j, const double *p, double &u,
                       int *nc, int *ccol, double *cval) {
  const double e = h->feas_tol;
  const int sg = h->row_sense[i];
  if (heur_col_len(h, j) != h->col_down_locks[j] + h->col_up_locks[j]) return true;
  // the full scan stops at its first reachable column when the row holds
  if (!(sg * u < -e / 100)) return true;
  int b = 0, n = 0;
  comp_list(c, h, i, p, &b, &n);
  for (int t = b; t < b + n; ++t) {
    const int q = c.entries[static_cast<size_t>(t)];
    const int k = h->row_col[q];
    if (k == j) continue;
    const double a = h->row_val[q], dl = u / a;
    double step = 0;
    if (!comp_step(h, k, p, dl, dl > 0, false, &step)) continue;
    if (*nc >= kMaxComp) return false;
    ccol[*nc] = k, cval[*nc] = p[k] + step, ++*nc;
    u -= a * step;
    if (sg * u >= -e) break;
  }
  return true;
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
    double step = 0;
    if (!comp_step(h, k, p, dl, up, eq, &step)) continue;
    if (*nc >= kMaxComp) return false;
    ccol[*nc] = k, cval[*nc] = p[k] + step, ++*nc;
    u -= b * step;
    if (!eq && sg * u >= -e) break;
  }
  return true;
}

}  // namespace

namespace {

// The move test; with `lists` the inequality rows' compensation scans read
// the kept candidate lists (built for this excl and this point).
int move_test(heur_ctx *h, int j, const int *excl, double *v, int r, const double *p,
              const double *s, int *ncomp, int *comp_col, double *comp_val, comp_lists *lists) {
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
    const bool room = lists && !eq
                          ? compensate_listed(*lists, h, i, j, p, u, ncomp, comp_col, comp_val)
                          : compensate(h, i, j, excl, p, u, eq, ncomp, comp_col, comp_val);
    if (!room) return 0;
    if (eq ? std::fabs(u) > e : sg * u < -e) {
      const double nv = *v + u / a;
      const bool between = (xo < nv && nv < *v) || (*v < nv && nv < xo);
      if (!between) return 0;
      *v = nv;
    }
  }
  return 1;
}

// Pass 2 of an inequality repair: tested moves. 1 when repaired.
int tested_pass(heur_ctx *h, int r, const int *excl, double *p, double *s, double t, double *obj) {
  const int sg = h->row_sense[r];
  int ccol[kMaxComp];
  double cval[kMaxComp];
  comp_lists &lists = t_comp;
  lists.start(h, excl);
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || excluded(excl, k) || (h->col_flags[k] & 0x10)) continue;
    double v = 0.0;
    const int dir = tested_target(h, k, h->row_val[q], s[r], p, &v);
    if (dir == 0) continue;
    const double v0 = v;
    int nc = 0;
    if (!move_test(h, k, excl, &v, r, p, s, &nc, ccol, cval, &lists)) continue;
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
    lists.start(h, excl);  // the point moved: every list is stale
    if (hurts_other_row(h, k, r, dir, s, t)) return -1;
    if (sg * s[r] > -t) return 1;
  }
  return 0;
}

}  // namespace

int test_if_round_xj_rows_feas(heur_ctx *h, int j, const int *excl, double *v, int r,
                               const double *p, const double *s, int *ncomp, int *comp_col,
                               double *comp_val) {
  return move_test(h, j, excl, v, r, p, s, ncomp, comp_col, comp_val, nullptr);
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
