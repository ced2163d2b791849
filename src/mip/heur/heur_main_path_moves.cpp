// Stage F of the dispatcher's main rounding path: the special column classes
// (one-direction columns set to their side, class-12 columns, the kernels of
// classes 14/15 and 17-20), the nearly integral entries, one-unit moves of
// one-direction integer columns toward their cheaper side with compensation
// by single-row continuous columns, the continuous and chain roundings, the
// slack columns of oriented equality rows, the objective test against the
// incumbent and the cutoff, and the integrality check with its snap.
//
// Weighted records (column, float weight) are packed two ints each in the
// int work area and read through memcpy.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_path.h"

namespace {

struct stage_f {
  heur_ctx *h;
  heur_path_args *a;
  double *p;  // work point
  double *s;  // work slacks
  int nw;     // weighted records at the head of iwork
};

void put_weight(stage_f &f, int j, double w) {
  heur_pair_f r{j, static_cast<float>(w)};
  std::memcpy(f.a->iwork + 2 * f.nw, &r, sizeof r);
  ++f.nw;
}
heur_pair_f get_weight(const stage_f &f, int q) {
  heur_pair_f r;
  std::memcpy(&r, f.a->iwork + 2 * q, sizeof r);
  return r;
}

double ilb_of(const heur_ctx *h, int j) {
  const int q = h->col_int_index[j];
  return q >= 0 ? static_cast<double>(h->int_lb[q]) : h->col_lb[j];
}
double iub_of(const heur_ctx *h, int j) {
  const int q = h->col_int_index[j];
  return q >= 0 ? static_cast<double>(h->int_ub[q]) : h->col_ub[j];
}

double level1(const heur_ctx *h, int j) {
  return h->col_cost_level ? h->col_cost_level[j] + 1.0 : 1.0;
}

// F1: one-direction classes to their side.
void one_direction_sides(stage_f &f) {
  heur_ctx *h = f.h;
  for (int q = 0; q < f.a->nlist - f.a->nnear; ++q) {
    const int j = f.a->list[q];
    if (!heur_in_block(h, j)) continue;
    const int c = h->col_class[j];
    if (c == 3 || c == 21)
      update_xj(j, h, f.p, f.s, &f.a->obj, std::fmax(ilb_of(h, j), std::floor(f.p[j])));
    else if (c == 4 || c == 22)
      update_xj(j, h, f.p, f.s, &f.a->obj, std::fmin(iub_of(h, j), std::ceil(f.p[j])));
  }
}

// F8: refusal test of a nearly integral column's move from v to t.
bool near_move_refused(const heur_ctx *h, const double *s, int j, double v, double t) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int u = b; u < e; ++u) {
    const int i = h->col_row[u];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double si = s[i], sn = si + h->col_val[u] * (v - t);
    const int fl = h->row_flags[i], sg = h->row_sense[i];
    const double ft = h->feas_tol;
    if (fl & 0x100) {
      if (sn < -ft && (si > 0 || si > sn)) return true;
    } else if (fl & 0x80) {
      if (sn > ft && (si < 0 || si < sn)) return true;
    } else if (sg == 0) {
      if (std::fabs(sn) > ft && std::fabs(sn) > std::fabs(si)) return true;
    } else if (sg * sn < -ft && (sg * si > 0 || std::fabs(sn) > std::fabs(si))) {
      return true;
    }
  }
  return false;
}

// F8: the nearly integral entries. False sends to stage H.
bool nearly_integral(stage_f &f) {
  heur_ctx *h = f.h;
  heur_path_args &a = *f.a;
  const int nnear = a.nnear;
  a.nextra = 0;
  for (int q = a.nlist - 1; q >= a.nlist - nnear; --q) {
    const int j = a.list[q];
    if (!heur_in_block(h, j)) continue;
    const double v = f.p[j], lo = ilb_of(h, j), hi = iub_of(h, j);
    if (std::fabs(v - lo) <= h->zero_tol || std::fabs(v - hi) <= h->zero_tol) continue;
    const double fl = std::floor(v);
    double t;
    if (v < lo)
      t = lo;
    else if (v > hi)
      t = hi;
    else
      t = v - fl > 0.5 ? std::fmin(fl + 1, hi) : std::fmax(fl, lo);
    if (!near_move_refused(h, f.s, j, v, t)) {
      update_xj(j, h, f.p, f.s, &a.obj, t);
      continue;
    }
    const int c = h->col_class[j];
    const double fr = v - fl;
    if (c == 3 || c == 21) {
      put_weight(f, j, level1(h, j) * fr);
      update_xj(j, h, f.p, f.s, &a.obj, std::fmax(lo, fl));
    } else if (c == 4 || c == 22) {
      put_weight(f, j, level1(h, j) * (1 - fr));
      update_xj(j, h, f.p, f.s, &a.obj, std::fmin(hi, std::ceil(v)));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// F9: marks the row of every single-entry column (first column per row).
bool heur_mark_single_entry_rows(heur_ctx *h) {
  bool any = false;
  for (int j = 0; j < h->ncols; ++j) {
    if (heur_col_len(h, j) != 1) continue;
    const int i = h->col_row[h->col_start[j]];
    if (i >= 0 && h->int_work2[i] == 0) h->int_work2[i] = j + 1, any = true;
  }
  return any;
}

namespace {

double rho_of(const heur_ctx *h, int i) {
  if (h->row_flags[i] & 0x100) return 1.0;
  if (h->row_flags[i] & 0x80) return -1.0;
  return h->row_sense[i];
}

}  // namespace

// F10: one unit toward the cheaper side, compensated when blocked.
void heur_unit_move(heur_ctx *h, double *p, double *s, double *obj, int j, bool marks) {
  struct {
    double *p, *s;
  } f{p, s};
  const double v = f.p[j], cs = h->cost[j] * h->obj_sign;
  double delta = 0.0;
  if (cs > 0)
    delta = v - std::fmax(ilb_of(h, j), std::trunc(v - 1));
  else if (cs < 0)
    delta = v - std::fmin(iub_of(h, j), std::trunc(v + 1));
  if (std::fabs(delta) <= 1e-6) return;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  bool blocked = false, compensable = marks;
  double sum = 0.0;
  for (int u = b; u < e && compensable; ++u) {
    const int i = h->col_row[u];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double rho = rho_of(h, i), need = rho * (h->col_val[u] * delta + f.s[i]);
    if (!(-h->feas_tol > need)) continue;
    blocked = true;
    const int m = h->int_work2[i] - 1;
    if (m < 0 || m == j || h->col_int_index[m] >= 0) {
      compensable = false;
      break;
    }
    const double dm = need / (rho * h->col_val[h->col_start[m]]);
    const double nv = f.p[m] + dm;
    if (nv < h->col_lb[m] - h->zero_tol || nv > h->col_ub[m] + h->zero_tol) compensable = false;
    sum += h->cost[m] * dm;
  }
  if (!blocked) {
    update_xj(j, h, f.p, f.s, obj, v - delta);
    return;
  }
  if (!compensable) return;
  const double cd = h->cost[j] * delta;
  if (!(h->obj_sign * (sum - cd) < -0.001 * (std::fabs(cd) + 1))) return;
  for (int u = b; u < e; ++u) {
    const int i = h->col_row[u];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double rho = rho_of(h, i), need = rho * (h->col_val[u] * delta + f.s[i]);
    if (!(-h->feas_tol > need)) continue;
    const int m = h->int_work2[i] - 1;
    update_xj(m, h, f.p, f.s, obj, f.p[m] + need / (rho * h->col_val[h->col_start[m]]));
  }
  update_xj(j, h, f.p, f.s, obj, v - delta);
}

namespace {

// F7, F9 to F11: the weighted moves.
void weighted_moves(stage_f &f) {
  heur_ctx *h = f.h;
  bool marks = false;
  if (f.nw >= 2) {
    std::qsort(f.a->iwork, static_cast<size_t>(f.nw), sizeof(heur_pair_f), compare_f_sort_ge);
    marks = heur_mark_single_entry_rows(h);
  }
  for (int q = 0; q < f.nw; ++q) {
    const int j = get_weight(f, q).col, c = h->col_class[j];
    if (c == 3 || c == 4 || c == 21 || c == 22) heur_unit_move(h, f.p, f.s, &f.a->obj, j, marks);
  }
  if (marks) std::memset(h->int_work2, 0, sizeof(int) * static_cast<size_t>(h->nrows));
}

}  // namespace

// F15: slack columns of oriented equality rows from their rows' slacks.
bool heur_slack_columns_from_rows(heur_ctx *h, double *p, double *s) {
  struct {
    double *p, *s;
  } f{p, s};
  for (int i = 0; i < h->nrows; ++i) {
    const int fl = h->row_flags[i];
    if (!(fl & (0x80 | 0x100))) continue;
    int k = -1;
    double c = 0.0;
    for (int t = h->row_start[i]; t < h->row_start[i + 1] && k < 0; ++t) {
      const int j = h->row_col[t];
      if (j >= 0 && (h->col_flags[j] & 0x80)) k = j, c = h->row_val[t];
    }
    if (k < 0) continue;
    const double r = f.s[i] / c;
    const double v = (((fl & 0x100) && c > 0) || ((fl & 0x80) && c < 0)) ? h->col_lb[k] + r
                                                                          : h->col_ub[k] - r;
    if (v > h->col_ub[k] + h->feas_tol || v < h->col_lb[k] - h->feas_tol) return false;
    f.p[k] = v;
    f.s[i] = 0.0;
  }
  return true;
}

namespace {

// F16 and F18: the objective test. True when the point may go on. The
// block's own improvement (F16) is measured with the block objective share.
bool objective_test(stage_f &f) {
  heur_ctx *h = f.h;
  const double sg = h->obj_sign, o = f.a->obj * sg;
  const bool block = h->nblocks != 0 && h->cur_block >= 0;
  // In block mode a point that improves its block goes on; the incumbent
  // and cutoff tests apply outside block mode only.
  if (block) return true;
  if (h->mip_status != 0 && !(h->incumbent_obj * sg > o)) return false;
  if (h->cutoff_set && !(h->cutoff_obj * sg >= o)) return false;
  return true;
}

}  // namespace

// F19: integrality within the tolerances, with a snap of close columns.
// refuse: a column outside the tolerances fails the check (else it keeps
// its value).
bool heur_integrality_snap(heur_ctx *h, double *p, double *s, double *obj, bool refuse) {
  struct {
    double *p, *s;
  } f{p, s};
  const double tt = heur_tight_int_tol(h);
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    // Every integer column is checked, also those with a negative lower
    // bound, and the nearest whole value is floor(v + 0.5) on both sides of 0.
    if (!heur_in_block(h, j)) continue;
    const double v = f.p[j], r = std::floor(v + 0.5), d = std::fabs(r - v);
    const double w = d < 0.5 ? d : 1 - d;
    const bool within = (w <= h->int_tol || w / (std::fabs(v) + 1) <= h->rel_int_tol) &&
                        !((h->col_flags[j] & 0x800) && w > tt);
    if (!within) {
      if (refuse) return false;
      continue;
    }
    if (d == 0.0) continue;
    bool ok = h->zero_tol > h->cost[j] * h->obj_sense * (r - v);
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int u = b; u < e && ok; ++u) {
      const int i = h->col_row[u];
      if (i >= 0) ok = heur_row_holds(h, i, f.s[i] + h->col_val[u] * (v - r), h->feas_tol);
    }
    if (!ok) continue;
    const double o = *obj;
    update_xj(j, h, f.p, f.s, obj, r);
    *obj = o;  // the running objective does not follow the snap
  }
  return true;
}

namespace {

// F2 to F6: the kernels of the special classes. False sends to stage H.
bool class_kernels(stage_f &f) {
  heur_ctx *h = f.h;
  heur_path_args &a = *f.a;
  if (a.n_twelve > 0 &&
      !round_d2_vars(h, a.nlist, a.nnear, a.list, a.nextra, a.iwork, f.p, f.s, &a.obj))
    return false;
  int k = 0;
  int *deferred = a.iwork_len >= a.nlist ? a.iwork : nullptr;
  if (a.n_three > 0 &&
      !round_3_vars(h, a.nlist, a.nnear, a.list, f.p, f.s, h->feas_tol, &a.obj, &k, deferred))
    return false;
  if (a.n_four > 0 && !round_4_vars(h, a.nlist, a.nnear, a.list, f.p, f.s, h->feas_tol, &a.obj,
                                    a.free_room, a.free_len, &k, deferred))
    return false;
  if (k == 0) return true;
  if (a.iwork_len < k + h->nrows) return false;
  int changed = 0;
  a.k = k;
  if (do_no_good_round(h, f.p, f.s, &a.obj, a.iwork, &a.k, a.iwork, a.iwork_len, a.round_array, a.x,
                       &changed) < 0)
    return false;
  if (changed && (h->lp_flags & 0x10)) {
    int err = 0;
    const double o = h->hooks.calc_objective(h, f.p, &err);
    if (err) return false;
    a.obj = o;
  }
  if (changed && h->nnl_rows &&
      (h->hooks.calc_slacks(h, f.p, f.s) != 0 || do_slack_feas(h, f.s) > 1e-5))
    return false;
  return a.k == 0;
}

}  // namespace

int heur_main_path_special(heur_ctx *h, heur_path_args *a, int n_slack_rows) {
  stage_f f{h, a, a->dwork, a->dwork + h->ncols, 0};
  one_direction_sides(f);
  if (!class_kernels(f)) return HEUR_PATH_LAST;
  if (a->iwork_len < 2 * a->nlist) return HEUR_PATH_LAST;
  for (int q = 0; q < a->nlist - a->nnear; ++q) {
    const int j = a->list[q];
    if (!heur_in_block(h, j)) continue;
    const int c = h->col_class[j];
    const double fr = std::fmax(0.0, a->x[j] - std::trunc(a->x[j]));
    if (c == 3 || c == 21) put_weight(f, j, level1(h, j) * fr);
    if (c == 4 || c == 22) put_weight(f, j, level1(h, j) * (1 - fr));
  }
  if (a->nnear + a->nextra != 0 && !nearly_integral(f)) return HEUR_PATH_LAST;
  weighted_moves(f);
  round_conts(h, f.p, f.s, &a->obj, a->x);
  if (a->n_four > 0 && h->incumbent_obj * h->obj_sign > 0.9 * a->obj * h->obj_sign)
    round_4_vars_all(h, f.p, f.s, &a->obj, h->feas_tol);
  bnb_chain_round(h, f.p, f.s, &a->obj, h->int_work, a->iwork);
  if (n_slack_rows > 0 && !heur_slack_columns_from_rows(h, f.p, f.s)) return HEUR_PATH_LAST;
  if (h->lp_flags & 0x10) {
    int err = 0;
    const double o = h->hooks.calc_objective(h, f.p, &err);
    if (err) return HEUR_PATH_END;
    a->obj = o;
  }
  a->past_f18 = 1;
  if (!objective_test(f)) return HEUR_PATH_LAST;
  if (!heur_integrality_snap(h, f.p, f.s, &a->obj, true)) return HEUR_PATH_LAST;
  return HEUR_PATH_FINAL;
}
