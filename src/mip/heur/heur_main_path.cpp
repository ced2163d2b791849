// The dispatcher's main rounding path: it builds the work point and its
// slacks (slack columns of oriented equality rows taken at their bounds),
// rounds the collected general columns (groups of flagged columns by row,
// then the no-good rounding), rounds the special column classes with their
// kernels, moves general-integer columns one unit toward their cheaper side
// with compensation by single-row continuous columns, runs the continuous and
// chain roundings, tests the objective against the incumbent and the cutoff,
// and checks and snaps integrality before the dispatcher's final stage.
//
// Compensated moves are judged in minimisation form, so maximisation models
// move the way their objective improves. A row flagged 0x80 or 0x100 without
// a slack column is passed over. Records behind the collected list are read
// and written through memcpy.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_path.h"

namespace {

constexpr int kFlagged = 0x800000;  // column flag: class 5-7 column in at most one active row

heur_triple tri_get(const int *base, int q) {
  heur_triple t;
  std::memcpy(&t, base + 3 * q, sizeof t);
  return t;
}
void tri_set(int *base, int q, const heur_triple &t) { std::memcpy(base + 3 * q, &t, sizeof t); }

double frac_part(double v) { return v - std::floor(v); }

// First column of row i flagged as its slack column (col_flags 0x80), -1 none.
int slack_column(const heur_ctx *h, int i, double *coef) {
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
    const int j = h->row_col[t];
    if (j >= 0 && (h->col_flags[j] & 0x80)) {
      *coef = h->row_val[t];
      return j;
    }
  }
  return -1;
}

// Steps D1 to D3: work point, work slacks and the slack-column rows.
int build_work_point(heur_ctx *h, heur_path_args &a) {
  const int n = h->ncols;
  double *p = a.dwork, *s = a.dwork + n;
  std::memcpy(p, a.x, sizeof(double) * static_cast<size_t>(n));
  bool changed = false;
  for (int j = 0; j < n; ++j) {
    if (!h->var_types || h->var_types[j] == 'C') continue;
    if (h->col_lb[j] == h->col_ub[j]) {
      if (p[j] != h->col_lb[j]) p[j] = h->col_lb[j], changed = true;
      continue;
    }
    const int q = h->col_int_index[j];
    if (q >= 0 && h->int_lb[q] == h->int_ub[q] && p[j] != h->int_lb[q])
      p[j] = h->int_lb[q], changed = true;
  }
  if (!a.x_rows || changed)
    h->hooks.calc_slacks(h, p, s);
  else
    std::memcpy(s, a.x_rows, sizeof(double) * static_cast<size_t>(h->nrows));
  return heur_slack_rows_to_bounds(h, p, s);
}

}  // namespace

// D3: slacks of oriented equality rows taken with their slack column at its
// bound; returns the number of such rows that have a slack column.
int heur_slack_rows_to_bounds(heur_ctx *h, const double *p, double *s) {
  int n_slack_rows = 0;
  for (int i = 0; i < h->nrows; ++i) {
    const int f = h->row_flags[i];
    if (!(f & (0x80 | 0x100))) continue;
    double c = 0.0;
    const int k = slack_column(h, i, &c);
    if (k < 0) continue;
    if (((f & 0x100) && c > 0) || ((f & 0x80) && c < 0))
      s[i] += c * (p[k] - h->col_lb[k]);
    else
      s[i] += c * (h->col_ub[k] - p[k]);
    ++n_slack_rows;
  }
  return n_slack_rows;
}

namespace {

// A row other than the group's row is violated (free rows never are).
bool row_violated(const heur_ctx *h, int i, double s) {
  const int d = h->row_sense[i];
  if (d == -2) return false;
  if (d == 0) return std::fabs(s) > h->feas_tol;
  return d * s < -h->feas_tol;
}

bool row_satisfied_for(const heur_ctx *h, int hs, double s) {
  return std::fabs(s) <= h->feas_tol || (hs != 0 && hs * s >= -h->feas_tol);
}

// Coefficient of column j in row r (0 when absent).
double coef_in_row(const heur_ctx *h, int j, int r) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] == r) return h->col_val[t];
  return 0.0;
}

// Step E1c: one key per group.
void group_keys(heur_ctx *h, const double *p, int *rec, int n) {
  for (int q0 = 0; q0 < n;) {
    const int r = tri_get(rec, q0).key2;
    int q1 = q0;
    while (q1 < n && tri_get(rec, q1).key2 == r) ++q1;
    if (r >= 0) {
      const double hsg = heur_row_class(h, r) == 15 ? -1.0 : 1.0;
      double key = 0.0;
      for (int q = q0; q < q1; ++q) {
        const int j = tri_get(rec, q).col;
        if (h->row_sense[r] == 0) {
          const double lit = coef_in_row(h, j, r) * hsg < 0 ? 1.0 - p[j] : p[j];
          key = std::fmin(key, lit);
        } else {
          key = std::fmax(key, p[j]);
        }
      }
      for (int q = q0; q < q1; ++q) {
        heur_triple t = tri_get(rec, q);
        t.key = static_cast<float>(key);
        tri_set(rec, q, t);
      }
    }
    q0 = q1;
  }
}

// Sign h of a group's row (E1d).
int group_sign(const heur_ctx *h, int r) {
  if (h->row_sense[r] != 0) return h->row_sense[r];
  const unsigned c = heur_row_class(h, r);
  return c == 3 ? 1 : (c == 15 ? -1 : 0);
}

// Step E1d: the members' keys (and the rounding of inequality members).
void member_keys(heur_ctx *h, heur_path_args &a, int *rec, int q0, int q1, int r, int hs) {
  double *p = a.dwork, *s = a.dwork + h->ncols;
  for (int q = q0; q < q1; ++q) {
    heur_triple t = tri_get(rec, q);
    const int j = t.col;
    const double c = coef_in_row(h, j, r), v = p[j];
    if (h->row_sense[r] != 0) {
      const double f = frac_part(v);
      const bool down = c * hs > 0;
      double nv = down ? std::floor(v) : std::ceil(v);
      nv = std::fmin(std::fmax(nv, h->col_lb[j]), h->col_ub[j]);
      update_xj(j, h, p, s, &a.obj, nv);
      t.key = static_cast<float>(c * hs < 0 ? 1.0 - f : f);
    } else if (hs == 0) {
      t.key = static_cast<float>(std::fabs(v - std::round(v)));
    } else {
      const double tv = c * hs > 0 ? 0.0 : 1.0;
      double sum = 0.0;
      const int b = h->col_start[j], e = b + heur_col_len(h, j);
      for (int u = b; u < e; ++u) {
        const int i = h->col_row[u];
        if (i < 0 || i == r || h->row_sense[i] == -2) continue;
        const double amt = h->col_val[u] * (v - tv) + s[i];
        if (h->row_sense[i] * amt < 0) sum += std::fabs(amt);
      }
      t.key = static_cast<float>(sum);
    }
    tri_set(rec, q, t);
  }
  if (q1 - q0 >= 2)
    std::qsort(rec + 3 * q0, static_cast<size_t>(q1 - q0), sizeof(heur_triple), compare_if_rsort);
}

// Step E1e: rounding of the group's members against its row.
void round_group(heur_ctx *h, heur_path_args &a, int *rec, int q0, int q1, int r, int hs) {
  double *p = a.dwork, *s = a.dwork + h->ncols;
  if (h->row_sense[r] == 0 && hs == 0)
    for (int q = q0; q < q1; ++q) {
      const int j = tri_get(rec, q).col;
      update_xj(j, h, p, s, &a.obj, std::round(p[j]));
    }
  const unsigned cls = heur_row_class(h, r);
  if (cls == 3 || cls == 15) {
    const int gs = hs != 0 ? hs : 1;
    for (int q = q0; q < q1; ++q) {
      const int j = tri_get(rec, q).col;
      const bool plain = coef_in_row(h, j, r) * gs > 0;
      const double lit = q == q0 ? 1.0 : 0.0;
      update_xj(j, h, p, s, &a.obj, plain ? lit : 1.0 - lit);
    }
    return;
  }
  for (int q = q0; q < q1; ++q) {
    const int j = tri_get(rec, q).col;
    const double c = coef_in_row(h, j, r), old = s[r], v = p[j];
    double nv = v;
    if (c * old > 0 && v <= h->col_ub[j] - 1)
      nv = v + 1;
    else if (v >= h->col_lb[j] + 1)
      nv = v - 1;
    if (nv != v) {
      const double ns = old - c * (nv - v);
      if (row_satisfied_for(h, hs, ns) || (ns > 0) == (old > 0)) update_xj(j, h, p, s, &a.obj, nv);
    }
    if (row_satisfied_for(h, hs, s[r])) break;
  }
}

// Step E1f: repairs of the members' other rows; false when one fails.
bool repair_members(heur_ctx *h, heur_path_args &a, const int *rec, int q0, int q1, int r) {
  double *p = a.dwork, *s = a.dwork + h->ncols;
  for (int q = q0; q < q1; ++q) {
    const int j = tri_get(rec, q).col;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int u = b; u < e; ++u) {
      const int i = h->col_row[u];
      if (i < 0 || i == r || !row_violated(h, i, s[i])) continue;
      if (round_irow_to_feas(h, i, nullptr, p, s, h->feas_tol, &a.obj) < 1) return false;
    }
  }
  return true;
}

// Steps E1a to E1h: groups of flagged columns by row; false sends to stage H.
bool flagged_stage(heur_ctx *h, heur_path_args &a) {
  double *p = a.dwork;
  int *col = a.iwork;
  int nu = 0;  // partition: unflagged first, order kept
  for (int q = 0; q < a.k; ++q)
    if (!(h->col_flags[col[q]] & kFlagged)) std::swap(col[nu++], col[q]);
  int *rec = a.iwork + a.k;
  const int nrec = a.k - nu;
  for (int q = 0; q < nrec; ++q) {
    const int j = col[nu + q];
    int row = -1;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int u = b; u < e && row < 0; ++u) {
      const int i = h->col_row[u];
      if (i >= 0 && h->row_sense[i] != -2 && !(h->row_flags[i] & 0x2000)) row = i;
    }
    tri_set(rec, q, heur_triple{j, row, 0.0f});
  }
  if (nrec >= 2)
    std::qsort(rec, static_cast<size_t>(nrec), sizeof(heur_triple), compare_if_keysort);
  group_keys(h, p, rec, nrec);
  if (nrec >= 2)
    std::qsort(rec, static_cast<size_t>(nrec), sizeof(heur_triple), compare_if_keysort2);
  bool ok = true;
  for (int q0 = 0; q0 < nrec && ok;) {
    const int r = tri_get(rec, q0).key2;
    int q1 = q0;
    while (q1 < nrec && tri_get(rec, q1).key2 == r) ++q1;
    if (r >= 0) {
      const int hs = group_sign(h, r);
      member_keys(h, a, rec, q0, q1, r, hs);
      round_group(h, a, rec, q0, q1, r, hs);
      const double sr = a.dwork[h->ncols + r];
      ok = row_satisfied_for(h, hs, sr) && repair_members(h, a, rec, q0, q1, r);
    } else {
      for (int q = q0; q < q1; ++q) {
        const int j = tri_get(rec, q).col;
        if (frac_part(p[j]) > h->zero_tol) h->int_work[j] = 1;
      }
    }
    q0 = q1;
  }
  int k = 0;
  for (int q = 0; q < nu; ++q)
    if (frac_part(p[col[q]]) > h->zero_tol) col[k++] = col[q];
  for (int q = 0; q < nrec; ++q) {
    const int j = tri_get(rec, q).col;
    const bool keep = ok && h->int_work[j] && frac_part(p[j]) > h->zero_tol;
    h->int_work[j] = 0;
    if (keep) col[k++] = j;
  }
  a.k = k;
  return ok;
}

// After a no-good rounding that moved nonlinear columns: objective and
// slacks again. Returns 0 go on, 1 stage H, 2 end.
int after_no_good(heur_ctx *h, heur_path_args &a, bool first) {
  if (h->lp_flags & 0x10) {
    int err = 0;
    const double f = h->hooks.calc_objective(h, a.dwork, &err);
    if (err) return first ? HEUR_PATH_END : HEUR_PATH_LAST;
    a.obj = f;
  }
  if (h->nnl_rows) {
    double *s = a.dwork + h->ncols;
    if (h->hooks.calc_slacks(h, a.dwork, s) != 0 || do_slack_feas(h, s) > 1e-5)
      return first ? HEUR_PATH_END : HEUR_PATH_LAST;
  }
  return -1;
}

// Stage E: the collected columns. Returns -1 to go on with stage F.
int collected_stage(heur_ctx *h, heur_path_args &a) {
  if (a.n_flagged > 0 && a.iwork_len >= h->nrows + 4 * a.k && !flagged_stage(h, a))
    return HEUR_PATH_LAST;
  if (a.k == 0) return -1;
  if (a.iwork_len < h->nrows + a.k) return HEUR_PATH_LAST;
  int changed = 0;
  const int r = do_no_good_round(h, a.dwork, a.dwork + h->ncols, &a.obj, a.iwork, &a.k, a.iwork,
                                 a.iwork_len, a.round_array, a.x, &changed);
  if (r < 0) return HEUR_PATH_LAST;
  if (changed)
    if (int c = after_no_good(h, a, true); c >= 0) return c;
  if (a.k == 0) return -1;
  if (bnb_eq_gub_round_heu(h, a.dwork, a.iwork_len, a.dwork_len - h->ncols, a.iwork,
                           a.dwork + h->ncols, a.ret)) {
    if (h->n_heur_sols) *a.found = 1;
    return HEUR_PATH_END;
  }
  return *a.found ? HEUR_PATH_END : HEUR_PATH_LAST;
}

}  // namespace

int heur_main_path(heur_ctx *h, heur_path_args *a) {
  const int n_slack_rows = build_work_point(h, *a);
  if (int r = collected_stage(h, *a); r >= 0) return r;
  return heur_main_path_special(h, a, n_slack_rows);
}
