// The general-integer loop of the feasibility pump: for models whose integer
// columns include general integers the driver hands the iteration to this
// loop. It alternates a projection onto the rounded target (with distance
// terms on general integers sitting at a bound), rounding of every integer
// column, flips of columns that stay away from their target (one unit at a
// time), random flips and perturbations when the rounding repeats, and a
// tighter objective cut after each solution, until an iteration limit, a stop
// rule or a time, work or interrupt limit ends it. The distance to a target
// strictly inside a general integer's bounds is measured exactly with a split
// column the projection adds (room for all of them is reserved first); the
// loop deletes those columns and gives their integer columns their lower
// bounds back on every way out. The cuts it files the driver removes.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_run.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kBigObjective = 1e8;  // cutoffs beyond this count as absent
constexpr double kAlphaMargin = 0.005; // alpha margin of the repetition test
constexpr int kLogEvery = 10;          // iterations between progress lines
constexpr int kOpenLimitSolutions = 10;  // an open iteration limit ends after more solutions

struct gint_state {
  int j;                  // iteration
  double D, D_prev;       // distance now and of the target at the iteration's start
  double D_min, D_best;   // smallest distance seen, best distance
  int j_best;
  double D_sol;           // best distance since the last solution
  int j_sd;
  double D_per;           // best distance since the last perturbation
  int j_pd;
  int j_sol, j_pert, n_sol, r_stall, flip_rounds;
  bool flag, prev_flag;
  double c;               // objective-cut factor
};

int class_rows(const bnbdata *bnb) {
  int K = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int c = pump_rowclass(bnb, i);
    K += c == 1 || c == 3 || c == 4 || c == 15 || c == 22;
  }
  return K;
}

bool has_step(const bnbdata *bnb) { return bnb->obj_unit > 0; }

// The objective cut after a solution (only ever lowered).
int tighten_cut(pump_run &R, gint_state &S) {
  bnbdata *bnb = R.bnb;
  if (R.oc.index < 0) {
    std::vector<int> cols(static_cast<size_t>(R.n) + 1);
    std::vector<double> vals(cols.size());
    int idx = -1;
    double rhs = 1e30;
    const int rc =
        bnb_add_mip_obj_cut(bnb, &idx, &rhs, R.c.data(), cols.data(), vals.data(), S.c, 0, 0);
    if (idx >= 0) R.oc = {idx, rhs, 0};
    return rc;
  }
  const double s = pump_sense(bnb), K0 = bnb->lp.objconst, z = bnb->cutoff, b = bnb->best_bound;
  const double h = bnb->obj_unit, d = std::fmax(1e-6, std::fabs(z - b));
  double rhs = z - s * K0;
  if (h <= 0 || std::fabs(z) > kBigObjective) {
    if (S.c == 0) return 0;
    if (S.n_sol < 3 || R.lock_free) rhs -= d * S.c;
    else if (z > 100 && b < -100) rhs = -s * K0;
    else rhs = std::fmin(rhs - d * S.c, rhs - 0.5 * (z - b));
  } else {
    if (S.n_sol >= 3 && std::fabs(z - b) > 100 * h)
      rhs -= R.lock_free ? std::fabs(z - b) / (10.1 * std::min(S.n_sol / 2, 5))
                         : 0.5 * std::fabs(z - b);
    if (std::fabs(1000 * h - std::round(1000 * h)) < 1e-9) {
      const double q = rhs / h;
      double k = rhs >= 0 ? std::trunc(q) : std::trunc(q - bnb->inttol);
      if (k > q) k -= 1;
      const double r2 = k * h, v = bnb->best_obj;
      rhs = (b > -1e30 && v < 1e30)
                ? std::fmin(r2, s * (v - K0) - std::fmax(1e-6, std::fabs(s * v - b)) * S.c)
                : r2;
    }
  }
  if (rhs < R.oc.rhs) {
    ZQmodifyCutsRHS(R.m, 1, &R.oc.index, &rhs);
    R.oc.rhs = rhs;
  }
  return 0;
}

bool stop_rules(const pump_run &R, const gint_state &S) {
  const bnbdata *bnb = R.bnb;
  const bool inc = bnb->bnb_status == BNB_INCUMBENT;
  if (S.j_sol >= 0 && S.j - S.j_sol > R.stall_allow && (S.D > 1.1 * S.D_sol || R.stall_allow == 0))
    return true;
  if (R.inc_stop > 0 && inc && S.D_min >= 1 && S.j >= R.inc_stop) return true;
  if (R.pass == 2 && ((inc && S.j - S.j_best > 50) || (!inc && S.j - S.j_best >= 100))) return true;
  if (R.pass == 1 && !R.lock_free && inc && S.j - S.j_best > 100) return true;
  if (pump_mode(bnb) != 2 && S.j_sol == -2 && S.j - S.j_best > 10) return true;
  return R.pass == 2 && S.j_sol > 0 && S.j - S.j_sol > 3;
}

// Flip candidates: unfixed, unmasked, not lock-free, away from their rounding.
int flip_candidates(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  int L = 0;
  for (int p = 0; p < R.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || (R.mask && R.mask[j]) || pump_lock_free(pump_colclass(bnb, j)))
      continue;
    L += std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]) > bnb->inttol;
  }
  return L;
}

bool rule_h(int L) { return L <= 100; }
bool rule_f(int L, const gint_state &S) {
  if (S.r_stall > 1 && S.D < 0.01) return rule_h(L);
  return L <= 2;
}
bool rule_w(const pump_run &R, int L, const gint_state &S, int K) {
  if (S.j < 10 || 5 * K <= R.nrows) return rule_f(L, S);
  if (L <= 20) return true;
  return S.r_stall > 1 && S.D < 0.01 && rule_h(L);
}

bool flip_table(const pump_run &R, int L, const gint_state &S, int K) {
  const bool inc = R.bnb->bnb_status == BNB_INCUMBENT;
  if (L <= 20 && S.D < 0.1) return true;
  if (S.j <= 20) return inc ? rule_f(L, S) : rule_w(R, L, S, K);
  if (L <= 15) return true;
  if (S.j < 50) return inc ? rule_f(L, S) : rule_w(R, L, S, K);
  if (inc) return rule_h(L);
  return L <= 20 || rule_h(L);
}

void flip_round(pump_run &R, gint_state &S, int L) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  int least = 1 << 30;
  if (L == 2)
    for (int p = 0; p < R.nint; ++p)
      least = std::min(least, R.flips[static_cast<size_t>(ip.intlist[p])]);
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || (R.mask && R.mask[j]) || pump_lock_free(pump_colclass(bnb, j)))
      continue;
    if (!(std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]) > bnb->inttol)) continue;
    set_costmul_conts_in_j_rows(bnb, j, R.w.data(), R.mask);
    if (L == 2 && R.flips[static_cast<size_t>(j)] > least) continue;
    ++R.flips[static_cast<size_t>(j)];
    double &t = R.xt[static_cast<size_t>(p)];
    t = t > std::fmax(static_cast<double>(ip.ilb[p]), R.sol.x[j]) ? t - 1 : t + 1;
    t = std::fmin(std::fmax(t, pump_int_lb(ip.ilb[p])), pump_int_ub(ip.iub[p]));
    double &w = R.w[static_cast<size_t>(j)];
    if (w < 100 && S.D <= 1) w *= w <= 1 ? 10 : 2;
    if (L == 2) break;
  }
  ++S.flip_rounds;
}

enum class step { adopt, stall, repeat, perturb, reenter, end };

// Stall handling: scale changes, or random flips of the rounding.
void stall_handling(pump_run &R, gint_state &S) {
  bnbdata *bnb = R.bnb;
  if (S.D_prev > S.D && S.D_prev - S.D > 0.1 * S.D_prev) {
    if (S.j < 50) R.nu *= 1.5;
    else R.alpha *= 0.9;
    return;
  }
  const int r = ZQgetInt32RV(bnb->rg, 0, 20);
  if (flip_most_frac(bnb, R.xr.data(), R.sol.x, R.w.data(), &R.rm, R.pairs.data(), R.status.data(),
                     10 + r, 1, S.j) > 0) {
    S.r_stall = 0;
    S.D = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 1);
  }
}

// Repetition test against the pool; the next step.
step repetition(pump_run &R, gint_state &S) {
  double a2 = 0, D2 = 0;
  const int res =
      store_solution(R.bnb, &R.pool, R.xr.data(), &a2, &D2, R.work2.data(), R.alpha, S.D, 0);
  const bool repeat = res >= 0 && (a2 - R.alpha < kAlphaMargin || S.D >= D2) &&
                      std::fabs(D2 - S.D) < 1e-4 * std::fmax(D2, 1e-4);
  if (repeat || S.j - std::max(S.j_sd, S.j_pert) > 70) return step::perturb;
  if (S.j - S.j_pd <= 10 || (S.j <= 70 && S.n_sol == 0)) return res < 0 ? step::end : step::adopt;
  return step::perturb;
}

bool perturbation(pump_run &R, gint_state &S) {
  bnbdata *bnb = R.bnb;
  if (S.j_sol == -2 && (R.pass > 1 || S.j > 10) && pump_mode(bnb) != 2) return false;
  perturb_xtarget(bnb, R.xr.data(), R.xt.data(), R.sol.x, &R.rm, 1, R.mask);
  S.D = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 1);
  S.j_pd = -1, S.j_pert = S.j;
  std::fill(R.w.begin(), R.w.end(), 1.0);
  return true;
}

// After a solution.
int on_solution(pump_run &R, gint_state &S) {
  bnbdata *bnb = R.bnb;
  S.D_min = S.D_best = 0, S.j_best = S.j;
  if (has_step(bnb) || pump_mode(bnb) == 2) {
    if (int rc = tighten_cut(R, S)) return rc;
    if (S.c < 0.2 && R.o == PROJ_INTEGRAL) S.c = std::fmin(5 * S.c, has_step(bnb) ? 0.1 : 0.25);
  }
  S.flag = true, S.j_sol = S.j, ++S.n_sol;
  if (R.contra >= 0) ZQunsetCutsActive(R.m, 1, &R.contra), R.contra = -1;
  R.alpha *= 0.5;
  std::fill(R.w.begin(), R.w.end(), 1.0);
  return 0;
}

// One pass of an iteration (projection, stops, rounding, flips); the step that follows.
step inner(pump_run &R, gint_state &S, int K, int *err) {
  bnbdata *bnb = R.bnb;
  if (R.time_limit >= 0 && pump_elapsed(R) > R.time_limit) return step::end;
  if ((*err = pump_project(R, 1)) || R.o < 0) return step::end;
  if (R.o == PROJ_INTEGRAL && ((!has_step(bnb) && S.c == 0) || R.stall_allow == 0))
    return step::end;
  double gap = 0, left = 0;
  if (bnb_check_approx_opt(bnb, &gap, &left)) return step::end;
  if (R.o >= 1 && (*err = on_solution(R, S))) return step::end;
  if (bnb->fp_projection == 0)
    R.nu = std::fmax(1.0, std::fabs(cal_objval(bnb, R.c.data(), R.sol.x) - bnb->lp.objconst));
  if (stop_rules(R, S)) return step::end;
  bnb_round_x(bnb, R.sol.x, R.xr.data(), 1, ROUND_NEAREST, PUMP_HALF_ITER, nullptr, R.mask);
  S.D = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 1);
  bnb->fp_distance = S.D, R.m->mip->rs_mip_fp_count = S.j, R.m->mip->rs_mip_fp_value = S.D;
  S.D_min = std::fmin(S.D_min, S.D);
  if (S.D_best == 0 || S.D_best > S.D) S.D_best = S.D, S.j_best = S.j;
  const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1.0);
  if (t != 0) return *err = t < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT, step::end;
  if (S.j % kLogEvery == 0) {
    *err = print_banner(bnb, 0, -1, bnb->has_timlim ? bnb->timlim : -1.0);
    if (*err) return step::end;
  }
  if (S.prev_flag || S.D < S.D_sol - 1e-5) S.D_sol = S.D, S.j_sd = S.j;
  if (S.j_pd == -1 || S.D < S.D_per - 1e-5 || S.prev_flag) S.D_per = S.D, S.j_pd = S.j;
  int differ = 0;
  for (int p = 0; p < R.nint; ++p)
    differ += !(R.mask && R.mask[bnb->ip.intlist[p]]) &&
              R.xr[static_cast<size_t>(p)] != R.xt[static_cast<size_t>(p)];
  const bool cut_after = S.flag && R.oc.index >= 0;
  if (differ > 0) {
    S.r_stall = 0;
    if (cut_after) return step::adopt;
    return std::fabs(S.D_prev - S.D) < 1e-5 ? step::stall : step::repeat;
  }
  ++S.r_stall;
  if (S.flip_rounds == 0) {
    const bool skip =
        S.D >= 10 && (bnb->bnb_status == BNB_INCUMBENT || S.j < 10 || (S.j < 50 && 5 * K <= R.nrows));
    const int L = skip ? 0 : flip_candidates(R);
    if (L > 0 && flip_table(R, L, S, K)) {
      flip_round(R, S, L);
      return step::reenter;
    }
  }
  return cut_after ? step::adopt : step::stall;
}

// Room in the working model for a split column of every general integer.
int reserve_split_room(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  ZQmodel *m = R.m;
  int g = 0;
  long long z = 0;
  for (int p = 0; p < R.nint; ++p) {
    if (bnb->ip.iub[p] - static_cast<long long>(bnb->ip.ilb[p]) < 2) continue;
    ++g;
    z += m->acol_len[bnb->ip.intlist[p]];
  }
  if (g == 0) return 0;
  const long long nnz = z + m->nnz_alloc;
  return ZQsetProbAllocSizes(m, std::max(m->nvars_alloc, R.n + g), -1, -1,
                             static_cast<int>(std::min<long long>(nnz, 2147483647LL)), -1, -1);
}

void loop(pump_run &R, int *err);

}  // namespace

void gen_int_loop(pump_run *run, int *err) {
  pump_run &R = *run;
  *err = 0;
  gint_split split{};
  gint_split_init(&split, R.nint);
  R.split = &split;
  if ((*err = reserve_split_room(R)) == 0) loop(R, err);
  split_delete_columns(R.bnb, &split);
  R.split = nullptr;
}

namespace {

void loop(pump_run &R, int *err) {
  bnbdata *bnb = R.bnb;
  const int K = class_rows(bnb);
  gint_state S{};
  S.c = R.rho;
  if (std::fabs(bnb->cutoff) < kBigObjective && has_step(bnb) && R.oc.index < 0)
    if ((*err = tighten_cut(R, S))) return;
  bnb_round_x(bnb, R.sol.x, R.xt.data(), 1, ROUND_NEAREST, PUMP_HALF_START, nullptr, R.mask);
  const double D0 = calcul_sum_frac(bnb, R.sol.x, R.xt.data(), nullptr, 1);
  R.pool.count = 0;
  R.pool.start[0] = 0;
  double a = 0, b = 0;
  store_solution(bnb, &R.pool, R.xt.data(), &a, &b, R.work2.data(), R.alpha, D0, 0);
  S.j_sol = (bnb->bnb_status == BNB_INCUMBENT &&
             std::fabs(bnb->best_bound - bnb->cutoff) < 0.5 * (std::fabs(bnb->best_bound) + 1))
                ? -2
                : -1;
  S.D_sol = S.D_per = S.D_prev = D0;
  S.D_min = R.Fmin, S.D_best = R.Ftrack, S.j_best = R.last_impr;
  S.j_sd = -1, S.j_pd = 0, S.j_pert = -1;
  S.j = R.k;
  for (;;) {
    R.alpha *= R.decay;
    S.prev_flag = S.flag, S.flag = false, S.flip_rounds = 0;
    R.Fp = S.D_prev;
    step st = inner(R, S, K, err);
    while (st == step::reenter) st = inner(R, S, K, err);
    if (st == step::end) return;
    if (st == step::stall) stall_handling(R, S), st = step::repeat;
    if (st == step::repeat) st = repetition(R, S);
    if (st == step::end) return;
    if (st == step::perturb && !perturbation(R, S)) return;
    R.xt = R.xr;
    S.D_prev = S.D;
    ++S.j;
    const bool more = R.itlim >= 0 ? S.j < R.itlim : S.n_sol <= kOpenLimitSolutions;
    if (!more) return;
  }
}

}  // namespace
