// Helpers shared by the classification, link and structure-finder sources
// of the lpdata working record: reading a row's entries from the row-wise
// matrix (complemented indices decoded), the binary test, the finite tests
// of the activity counts and the class sets the passes test against. Not
// used outside src/mip/data/.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "mip/data/lpdata.h"

struct ZQmodel;

namespace lpd {

// Column index of a row-wise entry (the row copy may store ~j).
inline int col_of(int stored) { return stored < 0 ? ~stored : stored; }

// Binary: integer by intmap with bounds exactly 0 and 1.
inline bool is_binary(const int *intmap, const double *lb, const double *ub, int j) {
  return intmap && intmap[j] >= 0 && lb[j] == 0.0 && ub[j] == 1.0;
}
inline bool is_int(const int *intmap, int j) { return intmap && intmap[j] >= 0; }

inline bool in_set(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (s == v) return true;
  return false;
}

// Finite parts of a row's activity (slack counted as the set-ups count it).
inline bool min_finite(const lpdata *lp, int i) {
  const int want = lp->rowtype[i] == LPD_ROW_GE ? lp->row_nnz[i] - 1 : lp->row_nnz[i];
  return lp->row_nmin[i] == want;
}
inline bool max_finite(const lpdata *lp, int i) {
  const int want = lp->rowtype[i] == LPD_ROW_LE ? lp->row_nnz[i] - 1 : lp->row_nnz[i];
  return lp->row_nmax[i] == want;
}

// Entries of a row as stored in arow.
inline int row_beg(const lpdata *lp, int i) { return lp->arow->starts[i]; }
inline int row_end(const lpdata *lp, int i) { return lp->arow->starts[i + 1]; }

// Coefficient of column j in row i (0 when absent).
inline double coef_in_row(const lpdata *lp, int i, int j) {
  for (int p = row_beg(lp, i); p < row_end(lp, i); ++p)
    if (col_of(lp->arow->indices[p]) == j) return lp->arow->values[p];
  return 0.0;
}

// Bounds, costs and right-hand sides of a pass: the caller's arrays or a
// copy read from the model once. ok is false when the model refused.
struct model_arrays {
  const double *lb = nullptr, *ub = nullptr, *cost = nullptr, *rhs = nullptr;
  std::vector<double> own_lb, own_ub, own_cost, own_rhs;
  bool ok = true;
};
// Fills the missing arrays from the model (lp->model when model is null);
// asks only for those whose want flag is set.
model_arrays read_missing(ZQmodel *model, const lpdata *lp, const double *lb, const double *ub,
                          const double *cost, const double *rhs, bool want_cost, bool want_rhs);

}  // namespace lpd
