// Time budgets of a sub-MIP. Two limits are sized from the model (integer
// columns, rows, pooled cuts), the cost of one relaxation (the longest
// relaxation time and the largest work of one relaxation the search has
// seen), the time the MIP presolve took and the heuristic level:
// set_timelimit gives the LP-time limit and the work limit, cal_time_limit
// fits them to the time left and the search's situation and may raise the
// model's heuristic level for the coming sub-MIP (the caller restores it).
#include <algorithm>
#include <cmath>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kNoLimitLeft = 36000;  // time left of a search without a time limit
constexpr double kLimitCap = 180000;    // cap of the scaled limits (hundredths of seconds)
constexpr double kLeast = 0.1;          // least limit in seconds

// The measures both limits start from.
struct budget_inputs {
  double W, L, P;  // largest LP work, longest LP seconds, presolve seconds
  int R, K, m;     // rows, pooled cuts, rows plus cuts
  int N0, h;       // integer columns, heuristic level
  bool light;      // a light nested search
};

budget_inputs measure(bnbdata *bnb) {
  budget_inputs in{};
  in.W = bnb->ref_work;
  in.L = lt_get_dsec(bnb->max_lp_time);
  in.P = bnb->model->mip ? lt_get_dsec(bnb->model->mip->rs_mip_times[1]) : 0;
  in.R = bnb->lp.m;
  in.K = cp_num_cuts(bnb->model);
  in.m = in.R + in.K;
  in.N0 = bnb->ip.nint;
  in.h = bnb->heulevel;
  // A light nested search: a sub-MIP of a heuristic (the search that
  // finishes the remaining problem is none).
  in.light = bnb->sub_level != 0 && bnb->sub_kind <= 1;
  return in;
}

// Steps shared by both limits: the size scaling of a base value q with the
// measured cost c (W or L).
double scale_by_size(const bnbdata *bnb, const budget_inputs &in, double q, double c) {
  if (in.N0 > 1000 && in.m > 1000 && c > 1) {
    if (c < 10 || in.h > 3) q *= 3;
  } else if ((in.R > 1000 || (in.R > 500 && bnb->lp.n > 500)) && c >= 1) {
    q *= c > 1 ? 2 : 3;
  }
  if (in.h > 4) q = std::max(100.0, 3 * std::max(q, 50.0 * in.h));
  return q;
}

// Small models with many structural cuts, and models with few rows.
double scale_small(const bnbdata *bnb, const budget_inputs &in, double q, double c, bool work) {
  const bool small = in.m < bnb->nscuts && q < 1000 && c < 2;
  if (small) {
    if (q > 200) return 2 * q;
    const double share = in.m > 0 ? std::min(3, bnb->max_cuts / in.m) : 3;
    if (work) return in.light ? 3 * q : 3 * q * share;
    return in.light ? 3 * q : 3 * q * share;
  }
  if (in.R < 10 * in.K && q < 6000) return q < 500 ? 6 * q : (q < 1000 ? 4 * q : 2 * q);
  return q;
}

double work_limit(bnbdata *bnb, const budget_inputs &in) {
  double q = scale_by_size(bnb, in, 700 * in.W, in.W);
  double v = scale_small(bnb, in, q, in.W, true);
  v = std::max(std::min(kLimitCap, v), 300 * in.W);
  if (in.W > 10) v = std::min(v, 600 * in.W + 100 * in.P);
  return std::max(v / 100, kLeast);
}

// Presolve share of the LP-time limit.
double presolve_share(const bnbdata *bnb, const budget_inputs &in, double *p) {
  if (in.P > 100 || in.P > 10) {
    if (100.0 * in.m < bnb->lp.n) *p *= 2;
    return in.P > 100 ? 5 * in.P : 10 * in.P;
  }
  if (in.P > 2) return 50 * in.P + 50;
  return in.L >= 1 ? 300 * in.P : 100 * in.P + 50;
}

double lp_limit(bnbdata *bnb, const budget_inputs &in) {
  double p = scale_by_size(bnb, in, 700 * in.L, in.L);
  p += presolve_share(bnb, in, &p);
  p = scale_small(bnb, in, p, in.L, false);
  p = std::max(std::min(kLimitCap, p), 300 * in.L);
  if (in.L > 10) p = std::min(p, 600 * in.L + 100 * in.P);
  return std::max(p / 100, kLeast);
}

double time_left(bnbdata *bnb) {
  if (!bnb->has_timlim) return kNoLimitLeft;
  const lt_time now = lt_get_realtime();
  const double used = lt_get_dsec(lt_diff_time(&now, &bnb->start_time));
  return std::max(0.0, bnb->timlim - used);
}

// The heuristic level of the coming sub-MIP (step C9 of the fitting). A
// model with a row over every integer column is never taken as a small
// plain one. In a light sub-MIP the level is kept when at least half of the
// integer columns are fixed, unless every row is a GUB row, and it rises by
// one step only. True when the level was set.
bool raise_level(bnbdata *bnb, const budget_inputs &in, double *q, double *p, double M,
                 int nfixed) {
  int H = 0;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, &H);
  const int R = in.R, n = bnb->lp.n, nint = bnb->ip.nint;
  const int d = n / (R + 1);
  const bool structural = (d < 11 || (R > 1000 && d <= 100)) && (R <= 10 * n || n > 2000) &&
                          (R > 499 || 2 * bnb->ip.nbin <= n || d < 8) && 2 * nfixed <= in.N0 &&
                          rows_over_all_ints(bnb) == 0 && nfixed < 11 && n <= 10 * nint;
  bool raise = (structural || in.light) ? (H < 4 && n > 5 * nint && nint < 50) : H < 4;
  int extra = raise && d > 100 ? 1 : 0;
  if (bnb->ntrees >= 2) *q *= 2, *p *= 2;
  const int depth = bnb->nest_depth;
  if (2 * bnb->n_gub >= R && n - nfixed > 1000 && depth <= 3) raise = true;
  if (!raise) return false;
  if (in.light) {
    if (in.N0 <= 2 * nfixed && R != bnb->n_gub) return false;
    extra = 0;
  }
  ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, H + 1 + extra);
  if (!in.light) *q += 10, *p = std::min(M / 2, *p + 10);
  return true;
}

}  // namespace

int rows_over_all_ints(const bnbdata *bnb) {
  const lmat *A = bnb->lp.arow;
  const int nint = bnb->ip.nint;
  if (!A || nint <= 0) return 0;
  int n = 0;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    int k = 0;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) k += bnb->ip.intmap[A->indices[t]] >= 0;
    n += k == nint;
  }
  return n;
}

void set_timelimit(bnbdata *bnb, double *lim_lp, double *lim_work) {
  const budget_inputs in = measure(bnb);
  *lim_work = work_limit(bnb, in);
  *lim_lp = lp_limit(bnb, in);
}

void cal_time_limit(bnbdata *bnb, double *lim_lp, double *lim_work, double *left, double *left2,
                    double *heu_min, int nfixed, int nfree) {
  const budget_inputs in = measure(bnb);
  double q = work_limit(bnb, in), p = lp_limit(bnb, in);
  auto few_rows = [](double v) { return v <= 2 ? 3 * v : (v < 900 ? 2 * v : v); };
  if (100 * in.R < in.N0 && in.R < 10000 && nfree > in.N0 / 2) q = few_rows(q), p = few_rows(p);
  const double M = time_left(bnb);
  *left = M;
  if (bnb->is_nlp && !in.light) q *= 1.5, p *= 1.5;
  q = std::max(q, 1.0);
  *left2 = M;
  p = std::max(std::min(p, M), 1.0);
  if (bnb->heu_budget) q = std::max(q, 60.0), p = std::min(M / 2, std::max(p, 60.0));
  if (in.h > 10) q = std::max(q, 100.0), p = std::min(std::max(p, 100.0), M);
  if (bnb->ip.nint - nfixed < 10) {
    q = std::max(q, 3 * in.W);
    p = std::min(std::max(p, 3 * in.L), M);
  } else {
    q = std::min(q, std::max(60.0, 100 * in.W));
    p = std::min(p, std::max(60.0, 100 * (in.P + in.L)));
  }
  model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_HEUMINTIMLIM, heu_min);
  // The least heuristic time is proposed only with a raised level.
  if (raise_level(bnb, in, &q, &p, M, nfixed) && !in.light && *heu_min == 0 && !bnb->is_nlp)
    *heu_min = std::min({M / 2, 1800.0, 2 * p});
  *lim_work = q;
  *lim_lp = p;
}

}  // namespace submip
