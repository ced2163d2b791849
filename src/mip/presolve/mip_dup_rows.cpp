// The duplicate-row pass of the MIP presolve. Every linear row first moves
// its entries in singleton columns (its tail) to the end of its row-wise
// storage; rows are then grouped by the column pattern of what is left
// (their cores) with one pattern grouping, split further by coefficient
// ratios when a group grows beyond 100 rows. Each group runs, in order, the
// class-based comparisons, the pairwise comparisons (range pairs only
// marked), the implied-GUB test when nothing else acted, and the range
// merge of the marked pairs. Both matrix copies are rebuilt at the end
// whenever tails were moved or anything changed.
#include "mip/presolve/mip_dup_rows.h"

#include <algorithm>

#include "foundation/dup_vectors.h"
#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace duprows;

namespace {

constexpr int kMaxPatternGroup = 100;  // larger groups are split by coefficient ratios
constexpr int kMinGubTerms = 3;        // the implied-GUB test needs more entries than two

// Work area layout over the caller's arrays.
struct layout {
  int *tailcnt, *chain, *members, *touched, *group_work, *scratch;
  double *dscratch;
  size_t nscratch, ndscratch;
};

size_t group_work_len(const lpdata *lp) {
  return 2 * static_cast<size_t>(lp->n) + 5 * static_cast<size_t>(lp->m);
}

bool carve(const lpdata *lp, int *iw, size_t ni, double *dw, size_t nd, layout *w) {
  const dup_row_sizes need = mip_dup_row_sizes(lp);
  if (!iw || !dw || ni < need.ints || nd < need.doubles) return false;
  const size_t m = static_cast<size_t>(lp->m);
  w->tailcnt = iw, w->chain = iw + m, w->members = iw + 2 * m, w->touched = iw + 3 * m;
  w->group_work = iw + 4 * m;
  w->scratch = w->group_work + group_work_len(lp);
  w->nscratch = ni - static_cast<size_t>(w->scratch - iw);
  w->dscratch = dw, w->ndscratch = nd;
  return true;
}

bool row_takes_part(const lpdata *lp, int i) {
  return !(lp->rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) && lp->rowtype[i] > LPD_ROW_FREE;
}

// Moves row i's singleton entries to the end of its storage, keeping the
// order of both parts; the tail length.
int move_tail(const predata *pd, int i, const layout &w) {
  const lpdata *lp = pd->lp;
  lmat *a = lp->arow;
  const int b = a->starts[i], e = a->starts[i + 1];
  int *ix = w.scratch;
  double *vx = w.dscratch;
  int front = 0, back = 0;
  for (int q = b; q < e; ++q) {
    const int j = a->indices[q];
    if (pd->colcnt[j] == 1 && !col_nl(lp, j) && a->values[q] != 0.0) ++back;
  }
  if (back == 0) return 0;
  const int split = e - b - back;
  int t = split;
  for (int q = b; q < e; ++q) {
    const int j = a->indices[q];
    const bool tail = pd->colcnt[j] == 1 && !col_nl(lp, j) && a->values[q] != 0.0;
    const int to = tail ? t++ : front++;
    ix[to] = j, vx[to] = a->values[q];
  }
  std::copy(ix, ix + (e - b), a->indices + b);
  std::copy(vx, vx + (e - b), a->values + b);
  return back;
}

int core_size(const lpdata *lp, const layout &w, int i) {
  return lp->arow->starts[i + 1] - lp->arow->starts[i] - w.tailcnt[i];
}

// The members of the group headed by j that take part, head first.
int members_of(const lpdata *lp, const layout &w, int j) {
  int n = 0;
  for (int k = j, link = -w.chain[j] - 1; k >= 0;) {
    if (row_takes_part(lp, k)) w.members[n++] = k;
    if (link < 0) break;
    k = link;
    link = w.chain[k] - 1;
  }
  return n;
}

bool is_head(const layout &w, int j) { return w.chain[j] < 0 && w.chain[j] != -(j + 1); }

// Drops complemented entries and removed rows.
int compact(const lpdata *lp, int n, int *list) {
  int k = 0;
  for (int x = 0; x < n; ++x)
    if (list[x] >= 0 && !(lp->rowflags[list[x]] & ROWF_REMOVED)) list[k++] = list[x];
  return k;
}

// Whether the first row holds binaries and other non-singleton columns,
// more than two in all.
bool gub_candidate(const predata *pd, int i) {
  const lmat *a = pd->lp->arow;
  int bins = 0, others = 0;
  for (int q = a->starts[i]; q < a->starts[i + 1]; ++q) {
    const int j = a->indices[q];
    if (a->values[q] == 0.0 || pd->colcnt[j] < 0 || pd->colcnt[j] == 1) continue;
    if (is_binary(pd, j)) ++bins;
    else ++others;
  }
  return bins > 0 && others > 0 && bins + others >= kMinGubTerms;
}

// The tests of one group. Kernel-like status (-1 infeasible).
int run_group(ctx &c, int n, int *list, int *again) {
  const lpdata *lp = c.pd->lp;
  int r = check_sknap_rows(c, n, list);
  if (r == PRESOLVE_PASS_NOMEM) return r;
  if (r == 1 || r == 2) c.changed = true;
  n = compact(lp, n, list);
  if (n < 2) return 0;
  int npairs = 0;
  r = check_dup_rows(c, n, list, &npairs, 0);
  if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
  if (r == PRESOLVE_PASS_NOMEM) return r;
  if (r == 0 && npairs == 0) {
    n = compact(lp, n, list);
    if (n >= 2 && lp->rowclass[list[0]] == RCLS_MIXED && gub_candidate(c.pd, list[0])) {
      r = check_imp_gub_rows(c, n, list);
      if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
      if (r == PRESOLVE_PASS_NOMEM) return r;
      if (r == 2) *again = 1;
    }
    return 0;
  }
  if (npairs > 0) {
    int k = 0;
    for (int x = 0; x < n; ++x)
      if (list[x] < 0 && !(lp->rowflags[~list[x]] & ROWF_REMOVED)) list[k++] = ~list[x];
    int np = 0;
    if (k >= 2) r = check_dup_rows(c, k, list, &np, 1);
    if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
    if (r == PRESOLVE_PASS_NOMEM) return r;
  }
  return 0;
}

// The largest group that takes part.
int largest_group(const lpdata *lp, const layout &w) {
  int best = 0;
  for (int j = 0; j < lp->m; ++j)
    if (is_head(w, j) && core_size(lp, w, j) > 0) best = std::max(best, members_of(lp, w, j));
  return best;
}

void finish(predata *pd, const layout &w, int m) {
  lpdata *lp = pd->lp;
  remove_zeros_both(lp, pd->colcnt, "duplicate rows");
  for (int i = 0; i < m; ++i)
    if (w.touched[i] && !(lp->rowflags[i] & ROWF_REMOVED)) refresh_row(pd, i);
}

}  // namespace

dup_row_sizes mip_dup_row_sizes(const lpdata *lp) {
  const size_t m = static_cast<size_t>(lp->m), n = static_cast<size_t>(lp->n) + 1;
  return {4 * m + group_work_len(lp) + 3 * n + m, 4 * n};
}

int mip_dup_row(predata *pd, presize *ps, int *iwork, size_t niwork, double *dwork,
                size_t ndwork, int *again) {
  *again = 0;
  lpdata *lp = pd->lp;
  const int m = lp->m;
  layout w{};
  if (!carve(lp, iwork, niwork, dwork, ndwork, &w)) return 0;
  // Compact rows first: cores and tails are read as contiguous slot ranges.
  remove_zeros_arow(lp, pd->colcnt, 0, "duplicate rows");
  // The comparisons go by row class, and a fixing since the rows were last
  // classed can leave a class behind its row: after two of its three
  // binaries went to 0 a cover row x + y + z <= 2 reads x <= 2 and a
  // switching row -2 x + y + z <= 0 reads -2 x <= 0, and read with their
  // old classes the two merged into -2 x + s = 0 with s in [0, 1], which
  // holds x at 0. Every row that takes part is classed afresh.
  for (int i = 0; i < m; ++i) {
    if (!row_takes_part(lp, i)) continue;
    int infeasible = 0, intflag = 0;
    const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, i);
    lp->rowclass[i] = static_cast<char>(cls == RCLS_REMOVED || infeasible ? RCLS_MIXED : cls);
  }
  bool moved = false;
  for (int i = 0; i < m; ++i) {
    w.tailcnt[i] = 0, w.touched[i] = 0;
    if (!row_takes_part(lp, i)) continue;
    w.tailcnt[i] = move_tail(pd, i, w);
    moved = moved || w.tailcnt[i] > 0;
  }
  ctx c{pd, ps, &pd->prestate.stack, w.tailcnt, w.touched, w.scratch, w.nscratch, w.dscratch,
        w.ndscratch};
  int status = 0;
  bool grouped = lmat_same_col_struc(lp->arow, lp->n, w.group_work, w.chain, w.tailcnt, 0,
                                     pd->par.ztol) > 0;
  if (grouped && largest_group(lp, w) > kMaxPatternGroup)
    grouped = lmat_same_col_struc(lp->arow, lp->n, w.group_work, w.chain, w.tailcnt, 1,
                                  pd->par.ztol) > 0;
  for (int j = 0; grouped && j < m && status == 0; ++j) {
    if (!is_head(w, j) || core_size(lp, w, j) <= 0) continue;
    const int n = members_of(lp, w, j);
    if (n >= 2) status = run_group(c, n, w.members, again);
  }
  if (moved || c.changed) finish(pd, w, m);
  if (status != 0) return status;
  return c.changed ? 1 : 0;
}
