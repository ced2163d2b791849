// Feasibility of the continuous point a model holds (its LP solution
// block) against the model as loaded: bounds and rows, with a repair that
// clips the point into its bounds when that violates no more and does not
// worsen the objective.
#pragma once

struct ZQmodel;

// Checks the point of the model's LP solution block: *max_infeas the
// largest bound and row violation; the stored objective is recomputed.
// The point clipped into its bounds replaces the stored one when its rows
// violate no more than the point did and its objective is no worse.
// *eval_errors (may be null) is set to 0. 1 measured, 0 not (no solution
// block with room for every column, or a read failure).
int mip_check_feas_omodel2(ZQmodel *model, double *max_infeas, int *eval_errors);
