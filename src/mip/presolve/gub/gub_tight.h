// Coefficient tightening of a knapsack row over its GUB sets: the view the
// knapsack reduction hands over (the row's positions with their member
// codes and groups, the group extremes and the activity slacks) and the two
// twins that differ in how they find a set's members: by scanning the row
// for each set, or through the member positions in the order the sets were
// formed.
#pragma once

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

struct ktight_view {
  int r = -1;                   // the row
  int S = 0, G = 0, n = 0;      // sets, groups, positions
  const int *col = nullptr;     // [n] position columns (the row-wise slice)
  double *val = nullptr;        // [n] position coefficients, written in place
  const int *group = nullptr;   // [columns] group of each column
  int *gpos = nullptr;          // [G] largest signed coefficient's position; a singleton
                                // group changed here gets its entry complemented
  const int *code = nullptr;    // [n] member codes
  const double *a_lo = nullptr, *a_hi = nullptr;  // rhs' less the minimum / maximum activity
  const int *n_lo = nullptr, *n_hi = nullptr;     // singleton groups with a finite side
  int *zeroed = nullptr;        // set when an entry became 0 or a set was shifted whole
  int *changed = nullptr;       // set on every change
};

// Scans the row for each set; rows with more than 100 sets and 100 entries
// are left alone. equal_step and equal_switch both nonzero allow the
// equal-coefficient step on equality sets.
void coef_tigth_kgub(int equal_step, int equal_switch, predata *pd, const prepar *par,
                     presize *ps, ktight_view &v);

// Walks the member positions list (len entries, grouped by set in the
// order the sets were formed; reordered in place).
void coef_tigth_kgub2(int equal_switch, predata *pd, const prepar *par, presize *ps,
                      ktight_view &v, int *list, int len);

// Short neighbour rows of the view's row (an inequality of a class other
// than 3, 6, 15) that share its single binaries: a dominated neighbour is
// deleted, or its bound on those columns' contribution may make the row
// redundant (deleted: *deleted set, the deletion's status returned) or
// feeds the coefficient tightening. Called only when nothing else changed
// the row in this call.
int kgub_neighbour_rows(predata *pd, const prepar *par, presize *ps, ktight_view &v,
                        int *deleted);

}  // namespace kgub
