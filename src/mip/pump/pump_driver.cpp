// The feasibility pump's driver, bnb_heu_feas_pump: starting from the
// relaxation point it alternates a rounding and its projection onto the
// relaxation until a projection is integer feasible or a limit ends the run.
// Set-up (census, weights, objective cut), up to two warm-up projections of
// the start point rounded down and up, the iterations (projection, stop
// tests, incumbent handling, steering, rounding with slack repair, measures,
// limits, rounding analysis), then the end phase: the general-integer loop
// where the run hands over, the clean-up that gives the model back its
// objective, cuts and basis on every way out, and the improvement of the
// incumbent with the integers fixed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_run.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kPoolSlotsMax = 500;      // slot capacity of the pool at most
constexpr int kGubDenseLimit = 100;     // slots and iterations when GUB rows dominate
constexpr int kConicLimit = 50;         // slots and iterations of a run on quadratic rows or cones
constexpr int kPoolEntriesPerInt = 100; // entry capacity per integer column
constexpr int kWarmups = 2;             // warm-up projections of a run that is not lock-free
constexpr int kStallRuns = 21;          // consecutive stalls that end a run
constexpr int kLogEvery = 10;           // iterations between progress lines
constexpr int kTightStartStop = 10;     // a tight start ends after this many iterations
constexpr double kIncStopCount = 50;    // incumbent-stop count when the solver decides
constexpr int kMaxHandledIncumbents = 10;  // an open iteration limit ends after more incumbents
constexpr int kSmallIntCount = 100;     // integer columns of a small model
constexpr int kShortStallLimit = 25;  // stall iteration limit of all-integer models the solver runs
constexpr double kSteeredOffset = 0.5;  // offset of a steered objective cut, share of the gap
constexpr int kPartialStartBits = 0x2 | 0x8;  // partial-solution levels that seed the rounding
constexpr int kColFlagSteered = 0x8000; // column flag that counts a general integer as steered
constexpr int kFpModeFree = -1;         // ZQ_IPARAM_MIP_FP_MODE: the solver decides
constexpr int kFpModeFirst = 2;         // ZQ_IPARAM_MIP_FP_MODE: until the first solution
constexpr int kPollLocation = 5;        // callback location of the run's time polls
constexpr int kNoTimeEvents = 0x2;      // ZQ_IPARAM_MIP_GENERAL_MODE: stalls counted in work, not time

// Whether `limit` seconds since the run's start are spent. The poll also
// hears a host's stop, which then ends the run as one (2023 in R.err).
bool run_limit_spent(pump_run &R, double limit) {
  const int t = pump_timelapsed(R, limit);
  if (t < 0) R.err = ZQERR_USER_INTERRUPT;
  return t != 0;
}

// ---- Set-up ---------------------------------------------------------------------

double relative_gap(const bnbdata *bnb) { return pump_relative_gap(bnb); }


bool alloc_run(pump_run &R) {
  const size_t n = static_cast<size_t>(R.n), ni = static_cast<size_t>(R.nint) + 1;
  R.xt.assign(ni, 0.0), R.xr.assign(ni, 0.0), R.cost.assign(n, 0.0), R.w.assign(n, 1.0);
  R.idx.resize(n), R.mask_v.assign(n + 1, 0), R.flips.assign(n, 0), R.counter.assign(n, 0);
  R.status.assign(ni, 0), R.work2.assign(2 * ni, 0), R.pairs.resize(ni);
  R.rm_list.assign(static_cast<size_t>(R.nrows) + 1, 0),
      R.rm_mark.assign(static_cast<size_t>(R.nrows) + 1, 0);
  R.rm = {0, R.rm_list.data(), R.rm_mark.data()};
  for (int j = 0; j < R.n; ++j) R.idx[static_cast<size_t>(j)] = j;
  R.c.assign(R.m->cost, R.m->cost + R.n);
  R.c0 = R.m->objconst;
  if (solution_initialize(&R.sol, R.n, R.m->ncons, 0, 0)) return false;
  R.sol_made = true;
  for (int j = 0; j < R.n; ++j) R.sol.x[j] = R.start[static_cast<size_t>(j)];
  return true;
}

int gub_row_count(const bnbdata *bnb) {
  int g = 0;
  for (int i = 0; i < bnb->lp.m; ++i) g += pump_gub_sign(bnb, i) != 0;
  return g;
}

bool gub_dense(const pump_run &R) { return 2 * gub_row_count(R.bnb) >= R.nrows && R.nrows > 0; }

int pool_slots(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  int slots = bnb->fp_itrlim < 0 ? kPoolSlotsMax : std::min(bnb->fp_itrlim + 1, kPoolSlotsMax);
  if (bnb->fp_mode != 2 && R.conic) slots = kConicLimit;
  else if (bnb->fp_mode != 2 && gub_dense(R)) slots = kGubDenseLimit;  // as asked, not as derived
  return slots;
}

// Columns whose only nonzero lies in a row of class 12.
bool single_in_class12_row(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  return c.e - c.b == 1 && c.idx[c.b] >= 0 && pump_rowclass(bnb, c.idx[c.b]) == 12;
}

// The settings of a lock-free run (every unfixed integer may move in a free
// direction): no warm-up, and when nearly every position is a lone entry of
// a class-12 row, a short stall allowance and a slowly decaying, heavy
// objective weight on larger models.
void lock_free_settings(pump_run &R, int outside12, int U) {
  R.warmups = 0;
  if (10 * outside12 >= U) return;
  const bool small = R.nint <= kSmallIntCount;
  R.stall_allow = small ? 50 : 5;
  if (!small) R.alpha = 0.999;
  R.decay = small ? 0.9 : 0.99;
}

// The census of the unfixed integer positions and the settings it steers.
void census(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  int U = 0, L = 0, S = 0, Gs = 0, outside12 = 0;
  R.G = R.B = 0;
  for (int p = 0; p < ip.nint; ++p) {
    if (pump_fixed_pos(bnb, p)) continue;
    const int j = ip.intlist[p];
    const int cls = pump_colclass(bnb, j);
    const bool flagged = bnb->lp.colflags && (bnb->lp.colflags[j] & kColFlagSteered);
    ++U;
    if (pump_binary_range(bnb, p)) ++R.B;
    else ++R.G, Gs += (pump_lock_free(cls) || flagged) ? 1 : 0;
    L += pump_lock_free(cls) ? 1 : 0;
    S += ((cls >= 12 && cls <= 15) || (cls >= 17 && cls <= 20)) ? 1 : 0;
    outside12 += single_in_class12_row(bnb, j) ? 0 : 1;
  }
  const bool closing = bnb->cutoff < 1e30 && relative_gap(bnb) < 0.1;
  const int mode = pump_mode(bnb);
  if (mode == -1 && bnb->pure_int && ((L == 0 && Gs == 0) || closing) && R.stall_itlim >= 0)
    R.stall_itlim = std::min(R.stall_itlim, kShortStallLimit);
  R.general_mode = R.G > 0 && R.G == Gs && R.G < U;
  R.lock_free = U > 0 && L == U;
  if (R.lock_free) {
    lock_free_settings(R, outside12, U);
  } else if (R.pass == 2) {
    R.alpha = 0.005;
  }
  if (mode == -1 && S + L == U && S == 0) R.alpha = 0.99, R.decay = 0.95;
  const bool zero_allow = R.cut_mode == 0 && R.list_count == 0;
  if (mode == 1 || (mode == -1 && !R.lock_free)) R.stall_allow = zero_allow ? 0 : 5;
}

// The host's partial MIP start on unfixed binary-range columns with bounds
// [0, 1], as value + 1 per column (0: no entry); empty when nothing applies.
void partial_start_map(pump_run &R) {
  const bnbdata *bnb = R.bnb;
  const ZQmodel *m = R.m;
  R.part_map.clear();
  if (bnb->bnb_status == BNB_INCUMBENT || !(bnb->use_partialsol_level & kPartialStartBits)) return;
  if (m->nmip_var_start_part <= 0 || !m->mip_var_start_part_idx || !m->mip_var_start_part_val)
    return;
  std::vector<int> map(static_cast<size_t>(R.n), 0);
  int entries = 0;
  for (int t = 0; t < m->nmip_var_start_part; ++t) {
    const int j = m->mip_var_start_part_idx[t];
    if (j < 0 || j >= R.n) continue;
    const int p = bnb->ip.intmap[j];
    if (p < 0 || bnb->ip.ilb[p] != 0 || bnb->ip.iub[p] != 1) continue;
    const double v = m->mip_var_start_part_val[t];
    if (!(v == 0.0 || v == 1.0)) continue;
    map[static_cast<size_t>(j)] = static_cast<int>(v) + 1;
    ++entries;
  }
  if (entries > 0) R.part_map.swap(map);
}

// Positions with an entry of the partial start take its value while no incumbent exists.
void apply_partial_start(pump_run &R) {
  if (R.part_map.empty() || R.bnb->bnb_status == BNB_INCUMBENT) return;
  const ipdata &ip = R.bnb->ip;
  for (int p = 0; p < ip.nint; ++p) {
    const int e = R.part_map[static_cast<size_t>(ip.intlist[p])];
    if (e > 0) R.xr[static_cast<size_t>(p)] = e - 1;
  }
}

double objective_normaliser(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  if (bnb->fp_projection == 1) {
    double q = 0;
    for (double v : R.c) q += v * v;
    return std::fmax(1.0, std::sqrt(q));
  }
  return std::fmax(1.0, std::fabs(bnb->relax.obj - bnb->lp.objconst));
}

void publish(pump_run &R, int iteration, double dist) {
  R.bnb->fp_distance = dist;
  R.m->mip->rs_mip_fp_count = iteration;
  R.m->mip->rs_mip_fp_value = dist;
}

// ---- Warm-up and restart rounding ------------------------------------------------

void restart_rounding(pump_run &R) {
  const int mode = R.warmups == 2 ? ROUND_DOWN : (R.warmups == 1 ? ROUND_UP : ROUND_NEAREST);
  bnb_round_x(R.bnb, R.start.data(), R.xt.data(), 0, mode, PUMP_HALF_START, nullptr, R.mask);
  R.F0 = calcul_sum_frac(R.bnb, R.start.data(), R.xt.data(), R.mask, 0);
  R.Fp = R.bestF_u = R.F2 = R.Fmin = R.Ftrack = R.F0;
  R.Ftrack_restart = false;
  R.F2_it = 0;
  R.last_impr = R.k;
  double a = 0, b = 0;
  store_solution(R.bnb, &R.pool, R.xt.data(), &a, &b, R.work2.data(), R.alpha, R.F0, 0);
  R.o = 0;
}

// A warm-up projection: keep the best one and round the start again.
void warmup_step(pump_run &R) {
  bnb_round_x(R.bnb, R.sol.x, R.xr.data(), 0, ROUND_NEAREST, PUMP_HALF_ITER, nullptr, R.mask);
  const double F = calcul_sum_frac(R.bnb, R.sol.x, R.xr.data(), R.mask, 0);
  if (R.warm.empty() || F < R.warm_F) R.warm.assign(R.sol.x, R.sol.x + R.n), R.warm_F = F;
  if (R.warmups == 2 && F < 0.75 * R.F0) R.alpha *= R.decay;
  --R.warmups;
  restart_rounding(R);
}

// ---- Incumbent found ------------------------------------------------------------

// With a row list the run goes on past a found point: the point is cut off
// (a contra cut in the general mode, else the no-good cut).
int cut_off_found_point(pump_run &R) {
  bnb_round_x(R.bnb, R.sol.x, R.xr.data(), 0, ROUND_NEAREST, PUMP_HALF_ITER, nullptr, R.mask);
  R.cut_mark = true;
  if (!R.general_mode) return pump_add_no_good_cut(R);
  const int active = R.contra;  // the cut that forbids the point is no contra cut of the run
  const int rc = pump_add_raised_contra(R, 1.0);
  R.contra = active;
  return rc;
}

pump_end incumbent_found(pump_run &R) {
  bnbdata *bnb = R.bnb;
  pump_incumbent_trackers(R);
  if (pump_step_gap_closing(bnb)) R.alpha = 0;
  if (R.warmups > 0) R.stall_allow = std::max(R.stall_allow, 2);
  if (R.stall_allow > 0 && bnb->best_obj != R.inc0) R.stall_allow = std::min(R.stall_allow + 1, 5);
  R.warm.clear();
  if (int rc = pump_update_obj_cut(R)) return R.err = rc, pump_end::stop;
  R.inc_mark = true;
  R.u = R.k;
  if (R.pass == 2 && R.h == 0 && !R.lock_free) R.alpha = (R.alpha + bnb->fp_weight) / 2;
  ++R.h;
  if (R.list_count != 0 && R.o == PROJ_INTEGRAL) {
    if (int rc = cut_off_found_point(R)) return R.err = rc, pump_end::stop;
  } else if (R.contra >= 0) {
    ZQunsetCutsActive(R.m, 1, &R.contra);
    R.contra = -1;
  }
  if (R.o == PROJ_INTEGRAL) std::fill(R.w.begin(), R.w.end(), 1.0);
  if (run_rc_fixing(bnb, &R.pool, R.c.data()) < 0) return pump_end::stop;
  if (!R.lock_free && R.k > 9 && pump_mode(bnb) != 2 && bnb_use_reduced_prg(bnb, 0))
    return R.handovers > 0 ? pump_end::handover : pump_end::stop;
  R.warmups = 0;
  return pump_end::go_on;
}

// ---- Stop tests --------------------------------------------------------------------

bool gap_closed(bnbdata *bnb) {
  double gap = 0, left = 0;
  return bnb_check_approx_opt(bnb, &gap, &left) != 0;
}

bool stop_after_projection(pump_run &R, int dual_warn) {
  const bnbdata *bnb = R.bnb;
  const bool same = bnb->best_obj == R.inc0;
  if (R.o > 0 && R.no_objcut && same) return true;
  if (R.o > 0 && R.o == PROJ_INTEGRAL && R.k - R.u > 5 && same && R.k > 9 && R.warmups == 0 &&
      ((bnb->obj_unit <= 0 && R.rho == 0) || R.stall_allow != 0))
    return true;
  if (R.o == 0 && R.h > 0) {
    if (pump_mode(bnb) == 1) return true;
    if (pump_mode(bnb) != 2 && R.conic && R.k - R.u > 3) return true;
    if (pump_mode(bnb) != 2 && R.k - R.u > 15 && R.lock_free && R.nrows < 2 * gub_row_count(bnb))
      return true;
  }
  if (R.o == 0 && same && R.stall_allow < R.k - R.u && R.cut_mode != 0 && R.h > 4) return true;
  return gap_closed(R.bnb) || (dual_warn && relative_gap(bnb) < 0.1);
}

// A lock-free run over GUB-dense rows that found incumbents but none for a
// while keeps its objective cut half the gap below the cutoff from now on.
void steer_fixed_offset(pump_run &R) {
  const bnbdata *bnb = R.bnb;
  const double gap = std::fabs(bnb->cutoff - bnb->best_bound);
  if (R.h == 0 || pump_mode(bnb) == 2 || R.k - R.u <= 7 || !R.lock_free ||
      R.nrows >= 2 * gub_row_count(bnb) || R.rho2 >= 0.4 || !(gap > 10))
    return;
  R.rho2 = kSteeredOffset;
  R.fixed_offset = true;
  pump_lower_obj_cut(
      R, bnb->cutoff - pump_sense(bnb) * bnb->lp.objconst - std::fmax(1e-6, gap) * kSteeredOffset);
}

// Stops of the steering after a projection (no cut filed, long without an incumbent).
bool steering_stop(pump_run &R) {
  const bnbdata *bnb = R.bnb;
  steer_fixed_offset(R);
  if (bnb->fp_projection == 0)
    R.nu = std::fmax(1.0, std::fabs(cal_objval(bnb, R.c.data(), R.sol.x) - bnb->lp.objconst));
  const int lag = pump_mode(bnb) == 2 ? 15 : 8;
  if (R.cut_mark || R.k - R.u <= lag) return false;
  if (R.u >= 0 && R.stall_allow < R.k - R.u && (R.F > 1.1 * R.bestF_u || R.stall_allow == 0))
    return true;
  if (R.u == -2 && R.k > kTightStartStop) return true;
  if (R.inc_stop > 0 && bnb->bnb_status == BNB_INCUMBENT && R.Fmin >= 1 && R.k >= R.inc_stop) return true;
  const int since = R.k - R.last_impr;
  if (R.pass == 2 && ((bnb->bnb_status != BNB_INCUMBENT && since > 99) || (bnb->bnb_status == BNB_INCUMBENT && since > 50)))
    return true;
  return R.pass == 1 && !R.lock_free && bnb->bnb_status == BNB_INCUMBENT && since > 100;
}

// Limits after the measures; the result ends the run when not go_on.
pump_end limits(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const bool same = bnb->best_obj == R.inc_start;
  if (R.k > R.stall_itlim && same) return pump_end::stop;
  if (same || (!R.lock_free && pump_mode(bnb) < 2)) {
    const bool by_work = (bnb->general_mode & kNoTimeEvents) != 0;
    if (!by_work && R.stall_time >= 0 && run_limit_spent(R, R.stall_time)) return pump_end::stop;
    if (by_work && R.stall_work >= 0 && pump_work_now(bnb) - R.work0 > R.stall_work)
      return pump_end::stop;
  }
  const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1.0);
  if (t < 0) return R.err = ZQERR_USER_INTERRUPT, pump_end::stop;
  if (t > 0) return R.err = ZQERR_TIME_LIMIT, pump_end::stop;
  if (pump_mode(bnb) < 2 && R.h == 0 && R.k > 49 && R.F > 1 && 2 * std::fmin(R.F, R.bestF_u) > R.F0)
    return pump_end::stop;
  if (R.k % kLogEvery == 0) {
    const int rc = print_banner(bnb, 0, -1, bnb->has_timlim ? bnb->timlim : -1.0);
    if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT)
      return R.err = rc, pump_end::stop;
  }
  return pump_end::go_on;
}

// ---- One iteration ------------------------------------------------------------------

void measures(pump_run &R) {
  bnbdata *bnb = R.bnb;
  R.F = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 0);
  R.Fmin = std::fmin(R.Fmin, R.F);
  if (R.Fp < R.F || (R.k > 10 && R.pass == 2 && bnb->cutoff >= 1e30)) R.alpha *= R.decay;
  if (R.F >= 0.9 * R.Fp && R.F > 1e-4) R.alpha *= R.decay;
  pump_track_improvement(R);
  if (!R.warm.empty()) {
    if (R.F > 3 * R.warm_F && R.F > 1) {
      std::copy(R.warm.begin(), R.warm.end(), R.sol.x);
      bnb_round_x(bnb, R.sol.x, R.xr.data(), 0, ROUND_NEAREST, PUMP_HALF_ITER, nullptr, R.mask);
      R.F = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 0);
    }
    R.warm.clear();
  }
  publish(R, R.k, R.F);
}

void trackers(pump_run &R, bool prev_inc) {
  if (prev_inc || R.F < R.bestF_u - 1e-5) R.bestF_u = R.F, R.bestF_u_it = R.k;
  if (prev_inc || R.F < R.F2 - 1e-5) R.F2 = R.F, R.F2_it = R.k;
}

// Rounding with the slack repair. A repaired incumbent sets o to 2.
int round_and_repair(pump_run &R) {
  bnbdata *bnb = R.bnb;
  bnb_round_x(bnb, R.sol.x, R.xr.data(), 0, ROUND_NEAREST, PUMP_HALF_ITER, R.counter.data(),
              R.mask);
  if (R.inc_mark) return 0;
  std::vector<double> slacks(static_cast<size_t>(R.nrows) + 1), r(static_cast<size_t>(R.n) + 1);
  int accepted = 0, min_out = 0;
  const int rc = correct_ints_use_slacks_see_feas(bnb, R.sol.x, R.xr.data(), slacks.data(),
                                                  r.data(), R.n + R.nint + 1, R.c.data(), R.mask,
                                                  &accepted, &min_out, 0, R.w.data());
  if (accepted == 2) R.o = PROJ_INTEGRAL;
  else apply_partial_start(R);
  return rc;
}

// The projection, repeated once when plant-location cuts were filed.
int project_step(pump_run &R, int *dual_warn) {
  int rc = pump_project(R, 0);
  if (!rc && R.o == 0) {
    int err = 0;
    rc = check_for_adding_plant_loc_cuts(R.bnb, R.sol.x, &err, 0.25) > 0 && !err
             ? pump_project(R, 0)
             : err;
  }
  *dual_warn = R.dual_warn;
  return rc;
}

// A timed run keeps its model's MIP solution block showing the heuristic
// time it had at the run's start plus the time since the timed start.
void show_heu_time(const pump_run &R) {
  if (!R.m->mipsol) return;
  const lt_time now = lt_get_realtime(), from = R.since ? *R.since : R.t0;
  const lt_time span = lt_diff_time(&now, &from);
  R.m->mipsol->heu_time = lt_add_time(&R.shown0, &span);
}

// One iteration; the result ends the run unless go_on.
pump_end iteration(pump_run &R, bool prev_inc) {
  bnbdata *bnb = R.bnb;
  if (R.timed) show_heu_time(R);
  R.inc0 = bnb->best_obj;
  R.inc_mark = R.cut_mark = false;
  R.r = 0;
  for (;;) {
    // The run's own limit; the search's is tested after the measures, and
    // the projection itself stops at the run's end.
    if (R.time_limit >= 0 && run_limit_spent(R, R.time_limit)) return pump_end::stop;
    int dual_warn = 0;
    if ((R.err = project_step(R, &dual_warn))) return pump_end::stop;
    if (R.o < 0) return pump_end::stop;
    if (stop_after_projection(R, dual_warn)) return pump_end::stop;
    if (R.o < 1 && R.warmups > 0) {
      warmup_step(R);
      continue;
    }
    if (R.o >= 1) {
      const pump_end e = incumbent_found(R);
      if (e != pump_end::go_on) return e;
    }
    if (steering_stop(R)) return R.handovers > 0 ? pump_end::handover : pump_end::stop;
    if ((R.err = round_and_repair(R))) return pump_end::stop;
    if (R.o == PROJ_INTEGRAL && !R.inc_mark) {
      const pump_end e = incumbent_found(R);
      if (e != pump_end::go_on) return e;
    }
    measures(R);
    const pump_end lim = limits(R);
    if (lim != pump_end::go_on) return lim;
    trackers(R, prev_inc);
    bool reproject = false;
    const pump_end a = pump_analyse(R, &reproject);
    if (a != pump_end::go_on) return a;
    if (!reproject) break;
    ++R.r;
  }
  R.xt = R.xr;
  R.Fp = R.F;
  ++R.k;
  return pump_end::go_on;
}

void iterate(pump_run &R) {
  bool prev_inc = false;
  restart_rounding(R);
  for (;;) {
    R.end = iteration(R, prev_inc);
    if (R.end != pump_end::go_on) return;
    prev_inc = R.inc_mark;
    const bool more = R.k < R.itlim || (R.itlim < 0 && R.h <= kMaxHandledIncumbents);
    if (!more || R.s >= kStallRuns) {
      R.end = R.handovers > 0 ? pump_end::handover : pump_end::stop;
      return;
    }
  }
}

// ---- End of the run -----------------------------------------------------------------

void cleanup(pump_run &R) {
  bnbdata *bnb = R.bnb;
  std::free(R.hints);
  R.hints = nullptr;
  bnb->fp_active = 0;
  if (R.frozen) pump_thaw_positions(bnb, R.frozen_was), R.frozen = false;
  publish(R, 0, 0.0);
  if (R.pool_made) delete_store_sols(&R.pool);
  if (R.c.size() == static_cast<size_t>(R.n) && R.idx.size() == R.c.size())
    modify_obj(bnb, R.c.data(), R.idx.data(), R.c0);
  int ncuts = 0;
  ZQgetCutsInfo(R.m, &ncuts, nullptr);
  if (ncuts > R.ncuts0) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb, 0);
    std::vector<int> buf(static_cast<size_t>(ncuts - R.ncuts0) + 1);
    delete_cuts(&ctx, ncuts - R.ncuts0, buf.data());
  }
  if (R.basis_saved) ZQloadBasis(R.m, R.cbas.data(), R.rbas.data());
  bnb->start_state = R.basis_saved ? 1 : 0;
  if (R.sol_made) solution_unload(&R.sol), R.sol_made = false;
}

int final_improvement(pump_run &R, int list_count) {
  bnbdata *bnb = R.bnb;
  if (list_count != 0 || R.err || gap_closed(bnb) || bnb->bnb_status != BNB_INCUMBENT || !bnb->inc_x)
    return R.err;
  int found = 0;
  std::vector<double> inc(bnb->inc_x, bnb->inc_x + R.n);
  R.err = bnb_try_round_int_solution(bnb, inc.data(), &found, bnb->dwork, bnb->iwork,
                                     bnb->dwork_len, bnb->best_obj, bnb->iwork_len, PUMP_SOURCE);
  if (R.err || R.conic) return R.err;
  int flag = 0;
  return bnb_fixe_ints_opt(bnb, 1, &flag, bnb->iwork, bnb->dwork, bnb->iwork_len, R.time_limit,
                           pump_work_now(bnb), R.work_limit, bnb->dwork_len);
}

bool set_up(pump_run &R, const double *start, bool start_given) {
  bnbdata *bnb = R.bnb;
  R.start.assign(start, start + R.n);
  R.mask = nullptr;
  R.hints = nullptr;
  R.contra = -1, R.u = -1, R.last_perturb = -1, R.warmups = kWarmups;
  R.alpha = bnb->fp_weight, R.decay = 0.9;
  R.rho = R.rho2 = std::fmax(bnb->relopttol, 0.01);
  if (pump_mode(bnb) != 2 && (R.pass == 2 || R.wide == 0)) R.rho = 0;
  R.inc_stop = pump_mode(bnb) == -1 ? static_cast<int>(kIncStopCount) : 0;
  R.stall_allow = 50;
  R.itlim = R.stall_itlim = bnb->fp_itrlim;
  R.oc = {-1, 1e30, 0};
  R.inc_start = bnb->best_obj;
  R.frozen = pump_freeze_positions(bnb, &R.frozen_was);
  if (!alloc_run(R)) return false;
  find_zero_weigth_cols_on_unit_eq_bin_rows(bnb, &R.hints, R.start.data());
  // The iteration cap of GUB-dense models stays unless mode 2 was asked for:
  // a model without an objective works as mode 2 but keeps the cap, so that a
  // pump that cannot find a point still leaves the search its time.
  if (bnb->fp_mode != 2 && R.conic) {
    R.itlim = kConicLimit;
  } else if (bnb->fp_mode != 2 && gub_dense(R)) {
    R.itlim = kGubDenseLimit;
    if (bnb->bnb_status != BNB_INCUMBENT) R.alpha = 0;
  }
  std::vector<int> iscr(static_cast<size_t>(R.n + 2 * R.nrows) + 1);
  std::vector<double> dscr(static_cast<size_t>(R.n + R.nrows) + 1);
  if (mark_int_which_is_imp_int(bnb, R.mask_v.data(), R.start.data(), iscr.data(), dscr.data(),
                                0) != 0)
    R.mask = R.mask_v.data();
  census(R);
  partial_start_map(R);
  R.nzr_mode = check_if_use_non_zero_rows(bnb);
  R.cbas.assign(static_cast<size_t>(R.n) + 1, 0);
  R.rbas.assign(static_cast<size_t>(R.m->ncons + R.ncuts0) + 1, 0);
  // A nonlinear model keeps no basis to go back to.
  R.basis_saved = !pump_nonlinear(bnb) && ZQgetBasis(R.m, R.cbas.data(), R.rbas.data()) == 0;
  R.nu = objective_normaliser(R);
  bnb->fp_active = 1;
  publish(R, 0, 0.0);
  // A tight start: with an incumbent, a run from a point of the caller's
  // or with the cutoff close to the bound ends early unless it finds one.
  if (bnb->bnb_status == BNB_INCUMBENT &&
      (start_given || std::fabs(bnb->best_bound - bnb->cutoff) < (std::fabs(bnb->best_bound) + 1) / 2))
    R.u = -2;
  return true;
}

void run_pump(pump_run &R, const double *start, bool start_given) {
  bnbdata *bnb = R.bnb;
  if (!set_up(R, start, start_given)) return;
  if (R.B < 2) {
    R.end = pump_end::handover;
  } else {
    if (int rc = pump_setup_obj_cut(R)) {
      R.err = rc;
      return;
    }
    if (bnb->obj_unit > 0 && 4 * bnb->obj_unit > std::fabs(bnb->cutoff - bnb->best_bound))
      R.alpha = 0;
    iterate(R);
  }
  if (!R.err && R.end == pump_end::handover && (R.h == 0 || R.general_mode) && !R.conic)
    gen_int_loop(&R, &R.err);
}

}  // namespace

void pump_track_improvement(pump_run &R) {
  if (R.Ftrack_restart || R.F < R.Ftrack) R.Ftrack = R.F, R.last_impr = R.k;
  R.Ftrack_restart = false;
}

void pump_incumbent_trackers(pump_run &R) {
  R.last_impr = 0;
  R.Fmin = R.Ftrack = 0;
  R.Ftrack_restart = true;
}

bool pump_step_gap_closing(bnbdata *bnb) {
  const double step = bnb->obj_unit;
  if (!(step > 0)) return false;
  const double b = bnb_local_bound_obj_objstep(bnb->best_bound, bnb, step);
  return 4 * step >= std::fabs(bnb->cutoff - b);
}

int pump_mode(const bnbdata *bnb) {
  const bool no_objective = bnb->lp.obj_nnz == 0 && !bnb->lp.is_nonlinear && !bnb->is_nlp;
  return bnb->fp_mode == kFpModeFree && no_objective ? kFpModeFirst : bnb->fp_mode;
}

double pump_relative_gap(const bnbdata *bnb) {
  if (bnb->cutoff >= 1e30 || bnb->best_bound <= -1e30) return 1e30;
  return std::fabs(bnb->cutoff - bnb->best_bound) / std::fmax(1.0, std::fabs(bnb->cutoff));
}

double pump_elapsed(const pump_run &R) { return bnb_seconds_since(R.t0); }

int pump_timelapsed(pump_run &R, double limit) {
  bnbdata *bnb = R.bnb;
  if (bnb->stop_flag || bnb->model->stop_flag) return -1;
  const int r = timelapsed(bnb->model, R.t0, kPollLocation, 0, limit);
  if (r < 0) bnb->stop_flag = bnb->model->stop_flag = 1;
  return r;
}

double pump_time_left(const pump_run &R) {
  return R.time_limit < 0 ? -1.0 : std::fmax(0.0, R.time_limit - pump_elapsed(R));
}

int pump_project(pump_run &R, int gint) {
  proj_args a{};
  a.xr = R.xt.data(), a.c = R.c.data(), a.nu = R.nu, a.alpha = R.alpha, a.delta = R.Fp;
  a.time_left = pump_time_left(R), a.work_start = R.work0, a.work_limit = R.work_limit;
  a.cost = R.cost.data(), a.w = R.w.data(), a.gint = gint, a.idx = R.idx.data(), a.mask = R.mask;
  a.hints = R.hints_off ? nullptr : R.hints;
  a.split = gint ? R.split : nullptr, a.objcut = &R.oc;
  a.list_count = R.list_count, a.row_list = R.row_list;
  proj_out out{};
  const int rc = compute_new_x_install_ncost(R.bnb, &R.sol, a, &out);
  R.o = out.outcome;
  R.dual_warn = out.dual_warn;
  R.nfrac = out.nfrac;
  return rc;
}

int bnb_heu_feas_pump(bnbdata *bnb, int *status, const double *start, int, int pass, int wide,
                      double time_limit, double stall_time, double work_limit, double stall_work,
                      int cut_mode, int list_count, const int *row_list, int timed,
                      const lt_time *since) {
  if (status) *status = 0;
  if (!bnb || !bnb->model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A model with a quadratic, conic or nonlinear part is pumped only when
  // it has quadratic rows or cones; otherwise it is left alone, untouched.
  const bool conic = pump_nonlinear(bnb) && pump_has_qc_rows_or_cones(bnb);
  if ((pump_nonlinear(bnb) && !conic) || !pump_has_matrix(bnb) || bnb->ip.nint == 0) return 0;
  pump_run R{};
  R.conic = conic;
  R.no_objcut = conic && pump_nonlinear_objective(bnb);
  R.bnb = bnb, R.m = bnb->model, R.n = bnb->lp.n, R.nrows = bnb->lp.m, R.nint = bnb->ip.nint;
  R.pass = pass, R.wide = wide, R.cut_mode = cut_mode, R.list_count = list_count,
  R.row_list = row_list;
  R.time_limit = time_limit, R.stall_time = stall_time, R.work_limit = work_limit,
  R.stall_work = stall_work;
  R.t0 = lt_get_realtime();
  R.timed = timed != 0, R.since = since, R.shown0 = pump_shown_heu_time(bnb);
  R.work0 = pump_work_now(bnb);
  ZQgetCutsInfo(R.m, &R.ncuts0, nullptr);
  int result = 0;
  try {
    const int nint = bnb->ip.nint;
    if (!create_store_sols(&R.pool, pool_slots(R), kPoolEntriesPerInt * nint)) {
      delete_store_sols(&R.pool);
      return ZQERR_OUT_OF_MEMORY;
    }
    R.pool_made = true;
    run_pump(R, start ? start : bnb->relax.x, start != nullptr);
  } catch (const std::bad_alloc &) {
    R.err = 0;  // buffers that cannot be had end the run quietly
  }
  cleanup(R);
  result = final_improvement(R, list_count);
  if (timed) {
    show_heu_time(R);
    // Timed from its own start, the run's time is the search's too; timed
    // from a caller's start, the caller counts it with its own.
    if (!R.since) {
      const lt_time now = lt_get_realtime(), span = lt_diff_time(&now, &R.t0);
      bnb->heu_time = lt_add_time(&bnb->heu_time, &span);
    }
  }
  return result;
}
