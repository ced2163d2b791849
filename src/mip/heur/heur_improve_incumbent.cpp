// Incumbent improvement by rounding: takes a point that is already integer
// (a copy of the incumbent) and tries to make it strictly cheaper - the
// method of the problem class first, then snaps of fixed columns, moves of
// one-direction columns toward their cheaper bounds, binary flips, unit moves
// with compensating switches, chain moves, compensated moves of one-direction
// integer columns and transfer-column moves - and hands the result to the
// incumbent update when it is strictly better than the given objective and
// meets every row. Nothing is allocated.
#include <cmath>
#include <cstring>

#include "mip/heur/heur_path.h"

namespace {

struct counts {
  int half = 0;  // one-direction columns that can move half a unit their free way
  int bin = 0;   // binaries of classes 17-20 that can flip
  int pair = 0;  // two-entry columns of classes 6 and 7
  int cost = 0;  // columns that can move toward a cheaper value
};

// Step 3: the four counters over the integer columns in the block.
counts count_columns(const heur_ctx *h, const double *x, double obj) {
  counts c;
  const double hh = (std::fabs(obj) + 1) * 1e-6;
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    if (!heur_in_block(h, j)) continue;
    const int cl = h->col_class[j];
    const double v = x[j], lb = h->col_lb[j], ub = h->col_ub[j];
    if (((cl == 3 || cl == 21) && ub > v + 0.5) || ((cl == 4 || cl == 22) && v - 0.5 > lb)) {
      ++c.half;
      continue;
    }
    if (lb == 0.0 && ub == 1.0 &&
        (((cl == 18 || cl == 20) && v - 0.5 > lb) || ((cl == 17 || cl == 19) && ub > v + 0.5))) {
      ++c.bin;
      continue;
    }
    if (heur_col_len(h, j) == 2 && (cl == 6 || cl == 7)) {
      ++c.pair;
      continue;
    }
    if (cl == 2 || cl == 5 || cl == 7) continue;
    const double w = h->cost[j] * h->obj_sign;
    if ((w > hh && v > lb + h->feas_tol) || (w < -hh && ub > v)) ++c.cost;
  }
  return c;
}

bool gub_model(const heur_ctx *h) {
  int n_gub = 0, n_other = 0;
  for (int i = 0; i < h->nrows; ++i) {
    const unsigned c = heur_row_class(h, i);
    if (c == 3 || c == 15)
      ++n_gub;
    else if (!(h->row_flags[i] & 0x2000))
      ++n_other;
  }
  return h->gub_disjoint && n_other <= 10 && !h->is_nonlinear && n_gub < h->nrows;
}

// Step 14: strict improvement in minimisation form.
bool improves(heur_ctx *h, const double *p, double obj, double o) {
  const double sg = h->obj_sign;
  bool better = false;
  if (h->nblocks != 0 && h->cur_block >= 0) {
    const int b = h->cur_block;
    better = h->block_status[b] == 0 ||
             h->block_incumbent_obj[b] * sg > h->hooks.ipt_objval(h, b, p) * sg;
  }
  if (!(obj * sg > o * sg)) return false;
  if (better) return true;
  return (h->mip_status == 0 || h->incumbent_obj * sg > o * sg) &&
         (!h->cutoff_set || h->cutoff_obj * sg >= o * sg);
}

// Step 16: compensated unit moves of one-direction integer columns.
void compensated_moves(heur_ctx *h, double *p, double *s, double *obj) {
  if (!heur_mark_single_entry_rows(h)) return;
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    if (h->col_class[j] == 3 || h->col_class[j] == 4) heur_unit_move(h, p, s, obj, j, true);
  }
  std::memset(h->int_work2, 0, sizeof(int) * static_cast<size_t>(h->nrows));
}

// Steps 6 to 19 on the work point; returns the error slot.
int improve_point(heur_ctx *h, const double *x, int *found, double *dwork, int *iwork, double obj,
                  const counts &c, int *ret) {
  const int n = h->ncols;
  const double tol2 = std::fmax(h->feas_tol, 1e-6);
  double *p = dwork, *s = dwork + n, o = obj;
  std::memcpy(p, x, sizeof(double) * static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    if (!h->var_types || h->var_types[j] == 'C') continue;
    if (h->col_lb[j] == h->col_ub[j] && p[j] != h->col_lb[j]) {
      o += h->cost[j] * (h->col_lb[j] - p[j]);
      p[j] = h->col_lb[j];
    }
  }
  h->hooks.calc_slacks(h, p, s);
  if (do_slack_feas(h, s) > std::fmin(100 * h->feas_tol, 1e-4)) return 0;
  const int n_slack_rows = heur_slack_rows_to_bounds(h, p, s);
  round_conts(h, p, s, &o, x);
  if (c.bin > 0) round_4_vars_all(h, p, s, &o, h->feas_tol);
  if (c.pair + c.half + c.cost > 0 && round_vars_all(h, p, s, &o, h->feas_tol))
    round_vars_all(h, p, s, &o, h->feas_tol);
  bnb_chain_round(h, p, s, &o, h->int_work, iwork);
  if (n_slack_rows > 0 && !heur_slack_columns_from_rows(h, p, s)) return *ret;
  if (!improves(h, p, obj, o)) return *ret;
  heur_integrality_snap(h, p, s, &o, false);
  if (c.half > 1) compensated_moves(h, p, s, &o);
  improve_transfer_variables(h, p, &o, s, tol2);
  if (!(do_slack_feas(h, s) < tol2)) return *ret;
  // The hand-over recomputes the objective; the snap and moves above keep
  // the point strictly better than obj only when the update accepts it.
  if (heur_check_and_hand_over(h, p, s, tol2, ret)) *found = 1;
  return *ret;
}

}  // namespace

int heur_try_round_int_solution(heur_ctx *h, const double *x, int *found, double *dwork,
                                int *iwork, int dwork_len, double obj, int iwork_len, int) {
  *found = 0;
  int ret = 0;
  for (int j = 0; j < h->ncols; ++j)
    if (x[j] < h->col_lb[j] - h->feas_tol || x[j] > h->col_ub[j] + h->feas_tol) return 0;
  if (dwork_len < h->nrows + h->ncols) return ret;
  if ((h->prob_class == 8 || h->prob_class == 9) && dwork_len >= h->ncols)
    bnb_try_get_mip_sol_onegub_round_prg(h, x, dwork, found, iwork, dwork + h->ncols, iwork_len,
                                         dwork_len - h->ncols, &ret);
  else if (h->prob_class == 13 && iwork_len >= 1 && h->ncost_levels <= 1)
    ret = setcov_round_heu(h, x, 0, obj, std::fmax(h->feas_tol, 1e-6), nullptr, found, iwork,
                           dwork, iwork_len, dwork_len);
  if (*found) return ret;
  const counts c = count_columns(h, x, obj);
  if (gub_model(h) && try_gub_semi_round(h, x, nullptr, 0, obj, std::fmax(h->feas_tol, 1e-6),
                                         nullptr, found, iwork, iwork_len, dwork, dwork_len,
                                         &ret, 0))
    return ret;
  if (c.half == 0 && c.bin == 0 && c.pair == 0 && c.cost == 0) return ret;
  return improve_point(h, x, found, dwork, iwork, obj, c, &ret);
}
