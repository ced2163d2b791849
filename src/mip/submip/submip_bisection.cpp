// Objective bisection for objectives on a grid: when every objective
// coefficient is (after scaling) an integer multiple of one step and the
// incumbent lies fewer than 25 steps above the bound, the region of points
// whose objective reaches a level K between them is searched by a sub-MIP.
// The level is carried to the sub-MIP as its cutoff, so the region is the
// set of points strictly below the level's next step. A region found empty
// closes every point below that level for the main search: the objective
// cut "objective >= level" is filed (it holds at every feasible point, the
// incumbent included). A better incumbent lowers K below it; otherwise K
// moves halfway towards the bound. The heuristic runs its search at most
// once per search; an objective with a continuous part or without a common
// step disables it at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_internal.h"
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
    g = g == 0 ? std::fabs(std::round(u)) : (g > kCoarse ? zqgcdf(g, std::fabs(std::round(u)), kGcdTol) : g);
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

// Files "objective >= bound" (minimisation sense) once no point lies below it.
int file_objective_cut(bnbdata *bnb, cut_ctx *ctx, double bound, int max_cuts, int *ncuts) {
  if (!ctx || *ncuts >= max_cuts) return 0;
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb);
  std::vector<int> cols;
  std::vector<double> coef;
  for (int j = 0; j < m->nvars; ++j)
    if (m->cost[j] != 0) cols.push_back(j), coef.push_back(s * m->cost[j]);
  if (cols.empty()) return 0;
  const double rhs = bound - s * m->objconst;
  if (bnb->has_incumbent > 0 && s * bnb->best_obj < bound - 1e-9) return 0;  // never above the incumbent
  const int before = *ncuts;
  const int rc = bnb_add_cut(ctx, max_cuts, -1, static_cast<int>(cols.size()), cols.data(), coef.data(),
                             bnb->zero_tol, rhs, ncuts, 0, nullptr, 0, "HEU");
  return rc == CUT_FILED && *ncuts > before ? 1 : 0;
}

// One level: the sub-MIP with the cutoff at the region's end (*cut_at takes
// the cutoff it ran with). Its outcome.
neighbourhood_result search_level(bnbdata *bnb, const grid &G, double K, int iteration, double factor, int *err,
                                  double *cut_at) {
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
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), 0, lim, nullptr, nullptr, nullptr,
                                                     bnb->polish_max_branch_count, 0, err);
  // A better incumbent has set its own cutoff; otherwise the search's comes back.
  if (bnb->best_obj == obj0) bnb->cutoff = c0;
  return r;
}

}  // namespace

int bnb_branching_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, cut_stats *stats, int *err,
                      double factor) {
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
  return result;
}

}  // namespace submip
