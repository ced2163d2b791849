// Cardinality cuts proved by trial re-solves.
//
// A set of binaries whose values at the relaxation point are low (taken
// with +1) or high (taken with -1) has a signed sum s at the point; with
// r = floor(s) the trial cut sum a_j x_j <= r goes into the pool. When the
// relaxation with it is infeasible or cut off by the incumbent, every
// solution worth finding has sum a_j x_j >= r + 1: the trial cut leaves the
// pool and the reversed cut is filed ("CARD"). Before that the trial is
// made stronger while further re-solves allow: one lower (r - 1) when the
// first holds, members dropped and members added, each change kept only
// while the relaxation with it stays infeasible or cut off. The cuts hold
// for every point better than the incumbent, not for every feasible point.
//
// The sets come from the point sorted by value, in buckets, with a random
// share of the near-integral candidates left out on the first attempt.
// Around every trial the saved basis is reloaded (with the trial cut's
// slack basic), and on every path the trial cut leaves the pool again.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_loop.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace {

constexpr int kUsageLimit = 2;        // a column in more filed cuts is left out of new sets
constexpr double kMinViolation = 1e-5; // least violation of a filed cut
constexpr double kAddMargin = 0.01;   // least violation margin for adding a member
constexpr int kIterPerRow = 100;      // re-solve iteration limit per row
constexpr int kClassLow = 4;          // column class that may enter the low set whatever its value
constexpr int kClassHigh = 3;         // column class that may enter the high set whatever its value

struct cand {
  int col;
  double value;
};

// Saved basis of the working model, with room for the trial cut's status.
struct saved_basis {
  std::vector<int> cbas, rbas;
  int rows = 0;  // row statuses that belong to the saved basis
};

struct card_run {
  cut_ctx *ctx;
  bnbdata *bnb;
  std::vector<int> usage;  // per column: filed cuts holding it
  saved_basis basis;
};

bool ok_status(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }
bool proved(int st) { return st == RLX_INFEASIBLE || st == RLX_CUTOFF; }
bool stop_code(int st) {
  return st == ZQERR_OUT_OF_MEMORY || st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT;
}

// Re-solve under an iteration limit of 100 per row.
int resolve(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  const double saved = m->SplexPam_->lp_itrlmt;
  m->SplexPam_->lp_itrlmt = static_cast<double>(kIterPerRow) * std::max(1, m->ncons);
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  m->SplexPam_->lp_itrlmt = saved;
  return st;
}

int save_basis(card_run &R) {
  ZQmodel *m = R.bnb->model;
  R.basis.cbas.assign(static_cast<size_t>(m->nvars) + 1, 0);
  R.basis.rbas.assign(static_cast<size_t>(m->ncons) + 2, 0);
  R.basis.rows = m->ncons;
  return ZQgetBasis(m, R.basis.cbas.data(), R.basis.rbas.data());
}

// Reloads the saved basis; with_trial gives the trial cut (the row after
// the saved ones) a basic slack.
int load_basis(card_run &R, bool with_trial) {
  ZQmodel *m = R.bnb->model;
  std::vector<int> &rb = R.basis.rbas;
  const bool extra = with_trial && m->ncons == R.basis.rows + 1;
  if (extra) rb[R.basis.rows] = 1;
  if (m->ncons != R.basis.rows && !extra) return 0;  // the pool does not take part in the solve
  const int rc = ZQloadBasis(m, R.basis.cbas.data(), rb.data());
  if (rc == 0) R.bnb->start_state = START_INSTALLED;
  return rc;
}

std::vector<cand> candidates(const bnbdata *bnb, const double *x) {
  std::vector<cand> c;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (bnb->ip.ilb[p] == 0 && bnb->ip.iub[p] == 1) c.push_back({j, x[j]});
  }
  std::stable_sort(c.begin(), c.end(),
                   [](const cand &a, const cand &b) { return a.value < b.value; });
  return c;
}

// A set from bucket t on attempt k: members with +-1 and the signed sum.
struct card_set {
  std::vector<int> cols;
  std::vector<double> coef;
  double pos = 0, neg = 0;
};

card_set build_cardinal_gub_sets(card_run &R, const std::vector<cand> &c, int last, int k) {
  const bnbdata *bnb = R.bnb;
  const double tau = bnb->inttol, g = (k + 1) / 2.0;
  card_set s;
  for (int p = 0; p <= last && p < static_cast<int>(c.size()); ++p) {
    const double h = ZQgetDoubleRV(bnb->rg);
    const int j = c[p].col, cls = bnb->lp.colclass[j];
    const double v = c[p].value;
    if (R.usage[j] > kUsageLimit || !(v > tau || h <= g || cls == kClassLow)) continue;
    if ((v > 1 - tau && cls == kClassLow) || (v <= 1 - tau && cls != kClassHigh))
      s.cols.push_back(j), s.coef.push_back(1), s.pos += v;
  }
  if (!s.cols.empty()) return s;
  const int N = static_cast<int>(c.size());
  for (int q = 0; q <= last && q < N; ++q) {
    const double h = ZQgetDoubleRV(bnb->rg);
    const int j = c[N - 1 - q].col, cls = bnb->lp.colclass[j];
    const double v = c[N - 1 - q].value;
    if (R.usage[j] > kUsageLimit || !(v > 1 - tau || h <= g || cls == kClassHigh)) continue;
    if ((v < tau && cls == kClassHigh) || (v >= tau && cls != kClassLow))
      s.cols.push_back(j), s.coef.push_back(-1), s.neg += v;
  }
  return s;
}

// The trial cut in the pool over every integer column (dense coefficients).
struct trial {
  std::vector<double> a;  // per integer position
  double r = 0, W = 0;    // rhs and r - a x*
  int index = -1;         // pool index
};

int set_term(ZQmodel *m, int cut, int col, double v) {
  const int rc = ZQmodifyCutsAij(m, cut, col, v);
  return rc == ZQERR_PARAMETER_OUT_OF_RANGE ? ZQinsertCutsAij(m, cut, col, v) : rc;
}

int set_rhs(ZQmodel *m, int cut, double r) { return ZQmodifyCutsRHS(m, 1, &cut, &r); }

// Re-solve from the saved basis with the trial's slack basic.
int trial_solve(card_run &R) {
  if (int rc = load_basis(R, true)) return rc;
  return resolve(R.bnb);
}

// Drop trial of member at position p (coefficient s); 0 or an ending code.
int drop_member(card_run &R, trial &T, int p, const double *x, int j) {
  ZQmodel *m = R.bnb->model;
  const double s = T.a[p];
  if (s < 0) T.r += 1, T.W += 1;
  T.a[p] = 0, T.W += s * x[j];
  if (T.W > -R.bnb->feas_tol) {  // the point no longer violates it: undo
    if (s < 0) T.r -= 1, T.W -= 1;
    T.a[p] = s, T.W -= s * x[j];
    return 0;
  }
  if (s < 0)
    if (int rc = set_rhs(m, T.index, T.r)) return rc;
  if (int rc = set_term(m, T.index, j, 0)) return rc;
  const int st = trial_solve(R);
  if (proved(st)) return 0;
  if (ok_status(st) || st == RLX_UNBOUNDED) {
    if (int rc = set_term(m, T.index, j, s)) return rc;
    if (s < 0) T.r -= 1, T.W -= 1;
    T.a[p] = s, T.W -= s * x[j];
    return s < 0 ? set_rhs(m, T.index, T.r) : 0;
  }
  return st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT ? st : -2;
}

// Add trial of non-member j at position p; 0 or an ending code.
int add_member(card_run &R, trial &T, int p, const double *x, int j) {
  const double W2 = T.W + x[j];
  if (!(W2 < -kAddMargin) || R.bnb->lp.colclass[j] == kClassLow) return 0;
  if (int rc = set_term(R.bnb->model, T.index, j, -1)) return rc;
  const int st = trial_solve(R);
  if (proved(st)) return T.a[p] = -1, T.W = W2, 0;
  if (ok_status(st) || st == RLX_UNBOUNDED) return set_term(R.bnb->model, T.index, j, 0);
  return st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT ? st : -2;
}

int lift_members(card_run &R, trial &T, const double *x) {
  const bnbdata *bnb = R.bnb;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (bnb->ip.ilb[p] != 0 || bnb->ip.iub[p] != 1) continue;
    const int j = bnb->ip.intlist[p];
    const int rc = T.a[p] != 0 ? drop_member(R, T, p, x, j) : add_member(R, T, p, x, j);
    if (rc) return rc;
  }
  return 0;
}

// Files the trial, proves it at r (or r - 1) and lifts it; the trial cut
// leaves the pool and the saved basis is back on every path.
int prove_and_lift(card_run &R, trial &T, const double *x) {
  bnbdata *bnb = R.bnb;
  ZQmodel *m = bnb->model;
  std::vector<int> ind(bnb->ip.nint);
  for (int p = 0; p < bnb->ip.nint; ++p) ind[p] = bnb->ip.intlist[p];
  int local = 0;
  if (bnb_add_cut(R.ctx, 1, 1, bnb->ip.nint, ind.data(), T.a.data(), bnb->zero_tol, T.r, &local,
                  1, nullptr, 0, "CARD") != CUT_FILED)
    return ZQERR_OUT_OF_MEMORY;
  T.index = cp_num_cuts(m) - 1;
  int result = 0;
  int st = trial_solve(R);
  if (st == RLX_BASIC_OPTIMAL || st == RLX_OPTIMAL) {
    result = set_rhs(m, T.index, T.r - 1);
    if (!result) st = trial_solve(R);
    if (!result && proved(st)) T.r -= 1, T.W -= 1;
    else if (!result) result = -1;
  } else if (!proved(st)) {
    result = st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT ? st : -1;
  }
  if (result == 0) result = lift_members(R, T, x);
  const int index = cp_num_cuts(m) - 1;  // the trial is the last pooled cut
  if (cut_delete_list(R.ctx, 1, &index) != 1 && result == 0) result = -1;
  if (int rc = load_basis(R, false); rc && result == 0) result = rc;
  return result;
}

struct card_cut {
  std::vector<int> cols;
  std::vector<double> coef;
  double rhs = 0;  // of sum coef x >= rhs
};

// Lifts the set's trial; 0 with the proved cut, else -1 or a code.
int lift_cardinal_gub_cut(card_run &R, const card_set &s, double r, const double *x,
                          card_cut *out) {
  const bnbdata *bnb = R.bnb;
  if (s.cols.size() < 2) return -1;
  if (int rc = load_basis(R, false)) return rc;
  trial T;
  T.a.assign(bnb->ip.nint, 0.0);
  T.r = r, T.W = r;
  for (size_t t = 0; t < s.cols.size(); ++t) {
    const int p = bnb->ip.intmap[s.cols[t]];
    if (p < 0) return -1;
    T.a[p] = s.coef[t];
    T.W -= s.coef[t] * x[s.cols[t]];
  }
  if (T.W > -bnb->feas_tol) return load_basis(R, false), -1;
  const int rc = prove_and_lift(R, T, x);
  if (rc != 0) return rc;
  out->cols.clear(), out->coef.clear();
  for (int p = 0; p < bnb->ip.nint; ++p)
    if (std::fabs(T.a[p]) > bnb->zero_tol)
      out->cols.push_back(bnb->ip.intlist[p]), out->coef.push_back(T.a[p]);
  out->rhs = T.r + 1;
  return out->cols.empty() ? -1 : 0;
}

double signed_sum(const card_cut &c, const double *x) {
  double v = 0;
  for (size_t t = 0; t < c.cols.size(); ++t) v += c.coef[t] * x[c.cols[t]];
  return v;
}

int find_cardinal_gub_cut(card_run &R, const double *x, int B, card_cut *out) {
  const std::vector<cand> c = candidates(R.bnb, x);
  const int N = static_cast<int>(c.size());
  if (N == 0) return -1;
  int Z = 0;
  while (Z < N && c[Z].value == 0) ++Z;
  const int step = (N - 1) / B;
  int t = -1;
  for (int j = 0; j <= B && t < 0; ++j)
    if (j * step >= Z) t = j;
  if (t < 0) return -1;
  if (t == 0) t = 1;
  if (int rc = save_basis(R)) return rc;
  bool accepted = false;
  int last_code = 0;
  for (int k = 0; k <= B && !accepted; ++k) {
    const card_set s = build_cardinal_gub_sets(R, c, t * step, k);
    const double r = std::floor(s.pos - s.neg);
    if (s.cols.empty()) {
      if (last_code > 0) break;
      t = std::min(t + 2, B);
      continue;
    }
    last_code = lift_cardinal_gub_cut(R, s, r, x, out);
    if (last_code > 0) break;
    if (last_code == 0 && out->rhs - signed_sum(*out, x) >= kMinViolation) accepted = true;
    else t = std::min(t + 2, B);
  }
  if (int rc = load_basis(R, false)) return rc;
  if (stop_code(last_code)) return last_code;
  return accepted ? 0 : -1;
}

}  // namespace

int card_prove_set(cut_ctx *ctx, const std::vector<int> &cols, const std::vector<double> &coef,
                   std::vector<int> *out_cols, std::vector<double> *out_coef, double *out_rhs) {
  card_run R{ctx, ctx->bnb, std::vector<int>(ctx->bnb->lp.n, 0), {}};
  if (int rc = save_basis(R)) return rc;
  card_set s;
  s.cols = cols, s.coef = coef;
  for (size_t t = 0; t < cols.size(); ++t)
    (coef[t] > 0 ? s.pos : s.neg) += ctx->bnb->relax.x[cols[t]];
  card_cut cut;
  const int rc = lift_cardinal_gub_cut(R, s, std::floor(s.pos - s.neg), ctx->bnb->relax.x, &cut);
  load_basis(R, false);
  if (rc == 0) *out_cols = cut.cols, *out_coef = cut.coef, *out_rhs = cut.rhs;
  return rc;
}

int drive_cardinal_gub_cut(cut_ctx *ctx, int buckets, int budget, int *filed) {
  *filed = 0;
  bnbdata *bnb = ctx->bnb;
  ZQmodel *m = ctx->model;
  const int mst = m->sol ? m->sol->model_status : ZQ_STATUS_UNLOADED;
  if (mst != ZQ_STATUS_BASIC_OPTIMAL) {
    const int st = resolve(bnb);
    if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_USER_INTERRUPT) return st;
    if (!ok_status(st)) return 0;
  }
  solution_load(&bnb->relax, bnb, 1, nullptr);
  card_run R{ctx, bnb, std::vector<int>(bnb->lp.n, 0), {}};
  int result = 0;
  card_cut cut;
  for (int round = 0; round < budget; ++round) {
    result = find_cardinal_gub_cut(R, bnb->relax.x, buckets, &cut);
    if (result != 0) break;
    if (bnb_add_cut(ctx, budget, -1, static_cast<int>(cut.cols.size()), cut.cols.data(),
                    cut.coef.data(), bnb->zero_tol, cut.rhs, filed, 1, nullptr, 0,
                    "CARD") != CUT_FILED) {
      result = ZQERR_OUT_OF_MEMORY;
      break;
    }
    for (int j : cut.cols) ++R.usage[j];
    const int st = resolve(bnb);
    if (stop_code(st)) result = st;
    if (!ok_status(st)) {
      const int last = cp_num_cuts(m) - 1;
      cut_delete_list(ctx, 1, &last);
      load_basis(R, false);
      --*filed;
      if (result == 0) result = -1;
      break;
    }
    solution_load(&bnb->relax, bnb, 1, nullptr);
    result = save_basis(R);
  }
  return result;
}

// The cardinality step of a cut round: at the root, under cut-level bit
// 8192, when the round has no cut yet; at most three calls per loop call,
// none after a call that filed nothing.
int cardinality_step(cut_loop &L, int *cuts_round, bool *basis) {
  constexpr int kMaxCalls = 3, kBuckets = 10;
  bnbdata *bnb = L.ctx->bnb;
  const bool light = bnb->nested && bnb->sub_level < 2;
  if (!(L.cut_level & CUT_LEVEL_CARDINALITY) || L.ctx->cur_depth != 0 || light || L.budget < 1 ||
      *cuts_round != 0 || bnb->is_nlp || L.card_calls >= kMaxCalls || !L.card_on)
    return 0;
  ++L.card_calls;
  int filed = 0;
  const int rc = drive_cardinal_gub_cut(L.ctx, kBuckets, L.budget, &filed);
  if (filed > 0) {
    *cuts_round += filed;
    L.stats->card_cuts += filed;
    *basis = true;
  } else {
    L.card_on = 0;
  }
  return rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT || rc == ZQERR_OUT_OF_MEMORY ? rc : 0;
}
