// Semi-binary columns of the MIP presolve: continuous columns that may be
// positive only while a binary of their own is 1 (or only while it is 0),
// parallel in every other row, with equal cost per unit of those rows,
// equal scaled upper bounds and equal binary costs. Groups of at least
// three such columns become one column with the summed upper bound and one
// general-integer count of the columns switched on.
#pragma once

#include "mip/presolve/presolve_data.h"

// The link code of binary y over column x: y + 1 when x may be positive
// only with y = 1, -(y + 1) when only with y = 0, 0 when y's single row
// (an inequality over y and x alone) says neither.
int test_if_jbin_semibin_j(const predata *pd, int y, int x);

// One run of the pass: 0 nothing changed, 1 changed (rows of the merged
// groups refreshed and classified afresh), 3 a postsolve push failed.
// Does nothing unless more than 10 links are found and fewer than rows.
int mip_dup_check_semibin_cols(predata *pd, presize *ps);
