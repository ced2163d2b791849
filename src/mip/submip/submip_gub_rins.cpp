// GUB RINS: RINS restricted to set-packing rows. A literal of a set-packing
// row that lies below 1/2 in the relaxation, on a column whose relaxation
// and incumbent values agree within a tolerance T, is fixed at 0 (the
// closest agreements first); the neighbourhood is solved by the engine, and
// in a sequence of passes T and the neighbourhood's size K follow the
// outcome: a pass that improves the incumbent without solving its
// neighbourhood in full widens T and lifts the cap, a neighbourhood solved
// in full is cut off by its no-good (when that is violated by enough at the
// relaxation and leaves the incumbent feasible) and the next neighbourhood
// is smaller; a neighbourhood solved in full without gain is first shrunk
// (up to two smaller solves of the same list, each one solved in full
// replacing the no-good by its shorter one). After a cut the relaxation is
// re-solved. The passes end when
// the cap reaches 0, when the improvement budget B falls behind the pass
// count, or at an error or a proven optimum; the heuristic's cuts that are
// slack at the last relaxation are then deleted, and a new incumbent goes to
// the rounding heuristics.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "mip/probe/probe.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kT0 = 0.05;          // first agreement tolerance
constexpr double kWideT = 0.5;        // tolerance from the third unsolved-but-improving pass on
constexpr double kWidenBelow = 0.25;  // the tolerance doubles while below this
constexpr int kB0 = 2;                // first improvement budget
constexpr double kZero = 1e-6;        // weights below this count as exact agreement
constexpr double kDistSum = 0.99;     // the distances of the inexact entries may add up to this
constexpr int kKeep = 10;             // entries kept however small their penalty
constexpr double kMinScore = 0.1;     // least violation of a no-good at the relaxation
constexpr double kImproveTol = 1e-5;  // relative improvement of the cutoff that counts
constexpr int kNodeLimit = 2000;      // base branch limit of the work-limited sub-MIP
constexpr int kSource = 6;            // caller code of this heuristic
constexpr int kShrinkSource = 7;      // caller code of its shrinking solves
constexpr int kShrinkFrom = 10;       // neighbourhoods larger than this may shrink
constexpr int kShrinkLevel = 1;       // heuristic level of a shrinking solve's sub-MIP
constexpr int kBoundSource = 11;      // source code of a global bound raised after a no-good
constexpr int kNoCap = std::numeric_limits<int>::min();  // no size cap (any cap <= 0 ends the passes)
constexpr int kExcludedClassA = 17, kExcludedClassB = 18;  // column classes left out

struct entry {
  int col;
  int value;     // the value the fixing sets (the literal's 0)
  double weight; // |x - incumbent|, or the penalty of the move
};

bool setpack(const bnbdata *bnb, int r) {
  const int c = bnb->lp.rowclass[r];
  return (c == RCLS_SETPACK || c == RCLS_SETPACK_R) && bnb->lp.rowtype[r] != LPD_ROW_FREE;
}

bool allowed(const bnbdata *bnb, const int *marks, int j) {
  if (marks && std::abs(marks[j]) != 1) return false;
  if (bnb->lp.colflags && (bnb->lp.colflags[j] & COLF_NOROWS)) return false;
  const int cls = bnb->lp.colclass ? bnb->lp.colclass[j] : 0;
  return cls != kExcludedClassA && cls != kExcludedClassB && bnb->lb[j] != bnb->ub[j];
}

// The literals below 1/2 that agree with the incumbent within T, once each.
std::vector<entry> candidates(const bnbdata *bnb, const int *marks, double T) {
  const lmat *A = bnb->lp.arow;
  const double *x = bnb->relax.x, *inc = bnb->inc_x;
  std::vector<char> taken(static_cast<size_t>(bnb->lp.n), 0);
  std::vector<entry> out;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (!setpack(bnb, r)) continue;
    const double s = bnb->lp.rowclass[r] == RCLS_SETPACK ? 1 : -1;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int j = A->indices[k];
      if (taken[static_cast<size_t>(j)] || bnb->ip.intmap[j] < 0 || !allowed(bnb, marks, j))
        continue;
      const double d = std::fabs(x[j] - inc[j]);
      const bool plain = s * A->values[k] > 0;
      if (d > T || (plain ? x[j] : 1 - x[j]) >= 0.5) continue;
      taken[static_cast<size_t>(j)] = 1;
      out.push_back({j, plain ? 0 : 1, d});
    }
  }
  return out;
}

bool have_penalties(const bnbdata *bnb) {
  return bnb->have_root_data && bnb->root_up && bnb->root_down;
}
double penalty(const bnbdata *bnb, const entry &e) {
  return e.value == 0 ? std::fabs(bnb->root_up[e.col]) : std::fabs(bnb->root_down[e.col]);
}

// The state the passes share.
struct gub_state {
  double T = kT0;
  int B = kB0;
  int K = kNoCap;
  int z0 = 0;           // passes that found agreement everywhere
  int z = 0;            // entries of zero weight in the pass
  bool first = true;    // the shrinking solves may run
  double w_last = 0;    // weight of the last entry of the pass
  std::vector<int> filed;  // pool positions of the cuts filed
};

// Orders the entries of a pass and returns the cap of the inexact walk
// (kNoCap when none applies).
void order(const bnbdata *bnb, std::vector<entry> &E, gub_state &S) {
  auto zero = [](const entry &e) { return e.weight < kZero; };
  const auto mid = std::stable_partition(E.begin(), E.end(), zero);
  const size_t z = static_cast<size_t>(mid - E.begin());
  S.z = static_cast<int>(z);
  auto by_penalty = [&](const entry &a, const entry &b) {
    return penalty(bnb, a) > penalty(bnb, b);
  };
  if (z == E.size() || S.T == 0) {
    if (have_penalties(bnb)) {
      double W = 0;
      for (entry &e : E) W += e.weight = penalty(bnb, e);
      std::stable_sort(E.begin(), E.end(),
                       [](const entry &a, const entry &b) { return a.weight > b.weight; });
      const double n = static_cast<double>(E.size());
      const double thr = S.z0 == 0 ? 1e-5 * W / n : std::max(10 * E.back().weight, 1e-4 * W / n);
      while (E.size() > static_cast<size_t>(kKeep) && E.back().weight < thr) E.pop_back();
    }
    ++S.z0;
  } else {
    if (have_penalties(bnb)) std::stable_sort(E.begin(), mid, by_penalty);
    std::stable_sort(mid, E.end(),
                     [](const entry &a, const entry &b) { return a.weight < b.weight; });
    double sum = 0;
    for (size_t q = z; q < E.size(); ++q) {
      const entry &e = E[q];
      sum += e.value == 0 ? bnb->relax.x[e.col] : 1 - bnb->relax.x[e.col];
      if (sum > kDistSum) {
        if (S.K != kNoCap && S.K > static_cast<int>(q)) S.K = static_cast<int>(q);
        break;
      }
    }
  }
  S.w_last = E.empty() ? 0 : E.back().weight;
}

int pass_size(int n, int K) {
  int k = K == kNoCap ? n : std::min(n, K);
  if (k < 10 && k % 2 == 0) k = std::min(k + 1, n - 1);
  return k;
}

// The cap and tolerance after a filed cut.
void after_cut(gub_state &S, int k, int n, bool improved) {
  const int K0 = S.K == kNoCap ? n : S.K;
  if (improved) {
    S.K = K0 - (S.w_last == 0 ? 1 : 3);
  } else if (S.T <= 0 || S.w_last == 0) {
    S.K = K0 - (k <= 10 ? 1 : k <= 50 ? 5 : std::min(k / 10, 100));
  } else {
    S.K = K0 - 5;
    S.T = std::max(std::min(S.T / 2, S.w_last / 2), S.T / 50);
  }
}

enum class pass_end { next, stop };

// The larger of a column's two root penalties (0 without root data).
double larger_penalty(const bnbdata *bnb, int col) {
  if (!have_penalties(bnb)) return 0;
  return std::max(std::fabs(bnb->root_up[col]), std::fabs(bnb->root_down[col]));
}

// The size of the first shrinking solve after a neighbourhood of k entries
// (z of them of zero weight).
int first_shrink_size(const bnbdata *bnb, const std::vector<entry> &E, int k, int z) {
  const int k9 = std::max(9 * k / 10, k - 10);
  const int step = std::max(k / 10, 10);
  if (k9 < z || z < 2) return std::max(k / 2, k - step);
  int k2 = std::max(z - 1, k - step);
  if (k2 <= z) {
    const double limit = 3 * std::max(larger_penalty(bnb, E[static_cast<size_t>(k - 1)].col), 1e-6);
    while (k2 > 1 && larger_penalty(bnb, E[static_cast<size_t>(k2 - 1)].col) <= limit &&
           4 * (k2 - 1) > 3 * k)
      --k2;
  }
  return k2;
}

// The size of the second shrinking solve after one of k entries.
int second_shrink_size(const bnbdata *bnb, const std::vector<entry> &E, int k) {
  const double last = larger_penalty(bnb, E[static_cast<size_t>(k - 1)].col);
  if (last <= 1e-6) return std::max(k / 2, k - std::max(k / 9, 10));
  int k2 = k;
  while (k2 > 1 && larger_penalty(bnb, E[static_cast<size_t>(k2 - 1)].col) <= 4 * last &&
         4 * (k2 - 1) > 3 * k)
    --k2;
  return k2;
}

// Whether the gap still spans more than one and a half objective steps.
bool wide_gap(const bnbdata *bnb) {
  return bnb->obj_unit <= 0 || 1.5 * bnb->obj_unit < std::fabs(bnb->cutoff - bnb->best_bound);
}

// After a neighbourhood of k entries was solved in full and its no-good
// filed (pool position *pool), up to two smaller neighbourhoods of the same
// list are solved; each one solved in full replaces the no-good by its own,
// shorter one. *improved follows the last solve; k becomes the size of the
// last neighbourhood solved. Not after an improvement, only while the first
// shrinking solve of the search has not failed, for more than ten entries,
// in the first pass or when most entries agree exactly, and while the gap
// spans more than one and a half objective steps.
void shrink(bnbdata *bnb, cut_ctx *ctx, const std::vector<entry> &E, saved_int_bounds &saved,
            int *ncuts, int max_cuts, int *err, int *done, int pass, gub_state &S, int *k,
            int *pool, bool *improved) {
  if (*improved || !S.first || *k <= kShrinkFrom || !(pass == 0 || 3 * *k < 4 * S.z) ||
      !wide_gap(bnb))
    return;
  for (int t = 0; t < 2; ++t) {
    if (t == 1 && !wide_gap(bnb)) break;
    const int k2 = t == 0 ? first_shrink_size(bnb, E, *k, S.z) : second_shrink_size(bnb, E, *k);
    if (k2 < 1 || k2 >= *k) break;
    std::vector<bin_fixing> fix;
    for (int q = 0; q < k2; ++q) {
      fix.push_back({E[static_cast<size_t>(q)].col, E[static_cast<size_t>(q)].value});
      fix_int_at(bnb, bnb->ip.intmap[fix.back().col], fix.back().value);
    }
    const double c0 = bnb->cutoff;
    neighbourhood_result r;
    {
      // The limits read the sub-MIP's level 1, which they may raise for it.
      const heulevel_scope level(bnb->model);
      ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, kShrinkLevel);
      const neighbourhood_limits lim = cal_limits(bnb, k2, 0, 2);
      std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
      ++runs().gub_shrink;
      r = solve_neighbourhood(bnb, x.data(), k2, lim, saved.lb(), saved.ub(), bnb->relax.x,
                              kNodeLimit, kShrinkSource, err, true);
    }
    saved.restore();
    *improved = bnb->cutoff < c0 - (std::fabs(c0) + 1) * kImproveTol;
    if (*improved) ++S.B;
    if (!r.solved) {
      if (t == 0) {
        --S.B;
        S.first = false;
      }
      break;
    }
    if (bnb_check_if_opt(bnb)) *done = 2;
    if (*err || *done) break;
    *k = k2;
    // The smaller neighbourhood's no-good takes the place of the larger's;
    // one that could not be filed again keeps the larger.
    if (*ncuts >= max_cuts || *pool < 0 || *pool >= cp_num_cuts(bnb->model)) break;
    cut_delete_list(ctx, 1, pool);
    const int at = cp_num_cuts(bnb->model);
    if (!file_no_good(bnb, ctx, make_no_good(fix), max_cuts, ncuts)) {
      *pool = -1;
      break;
    }
    *pool = at;
    if (k2 < 3) break;
  }
  S.K = S.K == kNoCap ? *k - 4 : std::min(S.K, *k - 4);
}

}  // namespace

void gub_cut_follow_up(bnbdata *bnb, bool improved, bool one_member, int *err, int *done) {
  if (bnb_increase_work(bnb) == ZQERR_OUT_OF_MEMORY) *err = ZQERR_OUT_OF_MEMORY;
  if (*err) return;
  const bool at_root = probe_at_root(bnb);
  if (at_root && !one_member) bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
  bool again = true;
  for (int i = 0; again; ++i) {
    again = false;
    relaxation_outcome o = resolve_after_cut(bnb, err);
    bool probe_flag = improved;
    int probe_status = -1;
    for (;;) {
      if (o == relaxation_outcome::infeasible) *done = 1;
      if (o != relaxation_outcome::solved) return;
      if (!at_root || i >= 2) break;
      // The search's work arrays may hold the caller's scratch: own ones.
      std::vector<int> iw(static_cast<size_t>(std::max(bnb->iwork_len, 1)));
      std::vector<double> dw(static_cast<size_t>(std::max(bnb->dwork_len, 1)));
      bnb_setup_ini_data(bnb, iw.data(), dw.data(), bnb->iwork_len, bnb->dwork_len, 1);
      const int rc = bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
      if (rc < 0) {
        *done = 1;
        return;
      }
      if (rc > 0) again = true;
      int count = 0, perr = 0;
      probe_status = -1;
      if (bnb_do_probe(bnb, 1, 1, probe_flag ? 1 : 0, 0, &count, &perr, &probe_status)) {
        if (perr) {
          *err = perr;
          return;
        }
        if (count < 0) {
          *done = 1;
          return;
        }
        if (count > 0) again = true;
      }
      if (probe_status == -1) break;
      // Probing solved the relaxation again: its answer is read as above.
      if (probe_status == RLX_INFEASIBLE || probe_status == RLX_CUTOFF) o = relaxation_outcome::infeasible;
      else if (probe_status == RLX_OPTIMAL || probe_status == RLX_BASIC_OPTIMAL)
        o = solution_load(&bnb->relax, bnb, 1, nullptr) == 0 ? relaxation_outcome::solved
                                                              : relaxation_outcome::other;
      else o = relaxation_outcome::other;
      if (probe_status == ZQERR_TIME_LIMIT || probe_status == ZQERR_USER_INTERRUPT) *err = probe_status;
      probe_flag = false;
      if (o == relaxation_outcome::solved) break;
    }
    if (!one_member && wide_gap(bnb)) return;
    const double s = bnb_sense(bnb);
    // The relaxation leaves out the solved neighbourhood, whose best point
    // is the incumbent: the bound is the lower of both.
    const double bound = std::min(s * bnb->relax.obj, s * bnb->best_obj);
    if (bound > bnb->best_bound)
      bnb_update_global_bound(bnb, bnb->relax.x, 0, bnb->sub_level ? 0 : 1, kBoundSource, bound, -1);
  }
}

namespace {

pass_end one_pass(bnbdata *bnb, cut_ctx *ctx, const int *marks, int *ncuts, int max_cuts,
                  int enabled, int *err, int *done, int pass, gub_state &S) {
  std::vector<entry> E = candidates(bnb, marks, S.T);
  if (E.empty()) return pass_end::stop;
  order(bnb, E, S);
  const int n = static_cast<int>(E.size());
  const int k = pass_size(n, S.K);
  if (k < 1) return pass_end::stop;
  saved_int_bounds saved(bnb);
  const heulevel_scope level(bnb->model);
  neighbourhood_limits lim = cal_limits(bnb, k, 0, pass > 0 ? 2 : 1);
  std::vector<bin_fixing> fix;
  for (int q = 0; q < k; ++q) {
    fix.push_back({E[static_cast<size_t>(q)].col, E[static_cast<size_t>(q)].value});
    fix_int_at(bnb, bnb->ip.intmap[fix.back().col], fix.back().value);
  }
  const double c0 = bnb->cutoff;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().gub_rins;
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), k, lim, saved.lb(), saved.ub(),
                                                     bnb->relax.x, kNodeLimit, kSource, err);
  saved.restore();
  const bool improved = bnb->cutoff < c0 - (std::fabs(c0) + 1) * kImproveTol;
  if (improved) ++S.B;
  else if (S.B > 1) --S.B;
  if (bnb_check_if_opt(bnb)) {
    *done = 2;
    return pass_end::stop;
  }
  if (*err) return pass_end::stop;
  // A light search (a heuristic's sub-MIP) files no no-goods of its own.
  const bool light = bnb->sub_level != 0 && bnb->sub_kind <= 1;
  if (!r.solved || light) {
    if (!improved) return pass_end::stop;
    S.K = kNoCap;
    S.T = pass >= 2 ? kWideT : (S.T < kWidenBelow ? 2 * S.T : S.T);
    return pass_end::next;
  }
  const no_good_cut cut = make_no_good(fix);
  const double score = -no_good_slack(cut, bnb->relax.x);
  const double need = bnb->abscuttol > 0 ? bnb->abscuttol : kMinScore;
  if (score <= need) return pass_end::stop;
  if (*ncuts >= max_cuts || !enabled) {
    S.T /= 4;
    S.K = (S.K == kNoCap ? n : S.K) - 5;
    return S.K <= 0 ? pass_end::stop : pass_end::next;
  }
  int pool = cp_num_cuts(bnb->model);
  if (!file_no_good(bnb, ctx, cut, max_cuts, ncuts)) return pass_end::stop;
  after_cut(S, k, n, improved);
  bool now_improved = improved;
  int k_last = k;
  shrink(bnb, ctx, E, saved, ncuts, max_cuts, err, done, pass, S, &k_last, &pool, &now_improved);
  if (pool >= 0) S.filed.push_back(pool);
  if (*err || *done) return pass_end::stop;
  gub_cut_follow_up(bnb, now_improved, false, err, done);
  // The neighbourhood's fixings were undone above; what the follow-up fixed
  // is fixed for good (a fixed binary may already have left the rows), so
  // the record's end of life must not widen it again.
  for (int i = 0; i < bnb->ip.nint; ++i) saved.keep_current(i);
  return *err ? pass_end::stop : pass_end::next;
}

}  // namespace

int do_gub_heu_rins(bnbdata *bnb, cut_ctx *ctx, const int *marks, int *ncuts, int max_cuts,
                    int enabled, int *err, int *done) {
  if (bnb->has_incumbent <= 0 || !bnb->inc_x || !bnb->relax.x || !bnb->lp.arow || !bnb->lp.rowclass)
    return 0;
  *done = 0;
  const double obj0 = bnb->best_obj;
  gub_state S;
  for (int pass = 0;; ++pass) {
    if (one_pass(bnb, ctx, marks, ncuts, max_cuts, enabled, err, done, pass, S) == pass_end::stop)
      break;
    if (S.K == 0 || (S.K != kNoCap && S.K < 0) || S.B < pass + 1 || *done == 2) break;
    if (bnb_use_reduced_prg(bnb, 0)) break;
  }
  // Only the no-good cuts the relaxation point leaves slack go.
  delete_slack_rcuts_in_list(ctx, S.filed, bnb->feas_tol, bnb->relax.x, ncuts);
  round_new_incumbent(bnb, obj0, *err, *done);
  return 0;
}

}  // namespace submip
