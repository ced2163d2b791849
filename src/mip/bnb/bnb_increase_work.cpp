// Growth of the search record's shared work arrays: heuristics and cut
// steps that file cuts lend the int and double work arrays to routines
// sized by rows, and a filed cut is a further row, so after a filing the
// arrays are grown to fit the model's rows plus its pooled cuts. With no
// pooled cut nothing changes. A failed growth keeps the old array.
#include <algorithm>
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"

namespace {

// Grows *a to need + 1 entries (contents kept) and records need as its
// length; 2001 when the memory cannot be had.
template <typename T>
int grow(T **a, int *len, long need) {
  if (*len >= need) return 0;
  void *q = std::realloc(*a, sizeof(T) * static_cast<size_t>(need + 1));
  if (!q) return ZQERR_OUT_OF_MEMORY;
  *a = static_cast<T *>(q);
  *len = static_cast<int>(need);
  return 0;
}

}  // namespace

int bnb_increase_work(bnbdata *bnb) {
  int ncuts = 0;
  ZQgetCutsInfo(bnb->model, &ncuts, nullptr);
  if (ncuts == 0) return 0;
  const long n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint, M = m + ncuts;
  const long d = bnb->ip.nint_dropped;
  // Room for the rows with the cuts beside the columns, two integer bound
  // vectors, and the row, taken-out and column lists of the steps.
  const long need_i = std::max(m, nint) + std::max(n, M) + 2 * nint + 8 + 2 * (M + d + n);
  const long need_d = 3 * std::max(n, M) + std::max(n, m) + 2 * nint + d + n + 10;
  if (int rc = grow(&bnb->iwork, &bnb->iwork_len, need_i)) return rc;
  return grow(&bnb->dwork, &bnb->dwork_len, need_d);
}
