// Flow cover separation ("FLOS"): a row read as flows with binary
// indicators, the cover chosen by a knapsack over the flows.
//
// Every term that can be relaxed to a bound is dropped there (continuous
// columns without an implied-upper-bound partner, slacks, inflows unbounded
// above even by the bound their rows imply at the root);
// what is left are flows a (v - l) with a capacity, switched by their
// implied-upper-bound binary or, for a binary column, by itself. Outflows
// are complemented, so that the cover is a set of flows whose capacities
// reach the right-hand side plus one (integral capacities) or plus a small
// margin: the flows are taken greedily by weight per capacity, where a flow
// weighs how far its indicator is from 1 at the point, and a small knapsack
// settles the choice when the greedy one is not clear. The cover is then
// lifted and written as the lifted flow cover cut is (cut_flow_cover.cpp).
#include <algorithm>
#include <cassert>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow_impl.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/small/knap.h"

using flowcov::arc_set;
using flowcov::kBig;
using flowcov::kCapInf;
using flowcov::kInf28;

namespace {

constexpr int kMaxFlows = 100;          // flows a cover search takes
constexpr int kMaxExact = 50;           // flows the exact knapsack takes
constexpr double kMinLambda = 1e-5;     // least excess of a cover
constexpr double kMargin = 1e-5;        // margin of the knapsack threshold
constexpr double kSaturation = 0.9;  // a flow below 0.9 of its bound at the point is not saturated
constexpr int kKnapWork = 4096;         // work entries of the exact knapsack

// The slack of a >= row (not flagged as a possible equality) or of a >=
// cut is not positive: its magnitude enters the flow set negated.
bool slack_negated(const agg_env &E, int k) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (k < n + m)
    return bnb->lp.rowtype[k - n] == LPD_ROW_GE && !(bnb->lp.rowflags[k - n] & ROWF_EQLIKE);
  return cut_pool_sense(E.ctx->model, k - n - m) == 'G';
}

bool binary_col(const agg_env &E, int j) {
  return j < E.ctx->bnb->lp.n && E.ctx->bnb->ip.intmap[j] >= 0 && E.cg->col_lb[j] == 0 &&
         E.cg->col_ub[j] == 1;
}

// Indicator of structural column j: its implied-upper-bound binary (plain,
// on the column's own bound); -1 none.
int indicator_of(const agg_env &E, int j) {
  const cutgenar *cg = E.cg;
  const int n = E.ctx->bnb->lp.n;
  if (j >= n || cg->ivub_link[j] <= 0 || (cg->col_flags[j] & 2)) return -1;
  const int p = cg->ivub_link[j] - 1;
  return p < n && binary_col(E, p) ? p : -1;
}

struct flow_list {
  int with_indicator = 0;  // flows switched by a separate binary
  int fractional = 0;      // of them, with the binary strictly inside (eps, 1 - eps)
};

// One term of the row; false gives the row up.
bool add_flow(arc_set &S, flow_list &F, int k, double a, const double *slack) {
  const agg_env &E = *S.E;
  flow_work &W = *S.W;
  const int n = S.n;
  double lb, ub;
  flowcov::term_bounds(S, k, &lb, &ub);
  const int ind = indicator_of(E, k);
  const bool linked = k < n && E.cg->ivub_link[k] > 0 && !(E.cg->col_flags[k] & 2);
  bool shifted = false;
  if (lb != 0) {
    if (lb <= -kInf28 || linked) return false;
    S.rhs -= a * lb, shifted = true;
  }
  // At the root a column unbounded above may take the bound its rows
  // imply; a positive term still unbounded is relaxed to its lower bound.
  if (ub >= kBig && k < n && E.ctx->cur_depth == 0) {
    double lo = lb, hi = ub;
    if (bnb_best_bounds_j(E.ctx->bnb, E.cg->col_lb, E.cg->col_ub, k, &lo, &hi) & BEST_BOUND_UPPER)
      ub = hi;
  }
  if (ub >= kBig && a > 0 && lb > -kInf28) return true;  // at its lower bound
  // A slack, or a continuous column with no implied-upper-bound partner,
  // goes at a bound; one whose partner bound has a coefficient of its own
  // stays a flow (without indicator).
  const bool continuous = k >= n || E.ctx->bnb->ip.intmap[k] < 0;
  if (k >= n || (continuous && E.cg->ivub_link[k] <= 0)) {
    if (a > 0 && lb > -kInf28) return true;
    if (a < 0 && ub < kBig) {
      S.rhs -= a * (shifted ? ub - lb : ub);
      return true;
    }
  }
  if (a == 0) return true;
  if (ub >= kInf28 && a < 0) return false;
  const int q = S.narcs++;
  const double A = std::fabs(a), range = shifted ? ub - lb : ub;
  const bool bin = binary_col(E, k);
  W.col[q] = k, W.a[q] = a, W.shift[q] = shifted ? lb : 0.0;
  W.kind[q] = (a > 0 ? 1 : -1) * (bin ? 2 : 1);
  W.capy[q] = ub >= kInf28 ? kCapInf : A * range;
  const double v = k < n ? E.x[k] - (shifted ? lb : 0.0) : (slack ? std::fabs(slack[k - n]) : 0.0);
  W.flow[q] = A * v;
  W.sw[q] = 1, W.sw_bin[q] = -1;
  if (bin || shifted || ind < 0) return true;
  W.sw[q] = E.x[ind], W.sw_bin[q] = ind;
  const bool enforced = vub_cut_filed(E.ctx, k);
  if (enforced && v > (ub + 1) * S.eps + E.x[ind] * ub) return false;
  ++F.with_indicator;
  if (E.x[ind] > S.eps && E.x[ind] < 1 - S.eps) ++F.fractional;
  return true;
}

// Weights, complementation and the knapsack threshold; false: no search.
struct cover_data {
  double rhs;        // right-hand side with the outflows complemented
  double threshold;  // capacity the cover must reach
  int count;         // flows in the search
};

bool prepare_cover(arc_set &S, cover_data *C) {
  flow_work &W = *S.W;
  const double tol = S.E->ctx->bnb->zero_tol;
  double X = 0, Sc = 0, rhs = S.rhs;
  bool all_integral = true;
  for (int k = 0; k < S.narcs; ++k) {
    const bool own = std::abs(W.kind[k]) == 2, sep = W.sw_bin[k] >= 0;
    const double xi = own ? S.E->x[W.col[k]] : W.sw[k];
    double &w = W.ratio[k];
    if (W.kind[k] < 0) rhs += W.capy[k];
    if (own || sep) {
      w = std::clamp(W.kind[k] > 0 ? 1 - xi : xi, 0.0, 1.0);
      X = X == 0 ? W.capy[k] : cut_fmin(X, W.capy[k]);
      Sc += W.capy[k];
    } else {
      w = W.kind[k] > 0 ? W.flow[k] : W.capy[k] - W.flow[k];
    }
    if (std::fabs(W.capy[k] - std::round(W.capy[k])) > tol) all_integral = false;
  }
  if (X != 0) {
    const double P = X > 1 ? X + 0.5 : 1.0;
    for (int k = 0; k < S.narcs; ++k) {
      const bool sep = W.sw_bin[k] >= 0;
      const double ub = S.E->cg->col_ub[W.col[k]];
      if (W.kind[k] == 1 && sep && W.flow[k] / std::fabs(W.a[k]) < kSaturation * ub * W.sw[k])
        W.ratio[k] += (W.sw[k] * W.capy[k] - W.flow[k]) / P;
      else if (!sep && std::abs(W.kind[k]) == 1)
        W.ratio[k] /= P;
    }
  }
  C->rhs = rhs;
  C->threshold =
      all_integral && std::fabs(rhs) < kBig ? rhs + 1 : rhs + (std::fabs(rhs) + 1) * kMargin;
  C->count = S.narcs;
  return C->threshold > kMargin && C->threshold < Sc - kMargin && S.narcs <= kMaxFlows;
}

// The cover by the greedy fill or the exact knapsack; false: none.
bool choose_cover(arc_set &S, const cover_data &C, double viol) {
  flow_work &W = *S.W;
  const bnbdata *bnb = S.E->ctx->bnb;
  scratch_vec<int> &ord = W.order;
  int m = 0;
  for (int k = 0; k < S.narcs; ++k)
    if (W.capy[k] < kCapInf) ord[m++] = k;
  std::sort(ord.begin(), ord.begin() + m, [&](int p, int q) {
    const float kp = static_cast<float>(W.ratio[p] / W.capy[p]);
    const float kq = static_cast<float>(W.ratio[q] / W.capy[q]);
    return kp < kq || (kp == kq && W.capy[p] < W.capy[q]);
  });
  for (int k = 0; k < S.narcs; ++k) W.inC[k] = 0;
  double sum = 0, weight = 0;
  int t = 0;
  while (t < m && sum + W.capy[ord[t]] < C.threshold - bnb->feas_tol)
    sum += W.capy[ord[t]], weight += W.ratio[ord[t]], W.inC[ord[t++]] = 1;
  if (t == m) return false;
  const int crit = ord[t];
  const double f = (C.threshold - sum) / W.capy[crit];
  if (f >= 1 - bnb->feas_tol || weight + W.ratio[crit] < 1 - viol) {
    W.inC[crit] = 1;
    return true;
  }
  if (m > kMaxExact) return false;
  double a[kMaxExact], c[kMaxExact], sel[kMaxExact], dwork[kKnapWork], obj = 0;
  int iwork[kKnapWork], status = 0;
  for (int i = 0; i < m; ++i) a[i] = W.capy[ord[i]], c[i] = W.ratio[ord[i]];
  const int rc = bnb_simple_knap_solver(S.E->ctx->model, -1, m, a, c, nullptr, C.threshold, -2.0,
                                        bnb->zero_tol, bnb->feas_tol, bnb->inttol, 0.0, sel, dwork,
                                        iwork, kKnapWork, kKnapWork, &obj, &status,
                                        bnb->start_time, 0);
  if (rc != 0 || status != KNAP_SOLVED) return false;
  for (int i = 0; i < m; ++i) W.inC[ord[i]] = sel[i] > 0.5 ? 1 : 0;
  return true;
}

double violation(const agg_env &E, int nnz, const int *ind, const double *val, double rhs) {
  const int n = E.ctx->bnb->lp.n;
  double V = -rhs;
  for (int t = 0; t < nnz; ++t)
    V += val[t] * (ind[t] < n ? E.x[ind[t]] : (E.slack ? E.slack[ind[t] - n] : 0.0));
  return V;
}

// Offers the cut in W to `best` (slack terms substituted first).
void offer(agg_env &E, flow_work &W, int w, double rhs, double viol, best_cut *best) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n;
  int *ci = W.cut_ind.data();
  double *cv = W.cut_val.data();
  bool slacks = false;
  for (int t = 0; t < w; ++t) {
    if (ci[t] < n) continue;
    slacks = true;
    if (slack_negated(E, ci[t])) cv[t] = -cv[t];
  }
  if (slacks) {
    std::copy(ci, ci + w, E.tidx.begin());
    std::copy(cv, cv + w, E.tval.begin());
    ci = E.tidx.data(), cv = E.tval.data();
    eli_slacks_cut2(E, &rhs, &w, ci, cv, 1);
    if (w == 0) return;
  }
  const double V = violation(E, w, ci, cv, rhs);
  if (!(V > viol)) return;
  compare_best_cut(best, 1, w, ci, cv, "FLOS", rhs, V, viol, bnb->zero_tol, bnb->inttol,
                   E.cg->col_lb, E.cg->col_ub, E.x, nullptr, n, 1, E.ctx);
}

// Whether some term's plain implied-upper-bound partner is strictly inside
// (eps, 1 - eps) at the point. Which terms have a partner and where it sits
// follow no pattern, so each block of terms is tested without a branch
// (indices a test does not use read entry 0; a link is never negative) and the walk stops after the
// first block that has one.
bool any_fractional_partner(const agg_env &E, int nnz, const int *ind, double eps) {
  const int n = E.ctx->bnb->lp.n;
  if (n <= 0) return false;
  const int *link = E.cg->ivub_link;
  const double *x = E.x, hi = 1 - eps;
  constexpr int kBlock = 4;
  for (int t0 = 0; t0 < nnz; t0 += kBlock) {
    const int t1 = std::min(nnz, t0 + kBlock);
    bool any = false;
    for (int t = t0; t < t1; ++t) {
      const int j = ind[t];
      const int sm = -static_cast<int>(j < n);  // all ones for a structural term
      const int p = (link[j & sm] & sm) - 1;    // the partner, -1 none
      const bool linked = static_cast<unsigned>(p) < static_cast<unsigned>(n);
      const double v = x[p & -static_cast<int>(linked)];
      any |= linked & (v > eps) & (v < hi);
    }
    if (any) return true;
  }
  return false;
}

}  // namespace

int gen_flow_cover_sep_cut(agg_env &E, const double *slack, int nnz, int sense, double rhs,
                           double eps, double viol, const int *ind, const double *val,
                           best_cut *best) {
  flow_work &W = E.flow;
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n;
  if (nnz <= 0 || nnz > W.cap || !best) return 0;
  // A row none of whose flows has a fractional indicator separates
  // nothing: that is known before the flow list is built. (The test takes
  // every plain implied-upper-bound partner; indicator_of narrows it.)
  if (!any_fractional_partner(E, nnz, ind, eps)) return 0;
  W.ready(nnz);
  flow_gub_table(E);
  const double s = sense < 0 ? -1.0 : 1.0;
  arc_set S{&E, &W, n, 0, s * rhs, eps, 0, 0, 0, 0, 0, false, 0, 0};
  flow_list F;
  for (int t = 0; t < nnz; ++t) {
    double a = s * val[t];
    const int k = ind[t];
    if (k >= n && slack_negated(E, k)) a = -a;
    if (std::fabs(a) <= bnb->zero_tol) continue;
    if (!add_flow(S, F, k, a, slack)) return 0;
  }
  if (S.narcs == 0 || F.with_indicator == 0 || F.fractional == 0) return 0;
  cover_data C;
  if (!prepare_cover(S, &C) || !choose_cover(S, C, viol)) return 0;
  double total = 0;
  for (int k = 0; k < S.narcs; ++k)
    if (W.inC[k]) total += W.capy[k];
  S.M = C.rhs;
  S.lambda = total - C.rhs;
  if (!(S.lambda > kMinLambda)) return 0;
  for (int k = 0; k < S.narcs; ++k) {
    W.rep[k] = k, W.mark[k] = 0, W.status[k] = 0;
    if (W.kind[k] < 0) W.inC[k] = 1 - W.inC[k];
  }
  const int w = flowcov::lift_and_write(S, false);
  assert(flow_marks_clear(bnb, E.cg));
  if (w > 0) offer(E, W, w, S.cut_rhs, viol, best);
  return 0;
}
