// Duplicate rows of the MIP presolve: rows whose cores (the entries left
// once the entries in singleton columns are set aside) have the same
// column pattern are compared within their group. Proportional rows
// collapse into one (or prove the model infeasible, or fix a singleton
// column that only one of them holds), two opposite proportional
// inequalities become one equality with a bounded slack column, an
// inequality another one implies is deleted, two rows over two columns
// raise a bound, and rows whose largest binary coefficient exhausts the
// row (implied GUB rows) fix binaries and absorb the rows they dominate.
// Rows of a group are first compared by their row classes (GUB, cover,
// knapsack, switching and two-entry rows).
#pragma once

#include <cstddef>

#include "mip/presolve/presolve_data.h"

// The work area sizes one call needs for the model as it stands.
struct dup_row_sizes {
  size_t ints;
  size_t doubles;
};
dup_row_sizes mip_dup_row_sizes(const lpdata *lp);

// One pass over all live linear rows, with the caller's work areas and
// their lengths (too short: nothing is done, result 0). 0 nothing changed,
// 1 the model changed, 3 a postsolve push failed, -1 two rows contradict
// each other. *again is set when binaries were stripped from a row (a
// second pass may find more).
int mip_dup_row(predata *pd, presize *ps, int *iwork, size_t niwork, double *dwork,
                size_t ndwork, int *again);
