// Pieces the neighbourhood heuristics of the top-of-tree sequence share: the
// saved integer bounds they put back on every way out, the working model's
// heuristic level that a budget rule may raise, the no-good cut over binary
// fixings with the one filing rule they all obey, the two budget rules of
// their sub-MIPs and the engine call with a cut-index area sized from the
// pool. Each heuristic fixes columns in the search record only; the engine
// carries the record's integer bounds to its copy of the working model, so
// the working model's bounds, types and basis are not touched by a
// neighbourhood solve.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/heur/heur.h"
#include "foundation/lmat.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kNoLimitLeft = 36000;  // time left of a search without a time limit
constexpr int kSubMipLevel = 1;       // heuristic level of an ordinary neighbourhood sub-MIP
constexpr double kMinLimit = 1;         // least time and work limit of a sub-MIP
constexpr double kExtendedLimit = 60;   // least limits while the root runs its extended heuristics
constexpr double kHighLevelLimit = 100; // least limits above heuristic level 10
constexpr int kHighLevel = 10;
constexpr int kFewFree = 10;            // fewer free integer columns than this: the small-rest rule
constexpr double kNlpScale = 1.5;       // budgets of nonlinear models
constexpr int kRootRelaxKind = 4;       // relaxation solve of the root
constexpr int kHeuristicRelaxKind = 10;  // relaxation solve after a heuristic deleted cuts
constexpr int kRoundingSource = 11;     // caller code of the rounding of a new incumbent

}  // namespace

heuristic_runs &runs() {
  static heuristic_runs r;
  return r;
}

no_good_cut make_no_good(const std::vector<bin_fixing> &fix) {
  no_good_cut cut;
  cut.rhs = 1;
  for (const bin_fixing &f : fix) {
    cut.cols.push_back(f.col);
    cut.coef.push_back(f.value ? -1.0 : 1.0);
    if (f.value) cut.rhs -= 1;
  }
  return cut;
}

double no_good_slack(const no_good_cut &cut, const double *x) {
  double act = 0;
  for (size_t k = 0; k < cut.cols.size(); ++k) act += cut.coef[k] * x[cut.cols[k]];
  return act - cut.rhs;
}

// The cut removes the whole neighbourhood, the incumbent too when it lies
// inside: the search only looks for points better than the incumbent, and the
// neighbourhood holds none. Refused when the incumbent lay inside, the cut was
// lost in nearly every call, the neighbourhoods of RINS and GUB RINS being
// built around the incumbent (misc03: 1921 -> 671 nodes with it filed).
int file_no_good(bnbdata *bnb, cut_ctx *ctx, const no_good_cut &cut, int max_cuts, int *ncuts) {
  if (!ctx || cut.cols.empty() || *ncuts >= max_cuts) return 0;
  const int before = *ncuts;
  const int rc = bnb_add_cut(ctx, max_cuts, -1, static_cast<int>(cut.cols.size()), cut.cols.data(),
                             cut.coef.data(), bnb->zero_tol, cut.rhs, ncuts, 0, nullptr, 0, "HEU");
  if (rc != CUT_FILED || *ncuts == before) return 0;
  ++runs().no_goods;
  return 1;
}

model_basis::model_basis(ZQmodel *m) : m_(m) {
  cstat_.resize(static_cast<size_t>(m->nvars) + 1);
  rstat_.resize(static_cast<size_t>(m->ncons + cp_num_cuts(m)) + 2);
  ok_ = ZQgetBasis(m, cstat_.data(), rstat_.data()) == 0;
}

void model_basis::load() {
  if (ok_ && static_cast<int>(rstat_.size()) >= m_->ncons + cp_num_cuts(m_) + 1)
    ZQloadBasis(m_, cstat_.data(), rstat_.data());
}

saved_int_bounds::saved_int_bounds(bnbdata *bnb)
    : bnb_(bnb),
      lb_(bnb->ip.ilb, bnb->ip.ilb + bnb->ip.nint),
      ub_(bnb->ip.iub, bnb->ip.iub + bnb->ip.nint) {}

void saved_int_bounds::restore() { restore_bounds(bnb_, lb_.data(), ub_.data()); }

void saved_int_bounds::keep_current(int i) {
  lb_[static_cast<size_t>(i)] = bnb_->ip.ilb[i];
  ub_[static_cast<size_t>(i)] = bnb_->ip.iub[i];
}

void fix_int_at(bnbdata *bnb, int i, int v) {
  int *lb = bnb->ip.ilb, *ub = bnb->ip.iub;
  const int j = bnb->ip.intlist[i];
  if (v != lb[i]) lpdata_update_row_lbound(&bnb->lp, j, lb[i], v);
  if (v != ub[i]) lpdata_update_row_ubound(&bnb->lp, j, ub[i], v);
  lb[i] = ub[i] = v;
}

void set_int_bounds(bnbdata *bnb, int i, int new_lb, int new_ub) {
  int *lb = bnb->ip.ilb, *ub = bnb->ip.iub;
  const int j = bnb->ip.intlist[i];
  if (new_lb != lb[i]) lpdata_update_row_lbound(&bnb->lp, j, lb[i], new_lb), lb[i] = new_lb;
  if (new_ub != ub[i]) lpdata_update_row_ubound(&bnb->lp, j, ub[i], new_ub), ub[i] = new_ub;
}

heulevel_scope::heulevel_scope(ZQmodel *model) : model_(model) {
  model_get_int_param(model_, ZQ_IPARAM_MIP_HEULEVEL, &level_);
}

heulevel_scope::~heulevel_scope() {
  int now = 0;
  model_get_int_param(model_, ZQ_IPARAM_MIP_HEULEVEL, &now);
  if (now != level_) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, level_);
}

reduced_solve_scope::reduced_solve_scope(ZQmodel *model) : model_(model) {
  constexpr int kStrongCap = 3, kAggTop = 3;
  model_get_int_param(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &strong_);
  model_get_int_param(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, &strong_num_);
  model_get_int_param(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, &agg_);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, std::min(strong_, kStrongCap));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, kAggTop);
}

reduced_solve_scope::~reduced_solve_scope() {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, strong_);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHDONUM, strong_num_);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, agg_);
}

int setpack_int_count(const bnbdata *bnb) {
  const lmat *A = bnb->lp.arow;
  if (!A || !bnb->lp.rowclass) return 0;
  std::vector<char> in(static_cast<size_t>(bnb->lp.n), 0);
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    const int c = bnb->lp.rowclass[r];
    if (c != RCLS_SETPACK && c != RCLS_SETPACK_R) continue;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k)
      in[static_cast<size_t>(A->indices[k])] = 1;
  }
  int g = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) g += in[static_cast<size_t>(bnb->ip.intlist[i])];
  return g;
}

double search_time_left(bnbdata *bnb) {
  if (!bnb->has_timlim) return kNoLimitLeft;
  return std::max(0.0, bnb->timlim - bnb_seconds_since(bnb->start_time));
}

neighbourhood_limits cal_limits(bnbdata *bnb, int nfixed, int nfree, double factor) {
  double lp = 0, work = 0, left = 0, left2 = 0, heu_min = 0;
  cal_time_limit(bnb, &lp, &work, &left, &left2, &heu_min, nfixed, nfree);
  return {factor * lp, factor * work, left2, left};
}

neighbourhood_limits fixing_limits(bnbdata *bnb, int nfixed, double factor) {
  double p = 0, q = 0;
  set_timelimit(bnb, &p, &q);
  const double L = search_time_left(bnb);
  const double W = bnb->ref_work, T = lt_get_dsec(bnb->max_lp_time);
  const double P = bnb->model->mip ? lt_get_dsec(bnb->model->mip->rs_mip_times[1]) : 0;
  if (bnb->is_nlp && !light_sub_mip(bnb)) q *= kNlpScale, p *= kNlpScale;
  q = std::max(factor * q, kMinLimit);
  p = std::max(std::min(factor * p, L), kMinLimit);
  if (bnb->heu_budget)
    q = std::max(q, kExtendedLimit), p = std::min(0.5 * L, std::max(p, kExtendedLimit));
  if (bnb->heulevel > kHighLevel)
    q = std::max(q, kHighLevelLimit), p = std::min(std::max(p, kHighLevelLimit), L);
  if (bnb->ip.nint - nfixed < kFewFree) {
    q = std::max(3 * W, q);
    p = std::min(std::max(p, 3 * T), L);
  } else {
    q = std::min(std::max(kExtendedLimit, 100 * W), q);
    p = std::min(p, std::max(kExtendedLimit, 100 * (P + T)));
  }
  return {p, q, L, L};
}

relaxation_outcome resolve_after_cut(bnbdata *bnb, int *err) {
  int st = 0;
  bnb_optimizeLP(bnb, &st, kRootRelaxKind, bnb_get_globalbound_opt(bnb), 1);
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) return relaxation_outcome::infeasible;
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) *err = st;
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) return relaxation_outcome::other;
  if (solution_load(&bnb->relax, bnb, 1, nullptr) != 0) return relaxation_outcome::other;
  return relaxation_outcome::solved;
}

void round_new_incumbent(bnbdata *bnb, double obj_at_entry, int err, int done) {
  if (done || err || bnb->has_incumbent <= 0 || !bnb->inc_x || bnb->best_obj == obj_at_entry)
    return;
  int found = 0;
  bnb_improve_incumbent(bnb, kRoundingSource, &found);
}

int delete_slack_rcuts_in_list(cut_ctx *ctx, const std::vector<int> &list, double tol,
                               const double *x, int *cut_count, int *deleted_count) {
  if (!ctx || list.empty() || (tol != 0 && !x)) return 0;
  bnbdata *bnb = ctx->bnb;
  const int k = cp_num_cuts(bnb->model);
  std::vector<int> dead;
  for (int c : list)
    if (c >= 0 && c < k &&
        (tol == 0 || cp_check_for_inactive_cut(bnb->model, x, bnb->lb, bnb->ub, c, 1, tol, 0)))
      dead.push_back(c);
  if (dead.empty()) return 0;
  const int gone = cut_delete_keeping_basis(ctx, static_cast<int>(dead.size()), dead.data());
  int st = 0;
  bnb_optimizeLP(bnb, &st, kHeuristicRelaxKind, bnb_get_globalbound_opt(bnb), 1);
  if (deleted_count) *deleted_count += gone;
  if (cut_count) *cut_count -= gone;
  return gone;
}

neighbourhood_result solve_neighbourhood(bnbdata *bnb, double *x, int nfixed,
                                         const neighbourhood_limits &lim, const int *orig_lb,
                                         const int *orig_ub, const double *ref_x, int node_limit,
                                         int source, int *err, bool keep_level, int mode) {
  neighbourhood_result r;
  const heulevel_scope level(bnb->model);
  if (!keep_level) ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, kSubMipLevel);
  int pre_infeasible = 0;
  // One entry per pooled cut the engine may switch off, and one spare.
  std::vector<int> cut_work(static_cast<size_t>(cp_num_cuts(bnb->model)) + 1);
  call_mip_red_prob(bnb, x, nfixed, err, &r.solved, &r.optimal, lim.time_limit, lim.work_time,
                    lim.time_cap, lim.time_left, &r.stopped, &r.infeasible, &r.improved,
                    &pre_infeasible, orig_lb, orig_ub, ref_x, mode, cut_work.data(),
                    static_cast<int>(cut_work.size()), node_limit, source);
  return r;
}

}  // namespace submip
