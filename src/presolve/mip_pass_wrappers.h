// Small stages of the MIP presolve pass loop: integer columns of range one
// shifted to binaries, and the row scaling of the first call.
#pragma once

#include "presolve/presolve_data.h"

// Every integer column on [L, L + 1] with L != 0 (not nonlinear) moves
// onto [0, 1]: a bound-move record, right-hand sides lowered by L times
// the coefficients, L times the cost into the objective constant. 1 when a
// column moved, 0 none, 3 a push failed.
int check_for_bins(predata *pd, presize *ps);

// Continuous columns with a lower bound above 1000 whose row terms stay
// small are shifted to start at zero; rows with |rhs| below 100 whose
// coefficients fall below 1e-8 are multiplied by a power of two that lifts
// them; coefficients below 1e-14, and at or below the zero tolerance on
// unfixed columns, are dropped where the change stays far inside the
// feasibility tolerance. 0 nothing, 1 changed, 2 coefficients dropped,
// 3 a push failed.
int scale_mip_rows(predata *pd, presize *ps);
