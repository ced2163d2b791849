// The tests the cut-round loop runs after a round's re-solve: how far the
// relaxation moved, whether that was enough to go on, and whether the call
// should end.
//
// A round's progress is its objective move against the round's start,
// measured relative to the objective (and, once an incumbent or a cutoff
// gives a target, to a tenth of the gap). Rounds that leave the objective
// where it was count as stalled; rounds whose objective falls clearly below
// the global bound count as deep (the cuts moved the point somewhere the
// bound already excludes). A round that did not improve lowers the
// violation tolerance or asks for a Gomory round; Gomory rounds that do not
// improve count against the non-improvement limit, and once the tolerance
// is at its floor and the requests are spent the call ends. The end-of-round
// tests end the call when the cut time limit ran out, when the early-stop
// tests of a short first call hold, when a point whose answer needed
// checking has settled at the target, when the loop stalls with no Gomory
// round left to try, and when the global bound stopped moving over the last
// passes. The loop itself (cut_round_loop.cpp) owns the order.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cut_loop.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pool/cutpool_internal.h"
#include "model/model.h"

namespace {

bool light_nested(const bnbdata *bnb) { return bnb->nested && bnb->sub_level < 2; }

double internal_obj(const bnbdata *bnb) { return bnb_sense(bnb) * bnb->relax.obj; }

bool tree_mode(const cut_loop &L) { return L.ctx->cur_depth > 0; }

double gap_now(bnbdata *bnb) {
  double gap = 0, left = 0;
  bnb_check_approx_opt(bnb, &gap, &left);
  return gap;
}

// The pool has grown too dense for more basis rounds: on average longer than
// min(rows / 10, 50) terms per cut and heavy against the matrix.
bool bloated(const cut_loop &L, int cuts, int done) {
  const bnbdata *bnb = L.ctx->bnb;
  const cutpool *p = L.ctx->model->mip->cutpool;
  if (!p) return false;
  long pool_nnz = 0;
  int pool_count = 0;
  for (int k = 0; k < p->ncuts; ++k)
    if (p->status[k] != CP_INACTIVE) pool_nnz += cp_len(p, k), ++pool_count;
  const double matrix_nnz = bnb->lp.arow ? bnb->lp.arow->starts[bnb->lp.m] : 0;
  const double k = std::min(bnb->lp.m / 10, 50);
  if (!(k * pool_count < pool_nnz)) return false;
  if (pool_nnz > 0.5 * matrix_nnz && cuts < 5 && (done > 10 || cuts < 3)) return true;
  return pool_nnz > matrix_nnz + 10.0 * bnb->lp.n && cuts < 10;
}

// A round that gave the Gomory round's cuts, or a non-basis round on a
// model where no Gomory round can ever run, counts against the limit.
round_verdict count_against_limit(cut_loop &L, const round_measure &r, bool is_bloated) {
  const bnbdata *bnb = L.ctx->bnb;
  ++L.nonimp;
  if (r.cuts < 4 && L.tol > L.base_tol) L.tol = std::fmax(L.tol / 10, 4 * L.base_tol);
  if (r.basis_round && is_bloated) return round_verdict::end;
  if (L.nonimp <= L.max_nonimp && !tree_mode(L)) return round_verdict::go_on;
  if (L.tol > L.base_tol) {
    L.tol = std::fmax(L.tol / 10, L.base_tol);
    L.tol2 = 10 * bnb->cut_tol;
    return round_verdict::go_on;
  }
  // Exhausted: the tolerance is at its floor.
  if (r.request_before > std::min(L.max_nonimp, 3) || !(L.cut_level & CUT_LEVEL_BASIS) ||
      (bnb->is_nlp && L.nonimp > L.max_nonimp))
    return round_verdict::end_counted;
  if (L.nonimp >= L.max_nonimp - 1 || r.cuts < 10) L.gomory_request = r.request_before + 1;
  return round_verdict::go_on;
}

// Whether a Gomory round may still be asked for when the loop stalls.
bool gomory_may_help(const cut_loop &L, bool window_alt) {
  const bnbdata *bnb = L.ctx->bnb;
  const bool none_ran = L.gomory_time_mode == -1 || L.gomory_calls == 0 || window_alt;
  return (L.cut_level & CUT_LEVEL_BASIS) && !bnb->is_nlp && L.gomory_calls <= 3 && none_ran &&
         !(light_nested(bnb) && L.gomory_calls > 0) && L.max_nonimp != 0 && L.gomory_request == 0;
}

// Early stop of a short first call: after the window of counted rounds, a
// small gap, a small move or Gomory rounds alone being productive end it.
bool early_stop(cut_loop &L, const round_measure &r, int done) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.gomory_time_mode < 0 || L.stop_status != 0 || bnb->cut_round_count < L.round_window)
    return false;
  const double obj = internal_obj(bnb);
  const double d = std::fabs(obj - r.obj_start), b = std::fabs(r.obj_start) + 1;
  const double gap = gap_now(bnb);
  return gap <= 0.001 || d < 0.001 * b || (done >= 20 && d < 1e-4 * b) ||
         (done >= 15 && L.gomory_time_mode / 100 > 100 && d < 0.001 * (std::fabs(obj) + 1)) ||
         (L.gomory_request + L.gomory_calls > 2 && L.productive_rounds == L.gomory_calls);
}

// Every max(max_nonimp, 10) counted passes outside the tree: a global bound
// that barely moved over them asks for a Gomory round or ends the call.
bool bound_stalled(cut_loop &L, int done) {
  bnbdata *bnb = L.ctx->bnb;
  const int every = std::max(L.max_nonimp, 10);
  if (tree_mode(L) || done == 0 || done % every != 0) return false;
  const double rel = std::fabs(bnb->best_bound - L.bound_saved) / (std::fabs(L.bound_saved) + 1);
  bool end = false;
  if (done > 20 && rel < 100 * bnb->addcutobjtol) {
    if (gomory_may_help(L, L.round_window - 5 > bnb->cut_round_count))
      L.gomory_request = 1;
    else
      L.stop_reason = -1, end = true;
  }
  L.bound_saved = bnb->best_bound;
  return end;
}

}  // namespace

bool round_target(const bnbdata *bnb, double *target) {
  const double s = bnb_sense(bnb);
  const bool incumbent = bnb->bnb_status >= BNB_INCUMBENT;
  if (!incumbent && !bnb->usecutoffobj) return false;
  double t = incumbent ? s * bnb->best_obj : s * bnb->cutoffobj;
  if (incumbent && bnb->usecutoffobj) t = std::fmin(t, s * bnb->cutoffobj);
  *target = t;
  return true;
}

bool round_time_out(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  if (!(bnb->cuttimlim > -1)) return false;
  if (bnb_seconds_since(L.round_start) < bnb->cuttimlim) return false;
  if (bnb->printlevel > 1 && !light_nested(bnb) && bnb->model->cb_log && L.warn_time &&
      !tree_mode(L))
    bnb_cb_log(bnb, "\n WARNING: The time limit for adding cuts have run out \n");
  L.time_out = 1;
  return true;
}

void round_progress(cut_loop &L, const round_measure &r) {
  bnbdata *bnb = L.ctx->bnb;
  L.gap = gap_now(bnb);
  const double obj = internal_obj(bnb);
  const double rel = std::fmin(1e-5, L.gap / 10);
  // A point clearly below the global bound asks for the stronger answer
  // check from then on.
  if (L.update_bounds && obj < bnb->best_bound - rel * (std::fabs(bnb->best_bound) + 1))
    ++L.deep, L.check_level = 2;
  const double still = (std::fabs(r.obj_start) + 1) * std::fmin(L.gap / 10, bnb->addcutobjtol);
  if (std::fabs(obj - r.obj_start) < still || obj < r.obj_start)
    ++L.stall;
  else
    L.stall = 0;
}

round_verdict round_improvement(cut_loop &L, const round_measure &r) {
  bnbdata *bnb = L.ctx->bnb;
  const double obj = internal_obj(bnb);
  const double d = std::fabs(obj - r.obj_start), b = std::fabs(r.obj_start) + 1;
  if (bnb_check_if_opt(bnb)) {
    L.stop_status = 2;
    return round_verdict::end;
  }
  double T = 0;
  if (round_target(bnb, &T)) {
    // A node whose relaxation already beats nothing the incumbent offers.
    if (tree_mode(L) && T - (std::fabs(T) + 1) * bnb->relopttol < obj) {
      L.stop_status = 2;
      return round_verdict::end;
    }
    // The bound met the target and the round hardly moved it.
    const double close = std::fmin(1e-4, L.gap0 / 10);
    if (std::fabs(obj - T) <= close * (std::fabs(T) + 1) && d < std::fmin(1e-5, L.gap0 / 10) * b)
      return round_verdict::end_counted;
  }
  const double tol = bnb->addcutobjtol;
  const bool flat =
      d < b * std::fmin(std::fmax(1e-4, tol), L.gap / 10) || d < b * std::fmin(tol, 1e-6);
  if (!flat) {
    if (!r.reactivated) L.nonimp = 0, L.tol = std::fmin(4 * L.tol, 0.1);
    return round_verdict::go_on;
  }
  if (r.reactivated) return round_verdict::go_on;
  // Rounds of the row families ask for a Gomory round rather than count,
  // as long as one can run.
  const bool gomory = (L.cut_level & CUT_LEVEL_BASIS) && !bnb->is_nlp &&
                      (L.gomory_limit < 0 || L.gomory_calls < L.gomory_limit);
  if (!r.basis_round && gomory) {
    if (r.cuts < 10 || L.stall > 0) L.gomory_request = r.request_before + 1;
    return round_verdict::go_on;
  }
  return count_against_limit(L, r, r.basis_round && bloated(L, r.cuts, r.done));
}

bool round_settled(const cut_loop &L) {
  const bnbdata *bnb = L.ctx->bnb;
  if (!L.check_seen || L.stop_status == 0) return false;
  // The call's wall-clock time in tenths of a second against the longest
  // relaxation solve in hundredths plus ten: ten times that solve plus one
  // second. The test reads the clock in the repeatable mode too (bit 0x2 of
  // the general mode), by the rule it follows; under uneven load it can end
  // a call a round earlier or later.
  const double elapsed = 100.0 * bnb_seconds_since(L.round_start) / 10;
  if (elapsed < 100.0 * lt_get_dsec(bnb->max_lp_time) + 10) return false;
  double T = 0;
  if (!round_target(bnb, &T)) T = bnb_sense(bnb) * bnb->cutoffobj;
  return std::fabs(internal_obj(bnb) - T) <= 0.01 * (std::fabs(T) + 1);
}

bool round_end_tests(cut_loop &L, const round_measure &r, bool first_round) {
  // At the root, once more than one round fell below the global bound, the
  // call ends when the search may go on with the reduced problem.
  bnbdata *bnb = L.ctx->bnb;
  if (!tree_mode(L) && L.deep > 1 && !light_nested(bnb) && !bnb_block_mode_active(bnb) &&
      bnb_use_reduced_prg(bnb, 0))
    return true;
  if (round_time_out(L)) return true;
  if (early_stop(L, r, r.done)) {
    L.stop_reason = 1;
    return true;
  }
  if (round_settled(L)) return true;
  if (L.deep > 2 || (L.stall >= 2 * L.max_nonimp && L.stall > 0)) {
    if (!gomory_may_help(L, false)) return true;
    L.gomory_request = 1;
  }
  return !first_round && bound_stalled(L, r.done);
}
