// The two root loops through which the driver enters the tightening
// (do_probe_bound_loop and opt_and_bound_tigh): probing, bound tightening,
// reduced-cost fixing and relaxation re-solves alternate until they stop
// paying, bounded by a pass limit and a time (or work) rule.
//
// Solver type 3 hands the model to the simple enumerator at the first pass
// instead (bnb_enumerate_root). A fractional point of a re-solve goes to the
// rounding heuristics (with a heuristic level); a pass that rounded a point
// is followed by another.
#include <cmath>
#include <vector>

#include "foundation/lt_time.h"
#include "mip/heur/heur.h"
#include "mip/probe/probe.h"
#include "mip/small/simple_enum.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

namespace {

constexpr int kRoundEffort = 20;      // effort of the rounding dispatcher at the root loops
constexpr int kRoundProbeLoop = -3;   // its caller code in do_probe_bound_loop
constexpr int kRoundOptTight = -4;    // ... in opt_and_bound_tigh

// Probing at the root: repeated passes skip the columns probed before. A
// fixing that proves the root infeasible (a count of -1) answers -1.
int probe_root(bnbdata *b, int pass, int *nfix, int *err, int *lpstatus) {
  const int h = bnb_do_probe(b, 1, pass, pass == 0 ? 1 : 0, 1, nfix, err, lpstatus);
  if (!*err && *nfix < 0) return -1;
  return h;
}

void set_mip_status(bnbdata *b, int st) {
  if (b->model->mipsol) b->model->mipsol->MIPstatus = st;
}
double mip_obj(const bnbdata *b) {
  return b->model->mipsol ? b->model->mipsol->mip_obj : b->best_obj;
}

// Raises the global bound to the incumbent (or the cutoff): nothing better exists.
void raise_to_limit(bnbdata *b) {
  const double s = sense(b);
  if (b->bnb_status == BNB_INCUMBENT)
    bnb_update_global_bound(b, nullptr, 0, 0, 2, s * b->best_obj, -1.0);
  else if (b->usecutoffobj > 0)
    bnb_update_global_bound(b, nullptr, 0, 0, 2, std::fmax(b->best_bound, s * b->cutoffobj), -1.0);
}

int infeasible_exit(bnbdata *b) {
  raise_to_limit(b);
  b->stop_reason = STOP_DONE;
  return 1;
}

// Root finished by reduced-cost fixing: optimal with an incumbent, else infeasible.
int settle_root(bnbdata *b) {
  const double s = sense(b);
  if (b->bnb_status == BNB_INCUMBENT) {
    b->bnb_status = BNB_OPTIMAL;
    set_mip_status(b, ZQ_STATUS_OPTIMAL);
    b->best_bound = s * mip_obj(b);
    bnb_set_bestbound(b, mip_obj(b));
  } else {
    b->bnb_status = BNB_INFEASIBLE;
    set_mip_status(b, ZQ_STATUS_INFEASIBLE);
  }
  b->stop_reason = STOP_DONE;
  return 1;
}

// Processing of a solved relaxation: 1 when an integral point closed the root.
// A fractional point goes to the rounding heuristics (with a heuristic
// level): source is the loop's caller code there, *rounded (may be null) says
// whether they found a point, *err receives their stop (a limit or an
// interrupt).
int process_solved(bnbdata *b, int setstop, int source, int *err, int *rounded) {
  const double s = sense(b);
  std::vector<int> list(static_cast<size_t>(b->ip.nint) + 1);
  const int nfrac = ipdata_x_vio_list(&b->ip, b->relax.x, list.data(), nullptr, nullptr, 0,
                                      b->inttol, b->relinttol);
  if (nfrac > 0) {
    if (b->heulevel > 0) {
      int found = 0;
      const int rc = bnb_try_round_solution(b, b->relax.x, nullptr, 0, nfrac, 0, b->relax.obj, 0,
                                            list.data(), &found, b->iwork, b->dwork, b->iwork_len,
                                            b->dwork_len, kRoundEffort, source);
      if (rc) *err = rc;
      if (rounded) *rounded = found;
    }
    return 0;
  }
  if (s * b->best_obj > s * b->relax.obj || !has_incumbent(b)) {
    int st = 0;
    bnb_update_ipsol(b, b->relax.x, -1, 1, 0, b->relax.obj, -1.0, &st, 5);
  }
  if (b->bnb_status == BNB_INCUMBENT) {
    b->bnb_status = BNB_OPTIMAL;
    set_mip_status(b, ZQ_STATUS_OPTIMAL);
    bnb_set_bestbound(b, mip_obj(b));
  }
  if (setstop) b->stop_reason = STOP_DONE;
  return 1;
}

// Relaxation re-solve of the loops; the answer of check_lpstatus.
int resolve(bnbdata *b, int location, int *err, char *msgbuf, int *lpstatus) {
  int st = 0;
  bnb_optimizeLP(b, &st, b->nested ? 4 : 2, bnb_get_globalbound_opt(b), 1);
  (void)location;
  *lpstatus = st;
  const int r = check_lpstatus(b, st, 0, err, msgbuf);
  if (!*err && st == 20) *err = ZQERR_NUMERIC_INSTABILITY;
  return r;
}

bool point_outside(const bnbdata *b, double tol) {
  for (int j = 0; j < b->lp.n; ++j)
    if (b->relax.x[j] < b->lb[j] - tol || b->relax.x[j] > b->ub[j] + tol) return true;
  return false;
}

void log_line(bnbdata *b, const char *fmt, int a, int c) {
  if (mip_printlevel(b) > 6) ZQlogmod(b->model, 1, fmt, a, c);
}

int loop_exit(bnbdata *b, int rc, int lpstatus, int nfix) {
  log_line(b, "\nTerminated probe_bound_loop (lp_status:%d, nfix:%d)..", lpstatus, nfix);
  return rc;
}

}  // namespace

int do_probe_bound_loop(bnbdata *bnb, int maxiter, int setup, int force, int *err, char *msgbuf) {
  const double tol = std::fmin(bnb->feas_tol, 1e-6);
  log_line(bnb, "\nStarted probe_bound_loop (maxiter:%d, add_cuts:%d)..", maxiter, 0);
  *err = 0;
  int r = 0, nfix = -1, lpstatus = 0, refix = 0, rounded = 0;
  const double w0 = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  for (int i = 0;; ++i) {
    int h = 0, f = 0;
    int g = bnb->lp.m;
    if (i == 0 && setup) {
      bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
      if (bnb->usecutoffobj > 0 || bnb->bnb_status == BNB_INCUMBENT) {
        r = bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
        if (r < 0) return loop_exit(bnb, settle_root(bnb), lpstatus, nfix);
      }
      if (bnb->solvertype == 3) {
        // the enumerator settles the root, stops the search, or leaves it going
        if (bnb_enumerate_root(bnb, bnb->relax.x, err))
          return loop_exit(bnb, settle_root(bnb), lpstatus, nfix);
        if (*err) {
          bnb->stop_reason = STOP_AT_ROOT;
          return loop_exit(bnb, 1, lpstatus, nfix);
        }
      }
      for (g = 0; g < bnb->lp.m && !(bnb->lp.rowflags[g] & ROWF_EQLIKE); ++g) {
      }
      if (r == 0) r = bound_tighing(bnb, 0, 0);
    }
    if (!(bnb->nested && bnb->sub_level <= 1)) {
      int st = -1;
      h = probe_root(bnb, i, &nfix, err, &st);
      if (*err) return loop_exit(bnb, 1, lpstatus, nfix);
      f = st != -1;
      if (h != 0) {
        if (!(i > 0 && nfix <= 10)) {
          r = bound_tighing(bnb, 0, 0);
          if (r) f = 0;
        }
        if (r == -1 || h == -1) return loop_exit(bnb, infeasible_exit(bnb), lpstatus, nfix);
      }
    }
    if (r == -1) return loop_exit(bnb, infeasible_exit(bnb), lpstatus, nfix);
    // Finished blocks of the block search change the relaxation too.
    const int done_blocks = bnb->blocks ? bnb->blocks->finished() : 0;
    if (!(r != 0 || g < bnb->lp.m || done_blocks > 0 || force || f || h || rounded))
      return loop_exit(bnb, 0, lpstatus, nfix);
    for (;;) {
      lt_time t0 = lt_get_cputime();
      int rs = ROOT_GO_ON;
      if (!f) rs = resolve(bnb, bnb->nested ? 3 : 4, err, msgbuf, &lpstatus);
      lt_time t1 = lt_get_cputime();
      if (rs == ROOT_STOPPED) return loop_exit(bnb, 1, lpstatus, nfix);
      if (rs == ROOT_DECIDED)
        return loop_exit(bnb, *err ? 1 : infeasible_exit(bnb), lpstatus, nfix);
      if (*err || (lpstatus != 1 && lpstatus != 2)) break;
      if (process_solved(bnb, 1, kRoundProbeLoop, err, &rounded) || *err)
        return loop_exit(bnb, 1, lpstatus, nfix);
      bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
      lt_time d = lt_diff_time(&t1, &t0);
      const long spent = lt_get_hsec(d), longest = lt_get_hsec(bnb->max_lp_time);
      if (!(bnb->general_mode & 2)
              ? longest < 2 * spent
              : 2 * (bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp - w0) > bnb->ref_work)
        return loop_exit(bnb, 0, lpstatus, nfix);
      // The fixing's answer is the pass's tightening result: a later pass
      // whose probing leaves it standing re-solves on it.
      if ((bnb->usecutoffobj > 0 || bnb->bnb_status == BNB_INCUMBENT) && i <= 10 && !refix) {
        r = bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
        if (r < 0) {
          bnb->stop_reason = STOP_DONE;
          return loop_exit(bnb, 1, lpstatus, nfix);
        }
        if (r > 0) {
          h = std::max(h, r);
          if (point_outside(bnb, tol)) {
            r = 1, refix = 1, f = 0;
            continue;
          }
        }
      }
      break;
    }
    if (*err || h == 0 || i + 1 > maxiter || (lpstatus != 1 && lpstatus != 2) || refix)
      return loop_exit(bnb, 0, lpstatus, nfix);
  }
}

int opt_and_bound_tigh(bnbdata *bnb, int *pass, int mode, int *err, char *msgbuf) {
  (void)mode;
  int nfix = 0, st = 0, lpstatus = 0;
  const int h = probe_root(bnb, *pass, &nfix, err, &st);
  if (h < 0 && !*err) return infeasible_exit(bnb);
  int f = st != -1;
  if (*err) {
    bnb->stop_reason = STOP_AT_ROOT;
    return 1;
  }
  int t = 0;
  if (h != 0) {
    t = bound_tighing(bnb, 0, 0);
    if (t > 0) f = 0;
    if (t < 0) return infeasible_exit(bnb);
    ++*pass;
  }
  if (h == 0 && t == 0 && !f) return 0;
  const int rs = f ? ROOT_GO_ON : resolve(bnb, bnb->nested ? 5 : 6, err, msgbuf, &lpstatus);
  if (rs == ROOT_STOPPED) return 1;
  if ((rs == ROOT_DECIDED || rs == ROOT_UNBOUNDED) && !*err) {
    raise_to_limit(bnb);
    return 1;
  }
  if (rs == ROOT_FAILED) return 1;
  if (process_solved(bnb, 0, kRoundOptTight, err, nullptr) || *err) return 1;
  if ((bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj) && !*err &&
      (lpstatus == 1 || lpstatus == 2)) {
    bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
    if (bnb_rec_cost_fixing_ini(bnb, 1, nullptr) < 0) {
      bnb->stop_reason = STOP_DONE;
      return 1;
    }
  }
  return 0;
}
