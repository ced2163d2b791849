// The bound-change pump (bnb_gint_bound_change_fp_heu), made for models
// dominated by general integers whose rows nearly all hold with every column
// at its bound nearest zero. Starting from the rounded relaxation point it
// lowers the upper bounds of general integers to the rounded-down values
// their LP values already reach, solves the relaxation again and repeats,
// driving the LP point down to integral values; each point is offered to
// the rounding dispatcher or, when integral, to the incumbent update. Every
// upper bound it changed is put back and the basis reloaded on every way
// out.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kRowClassFree = 10;         // rows of this class do not count in the structure test
constexpr int kRowFlagSemiFree = 0x2000;  // semi-free row
constexpr int kRowFlagFreeLike = 0x200;   // row the rounding treats as free
constexpr int kRowFlagZeroHolds =
    0x400000;                             // row holds with every column at its bound nearest zero
constexpr int kRowClassSigned = 28;       // rows whose single-signed columns are collected
constexpr double kNearTarget =
    0.01;  // pass 1 lowers only columns this close to their floored target
constexpr double kFirstThreshold = 0.05;  // pass 2 starts at this distance and doubles it
constexpr int kWidenings = 6;             // ... six times, up to 1.6
constexpr int kLogEvery = 10;             // rounds between progress lines
constexpr int kAcceptance = 2;            // acceptance level of the relaxation answers
constexpr int kRoundSource = -1;          // source code of rounding attempts

// The structure test: general integers outnumber binaries ten to one and
// nearly every row that counts holds at the zero point.
bool suits(const bnbdata *bnb) {
  const ipdata &ip = bnb->ip;
  int G = 0, B = 0, H = 0, O = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const double range = static_cast<double>(ip.iub[p]) - ip.ilb[p];
    G += range > 1, B += range == 1;
  }
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int f = pump_rowflags(bnb, i);
    if (pump_rowclass(bnb, i) == kRowClassFree || (f & (kRowFlagSemiFree | kRowFlagFreeLike))) ++H;
    else O += (f & kRowFlagZeroHolds) != 0;
  }
  return O > 0 && G > 0 && G > 10 * B && 10 * O > 9 * (bnb->lp.m - H);
}

struct bc_run {
  bnbdata *bnb;
  int n, nint;
  std::vector<double> x, t, w;    // LP point by column; rounded and floored targets by position
  std::vector<int> ub_copy;       // integer upper bound per position, following every change
  std::vector<int> counter;       // per column: times collected from the class-28 rows
  std::vector<int> collected;     // those columns
  std::vector<char> mark;         // per column: lowered in this round
  std::vector<int> changed;       // columns whose model upper bound changed
  std::vector<double> saved_ub;   // their model upper bounds before the first change
  std::vector<char> was_changed;  // per column
};

void collect(bc_run &R, int j) {
  if (R.counter[static_cast<size_t>(j)]++ == 0) R.collected.push_back(j);
}

// Columns of the class-28 rows with a zero right-hand side whose sign
// stands alone in the row.
void collect_signed_columns(bc_run &R) {
  const bnbdata *bnb = R.bnb;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int type = bnb->lp.rowtype[i];
    if (type == -2 || pump_rowclass(bnb, i) != kRowClassSigned || bnb->rhs[i] != 0) continue;
    const double s = type == -1 ? -1.0 : 1.0;
    const pump_span r = pump_row(bnb, i);
    int P = 0, Q = 0, pos_col = -1, neg_col = -1;
    for (int t = r.b; t < r.e; ++t) {
      const int j = r.idx[t];
      if (bnb->lb[j] == bnb->ub[j]) continue;
      if (r.val[t] * s > 0) ++P, pos_col = j;
      else ++Q, neg_col = j;
    }
    if (P == 1 && Q >= 1) {
      collect(R, pos_col);
      if (Q == 1 && type == 0) collect(R, neg_col);
    } else if (P >= 2 && Q == 1 && type == 0) {
      collect(R, neg_col);
    }
  }
}

// Lowers the upper bound of position p to the integer part of its floored
// target (one less when the target lies above the LP value).
void lower(bc_run &R, int p, double tol, std::vector<int> &cols, std::vector<double> &vals) {
  const int j = R.bnb->ip.intlist[p];
  const double wl = R.w[static_cast<size_t>(p)];
  int b = static_cast<int>(std::trunc(wl));
  if (wl > R.x[static_cast<size_t>(j)] + tol) --b;
  R.ub_copy[static_cast<size_t>(p)] = b;
  R.mark[static_cast<size_t>(j)] = 1;
  cols.push_back(j), vals.push_back(b);
}

// Lowers the upper bounds of the positions close to their floored targets
// (pass 1; columns collected from the class-28 rows stay), then, while
// fewer than half of the distant positions changed, of those within a
// growing distance (pass 2). The columns and new bounds go to cols/vals;
// their number is returned.
int set_upper_bound2(bc_run &R, double tol, std::vector<int> &cols, std::vector<double> &vals,
                     int round) {
  const ipdata &ip = R.bnb->ip;
  cols.clear(), vals.clear();
  int F = 0;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    const double d = std::fabs(R.w[static_cast<size_t>(p)] - R.x[static_cast<size_t>(j)]);
    F += d >= tol;
    if (R.counter[static_cast<size_t>(j)] != 0 || d > kNearTarget || (round > 0 && d < tol))
      continue;
    if (!(R.ub_copy[static_cast<size_t>(p)] - 0.5 > R.w[static_cast<size_t>(p)])) continue;
    lower(R, p, tol, cols, vals);
  }
  double h = kFirstThreshold;
  for (int pass = 0; pass < kWidenings && F >= 2 * static_cast<int>(cols.size()); ++pass, h *= 2) {
    for (int p = 0; p < R.nint; ++p) {
      const int j = ip.intlist[p];
      const double d = std::fabs(R.w[static_cast<size_t>(p)] - R.x[static_cast<size_t>(j)]);
      if (R.mark[static_cast<size_t>(j)] || d < tol || d > h) continue;
      if (!(R.ub_copy[static_cast<size_t>(p)] - 0.5 > R.w[static_cast<size_t>(p)])) continue;
      lower(R, p, tol, cols, vals);
    }
  }
  for (int j : cols) R.mark[static_cast<size_t>(j)] = 0;
  return static_cast<int>(cols.size());
}

// Remembers the model's upper bounds of columns about to change for the first time.
void remember(bc_run &R, const std::vector<int> &cols) {
  const ZQmodel *m = R.bnb->model;
  for (int j : cols) {
    if (R.was_changed[static_cast<size_t>(j)]) continue;
    R.was_changed[static_cast<size_t>(j)] = 1;
    R.changed.push_back(j), R.saved_ub.push_back(m->ub[j]);
  }
}

void restore(bc_run &R) {
  for (int j : R.collected) R.counter[static_cast<size_t>(j)] = 0;
  if (!R.changed.empty())
    bnb_ZQmodifyUpperBounds(R.bnb, static_cast<int>(R.changed.size()), R.changed.data(),
                            R.saved_ub.data());
}

double distance(const bc_run &R) { return pump_fraction_sum(R.bnb, R.x.data(), R.nint); }

int log_round(bc_run &R, int k) { return pump_log_variant_round(R.bnb, distance(R), k); }

void round_target(bc_run &R) {
  bnb_round_x(R.bnb, R.x.data(), R.t.data(), 1, ROUND_NEAREST, PUMP_HALF_START, nullptr, nullptr);
}

// One relaxation solve and the test of its point. *stop ends the rounds.
int solve_and_offer(bc_run &R, solution *sol, bool *stop) {
  bnbdata *bnb = R.bnb;
  bnb->start_state = START_USABLE;
  int st = 0;
  bnb_optimizeLP_node(bnb, &st, 4, -BNB_INF, 0, 0, kAcceptance);
  if (!(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE)) {
    *stop = true;
    return st == ZQERR_OUT_OF_MEMORY || st == ZQERR_ITER_LIMIT || st == ZQERR_USER_INTERRUPT ? st
                                                                                             : 0;
  }
  if (int rc = solution_load(sol, bnb, 0, nullptr)) return *stop = true, rc;
  R.x.assign(sol->x, sol->x + R.n);
  proj_out out{};
  const std::vector<double> c(bnb->model->cost, bnb->model->cost + R.n);
  const int rc = pump_test_point(bnb, sol, c.data(), st, kRoundSource, false, &out);
  if (rc || out.outcome == PROJ_INTEGRAL) *stop = true;
  return rc;
}

// Steps 5 and 6: the rounds of lowering, solving and offering.
int rounds(bc_run &R, double tol) {
  bnbdata *bnb = R.bnb;
  solution sol{};
  if (solution_initialize(&sol, R.n, bnb->model->ncons, 0, 0)) return 0;
  R.x.assign(bnb->relax.x, bnb->relax.x + R.n);
  round_target(R);
  std::vector<int> cols;
  std::vector<double> vals;
  int result = 0;
  for (int k = 0;;) {
    for (int p = 0; p < R.nint; ++p) {
      const double tl = R.t[static_cast<size_t>(p)];
      R.w[static_cast<size_t>(p)] =
          tl > R.x[static_cast<size_t>(bnb->ip.intlist[p])] + tol ? tl - 1 : tl;
    }
    if (set_upper_bound2(R, tol, cols, vals, k) == 0) break;
    ++k;
    remember(R, cols);
    bnb_ZQmodifyUpperBounds(bnb, static_cast<int>(cols.size()), cols.data(), vals.data());
    bool stop = false;
    result = solve_and_offer(R, &sol, &stop);
    if (stop) break;
    if (k % kLogEvery == 0 && (result = log_round(R, k))) break;
    round_target(R);
    if (bnb->fp_itrlim >= 0 && k >= bnb->fp_itrlim) break;
  }
  solution_unload(&sol);
  return result;
}

}  // namespace

int bnb_gint_bound_change_fp_heu(bnbdata *bnb, int *err, double time_limit, int *started) {
  (void)time_limit;  // each relaxation runs under the search's own time limit
  if (!bnb || !bnb->model || !pump_has_matrix(bnb) || bnb->ip.nint == 0 || !bnb->lb || !suits(bnb))
    return 0;
  *err = 0, *started = 0;
  if (bnb->is_nlp || bnb->lp.is_nonlinear) return 0;
  const lt_time t0 = lt_get_realtime(), shown0 = pump_shown_heu_time(bnb);
  ZQmodel *m = bnb->model;
  bc_run R{};
  R.bnb = bnb, R.n = bnb->lp.n, R.nint = bnb->ip.nint;
  const int nrows_all = m->ncons + (m->mip->cutpool ? m->mip->cutpool->ncuts : 0);
  std::vector<int> cbas(static_cast<size_t>(R.n) + 1), rbas(static_cast<size_t>(nrows_all) + 1);
  const bool saved = ZQgetBasis(m, cbas.data(), rbas.data()) == 0;
  R.t.assign(static_cast<size_t>(R.nint), 0.0), R.w.assign(static_cast<size_t>(R.nint), 0.0);
  R.ub_copy.assign(bnb->ip.iub, bnb->ip.iub + R.nint);
  R.counter.assign(static_cast<size_t>(R.n), 0), R.mark.assign(static_cast<size_t>(R.n), 0);
  R.was_changed.assign(static_cast<size_t>(R.n), 0);
  collect_signed_columns(R);
  int result = 0;
  if (!R.collected.empty()) {
    *started = 1;
    result = rounds(R, bnb->feas_tol);
    restore(R);
  }
  if (saved) ZQloadBasis(m, cbas.data(), rbas.data());
  bnb->start_state = saved ? 1 : 0;
  pump_count_heu_time(bnb, t0, shown0);
  return result;
}
