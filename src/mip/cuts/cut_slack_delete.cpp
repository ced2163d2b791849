// Deletion of the cuts a round has just added when they are slack at the
// re-solved relaxation point.
//
// delete_just_added_slack_rcuts asks the pool for the deletable cuts from
// the first just-added one on (and, with an age limit, for older cuts that
// have stayed slack for several rounds), keeps clique and GUB cuts and
// equality cuts, takes the deleted cuts out of the round's statistics by
// family, removes their slots from the basis so the next solve starts from
// the same vertex, and deletes them; cut_delete_list keeps the integer map of
// the cut slacks, the basis-cut counters and every stored cut reference in
// step with the pool.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "foundation/lmat.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/entry/mip_state.h"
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

}  // namespace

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
  // The basis without the deleted cuts' slots (cuts in use are rows m .. m + k - 1).
  std::vector<int> cbas(n), rbas(static_cast<size_t>(model->ncons) + 1);
  const bool with_basis = !bnb->is_nlp && ZQgetBasis(model, cbas.data(), rbas.data()) == 0 &&
                          model->mip->cuts_in_use && model->ncons == m + k;
  for (int t = 0; t < kept; ++t) {
    const int c = list[t];
    if (with_basis) rbas[m + c] = kDeleted;
    if (c >= first) {
      ++*njust;
      if (st) uncount(st, p->cls[c], p->flags[c]);
    }
  }
  int rows = m;
  if (with_basis)
    for (int c = 0; c < k; ++c)
      if (rbas[m + c] != kDeleted) rbas[rows++] = rbas[m + c];
  cut_delete_list(ctx, kept, list.data());
  if (with_basis) ZQloadBasis(model, cbas.data(), rbas.data());
  return kept;
}
