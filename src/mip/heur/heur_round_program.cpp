// The rounding program with slack swaps, the dispatcher's last resort: it
// rounds the listed columns to the nearest integers inside their bounds and
// works on the violated rows with a fixed sequence of repairs - a dedicated
// repair of a single violated equality row (with 0/1 swaps against a partner
// in a second row), the integer correction by slacks, an objective pass
// after a successful correction, a pass around a single one-direction cost
// column - and, once per call, a restart from the stored integer solution
// that agrees best with the relaxation point. A point that meets every row
// and beats the incumbent and the cutoff is handed to the incumbent update.
//
// Every integer column gets an integral target in the single-row repair, so
// no point with a fractional integer column is handed over; no hand-over
// follows a failed objective evaluation.
#include <cmath>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

struct prg {
  heur_ctx *h;
  const double *x;
  double *p;
  double *s;
  const int *list;
  int nlist;
  int *iwork;
  int iwork_len;
  int s_len;
  int *found;
  int *ret;
  double obj;
  double ft;
  int nviol;
  bool obj_ok;  // the last objective evaluation succeeded
};

bool violated(const heur_ctx *h, int i, double s, double ft) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > ft;
  if (d == 1) return s < -ft;
  if (d == -1) return s > ft;
  return false;
}
int nent(const heur_ctx *h, int j) { return heur_col_len(h, j); }
bool covered_but_one(const heur_ctx *h, int k) {
  return nent(h, k) == h->col_down_locks[k] + h->col_up_locks[k] + 1;
}
bool covered(const heur_ctx *h, int k) {
  return nent(h, k) == h->col_down_locks[k] + h->col_up_locks[k];
}
bool is_int(const heur_ctx *h, int k) { return h->col_int_index[k] >= 0; }

void recompute_obj(prg &g) {
  int err = 0;
  const double o = g.h->hooks.calc_objective(g.h, g.p, &err);
  g.obj_ok = err == 0;
  if (!err) g.obj = o;
}

int count_violated(const prg &g, int *last) {
  int n = 0;
  for (int i = 0; i < g.h->nrows; ++i)
    if (violated(g.h, i, g.s[i], g.ft)) ++n, *last = i;
  return n;
}

// Step 1: the start point. False for a listed nonlinear column.
bool start_point(prg &g) {
  heur_ctx *h = g.h;
  std::memcpy(g.p, g.x, sizeof(double) * static_cast<size_t>(h->ncols));
  for (int q = 0; q < g.nlist; ++q) {
    const int j = g.list[q];
    if (h->col_flags[j] & 0x10) return false;
    const int k = h->col_int_index[j];
    if (k < 0) continue;
    if (h->int_lb[k] == h->int_ub[k]) {
      g.p[j] = h->int_lb[k];
      continue;
    }
    const double v = heur_fmin(heur_fmax(g.p[j], h->col_lb[j]), h->col_ub[j]);
    const double r = v >= -g.ft ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    g.p[j] = heur_fmin(double(h->int_ub[k]), heur_fmax(r, double(h->int_lb[k])));
  }
  return true;
}

// Swap probe of an eligible column k of row c (steps 1 and 3 of the repair).
int swap_partner(prg &g, int c, int k, double a, double *gain) {
  heur_ctx *h = g.h;
  if (nent(h, k) != 2) return 0;
  const int b = h->col_start[k];
  int r = -1;
  double ar = 0.0;
  for (int t = b; t < b + 2; ++t)
    if (h->col_row[t] != c && h->col_row[t] >= 0) {
      r = h->col_row[t], ar = h->col_val[t];
      break;
    }
  if (r < 0 || h->row_sense[r] * ar != -1.0) return 0;
  double d = a;
  const int w = search_swap_row(h, r, c, g.p, k, &d);
  *gain = d;
  return w > 0 && a > d ? w : 0;
}

// The single equality row repair of row c.
void single_equality_repair(prg &g, int c) {
  heur_ctx *h = g.h;
  double *s = g.s;
  const double ft = g.ft, lo_room = 1.0;
  auto eligible = [&](int k, double a) {
    return g.p[k] != 0 && s[c] < 0 && a > 0 && covered_but_one(h, k) &&
           g.p[k] >= h->col_lb[k] + lo_room;
  };
  double w = 0.0;
  for (int t = h->row_start[c]; t < h->row_start[c + 1]; ++t) {
    const int k = h->row_col[t];
    const double a = h->row_val[t];
    if (k < 0 || !eligible(k, a)) continue;
    double lo, hi, d = 0.0;
    max_min_xj(h, k, g.p, s, &lo, &hi, ft, c, 0);
    if (g.p[k] - 1 >= lo)
      w += a;
    else if (h->col_down_locks[k] == 1 && swap_partner(g, c, k, a, &d))
      w += a - d;
  }
  auto to_lo = [&](int k, double lo) {
    // Integer columns move to a whole value inside their range.
    const double v = is_int(h, k) ? std::ceil(lo - h->int_tol) : lo;
    if (v < g.p[k]) update_xj_2(h, k, g.p, s, v);
  };
  if (s[c] < -ft && w >= -(s[c] + h->zero_tol)) {
    for (int t = h->row_start[c]; t < h->row_start[c + 1] && s[c] < -ft; ++t) {
      const int k = h->row_col[t];
      if (k < 0 || !eligible(k, h->row_val[t])) continue;
      double lo, hi;
      max_min_xj(h, k, g.p, s, &lo, &hi, ft, c, 0);
      if (g.p[k] - 1 >= lo) to_lo(k, lo);
    }
  }
  for (int t = h->row_start[c]; t < h->row_start[c + 1] && s[c] < -ft; ++t) {
    const int k = h->row_col[t];
    const double a = h->row_val[t];
    if (k < 0 || !eligible(k, a)) continue;
    double lo, hi, d = 0.0;
    max_min_xj(h, k, g.p, s, &lo, &hi, ft, c, 0);
    if (lo <= g.p[k] - 1) {
      to_lo(k, lo);
    } else if (h->col_down_locks[k] == 1 && h->col_lb[k] == 0.0 && g.p[k] == 1.0) {
      const int w2 = swap_partner(g, c, k, a, &d);
      if (w2 > 0) {
        update_xj_2(h, k, g.p, s, 0.0);
        update_xj_2(h, w2 - 1, g.p, s, 1 - g.p[w2 - 1]);
      }
    }
  }
  if (std::fabs(s[c]) <= ft) {
    g.nviol = 0;
    recompute_obj(g);
    return;
  }
  if (!(s[c] > ft)) return;
  for (int t = h->row_start[c]; t < h->row_start[c + 1] && s[c] > ft; ++t) {
    const int k = h->row_col[t];
    const double a = h->row_val[t];
    if (k < 0 || !(a > 0) || !covered_but_one(h, k) || !(h->col_ub[k] - 1 >= g.p[k])) continue;
    double lo, hi;
    max_min_xj(h, k, g.p, s, &lo, &hi, ft, c, 0);
    if (!(hi >= g.p[k] + 1)) continue;
    double tt = (g.p[k] * a + s[c]) / a;
    if (is_int(h, k)) {
      double r = std::trunc(tt + 0.5);
      if (r > tt) r -= 1;
      tt = r;
    }
    double v = heur_fmin(hi, tt);
    if (is_int(h, k)) v = std::floor(v + h->int_tol);
    if (v > g.p[k]) update_xj_2(h, k, g.p, s, v);
  }
  if (std::fabs(s[c]) <= ft) {
    g.nviol = 0;
    recompute_obj(g);
  }
}

// Objective improvement pass after a successful correction.
void objective_pass(prg &g) {
  heur_ctx *h = g.h;
  const double ft = g.ft, zt = h->zero_tol;
  for (int j = 0; j < h->ncols; ++j) {
    if ((h->col_flags[j] & 0x10) || !covered(h, j)) continue;
    const double c = h->cost[j] * h->obj_sign, pj = g.p[j];
    if (!((pj > h->col_lb[j] + ft && c > zt) || (h->col_ub[j] - ft > pj && c < -zt))) continue;
    double lo, hi;
    max_min_xj(h, j, g.p, g.s, &lo, &hi, ft, -1, 1);
    if (c > zt) {
      if (is_int(h, j)) {
        if (!(pj - 1 >= lo)) continue;
        double r = std::trunc(lo + 0.5);
        if (lo - ft > r) r += 1;
        if (pj - 0.5 > r) update_xj(j, h, g.p, g.s, &g.obj, r);
      } else if (pj - ft > lo) {
        update_xj(j, h, g.p, g.s, &g.obj, lo);
      }
    } else if (is_int(h, j)) {
      if (!(hi >= pj + 1)) continue;
      double r = std::trunc(hi + 0.5);
      if (r > hi + ft) r -= 1;
      if (r > pj + 0.5) update_xj(j, h, g.p, g.s, &g.obj, r);
    } else if (hi > pj + ft) {
      update_xj(j, h, g.p, g.s, &g.obj, hi);
    }
  }
}

// The acceptance: 1 when a point was handed over.
int acceptance(prg &g) {
  heur_ctx *h = g.h;
  if (!g.obj_ok) return 0;
  const double m = do_slack_feas(h, g.s), sg = h->obj_sign;
  if (h->mip_status != 0 &&
      !(h->incumbent_obj * sg - (std::fabs(h->incumbent_obj) + 1) * 1e-8 > g.obj * sg))
    return 0;
  if (h->cutoff_set && !(h->cutoff_obj * sg > g.obj * sg)) return 0;
  if (!(m < g.ft) || !heur_point_integral(h, g.p)) return 0;
  h->hooks.update_ipsol(h, g.p, g.obj, g.ret);
  if (h->n_heur_sols) *g.found = 1;
  return 1;
}

}  // namespace

int bnb_try_get_mip_sol_round_prg(heur_ctx *h, const double *x, double *p, const double *,
                                  int nlist, int, double obj, double, int, const int *list,
                                  int *found, int *iwork, double *s, int iwork_len, int s_len,
                                  int *ret, int) {
  prg g{h, x, p, s, list, nlist, iwork, iwork_len, s_len, found, ret, obj, h->feas_tol, 0, true};
  if (!start_point(g)) return 0;
  recompute_obj(g);
  if (!g.obj_ok || h->hooks.calc_slacks(h, p, s) != 0) return 0;
  int c = -1;
  g.nviol = count_violated(g, &c);
  if (g.nviol == 1 && h->row_sense[c] == 0) single_equality_repair(g, c);
  // Without the single cost column's pass a correction that leaves a row
  // violated only sends the loop to its restart, which starts the point and
  // its slacks afresh, or ends the call: the correction may stop at the
  // first such row.
  const bool cost_column =
      h->nobj_cols == 1 && (h->col_class[h->obj_cols[0]] == 3 || h->col_class[h->obj_cols[0]] == 4);
  for (bool restarted = false;;) {
    if (g.nviol > 0) {
      correct_ints_use_slacks_see_feas(h, p, x, s, s + h->nrows, iwork, s_len - h->nrows, iwork_len,
                                       &g.nviol, !cost_column);
      if (g.nviol == 0) {
        recompute_obj(g);
        objective_pass(g);
      }
    }
    int cost_pass = -1;
    if (h->nobj_cols == 1) {
      const int t = h->obj_cols[0];
      recompute_obj(g);
      if (h->col_class[t] == 3 || h->col_class[t] == 4)
        cost_pass = heur_cost_column_pass(h, t, p, s, &g.obj, &g.nviol);
    }
    if (cost_pass == 1 || (cost_pass < 0 && g.nviol == 0)) return acceptance(g);
    // Restart from the stored solution that agrees best with x.
    if (h->sol_pool_count <= 0 || restarted) return 0;
    restarted = true;
    std::memcpy(p, x, sizeof(double) * static_cast<size_t>(h->ncols));
    const double agree = heur_fmin(h->int_tol, 1e-4);
    const int *best = nullptr;
    if (h->sol_pool_count > 1 && h->sol_pool_ints && h->sol_pool_order) {
      int bc = -1;
      for (int q = 0; q < h->sol_pool_count; ++q) {
        const int *row = h->sol_pool_ints + static_cast<long>(h->sol_pool_order[q]) * h->nint;
        int cnt = 0;
        for (int m = 0; m < h->nint; ++m) cnt += std::fabs(p[h->int_cols[m]] - row[m]) <= agree;
        if (cnt > bc) bc = cnt, best = row;
      }
    }
    for (int q = 0; q < nlist; ++q) {
      const int j = list[q], k = h->col_int_index[j];
      if (k < 0) continue;
      double v;
      if (h->int_lb[k] == h->int_ub[k])
        v = h->int_lb[k];
      else if (best)
        v = best[k];
      else if (h->incumbent_x)
        v = std::round(h->incumbent_x[j]);
      else
        v = p[j];
      p[j] = heur_fmin(double(h->int_ub[k]), heur_fmax(v, double(h->int_lb[k])));
    }
    recompute_obj(g);
    if (!g.obj_ok || h->hooks.calc_slacks(h, p, s) != 0) return 0;
    int V = 0, F = 0;
    for (int i = 0; i < h->nrows; ++i)
      if (violated(h, i, s[i], g.ft)) ++V, F += (h->row_flags[i] & 0x2200) ? 1 : 0;
    g.nviol = V;
    if (V - F > 100) return 0;
  }
}
