// Objective levels of the lpdata working record: columns grouped by the
// magnitude of their cost so that columns of equal cost can be found
// together (branch and bound reads them for objective steps and cuts).
// Integer-valued costs below max(n, 1000) share one list entry per value
// (a bucket per integer), everything else is sorted once as 32-bit float
// keys; the levels are then numbered along the sorted list with the working
// tolerance, and objlev_order lists the columns level by level.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_internal.h"
#include "tarvo.h"

namespace {

// Step 2: a column with an integer cost k below the bucket limit is
// represented by the first column of that cost; later ones leave the list.
void compact_integer_keys(std::vector<lpdata_wsort> &back, std::vector<int> &rep_of,
                          const double *cost, double wtol, int limit) {
  std::vector<int> bucket(static_cast<size_t>(limit), -1);
  size_t w = 0;
  for (size_t r = 0; r < back.size(); ++r) {
    const double v = std::fabs(cost[back[r].col]);
    const double k = std::trunc(v + 1e-6);
    if (v < 1e8 && std::fabs(k - v) <= wtol && k < limit) {
      const int ki = static_cast<int>(k);
      if (bucket[ki] >= 0) {
        rep_of[back[r].col] = bucket[ki];
        continue;
      }
      bucket[ki] = back[r].col;
      back[r].key = static_cast<float>(ki);
    }
    back[w++] = back[r];
  }
  back.resize(w);
}

// Step 5: objlev_order lists the columns by level, column order within one.
void order_by_level(lpdata *lp) {
  const int n = lp->n;
  std::vector<int> start(static_cast<size_t>(lp->nobjlev) + 1, 0);
  for (int j = 0; j < n; ++j) ++start[lp->objlev[j] + 1];
  for (int l = 0; l < lp->nobjlev; ++l) start[l + 1] += start[l];
  for (int j = 0; j < n; ++j) lp->objlev_order[start[lp->objlev[j]]++] = j;
}

}  // namespace

int lpdata_build_objlevels(lpdata *lp, const double *cost, double wtol) {
  const int n = lp->n;
  std::vector<lpdata_wsort> back;
  std::vector<int> rep_of(static_cast<size_t>(n), -1);
  int zeros = 0;
  for (int j = 0; j < n; ++j) {
    const double v = std::fabs(cost[j]);
    lp->objlev[j] = v > wtol ? -1 : 0;
    if (v > wtol)
      back.push_back({j, static_cast<float>(v)});
    else
      ++zeros;
  }
  compact_integer_keys(back, rep_of, cost, wtol, n > 1000 ? n : 1000);
  if (!back.empty()) std::qsort(back.data(), back.size(), sizeof(lpdata_wsort), compare_w_sort);
  int level = 0;
  double ref = zeros > 0 || back.empty() ? 0.0 : back[0].key;
  for (const lpdata_wsort &w : back) {
    if (std::fabs(w.key - ref) > wtol) ++level, ref = w.key;
    lp->objlev[w.col] = level;
  }
  for (int j = 0; j < n; ++j)
    if (rep_of[j] >= 0) lp->objlev[j] = lp->objlev[rep_of[j]];
  lp->nobjlev = level + 1;
  order_by_level(lp);
  return 0;
}

double lpdata_cost_j(const lpdata *lp, int j) {
  if (lp->obj_dense) return lp->obj_dense[j];
  if (lp->obj_ind && lp->obj_nnz > 0) {  // the sparse copy of the model's costs
    if (lp->obj_cost && j >= 0 && j < lp->obj_ncost) return lp->obj_cost[j];
    const int *end = lp->obj_ind + lp->obj_nnz;
    const int *p = std::lower_bound(static_cast<const int *>(lp->obj_ind), end, j);
    return p != end && *p == j ? lp->obj_val[p - lp->obj_ind] : 0.0;
  }
  double v = 0.0;
  if (lp->obj_model && ZQgetObjectivej(lp->obj_model, j, &v) == 0) return v;
  return 0.0;
}
