// Reduced-cost neighbourhoods. When moving any two of a set of columns away
// from their relaxation bounds costs more, by the root reduced costs, than
// the gap between the root relaxation and the incumbent, a better point
// moves at most one of them. A sub-MIP under a cut that asks for exactly one
// move (at least one when general integers take part) tests the set; solved
// without a better point, the columns are fixed at their bounds for good.
// The same reasoning raises the right-hand side of a contra cut: a sub-MIP
// with the cut held as an equality that finds nothing better proves that a
// better point moves at least one unit more.
//
// The gap is measured from the root relaxation value the reduced costs come
// with (never from a global bound raised later), so the cost of a move is
// never overstated. The restricting cut reaches the sub-MIP as a row: the
// pool's cuts are counted as model rows while the engine copies the model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kShareCeiling = 0.99999;  // largest share of the gap two moves must cover
constexpr int kMinSelected = 10;           // the closing heuristic needs more selected binaries
constexpr int kNodeLimit = 2000;           // branch base of the work-limited sub-MIP
constexpr int kSourceClosing = 15;         // engine source codes of the heuristics
constexpr int kSourceEarly = 16;
constexpr int kSourceLift = 17;
constexpr int kSourceMidRound = 13;        // the mid-round heuristic's test of its selection
constexpr int kSourceMidProof = 14;        // and its search of the whole remaining problem
constexpr int kMinLiftTerms = 10;          // a shorter contra cut is not lifted
constexpr int kLiftPasses = 2;
constexpr double kShortBudget = 20;        // budgets at most this are stretched by 4, others by 2
constexpr int kMaxRange = 10;              // widest integer range the early heuristic takes
constexpr int kFixedRes = 1, kOutsideRes = 2, kInfeasibleRes = -1;

// The sub-MIP's parameters: heuristic level 1 and the branching and
// aggregation settings of a reduced solve, set for the solve and put back
// afterwards.
class redcost_params {
 public:
  explicit redcost_params(ZQmodel *m) : m_(m), settings_(m) {
    model_get_int_param(m, ZQ_IPARAM_MIP_HEULEVEL, &heu_);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 1);
  }
  ~redcost_params() { ZQsetModelIntParameter(m_, ZQ_IPARAM_MIP_HEULEVEL, heu_); }
  redcost_params(const redcost_params &) = delete;
  redcost_params &operator=(const redcost_params &) = delete;

 private:
  ZQmodel *m_;
  reduced_solve_scope settings_;
  int heu_ = 0;
};

// Solves the neighbourhood with the pool's cuts as rows of the copy.
neighbourhood_result solve_with_cuts(bnbdata *bnb, const neighbourhood_limits &lim, int nfixed,
                                     const int *orig_lb, const int *orig_ub, int source, int *err) {
  const bool was_in_use = cp_cuts_in_use(bnb->model) != 0;
  if (!was_in_use) {
    // Without the cut rows the restriction would not reach the copy: the
    // failure (memory) goes to the caller rather than a neighbourhood
    // reported as searched without result.
    if (int rc = ZQuseCuts(bnb->model)) {
      *err = rc;
      return {};
    }
  }
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  const redcost_params params(bnb->model);
  neighbourhood_result r = solve_neighbourhood(bnb, x.data(), nfixed, lim, orig_lb, orig_ub,
                                               bnb->relax.x, kNodeLimit, source, err);
  if (!was_in_use) ZQunuseCuts(bnb->model);
  return r;
}

// Limits of a reduced-cost neighbourhood: cal_time_limit's values, the work
// time stretched by 4 when short (or on a transport problem), else by 2, and
// the time limit by the same rule, capped at a quarter of the time left.
neighbourhood_limits redcost_limits(bnbdata *bnb, int nfixed, int nfree) {
  double lp = 0, work = 0, left = 0, left2 = 0, heu_min = 0;
  cal_time_limit(bnb, &lp, &work, &left, &left2, &heu_min, nfixed, nfree);
  auto stretch = [&](double v) { return v * (v <= kShortBudget || bnb->is_transport ? 4 : 2); };
  neighbourhood_limits lim;
  lim.work_time = stretch(work);
  lim.time_limit = std::min(left / 4, stretch(lp));
  lim.time_cap = left2;
  lim.time_left = left;
  return lim;
}

// Files the restricting cut; its pool position, or -1 when refused.
int file_restriction(bnbdata *bnb, cut_ctx *ctx, const redcost_pick &pick) {
  int filed = 0;
  const int sense = pick.equality ? 0 : -1;
  bnb_add_cut(ctx, 1, sense, static_cast<int>(pick.cols.size()), pick.cols.data(),
              pick.coefs.data(), bnb->zero_tol, pick.rhs, &filed, 0, nullptr, 0, "HEU");
  return filed ? cp_num_cuts(bnb->model) - 1 : -1;
}

// Deletes the restricting cut through the pool's one deletion path, which
// keeps every stored pool reference (tree nodes, objective-cut references,
// the integer map of the cut slacks) in step with the pool.
void delete_cut(cut_ctx *ctx, int pos) {
  if (pos >= 0) cut_delete_list(ctx, 1, &pos);
}

// Fixes a taken column at the bound it sits at: a positive coefficient at
// its lower bound, a negative one at its upper bound.
void fix_taken(cut_ctx *ctx, int j, double coef) {
  bnbdata *bnb = ctx->bnb;
  const int p = bnb->ip.intmap[j];
  if (p < 0) return;  // taken out of the integer list by an earlier fixing
  if (coef > 0) cut_apply_int_bound(ctx, j, true, bnb->ip.ilb[p], nullptr);
  else cut_apply_int_bound(ctx, j, false, bnb->ip.iub[p], nullptr);
}

// Reduced-cost fixing after the fixings: -1 infeasible, 2 when the
// relaxation point lies outside the new bounds, else 1.
int after_fixing(bnbdata *bnb) {
  if (bnb_rec_cost_fixing_ini(bnb, 1, nullptr) < 0) return kInfeasibleRes;
  const double *x = bnb->relax.x;
  for (int j = 0; x && j < bnb->lp.n; ++j)
    if (x[j] < bnb->lb[j] - bnb->feas_tol || x[j] > bnb->ub[j] + bnb->feas_tol) return kOutsideRes;
  return kFixedRes;
}

}  // namespace

bool closing_selection_enough(int selected, int nint) {
  return 10 * selected > nint && selected > kMinSelected;
}

double redcost_gap(const bnbdata *bnb) {
  if (bnb->cutoff >= 1e30 || !bnb->have_root_data) return 0;
  return std::max(0.0, bnb->cutoff - bnb_sense(bnb) * bnb->root_obj);
}

double redcost_share(const bnbdata *bnb, double gap) {
  double s = kShareCeiling;
  const double g = gap / (std::fabs(bnb->cutoff) + 1);
  const bool step = bnb->obj_step_cut > 0;
  if (g < 1e-4) s = std::min(s, step ? 0.99 : 0.9);
  else if (g < 1e-3) s = std::min(s, step ? 0.999 : 0.99);
  else if (g < 1e-2) s = std::min(s, step ? 0.9999 : 0.999);
  return s;
}

std::vector<int> redcost_binlist(const bnbdata *bnb) {
  std::vector<weight_item> w;
  for (int p = 0; bnb->root_dj && p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (bnb->ip.ilb[p] == 0 && bnb->ip.iub[p] == 1)
      w.push_back({j, static_cast<float>(std::fabs(bnb->root_dj[j]))});
  }
  if (w.size() > 1) std::qsort(w.data(), w.size(), sizeof(weight_item), compare_dsort);
  std::vector<int> out;
  for (const weight_item &it : w) out.push_back(it.index);
  return out;
}

redcost_pick select_redcost_binaries(const bnbdata *bnb, const double *dj,
                                     const std::vector<int> &binlist, double share, double gap) {
  redcost_pick pick;
  pick.equality = true;
  pick.rhs = 1;
  double prev = -1;
  const double s = bnb_sense(bnb);
  for (const int j : binlist) {
    const int p = bnb->ip.intmap[j];
    if (p < 0 || bnb->ip.ilb[p] != 0 || bnb->ip.iub[p] != 1) continue;
    const double d = dj[j] * s, a = std::fabs(d);
    if (a <= bnb->zero_tol) continue;
    if (prev >= 0 && (a - bnb->zero_tol > prev || prev + a < gap / share)) break;
    pick.cols.push_back(j);
    pick.coefs.push_back(d >= 0 ? 1 : -1);
    if (d < 0) pick.rhs -= 1;
    prev = a;
  }
  return pick;
}

redcost_pick select_redcost_candidates(const bnbdata *bnb, const double *dj, const int *list, int n,
                                       double share, double gap) {
  redcost_pick pick;
  pick.equality = true;
  pick.rhs = 1;
  const double s = bnb_sense(bnb), t = share * gap;
  for (int k = 0; k < n; ++k) {
    const int j = list[k] < 0 ? ~list[k] : list[k], p = bnb->ip.intmap[j];
    if (p < 0) continue;
    const int r = bnb->ip.iub[p] - bnb->ip.ilb[p];
    const double d = dj[j] * s, a = std::fabs(d);
    if (r < 1 || r > kMaxRange || a <= bnb->zero_tol) continue;
    if (!(a >= t || r * a >= gap)) continue;
    double q = 1;
    if (r > 1.5 && a < t)
      q = std::max(1.0, std::min(static_cast<double>(r), std::trunc(gap / a + 1)));
    if (r > 1.5) pick.equality = false;
    pick.cols.push_back(j);
    pick.scale.push_back(q);
    if (d >= 0) pick.coefs.push_back(1 / q), pick.rhs += bnb->ip.ilb[p] / q;
    else pick.coefs.push_back(-1 / q), pick.rhs -= (bnb->ip.ilb[p] + r) / q;
  }
  return pick;
}

// The selection the closing and the mid-round heuristics start from; false
// without a cutoff, with fewer than two binaries, on a nonlinear model or
// without the root's reduced costs.
static bool closing_pick(bnbdata *bnb, redcost_pick *pick) {
  const std::vector<int> binlist = redcost_binlist(bnb);
  if (bnb->cutoff >= 1e30 || binlist.size() < 2 || bnb->is_nlp || !bnb->root_dj) return false;
  const double gap = redcost_gap(bnb);
  *pick = select_redcost_binaries(bnb, bnb->root_dj, binlist, redcost_share(bnb, gap), gap);
  return true;
}

int bnb_dob_redcost_heu(bnbdata *bnb, cut_ctx *ctx, int *res) {
  *res = 0;
  const heulevel_scope level(bnb->model);  // the budget rule may raise it
  redcost_pick pick;
  if (!closing_pick(bnb, &pick)) return 0;
  const int k = static_cast<int>(pick.cols.size());
  if (!closing_selection_enough(k, bnb->ip.nint)) return 0;
  model_basis basis(bnb->model);
  const int pos = file_restriction(bnb, ctx, pick);
  if (pos < 0) return 0;
  ++runs().redcost;
  int err = 0;
  const neighbourhood_result r =
      solve_with_cuts(bnb, redcost_limits(bnb, k, 0), 0, nullptr, nullptr, kSourceClosing, &err);
  delete_cut(ctx, pos);
  basis.load();
  if (!r.solved || err) return err;
  for (int t = 0; t < k; ++t)
    fix_taken(ctx, pick.cols[static_cast<size_t>(t)], pick.coefs[static_cast<size_t>(t)]);
  *res = after_fixing(bnb);
  return 0;
}

int bnb_dob_redcost_heu2(double share, bnbdata *bnb, cut_ctx *ctx, int *res, const int *list,
                         int n) {
  *res = 0;
  const heulevel_scope level(bnb->model);  // the budget rule may raise it
  if (bnb->cutoff >= 1e30 || n < 2 || bnb->is_nlp || !bnb->root_dj) return 0;
  const double gap = redcost_gap(bnb);
  const redcost_pick pick = select_redcost_candidates(bnb, bnb->root_dj, list, n, share, gap);
  const int k = static_cast<int>(pick.cols.size());
  if (k == 0) return 0;
  model_basis basis(bnb->model);
  const int pos = file_restriction(bnb, ctx, pick);
  if (pos < 0) return 0;
  ++runs().redcost;
  int err = 0;
  const neighbourhood_result r =
      solve_with_cuts(bnb, redcost_limits(bnb, k, 0), k, nullptr, nullptr, kSourceEarly, &err);
  delete_cut(ctx, pos);
  basis.load();
  if (!r.solved || err) return err;
  // A general integer scaled by q > 1 may move by fewer than q units
  // outside the region the cut let the sub-MIP search: it stays free.
  int fixed = 0;
  for (int t = 0; t < k; ++t) {
    if (pick.scale[static_cast<size_t>(t)] != 1) continue;
    fix_taken(ctx, pick.cols[static_cast<size_t>(t)], pick.coefs[static_cast<size_t>(t)]);
    ++fixed;
  }
  if (fixed) *res = after_fixing(bnb);
  return 0;
}

// The mid-round heuristic's second stage: with its fixings and the contra
// cut in force, a sub-MIP of the whole remaining problem that finds nothing
// better than the incumbent proves it optimal (-1), else res stays.
static int mid_round_proof(bnbdata *bnb, const mid_round_args &a, double first_time_limit, int res,
                           int *err) {
  neighbourhood_limits lim = redcost_limits(bnb, a.n, a.n_onesided);
  lim.time_limit = std::min(2 * first_time_limit, lim.time_left / 4);
  lim.work_time = a.work_time;
  const neighbourhood_result r =
      solve_with_cuts(bnb, lim, 0, nullptr, nullptr, kSourceMidProof, err);
  return r.solved && !*err ? kInfeasibleRes : res;
}

int do_dob_redcost_heu(bnbdata *bnb, cut_ctx *ctx, int *res, const mid_round_args &a) {
  *res = 0;
  const heulevel_scope level(bnb->model);  // the budget rule may raise it
  redcost_pick pick;
  if (!closing_pick(bnb, &pick)) return 0;
  const int k = static_cast<int>(pick.cols.size());
  if (k == 0 || a.n >= 2 * k || *a.ncuts_added >= a.cut_room) return 0;
  model_basis basis(bnb->model);
  const int pos = file_restriction(bnb, ctx, pick);
  if (pos < 0) return 0;
  ++*a.ncuts_added;
  if (int rc = bnb_increase_work(bnb)) {
    delete_cut(ctx, pos);
    --*a.ncuts_added;
    return rc;
  }
  ++runs().redcost;
  *a.dob_done = 1;
  neighbourhood_limits lim = redcost_limits(bnb, a.n, a.n_onesided);
  lim.time_limit = std::min(0.5 * a.time_limit, lim.time_left / 4);
  lim.work_time = 0.5 * a.work_time;
  int err = 0;
  const neighbourhood_result r =
      solve_with_cuts(bnb, lim, 0, a.saved_lb, a.saved_ub, kSourceMidRound, &err);
  if (r.solved && !err) {
    for (int t = 0; t < k; ++t)
      fix_taken(ctx, pick.cols[static_cast<size_t>(t)], pick.coefs[static_cast<size_t>(t)]);
    *res = kFixedRes;
  }
  delete_cut(ctx, pos);
  --*a.ncuts_added;
  basis.load();
  if (err) return *a.status = err, 0;
  if (*res != kFixedRes) return 0;
  // The fixings are bounds of the search from now on: the caller's saved
  // bounds take them too.
  for (int t = 0; t < k; ++t) {
    const int p = bnb->ip.intmap[pick.cols[static_cast<size_t>(t)]];
    if (p >= 0) a.saved_lb[p] = bnb->ip.ilb[p], a.saved_ub[p] = bnb->ip.iub[p];
  }
  *res = after_fixing(bnb);
  if (*res > 0 && a.cut_pos >= 0) *res = mid_round_proof(bnb, a, lim.time_limit, *res, &err);
  if (err) *a.status = err;
  return 0;
}

int bnb_do_redcost_cut_lift(double time_limit, double work_time, bnbdata *bnb, int cut_pos,
                            int *lifted) {
  *lifted = 0;
  ZQmodel *m = bnb->model;
  if (bnb->is_nlp || cut_pos < 0 || cut_pos >= cp_num_cuts(m)) return 0;
  char status = 0, sense = 0, cls = 0;
  int nnz = 0, *cols = nullptr;
  double *vals = nullptr, rhs = 0;
  ZQgetCutPrt(m, cut_pos, &status, &sense, &cls, &nnz, &cols, &vals, &rhs);
  if (status == CP_INACTIVE || nnz < kMinLiftTerms) return 0;
  model_basis basis(m);
  const heulevel_scope level(m);
  int err = 0;
  for (int pass = 0; pass < kLiftPasses; ++pass) {
    neighbourhood_limits lim = redcost_limits(bnb, nnz, 0);
    if (pass == 0)
      lim.work_time = std::min(lim.work_time, work_time),
      lim.time_limit = std::min(lim.time_limit, time_limit);
    const char eq = 'E';
    ZQmodifyCutsType(m, 1, &cut_pos, &eq);
    const neighbourhood_result r =
        solve_with_cuts(bnb, lim, 0, nullptr, nullptr, kSourceLift, &err);
    ZQmodifyCutsType(m, 1, &cut_pos, &sense);
    if (!r.solved || err) break;
    double v = 0;
    ZQgetCutsRHS(m, 1, &cut_pos, &v);
    v += sense == 'G' ? 1 : -1;
    ZQmodifyCutsRHS(m, 1, &cut_pos, &v);
    ++*lifted;
  }
  basis.load();
  return err;
}

}  // namespace submip
