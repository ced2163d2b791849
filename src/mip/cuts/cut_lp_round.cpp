// LP-rounding cuts ("LPROUND").
//
// The working LP is re-solved with a replacement objective over a few
// fractional integer columns: +1 on a column whose value should go down, -1
// on one that should go up. On integer points that objective takes integer
// values only, so when its LP minimum z is fractional, sum r_j x_j >= ceil(z)
// holds for every integer point of the relaxation. A column whose reduced
// cost equals its replacement cost stays out of the cut, and its share
// r_j x_j of the minimum leaves the right-hand side with it. Integral points
// met on the way are offered to the incumbent update. The model's objective
// and constant are restored on every return.
//
// The re-solve reads the bounds of the working model, which below the root
// are the node's: a cut from there would hold for the node only, so nothing
// runs below the root.
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_point_families.h"
#include "mip/cuts/cuts.h"
#include "model/model.h"
#include "nlp/nlp.h"
#include "tarvo/model.h"
#include "tarvo/results.h"

namespace {

constexpr int kRounds = 5;
constexpr double kTakeShare = 0.19;     // share of the integer columns taken per round
constexpr double kLargeValue = 2147483646;
constexpr int kIncumbentSource = 6;

bool usable_status(int st) { return st == 1 || st == 2 || st == 50; }

// Distance of v to the nearest integer (0 beyond the int range).
double int_distance(double v, double *frac) {
  const double f = std::fabs(v) > kLargeValue ? 0.0 : std::fabs(v - std::trunc(v));
  *frac = f;
  return std::fmin(f, 1 - f);
}

struct lpr_state {
  cut_ctx *ctx;
  bnbdata *bnb;
  ZQmodel *m;
  int n;
  double sense;          // +1 minimisation, -1 maximisation
  double *saved_cost;    // [n]
  double saved_const;
  double *cost;          // [n] replacement costs (internal sense)
  double *x;             // [n] point of the last solve
  double *pairs;         // [2n] (signed column, distance)
  int *used;             // [n]
  int *ident;            // [n] 0..n-1
  double h;              // floor of the marked-column test
  int *counter;
  int limit;
  int *cut_ind;
  double *cut_val;
};

void restore(lpr_state &S) {
  ZQmodifyObjective(S.m, S.n, S.ident, S.saved_cost);
  ZQmodifyObjConstant(S.m, S.saved_const);
}

bool fractional(const lpr_state &S, double v, double *frac) {
  const double d = int_distance(v, frac);
  return d > S.bnb->inttol || d / (std::fabs(v) + 1) > S.bnb->relinttol;
}

// Solves the LP as the model stands; false unless its status is usable.
bool resolve(lpr_state &S, int *status) {
  bnbdata *bnb = S.bnb;
  bnb_optimizeLP(bnb, status, 2, bnb_get_globalbound_opt(bnb), 0);
  if (!usable_status(*status)) return false;
  return ZQgetPrimalSolution(S.m, S.x) == 0;
}

bool integral_point(const lpr_state &S) {
  const ipdata &ip = S.bnb->ip;
  double f = 0;
  for (int p = 0; p < ip.nint; ++p)
    if (fractional(S, S.x[ip.intlist[p]], &f)) return false;
  return true;
}

// Offers an integral point whose objective (model sense) beats the
// incumbent and the cutoff.
void offer_point(lpr_state &S, double obj, int *inc_status) {
  bnbdata *bnb = S.bnb;
  const bool none = bnb->bnb_status < BNB_INCUMBENT;
  if (!none && !(S.sense * bnb->best_obj > S.sense * obj)) return;
  if (bnb->usecutoffobj && !(S.sense * bnb->cutoffobj > S.sense * obj)) return;
  bnb_update_ipsol(bnb, S.x, -1, 1, 0, obj, -1.0, inc_status, kIncumbentSource);
}

// Lists the fractional integer columns not used yet; -1 when the point is
// integral, else the number listed.
int list_fractional(lpr_state &S, int *nfrac) {
  const ipdata &ip = S.bnb->ip;
  int k = 0;
  *nfrac = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    double f = 0;
    if (!fractional(S, S.x[j], &f)) continue;
    ++*nfrac;
    if (S.used[j]) continue;
    S.pairs[2 * k] = f > 0.5 ? -(j + 1) : j + 1;
    S.pairs[2 * k + 1] = std::fmin(f, 1 - f);
    ++k;
  }
  return *nfrac == 0 ? -1 : k;
}

enum class round_end { next, stop, filed };

// One round on a listed point: the replacement solve and its cut.
round_end rounding_round(lpr_state &S, int listed, int take, int *inc_status) {
  bnbdata *bnb = S.bnb;
  const int k = std::min(listed, take);
  std::vector<int> taken(k);
  for (int t = 0; t < k; ++t) {
    const int code = static_cast<int>(S.pairs[2 * t]);
    const int j = std::abs(code) - 1;
    taken[t] = j;
    S.cost[j] = code < 0 ? -1.0 : 1.0;
  }
  // The LP minimises in the internal sense: the model's objective gets s r.
  std::vector<double> model_cost(S.n, 0.0);
  for (int j : taken) model_cost[j] = S.sense * S.cost[j];
  ZQmodifyObjective(S.m, S.n, S.ident, model_cost.data());
  ZQmodifyObjConstant(S.m, 0.0);
  int st = 0;
  const bool ok = resolve(S, &st);
  double zm = 0;
  std::vector<double> dj(S.n, 0.0);
  const bool read = ok && ZQgetObjective(S.m, &zm) == 0 && ZQgetReducedCosts(S.m, dj.data()) == 0;
  restore(S);
  round_end end = read ? round_end::next : round_end::stop;
  if (read) {
    const double z = S.sense * zm;  // minimum of sum r x
    const double fz = std::fabs(z - std::trunc(z));
    if (std::fmin(fz, 1 - fz) < bnb->addcutobjtol) {
      if (integral_point(S)) {
        int errs = 0;
        const double obj = ZQcalObjective(S.m, S.x, &errs);
        offer_point(S, obj, inc_status);
      }
      for (int j : taken) S.used[j] = 1;
    } else {
      // A column left out takes its share r_j x_j of the minimum with it
      // (its reduced cost equals its cost, so the duals still bound the rest).
      int nnz = 0;
      double level = z;
      for (int j : taken) {
        if (std::fabs(S.cost[j] - S.sense * dj[j]) <= bnb->zero_tol) {
          level -= S.cost[j] * S.x[j];
          continue;
        }
        S.cut_ind[nnz] = j, S.cut_val[nnz++] = S.cost[j];
        S.used[j] = 1;
      }
      if (nnz > 0) {
        const double rhs = std::ceil(level - bnb->addcutobjtol);
        const int got = bnb_add_cut(S.ctx, S.limit, -1, nnz, S.cut_ind, S.cut_val, bnb->zero_tol,
                                    rhs, S.counter, 0, nullptr, 0, "LPROUND");
        end = got == CUT_FILED ? round_end::filed : round_end::stop;
      }
    }
  }
  for (int j : taken) S.cost[j] = 0.0;
  return end;
}

}  // namespace

int find_lp_rounding_cuts(cut_ctx *ctx, int *counter, int limit, double *cut_val, int *cut_ind,
                          double *dwork, int dwork_len, int *iwork, int iwork_len,
                          int *inc_status) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *m = bnb->model;
  const int n = bnb->lp.n;
  if (ctx->cur_depth != 0 || !m || n <= 0 || dwork_len < 5 * n || iwork_len < 3 * n ||
      bnb->ip.nint <= 0 || m->nvars != n)
    return 0;
  lpr_state S{ctx, bnb, m, n, bnb_sense(bnb), dwork, m->objconst, dwork + n,
              dwork + 2 * n, dwork + 3 * n, iwork, iwork + n, 0, counter, limit, cut_ind, cut_val};
  std::memcpy(S.saved_cost, m->cost, sizeof(double) * n);
  for (int j = 0; j < n; ++j) S.cost[j] = 0, S.used[j] = 0, S.ident[j] = j;
  const int take = static_cast<int>(kTakeShare * bnb->ip.nint);
  int filed = 0, st = 0;
  bool last_filed = false;
  for (int r = 0; r < kRounds; ++r) {
    if (!resolve(S, &st)) break;
    int nfrac = 0, listed = list_fractional(S, &nfrac);
    if (listed < 0) {
      double obj = 0;
      if (ZQgetObjective(m, &obj) == 0) offer_point(S, obj, inc_status);
      break;
    }
    while (listed == 0 && last_filed && ++r < kRounds) {
      for (int j = 0; j < n; ++j) S.used[j] = 0;
      last_filed = false;
      listed = list_fractional(S, &nfrac);
    }
    if (listed <= 0 || take < 1) break;
    const round_end e = rounding_round(S, listed, take, inc_status);
    if (e == round_end::stop) break;
    last_filed = e == round_end::filed;
    filed += last_filed;
  }
  restore(S);
  return filed;
}
