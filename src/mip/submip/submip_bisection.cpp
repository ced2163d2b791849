// Objective bisection for objectives on a grid: when every objective
// coefficient is (after scaling) an integer multiple of one step and the
// incumbent lies fewer than 25 steps above the bound, the region of points
// whose scaled objective row a.x stays at or below a level K between them
// is searched by a sub-MIP: the row a.x <= K is added to the sub-MIP's
// model for that solve only, and the search's cutoff stays as it is. A
// sub-MIP that settles its region (proves its optimum, or that it holds no
// point better than the cutoff) closes it for the main search by the cut
// a.x >= K + 1, which holds at every point better than the cutoff outside
// the region; a cut the incumbent breaks is not filed, and the heuristic
// then ends. A better incumbent lowers K below it; otherwise K moves
// halfway towards the bound. After the levels, pair branching takes the two
// fractional free binaries of the relaxation with the smallest values and
// searches the region of the last level with the pair fixed at (0,0),
// (0,1), (1,0), (1,1) in turn; the combinations settled are closed by one
// cut (the row with big-M terms on the pair). The heuristic runs its
// search at most once per search; an objective with a continuous part or
// without a common step disables it at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kNearInt = 0.001;     // a scaled coefficient this close to an integer is one
constexpr double kGcdTol = 1e-7;       // tolerance of the divisor chain
constexpr double kMinStep = 0.001;     // a divisor this small or smaller is no step
// The divisor search after the chain fell: five decimal shifts of the two
// values at the drop, below this cap, and divisors 1..7 of the largest
// magnitude.
constexpr int kDropChecks = 5;
constexpr double kDropCap = 1e8;
constexpr int kMaxDivisor = 7;
constexpr double kMaxSteps = 25;       // the gap must span fewer steps than this
constexpr double kCoarse = 1.5;        // coefficients with a divisor above this are divided by it
constexpr int kSmallModel = 60, kMediumModel = 2000;
constexpr int kRelaxKind = 4;          // the pair step's relaxation solve (that of the root)
constexpr double kSmallExtra = 55, kMediumExtra = 30;  // budget allowances of the first two levels

// The scaled objective: integer coefficients on the objective columns.
struct grid {
  double t = 0;            // step of the objective (model units)
  double g = 1;            // common divisor of the scaled coefficients
  double constant = 0;     // constant in the minimisation sense
  bool rounded = false;    // a coefficient needed rounding
  std::vector<int> cols;   // the objective row: columns in increasing order
  std::vector<double> a;   // and their scaled coefficients (divided by g)
};

// What the objective's step search found.
enum class step_found { yes, none, unfit };

// A coefficient u on the grid: integral within the integer tolerance, or
// within kNearInt of an integer (then rounded, and the rounding noted).
// False when u lies off the grid.
bool grid_value(double u, double tol, double *r, bool *rounded) {
  if (std::fabs(u - std::round(u)) <= tol) {
    *r = std::round(u);
    return true;
  }
  if (std::ceil(u - tol) - u <= kNearInt)
    *r = std::ceil(u - tol);
  else if (u - std::floor(u + tol) <= kNearInt)
    *r = std::floor(u + tol);
  else
    return false;
  *rounded = true;
  return true;
}

// The step of a fractional objective whose divisor chain fell to nothing:
// the two values at the drop (the divisor before it and the magnitude that
// caused it) must stay below 1e8 and not both become whole over five
// decimal shifts; then the step is the first M/d, d = 1..7, that every
// magnitude is a multiple of within kNearInt, M the largest magnitude, or
// else the largest one not above M - 0.5. 0 when none fits.
double divisor_step(const std::vector<double> &mags, double before, double at, double tol) {
  for (int check = 0; check < kDropChecks; ++check) {
    if (before > kDropCap || at > kDropCap) return 0;
    if (std::fabs(before - std::round(before)) <= tol && std::fabs(at - std::round(at)) <= tol)
      return 0;
    before *= 10, at *= 10;
  }
  auto fits = [&](double t) {
    for (double v : mags)
      if (std::fabs(v / t - std::round(v / t)) > kNearInt) return false;
    return true;
  };
  double M = 0;
  for (double v : mags) M = std::max(M, v);
  for (int round = 0; round < 2 && M > 0; ++round) {
    for (int d = 1; d <= kMaxDivisor; ++d)
      if (fits(M / d)) return M / d;
    double next = 0;  // the largest magnitude not above M - 0.5
    for (double v : mags)
      if (v <= M - 0.5) next = std::max(next, v);
    M = next;
  }
  return 0;
}

// The step of the objective and its scaled row. An objective off every
// grid disables the heuristic (none); a step whose scaled coefficients
// still miss the grid only ends this call (unfit).
step_found objective_step(const bnbdata *bnb, double eps, grid *G) {
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb), tol = bnb->inttol;
  std::vector<int> cols;
  std::vector<double> mags;  // |c_j| of the objective columns, in column order
  bool fractional = false;
  for (int j = 0; j < m->nvars; ++j) {
    if (std::fabs(m->cost[j]) < eps) continue;
    cols.push_back(j), mags.push_back(std::fabs(m->cost[j]));
    double r = 0;
    if (!fractional && !grid_value(s * m->cost[j], tol, &r, &G->rounded)) fractional = true;
  }
  G->t = 1;
  if (fractional) {
    G->rounded = false;  // the scaled row notes its own rounding
    // The divisor chain in column order; where it falls to kMinStep or
    // below, the divisor search takes over from the two values at the drop.
    double t = mags[0];
    bool fell = false;
    for (size_t k = 1; k < mags.size() && t > kMinStep && !fell; ++k) {
      const double g = zqgcdf(t, mags[k], kGcdTol);
      if (g <= kMinStep)
        t = divisor_step(mags, t, mags[k], tol), fell = true;
      else
        t = g;
    }
    if (fell ? !(t > 0) : !(t > kMinStep)) return step_found::none;
    G->t = t;
  }
  std::vector<double> scaled;
  for (int j : cols) {
    double r = 0;
    if (!grid_value(s * m->cost[j] / G->t, tol, &r, &G->rounded)) return step_found::unfit;
    scaled.push_back(r);
  }
  // The common divisor of the scaled row, over the values it keeps.
  double g = 0;
  for (double r : scaled) {
    if (std::fabs(r) < eps) continue;
    g = g == 0 ? std::fabs(r) : (g > kCoarse ? zqgcdf(g, std::fabs(r), kGcdTol) : g);
  }
  G->g = g >= kCoarse ? g : 1;
  G->constant = s * m->objconst;
  for (size_t k = 0; k < cols.size(); ++k)
    if (std::fabs(scaled[k]) >= eps) G->cols.push_back(cols[k]), G->a.push_back(scaled[k] / G->g);
  return G->cols.empty() ? step_found::none : step_found::yes;
}

// Whether some continuous column with a cost is not fixed at an integral value.
bool continuous_cost(const bnbdata *bnb, double eps) {
  const ZQmodel *m = bnb->model;
  for (int j = 0; j < m->nvars; ++j) {
    if (bnb->ip.intmap[j] >= 0 || std::fabs(m->cost[j]) < eps) continue;
    const bool fixed = std::fabs(bnb->lb[j] - bnb->ub[j]) <= eps;
    if (!fixed || std::fabs(bnb->lb[j] - std::round(bnb->lb[j])) > bnb->inttol) return true;
  }
  return false;
}

// The level of a minimisation-sense objective value, in units of g steps.
double level_of(const grid &G, double obj) { return (obj - G.constant) / G.t; }

// Files "a.x + big_m (sum of the switch columns) >= rhs" (the objective
// row, switches appended to it or added to their coefficients) once the
// region a.x <= rhs - 1 with the switches at 0 holds no point better than
// the cutoff; big_m lifts the row's least value over the global bounds to
// rhs, so a switch at 1 frees the cut. Never a cut the incumbent breaks.
int file_objective_cut(bnbdata *bnb, cut_ctx *ctx, const grid &G, double rhs, int max_cuts,
                       int *ncuts, const std::vector<int> &switches = {}) {
  if (!ctx || *ncuts >= max_cuts) return 0;
  std::vector<int> cols = G.cols;
  std::vector<double> coef = G.a;
  if (!switches.empty()) {
    double least = 0;  // the row's least value over the bounds (every coefficient positive here)
    for (size_t k = 0; k < cols.size(); ++k) least += coef[k] * bnb->lb[cols[k]];
    const double big_m = rhs - std::min(0.0, least);
    if (!(big_m > 0) || !std::isfinite(big_m)) return 0;
    for (int w : switches) {
      const auto at = std::find(cols.begin(), cols.end(), w);
      if (at == cols.end()) cols.push_back(w), coef.push_back(big_m);
      else coef[static_cast<size_t>(at - cols.begin())] += big_m;
    }
  }
  if (bnb->has_incumbent > 0 && bnb->inc_x) {
    double act = 0;
    for (size_t k = 0; k < cols.size(); ++k) act += coef[k] * bnb->inc_x[cols[k]];
    if (act < rhs - 1e-9 * (1 + std::fabs(rhs))) return 0;
  }
  const int before = *ncuts;
  const int rc = bnb_add_cut(ctx, max_cuts, -1, static_cast<int>(cols.size()), cols.data(),
                             coef.data(), bnb->zero_tol, rhs, ncuts, 0, nullptr, 0, "HEU");
  return rc == CUT_FILED && *ncuts > before ? 1 : 0;
}

// One level: the sub-MIP with the row a.x <= K added to its model. The
// search's cutoff is left to the incumbent update.
neighbourhood_result search_level(bnbdata *bnb, const grid &G, double K, int iteration,
                                  double factor, int *err, int nfixed = 0,
                                  const int *orig_lb = nullptr, const int *orig_ub = nullptr) {
  neighbourhood_limits lim = fixing_limits(bnb, 0, factor);
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double extra = iteration == 1 && n <= kSmallModel && m <= kSmallModel ? kSmallExtra
                       : iteration == 2 && n <= kMediumModel && m <= kMediumModel ? kMediumExtra
                                                                                   : 0;
  lim.work_time += extra;
  if (extra > 0) lim.time_limit = std::min(0.5 * lim.time_left, lim.time_limit + extra);
  child_rows_scope rows(bnb);
  child_row row;
  row.cols = G.cols;
  for (double v : G.a) row.coefs.push_back(-v);
  row.rhs = -K;
  rows.add(std::move(row));
  std::vector<double> x(static_cast<size_t>(n) + 1);
  ++runs().bisection;
  return solve_neighbourhood(bnb, x.data(), nfixed, lim, orig_lb, orig_ub, nullptr,
                             bnb->polish_max_branch_count, 0, err, true, kFixingMode);
}

// A sub-MIP settled its region: it proved the region's optimum, or that the
// region holds no point better than the cutoff.
bool settled(const neighbourhood_result &r) { return r.solved == 1 || r.solved == 2; }

// The two fractional free binaries of the point x with the smallest
// values, as integer positions (-1 when absent).
void smallest_pair(const bnbdata *bnb, const double *x, int *b1, int *b2) {
  *b1 = *b2 = -1;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (bnb->ip.ilb[i] != 0 || bnb->ip.iub[i] != 1) continue;
    const double v = x[bnb->ip.intlist[i]];
    if (std::fabs(v - std::round(v)) <= bnb->inttol) continue;
    if (*b1 < 0 || v < x[bnb->ip.intlist[*b1]]) {
      *b2 = *b1, *b1 = i;
    } else if (*b2 < 0 || v < x[bnb->ip.intlist[*b2]]) {
      *b2 = i;
    }
  }
}

// The relaxation with the row a.x <= K added for the solve (as a pooled
// cut, deleted again, the basis loaded back): its point in *x, or false
// when the row could not be added or the relaxation has no usable point.
bool relaxation_below(bnbdata *bnb, cut_ctx *ctx, const grid &G, double K,
                      std::vector<double> *x) {
  // A held cut would be filed later: the row must reach the pool at once.
  if (!ctx || ctx->held) return false;
  ZQmodel *m = bnb->model;
  model_basis basis(m);
  const int pos = cp_num_cuts(m);
  int filed = 0;
  bnb_add_cut(ctx, 1, 1, static_cast<int>(G.cols.size()), G.cols.data(), G.a.data(),
              bnb->zero_tol, K, &filed, 0, nullptr, 0, "HEU");
  if (!filed || cp_num_cuts(m) != pos + 1) return false;
  int st = 0;
  bnb_optimizeLP(bnb, &st, kRelaxKind, bnb_get_globalbound_opt(bnb), 1);
  bool ok = st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE;
  if (ok) {
    x->assign(static_cast<size_t>(std::max(m->nvars, bnb->lp.n)) + 1, 0.0);
    ok = ZQgetPrimalSolution(m, x->data()) == 0;
  }
  // The solve's work areas go before the row does.
  ZQfreeSolverMemory(m);
  int at = pos;
  cut_delete_list(ctx, 1, &at);
  basis.load();
  return ok;
}

// The row's value a.x at a point.
double row_value(const grid &G, const double *x) {
  double v = 0;
  for (size_t k = 0; k < G.cols.size(); ++k) v += G.a[k] * x[G.cols[k]];
  return v;
}

// Pair branching below the last level K: the regions of the four values of
// the pair, in order, until one is not settled; the cut closes the settled
// part. 2 when it was filed.
int pair_branching(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, const grid &G, double K,
                   double factor, int *err) {
  const double eps = std::min(bnb->inttol, 1e-4);
  for (double v : G.a)
    if (v <= 0.5) return 0;
  int free_bins = 0;
  for (int i = 0; i < bnb->ip.nint && free_bins < 2; ++i)
    free_bins += bnb->ip.ilb[i] == 0 && bnb->ip.iub[i] == 1;
  if (free_bins < 2) return 0;
  std::vector<double> x;
  if (!relaxation_below(bnb, ctx, G, K, &x)) return 0;
  int b1 = 0, b2 = 0;
  smallest_pair(bnb, x.data(), &b1, &b2);
  if (b2 < 0) return 0;
  const int c1 = bnb->ip.intlist[b1], c2 = bnb->ip.intlist[b2];
  const double lambda = row_value(G, x.data());
  const double x1 = x[static_cast<size_t>(c1)], x2 = x[static_cast<size_t>(c2)];
  if (1 - eps + K < lambda + (x1 + x2) * (1 + K)) return 0;
  const int values[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  int done = 0;
  for (const auto &v : values) {
    saved_int_bounds saved(bnb);
    fix_int_at(bnb, b1, v[0]);
    fix_int_at(bnb, b2, v[1]);
    const neighbourhood_result r =
        search_level(bnb, G, K, 0, factor, err, 2, saved.lb(), saved.ub());
    if (*err || !settled(r)) break;
    ++done;
  }
  if (done == 0) return 0;
  std::vector<int> switches;
  if (done < 4) switches.push_back(c1);
  if (done < 2) switches.push_back(c2);
  return file_objective_cut(bnb, ctx, G, K + 1, max_cuts, ncuts, switches) ? 2 : 0;
}

}  // namespace

int bnb_branching_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, cut_stats *stats,
                      int *err, double factor) {
  if (bnb->bisection_done || bnb->has_incumbent <= 0 || !bnb->model->cost) return 0;
  const double eps = std::min(bnb->inttol, 1e-4), s = bnb_sense(bnb);
  const double v0 = s * bnb->best_obj;
  // In a nested search the bound is the parent's (the larger of the two
  // when this search finishes the remaining problem).
  const double B = bnb->sub_kind == 1   ? bnb->parent_bound
                   : bnb->sub_kind >= 2 ? std::max(bnb->best_bound, bnb->parent_bound)
                                        : bnb->best_bound;
  if (std::fabs(B - v0) <= eps) return 0;
  grid G;
  if (continuous_cost(bnb, eps)) {
    bnb->bisection_done = 1;
    return 0;
  }
  const step_found found = objective_step(bnb, eps, &G);
  if (found != step_found::yes) {
    if (found == step_found::none) bnb->bisection_done = 1;
    return 0;
  }
  const double tol = bnb->inttol;
  const double U = level_of(G, v0), L = level_of(G, B);
  if (std::floor(U / G.g + tol) - std::ceil(L / G.g - tol) >= kMaxSteps) return 0;  // stays pending
  bnb->bisection_done = 1;
  // The undivided row's value at the incumbent (its level when no
  // coefficient needed rounding).
  auto incumbent_row = [&] { return G.rounded && bnb->inc_x ? G.g * row_value(G, bnb->inc_x)
                                                            : level_of(G, s * bnb->best_obj); };
  double H = std::ceil(U - tol) - 0.5;
  const double F = std::ceil(L - tol) - (G.rounded ? 1.5 : 0.5);
  const double A = std::floor((incumbent_row() - 1) / G.g + tol);
  const double M = std::floor((std::floor(U + tol) + std::ceil(L - tol)) / (2 * G.g) + tol);
  auto usable = [&](double K) { return F < G.g * K && G.g * K < H; };
  double K = usable(M) && usable(A) ? std::min(M, A) : usable(A) ? A : usable(M) ? M : NAN;
  if (std::isnan(K)) return 0;
  // Unless a cut was filed, 1 when the incumbent improved since entry.
  auto gained = [&] { return v0 - s * bnb->best_obj >= eps ? 1 : 0; };
  double prev = 1e30;
  for (int it = 1; G.g * K < H && G.g * K > F && std::fabs(K - prev) > 0.5; ++it) {
    prev = K;
    const double best0 = bnb->best_obj;
    const neighbourhood_result r = search_level(bnb, G, K, it, factor, err);
    if (*err) return gained();
    if (settled(r)) {
      // No point better than the cutoff has a.x <= K.
      if (file_objective_cut(bnb, ctx, G, K + 1, max_cuts, ncuts)) {
        if (stats) ++stats->obj_cuts;
        return 2;
      }
      return gained();
    }
    if (s * (best0 - bnb->best_obj) >= eps) {
      const double row = incumbent_row();
      if (G.g * K >= row - 1) K = std::floor((row - 1) / G.g + tol);
      H = std::ceil(level_of(G, s * bnb->best_obj) - tol) - 0.5;
      if (G.g * K >= H || G.g * K <= F) break;
    }
    K = std::floor((G.g * K + std::ceil(L - tol)) / (2 * G.g) + tol);
  }
  if (prev >= 1e30) return gained();
  if (pair_branching(bnb, ctx, ncuts, max_cuts, G, prev, factor, err) == 2) {
    if (stats) ++stats->obj_cuts;
    return 2;
  }
  return gained();
}

neighbourhood_result bisection_level(bnbdata *bnb, double K, double factor, int *err) {
  const double eps = std::min(bnb->inttol, 1e-4);
  grid G;
  neighbourhood_result r;
  r.solved = -1;
  if (!bnb->model->cost || continuous_cost(bnb, eps) ||
      objective_step(bnb, eps, &G) != step_found::yes)
    return r;
  return search_level(bnb, G, K, 0, factor, err);
}

}  // namespace submip
