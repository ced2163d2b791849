// Two companions of the GUB membership index. The implied-bound marks note
// columns that a binary switches off (sum a x - F y <= 0: x is 0 when y is
// 0; sum a x + F y <= F: x is 0 when y is 1), so the implied-bound pass can
// treat such a column as a member of y's sets. The room reservation gives
// binaries that sit in several sets, and GUB rows, spare slots in both
// matrix copies before passes that add entries, so the additions do not
// move the matrices again and again.
#include <algorithm>
#include <cmath>

#include "foundation/lmat.h"
#include "mip/presolve/gub/gub_family.h"

namespace kgub {

namespace {

constexpr double kMaxMarkedUpper = 1e7;  // larger upper bounds make a switch row unreliable
constexpr int kSpareSlots = 1000;        // free slots kept behind a grown matrix

bool switch_row_class(int cls) {
  return cls == RCLS_VUB || cls == RCLS_VARBOUND || cls == RCLS_VUB_EXACT ||
         cls == RCLS_VUB_LOOSE;
}

int sets_of(const int *start, int j) { return start[j + 1] - start[j]; }

// The switching binary of row r read as a <= row, with its coefficient F;
// -1 when the row breaks the pattern.
int switch_binary(const predata *pd, int r, const int *start, double *F) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int t = lp->rowtype[r];
  int y = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q] * t;
    if (pd->colcnt[j] < 0 || ar->values[q] == 0.0) continue;
    if (pd->lb[j] != 0.0) return -1;
    if (pd->ip->intmap[j] >= 0 && pd->ub[j] == 1.0) {
      if (y >= 0) return -1;
      y = j, *F = a;
    } else if (pd->ub[j] > kMaxMarkedUpper || a < 0) {
      return -1;
    }
  }
  if (y < 0 || sets_of(start, y) == 0) return -1;
  return y;
}

// Marks the other columns of row r with `mark` (naming binary y); the
// number of columns newly marked.
int mark_row(const predata *pd, int r, int y, int mark, int *marks, const int *start) {
  const lmat *ar = pd->lp->arow;
  int added = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int j = ar->indices[q];
    if (j == y || pd->colcnt[j] < 0 || ar->values[q] == 0.0) continue;
    if (marks[j] == 0) {
      marks[j] = mark, ++added;
      continue;
    }
    const int z = std::abs(marks[j]) - 1;
    if (sets_of(start, y) > sets_of(start, z)) marks[j] = mark;
  }
  return added;
}

// Grows matrix a by the requests, then keeps kSpareSlots free. 0 on failure.
int grow(lmat *a, const int *req) {
  if (!lmat_insert_emptyspaces_a(a, req)) return 0;
  if (a->maxnnz - a->starts[a->nvec] < kSpareSlots && !lmat_resize_nnz(a, a->maxnnz + kSpareSlots))
    return 0;
  return 1;
}

}  // namespace

int setup_ivbndup(predata *pd, const prepar *par, int *marks, const int *start) {
  const lpdata *lp = pd->lp;
  int added = 0;
  for (int r = 0; r < lp->m; ++r) {
    const int t = lp->rowtype[r];
    if ((t != LPD_ROW_LE && t != LPD_ROW_GE) || !switch_row_class(lp->rowclass[r])) continue;
    double F = 0.0;
    const int y = switch_binary(pd, r, start, &F);
    if (y < 0) continue;
    const double b = pd->rhs[r] * t;
    int mark = 0;
    if (F < 0 && std::fabs(b) <= par->ztol) mark = y + 1;
    else if (F > 0 && std::fabs(b - F) <= par->ztol) mark = -(y + 1);
    if (mark) added += mark_row(pd, r, y, mark, marks, start);
  }
  return added;
}

int insert_empty_spaces_a_bin2(predata *pd, const int *start, int *scratch, int per_binary,
                               int per_row, int len) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  if (len < std::max(lp->m, lp->n)) return 0;
  std::fill(scratch, scratch + lp->n, 0);
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] >= 0 && sets_of(start, j) > 1 && ip->ilb[t] == 0 && ip->iub[t] == 1)
      scratch[j] = per_binary;
  }
  if (!grow(lp->acol, scratch)) return 0;
  std::fill(scratch, scratch + lp->m, 0);
  for (int r = 0; r < lp->m; ++r) {
    const int cls = lp->rowclass[r];
    if (!(lp->rowflags[r] & ROWF_REMOVED) && (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R))
      scratch[r] = per_row;
  }
  return grow(lp->arow, scratch);
}

}  // namespace kgub
