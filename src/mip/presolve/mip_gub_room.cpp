// Room and ordered insertion for the entries GUB lifting adds: a column
// gets room for its new entries from its own free slots, a row from its
// own free slots or from the slots of removed neighbour rows (taking them
// only moves the row starts of the row-wise copy; nothing is copied). New
// entries go into each column and each row at their place in ascending
// index order, which the GUB equation steps rely on, and both copies,
// colcnt, row_nnz and nnzA stay exact.
#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;
using namespace gubfix;

namespace {

int slots(const lmat *a, int v) { return a->starts[v + 1] - a->starts[v]; }
int col_room(const predata *pd, int c) { return slots(pd->lp->acol, c) - pd->colcnt[c]; }
int row_room(const predata *pd, int r) { return slots(pd->lp->arow, r) - struct_nnz(pd->lp, r); }

bool removed_empty(const lpdata *lp, int t) {
  return !row_live(lp, t) && lp->arow->starts[t] == lp->arow->starts[t + 1];
}

void clear_slots(lmat *a, int from, int to) {
  for (int q = from; q < to; ++q) a->indices[q] = 0, a->values[q] = 0.0;
}

// Row r takes the slots of the next removed row after it. Whether it did.
bool take_forward(lpdata *lp, int r) {
  lmat *R = lp->arow;
  int t = r + 1;
  while (t < lp->m && removed_empty(lp, t)) ++t;
  if (t >= lp->m || row_live(lp, t)) return false;
  const int old_end = R->starts[r + 1], new_end = R->starts[t + 1];
  for (int x = r + 1; x <= t; ++x) R->starts[x] = new_end;
  clear_slots(R, old_end, new_end);
  return true;
}

// Row r takes the slots of the nearest removed row before it.
bool take_backward(lpdata *lp, int r) {
  lmat *R = lp->arow;
  int u = r - 1;
  while (u >= 0 && removed_empty(lp, u)) --u;
  if (u < 0 || row_live(lp, u)) return false;
  const int new_start = R->starts[u], old_start = R->starts[r];
  for (int x = u + 1; x <= r; ++x) R->starts[x] = new_start;
  clear_slots(R, new_start, old_start);
  return true;
}

// Gives row r room for `need` more entries. Whether it has it.
bool row_take_room(predata *pd, int r, int need) {
  bool backward_only = false;
  while (row_room(pd, r) < need) {
    if (!backward_only && take_forward(pd->lp, r)) continue;
    if (!take_backward(pd->lp, r)) return false;
    backward_only = true;
  }
  return true;
}

// Live entries packed to the front (tail cleared); their count.
int pack_col(predata *pd, int c) {
  compact_col(pd, c);
  const lmat *A = pd->lp->acol;
  int u = 0;
  while (A->starts[c] + u < A->starts[c + 1] && A->values[A->starts[c] + u] != 0.0) ++u;
  return u;
}
int pack_row(predata *pd, int r) {
  compact_row(pd, r);
  const lmat *R = pd->lp->arow;
  int u = 0;
  while (R->starts[r] + u < R->starts[r + 1] && R->values[R->starts[r] + u] != 0.0) ++u;
  return u;
}

// Writes (idx, val) at its ordered place in the packed vector v holding
// `used` entries and a free slot behind them.
void place_ordered(lmat *a, int v, int used, int idx, double val) {
  int p = a->starts[v] + used;
  while (p > a->starts[v] && a->indices[p - 1] > idx) {
    a->indices[p] = a->indices[p - 1], a->values[p] = a->values[p - 1];
    --p;
  }
  a->indices[p] = idx, a->values[p] = val;
}

}  // namespace

int insert_spaces_from_list(int c, predata *pd, int k1, int k2, const int *rows,
                            const liftent *lifts, int *reqflag) {
  if (k1 + k2 == 0 || pd->colcnt[c] < 0) return 1;
  if (col_room(pd, c) < k1 + k2) {
    if (*reqflag > 0) return 0;
    pd->colroom[c] += k1 + k2;
    for (int t = 0; t < k1; ++t) ++pd->rowroom[rows[t]];
    for (int t = 0; t < k2; ++t) ++pd->rowroom[lifts[t].row];
    *reqflag = -1;
    return 0;
  }
  bool failed = false;
  for (int t = 0; t < k1 + k2; ++t) {
    const int r = t < k1 ? rows[t] : lifts[t - k1].row;
    if (!row_take_room(pd, r, 1)) failed = true;
  }
  return failed ? 0 : 1;
}

int do_lift_from_list(predata *pd, presize *ps, int r, int k, const int *cols,
                      const int *colforce, int *reqflag) {
  lpdata *lp = pd->lp;
  const double e = lp->rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
  bool short_col = false;
  for (int t = 0; t < k; ++t) short_col = short_col || col_room(pd, cols[t]) < 1;
  if (short_col) {
    if (*reqflag > 0) return 0;
    for (int t = 0; t < k; ++t) ++pd->colroom[cols[t]];
    pd->rowroom[r] += k;
    *reqflag = -1;
    return 0;
  }
  if (!row_take_room(pd, r, k)) return 0;
  int used = pack_row(pd, r);
  for (int t = 0; t < k; ++t) {
    const int c = cols[t];
    const double v = colforce[c] < 0 ? -e : e;
    if (colforce[c] < 0) pd->rhs[r] -= e;
    place_ordered(lp->acol, c, pack_col(pd, c), r, v);
    place_ordered(lp->arow, r, used++, c, v);
    ++pd->colcnt[c];
  }
  lp->row_nnz[r] += k;
  ps->nnzA += k;
  flag_unsafe(lp, r);
  return 1;
}

void insert_aij_ordered(predata *pd, presize *ps, int c, int count, const liftent *pairs) {
  lpdata *lp = pd->lp;
  int used = pack_col(pd, c);
  for (int t = 0; t < count; ++t) {
    const int r = pairs[t].row;
    const double v = pairs[t].value;
    place_ordered(lp->acol, c, used++, r, v);
    ++lp->row_nnz[r];
    flag_unsafe(lp, r);
    ++pd->colcnt[c];
    ++ps->nnzA;
    place_ordered(lp->arow, r, pack_row(pd, r), c, v);
  }
}
