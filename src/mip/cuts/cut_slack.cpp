// Slack-cut housekeeping of the working model's cut pool.
//
// Between rounds the relaxation is kept small: active cuts that became slack
// are made inactive (delete_slack_cuts), inactive cuts that are violated again
// are made active (bnb_check_cuts_vio), and the newest cuts of a pass can be
// dropped for good (delete_cuts). A deletion renumbers the pool, so every
// place that remembers a pool index is renumbered in the same pass: the
// integer marks of the cut slacks, the basis-cut counters, the objective
// cut references (a reference to a deleted cut becomes 0) and the cuts the
// search's tree nodes act on (branching cuts and kept cuts).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/bnb/bnbdata.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "mip/mip_state.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr int kObjcutLevelFiled = 0x2;  // objcut_flags: the objective-level cut is in the pool

// Keeps the bookkeeping of the context and of its search consistent before
// the cuts marked in `dead` (one flag per pooled cut) leave the pool.
void renumber_for_deletion(cut_ctx *ctx, const std::vector<char> &dead) {
  const search_view &sv = ctx->view;
  cutpool *p = ctx->model->mip->cutpool;
  int *imap = sv.ip->intmap;
  const int base = sv.lp->n + sv.lp->m;
  // The objective cuts' references of the search (none without a search).
  int none[6] = {};
  bnbdata *sb = ctx->bnb;
  int *refs[] = {sb ? &sb->obj_cut_ref : &none[0],      sb ? &sb->objcut2_face_ref : &none[1],
                 sb ? &sb->objcut2_amin_ref : &none[2], sb ? &sb->objcut2_amax_ref : &none[3],
                 sb ? &sb->objcut2_bmin_ref : &none[4], sb ? &sb->objcut2_bmax_ref : &none[5]};
  int new_ref[6] = {};
  std::vector<int> newpos(dead.size(), -1);
  int pos = 0;
  for (int i = 0; i < static_cast<int>(dead.size()); ++i) {
    if (dead[i]) {
      if (p && (p->flags[i] & CP_FLAG_BASIS)) {
        --ctx->basis_cut_count;
        ctx->basis_cut_nnz -= p->rows->starts[i + 1] - p->rows->starts[i];
      }
      continue;
    }
    if (pos != i && base + i < sv.ip->map_cap) imap[base + pos] = imap[base + i] >= 0 ? pos : -1;
    for (int r = 0; r < 6; ++r)
      if (std::abs(*refs[r]) == i + 1) new_ref[r] = pos + 1;
    newpos[i] = pos;
    ++pos;
  }
  // The search's own references: the cuts its tree nodes act on and its
  // objective-level cut.
  if (bnbdata *bnb = ctx->bnb) {
    tree_renumber_cuts(bnb, newpos.data(), static_cast<int>(newpos.size()));
    const int at = bnb->objcut_pos - 1;
    if (at >= 0 && at < static_cast<int>(newpos.size())) {
      bnb->objcut_pos = newpos[at] + 1;
      if (newpos[at] < 0) bnb->objcut_flags &= ~kObjcutLevelFiled;
    }
  }
  for (int i = pos; i < static_cast<int>(dead.size()) && base + i < sv.ip->map_cap; ++i)
    imap[base + i] = -1;
  // A reference to a deleted cut becomes 0; the others follow their cuts.
  for (int r = 0; r < 6; ++r)
    if (*refs[r]) *refs[r] = *refs[r] > 0 ? new_ref[r] : -new_ref[r];
  if (sb && !sb->obj_cut_ref) sb->obj_cut_flags &= ~2;
}

}  // namespace

// Deletes the listed cuts, keeping every stored pool reference consistent.
int cut_delete_list(cut_ctx *ctx, int count, const int *list) {
  const int k = cp_num_cuts(ctx->model);
  if (count <= 0 || k == 0) return 0;
  std::vector<char> dead(k, 0);
  int ndead = 0;
  for (int t = 0; t < count; ++t)
    if (list[t] >= 0 && list[t] < k && !dead[list[t]]) dead[list[t]] = 1, ++ndead;
  renumber_for_deletion(ctx, dead);
  ZQdeleteCuts(ctx->model, count, list);
  return ndead;
}

int delete_slack_cuts(cut_ctx *ctx, int *out_list, void *work, int *active_count,
                      const double *point, int keep, double tol, int *deleted_count, int min_len) {
  const search_view &sv = ctx->view;
  cp_cut_slack *found = static_cast<cp_cut_slack *>(work);
  int f = 0;
  cp_check_for_inactive_cuts(ctx->model, point, sv.lb, sv.ub, found, &f, tol,
                             sv.lp->m + sv.lp->n, min_len);
  if (f == 0) return 0;
  int first = 0;
  if (keep >= 0 && keep < f && f < sv.lp->n) {
    std::qsort(found, f, sizeof(cp_cut_slack), compare_sortar);
    first = f - keep;
  }
  const int kept = f - first;
  for (int t = 0; t < kept; ++t) out_list[t] = found[first + t].cut;
  ZQunsetCutsActive(ctx->model, kept, out_list);
  if (active_count && deleted_count) *active_count -= kept, *deleted_count += kept;
  return kept;
}

void delete_cuts(cut_ctx *ctx, int count, int *index_buffer) {
  const int k = cp_num_cuts(ctx->model);
  count = std::min(count, k);
  if (count <= 0) return;
  for (int t = 0; t < count; ++t) index_buffer[t] = k - count + t;
  cut_delete_list(ctx, count, index_buffer);
}

int bnb_check_cuts_vio(cut_ctx *ctx, const double *point, int *result_code, int *list, int limit,
                       double tol) {
  *result_code = 0;
  int count = 0;
  cp_check_for_vio_cuts(ctx->model, point, ctx->view.lb, ctx->view.ub, list, &count, tol, limit,
                        -1);
  if (count == 0) return 0;
  *result_code = ZQsetCutsActive(ctx->model, count, list);
  return count;
}

void bnb_delete_all_cuts(cut_ctx *ctx) {
  const int k = cp_num_cuts(ctx->model);
  if (k > 0) {
    std::vector<char> dead(k, 1);
    renumber_for_deletion(ctx, dead);
  }
  ZQfreeCutpool(ctx->model);
  ctx->top_cuts_added = 0;
}
