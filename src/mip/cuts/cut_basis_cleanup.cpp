// Root clean-up of the basis round when the basis cuts in the pool have
// grown dense: the pooled cuts are tightened against the current bounds, and
// basis cuts far from binding are deleted for good, each followed by a
// re-solve so the round reads a basis of the changed relaxation.
//
// delete_basis_slack_rcuts keeps the stored basis in step with the pool
// (cut_delete_keeping_basis): the deleted cuts' slots leave the row
// statuses, so the re-solve starts from the same vertex; the deletion
// renumbers every stored cut reference and lowers the basis-cut counters.
#include <algorithm>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_basis.h"
#include "mip/pool/cutpool.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

constexpr int kMinTerms = 10;       // shorter basis cuts stay
constexpr double kFarSlack = 0.1;   // scaled slack beyond which a basis cut is far from binding

// Whether the basis cuts in the pool are dense enough for the clean-up.
bool dense_basis_cuts(const cut_ctx *ctx) {
  const double rows = ctx->bnb->lp.m, addcutper = ctx->bnb->addcutper;
  return 100.0 * ctx->basis_cut_count < ctx->basis_cut_nnz ||
         ctx->basis_cut_nnz > rows * 4 * addcutper / 3;
}

// Re-solves the relaxation and takes the new point. 0, or an error code to
// pass on (memory, iterations, time, interrupt); *usable is false when the
// re-solve ended without an optimal point.
int resolve(bnbdata *bnb, bool *usable) {
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  *usable = false;
  if (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == 50) {
    *usable = solution_load(&bnb->relax, bnb, 1, nullptr) == 0;
    return 0;
  }
  if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_ITER_LIMIT || st == ZQERR_TIME_LIMIT ||
      st == ZQERR_USER_INTERRUPT)
    return st;
  return 0;
}

}  // namespace

int delete_basis_slack_rcuts(cut_ctx *ctx, int *deleted_count, int *status) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  *status = 0;
  if (ctx->cur_depth != 0 || !model->mip->cutpool) return 0;
  std::vector<int> list(std::max(1, std::max(bnb->lp.m, bnb->lp.n)));
  int cnt = 0;
  cp_get_inactive_basis_cuts(model, list.data(), &cnt, static_cast<int>(list.size()), kMinTerms,
                             kFarSlack, bnb->relax.x);
  if (cnt == 0) return 0;
  // The compacted basis is the re-solve's start.
  const int gone = cut_delete_keeping_basis(ctx, cnt, list.data());
  bool usable = false;
  *status = resolve(bnb, &usable);
  if (!*status && !usable) *status = -1;
  *deleted_count += gone;
  return gone;
}

int basis_root_cleanup(cut_ctx *ctx, cutgenar *cg, int added, int *last) {
  bnbdata *bnb = ctx->bnb;
  if (ctx->cur_depth != 0 || added != 0 || bnb->in_tree || !dense_basis_cuts(ctx)) return 0;
  int flag = 0, deleted = 0;
  const int r = bnb_coef_tight_cuts(ctx, 0, 1, &flag, &deleted);
  load_lb_ub_rhs(ctx, cg);  // bounds may have moved (fixing columns) without a changed cut
  if (r != 0) {
    // Binary columns keep no variable-bound links after a tightening.
    for (int j = 0; j < bnb->lp.n; ++j)
      if (bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0)
        cg->ivub_link[j] = cg->ivlb_link[j] = 0;
    if (r < 0) {
      *last = -1;
      return 0;
    }
    bool usable = false;
    if (const int rc = resolve(bnb, &usable)) return rc;
    if (!usable) return -1;
  }
  if (!dense_basis_cuts(ctx)) return 0;
  int gone = 0, status = 0;
  if (delete_basis_slack_rcuts(ctx, &gone, &status) > 0 && status) return status;
  return 0;
}
