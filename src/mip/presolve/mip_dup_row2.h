// Similar rows of the MIP presolve: a long row that shares all but at most
// two entries with another row is replaced by its difference with it
// (inequalities first get explicit slack columns), and of two identical
// rows the first goes.
#pragma once

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

// The sort record of a row: its index, live entry count, first two
// columns (the second equals the first in a one-entry row), the largest
// and smallest coefficient and the first two coefficients.
struct dup_row_rec {
  int row;
  int cnt;
  int col1, col2;
  double maxval, minval;
  double val1, val2;
};

// qsort-style order of the records: descending by first column, first
// coefficient (within 1e-5 equal), second column, second coefficient and
// entry count.
int compare_rows(const void *a, const void *b);

// One pass. 0 nothing changed (identical rows may have been deleted), 1 a
// row was replaced by a difference, 4 interrupted, 5 out of time.
int mip_dup_row2(predata *pd, presize *ps, lt_time start, double timelimit);

// Diagnostic: prints the entry counts of columns j1 and j2 and, for every
// present row other than irow1 and irow2 that holds both, both
// coefficients with the row's sense, class and term count. Returns 0.
int mip_check_if_same_j1_j2(const predata *pd, int j1, int j2, int irow1, int irow2);
