// Growth of the search record's shared work arrays: heuristics that file
// cuts lend the int and double work arrays to routines sized by rows, and a
// filed cut is a further row, so after each filing the arrays are grown to
// fit the model's rows plus its pooled cuts (by at least 1000 entries at a
// time, so that a run of single cuts does not reallocate each time).
#include <algorithm>
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr int kMinGrowth = 1000;  // entries added at least when an array grows

template <typename T>
int grow(T **a, int *len, int need) {
  if (*len >= need) return 0;
  const int n = *len + std::max(2 * (need - *len), kMinGrowth);
  void *q = std::realloc(*a, sizeof(T) * static_cast<size_t>(n));
  if (!q) return ZQERR_OUT_OF_MEMORY;
  *a = static_cast<T *>(q);
  *len = n;
  return 0;
}

}  // namespace

int bnb_increase_work(bnbdata *bnb) {
  int ncuts = 0;
  ZQgetCutsInfo(bnb->model, &ncuts, nullptr);
  const int n = bnb->lp.n, rows = bnb->lp.m + ncuts, nint = bnb->ip.nint;
  // Room for a point, its slacks and a second column vector by rows and
  // columns, and for two integer vectors with the column and row statuses.
  const int need_d = 2 * n + rows + nint + 1;
  const int need_i = 2 * nint + 2 * (n + rows) + n + 1;
  if (int rc = grow(&bnb->dwork, &bnb->dwork_len, need_d)) return rc;
  return grow(&bnb->iwork, &bnb->iwork_len, need_i);
}
