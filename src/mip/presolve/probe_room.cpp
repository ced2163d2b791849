// Room for the entries the probing pass adds. Lifting a probed column into
// rows adds entries to that column and to those rows; the pass reserves
// them before its sweeps from what earlier calls counted (a column's
// nlift, a row's rowlift), so that the liftings find empty slots at hand
// instead of moving storage one entry at a time. Once the set-packing
// liftings of the sweeps have added many entries, the binaries still to be
// visited and the set-packing rows get a share of empty slots the same way.
// Empty slots are zero-valued entries at the end of a vector, which every
// reader of the matrices passes over.
#include <algorithm>
#include <vector>

#include "foundation/lmat.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"

namespace {

// Free entries each matrix keeps behind its vectors after a reservation.
constexpr int kSpareEntries = 1000;
// A row's share is capped at (total wanted) / (m + 1) + this.
constexpr int kRowShareSlack = 3;
// Least entries every set-packing row gets in the GUB reservation.
constexpr int kGubRowShare = 20;
// Room for singleton liftings: continuous and general-integer columns with
// fewer free slots than kNonbinFreeMin get kNonbinColShare; the rows they
// are lifted into (tight variable-upper-bound rows, rows of a binary and
// one other column) get these shares.
constexpr int kNonbinFreeMin = 2, kNonbinColShare = 4;
constexpr int kVubRowShare = 100, kVarboundRowShare = 2;

// Inserts the requests (one per vector) and keeps kSpareEntries free
// behind them. false when the matrix cannot grow.
bool grow(lmat *a, const std::vector<int> &req) {
  if (!lmat_insert_emptyspaces_a(a, req.data())) return false;
  const int free_entries = a->maxnnz - a->starts[a->nvec];
  return free_entries >= kSpareEntries || lmat_resize_nnz(a, a->maxnnz + kSpareEntries);
}

bool active_col(const predata *pd, int j) { return pd->colcnt[j] >= 0 && pd->lb[j] < pd->ub[j]; }

bool live_setpack_row(const lpdata *lp, int i) {
  return mipred::row_live(lp, i) &&
         (lp->rowclass[i] == RCLS_SETPACK || lp->rowclass[i] == RCLS_SETPACK_R);
}

// Caps every row request at (total) / (rows + 1) + kRowShareSlack when the
// rows want more than twice what the columns got.
void cap_rows(std::vector<int> *req, long long rows_total, long long cols_total, int rows) {
  if (rows_total <= 2 * cols_total) return;
  const long long cap = rows_total / (rows + 1) + kRowShareSlack;
  for (int &r : *req) r = static_cast<int>(std::min<long long>(r, cap));
}

}  // namespace

int probe_insert_empty_spaces_a(predata *pd, const probe_state *st, const std::vector<int> &list,
                                int cap) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  std::vector<int> req(static_cast<size_t>(std::max(lp->acol->nvec, lp->n)), 0);
  long long cols_total = 0;
  for (int t : list) {
    const int j = ip->intlist[t];
    if (!active_col(pd, j) || static_cast<size_t>(j) >= st->info.size()) continue;
    const int want = std::min(std::max(st->info[j].nlift - 1, 0), cap);
    req[j] = want, cols_total += want;
  }
  if (!grow(lp->acol, req)) return 0;
  std::vector<int> rreq(static_cast<size_t>(std::max(lp->arow->nvec, lp->m)), 0);
  long long rows_total = 0;
  for (int i = 0; i < lp->m && static_cast<size_t>(i) < st->rowlift.size(); ++i)
    if (mipred::row_live(lp, i) && st->rowlift[i] > 0)
      rreq[i] = st->rowlift[i], rows_total += rreq[i];
  cap_rows(&rreq, rows_total, cols_total, lp->m);
  return grow(lp->arow, rreq) ? 1 : 0;
}

int probe_insert_empty_spaces_nonbin_a(predata *pd) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> req(static_cast<size_t>(std::max(a->nvec, lp->n)), 0);
  for (int j = 0; j < lp->n; ++j) {
    if (!active_col(pd, j) || mipred::is_bin(pd, j)) continue;
    const int free_slots = a->starts[j + 1] - a->starts[j] - pd->colcnt[j];
    if (free_slots < kNonbinFreeMin) req[j] = kNonbinColShare;
  }
  if (!grow(lp->acol, req)) return 0;
  std::vector<int> rreq(static_cast<size_t>(std::max(lp->arow->nvec, lp->m)), 0);
  for (int i = 0; i < lp->m; ++i) {
    if (!mipred::row_live(lp, i)) continue;
    if (lp->rowclass[i] == RCLS_VUB_EXACT) rreq[i] = kVubRowShare;
    else if (lp->rowclass[i] == RCLS_VARBOUND) rreq[i] = kVarboundRowShare;
  }
  return grow(lp->arow, rreq) ? 1 : 0;
}

int probe_insert_empty_spaces_a_bin(predata *pd, const std::vector<int> &list, size_t from,
                                    int share) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  std::vector<int> req(static_cast<size_t>(std::max(lp->acol->nvec, lp->n)), 0);
  long long cols_total = 0;
  int served = 0;
  for (size_t w = from; w < list.size(); ++w) {
    const int t = list[w], j = ip->intlist[t];
    if (!active_col(pd, j) || ip->ilb[t] != 0 || ip->iub[t] != 1) continue;
    req[j] = share, cols_total += share, ++served;
  }
  if (!grow(lp->acol, req)) return 0;
  int g = 0;
  for (int i = 0; i < lp->m; ++i) g += live_setpack_row(lp, i);
  std::vector<int> rreq(static_cast<size_t>(std::max(lp->arow->nvec, lp->m)), 0);
  const int per_row = static_cast<int>(std::max<long long>(cols_total / (g + 1), kGubRowShare));
  long long rows_total = 0;
  for (int i = 0; i < lp->m; ++i)
    if (live_setpack_row(lp, i)) rreq[i] = per_row, rows_total += per_row;
  if (per_row > kGubRowShare || g < 2 * served) cap_rows(&rreq, rows_total, cols_total, g);
  return grow(lp->arow, rreq) ? 1 : 0;
}
