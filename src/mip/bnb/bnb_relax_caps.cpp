// Simplex caps and the switch to the barrier. The first relaxation solve of
// a search is the reference: its method, time and iteration counts are kept.
// Later simplex attempts are bounded relative to that reference, so that one
// slow simplex solve cannot dominate the search: a time cap when the node
// method is a simplex (ten times the longest solve seen), an iteration cap
// from the reference's iterations, and, once the barrier has proved faster,
// caps from switch factors. A capped simplex that stops is solved again,
// by the barrier when it is the faster method here, and from then on the
// search remembers the barrier as its node method. With the time-event-free
// mode (general_mode bit 0x2) weighted iteration counts replace times so
// that a run repeats exactly. Both switch factors at 0 switch the caps off.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

bool work_mode(const bnbdata *bnb) { return (bnb->general_mode & 0x2) != 0; }

// Least time cap of a simplex attempt, in seconds. The reference time is read
// off a millisecond clock, so a reference solve under a millisecond reads as
// 0 and every multiple of it is 0 too: the solver's poll (elapsed >= limit)
// would then stop the attempt before its first pivot and send every node to
// the barrier. A wall-clock cap shorter than this measures the clock and the
// machine's scheduling more than the solve; the switch-factor rules already
// give their short references this least cap.
constexpr double kLeastTimeCap = 1.0;

// Row growth multiplier of the automatic rules.
double growth(const bnbdata *bnb, int R) {
  if (R > 10 * bnb->nrows_root) return 4;
  if (R > 2 * bnb->nrows_root) return 2;
  return 1;
}

// Cap of the switch-factor rules from a reference r (seconds or work).
double switch_factor_cap(const bnbdata *bnb, double r, double f, int R) {
  double t;
  if (f < 0) {
    t = r <= 2 ? std::fmax(4 * r, 1) : 2 * r;
    t *= growth(bnb, R);
    if (bnb->fp_active) t *= 2;
  } else {
    t = r <= 2 ? std::fmax(2 * r * f, 1) : r * f;
  }
  if (bnb->coef_changes || bnb->coef_changes2) t = std::fmin(t, r / 2);
  return t;
}

// Time limit of a capped attempt: the cap t, or a share of the time left L
// when that is shorter (L itself when even the share is not), never below
// the least cap unless the time left is.
double capped_limit(double L, double t, double share) {
  t = std::fmax(t, kLeastTimeCap);
  return L > share * t ? std::fmin(L / share, t) : (L < 0 ? t : L);
}

// Item 1: caps once the barrier is the node method. Returns the switch-factor
// iteration cap (work mode), or -1.
double switch_factor_caps(bnbdata *bnb, relax_call &c) {
  const double L = c.time_left, T = lt_get_dsec(bnb->max_lp_time);
  if (!work_mode(bnb)) {
    if (bnb->switchfac_sim_ipm_time == 0 || !(L < 0 || L / 2 > 4 * (T + 1) + 1)) return -1;
    const double t = switch_factor_cap(bnb, T, bnb->switchfac_sim_ipm_time, c.rows);
    c.settings.solver_timlmt = capped_limit(L, t, 4);
    c.switch_mark = 1;
    return -1;
  }
  if (bnb->switchfac_sim_ipm_iter == 0) return -1;
  double w = switch_factor_cap(bnb, bnb->ref_work, bnb->switchfac_sim_ipm_iter, c.rows);
  const lpdata &lp = bnb->lp;
  if (bnb->fp_active && lp.n > 0 && lp.nnz > 14.0 * lp.n && lp.m > 10000) w /= 3;
  else w *= bnb->lp_factor > 0 ? bnb->lp_factor : 1.0;
  return w / (bnb->work_w_sim > 0 ? bnb->work_w_sim : 1.0);
}

// Item 2: time cap of a simplex node method.
void node_time_cap(bnbdata *bnb, relax_call &c) {
  const double L = c.time_left, T = lt_get_dsec(bnb->max_lp_time);
  if (work_mode(bnb) || (c.method != 1 && c.method != 2)) return;
  if (!(L < 0 || L / 2 > 10 * T)) return;
  const double f = bnb->switchfac_sim_ipm_time;
  const double t = f < 0 ? 10 * T * growth(bnb, c.rows) : T * f;
  c.settings.solver_timlmt = capped_limit(L, t, 2);
  c.switch_mark = 2;
}

// Item 3: iteration cap of the measuring solve.
void size_cap(bnbdata *bnb, relax_call &c) {
  const lpdata &lp = bnb->lp;
  const double f = bnb->switchfac_sim_ipm_iter;
  if (f < 0) c.cap = lp.nnz < 40 * lp.m ? 3 * std::max(lp.n, lp.m) : 3 * lp.m;
  else c.cap = static_cast<int>(std::fmin(f * lp.m, 2147483647.0));
  c.cap_kind = 1;
}

// Item 4: iteration cap from the reference solve.
void reference_cap(bnbdata *bnb, relax_call &c) {
  const lpdata &lp = bnb->lp;
  const int rows = std::max(lp.m, 1), cols = lp.n, R = c.rows, ref = bnb->ref_iter_sim;
  if (bnb->switchfac_sim_ipm_iter == 0) return;
  if (ref < 1 && (ref != -1 || 3 * rows >= cols || 40 * rows >= lp.nnz) && 10 * cols >= 9 * rows)
    return;
  if (c.cap_kind != 0 || !c.barrier_avail) return;
  // The cap is a whole iteration count from the start: its quotients are
  // whole ones, taken before anything multiplies them (a half iteration
  // kept would grow to a whole one when the cap doubles).
  double cap;
  if (ref == -1) {
    const long long I = bnb->ref_iter_ipm, r = rows, n = cols;
    const long long q = std::max(1000LL, n < 10 * r && r < 1000 && n < 5000 ? 2 * (r + n * I / r)
                                                                             : 2 * (n / r) + 2 * r);
    const double p = rows * (std::floor(std::sqrt(static_cast<double>(I))) + 1);
    cap = std::fmin(p, static_cast<double>(q)) + 100;
  } else if (ref > 9999) {
    cap = std::fmax(static_cast<double>(3LL * ref / 2), std::min(cols, R));
  } else {
    cap = std::fmax(2.0 * ref + 1000, std::min(cols, R));
  }
  if (cap < std::max(cols, R) && R > 2 * bnb->nrows_root) cap *= 2;
  c.cap = static_cast<int>(std::fmin(cap, 2147483647.0));
  c.cap_kind = 2;
}

bool linear(const bnbdata *bnb) { return !bnb->lp.is_nonlinear; }

}  // namespace

double relax_weighted_work(const bnbdata *bnb, double sim0, double ipm0, double nlp0) {
  const double ws = bnb->work_w_sim > 0 ? bnb->work_w_sim : 1.0;
  return (bnb->iter_sim - sim0) * ws + (bnb->iter_ipm - ipm0) * bnb->work_w_ipm +
         (bnb->iter_nlp - nlp0) * bnb->work_w_nlp;
}

void relax_apply_caps(bnbdata *bnb, relax_call &c, int attempt) {
  c.switch_mark = 0;
  const int m = bnb->node_lp_method, M = c.method;
  double sf_cap = -1;
  if (m == 3 && attempt == 0 && M != 3 && linear(bnb) && !bnb->is_copy)
    sf_cap = switch_factor_caps(bnb, c);
  if (m != -1 && m != 3 && attempt == 0 && c.barrier_avail && bnb->switchfac_sim_ipm_time != 0 &&
      linear(bnb) && !(bnb->start_state == START_NONE && M == m))
    node_time_cap(bnb, c);
  if (m == -1 && c.barrier_avail && M != 3 && linear(bnb) && bnb->switchfac_sim_ipm_iter != 0 &&
      bnb->lp.m > 0 && !bnb->is_copy && attempt == 0 && c.cap_kind != 3)
    size_cap(bnb, c);
  if (M == 1 || M == 2) reference_cap(bnb, c);
  if (sf_cap >= 0 && (c.cap_kind == 0 || sf_cap < c.cap)) {
    c.cap = static_cast<int>(std::fmin(sf_cap, 2147483647.0));
    c.settings.lp_itrlmt = c.cap, c.switch_mark = 1, c.cap_kind = 4;
  } else if (c.cap_kind != 0) {
    c.settings.lp_itrlmt = c.cap;
  }
}

double relax_itrlmt(const bnbdata *bnb, const relax_call &c) {
  return c.settings.lp_itrlmt ? *c.settings.lp_itrlmt : run_lp_itrlmt(bnb->model);
}
