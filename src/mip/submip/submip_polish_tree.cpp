// Polishing inside the tree. The stored solution that agrees with the node's
// relaxation on the most integer columns (the first in recency order on
// ties) gives the neighbourhood: its agreeing columns are fixed, and when it
// agrees almost everywhere further stored solutions are compared and the
// columns where they disagree are freed. A solution that served in the
// current round is passed over, so that rounds move through the pool; the
// round counter rises with every neighbourhood chosen, and once every
// solution has served. The sub-MIP runs in the work-limited mode, so the
// polishing branch limit bounds it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/bnb/bnbdata.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kMaxTol = 1e-4;      // agreement tolerance cap
constexpr double kWideFloor = 0.8;    // agreement share from which more solutions are compared
constexpr double kSlotShare = 0.9;    // agreement share that admits a further solution
constexpr int kSpareCap = 50;         // agreeing columns a further solution may lose
constexpr int kWorkMode = 2;          // the engine's work-limited mode
// Effort of the tree's polishing try: its target share stays in [0.01, 0.5].
constexpr int kPolishEffort = 5;

// Agreeing integer columns of a slot at x.
int agreement(const bnbdata *bnb, const double *x, int slot, double tol) {
  const stored S = slot_of(bnb, slot);
  int n = 0;
  for (int p = 0; p < bnb->ip.nint; ++p)
    n += agrees(x[bnb->ip.intlist[p]], S.vals[p], S.open[p], tol);
  return n;
}

// The work-limited mode of the record and the model for one solve.
class work_mode_scope {
 public:
  explicit work_mode_scope(bnbdata *bnb) : bnb_(bnb), saved_(bnb->heu_mode) {
    model_get_int_param(bnb->model, ZQ_IPARAM_MIP_HEU_MODE, &param_);
    bnb->heu_mode = kWorkMode;
    ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEU_MODE, kWorkMode);
  }
  ~work_mode_scope() {
    bnb_->heu_mode = saved_;
    ZQsetModelIntParameter(bnb_->model, ZQ_IPARAM_MIP_HEU_MODE, param_);
  }
  work_mode_scope(const work_mode_scope &) = delete;
  work_mode_scope &operator=(const work_mode_scope &) = delete;

 private:
  bnbdata *bnb_;
  int saved_, param_ = 0;
};

}  // namespace

int pick_polishing_slot(const bnbdata *bnb, const double *x, double tol, int *count) {
  int best = -1;
  *count = -1;
  for (int o = 0; o < bnb->nsol_pool; ++o) {
    const int s = bnb->pool_order[o];
    if (bnb->polish_round != 0 && bnb->pool_stamp[s] == bnb->polish_round) continue;
    const int k = agreement(bnb, x, s, tol);
    if (k > *count) best = s, *count = k;
  }
  return best;
}

int bnb_polishing_heu_tree(bnbdata *bnb, const double *x, double budget_share, int *err,
                           double alpha, int *ran) {
  *ran = 0;
  if (bnb->nsol_pool < 2 || !bnb->pool_rows || !bnb->pool_stamp || !x) return 0;
  const int nint = bnb->ip.nint;
  const double tol = std::min(bnb->inttol, kMaxTol);
  const bool only_bin = bin_only(bnb);
  int w = 0;
  const int C = pick_polishing_slot(bnb, x, tol, &w);
  if (C < 0) {
    ++bnb->polish_round;
    return 0;
  }
  if (!(w > alpha * nint)) return 0;
  const stored S = slot_of(bnb, C);
  std::vector<int> fix(static_cast<size_t>(nint), kFreeValue);
  for (int p = 0; p < nint; ++p)
    if (std::fabs(x[bnb->ip.intlist[p]] - S.vals[p]) <= tol && !S.open[p] &&
        (!only_bin || range_one(bnb, p)))
      fix[static_cast<size_t>(p)] = S.vals[p];
  std::vector<int> slots = {C};
  // Here a further solution that keeps exactly the columns needed is
  // admitted too (the widening admits one that keeps more than it is given).
  if (w > std::max(alpha + 0.1, kWideFloor) * nint)
    widen(bnb, x, tol, fix, slots, w - std::min(nint / 10, kSpareCap) - 1,
          std::max(kSlotShare, alpha));
  ++bnb->polish_round;
  for (const int s : slots) bnb->pool_stamp[s] = bnb->polish_round;
  int kept = 0, general = 0;
  for (int p = 0; p < nint; ++p) {
    int &v = fix[static_cast<size_t>(p)];
    if (v == kFreeValue || v < 0) continue;
    if (std::fabs(x[bnb->ip.intlist[p]] - v) > tol) {
      v = kFreeValue;
      continue;
    }
    ++kept, general += !range_one(bnb, p);
  }
  if (10 * general < kept) free_kept_general(bnb, fix);
  mark_serving(bnb, slots);
  int res = 0;
  {
    const work_mode_scope mode(bnb);
    *ran = 1;
    res = solve_polishing_sub_problem(bnb, fix.data(), err, budget_share);
  }
  unmark_serving(bnb, slots);
  return res;
}

int tree_polishing_step(bnbdata *bnb, int *err) {
  *err = 0;
  if (bnb->heulevel < 1 || bnb->nsol_pool < 2 || !bnb->relax.x || bnb->cutoff >= 1e30) return 0;
  if (bnb->branches - bnb->polish_at < std::max(bnb->polish_num_branch_next, 1)) return 0;
  const double gap = (bnb->cutoff - bnb->best_bound) / (std::fabs(bnb->cutoff) + 1);
  if (gap < 1e-5) return 0;
  bnb->polish_at = bnb->branches;
  // The neighbourhood is taken at the top of the tree: the root's bounds
  // with the agreeing columns fixed, which hold the node's point. Taken at
  // the bounds the working model holds between nodes (those of the node
  // last processed, or of a child it made) the point lay outside them, and
  // every child on rout was found empty at once.
  int found = 0, ran = 0;
  *err = bnb_try_get_better_bound_ip_polish(bnb, &found, &ran, kPolishEffort);
  return found;
}

}  // namespace submip
