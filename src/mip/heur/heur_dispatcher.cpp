// The rounding dispatcher: the one entry through which the search turns a
// fractional relaxation point into an integer-feasible incumbent. It refuses
// points outside their bounds, tries the method of the problem class, then
// runs the general path: classification of the listed columns, the GUB
// attempts, the exact rounding of a one-row model, the choice between the
// equality-GUB rounding and the main rounding path, the final checks with the
// hand-over, and the slack-swap rounding program as the last resort. The block
// variant rounds the blocks of an independent decomposition one by one.
//
// Success is reported only when the search's heuristic-incumbent count is
// non-zero after a hand-over; no point is handed over after a failed slack or
// objective evaluation.
#include <cmath>
#include <cstring>

#include "mip/heur/heur_path.h"

namespace {

bool outside_bounds(const heur_ctx *h, const double *x) {
  if (!x || !h->col_lb) return false;
  for (int j = 0; j < h->ncols; ++j)
    if (x[j] < h->col_lb[j] - h->feas_tol || x[j] > h->col_ub[j] + h->feas_tol) return true;
  return false;
}

// Stage B: the method of the problem class.
void class_method(heur_ctx *h, const heur_path_args &a) {
  const int n = h->ncols;
  switch (h->prob_class) {
    case 5:
      *a.ret = setpar_round_heu(h, a.x, a.x_rows, a.nlist, a.obj, h->feas_tol, a.list, a.found,
                                a.iwork, a.dwork, a.iwork_len, a.dwork_len);
      break;
    case 8:
    case 9:
      if (a.dwork_len >= n)
        bnb_try_get_mip_sol_onegub_round_prg(h, a.x, a.dwork, a.found, a.iwork, a.dwork + n,
                                             a.iwork_len, a.dwork_len - n, a.ret);
      break;
    case 13:
      *a.ret = setcov_round_heu(h, a.x, a.nlist, a.obj, h->feas_tol, a.list, a.found, a.iwork,
                                a.dwork, a.iwork_len, a.dwork_len);
      break;
    case 14:
      if (a.dwork_len >= n)
        bnb_try_round_bin_mul_pen_prob(h, a.x, a.dwork, a.nlist, a.list, a.found, a.iwork,
                                       a.dwork + n, a.iwork_len, a.dwork_len - n, a.ret);
      break;
    default:
      break;
  }
}

bool collected_class(int c) {
  return !(c == 3 || c == 4 || c == 12 || c == 14 || c == 15 || (c >= 17 && c <= 22));
}

bool easy_column(const heur_ctx *h, int j) {
  const int f = h->col_flags[j], len = heur_col_len(h, j);
  const int dn = h->col_down_locks[j], up = h->col_up_locks[j];
  return (f & 0x200000) || (f & 0x2) || len <= 2 || h->col_class[j] == 9 || (f & 0x800000) ||
         (len == dn + up && (dn < up ? dn : up) <= 1);
}

// Step C5: counters and collected columns.
void classify_list(heur_ctx *h, heur_path_args &a) {
  const int first = a.nlist - a.nnear;
  for (int q = 0; q < first; ++q) {
    const int j = a.list[q];
    if (!heur_in_block(h, j)) continue;
    const int c = h->col_class[j];
    if (c == 12) ++a.n_twelve;
    if (c == 14 || c == 15) ++a.n_three;
    if (c >= 17 && c <= 20) ++a.n_four;
    if (!collected_class(c)) continue;
    a.iwork[a.k++] = j;
    if (easy_column(h, j)) ++a.n_easy;
    if (h->col_flags[j] & 0x800000) ++a.n_flagged;
    if (h->col_flags[j] & 0x10) ++a.n_nl;
    if (c == 6 || c == 23 || c == 24) ++a.n_pos, ++a.n_three;
  }
  for (int q = first; q < a.nlist; ++q)
    if (heur_in_block(h, a.list[q]) && h->col_class[a.list[q]] == 12) ++a.n_twelve;
}

// Whether binary j has a GUB row (class 3 or 15): from col_gub_row where the
// set-up lists it, else from j's rows.
bool binary_in_gub_row(const heur_ctx *h, int j) {
  if (h->col_gub_row) return h->col_gub_row[j] != 0;
  if (!heur_is_binary(h, j)) return false;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || i >= h->nrows) continue;
    const unsigned c = heur_row_class(h, i);
    if (c == 3 || c == 15) return true;
  }
  return false;
}

// Steps C1 to C3: the first GUB attempt on a model of disjoint GUB rows.
bool first_gub_attempt(heur_ctx *h, heur_path_args &a) {
  int n_gub = 0, n_other = 0;
  for (int i = 0; i < h->nrows; ++i) {
    const unsigned c = heur_row_class(h, i);
    if (c == 3 || c == 15)
      ++n_gub;
    else if (!(h->row_flags[i] & 0x2000))
      ++n_other;
  }
  if (!(h->gub_disjoint && n_other <= 10 && !h->is_nonlinear && n_gub < h->nrows)) return false;
  // Every column of the list a binary with a GUB row.
  for (int q = 0; q < a.nlist; ++q) {
    const int j = a.list[q];
    if (!heur_in_block(h, j)) continue;
    if (!(h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0) || !binary_in_gub_row(h, j)) return false;
  }
  return try_gub_semi_round(h, a.x, a.x_rows, a.nlist, a.obj, h->feas_tol, a.list, a.found, a.iwork,
                            a.iwork_len, a.dwork, a.dwork_len, a.ret, 0) != 0;
}

// Step C7: round_array behind the work slacks when there is room.
void reserve_round_array(heur_ctx *h, heur_path_args &a) {
  const int n = h->ncols, m = h->nrows;
  const int room = a.dwork_len - n - m;
  a.round_array = nullptr;
  a.free_room = a.dwork + n + m;
  a.free_len = room > 0 ? room : 0;
  const int half = (m + 1) / 2;
  if (h->nround_rows == 0 || room <= half) return;
  // The reserved doubles are raw storage for nrows ints.
  a.round_array = reinterpret_cast<int *>(a.dwork + n + m);
  a.free_room = a.dwork + n + m + half;
  a.free_len = room - half;
  // The entries are made when first read, except for a one-row model: its
  // exact rounding (one_row_model) keeps records in the area behind the
  // slacks, over the entry, before the no-good rounding reads it.
  if (m == 1)
    set_round_array(h, a.x, a.round_array);
  else
    set_round_array_due(h, a.round_array);
}

// Step C9: exact rounding of a one-row model; the work slacks and the
// running objective are recomputed from the rounded point.
bool one_row_model(heur_ctx *h, heur_path_args &a) {
  if (!(h->nrows == 1 && a.n_nl == 0 && a.k > 0 && !(h->row_flags[0] & 0x10) &&
        (!h->is_nonlinear || h->nquad)))
    return false;
  double *p = a.dwork, *s = a.dwork + h->ncols;
  std::memcpy(p, a.x, sizeof(double) * static_cast<size_t>(h->ncols));
  if (!round_one_contraint_prob(h, a.x, p, a.nlist, a.list, s, a.dwork_len - h->ncols))
    return false;
  if (h->hooks.calc_slacks(h, p, s) != 0) return false;
  int err = 0;
  const double f = h->hooks.calc_objective(h, p, &err);
  if (!err) a.obj = f;
  return true;
}

// Stage G: final stage. Returns true when the call is over.
bool final_stage(heur_ctx *h, heur_path_args &a) {
  double *p = a.dwork, *s = a.dwork + h->ncols;
  improve_transfer_variables(h, p, &a.obj, s, h->feas_tol);
  if (!(do_slack_feas(h, s) < h->feas_tol)) return false;
  if (heur_check_and_hand_over(h, p, s, h->feas_tol, a.ret)) {
    *a.found = 1;
    return true;
  }
  return *a.ret != 0;
}

// Stage H: the rounding program as the last resort.
void last_resort(heur_ctx *h, heur_path_args &a, int caller_code) {
  if (*a.found || a.past_f18) return;
  if (a.dwork_len < h->ncols + h->nrows) return;
  bnb_try_get_mip_sol_round_prg(h, a.x, a.dwork, a.x_rows, a.nlist, a.nnear, a.obj, h->feas_tol,
                                a.nextra, a.list, a.found, a.iwork, a.dwork + h->ncols,
                                a.iwork_len, a.dwork_len - h->ncols, a.ret, caller_code);
}

// The general path from stage C on.
void general_path(heur_ctx *h, heur_path_args &a, int max_hard, int caller_code) {
  if (first_gub_attempt(h, a)) return;
  test_if_conic_round_vars(h, a.x);
  classify_list(h, a);
  if (a.n_easy == a.nlist - a.nnear && a.k == a.n_easy &&
      try_gub_semi_round(h, a.x, a.x_rows, a.nlist, a.obj, h->feas_tol, a.list, a.found,
                         a.iwork + a.k, a.iwork_len - a.k, a.dwork, a.dwork_len, a.ret, 1) != 0)
    return;
  reserve_round_array(h, a);
  int r = HEUR_PATH_LAST;
  if (one_row_model(h, a)) {
    r = HEUR_PATH_FINAL;
  } else if (a.n_nl > 0 || (a.k - a.n_easy > max_hard && a.n_pos == 0)) {
    // The equality-GUB rounding hands its own point over; success still
    // means a heuristic incumbent was counted.
    if (bnb_eq_gub_round_heu(h, a.x, a.iwork_len, a.dwork_len, a.iwork, a.dwork, a.ret)) {
      if (h->n_heur_sols) *a.found = 1;
      return;
    }
  } else {
    r = heur_main_path(h, &a);
    if (r == HEUR_PATH_END) return;
  }
  if (r == HEUR_PATH_FINAL && final_stage(h, a)) return;
  last_resort(h, a, caller_code);
}

}  // namespace

int heur_check_and_hand_over(heur_ctx *h, double *p, double *s, double tol, int *ret,
                             int *offered) {
  // A point outside a column's box is no solution, however well it meets the rows.
  if (outside_bounds(h, p)) return 0;
  if (!heur_point_integral(h, p) || h->hooks.calc_slacks(h, p, s) != 0) return 0;
  int cerr = 0;
  const double cone = h->hooks.slack_feas_cones ? h->hooks.slack_feas_cones(h, p, &cerr) : 0.0;
  if (cerr) {
    *ret = cerr;
    return 0;
  }
  if (!(do_slack_feas(h, s) + cone < tol)) return 0;
  if (h->nblocks != 0 && h->cur_block >= 0 && h->hooks.check_sol_indep) {
    h->hooks.check_sol_indep(h, p, ret);
  } else {
    int err = 0;
    const double obj = h->hooks.calc_objective(h, p, &err);
    if (err) return 0;
    h->hooks.update_ipsol(h, p, obj, ret);
  }
  if (offered) *offered = 1;
  return h->n_heur_sols != 0 ? 1 : 0;
}

int heur_try_round_solution(heur_ctx *h, const double *x, const double *x_rows, int nlist,
                            int nnear, double obj, int nextra, const int *list, int *found,
                            int *iwork, double *dwork, int iwork_len, int dwork_len, int max_hard,
                            int caller_code) {
  *found = 0;
  int ret = 0;
  if (outside_bounds(h, x)) return 0;
  heur_path_args a{};
  a.x = x, a.x_rows = x_rows, a.nlist = nlist, a.nnear = nnear, a.nextra = nextra;
  a.list = list, a.found = found, a.iwork = iwork, a.dwork = dwork;
  a.iwork_len = iwork_len, a.dwork_len = dwork_len, a.ret = &ret, a.obj = obj;
  class_method(h, a);
  if (*found) return ret;
  if (dwork_len < h->nrows + h->ncols || iwork_len < 2 * h->nint) return ret;
  general_path(h, a, max_hard, caller_code);
  return ret;
}

int heur_try_round_solution_indep(heur_ctx *h, const double *x, const double *x_rows, int nlist,
                                  int nnear, int nextra, double obj, const int *list, int *found,
                                  int *iwork, double *dwork, int iwork_len, int dwork_len,
                                  int max_hard, int caller_code) {
  const double prune0 = h->prune_bound;
  *found = 0;
  if (h->nblocks <= 1 || h->cur_block >= 0)
    return heur_try_round_solution(h, x, x_rows, nlist, nnear, obj, nextra, list, found, iwork,
                                   dwork, iwork_len, dwork_len, max_hard, caller_code);
  int r = 0;
  for (int i = 0; i < h->nblocks; ++i) {
    if (h->block_status[i] == 4) continue;
    h->cur_block = i;
    int f = 0;
    r = heur_try_round_solution(h, x, x_rows, nlist, nnear, obj, nextra, list, &f, iwork, dwork,
                                iwork_len, dwork_len, max_hard, caller_code);
    if (r != 0) break;
  }
  h->cur_block = -1;
  if (h->prune_bound < prune0) *found = 1;
  return r;
}
