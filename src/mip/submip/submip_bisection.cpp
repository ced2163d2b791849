// Objective bisection for objectives on a grid: when every objective
// coefficient is (after scaling) an integer multiple of one step and the
// incumbent lies fewer than 25 steps above the bound, the region of points
// whose objective reaches a level K between them is searched by a sub-MIP.
// The level is carried to the sub-MIP as its cutoff, so the region is the
// set of points strictly below the level's next step. A region found empty
// closes every point below that level for the main search: the objective
// cut "objective >= level" is filed (it holds at every feasible point, the
// incumbent included). A better incumbent lowers K below it; otherwise K
// moves halfway towards the bound. After the levels, pair branching takes
// the two fractional free binaries of the relaxation with the smallest
// values and searches the region of the last level with the pair fixed at
// (0,0), (0,1), (1,0), (1,1) in turn; the combinations found empty are
// closed by one cut (the objective with big-M terms on the pair). The
// heuristic runs its search at most once per search; an objective with a
// continuous part or without a common step disables it at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kNearInt = 0.001;     // a scaled coefficient this close to an integer is one
constexpr double kGcdTol = 1e-7;       // tolerance of the divisor chain
constexpr double kMinStep = 0.001;     // a divisor this small or smaller is no step
constexpr double kMaxSteps = 25;       // the gap must span fewer steps than this
constexpr double kCoarse = 1.5;        // coefficients with a divisor above this are divided by it
constexpr int kSmallModel = 60, kMediumModel = 2000;
constexpr double kSmallExtra = 55, kMediumExtra = 30;  // budget allowances of the first two levels
constexpr double kLevelSlack = 0.5;    // the region ends half a step above the level

// The scaled objective: integer coefficients on the objective columns.
struct grid {
  double t = 0;            // step of the objective (model units)
  double g = 1;            // common divisor of the scaled coefficients
  double constant = 0;     // constant in the minimisation sense
  bool rounded = false;    // a coefficient needed rounding
};

// The step of the objective, or false when it has none.
bool objective_step(const bnbdata *bnb, double eps, grid *G) {
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb), tol = bnb->inttol;
  double t = 0;
  bool integral = true;
  for (int j = 0; j < m->nvars; ++j) {
    const double u = s * m->cost[j];
    if (std::fabs(u) < eps) continue;
    const double r = std::round(u);
    if (std::fabs(u - r) > kNearInt) integral = false;
    else if (std::fabs(u - r) > tol) G->rounded = true;
    t = t == 0 ? std::fabs(u) : zqgcdf(t, std::fabs(u), kGcdTol);
  }
  if (t == 0) return false;
  G->t = integral ? 1 : t;
  if (!integral && t <= kMinStep) return false;
  double g = 0;
  for (int j = 0; j < m->nvars; ++j) {
    const double u = s * m->cost[j] / G->t;
    if (std::fabs(m->cost[j]) < eps) continue;
    if (std::fabs(u - std::round(u)) > kNearInt) return false;
    g = g == 0 ? std::fabs(std::round(u))
               : (g > kCoarse ? zqgcdf(g, std::fabs(std::round(u)), kGcdTol) : g);
  }
  G->g = g >= kCoarse ? g : 1;
  G->constant = s * m->objconst;
  return true;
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
// The minimisation-sense objective at which the region of level K ends.
double region_end(const grid &G, double K) { return G.constant + G.t * (G.g * K + kLevelSlack); }

// Files "objective + big_m (sum of the switch columns) >= bound"
// (minimisation sense) once no point with the switches at 0 lies below the
// bound; big_m is the bound less the search's bound, so a switch at 1 frees
// the cut. Never a cut the incumbent breaks.
int file_objective_cut(bnbdata *bnb, cut_ctx *ctx, double bound, int max_cuts, int *ncuts,
                       const std::vector<int> &switches = {}) {
  if (!ctx || *ncuts >= max_cuts) return 0;
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb);
  const double big_m = bound - bnb->best_bound;
  std::vector<int> cols;
  std::vector<double> coef;
  for (int j = 0; j < m->nvars; ++j) {
    double a = s * m->cost[j];
    for (int w : switches) a += w == j ? big_m : 0;
    if (a != 0) cols.push_back(j), coef.push_back(a);
  }
  if (cols.empty() || (!switches.empty() && !(big_m > 0))) return 0;
  const double rhs = bound - s * m->objconst;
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

// One level: the sub-MIP with the cutoff at the region's end (*cut_at takes
// the cutoff it ran with). Its outcome.
neighbourhood_result search_level(bnbdata *bnb, const grid &G, double K, int iteration,
                                  double factor, int *err, double *cut_at, int nfixed = 0,
                                  const int *orig_lb = nullptr, const int *orig_ub = nullptr) {
  neighbourhood_limits lim = fixing_limits(bnb, 0, factor);
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double extra = iteration == 1 && n <= kSmallModel && m <= kSmallModel ? kSmallExtra
                       : iteration == 2 && n <= kMediumModel && m <= kMediumModel ? kMediumExtra
                                                                                   : 0;
  lim.work_time += extra;
  if (extra > 0) lim.time_limit = std::min(0.5 * lim.time_left, lim.time_limit + extra);
  const double c0 = bnb->cutoff, obj0 = bnb->best_obj;
  bnb->cutoff = *cut_at = std::min(c0, region_end(G, K));
  std::vector<double> x(static_cast<size_t>(n) + 1);
  ++runs().bisection;
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), nfixed, lim, orig_lb, orig_ub,
                                                     nullptr, bnb->polish_max_branch_count, 0, err);
  // The region's end bounds the sub-MIP only: the search's cutoff comes back,
  // lowered by any better incumbent found meanwhile, wherever it lies.
  if (bnb->best_obj == obj0) bnb->cutoff = c0;
  else bnb_cutoff_from_incumbent(bnb, c0);
  return r;
}

// The two fractional free binaries of the relaxation with the smallest
// values, as integer positions (-1 when absent).
void smallest_pair(const bnbdata *bnb, int *b1, int *b2) {
  *b1 = *b2 = -1;
  const double *x = bnb->relax.x;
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

// Pair branching below the last level K: the regions of the four values of
// the pair, in order, until one holds a point; the cut closes the settled
// part. 2 when it was filed.
int pair_branching(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, const grid &G, double K,
                   double factor, int *err) {
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb), eps = std::min(bnb->inttol, 1e-4);
  for (int j = 0; j < m->nvars; ++j)
    if (m->cost[j] != 0 && s * m->cost[j] / (G.t * G.g) <= 0.5) return 0;
  int b1 = 0, b2 = 0;
  smallest_pair(bnb, &b1, &b2);
  if (b2 < 0) return 0;
  const int c1 = bnb->ip.intlist[b1], c2 = bnb->ip.intlist[b2];
  double lambda = 0;
  for (int j = 0; j < m->nvars; ++j) lambda += s * m->cost[j] / (G.t * G.g) * bnb->relax.x[j];
  const double x1 = bnb->relax.x[c1], x2 = bnb->relax.x[c2];
  if (1 - eps + K < lambda + (x1 + x2) * (1 + K)) return 0;
  const int values[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  int settled = 0;
  double cut_at = 0;
  for (const auto &v : values) {
    saved_int_bounds saved(bnb);
    fix_int_at(bnb, b1, v[0]);
    fix_int_at(bnb, b2, v[1]);
    const neighbourhood_result r =
        search_level(bnb, G, K, 0, factor, err, &cut_at, 2, saved.lb(), saved.ub());
    if (*err || r.solved != 2 || r.improved) break;
    ++settled;
  }
  if (settled == 0) return 0;
  std::vector<int> switches;
  if (settled < 4) switches.push_back(c1);
  if (settled < 2) switches.push_back(c2);
  return file_objective_cut(bnb, ctx, cut_at, max_cuts, ncuts, switches) ? 2 : 0;
}

}  // namespace

int bnb_branching_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, cut_stats *stats,
                      int *err, double factor) {
  if (bnb->bisection_done || bnb->has_incumbent <= 0 || !bnb->model->cost) return 0;
  const double eps = std::min(bnb->inttol, 1e-4), s = bnb_sense(bnb);
  const double v0 = s * bnb->best_obj;
  const double B = bnb->best_bound;
  if (std::fabs(B - v0) <= eps) return 0;
  grid G;
  if (continuous_cost(bnb, eps) || !objective_step(bnb, eps, &G)) {
    bnb->bisection_done = 1;
    return 0;
  }
  const double tol = bnb->inttol;
  const double U = level_of(G, v0), L = level_of(G, B);
  if (std::floor(U / G.g + tol) - std::ceil(L / G.g - tol) >= kMaxSteps) return 0;  // stays pending
  bnb->bisection_done = 1;
  double H = std::ceil(U - tol) - 0.5;
  const double F = std::ceil(L - tol) - (G.rounded ? 1.5 : 0.5);
  const double A = std::floor((U - 1) / G.g + tol);
  const double M = std::floor((std::floor(U + tol) + std::ceil(L - tol)) / (2 * G.g) + tol);
  auto usable = [&](double K) { return F < G.g * K && G.g * K < H; };
  double K = usable(M) && usable(A) ? std::min(M, A) : usable(A) ? A : usable(M) ? M : NAN;
  if (std::isnan(K)) return 0;
  int result = 0;
  double prev = 1e30;
  for (int it = 1; G.g * K < H && G.g * K > F && std::fabs(K - prev) > 0.5; ++it) {
    prev = K;
    const double best0 = bnb->best_obj;
    double cut_at = 0;
    const neighbourhood_result r = search_level(bnb, G, K, it, factor, err, &cut_at);
    if (*err) break;
    if (r.solved == 2 && !r.improved) {
      // Nothing lies below the region's end: every point is at least there.
      if (file_objective_cut(bnb, ctx, cut_at, max_cuts, ncuts)) {
        if (stats) ++stats->obj_cuts;
        return 2;
      }
      break;
    }
    if (bnb->best_obj != best0 && s * (best0 - bnb->best_obj) >= eps) {
      const double lv = level_of(G, s * bnb->best_obj) / G.g;
      if (G.g * K >= G.g * lv - 1) K = std::floor((G.g * lv - 1) / G.g + tol);
      H = std::ceil(level_of(G, s * bnb->best_obj) - tol) - 0.5;
      result = 1;
      if (G.g * K >= H || G.g * K <= F) break;
    }
    K = std::floor((G.g * K + std::ceil(L - tol)) / (2 * G.g) + tol);
  }
  if (*err || prev >= 1e30) return result;
  if (pair_branching(bnb, ctx, ncuts, max_cuts, G, prev, factor, err) == 2) {
    if (stats) ++stats->obj_cuts;
    return 2;
  }
  return result;
}

}  // namespace submip
