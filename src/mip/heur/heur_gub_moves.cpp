// GUB gain functions, switches and column move limits: the feasibility test
// of one column move, the count of rows one move would violate, the range a
// column may take with its rows satisfied, the prices of turning a GUB
// member off or on together with the slack columns that absorb the change,
// and the two switches that flip binaries with their repairs. Every change
// goes through update_xj, which keeps slacks and the running objective
// current.
#include <cmath>

#include "mip/heur/heur.h"

namespace {

// The sign test on i has to come first, because the other tests index row arrays with it.
bool ignored(const heur_ctx *h, int i) {
  return i < 0 || h->row_sense[i] < -1 || heur_row_class(h, i) == 10 || (h->row_flags[i] & 0x4);
}
bool semi_free(const heur_ctx *h, int i) { return (h->row_flags[i] & (0x2000 | 0x200)) != 0; }
// Without a flag array a row has no side bits, and callers fall back to its sense alone.
int side_bits(const heur_ctx *h, int i) { return h->row_nl_flags ? h->row_nl_flags[i] & 0x6 : 0; }

// nh is the slack after the move and the row sense orients it: with sense -1 a slack of -3 gives 3
// and holds, while in an equality row either sign beyond tol fails.
bool fails(const heur_ctx *h, int i, double nh, double tol) {
  const int d = h->row_sense[i];
  return d == 0 ? std::fabs(nh) > tol : d * nh < -tol;
}

bool is_gub(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return c == 3 || c == 15;
}
double gub_sign(const heur_ctx *h, int i, double a) { return heur_row_class(h, i) == 15 ? -a : a; }

}  // namespace

// Moves nothing: each slack is projected as s - a * (v - p[j]) and the first failing row ends the
// scan. With p[j] = 0, v = 1, a = 2 and s = 1, a row of sense 1 is left at -1 and the answer is 0.
int look_slack_xj_feas(heur_ctx *h, const double *p, const double *s, int j, int skip, int side,
                       double v, double tol) {
  const double d = v - p[j];
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i == skip || ignored(h, i) || (side && semi_free(h, i))) continue;
    const double nh = s[i] - h->col_val[t] * d;
    // With side set, semi-free rows are passed over, and a row with a side bit is accepted once
    // its slack is good on that side, even if its sense alone would reject it.
    if (side) {
      const int sb = side_bits(h, i);
      if ((sb & 0x2) && !(nh < -tol)) continue;
      if ((sb & 0x4) && !(nh > tol)) continue;
    }
    if (fails(h, i, nh, tol)) return 0;
  }
  return 1;
}

// Returns -1 when no row fails, the row index when exactly one does, and -2 from the second on.
// *coef is written at the first failure, so it is also set on -2 but left untouched on -1.
int look_slack_xj_feas_get_num(heur_ctx *h, const double *p, const double *s, int j, int skip,
                               double *coef, double v, double tol) {
  const double d = v - p[j];
  int found = -1;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i == skip || ignored(h, i)) continue;
    if (!fails(h, i, s[i] - h->col_val[t] * d, tol)) continue;
    if (found >= 0) return -2;
    found = i;
    *coef = h->col_val[t];
  }
  return found;
}

// Narrows the column bounds row by row, keeping l <= u + tol. On a conflict it returns 0 with the
// plain column bounds in *lo and *hi. The range is not rounded for integer columns.
int find_max_ub_min_lb_j(heur_ctx *h, const double *p, const double *s, int j, double *lo,
                         double *hi, double tol, int semi_free_mode) {
  double l = h->col_lb[j], u = h->col_ub[j];
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    const double a = h->col_val[t];
    if (ignored(h, i) || a == 0.0) continue;
    // z is the value of column j that brings the row's slack to zero. With p[j] = 1, a = 2, s = 4
    // and sense 1 it is 3, which becomes an upper limit because d * a > 0.
    const double z = (p[j] * a + s[i]) / a;
    const int d = h->row_sense[i];
    bool bad = false;
    // An equality pins the range to one point, which later rows must accept within tol. It binds
    // even when the row is semi-free; semi_free_mode only matters for inequalities.
    if (d == 0) {
      bad = z < l - tol || z > u + tol;
      if (!bad) l = u = z;
    } else if (semi_free_mode || !semi_free(h, i)) {
      if (d * a > 0) {
        bad = z < l - tol;
        if (!bad) u = heur_fmin(u, z);
      } else {
        bad = z > u + tol;
        if (!bad) l = heur_fmax(l, z);
      }
    }
    if (bad) {
      *lo = h->col_lb[j], *hi = h->col_ub[j];
      return 0;
    }
  }
  *lo = l, *hi = u;
  return 1;
}

// Objective change of flipping j, less what single-entry slack columns save by using the room
// gained. The sign of j's change in a row is not tested here, so the caller has to know that the
// flip loosens the mapped rows.
double dec_gain_func_gub_var(int j, int turning_on, heur_ctx *h, const int *slack_map,
                             const int *slack_pos, const double *c, double tol, const double *lb,
                             const double *ub, const double *p) {
  double r = turning_on ? c[j] : -c[j];
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || !slack_map[i]) continue;
    // slack_map holds the column index plus one with a sign, zero meaning none; slack_pos is
    // likewise a one-based position within that column.
    const int k = std::abs(slack_map[i]) - 1;
    if (heur_col_len(h, k) != 1) continue;
    const int si = h->row_sense[i];
    const double l = h->col_val[h->col_start[k] + slack_pos[k] - 1] * si;
    // g is how far the slack column may follow. With sense 1, a = 2, slack coefficient -1, p[k] =
    // 3, lower bound 0 and c[k] = 4, it falls by min(3, 2) and r drops by 8.
    const double g = std::fabs(h->col_val[t] * si / l);
    if (l < 0 && p[k] > lb[k] + tol && c[k] > 0)
      r -= std::fmin(p[k] - lb[k], g) * c[k];
    else if (l > 0 && p[k] < ub[k] - tol && c[k] < 0)
      r += std::fmin(ub[k] - p[k], g) * c[k];
  }
  return r;
}

// Counterpart for rows that the flip would violate: the slack column must make up the shortfall,
// and its cost is added. When *ok is 0 the returned price is only partial. Rows without a mapped
// slack column are not checked.
double inc_gain_func_gub_var(int j, int up, heur_ctx *h, const int *slack_map, const int *slack_pos,
                             const double *c, double tol, const double *lb, const double *ub,
                             const double *p, const double *s, int skip, int *ok) {
  double r = up ? c[j] : -c[j];
  *ok = 1;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || i == skip || !slack_map[i]) continue;
    const int k = std::abs(slack_map[i]) - 1, si = h->row_sense[i];
    // Oriented slack after the flip, computed from the value before it; this needs p[j] to be 0 or
    // 1, and up to agree with it. An equality row gives zero and is passed over.
    const double m = ((2 * p[j] - 1) * h->col_val[t] + s[i]) * si;
    if (!(m < -tol)) continue;
    if (heur_col_len(h, k) != 1) {
      *ok = 0;
      return r;
    }
    const double u = h->col_val[h->col_start[k] + slack_pos[k] - 1] * si;
    // w closes the row exactly. With m = -2, u = -1 and p[k] = 1 it is 3, so the slack column
    // rises by 2 and the price grows by 2 * c[k].
    const double w = (m + u * p[k]) / u;
    if (u < 0 && p[k] < ub[k] - tol && !(w > ub[k] + tol)) {
      r += (w - p[k]) * c[k];
    } else if (u > 0 && p[k] > lb[k] + tol && !(w < lb[k] - tol)) {
      r += (w - p[k]) * c[k];
    } else {
      *ok = 0;
      return r;
    }
  }
  return r;
}

// Flips j, together with one other member of its GUB row if that row is tight. On 0, p and chosen
// are as before, and s is too up to rounding.
int switch_xj_gub(heur_ctx *h, const double *c, int j, double tol, double *p, double *s,
                  int *chosen, double *obj) {
  const double d = p[j] == 1.0 ? -1.0 : 1.0;
  int gub = -1;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int r = h->col_row[t];
    if (ignored(h, r)) continue;
    const double sg = h->row_sense[r] >= 0 ? 1.0 : -1.0;
    // Harmed means that the flip uses up oriented slack. Equality rows count in either direction,
    // and apart from a single GUB row only semi-free rows may be among those counted.
    const bool harmed = sg * h->col_val[t] * d > 0;
    const bool eq = h->row_sense[r] == 0;
    if (!(harmed || eq)) continue;
    if (is_gub(h, r)) {
      if (gub >= 0) return 0;
      gub = r;
    } else if (!semi_free(h, r)) {
      return 0;
    }
  }
  // Without a GUB row there is nothing to balance: the point stays as it is.
  if (gub < 0) return 0;
  auto flip = [&](int k) {
    chosen[k] = chosen[k] > 0 ? 0 : 1;
    update_xj(k, h, p, s, obj, 1 - p[k]);
  };
  // With this much slack in the GUB row j flips alone; otherwise a partner has to balance it.
  if (std::fabs(s[gub]) > 0.5) {
    flip(j);
    return 1;
  }
  double aj = 0.0;
  for (int t = b; t < e; ++t)
    if (h->col_row[t] == gub) aj = h->col_val[t];
  const double gs = gub_sign(h, gub, aj);
  // o is the literal value a partner must have now: 1 if j's literal is off and about to turn on,
  // so that the partner turns off, and 0 in the opposite case.
  const double o = ((gs > 0 && p[j] == 0.0) || (gs < 0 && p[j] == 1.0)) ? 1.0 : 0.0;
  // Trial flip, so that s already contains j's effect while partners are tested; it is undone
  // below before the result is decided.
  update_xj(j, h, p, s, obj, 1 - p[j]);
  int partner = -1;
  double best = 0.0;
  for (int q = h->row_start[gub]; q < h->row_start[gub + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == j || h->col_lb[k] == h->col_ub[k]) continue;
    const double ks = gub_sign(h, gub, h->row_val[q]);
    const double lit = ks > 0 ? p[k] : 1 - p[k];
    if (lit != o) continue;
    bool ok = true;
    for (int t = h->col_start[k]; t < h->col_start[k] + heur_col_len(h, k) && ok; ++t) {
      const int i = h->col_row[t];
      if (i == gub || ignored(h, i) || semi_free(h, i)) continue;
      const double nh = s[i] - h->col_val[t] * (1 - 2 * p[k]);
      const int sb = side_bits(h, i);
      if ((sb & 0x2) && !(nh < -tol)) continue;
      if ((sb & 0x4) && !(nh > tol)) continue;
      ok = !fails(h, i, nh, tol);
    }
    if (!ok) continue;
    // Objective drop from flipping k. When a member has to turn on, the largest drop wins, and
    // even a negative one is taken if nothing better fits; when one has to turn off, the first
    // that fits ends the search.
    const double rate = p[k] == 1.0 ? c[k] : -c[k];
    if (partner < 0 || (o == 0.0 && rate > best)) partner = k, best = rate;
    if (o == 1.0) break;
  }
  update_xj(j, h, p, s, obj, 1 - p[j]);
  if (partner < 0) return 0;
  flip(j);
  flip(partner);
  return 1;
}

namespace {

// Target of the slack column k of row i for the switch (step 2); false when
// the switch fails. *move receives the change of k.
bool slack_target(const heur_ctx *h, int i, int k, double H, const double *p, const double *s,
                  double tol, double *move) {
  const int X = h->row_sense[i];
  const double Y = X * s[i], I = p[k] + s[i] / H;
  const bool in = h->col_int_index[k] >= 0;
  *move = 0.0;
  if (Y < -tol) {
    double t = I;
    if (H * X >= 0) {
      if (in) t = std::floor(I + tol);
      if (t < h->col_lb[k] - tol) return false;
    } else {
      // Rounds up with tolerance: I = 2.4 gives 3, while 2.0 stays 2. Rounding down would leave
      // the row violated.
      if (in) t = I - tol > std::floor(I + tol) ? std::floor(I + tol) + 1 : std::floor(I + tol);
      if (t > h->col_ub[k] + tol) return false;
    }
    *move = t - p[k];
    return true;
  }
  // Spare room is taken up only by a single-entry column, since moving it touches no other row.
  // The row already holds, so a bound caps the move instead of failing the switch.
  if (Y > tol && heur_col_len(h, k) == 1) {
    double t = I;
    if (H * X >= 0) {
      if (in) {
        t = std::floor(I + 0.5);
        // Takes back a rounding that went too far: with H = 1 and sense 1, I = 2.6 rounds to 3,
        // leaves a slack of -0.4 and returns to 2.
        if (X * (s[i] - H * (t - p[k])) < -tol) t -= 1;
      }
      *move = std::fmin(h->col_ub[k], t) - p[k];
    } else {
      if (in) {
        t = std::floor(I + tol);
        if (X * (s[i] - H * (t - p[k])) < -tol) t += 1;
      }
      *move = std::fmax(h->col_lb[k], t) - p[k];
    }
  }
  return true;
}

// One merged pass over the rows of j1 and j2 (ascending, each row once).
// commit 0: prices into *w, false when the switch fails; commit 1: moves.
bool switch_pass(heur_ctx *h, int j1, int j2, const int *slack_map, const int *slack_pos,
                 const double *c, double tol, double *p, double *s, double *obj, double *w,
                 bool commit) {
  int t1 = h->col_start[j1], e1 = t1 + heur_col_len(h, j1);
  int t2 = h->col_start[j2], e2 = t2 + heur_col_len(h, j2);
  while (t1 < e1 || t2 < e2) {
    int i;
    // The large value stands for an exhausted column, so the other one runs on alone. Rows 2, 5
    // and 5, 7 are visited as 2, 5, 7.
    const int r1 = t1 < e1 ? h->col_row[t1] : 1 << 30, r2 = t2 < e2 ? h->col_row[t2] : 1 << 30;
    if (r1 <= r2) i = r1, ++t1, t2 += (r1 == r2);
    else i = r2, ++t2;
    // Equality rows are not examined, so a pass that succeeds says nothing about them.
    if (i < 0 || (h->row_sense[i] != 1 && h->row_sense[i] != -1)) continue;
    const double Y = h->row_sense[i] * s[i];
    const int k = slack_map[i] ? std::abs(slack_map[i]) - 1 : -1;
    if (std::fabs(Y) <= tol || (k < 0 && Y >= -tol)) continue;
    if (k < 0) return false;
    const double H = h->col_val[h->col_start[k] + slack_pos[k] - 1];
    double mv = 0.0;
    if (!slack_target(h, i, k, H, p, s, tol, &mv)) return false;
    if (commit && mv != 0.0)
      update_xj(k, h, p, s, obj, p[k] + mv);
    else
      *w += c[k] * mv;
  }
  return true;
}

}  // namespace

int switch_gub_vars_set_feas(int j1, int j2, heur_ctx *h, const int *slack_map,
                             const int *slack_pos, const double *c, double tol, double eps,
                             double *p, double *s, double *obj) {
  // Both steps must be taken before the flips below overwrite the old values.
  const double d1 = (1 - p[j1]) - p[j1], d2 = (1 - p[j2]) - p[j2];
  update_xj(j1, h, p, s, obj, 1 - p[j1]);
  update_xj(j2, h, p, s, obj, 1 - p[j2]);
  double w = c[j1] * d1 + c[j2] * d2;
  // The first pass only prices, so a failure or too small a gain leaves no slack column moved.
  // Flips worth -5 and +3 with slack moves costing 1.5 give w = -0.5, accepted if eps is below
  // 0.5.
  if (switch_pass(h, j1, j2, slack_map, slack_pos, c, tol, p, s, obj, &w, false) && w < -eps) {
    switch_pass(h, j1, j2, slack_map, slack_pos, c, tol, p, s, obj, &w, true);
    return 1;
  }
  // Flipping again restores both binaries, and update_xj brings s and the objective back with
  // them.
  update_xj(j1, h, p, s, obj, 1 - p[j1]);
  update_xj(j2, h, p, s, obj, 1 - p[j2]);
  return 0;
}
