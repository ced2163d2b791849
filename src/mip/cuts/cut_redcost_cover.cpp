// Reduced-cost cover cuts: one row combined with the reduced costs of the
// relaxation and the gap to the incumbent.
//
// A column sitting at a bound with reduced cost |d| cannot leave that bound
// in a solution better than the incumbent when |d| exceeds the gap; two such
// columns cannot both leave their bounds when their reduced costs together
// exceed it. The longest run of candidates (largest |d| first) in which every
// two exceed the gap is a set of which at most one member moves. With that,
// the row's slack left for the other integer terms is known, and a set O of
// terms sitting far from their minimum-activity bound that cannot all reach
// their far bound gives the cover cut  sum over O of (distance from the
// minimum-activity bound) <= |range of O| - 1, valid for every solution
// better than the incumbent. Members of the run that raise the row when they
// move are lifted into the cut. Only at the top node: reduced costs of a
// node's relaxation say nothing outside that node's region.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kStrongCost = 1e-4;

struct redcost_row {
  const search_view *sv;
  int n;              // terms
  const int *idx;     // columns
  const double *a;    // coefficients as given
  int D;              // +1 <=, -1 >=
  const double *x;    // point
  const double *d;    // reduced costs
  double sigma;       // objective sense
  double *coef;       // cut coefficients by position (0: not in O)
  sortar *mark;       // [n] by position: key 1 prefix member, 0 not
  double tol;         // max(1e-5, feasibility tolerance)
};

double ap(const redcost_row &R, int p) { return R.D * R.a[p]; }
double lbv(const redcost_row &R, int p) { return R.sv->lb[R.idx[p]]; }
double rng(const redcost_row &R, int p) { return R.sv->ub[R.idx[p]] - R.sv->lb[R.idx[p]]; }
bool int_like(const redcost_row &R, int p) {
  const int j = R.idx[p];
  if (R.sv->ip->intmap[j] >= 0) return true;
  return (R.sv->lp->colflags[j] & COLF_IMPLINT) && R.sv->lb[j] == 0 && R.sv->ub[j] == 1;
}

// Candidate: an integer-like column at 0 or 1 with a strong reduced cost.
bool candidate(const redcost_row &R, int p) {
  if (!int_like(R, p)) return false;
  const int j = R.idx[p];
  const double sd = R.sigma * R.d[j];
  return (R.x[j] == 0 && sd > kStrongCost) || (R.x[j] == 1 && sd < -kStrongCost);
}

// Distance of term p from its minimum-activity bound at the point.
double dist(const redcost_row &R, int p) {
  const int j = R.idx[p];
  return ap(R, p) > 0 ? R.x[j] - R.sv->lb[j] : R.sv->ub[j] - R.x[j];
}

// Sign of the move of prefix member p off its bound on the row activity.
double move_effect(const redcost_row &R, int p) {
  const double sd = R.sigma * R.d[R.idx[p]];
  return sd * (ap(R, p) > 0 ? 1.0 : -1.0);
}

struct cover_sums {
  double S1 = 0;  // distances of the members from their minimum-activity bounds
  double S2 = 0;  // sum of |a| times range
  double S3 = 0;  // sum of ranges
  int size = 0;   // members
  void add(const redcost_row &R, int p) {
    S1 += dist(R, p), S2 += std::fabs(R.a[p]) * rng(R, p), S3 += rng(R, p), ++size;
    R.coef[p] = 1;
  }
  void drop(const redcost_row &R, int p) {
    S1 -= dist(R, p), S2 -= std::fabs(R.a[p]) * rng(R, p), S3 -= rng(R, p), --size;
    R.coef[p] = 0;
  }
};

// The clique prefix (largest |d| first); its size.
int clique_prefix(redcost_row &R, sortar *list, double gap, double factor, double d1) {
  int k = 0;
  for (int p = 0; p < R.n; ++p)
    if (candidate(R, p) && gap <= (d1 + std::fabs(R.d[R.idx[p]])) * factor)
      list[k].index = p, list[k++].key = -std::fabs(R.d[R.idx[p]]);
  std::qsort(list, k, sizeof(sortar), compare_sortar);
  int len = k > 0 ? 1 : 0;
  while (len < k && (-list[len - 1].key - list[len].key) * factor > gap) ++len;
  return len;
}

// Step 8: large lowering members moved into O when they spoil the cover.
void shrink_lowering(redcost_row &R, cover_sums &O, const sortar *list, int len, double *b3,
                     double tb, double *aN) {
  double w = -1;
  for (int t = 0; t < len; ++t) {
    const int p = list[t].index;
    if (!(move_effect(R, p) < 0)) continue;
    const double wp = std::fabs(R.a[p]) * rng(R, p);
    if (O.S2 > *b3 + tb + wp && wp > w) w = wp;
  }
  if (w < 0) return;
  int small = 0;
  for (int t = 0; t < len; ++t)
    small += move_effect(R, list[t].index) < 0 && std::fabs(R.a[list[t].index]) <= w;
  if (small <= 1) return;
  for (int t = 0; t < len; ++t) {
    const int p = list[t].index;
    if (!(move_effect(R, p) < 0) || std::fabs(R.a[p]) <= w) continue;
    R.mark[p].key = 0;
    O.add(R, p);
    *b3 += std::fabs(R.a[p]) * rng(R, p);
  }
  *aN = w;
}

// Lifts the raising prefix members into the cut (step 12).
void lift_raising(redcost_row &R, const cover_sums &O, const sortar *list, int len, double b3,
                  double tb, double *rhs, sortar *work) {
  int k = 0;
  for (int p = 0; p < R.n; ++p) {
    if (R.coef[p] == 0) continue;
    if (rng(R, p) != 1) return;
    work[k].index = p, work[k++].key = std::fabs(R.a[p]);
  }
  std::qsort(work, k, sizeof(sortar), compare_sortar);
  for (int t = 0; t < len; ++t) {
    const int p = list[t].index;
    if (!(move_effect(R, p) > 0) || R.mark[p].key == 0) continue;
    const double room = b3 - std::fabs(R.a[p]) + tb;
    int cnt = 0;
    double sum = 0;
    while (cnt < k && sum + work[cnt].key <= room) sum += work[cnt++].key;
    if (!(cnt + 1 < O.S3 - 0.5)) continue;
    const double c = O.S3 - (cnt + 1);
    // The member moves off 0 upwards (a' > 0) or off 1 downwards (a' < 0).
    if (ap(R, p) > 0) R.coef[p] = c, *rhs += c * lbv(R, p);
    else R.coef[p] = -c, *rhs -= c * (lbv(R, p) + rng(R, p));
  }
}

}  // namespace

int check_reduced_row_cut(cut_ctx *ctx, int limit, int *counter, cut_stats *st, int sense,
                          double viol_default, double b, double z_lp, int n, const int *idx,
                          const double *a, double *coef_out, const double *x, const double *d,
                          sortar *pairs, int pair_cap) {
  const search_view &sv = ctx->view;
  // The reduced costs bound the objective only inside the region of the
  // relaxation they come from: below the top node the cut would hold for
  // the node's subtree alone, and the pool is shared by the whole tree.
  if (ctx->cur_depth != 0) return 0;
  if (n < 2 || pair_cap < 3 * n || !d || sv.lp->is_nonlinear) return 0;
  const bool incumbent = *sv.bnb_status == BNB_INCUMBENT;
  if (!incumbent && !(*sv.cutoff < 1e30) && sv.lp->obj_nnz > 0) return 0;
  redcost_row R{&sv, n, idx, a, sense < 0 ? -1 : 1, x, d, sv.lp->objsense < 0 ? -1.0 : 1.0,
                coef_out, pairs + n, std::fmax(1e-5, sv.feas_tol)};
  double d1 = 0, d2 = 0, bpp = R.D * b;
  for (int p = 0; p < n; ++p) {
    const int j = idx[p];
    if (sv.lb[j] < -kBig || sv.ub[j] > kBig) return 0;
    if (lbv(R, p) != 0) bpp -= ap(R, p) * lbv(R, p);
    if (ap(R, p) < 0) bpp -= ap(R, p) * rng(R, p);
    if (!candidate(R, p)) continue;
    const double v = std::fabs(d[j]);
    if (v > d1) d2 = d1, d1 = v;
    else if (v > d2) d2 = v;
  }
  const double level = incumbent ? R.sigma * *sv.best_obj : *sv.cutoff;
  const double zinc = incumbent ? *sv.best_obj : R.sigma * *sv.cutoff;
  const double gap = std::fabs(level - R.sigma * z_lp);
  const double factor = *sv.obj_step_cut <= 0 && gap / (std::fabs(zinc) + 1) < 1e-4 ? 0.9 : 0.99;
  if ((d1 + d2) * factor < gap) return 0;
  const int len = clique_prefix(R, pairs, gap, factor, d1);
  if (len < 2) return 0;
  for (int p = 0; p < n; ++p) R.mark[p].key = 0, coef_out[p] = 0;
  int cN = 0;
  double AN = 0, aN = 0;
  for (int t = 0; t < len; ++t) {
    const int p = pairs[t].index;
    R.mark[p].key = 1;
    if (move_effect(R, p) > 0) continue;
    ++cN, AN += std::fabs(a[p]), aN = std::fmax(aN, std::fabs(a[p]));
  }
  if (cN <= 1) return 0;
  double b3 = bpp - AN;
  cover_sums O;
  for (int p = 0; p < n; ++p)
    if (R.mark[p].key == 0 && int_like(R, p) && dist(R, p) > 0.5 * rng(R, p)) O.add(R, p);
  const double tb = (std::fabs(b3) + 1) * R.tol;
  if (O.S2 < aN + b3 + tb && cN > 2) shrink_lowering(R, O, pairs, len, &b3, tb, &aN);
  const double T = aN + tb + b3;
  if (O.S2 < T) {
    int best = -1;
    for (int p = 0; p < n; ++p) {
      if (R.mark[p].key != 0 || coef_out[p] != 0 || !int_like(R, p) || rng(R, p) != 1) continue;
      if (!(dist(R, p) > R.tol) || !(T < std::fabs(a[p]) * rng(R, p) + O.S2)) continue;
      if (best < 0 || dist(R, p) > dist(R, best)) best = p;
    }
    if (best >= 0) O.add(R, best);
  }
  if (!(O.S2 > T)) return 0;
  const double vmin = sv.abs_cut_tol > 0 ? sv.abs_cut_tol : viol_default;
  double viol = O.S1 + 1 - O.S3;
  if (viol < vmin) {
    int drop = -1;
    for (int p = 0; p < n; ++p) {
      if (coef_out[p] == 0 || !(dist(R, p) < rng(R, p) - R.tol)) continue;
      if (!(T < O.S2 - std::fabs(a[p]) * rng(R, p))) continue;
      if (drop < 0 || dist(R, p) - rng(R, p) < dist(R, drop) - rng(R, drop)) drop = p;
    }
    if (drop >= 0) O.drop(R, drop), viol = O.S1 + 1 - O.S3;
  }
  if (!(viol > vmin)) return 0;
  double rhs = O.S3 - 1;
  for (int p = 0; p < n; ++p) {
    if (coef_out[p] == 0) continue;
    if (ap(R, p) < 0) coef_out[p] = -1, rhs -= rng(R, p);
    if (lbv(R, p) != 0) rhs += coef_out[p] * lbv(R, p);
  }
  if (O.size >= 2 && O.size <= 99 && !sv.nested)
    lift_raising(R, O, pairs, len, b3, tb, &rhs, pairs + 2 * n);
  const int got = bnb_add_cut(ctx, limit, 1, n, idx, coef_out, sv.zero_tol, rhs, counter, 0,
                              nullptr, 0, "COV");
  if (got != CUT_FILED) return 0;
  ++st->cover_cuts;
  return 1;
}
