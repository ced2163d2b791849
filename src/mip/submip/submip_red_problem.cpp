// Reduced-problem solves: the remaining problem of a search, at its current
// bounds and with the pooled cuts as rows, handed to a nested search. This
// file holds the search that finishes the problem at the root (with all the
// time left and a heuristic level by the gap), the short search from a node
// of the tree, which looks for a better incumbent under a budget of its own
// and with the five parameters it steers read back as they were, and the
// rules the entries share.
//
// The finishing search settles the problem only when it ends: it proved
// its optimum (every better point was handed to the incumbent) or that no
// point is better than the incumbent. A search that stops early (its
// open-node limit, an approximate stop) proves nothing, so the caller keeps
// its tree and goes on with it rather than losing the root's bound.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/presolve/presolve_data.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kNodeBudgetCap = 100;   // seconds of one node search at most
constexpr double kNodeBudgetShare = 30;  // of the time left
constexpr int kSourceNode = 7;           // engine source code of the node search
constexpr int kIterState = 7;            // state of a search ended by its iteration limit
constexpr int kWhereFinish = 31;         // bound-update location of the finishing search

// A nested search of the whole remaining problem proves it holds nothing
// better only when it ran without error to an optimum that is the incumbent
// (a point the working model's check turned down proves nothing).
bool search_settles(int err, const neighbourhood_result &r) {
  return !err && (r.solved == 2 || (r.solved == 1 && r.improved));
}

// The five parameters the node search steers, saved and put back.
class node_params {
 public:
  explicit node_params(ZQmodel *m) : m_(m) {
    for (size_t k = 0; k < kIds.size(); ++k) model_get_int_param(m, kIds[k], &saved_[k]);
  }
  ~node_params() {
    for (size_t k = 0; k < kIds.size(); ++k) ZQsetModelIntParameter(m_, kIds[k], saved_[k]);
  }
  node_params(const node_params &) = delete;
  node_params &operator=(const node_params &) = delete;
  int heulevel() const { return saved_[0]; }

 private:
  static constexpr std::array<int, 5> kIds = {
      ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, ZQ_IPARAM_MIP_TREEREORDERLEVEL,
      ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE};
  ZQmodel *m_;
  std::array<int, 5> saved_{};
};

// State code of a nested error: 0 normal, 1 time limit, 2 interrupt, 3 an
// error, 7 iteration limit.
int node_state(int err) {
  switch (err) {
    case 0: return 0;
    case ZQERR_TIME_LIMIT: return 1;
    case ZQERR_USER_INTERRUPT: return 2;
    case ZQERR_ITER_LIMIT: return kIterState;
    default: return 3;
  }
}

}  // namespace

int reduced_problem_heulevel(int H, double gap, bool light) {
  if (H <= 1) return H;  // a low level is handed on as it is
  if (light && gap < 0.1) {
    H = 1;
  } else {
    if (H > 4 && gap > 0.01) ++H;
    if (gap > 0.01) ++H;
    else if (gap <= 1e-4 && H > 2) --H;
  }
  if (gap < 0.001) H = std::min(H, 2);
  return H + 1;
}

double node_search_budget(bool has_time_limit, double time_left) {
  return has_time_limit ? std::min(kNodeBudgetCap, time_left / kNodeBudgetShare) : kNodeBudgetCap;
}

double objective_cut_level(double level, double g, double int_tol) {
  const double q = level / g;
  if (level >= 0) {
    const double t = std::trunc(q);
    return q - int_tol > t ? g * (t + 1) : g * t;
  }
  return g * std::trunc(q - int_tol);
}

void node_search_levels(ZQmodel *m, int H, int heu_request) {
  if (H < 2 || heu_request >= 0) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, heu_request);
    if (heu_request == 1) {
      int v = 0;
      model_get_int_param(m, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &v);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, std::min(v, 1));
      model_get_int_param(m, ZQ_IPARAM_MIP_TREEREORDERLEVEL, &v);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_TREEREORDERLEVEL, std::min(v, 1));
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
    }
  } else {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, H + 1);
  }
}

int bnb_solve_reduced_problem(bnbdata *bnb, int *finished) {
  *finished = 0;
  ZQmodel *m = bnb->model;
  if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) return rc;
  const heulevel_scope level(m);  // read back on every way out
  const double cutoff = bnb->cutoff < 1e30 ? bnb->cutoff : bnb->best_bound;
  const double gap = std::fabs(cutoff - bnb->best_bound) / (std::fabs(cutoff) + 1);
  const bool light = bnb->sub_level > 0 && bnb->sub_kind <= 1;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL,
                         reduced_problem_heulevel(level.level(), gap, light));
  const bool was_in_use = cp_cuts_in_use(m) != 0;
  if (!was_in_use)
    if (int rc = ZQuseCuts(m)) return rc;
  const double T = search_time_left(bnb);
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  neighbourhood_limits lim;
  lim.time_limit = lim.work_time = lim.time_cap = lim.time_left = T;
  int err = 0;
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), 0, lim, nullptr, nullptr,
                                                     bnb->relax.x, 0, kSourceFinish, &err, true);
  if (!was_in_use) ZQunuseCuts(m);
  if (search_settles(err, r)) *finished = 1;
  // The nested search had the whole remaining problem (current bounds, the
  // pooled cuts as rows): its bound is the search's, also after an early
  // stop. A light sub-MIP keeps its own.
  if (!light && bnb->submip_bound > bnb->best_bound && bnb->submip_bound < BNB_INF)
    bnb_update_global_bound(bnb, nullptr, 0, 0, kWhereFinish, bnb->submip_bound, -1.0);
  return err == ZQERR_TIME_LIMIT ? 0 : err;
}

int bnb_solve_reduced_problem_node(bnbdata *bnb, int *state, int heu_request, int *settled) {
  *state = 3;
  if (settled) *settled = 0;
  ZQmodel *m = bnb->model;
  const double T = node_search_budget(bnb->has_timlim != 0, search_time_left(bnb));
  const node_params saved(m);
  node_search_levels(m, saved.heulevel(), heu_request);
  const bool was_in_use = cp_cuts_in_use(m) != 0;
  if (!was_in_use)
    if (int rc = ZQuseCuts(m)) return *state = 3, rc;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  neighbourhood_limits lim;
  lim.time_limit = lim.work_time = lim.time_cap = lim.time_left = T;
  int err = 0;
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), 0, lim, nullptr, nullptr,
                                                     bnb->relax.x, 0, kSourceNode, &err);
  if (!was_in_use) ZQunuseCuts(m);
  *state = node_state(err);
  if (settled && search_settles(err, r)) *settled = 1;
  const bool listed = err == ZQERR_OUT_OF_MEMORY || err == ZQERR_INTERNAL_ERROR ||
                      err == ZQERR_ITER_LIMIT || err == ZQERR_TIME_LIMIT ||
                      err == ZQERR_USER_INTERRUPT || err == ZQERR_BRANCH_LIMIT;
  return listed ? err : 0;
}

int layered_MIP_caller(ZQmodel *model, bnbdata *bnb, double *x, double obj) {
  if (!bnb->mip_callback) return 0;
  ZQmodel *host = bnb->orig_model;
  const auto *pd = static_cast<const predata *>(bnb->pre);
  if (host && pd && host->mipsol && host->mipsol->mip_x) {
    // The point of the presolved copy, carried back onto the loaded model.
    int status = 0;
    mip_undo_pre_stack(&pd->prestate.stack, host, host->mipsol->mip_x, x, &status);
    if (status) return 0;  // nothing the host could read
    return bnb->mip_callback(model, bnb->mip_callback_data, obj, host->mipsol->mip_x);
  }
  return bnb->mip_callback(model, bnb->mip_callback_data, obj, x);
}

}  // namespace submip
