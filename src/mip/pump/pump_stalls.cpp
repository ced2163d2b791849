// Decisions the pump's driver delegates: its objective cut below the
// incumbent (created at set-up, only ever lowered), what it does when a
// projection rounds to an integral point that is still no solution (a contra
// cut, or the hand-over to the general-integer loop), and how it breaks
// stalls (the projection rounds back to its own target) and cycles (a
// rounding the run produced before): fixing by propagation, weight raises and
// target flips, random flips, contra cuts and perturbations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_run.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kBigObjective = 1e8;     // cutoffs beyond this count as absent
constexpr double kCycleAlpha = 0.005;     // an alpha this much higher makes a repeat no cycle
constexpr int kFlipBase = 10;             // random flips: 10 plus a draw from [0, 20]
constexpr int kFlipDrawMax = 20;
constexpr int kMaxReprojections = 3;      // extra projections within one iteration
constexpr int kFarIterations = 70;        // iterations after which old progress no longer counts
constexpr int kClassFive = 5;             // column class whose kept targets get heavier weights
constexpr double kKeptAway = 1e-5;        // distance from a kept target that counts
constexpr int kClassSeven = 7;            // column class whose kept targets count in stalls
constexpr double kClassSevenAway = 0.001; // distance of such a column that counts
constexpr int kGroupsMin = 2;             // groups a joint group flip needs
constexpr double kGroupExcess = 0.1;      // the leading members' excess over what the groups give

bool has_cutoff(const bnbdata *bnb) {
  return bnb->cutoff < 1e30 && std::fabs(bnb->cutoff) <= kBigObjective;
}

int gub_rows(const bnbdata *bnb) {
  int g = 0;
  for (int i = 0; i < bnb->lp.m; ++i) g += pump_gub_sign(bnb, i) != 0;
  return g;
}

int last_cut(ZQmodel *m) {
  int n = 0;
  ZQgetCutsInfo(m, &n, nullptr);
  return n - 1;
}

void lower_cut(pump_run &R, double t) { pump_lower_obj_cut(R, t); }

// Unfixed continuous columns of the working model.
bool has_free_continuous(const bnbdata *bnb) {
  for (int j = 0; j < bnb->lp.n; ++j)
    if (bnb->ip.intmap[j] < 0 && bnb->lb[j] < bnb->ub[j]) return true;
  return false;
}

// A cut half the gap below the cutoff for pure-integer models whose pump
// already found two points and whose gap is still wide.
bool wants_half_offset_cut(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  const double gap = std::fabs(bnb->cutoff - bnb->best_bound);
  return R.pass != 2 && gap > 1000 && gap < kBigObjective && !R.lock_free &&
         bnb->fp_solutions >= 2 && R.n < 2 * R.nint && pump_relative_gap(bnb) > 0.5 &&
         !has_free_continuous(bnb);
}

int create_cut(pump_run &R, double f, int plain, int no_step) {
  std::vector<int> cols(static_cast<size_t>(R.n) + 1);
  std::vector<double> vals(cols.size());
  int idx = -1;
  double rhs = 1e30;
  const int rc = bnb_add_mip_obj_cut(R.bnb, &idx, &rhs, R.c.data(), cols.data(), vals.data(), f,
                                     plain, no_step);
  if (idx >= 0) R.oc = {idx, rhs, 0}, R.cut_mark = true;
  return rc;
}

// Target right-hand side after the j-th incumbent.
double cut_target(pump_run &R, int j, bool step_cut) {
  const bnbdata *bnb = R.bnb;
  const double sg = pump_sense(bnb), D = bnb->cutoff, b = bnb->best_bound, step = bnb->obj_unit;
  const double d = std::fmax(1e-6, std::fabs(D - b));
  double T = D - sg * bnb->lp.objconst;
  if (step <= 0 || std::fabs(D) > kBigObjective) {
    if (j < 3 || R.lock_free) return T - d * R.rho;
    if (D > 100 && b < -100) return -sg * bnb->lp.objconst;
    return std::fmin(T - d * R.rho, T - (D - b) / 2);
  }
  if (step_cut && std::fabs(D - b) > 100 * step)
    T -= R.lock_free ? std::fabs(D - b) / (std::min(j / 2.0, 5.0) * 10.1) : std::fabs(D - b) / 2;
  if (std::fabs(1000 * step - std::round(1000 * step)) < 1e-9) {
    const double q = T / step;
    double k = T >= 0 ? std::trunc(q) : std::trunc(q - bnb->inttol);
    if (k > q) k -= 1;
    T = k * step;
    if (b > -1e30 && bnb->best_obj < 1e30)
      T = std::fmin(T, (bnb->best_obj - bnb->lp.objconst) * sg -
                           std::fmax(1e-6, std::fabs(sg * bnb->best_obj - b)) * R.rho);
  }
  return T;
}

bool update_wanted(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  if (R.fixed_offset || bnb->obj_unit > 0 || pump_mode(bnb) == 2) return true;
  if (R.pass == 1 && R.wide) return true;
  return bnb->best_obj == R.inc0 && bnb->obj_unit <= 0;
}

// ---- Integral rounding ---------------------------------------------------------

pump_end integral_rounding(pump_run &R) {
  bnbdata *bnb = R.bnb;
  if (R.G > 0) {
    const bool none_before = R.contra < 0;
    if (none_before) {
      if (int rc = pump_add_raised_contra(R, R.general_mode ? 1.0 : 10.0))
        return R.err = rc, pump_end::stop;
    }
    const int gen = bnb->ip.nint - bnb->ip.nbin;
    if (none_before && gen <= 100 && bnb->ip.nbin >= 100 * gen) {
      ++R.handovers;
      return pump_end::go_on;
    }
    return pump_end::handover;
  }
  if (R.contra < 0)
    if (int rc = pump_add_raised_contra(R, 10.0)) return R.err = rc, pump_end::stop;
  return pump_end::go_on;
}

// ---- Stalls ------------------------------------------------------------------------

int differing(const pump_run &R) {
  const bnbdata *bnb = R.bnb;
  int a = 0;
  for (int p = 0; p < R.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    a += R.xr[static_cast<size_t>(p)] != R.xt[static_cast<size_t>(p)];
  }
  return a;
}

// Fixing by propagation on the first stall since the rounding last changed.
pump_end first_stall(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const int prop = R.k > 250 || R.Fp <= 0.5;
  int err = 0;
  const int res = bound_tigh_use_xround_and_xx(bnb, R.sol.x, R.xr.data(), R.w.data(), prop, &err);
  R.fixing_ran = true;
  if (err) return R.err = err, pump_end::stop;
  double gap = 0, left = 0;
  if (bnb_check_approx_opt(bnb, &gap, &left)) return pump_end::stop;
  if (res != 0) R.s = 0;
  if (res < 0) {
    double a = 0, b = 0;
    store_solution(bnb, &R.pool, R.xr.data(), &a, &b, R.work2.data(), R.alpha, R.F0, 0);
    R.hints_off = true;
    if (prop) {
      proj_out out{};
      if ((R.err =
               compute_new_x_install_cost_fixe(bnb, &R.sol, R.xr.data(), R.c.data(), R.idx.data(),
                                               pump_time_left(R), &out, R.list_count, R.row_list)))
        return pump_end::stop;
      if (out.outcome > 0) ++R.h, R.u = R.k;
    }
  }
  return pump_end::go_on;
}

void raise_weight(double *w, double F) {
  if (*w < 100 && F <= 1) *w *= *w <= 1 ? 10 : 2;
}

void flip_target(pump_run &R, int p) {
  const ipdata &ip = R.bnb->ip;
  double &t = R.xt[static_cast<size_t>(p)];
  t = std::fabs(t - ip.ilb[p]) < 0.5 ? ip.iub[p] : ip.ilb[p];
}

// The value of a group member as its group counts it: its distance above
// the lower bound, or below the upper bound for a member of negative sign.
double group_value(const pump_run &R, int p) {
  const ipdata &ip = R.bnb->ip;
  const double x = R.sol.x[ip.intlist[p]];
  return R.bnb->colrow_work[ip.intlist[p]] > 0 ? x - ip.ilb[p] : ip.iub[p] - x;
}

}  // namespace

bool pump_group_flips(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  if (!bnb->group_mode || !bnb->colrow_work) return false;
  std::vector<int> lead(static_cast<size_t>(R.nrows) + 1, -1), groups;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    if (!(std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]) > bnb->inttol)) continue;
    const int g = bnb->colrow_work[j];
    if (g == 0) return false;  // a differing position outside every group
    int &q = lead[static_cast<size_t>(std::abs(g) - 1)];
    if (q < 0) groups.push_back(std::abs(g) - 1);
    if (q < 0 || group_value(R, p) > group_value(R, q)) q = p;
  }
  double sum = 0;
  for (int row : groups) sum += group_value(R, lead[static_cast<size_t>(row)]);
  const int G = static_cast<int>(groups.size());
  if (G < kGroupsMin || !(1.0 - G + sum > kGroupExcess)) return false;
  for (int row : groups) {
    const int q = lead[static_cast<size_t>(row)];
    const int j = ip.intlist[q];
    R.xt[static_cast<size_t>(q)] = bnb->colrow_work[j] < 0 ? ip.iub[q] : ip.ilb[q];
    double &w = R.w[static_cast<size_t>(j)];
    w *= w < 100 ? 10 : 1.5;
  }
  return true;
}

bool pump_stall_flips(pump_run &R) {
  if (pump_group_flips(R)) return true;
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  const double tau = bnb->inttol, t = std::fmin(std::fmax(10 * tau, 1e-4), 0.1);
  int b = 0, N = 0, Lf = 0, wide = 0, minflip = 1 << 30;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    ++b;
    const double d = std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]);
    if (pump_lock_free(pump_colclass(bnb, j))) ++Lf;
    else if (d > tau)
      ++N, wide += d >= t, minflip = std::min(minflip, R.flips[static_cast<size_t>(j)]);
  }
  const bool noinc = bnb->bnb_status != BNB_INCUMBENT;
  // Without an incumbent, a model whose rows are mostly GUB rows has its
  // few nearly integral positions flipped from the tenth iteration on.
  const bool dense = 2 * gub_rows(bnb) >= R.nrows && R.nrows > 0;
  const bool late = R.k > 49 || (R.k > 9 && dense);
  const bool go = N > 0 && ((N <= 20 && R.F < 0.1 && noinc && 2 * N < b && late) ||
                            (R.k > 49 && 2 * N < b && N <= 100) ||
                            (R.s > 1 && R.F < 0.01 && N <= 100) || N < 3);
  if (!go) return false;
  const double thr = (N >= 6 && wide >= 2 && wide < N - 1) ? t : tau;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    const double d = std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]);
    const int cls = pump_colclass(bnb, j);
    if (pump_lock_free(cls)) {
      if (Lf > 20 || d <= tau) continue;
      const double v = pump_rises_free(cls) ? ip.iub[p] : ip.ilb[p];
      if (std::fabs(R.sol.x[j] - v) > 0.5)
        R.xt[static_cast<size_t>(p)] = R.xr[static_cast<size_t>(p)] = v;
      continue;
    }
    if (d <= thr) continue;
    set_costmul_conts_in_j_rows(bnb, j, R.w.data(), R.mask);
    double &w = R.w[static_cast<size_t>(j)];
    if (d < 100 * tau && w <= 100) {
      w *= w < 50 ? 10 : (w < 100 ? 2 : (w < 200 ? 1.5 : 1.25));
      continue;
    }
    if (N == 2 && R.flips[static_cast<size_t>(j)] > minflip) continue;
    ++R.flips[static_cast<size_t>(j)];
    flip_target(R, p);
    raise_weight(&w, R.F);
    if (N == 2) break;
  }
  return true;
}

namespace {

// Progress test with random flips or a contra cut.
int progress_test(pump_run &R, int a) {
  bnbdata *bnb = R.bnb;
  if (!(a == 0 || std::fabs(R.Fp - R.F) < 1e-5 || R.s > 2)) return 0;
  if (R.Fp - R.F > 0.1 * R.Fp) {
    if (R.k > 49) R.alpha *= 0.9;
    else R.nu *= 1.5;
    return 0;
  }
  const int maxf = kFlipBase + ZQgetInt32RV(bnb->rg, 0, kFlipDrawMax);
  const int f = flip_most_frac(bnb, R.xr.data(), R.sol.x, R.w.data(), &R.rm, R.pairs.data(),
                               R.status.data(), maxf, 0, R.k);
  if (f > 0) {
    R.s = 0;
    R.F = calcul_sum_frac(bnb, R.sol.x, R.xr.data(), R.mask, 0);
  } else if (R.contra < 0 && R.F < 0.5) {
    return pump_add_raised_contra(R, 1.0);
  }
  return 0;
}

void restart_second(pump_run &R) {
  std::fill(R.w.begin(), R.w.end(), 1.0);
  R.F = calcul_sum_frac(R.bnb, R.sol.x, R.xr.data(), R.mask, 0);
  R.F2 = R.F, R.F2_it = R.k;
}

// The cycle test and its handling (a contra cut for the slot, else a perturbation).
pump_end cycle_step(pump_run &R) {
  bnbdata *bnb = R.bnb;
  double sa = 0, sF = 0;
  const int res =
      store_solution(bnb, &R.pool, R.xr.data(), &sa, &sF, R.work2.data(), R.alpha, R.F, 0);
  const bool no_cycle =
      res < 0 || (R.s <= 4 && ((sa - R.alpha >= kCycleAlpha && sF > R.F) ||
                               std::fabs(sF - R.F) >= std::fmax(sF, 1e-4) * 1e-4));
  const int since = R.k - std::max(R.bestF_u_it, R.last_perturb);
  if (no_cycle && since <= kFarIterations &&
      (R.k - R.F2_it < 11 || (R.k <= kFarIterations && R.h == 0)))
    return res < 0 ? pump_end::stop : pump_end::go_on;
  const int slot = res > 0 ? res - 1 : R.pool.count - 1;
  if (slot >= 0 && R.pool.owner[slot] == 0 && (R.k < 100 || R.h > 0 || R.k - R.last_perturb < 10) &&
      since < kFarIterations && (R.k - R.F2_it < 11 || R.k < kFarIterations)) {
    int a = 0, work = 0, cut = -1;
    if (fp_add_contra_cut(bnb, R.xr.data(), R.sol.x, R.F, R.contra, &a, &work, &cut, 0, R.k)) {
      if (work) return R.err = work, pump_end::stop;
      if (cut >= 0) R.pool.owner[slot] = cut + 1;
      restart_second(R);
      return pump_end::go_on;
    }
  }
  perturb_xtarget(bnb, R.xr.data(), R.xt.data(), R.sol.x, &R.rm, 0, R.mask);
  ++R.perturbs;
  restart_second(R);
  R.last_perturb = R.k;
  double gap = 0, left = 0;
  if (R.perturbs >= 2 && (bnb_check_approx_opt(bnb, &gap, &left) || gap < 1e-4))
    return pump_end::stop;
  return pump_end::go_on;
}

// With one fractional integer column left, the first binary-range position
// the projection stays away from gets the other target. true when flipped.
bool flip_last_fractional(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  if (R.nfrac != 1 || R.r != 0 || R.inc_mark) return false;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    if (pump_lock_free(pump_colclass(bnb, j))) continue;
    if (!(std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]) > bnb->inttol)) continue;
    flip_target(R, p);
    raise_weight(&R.w[static_cast<size_t>(j)], R.F);
    return true;
  }
  return false;
}

// In a stall close to integral: positions only just away from their
// rounding weigh twice as much.
void double_near_weights(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  const double tau = bnb->inttol;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    if (pump_lock_free(pump_colclass(bnb, j))) continue;
    const double d = std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]);
    double &w = R.w[static_cast<size_t>(j)];
    if (d > tau && d < 100 * tau && w <= 100) w *= 2;
  }
}

// Inequality rows of column j (its lock count: rows a rise or a fall tightens).
int inequality_rows(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  int k = 0;
  for (int t = c.b; t < c.e; ++t)
    k += c.idx[t] >= 0 && bnb->lp.rowtype[c.idx[t]] != 0 && bnb->lp.rowtype[c.idx[t]] != -2;
  return k;
}

// A class-7 column in a stall counts when it sits in at least two equality
// rows, switches nothing and stays clearly away from its target.
bool heavy_class_seven(const pump_run &R, int j, int a, double d) {
  const bnbdata *bnb = R.bnb;
  if (a != 0 || pump_colclass(bnb, j) != kClassSeven || !(d > kClassSevenAway)) return false;
  if (bnb->lp.colflags && (bnb->lp.colflags[j] & (0x20000 | 0x4000))) return false;
  const pump_span c = pump_col(bnb, j);
  return c.e - c.b >= inequality_rows(bnb, j) + 2;
}

// Without a cutoff, class-5 positions (and, in a stall, class-7 ones tied
// into several equalities) that keep their target but stay a little away
// from it weigh up to four times as much.
void bump_kept_weights(pump_run &R, int a) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  if (bnb->cutoff < 1e30) return;
  for (int p = 0; p < R.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) || (R.mask && R.mask[j])) continue;
    if (R.xr[static_cast<size_t>(p)] != R.xt[static_cast<size_t>(p)]) continue;
    const double d = std::fabs(R.sol.x[j] - R.xr[static_cast<size_t>(p)]);
    if (!(d > kKeptAway)) continue;
    if (pump_colclass(bnb, j) != kClassFive && !heavy_class_seven(R, j, a, d)) continue;
    double &w = R.w[static_cast<size_t>(j)];
    if (w < 100) w *= std::fmin(4.0, 1.0 / d);
  }
}

// Rows of the classes that make a model GUB-like (set rows and their kin).
int gub_like_rows(const bnbdata *bnb) {
  int K = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int c = pump_rowclass(bnb, i);
    K += c == 1 || c == 3 || c == 4 || c == 15 || c == 22;
  }
  return K;
}

// The GUB rounding steers the weights in a stall far from integral, except
// late in a run without an incumbent on a model with few GUB-like rows,
// where the flips of the differing positions take over.
bool gub_rounding_in_stall(pump_run &R, int a) {
  const bnbdata *bnb = R.bnb;
  if (a != 0 || R.r != 0 || R.nzr_mode == 0 || R.F < 1) return false;
  const bool dense = 2 * gub_rows(bnb) >= R.nrows && R.nrows > 0;
  const bool late = R.k > 49 || (R.k >= 10 && R.k <= 49 && dense);
  if (bnb->bnb_status != BNB_INCUMBENT && late && R.nrows < 5 * gub_like_rows(bnb)) return false;
  return set_round_for_non_zero_rows(R.bnb, R.start.data(), R.xr.data(), R.w.data()) > 0;
}

// The GUB rounding in every iteration that gets this far, on GUB-dominated
// models with a cutoff (always when every GUB row is an equality).
void gub_rounding_always(pump_run &R, int a) {
  const bnbdata *bnb = R.bnb;
  if (R.nzr_mode == 0) return;
  if (R.nzr_mode != 2 && !bnb->group_mode && !has_cutoff(bnb)) return;
  if (a >= 10 || R.F <= 3)
    set_round_for_non_zero_rows(R.bnb, R.start.data(), R.xr.data(), R.w.data());
}

pump_end stalls_and_cycles(pump_run &R, bool *reproject) {
  const int a = differing(R);
  if (a == 0 && !R.inc_mark) {
    ++R.s;
    if (R.s == 1 && !R.fixing_ran) {
      const pump_end e = first_stall(R);
      if (e != pump_end::go_on) return e;
    } else {
      R.hints_off = true;
    }
  } else if (a > 0) {
    R.hints_off = R.k > 50;
    R.s = 0;
    R.fixing_ran = false;
  }
  if (flip_last_fractional(R)) {
    *reproject = true;
    return pump_end::go_on;
  }
  if (gub_rounding_in_stall(R, a)) {
    *reproject = true;
    return pump_end::go_on;
  }
  if (a == 0 && R.r < kMaxReprojections && R.r == 0 && pump_stall_flips(R)) {
    *reproject = true;
    return pump_end::go_on;
  }
  if (a == 0 && R.F < 1) double_near_weights(R);
  gub_rounding_always(R, a);
  bump_kept_weights(R, a);
  if (int rc = progress_test(R, a)) return R.err = rc, pump_end::stop;
  return cycle_step(R);
}

}  // namespace

namespace {

constexpr double kAgree = 1e-5;  // a rounding agrees with the point within this

bool agrees(const pump_run &R, int p) {
  const int j = R.bnb->ip.intlist[p];
  return std::fabs(R.xr[static_cast<size_t>(p)] - R.sol.x[j]) <= kAgree;
}

// Members of a GUB row that another member's place already implies are
// marked -1 (the no-good cut leaves them out); occupying members 1.
void mark_gub_members(const pump_run &R, std::vector<int> &mark) {
  const bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int g = pump_gub_sign(bnb, i);
    if (g == 0) continue;
    const pump_span r = pump_row(bnb, i);
    int occupying = 0;
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      const int p = j >= 0 ? ip.intmap[j] : -1;
      if (p < 0 || r.val[u] == 0 || pump_fixed_pos(bnb, p) || !agrees(R, p)) continue;
      const double v = R.xr[static_cast<size_t>(p)], ga = g * r.val[u];
      if ((v == 1 && ga > 0) || (v == 0 && ga < 0)) mark[static_cast<size_t>(p)] = 1, ++occupying;
    }
    if (occupying != 1) continue;
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      const int p = j >= 0 ? ip.intmap[j] : -1;
      if (p < 0 || r.val[u] == 0 || mark[static_cast<size_t>(p)] != 0) continue;
      const double v = R.xr[static_cast<size_t>(p)], ga = g * r.val[u];
      if ((v == 0 && ga > 0) || (v == 1 && ga < 0)) mark[static_cast<size_t>(p)] = -1;
    }
  }
}

}  // namespace

int pump_add_no_good_cut(pump_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  std::vector<int> mark(static_cast<size_t>(R.nint) + 1, 0), cols;
  std::vector<double> coef;
  if (gub_rows(bnb) > 0) mark_gub_members(R, mark);
  double rhs = 1;
  for (int p = 0; p < R.nint; ++p) {
    if (pump_fixed_pos(bnb, p) || !pump_binary_range(bnb, p) ||
        mark[static_cast<size_t>(p)] == -1 || !agrees(R, p))
      continue;
    const double v = R.xr[static_cast<size_t>(p)];
    if (v == ip.ilb[p]) cols.push_back(ip.intlist[p]), coef.push_back(1.0), rhs += ip.ilb[p];
    else if (v == ip.iub[p]) cols.push_back(ip.intlist[p]), coef.push_back(-1.0), rhs -= ip.iub[p];
  }
  if (cols.empty()) return 0;
  if (!pump_file_cut(bnb, -1, static_cast<int>(cols.size()), cols.data(), coef.data(), rhs + 2,
                     "HEU", 1))
    return 0;
  return bnb_increase_work(bnb);
}

void pump_lower_obj_cut(pump_run &R, double t) {
  if (R.oc.index < 0 || !(t < R.oc.rhs)) return;
  ZQmodifyCutsRHS(R.m, 1, &R.oc.index, &t);
  R.oc.rhs = t;
}

int pump_add_raised_contra(pump_run &R, double add) {
  bnbdata *bnb = R.bnb;
  std::vector<int> cols(static_cast<size_t>(std::max(R.n, R.nint)) + 1);
  std::vector<double> coef(cols.size());
  double rhs = 0;
  int count = 0;
  make_contra_cut_fp(bnb, R.xr.data(), R.sol.x, nullptr, 0, &rhs, &count, coef.data(), cols.data(),
                     0);
  if (count == 0) return 0;
  if (!pump_file_cut(bnb, -1, count, cols.data(), coef.data(), rhs + add, "HEU", 1)) return 0;
  R.contra = last_cut(R.m);
  R.cut_mark = true;
  return bnb_increase_work(bnb);
}

int pump_setup_obj_cut(pump_run &R) {
  const bnbdata *bnb = R.bnb;
  if (!has_cutoff(bnb) || R.no_objcut) return 0;
  int rc = 0;
  const double gap = std::fabs(bnb->cutoff - bnb->best_bound);
  if (bnb->obj_unit > 0 && R.cut_mode == 0) {
    rc = create_cut(R, 0.0, 0, 0);
  } else if (bnb->obj_unit <= 0 && R.cut_mode == 1 && bnb->best_bound < -1000 &&
             bnb->cutoff > 1000 && gap > 1e5) {
    rc = create_cut(R, 0.0, 1, 0);
  }
  if (rc) return rc;
  // The half-gap cut only replaces a missing plain or wide-gap cut; an
  // objective of one term gets its relative cut after either of them too.
  const bool half = R.oc.index < 0 && wants_half_offset_cut(R);
  if (!half && bnb->lp.obj_nnz != 1) return 0;
  rc = create_cut(R, half ? 0.5 : 0.1, 0, 1);
  if (R.oc.index >= 0)
    R.rho2 = 0.1, R.fixed_offset = true, R.itlim = std::min(R.itlim < 0 ? 100 : R.itlim, 100);
  return rc;
}

int pump_update_obj_cut(pump_run &R) {
  bnbdata *bnb = R.bnb;
  if (R.no_objcut || !update_wanted(R)) return 0;
  if (bnb->best_obj == R.inc0 && bnb->obj_unit <= 0 && R.rho == 0) R.rho = 0.01;
  const int j = R.h + 2 * std::min(R.cut_mode, 1);
  const bool gub_heavy = R.cut_mode != 0 && R.nrows < 3 * gub_rows(bnb);
  int rc = 0;
  if (R.oc.index < 0) {
    rc = create_cut(R, R.rho, 0, 0);
    if (gub_heavy) lower_cut(R, cut_target(R, j, true));
  } else if (!R.fixed_offset) {
    lower_cut(R, cut_target(R, j, j > 2 || gub_heavy));
  } else {
    const double D = bnb->cutoff;
    lower_cut(R, D - pump_sense(bnb) * bnb->lp.objconst -
                     std::fmax(1e-6, std::fabs(D - bnb->best_bound)) * R.rho2);
  }
  if (R.rho < 0.2 && R.o > 1) R.rho = std::fmin(5 * R.rho, bnb->obj_unit > 0 ? 0.1 : 0.25);
  return rc;
}

pump_end pump_analyse(pump_run &R, bool *reproject) {
  *reproject = false;
  if (R.F < R.bnb->inttol) {
    if (R.inc_mark || R.cut_mark) return pump_end::go_on;
    if (!R.mask) return integral_rounding(R);
    R.F = calcul_sum_frac(R.bnb, R.sol.x, R.xr.data(), nullptr, 0);
    R.mask = nullptr;
  }
  return stalls_and_cycles(R, reproject);
}
