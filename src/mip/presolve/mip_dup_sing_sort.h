// The greedy walk over the continuous singleton columns of one inequality
// row, ordered by cost per unit of row activity (see mip_dup_sing_sort.cpp).
#pragma once

#include "mip/presolve/presolve_data.h"

// cols[0 .. n-1], all singleton columns of one row, sorted ascending by
// keys (the minimisation cost per unit of activity in the row's
// orientation). 0 nothing, 1 changed, 3 a postsolve push failed.
int check_dup_sing_cont_sort(predata *pd, poststack *st, const prepar *par, presize *ps,
                             const int *cols, const double *keys, int n);
