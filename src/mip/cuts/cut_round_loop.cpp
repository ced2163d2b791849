// The cut-round loop: rounds of separation and relaxation re-solve.
//
// One round reactivates violated cuts that are already pooled or, failing
// that, separates new ones: the row families (find_cuts) and the basis round
// of Gomory cuts under cut-level bit 4096, which reads the relaxation's
// basis with the pooled cuts as rows. The Gomory round runs first when a
// stalled round asked for it (or every 20 passes) and then spares the row
// families when it gave enough; otherwise it is the second chance of a
// round whose families found at most one cut. The round then applies the
// bounds the families
// derived, re-solves the relaxation warm and looks at the new point: an
// infeasible or cut-off relaxation ends the phase, an integral point is
// offered as incumbent, otherwise the global bound rises to the new
// relaxation value. The violation tolerance starts high and falls when a
// round finds nothing; rounds of the row families that stop moving the
// objective ask for a Gomory round, Gomory rounds that stop moving it end
// the loop after `max_nonimp` of them and the requests; cuts of a round that the re-solved point
// leaves slack are deleted, older slack cuts made inactive every few rounds
// (at the root and the top of the tree, not at tree nodes); the cut time
// limit ends the loop with a warning, and so does an incumbent that already
// meets the bound. A spent budget is first recounted (cuts out of use give
// their room back), then slack cuts are put out of use to make room (with a
// warning; no further Gomory rounds in the call). At the root each counted
// round prints the progress line of the iteration log, and rounds outside
// the tree nodes try to round their new point into an incumbent.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cut_basis.h"
#include "mip/cuts/cut_loop.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/entry/mip_state.h"

namespace {

constexpr double kStartTol = 0.25;       // first violation tolerance of a root call
constexpr double kTol2Start = 5.5625e-4; // second tolerance at entry
constexpr int kReactivateLimit = 100;    // pooled cuts reactivated per round
constexpr int kBitBasisCuts = 4096;      // cut-level bit of the basis round

bool light_nested(const bnbdata *bnb) { return bnb->nested && bnb->sub_level < 2; }

bool log_warnings(const bnbdata *bnb) {
  return bnb->printlevel > 1 && !light_nested(bnb) && bnb->model->cb_log;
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

}  // namespace

// Re-solve after a round and the handling of its status.
int resolve_round(cut_loop &L, int *lp_status) {
  bnbdata *bnb = L.ctx->bnb;
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  // A warm "infeasible" is confirmed from a fresh record (a reused one has said it wrongly).
  if (st == RLX_INFEASIBLE) model_free_glp(bnb->model), bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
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
    return 0;
  }
  // Only the top node's relaxation bounds the whole search.
  if (L.ctx->cur_depth == 0 && obj > bnb->best_bound) {
    if (int rc = bnb_update_global_bound(bnb, bnb->relax.x, 0, 2, obj, bnb->has_timlim ? bnb->timlim : -1.0))
      return rc;
    // The objective cut follows every rise of the bound.
    int moved = 0;
    if (L.ctx->obj_cut_ref > 0)
      bnb_add_objcut(L.ctx, 0, 0, nullptr, nullptr, nullptr, nullptr, L.cut_level, 0, &moved);
  }
  int nfrac = 0;
  if (ipdata_is_x_int3(&bnb->ip, bnb->relax.x, &nfrac, bnb->inttol, bnb->relinttol)) {
    L.stop_status = 1;
    return cut_offer_relaxation_point(bnb);
  }
  return 0;
}

namespace {

// The cuts of a round whose re-solve failed leave again.
int undo_round(cut_loop &L, int ncuts, int *lp_status) {
  std::vector<int> buf(std::max(ncuts, 1));
  delete_cuts(L.ctx, ncuts, buf.data());
  L.committed -= ncuts;
  L.budget += ncuts;
  return resolve_round(L, lp_status);
}

// The basis round of Gomory cuts reads tableau rows of the relaxation's
// optimal basis, which holds the pooled cuts as rows: they are put in use for
// the round, and the round's cuts are held back and filed at its end, so the
// resident basis fits every tableau row it asks for (taking the rows out of
// use would make the basis services rebuild a repaired basis of the model
// rows alone, before every row).
//
// The rows stay out of use when the round may re-solve first (its clean-up of
// dense basis cuts at the root, or no factorised basis at hand): a solve
// with the rows in use would load a point longer than the search's
// relaxation record.
bool basis_cleanup_due(const cut_ctx *ctx, int added) {
  const bnbdata *bnb = ctx->bnb;
  if (ctx->cur_depth != 0 || added != 0 || bnb->in_tree) return false;
  return 100.0 * ctx->basis_cut_count < ctx->basis_cut_nnz ||
         ctx->basis_cut_nnz > bnb->lp.m * 4 * bnb->addcutper / 3;
}

int basis_round(cut_loop &L, int *cuts_round, int *last) {
  cut_ctx *ctx = L.ctx;
  ZQmodel *model = ctx->model;
  bool with_rows =
      cp_num_cuts(model) > 0 && !ctx->bnb->is_nlp && !basis_cleanup_due(ctx, *cuts_round);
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
  const int rc = new_basis_gomory_cuts(ctx, L.cg, L.budget, cuts_round, std::fmax(L.tol, 1e-3),
                                       L.bufs, L.stats, last, L.cut_level);
  ctx->held = nullptr;
  flush_held_cuts(ctx, &guard.held);
  if (with_rows) ZQunuseCuts(model);
  return rc;
}

bool time_out(cut_loop &L) {
  const bnbdata *bnb = L.ctx->bnb;
  if (!(bnb->cuttimlim > -1)) return false;
  if (bnb_seconds_since(L.round_start) < bnb->cuttimlim) return false;
  if (log_warnings(bnb) && L.warn_time)
    bnb_cb_log(const_cast<bnbdata *>(bnb), "\n WARNING: The time limit for adding cuts have run out \n");
  L.time_out = 1;
  return true;
}

// The budget when it ran out: cuts filed since the driver's start that are
// no longer active give their room back. The budget never falls.
void update_maxcut(cut_loop &L) {
  const cutpool *pool = L.ctx->model->mip->cutpool;
  if (L.initial_budget < 0 || !pool) return;
  int active = 0;
  for (int k = std::max(L.initial_pool, 0); k < pool->ncuts; ++k) active += pool->status[k] != CP_INACTIVE;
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

// Room for the round when the budget ran out: 1 separate, 0 skip the
// separation of this round (room was made with the tight threshold), -1
// end the loop. Tree nodes only go on while some budget is left.
int make_room(cut_loop &L) {
  if (L.budget >= 1) return 1;
  if (L.ctx->cur_depth > 0) return -1;
  if (L.update_bounds) update_maxcut(L);
  if (L.budget >= 1) return 1;
  const double feas = L.ctx->bnb->feas_tol;
  if (int n = free_pool_room(L, 1000 * feas)) {
    L.cut_level &= ~kBitBasisCuts;  // no Gomory rounds for the rest of the call
    L.budget += n;
    if (L.budget >= 1) return 1;
  }
  if (L.budget != 0) return -1;
  const int n = free_pool_room(L, feas);
  if (n == 0) return -1;
  L.budget += n;
  return 0;
}

// Heuristic slot of a re-solved round outside the tree nodes: every sixth
// round belongs to the neighbourhood heuristic (not part of this library),
// the others round the new point when the enumeration mode asks for it and
// at least 15 integer columns are fractional (fewer belong to the binary
// enumeration, likewise absent). 0 or an error code.
int heuristic_slot(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  const int tick = L.heur_tick++;
  if (L.ctx->cur_depth > 0 || tick % 6 == 0 || bnb->enum_heumode < 1 || bnb->is_nlp) return 0;
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int nfrac = ipdata_x_vio_list(&bnb->ip, bnb->relax.x, list.data(), &nsecond, &nfixfrac, 0,
                                      bnb->inttol, bnb->relinttol);
  if (nfrac < 15) return 0;
  int found = 0;
  return bnb_round_relaxation(bnb, bnb->relax.x, nullptr, bnb->relax.obj, list.data(), nfrac, 20, 3,
                              &found);
}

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
void prune_slack(cut_loop &L, int cuts_round, int pass) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.ctx->cur_depth > 0) return;  // tree nodes keep their pool as it is
  if (!(cuts_round >= 4 || (cuts_round >= 1 && (pass + 1) % 5 == 0))) return;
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

// Improvement test of a round with cuts; false ends the loop. A round of
// the row families that did not move the objective asks for a Gomory round
// instead of counting against the loop; Gomory rounds that do not move it
// count, lower the tolerance and, once the requests have been spent, end the
// loop.
bool improved_enough(cut_loop &L, double obj_start, double base_tol, int cuts, bool basis_ran,
                     bool reactivated, int request_before) {
  const bnbdata *bnb = L.ctx->bnb;
  const double obj = internal_obj(bnb);
  const double d = std::fabs(obj - obj_start), b = std::fabs(obj_start) + 1;
  if (!(d < b * std::fmax(1e-4, bnb->addcutobjtol))) {
    if (!reactivated) L.nonimp = 0, L.tol = std::fmin(4 * L.tol, 0.1);
    return true;
  }
  if (reactivated) return true;
  if (!basis_ran && (L.cut_level & kBitBasisCuts)) {
    if (cuts < 10) L.gomory_request = request_before + 1;
    return true;
  }
  ++L.nonimp;
  if (cuts < 4 && L.tol > base_tol) L.tol = std::fmax(L.tol / 10, 4 * base_tol);
  const bool tree = L.ctx->cur_depth > 0;
  if (L.nonimp <= L.max_nonimp && !tree) return true;
  if (L.tol > base_tol) {
    L.tol = std::fmax(L.tol / 10, base_tol);
    L.tol2 = 10 * bnb->cut_tol;
    return true;
  }
  if (request_before > std::min(L.max_nonimp, 3) || !(L.cut_level & kBitBasisCuts)) return false;
  if (L.nonimp >= L.max_nonimp - 1 || cuts < 10) L.gomory_request = request_before + 1;
  return !tree;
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

// Separation of one round: a Gomory round first when one was asked for (or
// every 20 passes), the row families unless that round gave enough, and a
// Gomory round as a second chance when the families found at most one cut.
// *basis_ran tells whether a Gomory round ran; 0 or an error code.
int separate(cut_loop &L, int pass, int request_before, int *cuts_round, bool *basis_ran,
             int *last) {
  bnbdata *bnb = L.ctx->bnb;
  const bool gomory = (L.cut_level & kBitBasisCuts) && L.budget >= 1 && !bnb->is_nlp;
  bool skip_rows = false;
  const bool scheduled = pass > 0 && pass - L.last_gomory_pass >= 20 && pass % 20 == 0;
  if (gomory && (request_before > 0 || scheduled)) {
    L.gomory_request = 0;
    L.last_gomory_pass = pass;
    if (int rc = basis_round(L, cuts_round, last)) return rc;
    *basis_ran = true;
    if (*last < 0) return 0;
    skip_rows = request_before <= 1 ? *cuts_round > 1 : *cuts_round >= 3;
  }
  if (!skip_rows) {
    int err = 0;
    find_cuts(L.ctx, L.bufs, cuts_round, &L.budget, L.tol, L.cut_level, L.stats, bnb->relax.x, L.cg,
              L.best, &err);
    if (err) return err;
  }
  if (*cuts_round <= 1 && !*basis_ran && gomory && basis_cuts_sparse(L)) {
    if (int rc = basis_round(L, cuts_round, last)) return rc;
    *basis_ran = true;
  }
  return 0;
}

// The rounds; *prev_added tells whether the last round added cuts (the
// round before the first counts as one that did).
int run_rounds(cut_loop &L, bool &prev_added) {
  bnbdata *bnb = L.ctx->bnb;
  const double base_tol = L.base_tol;
  const int passes = L.max_passes > 0 ? L.max_passes + 1 : L.max_passes;
  std::vector<int> list(static_cast<size_t>(bnb->lp.m) + bnb->lp.n + 1);
  for (int pass = 0; pass < passes; ++pass) {
    // An incumbent that already meets the bound ends the phase.
    double gap = 0, left = 0;
    if (pass > 0 && bnb_check_approx_opt(bnb, &gap, &left)) break;
    const double obj_start = internal_obj(bnb);
    if (!prev_added && L.tol > base_tol) L.tol = std::fmax(L.tol / 10, base_tol);
    const int room = make_room(L);
    if (room < 0) break;
    if (room == 0) {
      if (time_out(L)) break;
      continue;
    }
    if (pass > 0 && prev_added)
      if (int rc = progress_line(L, 201)) return rc;
    int cuts_round = 0, reactivated = 0;
    L.best->bounds.bound_count = L.best->bounds.bound_count2 = 0;
    int rc = 0;
    const int request_before = L.gomory_request;
    bool basis_ran = false;
    if (bnb_check_cuts_vio(L.ctx, bnb->relax.x, &rc, list.data(), kReactivateLimit, L.tol / 10)) {
      if (rc) return rc;
      reactivated = 1;
    } else {
      int last = 0;
      if ((rc = separate(L, pass, request_before, &cuts_round, &basis_ran, &last))) return rc;
      if (last < 0) {  // no integer point under the current bounds
        L.stop_status = 1, L.lp_status = RLX_INFEASIBLE;
        return 0;
      }
    }
    const int nbounds = L.best->bounds.bound_count;
    if (nbounds && !apply_bound_list(L.ctx, L.cg, &L.best->bounds, &L.bounds_inserted)) {
      L.stop_status = 1, L.lp_status = RLX_INFEASIBLE;
      return 0;
    }
    prev_added = cuts_round > 0;
    if (!cuts_round && !reactivated && !nbounds) {
      if (L.tol > base_tol) {
        L.tol = std::fmax(L.tol * 0.125, base_tol);
        L.tol2 = 10 * bnb->cut_tol;
        if (time_out(L)) break;
        continue;
      }
      // Nothing at the lowest tolerance: a Gomory round next, unless one
      // just ran or cannot run.
      if (basis_ran || !(L.cut_level & kBitBasisCuts) || bnb->is_nlp) break;
      L.gomory_request = request_before + 1;
      if (time_out(L)) break;
      continue;
    }
    L.committed += cuts_round;
    L.budget -= cuts_round;
    ++L.rounds;
    if ((rc = resolve_round(L, &L.lp_status))) return rc;
    if (L.stop_status) return 0;
    const int S = L.lp_status;
    if (S != RLX_OPTIMAL && S != RLX_BASIC_OPTIMAL && S != 12) {
      if (S == RLX_UNRELIABLE) return 0;
      if (cuts_round > 0) rc = undo_round(L, cuts_round, &L.lp_status);
      return rc;
    }
    // Cuts of this round that the new point leaves slack go again (the point
    // stays optimal without them).
    if (cuts_round > 0) {
      int njust = 0;
      L.deactivated += delete_just_added_slack_rcuts(L.ctx, cuts_round, 0, L.stats, &njust);
      L.committed -= njust;
    }
    // The links follow the new point and bounds.
    load_lb_ub_rhs(L.ctx, L.cg);
    setup_ivbnd_loop(L.ctx, L.cg, bnb->relax.x);
    if ((rc = heuristic_slot(L))) return rc;
    if (cuts_round > 0 && !improved_enough(L, obj_start, base_tol, cuts_round, basis_ran,
                                           reactivated, request_before))
      break;
    prune_slack(L, cuts_round, pass);
    if (time_out(L)) break;
  }
  return 0;
}

// After the rounds of the root: the progress line of the phase and, when the
// budget is spent for good, the warning that the pool is full.
int finish(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  if (L.max_passes == 0 || !L.update_bounds || L.ctx->cur_depth > 0 || light_nested(bnb)) return 0;
  if (int rc = progress_line(L, 202)) return rc;
  if (L.budget < 1) update_maxcut(L);
  if (L.budget < 1 && log_warnings(bnb))
    bnb_cb_log(bnb, "\n WARNING: The cut pool is empty, try and increase ZQ_DPARAM_MIP_ADDCUTPER");
  return 0;
}

}  // namespace

int bnb_zqcuts_loop(cut_loop &L) {
  bnbdata *bnb = L.ctx->bnb;
  L.tol = std::fmax(kStartTol, L.base_tol);
  L.tol2 = kTol2Start;
  L.lp_status = 1;
  L.stop_status = 0;
  L.cg->first_pass = 1;
  if (bnb->ip.nint == 0 || L.cut_level == 0) return 0;
  if (ipdata_is_x_int(&bnb->ip, bnb->relax.x, nullptr, 0, bnb->inttol, bnb->relinttol)) return 0;
  bool last_added = true;
  const int rc = run_rounds(L, last_added);
  if (rc || !last_added) return rc;
  return finish(L);
}
