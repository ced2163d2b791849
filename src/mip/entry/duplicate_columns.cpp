// Groups of columns with identical structure (ZQgetDuplicateColumns).
//
// The model's columns are partitioned by their row patterns (and, on
// request, by proportional values) through the shared duplicate-vector
// finder; every group of two or more non-empty columns is reported as a
// run of the member list, head first, then the other members in chain order.
#include <new>
#include <vector>

#include "foundation/dup_vectors.h"
#include "model/model.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQgetDuplicateColumns(ZQmodel *model, int compare_values, int *ngroups,
                                            int *group_beg, int *members) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!ngroups || !group_beg || !members) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  *ngroups = 0;
  if (!model->acol_sorted)
    if (int rc = ZQtransposeA(model)) return rc;
  const int m = model->ncons, n = model->nvars;
  if (n <= 0) return 0;
  std::vector<int> work, group;
  try {
    work.assign(2 * static_cast<size_t>(m) + 6 * static_cast<size_t>(n) + 1, 0);
    group.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  if (lmat_same_col_struc_prob(model, m, work.data(), group.data(), nullptr,
                               compare_values ? 1 : 0, 1e-10) <= 0)
    return 0;
  int count = 0, at = 0;
  group_beg[0] = 0;
  for (int j = 0; j < n; ++j) {
    const int g = group[static_cast<size_t>(j)];
    if (g >= 0 || g == -(j + 1) || model->acol_len[j] <= 0) continue;
    members[at++] = j;
    for (int k = -g - 1; k >= 0 && k < n;) {
      members[at++] = k;
      k = group[static_cast<size_t>(k)] - 1;
    }
    group_beg[++count] = at;
  }
  *ngroups = count;
  return 0;
}
