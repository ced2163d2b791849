// Deletion of slack cuts for good: the cuts a round has just added when they
// are slack at the re-solved relaxation point, and every slack active cut
// after a disaggregation pass.
//
// delete_just_added_slack_rcuts asks the pool for the deletable cuts from
// the first just-added one on (and, with an age limit, for older cuts that
// have stayed slack for several rounds), keeps clique and GUB cuts and
// equality cuts, takes the deleted cuts out of the round's statistics by
// family, removes their slots from the basis so the next solve starts from
// the same vertex, and deletes them; cut_delete_list keeps the integer map of
// the cut slacks, the basis-cut counters and every stored cut reference in
// step with the pool. delete_slack_rcuts deletes every slack active cut the
// pool lists (any length), settles the pair counts of the two-term cuts the
// pass filed, and re-solves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "foundation/lmat.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

constexpr int kMinLen = 5;          // shorter cuts are never deleted here
constexpr double kSlackTol = 0.001; // scaled slack of a deletable cut
constexpr int kShortLen = 50;       // longer active cuts with a basic row go without the slack test
constexpr int kAgeLimit = 3;        // rounds an older cut may stay slack
constexpr int kDeleted = 0x7ffffffe;

template <typename T>
void take_one(T &counter) {
  if (counter > 0) --counter;
}

// Takes a deleted just-added cut out of the statistics by its class.
void uncount(cut_stats *st, int cls, unsigned char flags) {
  const bool basis = flags & CP_FLAG_BASIS;
  switch (cls) {
    case 1:
      if (flags & CP_FLAG_CLIQUE) take_one(st->clique_cuts);
      else take_one(st->gub_cuts);
      break;
    case 2: basis ? take_one(st->flow_basis_cuts) : take_one(st->flow_cuts); break;
    case 3: basis ? take_one(st->lift_basis_cuts) : take_one(st->lift_cuts); break;
    case 5:
    case 23: take_one(st->disagg_cuts); break;
    case 6: basis ? take_one(st->lattice_basis_cuts) : take_one(st->lattice_cuts); break;
    case 7: basis ? take_one(st->gomory_cuts) : take_one(st->mir_cuts); break;
    case 8: basis ? take_one(st->coef_basis_cuts) : take_one(st->coef_cuts); break;
    case 9: basis ? take_one(st->gcd_basis_cuts) : take_one(st->gcd_cuts); break;
    case 12: basis ? take_one(st->disjun_basis_cuts) : take_one(st->disjun_cuts); break;
    case 13: basis ? take_one(st->cover_basis_cuts) : take_one(st->cover_cuts); break;
    case 22: take_one(st->pflow_cuts); break;
    default: break;
  }
}

// Whether pooled cut c has a positive scaled slack at x.
bool slack_at(const cutpool *p, int c, const double *x) {
  const lmat *r = p->rows;
  double act = 0, amax = 1;
  for (int q = r->starts[c]; q < r->starts[c + 1]; ++q)
    act += r->values[q] * x[r->indices[q]], amax = std::max(amax, std::fabs(r->values[q]));
  const double scale = std::max(amax, std::fabs(p->rhs[c]));
  const double slack = p->sense[c] == 'G' ? act - p->rhs[c] : p->rhs[c] - act;
  return slack > kSlackTol * scale;
}

// A two-term cut filed after first_new moves the count of its first column
// with a flagged pair entry (count, flag per column) one step toward 0.
void settle_pair(const cutpool *p, int c, int *pair_table) {
  const lmat *r = p->rows;
  if (r->starts[c + 1] - r->starts[c] != 2) return;
  for (int q = r->starts[c]; q < r->starts[c + 1]; ++q) {
    int *entry = pair_table + 2 * r->indices[q];
    if (entry[1] == 0) continue;
    if (entry[0] < 0) ++entry[0];
    else if (entry[0] > 0) --entry[0];
    return;
  }
}

}  // namespace

// Deletes the listed cuts and, for a linear working model whose cuts are
// rows, loads the basis without their slots so the next solve starts from
// the same vertex (cuts in use are rows m .. m + k - 1). With the cuts out of
// use the pool's deletion moves the statuses of the cuts that stay down in
// the solution block itself, which then holds the compacted basis as well,
// so for a linear working model the next solve starts from a stored basis.
// Returns how many distinct cuts went.
int cut_delete_keeping_basis(cut_ctx *ctx, int count, const int *list) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  const int n = bnb->lp.n, m = bnb->lp.m, k = cp_num_cuts(model);
  std::vector<int> cbas(n), rbas(static_cast<size_t>(model->ncons) + 1);
  const bool with_basis = !bnb->is_nlp && model->mip->cuts_in_use && model->ncons == m + k &&
                          ZQgetBasis(model, cbas.data(), rbas.data()) == 0;
  if (with_basis) {
    for (int t = 0; t < count; ++t)
      if (list[t] >= 0 && list[t] < k) rbas[m + list[t]] = kDeleted;
    int rows = m;
    for (int c = 0; c < k; ++c)
      if (rbas[m + c] != kDeleted) rbas[rows++] = rbas[m + c];
  }
  const int gone = cut_delete_list(ctx, count, list);
  if (with_basis) ZQloadBasis(model, cbas.data(), rbas.data());
  if (!bnb->is_nlp) bnb->start_state = START_INSTALLED;  // a stored basis is loaded
  return gone;
}

int delete_just_added_slack_rcuts(cut_ctx *ctx, int nadded, int busy, cut_stats *st, int *njust) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  *njust = 0;
  const cutpool *p = model->mip->cutpool;
  const int k = cp_num_cuts(model);
  if (!p || k == 0) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m, first = std::max(0, k - nadded);
  std::vector<int> list(std::max(1, std::max(m, n)));
  int cnt = 0;
  cp_get_inactive_cuts(model, first, list.data(), &cnt, static_cast<int>(list.size()), kMinLen,
                       kSlackTol, kShortLen, busy ? -1 : kAgeLimit, bnb->relax.x);
  int kept = 0;
  for (int t = 0; t < cnt; ++t) {
    const int c = list[t];
    if (p->cls[c] == 1 || p->sense[c] == 'E') continue;  // clique/GUB and equality cuts stay
    // A cut the point meets with equality stays whatever the basis says: the
    // basis statuses of cut rows are only at hand while the cuts are rows of
    // the model, and deleting a binding cut would leave the recorded bound
    // above the relaxation.
    if (!slack_at(p, c, bnb->relax.x)) continue;
    list[kept++] = c;
  }
  if (kept == 0) return 0;
  for (int t = 0; t < kept; ++t) {
    const int c = list[t];
    if (c >= first) {
      ++*njust;
      if (st) uncount(st, p->cls[c], p->flags[c]);
    }
  }
  cut_delete_keeping_basis(ctx, kept, list.data());
  return kept;
}

int delete_slack_rcuts(cut_ctx *ctx, int *out_list, void *work, int *active_count,
                       int *deleted_count, const double *point, double tol, int *, int *pair_table,
                       int first_new, int) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  const cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  cp_cut_slack *found = static_cast<cp_cut_slack *>(work);
  int f = 0;
  cp_check_for_inactive_cuts(model, point, bnb->lb, bnb->ub, found, &f, tol, bnb->lp.m + bnb->lp.n,
                             1);
  if (f == 0) return 0;
  for (int t = 0; t < f; ++t) {
    const int c = found[t].cut;
    out_list[t] = c;
    if (pair_table && c >= first_new) settle_pair(p, c, pair_table);
  }
  const int gone = cut_delete_keeping_basis(ctx, f, out_list);
  int status = 0;
  bnb_optimizeLP(bnb, &status, 4, bnb_get_globalbound_opt(bnb), 1);
  if (status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL || status == 50)
    solution_load(&bnb->relax, bnb, 1, nullptr);
  if (deleted_count) *deleted_count += gone;
  if (active_count) *active_count -= gone;
  return gone;
}
