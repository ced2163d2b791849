// The cut-round loop: rounds of separation and relaxation re-solve.
//
// One round reactivates violated cuts that are already pooled (a free round,
// not counted as a pass) or, failing that, separates new ones: the row
// families (find_cuts) and the basis round of Gomory cuts under cut-level
// bit 4096, which reads the relaxation's basis with the pooled cuts as rows.
// The Gomory round runs first when a stalled round asked for it (or every 20
// passes) and then spares the row families when it gave enough; otherwise it
// is the second chance of a round whose families found at most one cut; a
// caller may cap the Gomory rounds of a call. The round then applies the
// bounds the families derived (outside the tree nodes the root's fixing by
// reduced costs and bound tightening follows them at once) and re-solves the relaxation warm when it
// filed cuts, derived bounds or moved a bound past the point (a one-term cut
// becomes a bound change, which leaves the point stale). The new point is
// looked at: an infeasible or cut-off relaxation ends the phase, an integral
// point is offered as incumbent, otherwise the global bound rises to the new
// relaxation value and, at the root of the search, the root data follow the
// point and its first two answers fix columns by their reduced costs (each
// fixing solves again); at the root an unbounded or undecided answer, or an
// infeasible one once an answer of the call needed checking, is solved once
// more cold by the barrier, and the loop's solves check their answers
// harder from then on. Cuts of the round that the point leaves slack
// are deleted and older slack cuts made inactive every few rounds (at the
// root and the top of the tree, not at tree nodes). The pool's slack
// counters do not age in these rounds: aged counters let the deletion of
// just-added cuts take older root cuts along for good, and the search then
// misses them (p0548 solved with ten times the simplex iterations).
// The tests after the re-solve (cut_round_tests.cpp) move the violation
// tolerance, ask for Gomory rounds and end the call. A spent budget is first
// recounted (cuts out of use give their room back), then slack cuts are put
// out of use to make room (with a warning; no further Gomory rounds in the
// call). Counted rounds of every call add up in the search record (the
// window of the early-stop tests) and in the model's statistics; at the root
// each counted round prints the progress line of the iteration log, rounds
// outside the tree nodes try to round their new point into an incumbent
// (every sixth round runs the top-of-tree rounding instead, and the first
// sixth round of a root phase the heuristic sequence of the sub-MIP family
// when the root driver's top gate let it;
// the end of a root call runs that sequence again behind the root driver's
// gate: not after a result without new cuts, not at a small gap, in the
// second outer round only without an incumbent, and there without GUB sets
// (nor a usable objective step) not once the phase's sequences took
// max(10 x the longest relaxation, 30 s)),
// and
// a root call with heuristics on rounds its last point once more unless the
// last round's slot already did. On models with many short columns the first
// round of a call is a Gomory round.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip/probe/probe.h"
#include "mip/tighten/tighten.h"
#include "mip/cuts/cut_basis.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_loop.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump.h"
#include "mip/submip/submip.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

constexpr double kStartTol = 0.25;       // first violation tolerance of a root call
constexpr double kTol2Start = 5.5625e-4; // second tolerance at entry
constexpr int kReactivateLimit = 100;    // pooled cuts reactivated per round
constexpr int kFewRoundCuts = 3;          // fewer new cuts re-solve as a re-optimisation
constexpr int kFewWideRoundCuts = 10;     // the same on a model wide beside its rows and cuts
constexpr int kWideColsPerRow = 100;      // columns per row past which a barrier top starts cold
constexpr int kSequencePeriod = 6;  // every sixth round of the slot runs the heuristic sequence
constexpr int kSequenceCutQuota = 10;    // cuts one heuristic sequence may file
constexpr int kSiteRounds = 1;           // call site during the rounds
constexpr int kSiteAfterRounds = 2;      // call site after the rounds of a root call
constexpr int kSiteClosing = 3;          // call site at the end of the root phase
constexpr int kStrongCheckLevel = 2;   // answer check of the solves after a doubtful one
constexpr int kRcFixingPasses = 2;      // re-solves after cost fixings in one re-solve
constexpr int kSequenceLevel =
    2;  // least heuristic level of the sequence (1 keeps the rounding only)

bool light_nested(const bnbdata *bnb) { return bnb->nested && bnb->sub_level < 2; }

bool log_warnings(const bnbdata *bnb) {
  return bnb->printlevel > 1 && !light_nested(bnb) && bnb->model->cb_log;
}

// One counted cut round: in the search record (the early-stop window) and,
// outside a light nested run, in the model's statistics.
void count_round(bnbdata *bnb) {
  ++bnb->cut_round_count;
  if (!light_nested(bnb) && bnb->model->mip) ++bnb->model->mip->rs_mip_cut_rounds;
}

// Applies the derived bounds of the pass; false when they prove infeasibility.
bool apply_bound_list(cut_ctx *ctx, cutgenar *cg, bound_list *bl, int *inserted) {
  const int r = insert_simple_bounds(ctx, bl, cg->row_rhs);
  if (r < 0) return false;
  *inserted += bl->bound_count;
  bl->bound_count = bl->bound_count2 = 0;
  return true;
}

// Objective value of the relaxation in the internal minimisation sense.
double internal_obj(const bnbdata *bnb) { return bnb_sense(bnb) * bnb->relax.obj; }

// One solve of the round's relaxation with the loop's answer check; a solve
// whose answer was checked is remembered for the call.
void solve_once(cut_loop &L, int *st) {
  bnbdata *bnb = L.ctx->bnb;
  const int checks = bnb->lp_check_count;
  bnb_optimizeLP_node(bnb, st, 4, bnb_get_globalbound_opt(bnb), 1, 0, L.check_level);
  if (bnb->lp_check_count != checks) L.check_seen = true;
}

// The relaxation of a round. At the root an unbounded or undecided answer,
// or an infeasible one once a solve of the call needed its answer checked,
// is solved once more cold with the barrier as the top method (the
// parameter is put back at once) and the stronger answer check, which the
// loop's later solves keep, unless the barrier gave it.
void solve_relaxation(cut_loop &L, int *st) {
  bnbdata *bnb = L.ctx->bnb;
  solve_once(L, st);
  const bool doubtful = *st == RLX_UNBOUNDED || *st == RLX_UNDECIDED ||
                        (*st == RLX_INFEASIBLE && L.check_seen);
  if (L.ctx->cur_depth != 0 || !doubtful || bnb->opt_type == 3) return;
  L.check_level = kStrongCheckLevel;
  bnb->start_state = START_NONE;
  const int saved = bnb->topopt;
  bnb->topopt = 3;
  solve_once(L, st);
  bnb->topopt = saved;
}

}  // namespace

namespace {

// One run of the sequence at a call site; *result gets its result. 0 or the
// error that ends the phase: an interrupt, missing memory, or the search's
// time limit reached inside it (the sequence reports that code only for the
// search's own limit, never for the limit of one of its sub-MIPs). The
// phase's heuristic time grows by the run's seconds.
int run_sequence(cut_loop &L, int call_site, int *result) {
  bnbdata *bnb = L.ctx->bnb;
  *result = 0;
  if (L.ctx->cur_depth > 0 || !L.update_bounds || L.heu_level < kSequenceLevel || bnb->is_nlp ||
      light_nested(bnb) || bnb->ip.nint == 0 || L.stop_status != 0)
    return 0;
  int ncuts = 0, err = 0, stop = 0;
  const bool closing = call_site == kSiteClosing;
  const int quota = closing ? 0 : std::max(0, std::min(L.budget, kSequenceCutQuota));
  const int saved = bnb->heu_budget;
  if (closing) bnb->heu_budget = 1;
  if (!bnb->nested && (call_site == kSiteRounds || call_site == kSiteAfterRounds)) {
    auto &counts = call_site == kSiteRounds ? submip::runs().root_round_sequences
                                            : submip::runs().root_after_sequences;
    ++counts[L.outer_round > 0 ? 1 : 0];
  }
  if (!bnb->nested && closing) ++submip::runs().root_closing_sequences;
  const lt_time t0 = lt_get_cputime();
  *result = submip::name_guess_branching(bnb, L.ctx, L.stats, &ncuts, quota, closing ? 0 : 1, 1,
                                         &err, &stop, call_site == kSiteAfterRounds, call_site);
  L.heu_time += bnb_seconds_since(t0);
  bnb->heu_budget = saved;
  L.budget -= ncuts;
  return err == ZQERR_USER_INTERRUPT || err == ZQERR_OUT_OF_MEMORY || err == ZQERR_TIME_LIMIT ? err
                                                                                             : 0;
}

// The sequence after the loop call of an outer round, behind the driver's
// gate. A result of 2 that moved neither the cutoff nor the global bound
// closes the gate for the rest of the phase.
int post_loop_sequence(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  double gap = 1e30, left = 0;
  bnb_check_approx_opt(bnb, &gap, &left);
  const root_heur_gate_facts f{L.outer_round,
                               L.no_bound_gain,
                               L.time_out && L.warn_time,
                               cut_stats_total(L.stats) > L.cuts_before,
                               bnb->n_gub > 0,
                               L.heu_time,
                               lt_get_dsec(bnb->max_lp_time),
                               L.heur_result,
                               bnb->bnb_status >= BNB_INCUMBENT,
                               bnb->usecutoffobj > 0,
                               L.stop_reason,
                               gap,
                               bnb->obj_step_cut > 0 && !bnb_block_mode_active(bnb)};
  if (!root_post_loop_heuristics(f)) return 0;
  // With the reduced problem in use, or in reach now, the root phase ends
  // after the call and the search goes on with that problem.
  if (L.reduced || (!bnb_block_mode_active(bnb) && bnb_use_reduced_prg(bnb, 0))) return 0;
  if (L.heur_result > 1) L.heur_result = 1;
  const double cutoff0 = bnb->cutoff, bound0 = bnb->best_bound;
  int result = 0;
  const int rc = run_sequence(L, kSiteAfterRounds, &result);
  if (rc || result != 2) return rc;
  L.heur_result = 2;
  if (bnb->cutoff >= cutoff0 && bnb->best_bound < bound0 + 1e-5 * (std::fabs(bound0) + 1))
    L.no_bound_gain = true;
  return 0;
}

}  // namespace

bool root_post_loop_heuristics(const root_heur_gate_facts &f) {
  if (f.no_bound_gain || f.time_out) return false;
  // The second round's sequence only looks for a first point: with an
  // incumbent the first round's sequences have searched around it already.
  if (f.round > 0 && f.incumbent) return false;
  if (f.round > 0 && !f.gub_sets && !f.step_reduced) {
    if (!f.cuts_since) return false;
    if (f.heu_time >= std::fmax(10 * f.lp_time, 30.0)) return false;
  }
  if (f.heur_result >= 1 && !f.cuts_since) return false;
  const bool gap_rules = (f.incumbent && !(f.stop_reason > 0 && f.heur_result == 0)) ||
                         (f.cutoff_in_use && f.heur_result >= 1);
  // A usable objective step with the reduced problem in reach runs the
  // sequence whatever the gap.
  if (!gap_rules || f.step_reduced) return true;
  return f.round > 0 ? f.gap > 0.01 : f.gap > 1e-4;
}

namespace {

// The end of the top gate: not at a small gap with a point or cutoff to
// measure it, not on a model with many FS rows.
bool top_gate_tail(const root_top_gate_facts &f) {
  if ((f.incumbent || f.cutoff_in_use) && f.gap <= 0.001) return false;
  return !f.fs_many;
}

// The size rules of the top gate: 0 skip, 9 the integer-count test, 10 the
// tail.
int top_gate_size(const root_top_gate_facts &f) {
  if (f.n_int <= 20) return 9;
  if (f.n_cols < f.n_rows && f.lp_time < 2 && f.n_rows < 1000) return 9;
  if (std::abs(f.n_cols - f.n_rows) < 100 && f.n_int > 100 && f.n_cols > 2 * f.n_int) return 10;
  if (f.rounding_found) return 9;
  if (f.nested || f.set_cols == f.n_int) {
    if (f.n_cols > 3 * f.n_rows && f.n_rows < f.reserve_limit) return 9;
    if ((f.rounding_found || f.set_cols == f.n_int) && f.n_rows > 2 * f.n_cols) return 9;
  }
  // Long solves only: a long relaxation or a long load.
  if (f.lp_time > 100) return 9;
  if (f.lp_time <= 10) return 0;
  return f.load_time > 10 ? 9 : 0;
}

}  // namespace

bool root_top_heuristics(const root_top_gate_facts &f) {
  if (f.heu_level <= 1 || f.tight_gap) return false;
  // Many FS rows: the flow-structure cuts of the rounds come first.
  if (f.fs_rows > std::max(f.n_rows / 5, 10) + 1) return false;
  const bool eager = f.heu_level > 2 || f.gap < 0.1;
  if (f.light || !eager) {
    if (f.incumbent && (f.light || 2 * f.n_int <= f.n_cols) && !f.rounding_found &&
        f.early_disagg && f.set_cols != f.n_int)
      return false;
    if (!f.light && f.n_int >= 50 && f.early_disagg && !f.barrier_iters && f.n_int >= f.sb_rows)
      return false;
  }
  if (f.cut_pool_mode != 0) return false;
  if (!f.nested && f.heu_level >= 5) return true;
  if (!f.light && eager) return true;
  bool size_rules;
  if (f.barrier_iters)
    size_rules = false;
  else if (f.light)
    size_rules = f.time_left > 1;
  else
    size_rules = f.heu_level <= 4 && f.early_disagg;
  if (size_rules) {
    const int next = top_gate_size(f);
    if (next == 0) return false;
    if (next == 10) return top_gate_tail(f);
  }
  if (f.n_int <= 5) return false;
  return top_gate_tail(f);
}

int root_heuristic_sequence(cut_loop &L, int call_site) {
  int result = 0;
  return run_sequence(L, call_site, &result);
}

// How the re-solve after a round with new cuts starts: from the stored basis
// as a re-optimisation when the round added few cuts (fewer than 3, or fewer
// than 10 on a model with ten times more columns than rows and cuts), else
// from it as a top solve; cold at the root of a very wide model whose top
// method is the barrier.
uint32_t cut_round_start_state(const bnbdata *bnb, int added, int depth) {
  const int n = bnb->lp.n, m = bnb->lp.m, pool = cp_num_cuts(bnb->model);
  if (depth == 0 && n / (m + 1) > kWideColsPerRow && bnb->topopt == 3) return START_NONE;
  const bool few = added < kFewRoundCuts ||
                   (static_cast<double>(pool + m) * 10 < n && added < kFewWideRoundCuts);
  return few ? START_USABLE : START_INSTALLED;
}

namespace {

// The root's fixing by reduced costs and bound tightening in `mode` (1:
// the tightening runs even when nothing was fixed, 2: only after a fixing).
// After a change the links of columns left
// binary go and the right-hand sides net of fixed columns are rebuilt.
// 1 when bounds changed, 0 when none, -1 when nothing better than the
// incumbent (or no point at all) remains.
int root_fixing(cut_loop &L, int mode) {
  bnbdata *bnb = L.ctx->bnb;
  const int r = bnb_rec_cost_fixing_ini(bnb, mode, nullptr);
  if (r <= 0) return r < 0 ? -1 : 0;
  test_ivbnd_for_nzero(L.ctx, L.cg);
  load_lb_ub_rhs(L.ctx, L.cg);
  return 1;
}

// Reduced-cost fixing on a re-solved root point: the root data follow the
// new point and its reduced costs fix what the gap to the cutoff allows.
// After a fixing the links of columns left binary go, the right-hand sides
// net of fixed columns are rebuilt and the relaxation is solved again from
// its basis. 1 when bounds changed, 0 when nothing was fixed, -1 when the
// fixing proved that nothing better than the incumbent remains.
int cost_fixing(cut_loop &L, bool may_fix) {
  bnbdata *bnb = L.ctx->bnb;
  bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
  if (!may_fix || !L.cg) return 0;
  const int r = root_fixing(L, 2);
  if (r <= 0) return r;
  bnb->start_state = START_USABLE;
  return 1;
}

}  // namespace

int round_bound_list(cut_loop &L) {
  if (!L.best->bounds.bound_count) return 0;
  if (!apply_bound_list(L.ctx, L.cg, &L.best->bounds, &L.bounds_inserted)) return 1;
  if (L.ctx->cur_depth == 0 && root_fixing(L, 1) < 0) return 1;
  return 0;
}

// Re-solve after a round and the handling of its status. At the root of
// the search (the caller's record) the first two answers may fix columns
// by their reduced costs, each fixing solving the relaxation again.
int resolve_round(cut_loop &L, int *lp_status, bool fixing) {
  bnbdata *bnb = L.ctx->bnb;
  int st = 0;
  solve_relaxation(L, &st);
  for (int pass = 0;; ++pass) {
    *lp_status = st;
    if (st == ZQERR_ITER_LIMIT || st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT ||
        st == ZQERR_OUT_OF_MEMORY)
      return st;
    if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) {
      L.stop_status = 1;
      return 0;
    }
    if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL && st != 12 && st != RLX_UNRELIABLE) return 0;
    if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return rc;
    const double obj = internal_obj(bnb);
    if (obj > bnb->cutoff) {
      *lp_status = RLX_CUTOFF;
      L.stop_status = 1;
      // At the top node nothing better than the incumbent remains: it bounds
      // the whole search.
      if (L.ctx->cur_depth == 0 && L.update_bounds && bnb->bnb_status == BNB_INCUMBENT)
        return bnb_update_global_bound(bnb, bnb->relax.x, 0, 0, 2, bnb_sense(bnb) * bnb->best_obj,
                                       bnb->has_timlim ? bnb->timlim : -1.0);
      return 0;
    }
    // Only the top node's relaxation bounds the whole search.
    if (L.ctx->cur_depth == 0 && obj > bnb->best_bound) {
      if (int rc = bnb_update_global_bound(bnb, bnb->relax.x, 0, 0, 2, obj,
                                           bnb->has_timlim ? bnb->timlim : -1.0))
        return rc;
      // The objective cut follows every rise of the bound.
      int moved = 0;
      if (L.ctx->bnb->obj_cut_ref > 0)
        bnb_add_objcut(L.ctx, 0, 0, nullptr, nullptr, nullptr, nullptr, L.cut_level, 0, &moved);
    }
    int nfrac = 0;
    if (ipdata_is_x_int3(&bnb->ip, bnb->relax.x, &nfrac, bnb->inttol, bnb->relinttol)) {
      L.stop_status = 1;
      return cut_offer_relaxation_point(bnb);
    }
    if (!fixing || L.ctx->cur_depth != 0 || !L.update_bounds) return 0;
    const int fixed = cost_fixing(L, pass < kRcFixingPasses && st != RLX_UNRELIABLE);
    if (fixed < 0) {
      *lp_status = RLX_INFEASIBLE;
      L.stop_status = 1;
      return 0;
    }
    if (fixed == 0) return 0;
    solve_once(L, &st);
  }
}

namespace {

// The cuts of a round whose re-solve failed leave again.
int undo_round(cut_loop &L, int ncuts, int *lp_status) {
  std::vector<int> buf(std::max(ncuts, 1));
  delete_cuts(L.ctx, ncuts, buf.data());
  L.committed -= ncuts;
  L.budget += ncuts;
  // The reserve-counted cuts of the round leave with it.
  L.reserve_added -= L.reserve_round;
  L.reserve += L.reserve_round;
  L.reserve_round = 0;
  // The deletion kept the statuses of the cuts that stay: a re-optimisation.
  L.ctx->bnb->start_state = START_USABLE;
  return resolve_round(L, lp_status, false);
}

// The basis round of Gomory cuts reads tableau rows of the relaxation's
// optimal basis, which holds the pooled cuts as rows: they are put in use for
// the round, and the round's cuts are held back and filed at its end, so the
// resident basis fits every tableau row it asks for (taking the rows out of
// use would make the basis services rebuild a repaired basis of the model
// rows alone, before every row).
//
// The rows stay out of use while the round may re-solve (its clean-up of
// dense basis cuts at the root, or no factorised basis at hand): a solve
// with the rows in use would load a point longer than the search's
// relaxation record. A clean-up that is due therefore runs here, before the
// rows go in use: the relaxation solve leaves no factorisation that the
// model rows alone can use, so a round that re-solved with the rows out of
// use found no basis to read and gave nothing at all (stein45's root
// stopped at 22.0 with the dense-cut clean-up due in every later round).
bool basis_cleanup_due(const cut_ctx *ctx, int added) {
  const bnbdata *bnb = ctx->bnb;
  if (ctx->cur_depth != 0 || added != 0 || bnb->in_tree) return false;
  return 100.0 * ctx->basis_cut_count < ctx->basis_cut_nnz ||
         ctx->basis_cut_nnz > bnb->lp.m * 4 * bnb->addcutper / 3;
}

int basis_round(cut_loop &L, int *cuts_round, int *last) {
  cut_ctx *ctx = L.ctx;
  ZQmodel *model = ctx->model;
  *last = 0;
  bool entered = false;
  if (basis_cleanup_due(ctx, *cuts_round)) {
    int rc = 0;
    if (!basis_round_entry(ctx, L.cg, *cuts_round, last, 0, &rc)) return rc;
    entered = true;
  }
  bool with_rows = cp_num_cuts(model) > 0 && !ctx->bnb->is_nlp;
  if (with_rows) {
    if (int rc = ZQuseCuts(model)) return rc;
    if (!is_tran_ok(model)) ZQunuseCuts(model), with_rows = false;
  }
  // The funnel holds the round's cuts; the guard lets go of the list on
  // every exit (an allocation failure inside the round included).
  struct hold_guard {
    cut_ctx *ctx;
    held_cuts held;
    explicit hold_guard(cut_ctx *c) : ctx(c) { ctx->held = &held; }
    ~hold_guard() { ctx->held = nullptr; }
  } guard(ctx);
  const int rc = new_basis_gomory_cuts(ctx, L.cg, L.budget - L.reserve, cuts_round, std::fmax(L.tol, 1e-3),
                                       L.bufs, L.stats, last, L.cut_level, 0, entered);
  ctx->held = nullptr;
  flush_held_cuts(ctx, &guard.held);
  if (with_rows) ZQunuseCuts(model);
  return rc;
}

// The budget when it ran out: cuts filed since the driver's start that are
// no longer active give their room back. The budget never falls.
void update_maxcut(cut_loop &L) {
  const cutpool *pool = L.ctx->model->mip->cutpool;
  if (L.initial_budget < 0 || !pool) return;
  int active = 0;
  for (int k = std::max(L.initial_pool, 0); k < pool->ncuts; ++k)
    active += pool->status[k] != CP_INACTIVE;
  L.budget = std::max(L.budget, L.initial_budget - active);
}

// Slack cuts made inactive to free room in a full pool: up to
// max(pool / 40, 10) of them, slack by more than tol. The count.
int free_pool_room(cut_loop &L, double tol) {
  bnbdata *bnb = L.ctx->bnb;
  const int pool = cp_num_cuts(L.ctx->model);
  const size_t room = static_cast<size_t>(bnb->lp.m) + bnb->lp.n + pool + 1;
  std::vector<int> out(room);
  std::vector<cp_cut_slack> work(room);
  int deleted = 0;
  const int n = delete_slack_cuts(L.ctx, out.data(), work.data(), &L.committed, bnb->relax.x,
                                  std::max(pool / 40, 10), tol, &deleted, 3);
  L.deactivated += deleted;
  if (n > 0 && log_warnings(bnb))
    bnb_cb_log(bnb, "\n WARNING: The cut pool is empty, deleting cuts with slack num=%u ",
               static_cast<unsigned>(n));
  return n;
}

}  // namespace

int make_room(cut_loop &L, bool prev_added, bool prev_reactivated) {
  // General cuts may use the budget less the reserve; the reserve-counted
  // families go on in the reserve while rounds still add cuts, and the
  // budget recount and the pool deletion wait until they stop.
  const auto avail = [&L] { return L.budget - L.reserve; };
  if (avail() >= 1 || prev_reactivated) return 1;
  if (L.ctx->cur_depth > 0) return L.budget != 0 ? 1 : -1;
  const bool timed = L.gomory_time_mode >= 0;
  const double feas = L.ctx->bnb->feas_tol;
  if (L.reserve == 0 || !prev_added) {
    if (L.initial_budget >= 1) {
      update_maxcut(L);
      if (avail() >= 1) return 1;
    }
    if (timed) return -1;
    if (int n = free_pool_room(L, 1000 * feas)) {
      L.cut_level &= ~CUT_LEVEL_BASIS;  // no Gomory rounds for the rest of the call
      L.budget += n;
    }
  }
  if (L.budget != 0) return 1;
  if (timed) return -1;
  // A spent budget: slack cuts at the tight threshold make room, and this
  // round separates nothing.
  const int n = free_pool_room(L, feas);
  if (n == 0) return -1;
  L.budget += n;
  return 0;
}

namespace {

// Rounds the relaxation point into an incumbent when at least min_frac
// integer columns are fractional; fewer (but some) on a model whose columns
// are all binaries or integers turned continuous go to the binary
// enumeration, which may file its cuts against the budget when the
// enumeration mode exceeds cut_mode. 0 or an error code.
int round_point(cut_loop &L, int min_frac, int cut_mode) {
  bnbdata *bnb = L.ctx->bnb;
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int nfrac = ipdata_x_vio_list(&bnb->ip, bnb->relax.x, list.data(), &nsecond, &nfixfrac, 0,
                                      bnb->inttol, bnb->relinttol);
  if (nfrac >= 1 && nfrac < min_frac && bnb->ip.nbin + bnb->ip.nint_dropped == bnb->lp.n) {
    int count = 0, err = 0, outcome = 0;
    bnb_enum_bin_heu(bnb, L.ctx, bnb->enum_heumode > cut_mode ? L.budget : 0, &count, &err,
                     &outcome, 0, nullptr);
    L.budget -= count;
    return err;
  }
  if (nfrac < std::max(min_frac, 1)) return 0;
  L.heur_last = true;
  int found = 0;
  return bnb_round_relaxation(bnb, bnb->relax.x, nullptr, bnb->relax.obj, list.data(), nfrac, 20, 3,
                              &found);
}

}  // namespace

// Heuristic slot of a re-solved round. At tree nodes, in enumeration modes 2
// and 4, every round tries the new point: rounding when at least 15 integer
// columns are fractional, the binary enumeration when fewer are on a model
// of binaries (and integers turned continuous; its cuts count against the
// budget in mode 4 only). Outside the tree nodes every sixth round runs the
// top-of-tree rounding (not on quadratic rows), and the first sixth round of
// a call after its first round also the heuristic sequence (once per call);
// the others, when the enumeration mode asks for it, try the new point the
// same way (cuts of the enumeration from mode 3). Nonlinear models take the
// same tries. 0 or an error code.
int heuristic_slot(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  const int tick = L.heur_tick++;
  if (L.ctx->cur_depth > 0) {
    const int mode = bnb->enum_heumode;
    return mode == 2 || mode == 4 ? round_point(L, 15, 3) : 0;
  }
  const int S = L.lp_status;
  if (tick % kSequencePeriod == 0 && L.heu_level > 0 && bnb->lp.nnlrow == 0 &&
      (S == RLX_OPTIMAL || S == RLX_BASIC_OPTIMAL)) {
    const int found =
        bnb_lgheur(bnb, bnb->lp.m, bnb->feas_tol, bnb->lb, bnb->ub, bnb->relax.x, bnb->relax.redcost);
    // The phase's first rounding is the one the top gate asks about.
    if (tick == 0 && L.outer_round == 0 && found > 0) L.top_gate.rounding_found = true;
  }
  if (tick % kSequencePeriod == 0) {
    // The top-of-tree sequence once per root phase: a repeat on the slightly
    // better point of a later sixth round, or in the second outer round,
    // costs its whole budget again and seldom finds more; after the rounds
    // the gated sequence has its own turn.
    if (tick != kSequencePeriod || L.top_sequence_ran || !L.top_gate_read ||
        !root_top_heuristics(L.top_gate))
      return 0;
    L.top_sequence_ran = true;
    int result = 0;
    const int rc = run_sequence(L, kSiteRounds, &result);
    if (!rc && result > 0) L.heur_result = result == 2 ? 2 : 1;
    // The sequence may fix columns for good (a neighbourhood's no-good is
    // followed by reduced-cost fixing and probing): the right-hand sides net
    // of fixed columns the next separation reads follow them.
    load_lb_ub_rhs(L.ctx, L.cg);
    return rc;
  }
  if (bnb->enum_heumode < 1) return 0;
  return round_point(L, 15, 2);
}

namespace {

// Progress line of the root's iteration log after a counted round; 0 or the
// answer of the log (an interrupt ends the phase).
int progress_line(cut_loop &L, int code) {
  bnbdata *bnb = L.ctx->bnb;
  if (!L.update_bounds || L.ctx->cur_depth > 0 || light_nested(bnb) || bnb->printlevel <= 1 ||
      !bnb->model->cb_log)
    return 0;
  return print_banner(bnb, 0, code, -1.0);
}

// Slack cuts of the pool become inactive (every fifth pass or after a big
// round), outside the tree nodes.
void prune_slack(cut_loop &L, int cuts_round, int done) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.ctx->cur_depth > 0) return;  // tree nodes keep their pool as it is
  if (!(cuts_round >= 4 || (cuts_round >= 1 && (done + 1) % 5 == 0))) return;
  const int pool = cp_num_cuts(L.ctx->model);
  const int keep = std::max(pool / 40, 10);
  const size_t room = static_cast<size_t>(bnb->lp.m) + bnb->lp.n + 1;
  std::vector<int> out(room);
  std::vector<cp_cut_slack> work(room);
  int active = L.committed, deleted = 0;
  delete_slack_cuts(L.ctx, out.data(), work.data(), &active, bnb->relax.x, keep,
                    1000 * bnb->feas_tol, &deleted, 10);
  L.deactivated += deleted;
}

// Whether the basis cuts filed so far leave room for another Gomory round:
// not too dense per cut, nor against the matrix.
bool basis_cuts_sparse(const cut_loop &L) {
  const cut_ctx *ctx = L.ctx;
  const bnbdata *bnb = ctx->bnb;
  const double matrix_nnz = bnb->lp.arow ? bnb->lp.arow->starts[bnb->lp.m] : 0;
  return ctx->basis_cut_nnz <= 100.0 * ctx->basis_cut_count &&
         ctx->basis_cut_nnz <= matrix_nnz * 4 * bnb->addcutper / 3;
}

// One Gomory round of a separation. *basis tells whether it makes the round
// a basis round: every one does except the first four that gave exactly one
// cut (a single cut early on is no sign that the basis rounds are spent).
int gomory_step(cut_loop &L, int *cuts_round, int *last, bool *basis) {
  const int before = *cuts_round;
  ++L.gomory_calls;
  if (int rc = basis_round(L, cuts_round, last)) return rc;
  if (*cuts_round - before == 1 && L.small_rounds < 4)
    ++L.small_rounds;
  else
    *basis = true;
  return 0;
}

// Separation of one round: a Gomory round first when one was asked for (or
// every 20 passes), the row families unless that round gave enough, and a
// Gomory round as a second chance when the families found at most one cut.
// *basis tells whether the round counts as a basis round; 0 or an error code.
// `unchanged`: only the tolerances moved since the last separation, which
// filed nothing. A Gomory round that filed nothing leaves the state as it
// was unless it was due to clean the dense basis cuts up (which rewrites
// and deletes pooled cuts and may re-solve); afterwards L.sep_unchanged
// tells whether the rest of the round may leave the word standing.
constexpr int kEndCall = -100;  // separate's *last: the call ends
constexpr int kSolved = -101;   // separate's *last: the round is solved, its tests follow

// A round's cuts are committed: counted, charged to the budget, and the
// round's reserve share moves from the reserve to what it added.
void commit_round(cut_loop &L, int cuts) {
  L.committed += cuts;
  L.budget -= cuts;
  L.reserve_added += L.reserve_round;
  L.reserve = std::max(L.reserve - L.reserve_round, 0);
}

int separate(cut_loop &L, int done, bool first, int request_before, int *cuts_round, bool *basis,
             int *last, bool unchanged) {
  bnbdata *bnb = L.ctx->bnb;
  L.sep_unchanged = false;
  const bool gomory = (L.cut_level & CUT_LEVEL_BASIS) && L.budget - L.reserve >= 1 &&
                      !bnb->is_nlp &&
                      (L.gomory_limit < 0 || L.gomory_calls < L.gomory_limit);
  bool skip_rows = false, ran = false;
  const bool scheduled = !first && done - L.last_gomory_pass >= 20 && done % 20 == 0;
  if (request_before > 0 || scheduled) L.gomory_request = 0;
  if (gomory && (request_before > 0 || scheduled)) {
    L.last_gomory_pass = done;
    ran = true;
    if (basis_cleanup_due(L.ctx, *cuts_round)) unchanged = false;
    if (int rc = gomory_step(L, cuts_round, last, basis)) return rc;
    if (*last < 0) return 0;
    skip_rows = request_before <= 1 ? *cuts_round > 1 : *cuts_round >= 3;
  }
  if (!skip_rows) {
    int err = 0;
    find_cuts_loop(L, cuts_round, unchanged, &err);
    if (err) return err;
    L.sep_unchanged = true;
  }
  // The second chance, for a round whose families found at most one cut
  // and that ran no Gomory round yet, while the basis cuts filed so far are
  // sparse enough.
  const bool second_chance = *cuts_round <= 1 && !ran && (L.cut_level & CUT_LEVEL_BASIS) &&
                             !bnb->is_nlp && basis_cuts_sparse(L);
  if (second_chance) {
    if (*cuts_round == 1) {
      // The single cut goes in first and the Gomory round reads the basis
      // of the relaxation solved with it; the round's own re-solve commits
      // the cut once more. The solve does not wait for the Gomory round's
      // own conditions (budget and call limit): with none left, the round
      // still solves with its cut here.
      L.sep_unchanged = false;
      commit_round(L, 1);
      bnb->start_state = cut_round_start_state(bnb, 1, L.ctx->cur_depth);
      if (int rc = resolve_round(L, &L.lp_status)) return rc;
      if (L.stop_status || L.lp_status == RLX_UNRELIABLE) {
        *last = kEndCall;
        return 0;
      }
      if (L.lp_status != RLX_BASIC_OPTIMAL) {
        *last = kSolved;
        return 0;
      }
    }
    if (gomory) {
      // It restarts the 20-pass schedule as a requested Gomory round does.
      L.last_gomory_pass = done;
      if (basis_cleanup_due(L.ctx, *cuts_round)) L.sep_unchanged = false;
      if (int rc = gomory_step(L, cuts_round, last, basis)) return rc;
    }
  }
  if (*last < 0) return 0;
  return cardinality_step(L, cuts_round, basis);
}

// Whether the relaxation point lies outside the current column bounds: a
// one-term cut or a derived bound of the round moved a bound past it, so
// the point is stale even when the round filed no cut.
bool point_outside_bounds(const bnbdata *bnb) {
  const int n = std::min(bnb->lp.n, bnb->relax.ncols);
  const double t = bnb->feas_tol;
  for (int j = 0; j < n; ++j) {
    const double x = bnb->relax.x[j];
    if (x < bnb->lb[j] - t || x > bnb->ub[j] + t) return true;
  }
  return false;
}

// What a round tells the loop.
enum class round_end { next, stop, stop_counted };

// Call-local state of the round walk.
struct round_walk {
  int entry_pass;         // pass_count at the call's entry
  bool first = true;      // the call's first round
  bool prev_added = true; // the last round added cuts (the round before the first did)
  bool prev_reactivated = false;  // the last round reactivated pooled cuts
  std::vector<int> list;  // reactivation list
  bool disagg_checked = false;  // the slack disaggregation cuts were checked since the last
                                // round that filed cuts
};

// At the root, once after each round that filed cuts (and in the call's
// first round): slack disaggregation and implied-bound cuts of the pool are
// rewritten in place where the point violates a stronger form; true when
// any was (the round re-solves without separating).
bool rewrite_slack_disagg(cut_loop &L, round_walk &W) {
  if (!(L.cut_level & CUT_LEVEL_DISAGGREGATION) || L.ctx->cur_depth != 0 || W.disagg_checked)
    return false;
  W.disagg_checked = true;
  bnbdata *bnb = L.ctx->bnb;
  if (check_slack_disagg_cuts(L.ctx, L.cg, bnb->relax.x, bnb->cut_tol, 1, 1) <= 0) return false;
  if (L.ctx->col_pass)
    for (int j = 0; j < bnb->lp.n; ++j)
      L.ctx->col_pass[j] &= static_cast<unsigned char>(~CUT_MARK_DISAGG);
  return true;
}

// A round that found nothing: the tolerance falls, or at its floor a Gomory
// round is asked for (the call ends when none can run).
round_end nothing_found(cut_loop &L, const round_measure &m) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.tol > L.base_tol) {
    L.tol = std::fmax(L.tol * 0.125, L.base_tol);
    L.tol2 = 10 * bnb->cut_tol;
    L.tol_cut = 1;
    return round_end::next;
  }
  const bool gomory_left = (L.cut_level & CUT_LEVEL_BASIS) && !bnb->is_nlp &&
                           (L.gomory_limit < 0 || L.gomory_calls < L.gomory_limit);
  if (m.basis_round || !gomory_left) return round_end::stop;
  L.gomory_request = m.request_before + 1;
  return round_end::next;
}

// Separation of a round, or the reactivation of violated pooled cuts
// (a free round). *cuts gets the cuts filed; 1 when the relaxation proved
// infeasible, 0 otherwise, or an error code through *rc. `unchanged` as
// for separate.
int round_cuts(cut_loop &L, round_walk &W, round_measure &m, int *rc, bool unchanged) {
  bnbdata *bnb = L.ctx->bnb;
  *rc = 0;
  // A round that rewrote pooled cuts separates nothing; the violated pooled
  // cuts still come back in it, and it stays one free round.
  const bool rewritten = rewrite_slack_disagg(L, W);
  if (rewritten) {
    m.reactivated = true;
    ++L.free_rounds;
  }
  // A search confined to one block reactivates no pooled cuts.
  if (const int k = bnb_block_mode_active(bnb)
                        ? 0
                        : bnb_check_cuts_vio(L.ctx, bnb->relax.x, rc, W.list.data(),
                                             kReactivateLimit, L.tol / 10)) {
    if (*rc) return 0;
    L.reactivated += k;
    m.reactivated = true;
    if (!rewritten) ++L.free_rounds;
    return 0;
  }
  if (rewritten) return 0;
  int last = 0;
  if ((*rc = separate(L, m.done, W.first, m.request_before, &m.cuts, &m.basis_round, &last,
                      unchanged)))
    return 0;
  if (last == kEndCall) return 2;
  if (last == kSolved) {
    m.solved = true;
    return round_bound_list(L);
  }
  if (last < 0) return 1;  // no integer point under the current bounds
  return round_bound_list(L);
}

// Probing after a round's re-solve at the root, before the node loop
// starts: its fixings hold for the whole search, and a change re-solves.
// false when the call must stop (*rc set, or a stop status).
bool round_probing(cut_loop &L, int *rc) {
  bnbdata *bnb = L.ctx->bnb;
  if (bnb->in_tree || L.ctx->cur_depth != 0 || light_nested(bnb) ||
      !(bnb->prelevel_tree & TIGHT_PROBE) || !probe_at_root(bnb))
    return true;
  int count = 0, err = 0, st = -1;
  const int changed = bnb_do_probe(bnb, 1, 1, 0, 1, &count, &err, &st);
  if (err) {
    *rc = err;
    return false;
  }
  if (count < 0) {
    L.lp_status = RLX_INFEASIBLE;
    L.stop_status = 1;
    return false;
  }
  if (changed <= 0) return true;
  if ((*rc = resolve_round(L, &L.lp_status)) || L.stop_status) return false;
  return L.lp_status == RLX_OPTIMAL || L.lp_status == RLX_BASIC_OPTIMAL || L.lp_status == 12;
}

// The re-solve of a productive round and what follows it up to the tests.
round_end after_cuts(cut_loop &L, round_measure &m, int *rc) {
  bnbdata *bnb = L.ctx->bnb;
  if (!m.solved) commit_round(L, m.cuts);  // a round the separation solved committed its cut then
  ++L.rounds;
  // Productive: a round with cuts or inserted bounds (not a reactivation).
  if (m.cuts > 0 || m.bounds_inserted) ++L.productive_rounds;
  L.tol_cut = 0;
  if (m.cuts > 0) bnb->start_state = cut_round_start_state(bnb, m.cuts, L.ctx->cur_depth);
  if (!m.solved && ((*rc = resolve_round(L, &L.lp_status)) || L.stop_status))
    return round_end::stop;
  const int S = L.lp_status;
  if (S != RLX_OPTIMAL && S != RLX_BASIC_OPTIMAL && S != 12) {
    if (S != RLX_UNRELIABLE && m.cuts > 0) *rc = undo_round(L, m.cuts, &L.lp_status);
    return round_end::stop;
  }
  // Cuts of this round that the new point leaves slack go again (the point
  // stays optimal without them).
  if (m.cuts > 0) {
    int njust = 0;
    L.deactivated += delete_just_added_slack_rcuts(L.ctx, m.cuts, 0, L.stats, &njust);
    L.committed -= njust;
  }
  if (!round_probing(L, rc)) return round_end::stop;
  // The links follow the new point and bounds (fixed literals drop, rows add).
  load_lb_ub_rhs(L.ctx, L.cg);
  setup_ivbnd_loop(L.ctx, L.cg, bnb->relax.x);
  if (S == RLX_OPTIMAL || (S == RLX_BASIC_OPTIMAL && !m.reactivated)) round_progress(L, m);
  if ((*rc = heuristic_slot(L))) return round_end::stop;
  if (m.cuts > 0) {
    const round_verdict v = round_improvement(L, m);
    if (v == round_verdict::end) return round_end::stop;
    if (v == round_verdict::end_counted) return round_end::stop_counted;
  }
  prune_slack(L, m.cuts, m.done);
  return round_end::next;
}

// One round: budget, counting, separation or reactivation, derived bounds,
// the re-solve and the tests after it.
round_end one_round(cut_loop &L, round_walk &W, int *rc) {
  bnbdata *bnb = L.ctx->bnb;
  *rc = 0;
  round_measure m{internal_obj(bnb), 0, L.pass_count - W.entry_pass - L.free_rounds,
                  L.gomory_request, false, false};
  // The last round's separation filed nothing and left the state as it was
  // (only its tolerances moved after it); a pool made room for or a
  // reactivation in this round end that.
  const bool kept = L.sep_unchanged;
  L.sep_unchanged = false;
  if ((!W.prev_added || (W.entry_pass > 0 && L.repeat_call)) && L.tol > L.base_tol) {
    L.tol = std::fmax(L.tol / 10, L.base_tol);
    L.tol2 = 100 * bnb->cut_tol;
  }
  const int budget_before = L.budget, deactivated_before = L.deactivated;
  const int room = make_room(L, W.prev_added, W.prev_reactivated);
  W.prev_reactivated = false;
  if (room < 0) return round_end::stop;
  const bool unchanged =
      kept && room == 1 && L.budget == budget_before && L.deactivated == deactivated_before;
  const bool added_before = W.prev_added;
  W.prev_added = false;
  if (room == 0) return round_end_tests(L, m, W.first) ? round_end::stop : round_end::next;
  if (!W.first && added_before && L.ctx->cur_depth == 0) {
    count_round(bnb);
    if ((*rc = progress_line(L, 201))) return round_end::stop;
  }
  double gap = 0, left = 0;
  if (bnb_check_approx_opt(bnb, &gap, &left)) return round_end::stop;
  L.heur_last = false;
  L.reserve_round = 0;
  L.best->bounds.bound_count = L.best->bounds.bound_count2 = 0;
  const int inserted_before = L.bounds_inserted;
  if (const int r = round_cuts(L, W, m, rc, unchanged); r || *rc) {
    if (!*rc && r == 1) L.stop_status = 1, L.lp_status = RLX_INFEASIBLE;
    return round_end::stop;
  }
  W.prev_added = m.cuts > 0;
  W.prev_reactivated = m.reactivated;
  // A round that files cuts lets the next one check the slack
  // disaggregation cuts again.
  if (m.cuts > 0) W.disagg_checked = false;
  m.bounds_inserted = L.bounds_inserted > inserted_before;
  m.bounds = m.bounds_inserted || L.best->bounds.bound_count2 > 0;
  round_end e = round_end::next;
  // A round with derived bounds solves again as one with cuts does.
  if (!m.cuts && !m.reactivated && !m.bounds && !point_outside_bounds(bnb)) {
    e = nothing_found(L, m);
  } else {
    L.sep_unchanged = false;
    e = after_cuts(L, m, rc);
  }
  if (e != round_end::next || *rc) return e;
  return round_end_tests(L, m, W.first) ? round_end::stop : round_end::next;
}

// The rounds; *prev_added tells whether the last round added cuts.
int run_rounds(cut_loop &L, bool &prev_added) {
  bnbdata *bnb = L.ctx->bnb;
  const int limit = L.max_passes > 0 ? L.max_passes + 1 : L.max_passes;
  round_walk W;
  W.entry_pass = L.pass_count;
  W.list.assign(static_cast<size_t>(bnb->lp.m) + bnb->lp.n + 1, 0);
  int rc = 0;
  while (L.pass_count < limit + L.free_rounds) {
    const round_end e = one_round(L, W, &rc);
    W.first = false;
    if (rc) break;
    if (e == round_end::stop_counted) ++L.pass_count;
    if (e != round_end::next) break;
    ++L.pass_count;
  }
  prev_added = W.prev_added;
  return rc;
}

// After the rounds of the root: the progress line of the phase and, when the
// budget is spent for good, the warning that the pool is full.
int finish(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.max_passes == 0 || !L.update_bounds || L.ctx->cur_depth > 0 || light_nested(bnb)) return 0;
  if (int rc = progress_line(L, 202)) return rc;
  if (L.budget - L.reserve < 1) update_maxcut(L);
  if (L.budget - L.reserve < 1 && log_warnings(bnb))
    bnb_cb_log(bnb, "\n WARNING: The cut pool is empty, try and increase ZQ_DPARAM_MIP_ADDCUTPER");
  return 0;
}

// The call ends with one more top-of-tree rounding of the point at the root,
// unless the slot already rounded it after the last round that filed cuts.
// 0 or an error code.
int exit_heuristic(cut_loop &L) {
  const bnbdata *bnb = L.ctx->bnb;
  if (L.stop_status != 0 || L.heu_level <= 0 || bnb->is_nlp || L.ctx->cur_depth > 0) return 0;
  if (L.committed != 0 && L.heur_last) return 0;
  bnbdata *b = L.ctx->bnb;
  bnb_lgheur(b, b->lp.m, b->feas_tol, b->lb, b->ub, b->relax.x, b->relax.redcost);
  return 0;
}

}  // namespace

void cut_loop_defaults(cut_loop &L) {
  L.heu_level = -1;
  L.gomory_limit = -1;
  L.gomory_time_mode = -1;
  L.round_window = 15;
  L.find_flag = 1;
  L.check_level = -1;
}

int bnb_zqcuts_loop(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  L.tol = std::fmax(kStartTol, L.base_tol);
  L.tol2 = kTol2Start;
  L.tol_cut = 0;
  L.lp_status = 1;
  L.stop_status = 0;
  L.stop_reason = 0;
  L.cg->first_pass = 1;
  // Call-local state.
  L.free_rounds = L.gomory_calls = L.productive_rounds = L.reactivated = 0;
  L.card_calls = 0, L.card_on = 1;
  L.stall = L.deep = L.nonimp = L.gomory_request = L.last_gomory_pass = L.heur_tick = 0;
  L.small_rounds = 0;
  L.check_seen = L.heur_last = L.sep_unchanged = false;
  // Models with many short columns start with a Gomory round (unless the
  // caller allows none).
  if (bnb->cut_mode == 2 && L.gomory_limit != 0) L.gomory_request = 1;
  if (bnb->ip.nint == 0 || L.cut_level == 0) return 0;
  if (ipdata_is_x_int(&bnb->ip, bnb->relax.x, nullptr, 0, bnb->inttol, bnb->relinttol)) return 0;
  double gap = 1.0, left = 0;
  bnb_check_approx_opt(bnb, &gap, &left);
  L.gap0 = L.gap = gap;
  L.bound_saved = bnb->best_bound;
  bool last_added = true;
  const int entry_pass = L.pass_count;
  const int limit = L.max_passes > 0 ? L.max_passes + 1 : L.max_passes;
  int rc = entry_pass < limit ? run_rounds(L, last_added) : 0;
  L.pass_count -= L.free_rounds;
  // The last round is counted when it added cuts (the round before the
  // first counts as one that did).
  if (last_added && L.ctx->cur_depth == 0 && !rc) count_round(bnb);
  if (!rc && last_added) rc = finish(L);
  if (!rc && entry_pass < limit) rc = post_loop_sequence(L);
  if (rc) return rc;
  return exit_heuristic(L);
}
