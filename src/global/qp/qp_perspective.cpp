// Indicator detection and the two perspective rewrites of the QP
// reformulation. Detection reads the working matrix both ways: a column's
// rows to find two-entry rows, and each such row's other entry.
#include "global/qp/qp_perspective.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/side_records.h"
#include "tarvo/errors.h"

namespace {

// Binary-like: what can switch a variable off.
bool switch_type(const char *vtype, const double *ub, int z) {
  // The bound matters for type 'I' only: an integer column with upper bound 1 passes, one with 2
  // does not. vtype must not be null; the caller has checked it.
  return vtype[z] != 'C' && !(vtype[z] == 'I' && ub[z] > 1.5);
}

bool binary_like(const char *vtype, const double *ub, int i) {
  return vtype && (vtype[i] == 'B' || (vtype[i] == 'I' && ub[i] < 1.5));
}

// Appends the epigraph column of (x, c) and, for a row, its entry; returns t.
int add_epigraph(const persp_model &pm, int form_row, int x, double c) {
  // The new column takes the next free index, and the shared counters move on with it; the caller
  // must have reserved the room. Its bounds and start follow t = x^2 / 2, so an upper bound of 4
  // on x gives 8 for t, and a start of 3 gives 4.5.
  const int t = (*pm.nvars)++;
  pm.lb[t] = 0.0;
  pm.ub[t] = 0.5 * pm.ub[x] * pm.ub[x];
  if (pm.start) pm.start[t] = 0.5 * pm.start[x] * pm.start[x];
  if (form_row < 0) {
    pm.cost[t] = c;
  } else {
    pm.cost[t] = 0.0;
    const int k = (*pm.annz)++;
    pm.arow[k] = form_row, pm.acol[k] = t, pm.aval[k] = c;
  }
  return t;
}

}  // namespace

int perspective_reformulation_check(int nvars, const int *cbeg, const int *clen,
                                    const int *crow, const int *rbeg, const int *rlen,
                                    const int *rcol, double flttol, const double *rval,
                                    const double *rhs, const char *rtype, const char *vtype,
                                    const double *lb, const double *ub, double *onval,
                                    int *count, int *indmap) {
  *count = 0;
  std::vector<int> cand, linked, seen;
  try {
    cand.reserve(8);
    seen.assign(static_cast<size_t>(nvars), 0);
    linked.assign(static_cast<size_t>(nvars), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < nvars; ++i) {
    indmap[i] = 0;
    onval[i] = lb[i];
    // Defaults are written before this test, so skipped columns still have valid entries. Columns
    // that are fixed, or could be indicators themselves, get none.
    if (ub[i] - lb[i] < flttol || binary_like(vtype, ub, i) || !vtype) continue;
    cand.clear();
    for (int p = cbeg[i]; p < cbeg[i] + clen[i]; ++p) {
      const int r = crow[p];
      if (rlen[r] != 2 || rhs[r] != 0.0 || rtype[r] == 'E') continue;
      const int b0 = rbeg[r];
      // The row has exactly two slots, b0 and b0 + 1. Whichever does not hold i belongs to the
      // candidate z.
      const int other = rcol[b0] == i ? b0 + 1 : b0;
      const int self = other == b0 ? b0 + 1 : b0;
      const int z = rcol[other];
      if (!switch_type(vtype, ub, z)) continue;
      if (!seen[z]) {
        seen[z] = 1;
        cand.push_back(z);
      }
      const double a = rval[self], b = rval[other];
      // The sign of a decides which way the row bounds x. For x - 5z <= 0 it is an upper link, x
      // <= 5z.
      const bool upper = (a > flttol && rtype[r] == 'L') || (a < -flttol && rtype[r] == 'G');
      const bool lower = (a > flttol && rtype[r] == 'G') || (a < -flttol && rtype[r] == 'L');
      if (upper || lower) linked[z] = 1;
      // For x - 2z >= 0 the value with z = 1 is at least 2, so a lower bound of 0 is raised to 2.
      if (lower) onval[i] = std::max(onval[i], -b / a);
    }
    // The first linked candidate in column order wins. Clearing the flags through cand avoids a
    // pass over all columns for the next i.
    for (int z : cand) {
      if (linked[z] && !indmap[i]) {
        indmap[i] = z + 1;
        ++*count;
      }
      seen[z] = linked[z] = 0;
    }
  }
  return 0;
}

void perspective_reformulation(int n, const int *vars, const double *coef, const int *indmap,
                               int form_row, const persp_model &pm, int *qnnz, int *qcol1,
                               int *qcol2, int *ncone, int *cone_beg, char *cone_type) {
  for (int k = 0; k < n; ++k) {
    // Each variable passed in must have an indicator, since an entry of 0 would give index -1.
    const int x = vars[k], z = indmap[x] - 1;
    const int t = add_epigraph(pm, form_row, x, coef[k]);
    cone_beg[*ncone] = *qnnz;
    cone_type[*ncone] = 'R';
    ++*ncone;
    // The pair (t, z) fills the first slot and (x, x) the second. Starting at slot 10, the block
    // covers 10 and 11, and the end mark written below is 12, so cone_beg needs one entry beyond
    // the last block.
    qcol1[*qnnz] = t, qcol2[*qnnz] = z, ++*qnnz;
    qcol1[*qnnz] = x, qcol2[*qnnz] = x, ++*qnnz;
    cone_beg[*ncone] = *qnnz;
  }
}

int perspective_cuts_setup(ZQpersp_data *list, int form_row, int n, const int *vars,
                           const double *coef, const int *indmap, const double *onval,
                           const persp_model &pm) {
  // Capacity is kept strictly above the entries in use. With count 3, capacity 4 and n = 1, it
  // doubles to 8. The sum is formed in 64 bits so that it cannot wrap.
  if (list->count + n >= list->capacity) {
    long long cap = list->capacity > 0 ? list->capacity : 1;
    while (cap <= static_cast<long long>(list->count) + n) cap *= 2;
    if (cap > 0x7fffffffLL) return ZQERR_OUT_OF_MEMORY;
    const size_t c = static_cast<size_t>(cap);
    void *v = std::realloc(list->value, c * sizeof(double));
    if (!v) return ZQERR_OUT_OF_MEMORY;
    list->value = static_cast<double *>(v);
    for (int **a : {&list->x, &list->t, &list->z}) {
      void *p = std::realloc(*a, c * sizeof(int));
      if (!p) return ZQERR_OUT_OF_MEMORY;
      *a = static_cast<int *>(p);
    }
    // Updated only after all four arrays have grown. If one realloc fails, the old capacity still
    // holds for every array and the list can be freed as usual.
    list->capacity = static_cast<int>(cap);
  }
  for (int k = 0; k < n; ++k) {
    const int x = vars[k];
    const int t = add_epigraph(pm, form_row, x, coef[k]);
    const int e = list->count++;
    list->value[e] = onval[x];
    list->x[e] = x, list->t[e] = t, list->z[e] = indmap[x] - 1;
  }
  return 0;
}
