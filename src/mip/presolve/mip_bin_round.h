// Rounding of binary columns with one or two live entries in all-binary
// rows (set packing, cover, knapsack and plant-location rows), for the
// columns that dual fixing cannot fix because their cost points against
// the direction their rows allow. The row's structure and the costs of
// the other literals decide the column, fix other columns of the row, or
// add a conflict edge; a plant-location row whose unit members all follow
// the big member is merged into it.
#pragma once

#include "mip/presolve/presolve_data.h"

// The caller's work for one call: marks (zero on entry and on return,
// indexed by row for the singleton rounding and by column for the
// doubleton rounding) and the touched-row list of a merge (rows and their
// merged coefficients, cap entries each).
struct bin_round_work {
  int *marks;
  int nmarks;
  int *rows;
  double *vals;
  int cap;
};

// Column j with one live entry. 0 nothing done, 1 done, 3 a postsolve
// push failed.
int check_sing_round(predata *pd, int j, poststack *st, const prepar *par, presize *ps,
                     const bin_round_work &w);
// Column j with two live entries. 0 nothing done, 1 done, 3 a push failed.
int check_doubleton_round(predata *pd, int j, poststack *st, const prepar *par, presize *ps,
                          const bin_round_work &w);
