// The branch-and-bound driver: bnb_solve runs one search on a loaded record.
// It checks the integer bounds, solves and judges the root relaxation,
// settles what the root decides (infeasible, unbounded, integral, no solution
// can beat the cutoff objective), opens the tree and runs the serial node
// loop, and ends every path in one closing sequence that settles the search
// status, the bound and the counters in the model's MIP solution block and
// puts the model's bounds back. The pure-integer row tightening runs before
// the root and the root cut rounds before the tree; the root heuristics,
// probing and the fast exact solvers join at their places in the order as
// their subsystems arrive.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "env/param_records.h"
#include "mip/sym/sym_bnb.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/para/para.h"
#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/preround/preround.h"
#include "mip/pump/pump.h"
#include "mip/small/blocks.h"
#include "mip/small/fast_enum.h"
#include "mip/small/list_enum.h"
#include "mip/small/simple_enum.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

// A tree search that stopped with open nodes gives its incumbent one more
// improvement try: a copy of it goes to the integer-point rounding, which
// files any strictly cheaper point it finds. Its answer is not used: the
// search ends with the loop's own outcome. 1 when the try ran.
int bnb_improve_after_tree(bnbdata *bnb);
int bnb_improve_after_tree(bnbdata *bnb) {
  if (bnb->open_nodes <= 0 || bnb->bnb_status != BNB_INCUMBENT || !bnb->inc_x) return 0;
  int found = 0;
  bnb_improve_incumbent(bnb, 2, &found);
  return 1;
}

namespace {

void set_mip_status(bnbdata *bnb, int st) {
  if (bnb->model->mipsol) bnb->model->mipsol->MIPstatus = st;
}

double mip_obj(const bnbdata *bnb) {
  return bnb->model->mipsol ? bnb->model->mipsol->mip_obj : bnb->best_obj;
}

// An incumbent proves optimal: status 4 and the bound from its objective.
void settle_optimal(bnbdata *bnb) {
  const double s = bnb_sense(bnb);
  bnb->bnb_status = BNB_OPTIMAL;
  set_mip_status(bnb, ZQ_STATUS_OPTIMAL);
  bnb->best_bound = s * mip_obj(bnb);
  bnb_set_bestbound(bnb, mip_obj(bnb));
}

void settle_infeasible(bnbdata *bnb) {
  bnb->bnb_status = BNB_INFEASIBLE;
  set_mip_status(bnb, ZQ_STATUS_INFEASIBLE);
  if (bnb->usecutoffobj >= 2) {
    bnb->best_bound = bnb_sense(bnb) * mip_obj(bnb);
    bnb_set_bestbound(bnb, mip_obj(bnb));
  }
}

// Status when the user's tolerance stopped the search.
void settle_by_tolerance(bnbdata *bnb) {
  bnb->stop_reason = STOP_DONE;
  if (!bnb_check_if_opt(bnb))
    bnb->bnb_status = bnb->bnb_status == BNB_INCUMBENT ? BNB_TOL_MET : BNB_TOL_MET_NONE;
}

bool top(const bnbdata *bnb) { return bnb->sub_level == 0 || bnb->sub_kind >= 2; }

// Root relaxation of a top-level or nested search with its banners.
int solve_root(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  int status = 0;
  bnb->start_state = START_NONE;
  const bool banner = bnb->sub_level == 0 && m->cb_log && bnb->printlevel >= 3;
  const int saved_lp = m->SplexPam_ ? m->SplexPam_->lp_printlevel : 0;
  const int saved_nlp = m->NLPPam_ ? m->NLPPam_->nlp_printlevel : 0;
  if (banner) {
    const int lvl = bnb->printlevel >= 11 ? bnb->printlevel - 9 : 2;
    if (m->SplexPam_) m->SplexPam_->lp_printlevel = lvl;
    if (m->NLPPam_) m->NLPPam_->nlp_printlevel = lvl;
    bnb_cb_log(bnb, "\n-------------------------BEGIN ROOT OPTIMIZATION----------------------\n");
  }
  double *saved_start = nullptr;
  if (bnb->sub_level == 0) {
    if (int rc = bnb_root_file_read(bnb, &saved_start)) return rc;
  }
  bnb_optimizeLP(bnb, &status, bnb->sub_level > 0 ? 4 : 2, -BNB_INF, 1);
  if (bnb->sub_level == 0) {
    bnb_root_file_write(bnb);
    bnb_root_file_restore(bnb, saved_start);
  }
  if (banner) {
    bnb_cb_log(bnb, "\n-------------------------END   ROOT OPTIMIZATION----------------------\n");
  }
  // The solver's print levels are the host's again after the root.
  if (m->SplexPam_) m->SplexPam_->lp_printlevel = saved_lp;
  if (m->NLPPam_) m->NLPPam_->nlp_printlevel = saved_nlp;
  return status;
}

enum class root_step { go_on, close };

void stop_reason_of(bnbdata *bnb, int err);
root_step root_links(bnbdata *bnb, int *err);
constexpr int kSourceRootCheck = 5;  // incumbent source: the root relaxation point

// A root step proved that no better point exists: the incumbent is optimal
// when there is one, else the model is infeasible; the search closes.
root_step settle_no_better(bnbdata *bnb) {
  if (bnb->bnb_status == BNB_INCUMBENT)
    settle_optimal(bnb);
  else
    settle_infeasible(bnb);
  bnb->stop_reason = STOP_DONE;
  return root_step::close;
}

// A root step closed the gap within the tolerance (the optimality test
// holds): the search ends as done. The global bound is raised to the
// incumbent (or to the cutoff objective) only when it already passes the
// cutoff; a bound short of it stays what the proof reached.
root_step settle_gap_closed(bnbdata *bnb) {
  const double s = bnb_sense(bnb);
  if (bnb->best_bound > bnb->cutoff) {
    if (bnb->bnb_status == BNB_INCUMBENT)
      bnb_update_global_bound(bnb, nullptr, 0, 0, -1, s * bnb->best_obj, -1.0);
    else if (bnb->usecutoffobj >= 1)
      bnb_update_global_bound(bnb, nullptr, 0, 0, -1,
                              std::fmax(bnb->best_bound, s * bnb->cutoffobj), -1.0);
  }
  bnb->stop_reason = STOP_DONE;
  return root_step::close;
}

// What the judgement of the root relaxation decides.
root_step after_root(bnbdata *bnb, int r, int *err) {
  if (r == ROOT_STOPPED) return root_step::close;
  if (r == ROOT_DECIDED || r == ROOT_FAILED) {
    if (*err) return root_step::close;
    if (bnb->bnb_status == BNB_INCUMBENT)
      settle_optimal(bnb);
    else if (bnb->bnb_status == BNB_INFEASIBLE)
      settle_infeasible(bnb);
    else if (r == ROOT_DECIDED) {
      // An integral root that does not beat the cutoff, and no incumbent:
      // no solution can be better, so the search is infeasible.
      settle_infeasible(bnb);
    }
    if (r == ROOT_DECIDED) bnb->stop_reason = STOP_DONE;
    return root_step::close;
  }
  if (r == ROOT_UNBOUNDED) {
    settle_unbounded_root(bnb);
    return root_step::close;
  }
  return root_step::go_on;
}

constexpr int kPumpMinInts = 6;        // the pump needs at least this many integer columns
constexpr double kPumpRelaxFactor = 200;  // the pump's stall limits: 200 relaxations' time and work

// The pump's time limit: a share of the MIP time limit (a half at the top,
// a quarter in a nested search) when one is set.
double pump_share(const bnbdata *bnb, double v) {
  if (!bnb->has_timlim) return v;
  const double part = bnb->timlim / (bnb->sub_level > 0 ? 4 : 2);
  return v < 0 ? part : std::fmin(part, v);
}

// The reference solve of the work measure as it was before the pumps.
void restore_refs(bnbdata *bnb, lt_time t, int sim, int ipm, double w) {
  bnb->max_lp_time = t, bnb->ref_iter_sim = sim, bnb->ref_iter_ipm = ipm, bnb->ref_work = w;
}

// The root relaxation point lies outside the working bounds of a column.
bool point_outside_bounds(const bnbdata *bnb) {
  const double *x = bnb->relax.x;
  if (!x) return false;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (x[j] < bnb->lb[j] - bnb->feas_tol || x[j] > bnb->ub[j] + bnb->feas_tol) return true;
  return false;
}

// A gap an incumbent closed ends the search: the incumbent is optimal.
bool incumbent_closes_gap(bnbdata *bnb) {
  if (!bnb_check_if_opt(bnb)) return false;
  if (bnb->bnb_status == BNB_INCUMBENT) settle_optimal(bnb);
  bnb->stop_reason = STOP_DONE;
  return true;
}

bool nonlinear_model(const bnbdata *bnb) { return bnb->is_nlp || bnb->lp.is_nonlinear; }

// The model's nonlinear part is quadratic or conic alone: quadratic terms or
// cones, and neither general nonlinear terms nor instruction lists.
bool quadratic_or_conic(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  const bool quadratic = bnb->lp.nqc > 0 || m->nqcrows > 0;
  const bool conic = m->ncones > 0 || bnb->lp.nconemem > 0 || bnb->lp.nposdmem > 0;
  return (quadratic || conic) && m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0 &&
         !m->has_instructions;
}

// The models the root pump block works on: linear ones, and quadratic or
// conic ones that the model's convexity setting declares convex.
bool pump_block_model(const bnbdata *bnb) {
  if (!nonlinear_model(bnb)) return true;
  const BandBPam *p = bnb->model->BandBPam_;
  return p && p->nlp_convex != 0 && quadratic_or_conic(bnb);
}

// The pump-style heuristics of the first run. A linear model: the
// coefficient-change pump for big-M models, else the bound-change pump for
// general-integer models, else the replaced-objective heuristic. A model
// with cones whose semi-continuous links cover half of its integer columns
// or more: the replaced-objective heuristic alone; any other nonlinear
// model has none and goes to the pump itself.
int first_pump_run(bnbdata *bnb, int *coef_ran, double limit, double stall_time,
                   double work_limit, double stall_work) {
  int herr = 0, started = 0;
  if (nonlinear_model(bnb)) {
    if (bnb->model->ncones <= 0 || 2 * bnb->sclist.count < bnb->ip.nint) return 0;
    return bnb_fake_obj_heu(bnb, &herr, 1, 0, limit, stall_time, work_limit, stall_work);
  }
  int err = bnb_coef_change_fp_heu(bnb, &herr, limit, coef_ran);
  if (!err && !*coef_ran) err = bnb_gint_bound_change_fp_heu(bnb, &herr, limit, &started);
  if (!err && !*coef_ran && !started)
    err = bnb_fake_obj_heu(bnb, &herr, 1, 0, limit, stall_time, work_limit, stall_work);
  return err;
}

// The feasibility pump at the root of a linear model, or of a quadratic or
// conic one declared convex. The pump gives the model back its objective,
// cuts and basis, and the root snapshot stays the root's; the top is solved
// again only where the block moved it.
root_step root_pump(bnbdata *bnb, int *err) {
  if (bnb->ip.nint < kPumpMinInts || bnb->fp_mode == 0 || !pump_block_model(bnb))
    return root_step::go_on;
  double gap, left;
  const lt_time max_lp_time = bnb->max_lp_time;
  const int ref_sim = bnb->ref_iter_sim, ref_ipm = bnb->ref_iter_ipm;
  const double ref_work = bnb->ref_work;
  const bool by_time = !(bnb->general_mode & 0x2);
  const double limit = by_time ? pump_share(bnb, bnb->fp_timlim) : -1.0;
  // The pumps' work budget, in the weighted iterations of the work measure:
  // the pump time setting itself, or its share of the MIP time limit when
  // time events are off.
  const double work_limit = by_time ? bnb->fp_timlim : pump_share(bnb, bnb->fp_timlim);
  const double stall_time =
      by_time ? std::fmax(1.0, kPumpRelaxFactor * lt_get_dsec(max_lp_time)) : -1.0;
  const double stall_work = std::fmax(1.0, kPumpRelaxFactor * ref_work);
  const bool log = bnb->model->BandBPam_ && bnb->model->BandBPam_->mip_printlevel >= 7;
  // The pump-style heuristics first, then the pump.
  if (log) bnb_cb_log(bnb, "\nStarted FP (time_limit:%.2f)..", limit);
  int coef_ran = 0;
  const int found0 = bnb->root_incumbents;
  const double cutoff0 = bnb->cutoff;
  *err = first_pump_run(bnb, &coef_ran, limit, stall_time, work_limit, stall_work);
  if (log)
    bnb_cb_log(bnb, "\nTerminated FP (best_obj:%g, best_bound:%g)..",
               bnb_sense(bnb) * bnb->best_obj, bnb->best_bound);
  // The second run only when the counts and the gap say it is worth it.
  const int found = bnb->root_incumbents - found0;
  // Solutions from the pump: a closed gap ends the search, a root point
  // that the new cutoff's fixings left outside its bounds has the top solved
  // again, and one probing pass (no lifting) works with the new cutoff
  // before the second pump.
  if (!*err && found > 0) {
    if (incumbent_closes_gap(bnb) ||
        (point_outside_bounds(bnb) && (do_top_optimize(bnb, err, bnb->msgbuf) || *err))) {
      restore_refs(bnb, max_lp_time, ref_sim, ref_ipm, ref_work);
      return root_step::close;
    }
    const int saved_tree = bnb->prelevel_tree;
    bnb->prelevel_tree &= ~TIGHT_LIFT;
    int e = 0;
    const int settled = do_probe_bound_loop(bnb, 0, 0, 0, &e, bnb->msgbuf);
    bnb->prelevel_tree = saved_tree;
    // Probing settled the problem (its status is set), or failed with e,
    // which ends the block below.
    if (settled && !e) {
      bnb->stop_reason = STOP_DONE;
      restore_refs(bnb, max_lp_time, ref_sim, ref_ipm, ref_work);
      return root_step::close;
    }
    if (settled) *err = e;
  }
  const bool fp2 =
      !*err && pump_fp2_worth(bnb, found, coef_ran) && !bnb_check_approx_opt(bnb, &gap, &left);
  int st = 0;
  if (fp2 && log) bnb_cb_log(bnb, "\nStarted FP2 (time_limit:%.2f)..", limit);
  const pump_fn pump = pump_choose(bnb);
  if (fp2)
    *err = pump(bnb, &st, nullptr, 0, 1, pump_fp2_wide(bnb, found), limit, stall_time, work_limit,
                stall_work, pump_fp2_cut_mode(bnb, found, coef_ran), 0, nullptr, 1, nullptr);
  if (fp2 && log)
    bnb_cb_log(bnb, "\nTerminated FP2 (best_obj:%g, best_bound:%g)..",
               bnb_sense(bnb) * bnb->best_obj, bnb->best_bound);
  restore_refs(bnb, max_lp_time, ref_sim, ref_ipm, ref_work);
  if (*err) {
    if (*err == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
    if (*err == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
    return root_step::close;
  }
  // The top again when the root point left its bounds or the block
  // improved the cutoff; a closed gap ends the search before and after.
  if (incumbent_closes_gap(bnb)) return root_step::close;
  if (point_outside_bounds(bnb) || bnb->cutoff < cutoff0) {
    if (do_top_optimize(bnb, err, bnb->msgbuf) || *err) return root_step::close;
    if (incumbent_closes_gap(bnb)) return root_step::close;
  }
  return root_step::go_on;
}

// Whether the model is one that the structure heuristics or the nonlinear
// and global solvers built themselves (they do not start the heuristics
// again on it).
bool derived_model(const bnbdata *bnb) {
  const SplexPam *p = bnb->model->SplexPam_;
  return p && (p->derivedMIP || p->inNLPsub || p->inBNP);
}

// The rounding dispatcher on a fractional root point, with its largest
// effort, once the root relaxation is solved to optimality (heuristic
// levels 1 and up); a point it finds that closes the gap ends the search.
root_step root_point_rounding(bnbdata *bnb, int status, int *err) {
  constexpr int kRootRoundEffort = 100;  // the dispatcher's limit of hard rows
  constexpr int kRootRoundCaller = -6;   // its caller code at the root
  if (bnb->heulevel < 1 || (status != RLX_OPTIMAL && status != RLX_BASIC_OPTIMAL) ||
      !bnb->relax.x)
    return root_step::go_on;
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int nfrac = ipdata_x_vio_list(&bnb->ip, bnb->relax.x, list.data(), &nsecond, &nfixfrac, 0,
                                      bnb->inttol, bnb->relinttol);
  if (nfrac <= 0) return root_step::go_on;
  int found = 0;
  *err = bnb_round_relaxation(bnb, bnb->relax.x, nullptr, bnb->relax.obj, list.data(), nfrac,
                              kRootRoundEffort, kRootRoundCaller, &found);
  if (*err) {
    stop_reason_of(bnb, *err);
    return root_step::close;
  }
  return found && incumbent_closes_gap(bnb) ? root_step::close : root_step::go_on;
}

// The structure heuristics, the rounding of the root point and the GUB-row
// dive.
root_step structure_tries(bnbdata *bnb, int status, int *err) {
  if (!bnb->nested && !bnb->lp.is_nonlinear && !derived_model(bnb)) {
    int rc = bnb->try_bnp ? bnb_try_bnp(bnb) : 0;
    if (rc != ZQERR_USER_INTERRUPT && rc != ZQERR_TIME_LIMIT) rc = bnb_block_relax_fix_heu(bnb);
    if (rc == ZQERR_USER_INTERRUPT || rc == ZQERR_TIME_LIMIT) {
      bnb->stop_reason = rc == ZQERR_USER_INTERRUPT ? STOP_INTERRUPT : STOP_TIME;
      *err = rc;
      return root_step::close;
    }
  }
  if (!bnb->nested && !derived_model(bnb)) {
    int st = 0;
    zero_point_try(bnb, &st);
    if (!st) st = nonlinear_obj_linear_constraint_heu(bnb);
    if (st == ZQERR_USER_INTERRUPT || st == ZQERR_TIME_LIMIT) {
      bnb->stop_reason = st == ZQERR_USER_INTERRUPT ? STOP_INTERRUPT : STOP_TIME;
      *err = st;
      return root_step::close;
    }
  }
  if (bnb_check_if_opt(bnb)) return settle_no_better(bnb);
  if (root_point_rounding(bnb, status, err) == root_step::close) return root_step::close;
  const int row = bnb_find_gub_row_all_ints(bnb);
  if (row < 0) return root_step::go_on;
  bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
  int solved = 0;
  if ((*err = bnb_solve_use_gub_row(bnb, row, &solved))) return root_step::close;
  if (!solved) return root_step::go_on;
  if (bnb->bnb_status == BNB_INCUMBENT || bnb->bnb_status == BNB_OPTIMAL)
    bnb_update_global_bound(bnb, nullptr, 0, 0, -1, bnb_sense(bnb) * bnb->best_obj, -1.0);
  bnb->stop_reason = STOP_DONE;
  return root_step::close;
}

// Root tightening after the root relaxation: root data, bound tightening,
// the feasibility pump and probing with propagation. Bounds change through
// the tree's appliers and reach the model before the next solve.
root_step root_tightening(bnbdata *bnb, int *err) {
  bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
  const int tightened = bound_tighing(bnb, 0, 0);
  if (tightened < 0) {
    return settle_no_better(bnb);
  }
  // The root point left the tightened box: the top is solved again.
  if (tightened > 0 && point_outside_bounds(bnb) && do_top_optimize(bnb, err, bnb->msgbuf))
    return root_step::close;
  if (root_links(bnb, err) == root_step::close) return root_step::close;
  if (root_pump(bnb, err) == root_step::close) return root_step::close;
  int e = 0;
  if (do_probe_bound_loop(bnb, 3, 1, 0, &e, bnb->msgbuf)) {
    // Probing settled the problem (its status is set) or failed with e.
    *err = e;
    if (!e) bnb->stop_reason = STOP_DONE;
    return root_step::close;
  }
  return root_step::go_on;
}

// What an error of the root cut step does; true when it ends the search.
// Solution and branch limits end it as they are, an interrupt and the
// iteration limit with their stop reasons; any other error of a nested
// search stops it as a time limit would.
bool cut_step_ends(bnbdata *bnb, int *err) {
  switch (*err) {
    case 0:
      return false;
    case ZQERR_SOL_LIMIT:
    case ZQERR_BRANCH_LIMIT:
      return true;
    case ZQERR_USER_INTERRUPT:
      bnb->stop_reason = STOP_INTERRUPT;
      return true;
    case ZQERR_ITER_LIMIT:
      bnb->stop_reason = STOP_ITERATIONS;
      return true;
    default:
      if (bnb->sub_level > 0) *err = ZQERR_TIME_LIMIT;
      stop_reason_of(bnb, *err);
      return true;
  }
}

// Root cut rounds, skipped without cut level and heuristics, or
// when the cutoff objective already lies below the bound. A MIP block
// that the rounds left optimal or infeasible ends the search.
root_step root_cut_rounds(bnbdata *bnb, int *err) {
  const double s = bnb_sense(bnb);
  if (bnb->cutlevel_top == 0 && bnb->heulevel < 1) return root_step::go_on;
  if (bnb->usecutoffobj && s * bnb->cutoffobj < bnb->best_bound && bnb->heulevel < 1)
    return root_step::go_on;
  int st = 0;
  // The MIP block tells whoever reads it during the rounds (a callback) that
  // the search is in its root cut phase.
  if (bnb->model->mipsol) bnb->model->mipsol->in_cut_phase = 1;
  *err = bnb_top_cuts_heu(bnb, &st);
  if (bnb->model->mipsol) bnb->model->mipsol->in_cut_phase = 0;
  if (!*err && (st == RLX_INFEASIBLE || st == RLX_CUTOFF)) {
    // The cuts settled the problem: no better point exists.
    return settle_no_better(bnb);
  }
  // The rounds' bound or their heuristics' incumbent closed the gap.
  if (!*err && bnb_check_if_opt(bnb)) return settle_gap_closed(bnb);
  ZQgetCutsInfo(bnb->model, &bnb->cuts_at_open, nullptr);
  if (cut_step_ends(bnb, err)) return root_step::close;
  const int mip_status = bnb->model->mipsol ? bnb->model->mipsol->MIPstatus : 0;
  if (mip_status == ZQ_STATUS_OPTIMAL || mip_status == ZQ_STATUS_INFEASIBLE) {
    bnb->stop_reason = STOP_DONE;
    return root_step::close;
  }
  return root_step::go_on;
}

// What a lift at the root ended with (rc its error, finished its verdict):
// true when the search ends there, *out then the step's answer.
bool lift_ended(bnbdata *bnb, int rc, int finished, root_step *out) {
  if (rc) {
    if (rc == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
    if (rc == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
    *out = root_step::close;
    return true;
  }
  if (finished == 1) {
    *out = settle_no_better(bnb);
    return true;
  }
  if (finished == 2 || bnb_check_if_opt(bnb)) {
    *out = settle_gap_closed(bnb);
    return true;
  }
  return false;
}

// The objective lift before the root cut rounds, only at the highest
// heuristic levels (top search, an incumbent to lift against). At the
// usual levels the lift runs once, in the root tightening passes
// (root_relift), in its first-call mode: a lift after the cut rounds
// followed at once by the repeat mode's longer rounds spent 28 of rout's
// 60 s on the same neighbourhoods.
constexpr int kFirstLiftLevel = 11;  // least heuristic level of the lift before the cut rounds

root_step root_lift(bnbdata *bnb, int *err) {
  if (bnb->heulevel < kFirstLiftLevel || bnb->sub_level > 0 || bnb->bnb_status != BNB_INCUMBENT)
    return root_step::go_on;
  int finished = 0;
  if (!bnb->nested) ++submip::runs().root_lifts_first;
  *err = submip::lift_at_root(bnb, &finished);
  root_step out = root_step::go_on;
  lift_ended(bnb, *err, finished, &out);
  return out;
}

// Gap closed by an incumbent (before and after the tree).
bool gap_closed(bnbdata *bnb) {
  if (bnb->bnb_status != BNB_INCUMBENT) return false;
  const double s = bnb_sense(bnb);
  const double b = bnb->sub_kind ? std::fmax(bnb->best_bound, bnb->parent_bound) : bnb->best_bound;
  const double lim = b + (std::fabs(b) + 1) * bnb->relopttol;
  return lim > s * bnb->best_obj || (bnb->usecutoffobj >= 2 && lim > s * bnb->cutoffobj);
}

// The root tightening passes after the cut rounds (the driver's first
// tightening runs before them): reduced-cost fixing first and again from
// the second pass on, probing with bound tightening and a re-solve
// (opt_and_bound_tigh), then the lift with time factor 1, then 3; a second
// pass only when the first improved the cutoff and the reduced-program test
// says no.
root_step root_relift(bnbdata *bnb, int *err) {
  constexpr int kLiftLevel = 2, kPasses = 2;
  constexpr int kTimeFactor[kPasses] = {1, 3};
  // Reduced-cost fixing with the bound the cut rounds left, in every
  // search; a negative answer means no better solution exists.
  if ((bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj) &&
      bnb_rec_cost_fixing_ini(bnb, 1, nullptr) < 0)
    return settle_no_better(bnb);
  if (!top(bnb)) return root_step::go_on;
  int probe_pass = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const bool bounded = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj;
    if (pass > 0 && bounded && bnb_rec_cost_fixing_ini(bnb, 1, nullptr) < 0)
      return settle_no_better(bnb);
    const double cutoff0 = bnb->cutoff;
    if (bnb->root_retighten && opt_and_bound_tigh(bnb, &probe_pass, 0, err, bnb->msgbuf)) {
      // An optimal root point, or a re-solve that raised the bound to the
      // incumbent, decides the search; a failed re-solve leaves it open.
      if (!*err && (bnb->bnb_status == BNB_OPTIMAL || gap_closed(bnb)))
        bnb->stop_reason = STOP_DONE;
      return root_step::close;
    }
    if (*err) return root_step::close;
    if (bnb->heulevel >= kLiftLevel && bnb->sub_level == 0 &&
        bnb->bnb_status == BNB_INCUMBENT && (pass == 0 || !bnb->is_transport)) {
      int finished = 0;
      // The repeat mode (longer later rounds) once a lift ran at this root.
      const int repeat = pass > 0 || bnb->heulevel >= kFirstLiftLevel ? 1 : 0;
      if (!bnb->nested) ++submip::runs().root_lifts_tightening;
      *err = submip::lift_at_root(bnb, &finished, kTimeFactor[pass], repeat);
      root_step out = root_step::go_on;
      if (lift_ended(bnb, *err, finished, &out)) return out;
    }
    if (!(bnb->cutoff < cutoff0) || bnb_use_reduced_prg(bnb, 0)) break;
  }
  return root_step::go_on;
}

// The linking columns of a single-tree search, looked for once before the
// root relaxation: the record keeps them for the root's enumeration over
// them and for the linking-column heuristic, and the enumeration flag says
// whether the parts they leave are easy.
void find_linking_columns(bnbdata *bnb) {
  if (bnb->ntrees != 0 || bnb->nlink != 0) return;
  bnb_find_linking_columns_solve(bnb);
}

// The linking columns at the root, after its bound tightening. Few of
// them, found by the binary stage or all binary: the enumeration over them
// (fewer still below the top search), a finished enumeration settling the
// search. A top search gives the linking-column heuristic the splitting
// dense columns of other kinds, up to 29 of them, and a list too long for
// an enumeration over hard parts.
root_step root_links(bnbdata *bnb, int *err) {
  constexpr int kListMax = 21, kHeuMax = 30, kTopMax = 15, kNestedMax = 6, kNestedMaxEnum = 10;
  constexpr uint32_t kSplits = 0x2, kAllBinary = 0x10;
  constexpr double kEnumAllowance = 600;
  const int k = bnb->nlink;
  if (k < 1 || !bnb->link_cols) return root_step::go_on;
  const bool is_top = top(bnb);
  bool heuristic = k < kHeuMax;
  if (k < kListMax && (bnb->link_flags == 0 || (bnb->link_flags & kAllBinary))) {
    if (!is_top && (k >= kNestedMaxEnum || (bnb->link_split_easy == 0 && k >= kNestedMax)))
      return root_step::go_on;
    heuristic = is_top && bnb->link_split_easy == 0 && k >= kTopMax;
    if (!heuristic) {
      const double tl = bnb->has_timlim ? bnb->timlim : -1.0;
      const double lim = bnb->link_split_easy ? tl : bnb_cal_time_limit(bnb, tl, kEnumAllowance);
      const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
      std::vector<int> iw(static_cast<size_t>(n + m + nint) + 1);
      std::vector<double> dw(static_cast<size_t>(n + std::max(m, 2 * nint)) + 1);
      int found = 0;
      *err = bnb_simple_enumerator_list(bnb, k, bnb->link_cols, bnb->relax.x, nullptr, &found,
                                        lim, iw.data(), dw.data(), static_cast<int>(iw.size()),
                                        static_cast<int>(dw.size()), 0);
      if (*err == ZQERR_TIME_LIMIT && lim != tl) *err = 0;  // only the enumeration's own allowance
      if (*err) {
        stop_reason_of(bnb, *err);
        return root_step::close;
      }
      return found == 1 ? settle_no_better(bnb) : root_step::go_on;
    }
  }
  if (!heuristic || !is_top || !(bnb->link_flags & kSplits) || !bnb->relax.x)
    return root_step::go_on;
  int improved = 0;
  if ((*err = bnb_link_col_heu(bnb, bnb->relax.x, &improved,
                               bnb->has_timlim ? bnb->timlim : -1.0))) {
    stop_reason_of(bnb, *err);
    return root_step::close;
  }
  return root_step::go_on;
}

// The root's last tests, tries and cut rounds before the tree opens.
root_step before_tree(bnbdata *bnb, int *err) {
  const double s = bnb_sense(bnb);
  const double b = bnb->sub_kind ? std::fmax(bnb->best_bound, bnb->parent_bound) : bnb->best_bound;
  // The root point's integral block parts are filed before the trees open
  // (nothing happens outside block mode).
  if (bnb->relax.x) {
    int st = 0;
    bnb_check_sol_indep(bnb, bnb->relax.x, nullptr, kSourceRootCheck, 1, &st,
                        bnb->has_timlim ? bnb->timlim : -1.0, 1);
    if (st) {
      *err = st;
      stop_reason_of(bnb, st);
      return root_step::close;
    }
  }
  if (bnb->usecutoffobj >= 1 && s * bnb->cutoffobj < b + (std::fabs(b) + 0.01) * bnb->relopttol) {
    if (bnb->bnb_status != BNB_INCUMBENT) settle_infeasible(bnb);
    bnb->stop_reason = STOP_DONE;
    return root_step::close;
  }
  if (bnb->usecutoffobj == 0 && bnb->bnb_status != BNB_INCUMBENT && bnb->solvertype == 0 &&
      try_enumerator_to_get_mip(bnb, err))
    return root_step::close;
  keep_relax_duals(bnb);
  if (bnb->branch_limit == 0) {
    *err = ZQERR_BRANCH_LIMIT;
    return root_step::close;
  }
  bnb_cut_levels_by_size(bnb);
  if (root_lift(bnb, err) == root_step::close) return root_step::close;
  if (root_cut_rounds(bnb, err) == root_step::close) return root_step::close;
  double gap, left;
  const int a = bnb_check_approx_opt(bnb, &gap, &left);
  if (a == 3) {
    bnb->stop_reason = STOP_TIME, bnb->has_incumbent = 2, *err = ZQERR_TIME_LIMIT;
    return root_step::close;
  }
  if (a != 0) {
    if (bnb->printlevel >= 2) bnb_cb_log(bnb, "\nUser optimality tolerance satisfied.");
    settle_by_tolerance(bnb);
    return root_step::close;
  }
  find_BCOVERS(bnb);
  return root_step::go_on;
}

int run_tree(bnbdata *bnb, int mode, int *err) {
  if ((*err = bnb_init_loop(bnb, 0))) return 1;
  bnb_init_Pseudo_cost(bnb);
  if (gap_closed(bnb)) {
    bnb->stop_reason = STOP_DONE;
    return 1;
  }
  // The block search keeps the remaining problem in its own trees.
  if (!bnb_block_mode_active(bnb) && bnb_use_reduced_prg(bnb, 0)) {
    // The remaining problem goes to a nested search; one that ends settles
    // it, one stopped early leaves its bound and the tree goes on.
    int finished = 0;
    if ((*err = submip::bnb_solve_reduced_problem(bnb, &finished))) {
      if (*err == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
      return 1;
    }
    if (finished || gap_closed(bnb)) {
      bnb->stop_reason = STOP_DONE;
      return 1;
    }
  }
  const double loop_timlim = bnb->has_timlim ? bnb->timlim : -1.0;
  if (bnb->model->BandBPam_ && bnb->model->BandBPam_->mip_printlevel >= 7)
    bnb_cb_log(bnb, "\nStarted %s B&B search", bnb->nested ? "sub" : "master");
  // Two or more MIP threads: the node loop runs in parallel rounds.
  *err = bnb_para_wanted(bnb) ? bnb_loop_para(bnb, mode, 0, loop_timlim)
                              : bnb_loop(bnb, mode, 0, loop_timlim);
  if (bnb->model->BandBPam_ && bnb->model->BandBPam_->mip_printlevel >= 7)
    bnb_cb_log(bnb, "\nTerminated %s B&B search", bnb->nested ? "sub" : "master");
  bnb_improve_after_tree(bnb);
  if (!*err && gap_closed(bnb)) bnb->stop_reason = STOP_DONE;
  return 0;
}

// The closing status: what a finished search settles.
void settle_status(bnbdata *bnb) {
  const double s = bnb_sense(bnb);
  if (bnb->stop_reason == STOP_DONE && bnb->nint_at_start > 0) {
    if (bnb->bnb_status == BNB_INCUMBENT)
      bnb->bnb_status = BNB_OPTIMAL, set_mip_status(bnb, ZQ_STATUS_OPTIMAL);
    else if (bnb->bnb_status == BNB_UNBOUNDED)
      set_mip_status(bnb, ZQ_STATUS_UNBOUNDED);
    else if (bnb->bnb_status == BNB_NO_RESULT || bnb->bnb_status == BNB_INFEASIBLE)
      bnb->bnb_status = BNB_INFEASIBLE, set_mip_status(bnb, ZQ_STATUS_INFEASIBLE);
  }
  if (bnb->nint_at_start > 0 && bnb->bnb_status >= BNB_INCUMBENT &&
      bnb->bnb_status <= BNB_TOL_MET) {
    if (bnb->best_bound >= s * bnb->best_obj - bnb->zero_tol * (std::fabs(bnb->best_obj) + 1) ||
        bnb->bnb_status == BNB_OPTIMAL) {
      bnb->best_bound = s * mip_obj(bnb);
      bnb_set_bestbound(bnb, mip_obj(bnb));
    } else {
      bnb_set_bestbound(bnb, s * bnb->best_bound);
    }
  }
  if (bnb->bnb_status == BNB_INFEASIBLE && bnb->usecutoffobj >= 2) {
    bnb->best_bound = s * mip_obj(bnb);
    bnb_set_bestbound(bnb, mip_obj(bnb));
  }
}

int closing(bnbdata *bnb, int err) {
  // A limit or an interrupt met by a root step that leaves the reason open.
  if (bnb->stop_reason == STOP_AT_ROOT && err == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
  if (bnb->stop_reason == STOP_AT_ROOT && err == ZQERR_USER_INTERRUPT)
    bnb->stop_reason = STOP_INTERRUPT;
  if (!err && top(bnb)) err = print_banner(bnb, 0, -1, -1.0);
  if (err == ZQERR_ITER_LIMIT || err == ZQERR_TIME_LIMIT || err == ZQERR_BRANCH_LIMIT) {
    double gap, left;
    const int a = bnb_check_approx_opt(bnb, &gap, &left);
    if (a == 1 || a == 2) err = 0, settle_by_tolerance(bnb);
  }
  if (!err) settle_status(bnb);
  lt_time now = lt_get_realtime();
  bnb->bb_time = lt_diff_time(&now, &bnb->start_time);
  // The cuts of the search leave the model with it.
  if (bnb->model->mip->cutpool) {
    cp_destroy(&bnb->model->mip->cutpool);
    ZQcompressModel(bnb->model);
  }
  tight_restore_row_types(bnb);  // rows the root pass made equalities
  restore_bounds(bnb);
  bnb_copy_counters(bnb);
  if (bnb->bnb_status == BNB_OPTIMAL && bnb->model->mipsol) bnb->model->mipsol->active_nodes = 0;
  bnb_block_mode_release(bnb);
  return err;
}

// Rounding without a relaxation on the search's own copies, before the root
// is solved (linear top-level searches that are not plain branch and
// bound): a point it delivers goes through the incumbent update. 0 or the
// update's status.
int root_rounding(bnbdata *bnb) {
  if (bnb->solvertype == 1 || bnb->lp.is_nonlinear || bnb->sub_level != 0 || bnb->nested) return 0;
  return bnb_round_without_lp(bnb, -1.0, 1);
}

bool mip_log(const bnbdata *bnb, int level) {
  return bnb->model->BandBPam_ && bnb->model->BandBPam_->mip_printlevel >= level;
}

void stop_reason_of(bnbdata *bnb, int err) {
  if (err == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
  if (err == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
}

// An enumeration that covered the whole model ends the search: optimal at
// its incumbent, else infeasible.
root_step settle_enumerated(bnbdata *bnb) {
  bnb->stop_reason = STOP_DONE;
  if (bnb->bnb_status == BNB_INCUMBENT)
    settle_optimal(bnb);
  else
    settle_infeasible(bnb);
  return root_step::close;
}

// The fast enumeration solver before the root relaxation, unless the
// search is plain branch and bound, the model has nonlinear parts or the
// general mode switches it off. Blocks it solves stay fixed (the integer
// list drops them); a settled model closes the search.
root_step root_fast_enum(bnbdata *bnb, int *err) {
  constexpr int kNoFastEnum = 0x40;  // general-mode bit: no fast enumeration
  constexpr int kFastEnumLog = 7;
  if (bnb->solvertype == 1 || bnb->lp.is_nonlinear || bnb->is_nlp || bnb->lp.nnlrow > 0 ||
      (bnb->general_mode & kNoFastEnum) || bnb->ip.nint == 0)
    return root_step::go_on;
  const bool log = mip_log(bnb, kFastEnumLog);
  const double tl = bnb->has_timlim ? bnb->timlim : -1.0;
  if (log) bnb_cb_log(bnb, "\nStarted fast enumeration solver, (time_lim:%g)", tl);
  fast_enum_outcome out;
  *err = bnb_zqlvdp(bnb, &out, tl);
  // Columns the enumeration fixed (or that were fixed before it) leave the
  // integer list.
  bool any_fixed = out.nfixed_int > 0;
  for (int j = 0; !any_fixed && bnb->lb && bnb->ub && j < bnb->lp.n; ++j)
    any_fixed = bnb->lb[j] == bnb->ub[j];
  // The rows are classified again over the box the enumeration left.
  if (any_fixed) {
    compress_int_vars(bnb);
    if (int rc = bnb_set_rowcla(bnb); rc && !*err) *err = rc;
  }
  if (log)
    bnb_cb_log(bnb, "\nTerminated fast enumeration solver, MIPstat:%d, err:%d", bnb->bnb_status,
               *err);
  if (*err) {
    stop_reason_of(bnb, *err);
    return root_step::close;
  }
  if (out.not_solved != 0) return root_step::go_on;
  return settle_enumerated(bnb);
}

// Enumeration only (solver type 2): the simple enumerator over the whole
// model settles it, or the search ends with "not supported".
root_step root_enum_only(bnbdata *bnb, int *err) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  std::vector<int> iw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  std::vector<double> dw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  int found = 0;
  *err = bnb_simple_enumerator(bnb, nullptr, nullptr, &found, iw.data(), dw.data(),
                               static_cast<int>(iw.size()), static_cast<int>(dw.size()), 0, 0,
                               nullptr, bnb->rhs, nullptr, nullptr);
  if (*err) {
    stop_reason_of(bnb, *err);
    return root_step::close;
  }
  if (found != 1) {
    *err = ZQERR_NOT_SUPPORTED;
    return root_step::close;
  }
  return settle_enumerated(bnb);
}

}  // namespace

int bnb_round_without_lp(bnbdata *bnb, double time_limit, int print) {
  ZQmodel *model = bnb->model;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (!bnb->lb || !bnb->ub || !bnb->rhs || !model->cost || n != model->nvars) return 0;
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> dwork(3 * nn + mm + nn / 2 + 2), sol(nn + 1);
  std::vector<int> iwork(4 * nn + 2 * std::max(nn, mm) + mm + 4), cols(nn + 1), rows(mm + 1);
  int use_cutoff = bnb->usecutoffobj;
  double cutoff = bnb->cutoffobj;
  const mip_round_call call{&bnb->lp, &bnb->ip, bnb->lb, bnb->ub, bnb->rhs, model->cost, time_limit,
                            model->BandBPam_, 0, model, &use_cutoff, &cutoff, bnb->start_time, 0,
                            cols.data(), rows.data(), dwork.data(), iwork.data(),
                            static_cast<int>(dwork.size()), static_cast<int>(iwork.size())};
  mip_round_buffer out;
  out.x = sol.data();
  mip_try_get_round_mip_solution_ext(&call, &out);
  if (!out.found) return 0;
  constexpr int kSourcePresolveRounding = 4;  // incumbent source: rounding without a relaxation
  int st = 0;
  bnb_update_ipsol(bnb, sol.data(), -1, print, 0, out.obj, -1.0, &st, kSourcePresolveRounding);
  return st;
}

// The cut levels the root rounds and the tree start with: a model of five
// binaries or fewer has no cuts (and below five only the lightest
// heuristics); flow covers are left out when some row's coefficients span
// more than seven orders of magnitude.
constexpr int kFewBinaries = 5;           // binaries at most: no cuts
constexpr double kFlowCoverRatio = 1e7;   // a row's largest to smallest coefficient above it: no flow covers
constexpr int kCutLevelFlowCover = 0x4;   // the flow-cover bit of the cut levels

void bnb_cut_levels_by_size(bnbdata *bnb) {
  const int nint = bnb->ip.nint;
  if (nint <= kFewBinaries && bnb->ip.nbin == nint) {
    if (nint < kFewBinaries) bnb->heulevel = 1;
    bnb->cutlevel_top = bnb->cutlevel_tree = 0;
  }
  if (bnb->lp.ratio_max > kFlowCoverRatio) bnb->cutlevel_top &= ~kCutLevelFlowCover;
}

int bnb_solve(bnbdata *bnb, int mode) {
  if (!bnb || !bnb->model) return ZQERR_ILLEGAL_NULL_POINTER;
  int err = 0;
  bnb->nint_at_start = bnb->ip.nint;
  if (bnb->model->nnz > 0)
    if (int rc = bnb_initialize_symmetry(bnb)) return closing(bnb, rc);
  if (bnb->ip.nint > 0) {
    int perr = 0;
    if (bnb_round_int_bounds(bnb, &perr)) {
      bnb->stop_reason = STOP_DONE;
      settle_infeasible(bnb);
      return closing(bnb, 0);
    }
    if (perr) return closing(bnb, perr);
    // Row activity bounds and row classes over the rounded box: tree moves
    // keep the activity bounds current.
    if (int rc = bnb_set_rowcla(bnb)) return closing(bnb, rc);
    // The lock counts and the rounding levels (chain classes, rows that hold
    // at the point nearest zero, the cost list) the tightening below and the
    // steps before the root relaxation read; the set-up after the root
    // relaxation counts them again.
    if (int rc = bnb_count_locks(bnb)) return rc;
    find_level_round_vars(bnb);
    if (!bnb->nested)
      if (int rc = pure_IP_bound_tightening(bnb, bnb->iwork, bnb->iwork_len))
        return closing(bnb, rc);
    // The bounds the rows imply, before the root relaxation sees them.
    if (bound_tighing(bnb, 0, 0) < 0) {
      bnb->stop_reason = STOP_DONE;
      settle_infeasible(bnb);
      return closing(bnb, 0);
    }
  }
  bnb->stop_reason = STOP_AT_ROOT;
  if (bnb->ip.nint > 0)
    if (int rc = root_rounding(bnb)) {
      if (rc == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
      if (rc == ZQERR_TIME_LIMIT) bnb->stop_reason = STOP_TIME;
      return closing(bnb, rc);
    }
  if (root_fast_enum(bnb, &err) == root_step::close) return closing(bnb, err);
  if (bnb->solvertype != 1 && bnb->ip.nint > 0) find_linking_columns(bnb);
  if (bnb->solvertype == 2 && root_enum_only(bnb, &err) == root_step::close)
    return closing(bnb, err);
  const int status = solve_root(bnb);
  if (!bnb->lp.arow)
    if (int rc = restore_a(bnb)) {
      restore_bounds(bnb);
      return rc;
    }
  bnb->nrows_root = bnb->lp.m;
  const int r = check_lpstatus(bnb, status, 1, &err, bnb->msgbuf);
  if (after_root(bnb, r, &err) == root_step::close) return closing(bnb, err);
  if (incumbent_closes_gap(bnb)) return closing(bnb, err);
  if (bnb->ip.nint == 0) {
    // A model without integer columns is its relaxation.
    bnb->stop_reason = STOP_DONE;
    int st = 0;
    bnb_update_ipsol(bnb, bnb->relax.x, -1, 1, 0, bnb->relax.obj, -1.0, &st, 5);
    if (bnb->bnb_status == BNB_INCUMBENT) settle_optimal(bnb);
    return closing(bnb, st);
  }
  if (structure_tries(bnb, status, &err) == root_step::close) return closing(bnb, err);
  if (root_tightening(bnb, &err) == root_step::close) return closing(bnb, err);
  if (before_tree(bnb, &err) == root_step::close) return closing(bnb, err);
  if (root_relift(bnb, &err) == root_step::close) return closing(bnb, err);
  run_tree(bnb, mode, &err);
  return closing(bnb, err);
}

int bnb_solve_opt_only(bnbdata *bnb, int *status, const char *name) {
  if (!bnb || !bnb->model || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = bnb->model;
  bnb->stop_reason = STOP_AT_ROOT;
  bnb->start_state = START_NONE;
  const bool banner = m->cb_log && bnb->printlevel > 2;
  if (banner)
    bnb_cb_log(bnb, "\n-------------------------BEGIN  OPTIMIZATION (%s)----------------------\n",
               name ? name : "");
  bnb->lp_prelevel = 510;
  bnb_optimizeLP(bnb, status, 2, -BNB_INF, 0);
  bnb->lp_prelevel = 0;
  if (banner)
    bnb_cb_log(bnb, "\n-------------------------END    OPTIMIZATION (%s)----------------------\n",
               name ? name : "");
  return 0;
}
